// Per-edgel and per-vertex arrays of a result.
#include "context/edgel_arrays.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "result/edge_extent.h"
#include "features/edge_statistics.h"
#include "framework/conversions.h"
#include "result/edge_selection.h"
#include "context/feature_values.h"
#include "result/result_state.h"
#include "context/result_vocabulary.h"
#include "result/typed_output.h"

namespace {

// What a component is, for the integer conversion.
enum class Kind { kCoordinate, kValue, kInteger };

// The enumerators from kPosition on have no case of their own in KindOf and count as integers
// there. A new component that is a coordinate or a real value needs a case in KindOf as well as in
// ComponentAt.
enum Component { kX, kY, kMagnitude, kAngle, kSegmentValue, kPosition, kEdgelIndex, kChainCode };

// Only the first count entries of parts are meaningful. The unused ones are zero-initialized and
// so read as kX.
struct ArrayLayout {
  bool per_vertex;
  int count;
  std::array<Component, 4> parts;
};

// Components of array codes 0 to 20.
constexpr std::array<ArrayLayout, 21> kLayouts{{
    {false, 1, {kX}},
    {false, 1, {kY}},
    {false, 2, {kX, kY}},
    {false, 1, {kMagnitude}},
    {false, 1, {kAngle}},
    {false, 2, {kMagnitude, kAngle}},
    {false, 4, {kX, kY, kMagnitude, kAngle}},
    {false, 3, {kX, kY, kMagnitude}},
    {false, 3, {kX, kY, kAngle}},
    {false, 1, {kChainCode}},
    {true, 1, {kX}},
    {true, 1, {kY}},
    {true, 1, {kSegmentValue}},
    {true, 2, {kX, kY}},
    {true, 3, {kX, kY, kSegmentValue}},
    {false, 1, {kPosition}},
    {true, 1, {kPosition}},
    {true, 1, {kEdgelIndex}},
    {true, 1, {kMagnitude}},
    {true, 1, {kAngle}},
    {true, 2, {kMagnitude, kAngle}},
}};

Kind KindOf(Component c) {
  switch (c) {
    case kX:
    case kY: return Kind::kCoordinate;
    case kMagnitude:
    case kAngle:
    case kSegmentValue: return Kind::kValue;
    default: return Kind::kInteger;
  }
}

// Stops at count because the unused parts read as kX; scanning all four would report coordinates
// for a magnitude array.
bool HasCoordinates(const ArrayLayout& layout) {
  return std::any_of(layout.parts.begin(), layout.parts.begin() + layout.count,
                     [](Component c) { return c == kX || c == kY; });
}

bool IsIncluded(int64_t index) { return index == kIndexIncluded || index == kIndexIncludedAlias; }

// Moves the value half a unit away from zero, so that the truncation that follows rounds to the
// nearest integer: 2.6 becomes 3.1 and then 3, -2.6 becomes -3.1 and then -3.
double RoundedHalf(double v) { return v > 0.0 ? v + 0.5 : v - 0.5; }

// Writes element after element at the output width.
class Sink {
 public:
  // This form converts each element to the output type and writes it to the caller's memory, which
  // must have room for every element; no bound is checked.
  Sink(void* out, int output_type) : bytes_(static_cast<unsigned char*>(out)), type_(output_type) {}
  // This form collects the elements as unconverted doubles, which is what WriteStatistics needs.
  explicit Sink(std::vector<double>* values) : values_(values) {}

  void Put(double v, Kind kind) {
    if (values_ != nullptr) {
      values_->push_back(v);
      return;
    }
    const bool wide = type_ == kOutputInt64 || type_ == kOutputInt64Truncating;
    if (type_ == kOutputInt32 || wide) {
      // For integer outputs coordinates are rounded and other components are truncated: an x of
      // 12.6 is stored as 13, a magnitude of 12.6 as 12.
      const double t = kind == Kind::kCoordinate ? RoundedHalf(v) : v;
      const int64_t i = wide ? TruncateToInt64(t) : TruncateToInt32(t);
      StoreIntegerValue(bytes_, type_, i);
    } else {
      std::memcpy(bytes_, &v, sizeof v);
    }
    bytes_ += OutputElementSize(type_);
  }

