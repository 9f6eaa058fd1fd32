// Throughput of the Deriche filter forms against the recursive Shen filter on 8-bit
// images, in megapixels per second, and the cost of the largest kernel build and of a
// kernel-size fit under a small limit.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/bench_images.h"
#include "context/kernel_form_filters.h"
#include "filters/contour_deriche_filter.h"
#include "filters/contour_shen_filter.h"
#include "platform/core/zav_core.h"
#include "platform/testing/zav_test_control.h"

namespace {

using bench::NoiseImage;

// X and Y derivatives of one filter object at a vector level (0 scalar, 1 128-bit).
template <typename Filter>
void Derivatives(benchmark::State& state, std::int64_t type, int level) {
  zav_test::ForceVectorLevel(level);
  const std::int64_t size = state.range(0);
  const ZavId source = NoiseImage(size);
  const ZavId x = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, size, size, type, ZAV_ATTR_PROC, nullptr);
  const ZavId y = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, size, size, type, ZAV_ATTR_PROC, nullptr);
  Filter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  for (auto _ : state) benchmark::DoNotOptimize(filter.Compute(source, x, y, 0, 0, nullptr, 0));
  state.counters["MP/s"] = benchmark::Counter(
      static_cast<double>(size * size) * 1e-6 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  for (const ZavId image : {source, x, y}) ZavBufferFree(image);
}

void BM_ShenFixedPoint(benchmark::State& state) { Derivatives<ContourShenFilter>(state, ZAV_16S, 0); }
void BM_DericheFixedPointScalar(benchmark::State& state) { Derivatives<ContourDericheFilter>(state, ZAV_16S, 0); }
void BM_DericheFixedPoint128Bit(benchmark::State& state) { Derivatives<ContourDericheFilter>(state, ZAV_16S, 1); }
void BM_DericheFloat(benchmark::State& state) { Derivatives<ContourDericheFilter>(state, ZAV_32F, 0); }

// The kernel forms: convolution with the finite kernels of smoothness 50.
template <typename Form>
void KernelForm(benchmark::State& state, std::int64_t type) {
  const std::int64_t size = state.range(0);
  const ZavId source = NoiseImage(size);
  const ZavId x = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, size, size, type, ZAV_ATTR_PROC, nullptr);
  const ZavId y = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, size, size, type, ZAV_ATTR_PROC, nullptr);
  Form filter(ZAV_DEFAULT_SYSTEM);
  filter.dataMode = 0;
  for (auto _ : state) benchmark::DoNotOptimize(filter.Compute(source, x, y, 0, 0, nullptr, 0));
  state.counters["MP/s"] = benchmark::Counter(
      static_cast<double>(size * size) * 1e-6 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  for (const ZavId image : {source, x, y}) ZavBufferFree(image);
}

void BM_DericheKernelForm(benchmark::State& state) { KernelForm<ContourDericheDerivativeFilter>(state, ZAV_16S); }

// The largest kernel a smoothness gives (100: 191 x 191 Shen taps at 16 bits), built anew
// each time.
template <typename Form>
void LargestKernelBuild(benchmark::State& state) {
  Form filter(ZAV_DEFAULT_SYSTEM);
  filter.dataMode = 2;
  double smoothness = 100.0;
  for (auto _ : state) {
    // Alternate between two equal smoothness values so that nothing is reused.
    smoothness = smoothness == 100.0 ? 99.9999999 : 100.0;
    filter.SetSmoothness(smoothness, -1.0, 1.0);
    benchmark::DoNotOptimize(filter.XKernelImage(false, 0x7FFFFFFF));
  }
}

void BM_ShenLargestKernelBuild(benchmark::State& state) { LargestKernelBuild<ContourShenDerivativeFilter>(state); }
void BM_DericheLargestKernelBuild(benchmark::State& state) {
  LargestKernelBuild<ContourDericheDerivativeFilter>(state);
}

// A full fit loop: smoothness 100 lowered step by step until the kernel fits 5 pixels.
template <typename Form>
void FitLoop(benchmark::State& state) {
  Form filter(ZAV_DEFAULT_SYSTEM);
  filter.SetSmoothness(100.0, -1.0, 1.0);
  filter.maxKernelSize = 5;
  for (auto _ : state) benchmark::DoNotOptimize(filter.FitKernelSize(0, 16, 3, 3));
}

void BM_ShenFitLoopLimit5(benchmark::State& state) { FitLoop<ContourShenDerivativeFilter>(state); }
void BM_DericheFitLoopLimit5(benchmark::State& state) { FitLoop<ContourDericheDerivativeFilter>(state); }

}  // namespace

BENCHMARK(BM_ShenFixedPoint)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DericheFixedPointScalar)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DericheFixedPoint128Bit)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DericheFloat)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DericheKernelForm)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShenLargestKernelBuild)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DericheLargestKernelBuild)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShenFitLoopLimit5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DericheFitLoopLimit5)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
