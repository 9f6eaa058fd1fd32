// The chain walk shared by the chaining methods, the Fast method in both
// neighbourhoods, the point makers and the removal of staircase corners.
#include "chains/edgel_chaining.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "edgels/edgel_tables.h"
#include "framework/conversions.h"

namespace {

constexpr int64_t kNone = -1;  // no pixel: the walk ends

struct Offset {
  int dx;
  int dy;
};

// Candidates per last move, in order of preference. Row r is the last move
// (dx, dy) with r = (dy + 1) * 3 + (dx + 1); the centre row is never used.
using NeighbourTable = std::array<std::array<Offset, 7>, 9>;

// All neighbours except the previous pixel.
constexpr NeighbourTable kAllNeighbours = {{
    {{{0, -1}, {-1, 0}, {-1, -1}, {+1, -1}, {-1, +1}, {+1, 0}, {0, +1}}},   // (-1, -1)
    {{{+1, 0}, {-1, 0}, {0, -1}, {+1, -1}, {-1, -1}, {+1, +1}, {-1, +1}}},  // (0, -1)
    {{{0, -1}, {+1, 0}, {+1, -1}, {+1, +1}, {-1, -1}, {-1, 0}, {0, +1}}},   // (+1, -1)
    {{{0, -1}, {0, +1}, {-1, 0}, {-1, -1}, {-1, +1}, {+1, -1}, {+1, +1}}},  // (-1, 0)
    {{}},                                                                   // centre
    {{{0, +1}, {0, -1}, {+1, 0}, {+1, +1}, {+1, -1}, {-1, -1}, {-1, +1}}},  // (+1, 0)
    {{{0, +1}, {-1, 0}, {-1, +1}, {-1, -1}, {+1, +1}, {0, -1}, {+1, 0}}},   // (-1, +1)
    {{{-1, 0}, {+1, 0}, {0, +1}, {-1, +1}, {+1, +1}, {-1, -1}, {+1, -1}}},  // (0, +1)
    {{{0, +1}, {+1, 0}, {+1, +1}, {-1, +1}, {+1, -1}, {0, -1}, {-1, 0}}},   // (+1, +1)
}};
constexpr int kAllNeighbourCount = 7;

// The straight continuation and the neighbours within 90 degrees of it, diagonal
// neighbours first.
constexpr NeighbourTable kForwardNeighbours = {{
    {{{-1, -1}, {+1, -1}, {-1, +1}, {-1, 0}, {0, -1}}},  // (-1, -1)
    {{{-1, -1}, {+1, -1}, {+1, 0}, {-1, 0}, {0, -1}}},   // (0, -1)
    {{{+1, -1}, {+1, +1}, {-1, -1}, {0, -1}, {+1, 0}}},  // (+1, -1)
    {{{-1, +1}, {-1, -1}, {0, -1}, {0, +1}, {-1, 0}}},   // (-1, 0)
    {{}},                                                // centre
    {{{+1, -1}, {+1, +1}, {0, +1}, {0, -1}, {+1, 0}}},   // (+1, 0)
    {{{-1, +1}, {-1, -1}, {+1, +1}, {0, +1}, {-1, 0}}},  // (-1, +1)
    {{{+1, +1}, {-1, +1}, {-1, 0}, {+1, 0}, {0, +1}}},   // (0, +1)
    {{{+1, +1}, {-1, +1}, {+1, -1}, {0, +1}, {+1, 0}}},  // (+1, +1)
}};
constexpr int kForwardNeighbourCount = 5;

// The neighbour lists as element offsets for one map pitch, built once per call.
struct FastNeighbourLists {
  std::array<std::array<int64_t, 7>, 9> offsets{};
  int count = 0;
  bool forward = false;
};

FastNeighbourLists BuildFastNeighbourLists(int64_t pitch, bool forward) {
  const NeighbourTable& table = forward ? kForwardNeighbours : kAllNeighbours;
  FastNeighbourLists lists;
  lists.forward = forward;
  lists.count = forward ? kForwardNeighbourCount : kAllNeighbourCount;
  for (size_t move = 0; move < 9; ++move) {
    if (move == 4) continue;
    for (int c = 0; c < lists.count; ++c) lists.offsets[move][c] = table[move][c].dx + table[move][c].dy * pitch;
  }
  return lists;
}

// The map, the angles and the point buffer of one chaining call, in one element type.
template <class Element>
class ChainWalker {
 public:
  ChainWalker(const ChainingPlanes& planes, std::vector<EdgePoint>& buffer, bool integer_points)
      : map_(static_cast<Element*>(planes.map)),
        angle_(static_cast<const Element*>(planes.angle)),
        pitch_(planes.pitch),
        buffer_(buffer),
        integer_points_(integer_points) {}

