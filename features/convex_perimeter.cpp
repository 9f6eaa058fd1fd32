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

void ComputeConvexPerimeter(const EdgeRecord& edge, double count, double& perimeter) {
  const EdgelArray& points = *edge.current_view;
  const int64_t directions = FeretDirectionCount(count);
  const double step = 180.0 / static_cast<double>(directions);

  // The two caliper edgels of every direction, then in chain order.
  std::vector<int64_t> extremes(static_cast<size_t>(2 * directions));
  double angle = 0.0;
  for (int64_t k = 0; k < directions; ++k) {
    double diameter = 0.0, min_index = 0.0, max_index = 0.0;
    ComputeFeretAtAngle(edge, angle, diameter, min_index, max_index);
    extremes[static_cast<size_t>(2 * k)] = static_cast<int64_t>(min_index);
    extremes[static_cast<size_t>(2 * k + 1)] = static_cast<int64_t>(max_index);
    angle += step;
  }
  std::sort(extremes.begin(), extremes.end(),
            [](const int64_t& a, const int64_t& b) { return CompareEdgelIndices(&a, &b) < 0; });

  // Equal neighbours (an edgel extreme in several directions) add sides of length 0.
  double sum = 0.0;
  for (size_t j = 1; j < extremes.size(); ++j) sum += Distance(points[extremes[j - 1]], points[extremes[j]]);
  sum += Distance(points[extremes.back()], points[extremes.front()]);
  perimeter = sum;
}
