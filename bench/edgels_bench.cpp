// Edgel detection and threshold estimation on derivative images of a disc
// with noise (a few per cent of the pixels are candidates). The 16-bit
// families run in their scalar form and in their 128-bit banded form on one
// worker and on all of them, at 1024^2 and 4096^2.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "bench/bench_images.h"
#include "bench/default_contour_road.h"
#include "edgels/automatic_thresholds.h"
#include "edgels/edgel_band_tasks.h"
#include "edgels/edgel_detection.h"
#include "edgels/magnitude_histograms.h"
#include "edgels/threshold_step.h"
#include "filters/contour_shen_filter.h"
#include "platform/core/zav_core.h"
#include "platform/testing/zav_test_control.h"
#include "zavedge.h"

namespace {

template <class T>
struct Plane {
  std::vector<T> pixels;
  std::int64_t size;
  explicit Plane(std::int64_t n) : pixels(static_cast<std::size_t>(n * n)), size(n) {}
  ImagePlane<T> View() { return {pixels.data(), size, size, size}; }
  ImagePlane<const T> ConstView() { return {pixels.data(), size, size, size}; }
};

// Derivatives of a smoothed disc edge of height 800 plus uniform noise.
struct Scene {
  Plane<std::int16_t> dX, dY;
  Plane<float> fX, fY;
  explicit Scene(std::int64_t n) : dX(n), dY(n), fX(n), fY(n) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-6, 6);
    const double c = static_cast<double>(n) / 2.0, r = static_cast<double>(n) / 3.0;
    for (std::int64_t y = 0; y < n; ++y) {
      for (std::int64_t x = 0; x < n; ++x) {
        const double dx = static_cast<double>(x) - c, dy = static_cast<double>(y) - c;
        const double d = std::sqrt(dx * dx + dy * dy) + 1e-9;
        const double profile = 400.0 / std::cosh((d - r) / 1.5);  // derivative of a soft step
        const auto i = static_cast<std::size_t>(y * n + x);
        dX.pixels[i] = static_cast<std::int16_t>(profile * dx / d + noise(random));
        dY.pixels[i] = static_cast<std::int16_t>(profile * dy / d + noise(random));
        fX.pixels[i] = dX.pixels[i];
        fY.pixels[i] = dY.pixels[i];
      }
    }
  }
};

// The form a benchmark runs: the scalar reference, or the 128-bit or 256-bit
// banded form on one worker (the calling thread) or on every worker the
// processor has.
enum Form : std::int64_t {
  kScalar = 0,
  kVector128OneWorker = 1,
  kVector128AllWorkers = 2,
  kVector256OneWorker = 3,
  kVector256AllWorkers = 4
};

void UseForm(benchmark::State& state, std::int64_t form) {
  zav_test::ResetMultiProcessing();
  zav_test::SetWorkerCount(form == kVector128AllWorkers || form == kVector256AllWorkers ? -1 : 1);
  static const char* const kNames[] = {"scalar", "128-bit, 1 worker", "128-bit, all workers", "256-bit, 1 worker",
                                       "256-bit, all workers"};
  state.SetLabel(kNames[form]);
  if (form >= kVector256OneWorker && !zav_test::ProcessorHasAvx2()) state.SkipWithError("no AVX2 on this processor");
}

// The function of a family for a form: scalar, 128-bit or 256-bit.
template <class Detect>
Detect FormOf(std::int64_t form, Detect scalar, Detect vector128, Detect vector256) {
  if (form == kScalar) return scalar;
  return form >= kVector256OneWorker ? vector256 : vector128;
}

void ContourEdgelsXY(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  const std::int64_t form = state.range(1);
  UseForm(state, form);
  Scene s(n);
  Plane<std::uint16_t> m(n);
  Plane<std::uint8_t> a(n), map(n);
  SeedList seeds;
  const auto detect = FormOf(form, DetectContourEdgelsXYScalar, DetectContourEdgelsXYSse2, DetectContourEdgelsXYAvx2);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        detect(s.dX.View(), s.dY.View(), m.View(), a.View(), map.View(), seeds, 200.0, 800.0, true, 0, false, false));
  }
  state.SetItemsProcessed(state.iterations() * n * n);
}

void ContourEdgelsXYFloat(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  Scene s(n);
  Plane<float> m(n), a(n), map(n);
  SeedList seeds;
  for (auto _ : state) {
    benchmark::DoNotOptimize(DetectContourEdgelsXYFloat(s.fX.View(), s.fY.View(), m.View(), a.View(), map.View(), seeds,
                                                        200.0, 800.0, true, 0, false, false));
  }
  state.SetItemsProcessed(state.iterations() * n * n);
}

// The octant path with sub-pixel accuracy: square norm (magnitude and octant
// from the derivatives) and norm (magnitude and angle images given).
void Octant(benchmark::State& state, std::int32_t magnitudeType) {
  const std::int64_t n = state.range(0);
  const std::int64_t form = state.range(1);
  UseForm(state, form);
  Scene s(n);
  Plane<std::uint16_t> m(n);
  Plane<std::uint8_t> a(n), map(n);
  SeedList seeds;
  DetectContourEdgelsXYScalar(s.dX.View(), s.dY.View(), m.View(), a.View(), map.View(), seeds, 1.0, 1.0, true, 0, false,
                              false);
  const auto detect = FormOf(form, DetectEdgelsOctantScalar, DetectEdgelsOctantSse2, DetectEdgelsOctantAvx2);
  for (auto _ : state) {
    benchmark::DoNotOptimize(detect(nullptr, s.dX.View(), s.dY.View(), m.View(), a.View(), map.View(), seeds, 200.0,
                                    800.0, 2, 1, magnitudeType, false, magnitudeType == 1));
  }
  state.SetItemsProcessed(state.iterations() * n * n);
}
void OctantSquareNorm(benchmark::State& state) { Octant(state, 1); }
void OctantNorm(benchmark::State& state) { Octant(state, 0); }