 private:
  unsigned char* bytes_ = nullptr;
  int type_ = kOutputDouble;
  std::vector<double>* values_ = nullptr;
};

// A missing attribute block, a negative index or an index past the stored values gives 0, so an
// edge without values still fills its elements.
double AttributeAt(const EdgeRecord& r, int slot, int64_t i) {
  if (!r.attributes || i < 0) {
    return 0.0;
  }
  const auto& a = r.attributes->slots[static_cast<size_t>(slot)];
  return i < static_cast<int64_t>(a.size()) ? a[static_cast<size_t>(i)] : 0.0;
}

// Coordinates come from whichever view the edge has current, so the caller must select pixel or
// world edgels first. Attributes are read by the same edgel index in either view.
double ComponentAt(const EdgeRecord& r, Component c, int64_t edgel, double segment_value, int64_t position) {
  const EdgelArray& e = *r.current_view;
  const bool inside = edgel >= 0 && edgel < e.Count();
  switch (c) {
    case kX: return inside ? e[edgel].x : 0.0;
    case kY: return inside ? e[edgel].y : 0.0;
    case kMagnitude: return AttributeAt(r, kAttributeSlotMagnitude, edgel);
    case kAngle: return AttributeAt(r, kAttributeSlotAngle, edgel);
    case kSegmentValue: return segment_value;
    case kPosition: return static_cast<double>(position);
    case kEdgelIndex: return static_cast<double>(edgel);
    default: return 0.0;
  }
}

void WriteChainCodes(const EdgeRecord& r, Sink& sink) {
  // ComputeChainCodes writes one code even for an edge without edgels, hence the minimum size of
  // 1.
  std::vector<int64_t> codes(static_cast<size_t>(std::max<int64_t>(r.pixel_edgels.Count(), 1)));
  ComputeChainCodes(r, codes.data());
  for (int64_t c : codes) {
    sink.Put(static_cast<double>(c), Kind::kInteger);
  }
}

// The elements of one edge; position is the edge's position among the included edges.
void WriteEdge(const EdgeRecord& r, const ArrayLayout& layout, int64_t position, Sink& sink) {
  // Writes the components of one element side by side, so an x and y layout comes out as x0, y0,
  // x1, y1. WriteStatistics relies on this order to separate them again.
  const auto put_all = [&](int64_t edgel, double segment_value) {
    for (int c = 0; c < layout.count; ++c) {
      const Component part = layout.parts[static_cast<size_t>(c)];
      sink.Put(ComponentAt(r, part, edgel, segment_value, position), KindOf(part));
    }
  };
  if (!layout.per_vertex) {
    // Chain codes depend on pairs of neighbouring edgels, so they are computed for the whole edge
    // instead of through ComponentAt.
    if (layout.parts[0] == kChainCode) {
      WriteChainCodes(r, sink);
      return;
    }
    for (int64_t i = 0; i < r.EdgelCount(); ++i) {
      put_all(i, 0.0);
    }
    return;
  }
  // An edge without an approximation contributes no vertices, not zeros.
  if (!r.approximation) {
    return;
  }
  const auto& segments = r.approximation->segments;
  // Each segment contributes only its start vertex, since its end is the start of the next one.
  // Three segments give four vertices on an open chain and three on a closed one.
  for (const ApproximationSegment& s : segments) {
    put_all(s.vertex_start, s.shape_value);
  }
  double closed = 0.0;
  IsClosedContour(r, closed);
  if (!segments.empty() && closed == 0.0) {
    put_all(segments.back().vertex_end, 0.0);  // the closing vertex of an open chain
  }
}

// A linear search that returns -1 for an edge that is not included; that -1 is then what the
// position component holds for such an edge.
int64_t IncludedPositionOfLabel(const EdgeResult& result, int64_t label) {
  const auto it = std::find(result.included_labels.begin(), result.included_labels.end(), label);
  return it == result.included_labels.end() ? -1 : static_cast<int64_t>(it - result.included_labels.begin());
}

// Writes the array for the scope; 3 for a bad position or label.
int WriteArray(EdgeResult& result, int array_code, int64_t index, bool by_label, Sink& sink) {
  const ArrayLayout& layout = kLayouts[static_cast<size_t>(array_code)];
  EdgeSet& set = *result.edge_set;
  // Coordinates follow the output units: pixel edgels when they differ from the stored
  // ones, else the world edgels.
  const bool units = HasCoordinates(layout);
  const bool world = !ResultUsesPixelUnits(result);
  if (IsIncluded(index)) {
    if (units) {
      // Switches the view of the whole set once, before the loop, and leaves it that way. Layouts
      // without coordinates skip this.
      SelectEdgelView(set, world ? kEdgelViewWorld : kEdgelViewPixel);
    }
    for (size_t i = 0; i < result.included_positions.size(); ++i) {
      WriteEdge(GetLiveEdge(set.pool, result.included_positions[i]), layout, static_cast<int64_t>(i), sink);
    }
    return 0;
  }
  const int64_t live = ResolveEdge(result, index, by_label);
  if (live < 0) {
    return 3;
  }
  EdgeRecord& r = GetLiveEdge(set.pool, live);
  const int64_t position = IncludedPositionOfLabel(result, r.label);
  if (!units) {
    WriteEdge(r, layout, position, sink);
    return 0;
  }
  // Remembers which view the edge had, because writing a single edge switches only that edge and
  // must put its view back afterwards.
  const bool own_world = r.HasWorldEdgels() && r.current_view == r.world_edgels;
  r.current_view = world ? r.world_edgels : &r.pixel_edgels;
  WriteEdge(r, layout, position, sink);
  r.current_view = own_world ? r.world_edgels : &r.pixel_edgels;
  return 0;
}

// One statistic per component, to consecutive elements of out; the components after the
// first only when more_outputs is set.
int WriteStatistics(EdgeResult& result, int array_code, int64_t index, bool by_label, int output_type, void* out,
                    int statistic, bool more_outputs) {
  // The array is first collected as doubles, so the statistic is taken over unrounded values and
  // only its result is converted to the output type.
  std::vector<double> values;
  Sink collect(&values);
  const int status = WriteArray(result, array_code, index, by_label, collect);
  if (status != 0) {
    return status;
  }
  const ArrayLayout& layout = kLayouts[static_cast<size_t>(array_code)];
  const int components = more_outputs ? layout.count : 1;
  auto* bytes = static_cast<unsigned char*>(out);
  for (int c = 0; c < components; ++c) {
    std::vector<double> part;
    // Picks one component out of the interleaved values by stepping over the others: with two per
    // element, component 1 takes the values at 1, 3, 5 and so on.
    for (size_t i = static_cast<size_t>(c); i < values.size(); i += static_cast<size_t>(layout.count)) {
      part.push_back(values[i]);
    }
    const Component kind = layout.parts[static_cast<size_t>(c)];
    // The components' results lie one output element apart, and coordinates are rounded as
    // positions, everything else as values.
    StoreRoundedValue(bytes + c * OutputElementSize(output_type), output_type,
                      ComputeStatisticOfValues(statistic, part),
                      (kind == kX || kind == kY) ? kRoundPosition : kRoundValue);
  }
  return 0;
}

bool EdgeHoldsValues(const EdgeRecord& r, int slot) {
  return r.attributes && !r.attributes->slots[static_cast<size_t>(slot)].empty();
}

// Also true when no edge is excluded, so a caller that needs at least one such edge must test for
// the empty list itself.
bool EveryExcludedHolds(EdgeResult& result, int slot) {
  EdgeSet& set = *result.edge_set;
  return std::all_of(result.excluded_positions.begin(), result.excluded_positions.end(),
                     [&](int64_t p) { return EdgeHoldsValues(GetLiveEdge(set.pool, p), slot); });
}

}  // namespace

