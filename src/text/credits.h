// The text overlay's record in a loaded show's render state, and the credits scroller event.
//
// The scroller draws the show's credits text from the default font, centred on half the width of
// its event rectangle (whatever the rectangle's left edge) with its first line's bottom at the
// rectangle's top, in units of an 800 x 600 screen. An event whose rectangle top runs from below
// the screen to far above it scrolls the text upwards. marlin has no text overlay.
#pragma once

#include "text/font_atlas.h"
#include "format/event_contract.h"

struct TextState {
    FontAtlas defaultFont;             // built once during preparation (kestrel only)
    const char* creditsText = nullptr;  // the show's newline-terminated lines; nothing scrolls without it
};

// Deletes the default font's texture and forgets the atlas and the text; the context that made the
// texture must be current.
void releaseDefaultFont(TextState& text);

// Builds the default font (a bold italic face with 40-texel cells) into `text` and uploads its
// texture, which leaves GL_TEXTURE_2D enabled.
void prepareDefaultFont(TextState& text);

// Event type 10; its parameter record is empty. Draws from the context's text.
void handleCreditsScroller(const EventFrame* frame, void* params, const RenderContext& context);
