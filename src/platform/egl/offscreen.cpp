/*
 * Creates a headless desktop OpenGL compatibility context through EGL and makes it current. It
 * renders into a pbuffer when an exact 8-bit RGB, 24-bit depth config allows it, and otherwise
 * into a framebuffer object made inside the context. All state lives in one file-level
 * OffscreenGlState, so only one such context exists at a time. The EGL display is opened on first
 * use and survives destroyOffscreenContext, which resets everything else; closeOffscreenDisplay
 * terminates it. On success the EGL backend is installed for GL lookups and the screen takes the
 * requested size.
 */
#include "platform/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/framebuffer.h"
#include "platform/gl_backend.h"
#include "platform/screen.h"

namespace {

struct OffscreenGlState {
    // Initialised on first use and kept for the life of the process, so that contexts come and go
    // (tests make dozens) without setting up EGL and its driver again each time.
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;  // the pbuffer, when that is the target
    // Which target the current context draws into; it reads Pbuffer again after a reset.
    OffscreenTarget target = OffscreenTarget::Pbuffer;
    RenderbufferFrame frame;  // the framebuffer object otherwise, bound from the context itself
    // These functions are bound only for the framebuffer-object target, so a pbuffer leaves them
    // empty and destruction skips deleting a frame.
    FramebufferFunctions fbo;
};

// This is the sole instance, so a second create fails until the first context is destroyed.
OffscreenGlState offscreenGl;

void* eglProcAddress(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

// A pbuffer has one colour buffer and nothing to present; the frame only has to be done before
// anyone reads it.
void finishFrame() { glFinish(); }

// Its address tells destroyOffscreenContext whether the installed backend is this one.
constexpr GlBackend kEglBackend = {eglProcAddress, finishFrame};

std::string eglFailure(const char* what) {
    char code[16];
    // eglGetError returns and clears the thread's last error, so this must follow the failing call
    // directly; the code prints with at least four hex digits.
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
    return std::string(what) + " (EGL error " + code + ")";
}

EGLDisplay openSurfacelessDisplay() {
    // Without EGL_EXT_client_extensions the query fails and returns null: no platform displays.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    // Both the platform base and Mesa's surfaceless platform must be listed, and the entry point
    // must resolve, before a surfaceless display is requested.
    if (listHasToken(clientExtensions, "EGL_EXT_platform_base") &&
        listHasToken(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay)
            return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

EGLint configAttrib(EGLDisplay display, EGLConfig config, EGLint attribute) {
    EGLint value = 0;
    // A failed query leaves value at 0, which then passes the zero checks for alpha, stencil and
    // samples.
    eglGetConfigAttrib(display, config, attribute, &value);
    return value;
}

// A pbuffer needs a config that matches the frame exactly: 8-bit red, green and blue, no alpha,
// 24-bit depth, no stencil, no multisampling. eglChooseConfig alone would rank deeper colour
// (10-bit) first, hence the exact filter. The framebuffer object brings its own buffers, so any
// desktop-GL config will do for it.
bool chooseConfig(EGLDisplay display, OffscreenTarget target, EGLConfig& chosen) {
    const bool pbuffer = target == OffscreenTarget::Pbuffer;
    const EGLint attributes[] = {
        EGL_SURFACE_TYPE, pbuffer ? EGL_PBUFFER_BIT : 0,
        EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
        EGL_COLOR_BUFFER_TYPE, EGL_RGB_BUFFER,
        EGL_RED_SIZE, 8,
        EGL_GREEN_SIZE, 8,
        EGL_BLUE_SIZE, 8,
        EGL_DEPTH_SIZE, pbuffer ? 24 : 0,
        EGL_NONE,
    };
    EGLint count = 0;
    // The first call only counts the matching configs and the second fills them in; the second may
    // return fewer, hence the resize.
    if (!eglChooseConfig(display, attributes, nullptr, 0, &count) || count <= 0)
        return false;
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    if (!eglChooseConfig(display, attributes, configs.data(), count, &count) || count <= 0)
        return false;
    configs.resize(static_cast<size_t>(count));
    if (!pbuffer) {
        chosen = configs.front();
        return true;
    }
    // The first exact match in EGL's ranked order wins; finding none returns false, so the caller
    // may fall back.
    for (EGLConfig config : configs) {
        if (configAttrib(display, config, EGL_RED_SIZE) == 8 && configAttrib(display, config, EGL_GREEN_SIZE) == 8 &&
            configAttrib(display, config, EGL_BLUE_SIZE) == 8 && configAttrib(display, config, EGL_ALPHA_SIZE) == 0 &&
            configAttrib(display, config, EGL_DEPTH_SIZE) == 24 &&
            configAttrib(display, config, EGL_STENCIL_SIZE) == 0 && configAttrib(display, config, EGL_SAMPLES) == 0) {
            chosen = config;
            return true;
        }
    }
    return false;
}

EGLContext createCompatibilityContext(EGLDisplay display, EGLConfig config) {
    // No version is requested: Mesa then gives its newest compatibility profile, which keeps the
    // fixed-function pipeline, display lists and glPushAttrib. The profile attribute needs EGL 1.5
    // or EGL_KHR_create_context.
    EGLint major = 0, minor = 0;
    const char* version = eglQueryString(display, EGL_VERSION);
    if (version)
        std::sscanf(version, "%d.%d", &major, &minor);
    const bool profileAttribute = major > 1 || (major == 1 && minor >= 5) ||
                                  listHasToken(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_create_context");
    const EGLint compatibility[] = {
        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
        EGL_NONE,
    };
    const EGLint none[] = {EGL_NONE};
    // No context is shared; with the plain attribute list, EGL picks the version and profile.
    return eglCreateContext(display, config, EGL_NO_CONTEXT, profileAttribute ? compatibility : none);
}

void* eglEntryPoint(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

// Runs with the new context current: it loads the framebuffer-object entry points through EGL,
// makes a width x height frame and fits the viewport and scissor box to it; on failure `error`
// names the step that failed.
bool createFramebufferTarget(int width, int height, std::string& error) {
    OffscreenGlState& gl = offscreenGl;
    if (!bindFramebufferFunctions(gl.fbo, eglEntryPoint, false)) {
        error = "the offscreen OpenGL context has no framebuffer objects";
        return false;
    }
    if (!createRenderbufferFrame(gl.fbo, width, height, gl.frame)) {
        error = "cannot make a " + std::to_string(width) + " x " + std::to_string(height) +
                " offscreen framebuffer";
        return false;
    }
    // A context made current without a surface starts with an empty viewport and scissor box; a
    // window's start at its full size.
    glViewport(0, 0, width, height);
    glScissor(0, 0, width, height);
    return true;
}

bool createOffscreen(int width, int height, const OffscreenTarget* forced, std::string& error) {
    if (offscreenGl.context != EGL_NO_CONTEXT) {
        error = "an offscreen OpenGL context exists already; destroy it first";
        return false;
    }
    // Zero or negative sizes are refused before any EGL work is done.
    if (width <= 0 || height <= 0) {
        error = "invalid offscreen size " + std::to_string(width) + " x " + std::to_string(height);
        return false;
    }
    OffscreenGlState& gl = offscreenGl;
    const char* installHint = "; install Mesa's EGL and OpenGL drivers (libegl-mesa0, libgl1-mesa-dri)";

    // The display is opened once; a failure leaves it unset, so the next call tries again.
    if (gl.display == EGL_NO_DISPLAY) {
        const EGLDisplay display = openSurfacelessDisplay();
        if (display == EGL_NO_DISPLAY) {
            error = eglFailure("cannot open a surfaceless EGL display") + installHint;
            return false;
        }
        if (!eglInitialize(display, nullptr, nullptr)) {
            error = eglFailure("cannot initialise EGL") + installHint;
            return false;
        }
        gl.display = display;
    }
    // Binding the API applies per thread, so it is repeated on every create, even when the display
    // is kept.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error = eglFailure("EGL offers no desktop OpenGL") + installHint;
        // The cleanup after this and every later failure keeps the display for the next attempt.
        destroyOffscreenContext();
        return false;
    }

    gl.target = forced ? *forced : OffscreenTarget::Pbuffer;
    EGLConfig config = nullptr;
    // An unforced pbuffer without an exact config falls back to a framebuffer object with any
    // OpenGL config; a forced target has no fallback.
    if (!chooseConfig(gl.display, gl.target, config)) {
        if (forced || !chooseConfig(gl.display, OffscreenTarget::FramebufferObject, config)) {
            error = "EGL has no OpenGL config with 8-bit colour and a 24-bit depth buffer" + std::string(installHint);
            destroyOffscreenContext();
            return false;
        }
        gl.target = OffscreenTarget::FramebufferObject;
    }

    gl.context = createCompatibilityContext(gl.display, config);
    if (gl.context == EGL_NO_CONTEXT) {
        error = eglFailure("cannot create an offscreen OpenGL compatibility context") + installHint;
        destroyOffscreenContext();
        return false;
    }

    if (gl.target == OffscreenTarget::Pbuffer) {
        const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
        gl.surface = eglCreatePbufferSurface(gl.display, config, size);
        if (gl.surface == EGL_NO_SURFACE) {
            if (forced) {
                error = eglFailure(("cannot create a " + std::to_string(width) + " x " + std::to_string(height) +
                                    " pbuffer").c_str());
                destroyOffscreenContext();
                return false;
            }
            // When unforced, a failed pbuffer also falls back, reusing the same config, with the
            // surface left at EGL_NO_SURFACE.
            gl.target = OffscreenTarget::FramebufferObject;
        }
    }

    if (gl.target == OffscreenTarget::FramebufferObject &&
        !listHasToken(eglQueryString(gl.display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
        error = "EGL can make an OpenGL context current neither with a pbuffer nor without a surface" +
                std::string(installHint);
        destroyOffscreenContext();
        return false;
    }
    // For the framebuffer object, both the draw and read surfaces are EGL_NO_SURFACE.
    if (!eglMakeCurrent(gl.display, gl.surface, gl.surface, gl.context)) {
        error = eglFailure("cannot make the offscreen OpenGL context current");
        destroyOffscreenContext();
        return false;
    }
    setCurrentGlBackend(&kEglBackend);
    keepGlDriverLoaded();
    if (gl.target == OffscreenTarget::FramebufferObject && !createFramebufferTarget(width, height, error)) {
        destroyOffscreenContext();
        return false;
    }

    // The screen size changes only on success, after every step that can fail.
    screen.screenWidth = width;
    screen.screenHeight = height;
    return true;
}

}  // namespace

bool createOffscreenContext(int width, int height, std::string& error) {
    return createOffscreen(width, height, nullptr, error);
}

bool createOffscreenContextWith(int width, int height, OffscreenTarget target, std::string& error) {
    return createOffscreen(width, height, &target, error);
}

OffscreenTarget offscreenTarget() { return offscreenGl.target; }

void destroyOffscreenContext() {
    OffscreenGlState& gl = offscreenGl;
    // There is nothing to do before a display was ever opened.
    if (gl.display == EGL_NO_DISPLAY)
        return;
    // GL calls need a current context, so the frame is deleted only while this context is current
    // and framebuffer functions were bound.
    if (gl.context != EGL_NO_CONTEXT && eglGetCurrentContext() == gl.context && gl.fbo.bindFramebuffer)
        deleteRenderbufferFrame(gl.fbo, gl.frame);
    // The context is released from the thread first, so that EGL can free it at once rather than
    // when it stops being current.
    if (eglGetCurrentContext() == gl.context)
        eglMakeCurrent(gl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (gl.surface != EGL_NO_SURFACE)
        eglDestroySurface(gl.display, gl.surface);
    if (gl.context != EGL_NO_CONTEXT)
        eglDestroyContext(gl.display, gl.context);
    if (currentGlBackend() == &kEglBackend) setCurrentGlBackend(nullptr);
    const EGLDisplay display = gl.display;
    // Every field except the display is reset, so the next create skips opening and initialising
    // EGL.
    gl = OffscreenGlState{};
    gl.display = display;
}

void closeOffscreenDisplay() {
    destroyOffscreenContext();
    OffscreenGlState& gl = offscreenGl;
    if (gl.display == EGL_NO_DISPLAY)
        return;
    // Terminates the display, then frees this thread's EGL state; the next create opens a display
    // again.
    eglTerminate(gl.display);
    eglReleaseThread();
    gl.display = EGL_NO_DISPLAY;
}

