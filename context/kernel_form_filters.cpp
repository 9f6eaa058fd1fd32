// Kernel forms of the recursive contour and crest filters.
#include "context/kernel_form_filters.h"

#include <algorithm>
#include <cmath>

#include "context/kernel_filters_3x3.h"
#include "filters/contour_deriche_filter.h"
#include "filters/contour_shen_filter.h"
#include "filters/crest_deriche_filter.h"
#include "filters/crest_shen_filter.h"
#include "framework/heap_memory.h"
#include "platform/core/zav_core.h"

namespace {

// Sizes, builds and caches finite convolution kernels whose contents come from an owned recursive
// filter, the member. A request first checks whether the cached kernel of that output and number
// form still matches the current settings; if not, the size is fitted, a buffer allocated, and the
// member writes the taps. Fitting changes the member's smoothness and the output's truncated flag,
// so the write must directly follow the fit. The half size stored with each output has to agree
// with the kernel the coming pass uses.
constexpr uint64_t kNoSideLimit = 0x7FFFFFFF;
constexpr int64_t kFloatKernelBits = 16;

int64_t IntegerKernelType(uint32_t data_class) { return 0x8000000 | KernelBitsForDataClass(data_class); }

}  // namespace

int64_t KernelBitsForDataClass(uint32_t data_class) {
  switch (data_class) {
    case 0:
    case 1: return 8;
    case 2:
    case 3: return 16;
    case 4:
    case 5: return 32;
    default: return 0;
  }
}

template <class Base, int kOutputs>
KernelFormFilter<Base, kOutputs>::KernelFormFilter(ZavId on_system, DerivativeOperator* member)
    : Base(on_system), member_(member) {}

template <class Base, int kOutputs>
KernelFormFilter<Base, kOutputs>::~KernelFormFilter() {
  // KernelSlot belongs to a base that depends on the template parameter, so it is reached through
  // this->. Slots never built hold 0 and are skipped.
  for (int64_t output = 0; output < kOutputs; ++output) {
    for (const bool float_kernel : {false, true}) {
      ZavId& kernel = this->KernelSlot(output, float_kernel);
      if (kernel != 0) ZavBufferFree(kernel);
      kernel = 0;
    }
  }
  delete member_;
}

template <class Base, int kOutputs>
typename KernelFormFilter<Base, kOutputs>::BuildParameters& KernelFormFilter<Base, kOutputs>::Parameters(
    int64_t output, bool float_kernel) {
  // Integer entries come first: with three outputs, integer output 1 is entry 1 and float output 1
  // is entry 3 + 1 = 4.
  return built_[static_cast<size_t>((float_kernel ? kOutputs : 0) + output)];
}

template <class Base, int kOutputs>
void KernelFormFilter<Base, kOutputs>::GiveMemberSmoothness(double x, double y) {
  member_->SetSmoothness(x, y, this->scale);
}

template <class Base, int kOutputs>
int64_t KernelFormFilter<Base, kOutputs>::KernelSize(int64_t output, int64_t bit_depth, int64_t* size_x,
                                                     int64_t* size_y, int64_t minimum_x, int64_t minimum_y) {
  const int64_t side = FitKernelSize(output, bit_depth, minimum_x, minimum_y);
  if (size_x != nullptr) *size_x = side;
  if (size_y != nullptr) *size_y = side;
  return side;
}

template <class Base, int kOutputs>
int64_t KernelFormFilter<Base, kOutputs>::FitKernelSize(int64_t output, int64_t bit_depth, int64_t minimum_x,
                                                        int64_t minimum_y) {
  // An output the form lacks gets the largest of the two minimums and 3, and neither the member
  // nor a truncated flag is touched.
  if (!HasOutput(output)) return std::max<int64_t>({minimum_x, minimum_y, 3});
  truncated_[Index(output)] = 0;
  GiveMemberSmoothness(this->smoothnessX, this->smoothnessY);
  int64_t side = member_->KernelSize(output, bit_depth, nullptr, nullptr, minimum_x, minimum_y);
  // A limit of 0 means no limit, so the first size is final.
  if (this->maxKernelSize == 0) return std::max<int64_t>(side, 3);
  // Capped before the cast, because a larger unsigned limit would turn negative and no side could
  // fit.
  const auto limit = static_cast<int64_t>(std::min<uint64_t>(this->maxKernelSize, INT64_MAX));
  // Lower both smoothness values in steps of 1.0 until the kernel fits; a smoothness
  // that would reach 0 ends the search.
  for (double step = 1.0; side > limit; step += 1.0) {
    // Each step starts from the filter's own values, not from the previous try: 50 and 2 give 49
    // and 1, then 48 and 0, where the search ends because of Y. The negated comparisons below also
    // stop on NaN.
    const double x = this->smoothnessX - step;
    const double y = this->smoothnessY - step;
    if (!(x > 0.0) || !(y > 0.0)) break;
    GiveMemberSmoothness(x, y);
    side = member_->KernelSize(output, bit_depth, nullptr, nullptr, minimum_x, minimum_y);
  }
  if (side <= limit) return std::max<int64_t>(side, 3);
  // The member stays at the last smoothness tried, and the kernel is cut to the limit. The flag
  // makes BuildEquivalentKernelImage discard a cached kernel of this output instead of reusing it.
  truncated_[Index(output)] = 1;
  return std::max<int64_t>(limit, 3);
}

