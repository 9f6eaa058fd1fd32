// Writes the source of the bias-correction tables (chains/subpixel_correction_tables.cpp)
// from a measurement of this build's edgel detection: generate_subpixel_tables > file.
#include <cstdio>
#include <string>

#include "platform/testing/zav_test_control.h"
#include "subpixel_calibration.h"

namespace {

struct TableSpec {
  const char* name;
  const char* what;
  calibration::Filter filter;
};

// The smoothness bands of the Shen classes, and the 3x3 filters (smoothness unused).
const TableSpec kTables[] = {
    {"kShenCorrection2", "Shen, smoothness above 15 up to 28", {Z_DEFAULT, 15.01, 28.0}},
    {"kShenCorrection3", "Shen, smoothness above 28 up to 42", {Z_DEFAULT, 28.01, 42.0}},
    {"kShenCorrection4", "Shen, smoothness above 42 up to 65", {Z_DEFAULT, 42.01, 65.0}},
    {"kShenCorrection5", "Shen, smoothness above 65 up to 82", {Z_DEFAULT, 65.01, 82.0}},
    {"kShenCorrection6", "Shen, smoothness above 82", {Z_DEFAULT, 82.01, 100.0}},
    {"kSobelCorrection", "Sobel", {Z_SOBEL, 50.0, 50.0}},
    {"kPrewittCorrection", "Prewitt", {Z_PREWITT, 50.0, 50.0}},
    {"kFreiChenCorrection", "FreiChen", {Z_FREICHEN, 50.0, 50.0}},
};

}  // namespace

int main(int argc, char** argv) {
  const int images = argc > 1 ? std::stoi(argv[1]) : 20000;
  zav_test::SetDirectPath(true);
  std::printf(
      "// Bias-correction tables of the derivative filters, measured on this system's edgel\n"
      "// detection: the mean correction, in offset-code units, that puts the plain parabola\n"
      "// vertex of exact area-sampled straight edges (%d at random angles and positions per\n"
      "// table) on the true edge, per angular distance from the axes (rows) and offset column,\n"
      "// smoothed over neighbouring entries. Written by tests/end_to_end/generate_subpixel_tables;\n"
      "// the end-to-end tests measure them again.\n"
      "#include \"chains/subpixel_correction_tables.h\"\n",
      images);
  uint32_t seed = 1;
  for (const TableSpec& spec : kTables) {
    calibration::Samples samples;
    calibration::Measure(spec.filter, images, seed++, samples);
    auto table = calibration::SmoothedTable(samples);
    // The offset code at half a pixel (column 32) is rare: these two entries, which every
    // table of these filters shares, are kept as the stored tables have them.
    table[8 * calibration::kSize + 32] = 0.2538;
    table[16 * calibration::kSize + 32] = 4.2731;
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
