// The worker-team holder: start rules, team storage inside or beside the holder, release.
#include "framework/parallel_team.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include <cstdint>

#include "framework/calculation_probe.h"
#include "framework/heap_memory.h"
#include "platform/mp/zav_mp.h"

namespace {

// The address rounded up to a multiple of 8.
void* AlignTo8(void* address) {
  const auto value = reinterpret_cast<uintptr_t>(address);
  return reinterpret_cast<void*>((value + 7) & ~uintptr_t{7});
}

}  // namespace

void ClearParallelTeam(ParallelTeam* team) {
  team->workerCount = ZavMpWorkerCount();
  team->startedParts = 0;
  team->teamHandle = nullptr;
  team->heapStorage = nullptr;
}

int64_t StartParallelTeam(ParallelTeam* team, int64_t parts, int64_t options) {
  if (team->workerCount < 2 || parts < 1) return 0;
  // A part of a running team does its work alone: teams are not nested.
  if (ZavNestingLevel() > 0) return 0;
  if (team->teamHandle == nullptr) {
    const int64_t size = ZavMpTeamStorageSize();
    void* storage = team->inlineStorage;
    if (size > kInlineTeamStorage) {
      team->heapStorage = OperatorNew(static_cast<size_t>(size) + 7);
      storage = team->heapStorage;
    }
    team->teamHandle = AlignTo8(storage);
    if (ZavMpTeamCreate(team->teamHandle, team->workerCount) == 0) {
      OperatorDelete(team->heapStorage);
      team->heapStorage = nullptr;
      team->teamHandle = nullptr;
      team->startedParts = 0;
      return 0;
    }
  }
  team->startedParts = ZavMpTeamStart(team->teamHandle, parts, options);
  return team->startedParts;
}

void DestroyParallelTeam(ParallelTeam* team) {
  if (team->teamHandle != nullptr) {
    ZavMpTeamEnd(team->teamHandle);
    ZavMpTeamRelease(team->teamHandle);
    team->teamHandle = nullptr;
    team->startedParts = 0;
  }
  if (team->heapStorage != nullptr) {
    OperatorDelete(team->heapStorage);
    team->heapStorage = nullptr;
  }
}

TeamCalculationScope::TeamCalculationScope() : marked_(ZavNestingLevel() == 0) {
  if (marked_) ZavMpCalculationBegin();
}

TeamCalculationScope::~TeamCalculationScope() {
  if (marked_) ZavMpCalculationEnd();
}

PartItemRange SplitItemsForPart(int64_t items, int64_t parts, int64_t part) {
  if (parts < 1) parts = 1;
  const int64_t q = items / parts;
  const int64_t first = part * q;
  const int64_t end = part == parts - 1 ? items : first + q;
  return PartItemRange{first, end};
}

namespace {

struct ClaimedItems {
  const std::function<void(int64_t)>* run;
  const calculation_probe::Probe* probe;  // the calling thread's deadline test
  int64_t count;
  std::atomic<int64_t> next{0};
  std::mutex lock;
  std::exception_ptr failure;  // the first run that threw, on whichever thread
};

// Runs claimed items until none is left; a run that throws ends the claiming for
// every thread, and the first failure is kept for the calling thread.
void ClaimItems(ClaimedItems& items) {
  for (;;) {
    const int64_t i = items.next.fetch_add(1, std::memory_order_relaxed);
    if (i >= items.count) return;
    try {
      (*items.run)(i);
    } catch (...) {
      items.next.store(items.count, std::memory_order_relaxed);
      const std::lock_guard<std::mutex> guard(items.lock);
      if (!items.failure) items.failure = std::current_exception();
      return;
    }
  }
}

int64_t RunClaimedPart(int64_t, int32_t, void* data) {
  auto& items = *static_cast<ClaimedItems*>(data);
  // The items test their caller's deadline as the caller's own loops would.
  const calculation_probe::ScopedProbe probing(items.probe);
  ClaimItems(items);
  return 0;
}

}  // namespace

void RunClaimedItems(ParallelTeam& team, int64_t count, const std::function<void(int64_t)>& run) {
  ClaimedItems items;
  items.run = &run;
  items.probe = calculation_probe::CurrentProbe();
  items.count = count;
  ZavMpTeamRun(team.teamHandle, RunClaimedPart, &items);
  ClaimItems(items);
  // Every item is claimed: a part no worker has taken yet would find nothing left, and a
  // worker waking late for it would only hold up the wait.
  ZavMpTeamWithdraw(team.teamHandle);
  ZavMpTeamWait(team.teamHandle, ZAV_MP_INFINITE);
  if (items.failure) std::rethrow_exception(items.failure);
}

bool RunPartsOnTeam(int64_t parts, PartCallback callback, void* context, int64_t* partCount) {
  ParallelTeam team;
  ClearParallelTeam(&team);
  ParallelTeamScope scope(&team);
  const int64_t started = StartParallelTeam(&team, parts, kTeamStartOption);
  if (started < 1) return false;
  *partCount = started;
  ZavMpTeamRun(team.teamHandle, callback, context);
  ZavMpTeamWait(team.teamHandle, ZAV_MP_INFINITE);
  ZavMpTeamEnd(team.teamHandle);
  team.startedParts = 0;
  return true;
}

void AwaitCountedItems(const std::atomic<int64_t>& count, int64_t n) {
  constexpr int64_t kSpinsBeforeYield = 1 << 14;
  for (int64_t spins = 0; count.load(std::memory_order_acquire) < n; ++spins) {
    if (spins < kSpinsBeforeYield) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    } else {
      std::this_thread::yield();
    }
  }
}
