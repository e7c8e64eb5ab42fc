/*
 * The shared input stage and offscreen rendering behind every showtool command. parseCommandLine
 * fills a ShowSource from argv, then readInput turns it into bytes: a show directory is compiled
 * and then read like an embedded show, a binary FILE is judged by the authoring checker, and a
 * .yaml/.yml source is compiled. loadSource and openShowOffscreen then load those bytes into a
 * ToolProjects for playing. Commands call them in that order. Sequences are split into contiguous
 * frame runs, each rendered in a forked process with its own context, load and warm-up.
 */
#include "tool.h"

#include <GL/gl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "authoring/authoring.h"
#include "platform/png_writer.h"
#include "platform/screen.h"
#include "project/embedded.h"
#include "session/session.h"
#include "shell/shell.h"
#include "shows.h"
#include "texgen/texture.h"
#include "text/credits.h"

namespace {

// Larger than any show stream by far; refuses to slurp something that cannot be one.
constexpr std::streamoff kMaxInputBytes = 64 << 20;

// Decided by extension alone: any other path is read as a binary stream.
bool isSourcePath(const std::string& path) { return path.ends_with(".yaml") || path.ends_with(".yml"); }

// The input options every command shares, as the command takes them.
std::vector<ToolOption> inputOptions(const CommandLine& line, ShowSource& source) {
    // The lambdas hold `source` by reference, so these options are only usable while that
    // ShowSource lives; parseCommandLine uses them within its own call.
    std::vector<ToolOption> options;
    // --show first tries a named show. Otherwise it keeps the value as a path and accepts it only
    // if that path is a directory. showOption is set even when the value is then rejected.
    if (line.takesShow)
        options.push_back({"--show", "NAME", "kestrel, marlin or a show directory", [&source](const char* v) {
                               source.showOption = true;
                               if ((source.show = findShow(v))) return true;
                               source.path = v;
                               std::error_code ec;
                               return std::filesystem::is_directory(source.path, ec);
                           }});
    // variantGiven records whether the value parsed, so a rejected --variant leaves it false.
    options.push_back({"--variant", "V", "kestrel or marlin", [&source](const char* v) {
                           return source.variantGiven = parseVariant(v, source.variant);
                       }});
    if (line.takesQuality)
        options.push_back({"--quality", "Q", "0, 1 or 2", [&source](const char* v) {
                               // Accepts 0, 1 or 2 only; qualityGiven is true only after a value
                               // in range.
                               return source.qualityGiven = parseInt(v, 0, 2, source.quality);
                           }});
    return options;
}

}  // namespace

// Returns 1 so a failing caller can write `return toolError(...)`.
int toolError(const char* command, const std::string& message) {
    std::fprintf(stderr, "showtool %s: %s\n", command, message.c_str());
    return 1;
}

