#include "text/credits.h"

#include <GL/gl.h>

#include "platform/screen.h"

TextState textState;

void resetTextState() { textState = TextState{}; }

void prepareDefaultFont() {
    buildFontAtlas("Tahoma", 40, 3, textState.defaultFont);
    uploadFontAtlas(textState.defaultFont);
}

void releaseDefaultFont() {
    releaseFontAtlas(textState.defaultFont);
    textState = TextState{};
}

void handleCreditsScroller(const EventFrame* frame, void*) {
    if (!textState.creditsText || !textState.defaultFont.texture) return;
    const int32_t w = screen.screenWidth;
    const int32_t h = screen.screenHeight;
    // From here on one unit is 1/800 of the width and 1/600 of the height (single precision on
    // purpose: 0.0016666667 is the stored 1/600).
    glScalef(static_cast<float>(w) * 0.00125f, static_cast<float>(h) * 0.0016666667f, 1.0f);
    glEnable(GL_TEXTURE_2D);
    const float x = static_cast<float>((frame->right - frame->left) * 0.5 / w * 800);
    const float y = static_cast<float>(static_cast<double>(frame->top) / h * 600);
    drawText(textState.defaultFont, x, y, 30, textState.creditsText);
}
