// Relational selection by the box or the closed chain of reference edges.
#include "context/relational_select.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "result/edge_extent.h"
#include "features/feature_slots.h"
#include "framework/conversions.h"
#include "platform/core/zav_core.h"
#include "context/edge_put_crop_mask.h"
#include "context/edge_select.h"
#include "result/edge_selection.h"

namespace {

struct RelationCondition {
  int mode = 0;
  bool boundary_inside = false;
  bool or_equal = false;
  bool box = false;
};

RelationCondition ConditionOf(int64_t condition) {
  RelationCondition c;
  c.or_equal = condition >= 364;
  switch (condition - (c.or_equal ? 64 : 0)) {
    case 300: c.mode = kInsideBox; break;
    case 301: c.mode = kInsideChain; break;
    case 302: c.mode = kOutsideBox; break;
    default: c.mode = kOutsideChain; break;
  }
  // Outside is the complement of inside: the plain outside forms count the boundary as
  // inside, the or-equal inside forms as well.
  c.boundary_inside = (c.mode == kInsideBox || c.mode == kInsideChain) == c.or_equal;
  c.box = c.mode == kInsideBox || c.mode == kOutsideBox;
  return c;
}

// Inside and outside exchanged: include only excludes the edges that fail the condition.
int OppositeMode(int mode) { return mode ^ 1; }

bool IsCalibrated(const EdgeResult& result) {
  return result.own_id != 0 &&
         ZavCalibrationService(ZAV_CAL_IS_CALIBRATED, static_cast<ZavId>(result.own_id), nullptr) == 1;
}

// A chain condition needs a closed reference; a box condition takes any.
bool Testable(const EdgeRecord& reference, bool box) {
  double closed = 0.0;
  IsClosedContour(reference, closed);
  return closed + (box ? 1.0 : 0.0) != 0.0;
}

double RoundHalfAway(double v) { return std::round(v); }

struct IntBox {
  double x_min = 0.0, x_max = 0.0, y_min = 0.0, y_max = 0.0;
};

IntBox ReferenceBox(const EdgeResult& result, const EdgeRecord& reference, bool include) {
  IntBox b;
  const int32_t state = result.feature_states[kSlotBoxGroup];
  const bool computed = include ? state == kFeatureComputedForAll
                                : (state == kFeatureComputedForIncluded || state == kFeatureComputedForAll);
  const auto label = static_cast<size_t>(reference.label);
  const auto& v = result.feature_values;
  if (computed && !IsCalibrated(result) && label < v[kSlotBoxXMax].size() && label < v[kSlotBoxYMax].size() &&
      label < v[kSlotBoxXMin].size() && label < v[kSlotBoxYMin].size()) {
    b.x_max = v[kSlotBoxXMax][label];
    b.y_max = v[kSlotBoxYMax][label];
    b.x_min = v[kSlotBoxXMin][label];
    b.y_min = v[kSlotBoxYMin][label];
  } else {
    ComputeEdgeBoundingBox(reference, b.x_max, b.y_max, b.x_min, b.y_min);
  }
  b.x_max = RoundHalfAway(b.x_max);
  b.y_max = RoundHalfAway(b.y_max);
  b.x_min = RoundHalfAway(b.x_min);
  b.y_min = RoundHalfAway(b.y_min);
  return b;
}

bool InsideBox(const EdgeRecord& candidate, const IntBox& b, bool boundary_inside) {
  for (const EdgePoint& p : *candidate.current_view) {
    const double x = RoundHalfAway(p.x);
    const double y = RoundHalfAway(p.y);
    const bool inside = boundary_inside ? (b.x_min <= x && x <= b.x_max && b.y_min <= y && y <= b.y_max)
                                        : (b.x_min < x && x < b.x_max && b.y_min < y && y < b.y_max);
    if (!inside) return false;
  }
  return true;
}

// The cell of a coordinate at an extraction scale: the stored coordinate mapped back to
// the image and rounded, halves away from zero.
double CellOf(double c, double scale) {
  const double v = (c - 0.5) * scale;
  return v > -0.5 ? std::trunc(v + 1.0) : std::trunc(v);
}

// Row and column of a point relative to the box minimum; false when the row lies outside
// the box (on no row of the chain).
bool CellInBox(const EdgePoint& p, double scale_x, double scale_y, const IntBox& b, int64_t& row, int64_t& column) {
  const double r = CellOf(p.y, scale_y) - b.y_min;
  const double c = CellOf(p.x, scale_x) - b.x_min;
  if (!(r >= 0.0 && r <= b.y_max - b.y_min)) return false;
  row = SaturatingToInt64(r);
  column = SaturatingToInt64(c);
  return true;
}

const std::vector<ChainSpan>* SpansOfRow(const ChainSpanCacheEntry& entry, int64_t row) {
  const auto it = std::lower_bound(entry.rows.begin(), entry.rows.end(), row,
                                   [](const ChainSpanRow& r, int64_t value) { return r.row < value; });
  return (it != entry.rows.end() && it->row == row) ? &it->spans : nullptr;
}

// The spans of the reference chain: each maximal run of consecutive points on one row,
// walked round the closed chain, is a span from the column of its first point to that of
// its last; it crosses the row when the chain arrives from one row and leaves to another.
ChainSpanCacheEntry BuildChainSpans(const EdgeRecord& reference, const IntBox& b) {
  ChainSpanCacheEntry entry;
  entry.key = reference.label;
  const EdgelArray& points = reference.pixel_edgels;
  const int64_t n = points.Count();
  if (n == 0) return entry;
  const int64_t last_row = SaturatingToInt64(b.y_max - b.y_min);
  std::vector<int64_t> rows(static_cast<size_t>(n));
  std::vector<int64_t> columns(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    const double r = CellOf(points[i].y, reference.scale_y) - b.y_min;
    rows[static_cast<size_t>(i)] = std::clamp<int64_t>(SaturatingToInt64(r), 0, last_row);
    columns[static_cast<size_t>(i)] = SaturatingToInt64(CellOf(points[i].x, reference.scale_x) - b.x_min);
  }
  auto row_at = [&](int64_t i) { return rows[static_cast<size_t>(((i % n) + n) % n)]; };
  auto column_at = [&](int64_t i) { return columns[static_cast<size_t>(((i % n) + n) % n)]; };
  // Start at a run's first point, so that the points at the chain's end that share point
  // 0's row join point 0's run.
  int64_t start = 0;
  while (start < n && row_at(start - 1) == row_at(start)) ++start;
  std::vector<std::pair<int64_t, ChainSpan>> spans;
  if (start == n) {
    // Every point on one row: a single run the chain only touches.
    spans.push_back({rows[0], ChainSpan{std::min(columns[0], columns[static_cast<size_t>(n - 1)]),
                                        std::max(columns[0], columns[static_cast<size_t>(n - 1)]), 0}});
  } else {
    for (int64_t i = start; i < start + n;) {
      int64_t j = i;
      while (j + 1 < start + n && row_at(j + 1) == row_at(i)) ++j;
      const int64_t first = column_at(i);
      const int64_t last = column_at(j);
      const bool crossing = row_at(i - 1) != row_at(j + 1);
      spans.push_back(
          {row_at(i), ChainSpan{std::min(first, last), std::max(first, last), static_cast<uint8_t>(crossing ? 1 : 0)}});
      i = j + 1;
    }
  }
  std::stable_sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [row, span] : spans) {
    if (entry.rows.empty() || entry.rows.back().row != row) entry.rows.push_back({row, {}});
    entry.rows.back().spans.push_back(span);
  }
  return entry;
}

