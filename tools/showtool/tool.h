// Shared pieces of showtool's commands: argument parsing, reading files, and setting a show up
// offscreen exactly as the player does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gl_context.h"
#include "load/project.h"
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

// Prints "showtool <command>: <message>" on stderr.
void toolError(const char* command, const std::string& message);

// A project stream that failed to load may be a song module given by mistake: then says so (with
// `what` naming the file) and returns true, to be reported instead of the byte offset.
bool reportSongForProject(const char* command, const std::string& what, const uint8_t* data, size_t size);

// Reads a whole file; false with a reason on failure.
bool readFile(const std::string& path, std::vector<uint8_t>& out, std::string& error);

// Reads a ProjectStream FILE: a binary stream as it is, or an authoring source (.yaml, .yml)
// compiled first, whose own variant then applies. Returns the exit status so far: 0 read, 1 the
// file cannot be read or compiled, 2 a --variant that disagrees with the source (all reported).
int readProjectInput(const char* command, const std::string& path, bool variantGiven, Variant& variant,
                     std::vector<uint8_t>& bytes);

// The same for a song module FILE when `song` is set (a song source is compiled first).
int readStreamInput(const char* command, const std::string& path, bool song, bool variantGiven, Variant& variant,
                    std::vector<uint8_t>& bytes);

// True for the file names of authoring sources (.yaml, .yml).
bool isSourcePath(const std::string& path);

// Parses a decimal integer in [min, max]; false if `text` is anything else.
bool parseInt(const char* text, int64_t min, int64_t max, int32_t& out);


// What a command loads: an embedded show or a ProjectStream file.
struct ShowSource {
    const ShowProfile* show = nullptr;  // --show NAME
    std::string streamPath;             // or a FILE
    std::vector<uint8_t> streamBytes;
    Variant variant = Variant::Kestrel;
    bool variantGiven = false;
    int32_t quality = 2;  // texture quality of a show's main project, where the show has sizes per quality
};

// Parses --show NAME, --variant V, --quality Q or a FILE at argv[i]. Returns 1 if it consumed the
// argument(s) (advancing i), 0 if the argument is not a source option, -1 on a usage error
// (reported).
int parseSourceOption(const char* command, int argc, char** argv, int& i, ShowSource& source);

// Checks that exactly one source was given and reads the file. Returns the exit status so far (all
// reported): 0 ready, 2 a usage error, 1 a file that cannot be read or compiled.
int finishSource(const char* command, ShowSource& source);

// Closes the offscreen GL display when a command ends; declared before the command's projects, it
// outlives them, so they are released while their context still exists.
struct OffscreenDisplayCloser {
    OffscreenDisplayCloser() = default;
    OffscreenDisplayCloser(const OffscreenDisplayCloser&) = delete;
    OffscreenDisplayCloser& operator=(const OffscreenDisplayCloser&) = delete;
    ~OffscreenDisplayCloser() { closeOffscreenDisplay(); }
};

// A command's projects, released when the command ends (LeakSanitizer checks every test run).
struct ToolProjects {
    ShowProject loading;
    ShowProject main;
    ToolProjects() = default;
    ToolProjects(const ToolProjects&) = delete;
    ToolProjects& operator=(const ToolProjects&) = delete;
    ~ToolProjects() {
        releaseProject(loading);
        releaseProject(main);
    }
};

// Makes the offscreen context of width x height, loads the source into `projects` (loadSource) and
// sets the scissor band, ready for drawShowFrame. Reports and returns false on a failure. Declare
// an OffscreenDisplayCloser before `projects`.
bool openShowOffscreen(const char* command, ShowSource& source, int32_t width, int32_t height, ToolProjects& projects);

// With a current GL context of the screen's size: selects the variant, prepares graphics and
// buffers, and loads the projects as the player does (a show: its loading-screen and main
// projects; a file: the main project only). Reports and returns false on a malformed stream.
bool loadSource(const char* command, ShowSource& source, ShowProject& loading, ShowProject& main);

// The frame options of render and video: --size WxH (16 to 4096 each), --time T (render only),
// --from T0, --to T1 (show times in centiseconds), --fps N (1 to 1000) and -o OUT. The caller sets
// the defaults before parsing.
struct FrameOptions {
    int32_t width = 800, height = 600;
    int32_t time = -1, from = -1, to = -1, fps = 0;
    std::string output;
};

// The stretch of show a command plays: --to defaults to a show's end time (a stream file has none,
// so it must give --to). False after reporting a missing end or --from after --to (a usage error).
bool settleShowSpan(const char* command, const ShowSource& source, int32_t from, int32_t& to);

// Parses a command line of source options (parseSourceOption) and frame options, --time only when
// `withTime`. Returns false after reporting the first bad or unknown argument.
bool parseFrameCommandLine(const char* command, int argc, char** argv, bool withTime, ShowSource& source,
                           FrameOptions& frames);
