// Core stand-in: graphic-list items, graphic copies, the drawing primitives, the whole-buffer
// paint and the conditional copy.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/core_state.h"
#include "platform/core/pixel_access.h"

namespace zav_core {
namespace {

// A drawing target as the rasteriser sees it: the buffer's pixels, the context's colour per
// band, its transform and the calibration that turns world points into pixels.
struct Raster {
  BufferView view;
  // One-band buffers use just the first entry.
  double colour[3] = {0.0, 0.0, 0.0};
  double offsetX = 0.0, offsetY = 0.0, scaleX = 1.0, scaleY = 1.0;
  bool haveCalibration = false;
  // Two rows of three: x = [0] wx + [1] wy + [2], and y likewise from [3] to [5]. PixelOf applies
  // it when haveCalibration is set.
  double inverse[6] = {1, 0, 0, 0, 1, 0};  // world to pixel
};

// Uses the return value of the inquiry, hence the null answer pointer.
double GcItem(ZavId graphics, int64_t item) { return ZavGraphicsInquire(graphics, item, nullptr); }

// Inverts the object's pixel-to-world matrix. Returns false, with the output untouched, when
// CalibrationMatrix yields none, which lets MakeRaster try a second object.
bool InverseOf(ZavId object, double inverse[6]) {
  double m[6];
  if (!CalibrationMatrix(object, m)) return false;
  const double det = m[0] * m[4] - m[1] * m[3];
  inverse[0] = m[4] / det;
  inverse[1] = -m[1] / det;
  inverse[3] = -m[3] / det;
  inverse[4] = m[0] / det;
  // The shifts come last because they use the inverted 2x2 part. For m = {0.5, 0, 10, 0, 0.5, 20}
  // the determinant is 0.25, inverse[0] is 2 and inverse[2] is -20, so world x 15 becomes pixel
  // 10.
  inverse[2] = -(inverse[0] * m[2] + inverse[1] * m[5]);
  inverse[5] = -(inverse[3] * m[2] + inverse[4] * m[5]);
  return true;
}

// Prepares the rasteriser for an image-buffer destination; false for anything else.
bool MakeRaster(ZavId graphics, ZavId destination, ZavId object, int64_t units, Raster* r) {
  // Fails without reporting; whether a destination that is no buffer counts as an error is left to
  // the caller.
  if (!FindBuffer(destination, &r->view)) return false;
  // A one-band buffer takes the single colour item, others the three separate ones.
  if (r->view.bands == 1) {
    r->colour[0] = GcItem(graphics, ZAV_GC_COLOR);
  } else {
    r->colour[0] = GcItem(graphics, ZAV_GC_COLOR_R);
    r->colour[1] = GcItem(graphics, ZAV_GC_COLOR_G);
    r->colour[2] = GcItem(graphics, ZAV_GC_COLOR_B);
  }
  r->offsetX = GcItem(graphics, ZAV_GC_OFFSET_X);
  r->offsetY = GcItem(graphics, ZAV_GC_OFFSET_Y);
  r->scaleX = GcItem(graphics, ZAV_GC_SCALE_X);
  r->scaleY = GcItem(graphics, ZAV_GC_SCALE_Y);
  if (units == 8192) {
    // The destination's own calibration wins over the one passed with the call. With neither, the
    // coordinates are taken as pixels.
    r->haveCalibration = InverseOf(destination, r->inverse) || InverseOf(object, r->inverse);
  }
  return true;
}

// The pixel a point falls on; false when it is not a finite position.
bool PixelOf(const Raster& r, double x, double y, int64_t* px, int64_t* py) {
  // World points become pixels first, because the context's offset and scale below work on pixel
  // coordinates.
  if (r.haveCalibration) {
    const double wx = x;
    const double wy = y;
    x = r.inverse[0] * wx + r.inverse[1] * wy + r.inverse[2];
    y = r.inverse[3] * wx + r.inverse[4] * wy + r.inverse[5];
  }
  // Pixel centres lie at integer coordinates: pixel i covers [i - 0.5, i + 0.5), which the
  // offset and scale take to the output pixels of [(i - o) s, (i + 1 - o) s), as the warp of
  // the saved images and the module's own buffer kernels place them.
  const double fx = std::floor((x + 0.5 - r.offsetX) * r.scaleX);
  // With offset 1 and scale 2, coordinate 3.2 gives floor(2.7 * 2) = 5, one of the output pixels 4
  // and 5 that pixel 3 covers.
  const double fy = std::floor((y + 0.5 - r.offsetY) * r.scaleY);
  // Written as a negated comparison so that NaN fails too. The bound also keeps the casts below
  // within the range of int64_t.
  if (!(std::fabs(fx) < 1e15) || !(std::fabs(fy) < 1e15)) return false;
  *px = static_cast<int64_t>(fx);
  *py = static_cast<int64_t>(fy);
  return true;
}

// Drops positions outside the buffer, so callers may pass any pixel. Bands after the third keep
// their values.
void Plot(const Raster& r, int64_t x, int64_t y) {
  if (x < 0 || y < 0 || x >= r.view.sizeX || y >= r.view.sizeY) return;
  for (int64_t b = 0; b < r.view.bands && b < 3; ++b) {
    zav_pixels::WritePixel(r.view.Pixel(b, x, y), r.view.type, r.colour[b]);
  }
}

// Narrows [first, end) to the indexes at which a coordinate that moves one way along them
// (rising for a delta of 0 or more, else falling) lies in [0, size).
template <class Coordinate>
void NarrowToRange(int64_t& first, int64_t& end, int64_t delta, int64_t size, const Coordinate& at) {
  // Bisection for the first index from which a test that turns true along them holds.
  const auto first_where = [&end](int64_t from, const auto& holds) {
    // Everything before from fails the test and everything at or after to passes it. When no index
    // passes, the result is end.
    int64_t to = end;
    while (from < to) {
      const int64_t middle = from + (to - from) / 2;
      if (holds(middle)) {
        to = middle;
      } else {
        from = middle + 1;
      }
    }
    return from;
  };
  const bool rising = delta >= 0;
  // For x running from -2 to 7 in a buffer 5 wide, first becomes 2 and end becomes 7, which are x
  // 0 to 4. Falling from 7 to -2 gives [3, 8). A constant coordinate outside the buffer leaves an
  // empty range.
  first = first_where(first, [&](int64_t i) { return rising ? at(i) >= 0 : at(i) < size; });
  // The search still runs up to the old end, since the lambda holds end by reference and the
  // assignment comes after it returns.
  end = first_where(first, [&](int64_t i) { return rising ? at(i) >= size : at(i) < 0; });
}

// Every pixel of the digital line from (x0, y0) to (x1, y1), both ends included, that
// lies in the buffer. Both coordinates move one way along the line, so the part inside is
// one run of steps, found without walking the rest.
void PlotLine(const Raster& r, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  // One step per pixel along the longer axis, so the line has no gaps.
  const int64_t steps = std::max(std::llabs(x1 - x0), std::llabs(y1 - y0));
  if (steps > 1000000) return;  // a line far outside any buffer the tests use
  // Each position is computed from the start, so no rounding error builds up and the last step
  // lands on the end point. From (0, 0) to (4, 2), y runs 0, 1, 1, 2, 2. A line of one pixel has 0
  // steps and must not divide by them.
  const auto at = [steps](int64_t i, int64_t from, int64_t to) {
    const double t = steps == 0 ? 0.0 : static_cast<double>(i) / static_cast<double>(steps);
    return from + std::llround(t * static_cast<double>(to - from));
  };
  int64_t first = 0;
  // One more than steps, because both ends belong to the line.
  int64_t end = steps + 1;
  NarrowToRange(first, end, x1 - x0, r.view.sizeX, [&](int64_t i) { return at(i, x0, x1); });
  // Narrows the range already cut for x, so what remains is inside the buffer on both axes.
  NarrowToRange(first, end, y1 - y0, r.view.sizeY, [&](int64_t i) { return at(i, y0, y1); });
  for (int64_t i = first; i < end; ++i) Plot(r, at(i, x0, x1), at(i, y0, y1));
}

// The captured record outlives the call, so it needs its own copy of the caller's arrays. A null
// array or a count of 0 or less gives an empty vector.
std::vector<double> Copy(const double* values, int64_t count) {
  if (values == nullptr || count <= 0) return {};
  return std::vector<double>(values, values + count);
}

// Completes a drawing record with the context's transform and stores it. The drawing functions
// call it before they look at the destination, so calls that draw nothing are captured too.
void Capture(zav_test::CapturedDraw draw) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  if (!s.capturing) return;
  // Read now, as the context may change before the record is looked at.
  draw.gcTransform[0] = GcItem(draw.graphics, ZAV_GC_OFFSET_X);
  draw.gcTransform[1] = GcItem(draw.graphics, ZAV_GC_OFFSET_Y);
  draw.gcTransform[2] = GcItem(draw.graphics, ZAV_GC_SCALE_X);
  draw.gcTransform[3] = GcItem(draw.graphics, ZAV_GC_SCALE_Y);
  s.draws.push_back(std::move(draw));
}

// Records one primitive into a graphic-list destination; false when it is none.
bool RecordIntoList(ZavId destination, int64_t operation, std::initializer_list<double> values) {
  // The values are stored as passed, without colour, transform or calibration. A true result tells
  // the caller that the destination was a list and there are no pixels to draw.
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  // The entry pointer is used under the state's lock, which is held to the end of the function.
  RegistryEntry* e = FindEntry(s, destination);
  if (e == nullptr || e->list == nullptr) return false;
  ZavGraphicPrimitive p{};
  p.operation = operation;
  for (double v : values) {
    // Values beyond the primitive's capacity are dropped.
    if (p.valueCount == ZAV_GRAPHIC_VALUES) break;
    p.values[p.valueCount++] = v;
  }
  e->list->primitives.push_back(p);
  return true;
}

// One pixel per point.
void PlotPoints(ZavId graphics, ZavId destination, int64_t count, const double* x, const double* y, ZavId object,
                int64_t units) {
  Raster r;
  if (!MakeRaster(graphics, destination, object, units, &r)) return;
  // The null test sits in the loop condition, so missing arrays draw nothing. A point without a
  // finite position is skipped and the rest are still drawn.
  for (int64_t i = 0; i < count && x != nullptr && y != nullptr; ++i) {
    int64_t px = 0, py = 0;
    if (PixelOf(r, x[i], y[i], &px, &py)) Plot(r, px, py);
  }
}

// Gives 0.0 for a null array or an index at or past count, so a call with no points still records
// its first point as (0, 0).
double At(const double* values, int64_t count, int64_t i) { return values != nullptr && i < count ? values[i] : 0.0; }

}  // namespace
}  // namespace zav_core

