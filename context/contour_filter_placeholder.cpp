// PLACEHOLDER until the finite-kernel Shen filter and the Deriche filters exist: no
// filter object for their indices. Delete this file when those filter classes land.
#include "context/contour_extraction_run.h"

DerivativeOperator* CreateUnbuiltContourFilter(int32_t, uint64_t) { return nullptr; }
