// Shared pieces of showtool's commands: the one input stage (command line and input), and setting
// a show up offscreen exactly as the player does.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "authoring/authoring.h"
#include "show_directory.h"
#include "platform/gl_context.h"
#include "load/project.h"
#include "shell/show_load.h"
#include "shell/show_profile.h"

// Each command: argv[0] is the command's name. Returns the exit status: 0 done, 1 failed (one
// line on stderr), 2 usage error.
int runRenderCommand(int argc, char** argv);
int runInfoCommand(int argc, char** argv);
int runTextureCommand(int argc, char** argv);
int runAudioCommand(int argc, char** argv);
int runModelCommand(int argc, char** argv);
int runCompileCommand(int argc, char** argv);
int runDecompileCommand(int argc, char** argv);
int runCheckCommand(int argc, char** argv);
int runVideoCommand(int argc, char** argv);
int runStoryboardCommand(int argc, char** argv);
int runSongviewCommand(int argc, char** argv);
int runFrametimesCommand(int argc, char** argv);
int runNewCommand(int argc, char** argv);
int runCheckpointsCommand(int argc, char** argv);

// Prints "showtool <command>: <message>" on stderr; returns 1, the status of a failed command.
int toolError(const char* command, const std::string& message);

// Reads a whole file; false with a reason on failure.
bool readFile(const std::string& path, std::vector<uint8_t>& out, std::string& error);

// Parses a decimal integer in [min, max]; false if `text` is anything else.
bool parseInt(const char* text, int64_t min, int64_t max, int32_t& out);

// --- The input stage: every command's command line and input go through it -------------------

// One option of a command: `NAME VALUE`, or a flag when `value` is null.
struct ToolOption {
    const char* name;             // "--size", "-o", "--layers"
    const char* value = nullptr;  // the value as the usage names it ("WxH", "DIR"); null for a flag
    const char* wants = nullptr;  // what a good value is, for messages ("WxH, each 16 to 4096")
    // Stores the value (null for a flag); false if the value is bad.
    std::function<bool(const char* value)> store;
    bool required = false;  // missing, it is a usage error "give NAME VALUE"
};

// The store of a text value (a path, a name): any text but an empty one.
std::function<bool(const char* value)> storeText(std::string& out);

// The store of a number of seconds: above 0 and at most `most`.
std::function<bool(const char* value)> storeSeconds(double& out, double most);

// What a command reads: a project stream or a song module.
enum class InputKind { Project, Song };

// A command's name, usage and options. Every command also takes `--variant V` and one FILE (or,
// with `takesShow`, `--show NAME` instead), and with `takesQuality` also `--quality Q`.
struct CommandLine {
    const char* command;  // "render"
    const char* usage;    // the usage lines, printed after a usage error (no final newline)
    InputKind input = InputKind::Project;
    bool takesShow = true;
    bool takesQuality = true;
    // How much of a stream the command reads: the checker judges that much of a binary FILE
    // before any engine reader sees it (texture reads the texture section, model the sections up
    // to the models; what follows them is not theirs to judge).
    authoring::StreamPart reads = authoring::StreamPart::Whole;
    std::vector<ToolOption> options = {};
};

// Prints the usage error's line and the command's usage on stderr; returns 2.
int usageError(const CommandLine& line, const std::string& message);

// What a command reads: an embedded show, a show directory or a FILE, and what the input stage
// made of it.
struct ShowSource {
    const ShowProfile* show = nullptr;  // --show NAME; after readInput also a show directory's profile
    std::string path;                   // or a FILE or show directory (positional or --show DIR)
    bool showOption = false;            // --show was given (a NAME or a DIR)
    // A show directory's compiled show, filled by readInput; `show` then points at its profile.
    std::shared_ptr<CompiledShowDirectory> directory;
    Variant variant = Variant::Kestrel;
    bool variantGiven = false;
    int32_t quality = 2;  // texture quality of a show's main project, where the show has sizes per quality
    bool qualityGiven = false;
    // Filled by readInput: the bytes read (a show's main stream or song, as the command reads), a
    // name for them in messages, and whether they were compiled from an authoring source.
    std::vector<uint8_t> bytes;
    std::string name;
    bool compiled = false;
};

// Parses argv[1...] against the command's options and the input options. Returns 0, or 2 after
// reporting the first mistake and the usage: an unknown option, a missing or bad value, more than
// one FILE, neither or both of --show and FILE, a required option missing.
int parseCommandLine(const CommandLine& line, int argc, char** argv, ShowSource& source);

