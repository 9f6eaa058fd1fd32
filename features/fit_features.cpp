// Fit features of one edge.
#include "features/fit_features.h"

#include <cmath>
#include <vector>

#include "result/edge_extent.h"
#include "features/edge_moments.h"
#include "features/point_fits.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Fraction of a full turn that the run of points covers about a centre, judged from its
// first, middle and last point.
double ArcCoverage(const PointList& list, double cx, double cy) {
  // atan2 gives -pi to pi; negative angles are raised by a full turn so that the three can be
  // compared on one scale starting at 0.
  auto angle_of = [&](const EdgePoint& p) {
    const double t = std::atan2(p.y - cy, p.x - cx);
    return t < 0.0 ? t + kTwoPi : t;
  };
  const double first = angle_of(list.points[0]);
  const double last = angle_of(list.points[list.count - 1]);
  const double middle = angle_of(list.points[list.count / 2]);
  const double lo = first < last ? first : last;
  const double hi = first < last ? last : first;
  // Two angles bound two arcs, and the middle point tells which one the edge follows. With ends at
  // 350 and 10 degrees and the middle at 0, the middle is not between 10 and 350, so the arc is
  // (360 - 350) + 10 = 20 degrees, a coverage of about 0.056. Ends at the same angle give a full
  // turn. The points must be in order along the edge.
  const double arc = (lo < middle && middle < hi) ? hi - lo : (kTwoPi - hi) + lo;
  return arc * 0.15915494309189535;
}

// Edgel i followed by the midpoint to edgel i + 1 (the last one to edgel 0): enough
// points for the ellipse fit of a short closed edge.
std::vector<EdgePoint> DoubledPointList(const EdgelArray& edgels) {
  const int64_t n = edgels.Count();
  std::vector<EdgePoint> points;
  points.reserve(static_cast<size_t>(2 * n));
  for (int64_t i = 0; i < n; ++i) {
    const EdgePoint& p = edgels[i];
    const EdgePoint& q = edgels[i + 1 < n ? i + 1 : 0];
    points.push_back(p);
    points.push_back({(p.x + q.x) * 0.5, (p.y + q.y) * 0.5});
  }
  return points;
}

// Mean squared distance of the points to the ellipse along their normalised rays.
double EllipseFitError(const PointList& list, double cx, double cy, double major, double minor, double theta) {
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  double sum = 0.0;
  for (int64_t i = 0; i < list.count; ++i) {
    const EdgePoint& p = list.points[i];
    const double dx = p.x - cx;
    const double dy = p.y - cy;
    // u and v are the point in the ellipse's own axes, each divided by its semi-axis, which turns
    // the ellipse into the unit circle. Both semi-axes must be nonzero.
    const double u = (dx * c + dy * s) / major;
    const double v = (dy * c - dx * s) / minor;
    const double rho = std::sqrt(u * u + v * v);
    double ex = cx - minor * s;  // the centre itself: the end of the minor axis
    double ey = cy + minor * c;
    if (rho != 0.0) {
      // Dividing by rho moves the point onto the unit circle; undoing the scaling and rotation
      // gives the ellipse point on the same ray from the centre. With semi-axes 4 and 2 and no
      // rotation, a point 6 to the right of the centre has rho 1.5, meets the ellipse at 4 and
      // adds 4 to the sum.
      ex = cx + (major * c * u - minor * s * v) / rho;
      ey = cy + (minor * c * v + major * s * u) / rho;
    }
    sum += (ex - p.x) * (ex - p.x) + (ey - p.y) * (ey - p.y);
  }
  return sum / static_cast<double>(list.count);
}

}  // namespace

// Reverses the sense of rotation, because image y grows downwards, then folds opposite directions
// of the axis together. For an input of pi/6 the turned angle is 330 degrees and the result 150;
// for -pi/6 it is 30. Exactly 180 is not folded to 0, so both ends of the range can occur.
double EllipseAngleInDegrees(double radians) {
  const double turned = radians > 0.0 ? kTwoPi - radians : -radians;
  double angle = turned * 57.29577951308232;
  if (angle > 180.0) angle -= 180.0;
  return angle;
}

void ComputeLineFitFeatures(const EdgeRecord& edge, double& a, double& b, double& c, double& error, double& validity,
                            double& start, double& end) {
  const EdgelArray& edgels = *edge.current_view;
  const int64_t n = edgels.Count();
  if (n == 1) {
    a = 0.0;
    b = 1.0;
    c = -edgels[0].y;
    error = 0.0;
    validity = 1.0;
    start = edgels[0].x;
    end = edgels[0].x + 1.0;
    return;
  }
  LineFitResult fit;
  FitLine(fit, PointsOf(edgels), 0, -1, 1);
  if (!fit.success) {
    a = b = c = 0.0;
    error = kLargestDouble;
    validity = 0.0;
    start = end = 0.0;
    return;
  }
  a = fit.a;
  b = fit.b;
  c = fit.c;
  // A line has two opposite normals; choosing the one with b >= 0 makes the parameters comparable
  // between edges. FitLine's c satisfies a x + b y = c, hence the further sign change below for
  // every line: (0.6, -0.8, 2) becomes (-0.6, 0.8, -2) here and ends with c = 2.
  if (b < 0.0) {  // a b of -0.0 stays
    a = -a;
    b = -b;
    c = -c;
  }
  c = -c;
  error = fit.error;
  validity = 1.0;
  const bool along_x = std::fabs(b) > std::fabs(a);
  auto coordinate = [&](int64_t i) { return along_x ? edgels[i].x : edgels[i].y; };
  start = coordinate(0);
  end = start + 1.0;
  // Searches back from the last edgel for one whose coordinate differs from the start, so an edge
  // that returns to its first edgel still gets a segment of nonzero extent. If none differs, end
  // stays at start + 1.
  for (int64_t i = n - 1; i >= 1; --i) {
    if (std::fabs(coordinate(i) - start) >= 1e-6) {
      end = coordinate(i);
      break;
    }
  }
}

