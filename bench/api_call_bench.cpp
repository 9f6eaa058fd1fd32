// Cost of the call frame around a small query: one scalar get-result and one inquire on the
// direct path, through a call record, and through a marshalled record.
#include <benchmark/benchmark.h>

#include "platform/testing/zav_test_control.h"
#include "zavedge.h"

namespace {

enum Path { kDirect = 0, kRecord = 1, kMarshalled = 2 };

void SetPath(int path) {
  zav_test::ResetPlatform();
  zav_test::SetDirectPath(path == kDirect);
  zav_test::SetMarshalling(path == kMarshalled);
}

void BM_GetResultScalar(benchmark::State& state) {
  SetPath(static_cast<int>(state.range(0)));
  const int64_t result = ZedgeAllocResult(ZAV_DEFAULT_SYSTEM, Z_DEFAULT, nullptr);
  double edges = 0.0;
  for (auto _ : state) {
    ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES, &edges, nullptr);
    benchmark::DoNotOptimize(edges);
    state.PauseTiming();
    zav_test::ResetPlatform();  // the captures would otherwise grow without bound
    zav_test::SetDirectPath(state.range(0) == kDirect);
    zav_test::SetMarshalling(state.range(0) == kMarshalled);
    state.ResumeTiming();
  }
  ZedgeFree(result);
}
BENCHMARK(BM_GetResultScalar)->Arg(kDirect)->Arg(kRecord)->Arg(kMarshalled);

void BM_InquireSetting(benchmark::State& state) {
  SetPath(static_cast<int>(state.range(0)));
  const int64_t context = ZedgeAlloc(ZAV_DEFAULT_SYSTEM, Z_CONTOUR, Z_DEFAULT, nullptr);
  double smoothness = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ZedgeInquire(context, Z_FILTER_SMOOTHNESS, &smoothness));
    state.PauseTiming();
    zav_test::ResetPlatform();
    zav_test::SetDirectPath(state.range(0) == kDirect);
    zav_test::SetMarshalling(state.range(0) == kMarshalled);
    state.ResumeTiming();
  }
  ZedgeFree(context);
}
BENCHMARK(BM_InquireSetting)->Arg(kDirect)->Arg(kRecord)->Arg(kMarshalled);

}  // namespace

BENCHMARK_MAIN();
