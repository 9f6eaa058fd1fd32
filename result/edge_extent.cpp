// Extent and shape kernels of one edge.
#include "result/edge_extent.h"

#include <cmath>
#include <cstdint>

#include "framework/conversions.h"

namespace {

// Measures one edge by walking its edgels and writing the results through output references.
// Boxes, extreme points, length and tortuosity read the current view, which must be set; the fast
// length and the closure test read the pixel edgels instead, whichever view is current. Bounds
// start from the first edgel, so the view may not be empty. An extreme point takes two passes,
// first the bound and then a search for edgels lying exactly on it, while tortuosity combines the
// polyline length with the bounding box.
const EdgelArray& View(const EdgeRecord& edge) { return *edge.current_view; }

// Largest (or smallest) scaled coordinate over all edgels, starting at the first.
template <bool kMaximum>
double Bound(const EdgelArray& points, double EdgePoint::*axis, double scale = 1.0) {
  // Scaling comes before comparing, so the result bounds the scaled values even for a negative
  // factor: 2 and 5 with scale -1 give a maximum of -2.
  double bound = points[0].*axis * scale;
  for (int64_t i = 1; i < points.Count(); ++i) {
    const double v = points[i].*axis * scale;
    if (kMaximum ? v > bound : v < bound) bound = v;
  }
  return bound;
}

// The other coordinate of the edgels whose primary coordinate equals value exactly:
// its maximum (from the lowest double) or minimum (from the largest double).
template <bool kMaximum>
double OtherAt(const EdgelArray& points, double EdgePoint::*primary, double EdgePoint::*other, double value) {
  double result = kMaximum ? kLowestDouble : kLargestDouble;
  for (const EdgePoint& p : points) {
    // Exact comparison works because the bound is a copy of one of these same coordinates. A bound
    // from the scaled kernels generally matches no edgel here.
    if (p.*primary != value) continue;
    if (kMaximum ? p.*other > result : p.*other < result) result = p.*other;
  }
  return result;
}

// Pixel of an edgel coordinate for the step and closure tests: rounded to the nearest
// pixel centre, halves away from zero for positive values.
int64_t RoundedPixel(double v) { return TruncateToInt64(v + 0.5); }

// Adds up straight steps between neighbours: (0,0), (3,4), (3,6) give 5 + 2 = 7. A single edgel
// has no step and gives 0.0.
double PolylineLength(const EdgelArray& points) {
  double length = 0.0;
  for (int64_t i = 1; i < points.Count(); ++i) {
    const double dx = points[i].x - points[i - 1].x;
    const double dy = points[i].y - points[i - 1].y;
    length += std::sqrt(dx * dx + dy * dy);
  }
  return length;
}

}  // namespace

void ComputeEdgeBoundingBox(const EdgeRecord& edge, double& x_max, double& y_max, double& x_min, double& y_min) {
  const EdgelArray& points = View(edge);
  x_max = x_min = points[0].x;
  y_max = y_min = points[0].y;
  for (int64_t i = 1; i < points.Count(); ++i) {
    const EdgePoint& p = points[i];
    if (p.x > x_max) x_max = p.x;
    if (p.x < x_min) x_min = p.x;
    if (p.y > y_max) y_max = p.y;
    if (p.y < y_min) y_min = p.y;
  }
}

void ComputeBoxXMax(const EdgeRecord& edge, double& x_max) { x_max = Bound<true>(View(edge), &EdgePoint::x); }
void ComputeBoxYMax(const EdgeRecord& edge, double& y_max) { y_max = Bound<true>(View(edge), &EdgePoint::y); }
void ComputeBoxXMin(const EdgeRecord& edge, double& x_min) { x_min = Bound<false>(View(edge), &EdgePoint::x); }
void ComputeBoxYMin(const EdgeRecord& edge, double& y_min) { y_min = Bound<false>(View(edge), &EdgePoint::y); }

// The bound has to be written first because it is the key of the search. Edgels (5,2), (5,7),
// (1,9) give x_max 5 and y_min_at 2.
void ComputeYMinAtXMax(const EdgeRecord& edge, double& y_min_at, double& x_max) {
  ComputeBoxXMax(edge, x_max);
  ComputeYMinAtX(edge, x_max, y_min_at);
}

void ComputeXMaxAtYMax(const EdgeRecord& edge, double& x_max_at, double& y_max) {
  ComputeBoxYMax(edge, y_max);
  ComputeXMaxAtY(edge, y_max, x_max_at);
}

void ComputeYMaxAtXMin(const EdgeRecord& edge, double& y_max_at, double& x_min) {
  ComputeBoxXMin(edge, x_min);
  ComputeYMaxAtX(edge, x_min, y_max_at);
}

void ComputeXMinAtYMin(const EdgeRecord& edge, double& x_min_at, double& y_min) {
  ComputeBoxYMin(edge, y_min);
  ComputeXMinAtY(edge, y_min, x_min_at);
}

void ComputeYMinAtX(const EdgeRecord& edge, double x, double& y_min_at) {
  y_min_at = OtherAt<false>(View(edge), &EdgePoint::x, &EdgePoint::y, x);
}

void ComputeXMaxAtY(const EdgeRecord& edge, double y, double& x_max_at) {
  x_max_at = OtherAt<true>(View(edge), &EdgePoint::y, &EdgePoint::x, y);
}

void ComputeYMaxAtX(const EdgeRecord& edge, double x, double& y_max_at) {
  y_max_at = OtherAt<true>(View(edge), &EdgePoint::x, &EdgePoint::y, x);
}

