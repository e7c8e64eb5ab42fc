/*
 * Plays a show frame by frame at a step (fps) and seeks within it. buildPlan records, for each
 * frame, which render targets it writes and reads first, and which targets are live before it.
 * walk uses that plan to play a range update-only, drawing only the frames whose pictures a later
 * frame needs. seekToFrame starts each walk from the latest usable point: where the session
 * stands, a checkpoint, or the start record. Checkpoints come from playFrame as it passes regular
 * times, from makeCheckpoints walking the whole timeline, or from addCheckpointPictures, which
 * rebuilds records around pictures read elsewhere.
 */
#include "session/session.h"

#include <GL/gl.h>

#include <algorithm>

#include "format/effect_params.h"
#include "format/events.h"
#include "load/project.h"

namespace {

// Where a walk draws frames (a trail: every frame reads the one before), a checkpoint comes after
// at most this many drawn frames, looked at every kCheckpointStretch frames: a seek from it then
// draws about 20 frames at most.
constexpr int64_t kCheckpointStretch = 10;
// makeCheckpoints keeps an extra checkpoint once this many frames have been drawn since the last
// one.
constexpr int64_t kMostDrawnBetweenCheckpoints = 10;

uint8_t targetBit(const TimelineEvent& e, int offset) {
    // The target byte is read as signed. A value outside 0 .. kRenderTargetCount - 1, such as -1,
    // gives no bit, so that event touches no target.
    const int target = static_cast<int8_t>(static_cast<const uint8_t*>(e.params)[offset]);
    return target >= 0 && target < kRenderTargetCount ? static_cast<uint8_t>(1u << target) : 0;
}

void buildPlan(ShowSession& s, int32_t fps) {
    // Rebuilt only when the step changes. frames covers every frame up to the one on screen at the
    // last event's end.
    if (s.planFps == fps) return;
    const EventTimeline& timeline = *s.show;
    const int64_t frames = frameOnScreenAt(timelineEnd(timeline), fps) + 1;
    s.use.assign(static_cast<size_t>(frames), TargetUse{});
    for (int64_t f = 0; f < frames; ++f) s.use[static_cast<size_t>(f)] = frameTargetUse(timeline, frameTime(f, fps));
    // One extra entry, 0 past the end. Going backward, live[f] = readsFirst[f] | (live[f+1] &
    // ~writes[f]). Say frame 5 reads target 0 first and frame 3 only writes it: bit 0 is live
    // before frames 4 and 5, but not before frame 3.
    s.live.assign(static_cast<size_t>(frames) + 1, 0);
    for (int64_t f = frames - 1; f >= 0; --f) {
        const TargetUse& u = s.use[static_cast<size_t>(f)];
        s.live[static_cast<size_t>(f)] =
            static_cast<uint8_t>(u.readsFirst | (s.live[static_cast<size_t>(f) + 1] & ~u.writes));
    }
    s.planFps = fps;
}

TargetUse useOf(const ShowSession& s, int64_t frame) {
    // Frames past the plan use no target and have none live.
    return frame < static_cast<int64_t>(s.use.size()) ? s.use[static_cast<size_t>(frame)] : TargetUse{};
}

uint8_t liveBefore(const ShowSession& s, int64_t frame) {
    return frame < static_cast<int64_t>(s.live.size()) ? s.live[static_cast<size_t>(frame)] : 0;
}

// Plays frames from .. to - 1 at fps from where the state stands, drawing those whose picture is
// wanted before frame `to`.
void walk(ShowSession& s, int32_t fps, int64_t from, int64_t to) {
    std::vector<uint8_t> draw(static_cast<size_t>(to - from), 0);
    uint8_t wanted = liveBefore(s, to);
    // Walks back from `to`. A frame is drawn when it writes a wanted target; its writes are then
    // satisfied and its first reads become wanted. For to = 10 with target 0 live: if frame 8 is
    // ScaleFeedback on 0, it is drawn and 0 stays wanted. If frame 7 grabs into 0, it is drawn and
    // nothing is wanted, so frames 0-6 are update-only.
    for (int64_t f = to - 1; f >= from && wanted; --f) {
        const TargetUse u = useOf(s, f);
        if (!(u.writes & wanted)) continue;
        draw[static_cast<size_t>(f - from)] = 1;
        wanted = static_cast<uint8_t>((wanted & ~u.writes) | u.readsFirst);
    }
    for (int64_t f = from; f < to; ++f) {
        const bool drawn = draw[static_cast<size_t>(f - from)] != 0;
        playShowFrame(frameTime(f, fps), *s.show, *s.render, drawn ? FramePass::UpdateAndDraw : FramePass::UpdateOnly);
        // Counted into lastSeek, which each caller resets before walking.
        ++(drawn ? s.lastSeek.framesDrawn : s.lastSeek.framesUpdated);
    }
    s.fps = fps;
    s.nextFrame = to;
}

void keepCheckpoint(ShowSession& s);
bool isCheckpointFrame(int64_t frame, int32_t fps, int32_t everyCs);

}  // namespace

