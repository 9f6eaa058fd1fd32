// The seven guided step rules and the walk they plug into.
#include "chains/guided_chaining.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "chains/chain_walk.h"

namespace {

constexpr GuidedStepTable kGuidedCandidates = {{
    // (-1, -1)
    {{{{-1, -1}, {0, -1}, {-1, 0}},
      {{-1, 0}, {0, -1}, {0, +1}},
      {{0, -1}, {-1, 0}, {+1, 0}},
      {{-1, +1}, {-1, 0}, {0, +1}},
      {{+1, -1}, {0, -1}, {+1, 0}},
      {{+1, 0}, {0, -1}, {0, +1}},
      {{0, +1}, {-1, 0}, {+1, 0}}}},
    // (0, -1)
    {{{{0, -1}, {-1, 0}, {+1, 0}},
      {{-1, -1}, {0, -1}, {-1, 0}},
      {{+1, -1}, {0, -1}, {+1, 0}},
      {{-1, 0}, {-1, +1}, {0, -1}},
      {{+1, 0}, {+1, +1}, {0, -1}},
      {{-1, +1}, {-1, 0}, {-1, 0}},
      {{+1, +1}, {+1, 0}, {+1, 0}}}},
    // (+1, -1)
    {{{{+1, -1}, {0, -1}, {+1, 0}},
      {{0, -1}, {-1, 0}, {+1, 0}},
      {{+1, 0}, {0, -1}, {0, +1}},
      {{-1, -1}, {-1, 0}, {0, -1}},
      {{+1, +1}, {+1, 0}, {0, +1}},
      {{-1, 0}, {0, -1}, {0, +1}},
      {{0, +1}, {-1, 0}, {+1, 0}}}},
    // (-1, 0)
    {{{{-1, 0}, {0, +1}, {0, -1}},
      {{-1, -1}, {-1, 0}, {0, -1}},
      {{-1, +1}, {-1, 0}, {0, +1}},
      {{0, -1}, {-1, 0}, {+1, -1}},
      {{0, +1}, {-1, 0}, {+1, +1}},
      {{+1, -1}, {0, -1}, {0, -1}},
      {{+1, +1}, {0, +1}, {0, +1}}}},
    // centre, never used
    {{}},
    // (+1, 0)
    {{{{+1, 0}, {0, -1}, {0, +1}},
      {{+1, -1}, {0, -1}, {+1, 0}},
      {{+1, +1}, {0, +1}, {+1, 0}},
      {{0, -1}, {+1, 0}, {-1, -1}},
      {{0, +1}, {+1, 0}, {-1, +1}},
      {{-1, -1}, {0, -1}, {0, -1}},
      {{-1, +1}, {0, +1}, {0, +1}}}},
    // (-1, +1)
    {{{{-1, +1}, {-1, 0}, {0, +1}},
      {{-1, 0}, {0, +1}, {0, -1}},
      {{0, +1}, {-1, 0}, {+1, 0}},
      {{-1, -1}, {0, -1}, {-1, 0}},
      {{+1, +1}, {0, +1}, {+1, 0}},
      {{0, -1}, {-1, 0}, {+1, 0}},
      {{+1, 0}, {0, -1}, {0, +1}}}},
    // (0, +1)
    {{{{0, +1}, {-1, 0}, {+1, 0}},
      {{-1, +1}, {0, +1}, {-1, 0}},
      {{+1, +1}, {0, +1}, {+1, 0}},
      {{-1, 0}, {0, +1}, {-1, -1}},
      {{+1, 0}, {0, +1}, {+1, -1}},
      {{-1, -1}, {-1, 0}, {-1, 0}},
      {{+1, -1}, {+1, 0}, {+1, 0}}}},
    // (+1, +1)
    {{{{+1, +1}, {0, +1}, {+1, 0}},
      {{+1, 0}, {0, -1}, {0, +1}},
      {{0, +1}, {+1, 0}, {-1, 0}},
      {{+1, -1}, {0, -1}, {+1, 0}},
      {{-1, +1}, {0, +1}, {-1, 0}},
      {{-1, 0}, {0, -1}, {0, +1}},
      {{0, -1}, {-1, 0}, {+1, 0}}}},
}};

// The candidates as element offsets for the map's pitch and the compared image's pitch.
struct StepOffsets {
  int64_t next;
  int64_t erase1;
  int64_t erase2;
  int64_t value;  // the candidate in the compared image
};
using GuidedStepOffsets = std::array<std::array<StepOffsets, 7>, 9>;

GuidedStepOffsets BuildGuidedStepTables(int64_t pitch, int64_t value_pitch) {
  GuidedStepOffsets offsets{};
  auto at = [pitch](GuidedOffset o) { return o.dx + o.dy * pitch; };
  for (size_t move = 0; move < 9; ++move) {
    if (move == 4) continue;
    for (size_t c = 0; c < 7; ++c) {
      const GuidedCandidate& k = kGuidedCandidates[move][c];
      offsets[move][c] = {at(k.next), at(k.erase1), at(k.erase2), k.next.dx + k.next.dy * value_pitch};
    }
  }
  return offsets;
}

// |u - v| of two values: exact in signed integers for the integer planes, in single
// precision for the float planes.
inline int64_t Distance(int64_t u, int64_t v) { return u > v ? u - v : v - u; }
inline float Distance(float u, float v) { return std::fabs(u - v); }

// An angle difference reduced by repeated subtraction of the period, so it ends in 0 to
// the period (a multiple of the period ends at the period, not at 0).
inline int64_t ReduceByPeriod(int64_t d, int64_t period) {
  while (d > period) d -= period;
  return d;
}
// Float angles lie within one turn, where this takes at most a few subtractions; a value
// far outside would make the subtractions stall on rounding (or never end for an
// infinity), so it is reduced in one exact step instead, and an infinity gives NaN,
// which is never chosen.
inline float ReduceByPeriod(float d, float period) {
  if (d > 8.0f * period) {
    d = std::fmod(d, period);
    return d == 0.0f ? period : d;
  }
  while (d > period) d -= period;
  return d;
}

// Float magnitudes are compared as integers by the Dir. Nearest Magnitude rule: each is
// truncated toward zero first. Differences of the truncated values are taken in double,
// exact for every magnitude a gradient produces.
inline double TruncatedDistance(float u, float v) {
  return std::fabs(static_cast<double>(std::trunc(u)) - static_cast<double>(std::trunc(v)));
}
inline int64_t TruncatedDistance(int64_t u, int64_t v) { return Distance(u, v); }

// Map element type E, compared value type V (its arithmetic type A).
template <class E, class V>
class GuidedStepper {
 public:
  using A = std::conditional_t<std::is_floating_point_v<V>, float, int64_t>;