  bool Marked(int64_t p) const { return map_[p] != Element{0}; }
  void Erase(int64_t p) { map_[p] = Element{0}; }
  int64_t Pitch() const { return pitch_; }

  // Second pixel Q of a chain from seed p, moving the start p off an L corner when
  // needed; kNone when the seed starts no chain.
  int64_t FindChainStart(int64_t& p) {
    const int64_t w = pitch_;
    auto m = [&](int dx, int dy) { return Marked(p + dx + dy * w); };
    // A corner of a fully marked 2 x 2 block.
    if ((m(+1, 0) && ((m(0, -1) && m(+1, -1)) || (m(0, +1) && m(+1, +1)))) ||
        (m(-1, 0) && ((m(0, -1) && m(-1, -1)) || (m(0, +1) && m(-1, +1))))) {
      return kNone;
    }
    // A diagonal neighbour: the two 4-neighbours touching it would form a triangle.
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
    int64_t q = kNone;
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
    if (q != kNone && other != 0) {
      Erase(p);
      p += other;
    }
    return q;
  }

  // The Fast step: the first marked candidate for the last move; the forward form
  // erases every candidate after it.
  int64_t StepFast(const FastNeighbourLists& lists, int64_t previous, int64_t current) {
    const auto& candidates = lists.offsets[MoveIndex(current - previous)];
    for (int c = 0; c < lists.count; ++c) {
      const int64_t next = current + candidates[c];
      if (!Marked(next)) continue;
      if (lists.forward) {
        for (int e = c + 1; e < lists.count; ++e) Erase(current + candidates[e]);
      }
      return next;
    }
    return kNone;
  }

  // Writes the point of pixel p at buffer index i and erases the pixel.
  void Emit(int64_t p, int64_t i) {
    const int64_t row = p / pitch_;
    const int64_t col = p - row * pitch_;
    buffer_[static_cast<size_t>(i)] =
        integer_points_ ? EdgePoint{double(col), double(row)} : SubpixelPoint(p, col, row);
    Erase(p);
  }

 private:
  // Row of the neighbour tables for the step from a pixel to its neighbour at offset d.
  int MoveIndex(int64_t d) const {
    const int64_t dy = d > 1 ? 1 : (d < -1 ? -1 : 0);
    const int64_t dx = d - dy * pitch_;
    return static_cast<int>((dy + 1) * 3 + (dx + 1));
  }

  EdgePoint SubpixelPoint(int64_t p, int64_t col, int64_t row) const;

