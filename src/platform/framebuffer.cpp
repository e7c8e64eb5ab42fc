/*
 * Loads the framebuffer-object entry points through a caller-supplied lookup and builds a
 * framebuffer with colour and depth renderbuffers on the current context. ScaledFrame ties these
 * together: createScaledFrame binds the functions (blit included), then makes the frame and points
 * the viewport and scissor at it. The engine draws into that frame, and presentScaledFrame blits
 * it letterboxed onto the default framebuffer, swaps, and binds it again. discardScaledFrame
 * deletes it with the same function table, so the context that made it must be current.
 */
#include "platform/framebuffer.h"

#include <cstdint>

#include "platform/window.h"

namespace {

template <typename Function>
bool bindEntryPoint(Function& slot, GlEntryPointLookup lookup, const char* name) {
    // The lookup returns an untyped address, which is cast to the slot's function pointer type;
    // null means the name was not found.
    slot = reinterpret_cast<Function>(lookup(name));
    return slot != nullptr;
}

}  // namespace

bool bindFramebufferFunctions(FramebufferFunctions& f, GlEntryPointLookup lookup, bool withBlit) {
    // The && chain stops at the first missing entry point, and the blit is looked up only when
    // withBlit is set.
    const bool bound = bindEntryPoint(f.genFramebuffers, lookup, "glGenFramebuffers") &&
                       bindEntryPoint(f.deleteFramebuffers, lookup, "glDeleteFramebuffers") &&
                       bindEntryPoint(f.bindFramebuffer, lookup, "glBindFramebuffer") &&
                       bindEntryPoint(f.genRenderbuffers, lookup, "glGenRenderbuffers") &&
                       bindEntryPoint(f.deleteRenderbuffers, lookup, "glDeleteRenderbuffers") &&
                       bindEntryPoint(f.bindRenderbuffer, lookup, "glBindRenderbuffer") &&
                       bindEntryPoint(f.renderbufferStorage, lookup, "glRenderbufferStorage") &&
                       bindEntryPoint(f.framebufferRenderbuffer, lookup, "glFramebufferRenderbuffer") &&
                       bindEntryPoint(f.checkFramebufferStatus, lookup, "glCheckFramebufferStatus") &&
                       (!withBlit || bindEntryPoint(f.blitFramebuffer, lookup, "glBlitFramebuffer"));
    // Clearing every pointer on failure means a partly bound table is never returned.
    if (!bound) f = FramebufferFunctions{};
    return bound;
}

bool createRenderbufferFrame(const FramebufferFunctions& f, int width, int height, RenderbufferFrame& frame) {
    f.genRenderbuffers(1, &frame.colourBuffer);
    f.bindRenderbuffer(GL_RENDERBUFFER, frame.colourBuffer);
    f.renderbufferStorage(GL_RENDERBUFFER, GL_RGB8, width, height);
    f.genRenderbuffers(1, &frame.depthBuffer);
    f.bindRenderbuffer(GL_RENDERBUFFER, frame.depthBuffer);
    f.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    // The renderbuffer binding is cleared once storage is set. The framebuffer stays bound to
    // GL_FRAMEBUFFER for both drawing and reading.
    f.bindRenderbuffer(GL_RENDERBUFFER, 0);
    f.genFramebuffers(1, &frame.framebuffer);
    f.bindFramebuffer(GL_FRAMEBUFFER, frame.framebuffer);
    f.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, frame.colourBuffer);
    f.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, frame.depthBuffer);
    // An incomplete frame keeps its names in frame so the caller can delete them.
    return f.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void deleteRenderbufferFrame(const FramebufferFunctions& f, RenderbufferFrame& frame) {
    if (frame.framebuffer) {
        // The default framebuffer is bound before the delete so that later drawing goes to the
        // window.
        f.bindFramebuffer(GL_FRAMEBUFFER, 0);
        f.deleteFramebuffers(1, &frame.framebuffer);
    }
    // Each name is checked first, so a partly made frame deletes cleanly and a second call does
    // nothing.
    if (frame.colourBuffer) f.deleteRenderbuffers(1, &frame.colourBuffer);
    if (frame.depthBuffer) f.deleteRenderbuffers(1, &frame.depthBuffer);
    frame = RenderbufferFrame{};
}

