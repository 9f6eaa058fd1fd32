// Selection by subset, by feature condition and by position.
#include "context/edge_select.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "result/edge_extent.h"
#include "features/feature_slots.h"
#include "result/edge_selection.h"
#include "context/edge_sort.h"
#include "features/pixel_unit_values.h"
#include "result/output_units.h"
#include "result/result_state.h"
#include "context/result_vocabulary.h"

namespace {

// Doubles as the mark for an unbounded side: coordinates clamped to it stay finite, and
// BoxNearWindow skips a window side that equals it.
constexpr double kLargest = std::numeric_limits<double>::max();
// Beyond this search distance its square no longer fits a double.
constexpr double kLargestSquarableDistance = 1.2e154;

// NaN is tested first because std::clamp would hand it back unchanged. Infinities come back
// finite, so the later x - d cannot become infinity minus infinity, which is NaN.
double ClampCoordinate(double c) {
  if (std::isnan(c)) return kLargest;
  return std::clamp(c, -kLargest, kLargest);
}

// Public conditions 1 to 8 become internal 0 to 7; include only tests the negated
// condition, because it excludes the edges that fail the condition.
int InternalCondition(int64_t condition, bool negated) {
  // Indexed by the public condition, so the caller must have checked that it lies in 0 to 8.
  // Condition 5 (value > first) maps to 4 plainly and to 7 (value <= first) negated. Entry 0 gives
  // -1, which MeetsCondition answers with false.
  constexpr int kPlain[9] = {-1, 0, 1, 2, 3, 4, 5, 6, 7};
  constexpr int kNegated[9] = {-1, 1, 0, 3, 2, 7, 6, 5, 4};
  return negated ? kNegated[condition] : kPlain[condition];
}

// The subset whose feature values an operation reads.
int64_t SubsetOfOperation(int64_t operation) {
  // The two only forms include every edge before they test, so the values of excluded edges are
  // read as well.
  if (operation == kSelectIncludeOnly || operation == kSelectExcludeOnly) return kSelectAllEdges;
  return operation == kSelectInclude ? kSelectExcludedEdges : kSelectIncludedEdges;
}

// Selection by one of the three subsets; false when the operation changes nothing.
bool SelectSubset(EdgeResult& result, int64_t operation, int64_t subset) {
  EdgeSet& set = *result.edge_set;
  const bool include = operation == kSelectInclude || operation == kSelectIncludeOnly;
  if (subset == kSelectAllEdges) {
    if (operation == kSelectDelete) {
      // The included edges go first. The excluded ones are then collected by a new walk over the
      // pool, not from a position list made before the first delete.
      DeleteResultEdges(result, result.included_positions);
      RebuildEdgeLists(result);
      ChangeWholeSelection(result, 4);
    } else if (include) {
      IncludeEdges(set, kAllEdges);
    } else {
      ExcludeEdges(set, kAllEdges);
    }
    return true;
  }
  const bool of_included = subset == kSelectIncludedEdges;
  if (operation == kSelectDelete) {
    DeleteResultEdges(result, of_included ? result.included_positions : result.excluded_positions);
    return true;
  }
  // Including the included edges or excluding the excluded ones changes nothing; the
  // other plain form moves every edge to the other side, the other only form inverts.
  const bool towards_included = operation == kSelectInclude || operation == kSelectIncludeOnly;
  // Example: include only on the excluded subset does not stop here and inverts, so the formerly
  // excluded edges end up included and the others excluded. Exclude only on the included subset
  // gives the same result.
  if (towards_included == of_included) return false;
  if (operation == kSelectInclude)
    IncludeEdges(set, kAllEdges);
  else if (operation == kSelectExclude)
    ExcludeEdges(set, kAllEdges);
  else
    InvertSelection(set, kAllEdges);
  return true;
}

// True when the edge with this value meets the test; label equality marks one edge only.
template <typename Visit>
void ForEachMeeting(EdgeResult& result, int feature_index, int internal_condition, double first, double second,
                    const std::vector<int64_t>& candidates, Visit visit) {
  EdgeSet& set = *result.edge_set;
  // Index 0 is the label, which is read from the record itself, so it needs no stored value array.
  if (feature_index == 0) {
    for (int64_t position : candidates) {
      const auto label = static_cast<double>(GetLiveEdge(set.pool, position).label);
      if (!MeetsCondition(internal_condition, label, first, second)) continue;
      visit(position);
      if (internal_condition == 2) return;
    }
    return;
  }
  // Without stored values no edge is visited, not even for the negative conditions 1 and 3.
  if (result.feature_values[static_cast<size_t>(feature_index)].empty()) return;
  // The array is indexed by label, while candidates are live positions. Each position therefore
  // goes through its record's label, and a label outside the array is passed over.
  const std::vector<double> values = SelectionFeatureValues(result, feature_index, candidates);
  for (int64_t position : candidates) {
    const int64_t label = GetLiveEdge(set.pool, position).label;
    if (label < 0 || label >= static_cast<int64_t>(values.size())) continue;
    if (MeetsCondition(internal_condition, values[static_cast<size_t>(label)], first, second)) visit(position);
  }
}

// ---- positional searches ----

struct SearchWindow {
  // The searched point, already clamped by SelectByPosition.
  double x = 0.0;
  double y = 0.0;
  double x_low = 0.0, x_high = 0.0, y_low = 0.0, y_high = 0.0;
  // Largest squared distance at which an edgel still counts as found; the limit itself is
  // included.
  double squared_limit = 0.0;
};

// Builds the square used to reject edges by their box and the squared radius used on edgels. With
// x = 10, y = 20 and a search distance of 3, x runs from 7 to 13, y from 17 to 23, and the squared
// limit is 9.
SearchWindow WindowAround(const EdgeResult& result, double x, double y) {
  const double d = result.search_distance;
  SearchWindow w;
  w.x = x;
  w.y = y;
  w.x_low = ClampCoordinate(x - d);
  w.x_high = ClampCoordinate(x + d);
  w.y_low = ClampCoordinate(y - d);
  w.y_high = ClampCoordinate(y + d);
  // Squaring a larger distance would overflow to infinity. The largest double keeps the limit
  // finite, so an edgel whose own squared distance overflows still fails the test.
  w.squared_limit = d > kLargestSquarableDistance ? kLargest : d * d;
  return w;
}

struct Box {
  double x_max = 0.0, y_max = 0.0, x_min = 0.0, y_min = 0.0;
};

// The stored box features when the box group is computed for the candidates, else the
// box of the edgels.
Box BoxOf(const EdgeResult& result, const EdgeRecord& edge, bool stored) {
  // Reads by label from four separate arrays, hence the four size tests. The caller vouches
  // through `stored` that the values are computed for this edge; in the other cases the edgels are
  // walked.
  Box b;
  const auto label = static_cast<size_t>(edge.label);
  if (stored && label < result.feature_values[kSlotBoxXMax].size() &&
      label < result.feature_values[kSlotBoxYMax].size() && label < result.feature_values[kSlotBoxXMin].size() &&
      label < result.feature_values[kSlotBoxYMin].size()) {
    b.x_max = result.feature_values[kSlotBoxXMax][label];
    b.y_max = result.feature_values[kSlotBoxYMax][label];
    b.x_min = result.feature_values[kSlotBoxXMin][label];
    b.y_min = result.feature_values[kSlotBoxYMin][label];
    return b;
  }
  ComputeEdgeBoundingBox(edge, b.x_max, b.y_max, b.x_min, b.y_min);
  return b;
}

// Touching sides count as meeting: a box from x = 13 to 20 meets a window from 7 to 13. This is a
// cheap rejection, and the edgel distances still decide.
bool BoxMeetsWindow(const Box& b, const SearchWindow& w) {
  return b.x_min <= w.x_high && b.x_max >= w.x_low && b.y_min <= w.y_high && b.y_max >= w.y_low;
}

// a > b beyond the relative tolerance 1e-13 of the larger magnitude.
bool BeyondTolerance(double a, double b) {
  // Near 1000 the tolerance is about 1e-10, so 1000.00000000005 is not beyond 1000. It shrinks
  // with the operands, so any normal positive value is beyond 0.
  const double t = 1e-13 * std::max(std::fabs(a), std::fabs(b));
  return a > b + t;
}

// The tolerant form of the box test; a window side clamped to the largest double is not
// tested.
bool BoxNearWindow(const Box& b, const SearchWindow& w) {
  if (w.y_high != kLargest && BeyondTolerance(b.y_min, w.y_high)) return false;
  if (w.y_low != -kLargest && BeyondTolerance(w.y_low, b.y_max)) return false;
  if (w.x_low != -kLargest && BeyondTolerance(w.x_low, b.x_max)) return false;
  if (w.x_high != kLargest && BeyondTolerance(b.x_min, w.x_high)) return false;
  return true;
}

// Left squared to spare a square root per edgel; it must be compared with squared_limit or another
// squared distance.
double SquaredDistance(const EdgePoint& p, const SearchWindow& w) {
  const double dx = p.x - w.x;
  const double dy = p.y - w.y;
  return dx * dx + dy * dy;
}

// The last edgel with the smallest squared distance not above `best`; -1 when none.
int64_t ClosestEdgel(const EdgeRecord& edge, const SearchWindow& w, double& best) {
  // `best` is both the limit on entry and the result on exit. With 9 passed in and squared
  // distances 16, 4, 4, the answer is index 2 and `best` becomes 4. If nothing is found, `best` is
  // unchanged.
  int64_t found = -1;
  // Distances are taken in whichever view is current, so SelectByPosition must switch the view
  // before any search runs.
  const EdgelArray& edgels = *edge.current_view;
  for (int64_t j = 0; j < edgels.Count(); ++j) {
    const double d2 = SquaredDistance(edgels[j], w);
    // The equality lets an edgel exactly on the limit count and lets later ties win. A NaN
    // distance fails the comparison.
    if (d2 <= best) {
      best = d2;
      found = j;
    }
  }
  return found;
}

// Include looks at excluded edges and the only forms at all edges, so they need the box group
// computed for every edge. Plain exclude and delete read included edges, for which the narrower
// state is enough.
bool StoredBoxFor(const EdgeResult& result, int64_t operation) {
  const int32_t state = result.feature_states[kSlotBoxGroup];
  if (operation == kSelectInclude || operation == kSelectIncludeOnly || operation == kSelectExcludeOnly)
    return state == kFeatureComputedForAll;
  return state == kFeatureComputedForIncluded || state == kFeatureComputedForAll;
}

// Stores the found edgel index of an edge in the closest-edgel slot.
void StoreClosestEdgel(EdgeResult& result, int64_t label, int64_t edgel) {
  // The arrays grow to cover every label handed out so far, not just this one. The new entries are
  // flagged missing, so their 0.0 is not taken for a found index.
  auto& values = result.feature_values[kNearestEdgelSlot];
  auto& flags = result.computed_flags[kNearestEdgelSlot];
  const auto needed = static_cast<size_t>(std::max<int64_t>(result.edge_set->next_label, label + 1));
  if (values.size() < needed) values.resize(needed, 0.0);
  if (flags.size() < needed) flags.resize(needed, kFeatureValueMissing);
  values[static_cast<size_t>(label)] = static_cast<double>(edgel);
  flags[static_cast<size_t>(label)] = kFeatureValueComputed;
}

// State 2 when every included edge holds a closest edgel, else 1.
void SettleClosestEdgelState(EdgeResult& result) {
  // Reads the included flags from the records, so it must run after the search has moved its
  // edges. With no included edge the state stays computed for included.
  EdgeSet& set = *result.edge_set;
  const auto& flags = result.computed_flags[kNearestEdgelSlot];
  int32_t state = kFeatureComputedForIncluded;
  for (int64_t i = 0; i < GetLiveEdgeCount(set); ++i) {
    const EdgeRecord& edge = GetLiveEdge(set.pool, i);
    if (edge.included == 0) continue;
    const auto label = static_cast<size_t>(edge.label);
    if (label >= flags.size() || flags[label] != kFeatureValueComputed) {
      state = kFeatureRequested;
      break;
    }
  }
  result.feature_states[kNearestEdgelSlot] = state;
}

// The rebuild matters because SelectCandidates reads the position lists, which must name every
// edge before an only form starts its search.
void IncludeAllAndRebuild(EdgeResult& result) {
  IncludeEdges(*result.edge_set, kAllEdges);
  RebuildEdgeLists(result);
}

// Finds one edge over all candidates, then moves it and records its closest edgel. An only form
// first includes everything, so that all edges compete.
void SelectClosestEdge(EdgeResult& result, int64_t operation, const SearchWindow& w) {
  EdgeSet& set = *result.edge_set;
  const bool only = !IsNotOnly(operation);
  if (only) IncludeAllAndRebuild(result);
  const bool stored = StoredBoxFor(result, operation);
  // Shared by all candidates: each hit lowers it, so a later edge must be at least as close to
  // replace the current one. Between equally close edges the later candidate wins.
  double best = w.squared_limit;
  int64_t found_position = -1;
  int64_t found_edgel = -1;
  for (int64_t position : SelectCandidates(result, operation)) {
    const EdgeRecord& edge = GetLiveEdge(set.pool, position);
    if (!BoxMeetsWindow(BoxOf(result, edge, stored), w)) continue;
    const int64_t edgel = ClosestEdgel(edge, w, best);
    if (edgel >= 0) {
      found_position = position;
      found_edgel = edgel;
    }
  }
  // Done after the search and before the test for a hit, so include only leaves no edge included
  // when nothing is in reach.
  if (operation == kSelectIncludeOnly) ExcludeEdges(set, kAllEdges);
  if (found_position < 0) return;
  const bool include = operation == kSelectInclude || operation == kSelectIncludeOnly;
  SetEdgeIncluded(set, found_position, include);
  StoreClosestEdgel(result, GetLiveEdge(set.pool, found_position).label, found_edgel);
  SettleClosestEdgelState(result);
}

// Moves every candidate with an edgel in reach, unlike the closest search, which moves one. The
// box test here is the tolerant one, so rounding at a window side does not drop an edge before its
// edgels are measured.
void SelectEdgesNearPoint(EdgeResult& result, int64_t operation, const SearchWindow& w) {
  EdgeSet& set = *result.edge_set;
  if (!IsNotOnly(operation)) IncludeAllAndRebuild(result);
  // The list is taken before include only excludes everything; the loop then includes the hits
  // again one by one.
  const std::vector<int64_t> candidates = SelectCandidates(result, operation);
  if (operation == kSelectIncludeOnly) ExcludeEdges(set, kAllEdges);
  const bool stored = StoredBoxFor(result, operation);
  const bool include = operation == kSelectInclude || operation == kSelectIncludeOnly;
  bool any = false;
  for (int64_t position : candidates) {
    const EdgeRecord& edge = GetLiveEdge(set.pool, position);
    if (!BoxNearWindow(BoxOf(result, edge, stored), w)) continue;
    // Starts from the full limit for each edge, since edges do not compete here. The value found
    // is that edge's own closest edgel.
    double best = w.squared_limit;
    const int64_t edgel = ClosestEdgel(edge, w, best);
    if (edgel < 0) continue;
    SetEdgeIncluded(set, position, include);
    StoreClosestEdgel(result, edge.label, edgel);
    any = true;
  }
  if (any) SettleClosestEdgelState(result);
}

// Gathers positions during the walk and deletes once at the end, so no position or record
// reference in use is disturbed by a delete.
void DeleteNearPoint(EdgeResult& result, const SearchWindow& w, bool closest_only) {
  EdgeSet& set = *result.edge_set;
  const bool stored = StoredBoxFor(result, kSelectDelete);
  std::vector<int64_t> doomed;
  double closest = w.squared_limit;
  for (int64_t position : result.included_positions) {
    const EdgeRecord& edge = GetLiveEdge(set.pool, position);
    if (!BoxMeetsWindow(BoxOf(result, edge, stored), w)) continue;
    if (closest_only) {
      // `closest` carries over from edge to edge, so each hit is at least as close as the one
      // before and replaces it. At most one position is left.
      if (ClosestEdgel(edge, w, closest) >= 0) doomed.assign(1, position);
    } else {
      double best = w.squared_limit;
      if (ClosestEdgel(edge, w, best) >= 0) doomed.push_back(position);
    }
  }
  DeleteResultEdges(result, doomed);
}

}  // namespace

