// The texture section of a ProjectStream: texture programs run on the workspace and finished as
// GL textures, kept in a list per project with the most recently finished first.
//
// Section layout: a count byte T, then T programs of (size exponent, operator count, id) followed
// by their operators (see format/texture_ops.h). Each program starts from eight opaque black
// layers; OP_FINISH turns its target layer into a mipmapped GL texture named by (id, sub-id) and,
// when its keep flag is set, keeps a copy of the pixels for the mesh generator.
#pragma once

#include <cstdint>

#include "project/progress.h"
#include "project/stream.h"

struct TextureHandle {
    uint32_t glName = 0;         // 0 when GL textures are not being made
    uint32_t* pixels = nullptr;  // kept copy of the finished layer (size x size), or nullptr
    int32_t id = 0;
    int32_t subId = 0;
    int32_t size = 0;
    TextureHandle* next = nullptr;
};

// Sizes by texture program index and setup-dialog quality (0 Low, 1 Medium, 2 High); a show that
// builds its main project by quality carries one.
struct TextureSizeTable {
    const int32_t (*sizes)[3];
    int32_t count;
};

// How a load builds one texture section; the load hands these down, and nothing keeps them after.
struct TextureBuildSettings {
    // -1: sizes from the stream's exponents; 0-2: a setup-dialog quality, which picks each
    // program's size from `sizeTable`.
    int32_t quality = -1;
    const TextureSizeTable* sizeTable = nullptr;
    // Off (unit tests, showtool's pixel commands): the pixel pipeline runs without a GL context and
    // every handle's glName stays 0.
    bool createGlTextures = false;
    // Called after each operator with the load's progress; null reports nothing.
    LoadProgressHook progress = nullptr;
};

// The first handle from `head` on whose id and sub-id both match, or nullptr.
TextureHandle* findTexture(int32_t id, int32_t subId, TextureHandle* head);

// The generator's workspace (eight 512 x 512 layers and the operators' own buffers) and its
// scratch image, allocated once for the whole run. buildTextures allocates them on first use; the
// player allocates them up front, before any project loads. Freeing them is for tests.
void prepareTextureWorkspace();
void releaseTextureWorkspace();
// The workspace as the last program left it (tests).
const struct TextureWorkspace& textureWorkspace();

// Reads and runs the texture section at the cursor on the generator's workspace, with the sizes
// `settings` picks. The whole
// section is checked before anything runs: an opcode the variant lacks, a layer, byte or size out
// of range, a parameter outside its operator's limits or a stream that ends early returns false
// with the cursor's error set, and no texture is built. After each operator it reports load
// progress 0.8 * (i + j / operatorCount) / T.
bool buildTextures(StreamCursor& c, const TextureBuildSettings& settings, TextureHandle*& head);

// Checks the section at the cursor without running it and leaves the cursor after it; false with
// the cursor's error set on the first fault.
bool validateTextureSection(StreamCursor& c, const TextureBuildSettings& settings);

// Frees a handle list, its kept pixels and the GL textures it made (those need the context that
// made them to be current).
void releaseTextures(TextureHandle*& head);

// Called after every finished texture with the target layer's pixels; showtool uses it to write
// the layers. Null by default.
struct TextureObserver {
    // After OP_FINISH, with the handle just made and the finished layer.
    void (*finished)(void* user, const TextureHandle& handle, const uint32_t* pixels) = nullptr;
    // After the last operator of texture program `index`, with the workspace's eight layers.
    void (*programDone)(void* user, int index, int32_t id, int32_t size, uint32_t* const* layers) = nullptr;
    // After each operator `step` of program `index` (OP_FINISH included), with the opcode, the
    // layer it wrote and the workspace's eight layers: the viewer's texture inspector.
    void (*stepDone)(void* user, int index, int step, int32_t opcode, int32_t target, int32_t size,
                     uint32_t* const* layers) = nullptr;
    void* user = nullptr;
};

// buildTextures with an observer.
bool buildTexturesObserved(StreamCursor& c, const TextureBuildSettings& settings, TextureHandle*& head,
                           const TextureObserver& observer);
