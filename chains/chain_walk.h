// The chain walk that every chaining method shares: the start of a chain at a seed,
// its two halves, the point makers and the storing of the edge. A method supplies only
// its step rule (previous pixel, current pixel) -> next pixel or kNoPixel.
#ifndef ZEDGE_CHAINS_CHAIN_WALK_H
#define ZEDGE_CHAINS_CHAIN_WALK_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "chains/edgel_chaining.h"
#include "chains/subpixel_bias_correction.h"
#include "edgels/edgel_tables.h"
#include "framework/calculation_probe.h"
#include "result/edge_set.h"

inline constexpr int64_t kNoPixel = -1;  // no pixel: the walk ends

// Plain sub-pixel points. 8-bit map: the offset lies along the angle taken modulo half
// a turn; the products are exact integers, and the constant is slightly below 2^-19, as
// the stored results have it.
inline EdgePoint MakePlainSubpixelPoint(uint8_t code, uint8_t angle, int64_t col, int64_t row) {
  const int b = code;
  const int a = angle >= 128 ? angle - 128 : angle;
  return {double(col) + static_cast<double>(CosTable[a] * (b - 65)) * kOffsetCodeScale,
          double(row) + static_cast<double>(SinTable[a] * (65 - b)) * kOffsetCodeScale};
}

// Float map: the angle is used over the full turn, not reduced; 0.0078124 (not 1/128)
// is the scale the stored results were made with.
inline EdgePoint MakePlainSubpixelPoint(float code, float angle, int64_t col, int64_t row) {
  const double b = code;
  const double t = static_cast<double>(angle) * kAngleUnitRadians;
  return {double(col) + std::cos(t) * (b - 65.0) * kFloatOffsetScale,
          double(row) + std::sin(t) * (65.0 - b) * kFloatOffsetScale};
}

// Row of the neighbour tables for a last move (dx, dy): (dy + 1) * 3 + (dx + 1).
inline int MoveIndexOf(int64_t move, int64_t pitch) {
  const int64_t dy = move > 1 ? 1 : (move < -1 ? -1 : 0);
  const int64_t dx = move - dy * pitch;
  return static_cast<int>((dy + 1) * 3 + (dx + 1));
}

// A map position with its column and row, carried along the walk so that no point needs
// a division by the pitch.
struct WalkPixel {
  int64_t p = kNoPixel;
  int64_t col = 0;
  int64_t row = 0;
};

// The 8-neighbour `to` of a pixel (the pitch is at least 3, so the move tells its row).
inline WalkPixel NeighbourPixel(const WalkPixel& from, int64_t to, int64_t pitch) {
  const int64_t move = to - from.p;
  const int64_t dy = move > 1 ? 1 : (move < -1 ? -1 : 0);
  return {to, from.col + (move - dy * pitch), from.row + dy};
}

// The map, the angles and the points of one chaining call (the set's point buffer, or
// the part of it that one lane of the banded walk writes), in one element type.
template <class Element>
class ChainWalker {
 public:
  ChainWalker(const ChainingPlanes& planes, EdgePoint* points, int32_t correction_class,
              const SubpixelCorrectionTable* table)
      : map_(static_cast<Element*>(planes.map)),
        angle_(static_cast<const Element*>(planes.angle)),
        pitch_(planes.pitch),
        angle_pitch_(AnglePitch(planes)),
        points_(points),
        integer_points_(correction_class == kIntegerPoints),
        table_(table) {}

  bool Marked(int64_t p) const { return map_[p] != Element{0}; }
  // An 8-bit map is written only where it is marked: walks over separate parts of one
  // map then never write the same element, even an unmarked one between them.
  void Erase(int64_t p) {
    if constexpr (sizeof(Element) == 1) {
      if (map_[p] != Element{0}) map_[p] = Element{0};
    } else {
      map_[p] = Element{0};
    }
  }
  int64_t Pitch() const { return pitch_; }
  int MoveIndex(int64_t move) const { return MoveIndexOf(move, pitch_); }