// Accepts each code from include to delete as a plain operation, plus the two only forms, whose
// codes are tested separately.
bool IsSelectOperation(int64_t operation) {
  return (operation >= kSelectInclude && operation <= kSelectDelete) || operation == kSelectIncludeOnly ||
         operation == kSelectExcludeOnly;
}

bool IsSubsetCriterion(int64_t criterion) {
  return criterion == kSelectAllEdges || criterion == kSelectIncludedEdges || criterion == kSelectExcludedEdges;
}

// For the only forms the included list is the right one only after IncludeAllAndRebuild has made
// it complete. The list is returned by value, so callers can change the selection while walking
// it.
std::vector<int64_t> SelectCandidates(const EdgeResult& result, int64_t operation) {
  return operation == kSelectInclude ? result.excluded_positions : result.included_positions;
}

// Range ends are inclusive and equality is exact, without tolerance. `second` matters in cases 0
// and 1 alone. A NaN value fails every test except the negative ones, 1 and 3.
bool MeetsCondition(int internal_condition, double value, double first, double second) {
  switch (internal_condition) {
    case 0: return first <= value && value <= second;
    case 1: return !(first <= value && value <= second);
    case 2: return value == first;
    case 3: return value != first;
    case 4: return value > first;
    case 5: return value < first;
    case 6: return value >= first;
    case 7: return value <= first;
    default: return false;
  }
}

