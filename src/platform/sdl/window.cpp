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

// Full-screen at a size the display has no mode for: the engine draws into `frame`, a
// framebuffer object of the requested size that stays bound as if it were the window, and each
// swap scales it onto the whole screen.
struct ScaledFrame {
    FramebufferFunctions gl;
    RenderbufferFrame frame;  // framebuffer 0: the engine draws straight into the window
    int width = 0;            // the requested size
    int height = 0;
};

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

void discardScaledFrame(ScaledFrame& f) {
    if (f.frame.framebuffer) deleteRenderbufferFrame(f.gl, f.frame);
    f = ScaledFrame{};
}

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

// Makes the requested-size framebuffer (8-bit RGB without alpha and a 24-bit depth buffer, as the
// window's own) and leaves it bound for drawing and reading, with the viewport and scissor box a
// window of that size starts with. False if the context has no framebuffer objects.
bool createScaledFrame(ScaledFrame& f, int width, int height) {
    if (!bindFramebufferFunctions(f.gl, SDL_GL_GetProcAddress, true)) return false;
    if (!createRenderbufferFrame(f.gl, width, height, f.frame)) {
        discardScaledFrame(f);
        return false;
    }
    f.width = width;
    f.height = height;
    glViewport(0, 0, width, height);
    glScissor(0, 0, width, height);
    return true;
}

// Scales the requested-size frame onto the whole drawable with its aspect kept, black around it.
// Touches only the framebuffer bindings, the scissor test, the colour mask and the clear colour,
// and puts each back.
void presentScaledFrame(const ScaledFrame& f, SDL_Window* window) {
    int drawableWidth = 0, drawableHeight = 0;
    SDL_GL_GetDrawableSize(window, &drawableWidth, &drawableHeight);
    const LetterboxRect to = letterboxRect(f.width, f.height, drawableWidth, drawableHeight);

    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLfloat clearColour[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    GLboolean colourMask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);

    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    f.gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    f.gl.bindFramebuffer(GL_READ_FRAMEBUFFER, f.frame.framebuffer);
    const bool sameSize = to.width == f.width && to.height == f.height;
    f.gl.blitFramebuffer(0, 0, f.width, f.height, to.x, to.y, to.x + to.width, to.y + to.height, GL_COLOR_BUFFER_BIT,
                         sameSize ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(window);
    f.gl.bindFramebuffer(GL_FRAMEBUFFER, f.frame.framebuffer);

    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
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
    if (desc.fullScreen && !modeChange && !createScaledFrame(showWindow.scaled, desc.width, desc.height))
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
    if (showWindow.scaled.frame.framebuffer)
        presentScaledFrame(showWindow.scaled, showWindow.window);
    else
        SDL_GL_SwapWindow(showWindow.window);
}

LetterboxRect letterboxRect(int width, int height, int screenWidth, int screenHeight) {
    LetterboxRect r;
    if (width <= 0 || height <= 0 || screenWidth <= 0 || screenHeight <= 0)
        return r;
    // Products in 64 bits; the smaller of the two scale factors wins, the other side is rounded.
    const int64_t acrossWidth = int64_t(screenWidth) * height;   // screenWidth / width, scaled
    const int64_t acrossHeight = int64_t(screenHeight) * width;  // screenHeight / height, scaled
    if (acrossWidth <= acrossHeight) {
        r.width = screenWidth;
        r.height = static_cast<int>((int64_t(screenWidth) * height * 2 + width) / (int64_t(width) * 2));
    } else {
        r.height = screenHeight;
        r.width = static_cast<int>((int64_t(screenHeight) * width * 2 + height) / (int64_t(height) * 2));
    }
    r.x = (screenWidth - r.width) / 2;
    r.y = (screenHeight - r.height) / 2;
    return r;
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
