// The worker-team holder: its start rules, where the team object lives, and the caller
// protocol giving the same merged result on one part or many.
#include "framework/parallel_team.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/mp/zav_mp.h"
#include "platform/testing/zav_test_control.h"

namespace {

// A pass over items: each part squares its share into its own scratch list.
struct PassContext {
  int64_t parts = 1;
  int64_t items = 0;
  // One list per part, so parts append without a lock; it must be sized before the callback runs.
  std::vector<std::vector<int64_t>> scratch;
  std::atomic<int> calls{0};
  std::atomic<int> onCaller{0};
  std::thread::id caller;
  std::vector<int32_t> partIndexes;  // direct calls only
  int64_t nestedStart = -1;          // what a part's own start answered
};

// Takes its range from the part count in the context, so parts must already hold the number of
// parts really started, not the number wished for.
int64_t SquarePart(int64_t, int32_t part, void* data) {
  auto* c = static_cast<PassContext*>(data);
  const PartItemRange range = SplitItemsForPart(c->items, c->parts, part);
  for (int64_t i = range.first; i < range.end; ++i) c->scratch[static_cast<size_t>(part)].push_back(i * i);
  // Tells a direct call from a run on the team: only the direct call happens on the thread that
  // entered RunPass.
  if (std::this_thread::get_id() == c->caller) c->onCaller++;
  c->calls++;
  return 0;
}

// The caller protocol; answers the merged output.
std::vector<int64_t> RunPass(PassContext& c, int64_t wantedParts, PartCallback callback) {
  c.caller = std::this_thread::get_id();
  ParallelTeam team;
  // A start reuses a team the holder already has, so the holder must be cleared before its first
  // start.
  ClearParallelTeam(&team);
  const int64_t n = StartParallelTeam(&team, wantedParts, kTeamStartOption);
  bool ran = false;
  if (n >= 1) {
    // The answered count may be lower than the wanted one, and splitting by the wanted one would
    // leave items without a part.
    c.parts = n;
    c.scratch.assign(static_cast<size_t>(n), {});
    ZavMpTeamRun(team.teamHandle, callback, &c);
    // The scratch lists may be read only after every part has finished.
    ZavMpTeamWait(team.teamHandle, ZAV_MP_INFINITE);
    ran = true;
  }
  // A count above zero means the run still has to be ended; it goes back to zero before the
  // destroy so that the end is not owed twice.
  if (team.startedParts > 0) {
    ZavMpTeamEnd(team.teamHandle);
    team.startedParts = 0;
  }
  DestroyParallelTeam(&team);
  // With no team the whole range is done as part 0 of 1 on this thread, through the same callback.
  if (!ran) {
    c.parts = 1;
    c.scratch.assign(1, {});
    callback(0, 0, &c);
  }
  std::vector<int64_t> merged;
  // Ranges are contiguous and rise with the part number, so joining the lists in part order
  // restores the item order without sorting.
  for (const auto& part : c.scratch) merged.insert(merged.end(), part.begin(), part.end());
  return merged;
}

std::vector<int64_t> Squares(int64_t n) {
  std::vector<int64_t> v;
  for (int64_t i = 0; i < n; ++i) v.push_back(i * i);
  return v;
}

class ParallelTeamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zav_test::ResetPlatform();
    zav_test::ResetMultiProcessing();
    // Several workers by default, as a single worker makes every start answer 0.
    zav_test::SetWorkerCount(4);
  }
  void TearDown() override {
    zav_test::ResetMultiProcessing();
    EXPECT_EQ(zav_test::LiveTeams(), 0);
  }
};