bool readFile(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
    // Opened at the end (ios::ate) so tellg below yields the file's size before anything is read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::streamoff size = in.tellg();
    // tellg gives -1 when it cannot report a position; the cap is 64 << 20 bytes, 64 MiB.
    if (size < 0 || size > kMaxInputBytes) {
        error = path + " is not a show file (" + std::to_string(size) + " bytes)";
        return false;
    }
    out.resize(static_cast<size_t>(size));
    in.seekg(0);
    // An empty file skips the read and succeeds with an empty vector; judging it is left to the
    // caller.
    if (size > 0 && !in.read(reinterpret_cast<char*>(out.data()), size)) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

// Status 2 marks a usage error, as against toolError's 1.
int usageError(const CommandLine& line, const std::string& message) {
    toolError(line.command, message);
    std::fprintf(stderr, "%s\n", line.usage);
    return 2;
}

// Null or empty text fails before strtoll, which would otherwise report 0 with nothing consumed.
bool parseInt(const char* text, int64_t min, int64_t max, int32_t& out) {
    if (!text || !*text) return false;
    // errno is cleared because strtoll only sets it on overflow. The *end test rejects trailing
    // text, so "12x" fails. The range is checked on the long long before narrowing: parseInt("3",
    // 0, 2, q) fails and leaves q unchanged.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < min || v > max) return false;
    out = static_cast<int32_t>(v);
    return true;
}

std::function<bool(const char* value)> storeText(std::string& out) {
    // Assigns first, then rejects: an empty value is stored but reported bad.
    return [&out](const char* v) { return !(out = v).empty(); };
}

std::function<bool(const char* value)> storeSeconds(double& out, double most) {
    return [&out, most](const char* v) {
        char* end = nullptr;
        errno = 0;
        out = std::strtod(v, &end);
        // end != v rejects text with no number, isfinite rejects "inf" and "nan", and the range is
        // (0, most]. `out` keeps the parsed value even when this returns false.
        return end != v && *end == '\0' && errno == 0 && std::isfinite(out) && out > 0.0 && out <= most;
    };
}

int parseCommandLine(const CommandLine& line, int argc, char** argv, ShowSource& source) {
    std::vector<ToolOption> options = inputOptions(line, source);
    // Command options go after the input options. The name search stops at the first match, so an
    // input option shadows a command option with the same name.
    options.insert(options.end(), line.options.begin(), line.options.end());
    std::vector<bool> given(options.size(), false);
    bool fileGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Anything not starting with '-' is the FILE, an empty argument included; a lone "-" is
        // looked up as an option and is unknown.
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
        // Marked before the value is checked. A repeated option simply stores again, so the last
        // value wins.
        given[k] = true;
        if (!option.value) {
            // A flag's store result is ignored: a flag cannot be bad.
            option.store(nullptr);
            continue;
        }
        if (i + 1 >= argc) return usageError(line, arg + " needs " + option.wants);
        const char* value = argv[++i];
        if (!option.store(value))
            return usageError(line, "bad value for " + arg + " '" + value + "' (wants " + option.wants + ")");
    }
    // Equal means both a FILE and --show were given, or neither. --show DIR and a FILE both set
    // source.path.
    if (fileGiven == source.showOption)
        return usageError(line, line.takesShow ? "give either --show kestrel|marlin|DIR or a FILE" : "give a FILE");
    // Required options are checked only after every argument parsed, so a bad value is reported
    // first.
    for (size_t k = 0; k < options.size(); ++k)
        if (options[k].required && !given[k])
            return usageError(line, std::string("give ") + options[k].name + " " + options[k].value);
    return 0;
}

namespace {

// The gate for a binary from outside: the authoring checker's verdict, before any engine reader.
int judgeBinary(const CommandLine& line, const ShowSource& source) {
    authoring::Diagnostics d;
    // A song is checked whole. A project only up to line.reads, so bytes past the part a command
    // reads are not judged.
    if (line.input == InputKind::Song) authoring::checkBinary(source.bytes, authoring::SourceKind::Song, source.variant, d);
    else authoring::checkStreamPart(source.bytes, source.variant, line.reads, d);
    if (!d.failed()) return 0;
    // Warnings are dropped here: only failing diagnostics are printed, one line each.
    for (const authoring::Diagnostic& x : d.list)
        if (!x.warning) toolError(line.command, source.path + ": " + x.where + ": " + x.message);
    const std::string hint = otherVariantHint(source, line.input);
    // The hint comes as "; <hint>", and substr(2) strips the separator for a line of its own.
    if (!hint.empty()) toolError(line.command, source.path + ": " + hint.substr(2));
    return 1;
}

}  // namespace

