// Image-processing stand-in: statistics buffers (minimum and maximum of an image).
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/imaging/imaging_common.h"

namespace {

// Keeps the results of an image scan in a typed buffer that callers hold by identifier. Allocation
// registers the buffer, a scan overwrites its values, a read copies them out in the buffer's value
// type, and freeing gives the identifier back. Between calls the values stay as doubles, so the
// integer form exists only in the copy handed out. Before the first scan a read gives zeros.
struct Statistics {
  int64_t valueType = 0;
  std::vector<double> values;
};

std::shared_ptr<Statistics> FindStatistics(ZavId id) {
  return std::static_pointer_cast<Statistics>(zav_core::FindForeign(id, ZAV_TYPE_STATISTICS));
}

}  // namespace

using namespace zav_imaging;

extern "C" {

ZAV_EXPORT ZavId ZavImAllocStatistics(ZavId system, int64_t valueCount, int64_t valueType, ZavId* idOut) {
  // Two values are the most a selector yields: minimum, then maximum.
  if (ZavObjectInquire(system, ZAV_INQ_OBJECT_TYPE, nullptr) != ZAV_TYPE_SYSTEM || valueCount < 1 || valueCount > 2 ||
      (valueType != ZAV_STAT_FLOAT && valueType != ZAV_STAT_INTEGER)) {
    zav_core::ReportInvalid(L"ZavImAllocStatistics", L"Invalid system, value count or value type.");
    return 0;
  }
  auto stats = std::make_shared<Statistics>();
  stats->valueType = valueType;
  stats->values.assign(static_cast<size_t>(valueCount), 0.0);
  const ZavId id = zav_core::RegisterForeign(ZAV_TYPE_STATISTICS, stats, valueType == ZAV_STAT_FLOAT ? 64 : 32);
  if (idOut != nullptr) *idOut = id;
  return id;
}

ZAV_EXPORT void ZavImStatistics(ZavId image, ZavId statistics, int64_t selector) {
  BufferView v;
  auto stats = FindStatistics(statistics);
  if (!zav_core::RequireBuffer(image, &v, L"ZavImStatistics")) return;
  if (stats == nullptr || (selector != ZAV_STAT_MIN && selector != ZAV_STAT_MAX && selector != ZAV_STAT_MIN_MAX &&
                           selector != ZAV_STAT_NON_ZERO)) {
    zav_core::ReportInvalid(L"ZavImStatistics", L"Invalid statistics buffer or selector.");
    return;
  }
  // Only the first value is written, so a second one keeps what an earlier scan left. A NaN pixel
  // counts as non-zero, because NaN != 0.0 holds.
  if (selector == ZAV_STAT_NON_ZERO) {
    double count = 0.0;
    for (int64_t b = 0; b < v.bands; ++b)
      for (int64_t y = 0; y < v.sizeY; ++y)
        for (int64_t x = 0; x < v.sizeX; ++x) count += Read(v, b, x, y) != 0.0 ? 1.0 : 0.0;
    stats->values[0] = count;
    return;
  }
  // Starting from the opposite infinities lets the first pixel that is not NaN set both bounds:
  // pixels 7, 3 give lo 7 then 3, hi 7 and 7.
  double lo = INFINITY;
  double hi = -INFINITY;
  for (int64_t b = 0; b < v.bands; ++b) {
    for (int64_t y = 0; y < v.sizeY; ++y) {
      for (int64_t x = 0; x < v.sizeX; ++x) {
        const double p = Read(v, b, x, y);
        if (std::isnan(p)) continue;
        lo = std::min(lo, p);
        hi = std::max(hi, p);
      }
    }
  }
  if (lo > hi) lo = hi = 0.0;  // only NaN pixels
  std::vector<double>& out = stats->values;
  if (selector == ZAV_STAT_MIN_MAX) {
    out[0] = lo;
    // A one-value buffer takes the minimum alone.
    if (out.size() > 1) out[1] = hi;
  } else {
    out[0] = selector == ZAV_STAT_MIN ? lo : hi;
  }
}

ZAV_EXPORT void ZavImGetStatistics(ZavId statistics, int64_t item, void* values) {
  auto stats = FindStatistics(statistics);
  // Item 0, the whole set, is the only one served.
  if (stats == nullptr || item != 0 || values == nullptr) {
    zav_core::ReportInvalid(L"ZavImGetStatistics", L"Invalid statistics buffer, item or address.");
    return;
  }
  // The caller's memory must hold every value of the buffer: two values need 16 bytes as doubles,
  // 8 as 32-bit integers.
  for (size_t i = 0; i < stats->values.size(); ++i) {
    if (stats->valueType == ZAV_STAT_FLOAT) {
      std::memcpy(static_cast<double*>(values) + i, &stats->values[i], sizeof(double));
    } else {
      const auto v = static_cast<int32_t>(zav_pixels::ToIntegerRange(stats->values[i], ZAV_32S));
      std::memcpy(static_cast<int32_t*>(values) + i, &v, sizeof v);
    }
  }
}

ZAV_EXPORT void ZavImFreeStatistics(ZavId statistics) {
  // The type lookup comes first, so an identifier that is not a statistics buffer is reported
  // instead of released.
  if (FindStatistics(statistics) == nullptr) {
    zav_core::ReportInvalid(L"ZavImFreeStatistics", L"Invalid statistics buffer.");
    return;
  }
  ZavReleaseId(nullptr, statistics);
}

}  // extern "C"