TEST_F(ParallelTeamTest, RefusedStartsRunTheCallbackOnceOnTheCallingThread) {
  struct Case {
    int64_t workers;
    int64_t parts;
    bool nested;
  };
  // One refusal reason per row: a single worker, zero parts, negative parts, and a start inside a
  // nested region.
  const Case cases[] = {{1, 4, false}, {4, 0, false}, {4, -3, false}, {4, 4, true}};
  for (const Case& k : cases) {
    zav_test::SetWorkerCount(k.workers);
    if (k.nested) ZavNestingEnter();
    ParallelTeam team;
    ClearParallelTeam(&team);
    EXPECT_EQ(StartParallelTeam(&team, k.parts, kTeamStartOption), 0);
    EXPECT_EQ(team.teamHandle, nullptr);
    EXPECT_EQ(team.heapStorage, nullptr);
    EXPECT_EQ(team.startedParts, 0);
    DestroyParallelTeam(&team);
    PassContext c;
    c.items = 10;
    EXPECT_EQ(RunPass(c, k.parts, SquarePart), Squares(10));
    EXPECT_EQ(c.calls, 1);
    EXPECT_EQ(c.onCaller, 1);
    EXPECT_EQ(c.parts, 1);
    // Balances the enter above; otherwise the nesting would outlast this case and refuse later
    // starts.
    if (k.nested) ZavNestingLeave();
  }
  // Refusals come before any team object is made, so not even a short-lived one is counted.
  EXPECT_EQ(zav_test::TeamsCreated(), 0);
}

TEST_F(ParallelTeamTest, TeamObjectLivesInlineUpTo768BytesElseOnTheHeap) {
  zav_test::SetTeamStorageSize(768);
  ParallelTeam team;
  ClearParallelTeam(&team);
  ASSERT_GE(StartParallelTeam(&team, 2, kTeamStartOption), 1);
  EXPECT_EQ(team.heapStorage, nullptr);
  const auto handle = reinterpret_cast<uintptr_t>(team.teamHandle);
  const auto inlineStart = reinterpret_cast<uintptr_t>(team.inlineStorage);
  EXPECT_EQ(handle % 8, 0u);
  EXPECT_GE(handle, inlineStart);
  // Rounding an address up to a multiple of 8 moves it by at most 7 bytes.
  EXPECT_LE(handle, inlineStart + 7);
  DestroyParallelTeam(&team);
  EXPECT_EQ(team.teamHandle, nullptr);

  // 769 bytes: a heap block of 776 (the team object writes all 769 bytes it asked for, so a
  // shorter block would show under the address sanitizer), freed by the destroy.
  zav_test::SetTeamStorageSize(769);
  ClearParallelTeam(&team);
  ASSERT_GE(StartParallelTeam(&team, 2, kTeamStartOption), 1);
  ASSERT_NE(team.heapStorage, nullptr);
  const auto heap = reinterpret_cast<uintptr_t>(team.heapStorage);
  const auto heapHandle = reinterpret_cast<uintptr_t>(team.teamHandle);
  EXPECT_EQ(heapHandle % 8, 0u);
  EXPECT_GE(heapHandle, heap);
  EXPECT_LE(heapHandle, heap + 7);
  ZavMpTeamEnd(team.teamHandle);
  team.startedParts = 0;
  DestroyParallelTeam(&team);
  EXPECT_EQ(team.heapStorage, nullptr);
}

TEST_F(ParallelTeamTest, FailedConstructionAnswersZeroAndLeavesNothingToDestroy) {
  // 64 bytes fit the inline storage and 2000 need the heap, so the failure is tested with both,
  // and the heap block must be gone afterwards.
  for (int64_t size : {64, 2000}) {
    zav_test::SetTeamStorageSize(size);
    zav_test::FailTeamCreations(0, 1);
    ParallelTeam team;
    ClearParallelTeam(&team);
    EXPECT_EQ(StartParallelTeam(&team, 4, kTeamStartOption), 0);
    EXPECT_EQ(team.teamHandle, nullptr);
    EXPECT_EQ(team.heapStorage, nullptr);
    EXPECT_EQ(team.startedParts, 0);
    DestroyParallelTeam(&team);
  }
}

