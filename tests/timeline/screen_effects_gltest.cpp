// The screen-effect handlers on a real Mesa context at 640 x 480, dispatched from a loaded event
// section: what they leave in the window and in the render targets. The band every event gets is
// x 0 to 640, y 60 to 420 from the top.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "format/variant.h"
#include "session/playback_record.h"
#include "screen_effects_fixture.h"
#include "timeline/graphics_state.h"

namespace {

TEST_F(ScreenEffectsTest, FadeQuadBlendsTheLerpedColourOverTheBandOnly) {
    struct Case {
        Params params;
        int32_t t;
        Rgb inBand;
    } cases[] = {
        // Red to blue, replacing the frame: progress 0, 1 and a half.
        {Params().colour(255, 0, 0, 255).colour(0, 0, 255, 255).i32(kOne).i32(kZero), 0, {255, 0, 0}},
        {Params().colour(255, 0, 0, 255).colour(0, 0, 255, 255).i32(kOne).i32(kZero), 100, {0, 0, 255}},
        {Params().colour(255, 0, 0, 255).colour(0, 0, 255, 255).i32(kOne).i32(kZero), 50, {128, 0, 128}},
        // A white flash added over grey 64 fades out: 64 + 255 clamps, 64 + 0.2 x 255 = 115.
        {Params().colour(255, 255, 255, 255).colour(0, 0, 0, 0).i32(kOne).i32(kOne), 0, {255, 255, 255}},
        {Params().colour(255, 255, 255, 255).colour(0, 0, 0, 0).i32(kOne).i32(kOne), 80, {115, 115, 115}},
        // Source alpha 0.25 (64/255 ~ 0.251) of white over grey 64: 0.251 x 255 + 0.749 x 64 = 112.
        {Params().colour(255, 255, 255, 64).colour(255, 255, 255, 64).i32(0x302).i32(0x303), 0, {112, 112, 112}},
    };
    for (Case& c : cases) {
        c.params.u8(9).u8(9).u8(9).u8(9).u8(9);  // the five unread bytes
        clearTo({64, 64, 64});
        run(1, c.params, c.t);
        const std::string where = "t=" + std::to_string(c.t);
        expectNear(pixel(320, kBandTop), c.inBand, where);
        expectNear(pixel(639, kBandBottom - 1), c.inBand, where);
        expectNear(pixel(320, kBandTop - 1), {64, 64, 64}, where);
        expectNear(pixel(0, kBandBottom), {64, 64, 64}, where);
    }
}

TEST_F(ScreenEffectsTest, ClearBuffersClearsOnlyTheFlaggedBuffers) {
    struct Case {
        int colourFlag, depthFlag;
        Rgb colour;
        float depth;
    } cases[] = {
        {1, 0, {200, 100, 50}, 0.25f},
        {0, 7, {10, 20, 30}, 1.0f},
        {1, 1, {200, 100, 50}, 1.0f},
        {0, 0, {10, 20, 30}, 0.25f},
        {128, 255, {200, 100, 50}, 1.0f},  // any byte but 0 is set
    };
    for (const Case& c : cases) {
        glClearColor(10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1.0f);
        glClearDepth(0.25);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glClearDepth(1.0);
        run(3, Params().colour(200, 100, 50, 255).u8(c.colourFlag).u8(c.depthFlag));
        const std::string where = "flags " + std::to_string(c.colourFlag) + "," + std::to_string(c.depthFlag);
        expectNear(pixel(320, 240), c.colour, where);
        float depth = -1.0f;
        glReadPixels(320, 240, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        EXPECT_NEAR(depth, c.depth, 1e-4) << where;
        GLfloat clear[4];
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        EXPECT_FLOAT_EQ(clear[0], 10 / 255.0f) << "the clear colour comes back with the attribute pop";
    }
}

// A picture with edges in both directions: red left quarter, a green stripe across the middle, and
// a blue block in the upper right that shows whether a copy comes back upside down.
void drawPattern() {
    glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 160, kHeight);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(0, 200, kWidth, 80);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(480, 300, 160, 60);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

TEST_F(ScreenEffectsTest, GrabThenUnmagnifiedFeedbackRedrawsTheGrabbedBandUpright) {
    drawPattern();
    const std::vector<uint8_t> grabbed = band();
    run(4, Params().u8(2));

    // The band over the 1024 x 512 copy; the screen's top edge maps to tBottomEdge.
    const RenderTarget& target = graphics.renderTargets[2];
    EXPECT_FLOAT_EQ(target.sLeft, 0.0f);
    EXPECT_FLOAT_EQ(target.sRight, 640.0f / 1024.0f);
    EXPECT_FLOAT_EQ(target.tTopEdge, 60.0f / 512.0f);
    EXPECT_FLOAT_EQ(target.tBottomEdge, 420.0f / 512.0f);
    EXPECT_FLOAT_EQ(graphics.renderTargets[1].sRight, 0.0f);

    // Step 0: every pass redraws the same picture.
    clearTo({0, 0, 0});
    run(5, feedback(2, 3, 0));
    const std::vector<uint8_t> redrawn = band();
    int differing = 0;
    for (size_t i = 0; i < grabbed.size(); ++i)
        if (std::abs(grabbed[i] - redrawn[i]) > 1) ++differing;
    EXPECT_EQ(differing, 0);
    EXPECT_FLOAT_EQ(target.sRight, 640.0f / 1024.0f) << "feedback never moves the rectangle";
}

TEST_F(ScreenEffectsTest, FeedbackStepMagnifiesAboutTheBandCentre) {
    drawPattern();
    run(4, Params().u8(0));
    // Two passes, step 255: k = 255 x 1024 / 25500 / 512 = 0.02 and r = (640 / 360) x 512 / 1024,
    // so pass 1 samples texels 18.2 to 621.8 across and rows 70.24 to 409.76 from the top. The red
    // edge at x 160 moves out to (160 - 18.2) x 640 / 603.6 = 150.3; the green stripe (rows 200 to
    // 280 from the top) grows to rows 60 + (200 - 70.24) x 360 / 339.52 = 197.6 to 282.4.
    run(5, feedback(0, 2, 255));
    EXPECT_EQ(pixel(146, 100).r, 255);
    EXPECT_EQ(pixel(155, 100).r, 51);
    EXPECT_EQ(pixel(400, 195).g, 51);
    EXPECT_EQ(pixel(400, 199).g, 255);
    EXPECT_EQ(pixel(400, 281).g, 255);
    EXPECT_EQ(pixel(400, 285).g, 51);
}

TEST_F(ScreenEffectsTest, EachFeedbackPassMagnifiesTheLastOneByTheNextStep) {
    // Three passes, step 255: pass 2 samples the copy that pass 1 left, shrunk by 2k, so 36.4
    // texels on each side across and 20.48 rows at top and bottom. The red edge that pass 1 put at
    // 150.35 goes to (150.35 - 36.41) x 640 / 567.18 = 128.6; the green stripe's rows 197.6 and
    // 282.4 go to 60 + (197.6 - 80.48) x 360 / 319.04 = 192.2 and 287.8. Magnifying by k again, or
    // the first copy by 2k, would leave the red edge past 139.
    drawPattern();
    run(4, Params().u8(0));
    run(5, feedback(0, 3, 255));
    EXPECT_EQ(pixel(124, 100).r, 255);
    EXPECT_EQ(pixel(133, 100).r, 51);
    EXPECT_EQ(pixel(400, 188).g, 51);
    EXPECT_EQ(pixel(400, 196).g, 255);
    EXPECT_EQ(pixel(400, 284).g, 255);
    EXPECT_EQ(pixel(400, 292).g, 51);
}

TEST_F(ScreenEffectsTest, BlurKeepsAUniformPictureUniform) {
    clearTo({90, 150, 210});
    run(6, feedback(1, 4, 40));
    for (int x : {40, 320, 600})
        for (int y : {80, 240, 400}) expectNear(pixel(x, y), {90, 150, 210}, "x=" + std::to_string(x));
    EXPECT_FLOAT_EQ(graphics.renderTargets[1].tBottomEdge, 420.0f / 512.0f);
}

TEST_F(ScreenEffectsTest, BlurSetsItsRectangleInKestrelAndKeepsTheGrabsInMarlin) {
    for (Variant v : {Variant::Kestrel, Variant::Marlin}) {
        ScopedVariant variant(v);
        RenderTarget& target = graphics.renderTargets[3];
        target.sLeft = target.sRight = target.tTopEdge = target.tBottomEdge = 0.5f;
        run(6, feedback(3, 0, 0));
        const bool kestrel = v == Variant::Kestrel;
        EXPECT_FLOAT_EQ(target.sRight, kestrel ? 0.625f : 0.5f);
        EXPECT_FLOAT_EQ(target.tTopEdge, kestrel ? 60.0f / 512.0f : 0.5f);
    }
}

TEST_F(ScreenEffectsTest, SelfModulateCompoundsMultiplyThenAddPasses) {
    // Grey 100 is 0.392: a multiply pass gives 0.392^2 (39), an add pass doubles (clamping at 255).
    struct Case {
        int multiply, add, expected;
    } cases[] = {{0, 0, 100}, {1, 0, 39}, {0, 1, 200}, {0, 2, 255}, {1, 1, 78}, {2, 0, 6}};
    for (const Case& c : cases) {
        clearTo({100, 100, 100});
        run(9, feedback(0, c.multiply, c.add));
        const std::string where = std::to_string(c.multiply) + " x " + std::to_string(c.add) + " +";
        expectNear(pixel(320, 240), {c.expected, c.expected, c.expected}, where);
        expectNear(pixel(320, kBandTop - 1), {100, 100, 100}, where);
    }
}

TEST_F(ScreenEffectsTest, ATargetReservedOrPutBackWithoutAnImageDrawsAsOneNeverCopiedInto) {
    // A feedback pass reading a target without an image draws as if texturing were off: the quad's
    // white alone. Storage reserved at load (zeros) must not show through as black; once a copy
    // has been made, the pass draws the copy.
    enum class Start { Fresh, Reserved, PutBack };
    for (Start start : {Start::Fresh, Start::Reserved, Start::PutBack}) {
        SCOPED_TRACE(static_cast<int>(start));
        releaseRenderTargets(graphics);
        createRenderTargets(graphics);
        if (start == Start::Reserved) reserveRenderTargets(graphics, 1u << 3);
        if (start == Start::PutBack) {
            drawPattern();
            run(4, Params().u8(3));  // the target now has an image
            PlaybackRecord record;
            takePlaybackRecord(project, render, record);
            record.pictures[3] = std::make_shared<const TargetPicture>();
            record.picturesKept = 1u << 3;
            restorePlaybackRecord(record, project, render);
        }
        drawPattern();
        run(5, feedback(3, 1, 0));
        expectNear(pixel(100, 100), {255, 255, 255}, "no image");
        expectNear(pixel(400, 240), {255, 255, 255}, "no image");

        drawPattern();
        run(4, Params().u8(3));
        clearTo({0, 0, 0});
        run(5, feedback(3, 1, 0));
        expectNear(pixel(100, 100), {255, 0, 0}, "after a grab");
        expectNear(pixel(400, 240), {0, 255, 0}, "after a grab");

        // A put-back target keeps its storage for the next copy, as a reserved one has it.
        glBindTexture(GL_TEXTURE_2D, graphics.renderTargets[3].texture);
        GLint width = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        EXPECT_EQ(width, 1024);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}

}  // namespace
