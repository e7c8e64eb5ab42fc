#include <benchmark/benchmark.h>

#include "math/math.h"

namespace {

// An affine matrix whose diagonal pivots stay non-zero, so inversion stays finite when repeated.
const Mat4 kAffine{{2, 1, 0, 3,  //
                    0.5f, 3, 1, -1,  //
                    1, -1, 4, 2,  //
                    0, 0, 0, 1}};

void mat4MultiplyBench(benchmark::State& state) {
    Mat4 m = kAffine;
    for (auto _ : state) {
        mat4Multiply(kAffine, m, m);  // aliasing output, as the scene walk does
        mat4ScaleElements(m, 0.05f, m);  // keeps the values bounded
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(mat4MultiplyBench);

void mat4InvertBench(benchmark::State& state) {
    Mat4 m = kAffine;
    for (auto _ : state) {
        mat4Invert(m);  // inverting twice returns to the start
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(mat4InvertBench);

// Two arcs: one below a radian (linear weights) and one above (sine weights).
void quatSlerpBench(benchmark::State& state) {
    const Quat a{0, 0, 0, 1};
    const Quat b = state.range(0) == 0 ? Quat{0.479426f, 0, 0, 0.877583f}   // θ = 0.5
                                       : Quat{0.932039f, 0, 0, 0.362358f};  // θ = 1.2
    float t = 0;
    for (auto _ : state) {
        t = t >= 1 ? 0 : t + 0.001f;
        benchmark::DoNotOptimize(quatSlerp(a, b, t));
    }
}
BENCHMARK(quatSlerpBench)->Arg(0)->Arg(1);

}  // namespace
