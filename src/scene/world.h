// Worlds: lights, cameras, object hierarchies, clips and particle systems.
#pragma once

#include <cstdint>

#include "project/stream.h"

struct Model;
struct TextureHandle;

struct World {
    int32_t id;
};

// Reads the world section. Returns the number of worlds; sets the cursor's error if the section
// cannot be read. Sets the particle capacity of the shared quad buffers.
int32_t loadWorlds(StreamCursor& c, World*& worlds, Model* models, TextureHandle* textures, int32_t modelCount);

// The first of the `count` worlds whose id equals `id`, or nullptr.
World* findWorld(World* worlds, int32_t id, int32_t count);
