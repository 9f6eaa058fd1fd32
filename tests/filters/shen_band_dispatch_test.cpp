#include "filters/band_dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "edgels/magnitude_histograms.h"
#include "edgels/threshold_step.h"
#include "filters/contour_shen_filter.h"
#include "gradient/image_helpers.h"
#include "platform/mp/zav_mp.h"
#include "platform/testing/zav_test_control.h"

namespace {

using test::Host;
using test::Inquire;

class BandDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override { zav_test::ResetPlatform(); }
  void TearDown() override { zav_test::ResetPlatform(); }
};

// What the passes were handed: one entry per call, in the order they ran.
struct Call {
  int pass;
  std::int64_t column, row, width, height;
  std::int64_t firstPassCallsBefore;
  std::array<std::int64_t, 5> callsBefore;  // of each pass, recorded before this one
  bool operator<(const Call& o) const { return std::tie(pass, column, row) < std::tie(o.pass, o.column, o.row); }
};

std::mutex gLock;
std::vector<Call> gCalls;
std::int16_t gImage[1];  // the whole image's first sample; bands are offsets from it
constexpr std::int64_t kPitch = 1 << 12;

void Record(int pass, const ShenPassBlock& block) {
  const std::int64_t offset = static_cast<std::int16_t*>(block.destination) - gImage;
  std::lock_guard<std::mutex> hold(gLock);
  std::array<std::int64_t, 5> before{};
  for (const Call& c : gCalls) ++before[static_cast<std::size_t>(c.pass)];
  gCalls.push_back({pass, offset % kPitch, offset / kPitch, static_cast<std::int64_t>(block.width),
                    static_cast<std::int64_t>(block.height), before[1], before});
}

void FirstPass(const FilterKernelSet&, const ShenPassBlock& block) { Record(1, block); }
void SecondPass(const FilterKernelSet&, const ShenPassBlock& block) { Record(2, block); }

// Runs a row pass, then a strip pass, over a width x height image and answers
// the calls sorted by pass and position.
std::vector<Call> Dispatch(std::int64_t width, std::int64_t height, StripShape strips = k128BitStrips) {
  gCalls.clear();
  ShenPassBlock block;
  block.destination = gImage;
  block.destinationPitch = kPitch;
  block.width = static_cast<std::uint64_t>(width);
  block.height = static_cast<std::uint64_t>(height);
  const BandPass rows{FirstPass, RunBandPass16Bit, BandAxis::kRows, block};
  const BandPass columns{SecondPass, RunBandPass16Bit, BandAxis::kStrips, block};
  RunTwoBandPasses(FilterKernelSet{}, rows, columns, width, height, strips);
  std::vector<Call> calls = gCalls;
  std::sort(calls.begin(), calls.end());
  return calls;
}

std::vector<std::int64_t> Sizes(const std::vector<Call>& calls, int pass) {
  std::vector<std::int64_t> out;
  for (const Call& c : calls) {
    if (c.pass == pass) {
      out.push_back(pass == 1 ? c.height : c.width);
    }
  }
  return out;
}

