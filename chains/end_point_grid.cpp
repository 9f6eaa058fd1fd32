// The grid of chain ends: sizing, filling, adding and retiring entries.
#include "chains/end_point_grid.h"

#include <algorithm>
#include <cmath>

#include "result/edge_extent.h"
#include "framework/conversions.h"

namespace {

// Sorts the first and last edgel of each included chain into a uniform grid of cells, so that ends
// near a point can be found by cell. Build measures the box of the ends, derives the cell size and
// the table from it, then passes each end to Add. Add and Retire both locate the cell through
// CellOf, which reads the record's current edgels. An end must therefore be retired before its
// record's edgels change, or the lookup may go to another cell or index.
constexpr int64_t kFloatType = 0x48000020;
constexpr int64_t kUnsigned8Type = 8;

// A cell index from a grid coordinate, in double so that coordinates far apart (or the
// indefinite value of a NaN edgel) cannot overflow; held within the table.
int64_t CellIndex(int64_t g, int64_t origin, int64_t size, int64_t count) {
  const double index = std::trunc((static_cast<double>(g) - static_cast<double>(origin)) / static_cast<double>(size));
  if (!(index >= 0.0)) return count > 0 ? 1 : 0;
  // Indices start at 1, which leaves cell 0 as an empty border: origin 10, size 5 and g 22 give
  // trunc(2.4) + 1 = 3. The cap keeps the cast within int64_t.
  return std::min<int64_t>(count - 1, static_cast<int64_t>(std::min(index, 4.0e18)) + 1);
}

// Cell returns a reference, so its empty result has to outlive the call.
const std::vector<ChainEnd> kNoEnds;

}  // namespace

double AngleSamples::At(int64_t gx, int64_t gy) const {
  if (data == nullptr || gx < 0 || gx >= width || gy < 0 || gy >= height) return 0.0;
  // The pitch counts elements, not bytes, since the index is applied after the cast to the element
  // type.
  const int64_t i = gy * pitch + gx;
  return float_elements ? static_cast<double>(static_cast<const float*>(data)[i])
                        : static_cast<double>(static_cast<const uint8_t*>(data)[i]);
}

AngleSamples InquireAngleSamples(ZavId angle_image) {
  AngleSamples s;
  if (angle_image == 0) return s;
  const int64_t type = ZavBufferInquire(angle_image, ZAV_BUFFER_TYPE, nullptr);
  if (type != kFloatType && type != kUnsigned8Type) {
    // Differs from having no image, which stays usable with null data, so ends are still added
    // with angle 0.0.
    s.usable = false;
    return s;
  }
  int64_t address = 0;
  ZavBufferInquire(angle_image, ZAV_BUFFER_HOST_ADDRESS, &address);
  s.data = reinterpret_cast<const void*>(static_cast<uintptr_t>(address));
  s.float_elements = type == kFloatType;
  s.width = ZavBufferInquire(angle_image, ZAV_BUFFER_SIZE_X, nullptr);
  s.height = ZavBufferInquire(angle_image, ZAV_BUFFER_SIZE_Y, nullptr);
  s.pitch = ZavBufferInquire(angle_image, ZAV_BUFFER_PITCH, nullptr);
  if (s.data == nullptr) s.usable = false;
  return s;
}

int64_t GridX(const EdgeRecord& record, const EdgePoint& p) {
  return TruncateToInt64((p.x - 0.5) * record.scale_x + 1.0);
}
int64_t GridY(const EdgeRecord& record, const EdgePoint& p) {
  return TruncateToInt64((p.y - 0.5) * record.scale_y + 1.0);
}

bool IsClosedChain(const EdgeRecord& record) {
  if (record.pixel_edgels.Count() == 0) return false;
  double closed = 0.0;
  IsClosedContour(record, closed);
  return closed == 1.0;
}

