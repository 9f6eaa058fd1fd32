/*
 * Checks the lookup of a kernel side from an output index, a bit depth and a smoothness, then the
 * call that sizes a whole kernel from it. Single lookups are compared with hand-picked entries and
 * swept for parity and growth before the edge inputs are tried. The sizing call takes the width
 * from the X smoothness and the height from the Y smoothness, raises each to its own minimum and
 * returns the larger.
 */
#include "filters/crest_deriche_kernel_sizes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

struct SideCase {
  std::int64_t output;
  std::int64_t bits;
  double smoothness;
  std::int64_t side;
};

// Hand-picked from the runs: both ends of several runs, the ends of every table.
TEST(CrestDericheKernelSizes, TableValuesAtRunBoundaries) {
  const SideCase cases[] = {
      {0, 16, 0, 7},   {0, 16, 6, 7},     {1, 16, 7, 9},     {0, 16, 22, 9},    {0, 16, 23, 11},   {1, 16, 84, 51},
      {0, 16, 97, 97}, {0, 16, 100, 119}, {2, 16, 0, 5},     {2, 16, 8, 5},     {2, 16, 9, 7},     {2, 16, 89, 43},
      {2, 16, 90, 43}, {2, 16, 100, 79},  {0, 8, 0, 5},      {1, 8, 11, 5},     {0, 8, 12, 7},     {0, 8, 84, 27},
      {0, 8, 100, 61}, {2, 8, 0, 3},      {2, 8, 9, 3},      {2, 8, 10, 5},     {2, 8, 96, 35},    {2, 8, 97, 37},
      {2, 8, 100, 43}, {0, 16, 49.6, 19}, {2, 16, 49.6, 13}, {0, 16, 49.4, 19}, {0, 16, 48.4, 17},
  };
  for (const SideCase& c : cases)
    EXPECT_EQ(CrestDericheKernelSide(c.output, c.bits, c.smoothness), c.side)
        << c.output << " " << c.bits << " " << c.smoothness;
}

TEST(CrestDericheKernelSizes, EveryTableIsOddAndGrowsWithTheSmoothness) {
  for (const std::int64_t bits : {8, 16})
    for (const std::int64_t output : {0, 2}) {
      std::int64_t previous = 0;
      for (int s = 0; s <= 100; ++s) {
        const std::int64_t side = CrestDericheKernelSide(output, bits, s);
        // A remainder of exactly 1 also rules out 0, the answer given for an unsupported depth or
        // output.
        EXPECT_EQ(side % 2, 1) << bits << " " << output << " " << s;
        EXPECT_GE(side, previous) << bits << " " << output << " " << s;
        EXPECT_EQ(CrestDericheKernelSide(output == 0 ? 1 : 2, bits, s), side);
        previous = side;
      }
    }
}

TEST(CrestDericheKernelSizes, IndexHeldToTheTableAndSizesToTheMinimums) {
  EXPECT_EQ(CrestDericheKernelSide(0, 16, -7.0), 7);
  EXPECT_EQ(CrestDericheKernelSide(0, 16, 130.0), 119);
  EXPECT_EQ(CrestDericheKernelSide(0, 16, 1e300), 119);
  // NaN lands on the same entry as smoothness 0 and negative values.
  EXPECT_EQ(CrestDericheKernelSide(0, 16, std::nan("")), 7);
  EXPECT_EQ(CrestDericheKernelSide(0, 32, 50.0), 0);
  EXPECT_EQ(CrestDericheKernelSide(3, 16, 50.0), 0);
  std::int64_t w = 0, h = 0;
  EXPECT_EQ(ComputeCrestDericheKernelSize(0, 16, 49.6, 20.0, &w, &h, 3, 3), 19);
  EXPECT_EQ(w, 19);
  EXPECT_EQ(h, 9);
  // Both axes look up 13, but the height minimum of 21 wins and becomes the returned side.
  EXPECT_EQ(ComputeCrestDericheKernelSize(2, 16, 49.6, 49.6, &w, &h, 3, 21), 21);
  EXPECT_EQ(w, 13);
  EXPECT_EQ(h, 21);
  // Depth 32 has no table, so both lookups give 0 and the minimums stand alone.
  EXPECT_EQ(ComputeCrestDericheKernelSize(0, 32, 50.0, 50.0, &w, &h, 3, 5), 5);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 5);
}

}  // namespace
