// Chain approximation through the exports: a rectangle's outline is approximated by
// segments whose vertices sit at its corners, on every call path, and a tolerance so large
// that no corner survives leaves fewer vertices.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "end_to_end_support.h"

namespace e2e {
namespace {

class ChainApproximationTest : public EndToEndTest {
 protected:
  // The vertices of edge i, as (x, y) pairs.
  static std::vector<std::pair<double, double>> VerticesOf(int64_t result, int64_t i) {
    int64_t count = 0;
    ZedgeGetResult(result, i, Z_RESULT_NUMBER_OF_VERTICES + kInt64, &count, nullptr);
    std::vector<double> x(static_cast<size_t>(std::max<int64_t>(count, 0))), y(x.size());
    if (!x.empty()) ZedgeGetResult(result, i, Z_VERTEX_XY + kDouble, x.data(), y.data());
    std::vector<std::pair<double, double>> v;
    for (size_t k = 0; k < x.size(); ++k) v.emplace_back(x[k], y[k]);
    return v;
  }
};

TEST_P(ChainApproximationTest, ARectanglesVerticesSitAtItsCorners) {
  const scenes::Rectangle rectangle{12.3, 10.6, 47.7, 38.2};
  scenes::Canvas canvas(60, 50, 40.0);
  rectangle.PaintOn(canvas, 200.0);
  const ZavId image = NewImage(canvas.ToImage());
  const int64_t context = NewContext(Z_CONTOUR);
  const int64_t result = NewResult();
  ZedgeControlInt64(context, Z_CHAIN_APPROXIMATION, Z_LINE);
  ZedgeCalculate(context, image, 0, 0, 0, result, Z_DEFAULT);
  EXPECT_EQ(ReportedErrors(), "");

  int64_t edges = 0;
  ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES + kInt64, &edges, nullptr);
  ASSERT_EQ(edges, 1);
  const auto vertices = VerticesOf(result, 0);
  // Smoothing rounds the corners a little: a short segment may cut each of them, but every
  // corner has a vertex within two pixels and every vertex lies near a corner or a side.
  ASSERT_GE(vertices.size(), 4u);
  EXPECT_LE(vertices.size(), 8u);
  const std::pair<double, double> corners[] = {{rectangle.x0, rectangle.y0},
                                               {rectangle.x1, rectangle.y0},
                                               {rectangle.x1, rectangle.y1},
                                               {rectangle.x0, rectangle.y1}};
  for (const auto& [cx, cy] : corners) {
    double nearest = 1e9;
    for (const auto& [x, y] : vertices) nearest = std::min(nearest, std::hypot(x - cx, y - cy));
    EXPECT_LT(nearest, 2.0) << "corner " << cx << ", " << cy;
  }

  int64_t total = 0;
  ZedgeGetResult(result, Z_INCLUDED_EDGES, Z_RESULT_NUMBER_OF_VERTICES + kInt64, &total, nullptr);
  EXPECT_EQ(total, static_cast<int64_t>(vertices.size()));

  // The largest tolerance setting (10 pixels) cuts the outline into fewer pieces.
  ZedgeControlDouble(context, Z_APPROXIMATION_TOLERANCE, 100.0);
  ZedgeCalculate(context, image, 0, 0, 0, result, Z_DEFAULT);
  EXPECT_LT(VerticesOf(result, 0).size(), vertices.size());
}

INSTANTIATE_TEST_SUITE_P(Paths, ChainApproximationTest, kAllCallPaths, PathName);

}  // namespace
}  // namespace e2e
