// The chaining methods and gap filling, set through the exports: every guided method
// closes a disk, and a disk broken by a masked-out strip comes back as one closed edge when
// the gap distance spans the strip and the polarity rule allows it.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "end_to_end_support.h"

namespace e2e {
namespace {

constexpr double kDark = 50.0;
constexpr double kBright = 200.0;
const scenes::Disk kDisk{32.3, 31.6, 20.2};

class ChainingSettingsTest : public EndToEndTest {
 protected:
  // A mask that removes the columns 30 to 34: the disk's contour breaks at the top and at
  // the bottom into a left and a right arc, 6 pixels apart.
  ZavId StripMask() {
    const ZavId mask = NewBuffer(64, 64, ZAV_8U);
    std::vector<uint8_t> pixels(64 * 64, 255);
    for (int y = 0; y < 64; ++y)
      for (int x = 30; x <= 34; ++x) pixels[static_cast<size_t>(y * 64 + x)] = 0;
    ZavBufferPut2d(mask, 0, 0, 64, 64, pixels.data());
    return mask;
  }

  std::vector<Edge> Calculate(const std::vector<std::pair<int64_t, double>>& settings, bool masked) {
    const int64_t context = NewContext();
    const int64_t result = NewResult();
    for (const auto& [control, value] : settings) ZedgeControlDouble(context, control, value);
    ZedgeControlDouble(context, Z_CLOSURE, Z_ENABLE);
    if (masked) ZedgeMask(context, static_cast<int64_t>(StripMask()), Z_DEFAULT);
    ZedgeCalculate(context, NewImage(scenes::DiskImage(64, 64, kDisk, kDark, kBright)), 0, 0, 0, result, Z_DEFAULT);
    EXPECT_EQ(ReportedErrors(), "");
    return ReadEdges(result, true);
  }
};

TEST_P(ChainingSettingsTest, EveryChainingMethodClosesTheDisk) {
  for (const double method :
       {Z_FAST, Z_MAX_MAGNITUDE, Z_NEAREST_MAGNITUDE, Z_NEAREST_ANGLE, Z_DIRECTIONAL, Z_DIRECTIONAL_MAX_MAGNITUDE,
        Z_DIRECTIONAL_NEAREST_MAGNITUDE, Z_DIRECTIONAL_NEAREST_ANGLE}) {
    for (const auto& [all_neighbours, float_mode] : {std::pair{double(Z_DISABLE), double(Z_DISABLE)},
                                                     {double(Z_ENABLE), double(Z_DISABLE)},
                                                     {double(Z_DISABLE), double(Z_ENABLE)}}) {
      SCOPED_TRACE(::testing::Message() << "method " << method << ", all neighbours " << all_neighbours
                                        << ", float mode " << float_mode);
      const std::vector<Edge> edges = Calculate(
          {{Z_CHAINING_METHOD, method}, {Z_CHAIN_ALL_NEIGHBORS, all_neighbours}, {Z_FLOAT_MODE, float_mode}}, false);
      ASSERT_EQ(edges.size(), 1u);
      EXPECT_EQ(edges[0].closure, 1.0);
      EXPECT_GE(static_cast<double>(edges[0].x.size()), 0.8 * 2.0 * M_PI * kDisk.radius);
      const Deviation d = MeasureDeviation(edges, [&](double x, double y) { return kDisk.DistanceTo(x, y); });
      EXPECT_LE(d.max, 0.15);
    }
  }
}

TEST_P(ChainingSettingsTest, GapFillingJoinsTheArcsOfABrokenDisk) {
  const struct {
    double distance;
    int64_t control;  // one more gap-filling setting
    double value;
    size_t edges;
  } cases[] = {
      {0.0, Z_FILL_GAP_POLARITY, Z_ANY, 2},  // off
      {4.0, Z_FILL_GAP_POLARITY, Z_ANY, 2},  // the strip is wider
      {8.0, Z_FILL_GAP_POLARITY, Z_ANY, 1},  // both gaps bridged: one closed edge
      // The gradient points into the disk on both arcs. The first join's far ends keep the
      // gradient at their own pixels: with the value at the first gap, which points the
      // other way across the disk, the second gap would be judged of reverse polarity and
      // the disk would stay open.
      {8.0, Z_FILL_GAP_POLARITY, Z_SAME, 1},
      {8.0, Z_FILL_GAP_POLARITY, Z_REVERSE, 2},  // so the reverse rule joins nothing
      {8.0, Z_FILL_GAP_POLARITY, 67.0, 2},       // same chain only: each arc's ends are far apart
      {8.0, Z_FILL_GAP_CANDIDATE, Z_SAME, 2},
      {-1.0, Z_FILL_GAP_POLARITY, Z_ANY, 1},  // unlimited
      {8.0, Z_FILL_GAP_ANGLE, 30.0, 1},       // the gaps continue both arcs within 15 degrees
      {8.0, Z_FILL_GAP_ANGLE, 4.0, 2},
      {8.0, Z_FILL_GAP_CONTINUITY, 0.0, 1},  // ranked by distance
      {8.0, Z_FILL_GAP_CONTINUITY, 75.0, 1},
      {8.0, Z_FILL_GAP_CONTINUITY, 90.0, 1},  // weight 0.04, near the end of the falling line
      {8.0, Z_FILL_GAP_CONTINUITY, 100.0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "distance " << c.distance << ", setting " << c.control << " = " << c.value);
    const std::vector<Edge> edges = Calculate({{Z_FILL_GAP_DISTANCE, c.distance}, {c.control, c.value}}, true);
    ASSERT_EQ(edges.size(), c.edges);
    if (c.edges == 2) {
      EXPECT_EQ(edges[0].closure, 0.0);
      continue;
    }
    EXPECT_EQ(edges[0].label, 1);  // the engine numbers the joined edges afresh
    EXPECT_EQ(edges[0].closure, 1.0);
    // The bridges are chords of the circle across 6 pixels, 0.23 pixel inside it at the
    // middle, from ends 0.1 pixel outside.
    const Deviation d = MeasureDeviation(edges, [&](double x, double y) { return kDisk.DistanceTo(x, y); });
    EXPECT_LE(d.max, 0.35);
    for (size_t k = 0; k < edges[0].x.size(); ++k) {
      const size_t next = (k + 1) % edges[0].x.size();
      EXPECT_LE(std::hypot(edges[0].x[next] - edges[0].x[k], edges[0].y[next] - edges[0].y[k]), 1.6) << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(CallPaths, ChainingSettingsTest, kAllCallPaths, PathName);

}  // namespace
}  // namespace e2e