using namespace zav_core;

extern "C" {

ZAV_EXPORT int64_t ZavGraphicListInquire(ZavId list, int64_t selector, int64_t index, int64_t item) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  // This is the overload that takes the state and the target vector, not the drawing one above.
  // The arguments are kept as doubles in parameter order.
  Capture(
      s, s.graphicCalls,
      zav_test::CapturedGraphicCall{
          "inquire", list, 0, {static_cast<double>(selector), static_cast<double>(index), static_cast<double>(item)}});
  // The answer is 0 for every list and item; the call is just recorded.
  return 0;
}

ZAV_EXPORT void ZavGraphicListControl(ZavId list, int64_t selector, int64_t index, int64_t item, double value) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  Capture(s, s.graphicCalls,
          zav_test::CapturedGraphicCall{
              "control",
              list,
              0,
              {static_cast<double>(selector), static_cast<double>(index), static_cast<double>(item), value}});
}

ZAV_EXPORT void ZavGraphicCopy(ZavId source, ZavId destination, int64_t operation, int64_t location,
                               int64_t graphicType, int64_t sourceIndex, int64_t destinationIndex, int64_t reserved) {
  {
    // The inner scope releases the lock before the lists are copied.
    CoreState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    Capture(s, s.graphicCalls,
            zav_test::CapturedGraphicCall{"copy",
                                          source,
                                          destination,
                                          {static_cast<double>(operation), static_cast<double>(location),
                                           static_cast<double>(graphicType), static_cast<double>(sourceIndex),
                                           static_cast<double>(destinationIndex), static_cast<double>(reserved)}});
  }
  // Just the two lists reach the copy. Operation, location, type and indexes are captured but do
  // not influence it.
  ZavGraphicListCopy(source, destination);
}

