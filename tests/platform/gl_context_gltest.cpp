/*
 * Checks the offscreen GL context against exact pixels. The parameterised fixture creates a
 * context for one target and size in SetUp and destroys it in TearDown, so every test starts from
 * fresh GL state. Each drawing test uses fixed-function GL in a one-unit-per-pixel projection and
 * calls swapBuffers. It then hands mismatches a lambda that gives the expected colour of any
 * pixel; mismatches reads the whole frame once and reports the count plus the first difference.
 * The unparameterised tests repeat create and destroy through the default entry point and check
 * the refusals and their messages.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/gl_context.h"
#include "platform/screen.h"

namespace {

// One byte per channel in GL_RGBA / GL_UNSIGNED_BYTE order, so glReadPixels can write straight
// into a vector of these; the defaulted == lets EXPECT_EQ compare pixels.
struct Rgba {
    uint8_t r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

// Channels are printed as ints so failure messages show numbers, not raw characters.
std::ostream& operator<<(std::ostream& out, const Rgba& c) {
    return out << '(' << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ')';
}

// Rows bottom first, as GL reads them.
std::vector<Rgba> readFrame(int x, int y, int width, int height) {
    // Alignment 1 keeps the rows tightly packed, so width * height pixels is exactly what
    // glReadPixels writes.
    std::vector<Rgba> pixels(static_cast<size_t>(width) * height);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Counts the pixels of the whole frame that differ from what `expected`(x, y) says.
template <typename Expected>
int mismatches(int width, int height, Expected expected, std::string& first) {
    // Index y * width + x, with y = 0 as the bottom row, which matches pixelProjection's origin.
    const std::vector<Rgba> frame = readFrame(0, 0, width, height);
    int count = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgba got = frame[static_cast<size_t>(y) * width + x];
            const Rgba want = expected(x, y);
            // Only the first mismatch builds a message; later ones are just counted.
            if (got != want && count++ == 0) {
                std::ostringstream s;
                s << "at (" << x << ", " << y << ") got " << got << ", want " << want;
                first = s.str();
            }
        }
    return count;
}

// With left 0, right width, bottom 0 and top height, one unit is one pixel with the origin at the
// bottom left. With near -1 and far 1, z_ndc = -z, so vertex z 0.5 gets window depth (1 - 0.5) / 2
// = 0.25, and a larger z is nearer.
void pixelProjection(int width, int height) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Corners go counter-clockwise from (x0, y0), all at depth z.
void fillRect(float x0, float y0, float x1, float y1, float z = 0) {
    glBegin(GL_QUADS);
    glVertex3f(x0, y0, z);
    glVertex3f(x1, y0, z);
    glVertex3f(x1, y1, z);
    glVertex3f(x0, y1, z);
    glEnd();
}

// Half-open bounds: pixel x is inside when x0 <= x < x1, the same pixels a quad from x0 to x1
// covers by their centres.
bool inside(int x, int y, int x0, int y0, int x1, int y1) { return x >= x0 && x < x1 && y >= y0 && y < y1; }

using Params = std::tuple<OffscreenTarget, int, int>;

// Params holds the target, width and height; width and height are read from the parameter before
// SetUp runs.
class OffscreenFrame : public testing::TestWithParam<Params> {
protected:
    int width = std::get<1>(GetParam());
    int height = std::get<2>(GetParam());

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(createOffscreenContextWith(width, height, std::get<0>(GetParam()), error)) << error;
    }
    void TearDown() override { destroyOffscreenContext(); }
};

// The clear colour comes back exactly (0.2, 0.4, 0.6 are 51, 102, 153 of 255) over the whole
// frame, and alpha reads 255 because the frame, like the window's, has no alpha channel.
TEST_P(OffscreenFrame, IsTheRequestedSizeAndClearsToAColour) {
    // Creating the context sets the global screen size and the viewport to the requested frame.
    EXPECT_EQ(screen.screenWidth, width);
    EXPECT_EQ(screen.screenHeight, height);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], width);
    EXPECT_EQ(viewport[3], height);
    // Holds the red, green, blue, alpha and depth bit counts: 8 per colour, no alpha, 24 depth.
    GLint bits[5] = {};
    glGetIntegerv(GL_RED_BITS, &bits[0]);
    glGetIntegerv(GL_GREEN_BITS, &bits[1]);
    glGetIntegerv(GL_BLUE_BITS, &bits[2]);
    glGetIntegerv(GL_ALPHA_BITS, &bits[3]);
    glGetIntegerv(GL_DEPTH_BITS, &bits[4]);
    EXPECT_EQ(bits[0], 8);
    EXPECT_EQ(bits[1], 8);
    EXPECT_EQ(bits[2], 8);
    EXPECT_EQ(bits[3], 0);
    EXPECT_EQ(bits[4], 24);

    glClearColor(0.2f, 0.4f, 0.6f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    swapBuffers();
    std::string first;
    EXPECT_EQ(mismatches(width, height, [](int, int) { return Rgba{51, 102, 153, 255}; }, first), 0) << first;
    // The clear and the read raised no GL error.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A quad from (10, 20) to (50, 60) in an orthographic pixel projection covers exactly the pixels
// whose centres lie inside it: columns 10-49 and rows 20-59. A second quad behind it (window depth
// 0.75 against 0.25) is hidden by the depth test except where it sticks out.
TEST_P(OffscreenFrame, DrawsQuadsOnExactPixelsWithDepth) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    pixelProjection(width, height);
    // The blue quad comes second, but at depth 0.75 it fails the test against red's 0.25 where
    // they overlap.
    glEnable(GL_DEPTH_TEST);
    glColor3f(1, 0, 0);
    fillRect(10, 20, 50, 60, 0.5f);   // z_ndc = -0.5, depth 0.25
    glColor3f(0, 0, 1);
    fillRect(30, 40, 70, 80, -0.5f);  // z_ndc = 0.5, depth 0.75
    glDisable(GL_DEPTH_TEST);
    swapBuffers();

    std::string first;
    EXPECT_EQ(mismatches(width, height,
                         [](int x, int y) {
                             // Red is checked first because the overlap (columns 30-49, rows
                             // 40-59) must stay red; blue shows only where it sticks out.
                             if (inside(x, y, 10, 20, 50, 60))
                                 return Rgba{255, 0, 0, 255};
                             if (inside(x, y, 30, 40, 70, 80))
                                 return Rgba{0, 0, 255, 255};
                             return Rgba{0, 0, 0, 255};
                         },
                         first),
              0)
        << first;
}

// The screen effects' path: copy part of the frame into a texture, clear, draw it back elsewhere.
// With nearest filtering and a 1:1 mapping, window pixel (100 + i) samples texel i exactly.
TEST_P(OffscreenFrame, CopiesTheFrameIntoATextureAndDrawsItBack) {
    glClearColor(0, 1, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    pixelProjection(width, height);
    glColor3f(1, 1, 1);
    // Covers columns 16-39 and rows 8-29, inside the 64 x 64 block copied below.
    fillRect(16, 8, 40, 30);  // white inside the copied 64 x 64 block at the origin

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Allocates a 256 x 256 level 0 with no data; only its lower-left 64 x 64 texels are filled by
    // the copy.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 256, 256, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    // Copies the window rectangle from (0, 0) of size 64 x 64 to texel (0, 0).
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 64, 64);

    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    // GL_REPLACE makes the texel colour replace the current white.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // 64 / 256 = 0.25, so the quad's 64 pixels span exactly the 64 copied texels.
    const float edge = 64.0f / 256.0f;
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(100, 100);
    glTexCoord2f(edge, 0);
    glVertex2f(164, 100);
    glTexCoord2f(edge, edge);
    glVertex2f(164, 164);
    glTexCoord2f(0, edge);
    glVertex2f(100, 164);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glDeleteTextures(1, &texture);
    swapBuffers();

    std::string first;
    EXPECT_EQ(mismatches(width, height,
                         [](int x, int y) {
                             // The white rectangle moved by (100, 100): columns 16-39 become
                             // 116-139 and rows 8-29 become 108-129. The rest of the copied block
                             // is the green clear colour.
                             if (inside(x, y, 116, 108, 140, 130))
                                 return Rgba{255, 255, 255, 255};
                             if (inside(x, y, 100, 100, 164, 164))
                                 return Rgba{0, 255, 0, 255};
                             return Rgba{0, 0, 0, 255};
                         },
                         first),
              0)
        << first;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The engine binds its two multitexture entry points through glProcAddress; calling one proves it
// reaches the current context.
TEST_P(OffscreenFrame, OffersMultitextureEntryPoints) {
    // Names must match whole: the prefix "GL_ARB_multi" and the empty string are both refused.
    EXPECT_TRUE(glHasExtension("GL_ARB_multitexture"));
    EXPECT_FALSE(glHasExtension("GL_ARB_multi"));
    EXPECT_FALSE(glHasExtension(""));
    EXPECT_NE(glProcAddress("glMultiTexCoord2fARB"), nullptr);
    auto activeTexture = reinterpret_cast<PFNGLACTIVETEXTUREARBPROC>(glProcAddress("glActiveTextureARB"));
    ASSERT_NE(activeTexture, nullptr);
    // Selecting unit 1 and reading it back through glGetIntegerv shows the pointer acts on the
    // current context; unit 0 is then restored.
    activeTexture(GL_TEXTURE1_ARB);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
    EXPECT_EQ(active, GL_TEXTURE1_ARB);
    activeTexture(GL_TEXTURE0_ARB);
}

std::string paramName(const testing::TestParamInfo<Params>& info) {
    // Names such as "Pbuffer_800x600"; any target other than Pbuffer is named Framebuffer.
    const char* target = std::get<0>(info.param) == OffscreenTarget::Pbuffer ? "Pbuffer" : "Framebuffer";
    return std::string(target) + "_" + std::to_string(std::get<1>(info.param)) + "x" +
           std::to_string(std::get<2>(info.param));
}

// Each of the two targets at 800 x 600 and at 320 x 240.
INSTANTIATE_TEST_SUITE_P(Sizes, OffscreenFrame,
                         testing::Values(Params{OffscreenTarget::Pbuffer, 800, 600},
                                         Params{OffscreenTarget::Pbuffer, 320, 240},
                                         Params{OffscreenTarget::FramebufferObject, 800, 600},
                                         Params{OffscreenTarget::FramebufferObject, 320, 240}),
                         paramName);

TEST(OffscreenContext, PrefersAPbufferAndCanBeMadeAgain) {
    for (int round = 0; round < 3; ++round) {
        // Rounds of 640 x 480, 320 x 240, then 640 x 480 again, so a context is remade at a new
        // size and back.
        const int width = round == 1 ? 320 : 640;
        const int height = round == 1 ? 240 : 480;
        std::string error;
        ASSERT_TRUE(createOffscreenContext(width, height, error)) << error;
        EXPECT_EQ(offscreenTarget(), OffscreenTarget::Pbuffer);
        EXPECT_EQ(screen.screenWidth, width);
        EXPECT_EQ(screen.screenHeight, height);
        glClearColor(1, 0, 1, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        // Reads the top-right pixel alone; the magenta clear comes back with alpha 255.
        EXPECT_EQ(readFrame(width - 1, height - 1, 1, 1)[0], (Rgba{255, 0, 255, 255}));
        destroyOffscreenContext();
        // Once destroyed, entry point and extension lookups fail, so both depend on a live
        // context.
        EXPECT_EQ(glProcAddress("glActiveTextureARB"), nullptr);
        EXPECT_FALSE(glHasExtension("GL_ARB_multitexture"));
    }
    destroyOffscreenContext();  // a second destroy is harmless
}

TEST(OffscreenContext, RefusesBadRequests) {
    std::string error;
    // A zero width is refused, and the message names the requested size.
    EXPECT_FALSE(createOffscreenContext(0, 240, error));
    EXPECT_NE(error.find("invalid offscreen size 0 x 240"), std::string::npos) << error;

    ASSERT_TRUE(createOffscreenContext(64, 64, error)) << error;
    // A second create while one exists fails and leaves the first one as it was.
    EXPECT_FALSE(createOffscreenContext(64, 64, error));
    EXPECT_NE(error.find("exists already"), std::string::npos) << error;
    EXPECT_EQ(screen.screenWidth, 64);  // the existing context is untouched
    destroyOffscreenContext();
}

}  // namespace
