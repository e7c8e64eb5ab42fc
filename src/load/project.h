// ShowProject: everything one ProjectStream builds, and the load sequence that builds it.
//
// The sections follow each other without headers: textures, polygon selections, models, worlds,
// then events. Every reader continues at the cursor where the previous one stopped. The load
// sequence sits above every subsystem whose section reader it calls: its whole job is to run them
// in their fixed order.
#pragma once

#include <cstdint>

#include "format/variant.h"
#include "project/progress.h"
#include "project/stream.h"
#include "timeline/timeline.h"

struct TextureHandle;
struct TextureSizeTable;
struct PolygonSelection;
struct Model;
struct ParticleQuads;
struct World;

// The project's events are its timeline (dispatchTimeline plays a ShowProject); the other
// sections are what the events draw from.
//
// Ownership: a ShowProject owns everything its load built, GL textures and display lists included,
// and only releaseProject frees it (the player never does: its projects live until the process
// ends, and GL objects go with the context). The section records are arrays and lists in the readers' own layout, which point into
// each other (objects at models and worlds, meshes at textures), so they are freed together, in
// one place, rather than each by a destructor. The event storage is the exception: vectors the
// timeline fills and frees itself, since nothing points into it from outside.
struct ShowProject : EventTimeline {
    TextureHandle* textures = nullptr;  // most recently built first
    PolygonSelection* selections = nullptr;
    Model* models = nullptr;
    World* worlds = nullptr;

    // Counts the load hands from one reader to the next; kept for showtool's report.
    int32_t selectionCount = 0;
    int32_t modelCount = 0;
    int32_t worldCount = 0;
};

// Everything a load depends on besides the stream. The load hands the texture, model and world
// readers what each needs; nothing of it stays in force after the load, except the variant, which
// it selects for the process (the readers and the event handlers ask for it).
struct ProjectLoadSettings {
    Variant variant = Variant::Kestrel;
    // -1: texture sizes from the stream's exponents; 0-2: the setup dialog's quality, which picks
    // each texture's size from `sizeTable` (marlin's main project).
    int32_t quality = -1;
    const TextureSizeTable* sizeTable = nullptr;
    // GL textures and display lists; off where there is no GL context to make them in.
    bool createGlObjects = true;
    // Called after each unit of load work; null reports nothing.
    LoadProgressHook progress = nullptr;
    // The particle quads of the show the project is loaded into, rebuilt for the largest emitter of
    // its worlds once they are read (before the events); null for a load that draws no particles.
    ParticleQuads* particleQuads = nullptr;
};

// Loads one project from the cursor. Returns the event count. A stream that cannot be read
// leaves the cursor's error set (with its byte offset); the project then holds what was read
// before the error.
int32_t loadProject(StreamCursor& c, const ProjectLoadSettings& settings, ShowProject& project);

// Frees everything a load built, also after a failed load, and deletes the GL textures and display
// lists it made: the context that made them must be current (a project loaded without GL objects
// has none). The player keeps its projects until the process ends.
void releaseProject(ShowProject& project);
