// Framebuffer objects with a colour and a depth renderbuffer, made on whichever context is
// current: the offscreen context's target where EGL has no pbuffer config, and the show window's
// requested-size frame when full-screen is scaled.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

struct FramebufferFunctions {
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
    PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;  // bound only when asked for
};

// Looks an entry point up by name in the current context's library (EGL's or SDL's lookup).
using GlEntryPointLookup = void* (*)(const char* name);

// Binds the framebuffer entry points, the blit too when `withBlit`. False (and every pointer
// null) if one is missing.
bool bindFramebufferFunctions(FramebufferFunctions& f, GlEntryPointLookup lookup, bool withBlit);

// A framebuffer and its two renderbuffers; all 0 when none is made.
struct RenderbufferFrame {
    GLuint framebuffer = 0;
    GLuint colourBuffer = 0;
    GLuint depthBuffer = 0;
};

// Makes a width x height framebuffer with 8-bit RGB colour (no alpha, as a window's) and a 24-bit
// depth buffer, and leaves it bound for drawing and reading. False if the driver calls it
// incomplete; what was made is then in `frame` for deleteRenderbufferFrame.
bool createRenderbufferFrame(const FramebufferFunctions& f, int width, int height, RenderbufferFrame& frame);

// Binds the default framebuffer and deletes what `frame` holds; `frame` is then all 0.
void deleteRenderbufferFrame(const FramebufferFunctions& f, RenderbufferFrame& frame);
