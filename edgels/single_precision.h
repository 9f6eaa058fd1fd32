// Rounding a double to single precision with a defined result for values past
// the float range: they round to infinity, as the conversion instruction
// rounds them (the language leaves such a conversion undefined).
#pragma once

#include <limits>

inline float ToSingle(double x) {
  // FLT_MAX plus half its unit in the last place: from here on round to nearest
  // gives infinity.
  constexpr double kOverflow = 0x1.ffffffp127;
  if (x >= kOverflow) return std::numeric_limits<float>::infinity();
  if (x <= -kOverflow) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(x);
}
