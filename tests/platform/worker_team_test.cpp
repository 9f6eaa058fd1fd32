// Multi-processing stand-in: parts run once each on worker threads, the wait returns after
// all of them, parts see a positive nesting level, end may repeat; runs back to back and
// after the workers have gone to sleep each run their own parts once; a wait with a time-out
// answers 0 while a part is held; a run that needs every worker at once finds them all
// woken; an idle team takes no processor time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <time.h>

#include "platform/mp/zav_mp.h"
#include "platform/testing/zav_test_control.h"

namespace {

struct Shared {
  std::atomic<int> calls[64];
  std::atomic<int> nested{0};
  std::atomic<int> total{0};
  std::thread::id caller;
  std::atomic<int> onCaller{0};
};

int64_t CountPart(int64_t, int32_t part, void* data) {
  auto* s = static_cast<Shared*>(data);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  s->calls[part]++;
  if (ZavNestingLevel() > 0) s->nested++;
  if (std::this_thread::get_id() == s->caller) s->onCaller++;
  s->total++;
  return 0;
}

class WorkerTeam : public ::testing::Test {
 protected:
  void SetUp() override {
    zav_test::ResetPlatform();
    zav_test::ResetMultiProcessing();
  }
  void TearDown() override { zav_test::ResetMultiProcessing(); }

