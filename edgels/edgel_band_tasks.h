// Band tasks of the vector edgel forms: a large image is split into horizontal
// bands of rows, several per thread, which the workers of a team of the
// multi-processing module and the calling thread claim one after the other from
// a shared counter (so a slow worker or a busy band holds nobody up); a small
// image, or one for which no team can be had, is examined as one band on the
// calling thread. Each band writes the map rows it examines, collects its seeds
// in an array of its own and counts in a slot of its own; after the wait the
// counts are added and the band seed arrays concatenated in band order. Since
// every band visits its pixels row by row, the merged seed list is the one a
// single band over all rows gives, whatever the number of bands and whichever
// thread ran which band.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "edgels/seed_list.h"

// The bands a split takes at most per thread, unless its work lays out its own.
inline constexpr std::int64_t kBandsPerThread = 4;

// Rows [first, end) of one band.
struct BandRows {
  std::int64_t first;
  std::int64_t end;
};

// Band `band` of `bands` over `rows` rows: q = rows / bands (rounded down to
// an even count when evenRows, for kernels that take rows in pairs); band 0
// covers [0, q), a middle band [i*q - 2, i*q + q), the last [i*q - 2, rows).
// A band examines all its rows but its first and last, so every row
// 1 .. rows - 2 is examined by exactly one band; the two rows adjacent bands
// share are only read by them. Needs rows >= 2 * bands.
BandRows EdgelBandRows(std::int64_t rows, std::int64_t bands, std::int64_t band, bool evenRows);

// The row starts of a guided split of `rows` rows among `threads` threads: each band
// takes a share 1 / (2 threads) of the rows still left (rounded up), but at least the
// least, max(minRows, 2), and all that is left when less than the least would remain.
// The bands claimed first are thick and the last ones thin, so that the threads that
// claim the last bands finish close together. Answers the starts s_0 = 0 < s_1 < ...
// < s_B = rows of the B bands (at least two when rows is at least twice the least);
// band b covers [s_b - 2, s_b+1) as EdgelBandRows lays it out (from 0 for the first).
std::vector<std::int64_t> GuidedBandStarts(std::int64_t rows, std::int64_t threads, std::int64_t minRows);

// Band `band` of the guided split with the starts of GuidedBandStarts.
BandRows GuidedBandRows(const std::vector<std::int64_t>& starts, std::int64_t band);

// Whether a row of band `band` is shared with a neighbouring band: its first
// two rows (below the band above) and its last two (above the band below).
bool IsSharedBandRow(const BandRows& rows, std::int64_t band, std::int64_t bands, std::int64_t row);

class BandSeedChunks;

// The work of one family's band. ExamineBand runs on a worker or on the calling
// thread (band 0 of 1 when the image is not split): it reserves `seeds` with
// ReserveBandSeeds, examines its band's rows storing seeds in their visiting
// order and answers the band's count; it leaves the storage as it is (the band
// lists are the runner's own and kept for the next run). PrepareSharedRows runs
// for every band of a split, on the team, before any band is examined: rows that
// two bands need and that are computed (not only read) are computed there once,
// by the band below, and the bands leave them alone. PrepareBands runs on the
// calling thread once the number of bands of a split is known, before any of them.
class EdgelBandWork {
 public:
  virtual std::int64_t ExamineBand(std::int64_t band, std::int64_t bands, SeedList& seeds) const = 0;
  // The number of bands of a split of `parts` parts once `threads` threads (the
  // team's and the calling thread) take them, before PrepareBands.
  virtual std::int64_t BandCount(std::int64_t parts, std::int64_t threads) const {
    return std::min(parts, kBandsPerThread * threads);
  }
  // The pixels of band `band` of `bands`, whose seed room the runner makes on the
  // calling thread before any band starts; 0 leaves it to the band.
  virtual std::int64_t BandPixels(std::int64_t band, std::int64_t bands) const {
    (void)band;
    (void)bands;
    return 0;
  }
  virtual void PrepareBands(std::int64_t bands) const { (void)bands; }
  virtual void PrepareSharedRows(std::int64_t band, std::int64_t bands) const {
    (void)band;
    (void)bands;
  }
  virtual bool HasSharedRows() const { return false; }
  // Whether the bands of a split write their seeds into chunks of the runner's store
  // with ExamineBandChunks (which reserves nothing) instead of into lists of their own;
  // such a work tells every band's pixels, which bound its seeds.
  virtual bool WritesSeedChunks() const { return false; }
  virtual std::int64_t ExamineBandChunks(std::int64_t band, std::int64_t bands, BandSeedChunks& seeds) const {
    (void)band;
    (void)bands;
    (void)seeds;
    return 0;
  }

 protected:
  ~EdgelBandWork() = default;
};