  Element* map_;
  const Element* angle_;
  int64_t pitch_;
  std::vector<EdgePoint>& buffer_;
  bool integer_points_;
};

// 8-bit map: the offset lies along the angle taken modulo half a turn. The products
// are exact integers; the constant is slightly below 2^-19, as the stored results have it.
template <>
EdgePoint ChainWalker<uint8_t>::SubpixelPoint(int64_t p, int64_t col, int64_t row) const {
  const int b = map_[p];
  const int a = angle_[p] >= 128 ? angle_[p] - 128 : angle_[p];
  constexpr double kCodeScale = 1.907348632812e-6;
  return {double(col) + static_cast<double>(CosTable[a] * (b - 65)) * kCodeScale,
          double(row) + static_cast<double>(SinTable[a] * (65 - b)) * kCodeScale};
}

// Float map: the angle is used over the full turn, not reduced; 0.0078124 (not 1/128)
// is the scale the stored results were made with.
template <>
EdgePoint ChainWalker<float>::SubpixelPoint(int64_t p, int64_t col, int64_t row) const {
  const double b = map_[p];
  const double t = static_cast<double>(angle_[p]) * 0.02454369260617026;
  return {double(col) + std::cos(t) * (b - 65.0) * 0.0078124, double(row) + std::sin(t) * (65.0 - b) * 0.0078124};
}

// The unmarked border lets the walk read every neighbour without a bounds test; a map
// that breaks the rule (a caller's map, not one from edgel detection) is made to keep it.
template <class Element>
void ClearBorder(const ChainingPlanes& planes) {
  Element* map = static_cast<Element*>(planes.map);
  const int64_t last_row = (planes.height - 1) * planes.pitch;
  for (int64_t x = 0; x < planes.width; ++x) {
    map[x] = Element{0};
    map[last_row + x] = Element{0};
  }
  for (int64_t y = 0; y < planes.height; ++y) {
    map[y * planes.pitch] = Element{0};
    map[y * planes.pitch + planes.width - 1] = Element{0};
  }
}

// The Fast walk over every seed.
template <class Element>
void ChainFast(SeedAddresses seeds, const ChainingPlanes& planes, int64_t n, EdgeSet& set, bool forward,
               bool integer_points) {
  std::vector<EdgePoint>& buffer = GetPointBuffer(set);
  ChainWalker<Element> walker(planes, buffer, integer_points);
  const FastNeighbourLists lists = BuildFastNeighbourLists(planes.pitch, forward);
  auto step = [&](int64_t previous, int64_t current) { return walker.StepFast(lists, previous, current); };
  const auto* base = static_cast<const Element*>(planes.map);
  const int64_t pitch = planes.pitch;

  int64_t w = 0;  // write position behind the finished chains
  for (void* const address : seeds) {
    // A seed outside the map's interior would make the walk read outside the map.
    const auto at = reinterpret_cast<uintptr_t>(address);
    const auto origin = reinterpret_cast<uintptr_t>(base);
    if (at < origin || (at - origin) % sizeof(Element) != 0) continue;
    int64_t p = static_cast<int64_t>((at - origin) / sizeof(Element));
    const int64_t row = p / pitch;
    const int64_t col = p - row * pitch;
    if (row < 1 || row >= planes.height - 1 || col < 1 || col >= planes.width - 1) continue;
    if (!walker.Marked(p)) continue;  // used or erased by an earlier chain
    if (w >= n) break;                // no room left (an edgel count below the marked edgels)

    const int64_t q = walker.FindChainStart(p);
    if (q == kNone) {
      walker.Erase(p);
      continue;
    }
    // First half, away from the start, staged at the top of the buffer. Each pixel is
    // emitted only after the step out of its successor has been taken. The staged and
    // finished points never meet while the edgel count bounds the marked edgels; a
    // smaller count ends the half early instead of overwriting finished chains.
    int64_t k = n - 1;
    int64_t previous = p;
    int64_t current = q;
    while (current != kNone && k > w) {
      const int64_t next = step(previous, current);
      walker.Emit(previous, k);
      --k;
      previous = current;
      current = next;
    }
    walker.Emit(previous, k);
    const int64_t staged = n - k;
    std::copy(buffer.begin() + k, buffer.begin() + n, buffer.begin() + w);
    int64_t j = w + staged;
    // Second half, the other way from the start: the step out of P' whose last move
    // reverses the chain's first step (P' itself is erased; only its neighbours matter).
    const int64_t r1 = step(q, p);
    if (r1 != kNone && j < n) {
      previous = r1;
      current = step(p, r1);
      while (current != kNone && j < n - 1) {
        const int64_t next = step(previous, current);
        walker.Emit(previous, j);
        ++j;
        previous = current;
        current = next;
      }
      walker.Emit(previous, j);
      ++j;
    }
    NewEdgeAdoptingSlice(set, buffer.data() + w, j - w);
    w = j;
  }
}

// Sets the point buffer's count to the edgel count (contents kept).
void SizePointBuffer(std::vector<EdgePoint>& buffer, int64_t n) {
  if (n <= 0) {
    std::vector<EdgePoint>().swap(buffer);
    return;
  }
  buffer.resize(static_cast<size_t>(n));
}

}  // namespace

