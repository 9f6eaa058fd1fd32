// The grid of chain ends that gap filling searches: a regular grid over the box of all
// chain ends, each cell holding an entry for every chain start and end that falls in it,
// so the ends near a given end are found in the 3 x 3 block of cells around it.
#ifndef ZEDGE_CHAINS_END_POINT_GRID_H
#define ZEDGE_CHAINS_END_POINT_GRID_H

#include <cstdint>
#include <vector>

#include "result/edge_pool.h"
#include "result/edge_record.h"
#include "zav_platform.h"

// One end of one chain. Entries are never removed: a join that consumes an end retires
// it, and every reader skips retired entries.
struct ChainEnd {
  EdgeRecord* pool_edge = nullptr;     // the record as the pool knows it (deleted through it)
  EdgeRecord* chain_record = nullptr;  // the record whose edgels are read
  int64_t edgel_index = 0;             // 0 the chain's start, count - 1 its end
  uint8_t retired = 0;
  double angle_value = 0.0;  // the angle image at the end's pixel, 0.0 without one
};

// The angle image of a run in host memory: 8-bit unsigned or 32-bit float elements.
struct AngleSamples {
  const void* data = nullptr;  // null: no angle image
  bool float_elements = false;
  int64_t width = 0;
  int64_t height = 0;
  int64_t pitch = 0;
  bool usable = true;  // false for an image of another data type: no end is ever added

  // The value at pixel (gx, gy), 0.0 outside the image.
  double At(int64_t gx, int64_t gy) const;
};

// Reads the angle image's layout from the core library; no image gives no samples.
AngleSamples InquireAngleSamples(ZavId angle_image);

// Column and row of the pixel of an edgel of a record: trunc((v - 0.5) * scale + 1.0).
int64_t GridX(const EdgeRecord& record, const EdgePoint& p);
int64_t GridY(const EdgeRecord& record, const EdgePoint& p);

// True when the record's chain closes on itself (the feature engine's closure rule).
bool IsClosedChain(const EdgeRecord& record);

class EndPointGrid {
 public:
  // Sizes the grid over the ends of the pool's live included records and adds their
  // starts and ends in pool order. radius > 0 in grid units.
  void Build(EdgePool& pool, double radius, const AngleSamples& angles);

  // Adds a copy of the end to its cell, unless its chain is a closed contour.
  void Add(const ChainEnd& end);
  // Retires the first live entry of the end's cell with its record and edgel index.
  void Retire(const ChainEnd& end);

  double SquaredRadius() const { return squared_radius_; }
  double Radius() const { return radius_; }
  int64_t CellWidth() const { return cell_width_; }
  int64_t CellHeight() const { return cell_height_; }
  int64_t Rows() const { return rows_; }
  int64_t Columns() const { return columns_; }

  // The cell of an end's edgel, held within the table.
  void CellOf(const ChainEnd& end, int64_t& column, int64_t& row) const;
  // The entries of a cell in insertion order; a cell outside the table is empty.
  const std::vector<ChainEnd>& Cell(int64_t column, int64_t row) const;

 private:
  std::vector<std::vector<ChainEnd>> cells_;  // row-major
  double squared_radius_ = 0.0;
  double radius_ = 0.0;
  int64_t cell_width_ = 1;
  int64_t cell_height_ = 1;
  int64_t origin_x_ = 0;
  int64_t origin_y_ = 0;
  int64_t rows_ = 0;
  int64_t columns_ = 0;
};

#endif
