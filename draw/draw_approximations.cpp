// Drawing chain approximations.
#include "draw/draw_approximations.h"

#include <vector>

#include "draw/draw_edges.h"
#include "draw/variant_selector.h"
#include "platform/calibration/zav_calibration.h"
#include "result/chain_approximation.h"
#include "result/edge_set.h"

namespace {

// Draws the straight segments that approximate edges, as lines or as dots at their vertices.
// DrawResultApproximations walks the chosen edges and passes each approximation to
// DrawEdgeApproximation, which takes one of two roads. Simple vertex dots on an image are plotted
// pixel by pixel through DrawVerticesKernel; the rest are gathered into coordinate arrays for the
// library's line and dot calls. Both roads pick segments with ForEachSegment and skip those whose
// indexes SegmentVertices rejects.
bool IsCalibrated(int64_t id) { return ZavCalibrationService(ZAV_CAL_IS_CALIBRATED, id, nullptr) != 0; }

// The start and end vertex of a segment; false when an index lies outside its edgels.
bool SegmentVertices(const ApproximationSegment& s, EdgePoint* start, EdgePoint* end) {
  if (s.points == nullptr) return false;
  const int64_t n = s.points->Count();
  // Both indexes must lie in 0 to n - 1, so an empty list always fails. The outputs are then left
  // untouched, and callers must not read them.
  if (s.vertex_start < 0 || s.vertex_start >= n || s.vertex_end < 0 || s.vertex_end >= n) return false;
  *start = (*s.points)[s.vertex_start];
  *end = (*s.points)[s.vertex_end];
  return true;
}

// The segments drawn: all of them for a negative index, else the one at the index.
template <class Visit>
void ForEachSegment(const ChainApproximation& a, int64_t segment_index, Visit visit) {
  // An index past the end visits nothing; the return keeps it from falling through to all
  // segments.
  if (segment_index >= 0) {
    if (segment_index < a.SegmentCount()) visit(a.segments[static_cast<size_t>(segment_index)]);
    return;
  }
  for (const ApproximationSegment& s : a.segments) visit(s);
}

void DrawVerticesKernel(const ChainApproximation& a, const BandWriter& w, int64_t segment_index, const DrawTransform& t,
                        int64_t result_id, int64_t calibration) {
  // Conversion needs calibration on both sides; otherwise the vertices are used in the units they
  // have.
  const bool convert = IsCalibrated(result_id) && calibration != 0 && IsCalibrated(calibration);
  ForEachSegment(a, segment_index, [&](const ApproximationSegment& s) {
    EdgePoint v[2];
    if (!SegmentVertices(s, &v[0], &v[1])) return;
    if (convert) {
      for (EdgePoint& p : v) {
        // Pixel vertices first go to world units by the result's calibration. Vertices already in
        // world units skip that step, and both kinds then become pixels of the destination.
        if (s.units == kDrawUnitsPixel) {
          ZavCalTransformPoint(result_id, ZAV_CAL_POINT_PIXEL_TO_WORLD, p.x, p.y, &p.x, &p.y);
        }
        ZavCalTransformPoint(calibration, ZAV_CAL_POINT_WORLD_TO_PIXEL, p.x, p.y, &p.x, &p.y);
      }
    }
    w.Plot(DrawPosition(v[0].x, v[0].y, t));
    w.Plot(DrawPosition(v[1].x, v[1].y, t));
  });
}

}  // namespace

// Runs the same kernel for each band of the given buffer. The origin lets a small temporary stand
// for a rectangle of the destination, while positions stay in destination pixels.
void DrawApproximationIntoBuffer(const ChainApproximation& approximation, ZavId graphics, ZavId buffer,
                                 int64_t segment_index, const DrawTransform& transform, int64_t result_id,
                                 int64_t calibration, PixelPosition origin) {
  DrawIntoBufferByFormat(
      graphics, buffer,
      [&](const BandWriter& w) { DrawVerticesKernel(approximation, w, segment_index, transform, result_id, calibration); },
      origin);
}