// Truncating: frame 7 at 30 fps is 700 / 30 = 23 cs.
int32_t frameTime(int64_t frame, int32_t fps) { return static_cast<int32_t>(frame * 100 / fps); }

int64_t firstFrameAtOrAfter(int32_t t, int32_t fps) {
    // trunc(k x 100 / fps) >= t exactly when k x 100 >= t x fps.
    return (static_cast<int64_t>(t) * fps + 99) / 100;
}

int64_t frameOnScreenAt(int32_t t, int32_t fps) {
    // trunc(k x 100 / fps) <= t exactly when k x 100 < (t + 1) x fps.
    return (static_cast<int64_t>(t + 1) * fps - 1) / 100;
}

int32_t timelineEnd(const EventTimeline& timeline) {
    int32_t end = 0;
    // Event ends are inclusive, as in frameTargetUse.
    for (int32_t i = 0; i < timeline.eventCount; ++i) end = std::max(end, timeline.events[i].end);
    return end;
}

namespace {

// What one event does to the render targets, added to `use` after the events before it in its frame.
void addEventTargetUse(const TimelineEvent& e, TargetUse& use) {
    const uint8_t* p = static_cast<const uint8_t*>(e.params);
    switch (static_cast<EventType>(e.type)) {
    case EventType::GrabFrame: use.writes |= targetBit(e, GRAB_TARGET); break;
    case EventType::ScaleFeedback: {
        if (p[FEEDBACK_FIRST_COUNT] == 0) break;  // no pass: it neither reads nor copies
        const uint8_t bit = targetBit(e, FEEDBACK_TARGET);
        // Reads the earlier picture only when no earlier event in the same frame already wrote
        // this target; otherwise it reads this frame's copy.
        if (!(use.writes & bit)) use.readsFirst |= bit;
        use.writes |= bit;
        break;
    }
    case EventType::Blur:
        // Blur and self-modulation count only as writes, and only with a nonzero pass count.
        if (p[FEEDBACK_FIRST_COUNT] != 0) use.writes |= targetBit(e, FEEDBACK_TARGET);
        break;
    case EventType::SelfModulate:
        if (p[FEEDBACK_FIRST_COUNT] + p[FEEDBACK_SECOND_COUNT] != 0) use.writes |= targetBit(e, FEEDBACK_TARGET);
        break;
    default: break;
    }
}

}  // namespace

TargetUse frameTargetUse(const EventTimeline& timeline, int32_t t) {
    TargetUse use;
    for (int32_t i = 0; i < timeline.eventCount; ++i) {
        const TimelineEvent& e = timeline.events[i];
        // Active from start to end inclusive, taken in stored order, which decides readsFirst
        // within a frame.
        if (t >= e.start && t <= e.end) addEventTargetUse(e, use);
    }
    return use;
}

uint8_t targetsWritten(const EventTimeline& timeline) {
    TargetUse use;
    // No time test: the union over every event.
    for (int32_t i = 0; i < timeline.eventCount; ++i) addEventTargetUse(timeline.events[i], use);
    return use.writes;
}

void playShowFrame(int32_t t, ShowProject& project, ShowRenderState& render, FramePass pass) {
    if (pass == FramePass::UpdateAndDraw) {
        // The scissor is off for the clear so the whole framebuffer is cleared. An update-only
        // pass skips GL here and forwards the pass to dispatchTimeline.
        glDisable(GL_SCISSOR_TEST);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
    }
    dispatchTimeline(t, project, render.context(), pass);
}

void openSession(ShowSession& session, ShowProject& project, ShowRenderState& render) {
    // Resetting drops the plan and any checkpoints. kBeforeFirstFrame lets the first seek at any
    // step continue from frame 0 without restoring.
    session = ShowSession{};
    session.show = &project;
    session.render = &render;
    session.fps = kBeforeFirstFrame;
    takeStartRecord(project, render, session.start);
}

