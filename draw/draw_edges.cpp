// Drawing a result's edges and edgel marks.
#include "draw/draw_edges.h"

#include <algorithm>
#include <vector>

#include "draw/variant_selector.h"
#include "result/edge_extent.h"
#include "platform/calibration/zav_calibration.h"
#include "result/edge_set.h"

namespace {

// Draws edges over one of two roads: DrawEdgesKernel writes pixels into an image buffer's memory,
// or each edge's points go to the graphic primitives as coordinate lists. DrawResultEdges picks
// the road from the destination kind, the units, the style, and the context's transform and line
// thickness. Both roads walk the edges through ForEachDrawnEdge, so index and subset mean the same
// in each. The kernel needs pixel positions and converts world edgels first, while the primitives
// get world edgels unconverted, together with their units.
bool IsClosed(const EdgeRecord& edge) {
  double closed = 0.0;
  IsClosedContour(edge, closed);
  return closed > 0.0;
}

// The points of an edge in pixels of the destination: the pixel edgels, or the world
// edgels converted through the calibration.
const EdgePoint* KernelPoints(const EdgeRecord& edge, int64_t calibration, std::vector<EdgePoint>& converted,
                              int64_t* count) {
  const int64_t n = edge.EdgelCount();
  // Without a calibration the returned pointer leads into the edge itself and converted stays
  // untouched.
  if (calibration == 0) {
    *count = std::min(n, edge.pixel_edgels.Count());
    return edge.pixel_edgels.Data();
  }
  // A non-zero calibration requires world_edgels to be set, since it is dereferenced here.
  const EdgelArray& world = *edge.world_edgels;
  *count = std::min(n, world.Count());
  // The scratch vector is refilled for each edge, so the returned pointer holds only until the
  // next call.
  converted.assign(static_cast<size_t>(*count), EdgePoint{});
  // An empty edge has no first element whose address could be taken.
  if (*count > 0) {
    ZavCalConvertPoints(calibration, ZAV_CAL_WORLD_TO_PIXEL, *count, &world.Data()[0].x, nullptr, &converted[0].x,
                        nullptr);
  }
  return converted.data();
}

// A plus of half-width r on every point (one pixel for r = 0, nothing for r < 0).
void PlotMarks(const BandWriter& w, const EdgePoint* points, int64_t n, const DrawTransform& t, int64_t r) {
  if (r < 0) return;
  for (int64_t i = 0; i < n; ++i) {
    const PixelPosition p = DrawPosition(points[i].x, points[i].y, t);
    if (r == 0) {
      w.Plot(p);
      continue;
    }
    // Only the part of the plus inside what the writer covers is walked.
    if (p.y >= w.top() && p.y < w.bottom()) {
      // The sums are made in 128 bits because a position near the 64-bit limits plus or minus r
      // would overflow. Clipping also keeps a huge r from costing more than the writer's width.
      const __int128 lo = std::max<__int128>(static_cast<__int128>(p.x) - r, w.left());
      const __int128 hi = std::min<__int128>(static_cast<__int128>(p.x) + r, w.right() - 1);
      for (__int128 x = lo; x <= hi; ++x) w.Plot(static_cast<int64_t>(x), p.y);
    }
    // The arms are clipped separately: with p.y = -3, r = 5 and top 0, the horizontal arm is
    // skipped but the vertical one still writes rows 0 to 2.
    if (p.x >= w.left() && p.x < w.right()) {
      const __int128 lo = std::max<__int128>(static_cast<__int128>(p.y) - r, w.top());
      const __int128 hi = std::min<__int128>(static_cast<__int128>(p.y) + r, w.bottom() - 1);
      for (__int128 y = lo; y <= hi; ++y) w.Plot(p.x, static_cast<int64_t>(y));
    }
  }
}

void PlotJoined(const BandWriter& w, PixelPosition a, PixelPosition b, std::vector<PixelPosition>& between) {
  StepLine(a, b, between);
  for (const PixelPosition& p : between) w.Plot(p);
  // Both ends are plotted explicitly, so a segment whose ends fall on the same pixel still leaves
  // a mark.
  w.Plot(a);
  w.Plot(b);
}

void DrawEdgesKernel(EdgeSet& set, const BandWriter& w, int64_t edge_index, const DrawTransform& t, uint8_t style,
                     bool unit_image_scale, int64_t mark_size, int32_t subset, int64_t calibration) {
  std::vector<EdgePoint> converted;
  std::vector<PixelPosition> between;
  ForEachDrawnEdge(set, edge_index, subset, [&](EdgeRecord& edge) {
    int64_t n = 0;
    const EdgePoint* points = KernelPoints(edge, calibration, converted, &n);
    if (style == kEdgeStyleMarks) {
      // Integer division gives the half-width: mark size 5 becomes 2, a plus five pixels across,
      // and 1 becomes 0, a single pixel.
      PlotMarks(w, points, n, t, mark_size / 2);
      return;
    }
    // With no scaling or shift each edgel simply gets its pixel. A scale of 3 would set points one
    // pixel apart three pixels apart, so the other cases join them with lines.
    if (t.IsIdentity() && unit_image_scale) {
      for (int64_t i = 0; i < n; ++i) w.Plot(DrawPosition(points[i].x, points[i].y, t));
      return;
    }
    // Without this return a closed edge of one point would be joined to itself below and leave a
    // pixel.
    if (n < 2) return;
    for (int64_t k = 1; k < n; ++k) {
      PlotJoined(w, DrawPosition(points[k - 1].x, points[k - 1].y, t), DrawPosition(points[k].x, points[k].y, t),
                 between);
    }
    // The loop links only consecutive points; the gap between last and first is closed here.
    if (IsClosed(edge)) {
      PlotJoined(w, DrawPosition(points[0].x, points[0].y, t), DrawPosition(points[n - 1].x, points[n - 1].y, t),
                 between);
    }
  });
}

}  // namespace

