// The show program's spine: shell state, the window procedure, the frame, and the preparation
// steps that the player and showtool share.
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "load/project.h"
#include "shell/show_profile.h"

struct ShowRenderState;

struct ShellState {
    const ShowProfile* show = nullptr;
    uint8_t keyDown[256] = {};      // 1 while the key with that virtual-key code is held
    // Set by any press of Escape and never cleared: a tap whose release arrives before the loop
    // looks at keyDown still ends the show.
    uint8_t escapePressed = 0;
    int32_t stopSignal = 0;         // the system's request to end (a signal number), 0 if none
    uint8_t quitRequested = 0;      // close request, Escape, stop signal, or past the end time
    uint8_t loadProgressEnabled = 0;  // set between the two project loads
};

extern ShellState shell;

void resetShellState();

// Handles one window message: a close request sets quitRequested (the window stays), key down/up
// write keyDown, a press of Escape also sets escapePressed, and a stop signal is kept in
// stopSignal and sets quitRequested.
void showWindowProc(const WindowMessage& message);

// True once Escape has been pressed, held or not.
bool escapeSeen();

// The program's exit status after an orderly end: 0, or 128 + the signal's number when a stop
// signal ended it.
int showExitStatus();

// The 16:9 band centred vertically, in GL window coordinates (origin bottom-left).
struct ScissorBand {
    int32_t x, y, width, height;
};
ScissorBand scissorBand(int32_t screenWidth, int32_t screenHeight);

// Show time in centiseconds from the millisecond timer, started at t0; unsigned 32-bit arithmetic,
// so a wrap of the timer is harmless.
int32_t systemShowTime(uint32_t t0, uint32_t now);

// Show time of the loading screen for a load progress in [0, 1).
int32_t loadingShowTime(float progress);

// GL state every show surface starts with: depth test on, perspective hint nicest.
void initialiseSurfaceState();

// The preparation steps before any project loads: GL_NORMALIZE, the constant tables, the shared
// buffers, and the show's extension entry points, render targets and default font (in `render`).
// A missing GL extension or entry point is fatal.
void prepareGraphicsAndBuffers(ShowRenderState& render);

// Undoes prepareGraphicsAndBuffers for a show that is unloaded, with its context current: deletes
// the render targets and the default font's texture and empties `render` (particle quads, last
// camera, credits text included). The texture workspace and the constant tables stay: they hold
// nothing of a show.
void releaseGraphicsAndBuffers(ShowRenderState& render);

// The settings of a show's main project: `quality` picks the texture sizes where the show carries
// a table of them (marlin), else the stream's sizes hold.
ProjectLoadSettings mainProjectSettings(const ShowProfile& show, int32_t quality);

// Sets the scissor rectangle to the band; the test itself is enabled per frame.
void setScissorBand();

// One frame of the show without the buffer swap: clears the whole window with the scissor test
// off, turns it on again and dispatches the timeline at show time t with the show's render state
// (playShowFrame, updating and drawing).
void drawShowFrame(int32_t t, ShowProject& project, ShowRenderState& render);

// The main loop's contact with the platform, so that its passes run without a window.
struct ShowLoopHooks {
    bool (*peekMessage)(WindowMessage& out);       // takes one waiting window message, if any
    int32_t (*showTime)(void* context);            // centiseconds; read once per frame drawn
    void (*drawFrame)(int32_t t, void* context);   // clears, dispatches the main project at t, swaps
    void* context = nullptr;
};

// One pass of the main loop: handles one waiting message and draws nothing, or sets quitRequested
// once Escape has been pressed (escapeSeen), or draws one frame and sets quitRequested if its time is past `showEndTime` (that
// frame is drawn and is the last; a frame at exactly the end time goes on). Returns false once
// quitRequested is set.
bool showLoopPass(const ShowLoopHooks& hooks, int32_t showEndTime);

// Passes until quitRequested is set; none at all if it already is (a close request that came
// during loading).
void runShowPasses(const ShowLoopHooks& hooks, int32_t showEndTime);

// The loading screen's contact with the platform.
struct LoadingScreenHooks {
    bool (*peekMessage)(WindowMessage& out);
    void (*drawFrame)(int32_t t);     // clears, dispatches the loading project at t, swaps
    void (*restoreDisplay)();
    void (*exitProcess)(int status);  // does not return in the program
};

// The loading-progress hook's work: nothing while loadProgressEnabled is clear; once Escape has
// been pressed, restores the display and ends the process with status 0 (no other shutdown step:
// the display mode would outlive the process); else handles one waiting message and draws nothing
// (a close request is only recorded, and the main loop then ends before its first frame; a stop
// signal ends the process there as Escape does, with showExitStatus); else draws one
// loading-screen frame at loadingShowTime(progress).
void loadingProgressPass(float progress, const LoadingScreenHooks& hooks);
