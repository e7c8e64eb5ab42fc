#include "text/credits.h"

#include <GL/gl.h>

#include "platform/screen.h"

void prepareDefaultFont(TextState& text) {
    buildFontAtlas("Tahoma", 40, 3, text.defaultFont);
    uploadFontAtlas(text.defaultFont);
}

void releaseDefaultFont(TextState& text) {
    releaseFontAtlas(text.defaultFont);
    text = TextState{};
}

void handleCreditsScroller(const EventFrame* frame, void*, const RenderContext& context) {
    const TextState& text = *context.text;
    if (!text.creditsText || !text.defaultFont.texture) return;
    const int32_t w = screen.screenWidth;
    const int32_t h = screen.screenHeight;
    // From here on one unit is 1/800 of the width and 1/600 of the height (single precision on
    // purpose: 0.0016666667 is the stored 1/600).
    glScalef(static_cast<float>(w) * 0.00125f, static_cast<float>(h) * 0.0016666667f, 1.0f);
    glEnable(GL_TEXTURE_2D);
    const float x = static_cast<float>((frame->right - frame->left) * 0.5 / w * 800);
    const float y = static_cast<float>(static_cast<double>(frame->top) / h * 600);
    drawText(text.defaultFont, x, y, 30, text.creditsText);
}
