// The chaining entry, the Fast method in both neighbourhoods and the removal of
// staircase corners.
#include "chains/edgel_chaining.h"

#include "chains/chain_walk.h"
#include "chains/guided_chaining.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "edgels/edgel_tables.h"
#include "framework/conversions.h"

namespace {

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

// The Fast step: the first marked candidate for the last move; the forward form erases
// every candidate after it.
template <class Element>
int64_t StepFast(ChainWalker<Element>& walker, const FastNeighbourLists& lists, int64_t previous, int64_t current) {
  const auto& candidates = lists.offsets[static_cast<size_t>(walker.MoveIndex(current - previous))];
  for (int c = 0; c < lists.count; ++c) {
    const int64_t next = current + candidates[c];
    if (!walker.Marked(next)) continue;
    if (lists.forward) {
      for (int e = c + 1; e < lists.count; ++e) walker.Erase(current + candidates[e]);
    }
    return next;
  }
  return kNoPixel;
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
               int32_t correction_class, const SubpixelCorrectionTable* table) {
  ChainWalker<Element> walker(planes, GetPointBuffer(set), correction_class, table);
  const FastNeighbourLists lists = BuildFastNeighbourLists(planes.pitch, forward);
  WalkChains(seeds, planes, n, set, walker,
             [&](int64_t previous, int64_t current) { return StepFast(walker, lists, previous, current); });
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

int64_t ChainEdgels(SeedAddresses seeds, const ChainingPlanes& planes, int64_t edgel_count, EdgeSet& set,
                    uint32_t forward_neighbours, uint32_t method, int32_t correction_class, uint8_t single_band,
                    const SubpixelCorrectionTable* table) {
  std::vector<EdgePoint>& buffer = GetPointBuffer(set);
  SizePointBuffer(buffer, edgel_count);
  const bool usable = planes.map != nullptr && planes.angle != nullptr && planes.width >= 3 && planes.height >= 3 &&
                      planes.pitch >= planes.width && edgel_count > 0;
  if (usable) {
    if (planes.float_mode) {
      ClearBorder<float>(planes);
    } else {
      ClearBorder<uint8_t>(planes);
    }
    if (method == kChainFast) {
      // Only the two neighbourhoods have lists; any other value chains nothing.
      if (forward_neighbours <= 1) {
        const bool forward = forward_neighbours == 1;
        if (planes.float_mode) {
          ChainFast<float>(seeds, planes, edgel_count, set, forward, correction_class, table);
        } else {
          ChainFast<uint8_t>(seeds, planes, edgel_count, set, forward, correction_class, table);
        }
      }
    } else if (method <= kChainNearestAngle) {
      ChainEdgelsByValue(seeds, planes, edgel_count, set, method, correction_class, single_band, table);
    } else if (method <= kChainDirNearestAngle) {
      ChainEdgelsDirectional(seeds, planes, edgel_count, set, method, correction_class, single_band, table);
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