  GuidedStepper(ChainWalker<E>& walker, const V* values, int64_t value_pitch, uint32_t method, uint8_t single_band)
      : walker_(walker),
        values_(values),
        value_pitch_(value_pitch),
        tables_(BuildGuidedStepTables(walker.Pitch(), value_pitch)),
        method_(method),
        limit_(single_band == 1 ? A(256) : A(128)),
        period_(single_band == 1 ? A(128) : A(64)) {}

  int64_t operator()(int64_t previous, int64_t current) {
    const auto& list = tables_[static_cast<size_t>(walker_.MoveIndex(current - previous))];
    const int64_t at = ValuePosition(current);
    const int chosen =
        method_ <= kChainNearestAngle ? ChooseByValue(list, current, at) : ChooseByDirection(list, current, at);
    if (chosen < 0) return kNoPixel;
    const StepOffsets& taken = list[static_cast<size_t>(chosen)];
    walker_.Erase(current + taken.erase1);
    walker_.Erase(current + taken.erase2);
    next_ = current + taken.next;
    next_value_ = at + taken.value;
    return next_;
  }

 private:
  // The compared image's position of the current pixel moves with the walk: it is the
  // position of the pixel the last step took, and is worked out afresh only where a half
  // starts.
  int64_t ValuePosition(int64_t current) const {
    if (current == next_) return next_value_;
    const int64_t row = current / walker_.Pitch();
    return row * value_pitch_ + (current - row * walker_.Pitch());
  }
  A Value(int64_t at) const { return static_cast<A>(values_[at]); }
  bool Marked(int64_t current, const StepOffsets& c) const { return walker_.Marked(current + c.next); }

  // Methods 1 to 3: every marked candidate in order; a later one is chosen only when its
  // score is strictly better, so equal scores keep the earlier one.
  int ChooseByValue(const std::array<StepOffsets, 7>& list, int64_t current, int64_t at) const {
    const A reference = Value(at);
    int chosen = -1;
    if (method_ == kChainMaxMagnitude) {
      A best = A(0);  // a candidate of magnitude 0 is never taken
      for (int c = 0; c < 7; ++c) {
        if (!Marked(current, list[c])) continue;
        const A v = Value(at + list[c].value);
        if (v > best) best = v, chosen = c;
      }
    } else if (method_ == kChainNearestMagnitude) {
      A best;
      if constexpr (std::is_floating_point_v<A>) {
        best = FLT_MAX;
      } else {
        best = 65535;
      }
      for (int c = 0; c < 7; ++c) {
        if (!Marked(current, list[c])) continue;
        const A d = Distance(reference, Value(at + list[c].value));
        if (d < best) best = d, chosen = c;
      }
    } else {
      A best = limit_;
      for (int c = 0; c < 7; ++c) {
        if (!Marked(current, list[c])) continue;
        const A d = ReduceByPeriod(Distance(Value(at + list[c].value), reference), period_);
        if (d < best) best = d, chosen = c;
        if (d == A(0)) break;  // the same angle: nothing can be nearer
      }
    }
    return chosen;
  }

