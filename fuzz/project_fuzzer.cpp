// A ProjectStream from outside: its first byte picks the variant, the rest is the stream. What the
// gate accepts must load to its last byte without GL, play five seconds of its timeline's CPU side,
// and decompile and compile back to the same bytes.
#include "fuzz_support.h"

#include "texgen/texture.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    prepareTextureWorkspace();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const Variant v = fuzz::variantOfByte(data[0]);
    const std::vector<uint8_t> bytes(data + 1, data + size);
    if (!fuzz::gateAccepts(bytes, authoring::SourceKind::Project, v)) return 0;
    fuzz::loadAndPlayProject(bytes, v, 5);
    fuzz::roundTrip(bytes, authoring::SourceKind::Project, v);
    return 0;
}
