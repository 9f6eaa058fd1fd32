// The row primitives of the vector edgel forms, written once over a vector
// width. Each including translation unit supplies `Ops` for its instruction
// set (lane count, loads, unsigned at-least comparison, lane bits, the squared
// magnitude of one block) and is compiled for that set alone, so everything
// here has internal linkage: every unit keeps its own copy and no copy built
// for a wider set can stand in for another.
//
// A row that is not a multiple of the lane count long ends with one more block
// that overlaps the previous one: overlapping lanes get the same values again
// (magnitudes) or are masked out (columns), so nothing right of the row is
// read or written.
#pragma once

#include <cstdint>

#include "edgels/edgel_tables.h"

namespace {

// The pretest masks as plain data, so that no library code is called from a
// unit built for a wider instruction set.
constexpr std::uint8_t kRingMasks[8] = {RingTestMasks[0], RingTestMasks[1], RingTestMasks[2], RingTestMasks[3],
                                        RingTestMasks[4], RingTestMasks[5], RingTestMasks[6], RingTestMasks[7]};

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
// previous block count. `block` answers the lane bits (bit i for column
// x + i) of the block at x.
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

template <class Ops>
void SquaredMagnitudeRow(const std::int16_t* dx, const std::int16_t* dy, std::uint16_t* m, std::int64_t count) {
  if (count < Ops::kLanes) {
    for (std::int64_t i = 0; i < count; ++i) {
      const std::int64_t s = (std::int64_t{dx[i]} * dx[i] + std::int64_t{dy[i]} * dy[i]) >> 6;
      m[i] = static_cast<std::uint16_t>(s < 32767 ? s : 32767);
    }
    return;
  }
  std::int64_t i = 0;
  for (; i + Ops::kLanes <= count; i += Ops::kLanes) Ops::SquaredMagnitudeBlock(dx + i, dy + i, m + i);
  if (i < count)
    Ops::SquaredMagnitudeBlock(dx + count - Ops::kLanes, dy + count - Ops::kLanes, m + count - Ops::kLanes);
}

template <class Ops>
std::int64_t ColumnsAtLeast(const std::uint16_t* row, std::int64_t first, std::int64_t end, std::uint16_t threshold,
                            std::int32_t* columns) {
  if (end - first < Ops::kLanes) {
    std::int64_t n = 0;
    for (std::int64_t x = first; x < end; ++x)
      if (row[x] >= threshold) columns[n++] = static_cast<std::int32_t>(x);
    return n;
  }
  const auto t = Ops::Splat(threshold);
  return CollectColumns<Ops::kLanes>(
      first, end, columns, [&](std::int64_t x) { return Ops::LaneBits(Ops::AtLeast(Ops::Load(row + x), t)); });
}

// Lane bits of the pixels from p[0] on that pass the low threshold and the
// ring pretest; reads p[-1] .. p[kLanes] of the three rows.
template <class Ops>
std::uint32_t OctantBlockBits(const std::uint16_t* above, const std::uint16_t* row, const std::uint16_t* below,
                              typename Ops::Vector low) {
  using V = typename Ops::Vector;
  const V m = Ops::Load(row);
  const V passesLow = Ops::AtLeast(m, low);
  if (Ops::IsZero(passesLow)) return 0;
  // Ring bits clockwise from NW, in the bit order of the ring code.
  const V ring[8] = {Ops::AtLeast(m, Ops::Load(above - 1)), Ops::AtLeast(m, Ops::Load(above)),
                     Ops::AtLeast(m, Ops::Load(above + 1)), Ops::AtLeast(m, Ops::Load(row + 1)),
                     Ops::AtLeast(m, Ops::Load(below + 1)), Ops::AtLeast(m, Ops::Load(below)),
                     Ops::AtLeast(m, Ops::Load(below - 1)), Ops::AtLeast(m, Ops::Load(row - 1))};
  V pretest = Ops::Zero();
  for (const std::uint8_t mask : kRingMasks) {
    V all = Ops::Ones();
    for (int bit = 0; bit < 8; ++bit)
      if ((mask >> bit) & 1) all = Ops::And(all, ring[bit]);
    pretest = Ops::Or(pretest, all);
  }
  return Ops::LaneBits(Ops::And(passesLow, pretest));
}

template <class Ops>
std::int64_t OctantCandidateColumns(const std::uint16_t* above, const std::uint16_t* row, const std::uint16_t* below,
                                    std::int64_t first, std::int64_t end, std::uint16_t low, std::int32_t* columns) {
  const auto t = Ops::Splat(low);
  if (end - first >= Ops::kLanes) {
    return CollectColumns<Ops::kLanes>(
        first, end, columns, [&](std::int64_t x) { return OctantBlockBits<Ops>(above + x, row + x, below + x, t); });
  }
  if (end <= first) return 0;
  // A row shorter than a block: its pixels and their neighbours copied into
  // one block, the lanes past the row masked out.
  const std::int64_t count = end - first;
  std::uint16_t a[Ops::kLanes + 2] = {}, r[Ops::kLanes + 2] = {}, b[Ops::kLanes + 2] = {};
  for (std::int64_t k = 0; k < count + 2; ++k) {
    a[k] = above[first - 1 + k];
    r[k] = row[first - 1 + k];
    b[k] = below[first - 1 + k];
  }
  const std::uint32_t bits = OctantBlockBits<Ops>(a + 1, r + 1, b + 1, t) & ((std::uint32_t{1} << count) - 1);
  return AppendColumns(bits, first, columns);
}

}  // namespace
