// Stand-in closed-contour test; see the header.
#include "result/closed_contour_placeholder.h"

#include <cstdlib>

#include "framework/conversions.h"

namespace {

// Compares the pixels of an edge's first and last edgels, after pixel-size scaling, and answers
// 1.0 when they coincide or touch, corners included.
int64_t PixelOf(double c, double scale) {
  return scale == 1.0 ? TruncateToInt64(c + 0.5) : TruncateToInt64((c - 0.5) * scale + 1.0);
}

}  // namespace

double ClosedContourValue(const EdgeSet& /*set*/, const EdgeRecord& record) {
  const EdgelArray& e = record.pixel_edgels;
  // Tested before any edgel is read, so an empty pixel array never reaches e[0].
  if (e.Count() < 4) {
    return 0.0;
  }
  const bool unit = record.scale_x == 1.0 && record.scale_y == 1.0;
  const double sx = unit ? 1.0 : record.scale_x;
  const double sy = unit ? 1.0 : record.scale_y;
  const EdgePoint& a = e[0];
  const EdgePoint& b = e[e.Count() - 1];
  // With scale 2, x of 10 and 11 become pixels 20 and 22, which no longer touch.
  const int64_t dx = PixelOf(a.x, sx) - PixelOf(b.x, sx);
  const int64_t dy = PixelOf(a.y, sy) - PixelOf(b.y, sy);
  return (dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1) ? 1.0 : 0.0;
}