void EndPointGrid::Build(EdgePool& pool, double radius, const AngleSamples& angles) {
  int64_t n = 0;
  int64_t min_x = 2147483647, min_y = 2147483647, max_x = -2147483648LL, max_y = -2147483648LL;
  std::vector<EdgeRecord*> records;
  EdgeIterator walker;
  InitEdgeIterator(walker, pool);
  for (bool more = FirstLiveEdge(walker); more; more = NextLiveEdge(walker)) {
    EdgeRecord& r = walker.Current();
    if (r.included == 0 || r.pixel_edgels.Count() == 0) continue;
    ++n;
    records.push_back(&r);
    for (const EdgePoint& p : {r.pixel_edgels[0], r.pixel_edgels[r.pixel_edgels.Count() - 1]}) {
      min_x = std::min(min_x, GridX(r, p));
      max_x = std::max(max_x, GridX(r, p));
      min_y = std::min(min_y, GridY(r, p));
      max_y = std::max(max_y, GridY(r, p));
    }
  }
  InvalidateLiveEdgeCache(walker);
  squared_radius_ = radius * radius;
  radius_ = radius;
  cells_.clear();
  rows_ = columns_ = 0;
  // With no cells, Add and Retire do nothing and Cell returns the empty list.
  if (n == 0) return;  // no end to hold

  // About four cells per chain end, but never smaller than the radius.
  const double s = std::sqrt(4.0 * static_cast<double>(2 * n));
  const double smallest = std::min(std::ceil(radius), 2147483647.0);
  const double span_x = static_cast<double>(max_x) - static_cast<double>(min_x);
  const double span_y = static_cast<double>(max_y) - static_cast<double>(min_y);
  // For 50 chains s is sqrt(400) = 20, so a span of 1000 gives cells 50 wide at radius 10, but 80
  // wide at radius 80. A cell at least as wide as the radius lets the 3 x 3 block cover the whole
  // search distance.
  cell_width_ = SaturatingTruncate<int64_t>(std::max(std::ceil(span_x / s), smallest));
  cell_height_ = SaturatingTruncate<int64_t>(std::max(std::ceil(span_y / s), smallest));
  cell_width_ = std::max<int64_t>(cell_width_, 1);
  cell_height_ = std::max<int64_t>(cell_height_, 1);
  origin_x_ = min_x;
  origin_y_ = min_y;
  // Span 1000 with cells of 50 gives 20 + 3 = 23 rows. The farthest end lands in row 21, so rows 0
  // and 22 stay as borders.
  rows_ = SaturatingTruncate<int64_t>(std::ceil(span_y / static_cast<double>(cell_height_))) + 3;
  columns_ = SaturatingTruncate<int64_t>(std::ceil(span_x / static_cast<double>(cell_width_))) + 3;
  cells_.assign(static_cast<size_t>(rows_ * columns_), {});

  if (!angles.usable) return;  // an angle image that cannot be sampled: nothing is linked
  for (EdgeRecord* r : records) {
    // A chain of one edgel is entered twice, both times with index 0.
    for (const int64_t index : {int64_t{0}, r->pixel_edgels.Count() - 1}) {
      const EdgePoint& p = r->pixel_edgels[index];
      Add({r, r, index, 0, angles.At(GridX(*r, p), GridY(*r, p))});
    }
  }
}

void EndPointGrid::CellOf(const ChainEnd& end, int64_t& column, int64_t& row) const {
  const EdgeRecord& r = *end.chain_record;
  const EdgePoint& p = r.pixel_edgels[end.edgel_index];
  column = CellIndex(GridX(r, p), origin_x_, cell_width_, columns_);
  row = CellIndex(GridY(r, p), origin_y_, cell_height_, rows_);
}

const std::vector<ChainEnd>& EndPointGrid::Cell(int64_t column, int64_t row) const {
  // Lets a caller scan the neighbours of a border cell without its own range checks.
  if (column < 0 || column >= columns_ || row < 0 || row >= rows_) return kNoEnds;
  return cells_[static_cast<size_t>(row * columns_ + column)];
}

void EndPointGrid::Add(const ChainEnd& end) {
  if (cells_.empty() || IsClosedChain(*end.chain_record)) return;
  int64_t column = 0, row = 0;
  CellOf(end, column, row);
  cells_[static_cast<size_t>(row * columns_ + column)].push_back(end);
}

void EndPointGrid::Retire(const ChainEnd& end) {
  if (cells_.empty()) return;
  int64_t column = 0, row = 0;
  CellOf(end, column, row);
  for (ChainEnd& e : cells_[static_cast<size_t>(row * columns_ + column)]) {
    // Skipping retired entries matters for a one-edgel chain, whose two entries match alike: each
    // call retires one of them.
    if (e.retired == 0 && e.chain_record == end.chain_record && e.edgel_index == end.edgel_index) {
      e.retired = 1;
      return;
    }
  }
}
