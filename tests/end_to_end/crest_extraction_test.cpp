// Crest calculations through the exports: hand-built ridges and valleys (straight
// at every angle, curved, crossing; widths 1 to 7 pixels; dark and bright) give one
// crest edge per line whose edgels lie on the true centre line, in 16-bit and float
// mode; the crest thresholds and result types answer through the exports.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "end_to_end_support.h"

namespace e2e {
namespace {

constexpr int64_t kSize = 64;
// Distance of an edgel from the image border under which it is not judged: the
// smoothing sees replicated pixels beyond the border.
constexpr double kBorderMargin = 8.0;

// Lines with a Gaussian cross-section whose full width at half depth is the given
// width, each pixel the mean of 8 x 8 samples; where lines cross the deeper one counts.
scenes::GreyImage PaintLines(const std::vector<std::function<double(double, double)>>& distances, double width,
                             double background, double line) {
  const double sigma = width / 2.3548200450309493;
  scenes::GreyImage image{kSize, kSize, std::vector<uint8_t>(static_cast<size_t>(kSize * kSize))};
  for (int64_t y = 0; y < kSize; ++y) {
    for (int64_t x = 0; x < kSize; ++x) {
      double sum = 0.0;
      for (int sy = 0; sy < 8; ++sy) {
        for (int sx = 0; sx < 8; ++sx) {
          const double px = static_cast<double>(x) - 0.5 + (sx + 0.5) / 8.0;
          const double py = static_cast<double>(y) - 0.5 + (sy + 0.5) / 8.0;
          double depth = 0.0;
          for (const auto& d : distances) {
            const double t = d(px, py) / sigma;
            depth = std::max(depth, std::exp(-0.5 * t * t));
          }
          sum += depth;
        }
      }
      image.pixels[static_cast<size_t>(y * kSize + x)] =
          static_cast<uint8_t>(std::lround(background + (line - background) * sum / 64.0));
    }
  }
  return image;
}

// Signed distance to the straight line through the image centre at an angle (degrees,
// counter-clockwise as seen, y down).
std::function<double(double, double)> StraightLine(double degrees, double offset = 0.0) {
  const double phi = degrees * std::numbers::pi / 180.0;
  const double c = (kSize - 1) / 2.0;
  return [=](double x, double y) { return -(x - c) * std::sin(phi) - (y - c) * std::cos(phi) - offset; };
}

std::function<double(double, double)> Circle(double radius) {
  const double c = (kSize - 1) / 2.0 + 0.3;
  return [=](double x, double y) { return std::hypot(x - c, y - c) - radius; };
}

class CrestExtractionTest : public EndToEndTest {
 protected:
  // The scalar forms unless a test chooses the 128-bit ones.
  void SetUp() override {
    EndToEndTest::SetUp();
    zav_test::ForceVectorLevel(0);
  }
  // A crest calculation of the image into a new result.
  int64_t Calculate(const scenes::GreyImage& image, double foreground, bool float_mode,
                    const std::function<void(int64_t)>& settings = {}) {
    const int64_t context = NewContext(Z_CREST);
    const int64_t result = NewResult();
    ZedgeControlDouble(context, Z_FOREGROUND_VALUE, foreground);
    if (float_mode) ZedgeControlDouble(context, Z_FLOAT_MODE, Z_ENABLE);
    if (settings) settings(context);
    ZedgeCalculate(context, NewImage(image), 0, 0, 0, result, Z_DEFAULT);
    return result;
  }
};

struct LineCase {
  double foreground;  // Z_BLACK: a dark line on a bright background; Z_WHITE the reverse
  double background, line;
};
const LineCase kPolarities[] = {{Z_BLACK, 200.0, 80.0}, {Z_WHITE, 60.0, 180.0}};

// Largest distance from the centre line, measured: the sub-pixel position is the vertex
// of a parabola through three strengths, which for the narrow crest response of the
// Shen filter at smoothness 50 moves only part of the way toward the true centre (crest
// chains take no bias-correction table). A 1-pixel line is off by up to 0.16 pixel, a
// 7-pixel line in 16 bits by up to 0.12; 3 and 5 pixels stay within 0.11.
// The 128-bit crest strength (integer square root, CORDIC angle a few units off the
// exact orientation) moves edgels by up to 0.24 pixel.
double MaximumDeviation(double width, bool vector) {
  if (vector) return width == 1.0 ? 0.17 : 0.25;
  return width == 1.0 ? 0.17 : (width == 7.0 ? 0.13 : 0.115);
}

// The same measured for the crest Deriche filter: up to 0.18 pixel for a 1-pixel line,
// 0.12 for 3 to 7 pixels.
double DericheMaximumDeviation(double width, bool vector) {
  if (vector) return 0.25;
  return width == 1.0 ? 0.18 : 0.12;
}

// Every line through the scalar and the 128-bit 16-bit forms and the float form.
TEST_P(CrestExtractionTest, StraightLinesAtEveryAngleWidthAndPolarity) {
  double worst[3][2] = {};
  for (const int form : {0, 1, 2}) {
    const bool float_mode = form == 2;
    zav_test::ForceVectorLevel(form == 0 ? 0 : 1);
    for (const LineCase& polarity : kPolarities) {
      for (const double width : {1.0, 3.0, 5.0, 7.0}) {
        for (int degrees = 0; degrees < 180; degrees += 15) {
          {
            // Two sub-pixel phases of the centre line, alternating with the angle.
            const double offset = degrees % 30 == 0 ? 0.37 : 0.1;
            SCOPED_TRACE(testing::Message() << (float_mode  ? "float"
                                                : form == 0 ? "16-bit"
                                                            : "16-bit, 128-bit")
                                            << " foreground " << polarity.foreground << " width " << width << " angle "
                                            << degrees << " offset " << offset);
            const auto centre = StraightLine(degrees, offset);
            const int64_t result = Calculate(PaintLines({centre}, width, polarity.background, polarity.line),
                                             polarity.foreground, float_mode);
            const std::vector<Edge> edges = ReadEdges(result, false);
            ASSERT_EQ(edges.size(), 1u);
            const Deviation d = MeasureDeviation(
                edges, [&](double x, double y) { return std::fabs(centre(x, y)); }, kBorderMargin, kSize, kSize);
            EXPECT_GE(d.count, 45u);
            EXPECT_LE(d.max, MaximumDeviation(width, form == 1));
            double& w = worst[form][width == 1.0 ? 0 : 1];
            w = std::max(w, d.max);
          }
        }
      }
    }
  }
  for (int form = 0; form < 3; ++form)
    std::printf("straight lines, %s: largest deviation %.4f px (1 px wide), %.4f px (3 to 7 px wide)\n",
                form == 0   ? "16-bit scalar"
                : form == 1 ? "16-bit 128-bit"
                            : "float",
                worst[form][0], worst[form][1]);
}

// The same lines through the crest Deriche filter.
TEST_P(CrestExtractionTest, StraightLinesThroughTheDericheFilter) {
  double worst[3] = {};
  const auto deriche = [](int64_t context) { ZedgeControlDouble(context, Z_FILTER_TYPE, Z_DERICHE); };
  for (const int form : {0, 1, 2}) {
    const bool float_mode = form == 2;
    zav_test::ForceVectorLevel(form == 0 ? 0 : 1);
    for (const LineCase& polarity : kPolarities) {
      for (const double width : {1.0, 3.0, 5.0, 7.0}) {
        for (int degrees = 0; degrees < 180; degrees += 30) {
          const double offset = degrees % 60 == 0 ? 0.37 : 0.1;
          SCOPED_TRACE(testing::Message() << (float_mode ? "float" : "16-bit") << " foreground " << polarity.foreground
                                          << " width " << width << " angle " << degrees << " offset " << offset);
          const auto centre = StraightLine(degrees, offset);
          const int64_t result = Calculate(PaintLines({centre}, width, polarity.background, polarity.line),
                                           polarity.foreground, float_mode, deriche);
          const std::vector<Edge> edges = ReadEdges(result, false);
          ASSERT_EQ(edges.size(), 1u);
          const Deviation d = MeasureDeviation(
              edges, [&](double x, double y) { return std::fabs(centre(x, y)); }, kBorderMargin, kSize, kSize);
          EXPECT_GE(d.count, 45u);
          EXPECT_LE(d.max, DericheMaximumDeviation(width, form == 1));
          worst[form] = std::max(worst[form], d.max);
        }
      }
    }
  }
  std::printf("straight lines, Deriche: largest deviation %.4f px (16-bit scalar), %.4f (128-bit), %.4f (float)\n",
              worst[0], worst[1], worst[2]);
}

// The same lines through the kernel forms of both crest filters (filter mode kernel), in
// 16 bits and float: the convolution with their finite kernels finds the same crests.
// Measured: the 8-bit taps of the 16-bit Shen kernel move the edgels of a 1-pixel line by
// up to 0.195 pixel; every other case stays within the recursive filters' limits. The
// result keeps a border of half the kernel side (Shen float 15, Deriche float 9).
double KernelFormMaximumDeviation(bool deriche, bool float_mode, double width) {
  if (deriche) return DericheMaximumDeviation(width, false);
  return !float_mode && width == 1.0 ? 0.2 : MaximumDeviation(width, false);
}

TEST_P(CrestExtractionTest, StraightLinesThroughTheKernelForms) {
  double worst[2][2] = {};
  for (const bool deriche : {false, true}) {
    const auto kernel_form = [deriche](int64_t context) {
      ZedgeControlDouble(context, Z_FILTER_TYPE, deriche ? Z_DERICHE : Z_SHEN);
      ZedgeControlDouble(context, Z_FILTER_MODE, Z_KERNEL);
    };
    for (const bool float_mode : {false, true}) {
      for (const LineCase& polarity : kPolarities) {
        for (const double width : {1.0, 3.0, 5.0}) {
          for (int degrees = 0; degrees < 180; degrees += 30) {
            const double offset = degrees % 60 == 0 ? 0.37 : 0.1;
            SCOPED_TRACE(testing::Message()
                         << (deriche ? "Deriche" : "Shen") << (float_mode ? " float" : " 16-bit") << " foreground "
                         << polarity.foreground << " width " << width << " angle " << degrees);
            const auto centre = StraightLine(degrees, offset);
            const int64_t result = Calculate(PaintLines({centre}, width, polarity.background, polarity.line),
                                             polarity.foreground, float_mode, kernel_form);
            const std::vector<Edge> edges = ReadEdges(result, false);
            ASSERT_EQ(edges.size(), 1u);
            const Deviation d = MeasureDeviation(
                edges, [&](double x, double y) { return std::fabs(centre(x, y)); }, kBorderMargin, kSize, kSize);
            const size_t border = deriche ? (float_mode ? 9 : 5) : (float_mode ? 15 : 7);
            EXPECT_GE(d.count, kSize - 2 * std::max<size_t>(border, 8) - 2);
            EXPECT_LE(d.max, KernelFormMaximumDeviation(deriche, float_mode, width));
            worst[deriche ? 1 : 0][float_mode ? 1 : 0] = std::max(worst[deriche ? 1 : 0][float_mode ? 1 : 0], d.max);
          }
        }
      }
    }
  }
  std::printf(
      "straight lines, kernel forms: largest deviation Shen %.4f / %.4f px, Deriche %.4f / %.4f px "
      "(16-bit / float)\n",
      worst[0][0], worst[0][1], worst[1][0], worst[1][1]);
}

// The edgels of the edges within half a pixel of a centre line: their number and
// largest distance (the flanks of a line are crests of the other polarity, a pixel
// and more away).
Deviation NearLine(const std::vector<Edge>& edges, const std::function<double(double, double)>& centre) {
  std::vector<Edge> near;
  for (const Edge& edge : edges) {
    Edge kept;
    for (size_t k = 0; k < edge.x.size(); ++k) {
      if (std::fabs(centre(edge.x[k], edge.y[k])) >= 0.5) continue;
      kept.x.push_back(edge.x[k]);
      kept.y.push_back(edge.y[k]);
    }
    near.push_back(kept);
  }
  return MeasureDeviation(
      near, [&](double x, double y) { return std::fabs(centre(x, y)); }, kBorderMargin, kSize, kSize);
}

// Black finds dark lines, White bright ones, Any both; a line exactly between two pixel
// rows gives two equal strengths.
TEST_P(CrestExtractionTest, PolarityAndTiesDecideWhatIsFound) {
  const auto dark = StraightLine(30.0, -9.63);
  const auto bright = StraightLine(30.0, 10.37);
  scenes::GreyImage image = PaintLines({dark}, 3.0, 130.0, 30.0);
  const scenes::GreyImage other = PaintLines({bright}, 3.0, 130.0, 230.0);
  for (size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = static_cast<uint8_t>(image.pixels[i] + other.pixels[i] - 130);
  struct Case {
    double foreground;
    bool finds_dark, finds_bright;
  };
  for (const bool float_mode : {false, true}) {
    for (const Case& c : {Case{Z_BLACK, true, false}, Case{Z_WHITE, false, true}, Case{Z_ANY, true, true}}) {
      SCOPED_TRACE(testing::Message() << float_mode << " " << c.foreground);
      const std::vector<Edge> edges = ReadEdges(Calculate(image, c.foreground, float_mode), false);
      const Deviation on_dark = NearLine(edges, dark);
      const Deviation on_bright = NearLine(edges, bright);
      // A found line has an edgel at nearly every pixel along it, a missed one none.
      EXPECT_EQ(on_dark.count, c.finds_dark ? 44u : 0u);
      EXPECT_EQ(on_bright.count, c.finds_bright ? 44u : 0u);
      EXPECT_LE(on_dark.max, 0.115);
      EXPECT_LE(on_bright.max, 0.115);
    }
  }
  // Two equal strengths: the scalar form keeps neither, the 128-bit form (which allows
  // equality) keeps both, one edge on the line.
  const auto middle = StraightLine(0.0, 0.0);
  const scenes::GreyImage between = PaintLines({middle}, 1.0, 200.0, 80.0);
  zav_test::ForceVectorLevel(0);
  EXPECT_EQ(ReadEdges(Calculate(between, Z_BLACK, false), false).size(), 0u);
  zav_test::ForceVectorLevel(1);
  const std::vector<Edge> vector_edges = ReadEdges(Calculate(between, Z_BLACK, false), false);
  ASSERT_EQ(vector_edges.size(), 1u);
  EXPECT_LE(MeasureDeviation(vector_edges, [&](double x, double y) { return std::fabs(middle(x, y)); }).max, 0.51);
}

TEST_P(CrestExtractionTest, CircleAndCrossingLines) {
  const auto ring = Circle(20.0);
  for (const bool float_mode : {false, true}) {
    SCOPED_TRACE(float_mode);
    const int64_t result = Calculate(PaintLines({ring}, 3.0, 200.0, 80.0), Z_BLACK, float_mode,
                                     [](int64_t context) { ZedgeControlDouble(context, Z_CLOSURE, Z_ENABLE); });
    const std::vector<Edge> edges = ReadEdges(result, true);
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(edges[0].closure, 1.0);
    const Deviation d = MeasureDeviation(edges, [&](double x, double y) { return std::fabs(ring(x, y)); });
    EXPECT_GE(d.count, 100u);
    EXPECT_LE(d.max, 0.115);
  }
  // Two lines crossing: every edgel away from the crossing lies on one of them.
  const auto first = StraightLine(20.0, 0.37);
  const auto second = StraightLine(110.0, 0.37);
  for (const bool float_mode : {false, true}) {
    SCOPED_TRACE(float_mode);
    const int64_t result = Calculate(PaintLines({first, second}, 3.0, 200.0, 80.0), Z_BLACK, float_mode);
    const std::vector<Edge> edges = ReadEdges(result, false);
    EXPECT_GE(edges.size(), 2u);
    EXPECT_LE(edges.size(), 4u);
    const double c = (kSize - 1) / 2.0;
    const Deviation d = MeasureDeviation(
        edges,
        [&](double x, double y) {
          return std::hypot(x - c, y - c) < 6.0 ? 0.0 : std::min(std::fabs(first(x, y)), std::fabs(second(x, y)));
        },
        kBorderMargin, kSize, kSize);
    EXPECT_GE(d.count, 90u);
    EXPECT_LE(d.max, 0.115);
  }
}

TEST_P(CrestExtractionTest, ThresholdsAndResultTypesAnswerThroughTheExports) {
  const scenes::GreyImage image = PaintLines({StraightLine(30.0, 0.37)}, 3.0, 200.0, 80.0);
  const auto read = [](int64_t result, int64_t type) {
    double value = -1.0;
    ZedgeGetResult(result, Z_DEFAULT, type + kDouble, &value, nullptr);
    return value;
  };
  // Automatic thresholds come from the strength histogram.
  const int64_t automatic = Calculate(image, Z_WHITE, false);
  EXPECT_EQ(read(automatic, Z_RESULT_EDGE_TYPE), 2049.0);
  EXPECT_EQ(read(automatic, Z_RESULT_POLARITY), 1.0);
  EXPECT_GT(read(automatic, Z_RESULT_THRESHOLD_HIGH), read(automatic, Z_RESULT_THRESHOLD_LOW));
  EXPECT_GT(read(automatic, Z_RESULT_THRESHOLD_LOW), 0.0);
  const int64_t black = Calculate(image, Z_BLACK, true);
  EXPECT_EQ(read(black, Z_RESULT_POLARITY), 0.0);
  EXPECT_EQ(read(Calculate(image, Z_ANY, false), Z_RESULT_POLARITY), static_cast<double>(Z_ANY));
  EXPECT_EQ(ReadEdges(black, false).size(), 1u);
  // Fixed thresholds are taken as given; one above every strength finds nothing.
  const auto fixed = [](double low, double high) {
    return [=](int64_t context) {
      ZedgeControlDouble(context, Z_THRESHOLD_MODE, Z_USER_DEFINED);
      ZedgeControlDouble(context, Z_THRESHOLD_VALUE_LOW, low);
      ZedgeControlDouble(context, Z_THRESHOLD_VALUE_HIGH, high);
    };
  };
  for (const bool float_mode : {false, true}) {
    const int64_t kept = Calculate(image, Z_BLACK, float_mode, fixed(100.0, 300.0));
    EXPECT_EQ(read(kept, Z_RESULT_THRESHOLD_LOW), 100.0);
    EXPECT_EQ(read(kept, Z_RESULT_THRESHOLD_HIGH), 300.0);
    EXPECT_EQ(ReadEdges(kept, false).size(), 1u);
    EXPECT_EQ(ReadEdges(Calculate(image, Z_BLACK, float_mode, fixed(100.0, 30000.0)), false).size(), 0u);
  }
}

// Disabled thresholds are 0 (detection still needs a strength of at least 1); the noise
// gain of the recursive crest filters answers.
TEST_P(CrestExtractionTest, DisabledThresholdsAndFilterGains) {
  const scenes::GreyImage image = PaintLines({StraightLine(30.0, 0.37)}, 3.0, 200.0, 80.0);
  const auto read = [](int64_t result, int64_t type) {
    double value = -1.0;
    ZedgeGetResult(result, Z_DEFAULT, type + kDouble, &value, nullptr);
    return value;
  };
  const int64_t disabled = Calculate(image, Z_BLACK, false,
                                     [](int64_t context) { ZedgeControlDouble(context, Z_THRESHOLD_MODE, Z_DISABLE); });
  EXPECT_EQ(read(disabled, Z_RESULT_THRESHOLD_LOW), 0.0);
  EXPECT_EQ(read(disabled, Z_RESULT_THRESHOLD_HIGH), 0.0);
  EXPECT_GE(ReadEdges(disabled, false).size(), 1u);
  for (const double type : {static_cast<double>(Z_SHEN), static_cast<double>(Z_DERICHE)}) {
    const int64_t context = NewContext(Z_CREST);
    ZedgeControlDouble(context, Z_FILTER_TYPE, type);
    double gain = 0.0;
    ZedgeInquire(context, Z_FILTER_NOISE_GAIN + kDouble, &gain);
    EXPECT_GT(gain, 0.0) << type;
  }
}

INSTANTIATE_TEST_SUITE_P(CallPaths, CrestExtractionTest, ::testing::Values(CallPath::kDirect), PathName);

}  // namespace
}  // namespace e2e