std::vector<double> SelectionFeatureValues(EdgeResult& result, int feature_index,
                                           const std::vector<int64_t>& candidates) {
  const std::vector<double>& stored = result.feature_values[static_cast<size_t>(feature_index)];
  // Values that need no conversion are returned as stored, sparing an evaluation per edge.
  if (IsUnitIndependentFeature(feature_index) || !OutputUnitsNeedConversion(result)) return stored;
  std::vector<double> values = stored;
  EdgeSet& set = *result.edge_set;
  // Conversion covers the candidates alone; entries of other labels keep their stored units, so
  // the result should be read at candidate labels.
  for (int64_t position : candidates) {
    const int64_t label = GetLiveEdge(set.pool, position).label;
    if (label < 0 || label >= static_cast<int64_t>(values.size())) continue;
    double value = 0.0;
    if (EvaluateEdgeFeature(result, feature_index, label, &value)) values[static_cast<size_t>(label)] = value;
  }
  return values;
}

// Checks run in a fixed order: bad parameters, then an unavailable feature, then an empty subset,
// which counts as done. Only after these does the selection change.
int SelectByCriterion(EdgeResult& result, int64_t operation, int64_t condition, int64_t criterion, double first,
                      double second) {
  const bool subset = IsSubsetCriterion(criterion);
  // A range needs first <= second, and equal ends are allowed. NaN is tested separately because
  // second < first is false for it. Condition 0 is accepted for subset criteria alone, so it does
  // not reach InternalCondition.
  const bool valid_parameters =
      ((condition == 1 || condition == 2) && !(second < first) && !std::isnan(first) && !std::isnan(second)) ||
      (condition >= 3 && condition <= 8) || (condition == 0 && subset);
  if (!IsSelectOperation(operation) || condition < 0 || condition > 8 || !valid_parameters) return kSelectBadValue;
  const int64_t candidates = SubsetOfOperation(operation);
  int feature_index = 0;
  if (!subset && CheckResultTypeAvailable(result, criterion, &feature_index, candidates, false) != kAvailable)
    return kSelectUnavailable;
  if (IsSubsetEmpty(result, candidates)) {
    RefreshAttributeSlotStates(result);
    return kSelectDone;
  }
  if (subset) {
    if (!SelectSubset(result, operation, criterion)) return kSelectDone;
    FinishSelection(result, true);
    return kSelectDone;
  }
  // Include only works by exclusion: for value > 5 every edge is included first, then those
  // meeting the negated test, value <= 5, are excluded.
  const int internal = InternalCondition(condition, operation == kSelectIncludeOnly);
  if (operation == kSelectDelete) {
    SelectByFeatureValue(result, feature_index, internal, first, second);
  } else {
    MarkByFeatureValue(result, feature_index, internal, first, second, IsNotOnly(operation),
                       operation == kSelectInclude);
  }
  // Plain exclude and delete can only take edges out of the selection. Exclude only passes true
  // because it first includes every edge.
  FinishSelection(result, operation != kSelectExclude && operation != kSelectDelete);
  return kSelectDone;
}

