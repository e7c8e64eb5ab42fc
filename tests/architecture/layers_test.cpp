// The engine's folders form layers, and an include may only point down: a subsystem uses the ones
// below it and is called by the ones above. This reads every source of src/ and refuses an
// include of an engine folder on the same or a higher layer than the including file's own, and an
// include of a platform backend's header (platform/sdl/..., platform/win32/...) from anywhere but
// that backend. The system libraries a backend adapts are included in that backend's folder only,
// so the neutral interfaces and the engine build on every platform.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>

namespace {

// From the ground up. Folders on one layer do not include each other.
const std::map<std::string, int> kLayer = {
    {"platform", 0},                                //
    {"format", 1}, {"math", 1},                     //
    {"project", 2}, {"synth", 2}, {"text", 2},      //
    {"texgen", 3},                                  //
    {"meshgen", 4},                                 //
    {"scene", 5},                                   //
    {"timeline", 6},                                //
    {"load", 7},                                    //
    {"session", 8},                                 //
    {"shell", 9},
};

// The system headers each backend adapts, by the folder allowed to include them.
const std::map<std::string, std::regex> kSystemHeaders = {
    {"sdl", std::regex(R"re(^\s*#\s*include\s*<(SDL[^>]*|X11/[^>]*)>)re")},
    {"egl", std::regex(R"re(^\s*#\s*include\s*<EGL/[^>]*>)re")},
    {"freetype", std::regex(R"re(^\s*#\s*include\s*<(ft2build\.h|fontconfig/[^>]*)>)re")},
    {"png", std::regex(R"re(^\s*#\s*include\s*<png\.h>)re")},
    {"win32", std::regex(R"re(^\s*#\s*include\s*<(windows|dsound|mmsystem|psapi)\.h>)re", std::regex::icase)},
};

TEST(Layers, EveryIncludeOfTheEngineRunsDown) {
    namespace fs = std::filesystem;
    const fs::path src = fs::path(FIXTURE_DIR) / ".." / ".." / "src";
    const std::regex include(R"re(^\s*#\s*include\s*"([a-z_]+)/[^"]+")re");
    const std::regex backendInclude(R"re(^\s*#\s*include\s*"platform/([a-z0-9_]+)/[^"]+")re");
    std::string upward, namedBackend, systemOutsideBackend;
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file()) continue;
        // A platform backend's folder (platform/sdl, platform/egl, ...) belongs to the platform.
        const fs::path relative = fs::relative(entry.path(), src);
        const std::string folder = relative.begin()->string();
        const std::string backend = folder == "platform" && std::distance(relative.begin(), relative.end()) > 2
                                        ? std::next(relative.begin())->string()
                                        : "";
        const auto own = kLayer.find(folder);
        ASSERT_NE(own, kLayer.end()) << "src/" << folder << " has no layer in this table; give it one";
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            std::smatch m;
            if (std::regex_search(line, m, backendInclude) && m[1].str() != backend)
                namedBackend += relative.string() + ":" + std::to_string(n) + ": " + line + "\n";
            for (const auto& [owner, header] : kSystemHeaders) {
                if (owner != backend && std::regex_search(line, header))
                    systemOutsideBackend += relative.string() + ":" + std::to_string(n) + ": " + line + " (belongs to platform/" + owner + ")\n";
            }
            if (!std::regex_search(line, m, include)) continue;
            const auto to = kLayer.find(m[1].str());
            if (to == kLayer.end() || to->first == folder) continue;
            if (to->second >= own->second)
                upward += relative.string() + ":" + std::to_string(n) + ": " + line + "\n";
        }
    }
    EXPECT_GT(files, 100);
    EXPECT_EQ(upward, "") << "includes that do not run down a layer";
    // The engine sees the platform's neutral interfaces (platform/*.h) only; a backend's own
    // headers are for that backend.
    EXPECT_EQ(namedBackend, "") << "includes of a platform backend's headers from outside that backend";
    EXPECT_EQ(systemOutsideBackend, "") << "system headers outside the backend that adapts them";
}

}  // namespace
