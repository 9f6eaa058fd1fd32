// Column collection shared by the row primitives of the 128-bit and 256-bit
// edgel forms. Each of those translation units is compiled for its own
// instruction set, so these helpers have internal linkage: every unit keeps
// its own copy and no copy built for the wider set can stand in for another.
#pragma once

#include <cstdint>

namespace {

// Appends x + i for every set bit i of `bits`, lowest first.
std::int64_t AppendColumns(std::uint32_t bits, std::int64_t x, std::int32_t* columns) {
  std::int64_t n = 0;
  while (bits != 0) {
    columns[n++] = static_cast<std::int32_t>(x + __builtin_ctz(bits));
    bits &= bits - 1;
  }
  return n;
}

// Walks [first, end), end - first >= Lanes, in blocks of `Lanes` columns; the
// last block is moved left to end at `end` and only its lanes beyond the
// previous block count, so nothing right of `end` is read. `block` answers the
// lane bits (bit i for column x + i) of the block at x.
template <int Lanes, class Block>
std::int64_t CollectColumns(std::int64_t first, std::int64_t end, std::int32_t* columns, Block&& block) {
  std::int64_t n = 0;
  std::int64_t x = first;
  for (; x + Lanes <= end; x += Lanes) n += AppendColumns(block(x), x, columns + n);
  if (x < end) {
    const std::int64_t last = end - Lanes;
    const std::uint32_t fresh = ~((std::uint32_t{1} << (x - last)) - 1);
    n += AppendColumns(block(last) & fresh, last, columns + n);
  }
  return n;
}

// Columns of a row shorter than a block: its pixels and their neighbours in
// the three rows are copied into blocks of Lanes + 2 values (zero beyond the
// row) and the lanes past the row masked out. `block` takes the three copied
// rows, each at its first pixel, and answers the lane bits.
template <int Lanes, class T, class Block>
std::int64_t CollectShortRowColumns(const T* above, const T* row, const T* below, std::int64_t first, std::int64_t end,
                                    std::int32_t* columns, Block&& block) {
  if (end <= first) return 0;
  const std::int64_t count = end - first;
  T a[Lanes + 2] = {}, r[Lanes + 2] = {}, b[Lanes + 2] = {};
  for (std::int64_t k = 0; k < count + 2; ++k) {
    a[k] = above[first - 1 + k];
    r[k] = row[first - 1 + k];
    b[k] = below[first - 1 + k];
  }
  const std::uint32_t bits = block(a + 1, r + 1, b + 1) & ((std::uint32_t{1} << count) - 1);
  return AppendColumns(bits, first, columns);
}

}  // namespace