// Reads the input the command line named: a show's embedded main stream (a project command) or
// song (a song command), a show directory compiled through the gate as `compile --show` does (its
// variant, end time, texture sizes and credits from its show.yaml; then read as an embedded show),
// or a FILE, binary as it is or an authoring source (.yaml, .yml) compiled first. Settles the variant: a show's or a source's own; a --variant that disagrees with either is
// a usage error. A song module given for a project, or a source of the other kind, fails. A binary
// FILE passes the authoring checker first (the part of it the command reads), as `showtool check`
// judges it, every problem reported on its own line. Returns the exit status so far, all
// reported: 0 read, 1 cannot be read, compiled or checked, 2 a usage error.
int readInput(const CommandLine& line, ShowSource& source);

// "; <hint>" when a binary FILE read without --variant might be of the other variant (it reads as
// one), else empty: appended to the message of a stream that failed to load.
std::string otherVariantHint(const ShowSource& source, InputKind kind);

// Closes the offscreen GL display when a command ends; declared before the command's projects, it
// outlives them, so they are released while their context still exists.
struct OffscreenDisplayCloser {
    OffscreenDisplayCloser() = default;
    OffscreenDisplayCloser(const OffscreenDisplayCloser&) = delete;
    OffscreenDisplayCloser& operator=(const OffscreenDisplayCloser&) = delete;
    ~OffscreenDisplayCloser() { closeOffscreenDisplay(); }
};

// A command's loaded show (shell/show_load.h), unloaded when the command ends (LeakSanitizer checks
// every test run).
struct ToolProjects : LoadedShow {
    ~ToolProjects() { unloadShow(*this); }
};

// Makes the offscreen context of width x height and loads the source into `projects` with the
// warm-up (loadSource), ready to play its session. Reports and returns false on a failure. Declare
// an OffscreenDisplayCloser before `projects`.
bool openShowOffscreen(const char* command, ShowSource& source, int32_t width, int32_t height, ToolProjects& projects);

// With a current GL context of the screen's size: loads the source as the player does (loadShow:
// a show, its loading-screen and main projects; a file, the main project only), with the warm-up
// or without. Reports and returns false on a malformed stream.
bool loadSource(const char* command, ShowSource& source, ToolProjects& projects, bool warmUp);

// The frame options of render, video, storyboard and frametimes: --size WxH (16 to 4096 each),
// --time T (render only), --from T0, --to T1 (show times in centiseconds) and --fps N (1 to 1000).
// The caller sets the defaults before parsing.
struct FrameOptions {
    int32_t width = 800, height = 600;
    int32_t time = -1, from = -1, to = -1, fps = 0;
};

// The first frame of a sequence from T0 at fps (session/session.h's frames of a viewer playing
// from 0): the first at T0, else the one on screen at T0.
int64_t firstFrameOfSequence(int32_t from, int32_t fps);

// Adds the frame options, --time only when `withTime`, to a command's options.
void addFrameOptions(std::vector<ToolOption>& options, FrameOptions& frames, bool withTime);

// The stretch of show a command plays: --to defaults to a show's end time (a stream file has none,
// so it must give --to). Returns 0, or 2 after reporting a missing end or --from after --to.
int settleShowSpan(const CommandLine& line, const ShowSource& source, int32_t from, int32_t& to);

// Reads the frame just drawn back, bottom row first as GL gives it, made opaque (the window has no
// alpha channel).
void readShowFrame(std::vector<uint8_t>& pixels);

// Frames first .. last of a viewer playing from 0 at fps (session/session.h), written as
// frame-(k - first).png.
struct SequenceFrames {
    int64_t first = 0, last = -1;
    int32_t fps = 0;
};

// One job of a sequence: opens the show offscreen (its own context, load and warm-up), seeks to
// frame `from` and writes frames from .. to of `sequence` as PNG into the directory `output`
// (only those at the times in `keep`, when it is not empty). Returns the exit status.
int renderSequenceFrames(const char* command, ShowSource& source, int32_t width, int32_t height,
                         const SequenceFrames& sequence, int64_t from, int64_t to, const std::set<int32_t>& keep,
                         const std::string& output);

// Splits frames first .. last of `sequence` into `jobs` runs in order (at most one frame a job)
// and renders each with renderSequenceFrames in a process of its own, started with fork before
// any GL context exists; with one job, in this process. 0 when every job succeeded (each reports
// its own failure on stderr).
int renderSequenceInJobs(const char* command, ShowSource& source, int32_t width, int32_t height,
                         const SequenceFrames& sequence, int32_t jobs, const std::set<int32_t>& keep,
                         const std::string& output);

// Starts job `from` .. `to` of renderSequenceFrames in a child process; its pid, or -1 after
// reporting why it could not start.
int startSequenceJob(const char* command, ShowSource& source, int32_t width, int32_t height,
                     const SequenceFrames& sequence, int64_t from, int64_t to, const std::set<int32_t>& keep,
                     const std::string& output);

// Waits for a job started by startSequenceJob; true when it ended with status 0.
bool finishSequenceJob(int pid);
