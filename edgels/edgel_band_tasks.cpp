// Band tasks of the vector edgel forms: the split, the team run and the merge.
#include "edgels/edgel_band_tasks.h"

#include <algorithm>
#include <atomic>

#include "edgels/edgel_rules.h"
#include "features/parallel_team.h"
#include "platform/core/zav_core.h"
#include "platform/mp/zav_mp.h"

namespace {

thread_local BandSeedStore* lentStore = nullptr;

// One split run: the work, its bands and the counter the threads claim them from.
struct EdgelTask {
  const EdgelBandWork* work = nullptr;
  std::int64_t bandCount = 1;
  SeedList* bandSeeds = nullptr;
  std::vector<std::int64_t> bandCounts;
  bool prepare = false;  // the shared rows, else the bands themselves
  std::atomic<std::int64_t> next{0};
};

void ClaimBands(EdgelTask& task) {
  for (;;) {
    const std::int64_t band = task.next.fetch_add(1, std::memory_order_relaxed);
    if (band >= task.bandCount) return;
    if (task.prepare) {
      task.work->PrepareSharedRows(band, task.bandCount);
    } else {
      const auto i = static_cast<std::size_t>(band);
      task.bandCounts[i] = task.work->ExamineBand(band, task.bandCount, task.bandSeeds[i]);
    }
  }
}

std::int64_t RunBands(std::int64_t, std::int32_t, void* data) {
  ClaimBands(*static_cast<EdgelTask*>(data));
  return 0;
}

// One phase on the team and on the calling thread; every band is done on return.
// Should the calling thread's band fail, no further band is claimed and the team
// is waited for before the failure goes on.
void RunPhase(ParallelTeam& team, EdgelTask& task, bool prepare) {
  task.prepare = prepare;
  task.next.store(0, std::memory_order_relaxed);
  ZavMpTeamRun(team.teamHandle, RunBands, &task);
  try {
    ClaimBands(task);
  } catch (...) {
    task.next.store(task.bandCount, std::memory_order_relaxed);
    ZavMpTeamWait(team.teamHandle, ZAV_MP_INFINITE);
    throw;
  }
  ZavMpTeamWait(team.teamHandle, ZAV_MP_INFINITE);
}

// Seeds of the first `bands` lists, in band order, into the caller's list, whose
// storage then holds them exactly; the band lists keep their room.
void MergeBandSeeds(const SeedList* bandSeeds, std::int64_t bands, SeedList& seeds) {
  std::int64_t total = 0;
  for (std::int64_t b = 0; b < bands; ++b) total += bandSeeds[b].Count();
  seeds.Resize(total, false);
  std::int64_t next = 0;
  for (std::int64_t b = 0; b < bands; ++b) {
    std::copy(bandSeeds[b].begin(), bandSeeds[b].end(), seeds.Data() + next);
    next += bandSeeds[b].Count();
  }
}

}  // namespace

BandSeedStore::BandSeedStore() = default;
BandSeedStore::~BandSeedStore() = default;

SeedList* BandSeedStore::Bands(std::int64_t count) {
  // Lists move by exchange when the vector grows: the room of every list goes along.
  if (static_cast<std::int64_t>(bands_.size()) < count) bands_.resize(static_cast<std::size_t>(count));
  return bands_.data();
}

void BandSeedStore::Release() { bands_.clear(); }

LentBandSeedStore::LentBandSeedStore(BandSeedStore& store) : previous_(lentStore) { lentStore = &store; }
LentBandSeedStore::~LentBandSeedStore() { lentStore = previous_; }

BandRows EdgelBandRows(std::int64_t rows, std::int64_t bands, std::int64_t band, bool evenRows) {
  if (bands <= 1) return {0, rows};
  std::int64_t q = rows / bands;
  if (evenRows) q &= ~std::int64_t{1};
  const std::int64_t first = band == 0 ? 0 : band * q - 2;
  const std::int64_t end = band == bands - 1 ? rows : band * q + q;
  return {first, end};
}

bool IsSharedBandRow(const BandRows& rows, std::int64_t band, std::int64_t bands, std::int64_t row) {
  return (band > 0 && row < rows.first + 2) || (band < bands - 1 && row >= rows.end - 2);
}

std::int64_t EdgelSplitSize() { return std::max<std::int64_t>(Value_10006720, 1); }

void ReserveBandSeeds(SeedList& seeds, std::int64_t pixels) {
  if (seeds.Capacity() < pixels) seeds.Resize(pixels, false);
  seeds.SetArraySize(0, false, false);
  seeds.SetGrowth(SaturatingTruncate<std::int64_t>(static_cast<double>(pixels) * 0.16666666666666666), seeds.Factor());
}

std::int64_t RunEdgelBands(const EdgelBandWork& work, std::int64_t parts, SeedList& seeds) {
  BandSeedStore ownStore;
  BandSeedStore& store = lentStore != nullptr ? *lentStore : ownStore;
  if (parts >= 2) {
    ParallelTeam team;
    ClearParallelTeam(&team);
    ParallelTeamScope scope(&team);
    const std::int64_t started = StartParallelTeam(&team, std::min(parts, team.workerCount) - 1, kTeamStartOption);
    if (started >= 1) {
      EdgelTask task;
      task.work = &work;
      task.bandCount = std::min(parts, kBandsPerThread * (started + 1));
      task.bandSeeds = store.Bands(task.bandCount);
      task.bandCounts.assign(static_cast<std::size_t>(task.bandCount), 0);
      if (work.HasSharedRows()) RunPhase(team, task, true);
      RunPhase(team, task, false);
      ZavMpTeamEnd(team.teamHandle);
      team.startedParts = 0;
      MergeBandSeeds(task.bandSeeds, task.bandCount, seeds);
      std::int64_t total = 0;
      for (const std::int64_t count : task.bandCounts) total += count;
      return total;
    }
  }
  SeedList* band = store.Bands(1);
  const std::int64_t count = work.ExamineBand(0, 1, *band);
  MergeBandSeeds(band, 1, seeds);
  return count;
}

EnabledCoreSetting::EnabledCoreSetting() : previous_(Z_ENABLE) {
  ZavLibrarySettingInquire(Z_DEFAULT, ZAV_SETTING_DRAW_MASK, Z_DEFAULT, Z_DEFAULT, &previous_);
  if (previous_ != Z_ENABLE) {
    ZavLibrarySettingSet(Z_DEFAULT, ZAV_SETTING_DRAW_MASK, Z_DEFAULT, Z_ENABLE, 0);
    changed_ = true;
  }
}

EnabledCoreSetting::~EnabledCoreSetting() {
  if (changed_) ZavLibrarySettingSet(Z_DEFAULT, ZAV_SETTING_DRAW_MASK, Z_DEFAULT, previous_, 0);
}
