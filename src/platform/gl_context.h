// GL contexts and their entry points.
//
// The engine calls OpenGL 1.1 through the system headers and binds extension entry points through
// glProcAddress, which asks whichever backend made the current context: the show window (SDL2) or
// the offscreen surface (EGL surfaceless on Mesa, for tests and showtool; no X server needed).
#pragma once

#include <cstdint>
#include <string>

// Entry point of the current context, or nullptr.
void* glProcAddress(const char* name);

// Creates an offscreen GL compatibility context with a width x height colour buffer of 8 bits per
// channel and a 24-bit depth buffer, makes it current and sets `screen` to that size. Drawing,
// glCopyTexSubImage2D from the frame and glReadPixels work as with a window's back buffer. Like
// the show window's frame it has no alpha channel: GL_DST_ALPHA reads 1, and glReadPixels with
// GL_RGBA returns alpha 255. Returns false and explains why in `error` on failure, also when an
// offscreen context exists already.
bool createOffscreenContext(int width, int height, std::string& error);

// What the offscreen context draws into. A pbuffer is the surface's own default framebuffer, so
// GL_BACK and GL_FRONT work as with a window. Without pbuffers the context is made current with
// no surface and a framebuffer object of the same size stays bound; code that binds framebuffer 0
// or selects GL_BACK would then miss it.
enum class OffscreenTarget : uint8_t {
    Pbuffer,
    FramebufferObject,
};

// createOffscreenContext with the target chosen by the caller instead of the best available.
bool createOffscreenContextWith(int width, int height, OffscreenTarget target, std::string& error);

// The target of the offscreen context (meaningful only while one exists).
OffscreenTarget offscreenTarget();

// Releases the offscreen context and everything it owns. Harmless when there is none. The EGL
// display stays open for the next context.
void destroyOffscreenContext();

// destroyOffscreenContext, then closes the EGL display too, which ends the driver's worker threads.
// Call it before the process ends: threads still parked in the driver when exit handlers run race
// with them (the leak checker, which stops every thread, can crash on one that is ending).
void closeOffscreenDisplay();

// True if the extension string of the current context lists `name` (a whole name, not a prefix).
bool glHasExtension(const char* name);

// Keeps the Mesa driver(s) loaded so far in memory until the process ends. Mesa unloads its driver
// when the last EGL display or X connection using it closes; the driver's one-time state would then
// be set up again by the next context, and what it had allocated would be stranded, which the
// leak checker of sanitizer builds reports. The window and the offscreen context call it once
// their context exists; other code that makes GL contexts (the setup dialog) may call it too.
void keepGlDriverLoaded();

// Presents the frame: swaps the window's buffers, or finishes drawing offscreen.
void swapBuffers();
