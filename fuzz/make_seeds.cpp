// Writes the fuzz targets' seed corpora from the shows' sources and the authoring fixtures:
//   make_seeds REPO_ROOT OUT_DIR
// OUT_DIR/project, song and texture get each compiled stream or module behind its variant byte
// (texture: the stream's texture section alone); OUT_DIR/source gets every source file as it is.
// The compiled seeds are made at run time so that the repository keeps only small ones.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "authoring/authoring.h"
#include "fuzz_support.h"

namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The length of the texture section at the start of a stream the reader accepted: the stream
// written again with no textures is shorter by exactly that section less its count byte.
size_t textureSectionLength(const std::vector<uint8_t>& stream, Variant v) {
    authoring::Project p;
    authoring::Diagnostics d;
    authoring::readProjectBinary(stream, v, p, d);
    p.textures.clear();
    return stream.size() - authoring::writeProjectBinary(p).size() + 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_seeds REPO_ROOT OUT_DIR\n");
        return 2;
    }
    const fs::path root = argv[1], out = argv[2];
    for (const char* target : {"project", "song", "source", "texture"}) fs::create_directories(out / target);
    int sources = 0, binaries = 0;
    // The authoring guide's examples: every ```yaml block of a document under docs/.
    for (const auto& entry : fs::recursive_directory_iterator(root / "docs")) {
        if (entry.path().extension() != ".md") continue;
        std::ifstream in(entry.path());
        std::string line, block;
        bool inside = false;
        int index = 0;
        while (std::getline(in, line)) {
            if (!inside && line.rfind("```yaml", 0) == 0) {
                inside = true;
                block.clear();
            } else if (inside && line.rfind("```", 0) == 0) {
                inside = false;
                const std::string name = entry.path().stem().string() + "_example" + std::to_string(index++) + ".yaml";
                writeFile(out / "source" / name, std::vector<uint8_t>(block.begin(), block.end()));
                ++sources;
            } else if (inside) {
                block += line + "\n";
            }
        }
    }
    for (const fs::path& dir : {root / "shows", root / "tests" / "fixtures"}) {
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".yaml") continue;
            if (entry.path().filename() == "show.yaml") continue;
            std::string name = fs::relative(entry.path(), root).string();
            for (char& ch : name)
                if (ch == '/') ch = '_';
            fs::copy_file(entry.path(), out / "source" / name, fs::copy_options::overwrite_existing);
            ++sources;
            std::vector<uint8_t> bytes;
            authoring::SourceKind kind;
            authoring::Diagnostics d;
            fs::path previous = fs::current_path();
            fs::current_path(entry.path().parent_path());
            const bool compiled = authoring::compileSource(entry.path().filename().string(), bytes, kind, d);
            fs::current_path(previous);
            if (!compiled) continue;
            authoring::Source source;
            authoring::Diagnostics ignored;
            authoring::readSourceFile(entry.path().string(), source, ignored);
            const uint8_t variantByte = fuzz::byteOfVariant(source.variant);
            std::vector<uint8_t> seed{variantByte};
            seed.insert(seed.end(), bytes.begin(), bytes.end());
            writeFile(out / (kind == authoring::SourceKind::Song ? "song" : "project") / name, seed);
            // A source that includes others does not compile alone in the source target's empty
            // directory; its decompiled text holds everything in one file.
            std::string text;
            authoring::Diagnostics decompiled;
            if (authoring::decompileBinary(bytes, kind, source.variant, text, decompiled))
                writeFile(out / "source" / (name + ".decompiled"), std::vector<uint8_t>(text.begin(), text.end()));
            ++binaries;
            if (kind == authoring::SourceKind::Project) {
                std::vector<uint8_t> section{variantByte};
                section.insert(section.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(textureSectionLength(bytes, source.variant)));
                writeFile(out / "texture" / name, section);
            }
        }
    }
    std::printf("make_seeds: %d sources, %d compiled seeds in %s\n", sources, binaries, out.c_str());
    return 0;
}
