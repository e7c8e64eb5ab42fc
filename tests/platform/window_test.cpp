/*
 * Checks the translation and fallback code that needs no window: SDL keycodes become virtual-key
 * numbers, one SDL event becomes one window message, both entry points refuse when no display can
 * be reached, and the letterbox rectangle keeps the picture's aspect. Each table-driven test runs
 * every row even after a failure, so one run reports every wrong row.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/sdl/sdl_events.h"
#include "platform/window.h"

TEST(VirtualKeyFromSdl, MapsKeysToVirtualKeyCodes) {
    struct Case {
        SDL_Keycode sdl;
        uint32_t virtualKey;
    };
    // Letters map to their upper-case ASCII codes, digits to their own ASCII codes, and F1 to F12
    // to 112 to 123. Left and right Shift, Ctrl and Alt each fold to one code, and keypad Enter
    // gives the same 13 as Return.
    const Case cases[] = {
        {SDLK_ESCAPE, 27}, {SDLK_RETURN, 13}, {SDLK_KP_ENTER, 13}, {SDLK_SPACE, 32},
        {SDLK_TAB, 9},     {SDLK_BACKSPACE, 8},
        {SDLK_a, 65},      {SDLK_m, 77},      {SDLK_z, 90},
        {SDLK_0, 48},      {SDLK_5, 53},      {SDLK_9, 57},
        {SDLK_F1, 112},    {SDLK_F10, 121},   {SDLK_F12, 123},
        {SDLK_LEFT, 37},   {SDLK_UP, 38},     {SDLK_RIGHT, 39}, {SDLK_DOWN, 40},
        {SDLK_LSHIFT, 16}, {SDLK_RSHIFT, 16}, {SDLK_LCTRL, 17}, {SDLK_RCTRL, 17},
        {SDLK_LALT, 18},   {SDLK_RALT, 18},
        // Keys without a code, and neighbours of the ranges above.
        {SDLK_F13, 0},     {SDLK_UNKNOWN, 0}, {SDLK_BACKQUOTE, 0}, {SDLK_KP_0, 0}, {SDLK_DELETE, 0},
    };
    // Every key outside these ranges, F13 included, must give 0, so a caller can treat 0 as no
    // key.
    for (const Case& c : cases)
        EXPECT_EQ(virtualKeyFromSdl(c.sdl), c.virtualKey) << "SDL keycode " << c.sdl;
}

TEST(WindowMessageFromSdl, TranslatesOneEventIntoOneMessage) {
    // Only the type, keysym and repeat flag are set; every other field stays zeroed, so the
    // translation must not depend on them.
    auto keyEvent = [](Uint32 type, SDL_Keycode sym, Uint8 repeat) {
        SDL_Event e = {};
        e.type = type;
        e.key.keysym.sym = sym;
        e.key.repeat = repeat;
        return e;
    };
    auto windowEvent = [](Uint8 what) {
        SDL_Event e = {};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        return e;
    };
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    SDL_Event motion = {};
    motion.type = SDL_MOUSEMOTION;

    struct Case {
        SDL_Event event;
        MessageKind kind;
        uint32_t wParam;
    };
    // SDL_QUIT and a window close both become Close, so one check covers either way of closing. An
    // auto-repeated key stays KeyDown, and an unmapped key keeps its kind but carries wParam 0.
    const Case cases[] = {
        {quit, MessageKind::Close, 0},
        {windowEvent(SDL_WINDOWEVENT_CLOSE), MessageKind::Close, 0},
        {windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), MessageKind::Other, 0},
        {keyEvent(SDL_KEYDOWN, SDLK_ESCAPE, 0), MessageKind::KeyDown, 27},
        {keyEvent(SDL_KEYDOWN, SDLK_ESCAPE, 1), MessageKind::KeyDown, 27},  // auto-repeat
        {keyEvent(SDL_KEYUP, SDLK_a, 0), MessageKind::KeyUp, 65},
        {keyEvent(SDL_KEYDOWN, SDLK_DELETE, 0), MessageKind::KeyDown, 0},
        {motion, MessageKind::Other, 0},
    };
    for (const Case& c : cases) {
        const WindowMessage message = windowMessageFromSdl(c.event);
        EXPECT_EQ(message.kind, c.kind) << "SDL event type " << c.event.type;
        EXPECT_EQ(message.wParam, c.wParam) << "SDL event type " << c.event.type;
    }
}

// Without any display to reach, both entry points refuse with a reason instead of crashing.
TEST(ShowWindow, ExplainsAMissingDisplay) {
    // All three variables are cleared, so SDL can find neither an X nor a Wayland display, nor a
    // forced driver.
    const char* saved[] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    std::string values[3];
    bool present[3];
    for (int i = 0; i < 3; ++i) {
        const char* value = std::getenv(saved[i]);
        present[i] = value != nullptr;
        // The value is copied into a string because unsetenv may invalidate the pointer that
        // getenv returned.
        values[i] = value ? value : "";
        unsetenv(saved[i]);
    }

    std::string why;
    EXPECT_FALSE(displayAvailable(why));
    EXPECT_NE(why.find("cannot open a display"), std::string::npos) << why;

    std::string error;
    ShowWindowDesc desc;
    desc.title = "no display";
    desc.width = 320;
    desc.height = 240;
    EXPECT_FALSE(openShowWindow(desc, error));
    EXPECT_NE(error.find("cannot open a display"), std::string::npos) << error;

    WindowMessage message;
    // With no window open, the message queue must report empty rather than fail.
    EXPECT_FALSE(peekWindowMessage(message));
    restoreDisplayMode();  // harmless without a window

    // Only variables that existed before are put back; ones that were absent stay unset. EXPECT
    // failures do not return early, so this restore always runs.
    for (int i = 0; i < 3; ++i)
        if (present[i])
            setenv(saved[i], values[i].c_str(), 1);
}

// The scaled picture is as wide or as high as the screen, whichever keeps the aspect, the other
// side rounded to the nearest pixel and the picture centred with the division truncating.
TEST(LetterboxRect, ScalesToFillTheScreenWithTheAspectKept) {
    struct Case {
        int width, height, screenWidth, screenHeight;
        LetterboxRect expected;
    };
    // For 320 x 240 on 1280 x 1024, scaling to the full width gives a factor of 4 and a height of
    // 960, so y = (1024 - 960) / 2 = 32. A zero size on either side gives an all-zero rectangle.
    const Case cases[] = {
        {640, 480, 1024, 768, {0, 0, 1024, 768}},       // same aspect: the whole screen
        {320, 240, 1280, 1024, {0, 32, 1280, 960}},     // 5:4 screen: bars above and below
        {640, 480, 1280, 720, {160, 0, 960, 720}},      // 16:9 screen: bars left and right
        {800, 600, 1920, 1080, {240, 0, 1440, 1080}},
        {320, 240, 1366, 1024, {0, 0, 1365, 1024}},     // 1365.33 rounds down; a 1-pixel bar
        {400, 300, 1400, 1001, {32, 0, 1335, 1001}},    // 1334.67 rounds up; (1400 - 1335) / 2
        {1024, 768, 800, 600, {0, 0, 800, 600}},        // a screen smaller than the picture
        {640, 480, 640, 480, {0, 0, 640, 480}},
        {0, 480, 1024, 768, {}},
        {640, 480, 0, 0, {}},
    };
    for (const Case& c : cases) {
        const LetterboxRect r = letterboxRect(c.width, c.height, c.screenWidth, c.screenHeight);
        // The trace names the sizes in each failure message, because one loop checks every row.
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " on " << c.screenWidth << " x "
                                        << c.screenHeight);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
    }
}