const SubpixelCorrectionTable* FindSubpixelCorrectionTable(int32_t /*correction_class*/) {
  // The bias-correction tables are not built yet; every class chains with plain
  // sub-pixel points meanwhile.
  return nullptr;
}

int64_t ChainEdgels(SeedAddresses seeds, const ChainingPlanes& planes, int64_t edgel_count, EdgeSet& set,
                    uint32_t forward_neighbours, uint32_t method, int32_t correction_class, uint8_t /*single_band*/,
                    const SubpixelCorrectionTable* /*table*/) {
  std::vector<EdgePoint>& buffer = GetPointBuffer(set);
  SizePointBuffer(buffer, edgel_count);
  const bool usable = planes.map != nullptr && planes.angle != nullptr && planes.width >= 3 && planes.height >= 3 &&
                      planes.pitch >= planes.width && edgel_count > 0;
  // Methods 1 to 7 are the guided methods, not built yet: they follow the Fast walk
  // (with its staircase removal) meanwhile. Other methods and neighbourhoods chain nothing.
  const bool known_method = method <= kChainDirNearestAngle;
  if (usable && known_method && forward_neighbours <= 1) {
    const bool forward = forward_neighbours == 1;
    const bool integer_points = correction_class == kIntegerPoints;
    if (planes.float_mode) {
      ClearBorder<float>(planes);
      ChainFast<float>(seeds, planes, edgel_count, set, forward, integer_points);
    } else {
      ClearBorder<uint8_t>(planes);
      ChainFast<uint8_t>(seeds, planes, edgel_count, set, forward, integer_points);
    }
  }
  if (forward_neighbours == 1 && method != kChainFast) {
    EdgePool& pool = GetEdgePool(set);
    EdgeIterator walker;
    InitEdgeIterator(walker, pool);
    for (bool more = FirstLiveEdge(walker); more && !IsEdgeIteratorAtEnd(walker); more = NextLiveEdge(walker)) {
      RemoveStaircaseCorners(walker.Current());
    }
    InvalidateLiveEdgeCache(walker);
  }
  return GetLiveEdgeCount(set);
}

void RemoveStaircaseCorners(EdgeRecord& edge) {
  EdgelArray& points = edge.pixel_edgels;
  const int64_t n = points.Count();
  if (n < 3) return;
  auto pixel = [](double v) { return TruncateToInt64(v + 0.5); };
  std::vector<EdgePoint> kept;
  kept.reserve(static_cast<size_t>(n));
  kept.push_back(points[0]);
  int64_t i = 1;
  for (; i <= n - 2; ++i) {
    const int64_t dx = WrappingSubtract(pixel(points[i + 1].x), pixel(points[i - 1].x));
    const int64_t dy = WrappingSubtract(pixel(points[i + 1].y), pixel(points[i - 1].y));
    const bool touching = dx != 2 && dx != -2 && dy != 2 && dy != -2;
    if (touching) {
      // Point i is dropped and i + 1 is kept without being a candidate.
      kept.push_back(points[i + 1]);
      ++i;
    } else {
      kept.push_back(points[i]);
    }
  }
  if (i == n - 1) kept.push_back(points[n - 1]);
  const int64_t count = static_cast<int64_t>(kept.size());
  EdgePoint* storage = points.Data();
  std::copy(kept.begin(), kept.end(), storage);
  if (points.Borrowed()) {
    points.Adopt(storage, count);
  } else {
    points.Resize(count);
  }
}
