// Two line passes of a recursive filter over bands of an image on the worker team.
#include "filters/band_dispatch.h"

#include <algorithm>
#include <atomic>

#include "framework/conversions.h"
#include "platform/mp/zav_mp.h"

namespace {

template <typename SourcePixel>
std::int64_t RunBandPass(void* data, std::int32_t part) {
  const auto& record = *static_cast<const BandTaskRecord*>(data);
  const Band band = LookUpBand(*record.partition, part);
  ShenPassBlock block = record.block;
  if (block.source != nullptr) {
    block.source = static_cast<const SourcePixel*>(block.source) + band.rowStart * block.sourcePitch + band.columnStart;
  }
  block.destination =
      static_cast<std::int16_t*>(block.destination) + band.rowStart * block.destinationPitch + band.columnStart;
  block.width = static_cast<std::uint64_t>(band.columnCount);
  block.height = static_cast<std::uint64_t>(band.rowCount);
  record.entry(*record.kernels, block);
  return 0;
}

// Bands per thread of a pass on the team: a thread that comes late to a pass (the processor
// busy with other work) leaves its share to the others, a few bands at a time.
constexpr std::int64_t kBandsPerThread = 4;

// Every band of a partition, claimed one after the other by the team's workers and the
// calling thread.
template <typename Record>
void RunOnTeam(ParallelTeam& team, const BandPartition& partition, PartCallback task, Record& record) {
  RunClaimedItems(team, partition.bandCount,
                  [&](std::int64_t band) { task(0, static_cast<std::int32_t>(band), &record); });
}

// Starts a team over row bands and column strips of the image and hands it, with both
// partitions, to `body`; false when no team started (nothing ran).
template <typename Body>
bool WithBandTeam(std::int64_t width, std::int64_t height, StripShape strips, const Body& body) {
  ParallelTeam team;
  ClearParallelTeam(&team);
  BandPartition rows;
  BandPartition columns;
  InitBandPartition(rows, width, height);
  InitBandPartition(columns, width, height);
  columns.mode = kBandSplitColumns;
  columns.minimumBandSize[0] = strips.minimumWidth;
  columns.minimumBandSize[1] = 1;
  columns.alignment[0] = strips.alignment;
  columns.alignment[1] = 1;

  std::int64_t parts = std::min(CountBands(rows), CountBands(columns));
  if (Value_10002880 > 0) {
    parts = std::min(parts, Value_10002880);
  }
  // The calling thread claims bands too: the team gets one part fewer than the threads wanted.
  const std::int64_t started = StartParallelTeam(&team, std::min(parts, team.workerCount) - 1, kTeamStartOption);
  if (started >= 1) {
    const std::int64_t bands = std::min(parts, kBandsPerThread * (started + 1));
    rows.bandCount = bands;
    columns.bandCount = bands;
    BuildBandPartition(rows);
    BuildBandPartition(columns);
    body(team, rows, columns);
  }
  if (team.startedParts > 0) {
    ZavMpTeamEnd(team.teamHandle);
    team.startedParts = 0;
  }
  FreeBandPartition(rows);
  FreeBandPartition(columns);
  DestroyParallelTeam(&team);
  return started >= 1;
}

// The team part of the dispatch; false when no team started (nothing ran).
bool RunOnBands(const FilterKernelSet& kernels, const BandPass& first, const BandPass& second, std::int64_t width,
                std::int64_t height, StripShape strips, const std::function<void()>& between) {
  return WithBandTeam(width, height, strips,
                      [&](ParallelTeam& team, const BandPartition& rows, const BandPartition& columns) {
                        const auto partitionOf = [&](const BandPass& pass) -> const BandPartition* {
                          return pass.bands == BandAxis::kRows ? &rows : &columns;
                        };
                        BandTaskRecord firstRecord{first.entry, first.block, partitionOf(first), &kernels};
                        BandTaskRecord secondRecord{second.entry, second.block, partitionOf(second), &kernels};
                        // The wait after the first pass is what lets the second read its results.
                        RunOnTeam(team, *firstRecord.partition, first.task, firstRecord);
                        if (between) between();
                        RunOnTeam(team, *secondRecord.partition, second.task, secondRecord);
                      });
}

// Both passes of a pair in one run: item i is band i % bands of pass i / bands. With
// rowsDone, a band of the second pass waits, once done, for the first pass's bands to return:
// they were all claimed before it (the items are claimed in order), so they are under way on
// threads of their own and their ends come.
void RunPairOnTeam(ParallelTeam& team, const FilterKernelSet& kernels, const BandPassPair& pair,
                   const BandPartition& rows, const BandPartition& columns, const RowsDone& rowsDone) {
  BandTaskRecord records[2];
  for (int p = 0; p < 2; ++p) {
    const BandPass& pass = pair.passes[p];
    records[p] = BandTaskRecord{pass.entry, pass.block, pass.bands == BandAxis::kRows ? &rows : &columns, &kernels};
  }
  const std::int64_t bands = rows.bandCount;
  if (rowsDone.prepare) rowsDone.prepare(bands);
  std::atomic<std::int64_t> firstPassEnded{0};
  RunClaimedItems(team, 2 * bands, [&](std::int64_t item) {
    const std::int64_t p = item / bands;
    const auto band = static_cast<std::int32_t>(item % bands);
    if (p == 0) {
      const CountedItem ended{firstPassEnded};
      pair.passes[0].task(0, band, &records[0]);
      return;
    }
    pair.passes[1].task(0, band, &records[1]);
    if (!rowsDone.done) return;
    AwaitCountedItems(firstPassEnded, bands);
    rowsDone.done(LookUpBand(rows, band), band);
  });
}

struct LineBandRecord {
  const LineBandPass* pass;
  const BandPartition* partition;
};

std::int64_t RunLineBand(std::int64_t, std::int32_t part, void* data) {
  const auto& record = *static_cast<const LineBandRecord*>(data);
  record.pass->run(LookUpBand(*record.partition, part));
  return 0;
}

}  // namespace

