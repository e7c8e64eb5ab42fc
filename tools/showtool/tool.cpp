#include "tool.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "authoring/authoring.h"
#include "project/embedded.h"
#include "shell/shell.h"
#include "shows.h"
#include "texgen/texture.h"
#include "text/credits.h"

namespace {

// Larger than any show stream by far; refuses to slurp something that cannot be one.
constexpr std::streamoff kMaxInputBytes = 64 << 20;

// `hintVariant`: a file read without --variant, whose failure may come from the other variant.
bool loadStream(const char* command, const char* what, const uint8_t* data, size_t size,
                const ProjectLoadSettings& settings, ShowProject& project, bool hintVariant = false) {
    StreamCursor c(data, size);
    loadProject(c, settings, project);
    if (!c.failed() && c.remaining() == 0) return true;
    if (!c.failed()) {
        // The player never looks past the events; a file with more is not one it was made for.
        toolError(command, std::string(what) + ": malformed at byte " + std::to_string(c.offset()) + ": " +
                               std::to_string(c.remaining()) + " trailing byte(s) after the end of the stream");
        return false;
    }
    if (reportSongForProject(command, what, data, size)) return false;
    const std::vector<uint8_t> bytes(data, data + (hintVariant ? size : 0));
    const std::string hint =
        hintVariant ? authoring::otherVariantHint(bytes, authoring::SourceKind::Project, currentVariant()) : "";
    toolError(command, std::string(what) + ": malformed at byte " + std::to_string(c.errorOffset) + ": " + c.error +
                           (hint.empty() ? "" : "; " + hint));
    return false;
}

}  // namespace

void toolError(const char* command, const std::string& message) {
    std::fprintf(stderr, "showtool %s: %s\n", command, message.c_str());
}

bool reportSongForProject(const char* command, const std::string& what, const uint8_t* data, size_t size) {
    if (!authoring::looksLikeSong(std::vector<uint8_t>(data, data + std::min<size_t>(size, 4)))) return false;
    toolError(command, what + " is a song module or a show's blob, not a project stream (showtool audio renders songs)");
    return true;
}

bool readFile(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxInputBytes) {
        error = path + " is not a show file (" + std::to_string(size) + " bytes)";
        return false;
    }
    out.resize(static_cast<size_t>(size));
    in.seekg(0);
    if (size > 0 && !in.read(reinterpret_cast<char*>(out.data()), size)) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

bool parseInt(const char* text, int64_t min, int64_t max, int32_t& out) {
    if (!text || !*text) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < min || v > max) return false;
    out = static_cast<int32_t>(v);
    return true;
}

int parseSourceOption(const char* command, int argc, char** argv, int& i, ShowSource& source) {
    const char* arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(arg, "--show") == 0) {
        if (!hasValue || !(source.show = findShow(argv[i + 1]))) {
            toolError(command, "--show needs kestrel or marlin");
            return -1;
        }
        ++i;
        return 1;
    }
    if (std::strcmp(arg, "--variant") == 0) {
        if (!hasValue || !parseVariant(argv[i + 1], source.variant)) {
            toolError(command, "--variant needs kestrel or marlin");
            return -1;
        }
        source.variantGiven = true;
        ++i;
        return 1;
    }
    if (std::strcmp(arg, "--quality") == 0) {
        if (!hasValue || !parseInt(argv[i + 1], 0, 2, source.quality)) {
            toolError(command, "--quality needs 0, 1 or 2");
            return -1;
        }
        ++i;
        return 1;
    }
    if (arg[0] != '-') {
        if (!source.streamPath.empty()) {
            toolError(command, "more than one input file given");
            return -1;
        }
        source.streamPath = arg;
        return 1;
    }
    return 0;
}

int finishSource(const char* command, ShowSource& source) {
    if ((source.show != nullptr) == !source.streamPath.empty()) {
        toolError(command, "give either --show kestrel|marlin or a ProjectStream file");
        return 2;
    }
    if (source.show) {
        source.variant = source.show->variant;
        return 0;
    }
    return readProjectInput(command, source.streamPath, source.variantGiven, source.variant, source.streamBytes);
}

bool isSourcePath(const std::string& path) { return path.ends_with(".yaml") || path.ends_with(".yml"); }

