// The band runner of the vector edgel forms: bands claimed from one counter by the
// team and the calling thread, shared rows ready before any band is examined, seeds
// merged in band order, band storage kept by a lent store; and, on hundreds of random
// derivative images, split runs that leave exactly what the same form leaves with the
// image whole on the calling thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "edgel_test_images.h"
#include "edgels/edgel_band_tasks.h"
#include "edgels/edgel_detection.h"
#include "edgels/edgel_rules.h"
#include "framework/calculation_probe.h"
#include "platform/testing/zav_test_control.h"

namespace {

class EdgelBandRuns : public ::testing::Test {
 protected:
  void SetUp() override { zav_test::ResetMultiProcessing(); }
  void TearDown() override {
    zav_test::ResetMultiProcessing();
    zav_test::ResetPlatform();
  }
};

// A band work that records what ran where. Each band stores one seed per row of the
// band, pointing into `rows` at the row, so the merged list tells which band stored
// what. A band examined on a team thread waits until the calling thread has examined
// one, which it can only do if it claims bands too.
class RecordingWork final : public EdgelBandWork {
 public:
  RecordingWork(std::int64_t rows, bool shared) : rows_(static_cast<std::size_t>(rows)), shared_(shared) {}

  std::int64_t ExamineBand(std::int64_t band, std::int64_t bands, SeedList& seeds) const override {
    const BandRows rows = EdgelBandRows(static_cast<std::int64_t>(rows_.size()), bands, band, false);
    if (shared_ && bands > 1 && prepared_.load() != bands) preparedLate_ = true;
    if (bands > 1 && std::this_thread::get_id() != caller_) {
      std::unique_lock<std::mutex> lock(lock_);
      if (!callerBanded_.wait_for(lock, std::chrono::seconds(20), [&] { return callerBands_ > 0; }))
        callerNeverBanded_ = true;
    }
    ReserveBandSeeds(seeds, rows.end - rows.first);
    for (std::int64_t y = rows.first + 1; y <= rows.end - 2; ++y) {
      seeds.GrowArrayBy(1);
      seeds[seeds.Count() - 1] = &rows_[static_cast<std::size_t>(y)];
    }
    examined_.fetch_add(1);
    if (std::this_thread::get_id() == caller_) {
      std::lock_guard<std::mutex> lock(lock_);
      ++callerBands_;
      callerBanded_.notify_all();
    }
    return 10 * band + 1;
  }
  void PrepareSharedRows(std::int64_t band, std::int64_t bands) const override {
    (void)band;
    (void)bands;
    prepared_.fetch_add(1);
  }
  bool HasSharedRows() const override { return shared_; }

  // The rows the merged seeds point at, in list order.
  std::vector<std::int64_t> SeedRows(const SeedList& seeds) const {
    return SeedRows(SeedSpan(seeds.Data(), static_cast<std::size_t>(seeds.Count())));
  }
  std::vector<std::int64_t> SeedRows(SeedSpan seeds) const {
    std::vector<std::int64_t> out;
    for (void* seed : seeds) out.push_back(static_cast<char*>(seed) - rows_.data());
    return out;
  }

  mutable std::vector<char> rows_;
  bool shared_;
  std::thread::id caller_ = std::this_thread::get_id();
  mutable std::atomic<std::int64_t> prepared_{0};
  mutable std::atomic<std::int64_t> examined_{0};
  mutable bool preparedLate_ = false;
  mutable bool callerNeverBanded_ = false;
  mutable std::mutex lock_;
  mutable std::condition_variable callerBanded_;
  mutable std::int64_t callerBands_ = 0;
};

TEST_F(EdgelBandRuns, TeamAndCallingThreadClaimEveryBandOnceAndSeedsMergeInBandOrder) {
  struct Case {
    std::int64_t rows, parts, workers, cap;
    std::int64_t bands;  // min(parts, 4 x (team parts + the calling thread))
  };
  const Case cases[] = {
      {200, 50, 4, -1, 16},  // a team of 3 parts and the calling thread, 4 bands each
      {200, 50, 4, 1, 8},    // the test's cap: one team part beside the calling thread
      {200, 5, 15, -1, 5},   // fewer parts than workers: 4 team parts, one band each
      {90, 45, 2, -1, 8},    // bands of two examined rows
      {200, 100, 15, -1, 60},
      {40, 1, 8, -1, 1},   // one part: the calling thread alone
      {40, 12, 1, -1, 1},  // no team with one worker
  };
  for (const Case& c : cases) {
    for (const bool shared : {false, true}) {
      const std::string what = std::to_string(c.rows) + " rows, " + std::to_string(c.parts) + " parts, " +
                               std::to_string(c.workers) + " workers, cap " + std::to_string(c.cap) +
                               (shared ? ", shared rows" : "");
      zav_test::ResetMultiProcessing();
      zav_test::SetWorkerCount(c.workers);
      zav_test::SetStartCap(c.cap);
      RecordingWork work(c.rows, shared);
      SeedList seeds;
      const std::int64_t total = RunEdgelBands(work, c.parts, seeds);
      EXPECT_EQ(work.examined_.load(), c.bands) << what;
      EXPECT_EQ(total, 5 * c.bands * (c.bands - 1) + c.bands) << what;  // the sum of 10 b + 1
      EXPECT_EQ(work.prepared_.load(), shared && c.bands > 1 ? c.bands : 0) << what;
      EXPECT_FALSE(work.preparedLate_) << what;
      EXPECT_FALSE(work.callerNeverBanded_) << what;
      // Every examined row once, top to bottom, and the list holding exactly them.
      std::vector<std::int64_t> rows;
      for (std::int64_t y = 1; y < c.rows - 1; ++y) rows.push_back(y);
      EXPECT_EQ(work.SeedRows(seeds), rows) << what;
      EXPECT_GE(seeds.Capacity(), seeds.Count()) << what;
    }
  }
}

TEST_F(EdgelBandRuns, LentStoreKeepsTheBandStorageForTheNextRun) {
  zav_test::SetWorkerCount(4);
  BandSeedStore store;
  std::vector<const void*> first;
  for (const std::int64_t rows : {200, 200, 120}) {
    RecordingWork work(rows, false);
    SeedList seeds;
    {
      const LentBandSeedStore lent(store);
      RunEdgelBands(work, 50, seeds);
    }
    EXPECT_EQ(seeds.Count(), rows - 2) << rows;
    SeedList* bands = store.Bands(16);
    std::vector<const void*> storage;
    for (int b = 0; b < 16; ++b) {
      EXPECT_GE(bands[b].Capacity(), 200 / 16) << rows << " rows, band " << b;
      storage.push_back(bands[b].Data());
    }
    // The second run of the size, and a smaller one, find their room made.
    if (first.empty())
      first = storage;
    else
      EXPECT_EQ(storage, first) << rows;
  }
  // A run without a lent store keeps nothing in it.
  RecordingWork work(400, false);
  SeedList seeds;
  RunEdgelBands(work, 50, seeds);
  EXPECT_EQ(store.Bands(16)[0].Data(), first[0]);
  EXPECT_EQ(seeds.Count(), 398);
  store.Release();
  EXPECT_EQ(store.Bands(1)[0].Capacity(), 0);
}

// A work that tells its bands' pixels has each band's seed room made before the band
// starts, on the calling thread, whichever thread examines it; a work that does not
// tells nothing and has nothing made ahead.
class RoomRecordingWork final : public EdgelBandWork {
 public:
  explicit RoomRecordingWork(bool tells) : tells_(tells) {}
  std::int64_t ExamineBand(std::int64_t band, std::int64_t bands, SeedList& seeds) const override {
    std::lock_guard<std::mutex> lock(lock_);
    roomAtStart_.resize(static_cast<std::size_t>(bands));
    roomAtStart_[static_cast<std::size_t>(band)] = seeds.Capacity();
    countAtStart_.push_back(seeds.Count());
    ReserveBandSeeds(seeds, Pixels(band));
    return 0;
  }
  std::int64_t BandPixels(std::int64_t band, std::int64_t bands) const override {
    (void)bands;
    if (tells_) told_.push_back(std::this_thread::get_id());
    return tells_ ? Pixels(band) : 0;
  }
  static std::int64_t Pixels(std::int64_t band) { return 1000 + 37 * band; }

