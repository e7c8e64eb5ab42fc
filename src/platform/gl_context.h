// GL contexts and their entry points.
//
// The engine calls OpenGL 1.1 through the system headers and binds extension entry points through
// glProcAddress, which asks whichever backend made the current context: the show window (SDL2) or
// the offscreen surface (EGL surfaceless on Mesa, for tests and showtool; no X server needed).
#pragma once

#include <string>

// Entry point of the current context, or nullptr.
void* glProcAddress(const char* name);

// Creates an offscreen GL compatibility context with a width x height RGBA8 colour buffer and a
// 24-bit depth buffer, makes it current and sets `screen` to that size. Drawing and glReadPixels
// work as with a window's back buffer. Returns false and explains why in `error` on failure.
bool createOffscreenContext(int width, int height, std::string& error);
void destroyOffscreenContext();

// True if the extension string of the current context contains `name`.
bool glHasExtension(const char* name);

// Presents the frame: swaps the window's buffers, or finishes drawing offscreen.
void swapBuffers();
