// Conversions of result values to the caller's output width, and the edgel-coordinate
// lookup by edgel index.
#include "result/typed_output.h"

#include <cstring>
#include <vector>

#include "framework/conversions.h"
#include "platform/core/zav_core.h"
#include "result/edge_selection.h"
#include "result/typed_output_vector.h"

namespace {

// Writes result values into caller memory whose element type is known only at run time, as an
// output type taken from the request. Single values, whole arrays and edgel coordinates each have
// their own rounding and overflow rules, so the routines are not interchangeable. Element
// addresses are worked out in bytes from OutputElementSize, and single elements are read and
// written through memcpy helpers. Several routines work in place: the coordinate lookup reads
// edgel indices from the same elements it then overwrites, and the interleaving rearranges the
// caller's own array.
constexpr int64_t kIncludedSubset = 0x400000;
constexpr int64_t kIncludedSubsetAlias = 0x40000000;

// Half away from zero: value + 0.5 when positive, else value - 0.5 (NaN stays NaN).
double WithRoundingHalf(double v) { return v > 0.0 ? v + 0.5 : v - 0.5; }

// Copying bytes lets out have any alignment and any declared type. T fixes the number of bytes
// written, so callers name it explicitly.
template <typename T>
void Put(void* out, T value) {
  std::memcpy(out, &value, sizeof(T));
}

template <typename T>
T Get(const void* in) {
  T value;
  std::memcpy(&value, in, sizeof(T));
  return value;
}

// An edgel index as the caller wrote it at the output width.
int64_t ReadEdgelIndex(const void* element, int output_type) {
  // Must use the same type as the later write, because index and coordinate share one element.
  switch (output_type) {
    case kOutputInt32: return Get<int32_t>(element);
    case kOutputInt64Truncating:
    case kOutputInt64: return Get<int64_t>(element);
    default: return TruncateToInt64(Get<double>(element));
  }
}

// Coordinates of the included-subset form: 32-bit rounding for types 3 and 6 (6 widened),
// 64-bit for type 8, doubles unchanged.
void WriteSubsetCoordinate(void* element, int output_type, double c) {
  // The added half turns the truncation that follows into rounding: 2.5 becomes 3.0 and gives 3,
  // -2.5 becomes -3.0 and gives -3, and 0.0 becomes -0.5 and gives 0.
  const double r = WithRoundingHalf(c);
  switch (output_type) {
    case kOutputInt32: Put<int32_t>(element, TruncateToInt32(r)); break;
    case kOutputInt64Truncating: Put<int64_t>(element, TruncateToInt32(r)); break;
    case kOutputInt64: Put<int64_t>(element, TruncateToInt64(r)); break;
    default: Put<double>(element, c); break;
  }
}

// Any type other than 37 yields y, so the caller must have ruled out everything but 37 and 264.
double CoordinateOf(const EdgelArray& edgels, int64_t k, int coordinate_type) {
  return coordinate_type == 37 ? edgels[k].x : edgels[k].y;
}

}  // namespace

int OutputTypeOfRequest(uint64_t request_type) {
  // The four bits from bit 36 up: 0x3000000000 yields 3, while a field of 4 is reported as 0 and
  // so is stored as a double.
  const int field = static_cast<int>((request_type >> 36) & 0xF);
  return (field == 3 || field == 5 || field == 6 || field == 8) ? field : 0;
}

int64_t OutputElementSize(int output_type) { return output_type == kOutputInt32 ? 4 : 8; }

