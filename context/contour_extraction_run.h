// The run of a contour engine: derivative filter, magnitude and angle, thresholds,
// edgel detection, chaining, gap filling and per-edgel values, with the deadline
// tested between the stages.
#ifndef ZEDGE_CONTEXT_CONTOUR_EXTRACTION_RUN_H
#define ZEDGE_CONTEXT_CONTOUR_EXTRACTION_RUN_H

#include <cstdint>

#include "context/extraction_engine.h"
#include "gradient/derivative_operator.h"

// Sub-pixel correction table of chaining for an accuracy code, filter index and
// smoothness: -1 integer positions, 0 none, else the table number.
int32_t ContourCorrectionTable(int32_t subpixel_accuracy_code, int32_t filter_index, double smoothness);

// The filter stage: keeps or makes the filter object for the index and computes the
// derivatives (and, on the full path, magnitude and angle). False when the index has
// no filter or the computation failed.
bool RunContourFilterStage(ContourExtractionEngine& engine, int32_t filter_index);

// A new filter object for a filter index, null for an index without one.
DerivativeOperator* CreateContourFilter(int32_t index, uint64_t system, bool full_path);

#endif
