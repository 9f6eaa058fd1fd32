// Feature values in pixel units on demand.
#include "features/pixel_unit_values.h"

#include <algorithm>
#include <cmath>

#include "result/edge_extent.h"
#include "features/edge_moments.h"
#include "features/edge_statistics.h"
#include "features/feature_slots.h"
#include "features/feret_diameters.h"
#include "platform/calibration/zav_calibration.h"
#include "result/edge_selection.h"

namespace {

// Turns one stored world-unit feature of an edge into pixel units, choosing the method by slot.
// EvaluateEdgeFeature checks slot, label and edge, tries the table of point features and then
// switches: some lengths are measured afresh on the current edgels, scalars go through Converter,
// and ferets and fitted shapes are rebuilt as points carried through the calibration. Work on
// world edgels swaps the record's current view through WorldView, so that view is shared state and
// must return to the pixels afterwards. GetSelectionFeatureValues selects the pixel view first,
// then evaluates the included labels one by one or reduces them to a statistic.
constexpr double kLargest = 1.7976931348623157e308;

// Bound to the id of one result, so its conversions use that result's calibration. Point takes
// both world coordinates together; Length and Angle see a lone number and cannot allow for where
// on the image it was measured.
struct Converter {
  ZavId id;
  EdgePoint Point(double x, double y) const {
    EdgePoint p;
    ZavCalTransformPoint(id, ZAV_CAL_POINT_WORLD_TO_PIXEL, x, y, &p.x, &p.y);
    return p;
  }
  double Length(double v) const { return ZavCalWorldToPixelScalar(id, ZAV_CAL_LENGTH, v); }
  double Angle(double v) const { return ZavCalWorldToPixelScalar(id, ZAV_CAL_ANGLE, v); }
};

// Points the record at its world edgels for a computation and back at its pixels.
class WorldView {
 public:
  // The old view is read in the initialiser list, before the body overwrites it; saved any later,
  // it would be the world view and the destructor would restore nothing.
  explicit WorldView(EdgeRecord& edge) : edge_(edge), saved_(edge.current_view) {
    edge_.current_view = edge_.world_edgels;
  }
  // Runs on every way out of the scope, early returns and exceptions included, so users need no
  // restoring code of their own.
  ~WorldView() { edge_.current_view = saved_; }
  // A copy would restore the view a second time, possibly after other code had changed it.
  WorldView(const WorldView&) = delete;
  WorldView& operator=(const WorldView&) = delete;