void ComputeXMinAtY(const EdgeRecord& edge, double y, double& x_min_at) {
  x_min_at = OtherAt<false>(View(edge), &EdgePoint::y, &EdgePoint::x, y);
}

void ComputeScaledBoxXMax(const EdgeRecord& edge, double& x_max) {
  x_max = Bound<true>(View(edge), &EdgePoint::x, edge.scale_x);
}
void ComputeScaledBoxYMax(const EdgeRecord& edge, double& y_max) {
  y_max = Bound<true>(View(edge), &EdgePoint::y, edge.scale_y);
}
void ComputeScaledBoxXMin(const EdgeRecord& edge, double& x_min) {
  x_min = Bound<false>(View(edge), &EdgePoint::x, edge.scale_x);
}
void ComputeScaledBoxYMin(const EdgeRecord& edge, double& y_min) {
  y_min = Bound<false>(View(edge), &EdgePoint::y, edge.scale_y);
}

void ComputeEdgeLength(const EdgeRecord& edge, double& length) { length = PolylineLength(View(edge)); }

void ComputeFastLength(const EdgeRecord& edge, double pixel_size_x, double pixel_size_y, double& fast_length) {
  const EdgelArray& pixels = edge.pixel_edgels;
  int64_t horizontal = 0;
  int64_t vertical = 0;
  int64_t diagonal = 0;
  for (int64_t i = 1; i < pixels.Count(); ++i) {
    // Each pair counts as one step however far apart its pixels are. Testing x first puts a pair
    // within one pixel under vertical, so it still adds a whole step to the length.
    if (RoundedPixel(pixels[i].x) == RoundedPixel(pixels[i - 1].x)) {
      ++vertical;  // also a step that stays in its pixel
    } else if (RoundedPixel(pixels[i].y) == RoundedPixel(pixels[i - 1].y)) {
      ++horizontal;
    } else {
      ++diagonal;
    }
  }
  // The world pointer can refer to the pixel edgels themselves; the view then holds pixel
  // coordinates and the length stays in pixels.
  const bool own_world_view = edge.current_view == edge.world_edgels && edge.world_edgels != &edge.pixel_edgels;
  if (own_world_view) {
    // Three horizontal, two vertical and one diagonal step with pixel sizes of 0.5 give 1.5 + 1.0
    // + 0.707 = 3.207; the unweighted branch would give 6.414.
    fast_length = static_cast<double>(horizontal) * pixel_size_x + static_cast<double>(vertical) * pixel_size_y +
                  static_cast<double>(diagonal) * std::sqrt(pixel_size_x * pixel_size_x + pixel_size_y * pixel_size_y);
  } else {
    fast_length = static_cast<double>(horizontal + vertical) + static_cast<double>(diagonal) * 1.4142135623730951;
  }
}

void IsClosedContour(const EdgeRecord& edge, double& closed) {
  const EdgelArray& pixels = edge.pixel_edgels;
  const int64_t n = pixels.Count();
  // Fewer than 4 pixel edgels is never closed; an edge whose pixel edgels are empty (its world
  // view alone holds points) has no first edgel to read.
  if (n < 4) {
    closed = 0.0;
    return;
  }
  const EdgePoint& first = pixels[0];
  const EdgePoint& last = pixels[n - 1];
  int64_t fx, fy, lx, ly;
  if (edge.scale_x == 1.0 && edge.scale_y == 1.0) {
    fx = RoundedPixel(first.x);
    fy = RoundedPixel(first.y);
    lx = RoundedPixel(last.x);
    ly = RoundedPixel(last.y);
  } else {
    // With a scale of 1 this equals the rounding above, since (c - 0.5) + 1.0 is c + 0.5. With a
    // scale of 2, x = 10.5 falls in pixel 21, so closeness is judged in scaled pixels.
    fx = TruncateToInt64((first.x - 0.5) * edge.scale_x + 1.0);
    fy = TruncateToInt64((first.y - 0.5) * edge.scale_y + 1.0);
    lx = TruncateToInt64((last.x - 0.5) * edge.scale_x + 1.0);
    ly = TruncateToInt64((last.y - 0.5) * edge.scale_y + 1.0);
  }
  // Differences of pixel indices far apart (or of an indefinite conversion) must not
  // overflow; the wrapped difference of such values is never within one pixel anyway.
  const int64_t dx = WrappingSubtract(fx, lx);
  const int64_t dy = WrappingSubtract(fy, ly);
  const bool touching = dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1;
  closed = touching && n >= 4 ? 1.0 : 0.0;
}

void ComputeTortuosity(const EdgeRecord& edge, double& tortuosity, double& length, double& x_max, double& x_min,
                       double& y_max, double& y_min) {
  length = PolylineLength(View(edge));
  // The box kernel takes both maxima before the minima, unlike this function's own parameter
  // order. All are doubles, so a mix-up would compile without complaint.
  ComputeEdgeBoundingBox(edge, x_max, y_max, x_min, y_min);
  ComputeTortuosityFromValues(length, x_max, x_min, y_max, y_min, tortuosity);
}

void ComputeTortuosityFromValues(double length, double x_max, double x_min, double y_max, double y_min,
                                 double& tortuosity) {
  // A single edgel, or edgels that all coincide, have no length; dividing would multiply a zero
  // diagonal by infinity and yield NaN.
  if (length == 0.0) {
    tortuosity = 1.0;
    return;
  }
  const double dy = y_max - y_min;
  const double dx = x_max - x_min;
  // A straight edge gives 1.0 and a winding one less: 3 across then 4 up has length 7 and diagonal
  // 5, so about 0.714.
  tortuosity = std::sqrt(dy * dy + dx * dx) * (1.0 / length);
}
