// The timeline: timed events of a project, their section of the ProjectStream, and their dispatch
// once per frame.
//
// Show time is a signed count of centiseconds. Event rectangles in the stream are in units of 1/800
// of the window width and 1/600 of its height, y down; handlers get theirs in window pixels,
// origin top-left, y down.
#pragma once

#include <cstdint>

#include "format/events.h"
#include "project/stream.h"

struct ShowProject;
struct World;

struct EventRect {
    int32_t left, top, right, bottom;
};

// Handed to a handler for one call; the handler only reads it.
struct EventFrame {
    float progress;  // (t - start) / (end - start): 0 at start, 1 at end
    int32_t left, top, right, bottom;
    uint8_t wasActive;  // 0 on the first call of each active stretch
    int32_t timeMs;     // show time x 10
};

using EventHandler = void (*)(const EventFrame* frame, void* params);

struct TimelineEvent {
    int32_t start;  // first active show time
    int32_t end;    // last active show time (inclusive), greater than start
    int32_t type;
    int32_t layer;  // ordering byte of the stream; stored, never read by the player
    EventRect fromRect;
    EventRect toRect;
    void* params;
    uint8_t active;  // dispatched at the previous dispatchTimeline call of its project
    EventHandler handler;
};

// Parameter record of WorldUpdate (a, b) and RenderWorld (a, b, values): the world is resolved by
// id when the section is read (nullptr if no world has that id).
struct WorldEventParams {
    World* world;
    int32_t a;
    int32_t b;
    float values[4];  // RenderWorld only: four PackedReal(2) in stream order
};

// Parameter record of ResetParticles.
struct WorldRefParams {
    World* world;
};

// Handler tables of both variants, indexed by event type (kestrel 11 types, marlin 9).
extern const EventHandler kestrelEventHandlers[kEventTypeCountKestrel];
extern const EventHandler marlinEventHandlers[kEventTypeCountMarlin];

// The handler table of the current variant.
const EventHandler* eventHandlers();

// NoOp's handler: draws nothing. Types whose drawing comes with later subsystems use it too.
void handleNoOp(const EventFrame* frame, void* params);

// Reads the event section into the project's event array. Returns the event count; on a malformed
// section returns 0 with the cursor's error set.
int32_t loadEventSection(StreamCursor& c, World* worlds, int32_t worldCount, ShowProject& project);

// The rectangle and progress an event gets at show time t on a screen of the given size (t within
// the event's span). Pure: dispatchTimeline uses it, tests check it.
EventFrame computeEventFrame(const TimelineEvent& event, int32_t t, int32_t screenWidth, int32_t screenHeight);

// Runs every event of the project whose span contains t, in stored order.
void dispatchTimeline(int32_t t, ShowProject& project);

// Modelview identity, viewport the whole window, projection gluOrtho2D(0, w, h, 0); leaves the
// matrix mode at GL_PROJECTION.
void setPixelProjection();
