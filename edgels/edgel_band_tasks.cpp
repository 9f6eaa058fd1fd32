// Band tasks of the vector edgel forms: the split, the team run and the merge.
#include "edgels/edgel_band_tasks.h"

#include <algorithm>

#include "edgels/edgel_rules.h"
#include "framework/parallel_team.h"
#include "platform/core/zav_core.h"
#include "platform/mp/zav_mp.h"

namespace {

std::int64_t RunBand(std::int64_t, std::int32_t band, void* data) {
  auto* task = static_cast<EdgelTask*>(data);
  const auto i = static_cast<std::size_t>(band);
  task->bandCounts[i] = task->work->ExamineBand(band, task->bandCount, task->bandSeeds[i]);
  return 0;
}

// Seeds of every band, in band order, into the caller's list.
void MergeBandSeeds(EdgelTask& task, SeedList& seeds) {
  std::int64_t total = 0;
  for (const SeedList& band : task.bandSeeds) total += band.Count();
  seeds.SetArraySize(total, false, true);
  std::int64_t next = 0;
  for (SeedList& band : task.bandSeeds) {
    std::copy(band.begin(), band.end(), seeds.Data() + next);
    next += band.Count();
    band.ClearArray();
  }
}

}  // namespace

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
  edgel_rules::ReserveSeeds(seeds, pixels, static_cast<double>(pixels));
}

std::int64_t RunEdgelBands(const EdgelBandWork& work, std::int64_t parts, SeedList& seeds) {
  if (parts >= 1) {
    ParallelTeam team;
    ClearParallelTeam(&team);
    ParallelTeamScope scope(&team);
    const std::int64_t started = StartParallelTeam(&team, parts, kTeamStartOption);
    if (started >= 1) {
      EdgelTask task;
      task.work = &work;
      task.bandCount = started;
      task.bandSeeds.resize(static_cast<std::size_t>(started));
      task.bandCounts.assign(static_cast<std::size_t>(started), 0);
      work.PrepareSharedRows(started);
      ZavMpTeamRun(team.teamHandle, RunBand, &task);
      ZavMpTeamWait(team.teamHandle, ZAV_MP_INFINITE);
      ZavMpTeamEnd(team.teamHandle);
      team.startedParts = 0;
      MergeBandSeeds(task, seeds);
      std::int64_t total = 0;
      for (const std::int64_t count : task.bandCounts) total += count;
      return total;
    }
  }
  return work.ExamineBand(0, 1, seeds);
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
