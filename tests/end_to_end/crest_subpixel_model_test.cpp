// Where the crest edgels' distance from the true centre line comes from. A plain
// double-precision model of the float crest road with the Shen filter at smoothness 50
// (XX = K S_Y(S_X(I) - I), YY the mirror, XY = K (0.25 / b) D_Y(D_X(I)) with the pole
// b = 0.5 and K = 2 + 2 / b; the eigenvalue of larger magnitude and its eigenvector; the
// strength one pixel ahead and behind along the crest normal, bilinear between the four
// pixels around; the vertex of the parabola through the three strengths) first shows
// that the float calculation through the exports puts every edgel where the model does,
// and so does a model of the crest Deriche filter's passes for the Deriche calculation.
// The model then tabulates the error against the sub-pixel position of the line and its
// angle, with the source rounded to 8 bits or not, and with the neighbour strengths taken
// exactly on the normal instead of bilinearly, which separates the three causes:
// - the parabola through three samples of a narrow response (1-pixel lines, at any
//   angle): the Shen response across the line keeps the unsmoothed line profile (S(I) - I
//   holds -I), and a parabola through three samples of a Gaussian of 0.5 pixel moves only
//   part of the way toward its peak;
// - the bilinear neighbour values at oblique angles: the point one pixel along a diagonal
//   is the mean of pixels 0 to 1.41 pixels away (a spread of 0.21 square pixel), which
//   lowers both neighbours alike, steepens the parabola and pulls its vertex toward the
//   pixel centre, by about a fifth of the offset for smooth responses and more for narrow
//   ones;
// - the rounding of the source to 8 bits: a wide line's flat top changes by a whole grey
//   level between neighbours, and on an axis line every pixel along it has the same
//   rounding, so the error does not average out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "crest_line_scenes.h"
#include "crest_subpixel_model.h"
#include "end_to_end_support.h"
#include "filters/deriche_model.h"
#include "image_files.h"