void seekToFrame(ShowSession& s, int32_t fps, int64_t frame) {
    buildPlan(s, fps);
    s.lastSeek = SeekReport{};
    const bool inStep = s.fps == fps || s.fps == kBeforeFirstFrame;
    // -1 when the session cannot continue: another step, a frame after a drawn-at-own-time frame,
    // or a target behind where it stands.
    int64_t from = inStep && s.nextFrame <= frame ? s.nextFrame : -1;
    const Checkpoint* best = nullptr;
    if (s.checkpointFps == fps)
        for (const Checkpoint& c : s.checkpoints)
            if (c.frame <= frame && c.frame > from) best = &c;
    if (best) {
        restorePlaybackRecord(best->record, *s.show, *s.render);
        from = best->frame;
        s.lastSeek.restored = true;
    } else if (from < 0) {
        // Neither usable: the start record, which also makes every target imageless.
        restorePlaybackRecord(s.start, *s.show, *s.render);
        from = 0;
        s.lastSeek.restored = true;
    }
    s.lastSeek.fromFrame = from;
    walk(s, fps, from, frame);
}

void seek(ShowSession& session, int32_t t, int32_t fps) { seekToFrame(session, fps, firstFrameAtOrAfter(t, fps)); }

void playFrame(ShowSession& session, int32_t fps, int64_t frame) {
    // A kBeforeFirstFrame session passes only when asked for frame 0. After playFrameAt (fps 0),
    // any real step seeks.
    if ((session.fps != fps && session.fps != kBeforeFirstFrame) || session.nextFrame != frame)
        seekToFrame(session, fps, frame);
    playShowFrame(frameTime(frame, fps), *session.show, *session.render, FramePass::UpdateAndDraw);
    session.fps = fps;
    session.nextFrame = frame + 1;
    // A checkpoint stands before the next frame, so frame + 1 is tested. The plan is built here
    // because keepCheckpoint needs `live` and no seek may have built it.
    if (session.checkpointEveryCs > 0 && isCheckpointFrame(frame + 1, fps, session.checkpointEveryCs)) {
        buildPlan(session, fps);
        keepCheckpoint(session);
    }
}

void playFrameAt(ShowSession& session, int32_t t) {
    playShowFrame(t, *session.show, *session.render, FramePass::UpdateAndDraw);
    // With fps 0, the next playFrame at any step seeks.
    session.fps = 0;
}

namespace {

// Keeps a checkpoint before the frame the session stands at (at its step), with the pictures of the
// targets live there; a picture is shared with the previous checkpoint's when no frame between
// them copied into the target.
void keepCheckpoint(ShowSession& s) {
    if (s.checkpointFps != s.fps) {
        // Checkpoints of another step cannot serve this one and are dropped.
        s.checkpoints.clear();
        s.checkpointFps = s.fps;
    }
    const int64_t frame = s.nextFrame;
    auto at = std::lower_bound(s.checkpoints.begin(), s.checkpoints.end(), frame,
                               [](const Checkpoint& c, int64_t f) { return c.frame < f; });
    // An existing checkpoint at this frame is kept as it is.
    if (at != s.checkpoints.end() && at->frame == frame) return;
    Checkpoint c;
    c.frame = frame;
    takePlaybackRecord(*s.show, *s.render, c.record);
    const uint8_t live = liveBefore(s, frame);
    uint8_t fresh = live;
    if (at != s.checkpoints.begin()) {
        const Checkpoint& previous = *(at - 1);
        uint8_t written = 0;
        for (int64_t f = previous.frame; f < frame; ++f) written |= useOf(s, f).writes;
        for (int i = 0; i < kRenderTargetCount; ++i) {
            const uint8_t bit = static_cast<uint8_t>(1u << i);
            // Shared only if the target is live here, unwritten since the previous checkpoint, and
            // kept there.
            if ((live & bit) && !(written & bit) && (previous.record.picturesKept & bit)) {
                c.record.pictures[i] = previous.record.pictures[i];
                c.record.picturesKept |= bit;
                fresh &= static_cast<uint8_t>(~bit);
            }
        }
    }
    // Only live targets get pictures. A target not live is written before it is read, so restore
    // may leave its image alone.
    keepTargetPictures(c.record, fresh, s.pictureScratch);
    s.checkpoints.insert(at, std::move(c));
}

bool isCheckpointFrame(int64_t frame, int32_t fps, int32_t everyCs) {
    // The first frame at or after a multiple of everyCs (past 0, which the start record holds).
    const int32_t t = frameTime(frame, fps);
    // With everyCs 100 at 30 fps, frame 30 (100 cs) is the first at or after 100, so it qualifies.
    // Frame 31 (103 cs) maps to 100 too, but that first frame is 30, so it does not. Frames 0-29
    // give a multiple of 0.
    const int32_t multiple = t / everyCs * everyCs;
    return multiple > 0 && firstFrameAtOrAfter(multiple, fps) == frame;
}

}  // namespace

void makeCheckpoints(ShowSession& s, int32_t fps, int32_t everyCs, int32_t until) {
    makeCheckpoints(s, fps, everyCs, until, {});
}

