// Root of every object that turns a source image into derivative images: the
// shared settings, the processor-feature flags, the working source copy, and
// the border-clearing and kernel-noise-gain services.
#include "gradient/derivative_operator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "framework/heap_memory.h"
#include "platform/core/zav_core.h"

namespace {

// The order must match the ProcessorFlag indices, because ReadProcessorFlags stores answer k in
// flag k.
constexpr std::int64_t kProcessorItems[4] = {ZAV_SYS_CPU_SSE2, ZAV_SYS_CPU_SSSE3, ZAV_SYS_CPU_SSE41, ZAV_SYS_CPU_AVX2};

// Attribute bits under which the bands of a multi-band source may be usable in place.
constexpr std::int64_t kPlanarBandsBit = 0x40000;
constexpr std::int64_t kPackedBandsBit = 0x4000;

// Attribute of the temporary kernel buffers of the measured gains.
constexpr std::int64_t kKernelBufferAttribute = 0x400010;

std::int64_t Inquire(ZavId buffer, std::int64_t item) { return ZavBufferInquire(buffer, item, nullptr); }

// Any comparison with NaN is false, so the negated test catches NaN, which value < 0.0 would let
// through.
bool IsNegativeOrNan(double value) { return !(value >= 0.0); }

struct KernelSums {
  double absolute = 0.0;
  double squares = 0.0;
};

// Each tap is widened to double before it is squared, so 16-bit taps cannot overflow. The pitch
// counts taps, not bytes.
template <typename Tap>
void AddIntegerTaps(const void* host, std::int64_t pitch, std::int64_t sizeX, std::int64_t sizeY, KernelSums& sums) {
  const Tap* taps = static_cast<const Tap*>(host);
  for (std::int64_t y = 0; y < sizeY; ++y) {
    for (std::int64_t x = 0; x < sizeX; ++x) {
      const double v = taps[y * pitch + x];
      sums.absolute += std::fabs(v);
      sums.squares += v * v;
    }
  }
}

void AddFloatTaps(const void* host, std::int64_t pitch, std::int64_t sizeX, std::int64_t sizeY, KernelSums& sums) {
  const float* taps = static_cast<const float*>(host);
  for (std::int64_t y = 0; y < sizeY; ++y) {
    for (std::int64_t x = 0; x < sizeX; ++x) {
      const float v = taps[y * pitch + x];
      sums.absolute += std::fabs(static_cast<double>(v));
      // The square is a single-precision product.
      const float square = v * v;
      sums.squares += square;
    }
  }
}

}  // namespace

// The parent has to be asked for before the image is freed, and the view goes before the buffer it
// lies on. The comparison with image prevents a second free when a buffer names itself as its
// parent.
void FreeImageAndParent(ZavId image) {
  if (image == 0) {
    return;
  }
  const ZavId parent = Inquire(image, ZAV_BUFFER_PARENT);
  ZavBufferFree(image);
  if (parent != 0 && parent != image) {
    ZavBufferFree(parent);
  }
}

// external records who owns the slot: 1 for a caller's image, 0 for an own one. The slot's own
// image must not be passed as given, because it would be freed before being stored.
void AdoptGivenImage(ZavId given, ZavId& slot, std::uint8_t& external) {
  if (given != 0) {
    if (slot != 0 && external == 0) {
      FreeImageAndParent(slot);
    }
    slot = given;
    external = 1;
  } else if (external != 0) {
    // The borrowed image is forgotten, not freed; it still belongs to the caller.
    slot = 0;
    external = 0;
  }
}

DerivativeOperator::DerivativeOperator(ZavId onSystem, double x, double y)
    : system(onSystem), smoothnessX(x), smoothnessY(IsNegativeOrNan(y) ? x : y) {
  ReadProcessorFlags(processorFeatures, system);
}

DerivativeOperator::~DerivativeOperator() = default;

std::int64_t DerivativeOperator::WriteKernelImage(ZavId, std::int64_t) { return 0; }

// The root ignores the requested minimums and accepts null for either size.
std::int64_t DerivativeOperator::KernelSize(std::int64_t, std::int64_t, std::int64_t* sizeX, std::int64_t* sizeY,
                                            std::int64_t, std::int64_t) {
  if (sizeX != nullptr) {
    *sizeX = 3;
  }
  if (sizeY != nullptr) {
    *sizeY = 3;
  }
  return 3;
}

void DerivativeOperator::SetSmoothness(double x, double y, double newScale) {
  smoothnessX = x;
  smoothnessY = IsNegativeOrNan(y) ? x : y;
  scale = newScale;
}

void DerivativeOperator::ReadProcessorFlags(ProcessorFlags& flags, ZavId onSystem) {
  for (int k = 0; k < 4; ++k) {
    // Any answer other than Z_DISABLE counts as the feature being present.
    flags[k] = ZavSystemInquire(onSystem, kProcessorItems[k], nullptr) != Z_DISABLE ? 1 : 0;
  }
}