TEST_F(BandDispatchTest, BandsFollowTheWorkersTheImageAndTheCap) {
  struct Case {
    const char* name;
    std::int64_t width, height, workers, minimumArea, maximumWorkers;
    StripShape strips;
    std::vector<std::int64_t> rows, columns;
  };
  // Eight threads (seven workers and the calling thread) take four bands each: 480 rows
  // make 32 bands of 15; 640 columns make 32 strips of 20, rounded down to the alignment
  // of 8 (16) with one unit more for the first 16 while the rest (128) lasts; 1000 columns
  // make strips of 31, i.e. 24 plus 8 for the first 29 (232 / 8), the last three 24.
  const auto repeated = [](std::initializer_list<std::pair<int, std::int64_t>> runs) {
    std::vector<std::int64_t> v;
    for (const auto& [count, size] : runs) v.insert(v.end(), static_cast<std::size_t>(count), size);
    return v;
  };
  const Case cases[] = {
      {"640 x 480, 8 workers", 640, 480, 8, 1, 0, k128BitStrips, repeated({{32, 15}}), repeated({{16, 24}, {16, 16}})},
      {"1000 x 480, 8 workers", 1000, 480, 8, 1, 0, k128BitStrips, repeated({{32, 15}}),
       repeated({{29, 32}, {3, 24}})},
      {"100 x 100, 6 workers", 100, 100, 6, 1, 0, k128BitStrips, {17, 17, 17, 17, 16, 16}, {16, 16, 16, 16, 16, 20}},
      {"256-bit strips", 100, 100, 6, 1, 0, k256BitStrips, {34, 33, 33}, {32, 32, 36}},
      {"capped at 3", 640, 480, 8, 1, 3, k128BitStrips, {160, 160, 160}, {216, 216, 208}},
      {"a cap below 1 caps nothing", 640, 480, 8, 1, -1, k128BitStrips, repeated({{32, 15}}),
       repeated({{16, 24}, {16, 16}})},
      // 15 workers: 60 bands wanted, but 640 columns hold only 40 strips of 16.
      {"more bands wanted than strips", 640, 480, 15, 1, 0, k128BitStrips, repeated({{40, 12}}),
       repeated({{40, 16}})},
      {"more workers than strips", 40, 480, 8, 1, 0, k128BitStrips, {240, 240}, {24, 16}},
      {"below the minimum area", 640, 480, 8, 640 * 480 + 1, 0, k128BitStrips, {480}, {640}},
      {"one worker", 640, 480, 1, 1, 0, k128BitStrips, {480}, {640}},
  };
  for (const Case& c : cases) {
    zav_test::SetWorkerCount(c.workers);
    zav_test::SetTuningValues(c.minimumArea, c.maximumWorkers, 64, 64, 64, 64, 64);
    const std::vector<Call> calls = Dispatch(c.width, c.height, c.strips);
    EXPECT_EQ(Sizes(calls, 1), c.rows) << c.name;
    EXPECT_EQ(Sizes(calls, 2), c.columns) << c.name;
    std::int64_t row = 0, column = 0;
    for (const Call& call : calls) {
      if (call.pass == 1) {
        // Bands of whole rows, one after the other.
        EXPECT_EQ(call.row, row) << c.name;
        EXPECT_EQ(call.column, 0) << c.name;
        EXPECT_EQ(call.width, c.width) << c.name;
        row += call.height;
      } else {
        EXPECT_EQ(call.column, column) << c.name;
        EXPECT_EQ(call.column % c.strips.alignment, 0) << c.name;
        EXPECT_EQ(call.height, c.height) << c.name;
        column += call.width;
        // The second pass starts only after every band of the first returned.
        EXPECT_EQ(call.firstPassCallsBefore, static_cast<std::int64_t>(c.rows.size())) << c.name;
      }
    }
    EXPECT_EQ(row, c.height) << c.name;
    EXPECT_EQ(column, c.width) << c.name;
  }
  // A team the module cannot make: both passes on the calling thread, whole image.
  zav_test::SetWorkerCount(8);
  zav_test::SetTuningValues(1, 0, 64, 64, 64, 64, 64);
  zav_test::FailTeamCreations(0, 1);
  const std::vector<Call> calls = Dispatch(640, 480);
  EXPECT_EQ(Sizes(calls, 1), std::vector<std::int64_t>{480});
  EXPECT_EQ(Sizes(calls, 2), std::vector<std::int64_t>{640});
  EXPECT_EQ(zav_test::LiveTeams(), 0);
}

void ThirdPass(const FilterKernelSet&, const ShenPassBlock& block) { Record(3, block); }
void FourthPass(const FilterKernelSet&, const ShenPassBlock& block) { Record(4, block); }

