// Drawing a result's edges into a 1024 x 768 image at graphic-context scales from 1 to
// 10,000: with the segments clipped to the image the time follows what is drawn, not the
// length the scale gives them outside.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "zav_platform.h"
#include "zavedge.h"

namespace {

constexpr int64_t kEdgels = 20000;
constexpr int64_t kDrawEdges = 0x4;  // the edges, as chains

void BM_DrawEdgesAtScale(benchmark::State& state) {
  ZavId image = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 1024, 768, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  ZavId gc = ZavGraphicsAlloc(ZAV_DEFAULT_SYSTEM);
  const double scale = static_cast<double>(state.range(0));
  ZavGraphicsControl(gc, ZAV_GC_SCALE_X, scale);
  ZavGraphicsControl(gc, ZAV_GC_SCALE_Y, scale);
  int64_t result = 0;
  ZedgeAllocResult(ZAV_DEFAULT_SYSTEM, Z_DEFAULT, &result);
  // One wavy edge over the image at scale 1.
  std::vector<double> x(kEdgels), y(kEdgels);
  for (int64_t i = 0; i < kEdgels; ++i) {
    x[static_cast<size_t>(i)] = 20.0 + 0.049 * static_cast<double>(i);
    y[static_cast<size_t>(i)] = 384.0 + 300.0 * std::sin(0.01 * static_cast<double>(i));
  }
  ZedgePut(result, kEdgels, nullptr, x.data(), y.data(), nullptr, nullptr, Z_DEFAULT);
  for (auto _ : state) ZedgeDraw(gc, result, image, kDrawEdges, Z_DEFAULT, Z_DEFAULT);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEdgels);
  ZedgeFree(result);
  ZavGraphicsFree(gc);
  ZavBufferFree(image);
}
BENCHMARK(BM_DrawEdgesAtScale)->Arg(1)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
