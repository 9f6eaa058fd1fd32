// Band tasks of the vector edgel forms: the split, the team run and the merge.
#include "edgels/edgel_band_tasks.h"

#include <algorithm>
#include <bit>

#include "edgels/edgel_rules.h"
#include "framework/parallel_team.h"
#include "platform/core/zav_core.h"
#include "platform/mp/zav_mp.h"

namespace {

// Runs an edgel work as one band or as many on a team, and brings the seeds back in band order.
// RunEdgelBands drives it all: it takes the store lent to the calling thread or one of its own,
// makes the seed room, lets the team claim the bands, then merges the seeds or leaves them held in
// the store. A band fills a list of its own or claims chunks of a shared arena; chunk chains are
// recorded as each band ends and turned into lists while other bands may still run. The row pool
// recycles border rows between threads through atomic bit words.
thread_local BandSeedStore* lentStore = nullptr;

}  // namespace

void MergeBandSeeds(std::span<const SeedSpan> lists, SeedList& seeds) {
  std::int64_t total = 0;
  for (const SeedSpan list : lists) total += static_cast<std::int64_t>(list.size());
  seeds.SetArraySize(total, false, true);
  // Lists of 3, 0 and 5 seeds land at offsets 0, 3 and 3. The size is set once before copying, so
  // no list may be a view into `seeds` itself.
  std::int64_t next = 0;
  for (const SeedSpan list : lists) {
    std::copy(list.begin(), list.end(), seeds.Data() + next);
    next += static_cast<std::int64_t>(list.size());
  }
}

BandSeedStore::BandSeedStore() = default;
BandSeedStore::~BandSeedStore() = default;

SeedList* BandSeedStore::Bands(std::int64_t count) {
  // Lists move by exchange when the vector grows: the room of every list goes along.
  if (static_cast<std::int64_t>(bands_.size()) < count) bands_.resize(static_cast<std::size_t>(count));
  // A later call with a larger count may move the lists, so the pointer holds only until then.
  // There may be more lists than asked for, since the vector never shrinks here.
  return bands_.data();
}


std::int64_t BandSeedStore::HeldSeedCount() const {
  std::int64_t total = 0;
  for (const SeedSpan list : HeldLists()) total += static_cast<std::int64_t>(list.size());
  return total;
}

std::int64_t SeedsPerChunk(std::int64_t pixels) {
  // 12,000,000 pixels shift down to 366, whose highest power of two is 256; 1,000,000 give 16,
  // raised to 128. The inner maximum keeps a negative count from becoming a huge unsigned one.
  return std::clamp<std::int64_t>(std::bit_floor(static_cast<std::uint64_t>(std::max<std::int64_t>(pixels, 1)) >> 15),
                                  128, 512);
}

void BandSeedStore::PrepareChunks(std::int64_t chunks, std::int64_t seeds, std::int64_t bands) {
  // The capacity counts chunks of the current size, so a new size resets it even when the room
  // itself is kept: room for 100 chunks of 512 also holds 200 of 256.
  if (chunkCapacity_ < chunks || chunkSeeds_ != seeds) {
    // Left as allocated: only the chunks claimed are ever touched.
    if (chunkRoom_.Capacity() < chunks * seeds) chunkRoom_.Resize(chunks * seeds, false);
    chunkNext_.reset(new std::int32_t[static_cast<std::size_t>(chunks)]);
    chunkCapacity_ = chunks;
    chunkSeeds_ = seeds;
  }
  bandEnds_.resize(static_cast<std::size_t>(bands));
  if (bandEndedCapacity_ < bands) {
    bandEnded_.reset(new std::atomic<std::int64_t>[static_cast<std::size_t>(bands)]);
    bandEndedCapacity_ = bands;
  }
  // Must be zero before the bands start: a count left from the last run would let
  // ListChunksAsBandsEnd read a band's end too early.
  for (std::int64_t b = 0; b < bands; ++b) bandEnded_[b].store(0, std::memory_order_relaxed);
  nextChunk_.store(0, std::memory_order_relaxed);
}

void BandSeedStore::ListBands(std::int64_t bands) {
  lists_.resize(static_cast<std::size_t>(bands));
  for (std::int64_t b = 0; b < bands; ++b) {
    const SeedList& band = bands_[static_cast<std::size_t>(b)];
    lists_[static_cast<std::size_t>(b)] = SeedSpan(band.Data(), static_cast<std::size_t>(band.Count()));
  }
}

