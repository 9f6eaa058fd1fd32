// Chaining of a map full of concentric rings (Fast and guided), the Fast chaining of the
// edgel map of a photograph-like scene as the default calculation makes it (1, 4 and 16
// megapixels, on one thread and on every worker), gap filling of many broken chains, and
// the generic feature passes over many edges on the calling thread and on a worker team.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "bench/bench_images.h"
#include "bench/default_contour_road.h"
#include "chains/edgel_chaining.h"
#include "edgels/edgel_detection.h"
#include "edgels/seed_list.h"
#include "edgels/threshold_step.h"
#include "filters/contour_shen_filter.h"
#include "framework/work_image_pool.h"
#include "zavedge.h"
#include "chains/gap_filling.h"
#include "features/feature_engine.h"
#include "features/feature_slots.h"
#include "platform/testing/zav_test_control.h"
#include "result/edge_result.h"

namespace {

// Square rings two pixels apart, each with its seed in the middle of the top side.
void DrawRings(int size, std::vector<uint8_t>& map, std::vector<void*>& seeds) {
  map.assign(static_cast<size_t>(size) * size, 0);
  seeds.clear();
  for (int r = 2; r < size / 2 - 1; r += 2) {
    const int lo = size / 2 - r, hi = size / 2 + r;
    for (int i = lo; i <= hi; ++i) {
      map[lo * size + i] = map[hi * size + i] = 65;
      map[i * size + lo] = map[i * size + hi] = 65;
    }
    seeds.push_back(&map[lo * size + size / 2]);
  }
}

void BM_ChainRings(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  std::vector<uint8_t> map, angle(static_cast<size_t>(size) * size, 0);
  std::vector<void*> seeds;
  for (auto _ : state) {
    state.PauseTiming();
    DrawRings(size, map, seeds);
    EdgeSet set;
    state.ResumeTiming();
    ChainingPlanes planes{map.data(), angle.data(), nullptr, size, size, size, false};
    benchmark::DoNotOptimize(
        ChainEdgels(seeds, planes, static_cast<int64_t>(map.size()), set, 1, kChainFast, 0, 1, nullptr));
  }
  state.SetItemsProcessed(state.iterations() * size * size);  // map pixels
}
BENCHMARK(BM_ChainRings)->Arg(512)->Arg(2048);

// The same rings with a guided method (argument: the internal method number).
void BM_ChainRingsGuided(benchmark::State& state) {
  const int size = 1024;
  std::vector<uint8_t> map, angle(static_cast<size_t>(size) * size, 0);
  std::vector<uint16_t> magnitude(static_cast<size_t>(size) * size, 100);
  std::vector<void*> seeds;
  const auto method = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    DrawRings(size, map, seeds);
    EdgeSet set;
    state.ResumeTiming();
    ChainingPlanes planes{map.data(), angle.data(), magnitude.data(), size, size, size, false};
    benchmark::DoNotOptimize(
        ChainEdgels(seeds, planes, static_cast<int64_t>(map.size()), set, 1, method, 0, 1, nullptr));
  }
  state.SetItemsProcessed(state.iterations() * size * size);  // map pixels
}
BENCHMARK(BM_ChainRingsGuided)->Arg(kChainMaxMagnitude)->Arg(kChainNearestAngle)->Arg(kChainDirNearestMagnitude);

