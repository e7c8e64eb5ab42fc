// The commands' work: compile a source or a whole show, decompile a binary, write outputs safely.
#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

#include "authoring.h"
#include "text_internal.h"

namespace authoring {

namespace {

namespace fs = std::filesystem;

bool readRecords(TextContext& ctx, Source& out);

// The readers look at every node's kind before they use it; a node they still misjudge ends the
// read with the parser library's own words at its place rather than ending the program.
bool finishSource(TextContext& ctx, Source& out) {
    try {
        return readRecords(ctx, out);
    } catch (const YAML::Exception& e) {
        // The mark's line is only sure to be the main file's when nothing was included.
        const std::string file = ctx.files.empty() ? std::string() : ctx.files[0];
        const bool placed = ctx.files.size() == 1 && !e.mark.is_null();
        ctx.d.error(placed ? file + ":" + std::to_string(e.mark.line + 1) : file, "the source cannot be read here: " + e.msg);
        return false;
    }
}

bool readRecords(TextContext& ctx, Source& out) {
    if (ctx.d.failed()) return false;
    bool song = false, project = false;
    for (const Item& root : ctx.roots) {
        if (root.node["song"]) song = true;
        for (const char* k : {"textures", "selections", "models", "worlds", "events"})
            if (root.node[k]) project = true;
    }
    if (song && project) {
        ctx.d.error(ctx.files[0], "a source is either a song or a project, not both");
        return false;
    }
    out.kind = song ? SourceKind::Song : SourceKind::Project;
    Item variant = ctx.single("variant");
    out.variant = Variant::Kestrel;
    if (variant.node) {
        std::string text;
        if (!scalarText(ctx, variant, text, "variant") || !parseVariant(text.c_str(), out.variant)) {
            ctx.error(variant, "variant must be kestrel or marlin");
            return false;
        }
    }
    if (out.kind == SourceKind::Song) {
        out.song = Song{};
        out.song.variant = out.variant;
        return readSongSource(ctx, out.song);
    }
    out.project = Project{};
    out.project.variant = out.variant;
    return readProjectSource(ctx, out.project);
}

bool compileRecords(const Source& source, std::vector<uint8_t>& bytes, Diagnostics& d) {
    if (source.kind == SourceKind::Song) {
        checkSong(source.song, d);
        if (d.failed()) return false;
        bytes = writeSongBinary(source.song);
    } else {
        checkProject(source.project, d);
        if (d.failed()) return false;
        bytes = writeProjectBinary(source.project);
    }
    return true;
}

void appendBlob(std::vector<uint8_t>& image, const std::vector<uint8_t>& blob) {
    size_t start = image.size();
    image.insert(image.end(), blob.begin(), blob.end());
    image.resize(start + (blob.size() + 3) / 4 * 4, 0);
    uint32_t length = static_cast<uint32_t>(blob.size());
    for (int i = 0; i < 4; ++i) image.push_back(static_cast<uint8_t>(length >> (8 * i)));
}

}  // namespace

bool readSourceFile(const std::string& path, Source& out, Diagnostics& d, std::vector<std::string>* files) {
    TextContext ctx{d, {}, {}};
    const bool loaded = loadDocuments(ctx, path);
    if (files) files->insert(files->end(), ctx.files.begin(), ctx.files.end());
    if (!loaded) return false;
    return finishSource(ctx, out);
}

bool readSourceText(const std::string& text, const std::string& name, Source& out, Diagnostics& d) {
    TextContext ctx{d, {}, {}};
    if (!loadDocumentText(ctx, text, name)) return false;
    return finishSource(ctx, out);
}

bool compileSource(const std::string& path, std::vector<uint8_t>& bytes, SourceKind& kind, Diagnostics& d) {
    bytes.clear();
    Source source;
    if (!readSourceFile(path, source, d)) return false;
    kind = source.kind;
    if (!compileRecords(source, bytes, d)) {
        bytes.clear();
        return false;
    }
    return true;
}

bool compileShow(const std::string& dir, std::vector<uint8_t>& image, uint32_t& mainOffset, uint32_t& loadingOffset,
                 Diagnostics& d, ShowDescription* description) {
    image.clear();
    ShowDescription local;
    ShowDescription& show = description ? *description : local;
    show = ShowDescription{};
    TextContext ctx{d, {}, {}};
    std::string showFile = (fs::path(dir) / "show.yaml").string();
    show.files.push_back(showFile);
    if (!loadDocuments(ctx, showFile)) return false;
    const Item& root = ctx.roots.back();
    ctx.expectKeys(root, {"variant", "song", "main", "loading", "textureSizes", "endTime", "credits"}, "show.yaml");
    Variant variant = Variant::Kestrel;
    Item v = ctx.child(root, "variant");
    std::string text;
    if (v.node && (!scalarText(ctx, v, text, "variant") || !parseVariant(text.c_str(), variant))) ctx.error(v, "variant must be kestrel or marlin");
    show.variant = variant;
    std::vector<std::array<int32_t, 3>> sizes;
    Item sizeItem = ctx.child(root, "textureSizes");
    if (sizeItem.node && variant != Variant::Marlin) {
        ctx.error(sizeItem, "textureSizes is for marlin's main project; kestrel takes its sizes from the stream");
    } else if (sizeItem.node) {
        for (const Item& row : ctx.elements(sizeItem, "textureSizes")) {
            std::vector<Item> cells = ctx.elements(row, "a textureSizes row");
            if (cells.size() != 3) {
                ctx.error(row, "a textureSizes row is [low, medium, high]");
                continue;
            }
            std::array<int32_t, 3> r{};
            for (int q = 0; q < 3; ++q) {
                if (!readIntAs(ctx, cells[static_cast<size_t>(q)], 32, 512, r[static_cast<size_t>(q)], "texture size"))
                    continue;
                if ((r[static_cast<size_t>(q)] & (r[static_cast<size_t>(q)] - 1)) != 0)
                    ctx.error(cells[static_cast<size_t>(q)], "a texture size is 32, 64, 128, 256 or 512");
            }
            sizes.push_back(r);
        }
    }
    Item endItem = ctx.child(root, "endTime");
    int32_t endTime = -1;
    if (endItem.node) readIntAs(ctx, endItem, 0, 65535, endTime, "endTime (centiseconds)");
    Item creditsItem = ctx.child(root, "credits");
    if (creditsItem.node && scalarText(ctx, creditsItem, text, "credits")) {
        const std::string path = (fs::path(dir) / text).string();
        show.files.push_back(path);
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            ctx.error(creditsItem, "cannot read '" + path + "'");
        } else {
            show.credits.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            // The font atlas has glyphs for codes 32 to 122 only; the scroller breaks lines at 10.
            int line = 1;
            for (size_t i = 0; i < show.credits.size(); ++i) {
                const unsigned char c = static_cast<unsigned char>(show.credits[i]);
                if (c == '\n') ++line;
                else if (c < 32 || c > 122) {
                    d.error(path + ":" + std::to_string(line), "the credits text has a character (code " + std::to_string(c) +
                                                                   ") the font atlas does not draw (codes 32 to 122)");
                    break;
                }
            }
            if (!show.credits.empty() && show.credits.back() != '\n') show.credits += '\n';
        }
    }
    const char* parts[3] = {"song", "main", "loading"};
    std::vector<uint8_t> blobs[3];
    for (int i = 0; i < 3; ++i) {
        Item x = ctx.child(root, parts[i]);
        if (!x.node || !scalarText(ctx, x, text, parts[i])) {
            ctx.error(root, std::string("show.yaml must name the ") + parts[i] + " source");
            continue;
        }
        std::string path = (fs::path(dir) / text).string();
        if (i == 1) show.mainSource = path;
        Source source;
        if (!readSourceFile(path, source, d, &show.files)) continue;
        if (source.variant != variant) {
            ctx.error(x, path + " is written for " + variantName(source.variant) + " but the show is " + variantName(variant));
            continue;
        }
        if ((i == 0) != (source.kind == SourceKind::Song)) {
            ctx.error(x, path + (i == 0 ? " is not a song" : " is not a project"));
            continue;
        }
        if (i == 1 && sizeItem.node && sizes.size() < source.project.textures.size())
            ctx.error(sizeItem, "textureSizes has " + std::to_string(sizes.size()) + " rows for " +
                                    std::to_string(source.project.textures.size()) + " texture programs");
        if (i == 1 && endTime < 0) {
            endTime = 0;
            for (const EventRecord& e : source.project.events) endTime = std::max<int32_t>(endTime, e.end);
        }
        compileRecords(source, blobs[i], d);
    }
    if (d.failed()) return false;
    show.textureSizes = sizes;
    show.endTime = endTime;
    appendBlob(image, blobs[0]);
    mainOffset = static_cast<uint32_t>(image.size());
    appendBlob(image, blobs[1]);
    loadingOffset = static_cast<uint32_t>(image.size());
    appendBlob(image, blobs[2]);
    return true;
}

