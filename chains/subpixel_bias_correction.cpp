// Bias-corrected sub-pixel points and the correction tables of the derivative filters.
#include "chains/subpixel_bias_correction.h"

#include <algorithm>
#include <cmath>

#include "chains/edgel_chaining.h"
#include "chains/subpixel_correction_tables.h"
#include "edgels/edgel_tables.h"

namespace {

// Angular distance from the nearest axis of a table angle in 0 to 255.
int AxisDistance(int angle) {
  const int octant = angle >> 5;
  const int base = kOctantBase[static_cast<size_t>(octant)];
  return (octant & 1) == 0 ? angle - base : base - angle;
}

// Table column of an offset d = b - 65: trunc(|d| / 2), held at the last column so a
// code beyond half a pixel (or NaN) cannot index past the table.
int OffsetColumn(double d) {
  const double c = std::trunc(std::fabs(d) * 0.5);
  return c >= 0.0 && c < 32.0 ? static_cast<int>(c) : 32;
}

// The offset moved away from the centre by the table entry; an offset of 0 (the centre
// code) counts with the negative ones.
double CorrectedOffset(double d, double e) { return d > 0.0 ? d + e : d - e; }

double HeldWithinHalfAPixel(double v) {
  if (v < -262144.0) return -262144.0;
  if (v >= 262144.0) return 262144.0;
  return v;
}

}  // namespace

EdgePoint MakeCorrectedPoint(uint8_t code, uint8_t angle, int64_t col, int64_t row,
                             const SubpixelCorrectionTable& table) {
  const int a = angle >= 128 ? angle - 128 : angle;
  const double d = static_cast<double>(code) - 65.0;
  const double corrected = CorrectedOffset(d, table.At(AxisDistance(a), OffsetColumn(d)));
  const double x = HeldWithinHalfAPixel(CosTable[a] * corrected);
  const double y = HeldWithinHalfAPixel(-(SinTable[a] * corrected));
  return {double(col) + x * kOffsetCodeScale, double(row) + y * kOffsetCodeScale};
}

EdgePoint MakeCorrectedPoint(float code, float angle, int64_t col, int64_t row, const SubpixelCorrectionTable& table) {
  // The truncated angle serves the sine and cosine unfolded; the table angle is the same
  // angle within one turn (256 counts as 0), a NaN angle reads as 0.
  const double truncated = std::trunc(static_cast<double>(angle));
  double turn = std::fmod(truncated, 256.0);
  if (turn < 0.0) turn += 256.0;
  const int table_angle = turn >= 0.0 && turn < 256.0 ? static_cast<int>(turn) : 0;
  const double d = static_cast<double>(code) - 65.0;
  const double corrected = CorrectedOffset(d, table.At(AxisDistance(table_angle), OffsetColumn(d)));
  const double t = truncated * kAngleUnitRadians;
  return {double(col) + std::cos(t) * corrected * kFloatOffsetScale,
          double(row) + std::sin(t) * corrected * (-kFloatOffsetScale)};
}

const SubpixelCorrectionTable& ShenCorrection1() {
  static const SubpixelCorrectionTable table = [] {
    SubpixelCorrectionTable t;
    // Linear in r between the rows 0, 8, 16 and 32 and in c between every fourth column.
    auto row_value = [](int k, int c) {
      const int c0 = std::min(c / 4, 7);
      const double f = (c - 4 * c0) / 4.0;
      return kShenCorrection1Knots[k][c0] + (kShenCorrection1Knots[k][c0 + 1] - kShenCorrection1Knots[k][c0]) * f;
    };
    for (int r = 0; r < SubpixelCorrectionTable::kSize; ++r) {
      const int k = r < 8 ? 0 : (r < 16 ? 1 : 2);
      const double r0 = kShenCorrection1KnotRows[k];
      const double r1 = kShenCorrection1KnotRows[k + 1];
      const double f = (r - r0) / (r1 - r0);
      for (int c = 0; c < SubpixelCorrectionTable::kSize; ++c) {
        const double lower = row_value(k, c);
        t.entries[static_cast<size_t>(r * 33 + c)] = lower + (row_value(k + 1, c) - lower) * f;
      }
    }
    t.entries[32 * 33 + 17] = kShenCorrection1Peak;  // the table's largest entry
    return t;
  }();
  return table;
}

const SubpixelCorrectionTable* FindSubpixelCorrectionTable(int32_t correction_class) {
  switch (correction_class) {
    case 1: return &ShenCorrection1();
    case 2: return &kShenCorrection2;
    case 3: return &kShenCorrection3;
    case 4: return &kShenCorrection4;
    case 5: return &kShenCorrection5;
    case 6: return &kShenCorrection6;
    case 7: return &kDericheCorrection7;
    case 8: return &kDericheCorrection8;
    case 9: return &kDericheCorrection9;
    case 10: return &kDericheCorrection10;
    case 11: return &kDericheCorrection11;
    case 12: return &kDericheCorrection12;
    case 13: return &kSobelCorrection;
    case 14: return &kPrewittCorrection;
    case 17: return &kFreiChenCorrection;
    // Classes -1, 0, 15 and 16 never have a table.
    default: return nullptr;
  }
}
