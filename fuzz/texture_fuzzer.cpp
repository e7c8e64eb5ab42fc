// The texture section alone, every program raised to the largest size the gate allows (512 x 512),
// run on the generator's workspace without GL. The first byte picks the variant, the rest is the
// section; the other sections are added empty. The per-input time limit (fuzz.sh's -timeout) is
// what catches an operator that runs away: the gate's limits bound what one stream may cost.
#include "format/texture_ops.h"
#include "fuzz_support.h"
#include "load/project.h"
#include "texgen/texture.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    prepareTextureWorkspace();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const Variant v = fuzz::variantOfByte(data[0]);
    std::vector<uint8_t> bytes(data + 1, data + size);
    // No selections, models or worlds (one count byte each) and no events (a 16-bit count).
    bytes.insert(bytes.end(), 5, 0);
    authoring::Project project;
    authoring::Diagnostics read;
    if (!authoring::readProjectBinary(bytes, v, project, read) || read.failed()) return 0;
    for (authoring::TextureProgram& t : project.textures) t.sizeExponent = kTextureMaxSizeExponent;
    bytes = authoring::writeProjectBinary(project);
    if (!fuzz::gateAccepts(bytes, authoring::SourceKind::Project, v)) return 0;
    fuzz::loadAndPlayProject(bytes, v, 0);
    return 0;
}