  // Methods 4 to 7: the straight continuation whenever it is marked, else the first
  // pair (45, 90, 135 degrees) with a marked member; of a fully marked pair the rule's
  // tie-break takes one.
  int ChooseByDirection(const std::array<StepOffsets, 7>& list, int64_t current, int64_t at) const {
    if (method_ == kChainDirectional) {
      for (int c = 0; c < 7; ++c) {
        if (Marked(current, list[c])) return c;
      }
      return -1;
    }
    if (Marked(current, list[0])) return 0;
    for (int first = 1; first < 7; first += 2) {
      const bool a = Marked(current, list[first]);
      const bool b = Marked(current, list[first + 1]);
      if (a && b) return SecondWins(at, list[first], list[first + 1]) ? first + 1 : first;
      if (a) return first;
      if (b) return first + 1;
    }
    return -1;
  }

  bool SecondWins(int64_t at, const StepOffsets& first, const StepOffsets& second) const {
    const A v1 = Value(at + first.value);
    const A v2 = Value(at + second.value);
    const A reference = Value(at);
    switch (method_) {
      case kChainDirMaxMagnitude: return v2 > v1;
      case kChainDirNearestMagnitude: return TruncatedDistance(v1, reference) > TruncatedDistance(v2, reference);
      default:  // Dir. Nearest Angle
        return ReduceByPeriod(Distance(v1, reference), period_) > ReduceByPeriod(Distance(v2, reference), period_);
    }
  }

  ChainWalker<E>& walker_;
  const V* values_;
  int64_t value_pitch_;
  GuidedStepOffsets tables_;
  int64_t next_ = kNoPixel;  // the pixel the last step took, and its compared position
  int64_t next_value_ = 0;
  uint32_t method_;
  A limit_;
  A period_;
};

bool ComparesAngles(uint32_t method) { return method == kChainNearestAngle || method == kChainDirNearestAngle; }

template <class E, class V>
void ChainGuided(SeedAddresses seeds, const ChainingPlanes& planes, int64_t n, EdgeSet& set, uint32_t method,
                 int32_t correction_class, uint8_t single_band, const SubpixelCorrectionTable* table,
                 const void* values, int64_t value_pitch) {
  ChainWalker<E> walker(planes, GetPointBuffer(set).data(), correction_class, table);
  GuidedStepper<E, V> step(walker, static_cast<const V*>(values), value_pitch, method, single_band);
  WalkChains(seeds, planes, n, set, walker, step);
}

void ChainGuidedPlanes(SeedAddresses seeds, const ChainingPlanes& planes, int64_t n, EdgeSet& set, uint32_t method,
                       int32_t correction_class, uint8_t single_band, const SubpixelCorrectionTable* table) {
  const bool angles = ComparesAngles(method);
  const void* values = angles ? planes.angle : planes.magnitude;
  if (values == nullptr) return;  // nothing to compare: no chain
  const int64_t value_pitch =
      angles ? AnglePitch(planes) : (planes.magnitude_pitch == 0 ? planes.pitch : planes.magnitude_pitch);
  if (planes.float_mode) {
    ChainGuided<float, float>(seeds, planes, n, set, method, correction_class, single_band, table, values, value_pitch);
  } else if (angles) {
    ChainGuided<uint8_t, uint8_t>(seeds, planes, n, set, method, correction_class, single_band, table, values,
                                  value_pitch);
  } else {
    ChainGuided<uint8_t, uint16_t>(seeds, planes, n, set, method, correction_class, single_band, table, values,
                                   value_pitch);
  }
}

}  // namespace

const GuidedStepTable& GuidedCandidates() { return kGuidedCandidates; }

void ChainEdgelsByValue(SeedAddresses seeds, const ChainingPlanes& planes, int64_t edgel_count, EdgeSet& set,
                        uint32_t method, int32_t correction_class, uint8_t single_band,
                        const SubpixelCorrectionTable* table) {
  if (method < kChainMaxMagnitude || method > kChainNearestAngle) return;
  ChainGuidedPlanes(seeds, planes, edgel_count, set, method, correction_class, single_band, table);
}

void ChainEdgelsDirectional(SeedAddresses seeds, const ChainingPlanes& planes, int64_t edgel_count, EdgeSet& set,
                            uint32_t method, int32_t correction_class, uint8_t single_band,
                            const SubpixelCorrectionTable* table) {
  if (method < kChainDirectional || method > kChainDirNearestAngle) return;
  ChainGuidedPlanes(seeds, planes, edgel_count, set, method, correction_class, single_band, table);
}
