// The crest calculation through the exports on 1 and 4 megapixel 8-bit images, on one
// worker and on all of them, in 16 bits with the scalar and the 128-bit forms and in
// float, and its stages: the three second derivatives of the crest Shen and crest
// Deriche filters, crest strength and angle, and the serial copy and subtraction that
// the 128-bit Shen XX and YY run on the calling thread between their two parallel passes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "examples/synthetic_scenes.h"
#include "filters/crest_deriche_filter.h"
#include "filters/crest_shen_filter.h"
#include "filters/pass_chain.h"
#include "gradient/crest_derivative_operator.h"
#include "platform/imaging/zav_imaging.h"
#include "platform/testing/zav_test_control.h"
#include "zav_platform.h"
#include "zavedge.h"

namespace {

ZavId SceneImage(int64_t side) {
  const scenes::GreyImage image = scenes::BusyScene(side, side);
  const ZavId buffer = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, side, side, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  ZavBufferPut2d(buffer, 0, 0, side, side, image.pixels.data());
  return buffer;
}

ZavId Image(int64_t side, int64_t type) {
  return ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, side, side, type, ZAV_ATTR_PROC, nullptr);
}

void Megapixels(benchmark::State& state, int64_t side) {
  state.counters["MP/s"] = benchmark::Counter(
      static_cast<double>(side * side) * 1e-6 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// range(2) of the benchmarks below: 0 the 16-bit scalar forms, 1 the 16-bit 128-bit
// forms, 2 float mode (whose passes are the same at every level).
constexpr int kFloatForm = 2;

const char* FormName(int64_t form) { return form == 0 ? "16-bit scalar" : form == 1 ? "16-bit 128-bit" : "float"; }

// The processor level and worker count of a run: range(1) 1 for one worker, 0 for all.
void SetForm(benchmark::State& state) {
  zav_test::ForceVectorLevel(state.range(2) == 1 ? 1 : 0);
  zav_test::SetWorkerCount(state.range(1) == 1 ? 1 : -1);
  state.SetLabel(std::string(FormName(state.range(2))) + (state.range(1) == 1 ? ", 1 worker" : ", all workers"));
}

// range(0): image side.
void BM_CrestCalculation(benchmark::State& state) {
  const int64_t side = state.range(0);
  SetForm(state);
  const ZavId image = SceneImage(side);
  const int64_t context = ZedgeAlloc(ZAV_DEFAULT_SYSTEM, Z_CREST, Z_DEFAULT, nullptr);
  const int64_t result = ZedgeAllocResult(ZAV_DEFAULT_SYSTEM, Z_DEFAULT, nullptr);
  if (state.range(2) == kFloatForm) ZedgeControlDouble(context, Z_FLOAT_MODE, Z_ENABLE);
  for (auto _ : state) ZedgeCalculate(context, image, 0, 0, 0, result, Z_DEFAULT);
  int64_t edges = 0;
  ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES + static_cast<int64_t>(Z_TYPE_INT64), &edges, nullptr);
  state.counters["edges"] = static_cast<double>(edges);
  Megapixels(state, side);
  ZedgeFree(result);
  ZedgeFree(context);
  ZavBufferFree(image);
}

// range(3): 0 the crest Shen filter, 1 the crest Deriche filter.
template <typename Filter>
void SecondDerivatives(benchmark::State& state) {
  const int64_t side = state.range(0);
  SetForm(state);
  const int64_t type = state.range(2) == kFloatForm ? ZAV_32F : ZAV_16S;
  const ZavId source = SceneImage(side);
  const ZavId xx = Image(side, type), yy = Image(side, type), xy = Image(side, type);
  Filter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  for (auto _ : state) benchmark::DoNotOptimize(filter.Compute(source, xx, yy, xy, 0, 0, 0, 0, nullptr, 0));
  Megapixels(state, side);
  for (const ZavId i : {source, xx, yy, xy}) ZavBufferFree(i);
}

void BM_CrestSecondDerivatives(benchmark::State& state) {
  if (state.range(3) == 0) {
    SecondDerivatives<CrestShenFilter>(state);
  } else {
    SecondDerivatives<CrestDericheFilter>(state);
  }
}

void BM_CrestStrengthAngle(benchmark::State& state) {
  const int64_t side = state.range(0);
  const bool float_mode = state.range(1) == 1;
  const int64_t type = float_mode ? ZAV_32F : ZAV_16S;
  const ZavId source = SceneImage(side);
  const ZavId xx = Image(side, type), yy = Image(side, type), xy = Image(side, type);
  const ZavId strength = Image(side, type), angle = Image(side, float_mode ? ZAV_32F : ZAV_8U);
  CrestShenFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  filter.Compute(source, xx, yy, xy, 0, 0, 0, 0, nullptr, 0);
  for (auto _ : state) benchmark::DoNotOptimize(filter.ComputeCrestStrengthAngle(xx, yy, xy, 0, 0, strength, angle));
  Megapixels(state, side);
  for (const ZavId i : {source, xx, yy, xy, strength, angle}) ZavBufferFree(i);
}

// What the 128-bit Shen XX and YY run on the calling thread between their parallel
// passes, over the whole 16-bit image: the copy of the converted source into the output
// and the subtraction of it afterwards.
void BM_CrestSerialCopyAndSubtract(benchmark::State& state) {
  const int64_t side = state.range(0);
  const ZavId source = SceneImage(side);
  const ZavId converted = Image(side, ZAV_16S), output = Image(side, ZAV_16S);
  ZavImShift(source, converted, 7);
  PassImage<const std::int16_t> j;
  PassImage<std::int16_t> out;
  DescribePassImage(converted, ZAV_16S, j);
  DescribePassImage(output, ZAV_16S, out);
  for (auto _ : state) {
    ZavBufferCopy(converted, output);
    SubtractInPlace(out, j);
    benchmark::ClobberMemory();
  }
  Megapixels(state, side);
  for (const ZavId i : {source, converted, output}) ZavBufferFree(i);
}

BENCHMARK(BM_CrestCalculation)
    ->ArgsProduct({{1024, 2048}, {1, 0}, {0, 1, kFloatForm}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CrestSecondDerivatives)
    ->ArgsProduct({{1024, 2048}, {1, 0}, {0, 1, kFloatForm}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CrestStrengthAngle)->ArgsProduct({{1024, 2048}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrestSerialCopyAndSubtract)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