const ChainSpanCacheEntry& ChainSpansOf(EdgeResult& result, const EdgeRecord& reference, const IntBox& b) {
  for (const ChainSpanCacheEntry& entry : result.span_cache)
    if (entry.key == reference.label) return entry;
  result.span_cache.push_back(BuildChainSpans(reference, b));
  return result.span_cache.back();
}

// Every second edgel of the candidate, from the first, must lie inside the chain: off the
// chain's spans, with an odd number of crossings on one side. An edgel on the chain fails
// unless the boundary counts as inside.
bool InsideChain(const EdgeRecord& candidate, const ChainSpanCacheEntry& spans, const IntBox& b, bool boundary_inside) {
  const EdgelArray& edgels = candidate.pixel_edgels;
  for (int64_t i = 0; i < edgels.Count(); i += 2) {
    int64_t row = 0;
    int64_t column = 0;
    if (!CellInBox(edgels[i], candidate.scale_x, candidate.scale_y, b, row, column)) return false;
    const std::vector<ChainSpan>* on_row = SpansOfRow(spans, row);
    if (on_row == nullptr) return false;
    bool on_chain = false;
    int64_t left = 0;
    int64_t right = 0;
    for (const ChainSpan& span : *on_row) {
      if (span.x_start <= column && column <= span.x_end) {
        on_chain = true;
        break;
      }
      if (span.crossing == 0) continue;
      (span.x_end < column ? left : right) += 1;
    }
    if (on_chain) {
      if (!boundary_inside) return false;
      continue;
    }
    if (left % 2 == 0 && right % 2 == 0) return false;
  }
  return true;
}

