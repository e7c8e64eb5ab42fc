/*
 * Draws the whole-picture events with immediate-mode GL, reading their settings at fixed byte
 * offsets of each event's parameter record. Update halves only turn the event rectangle into
 * target coordinates with setTargetRect. Draw halves set colour and blend, bind a render target
 * and alternate drawing with copyFrameToTarget, so each copy takes in what the previous pass drew.
 * Blur and SelfModulate put the same target on two texture units and draw both with per-unit
 * coordinate offsets; ScaleFeedback uses one unit.
 */
#include "timeline/screen_effects.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstring>

#include "format/effect_params.h"
#include "format/variant.h"
#include "math/math.h"
#include "timeline/graphics_state.h"

namespace {

// Texture offset per unit of step: 1/25500 in single precision.
constexpr float kStepScale = 0.000039215687f;

// memcpy reads the four bytes at any alignment, in host byte order.
int32_t readInt32(const uint8_t* record, int offset) {
    int32_t v;
    std::memcpy(&v, record + offset, sizeof v);
    return v;
}

// lerp(A, B, progress) / 255 per channel; alphaDivisor lets Blur halve its alpha.
void setInterpolatedColour(const uint8_t* a, const uint8_t* b, float progress, float alphaDivisor = 255.0f) {
    // Example: channel A 0 and B 255 at progress 0.5 give 127.5 / 255 = 0.5; Blur's divisor 510
    // turns alpha 255 into 0.5.
    glColor4f(lerp(a[0], b[0], progress) / 255.0f, lerp(a[1], b[1], progress) / 255.0f,
              lerp(a[2], b[2], progress) / 255.0f, lerp(a[3], b[3], progress) / alphaDivisor);
}

RenderTarget& targetOf(GraphicsState& graphics, const uint8_t* record, int offset) {
    // The byte is read as signed and used as the index as it stands, so the record must hold a
    // target number from 0 to kRenderTargetCount - 1.
    return graphics.renderTargets[static_cast<int8_t>(record[offset])];
}

void setTargetRect(const GraphicsState& graphics, RenderTarget& target, const EventFrame& f) {
    const float w = static_cast<float>(graphics.renderTargetWidth);
    const float h = static_cast<float>(graphics.renderTargetHeight);
    // Example: a frame right edge of 1281 on a 2048-wide target gives sRight 0.6255; top 90 on a
    // 1024-high target gives tTopEdge about 0.088.
    target.sLeft = static_cast<float>(f.left) / w;
    target.sRight = static_cast<float>(f.right) / w;
    target.tTopEdge = static_cast<float>(f.top) / h;
    target.tBottomEdge = static_cast<float>(f.bottom) / h;
}

// The offset is step x width / 25500 texels, expressed in t: with a 2048 x 1024 target, step 10
// gives 0.000784, about 0.8 texel rows.
float stepOffset(const GraphicsState& graphics, uint8_t step) {
    return static_cast<float>(step) * static_cast<float>(graphics.renderTargetWidth) * kStepScale /
           static_cast<float>(graphics.renderTargetHeight);
}

// Colour, blend and the state every feedback effect starts from; texturing is set by the caller.
void beginFeedback(const uint8_t* p, float progress, float alphaDivisor) {
    setInterpolatedColour(p + FEEDBACK_COLOUR_A, p + FEEDBACK_COLOUR_B, progress, alphaDivisor);
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    // Blend factors are stored as 32-bit GL enum values and passed through unchanged.
    glBlendFunc(static_cast<GLenum>(readInt32(p, FEEDBACK_BLEND_SRC)),
                static_cast<GLenum>(readInt32(p, FEEDBACK_BLEND_DST)));
    glDisable(GL_LIGHTING);
}

// The same texture on units 0 and 1, texturing on both; leaves unit 1 active.
void bindOnBothUnits(const GraphicsState& graphics, const RenderTarget& target) {
    graphics.glActiveTextureARB(GL_TEXTURE0_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, target.texture);
    graphics.glActiveTextureARB(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, target.texture);
}

struct Corner {
    float x, y, s, t;
};

// The rectangle's corners in the order the two-unit quads use, with the target coordinates that
// show the copy upright: the top edge on screen samples tBottomEdge.
void quadCorners(const EventFrame& f, const RenderTarget& r, Corner out[4]) {
    const float l = static_cast<float>(f.left), t = static_cast<float>(f.top);
    const float rt = static_cast<float>(f.right), b = static_cast<float>(f.bottom);
    out[0] = {l, t, r.sLeft, r.tBottomEdge};
    out[1] = {l, b, r.sLeft, r.tTopEdge};
    out[2] = {rt, b, r.sRight, r.tTopEdge};
    out[3] = {rt, t, r.sRight, r.tBottomEdge};
}

// One quad with unit 0 at (s + ds0, t + dt0) and unit 1 at (s + ds1, t + dt1).
void drawTwoUnitQuad(const GraphicsState& graphics, const Corner c[4], float ds0, float dt0, float ds1, float dt1) {
    // Both units' coordinates are set before glVertex2f, which emits the vertex with the current
    // ones.
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
        graphics.glMultiTexCoord2fARB(GL_TEXTURE0_ARB, c[i].s + ds0, c[i].t + dt0);
        graphics.glMultiTexCoord2fARB(GL_TEXTURE1_ARB, c[i].s + ds1, c[i].t + dt1);
        glVertex2f(c[i].x, c[i].y);
    }
    glEnd();
}

}  // namespace

