// Handlers of the events that act on the whole picture: a blended colour quad, buffer clears, frame
// copies into the render targets and the feedback effects that draw a copy back onto the frame.
// Each runs inside the dispatcher's attribute push/pop, in its pixel projection.
#pragma once

#include "timeline/timeline.h"

void handleFadeQuad(const EventFrame* frame, void* params);
void handleClearBuffers(const EventFrame* frame, void* params);
void handleGrabFrame(const EventFrame* frame, void* params);
void handleScaleFeedback(const EventFrame* frame, void* params);
void handleBlur(const EventFrame* frame, void* params);
void handleSelfModulate(const EventFrame* frame, void* params);  // kestrel only

// Copies the window's lower-left renderTargetWidth x renderTargetHeight area into the texture bound
// to GL_TEXTURE_2D on the active unit.
void copyFrameToTarget();
