// PLACEHOLDER until the calculation driver exists: a calculation that extracts nothing and
// completes, and a post-processing that changes nothing. Weak, so the driver's own
// definitions replace them.
#include "api/calculation_driver_placeholder.h"

__attribute__((weak)) int CalculateEdges(EdgeContext&, uint64_t, uint64_t, uint64_t, uint64_t, int64_t,
                                         EdgeResult&) {
  return 0;
}

__attribute__((weak)) void ResetComputedData(EdgeResult&) {}

__attribute__((weak)) bool PostProcessResult(EdgeResult&, uint64_t) { return true; }
