// Algebraic least-squares circle fit, optionally through two given points and within
// radius limits.
#include <cmath>

#include "features/linear_algebra.h"
#include "features/point_fits.h"

namespace {

// Forces the circle coefficients p = (A, B, C) through both points by Lagrange
// multipliers; false when the two constraints are not independent (the points
// coincide), since no circle of the fit then honours them as asked.
bool ConstrainThroughPoints(MatrixObject& p, const PointList& through, double mx, double my, double suu, double suv,
                            double svv, double n) {
  const EdgePoint& p1 = through.points[0];
  const EdgePoint& p2 = through.points[1];
  MatrixObject q1(3, 1), q2(3, 1);
  q1(0, 0) = p1.x - mx;
  q1(1, 0) = p1.y - my;
  q1(2, 0) = 1.0;
  q2(0, 0) = p2.x - mx;
  q2(1, 0) = p2.y - my;
  q2(2, 0) = 1.0;
  const double z1 = -(q1(0, 0) * q1(0, 0) + q1(1, 0) * q1(1, 0));
  const double z2 = -(q2(0, 0) * q2(0, 0) + q2(1, 0) * q2(1, 0));
  MatrixObject normal(3, 3, 0.0), inverse(3, 3);
  normal(0, 0) = suu;
  normal(0, 1) = suv;
  normal(1, 0) = suv;
  normal(1, 1) = svv;
  normal(2, 2) = n;
  InvertMatrix(normal, inverse, true);
  MatrixObject w1(3, 1), w2(3, 1);
  MultiplyMatrices(inverse, q1, w1);
  MultiplyMatrices(inverse, q2, w2);
  auto dot = [](const MatrixObject& u, const MatrixObject& v) {
    return u(0, 0) * v(0, 0) + u(1, 0) * v(1, 0) + u(2, 0) * v(2, 0);
  };
  MatrixObject g(2, 2), h(2, 1), multipliers(2, 1);
  g(0, 0) = dot(q1, w1);
  g(0, 1) = dot(q2, w1);
  g(1, 0) = dot(q2, w1);
  g(1, 1) = dot(q2, w2);
  h(0, 0) = z1 - dot(q1, p);
  h(1, 0) = z2 - dot(q2, p);
  FitWorkspace workspace;
  if (PrepareSolver(workspace, g) == kMatrixSingular) return false;
  SolveWithWorkspace(workspace, h, multipliers);
  ScaleMatrix(w1, multipliers(0, 0), w1);
  ScaleMatrix(w2, multipliers(1, 0), w2);
  AddMatrices(p, w1, p);
  AddMatrices(p, w2, p);
  return true;
}

}  // namespace

void FitCircle(CircleFitResult& result, const PointList& points, int64_t start, int64_t end, int64_t step,
               const PointList* through, double minimum_radius, double maximum_radius) {
  result.success = false;
  result.error = 1.7976931348623157e308;
  double sx = 0.0, sy = 0.0;
  const int64_t count = ForEachSelectedPoint(points, start, end, step, [&](const EdgePoint& q) {
    sx += q.x;
    sy += q.y;
  });
  if (count < 1) return;
  const double n = static_cast<double>(count);
  const double mx = sx * (1.0 / n);
  const double my = sy * (1.0 / n);
  double suu = 0.0, svv = 0.0, suv = 0.0, suz = 0.0, svz = 0.0, sz = 0.0;
  ForEachSelectedPoint(points, start, end, step, [&](const EdgePoint& q) {
    const double u = q.x - mx;
    const double v = q.y - my;
    const double z = -u * u - v * v;
    suu += u * u;
    svv += v * v;
    suv += u * v;
    suz += u * z;
    svz += v * z;
    sz += z;
  });
  // Collinear points, fewer than three distinct ones, or no number at all.
  const double delta = (svv * suu - suv * suv) * n;
  if (!(delta >= 1e-10)) return;
  MatrixObject p(3, 1);
  p(0, 0) = (suz * svv - svz * suv) * n * (1.0 / delta);
  p(1, 0) = (svz * suu - suz * suv) * n * (1.0 / delta);
  p(2, 0) = sz * (1.0 / n);
  const bool constrained = through != nullptr && through->count >= 2;
  if (constrained && !ConstrainThroughPoints(p, *through, mx, my, suu, suv, svv, n)) return;
  const double a = p(0, 0);
  const double b = p(1, 0);
  const double r2 = (a * a + b * b) * 0.25 - p(2, 0);
  if (!(r2 > 0.0)) return;
  double radius = std::sqrt(r2);
  double cx = mx - 0.5 * a;
  double cy = my - 0.5 * b;
  bool limited = false;
  if (radius > maximum_radius) {
    // Shrunk about the centroid.
    const double f = 1.0 - maximum_radius / radius;
    radius = maximum_radius;
    cx += (mx - cx) * f;
    cy += (my - cy) * f;
    limited = true;
  }
  if (!(radius >= minimum_radius)) {
    // Grown about the centroid: the centre's offset scales with the radius, as above.
    const double g = minimum_radius / radius;
    radius = minimum_radius;
    cx += (cx - mx) * (g - 1.0);
    cy += (cy - my) * (g - 1.0);
    limited = true;
  }
  if (limited && constrained) {
    const EdgePoint& p1 = through->points[0];
    const EdgePoint& p2 = through->points[1];
    const double dx = p1.x - p2.x;
    const double dy = p1.y - p2.y;
    const double d2 = dx * dx + dy * dy;
    const double diameter2 = (2.0 * radius) * (2.0 * radius);
    if (d2 > diameter2) return;  // the points lie farther apart than the diameter
    const double midx = (p1.x + p2.x) * 0.5;
    const double midy = (p1.y + p2.y) * 0.5;
    const double ox = cx - midx;
    const double oy = cy - midy;
    const double distance = std::sqrt(diameter2 - d2) * 0.5;
    const double offset = std::sqrt(ox * ox + oy * oy);
    // A centre on the midpoint gives no direction to move along.
    if (offset == 0.0 && distance != 0.0) return;
    const double k = offset == 0.0 ? 0.0 : distance / offset;
    cx = midx + k * ox;
    cy = midy + k * oy;
  }
  result.radius = radius;
  result.center_x = cx;
  result.center_y = cy;
  result.success = true;
}