// The codes array must hold one element per edgel, and at least one even for an empty edge. Steps
// are taken between edgels rounded to whole pixels.
void ComputeChainCodes(const EdgeRecord& record, int64_t* codes) {
  // [dx + 1][dy + 1]
  static constexpr int64_t kChainCodeTable[3][3] = {{3, 4, 5}, {2, 8, 6}, {1, 0, 7}};
  const EdgelArray& e = record.pixel_edgels;
  const int64_t n = e.Count();
  if (n <= 1) {
    codes[0] = 8;
    return;
  }
  // Only the sign of the move between rounded coordinates counts: 10.4 to 10.6 goes from 10 to 11
  // and gives 1, and a jump of several pixels gives 1 as well.
  const auto step = [](double a, double b) {
    const double d = std::trunc(b + 0.5) - std::trunc(a + 0.5);
    return d > 0.0 ? 1 : (d < 0.0 ? -1 : 0);
  };
  for (int64_t i = 1; i < n; ++i) {
    const int dx = step(e[i - 1].x, e[i].x);
    const int dy = step(e[i - 1].y, e[i].y);
    // A move from (10, 10) to (11, 9) has dx 1 and dy -1 and reads row 2, column 0, which is code
    // 1.
    codes[i - 1] = kChainCodeTable[dx + 1][dy + 1];
  }
  codes[n - 1] = 8;
}

