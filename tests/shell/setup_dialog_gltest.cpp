// The setup dialog in a real window: needs an X server (run under xvfb-run), skipped without one.
#include "shell/setup_dialog.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "format/variant.h"
#include "platform/gl_context.h"

namespace {

constexpr Uint32 kKeyDelayMs = 300;
constexpr Uint32 kKeyGapMs = 60;
// If a key is lost the dialog would wait for ever; a close request then ends it with Cancel and
// the test fails instead of hanging.
constexpr Uint32 kGiveUpMs = 10000;

struct PushedKey {
    SDL_Keycode key;
    Uint16 modifiers;
};

Uint32 pushKey(Uint32, void* param) {
    const PushedKey& pushed = *static_cast<const PushedKey*>(param);
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = pushed.key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(pushed.key);
    event.key.keysym.mod = pushed.modifiers;
    SDL_PushEvent(&event);
    return 0;
}

Uint32 pushQuit(Uint32, void*) {
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
    return 0;
}

// Runs the setup dialog and presses the keys, one after another, once it is up.
int runSetupDialogPressing(std::vector<PushedKey> keys) {
    std::vector<SDL_TimerID> timers;
    for (size_t i = 0; i < keys.size(); ++i)
        timers.push_back(SDL_AddTimer(kKeyDelayMs + Uint32(i) * kKeyGapMs, pushKey, &keys[i]));
    const SDL_TimerID giveUp = SDL_AddTimer(kGiveUpMs, pushQuit, nullptr);
    const int result = runSetupDialog();
    for (SDL_TimerID timer : timers) SDL_RemoveTimer(timer);
    SDL_RemoveTimer(giveUp);
    return result;
}

int runSetupDialogPressing(SDL_Keycode key) { return runSetupDialogPressing({{key, KMOD_NONE}}); }

TEST(SetupDialogWindow, EnterIsOkEscapeIsCancelAndKeysAloneChangeTheSettings) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display; run under xvfb-run";
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    // Mesa unloads its driver when the dialog closes the X display, and LeakSanitizer then reports
    // the driver's own bookkeeping as lost. An EGL display stays open for the process and keeps the
    // same driver loaded.
    std::string error;
    ASSERT_TRUE(createOffscreenContext(16, 16, error)) << error;
    destroyOffscreenContext();
    // Timers and the event queue outlive each dialog, as they would in a program that set them up
    // first.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_TIMER | SDL_INIT_EVENTS), 0) << SDL_GetError();
    ScopedVariant kestrel(Variant::Kestrel);
    showSettings = ShowSettings{};

    EXPECT_EQ(runSetupDialogPressing(SDLK_RETURN), 1);
    EXPECT_EQ(showSettings.resolutionIndex, 4);
    EXPECT_EQ(showSettings.fullScreen, 1);
    EXPECT_EQ(showSettings.musicOn, 1);
    EXPECT_EQ(showSettings.quality, 2);
    EXPECT_EQ(showSettings.centreOnTop, 0);
    // Everything the dialog made is gone, so it (or the show window) can open again.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);

    showSettings = ShowSettings{};
    EXPECT_EQ(runSetupDialogPressing(SDLK_ESCAPE), 0);
    EXPECT_EQ(showSettings.resolutionIndex, 0);
    EXPECT_EQ(showSettings.fullScreen, 0);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);

    // Keys alone: marlin's 800 x 600 window, centred on top, music off, quality Low.
    {
        ScopedVariant marlin(Variant::Marlin);
        showSettings = ShowSettings{};
        EXPECT_EQ(runSetupDialogPressing({{SDLK_DOWN, KMOD_NONE},
                                          {SDLK_TAB, KMOD_NONE},
                                          {SDLK_SPACE, KMOD_NONE},
                                          {SDLK_TAB, KMOD_NONE},
                                          {SDLK_SPACE, KMOD_NONE},
                                          {SDLK_TAB, KMOD_NONE},
                                          {SDLK_SPACE, KMOD_NONE},
                                          {SDLK_TAB, KMOD_NONE},
                                          {SDLK_HOME, KMOD_NONE},
                                          {SDLK_KP_ENTER, KMOD_NONE}}),
                  1);
        EXPECT_EQ(showSettings.resolutionIndex, 4);
        EXPECT_EQ(showSettings.fullScreen, 0);
        EXPECT_EQ(showSettings.centreOnTop, 1);
        EXPECT_EQ(showSettings.musicOn, 0);
        EXPECT_EQ(showSettings.quality, 0);
    }
    // Shift+Tab from the first control reaches Cancel, which Enter then presses.
    showSettings = ShowSettings{};
    EXPECT_EQ(runSetupDialogPressing({{SDLK_TAB, KMOD_LSHIFT}, {SDLK_RETURN, KMOD_NONE}}), 0);
    EXPECT_EQ(showSettings.resolutionIndex, 0);

    SDL_QuitSubSystem(SDL_INIT_TIMER | SDL_INIT_EVENTS);
}

}  // namespace