void BandSeedStore::ListChunksAsBandsEnd(std::int64_t bands) {
  lists_.clear();
  for (std::int64_t b = 0; b < bands; ++b) {
    AwaitCountedItems(bandEnded_[b], 1);
    const BandChunkEnd end = bandEnds_[static_cast<std::size_t>(b)];
    std::int64_t chunk = end.first;
    // A band that ended with first chunk 4, 3 chunks and 10 last seeds gives, at 128 per chunk,
    // lists of 128, 128 and 10. A band without seeds has 0 chunks, so its first chunk of -1 is
    // never used.
    for (std::int64_t i = 0; i < end.chunks; ++i) {
      const bool last = i + 1 == end.chunks;
      lists_.emplace_back(chunkRoom_.Data() + chunk * chunkSeeds_,
                          static_cast<std::size_t>(last ? end.lastSeeds : chunkSeeds_));
      // The last chunk has no link written, so its entry must not be read.
      if (!last) chunk = chunkNext_[chunk];
    }
  }
}

BandSeedChunks::~BandSeedChunks() {
  // With 118 of 128 places left the last chunk holds 10 seeds. If nothing was claimed both
  // pointers are null and the last count comes out as a full chunk, which the zero chunk count
  // keeps from being read.
  store_.bandEnds_[static_cast<std::size_t>(band_)] = {first_, claimed_, size_ - (end_ - at_)};
}

void BandSeedChunks::Append(void* const* seeds, std::int64_t n) {
  while (n > 0) {
    // A chunk is claimed only when a seed needs it, so a claimed chunk is never empty. With 28
    // places left in chunks of 128, 300 seeds go in as 28, 128, 128 and 16.
    if (at_ == end_) Next();
    const std::int64_t k = std::min<std::int64_t>(n, end_ - at_);
    at_ = std::copy_n(seeds, k, at_);
    seeds += k;
    n -= k;
  }
}

void BandSeedChunks::Next() {
  // The arena has room for every chunk the bands can claim: a band's seeds are at most
  // its pixels, which its chunks hold with one part-filled chunk more.
  const std::int64_t chunk = store_.nextChunk_.fetch_add(1, std::memory_order_relaxed);
  // Only the band that claimed a chunk writes its link, so the links need no atomics.
  if (last_ >= 0)
    store_.chunkNext_[last_] = static_cast<std::int32_t>(chunk);
  else
    first_ = chunk;
  last_ = chunk;
  ++claimed_;
  at_ = store_.chunkRoom_.Data() + chunk * size_;
  end_ = at_ + size_;
}

void BandSeedStore::Release() {
  // The held lists are views into storage freed below, so they must no longer be offered.
  held_ = 0;
  bands_.clear();
  lists_.clear();
  chunkRoom_.ClearArray();
  chunkCapacity_ = 0;
  chunkSeeds_ = 0;
  chunkNext_.reset();
  bandEnds_.clear();
  bandEnded_.reset();
  bandEndedCapacity_ = 0;
  merged_.ClearArray();
  rows_.Release();
}

BandRowPool::BandRowPool() = default;
BandRowPool::~BandRowPool() { Release(); }

std::uint16_t* BandRowPool::NewRow(std::int64_t slot) const {
  // Left as allocated: a row is written before it is read.
  auto* head = new std::uint16_t[static_cast<std::size_t>(kHead + size_)];
  // Rows beyond the slots all carry the tag kSlots, which sends them to the locked list in Give.
  head[0] = static_cast<std::uint16_t>(slot < kSlots ? slot : kSlots);
  return head + kHead;
}

void BandRowPool::Prepare(std::int64_t count, std::int64_t size) {
  if (size != size_) {
    Release();
    size_ = size;
  }
  // Take also counts its requests beyond the slots in made_, so the count can exceed kSlots and is
  // cut back here.
  std::int64_t made = std::min(made_.load(std::memory_order_relaxed), kSlots);
  for (; made < std::min(count, kSlots); ++made) slots_[made].store(NewRow(made), std::memory_order_relaxed);
  made_.store(made, std::memory_order_relaxed);
  for (std::int64_t w = 0; w < kWords; ++w) {
    const std::int64_t bits = std::clamp<std::int64_t>(made - 64 * w, 0, 64);
    // With 70 rows made, word 0 is all ones, word 1 has its low 6 bits set and the rest are 0. A
    // full word is its own case because a shift by 64 is undefined.
    free_[w].store(bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1, std::memory_order_relaxed);
  }
  const std::lock_guard<std::mutex> hold(lock_);
  extraFree_ = extra_;
}

