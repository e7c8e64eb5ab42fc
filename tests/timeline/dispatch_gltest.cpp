// dispatchTimeline on a real Mesa context: which events run, what they are handed, and the GL
// state each handler starts from and leaves behind.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <vector>

#include "platform/gl_context.h"
#include "load/project.h"
#include "shell/shell.h"
#include "support/stream_builder.h"
#include "texgen/texture.h"
#include "timeline/graphics_state.h"
#include "timeline/render_state.h"
#include "timeline/timeline.h"

namespace {

struct Call {
    int event;
    EventFrame frame;
    const GraphicsState* graphics;  // the context's, to tell which show's render state it got
};

// Handlers record what they were given; the event index travels in the first parameter byte.
struct Recorder {
    std::vector<Call> calls;
};
Recorder recorder;

void recordingHandler(const EventFrame* frame, void* params, const RenderContext& context) {
    recorder.calls.push_back({*static_cast<uint8_t*>(params), *frame, context.graphics});
}

// Changes attribute state and the matrices, and paints its rectangle white.
void messyHandler(const EventFrame* frame, void* params, const RenderContext& context) {
    recordingHandler(frame, params, context);
    glEnable(GL_BLEND);
    glColor3f(1.0f, 1.0f, 1.0f);
    glDisable(GL_DEPTH_TEST);
    glRecti(frame->left, frame->top, frame->right, frame->bottom);
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(100.0f, 0.0f, 0.0f);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
}

// Checks the state every handler starts from.
void checkingHandler(const EventFrame* frame, void* params, const RenderContext& context) {
    recordingHandler(frame, params, context);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_PROJECTION);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLfloat modelview[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    EXPECT_EQ(modelview[12], 0.0f);  // the previous handler's translation is gone
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0], 0.0f);
}

class DispatchTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(createOffscreenContext(640, 480, error)) << error;
        initialiseSurfaceState();
        recorder.calls.clear();
    }
    void TearDown() override {
        releaseGraphicsAndBuffers(render);
        destroyOffscreenContext();
    }

    // Events of type ClearBuffers (six parameter bytes, the first holding the event's index).
    void load(std::initializer_list<std::pair<int, int>> spans) {
        StreamBuilder s;
        s.u16(static_cast<int>(spans.size()));
        int index = 0;
        for (auto [start, end] : spans) {
            s.event(start, end, index, 3, {0, 74, 799, 524}, {0, 74, 799, 524});
            s.raw({index++, 0, 0, 0, 0, 0});
        }
        StreamCursor c(s.bytes.data(), s.bytes.size());
        ASSERT_EQ(loadEventSection(c, nullptr, 0, project), static_cast<int32_t>(spans.size()));
        for (int i = 0; i < project.eventCount; ++i) project.events[i].draw = recordingHandler;
    }

    ShowProject project;
    ShowRenderState render;
};

void failingHandler(const EventFrame*, void*, const RenderContext&) { ADD_FAILURE() << "a draw half ran in an update-only frame"; }

// The same walk drawn (the recorder as each event's draw half) and update-only (the recorder as the
// update half; a draw half that fails if called): the same calls, the same activity.
class DispatchPassTest : public DispatchTest, public testing::WithParamInterface<FramePass> {};

