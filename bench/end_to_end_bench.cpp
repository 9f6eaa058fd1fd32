// The full calculation with the default settings on 1, 4 and 16 megapixel 8-bit images,
// through the exports, and the share of each stage of it.
//
// BM_FullCalculation times ZedgeCalculate (Shen filter, square norm, automatic thresholds,
// fast chaining, post-processing) and reports milliseconds per megapixel. BM_StageShares
// runs, on the same image and on one worker or on all, the stages of the default contour road one by one with the
// module's own stage functions (the Shen derivatives, the automatic thresholds, edgel
// detection, which on this road also forms the square-norm magnitude and the angle in the
// same pass, and chaining) on work images laid out as the engine's pool lays them out, and
// the post-processing alone through the exports; each is reported as a share of the full
// calculation, and "other" is what the driver adds (work images, image checks, set-up).
//
// Both take a second argument, the threads: 1, or 0 for every worker the processor has.
// BM_FullCalculation also times, in the same run and with the same number of threads,
// OpenCV's cv::Canny (L2 gradient, aperture 3) and GaussianBlur + Canny + findContours on
// the same image, and reports our time as a ratio of each (below 1: we are faster).
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "chains/edgel_chaining.h"
#include "framework/work_image_pool.h"
#include "edgels/edgel_buffers.h"
#include "edgels/edgel_detection.h"
#include "edgels/seed_list.h"
#include "edgels/threshold_step.h"
#include "examples/synthetic_scenes.h"
#include "filters/contour_shen_filter.h"
#include "platform/testing/zav_test_control.h"
#include "result/edge_set.h"
#include "zav_platform.h"
#include "zavedge.h"

namespace {

constexpr int64_t kPostProcessOnly = 0x880;

// The busy scene of the given side, uploaded once per size.
ZavId SceneImage(int64_t side, scenes::GreyImage* copy = nullptr) {
  const scenes::GreyImage image = scenes::BusyScene(side, side);
  const ZavId buffer = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, side, side, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  ZavBufferPut2d(buffer, 0, 0, side, side, image.pixels.data());
  if (copy != nullptr) *copy = image;
  return buffer;
}

// Threads for both libraries: the count given, or (0) all the processor has.
void UseThreads(int64_t threads) {
  zav_test::SetWorkerCount(threads > 0 ? threads : -1);
  cv::setNumThreads(threads > 0 ? static_cast<int>(threads) : cv::getNumberOfCPUs());
}

double Megapixels(int64_t side) { return static_cast<double>(side * side) * 1e-6; }

// A contour context and a result with the default settings.
struct Calculation {
  int64_t context = ZedgeAlloc(ZAV_DEFAULT_SYSTEM, Z_CONTOUR, Z_DEFAULT, nullptr);
  int64_t result = ZedgeAllocResult(ZAV_DEFAULT_SYSTEM, Z_DEFAULT, nullptr);
  ~Calculation() {
    ZedgeFree(result);
    ZedgeFree(context);
  }
  void Run(ZavId image) const { ZedgeCalculate(context, image, 0, 0, 0, result, Z_DEFAULT); }
  void PostProcess() const { ZedgeCalculate(context, 0, 0, 0, 0, result, kPostProcessOnly); }
  int64_t Edges() const {
    int64_t n = 0;
    ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES + static_cast<int64_t>(Z_TYPE_INT64), &n, nullptr);
    return n;
  }
};

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Mean seconds of `runs` calls of f.
template <typename F>
double MeanSeconds(int runs, F f) {
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < runs; ++i) f();
  return Seconds(start, Clock::now()) / runs;
}

void BM_FullCalculation(benchmark::State& state) {
  const int64_t side = state.range(0);
  UseThreads(state.range(1));
  scenes::GreyImage pixels;
  const ZavId image = SceneImage(side, &pixels);
  const Calculation calculation;
  double seconds = 0.0;
  const int64_t teamsBefore = zav_test::TeamsCreated();
  const int64_t buffersBefore = zav_test::BufferAllocationCount();
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    calculation.Run(image);
    seconds += Seconds(start, Clock::now());
  }
  const double runs = static_cast<double>(state.iterations());
  const double ours = seconds / runs;
  state.counters["buffers"] = static_cast<double>(zav_test::BufferAllocationCount() - buffersBefore) / runs;
  state.counters["teams"] = static_cast<double>(zav_test::TeamsCreated() - teamsBefore) / runs;

  const cv::Mat source(static_cast<int>(side), static_cast<int>(side), CV_8UC1, pixels.pixels.data());
  cv::Mat edges, blurred;
  std::vector<std::vector<cv::Point>> contours;
  const int opencvRuns = static_cast<int>(std::max<int64_t>(3, state.iterations()));
  const double canny = MeanSeconds(opencvRuns, [&] { cv::Canny(source, edges, 50.0, 150.0, 3, true); });
  const double pipeline = MeanSeconds(opencvRuns, [&] {
    cv::GaussianBlur(source, blurred, cv::Size(5, 5), 1.4);
    cv::Canny(blurred, edges, 50.0, 150.0, 3, true);
    contours.clear();
    cv::findContours(edges, contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
  });

  state.counters["edges"] = static_cast<double>(calculation.Edges());
  state.counters["ms"] = 1e3 * ours;
  state.counters["ms_per_MP"] = 1e3 * ours / Megapixels(side);
  state.counters["canny_ms"] = 1e3 * canny;
  state.counters["blur_canny_contours_ms"] = 1e3 * pipeline;
  state.counters["ratio_to_canny"] = ours / canny;
  state.counters["ratio_to_blur_canny_contours"] = ours / pipeline;
  ZavBufferFree(image);
  UseThreads(0);
}

