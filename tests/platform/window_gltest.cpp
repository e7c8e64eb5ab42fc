#include <gtest/gtest.h>

#include <GL/gl.h>
#include <SDL.h>

#include <cstdlib>
#include <string>

#include "platform/gl_context.h"
#include "platform/screen.h"
#include "platform/window.h"

namespace {

// A real window needs an X server (the tests run under xvfb-run); elsewhere these tests skip.
class ShowWindowTest : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no DISPLAY: run under xvfb-run to open a real window";
    }
    void TearDown() override { closeShowWindow(); }
};

// Takes what the window system queued on its own (show, expose, focus), so that the events a test
// pushes come next.
void drainMessages() {
    WindowMessage message;
    while (peekWindowMessage(message)) {
    }
}

TEST_F(ShowWindowTest, OpensACentredWindowWithAGlContextAndHandsOverOneMessagePerCall) {
    std::string why;
    ASSERT_TRUE(displayAvailable(why)) << why;

    ShowWindowDesc desc;
    desc.title = "VORTANEX - KESTREL";
    desc.width = 320;
    desc.height = 240;
    desc.centreOnTop = true;
    std::string error;
    ASSERT_TRUE(openShowWindow(desc, error)) << error;
    EXPECT_EQ(screen.screenWidth, 320);
    EXPECT_EQ(screen.screenHeight, 240);

    SDL_Window* window = SDL_GL_GetCurrentWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "VORTANEX - KESTREL");
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    const Uint32 flags = SDL_GetWindowFlags(window);
    EXPECT_FALSE(flags & SDL_WINDOW_RESIZABLE);
    EXPECT_FALSE(flags & SDL_WINDOW_FULLSCREEN);
    EXPECT_TRUE(flags & SDL_WINDOW_ALWAYS_ON_TOP);
    // Without a window manager there is no frame, so the client area itself is centred.
    SDL_DisplayMode desktop = {};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    int x = 0, y = 0;
    SDL_GetWindowPosition(window, &x, &y);
    EXPECT_EQ(x, (desktop.w - 320) / 2);
    EXPECT_EQ(y, (desktop.h - 240) / 2);

    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    ASSERT_NE(renderer, nullptr);
    EXPECT_TRUE(glHasExtension("GL_ARB_multitexture"));
    EXPECT_NE(glProcAddress("glActiveTextureARB"), nullptr);
    GLint alphaBits = -1, depthBits = 0;
    glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    EXPECT_EQ(alphaBits, 0);
    EXPECT_GE(depthBits, 24);  // GLX picks the deepest buffer of at least the size asked for

    // The back buffer holds what was drawn until the swap.
    glClearColor(0.2f, 0.4f, 0.6f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    uint8_t pixel[4] = {};
    glReadPixels(160, 120, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 51);
    EXPECT_EQ(pixel[1], 102);
    EXPECT_EQ(pixel[2], 153);
    EXPECT_EQ(pixel[3], 255);
    swapBuffers();

    drainMessages();
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    SDL_Event escape = {};
    escape.type = SDL_KEYDOWN;
    escape.key.keysym.sym = SDLK_ESCAPE;
    escape.key.windowID = SDL_GetWindowID(window);
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    ASSERT_EQ(SDL_PushEvent(&escape), 1);
    WindowMessage message;
    ASSERT_TRUE(peekWindowMessage(message));
    EXPECT_EQ(message.kind, MessageKind::Close);
    ASSERT_TRUE(peekWindowMessage(message));
    EXPECT_EQ(message.kind, MessageKind::KeyDown);
    EXPECT_EQ(message.wParam, VK_ESCAPE);

    EXPECT_FALSE(openShowWindow(desc, error));
    EXPECT_NE(error.find("already open"), std::string::npos) << error;
}

TEST_F(ShowWindowTest, FullScreenHidesTheCursorUntilTheDisplayIsRestored) {
    ShowWindowDesc desc;
    desc.title = "VORTANEX - MARLIN";
    desc.width = 640;
    desc.height = 480;
    desc.fullScreen = true;
    std::string error;
    ASSERT_TRUE(openShowWindow(desc, error)) << error;
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP, Uint32(SDL_WINDOW_FULLSCREEN));
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(screen.screenWidth, 640);

    restoreDisplayMode();
    EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    restoreDisplayMode();  // twice is harmless
}

}  // namespace
