// The result's image slots as a calculation sees them.
#include "context/work_image_slots.h"

#include <array>
#include <cmath>

#include "framework/context_platform.h"
#include "platform/core/zav_core.h"

namespace {

// Gives the extraction engine its derivative, magnitude and angle images, kept in the result's
// image slots when they are wanted there. SetUpWorkImages builds a row table for the engine type,
// and SetUpRows takes each row through GetWorkBuffer, SupplyEngineImage and the context's image
// pool. The result keeps ownership of the buffers it allocates, and the engine only borrows them,
// marked by its supplied flag. A buffer is reused while its parameters stay the same.
constexpr double kEnable = -9997.0;

void ReleaseSlotImage(EdgeResult& result, uint64_t& image) {
  if (image == 0) return;
  // The work image source is asked first, and a buffer it does not take back is freed directly.
  // Zeroing the handle makes a second release harmless.
  if (result.work_images == nullptr || !result.work_images->ReleaseWorkImage(image))
    context_platform::FreeBuffer(image);
  image = 0;
}

uint64_t AllocateSlotImage(EdgeResult& result, uint64_t system, int64_t type, int64_t attribute, int64_t bands,
                           int64_t w, int64_t h) {
  // The work image source serves single-band images only; multi-band buffers come from the
  // platform.
  if (bands == 1 && result.work_images != nullptr)
    return result.work_images->AllocateWorkImage(system, w, h, type, attribute, nullptr);
  return context_platform::AllocateBands(system, bands, w, h, type, attribute);
}

// One row of the slot table: result slot, data types, bands, wanted flag, caller image
// and the engine slot the buffer goes to.
struct SlotRow {
  int slot;
  int64_t integer_type;
  int64_t bands;
  // When false, the result drops its own buffer and a caller image goes to the engine directly,
  // without a copy.
  bool wanted;
  uint64_t caller_image;
  EngineImage* engine_slot;
};

bool SetUpRows(EdgeContext& context, EdgeResult& result, ExtractionEngine& engine, const SlotRow* rows, int row_count) {
  const bool padding = context.work_buffer_flag == kEnable;
  const bool float_mode = engine.requested_data_mode == 2;
  for (int i = 0; i < row_count; ++i) {
    const SlotRow& row = rows[i];
    // Float mode overrides the integer type of every row, angle included.
    const int64_t type = float_mode ? kType32Float : row.integer_type;
    const uint64_t buffer = GetWorkBuffer(result, row.slot, kDefaultSystem, type, kWorkBufferAttribute, row.bands,
                                          engine.width, engine.height, padding, row.wanted, row.caller_image);
    // Must follow GetWorkBuffer even for unwanted or failed rows: that call may have freed the
    // buffer the engine still refers to, and this replaces or clears the old handle.
    SupplyEngineImage(engine, *row.engine_slot, buffer);
    RegisterPoolImage(context.pool, row.engine_slot->image);
    // Stops at the first wanted row without an image; the rows before it stay set up.
    if (row.wanted && row.engine_slot->image == 0) return false;
  }
  return true;
}

}  // namespace