// Two chains of passes, as the X and Y derivatives run them together in one run: a row pass
// (1) then a strip pass (3) over one image, a strip pass (2) then a row pass (4) over the
// other. Every pass covers the image with bands of its own axis, each band once: as many
// strips as the image holds of the strip shape's minimum width and as many row bands as it
// holds rows, each up to four per thread (strips up to the shape's own number per thread
// when it has one); a band of a second pass starts only after every band of its own chain's
// first pass has returned; on the calling thread the four passes run over the whole image in
// turn (1, 2, 3, 4). With work on each finished row band of pass 4, it is prepared once for
// the row band count, then runs once per band, after its own band of pass 4 and after every
// band of pass 3.
TEST_F(BandDispatchTest, ChainsShareOneRunAndEachSecondPassWaitsForItsOwnFirstPass) {
  struct Case {
    const char* name;
    std::int64_t width, height, workers, minimumArea, maximumParts;
    StripShape strips;
    std::int64_t rowBands, stripCount;
    RowBandShape rowShape = {};
  };
  const Case cases[] = {
      // Eight threads: up to 32 bands a pass; 640 columns hold 40 strips of 16, 10 of 64.
      {"640 x 480, 8 workers", 640, 480, 8, 1, 0, k128BitStrips, 32, 32},
      {"chain strips", 640, 480, 8, 1, 0, kChainStrips, 32, 10},
      {"1000 x 300, chain strips", 1000, 300, 15, 1, 0, kChainStrips, 60, 15},
      // 64 strips of 64 columns, at most two for each of the four threads.
      {"chain strips, two per thread", 4096, 64, 4, 1, 0, kChainStrips, 16, 8},
      {"100 x 100, 6 workers", 100, 100, 6, 1, 0, k128BitStrips, 24, 6},
      {"more bands wanted than strips", 640, 480, 15, 1, 0, k128BitStrips, 60, 40},
      {"one strip, many rows", 100, 480, 8, 1, 0, kChainStrips, 32, 1},
      {"few rows, many strips", 640, 3, 8, 1, 0, k128BitStrips, 3, 32},
      {"capped at 3", 640, 480, 8, 1, 3, kChainStrips, 3, 3},
      {"below the minimum area", 640, 480, 8, 640 * 480 + 1, 0, kChainStrips, 1, 1},
      {"one worker", 640, 480, 1, 1, 0, kChainStrips, 1, 1},
      // Row bands of whole groups of 16 rows, two per thread: 480 rows hold 30, eight threads
      // take 16; 40 rows hold two (16 and 24 rows); 9 rows one, the strips still split.
      {"chain row bands", 640, 480, 8, 1, 0, kChainStrips, 16, 10, kChainRowBands},
      {"chain row bands, 40 rows", 640, 40, 8, 1, 0, kChainStrips, 2, 10, kChainRowBands},
      {"chain row bands, 9 rows", 640, 9, 8, 1, 0, kChainStrips, 1, 10, kChainRowBands},
      {"row bands of 8, three per thread", 1000, 300, 4, 1, 0, kChainStrips, 12, 8, RowBandShape{8, 3}},
  };
  for (const Case& c : cases) {
    zav_test::SetWorkerCount(c.workers);
    zav_test::SetTuningValues(c.minimumArea, c.maximumParts, 64, 64, 64, 64, 64);
    ShenPassBlock block;
    block.destination = gImage;
    block.destinationPitch = kPitch;
    block.width = static_cast<std::uint64_t>(c.width);
    block.height = static_cast<std::uint64_t>(c.height);
    const BandPassChain a{BandPass{FirstPass, RunBandPass16Bit, BandAxis::kRows, block},
                          BandPass{ThirdPass, RunBandPass16Bit, BandAxis::kStrips, block}};
    const BandPassChain b{BandPass{SecondPass, RunBandPass16Bit, BandAxis::kStrips, block},
                          BandPass{FourthPass, RunBandPass16Bit, BandAxis::kRows, block}};
    const std::int64_t bandsOf[5] = {0, c.rowBands, c.stripCount, c.stripCount, c.rowBands};
    std::vector<std::int64_t> prepared;
    std::vector<std::vector<Call>> seen;  // per row band: the calls recorded when its work ran
    std::vector<Band> doneBands;
    RowsDone rowsDone;
    rowsDone.prepare = [&](std::int64_t bands) {
      prepared.push_back(bands);
      seen.assign(static_cast<std::size_t>(bands), {});
      doneBands.assign(static_cast<std::size_t>(bands), Band{-1, -1, -1, -1});
    };
    rowsDone.done = [&](const Band& band, std::int64_t index) {
      std::lock_guard<std::mutex> hold(gLock);
      seen[static_cast<std::size_t>(index)] = gCalls;
      doneBands[static_cast<std::size_t>(index)] = band;
    };
    for (const bool withRowsDone : {false, true}) {
      gCalls.clear();
      prepared.clear();
      RunBandPassChains(FilterKernelSet{}, a, b, c.width, c.height, c.strips, withRowsDone ? rowsDone : RowsDone{},
                        c.rowShape);
      const std::vector<Call> inOrder = gCalls;
      std::vector<Call> calls = inOrder;
      std::sort(calls.begin(), calls.end());
      for (int pass = 1; pass <= 4; ++pass) {
        const bool strips = pass == 2 || pass == 3;
        std::int64_t next = 0, count = 0;
        for (const Call& call : calls) {
          if (call.pass != pass) continue;
          ++count;
          if (strips) {
            EXPECT_EQ(call.column, next) << c.name << " pass " << pass;
            EXPECT_EQ(call.column % c.strips.alignment, 0) << c.name;
            EXPECT_EQ(call.row, 0) << c.name;
            EXPECT_EQ(call.height, c.height) << c.name;
            next += call.width;
          } else {
            EXPECT_EQ(call.row, next) << c.name << " pass " << pass;
            EXPECT_EQ(call.row % c.rowShape.alignment, 0) << c.name << " pass " << pass;
            EXPECT_EQ(call.column, 0) << c.name;
            EXPECT_EQ(call.width, c.width) << c.name;
            next += call.height;
          }
          if (pass >= 3) {
            EXPECT_EQ(call.callsBefore[static_cast<std::size_t>(pass - 2)], bandsOf[pass - 2])
                << c.name << " pass " << pass;
          }
        }
        EXPECT_EQ(count, bandsOf[pass]) << c.name << " pass " << pass;
        EXPECT_EQ(next, strips ? c.width : c.height) << c.name << " pass " << pass;
      }
      if (c.rowBands == 1 && c.stripCount == 1) {
        // The calling thread alone: the four passes in turn.
        ASSERT_EQ(inOrder.size(), 4u) << c.name;
        for (int pass = 1; pass <= 4; ++pass) EXPECT_EQ(inOrder[static_cast<std::size_t>(pass - 1)].pass, pass);
      }
      if (!withRowsDone) {
        EXPECT_TRUE(prepared.empty()) << c.name;
        continue;
      }
      ASSERT_EQ(prepared, std::vector<std::int64_t>{c.rowBands}) << c.name;
      std::int64_t row = 0;
      for (std::int64_t band = 0; band < c.rowBands; ++band) {
        const Band& done = doneBands[static_cast<std::size_t>(band)];
        EXPECT_EQ(done.rowStart, row) << c.name << " band " << band;
        EXPECT_EQ(done.columnStart, 0) << c.name;
        EXPECT_EQ(done.columnCount, c.width) << c.name;
        row += done.rowCount;
        const std::vector<Call>& before = seen[static_cast<std::size_t>(band)];
        EXPECT_EQ(std::count_if(before.begin(), before.end(), [](const Call& k) { return k.pass == 3; }),
                  c.stripCount)
            << c.name << " band " << band;
        EXPECT_TRUE(std::any_of(before.begin(), before.end(), [&](const Call& k) {
          return k.pass == 4 && k.row == done.rowStart && k.height == done.rowCount;
        })) << c.name << " band " << band;
      }
      EXPECT_EQ(row, c.height) << c.name;
    }
  }
  EXPECT_EQ(zav_test::LiveTeams(), 0);
}