TEST_F(ParallelTeamTest, FewerStartedPartsSplitTheItemsByTheAnsweredCount) {
  zav_test::SetStartCap(3);
  PassContext c;
  c.items = 10;
  EXPECT_EQ(RunPass(c, 4, SquarePart), Squares(10));
  ASSERT_EQ(c.parts, 3);
  ASSERT_EQ(c.scratch.size(), 3u);
  // 10 items in 3 parts give 10 / 3 = 3 each, and the last part also takes the remainder: 3, 3, 4.
  EXPECT_EQ(c.scratch[0].size(), 3u);
  EXPECT_EQ(c.scratch[1].size(), 3u);
  EXPECT_EQ(c.scratch[2].size(), 4u);
  EXPECT_EQ(c.onCaller, 0);
}

TEST_F(ParallelTeamTest, SplitOfItemsAmongParts) {
  struct Case {
    int64_t items, parts, part, first, end;
  };
  // With more parts than items the share is 2 / 4 = 0, so part 0 gets nothing and the last part
  // gets both items. Zero parts give the whole range instead of a division by zero.
  const Case cases[] = {{10, 3, 0, 0, 3}, {10, 3, 2, 6, 10}, {10, 1, 0, 0, 10},
                        {2, 4, 0, 0, 0},  {2, 4, 3, 0, 2},   {7, 0, 0, 0, 7}};
  for (const Case& c : cases) {
    const PartItemRange r = SplitItemsForPart(c.items, c.parts, c.part);
    EXPECT_EQ(r.first, c.first);
    EXPECT_EQ(r.end, c.end);
  }
}

TEST_F(ParallelTeamTest, OnePartOrManyGiveTheSameMergedOutput) {
  for (int64_t workers : {1, 2, 4}) {
    zav_test::SetWorkerCount(workers);
    for (int64_t parts : {1, 2, 3, 4, 7}) {
      PassContext c;
      // 23 leaves a remainder for every part count above one, so a lost tail would show.
      c.items = 23;
      EXPECT_EQ(RunPass(c, parts, SquarePart), Squares(23)) << workers << " workers, " << parts << " parts";
    }
  }
}

TEST_F(ParallelTeamTest, HeldTeamIsReusedAndTheScopeDestroysItOnAnException) {
  ParallelTeam team;
  ClearParallelTeam(&team);
  try {
    ParallelTeamScope scope(&team);
    ASSERT_GE(StartParallelTeam(&team, 2, kTeamStartOption), 1);
    // Asks for another part count while the team is held; the count of created teams must stay at
    // 1.
    ASSERT_GE(StartParallelTeam(&team, 3, kTeamStartOption), 1);
    EXPECT_EQ(zav_test::TeamsCreated(), 1);
    throw std::runtime_error("leaving the pass");
  } catch (const std::runtime_error&) {}
  EXPECT_EQ(team.teamHandle, nullptr);
  EXPECT_EQ(zav_test::LiveTeams(), 0);
}

// Tries to start a team from inside a part, then does the normal work so that the merged output
// can still be compared.
int64_t NestedStartPart(int64_t, int32_t part, void* data) {
  auto* c = static_cast<PassContext*>(data);
  ParallelTeam inner;
  ClearParallelTeam(&inner);
  const int64_t n = StartParallelTeam(&inner, 4, kTeamStartOption);
  DestroyParallelTeam(&inner);
  // Only part 0 writes the answer, so the parts do not race on the field.
  if (part == 0) c->nestedStart = n;
  return SquarePart(0, part, data);
}

TEST_F(ParallelTeamTest, APartStartsNoTeamOfItsOwn) {
  PassContext c;
  c.items = 8;
  EXPECT_EQ(RunPass(c, 2, NestedStartPart), Squares(8));
  // With fewer than two parts the callback might have run directly, and the inner start would not
  // have been a nested one.
  EXPECT_GE(c.parts, 2);
  EXPECT_EQ(c.nestedStart, 0);
  EXPECT_EQ(zav_test::TeamsCreated(), 1);
}

}  // namespace
