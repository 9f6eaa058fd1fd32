// PLACEHOLDER services until the result model and the chain approximation provide them.
#include "context/result_services_placeholder.h"

#include <cmath>

#include "edgels/edgel_buffers.h"

namespace {

// Fills one attribute slot of live edges with image values. For each edge the image is matched to
// a typed plane, the slot is resized to the pixel edgel count and one sample is stored per edgel.
// The call for a whole set also records what the slot contains, while the call for one position
// leaves that record alone.
template <typename T>
double SampleAt(const ImagePlane<T>& plane, const EdgePoint& p) {
  // Truncation goes towards zero, so 2.5 gives column 3, while -1.4 becomes -0.9 and still lands
  // in column 0.
  const double fx = std::trunc(p.x + 0.5);
  const double fy = std::trunc(p.y + 0.5);
  // The negated test also catches NaN, which fails each comparison, before the casts to integer.
  if (!(fx >= 0.0 && fy >= 0.0 && fx < static_cast<double>(plane.width) && fy < static_cast<double>(plane.height)))
    return 0.0;
  return static_cast<double>(plane.At(static_cast<int64_t>(fx), static_cast<int64_t>(fy)));
}

template <typename T>
void SampleEdge(const ImagePlane<T>& plane, EdgeRecord& edge, int slot) {
  std::vector<double>& values = edge.EnsureAttributes().slots[slot];
  values.resize(static_cast<size_t>(edge.pixel_edgels.Count()));
  for (int64_t i = 0; i < edge.pixel_edgels.Count(); ++i)
    values[static_cast<size_t>(i)] = SampleAt(plane, edge.pixel_edgels[i]);
}

void SampleOne(EdgeRecord& edge, int slot, uint64_t image) {
  const ZavId id = static_cast<ZavId>(image);
  // The first pixel type that yields data wins; if none does, the slot keeps its contents.
  if (const auto f = PlaneOfBuffer<float>(id); f.data != nullptr) return SampleEdge(f, edge, slot);
  if (const auto u16 = PlaneOfBuffer<uint16_t>(id); u16.data != nullptr) return SampleEdge(u16, edge, slot);
  if (const auto s16 = PlaneOfBuffer<int16_t>(id); s16.data != nullptr) return SampleEdge(s16, edge, slot);
  if (const auto u8 = PlaneOfBuffer<uint8_t>(id); u8.data != nullptr) return SampleEdge(u8, edge, slot);
}

}  // namespace

void SampleEdgelValues(EdgeSet& set, int slot, uint64_t image) {
  const int64_t n = GetLiveEdgeCount(set);
  for (int64_t i = 0; i < n; ++i) SampleOne(GetLiveEdge(set.pool, i), slot, image);
  set.attribute_slot_contents[slot] = slot == kAttributeSlotMagnitude ? kAttributeMagnitudes : kAttributeAngles;
}

void SampleEdgelValuesOfEdge(EdgeSet& set, int slot, uint64_t image, int64_t position) {
  if (position < 0 || position >= GetLiveEdgeCount(set)) return;
  SampleOne(GetLiveEdge(set.pool, position), slot, image);
}

bool ApplyMaskToEdge(EdgeResult&, const MaskView&, int, int, EdgeRecord&) { return true; }

