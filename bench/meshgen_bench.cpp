// Mesh generator timings, without GL (display lists are GL driver work, not ours).
//
// - subdivide of a 12 x 12 sphere (240 faces) twice, linear and butterfly.
// - A model program of show size made here, until the shows' own model data lands: spheres,
//   cylinders, a loft, a deform, two smooth subdivisions and relaxing, through loadModels.
#include <benchmark/benchmark.h>

#include <vector>

#include "format/model_format.h"
#include "meshgen/mesh.h"
#include "meshgen/model.h"
#include "meshgen/modifiers.h"
#include "meshgen/shapes.h"
#include "texgen/texture.h"
#include "../tests/support/byte_builder.h"

namespace {

// Builds the shared butterfly weight table on first use only; both benchmarks call this before
// their timed loops, so the one-time build is never counted in an iteration.
void prepare() {
    if (!butterflyWeights.built) buildButterflyWeights();
}

// The argument selects the scheme (1 linear, 0 butterfly). Each iteration generates a fresh 12 x
// 12 sphere and frees it afterwards, so shape generation and release are timed along with the two
// subdivisions.
void subdivideSphereTwice(benchmark::State& state) {
    prepare();
    const bool linear = state.range(0) != 0;
    for (auto _ : state) {
        Mesh mesh{};
        mesh.kind = MESH_SPHERE;
        mesh.param1 = 12;
        mesh.param2 = 12;
        mesh.repeatU = mesh.repeatV = 1;
        generateShape(mesh);
        subdivide(mesh, linear);
        subdivide(mesh, linear);
        // Reading the last face keeps the subdivision results from being optimised away; the mesh
        // must have at least one face here.
        benchmark::DoNotOptimize(mesh.faces[mesh.faceCount - 1]);
        releaseMeshArrays(mesh);
    }
    state.SetLabel(linear ? "linear" : "butterfly");
}
BENCHMARK(subdivideSphereTwice)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Writes a model section byte by byte in the order loadModels reads it, with reals in the two-byte
// packed form.
struct Writer : ByteBuilder<Writer> {
    // PackedReal(2): the top half of an IEEE single.
    void real(float v) { ByteBuilder::real(v, 2); }
    // Writes twelve reals, three rows of four columns, with 0.5 wherever row equals column and
    // zero everywhere else, the fourth column included.
    void identity() {
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 4; ++k) real(r == k ? 0.5f : 0.0f);
    }
    // The common head of a shape record; the shape's own parameters are written by the caller
    // right after this call.
    void shape(int kind, int id, uint32_t flags) {
        u8(kind);
        u16(id);
        identity();
        u32(flags);
        u8(0);
    }
};

std::vector<uint8_t> showSizedModel() {
    Writer w;
    w.u8(1);
    w.u8(1);
    w.u16(9);
    w.shape(MESH_SPHERE, 1, SHAPE_TEXTURE);
    w.u8(3);
    w.u8(16);
    w.u8(16);
    w.shape(MESH_CYLINDER, 2, 0);
    w.u8(24);
    w.u8(4);
    w.u8(1);
    w.shape(MESH_ARC, 3, 0);
    w.u8(24);
    w.u16(360);
    w.shape(MESH_ARC, 4, 0);
    w.u8(12);
    w.u16(360);
    w.shape(MESH_LOFT, 5, 0);
    w.u16(3);
    w.u16(4);
    w.u8(MOD_SUBDIVIDE_SMOOTH);
    w.u16(1);
    w.u8(2);
    w.u8(MOD_TEXTURE_DEFORM);
    w.u32(0);
    w.u16(1);
    w.u8(DEFORM_SCALE);
    w.u8(DEFORM_CHANNEL_MEAN);
    w.u8(3);
    w.u8(DEFORM_SELECT_ALL);
    w.u8(0);
    w.u8(0xFF);
    w.real(1.3f);
    w.real(1.3f);
    w.real(1.3f);
    w.u8(MOD_RELAX);
    w.u16(5);
    w.u8(3);
    w.u8(MOD_SUBDIVIDE_LINEAR);
    w.u16(2);
    w.u8(1);
    return w.bytes;
}

// The texture is filled with the index times a constant, wrapping modulo 2^32 (index 1 gives
// 2654435761), so neighbouring pixels differ.
void largestModelProgram(benchmark::State& state) {
    prepare();
    const std::vector<uint8_t> section = showSizedModel();
    std::vector<uint32_t> pixels(256 * 256);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint32_t>(i * 2654435761u);
    TextureHandle texture{};
    texture.id = 3;
    texture.size = 256;
    texture.pixels = pixels.data();
    int32_t faces = 0;
    for (auto _ : state) {
        StreamCursor c(section.data(), section.size());
        Model* models = nullptr;
        int32_t count = loadModels(c, models, &texture, nullptr, 0, MeshBuildSettings{});
        if (c.failed()) state.SkipWithError(c.error.c_str());
        faces = 0;
        // Only the last iteration's face total survives, and only the first model's meshes are
        // counted.
        for (int32_t j = 0; j < models[0].meshCount; ++j) faces += models[0].meshes[j].faceCount;
        releaseModels(models, count);
    }
    state.counters["faces"] = faces;
}
BENCHMARK(largestModelProgram)->Unit(benchmark::kMillisecond);

}  // namespace