std::uint16_t* BandRowPool::Take() {
  for (std::int64_t w = 0; w < kWords; ++w) {
    std::uint64_t bits = free_[w].load(std::memory_order_relaxed);
    while (bits != 0) {
      const int s = std::countr_zero(bits);
      // A failed exchange reloads `bits`, so the next turn picks from the current free rows.
      // Acquire pairs with the release in Give: the last holder's use of the row is over before
      // the new one writes.
      if (free_[w].compare_exchange_weak(bits, bits & ~(std::uint64_t{1} << s), std::memory_order_acquire,
                                         std::memory_order_relaxed))
        return slots_[64 * w + s].load(std::memory_order_relaxed);
    }
  }
  const std::int64_t slot = made_.fetch_add(1, std::memory_order_relaxed);
  if (slot < kSlots) {
    std::uint16_t* row = NewRow(slot);
    // Relaxed is enough: no other thread looks at this slot until Give sets its bit with release
    // order.
    slots_[slot].store(row, std::memory_order_relaxed);
    return row;
  }
  const std::lock_guard<std::mutex> hold(lock_);
  if (!extraFree_.empty()) {
    std::uint16_t* row = extraFree_.back();
    extraFree_.pop_back();
    return row;
  }
  // extra_ owns these rows until Release; extraFree_ only names those not in use.
  extra_.push_back(NewRow(kSlots));
  return extra_.back();
}

void BandRowPool::Give(std::uint16_t* row) {
  // Reads the tag in the head before the row, so only a pointer answered by Take will do. Slot 70
  // is bit 6 of word 1.
  const std::int64_t slot = row[-kHead];
  if (slot < kSlots) {
    free_[slot / 64].fetch_or(std::uint64_t{1} << (slot % 64), std::memory_order_release);
    return;
  }
  const std::lock_guard<std::mutex> hold(lock_);
  extraFree_.push_back(row);
}

std::int64_t BandRowPool::Made() const {
  return std::min(made_.load(std::memory_order_relaxed), kSlots) + static_cast<std::int64_t>(extra_.size());
}

void BandRowPool::Release() {
  const std::int64_t made = std::min(made_.load(std::memory_order_relaxed), kSlots);
  // The allocation starts kHead values before the row, so that is the address to delete. Rows
  // still taken are freed as well.
  for (std::int64_t s = 0; s < made; ++s)
    if (std::uint16_t* row = slots_[s].exchange(nullptr, std::memory_order_relaxed)) delete[] (row - kHead);
  made_.store(0, std::memory_order_relaxed);
  for (std::atomic<std::uint64_t>& word : free_) word.store(0, std::memory_order_relaxed);
  const std::lock_guard<std::mutex> hold(lock_);
  for (std::uint16_t* row : extra_) delete[] (row - kHead);
  extra_.clear();
  extraFree_.clear();
  size_ = 0;
}

BandSeedStore* LentBandStore() { return lentStore; }

LentBandSeedStore::LentBandSeedStore(BandSeedStore& store) : previous_(lentStore) { lentStore = &store; }
// Lendings may nest, but must end in reverse order on the thread that made them.
LentBandSeedStore::~LentBandSeedStore() { lentStore = previous_; }

BandRows EdgelBandRows(std::int64_t rows, std::int64_t bands, std::int64_t band, bool evenRows) {
  if (bands <= 1) return {0, rows};
  std::int64_t q = rows / bands;
  if (evenRows) q &= ~std::int64_t{1};
  // For 103 rows in 4 bands with even rows, q is 24 and the bands are [0, 24), [22, 48), [46, 72)
  // and [70, 103); the last one takes the remainder.
  const std::int64_t first = band == 0 ? 0 : band * q - 2;
  const std::int64_t end = band == bands - 1 ? rows : band * q + q;
  return {first, end};
}

std::vector<std::int64_t> GuidedBandStarts(std::int64_t rows, std::int64_t threads, std::int64_t minRows) {
  const std::int64_t least = std::max<std::int64_t>(minRows, 2);
  const std::int64_t share = 2 * std::max<std::int64_t>(threads, 1);
  std::vector<std::int64_t> starts{0};
  std::int64_t left = rows;
  while (left > 0) {
    std::int64_t step = std::max((left + share - 1) / share, least);
    // With 40 rows, 2 threads and a least of 8, the steps are 10, 8, 8 and then 14, since another
    // 8 would leave only 6. The starts are 0, 10, 18, 26 and 40.
    if (left - step < least) step = left;
    starts.push_back(starts.back() + step);
    left -= step;
  }
  return starts;
}