  // Second pixel Q of a chain from seed p, moving the start p off an L corner when
  // needed; kNoPixel when the seed starts no chain.
  int64_t FindChainStart(WalkPixel& start) {
    const int64_t p = start.p;
    const int64_t w = pitch_;
    auto m = [&](int dx, int dy) { return Marked(p + dx + dy * w); };
    // A corner of a fully marked 2 x 2 block.
    if ((m(+1, 0) && ((m(0, -1) && m(+1, -1)) || (m(0, +1) && m(+1, +1)))) ||
        (m(-1, 0) && ((m(0, -1) && m(-1, -1)) || (m(0, +1) && m(-1, +1))))) {
      return kNoPixel;
    }
    // A diagonal neighbour: the two 4-neighbours touching it would form a triangle.
    struct Offset {
      int dx;
      int dy;
    };
    static constexpr std::array<std::array<Offset, 3>, 4> kDiagonals = {{
        {{{+1, +1}, {0, +1}, {+1, 0}}},
        {{{-1, +1}, {0, +1}, {-1, 0}}},
        {{{-1, -1}, {0, -1}, {-1, 0}}},
        {{{+1, -1}, {0, -1}, {+1, 0}}},
    }};
    for (const auto& d : kDiagonals) {
      if (!m(d[0].dx, d[0].dy)) continue;
      Erase(p + d[1].dx + d[1].dy * w);
      Erase(p + d[2].dx + d[2].dy * w);
      return p + d[0].dx + d[0].dy * w;
    }
    // A 4-neighbour; at an L corner the start moves to the other arm.
    int64_t other = 0;  // offset of the new start, 0 when the start stays
    int64_t q = kNoPixel;
    if (m(+1, 0)) {
      q = p + 1;
      if (m(0, -1)) {
        other = -w;
      } else if (m(0, +1)) {
        other = w;
      }
    } else if (m(0, +1)) {
      q = p + w;
      if (m(-1, 0)) other = -1;
    } else if (m(-1, 0)) {
      q = p - 1;
      if (m(0, -1)) other = -w;
    } else if (m(0, -1)) {
      q = p - w;
    }
    if (q != kNoPixel && other != 0) {
      Erase(p);
      start = NeighbourPixel(start, p + other, w);
    }
    return q;
  }

  // The walk has just found pixel p, which it emits two steps later: its angle is
  // fetched meanwhile, so that the point need not wait for it.
  void Found(const WalkPixel& pixel) const {
    if (!integer_points_) __builtin_prefetch(angle_ + pixel.row * angle_pitch_ + pixel.col);
  }

  // Writes the point of a pixel at index i of the points and erases the pixel.
  void Emit(const WalkPixel& pixel, int64_t i) {
    const int64_t col = pixel.col;
    const int64_t row = pixel.row;
    EdgePoint point{double(col), double(row)};
    if (!integer_points_) {
      const Element angle = angle_[row * angle_pitch_ + col];
      point = table_ != nullptr ? MakeCorrectedPoint(map_[pixel.p], angle, col, row, *table_)
                                : MakePlainSubpixelPoint(map_[pixel.p], angle, col, row);
    }
    points_[i] = point;
    Erase(pixel.p);
  }

  // Moves the points [first, end) down to index to (to <= first).
  void MoveDown(int64_t first, int64_t end, int64_t to) { std::copy(points_ + first, points_ + end, points_ + to); }

 private:
  Element* map_;
  const Element* angle_;
  int64_t pitch_;
  int64_t angle_pitch_;
  EdgePoint* points_;
  bool integer_points_;
  const SubpixelCorrectionTable* table_;
};

// The map position of a seed in rows 1 to height - 2, or kNoPixel (also for an address
// outside the map or between its elements).
template <class Element>
int64_t SeedElement(void* const address, const ChainingPlanes& planes) {
  const auto at = reinterpret_cast<uintptr_t>(address);
  const auto origin = reinterpret_cast<uintptr_t>(planes.map);
  if (at < origin || (at - origin) % sizeof(Element) != 0) return kNoPixel;
  const uintptr_t element = (at - origin) / sizeof(Element);
  const auto pitch = static_cast<uintptr_t>(planes.pitch);
  if (element < pitch || element >= pitch * static_cast<uintptr_t>(planes.height - 1)) return kNoPixel;
  return static_cast<int64_t>(element);
}

// The seed at map position p (from SeedElement) with its column and row, or kNoPixel
// outside the map's interior (whose walk would read outside the map).
inline WalkPixel InteriorSeed(int64_t p, const ChainingPlanes& planes) {
  if (p == kNoPixel) return {};
  const int64_t row = p / planes.pitch;
  const int64_t col = p - row * planes.pitch;
  if (col < 1 || col >= planes.width - 1) return {};
  return {p, col, row};
}