// X and Y derivatives of a noisy 8-bit image, as a list of pixel values per
// output and band. `offset` places the source and outputs as views at that
// column of larger buffers, so starts and pitches are unaligned.
std::vector<std::vector<double>> Derivatives(std::int64_t width, std::int64_t height, std::int64_t bands,
                                             std::int64_t offset, double smoothness) {
  const auto allocate = [&](std::int64_t type) {
    return bands == 1
               ? ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, width + offset, height, type, ZAV_ATTR_PROC, nullptr)
               : ZavBufferAllocColor(ZAV_DEFAULT_SYSTEM, bands, width + offset, height, type, ZAV_ATTR_PROC, nullptr);
  };
  const ZavId sourceParent = allocate(ZAV_8U);
  for (std::int64_t b = 0; b < bands; ++b) {
    const ZavId band = bands == 1 ? sourceParent : ZavBufferChildColor(sourceParent, b, nullptr);
    auto* host = Host<std::uint8_t>(band);
    const std::int64_t pitch = Inquire(band, ZAV_BUFFER_PITCH);
    std::uint32_t state = 977u * static_cast<std::uint32_t>(b + 1);
    for (std::int64_t y = 0; y < height; ++y) {
      for (std::int64_t x = 0; x < width + offset; ++x) {
        state = state * 1664525u + 1013904223u;
        // Edges and noise: the smoothing sees large and small values.
        host[y * pitch + x] = static_cast<std::uint8_t>(((x / 9 + y / 7) % 2) * 180 + (state >> 28));
      }
    }
    if (band != sourceParent) {
      ZavBufferFree(band);
    }
  }
  const ZavId xParent = allocate(ZAV_16S);
  const ZavId yParent = allocate(ZAV_16S);
  const ZavId source = ZavBufferChild2d(sourceParent, offset, 0, width, height, nullptr);
  const ZavId x = ZavBufferChild2d(xParent, offset, 0, width, height, nullptr);
  const ZavId y = ZavBufferChild2d(yParent, offset, 0, width, height, nullptr);
  ContourShenFilter filter(ZAV_DEFAULT_SYSTEM, smoothness, -1.0);
  EXPECT_TRUE(filter.Compute(source, x, y, 0, 0, nullptr, 0));
  std::vector<std::vector<double>> out;
  for (const ZavId image : {x, y}) {
    for (std::int64_t b = 0; b < bands; ++b) {
      const ZavId band = bands == 1 ? image : ZavBufferChildColor(image, b, nullptr);
      out.push_back(test::Pixels<std::int16_t>(band));
      if (band != image) {
        ZavBufferFree(band);
      }
    }
  }
  for (const ZavId image : {source, x, y, sourceParent, xParent, yParent}) {
    ZavBufferFree(image);
  }
  return out;
}