ZAV_EXPORT void ZavDrawMarks(ZavId graphics, ZavId destination, int64_t count, const double* x, const double* y,
                             double angle, double size, int64_t markType, int64_t reserved, int64_t option,
                             ZavId object, int64_t units, int64_t mode) {
  // The braces fill CapturedDraw by position, so the order here must follow its fields. The
  // transform is left out because Capture sets it.
  Capture({"marks",
           graphics,
           destination,
           Copy(x, count),
           Copy(y, count),
           {},
           {},
           {angle, size, static_cast<double>(markType), static_cast<double>(reserved), static_cast<double>(option)},
           L"",
           object,
           units,
           mode});
  // A list keeps the first point and the size, however many points the call has.
  if (RecordIntoList(destination, ZAV_DRAW_MARKS, {At(x, count, 0), At(y, count, 0), size})) return;
  Raster r;
  if (!MakeRaster(graphics, destination, object, units, &r)) return;
  // Arm length in output pixels, unaffected by the context's scale. Size 3.7 gives 3, so each arm
  // spans 7 pixels; a size of 1e6 or more, or NaN, gives 0 and a single pixel.
  const auto half = static_cast<int64_t>(std::fabs(size) < 1e6 ? size : 0.0);
  for (int64_t i = 0; i < count && x != nullptr && y != nullptr; ++i) {
    int64_t px = 0, py = 0;
    if (!PixelOf(r, x[i], y[i], &px, &py)) continue;
    // Every mark is drawn as an upright cross; type and angle are captured but do not change the
    // pixels.
    PlotLine(r, px - half, py, px + half, py);
    PlotLine(r, px, py - half, px, py + half);
  }
}