void makeCheckpoints(ShowSession& s, int32_t fps, int32_t everyCs, int32_t until,
                     const std::function<void(const Checkpoint&)>& kept) {
    s.checkpoints.clear();
    s.checkpointFps = fps;
    buildPlan(s, fps);
    // Checkpoints were cleared and checkpointFps set to this step, so keepCheckpoint keeps them.
    // Each new one is the latest, which lets the callback use back().
    restorePlaybackRecord(s.start, *s.show, *s.render);
    s.fps = fps;
    s.nextFrame = 0;
    const int64_t end = frameOnScreenAt(until >= 0 ? until : timelineEnd(*s.show), fps) + 1;
    int32_t regularTime = everyCs;
    int64_t regular = firstFrameAtOrAfter(regularTime, fps);
    int64_t drawnSince = 0;
    // Walked a stretch at a time, each walk wanting what is live where it ends, so that the pictures
    // there are right wherever a checkpoint is kept.
    for (int64_t stretch = kCheckpointStretch; s.nextFrame < end;) {
        // Stops at every kCheckpointStretch frames, at each regular checkpoint frame and at the
        // end. At 30 fps with everyCs 100: walks 0-10, 10-20, 20-30, then a checkpoint at 30.
        const int64_t frame = std::min({stretch, regular, end});
        s.lastSeek = SeekReport{};
        walk(s, fps, s.nextFrame, frame);
        drawnSince += s.lastSeek.framesDrawn;
        if (frame == regular || drawnSince >= kMostDrawnBetweenCheckpoints) {
            keepCheckpoint(s);
            drawnSince = 0;
            if (kept) kept(s.checkpoints.back());
        }
        if (frame == stretch) stretch += kCheckpointStretch;
        while (regular <= frame) regular = firstFrameAtOrAfter(regularTime += everyCs, fps);
    }
    // Cleared so the walk's counts are not reported as a seek.
    s.lastSeek = SeekReport{};
}

void addCheckpointPictures(ShowSession& s, int32_t fps, const std::vector<CheckpointPictures>& batch) {
    if (batch.empty()) return;
    // A batch at another step drops the current checkpoints, and the feed walk restarts below.
    const bool newStep = s.checkpointFps != fps;
    if (newStep) {
        s.checkpoints.clear();
        s.checkpointFps = fps;
    }
    std::vector<const CheckpointPictures*> order;
    for (const CheckpointPictures& c : batch) order.push_back(&c);
    // Sorted so the feed walk only moves forward through the batch.
    std::sort(order.begin(), order.end(),
              [](const CheckpointPictures* a, const CheckpointPictures* b) { return a->frame < b->frame; });

    // The session's own state goes aside without its pictures: an update-only walk leaves the
    // render targets' images alone, and a record without pictures restores none.
    PlaybackRecord own;
    takePlaybackRecord(*s.show, *s.render, own);
    const int32_t ownFps = s.fps;
    const int64_t ownNext = s.nextFrame;
    // The feed restarts when there is no walk yet, the step changed, or the batch begins before
    // the feed stands. The start record is copied without pictures, so restoring it makes no GL
    // call.
    if (s.feedFrame < 0 || newStep || order.front()->frame < s.feedFrame) {
        s.feedRecord = s.start;
        s.feedRecord.picturesKept = 0;
        for (auto& picture : s.feedRecord.pictures) picture.reset();
        s.feedFrame = 0;
    }
    restorePlaybackRecord(s.feedRecord, *s.show, *s.render);
    for (const CheckpointPictures* c : order) {
        for (; s.feedFrame < c->frame; ++s.feedFrame)
            playShowFrame(frameTime(s.feedFrame, fps), *s.show, *s.render, FramePass::UpdateOnly);
        Checkpoint checkpoint;
        checkpoint.frame = c->frame;
        takePlaybackRecord(*s.show, *s.render, checkpoint.record);
        checkpoint.record.picturesKept = c->picturesKept;
        // The walked state plus the pictures given. A checkpoint already at that frame is replaced
        // below.
        for (int i = 0; i < kRenderTargetCount; ++i) checkpoint.record.pictures[i] = c->pictures[i];
        auto at = std::lower_bound(s.checkpoints.begin(), s.checkpoints.end(), c->frame,
                                   [](const Checkpoint& k, int64_t f) { return k.frame < f; });
        if (at != s.checkpoints.end() && at->frame == c->frame) *at = std::move(checkpoint);
        else s.checkpoints.insert(at, std::move(checkpoint));
    }
    // Saved so the next batch walks on from the last frame here. The session's own state, which
    // has no pictures, then comes back without touching the targets.
    takePlaybackRecord(*s.show, *s.render, s.feedRecord);
    restorePlaybackRecord(own, *s.show, *s.render);
    s.fps = ownFps;
    s.nextFrame = ownNext;
}
