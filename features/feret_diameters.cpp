// Feret diameter kernels of one edge.
#include "features/feret_diameters.h"

#include <cmath>
#include <cstdint>

#include "result/edge_extent.h"
#include "framework/conversions.h"

namespace {

// The extent along one direction. Both indices start at 0 because FeretAt seeds both projections
// with edgel 0, so an edge needs at least one edgel.
struct Feret {
  double diameter = 0.0;
  int64_t min_index = 0;
  int64_t max_index = 0;
};

// The first edgel with the strictly smallest and largest projection keep the indices.
Feret FeretAt(const EdgelArray& points, double angle) {
  // At 90 degrees c is about 0 and s about -1, so edgels (0,0) and (3,4) project to about 0 and
  // -4: diameter 4, min_index 1, max_index 0.
  const double a = -angle * kFeretDegreeToRadian;
  const double c = std::cos(a);
  const double s = std::sin(a);
  double smallest = points[0].x * c + points[0].y * s;
  double largest = smallest;
  Feret f;
  for (int64_t i = 1; i < points.Count(); ++i) {
    const double p = points[i].x * c + points[i].y * s;
    if (p < smallest) {
      smallest = p;
      f.min_index = i;
    }
    if (p > largest) {
      largest = p;
      f.max_index = i;
    }
  }
  f.diameter = std::fabs(largest - smallest);
  return f;
}

struct FeretSearch {
  double angle = 0.0;
  Feret feret;
};

// Reduces a direction to (-90, 90] (for non-negative angles): a direction and its
// opposite give the same diameter.
double ReducedAngle(double angle) {
  // 270 holds one half turn and leaves 90, which stays; 135 holds none and becomes -45 below.
  const double turns = static_cast<double>(TruncateToInt64(angle * 0.005555555555555556));
  double reduced = angle - turns * 180.0;
  if (reduced > 90.0) reduced -= 180.0;
  return reduced;
}

template <bool kMaximum>
FeretSearch Search(const EdgelArray& points, double count, double start, double end, const FeatureDeadline* deadline) {
  // Half a turn holds every diameter once.
  if (end >= start && start + 180.0 <= end) {
    end = start + 180.0;
  } else if (end < start && end >= start - 180.0) {
    // An end below the start means that the range runs through 360. 300 to 200 covers 260 degrees,
    // so the end moves to 120 and the span becomes 60 + 120 = 180.
    end = start - 180.0;
  }
  const double span = end > start ? end - start : (360.0 - start) + end;
  // Truncated and at least 1, so that the division is defined: a count of 4 over 180 degrees steps
  // by 45.
  const double step = span / static_cast<double>(TruncateToInt64(count > 1.0 ? count : 1.0));
  FeretSearch best{start, FeretAt(points, start)};
  auto consider = [&](double angle) {
    const Feret f = FeretAt(points, angle);
    // The strict comparison keeps the earlier direction on a tie.
    if (kMaximum ? f.diameter > best.feret.diameter : f.diameter < best.feret.diameter) best = {angle, f};
  };
  // A count far beyond any sensible number of directions saturates rather than wraps.
  const int64_t inner = SaturatingTruncate<int64_t>(count - 1.0);
  double angle = start;
  // With a count of 4 from 0 to 180 this visits 45, 90 and 135. The start and the end are measured
  // outside the loop, so it makes count + 1 directions.
  for (int64_t k = 1; k <= inner; ++k) {
    // A null deadline sets no limit. After a stop the end is still measured and the best so far
    // returned.
    if (deadline != nullptr && deadline->PassedAt(k)) break;
    angle += step;
    consider(angle);
  }
  consider(end);
  // Only the angle is folded. The indices stay those of the direction measured: a best at 135 is
  // reported as -45, but min_index is still the edgel lowest along 135.
  best.angle = ReducedAngle(best.angle);
  return best;
}

void Write(const Feret& f, double& min_index, double& max_index) {
  min_index = static_cast<double>(f.min_index);
  max_index = static_cast<double>(f.max_index);
}

}  // namespace

int64_t FeretDirectionCount(double count) {
  // Saturating to 32 bits bounds the loops over directions: 7.9 gives 7, while 0.5 and -3 give 1.
  const int64_t n = SaturatingTruncate<int32_t>(count);
  return n < 1 ? 1 : n;
}

