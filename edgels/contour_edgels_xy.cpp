// Contour edgels straight from the X and Y derivatives with the square-norm
// magnitude, scalar 16-bit form (the reference), float form and the 128-bit
// and 256-bit banded forms. One pass: the magnitude of a row is computed just before the
// row above it is examined, each candidate's angle comes from its
// derivatives, and the offset is fitted on the square roots of the
// magnitudes, which are proportional to the norm.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "edgels/edgel_band_tasks.h"
#include "edgels/edgel_detection.h"
#include "edgels/edgel_rows.h"
#include "edgels/edgel_rules.h"
#include "framework/calculation_probe.h"

namespace {

using namespace edgel_rules;

struct InnerRegion {
  std::int64_t left;    // = top = the border
  std::int64_t width;   // W'
  std::int64_t height;  // H'
};

// Common setup: an inner region of 2 pixels or fewer releases the seed
// storage and touches no image; otherwise the map (and by the flags the angle
// and magnitude images) is cleared and the seed storage reserved, except that the
// banded forms clear the map and keep their seeds in their bands.
template <class D, class M, class A, class E>
bool PrepareRun(const ImagePlane<D>& dX, const ImagePlane<D>& dY, const ImagePlane<M>& magnitude,
                const ImagePlane<A>& angle, const ImagePlane<E>& map, SeedList& seeds, std::uint64_t border,
                bool clearMagnitude, bool clearAngle, InnerRegion& region, bool banded = false) {
  const std::int64_t w = std::min({dX.width, dY.width, magnitude.width, angle.width, map.width});
  const std::int64_t h = std::min({dX.height, dY.height, magnitude.height, angle.height, map.height});
  region.width = LessBorder(w, border);
  region.height = LessBorder(h, border);
  if (region.width <= 2 || region.height <= 2) {
    ReleaseSeeds(seeds);
    return false;
  }
  region.left = static_cast<std::int64_t>(border);
  // The banded forms clear the map band by band.
  if (!banded) FillPlane<E>(map, E{0});
  if (clearAngle) FillPlane<A>(angle, A{0});
  if (clearMagnitude && magnitude.data != nullptr) FillPlane<M>(magnitude, M{0});
  const double iw = static_cast<double>(region.width);
  const double ih = static_cast<double>(region.height);
  if (!banded) ReserveSeeds(seeds, SaturatingTruncate<std::int64_t>(0.5 * (ih - 1.0) * (iw - 1.0)), ih * iw);
  return true;
}

// Square-norm magnitude of the inner region's row y.
void SquaredMagnitudeRow(const ImagePlane<std::int16_t>& dX, const ImagePlane<std::int16_t>& dY,
                         const ImagePlane<std::uint16_t>& magnitude, const InnerRegion& r, std::int64_t y) {
  for (std::int64_t x = r.left; x < r.left + r.width; ++x) {
    magnitude.At(x, y) = SquaredMagnitude(dX.At(x, y), dY.At(x, y));
  }
}

void SquaredMagnitudeRow(const ImagePlane<float>& dX, const ImagePlane<float>& dY, const ImagePlane<float>& magnitude,
                         const InnerRegion& r, std::int64_t y) {
  for (std::int64_t x = r.left; x < r.left + r.width; ++x) {
    const float gx = dX.At(x, y);
    const float gy = dY.At(x, y);
    magnitude.At(x, y) = (gy * gy + gx * gx) * 0.015625f;
  }
}

// Visits the examined pixels row by row, the magnitude of the first two
// inner rows computed first and that of each next row just before the row
// above it is examined, so every magnitude exists before it is read.
template <class D, class M, class Examine>
void ForEachExaminedPixel(const ImagePlane<D>& dX, const ImagePlane<D>& dY, const ImagePlane<M>& magnitude,
                          const InnerRegion& r, Examine&& examine) {
  SquaredMagnitudeRow(dX, dY, magnitude, r, r.left);
  SquaredMagnitudeRow(dX, dY, magnitude, r, r.left + 1);
  for (std::int64_t y = r.left + 1; y <= r.left + r.height - 2; ++y) {
    SquaredMagnitudeRow(dX, dY, magnitude, r, y + 1);
    for (std::int64_t x = r.left + 1; x <= r.left + r.width - 2; ++x) examine(x, y);
  }
}

// One run of the 16-bit form: the images, the inner region, the thresholds.
struct XYImages {
  const ImagePlane<std::int16_t>& dX;
  const ImagePlane<std::int16_t>& dY;
  const ImagePlane<std::uint16_t>& magnitude;
  const ImagePlane<std::uint8_t>& angle;
  const ImagePlane<std::uint8_t>& map;
  InnerRegion region;
  IntegerThresholds thresholds;
  bool subpixel;
};

// A kept pixel: the offset byte and the seed test. The fit is on the square
// roots of the magnitude and of the truncated neighbour values.
void KeepEdgel(const XYImages& im, std::int64_t x, std::int64_t y, NeighbourSums sums, KeptEdgels& kept) {
  const std::int64_t m = im.magnitude.At(x, y);
  const auto root = [](std::int64_t v) { return SqrtTableAt(static_cast<std::uint64_t>(v)); };
  const std::uint8_t byte =
      im.subpixel ? OffsetByte(root(m), root(sums.lower >> 14), root(sums.upper >> 14)) : std::uint8_t{65};
  kept.Keep(im.map.At(x, y), byte, m > im.thresholds.high);
}

// KeepEdgel for a pixel of the banded forms, whose sums keep it: the neighbour
// roots are then at most the centre's, which the cheaper offset division needs.
template <class Kept>
void KeepBandEdgel(const XYImages& im, std::int64_t x, std::int64_t y, NeighbourSums sums, Kept& kept) {
  const std::int64_t m = im.magnitude.At(x, y);
  std::uint8_t byte = 65;
  if (im.subpixel) {
    const auto root = [](std::int64_t v) { return std::int32_t{SqrtTableAt(static_cast<std::uint64_t>(v))}; };
    byte = KeptOffsetByte(root(m), root(sums.lower >> 14), root(sums.upper >> 14));
  }
  kept.Keep(im.map.At(x, y), byte, m > im.thresholds.high);
}

// The pixels of image row y that a decided row keeps, with their sums: the
// offset bytes of KeepBandEdgel into the map and the seeds in column order,
// without a branch per pixel (the seed addresses go to `seeds`, which has
// room for n, and are appended once). The offset terms of a batch of the
// row's kept pixels are formed first, then divided in vector lanes.
template <class Kept>
void KeepDecidedRow(const EdgelRowKernels& kernels, const XYImages& im, std::int64_t y, const std::int32_t* columns,
                    const std::int32_t* upper, const std::int32_t* lower, std::int64_t n, void** seeds, Kept& kept) {
  const std::uint16_t* m = im.magnitude.Row(y);
  std::uint8_t* map = im.map.Row(y);
  const std::int64_t high = im.thresholds.high;
  std::int64_t seedCount = 0;
  const auto root = [](std::int64_t v) { return std::int32_t{SqrtTableAt(static_cast<std::uint64_t>(v))}; };
  constexpr std::int64_t kBatch = 64;
  std::int32_t numerators[kBatch], divisors[kBatch];
  std::uint8_t bytes[kBatch];
  for (std::int64_t at = 0; at < n; at += kBatch) {
    const std::int64_t count = std::min(kBatch, n - at);
    if (im.subpixel) {
      for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t k = at + i;
        const OffsetTerms t = KeptOffsetTerms(root(m[columns[k]]), root(lower[k] >> 14), root(upper[k] >> 14));
        numerators[i] = t.numerator;
        divisors[i] = t.divisor;
      }
      kernels.keptOffsetBytes(numerators, divisors, count, bytes);
    } else {
      std::fill_n(bytes, count, std::uint8_t{65});
    }
    for (std::int64_t i = 0; i < count; ++i) {
      const std::int64_t x = columns[at + i];
      map[x] = bytes[i];
      seeds[seedCount] = map + x;
      seedCount += m[x] > high ? 1 : 0;
    }
  }
  kept.KeepWritten(n, seeds, seedCount);
}

