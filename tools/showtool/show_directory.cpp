/*
 * Compiles a show directory into a CompiledShowDirectory whose layout, size table and profile
 * point into the record's own image, sizeRows and name, so the record must not move after this
 * call.
 */
#include "show_directory.h"

#include <filesystem>

bool compileShowDirectory(const std::string& dir, CompiledShowDirectory& out, authoring::Diagnostics& d) {
    out.path = dir;
    out.name = std::filesystem::path(dir).lexically_normal().filename().string();
    // A trailing slash or "." leaves no last component, so the name comes from the absolute path:
    // "shows/x/" gives "x", and "." gives the current directory's name.
    if (out.name.empty() || out.name == ".")
        out.name = std::filesystem::absolute(dir).lexically_normal().parent_path().filename().string();
    uint32_t mainOffset = 0, loadingOffset = 0;
    if (!authoring::compileShow(dir, out.image, mainOffset, loadingOffset, d, &out.description)) return false;
    const authoring::ShowDescription& show = out.description;
    out.layout = {out.image.data(), static_cast<uint32_t>(out.image.size()), mainOffset, loadingOffset};
    const size_t rows = show.textureSizes.size();
    out.sizeRows = std::make_unique<int32_t[][3]>(rows);
    for (size_t r = 0; r < rows; ++r)
        for (size_t q = 0; q < 3; ++q) out.sizeRows[r][q] = show.textureSizes[r][q];
    out.sizes = {out.sizeRows.get(), static_cast<int32_t>(rows)};
    // Name and title are both the directory name; with no size rows or no credits, those entries
    // stay null.
    out.profile = {out.name.c_str(), out.name.c_str(), show.endTime, show.variant, &out.layout,
                   rows ? &out.sizes : nullptr, show.credits.empty() ? nullptr : show.credits.c_str()};
    return true;
}