  bool tells_;
  mutable std::mutex lock_;
  mutable std::vector<std::int64_t> roomAtStart_, countAtStart_;
  mutable std::vector<std::thread::id> told_;
};

TEST_F(EdgelBandRuns, BandSeedRoomIsMadeOnTheCallingThreadBeforeTheBandsStart) {
  for (const std::int64_t workers : {2, 4, 15}) {
    for (const bool lentStore : {false, true}) {
      for (const bool tells : {false, true}) {
        const std::string what = std::to_string(workers) + " workers" + (lentStore ? ", lent store" : "") +
                                 (tells ? "" : ", pixels not told");
        zav_test::ResetMultiProcessing();
        zav_test::SetWorkerCount(workers);
        BandSeedStore store;
        RoomRecordingWork work(tells);
        SeedList seeds;
        {
          std::optional<LentBandSeedStore> lent;
          if (lentStore) lent.emplace(store);
          RunEdgelBands(work, 40, seeds);
        }
        const auto bands = static_cast<std::int64_t>(work.roomAtStart_.size());
        ASSERT_EQ(bands, std::min<std::int64_t>(40, 4 * workers)) << what;
        for (std::int64_t b = 0; b < bands; ++b) {
          if (tells)
            EXPECT_GE(work.roomAtStart_[static_cast<std::size_t>(b)], RoomRecordingWork::Pixels(b)) << what << " band " << b;
          else
            EXPECT_EQ(work.roomAtStart_[static_cast<std::size_t>(b)], 0) << what << " band " << b;
        }
        // Every band starts without a seed, its room made or not.
        EXPECT_EQ(work.countAtStart_, std::vector<std::int64_t>(static_cast<std::size_t>(bands), 0)) << what;
        EXPECT_EQ(work.told_, std::vector<std::thread::id>(tells ? static_cast<std::size_t>(bands) : 0,
                                                           std::this_thread::get_id()))
            << what;
      }
    }
  }
}

// An image examined as one band leaves its seeds in the caller's list only: no band
// list holds a second copy of them.
TEST_F(EdgelBandRuns, OneBandExaminesStraightIntoTheCallersList) {
  for (const std::int64_t workers : {1, 8}) {
    zav_test::SetWorkerCount(workers);
    BandSeedStore store;
    RecordingWork work(40, false);
    SeedList seeds;
    {
      const LentBandSeedStore lent(store);
      EXPECT_EQ(RunEdgelBands(work, 1, seeds), 1) << workers;
    }
    EXPECT_EQ(seeds.Count(), 38) << workers;
    EXPECT_EQ(store.Bands(1)[0].Capacity(), 0) << workers;
  }
}

// A store holding the band seeds leaves a split run's seeds in its band lists, in band
// order, and the caller's list without a seed; one band still examines straight into
// the caller's list. Once the hold ends, the next split run merges again.
TEST_F(EdgelBandRuns, HeldStoreLeavesTheSeedsOfASplitRunInItsBandLists) {
  struct Case {
    std::int64_t rows, parts, workers;
    std::int64_t held;  // band lists holding the seeds, 0 when they are in the caller's list
  };
  const Case cases[] = {
      {200, 50, 4, 16}, {200, 5, 15, 5}, {90, 45, 2, 8}, {200, 100, 15, 60}, {40, 1, 8, 0}, {40, 12, 1, 0},
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.rows) + " rows, " + std::to_string(c.parts) + " parts, " +
                             std::to_string(c.workers) + " workers";
    zav_test::ResetMultiProcessing();
    zav_test::SetWorkerCount(c.workers);
    std::vector<std::int64_t> rows;
    for (std::int64_t y = 1; y < c.rows - 1; ++y) rows.push_back(y);
    BandSeedStore store;
    RecordingWork work(c.rows, false);
    SeedList seeds;
    {
      const LentBandSeedStore lent(store);
      const HeldBandSeeds held(store);
      EXPECT_EQ(RunEdgelBands(work, c.parts, seeds), c.held == 0 ? 1 : 5 * c.held * (c.held - 1) + c.held) << what;
    }
    ASSERT_EQ(store.HeldBands(), c.held) << what;
    if (c.held == 0) {
      EXPECT_EQ(work.SeedRows(seeds), rows) << what;
      EXPECT_EQ(store.HeldSeedCount(), 0) << what;
      continue;
    }
    EXPECT_EQ(seeds.Count(), 0) << what;
    EXPECT_EQ(store.HeldSeedCount(), c.rows - 2) << what;
    std::vector<std::int64_t> held;
    for (std::int64_t b = 0; b < c.held; ++b)
      for (const std::int64_t row : work.SeedRows(store.HeldLists()[b])) held.push_back(row);
    EXPECT_EQ(held, rows) << what;
    SeedList merged;
    MergeBandSeeds(store.HeldLists(), merged);
    EXPECT_EQ(work.SeedRows(merged), rows) << what;
    // Without the hold, the same store merges into the caller's list and holds nothing.
    SeedList again;
    {
      const LentBandSeedStore lent(store);
      RunEdgelBands(work, c.parts, again);
    }
    EXPECT_EQ(store.HeldBands(), 0) << what;
    EXPECT_EQ(work.SeedRows(again), rows) << what;
  }
}

// A band work that writes its seeds into chunks of the store: per examined row y, one
// seed at a time for (y % 5) cells and then (y * 37 % 301) cells at once, so that rows
// of no seed, of a few and of more than a chunk meet chunk ends everywhere. Seed i of row
// y points at cell y * kCells + i.
class ChunkWork final : public EdgelBandWork {
 public:
  static constexpr std::int64_t kCells = 400;
  // `told`: the pixels a row tells the runner it has (the arena's room), at least kCells;
  // band `slow` waits a while before it examines its rows, so that the bands after it end
  // first.
  explicit ChunkWork(std::int64_t rows, std::int64_t throwing = -1, std::int64_t told = kCells, std::int64_t slow = -1)
      : cells_(static_cast<std::size_t>(rows * kCells)), rows_(rows), throwing_(throwing), told_(told), slow_(slow) {}