// A candidate's angle from its derivatives, into the angle plane.
std::uint8_t CandidateAngle(const XYImages& im, std::int64_t x, std::int64_t y) {
  const std::uint8_t a = TableGradientAngle(im.dX.At(x, y), im.dY.At(x, y));
  im.angle.At(x, y) = a;
  return a;
}

// A candidate of angle a: the suppression on the weighted neighbour sums, the
// offset by `Keep` (the scalar form's KeepEdgel, or the banded forms'
// KeepBandEdgel).
template <auto Keep = KeepEdgel, class Kept = KeptEdgels>
void DecideCandidate(const XYImages& im, std::int64_t x, std::int64_t y, std::uint8_t a, Kept& kept) {
  const std::int64_t m = im.magnitude.At(x, y);
  const NeighbourSums sums = WeightedNeighbourSums(im.magnitude, x, y, a);
  // Ties are kept on both sides; the upper side even admits one unit more.
  const std::int64_t centre = 16384 * m;
  if (centre < sums.lower || centre + 1 < sums.upper) return;
  Keep(im, x, y, sums, kept);
}

// A candidate (magnitude above the low threshold): its angle, then the decision.
template <auto Keep = KeepEdgel, class Kept = KeptEdgels>
void ExamineCandidate(const XYImages& im, std::int64_t x, std::int64_t y, Kept& kept) {
  DecideCandidate<Keep>(im, x, y, CandidateAngle(im, x, y), kept);
}

}  // namespace

