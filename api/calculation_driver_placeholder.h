// The calculation driver and the result post-processing as the calculation export calls
// them. PLACEHOLDER declarations until the driver's own header exists; the weak definitions
// in api/calculation_driver_placeholder.cpp are replaced by the driver's.
#ifndef ZEDGE_API_CALCULATION_DRIVER_PLACEHOLDER_H
#define ZEDGE_API_CALCULATION_DRIVER_PLACEHOLDER_H

#include <cstdint>

#include "context/edge_context.h"
#include "result/edge_result.h"

// One calculation of the context into the result (images 0 when absent); status 0, 3, 8 or 10.
int CalculateEdges(EdgeContext& context, uint64_t source, uint64_t derivative1, uint64_t derivative2,
                   uint64_t derivative3, int64_t control_flag, EdgeResult& result);
// Clears the result's derived data.
void ResetComputedData(EdgeResult& result);
// Brings a result with edges into its finished state; false when a kept image is missing.
bool PostProcessResult(EdgeResult& result, uint64_t mask);

#endif
