// Saving a result of 10,000 edges and 1,000,000 edgels (with per-edgel magnitudes and angles)
// to a memory block and to a file, and restoring it from each.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "result/edge_selection.h"
#include "context/result_accessor.h"
#include "context/result_stream.h"
#include "zav_platform.h"

namespace {

// Four benchmarks time saving and restoring one synthetic result, through memory and through a
// file. The result is built on first use and then shared by them all, so its filling stays out of
// the timed loops. The saves write it again on each pass, while the restores read one copy,
// prepared before the loop, into a new result each time. The byte rates come from the size that
// the save call returns.
constexpr int64_t kEdges = 10000;
constexpr int64_t kEdgelsPerEdge = 100;

void FillResult(EdgeResult& result) {
  result.edge_type = kEdgeTypeContour;
  EdgeSet& set = *result.edge_set;
  for (int64_t e = 0; e < kEdges; ++e) {
    EdgeRecord& edge = NewEdge(set);
    edge.pixel_edgels.Resize(kEdgelsPerEdge, false);
    // Both slots get the same length as the edgel array, because the loop below writes all three
    // with one index.
    auto& slots = edge.EnsureAttributes().slots;
    slots[kAttributeSlotMagnitude].resize(kEdgelsPerEdge);
    slots[kAttributeSlotAngle].resize(kEdgelsPerEdge);
    for (int64_t i = 0; i < kEdgelsPerEdge; ++i) {
      // Each edge is a horizontal run of edgels, and the rows repeat after 1000 edges: for e =
      // 1234 and i = 7 the point is (7.25, 234.5), with magnitude 107 and angle 7.
      edge.pixel_edgels[i] = {static_cast<double>(i) + 0.25, static_cast<double>(e % 1000) + 0.5};
      slots[kAttributeSlotMagnitude][static_cast<size_t>(i)] = 100.0 + static_cast<double>(i);
      slots[kAttributeSlotAngle][static_cast<size_t>(i)] = static_cast<double>(i % 256);
    }
  }
  RebuildEdgeLists(result);
  double enable = -9997.0;
  AccessResultValue(result, 98, 0x10000000, &enable, nullptr, kResultSet, false);
}

EdgeResult& SavedResult() {
  // The result is never deleted, so the reference stays valid until the process ends.
  static EdgeResult* result = [] {
    auto* r = new EdgeResult(ZAV_DEFAULT_SYSTEM);
    FillResult(*r);
    return r;
  }();
  return *result;
}

std::vector<unsigned char> SavedBlock() {
  EdgeResult& result = SavedResult();
  // The call without a destination returns the byte count, which must be known before the block
  // can be allocated for the real save.
  std::vector<unsigned char> block(static_cast<size_t>(SaveResultStream(result, nullptr, 5061, 10.5)));
  SaveResultStream(result, block.data(), kResultStreamMemory, 10.5);
  return block;
}

std::wstring BenchFile() {
  return (std::filesystem::temp_directory_path() / "zedge_result_stream_bench.zef").wstring();
}

void BM_SaveToMemory(benchmark::State& state) {
  EdgeResult& result = SavedResult();
  // Sizing and allocation happen once here, so the loop times only the writing into an existing
  // block.
  std::vector<unsigned char> block(static_cast<size_t>(SaveResultStream(result, nullptr, 5061, 10.5)));
  for (auto _ : state) benchmark::DoNotOptimize(SaveResultStream(result, block.data(), kResultStreamMemory, 10.5));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(block.size()));
}
BENCHMARK(BM_SaveToMemory)->Unit(benchmark::kMillisecond);

void BM_SaveToFile(benchmark::State& state) {
  EdgeResult& result = SavedResult();
  const std::wstring path = BenchFile();
  int64_t size = 0;
  for (auto _ : state) benchmark::DoNotOptimize(size = SaveResultStream(result, path.c_str(), kResultStreamFile, 10.5));
  state.SetBytesProcessed(state.iterations() * size);
  std::filesystem::remove(path);
}
BENCHMARK(BM_SaveToFile)->Unit(benchmark::kMillisecond);

void BM_RestoreFromMemory(benchmark::State& state) {
  std::vector<unsigned char> block = SavedBlock();
  for (auto _ : state) {
    // Declared inside the loop so that each pass restores into an unused result; its construction
    // and destruction are therefore timed too.
    EdgeResult result(ZAV_DEFAULT_SYSTEM);
    benchmark::DoNotOptimize(RestoreResultFromStream(result, block.data(), kResultStreamMemory, nullptr));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(block.size()));
}
BENCHMARK(BM_RestoreFromMemory)->Unit(benchmark::kMillisecond);

void BM_RestoreFromFile(benchmark::State& state) {
  const std::wstring path = BenchFile();
  const int64_t size = SaveResultStream(SavedResult(), path.c_str(), kResultStreamFile, 10.5);
  for (auto _ : state) {
    EdgeResult result(ZAV_DEFAULT_SYSTEM);
    benchmark::DoNotOptimize(RestoreResultFromFile(result, path.c_str()));
  }
  state.SetBytesProcessed(state.iterations() * size);
  std::filesystem::remove(path);
}
BENCHMARK(BM_RestoreFromFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