std::int64_t DetectContourEdgelsXYScalar(const ImagePlane<std::int16_t>& dX, const ImagePlane<std::int16_t>& dY,
                                         const ImagePlane<std::uint16_t>& magnitudePlane,
                                         const ImagePlane<std::uint8_t>& angle,
                                         const ImagePlane<std::uint8_t>& edgelMap, SeedList& seedList, double low,
                                         double high, bool subpixel, std::uint64_t borderWidth, bool clearMagnitude,
                                         bool clearAngle) {
  // Without a magnitude plane the inner region's magnitude, all computed before it is
  // read, lives in a plane of this run's own.
  std::vector<std::uint16_t> ownPixels;
  ImagePlane<std::uint16_t> magnitude = magnitudePlane;
  if (magnitude.data == nullptr) {
    ownPixels.resize(static_cast<std::size_t>(std::max<std::int64_t>(magnitude.width, 0) *
                                              std::max<std::int64_t>(magnitude.height, 0)));
    magnitude = {ownPixels.data(), magnitude.width, magnitude.width, magnitude.height};
  }
  InnerRegion region{};
  if (!PrepareRun(dX, dY, magnitude, angle, edgelMap, seedList, borderWidth, clearMagnitude, clearAngle, region))
    return 0;
  const XYImages im{dX, dY, magnitude, angle, edgelMap, region, TruncatedThresholds(low, high), subpixel};
  KeptEdgels kept(seedList);
  ForEachExaminedPixel(dX, dY, magnitude, region, [&](std::int64_t x, std::int64_t y) {
    if (magnitude.At(x, y) > im.thresholds.low) ExamineCandidate(im, x, y, kept);
  });
  return kept.Finish();
}

std::int64_t DetectContourEdgelsXYFloat(const ImagePlane<float>& dX, const ImagePlane<float>& dY,
                                        const ImagePlane<float>& magnitude, const ImagePlane<float>& angle,
                                        const ImagePlane<float>& edgelMap, SeedList& seedList, double low, double high,
                                        bool subpixel, std::uint64_t borderWidth, bool clearMagnitude,
                                        bool clearAngle) {
  InnerRegion region{};
  if (!PrepareRun(dX, dY, magnitude, angle, edgelMap, seedList, borderWidth, clearMagnitude, clearAngle, region))
    return 0;
  const FloatThresholds t = SingleThresholds(low, high);
  constexpr double kUnitsPerRadian = 40.74366543152521;  // 128/pi

  KeptEdgels kept(seedList);
  ForEachExaminedPixel(dX, dY, magnitude, region, [&](std::int64_t x, std::int64_t y) {
    const float m = magnitude.At(x, y);
    if (m <= t.low) return;  // a NaN magnitude is a candidate, never kept
    const double theta = std::atan2(static_cast<double>(dY.At(x, y)), static_cast<double>(dX.At(x, y)));
    // In (0, 256]: a gradient exactly along +x gives 256.
    const auto a = static_cast<float>(theta >= 0.0 ? 256.0 - theta * kUnitsPerRadian : theta * -kUnitsPerRadian);
    angle.At(x, y) = a;
    const AheadBehind v = InterpolateAheadBehind(magnitude, x, y, a);
    if (!(m >= v.ahead && m > v.behind)) return;
    float value = 65.0f;
    if (subpixel) {
      // The vertex of the parabola through the square roots, toward the value ahead.
      const double root = std::sqrt(static_cast<double>(m));
      const double behind = std::sqrt(static_cast<double>(v.behind));
      const double ahead = std::sqrt(static_cast<double>(v.ahead));
      value = ToSingle(128.0 / (((root - behind) + root) - ahead + 1.1920928955078125e-07) * (root - behind) + 1.0);
    }
    kept.Keep(edgelMap.At(x, y), value, m > t.high);
  });
  return kept.Finish();
}

namespace {

// The magnitude rows of one band when the run keeps no magnitude image: a
// window of consecutive image rows, addressed by image row through the plane
// like the whole image would be. When the next row would fall past its end,
// the two rows the examined row still needs move to its start.
class MagnitudeWindow {
 public:
  // Rows from firstRow on: a window of as many rows as fit the budget, whatever the
  // band's height, so that every band of an image allocates a window of one size
  // and the room the last band gave back fits the next. The bands of a split, one
  // window on every thread, keep fewer rows than an image examined whole; the rows
  // then move more often.
  MagnitudeWindow(std::int64_t width, std::int64_t firstRow, bool split)
      : pitch_((width + 15) / 16 * 16),
        rows_(split ? std::clamp<std::int64_t>(kSplitBytes / (2 * pitch_), 8, 32)
                    : std::clamp<std::int64_t>(kBytes / (2 * pitch_), 4, 32)),
        storage_(new std::uint16_t[static_cast<std::size_t>(rows_ * pitch_)]),
        first_(firstRow) {
    Place();
  }

  const ImagePlane<std::uint16_t>& Plane() const { return plane_; }

  // Room for image row y, rows y - 2 and y - 1 kept.
  void Reach(std::int64_t y) {
    if (y - first_ < rows_) return;
    std::copy_n(plane_.Row(y - 2), 2 * pitch_, storage_.get());
    first_ = y - 2;
    Place();
  }

