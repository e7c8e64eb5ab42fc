// showtool checkpoints: walks a show offscreen as a seek does and writes the pictures of the
// checkpoints it keeps to standard output, for the viewer (view/checkpoint_feed.h), which starts it
// in the background.
//
//   showtool checkpoints (--show NAME | SHOW_DIR | FILE) [--variant V] [--quality Q] [--size WxH]
//                        [--fps N] [--every CS] [--to T1] [--low-priority]
//
// The walk is makeCheckpoints's (session/session.h) at N frames per second (60), keeping one every
// CS centiseconds (300) and more inside trails, to T1 (the show's end). The viewer runs it with
// --low-priority, at the lowest scheduling priority, since the viewer plays on the same cores.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include "session/session.h"
#include "tool.h"
#include "view/checkpoint_feed.h"

namespace {

constexpr const char* kCommand = "checkpoints";

}  // namespace

int runCheckpointsCommand(int argc, char** argv) {
    ShowSource source;
    FrameOptions frames;
    frames.fps = 60;
    int32_t every = 300;
    bool lowPriority = false;
    CommandLine line{kCommand,
                     "usage: showtool checkpoints (--show kestrel|marlin|SHOW_DIR | SHOW_DIR | FILE) [--variant kestrel|marlin]\n"
                     "                            [--quality 0|1|2] [--size WxH] [--fps N] [--every CS] [--to T1] [--low-priority]"};
    addFrameOptions(line.options, frames, false);
    line.options.push_back({"--every", "CS", "10 to 65535 centiseconds",
                            [&every](const char* v) { return parseInt(v, 10, 65535, every); }});
    line.options.push_back({"--low-priority", nullptr, nullptr, [&lowPriority](const char*) { return lowPriority = true; }});
    if (int status = parseCommandLine(line, argc, argv, source)) return status;
    if (frames.from >= 0) return usageError(line, "the walk starts at 0: --from is not for checkpoints");
    if (int status = readInput(line, source)) return status;
    if (lowPriority) setpriority(PRIO_PROCESS, 0, 19);
    if (isatty(STDOUT_FILENO)) return toolError(kCommand, "writes a binary stream: send its output to a pipe or file");

    OffscreenDisplayCloser displayCloser;
    ToolProjects projects;
    if (!openShowOffscreen(kCommand, source, frames.width, frames.height, projects)) return 1;
    if (std::fwrite(kCheckpointStreamMagic, 1, sizeof kCheckpointStreamMagic, stdout) != sizeof kCheckpointStreamMagic)
        return 1;
    CheckpointPictures previous;
    bool first = true, written = true;
    makeCheckpoints(projects.session, frames.fps, every, frames.to, [&](const Checkpoint& k) {
        if (!written) return;
        CheckpointPictures c;
        c.frame = k.frame;
        c.picturesKept = k.record.picturesKept;
        for (int i = 0; i < kRenderTargetCount; ++i) c.pictures[i] = k.record.pictures[i];
        written = writeCheckpointPictures(stdout, c, first ? nullptr : &previous);
        previous = c;
        first = false;
    });
    return written ? 0 : 1;
}
