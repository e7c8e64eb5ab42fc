// What makes one show program: its constants, its engine variant and its embedded data.
#pragma once

#include <cstdint>

#include "format/variant.h"
#include "project/embedded.h"

struct TextureSizeTable;

struct ShowProfile {
    const char* name;     // program name, "kestrel"
    const char* title;    // window title
    int32_t showEndTime;  // centiseconds; the first frame after it is the last
    Variant variant;
    const EmbeddedLayout* embedded;
    // Texture sizes by program and quality for the main project, or nullptr when the main project
    // takes its sizes from the stream.
    const TextureSizeTable* textureSizes;
    // The credits scroller's newline-terminated lines (codes 10 and 32 to 122), or nullptr for a
    // show without a text overlay.
    const char* creditsText;
};