 private:
  // A few rows that stay in the second-level cache of the thread, whatever the width.
  static constexpr std::int64_t kBytes = 96 * 1024;
  static constexpr std::int64_t kSplitBytes = 16 * 1024;

  void Place() { plane_ = {storage_.get() - first_ * pitch_, pitch_, pitch_, 0}; }

  std::int64_t pitch_;
  std::int64_t rows_;
  std::unique_ptr<std::uint16_t[]> storage_;
  std::int64_t first_;
  ImagePlane<std::uint16_t> plane_;
};

// The vector forms' bands: magnitude rows and candidate columns eight or
// sixteen lanes at a time, each candidate examined by the scalar rule (or, in
// the 256-bit form, decided sixteen lanes at a time by the same rule), row by
// row. Without a magnitude image each band keeps the rows it reads in a window
// of its own, and computes the rows it shares with its neighbours itself.
//
// The angle plane may lie over the X derivative's storage and the map over the Y
// derivative's, row y of each in the first bytes of row y of the derivative (the same
// pitch in bytes), when nothing reads the derivatives after detection. A row's angles
// then wait in a row of the band's own until the row's derivatives have been read, and
// only then go to the kept pixels, the only ones read after detection; a map row is
// cleared once the row's derivatives have been read, before any of its edgels is kept.
// A band never reads the derivatives of a row another band examines: the magnitudes of
// the two rows at each band border (into the magnitude image, or without one into rows
// kept for the border) are computed once, by whichever of the two bands reaches them
// first, before either band examines one of them; the other band waits for them, and
// both take them from there. The split needs no team run of its own for them.
struct DerivativeOverlays {
  bool anglesInX = false;
  bool mapInY = false;
  bool Any() const { return anglesInX || mapInY; }
};

// Room over the X derivative's storage that a split run on a team zeroes for a later
// stage, row y of it inside row y of the derivative (past the angles when they lie there),
// each row once its derivatives are read, while the row is still in the cache of the
// thread that read it. Only when the map lies over the Y derivative too, so that the run
// also writes every row of the map whole.
bool RoomOverX(const ImagePlane<std::uint8_t>& room, const ImagePlane<std::int16_t>& dX, DerivativeOverlays overlays) {
  if (room.data == nullptr || !overlays.anglesInX || !overlays.mapInY) return false;
  const auto* first = reinterpret_cast<const std::uint8_t*>(dX.data);
  const std::int64_t rowBytes = 2 * dX.pitch;
  return room.pitch == rowBytes && room.height <= dX.height && room.width >= 0 && room.data >= first &&
         room.data - first <= 2 * dX.width - room.width && dX.width <= dX.pitch;
}

class XYBandWork final : public EdgelBandWork {
 public:
  XYBandWork(const EdgelRowKernels& rowKernels, const XYImages& im, DerivativeOverlays overlays, std::int64_t minRows,
             const ImagePlane<std::uint8_t>& room)
      : rows_(rowKernels),
        im_(im),
        windowed_(im.magnitude.data == nullptr),
        overlays_(overlays),
        minRows_(minRows),
        room_(RoomOverX(room, im.dX, overlays) ? room : ImagePlane<std::uint8_t>{}) {}

  // Whether the run zeroed every row of the room (see RoomOverX).
  bool RoomZeroed() const {
    return zeroing_ && zeroedBands_.load(std::memory_order_acquire) == static_cast<std::int64_t>(starts_.size()) - 1;
  }

  // A guided split: thick bands first, thin ones last.
  std::int64_t BandCount(std::int64_t parts, std::int64_t threads) const override {
    (void)parts;
    threads_ = threads;
    starts_ = GuidedBandStarts(im_.region.height, threads, minRows_);
    // Only a team's run: a later stage on one thread would not use the room.
    zeroing_ = room_.data != nullptr && threads > 1;
    zeroedBands_.store(0, std::memory_order_relaxed);
    return static_cast<std::int64_t>(starts_.size()) - 1;
  }

  std::int64_t BandPixels(std::int64_t band, std::int64_t bands) const override {
    const BandRows rows = RowsOf(band, bands);
    return (rows.end - rows.first) * im_.region.width;
  }

  // One band (the whole image) examines into the caller's list; the bands of a split
  // into chunks of the store.
  std::int64_t ExamineBand(std::int64_t band, std::int64_t bands, SeedList& seeds) const override {
    ReserveBandSeeds(seeds, BandPixels(band, bands));
    return Examine(band, bands, seeds);
  }
  bool WritesSeedChunks() const override { return true; }
  std::int64_t ExamineBandChunks(std::int64_t band, std::int64_t bands, BandSeedChunks& seeds) const override {
    return Examine(band, bands, seeds);
  }