void ForEachDrawnEdge(EdgeSet& set, int64_t edge_index, int32_t subset, const std::function<void(EdgeRecord&)>& visit) {
  EdgePool& pool = GetEdgePool(set);
  // The count is taken once, so visit must not add or remove live edges during the walk.
  const int64_t live = pool.LiveCount();
  const auto matches = [subset](const EdgeRecord& e) { return subset == -1 || e.included == subset; };
  if (edge_index >= 0) {
    // An index past the end visits nothing and reports nothing; a caller that needs an error must
    // check beforehand.
    if (edge_index >= live) return;
    EdgeRecord& edge = GetLiveEdge(pool, edge_index);
    if (matches(edge)) visit(edge);
    return;
  }
  for (int64_t i = 0; i < live; ++i) {
    EdgeRecord& edge = GetLiveEdge(pool, i);
    if (matches(edge)) visit(edge);
  }
}

void DrawEdgesIntoBuffer(EdgeSet& set, ZavId graphics, ZavId buffer, int64_t edge_index, const DrawTransform& transform,
                         uint8_t style, bool unit_image_scale, int64_t mark_size, int32_t subset, int64_t calibration,
                         PixelPosition origin) {
  // The kernel goes on computing destination positions; origin alone relates them to the working
  // buffer.
  DrawIntoBufferByFormat(
      graphics, buffer,
      [&](const BandWriter& w) {
        DrawEdgesKernel(set, w, edge_index, transform, style, unit_image_scale, mark_size, subset, calibration);
      },
      origin);
}

