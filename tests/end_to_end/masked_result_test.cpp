// A calculated result masked afterwards through the exports, on every call path: the
// mask, given to the context or to the result, cuts the stored edges where they pass
// between masked-out and kept pixels, excludes the masked-out parts and keeps the rest,
// with labels, counts and sizes as a plain walk along the unmasked edgels predicts.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "end_to_end_support.h"

namespace e2e {
namespace {

constexpr int64_t kSide = 66;
const scenes::Disk kDisk{32.4, 31.7, 24.3};

// What masking one edge gives: its runs of edgels on one side of the mask each become an
// edge; the leading runs take new labels in order and the label stays on the last run.
struct ExpectedEdge {
  int64_t label;
  std::vector<double> x;
  bool kept;
};

std::vector<ExpectedEdge> MaskedEdges(const Edge& edge, const std::vector<uint8_t>& mask, int64_t next_label) {
  auto kept_at = [&](size_t i) {
    const double c = std::round(edge.x[i]);
    const double r = std::round(edge.y[i]);
    if (c < 0 || r < 0 || c >= kSide || r >= kSide) return true;
    return mask[static_cast<size_t>(r * kSide + c)] != 0;
  };
  std::vector<ExpectedEdge> runs;
  for (size_t i = 0; i < edge.x.size(); ++i) {
    if (i == 0 || kept_at(i) != kept_at(i - 1)) runs.push_back({0, {}, kept_at(i)});
    runs.back().x.push_back(edge.x[i]);
  }
  for (size_t k = 0; k + 1 < runs.size(); ++k) runs[k].label = next_label++;
  runs.back().label = edge.label;
  return runs;
}

class MaskedResultTest : public EndToEndTest {};

TEST_P(MaskedResultTest, MaskCutsRemovesOrKeepsTheStoredEdges) {
  struct Case {
    const char* name;
    bool (*kept)(int64_t x, int64_t y);
    size_t least_parts;
  };
  const Case cases[] = {
      {"left half masked out: the disk is cut", [](int64_t x, int64_t) { return x >= 32; }, 2},
      {"band masked out: cut twice", [](int64_t, int64_t y) { return y < 28 || y > 36; }, 4},
      {"all masked out: removed whole", [](int64_t, int64_t) { return false; }, 1},
      {"nothing masked out: kept whole", [](int64_t, int64_t) { return true; }, 1},
  };
  const ZavId image = NewImage(scenes::DiskImage(kSide, kSide, kDisk, 50.0, 200.0));
  for (const bool on_result : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(on_result ? "mask given to the result" : "mask given to the context");
      const int64_t context = NewContext();
      const int64_t result = NewResult();
      ZedgeControlDouble(context, Z_SIZE, Z_ENABLE);
      // A calculation without a context post-processes only a result that keeps images.
      if (on_result) ZedgeControlDouble(result, Z_RESULT_SAVE_IMAGE, Z_ENABLE);
      ZedgeCalculate(context, image, 0, 0, 0, result, Z_DEFAULT);
      const std::vector<Edge> before = ReadEdges(result, false);
      ASSERT_EQ(before.size(), 1u);
      ASSERT_EQ(before[0].label, 1);

      std::vector<uint8_t> bytes(static_cast<size_t>(kSide * kSide));
      for (int64_t y = 0; y < kSide; ++y)
        for (int64_t x = 0; x < kSide; ++x) bytes[static_cast<size_t>(y * kSide + x)] = c.kept(x, y) ? 255 : 0;
      const ZavId mask = NewBuffer(kSide, kSide, ZAV_8U);
      ZavBufferPut2d(mask, 0, 0, kSide, kSide, bytes.data());
      if (on_result) {
        // The result's copy alone masks the calculation without a context.
        ZedgeMask(result, mask, Z_DEFAULT);
        ZedgeCalculate(0, 0, 0, 0, 0, result, Z_DEFAULT);
      } else {
        ZedgeMask(context, mask, Z_DEFAULT);
        // Same detection settings and no image: the stored edges are only post-processed.
        ZedgeCalculate(context, 0, 0, 0, 0, result, Z_DEFAULT);
      }
      EXPECT_EQ(ReportedErrors(), "");

      const std::vector<ExpectedEdge> expected = MaskedEdges(before[0], bytes, 2);
      EXPECT_GE(expected.size(), c.least_parts);
      // Live order: label 1 first, then the new edges by label.
      std::vector<ExpectedEdge> parts = expected;
      std::stable_sort(parts.begin(), parts.end(),
                       [](const ExpectedEdge& a, const ExpectedEdge& b) { return (a.label == 1) > (b.label == 1); });
      std::vector<ExpectedEdge> included;
      for (const ExpectedEdge& e : parts)
        if (e.kept) included.push_back(e);
      const std::vector<Edge> after = ReadEdges(result, false);
      ASSERT_EQ(after.size(), included.size());
      std::vector<double> sizes(after.size(), 0.0);
      if (!after.empty()) ZedgeGetResult(result, Z_INCLUDED_EDGES, Z_SIZE + kDouble, sizes.data(), nullptr);
      for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].label, included[i].label);
        EXPECT_EQ(after[i].x, included[i].x);
        EXPECT_EQ(sizes[i], static_cast<double>(included[i].x.size()));
      }
      // Every part, the masked-out ones included, in live order.
      ZedgeSelect(result, Z_INCLUDE, Z_ALL_EDGES, 0, 0.0, 0.0);
      const std::vector<Edge> all = ReadEdges(result, false);
      ASSERT_EQ(all.size(), parts.size());
      for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].label, parts[i].label);
        EXPECT_EQ(all[i].x, parts[i].x);
      }
      EXPECT_EQ(ReportedErrors(), "");
      ZedgeMask(context, 0, Z_DEFAULT);
    }
}

