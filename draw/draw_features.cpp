// Feature draw operations: boxes, centres of gravity, positions, the relation edgel and the
// fitted lines, circles and ellipses, each behind the gate that checks the feature's state.
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <limits>
#include <optional>

#include "draw/draw_edges.h"
#include "draw/draw_feature_gate.h"
#include "draw/draw_operations.h"
#include "platform/calibration/zav_calibration.h"
#include "result/edge_result.h"
#include "result/edge_selection.h"

namespace {

// Draws stored feature values as boxes, marks, lines and arcs. Each operation passes its gate
// feature and a callback to RunFeatureGate; the callback reads the values of one label and draws
// nothing if an entry is absent. The fit operations ask for the state alone and use the world
// view, so the circle and ellipse also compare their values with this marker, which stands for a
// fit that has no result.
constexpr double kMissingFit = std::numeric_limits<double>::max();

// Mode 3 with a calibration, 1 without.
int64_t ModeByCalibration(const DrawCall& call) { return call.calibrated ? 3 : 1; }

// "(x,y)" with two decimals.
std::wstring Coordinates(double x, double y) {
  wchar_t text[101];
  std::swprintf(text, 101, L"(%.2f,%.2f)", x, y);
  return text;
}

// The mark's size s grows with settings[4]: a setting of 9 gives (9 + 1) / 2 = 5, which also moves
// the text away from the point.
void DrawMarkWithText(const DrawCall& call, double x, double y) {
  const double s = (call.result.settings[4] + 1.0) / 2.0;
  ZavDrawMarks(call.Gc(), call.target.destination, 1, &x, &y, 0.0, s, 0x2000, kDrawDefault, 0x200000, call.ResultId(),
               call.Units(), 1);
  if (!call.text) return;
  const std::wstring text = Coordinates(x, y);
  const TextCell cell = TextCellOf(call.Gc());
  // Centres the text by whole characters: "(12.50,3.00)" has 12, so with a cell width of 8 it
  // starts 6 * 8 = 48 left of x. An odd length rounds down.
  const auto half = static_cast<double>(static_cast<int64_t>(text.size()) / 2);
  ZavDrawText(call.Gc(), call.target.destination, std::trunc(x - half * cell.width), std::trunc(y - cell.height - s),
              text.c_str(), call.ResultId(), call.Units(), 1);
}

// The values of several features of a label, in order; false when one has no entry.
template <size_t N>
bool ReadFeatures(const DrawCall& call, int64_t label, const int (&features)[N], double (&out)[N]) {
  for (size_t i = 0; i < N; ++i) {
    const auto v = FeatureValue(call.result, features[i], label);
    // Values read before the gap stay in out, so callers must not use the array after false.
    if (!v) return false;
    out[i] = *v;
  }
  return true;
}

bool AnyMissing(std::initializer_list<double> values) {
  for (double v : values) {
    // An exact comparison is right here, since the marker is a stored constant and not a computed
    // value.
    if (v == kMissingFit) return true;
  }
  return false;
}

void DrawEdgeBox(const DrawCall& call, int64_t label) {
  double v[4];  // x max, y max, x min, y min
  if (!ReadFeatures(call, label, {14, 15, 16, 17}, v)) return;
  // The maxima are read first, but the rectangle call takes the minimum corner first, hence the
  // swapped index order.
  ZavDrawRectangle(call.Gc(), call.target.destination, v[2], v[3], v[0], v[1], call.ResultId(), call.Units(),
                   ModeByCalibrationType(call));
}

void DrawFeatureMark(const DrawCall& call, int64_t label, int fx, int fy) {
  double v[2];
  if (ReadFeatures(call, label, {fx, fy}, v)) DrawMarkWithText(call, v[0], v[1]);
}

void DrawRelationEdgelMark(const DrawCall& call, int64_t label) {
  const double r = call.result.settings[4] / 2.0;
  // Sizes beyond the 32-bit signed range are dropped before any drawing call gets them.
  if (r > 2147483647.0) return;
  const auto index = FeatureValue(call.result, 44, label);
  EdgeRecord* edge = LiveEdgeOfLabel(call.result, label);
  // A stored index outside the edge's edgels names no edgel: nothing is drawn.
  if (!index || edge == nullptr || !(*index >= 0.0) || !(*index < static_cast<double>(edge->EdgelCount()))) return;
  // The negated comparisons above also reject NaN, so the cast gets a number within the edge. It
  // cuts fractions: 7.9 picks edgel 7.
  const EdgePoint p = (*edge->current_view)[static_cast<int64_t>(*index)];
  double x = p.x;
  double y = p.y;
  ZavDrawMarks(call.Gc(), call.target.destination, 1, &x, &y, 0.0, r, 0x2000, kDrawDefault, 0x200000, call.ResultId(),
               call.Units(), 1);
  ZavDrawArc(call.Gc(), call.target.destination, x, y, r, r, 0.0, 360.0, 0.0, 0, call.ResultId(), call.Units(), 3);
  if (!call.text) return;
  const std::wstring text = Coordinates(x, y);
  const TextCell cell = TextCellOf(call.Gc());
  const auto half = static_cast<double>(static_cast<int64_t>(text.size()) / 2);
  ZavDrawText(call.Gc(), call.target.destination, x - half * cell.width, y - cell.height - r, text.c_str(),
              call.ResultId(), call.Units(), 1);
}

// Turns the line a*x + b*y + c = 0 into a segment. The limits p and q are x values when |b| > |a|
// and y values otherwise, so the division is by the larger coefficient. With a=1, b=2, c=-10, p=0,
// q=4 the segment runs from (0,5) to (4,3).
void DrawFittedLine(const DrawCall& call, int64_t label) {
  double v[5];
  if (!ReadFeatures(call, label, {49, 50, 51, 52, 53}, v)) return;
  const double a = v[0], b = v[1], c = v[2], p = v[3], q = v[4];
  double x1, y1, x2, y2;
  if (std::fabs(b) > std::fabs(a)) {
    if (b == 0.0) return;
    x1 = p;
    y1 = (-a * p - c) / b;
    x2 = q;
    y2 = (-a * q - c) / b;
  } else {
    // When a is 0 here, b is 0 too, and the coefficients give no direction to draw.
    if (a == 0.0) return;
    x1 = (-b * p - c) / a;
    y1 = p;
    x2 = (-b * q - c) / a;
    y2 = q;
  }
  ZavDrawLines(call.Gc(), call.target.destination, 1, &x1, &y1, &x2, &y2, ZAV_LINES_SEGMENTS_FILLED, call.ResultId(),
               call.Units(), ModeByCalibration(call));
}

void DrawFittedCircle(const DrawCall& call, int64_t label) {
  double v[3];  // centre x, centre y, radius
  // One missing value is enough to skip the circle, because the marker would otherwise be drawn as
  // a huge coordinate or radius.
  if (!ReadFeatures(call, label, {56, 57, 58}, v) || AnyMissing({v[0], v[1], v[2]})) return;
  ZavDrawArc(call.Gc(), call.target.destination, v[0], v[1], v[2], v[2], 0.0, 360.0, 0.0, 0, call.ResultId(),
             call.Units(), ModeByCalibration(call));
}

void DrawFittedEllipse(const DrawCall& call, int64_t label) {
  double v[5];  // centre x, centre y, major axis, minor axis, angle (the angle is not tested)
  // Feature 64 is read before 63 so that v holds the major axis ahead of the minor one, the order
  // in which the arc call receives them.
  if (!ReadFeatures(call, label, {61, 62, 64, 63, 65}, v) || AnyMissing({v[0], v[1], v[2], v[3]})) return;
  ZavDrawArc(call.Gc(), call.target.destination, v[0], v[1], v[2], v[3], 0.0, 360.0, v[4], kDrawDefault,
             call.ResultId(), call.Units(), ModeByCalibration(call));
}

}  // namespace

