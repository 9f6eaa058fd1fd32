// Result values handed to the caller at the width the request asks for: one double
// rounded, one integer, an array of doubles truncated, edgel coordinates looked up by
// edgel index, and x and y halves interleaved into pairs.
#ifndef ZEDGE_RESULT_TYPED_OUTPUT_H
#define ZEDGE_RESULT_TYPED_OUTPUT_H

#include <cstdint>

#include "result/edge_result.h"

// Output types (the field of bits 36 to 39 of a request type). Every other field value
// is treated as a double by the accessor before it reaches these routines.
enum OutputType : int {
  kOutputDouble0 = 0,
  kOutputInt32 = 3,
  kOutputDouble = 5,
  kOutputInt64Truncating = 6,
  kOutputInt64 = 8,
};

// Rounding modes of StoreRoundedValue.
enum RoundingMode : int {
  kRoundSetting = 0,   // result settings
  kRoundPosition = 1,  // coordinates
  kRoundValue = 2,     // other per-edge values and statistics
};

// The output type of a request type: 3, 5, 6 or 8, or 0 for any other field value.
int OutputTypeOfRequest(uint64_t request_type);
// Bytes per output element: 4 for 32-bit integers, 8 otherwise.
int64_t OutputElementSize(int output_type);

void StoreRoundedValue(void* out, int output_type, double value, int mode);
void StoreIntegerValue(void* out, int output_type, int64_t value);
void ConvertDoubleArrayToOutput(void* out, int output_type, const double* values, int64_t count);
// Element n of an output array.
void* SecondHalfOfOutput(void* array, int output_type, int64_t count);
// count x values followed by count y values become count (x, y) pairs in place.
void InterleaveCoordinateHalves(void* array, int output_type, int64_t count);
// Replaces edgel indices in the array by the x (coordinate type 37) or y (264) of those
// edgels: one per included edge for the included subset, else of the one edge named by
// position or label. world selects the world edgels, else the pixel edgels. A position or
// label that names no edge leaves the array unchanged.
void GetEdgelCoordinateByIndex(EdgeResult& result, int coordinate_type, int64_t index, bool by_label, int output_type,
                               void* array, bool world);

#endif
