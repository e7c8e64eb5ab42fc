// showtool: the command-line tool for show authors and tests.
#include <cstdio>
#include <cstring>

#include "platform/log.h"
#include "platform/memory.h"
#include "tool.h"
#include "view/view.h"

namespace {

// One subcommand: the word typed after showtool, the function that runs it and the line usage
// prints for it.
struct Command {
    const char* name;
    // Gets the arguments from the command word on: `showtool info x` arrives as argc 2, argv
    // {"info", "x"}, so argv[0] is the command's own name.
    int (*run)(int argc, char** argv);
    const char* summary;
};

// Searched in this order by main, and listed in this order by usage.
const Command kCommands[] = {
    {"compile", runCompileCommand, "compile a text source into a ProjectStream, SongModule or show blob"},
    {"decompile", runDecompileCommand, "turn a ProjectStream or SongModule back into text"},
    {"check", runCheckCommand, "validate a text source or a binary and report every problem"},
    {"render", runRenderCommand, "play a show's timeline offscreen and write frames as PNG"},
    {"info", runInfoCommand, "describe a show's embedded data or a ProjectStream file"},
    {"audio", runAudioCommand, "render a song module or song source offline to a WAV file"},
    {"video", runVideoCommand, "play a show offscreen and encode it, with its song, as a video file"},
    {"songview", runSongviewCommand, "render a song and show its loudness, peaks, loudness curve and spectrogram"},
    {"storyboard", runStoryboardCommand, "play a show offscreen and lay frames of it on one labelled sheet"},
    {"frametimes", runFrametimesCommand, "play a show offscreen and report its frame times, second by second"},
    {"model", runModelCommand, "run a stream's models and write one as Wavefront OBJ"},
    {"texture", runTextureCommand, "run a stream's texture section and write every texture as PNG"},
    {"new", runNewCommand, "write a small working show directory to start one's own from"},
    {"checkpoints", runCheckpointsCommand, "walk a show and write its checkpoints' pictures (the viewer runs it)"},
    {"view", runViewCommand, "play a show in a window with its song: transport, loop, layers, screenshots"},
};

// The command list, on stderr after a mistake or on stdout when asked for.
int usage(FILE* to = stderr) {
    std::fprintf(to, "usage: showtool COMMAND [options]\n\ncommands:\n");
    // %-11s pads each name to 11 columns, the length of the longest name, checkpoints, so the
    // summaries line up.
    for (const Command& c : kCommands) std::fprintf(to, "  %-11s %s\n", c.name, c.summary);
    // Returns 2 in both uses: after a mistake main returns it as the exit status, while the help
    // path drops it and returns 0.
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    configureProcessMemory();
    setProgramName("showtool");
    if (argc < 2) return usage();
    // An exact, case-sensitive match on the first argument; the command's status becomes the
    // process's exit status.
    for (const Command& c : kCommands)
        if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 1, argv + 1);
    // Help is recognised only after no command matched; -h is not among these words and falls
    // through to the unknown-command error.
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "help") == 0) {
        usage(stdout);
        return 0;
    }
    std::fprintf(stderr, "showtool: unknown command '%s'\n", argv[1]);
    return usage();
}
