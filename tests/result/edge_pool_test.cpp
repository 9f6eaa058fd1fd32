#include "result/edge_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/result/result_fixtures.h"

namespace {

std::vector<EdgeRecord*> Append(EdgePool& pool, int n) {
  std::vector<EdgeRecord*> out;
  for (int i = 0; i < n; ++i) {
    EdgeRecord& r = AppendEdgeRecord(pool);
    r.label = static_cast<int64_t>(pool.RecordCount());  // 1, 2, ... in append order
    out.push_back(&r);
  }
  return out;
}

std::vector<int64_t> WalkLabels(EdgePool& pool) {
  std::vector<int64_t> labels;
  EdgeIterator it;
  InitEdgeIterator(it, pool);
  for (bool more = FirstLiveEdge(it); more; more = NextLiveEdge(it)) {
    labels.push_back(it.Current().label);
  }
  return labels;
}

TEST(EdgePool, NewPoolHasNoBlockAndNoLiveEdge) {
  EdgePool pool;
  EXPECT_EQ(pool.BlockCount(), 0);
  EXPECT_FALSE(FirstLiveEdge(pool.Iterator()));
  EXPECT_TRUE(IsEdgeIteratorAtEnd(pool.Iterator()));
  EXPECT_EQ(pool.LiveCount(), 0);
}

TEST(EdgePool, SixtyFifthRecordOpensSecondBlockAndNothingMoves) {
  EdgePool pool;
  auto first = Append(pool, 64);
  EXPECT_EQ(pool.BlockCount(), 1);
  auto more = Append(pool, 1);
  EXPECT_EQ(pool.BlockCount(), 2);
  EXPECT_EQ(&GetLiveEdge(pool, 64), more[0]);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(&GetLiveEdge(pool, i), first[static_cast<size_t>(i)]);
  }
  // Records stay where they are through many appends and deletions.
  Append(pool, 200);
  DeleteLiveEdge(pool, 3);
  EXPECT_EQ(first[10]->label, 11);
  EXPECT_EQ(&GetLiveEdge(pool, 9), first[10]);
}

TEST(EdgePool, AppendLeavesIteratorOnNewRecordWhichIsFresh) {
  EdgePool pool;
  Append(pool, 2);
  EdgeRecord& r = AppendEdgeRecord(pool);
  EXPECT_EQ(&pool.Iterator().Current(), &r);
  EXPECT_EQ(r.deleted, 0);
  EXPECT_EQ(r.included, 1);
  EXPECT_EQ(r.label, 1);
}

TEST(EdgePool, DeleteByLiveIndexRenumbersLiveIndices) {
  EdgePool pool;
  auto recs = Append(pool, 3);
  EXPECT_TRUE(DeleteLiveEdge(pool, 0));
  EXPECT_EQ(&GetLiveEdge(pool, 0), recs[1]);
  EXPECT_EQ(pool.RecordCount(), 3);
  EXPECT_EQ(pool.DeletedCount(), 1);
  EXPECT_EQ(pool.LiveCount(), 2);
}

TEST(EdgePool, DeleteListUsesNumberingBeforeTheCall) {
  EdgePool pool;
  auto recs = Append(pool, 3);  // A, B, C
  recs[0]->included = 0;
  EXPECT_EQ(DeleteLiveEdges(pool, {2, 0}), 1);  // C included, A not
  EXPECT_EQ(WalkLabels(pool), (std::vector<int64_t>{2}));
  EXPECT_EQ(pool.LiveCount(), 1);
}

TEST(EdgePool, DeletingEverythingByListKeepsBlocksAndLaterAppendsFollow) {
  EdgePool pool;
  Append(pool, 3);
  DeleteLiveEdges(pool, {0, 1, 2});
  EXPECT_EQ(pool.LiveCount(), 0);
  EXPECT_EQ(pool.BlockCount(), 1);
  EXPECT_FALSE(FirstLiveEdge(pool.Iterator()));
  EdgeRecord& r = AppendEdgeRecord(pool);
  EXPECT_EQ(&GetLiveEdge(pool, 0), &r);
  EXPECT_EQ(pool.RecordCount(), 4);
  EXPECT_EQ(&r, &pool.FirstBlock()->records[3]);
}

TEST(EdgePool, EmptyDeleteListStillPlacesIterator) {
  EdgePool pool;
  Append(pool, 2);
  EXPECT_EQ(DeleteLiveEdges(pool, {}), 0);
  EXPECT_EQ(pool.Iterator().Current().label, 1);
}

TEST(EdgePool, DeletingOnlyRecordAtIteratorEmptiesPool) {
  EdgePool pool;
  Append(pool, 1);
  ASSERT_TRUE(FirstLiveEdge(pool.Iterator()));
  DeleteEdgeAtIterator(pool);
  EXPECT_EQ(pool.BlockCount(), 0);
  EXPECT_EQ(pool.RecordCount(), 0);
  EXPECT_EQ(pool.DeletedCount(), 0);
  EXPECT_TRUE(IsEdgeIteratorAtEnd(pool.Iterator()));
  Append(pool, 1);
  EXPECT_EQ(pool.BlockCount(), 1);
}

