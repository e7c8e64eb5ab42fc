#include "marlin/texture_sizes.h"
#include "shows.h"

extern const EmbeddedLayout marlinEmbedded;

const ShowProfile marlinShow = {
    "marlin",
    "VORTANEX - MARLIN",
    23650,
    Variant::Marlin,
    &marlinEmbedded,
    &marlinTextureSizes,
    nullptr,
};