  std::int64_t ExamineBand(std::int64_t band, std::int64_t bands, SeedList& seeds) const override {
    ReserveBandSeeds(seeds, BandPixels(band, bands));
    edgel_rules::KeptEdgels kept(seeds);
    Examine(band, bands, kept);
    return kept.Count();
  }
  bool WritesSeedChunks() const override { return true; }
  std::int64_t ExamineBandChunks(std::int64_t band, std::int64_t bands, BandSeedChunks& seeds) const override {
    edgel_rules::BasicKeptEdgels<BandSeedChunks> kept(seeds);
    Examine(band, bands, kept);
    return kept.Count();
  }
  std::int64_t BandPixels(std::int64_t band, std::int64_t bands) const override {
    const BandRows rows = EdgelBandRows(rows_, bands, band, false);
    return (rows.end - rows.first) * told_;
  }

  // The seeds every run stores, in order, as (row, cell).
  std::vector<std::pair<std::int64_t, std::int64_t>> Expected() const {
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (std::int64_t y = 1; y < rows_ - 1; ++y)
      for (std::int64_t i = 0; i < Seeds(y); ++i) out.emplace_back(y, i);
    return out;
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> Cells(std::span<const SeedSpan> lists) const {
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (const SeedSpan list : lists)
      for (void* seed : list) {
        const std::int64_t at = static_cast<char*>(seed) - cells_.data();
        out.emplace_back(at / kCells, at % kCells);
      }
    return out;
  }

 private:
  static std::int64_t Seeds(std::int64_t y) { return y % 5 + y * 37 % 301; }

  template <class Kept>
  void Examine(std::int64_t band, std::int64_t bands, Kept& kept) const {
    if (band == throwing_) throw std::runtime_error("band failed");
    if (band == slow_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const BandRows rows = EdgelBandRows(rows_, bands, band, false);
    for (std::int64_t y = rows.first + 1; y <= rows.end - 2; ++y) {
      char* row = cells_.data() + y * kCells;
      const std::int64_t single = y % 5;
      for (std::int64_t i = 0; i < single; ++i) kept.Keep(row[i], char{1}, true);
      std::vector<void*> batch;
      for (std::int64_t i = single; i < Seeds(y); ++i) batch.push_back(row + i);
      kept.KeepWritten(static_cast<std::int64_t>(batch.size()), batch.data(), static_cast<std::int64_t>(batch.size()));
    }
  }

  mutable std::vector<char> cells_;
  std::int64_t rows_, throwing_, told_, slow_;
};

// Chunks of a kilobyte on small images, of a page on large ones.
TEST_F(EdgelBandRuns, SeedChunksGrowFromAKilobyteToAPageWithTheImage) {
  const struct {
    std::int64_t pixels, seeds;
  } cases[] = {{0, 128},           {1, 128},           {1024 * 1024, 128},       {2048 * 2048 + 9000, 128},
               {(1 << 23) - 1, 128}, {1 << 23, 256},   {(1 << 24) - 1, 256},     {1 << 24, 512},
               {4096 * 4096 + 9000, 512}, {std::int64_t{1} << 40, 512}};
  for (const auto& c : cases) EXPECT_EQ(SeedsPerChunk(c.pixels), c.seeds) << c.pixels;
}

// Bands that write chunks: over 2 to 16 workers the merged seeds, and the lists a held
// store leaves (each at most a chunk, all chunks but each band's last full), are every
// band's seeds in band order; the next run finds the arena's room made; a band that
// throws ends the run with its exception and the next run is whole again.
TEST_F(EdgelBandRuns, BandsWritingSeedChunksLeaveTheirSeedsInBandOrder) {
  // Rows telling many more pixels than they have: chunks of a page.
  const std::int64_t wide = (std::int64_t{1} << 24) / 300;
  for (const std::int64_t workers : {2, 3, 7, 16}) {
    for (const std::int64_t rows : {60, 333}) {
      const std::int64_t told = rows == 333 && workers != 3 ? wide : ChunkWork::kCells;
      const std::string what =
          std::to_string(workers) + " workers, " + std::to_string(rows) + " rows of " + std::to_string(told);
      zav_test::ResetMultiProcessing();
      zav_test::SetWorkerCount(workers);
      const ChunkWork work(rows, -1, told);
      const auto expected = work.Expected();
      BandSeedStore store;
      SeedList merged;
      {
        const LentBandSeedStore lent(store);
        RunEdgelBands(work, 40, merged);
      }
      EXPECT_EQ(store.HeldBands(), 0) << what;
      EXPECT_EQ(work.Cells(std::span<const SeedSpan>{{SeedSpan(merged.Data(), static_cast<std::size_t>(merged.Count()))}}),
                expected)
          << what;
      const void* room = nullptr;
      for (int run = 0; run < 2; ++run) {
        SeedList seeds;
        {
          const LentBandSeedStore lent(store);
          const HeldBandSeeds held(store);
          RunEdgelBands(work, 40, seeds);
        }
        EXPECT_EQ(seeds.Count(), 0) << what;
        EXPECT_EQ(work.Cells(store.HeldLists()), expected) << what << ", run " << run;
        EXPECT_EQ(store.HeldSeedCount(), static_cast<std::int64_t>(expected.size())) << what;
        const void* lowest = nullptr;
        std::size_t longest = 0;
        for (const SeedSpan list : store.HeldLists()) {
          longest = std::max(longest, list.size());
          EXPECT_GE(list.size(), 1u) << what;
          EXPECT_LE(list.size(), static_cast<std::size_t>(told == wide ? 512 : 128)) << what;
          if (lowest == nullptr || list.data() < lowest) lowest = list.data();
        }
        if (told == wide) {
          EXPECT_GT(longest, 128u) << what;
        }
        if (run == 0) room = lowest;
        EXPECT_EQ(lowest, room) << what << ": the first chunk lies where it lay";
      }
      SeedList seeds;
      {
        const LentBandSeedStore lent(store);
        EXPECT_THROW(RunEdgelBands(ChunkWork(rows, 3, told), 40, seeds), std::runtime_error) << what;
        RunEdgelBands(work, 40, seeds);
      }
      EXPECT_EQ(work.Cells(std::span<const SeedSpan>{{SeedSpan(seeds.Data(), static_cast<std::size_t>(seeds.Count()))}}),
                expected)
          << what << ", after a band threw";
    }
  }
}

// The chunks are listed by band inside the run, each band's once it has ended: with the
// first, a middle or the last band slow (the bands after it ending first), the held
// lists and the merged seeds are every band's seeds in band order; with a slow band and
// another that throws, the run ends with the exception (nothing waits for ever) and the
// next run is whole again.
TEST_F(EdgelBandRuns, ChunksOfBandsThatEndLateOrFailAreListedInBandOrder) {
  const std::int64_t rows = 200;
  for (const std::int64_t workers : {2, 5, 16}) {
    zav_test::ResetMultiProcessing();
    zav_test::SetWorkerCount(workers);
    const std::int64_t bands = std::min<std::int64_t>(40, kBandsPerThread * workers);
    BandSeedStore store;
    for (const std::int64_t slow : {std::int64_t{0}, bands / 2, bands - 1}) {
      const std::string what = std::to_string(workers) + " workers, band " + std::to_string(slow) + " slow";
      const ChunkWork work(rows, -1, ChunkWork::kCells, slow);
      const auto expected = work.Expected();
      SeedList seeds;
      {
        const LentBandSeedStore lent(store);
        const HeldBandSeeds held(store);
        RunEdgelBands(work, 40, seeds);
      }
      EXPECT_EQ(work.Cells(store.HeldLists()), expected) << what;
      for (const SeedSpan list : store.HeldLists()) {
        EXPECT_GE(list.size(), 1u) << what;
        EXPECT_LE(list.size(), 128u) << what;
      }
      SeedList merged;
      {
        const LentBandSeedStore lent(store);
        RunEdgelBands(work, 40, merged);
      }
      const SeedSpan all(merged.Data(), static_cast<std::size_t>(merged.Count()));
      EXPECT_EQ(work.Cells(std::span<const SeedSpan>{&all, 1}), expected) << what << ", merged";
      {
        const LentBandSeedStore lent(store);
        EXPECT_THROW(RunEdgelBands(ChunkWork(rows, bands - 2, ChunkWork::kCells, slow), 40, seeds), std::runtime_error)
            << what;
        const HeldBandSeeds held(store);
        RunEdgelBands(work, 40, seeds);
      }
      EXPECT_EQ(work.Cells(store.HeldLists()), expected) << what << ", after a band threw";
    }
  }
}

// Random derivatives: smooth blobs of every orientation, ridges, steps, saturated
// and zero patches and noise, so that maxima run across band borders in every
// direction and at every angle.
void RandomDerivatives(std::mt19937& random, TestPlane<std::int16_t>& dX, TestPlane<std::int16_t>& dY) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double w = static_cast<double>(dX.width), h = static_cast<double>(dX.height);
  struct Blob {
    double x, y, radius, strength, frequency;
  };
  std::vector<Blob> blobs(3 + random() % 6);
  for (Blob& b : blobs)
    b = {unit(random) * w, unit(random) * h, 3.0 + unit(random) * 30.0, 500.0 + unit(random) * 6000.0,
         0.3 + unit(random) * 1.2};
  const int noise = static_cast<int>(random() % 200);
  for (std::int64_t y = 0; y < dX.height; ++y) {
    for (std::int64_t x = 0; x < dX.width; ++x) {
      double gx = 0.0, gy = 0.0;
      for (const Blob& b : blobs) {
        const double rx = static_cast<double>(x) - b.x, ry = static_cast<double>(y) - b.y;
        const double r = std::sqrt(rx * rx + ry * ry) + 1e-9;
        const double s = b.strength * std::exp(-r / b.radius) * (1.0 + std::cos(r * b.frequency));
        gx += s * rx / r;
        gy += s * ry / r;
      }
      const auto around = [&](double v) {
        const double n = noise > 0 ? static_cast<double>(static_cast<int>(random() % (2 * noise + 1)) - noise) : 0.0;
        return static_cast<std::int16_t>(std::clamp(std::lround(v + n), -32768L, 32767L));
      };
      dX.At(x, y) = around(gx);
      dY.At(x, y) = around(gy);
    }
  }
  // A saturated and a flat patch at random places.
  for (int k = 0; k < 2; ++k) {
    const std::int64_t x0 = random() % dX.width, y0 = random() % dX.height;
    for (std::int64_t y = y0; y < std::min(y0 + 5, dX.height); ++y)
      for (std::int64_t x = x0; x < std::min(x0 + 7, dX.width); ++x) {
        dX.At(x, y) = k == 0 ? std::int16_t{32767} : std::int16_t{0};
        dY.At(x, y) = k == 0 ? std::int16_t{-32768} : std::int16_t{0};
      }
  }
}

struct XYRun {
  std::int64_t count;
  std::vector<std::pair<std::int64_t, std::int64_t>> seeds;
  std::vector<std::uint8_t> map, angle;
  std::vector<std::uint16_t> magnitude;
  bool operator==(const XYRun&) const = default;
};

// One XY run of a form on the image, whole on the calling thread or split into bands of
// `split` rows over `workers` workers (cap: the test's cap on team parts); without a
// magnitude plane the bands keep the magnitude rows they read themselves.
template <class Form>
XYRun RunXY(Form form, TestPlane<std::int16_t>& dX, TestPlane<std::int16_t>& dY, double low, double high, bool whole,
            std::int64_t split, std::int64_t workers, std::int64_t cap, bool magnitudePlane) {
  const std::int64_t w = dX.width, h = dX.height;
  zav_test::ResetMultiProcessing();
  zav_test::SetWorkerCount(whole ? 1 : workers);
  zav_test::SetTuningValues(65536, 0, 64, 64, whole ? 100000 : split, 64, 64);
  zav_test::SetStartCap(whole ? -1 : cap);
  // Stale values everywhere, as a work image kept from another run has them.
  TestPlane<std::uint16_t> m(w, h, 4321);
  TestPlane<std::uint8_t> a(w, h, 17), map(w, h, 0xA5);
  const ImagePlane<std::uint16_t> magnitude = magnitudePlane ? m.Plane() : ImagePlane<std::uint16_t>{nullptr, 0, w, h};
  SeedList seeds;
  const std::int64_t n =
      form(dX.Plane(), dY.Plane(), magnitude, a.Plane(), map.Plane(), seeds, low, high, true, 0, false, false);
  return XYRun{n, SeedPositions(seeds, map), map.pixels, a.pixels, magnitudePlane ? m.pixels : std::vector<std::uint16_t>{}};
}

std::vector<decltype(&DetectContourEdgelsXYSse2)> XYVectorForms() {
  std::vector<decltype(&DetectContourEdgelsXYSse2)> forms{DetectContourEdgelsXYSse2};
  if (zav_test::ProcessorHasAvx2()) forms.push_back(DetectContourEdgelsXYAvx2);
  return forms;
}

// A random image 17 to 126 pixels wide and 8 to 7 + heights high, its thresholds and split.
struct RandomXYCase {
  std::int64_t w, h;
  TestPlane<std::int16_t> dX, dY;
  double low, high;
  std::int64_t split, workers;
};

RandomXYCase NextXYCase(std::mt19937& random, std::int64_t heights) {
  const std::int64_t w = 17 + random() % 110, h = 8 + random() % heights;
  RandomXYCase c{w, h, TestPlane<std::int16_t>(w, h), TestPlane<std::int16_t>(w, h), 0.0, 0.0, 0, 0};
  RandomDerivatives(random, c.dX, c.dY);
  c.low = 50.0 + static_cast<double>(random() % 3000);
  c.high = c.low + static_cast<double>(random() % 20000);
  c.split = 2 + random() % 12;
  c.workers = 2 + random() % 14;
  return c;
}

TEST_F(EdgelBandRuns, SplitXYRunsEqualTheWholeImageRunOnRandomImages) {
  if (!zav_test::ProcessorHasSse41()) GTEST_SKIP() << "no SSE4.1 on this processor";
  const auto forms = XYVectorForms();
  std::mt19937 random(4040);
  constexpr int kImages = 240;
  for (int image = 0; image < kImages; ++image) {
    RandomXYCase c = NextXYCase(random, 180);
    const std::int64_t w = c.w, h = c.h, split = c.split, workers = c.workers;
    const double low = c.low, high = c.high;
    TestPlane<std::int16_t>&dX = c.dX, &dY = c.dY;
    const std::int64_t cap = random() % 3 == 0 ? 1 + random() % 3 : -1;
    for (std::size_t f = 0; f < forms.size(); ++f) {
      const XYRun whole = RunXY(forms[f], dX, dY, low, high, true, split, workers, cap, true);
      // The split run, and both runs without a magnitude image: the same edgels, seeds and angles.
      XYRun expected = whole;
      expected.magnitude.clear();
      const struct {
        bool whole, magnitudePlane;
        const XYRun& expected;
      } roads[] = {{false, true, whole}, {true, false, expected}, {false, false, expected}};
      for (const auto& road : roads) {
        const XYRun run = RunXY(forms[f], dX, dY, low, high, road.whole, split, workers, cap, road.magnitudePlane);
        ASSERT_TRUE(run == road.expected)
            << "image " << image << " " << w << "x" << h << " split " << split << " workers " << workers << " cap "
            << cap << " form " << f << (road.whole ? " whole" : " split")
            << (road.magnitudePlane ? "" : " without magnitude image") << " seeds " << road.expected.seeds.size()
            << " vs " << run.seeds.size();
      }
    }
  }
}

// Wide rows leave room for only a few magnitude rows a band, so the kept rows move
// to the start of a band's window every few rows; tall narrow images move them rarely,
// and a band of few rows holds them all.
TEST_F(EdgelBandRuns, XYRunsWithoutMagnitudeImageEqualThoseWithOneAtEveryWindowHeight) {
  if (!zav_test::ProcessorHasSse41()) GTEST_SKIP() << "no SSE4.1 on this processor";
  const auto forms = XYVectorForms();
  const struct {
    std::int64_t width, height, split, workers;
  } cases[] = {{12300, 23, 100000, 1}, {12300, 41, 6, 4}, {3000, 61, 100000, 1},
               {3000, 9, 100000, 1},   {40, 700, 9, 6},   {40, 700, 100000, 1}};
  std::mt19937 random(77);
  for (const auto& c : cases) {
    TestPlane<std::int16_t> dX(c.width, c.height), dY(c.width, c.height);
    RandomDerivatives(random, dX, dY);
    const bool whole = c.workers == 1;
    for (std::size_t f = 0; f < forms.size(); ++f) {
      XYRun expected = RunXY(forms[f], dX, dY, 300.0, 3000.0, true, c.split, c.workers, -1, true);
      expected.magnitude.clear();
      ASSERT_GT(expected.count, 10) << c.width << "x" << c.height;
      const XYRun run = RunXY(forms[f], dX, dY, 300.0, 3000.0, whole, c.split, c.workers, -1, false);
      ASSERT_TRUE(run == expected) << c.width << "x" << c.height << " split " << c.split << " form " << f;
    }
  }
}

// What a run leaves that is read after detection: the count, the seeds, the map, and
// the angles where the map holds an edgel.
struct KeptXY {
  std::int64_t count;
  std::vector<std::pair<std::int64_t, std::int64_t>> seeds;
  std::vector<std::uint8_t> map, keptAngles;
  bool operator==(const KeptXY&) const = default;
};

KeptXY KeptOf(std::int64_t count, const SeedList& seeds, const ImagePlane<std::uint8_t>& map,
              const ImagePlane<std::uint8_t>& angle) {
  KeptXY out{count, {}, {}, {}};
  for (void* seed : seeds) {
    const std::int64_t offset = static_cast<std::uint8_t*>(seed) - map.data;
    out.seeds.emplace_back(offset % map.pitch, offset / map.pitch);
  }
  for (std::int64_t y = 0; y < map.height; ++y)
    for (std::int64_t x = 0; x < map.width; ++x) {
      out.map.push_back(map.At(x, y));
      if (map.At(x, y) != 0) out.keptAngles.push_back(angle.At(x, y));
    }
  return out;
}

// A run with the angles over the X derivative's storage (over & 1) and the map over the
// Y derivative's (over & 2), on copies of the derivatives, split by `split` over
// `workers` workers.
template <class Form>
KeptXY RunXYOver(Form form, const TestPlane<std::int16_t>& dX, const TestPlane<std::int16_t>& dY, double low,
                 double high, int over, std::int64_t split, std::int64_t workers, bool magnitudePlane) {
  const std::int64_t w = dX.width, h = dX.height;
  zav_test::ResetMultiProcessing();
  zav_test::SetWorkerCount(workers);
  zav_test::SetTuningValues(65536, 0, 64, 64, split, 64, 64);
  TestPlane<std::int16_t> x = dX, y = dY;
  TestPlane<std::uint16_t> m(w, h, 4321);
  TestPlane<std::uint8_t> a(w, h, 17), map(w, h, 0xA5);
  const auto over8 = [](TestPlane<std::int16_t>& d) {
    return ImagePlane<std::uint8_t>{reinterpret_cast<std::uint8_t*>(d.pixels.data()),
                                    2 * (d.width + TestPlane<std::int16_t>::kPad), d.width, d.height};
  };
  const ImagePlane<std::uint8_t> anglePlane = (over & 1) != 0 ? over8(x) : a.Plane();
  const ImagePlane<std::uint8_t> mapPlane = (over & 2) != 0 ? over8(y) : map.Plane();
  const ImagePlane<std::uint16_t> magnitude = magnitudePlane ? m.Plane() : ImagePlane<std::uint16_t>{nullptr, 0, w, h};
  SeedList seeds;
  const std::int64_t n =
      form(x.Plane(), y.Plane(), magnitude, anglePlane, mapPlane, seeds, low, high, true, 0, false, false);
  return KeptOf(n, seeds, mapPlane, anglePlane);
}

// The angles over the X derivative's storage and the map over the Y derivative's (row y
// of each at the start of the derivative's row y), alone and together, with and without
// a magnitude image, whole and split: each run keeps what the run with planes of their
// own keeps, although the derivatives are overwritten as the rows are examined.
TEST_F(EdgelBandRuns, XYRunsWithAnglesAndMapOverTheDerivativesKeepWhatSeparatePlanesKeep) {
  if (!zav_test::ProcessorHasSse41()) GTEST_SKIP() << "no SSE4.1 on this processor";
  const auto forms = XYVectorForms();
  std::mt19937 random(4041);
  constexpr int kImages = 80;
  for (int image = 0; image < kImages; ++image) {
    RandomXYCase c = NextXYCase(random, 140);
    const std::int64_t w = c.w, h = c.h, split = c.split, workers = c.workers;
    const double low = c.low, high = c.high;
    TestPlane<std::int16_t>&dX = c.dX, &dY = c.dY;
    for (std::size_t f = 0; f < forms.size(); ++f) {
      const XYRun whole = RunXY(forms[f], dX, dY, low, high, true, split, workers, -1, true);
      TestPlane<std::uint8_t> wholeMap(w, h), wholeAngle(w, h);
      wholeMap.pixels = whole.map;
      wholeAngle.pixels = whole.angle;
      SeedList none;
      KeptXY expected = KeptOf(whole.count, none, wholeMap.Plane(), wholeAngle.Plane());
      expected.seeds = whole.seeds;
      for (const int over : {1, 2, 3}) {  // 1: angles over X, 2: map over Y, 3: both
        for (const bool split_run : {false, true}) {
          for (const bool magnitudePlane : {false, true}) {
            ASSERT_TRUE(RunXYOver(forms[f], dX, dY, low, high, over, split_run ? split : 100000,
                                  split_run ? workers : 1, magnitudePlane) == expected)
                << "image " << image << " " << w << "x" << h << " split " << split << " workers " << workers << " form "
                << f << " over " << over << (split_run ? " split" : " whole")
                << (magnitudePlane ? "" : " without magnitude image");
          }
        }
      }
    }
  }
}

// The magnitudes of the two rows at a band border are computed by whichever of the two
// bands asks first, the other waiting for them: bands of two to many rows (of four rows,
// a band shares every row with a neighbour), over 2 to 16 threads, each case run a few
// times so that either band of a border comes first, keep what the whole run keeps.
TEST_F(EdgelBandRuns, XYBorderRowsComputedByEitherBandKeepWhatTheWholeRunKeeps) {
  if (!zav_test::ProcessorHasSse41()) GTEST_SKIP() << "no SSE4.1 on this processor";
  const auto forms = XYVectorForms();
  std::mt19937 random(4042);
  const std::int64_t w = 45, h = 97;
  TestPlane<std::int16_t> dX(w, h), dY(w, h);
  RandomDerivatives(random, dX, dY);
  const struct {
    std::int64_t split, workers;
  } cases[] = {{2, 16}, {2, 3}, {4, 2}, {9, 16}, {9, 5}, {16, 8}, {40, 16}};
  for (std::size_t f = 0; f < forms.size(); ++f) {
    for (const bool magnitudePlane : {false, true}) {
      const KeptXY expected = RunXYOver(forms[f], dX, dY, 200.0, 2500.0, 3, 100000, 1, magnitudePlane);
      ASSERT_GT(expected.count, 100);
      for (const auto& c : cases)
        for (int repeat = 0; repeat < 4; ++repeat)
          ASSERT_TRUE(RunXYOver(forms[f], dX, dY, 200.0, 2500.0, 3, c.split, c.workers, magnitudePlane) == expected)
              << "split " << c.split << " workers " << c.workers << " form " << f << " repeat " << repeat
              << (magnitudePlane ? "" : " without magnitude image");
    }
  }
}

// Guided splits (thick bands first, thin ones last, their least thickness from the split
// size) of odd sizes over 1 to 16 workers, with and without a magnitude image, with
// planes of their own and over the derivatives: each keeps what the whole run keeps.
TEST_F(EdgelBandRuns, XYGuidedSplitsAtEveryWorkerCountKeepWhatTheWholeRunKeeps) {
  if (!zav_test::ProcessorHasSse41()) GTEST_SKIP() << "no SSE4.1 on this processor";
  const auto forms = XYVectorForms();
  std::mt19937 random(4043);
  const struct {
    std::int64_t width, height, split;
  } cases[] = {{131, 97, 8}, {67, 203, 33}, {301, 71, 64}, {83, 301, 17}};
  for (const auto& c : cases) {
    TestPlane<std::int16_t> dX(c.width, c.height), dY(c.width, c.height);
    RandomDerivatives(random, dX, dY);
    for (std::size_t f = 0; f < forms.size(); ++f) {
      const XYRun whole = RunXY(forms[f], dX, dY, 250.0, 2800.0, true, c.split, 1, -1, true);
      ASSERT_GT(whole.count, 50) << c.width << "x" << c.height;
      XYRun withoutMagnitude = whole;
      withoutMagnitude.magnitude.clear();
      const KeptXY over = RunXYOver(forms[f], dX, dY, 250.0, 2800.0, 3, 100000, 1, false);
      for (const std::int64_t workers : {1, 2, 3, 5, 8, 13, 16}) {
        for (const bool magnitudePlane : {false, true}) {
          const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " split " +
                                   std::to_string(c.split) + " workers " + std::to_string(workers) + " form " +
                                   std::to_string(f) + (magnitudePlane ? "" : " without magnitude image");
          const XYRun run =
              RunXY(forms[f], dX, dY, 250.0, 2800.0, false, c.split, workers, -1, magnitudePlane);
          ASSERT_TRUE(run == (magnitudePlane ? whole : withoutMagnitude)) << what;
          ASSERT_TRUE(RunXYOver(forms[f], dX, dY, 250.0, 2800.0, 3, c.split, workers, magnitudePlane) == over)
              << what << " over the derivatives";
        }
      }
    }
  }
}

// A run of a zeroing form over the derivatives (angles over X, map over Y, no magnitude
// image) that lends `room` a plane over the X copy's bytes past the angles (roomOver), or
// a buffer of its own, or one of another pitch; what it keeps, whether it says it zeroed
// the room, and the room's bytes after it.
struct ZeroingRun {
  KeptXY kept;
  bool zeroed = false;
  std::vector<std::uint8_t> room;  // row after row, `width` bytes each
};

enum class RoomKind { kOverX, kApart, kOtherPitch };

template <class Form>
ZeroingRun RunXYZeroing(Form form, const TestPlane<std::int16_t>& dX, const TestPlane<std::int16_t>& dY, double low,
                        double high, std::int64_t split, std::int64_t workers, RoomKind kind,
                        std::vector<std::uint8_t>* before = nullptr) {
  const std::int64_t w = dX.width, h = dX.height, pitch = 2 * (w + TestPlane<std::int16_t>::kPad);
  zav_test::ResetMultiProcessing();
  zav_test::SetWorkerCount(workers);
  zav_test::SetTuningValues(65536, 0, 64, 64, split, 64, 64);
  TestPlane<std::int16_t> x = dX, y = dY;
  const auto over8 = [&](TestPlane<std::int16_t>& d) {
    return ImagePlane<std::uint8_t>{reinterpret_cast<std::uint8_t*>(d.pixels.data()), pitch, w, h};
  };
  std::vector<std::uint8_t> apart(static_cast<std::size_t>(pitch * h), 0x5C);
  ImagePlane<std::uint8_t> room{over8(x).data + w, pitch, w, h};
  if (kind == RoomKind::kApart) room.data = apart.data();
  if (kind == RoomKind::kOtherPitch) room.pitch = pitch - 1;
  const auto bytes = [&] {
    std::vector<std::uint8_t> out;
    for (std::int64_t r = 0; r < h; ++r) out.insert(out.end(), room.Row(r), room.Row(r) + w);
    return out;
  };
  if (before != nullptr) *before = bytes();
  SeedList seeds;
  ZeroingRun run;
  run.zeroed = true;  // the form must say so either way
  const std::int64_t n = form(x.Plane(), y.Plane(), over8(x), over8(y), seeds, low, high, true, 0, room, run.zeroed);
  run.kept = KeptOf(n, seeds, over8(y), over8(x));
  run.room = bytes();
  return run;
}

std::vector<decltype(&DetectContourEdgelsXYZeroingSse2)> XYZeroingForms() {
  std::vector<decltype(&DetectContourEdgelsXYZeroingSse2)> forms{DetectContourEdgelsXYZeroingSse2};
  if (zav_test::ProcessorHasAvx2()) forms.push_back(DetectContourEdgelsXYZeroingAvx2);
  return forms;
}

bool AllZero(const std::vector<std::uint8_t>& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// A split run on a team zeroes the room past the angles in the X derivative's rows as it
// reads them, and says so only when every row of it is zero; a run on one thread, a run
// not split, a room that does not lie over the X rows and a stopped run leave it as it
// was and say they did not. Every run keeps what the run without a room keeps (so no row
// is zeroed before its derivatives are read), and a full run after a stopped one zeroes
// it again. Random images over 2 to 15 workers, then sizes, splits and worker counts that
// give thick and thin bands.
TEST_F(EdgelBandRuns, XYRunsZeroTheRoomPastTheAnglesOnlyWhenSplitOnATeam) {
  if (!zav_test::ProcessorHasSse41()) GTEST_SKIP() << "no SSE4.1 on this processor";
  const auto forms = XYVectorForms();
  const auto zeroing = XYZeroingForms();
  std::mt19937 random(4045);
  for (int image = 0; image < 60; ++image) {
    RandomXYCase c = NextXYCase(random, 140);
    for (std::size_t f = 0; f < forms.size(); ++f) {
      const KeptXY expected = RunXYOver(forms[f], c.dX, c.dY, c.low, c.high, 3, 100000, 1, false);
      const std::string what = "image " + std::to_string(image) + " " + std::to_string(c.w) + "x" +
                               std::to_string(c.h) + " split " + std::to_string(c.split) + " workers " +
                               std::to_string(c.workers) + " form " + std::to_string(f);
      const ZeroingRun split =
          RunXYZeroing(zeroing[f], c.dX, c.dY, c.low, c.high, c.split, c.workers, RoomKind::kOverX);
      ASSERT_TRUE(split.kept == expected) << what;
      if (split.zeroed) {
        ASSERT_TRUE(AllZero(split.room)) << what;
      }
      std::vector<std::uint8_t> before;
      const ZeroingRun whole =
          RunXYZeroing(zeroing[f], c.dX, c.dY, c.low, c.high, 100000, c.workers, RoomKind::kOverX, &before);
      ASSERT_TRUE(whole.kept == expected) << what << " whole";
      EXPECT_FALSE(whole.zeroed) << what << " whole";
      ASSERT_TRUE(whole.room == before) << what << " whole";
    }
  }
  const struct {
    std::int64_t width, height, split;
  } cases[] = {{131, 97, 8}, {67, 203, 33}, {301, 71, 64}, {45, 97, 2}, {40, 700, 9}};
  for (const auto& c : cases) {
    TestPlane<std::int16_t> dX(c.width, c.height), dY(c.width, c.height);
    RandomDerivatives(random, dX, dY);
    for (std::size_t f = 0; f < forms.size(); ++f) {
      const KeptXY expected = RunXYOver(forms[f], dX, dY, 250.0, 2800.0, 3, 100000, 1, false);
      ASSERT_GT(expected.count, 50) << c.width << "x" << c.height;
      for (const std::int64_t workers : {1, 2, 3, 5, 8, 13, 16}) {
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " split " +
                                 std::to_string(c.split) + " workers " + std::to_string(workers) + " form " +
                                 std::to_string(f);
        const auto run = [&](RoomKind kind, std::vector<std::uint8_t>* before) {
          return RunXYZeroing(zeroing[f], dX, dY, 250.0, 2800.0, c.split, workers, kind, before);
        };
        std::vector<std::uint8_t> before;
        const ZeroingRun over = run(RoomKind::kOverX, &before);
        ASSERT_TRUE(over.kept == expected) << what;
        ASSERT_EQ(over.zeroed, workers > 1) << what;
        if (over.zeroed) {
          ASSERT_TRUE(AllZero(over.room)) << what;
        } else {
          ASSERT_TRUE(over.room == before) << what;
        }
        for (const RoomKind kind : {RoomKind::kApart, RoomKind::kOtherPitch}) {
          const ZeroingRun other = run(kind, &before);
          ASSERT_TRUE(other.kept == expected) << what << " room " << static_cast<int>(kind);
          EXPECT_FALSE(other.zeroed) << what << " room " << static_cast<int>(kind);
          // (A room of another pitch crosses the angles, which the run writes.)
          if (kind == RoomKind::kApart) {
            ASSERT_TRUE(other.room == before) << what << " room apart";
          }
        }
        if (workers == 1) continue;
        {
          const std::atomic<bool> stop{true};
          calculation_probe::Probe probe;
          probe.stop = &stop;
          const calculation_probe::ScopedProbe probing(&probe);
          EXPECT_FALSE(run(RoomKind::kOverX, nullptr).zeroed) << what << " stopped";
        }
        const ZeroingRun again = run(RoomKind::kOverX, nullptr);
        ASSERT_TRUE(again.kept == expected) << what << " after a stopped run";
        ASSERT_TRUE(again.zeroed && AllZero(again.room)) << what << " after a stopped run";
      }
    }
  }
}

// The pool of border rows: a row is lent to one taker at a time, from any thread; a taker
// that finds none free makes one; the rows made stay for the next run of that size, all
// free again, and go when the size changes.
TEST_F(EdgelBandRuns, BandRowPoolLendsEachRowToOneTakerAtATimeAndKeepsItsRows) {
  BandRowPool pool;
  pool.Prepare(3, 10);
  EXPECT_EQ(pool.Made(), 3);
  std::vector<std::uint16_t*> taken;
  for (int i = 0; i < 4; ++i) taken.push_back(pool.Take());
  EXPECT_EQ(pool.Made(), 4);  // the fourth made by its taker
  std::vector<std::uint16_t*> distinct = taken;
  std::sort(distinct.begin(), distinct.end());
  EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end());
  for (std::uint16_t* row : taken) std::fill_n(row, 10, std::uint16_t{7});  // every value of a row is there
  pool.Give(taken[1]);
  EXPECT_EQ(pool.Take(), taken[1]);
  // The next run finds every row free, those taken and not given back too.
  pool.Prepare(2, 10);
  EXPECT_EQ(pool.Made(), 4);
  std::vector<std::uint16_t*> again;
  for (int i = 0; i < 4; ++i) again.push_back(pool.Take());
  std::sort(again.begin(), again.end());
  EXPECT_EQ(again, distinct);
  EXPECT_EQ(pool.Made(), 4);
  // Rows of another size are made anew.
  pool.Prepare(2, 12);
  EXPECT_EQ(pool.Made(), 2);
  // Many more rows taken at once than the pool keeps free bits for: all distinct, every
  // one given back and found free by the next run.
  std::vector<std::uint16_t*> many;
  for (int i = 0; i < 300; ++i) {
    many.push_back(pool.Take());
    std::fill_n(many.back(), 12, static_cast<std::uint16_t>(i));
  }
  for (int i = 0; i < 300; ++i) EXPECT_EQ(many[static_cast<std::size_t>(i)][11], i);
  EXPECT_EQ(pool.Made(), 300);
  for (std::uint16_t* row : many) pool.Give(row);
  std::vector<std::uint16_t*> back;
  for (int i = 0; i < 300; ++i) back.push_back(pool.Take());
  EXPECT_EQ(pool.Made(), 300);
  pool.Prepare(2, 12);
  for (int i = 0; i < 300; ++i) EXPECT_NE(pool.Take(), nullptr);
  EXPECT_EQ(pool.Made(), 300);
  std::sort(many.begin(), many.end());
  std::sort(back.begin(), back.end());
  EXPECT_EQ(back, many);
  pool.Prepare(2, 12);

  // Threads taking and giving back at once: no row is ever held by two of them.
  constexpr int kThreads = 8, kRounds = 2000;
  pool.Prepare(kThreads / 2, 4);
  std::atomic<int> shared{0};
  std::vector<std::thread> threads;
  for (int t = 1; t <= kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        std::uint16_t* row = pool.Take();
        std::fill_n(row, 4, static_cast<std::uint16_t>(t));
        std::this_thread::yield();
        if (std::count(row, row + 4, static_cast<std::uint16_t>(t)) != 4) shared.fetch_add(1);
        pool.Give(row);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(shared.load(), 0);
  EXPECT_GE(pool.Made(), kThreads / 2);
  EXPECT_LE(pool.Made(), kThreads);
  pool.Release();
  EXPECT_EQ(pool.Made(), 0);
}

// A band work whose bands each take a row of the lent store's pool for their run and give it
// back, one band throwing with its row taken.
class PoolRowWork final : public EdgelBandWork {
 public:
  explicit PoolRowWork(std::int64_t throwing) : throwing_(throwing) {}
  std::int64_t ExamineBand(std::int64_t band, std::int64_t bands, SeedList& seeds) const override {
    (void)bands;
    (void)seeds;
    std::uint16_t* row = pool_->Take();
    row[0] = static_cast<std::uint16_t>(band);
    if (band == throwing_) throw std::runtime_error("band failed");
    pool_->Give(row);
    return 1;
  }
  // The store is lent to the calling thread, which prepares the bands.
  void PrepareBands(std::int64_t bands) const override {
    (void)bands;
    pool_ = &LentBandStore()->Rows();
    pool_->Prepare(2, 8);
  }
  std::int64_t throwing_;
  mutable BandRowPool* pool_ = nullptr;
};

// A band that throws ends the run with its exception and leaves the pool whole: the next
// run finds every row free, the one the failed band held too.
TEST_F(EdgelBandRuns, BandThatThrowsLeavesThePoolRowsFreeForTheNextRun) {
  zav_test::SetWorkerCount(4);
  BandSeedStore store;
  const LentBandSeedStore lent(store);
  SeedList seeds;
  EXPECT_THROW(RunEdgelBands(PoolRowWork(5), 16, seeds), std::runtime_error);
  const std::int64_t made = store.Rows().Made();
  EXPECT_GE(made, 2);
  EXPECT_EQ(RunEdgelBands(PoolRowWork(-1), 16, seeds), 16);
  // Every row made is free again: taking them all makes none.
  store.Rows().Prepare(2, 8);
  const std::int64_t all = store.Rows().Made();
  EXPECT_LE(all, made + 4);  // at most one more row per thread of the second run
  for (std::int64_t i = 0; i < all; ++i) store.Rows().Take();
  EXPECT_EQ(store.Rows().Made(), all);
}

// Border rows without a magnitude image come from the lent store's pool: at every worker
// count from 1 to 16, with split tuning, a guided split of many more borders than threads
// needs rows only for two borders per thread and one more, in the first run and in all
// the runs after it together (each finds the rows made before, and makes one only when
// more borders are in use at a time than ever before), and a run that ends early (its
// bands stopped before they read their lower borders) leaves the next run what the whole
// run keeps.
TEST_F(EdgelBandRuns, XYBorderRowsComeFromAFewPoolRowsReusedAcrossBordersAndRuns) {
  if (!zav_test::ProcessorHasSse41()) GTEST_SKIP() << "no SSE4.1 on this processor";
  const auto forms = XYVectorForms();
  std::mt19937 random(4044);
  const std::int64_t w = 53, h = 611, split = 8;  // bands of 2 to about 20 rows
  TestPlane<std::int16_t> dX(w, h), dY(w, h);
  RandomDerivatives(random, dX, dY);
  for (std::size_t f = 0; f < forms.size(); ++f) {
    const KeptXY expected = RunXYOver(forms[f], dX, dY, 250.0, 2800.0, 3, 100000, 1, false);
    ASSERT_GT(expected.count, 100);
    for (std::int64_t workers = 1; workers <= 16; ++workers) {
      const std::string what = std::to_string(workers) + " workers, form " + std::to_string(f);
      BandSeedStore store;
      const LentBandSeedStore lent(store);
      ASSERT_TRUE(RunXYOver(forms[f], dX, dY, 250.0, 2800.0, 3, split, workers, false) == expected) << what;
      const std::int64_t made = store.Rows().Made();
      EXPECT_LE(made, 2 * workers + 1) << what;
      if (workers > 1) {
        EXPECT_GE(made, 1) << what;
      }
      for (int run = 0; run < 3; ++run)
        ASSERT_TRUE(RunXYOver(forms[f], dX, dY, 250.0, 2800.0, 3, split, workers, false) == expected) << what;
      EXPECT_GE(store.Rows().Made(), made) << what << ", later runs";
      EXPECT_LE(store.Rows().Made(), 2 * workers + 1) << what << ", later runs";
      if (workers == 1) continue;
      {
        const std::atomic<bool> stop{true};
        calculation_probe::Probe probe;
        probe.stop = &stop;
        const calculation_probe::ScopedProbe probing(&probe);
        RunXYOver(forms[f], dX, dY, 250.0, 2800.0, 3, split, workers, false);
      }
      const std::int64_t afterStop = store.Rows().Made();
      ASSERT_TRUE(RunXYOver(forms[f], dX, dY, 250.0, 2800.0, 3, split, workers, false) == expected)
          << what << ", after a stopped run";
      EXPECT_LE(store.Rows().Made(), std::max(afterStop, 2 * workers + 1)) << what << ", after a stopped run";
    }
  }
}

}  // namespace
