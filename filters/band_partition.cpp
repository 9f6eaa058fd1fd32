// Bands of an image for the worker team: whole rows for the row passes, or
// strips of whole columns, starting on aligned columns, for the column passes.
#include "filters/band_partition.h"

#include <cstdint>
#include <initializer_list>

#include "filters/shen_line_passes.h"
#include "framework/heap_memory.h"

namespace {

// Cuts an image into bands along one axis, the other axis staying whole, and keeps each band's
// start and size in four parallel arrays. CountBands only gives an upper limit; the caller sets
// bandCount, and BuildBandPartition then sizes the arrays and has SplitBandAxis fill them.
// LookUpBand merely reads, so several threads may call it once the build is done. Mode, sizes and
// alignment must be set between InitBandPartition and the build, and FreeBandPartition comes after
// the last lookup.
bool SplitsRows(const BandPartition& partition) { return partition.mode == kBandSplitRows; }

// First 8-byte-aligned address of a block.
std::int64_t* AlignedEntries(void* block) {
  const auto address = reinterpret_cast<std::uintptr_t>(block);
  // Rounds up to a multiple of 8: an address ending in 9 moves to 16, one already aligned stays.
  return reinterpret_cast<std::int64_t*>((address + 7u) & ~std::uintptr_t{7});
}

void ProvideStorage(BandArray& array, std::uint64_t capacity) {
  if (capacity <= 8) {
    array.heapBlock = nullptr;
    array.entries = AlignedEntries(array.inlineRoom);
    return;
  }
  // The 7 spare bytes leave room for the shift to an aligned start; heapBlock keeps the unshifted
  // address, which is the one to delete.
  array.heapBlock = OperatorNew(static_cast<size_t>(capacity * 8 + 7));
  array.entries = AlignedEntries(array.heapBlock);
}

void ReleaseStorage(BandArray& array) {
  if (array.heapBlock != nullptr) {
    OperatorDelete(array.heapBlock);
  }
  array.heapBlock = nullptr;
  array.entries = nullptr;
}

// The split axis: every band but the last gets base columns (or rows), and
// one alignment unit more while the remainder holds a whole unit, so starts
// stay aligned and the last band takes the unaligned rest.
void SplitBandAxis(std::int64_t length, std::int64_t otherLength, std::int64_t bands, std::int64_t alignment,
                   BandArray& starts, BandArray& sizes, BandArray& otherStarts, BandArray& otherSizes) {
  const std::int64_t al = alignment < 1 ? 1 : alignment;
  const std::int64_t q = length / bands;
  const std::int64_t base = q - q % al;
  // The remainder is always below bands * al, so handing out one unit per band leaves the last
  // less than one unit extra. Length 110 in 3 bands aligned to 8: base 32, remainder 14, sizes 40,
  // 32 and 38, starts 0, 40 and 72.
  std::int64_t rem = length - bands * base;
  std::int64_t sum = 0;
  for (std::int64_t i = 0; i + 1 < bands; ++i) {
    std::int64_t size = base;
    if (rem >= al) {
      size += al;
      rem -= al;
    }
    starts.entries[i] = sum;
    sizes.entries[i] = size;
    sum += size;
  }
  starts.entries[bands - 1] = sum;
  sizes.entries[bands - 1] = base + rem;
  for (std::int64_t i = 0; i < bands; ++i) {
    otherStarts.entries[i] = 0;
    otherSizes.entries[i] = otherLength;
  }
}

}  // namespace

BandPartition& InitBandPartition(BandPartition& partition, std::int64_t width, std::int64_t height) {
  partition.width = width;
  partition.height = height;
  partition.minimumBandSize[0] = partition.minimumBandSize[1] = 1;
  partition.alignment[0] = partition.alignment[1] = 1;
  partition.bandCount = 1;
  partition.mode = kBandSplitRows;
  partition.indexMask = 0;
  partition.capacity = 0;
  // Drops the pointers without freeing, so a partition that still holds heap blocks must go
  // through FreeBandPartition first.
  for (BandArray* array :
       {&partition.rowStarts, &partition.rowCounts, &partition.columnStarts, &partition.columnCounts}) {
    array->entries = nullptr;
    array->heapBlock = nullptr;
  }
  return partition;
}

std::int64_t CountBands(const BandPartition& partition) {
  const int axis = SplitsRows(partition) ? 1 : 0;
  const std::int64_t length = SplitsRows(partition) ? partition.height : partition.width;
  const std::int64_t m = partition.minimumBandSize[axis];
  const std::int64_t al = partition.alignment[axis];
  if (al <= 1 && m <= 1) {
    // An empty axis still counts as one band.
    return length > 1 ? length : 1;
  }
  // The smallest multiple of the alignment that is not below the minimum size.
  const std::int64_t unit = (m - 1) + al - ((m - 1 + al) % al);
  // Minimum 20 with alignment 8 gives unit 24, so 100 columns hold 4 bands; the leftover 4 join
  // the bands when they are split.
  const std::int64_t count = length / unit;
  return count > 1 ? count : 1;
}

void BuildBandPartition(BandPartition& partition) {
  const std::int64_t bands = partition.bandCount < 1 ? 1 : partition.bandCount;
  // Rounds up to a power of two, so that capacity - 1 works as a bit mask: 5 bands give 8, 8 stay
  // 8, 9 give 16.
  const std::uint64_t capacity = std::uint64_t{1} << FloorLog2(2 * static_cast<std::uint64_t>(bands) - 1);
  BandArray* arrays[] = {&partition.rowStarts, &partition.rowCounts, &partition.columnStarts, &partition.columnCounts};
  const bool firstBuild = partition.rowStarts.entries == nullptr;
  if (firstBuild || capacity > partition.capacity) {
    for (BandArray* array : arrays) {
      // Old values need no copying, since the split below rewrites every band.
      ReleaseStorage(*array);
      ProvideStorage(*array, capacity);
    }
  }
  partition.capacity = capacity;
  partition.indexMask = capacity - 1;
  if (SplitsRows(partition)) {
    SplitBandAxis(partition.height, partition.width, bands, partition.alignment[1], partition.rowStarts,
                  partition.rowCounts, partition.columnStarts, partition.columnCounts);
  } else {
    SplitBandAxis(partition.width, partition.height, bands, partition.alignment[0], partition.columnStarts,
                  partition.columnCounts, partition.rowStarts, partition.rowCounts);
  }
}

Band LookUpBand(const BandPartition& partition, std::int64_t index) {
  // Entries from the band count up to the capacity are not filled, so the index must stay below
  // the band count: with 5 bands, index 8 wraps to band 0, but 5 to 7 hold no band.
  const std::uint64_t b = static_cast<std::uint64_t>(index) & partition.indexMask;
  return {partition.rowStarts.entries[b], partition.rowCounts.entries[b], partition.columnStarts.entries[b],
          partition.columnCounts.entries[b]};
}

void FreeBandPartition(BandPartition& partition) {
  for (BandArray* array :
       {&partition.rowStarts, &partition.rowCounts, &partition.columnStarts, &partition.columnCounts}) {
    // Inline entries have no block and keep their pointers.
    if (array->heapBlock != nullptr) {
      OperatorDelete(array->heapBlock);
      array->heapBlock = nullptr;
      array->entries = nullptr;
    }
  }
}