  // The border rows come from a pool kept with the lent band storage for the next run, when
  // there is one. A border's rows are in use from the moment the first of its two bands
  // asks for them until the second has read them. The bands are claimed in order, so a
  // border in use has a band at work beside it that has still to read it, or lies just
  // below the last band claimed: at most two borders per thread and one more are in
  // use at a time, and mostly about one per thread. So many rows are made here, on the
  // calling thread, before the bands allocate theirs; a band that finds none free makes
  // one, which stays for the next runs.
  void PrepareBands(std::int64_t bands) const override {
    if (windowed_ && !overlays_.Any()) return;
    const auto n = static_cast<std::size_t>(bands);
    borderStates_.reset(new std::atomic<std::uint8_t>[n]);
    for (std::int64_t b = 0; b < bands; ++b) borderStates_[b].store(kBorderAhead, std::memory_order_relaxed);
    if (!windowed_) return;
    borderReads_.reset(new std::atomic<std::uint8_t>[n]);
    for (std::int64_t b = 0; b < bands; ++b) borderReads_[b].store(0, std::memory_order_relaxed);
    borders_.assign(n, nullptr);
    BandSeedStore* store = LentBandStore();
    pool_ = store != nullptr ? &store->Rows() : &ownPool_;
    const std::int64_t width = im_.region.left + im_.region.width;
    pool_->Prepare(std::min(bands - 1, threads_), 2 * width);
  }

 private:
  template <class Seeds>
  std::int64_t Examine(std::int64_t band, std::int64_t bands, Seeds& seeds) const {
    const InnerRegion& r = im_.region;
    const BandRows rows = RowsOf(band, bands);
    const bool mapInY = overlays_.mapInY;
    if (!mapInY) ClearMapRows(rows, band, bands);
    std::optional<MagnitudeWindow> window;
    if (windowed_) window.emplace(r.left + r.width, r.left + rows.first, bands > 1);
    const ImagePlane<std::uint16_t>& magnitude = windowed_ ? window->Plane() : im_.magnitude;
    // Every row's angles in one row: a plane of pitch 0 (a little room past the row's end).
    const bool anglesInX = overlays_.anglesInX;
    std::vector<std::uint8_t> angleRow(anglesInX ? static_cast<std::size_t>(im_.angle.width + 64) : 0);
    const ImagePlane<std::uint8_t> angle =
        anglesInX ? ImagePlane<std::uint8_t>{angleRow.data(), 0, im_.angle.width, im_.angle.height} : im_.angle;
    const XYImages im{im_.dX, im_.dY, magnitude, angle, im_.map, r, im_.thresholds, im_.subpixel};
    // Rows shared with a neighbouring band are computed once, for both bands.
    const auto magnitudeRow = [&](std::int64_t row) {
      if (windowed_) {
        window->Reach(r.left + row);
        if (CopyBorderMagnitudes(rows, band, bands, row, magnitude.Row(r.left + row))) return;
      } else if (IsSharedBandRow(rows, band, bands, row)) {
        // A band of four rows shares them all: the first two with the band above.
        EnsureBorderRows(band > 0 && row < rows.first + 2 ? band : band + 1, bands);
        return;
      }
      MagnitudeRow(im, row);
    };
    magnitudeRow(rows.first);
    magnitudeRow(rows.first + 1);
    // The map rows above the first examined row, once their derivatives are read.
    if (mapInY && band == 0) {
      ClearMap(0, r.left + rows.first + 1);
      ZeroRoom(0, r.left + rows.first + 1);
    }
    // The rows' columns, sums and seeds, left as allocated: every entry read is written
    // first in its row, and only the room the busiest row uses is touched, on every
    // thread of a split.
    const auto width = static_cast<std::size_t>(r.width);
    const std::unique_ptr<std::int32_t[]> columnRoom(new std::int32_t[width]);
    std::int32_t* const columns = columnRoom.get();
    BasicKeptEdgels<Seeds> kept(seeds);
    // Rows of a block or more are decided sixteen lanes at a time where the
    // width has that form.
    const bool decided = rows_.xyKeptColumns != nullptr && r.width - 2 >= 16;
    const std::unique_ptr<std::int32_t[]> upper(decided ? new std::int32_t[width] : nullptr);
    const std::unique_ptr<std::int32_t[]> lower(decided ? new std::int32_t[width] : nullptr);
    const std::unique_ptr<void*[]> rowSeeds(decided ? new void*[width] : nullptr);
    bool whole = true;  // every examined row done
    for (std::int64_t row = rows.first + 1; row <= rows.end - 2; ++row) {
      if (calculation_probe::ShouldEnd(row - rows.first - 1)) {
        whole = false;
        break;
      }
      magnitudeRow(row + 1);
      const std::int64_t y = r.left + row;
      if (decided) {
        const std::int64_t n = KeptColumns(im, y, columns, upper.get(), lower.get());
        if (mapInY) ClearMap(y, y + 1);
        KeepDecidedRow(rows_, im, y, columns, upper.get(), lower.get(), n, rowSeeds.get(), kept);
        PlaceAngles(angleRow, y, columns, n);
        ZeroRoom(y, y + 1);
        continue;
      }
      const std::int64_t n = CandidateColumns(im, y, columns);
      if (mapInY) {
        // Every candidate's angle first, while the row's derivatives are whole.
        for (std::int64_t i = 0; i < n; ++i) CandidateAngle(im, columns[i], y);
        ClearMap(y, y + 1);
        for (std::int64_t i = 0; i < n; ++i) {
          const std::int64_t x = columns[i];
          DecideCandidate<KeepBandEdgel<BasicKeptEdgels<Seeds>>>(im, x, y, im.angle.At(x, y), kept);
        }
      } else {
        for (std::int64_t i = 0; i < n; ++i)
          ExamineCandidate<KeepBandEdgel<BasicKeptEdgels<Seeds>>>(im, columns[i], y, kept);
      }
      PlaceAngles(angleRow, y, columns, n);
      ZeroRoom(y, y + 1);
    }
    // The map rows below the last examined row, once their derivatives are read.
    if (mapInY && band == bands - 1) {
      ClearMap(r.left + rows.end - 1, im_.map.height);
      ZeroRoom(r.left + rows.end - 1, im_.map.height);
    }
    if (whole && zeroing_) zeroedBands_.fetch_add(1, std::memory_order_acq_rel);
    return kept.Count();
  }

