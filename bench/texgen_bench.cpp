// Texture generator timings.
//
// - Every operator alone at 256 and 512 on a coloured, textured input (smooth noise of its own in
//   each byte, and likewise in the layers the operator reads as maps and sources), restored before
//   every iteration outside the timed part, so that no operator runs on what earlier iterations
//   left. Each reports `x_memcpy`: its median time over that of one memcpy of the layer, measured
//   in the same iterations (interleaved, so both see the same load on the machine).
// - The copy-and-merge cycle every operator pays around itself (the target layer copied into the
//   scratch image, the result merged back with CombineAdd into all four bytes), with the same ratio.
// - OP_CELLS and OP_CRYSTALLIZE with 255 points at 512, next to a plain nearest-point loop over
//   the same points with packed double square roots (two pixels per instruction).
// - Whole texture sections: the embedded main streams of both shows, and a section of show size
//   made here (30 programs at 256 and 512 of the operators' usual mix) until the shows' own data
//   lands.
#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "format/texture_ops.h"
#include "math/crt_random.h"
#include "project/embedded.h"
#include "shows.h"
#include "texgen/operators.h"
#include "texgen/texture.h"
#include "texgen/workspace.h"

namespace {

struct OperatorCase {
    uint8_t opcode;
    std::vector<uint8_t> params;
};

// Parameters in the ranges texture programs use; layers 1 and 2 are the maps and sources.
const std::vector<OperatorCase> kOperatorCases = {
    {OP_GLOW, {200}},
    {OP_SINE_PLASMA, {3, 5}},
    {OP_DISPLACE, {1, 0, 40, 0, 0, 40}},
    {OP_CROSS_BLUR, {2, 4}},
    {OP_DIRECTIONAL_BLUR, {1, 1, 8}},
    {OP_TEXT, {64, 10, 10, 0, 0, 0}},
    {OP_NOISE, {4, 7}},
    {OP_FRACTAL_NOISE, {7}},
    {OP_COLOUR_RAMP, {0, 0, 40, 255, 255, 200, 90, 255, 0}},
    {OP_LIGHT_BY_LAYER, {1, 0}},
    {OP_LIGHT, {180}},
    {OP_COPY_LAYER, {1}},
    {OP_CELLS, {40, 30, 3}},
    {OP_TWIRL, {180}},
    {OP_SINE_WARP, {3, 4, 10, 10}},
    {OP_BLEND, {1, 100}},
    {OP_BLEND_MASK, {1, 2, 0}},
    {OP_CLAMP_CHANNEL, {1, 40, 200}},
    {OP_SINE_CHANNEL, {0, 3}},
    {OP_LIGHTEN, {1}},
    {OP_HUE_SATURATION, {30, 40}},
    {OP_EMBOSS, {}},
    {OP_INVERT, {}},
    {OP_REFRACT, {1, 0, 160}},
    {OP_PIXELATE, {16, 16}},
    {OP_SHIFT, {64, 32}},
    {OP_CRYSTALLIZE, {20, 9}},
    {OP_RECTANGLE, {20, 30, 100, 80}},
    {OP_RING, {60, 20, 128, 128}},
    {OP_CONTRAST, {190}},
    {OP_CORNER_GRADIENT, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}},
};

// A word of the size titles use (the text case once drew an empty string and cost almost nothing).
constexpr const char* kBenchText = "Harbour";

// Layers 0 to 2 as inputs look in a show: in every byte a broad lattice of value noise plus a
// finer one, each byte from its own seed, so the image is coloured, varies smoothly and has
// detail; no byte is flat and few pixels are grey. The other layers keep pseudo-random pixels.
struct BenchBuffers {
    TextureWorkspace ws{kTextureCapacity};
    std::vector<uint32_t> scratch = std::vector<uint32_t>(kTextureCapacityPixels);
    std::vector<uint32_t> input;      // layer 0 as it was made: the input of every iteration
    std::vector<uint32_t> copyFrom, copyTo;  // the memcpy of the layer, the reference

    explicit BenchBuffers(int size) {
        ws.width = ws.height = size;
        const int count = size * size;
        crtSrand(5);
        for (int l = 3; l < kTextureLayerCount; ++l)
            for (int i = 0; i < count; ++i)
                ws.layers[l][i] = static_cast<uint32_t>(crtRand()) * 0x20001u ^ static_cast<uint32_t>(crtRand());
        std::vector<uint8_t> broad(static_cast<size_t>(count)), fine(static_cast<size_t>(count));
        for (int l = 0; l < 3; ++l)
            for (int k = 0; k < 4; ++k) {
                const uint32_t seed = static_cast<uint32_t>(16 * l + 4 * k + 1);
                valueNoise(broad.data(), 8, seed, size, size, 191);
                valueNoise(fine.data(), 64, seed + 100, size, size, 63);
                auto* bytes = reinterpret_cast<uint8_t*>(ws.layers[l]);
                for (int i = 0; i < count; ++i) bytes[4 * i + k] = static_cast<uint8_t>(broad[i] + fine[i]);
            }
        input.assign(ws.layers[0], ws.layers[0] + count);
        copyFrom.assign(static_cast<size_t>(count), 0x01020304u);
        copyTo.assign(static_cast<size_t>(count), 0);
    }