 private:
  EdgeRecord& edge_;
  EdgelArray* saved_;
};

// The state describes the slot as a whole, not one label, so callers also compare the label with
// the size of the array.
bool Complete(const EdgeResult& result, uint32_t slot) {
  const int32_t state = result.feature_states[slot];
  return state == kFeatureComputedForIncluded || state == kFeatureComputedForAll;
}

// A point feature: its own coordinate stored, its partner's stored when complete, else
// measured in world units on the world edgels.
struct PointFeature {
  int slot;
  uint32_t x_slot;
  uint32_t y_slot;
  // Tells which of the two slots is the row's own: true makes y_slot the partner, false x_slot.
  // The same flag picks the coordinate that is returned.
  bool value_is_x;
  // PointValue calls this without a null test, so a new row must supply a function.
  void (*partner_kernel)(const EdgeRecord&, double&);  // null: the first world edgel
};

// These two read world_edgels directly and do not depend on the current view; the edge must hold
// at least one edgel.
void FirstWorldX(const EdgeRecord& edge, double& x) { x = (*edge.world_edgels)[0].x; }
void FirstWorldY(const EdgeRecord& edge, double& y) { y = (*edge.world_edgels)[0].y; }

// The kernel in a row measures the partner, not the row's own value: slot 5 is an x and therefore
// names ComputeCenterOfGravityY. Swapping the two would pair an x with another x.
constexpr PointFeature kPointFeatures[] = {
    {5, kSlotCenterX, kSlotCenterY, true, ComputeCenterOfGravityY},
    {6, kSlotCenterX, kSlotCenterY, false, ComputeCenterOfGravityX},
    {8, kSlotPositionX, kSlotPositionY, true, ComputePositionY},
    {9, kSlotPositionX, kSlotPositionY, false, ComputePositionX},
    {14, kSlotBoxXMax, kSlotBoxYMax, true, ComputeBoxYMax},
    {15, kSlotBoxXMax, kSlotBoxYMax, false, ComputeBoxXMax},
    {16, kSlotBoxXMin, kSlotBoxYMin, true, ComputeBoxYMin},
    {17, kSlotBoxXMin, kSlotBoxYMin, false, ComputeBoxXMin},
    {23, kSlotBoxXMax, kSlotYMinAtXMax, false, ComputeBoxXMax},
    {24, kSlotXMaxAtYMax, kSlotBoxYMax, true, ComputeBoxYMax},
    {25, kSlotBoxXMin, kSlotYMaxAtXMin, false, ComputeBoxXMin},
    {26, kSlotXMinAtYMin, kSlotBoxYMin, true, ComputeBoxYMin},
    {46, kSlotFirstPointX, kSlotFirstPointY, true, FirstWorldY},
    {47, kSlotFirstPointX, kSlotFirstPointY, false, FirstWorldX},
};

// A calibration may rotate or bend the axes, so a pixel x can depend on the world y as well. The
// whole point is carried over and one coordinate of it kept. The caller has already checked that
// the own slot reaches the label.
double PointValue(EdgeResult& result, EdgeRecord& edge, size_t label, const PointFeature& f,
                  const Converter& to_pixel) {
  const auto& v = result.feature_values;
  const uint32_t partner = f.value_is_x ? f.y_slot : f.x_slot;
  double partner_value = 0.0;
  if (Complete(result, partner) && label < v[partner].size()) {
    partner_value = v[partner][label];
  } else {
    // The own value is in world units, so the partner must be too; a kernel reading the current
    // view would otherwise put a pixel coordinate into a world point.
    WorldView world(edge);
    f.partner_kernel(edge, partner_value);
  }
  const double own = v[static_cast<uint32_t>(f.slot)][label];
  const EdgePoint p = f.value_is_x ? to_pixel.Point(own, partner_value) : to_pixel.Point(partner_value, own);
  return f.value_is_x ? p.x : p.y;
}

// The world edgel at a stored index, or none when the index lies outside the edge.
const EdgePoint* WorldEdgelAt(const EdgeRecord& edge, double stored_index) {
  // Negated comparisons, so that a value that is not a number is refused too. The cast then drops
  // the fraction: with five edgels, 4.9 gives the last one and 5.0 gives none.
  if (!(stored_index >= 0.0) || !(stored_index < static_cast<double>(edge.world_edgels->Count()))) return nullptr;
  return &(*edge.world_edgels)[static_cast<int64_t>(static_cast<uint64_t>(stored_index))];
}

// The two extreme edgels moved, each by half, onto one line along the feret direction, so
// that their difference is the feret vector; in pixels.
bool CaliperPoints(const EdgeRecord& edge, double direction, double first_index, double second_index,
                   const Converter& to_pixel, EdgePoint& p0, EdgePoint& p1) {
  const EdgePoint* w0 = WorldEdgelAt(edge, first_index);
  const EdgePoint* w1 = WorldEdgelAt(edge, second_index);
  if (w0 == nullptr || w1 == nullptr) return false;
  const double a = -direction * kFeretDegreeToRadian;
  const double s = std::sin(a);
  const double c = std::cos(a);
  // The distance between the two edgels across the feret direction. With direction 0 and edgels
  // (0, 0) and (10, 4), s is 0, c is 1 and d is 4; the points become (0, 2) and (10, 2), which
  // differ by the feret vector (10, 0).
  const double d = (c * w1->y - s * w1->x) - (c * w0->y - s * w0->x);
  // The shift is made in world units, before the transform, because the stored direction is a
  // world direction.
  p0 = to_pixel.Point(w0->x - 0.5 * s * d, w0->y + 0.5 * c * d);
  p1 = to_pixel.Point(w1->x + 0.5 * s * d, w1->y - 0.5 * c * d);
  return true;
}

// A feret of zero diameter has no vector to take the direction from: its stored
// direction is converted as an angle instead.
double CaliperAngle(const EdgePoint& p0, const EdgePoint& p1, double stored, const Converter& to_pixel) {
  if (p1.x == p0.x && p1.y == p0.y) return to_pixel.Angle(stored);
  // Kept apart because the slope below would divide by zero.
  if (p1.x == p0.x) return 90.0;
  // The slope is the same whichever point comes first, so the angle lies between -90 and 90. The
  // negative factor counts it against a downward y axis: from (0, 0) to (10, 10) gives -45.
  return std::atan((p1.y - p0.y) / (p1.x - p0.x)) * -57.29577951308232;
}

double CaliperDiameter(const EdgePoint& p0, const EdgePoint& p1) {
  return std::sqrt((p1.x - p0.x) * (p1.x - p0.x) + (p1.y - p0.y) * (p1.y - p0.y));
}

// Lines a x + b y + c = 0 through the fitted segment, carried to pixels (not normalised).
bool LineFitValue(const EdgeResult& result, size_t label, int k, const Converter& to_pixel, double& value) {
  const auto& v = result.feature_values;
  const double a = v[kSlotLineFitFirst][label];
  const double b = v[kSlotLineFitB][label];
  const double c = v[kSlotLineFitC][label];
  const double s0 = v[kSlotLineFitStart][label];
  const double s1 = v[kSlotLineFitEnd][label];
  EdgePoint w0{0.0, 0.0}, w1{0.0, 0.0};
  // The stored start and end are x values when |b| is the larger coefficient and y values
  // otherwise; the missing coordinate is solved from the line, dividing by the larger one. With a
  // = 0, b = 1, c = -5 and a start of 2 the point is (2, 5).
  if (std::fabs(b) > std::fabs(a)) {
    w0 = {s0, (-a * s0 - c) / b};
    w1 = {s1, (-a * s1 - c) / b};
  } else if (a != 0.0) {
    w0 = {(-b * s0 - c) / a, s0};
    w1 = {(-b * s1 - c) / a, s1};
  }
  const EdgePoint p1 = to_pixel.Point(w0.x, w0.y);
  const EdgePoint p2 = to_pixel.Point(w1.x, w1.y);
  double la = 1.0, lb = 0.0, lc = 0.0;
  if (p1.y == p2.y) {
    la = 0.0;
    lb = 1.0;
    lc = -p1.y;
  } else if (p1.x == p2.x) {
    lc = -p1.x;
  } else {
    // Here la stays 1, so x + lb y + lc = 0 must hold at p1. Points (0, 0) and (4, 2) give lb = -2
    // and lc = 0.
    lb = -(p2.x - p1.x) / (p2.y - p1.y);
    lc = -p1.x - lb * p1.y;
  }
  // Decided anew from the pixel line, since the transform can turn a mostly horizontal line into a
  // mostly vertical one. Start and end follow the same rule as the stored ones.
  const bool along_x = std::fabs(lb) > std::fabs(la);
  switch (k) {
    case kSlotLineFitFirst: value = la; return true;
    case kSlotLineFitB: value = lb; return true;
    case kSlotLineFitC: value = lc; return true;
    case kSlotLineFitStart: value = along_x ? p1.x : p1.y; return true;
    case kSlotLineFitEnd: value = along_x ? p2.x : p2.y; return true;
    default: return false;
  }
}

// Carries the centre and a point on the major axis to pixels and takes the direction between them,
// so that a rotation or uneven scale in the calibration is included.
double EllipseAngleValue(const EdgeResult& result, size_t label, const Converter& to_pixel) {
  const auto& v = result.feature_values;
  const double cx = v[kSlotEllipseFitFirst][label];
  const double cy = v[kSlotEllipseFitCenterY][label];
  // A failed fit answers angle 0 here, while the centre and axis slots pass the largest double on.
  if (cx == kLargest || cy == kLargest) return 0.0;
  const double t = v[kSlotEllipseFitAngle][label] * 0.017453292519943;
  const double m = v[kSlotEllipseFitMajorAxis][label];
  const EdgePoint c = to_pixel.Point(cx, cy);
  const EdgePoint e = to_pixel.Point(cx + m * std::cos(t), cy - m * std::sin(t));
  double u = std::atan2(e.y - c.y, e.x - c.x);
  // Mirrors the angle for a downward y axis and brings it to 0 up to a full turn; the axis has no
  // sense of direction, so half a turn is removed below. An offset of (1, 1) has u at 45 degrees,
  // becomes 315 and ends as 135.
  u = u > 0.0 ? 6.283185307179586 - u : -u;
  double angle = u * 57.29577951308232;
  if (angle > 180.0) angle -= 180.0;
  return angle;
}

// The general feret direction of an edge: fixed, or relative to its moment angle.
double GeneralFeretDirection(const EdgeResult& result, size_t label) {
  const double g = result.feret_general_angle;
  double angle = g;
  // Values from 999 to 1359 encode an offset of 0 to 360 degrees from the moment angle: 1044 with
  // a moment angle of 30 gives 75. Anything else is taken as a fixed direction.
  if (g >= 999.0 && g <= 1359.0) angle = g + result.feature_values[kSlotMomentAngle][label] - 999.0;
  return std::fmod(angle, 360.0);
}

}  // namespace