  BandRows RowsOf(std::int64_t band, std::int64_t bands) const {
    return bands <= 1 ? BandRows{0, im_.region.height} : GuidedBandRows(starts_, band);
  }

  // The states of a border's rows: none has been computed, one band computes them, done.
  static constexpr std::uint8_t kBorderAhead = 0;
  static constexpr std::uint8_t kBorderUnderWay = 1;
  static constexpr std::uint8_t kBorderDone = 2;

  // The magnitudes of the first two rows of band `band` (from the second on), the
  // last two of the band above, once they are computed: the first of the two bands
  // to ask computes them, the other waits the short while that takes.
  void EnsureBorderRows(std::int64_t band, std::int64_t bands) const {
    std::atomic<std::uint8_t>& state = borderStates_[band];
    if (state.load(std::memory_order_acquire) == kBorderDone) return;
    std::uint8_t ahead = kBorderAhead;
    if (state.compare_exchange_strong(ahead, kBorderUnderWay, std::memory_order_acquire)) {
      ComputeBorderRows(band, bands);
      state.store(kBorderDone, std::memory_order_release);
      return;
    }
    while (state.load(std::memory_order_acquire) != kBorderDone) std::this_thread::yield();
  }

  void ComputeBorderRows(std::int64_t band, std::int64_t bands) const {
    const BandRows rows = RowsOf(band, bands);
    if (windowed_) {
      // The band's first two rows, the last two of the band above.
      const InnerRegion& r = im_.region;
      std::uint16_t* border = pool_->Take();
      for (std::int64_t k = 0; k < 2; ++k) {
        const std::int64_t y = r.left + rows.first + k;
        rows_.squaredMagnitudeRow(im_.dX.Row(y) + r.left, im_.dY.Row(y) + r.left, border + k * (r.left + r.width) + r.left,
                                  r.width);
      }
      borders_[static_cast<std::size_t>(band)] = border;
      return;
    }
    MagnitudeRow(im_, rows.first);
    MagnitudeRow(im_, rows.first + 1);
  }

  // Copies into `to` (indexed by image column) the magnitudes of a band's row kept for
  // its border, computed once they are asked for: the row the band above examines, and
  // the one the band below examines, when the angles or the map lie over a derivative.
  // False, with nothing copied, for any other row. The second of the two bands to copy
  // its row of a border gives the border's rows back to the pool.
  bool CopyBorderMagnitudes(const BandRows& rows, std::int64_t band, std::int64_t bands, std::int64_t row,
                            std::uint16_t* to) const {
    if (!overlays_.Any() || bands <= 1) return false;
    std::int64_t border = band, k = 0;
    if (band < bands - 1 && row == rows.end - 1) {
      border = band + 1;
      k = 1;
    } else if (band == 0 || row != rows.first) {
      return false;
    }
    EnsureBorderRows(border, bands);
    const InnerRegion& r = im_.region;
    const auto b = static_cast<std::size_t>(border);
    std::uint16_t* kept = borders_[b];
    std::copy_n(kept + k * (r.left + r.width) + r.left, r.width, to + r.left);
    if (borderReads_[b].fetch_add(1, std::memory_order_acq_rel) == 1) pool_->Give(kept);
    return true;
  }

  // With the angles over the X derivative: the angles of the columns of image row y
  // from the band's row into the angle plane, once the row's derivatives are read.
  void PlaceAngles(const std::vector<std::uint8_t>& angleRow, std::int64_t y, const std::int32_t* columns,
                   std::int64_t n) const {
    if (!overlays_.anglesInX) return;
    std::uint8_t* out = im_.angle.Row(y);
    for (std::int64_t i = 0; i < n; ++i) out[columns[i]] = angleRow[static_cast<std::size_t>(columns[i])];
  }

