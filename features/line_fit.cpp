// Orthogonal least-squares line fit.
#include <cmath>

#include "features/point_fits.h"

// Accumulates sums over the selected points, centres them into a scatter matrix and takes the unit
// normal (a, b) from its smallest eigenvalue, giving the line a x + b y = c through the mean
// point. The error is the root mean square orthogonal distance. With no points selected, success
// stays false and a, b and c are not written.
void FitLine(LineFitResult& result, const PointList& points, int64_t start, int64_t end, int64_t step) {
  result.success = false;
  result.error = 1.7976931348623157e308;
  double sx = 0.0, sy = 0.0, sxy = 0.0, sxx = 0.0, syy = 0.0;
  const int64_t count = ForEachSelectedPoint(points, start, end, step, [&](const EdgePoint& p) {
    sx += p.x;
    sy += p.y;
    sxy += p.x * p.y;
    sxx += p.x * p.x;
    syy += p.y * p.y;
  });
  if (count < 1) return;
  const double n = static_cast<double>(count);
  const double inverse_n = 1.0 / n;
  const double mx = sx * inverse_n;
  const double my = sy * inverse_n;
  const double cxx = sxx + (mx * mx * n - 2.0 * sx * mx);
  const double cyy = syy + (my * my * n - 2.0 * sy * my);
  const double cxy = sxy + (n * mx * my - sx * my - sy * mx);
  // Smallest eigenvalue of the centred scatter matrix; its eigenvector is the normal.
  const double trace = cxx + cyy;
  const double det = cxx * cyy - cxy * cxy;
  // Rounding can push the discriminant slightly below 0; the clamp keeps the square root from
  // giving NaN.
  const double lambda = (trace - std::sqrt(std::fmax(trace * trace - 4.0 * det, 0.0))) * 0.5;
  // The better conditioned row of the eigen-equation gives the direction.
  const double rx = cxx - lambda;
  const double ry = cyy - lambda;
  const double t = rx * rx > ry * ry ? std::atan2(rx, -cxy) : std::atan2(-cxy, ry);
  result.a = std::cos(t);
  result.b = std::sin(t);
  result.c = result.a * mx + result.b * my;
  result.error = std::sqrt(std::fabs(lambda) * inverse_n);
  result.success = true;
}
