#include "shows.h"

extern const EmbeddedLayout kestrelEmbedded;

// The closing credits, shows/kestrel/credits.txt embedded at build time: newline-terminated lines
// of the characters the font atlas draws (codes 32 to 122).
extern const char kestrelCreditsText[];

const ShowProfile kestrelShow = {
    "kestrel",
    "VORTANEX - KESTREL",
    22397,
    Variant::Kestrel,
    &kestrelEmbedded,
    nullptr,
    kestrelCreditsText,
};
