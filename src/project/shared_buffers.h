// Buffers shared by every project load: the texture generator's workspace and scratch image, and
// the particle quad buffers, rebuilt for each project from the largest emitter of its worlds.
#pragma once

#include <cstdint>
#include <vector>

#include "texgen/workspace.h"

constexpr int kScratchImageBytes = 512 * 512 * 4;
// Floats per particle vertex in GL_T2F_C4F_N3F_V3F: s, t; r, g, b, a; normal; position.
constexpr int kParticleVertexFloats = 12;

struct SharedBuffers {
    TextureWorkspace textureWorkspace;   // eight 512 x 512 layers
    std::vector<uint32_t> scratchImage;  // one 512 x 512 RGBA8 image

    // Largest particle count of any emitter in the worlds of the project being loaded; set by the
    // world section reader, which starts it at 0.
    int32_t particleCapacity = 0;
    std::vector<uint32_t> particleIndices;  // 0, 1, ..., 4 * capacity - 1
    std::vector<float> particleVertices;    // capacity quads x 4 vertices x 12 floats
};

extern SharedBuffers sharedBuffers;

// Allocates the buffers that live for the whole run; call once before the first project load.
void createSharedBuffers();
// Replaces the particle quad buffers with ones sized for `particleCapacity`.
void buildParticleQuadBuffers();
// Frees everything (tests).
void resetSharedBuffers();