namespace e2e {
namespace {

constexpr double kPole = 0.5;  // the Shen pole at smoothness 50: 64 / 128
constexpr double kDark = 80.0, kBright = 200.0;

// A square image of doubles.
struct Plane {
  explicit Plane(int64_t s) : side(s), v(static_cast<size_t>(s * s)) {}
  int64_t side;
  std::vector<double> v;
  double& at(int64_t x, int64_t y) { return v[static_cast<size_t>(y * side + x)]; }
  double at(int64_t x, int64_t y) const { return v[static_cast<size_t>(y * side + x)]; }
};

// The symmetric exponential smoothing of one line: causal from the first sample, then
// anticausal on the causal result.
std::vector<double> SmoothLine(const std::vector<double>& x) {
  const size_t n = x.size();
  std::vector<double> y(n), z(n);
  y[0] = x[0];
  for (size_t i = 1; i < n; ++i) y[i] = kPole * y[i - 1] + (1.0 - kPole) * x[i];
  z[n - 1] = y[n - 1];
  for (size_t i = n - 1; i-- > 0;) z[i] = kPole * z[i + 1] + (1.0 - kPole) * y[i];
  return z;
}

// The derivative of one line: the anticausal minus the causal recursion, both on the line.
std::vector<double> DeriveLine(const std::vector<double>& x) {
  const size_t n = x.size();
  std::vector<double> y(n), z(n), out(n);
  y[0] = x[0];
  for (size_t i = 1; i < n; ++i) y[i] = kPole * y[i - 1] + (1.0 - kPole) * x[i];
  z[n - 1] = x[n - 1];
  for (size_t i = n - 1; i-- > 0;) z[i] = kPole * z[i + 1] + (1.0 - kPole) * x[i];
  for (size_t i = 0; i < n; ++i) out[i] = z[i] - y[i];
  return out;
}

// A line filter applied to every row or every column of an image.
template <class LineFilter>
Plane Along(const Plane& in, bool columns, LineFilter filter) {
  Plane out(in.side);
  const auto index = [&](int64_t line, int64_t i) {
    return static_cast<size_t>(columns ? i * in.side + line : line * in.side + i);
  };
  for (int64_t line = 0; line < in.side; ++line) {
    std::vector<double> samples(static_cast<size_t>(in.side));
    for (int64_t i = 0; i < in.side; ++i) samples[static_cast<size_t>(i)] = in.v[index(line, i)];
    samples = filter(samples);
    for (int64_t i = 0; i < in.side; ++i) out.v[index(line, i)] = samples[static_cast<size_t>(i)];
  }
  return out;
}
template <class LineFilter>
Plane AlongRows(const Plane& in, LineFilter filter) {
  return Along(in, false, filter);
}
template <class LineFilter>
Plane AlongColumns(const Plane& in, LineFilter filter) {
  return Along(in, true, filter);
}

Plane Minus(Plane a, const Plane& b) {
  for (size_t i = 0; i < a.v.size(); ++i) a.v[i] -= b.v[i];
  return a;
}

// Crest strength (32 times the eigenvalue of larger magnitude of the Hessian) and angle
// (orientation of its eigenvector, 256 units per turn, 0 along +x, 64 toward the row above).
struct CrestPlanes {
  Plane strength, angle;
  explicit CrestPlanes(int64_t side) : strength(side), angle(side) {}
};

// The crest Deriche filter at smoothness 50: XX = 2 S_Y(D'_X(D'_X(I))), YY the mirror,
// XY = 2 D'_Y(D'_X(I)), the derivative passes with 1.6 times the smoothing alpha.
struct DericheSeconds {
  Plane xx, yy, xy;
};
DericheSeconds ModelDericheSeconds(const Plane& image) {
  const float alpha = 1.3862943649291992f;  // the Deriche alpha of smoothness 50
  const auto widened = static_cast<float>(static_cast<double>(alpha) * 1.6);
  const auto smooth = [&](const std::vector<double>& x) { return test::ModelDericheSmoothing(x, alpha); };
  const auto derive = [&](const std::vector<double>& x) { return test::ModelDericheDerivative(x, widened); };
  DericheSeconds s{AlongColumns(AlongRows(AlongRows(image, derive), derive), smooth),
                   AlongRows(AlongColumns(AlongColumns(image, derive), derive), smooth),
                   AlongColumns(AlongRows(image, derive), derive)};
  for (Plane* p : {&s.xx, &s.yy, &s.xy})
    for (double& v : p->v) v *= 2.0;
  return s;
}

CrestPlanes ModelCrest(const Plane& image, bool deriche = false) {
  const double gain = 2.0 + 2.0 / kPole;
  Plane xx(image.side), yy(image.side), xy(image.side);
  if (deriche) {
    DericheSeconds s = ModelDericheSeconds(image);
    xx = std::move(s.xx);
    yy = std::move(s.yy);
    xy = std::move(s.xy);
  } else {
    xx = AlongColumns(Minus(AlongRows(image, SmoothLine), image), SmoothLine);
    yy = AlongRows(Minus(AlongColumns(image, SmoothLine), image), SmoothLine);
    xy = AlongColumns(AlongRows(image, DeriveLine), DeriveLine);
    for (double& v : xx.v) v *= gain;
    for (double& v : yy.v) v *= gain;
    for (double& v : xy.v) v *= gain * 0.25 / kPole;
  }
  CrestPlanes out(image.side);
  for (size_t i = 0; i < image.v.size(); ++i) {
    const CrestEigen e = ModelCrestEigen(xx.v[i], yy.v[i], xy.v[i]);
    out.strength.v[i] = e.strength;
    out.angle.v[i] = e.angle * 128.0 / std::numbers::pi;
  }
  return out;
}

struct ModelEdgel {
  int64_t x, y;
  double px, py;  // the sub-pixel position
};

// The maxima of positive strength across the crest with their sub-pixel positions.
std::vector<ModelEdgel> ModelEdgels(const CrestPlanes& crest) {
  std::vector<ModelEdgel> edgels;
  const int64_t side = crest.strength.side;
  for (int64_t y = 1; y < side - 1; ++y) {
    for (int64_t x = 1; x < side - 1; ++x) {
      const double s = crest.strength.at(x, y);
      if (!(s > 1.0)) continue;
      const double t = crest.angle.at(x, y) * std::numbers::pi / 128.0;
      const auto at = [&](int64_t px, int64_t py) { return crest.strength.at(px, py); };
      const double ahead = BilinearOneStep(at, x, y, t);
      const double behind = BilinearOneStep(at, x, y, t + std::numbers::pi);
      if (!(s >= ahead && s >= behind)) continue;
      const double o = ParabolaVertex(behind, s, ahead);
      edgels.push_back({x, y, static_cast<double>(x) + std::cos(t) * o, static_cast<double>(y) - std::sin(t) * o});
    }
  }
  return edgels;
}

// A dark line on a bright background, its grey levels rounded to 8 bits or not.
Plane LineImage(const LineDistance& centre, double width, bool rounded, int64_t side = kLineSceneSize) {
  const std::vector<double> depths = LineDepths({centre}, width, side);
  Plane image(side);
  for (size_t i = 0; i < depths.size(); ++i) {
    const double grey = LineGrey(depths[i], kBright, kDark);
    image.v[i] = rounded ? std::round(grey) : grey;
  }
  return image;
}

class CrestSubpixelModelTest : public EndToEndTest {};

// The float calculation through the exports puts every edgel, up to the image border,
// where the model puts the edgel of its pixel (single against double precision).
TEST_P(CrestSubpixelModelTest, FloatCalculationFollowsTheModel) {
  for (const bool deriche : {false, true}) {
    double largest = 0.0;
    for (const double width : {1.0, 3.0, 5.0, 7.0}) {
      for (int degrees = 0; degrees < 180; degrees += 15) {
        const double offset = degrees % 30 == 0 ? 0.37 : 0.1;
        SCOPED_TRACE(testing::Message() << "width " << width << " angle " << degrees);
        const LineDistance centre = StraightLine(degrees, offset);
        const std::vector<ModelEdgel> model = ModelEdgels(ModelCrest(LineImage(centre, width, true), deriche));
        const int64_t context = NewContext(Z_CREST);
        const int64_t result = NewResult();
        ZedgeControlDouble(context, Z_FOREGROUND_VALUE, Z_BLACK);
        ZedgeControlDouble(context, Z_FLOAT_MODE, Z_ENABLE);
        if (deriche) ZedgeControlDouble(context, Z_FILTER_TYPE, Z_DERICHE);
        ZedgeCalculate(context, NewImage(PaintLines({centre}, width, kBright, kDark)), 0, 0, 0, result, Z_DEFAULT);
        size_t judged = 0;
        for (const Edge& edge : ReadEdges(result, false)) {
          for (size_t k = 0; k < edge.x.size(); ++k) {
            const double x = edge.x[k], y = edge.y[k];
            double nearest = 1e9;
            for (const ModelEdgel& m : model) nearest = std::min(nearest, std::hypot(m.px - x, m.py - y));
            EXPECT_LE(nearest, 2e-4) << x << ", " << y;
            largest = std::max(largest, nearest);
            ++judged;
          }
        }
        EXPECT_GE(judged, 58u);
      }
    }
    std::printf("float calculation against the model, %s: largest distance %.2e px\n", deriche ? "Deriche" : "Shen",
                largest);
  }
}

// The second crest beside a 3-pixel diagonal line through the crest Deriche filter (the
// end-to-end tests find it 1.77 pixel away, 0.35 pixel between the line and the pixel
// centres) is the filter's own response: the model of its passes in double precision
// keeps the same row of maxima. So is the parallel row beside a 1-pixel diagonal line.
TEST_P(CrestSubpixelModelTest, DericheSecondCrestBesideADiagonalLine) {
  for (const int degrees : {45, 135}) {
    const double phi = degrees * std::numbers::pi / 180.0;
    const LineDistance centre = StraightLine(degrees, -0.5 * (std::sin(phi) + std::cos(phi)) - 0.35);
    size_t beside = 0, on = 0;
    double farthest = 0.0;
    for (const ModelEdgel& m : ModelEdgels(ModelCrest(LineImage(centre, 3.0, true), true))) {
      if (m.x < 5 || m.y < 5 || m.x > kLineSceneSize - 6 || m.y > kLineSceneSize - 6) continue;
      const double d = std::fabs(centre(m.px, m.py));
      if (d < 0.5) ++on;
      if (d > 1.5 && d < 2.0) {
        ++beside;
        farthest = std::max(farthest, d);
      }
    }
    SCOPED_TRACE(degrees);
    EXPECT_GE(on, 80u);
    EXPECT_GE(beside, 80u);
    EXPECT_NEAR(farthest, 1.7713, 1e-3);
  }
  // A 1-pixel diagonal line 0.5 pixel off the pixel centres: a whole row of maxima on the
  // pixels 1.21 pixel beside it, where the Shen filter keeps none.
  const LineDistance centre = StraightLine(135.0, 0.5);
  for (const bool deriche : {false, true}) {
    size_t row = 0;
    for (const ModelEdgel& m : ModelEdgels(ModelCrest(LineImage(centre, 1.0, true), deriche))) {
      if (m.x < 5 || m.y < 5 || m.x > kLineSceneSize - 6 || m.y > kLineSceneSize - 6) continue;
      if (std::fabs(std::fabs(centre(static_cast<double>(m.x), static_cast<double>(m.y))) - 1.2071) < 1e-3) ++row;
    }
    EXPECT_EQ(row, deriche ? 53u : 0u) << deriche;
  }
}

// Signed distance from the line of the edgel of the centre pixel (16, 16) of a 32 x 32
// image when the line passes at the signed distance delta from that pixel (of the sign of
// delta when the edgel stops short of the line). 16 pixels from the border the recursions
// have forgotten it (0.5^16).
struct ModelErrors {
  double rounded = 0.0;   // the crest road on the 8-bit source
  double exact = 0.0;     // the same on the unrounded source
  double onNormal = 0.0;  // unrounded, the neighbour strengths exactly one pixel along the normal
  double profile = 0.0;   // the parabola through three samples of the line's own depth
};

constexpr int64_t kProbeSide = 32;
constexpr int64_t kProbe = 16;

LineDistance LineAtDistance(int degrees, double delta) {
  const double phi = degrees * std::numbers::pi / 180.0;
  const double c = kProbe;
  return [=](double x, double y) { return -(x - c) * std::sin(phi) - (y - c) * std::cos(phi) + delta; };
}

// The strength at the probe pixel when the line passes at the given distance from it.
double ProbeStrength(int degrees, double width, double delta) {
  return ModelCrest(LineImage(LineAtDistance(degrees, delta), width, false, kProbeSide)).strength.at(kProbe, kProbe);
}

ModelErrors ErrorsAt(int degrees, double width, double delta) {
  ModelErrors e;
  const LineDistance centre = LineAtDistance(degrees, delta);
  for (const bool rounded : {true, false}) {
    const std::vector<ModelEdgel> edgels = ModelEdgels(ModelCrest(LineImage(centre, width, rounded, kProbeSide)));
    double error = std::nan("");
    for (const ModelEdgel& m : edgels)
      if (m.x == kProbe && m.y == kProbe) error = centre(m.px, m.py);
    (rounded ? e.rounded : e.exact) = error;
  }
  // Moving one pixel along the normal (-sin, -cos) adds 1 to the distance.
  const double behind = ProbeStrength(degrees, width, delta - 1.0);
  const double ahead = ProbeStrength(degrees, width, delta + 1.0);
  e.onNormal = delta + ParabolaVertex(behind, ProbeStrength(degrees, width, delta), ahead);
  const double sigma = width / 2.3548200450309493;
  const auto depth = [&](double d) {
    double sum = 0.0;
    for (int k = 0; k < 64; ++k) {
      const double t = (d - 0.5 + (k + 0.5) / 64.0) / sigma;
      sum += std::exp(-0.5 * t * t);
    }
    return sum;
  };
  e.profile = delta + ParabolaVertex(depth(delta - 1.0), depth(delta), depth(delta + 1.0));
  return e;
}

// The worst of each error over the line's sub-pixel positions, per width and angle, with
// the signed errors at a quarter pixel; the table goes to the build folder. Angles from 0
// to 45 degrees and positive distances suffice: the lattice, the filters and the sub-pixel
// step are symmetric under the mirror at the diagonal and the half turn about the pixel
// (which changes the sign of the distance and of the error).
TEST_P(CrestSubpixelModelTest, ErrorAgainstOffsetAndAngle) {
  struct Row {
    double width;
    int degrees;
    ModelErrors worst;
    ModelErrors quarter;
  };
  std::vector<Row> rows;
  for (const double width : {1.0, 3.0, 5.0, 7.0}) {
    for (int degrees = 0; degrees <= 45; degrees += 15) {
      SCOPED_TRACE(testing::Message() << "width " << width << " angle " << degrees);
      Row row{width, degrees, {}, {}};
      // A line exactly between two pixels is a tie, left out.
      for (int k = 1; k <= 9; ++k) {
        const double delta = 0.05 * k;
        const ModelErrors e = ErrorsAt(degrees, width, delta);
        ASSERT_FALSE(std::isnan(e.exact)) << delta;
        ASSERT_FALSE(std::isnan(e.rounded)) << delta;
        // On an axis line the neighbours are pixels on the normal: no interpolation (what
        // is left is the border, 16 pixels away).
        if (degrees == 0) {
          EXPECT_NEAR(e.exact, e.onNormal, 1e-6) << delta;
        }
        row.worst.rounded = std::max(row.worst.rounded, std::fabs(e.rounded));
        row.worst.exact = std::max(row.worst.exact, std::fabs(e.exact));
        row.worst.onNormal = std::max(row.worst.onNormal, std::fabs(e.onNormal));
        row.worst.profile = std::max(row.worst.profile, std::fabs(e.profile));
        if (k == 5) row.quarter = e;
      }
      const ModelErrors& w = row.worst;
      if (width == 1.0) {
        // The parabola through three samples of the narrow response stops short by up to
        // 0.165 pixel on the normal, as it does on the line's own profile (0.152).
        if (degrees == 0) {
          EXPECT_GE(w.onNormal, 0.16);
        }
        EXPECT_NEAR(w.onNormal, w.profile, degrees == 0 ? 0.015 : 0.07);
        EXPECT_GT(row.quarter.onNormal, 0.05);
      } else {
        // Wider lines: the parabola alone stays within 0.035 pixel ...
        EXPECT_LE(w.onNormal, 0.035);
        // ... but the bilinear neighbours at oblique angles add 0.05 to 0.08, short of the line.
        if (degrees >= 30) {
          EXPECT_GE(w.exact - w.onNormal, 0.05);
          EXPECT_GT(row.quarter.exact, row.quarter.onNormal);
        }
      }
      // The whole step, on the 8-bit source, within 0.165 pixel for 1-pixel lines and
      // 0.105 for the wider ones.
      EXPECT_LE(w.rounded, width == 1.0 ? 0.165 : 0.105);
      rows.push_back(row);
    }
  }
  // Rounding to 8 bits moves the edgels of a 7-pixel axis line by up to 0.078 pixel, ten
  // times the unrounded figure.
  const Row& wideAxis = rows[rows.size() - 4];
  EXPECT_GE(wideAxis.worst.rounded - wideAxis.worst.exact, 0.05);
  std::filesystem::create_directories(ZEDGE_TEST_PICTURES);
  const std::string path = std::string(ZEDGE_TEST_PICTURES) + "/crest_subpixel_errors.txt";
  FILE* table = std::fopen(path.c_str(), "w");
  ASSERT_NE(table, nullptr);
  for (FILE* out : {stdout, table}) {
    std::fprintf(out,
                 "width angle | worst |error| over offsets: 8-bit  unrounded  on-normal  profile | at 0.25 px: 8-bit  "
                 "unrounded  on-normal  profile\n");
    for (const Row& r : rows)
      std::fprintf(out, "%5.0f %5d |  %.4f  %.4f  %.4f  %.4f | %+.4f  %+.4f  %+.4f  %+.4f\n", r.width, r.degrees,
                   r.worst.rounded, r.worst.exact, r.worst.onNormal, r.worst.profile, r.quarter.rounded,
                   r.quarter.exact, r.quarter.onNormal, r.quarter.profile);
  }
  std::fclose(table);
}

// The signed error against the line's distance from the pixel, drawn to look at: 1-pixel
// line on the axis (red), 3-pixel line on the diagonal (blue), the same with the neighbours
// exactly on the normal (green), 7-pixel axis line from the 8-bit source (black); grey
// lines at 0 and +-0.1 pixel. The curves of the unrounded source stay on the pixel's side
// (the edgel stops short of the line); the 8-bit one crosses it with the rounding.
TEST_P(CrestSubpixelModelTest, ErrorCurvesPicture) {
  constexpr int64_t kWidth = 420, kHeight = 320;
  std::vector<uint8_t> rgb(static_cast<size_t>(kWidth * kHeight * 3), 255);
  const auto put = [&](int64_t x, int64_t y, uint8_t r, uint8_t g, uint8_t b) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
    const auto i = static_cast<size_t>((y * kWidth + x) * 3);
    rgb[i] = r;
    rgb[i + 1] = g;
    rgb[i + 2] = b;
  };
  // Distance -0.5 .. 0.5 across, error -0.2 .. 0.2 up.
  const auto px = [&](double delta) { return static_cast<int64_t>(std::lround(10 + (delta + 0.5) * 400.0)); };
  const auto py = [&](double error) { return static_cast<int64_t>(std::lround(160 - error * 750.0)); };
  for (const double level : {-0.1, 0.0, 0.1})
    for (int64_t x = 0; x < kWidth; ++x) put(x, py(level), 190, 190, 190);
  for (int64_t y = 0; y < kHeight; ++y) put(px(0.0), y, 190, 190, 190);
  struct Curve {
    double width;
    int degrees;
    double ModelErrors::*error;
    uint8_t r, g, b;
  };
  const Curve curves[] = {{1.0, 0, &ModelErrors::exact, 220, 0, 0},
                          {3.0, 45, &ModelErrors::exact, 0, 0, 220},
                          {3.0, 45, &ModelErrors::onNormal, 0, 160, 0},
                          {7.0, 0, &ModelErrors::rounded, 0, 0, 0}};
  for (const Curve& c : curves) {
    int64_t lastX = -1, lastY = -1;
    for (int k = -18; k <= 18; ++k) {
      const double delta = 0.025 * k;
      const double error = ErrorsAt(c.degrees, c.width, delta).*c.error;
      ASSERT_FALSE(std::isnan(error)) << c.width << " " << c.degrees << " " << delta;
      // Stops short: the edgel stays on the pixel's side of the line.
      if (k != 0 && c.error != &ModelErrors::rounded) {
        EXPECT_GE(error * delta, -1e-3) << c.width << " " << c.degrees << " " << delta;
      }
      const int64_t x = px(delta), y = py(error);
      if (lastX >= 0) {
        const int64_t steps = std::max(std::abs(x - lastX), std::abs(y - lastY));
        for (int64_t t = 0; t <= steps; ++t) {
          const int64_t ix = lastX + (x - lastX) * t / std::max<int64_t>(steps, 1);
          const int64_t iy = lastY + (y - lastY) * t / std::max<int64_t>(steps, 1);
          put(ix, iy, c.r, c.g, c.b);
          put(ix, iy + 1, c.r, c.g, c.b);
        }
      }
      lastX = x;
      lastY = y;
    }
  }
  std::filesystem::create_directories(ZEDGE_TEST_PICTURES);
  std::string message;
  EXPECT_TRUE(image_files::WriteColourPng(std::string(ZEDGE_TEST_PICTURES) + "/crest_subpixel_errors.png", kWidth,
                                          kHeight, rgb, &message))
      << message;
}

INSTANTIATE_TEST_SUITE_P(CallPaths, CrestSubpixelModelTest, ::testing::Values(CallPath::kDirect), PathName);

}  // namespace
}  // namespace e2e
