// The result-type vocabulary: feature codes and their slots, element counts, availability
// of feature types and the saved-image codes.
#include "context/result_vocabulary.h"

#include <algorithm>
#include <array>

#include "features/pixel_unit_values.h"
#include "result/edge_selection.h"
#include "result/result_state.h"
#include "result/typed_output.h"

namespace {

// Answers questions about numeric result codes from fixed tables: which feature slot a code uses,
// how many elements a request yields, whether a feature is computed and which saved image a code
// names. ResultElementCounts resolves the requested edge or subset first, then tries the code
// groups in turn, and GetResultElementCounts stores its numbers in the caller's integer type.
// CheckResultTypeAvailable goes from code to slot and combines that slot's state with its flags
// per edge label. No function here assigns to a field of the result, so the answers follow its
// lists and states at the time of the call.
constexpr bool kUnits = true;
constexpr bool kNoUnits = false;
constexpr bool kRounded = true;
constexpr bool kClamped = false;

// Code, slot, follows the output units, integer class of the subset.
constexpr std::array<FeatureCode, 67> kFeatureCodes{{
    {1, 0, kNoUnits, kClamped},
    {3072, 1, kNoUnits, kClamped},
    {8192, 2, kUnits, kClamped},
    {52, 3, kUnits, kClamped},
    {34, 5, kUnits, kRounded},
    {35, 6, kUnits, kRounded},
    {13312, 8, kUnits, kRounded},
    {17408, 9, kUnits, kRounded},
    {50, 10, kNoUnits, kClamped},
    {999, 11, kUnits, kClamped},
    {76, 12, kNoUnits, kClamped},
    {8, 14, kUnits, kRounded},
    {9, 15, kUnits, kRounded},
    {6, 16, kUnits, kRounded},
    {7, 17, kUnits, kRounded},
    {77, 18, kNoUnits, kClamped},
    {57, 20, kNoUnits, kClamped},
    {55, 21, kNoUnits, kClamped},
    {23, 23, kUnits, kRounded},
    {22, 24, kUnits, kRounded},
    {24, 25, kUnits, kRounded},
    {21, 26, kUnits, kRounded},
    {72, 29, kUnits, kClamped},
    {5, 30, kUnits, kClamped},
    {15, 31, kUnits, kClamped},
    {17, 32, kUnits, kClamped},
    {14, 33, kUnits, kClamped},
    {16, 34, kUnits, kClamped},
    {27, 35, kNoUnits, kClamped},
    {18, 36, kUnits, kClamped},
    {1024, 37, kUnits, kClamped},
    {1664, 38, kNoUnits, kClamped},
    {1281, 39, kNoUnits, kClamped},
    {654, 40, kNoUnits, kClamped},
    {271, 41, kNoUnits, kClamped},
    {656, 42, kNoUnits, kClamped},
    {273, 43, kNoUnits, kClamped},
    {20, 45, kUnits, kClamped},
    {75, 46, kUnits, kRounded},
    {132, 47, kUnits, kRounded},
    {82, 49, kUnits, kClamped},
    {83, 50, kUnits, kClamped},
    {31, 51, kUnits, kClamped},
    {66, 52, kUnits, kClamped},
    {84, 53, kUnits, kClamped},
    {32, 54, kNoUnits, kClamped},
    {49, 55, kNoUnits, kClamped},
    {41, 56, kUnits, kClamped},
    {42, 57, kUnits, kClamped},
    {43, 58, kUnits, kClamped},
    {47, 59, kNoUnits, kClamped},
    {48, 60, kNoUnits, kClamped},
    {85, 61, kUnits, kClamped},
    {86, 62, kUnits, kClamped},
    {87, 63, kUnits, kClamped},
    {88, 64, kUnits, kClamped},
    {89, 65, kUnits, kClamped},
    {74, 66, kNoUnits, kClamped},
    {96, 67, kNoUnits, kClamped},
    // The x and y of the edgel whose index slot 44 holds.
    {37, 44, kUnits, kRounded},
    {264, 44, kUnits, kRounded},
    // Group codes: their slots serve sort keys, selection and availability.
    {259, 4, kUnits, kRounded},
    {1026, 7, kUnits, kRounded},
    {257, 13, kUnits, kRounded},
    {258, 22, kUnits, kRounded},
    {207, 48, kUnits, kRounded},
    {256, 70, kNoUnits, kClamped},
}};
// These codes also have rows in kFeatureCodes, so they map to a slot, but FindFeatureCode refuses
// them. A new group code has to be entered in both tables.
constexpr std::array<int64_t, 6> kGroupCodes{259, 1026, 257, 258, 207, 256};

// Both member codes of each pair are plain codes of kFeatureCodes. 207, 259 and 1026 are group
// codes as well, while the other pair codes have no slot of their own.
constexpr std::array<FeaturePair, 8> kFeaturePairs{{
    {69, 72, 5},
    {207, 75, 132},
    {259, 34, 35},
    {1026, 13312, 17408},
    {911, 654, 271},
    {913, 656, 273},
    {1921, 1664, 1281},
    {301, 37, 264},
}};

// Result type of each array code 0 to 20.
constexpr std::array<int64_t, 21> kArrayTypes{65,      144,     0x200D1, 36, 258, 0x20126, 0x201F7,
                                              0x200F5, 0x201D3, 58,      68, 40,  145,     0x2006C,
                                              0x200FD, 67,      79,      71, 63,  64,      0x2007F};

constexpr std::array<int64_t, 21> kResultControls{19,  81,  98,  99,  115, 116,  117,  118,  120,  121, 122,
                                                  123, 126, 256, 319, 320, 1300, 2048, 2077, 3203, 3204};
// Differs from kResultControls by leaving out 81 and adding 94, 95, 1101 and 5010, which
// ResultElementCounts finds among the single-value codes instead.
constexpr std::array<int64_t, 24> kInquirableControls{19,  94,   95,   98,   99,   115,  116,  117,
                                                      118, 120,  121,  122,  123,  126,  256,  319,
                                                      320, 1101, 1300, 2048, 2077, 3203, 3204, 5010};

constexpr std::array<int64_t, 18> kSingleGeneralCodes{4,   10,   56,   73,   78,   90,   93,   94,   95,
                                                      162, 1005, 1101, 1536, 1537, 1897, 3001, 3002, 5010};

// The position in this array is the slot number, so the order must not change: 0x10000 is slot 0
// and 0x20000000 is slot 6.
constexpr std::array<int64_t, 7> kImageSlotCodes{0x10000, 0x8000, 0x4000, 0x1000, 0x1000000, 0x8800, 0x20000000};

template <typename Array>
bool Contains(const Array& a, int64_t v) {
  return std::find(a.begin(), a.end(), v) != a.end();
}

bool IsIncluded(int64_t index) { return index == kIndexIncluded || index == kIndexIncludedAlias; }

// The pointer refers into the result itself, so it must not outlive a change to computed_flags.
// The slot is not range checked here.
const std::vector<uint32_t>* FlagsOf(const EdgeResult& result, int slot) {
  return &result.computed_flags[static_cast<size_t>(slot)];
}

// Flags are indexed by edge label, not by live position. A label outside the vector, or an empty
// vector, counts as not computed.
bool FlagIs2(const std::vector<uint32_t>& flags, int64_t label) {
  return label >= 0 && label < static_cast<int64_t>(flags.size()) && flags[static_cast<size_t>(label)] == 2;
}

// True for an empty excluded list, so a caller for which "nothing excluded" is not a yes has to
// test that first.
bool EveryExcludedComputed(const EdgeResult& result, const std::vector<uint32_t>& flags) {
  EdgeSet& set = *result.edge_set;
  return std::all_of(result.excluded_positions.begin(), result.excluded_positions.end(),
                     [&](int64_t p) { return FlagIs2(flags, GetLiveEdge(set.pool, p).label); });
}

}  // namespace