void Diagnostics::add(const Diagnostic& x) {
    for (const Diagnostic& y : list)
        if (y.warning == x.warning && y.where == x.where && y.message == x.message) return;
    list.push_back(x);
}

bool Diagnostics::failed() const {
    for (const Diagnostic& x : list)
        if (!x.warning) return true;
    return false;
}

std::string Diagnostics::text() const {
    std::string out;
    for (const Diagnostic& x : list) out += x.where + ": " + (x.warning ? "warning: " : "") + x.message + "\n";
    return out;
}

bool looksLikeSong(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 4 && bytes[0] == 'T' && bytes[1] == 'Q' && bytes[2] == 'X' && bytes[3] == 0;
}

std::string otherVariantHint(const std::vector<uint8_t>& bytes, SourceKind kind, Variant tried) {
    const Variant other = tried == Variant::Marlin ? Variant::Kestrel : Variant::Marlin;
    // Only a binary the other variant reads and accepts earns the hint: one that reads there but
    // breaks a rule would be refused there as well.
    Diagnostics d;
    if (!checkBinary(bytes, kind, other, d) || d.failed()) return "";
    const std::string name = variantName(other);
    return "it reads as a " + name + (kind == SourceKind::Song ? " song module" : " stream") + ": give --variant " + name;
}


