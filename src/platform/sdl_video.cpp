#include "platform/sdl_video.h"

#include <SDL.h>

namespace {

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
    return true;
}

}  // namespace

bool startSdlVideo(std::string& error) {
    constexpr int kTries = 10;
    constexpr Uint32 kPauseMs = 100;
    const char* xDisplay = SDL_getenv("DISPLAY");
    const int tries = xDisplay && *xDisplay ? kTries : 1;
    for (int attempt = 1;; ++attempt) {
        if (startVideoOnce(error))
            return true;
        if (attempt >= tries)
            return false;
        SDL_Delay(kPauseMs);
    }
}

