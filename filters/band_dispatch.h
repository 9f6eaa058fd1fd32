// Two line passes of a recursive filter over bands of an image on the worker
// team: a pass along one axis, then a pass along the other over what the first
// wrote. Every recursive filter's vector road runs its derivatives through
// here; the images are the same whether the bands ran on the team or the whole
// image ran on the calling thread, because each pass treats every row (or
// column) on its own and the bands are whole rows (or whole columns).
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "framework/parallel_team.h"
#include "filters/band_partition.h"
#include "framework/filter_kernel_set.h"
#include "filters/shen_band_passes.h"

// What a band task reads: the pass, its block for the whole image, the
// partition it runs over and the filter's kernel set.
struct BandTaskRecord {
  ShenPassEntry entry = nullptr;
  ShenPassBlock block;
  const BandPartition* partition = nullptr;
  const FilterKernelSet* kernels = nullptr;
};

// Band tasks for passes whose source is 8-bit and 16-bit (or absent): the
// block moved to band (part AND index mask) and handed to the pass. Answer 0.
std::int64_t RunBandPass8Bit(std::int64_t unused, std::int32_t part, void* record);
std::int64_t RunBandPass16Bit(std::int64_t unused, std::int32_t part, void* record);

// Strips for the column passes: at least as wide as the pass's smallest block
// and starting on its alignment. `perThread`, when positive, caps the strips of a run that
// counts its row bands and strips each for its own axis at that many per thread.
struct StripShape {
  std::int64_t minimumWidth;
  std::int64_t alignment;
  std::int64_t perThread = 0;
};
inline constexpr StripShape k128BitStrips{16, 8};
inline constexpr StripShape k256BitStrips{32, 16};
// Strips of the chained Shen derivatives on either road: at least 64 columns on 64-column
// starts, at most two per thread. On the team most of a strip's time goes to fetching the
// lines of its rows from the processors that wrote them, so a pass over strips of 32 columns
// costs the team about as much as one over strips of 128; but the fewer the strips, the
// longer the last of them keeps the smoothing passes waiting. 64 columns measured fastest
// on 1 MP images, two per thread kept 16 MP images at the speed of 128-column strips.
inline constexpr StripShape kChainStrips{64, 64, 2};

// Row bands of a pass over rows: starting on multiples of `alignment` rows (all but the last
// a whole number of them), at most `perThread` per thread.
struct RowBandShape {
  std::int64_t alignment = 1;
  std::int64_t perThread = 4;
};
// Row bands of the chained Shen derivatives. The row passes filter sixteen rows at a time
// (eight on the 128-bit road) and hand a band's last rows short of that to narrower forms,
// down to one row at a time, so the bands are whole groups of sixteen rows; and two per
// thread rather than four. On 1 MP images on 15 workers the filter took about 15 % less
// time back to back and about 10 % less after a pause (the alignment about a third of it,
// the fewer, taller bands the rest); 4 and 16 MP images kept their speed within the noise.
inline constexpr RowBandShape kChainRowBands{16, 2};

enum class BandAxis { kRows, kStrips };

struct BandPass {
  ShenPassEntry entry;
  PartCallback task;
  BandAxis bands;
  ShenPassBlock block;
};

// Runs `first` and then `second` over a width x height image: on the worker
// team from the multi-processing module's minimum image area up, otherwise, or
// when no team starts, on the calling thread over the whole image. On the team
// the workers and the calling thread claim the bands of a pass one after the
// other: a few bands per thread, at most the module's maximum number of parts
// when that is positive, and no more bands than the smaller partition holds. `between`, when given, runs on the calling thread
// after every band of `first` has finished and before `second` starts.
void RunTwoBandPasses(const FilterKernelSet& kernels, const BandPass& first, const BandPass& second, std::int64_t width,
                      std::int64_t height, StripShape strips, const std::function<void()>& between = {});

// The two passes of one derivative: `second` reads what `first` wrote.
struct BandPassChain {
  BandPass first;
  BandPass second;
};

// Two chains over two images of one width x height (the X and Y derivatives of one source)
// in one team run. Neither chain may read or write what the other writes. The threads claim
// the bands of a.first, b.first, a.second and b.second in that order, each pass over as many
// bands as its axis holds, up to a few per thread; a band of a second pass starts once every
// band of its own chain's first pass has returned (whatever the other chain's passes have
// done). Under the rules of RunTwoBandPasses otherwise; on the calling thread over the whole
// image a.first, b.first, a.second and b.second.
//
// `rowsDone.done`, when given, runs for every band of b.second, which must be a pass over row
// bands: once that band is done and every band of a.second has returned, so that both images
// are final over the band's rows; with the band and its index (the whole image as band 0 of 1
// on the calling thread). `rowsDone.prepare` runs on the calling thread before, with the
// number of row bands.
struct RowsDone {
  std::function<void(std::int64_t bands)> prepare;
  std::function<void(const Band& band, std::int64_t index)> done;
};
// `rowBands` shapes the row bands of both chains' row passes.
void RunBandPassChains(const FilterKernelSet& kernels, const BandPassChain& a, const BandPassChain& b,
                       std::int64_t width, std::int64_t height, StripShape strips, const RowsDone& rowsDone = {},
                       RowBandShape rowBands = {});

// A pass of any recursive filter over one band: it reads and writes only the rows (or
// the columns) of the band, each line on its own.
struct LineBandPass {
  BandAxis bands;
  std::function<void(const Band& band)> run;
};

// The first pixel of a band of an image.
template <typename T>
T* BandOrigin(T* image, std::int64_t pitch, const Band& band) {
  return image + band.rowStart * pitch + band.columnStart;
}

// An image view (host, width, height, pitch) narrowed to a band.
template <typename Image>
Image BandView(Image image, const Band& band) {
  image.host = BandOrigin(image.host, image.pitch, band);
  image.width = band.columnCount;
  image.height = band.rowCount;
  return image;
}

// Strips of the scalar column passes and of the Deriche 128-bit column kernels: whole
// vectors of eight 16-bit columns.
inline constexpr StripShape kDericheStrips{8, 8};

// Runs the passes one after the other over a width x height image, each over every band
// before the next starts, on the worker team under the same rules as RunTwoBandPasses,
// otherwise on the calling thread over one band covering the whole image.
void RunLineBandPasses(std::span<const LineBandPass> passes, std::int64_t width, std::int64_t height,
                       StripShape strips);