void ComputeFeretAtAngle(const EdgeRecord& edge, double angle, double& diameter, double& min_index, double& max_index) {
  const Feret f = FeretAt(*edge.current_view, angle);
  diameter = f.diameter;
  Write(f, min_index, max_index);
}

void FindMaxFeret(const EdgeRecord& edge, double count, double start, double end, double& angle, double& diameter,
                  double& min_index, double& max_index, const FeatureDeadline* deadline) {
  // Reads whichever view is current, so the caller selects it first, as RunFeretPairPass does.
  const FeretSearch s = Search<true>(*edge.current_view, count, start, end, deadline);
  angle = s.angle;
  diameter = s.feret.diameter;
  Write(s.feret, min_index, max_index);
}

void FindMaxFeretAngle(const EdgeRecord& edge, double count, double start, double end, double& angle, double& min_index,
                       double& max_index, const FeatureDeadline* deadline) {
  double diameter = 0.0;
  // Runs the full search and drops the diameter, so it costs as much as FindMaxFeret.
  FindMaxFeret(edge, count, start, end, angle, diameter, min_index, max_index, deadline);
}

void FindMaxFeretDiameter(const EdgeRecord& edge, double count, double start, double end, double& diameter,
                          double& min_index, double& max_index, const FeatureDeadline* deadline) {
  double angle = 0.0;
  FindMaxFeret(edge, count, start, end, angle, diameter, min_index, max_index, deadline);
}

void FindMinFeret(const EdgeRecord& edge, double count, double start, double end, double& angle, double& diameter,
                  double& min_index, double& max_index, const FeatureDeadline* deadline) {
  const FeretSearch s = Search<false>(*edge.current_view, count, start, end, deadline);
  angle = s.angle;
  diameter = s.feret.diameter;
  Write(s.feret, min_index, max_index);
}

void FindMinFeretAngle(const EdgeRecord& edge, double count, double start, double end, double& angle, double& min_index,
                       double& max_index, const FeatureDeadline* deadline) {
  double diameter = 0.0;
  FindMinFeret(edge, count, start, end, angle, diameter, min_index, max_index, deadline);
}

void FindMinFeretDiameter(const EdgeRecord& edge, double count, double start, double end, double& diameter,
                          double& min_index, double& max_index, const FeatureDeadline* deadline) {
  double angle = 0.0;
  FindMinFeret(edge, count, start, end, angle, diameter, min_index, max_index, deadline);
}

void ComputeFeretElongation(const EdgeRecord& edge, double count, double& elongation, const FeatureDeadline* deadline) {
  double largest = 0.0, smallest = 0.0, i0 = 0.0, i1 = 0.0;
  // Search cuts the whole turn to 0 to 180. The indices are not needed, so both searches write
  // them to the same two variables.
  FindMaxFeretDiameter(edge, count, 0.0, 360.0, largest, i0, i1, deadline);
  FindMinFeretDiameter(edge, count, 0.0, 360.0, smallest, i0, i1, deadline);
  // Only an exact 0 gives the largest double, for example an edge with a single edgel.
  elongation = smallest == 0.0 ? kLargestDouble : largest / smallest;
}

void ComputeFeretMeanDiameter(const EdgeRecord& edge, double count, double& mean, const FeatureDeadline* deadline) {
  const EdgelArray& points = *edge.current_view;
  const int64_t directions = FeretDirectionCount(count);
  // The searches measure both ends, but here 180 is left out because it would count direction 0
  // twice: 4 directions give 0, 45, 90 and 135.
  const double step = 180.0 / static_cast<double>(directions);
  double sum = 0.0;
  double angle = 0.0;
  for (int64_t k = 0; k < directions; ++k) {
    if (deadline != nullptr && deadline->PassedAt(k)) break;
    sum += FeretAt(points, angle).diameter;
    angle += step;
  }
  mean = sum / static_cast<double>(directions);
}

void ComputeFeretX(const EdgeRecord& edge, double& width) {
  double x_max, y_max, x_min, y_min;
  // The maxima come before the minima. All four are doubles, so a swapped order would still
  // compile.
  ComputeEdgeBoundingBox(edge, x_max, y_max, x_min, y_min);
  width = x_max - x_min;
}

void ComputeFeretY(const EdgeRecord& edge, double& height) {
  double x_max, y_max, x_min, y_min;
  ComputeEdgeBoundingBox(edge, x_max, y_max, x_min, y_min);
  height = y_max - y_min;
}
