// The timeline: timed events of a project, their section of the ProjectStream, and their dispatch
// once per frame.
//
// Show time is a signed count of centiseconds. Event rectangles in the stream are in units of 1/800
// of the window width and 1/600 of its height, y down; handlers get theirs in window pixels,
// origin top-left, y down.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "format/event_contract.h"
#include "format/events.h"
#include "project/stream.h"

struct World;

struct EventRect {
    int32_t left, top, right, bottom;
};

struct TimelineEvent {
    int32_t start;  // first active show time
    int32_t end;    // last active show time (inclusive), greater than start
    int32_t type;
    int32_t layer;  // ordering byte of the stream; stored, never read by the player
    EventRect fromRect;
    EventRect toRect;
    void* params;
    uint8_t active;  // dispatched at the previous dispatchTimeline call of its project
    // The event type's two halves (either may be null): `update` brings the playback state to the
    // frame's time and touches no GL; `draw` only draws, from that state. A frame draws event by
    // event, each update followed by its draw, since a later event's update may change what an
    // earlier one draws from (the last camera, a render target's rectangle).
    EventHandler update;
    EventHandler draw;
};

// The halves of each event type, indexed by type; null where a type has no such half. marlin knows
// the first kEventTypeCountMarlin of them (the reader refuses the others).
extern const EventHandler eventUpdateTable[kEventTypeCountKestrel];
extern const EventHandler eventDrawTable[kEventTypeCountKestrel];

// The events of one project, in stored order, as the event section reader builds them.
struct EventTimeline {
    TimelineEvent* events = nullptr;
    int32_t eventCount = 0;
    std::vector<TimelineEvent> eventStore;                    // storage of `events`
    std::vector<std::unique_ptr<uint8_t[]>> eventParamStore;  // each event's parameter record
    // Not the loaded show's but a viewer's choice (muted layers): an event whose entry is not 0 is
    // updated as always, so the playback state stays that of the show, but not drawn. Empty: every
    // event draws.
    std::vector<uint8_t> drawHidden;
};

// Reads the event section into the timeline's event array. Returns the event count; on a malformed
// section returns 0 with the cursor's error set and the timeline empty.
int32_t loadEventSection(StreamCursor& c, World* worlds, int32_t worldCount, EventTimeline& timeline);

// The rectangle and progress an event gets at show time t on a screen of the given size (t within
// the event's span). Pure: dispatchTimeline uses it, tests check it.
EventFrame computeEventFrame(const TimelineEvent& event, int32_t t, int32_t screenWidth, int32_t screenHeight);

// How much of a frame is played: the updates alone (no GL call at all), or updates and drawing.
enum class FramePass : uint8_t { UpdateOnly, UpdateAndDraw };

// Runs every event of the timeline whose span contains t, in stored order: its update, then (when
// drawing, and the event is not in `drawHidden`) its draw in its pixel projection, inside a push and pop of every GL attribute. An
// update-only frame leaves the playback state exactly as a drawn one does. Every handler gets
// `context`: the render state of the loaded show the timeline belongs to.
void dispatchTimeline(int32_t t, EventTimeline& timeline, const RenderContext& context,
                      FramePass pass = FramePass::UpdateAndDraw);

// Modelview identity, viewport the whole window, projection gluOrtho2D(0, w, h, 0); leaves the
// matrix mode at GL_PROJECTION.
void setPixelProjection();
