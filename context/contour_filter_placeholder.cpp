// PLACEHOLDER until the finite-kernel Shen filter and the Deriche filters exist: no
// filter object for their indices. Weak, so the filter classes' definition replaces it.
#include "context/contour_extraction_run.h"

__attribute__((weak)) zedge::DerivativeOperator* CreateUnbuiltContourFilter(int32_t, uint64_t) { return nullptr; }