// Rows of 16-bit values that the bands of a split lend one another while they run (the
// magnitudes at a band border, kept until both bands beside it have read them): a row is
// taken, and given back once it is no longer read, so that a split of many bands needs
// rows only for the borders in use at a time, not for every border. Rows may be made
// ready on the calling thread before the bands start; a band that finds none free makes
// one. Taking and giving back are safe from any thread and take no lock: the free rows
// are bits of a few words (the first kSlots rows; any beyond them, made only when more
// rows are in use at once than that, go through a lock).
class BandRowPool {
 public:
  BandRowPool();
  ~BandRowPool();
  BandRowPool(const BandRowPool&) = delete;
  BandRowPool& operator=(const BandRowPool&) = delete;

  // Every row free again, at least `count` of them made, each of `size` values: rows
  // of earlier runs of that size are kept, rows of another size freed first. Not while
  // rows are taken.
  void Prepare(std::int64_t count, std::int64_t size);
  // A free row (one made when none is free).
  std::uint16_t* Take();
  // Gives back a row that Take answered.
  void Give(std::uint16_t* row);
  // The rows made, free or taken (not while rows are taken).
  std::int64_t Made() const;
  // Frees every row.
  void Release();

 private:
  static constexpr std::int64_t kWords = 4;
  static constexpr std::int64_t kSlots = 64 * kWords;
  // Each row is kept behind a head of kHead values whose first holds its slot.
  static constexpr std::int64_t kHead = 8;

  std::uint16_t* NewRow(std::int64_t slot) const;

  std::int64_t size_ = 0;
  std::atomic<std::uint64_t> free_[kWords] = {};  // bit s of word w: slot 64 w + s made and free
  std::atomic<std::int64_t> made_{0};             // slots claimed to be made, in order
  std::atomic<std::uint16_t*> slots_[kSlots] = {};
  std::mutex lock_;  // the rows beyond the slots
  std::vector<std::uint16_t*> extra_, extraFree_;
};

// Seeds per chunk of a store's seed arena for a split of `pixels` pixels in all: 128
// (a kilobyte) below 2^23 pixels, 256 below 2^24 and 512 (a page) from 2^24 on, so that
// on a large image a band's seeds are read in stretches of a page, and a part-filled
// chunk per band is little beside the image.
std::int64_t SeedsPerChunk(std::int64_t pixels);

// Seed storage of the bands, and rows of values a band work may keep per band. Its
// owner (an extraction engine) keeps it between runs, so that once an image of a size
// has been examined, another of that size allocates no band storage: each band's list
// keeps its room for every pixel of the band, and only the pages its seeds touch are
// ever used. Bands that write chunks share one arena instead, with room for every
// pixel of every band and a chunk more per band: each band claims a chunk of
// SeedsPerChunk seeds when the one it fills is full, so that the seeds of all bands
// lie close together, a band's last chunk part-filled, not a page per band.
class BandSeedStore {
 public:
  BandSeedStore();
  ~BandSeedStore();
  BandSeedStore(const BandSeedStore&) = delete;
  BandSeedStore& operator=(const BandSeedStore&) = delete;

  // At least `count` band lists, those of earlier runs first.
  SeedList* Bands(std::int64_t count);
  // A list for a run's merged seeds, kept too.
  SeedList& Merged() { return merged_; }
  // The lists holding the last run's seeds, 0 when they are in the caller's list.
  std::int64_t HeldBands() const { return held_; }
  // The lists, HeldBands() of them, that hold the last run's seeds in their order:
  // those of the bands in band order, or of the chunks of each band in band order.
  std::span<const SeedSpan> HeldLists() const { return {lists_.data(), static_cast<std::size_t>(held_)}; }
  // The number of seeds the held band lists hold.
  std::int64_t HeldSeedCount() const;
  // Rows a band work lends between its bands, kept for the next run.
  BandRowPool& Rows() { return rows_; }
  // Frees every list.
  void Release();

 private:
  friend class HeldBandSeeds;
  friend class BandSeedChunks;
  friend std::int64_t RunEdgelBands(const EdgelBandWork& work, std::int64_t parts, SeedList& seeds);

  // Room for `chunks` chunks of `seeds` seeds, none claimed, and `bands` bands not yet ended.
  void PrepareChunks(std::int64_t chunks, std::int64_t seeds, std::int64_t bands);
  // The lists of a run: the first `bands` band lists.
  void ListBands(std::int64_t bands);
  // The lists of a run whose bands write chunks: the chunks of each band in band order,
  // each band's once it has ended. An item of the bands' own team run, claimed after every
  // band, so that a thread the bands have left idle lists them while the last ones end.
  void ListChunksAsBandsEnd(std::int64_t bands);

  std::vector<SeedList> bands_;
  std::vector<SeedSpan> lists_;
  SeedList chunkRoom_;
  std::int64_t chunkSeeds_ = 0;     // seeds per chunk of the last split
  std::int64_t chunkCapacity_ = 0;  // chunks of that many seeds the room holds
  // Each band's chunks in its order: per band, once it has ended, its first chunk, how
  // many it claimed and the seeds of its last one (the others are full), its end counted
  // in bandEnded_; per claimed chunk but a band's last, the band's next chunk (claimed
  // chunks are numbered from 0 on, so only the first entries are ever touched).
  struct BandChunkEnd {
    std::int64_t first;
    std::int64_t chunks;
    std::int64_t lastSeeds;
  };
  std::vector<BandChunkEnd> bandEnds_;
  std::unique_ptr<std::int32_t[]> chunkNext_;
  std::unique_ptr<std::atomic<std::int64_t>[]> bandEnded_;
  std::int64_t bandEndedCapacity_ = 0;
  // The next chunk to claim, on a cache line of its own: the bands read the members
  // beside it at every claim.
  char beforeNext_[64] = {};
  std::atomic<std::int64_t> nextChunk_{0};
  char afterNext_[64] = {};
  SeedList merged_;
  bool hold_ = false;
  std::int64_t held_ = 0;
  BandRowPool rows_;
};

