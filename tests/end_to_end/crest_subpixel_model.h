// The crest road's per-pixel steps in plain double precision, for the crest accuracy
// tests: the eigenvalue of larger magnitude of the Hessian and the orientation of its
// eigenvector, the strength interpolated one pixel along a direction, and the vertex of
// the parabola through three strengths.
#ifndef ZEDGE_TESTS_END_TO_END_CREST_SUBPIXEL_MODEL_H
#define ZEDGE_TESTS_END_TO_END_CREST_SUBPIXEL_MODEL_H

#include <cmath>
#include <cstdint>
#include <numbers>

namespace e2e {

// Strength (32 times the eigenvalue of larger magnitude, the sign of the trace) and the
// eigenvector's orientation in radians, 0 along +x toward the row above, 0 to pi.
struct CrestEigen {
  double strength;
  double angle;
};

inline CrestEigen ModelCrestEigen(double xx, double yy, double xy) {
  const double m = 0.5 * (xx + yy);
  const double root = std::sqrt(xy * xy + 0.25 * (xx - yy) * (xx - yy));
  const double lambda = m > 0.0 ? m + root : m - root;
  const double u = lambda - yy, w = lambda - xx;
  const double t = std::fabs(w) > std::fabs(u) ? std::atan2(w, xy) : std::atan2(xy, u);
  return {32.0 * lambda, t > 0.0 ? std::numbers::pi - t : -t};
}

// The strength bilinear at the point one pixel from (x, y) in direction t (radians, the
// row above at pi / 2), from at(x, y) and the three pixels toward that point.
template <class At>
double BilinearOneStep(const At& at, int64_t x, int64_t y, double t) {
  const double dx = std::cos(t), dy = -std::sin(t);
  const int64_t sx = dx < 0.0 ? -1 : 1, sy = dy < 0.0 ? -1 : 1;
  const double c = std::fabs(dx), n = std::fabs(dy);
  const double h0 = at(x, y) + c * (at(x + sx, y) - at(x, y));
  const double h1 = at(x, y + sy) + c * (at(x + sx, y + sy) - at(x, y + sy));
  return h0 + n * (h1 - h0);
}

// Vertex of the parabola through (-1, behind), (0, centre), (+1, ahead).
inline double ParabolaVertex(double behind, double centre, double ahead) {
  return (ahead - behind) / (2.0 * (2.0 * centre - ahead - behind));
}

}  // namespace e2e

#endif  // ZEDGE_TESTS_END_TO_END_CREST_SUBPIXEL_MODEL_H
