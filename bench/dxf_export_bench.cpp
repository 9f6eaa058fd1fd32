// DXF text production (size inquiry and copy into memory) and group reading, by the
// number of edgels of a result.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "draw/dxf/dxf_export.h"
#include "draw/dxf/dxf_reader.h"
#include "result/edge_set.h"

namespace {

// Edges of 1000 edgels each on a circle, range(0) edgels in all.
void FillSet(EdgeSet& set, int64_t edgels) {
  // Edges are added whole, so a count that is no multiple of 1000 rounds up: 10000 gives 10 edges,
  // 1500 would give 2.
  for (int64_t done = 0; done < edgels; done += 1000) {
    EdgeRecord& r = NewEdge(set);
    r.pixel_edgels.Resize(1000, false);
    for (int64_t i = 0; i < 1000; ++i) {
      // 1000 steps of 0.00628 make 6.28, just under a full turn, so the last edgel stops short of
      // the first instead of repeating it.
      const double a = 0.00628 * static_cast<double>(i);
      // Each edge lies one pixel right of the one before (0.001 * 1000), so no two edges share the
      // same coordinates.
      r.pixel_edgels[i] = {512.0 + 300.0 * std::cos(a) + 0.001 * static_cast<double>(done),
                           512.0 + 300.0 * std::sin(a)};
    }
  }
}

// The DXF text of the set's edges in a form.
std::vector<char> DxfText(EdgeSet& set, int32_t form) {
  int64_t size = 0;
  // The size inquiry must come first and take the same arguments as the write, since the block is
  // allocated from its answer.
  MeasureDxfEdges(set, size, L"Z_CONTOUR", 2, L"E", form, -1);
  std::vector<char> block(static_cast<size_t>(size));
  WriteDxfEdgesToMemory(set, block.data(), size, L"Z_CONTOUR", 2, L"E", form, -1);
  return block;
}

void BM_MeasureDxfEdges(benchmark::State& state) {
  EdgeSet set;
  FillSet(set, state.range(0));
  int64_t size = 0;
  for (auto _ : state) {
    MeasureDxfEdges(set, size, L"Z_CONTOUR", 2, L"E", 0, -1);
    benchmark::DoNotOptimize(size);
  }
  // The rate counts the bytes of text measured, though none are stored.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

void BM_WriteDxfEdgesToMemory(benchmark::State& state) {
  EdgeSet set;
  FillSet(set, state.range(0));
  // This untimed first write sizes the block; the timed writes then overwrite it, so no block
  // allocation here is timed.
  std::vector<char> block = DxfText(set, 0);
  const auto size = static_cast<int64_t>(block.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(WriteDxfEdgesToMemory(set, block.data(), size, L"Z_CONTOUR", 2, L"E", 0, -1));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

void BM_ReadDxfGroups(benchmark::State& state) {
  EdgeSet set;
  FillSet(set, state.range(0));
  // Form 1 here, where the other two benchmarks use form 0, so the byte rates describe different
  // texts.
  std::vector<char> block = DxfText(set, 1);
  for (auto _ : state) {
    // Reading runs the stream to its end, so each iteration opens a new one over the same block.
    DxfMemoryStream stream(block.data(), block.size(), false);
    int64_t code = 0;
    DxfString value;
    int64_t groups = 0;
    while (ReadDxfGroup(stream, code, value)) ++groups;
    benchmark::DoNotOptimize(groups);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block.size()));
}

BENCHMARK(BM_MeasureDxfEdges)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteDxfEdgesToMemory)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDxfGroups)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
