#include "project/shared_buffers.h"

#include <cstddef>

namespace {

// Texture coordinates of a particle quad's four corners, in vertex order.
constexpr float kCornerS[4] = {0, 1, 1, 0};
constexpr float kCornerT[4] = {0, 0, 1, 1};

}  // namespace

SharedBuffers sharedBuffers;

void createSharedBuffers() {
    sharedBuffers.textureWorkspace = TextureWorkspace(kTextureCapacity);
    sharedBuffers.scratchImage.assign(kScratchImageBytes / 4, 0);
}

void buildParticleQuadBuffers() {
    std::size_t vertexCount = 4 * static_cast<std::size_t>(sharedBuffers.particleCapacity);
    std::vector<uint32_t>& indices = sharedBuffers.particleIndices;
    indices.resize(vertexCount);
    for (std::size_t i = 0; i < vertexCount; ++i) indices[i] = static_cast<uint32_t>(i);

    // The particle renderer fills the other ten floats of every vertex each frame.
    std::vector<float>& vertices = sharedBuffers.particleVertices;
    vertices.assign(vertexCount * kParticleVertexFloats, 0.0f);
    for (std::size_t v = 0; v < vertexCount; ++v) {
        vertices[v * kParticleVertexFloats + 0] = kCornerS[v % 4];
        vertices[v * kParticleVertexFloats + 1] = kCornerT[v % 4];
    }
}

void resetSharedBuffers() { sharedBuffers = SharedBuffers{}; }
