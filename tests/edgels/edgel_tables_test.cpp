/*
 * Checks the edgel lookup tables against literal values and, where a table follows a simple rule,
 * against that rule worked out in integers, so floating-point rounding cannot blur the
 * expectation. The tests only read the tables and share no other state, so they can run in any
 * order. The direction rows are rearrangements of the four bilinear step weights, so a changed
 * weight has to be carried through both tables and both tests.
 */
#include "edgels/edgel_tables.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// floor(sqrt(v)) by bisection on integers, independent of the table's rule.
std::uint64_t IntegerSqrt(std::uint64_t v) {
  // The root stays within lo..hi throughout. The largest argument used here is 65536 * 32767,
  // whose root 46340 is far below 2^20.
  std::uint64_t lo = 0, hi = 1u << 20;
  while (lo < hi) {
    // Rounds up so that lo = mid always advances: with lo = 3 and hi = 4, rounding down would give
    // 3 again and loop forever.
    const std::uint64_t mid = (lo + hi + 1) / 2;
    if (mid * mid <= v)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

TEST(SqrtTable, EveryEntryIsTheRoundedScaledRoot) {
  ASSERT_EQ(SqrtTable.size(), 32768u);
  for (std::uint64_t i = 0; i < SqrtTable.size(); ++i) {
    // round(256*sqrt(i)) = r or r + 1 with r = floor(sqrt(65536 i)), by
    // comparing 65536 i with (r + 1/2)^2 in integers.
    const std::uint64_t r = IntegerSqrt(65536 * i);
    // Both sides are multiplied by 4 to remove the half. For i = 39, r = 1598 and 3197^2 =
    // 10220809 <= 10223616, so 1599; for i = 2, r = 362 and 725^2 = 525625 > 524288, so 362 stays.
    // The products pass 32 bits for large i, hence the 64-bit index.
    const std::uint64_t expected = (2 * r + 1) * (2 * r + 1) <= 4 * 65536 * i ? r + 1 : r;
    ASSERT_EQ(SqrtTable[i], expected) << i;
  }
  struct Spot {
    std::uint64_t i;
    std::uint16_t v;
  };
  for (Spot s : {Spot{0, 0}, Spot{1, 256}, Spot{2, 362}, Spot{39, 1599}, Spot{81, 2304}, Spot{90, 2429},
                 Spot{100, 2560}, Spot{399, 5114}, Spot{32766, 46340}, Spot{32767, 46340}}) {
    EXPECT_EQ(SqrtTable[s.i], s.v) << s.i;
  }
}

TEST(SqrtTable, IndexesPastTheEndTakeTheLastEntry) {
  EXPECT_EQ(SqrtTableAt(32766), 46340);
  EXPECT_EQ(SqrtTableAt(32767), 46340);
  EXPECT_EQ(SqrtTableAt(65535), 46340);
  EXPECT_EQ(SqrtTableAt(6250000), 46340);
  EXPECT_EQ(SqrtTableAt(100), 2560);
}

TEST(ArctanTable, HalvesAndCopy) {
  ASSERT_EQ(ArctanTable.size(), 130u);
  EXPECT_EQ(ArctanTable[0], 0);
  EXPECT_EQ(ArctanTable[4], 2);
  EXPECT_EQ(ArctanTable[32], 18);
  EXPECT_EQ(ArctanTable[64], 32);
  EXPECT_EQ(ArctanTable[65], 64);
  EXPECT_EQ(ArctanTable[65 + 32], 46);
  EXPECT_EQ(ArctanTable[129], 32);
  for (std::size_t i = 0; i <= 64; ++i) {
    // The second half holds complements to 64: entry 97 is 64 - 18 = 46.
    EXPECT_EQ(ArctanTable[65 + i], 64 - ArctanTable[i]) << i;
    if (i > 0) {
      EXPECT_GE(ArctanTable[i], ArctanTable[i - 1]) << i;
    }
  }
  for (std::size_t i = 0; i < 130; ++i) EXPECT_EQ(ArctanTable32[i], ArctanTable[i]) << i;
}

TEST(ReciprocalTable, SpotValuesAndRule) {
  EXPECT_EQ(ReciprocalTable[0], 0);
  // 65536 / 1 does not fit 16 bits, so this entry is one less and the rule below starts at k = 2.
  EXPECT_EQ(ReciprocalTable[1], 65535);
  EXPECT_EQ(ReciprocalTable[128], 512);
  EXPECT_EQ(ReciprocalTable[144], 455);
  EXPECT_EQ(ReciprocalTable[160], 410);
  EXPECT_EQ(ReciprocalTable[255], 257);
  // round(65536/k) = floor((2*65536 + k) / (2k)) in integers.
  for (std::uint32_t k = 2; k < 256; ++k) EXPECT_EQ(ReciprocalTable[k], (2 * 65536 + k) / (2 * k)) << k;
}

TEST(SinCosTables, TruncatedValues) {
  EXPECT_EQ(SinTable[0], 0);
  EXPECT_EQ(SinTable[1], 100);  // 100.5 truncated
  EXPECT_EQ(SinTable[64], 4096);
  EXPECT_EQ(SinTable[192], -4096);
  EXPECT_EQ(CosTable[0], 4096);
  EXPECT_EQ(CosTable[1], 4094);
  EXPECT_EQ(CosTable[64], 0);
  EXPECT_EQ(CosTable[128], -4096);
  EXPECT_EQ(SinTable[32], 2896);  // 4096/sqrt(2) = 2896.3
  // Truncation goes towards zero: -2896.3 gives -2896, where a floor would give -2897.
  EXPECT_EQ(CosTable[160], -2896);
}

TEST(BilinearStepWeights, SpotColumnsAndPeriod) {
  struct Column {
    std::size_t a;
    std::int16_t w0, w1, w2, w3;
  };
  for (Column c : {Column{0, 0, 0, 0, 16384}, Column{1, 0, 402, 5, 15977}, Column{2, 1, 803, 19, 15561},
                   Column{16, 477, 5793, 770, 9344}, Column{32, 3393, 8192, 1406, 3393}}) {
    for (std::size_t shift : {0u, 64u, 128u, 192u}) {
      EXPECT_EQ(BilinearStepWeights[0][c.a + shift], c.w0) << c.a + shift;
      EXPECT_EQ(BilinearStepWeights[1][c.a + shift], c.w1) << c.a + shift;
      EXPECT_EQ(BilinearStepWeights[2][c.a + shift], c.w2) << c.a + shift;
      EXPECT_EQ(BilinearStepWeights[3][c.a + shift], c.w3) << c.a + shift;
    }
  }
  for (std::size_t a = 0; a < 64; ++a)
    for (std::size_t r = 0; r < 4; ++r)
      for (std::size_t shift : {64u, 128u, 192u})
        EXPECT_EQ(BilinearStepWeights[r][a], BilinearStepWeights[r][a + shift]);
}

TEST(BilinearStepWeights, SumsOffByOneOnlyAtTheKnownAngles) {
  for (std::size_t a = 0; a < 64; ++a) {
    int sum = 0;
    for (std::size_t r = 0; r < 4; ++r) sum += BilinearStepWeights[r][a];
    int expected = 16384;
    // The exceptions pair up as a and 64 - a (5 with 59, 17 with 47), because that mirroring only
    // swaps w0 and w3.
    for (std::size_t low : {5u, 8u, 24u, 27u, 37u, 40u, 56u, 59u})
      if (a == low) expected = 16383;
    for (std::size_t high : {17u, 19u, 45u, 47u})
      if (a == high) expected = 16385;
    EXPECT_EQ(sum, expected) << a;
  }
}

TEST(DirectionWeightTable, RowLayouts) {
  using Row = std::array<std::int16_t, 8>;
  // First half: (w0, w1, w1, w0, w2, w3, w3, w2) at f.
  EXPECT_EQ(DirectionWeightTable[0], (Row{0, 0, 0, 0, 0, 16384, 16384, 0}));
  EXPECT_EQ(DirectionWeightTable[32], (Row{3393, 8192, 8192, 3393, 1406, 3393, 3393, 1406}));
  EXPECT_EQ(DirectionWeightTable[16], (Row{477, 5793, 5793, 477, 770, 9344, 9344, 770}));
  // Second half: (w1, w3, w3, w1, w0, w2, w2, w0) at f - 64.
  EXPECT_EQ(DirectionWeightTable[80], (Row{5793, 9344, 9344, 5793, 477, 770, 770, 477}));
  // Row 64 already uses the second layout, with the weights of column 0.
  EXPECT_EQ(DirectionWeightTable[64], (Row{0, 16384, 16384, 0, 0, 0, 0, 0}));
}

TEST(OctantStepTables, StepsToTheUpperNeighbour) {
  // Entries 4 to 7 repeat 0 to 3, so opposite octants share one step.
  const std::int64_t dx[8] = {1, 1, 0, -1, 1, 1, 0, -1};
  const std::int64_t dy[8] = {0, -1, -1, -1, 0, -1, -1, -1};
  for (int o = 0; o < 8; ++o) {
    EXPECT_EQ(OctantStepTables.dx[o], dx[o]);
    EXPECT_EQ(OctantStepTables.dy[o], dy[o]);
  }
}

TEST(RingTestMasks, ThreeConsecutiveNeighboursAndTheOpposite) {
  // Ring in clockwise order from NW, bit i of the code for ring position i.
  auto mask = [](int middle) {
    int m = 0;
    // Adding 8 keeps the remainder non-negative for middle 0, whose mask is bits 7, 0, 1 and 4, or
    // 147.
    for (int d : {-1, 0, 1}) m |= 1 << ((middle + d + 8) % 8);
    return m | 1 << ((middle + 4) % 8);
  };
  // Masks in the stored order: T(N), T(SE), T(NE), T(S), T(NW), T(E), T(W), T(SW).
  const int middles[8] = {1, 4, 2, 5, 0, 3, 7, 6};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(RingTestMasks[static_cast<std::size_t>(i)], mask(middles[i])) << i;
  // Bit 7 is the sign bit of a signed byte, hence -128 and not 128.
  EXPECT_EQ(RingBitWeights[7], -128);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(RingBitWeights[static_cast<std::size_t>(i)], 1 << i);
}

}  // namespace