int DrawBoxOperation(const DrawCall& call) {
  // The gate tests feature 13, while the box itself reads 14 to 17; a label that lacks one of
  // those is skipped by ReadFeatures.
  return RunFeatureGate(call, 13, GateNeeds::kStateAndFlag, false, [&](int64_t l) { DrawEdgeBox(call, l); });
}

int DrawCenterOfGravityOperation(const DrawCall& call) {
  // Feature 4 opens the gate; 5 and 6 supply the x and y of the mark.
  return RunFeatureGate(call, 4, GateNeeds::kStateAndFlag, false, [&](int64_t l) { DrawFeatureMark(call, l, 5, 6); });
}

int DrawPositionOperation(const DrawCall& call) {
  return RunFeatureGate(call, 7, GateNeeds::kStateAndFlag, false, [&](int64_t l) { DrawFeatureMark(call, l, 8, 9); });
}

int DrawRelationEdgelOperation(const DrawCall& call) {
  return RunFeatureGate(call, 44, GateNeeds::kStateAndFlag, false, [&](int64_t l) { DrawRelationEdgelMark(call, l); });
}

int DrawLineFitOperation(const DrawCall& call) {
  // With kState a label passes without its computed flag, so DrawFittedLine has to cope with
  // absent entries itself.
  return RunFeatureGate(call, 49, GateNeeds::kState, true, [&](int64_t l) { DrawFittedLine(call, l); });
}

int DrawCircleFitOperation(const DrawCall& call) {
  return RunFeatureGate(call, 56, GateNeeds::kState, true, [&](int64_t l) { DrawFittedCircle(call, l); });
}

int DrawEllipseFitOperation(const DrawCall& call) {
  return RunFeatureGate(call, 61, GateNeeds::kState, true, [&](int64_t l) { DrawFittedEllipse(call, l); });
}
