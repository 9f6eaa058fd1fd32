// Chaining: links the edgels that edgel detection marked in the edgel map into
// chains of points and stores every chain as one edge of an edge set.
//
// Hysteresis happens here: only a seed starts a chain, and a chain grows through any
// marked edgel. The walk consumes the map: every edgel put into a chain or dropped
// reads 0 afterwards, so no edgel enters two chains. Chains are written one after the
// other into the set's point buffer and each edge borrows its slice of it; the set's
// edges keep pointing there, so the buffer must not be resized while they exist (the
// engines empty the set before every extraction).
#ifndef ZEDGE_CHAINS_EDGEL_CHAINING_H
#define ZEDGE_CHAINS_EDGEL_CHAINING_H

#include <cstdint>
#include <functional>
#include <span>

#include "zav_platform.h"
#include "result/edge_set.h"

// Bias-correction table of a correction class.
struct SubpixelCorrectionTable;

// Chaining methods, numbered from 0 (the setting minus 1).
enum ChainingMethod : uint32_t {
  kChainFast = 0,
  kChainMaxMagnitude = 1,
  kChainNearestMagnitude = 2,
  kChainNearestAngle = 3,
  kChainDirectional = 4,
  kChainDirMaxMagnitude = 5,
  kChainDirNearestMagnitude = 6,
  kChainDirNearestAngle = 7,
};

// Correction class of integer points; every other class gives sub-pixel points.
inline constexpr int32_t kIntegerPoints = -1;

// One image plane in host memory: element (x, y) is at data + y * pitch + x elements.
// The map decides the mode: 32-bit float elements when float_mode, else 8-bit map and
// angle elements and 16-bit magnitudes.
struct ChainingPlanes {
  void* map = nullptr;
  const void* angle = nullptr;
  const void* magnitude = nullptr;  // read only by the guided methods
  int64_t pitch = 0;                // elements per row of the map
  int64_t width = 0;
  int64_t height = 0;
  bool float_mode = false;
  int64_t magnitude_pitch = 0;  // elements per row of the magnitudes; 0: the map's pitch
  int64_t angle_pitch = 0;      // elements per row of the angles; 0: the map's pitch
  bool border_clear = false;    // set when no element of the map's first and last rows and columns is marked
};

// Elements per row of the angle plane.
inline int64_t AnglePitch(const ChainingPlanes& planes) {
  return planes.angle_pitch != 0 ? planes.angle_pitch : planes.pitch;
}

// The seeds: addresses of their map elements, in the order detection visited them.
using SeedAddresses = std::span<void* const>;

// Chains on image planes in host memory; returns the set's live-edge count afterwards.
// forward_neighbours: 1 forward neighbourhood, 0 all neighbours. edgel_count: the
// number of edgels detection marked (it sizes the point buffer).
int64_t ChainEdgels(SeedAddresses seeds, const ChainingPlanes& planes, int64_t edgel_count, EdgeSet& set,
                    uint32_t forward_neighbours, uint32_t method, int32_t correction_class, uint8_t single_band,
                    const SubpixelCorrectionTable* table);

// ChainEdgels over the seeds of `lists` taken one after the other, as over the one list
// they make: the banded walk reads them where they lie; any other walk chains the one
// list `merge` answers, called only then.
int64_t ChainEdgelLists(std::span<const SeedAddresses> lists, const std::function<SeedAddresses()>& merge,
                        const ChainingPlanes& planes, int64_t edgel_count, EdgeSet& set, uint32_t forward_neighbours,
                        uint32_t method, int32_t correction_class, uint8_t single_band,
                        const SubpixelCorrectionTable* table);

// Entry of the extraction engines: looks up the correction table of the class and
// chains the map, angle and magnitude buffers of the core library. Returns the set's
// live-edge count (0 and nothing chained when the map cannot be read).
int64_t SelectSubpixelCorrection(SeedAddresses seeds, ZavId map, ZavId angle, ZavId magnitude, int64_t edgel_count,
                                 EdgeSet& set, uint8_t single_band, uint32_t forward_neighbours, uint32_t method,
                                 int32_t correction_class);

// The correction table of a class, or none (classes -1, 0, 15, 16 and outside 1 to 17
// never have one).
const SubpixelCorrectionTable* FindSubpixelCorrectionTable(int32_t correction_class);

// Drops the middle point of every corner whose two chain neighbours lie in touching
// pixels, so a diagonal run does not zig-zag; works in place on the record's edgels.
void RemoveStaircaseCorners(EdgeRecord& edge);

#endif
