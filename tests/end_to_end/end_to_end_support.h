// Shared by the end-to-end tests: a fresh platform per test on the call path the test asks
// for, images uploaded from host memory, a calculation through the exports, and the edges of a
// result read back through the exports alone.
#ifndef ZEDGE_TESTS_END_TO_END_END_TO_END_SUPPORT_H
#define ZEDGE_TESTS_END_TO_END_END_TO_END_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "examples/synthetic_scenes.h"
#include "platform/testing/zav_test_control.h"
#include "zav_platform.h"
#include "zavedge.h"

namespace e2e {

inline constexpr int64_t kSystem = ZAV_DEFAULT_SYSTEM;
inline constexpr int64_t kDouble = static_cast<int64_t>(Z_TYPE_DOUBLE);
inline constexpr int64_t kInt64 = static_cast<int64_t>(Z_TYPE_INT64);

// Direct calls; call records executed in place; call records that copy every argument in and
// every output out through temporaries with guard zones (as a record executed elsewhere).
enum class CallPath { kDirect, kRecord, kMarshalled };

inline std::string PathName(const ::testing::TestParamInfo<CallPath>& info) {
  switch (info.param) {
    case CallPath::kDirect: return "Direct";
    case CallPath::kRecord: return "Record";
    case CallPath::kMarshalled: return "Marshalled";
  }
  return "Unknown";
}

inline const auto kAllCallPaths = ::testing::Values(CallPath::kDirect, CallPath::kRecord, CallPath::kMarshalled);

// One edge as the exports give it.
struct Edge {
  int64_t label = 0;
  std::vector<double> x;
  std::vector<double> y;
  double closure = -1.0;  // "Closure" feature: 1 closed, 0 open (-1 when not read)
};

// Distance statistics of edgels to a true contour.
struct Deviation {
  size_t count = 0;
  double rms = 0.0;
  double max = 0.0;
};

template <typename Distance>
Deviation MeasureDeviation(const std::vector<Edge>& edges, const Distance& distance_of, double border_margin = -1.0,
                           int64_t width = 0, int64_t height = 0) {
  Deviation d;
  double sum = 0.0;
  for (const Edge& edge : edges) {
    for (size_t k = 0; k < edge.x.size(); ++k) {
      const double x = edge.x[k];
      const double y = edge.y[k];
      if (border_margin >= 0.0 &&
          (x < border_margin || y < border_margin || x > static_cast<double>(width - 1) - border_margin ||
           y > static_cast<double>(height - 1) - border_margin))
        continue;
      const double e = distance_of(x, y);
      sum += e * e;
      d.max = std::max(d.max, e);
      ++d.count;
    }
  }
  if (d.count != 0) d.rms = std::sqrt(sum / static_cast<double>(d.count));
  return d;
}

// Uploads an 8-bit image to a new buffer of the default system.
inline ZavId UploadImage(const scenes::GreyImage& image) {
  const ZavId buffer = ZavBufferAlloc2d(kSystem, image.width, image.height, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  if (buffer != 0) ZavBufferPut2d(buffer, 0, 0, image.width, image.height, image.pixels.data());
  return buffer;
}

// Reads every included edge with its edgels, and the closure when asked.
inline std::vector<Edge> ReadEdges(int64_t result, bool with_closure) {
  int64_t count = 0;
  ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES + kInt64, &count, nullptr);
  std::vector<Edge> edges(static_cast<size_t>(std::max<int64_t>(count, 0)));
  if (edges.empty()) return edges;
  std::vector<double> labels(edges.size(), 0.0);
  std::vector<double> closures(edges.size(), -1.0);
  ZedgeGetResult(result, Z_INCLUDED_EDGES, Z_RESULT_LABEL_VALUE + kDouble, labels.data(), nullptr);
  if (with_closure) ZedgeGetResult(result, Z_INCLUDED_EDGES, Z_CLOSURE + kDouble, closures.data(), nullptr);
  for (size_t i = 0; i < edges.size(); ++i) {
    Edge& edge = edges[i];
    edge.label = static_cast<int64_t>(labels[i]);
    edge.closure = closures[i];
    int64_t edgels = 0;
    ZedgeGetResult(result, static_cast<int64_t>(i), Z_RESULT_NUMBER_OF_EDGELS + kInt64, &edgels, nullptr);
    if (edgels <= 0) continue;
    edge.x.assign(static_cast<size_t>(edgels), 0.0);
    edge.y.assign(static_cast<size_t>(edgels), 0.0);
    ZedgeGetResult(result, static_cast<int64_t>(i), Z_EDGEL_XY + kDouble, edge.x.data(), edge.y.data());
  }
  return edges;
}

inline size_t TotalEdgels(const std::vector<Edge>& edges) {
  size_t n = 0;
  for (const Edge& e : edges) n += e.x.size();
  return n;
}

// The error reports captured since the last reset, as "operation: detail" lines.
inline std::string ReportedErrors() {
  std::string text;
  for (const auto& e : zav_test::Errors()) {
    text += std::string(e.operation.begin(), e.operation.end()) + ": " + std::string(e.detail.begin(), e.detail.end()) +
            "\n";
  }
  return text;
}

// A fresh platform on the call path of the test parameter; the objects made through it are
// freed at the end.
class EndToEndTest : public ::testing::TestWithParam<CallPath> {
 protected:
  void SetUp() override {
    zav_test::ResetPlatform();
    zav_test::ResetMultiProcessing();
    ChooseCallPath();
  }
  void TearDown() override {
    // No output was written past the size the record gave it, no argument popped wrongly.
    EXPECT_EQ(zav_test::GuardViolations(), 0);
    EXPECT_EQ(zav_test::PopMismatches(), 0);
    for (int64_t id : module_objects_) ZedgeFree(id);
    for (ZavId id : buffers_) ZavBufferFree(id);
    zav_test::ResetMultiProcessing();
    zav_test::ResetPlatform();
  }

  bool OnRecordPath() const { return GetParam() != CallPath::kDirect; }
  // Sets the test's call path again (after a platform reset).
  void ChooseCallPath() const {
    zav_test::SetDirectPath(GetParam() == CallPath::kDirect);
    zav_test::SetMarshalling(GetParam() == CallPath::kMarshalled);
  }

  int64_t NewContext(int64_t kind = Z_CONTOUR) {
    const int64_t id = ZedgeAlloc(kSystem, kind, Z_DEFAULT, nullptr);
    if (id != 0) module_objects_.push_back(id);
    return id;
  }
  int64_t NewResult() {
    const int64_t id = ZedgeAllocResult(kSystem, Z_DEFAULT, nullptr);
    if (id != 0) module_objects_.push_back(id);
    return id;
  }
  ZavId Keep(ZavId buffer) {
    if (buffer != 0) buffers_.push_back(buffer);
    return buffer;
  }
  ZavId NewImage(const scenes::GreyImage& image) { return Keep(UploadImage(image)); }
  ZavId NewBuffer(int64_t width, int64_t height, int64_t type, int64_t bands = 1) {
    return Keep(ZavBufferAllocColor(kSystem, bands, width, height, type, ZAV_ATTR_PROC, nullptr));
  }

  std::vector<int64_t> module_objects_;
  std::vector<ZavId> buffers_;
};

}  // namespace e2e

#endif