// Accepts group codes too. Two codes may share a slot, as 37 and 264 both give 44, so a slot
// cannot be mapped back to one code. The index is left untouched on failure.
bool FeatureIndexOfResultType(int64_t code, int* index) {
  for (const FeatureCode& f : kFeatureCodes) {
    if (f.code == code) {
      *index = f.slot;
      return true;
    }
  }
  return false;
}

const FeatureCode* FindFeatureCode(int64_t code) {
  // The group check has to come before the table scan, because group codes have rows there. Code
  // 258 shows why: it is also an array type, and a match here would make ResultElementCounts
  // return one value per edge instead of one per edgel.
  if (Contains(kGroupCodes, code)) {
    return nullptr;
  }
  for (const FeatureCode& f : kFeatureCodes) {
    if (f.code == code) {
      return &f;
    }
  }
  return nullptr;
}

const FeaturePair* FindFeaturePair(int64_t code) {
  for (const FeaturePair& p : kFeaturePairs) {
    if (p.code == code) {
      return &p;
    }
  }
  return nullptr;
}

// The ranges take in the group slots 4, 7, 13, 22 and 48 beside their members. Slot 44 stays
// outside although its two codes are rounded like coordinates, because it holds an edgel index.
bool IsCoordinateFeature(int slot) {
  return (slot >= 4 && slot <= 9) || (slot >= 13 && slot <= 17) || (slot >= 22 && slot <= 26) ||
         (slot >= 46 && slot <= 48);
}