template <class Base, int kOutputs>
uint64_t KernelFormFilter<Base, kOutputs>::EffectiveLimit(uint64_t max_side) const {
  if (max_side >= kNoSideLimit) return this->maxKernelSize;
  // The largest odd side within the image, at least 3; a smaller limit of its own holds.
  const uint64_t odd = std::max<uint64_t>((max_side & 1) != 0 ? max_side : max_side - 1, 3);
  // For an image side of 10 the odd side is 9: an own limit of 0 or 15 gives 9, while an own limit
  // of 7 stays 7.
  return this->maxKernelSize == 0 || this->maxKernelSize > odd ? odd : this->maxKernelSize;
}

template <class Base, int kOutputs>
int64_t KernelFormFilter<Base, kOutputs>::AllocateKernelImage(ZavId& slot, int64_t output, bool float_kernel,
                                                              int64_t minimum_x, int64_t minimum_y, uint64_t max_side) {
  if (slot != 0) ZavBufferFree(slot);
  // Cleared before the new allocation, so the slot does not keep the freed identifier if that
  // allocation fails.
  slot = 0;
  const uint64_t saved_limit = this->maxKernelSize;
  // FitKernelSize reads its limit from this field, so the combined limit is put there for the fit
  // and the caller's setting is restored afterwards.
  this->maxKernelSize = EffectiveLimit(max_side);
  const int64_t bits = float_kernel ? kFloatKernelBits : KernelBitsForDataClass(this->dataMode);
  const int64_t side = FitKernelSize(output, bits, minimum_x, minimum_y);
  const int64_t type = float_kernel ? ZAV_32F : IntegerKernelType(this->dataMode);
  slot = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, side, side, type, ZAV_ATTR_KERNEL, nullptr);
  if (slot == 0) FatalMemoryError(kBufferMemoryExhaustedText);
  this->maxKernelSize = saved_limit;
  // A side of 7 gives a half size of 3, the taps on either side of the centre.
  this->HalfKernel(output) = static_cast<uint64_t>(side >> 1);
  return side;
}

template <class Base, int kOutputs>
ZavId KernelFormFilter<Base, kOutputs>::BuildEquivalentKernelImage(int64_t output, bool float_kernel,
                                                                   uint64_t max_side) {
  if (!HasOutput(output)) return 0;
  ZavId& slot = this->KernelSlot(output, float_kernel);
  BuildParameters& built = Parameters(output, float_kernel);
  if (slot != 0) {
    const auto side = static_cast<uint64_t>(std::max(ZavBufferInquire(slot, ZAV_BUFFER_SIZE_X, nullptr),
                                                     ZavBufferInquire(slot, ZAV_BUFFER_SIZE_Y, nullptr)));
    // A kernel wider than the image cannot serve this call. The truncated flag is kept per output,
    // so it drops the integer and the float form alike.
    if (side > max_side || truncated_[Index(output)] != 0) {
      ZavBufferFree(slot);
      slot = 0;
    }
  }
  // The limit a build works under includes the image's side: a kernel cut down for a small
  // image is not reused for a larger one.
  const uint64_t limit = EffectiveLimit(max_side);
  // The data class counts only for integer kernels, whose bit depth and buffer type follow from
  // it; float kernels use fixed ones.
  const bool current = built.smoothness_x == this->smoothnessX && built.smoothness_y == this->smoothnessY &&
                       built.limit == limit && (float_kernel || built.data_class == this->dataMode);
  if (slot != 0 && current) {
    SetBorderItems(slot, this->borderMode, this->borderValue);
    return slot;
  }
  GiveMemberSmoothness(this->smoothnessX, this->smoothnessY);
  AllocateKernelImage(slot, output, float_kernel, 3, 3, max_side);
  // The member writes at the smoothness the fit left it with.
  const int64_t shift = member_->WriteKernelImage(slot, output);
  // The shift becomes a power of two: a shift of 5 sets a normalisation of 32. Float kernels get
  // none.
  if (!float_kernel) ZavBufferControl(slot, ZAV_KERNEL_NORMALIZATION, std::ldexp(1.0, static_cast<int>(shift)));
  SetBorderItems(slot, this->borderMode, this->borderValue);
  // The filter's requested smoothness is recorded, not the lowered one the fit may have ended
  // with; otherwise the comparison above would fail on each call and a fitted kernel would be
  // rebuilt every time.
  built = {this->smoothnessX, this->smoothnessY, limit, this->dataMode};
  last_build_[Index(output)] = {this->smoothnessX, this->smoothnessY};
  ever_built_[Index(output)] = true;
  return slot;
}