// Whether the walk over the seeds should end at seed `visited`: the probe is asked only
// at the seeds it tests, so the other seeds cost no call.
inline bool WalkShouldEnd(int64_t visited) {
  return visited % calculation_probe::kItemsPerTest == 0 && calculation_probe::ShouldEnd(visited);
}

// What the walk of one seed gave.
inline constexpr int64_t kNoRoomLeft = -1;  // the walk over the seeds ends

// Walks the chain of the seed at map position seed (from SeedElement) with one step rule
// into the walker's points [w, ...), of which there are n (the edgel count), and answers its
// point count: 0 when the seed starts no chain (used or erased by an earlier chain, or
// without a neighbour), kNoRoomLeft when the buffer is full (an edgel count below the
// marked edgels). The first half of a chain is staged at the top of the points before it
// moves down behind the finished chains.
template <class Element, class Step>
int64_t WalkSeedChain(int64_t seed, const ChainingPlanes& planes, int64_t n, ChainWalker<Element>& walker,
                      Step& step, int64_t w) {
  if (seed == kNoPixel) return 0;
  // Most seeds were used by an earlier chain: this test comes before the column's.
  if (!walker.Marked(seed)) return 0;
  WalkPixel p = InteriorSeed(seed, planes);
  if (p.p == kNoPixel) return 0;
  if (w >= n) return kNoRoomLeft;  // no room left (an edgel count below the marked edgels)

  const int64_t q = walker.FindChainStart(p);
  if (q == kNoPixel) {
    walker.Erase(p.p);
    return 0;
  }
  const int64_t pitch = walker.Pitch();
  const WalkPixel start_q = NeighbourPixel(p, q, pitch);
  // First half, away from the start. Each pixel is emitted only after the step out
  // of its successor has been taken. The staged and finished points never meet while
  // the edgel count bounds the marked edgels; a smaller count ends the half early
  // instead of overwriting finished chains.
  int64_t k = n - 1;
  WalkPixel previous = p;
  WalkPixel current = start_q;
  while (current.p != kNoPixel && k > w) {
    const int64_t next = step(previous.p, current.p);
    const WalkPixel found = next != kNoPixel ? NeighbourPixel(current, next, pitch) : WalkPixel{};
    if (next != kNoPixel) walker.Found(found);
    walker.Emit(previous, k);
    --k;
    previous = current;
    current = found;
  }
  walker.Emit(previous, k);
  const int64_t staged = n - k;
  walker.MoveDown(k, n, w);
  int64_t j = w + staged;
  // Second half, the other way from the start: the step out of P' whose last move
  // reverses the chain's first step (P' itself is erased; only its neighbours matter).
  const int64_t r1 = step(q, p.p);
  if (r1 != kNoPixel && j < n) {
    previous = NeighbourPixel(p, r1, pitch);
    const int64_t second = step(p.p, r1);
    current = second != kNoPixel ? NeighbourPixel(previous, second, pitch) : WalkPixel{};
    while (current.p != kNoPixel && j < n - 1) {
      const int64_t next = step(previous.p, current.p);
      const WalkPixel found = next != kNoPixel ? NeighbourPixel(current, next, pitch) : WalkPixel{};
      if (next != kNoPixel) walker.Found(found);
      walker.Emit(previous, j);
      ++j;
      previous = current;
      current = found;
    }
    walker.Emit(previous, j);
    ++j;
  }
  return j - w;
}

// Chains every seed with one step rule and stores one edge per chain. n is the edgel
// count: the point buffer already holds n points, and the walker writes them.
template <class Element, class Step>
void WalkChains(SeedAddresses seeds, const ChainingPlanes& planes, int64_t n, EdgeSet& set,
                ChainWalker<Element>& walker, Step step) {
  PointBuffer& buffer = GetPointBuffer(set);
  int64_t w = 0;  // write position behind the finished chains
  int64_t visited = 0;
  for (void* const address : seeds) {
    // A calculation past its deadline keeps none of the chains: it ends here.
    if (WalkShouldEnd(visited++)) break;
    const int64_t count = WalkSeedChain(SeedElement<Element>(address, planes), planes, n, walker, step, w);
    if (count == kNoRoomLeft) break;
    if (count == 0) continue;
    NewEdgeAdoptingSlice(set, buffer.data() + w, count);
    w += count;
  }
}

#endif