TEST_F(BandDispatchTest, EveryWorkerCountGivesTheCallingThreadsImages) {
  struct Case {
    std::int64_t width, height, bands, offset;
  };
  const Case cases[] = {{333, 64, 1, 0}, {1000, 37, 1, 3}, {97, 41, 3, 1}, {64, 64, 3, 0}, {40, 200, 1, 5}};
  // The calling-thread run takes the default minimum area: every case is below it.
  const std::int64_t defaultArea = Value_10002870;
  for (const int level : {1, 2}) {
    zav_test::ForceVectorLevel(level);
    if ((level == 2 && !zav_test::ProcessorHasAvx2()) || !zav_test::ProcessorHasSse41()) {
      continue;
    }
    for (const Case& c : cases) {
      for (const double smoothness : {50.0, 70.0}) {
        zav_test::SetWorkerCount(1);
        const auto alone = Derivatives(c.width, c.height, c.bands, c.offset, smoothness);
        zav_test::SetTuningValues(1, 0, 64, 64, 64, 64, 64);
        for (std::int64_t workers = 2; workers <= 15; ++workers) {
          zav_test::SetWorkerCount(workers);
          ASSERT_EQ(Derivatives(c.width, c.height, c.bands, c.offset, smoothness), alone)
              << c.width << " x " << c.height << " x " << c.bands << " offset " << c.offset << " level " << level
              << " workers " << workers << " smoothness " << smoothness;
        }
        zav_test::SetTuningValues(defaultArea, 0, 64, 64, 64, 64, 64);
      }
    }
  }
  EXPECT_GT(zav_test::TeamsCreated(), 0);
  EXPECT_EQ(zav_test::LiveTeams(), 0);
  EXPECT_EQ(zav_test::LiveBufferCount(), 0);
}

