// An authoring source (a project or a song, in either variant). What compiles must pass the gate
// and load (a project plays one second of its timeline's CPU side, a song renders a tenth of a
// second), and what passes the gate must decompile and compile back to the same bytes.
//
// Includes are resolved against the working directory, which is an empty directory of its own so
// that a run does not depend on where it was started.
#include <filesystem>

#include "fuzz_support.h"
#include "texgen/texture.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "source_fuzzer.cwd";
    fs::create_directories(dir);
    fs::current_path(dir);
    prepareTextureWorkspace();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<uint8_t> bytes;
    authoring::SourceKind kind;
    Variant v;
    if (!fuzz::compileText(text, bytes, kind, v)) return 0;
    if (!fuzz::gateAccepts(bytes, kind, v)) fuzz::disagreement("a compiled source does not pass the gate");
    if (kind == authoring::SourceKind::Song) fuzz::loadAndRenderSong(bytes, v, 0.1);
    else fuzz::loadAndPlayProject(bytes, v, 1);
    fuzz::roundTrip(bytes, kind, v);
    return 0;
}
