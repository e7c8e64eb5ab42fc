// Finished textures of a project: a list of handles, the most recently finished first.
#pragma once

#include <cstdint>

#include "project/stream.h"

struct TextureHandle {
    uint32_t glTexture;
    int32_t id;
    int32_t subId;
    TextureHandle* next;
};

// The first handle from `head` on whose id and sub-id both match, or nullptr.
TextureHandle* findTexture(int32_t id, int32_t subId, TextureHandle* head);

// Reads and runs the texture section at the cursor. `quality` is -1 (sizes from the stream) or a
// setup-dialog quality index. Returns false with the cursor's error set if the section cannot be
// read.
bool buildTextures(StreamCursor& c, int32_t quality, TextureHandle*& head);