// X alone, Y alone, or both of one source, into fresh images; answers the Compute result
// and each wanted image's pixels. `abortFlag` given (never raised) keeps the passes apart.
struct Outputs {
  bool computed;
  std::vector<double> x, y;
};
Outputs ComputeShen(ZavId source, bool wantX, bool wantY, const std::uint8_t* abortFlag, std::int64_t yHeight = 0) {
  const std::int64_t w = Inquire(source, ZAV_BUFFER_SIZE_X), h = Inquire(source, ZAV_BUFFER_SIZE_Y);
  const ZavId x = wantX ? ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, w, h, ZAV_16S, ZAV_ATTR_PROC, nullptr) : 0;
  const ZavId y =
      wantY ? ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, w, yHeight > 0 ? yHeight : h, ZAV_16S, ZAV_ATTR_PROC, nullptr) : 0;
  ContourShenFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  Outputs out{filter.Compute(source, x, y, 0, 0, abortFlag, 0), {}, {}};
  if (x != 0) out.x = test::Pixels<std::int16_t>(x);
  if (y != 0) out.y = test::Pixels<std::int16_t>(y);
  for (const ZavId image : {x, y}) {
    if (image != 0) ZavBufferFree(image);
  }
  return out;
}

// Both derivatives of one calculation run together, in one team run: each image
// equals the one its derivative gives computed alone, with 1 to 16 workers, split or not,
// on both vector roads and on odd sizes; with an abort flag the two derivatives keep their
// own teams and give the same images; a Y image too small is refused as before, with the X
// image still made.
// An 8-bit source of stripes and noise.
ZavId NoisySource(std::int64_t width, std::int64_t height) {
  const ZavId source = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, width, height, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  auto* host = Host<std::uint8_t>(source);
  const std::int64_t pitch = Inquire(source, ZAV_BUFFER_PITCH);
  std::uint32_t state = 12345u;
  for (std::int64_t r = 0; r < height; ++r) {
    for (std::int64_t col = 0; col < width; ++col) {
      state = state * 1664525u + 1013904223u;
      host[r * pitch + col] = static_cast<std::uint8_t>(((col / 11 + r / 5) % 2) * 170 + (state >> 27));
    }
  }
  return source;
}

// Runs body(level) on each vector road the processor has, forced.
template <class Body>
void ForEachVectorRoad(Body&& body) {
  for (const int level : {1, 2}) {
    if ((level == 2 && !zav_test::ProcessorHasAvx2()) || !zav_test::ProcessorHasSse41()) continue;
    zav_test::ForceVectorLevel(level);
    body(level);
  }
}