void DrawEdgeApproximation(const ChainApproximation& approximation, DrawGcHandle& handle, const DrawTarget& target,
                           int32_t flag, int64_t segment_index, const DrawTransform& transform, int64_t result_id) {
  const ZavId gc = handle.Id();
  const double thickness = ZavGraphicsInquire(gc, kGcLineThickness, nullptr);
  // The kernel sets single pixels and knows nothing of the context's own transform, so thicker
  // dots, a context transform, segments or a target other than an image take the library road.
  if (target.kind == kDrawKindImage && flag == kApproximationVertices && thickness == 1.0 && !GcHasDrawTransform(gc)) {
    ProcessingVariantSelector selector(2);
    selector.FillApproximationTable();
    // With an uncalibrated destination, world vertices are turned back into the result's own
    // pixels.
    const int64_t calibration = IsCalibrated(target.destination) ? target.destination : result_id;
    // The kernel and its arguments match those of the draw below and must stay alike, so that both
    // reach the same pixels.
    selector.SelectVariantForBuffer(target.destination, gc, [&](const BandWriter& w) {
      DrawVerticesKernel(approximation, w, segment_index, transform, result_id, calibration);
    });
    // Without a working buffer this draw is skipped, but commit and release still run, in that
    // order.
    if (selector.WorkingBuffer() != 0) {
      DrawApproximationIntoBuffer(approximation, selector.WorkingGraphics(), selector.WorkingBuffer(), segment_index,
                                  transform, result_id, calibration, selector.WorkingOrigin());
    }
    selector.CommitVariantBuffer();
    selector.ReleaseVariantBuffers();
    return;
  }
  const bool calibrated = IsCalibrated(result_id);
  const int64_t mode = calibrated ? 3 : 1;
  std::vector<double> sx, sy, ex, ey;
  int64_t units = kDrawUnitsPixel;
  ForEachSegment(approximation, segment_index, [&](const ApproximationSegment& s) {
    EdgePoint start, end;
    if (!SegmentVertices(s, &start, &end)) return;
    sx.push_back(start.x);
    sy.push_back(start.y);
    ex.push_back(end.x);
    ey.push_back(end.y);
    // The library calls take one unit for the whole batch, so the last segment visited decides it
    // for all.
    units = s.units;
  });
  if (segment_index >= 0 && !calibrated) units = kDrawUnitsPixel;
  const auto n = static_cast<int64_t>(sx.size());
  // An index of 0 or more leaves n at 0 or 1. A single line goes out here without units or mode.
  if (segment_index >= 0 && n == 1 && flag == kApproximationSegments) {
    ZavDrawLine(gc, target.destination, sx[0], sy[0], ex[0], ey[0]);
  } else if (flag == kApproximationSegments) {
    // With a chosen index n can only be 0 here, and nothing is drawn. A negative index makes the
    // call even for an empty batch.
    if (n > 0 || segment_index < 0) {
      ZavDrawLines(gc, target.destination, n, sx.data(), sy.data(), ex.data(), ey.data(), kDrawDefault, result_id,
                   units, mode);
    }
  } else if (n > 0 || segment_index < 0) {
    // Starts and ends are separate arrays, so the dots take two calls.
    ZavDrawDots(gc, target.destination, n, sx.data(), sy.data(), kDrawDefault, result_id, units, mode);
    ZavDrawDots(gc, target.destination, n, ex.data(), ey.data(), kDrawDefault, result_id, units, mode);
  }
}

void DrawResultApproximations(EdgeSet& set, DrawGcHandle& handle, const DrawTarget& target, int32_t flag,
                              int64_t edge_index, int64_t segment_index, const DrawTransform& transform, int32_t subset,
                              int64_t result_id) {
  bool switched = false;
  if (target.kind == kDrawKindImage) {
    const double overlay =
        static_cast<double>(ZavBufferInquire(target.destination, ZAV_BUFFER_OVERLAY_SETTING, nullptr));
    // Remembers whether the setting was on, so that it is switched back on below only if this call
    // turned it off.
    switched = overlay == kDrawEnabled;
    if (switched) ZavBufferControl(target.destination, ZAV_BUFFER_OVERLAY_SETTING, kDrawDisabled);
  }
  ForEachDrawnEdge(set, edge_index, subset, [&](EdgeRecord& edge) {
    if (edge.approximation != nullptr) {
      DrawEdgeApproximation(*edge.approximation, handle, target, flag, segment_index, transform, result_id);
    }
  });
  if (target.kind == kDrawKindImage) {
    if (switched) ZavBufferControl(target.destination, ZAV_BUFFER_OVERLAY_SETTING, kDrawEnabled);
    // Comes after the setting is restored, and is sent for an image even when no edge had an
    // approximation.
    ZavBufferControl(target.destination, ZAV_BUFFER_MODIFIED, 4.0);
  }
}