    int count() const { return ws.width * ws.height; }

    // One timed memcpy of the layer.
    double memcpySeconds() {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(copyTo.data(), copyFrom.data(), copyTo.size() * 4);
        benchmark::DoNotOptimize(copyTo.data());
        benchmark::ClobberMemory();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

TextureOperation operation(const OperatorCase& c) {
    TextureOperation op;
    op.opcode = c.opcode;
    op.target = 0;
    op.combineMode = COMBINE_ADD;
    for (bool& m : op.channelMask) m = true;
    for (size_t i = 0; i < c.params.size(); ++i) op.params[i] = c.params[i];
    op.text = c.opcode == OP_TEXT ? kBenchText : "";
    return op;
}

void BM_Memcpy(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0)) * static_cast<size_t>(state.range(0));
    std::vector<uint32_t> a(count, 1), b(count, 2);
    for (auto _ : state) {
        std::memcpy(a.data(), b.data(), a.size() * 4);
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Memcpy)->Arg(256)->Arg(512)->Unit(benchmark::kMicrosecond);

double median(std::vector<double>& v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Times `timed` once per iteration, after `untimed`, and sets x_memcpy: the median time of `timed`
// over the median of a memcpy of the layer timed in the same iterations. Medians, because on a
// shared machine a few iterations are preempted and would weigh on a mean.
template <class Untimed, class Timed>
void timeAgainstMemcpy(benchmark::State& state, BenchBuffers& buffers, Untimed untimed, Timed timed) {
    std::vector<double> times, references;
    times.reserve(static_cast<size_t>(state.max_iterations));
    references.reserve(static_cast<size_t>(state.max_iterations));
    for (auto _ : state) {
        references.push_back(buffers.memcpySeconds());
        untimed();
        const auto start = std::chrono::steady_clock::now();
        timed();
        benchmark::ClobberMemory();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
    const double reference = median(references);
    state.counters["x_memcpy"] = reference > 0 ? median(times) / reference : 0;
}

// The operator alone, on the restored input.
void BM_Operator(benchmark::State& state) {
    const OperatorCase& c = kOperatorCases[static_cast<size_t>(state.range(0))];
    BenchBuffers buffers(static_cast<int>(state.range(1)));
    const TextureOperation op = operation(c);
    const TextureOperator run = textureOperator(op.opcode);
    timeAgainstMemcpy(
        state, buffers, [&] { copyPixels(buffers.scratch.data(), buffers.input.data(), buffers.count()); },
        [&] { run(buffers.ws, buffers.scratch.data(), op); });
}

// What runTextureOperation adds to every operator: the target layer into the scratch image, and the
// scratch image merged back (CombineAdd into all four bytes, the packed path of every mode).
void BM_CopyAndMerge(benchmark::State& state) {
    BenchBuffers buffers(static_cast<int>(state.range(0)));
    const TextureOperation op = operation({OP_INVERT, {}});
    uint32_t* target = buffers.ws.layers[0];
    timeAgainstMemcpy(
        state, buffers, [&] { copyPixels(target, buffers.input.data(), buffers.count()); },
        [&] {
            copyPixels(buffers.scratch.data(), target, buffers.count());
            mergeScratch(target, buffers.scratch.data(), buffers.count(), op.channelMask, op.combineMode);
        });
}
BENCHMARK(BM_CopyAndMerge)->Arg(256)->Arg(512)->UseManualTime()->Unit(benchmark::kMicrosecond);

void registerOperators() {
    const char* names[kTextureOpcodeCountKestrel] = {
        "glow", "sine_plasma", "displace", "cross_blur", "directional_blur", "text", "noise", "fractal_noise",
        "colour_ramp", "light_by_layer", "light", "copy_layer", "cells", "twirl", "sine_warp", "blend",
        "blend_mask", "clamp_channel", "sine_channel", "lighten", "hue_saturation", "emboss", "invert",
        "refract", "pixelate", "shift", "crystallize", "rectangle", "ring", "contrast", "finish",
        "corner_gradient"};
    const auto& cases = kOperatorCases;
    for (size_t i = 0; i < cases.size(); ++i)
        for (int size : {256, 512})
            benchmark::RegisterBenchmark((std::string("BM_Operator/") + names[cases[i].opcode] + "/" + std::to_string(size)).c_str(),
                                         BM_Operator)
                ->Args({static_cast<int64_t>(i), size})
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
}

void BM_Cells255(benchmark::State& state) {
    BenchBuffers buffers(512);
    TextureOperation op = operation({OP_CELLS, {255, 40, 3}});
    for (auto _ : state) runTextureOperation(buffers.ws, buffers.scratch.data(), op);
}
BENCHMARK(BM_Cells255)->Unit(benchmark::kMillisecond);

void BM_Crystallize255(benchmark::State& state) {
    BenchBuffers buffers(512);
    // 2 x 127 = 254 points; the parameter is half the count.
    TextureOperation op = operation({OP_CRYSTALLIZE, {127, 9}});
    for (auto _ : state) runTextureOperation(buffers.ws, buffers.scratch.data(), op);
}
BENCHMARK(BM_Crystallize255)->Unit(benchmark::kMillisecond);

// The reference: for every pixel, the smallest double distance to 255 points, with the square root
// taken for every point, two pixels per packed instruction.
void BM_PlainNearestPoint255(benchmark::State& state) {
    constexpr int w = 512, points = 255;
    int px[points], py[points];
    crtSrand(3);
    for (int k = 0; k < points; ++k) {
        px[k] = ((crtRand() & 255) * w) >> 8;
        py[k] = ((crtRand() & 255) * w) >> 8;
    }
    std::vector<double> out(static_cast<size_t>(w) * w);
    for (auto _ : state) {
        for (int y = 0; y < w; ++y)
            for (int x = 0; x < w; x += 2) {
                __m128d best = _mm_set1_pd(1e30);
                for (int k = 0; k < points; ++k) {
                    double dy = w / 2 - ((py[k] + y) & (w - 1));
                    double dx0 = w / 2 - ((px[k] + x) & (w - 1));
                    double dx1 = w / 2 - ((px[k] + x + 1) & (w - 1));
                    __m128d dx = _mm_set_pd(dx1, dx0);
                    __m128d d2 = _mm_add_pd(_mm_mul_pd(dx, dx), _mm_set1_pd(dy * dy));
                    best = _mm_min_pd(best, _mm_sqrt_pd(d2));
                }
                _mm_storeu_pd(&out[static_cast<size_t>(y) * w + x], best);
            }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PlainNearestPoint255)->Unit(benchmark::kMillisecond);

void appendOperator(std::vector<uint8_t>& s, uint8_t opcode, uint8_t target, uint8_t flags, std::vector<uint8_t> params) {
    s.insert(s.end(), {opcode, target, flags});
    s.insert(s.end(), params.begin(), params.end());
}

// 30 programs, alternately 256 and 512, each a generator or two, a few filters and a finish.
std::vector<uint8_t> showSizedSection() {
    std::vector<uint8_t> s = {30};
    const uint8_t all = CHANNEL_RGBA;
    for (int i = 0; i < 30; ++i) {
        std::vector<uint8_t> ops;
        int count = 0;
        auto op = [&](uint8_t opcode, uint8_t target, uint8_t flags, std::vector<uint8_t> p) {
            appendOperator(ops, opcode, target, flags, std::move(p));
            ++count;
        };
        op(OP_FRACTAL_NOISE, 1, all, {static_cast<uint8_t>(i)});
        if (i % 3 == 0) op(OP_CELLS, 0, all, {60, 25, static_cast<uint8_t>(i)});
        else if (i % 3 == 1) op(OP_SINE_PLASMA, 0, all, {2, 3});
        else op(OP_GLOW, 0, all, {180});
        op(OP_COLOUR_RAMP, 0, all, {10, 20, 60, 255, 240, 200, 120, 255, 0});
        op(OP_BLEND, 0, all, {1, 90});
        if (i % 5 == 0) op(OP_CRYSTALLIZE, 0, all, {30, 4});
        if (i % 4 == 1) op(OP_TWIRL, 0, all, {170});
        op(OP_CROSS_BLUR, 0, all, {1, 2});
        op(OP_EMBOSS, 2, all, {});
        op(OP_LIGHT_BY_LAYER, 0, all, {2, 0});
        op(OP_RING, 0, textureFlags(COMBINE_ADD, CHANNEL_RGBA), {70, 10, 128, 128});
        op(OP_CONTRAST, 0, all, {170});
        op(OP_FINISH, 0, 0, {0, static_cast<uint8_t>(i % 2)});
        s.insert(s.end(), {static_cast<uint8_t>(i % 2 ? 4 : 3), static_cast<uint8_t>(count), static_cast<uint8_t>(i)});
        s.insert(s.end(), ops.begin(), ops.end());
    }
    return s;
}

void runSection(benchmark::State& state, const uint8_t* data, size_t size) {
    prepareTextureWorkspace();
    for (auto _ : state) {
        StreamCursor c(data, size);
        TextureHandle* head = nullptr;
        if (!buildTextures(c, TextureBuildSettings{}, head)) state.SkipWithError(c.error.c_str());
        releaseTextures(head);
    }
}

void BM_SectionShowSized(benchmark::State& state) {
    std::vector<uint8_t> section = showSizedSection();
    runSection(state, section.data(), section.size());
}
BENCHMARK(BM_SectionShowSized)->Unit(benchmark::kMillisecond);

void BM_SectionEmbedded(benchmark::State& state) {
    const ShowProfile* show = state.range(0) == 0 ? &kestrelShow : &marlinShow;
    selectVariant(show->variant);
    EmbeddedData data = locateEmbeddedData(*show->embedded);
    runSection(state, data.mainStream, data.mainLength);
    selectVariant(Variant::Kestrel);
}
BENCHMARK(BM_SectionEmbedded)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

const int registered = (registerOperators(), 0);

}  // namespace