TEST_F(BandDispatchTest, BothDerivativesTogetherGiveEachDerivativeAlone) {
  struct Case {
    std::int64_t width, height;
  };
  const Case cases[] = {{333, 64}, {1000, 37}, {64, 200}, {517, 93}};
  const std::uint8_t neverRaised = 0;
  ForEachVectorRoad([&](int level) {
    for (const Case& c : cases) {
      const ZavId source = NoisySource(c.width, c.height);
      zav_test::SetWorkerCount(1);
      zav_test::SetTuningValues(1, 0, 64, 64, 64, 64, 64);
      const std::vector<double> x = ComputeShen(source, true, false, nullptr).x;
      const std::vector<double> y = ComputeShen(source, false, true, nullptr).y;
      for (std::int64_t workers = 1; workers <= 16; ++workers) {
        for (const std::int64_t area : {std::int64_t{1}, c.width * c.height + 1}) {
          const std::string what = std::to_string(c.width) + " x " + std::to_string(c.height) + " level " +
                                   std::to_string(level) + " workers " + std::to_string(workers) +
                                   (area == 1 ? " split" : " whole");
          zav_test::ResetMultiProcessing();
          zav_test::SetWorkerCount(workers);
          zav_test::SetTuningValues(area, 0, 64, 64, 64, 64, 64);
          const Outputs both = ComputeShen(source, true, true, nullptr);
          EXPECT_TRUE(both.computed) << what;
          EXPECT_EQ(both.x, x) << what;
          EXPECT_EQ(both.y, y) << what;
          // Split on a team: one team for both derivatives, one each when kept apart.
          const bool split = area == 1 && workers > 1;
          EXPECT_EQ(zav_test::TeamsCreated(), split ? 1 : 0) << what;
          const Outputs apart = ComputeShen(source, true, true, &neverRaised);
          EXPECT_EQ(zav_test::TeamsCreated(), split ? 3 : 0) << what;
          EXPECT_EQ(apart.x, x) << what;
          EXPECT_EQ(apart.y, y) << what;
        }
      }
      zav_test::SetWorkerCount(4);
      const Outputs refused = ComputeShen(source, true, true, nullptr, c.height - 1);
      EXPECT_FALSE(refused.computed);
      EXPECT_EQ(refused.x, x) << c.width << " x " << c.height;
      ZavBufferFree(source);
    }
  });
  EXPECT_EQ(zav_test::LiveTeams(), 0);
  EXPECT_EQ(zav_test::LiveBufferCount(), 0);
}

// Inside a calculation that asks for it, both derivatives made together make the threshold
// step's gradient histogram of them too, as their rows are done: it equals the histogram of
// the finished images, with the filter's border, at 1 to 16 workers, split or not, on both
// roads; derivative buffers larger than the source (pixels the passes do not write), or
// an abort flag that keeps the passes apart, leave the request unfilled.
TEST_F(BandDispatchTest, BothDerivativesMakeTheThresholdHistogramOfTheirImages) {
  struct Case {
    std::int64_t width, height, extra;  // extra rows and columns of the derivative buffers
    bool keptApart;
  };
  const Case cases[] = {{333, 64, 0, false}, {1000, 37, 0, false}, {517, 93, 0, false}, {300, 80, 2, false},
                        {300, 80, 0, true}};
  const std::uint8_t neverRaised = 0;
  ForEachVectorRoad([&](int level) {
    for (const Case& c : cases) {
      const ZavId source = NoisySource(c.width, c.height);
      for (std::int64_t workers = 1; workers <= 16; workers += c.extra == 0 && !c.keptApart ? 1 : 5) {
        for (const std::int64_t area : {std::int64_t{1}, c.width * c.height + 1}) {
          const std::string what = std::to_string(c.width) + " x " + std::to_string(c.height) + " extra " +
                                   std::to_string(c.extra) + " level " + std::to_string(level) + " workers " +
                                   std::to_string(workers) + (area == 1 ? " split" : " whole");
          zav_test::SetWorkerCount(workers);
          zav_test::SetTuningValues(area, 0, 64, 64, 64, 64, 64);
          const ZavId x = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, c.width + c.extra, c.height + c.extra, ZAV_16S,
                                           ZAV_ATTR_PROC, nullptr);
          const ZavId y = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, c.width + c.extra, c.height + c.extra, ZAV_16S,
                                           ZAV_ATTR_PROC, nullptr);
          ContourShenFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
          const GradientHistogramScope scope(true, kTailHistogramBins, kDerivativeHistogramScale,
                                             kDerivativeHistogramCap);
          GradientHistogramRequest* request = OpenGradientHistogramRequest();
          ASSERT_NE(request, nullptr);
          EXPECT_TRUE(filter.Compute(source, x, y, 0, 0, c.keptApart ? &neverRaised : nullptr, 0)) << what;
          const bool made = c.extra == 0 && !c.keptApart;
          EXPECT_EQ(request->made, made) << what;
          if (made) {
            const std::int64_t border =
                filter.borderMode == kBorderAutomatic ? std::max(filter.halfKernelX, filter.halfKernelY) : 0;
            EXPECT_EQ(request->minimumBorder, static_cast<std::uint64_t>(border) + 1) << what;
            const auto plane = [](ZavId image) {
              return ImagePlane<const std::int16_t>{Host<std::int16_t>(image), Inquire(image, ZAV_BUFFER_PITCH),
                                                    Inquire(image, ZAV_BUFFER_SIZE_X),
                                                    Inquire(image, ZAV_BUFFER_SIZE_Y)};
            };
            std::vector<double> bins(kTailHistogramBins, -1.0);
            HistogramTail tail;
            const std::uint64_t samples = BuildGradientHistogram(plane(x), plane(y), bins, kDerivativeHistogramScale,
                                                                 kDerivativeHistogramCap, tail, request->minimumBorder);
            EXPECT_EQ(request->samples, samples) << what;
            EXPECT_EQ(request->bins, bins) << what;
            EXPECT_EQ(request->tail.sum, tail.sum) << what;
            EXPECT_EQ(request->tail.maximum, tail.maximum) << what;
            EXPECT_GT(samples, 0u) << what;
          }
          ZavBufferFree(x);
          ZavBufferFree(y);
        }
      }
      ZavBufferFree(source);
    }
  });
  EXPECT_EQ(zav_test::LiveTeams(), 0);
  EXPECT_EQ(zav_test::LiveBufferCount(), 0);
}

