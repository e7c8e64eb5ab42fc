// Handlers of the events that act on the whole picture: a blended colour quad, buffer clears, frame
// copies into the render targets and the feedback effects that draw a copy back onto the frame.
// Each draw half runs inside the dispatcher's attribute push/pop, in its pixel projection. They use
// the context's graphics (the entry points and render targets) and nothing else of it.
//
// What they keep from frame to frame is the render targets: a grab, blur or self-modulation sets
// its target's rectangle (the update half, no GL) and copies the frame into its texture (the draw
// half), and ScaleFeedback draws a target's picture from before it copies into it. So a picture
// one frame copies is read by a later frame only through ScaleFeedback; every other effect copies
// the frame into its target before reading it.
#pragma once

#include "timeline/graphics_state.h"
#include "timeline/timeline.h"

// Draw only: the quad, the clear and the feedback read nothing that playing keeps but the targets.
void handleFadeQuad(const EventFrame* frame, void* params, const RenderContext& context);
void handleClearBuffers(const EventFrame* frame, void* params, const RenderContext& context);
void handleScaleFeedback(const EventFrame* frame, void* params, const RenderContext& context);

// Update halves: the target's rectangle (Blur sets it in kestrel only; marlin keeps the last grab's).
void updateGrabFrame(const EventFrame* frame, void* params, const RenderContext& context);
void updateBlur(const EventFrame* frame, void* params, const RenderContext& context);
void updateSelfModulate(const EventFrame* frame, void* params, const RenderContext& context);  // kestrel only

// Draw halves.
void drawGrabFrame(const EventFrame* frame, void* params, const RenderContext& context);
void drawBlur(const EventFrame* frame, void* params, const RenderContext& context);
void drawSelfModulate(const EventFrame* frame, void* params, const RenderContext& context);

// Both halves, as one dispatched frame runs them (tests and benchmarks call single effects).
inline void handleGrabFrame(const EventFrame* frame, void* params, const RenderContext& context) {
    updateGrabFrame(frame, params, context);
    drawGrabFrame(frame, params, context);
}
inline void handleBlur(const EventFrame* frame, void* params, const RenderContext& context) {
    updateBlur(frame, params, context);
    drawBlur(frame, params, context);
}
inline void handleSelfModulate(const EventFrame* frame, void* params, const RenderContext& context) {
    updateSelfModulate(frame, params, context);
    drawSelfModulate(frame, params, context);
}

// Copies the window's lower-left renderTargetWidth x renderTargetHeight area into the texture bound
// to GL_TEXTURE_2D on the active unit.
void copyFrameToTarget(const GraphicsState& graphics);