// The Fast chaining of a photograph-like scene's edgel map, made once as the default
// contour road makes it (Shen filter of smoothness 50, square norm, automatic thresholds,
// edgel detection in the processor's form), on the work images the engine's pool lays out.
// Every round chains a fresh copy of the map into a set that has chained it before, as an
// engine's set does between calculations of one size. Arguments: the side, and the
// threads (0: every worker the processor has).
struct PhotoMap {
  explicit PhotoMap(int64_t side) {
    const bench::PhotoLikeScene scene = bench::MakePhotoLikeScene(side);
    const ZavId image = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, side, side, ZAV_8U, ZAV_ATTR_PROC, nullptr);
    ZavBufferPut2d(image, 0, 0, side, side, scene.pixels.data());
    auto work = [&](int64_t type) {
      return static_cast<ZavId>(pool.AllocateWorkImage(ZAV_DEFAULT_SYSTEM, side, side, type, ZAV_ATTR_PROC, nullptr));
    };
    dx = work(ZAV_16S);
    dy = work(ZAV_16S);
    magnitude = work(ZAV_16U);
    angle = work(ZAV_8U);
    map = work(ZAV_8U);
    const EdgelThresholdState levels = bench::DefaultContourDerivatives(image, dx, dy, magnitude);
    const int level = bench::ProcessorVectorLevel();
    edgels = DetectContourEdgelsXY(level, dx, dy, magnitude, angle, map, seeds, levels.lowThreshold,
                                   levels.highThreshold, true, 0, false, false);
    detected.resize(static_cast<size_t>(side * side));
    ZavBufferGet2d(map, 0, 0, side, side, detected.data());
    ZavBufferFree(image);
  }
  WorkImagePool pool;
  ZavId dx = 0, dy = 0, magnitude = 0, angle = 0, map = 0;
  SeedList seeds;
  int64_t edgels = 0;
  std::vector<uint8_t> detected;  // the map as detection left it
};

// The photograph's map of a side, made once per side (the benchmark's repetitions share it).
const PhotoMap& PhotoMapOf(int64_t side) {
  static std::map<int64_t, std::unique_ptr<PhotoMap>> made;
  std::unique_ptr<PhotoMap>& found = made[side];
  if (!found) found = std::make_unique<PhotoMap>(side);
  return *found;
}

void BM_ChainPhotoMap(benchmark::State& state) {
  const int64_t side = state.range(0);
  zav_test::SetWorkerCount(state.range(1) > 0 ? state.range(1) : -1);
  const PhotoMap& photo = PhotoMapOf(side);
  const std::span<void* const> seeds(photo.seeds.Data(), static_cast<size_t>(photo.seeds.Count()));
  EdgeSet set;
  int64_t edges = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ZavBufferPut2d(photo.map, 0, 0, side, side, photo.detected.data());
    ClearEdgeSet(set);
    state.ResumeTiming();
    edges = SelectSubpixelCorrection(seeds, photo.map, photo.angle, photo.magnitude, photo.edgels, set, 1, 1,
                                     kChainFast, 0);
  }
  state.counters["edges"] = static_cast<double>(edges);
  state.counters["edgels"] = static_cast<double>(photo.edgels);
  zav_test::ResetMultiProcessing();
}
BENCHMARK(BM_ChainPhotoMap)
    ->ArgNames({"side", "threads"})
    ->ArgsProduct({{1024, 2048, 4096}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Gap filling of many straight chains, each broken once by a gap of 3 pixels (argument:
// the number of broken chains).
void BM_FillGaps(benchmark::State& state) {
  const int64_t lines = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    EdgeSet set;
    for (int64_t k = 0; k < lines; ++k) {
      const double x0 = static_cast<double>(k % 100) * 60.0, y = static_cast<double>(k / 100) * 4.0;
      for (const double start : {0.0, 28.0}) {
        EdgeRecord& r = NewEdge(set);
        for (int i = 0; i < 25; ++i) r.pixel_edgels.Append({x0 + start + i, y});
      }
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(FillGaps(set, 0, 4.0, 360.0, 0.2, 0, 0, nullptr, 0));
  }
  state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_FillGaps)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ComputeFeatures(benchmark::State& state) {
  EdgeResult result(0);
  InitResultMembers(result);
  for (int k = 0; k < 10000; ++k) {
    EdgeRecord& r = NewEdge(*result.edge_set);
    for (int i = 0; i < 100; ++i) {
      const double t = 0.0628 * i;
      r.pixel_edgels.Append({k % 100 * 50 + 20 * std::cos(t), k / 100 * 50 + 20 * std::sin(t)});
    }
  }
  RebuildEdgeLists(result);
  RequestFeature(result, kSlotAllFeatures);
  zav_test::SetWorkerCount(state.range(0));
  for (auto _ : state) {
    result.feature_states.fill(0);
    ComputeFeatures(result);
  }
  zav_test::ResetMultiProcessing();
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ComputeFeatures)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
