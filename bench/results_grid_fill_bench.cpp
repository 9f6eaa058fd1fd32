// The results pane's filling after a calculation: every edge of a result of about 10,000 or
// 100,000 small closed edges (bright dots on a dark image) made into grid rows, with the
// column probe, the value texts and the column widths, as the other dialogs refill their
// panes (FillPane); and the part of it that the control dialog's own thread does after its
// worker read the rows (AddReadRows), for which that dialog does not answer the user.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "dialogs/feature_table.h"
#include "dialogs/result_control.h"
#include "dialogs/results_dialog.h"
#include "zav_platform.h"
#include "zavedge.h"

namespace {

// A result of (side / 10) squared dots of 5 x 5 pixels.
int64_t DotsResult(int64_t side) {
  const int64_t image = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, side, side, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  std::vector<uint8_t> pixels(static_cast<size_t>(side * side), 20);
  for (int64_t y = 3; y + 5 < side; y += 10)
    for (int64_t x = 3; x + 5 < side; x += 10)
      for (int64_t v = 0; v < 5; ++v)
        for (int64_t u = 0; u < 5; ++u) pixels[static_cast<size_t>((y + v) * side + x + u)] = 220;
  ZavBufferPutBlock(image, pixels.data(), 0, 0);
  const int64_t context = ZedgeAlloc(ZAV_DEFAULT_SYSTEM, Z_CONTOUR, Z_DEFAULT, nullptr);
  ZedgeControlInt64(context, 8192, -9997);
  const int64_t result = ZedgeAllocResult(ZAV_DEFAULT_SYSTEM, Z_DEFAULT, nullptr);
  ZedgeCalculate(context, image, 0, 0, 0, result, Z_DEFAULT);
  ZavBufferFree(image);
  ZedgeFree(context);
  return result;
}

// A pane (a grid in tree mode) set up for the result, as the control dialog makes it; `body`
// runs the timed loop.
template <typename Body>
void WithPane(benchmark::State& state, const Body& body) {
  const int64_t result = DotsResult(state.range(0));
  winui::Wnd parent;
  parent.CreateWindowAt(nullptr, 0, winui::Rect{0, 0, 600, 400}, true);
  CResultControl grid(true);
  grid.CreateGrid(&parent, winui::Rect{0, 0, 500, 300}, 7);
  FeatureTable table;
  SetupResultsGridColumns(table, grid, result, true);
  table.refill = true;
  body(table, grid, result);
  state.counters["rows"] = static_cast<double>(grid.List()->GetItemCount());
  grid.DestroyWindow();
  parent.DestroyWindow();
  ZedgeFree(result);
}

void FillPane(benchmark::State& state) {
  WithPane(state, [&](FeatureTable& table, CResultControl& grid, int64_t result) {
    for (auto _ : state) FillResultsGrid(table, grid, result, 0, nullptr, {}, {});
  });
}
BENCHMARK(FillPane)->Arg(1000)->Arg(3200)->Unit(benchmark::kMillisecond)->Iterations(1);

void AddReadRows(benchmark::State& state) {
  WithPane(state, [&](FeatureTable& table, CResultControl& grid, int64_t result) {
    for (auto _ : state) {
      state.PauseTiming();
      ResultsGridRows read = ReadResultsGridRows(table, result, nullptr, {}, {});
      state.ResumeTiming();
      AddResultsGridRows(table, grid, std::move(read), 0, {});
    }
  });
}
BENCHMARK(AddReadRows)->Arg(1000)->Arg(3200)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
