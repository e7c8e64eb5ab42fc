/*
 * Manages the render targets' GL textures: creation fixes their size from the screen, reservation
 * uses that size to give chosen targets storage without an image and so must follow creation, and
 * release deletes them and zeroes the size.
 */
#include "timeline/graphics_state.h"

#include "platform/screen.h"

// Example: a 1280-pixel side gives 256, 512, 1024, 2048, so 2048; 1024 stays 1024; 200 gives 256.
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

void reserveRenderTargets(const GraphicsState& graphics, uint8_t targets) {
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    for (int i = 0; i < kRenderTargetCount; ++i) {
        if (!(targets & (1u << i))) continue;
        glBindTexture(GL_TEXTURE_2D, graphics.renderTargets[i].texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, graphics.renderTargetWidth, graphics.renderTargetHeight, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, kNoImageBaseLevel);
    }
    // Restores the caller's binding, saved above, since each reserved target was bound in turn.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
}

bool boundTargetHasImage() {
    GLint width = 0, baseLevel = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, &baseLevel);
    // A target never copied into has width 0; a reserved one has a width but base level
    // kNoImageBaseLevel.
    return width > 0 && baseLevel == 0;
}

void releaseRenderTargets(GraphicsState& graphics) {
    for (RenderTarget& target : graphics.renderTargets) {
        if (target.texture) glDeleteTextures(1, &target.texture);
        // Zeroed, so a second release deletes nothing.
        target = RenderTarget{};
    }
    graphics.renderTargetWidth = graphics.renderTargetHeight = 0;
}
