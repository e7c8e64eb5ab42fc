#include "tool.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "authoring/authoring.h"
#include "project/embedded.h"
#include "shell/shell.h"
#include "shell/warm_up.h"
#include "shows.h"
#include "texgen/texture.h"
#include "text/credits.h"

namespace {

// Larger than any show stream by far; refuses to slurp something that cannot be one.
constexpr std::streamoff kMaxInputBytes = 64 << 20;

bool isSourcePath(const std::string& path) { return path.ends_with(".yaml") || path.ends_with(".yml"); }

// `source` names the input for a failure's hint; null for an embedded stream.
bool loadStream(const char* command, const std::string& what, const uint8_t* data, size_t size,
                const ProjectLoadSettings& settings, ShowProject& project, const ShowSource* source = nullptr) {
    StreamCursor c(data, size);
    loadProject(c, settings, project);
    if (!c.failed() && c.remaining() == 0) return true;
    if (!c.failed()) {
        // The player never looks past the events; a file with more is not one it was made for.
        toolError(command, what + ": malformed at byte " + std::to_string(c.offset()) + ": " +
                               std::to_string(c.remaining()) + " trailing byte(s) after the end of the stream");
        return false;
    }
    const std::string hint = source ? otherVariantHint(*source, InputKind::Project) : "";
    toolError(command, what + ": malformed at byte " + std::to_string(c.errorOffset) + ": " + c.error + hint);
    return false;
}

// The input options every command shares, as the command takes them.
std::vector<ToolOption> inputOptions(const CommandLine& line, ShowSource& source) {
    std::vector<ToolOption> options;
    if (line.takesShow)
        options.push_back({"--show", "NAME", "kestrel or marlin",
                           [&source](const char* v) { return (source.show = findShow(v)) != nullptr; }});
    options.push_back({"--variant", "V", "kestrel or marlin", [&source](const char* v) {
                           return source.variantGiven = parseVariant(v, source.variant);
                       }});
    if (line.takesQuality)
        options.push_back({"--quality", "Q", "0, 1 or 2", [&source](const char* v) {
                               return source.qualityGiven = parseInt(v, 0, 2, source.quality);
                           }});
    return options;
}

}  // namespace

int toolError(const char* command, const std::string& message) {
    std::fprintf(stderr, "showtool %s: %s\n", command, message.c_str());
    return 1;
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

int usageError(const CommandLine& line, const std::string& message) {
    toolError(line.command, message);
    std::fprintf(stderr, "%s\n", line.usage);
    return 2;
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

std::function<bool(const char* value)> storeText(std::string& out) {
    return [&out](const char* v) { return !(out = v).empty(); };
}

std::function<bool(const char* value)> storeSeconds(double& out, double most) {
    return [&out, most](const char* v) {
        char* end = nullptr;
        errno = 0;
        out = std::strtod(v, &end);
        return end != v && *end == '\0' && errno == 0 && std::isfinite(out) && out > 0.0 && out <= most;
    };
}

int parseCommandLine(const CommandLine& line, int argc, char** argv, ShowSource& source) {
    std::vector<ToolOption> options = inputOptions(line, source);
    options.insert(options.end(), line.options.begin(), line.options.end());
    std::vector<bool> given(options.size(), false);
    bool fileGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.empty() || arg[0] != '-') {
            if (fileGiven) return usageError(line, "more than one input file given");
            fileGiven = true;
            source.path = arg;
            continue;
        }
        size_t k = 0;
        while (k < options.size() && arg != options[k].name) ++k;
        if (k == options.size()) return usageError(line, "unknown option " + arg);
        const ToolOption& option = options[k];
        given[k] = true;
        if (!option.value) {
            option.store(nullptr);
            continue;
        }
        if (i + 1 >= argc) return usageError(line, arg + " needs " + option.wants);
        const char* value = argv[++i];
        if (!option.store(value))
            return usageError(line, "bad value for " + arg + " '" + value + "' (wants " + option.wants + ")");
    }
    if (fileGiven == (source.show != nullptr))
        return usageError(line, line.takesShow ? "give either --show kestrel|marlin or a FILE" : "give a FILE");
    for (size_t k = 0; k < options.size(); ++k)
        if (options[k].required && !given[k])
            return usageError(line, std::string("give ") + options[k].name + " " + options[k].value);
    return 0;
}