TEST_P(DispatchPassTest, RunsEventsWhoseSpanHoldsTheTimeWithProgressAndFirstCallFlag) {
    const FramePass pass = GetParam();
    load({{100, 200}, {150, 160}});
    if (pass == FramePass::UpdateOnly)
        for (int i = 0; i < project.eventCount; ++i) {
            project.events[i].update = recordingHandler;
            project.events[i].draw = failingHandler;
        }
    struct Step {
        int32_t t;
        std::vector<int> events;
        std::vector<float> progress;
        std::vector<uint8_t> wasActive;
    } steps[] = {
        {99, {}, {}, {}},
        {100, {0}, {0.0f}, {0}},                // start: progress 0, first call
        {150, {0, 1}, {0.5f, 0.0f}, {1, 0}},
        {160, {0, 1}, {0.6f, 1.0f}, {1, 1}},    // end is inclusive: progress 1
        {161, {0}, {0.61f}, {1}},
        {155, {0, 1}, {0.55f, 0.5f}, {1, 0}},   // time stepped back into event 1's span
        {200, {0}, {1.0f}, {1}},
        {201, {}, {}, {}},
        {150, {0, 1}, {0.5f, 0.0f}, {0, 0}},    // both became inactive at 201
    };
    for (const Step& step : steps) {
        recorder.calls.clear();
        dispatchTimeline(step.t, project, render.context(), pass);
        ASSERT_EQ(recorder.calls.size(), step.events.size()) << "t=" << step.t;
        for (size_t i = 0; i < step.events.size(); ++i) {
            const Call& call = recorder.calls[i];
            EXPECT_EQ(call.event, step.events[i]) << "t=" << step.t;
            EXPECT_FLOAT_EQ(call.frame.progress, step.progress[i]) << "t=" << step.t;
            EXPECT_EQ(call.frame.wasActive, step.wasActive[i]) << "t=" << step.t;
            EXPECT_EQ(call.frame.timeMs, step.t * 10);
            EXPECT_EQ(call.frame.top, 60);  // the fixed band at 640 x 480
            EXPECT_EQ(call.frame.bottom, 420);
            EXPECT_EQ(call.graphics, &render.graphics);  // the dispatched show's render state
        }
        for (int e = 0; e < project.eventCount; ++e) {
            bool ran = std::find(step.events.begin(), step.events.end(), e) != step.events.end();
            EXPECT_EQ(project.events[e].active, ran ? 1 : 0) << "t=" << step.t << " event " << e;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Passes, DispatchPassTest, testing::Values(FramePass::UpdateAndDraw, FramePass::UpdateOnly));

// Hidden events (a viewer's muted layers) still run their update half and become active, so the
// playback state is the show's; only their draw half is skipped.
TEST_F(DispatchTest, HiddenEventsUpdateButDoNotDraw) {
    load({{100, 200}, {150, 160}, {100, 300}});
    for (int i = 0; i < project.eventCount; ++i) project.events[i].update = [](const EventFrame*, void* params, const RenderContext&) {
        recorder.calls.push_back({100 + *static_cast<uint8_t*>(params), EventFrame{}, nullptr});
    };
    project.drawHidden = {0, 1, 0};
    dispatchTimeline(155, project, render.context(), FramePass::UpdateAndDraw);
    std::vector<int> calls;
    for (const Call& c : recorder.calls) calls.push_back(c.event);
    // Update 100 + i, draw i: event 1 updates but does not draw.
    EXPECT_EQ(calls, (std::vector<int>{100, 0, 101, 102, 2}));
    for (int e = 0; e < project.eventCount; ++e) EXPECT_EQ(project.events[e].active, 1) << "event " << e;
}

TEST_F(DispatchTest, EachHandlerStartsFromThePixelProjectionAndPoppedAttributes) {
    load({{0, 10}, {0, 10}, {0, 10}});
    project.events[0].draw = messyHandler;
    project.events[1].draw = checkingHandler;
    project.events[2].draw = checkingHandler;
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    dispatchTimeline(5, project, render.context());
    ASSERT_EQ(recorder.calls.size(), 3u);

    // The messy handler painted the band in window pixels, origin top-left: rows 60 to 419 from
    // the top are white, the rows above and below are not.
    std::vector<uint8_t> row(640 * 4);
    auto pixelAtTopRow = [&](int topRow) {
        glReadPixels(0, 480 - 1 - topRow, 640, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
        return row[0];
    };
    EXPECT_EQ(pixelAtTopRow(59), 0);
    EXPECT_EQ(pixelAtTopRow(60), 255);
    EXPECT_EQ(pixelAtTopRow(419), 255);
    EXPECT_EQ(pixelAtTopRow(420), 0);
}

TEST_F(DispatchTest, ShowFrameClearsTheBarsAndKeepsTheScissorBand) {
    prepareGraphicsAndBuffers(render);
    const GraphicsState& graphics = render.graphics;
    EXPECT_EQ(graphics.renderTargetWidth, 1024);
    EXPECT_EQ(graphics.renderTargetHeight, 512);
    for (const RenderTarget& target : graphics.renderTargets) EXPECT_TRUE(glIsTexture(target.texture));
    EXPECT_NE(graphics.glActiveTextureARB, nullptr);
    EXPECT_NE(graphics.glMultiTexCoord2fARB, nullptr);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));

    // A handler that fills the whole window white only reaches the band.
    load({{0, 10}});
    project.events[0].draw = [](const EventFrame*, void*, const RenderContext&) {
        glColor3f(1, 1, 1);
        glDisable(GL_DEPTH_TEST);
        glRecti(0, 0, 640, 480);
    };
    setScissorBand();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    drawShowFrame(5, project, render);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    std::vector<uint8_t> column(480 * 4);
    glReadPixels(320, 0, 1, 480, GL_RGBA, GL_UNSIGNED_BYTE, column.data());
    for (int y = 0; y < 480; ++y) {  // GL rows, bottom up: the band is rows 60 to 419
        bool inBand = y >= 60 && y < 420;
        ASSERT_EQ(column[y * 4], inBand ? 255 : 0) << "row " << y;
    }
    releaseTextureWorkspace();
}

}  // namespace
