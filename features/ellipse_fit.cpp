// Direct least-squares ellipse fit in its numerically stable split form, on coordinates
// centred on the centroid and scaled per axis by the standard deviation.
#include <cmath>
#include <vector>

#include "features/linear_algebra.h"
#include "features/point_fits.h"

namespace {

// Fits an ellipse to a selected run of points and then tells how the run lies about the major
// axis. The points are centred and scaled, the scatter matrices are reduced to a 3 by 3
// eigenproblem, and its solution gives a conic that is scaled back and turned into centre,
// semi-axes and angle. Success is set only at the very end, so each early return reports a failed
// fit. The arc classification reads the finished centre, major semi-axis and angle from the
// result, and therefore has to come after them.
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;
// A conic whose constant term after completing the squares is this small against the
// terms it was formed from describes a point, not an ellipse. The test is relative, so
// it holds whatever the units and the orientation of the points.
constexpr double kDegenerateConic = 1e-10;

}  // namespace

void FitEllipse(EllipseFitResult& result, const PointList& points, int64_t start, int64_t end, int64_t step,
                const PointList* through) {
  result.arc_class = 0.0;
  result.success = false;
  result.error = 1.7976931348623157e308;
  const int64_t last = end == -1 ? points.count - 1 : end;
  double sx = 0.0, sy = 0.0;
  const int64_t count = ForEachSelectedPoint(points, start, last, step, [&](const EdgePoint& p) {
    sx += p.x;
    sy += p.y;
  });
  // Without a selected point the division below would have nothing to divide by.
  if (count < 1) return;
  const double inverse_n = 1.0 / static_cast<double>(count);
  const double mx = inverse_n * sx;
  const double my = inverse_n * sy;
  double vx = 0.0, vy = 0.0;
  ForEachSelectedPoint(points, start, last, step, [&](const EdgePoint& p) {
    vx += (mx - p.x) * (mx - p.x);
    vy += (my - p.y) * (my - p.y);
  });
  const double sdx = std::sqrt(inverse_n * vx);
  const double sdy = std::sqrt(inverse_n * vy);
  // When all x are equal the deviation is 0; a scale of 1 then keeps the coordinates finite, and
  // px becomes 1 as well.
  const double kx = sdx == 0.0 ? 1.0 : 1.0 / sdx;
  const double ky = sdy == 0.0 ? 1.0 : 1.0 / sdy;
  const double px = 1.0 / kx;
  const double py = 1.0 / ky;

  // Design rows: quadratic terms in D1, linear terms in D2.
  MatrixObject d1(count, 3), d2(count, 3);
  int64_t row = 0;
  ForEachSelectedPoint(points, start, last, step, [&](const EdgePoint& p) {
    const double x = (p.x - mx) * kx;
    const double y = (p.y - my) * ky;
    d1(row, 0) = x * x;
    d1(row, 1) = x * y;
    d1(row, 2) = y * y;
    d2(row, 0) = x;
    d2(row, 1) = y;
    d2(row, 2) = 1.0;
    ++row;
  });
  // The sums D1'D1, D1'D2 and D2'D2: after this the size of the problem no longer depends on the
  // number of points.
  MatrixObject s1(3, 3), s2(3, 3), s3(3, 3);
  for (int64_t i = 0; i < 3; ++i) {
    for (int64_t j = 0; j < 3; ++j) {
      double a = 0.0, b = 0.0, c = 0.0;
      for (int64_t r = 0; r < count; ++r) {
        a += d1(r, i) * d1(r, j);
        b += d1(r, i) * d2(r, j);
        c += d2(r, i) * d2(r, j);
      }
      s1(i, j) = a;
      s2(i, j) = b;
      s3(i, j) = c;
    }
  }
  double condition = 0.0;
  // Points on one line make the columns x, y and 1 linearly dependent, so S3 has no usable inverse
  // and there is no ellipse to find.
  if (ConditionNumber(s3, condition) == kMatrixSingular || condition > 1e10) return;
  MatrixObject s3_inverse(3, 3, 0.0);
  InvertGaussJordan(s3, s3_inverse);

  // Reduced scatter matrix M = S1 - S2 T with T = S3^-1 S2^T, then N = C^-1 M for the
  // ellipse constraint 4 A C - B^2 = 1.
  MatrixObject t(3, 3), m(3, 3), nm(3, 3);
  for (int64_t i = 0; i < 3; ++i) {
    for (int64_t j = 0; j < 3; ++j) {
      double sum = 0.0;
      for (int64_t k = 0; k < 3; ++k) sum += s3_inverse(i, k) * s2(j, k);
      t(i, j) = sum;
    }
  }
  for (int64_t i = 0; i < 3; ++i) {
    for (int64_t j = 0; j < 3; ++j) {
      double sum = 0.0;
      for (int64_t k = 0; k < 3; ++k) sum += s2(i, k) * t(k, j);
      m(i, j) = s1(i, j) - sum;
    }
  }
  for (int64_t j = 0; j < 3; ++j) {
    // These rows have the opposite sign of C^-1 M for C = [0 0 2; 0 -1 0; 2 0 0]. The eigenvalue
    // that belongs to the ellipse is therefore the one that is not positive, and the loop below
    // looks for that sign.
    nm(0, j) = -0.5 * m(2, j);
    nm(1, j) = m(1, j);
    nm(2, j) = -0.5 * m(0, j);
  }
  std::vector<double> eigenvalues;
  EigenvaluesOf3x3(nm, eigenvalues);
  double mu = 0.0;
  for (double value : eigenvalues) {
    // The last eigenvalue that is not positive wins; with none, mu stays 0 and the shift below
    // changes nothing.
    if (!(value > 0.0)) mu = value;
  }
  if (std::fabs(nm(1, 1)) < 1e-9) return;
  if (std::fabs(nm(2, 0) - nm(2, 1) * nm(1, 0) / nm(1, 1)) < 1e-9) return;
  for (int64_t i = 0; i < 3; ++i) nm(i, i) -= mu;
  const double* r1 = nm.Storage().Row(1);
  const double* r2 = nm.Storage().Row(2);
  // Solves rows 1 and 2 of (N - mu I) a = 0 with the third component fixed at 1. Row 1 gives beta
  // in terms of alpha, and putting that into row 2 leaves alpha alone, so alpha has to come first.
  const double alpha = (r2[1] * r1[2] / r1[1] - r2[2]) / (r2[0] - r2[1] * r1[0] / r1[1]);
  const double beta = (alpha * r1[0] + r1[2]) * (-1.0 / r1[1]);
  // The quadratic part a1 = (alpha, beta, 1), the linear part T a1 (its sign is undone
  // when the conic is brought back).
  double theta[6] = {alpha, beta, 1.0, 0.0, 0.0, 0.0};
  for (int64_t i = 0; i < 3; ++i) theta[3 + i] = t(i, 0) * alpha + t(i, 1) * beta + t(i, 2) * 1.0;
  if (through != nullptr) {
    for (int64_t k = 0; k < through->count; ++k) {
      const double x = (through->points[k].x - mx) * kx;
      const double y = (through->points[k].y - my) * ky;
      const double u[6] = {x * x, x * y, y * y, x, y, 1.0};
      double ut = 0.0, uu = 0.0;
      for (int i = 0; i < 6; ++i) {
        ut += u[i] * theta[i];
        uu += u[i] * u[i];
      }
      const double f = ut / uu;
      for (int i = 0; i < 6; ++i) theta[i] -= f * u[i];
    }
  }
  // A zero constant term means a conic through the centroid, which cannot be scaled to the
  // constant -1 used from here on.
  if (theta[5] == 0.0) return;
  const double f = 1.0 / theta[5];
  double a = f * theta[0];
  // Half the mixed coefficient, so that [a b; b c] is the symmetric matrix of the quadratic part.
  double b = 0.5 * (f * theta[1]);
  double c = f * theta[2];
  double d = -(f * theta[3]);
  double e = -(f * theta[4]);
  const double constant = -1.0;
  // Undoes the scaling: x was the offset from the mean times kx, so x * x brings in kx squared,
  // which is 1 / (px * px). The conic stays centred on the mean until the centre is written.
  a = a / (px * px);
  b = b / (py * px);
  c = c / (py * py);
  d = kx * d;
  e = ky * e;

  // Principal axes of A X^2 + 2 b X Y + C Y^2 + D X + E Y - 1 = 0.
  const double disc = a * a - 2.0 * a * c + 4.0 * b * b + c * c;
  if (disc < -1e-10) return;
  const double root = std::sqrt(std::fmax(disc, 0.0));
  const double lambda1 = (root + (a + c)) * 0.5;
  const double lambda2 = ((a + c) - root) * 0.5;
  // Eigenvalues of opposite sign belong to a hyperbola and a zero one to a parabola; a product
  // that is not a number fails here too.
  if (!(lambda1 * lambda2 > 0.0)) return;
  const double h = std::sqrt((a - lambda1) * (a - lambda1) + b * b);
  double e1x = 1.0, e1y = 0.0;
  // With h at 0 the matrix is already diagonal with lambda1 on x, and the default axis (1, 0)
  // stands.
  if (h != 0.0) {
    e1x = b / h;
    e1y = (lambda1 - a) / h;
  }
  const double e2x = -e1y;
  const double e2y = e1x;
  const double angle = std::atan2(e1y, e1x);
  const double dr = d * e1x + e * e1y;
  const double er = e * e1x - d * e1y;
  // Completing the square along each axis takes dr^2 / (4 lambda1) and er^2 / (4 lambda2) from the
  // constant.
  const double square1 = dr * dr * (0.25 / lambda1);
  const double square2 = er * er * (0.5 / (2.0 * lambda2));
  const double fr = constant - square1 - square2;
  const double size = std::fmax(std::fabs(constant), std::fmax(std::fabs(square1), std::fabs(square2)));
  // The remaining constant must have the opposite sign to the eigenvalues, or no real point
  // satisfies the equation.
  if (!(std::fabs(fr) > kDegenerateConic * size) || fr * lambda1 >= 0.0) return;
  const double q1 = (-1.0 / lambda1) * fr;
  const double q2 = (-2.0 / (2.0 * lambda2)) * fr;
  if (q1 < 0.0 || q2 < 0.0) return;
  const double du = (-0.5 / lambda1) * dr;
  const double dv = -(0.5 / lambda2) * er;
  result.center_x = mx + du * e1x + dv * e2x;
  result.center_y = my + du * e1y + dv * e2y;
  // q1 and q2 are the squared semi-axes. In the example above q1 = 1 lies along y and q2 = 4 along
  // x, so the semi-axes are 2 and 1 and the angle is pi / 2 + pi / 2 = pi, the x axis again.
  if (q1 > q2) {
    result.semi_major = std::sqrt(q1);
    result.semi_minor = std::sqrt(q2);
    result.angle = angle;
  } else {
    result.semi_major = std::sqrt(q2);
    result.semi_minor = std::sqrt(q1);
    result.angle = angle + kHalfPi;
  }
  result.arc_class = static_cast<double>(ClassifyEllipseArc(result, points, start, last));
  result.arc_start = 0.0;
  result.arc_end = kTwoPi;
  result.success = true;
}