// Doubles are stored unrounded, and an unlisted output type writes nothing. The mode matters only
// for types 3 and 8, where kRoundValue saturates.
void StoreRoundedValue(void* out, int output_type, double value, int mode) {
  const double r = WithRoundingHalf(value);
  switch (output_type) {
    case kOutputDouble0:
    case kOutputDouble: Put<double>(out, value); break;
    case kOutputInt32:
      if (mode == kRoundValue) {
        int32_t v = 0;
        // The range is tested before the cast because converting an out-of-range double to int32_t
        // is undefined. A value of 3e9 stores 2147483647.
        if (r >= 2147483647.0) {
          v = 2147483647;
        } else if (!(r >= -2147483648.0)) {  // below the range, or NaN
          v = -2147483647 - 1;
        } else {
          v = static_cast<int32_t>(r);
        }
        Put<int32_t>(out, v);
      } else {
        // Settings and positions keep the low 32 bits of the rounded 64-bit integer.
        Put<int32_t>(out, Low32(TruncateToInt64(r)));
      }
      break;
    // This type converts the value itself, without the added half, unlike type 8 below.
    case kOutputInt64Truncating: Put<int64_t>(out, SaturatingToInt64(value)); break;
    case kOutputInt64: Put<int64_t>(out, mode == kRoundValue ? SaturatingToInt64(r) : TruncateToInt64(r)); break;
    default: break;
  }
}

// A 32-bit output keeps the low half without saturating, so 4294967297 becomes 1. As a double,
// integers beyond 2^53 in magnitude may lose their last digits.
void StoreIntegerValue(void* out, int output_type, int64_t value) {
  switch (output_type) {
    case kOutputInt32: Put<int32_t>(out, Low32(value)); break;
    case kOutputInt64Truncating:
    case kOutputInt64: Put<int64_t>(out, value); break;
    case kOutputDouble0:
    case kOutputDouble: Put<double>(out, static_cast<double>(value)); break;
    default: break;
  }
}

int32_t ClampTruncateToInt32(double v) {
  // Clamped before the truncation; NaN takes the lower bound.
  const double c = v >= 2147483647.0 ? 2147483647.0 : (v >= -2147483648.0 ? v : -2147483648.0);
  // The cast drops the fraction toward zero, so 2.9 gives 2 and -2.9 gives -2; no half is added
  // here.
  return static_cast<int32_t>(c);
}

bool UseSse2Conversions() {
  // Starting at 0 makes an inquiry that writes nothing count as a no.
  int64_t answer = 0;
  ZavSystemInquire(ZAV_DEFAULT_SYSTEM, ZAV_SYS_CPU_SSE2, &answer);
  return answer == -9997;
}

// Converts without rounding. The scalar loop also serves in-place narrowing: with out equal to
// values, element i is written at byte 4i, which never reaches the unread doubles from byte 8(i +
// 1) on.
void ConvertDoubleArrayToOutput(void* out, int output_type, const double* values, int64_t count) {
  auto* bytes = static_cast<unsigned char*>(out);
  if (output_type == kOutputInt32 && count >= 8) {
    const auto in_begin = reinterpret_cast<uintptr_t>(values);
    const auto out_begin = reinterpret_cast<uintptr_t>(out);
    const auto n = static_cast<uintptr_t>(count);
    // Compares the 8n input bytes with the 4n output bytes; ranges that merely touch do not
    // overlap. Overlapping arrays stay with the scalar loop, whose order is known.
    const bool overlap = out_begin < in_begin + 8 * n && in_begin < out_begin + 4 * n;
    if (!overlap && UseSse2Conversions()) {
      ConvertDoublesToInt32Sse2(static_cast<int32_t*>(out), values, count);
      return;
    }
  }
  for (int64_t i = 0; i < count; ++i) {
    const double v = values[i];
    switch (output_type) {
      case kOutputInt32: Put<int32_t>(bytes + 4 * i, ClampTruncateToInt32(v)); break;
      case kOutputInt64Truncating: Put<int64_t>(bytes + 8 * i, TruncateToInt64(v)); break;
      case kOutputInt64: Put<int64_t>(bytes + 8 * i, SaturatingToInt64(v)); break;
      default: Put<double>(bytes + 8 * i, v); break;
    }
  }
}