int readInput(const CommandLine& line, ShowSource& source) {
    const bool song = line.input == InputKind::Song;
    std::error_code ec;
    // Reached with a directory only when --show did not name a known show, or a positional FILE is
    // a directory.
    if (!source.show && std::filesystem::is_directory(source.path, ec)) {
        if (!std::filesystem::is_regular_file(std::filesystem::path(source.path) / "show.yaml", ec))
            return toolError(line.command, source.path + " is a directory without a show.yaml (showtool new DIR writes a show to start from)");
        // Held by shared_ptr so `source.show`, which points into it, stays valid for as long as
        // any copy of the source.
        source.directory = std::make_shared<CompiledShowDirectory>();
        authoring::Diagnostics d;
        const bool compiled = compileShowDirectory(source.path, *source.directory, d);
        // Located as `compile --show` locates them, one problem a line.
        for (const authoring::Diagnostic& x : d.list)
            toolError(line.command, x.where + ": " + (x.warning ? "warning: " : "") + x.message);
        if (!compiled) return 1;
        // Falls into the show branch below, so a directory is read exactly like an embedded show.
        source.show = &source.directory->profile;
        source.compiled = true;
    }
    if (source.show) {
        const ShowProfile& show = *source.show;
        if (source.variantGiven && source.variant != show.variant)
            return usageError(line, std::string(show.name) + " runs the " + variantName(show.variant) + " variant");
        // From here the show's own variant rules, and quality is left to the caller.
        source.variant = show.variant;
        const EmbeddedData data = locateEmbeddedData(*show.embedded);
        if (song) source.bytes.assign(data.song, data.song + data.songLength);
        else source.bytes.assign(data.mainStream, data.mainStream + data.mainLength);
        source.name = std::string(show.name) + (song ? "'s song" : "'s main stream");
        return 0;
    }
    const std::string& path = source.path;
    source.name = path;
    // Binary input: read raw, then judged by the checker; compiled sources skip that gate.
    if (!isSourcePath(path)) {
        std::string error;
        if (!readFile(path, source.bytes, error)) return toolError(line.command, error);
        // Only a project command rejects a song; a song command's binary goes straight to
        // judgeBinary.
        if (!song && authoring::looksLikeSong(source.bytes))
            return toolError(line.command,
                             path + " is a song module or a show's blob, not a project stream (showtool audio renders songs)");
        return judgeBinary(line, source);
    }
    authoring::Diagnostics d;
    authoring::Source text;
    authoring::SourceKind kind;
    if (!authoring::readSourceFile(path, text, d)) return toolError(line.command, d.text());
    // The source's kind must match the command: a song source for a song command, a project source
    // otherwise.
    if (song != (text.kind == authoring::SourceKind::Song))
        return toolError(line.command, path + (song ? " is a project source, not a song" : " is a song source, not a project"));
    if (source.variantGiven && source.variant != text.variant)
        return usageError(line, path + " is a " + variantName(text.variant) + " source");
    if (!authoring::compileSource(path, source.bytes, kind, d)) return toolError(line.command, d.text());
    // The variant is settled only after compiling succeeds.
    source.variant = text.variant;
    source.compiled = true;
    return 0;
}

std::string otherVariantHint(const ShowSource& source, InputKind kind) {
    // Empty wherever the variant is already settled: by a show, by --variant, or by a compiled
    // source.
    if (source.show || source.variantGiven || source.compiled) return "";
    const std::string hint = authoring::otherVariantHint(
        source.bytes, kind == InputKind::Song ? authoring::SourceKind::Song : authoring::SourceKind::Project,
        source.variant);
    return hint.empty() ? "" : "; " + hint;
}

bool loadSource(const char* command, ShowSource& source, ToolProjects& projects, bool warmUp) {
    initialiseSurfaceState();
    ShowLoadDesc desc;
    if (source.show) {
        // A show's loading description takes source.quality, which stays 2 unless --quality was
        // given.
        desc = showLoadDesc(*source.show, source.quality);
    } else {
        // A stream file carries its own texture sizes and no loading screen. The credits text is a
        // show's, not carried by its streams: a stream file rendered as kestrel scrolls kestrel's.
        desc.variant = source.variant;
        desc.mainStream = source.bytes.data();
        desc.mainLength = source.bytes.size();
        desc.creditsText = (source.variant == Variant::Marlin ? marlinShow : kestrelShow).creditsText;
    }
    desc.warmUp = warmUp;
    ShowLoadFailure failure;
    if (loadShow(projects, desc, failure)) return true;
    if (source.show)
        toolError(command, std::string("embedded ") + failure.stream + " stream: " + failure.text());
    else
        toolError(command, source.path + ": " + failure.text() +
                               (failure.trailing ? "" : otherVariantHint(source, InputKind::Project)));
    return false;
}

namespace {

// Splits at the first 'x': "800x600" gives 800 and 600, "800x" fails on the empty height. Width
// may already be written when the height fails.
bool parseSize(const char* text, int32_t& width, int32_t& height) {
    const char* x = std::strchr(text, 'x');
    if (!x) return false;
    std::string w(text, x);
    return parseInt(w.c_str(), 16, 4096, width) && parseInt(x + 1, 16, 4096, height);
}

}  // namespace

int64_t firstFrameOfSequence(int32_t from, int32_t fps) {
    const int64_t k = firstFrameAtOrAfter(from, fps);
    // firstFrameAtOrAfter's frame is taken only when its time is exactly T0; otherwise the frame
    // frameOnScreenAt reports for T0.
    return frameTime(k, fps) == from ? k : frameOnScreenAt(from, fps);
}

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
    // -1, FrameOptions' default, means --to was not given.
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
    // As the player does, with the warm-up: no frame rendered or timed is then the driver's first
    // use of a path.
    return loadSource(command, source, projects, true);
}

