// Putting many caller edges into a result and selecting a large result by a feature: both
// grow linearly with the number of edges (compare the three sizes).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/result_fill.h"
#include "context/edge_put_crop_mask.h"
#include "context/edge_select.h"

namespace {

constexpr int64_t kEdgelsPerEdge = 4;

void BM_PutEdges(benchmark::State& state) {
  const int64_t edges = state.range(0);
  const int64_t n = edges * kEdgelsPerEdge;
  std::vector<int64_t> labels(static_cast<size_t>(n));
  std::vector<double> xs(static_cast<size_t>(n));
  std::vector<double> ys(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    labels[static_cast<size_t>(i)] = i / kEdgelsPerEdge;
    xs[static_cast<size_t>(i)] = static_cast<double>(i % 1000);
    ys[static_cast<size_t>(i)] = static_cast<double>(i / 1000);
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto result = std::make_unique<EdgeResult>(0);
    state.ResumeTiming();
    PutEdges(*result, n, labels.data(), xs.data(), ys.data(), nullptr, nullptr);
    benchmark::DoNotOptimize(result->included_count);
    state.PauseTiming();
    result.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * edges);
  state.SetComplexityN(edges);
}
BENCHMARK(BM_PutEdges)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// Include only the edges longer than 20 edgels, of edges 2 to 40 edgels long.
void BM_SelectBySize(benchmark::State& state) {
  const int64_t edges = state.range(0);
  EdgeResult result(0);
  FillResult(result, edges, 5);
  result.feature_states[0] = kFeatureComputedForAll;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SelectByCriterion(result, kSelectIncludeOnly, 5, 3072, 20.0, 0.0));
  }
  state.SetItemsProcessed(state.iterations() * edges);
  state.SetComplexityN(edges);
}
BENCHMARK(BM_SelectBySize)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