int DispatchEdgelArray(EdgeResult& result, int64_t type, int64_t index, bool by_label, int output_type, void* out,
                       int statistic, bool more_outputs) {
  // A type that has no array code is refused with 7 before anything is written.
  const int array_code = ArrayCodeOfResultType(type);
  if (array_code < 0) {
    return 7;
  }
  if (statistic == 0) {
    Sink sink(out, output_type);
    return WriteArray(result, array_code, index, by_label, sink);
  }
  int64_t first = 0;
  int64_t second = 0;
  // The element count is asked for first, because a statistic of no values is not defined; with
  // none, the call succeeds and leaves the output untouched.
  ResultElementCounts(result, type, index, by_label, &first, &second);
  if (first == 0) {
    return 0;
  }
  return WriteStatistics(result, array_code, index, by_label, output_type, out, statistic, more_outputs);
}

int DispatchTwoOutputArray(EdgeResult& result, int64_t type, int64_t index, bool by_label, int output_type, void* first,
                           void* second, int statistic) {
  int64_t components[4];
  ArrayComponents(type, components);
  int status = DispatchEdgelArray(result, components[0], index, by_label, output_type, first, statistic);
  // The second array is written only after the first succeeded, so a bad position or label leaves
  // the second output untouched.
  if (status == 0 && second != nullptr) {
    status = DispatchEdgelArray(result, components[1], index, by_label, output_type, second, statistic);
  }
  return status;
}

// The item state answers for the set as a whole. Where it does not settle the matter, the edges
// concerned are asked whether they hold values themselves.
int CheckEdgelAttributeAvailable(EdgeResult& result, int64_t type, int64_t index, bool by_label) {
  const int item = type == 36 ? kItemEdgelMagnitudes : kItemEdgelAngles;
  const int slot = type == 36 ? kAttributeSlotMagnitude : kAttributeSlotAngle;
  const int32_t state = result.item_states[static_cast<size_t>(item)];
  if (IsIncluded(index)) {
    return (state == kItemIncluded || state == kItemAll) ? 0 : 2;
  }
  if (index == kIndexAll) {
    if (state == kItemAll) {
      return 0;
    }
    // With values computed for the included edges only, the request can still be met if every
    // excluded edge happens to hold its own.
    return (state == kItemIncluded && EveryExcludedHolds(result, slot)) ? 0 : 2;
  }
  if (index == kIndexExcluded) {
    if (state == kItemAll) {
      return 0;
    }
    // The check below would pass on an empty list, so this case is answered first.
    if (result.excluded_positions.empty()) {
      return 2;
    }
    return EveryExcludedHolds(result, slot) ? 0 : 2;
  }
  // Tested before the edge is looked up, so an unknown label gives 2 here and not 3.
  if (state == kItemNone) {
    return 2;
  }
  const int64_t live = ResolveEdge(result, index, by_label);
  if (live < 0) {
    return 3;
  }
  if (state == kItemIncluded || state == kItemAll) {
    return 0;
  }
  // In the remaining states the edge's own stored values decide.
  return EdgeHoldsValues(GetLiveEdge(result.edge_set->pool, live), slot) ? 0 : 2;
}

int CheckEdgelArrayAvailable(EdgeResult& result, int64_t type, int64_t index, bool by_label) {
  int64_t components[4];
  const int count = ArrayComponents(type, components);
  const bool approximated = result.approximation_state == kItemIncluded || result.approximation_state == kItemAll;
  bool needs_approximation = false;
  bool attribute_vertex = false;
  for (int c = 0; c < count; ++c) {
    const int64_t part = components[c];
    // Types 63 and 64 are attribute values at vertices and need both the approximation and the
    // per-edgel values; other vertex types need the approximation alone.
    if (part == 63 || part == 64) {
      attribute_vertex = true;
    } else if (IsVertexArrayType(part)) {
      needs_approximation = true;
    }
  }
  if (attribute_vertex) {
    for (int c = 0; c < count; ++c) {
      // Type 63 is checked as magnitudes (36), anything else as angles (258). Any failure is
      // reported as 2, even when the check returned 3 for a bad edge.
      if (CheckEdgelAttributeAvailable(result, components[c] == 63 ? 36 : 258, index, by_label) != 0) {
        return 2;
      }
    }
    return approximated ? 0 : 2;
  }
  if (needs_approximation) {
    return CheckResultAvailable(result, index, by_label, result.approximation_state, &result.approximation_flags);
  }
  if (type == 58) {
    return CheckResultAvailable(result, index, by_label, static_cast<uint32_t>(result.item_states[9]),
                                static_cast<const std::vector<uint32_t>*>(nullptr));
  }
  // Plain coordinates need nothing computed and pass without a look at the index; a bad position
  // or label is only found when WriteArray resolves it.
  for (int c = 0; c < count; ++c) {
    if (components[c] == 36 || components[c] == 258) {
      const int status = CheckEdgelAttributeAvailable(result, components[c], index, by_label);
      if (status != 0) {
        return status;
      }
    }
  }
  return 0;
}