  // The map rows only this band writes: the rows it examines, and the image's
  // first (last) rows for the first (last) band; a whole image clears the whole map.
  void ClearMapRows(const BandRows& rows, std::int64_t band, std::int64_t bands) const {
    const ImagePlane<std::uint8_t> map = im_.map;
    if (bands <= 1) {
      FillPlane<std::uint8_t>(map, 0);
      return;
    }
    const std::int64_t top = im_.region.left;
    ClearMap(band == 0 ? 0 : top + rows.first + 1, band == bands - 1 ? map.height : top + rows.end - 1);
  }

  // Rows [first, end) of the room to zero, when the run zeroes it.
  void ZeroRoom(std::int64_t first, std::int64_t end) const {
    if (!zeroing_) return;
    for (std::int64_t y = first; y < std::min(end, room_.height); ++y)
      std::fill_n(room_.Row(y), room_.width, std::uint8_t{0});
  }

  // Map rows [first, end), whole.
  void ClearMap(std::int64_t first, std::int64_t end) const {
    const ImagePlane<std::uint8_t> map = im_.map;
    for (std::int64_t y = first; y < end; ++y) std::fill_n(map.Row(y), map.width, std::uint8_t{0});
  }

  void MagnitudeRow(const XYImages& im, std::int64_t row) const {
    const InnerRegion& r = im.region;
    const std::int64_t y = r.left + row;
    rows_.squaredMagnitudeRow(im.dX.Row(y) + r.left, im.dY.Row(y) + r.left, im.magnitude.Row(y) + r.left, r.width);
  }

  // Examined columns of image row y whose magnitude is above the low threshold.
  std::int64_t CandidateColumns(const XYImages& im, std::int64_t y, std::int32_t* columns) const {
    const InnerRegion& r = im.region;
    if (im.thresholds.low >= 65535) return 0;
    const auto threshold = static_cast<std::uint16_t>(im.thresholds.low + 1);
    return rows_.columnsAtLeast(im.magnitude.Row(y), r.left + 1, r.left + r.width - 1, threshold, columns);
  }

  // Examined columns of image row y that the decided row keeps.
  std::int64_t KeptColumns(const XYImages& im, std::int64_t y, std::int32_t* columns, std::int32_t* upper,
                           std::int32_t* lower) const {
    const InnerRegion& r = im.region;
    if (im.thresholds.low >= 65535) return 0;
    const auto threshold = static_cast<std::uint16_t>(im.thresholds.low + 1);
    const ImagePlane<std::uint16_t>& m = im.magnitude;
    return rows_.xyKeptColumns(im.dX.Row(y), im.dY.Row(y), m.Row(y - 1), m.Row(y), m.Row(y + 1), im.angle.Row(y),
                               r.left + 1, r.left + r.width - 1, threshold, columns, upper, lower);
  }

