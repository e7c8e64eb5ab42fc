// A session: a loaded show, its playback record, and playing it frame by frame: a frame's update
// (the playback state for its time, no GL) and draw (GL only, from that state), and seeking.
//
// Frame times. A viewer who plays from the start at N frames per second draws frame k at show time
// trunc(k x 100 / N) centiseconds (frameTime); at show time T the picture on screen is that of the
// last frame at or before T (frameOnScreenAt). What a frame shows depends on the frames before it
// (particles advance tick by tick from what the earlier frames left; feedback draws earlier
// frames' pictures), so a seek to frame K plays frames 0 .. K-1 at that step first, as the viewer
// did:
// - every one of them is updated (event activity, particles, poses, the last camera, the render
//   targets' rectangles, the generator);
// - only those are drawn whose picture a later frame reads: a frame starts by clearing the whole
//   framebuffer, so the one way a picture outlives its frame is a render target, and the one
//   reader of a target's earlier picture is ScaleFeedback (grab, blur and self-modulation copy the
//   frame into their target before they read it). Walking back from K, a frame is drawn when it
//   writes a target whose picture is still wanted: one that some frame from K on reads before
//   writing it (`live`), or that a frame drawn for the seek reads before writing it. Such a frame
//   is drawn whole, since the frame it copies is everything drawn before the copy;
// - it starts from the latest of: where the session stands (frames played in order at the same
//   step), a checkpoint (a playback record with the wanted targets' pictures, read back from GL),
//   or the start record (before frame 0, no target has an image).
// So the frame drawn after a seek is, byte for byte, the one a sequential render at that step draws.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "session/playback_record.h"
#include "timeline/timeline.h"

struct ShowProject;

// Frame k of a viewer at `fps`: trunc(k x 100 / fps) centiseconds.
int32_t frameTime(int64_t frame, int32_t fps);
// The first frame whose time is t or later.
int64_t firstFrameAtOrAfter(int32_t t, int32_t fps);
// The frame on screen at show time t: the last one whose time is t or earlier.
int64_t frameOnScreenAt(int32_t t, int32_t fps);

// Which render targets (bit i: target i) a frame at time t copies into, and which of them it reads
// before copying into them (ScaleFeedback reading a picture from an earlier frame). From the
// events' types and parameter records alone.
struct TargetUse {
    uint8_t writes = 0;
    uint8_t readsFirst = 0;
};
TargetUse frameTargetUse(const EventTimeline& timeline, int32_t t);
// The render targets (bit i: target i) that some event of the timeline copies into, at any time.
uint8_t targetsWritten(const EventTimeline& timeline);

// Clears the whole framebuffer (colour and depth, scissor off), turns the scissor band on and
// dispatches the timeline at t with the show's render state: how the player and showtool draw
// every show frame. An update-only frame makes no GL call at all.
void playShowFrame(int32_t t, ShowProject& project, ShowRenderState& render, FramePass pass);

// A checkpoint: the playback record as it stands before frame `frame` (at the session's checkpoint
// step), with the pictures of the targets live there.
struct Checkpoint {
    int64_t frame = 0;
    PlaybackRecord record;
};

// What the last seek did, for benchmarks and tests.
struct SeekReport {
    int64_t fromFrame = 0;      // the frame it started before
    bool restored = false;      // from a checkpoint or the start record, rather than where it stood
    int64_t framesUpdated = 0;  // frames it played update-only
    int64_t framesDrawn = 0;    // frames it drew because a later one reads their picture
};

inline constexpr int32_t kBeforeFirstFrame = -1;

struct ShowSession {
    ShowProject* show = nullptr;
    ShowRenderState* render = nullptr;  // of the loaded show that `show` belongs to
    PlaybackRecord start;  // before frame 0; every render target without an image

    // Where the playback state stands: ready for frame `nextFrame` at `fps` (0: at no frame of a
    // step, after a frame drawn at a time of its own; kBeforeFirstFrame: before frame 0 of any step).
    int32_t fps = 0;
    int64_t nextFrame = 0;