// An index without a case, even one out of range, answers true, so a new unit-free feature has to
// be listed here.
bool IsFeatureUnitDependent(int k) {
  switch (k) {
    case 0:   // label
    case 1:   // size
    case 10:  // moment elongation
    case 12:  // tortuosity
    case 18:  // closure
    case 19:  // relative strength: a ratio of strengths
    case 20:  // average strength
    case 21:  // strength
    case 35:  // feret elongation
    case 38:
    case 39:
    case 40:
    case 41:
    case 42:
    case 43:  // edgel indices
    case 55:  // line fit validity
    case 60:  // circle fit coverage
    case 67:  // ellipse fit coverage
      return false;
    default: return true;
  }
}

bool EvaluateEdgeFeature(EdgeResult& result, int k, int64_t label, double* value) {
  if (k < 0 || k >= kFeatureSlotCount || label < 0 || value == nullptr) return false;
  EdgeSet& set = *result.edge_set;
  // The pool is addressed by position but the feature arrays by label, so the two must not be
  // interchanged.
  const int64_t position = FindEdgePositionByLabel(set, label);
  if (position < 0) return false;
  EdgeRecord& edge = GetLiveEdge(GetEdgePool(set), position);
  const auto l = static_cast<size_t>(label);
  const auto& v = result.feature_values;
  // Has to precede the read of the stored value: an array may be empty or end before this label.
  if (l >= v[static_cast<size_t>(k)].size()) return false;
  const Converter to_pixel{static_cast<ZavId>(result.own_id)};
  const double stored = v[static_cast<size_t>(k)][l];

  for (const PointFeature& f : kPointFeatures) {
    if (f.slot == k) {
      *value = PointValue(result, edge, l, f, to_pixel);
      return true;
    }
  }
  EdgePoint p0, p1;
  switch (k) {
    // Measured on whichever view is current, hence the requirement that the pixel edgels be
    // selected on entry.
    case kSlotLength: ComputeEdgeLength(edge, *value); return true;
    case kSlotFastLength: ComputeFastLength(edge, 1.0, 1.0, *value); return true;
    case kSlotCircleFitFirst:
    case kSlotCircleFitCenterY:
    case kSlotEllipseFitFirst:
    case kSlotEllipseFitCenterY: {
      // Relies on slot order: the circle centre lies below the ellipse centre, and each y slot
      // directly follows its x slot.
      const uint32_t x_slot = k <= static_cast<int>(kSlotCircleFitCenterY) ? kSlotCircleFitFirst : kSlotEllipseFitFirst;
      const double x = v[x_slot][l];
      const double y = v[x_slot + 1][l];
      if (x == kLargest || y == kLargest) {
        *value = stored;  // a failed fit
      } else {
        const EdgePoint p = to_pixel.Point(x, y);
        *value = static_cast<uint32_t>(k) == x_slot ? p.x : p.y;
      }
      return true;
    }
    case kSlotMomentAngle: *value = to_pixel.Angle(stored); return true;
    // The line fit error is a root mean square distance, so it converts as a plain length, unlike
    // the squared errors of the other two fits.
    case kSlotFeretMeanDiameter:
    case kSlotConvexPerimeter:
    case kSlotLineFitError: *value = to_pixel.Length(stored); return true;
    case kSlotCircleFitRadius:
    case kSlotEllipseFitMinorAxis:
    case kSlotEllipseFitMajorAxis: *value = stored == kLargest ? stored : to_pixel.Length(stored); return true;
    case kSlotCircleFitError:
    case kSlotEllipseFitError: {
      // Squared lengths.
      if (stored == kLargest || !(stored >= 0.0)) {
        *value = stored;
      } else {
        // The scale must be applied twice. At ten pixels per unit, 0.04 has root 0.2, which
        // becomes 2 and gives 4; converting 0.04 directly would give 0.4.
        const double root = to_pixel.Length(std::sqrt(stored));
        *value = root * root;
      }
      return true;
    }
    case kSlotFeretX:
    case kSlotFeretY: {
      double diameter = 0.0, lo = 0.0, hi = 0.0;
      {
        WorldView world(edge);
        // The extreme edgels are chosen in world units, and the extent is then taken between the
        // pixel edgels at the same indices. This needs both arrays to hold the same edgels in the
        // same order.
        ComputeFeretAtAngle(edge, k == kSlotFeretX ? 0.0 : 90.0, diameter, lo, hi);
      }
      const EdgePoint& a = edge.pixel_edgels[static_cast<int64_t>(lo)];
      const EdgePoint& b = edge.pixel_edgels[static_cast<int64_t>(hi)];
      *value = k == kSlotFeretX ? std::fabs(b.x - a.x) : std::fabs(b.y - a.y);
      return true;
    }
    case kSlotFeretMinAngle:
    case kSlotFeretMaxAngle: {
      const bool minimum = k == kSlotFeretMinAngle;
      const uint32_t i1 = minimum ? kSlotFeretMinFirstIndex : kSlotFeretMaxFirstIndex;
      if (l >= v[i1].size() || l >= v[i1 + 1].size()) return false;
      if (!CaliperPoints(edge, stored, v[i1][l], v[i1 + 1][l], to_pixel, p0, p1)) return false;
      *value = CaliperAngle(p0, p1, stored, to_pixel);
      return true;
    }
    case kSlotFeretMinDiameter:
    case kSlotFeretMaxDiameter: {
      const bool minimum = k == kSlotFeretMinDiameter;
      const uint32_t angle_slot = minimum ? kSlotFeretMinAngle : kSlotFeretMaxAngle;
      const uint32_t i1 = minimum ? kSlotFeretMinFirstIndex : kSlotFeretMaxFirstIndex;
      if (l >= v[i1].size() || l >= v[i1 + 1].size()) return false;
      double direction = 0.0;
      // The stored angle is used only when its slot is complete; otherwise the search is repeated
      // on the world edgels. Its index outputs are dropped, as the stored indices are used below.
      if (Complete(result, angle_slot) && l < v[angle_slot].size()) {
        direction = v[angle_slot][l];
      } else {
        WorldView world(edge);
        double lo = 0.0, hi = 0.0;
        (minimum ? FindMinFeretAngle : FindMaxFeretAngle)(edge, set.feret_count, set.feret_start_angle,
                                                          set.feret_end_angle, direction, lo, hi, nullptr);
      }
      if (!CaliperPoints(edge, direction, v[i1][l], v[i1 + 1][l], to_pixel, p0, p1)) return false;
      *value = CaliperDiameter(p0, p1);
      return true;
    }
    case kSlotGeneralFeret: {
      if (l >= v[kSlotGeneralFeretFirstIndex].size() || l >= v[kSlotGeneralFeretSecondIndex].size()) return false;
      // The moment angle is read only for a relative direction, so its absence matters only from
      // 999 upwards.
      if (l >= v[kSlotMomentAngle].size() && result.feret_general_angle >= 999.0) return false;
      const double direction = GeneralFeretDirection(result, l);
      if (!CaliperPoints(edge, direction, v[kSlotGeneralFeretFirstIndex][l], v[kSlotGeneralFeretSecondIndex][l],
                         to_pixel, p0, p1))
        return false;
      *value = CaliperDiameter(p0, p1);
      return true;
    }
    case kSlotLineFitFirst:
    case kSlotLineFitB:
    case kSlotLineFitC:
    case kSlotLineFitStart:
    case kSlotLineFitEnd:
      // Any one of the five values needs the whole fitted segment, so all five slots must reach
      // the label. The loop depends on their being consecutive.
      for (uint32_t s = kSlotLineFitFirst; s <= kSlotLineFitEnd; ++s)
        if (l >= v[s].size()) return false;
      return LineFitValue(result, l, k, to_pixel, *value);
    case kSlotEllipseFitAngle:
      for (uint32_t s = kSlotEllipseFitFirst; s <= kSlotEllipseFitAngle; ++s)
        if (l >= v[s].size()) return false;
      *value = EllipseAngleValue(result, l, to_pixel);
      return true;
    default: return false;
  }
}

bool GetSelectionFeatureValues(EdgeResult& result, int k, std::vector<double>& values, int statistic) {
  // Must come before any evaluation, which expects the pixel view. The set is left in that view.
  SelectEdgelView(*result.edge_set, kEdgelViewPixel);
  if (statistic == 0) {
    const auto length = static_cast<size_t>(std::max<int64_t>(result.edge_set->next_label, 0));
    // Grows but does not shrink. Entries of labels that are not included keep what they held, or 0
    // when new: next label 5 with labels 1 and 3 included writes entries 1 and 3 only.
    if (values.size() < length) values.resize(length, 0.0);
    for (int64_t label : result.included_labels) {
      if (label >= 0 && static_cast<size_t>(label) < values.size())
        EvaluateEdgeFeature(result, k, label, &values[static_cast<size_t>(label)]);
    }
    return true;
  }
  std::vector<double> list(result.included_labels.size(), 0.0);
  for (size_t i = 0; i < list.size(); ++i) EvaluateEdgeFeature(result, k, result.included_labels[i], &list[i]);
  // Only an empty array is resized; entries after the first are left alone.
  if (values.empty()) values.resize(1);
  values[0] = ComputeStatisticOfValues(statistic, list);
  return true;
}