  const EdgelRowKernels& rows_;
  const XYImages& im_;
  bool windowed_;
  DerivativeOverlays overlays_;
  std::int64_t minRows_;
  mutable std::vector<std::int64_t> starts_;
  mutable std::int64_t threads_ = 1;
  // Per band from the second on: whether the magnitudes of its first two rows are
  // computed, the pool's row that holds them, and how many of the two bands beside the
  // border have read their row of it.
  mutable std::unique_ptr<std::atomic<std::uint8_t>[]> borderStates_;
  mutable std::vector<std::uint16_t*> borders_;
  mutable std::unique_ptr<std::atomic<std::uint8_t>[]> borderReads_;
  mutable BandRowPool* pool_ = nullptr;
  mutable BandRowPool ownPool_;
  // The room to zero (none when it does not lie over the X derivative), whether this run
  // zeroes it, and the bands that examined every row of theirs with it.
  ImagePlane<std::uint8_t> room_;
  mutable bool zeroing_ = false;
  mutable std::atomic<std::int64_t> zeroedBands_{0};
};

// The banded run of either vector width.
std::int64_t RunXYBands(const EdgelRowKernels& rowKernels, const ImagePlane<std::int16_t>& dX,
                        const ImagePlane<std::int16_t>& dY, const ImagePlane<std::uint16_t>& magnitude,
                        const ImagePlane<std::uint8_t>& angle, const ImagePlane<std::uint8_t>& edgelMap,
                        SeedList& seedList, double low, double high, bool subpixel, std::uint64_t borderWidth,
                        bool clearMagnitude, bool clearAngle, const ImagePlane<std::uint8_t>& room = {},
                        bool* roomZeroed = nullptr) {
  if (roomZeroed != nullptr) *roomZeroed = false;
  InnerRegion region{};
  if (!PrepareRun(dX, dY, magnitude, angle, edgelMap, seedList, borderWidth, clearMagnitude, clearAngle, region, true))
    return 0;
  const XYImages im{dX, dY, magnitude, angle, edgelMap, region, TruncatedThresholds(low, high), subpixel};
  // Planes over a derivative's storage, row for row (an angle plane to be cleared is not).
  const auto over = [](const ImagePlane<std::uint8_t>& plane, const ImagePlane<std::int16_t>& derivative) {
    return plane.data != nullptr && static_cast<const void*>(plane.data) == static_cast<const void*>(derivative.data) &&
           plane.pitch == 2 * derivative.pitch;
  };
  const DerivativeOverlays overlays{over(angle, dX) && !clearAngle, over(edgelMap, dY)};
  // An image is split when it is large, has no border and has rows for two bands of
  // a quarter split size (at least two rows each). Its bands are guided: each takes a
  // share of the rows still left, from thick bands claimed first down to bands of a
  // sixteenth of a split size (at least two rows) at the end, so that the threads
  // finish close together, and a thread late for the run or slowed on its band
  // leaves no thick band to the end.
  const std::int64_t split = EdgelSplitSize();
  const XYBandWork work(rowKernels, im, overlays, split / 16, room);
  const std::int64_t h = region.height;
  const std::int64_t parts = std::min(h / std::max<std::int64_t>(split / 4, 1), h / 2);
  if (region.width > split && h > split && borderWidth == 0 && parts > 1) {
    const EnabledCoreSetting enabled;
    const std::int64_t kept = RunEdgelBands(work, parts, seedList);
    if (roomZeroed != nullptr) *roomZeroed = work.RoomZeroed();
    return kept;
  }
  return RunEdgelBands(work, 0, seedList);
}

// The run without a magnitude image that zeroes the room (see RoomOverX).
std::int64_t RunXYBandsZeroing(const EdgelRowKernels& rowKernels, const ImagePlane<std::int16_t>& dX,
                               const ImagePlane<std::int16_t>& dY, const ImagePlane<std::uint8_t>& angle,
                               const ImagePlane<std::uint8_t>& edgelMap, SeedList& seedList, double low, double high,
                               bool subpixel, std::uint64_t borderWidth, const ImagePlane<std::uint8_t>& room,
                               bool& roomZeroed) {
  const ImagePlane<std::uint16_t> noMagnitude{nullptr, 0, dX.width, dX.height};
  return RunXYBands(rowKernels, dX, dY, noMagnitude, angle, edgelMap, seedList, low, high, subpixel, borderWidth, false,
                    false, room, &roomZeroed);
}

}  // namespace

std::int64_t DetectContourEdgelsXYSse2(const ImagePlane<std::int16_t>& dX, const ImagePlane<std::int16_t>& dY,
                                       const ImagePlane<std::uint16_t>& magnitude,
                                       const ImagePlane<std::uint8_t>& angle, const ImagePlane<std::uint8_t>& edgelMap,
                                       SeedList& seedList, double low, double high, bool subpixel,
                                       std::uint64_t borderWidth, bool clearMagnitude, bool clearAngle) {
  return RunXYBands(kEdgelRows128, dX, dY, magnitude, angle, edgelMap, seedList, low, high, subpixel, borderWidth,
                    clearMagnitude, clearAngle);
}

std::int64_t DetectContourEdgelsXYAvx2(const ImagePlane<std::int16_t>& dX, const ImagePlane<std::int16_t>& dY,
                                       const ImagePlane<std::uint16_t>& magnitude,
                                       const ImagePlane<std::uint8_t>& angle, const ImagePlane<std::uint8_t>& edgelMap,
                                       SeedList& seedList, double low, double high, bool subpixel,
                                       std::uint64_t borderWidth, bool clearMagnitude, bool clearAngle) {
  return RunXYBands(kEdgelRows256, dX, dY, magnitude, angle, edgelMap, seedList, low, high, subpixel, borderWidth,
                    clearMagnitude, clearAngle);
}

std::int64_t DetectContourEdgelsXYZeroingSse2(const ImagePlane<std::int16_t>& dX, const ImagePlane<std::int16_t>& dY,
                                              const ImagePlane<std::uint8_t>& angle,
                                              const ImagePlane<std::uint8_t>& edgelMap, SeedList& seedList, double low,
                                              double high, bool subpixel, std::uint64_t borderWidth,
                                              const ImagePlane<std::uint8_t>& room, bool& roomZeroed) {
  return RunXYBandsZeroing(kEdgelRows128, dX, dY, angle, edgelMap, seedList, low, high, subpixel, borderWidth, room,
                           roomZeroed);
}

std::int64_t DetectContourEdgelsXYZeroingAvx2(const ImagePlane<std::int16_t>& dX, const ImagePlane<std::int16_t>& dY,
                                              const ImagePlane<std::uint8_t>& angle,
                                              const ImagePlane<std::uint8_t>& edgelMap, SeedList& seedList, double low,
                                              double high, bool subpixel, std::uint64_t borderWidth,
                                              const ImagePlane<std::uint8_t>& room, bool& roomZeroed) {
  return RunXYBandsZeroing(kEdgelRows256, dX, dY, angle, edgelMap, seedList, low, high, subpixel, borderWidth, room,
                           roomZeroed);
}
