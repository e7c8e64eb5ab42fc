// Framebuffer objects with a colour and a depth renderbuffer, made on whichever context is
// current: the offscreen context's target where EGL has no pbuffer config, and the show window's
// requested-size frame when full-screen is scaled (the same for every window backend).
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

// A show window's frame at the requested size, drawn into when full-screen runs at a display mode
// of another size and scaled onto the screen as it is presented.
struct ScaledFrame {
    FramebufferFunctions gl;
    RenderbufferFrame frame;  // framebuffer 0: the engine draws straight into the window
    int width = 0;            // the requested size
    int height = 0;
};

// Makes the requested-size frame and leaves it bound for drawing and reading, with the viewport
// and scissor box a window of that size starts with. False if the context has no framebuffer
// objects or the driver refuses the frame; nothing is then left made.
bool createScaledFrame(ScaledFrame& f, GlEntryPointLookup lookup, int width, int height);

// Deletes what createScaledFrame made; the context that made it must be current.
void discardScaledFrame(ScaledFrame& f);

// Scales the frame onto the whole drawable (drawableWidth x drawableHeight, the window's own
// framebuffer) with its aspect kept, black around it (letterboxRect), has `swap` show it and binds
// the frame again. Touches only the framebuffer bindings, the scissor test, the colour mask and
// the clear colour, and puts each back.
void presentScaledFrame(const ScaledFrame& f, int drawableWidth, int drawableHeight, void (*swap)(void* window),
                        void* window);
