// A SongModule from outside: its first byte picks the variant, the rest is the module. What the
// gate accepts must pass the engine's own validation, load, render one second of audio, and
// decompile and compile back to the same bytes.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const Variant v = fuzz::variantOfByte(data[0]);
    const std::vector<uint8_t> bytes(data + 1, data + size);
    if (!fuzz::gateAccepts(bytes, authoring::SourceKind::Song, v)) return 0;
    fuzz::loadAndRenderSong(bytes, v, 1.0);
    fuzz::roundTrip(bytes, authoring::SourceKind::Song, v);
    return 0;
}