template <class Base, int kOutputs>
void KernelFormFilter<Base, kOutputs>::RefreshKernelHalfSize(int64_t output, bool float_kernel) {
  if (!HasOutput(output)) return;
  const size_t k = Index(output);
  const bool same_smoothness =
      ever_built_[k] && last_build_[k][0] == this->smoothnessX && last_build_[k][1] == this->smoothnessY;
  // The half size left by the last build is still valid in this case. Without a float kernel, that
  // build may have been an integer one at another bit depth, so a float pass fits again.
  if (same_smoothness && (!float_kernel || this->KernelSlot(output, true) != 0)) return;
  const int64_t bits = float_kernel ? kFloatKernelBits : KernelBitsForDataClass(this->dataMode);
  this->HalfKernel(output) = static_cast<uint64_t>(FitKernelSize(output, bits, 3, 3) >> 1);
}

template <class Base, int kOutputs>
int64_t KernelFormFilter<Base, kOutputs>::KernelSizeAtDataDepth(int64_t output, bool float_kernel) {
  // More than a query: the fit also rewrites the output's truncated flag and leaves the member at
  // the smoothness it ended with.
  return FitKernelSize(output, float_kernel ? kFloatKernelBits : KernelBitsForDataClass(this->dataMode), 3, 3);
}

template <class Base, int kOutputs>
int64_t KernelFormFilter<Base, kOutputs>::CopyKernelImage(ZavId destination, int64_t output) {
  if (!HasOutput(output)) return 0;
  // Only the filter's own kernel-size limit applies here. The image stays owned by its slot, so it
  // is copied and must not be freed.
  const ZavId kernel = BuildEquivalentKernelImage(output, false, kNoSideLimit);
  const int64_t side = ZavBufferInquire(kernel, ZAV_BUFFER_SIZE_X, nullptr);
  ZavBufferClear(destination, 0.0);
  // A side of 7 in a destination 11 wide starts at (11 - 7) / 2 = 2; with a width of 12 it also
  // starts at 2, leaving the spare column on the right.
  ZavBufferCopyAt(kernel, destination, (ZavBufferInquire(destination, ZAV_BUFFER_SIZE_X, nullptr) - side) / 2,
                  (ZavBufferInquire(destination, ZAV_BUFFER_SIZE_Y, nullptr) - side) / 2);
  return 0;
}

// The template bodies exist only in this file, so each base and output count in use needs an
// explicit instantiation here, or its users fail to link.
template class KernelFormFilter<ContourDerivativeFilter, 2>;
template class KernelFormFilter<CrestDerivativeFilter, 3>;

// The member's 50.0 is only a starting value: FitKernelSize gives it the filter's own smoothness
// before a kernel is sized or written.
ContourShenDerivativeFilter::ContourShenDerivativeFilter(ZavId on_system)
    : ContourKernelFormFilter(on_system, new ContourShenFilter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0)) {}

ContourDericheDerivativeFilter::ContourDericheDerivativeFilter(ZavId on_system)
    : ContourKernelFormFilter(on_system, new ContourDericheFilter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0)) {}

CrestKernelFormFilter::CrestKernelFormFilter(ZavId on_system, double smoothness_x, double smoothness_y,
                                             DerivativeOperator* member)
    : KernelFormFilter(on_system, member) {
  // The base constructor takes no smoothness, so the filter's own values are set once the base and
  // its scale exist.
  SetSmoothness(smoothness_x, smoothness_y, scale);
}

CrestShenDerivativeFilter::CrestShenDerivativeFilter(ZavId on_system, double smoothness_x, double smoothness_y)
    : CrestKernelFormFilter(on_system, smoothness_x, smoothness_y,
                            new CrestShenFilter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0)) {}

CrestDericheDerivativeFilter::CrestDericheDerivativeFilter(ZavId on_system, double smoothness_x, double smoothness_y)
    : CrestKernelFormFilter(on_system, smoothness_x, smoothness_y,
                            new CrestDericheFilter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0)) {}