void readShowFrame(std::vector<uint8_t>& pixels) {
    const int w = screen.screenWidth;
    const int h = screen.screenHeight;
    // Four bytes per pixel, rows packed with alignment 1, bottom row first.
    pixels.resize(static_cast<size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // Starting at index 3, every fourth byte is alpha and is forced to 255.
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
}

int renderSequenceFrames(const char* command, ShowSource& source, int32_t width, int32_t height,
                         const SequenceFrames& sequence, int64_t from, int64_t to, const std::set<int32_t>& keep,
                         const std::string& output) {
    // Declared before `projects`, so it is destroyed after them and the context outlives their
    // release.
    OffscreenDisplayCloser displayCloser;
    ToolProjects projects;
    if (!openShowOffscreen(command, source, width, height, projects)) return 1;
    ShowSession& session = projects.session;
    // A sequence is encoded quickly, on the second core while the next frame renders.
    PngSequenceWriter writer(PngCompression::Fast);
    // Every frame from..to is played in order even when not kept; only kept frames are read back
    // and written.
    for (int64_t k = from; k <= to; ++k) {
        playFrame(session, sequence.fps, k);
        swapBuffers();
        if (!keep.empty() && !keep.count(frameTime(k, sequence.fps))) continue;
        // takeBuffer hands back a buffer for this frame, which readShowFrame resizes and fills.
        std::vector<uint8_t> pixels = writer.takeBuffer();
        readShowFrame(pixels);
        char name[32];
        // Numbered from the sequence's first frame, not the job's, so each job's files continue
        // one numbering: frame k = first + 7 becomes frame-00007.png.
        std::snprintf(name, sizeof name, "frame-%05lld.png", static_cast<long long>(k - sequence.first));
        // A refused submit stops rendering; finish below reports the error.
        if (!writer.submit((std::filesystem::path(output) / name).string(), std::move(pixels), screen.screenWidth,
                           screen.screenHeight, true))
            break;
    }
    std::string error;
    if (writer.finish(error)) return 0;
    return toolError(command, error);
}

int startSequenceJob(const char* command, ShowSource& source, int32_t width, int32_t height,
                     const SequenceFrames& sequence, int64_t from, int64_t to, const std::set<int32_t>& keep,
                     const std::string& output) {
    // Flushed before fork so output still buffered is not printed twice, once by each process.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int status = renderSequenceFrames(command, source, width, height, sequence, from, to, keep, output);
        std::fflush(nullptr);
        // _exit skips the parent's atexit handlers and static destructors in the child; stdio was
        // flushed first because _exit does not.
        _exit(status);
    }
    if (pid < 0) toolError(command, std::string("cannot start a job: ") + std::strerror(errno));
    return pid;
}

bool finishSequenceJob(int pid) {
    int status = 0;
    // Retried when a signal interrupts the wait; any other error counts as failure.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    // A child killed by a signal, or exiting non-zero, is a failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int renderSequenceInJobs(const char* command, ShowSource& source, int32_t width, int32_t height,
                         const SequenceFrames& sequence, int32_t jobs, const std::set<int32_t>& keep,
                         const std::string& output) {
    const int64_t frames = sequence.last - sequence.first + 1;
    // Never more jobs than frames, so each job gets at least one frame; an empty range drops to
    // one job.
    jobs = static_cast<int32_t>(std::min<int64_t>(jobs, frames));
    if (jobs <= 1)
        return renderSequenceFrames(command, source, width, height, sequence, sequence.first, sequence.last, keep,
                                    output);
    std::vector<int> children;
    for (int32_t j = 0; j < jobs; ++j) {
        // Contiguous runs without overlap: 10 frames in 3 jobs give offsets 0–2, 3–5 and 6–9.
        const int64_t from = sequence.first + frames * j / jobs;
        const int64_t to = sequence.first + frames * (j + 1) / jobs - 1;
        const int pid = startSequenceJob(command, source, width, height, sequence, from, to, keep, output);
        // On a failed fork no more jobs are started, but those already running are still waited
        // for.
        if (pid < 0) break;
        children.push_back(pid);
    }
    // Fewer children than jobs means some frames were never rendered, so the result is a failure.
    int failed = static_cast<int>(children.size()) == jobs ? 0 : 1;
    for (const int pid : children)
        if (!finishSequenceJob(pid)) failed = 1;
    return failed;
}