void ContourEdgels(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  const std::int64_t form = state.range(1);
  UseForm(state, form);
  Scene s(n);
  Plane<std::uint16_t> m(n);
  Plane<std::uint8_t> a(n), map(n);
  SeedList seeds;
  // Magnitude and angle as the XY family leaves them.
  DetectContourEdgelsXYScalar(s.dX.View(), s.dY.View(), m.View(), a.View(), map.View(), seeds, 1.0, 1.0, true, 0, false,
                              false);
  const auto detect = FormOf(form, DetectContourEdgelsScalar, DetectContourEdgelsSse2, DetectContourEdgelsAvx2);
  for (auto _ : state) {
    benchmark::DoNotOptimize(detect(nullptr, m.View(), a.View(), map.View(), seeds, 200.0, 800.0, true, 0));
  }
  state.SetItemsProcessed(state.iterations() * n * n);
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// The default road's detection on the derivatives of a photograph-like scene, with the
// thresholds the calculation settles and band seed storage kept between runs as an
// engine keeps it: the 128-bit form on one worker and the 256-bit form on one worker and on
// all of them, at 1, 4 and 16 MP.
void ContourEdgelsXYPhoto(benchmark::State& state) {
  const std::int64_t side = state.range(0);
  const std::int64_t form = state.range(1);
  UseForm(state, form);
  const bench::PhotoLikeScene scene = bench::MakePhotoLikeScene(side);
  const auto alloc = [&](std::int64_t type) {
    return ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, side, side, type, ZAV_ATTR_PROC, nullptr);
  };
  const ZavId image = alloc(ZAV_8U);
  ZavBufferPut2d(image, 0, 0, side, side, scene.pixels.data());
  const ZavId dx = alloc(ZAV_16S), dy = alloc(ZAV_16S), magnitude = alloc(ZAV_16U), angle = alloc(ZAV_8U),
              map = alloc(ZAV_8U);
  const EdgelThresholdState levels = bench::DefaultContourDerivatives(image, dx, dy, magnitude);
  BandSeedStore store;
  const LentBandSeedStore lent(store);
  SeedList seeds;
  const int level = form >= kVector256OneWorker ? 2 : (form == kScalar ? 0 : 1);
  // A first run of this size, then the minor page faults of the warm runs.
  std::int64_t kept = DetectContourEdgelsXY(level, dx, dy, magnitude, angle, map, seeds, levels.lowThreshold,
                                            levels.highThreshold, true, 0, false, false);
  const long faultsBefore = MinorFaults();
  for (auto _ : state) {
    kept = DetectContourEdgelsXY(level, dx, dy, magnitude, angle, map, seeds, levels.lowThreshold,
                                 levels.highThreshold, true, 0, false, false);
  }
  state.counters["kept"] = static_cast<double>(kept);
  state.counters["faults_per_run"] =
      static_cast<double>(MinorFaults() - faultsBefore) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * side * side);
  for (const ZavId id : {image, dx, dy, magnitude, angle, map}) ZavBufferFree(id);
  zav_test::ResetMultiProcessing();
}

// Sizes 1024 and 4096, each form.
void Forms(benchmark::internal::Benchmark* b) {
  for (const std::int64_t n : {1024, 4096})
    for (const std::int64_t form :
         {kScalar, kVector128OneWorker, kVector128AllWorkers, kVector256OneWorker, kVector256AllWorkers})
      b->Args({n, form});
}

// Histogram of the derivatives and the threshold estimate from it, on one
// worker (the histogram in one pass) or on all (counted in row bands).
void DerivativeThresholds(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  zav_test::ResetMultiProcessing();
  zav_test::SetWorkerCount(state.range(1) == 1 ? 1 : -1);
  Scene s(n);
  std::vector<double> bins(kTailHistogramBins);
  for (auto _ : state) {
    HistogramTail tail;
    const std::uint64_t samples =
        BuildGradientHistogram(s.dX.ConstView(), s.dY.ConstView(), bins, 1.0, 9999.0, tail, 1);
    EdgelThresholdState engine;
    DeriveThresholdPairs(engine, bins, tail.sum, tail.maximum, samples);
    benchmark::DoNotOptimize(engine.highThreshold);
  }
  zav_test::ResetMultiProcessing();
}

}  // namespace

BENCHMARK(ContourEdgelsXY)->Apply(Forms)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ContourEdgelsXYPhoto)
    ->ArgsProduct({{1024, 2048, 4096}, {kVector128OneWorker, kVector256OneWorker, kVector256AllWorkers}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(ContourEdgelsXYFloat)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(OctantSquareNorm)->Apply(Forms)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OctantNorm)->Apply(Forms)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ContourEdgels)->Apply(Forms)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DerivativeThresholds)
    ->ArgNames({"side", "workers"})
    ->Args({1024, 1})
    ->Args({1024, 0})
    ->Args({4096, 1})
    ->Args({4096, 0})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

BENCHMARK_MAIN();
