// Edgel maps drawn as text for the chaining tests.
#ifndef ZEDGE_TESTS_CHAINS_DRAWN_MAP_H
#define ZEDGE_TESTS_CHAINS_DRAWN_MAP_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "chains/edgel_chaining.h"
#include "result/edge_set.h"

namespace chain_test {

using Pixel = std::pair<int, int>;  // column, row
using Chain = std::vector<Pixel>;

// An 8-bit edgel map drawn as text, every marked pixel with code 65: '.' empty, '#'
// marked with magnitude 50 and angle 0, a digit d marked with magnitude and angle 10 d.
// The seeds are taken in the order given.
struct DrawnMap {
  DrawnMap(const std::vector<std::string>& rows, const std::vector<Pixel>& seed_pixels)
      : width(static_cast<int>(rows[0].size())), height(static_cast<int>(rows.size())) {
    map.assign(static_cast<size_t>(width * height), 0);
    angle.assign(map.size(), 0);
    magnitude.assign(map.size(), 0);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const char c = rows[y][x];
        const size_t i = static_cast<size_t>(y * width + x);
        if (c == '.') continue;
        map[i] = 65;
        magnitude[i] = 50;
        if (c >= '0' && c <= '9') {
          magnitude[i] = static_cast<uint16_t>(10 * (c - '0'));
          angle[i] = static_cast<uint8_t>(10 * (c - '0'));
        }
      }
    }
    for (const Pixel& s : seed_pixels) seeds.push_back(&map[s.second * width + s.first]);
  }

  ChainingPlanes Planes() {
    ChainingPlanes p;
    p.map = map.data();
    p.angle = angle.data();
    p.magnitude = magnitude.data();
    p.pitch = p.width = width;
    p.height = height;
    return p;
  }

  int64_t Marked() const {
    int64_t n = 0;
    for (uint8_t v : map) n += v != 0;
    return n;
  }

  bool IsMarked(Pixel p) const { return map[p.second * width + p.first] != 0; }

  int width;
  int height;
  std::vector<uint8_t> map;
  std::vector<uint8_t> angle;
  std::vector<uint16_t> magnitude;
  std::vector<void*> seeds;
};

// The edges of a set in pool order, as integer pixels.
inline std::vector<Chain> ChainsOf(EdgeSet& set) {
  std::vector<Chain> chains;
  EdgeIterator it;
  InitEdgeIterator(it, GetEdgePool(set));
  for (bool more = FirstLiveEdge(it); more; more = NextLiveEdge(it)) {
    Chain c;
    for (const EdgePoint& p : it.Current().pixel_edgels) {
      EXPECT_EQ(p.x, static_cast<int>(p.x));
      c.push_back({static_cast<int>(p.x), static_cast<int>(p.y)});
    }
    chains.push_back(c);
  }
  InvalidateLiveEdgeCache(it);
  return chains;
}

// Chains the map with integer points; returns the edges in pool order.
inline std::vector<Chain> ChainMap(DrawnMap& drawn, uint32_t forward, EdgeSet& set, int64_t count = -1,
                                   uint32_t method = kChainFast, uint8_t single_band = 1) {
  if (count < 0) count = drawn.Marked();
  const int64_t live =
      ChainEdgels(drawn.seeds, drawn.Planes(), count, set, forward, method, kIntegerPoints, single_band, nullptr);
  std::vector<Chain> chains = ChainsOf(set);
  EXPECT_EQ(live, static_cast<int64_t>(chains.size()));
  return chains;
}

inline std::vector<Chain> ChainMap(DrawnMap& drawn, uint32_t forward, uint32_t method = kChainFast) {
  EdgeSet set;
  return ChainMap(drawn, forward, set, -1, method);
}

}  // namespace chain_test

#endif
