// Relational selection: the edges inside or outside the bounding box or the closed chain
// of a reference edge (one named edge, or every edge of a subset in turn) are included,
// excluded or deleted.
//
// Conditions 300 inside the box, 301 inside the chain, 302 outside the box, 303 outside
// the chain; adding 64 gives the or-equal forms, which also let the reference itself meet
// the condition and move the boundary to the other side.
#ifndef ZEDGE_RESULT_RELATIONAL_SELECT_H
#define ZEDGE_RESULT_RELATIONAL_SELECT_H

#include <cstdint>

#include "result/edge_result.h"

// The criterion that names one reference edge by the first parameter.
inline constexpr int64_t kSelectSpecificEdge = 1;

// Relation modes of TestEdgeRelation.
enum RelationMode : int {
  kInsideBox = 0,
  kOutsideBox = 1,
  kInsideChain = 2,
  kOutsideChain = 3,
};

bool IsRelationalCondition(int64_t condition);

// 0 done, 3 the named reference does not exist, 7 a bad operation, condition or criterion.
int SelectRelational(EdgeResult& result, int64_t operation, int64_t condition, int64_t criterion, int64_t parameter);

// Marks the candidates (excluded edges for an include, else the included ones) that stand
// in the relation to the reference at a live position: their saved flag becomes the
// returned value, 1 for an include, else 0. Without not-only every edge is first included;
// with save_first the included flags are first copied into the saved flags.
int TestEdgeRelation(EdgeResult& result, int mode, int64_t reference, bool not_only, bool include, bool save_first,
                     bool boundary_inside);

#endif