    // The target use of every frame of the timeline at `planFps`, and the targets live before each
    // (read by that frame or a later one before being written); a frame past the last event uses none.
    int32_t planFps = 0;
    std::vector<TargetUse> use;
    std::vector<uint8_t> live;

    int32_t checkpointFps = 0;
    std::vector<Checkpoint> checkpoints;  // ascending frames
    // Above 0: playFrame keeps a checkpoint as it passes the first frame at or after every so many
    // centiseconds (a viewer playing gathers them as it goes; each costs the read-back of the live
    // targets' pictures).
    int32_t checkpointEveryCs = 0;

    SeekReport lastSeek;
    std::vector<uint8_t> pictureScratch;  // read-back bytes of a checkpoint's pictures

    // Where addCheckpointPictures's update-only walk stands (its record has no pictures), so that
    // each batch walks on from the last instead of from the start (at the step of checkpointFps).
    PlaybackRecord feedRecord;
    int64_t feedFrame = -1;  // -1: no walk yet
};

// Opens a session on a loaded project and the render state it is drawn with, whose state is as
// before its first frame (after the warm-up), the render targets made and without images. Both
// outlive the session.
void openSession(ShowSession& session, ShowProject& project, ShowRenderState& render);

// Brings the playback state to just before frame `frame` at `fps`, as a viewer playing from 0 at
// that step has it. Needs the show's GL context (a seek may draw and restores pictures).
void seekToFrame(ShowSession& session, int32_t fps, int64_t frame);

// seekToFrame to the first frame at or after t: a frame then drawn at t (playFrameAt) is what such
// a viewer would see if a frame fell on t.
void seek(ShowSession& session, int32_t t, int32_t fps);

// Draws frame `frame` at `fps` (update and draw) and stands before the next one. Frames played in
// order need no seek; otherwise the session seeks first.
void playFrame(ShowSession& session, int32_t fps, int64_t frame);

// Draws a frame at time t of its own (update and draw); the session then stands at no frame.
void playFrameAt(ShowSession& session, int32_t t);

// Plays the whole timeline at `fps` as a seek would, from the start record, keeping a checkpoint
// before the first frame at or after every `everyCs` centiseconds of show time, and more where the
// walk draws (trails): one after every 10 drawn frames, so that a seek from a checkpoint draws
// few frames anywhere. Replaces the session's checkpoints; the session stands where the walk
// ended. Keeping checkpoints while playing (checkpointEveryCs) gathers the regular ones. `until`
// (show time) ends the walk earlier than the timeline's end.
void makeCheckpoints(ShowSession& session, int32_t fps, int32_t everyCs, int32_t until = -1);

// makeCheckpoints, telling `kept` of every checkpoint as it is kept (in ascending frames).
void makeCheckpoints(ShowSession& session, int32_t fps, int32_t everyCs, int32_t until,
                     const std::function<void(const Checkpoint&)>& kept);

// The pictures of a checkpoint, without the rest of its record: what another session that walked
// the same show at the same step and screen size kept there (another process, making checkpoints
// while this one plays: pictures are plain image bytes, the rest of a record is tied to the
// process's own loaded show).
struct CheckpointPictures {
    int64_t frame = 0;
    uint8_t picturesKept = 0;
    std::shared_ptr<const TargetPicture> pictures[kRenderTargetCount];
};

// Adds checkpoints at `fps` from their pictures: the rest of each record comes from an
// update-only walk of this session's show (over a thousand times faster than playing: a frame's
// state is the same whether it was drawn or not), which makes no GL call. Where the session stands
// and what its targets show are left as they were. Checkpoints of another step, and the walk that
// made them, are dropped first.
void addCheckpointPictures(ShowSession& session, int32_t fps, const std::vector<CheckpointPictures>& batch);

// The last time any event of the timeline is active (0 without events).
int32_t timelineEnd(const EventTimeline& timeline);