// The work images of the default road (16-bit derivatives, magnitude, angle, edgel map),
// from a work-image pool as the engine takes them: their pitches and placements keep the
// column passes of the filter clear of cache aliasing.
struct StageImages {
  explicit StageImages(int64_t side)
      : dx(Alloc(side, ZAV_16S)),
        dy(Alloc(side, ZAV_16S)),
        magnitude(Alloc(side, ZAV_16U)),
        angle(Alloc(side, ZAV_8U)),
        map(Alloc(side, ZAV_8U)) {}
  ~StageImages() {
    for (ZavId id : {dx, dy, magnitude, angle, map}) pool.ReleaseWorkImage(static_cast<uint64_t>(id));
  }
  ZavId Alloc(int64_t side, int64_t type) {
    return static_cast<ZavId>(pool.AllocateWorkImage(ZAV_DEFAULT_SYSTEM, side, side, type, ZAV_ATTR_PROC, nullptr));
  }
  WorkImagePool pool;
  ZavId dx, dy, magnitude, angle, map;
};

void BM_StageShares(benchmark::State& state) {
  const int64_t side = state.range(0);
  UseThreads(state.range(1));
  const ZavId image = SceneImage(side);
  const Calculation calculation;
  const StageImages work(side);
  // The filter as a default contour context configures it: 8-bit data, smoothness 50,
  // replicated borders, square norm.
  ContourShenFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  filter.dataMode = 0;
  filter.borderMode = Z_BORDER_REPLICATE;
  filter.SetMagnitudeType(1);

  // Detection in the form the calculation picks on this processor.
  int64_t sse41 = 0, avx2 = 0;
  ZavSystemInquire(ZAV_DEFAULT_SYSTEM, ZAV_SYS_CPU_SSE41, &sse41);
  ZavSystemInquire(ZAV_DEFAULT_SYSTEM, ZAV_SYS_CPU_AVX2, &avx2);
  const int level = avx2 == Z_ENABLE ? 2 : (sse41 == Z_ENABLE ? 1 : 0);

  double total = 0.0, filtering = 0.0, thresholds = 0.0, detection = 0.0, chaining = 0.0, post = 0.0;
  int64_t edges = 0;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    calculation.Run(image);
    const Clock::time_point t1 = Clock::now();
    calculation.PostProcess();
    const Clock::time_point t2 = Clock::now();

    filter.Compute(image, work.dx, work.dy, 0, 0, nullptr, 0);
    const Clock::time_point t3 = Clock::now();
    EdgelThresholdState levels;
    ContourThresholdInputs inputs;
    inputs.derivativeXImage = work.dx;
    inputs.derivativeYImage = work.dy;
    inputs.magnitudeImage = work.magnitude;
    SettleContourThresholds(levels, inputs);
    const Clock::time_point t4 = Clock::now();
    SeedList seeds;
    const int64_t kept = DetectContourEdgelsXY(level, work.dx, work.dy, work.magnitude, work.angle, work.map, seeds,
                                               levels.lowThreshold, levels.highThreshold, true, 0, false, false);
    const Clock::time_point t5 = Clock::now();
    EdgeSet set;
    edges = SelectSubpixelCorrection(std::span<void* const>(seeds.Data(), static_cast<size_t>(seeds.Count())), work.map,
                                     work.angle, work.magnitude, kept, set, 1, 1, kChainFast, 0);
    const Clock::time_point t6 = Clock::now();

    total += Seconds(t0, t1);
    post += Seconds(t1, t2);
    filtering += Seconds(t2, t3);
    thresholds += Seconds(t3, t4);
    detection += Seconds(t4, t5);
    chaining += Seconds(t5, t6);
  }
  const double runs = static_cast<double>(state.iterations());
  auto share = [&](double t) { return 100.0 * t / total; };
  state.counters["full_ms"] = 1e3 * total / runs;
  state.counters["filter_%"] = share(filtering);
  state.counters["thresholds_%"] = share(thresholds);
  state.counters["detection_%"] = share(detection);
  state.counters["chaining_%"] = share(chaining);
  state.counters["post_%"] = share(post);
  state.counters["other_%"] = share(total - filtering - thresholds - detection - chaining - post);
  state.counters["edges"] = static_cast<double>(edges);
  ZavBufferFree(image);
  UseThreads(0);
}

// 1, 4 and 16 megapixels, on one thread and on all.
void SidesAndThreads(benchmark::internal::Benchmark* b) {
  b->ArgNames({"side", "threads"});
  for (const int64_t side : {1024, 2048, 4096}) {
    for (const int64_t threads : {1, 0}) b->Args({side, threads});
  }
}

}  // namespace

BENCHMARK(BM_FullCalculation)->Apply(SidesAndThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StageShares)->Apply(SidesAndThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
