// The model section: model programs whose records create shapes, group earlier meshes, carry
// explicit geometry or modify earlier meshes, executed one by one as they are read.
//
// Layout (format/model_format.h): count byte n, then n models of (id u8, record count u16,
// records). A record can refer only to meshes that come before it in the same model: a group
// member, loft path or section or modifier target whose id resolves to no earlier slot (missing,
// or only the record's own or a later, unloaded slot) is taken as missing: a null reference for
// groups and lofts, a skipped modifier.
//
// The player trusts its streams, but showtool loads files with the same reader, so the few faults
// that would index out of bounds or run away are refused with the cursor's error: a blend source
// index above 8, a deform channel above 4, a selection index without its selection, explicit face
// indices outside the mesh's vertices, negative explicit counts, a subdivision that would pass
// kMaxSubdividedFaces faces, and a stream that ends early.
#pragma once

#include <cstdint>

#include "meshgen/mesh.h"
#include "meshgen/selection.h"
#include "project/progress.h"
#include "project/stream.h"

struct TextureHandle;

// Subdivision refuses to grow a mesh past this many faces (four times per step): the show data
// stays far below it, and a file asking for more would only exhaust memory.
constexpr int32_t kMaxSubdividedFaces = 1 << 20;

// How a load builds the model section; the load hands these down, and nothing keeps them after.
struct MeshBuildSettings {
    // Off (unit tests, showtool's model command): meshes are built without a GL context, no
    // display list is reserved or compiled, and every list name stays 0.
    bool createDisplayLists = false;
    // Called after each model with the load's progress; null reports nothing.
    LoadProgressHook progress = nullptr;
};

// Reads and runs the model section: builds every model, reports load progress 0.8 + 0.1 i / n after
// model i, and in marlin compiles each model's pass lists. Returns the number of models allocated
// (release them with releaseModels even after a failure). Needs buildButterflyWeights to have run
// for smooth subdivision (it builds the table itself if not).
int32_t loadModels(StreamCursor& c, Model*& models, TextureHandle* textures, PolygonSelection* selections,
                   int32_t selectionCount, const MeshBuildSettings& settings);

// Checks the section at the cursor without building anything and leaves the cursor after it;
// false with the cursor's error set on the first fault. Subdivision sizes are checked only when
// building.
bool validateModelSection(StreamCursor& c, int32_t selectionCount);

// The first of the `count` models whose id equals `id`, or nullptr.
Model* findModel(Model* models, int32_t id, int32_t count);

// marlin: compiles the model's two pass lists (depth-writing pass, then the other pass) as the
// scene renderer draws the model, with each mesh's own colour. Does nothing without display lists.
void compilePassLists(Model& model);
