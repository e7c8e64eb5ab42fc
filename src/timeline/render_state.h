// A loaded show's render state: everything its event handlers keep from frame to frame and draw
// with besides the projects themselves. The loaded show owns one (shell/show_load.h); the
// dispatcher hands its records to the handlers as a RenderContext.
#pragma once

#include "format/event_contract.h"
#include "scene/particles.h"
#include "scene/render.h"
#include "text/credits.h"
#include "timeline/graphics_state.h"

struct ShowRenderState {
    GraphicsState graphics;       // multitexture entry points, render targets and their size
    SceneState scene;             // the last camera
    ParticleQuads particleQuads;  // sized by the largest emitter of the last project loaded
    TextState text;               // the default font (kestrel) and the credits text

    // Points at the records above; valid while this one lives where it is.
    RenderContext context() { return RenderContext{&graphics, &scene, &particleQuads, &text}; }
};