uint64_t GetWorkBuffer(EdgeResult& result, int slot, uint64_t system, int64_t data_type, int64_t attribute,
                       int64_t band_count, int64_t width, int64_t height, bool padding, bool wanted,
                       uint64_t caller_image) {
  uint64_t& buffer = result.image_slot_buffers[slot];
  uint64_t& parent = result.image_slot_parents[slot];
  if (!wanted) {
    // Child views go before the memory they live in.
    ReleaseSlotImage(result, buffer);
    ReleaseSlotImage(result, parent);
    return caller_image;
  }
  const ImageSlotParameters wanted_parameters{
      static_cast<int64_t>(system),         data_type, attribute, band_count, width, height,
      static_cast<uint8_t>(padding ? 1 : 0)};
  // The parameters outlive a released buffer, so the handle has to be tested too. A reused buffer
  // keeps its old pixels unless a caller image is copied in.
  if (buffer != 0 && result.image_slot_parameters[slot] == wanted_parameters) {
    if (caller_image != 0) ZavBufferCopy(static_cast<ZavId>(caller_image), static_cast<ZavId>(buffer));
    return buffer;
  }
  ReleaseSlotImage(result, buffer);
  ReleaseSlotImage(result, parent);
  // Rounds the width up to a multiple of 16: 96 stays 96, while 97 gives floor(6.0625 + 0.9375) *
  // 16 = 112.
  const int64_t padded = static_cast<int64_t>(std::floor(static_cast<double>(width) * 0.0625 + 0.9375)) * 16;
  if (padding && padded != width) {
    parent = AllocateSlotImage(result, system, data_type, attribute, band_count, padded, height);
    if (parent == 0) return 0;
    // The slot shows only the requested width, as a view at the origin of the wider parent. If the
    // view fails the parent is released, so the slot ends up empty.
    buffer = context_platform::CreateChild(parent, 0, 0, width, height);
    if (buffer == 0) {
      ReleaseSlotImage(result, parent);
      return 0;
    }
  } else {
    buffer = AllocateSlotImage(result, system, data_type, attribute, band_count, width, height);
    if (buffer == 0) return 0;
  }
  // Recorded only after the allocation succeeded.
  result.image_slot_parameters[slot] = wanted_parameters;
  if (caller_image != 0) ZavBufferCopy(static_cast<ZavId>(caller_image), static_cast<ZavId>(buffer));
  return buffer;
}

void SupplyEngineImage(ExtractionEngine& engine, EngineImage& slot, uint64_t image) {
  // Without an image, a borrowed handle is just forgotten, while an image the engine owns stays in
  // place.
  if (image == 0) {
    if (slot.supplied == 1) {
      slot.image = 0;
      slot.parent = 0;
    }
    slot.supplied = 0;
    return;
  }
  // Only an image of the engine's own is released here; a supplied one belongs to someone else.
  if (slot.image != 0 && slot.supplied == 0) engine.ReleaseEngineImage(slot, true);
  slot.image = image;
  slot.parent = 0;
  slot.supplied = 1;
}

bool SetUpWorkImages(EdgeContext& context, EdgeResult& result, uint64_t first, uint64_t second, uint64_t third) {
  if (auto* contour = dynamic_cast<ContourExtractionEngine*>(context.engine.get())) {
    auto& im = contour->images;
    // The derivative images are kept together or not at all, so one missing keep flag drops both.
    // The third caller image is not used for this engine.
    const bool keep_xy = im[kContourX].keep && im[kContourY].keep;
    const int64_t bands = contour->band_count;
    const std::array<SlotRow, 4> rows{{
        {kSlotDerivativeX, kType16Signed, bands, keep_xy, first, &im[kContourX]},
        {kSlotDerivativeY, kType16Signed, bands, keep_xy, second, &im[kContourY]},
        {kSlotMagnitude, kType16Unsigned, 1, im[kContourMagnitude].keep, 0, &im[kContourMagnitude]},
        {kSlotAngle, kType8Unsigned, 1, im[kContourAngle].keep, 0, &im[kContourAngle]},
    }};
    return SetUpRows(context, result, *contour, rows.data(), static_cast<int>(rows.size()));
  }
  if (auto* crest = dynamic_cast<CrestExtractionEngine*>(context.engine.get())) {
    auto& im = crest->images;
    const bool keep_all = im[kCrestXX].keep && im[kCrestYY].keep && im[kCrestXY].keep;
    const int64_t bands = crest->band_count;
    const std::array<SlotRow, 5> rows{{
        {kSlotDerivativeXX, kType16Signed, bands, keep_all, first, &im[kCrestXX]},
        {kSlotDerivativeYY, kType16Signed, bands, keep_all, second, &im[kCrestYY]},
        {kSlotDerivativeXY, kType16Signed, bands, keep_all, third, &im[kCrestXY]},
        {kSlotMagnitude, kType16Signed, 1, im[kCrestStrength].keep, 0, &im[kCrestStrength]},
        {kSlotAngle, kType8Unsigned, 1, im[kCrestAngle].keep, 0, &im[kCrestAngle]},
    }};
    return SetUpRows(context, result, *crest, rows.data(), static_cast<int>(rows.size()));
  }
  // Any other engine type needs no slots and counts as success.
  return true;
}
