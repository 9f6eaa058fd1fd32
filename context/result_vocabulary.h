// The result-type vocabulary: the map from feature codes to feature slots, the element
// counts of every result type, the availability of feature types, and the saved-image
// codes.
#ifndef ZEDGE_RESULT_RESULT_VOCABULARY_H
#define ZEDGE_RESULT_RESULT_VOCABULARY_H

#include <cstdint>

#include "result/edge_result.h"

// Index arguments of result requests (after decoding).
inline constexpr int64_t kIndexIncluded = 0x400000;
inline constexpr int64_t kIndexExcluded = 0x800000;
inline constexpr int64_t kIndexAll = 0x200000;
inline constexpr int64_t kIndexLabelFlag = 0x1000000;
inline constexpr int64_t kIndexPositionFlag = 0x2000000;
inline constexpr int64_t kIndexIncludedAlias = 0x40000000;

// Added to a pair or array code: every component packed into the first output.
inline constexpr int64_t kPackedFlag = 0x20000;

// One code of the feature table.
struct FeatureCode {
  int64_t code;
  int slot;
  bool unit_dependent;  // follows the output units
  bool rounded;         // integer outputs of the subset are rounded, else clamped
};

// A pair code and the two codes it reads.
struct FeaturePair {
  int64_t code;
  int64_t first;
  int64_t second;
};

// True with the feature slot for every feature code and group code, false otherwise.
bool FeatureIndexOfResultType(int64_t code, int* index);
// The entry of a plain feature code (not a group code), or null.
const FeatureCode* FindFeatureCode(int64_t code);
// The pair (without the packed flag), or null.
const FeaturePair* FindFeaturePair(int64_t code);
// Centres of gravity, positions, box sides, extreme points and first points.
bool IsCoordinateFeature(int slot);
bool IsUnitIndependentFeature(int slot);

// Array codes 0 to 20 of the per-edgel and per-vertex arrays, -1 for other types; the
// two-output forms 209, 294, 108 and 127 have no array code of their own.
int ArrayCodeOfResultType(int64_t type);
bool IsTwoOutputArrayType(int64_t type);
bool IsVertexArrayType(int64_t type);
// Components of a packed or two-output array type in order, e.g. 209 -> {65, 144}.
int ArrayComponents(int64_t type, int64_t components[4]);

// True for the settable result controls.
bool IsResultControl(int64_t type);
// True for the controls a supported request answers 0 for.
bool IsInquirableResultControl(int64_t type);

// True for the codes that write a second output (3003, the image pairs, the two-output
// arrays and the unpacked feature pairs).
bool HasSecondOutput(int64_t code);
// Element counts of the two outputs: 0, or 7 for a code of no group (or a two-output code
// without a second count address). Written with the given output type.
int GetResultElementCounts(EdgeResult& result, int64_t code, int64_t index, bool by_label, int output_type,
                           void* first_count, void* second_count);
// The counts as numbers (n, e, v of the edge or subset).
int ResultElementCounts(EdgeResult& result, int64_t code, int64_t index, bool by_label, int64_t* first,
                        int64_t* second);
// 0 available, 2 not computed, 3 bad index or label, 7 not a feature code.
int CheckResultTypeAvailable(const EdgeResult& result, int64_t code, int* slot, int64_t index, bool by_label);
bool IsSubsetEmpty(const EdgeResult& result, int64_t subset);
// The slot of the seven single-slot image codes.
bool ImageSlotOfResultType(int64_t code, int* slot);
// 0 and the buffer when the slot's state is 2; 7 otherwise.
int GetSavedImageBuffer(const EdgeResult& result, int slot, uint64_t* buffer);

// The live position of the edge named by a position in the included list or by a label,
// -1 when it names none.
int64_t ResolveEdge(const EdgeResult& result, int64_t index, bool by_label);

#endif
