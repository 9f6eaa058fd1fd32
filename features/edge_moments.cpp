// Centre of gravity, position and second-moment kernels of one edge.
#include "features/edge_moments.h"

#include <cmath>
#include <cstdint>
#include <optional>

#include "result/edge_extent.h"

namespace {

// Elongation of collinear edgels (or of a ratio that would overflow). The given-centre
// elongation alone reports the reciprocal of the largest double instead.
constexpr double kFlatElongation = 2.220446049250313e-16;
constexpr double kFlatElongationAtCenter = 1.0 / kLargestDouble;  // 5.562684646268003e-309

// Half the arctangent in degrees: 90 / pi.
constexpr double kHalfRadianToDegree = 28.6478895;

struct CentralMoments {
  double xx = 0.0;
  double yy = 0.0;
  double xy = 0.0;
  double center_x = 0.0;
  double center_y = 0.0;
};

// Moments about the centre: computed from the edgels, or the given one. The sums are
// taken relative to the first edgel, which keeps them small for edges far from the
// origin. Needs at least two edgels.
CentralMoments MomentsOf(const EdgelArray& points, std::optional<EdgePoint> center) {
  const double x0 = points[0].x;
  const double y0 = points[0].y;
  double su = 0.0, sv = 0.0, suu = 0.0, svv = 0.0, suv = 0.0;
  for (int64_t i = 1; i < points.Count(); ++i) {
    const double u = points[i].x - x0;
    const double v = points[i].y - y0;
    su += u;
    sv += v;
    suu += u * u;
    svv += v * v;
    suv += u * v;
  }
  const double r = 1.0 / static_cast<double>(points.Count());
  const double mu = center ? center->x - x0 : su * r;
  const double mv = center ? center->y - y0 : sv * r;
  CentralMoments m;
  m.xx = suu * r - mu * mu;
  m.yy = svv * r - mv * mv;
  m.xy = suv * r - mu * mv;
  m.center_x = mu + x0;
  m.center_y = mv + y0;
  return m;
}

double ElongationOf(const CentralMoments& m, double flat) {
  const double t = m.xx + m.yy;
  const double d = std::sqrt(std::fabs(t * t - 4.0 * (m.xx * m.yy - m.xy * m.xy)));
  const double smaller = (t - d) * 0.5;
  if (smaller > 0.0 && (smaller > 1.0 || d < smaller * kLargestDouble)) return 1.0 / (d / smaller + 1.0);
  return flat;
}

double AngleOf(const CentralMoments& m) {
  if (m.xx != m.yy) {
    const double base = m.yy > m.xx ? 90.0 : 0.0;
    return base - std::atan(2.0 * m.xy / (m.xx - m.yy)) * kHalfRadianToDegree;
  }
  // Equal moments: no quotient. A cross moment gives the diagonal the general formula
  // tends to: -45 degrees (falling to the right as seen) for a positive one, +45 for a
  // negative one.
  if (m.xy > 0.0) return -45.0;
  if (m.xy < 0.0) return 45.0;
  return 0.0;
}

struct MomentOutputs {
  double elongation = 1.0;
  double angle = 0.0;
  double center_x = 0.0;
  double center_y = 0.0;
};

MomentOutputs Moments(const EdgeRecord& edge, std::optional<EdgePoint> center, double flat) {
  const EdgelArray& points = *edge.current_view;
  MomentOutputs out;
  if (points.Count() < 2) {
    out.center_x = points[0].x;
    out.center_y = points[0].y;
    return out;
  }
  const CentralMoments m = MomentsOf(points, center);
  out.elongation = ElongationOf(m, flat);
  out.angle = AngleOf(m);
  out.center_x = m.center_x;
  out.center_y = m.center_y;
  return out;
}

double Mean(const EdgelArray& points, double EdgePoint::*axis) {
  double sum = 0.0;
  for (const EdgePoint& p : points) sum += p.*axis;
  return sum / static_cast<double>(points.Count());
}

}  // namespace

void ComputeCenterOfGravityX(const EdgeRecord& edge, double& x) { x = Mean(*edge.current_view, &EdgePoint::x); }
void ComputeCenterOfGravityY(const EdgeRecord& edge, double& y) { y = Mean(*edge.current_view, &EdgePoint::y); }

void ComputePositionX(const EdgeRecord& edge, double& x) {
  const EdgelArray& points = *edge.current_view;
  x = points[points.Count() / 2].x;
}

void ComputePositionY(const EdgeRecord& edge, double& y) {
  const EdgelArray& points = *edge.current_view;
  y = points[points.Count() / 2].y;
}

void ComputeMomentElongationAtCenter(const EdgeRecord& edge, double center_x, double center_y, double& elongation) {
  elongation = Moments(edge, EdgePoint{center_x, center_y}, kFlatElongationAtCenter).elongation;
}

void ComputeMomentElongationAngleAtCenter(const EdgeRecord& edge, double center_x, double center_y, double& elongation,
                                          double& angle) {
  const MomentOutputs out = Moments(edge, EdgePoint{center_x, center_y}, kFlatElongation);
  elongation = out.elongation;
  angle = out.angle;
}

void ComputeMomentAngleAtCenter(const EdgeRecord& edge, double center_x, double center_y, double& angle) {
  angle = Moments(edge, EdgePoint{center_x, center_y}, kFlatElongation).angle;
}

void ComputeMomentElongation(const EdgeRecord& edge, double& elongation, double& center_x, double& center_y) {
  const MomentOutputs out = Moments(edge, std::nullopt, kFlatElongation);
  elongation = out.elongation;
  center_x = out.center_x;
  center_y = out.center_y;
}

void ComputeMomentElongationAngle(const EdgeRecord& edge, double& elongation, double& angle, double& center_x,
                                  double& center_y) {
  const MomentOutputs out = Moments(edge, std::nullopt, kFlatElongation);
  elongation = out.elongation;
  angle = out.angle;
  center_x = out.center_x;
  center_y = out.center_y;
}

void ComputeMomentAngle(const EdgeRecord& edge, double& angle, double& center_x, double& center_y) {
  const MomentOutputs out = Moments(edge, std::nullopt, kFlatElongation);
  angle = out.angle;
  center_x = out.center_x;
  center_y = out.center_y;
}
