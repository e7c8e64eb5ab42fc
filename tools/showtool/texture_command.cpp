// showtool texture: runs the texture section of a ProjectStream and writes every finished texture
// as a PNG with its exact RGBA pixels. Needs no GL context and no X server.
//
//   showtool texture (FILE | --show NAME) -o DIR [--quality 0|1|2] [--variant kestrel|marlin] [--layers]
//
// FILE is a binary ProjectStream (the texture section is its first section) or an authoring source
// (.yaml), compiled first; --show takes the main stream embedded in a show. Textures are written as DIR/tex-<id>-<subId>.png; when a program
// finishes the same pair twice, the file holds the later one, as findTexture would return it.
// --layers also writes the eight layers after each program as DIR/program-<i>-layer-<n>.png.
// --quality picks marlin's per-texture sizes instead of the stream's size exponents.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/authoring.h"
#include "format/variant.h"
#include "platform/png_writer.h"
#include "project/embedded.h"
#include "shows.h"
#include "format/texture_ops.h"
#include "texgen/texture.h"
#include "tool.h"

namespace {

constexpr const char* kCommand = "texture";

struct PngOutput {
    std::string directory;
    bool layers = false;
    int written = 0;
    std::string error;  // the first write that failed
};

void writeImage(PngOutput& out, const std::string& name, const uint32_t* pixels, int size) {
    if (!out.error.empty()) return;
    std::string error;
    std::string path = out.directory + "/" + name;
    if (!writePngRgba(path, reinterpret_cast<const uint8_t*>(pixels), size, size, 0, error))
        out.error = error.empty() ? "cannot write " + path : error;
    else
        ++out.written;
}

void onFinished(void* user, const TextureHandle& handle, const uint32_t* pixels) {
    auto& out = *static_cast<PngOutput*>(user);
    writeImage(out, "tex-" + std::to_string(handle.id) + "-" + std::to_string(handle.subId) + ".png", pixels, handle.size);
}

void onProgramDone(void* user, int index, int32_t, int32_t size, uint32_t* const* layers) {
    auto& out = *static_cast<PngOutput*>(user);
    if (!out.layers) return;
    for (int n = 0; n < kTextureLayerCount; ++n)
        writeImage(out, "program-" + std::to_string(index) + "-layer-" + std::to_string(n) + ".png", layers[n], size);
}

}  // namespace

int runTextureCommand(int argc, char** argv) {
    ShowSource source;
    std::string directory;
    PngOutput out;
    CommandLine line{kCommand,
                     "usage: showtool texture (--show kestrel|marlin|SHOW_DIR | SHOW_DIR | FILE) -o DIR [--quality 0|1|2] "
                     "[--variant kestrel|marlin] [--layers]"};
    line.reads = authoring::StreamPart::Textures;
    line.options = {
        {"-o", "DIR", "an output directory", storeText(directory), true},
        {"--layers", nullptr, nullptr, [&out](const char*) { return out.layers = true; }},
    };
    if (int status = parseCommandLine(line, argc, argv, source)) return status;
    if (int status = readInput(line, source)) return status;
    const Variant variant = source.variant;
    // Without --quality a show with a size table builds its textures at the quality the player
    // defaults to, and a stream file at its own size exponents.
    const int32_t quality = source.qualityGiven ? source.quality : source.show && source.show->textureSizes ? 2 : -1;
    if (quality >= 0 && variant != Variant::Marlin)
        return usageError(line, "--quality selects marlin's per-texture sizes; it needs --variant marlin");

    std::error_code fsError;
    std::filesystem::create_directories(directory, fsError);
    if (fsError || !std::filesystem::is_directory(directory))
        return toolError(kCommand, "cannot create the output directory " + directory + ": " + fsError.message());
    out.directory = directory;

    selectVariant(variant);
    prepareTextureWorkspace();
    TextureBuildSettings settings;
    settings.quality = quality;
    settings.sizeTable = variant == Variant::Marlin ? marlinShow.textureSizes : nullptr;

    TextureObserver observer;
    observer.finished = onFinished;
    observer.programDone = onProgramDone;
    observer.user = &out;
    StreamCursor cursor(source.bytes.data(), source.bytes.size());
    TextureHandle* head = nullptr;
    bool ok = buildTexturesObserved(cursor, settings, head, observer);
    int textures = 0;
    for (TextureHandle* t = head; t; t = t->next) ++textures;
    releaseTextures(head);
    if (!ok)
        return toolError(kCommand, source.name + ": malformed texture section at byte " +
                                       std::to_string(cursor.errorOffset) + ": " + cursor.error +
                                       otherVariantHint(source, InputKind::Project));
    if (!out.error.empty()) return toolError(kCommand, out.error);
    std::printf("%d texture(s) finished, %d image(s) written to %s\n", textures, out.written, directory.c_str());
    return 0;
}
