// The warm-up: before the show's first frame, every GL driver path the show will use is taken
// once, so that no frame of the show is the first to use one.
//
// Mesa's software rasteriser builds and compiles code for each new combination of GL state the
// first time something is drawn with it (a blend, a texture set-up, a lighting set-up, a frame
// copy, point and line drawing): tens of milliseconds each, which inside the show were hitches of
// 20 to 70 ms (the first frame, the first blur, the first feedback copy). The warm-up pays for
// them during preparation instead: it plays frames of the main project's own timeline at a few
// show times that together touch every way the show draws, each frame drawn as the show draws one,
// into the back buffer without swapping it, then clears the buffer and puts back everything
// playing changed (session/playback_record.h). Frame copies go to scratch render targets, made as
// the show's own and deleted afterwards, so the show's targets hold no image until the show's
// first copy, as without the warm-up. The show then plays exactly, byte for byte, as it would
// have without it.
#pragma once

#include <cstdint>
#include <vector>

struct EventTimeline;
struct ShowProject;
struct ShowRenderState;

// A span of show time in centiseconds, both ends included (as an event's).
struct ShowSpan {
    int32_t start, end;
};

// The fewest show times, ascending, such that every span holds one of them: taken greedily, each
// the end of the first-ending span that no earlier time falls in. No spans, no times.
std::vector<int32_t> stabbingTimes(std::vector<ShowSpan> spans);

// The show times the warm-up plays at. Events that draw alike are grouped, and the times fall in
// at least one event of every group: a RenderWorld draws the same meshes, lights and emitters
// whenever its world is drawn (only their places and colours change), so the renders of one world
// are one group; a screen effect draws like every other of its type whose parameter record is the
// same apart from its colours and the bytes its handler never reads (the colours change from frame
// to frame anyway; the blend, target and passes do not); the credits are one group. NoOp, WorldUpdate and ResetParticles draw
// nothing. Each world's first render is taken first, then the first of each group whose events
// none of those times falls in.
std::vector<int32_t> warmUpTimes(const EventTimeline& timeline);

// At each warm-up time T, frames at T - step and T (not before 0): an effect that reads a render
// target before the frame's grab fills it reads it empty on the first frame and filled on the
// next, as at the start of the effect in the show. Before each frame, every emitter of a world
// rendered then that has no live particle is given one, so that its trails and sprites are drawn.
inline constexpr int32_t kWarmUpFramesPerTime = 2;
inline constexpr int32_t kWarmUpFrameStep = 3;  // centiseconds

// Plays the warm-up of the main project with its show's render state and leaves no trace of it in
// either. Needs the show's GL context current at the show's size, the project loaded, the render
// targets made and the scissor band set: the last step of the preparation.
void warmUpShow(ShowProject& project, ShowRenderState& render);