// The 256-bit road (columns and rows of sixteen lanes) gives the 128-bit road's
// images: heights with and without a rest of the sixteen-row groups, widths with
// partial tiles, several bands and unaligned views, alone and split on workers.
TEST_F(BandDispatchTest, The256BitRoadGivesThe128BitRoadsImages) {
  if (!zav_test::ProcessorHasAvx2()) {
    GTEST_SKIP();
  }
  struct Case {
    std::int64_t width, height, bands, offset, workers;
  };
  const Case cases[] = {{32, 32, 1, 0, 1},  {33, 47, 1, 1, 1},  {71, 40, 3, 3, 1},
                        {250, 39, 1, 0, 4}, {64, 200, 1, 5, 7}, {517, 93, 3, 2, 3}};
  zav_test::SetTuningValues(1, 0, 64, 64, 64, 64, 64);
  for (const Case& c : cases) {
    zav_test::SetWorkerCount(c.workers);
    for (const double smoothness : {30.0, 50.0, 70.0}) {
      zav_test::ForceVectorLevel(1);
      const auto narrow = Derivatives(c.width, c.height, c.bands, c.offset, smoothness);
      zav_test::ForceVectorLevel(2);
      EXPECT_EQ(Derivatives(c.width, c.height, c.bands, c.offset, smoothness), narrow)
          << c.width << " x " << c.height << " x " << c.bands << " offset " << c.offset << " workers " << c.workers
          << " smoothness " << smoothness;
    }
  }
  EXPECT_EQ(zav_test::LiveTeams(), 0);
  EXPECT_EQ(zav_test::LiveBufferCount(), 0);
}

TEST_F(BandDispatchTest, UnusableImagesAreRefusedOnTheVectorRoad) {
  ContourShenFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  filter.RefreshProcessorFlags();
  const ZavId source = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 64, 64, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  const ZavId small = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 64, 63, ZAV_16S, ZAV_ATTR_PROC, nullptr);
  const ZavId wrong = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 64, 64, ZAV_32F, ZAV_ATTR_PROC, nullptr);
  for (const int level : {1, 2}) {
    zav_test::ForceVectorLevel(level);
    filter.RefreshProcessorFlags();
    for (const int direction : {0, 1}) {
      EXPECT_FALSE(filter.RunShenDerivative(source, small, false, direction)) << level;
      EXPECT_FALSE(filter.RunShenDerivative(source, wrong, false, direction)) << level;
      EXPECT_FALSE(filter.RunShenDerivative(small, small, false, direction)) << level;
    }
  }
  for (const ZavId image : {source, small, wrong}) {
    ZavBufferFree(image);
  }
}

}  // namespace
