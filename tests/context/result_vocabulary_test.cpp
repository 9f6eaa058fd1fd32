/*
 * Checks the lookups that turn numeric result codes into feature slots, array codes and image
 * slots, then what an EdgeResult answers about its edge subsets and saved image buffers. The
 * lookups need no result object and run from literal tables. The last test builds one EdgeResult
 * and changes it step by step, so its expectations depend on the changes made before them.
 */
#include "context/result_vocabulary.h"

#include <gtest/gtest.h>

#include "result/edge_selection.h"
#include "tests/result/result_fixtures.h"

namespace {

TEST(ResultVocabulary, FeatureCodesMapToTheirSlots) {
  // (code, slot) as the feature table lists them.
  const int pairs[][2] = {
      {1, 0},     {3072, 1},  {8192, 2},  {52, 3},   {34, 5},   {35, 6},   {13312, 8}, {17408, 9}, {50, 10},  {999, 11},
      {76, 12},   {8, 14},    {9, 15},    {6, 16},   {7, 17},   {77, 18},  {57, 20},   {55, 21},   {23, 23},  {22, 24},
      {24, 25},   {21, 26},   {72, 29},   {5, 30},   {15, 31},  {17, 32},  {14, 33},   {16, 34},   {27, 35},  {18, 36},
      {1024, 37}, {1664, 38}, {1281, 39}, {654, 40}, {271, 41}, {656, 42}, {273, 43},  {37, 44},   {264, 44}, {20, 45},
      {75, 46},   {132, 47},  {82, 49},   {83, 50},  {31, 51},  {66, 52},  {84, 53},   {32, 54},   {49, 55},  {41, 56},
      {42, 57},   {43, 58},   {47, 59},   {48, 60},  {85, 61},  {86, 62},  {87, 63},   {88, 64},   {89, 65},  {74, 66},
      {96, 67},   {259, 4},   {1026, 7},  {257, 13}, {258, 22}, {207, 48}, {256, 70}};
  for (const auto& p : pairs) {
    // Starts at -1, which no pair lists, so a lookup that succeeds without writing the slot fails
    // the second check.
    int slot = -1;
    EXPECT_TRUE(FeatureIndexOfResultType(p[0], &slot)) << p[0];
    EXPECT_EQ(slot, p[1]) << p[0];
  }
  // A refused code must leave the output alone; one sentinel goes through all the refused codes
  // and is checked after the loop.
  int untouched = 99;
  for (int64_t code : {0, 2, 56, 65, 4711, 0x10200}) {
    EXPECT_FALSE(FeatureIndexOfResultType(code, &untouched)) << code;
  }
  EXPECT_EQ(untouched, 99);
  EXPECT_EQ(FindFeatureCode(259), nullptr);  // group codes read as pairs, not as values
  EXPECT_TRUE(IsUnitIndependentFeature(67));
  EXPECT_FALSE(IsUnitIndependentFeature(2));
  EXPECT_TRUE(IsCoordinateFeature(48));
  EXPECT_FALSE(IsCoordinateFeature(18));
}

TEST(ResultVocabulary, ArrayCodesAndComponents) {
  // The position is the expected array code, so order matters: 144 at index 1 must give 1.
  const int64_t types[21] = {65, 144, 0x200D1, 36,      258, 0x20126, 0x201F7, 0x200F5, 0x201D3, 58,     68,
                             40, 145, 0x2006C, 0x200FD, 67,  79,      71,      63,      64,      0x2007F};
  for (int code = 0; code < 21; ++code) {
    EXPECT_EQ(ArrayCodeOfResultType(types[code]), code);
  }
  // 209 is 65 | 144 without the added 0x20000, so it has no array code, unlike 0x200D1.
  EXPECT_EQ(ArrayCodeOfResultType(209), -1);
  EXPECT_TRUE(IsTwoOutputArrayType(209));
  int64_t parts[4];
  // 0x1F7 is 65 | 144 | 36 | 258, hence four parts.
  ASSERT_EQ(ArrayComponents(0x201F7, parts), 4);
  EXPECT_EQ(parts[2], 36);
  EXPECT_EQ(parts[3], 258);
  // Packed codes are the union of their single codes plus 0x20000.
  EXPECT_EQ(0x200D1, (65 | 144) + 0x20000);
  EXPECT_EQ(0x200FD, (40 | 68 | 145) + 0x20000);
}

TEST(ResultVocabulary, SubsetEmptinessImageSlotsAndSavedBuffers) {
  EdgeResult result(0);
  EXPECT_TRUE(IsSubsetEmpty(result, kIndexIncluded));
  EXPECT_TRUE(IsSubsetEmpty(result, kIndexAll));
  AddRun(*result.edge_set, 2, 0, 0);
  // Excluding the only run empties the included subset but not the whole set.
  SetEdgeIncluded(*result.edge_set, 0, false);
  RebuildEdgeLists(result);
  EXPECT_TRUE(IsSubsetEmpty(result, kIndexIncluded));
  EXPECT_FALSE(IsSubsetEmpty(result, kIndexExcluded));
  EXPECT_FALSE(IsSubsetEmpty(result, kIndexAll));
  EXPECT_FALSE(IsSubsetEmpty(result, 5));
  const int64_t codes[7] = {0x10000, 0x8000, 0x4000, 0x1000, 0x1000000, 0x8800, 0x20000000};
  for (int slot = 0; slot < 7; ++slot) {
    int found = -1;
    EXPECT_TRUE(ImageSlotOfResultType(codes[slot], &found));
    EXPECT_EQ(found, slot);
  }
  int found = -1;
  // 0x18000 joins the codes of slots 0 and 1; a union is no slot code.
  EXPECT_FALSE(ImageSlotOfResultType(0x18000, &found));
  uint64_t buffer = 5;
  // 7 comes back both for slot 6 with nothing saved and for slot 7, one past the last coded slot.
  EXPECT_EQ(GetSavedImageBuffer(result, 6, &buffer), 7);
  EXPECT_EQ(GetSavedImageBuffer(result, 7, &buffer), 7);
  result.image_slot_states[6] = 2;
  result.image_slot_buffers[6] = 31;
  EXPECT_EQ(GetSavedImageBuffer(result, 6, &buffer), 0);
  EXPECT_EQ(buffer, 31u);
}

}  // namespace
