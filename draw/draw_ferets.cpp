// Feret draw operations: the callipers of the minimum, maximum and general Feret diameters
// and the box of the maximum one, built from the two contact edgels.
#include <cmath>
#include <cwchar>
#include <string>

#include "draw/draw_feature_gate.h"
#include "draw/draw_operations.h"
#include "features/edge_moments.h"
#include "platform/calibration/zav_calibration.h"
#include "result/edge_result.h"

namespace {

// Rebuilds a Feret diameter from two contact edgels and an angle, then draws it as callipers or as
// a box. The operations go through RunFeatureGate with the world view on, since MakeGeometry takes
// its points from current_view. MakeGeometry yields the contacts, the unit vector w across the
// diameter and the middle line m1 to m2; the drawing functions derive their segments from these.
// The minimum and maximum diameters use a stored angle, the general one an angle worked out by
// GeneralAngle.
struct Vec {
  double x = 0.0;
  double y = 0.0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(double k, Vec v) { return {k * v.x, k * v.y}; }

// The diameter of one edge: its contact edgels, the direction across and the ends of the
// diameter line halfway between the contact levels.
struct FeretGeometry {
  Vec p1, p2, w, m1, m2;
  // Signed distance from p2 to p1 measured along w; its sign tells on which side the second
  // contact lies.
  double dt = 0.0;
};

// False when a contact index names no edgel of the edge (nothing is then drawn).
bool MakeGeometry(EdgeResult& result, int64_t label, double angle, int first, int second, FeretGeometry* g) {
  EdgeRecord* edge = LiveEdgeOfLabel(result, label);
  const auto i1 = FeatureValue(result, first, label);
  const auto i2 = FeatureValue(result, second, label);
  if (edge == nullptr || !i1 || !i2) return false;
  const auto n = static_cast<double>(edge->EdgelCount());
  // Written as a negated conjunction so that a NaN index fails as well.
  if (!(*i1 >= 0.0 && *i1 < n && *i2 >= 0.0 && *i2 < n)) return false;
  const EdgePoint a = (*edge->current_view)[static_cast<int64_t>(*i1)];
  const EdgePoint b = (*edge->current_view)[static_cast<int64_t>(*i2)];
  // The factor is minus pi/180. An angle of 90 gives s = -1 and c = 0, so w is (-1, 0).
  const double radians = angle * (-0.01745329251994);
  const double s = std::sin(radians);
  const double c = std::cos(radians);
  g->w = {s, -c};
  g->p1 = {a.x, a.y};
  g->p2 = {b.x, b.y};
  const double t1 = a.y * c - a.x * s;
  const double t2 = b.y * c - b.x * s;
  g->dt = t2 - t1;
  // Each contact moves half of dt along w, which puts both ends on one level. At angle 0, w is
  // (0,-1); contacts (2,3) and (10,7) give dt = 4, m1 = (2,5) and m2 = (10,5).
  g->m1 = g->p1 - (g->dt / 2.0) * g->w;
  g->m2 = g->p2 + (g->dt / 2.0) * g->w;
  return true;
}

// Draws count segments from the start points to the end points.
void DrawSegments(const DrawCall& call, std::initializer_list<Vec> starts, std::initializer_list<Vec> ends,
                  int64_t mode) {
  // The call takes coordinates in separate arrays, and the count comes from the starts alone, so
  // both lists must be equally long.
  std::vector<double> sx, sy, ex, ey;
  for (Vec v : starts) {
    sx.push_back(v.x);
    sy.push_back(v.y);
  }
  for (Vec v : ends) {
    ex.push_back(v.x);
    ey.push_back(v.y);
  }
  ZavDrawLines(call.Gc(), call.target.destination, static_cast<int64_t>(sx.size()), sx.data(), sy.data(), ex.data(),
               ey.data(), kDrawDefault, call.ResultId(), call.Units(), mode);
}

void DrawCallipers(const DrawCall& call, int64_t label, double angle, int first, int second, int length_feature) {
  FeretGeometry g;
  const auto length = FeatureValue(call.result, length_feature, label);
  if (!length || !MakeGeometry(call.result, label, angle, first, second, &g)) return;
  const double d = *length;
  // The sign follows dt so that the jaws always extend beyond the contacts, by a tenth of the
  // length. With dt = 4, d = 8 and p1 = (2,3), the first jaw runs from (2,2.2) to (2,7.8), that is
  // 0.8 past both contact levels.
  const double k = g.dt > 0.0 ? -0.1 : 0.1;
  DrawSegments(call, {g.p1 - (k * d) * g.w, g.p2 + (k * d) * g.w, g.m1},
               {g.p1 - g.dt * g.w + (k * d) * g.w, g.p2 + g.dt * g.w - (k * d) * g.w, g.m2},
               ModeByCalibrationType(call));
  if (!call.text) return;
  wchar_t text[101];
  std::swprintf(text, 101, L"%.2f", d);
  const TextCell cell = TextCellOf(call.Gc());
  const double t = static_cast<double>(std::wcslen(text)) * cell.width;
  const bool right = g.m2.x > g.m1.x;
  // The rule under the text leaves 3 units on either side of it. For "8.00" with a cell width of
  // 8, t is 32; from m2.x = 10 to the right the rule ends at 48 and the text starts at 13. Equal x
  // values take the left side.
  double end_x = right ? g.m2.x + t + 6.0 : g.m2.x - 6.0 - t;
  const double text_x = right ? g.m2.x + 3.0 : g.m2.x - 3.0 - t;
  double start_x = g.m2.x;
  double y = g.m2.y;
  ZavDrawLines(call.Gc(), call.target.destination, 1, &start_x, &y, &end_x, &y, kDrawDefault, call.ResultId(),
               call.Units(), 3);
  ZavDrawText(call.Gc(), call.target.destination, text_x, g.m2.y - cell.height, text, call.ResultId(), call.Units(), 1);
}

void DrawFeretBox(const DrawCall& call, int64_t label) {
  FeretGeometry g;
  const auto angle = FeatureValue(call.result, 32, label);
  const auto length = FeatureValue(call.result, 34, label);
  if (!angle || !length || !MakeGeometry(call.result, label, *angle, 42, 43, &g)) return;
  const double h = *length / 2.0;
  const Vec e1 = g.m1 + h * g.w, e2 = g.m1 - h * g.w, f1 = g.m2 + h * g.w, f2 = g.m2 - h * g.w;
  // The pairs are the two sides along w, e1-e2 and f1-f2, followed by the two that join them,
  // f1-e1 and e2-f2.
  DrawSegments(call, {e1, f1, f1, e2}, {e2, f2, e1, f2}, call.calibrated ? 3 : 1);
}

// The general angle, relative to the edge's moment angle between 999 and 1359 degrees.
double GeneralAngle(const DrawCall& call, int64_t label) {
  const double theta0 = call.result.feret_general_angle;
  // Values in this range are offsets from 999 to be added to the moment angle: 1044 with a moment
  // of 30 gives 75. Anything else is returned unchanged as an absolute angle.
  if (!(theta0 >= 999.0 && theta0 <= 1359.0)) return theta0;
  double moment = 0.0;
  const auto& flags = call.result.computed_flags[11];
  const auto stored = FeatureValue(call.result, 11, label);
  // A stored value already proves the label is not negative, so only the upper bound of flags is
  // tested.
  if (stored && label < static_cast<int64_t>(flags.size()) && flags[static_cast<size_t>(label)] == 2) {
    moment = *stored;
  } else if (EdgeRecord* edge = LiveEdgeOfLabel(call.result, label)) {
    double cx = 0.0, cy = 0.0;
    ComputeMomentAngle(*edge, moment, cx, cy);
  }
  // fmod keeps the sign, so a negative moment angle can give a negative result: 999 with -20 gives
  // -20.
  return std::fmod((theta0 - 999.0) + moment, 360.0);
}

// The callipers of a diameter whose angle is a stored feature.
void DrawStoredCallipers(const DrawCall& call, int64_t label, int angle_feature, int first, int second, int length) {
  const auto angle = FeatureValue(call.result, angle_feature, label);
  if (angle) DrawCallipers(call, label, *angle, first, second, length);
}

}  // namespace

int DrawMinFeretOperation(const DrawCall& call) {
  // Both the length (33) and the angle (31) must pass the gate; 40 and 41 name the contact edgels.
  return RunFeatureGate(call, {33, 31}, GateNeeds::kStateAndFlag, true,
                        [&](int64_t l) { DrawStoredCallipers(call, l, 31, 40, 41, 33); });
}

int DrawMaxFeretOperation(const DrawCall& call) {
  return RunFeatureGate(call, {34, 32}, GateNeeds::kStateAndFlag, true,
                        [&](int64_t l) { DrawStoredCallipers(call, l, 32, 42, 43, 34); });
}

int DrawFeretBoxOperation(const DrawCall& call) {
  return RunFeatureGate(call, {34, 32}, GateNeeds::kStateAndFlag, true, [&](int64_t l) { DrawFeretBox(call, l); });
}

int DrawGeneralFeretOperation(const DrawCall& call) {
  // The angle comes from a setting and not from a stored feature, so the length is the only
  // feature to gate on.
  return RunFeatureGate(call, 37, GateNeeds::kState, true,
                        [&](int64_t l) { DrawCallipers(call, l, GeneralAngle(call, l), 38, 39, 37); });
}
