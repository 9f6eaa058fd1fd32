// Sampling images at the edgels into the per-edgel attribute slots.
#include "result/edgel_sampling.h"

#include <cmath>
#include <vector>

#include "framework/conversions.h"
#include "platform/core/zav_core.h"

namespace {

enum class PixelKind { kNone, kFloat32, kSigned8, kUnsigned8, kUnsigned16, kSigned16 };

PixelKind KindOfType(int64_t type) {
  switch (type) {
    case ZAV_32F: return PixelKind::kFloat32;
    case ZAV_8S: return PixelKind::kSigned8;
    case ZAV_8U: return PixelKind::kUnsigned8;
    case ZAV_16U: return PixelKind::kUnsigned16;
    case ZAV_16S: return PixelKind::kSigned16;
    default: return PixelKind::kNone;
  }
}

struct SampledImage {
  const void* pixels = nullptr;
  int64_t pitch = 0;  // in pixels
  int64_t width = 0;
  int64_t height = 0;
  PixelKind kind = PixelKind::kNone;
  double inverse_x = 1.0;  // reciprocals of the edgel scales, formed once per call
  double inverse_y = 1.0;
};

SampledImage Inquire(const EdgeSet& set, uint64_t image) {
  const auto id = static_cast<ZavId>(image);
  SampledImage s;
  s.kind = image != 0 ? KindOfType(ZavBufferInquire(id, ZAV_BUFFER_TYPE, nullptr)) : PixelKind::kNone;
  if (s.kind == PixelKind::kNone) return s;
  s.pixels = reinterpret_cast<const void*>(ZavBufferInquire(id, ZAV_BUFFER_HOST_ADDRESS, nullptr));
  s.pitch = ZavBufferInquire(id, ZAV_BUFFER_PITCH, nullptr);
  s.width = ZavBufferInquire(id, ZAV_BUFFER_SIZE_X, nullptr);
  s.height = ZavBufferInquire(id, ZAV_BUFFER_SIZE_Y, nullptr);
  if (s.pixels == nullptr) s.kind = PixelKind::kNone;
  s.inverse_x = 1.0 / set.inverse_scale_x;
  s.inverse_y = 1.0 / set.inverse_scale_y;
  return s;
}

// Column or row of an edgel: at scale 1 the nearest pixel, trunc(c + 0.5); otherwise
// the stored coordinate is mapped back to the image first. Both truncate toward zero, so
// a position just left of -0.5 still lands on pixel 0.
int64_t CellOf(double c, bool scaled, double inverse) {
  const double cell = scaled ? std::trunc((c - 0.5) * inverse + 1.0) : std::trunc(c + 0.5);
  return SaturatingToInt64(cell);  // NaN and huge positions land outside any image
}

template <typename T>
void SampleEdge(const SampledImage& s, const EdgeRecord& edge, bool scaled, std::vector<double>& values) {
  const T* pixels = static_cast<const T*>(s.pixels);
  const int64_t n = static_cast<int64_t>(values.size());
  const int64_t available = edge.pixel_edgels.Count();
  for (int64_t j = 0; j < n; ++j) {
    double value = 0.0;
    if (j < available) {
      const EdgePoint& p = edge.pixel_edgels[j];
      const int64_t column = CellOf(p.x, scaled, s.inverse_x);
      const int64_t row = CellOf(p.y, scaled, s.inverse_y);
      if (column >= 0 && column < s.width && row >= 0 && row < s.height)
        value = static_cast<double>(pixels[row * s.pitch + column]);
    }
    values[static_cast<size_t>(j)] = value;
  }
}

void SampleOne(const EdgeSet& set, const SampledImage& s, int slot, EdgeRecord& edge) {
  std::vector<double>& values = edge.EnsureAttributes().slots[static_cast<size_t>(slot)];
  values.assign(static_cast<size_t>(edge.EdgelCount()), 0.0);
  // Extracted edges at scale 1 read the nearest pixel; put edges and scaled edges are
  // mapped back to the image. Both are bounded.
  const bool scaled = edge.put != kEdgeExtracted || set.inverse_scale_x != 1.0 || set.inverse_scale_y != 1.0;
  switch (s.kind) {
    case PixelKind::kFloat32: return SampleEdge<float>(s, edge, scaled, values);
    case PixelKind::kSigned8: return SampleEdge<int8_t>(s, edge, scaled, values);
    case PixelKind::kUnsigned8: return SampleEdge<uint8_t>(s, edge, scaled, values);
    case PixelKind::kUnsigned16: return SampleEdge<uint16_t>(s, edge, scaled, values);
    case PixelKind::kSigned16: return SampleEdge<int16_t>(s, edge, scaled, values);
    case PixelKind::kNone: return;
  }
}

bool ValidSlot(int slot) { return slot >= 0 && slot < 3; }

}  // namespace

void SampleEdgelValues(EdgeSet& set, int slot, uint64_t image) {
  if (!ValidSlot(slot)) return;
  set.attribute_slot_contents[static_cast<size_t>(slot)] = slot;
  const SampledImage s = Inquire(set, image);
  if (s.kind == PixelKind::kNone) return;
  const int64_t live = GetLiveEdgeCount(set);
  for (int64_t i = 0; i < live; ++i) SampleOne(set, s, slot, GetLiveEdge(set.pool, i));
}

void SampleEdgelValuesOfEdge(EdgeSet& set, int slot, uint64_t image, int64_t live_index) {
  if (!ValidSlot(slot) || live_index < 0 || live_index >= GetLiveEdgeCount(set)) return;
  set.attribute_slot_contents[static_cast<size_t>(slot)] = slot;
  SampleOne(set, Inquire(set, image), slot, GetLiveEdge(set.pool, live_index));
}
