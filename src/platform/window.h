// The show window: one window with a GL compatibility context (double buffered, 24-bit
// depth buffer), full-screen or windowed, and a message pump that hands over one message per call.
//
// Full-screen changes the display mode to the requested size when the display has that mode.
// Otherwise the display keeps its mode and the window covers the whole screen; the engine still
// sees a window of the requested size (`screen`, the viewport, the scissor box and every read of
// the frame are in that size, origin lower-left) because it draws into a framebuffer object of
// that size, bound in place of the window's own, and each swap scales that frame onto the screen
// with its aspect kept, black bars around it (letterboxRect). A full-screen show ignores the loss
// of focus: it is neither minimised nor taken out of full-screen.
#pragma once

#include <cstdint>
#include <string>

// Virtual-key codes as the show's key table is indexed (the window system's own, whose headers
// define them as macros of the same values).
#ifndef VK_ESCAPE
constexpr uint32_t VK_ESCAPE = 27;
#endif

struct ShowWindowDesc {
    const char* title = "";
    int width = 0;
    int height = 0;
    int colourBits = 32;
    bool fullScreen = false;   // change the display mode to width x height, hide the cursor
    bool centreOnTop = false;  // windowed only: centre the client area on the screen, keep on top
};

// Opens the window and makes its GL context current. On failure returns false and explains why in
// `error` (no display, no GL context).
//
// The frame has 8 bits each of red, green and blue and no alpha channel (blending with GL_DST_ALPHA
// reads 1), like the offscreen surface, so both draw the same pictures; its depth buffer has at
// least 24 bits (GLX may give 32).
// A full-screen display mode is undone at the latest when the process exits normally, as a
// temporary mode change would be; restoreDisplayMode undoes it earlier.
bool openShowWindow(const ShowWindowDesc& desc, std::string& error);

// Restores the display mode, destroys the window and its GL context and closes SDL's video
// subsystem, leaving SDL as openShowWindow found it. The show itself never closes its window;
// tests and tools that open several do.
void closeShowWindow();

// True if a display can be opened; otherwise explains why in `why`. Opens and closes SDL's video
// subsystem, so call it before openShowWindow, not after.
bool displayAvailable(std::string& why);

// Presents the frame; when the show is scaled, scales it onto the screen first.
void swapShowWindow();

// Where a width x height picture goes when scaled to fill a screenWidth x screenHeight screen
// with its aspect kept: as wide or as high as the screen, the other side rounded to the nearest
// pixel, centred (the division truncating). In pixels, origin lower-left. All zero for an empty
// size.
struct LetterboxRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
LetterboxRect letterboxRect(int width, int height, int screenWidth, int screenHeight);

// Leaves full-screen, restores the desktop's display mode and shows the cursor. Safe to call when
// no window exists or the window is not full-screen.
void restoreDisplayMode();

enum class MessageKind : uint8_t {
    Close,    // close button, Alt+F4, window manager close
    KeyDown,  // wParam: virtual-key code
    KeyUp,    // wParam: virtual-key code
    Stop,     // the system asks the program to end (platform/signals.h); wParam: the signal
    Other,    // anything else the system sent; handled by the adapter itself
};

struct WindowMessage {
    MessageKind kind = MessageKind::Other;
    uint32_t wParam = 0;
};

// Takes one waiting message, if any. Returns false when the queue is empty. A stop signal comes
// first, once, ahead of whatever the window system has queued.
bool peekWindowMessage(WindowMessage& out);
