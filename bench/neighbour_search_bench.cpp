// Neighbour search: grid build time and query rate per mode and distance limit, on
// results of wandering chains (100 edgels each) spread over a square of 0.25 edgels per
// pixel, for 1,000 and 10,000 edges.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "result/edge_result.h"
#include "result/neighbour_grid.h"
#include "result/neighbour_search.h"

namespace {

constexpr int kEdgelsPerEdge = 100;

struct Scene {
  explicit Scene(int edges) : result(0) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    side = std::sqrt(static_cast<double>(edges) * kEdgelsPerEdge / 0.25);
    EdgeSet& set = *result.edge_set;
    std::vector<EdgePoint> points(kEdgelsPerEdge);
    for (int e = 0; e < edges; ++e) {
      double x = unit(rng) * side, y = unit(rng) * side, heading = unit(rng) * 6.283185307179586;
      for (EdgePoint& p : points) {
        p = {x, y};
        heading += (unit(rng) - 0.5) * 0.5;
        x += std::cos(heading);
        y += std::sin(heading);
      }
      NewEdge(set).pixel_edgels.Assign(points.data(), kEdgelsPerEdge);
    }
    RebuildEdgeLists(result);
    for (int i = 0; i < 100000; ++i) {
      xs.push_back(unit(rng) * side);
      ys.push_back(unit(rng) * side);
    }
  }
  EdgeResult result;
  double side = 0.0;
  std::vector<double> xs, ys;
};

Scene& SceneOf(int edges) {
  static std::unique_ptr<Scene> small, large;
  std::unique_ptr<Scene>& scene = edges <= 1000 ? small : large;
  if (!scene) scene = std::make_unique<Scene>(edges);
  return *scene;
}

// Arguments: edges, maximum distance (-1 unlimited).
void BM_GridBuild(benchmark::State& state) {
  Scene& scene = SceneOf(static_cast<int>(state.range(0)));
  NeighbourGrid& grid = *scene.result.neighbour_grid;
  grid.max_distance = static_cast<double>(state.range(1));
  for (auto _ : state) {
    ResetNeighbourGrid(grid, true);
    benchmark::DoNotOptimize(BuildNeighbourGrid(grid));
  }
}

// Arguments: edges, mode (0 nearest, 1 five nearest, 2 sub-edgel), maximum distance.
// Unlimited distance scans every sample for every query, so it runs fewer queries.
void BM_Queries(benchmark::State& state) {
  Scene& scene = SceneOf(static_cast<int>(state.range(0)));
  NeighbourGrid& grid = *scene.result.neighbour_grid;
  const int64_t mode = state.range(1);
  grid.max_distance = static_cast<double>(state.range(2));
  grid.max_neighbours = mode == 1 ? 5 : 1;
  grid.sub_edgel = mode == 2 ? 1 : 0;
  const int64_t n = grid.max_distance == -1.0 ? (state.range(0) <= 1000 ? 2000 : 200) : 100000;
  std::vector<double> out_x(static_cast<size_t>(n) * 5), out_y(out_x.size());
  std::vector<int64_t> out_index(out_x.size()), out_label(out_x.size());
  BuildNeighbourGrid(grid);
  for (auto _ : state) {
    SearchNeighbours(grid, n, scene.xs.data(), scene.ys.data(), nullptr, out_x.data(), out_y.data(), out_index.data(),
                     out_label.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(BM_GridBuild)->ArgsProduct({{1000, 10000}, {5, 30, -1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Queries)->ArgsProduct({{1000, 10000}, {0, 1, 2}, {5, 30, -1}})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