namespace {

// checkBinary, keeping what was read for a caller that writes it out again.
bool readAndCheck(const std::vector<uint8_t>& bytes, SourceKind kind, Variant v, Song& song, Project& project,
                  Diagnostics& d) {
    if (kind == SourceKind::Song) {
        if (!readSongBinary(bytes, v, song, d) || d.failed()) return false;
        checkSong(song, d);
    } else {
        if (!readProjectBinary(bytes, v, project, d) || d.failed()) return false;
        checkProject(project, d);
    }
    return true;
}

}  // namespace

bool checkBinary(const std::vector<uint8_t>& bytes, SourceKind kind, Variant v, Diagnostics& d) {
    Song song;
    Project project;
    return readAndCheck(bytes, kind, v, song, project, d);
}

bool decompileBinary(const std::vector<uint8_t>& bytes, SourceKind kind, Variant v, std::string& text, Diagnostics& d) {
    Song song;
    Project project;
    if (!readAndCheck(bytes, kind, v, song, project, d) || d.failed()) return false;
    text = kind == SourceKind::Song ? writeSongText(song) : writeProjectText(project);
    return true;
}

bool writeFileAtomically(const std::string& path, const std::string& bytes, std::string& error) {
    fs::path target(path);
    fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::string tmp = (dir / ("." + target.filename().string() + ".tmp" + std::to_string(getpid()))).string();
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "cannot write " + path;
            return false;
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::remove(tmp.c_str());
            error = "cannot write " + path;
            return false;
        }
    }
    std::error_code ec;
    fs::rename(tmp, target, ec);
    if (ec) {
        std::remove(tmp.c_str());
        error = "cannot write " + path + ": " + ec.message();
        return false;
    }
    return true;
}

std::string embeddedImageSource(const std::string& symbol, const std::vector<uint8_t>& image, uint32_t mainOffset,
                                uint32_t loadingOffset, const std::vector<std::array<int32_t, 3>>& textureSizes) {
    std::ostringstream out;
    out << "// Generated by showcompile from the show's sources; do not edit.\n"
        << "#include \"project/embedded.h\"\n"
        << (textureSizes.empty() ? "" : "#include \"texgen/texture.h\"\n") << "\n"
        << "alignas(4) static const unsigned char blob[" << (image.empty() ? 1 : image.size()) << "] = {";
    for (size_t i = 0; i < image.size(); ++i) {
        if (i % 16 == 0) out << "\n ";
        out << ' ' << static_cast<int>(image[i]) << ',';
    }
    out << "\n};\n\n"
        << "extern const EmbeddedLayout " << symbol << ";\n"
        << "const EmbeddedLayout " << symbol << " = {blob, " << image.size() << "u, " << mainOffset << "u, " << loadingOffset
        << "u};\n";
    if (!textureSizes.empty()) {
        out << "\nstatic const int32_t textureSizeRows[" << textureSizes.size() << "][3] = {\n";
        for (const auto& r : textureSizes) out << "    {" << r[0] << ", " << r[1] << ", " << r[2] << "},\n";
        out << "};\n\n"
            << "extern const TextureSizeTable " << symbol << "TextureSizes;\n"
            << "const TextureSizeTable " << symbol << "TextureSizes = {textureSizeRows, " << textureSizes.size() << "};\n";
    }
    return out.str();
}

}  // namespace authoring
