// What a ProjectStream or a SongModule from outside may ask for, and so what loading it costs at
// most. The gate (the authoring checker) refuses a file that asks for more; the shows' own data
// stay well inside every limit. The formats alone would allow far more (255 texture programs of
// 255 operators each, 255 subdivisions of a mesh, 65535 particles per emitter, 255 song units),
// which a file could use to make a load run for hours or exhaust memory.
//
// Times are for the release build on one core of the development machine; the sanitizer and fuzz
// builds are three to five times slower.
//
// | what a file asks for        | limit                                | costs at most                   |
// | --------------------------- | ------------------------------------ | ------------------------------- |
// | texture size                | 512 x 512 (exponent 4)               | 1 MiB per layer, 9 MiB in all   |
// | texture work                | 64 operators at 512 x 512 (smaller   | ~64 ms per operator: ~4 s,      |
// |                             | textures count by their area)        | 64 MiB of kept pixels           |
// | directional blur samples    | 32                                   | ~48 ms per operator at 512      |
// | crystallize, cells points   | 32 pairs, 64 points                  | ~61 ms, ~30 ms per operator     |
// | cross blur passes           | 16                                   | ~15 ms per operator at 512      |
// | mesh faces                  | 262,144 per mesh, 1,048,576 in all   | ~250 bytes a face: 256 MiB      |
// | subdivision levels          | 4 per mesh                           | 4^4 = 256 times the faces       |
// | relax passes                | 16 per record                        | 16 passes over the mesh         |
// | particles                   | 8,192 per emitter, 16,384 in all     | ~3.2 KiB each with trails:      |
// |                             |                                      | 52 MiB; one tick ~1 ms          |
// | events                      | 4,096                                | ~200 bytes each; one visit each |
// |                             |                                      | a frame                         |
// | particles visited by events | 65,536 a frame                       | ~4 ms a frame per 8,192 visits  |
// | song units                  | 64                                   | 705,600 bytes of mix buffer     |
// |                             |                                      | each: 45 MiB                    |
// | song rows                   | 16,384 per unit and in the header    | the data block, rows x columns  |
#pragma once

#include <cstdint>

// Texture programs build at most 512 x 512 (the workspace's size); the exponent is 0-4.
constexpr int32_t kLimitTextureSize = 512;

// A project's operators (the finishing operator included), each counted by its texture's area
// relative to 512 x 512: 64 operators at 512, 256 at 256, and so on. The shows use 28 at most.
// With the per-operator limits below no operator takes more than ~64 ms at 512, so a texture
// section costs at most ~4 s, and its kept pixel copies at most 64 MiB.
constexpr int32_t kLimitTextureWork = 64;

// OP_DIRECTIONAL_BLUR: samples per pixel (the shows use 8). Each costs ~1.5 ms at 512.
constexpr int32_t kLimitDirectionalBlurSamples = 32;
// OP_CRYSTALLIZE: half the point count (the shows use 30). Each pair costs ~1.9 ms at 512.
constexpr int32_t kLimitCrystallizePoints = 32;
// OP_CELLS: points (the shows use 20). Each costs ~0.5 ms at 512.
constexpr int32_t kLimitCellsPoints = 64;
// OP_CROSS_BLUR: passes (the shows use 3). Each costs ~0.9 ms at 512.
constexpr int32_t kLimitCrossBlurPasses = 16;

// Faces of one mesh after its subdivisions, as the checker bounds them from the shape's numbers
// (a sphere of R rings and S segments has at most 2 (R - 1) S, a subdivision multiplies them by
// four). A vertex, a face and its edges take ~250 bytes, so one mesh costs at most ~64 MiB.
constexpr int64_t kLimitMeshFaces = 262144;
// Faces of all meshes of a project together: ~256 MiB at most.
constexpr int64_t kLimitProjectFaces = 1048576;
// Subdivisions applied to one mesh, all records together (the shows use 2). Each multiplies the
// faces by four.
constexpr int32_t kLimitSubdivisionLevels = 4;
// Relax passes of one record (the shows use 2); each pass visits every vertex and its edges.
constexpr int32_t kLimitRelaxPasses = 16;

// Particles of one emitter (the shows use 320): the particle quads are sized for the largest.
constexpr int32_t kLimitEmitterParticles = 8192;
// Particles of all emitters of a project (the shows use 1,970). A particle with its trail takes
// ~3.2 KiB; every tick moves each one past every effector of its world.
constexpr int32_t kLimitProjectParticles = 16384;

// Events of a project (the shows use 180). Every frame visits each event once.
constexpr int32_t kLimitEvents = 4096;
// The particles that WorldUpdate and RenderWorld events visit on a frame when all are active:
// each such event visits every particle of its world (the shows: 6,540). Without this, 4,096
// events on one world of 16,384 particles would make one frame take minutes.
constexpr int32_t kLimitEventParticles = 65536;

// Units of a song, the SongTrack included (the shows use 32). Each has a mix buffer of 705,600
// bytes and renders every frame.
constexpr int32_t kLimitSongUnits = 64;
// Rows of one unit's track, and the song length the header gives (the shows use 2,048).
constexpr int32_t kLimitSongRows = 16384;
