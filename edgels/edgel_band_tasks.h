// Band tasks of the vector edgel forms: a large image is split into horizontal
// bands of rows, one band per worker of a team of the multi-processing module,
// or examined as one band on the calling thread when it is small or no team can
// be had. Each band writes the map rows it examines, collects its seeds in an
// array of its own and counts in a slot of its own; after the wait the counts
// are added and the band seed arrays concatenated in band order. Since every
// band visits its pixels row by row, the merged seed list is the one a single
// band over all rows gives, whatever the number of bands.
#pragma once

#include <cstdint>
#include <vector>

#include "edgels/seed_list.h"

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

// Whether a row of band `band` is shared with a neighbouring band: its first
// two rows (below the band above) and its last two (above the band below).
bool IsSharedBandRow(const BandRows& rows, std::int64_t band, std::int64_t bands, std::int64_t row);

// The work of one family's band. ExamineBand runs on a worker (or on the
// calling thread with band 0 of 1): it reserves `seeds`, examines its band's
// rows storing seeds in their visiting order, trims `seeds` and answers the
// band's count. PrepareSharedRows runs on the calling thread before the bands
// of a split start: rows that two bands need and that are computed (not only
// read) are computed there once, and the bands leave them alone.
class EdgelBandWork {
 public:
  virtual std::int64_t ExamineBand(std::int64_t band, std::int64_t bands, SeedList& seeds) const = 0;
  virtual void PrepareSharedRows(std::int64_t bands) const { (void)bands; }

 protected:
  ~EdgelBandWork() = default;
};

// The per-call record: the band count, one seed array and one count per band.
namespace calculation_probe {
struct Probe;
}

struct EdgelTask {
  const EdgelBandWork* work = nullptr;
  const calculation_probe::Probe* probe = nullptr;  // the caller's deadline test
  std::int64_t bandCount = 1;
  std::vector<SeedList> bandSeeds;
  std::vector<std::int64_t> bandCounts;
};

// Runs the work over `parts` bands when parts >= 1 and a worker team starts
// (as many bands as workers started), else as one band on the calling thread
// straight into `seeds`. Answers the total count; `seeds` holds every band's
// seeds in band order.
std::int64_t RunEdgelBands(const EdgelBandWork& work, std::int64_t parts, SeedList& seeds);

// The minimum size of the edgel drivers' split, at least 1.
std::int64_t EdgelSplitSize();

// Storage for a band of `pixels` pixels: room for every pixel as a seed, so
// the band never grows it; growth step trunc(pixels / 6).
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
