// The other ways into a calculation, through the exports on every call path: every accepted
// source pixel type, and derivative images the caller computed, find the same disk as the
// 8-bit source does; a time-out stops a calculation.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "end_to_end_support.h"

namespace e2e {
namespace {

const scenes::Disk kDisk{32.4, 31.7, 24.3};
constexpr int64_t kSide = 66;
// The Shen filter's smoothing pulls a curved edge inwards by about 1.1 / r pixel (0.045 here).
constexpr double kDiskRms = 0.08;

class ImageRoadsTest : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    grey_ = scenes::DiskImage(kSide, kSide, kDisk, 50.0, 200.0);
  }

  // A buffer of the given type holding f(grey value) at every pixel.
  template <typename T, typename F>
  ZavId Converted(int64_t type, F f) {
    std::vector<T> values(grey_.pixels.size());
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<T>(f(static_cast<double>(grey_.pixels[i])));
    const ZavId buffer = NewBuffer(kSide, kSide, type);
    ZavBufferPut2d(buffer, 0, 0, kSide, kSide, values.data());
    return buffer;
  }

  std::vector<Edge> Calculate(int64_t context, ZavId source, ZavId dx = 0, ZavId dy = 0) {
    const int64_t result = NewResult();
    ZedgeCalculate(context, source, dx, dy, 0, result, Z_DEFAULT);
    EXPECT_EQ(ReportedErrors(), "");
    return ReadEdges(result, true);
  }

  static void ExpectSameEdgels(const std::vector<Edge>& actual, const std::vector<Edge>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
      EXPECT_EQ(actual[i].x, expected[i].x);
      EXPECT_EQ(actual[i].y, expected[i].y);
    }
  }

  static void ExpectTheDisk(const std::vector<Edge>& edges, double rms_bound) {
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(edges[0].closure, 1.0);
    const Deviation d = MeasureDeviation(edges, [](double x, double y) { return kDisk.DistanceTo(x, y); });
    EXPECT_GE(static_cast<double>(d.count), 0.8 * 2.0 * 3.14159 * kDisk.radius);
    EXPECT_LE(d.rms, rms_bound);
  }

  scenes::GreyImage grey_;
};

