// Edge pool walks and lookups, the multi-key sort and the array conversion of the result
// model.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/result_fill.h"
#include "result/edge_selection.h"
#include "context/edge_sort.h"
#include "result/typed_output.h"

namespace {

void BM_LiveIndexLookupAfterDeletion(benchmark::State& state) {
  EdgeResult result(0);
  FillResult(result, state.range(0));
  EdgeSet& set = *result.edge_set;
  for (auto _ : state) {
    DeleteEdge(set, 0);
    int64_t sum = 0;
    // Looks up every seventh live index: with 999 live edges that is 0, 7, ... 994, or 143
    // lookups. Summing the labels keeps the lookups from being optimised away.
    for (int64_t i = 0; i < GetLiveEdgeCount(set); i += 7) sum += GetLiveEdge(set.pool, i).label;
    benchmark::DoNotOptimize(sum);
    if (GetLiveEdgeCount(set) < 2) {
      state.PauseTiming();
      // FillResult appends edges but sizes the value table for its own count only, so the set is
      // emptied first. The refill is not timed.
      ClearEdgeSet(set);
      FillResult(result, state.range(0));
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_LiveIndexLookupAfterDeletion)->Arg(1000)->Arg(100000);

void BM_SortBySizeThenLabel(benchmark::State& state) {
  EdgeResult result(0);
  FillResult(result, state.range(0));
  result.feature_states[0] = kFeatureComputedForAll;
  // Sizes are whole numbers from 2 to 40, so there are many ties for the second key to settle.
  result.sort_keys = {1, 0, kNoFeatureIndex};
  result.sort_directions = {0, 1, 0};
  for (auto _ : state) {
    state.PauseTiming();
    // Rebuilds the lists untimed so that no sort starts from the order the previous one left.
    RebuildEdgeLists(result);
    state.ResumeTiming();
    benchmark::DoNotOptimize(SortEdges(result, 0, 0, 0));
  }
}
BENCHMARK(BM_SortBySizeThenLabel)->Arg(1000)->Arg(100000);

void BM_DoublesToInt32(benchmark::State& state) {
  std::vector<double> values(static_cast<size_t>(state.range(0)));
  // Fractional values from -10000 up to 126998.63 at 100,000 elements, all within the int32 range.
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i) * 1.37 - 1e4;
  std::vector<int32_t> out(values.size());
  for (auto _ : state) {
    ConvertDoubleArrayToOutput(out.data(), kOutputInt32, values.data(), static_cast<int64_t>(values.size()));
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_DoublesToInt32)->Arg(64)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
