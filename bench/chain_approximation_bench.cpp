// Split-and-merge approximation: one noisy circle of growing length, and a result of
// 10,000 such edges on the calling thread and on a worker team.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "chains/result_approximation.h"
#include "chains/split_and_merge.h"
#include "platform/testing/zav_test_control.h"
#include "result/edge_result.h"

namespace {

// A closed circle of n edgels, about one pixel apart, with a small fixed ripple.
std::vector<EdgePoint> Circle(int n) {
  std::vector<EdgePoint> points;
  const double r = n / (2.0 * M_PI);
  for (int i = 0; i < n; ++i) {
    const double a = 2.0 * M_PI * i / n;
    const double rr = r + 0.2 * std::sin(7.0 * a);
    points.push_back({r + 2.0 + rr * std::cos(a), r + 2.0 + rr * std::sin(a)});
  }
  return points;
}

void BM_ApproximateEdge(benchmark::State& state) {
  EdgeRecord edge;
  const auto points = Circle(static_cast<int>(state.range(0)));
  edge.pixel_edgels.Assign(points.data(), static_cast<int64_t>(points.size()));
  int64_t segments = 0;
  for (auto _ : state) segments = ApproximateEdge(edge, 0.5);
  state.counters["segments"] = static_cast<double>(segments);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ApproximateEdge)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_ApproximateResult(benchmark::State& state) {
  zav_test::ResetMultiProcessing();
  zav_test::SetWorkerCount(state.range(0));
  EdgeResult result(ZAV_DEFAULT_SYSTEM);
  const auto points = Circle(100);
  for (int k = 0; k < 10000; ++k) {
    EdgeRecord& edge = NewEdge(*result.edge_set);
    edge.pixel_edgels.Assign(points.data(), static_cast<int64_t>(points.size()));
  }
  result.approximation_on = 1;
  double setting = 50.0;
  for (auto _ : state) {
    result.approximation_tolerance = setting;  // a new setting each time: approximate again
    setting = setting == 50.0 ? 49.0 : 50.0;
    RunChainApproximation(result);
  }
  zav_test::ResetMultiProcessing();
}
BENCHMARK(BM_ApproximateResult)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
