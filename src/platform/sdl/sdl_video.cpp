#include "platform/sdl/sdl_video.h"

#include <SDL.h>
// Xlib last: it defines macros (None, Bool, Status) that nothing above may see.
#include <X11/Xlib.h>

#include "platform/log.h"

namespace {

// Xlib's error handlers are one per process, for every connection. `xlibHandler` is the one in
// place before ours (Xlib's own, which ends the process); `sdlHandler` is the one SDL's X11 driver
// puts in place when its video starts (it restores the display mode, then calls the handler it
// found, which is ours).
XErrorHandler xlibHandler = nullptr;
XErrorHandler sdlHandler = nullptr;

// Xlib's own handler ends the process on any error. A request about a window that is already gone
// is a race with that window's end (the dialog closes while a focus change, a key for it or SDL's
// wake-up message to it is on its way), and the show is still whole: it goes on. Every other error
// goes to SDL's handler, and from there (SDL calls the handler it found, ours) to Xlib's.
int onXError(Display* display, XErrorEvent* event) {
    if (event->error_code == BadWindow) {
        static bool said = false;
        if (!said)
            logWarning("the X server named window 0x%lx, which is gone (request %d); the show goes on",
                       static_cast<unsigned long>(event->resourceid), event->request_code);
        said = true;
        return 0;
    }
    static bool inSdlHandler = false;
    if (sdlHandler && !inSdlHandler) {
        inSdlHandler = true;
        const int result = sdlHandler(display, event);
        inSdlHandler = false;
        return result;
    }
    return xlibHandler ? xlibHandler(display, event) : 0;
}

// Ours goes in place before SDL's video starts, so that it is the handler SDL finds and puts back
// when its video ends: SDL closes its connections after that, and an error still on its way (such
// as a wake-up message SDL sent to the dialog's window as it went) arrives then. Ours goes on top
// of SDL's again once SDL's video has started. `below` keeps the handler ours went on top of.
void putOurHandlerOnTop(XErrorHandler& below) {
    const XErrorHandler previous = XSetErrorHandler(onXError);
    if (previous != onXError) below = previous;
}

// Xlib calls this when the connection to the X server is gone (the server ended, a forwarded
// display dropped) and would end the process itself afterwards, through exit and the destructors
// of a program that is still running. Ours ends it first, in order: one line, the audio thread
// joined, status 1.
int onXIoError(Display* display) {
    const char* name = display ? DisplayString(display) : nullptr;
    displayLost("lost the display %s (the X server ended or the connection to it broke); the program ends",
                name && *name ? name : "");
}

std::string noDisplayReason(const std::string& detail) {
    return "cannot open a display (" + detail +
           "); run the show in a desktop session, or under Xvfb with DISPLAY set";
}

// SDL falls back to drivers that draw nowhere when no display answers. A show played to nobody is
// a failure, unless SDL_VIDEODRIVER asks for such a driver on purpose.
bool drawsNowhere(const char* driver) {
    const char* requested = SDL_getenv("SDL_VIDEODRIVER");
    if (requested && SDL_strcasecmp(requested, driver) == 0)
        return false;
    return SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0 ||
           SDL_strcasecmp(driver, "evdev") == 0;
}

bool startVideoOnce(std::string& error) {
    putOurHandlerOnTop(xlibHandler);
    XSetIOErrorHandler(onXIoError);
    // SDL would turn SIGINT and SIGTERM into a quit event of its own, and only when it finds the
    // default handlers in place; the program's own handlers (platform/signals.h) stay in charge.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = noDisplayReason(SDL_GetError());
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && drawsNowhere(driver)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        error = noDisplayReason(std::string("no X11 or Wayland display answers; SDL offers only its '") + driver +
                                "' driver");
        return false;
    }
    if (driver && SDL_strcasecmp(driver, "x11") == 0) putOurHandlerOnTop(sdlHandler);
    return true;
}

}  // namespace

bool startSdlVideo(std::string& error) {
    constexpr int kTries = 10;
    constexpr Uint32 kPauseMs = 100;
    const char* xDisplay = SDL_getenv("DISPLAY");
    // With an X display and no Wayland one, a try that the X server refuses (it resets when its
    // last client leaves) would have SDL try Wayland next, whose library prints its own complaint
    // about a missing runtime folder: X11 alone, unless SDL_VIDEODRIVER asks otherwise.
    const char* waylandDisplay = SDL_getenv("WAYLAND_DISPLAY");
    if (xDisplay && *xDisplay && !(waylandDisplay && *waylandDisplay))
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_DEFAULT);
    const int tries = xDisplay && *xDisplay ? kTries : 1;
    for (int attempt = 1;; ++attempt) {
        if (startVideoOnce(error))
            return true;
        if (attempt >= tries)
            return false;
        SDL_Delay(kPauseMs);
    }
}