void FinishRelation(EdgeResult& result, bool may_have_joined) { FinishSelection(result, may_have_joined); }

// Relation to one reference edge named by the parameter; false when there is none.
bool SelectByRelationToEdge(EdgeResult& result, int64_t operation, int64_t condition, int64_t parameter) {
  const int64_t position = ResolveNamedEdge(result, parameter);
  if (position < 0) return false;
  EdgeSet& set = *result.edge_set;
  EdgeRecord& reference = GetLiveEdge(set.pool, position);
  const RelationCondition c = ConditionOf(condition);
  const int mode = operation == kSelectIncludeOnly ? OppositeMode(c.mode) : c.mode;
  if (!Testable(reference, c.box)) return true;
  const int meet = TestEdgeRelation(result, mode, position, IsNotOnly(operation), operation == kSelectInclude, true,
                                    c.boundary_inside);
  if (operation == kSelectDelete) {
    std::vector<int64_t> doomed;
    for (int64_t p : result.included_positions) {
      const EdgeRecord& edge = GetLiveEdge(set.pool, p);
      if (p == position ? c.or_equal : edge.saved == 0) doomed.push_back(p);
    }
    DeleteResultEdges(result, doomed);
    FinishRelation(result, false);
    return true;
  }
  if (operation == kSelectIncludeOnly)
    reference.saved = c.or_equal ? 1 : 0;
  else if (c.or_equal)
    reference.saved = static_cast<uint8_t>(meet);
  RestoreSelection(set, kAllEdges);
  FinishRelation(result, operation == kSelectInclude || !IsNotOnly(operation));
  return true;
}

// Relation to every edge of a subset in turn.
void SelectByRelation(EdgeResult& result, int64_t operation, int64_t condition, int64_t subset) {
  EdgeSet& set = *result.edge_set;
  std::vector<int64_t> references;
  if (subset != kSelectExcludedEdges) references = result.included_positions;
  if (subset != kSelectIncludedEdges)
    references.insert(references.end(), result.excluded_positions.begin(), result.excluded_positions.end());
  const RelationCondition c = ConditionOf(condition);
  // Nothing changes when no reference can be tested (no edge, or only open chains for a
  // chain condition): the only forms must not reset the selection either.
  if (std::none_of(references.begin(), references.end(),
                   [&](int64_t p) { return Testable(GetLiveEdge(set.pool, p), c.box); }))
    return;
  int64_t effective = operation;
  if (operation == kSelectIncludeOnly) {
    ExcludeEdges(set, kAllEdges);
    RebuildEdgeLists(result);
    effective = kSelectInclude;
  } else if (operation == kSelectExcludeOnly) {
    IncludeEdges(set, kAllEdges);
    RebuildEdgeLists(result);
    effective = kSelectExclude;
  }
  const bool include = effective == kSelectInclude;
  const int64_t live = GetLiveEdgeCount(set);
  std::vector<uint8_t> accumulated(static_cast<size_t>(live), effective == kSelectExclude ? 1 : 0);
  SaveSelection(set, kAllEdges);
  int meet = 0;
  for (int64_t reference : references) {
    if (!Testable(GetLiveEdge(set.pool, reference), c.box)) continue;
    SaveSelection(set, kAllEdges);
    meet = TestEdgeRelation(result, c.mode, reference, true, include, false, c.boundary_inside);
    for (int64_t i = 0; i < live; ++i) {
      const uint8_t saved = GetLiveEdge(set.pool, i).saved != 0 ? 1 : 0;
      uint8_t& a = accumulated[static_cast<size_t>(i)];
      a = effective == kSelectExclude ? (a & saved) : (a | saved);
    }
  }
  for (int64_t i = 0; i < live; ++i) GetLiveEdge(set.pool, i).saved = accumulated[static_cast<size_t>(i)];
  if (effective != kSelectDelete) {
    if (c.or_equal)
      for (int64_t reference : references) GetLiveEdge(set.pool, reference).saved = static_cast<uint8_t>(meet);
    RestoreSelection(set, kAllEdges);
  } else {
    std::vector<int64_t> doomed;
    std::vector<uint8_t> is_reference(static_cast<size_t>(live), 0);
    for (int64_t reference : references) is_reference[static_cast<size_t>(reference)] = 1;
    for (int64_t p : result.included_positions) {
      const bool reference = is_reference[static_cast<size_t>(p)] != 0;
      if (GetLiveEdge(set.pool, p).saved == 0 || (c.or_equal && reference)) doomed.push_back(p);
    }
    DeleteResultEdges(result, doomed);
  }
  FinishRelation(result, include);
}

}  // namespace

