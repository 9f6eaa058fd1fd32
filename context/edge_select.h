// Selection of a result's edges by subset, by a feature condition and by position: the
// select operations include, exclude, delete, include only and exclude only, and the
// conventions every select back end shares (statuses 0 done, 3 feature or edge not
// available, 7 bad value; candidates are the excluded edges for an include and the
// included edges otherwise).
#ifndef ZEDGE_RESULT_EDGE_SELECT_H
#define ZEDGE_RESULT_EDGE_SELECT_H

#include <cstdint>
#include <vector>

#include "result/edge_result.h"

enum SelectOperation : int64_t {
  kSelectInclude = 1,
  kSelectExclude = 2,
  kSelectDelete = 3,
  kSelectIncludeOnly = 257,
  kSelectExcludeOnly = 258,
};

// Subsets named by a select criterion.
inline constexpr int64_t kSelectAllEdges = 0x200000;
inline constexpr int64_t kSelectIncludedEdges = 0x400000;
inline constexpr int64_t kSelectExcludedEdges = 0x800000;
// An edge named by its position in the included list instead of its label; the label
// flag is accepted and ignored.
inline constexpr int64_t kSelectPositionFlag = 0x2000000;
inline constexpr int64_t kSelectLabelFlag = 0x1000000;

// Positional conditions: the closest edge, every close edge.
inline constexpr int64_t kSelectClosest = 64;
inline constexpr int64_t kSelectNear = 128;

// Statuses of the select back ends.
enum SelectStatus : int {
  kSelectDone = 0,
  kSelectUnavailable = 3,
  kSelectBadValue = 7,
};

bool IsSelectOperation(int64_t operation);
bool IsSubsetCriterion(int64_t criterion);
// Not-only is set for include, exclude and delete.
inline bool IsNotOnly(int64_t operation) { return operation >= kSelectInclude && operation <= kSelectDelete; }
// The candidates of an operation: the excluded positions for an include, else the
// included positions (copied: the operation changes the lists' source).
std::vector<int64_t> SelectCandidates(const EdgeResult& result, int64_t operation);

// Conditions 1 to 8 on a feature: within [first, second], outside it, equal, not equal,
// greater, less, greater or equal, less or equal. Condition 0 only goes with a subset.
int SelectByCriterion(EdgeResult& result, int64_t operation, int64_t condition, int64_t criterion, double first,
                      double second);
// Internal conditions 0 to 7 (public condition minus one).
bool MeetsCondition(int internal_condition, double value, double first, double second);
// Marks the candidates that meet the condition: their included flag becomes 1 for an
// include, 0 otherwise. Without not-only every edge is first included.
void MarkByFeatureValue(EdgeResult& result, int feature_index, int internal_condition, double first, double second,
                        bool not_only, bool include);
// Deletes the included edges that meet the condition, all together.
void SelectByFeatureValue(EdgeResult& result, int feature_index, int internal_condition, double first, double second);
// 0 includes every edge, 1 inverts every edge, 4 deletes every excluded edge; other modes
// do nothing.
void ChangeWholeSelection(EdgeResult& result, int mode);
// Conditions 64 (closest edge) and 128 (every edge with an edgel within the result's
// search distance) around the point (x, y), in world coordinates.
int SelectByPosition(EdgeResult& result, int64_t operation, int64_t condition, double x, double y);

// The value of a feature of the candidate edges, indexed by label, in the result's output
// units: the stored values, or values evaluated again when the output units differ from
// the stored ones and the feature depends on them.
std::vector<double> SelectionFeatureValues(EdgeResult& result, int feature_index,
                                           const std::vector<int64_t>& candidates);

// Deletes the live edges at the positions (distinct, numbering before the call) and drops
// what relational selection kept of their shapes.
void DeleteResultEdges(EdgeResult& result, const std::vector<int64_t>& positions);
// Forgets the chain spans kept for the edge with this label (its shape changed).
void DropChainSpans(EdgeResult& result, int64_t label);
// Rebuilds the lists, refreshes the feature states, sorts and refreshes the attribute
// states: the close of every select operation that changed the selection.
void FinishSelection(EdgeResult& result, bool may_have_joined);

#endif
