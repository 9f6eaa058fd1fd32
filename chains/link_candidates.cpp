// Link candidate search: one scan per combination of the chain filter, the polarity and
// angle tests and the score, each carrying only the tests of its combination.
#include "chains/link_candidates.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <utility>

#include "chains/subpixel_bias_correction.h"
#include "framework/conversions.h"

namespace {

struct Vector {
  double x = 0.0;
  double y = 0.0;
};

double Dot(Vector a, Vector b) { return a.x * b.x + a.y * b.y; }

// The tangent of a chain end, pointing along the path current chain, gap, candidate
// chain: out of the chain for the current end (end - neighbour), into it for a
// candidate (neighbour - end). A chain of one edgel has none.
bool Tangent(const ChainEnd& end, bool outward, Vector& tangent) {
  const EdgelArray& edgels = end.chain_record->pixel_edgels;
  const int64_t n = edgels.Count();
  if (n < 2) return false;
  const EdgePoint& p = edgels[end.edgel_index];
  const EdgePoint& q = edgels[end.edgel_index == 0 ? 1 : n - 2];
  tangent = outward ? Vector{p.x - q.x, p.y - q.y} : Vector{q.x - p.x, q.y - p.y};
  return true;
}

// The gradient side of the path at an end: the cross product of the direction of travel
// with the gradient direction (cos a, -sin a).
double Side(Vector tangent, double angle_value) {
  const double a = angle_value * kAngleUnitRadians;
  return -(tangent.x * std::sin(a) + tangent.y * std::cos(a));
}

// Angle between a tangent and the gap, through its cosine in thousandths. A gap of no
// length has no direction: the two ends coincide, which continues either chain as well
// as can be, so its angle is 0.
double ContinuityAngle(Vector tangent, Vector gap, double d2) {
  if (d2 == 0.0) return 0.0;
  const double tt = Dot(tangent, tangent);
  int32_t k = 0;
  if (tt != 0.0) k = SaturatingToInt32(1000.0 * Dot(tangent, gap) / std::sqrt(tt * d2));
  return std::acos(k * 0.001);
}

struct ScanSettings {
  double cosine_limit;
  double weight;
  int32_t polarity;
};

template <bool kSameChain, bool kPolarity, bool kAngle, bool kContinuity>
bool Scan(const EndPointGrid& grid, int64_t column, int64_t row, const ScanSettings& settings, const ChainEnd& current,
          ChainEnd& candidate, double& best) {
  const EdgeRecord* own = current.chain_record;
  const EdgePoint p = own->pixel_edgels[current.edgel_index];
  const int64_t own_count = own->pixel_edgels.Count();
  Vector t;
  const bool has_t = Tangent(current, true, t);
  bool accepted = false;
  for (int64_t r = row - 1; r <= row + 1; ++r) {
    for (int64_t c = column - 1; c <= column + 1; ++c) {
      for (const ChainEnd& e : grid.Cell(c, r)) {
        if (e.retired != 0) continue;
        const bool same = e.chain_record == own;
        if (same && (e.edgel_index == current.edgel_index || own_count <= 3)) continue;
        if (kSameChain && !same) continue;
        const EdgePoint& q = e.chain_record->pixel_edgels[e.edgel_index];
        const Vector gap{q.x - p.x, q.y - p.y};
        const double d2 = gap.x * gap.x + gap.y * gap.y;
        if (d2 > grid.SquaredRadius()) continue;
        Vector u;
        const bool has_u = Tangent(e, false, u);
        if constexpr (kPolarity) {
          if (has_t && has_u) {
            const double product = Side(t, current.angle_value) * Side(u, e.angle_value);
            if (settings.polarity == 1 ? !(product > 0.0) : !(product <= 0.0)) continue;
          }
        }
        if constexpr (kAngle) {
          const double limit = settings.cosine_limit;
          if (has_t && !(Dot(t, gap) >= limit * std::sqrt(Dot(t, t) * d2))) continue;
          if (has_u && !(Dot(u, gap) >= limit * std::sqrt(Dot(u, u) * d2))) continue;
        }
        double score = d2;
        if constexpr (kContinuity) {
          const double theta1 = has_t ? ContinuityAngle(t, gap, d2) : 1.0;
          const double theta2 = has_u ? ContinuityAngle(u, gap, d2) : 1.0;
          score = (theta1 * theta1 + theta2 * theta2) * (settings.weight * d2 + 1.0);
        }
        if (score < best) {
          candidate = e;
          best = score;
          accepted = true;
        }
      }
    }
  }
  return accepted;
}

using ScanRoutine = bool (*)(const EndPointGrid&, int64_t, int64_t, const ScanSettings&, const ChainEnd&, ChainEnd&,
                             double&);

// The sixteen routines, indexed by same chain * 8 + polarity * 4 + angle * 2 + continuity.
template <int... I>
constexpr std::array<ScanRoutine, sizeof...(I)> MakeScans(std::integer_sequence<int, I...>) {
  return {&Scan<(I & 8) != 0, (I & 4) != 0, (I & 2) != 0, (I & 1) != 0>...};
}
constexpr auto kScans = MakeScans(std::make_integer_sequence<int, 16>{});

}  // namespace

bool FindLinkCandidate(const EndPointGrid& grid, const ChainEnd& current, ChainEnd& candidate, double angle_tolerance,
                       double weight, int32_t polarity, int32_t candidate_mode, bool has_angle_image) {
  if (IsClosedChain(*current.chain_record)) return false;
  int64_t column = 0, row = 0;
  grid.CellOf(current, column, row);
  const double cosine_limit = std::cos(0.5 * angle_tolerance);

  // "Same chain only" means the other end of the same chain whether or not an angle
  // image is given: without this first rule it would search any end when the run has no
  // angle image, so one setting would mean two things in the engine and the
  // post-processing.
  bool same_chain = false;
  bool polarity_test = false;
  if (polarity == 3) {
    same_chain = true;
  } else if ((polarity == 0 || !has_angle_image) && candidate_mode == 0) {
  } else if (candidate_mode != 1) {
    polarity_test = true;
  } else {
    same_chain = true;
    polarity_test = polarity != 0 && has_angle_image;
  }
  const bool angle_test = cosine_limit != -1.0;
  const bool continuity = weight != -1.0;
  // A negative weight would rank farther gaps and worse continuations above nearer and
  // better ones; the weight never goes below 0.
  const ScanSettings settings{cosine_limit, weight < 0.0 ? 0.0 : weight, polarity};
  const int routine = (same_chain ? 8 : 0) + (polarity_test ? 4 : 0) + (angle_test ? 2 : 0) + (continuity ? 1 : 0);
  double best = DBL_MAX;
  return kScans[static_cast<size_t>(routine)](grid, column, row, settings, current, candidate, best);
}
