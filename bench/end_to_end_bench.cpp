// The full calculation with the default settings on 1, 4 and 16 megapixel 8-bit images,
// through the exports, beside OpenCV on the same image in the same process, and the share
// of each stage of it.
//
// The image is a photograph-like scene (bench_images.h: lit background, overlapping
// objects of every size, texture and noise) with about 52,000 chained edgels per
// megapixel at every size, as a photograph tiled to the size would have.
//
// BM_FullCalculation times ZedgeCalculate (Shen filter, square norm, automatic thresholds,
// fast chaining, post-processing) in interleaved rounds with, on the same number of
// threads, OpenCV's cv::Canny (L2 gradient, aperture 3), GaussianBlur + Canny +
// findContours, and Sobel + magnitude; each round times all four, and the ratios reported
// (below 1: we are faster) are medians of the rounds' ratios, so that a load that comes and
// goes on a shared machine weighs on both sides alike. It also reports the edgels per
// megapixel, the peak memory growth of a first calculation with a new context and of one
// cv::Canny as multiples of the 8-bit image, the page faults of a warm calculation and the
// machine's one-minute load when the benchmark ran: quote ratios with the load, never an
// absolute time alone. BM_StageShares runs, on the same image and on one worker or on all,
// the stages of the default contour road one by one with the
// module's own stage functions (the Shen derivatives, the automatic thresholds, edgel
// detection, which on this road also forms the square-norm magnitude and the angle in the
// same pass, and chaining) on work images laid out as the engine's pool lays them out, and
// the post-processing alone through the exports; each is reported as a share of the full
// calculation, and "other" is what the driver adds (work images, image checks, set-up).
//
// Both take a second argument, the threads: 1, or 0 for every worker the processor has.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "bench/bench_images.h"
#include "bench/default_contour_road.h"

#include "chains/edgel_chaining.h"
#include "framework/work_image_pool.h"
#include "edgels/edgel_buffers.h"
#include "edgels/edgel_detection.h"
#include "edgels/seed_list.h"
#include "edgels/threshold_step.h"
#include "filters/contour_shen_filter.h"
#include "platform/testing/zav_test_control.h"
#include "result/edge_set.h"
#include "zav_platform.h"
#include "zavedge.h"

namespace {

constexpr int64_t kPostProcessOnly = 0x880;

// The photograph-like scene of the given side, made once per side.
const bench::PhotoLikeScene& Scene(int64_t side) {
  static std::map<int64_t, bench::PhotoLikeScene> made;
  auto found = made.find(side);
  if (found == made.end()) found = made.emplace(side, bench::MakePhotoLikeScene(side)).first;
  return found->second;
}

// The scene of the given side in a buffer of the core stand-in.
ZavId SceneImage(int64_t side) {
  const ZavId buffer = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, side, side, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  ZavBufferPut2d(buffer, 0, 0, side, side, Scene(side).pixels.data());
  return buffer;
}

// A value of /proc/self/status in bytes (VmRSS, VmHWM), 0 when it cannot be read.
int64_t StatusBytes(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(status, line))
    if (line.rfind(prefix, 0) == 0) return 1024 * std::atoll(line.c_str() + prefix.size());
  return 0;
}

// How far the resident memory's peak rose above where it stood while f ran.
template <typename F>
int64_t PeakGrowth(F f) {
  // Free memory the allocator still holds from earlier runs goes back first: reused, it
  // would hide the growth of the run measured.
  malloc_trim(0);
  { std::ofstream("/proc/self/clear_refs") << "5"; }  // the peak back to the present
  const int64_t before = StatusBytes("VmRSS");
  f();
  return StatusBytes("VmHWM") - before;
}

int64_t MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

