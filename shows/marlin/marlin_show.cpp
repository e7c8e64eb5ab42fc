#include "shows.h"

extern const EmbeddedLayout marlinEmbedded;
extern const TextureSizeTable marlinEmbeddedTextureSizes;  // from show.yaml's textureSizes

// Marlin's profile holds its name, title, a number, its variant, its embedded layout and its
// texture-size table, with no credits text.
const ShowProfile marlinShow = {
    "marlin",
    "VORTANEX - MARLIN",
    23650,
    Variant::Marlin,
    &marlinEmbedded,
    &marlinEmbeddedTextureSizes,
    nullptr,
};
