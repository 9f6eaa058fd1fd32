// The first stages of the default contour road as the benchmarks run them outside a
// calculation: the Shen filter as a default contour context configures it (8-bit data,
// smoothness 50, replicated borders, square norm) and the automatic thresholds it settles.
#ifndef ZEDGE_BENCH_DEFAULT_CONTOUR_ROAD_H
#define ZEDGE_BENCH_DEFAULT_CONTOUR_ROAD_H

#include "edgels/threshold_step.h"
#include "filters/contour_shen_filter.h"
#include "zav_platform.h"
#include "zavedge.h"

namespace bench {

inline void ConfigureDefaultContourFilter(ContourShenFilter& filter) {
  filter.dataMode = 0;
  filter.borderMode = Z_BORDER_REPLICATE;
  filter.SetMagnitudeType(1);
}

// The derivatives of the image into dx and dy, and the thresholds settled on them.
inline EdgelThresholdState DefaultContourDerivatives(ZavId image, ZavId dx, ZavId dy, ZavId magnitude) {
  ContourShenFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  ConfigureDefaultContourFilter(filter);
  filter.Compute(image, dx, dy, 0, 0, nullptr, 0);
  EdgelThresholdState levels;
  ContourThresholdInputs inputs;
  inputs.derivativeXImage = dx;
  inputs.derivativeYImage = dy;
  inputs.magnitudeImage = magnitude;
  SettleContourThresholds(levels, inputs);
  return levels;
}

// The vector level a calculation picks on this processor: 2 (256-bit), 1 (128-bit) or 0.
inline int ProcessorVectorLevel() {
  int64_t sse41 = 0, avx2 = 0;
  ZavSystemInquire(ZAV_DEFAULT_SYSTEM, ZAV_SYS_CPU_SSE41, &sse41);
  ZavSystemInquire(ZAV_DEFAULT_SYSTEM, ZAV_SYS_CPU_AVX2, &avx2);
  return avx2 == Z_ENABLE ? 2 : (sse41 == Z_ENABLE ? 1 : 0);
}

}  // namespace bench

#endif
