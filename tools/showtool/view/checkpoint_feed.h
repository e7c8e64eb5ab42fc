// Checkpoints made in the background: `showtool checkpoints` walks a show offscreen in a process of
// its own, at a low priority, and writes the pictures of each checkpoint it keeps to its standard
// output; the viewer reads them on a thread and hands them to its session
// (addCheckpointPictures), which walks the rest of each record itself, update-only. A far seek
// into a trail then starts from a checkpoint a few frames before it, without the viewer ever
// walking the trail's frames itself: for kestrel the walk draws about a minute of frames.
//
// The stream: "CKPT" and a version byte, then per checkpoint its frame (int64), the mask of the
// targets whose pictures it keeps (uint8) and, for each of them in target order, width and height
// (int32) and the size of its zlib bytes (int32, then the bytes), or -1 for the same picture as the
// previous checkpoint's; all little-endian, as the one machine both processes run on.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "session/session.h"

inline constexpr char kCheckpointStreamMagic[5] = {'C', 'K', 'P', 'T', 1};

// Writes one checkpoint's pictures; `previous` (or null) is the checkpoint written before it.
// False if the stream cannot be written (the reader went away).
bool writeCheckpointPictures(FILE* out, const CheckpointPictures& checkpoint, const CheckpointPictures* previous);

// Reads one checkpoint written by writeCheckpointPictures. False at the end of the stream or on
// bytes that are not one (`error` then says which, empty at a clean end).
bool readCheckpointPictures(FILE* in, CheckpointPictures& checkpoint, const CheckpointPictures* previous,
                            std::string& error);

struct CheckpointFeed {
    pid_t child = -1;
    FILE* stream = nullptr;
    std::thread reader;
    std::mutex mutex;
    std::vector<CheckpointPictures> arrived;  // read, not yet taken
    std::atomic<bool> done{false};            // the stream ended (or failed)
    std::string error;                        // why it failed, when it did (under `mutex`)
};

// Starts `showtool checkpoints` with `arguments` (after the command's name) and a thread that
// reads its stream. `showtool` is the program to run; empty, this very program. False with a
// reason when the process cannot start.
bool startCheckpointFeed(CheckpointFeed& feed, const std::string& showtool, const std::vector<std::string>& arguments,
                         std::string& error);

// The checkpoints read since the last call; never blocks.
std::vector<CheckpointPictures> takeCheckpointPictures(CheckpointFeed& feed);

// Ends the process if it still runs, joins the thread and closes the stream. Harmless on a feed
// never started.
void stopCheckpointFeed(CheckpointFeed& feed);
