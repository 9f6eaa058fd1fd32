// Every draw operation of ZedgeDraw on the result of a 16-megapixel photo-like image (the
// busy scene: thousands of disks and rectangles over a ramp, light noise), on one thread,
// into a three-band 8-bit buffer as an application allocates it (and, for the vertices and
// edges, a 1-bit buffer, which still takes the 8-bit temporary).
//
// The result is calculated once (low thresholds) with every feature and the line approximation; each
// benchmark then times one ZedgeDraw call of one operation bit over the included edges and
// reports its milliseconds, the edges drawn and the status. A draw that needs a feature the
// result holds no value for reports its status (7) instead of a time of nothing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "examples/synthetic_scenes.h"
#include "platform/testing/zav_test_control.h"
#include "zav_platform.h"
#include "zavedge.h"

namespace {

constexpr int64_t kSide = 4096;  // 16.8 megapixels

// The calculated result, kept for every benchmark of the run.
struct Scene {
  ZavId image = 0;
  int64_t context = 0;
  int64_t result = 0;
  int64_t edges = 0;

  Scene() {
    zav_test::SetWorkerCount(1);
    const scenes::GreyImage pixels = scenes::BusyScene(kSide, kSide);
    image = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, kSide, kSide, ZAV_8U, ZAV_ATTR_PROC, nullptr);
    ZavBufferPut2d(image, 0, 0, kSide, kSide, pixels.pixels.data());
    ZedgeAlloc(ZAV_DEFAULT_SYSTEM, Z_CONTOUR, Z_DEFAULT, &context);
    ZedgeAllocResult(ZAV_DEFAULT_SYSTEM, Z_DEFAULT, &result);
    // The low thresholds keep the weak rims and the noise's short edges too, as a photo has
    // them: over 5,000 edges.
    ZedgeControlInt64(context, Z_THRESHOLD_MODE, Z_LOW);
    ZedgeControlDouble(context, Z_ALL_FEATURES, Z_ENABLE);
    ZedgeControlDouble(context, Z_SAVE_IMAGE, Z_ENABLE);
    ZedgeControlInt64(context, Z_CHAIN_APPROXIMATION, Z_LINE);
    ZedgeCalculate(context, image, 0, 0, 0, result, Z_DEFAULT);
    ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES + static_cast<int64_t>(Z_TYPE_INT64), &edges, nullptr);
    ZavClearLastError();
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void DrawOperation(benchmark::State& state, int64_t operation, int64_t bands, int64_t type) {
  Scene& scene = TheScene();
  zav_test::SetWorkerCount(1);
  const ZavId destination = ZavBufferAllocColor(ZAV_DEFAULT_SYSTEM, bands, kSide, kSide, type, ZAV_ATTR_PROC, nullptr);
  const ZavId gc = ZavGraphicsAlloc(ZAV_DEFAULT_SYSTEM);
  ZavGraphicsControl(gc, ZAV_GC_COLOR, 0x00FFFF);
  ZavGraphicsControl(gc, ZAV_GC_COLOR_R, 255.0);
  ZavGraphicsControl(gc, ZAV_GC_COLOR_G, 255.0);
  int64_t status = 0;
  for (auto _ : state) {
    ZavClearLastError();
    ZedgeDraw(gc, scene.result, destination, operation, Z_DEFAULT, Z_DEFAULT);
    status = ZavGetLastError(nullptr);
  }
  state.counters["edges"] = static_cast<double>(scene.edges);
  state.counters["error"] = static_cast<double>(status);
  ZavClearLastError();
  ZavGraphicsFree(gc);
  ZavBufferFree(destination);
}

// Operation bits by name, in the dispatcher's order.
const struct {
  const char* name;
  int64_t operation;
} kOperations[] = {
    {"source_image", 0x2},        {"edges", 0x4},
    {"edgel_marks", 0x2000},      {"approximation_segments", 0x800},
    {"approximation_vertices", 0x400}, {"relation_edgel", 0x10000},
    {"boxes", 0x20},              {"centres_of_gravity", 0x80},
    {"positions", 0x40},          {"labels", 0x1},
    {"indices", 0x100},           {"min_feret", 0x1000},
    {"max_feret", 0x8},           {"feret_box", 0x10},
    {"general_feret", 0x100000},  {"line_fits", 0x200},
    {"circle_fits", 0x20000},     {"ellipse_fits", 0x40000},
};

const bool kRegistered = [] {
  for (const auto& op : kOperations) {
    benchmark::RegisterBenchmark((std::string("BM_Draw/colour/") + op.name).c_str(),
                                 [operation = op.operation](benchmark::State& state) {
                                   DrawOperation(state, operation, 3, ZAV_8U);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.2);
  }
  for (const auto& op : {kOperations[1], kOperations[4]}) {
    benchmark::RegisterBenchmark((std::string("BM_Draw/one_bit/") + op.name).c_str(),
                                 [operation = op.operation](benchmark::State& state) {
                                   DrawOperation(state, operation, 1, ZAV_1BIT);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.2);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
