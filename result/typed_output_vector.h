// Vector forms of the typed output conversions and the choice among them.
#ifndef ZEDGE_RESULT_TYPED_OUTPUT_VECTOR_H
#define ZEDGE_RESULT_TYPED_OUTPUT_VECTOR_H

#include <cstdint>

// Doubles to 32-bit integers, clamped to the 32-bit range and truncated (NaN gives the
// lower bound), eight values per step with 128-bit clamps; the tail element by element.
// Gives the same values as the scalar conversion.
void ConvertDoublesToInt32Sse2(int32_t* out, const double* values, int64_t count);

// The scalar reference of the same conversion, one element at a time.
int32_t ClampTruncateToInt32(double v);

// True when the processor-feature answers allow the 128-bit form.
bool UseSse2Conversions();

#endif