// A borrowed source is only forgotten; the buffer is freed just when ownsSourceCopy says it is a
// copy made here.
void DerivativeOperator::ReleaseSourceCopy() {
  if (ownsSourceCopy != 0 && source != 0) {
    ZavBufferFree(source);
  }
  source = 0;
  ownsSourceCopy = 0;
}

// The old copy must go first: PrepareSourceImage sets ownsSourceCopy again for a new copy, and the
// old id would be lost. With no image, the source is cleared but the recorded size stays.
bool DerivativeOperator::SetSourceImage(ZavId image) {
  ReleaseSourceCopy();
  if (image == 0) {
    return false;
  }
  const std::int64_t newWidth = Inquire(image, ZAV_BUFFER_SIZE_X);
  const std::int64_t newHeight = Inquire(image, ZAV_BUFFER_SIZE_Y);
  source = image;
  source = PrepareSourceImage(image, ZAV_DEFAULT_SYSTEM);
  const std::uint8_t singleBand = (source != 0 && Inquire(source, ZAV_BUFFER_BANDS) == 1) ? 1 : 0;
  // The comparison has to run before the fields below are overwritten. Going from three bands to
  // one at equal size also counts as a change, and so does a failed copy.
  const bool same = source != 0 && newWidth == width && newHeight == height && singleBand == singleBandSource;
  sizeChanged = same ? 0 : 1;
  width = newWidth;
  height = newHeight;
  singleBandSource = singleBand;
  // A failed copy still answers true: the first derivative pass then fails.
  return true;
}

// Besides returning a copy, this sets ownsSourceCopy, so the caller has to keep the result in
// source for ReleaseSourceCopy to free it. An image returned as it is leaves the flag alone.
ZavId DerivativeOperator::PrepareSourceImage(ZavId image, ZavId onSystem) {
  const std::int64_t bands = Inquire(image, ZAV_BUFFER_BANDS);
  const std::int64_t sizeX = Inquire(image, ZAV_BUFFER_SIZE_X);
  const std::int64_t sizeY = Inquire(image, ZAV_BUFFER_SIZE_Y);
  const std::int64_t type = Inquire(image, ZAV_BUFFER_TYPE);
  ZavId copy = 0;
  if (bands == 1) {
    if (Inquire(image, ZAV_BUFFER_IN_PLACE) != 0) {
      return image;
    }
    copy = ZavBufferAlloc2d(onSystem, sizeX, sizeY, type, ZAV_ATTR_PROC, nullptr);
  } else {
    const std::int64_t attributes = Inquire(image, ZAV_BUFFER_FORMAT);
    if ((attributes & kPlanarBandsBit) != 0 && (attributes & kPackedBandsBit) == 0) {
      // Each band is tested through a temporary child, which is freed at once, even when it ends
      // the loop. One band that cannot be used in place, or has no child, forces a copy of the
      // whole image.
      bool everyBandInPlace = true;
      for (std::int64_t band = 0; band < bands && everyBandInPlace; ++band) {
        const ZavId child = ZavBufferChildColor(image, band, nullptr);
        everyBandInPlace = child != 0 && Inquire(child, ZAV_BUFFER_IN_PLACE) != 0;
        if (child != 0) {
          ZavBufferFree(child);
        }
      }
      if (everyBandInPlace) {
        return image;
      }
    }
    copy = ZavBufferAllocColor(onSystem, bands, sizeX, sizeY, type, ZAV_ATTR_PROC, nullptr);
  }
  if (copy == 0) {
    return 0;
  }
  ZavBufferCopy(image, copy);
  // Set only once the copy exists, so a failed allocation never leaves a claim of ownership.
  ownsSourceCopy = 1;
  return copy;
}

// The width is unsigned, so a negative value passed in becomes huge and clears the whole image.
void DerivativeOperator::ClearImageBorder(ZavId image, std::uint64_t borderWidth) const {
  const std::uint64_t w = borderWidth;
  const auto sizeX = static_cast<std::uint64_t>(Inquire(image, ZAV_BUFFER_SIZE_X));
  const auto sizeY = static_cast<std::uint64_t>(Inquire(image, ZAV_BUFFER_SIZE_Y));
  // w >= size is tested first so that 2w cannot wrap.
  if (w == 0 || w >= sizeX || w >= sizeY || 2 * w >= sizeX || 2 * w >= sizeY) {
    ZavBufferClear(image, 0.0);
    return;
  }
  const auto W = static_cast<std::int64_t>(sizeX);
  const auto H = static_cast<std::int64_t>(sizeY);
  const auto b = static_cast<std::int64_t>(w);
  // The side strips leave out the rows of top and bottom, so no pixel is cleared twice. For a 10 x
  // 8 image and a border of 2, top and bottom are 10 x 2 and the sides are 2 x 4, starting at row
  // 2.
  const std::int64_t strips[4][4] = {
      {0, 0, W, b},              // top
      {0, H - b, W, b},          // bottom
      {0, b, b, H - 2 * b},      // left
      {W - b, b, b, H - 2 * b},  // right
  };
  for (const auto& strip : strips) {
    // Clearing the child writes into the image itself, as it is a view. A strip whose child cannot
    // be created keeps its old pixels.
    const ZavId child = ZavBufferChild2d(image, strip[0], strip[1], strip[2], strip[3], nullptr);
    if (child != 0) {
      ZavBufferClear(child, 0.0);
      ZavBufferFree(child);
    }
  }
}