std::int64_t RunBandPass8Bit(std::int64_t, std::int32_t part, void* record) {
  return RunBandPass<std::uint8_t>(record, part);
}

std::int64_t RunBandPass16Bit(std::int64_t, std::int32_t part, void* record) {
  return RunBandPass<std::int16_t>(record, part);
}

void RunTwoBandPasses(const FilterKernelSet& kernels, const BandPass& first, const BandPass& second, std::int64_t width,
                      std::int64_t height, StripShape strips, const std::function<void()>& between) {
  const std::int64_t area = SaturatingMultiply<std::int64_t>(width, height);
  if (area >= Value_10002870 && RunOnBands(kernels, first, second, width, height, strips, between)) {
    return;
  }
  first.entry(kernels, first.block);
  if (between) between();
  second.entry(kernels, second.block);
}

void RunBandPassPairs(const FilterKernelSet& kernels, const BandPassPair& first, const BandPassPair& second,
                      std::int64_t width, std::int64_t height, StripShape strips, const RowsDone& rowsDone) {
  const std::int64_t area = SaturatingMultiply<std::int64_t>(width, height);
  const auto onTeam = [&](ParallelTeam& team, const BandPartition& rows, const BandPartition& columns) {
    // The wait after the first run is what lets the second read its results.
    RunPairOnTeam(team, kernels, first, rows, columns, {});
    RunPairOnTeam(team, kernels, second, rows, columns, rowsDone);
  };
  if (area >= Value_10002870 && WithBandTeam(width, height, strips, onTeam)) {
    return;
  }
  for (const BandPassPair* pair : {&first, &second}) {
    for (const BandPass& pass : pair->passes) pass.entry(kernels, pass.block);
  }
  if (rowsDone.prepare) rowsDone.prepare(1);
  if (rowsDone.done) rowsDone.done(Band{0, height, 0, width}, 0);
}

void RunLineBandPasses(std::span<const LineBandPass> passes, std::int64_t width, std::int64_t height,
                       StripShape strips) {
  const std::int64_t area = SaturatingMultiply<std::int64_t>(width, height);
  const auto onTeam = [&](ParallelTeam& team, const BandPartition& rows, const BandPartition& columns) {
    for (const LineBandPass& pass : passes) {
      LineBandRecord record{&pass, pass.bands == BandAxis::kRows ? &rows : &columns};
      // Each pass waits for the one before: it reads what that one wrote across bands.
      RunOnTeam(team, *record.partition, RunLineBand, record);
    }
  };
  if (area >= Value_10002870 && WithBandTeam(width, height, strips, onTeam)) {
    return;
  }
  const Band whole{0, height, 0, width};
  for (const LineBandPass& pass : passes) pass.run(whole);
}