double LoadAverage() {
  double load = 0.0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const size_t m = values.size() / 2;
  return values.size() % 2 == 1 ? values[m] : 0.5 * (values[m - 1] + values[m]);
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

// Seconds of one call of f.
template <typename F>
double Timed(F f) {
  const Clock::time_point start = Clock::now();
  f();
  return Seconds(start, Clock::now());
}

// Edgels of the default calculation of the image: the sum of the edges' sizes.
double ChainedEdgels(ZavId image) {
  const Calculation calculation;
  ZedgeControlDouble(calculation.context, Z_SIZE, Z_ENABLE);
  calculation.Run(image);
  std::vector<double> sizes(static_cast<size_t>(calculation.Edges()));
  if (!sizes.empty())
    ZedgeGetResult(calculation.result, Z_DEFAULT, Z_SIZE + static_cast<int64_t>(Z_TYPE_DOUBLE), sizes.data(), nullptr);
  double total = 0.0;
  for (const double size : sizes) total += size;
  return total;
}

void BM_FullCalculation(benchmark::State& state) {
  const int64_t side = state.range(0);
  UseThreads(state.range(1));
  const ZavId image = SceneImage(side);
  const cv::Mat source(static_cast<int>(side), static_cast<int>(side), CV_8UC1,
                       const_cast<uint8_t*>(Scene(side).pixels.data()));
  const double imageBytes = static_cast<double>(side * side);
  const double edgels = ChainedEdgels(image);

  // Peak memory of a first calculation with a new context, and of one Canny.
  double ourPeak = 0.0, cannyPeak = 0.0;
  {
    const Calculation fresh;
    ourPeak = static_cast<double>(PeakGrowth([&] { fresh.Run(image); })) / imageBytes;
    cv::Mat edges;
    cannyPeak = static_cast<double>(PeakGrowth([&] { cv::Canny(source, edges, 50.0, 150.0, 3, true); })) / imageBytes;
  }

  const Calculation calculation;
  calculation.Run(image);  // warm: the context has calculated this size
  cv::Mat edges, blurred, sobelX, sobelY, magnitude;
  std::vector<std::vector<cv::Point>> contours;
  const auto canny = [&] { cv::Canny(source, edges, 50.0, 150.0, 3, true); };
  const auto pipeline = [&] {
    cv::GaussianBlur(source, blurred, cv::Size(5, 5), 1.4);
    cv::Canny(blurred, edges, 50.0, 150.0, 3, true);
    contours.clear();
    cv::findContours(edges, contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
  };
  const auto sobel = [&] {
    cv::Sobel(source, sobelX, CV_32F, 1, 0, 3);
    cv::Sobel(source, sobelY, CV_32F, 0, 1, 3);
    cv::magnitude(sobelX, sobelY, magnitude);
  };
  std::vector<double> ours, toCanny, toPipeline, toSobel, cannyTimes, pipelineTimes, sobelTimes;
  const int64_t teamsBefore = zav_test::TeamsCreated();
  const int64_t buffersBefore = zav_test::BufferAllocationCount();
  int64_t faults = 0;
  double load = 0.0;
  for (auto _ : state) {
    load = std::max(load, LoadAverage());
    const int64_t faultsBefore = MinorFaults();
    const double t = Timed([&] { calculation.Run(image); });
    faults += MinorFaults() - faultsBefore;
    state.PauseTiming();
    const double c = Timed(canny), p = Timed(pipeline), s = Timed(sobel);
    state.ResumeTiming();
    ours.push_back(t);
    cannyTimes.push_back(c);
    pipelineTimes.push_back(p);
    sobelTimes.push_back(s);
    toCanny.push_back(t / c);
    toPipeline.push_back(t / p);
    toSobel.push_back(t / s);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["buffers"] = static_cast<double>(zav_test::BufferAllocationCount() - buffersBefore) / runs;
  state.counters["teams"] = static_cast<double>(zav_test::TeamsCreated() - teamsBefore) / runs;
  state.counters["faults"] = static_cast<double>(faults) / runs;
  state.counters["edges"] = static_cast<double>(calculation.Edges());
  state.counters["edgels_per_MP"] = edgels / Megapixels(side);
  state.counters["ms"] = 1e3 * Median(ours);
  state.counters["canny_ms"] = 1e3 * Median(cannyTimes);
  state.counters["blur_canny_contours_ms"] = 1e3 * Median(pipelineTimes);
  state.counters["sobel_magnitude_ms"] = 1e3 * Median(sobelTimes);
  state.counters["ratio_to_canny"] = Median(toCanny);
  state.counters["ratio_to_blur_canny_contours"] = Median(toPipeline);
  state.counters["ratio_to_sobel_magnitude"] = Median(toSobel);
  state.counters["peak_x_image"] = ourPeak;
  state.counters["canny_peak_x_image"] = cannyPeak;
  state.counters["load"] = load;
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
  bench::ConfigureDefaultContourFilter(filter);

  // Detection in the form the calculation picks on this processor.
  const int level = bench::ProcessorVectorLevel();

  calculation.Run(image);  // warm: the context has calculated this size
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

// Large blocks always from the system and back to it when freed, so that the peak memory
// of a calculation shows what it allocates, whatever ran before it.
int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  mallopt(M_TRIM_THRESHOLD, 256 * 1024);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
