#include "platform/window.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>

#include <cstdlib>

#include "platform/framebuffer.h"
#include "platform/gl_context.h"
#include "platform/gl_backend.h"
#include "platform/log.h"
#include "platform/screen.h"
#include "platform/sdl/sdl_events.h"
#include "platform/sdl/sdl_video.h"
#include "platform/signals.h"

namespace {

struct ShowWindowState {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool exitHookRegistered = false;
    bool stopDelivered = false;  // the stop signal went out as a message
    ScaledFrame scaled;
};

ShowWindowState showWindow;

constexpr GlBackend kSdlBackend = {SDL_GL_GetProcAddress, swapShowWindow};

// The display the show uses for full-screen modes and for centring: the primary one.
constexpr int kShowDisplay = 0;

void restoreAtExit() { restoreDisplayMode(); }

void discardWindow() {
    if (showWindow.context) {
        SDL_GL_MakeCurrent(showWindow.window, showWindow.context);
        discardScaledFrame(showWindow.scaled);
        SDL_GL_MakeCurrent(showWindow.window, nullptr);
        SDL_GL_DeleteContext(showWindow.context);
    }
    if (currentGlBackend() == &kSdlBackend) setCurrentGlBackend(nullptr);
    if (showWindow.window)
        SDL_DestroyWindow(showWindow.window);
    showWindow.window = nullptr;
    showWindow.context = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The display's own mode of exactly width x height, if it has one.
bool findExactMode(int width, int height, SDL_DisplayMode& mode) {
    SDL_DisplayMode wanted = {};
    wanted.w = width;
    wanted.h = height;
    // SDL's closest mode is the smallest one at least that large, so an exact size wins.
    return SDL_GetClosestDisplayMode(kShowDisplay, &wanted, &mode) != nullptr && mode.w == width &&
           mode.h == height;
}

// Where a window of exactly width x height is centred on the show's display, divisions truncating.
bool centredPosition(int width, int height, int& x, int& y) {
    SDL_DisplayMode desktop = {};
    if (SDL_GetDesktopDisplayMode(kShowDisplay, &desktop) != 0)
        return false;
    x = (desktop.w - width) / 2;
    y = (desktop.h - height) / 2;
    return true;
}

// SDL positions the client area, but the outer corner of the captioned window belongs at the
// centred point, so the client area moves by the frame's left and top widths once the window
// manager has framed the window (without a window manager there is no frame).
void moveFrameCornerTo(SDL_Window* window, int x, int y) {
    int top = 0, left = 0;
    if (SDL_GetWindowBordersSize(window, &top, &left, nullptr, nullptr) == 0 && (top != 0 || left != 0))
        SDL_SetWindowPosition(window, x + left, y + top);
}

}  // namespace

bool openShowWindow(const ShowWindowDesc& desc, std::string& error) {
    if (showWindow.window) {
        error = "the show window is already open";
        return false;
    }
    if (desc.width <= 0 || desc.height <= 0) {
        error = "invalid window size " + std::to_string(desc.width) + " x " + std::to_string(desc.height);
        return false;
    }
    if (!startSdlVideo(error))
        return false;
    // The show never reads text, and text input would add an event per key press.
    SDL_StopTextInput();
    SDL_DisableScreenSaver();

    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    const bool trueColour = desc.colourBits > 16;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, trueColour ? 8 : 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, trueColour ? 8 : 6);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, trueColour ? 8 : 5);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);

    // A full-screen show stays full-screen when another window takes the focus: activation is
    // ignored, so SDL must not minimise the window (and put the desktop's mode back) on its own.
    SDL_SetHintWithPriority(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0", SDL_HINT_OVERRIDE);

    // Full-screen switches to the display's mode of the requested size; a display without one
    // keeps its mode, and the requested size is scaled to the whole screen at each swap.
    SDL_DisplayMode fullScreenMode = {};
    const bool modeChange = desc.fullScreen && findExactMode(desc.width, desc.height, fullScreenMode);
    if (desc.fullScreen && !modeChange)
        logWarning("the display has no %d x %d mode; the show is scaled to fill the screen", desc.width, desc.height);

    // Not resizable: the window manager offers caption, close and minimise only.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (modeChange)
        flags |= SDL_WINDOW_FULLSCREEN;
    else if (desc.fullScreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    else if (desc.centreOnTop)
        flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    int x = SDL_WINDOWPOS_UNDEFINED_DISPLAY(kShowDisplay);
    int y = x;
    const bool centred = !desc.fullScreen && desc.centreOnTop && centredPosition(desc.width, desc.height, x, y);
    int windowWidth = desc.width, windowHeight = desc.height;
    SDL_Rect bounds = {};
    if (desc.fullScreen && !modeChange && SDL_GetDisplayBounds(kShowDisplay, &bounds) == 0) {
        // Made as large as the screen and where it is: a window manager makes a desktop
        // full-screen window cover the screen, but without one the window stays as made.
        x = bounds.x;
        y = bounds.y;
        windowWidth = bounds.w;
        windowHeight = bounds.h;
    }
    showWindow.window = SDL_CreateWindow(desc.title ? desc.title : "", x, y, windowWidth, windowHeight, flags);
    if (!showWindow.window) {
        error = std::string("cannot create the show window (") + SDL_GetError() +
                "); check that the display offers OpenGL visuals with a 24-bit depth buffer";
        discardWindow();
        return false;
    }
    if (modeChange)
        SDL_SetWindowDisplayMode(showWindow.window, &fullScreenMode);

    showWindow.context = SDL_GL_CreateContext(showWindow.window);
    if (!showWindow.context) {
        error = std::string("cannot create an OpenGL context (") + SDL_GetError() +
                "); install Mesa's OpenGL drivers (libgl1-mesa-dri)";
        discardWindow();
        return false;
    }
    if (SDL_GL_MakeCurrent(showWindow.window, showWindow.context) != 0) {
        error = std::string("cannot make the OpenGL context current (") + SDL_GetError() + ")";
        discardWindow();
        return false;
    }
    setCurrentGlBackend(&kSdlBackend);
    keepGlDriverLoaded();
    if (desc.fullScreen && !modeChange && !createScaledFrame(showWindow.scaled, SDL_GL_GetProcAddress, desc.width, desc.height))
        logWarning("the OpenGL context has no framebuffer objects; the %d x %d show is drawn unscaled in a "
                   "corner of the screen",
                   desc.width, desc.height);

    SDL_ShowWindow(showWindow.window);
    if (desc.fullScreen) {
        SDL_ShowCursor(SDL_DISABLE);
        if (!showWindow.exitHookRegistered)
            showWindow.exitHookRegistered = std::atexit(restoreAtExit) == 0;
    } else if (centred) {
        moveFrameCornerTo(showWindow.window, x, y);
    }
    SDL_RaiseWindow(showWindow.window);

    screen.screenWidth = desc.width;
    screen.screenHeight = desc.height;
    return true;
}

void closeShowWindow() {
    if (!showWindow.window)
        return;
    restoreDisplayMode();
    discardWindow();
}

bool displayAvailable(std::string& why) {
    if (!startSdlVideo(why))
        return false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return true;
}

void swapShowWindow() {
    if (!showWindow.window)
        return;
    if (showWindow.scaled.frame.framebuffer) {
        int drawableWidth = 0, drawableHeight = 0;
        SDL_GL_GetDrawableSize(showWindow.window, &drawableWidth, &drawableHeight);
        presentScaledFrame(
            showWindow.scaled, drawableWidth, drawableHeight,
            [](void* window) { SDL_GL_SwapWindow(static_cast<SDL_Window*>(window)); }, showWindow.window);
    } else
        SDL_GL_SwapWindow(showWindow.window);
}

void restoreDisplayMode() {
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    if (showWindow.window && (SDL_GetWindowFlags(showWindow.window) & SDL_WINDOW_FULLSCREEN))
        SDL_SetWindowFullscreen(showWindow.window, 0);
    SDL_ShowCursor(SDL_ENABLE);
}

WindowMessage windowMessageFromSdl(const SDL_Event& event) {
    WindowMessage message;
    switch (event.type) {
    case SDL_QUIT:
        message.kind = MessageKind::Close;
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            message.kind = MessageKind::Close;
        break;
    case SDL_KEYDOWN:  // auto-repeat included: a held key sends key-downs again
        message.kind = MessageKind::KeyDown;
        message.wParam = virtualKeyFromSdl(event.key.keysym.sym);
        break;
    case SDL_KEYUP:
        message.kind = MessageKind::KeyUp;
        message.wParam = virtualKeyFromSdl(event.key.keysym.sym);
        break;
    default:
        break;
    }
    return message;
}

bool peekWindowMessage(WindowMessage& out) {
    if (const int signal = stopSignal(); signal != 0 && !showWindow.stopDelivered) {
        showWindow.stopDelivered = true;
        out = {MessageKind::Stop, static_cast<uint32_t>(signal)};
        return true;
    }
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return false;
    SDL_Event event;
    if (!SDL_PollEvent(&event))
        return false;
    out = windowMessageFromSdl(event);
    return true;
}

uint32_t virtualKeyFromSdl(int32_t sdlKeycode) {
    // Letters and digits: SDL's keycodes are the lower-case characters, virtual keys the upper.
    if (sdlKeycode >= SDLK_a && sdlKeycode <= SDLK_z)
        return static_cast<uint32_t>(sdlKeycode - SDLK_a) + 'A';
    if (sdlKeycode >= SDLK_0 && sdlKeycode <= SDLK_9)
        return static_cast<uint32_t>(sdlKeycode - SDLK_0) + '0';
    if (sdlKeycode >= SDLK_F1 && sdlKeycode <= SDLK_F12)
        return static_cast<uint32_t>(sdlKeycode - SDLK_F1) + 112;
    switch (sdlKeycode) {
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 13;
    case SDLK_SPACE: return 32;
    case SDLK_TAB: return 9;
    case SDLK_BACKSPACE: return 8;
    case SDLK_LEFT: return 37;
    case SDLK_UP: return 38;
    case SDLK_RIGHT: return 39;
    case SDLK_DOWN: return 40;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return 16;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return 17;
    case SDLK_LALT:
    case SDLK_RALT: return 18;
    default: return 0;
    }
}
