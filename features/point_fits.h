// Least-squares fits of a line, a circle and an ellipse to a chain of sub-pixel points.
//
// Every fit takes a run of the points: from index start to index end (end -1 standing for
// the last point) taking every step-th point; when start is not below end the run goes
// over the end of the chain and restarts at index 0 (a closed chain), so start = end with
// step 1 visits every point once and the point start twice. Results are in the
// coordinates of the points; a fit that fails only clears its success flag.
#ifndef ZEDGE_FEATURES_POINT_FITS_H
#define ZEDGE_FEATURES_POINT_FITS_H

#include <cstdint>

#include "result/edge_record.h"

// A read-only list of points.
struct PointList {
  const EdgePoint* points = nullptr;
  int64_t count = 0;
};

inline PointList PointsOf(const EdgelArray& edgels) { return {edgels.Data(), edgels.Count()}; }

// Calls visit(point) for every point of the run, in run order; answers the number of
// points visited. end -1 is the last point; a step below 1 counts as 1.
template <typename Visit>
int64_t ForEachSelectedPoint(const PointList& list, int64_t start, int64_t end, int64_t step, Visit visit) {
  if (end == -1) end = list.count - 1;
  if (step < 1) step = 1;
  int64_t visited = 0;
  if (start < 0 || end >= list.count || start >= list.count || end < 0) return 0;
  if (start < end) {
    for (int64_t i = start; i <= end; i += step, ++visited) visit(list.points[i]);
    return visited;
  }
  for (int64_t i = start; i < list.count; i += step, ++visited) visit(list.points[i]);
  for (int64_t i = 0; i <= end; i += step, ++visited) visit(list.points[i]);
  return visited;
}

// ---- Line: orthogonal least squares ----

struct LineFitResult {
  bool success = false;
  double error = 1.7976931348623157e308;  // root mean square perpendicular distance
  double a = 0.0;                         // a x + b y = c, (a, b) the unit normal
  double b = 0.0;
  double c = 0.0;
};
void FitLine(LineFitResult& result, const PointList& points, int64_t start, int64_t end, int64_t step);

// ---- Circle: algebraic (Kasa) fit in coordinates centred on the centroid ----

struct CircleFitResult {
  bool success = false;
  double error = 1.7976931348623157e308;  // not measured by the fit
  double radius = 0.0;
  double center_x = 0.0;
  double center_y = 0.0;
};
// With two points to pass through (the first two of the list) the circle is forced
// through both. The radius is then kept between the limits: a larger circle shrinks and
// a smaller one grows about the centroid of the fitted points (and, with points to pass
// through, its centre moves so that the limited circle still passes through both; they
// must then lie no farther apart than its diameter).
void FitCircle(CircleFitResult& result, const PointList& points, int64_t start, int64_t end, int64_t step,
               const PointList* through, double minimum_radius, double maximum_radius);

// ---- Ellipse: direct least squares constrained to an ellipse (split form) ----

struct EllipseFitResult {
  bool success = false;
  double error = 1.7976931348623157e308;  // not measured by the fit
  double semi_major = 0.0;
  double semi_minor = 0.0;
  double center_x = 0.0;
  double center_y = 0.0;
  double angle = 0.0;  // of the major axis, radians, in [0, 3 pi / 2] up to rounding
  double arc_start = 0.0;
  double arc_end = 0.0;
  double arc_class = 0.0;  // 0 the run lies on one side of the major axis, 1 it crosses it, 2 it turns round an end
  double major_end_x = 0.0;
  double major_end_y = 0.0;
};
// With points to pass through, the conic is projected onto the conics through each.
void FitEllipse(EllipseFitResult& result, const PointList& points, int64_t start, int64_t end, int64_t step,
                const PointList* through);
// How the run lies against the fitted major axis (0, 1 or 2); for 1 and 2 the end of the
// major axis on the run's side is written into the result.
int ClassifyEllipseArc(EllipseFitResult& result, const PointList& points, int64_t start, int64_t end);

#endif