bool IsUnitIndependentFeature(int slot) { return !IsFeatureUnitDependent(slot); }

// The array code is the position in kArrayTypes, so 65 gives 0 and 0x2007F gives 20; reordering
// that table renumbers the codes.
int ArrayCodeOfResultType(int64_t type) {
  for (size_t i = 0; i < kArrayTypes.size(); ++i) {
    if (kArrayTypes[i] == type) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Each of these has a packed twin with kPackedFlag added, for example 209 (0xD1) and 0x200D1.
bool IsTwoOutputArrayType(int64_t type) { return type == 209 || type == 294 || type == 108 || type == 127; }

bool IsVertexArrayType(int64_t type) {
  constexpr std::array<int64_t, 13> kVertex{40, 63, 64, 68, 71, 79, 108, 127, 145, 0x2006C, 0x200FD, 0x2007F, 253};
  return Contains(kVertex, type);
}

// Fills only as many entries as it returns; the rest of the caller's array keeps its old contents.
int ArrayComponents(int64_t type, int64_t components[4]) {
  struct Composite {
    int64_t type;
    int count;
    std::array<int64_t, 4> parts;
  };
  // Packed forms interleave their components per element; the two-output forms write
  // the first component to the first output and the second to the second.
  static constexpr std::array<Composite, 12> kComposites{{
      {209, 2, {65, 144, 0, 0}},
      {0x200D1, 2, {65, 144, 0, 0}},
      {294, 2, {36, 258, 0, 0}},
      {0x20126, 2, {36, 258, 0, 0}},
      {0x201F7, 4, {65, 144, 36, 258}},
      {0x200F5, 3, {65, 144, 36, 0}},
      {0x201D3, 3, {65, 144, 258, 0}},
      {108, 2, {68, 40, 0, 0}},
      {0x2006C, 2, {68, 40, 0, 0}},
      {0x200FD, 3, {68, 40, 145, 0}},
      {127, 2, {63, 64, 0, 0}},
      {0x2007F, 2, {63, 64, 0, 0}},
  }};
  for (const Composite& c : kComposites) {
    if (c.type == type) {
      std::copy(c.parts.begin(), c.parts.begin() + c.count, components);
      return c.count;
    }
  }
  // Any type outside the table counts as its own single component, with no check that it is an
  // array type at all.
  components[0] = type;
  return 1;
}

bool IsResultControl(int64_t type) { return Contains(kResultControls, type); }

bool IsInquirableResultControl(int64_t type) { return Contains(kInquirableControls, type); }

int64_t ResolveEdge(const EdgeResult& result, int64_t index, bool by_label) {
  if (by_label) {
    // Label 0 is never accepted, and the size of label_map is one past the largest label. The
    // entry itself may still be negative, which callers read as no edge.
    if (index < 1 || index >= static_cast<int64_t>(result.label_map.size())) {
      return -1;
    }
    return result.label_map[static_cast<size_t>(index)];
  }
  // The index counts within the included list, and the value found there is the position among the
  // live edges.
  if (index < 0 || index >= static_cast<int64_t>(result.included_positions.size())) {
    return -1;
  }
  return result.included_positions[static_cast<size_t>(index)];
}

int ResultElementCounts(EdgeResult& result, int64_t code, int64_t index, bool by_label, int64_t* first,
                        int64_t* second) {
  EdgeSet& set = *result.edge_set;
  const bool subset = IsIncluded(index);
  const int64_t live = subset ? -1 : ResolveEdge(result, index, by_label);
  // An edge that cannot be resolved becomes null instead of an error: its edgel and vertex counts
  // are 0, while a feature code still counts one element.
  const EdgeRecord* edge = (live >= 0 && live < GetLiveEdgeCount(set)) ? &GetLiveEdge(set.pool, live) : nullptr;
  const int64_t n = subset ? result.included_count : 1;
  const int64_t e = subset ? result.included_edgel_total : (edge != nullptr ? edge->EdgelCount() : 0);
  int64_t v = 0;
  // Vertices are counted only in these two approximation states; otherwise v stays 0 and the
  // vertex arrays report no elements.
  if (result.approximation_state == kItemIncluded || result.approximation_state == kItemAll) {
    if (subset) {
      for (int64_t p : result.included_positions) {
        v += CountApproximationVertices(GetLiveEdge(set.pool, p));
      }
    } else if (edge != nullptr) {
      v = CountApproximationVertices(*edge);
    }
  }
  *first = 0;
  *second = 0;
  const auto set_counts = [&](int64_t a, int64_t b) {
    *first = a;
    *second = b;
    return 0;
  };
  if (code == 1) {
    return set_counts(n, 0);
  }
  if (Contains(kSingleGeneralCodes, code) || IsResultControl(code) || Contains(kImageSlotCodes, code) ||
      code == 0x4000000 || code == 0x4080000) {
    return set_counts(1, 0);
  }
  // The three image codes here are sums of two single-slot codes, such as 0x18000 = 0x10000 +
  // 0x8000, hence one element for each output.
  if (code == 3003 || code == 0x18000 || code == 0x5000 || code == 0x20008800) {
    return set_counts(1, 1);
  }
  // A known code with nothing to deliver: the call succeeds with two zeros instead of ending in 7.
  if (code == 0x10200) {
    return set_counts(0, 0);
  }
  // Removing the flag lets one table row serve both forms. With 10 included edges, 259 gives 10
  // and 10, while 0x20000 + 259 gives 20 and 0.
  const int64_t packed_base = code & ~kPackedFlag;
  if (const FeaturePair* pair = FindFeaturePair(packed_base); pair != nullptr) {
    return (code & kPackedFlag) != 0 ? set_counts(2 * n, 0) : set_counts(n, n);
  }
  if (FindFeatureCode(code) != nullptr) {
    return set_counts(n, 0);
  }
  int64_t components[4];
  if (ArrayCodeOfResultType(code) >= 0 || IsTwoOutputArrayType(code)) {
    const int k = ArrayComponents(code, components);
    const int64_t per = IsVertexArrayType(code) ? v : e;
    // Two-output forms put the full length in each output, packed forms multiply by the component
    // count. For 100 edgels, 209 gives 100 and 100, 0x200D1 gives 200 and 0, and 0x201F7 with four
    // components gives 400 and 0.
    return IsTwoOutputArrayType(code) ? set_counts(per, per) : set_counts(per * k, 0);
  }
  return 7;
}

bool HasSecondOutput(int64_t code) {
  return code == 3003 || code == 0x18000 || code == 0x5000 || code == 0x20008800 || IsTwoOutputArrayType(code) ||
         (FindFeaturePair(code) != nullptr && (code & kPackedFlag) == 0);
}

int GetResultElementCounts(EdgeResult& result, int64_t code, int64_t index, bool by_label, int output_type,
                           void* first_count, void* second_count) {
  int64_t first = 0;
  int64_t second = 0;
  const int status = ResultElementCounts(result, code, index, by_label, &first, &second);
  if (status != 0) {
    return status;
  }
  // Tested before anything is stored, so a refused request leaves both count addresses as they
  // were.
  if (HasSecondOutput(code) && second_count == nullptr) {
    return 7;
  }
  StoreIntegerValue(first_count, output_type, first);
  // A second address given for a single-output code receives 0.
  if (second_count != nullptr) {
    StoreIntegerValue(second_count, output_type, second);
  }
  return 0;
}

int CheckResultTypeAvailable(const EdgeResult& result, int64_t code, int* slot, int64_t index, bool by_label) {
  int k = 0;
  if (!FeatureIndexOfResultType(code, &k)) {
    return 7;
  }
  // The slot is handed out before the availability is known, so it is valid with status 0, 2 or 3
  // but not with 7.
  if (slot != nullptr) {
    *slot = k;
  }
  const auto state = static_cast<uint32_t>(result.feature_states[static_cast<size_t>(k)]);
  const std::vector<uint32_t>& flags = *FlagsOf(result, k);
  const bool subset = IsIncluded(index) || index == kIndexAll || index == kIndexExcluded;
  // Slot 0 does not use the flags: subsets need state 3, a single edge only has to exist. An edge
  // that does not resolve gives 2 here, not 3.
  if (k == 0) {
    if (subset) {
      return state == 3 ? 0 : 2;
    }
    return ResolveEdge(result, index, by_label) >= 0 ? 0 : 2;
  }
  // State 2 is enough for the included edges; the flags matter only for edges outside that list or
  // asked for singly.
  if (IsIncluded(index)) {
    return (state == 2 || state == 3) ? 0 : 2;
  }
  if (index == kIndexAll) {
    if (state == 3) {
      return 0;
    }
    // With nothing excluded the flag test passes, so state 2 alone then covers all edges.
    return (state == 2 && EveryExcludedComputed(result, flags)) ? 0 : 2;
  }
  if (index == kIndexExcluded) {
    if (state == 3) {
      return 0;
    }
    // Unlike the request for all edges, an empty excluded list counts as not computed unless the
    // state is 3.
    if (result.excluded_positions.empty() || flags.empty()) {
      return 2;
    }
    return EveryExcludedComputed(result, flags) ? 0 : 2;
  }
  // Comes before the edge is resolved, so a bad index on an uncomputed feature reports 2 and not
  // 3.
  if (state == 0) {
    return 2;
  }
  const int64_t live = ResolveEdge(result, index, by_label);
  if (live < 0) {
    return 3;
  }
  if (state == 3) {
    return 0;
  }
  // The live position has to be turned into the edge's label, since the flags are kept by label.
  const int64_t label = GetLiveEdge(result.edge_set->pool, live).label;
  return FlagIs2(flags, label) ? 0 : 2;
}

// An index that names a single edge falls to the default and is never reported as empty.
bool IsSubsetEmpty(const EdgeResult& result, int64_t subset) {
  switch (subset) {
    case kIndexIncluded: return result.included_count == 0;
    case kIndexExcluded: return result.excluded_positions.empty();
    case kIndexAll: return result.included_count == 0 && result.excluded_positions.empty();
    default: return false;
  }
}

bool ImageSlotOfResultType(int64_t code, int* slot) {
  for (size_t i = 0; i < kImageSlotCodes.size(); ++i) {
    if (kImageSlotCodes[i] == code) {
      *slot = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

// The buffer is written only on success; a slot in any state other than 2 is refused even if it
// holds a buffer.
int GetSavedImageBuffer(const EdgeResult& result, int slot, uint64_t* buffer) {
  if (slot < 0 || slot >= kResultImageSlotCount || result.image_slot_states[static_cast<size_t>(slot)] != 2) {
    return 7;
  }
  *buffer = result.image_slot_buffers[static_cast<size_t>(slot)];
  return 0;
}