// Compares the first, middle and last point with the major axis. It returns 0 for indices out of
// range or when all three lie on one side, 2 when only the ends share a side, and 1 otherwise. The
// major end is written for 1 and 2 and left as it was for 0.
int ClassifyEllipseArc(EllipseFitResult& result, const PointList& points, int64_t start, int64_t end) {
  const double r = result.semi_major;
  const double cx = result.center_x;
  const double cy = result.center_y;
  const double s = std::sin(result.angle);
  const double c = std::cos(result.angle);
  if (end == -1) end = points.count - 1;
  if (start < 0 || end < 0 || start >= points.count || end >= points.count) return 0;
  auto side = [&](const EdgePoint& p) { return r * ((p.x - cx) * s - (p.y - cy) * c); };
  const EdgePoint& first = points.points[start];
  const EdgePoint& last = points.points[end];
  // From 2 to 8 the middle is 5; when start is not below end, it is half the end index.
  const EdgePoint& middle = points.points[start < end ? (start + end) / 2 : end / 2];
  const double first_side = side(first);
  if (first_side * side(last) > 0.0) {
    if (side(middle) * first_side > 0.0) return 0;
    result.major_end_x = cx + r * c;
    result.major_end_y = cy + r * s;
    return 2;
  }
  // The projection on the major axis picks the axis end that lies on the middle point's side of
  // the centre.
  const double along = r * ((middle.x - cx) * c + (middle.y - cy) * s);
  result.major_end_x = along >= 0.0 ? cx + r * c : cx - r * c;
  result.major_end_y = along >= 0.0 ? cy + r * s : cy - r * s;
  return 1;
}