void ComputeCircleFitFeatures(const EdgeRecord& edge, double& center_x, double& center_y, double& radius, double& error,
                              double& coverage) {
  const EdgelArray& edgels = *edge.current_view;
  const int64_t n = edgels.Count();
  if (n == 1) {
    center_x = edgels[0].x;
    center_y = edgels[0].y;
    radius = 0.0;
    error = 0.0;
    coverage = 1.0;
    return;
  }
  // Two points determine no single circle, so centre and radius have no value, while the error is
  // 0.
  if (n == 2) {
    center_x = center_y = radius = kLargestDouble;
    error = 0.0;
    coverage = 0.0;
    return;
  }
  CircleFitResult fit;
  FitCircle(fit, PointsOf(edgels), 0, -1, 1, nullptr, 0.0, kLargestDouble);
  if (!fit.success) {
    center_x = center_y = radius = error = kLargestDouble;
    coverage = 0.0;
    return;
  }
  center_x = fit.center_x;
  center_y = fit.center_y;
  radius = fit.radius;
  // The error is measured here from the fitted circle as the mean squared radial residual: an
  // edgel 5.2 from the centre of a circle of radius 5 adds 0.04.
  double sum = 0.0;
  for (const EdgePoint& p : edgels) {
    const double residual =
        std::sqrt((center_x - p.x) * (center_x - p.x) + (center_y - p.y) * (center_y - p.y)) - radius;
    sum += residual * residual;
  }
  error = sum / static_cast<double>(n);
  coverage = ArcCoverage(PointsOf(edgels), center_x, center_y);
}

void ComputeEllipseFitFeatures(const EdgeRecord& edge, double& center_x, double& center_y, double& major_axis,
                               double& minor_axis, double& angle, double& error, double& coverage) {
  const EdgelArray& edgels = *edge.current_view;
  const int64_t n = edgels.Count();
  if (n == 1) {
    center_x = edgels[0].x;
    center_y = edgels[0].y;
    major_axis = minor_axis = angle = error = 0.0;
    coverage = 1.0;
    return;
  }
  if (n == 2) {
    const EdgePoint& p = edgels[0];
    const EdgePoint& q = edgels[1];
    center_x = (p.x + q.x) * 0.5;
    center_y = (p.y + q.y) * 0.5;
    major_axis = std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y));
    minor_axis = 0.0;
    angle = EllipseAngleInDegrees(std::atan2(p.y - q.y, p.x - q.x));
    error = 0.0;
    coverage = 1.0;
    return;
  }
  if (n == 3) {
    double radius = 0.0;
    ComputeCircleFitFeatures(edge, center_x, center_y, radius, error, coverage);
    major_axis = minor_axis = radius;
    angle = 0.0;
    return;
  }
  // Declared outside the branch because list may point into it until the coverage has been
  // computed.
  std::vector<EdgePoint> doubled;
  PointList list = PointsOf(edgels);
  if (n < 6) {
    doubled = DoubledPointList(edgels);
    list = {doubled.data(), static_cast<int64_t>(doubled.size())};
  }
  EllipseFitResult fit;
  FitEllipse(fit, list, 0, -1, 1, nullptr);
  if (fit.success) {
    center_x = fit.center_x;
    center_y = fit.center_y;
    major_axis = fit.semi_major;
    minor_axis = fit.semi_minor;
    // For short edges list includes the midpoints, so they count in the error and coverage too.
    // The error needs the fit's angle in radians, not the converted output.
    error = EllipseFitError(list, center_x, center_y, major_axis, minor_axis, fit.angle);
    coverage = ArcCoverage(list, center_x, center_y);
    angle = EllipseAngleInDegrees(fit.angle);
    return;
  }
  // No ellipse: a nearly straight edge is described by its spread along and across its
  // principal axis; anything else has no value.
  double elongation = 0.0, alpha = 0.0, mx = 0.0, my = 0.0;
  ComputeMomentElongationAngle(edge, elongation, alpha, mx, my);
  coverage = 0.0;
  if (elongation >= 0.1) {
    center_x = center_y = major_axis = minor_axis = error = kLargestDouble;
    angle = 0.0;
    return;
  }
  const double phi = alpha * 3.14159 * 0.005555555555555556;
  const double c = std::cos(phi);
  const double s = std::sin(phi);
  double su = 0.0, sv = 0.0;
  for (const EdgePoint& p : edgels) {
    const double dx = p.x - mx;
    const double dy = p.y - my;
    // Projects on the direction (cos phi, -sin phi), which is the angle alpha seen
    // counter-clockwise with y downwards; v is the part across it.
    const double u = c * dx - s * dy;
    const double v = s * dx + c * dy;
    su += u * u;
    sv += v * v;
  }
  su *= 1.0 / static_cast<double>(n);
  sv *= 1.0 / static_cast<double>(n);
  // The axes are the root mean square spreads, ordered so that major is never below minor. The
  // error is the larger mean square, that is, the major axis squared.
  major_axis = std::fmax(std::sqrt(su), std::sqrt(sv));
  minor_axis = std::fmin(std::sqrt(su), std::sqrt(sv));
  error = std::fmax(su, sv);
  angle = alpha;
  center_x = mx;
  center_y = my;
}
