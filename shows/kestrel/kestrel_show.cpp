#include "shows.h"

extern const EmbeddedLayout kestrelEmbedded;

const ShowProfile kestrelShow = {
    "kestrel",
    "VORTANEX - KESTREL",
    22397,
    Variant::Kestrel,
    &kestrelEmbedded,
    nullptr,
};