// For 5 elements of type 3 the second half starts 20 bytes in. The array must have room for twice
// count elements.
void* SecondHalfOfOutput(void* array, int output_type, int64_t count) {
  return static_cast<unsigned char*>(array) + OutputElementSize(output_type) * count;
}

void InterleaveCoordinateHalves(void* array, int output_type, int64_t count) {
  // A single x followed by its y is already a pair.
  if (count < 2) {
    return;
  }
  const int64_t size = OutputElementSize(output_type);
  auto* bytes = static_cast<unsigned char*>(array);
  // The copy is needed because writes overtake reads: for x0 x1 x2 y0 y1 y2, placing y0 in the
  // second element would destroy x1 before it is moved.
  std::vector<unsigned char> copy(bytes, bytes + 2 * count * size);
  for (int64_t i = 0; i < count; ++i) {
    std::memcpy(bytes + (2 * i) * size, copy.data() + i * size, static_cast<size_t>(size));
    std::memcpy(bytes + (2 * i + 1) * size, copy.data() + (count + i) * size, static_cast<size_t>(size));
  }
}

void GetEdgelCoordinateByIndex(EdgeResult& result, int coordinate_type, int64_t index, bool by_label, int output_type,
                               void* array, bool world) {
  if (coordinate_type != 37 && coordinate_type != 264) {
    return;
  }
  EdgeSet& set = *result.edge_set;
  auto* bytes = static_cast<unsigned char*>(array);
  const int64_t size = OutputElementSize(output_type);
  if (index == kIncludedSubset || index == kIncludedSubsetAlias) {
    // One view is chosen for the whole set before the loop, and this branch does not switch back
    // afterwards.
    SelectEdgelView(set, world ? kEdgelViewWorld : kEdgelViewPixel);
    for (size_t i = 0; i < result.included_positions.size(); ++i) {
      const EdgeRecord& r = GetLiveEdge(set.pool, result.included_positions[i]);
      void* element = bytes + static_cast<int64_t>(i) * size;
      // Element i belongs to the i-th included edge, so the array needs one index per included
      // position, each counted within its own edge.
      const int64_t k = ReadEdgelIndex(element, output_type);
      // An edgel index outside the edge names no edgel: that element stays as it was.
      if (k >= 0 && k < r.EdgelCount()) {
        WriteSubsetCoordinate(element, output_type, CoordinateOf(*r.current_view, k, coordinate_type));
      }
    }
    return;
  }
  // Stays -1 when the position or label names nothing; a -1 from the label map ends at the same
  // check below.
  int64_t live = -1;
  if (by_label) {
    if (index >= 1 && index < static_cast<int64_t>(result.label_map.size())) {
      live = result.label_map[static_cast<size_t>(index)];
    }
  } else if (index >= 0 && index < static_cast<int64_t>(result.included_positions.size())) {
    live = result.included_positions[static_cast<size_t>(index)];
  }
  if (live < 0 || live >= GetLiveEdgeCount(set)) {
    return;
  }
  EdgeRecord& r = GetLiveEdge(set.pool, live);
  // Must be noted before the next line replaces the view, since it decides which view is put back
  // at the end.
  const bool showed_own_world = r.HasWorldEdgels() && r.current_view == r.world_edgels;
  r.current_view = world ? r.world_edgels : &r.pixel_edgels;
  const int64_t k = ReadEdgelIndex(bytes, output_type);
  if (k >= 0 && k < r.EdgelCount()) {
    // Rounding differs from the subset form for type 6: StoreRoundedValue converts the plain
    // coordinate, while WriteSubsetCoordinate adds the half first.
    StoreRoundedValue(bytes, output_type, CoordinateOf(*r.current_view, k, coordinate_type), kRoundPosition);
  }
  // Reached also when the index was out of range, so the temporary view does not outlive the call.
  r.current_view = showed_own_world ? r.world_edgels : &r.pixel_edgels;
}
