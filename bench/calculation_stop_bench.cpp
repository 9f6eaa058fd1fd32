// How soon a calculation on a 16-megapixel image ends once its time-out has passed (the
// same deadline test ends it when the dialog's "* Stop *" is pressed): the whole calculation
// without a time-out, then with time-outs of 50 and 400 ms. The time past the time-out is
// what the user waits after pressing "* Stop *".
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench_images.h"
#include "zav_platform.h"
#include "zavedge.h"

namespace {

constexpr int64_t kSide = 4096;

void Calculation(benchmark::State& state) {
  const ZavId image = bench::NoiseImage(kSide);
  const int64_t context = ZedgeAlloc(ZAV_DEFAULT_SYSTEM, Z_CONTOUR, Z_DEFAULT, nullptr);
  const int64_t result = ZedgeAllocResult(ZAV_DEFAULT_SYSTEM, Z_DEFAULT, nullptr);
  const int64_t timeout_ms = state.range(0);
  if (timeout_ms > 0) ZedgeControlDouble(context, Z_TIMEOUT, static_cast<double>(timeout_ms));
  int64_t timed_out = 0;
  for (auto _ : state) {
    ZedgeCalculate(context, image, 0, 0, 0, result, Z_DEFAULT);
    ZedgeGetResult(result, Z_DEFAULT, 10 + 0x8000000000LL, &timed_out, nullptr);
  }
  state.counters["timed_out"] = static_cast<double>(timed_out);
  ZedgeFree(result);
  ZedgeFree(context);
  ZavBufferFree(image);
}
BENCHMARK(Calculation)->Arg(0)->Arg(50)->Arg(150)->Arg(250)->Arg(350)->Arg(450)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