TEST(EdgePool, DeleteAtIteratorOnFirstThenNextContinues) {
  EdgePool pool;
  Append(pool, 3);
  ASSERT_TRUE(FirstLiveEdge(pool.Iterator()));
  DeleteEdgeAtIterator(pool);
  EXPECT_TRUE(IsEdgeIteratorAtEnd(pool.Iterator()));
  ASSERT_TRUE(NextLiveEdge(pool.Iterator()));
  EXPECT_EQ(pool.Iterator().Current().label, 2);
}

TEST(EdgePool, SeekFindsRecordAndUnknownAddressGoesToEnd) {
  EdgePool pool;
  auto recs = Append(pool, 70);
  SeekEdgeIterator(pool, recs[66]);
  EXPECT_EQ(&pool.Iterator().Current(), recs[66]);
  DeleteEdgeAtIterator(pool);  // gap filling's removal by address
  EXPECT_EQ(pool.Iterator().Current().label, 66);
  EdgeRecord outside;
  SeekEdgeIterator(pool, &outside);
  EXPECT_TRUE(IsEdgeIteratorAtEnd(pool.Iterator()));
}

TEST(EdgePool, WalkSkipsDeletedRunsAtStartEndAndAcrossBlocks) {
  EdgePool pool;
  Append(pool, 130);
  std::vector<int64_t> doomed{0, 1, 62, 63, 64, 65, 129};
  DeleteLiveEdges(pool, doomed);
  std::vector<int64_t> expected;
  for (int64_t label = 1; label <= 130; ++label) {
    bool gone = false;
    for (int64_t d : doomed) gone = gone || d + 1 == label;
    if (!gone) expected.push_back(label);
  }
  EXPECT_EQ(WalkLabels(pool), expected);
  EXPECT_EQ(GetLiveEdge(pool, 60).label, 67);
}

TEST(EdgePool, ClearDropsBlocksAndCounts) {
  EdgePool pool;
  Append(pool, 100);
  DeleteLiveEdge(pool, 5);
  ClearEdgePool(pool);
  EXPECT_EQ(pool.BlockCount(), 0);
  EXPECT_EQ(pool.RecordCount(), 0);
  EXPECT_EQ(pool.DeletedCount(), 0);
  EXPECT_FALSE(NextLiveEdge(pool.Iterator()));
}

// A pool emptied keeping its blocks is empty as a cleared one is, and the appends after it
// take the same records again, each as fresh as a newly constructed one, whatever the run
// before left in them; blocks no append took are freed by the next such clear, by a
// plain clear or with the pool (the sanitizer build sees any leak or double free).
TEST(EdgePool, ClearKeepingBlocksHandsTheSameRecordsOutAgainFresh) {
  const struct {
    int before;
    int after;
  } cases[] = {{1, 1}, {64, 64}, {64, 65}, {100, 30}, {130, 300}, {200, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " then " + std::to_string(c.after));
    EdgePool pool;
    std::vector<EdgeRecord*> old = Append(pool, c.before);
    for (size_t i = 0; i < old.size(); ++i) UseRecord(*old[i], static_cast<int64_t>(i) + 9);
    DeleteLiveEdge(pool, 0);
    const int64_t blocks = pool.BlockCount();
    ClearEdgePoolKeepingBlocks(pool);
    EXPECT_EQ(pool.RecordCount(), 0);
    EXPECT_EQ(pool.BlockCount(), 0);
    EXPECT_EQ(pool.DeletedCount(), 0);
    EXPECT_EQ(pool.KeptBlockCount(), blocks);
    EXPECT_TRUE(IsEdgeIteratorAtEnd(pool.Iterator()));
    EXPECT_FALSE(FirstLiveEdge(pool.Iterator()));
    for (int i = 0; i < c.after; ++i) {
      EdgeRecord& r = AppendEdgeRecord(pool);
      ASSERT_TRUE(IsFreshRecord(r)) << i;
      if (i < c.before) {
        EXPECT_EQ(&r, old[static_cast<size_t>(i)]) << i;
      }
      r.label = i + 1;
    }
    EXPECT_EQ(pool.BlockCount(), (c.after + kEdgeBlockSize - 1) / kEdgeBlockSize);
    EXPECT_EQ(pool.KeptBlockCount(), std::max<int64_t>(blocks - pool.BlockCount(), 0));
    std::vector<int64_t> labels;
    for (int i = 0; i < c.after; ++i) labels.push_back(i + 1);
    EXPECT_EQ(WalkLabels(pool), labels);
    if (c.after > 0) UseRecord(GetLiveEdge(pool, 0), 5);
    // Kept twice: only the latest blocks stay.
    const int64_t now = pool.BlockCount();
    ClearEdgePoolKeepingBlocks(pool);
    EXPECT_EQ(pool.KeptBlockCount(), now);
    if (c.before % 2 == 0) ClearEdgePool(pool);
    EXPECT_EQ(pool.KeptBlockCount(), c.before % 2 == 0 ? 0 : now);
  }
}