  alignas(8) unsigned char storage_[256] = {};
};

TEST_F(WorkerTeam, EveryPartRunsOnceOnAWorkerAndTheWaitCoversThemAll) {
  zav_test::SetWorkerCount(8);
  ASSERT_EQ(ZavMpWorkerCount(), 8);
  ASSERT_LE(ZavMpTeamStorageSize(), static_cast<int64_t>(sizeof storage_));
  ASSERT_EQ(ZavMpTeamCreate(storage_, 8), 1);
  EXPECT_EQ(zav_test::LiveTeams(), 1);
  for (int64_t parts : {1, 5, 8, 20}) {
    Shared s;
    for (auto& c : s.calls) c = 0;
    s.caller = std::this_thread::get_id();
    const int64_t started = ZavMpTeamStart(storage_, parts, ZAV_MP_START_LIMIT);
    EXPECT_EQ(started, std::min<int64_t>(parts, 8));
    ASSERT_EQ(ZavMpTeamRun(storage_, CountPart, &s), 1);
    EXPECT_EQ(ZavMpTeamWait(storage_, ZAV_MP_INFINITE), 1);
    EXPECT_EQ(s.total, started);  // nothing still running after the wait
    for (int64_t k = 0; k < 64; ++k) EXPECT_EQ(s.calls[k], k < started ? 1 : 0) << k;
    EXPECT_EQ(s.nested, started);
    EXPECT_EQ(s.onCaller, 0);
    // A second run on the same start, then the end twice.
    ASSERT_EQ(ZavMpTeamRun(storage_, CountPart, &s), 1);
    ZavMpTeamWait(storage_, ZAV_MP_INFINITE);
    EXPECT_EQ(s.total, 2 * started);
    ZavMpTeamEnd(storage_);
    ZavMpTeamEnd(storage_);
    EXPECT_EQ(ZavMpTeamRun(storage_, CountPart, &s), 0);  // nothing started
  }
  EXPECT_EQ(ZavNestingLevel(), 0);
  ZavMpTeamRelease(storage_);
  EXPECT_EQ(zav_test::LiveTeams(), 0);
}

// One run's record: which parts ran, under which run's data.
struct RunRecord {
  int run = 0;
  std::atomic<int> calls[64];
  std::atomic<int> strangers{0};  // calls that carried another run's number
};

struct RunData {
  RunRecord* record;
  int run;
  bool slowFirstPart = false;  // part 0 outlasts the workers' polling
};

int64_t RecordPart(int64_t, int32_t part, void* data) {
  auto* d = static_cast<RunData*>(data);
  if (d->run != d->record->run || part < 0 || part >= 64) {
    d->record->strangers++;
    return 0;
  }
  // The other workers run out of parts long before this one ends.
  if (part == 0 && d->slowFirstPart) std::this_thread::sleep_for(std::chrono::microseconds(300));
  d->record->calls[part]++;
  return 0;
}

// The same, through a second callback: runs alternate between the two, so a worker late
// for a run that called the last run's callback would show.
int64_t RecordPartToo(int64_t unused, int32_t part, void* data) { return RecordPart(unused, part, data); }

// Runs follow each other without a pause (workers still awake), after a pause the workers
// sleep through, and with more workers than the processor has threads, outside and inside a
// calculation (whose workers poll on between runs, sleep while one slow part ends a run and
// are woken by it, and whose start wakes the parked team); every run's parts run exactly
// once, each with its own callback and data, and the wait covers them.
TEST_F(WorkerTeam, RunsBackToBackAndAfterSleepsRunTheirOwnPartsOnce) {
  const int64_t processors = std::max<int64_t>(1, std::thread::hardware_concurrency());
  const int64_t oversubscribed = std::min<int64_t>(2 * processors, 64);
  struct Case {
    int64_t workers;
    int runs;
    int pauseEvery;  // every pauseEvery-th run follows a pause longer than the workers' polling
    bool calculating;
  };
  const Case cases[] = {{2, 400, 0, false},  {15, 400, 0, false},           {8, 60, 3, false},
                        {oversubscribed, 150, 10, false}, {15, 400, 0, true}, {8, 60, 3, true},
                        {oversubscribed, 150, 10, true}};
  for (const Case& c : cases) {
    zav_test::SetWorkerCount(c.workers);
    if (c.calculating) ZavMpCalculationBegin();
    ASSERT_EQ(ZavMpTeamCreate(storage_, c.workers), 1);
    RunRecord record;
    for (int r = 1; r <= c.runs; ++r) {
      record.run = r;
      for (auto& k : record.calls) k = 0;
      const int64_t parts = 1 + r % c.workers;
      ASSERT_EQ(ZavMpTeamStart(storage_, parts, ZAV_MP_START_LIMIT), parts);
      if (c.pauseEvery > 0 && r % c.pauseEvery == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      RunData data{&record, r, c.calculating && r % 7 == 0};
      ASSERT_EQ(ZavMpTeamRun(storage_, r % 2 == 0 ? RecordPart : RecordPartToo, &data), 1);
      ASSERT_EQ(ZavMpTeamWait(storage_, 20000), 1) << c.workers << " workers, run " << r;
      for (int64_t k = 0; k < 64; ++k) ASSERT_EQ(record.calls[k], k < parts ? 1 : 0) << "run " << r << " part " << k;
      ASSERT_EQ(record.strangers, 0) << "run " << r;
    }
    ZavMpTeamEnd(storage_);
    ZavMpTeamRelease(storage_);
    if (c.calculating) ZavMpCalculationEnd();
  }
}

// Parts that each wait for every part of their run to enter: such a run ends only once
// every worker it needs is up, and a part that waited in vain is counted.
struct Gathering {
  int64_t parts = 0;
  std::atomic<int64_t> entered{0};
  std::atomic<int> missed{0};
};
int64_t GatherPart(int64_t, int32_t, void* data) {
  auto* g = static_cast<Gathering*>(data);
  g->entered++;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (g->entered.load() < g->parts) {
    if (std::chrono::steady_clock::now() > until) {
      g->missed++;
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return 0;
}

// Every sleeping worker wakes, whichever wake-up reaches it first: runs that need all the
// workers at once, after the workers slept through a pause outside a calculation and inside
// one, and with the team parked while the start of a calculation wakes it (the run coming
// right after that start, or once the workers are up or have slept again); with more
// workers than the processor has threads too.
TEST_F(WorkerTeam, EverySleepingWorkerWakesForARunThatNeedsThemAll) {
  const int64_t processors = std::max<int64_t>(1, std::thread::hardware_concurrency());
  const int64_t oversubscribed = std::min<int64_t>(2 * processors, 64);
  struct Case {
    const char* name;
    int64_t workers;
    bool calculating;
    bool parkedAtBegin;  // parked during the pause, taken after the calculation began
  };
  // Sleepers are woken by a relay of wakes: from a single worker to more than fifteen.
  const Case cases[] = {{"asleep outside a calculation", 8, false, false},
                        {"asleep inside a calculation", 8, true, false},
                        {"woken by the start of a calculation", 8, true, true},
                        {"one worker, asleep outside a calculation", 1, false, false},
                        {"three workers, woken by the start of a calculation", 3, true, true},
                        {"fifteen workers, asleep outside a calculation", 15, false, false},
                        {"sixteen workers, woken by the start of a calculation", 16, true, true},
                        {"oversubscribed, asleep inside a calculation", oversubscribed, true, false},
                        {"oversubscribed, woken by the start of a calculation", oversubscribed, true, true}};
  // Longer than a worker polls inside a calculation.
  constexpr auto kPause = std::chrono::milliseconds(3);
  const std::chrono::microseconds afterBegin[] = {std::chrono::microseconds(0), std::chrono::microseconds(30),
                                                  std::chrono::microseconds(3000)};
  for (const Case& c : cases) {
    zav_test::SetWorkerCount(c.workers);
    if (c.calculating && !c.parkedAtBegin) ZavMpCalculationBegin();
    for (int round = 0; round < 12; ++round) {
      if (c.parkedAtBegin) {
        std::this_thread::sleep_for(kPause);
        ZavMpCalculationBegin();
        std::this_thread::sleep_for(afterBegin[round % 3]);
      }
      if (round == 0 || c.parkedAtBegin) {
        ASSERT_EQ(ZavMpTeamCreate(storage_, c.workers), 1) << c.name;
      }
      if (!c.parkedAtBegin) std::this_thread::sleep_for(kPause);
      Gathering g;
      g.parts = c.workers;
      ASSERT_EQ(ZavMpTeamStart(storage_, c.workers, ZAV_MP_START_LIMIT), c.workers) << c.name;
      ASSERT_EQ(ZavMpTeamRun(storage_, GatherPart, &g), 1) << c.name;
      ASSERT_EQ(ZavMpTeamWait(storage_, 20000), 1) << c.name << ", round " << round;
      EXPECT_EQ(g.missed, 0) << c.name << ", round " << round;
      EXPECT_EQ(g.entered, c.workers) << c.name << ", round " << round;
      ZavMpTeamEnd(storage_);
      if (c.parkedAtBegin || round == 11) ZavMpTeamRelease(storage_);
      if (c.parkedAtBegin) ZavMpCalculationEnd();
    }
    if (c.calculating && !c.parkedAtBegin) ZavMpCalculationEnd();
  }
}

// Part 0 holds its run for a while; every part is counted.
struct HeldFirstPart {
  std::chrono::microseconds hold{0};
  std::atomic<int> calls{0};
};
int64_t HoldFirstPart(int64_t, int32_t part, void* data) {
  auto* h = static_cast<HeldFirstPart*>(data);
  if (part == 0) std::this_thread::sleep_for(h->hold);
  h->calls++;
  return 0;
}

// Inside a calculation, a run that needs every worker at once comes right after a short run
// and after pauses around the workers' polling times: it finds each worker polling, asleep,
// woken by the end of the short run and not yet back, or part asleep and part awake, and
// still every worker comes; with more workers than the processor has threads too.
TEST_F(WorkerTeam, RunsThatNeedEveryWorkerFindThemAllWhateverEachWasDoing) {
  const int64_t processors = std::max<int64_t>(1, std::thread::hardware_concurrency());
  const int64_t oversubscribed = std::min<int64_t>(2 * processors, 64);
  using std::chrono::microseconds;
  // Around the polling after a run (tens of microseconds) and inside a calculation (1 ms).
  const microseconds holds[] = {microseconds(0), microseconds(30), microseconds(80), microseconds(400)};
  const microseconds pauses[] = {microseconds(0), microseconds(20), microseconds(50), microseconds(200),
                                 microseconds(1500)};
  ZavMpCalculationBegin();
  for (const int64_t workers : {int64_t{4}, int64_t{15}, int64_t{16}, oversubscribed}) {
    zav_test::SetWorkerCount(workers);
    ASSERT_EQ(ZavMpTeamCreate(storage_, workers), 1);
    for (int round = 0; round < 40; ++round) {
      HeldFirstPart shortRun;
      shortRun.hold = holds[round % 4];
      const int64_t shortParts = std::min<int64_t>(workers, 1 + round % 3);
      ASSERT_EQ(ZavMpTeamStart(storage_, shortParts, ZAV_MP_START_LIMIT), shortParts);
      ASSERT_EQ(ZavMpTeamRun(storage_, HoldFirstPart, &shortRun), 1);
      ASSERT_EQ(ZavMpTeamWait(storage_, 20000), 1) << workers << " workers, round " << round;
      EXPECT_EQ(shortRun.calls, shortParts);
      Gathering g;
      g.parts = workers;
      ASSERT_EQ(ZavMpTeamStart(storage_, workers, ZAV_MP_START_LIMIT), workers);
      ASSERT_EQ(ZavMpTeamRun(storage_, GatherPart, &g), 1);
      ASSERT_EQ(ZavMpTeamWait(storage_, 20000), 1) << workers << " workers, round " << round;
      ASSERT_EQ(g.missed, 0) << workers << " workers, round " << round;
      ASSERT_EQ(g.entered, workers) << workers << " workers, round " << round;
      std::this_thread::sleep_for(pauses[round % 5]);
    }
    ZavMpTeamEnd(storage_);
    ZavMpTeamRelease(storage_);
  }
  ZavMpCalculationEnd();
}

// A team destroyed (its release finds every parking place taken) while its workers sleep,
// or right after the end of a run woke them inside a calculation, ends every one of its
// threads: the release returns; a new team of that size then runs a run that needs every
// worker.
TEST_F(WorkerTeam, ATeamDestroyedWhileItsWorkersSleepEndsThem) {
  const int64_t processors = std::max<int64_t>(1, std::thread::hardware_concurrency());
  struct Case {
    const char* name;
    int64_t workers;
    bool justWoken;
  };
  const Case cases[] = {{"asleep", 13, false},
                        {"just woken", 13, true},
                        {"oversubscribed, asleep", std::min<int64_t>(2 * processors, 64), false},
                        {"oversubscribed, just woken", std::min<int64_t>(2 * processors, 64), true}};
  for (const Case& c : cases) {
    zav_test::SetWorkerCount(c.workers);
    ASSERT_EQ(ZavMpTeamCreate(storage_, c.workers), 1) << c.name;
    // Eight teams of another size fill every parking place.
    alignas(8) unsigned char fillers[8][256];
    for (auto& f : fillers) ASSERT_EQ(ZavMpTeamCreate(f, 2), 1);
    for (auto& f : fillers) ZavMpTeamRelease(f);
    if (c.justWoken) ZavMpCalculationBegin();
    HeldFirstPart run;
    run.hold = std::chrono::microseconds(c.justWoken ? 300 : 0);
    ASSERT_EQ(ZavMpTeamStart(storage_, 1, ZAV_MP_START_LIMIT), 1);
    ASSERT_EQ(ZavMpTeamRun(storage_, HoldFirstPart, &run), 1);
    ASSERT_EQ(ZavMpTeamWait(storage_, 20000), 1) << c.name;
    // Past the workers' polling; just woken, the run's end has roused those that slept.
    if (!c.justWoken) std::this_thread::sleep_for(std::chrono::milliseconds(3));
    ZavMpTeamEnd(storage_);
    std::promise<void> released;
    std::future<void> done = released.get_future();
    std::thread releaser([&] {
      ZavMpTeamRelease(storage_);
      released.set_value();
    });
    const bool returned = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (c.justWoken) ZavMpCalculationEnd();
    if (!returned) {
      releaser.detach();
      FAIL() << c.name << ": the release never returned";
    }
    releaser.join();
    EXPECT_EQ(zav_test::LiveTeams(), 0) << c.name;
    ASSERT_EQ(ZavMpTeamCreate(storage_, c.workers), 1) << c.name;
    Gathering g;
    g.parts = c.workers;
    ASSERT_EQ(ZavMpTeamStart(storage_, c.workers, ZAV_MP_START_LIMIT), c.workers);
    ASSERT_EQ(ZavMpTeamRun(storage_, GatherPart, &g), 1);
    ASSERT_EQ(ZavMpTeamWait(storage_, 20000), 1) << c.name;
    EXPECT_EQ(g.entered, c.workers) << c.name;
    EXPECT_EQ(g.missed, 0) << c.name;
    ZavMpTeamEnd(storage_);
    ZavMpTeamRelease(storage_);
  }
}

// Parts taken out of a run right after it is handed out (the workers asleep, polling, or
// inside a calculation), and again once it is done: the parts that ran are exactly the
// first started - withdrawn ones, each once, with their own run's data; the wait returns
// after them; a withdrawal without a run under way, or of a finished run, takes nothing;
// the next run on the same start runs every part.
TEST_F(WorkerTeam, WithdrawnPartsNeverRunAndTheWaitCoversTheClaimedOnes) {
  EXPECT_EQ(ZavMpTeamWithdraw(nullptr), 0);
  for (const bool calculating : {false, true}) {
    zav_test::SetWorkerCount(8);
    if (calculating) ZavMpCalculationBegin();
    ASSERT_EQ(ZavMpTeamCreate(storage_, 8), 1);
    EXPECT_EQ(ZavMpTeamWithdraw(storage_), 0);  // nothing started
    RunRecord record;
    for (int r = 1; r <= 300; ++r) {
      record.run = r;
      for (auto& k : record.calls) k = 0;
      const int64_t parts = 1 + r % 8;
      ASSERT_EQ(ZavMpTeamStart(storage_, parts, ZAV_MP_START_LIMIT), parts);
      if (r % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      RunData data{&record, r, false};
      ASSERT_EQ(ZavMpTeamRun(storage_, r % 2 == 0 ? RecordPart : RecordPartToo, &data), 1);
      const int64_t withdrawn = ZavMpTeamWithdraw(storage_);
      ASSERT_GE(withdrawn, 0);
      ASSERT_LE(withdrawn, parts);
      ASSERT_EQ(ZavMpTeamWait(storage_, 20000), 1) << "run " << r;
      EXPECT_EQ(ZavMpTeamWithdraw(storage_), 0) << "run " << r;
      for (int64_t k = 0; k < 64; ++k)
        ASSERT_EQ(record.calls[k], k < parts - withdrawn ? 1 : 0) << "run " << r << " part " << k;
      if (r % 50 == 0) {
        // The same start again, not withdrawn: every part runs.
        record.run = -r;
        for (auto& k : record.calls) k = 0;
        RunData again{&record, -r, false};
        ASSERT_EQ(ZavMpTeamRun(storage_, RecordPart, &again), 1);
        ASSERT_EQ(ZavMpTeamWait(storage_, 20000), 1);
        for (int64_t k = 0; k < 64; ++k) ASSERT_EQ(record.calls[k], k < parts ? 1 : 0) << "run " << -r;
      }
      ASSERT_EQ(record.strangers, 0) << "run " << r;
    }
    ZavMpTeamEnd(storage_);
    ZavMpTeamRelease(storage_);
    if (calculating) ZavMpCalculationEnd();
  }
}

// Parts that run until the test lets them go, counting those that entered and ended.
struct HeldParts {
  std::atomic<bool> release{false};
  std::atomic<int> entered{0};
  std::atomic<int> done{0};
};
int64_t HoldPart(int64_t, int32_t, void* data) {
  auto* h = static_cast<HeldParts*>(data);
  h->entered++;
  while (!h->release.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  h->done++;
  return 0;
}

// Parts already claimed stay in the run: with every part held, a withdrawal takes none and
// the wait still waits for them.
TEST_F(WorkerTeam, WithdrawalLeavesClaimedPartsToBeWaitedFor) {
  zav_test::SetWorkerCount(3);
  ASSERT_EQ(ZavMpTeamCreate(storage_, 3), 1);
  HeldParts held;
  ASSERT_EQ(ZavMpTeamStart(storage_, 3, ZAV_MP_START_LIMIT), 3);
  ASSERT_EQ(ZavMpTeamRun(storage_, HoldPart, &held), 1);
  while (held.entered.load() < 3) std::this_thread::sleep_for(std::chrono::microseconds(100));
  EXPECT_EQ(ZavMpTeamWithdraw(storage_), 0);
  EXPECT_EQ(ZavMpTeamWait(storage_, 5), 0);
  held.release = true;
  EXPECT_EQ(ZavMpTeamWait(storage_, ZAV_MP_INFINITE), 1);
  EXPECT_EQ(held.done, 3);
  ZavMpTeamEnd(storage_);
  ZavMpTeamRelease(storage_);
}

// A part held until the test lets it go: the wait with a time-out answers 0, another run
// is refused, and the end waits for the part.
TEST_F(WorkerTeam, WaitTimesOutWhileAPartIsHeldAndTheEndWaitsForIt) {
  zav_test::SetWorkerCount(3);
  ASSERT_EQ(ZavMpTeamCreate(storage_, 3), 1);
  HeldParts held;
  ASSERT_EQ(ZavMpTeamStart(storage_, 3, ZAV_MP_START_LIMIT), 3);
  ASSERT_EQ(ZavMpTeamRun(storage_, HoldPart, &held), 1);
  EXPECT_EQ(ZavMpTeamWait(storage_, 0), 0);
  EXPECT_EQ(ZavMpTeamWait(storage_, 5), 0);
  EXPECT_EQ(ZavMpTeamRun(storage_, HoldPart, &held), 0);  // a run is under way
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    held.release = true;
  });
  ZavMpTeamEnd(storage_);
  EXPECT_EQ(held.done, 3);  // the end returned after every part
  releaser.join();
  EXPECT_EQ(ZavMpTeamWait(storage_, 0), 1);
  ZavMpTeamRelease(storage_);
}

double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Workers poll only briefly after a run: a held team that runs nothing, and the parked
// one, leave the process idle.
TEST_F(WorkerTeam, IdleWorkersTakeNoProcessorTime) {
  zav_test::SetWorkerCount(8);
  ASSERT_EQ(ZavMpTeamCreate(storage_, 8), 1);
  Shared s;
  for (auto& c : s.calls) c = 0;
  ASSERT_EQ(ZavMpTeamStart(storage_, 8, ZAV_MP_START_LIMIT), 8);
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(ZavMpTeamRun(storage_, CountPart, &s), 1);
    ASSERT_EQ(ZavMpTeamWait(storage_, ZAV_MP_INFINITE), 1);
    if (round == 1) {
      ZavMpTeamEnd(storage_);
      ZavMpTeamRelease(storage_);  // parked
    }
    // Time to stop polling, then an idle stretch: eight spinning threads would take about
    // 1.6 s of processor time in it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double before = ProcessSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_LT(ProcessSeconds() - before, 0.05) << "round " << round;
  }
}

// Inside a calculation the workers poll on between runs, but not for long: a calculation
// that hands out no run for a while, one begun while its team is parked (which wakes the
// workers), one ended, and an end without a beginning (which must not leave the next
// calculation's workers polling after it ends) all leave the process idle.
TEST_F(WorkerTeam, WorkersOfACalculationSleepOnceItHandsOutNoRuns) {
  enum class Step { kRun, kRelease, kBegin, kEnd };
  struct Case {
    const char* name;
    std::vector<Step> steps;  // after the team was created
  };
  const Case cases[] = {
      {"under way, no further run", {Step::kBegin, Step::kRun, Step::kRun}},
      {"begun with the team parked", {Step::kRun, Step::kRelease, Step::kBegin}},
      {"ended after its runs", {Step::kBegin, Step::kRun, Step::kEnd}},
      {"an end without a beginning first", {Step::kEnd, Step::kEnd, Step::kBegin, Step::kRun, Step::kEnd}},
  };
  for (const Case& c : cases) {
    zav_test::SetWorkerCount(8);
    ASSERT_EQ(ZavMpTeamCreate(storage_, 8), 1);
    ASSERT_EQ(ZavMpTeamStart(storage_, 8, ZAV_MP_START_LIMIT), 8);
    Shared s;
    for (auto& k : s.calls) k = 0;
    bool held = true;
    int begun = 0;
    for (Step step : c.steps) {
      switch (step) {
        case Step::kRun:
          ASSERT_EQ(ZavMpTeamRun(storage_, CountPart, &s), 1) << c.name;
          ASSERT_EQ(ZavMpTeamWait(storage_, ZAV_MP_INFINITE), 1) << c.name;
          break;
        case Step::kRelease:
          ZavMpTeamEnd(storage_);
          ZavMpTeamRelease(storage_);
          held = false;
          break;
        case Step::kBegin:
          ZavMpCalculationBegin();
          ++begun;
          break;
        case Step::kEnd:
          ZavMpCalculationEnd();
          if (begun > 0) --begun;
          break;
      }
    }
    // Longer than the polling inside a calculation, then an idle stretch: eight polling
    // threads would take about 1.6 s of processor time in it.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const double before = ProcessSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_LT(ProcessSeconds() - before, 0.05) << c.name;
    for (; begun > 0; --begun) ZavMpCalculationEnd();
    if (held) {
      ZavMpTeamEnd(storage_);
      ZavMpTeamRelease(storage_);
    }
    EXPECT_EQ(s.total, 8 * static_cast<int>(std::count(c.steps.begin(), c.steps.end(), Step::kRun))) << c.name;
  }
}

TEST_F(WorkerTeam, StartAnswersAreLimitedAndCreationCanFail) {
  zav_test::SetWorkerCount(4);
  ASSERT_EQ(ZavMpTeamCreate(storage_, 4), 1);
  EXPECT_EQ(ZavMpTeamStart(storage_, 0, ZAV_MP_START_LIMIT), 0);
  EXPECT_EQ(ZavMpTeamStart(storage_, 10, 2), 2);
  zav_test::SetStartCap(3);
  EXPECT_EQ(ZavMpTeamStart(storage_, 10, ZAV_MP_START_LIMIT), 3);
  ZavMpTeamEnd(storage_);
  ZavMpTeamRelease(storage_);

  zav_test::FailTeamCreations(0, 1);
  EXPECT_EQ(ZavMpTeamCreate(storage_, 4), 0);
  EXPECT_EQ(ZavMpTeamCreate(nullptr, 4), 0);
  EXPECT_EQ(ZavMpTeamCreate(storage_, 0), 0);
  EXPECT_EQ(zav_test::LiveTeams(), 0);
  zav_test::SetTeamStorageSize(769);
  EXPECT_EQ(ZavMpTeamStorageSize(), 769);
}

// The application's choice of worker count is what the module's teams get; values outside
// 1 to ZAV_MAX_WORKERS are refused and keep the count.
TEST_F(WorkerTeam, ApplicationChoosesTheWorkerCount) {
  const int64_t initial = ZavGetWorkerCount();
  ASSERT_GE(initial, 1);
  struct Case {
    int64_t requested;
    int64_t expected;  // 0: refused, the count stays
  };
  const Case cases[] = {{3, 3}, {1, 1}, {1024, 1024}, {0, 0}, {-2, 0}, {1025, 0}, {INT64_MIN, 0}, {7, 7}};
  int64_t current = initial;
  for (const Case& c : cases) {
    const size_t reports = zav_test::Errors().size();
    ZavSetWorkerCount(c.requested);
    const auto errors = zav_test::Errors();
    if (c.expected == 0) {
      ASSERT_EQ(errors.size(), reports + 1) << c.requested;
      EXPECT_EQ(errors.back().code, 31002);
      EXPECT_EQ(errors.back().detail, L"Invalid worker count.");
    } else {
      EXPECT_EQ(errors.size(), reports) << c.requested;
      current = c.expected;
    }
    EXPECT_EQ(ZavGetWorkerCount(), current) << c.requested;
    EXPECT_EQ(ZavMpWorkerCount(), current) << c.requested;
  }
  ZavSetWorkerCount(ZAV_DEFAULT_WORKERS);
  EXPECT_EQ(ZavGetWorkerCount(), initial);

  // A team made with the chosen count starts at most that many parts.
  ZavSetWorkerCount(2);
  ASSERT_EQ(ZavMpTeamCreate(storage_, ZavGetWorkerCount()), 1);
  EXPECT_EQ(ZavMpTeamStart(storage_, 10, ZAV_MP_START_LIMIT), 2);
  ZavMpTeamEnd(storage_);
  ZavMpTeamRelease(storage_);
}

TEST_F(WorkerTeam, TuningValuesAreExportedAndSettable) {
  EXPECT_EQ(Value_10006720, 64);
  zav_test::SetTuningValues(16, 3, 2, 2, 8, 8, 8);
  EXPECT_EQ(Value_10002870, 16);
  EXPECT_EQ(Value_10002880, 3);
  EXPECT_EQ(Value_10006700, 2);
  EXPECT_EQ(Value_10006740, 8);
  zav_test::ResetMultiProcessing();
  EXPECT_EQ(Value_10002870, 262144);
}

}  // namespace
