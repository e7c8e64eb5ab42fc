#include "shows.h"

extern const EmbeddedLayout kestrelEmbedded;

namespace {

// The closing credits. Placeholder lines until the show's own come with its content; the font atlas
// draws codes 32 to 122, so no braces, bar or tilde.
constexpr const char kCreditsText[] =
    "KESTREL\n"
    "\n"
    "a real-time show by\n"
    "VORTANEX\n"
    "\n"
    "\n"
    "everything you saw and heard\n"
    "was generated at start-up\n"
    "from a few kilobytes of data\n"
    "\n"
    "\n"
    "engine\n"
    "textures, meshes, worlds\n"
    "particles and screen effects\n"
    "\n"
    "music\n"
    "the built-in synthesizer\n"
    "\n"
    "text\n"
    "rendered into a glyph strip\n"
    "once, before the show\n"
    "\n"
    "\n"
    "thank you for watching\n";

}  // namespace

const ShowProfile kestrelShow = {
    "kestrel",
    "VORTANEX - KESTREL",
    22397,
    Variant::Kestrel,
    &kestrelEmbedded,
    nullptr,
    kCreditsText,
};
