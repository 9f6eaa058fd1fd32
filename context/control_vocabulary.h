// The numeric vocabulary of a context's settings: feature codes, feature groups and
// their members, the layout of the feature-enable fields, and the interface values.
#ifndef ZEDGE_CONTEXT_CONTROL_VOCABULARY_H
#define ZEDGE_CONTEXT_CONTROL_VOCABULARY_H

#include <cstdint>
#include <span>

inline constexpr double kValueDefault = 268435456.0;  // Z_DEFAULT
inline constexpr double kValueEnable = -9997.0;
inline constexpr double kValueDisable = -9999.0;
inline constexpr double kValueAny = 285212672.0;
inline constexpr double kValueSame = -1.0;

// The 54 feature codes a context can enable.
std::span<const int64_t> FeatureCodes();
bool IsFeatureCode(uint64_t type);

// Group codes: 25, 69, 80, 97, 207, 256, 257, 258, 259, 1026.
bool IsFeatureGroup(uint64_t type);
// Members of a group in the order a group set writes them (group 256 lists 75 and
// 132 twice).
std::span<const int64_t> FeatureGroupMembers(int64_t group);

inline constexpr int64_t kGroupAllFeatures = 256;

#endif
