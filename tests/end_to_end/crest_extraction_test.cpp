// Crest calculations through the exports: hand-built ridges and valleys (straight
// at every angle, curved, crossing; widths 1 to 7 pixels; dark and bright) give one
// crest edge per line whose edgels lie on the true centre line, in 16-bit and float
// mode; the crest thresholds and result types answer through the exports.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "crest_line_scenes.h"
#include "end_to_end_support.h"

namespace e2e {
namespace {

constexpr int64_t kSize = kLineSceneSize;
// Distance of an edgel from the image border under which it is not judged: the
// recursive smoothing sees replicated pixels beyond the border, which bends the response
// of a line where it meets the border. Measured: edgels 5 pixels or more from the border
// err no more than those in the middle; nearer, by up to 0.2 pixel (7-pixel lines) and
// 0.33 pixel in the outer two pixels.
constexpr double kBorderMargin = 5.0;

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
  void EverySubpixelPhase(bool deriche);
};

struct LineCase {
  double foreground;  // Z_BLACK: a dark line on a bright background; Z_WHITE the reverse
  double background, line;
};
const LineCase kPolarities[] = {{Z_BLACK, 200.0, 80.0}, {Z_WHITE, 60.0, 180.0}};

// Largest distance from the centre line, measured per form (16-bit scalar, 16-bit 128-bit,
// float) and width (1, 3, 5, 7 pixels) over the lines below. The sub-pixel position is the
// vertex of a parabola through the strength and its two neighbours one pixel along the
// crest normal (crest chains take no bias-correction table), and that step, as specified,
// is what errs (crest_subpixel_model_test.cpp separates the causes): on a narrow line the
// parabola through three samples of a narrow response stops short of the peak (up to 0.165
// pixel for a 1-pixel line); at oblique angles the bilinear neighbour values are both too
// low, which pulls the vertex toward the pixel centre (up to 0.08 pixel more); the 8-bit
// source moves wide lines' edgels by up to 0.07 pixel. The 16-bit strength adds its integer
// steps; the 128-bit strength (square root in steps of 256, CORDIC angle) up to 0.24 pixel.
constexpr double kShenLimits[3][4] = {{0.145, 0.09, 0.1, 0.125}, {0.16, 0.12, 0.19, 0.24}, {0.14, 0.085, 0.095, 0.115}};
constexpr double kDericheLimits[3][4] = {
    {0.175, 0.12, 0.1, 0.115}, {0.175, 0.13, 0.125, 0.235}, {0.175, 0.12, 0.1, 0.115}};

double Limit(const double (&limits)[3][4], int form, double width) { return limits[form][static_cast<int>(width) / 2]; }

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
            EXPECT_LE(d.max, Limit(kShenLimits, form, width));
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
        for (int degrees = 0; degrees < 180; degrees += 15) {
          const double offset = degrees % 30 == 0 ? 0.37 : 0.1;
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
          EXPECT_LE(d.max, Limit(kDericheLimits, form, width));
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
// up to 0.195 pixel, the float one by 0.155; the Deriche kernels by 0.175 and 3 to 5 pixel
// lines by up to 0.12. The result keeps a border of half the kernel side (Shen float 15,
// Deriche float 9).
double KernelFormMaximumDeviation(bool deriche, bool float_mode, double width) {
  if (deriche) return width == 1.0 ? 0.18 : 0.12;
  if (width == 1.0) return float_mode ? 0.17 : 0.2;
  return width == 7.0 ? 0.13 : 0.115;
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

// The line at every sub-pixel phase, at the angles where the sub-pixel step errs most: on
// the axes (the parabola through three samples of a narrow response; the 8-bit rounding
// of a wide line's flat top, alike along the whole line) and on the diagonals (the
// bilinear neighbour strengths), from 0.05 to 0.45 pixel between the line and the pixel
// nearest to it (0.5, a line midway between two pixels, is a tie). Largest distances
// measured per filter, form and width (1, 3, 5, 7 pixels):
struct PhaseLimits {
  double shen[3][4];
  double deriche[3][4];
};
constexpr PhaseLimits kPhaseLimits = {
    {{0.165, 0.095, 0.08, 0.085}, {0.175, 0.105, 0.17, 0.19}, {0.165, 0.095, 0.08, 0.08}},
    {{0.135, 0.125, 0.08, 0.08}, {0.185, 0.135, 0.14, 0.2}, {0.135, 0.125, 0.08, 0.08}},
};

// Two cases give a second crest beside the line, of the same polarity: the crest Deriche
// filter on a 3-pixel diagonal line 0.35 pixel from the pixel centres (1.77 pixel away, in
// the scalar and float forms; the filter's own response, which a double model of its passes
// shows as well), and the 128-bit form of the Shen road on a 7-pixel vertical line 0.05
// pixel from them (2.95 pixel away, on the flank: there XX is about 15 and YY and XY 0,
// the root term (c^2 + d^2) >> 6 is 0, so both 16-bit strength kernels turn the eigenvector
// along the line; the 128-bit one gives exactly 64, the pixel meets equal neighbours
// above and below, and the 128-bit edgel rule keeps ties). There the distance is measured
// on the edgels within half a pixel of the line.
bool SecondCrestBesideTheLine(bool deriche, int form, double width, int degrees, double delta) {
  if (deriche) return form != 1 && width == 3.0 && degrees % 90 == 45 && delta > 0.3;
  return form == 1 && width == 7.0 && degrees == 90 && delta < 0.1;
}

void CrestExtractionTest::EverySubpixelPhase(bool deriche) {
  double worst[3][4] = {};
  for (const int form : {0, 1, 2}) {
    zav_test::ForceVectorLevel(form == 0 ? 0 : 1);
    for (const int degrees : {0, 45, 90, 135}) {
      const double phi = degrees * std::numbers::pi / 180.0;
      for (int k = 0; k < 5; ++k) {
        // Pixel (32, 32) lies at this distance from the line; on a diagonal the next
        // pixels across lie 0.707 further, so 0.05 to 0.35 covers every phase there.
        const double delta = degrees % 90 == 0 ? 0.05 + 0.1 * k : 0.05 + 0.075 * k;
        for (int w = 0; w < 4; ++w) {
          const double width = 1.0 + 2.0 * w;
          SCOPED_TRACE(testing::Message() << (deriche ? "Deriche" : "Shen") << " form " << form << " width " << width
                                          << " angle " << degrees << " distance " << delta);
          const auto centre = StraightLine(degrees, -0.5 * (std::sin(phi) + std::cos(phi)) - delta);
          const int64_t result =
              Calculate(PaintLines({centre}, width, 200.0, 80.0), Z_BLACK, form == 2, [deriche](int64_t context) {
                if (deriche) ZedgeControlDouble(context, Z_FILTER_TYPE, Z_DERICHE);
              });
          const std::vector<Edge> edges = ReadEdges(result, false);
          const bool second = SecondCrestBesideTheLine(deriche, form, width, degrees, delta);
          EXPECT_EQ(edges.size(), second ? 2u : 1u);
          const Deviation d = second ? NearLine(edges, centre)
                                     : MeasureDeviation(
                                           edges, [&](double x, double y) { return std::fabs(centre(x, y)); },
                                           kBorderMargin, kSize, kSize);
          EXPECT_GE(d.count, 45u);
          EXPECT_LE(d.max, (deriche ? kPhaseLimits.deriche : kPhaseLimits.shen)[form][w]);
          worst[form][w] = std::max(worst[form][w], d.max);
        }
      }
    }
  }
  for (int form = 0; form < 3; ++form)
    std::printf("every phase, %s %s: largest deviation %.4f / %.4f / %.4f / %.4f px (1 / 3 / 5 / 7 px wide)\n",
                deriche ? "Deriche" : "Shen",
                form == 0   ? "16-bit scalar"
                : form == 1 ? "16-bit 128-bit"
                            : "float",
                worst[form][0], worst[form][1], worst[form][2], worst[form][3]);
}

TEST_P(CrestExtractionTest, EverySubpixelPhaseThroughTheShenFilter) { EverySubpixelPhase(false); }

TEST_P(CrestExtractionTest, EverySubpixelPhaseThroughTheDericheFilter) { EverySubpixelPhase(true); }

// The crest Deriche filter's response to a 1-pixel diagonal line has a parallel row of
// maxima 1.21 pixels beside the line, on the pixels where the sign of XY has turned and the
// larger eigenvalue's eigenvector lies along the line (a double model of the filter keeps
// the same row). With the line 0.5 pixel off the pixel centres every form chains the line
// itself: the scalar and float forms within 0.045 pixel; the 128-bit form, whose filter
// passes round in their own 16-bit formats and whose strength takes its square root in
// steps of 256, within 0.16 pixel. (With the scalar filter passes under the 128-bit strength
// and edgels, the row won: its seeds, taken in blocks of four from each row's right end,
// came first.)
TEST_P(CrestExtractionTest, DericheOnePixelDiagonalAndItsParallelRow) {
  const auto deriche = [](int64_t context) { ZedgeControlDouble(context, Z_FILTER_TYPE, Z_DERICHE); };
  const auto centre = StraightLine(135.0, 0.5);
  const scenes::GreyImage image = PaintLines({centre}, 1.0, 200.0, 80.0);
  const auto distance = [&](double x, double y) { return std::fabs(centre(x, y)); };
  for (const int form : {0, 1, 2}) {
    SCOPED_TRACE(form);
    zav_test::ForceVectorLevel(form == 0 ? 0 : 1);
    const std::vector<Edge> edges = ReadEdges(Calculate(image, Z_BLACK, form == 2, deriche), false);
    ASSERT_EQ(edges.size(), 1u);
    const Deviation d = MeasureDeviation(edges, distance, kBorderMargin, kSize, kSize);
    EXPECT_GE(d.count, 45u);
    EXPECT_EQ(NearLine(edges, centre).count, d.count);
    EXPECT_LE(d.max, form == 1 ? 0.16 : 0.045);
  }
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
      EXPECT_EQ(on_dark.count, c.finds_dark ? 52u : 0u);
      EXPECT_EQ(on_bright.count, c.finds_bright ? 51u : 0u);
      EXPECT_LE(on_dark.max, 0.09);
      EXPECT_LE(on_bright.max, 0.09);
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
  // Two lines crossing: every edgel more than 2 pixels from the crossing lies on one of
  // them (nearer, where both lines' responses merge, a centre-line distance means
  // nothing; the edgels there lie up to 0.27 pixel from either line).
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
          return std::hypot(x - c, y - c) < 2.0 ? 0.0 : std::min(std::fabs(first(x, y)), std::fabs(second(x, y)));
        },
        kBorderMargin, kSize, kSize);
    EXPECT_GE(d.count, 90u);
    EXPECT_LE(d.max, 0.075);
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

// The 8-bit Shen kernels at the highest smoothness find a dark line where the lower
// smoothness does (the kernel once wrapped its centre tap there, or moved the lost part
// of its truncated taps into it, and found nothing or false crests beside the line). The
// image is large enough for the widest kernel; the edgels as far from its border.
TEST_P(CrestExtractionTest, EightBitKernelsAtTheHighestSmoothness) {
  constexpr int64_t kSide = 160;
  constexpr double kMargin = 45.0;
  const double c = (kSide - 1) / 2.0;
  const auto centre = [c](double x, double y) { return -(x - c) * 0.5 - (y - c) * std::sqrt(0.75) - 0.37; };
  const std::vector<double> depths = LineDepths({centre}, 5.0, kSide);
  scenes::GreyImage image{kSide, kSide, std::vector<uint8_t>(depths.size())};
  for (size_t i = 0; i < depths.size(); ++i)
    image.pixels[i] = static_cast<uint8_t>(std::lround(LineGrey(depths[i], 200.0, 60.0)));
  for (const double smoothness : {50.0, 99.0, 99.81, 100.0}) {
    SCOPED_TRACE(testing::Message() << "smoothness " << smoothness);
    const int64_t result = Calculate(image, Z_BLACK, false, [&](int64_t context) {
      ZedgeControlDouble(context, Z_FILTER_TYPE, Z_SHEN);
      ZedgeControlDouble(context, Z_FILTER_MODE, Z_KERNEL);
      ZedgeControlDouble(context, Z_FILTER_SMOOTHNESS, smoothness);
      ZedgeControlDouble(context, Z_DATA_BIT_DEPTH, 8.0);
    });
    EXPECT_EQ(ReportedErrors(), "");
    const std::vector<Edge> edges = ReadEdges(result, false);
    const Deviation d = MeasureDeviation(
        edges, [&](double x, double y) { return std::fabs(centre(x, y)); }, kMargin, kSide, kSide);
    std::printf("[ kernel   ] smoothness %.2f, 8-bit kernel: %zu edges, %zu edgels, max %.3f px\n", smoothness,
                edges.size(), d.count, d.max);
    EXPECT_EQ(edges.size(), 1u);
    EXPECT_GE(d.count, 60u);
    EXPECT_LE(d.max, 0.3);
  }
}

INSTANTIATE_TEST_SUITE_P(CallPaths, CrestExtractionTest, ::testing::Values(CallPath::kDirect), PathName);

}  // namespace
}  // namespace e2e
