// The worker-team holder: start rules, team storage inside or beside the holder, release.
#include "framework/parallel_team.h"

#include <cstdint>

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

PartItemRange SplitItemsForPart(int64_t items, int64_t parts, int64_t part) {
  if (parts < 1) parts = 1;
  const int64_t q = items / parts;
  const int64_t first = part * q;
  const int64_t end = part == parts - 1 ? items : first + q;
  return PartItemRange{first, end};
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
