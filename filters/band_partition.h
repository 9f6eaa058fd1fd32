// Bands of an image for the worker team: whole rows for the row passes, or
// strips of whole columns, starting on aligned columns, for the column passes.
//
// A dispatcher keeps two partitions on its stack for one call: initialise,
// set the mode and the per-axis parameters, ask CountBands, set the band count
// (the number of workers started), build, let the band tasks read band
// (i AND indexMask), free. Up to eight bands live inside the partition; more go
// to heap blocks that later builds reuse while the capacity does not grow.
#pragma once

#include <cstdint>

// One array of band values (starts or sizes). Entries point into `inlineRoom`
// (capacity up to 8) or into `heapBlock`; both null before the first build.
struct BandArray {
  std::int64_t* entries = nullptr;
  void* heapBlock = nullptr;
  std::int64_t inlineRoom[8];
};

// mode 0 splits the rows (Y); any other value splits the columns (X).
inline constexpr std::int32_t kBandSplitRows = 0;
inline constexpr std::int32_t kBandSplitColumns = 2;

struct BandPartition {
  BandPartition() = default;
  // The entries may point into the object itself: it never moves.
  BandPartition(const BandPartition&) = delete;
  BandPartition& operator=(const BandPartition&) = delete;

  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t minimumBandSize[2] = {1, 1};  // X, Y
  std::int64_t alignment[2] = {1, 1};        // X, Y
  std::int64_t bandCount = 1;
  std::int32_t mode = kBandSplitRows;
  std::uint64_t indexMask = 0;
  std::uint64_t capacity = 0;
  BandArray rowStarts;
  BandArray rowCounts;
  BandArray columnStarts;
  BandArray columnCounts;
};

// One band as a task reads it.
struct Band {
  std::int64_t rowStart;
  std::int64_t rowCount;
  std::int64_t columnStart;
  std::int64_t columnCount;
};

// Stores the lengths; one band, parameters 1, mode 0, no storage.
BandPartition& InitBandPartition(BandPartition& partition, std::int64_t width, std::int64_t height);

// Bands the split axis can hold so that each is at least its minimum size on
// an aligned start; at least 1.
std::int64_t CountBands(const BandPartition& partition);

// Sizes the arrays to the band count rounded up to a power of two and fills
// them for bandCount bands (at least 1).
void BuildBandPartition(BandPartition& partition);

// Band (index AND indexMask): an index is always taken modulo the capacity.
Band LookUpBand(const BandPartition& partition, std::int64_t index);

// Releases the heap blocks; the partition may then be dropped.
void FreeBandPartition(BandPartition& partition);