ZAV_EXPORT void ZavDrawDots(ZavId graphics, ZavId destination, int64_t count, const double* x, const double* y,
                            int64_t option, ZavId object, int64_t units, int64_t mode) {
  Capture({"dots",
           graphics,
           destination,
           Copy(x, count),
           Copy(y, count),
           {},
           {},
           {static_cast<double>(option)},
           L"",
           object,
           units,
           mode});
  if (RecordIntoList(destination, ZAV_DRAW_DOTS, {At(x, count, 0), At(y, count, 0)})) return;
  PlotPoints(graphics, destination, count, x, y, object, units);
}

ZAV_EXPORT void ZavDrawPixelDots(ZavId graphics, ZavId destination, int64_t count, const double* x, const double* y,
                                 int64_t option) {
  Capture({"pixel dots",
           graphics,
           destination,
           Copy(x, count),
           Copy(y, count),
           {},
           {},
           {static_cast<double>(option)},
           L"",
           0,
           0,
           0});
  if (RecordIntoList(destination, ZAV_DRAW_PIXEL_DOTS, {At(x, count, 0), At(y, count, 0)})) return;
  // Passing no object and units other than 8192 keeps MakeRaster from looking for a calibration,
  // so the points are always pixels.
  PlotPoints(graphics, destination, count, x, y, 0, 4096);
}