void copyFrameToTarget(const GraphicsState& graphics) {
    // The source origin is the window's lower-left corner, and the full target size is copied even
    // where it exceeds the window.
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, graphics.renderTargetWidth, graphics.renderTargetHeight, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);  // now it has an image (a no-op once it has)
}

void handleFadeQuad(const EventFrame* frame, void* params, const RenderContext&) {
    const uint8_t* p = static_cast<const uint8_t*>(params);
    // With texturing off the quad is flat colour, so its texture coordinates do not affect the
    // result.
    glDisable(GL_TEXTURE_2D);
    setInterpolatedColour(p + FADE_COLOUR_A, p + FADE_COLOUR_B, frame->progress);
    glEnable(GL_BLEND);
    glBlendFunc(static_cast<GLenum>(readInt32(p, FADE_BLEND_SRC)), static_cast<GLenum>(readInt32(p, FADE_BLEND_DST)));
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2i(frame->left, frame->top);
    glTexCoord2f(1, 0);
    glVertex2i(frame->right, frame->top);
    glTexCoord2f(1, 1);
    glVertex2i(frame->right, frame->bottom);
    glTexCoord2f(0, 1);
    glVertex2i(frame->left, frame->bottom);
    glEnd();
}

void handleClearBuffers(const EventFrame*, void* params, const RenderContext&) {
    const uint8_t* p = static_cast<const uint8_t*>(params);
    const uint8_t* c = p + CLEAR_COLOUR;
    glClearColor(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f);
    // With both flags 0 nothing is cleared, and the dispatcher's attribute pop restores the clear
    // colour, so the event leaves no effect.
    GLbitfield mask = 0;
    if (p[CLEAR_COLOUR_FLAG] != 0) mask |= GL_COLOR_BUFFER_BIT;
    if (p[CLEAR_DEPTH_FLAG] != 0) mask |= GL_DEPTH_BUFFER_BIT;
    if (mask != 0) glClear(mask);
}

void updateGrabFrame(const EventFrame* frame, void* params, const RenderContext& context) {
    GraphicsState& graphics = *context.graphics;
    setTargetRect(graphics, targetOf(graphics, static_cast<const uint8_t*>(params), GRAB_TARGET), *frame);
}

void drawGrabFrame(const EventFrame*, void* params, const RenderContext& context) {
    GraphicsState& graphics = *context.graphics;
    const RenderTarget& target = targetOf(graphics, static_cast<const uint8_t*>(params), GRAB_TARGET);
    // copyFrameToTarget writes to whatever is bound on the active unit, so the target is bound
    // first.
    glBindTexture(GL_TEXTURE_2D, target.texture);
    copyFrameToTarget(graphics);
}

