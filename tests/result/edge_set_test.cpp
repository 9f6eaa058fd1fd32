#include "result/edge_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "result/edge_selection.h"
#include "tests/result/result_fixtures.h"

namespace {

TEST(EdgeSet, LabelsStartAtOneAndAreNeverReused) {
  EdgeSet set;
  EXPECT_EQ(NewEdge(set).label, 1);
  NewEdge(set);
  NewEdge(set);
  DeleteEdge(set, 1);
  EXPECT_EQ(NewEdge(set).label, 4);
  std::vector<int64_t> labels;
  for (int64_t i = 0; i < GetLiveEdgeCount(set); ++i) labels.push_back(GetLiveEdge(set.pool, i).label);
  EXPECT_EQ(labels, (std::vector<int64_t>{1, 3, 4}));
  EXPECT_EQ(set.included_count, 3);
  ClearEdgeSet(set);
  EXPECT_EQ(NewEdge(set).label, 1);
}

TEST(EdgeSet, NewEdgeTakesReciprocalOfInverseScale) {
  EdgeSet set;
  set.inverse_scale_x = 0.5;
  set.inverse_scale_y = 4.0;
  EdgeRecord& r = NewEdge(set);
  EXPECT_EQ(r.scale_x, 2.0);
  EXPECT_EQ(r.scale_y, 0.25);
}

TEST(EdgeSet, FindPositionByLabel) {
  EdgeSet set;
  EXPECT_EQ(FindEdgePositionByLabel(set, 1), -1);
  NewEdge(set);
  NewEdge(set);
  NewEdge(set);
  DeleteEdge(set, 1);
  EXPECT_EQ(FindEdgePositionByLabel(set, 3), 1);
  EXPECT_EQ(FindEdgePositionByLabel(set, 2), -1);
}

TEST(EdgeSet, SetEdgeIncludedKeepsCountExact) {
  EdgeSet set;
  NewEdge(set);
  NewEdge(set);
  SetEdgeIncluded(set, 0, true);
  EXPECT_EQ(set.included_count, 2);
  SetEdgeIncluded(set, 0, false);
  SetEdgeIncluded(set, 0, false);
  EXPECT_EQ(set.included_count, 1);
  SetEdgeIncluded(set, 0, true);
  EXPECT_EQ(set.included_count, 2);
}

TEST(EdgeSet, AdoptedSliceIsNotFreedAndIsCopiedOnResize) {
  EdgeSet set;
  std::vector<EdgePoint> buffer{{1, 1}, {2, 2}, {3, 3}};
  {
    EdgeRecord& r = NewEdgeAdoptingSlice(set, buffer.data() + 1, 2);
    EXPECT_TRUE(r.pixel_edgels.Borrowed());
    EXPECT_EQ(r.pixel_edgels.Data(), buffer.data() + 1);
    r.pixel_edgels.Resize(3);
    EXPECT_FALSE(r.pixel_edgels.Borrowed());
    EXPECT_NE(r.pixel_edgels.Data(), buffer.data() + 1);
    EXPECT_EQ(r.pixel_edgels[0].x, 2.0);
    EXPECT_EQ(r.pixel_edgels[1].x, 3.0);
    r.pixel_edgels[0].x = 99.0;
  }
  NewEdgeAdoptingSlice(set, buffer.data(), 1);
  ClearEdgeSet(set);  // destroys both records; the borrowed points stay the caller's
  EXPECT_EQ(buffer[1].x, 2.0);
  EXPECT_EQ(buffer[0].x, 1.0);
}

TEST(EdgeSet, RingSliceRotatesClosedChain) {
  EdgeSet set;
  const std::vector<EdgePoint> ring{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  EdgeRecord& same = NewEdgeFromRingSlice(set, ring.data(), 4, 3, 4);
  ASSERT_EQ(same.EdgelCount(), 4);
  for (int64_t i = 0; i < 4; ++i) {
    EXPECT_EQ(same.pixel_edgels[i].x, ring[static_cast<size_t>(i)].x);
    EXPECT_EQ(same.pixel_edgels[i].y, ring[static_cast<size_t>(i)].y);
  }
  EdgeRecord& rotated = NewEdgeFromRingSlice(set, ring.data(), 4, 1, 2);
  ASSERT_EQ(rotated.EdgelCount(), 4);  // points 2, 3, then 0, 1
  EXPECT_EQ(rotated.pixel_edgels[0].y, 1.0);
  EXPECT_EQ(rotated.pixel_edgels[0].x, 1.0);
  EXPECT_EQ(rotated.pixel_edgels[2].x, 0.0);
  EXPECT_EQ(rotated.pixel_edgels[3].x, 1.0);
}

TEST(EdgeSet, AttributeSlotsResetAndHoldersCreated) {
  EdgeSet set;
  NewEdge(set);
  set.attribute_slot_contents = {1, 2, 1};
  set.attribute_slot_sources = {5, 5, 5};
  PrepareEdgelAttributeSlot(set, 1);
  EXPECT_EQ(set.attribute_slot_contents[1], 0);
  EXPECT_EQ(set.attribute_slot_sources[1], -1);
  EXPECT_EQ(set.attribute_slot_contents[0], 1);
  EXPECT_TRUE(GetLiveEdge(set.pool, 0).attributes != nullptr);
  NewEdge(set);
  ResetEdgelAttributeSlots(set, false);
  EXPECT_EQ(set.attribute_slot_contents, (std::array<int32_t, 3>{0, 0, 0}));
  EXPECT_TRUE(GetLiveEdge(set.pool, 1).attributes == nullptr);
  ResetEdgelAttributeSlots(set, true);
  EXPECT_TRUE(GetLiveEdge(set.pool, 1).attributes != nullptr);
}

// After the set is emptied, the next edges must not inherit a world flag that no record
// follows: a switch to world coordinates would be skipped and answer pixel edgels.
TEST(EdgeSetView, EmptyingTheSetStartsThePixelViewAgain) {
  for (const bool clear : {true, false}) {
    SCOPED_TRACE(clear ? "cleared" : "every edge deleted");
    EdgeSet set;
    AddRun(set, 2, 0.0, 0.0);
    SelectEdgelView(set, kEdgelViewWorld);
    if (clear) {
      ClearEdgeSet(set);
    } else {
      DeleteEdge(set, 0);
    }
    EdgeRecord& edge = AddRun(set, 2, 0.0, 0.0);
    EXPECT_EQ(set.view, static_cast<uint32_t>(kEdgelViewPixel));
    EdgelArray& world = edge.MakeWorldEdgels();
    world.Assign(edge.pixel_edgels.Data(), 2);
    world[0].x = 100.0;
    SelectEdgelView(set, kEdgelViewWorld);
    EXPECT_EQ((*edge.current_view)[0].x, 100.0);
  }
}

// Records appended at once and filled in any order (here last first) are those of one
// NewEdgeAdoptingSlice call after the other: labels from the next label, scales, the
// included count, the view started afresh, the pool's blocks and its iterator on the
// last record; also in a set emptied after holding edges, and in one emptied keeping its
// blocks, whose records the run before left full of everything (those past the last one
// are fresh as well, for the appends that follow). A set that holds records, deleted
// ones too, gets none.
TEST(EdgeSet, NewEdgesGiveTheRecordsOfOneNewEdgeAfterTheOther) {
  std::vector<EdgePoint> points(400);
  for (size_t i = 0; i < points.size(); ++i) points[i] = {double(i), -double(i)};
  for (const int64_t n : {0, 1, 63, 64, 65, 200}) {
    for (const int emptied : {0, 1, 2}) {
      SCOPED_TRACE("n " + std::to_string(n) + (emptied == 1 ? " after emptying" : "") +
                   (emptied == 2 ? " after emptying, blocks kept" : ""));
      EdgeSet one, all;
      for (EdgeSet* set : {&one, &all}) {
        set->inverse_scale_x = 0.5;
        set->inverse_scale_y = 4.0;
        if (emptied == 1) {
          AddRun(*set, 2, 0.0, 0.0);
          AddRun(*set, 2, 0.0, 0.0);
          ClearEdgeSet(*set);
        }
        if (emptied == 2) {
          for (int64_t i = 0; i < 130; ++i) UseRecord(NewEdge(*set), i + 1);
          SetEdgeIncluded(*set, 3, true);
          ClearEdgeSetKeepingBlocks(*set);
          EXPECT_EQ(set->next_label, 1);
          EXPECT_EQ(set->included_count, 0);
        }
        set->view = kEdgelViewWorld;
      }
      for (int64_t i = 0; i < n; ++i) NewEdgeAdoptingSlice(one, points.data() + i, 1 + i % 3);
      NewEdgeTable table;
      ASSERT_TRUE(NewEdges(all, n, table));
      ASSERT_EQ(table.Count(), n);
      for (int64_t i = n - 1; i >= 0; --i) table.AdoptSlice(i, points.data() + i, 1 + i % 3);
      EXPECT_EQ(all.next_label, one.next_label);
      EXPECT_EQ(all.included_count, one.included_count);
      EXPECT_EQ(all.view, one.view);
      EXPECT_EQ(all.pool.RecordCount(), one.pool.RecordCount());
      EXPECT_EQ(all.pool.BlockCount(), one.pool.BlockCount());
      ASSERT_EQ(GetLiveEdgeCount(all), GetLiveEdgeCount(one));
      for (int64_t i = 0; i < GetLiveEdgeCount(one); ++i) {
        const EdgeRecord& a = GetLiveEdge(all.pool, i);
        const EdgeRecord& b = GetLiveEdge(one.pool, i);
        EXPECT_EQ(a.label, b.label) << i;
        EXPECT_EQ(a.scale_x, 2.0) << i;
        EXPECT_EQ(a.scale_y, 0.25) << i;
        EXPECT_EQ(a.included, 1) << i;
        EXPECT_EQ(a.pixel_edgels.Data(), b.pixel_edgels.Data()) << i;
        EXPECT_EQ(a.pixel_edgels.Count(), b.pixel_edgels.Count()) << i;
        EXPECT_TRUE(a.pixel_edgels.Borrowed()) << i;
        EXPECT_TRUE(!a.HasWorldEdgels() && a.current_view == &a.pixel_edgels && !a.approximation && !a.attributes &&
                    a.saved == 1 && a.put == kEdgeExtracted && a.deleted == 0)
            << i;
      }
      if (emptied == 2) {
        EXPECT_EQ(all.pool.KeptBlockCount(), 0);
      }
      if (n > 0) {
        EXPECT_EQ(all.pool.Iterator().Current().label, one.pool.Iterator().Current().label);
        // Appending goes on behind them.
        EdgeRecord& appended = NewEdge(all);
        EXPECT_EQ(appended.label, NewEdge(one).label);
        EXPECT_TRUE(appended.pixel_edgels.Empty() && !appended.attributes && !appended.approximation &&
                    !appended.HasWorldEdgels() && appended.saved == 1 && appended.put == kEdgeExtracted);
        EXPECT_FALSE(NewEdges(all, 3, table));
        EXPECT_EQ(GetLiveEdgeCount(all), n + 1);
        while (GetLiveEdgeCount(all) > 0) DeleteEdge(all, 0);
        EXPECT_FALSE(NewEdges(all, 3, table));
        EXPECT_EQ(all.pool.RecordCount(), n + 1);
      }
    }
  }
}

}  // namespace

// The chaining marks: every size asked for comes all zero; asking for the size they
// have keeps the storage and what its user wrote; no word at all frees them.
TEST(EdgeSet, ChainingMarksComeZeroedAndKeepTheirStorageAtTheSameSize) {
  EdgeSet set;
  ZeroedWords& marks = set.chaining_marks;
  EXPECT_EQ(marks.size(), 0u);
  struct Step {
    size_t words;
    bool kept;  // the storage and contents of the step before
  };
  const Step steps[] = {{2, false}, {1 << 20, false}, {1 << 20, true}, {37, false}, {37, true}, {0, false}};
  const uint64_t* before = nullptr;
  for (const Step& step : steps) {
    marks.Zeroed(step.words);
    ASSERT_EQ(marks.size(), step.words);
    if (step.words == 0) {
      EXPECT_EQ(marks.data(), nullptr);
      break;
    }
    if (step.kept) {
      EXPECT_EQ(marks.data(), before) << step.words;
      EXPECT_EQ(marks[0], 5u) << step.words;
      EXPECT_EQ(marks[step.words - 1], 9u) << step.words;
      marks[0] = 0;
      marks[step.words - 1] = 0;
    }
    EXPECT_TRUE(std::all_of(marks.begin(), marks.end(), [](uint64_t m) { return m == 0; })) << step.words;
    marks[0] = 5;
    marks[step.words - 1] = 9;
    before = marks.data();
  }
}

// The flood marks in both layouts: an element is claimed once, by the first flood that
// asks, and answers its holder after; elements side by side (in one word of the set's
// marks) keep marks of their own. Room that fits is cleared only in its rows' columns
// below the width and left holding the marks after; the set's words are used only when
// the room does not fit, and cleared back to zero.
TEST(EdgeSet, FloodMarksClaimEachElementOnceInTheLentRoomAndInTheSetsWords) {
  constexpr int64_t kPitch = 20, kWidth = 13, kRows = 5;
  struct Claim {
    int64_t p;
    uint32_t mark, answer;
  };
  // Elements 31 and 32 lie in two words of the set's marks, 20 .. 22 in one.
  const Claim claims[] = {{21, 2, 0}, {21, 2, 2}, {21, 7, 2}, {22, 15, 0}, {20, 1, 0}, {22, 3, 15},
                          {31, 4, 0}, {32, 9, 0}, {92, 1, 0}, {92, 15, 1}, {45, 6, 0}, {5, 3, 0}};
  for (const bool lent : {true, false}) {
    SCOPED_TRACE(lent ? "lent room" : "the set's words");
    EdgeSet set;
    std::vector<uint8_t> held(static_cast<size_t>(kPitch * kRows), 0xA5);
    FloodMarks marks;
    {
      // Room whose rows lie another pitch apart does not fit.
      const LentFloodMarks lending(set, {held.data(), lent ? kPitch : kPitch + 1, kWidth, kRows});
      marks.Take(set, kPitch, kWidth, kRows);
    }
    EXPECT_EQ(marks.InLentRoom(), lent);
    EXPECT_EQ(set.chaining_marks.size(), lent ? 0u : static_cast<size_t>((kPitch * kRows + 15) / 16));
    marks.Open(0, kRows);
    for (int64_t p = 0; p < kPitch * kRows; ++p) {
      const bool in_room = lent && p % kPitch < kWidth;
      EXPECT_EQ(held[static_cast<size_t>(p)], in_room ? 0 : 0xA5) << p;
      if (p % kPitch < kWidth) {
        EXPECT_EQ(marks.Of(p), 0u) << p;
      }
    }
    for (const Claim& c : claims) EXPECT_EQ(marks.Claim(c.p, c.mark), c.answer) << c.p << " by " << c.mark;
    const std::pair<int64_t, uint32_t> held_marks[] = {{21, 2}, {22, 15}, {20, 1}, {31, 4}, {32, 9}, {92, 1},
                                                       {45, 6}, {5, 3},   {23, 0}, {30, 0}, {0, 0}};
    for (const auto& [p, mark] : held_marks) EXPECT_EQ(marks.Of(p), mark) << p;
    // Two callers' ranges that meet inside a word (elements 16 .. 31): the word is the
    // second's.
    marks.Close(0, 24);
    EXPECT_EQ(marks.Of(5), lent ? 3u : 0u);
    EXPECT_EQ(marks.Of(21), 2u);
    EXPECT_EQ(marks.Of(45), 6u);
    marks.Close(24, kPitch * kRows);
    for (const auto& [p, mark] : held_marks) EXPECT_EQ(marks.Of(p), lent ? mark : 0u) << p;
  }
}
