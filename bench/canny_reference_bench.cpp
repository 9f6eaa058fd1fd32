// The default calculation beside OpenCV's Canny on the same busy scene, both on
// one thread and on all threads, at 1024^2, 2048^2 and 4096^2: the reference figure
// for how far the edge finder is from a plain pixel-accurate edge detector.
//
// Canny runs as it is commonly used before edge linking: a 5x5 Gaussian blur
// (sigma 1.4), then Canny with the L2 gradient norm and thresholds 20 / 60.
// It gives pixel edges only; the edge finder adds sub-pixel edgels, automatic
// thresholds, chains and features.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>

#include "examples/synthetic_scenes.h"
#include "platform/testing/zav_test_control.h"
#include "zav_platform.h"
#include "zavedge.h"

namespace {

// Threads used: 1, or every thread of the processor (argument 1).
bool AllThreads(const benchmark::State& state) { return state.range(1) != 0; }

void OpenCvCanny(benchmark::State& state) {
  const std::int64_t side = state.range(0);
  const scenes::GreyImage scene = scenes::BusyScene(side, side);
  const cv::Mat image(static_cast<int>(side), static_cast<int>(side), CV_8UC1,
                      const_cast<std::uint8_t*>(scene.pixels.data()));
  cv::setNumThreads(AllThreads(state) ? -1 : 1);
  cv::Mat blurred, edges;
  for (auto _ : state) {
    cv::GaussianBlur(image, blurred, cv::Size(5, 5), 1.4);
    cv::Canny(blurred, edges, 20.0, 60.0, 3, true);
    benchmark::DoNotOptimize(edges.data);
  }
  state.SetLabel(AllThreads(state) ? "all threads" : "1 thread");
  state.SetItemsProcessed(state.iterations() * side * side);
}

void EdgeFinderDefault(benchmark::State& state) {
  const std::int64_t side = state.range(0);
  const scenes::GreyImage scene = scenes::BusyScene(side, side);
  const ZavId image = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, side, side, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  ZavBufferPut2d(image, 0, 0, side, side, scene.pixels.data());
  zav_test::ResetMultiProcessing();
  zav_test::SetWorkerCount(AllThreads(state) ? -1 : 1);
  const std::int64_t context = ZedgeAlloc(ZAV_DEFAULT_SYSTEM, Z_CONTOUR, Z_DEFAULT, nullptr);
  const std::int64_t result = ZedgeAllocResult(ZAV_DEFAULT_SYSTEM, Z_DEFAULT, nullptr);
  for (auto _ : state) ZedgeCalculate(context, image, 0, 0, 0, result, Z_DEFAULT);
  std::int64_t edges = 0;
  ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES + static_cast<std::int64_t>(Z_TYPE_INT64), &edges,
                 nullptr);
  state.counters["edges"] = static_cast<double>(edges);
  state.SetLabel(AllThreads(state) ? "all workers" : "1 worker");
  state.SetItemsProcessed(state.iterations() * side * side);
  ZedgeFree(result);
  ZedgeFree(context);
  ZavBufferFree(image);
  zav_test::ResetMultiProcessing();
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (const std::int64_t side : {1024, 2048, 4096})
    for (const std::int64_t all : {0, 1}) b->Args({side, all});
}

}  // namespace

BENCHMARK(OpenCvCanny)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EdgeFinderDefault)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
