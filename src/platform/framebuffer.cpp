#include "platform/framebuffer.h"

namespace {

template <typename Function>
bool bindEntryPoint(Function& slot, GlEntryPointLookup lookup, const char* name) {
    slot = reinterpret_cast<Function>(lookup(name));
    return slot != nullptr;
}

}  // namespace

bool bindFramebufferFunctions(FramebufferFunctions& f, GlEntryPointLookup lookup, bool withBlit) {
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
    f.bindRenderbuffer(GL_RENDERBUFFER, 0);
    f.genFramebuffers(1, &frame.framebuffer);
    f.bindFramebuffer(GL_FRAMEBUFFER, frame.framebuffer);
    f.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, frame.colourBuffer);
    f.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, frame.depthBuffer);
    return f.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void deleteRenderbufferFrame(const FramebufferFunctions& f, RenderbufferFrame& frame) {
    if (frame.framebuffer) {
        f.bindFramebuffer(GL_FRAMEBUFFER, 0);
        f.deleteFramebuffers(1, &frame.framebuffer);
    }
    if (frame.colourBuffer) f.deleteRenderbuffers(1, &frame.colourBuffer);
    if (frame.depthBuffer) f.deleteRenderbuffers(1, &frame.depthBuffer);
    frame = RenderbufferFrame{};
}
