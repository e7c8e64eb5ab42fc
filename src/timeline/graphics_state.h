// A loaded show's GL resources for the screen effects: the multitexture entry points and the five
// render targets that the effects copy the frame into.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

#include "format/effect_params.h"  // kRenderTargetCount

// A frame copy. The four coordinates are the event rectangle of the effect that last set them,
// divided by renderTargetWidth (s) and renderTargetHeight (t); all start at 0.
struct RenderTarget {
    GLuint texture;
    float sLeft;
    float tBottomEdge;
    float sRight;
    float tTopEdge;
};

struct GraphicsState {
    PFNGLMULTITEXCOORD2FARBPROC glMultiTexCoord2fARB = nullptr;
    PFNGLACTIVETEXTUREARBPROC glActiveTextureARB = nullptr;
    RenderTarget renderTargets[kRenderTargetCount] = {};
    // Size of every frame copy: the smallest power of two that is at least 256 and at least the
    // window's width (height).
    int32_t renderTargetWidth = 0;
    int32_t renderTargetHeight = 0;
};

// 256, doubled while below screenSize.
int32_t renderTargetSize(int32_t screenSize);

// Needs a current GL context: generates the render-target textures (linear filtering, no image
// yet: the first frame copy defines it) and sets their size from the screen.
void createRenderTargets(GraphicsState& graphics);

// A render target whose base level is this has no image, whatever storage level 0 holds: the
// texture is incomplete, so texturing with it draws as if it were off, as with a target that was
// never copied into. Every frame copy sets the base level back to 0.
inline constexpr GLint kNoImageBaseLevel = 1;

// Gives each of the `targets` (bit i: render target i) the storage of a frame copy now, leaving it
// without an image. The first copy into a target allocates its storage, and a 1024 x 1024 copy's
// fresh pages cost a frame milliseconds; a target reserved while the show loads is copied into
// where it stands (the driver keeps storage of the same size and format). The part of the storage
// a copy does not reach (beyond the frame) holds zeros either way. Leaves the texture binding as
// it was.
void reserveRenderTargets(const GraphicsState& graphics, uint8_t targets);

// Whether the render target bound to GL_TEXTURE_2D has an image.
bool boundTargetHasImage();

// Deletes the render-target textures and forgets them; the context that made them must be current.
void releaseRenderTargets(GraphicsState& graphics);