// A context mask keeps the edges under its nonzero pixels; the copy of it the result
// keeps, applied again by a calculation without a context, keeps the same edges.
TEST_P(MaskedResultTest, KeptMaskCopyKeepsWhatTheContextMaskKept) {
  const ZavId image = NewImage(scenes::DiskImage(kSide, kSide, kDisk, 50.0, 200.0));
  std::vector<uint8_t> bytes(static_cast<size_t>(kSide * kSide), 0);
  for (int64_t y = 0; y < kSide; ++y)
    for (int64_t x = 0; x < kSide / 2; ++x) bytes[static_cast<size_t>(y * kSide + x)] = 255;
  const ZavId mask = NewBuffer(kSide, kSide, ZAV_8U);
  ZavBufferPut2d(mask, 0, 0, kSide, kSide, bytes.data());
  const int64_t context = NewContext();
  const int64_t result = NewResult();
  ZedgeControlDouble(context, Z_SIZE, Z_ENABLE);
  ZedgeControlDouble(context, Z_SAVE_MASK, Z_ENABLE);
  ZedgeControlDouble(result, Z_RESULT_SAVE_IMAGE, Z_ENABLE);
  ZedgeMask(context, mask, Z_DEFAULT);
  ZedgeCalculate(context, image, 0, 0, 0, result, Z_DEFAULT);
  const std::vector<Edge> masked = ReadEdges(result, false);
  ASSERT_FALSE(masked.empty());
  for (const Edge& edge : masked)
    for (double x : edge.x) EXPECT_LT(std::round(x), static_cast<double>(kSide / 2));

  ZedgeCalculate(0, 0, 0, 0, 0, result, Z_DEFAULT);
  const std::vector<Edge> again = ReadEdges(result, false);
  ASSERT_EQ(again.size(), masked.size());
  for (size_t i = 0; i < again.size(); ++i) {
    EXPECT_EQ(again[i].label, masked[i].label);
    EXPECT_EQ(again[i].x, masked[i].x);
    EXPECT_EQ(again[i].y, masked[i].y);
  }
  EXPECT_EQ(ReportedErrors(), "");
}

INSTANTIATE_TEST_SUITE_P(AllPaths, MaskedResultTest, kAllCallPaths, PathName);

}  // namespace
}  // namespace e2e
