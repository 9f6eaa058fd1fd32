#include "result/live_edge_parts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/edge_put_crop_mask.h"
#include "platform/testing/zav_test_control.h"
#include "result/edge_result.h"
#include "result/edge_selection.h"
#include "tests/result/result_fixtures.h"
#include "zav_platform.h"

namespace {

// The walks over every edge of a set give on the team what they give on the calling
// thread. Four workers and the feature drivers' edges per part at 1 split the small sets
// of the tests into parts of 16 edges.
struct LiveEdgeWalks : ::testing::Test {
  void SetUp() override { zav_test::ResetPlatform(); }
  void TearDown() override { zav_test::ResetPlatform(); }
  static void Split() {
    zav_test::SetWorkerCount(4);
    zav_test::SetTuningValues(262144, 0, 1, 64, 64, 64, 64);
  }
  static void OneThread() { zav_test::SetWorkerCount(1); }
};

struct Lists {
  std::vector<int64_t> included;
  std::vector<int64_t> labels;
  std::vector<int64_t> map;
  std::vector<int64_t> excluded;
  int64_t edgels = 0;
  bool operator==(const Lists&) const = default;
};

Lists Build(EdgeSet& set) {
  Lists lists;
  lists.edgels = BuildEdgeIndexLists(set, lists.included, lists.labels, lists.map, lists.excluded);
  return lists;
}

// What the lists are, from the live records one after the other: included positions
// and their labels, excluded positions, each label's last position, the included edgels.
Lists Expected(EdgeSet& set) {
  Lists lists;
  lists.map.assign(static_cast<size_t>(set.next_label), -1);
  for (int64_t i = 0; i < GetLiveEdgeCount(set); ++i) {
    const EdgeRecord& r = GetLiveEdge(set.pool, i);
    if (r.label >= 0 && r.label < set.next_label) lists.map[static_cast<size_t>(r.label)] = i;
    if (r.included != 0) {
      lists.included.push_back(i);
      lists.labels.push_back(r.label);
      lists.edgels += r.EdgelCount();
    } else {
      lists.excluded.push_back(i);
    }
  }
  return lists;
}

// 99 edges of 1 .. 5 edgels, every third excluded, two deleted; then the labels changed as
// the case says.
void MakeSet(EdgeSet& set, int labels) {
  for (int k = 0; k < 99; ++k) {
    EdgeRecord& r = AddRun(set, 1 + k % 5, 0.0, static_cast<double>(k));
    if (k % 3 == 0) r.included = 0;
  }
  set.included_count = 99 - 33;
  DeleteEdge(set, 4);
  DeleteEdge(set, 20);
  const int64_t live = GetLiveEdgeCount(set);
  for (int64_t i = 0; i < live; ++i) {
    EdgeRecord& r = GetLiveEdge(set.pool, i);
    if (labels == 1) r.label = 100 - i;                  // descending: each held once
    if (labels == 2) r.label = 1 + i % 7;                // each held several times
    if (labels == 3 && i % 5 == 0) r.label = -i;         // some below the map
    if (labels == 3 && i % 5 == 1) r.label = 1000 + i;   // some past it
    if (labels == 5 && i > 90) r.label = 200 + i;        // ascending, the last past the map
    if (labels == 4 && i == live - 1) r.label = 2;       // the last one repeats an early one
  }
  if (labels == 1) set.next_label = 101;
}

TEST_F(LiveEdgeWalks, IndexListsInPartsAreTheListsOfTheWalkInOrder) {
  const char* names[] = {"appended", "descending", "repeated", "outside the map", "last repeats", "ascending past"};
  for (int labels = 0; labels < 6; ++labels) {
    SCOPED_TRACE(names[labels]);
    EdgeSet set;
    MakeSet(set, labels);
    const Lists expected = Expected(set);
    OneThread();
    EXPECT_EQ(Build(set), expected);
    Split();
    const int64_t teams = zav_test::TeamsCreated();
    EXPECT_EQ(Build(set), expected);
    EXPECT_GT(zav_test::TeamsCreated(), teams);
    // Lists from an earlier build of other sizes are replaced, not added to, on the team
    // and on the calling thread: longer and shorter lists than the set's.
    for (const bool split : {true, false}) {
      split ? Split() : OneThread();
      for (const size_t stale_size : {size_t{3}, size_t{50}, size_t{500}}) {
        Lists stale;
        stale.included.assign(stale_size, 7);
        stale.labels.assign(stale_size + 1, 7);
        stale.excluded.assign(stale_size, 7);
        stale.map.assign(stale_size * 2, 7);
        stale.edgels = BuildEdgeIndexLists(set, stale.included, stale.labels, stale.map, stale.excluded);
        EXPECT_EQ(stale, expected) << (split ? "split " : "one thread ") << stale_size;
      }
    }
  }
  // All included, all excluded.
  for (const uint8_t included : {0, 1}) {
    EdgeSet set;
    for (int k = 0; k < 40; ++k) AddRun(set, 2, 0.0, 0.0).included = included;
    const Lists expected = Expected(set);
    Split();
    EXPECT_EQ(Build(set), expected) << int{included};
  }
}

// The view switch on the team: records with world edgels of their own show them in the
// world view and their pixel edgels in the pixel view; the others show their pixel edgels.
TEST_F(LiveEdgeWalks, ViewSwitchInPartsReachesEveryRecord) {
  for (const bool split : {false, true}) {
    SCOPED_TRACE(split ? "split" : "one thread");
    split ? Split() : OneThread();
    EdgeSet set;
    MakeSet(set, 0);
    for (int64_t i = 0; i < GetLiveEdgeCount(set); i += 2) GetLiveEdge(set.pool, i).MakeWorldEdgels();
    SelectEdgelView(set, kEdgelViewWorld);
    for (int64_t i = 0; i < GetLiveEdgeCount(set); ++i) {
      const EdgeRecord& r = GetLiveEdge(set.pool, i);
      EXPECT_EQ(r.current_view, i % 2 == 0 ? r.world_edgels : &r.pixel_edgels) << i;
      EXPECT_EQ(r.HasWorldEdgels(), i % 2 == 0) << i;
    }
    SelectEdgelView(set, kEdgelViewPixel);
    for (int64_t i = 0; i < GetLiveEdgeCount(set); ++i) {
      const EdgeRecord& r = GetLiveEdge(set.pool, i);
      EXPECT_EQ(r.current_view, &r.pixel_edgels) << i;
    }
  }
}

// The per-edgel items' states counted on the team: none, some or all live edges hold
// angles (magnitudes), whatever part holds them; the lists' walk counts the same live
// edges (excluded ones too, deleted ones not) and its count gives the same states.
TEST_F(LiveEdgeWalks, AttributeStatesInPartsCountEveryLiveEdge) {
  const struct {
    int angles_every;      // every n-th edge holds angles; 0 none
    int magnitudes_every;  // the same for magnitudes
    int32_t angles;
    int32_t magnitudes;
  } cases[] = {{0, 0, kItemNone, kItemNone}, {1, 0, kItemAll, kItemNone}, {7, 1, kItemSome, kItemAll},
               {95, 90, kItemSome, kItemSome}};
  for (const auto& c : cases) {
    for (const bool split : {false, true}) {
      SCOPED_TRACE(std::to_string(c.angles_every) + " " + std::to_string(c.magnitudes_every) +
                   (split ? " split" : ""));
      split ? Split() : OneThread();
      EdgeResult result(ZAV_DEFAULT_SYSTEM);
      MakeSet(*result.edge_set, 0);
      EdgeSet& set = *result.edge_set;
      // A deleted record holding both is no live edge: it must not be counted.
      EdgeRecord& deleted = GetLiveEdge(set.pool, 10);
      deleted.EnsureAttributes().slots[kAttributeSlotAngle] = {1.0};
      deleted.EnsureAttributes().slots[kAttributeSlotMagnitude] = {2.0};
      DeleteEdge(set, 10);
      LiveAttributeHolding expected;
      for (int64_t i = 0; i < GetLiveEdgeCount(set); ++i) {
        EdgeRecord& r = GetLiveEdge(set.pool, i);
        if (c.angles_every != 0 && i % c.angles_every == 0) {
          r.EnsureAttributes().slots[kAttributeSlotAngle] = {1.0};
          ++expected.angles;
        }
        if (c.magnitudes_every != 0 && i % c.magnitudes_every == 0) {
          r.EnsureAttributes().slots[kAttributeSlotMagnitude] = {2.0};
          ++expected.magnitudes;
        }
        // Every seventh holds an empty angle slot: it holds no angles.
        if (i % 7 == 3 && r.EnsureAttributes().slots[kAttributeSlotAngle].empty())
          r.attributes->slots[kAttributeSlotSpare] = {3.0};
      }
      SetLiveAttributeStates(result);
      EXPECT_EQ(result.item_states[kItemEdgelAngles], c.angles);
      EXPECT_EQ(result.item_states[kItemEdgelMagnitudes], c.magnitudes);
      result.item_states.fill(-1);
      LiveAttributeHolding counted{-5, -5};
      Lists lists;
      BuildEdgeIndexLists(set, lists.included, lists.labels, lists.map, lists.excluded, &counted);
      EXPECT_EQ(counted.angles, expected.angles);
      EXPECT_EQ(counted.magnitudes, expected.magnitudes);
      SetLiveAttributeStates(result, counted);
      EXPECT_EQ(result.item_states[kItemEdgelAngles], c.angles);
      EXPECT_EQ(result.item_states[kItemEdgelMagnitudes], c.magnitudes);
    }
  }
}

}  // namespace