void DrawResultEdges(EdgeSet& set, DrawGcHandle& handle, const DrawTarget& target, int64_t edge_index,
                     const DrawTransform& transform, uint8_t style, int64_t mark_size, int32_t subset,
                     int64_t result_id) {
  const bool calibrated = ZavCalibrationService(ZAV_CAL_IS_CALIBRATED, result_id, nullptr) != 0;
  const int64_t units = calibrated ? kDrawUnitsWorld : kDrawUnitsPixel;
  const int64_t mode = calibrated ? 3 : 1;
  const ZavId gc = handle.Id();
  const double input_units = ZavGraphicsInquire(gc, kGcInputUnits, nullptr);
  const double thickness = ZavGraphicsInquire(gc, kGcLineThickness, nullptr);
  // A context that scales or shifts is never pixel-exact: its own transform must apply to
  // the edges as to every other shape of the draw, so they go through its primitives.
  const bool gc_transform = GcHasDrawTransform(gc);
  const bool pixel_exact =
      units == kDrawUnitsPixel && input_units != kDrawUnitsWorld && !gc_transform && target.kind == kDrawKindImage;
  // Marks may take this road in world units too, because the kernel converts them, whereas lines
  // must be pixel-exact. Any thickness other than 1.0 is left to the primitives, as the kernel's
  // strokes are one pixel wide.
  if (target.kind == kDrawKindImage && !gc_transform && (pixel_exact || style == kEdgeStyleMarks) && thickness == 1.0) {
    ProcessingVariantSelector selector(2);
    const double overlay =
        static_cast<double>(ZavBufferInquire(target.destination, ZAV_BUFFER_OVERLAY_SETTING, nullptr));
    // Inside an OverlayBracket the setting is already disabled, so this stays false and the
    // restoring is left to the bracket.
    const bool switched = overlay == kDrawEnabled;
    if (switched) ZavBufferControl(target.destination, ZAV_BUFFER_OVERLAY_SETTING, kDrawDisabled);
    selector.FillEdgeTable();
    const bool unit_scale = set.inverse_scale_x == 1.0 && set.inverse_scale_y == 1.0;
    int64_t calibration = 0;
    if (units == kDrawUnitsWorld) {
      // The destination's own calibration takes precedence; the result's serves only when the
      // destination has none.
      calibration = ZavCalibrationService(ZAV_CAL_IS_CALIBRATED, target.destination, nullptr) != 0 ? target.destination
                                                                                                   : result_id;
    }
    selector.SelectVariantForBuffer(target.destination, gc, [&](const BandWriter& w) {
      DrawEdgesKernel(set, w, edge_index, transform, style, unit_scale, mark_size, subset, calibration);
    });
    // A working buffer has its own context and origin. It must be filled before the commit, and
    // released only after it.
    if (selector.WorkingBuffer() != 0) {
      DrawEdgesIntoBuffer(set, selector.WorkingGraphics(), selector.WorkingBuffer(), edge_index, transform, style,
                          unit_scale, mark_size, subset, calibration, selector.WorkingOrigin());
    }
    selector.CommitVariantBuffer();
    selector.ReleaseVariantBuffers();
    if (switched) ZavBufferControl(target.destination, ZAV_BUFFER_OVERLAY_SETTING, kDrawEnabled);
    ZavBufferControl(target.destination, ZAV_BUFFER_MODIFIED, 4.0);
    return;
  }
  std::vector<double> xs;
  std::vector<double> ys;
  ForEachDrawnEdge(set, edge_index, subset, [&](EdgeRecord& edge) {
    const EdgelArray& points = calibrated ? *edge.world_edgels : edge.pixel_edgels;
    const int64_t n = std::min(edge.EdgelCount(), points.Count());
    // Also cuts off the closing point that a previous edge may have appended to the shared
    // vectors.
    xs.resize(static_cast<size_t>(n));
    ys.resize(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
      xs[static_cast<size_t>(i)] = points[i].x;
      ys[static_cast<size_t>(i)] = points[i].y;
    }
    const bool one_edge = edge_index >= 0;
    // The first point is repeated to close the polyline, so 4 edgels give 5 points. Pixel dots
    // need no repeat, and the test of n protects front() on an empty edge.
    if (style == kEdgeStyleLines && !one_edge && !pixel_exact && n > 0 && IsClosed(edge)) {
      xs.push_back(xs.front());
      ys.push_back(ys.front());
    }
    const auto count = static_cast<int64_t>(xs.size());
    if (style == kEdgeStyleMarks && !one_edge) {
      // Here the half-size keeps its fraction: mark size 5 gives 2.5, where the buffer road uses
      // 2.
      ZavDrawMarks(gc, target.destination, count, xs.data(), ys.data(), 0.0, static_cast<double>(mark_size) * 0.5,
                   0x2000, kDrawDefault, 0x200000, result_id, units, mode);
    } else if (style == kEdgeStyleMarks) {
      ZavDrawDots(gc, target.destination, count, xs.data(), ys.data(), kDrawDefault, result_id, units, mode);
    } else if (pixel_exact) {
      // Reached only when the thickness is not 1.0, since the other pixel-exact draws have already
      // returned above.
      ZavDrawPixelDots(gc, target.destination, count, xs.data(), ys.data(), kDrawDefault);
    } else {
      ZavDrawLines(gc, target.destination, count, xs.data(), ys.data(), nullptr, nullptr, ZAV_LINES_POLYLINE, result_id,
                   units, mode);
    }
  });
}