// With not_only false, all edges are included first and the call is meant to exclude, so callers
// pass include as false, for include only as well.
void MarkByFeatureValue(EdgeResult& result, int feature_index, int internal_condition, double first, double second,
                        bool not_only, bool include) {
  EdgeSet& set = *result.edge_set;
  if (!not_only) IncludeAllAndRebuild(result);
  const std::vector<int64_t> candidates = include ? result.excluded_positions : result.included_positions;
  ForEachMeeting(result, feature_index, internal_condition, first, second, candidates,
                 [&](int64_t position) { SetEdgeIncluded(set, position, include); });
}

void SelectByFeatureValue(EdgeResult& result, int feature_index, int internal_condition, double first, double second) {
  // Positions are collected first because the loop walks the result's own included list, which a
  // delete inside it could disturb.
  std::vector<int64_t> doomed;
  ForEachMeeting(result, feature_index, internal_condition, first, second, result.included_positions,
                 [&](int64_t position) { doomed.push_back(position); });
  DeleteResultEdges(result, doomed);
}

// Mode 0 includes all edges, 1 inverts the selection and 4 deletes the excluded edges; other modes
// change nothing. The position lists are left for the caller to rebuild.
void ChangeWholeSelection(EdgeResult& result, int mode) {
  EdgeSet& set = *result.edge_set;
  switch (mode) {
    case 0: IncludeEdges(set, kAllEdges); break;
    case 1: InvertSelection(set, kAllEdges); break;
    case 4: {
      std::vector<int64_t> excluded;
      // Goes by the records' flags rather than excluded_positions, so it does not depend on the
      // lists being up to date.
      for (int64_t i = 0; i < GetLiveEdgeCount(set); ++i)
        if (GetLiveEdge(set.pool, i).included == 0) excluded.push_back(i);
      DeleteResultEdges(result, excluded);
      break;
    }
    default: break;
  }
}

