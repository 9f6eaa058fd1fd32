// Framework runtime speed: the raw block copy against memcpy, single appends to a
// growable array with the default steps and with the steps its callers set, and the
// queued lock's uncontended acquire and release, and what a worker team costs per run of
// empty parts: back to back, after a pause that outlasts the workers' spinning, as a whole
// pass (team taken from the parked ones, started, run, waited for, ended, parked again),
// and as claimed items shared with the calling thread.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "framework/growable_array.h"
#include "framework/heap_memory.h"
#include "framework/parallel_team.h"
#include "framework/queued_lock.h"
#include "platform/mp/zav_mp.h"

namespace {

// Copies range(0) bytes into a destination range(1) bytes past an 8-byte boundary.
void BM_CopyMemoryBlock(benchmark::State& state) {
  const int64_t n = state.range(0);
  std::vector<unsigned char> source(static_cast<size_t>(n) + 8, 1), destination(static_cast<size_t>(n) + 16);
  unsigned char* to = destination.data() + state.range(1);
  for (auto _ : state) {
    CopyMemoryBlock(to, source.data(), n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * n);
}
BENCHMARK(BM_CopyMemoryBlock)->ArgsProduct({{16, 4096, 1 << 20, 16 << 20}, {0, 3}});

void BM_Memcpy(benchmark::State& state) {
  const int64_t n = state.range(0);
  std::vector<unsigned char> source(static_cast<size_t>(n) + 8, 1), destination(static_cast<size_t>(n) + 16);
  unsigned char* to = destination.data() + state.range(1);
  for (auto _ : state) {
    std::memcpy(to, source.data(), static_cast<size_t>(n));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * n);
}
BENCHMARK(BM_Memcpy)->ArgsProduct({{16, 4096, 1 << 20, 16 << 20}, {0, 3}});

// range(0) single appends with step range(1) and factor range(2) (1, 1: every append
// reallocates).
void BM_GrowableArrayAppends(benchmark::State& state) {
  const int64_t appends = state.range(0);
  for (auto _ : state) {
    GrowableArray<double> array;
    array.SetGrowth(state.range(1), state.range(2));
    for (int64_t i = 0; i < appends; ++i) {
      array.GrowArrayBy(1);
      array[i] = static_cast<double>(i);
    }
    benchmark::DoNotOptimize(array.Data());
  }
  state.SetItemsProcessed(state.iterations() * appends);
}
BENCHMARK(BM_GrowableArrayAppends)
    ->Args({10000, 1, 1})
    ->Args({10000, 1, 2})
    ->Args({10000, 1024, 2})
    ->Args({1000000, 1024, 2});

void BM_QueuedLockUncontended(benchmark::State& state) {
  static QueuedLock lock;
  for (auto _ : state) {
    QueuedLockNode node;
    AcquireQueuedLock(&node, &lock);
    benchmark::DoNotOptimize(&node);
    ReleaseQueuedLock(&node);
  }
}
BENCHMARK(BM_QueuedLockUncontended);

int64_t EmptyPart(int64_t, int32_t, void*) { return 0; }

// A team of `workers` workers started for every one of them, held for one benchmark; the
// default worker count comes back with its end.
struct HeldTeam {
  explicit HeldTeam(int64_t workers) {
    ZavSetWorkerCount(workers);
    ClearParallelTeam(&team);
    StartParallelTeam(&team, workers, kTeamStartOption);
  }
  ~HeldTeam() {
    DestroyParallelTeam(&team);
    ZavSetWorkerCount(ZAV_DEFAULT_WORKERS);
  }
  // Whether the team started; the benchmark is skipped when it did not.
  bool Started(benchmark::State& state) const {
    if (team.startedParts >= 1) return true;
    state.SkipWithError("no team");
    return false;
  }
  ParallelTeam team;
};

// A held team of range(0) workers started for every worker; the run's own cost, Run to
// Wait's return, each run right after the last.
void BM_TeamRunEmptyParts(benchmark::State& state) {
  HeldTeam held(state.range(0));
  if (!held.Started(state)) return;
  ParallelTeam& team = held.team;
  for (auto _ : state) {
    ZavMpTeamRun(team.teamHandle, EmptyPart, nullptr);
    ZavMpTeamWait(team.teamHandle, ZAV_MP_INFINITE);
  }
}
BENCHMARK(BM_TeamRunEmptyParts)->ArgName("workers")->Arg(3)->Arg(15)->UseRealTime();

// The same run after range(1) microseconds of the caller's own work (the workers have
// gone back to sleep when the pause outlasts their spinning), outside a calculation or, with
// range(2) at 1, inside one (whose workers poll on between runs); only the run is timed.
void BM_TeamRunAfterPause(benchmark::State& state) {
  HeldTeam held(state.range(0));
  if (!held.Started(state)) return;
  ParallelTeam& team = held.team;
  std::optional<TeamCalculationScope> calculating;
  if (state.range(2) != 0) calculating.emplace();
  const auto pause = std::chrono::microseconds(state.range(1));
  for (auto _ : state) {
    const auto until = std::chrono::steady_clock::now() + pause;
    while (std::chrono::steady_clock::now() < until) {
    }
    const auto start = std::chrono::steady_clock::now();
    ZavMpTeamRun(team.teamHandle, EmptyPart, nullptr);
    ZavMpTeamWait(team.teamHandle, ZAV_MP_INFINITE);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_TeamRunAfterPause)
    ->ArgNames({"workers", "pause_us", "calculating"})
    ->Args({15, 20, 0})
    ->Args({15, 200, 0})
    ->Args({15, 1000, 0})
    ->Args({15, 200, 1})
    ->UseManualTime();

// A whole pass of empty parts as the filters make one: team from the parked ones, start,
// run, wait, end, release.
void BM_TeamPassEmptyParts(benchmark::State& state) {
  ZavSetWorkerCount(state.range(0));
  int64_t parts = 0;
  for (auto _ : state) {
    if (!RunPartsOnTeam(state.range(0), EmptyPart, nullptr, &parts)) {
      state.SkipWithError("no team");
      break;
    }
  }
  ZavSetWorkerCount(ZAV_DEFAULT_WORKERS);
}
BENCHMARK(BM_TeamPassEmptyParts)->ArgName("workers")->Arg(15)->UseRealTime();

// range(1) empty items claimed by a held team of range(0) workers and the calling thread.
void BM_ClaimedEmptyItems(benchmark::State& state) {
  HeldTeam held(state.range(0));
  if (!held.Started(state)) return;
  ParallelTeam& team = held.team;
  const std::function<void(int64_t)> nothing = [](int64_t i) { benchmark::DoNotOptimize(i); };
  for (auto _ : state) RunClaimedItems(team, state.range(1), nothing);
}
BENCHMARK(BM_ClaimedEmptyItems)->ArgNames({"workers", "items"})->Args({15, 16})->Args({15, 256})->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
