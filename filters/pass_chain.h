// The images of a chain of line passes that runs through one work image: the source and
// the destination described, and a work image of the source's size, owned for the
// chain's lifetime. Also the block of a Deriche band kernel narrowed to one band.
#pragma once

#include <cstdint>
#include <memory>

#include "filters/band_dispatch.h"
#include "filters/deriche_tile_kernels.h"
#include "filters/kernel_buffer_access.h"
#include "gradient/derivative_operator.h"

// S the source pixel, T the work and destination pixel. Not ok(), with nothing allocated,
// when the images are missing, of another type or the destination is smaller than the
// source; not ok() either when no work image can be had.
template <typename S, typename T>
class PassChain {
 public:
  PassChain(const DerivativeOperator& op, ZavId sourceImage, std::int64_t sourceType, ZavId destination,
            std::int64_t type) {
    if (!DescribePassImage(sourceImage, sourceType, src) || !DescribePassImage(destination, type, dst) ||
        dst.width < src.width || dst.height < src.height) {
      return;
    }
    work_ = std::make_unique<PassWorkImage>(op, src.width, src.height, type);
    ok_ = DescribePassImage(work_->image(), type, mid);
  }
  bool ok() const { return ok_; }

  PassImage<const S> src;
  PassImage<T> dst;
  PassImage<T> mid;

 private:
  std::unique_ptr<PassWorkImage> work_;
  bool ok_ = false;
};

// The block of a Deriche band kernel for one band: from one image into the next, along
// the alpha of its lines, with the shift-only form allowed.
template <typename From, typename To>
DerichePassBlock DericheBandBlock(const From& from, const To& to, const Band& b, double alpha, std::int64_t shift) {
  return DerichePassBlock{BandOrigin(from.host, from.pitch, b),
                          BandOrigin(to.host, to.pitch, b),
                          b.columnCount,
                          b.rowCount,
                          from.pitch,
                          to.pitch,
                          alpha,
                          shift,
                          1};
}
