#include "timeline/graphics_state.h"

#include "platform/screen.h"

int32_t renderTargetSize(int32_t screenSize) {
    int32_t size = 256;
    while (size < screenSize) size *= 2;
    return size;
}

void createRenderTargets(GraphicsState& graphics) {
    for (RenderTarget& target : graphics.renderTargets) {
        glGenTextures(1, &target.texture);
        glBindTexture(GL_TEXTURE_2D, target.texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    graphics.renderTargetWidth = renderTargetSize(screen.screenWidth);
    graphics.renderTargetHeight = renderTargetSize(screen.screenHeight);
}

void releaseRenderTargets(GraphicsState& graphics) {
    for (RenderTarget& target : graphics.renderTargets) {
        if (target.texture) glDeleteTextures(1, &target.texture);
        target = RenderTarget{};
    }
    graphics.renderTargetWidth = graphics.renderTargetHeight = 0;
}
