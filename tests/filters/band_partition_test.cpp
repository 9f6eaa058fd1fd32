/*
 * Checks how a length of rows or columns is cut into consecutive bands, and how the arrays that
 * hold the bands are stored and reused. The tests share one path: InitBandPartition sets the size
 * and defaults, the test then sets mode, minimum and alignment, and Build stores the band count,
 * runs BuildBandPartition and reads the result back through LookUpBand. Initialisation has to come
 * first because it resets the mode and count. A built partition may own heap blocks, so the tests
 * that build one end with FreeBandPartition.
 */
#include "filters/band_partition.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Holds the bands along the split axis only, so one table of expected values serves both rows and
// columns.
struct Split {
  std::vector<std::int64_t> starts;
  std::vector<std::int64_t> sizes;
};

// Builds a partition and reads its bands back through the lookup.
Split Build(BandPartition& p, std::int64_t bands) {
  // Overwrites any earlier count; the partition keeps its storage afterwards, so the caller still
  // has to free it.
  p.bandCount = bands;
  BuildBandPartition(p);
  Split s;
  for (std::int64_t i = 0; i < bands; ++i) {
    const Band b = LookUpBand(p, i);
    const bool rows = p.mode == kBandSplitRows;
    s.starts.push_back(rows ? b.rowStart : b.columnStart);
    s.sizes.push_back(rows ? b.rowCount : b.columnCount);
    // The other axis is always whole.
    EXPECT_EQ(rows ? b.columnStart : b.rowStart, 0);
    EXPECT_EQ(rows ? b.columnCount : b.rowCount, rows ? p.width : p.height);
  }
  return s;
}

void Strips(BandPartition& p, std::int64_t width, std::int64_t minimum, std::int64_t alignment) {
  InitBandPartition(p, width, 7);
  // Set after initialisation, which would put the mode back to rows. Index 0 of the minimum and
  // alignment arrays is the column axis.
  p.mode = kBandSplitColumns;
  p.minimumBandSize[0] = minimum;
  p.alignment[0] = alignment;
}

TEST(BandPartition, InitialisationGivesOneUnconstrainedRowBand) {
  BandPartition p;
  // Stale values, so the checks below fail if initialisation leaves either field alone.
  p.mode = 5;
  p.bandCount = 9;
  InitBandPartition(p, 30, 20);
  EXPECT_EQ(p.mode, kBandSplitRows);
  EXPECT_EQ(p.bandCount, 1);
  EXPECT_EQ(p.capacity, 0u);
  EXPECT_EQ(p.rowStarts.entries, nullptr);
  // This is the largest possible count, not the stored bandCount of 1: 20 rows with a minimum of
  // one row each.
  EXPECT_EQ(CountBands(p), 20);
}

TEST(BandPartition, SplitsFollowTheAlignmentAndGiveTheRestToTheLast) {
  struct Case {
    std::int32_t mode;
    std::int64_t length, alignment, bands;
    std::vector<std::int64_t> starts, sizes;
  };
  // Whole alignment units are shared out first, spare units going one each to the leading bands,
  // and the last band takes what is left over. For 1000 with alignment 8 in 8 bands: 125 units
  // give 15 each and 5 spare, so five bands of 128 and three of 120.
  const Case cases[] = {
      {kBandSplitRows, 10, 1, 4, {0, 3, 6, 8}, {3, 3, 2, 2}},
      {kBandSplitColumns, 100, 8, 3, {0, 32, 64}, {32, 32, 36}},
      // The remainder of one alignment unit goes to the first strip.
      {kBandSplitColumns, 200, 8, 3, {0, 72, 136}, {72, 64, 64}},
      {kBandSplitColumns, 150, 8, 3, {0, 48, 96}, {48, 48, 54}},
      {kBandSplitColumns, 100, 8, 6, {0, 16, 32, 48, 64, 80}, {16, 16, 16, 16, 16, 20}},
      {kBandSplitRows, 100, 1, 6, {0, 17, 34, 51, 68, 84}, {17, 17, 17, 17, 16, 16}},
      {kBandSplitColumns, 1000, 8, 8, {0, 128, 256, 384, 512, 640, 760, 880}, {128, 128, 128, 128, 128, 120, 120, 120}},
      {kBandSplitColumns, 37, 16, 1, {0}, {37}},
      {kBandSplitRows, 5, 1, 1, {0}, {5}},
  };
  for (const Case& c : cases) {
    BandPartition p;
    if (c.mode == kBandSplitRows) {
      InitBandPartition(p, 9, c.length);
    } else {
      Strips(p, c.length, 16, c.alignment);
    }
    const Split s = Build(p, c.bands);
    EXPECT_EQ(s.starts, c.starts) << c.length << " in " << c.bands;
    EXPECT_EQ(s.sizes, c.sizes) << c.length << " in " << c.bands;
    FreeBandPartition(p);
  }
}

