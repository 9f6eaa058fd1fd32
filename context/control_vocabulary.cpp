// Feature codes, feature groups and the layout of the feature-enable fields.
#include "context/control_vocabulary.h"

#include <algorithm>
#include <array>

#include "context/edge_context.h"

namespace {

// Sorts control type numbers into single features and groups of features, and gives each code that
// has one the position of its enable field. The tables are constants, so the lookups share no
// changing state and can be called in any order. A group code leads through a switch to its member
// list, and those members are themselves single feature codes with fields of their own. The three
// sets must stay in step: the 65 fields are the 54 features here, nine group codes and two
// positions that no lookup returns.
constexpr std::array<int64_t, 54> kFeatureCodes = {1,  2,  5,  6,  7,  8,   9,   14,   15,   16,   17,    18,   20, 21,
                                                   22, 23, 24, 27, 31, 32,  34,  35,   41,   42,   43,    47,   48, 49,
                                                   50, 52, 55, 57, 66, 72,  74,  75,   76,   77,   82,    83,   84, 85,
                                                   86, 87, 88, 89, 96, 132, 999, 1024, 3072, 8192, 13312, 17408};

// Member lists may order codes differently from the enable layout: here 48 comes first, while the
// layout has 41, 42, 43, 47, 48 after the field of group 25. Find a member's field by its code,
// not by its place in this list.
constexpr std::array<int64_t, 5> kCircleFit = {48, 41, 42, 43, 47};
constexpr std::array<int64_t, 2> kFeretXY = {72, 5};
constexpr std::array<int64_t, 7> kLineFit = {82, 83, 31, 66, 84, 32, 49};
// Code 96 leads here but follows 74 in both the layout and the list of group 256.
constexpr std::array<int64_t, 7> kEllipseFit = {96, 85, 86, 87, 88, 89, 74};
// These two codes are the ones that group 256 lists twice, which is why that list has 56 entries
// for 54 distinct features.
constexpr std::array<int64_t, 2> kFirstPoint = {75, 132};
// Codes 8 and 7 are in this order in group 256 too, whereas their enable fields run 6, 7, 8, 9.
constexpr std::array<int64_t, 4> kBox = {6, 8, 7, 9};
constexpr std::array<int64_t, 4> kExtremePoints = {22, 21, 24, 23};
constexpr std::array<int64_t, 2> kCenterOfGravity = {34, 35};
// The nine smaller groups have no member in common and cover 35 of the 54 features. The other 19,
// such as 1, 52 and 1024, are reached as group members only through 256.
constexpr std::array<int64_t, 2> kPosition = {13312, 17408};
// The order a set of group 256 writes; the first point appears twice.
constexpr std::array<int64_t, 56> kAllFeatures = {1,     3072, 8192, 2,    52, 76, 50, 999, 77,  55, 57, 27, 17, 15,
                                                  16,    14,   18,   1024, 20, 34, 35, 75,  132, 6,  8,  7,  9,  13312,
                                                  17408, 75,   132,  72,   5,  22, 21, 24,  23,  82, 83, 31, 66, 84,
                                                  32,    49,   41,   42,   43, 47, 48, 85,  86,  87, 88, 89, 74, 96};

}  // namespace

// Layout of the 65 feature-enable doubles; the calculation set-up and the
// all-features value read them together, so the order is fixed.
const std::array<int64_t, kFeatureEnableFieldCount> kFeatureEnableLayout = {1,
                                                                            3072,
                                                                            8192,
                                                                            52,
                                                                            76,
                                                                            50,
                                                                            999,
                                                                            77,
                                                                            34,
                                                                            35,
                                                                            13312,
                                                                            17408,
                                                                            6,
                                                                            7,
                                                                            8,
                                                                            9,
                                                                            21,
                                                                            22,
                                                                            23,
                                                                            24,
                                                                            55,
                                                                            57,
                                                                            259,
                                                                            1026,
                                                                            257,
                                                                            258,
                                                                            kUnreachedFeatureField,
                                                                            72,
                                                                            5,
                                                                            15,
                                                                            17,
                                                                            14,
                                                                            16,
                                                                            18,
                                                                            27,
                                                                            20,
                                                                            1024,
                                                                            69,
                                                                            75,
                                                                            132,
                                                                            207,
                                                                            80,
                                                                            82,
                                                                            83,
                                                                            31,
                                                                            66,
                                                                            84,
                                                                            32,
                                                                            49,
                                                                            25,
                                                                            41,
                                                                            42,
                                                                            43,
                                                                            47,
                                                                            48,
                                                                            97,
                                                                            85,
                                                                            86,
                                                                            87,
                                                                            88,
                                                                            89,
                                                                            74,
                                                                            96,
                                                                            2,
                                                                            kUnreachedFeatureField};

// Turns a feature or group code into its zero-based position in the layout by a linear search.
// Code 52 gives 3 and group code 25 gives 49, the field just before its members. Group 256 has no
// field of its own, so it gives -1 like an unknown code, and callers must test for that before
// indexing.
int FeatureEnableFieldIndex(int64_t code) {
  // The marker stands in the layout twice, at positions 26 and 64. Without this test the search
  // would return 26 for it as if it were a real code.
  if (code == kUnreachedFeatureField) return -1;
  const auto* found = std::find(kFeatureEnableLayout.begin(), kFeatureEnableLayout.end(), code);
  return found == kFeatureEnableLayout.end() ? -1 : static_cast<int>(found - kFeatureEnableLayout.begin());
}

// The span refers to a table with static storage, so it stays valid for the whole run and the
// caller frees nothing. The codes come in ascending order, each once.
std::span<const int64_t> FeatureCodes() { return kFeatureCodes; }

// True for single features only. Group codes such as 25 or 256 are not in the table, so no number
// passes both this test and IsFeatureGroup.
bool IsFeatureCode(uint64_t type) {
  // The cast matches the table's signed element type. A value above the signed 64-bit range turns
  // negative and so matches none of the codes, which are all positive.
  return std::find(kFeatureCodes.begin(), kFeatureCodes.end(), static_cast<int64_t>(type)) != kFeatureCodes.end();
}

// Returns a view of a static list, with nothing to free. Members are single features, never other
// groups, so one pass over the result is enough and no recursion is needed.
std::span<const int64_t> FeatureGroupMembers(int64_t group) {
  switch (group) {
    case 25: return kCircleFit;
    case 69: return kFeretXY;
    case 80: return kLineFit;
    case 97: return kEllipseFit;
    case 207: return kFirstPoint;
    // A caller that walks this list meets 75 and 132 twice, so its length is not the number of
    // distinct features.
    case 256: return kAllFeatures;
    case 257: return kBox;
    case 258: return kExtremePoints;
    case 259: return kCenterOfGravity;
    case 1026: return kPosition;
    // An empty span is the answer for every code that is not a group, single features included.
    default: return {};
  }
}

// A group is recognised by having members, so a new case in the switch is enough to make its code
// pass here. A group with an empty list would be reported as no group.
bool IsFeatureGroup(uint64_t type) { return !FeatureGroupMembers(static_cast<int64_t>(type)).empty(); }