namespace {

// The gate for a binary from outside: the authoring checker's verdict, before any engine reader.
int judgeBinary(const CommandLine& line, const ShowSource& source) {
    authoring::Diagnostics d;
    if (line.input == InputKind::Song) authoring::checkBinary(source.bytes, authoring::SourceKind::Song, source.variant, d);
    else authoring::checkStreamPart(source.bytes, source.variant, line.reads, d);
    if (!d.failed()) return 0;
    for (const authoring::Diagnostic& x : d.list)
        if (!x.warning) toolError(line.command, source.path + ": " + x.where + ": " + x.message);
    const std::string hint = otherVariantHint(source, line.input);
    if (!hint.empty()) toolError(line.command, source.path + ": " + hint.substr(2));
    return 1;
}

}  // namespace

int readInput(const CommandLine& line, ShowSource& source) {
    const bool song = line.input == InputKind::Song;
    if (source.show) {
        const ShowProfile& show = *source.show;
        if (source.variantGiven && source.variant != show.variant)
            return usageError(line, std::string(show.name) + " runs the " + variantName(show.variant) + " variant");
        source.variant = show.variant;
        const EmbeddedData data = locateEmbeddedData(*show.embedded);
        if (song) source.bytes.assign(data.song, data.song + data.songLength);
        else source.bytes.assign(data.mainStream, data.mainStream + data.mainLength);
        source.name = std::string(show.name) + (song ? "'s song" : "'s main stream");
        return 0;
    }
    const std::string& path = source.path;
    source.name = path;
    if (!isSourcePath(path)) {
        std::string error;
        if (!readFile(path, source.bytes, error)) return toolError(line.command, error);
        if (!song && authoring::looksLikeSong(source.bytes))
            return toolError(line.command,
                             path + " is a song module or a show's blob, not a project stream (showtool audio renders songs)");
        return judgeBinary(line, source);
    }
    authoring::Diagnostics d;
    authoring::Source text;
    authoring::SourceKind kind;
    if (!authoring::readSourceFile(path, text, d)) return toolError(line.command, d.text());
    if (song != (text.kind == authoring::SourceKind::Song))
        return toolError(line.command, path + (song ? " is a project source, not a song" : " is a song source, not a project"));
    if (source.variantGiven && source.variant != text.variant)
        return usageError(line, path + " is a " + variantName(text.variant) + " source");
    if (!authoring::compileSource(path, source.bytes, kind, d)) return toolError(line.command, d.text());
    source.variant = text.variant;
    source.compiled = true;
    return 0;
}

std::string otherVariantHint(const ShowSource& source, InputKind kind) {
    if (source.show || source.variantGiven || source.compiled) return "";
    const std::string hint = authoring::otherVariantHint(
        source.bytes, kind == InputKind::Song ? authoring::SourceKind::Song : authoring::SourceKind::Project,
        source.variant);
    return hint.empty() ? "" : "; " + hint;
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
        return loadStream(command, source.path, source.bytes.data(), source.bytes.size(), settings, main, &source);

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

void addFrameOptions(std::vector<ToolOption>& options, FrameOptions& frames, bool withTime) {
    constexpr const char* showTime = "a show time in centiseconds, 0 to 65535";
    options.push_back({"--size", "WxH", "WxH, each 16 to 4096",
                       [&frames](const char* v) { return parseSize(v, frames.width, frames.height); }});
    if (withTime)
        options.push_back({"--time", "T", showTime, [&frames](const char* v) { return parseInt(v, 0, 65535, frames.time); }});
    options.push_back({"--from", "T0", showTime, [&frames](const char* v) { return parseInt(v, 0, 65535, frames.from); }});
    options.push_back({"--to", "T1", showTime, [&frames](const char* v) { return parseInt(v, 0, 65535, frames.to); }});
    options.push_back({"--fps", "N", "1 to 1000 frames per second",
                       [&frames](const char* v) { return parseInt(v, 1, 1000, frames.fps); }});
}

int settleShowSpan(const CommandLine& line, const ShowSource& source, int32_t from, int32_t& to) {
    if (to < 0) {
        if (!source.show) return usageError(line, "a stream file has no end time: give --to T1");
        to = source.show->showEndTime;
    }
    if (to < from) return usageError(line, "--from T0 must not be after --to T1");
    return 0;
}

bool openShowOffscreen(const char* command, ShowSource& source, int32_t width, int32_t height, ToolProjects& projects) {
    std::string error;
    if (!createOffscreenContext(width, height, error)) {
        toolError(command, "no offscreen OpenGL context: " + error);
        return false;
    }
    if (!loadSource(command, source, projects.loading, projects.main)) return false;
    setScissorBand();
    // As the player does: no frame rendered or timed is then the driver's first use of a path.
    warmUpShow(projects.main);
    return true;
}
