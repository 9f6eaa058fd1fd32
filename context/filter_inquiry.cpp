// The kernel-size and noise-gain inquiries of the context: temporary filter objects
// configured from the engine's settings.
#include "context/filter_inquiry.h"

#include <algorithm>

#include "context/extraction_engine.h"
#include "context/kernel_filters_3x3.h"
#include "context/kernel_form_filters.h"
#include "filters/contour_deriche_filter.h"
#include "filters/contour_shen_filter.h"
#include "filters/crest_deriche_filter.h"
#include "filters/crest_shen_filter.h"

namespace {

// The filter object whose kernels the contour filter index stands for. The kernel
// indices (1 and 3) answer as the recursive ones do: their filters exist and use kernels.
ContourDerivativeFilter* NewContourKernelFilter(int32_t index) {
  switch (index) {
    case kFilterShen:
    case kFilterShenKernel: return new ContourShenDerivativeFilter(ZAV_DEFAULT_SYSTEM);
    case kFilterDeriche:
    case kFilterDericheKernel: return new ContourDericheDerivativeFilter(ZAV_DEFAULT_SYSTEM);
    case kFilterSobel: return new SobelDerivativeFilter(ZAV_DEFAULT_SYSTEM);
    case kFilterPrewitt: return new PrewittDerivativeFilter(ZAV_DEFAULT_SYSTEM);
    case kFilterFreiChen: return new FreiChenDerivativeFilter(ZAV_DEFAULT_SYSTEM);
    default: return nullptr;
  }
}

// The kernel form of the crest filter index; the kernel indices answer as the recursive
// ones do. The crest filters have no 3x3 kernels.
CrestKernelFormFilter* NewCrestKernelFilter(int32_t index) {
  switch (index) {
    case kFilterShen:
    case kFilterShenKernel: return new CrestShenDerivativeFilter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
    case kFilterDeriche:
    case kFilterDericheKernel: return new CrestDericheDerivativeFilter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
    default: return nullptr;
  }
}

uint32_t DataClassForBitDepth(int64_t bits) { return bits == 8 ? 0 : 2; }

}  // namespace

void InquireContourKernelSize(ContourExtractionEngine& engine, int64_t* width, int64_t* height) {
  *width = 0;
  *height = 0;
  ContourDerivativeFilter* filter = NewContourKernelFilter(engine.filter_index);
  if (filter == nullptr) return;
  ConfigureFilterFromEngine(engine, *filter);
  const int64_t bits = engine.requested_data_mode == 2 ? 16 : engine.data_bit_depth;
  const int64_t side = filter->KernelSize(0, bits, nullptr, nullptr, 3, 3);
  *width = side;
  *height = side;
  delete filter;
}

double InquireContourFilterGain(ContourExtractionEngine& engine, bool float_flag) {
  const int32_t index = engine.filter_index;
  const bool recursive = engine.filter_mode == 1;
  const double s = engine.smoothness;
  // The recursive filters answer their analytic gain; X and Y share the smoothness, so the
  // output the float flag selects gives the same value.
  const auto output = static_cast<int64_t>(float_flag ? 1 : 0);
  if (recursive && index == kFilterShen) {
    ContourShenFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
    filter.dataMode = DataClassForBitDepth(engine.data_bit_depth);
    return filter.ShenOutputGainAt(s, s, output);
  }
  if (recursive && index == kFilterDeriche) {
    ContourDericheFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
    filter.dataMode = DataClassForBitDepth(engine.data_bit_depth);
    return filter.DericheOutputGainAt(s, s, output);
  }
  ContourDerivativeFilter* filter = NewContourKernelFilter(index);
  if (filter == nullptr) return 0.0;
  filter->dataMode = DataClassForBitDepth(engine.data_bit_depth);
  const bool fixed_kernels = index == kFilterSobel || index == kFilterPrewitt || index == kFilterFreiChen;
  const double gain =
      fixed_kernels ? filter->ContourFilterKernelGain(float_flag) : filter->ContourFilterGainAt(s, s, float_flag);
  delete filter;
  return gain;
}

void InquireCrestKernelSize(CrestExtractionEngine& engine, int64_t* width, int64_t* height) {
  *width = 0;
  *height = 0;
  CrestKernelFormFilter* filter = NewCrestKernelFilter(engine.filter_index);
  if (filter == nullptr) return;
  ConfigureFilterFromEngine(engine, *filter);
  const int64_t bits = engine.requested_data_mode == 2 ? 16 : engine.data_bit_depth;
  // XX and YY measure the same kernel; XY has its own extent.
  const int64_t side = std::max(filter->KernelSize(0, bits, nullptr, nullptr, 3, 3),
                                filter->KernelSize(2, bits, nullptr, nullptr, 3, 3));
  *width = side;
  *height = side;
  delete filter;
}

double InquireCrestFilterGain(CrestExtractionEngine& engine, bool float_flag) {
  const int32_t index = engine.filter_index;
  const double s = engine.smoothness;
  if (engine.filter_mode == 1) {
    const auto output = static_cast<int64_t>(float_flag ? 1 : 0);
    if (index == kFilterShen) {
      CrestShenFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
      filter.dataMode = DataClassForBitDepth(engine.data_bit_depth);
      return filter.CrestShenOutputGainAt(s, s, output);
    }
    if (index == kFilterDeriche) {
      CrestDericheFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
      filter.dataMode = DataClassForBitDepth(engine.data_bit_depth);
      return filter.CrestDericheOutputGainAt(s, s, output);
    }
  }
  CrestKernelFormFilter* filter = NewCrestKernelFilter(index);
  if (filter == nullptr) return 0.0;
  filter->dataMode = DataClassForBitDepth(engine.data_bit_depth);
  const double gain = filter->CrestFilterGainAt(s, s, float_flag);
  delete filter;
  return gain;
}