int readStreamInput(const char* command, const std::string& path, bool song, bool variantGiven, Variant& variant,
                    std::vector<uint8_t>& bytes) {
    if (!isSourcePath(path)) {
        std::string error;
        if (readFile(path, bytes, error)) return 0;
        toolError(command, error);
        return 1;
    }
    authoring::Diagnostics d;
    authoring::Source source;
    authoring::SourceKind kind;
    if (!authoring::readSourceFile(path, source, d)) {
        toolError(command, d.text());
        return 1;
    }
    if (song != (source.kind == authoring::SourceKind::Song)) {
        toolError(command, path + (song ? " is a project source, not a song" : " is a song source, not a project"));
        return 1;
    }
    if (variantGiven && variant != source.variant) {
        toolError(command, path + " is a " + variantName(source.variant) + " source");
        return 2;
    }
    if (!authoring::compileSource(path, bytes, kind, d)) {
        toolError(command, d.text());
        return 1;
    }
    variant = source.variant;
    return 0;
}

int readProjectInput(const char* command, const std::string& path, bool variantGiven, Variant& variant,
                     std::vector<uint8_t>& bytes) {
    return readStreamInput(command, path, false, variantGiven, variant, bytes);
}

bool loadSource(const char* command, ShowSource& source, ShowProject& loading, ShowProject& main) {
    selectVariant(source.variant);
    initialiseSurfaceState();
    prepareGraphicsAndBuffers();
    // The credits text is compiled into a show program, not carried by its streams: a stream file
    // rendered as kestrel scrolls kestrel's.
    textState.creditsText = (source.variant == Variant::Marlin ? marlinShow : kestrelShow).creditsText;
    ProjectLoadSettings settings;
    settings.variant = source.variant;
    // A stream file carries its own texture sizes; the per-quality tables belong to a show.
    if (!source.show)
        return loadStream(command, source.streamPath.c_str(), source.streamBytes.data(), source.streamBytes.size(),
                          settings, main, !source.variantGiven && !isSourcePath(source.streamPath));

    const EmbeddedData data = locateEmbeddedData(*source.show->embedded);
    if (!loadStream(command, "embedded loading-screen stream", data.loadingStream, data.loadingLength, settings,
                    loading))
        return false;
    return loadStream(command, "embedded main stream", data.mainStream, data.mainLength,
                      mainProjectSettings(*source.show, source.quality), main);
}

namespace {

bool parseSize(const char* text, int32_t& width, int32_t& height) {
    const char* x = std::strchr(text, 'x');
    if (!x) return false;
    std::string w(text, x);
    return parseInt(w.c_str(), 16, 4096, width) && parseInt(x + 1, 16, 4096, height);
}

}  // namespace

bool settleShowSpan(const char* command, const ShowSource& source, int32_t from, int32_t& to) {
    if (to < 0) {
        if (!source.show) {
            toolError(command, "a stream file has no end time: give --to T1");
            return false;
        }
        to = source.show->showEndTime;
    }
    if (to < from) {
        toolError(command, "--from T0 must not be after --to T1");
        return false;
    }
    return true;
}

bool parseFrameCommandLine(const char* command, int argc, char** argv, bool withTime, ShowSource& source,
                           FrameOptions& frames) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const int consumed = parseSourceOption(command, argc, argv, i, source);
        if (consumed < 0) return false;
        if (consumed > 0) continue;
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = value != nullptr;
        if (std::strcmp(arg, "--size") == 0) ok = ok && parseSize(value, frames.width, frames.height);
        else if (withTime && std::strcmp(arg, "--time") == 0) ok = ok && parseInt(value, 0, 65535, frames.time);
        else if (std::strcmp(arg, "--from") == 0) ok = ok && parseInt(value, 0, 65535, frames.from);
        else if (std::strcmp(arg, "--to") == 0) ok = ok && parseInt(value, 0, 65535, frames.to);
        else if (std::strcmp(arg, "--fps") == 0) ok = ok && parseInt(value, 1, 1000, frames.fps);
        else if (std::strcmp(arg, "-o") == 0) ok = ok && (frames.output = value, true);
        else {
            toolError(command, std::string("unknown option ") + arg);
            return false;
        }
        if (!ok) {
            const char* wants = std::strcmp(arg, "--size") == 0 ? "WxH, each 16 to 4096"
                                : std::strcmp(arg, "--fps") == 0 ? "1 to 1000 frames per second"
                                : std::strcmp(arg, "-o") == 0   ? "an output path"
                                                                : "a show time in centiseconds, 0 to 65535";
            toolError(command, std::string("bad value for ") + arg + (value ? std::string(" '") + value + "'" : std::string()) +
                                   " (wants " + wants + ")");
            return false;
        }
        ++i;
    }
    return true;
}

bool openShowOffscreen(const char* command, ShowSource& source, int32_t width, int32_t height, ToolProjects& projects) {
    std::string error;
    if (!createOffscreenContext(width, height, error)) {
        toolError(command, "no offscreen OpenGL context: " + error);
        return false;
    }
    if (!loadSource(command, source, projects.loading, projects.main)) return false;
    setScissorBand();
    return true;
}