// The seeds of one band of a split run written into chunks of the store's arena, claimed
// one at a time as the band needs them; the part of its last chunk it filled is told to
// the store when it ends, however the band ends.
class BandSeedChunks {
 public:
  BandSeedChunks(BandSeedStore& store, std::int64_t band)
      : store_(store), band_(band), size_(store.chunkSeeds_) {}
  ~BandSeedChunks();
  BandSeedChunks(const BandSeedChunks&) = delete;
  BandSeedChunks& operator=(const BandSeedChunks&) = delete;

  void Append(void* seed) {
    if (at_ == end_) Next();
    *at_++ = seed;
  }
  void Append(void* const* seeds, std::int64_t n);

 private:
  void Next();

  BandSeedStore& store_;
  std::int64_t band_;
  std::int64_t size_;  // seeds per chunk
  std::int64_t first_ = -1, last_ = -1;  // the band's first and last chunk
  std::int64_t claimed_ = 0;
  void** at_ = nullptr;
  void** end_ = nullptr;
};

inline void AppendSeed(BandSeedChunks& seeds, void* element) { seeds.Append(element); }
inline void AppendSeeds(BandSeedChunks& seeds, void* const* elements, std::int64_t n) { seeds.Append(elements, n); }
inline void FitSeeds(BandSeedChunks& seeds) { (void)seeds; }

// While it lives, a split run with the store leaves its seeds in the band lists, in band
// order, instead of copying them into the caller's list (which it leaves without a
// seed): a caller that takes them from there needs no second copy of every seed beside
// the first. It starts with no list held.
class HeldBandSeeds {
 public:
  explicit HeldBandSeeds(BandSeedStore& store) : store_(store) {
    store_.hold_ = true;
    store_.held_ = 0;
  }
  ~HeldBandSeeds() { store_.hold_ = false; }
  HeldBandSeeds(const HeldBandSeeds&) = delete;
  HeldBandSeeds& operator=(const HeldBandSeeds&) = delete;

 private:
  BandSeedStore& store_;
};

// The store lent to the calling thread's edgel runs, or null.
BandSeedStore* LentBandStore();

// Lends a store to the edgel runs of the calling thread while it lives; without
// one, a run uses a store of its own that ends with it.
class LentBandSeedStore {
 public:
  explicit LentBandSeedStore(BandSeedStore& store);
  ~LentBandSeedStore();
  LentBandSeedStore(const LentBandSeedStore&) = delete;
  LentBandSeedStore& operator=(const LentBandSeedStore&) = delete;

 private:
  BandSeedStore* previous_;
};

// Runs the work over `parts` bands when parts >= 2 and a worker team starts: the
// team gets one part fewer than the threads wanted (the calling thread is the
// last), and the work's BandCount gives the bands (by default at most
// kBandsPerThread per thread). The room of the bands' seed lists that the work's
// BandPixels tells is made on the calling thread first, in band order: the lists the
// store keeps then never lie between the rows the bands' threads allocate and give
// back, which would keep those pages in use. Otherwise the
// image is one band on the calling thread, examined straight into `seeds`.
// Answers the total count; `seeds` holds every band's seeds in band order (its
// storage kept when it has room, freed when there is no seed), unless the lent
// store holds them in its band lists.
std::int64_t RunEdgelBands(const EdgelBandWork& work, std::int64_t parts, SeedList& seeds);

// The minimum size of the edgel drivers' split, at least 1.
std::int64_t EdgelSplitSize();

// The seeds of the lists, in their order, into `seeds`, which keeps the room it has
// (and is freed when no list has a seed); the lists keep theirs.
void MergeBandSeeds(std::span<const SeedSpan> lists, SeedList& seeds);

// Storage for a band of `pixels` pixels: room for every pixel as a seed, so
// the band never grows it (room kept from an earlier run is reused); growth step
// trunc(pixels / 6); no seed.
void ReserveBandSeeds(SeedList& seeds, std::int64_t pixels);

// Holds the core library's setting 1607 of the default system enabled
// (-9997) while a split run lasts and gives it back its previous value when
// the run ends, however it ends.
class EnabledCoreSetting {
 public:
  EnabledCoreSetting();
  ~EnabledCoreSetting();
  EnabledCoreSetting(const EnabledCoreSetting&) = delete;
  EnabledCoreSetting& operator=(const EnabledCoreSetting&) = delete;

 private:
  double previous_;
  bool changed_ = false;
};
