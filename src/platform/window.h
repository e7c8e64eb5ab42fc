// The show window on SDL2: one window with a GL compatibility context (double buffered, 24-bit
// depth buffer), full-screen through a real display mode change or windowed, and a message pump
// that hands over one message per call.
#pragma once

#include <cstdint>
#include <string>

// Virtual-key codes as the show's key table is indexed.
constexpr uint32_t VK_ESCAPE = 27;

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
bool openShowWindow(const ShowWindowDesc& desc, std::string& error);

// True if a display can be opened; otherwise explains why in `why`. Opens and closes SDL's video
// subsystem, so call it before openShowWindow, not after.
bool displayAvailable(std::string& why);

void swapShowWindow();

// Leaves full-screen, restores the desktop's display mode and shows the cursor. Safe to call when
// no window exists or the window is not full-screen.
void restoreDisplayMode();

enum class MessageKind : uint8_t {
    Close,    // close button, Alt+F4, window manager close
    KeyDown,  // wParam: virtual-key code
    KeyUp,    // wParam: virtual-key code
    Other,    // anything else the system sent; handled by the adapter itself
};

struct WindowMessage {
    MessageKind kind = MessageKind::Other;
    uint32_t wParam = 0;
};

// Takes one waiting message, if any. Returns false when the queue is empty.
bool peekWindowMessage(WindowMessage& out);

// Translates an SDL keycode into a virtual-key code (0 for keys without one).
uint32_t virtualKeyFromSdl(int32_t sdlKeycode);
