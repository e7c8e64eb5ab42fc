// A project as a whole: its sections in stream order, for each of the text reader and writer, the
// binary reader and writer and the checker. Each section's own work lives in its file.
#include "project_sections.h"
#include "resource_limits.h"
#include "text_internal.h"

namespace authoring {

bool readProjectSource(TextContext& ctx, Project& p) {
    // The empty braces start the reader's texture, selection, model and world maps and its clock
    // empty.
    ProjectReader r{ctx, p, p.variant, {}, {}, {}, {}, {}};
    for (const Item& root : ctx.roots)
        ctx.expectKeys(root, {"variant", "include", "music", "textures", "selections", "models", "worlds", "events"}, "a project source");
    // Each section's location defaults to the first file, or to an empty string when there is
    // none. The count errors below report at this location.
    p.texturesWhere = p.selectionsWhere = p.modelsWhere = p.worldsWhere = p.eventsWhere = ctx.files.empty() ? "" : ctx.files[0];
    // Order matters here. Each reader resolves names that the earlier ones filled in, and music is
    // read before events so that readTime can use its clock.
    r.readTextures();
    r.readSelections();
    r.readModels();
    r.readWorlds();
    r.readMusic();
    r.readEvents();
    // These limits are reported only through diagnostics, so the failure shows up in
    // ctx.d.failed() below.
    if (p.textures.size() > 255) ctx.d.error(p.texturesWhere, "more than 255 textures");
    if (p.selections.size() > 255) ctx.d.error(p.selectionsWhere, "more than 255 selections");
    if (p.models.size() > 255) ctx.d.error(p.modelsWhere, "more than 255 models");
    if (p.worlds.size() > 255) ctx.d.error(p.worldsWhere, "more than 255 worlds");
    return r.ok && !ctx.d.failed();
}

std::string writeProjectText(const Project& p) {
    ProjectWriter w{p, p.variant, {}, {}, {}};
    w.out = "# ProjectStream (decompiled).\nvariant: " + std::string(variantName(p.variant)) + "\n";
    // Finish names are made before any section is written, so that every later texture reference
    // can use them.
    w.nameTextures();
    w.textures();
    w.selections();
    w.models();
    w.worlds();
    w.events();
    return w.out;
}

bool readProjectBinary(const std::vector<uint8_t>& bytes, Variant v, Project& p, Diagnostics& d) {
    // Resetting the project first means nothing from an earlier read survives into this one.
    p = Project{};
    p.variant = v;
    ByteReader r{bytes, 0, "textures", d};
    readTextureSection(r, p);
    readSelectionSection(r, p);
    readModelSection(r, p);
    readWorldSection(r, p);
    readEventSection(r, p);
    // This check runs only when every section parsed. For example, with a 10-byte stream that ends
    // at offset 8, it reports "2 trailing bytes".
    if (!r.bad && r.pos != bytes.size()) {
        d.error(r.here(), std::to_string(bytes.size() - r.pos) + " trailing byte" +
                              (bytes.size() - r.pos == 1 ? "" : "s") + " after the end of the stream");
        r.bad = true;
    }
    return !r.bad;
}

std::vector<uint8_t> writeProjectBinary(const Project& p) {
    ByteWriter w;
    writeTextureSection(w, p);
    writeSelectionSection(w, p);
    writeModelSection(w, p);
    writeWorldSection(w, p);
    writeEventSection(w, p);
    return w.out;
}

bool checkStreamPart(const std::vector<uint8_t>& bytes, Variant v, StreamPart part, Diagnostics& d) {
    if (part == StreamPart::Whole) return checkBinary(bytes, SourceKind::Project, v, d);
    Project p;
    p.variant = v;
    ByteReader r{bytes, 0, "textures", d};
    readTextureSection(r, p);
    // The partial parts read only the leading sections, so bytes after them are not checked for.
    if (part == StreamPart::UpToModels) {
        readSelectionSection(r, p);
        readModelSection(r, p);
    }
    // Checks run only on a project that parsed completely.
    if (r.bad) return false;
    ProjectChecker c{p, d, v, {}};
    c.checkTextures();
    if (part == StreamPart::UpToModels) {
        c.checkSelections();
        c.checkModels();
    }
    // Returns true once parsing succeeds. Any problems the checks find reach the caller only
    // through d.
    return true;
}

void checkProject(const Project& p, Diagnostics& d) {
    ProjectChecker c{p, d, p.variant, {}};
    c.checkTextures();
    c.checkSelections();
    c.checkModels();
    c.checkWorlds();
    c.checkEvents();
    // Resource limits are checked last, after every per-section check.
    checkResourceLimits(p, d);
}

}  // namespace authoring
