// Throughput of a whole contour calculation (conversion, filter, detection, chaining)
// and of the 16-bit source conversion, in megapixels per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "context/edge_context.h"
#include "context/image_preparation.h"
#include "platform/core/zav_core.h"
#include "result/edge_result.h"

namespace {

// A bright disc on a dark ground with a little texture: many closed contours to chain.
ZavId DiscImage(std::int64_t size, std::int64_t type, double gain) {
  // The pattern is drawn in float whatever type is asked for; the copy into the typed buffer below
  // does the conversion, so one drawing loop serves both the 8-bit and the 16-bit benchmark.
  const ZavId image = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, size, size, ZAV_32F, ZAV_ATTR_PROC, nullptr);
  auto* host =
      reinterpret_cast<float*>(static_cast<std::intptr_t>(ZavBufferInquire(image, ZAV_BUFFER_HOST_ADDRESS, nullptr)));
  const std::int64_t pitch = ZavBufferInquire(image, ZAV_BUFFER_PITCH, nullptr);
  const double c = static_cast<double>(size) / 2.0;
  for (std::int64_t y = 0; y < size; ++y) {
    for (std::int64_t x = 0; x < size; ++x) {
      const double r = std::hypot(static_cast<double>(x) - c, static_cast<double>(y) - c);
      // Rings 16 pixels wide alternate outwards from the centre: radius 10 gives 200, radius 20
      // gives 40, and radius 40 wraps to 8 and gives 200 again.
      const double ring = std::fmod(r, 32.0) < 16.0 ? 200.0 : 40.0;
      // The pitch is used as a count of floats, not bytes, because it indexes a float pointer.
      host[y * pitch + x] = static_cast<float>(ring * gain);
    }
  }
  const ZavId typed = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, size, size, type, ZAV_ATTR_PROC, nullptr);
  ZavBufferCopy(image, typed);
  ZavBufferFree(image);
  // The caller owns this buffer and must free it; the float one is already gone.
  return typed;
}

void SetRate(benchmark::State& state, std::int64_t size) {
  // The counter holds the megapixels of all iterations together, and kIsRate divides them by the
  // elapsed time. A side of 1024 adds about 1.05 per iteration.
  state.counters["MP/s"] = benchmark::Counter(
      static_cast<double>(size * size) * 1e-6 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SobelContourCalculation(benchmark::State& state) {
  const std::int64_t size = state.range(0);
  EdgeContext context(ZAV_DEFAULT_SYSTEM, kContourKind);
  context.engine->filter_index = kFilterSobel;
  context.engine->threshold_mode_code = 5;
  context.engine->user_low_threshold = 100.0;
  context.engine->user_high_threshold = 200.0;
  EdgeResult result(ZAV_DEFAULT_SYSTEM);
  result.timeout = -9999.0;
  // Made before the loop, so drawing is not timed; context and result are likewise reused by each
  // iteration.
  const ZavId image = DiscImage(size, ZAV_8U, 1.0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(CalculateFromSource(context, image, result, true));
  }
  SetRate(state, size);
  ZavBufferFree(image);
}
BENCHMARK(BM_SobelContourCalculation)->Arg(256)->Arg(1024);

void BM_Convert16BitSource(benchmark::State& state) {
  const std::int64_t size = state.range(0);
  EdgeContext context(ZAV_DEFAULT_SYSTEM, kContourKind);
  // A gain of 16 turns the grey levels 40 and 200 into 640 and 3200, beyond the 8-bit range.
  const ZavId image = DiscImage(size, ZAV_16U, 16.0);
  for (auto _ : state) {
    const std::uint64_t converted = ConvertSourceImage(context, image, true);
    benchmark::DoNotOptimize(converted);
    // Freed in every iteration so converted images don't pile up; the timing therefore includes
    // this release.
    ZavBufferFree(static_cast<ZavId>(converted));
  }
  SetRate(state, size);
  ZavBufferFree(image);
}
BENCHMARK(BM_Convert16BitSource)->Arg(1024);

}  // namespace

BENCHMARK_MAIN();
