// Edgel detection and threshold estimation on derivative images of a disc
// with noise (a few per cent of the pixels are candidates).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "edgels/automatic_thresholds.h"
#include "edgels/edgel_detection.h"
#include "edgels/magnitude_histograms.h"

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

void ContourEdgelsXYScalar(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  Scene s(n);
  Plane<std::uint16_t> m(n);
  Plane<std::uint8_t> a(n), map(n);
  SeedList seeds;
  for (auto _ : state) {
    benchmark::DoNotOptimize(DetectContourEdgelsXYScalar(s.dX.View(), s.dY.View(), m.View(), a.View(), map.View(),
                                                         seeds, 200.0, 800.0, true, 0, false, false));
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

void OctantScalar(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  Scene s(n);
  Plane<std::uint16_t> m(n);
  Plane<std::uint8_t> a(n), map(n);
  SeedList seeds;
  for (auto _ : state) {
    benchmark::DoNotOptimize(DetectEdgelsOctantScalar(nullptr, s.dX.View(), s.dY.View(), m.View(), a.View(), map.View(),
                                                      seeds, 200.0, 800.0, 2, 1, 1, false, true));
  }
  state.SetItemsProcessed(state.iterations() * n * n);
}

void ContourEdgelsScalar(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  Scene s(n);
  Plane<std::uint16_t> m(n);
  Plane<std::uint8_t> a(n), map(n);
  SeedList seeds;
  // Magnitude and angle as the XY family leaves them.
  DetectContourEdgelsXYScalar(s.dX.View(), s.dY.View(), m.View(), a.View(), map.View(), seeds, 1.0, 1.0, true, 0, false,
                              false);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        DetectContourEdgelsScalar(nullptr, m.View(), a.View(), map.View(), seeds, 200.0, 800.0, true, 0));
  }
  state.SetItemsProcessed(state.iterations() * n * n);
}

// Histogram of the derivatives and the threshold estimate from it.
void DerivativeThresholds(benchmark::State& state) {
  const std::int64_t n = state.range(0);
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
}

}  // namespace

BENCHMARK(ContourEdgelsXYScalar)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(ContourEdgelsXYFloat)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(OctantScalar)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(ContourEdgelsScalar)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(DerivativeThresholds)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
