/*
 * Holds the shell state shared by the window procedure, the main show loop and the
 * loading-progress hook, plus the preparation and frame steps around them. showWindowProc turns
 * window messages into flags in shell. showLoopPass and loadingProgressPass read those flags to
 * choose between handling one message, quitting, or drawing one frame through their hooks.
 * prepareGraphicsAndBuffers needs a current GL context and must run before any project loads;
 * releaseGraphicsAndBuffers undoes its GPU parts. The time and band helpers are plain arithmetic.
 */
#include "shell/shell.h"

#include <GL/gl.h>

#include "format/variant.h"
#include "meshgen/modifiers.h"
#include "platform/gl_context.h"
#include "platform/log.h"
#include "platform/screen.h"
#include "scene/particles.h"
#include "scene/render.h"
#include "session/session.h"
#include "texgen/texture.h"
#include "text/credits.h"
#include "timeline/graphics_state.h"
#include "timeline/render_state.h"
#include "timeline/timeline.h"

ShellState shell;

// Clears everything, the show pointer and the Escape flag included.
void resetShellState() { shell = ShellState{}; }

void showWindowProc(const WindowMessage& message) {
    switch (message.kind) {
    case MessageKind::Close: shell.quitRequested = 1; break;
    case MessageKind::KeyDown:
        // Masking to the low byte keeps the index inside the 256 entries of keyDown.
        shell.keyDown[message.wParam & 0xFF] = 1;
        if ((message.wParam & 0xFF) == VK_ESCAPE) shell.escapePressed = 1;
        break;
    case MessageKind::KeyUp: shell.keyDown[message.wParam & 0xFF] = 0; break;
    case MessageKind::Stop:
        // The first stop signal is kept; later ones do not overwrite it, so the exit status
        // reflects the first.
        if (shell.stopSignal == 0) shell.stopSignal = static_cast<int32_t>(message.wParam);
        shell.quitRequested = 1;
        break;
    case MessageKind::Other: break;
    }
}

bool escapeSeen() { return shell.escapePressed || shell.keyDown[VK_ESCAPE]; }

// SIGTERM (15) gives 143.
int showExitStatus() { return shell.stopSignal > 0 ? 128 + shell.stopSignal : 0; }

ScissorBand scissorBand(int32_t screenWidth, int32_t screenHeight) {
    // The height is derived from the width, truncated to a multiple of 16 first. At 1024 x 768
    // this gives 64 * 9 = 576 and y = 96. At 400 x 300 it gives 25 * 9 = 225 and y = 37.
    int32_t bandHeight = (screenWidth / 16) * 9;
    return {0, (screenHeight - bandHeight) / 2, screenWidth, bandHeight};
}

// 12345 ms after t0 gives 1234 centiseconds; unsigned subtraction still gives the elapsed time
// across a wrap.
int32_t systemShowTime(uint32_t t0, uint32_t now) { return static_cast<int32_t>((now - t0) / 10u); }

int32_t loadingShowTime(float progress) {
    // The float times 1000 is exact in double, so truncating it matches the wide product.
    return static_cast<int32_t>(static_cast<double>(progress) * 1000.0);
}

void initialiseSurfaceState() {
    glEnable(GL_DEPTH_TEST);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
}

namespace {

void prepareGraphics(ShowRenderState& render) {
    GraphicsState& graphics = render.graphics;
    // The extension is checked first, then both entry points; any one missing ends the program
    // through fatalError.
    if (!glHasExtension("GL_ARB_multitexture"))
        fatalError("the OpenGL driver lacks GL_ARB_multitexture; install Mesa's drivers (scripts/setup.sh)");
    graphics.glMultiTexCoord2fARB =
        reinterpret_cast<PFNGLMULTITEXCOORD2FARBPROC>(glProcAddress("glMultiTexCoord2fARB"));
    if (!graphics.glMultiTexCoord2fARB)
        fatalError("the OpenGL driver has no glMultiTexCoord2fARB; install Mesa's drivers (scripts/setup.sh)");
    graphics.glActiveTextureARB = reinterpret_cast<PFNGLACTIVETEXTUREARBPROC>(glProcAddress("glActiveTextureARB"));
    if (!graphics.glActiveTextureARB)
        fatalError("the OpenGL driver has no glActiveTextureARB; install Mesa's drivers (scripts/setup.sh)");
    createRenderTargets(graphics);
    // The default font is built only when isMarlin() is false.
    if (!isMarlin()) prepareDefaultFont(render.text);
    glDisable(GL_TEXTURE_2D);  // the font upload enabled it
}

}  // namespace

void prepareGraphicsAndBuffers(ShowRenderState& render) {
    glEnable(GL_NORMALIZE);  // stays on for the whole run
    // The butterfly weights are built only when isMarlin() is false.
    if (!isMarlin()) buildButterflyWeights();
    prepareTextureWorkspace();
    prepareGraphics(render);
}

void releaseGraphicsAndBuffers(ShowRenderState& render) {
    releaseRenderTargets(render.graphics);
    releaseDefaultFont(render.text);
    // Reset after the GPU objects are released, so nothing in render still names them.
    render = ShowRenderState{};
}

ProjectLoadSettings mainProjectSettings(const ShowProfile& show, int32_t quality) {
    ProjectLoadSettings settings;
    settings.variant = show.variant;
    // A quality value is passed only when the show carries a size table; otherwise -1 is passed
    // alongside the null table.
    settings.quality = show.textureSizes ? quality : -1;
    settings.sizeTable = show.textureSizes;
    return settings;
}

void setScissorBand() {
    ScissorBand band = scissorBand(screen.screenWidth, screen.screenHeight);
    glScissor(band.x, band.y, band.width, band.height);
}

void drawShowFrame(int32_t t, ShowProject& project, ShowRenderState& render) {
    playShowFrame(t, project, render, FramePass::UpdateAndDraw);
}

bool showLoopPass(const ShowLoopHooks& hooks, int32_t showEndTime) {
    WindowMessage message;
    if (hooks.peekMessage(message)) {
        showWindowProc(message);
        // A pass that handles a message returns without reading the clock, so waiting messages are
        // drained one per pass before a frame is drawn.
        return !shell.quitRequested;  // a pass that handled a message draws nothing
    }
    // Escape is looked at only once no message is waiting.
    if (escapeSeen()) {
        shell.quitRequested = 1;
        return false;
    }
    const int32_t t = hooks.showTime(hooks.context);
    hooks.drawFrame(t, hooks.context);
    if (t > showEndTime) shell.quitRequested = 1;
    return !shell.quitRequested;
}

void runShowPasses(const ShowLoopHooks& hooks, int32_t showEndTime) {
    // The flag is tested before every pass, so a quit already requested draws nothing at all.
    while (!shell.quitRequested && showLoopPass(hooks, showEndTime)) {
    }
}

void loadingProgressPass(float progress, const LoadingScreenHooks& hooks) {
    // Progress reports that arrive before the loading screen is ready are dropped.
    if (!shell.loadProgressEnabled) return;
    if (escapeSeen()) {
        hooks.restoreDisplay();
        hooks.exitProcess(0);
        // Returning here means an exitProcess hook that does return draws nothing further.
        return;
    }
    WindowMessage message;
    if (hooks.peekMessage(message)) {
        showWindowProc(message);
        // Only a stop signal ends the process here; a close request is merely recorded for the
        // main loop.
        if (shell.stopSignal != 0) {
            hooks.restoreDisplay();
            hooks.exitProcess(showExitStatus());
        }
        return;
    }
    // A progress of 0.5 draws the loading screen at time 500.
    hooks.drawFrame(loadingShowTime(progress));
}
