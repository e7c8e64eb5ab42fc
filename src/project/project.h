// ShowProject: everything one ProjectStream builds, and the load sequence that builds it.
//
// The sections follow each other without headers: textures, polygon selections, models, worlds,
// then events. Every reader continues at the cursor where the previous one stopped. The load
// sequence is the one place below the subsystems that calls up into their section readers: its
// whole job is to run them in their fixed order.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "project/stream.h"

struct TextureHandle;
struct PolygonSelection;
struct Model;
struct World;
struct TimelineEvent;

struct ShowProject {
    // Defined where TimelineEvent is complete.
    ShowProject();
    ~ShowProject();
    ShowProject(ShowProject&&) noexcept;
    ShowProject& operator=(ShowProject&&) noexcept;

    TextureHandle* textures = nullptr;  // most recently built first
    PolygonSelection* selections = nullptr;
    Model* models = nullptr;
    World* worlds = nullptr;
    TimelineEvent* events = nullptr;
    int32_t eventCount = 0;

    // Counts the load hands from one reader to the next; kept for showtool's report.
    int32_t selectionCount = 0;
    int32_t modelCount = 0;
    int32_t worldCount = 0;

    // Storage of the event array and of each event's parameter record.
    std::vector<TimelineEvent> eventStore;
    std::vector<std::unique_ptr<uint8_t[]>> eventParamStore;
};

// Loads one project from the cursor. quality is -1 (texture sizes from the stream) or a setup
// dialog quality index. Returns the event count. A stream that cannot be read leaves the cursor's
// error set (with its byte offset); the project then holds what was read before the error.
int32_t loadProject(StreamCursor& c, int32_t quality, ShowProject& project);

// Frees everything a load built, also after a failed load (tests and showtool; the player keeps its
// projects until the process ends). GL objects are left to the context.
void releaseProject(ShowProject& project);