// Integer sources are brought to 8 bits by an offset and a power-of-two shift; for these
// images that restores the 8-bit values up to a constant, which changes no gradient, so the
// edgels are those of the 8-bit image exactly.
TEST_P(ImageRoadsTest, EveryIntegerSourceTypeGivesTheEdgelsOfTheEightBitImage) {
  const int64_t context = NewContext();
  ZedgeControlDouble(context, Z_CLOSURE, Z_ENABLE);
  const std::vector<Edge> reference = Calculate(context, NewImage(grey_));
  ExpectTheDisk(reference, kDiskRms);
  struct Case {
    const char* what;
    ZavId image;
  };
  const Case cases[] = {
      {"8-bit signed, v - 128", Converted<int8_t>(ZAV_8S, [](double v) { return v - 128.0; })},
      {"16-bit unsigned, 16 v", Converted<uint16_t>(ZAV_16U, [](double v) { return 16.0 * v; })},
      {"16-bit signed, 16 v - 2000", Converted<int16_t>(ZAV_16S, [](double v) { return 16.0 * v - 2000.0; })},
      {"32-bit unsigned, 4096 v", Converted<uint32_t>(ZAV_32U, [](double v) { return 4096.0 * v; })},
      {"32-bit signed, 256 v - 9000", Converted<int32_t>(ZAV_32S, [](double v) { return 256.0 * v - 9000.0; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectSameEdgels(Calculate(context, c.image), reference);
  }
}

TEST_P(ImageRoadsTest, FloatAndOneBitSourcesFindTheDisk) {
  const int64_t context = NewContext();
  ZedgeControlDouble(context, Z_CLOSURE, Z_ENABLE);
  {
    SCOPED_TRACE("32-bit float, the grey values");
    ExpectTheDisk(Calculate(context, Converted<float>(ZAV_32F, [](double v) { return v; })), kDiskRms);
  }
  {
    SCOPED_TRACE("32-bit float above 255, scaled down by the conversion");
    ExpectTheDisk(Calculate(context, Converted<float>(ZAV_32F, [](double v) { return 10.0 * v; })), kDiskRms);
  }
  {
    // A binary disk carries no sub-pixel information: only its count and closure are judged,
    // and that it stays within half a pixel of the circle.
    SCOPED_TRACE("1-bit, the disk thresholded at half cover");
    ExpectTheDisk(Calculate(context, Converted<uint8_t>(ZAV_1BIT, [](double v) { return v >= 125.0 ? 1.0 : 0.0; })),
                  0.5);
  }
}

// A float image in [0, 1] (the disk at 50 / 255 on 200 / 255) has gradients well under 1.0:
// the edgel detection raises every low threshold to at least 1.0, automatic or given, so it
// finds nothing, and says so with that low threshold. The same image in the 8-bit range
// (times 255) finds the disk.
TEST_P(ImageRoadsTest, AFloatImageInTheUnitRangeIsBelowTheThresholdFloorAndFoundInTheEightBitRange) {
  struct Case {
    const char* what;
    double scale;
    double user_low, user_high;  // -1: automatic thresholds
    size_t edges;
  };
  const Case cases[] = {
      {"[0, 1], automatic thresholds", 1.0 / 255.0, -1.0, -1.0, 0},
      {"[0, 1], thresholds 0.02 and 0.05", 1.0 / 255.0, 0.02, 0.05, 0},
      {"[0, 255], automatic thresholds", 1.0, -1.0, -1.0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t context = NewContext();
    ZedgeControlDouble(context, Z_CLOSURE, Z_ENABLE);
    if (c.user_low >= 0.0) {
      ZedgeControlDouble(context, Z_THRESHOLD_MODE, 21);  // user defined
      ZedgeControlDouble(context, Z_THRESHOLD_VALUE_LOW, c.user_low);
      ZedgeControlDouble(context, Z_THRESHOLD_VALUE_HIGH, c.user_high);
    }
    const int64_t result = NewResult();
    ZedgeCalculate(context, Converted<float>(ZAV_32F, [&](double v) { return c.scale * v; }), 0, 0, 0, result,
                   Z_DEFAULT);
    EXPECT_EQ(ReportedErrors(), "");
    const std::vector<Edge> edges = ReadEdges(result, true);
    EXPECT_EQ(edges.size(), c.edges);
    if (c.edges == 1) ExpectTheDisk(edges, kDiskRms);
    double low = 0.0;
    ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_THRESHOLD_LOW + kDouble, &low, nullptr);
    if (c.scale < 1.0 && c.user_low < 0.0) EXPECT_EQ(low, 1.0);
  }
}

// Sobel derivatives computed by the caller (borders replicated) go through the derivative
// road and find the edgels of the Sobel filter road.
TEST_P(ImageRoadsTest, DerivativeImagesOfTheCallerGiveTheSobelEdgels) {
  std::vector<int16_t> dx(grey_.pixels.size());
  std::vector<int16_t> dy(grey_.pixels.size());
  auto at = [&](int64_t x, int64_t y) {
    x = std::clamp<int64_t>(x, 0, kSide - 1);
    y = std::clamp<int64_t>(y, 0, kSide - 1);
    return static_cast<int>(grey_.pixels[static_cast<size_t>(y * kSide + x)]);
  };
  for (int64_t y = 0; y < kSide; ++y) {
    for (int64_t x = 0; x < kSide; ++x) {
      const size_t i = static_cast<size_t>(y * kSide + x);
      dx[i] = static_cast<int16_t>(at(x + 1, y - 1) + 2 * at(x + 1, y) + at(x + 1, y + 1) - at(x - 1, y - 1) -
                                   2 * at(x - 1, y) - at(x - 1, y + 1));
      dy[i] = static_cast<int16_t>(at(x - 1, y + 1) + 2 * at(x, y + 1) + at(x + 1, y + 1) - at(x - 1, y - 1) -
                                   2 * at(x, y - 1) - at(x + 1, y - 1));
    }
  }
  const ZavId dx_image = NewBuffer(kSide, kSide, ZAV_16S);
  const ZavId dy_image = NewBuffer(kSide, kSide, ZAV_16S);
  ZavBufferPut2d(dx_image, 0, 0, kSide, kSide, dx.data());
  ZavBufferPut2d(dy_image, 0, 0, kSide, kSide, dy.data());

  const int64_t sobel = NewContext();
  ZedgeControlDouble(sobel, Z_FILTER_TYPE, Z_SOBEL);
  ZedgeControlDouble(sobel, Z_CLOSURE, Z_ENABLE);
  const std::vector<Edge> reference = Calculate(sobel, NewImage(grey_));
  ExpectTheDisk(reference, kDiskRms);
  ExpectSameEdgels(Calculate(sobel, 0, dx_image, dy_image), reference);
}

// A time-out of 0 ms has passed at the first test between the stages: the result is marked
// timed out and holds no edge, without a report; without the time-out the same context and
// result find the edges.
TEST_P(ImageRoadsTest, ZeroTimeOutStopsTheCalculationQuietly) {
  const int64_t context = NewContext();
  const int64_t result = NewResult();
  const ZavId image = NewImage(scenes::BusyScene(256, 192));
  auto timed_out_and_edges = [&] {
    int64_t timed_out = -1;
    int64_t edges = -1;
    ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_TIMED_OUT + kInt64, &timed_out, nullptr);
    ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES + kInt64, &edges, nullptr);
    return std::pair{timed_out, edges};
  };
  ZedgeControlDouble(context, Z_TIMEOUT, 0.0);
  ZedgeCalculate(context, image, 0, 0, 0, result, Z_DEFAULT);
  EXPECT_EQ(timed_out_and_edges(), std::pair(int64_t{1}, int64_t{0}));
  ZedgeControlDouble(context, Z_TIMEOUT, Z_DISABLE);
  ZedgeCalculate(context, image, 0, 0, 0, result, Z_DEFAULT);
  const auto [timed_out, edges] = timed_out_and_edges();
  EXPECT_EQ(timed_out, 0);
  EXPECT_GE(edges, 8);
  EXPECT_EQ(ReportedErrors(), "");
}

// A feature computation that would never end (every feature, a billion ferets on each
// edge) still ends soon after the time-out, marked timed out.
TEST_P(ImageRoadsTest, TimeOutEndsTheLongFeatureLoops) {
  const int64_t context = NewContext();
  const int64_t result = NewResult();
  const ZavId image = NewImage(scenes::DiskImage(32, 32, scenes::Disk{15.4, 16.2, 9.3}, 40.0, 220.0));
  ZedgeControlDouble(context, Z_ALL_FEATURES, Z_ENABLE);
  ZedgeControlDouble(context, Z_NUMBER_OF_FERETS, 1e9);
  constexpr double kTimeoutMs = 300.0;
  ZedgeControlDouble(context, Z_TIMEOUT, kTimeoutMs);
  const auto started = std::chrono::steady_clock::now();
  ZedgeCalculate(context, image, 0, 0, 0, result, Z_DEFAULT);
  const double elapsed_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  int64_t timed_out = -1;
  ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_TIMED_OUT + kInt64, &timed_out, nullptr);
  EXPECT_EQ(timed_out, 1);
  // Far below what the loops would take; generous for slow builds.
  EXPECT_LT(elapsed_ms, 20 * kTimeoutMs);
  // The values cut short are not offered as results.
  double diameter = -1.0;
  ZedgeGetResult(result, 0, Z_FERET_MIN_DIAMETER + kDouble, &diameter, nullptr);
  EXPECT_EQ(diameter, -1.0);
}

INSTANTIATE_TEST_SUITE_P(CallPaths, ImageRoadsTest, kAllCallPaths, PathName);

}  // namespace
}  // namespace e2e
