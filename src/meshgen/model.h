// Models built by the model section, and polygon selections read by the selection section.
#pragma once

#include <cstdint>

#include "project/stream.h"

struct TextureHandle;

struct PolygonSelection {
    int32_t ruleCount;
};

struct Model {
    int32_t id;
};

// Reads the selection section. Returns the number of selections; sets the cursor's error if the
// section cannot be read.
int32_t loadSelections(StreamCursor& c, PolygonSelection*& selections);

// Reads and runs the model section. Returns the number of models.
int32_t loadModels(StreamCursor& c, Model*& models, TextureHandle* textures, PolygonSelection* selections,
                   int32_t selectionCount);

// The first of the `count` models whose id equals `id`, or nullptr.
Model* findModel(Model* models, int32_t id, int32_t count);