// Dividing by the squared absolute sum makes the gain independent of the kernel's scale: taps 1 2
// 1 give 6 / 16 = 0.375, and 2 4 2 give 24 / 64, the same.
double DerivativeOperator::KernelNoiseGain(ZavId kernel) const {
  if (kernel == 0) {
    return 0.0;
  }
  const std::int64_t sizeX = Inquire(kernel, ZAV_BUFFER_SIZE_X);
  const std::int64_t sizeY = Inquire(kernel, ZAV_BUFFER_SIZE_Y);
  const std::int64_t pitch = Inquire(kernel, ZAV_BUFFER_PITCH);
  const std::int64_t type = Inquire(kernel, ZAV_BUFFER_TYPE);
  const std::int64_t address = Inquire(kernel, ZAV_BUFFER_HOST_ADDRESS);
  const void* host = reinterpret_cast<const void*>(static_cast<std::intptr_t>(address));
  KernelSums sums;
  if (host != nullptr) {
    switch (type) {
      case ZAV_8U: AddIntegerTaps<std::uint8_t>(host, pitch, sizeX, sizeY, sums); break;
      case ZAV_16U: AddIntegerTaps<std::uint16_t>(host, pitch, sizeX, sizeY, sums); break;
      case ZAV_8S: AddIntegerTaps<std::int8_t>(host, pitch, sizeX, sizeY, sums); break;
      case ZAV_16S: AddIntegerTaps<std::int16_t>(host, pitch, sizeX, sizeY, sums); break;
      case ZAV_32F: AddFloatTaps(host, pitch, sizeX, sizeY, sums); break;
      default: break;
    }
  }
  // An unsupported type or an empty kernel has no taps: 0 / 0.
  if (sums.absolute == 0.0) {
    return std::nan("");
  }
  return sums.squares / (sums.absolute * sums.absolute);
}

// The answer and image differ only in the padded case, where image is a view on the returned
// parent. FreeImageAndParent on image releases both.
ZavId AllocatePaddedDerivativeImage(const DerivativeOperator& op, ZavId& image, std::int64_t bands, std::int64_t width,
                         std::int64_t height, std::int64_t type) {
  const auto allocate = [bands, type](std::int64_t sizeX, std::int64_t sizeY) {
    return bands == 1 ? ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, sizeX, sizeY, type, ZAV_ATTR_PROC, nullptr)
                      : ZavBufferAllocColor(ZAV_DEFAULT_SYSTEM, bands, sizeX, sizeY, type, ZAV_ATTR_PROC, nullptr);
  };
  // Rows rounded up to a multiple of 16 pixels, worked in double as the vector passes expect.
  const double padded = std::trunc(static_cast<double>(width) * 0.0625 + 0.9375) * 16.0;
  // A width of 100 gives trunc(6.25 + 0.9375) * 16 = 112 and is padded; 96 gives 96 and takes the
  // plain path.
  if (op.padDerivativeWidth != 0 && padded != static_cast<double>(width)) {
    image = 0;
    const ZavId parent = allocate(static_cast<std::int64_t>(padded), height);
    if (parent == 0) {
      return 0;
    }
    // The view starts at the parent's origin, so its rows keep the padded spacing while its size
    // is the one asked for.
    const ZavId child = ZavBufferChild2d(parent, 0, 0, width, height, nullptr);
    if (child == 0) {
      // Without a view the caller gets no id to free, so the parent is released here.
      ZavBufferFree(parent);
      return 0;
    }
    image = child;
    return parent;
  }
  image = allocate(width, height);
  return image;
}

// Size and taps come from the virtual KernelSize and WriteKernelImage, so the gain follows the
// derived operator. Both must be given the same output, or the taps would not fit the buffer.
double DerivativeOperator::MeasuredKernelGain(std::int64_t output) {
  std::int64_t kernelWidth = 3;
  std::int64_t kernelHeight = 3;
  KernelSize(output, 16, &kernelWidth, &kernelHeight, 3, 3);
  // An override may answer less than the requested minimum, so the lower bound of 3 is applied
  // again.
  kernelWidth = std::max<std::int64_t>(kernelWidth, 3);
  kernelHeight = std::max<std::int64_t>(kernelHeight, 3);
  const ZavId kernel = ZavBufferAlloc2d(system, kernelWidth, kernelHeight, ZAV_16S, kKernelBufferAttribute, nullptr);
  if (kernel == 0) {
    FatalMemoryError(kBufferMemoryExhaustedText);
  }
  WriteKernelImage(kernel, output);
  const double gain = KernelNoiseGain(kernel);
  ZavBufferFree(kernel);
  return gain;
}
