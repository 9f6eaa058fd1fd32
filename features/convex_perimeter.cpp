// Convex perimeter kernel of one edge.
#include "features/convex_perimeter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "features/feret_diameters.h"

namespace {

double Distance(const EdgePoint& a, const EdgePoint& b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

int CompareEdgelIndices(const int64_t* first, const int64_t* second) {
  if (*first > *second) return 1;
  if (*first < *second) return -1;
  return 0;
}

void ComputeConvexPerimeter(const EdgeRecord& edge, double count, double& perimeter, const FeatureDeadline* deadline) {
  const EdgelArray& points = *edge.current_view;
  const int64_t directions = FeretDirectionCount(count);
  const double step = 180.0 / static_cast<double>(directions);

  // The caliper edgels of every direction, taken in chain order. Marking them keeps the
  // memory at one byte per edgel whatever the number of directions; an edgel that is
  // extreme in several directions only added sides of length 0, so the sum is the same.
  const size_t n = static_cast<size_t>(std::max<int64_t>(points.Count(), 0));
  std::vector<unsigned char> extreme(n, 0);
  double angle = 0.0;
  for (int64_t k = 0; k < directions; ++k) {
    if (deadline != nullptr && deadline->PassedAt(k)) break;
    double diameter = 0.0, min_index = 0.0, max_index = 0.0;
    ComputeFeretAtAngle(edge, angle, diameter, min_index, max_index);
    for (double index : {min_index, max_index}) {
      const auto i = static_cast<int64_t>(index);
      if (i >= 0 && static_cast<size_t>(i) < n) extreme[static_cast<size_t>(i)] = 1;
    }
    angle += step;
  }

  double sum = 0.0;
  size_t first = n, previous = n;
  for (size_t j = 0; j < n; ++j) {
    if (!extreme[j]) continue;
    if (previous == n)
      first = j;
    else
      sum += Distance(points[previous], points[j]);
    previous = j;
  }
  if (first != n) sum += Distance(points[previous], points[first]);
  perimeter = sum;
}
