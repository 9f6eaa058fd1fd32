// Sub-pixel bias correction: the offset code of an edgel (its parabola vertex along the
// gradient) is biased towards the pixel centre, the more so the farther the edge is from
// the image axes and the larger the offset. When a contour asks for the highest accuracy,
// chaining adds a correction read from a table of the derivative filter and smoothness.
#ifndef ZEDGE_CHAINS_SUBPIXEL_BIAS_CORRECTION_H
#define ZEDGE_CHAINS_SUBPIXEL_BIAS_CORRECTION_H

#include <array>
#include <cstdint>

#include "result/edge_record.h"

// Scale of an 8-bit offset-code product CosTable[a] * (b - 65): slightly below 2^-19,
// as the stored results have it.
inline constexpr double kOffsetCodeScale = 1.907348632812e-6;
// Scale of a float offset code: 0.0078124, not 1/128, as the stored results have it.
inline constexpr double kFloatOffsetScale = 0.0078124;
// One 8-bit angle unit in radians (2 pi / 256).
inline constexpr double kAngleUnitRadians = 0.02454369260617026;

// Row r: the edgel's angular distance from the nearest axis direction in 8-bit angle
// units (0 along an axis, 32 along a diagonal). Column c: trunc(|b - 65| / 2), half the
// offset code's distance from the centre. An entry is a correction in offset-code units
// (1/128 pixel), never negative, added in the direction of the offset.
struct SubpixelCorrectionTable {
  static constexpr int kSize = 33;
  std::array<double, kSize * kSize> entries{};
  double At(int r, int c) const { return entries[static_cast<size_t>(r * kSize + c)]; }
};

// The smoothest Shen band's table (smoothness up to 15) is given by its rows 0, 8, 16 and
// 32 at every fourth column, and its largest entry, 21.4343 at (32, 17); the entries
// between are interpolated linearly.
inline constexpr std::array<int, 4> kShenCorrection1KnotRows = {0, 8, 16, 32};
inline constexpr double kShenCorrection1Knots[4][9] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0.3995, 2.3971, 4.3034, 5.8175, 6.7881, 6.7417, 5.7126, 4.0391, 0.2538},
    {1.3505, 7.2725, 11.3584, 13.5355, 14.2315, 13.7242, 11.6702, 8.8363, 4.2731},
    {1.4283, 9.1280, 15.3461, 19.5024, 21.3392, 21.1221, 19.3734, 16.2633, 14.4412},
};
inline constexpr double kShenCorrection1Peak = 21.4343;
const SubpixelCorrectionTable& ShenCorrection1();

// Axis angle from which the angular distance of octant o (angle >> 5) is measured:
// r = angle - base for an even octant, base - angle for an odd one.
inline constexpr std::array<int, 8> kOctantBase = {0, 64, 64, 128, 128, 192, 192, 256};

// The corrected point of the edgel at (col, row) with offset code b and angle a.
// 8-bit map: the angle is taken modulo half a turn, the displacement is held within
// half a pixel along each axis.
EdgePoint MakeCorrectedPoint(uint8_t code, uint8_t angle, int64_t col, int64_t row,
                             const SubpixelCorrectionTable& table);
// Float map: the truncated angle over the full turn, no holding. An angle outside a
// turn is folded into it and a code beyond half a pixel reads the last column, so no
// value can index past the table.
EdgePoint MakeCorrectedPoint(float code, float angle, int64_t col, int64_t row, const SubpixelCorrectionTable& table);

#endif
