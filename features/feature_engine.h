// The feature engine: computes every requested feature of a result's included edges
// after a calculation, a put or a cut, one slot (or one set of slots that share work)
// after the other in a fixed order, incrementally by state.
//
// A slot in state 0 is computed for every included edge (split over a worker team when
// there are many), in state 1 only for the included edges that lack a value (on the
// calling thread), in states 2 and 3 not at all; afterwards its state settles to 3 when
// every live edge is included, else 2. A slot that is not requested keeps its values;
// in state 1 its columns grow with the labels, the new entries read as not computed.
#ifndef ZEDGE_FEATURES_FEATURE_ENGINE_H
#define ZEDGE_FEATURES_FEATURE_ENGINE_H

#include <cstdint>

#include "features/feature_deadline.h"
#include "result/edge_result.h"

// Writes the value of one feature of the live edge at a position. Keeps no state and
// touches no other edge, so that many run at once; its long loops obey the deadline.
using FeatureEvaluation = void (*)(EdgeSet& set, int64_t position, const FeatureDeadline& deadline, double& value);

// Which edgels a driver computes on.
enum FeatureView : uint32_t {
  kFeatureViewPixel = 0,
  kFeatureViewWorld = 1,
};

// Obeys the result's calculation deadline: once it has passed, the long per-edge loops
// stop and the result is marked timed out (its values are then not to be used).
void ComputeFeatures(EdgeResult& result);

// One slot by the generic scheme, with its per-edge evaluation.
void ComputeFeatureParallel(EdgeResult& result, uint32_t slot, FeatureEvaluation evaluation, uint32_t view,
                            const FeatureDeadline& deadline);

#endif
