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
// busy with other work) leaves its share to the others, a few bands at a time. The row bands'
// default shape holds the count.
constexpr std::int64_t kBandsPerThread = RowBandShape{}.perThread;

// Every band of a partition, claimed one after the other by the team's workers and the
// calling thread.
template <typename Record>
void RunOnTeam(ParallelTeam& team, const BandPartition& partition, PartCallback task, Record& record) {
  RunClaimedItems(team, partition.bandCount,
                  [&](std::int64_t band) { task(0, static_cast<std::int32_t>(band), &record); });
}

// How the two partitions of a team are counted: one band count for both (each pass of the
// team over as many bands as the other), or each axis as many bands as it holds, up to a few
// per thread (runs that claim the bands of a row pass and a strip pass at once).
enum class BandCounts { kShared, kPerAxis };

// Starts a team over row bands and column strips of the image and hands it, with both
// partitions, to `body`; false when no team started (nothing ran).
template <typename Body>
bool WithBandTeam(std::int64_t width, std::int64_t height, StripShape strips, const Body& body,
                  BandCounts counts = BandCounts::kShared, RowBandShape rowBands = {}) {
  ParallelTeam team;
  ClearParallelTeam(&team);
  BandPartition rows;
  BandPartition columns;
  InitBandPartition(rows, width, height);
  InitBandPartition(columns, width, height);
  rows.minimumBandSize[1] = rowBands.alignment;
  rows.alignment[1] = rowBands.alignment;
  columns.mode = kBandSplitColumns;
  columns.minimumBandSize[0] = strips.minimumWidth;
  columns.minimumBandSize[1] = 1;
  columns.alignment[0] = strips.alignment;
  columns.alignment[1] = 1;

  std::int64_t rowParts = CountBands(rows);
  std::int64_t columnParts = CountBands(columns);
  if (Value_10002880 > 0) {
    rowParts = std::min(rowParts, Value_10002880);
    columnParts = std::min(columnParts, Value_10002880);
  }
  if (counts == BandCounts::kShared) {
    rowParts = columnParts = std::min(rowParts, columnParts);
  }
  const std::int64_t parts = std::max(rowParts, columnParts);
  // The calling thread claims bands too: the team gets one part fewer than the threads wanted.
  const std::int64_t started = StartParallelTeam(&team, std::min(parts, team.workerCount) - 1, kTeamStartOption);
  if (started >= 1) {
    const std::int64_t perThread = kBandsPerThread * (started + 1);
    rows.bandCount = std::min(rowParts, rowBands.perThread * (started + 1));
    const bool capStrips = counts == BandCounts::kPerAxis && strips.perThread > 0;
    columns.bandCount = std::min(columnParts, capStrips ? strips.perThread * (started + 1) : perThread);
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

// Both chains in one run. The items are the bands of a.first, b.first, a.second and
// b.second, in that order; a band of a second pass first waits for every band of its chain's
// first pass to return, and with rowsDone a band of b.second waits, once done, for every band
// of a.second. What an item waits for was claimed before it (the items are claimed in order),
// so it is under way on a thread of its own, waits for nothing claimed later, and its end
// comes. Between a first pass and the second pass of its chain lie the bands of the other
// chain's first pass: by the time a second pass is claimed, most of what it waits for is done.
void RunChainsOnTeam(ParallelTeam& team, const FilterKernelSet& kernels, const BandPassChain& a,
                     const BandPassChain& b, const BandPartition& rows, const BandPartition& columns,
                     const RowsDone& rowsDone) {
  const BandPass* passes[4] = {&a.first, &b.first, &a.second, &b.second};
  BandTaskRecord records[4];
  std::int64_t starts[5] = {0};
  for (int p = 0; p < 4; ++p) {
    const BandPass& pass = *passes[p];
    records[p] = BandTaskRecord{pass.entry, pass.block, pass.bands == BandAxis::kRows ? &rows : &columns, &kernels};
    starts[p + 1] = starts[p] + records[p].partition->bandCount;
  }
  if (rowsDone.prepare) rowsDone.prepare(rows.bandCount);
  // Bands of each pass that have returned, however they returned.
  std::atomic<std::int64_t> ended[4] = {0, 0, 0, 0};
  const auto bandsOf = [&](int p) { return starts[p + 1] - starts[p]; };
  RunClaimedItems(team, starts[4], [&](std::int64_t item) {
    int p = 0;
    while (item >= starts[p + 1]) ++p;
    const auto band = static_cast<std::int32_t>(item - starts[p]);
    {
      const CountedItem counted{ended[p]};
      if (p >= 2) AwaitCountedItems(ended[p - 2], bandsOf(p - 2));
      passes[p]->task(0, band, &records[p]);
    }
    if (p != 3 || !rowsDone.done) return;
    AwaitCountedItems(ended[2], bandsOf(2));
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

void RunBandPassChains(const FilterKernelSet& kernels, const BandPassChain& a, const BandPassChain& b,
                       std::int64_t width, std::int64_t height, StripShape strips, const RowsDone& rowsDone,
                       RowBandShape rowBands) {
  const std::int64_t area = SaturatingMultiply<std::int64_t>(width, height);
  const auto onTeam = [&](ParallelTeam& team, const BandPartition& rows, const BandPartition& columns) {
    RunChainsOnTeam(team, kernels, a, b, rows, columns, rowsDone);
  };
  if (area >= Value_10002870 && WithBandTeam(width, height, strips, onTeam, BandCounts::kPerAxis, rowBands)) {
    return;
  }
  for (const BandPass* pass : {&a.first, &b.first, &a.second, &b.second}) pass->entry(kernels, pass->block);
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
