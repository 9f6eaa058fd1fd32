// Throughput of the Shen filter and the gradient step on 8-bit images, in
// megapixels per second: the baseline for the vector forms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_images.h"
#include "filters/contour_shen_filter.h"
#include "filters/shen_band_passes.h"
#include "filters/shen_line_passes.h"
#include "gradient/colour_magnitude_angle.h"
#include "platform/core/zav_core.h"
#include "platform/mp/zav_mp.h"
#include "platform/testing/zav_test_control.h"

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

// Fixed-point X and Y derivatives by form and worker count: arguments width,
// height, vector level (0 scalar, 1 128-bit, 2 256-bit) and workers (0: all
// the processor has). Teams start from the default minimum area.
void BM_ShenDerivativesByForm(benchmark::State& state) {
  const std::int64_t width = state.range(0), height = state.range(1);
  zav_test::ForceVectorLevel(static_cast<int>(state.range(2)));
  zav_test::SetWorkerCount(state.range(3) == 0 ? -1 : state.range(3));
  const ZavId source = NoiseImage(width, height);
  const ZavId x = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, width, height, ZAV_16S, ZAV_ATTR_PROC, nullptr);
  const ZavId y = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, width, height, ZAV_16S, ZAV_ATTR_PROC, nullptr);
  ContourShenFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(filter.Compute(source, x, y, 0, 0, nullptr, 0));
  }
  state.counters["MP/s"] =
      benchmark::Counter(static_cast<double>(width * height) * 1e-6 * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["ns/px"] =
      benchmark::Counter(static_cast<double>(width * height) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  for (ZavId image : {source, x, y}) {
    ZavBufferFree(image);
  }
  zav_test::ForceVectorLevel(2);
  zav_test::SetWorkerCount(-1);
}

// Two band passes alone on one thread, by form (state.range(2): 0 scalar,
// 1 128-bit, 2 256-bit): the derivative of an 8-bit noise band, then the
// smoothing in place on it. Forms the processor lacks are skipped.
struct PassPair {
  ShenPassEntry derivatives[3];
  ShenPassEntry smoothings[3];
  std::int64_t a;
  std::uint8_t shortcut;
  std::int64_t multiplier;
  std::uint8_t shift;
};

void RunPassPairByForm(benchmark::State& state, const PassPair& pair) {
  const std::int64_t width = state.range(0), height = state.range(1);
  const std::int64_t form = state.range(2);
  if ((form == 1 && !zav_test::ProcessorHasSse41()) || (form == 2 && !zav_test::ProcessorHasAvx2())) {
    state.SkipWithError("the processor lacks this form");
    return;
  }
  std::vector<std::uint8_t> source(static_cast<std::size_t>(width * height));
  std::uint32_t seed = 7;
  for (std::uint8_t& v : source) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<std::uint8_t>(seed >> 24);
  }
  std::vector<std::int16_t> out(source.size());
  const FilterKernelSet kernels;
  ShenPassBlock derivative;
  derivative.source = source.data();
  derivative.destination = out.data();
  derivative.width = static_cast<std::uint64_t>(width);
  derivative.height = static_cast<std::uint64_t>(height);
  derivative.sourcePitch = width;
  derivative.destinationPitch = width;
  derivative.a = pair.a;
  derivative.shortcut = pair.shortcut;
  ShenPassBlock smoothing = derivative;
  smoothing.source = nullptr;
  smoothing.multiplier = pair.multiplier;
  smoothing.shift = pair.shift;
  for (auto _ : state) {
    pair.derivatives[form](kernels, derivative);
    pair.smoothings[form](kernels, smoothing);
    benchmark::ClobberMemory();
  }
  static const char* const kNames[] = {"scalar", "128-bit", "256-bit"};
  state.SetLabel(kNames[form]);
  state.counters["ns/px"] =
      benchmark::Counter(static_cast<double>(width * height) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The row passes, with the wide factors the Y derivative uses.
void BM_ShenRowPassesByForm(benchmark::State& state) {
  RunPassPairByForm(state, {{ShenRowDerivativeBand, ShenRowDerivativeBandSse2, ShenRowDerivativeBandAvx2},
                            {RunShenRowSmoothingBand, RunShenRowSmoothingBandSse2, RunShenRowSmoothingBandAvx2},
                            90,
                            0,
                            -246723,
                            20});
}

// The column passes (vector forms only), with the narrow factors the X
// derivative uses and the a = 64 shortcut. Rows a page or more apart, as in a
// 16 MP image, are where each block's walk down the image and back costs most.
void BM_ShenColumnPassesByForm(benchmark::State& state) {
  RunPassPairByForm(state, {{nullptr, ShenColumnDerivativeSse2, ShenColumnDerivativeAvx2},
                            {nullptr, RunShenColumnSmoothingSse2, RunShenColumnSmoothingAvx2},
                            64,
                            1,
                            25000,
                            20});
}

// Where the worker team starts to pay: the 256-bit road on square images with the
// minimum area out of the way (1), on one worker and on all; the smallest side where
// "all" wins sets the stand-in's default minimum image area.
void BM_ShenTeamBreakEven(benchmark::State& state) {
  const std::int64_t side = state.range(0);
  zav_test::SetTuningValues(1, 0, 64, 64, 64, 64, 64);
  zav_test::SetWorkerCount(state.range(1) == 0 ? -1 : state.range(1));
  const ZavId source = NoiseImage(side);
  const ZavId x = Output(side, ZAV_16S), y = Output(side, ZAV_16S);
  ContourShenFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(filter.Compute(source, x, y, 0, 0, nullptr, 0));
  }
  for (ZavId image : {source, x, y}) {
    ZavBufferFree(image);
  }
  zav_test::ResetMultiProcessing();
}

// The bandwidth bound beside it: copying the two derivative images' int16
// bytes once, as the filter writes each of them at least twice.
void BM_Int16Memcpy(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0) * state.range(1)) * 2 * 2;
  std::vector<unsigned char> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.counters["MP/s"] = benchmark::Counter(
      static_cast<double>(state.range(0) * state.range(1)) * 1e-6 * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

void FormArguments(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h", "level", "workers"});
  for (const auto& [w, h] : {std::pair<int, int>{256, 256}, {1024, 1024}, {4096, 4096}, {1000, 777}}) {
    for (const int level : {0, 1, 2}) {
      for (const int workers : {1, 2, 4, 8, 0}) {
        b->Args({w, h, level, workers});
      }
    }
  }
}

void SizeArguments(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h"});
  for (const auto& [w, h] : {std::pair<int, int>{256, 256}, {1024, 1024}, {4096, 4096}, {1000, 777}}) {
    b->Args({w, h});
  }
}

}  // namespace

BENCHMARK(BM_ShenDerivativesFixedPoint)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShenDerivativesFloat)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShenGradientStage)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourMagnitudeAngle)
    ->ArgsProduct({{1024, 4096}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ShenDerivativesByForm)->Apply(FormArguments)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShenRowPassesByForm)
    ->ArgsProduct({{1000, 1024, 2048, 3072, 4000, 4096, 6144, 8192}, {512}, {0, 1, 2}})
    ->ArgNames({"w", "h", "form"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ShenColumnPassesByForm)
    ->ArgsProduct({{1024, 4096}, {1024, 4096}, {1, 2}})
    ->ArgNames({"w", "h", "form"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ShenTeamBreakEven)
    ->ArgsProduct({{128, 256, 384, 512, 768}, {1, 2, 4, 0}})
    ->ArgNames({"side", "workers"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_Int16Memcpy)->Apply(SizeArguments)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
