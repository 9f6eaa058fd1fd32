// Throughput of the Shen filter and the gradient step on 8-bit images, in
// megapixels per second: the baseline for the vector forms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_images.h"
#include "filters/contour_shen_filter.h"
#include "filters/shen_line_passes.h"
#include "gradient/colour_magnitude_angle.h"
#include "platform/core/zav_core.h"

namespace {

using bench::NoiseImage;

ZavId Output(std::int64_t size, std::int64_t type) {
  return ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, size, size, type, ZAV_ATTR_PROC, nullptr);
}

void SetRate(benchmark::State& state, std::int64_t size) {
  state.counters["MP/s"] = benchmark::Counter(
      static_cast<double>(size * size) * 1e-6 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// X and Y derivatives only: the filter passes.
void ShenDerivatives(benchmark::State& state, std::int64_t type) {
  const std::int64_t size = state.range(0);
  const ZavId source = NoiseImage(size);
  const ZavId x = Output(size, type), y = Output(size, type);
  ContourShenFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(filter.Compute(source, x, y, 0, 0, nullptr, 0));
  }
  SetRate(state, size);
  for (ZavId image : {source, x, y}) {
    ZavBufferFree(image);
  }
}

void BM_ShenDerivativesFixedPoint(benchmark::State& state) { ShenDerivatives(state, ZAV_16S); }

void BM_ShenDerivativesFloat(benchmark::State& state) { ShenDerivatives(state, ZAV_32F); }

// The whole gradient stage: derivatives, then square-norm magnitude and angle.
void BM_ShenGradientStage(benchmark::State& state) {
  const std::int64_t size = state.range(0);
  const ZavId source = NoiseImage(size);
  const ZavId magnitude = Output(size, ZAV_16S), angle = Output(size, ZAV_8U);
  ContourShenFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  filter.SetMagnitudeType(1);
  filter.releaseTemporaries = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(filter.Compute(source, 0, 0, magnitude, angle, nullptr, 0));
  }
  SetRate(state, size);
  for (ZavId image : {source, magnitude, angle}) {
    ZavBufferFree(image);
  }
}

// The colour gradient kernel alone, on float planes.
// Form 0 the scalar kernel, 1 the 128-bit kernel on one band, 2 the 128-bit
// bands over every worker.
void BM_ColourMagnitudeAngle(benchmark::State& state) {
  const std::int64_t size = state.range(0);
  const std::int64_t form = state.range(1);
  std::vector<float> planes(static_cast<std::size_t>(size * size * 6));
  std::uint32_t seed = 99;
  for (float& v : planes) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<float>(static_cast<int>(seed >> 22) - 512);
  }
  std::vector<float> magnitude(static_cast<std::size_t>(size * size)), angle(magnitude.size());
  ColourDerivativePlanes p;
  for (int band = 0; band < 3; ++band) {
    p.x[band] = planes.data() + band * size * size;
    p.y[band] = planes.data() + (band + 3) * size * size;
  }
  p.pitchX = p.pitchY = size;
  const auto kernel =
      form == 0 ? ColourMagnitudeAngleScalar : (form == 1 ? ColourMagnitudeAngleSse41 : RunMagnitudeAngleBandsFloat);
  for (auto _ : state) {
    kernel(p, magnitude.data(), size, angle.data(), size, size, size, kMagnitudeAndAngle, 0);
    benchmark::ClobberMemory();
  }
  static const char* const kNames[] = {"scalar", "128-bit, 1 band", "128-bit, all workers"};
  state.SetLabel(kNames[form]);
  SetRate(state, size);
}

}  // namespace

BENCHMARK(BM_ShenDerivativesFixedPoint)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShenDerivativesFloat)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShenGradientStage)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourMagnitudeAngle)
    ->ArgsProduct({{1024, 4096}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
