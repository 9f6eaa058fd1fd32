// The images of a chain of line passes that runs through one work image: the source and
// the destination described, and a work image of the source's size, owned for the
// chain's lifetime; the subtraction between two passes; the block of a Deriche band
// kernel narrowed to one band.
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

// out = out - source over the source's size (exact in 16 bits for an 8-bit grey level x
// 128).
template <typename D, typename S>
void SubtractInPlace(const PassImage<D>& out, const PassImage<S>& source) {
  for (std::int64_t y = 0; y < source.height; ++y) {
    D* row = out.host + y * out.pitch;
    const S* in = source.host + y * source.pitch;
    for (std::int64_t x = 0; x < source.width; ++x) {
      row[x] = static_cast<D>(row[x] - static_cast<D>(in[x]));
    }
  }
}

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
