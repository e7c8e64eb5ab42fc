#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

bool displayHasMode(int width, int height) {
    for (int i = 0; i < SDL_GetNumDisplayModes(0); ++i) {
        SDL_DisplayMode mode = {};
        if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w == width && mode.h == height)
            return true;
    }
    return false;
}

GLuint boundFramebuffer(GLenum which) {
    GLint name = -1;
    glGetIntegerv(which, &name);
    return static_cast<GLuint>(name);
}

// At a size the display has, full-screen is a mode change and the engine draws into the window.
TEST_F(ShowWindowTest, FullScreenAtADisplayModeHidesTheCursorUntilTheDisplayIsRestored) {
    std::string why;
    ASSERT_TRUE(displayAvailable(why)) << why;
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_DisplayMode desktop = {};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0) << SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);

    ShowWindowDesc desc;
    desc.title = "VORTANEX - MARLIN";
    desc.width = desktop.w;
    desc.height = desktop.h;
    desc.fullScreen = true;
    std::string error;
    ASSERT_TRUE(openShowWindow(desc, error)) << error;
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP, Uint32(SDL_WINDOW_FULLSCREEN));
    EXPECT_EQ(boundFramebuffer(GL_DRAW_FRAMEBUFFER_BINDING), 0u);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(screen.screenWidth, desktop.w);

    restoreDisplayMode();
    EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    restoreDisplayMode();  // twice is harmless
}