ZAV_EXPORT void ZavDrawLines(ZavId graphics, ZavId destination, int64_t count, const double* x, const double* y,
                             const double* x2, const double* y2, int64_t control, ZavId object, int64_t units,
                             int64_t mode) {
  // A polyline joins consecutive points of x and y and ignores x2 and y2; otherwise each index is
  // a separate segment.
  const bool polyline = control == ZAV_LINES_POLYLINE;
  Capture({"lines",
           graphics,
           destination,
           Copy(x, count),
           Copy(y, count),
           polyline ? std::vector<double>{} : Copy(x2, count),
           polyline ? std::vector<double>{} : Copy(y2, count),
           {static_cast<double>(control)},
           L"",
           object,
           units,
           mode});
  // The list keeps one start, one end and the count. For a polyline of 3 points the end is the
  // third point; for separate segments it is the end of the first.
  if (RecordIntoList(destination, ZAV_DRAW_LINES,
                     {At(x, count, 0), At(y, count, 0), polyline ? At(x, count, count - 1) : At(x2, count, 0),
                      polyline ? At(y, count, count - 1) : At(y2, count, 0), static_cast<double>(count)})) {
    return;
  }
  Raster r;
  if (!MakeRaster(graphics, destination, object, units, &r) || x == nullptr || y == nullptr) return;
  if (polyline) {
    for (int64_t i = 1; i < count; ++i) {
      int64_t ax = 0, ay = 0, bx = 0, by = 0;
      // Both ends need a finite position. A bad point therefore removes the two segments that
      // touch it, and the polyline resumes after it.
      if (PixelOf(r, x[i - 1], y[i - 1], &ax, &ay) && PixelOf(r, x[i], y[i], &bx, &by)) PlotLine(r, ax, ay, bx, by);
    }
    // A single point has no segment, so the loop above draws nothing and the point is plotted
    // here.
    if (count == 1) {
      int64_t ax = 0, ay = 0;
      if (PixelOf(r, x[0], y[0], &ax, &ay)) Plot(r, ax, ay);
    }
    return;
  }
  // Tested after the polyline case, which does not need these arrays.
  if (x2 == nullptr || y2 == nullptr) return;
  for (int64_t i = 0; i < count; ++i) {
    int64_t ax = 0, ay = 0, bx = 0, by = 0;
    if (PixelOf(r, x[i], y[i], &ax, &ay) && PixelOf(r, x2[i], y2[i], &bx, &by)) PlotLine(r, ax, ay, bx, by);
  }
}

ZAV_EXPORT void ZavDrawLine(ZavId graphics, ZavId destination, double x1, double y1, double x2, double y2) {
  Capture({"line", graphics, destination, {}, {}, {}, {}, {x1, y1, x2, y2}, L"", 0, 0, 0});
  if (RecordIntoList(destination, ZAV_DRAW_LINE, {x1, y1, x2, y2})) return;
  Raster r;
  int64_t ax = 0, ay = 0, bx = 0, by = 0;
  // The && chain matters: PixelOf reads the raster that MakeRaster has just filled. The units
  // passed select plain pixel coordinates.
  if (MakeRaster(graphics, destination, 0, 4096, &r) && PixelOf(r, x1, y1, &ax, &ay) && PixelOf(r, x2, y2, &bx, &by)) {
    PlotLine(r, ax, ay, bx, by);
  }
}

ZAV_EXPORT void ZavDrawRectangle(ZavId graphics, ZavId destination, double x1, double y1, double x2, double y2,
                                 ZavId object, int64_t units, int64_t mode) {
  Capture({"rectangle", graphics, destination, {}, {}, {}, {}, {x1, y1, x2, y2}, L"", object, units, mode});
  if (RecordIntoList(destination, ZAV_DRAW_RECTANGLE, {x1, y1, x2, y2})) return;
  Raster r;
  int64_t ax = 0, ay = 0, bx = 0, by = 0;
  if (MakeRaster(graphics, destination, object, units, &r) && PixelOf(r, x1, y1, &ax, &ay) &&
      PixelOf(r, x2, y2, &bx, &by)) {
    // The corners may come in any order. Just the two given corners are converted, so the outline
    // stays parallel to the pixel axes even when the calibration rotates.
    PlotLine(r, ax, ay, bx, ay);
    PlotLine(r, bx, ay, bx, by);
    PlotLine(r, bx, by, ax, by);
    PlotLine(r, ax, by, ax, ay);
  }
}