TEST(BandPartition, CountBandsIsNeverZero) {
  struct Case {
    std::int32_t mode;
    std::int64_t length, minimum, alignment, expected;
  };
  // The minimum is rounded up to the alignment before dividing: 17 with alignment 8 becomes 24,
  // and 100 / 24 gives 4. A quotient of zero, as for 15 / 16, becomes 1.
  const Case cases[] = {
      {kBandSplitColumns, 15, 16, 8, 1},   {kBandSplitColumns, 100, 16, 8, 6},
      {kBandSplitColumns, 100, 32, 16, 3}, {kBandSplitColumns, 100, 12, 8, 6},
      {kBandSplitColumns, 100, 17, 8, 4},  {kBandSplitRows, 0, 1, 1, 1},
      {kBandSplitRows, 480, 1, 1, 480},    {7, 640, 16, 8, 40},  // every non-zero mode splits the columns
  };
  for (const Case& c : cases) {
    BandPartition p;
    // The unsplit axis is only 3 long, so counting along the wrong one gives a different answer.
    InitBandPartition(p, c.mode == kBandSplitRows ? 3 : c.length, c.mode == kBandSplitRows ? c.length : 3);
    p.mode = c.mode;
    p.minimumBandSize[0] = p.minimumBandSize[1] = c.minimum;
    p.alignment[0] = p.alignment[1] = c.alignment;
    EXPECT_EQ(CountBands(p), c.expected) << c.length << " {" << c.minimum << "} {" << c.alignment << "}";
  }
}

TEST(BandPartition, EightBandsLiveInsideAndMoreReuseTheirHeapBlocks) {
  BandPartition p;
  InitBandPartition(p, 64, 100);
  Build(p, 8);
  EXPECT_EQ(p.capacity, 8u);
  EXPECT_EQ(p.rowStarts.heapBlock, nullptr);
  EXPECT_EQ(p.rowStarts.entries, p.rowStarts.inlineRoom);

  BandPartition q;
  InitBandPartition(q, 64, 100);
  const Split nine = Build(q, 9);
  EXPECT_EQ(q.capacity, 16u);
  EXPECT_EQ(q.indexMask, 15u);
  ASSERT_NE(q.rowCounts.heapBlock, nullptr);
  void* const block = q.rowCounts.heapBlock;
  EXPECT_EQ(nine.sizes, (std::vector<std::int64_t>{12, 11, 11, 11, 11, 11, 11, 11, 11}));
  // Fewer bands keep the blocks; the capacity follows the last build.
  Build(q, 12);
  // 12 rounds up to the same capacity of 16, so the block can stay.
  EXPECT_EQ(q.rowCounts.heapBlock, block);
  const Split three = Build(q, 3);
  EXPECT_EQ(q.rowCounts.heapBlock, block);
  // Capacity 4 means a mask of 3, so index 5 below reads band 1.
  EXPECT_EQ(q.capacity, 4u);
  EXPECT_EQ(three.sizes, (std::vector<std::int64_t>{34, 33, 33}));
  // An index is taken modulo the capacity.
  EXPECT_EQ(LookUpBand(q, 5).rowStart, LookUpBand(q, 1).rowStart);
  // Growing again past the last capacity gives new storage of the new size.
  const Split again = Build(q, 9);
  EXPECT_EQ(q.capacity, 16u);
  // Only checked for null, since an allocator may hand out the same address again.
  EXPECT_NE(q.rowCounts.heapBlock, nullptr);
  EXPECT_EQ(again.sizes, nine.sizes);
  FreeBandPartition(q);
  EXPECT_EQ(q.rowCounts.heapBlock, nullptr);
  FreeBandPartition(p);
}

TEST(BandPartition, CapacityIsTheNextPowerOfTwo) {
  const std::pair<std::int64_t, std::uint64_t> cases[] = {{1, 1}, {2, 2}, {3, 4}, {5, 8}, {8, 8}, {9, 16}, {17, 32}};
  for (const auto& [bands, capacity] : cases) {
    BandPartition p;
    InitBandPartition(p, 4, 100);
    Build(p, bands);
    EXPECT_EQ(p.capacity, capacity) << bands;
    // With a power of two, masking by capacity - 1 equals taking the index modulo the capacity.
    EXPECT_EQ(p.indexMask, capacity - 1) << bands;
    FreeBandPartition(p);
  }
}

}  // namespace
