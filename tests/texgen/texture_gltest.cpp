// The finishing step on a real Mesa context: a mipmapped GL texture with the layer's exact pixels.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>
#include <vector>

#include "format/texture_ops.h"
#include "platform/gl_context.h"
#include "texgen/texture.h"

TEST(TextureGl, FinishMakesMipmappedTextures) {
    std::string error;
    ASSERT_TRUE(createOffscreenContext(64, 64, error)) << error;
    prepareTextureWorkspace();

    // 64 x 64, id 3: a white rectangle over the left half of layer 0 (255/256 of the height: rows
    // 0-62), finished as sub-id 0 with a kept copy; then the untouched layer 1 as sub-id 1.
    std::vector<uint8_t> section = {1,    1, 3, 3,                                        //
                                    OP_RECTANGLE, 0, CHANNEL_RGBA, 0, 0, 128, 255,        //
                                    OP_FINISH,    0, 0, 0, 1,                             //
                                    OP_FINISH,    1, 0, 1, 0};
    StreamCursor c(section.data(), section.size());
    TextureHandle* head = nullptr;
    TextureBuildSettings settings;
    settings.createGlTextures = true;
    ASSERT_TRUE(buildTextures(c, settings, head)) << c.error;
    TextureHandle* first = findTexture(3, 0, head);
    TextureHandle* second = findTexture(3, 1, head);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->glName, 0u);
    EXPECT_NE(second->glName, first->glName);

    glBindTexture(GL_TEXTURE_2D, first->glName);
    GLint minFilter = 0, magFilter = 0, wrap = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(magFilter, GL_LINEAR);
    EXPECT_EQ(wrap, GL_REPEAT);

    // Level 0 holds the layer's pixels; the chain goes down to 1 x 1.
    std::vector<uint32_t> level0(64 * 64);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, level0.data());
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(level0[y * 64 + x], x < 32 && y < 63 ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
    EXPECT_EQ(std::vector<uint32_t>(first->pixels, first->pixels + 64 * 64), level0);
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 6, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 1);
    // At level 5 (2 x 2) each texel averages a 32 x 32 block: top left white, top right black.
    std::vector<uint32_t> level5(4);
    glGetTexImage(GL_TEXTURE_2D, 5, GL_RGBA, GL_UNSIGNED_BYTE, level5.data());
    EXPECT_EQ(level5[0], 0xFFFFFFFFu);
    EXPECT_EQ(level5[1], 0xFF000000u);

    glBindTexture(GL_TEXTURE_2D, second->glName);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, level0.data());
    EXPECT_EQ(level0[100], 0xFF000000u);
    EXPECT_EQ(second->pixels, nullptr);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    releaseTextures(head);
    releaseTextureWorkspace();
    destroyOffscreenContext();
}