// Runs one search per operation and condition, then brings lists, status and order up to date in
// one place. A search that finds nothing still counts as done.
int SelectByPosition(EdgeResult& result, int64_t operation, int64_t condition, double x, double y) {
  if (!IsSelectOperation(operation) || (condition != kSelectClosest && condition != kSelectNear))
    return kSelectBadValue;
  const SearchWindow w = WindowAround(result, ClampCoordinate(x), ClampCoordinate(y));
  // Positions are compared in world coordinates (pixel ones without a calibration).
  SelectEdgelView(*result.edge_set, kEdgelViewWorld);
  bool may_have_joined = operation != kSelectExclude && operation != kSelectDelete;
  if (operation != kSelectDelete) {
    if (condition == kSelectClosest)
      SelectClosestEdge(result, operation, w);
    else
      SelectEdgesNearPoint(result, operation, w);
  } else if (condition == kSelectClosest) {
    DeleteNearPoint(result, w, true);
  } else if (result.search_distance <= kLargestSquarableDistance) {
    DeleteNearPoint(result, w, false);
  } else {
    // At such a distance every included edge is treated as in reach, so all are deleted without a
    // search.
    DeleteResultEdges(result, result.included_positions);
    may_have_joined = true;
  }
  FinishSelection(result, may_have_joined);
  return kSelectDone;
}

// Cached spans are keyed by label and describe the edge's former shape, so they must go when the
// edge is cut or deleted.
void DropChainSpans(EdgeResult& result, int64_t label) {
  result.span_cache.remove_if([label](const ChainSpanCacheEntry& entry) { return entry.key == label; });
}

// The positions must be valid in the current pool. Labels are read before DeleteEdges, while the
// positions still name these edges. The lists are not rebuilt here; callers do that, mostly
// through FinishSelection.
void DeleteResultEdges(EdgeResult& result, const std::vector<int64_t>& positions) {
  if (positions.empty()) return;
  EdgeSet& set = *result.edge_set;
  if (!result.span_cache.empty())
    for (int64_t position : positions) DropChainSpans(result, GetLiveEdge(set.pool, position).label);
  DeleteEdges(set, positions);
}

// Common end of a selection change. The lists come first, because the changes before this point
// touch the records' flags and the later steps work on the result as rebuilt.
void FinishSelection(EdgeResult& result, bool may_have_joined) {
  RebuildEdgeLists(result);
  UpdateResultStatus(result, may_have_joined);
  SortEdges(result, 0, 0, 0);
  RefreshAttributeSlotStates(result);
}
