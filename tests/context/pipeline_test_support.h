// Shared by the calculation pipeline tests: images with known content, a contour
// context set up for a deterministic extraction, and edge-set inspection.
#ifndef ZEDGE_TESTS_CONTEXT_PIPELINE_TEST_SUPPORT_H
#define ZEDGE_TESTS_CONTEXT_PIPELINE_TEST_SUPPORT_H

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "context/edge_context.h"
#include "gradient/derivative_operator.h"
#include "platform/core/zav_core.h"
#include "result/edge_result.h"
#include "result/edge_set.h"
#include "tests/context/context_test_support.h"

constexpr double kEnableValue = -9997.0;
constexpr double kDisableValue = -9999.0;

// A w x h image of the type whose pixels are `values` (row after row, as doubles).
inline uint64_t MakeImage(int64_t w, int64_t h, int64_t type, const std::vector<double>& values, int64_t bands = 1) {
  const ZavId id = ZavBufferAllocColor(ZAV_DEFAULT_SYSTEM, bands, w, h, type, 20, nullptr);
  // The values travel through a float image and the core's converting copy.
  const ZavId staging = ZavBufferAllocColor(ZAV_DEFAULT_SYSTEM, bands, w, h, 0x48000020, 20, nullptr);
  std::vector<float> f(values.begin(), values.end());
  ZavBufferPutBlock(staging, f.data(), 0, ZAV_ALL_BANDS);
  ZavBufferCopy(staging, id);
  ZavBufferFree(staging);
  return static_cast<uint64_t>(id);
}

// A vertical step: value `low` left of column `step`, `high` from it on.
inline uint64_t MakeStepImage(int64_t w, int64_t h, int64_t step, double low = 20.0, double high = 220.0) {
  std::vector<double> v(static_cast<size_t>(w * h));
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 0; x < w; ++x) v[static_cast<size_t>(y * w + x)] = x < step ? low : high;
  return MakeImage(w, h, 8, v);
}

inline std::vector<double> ReadPixels(uint64_t image) {
  const int64_t w = InquireBuffer(image, ZAV_BUFFER_SIZE_X);
  const int64_t h = InquireBuffer(image, ZAV_BUFFER_SIZE_Y);
  const int64_t bands = InquireBuffer(image, ZAV_BUFFER_BANDS);
  const ZavId staging = ZavBufferAllocColor(ZAV_DEFAULT_SYSTEM, bands, w, h, 0x48000020, 20, nullptr);
  ZavBufferCopy(static_cast<ZavId>(image), staging);
  std::vector<float> f(static_cast<size_t>(w * h * bands));
  ZavBufferGetBlock(staging, f.data(), 0, ZAV_ALL_BANDS);
  ZavBufferFree(staging);
  return {f.begin(), f.end()};
}

inline void FreeImage(uint64_t image) {
  if (image != 0) ZavBufferFree(static_cast<ZavId>(image));
}

// Sum of squares over the squared sum of absolute taps of a side x side kernel that a
// recursive filter writes itself for an output.
inline double GainOfKernel(DerivativeOperator& filter, int64_t side, int64_t type, int64_t output = 0) {
  const ZavId kernel = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, side, side, type, ZAV_ATTR_KERNEL, nullptr);
  filter.WriteKernelImage(kernel, output);
  double squares = 0.0, absolute = 0.0;
  for (const double v : ReadPixels(kernel)) {
    squares += v * v;
    absolute += std::fabs(v);
  }
  FreeImage(kernel);
  return squares / (absolute * absolute);
}

inline ContourExtractionEngine& ContourEngine(EdgeContext& context) {
  return static_cast<ContourExtractionEngine&>(*context.engine);
}

// A contour context with the Sobel filter and fixed user thresholds, so that the
// extraction depends on no estimate.
inline std::unique_ptr<EdgeContext> MakeSobelContext(double low = 100.0, double high = 200.0) {
  auto context = std::make_unique<EdgeContext>(ZAV_DEFAULT_SYSTEM, 2048);
  ExtractionEngine& engine = *context->engine;
  engine.filter_index = 4;
  engine.threshold_mode_code = 5;
  engine.user_low_threshold = low;
  engine.user_high_threshold = high;
  engine.low_threshold = low;
  engine.high_threshold = high;
  return context;
}

inline int64_t LiveEdges(EdgeResult& result) { return GetLiveEdgeCount(*result.edge_set); }

inline std::vector<int64_t> Labels(EdgeResult& result) {
  std::vector<int64_t> labels;
  for (int64_t i = 0; i < LiveEdges(result); ++i) labels.push_back(GetLiveEdge(result.edge_set->pool, i).label);
  return labels;
}

#endif