// At a size the display lacks, the window covers the screen in the desktop's mode; the engine
// draws into a requested-size frame, and the swap scales it onto the screen with black bars.
TEST_F(ShowWindowTest, FullScreenAtASizeTheDisplayLacksIsScaledToTheWholeScreen) {
    std::string why;
    ASSERT_TRUE(displayAvailable(why)) << why;
    ShowWindowDesc desc;
    desc.title = "VORTANEX - KESTREL";
    desc.width = 320;
    desc.height = 240;
    desc.fullScreen = true;
    std::string error;
    ASSERT_TRUE(openShowWindow(desc, error)) << error;
    if (displayHasMode(320, 240))
        GTEST_SKIP() << "the display has a 320 x 240 mode; run under Xvfb with a single larger mode";
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP, Uint32(SDL_WINDOW_FULLSCREEN_DESKTOP));
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    SDL_DisplayMode desktop = {};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0) << SDL_GetError();
    int drawableWidth = 0, drawableHeight = 0;
    SDL_GL_GetDrawableSize(window, &drawableWidth, &drawableHeight);
    EXPECT_EQ(drawableWidth, desktop.w);
    EXPECT_EQ(drawableHeight, desktop.h);

    // The engine sees a 320 x 240 window.
    EXPECT_EQ(screen.screenWidth, 320);
    EXPECT_EQ(screen.screenHeight, 240);
    GLint box[4] = {};
    glGetIntegerv(GL_VIEWPORT, box);
    EXPECT_EQ(box[2], 320);
    EXPECT_EQ(box[3], 240);
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[2], 320);
    EXPECT_EQ(box[3], 240);
    const GLuint frame = boundFramebuffer(GL_DRAW_FRAMEBUFFER_BINDING);
    ASSERT_NE(frame, 0u);
    EXPECT_EQ(boundFramebuffer(GL_READ_FRAMEBUFFER_BINDING), frame);

    // Blue with a red lower-left quarter; state left as a frame might leave it.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 1.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 160, 120);
    glClearColor(1.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(0, 30, 320, 180);
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
    // What a screen effect copies is the requested-size frame.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 512, 256, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 320, 240);
    std::vector<uint8_t> copied(512 * 256 * 3);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, copied.data());
    auto copiedAt = [&](int x, int y) { return uint32_t(copied[(size_t(y) * 512 + x) * 3]) << 16 |
                                               uint32_t(copied[(size_t(y) * 512 + x) * 3 + 1]) << 8 |
                                               copied[(size_t(y) * 512 + x) * 3 + 2]; };
    EXPECT_EQ(copiedAt(0, 0), 0xFF0000u);
    EXPECT_EQ(copiedAt(159, 119), 0xFF0000u);
    EXPECT_EQ(copiedAt(160, 119), 0x0000FFu);
    EXPECT_EQ(copiedAt(319, 239), 0x0000FFu);
    glDeleteTextures(1, &texture);

    swapShowWindow();

    // Every state the swap touched is as it was.
    EXPECT_EQ(boundFramebuffer(GL_DRAW_FRAMEBUFFER_BINDING), frame);
    EXPECT_EQ(boundFramebuffer(GL_READ_FRAMEBUFFER_BINDING), frame);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], 0);
    EXPECT_EQ(box[1], 30);
    EXPECT_EQ(box[2], 320);
    EXPECT_EQ(box[3], 180);
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0], 0.25f);
    EXPECT_EQ(clear[1], 0.5f);
    EXPECT_EQ(clear[2], 0.75f);
    EXPECT_EQ(clear[3], 1.0f);
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(mask[0], GL_TRUE);
    EXPECT_EQ(mask[1], GL_FALSE);
    EXPECT_EQ(mask[2], GL_TRUE);
    EXPECT_EQ(mask[3], GL_FALSE);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // The screen: the picture scaled by the same factor both ways, centred, black around it.
    const LetterboxRect to = letterboxRect(320, 240, desktop.w, desktop.h);
    ASSERT_TRUE(to.width == desktop.w || to.height == desktop.h);
    // What the screen shows, read back from the X server (top row first).
    const std::string grab = "ffmpeg -hide_banner -loglevel error -f x11grab -video_size " +
                             std::to_string(desktop.w) + "x" + std::to_string(desktop.h) + " -i '" +
                             std::getenv("DISPLAY") + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -";
    std::vector<uint8_t> shown(size_t(desktop.w) * desktop.h * 3);
    // x, y from the lower left, as GL counts.
    auto shownAt = [&](int x, int y) { const size_t i = (size_t(desktop.h - 1 - y) * desktop.w + x) * 3;
                                       return uint32_t(shown[i]) << 16 | uint32_t(shown[i + 1]) << 8 | shown[i + 2]; };
    const int margin = 3;  // linear filtering blends the picture's own edges over a pixel or two
    const int midX = to.x + to.width / 2, midY = to.y + to.height / 2;
    // On a busy machine the server may map the window after the first swap has gone by; the
    // frame stays in the requested-size framebuffer, so swap it again until the screen shows it.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (attempt > 0) {
            SDL_Delay(100);
            swapShowWindow();
        }
        glFinish();
        FILE* pipe = popen(grab.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        const size_t got = std::fread(shown.data(), 1, shown.size(), pipe);
        pclose(pipe);
        ASSERT_EQ(got, shown.size()) << "cannot read the screen with: " << grab;
        if (shownAt(midX - margin, midY - margin) != 0)
            break;
    }
    struct Probe {
        int x, y;
        uint32_t colour;
    };
    const Probe probes[] = {
        {to.x + margin, to.y + margin, 0xFF0000u},                      // red quarter, lower left
        {midX - margin, midY - margin, 0xFF0000u},
        {midX + margin, midY - margin, 0x0000FFu},
        {midX - margin, midY + margin, 0x0000FFu},
        {to.x + to.width - 1 - margin, to.y + to.height - 1 - margin, 0x0000FFu},
        {to.x + to.width - 1, midY + margin, 0x0000FFu},                 // the picture's own edges
        {midX + margin, to.y + to.height - 1, 0x0000FFu},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(shownAt(p.x, p.y), p.colour) << "at " << p.x << ", " << p.y;
    // Bars: everything outside the picture is black.
    uint32_t outside = 0;
    for (int y = 0; y < desktop.h; ++y)
        for (int x = 0; x < desktop.w; ++x)
            if ((x < to.x || x >= to.x + to.width || y < to.y || y >= to.y + to.height) && shownAt(x, y) != 0)
                ++outside;
    EXPECT_EQ(outside, 0u);

    restoreDisplayMode();
    EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

// X errors about windows that are gone: a small show window on an X11 display, and whether the
// window that is open draws.
class GoneWindowTest : public ShowWindowTest {
protected:
    void SetUp() override {
        ShowWindowTest::SetUp();
        if (IsSkipped()) return;
        std::string why;
        ASSERT_TRUE(displayAvailable(why)) << why;
        desc.title = "VORTANEX - KESTREL";
        desc.width = 160;
        desc.height = 120;
        std::string error;
        ASSERT_TRUE(openShowWindow(desc, error)) << error;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(SDL_GL_GetCurrentWindow(), &info)) << SDL_GetError();
        if (info.subsystem != SDL_SYSWM_X11) GTEST_SKIP() << "not an X11 display";
    }

    static void expectTheWindowDraws() {
        glClearColor(0.0f, 1.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        uint8_t pixel[4] = {};
        glReadPixels(80, 60, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_EQ(pixel[1], 255);
        swapShowWindow();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    ShowWindowDesc desc;
    SDL_SysWMinfo info = {};
};

// An event sent to a window that no longer exists (as a focus change or a key may be, racing the
// setup dialog's end) is an X error on the show's own connection; Xlib's default handler would end
// the process there. The show carries on, and its window still draws.
TEST_F(GoneWindowTest, AnXErrorAboutAWindowThatIsGoneDoesNotEndTheShow) {
    Display* display = info.info.x11.display;
    const Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 8, 8, 0, 0, 0);
    XDestroyWindow(display, gone);
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = gone;
    event.xclient.format = 32;
    XSendEvent(display, gone, False, NoEventMask, &event);
    XSync(display, False);
    expectTheWindowDraws();
}

// The same error can still be on its way when the window closes: SDL sends the dialog's window
// wake-up messages from a second connection, which reads nothing until SDL's video ends and closes
// it, after SDL has put back the handler it found when its video started. Here the X window is
// destroyed behind SDL's back, so SDL's own request to destroy it fails as its video ends. The
// program goes on, and its next window opens and draws.
TEST_F(GoneWindowTest, AnXErrorArrivingAsTheWindowClosesDoesNotEndTheProgram) {
    XDestroyWindow(info.info.x11.display, info.info.x11.window);
    XSync(info.info.x11.display, False);
    closeShowWindow();

    std::string error;
    ASSERT_TRUE(openShowWindow(desc, error)) << error;
    expectTheWindowDraws();
}

}  // namespace
