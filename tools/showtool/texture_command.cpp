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

int usage() {
    std::fprintf(stderr,
                 "usage: showtool texture (FILE | --show kestrel|marlin) -o DIR [--quality 0|1|2] "
                 "[--variant kestrel|marlin] [--layers]\n");
    return 2;
}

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
    std::string input, directory;
    const ShowProfile* show = nullptr;
    Variant variant = Variant::Kestrel;
    bool variantGiven = false;
    int32_t quality = -1;
    PngOutput out;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (std::strcmp(arg, "-o") == 0) {
            if (!value) return toolError(kCommand, "-o needs a directory"), usage();
            directory = value;
            ++i;
        } else if (std::strcmp(arg, "--quality") == 0) {
            if (!parseInt(value, 0, 2, quality)) return toolError(kCommand, "--quality needs 0, 1 or 2"), usage();
            ++i;
        } else if (std::strcmp(arg, "--variant") == 0) {
            if (!value || !parseVariant(value, variant))
                return toolError(kCommand, "--variant needs kestrel or marlin"), usage();
            variantGiven = true;
            ++i;
        } else if (std::strcmp(arg, "--show") == 0) {
            if (!value || !(show = findShow(value))) return toolError(kCommand, "--show needs kestrel or marlin"), usage();
            ++i;
        } else if (std::strcmp(arg, "--layers") == 0) {
            out.layers = true;
        } else if (arg[0] != '-' && input.empty()) {
            input = arg;
        } else {
            toolError(kCommand, std::string("unexpected argument ") + arg);
            return usage();
        }
    }
    if (input.empty() == !show) return toolError(kCommand, "give either a ProjectStream or source FILE or --show NAME"), usage();
    if (directory.empty()) return toolError(kCommand, "give the output directory with -o DIR"), usage();
    if (show) {
        if (variantGiven && variant != show->variant)
            return toolError(kCommand, std::string(show->name) + " runs the " + variantName(show->variant) + " variant"), usage();
        variant = show->variant;
        // A show with a size table builds its textures at the quality the player defaults to.
        if (quality < 0 && show->textureSizes) quality = 2;
    }

    std::vector<uint8_t> bytes;
    const uint8_t* data;
    size_t size;
    std::string source;
    if (show) {
        EmbeddedData embedded = locateEmbeddedData(*show->embedded);
        data = embedded.mainStream;
        size = embedded.mainLength;
        source = std::string(show->name) + "'s main stream";
    } else {
        if (int status = readProjectInput(kCommand, input, variantGiven, variant, bytes))
            return status == 2 ? usage() : status;
        data = bytes.data();
        size = bytes.size();
        source = input;
    }
    if (quality >= 0 && variant != Variant::Marlin)
        return toolError(kCommand, "--quality selects marlin's per-texture sizes; it needs --variant marlin"), usage();

    std::error_code fsError;
    std::filesystem::create_directories(directory, fsError);
    if (fsError || !std::filesystem::is_directory(directory)) {
        toolError(kCommand, "cannot create the output directory " + directory + ": " + fsError.message());
        return 1;
    }
    out.directory = directory;

    selectVariant(variant);
    prepareTextureWorkspace();
    textureGenerator.createGlTextures = false;
    textureGenerator.sizeTable = variant == Variant::Marlin ? marlinShow.textureSizes : nullptr;

    TextureObserver observer;
    observer.finished = onFinished;
    observer.programDone = onProgramDone;
    observer.user = &out;
    StreamCursor cursor(data, size);
    TextureHandle* head = nullptr;
    bool ok = buildTexturesObserved(cursor, quality, head, observer);
    int textures = 0;
    for (TextureHandle* t = head; t; t = t->next) ++textures;
    releaseTextures(head);
    if (!ok) {
        if (reportSongForProject(kCommand, source, data, size)) return 1;
        const std::string hint = !show && !variantGiven && !isSourcePath(input)
                                     ? authoring::otherVariantHint(bytes, authoring::SourceKind::Project, variant)
                                     : "";
        toolError(kCommand, source + ": malformed texture section at byte " + std::to_string(cursor.errorOffset) + ": " +
                                cursor.error + (hint.empty() ? "" : "; " + hint));
        return 1;
    }
    if (!out.error.empty()) return toolError(kCommand, out.error), 1;
    std::printf("%d texture(s) finished, %d image(s) written to %s\n", textures, out.written, directory.c_str());
    return 0;
}