bool createScaledFrame(ScaledFrame& f, GlEntryPointLookup lookup, int width, int height) {
    if (!bindFramebufferFunctions(f.gl, lookup, true)) return false;
    if (!createRenderbufferFrame(f.gl, width, height, f.frame)) {
        // Discarding also clears the function table and sizes, so a failed create leaves f at its
        // defaults.
        discardScaledFrame(f);
        return false;
    }
    f.width = width;
    f.height = height;
    // These are the viewport and scissor box a window of the requested size would start with.
    glViewport(0, 0, width, height);
    glScissor(0, 0, width, height);
    return true;
}

void discardScaledFrame(ScaledFrame& f) {
    // A framebuffer name of 0 means nothing was made, so nothing is deleted; the struct is reset
    // either way.
    if (f.frame.framebuffer) deleteRenderbufferFrame(f.gl, f.frame);
    f = ScaledFrame{};
}

void presentScaledFrame(const ScaledFrame& f, int drawableWidth, int drawableHeight, void (*swap)(void* window),
                        void* window) {
    const LetterboxRect to = letterboxRect(f.width, f.height, drawableWidth, drawableHeight);

    // The scissor test, clear colour and colour mask are saved because clearing the whole drawable
    // needs each of them changed.
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLfloat clearColour[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    GLboolean colourMask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);

    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    f.gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    // Clears the whole window to black, so the bars around the letterboxed frame are black.
    glClear(GL_COLOR_BUFFER_BIT);
    f.gl.bindFramebuffer(GL_READ_FRAMEBUFFER, f.frame.framebuffer);
    const bool sameSize = to.width == f.width && to.height == f.height;
    // Nearest sampling copies pixels exactly when the sizes match; linear sampling smooths any
    // scaling.
    f.gl.blitFramebuffer(0, 0, f.width, f.height, to.x, to.y, to.x + to.width, to.y + to.height, GL_COLOR_BUFFER_BIT,
                         sameSize ? GL_NEAREST : GL_LINEAR);
    swap(window);
    // Binds the frame to both the draw and read targets again, so the engine's next frame goes
    // into it.
    f.gl.bindFramebuffer(GL_FRAMEBUFFER, f.frame.framebuffer);

    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

LetterboxRect letterboxRect(int width, int height, int screenWidth, int screenHeight) {
    LetterboxRect r;
    // Any non-positive size returns the default-constructed rectangle.
    if (width <= 0 || height <= 0 || screenWidth <= 0 || screenHeight <= 0) return r;
    // Products in 64 bits; the smaller of the two scale factors wins, the other side is rounded.
    const int64_t acrossWidth = int64_t(screenWidth) * height;   // screenWidth / width, scaled
    const int64_t acrossHeight = int64_t(screenHeight) * width;  // screenHeight / height, scaled
    // When the screen is relatively taller than the frame, the width is filled and the height is
    // derived from it, rounded to nearest by (2n + d) / 2d.
    if (acrossWidth <= acrossHeight) {
        r.width = screenWidth;
        r.height = static_cast<int>((int64_t(screenWidth) * height * 2 + width) / (int64_t(width) * 2));
    } else {
        r.height = screenHeight;
        // For 800x600 on 1920x1080, 1920 * 600 = 1,152,000 exceeds 1080 * 800 = 864,000, so the
        // height fills at 1080 and the width is (1,728,000 + 600) / 1200 = 1440.
        r.width = static_cast<int>((int64_t(screenHeight) * width * 2 + height) / (int64_t(height) * 2));
    }
    // Centres the rectangle: 1440 wide on 1920 gives x = 240. An odd leftover puts the extra pixel
    // on the right or bottom.
    r.x = (screenWidth - r.width) / 2;
    r.y = (screenHeight - r.height) / 2;
    return r;
}