// Filling an emptied pool in one go takes the kept blocks first and frees those it does
// not need; their records are left to the filler, but those past the count, which a
// later append hands out, are fresh.
TEST(EdgePool, ResizeForFillingTakesKeptBlocksFirst) {
  for (const int64_t n : {1, 63, 64, 65, 128, 129, 300}) {
    SCOPED_TRACE(n);
    EdgePool pool;
    std::vector<EdgeRecord*> old = Append(pool, 130);
    for (EdgeRecord* r : old) UseRecord(*r, 3);
    ClearEdgePoolKeepingBlocks(pool);
    const int64_t kept = ResizeEmptyEdgePoolForFilling(pool, n);
    const int64_t blocks = (n + kEdgeBlockSize - 1) / kEdgeBlockSize;
    EXPECT_EQ(kept, std::min<int64_t>(blocks, 3));
    EXPECT_EQ(pool.KeptBlockCount(), 0);
    EXPECT_EQ(pool.BlockCount(), blocks);
    EXPECT_EQ(pool.RecordCount(), n);
    int64_t i = 0;
    for (EdgeBlock* block = pool.FirstBlock(); block != pool.Sentinel(); block = block->next, ++i) {
      if (i < kept) {
        EXPECT_EQ(block->records.get(), old[static_cast<size_t>(i * kEdgeBlockSize)]) << i;
      } else {
        EXPECT_TRUE(IsFreshRecord(block->records[0])) << i;
      }
    }
    for (int64_t k = 0; k < n; ++k) ResetEdgeRecord(GetLiveEdge(pool, k));
    for (int64_t k = 0; k < n; ++k) ASSERT_TRUE(IsFreshRecord(GetLiveEdge(pool, k))) << k;
    for (int64_t k = n; k < blocks * kEdgeBlockSize; ++k) ASSERT_TRUE(IsFreshRecord(AppendEdgeRecord(pool))) << k;
  }
}

// The records past the count of a filled pool's last block, a kept one, still hold what an
// earlier run left: whichever way they are handed out later (appends, a resize within the
// blocks or past them, after another filling or a clear), they come out fresh, and the
// filled records keep what their filler wrote.
TEST(EdgePool, RecordsPastAFillingsCountComeOutFreshHoweverTheyAreHandedOut) {
  enum class Then { kAppends, kResizeWithin, kResizePast, kFillAgain, kClearThenAppends };
  const struct {
    int64_t n;  // records filled
    Then then;
  } cases[] = {
      {1, Then::kAppends},        {63, Then::kAppends},         {65, Then::kAppends},
      {100, Then::kResizeWithin}, {70, Then::kResizePast},      {128, Then::kAppends},
      {129, Then::kResizePast},   {100, Then::kFillAgain},      {30, Then::kFillAgain},
      {65, Then::kClearThenAppends}, {2, Then::kResizeWithin},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("n " + std::to_string(c.n) + ", then " + std::to_string(static_cast<int>(c.then)));
    EdgePool pool;
    for (EdgeRecord* r : Append(pool, 190)) UseRecord(*r, 3);
    ClearEdgePoolKeepingBlocks(pool);
    const auto fill = [&pool](int64_t n) {
      const int64_t kept = ResizeEmptyEdgePoolForFilling(pool, n);
      for (int64_t k = 0; k < n; ++k) {
        EdgeRecord& r = GetLiveEdge(pool, k);
        if (k / kEdgeBlockSize < kept) ResetEdgeRecord(r);
        r.label = 1000 + k;
      }
    };
    fill(c.n);
    int64_t filled = c.n;
    int64_t end = 0;  // records handed out after
    switch (c.then) {
      case Then::kAppends:
      case Then::kClearThenAppends:
        if (c.then == Then::kClearThenAppends) {
          ClearEdgePoolKeepingBlocks(pool);
          filled = 0;
        }
        end = filled + 140;
        for (int64_t k = filled; k < end; ++k) ASSERT_TRUE(IsFreshRecord(AppendEdgeRecord(pool))) << k;
        break;
      case Then::kResizeWithin:
        end = pool.BlockCount() * kEdgeBlockSize;
        ResizeEdgePool(pool, end);
        break;
      case Then::kResizePast:
        end = pool.BlockCount() * kEdgeBlockSize + 70;
        ResizeEdgePool(pool, end);
        break;
      case Then::kFillAgain:
        // The last block is kept again and filled with fewer records.
        for (int64_t k = 0; k < c.n; ++k) UseRecord(GetLiveEdge(pool, k), 4);
        ClearEdgePoolKeepingBlocks(pool);
        filled = c.n / 2;
        fill(filled);
        end = filled + 100;
        ResizeEdgePool(pool, end);
        break;
    }
    ASSERT_EQ(pool.RecordCount(), end);
    InvalidateLiveEdgeCache(pool.Iterator());  // a resize leaves that to its caller
    for (int64_t k = 0; k < end; ++k) {
      const EdgeRecord& r = GetLiveEdge(pool, k);
      if (k < filled) {
        ASSERT_EQ(r.label, 1000 + k) << k;
      } else {
        ASSERT_TRUE(IsFreshRecord(r)) << k;
      }
    }
  }
}

}  // namespace