ZAV_EXPORT void ZavDrawText(ZavId graphics, ZavId destination, double x, double y, const wchar_t* text, ZavId object,
                            int64_t units, int64_t mode) {
  // A null text is captured as an empty string.
  Capture({"text", graphics, destination, {}, {}, {}, {}, {x, y}, text != nullptr ? text : L"", object, units, mode});
  // The result is ignored because nothing is rasterised: a buffer destination keeps its pixels. A
  // list receives the position without the string.
  RecordIntoList(destination, ZAV_DRAW_TEXT, {x, y});
}

ZAV_EXPORT void ZavDrawArc(ZavId graphics, ZavId destination, double x, double y, double radiusX, double radiusY,
                           double startAngle, double endAngle, double rotation, int64_t option, ZavId object,
                           int64_t units, int64_t mode) {
  Capture({"arc",
           graphics,
           destination,
           {},
           {},
           {},
           {},
           {x, y, radiusX, radiusY, startAngle, endAngle, rotation, static_cast<double>(option)},
           L"",
           object,
           units,
           mode});
  // As with text, a buffer is left unchanged. The option is captured above but not passed to the
  // list.
  RecordIntoList(destination, ZAV_DRAW_ARC, {x, y, radiusX, radiusY, startAngle, endAngle, rotation});
}

ZAV_EXPORT void ZavBufferPaint(ZavId graphics, ZavId buffer) {
  Raster r;
  // Used here for its view and colour. Unlike the drawing primitives, a destination that is no
  // buffer is reported.
  if (!MakeRaster(graphics, buffer, 0, 4096, &r)) {
    ReportInvalid(L"ZavBufferPaint", L"Invalid buffer identifier.");
    return;
  }
  for (int64_t y = 0; y < r.view.sizeY; ++y) {
    // Plot takes pixel positions directly, so the context's offset and scale have no effect and
    // the whole buffer is filled.
    for (int64_t x = 0; x < r.view.sizeX; ++x) Plot(r, x, y);
  }
}

ZAV_EXPORT void ZavBufferCopyCond(ZavId source, ZavId destination, ZavId condition, int64_t conditionCode,
                                  double value) {
  BufferView src, dst, cond;
  // All three buffers and the condition code are checked before the first write, so a refused call
  // leaves the destination as it was.
  if (!RequireBuffer(source, &src, L"ZavBufferCopyCond") || !RequireBuffer(destination, &dst, L"ZavBufferCopyCond") ||
      !RequireBuffer(condition, &cond, L"ZavBufferCopyCond")) {
    return;
  }
  if (conditionCode != ZAV_CONDITION_NOT_EQUAL) {
    ReportInvalid(L"ZavBufferCopyCond", L"Invalid condition.");
    return;
  }
  // Just the area common to all three buffers is processed; the rest of the destination keeps its
  // pixels.
  const int64_t w = std::min({src.sizeX, dst.sizeX, cond.sizeX});
  const int64_t h = std::min({src.sizeY, dst.sizeY, cond.sizeY});
  // With a one-band source and a three-band destination, band 0 alone is written.
  const int64_t bands = std::min(src.bands, dst.bands);
  for (int64_t y = 0; y < h; ++y) {
    for (int64_t x = 0; x < w; ++x) {
      // Band 0 of the condition decides for all bands by exact comparison. With value 0, a
      // condition pixel of 0 keeps the destination and one of 7 copies the source.
      if (zav_pixels::ReadPixel(cond.Pixel(0, x, y), cond.type) == value) continue;
      for (int64_t b = 0; b < bands; ++b) {
        zav_pixels::WritePixel(dst.Pixel(b, x, y), dst.type, zav_pixels::ReadPixel(src.Pixel(b, x, y), src.type));
      }
    }
  }
}

}  // extern "C"