bool IsRelationalCondition(int64_t condition) {
  return (condition >= 300 && condition <= 303) || (condition >= 364 && condition <= 367);
}

int TestEdgeRelation(EdgeResult& result, int mode, int64_t reference, bool not_only, bool include, bool save_first,
                     bool boundary_inside) {
  EdgeSet& set = *result.edge_set;
  if (!not_only) {
    IncludeEdges(set, kAllEdges);
    RebuildEdgeLists(result);
  }
  if (save_first) SaveSelection(set, kAllEdges);
  const std::vector<int64_t> candidates = include ? result.excluded_positions : result.included_positions;
  const uint8_t meet = include ? 1 : 0;
  const uint32_t view = set.view;
  SelectEdgelView(set, kEdgelViewPixel);
  const EdgeRecord& ref = GetLiveEdge(set.pool, reference);
  IntBox box = ReferenceBox(result, ref, include);
  std::vector<int64_t> box_inside;
  const bool inside_modes = mode == kInsideBox || mode == kInsideChain;
  for (int64_t position : candidates) {
    EdgeRecord& candidate = GetLiveEdge(set.pool, position);
    if (candidate.label == ref.label) continue;
    const bool inside = InsideBox(candidate, box, boundary_inside);
    if (inside) box_inside.push_back(position);
    if (inside == inside_modes) candidate.saved = mode == kInsideChain ? static_cast<uint8_t>(1 - meet) : meet;
  }
  if ((mode == kInsideChain || mode == kOutsideChain) && !box_inside.empty()) {
    if (ref.scale_x != 1.0 || ref.scale_y != 1.0) {
      ComputeScaledBoxXMax(ref, box.x_max);
      ComputeScaledBoxYMax(ref, box.y_max);
      ComputeScaledBoxXMin(ref, box.x_min);
      ComputeScaledBoxYMin(ref, box.y_min);
      box = {RoundHalfAway(box.x_min), RoundHalfAway(box.x_max), RoundHalfAway(box.y_min), RoundHalfAway(box.y_max)};
    }
    const ChainSpanCacheEntry& spans = ChainSpansOf(result, ref, box);
    for (int64_t position : box_inside) {
      EdgeRecord& candidate = GetLiveEdge(set.pool, position);
      const bool in_chain = InsideChain(candidate, spans, box, boundary_inside);
      if (in_chain == (mode == kInsideChain)) candidate.saved = meet;
    }
  }
  SelectEdgelView(set, view);
  return meet;
}

int SelectRelational(EdgeResult& result, int64_t operation, int64_t condition, int64_t criterion, int64_t parameter) {
  if (!IsSelectOperation(operation) || !IsRelationalCondition(condition) ||
      (criterion != kSelectSpecificEdge && !IsSubsetCriterion(criterion)))
    return kSelectBadValue;
  if (criterion == kSelectSpecificEdge)
    return SelectByRelationToEdge(result, operation, condition, parameter) ? kSelectDone : kSelectUnavailable;
  SelectByRelation(result, operation, condition, criterion);
  return kSelectDone;
}
