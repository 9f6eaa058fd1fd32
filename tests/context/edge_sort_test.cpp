/*
 * Sorts the included edges of a small result by up to three feature keys and checks the resulting
 * label order. A test fills feature columns, sets keys with directions and calls the sort, which
 * reorders the included lists in the result itself. Later keys only order runs that the earlier
 * keys left equal, and a key whose feature is not computed is passed over.
 */
#include "context/edge_sort.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/result/result_fixtures.h"

namespace {

const double kNan = std::nan("");
constexpr uint32_t kSize = 1;    // feature slot of "Size"
constexpr uint32_t kLength = 2;  // "Length"

// Five edges; per label the size and length columns are filled and marked computed.
struct SortFixture : ::testing::Test {
  void SetUp() override {
    for (int i = 0; i < 5; ++i) AddRun(*result.edge_set, 2, 0, i);
    RebuildEdgeLists(result);
  }
  // Values are given in label order, starting at label 1. The state is separate from the per-label
  // flags, so a test can fill a column and still declare the feature not computed.
  void Column(uint32_t slot, std::vector<double> by_label, int32_t state = kFeatureComputedForIncluded) {
    by_label.insert(by_label.begin(), 0.0);  // label 0 is never used
    result.feature_values[slot] = by_label;
    result.computed_flags[slot].assign(by_label.size(), kFeatureValueComputed);
    result.feature_states[slot] = state;
  }
  // Direction 1 sorts ascending and 0 descending. Keys left out name no feature.
  void Keys(uint32_t k0, uint8_t d0, uint32_t k1 = kNoFeatureIndex, uint8_t d1 = 0, uint32_t k2 = kNoFeatureIndex,
            uint8_t d2 = 0) {
    result.sort_keys = {k0, k1, k2};
    result.sort_directions = {d0, d1, d2};
  }
  EdgeResult result{0};
};

TEST(SortComparators, NanComparesEqual) {
  EXPECT_EQ(CompareSortKeyAscending(2, 1), 1);
  EXPECT_EQ(CompareSortKeyAscending(1, 2), -1);
  EXPECT_EQ(CompareSortKeyDescending(2, 1), -1);
  EXPECT_EQ(CompareSortKeyDescending(1, 2), 1);
  // NaN is neither greater nor less than a number, so both comparators report a tie.
  EXPECT_EQ(CompareSortKeyAscending(kNan, 1), 0);
  EXPECT_EQ(CompareSortKeyDescending(1, kNan), 0);
  EXPECT_EQ(CompareSortKeyAscending(3, 3), 0);
}

TEST_F(SortFixture, SizeDescendingThenLabelAscending) {
  Column(kSize, {5, 9, 5, 9, 1});
  Column(0, {0, 0, 0, 0, 0});  // label slot: values are set from the labels
  Keys(kSize, 0, 0, 1);
  EXPECT_TRUE(SortEdges(result, 0, 0, 0));
  EXPECT_EQ(result.included_labels, (std::vector<int64_t>{2, 4, 1, 3, 5}));
  // Positions move in step with the labels; here each is its label minus 1.
  EXPECT_EQ(result.included_positions, (std::vector<int64_t>{1, 3, 0, 2, 4}));
}

TEST_F(SortFixture, LabelDescendingAsSecondKeyReversesTies) {
  Column(kSize, {5, 9, 5, 9, 1});
  Column(0, {0, 0, 0, 0, 0});
  Keys(kSize, 1, 0, 0);
  SortEdges(result, 0, 0, 0);
  // Ascending sizes give 1 for label 5, then 5 for labels 1 and 3, then 9 for 2 and 4, with each
  // tie in descending label order.
  EXPECT_EQ(result.included_labels, (std::vector<int64_t>{5, 3, 1, 4, 2}));
}

TEST_F(SortFixture, UncomputedFirstKeyIsSkipped) {
  // The values would sort to 5, 4, 3, 2, 1, but the state rules the key out and the length decides
  // alone.
  Column(kSize, {5, 4, 3, 2, 1}, kFeatureRequested);
  Column(kLength, {3, 1, 2, 5, 4});
  Keys(kSize, 1, kLength, 1);
  EXPECT_TRUE(SortEdges(result, 0, 0, 0));
  EXPECT_EQ(result.included_labels, (std::vector<int64_t>{2, 3, 1, 5, 4}));
}

TEST_F(SortFixture, NoUsableKeyLeavesOrder) {
  Keys(kNoFeatureIndex, 1);
  EXPECT_FALSE(SortEdges(result, 0, 0, 0));
  Column(kSize, {5, 4, 3, 2, 1}, kFeatureRequested);
  Keys(kSize, 1);
  EXPECT_FALSE(SortEdges(result, 0, 0, 0));
  EXPECT_EQ(result.included_labels, (std::vector<int64_t>{1, 2, 3, 4, 5}));
}

TEST_F(SortFixture, EqualKeysKeepTheirOrderWithoutFurtherKey) {
  Column(kSize, {7, 7, 7, 7, 7});
  Keys(kSize, 0);
  EXPECT_TRUE(SortEdges(result, 0, 0, 0));
  EXPECT_EQ(result.included_labels, (std::vector<int64_t>{1, 2, 3, 4, 5}));
}

TEST_F(SortFixture, NanJoinsRunOfEqualNeighboursForNextKey) {
  // Sizes 1, 2, NaN, 2, 3 are in order already; the NaN between the two 2s makes one run
  // of three, which the length (descending) orders.
  Column(kSize, {1, 2, kNan, 2, 3});
  Column(kLength, {0, 10, 30, 20, 0});
  Keys(kSize, 1, kLength, 0);
  SortEdges(result, 0, 0, 0);
  // Lengths 10, 30 and 20 of labels 2, 3 and 4 put the run in the order 3, 4, 2.
  EXPECT_EQ(result.included_labels, (std::vector<int64_t>{1, 3, 4, 2, 5}));
}

TEST_F(SortFixture, ThreeKeysAndExcludedListUntouched) {
  SetEdgeIncluded(*result.edge_set, 2, false);  // label 3
  RebuildEdgeLists(result);
  Column(kSize, {1, 1, 1, 1, 1});
  Column(kLength, {2, 2, 2, 1, 1});
  Column(0, {0, 0, 0, 0, 0});
  Keys(kSize, 1, kLength, 1, 0, 0);
  SortEdges(result, 0, 0, 0);
  // Sizes tie throughout, length 1 puts labels 4 and 5 first, and the descending label settles
  // both remaining pairs.
  EXPECT_EQ(result.included_labels, (std::vector<int64_t>{5, 4, 2, 1}));
  EXPECT_EQ(result.excluded_positions, (std::vector<int64_t>{2}));
}

TEST_F(SortFixture, SetSortKeyMapsCodes) {
  SetSortKey(result, 3072, 1, 0);  // "Size"
  // Code 0 clears the key, with the same outcome as an unknown code.
  SetSortKey(result, 0, 1, 1);
  SetSortKey(result, 4711, 1, 2);  // names no feature
  EXPECT_EQ(result.sort_keys, (std::array<uint32_t, 3>{1, kNoFeatureIndex, kNoFeatureIndex}));
  EXPECT_EQ(result.sort_directions[0], 1);
}

}  // namespace