BandRows GuidedBandRows(const std::vector<std::int64_t>& starts, std::int64_t band) {
  const auto b = static_cast<std::size_t>(band);
  // Needs band + 1 to be a valid index of the starts; for zero rows there is only the start 0 and
  // so no band.
  return {band == 0 ? 0 : starts[b] - 2, starts[b + 1]};
}

bool IsSharedBandRow(const BandRows& rows, std::int64_t band, std::int64_t bands, std::int64_t row) {
  // The top of the first band and the bottom of the last are image edges with no neighbour, so
  // they do not count as shared.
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
  // Cleared before either path, so that a run that falls back to one band reports its seeds in the
  // caller's list even while the store is set to hold.
  store.held_ = 0;
  if (parts >= 2) {
    ParallelTeam team;
    ClearParallelTeam(&team);
    ParallelTeamScope scope(&team);
    const std::int64_t started = StartParallelTeam(&team, std::min(parts, team.workerCount) - 1, kTeamStartOption);
    if (started >= 1) {
      const std::int64_t bands = work.BandCount(parts, started + 1);
      const bool chunked = work.WritesSeedChunks();
      SeedList* bandSeeds = chunked ? nullptr : store.Bands(bands);
      std::vector<std::int64_t> counts(static_cast<std::size_t>(bands), 0);
      std::vector<std::int64_t> pixels(static_cast<std::size_t>(bands));
      for (std::int64_t b = 0; b < bands; ++b) pixels[static_cast<std::size_t>(b)] = work.BandPixels(b, bands);
      if (chunked) {
        std::int64_t all = 0, chunks = 0;
        for (const std::int64_t p : pixels) all += p;
        const std::int64_t size = SeedsPerChunk(all);
        // The extra chunk covers the rounding: 1000 pixels at 128 per chunk give 7 + 1 chunks,
        // room for 1024 seeds.
        for (const std::int64_t p : pixels) chunks += p / size + 1;
        store.PrepareChunks(chunks, size, bands);
      } else {
        for (std::int64_t b = 0; b < bands; ++b)
          if (pixels[static_cast<std::size_t>(b)] > 0) ReserveBandSeeds(bandSeeds[b], pixels[static_cast<std::size_t>(b)]);
      }
      work.PrepareBands(bands);
      // A claimed run of its own, so that shared rows are complete before a band reads them.
      if (work.HasSharedRows())
        RunClaimedItems(team, bands, [&](std::int64_t band) { work.PrepareSharedRows(band, bands); });
      RunClaimedItems(team, chunked ? bands + 1 : bands, [&](std::int64_t band) {
        // The item after the last band is the listing. It waits for the bands to end, so it must
        // be claimed last, when each band already has a thread.
        if (band == bands) {
          store.ListChunksAsBandsEnd(bands);
          return;
        }
        std::int64_t& count = counts[static_cast<std::size_t>(band)];
        if (chunked) {
          // The band's end is counted once its chunks are told, however it ends.
          const CountedItem ended{store.bandEnded_[band]};
          // Declared after `ended` and so destroyed before it: the band's end is written first and
          // counted second. In the other order the listing could read an unwritten end.
          BandSeedChunks bandChunks(store, band);
          count = work.ExamineBandChunks(band, bands, bandChunks);
        } else {
          count = work.ExamineBand(band, bands, bandSeeds[band]);
        }
      });
      ZavMpTeamEnd(team.teamHandle);
      team.startedParts = 0;
      if (!chunked) store.ListBands(bands);
      if (store.hold_) {
        // Counts lists, which are chunks in a chunked run and so may outnumber the bands.
        store.held_ = static_cast<std::int64_t>(store.lists_.size());
        seeds.SetArraySize(0, false, false);
      } else {
        MergeBandSeeds(store.lists_, seeds);
      }
      std::int64_t total = 0;
      for (const std::int64_t count : counts) total += count;
      return total;
    }
  }
  // One band examines straight into the caller's list: no second copy of every seed
  // is live beside the first. Without a seed the list is freed, as after a merge.
  const std::int64_t count = work.ExamineBand(0, 1, seeds);
  if (seeds.Count() == 0) seeds.ClearArray();
  return count;
}

// Starting from Z_ENABLE means an inquiry that writes nothing leaves the setting alone, here and
// in the destructor.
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