void handleScaleFeedback(const EventFrame* frame, void* params, const RenderContext& context) {
    GraphicsState& graphics = *context.graphics;
    const uint8_t* p = static_cast<const uint8_t*>(params);
    beginFeedback(p, frame->progress, 255.0f);
    glEnable(GL_TEXTURE_2D);
    const RenderTarget& target = targetOf(graphics, p, FEEDBACK_TARGET);
    glBindTexture(GL_TEXTURE_2D, target.texture);

    const float k = stepOffset(graphics, p[FEEDBACK_SECOND_COUNT]);
    // r turns a t inset into the s inset that keeps the frame's aspect: the pixel insets dS x
    // width and dT x height stand in the ratio of frame width to frame height. Example: a 1281 x
    // 540 frame on a 2048 x 1024 target gives r about 1.19.
    const float r = (static_cast<float>(frame->right - frame->left) / static_cast<float>(frame->bottom - frame->top)) *
                    static_cast<float>(graphics.renderTargetHeight) / static_cast<float>(graphics.renderTargetWidth);
    const float l = static_cast<float>(frame->left), t = static_cast<float>(frame->top);
    const float rt = static_cast<float>(frame->right), b = static_cast<float>(frame->bottom);
    const int passes = p[FEEDBACK_FIRST_COUNT];
    // Pass i samples the target inset by i steps and copies the result back, so the next pass
    // zooms the already zoomed picture. Pass 0 redraws the target unscaled, reading the copy from
    // before this frame. Zero passes draw and copy nothing.
    for (int i = 0; i < passes; ++i) {
        const float dT = static_cast<float>(i) * k;
        const float dS = static_cast<float>(i) * r * k;
        glBegin(GL_TRIANGLE_STRIP);
        // tBottomEdge is the larger t, so subtracting dT there and adding it at tTopEdge moves
        // both edges inward, magnifying.
        glTexCoord2f(target.sLeft + dS, target.tBottomEdge - dT);
        glVertex2f(l, t);
        glTexCoord2f(target.sLeft + dS, target.tTopEdge + dT);
        glVertex2f(l, b);
        glTexCoord2f(target.sRight - dS, target.tBottomEdge - dT);
        glVertex2f(rt, t);
        glTexCoord2f(target.sRight - dS, target.tTopEdge + dT);
        glVertex2f(rt, b);
        glEnd();
        copyFrameToTarget(graphics);
    }
}

void updateBlur(const EventFrame* frame, void* params, const RenderContext& context) {
    GraphicsState& graphics = *context.graphics;
    // marlin keeps the rectangle of the last grab on this target.
    if (!isMarlin())
        setTargetRect(graphics, targetOf(graphics, static_cast<const uint8_t*>(params), FEEDBACK_TARGET), *frame);
}

void drawBlur(const EventFrame* frame, void* params, const RenderContext& context) {
    GraphicsState& graphics = *context.graphics;
    const uint8_t* p = static_cast<const uint8_t*>(params);
    beginFeedback(p, frame->progress, 510.0f);
    const RenderTarget& target = targetOf(graphics, p, FEEDBACK_TARGET);
    bindOnBothUnits(graphics, target);

    // Unit 1 mixes its texel half and half with unit 0's colour-modulated texel.
    const GLfloat half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    // These combiner settings go to unit 1, which bindOnBothUnits left active; unit 0's
    // environment is left as it is.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_INTERPOLATE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB_ARB, GL_CONSTANT_ARB);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, half);

    const float k = stepOffset(graphics, p[FEEDBACK_SECOND_COUNT]);
    Corner corners[4];
    quadCorners(*frame, target, corners);
    const int passes = p[FEEDBACK_FIRST_COUNT];
    // Each pass copies the frame, draws the copy with the units shifted d up and down, copies
    // again and draws with them shifted d sideways, so the spread grows with i. Pass 0 has d 0 and
    // blends the frame onto itself.
    for (int i = 0; i < passes; ++i) {
        const float d = static_cast<float>(i) * k;
        copyFrameToTarget(graphics);
        drawTwoUnitQuad(graphics, corners, 0.0f, d, 0.0f, -d);
        copyFrameToTarget(graphics);
        drawTwoUnitQuad(graphics, corners, d, 0.0f, -d, 0.0f);
    }
}

void updateSelfModulate(const EventFrame* frame, void* params, const RenderContext& context) {
    GraphicsState& graphics = *context.graphics;
    setTargetRect(graphics, targetOf(graphics, static_cast<const uint8_t*>(params), FEEDBACK_TARGET), *frame);
}

void drawSelfModulate(const EventFrame* frame, void* params, const RenderContext& context) {
    GraphicsState& graphics = *context.graphics;
    const uint8_t* p = static_cast<const uint8_t*>(params);
    beginFeedback(p, frame->progress, 255.0f);
    const RenderTarget& target = targetOf(graphics, p, FEEDBACK_TARGET);
    bindOnBothUnits(graphics, target);

    Corner corners[4];
    quadCorners(*frame, target, corners);
    const int multiplyPasses = p[FEEDBACK_FIRST_COUNT];
    const int passes = multiplyPasses + p[FEEDBACK_SECOND_COUNT];
    // Example: counts 2 and 1 run passes 0 and 1 in GL_MODULATE, multiplying unit 0's result by
    // the copy, and pass 2 in GL_ADD, adding the copy. Every pass copies the frame first, so it
    // reads the last pass's result.
    for (int i = 0; i < passes; ++i) {
        copyFrameToTarget(graphics);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, i < multiplyPasses ? GL_MODULATE : GL_ADD);
        drawTwoUnitQuad(graphics, corners, 0.0f, 0.0f, 0.0f, 0.0f);
    }
}

