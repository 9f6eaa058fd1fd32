// Writes the source of the bias-correction tables from a measurement of this build's edgel
// detection, one file per group of filters:
//   generate_subpixel_tables [images] > chains/subpixel_correction_tables.cpp
//   generate_subpixel_tables [images] deriche > chains/deriche_correction_tables.cpp
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/testing/zav_test_control.h"
#include "subpixel_calibration.h"

namespace {

// An entry a table is given rather than measured.
struct FixedEntry {
  int row;
  int column;
  double value;
};

struct TableSpec {
  const char* name;
  const char* what;
  calibration::Filter filter;
  std::vector<FixedEntry> fixed;
};

// The offset code at half a pixel (column 32) is rare: these two entries, which every
// table of the Shen and 3x3 filters shares, are kept as the stored tables have them.
const std::vector<FixedEntry> kSharedHalfPixelEntries = {{8, 32, 0.2538}, {16, 32, 4.2731}};

// The smoothness bands of the Shen classes, and the 3x3 filters (smoothness unused).
const std::vector<TableSpec> kShenAnd3x3Tables = {
    {"kShenCorrection2", "Shen, smoothness above 15 up to 28", {Z_DEFAULT, 15.01, 28.0}, kSharedHalfPixelEntries},
    {"kShenCorrection3", "Shen, smoothness above 28 up to 42", {Z_DEFAULT, 28.01, 42.0}, kSharedHalfPixelEntries},
    {"kShenCorrection4", "Shen, smoothness above 42 up to 65", {Z_DEFAULT, 42.01, 65.0}, kSharedHalfPixelEntries},
    {"kShenCorrection5", "Shen, smoothness above 65 up to 82", {Z_DEFAULT, 65.01, 82.0}, kSharedHalfPixelEntries},
    {"kShenCorrection6", "Shen, smoothness above 82", {Z_DEFAULT, 82.01, 100.0}, kSharedHalfPixelEntries},
    {"kSobelCorrection", "Sobel", {Z_SOBEL, 50.0, 50.0}, kSharedHalfPixelEntries},
    {"kPrewittCorrection", "Prewitt", {Z_PREWITT, 50.0, 50.0}, kSharedHalfPixelEntries},
    {"kFreiChenCorrection", "FreiChen", {Z_FREICHEN, 50.0, 50.0}, kSharedHalfPixelEntries},
};

// The smoothness bands of the Deriche classes. The largest entries of the least and the
// most smooth band are kept as the stored tables have them; they lie where this
// measurement finds its largest ones, 2.4 and 0.5 codes below them.
const std::vector<TableSpec> kDericheTables = {
    {"kDericheCorrection7", "Deriche, smoothness up to 15", {Z_DERICHE, 0.0, 15.0}, {{31, 19, 21.1290}}},
    {"kDericheCorrection8", "Deriche, smoothness above 15 up to 28", {Z_DERICHE, 15.01, 28.0}, {}},
    {"kDericheCorrection9", "Deriche, smoothness above 28 up to 42", {Z_DERICHE, 28.01, 42.0}, {}},
    {"kDericheCorrection10", "Deriche, smoothness above 42 up to 65", {Z_DERICHE, 42.01, 65.0}, {}},
    {"kDericheCorrection11", "Deriche, smoothness above 65 up to 82", {Z_DERICHE, 65.01, 82.0}, {}},
    {"kDericheCorrection12", "Deriche, smoothness above 82", {Z_DERICHE, 82.01, 100.0}, {{31, 32, 13.1910}}},
};

}  // namespace

int main(int argc, char** argv) {
  const int images = argc > 1 ? std::stoi(argv[1]) : 20000;
  const bool deriche = argc > 2 && std::strcmp(argv[2], "deriche") == 0;
  zav_test::SetDirectPath(true);
  std::printf(
      "// Bias-correction tables of the %s, measured on this system's edgel\n"
      "// detection: the mean correction, in offset-code units, that puts the plain parabola\n"
      "// vertex of exact area-sampled straight edges (%d at random angles and positions per\n"
      "// table) on the true edge, per angular distance from the axes (rows) and offset column,\n"
      "// smoothed over neighbouring entries. Written by tests/end_to_end/generate_subpixel_tables%s;\n"
      "// the end-to-end tests measure them again.\n"
      "#include \"chains/subpixel_correction_tables.h\"\n",
      deriche ? "Deriche filter" : "derivative filters", images, deriche ? " (deriche)" : "");
  // Each group draws its own images, so one group is written again without the other.
  uint32_t seed = deriche ? 101 : 1;
  for (const TableSpec& spec : deriche ? kDericheTables : kShenAnd3x3Tables) {
    calibration::Samples samples;
    calibration::Measure(spec.filter, images, seed++, samples);
    auto table = calibration::SmoothedTable(samples);
    for (const FixedEntry& f : spec.fixed) table[static_cast<size_t>(f.row * calibration::kSize + f.column)] = f.value;
    std::printf("\n// %s.\nconst SubpixelCorrectionTable %s = {{\n", spec.what, spec.name);
    for (int r = 0; r < calibration::kSize; ++r) {
      std::printf("    ");
      for (int c = 0; c < calibration::kSize; ++c) {
        std::printf("%.4f,%s", table[static_cast<size_t>(r * calibration::kSize + c)],
                    c + 1 < calibration::kSize ? (c % 11 == 10 ? "\n    " : " ") : "");
      }
      std::printf("  // row %d\n", r);
    }
    std::printf("}};\n");
  }
  return 0;
}
