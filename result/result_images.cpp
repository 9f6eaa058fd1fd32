// The image-like things a result holds: saved intermediate images in their slots and the
// copies of the source image and the mask.
#include "platform/core/zav_core.h"
#include "platform/imaging/zav_imaging.h"
#include "result/edge_result.h"

namespace {

constexpr ZavId kCopySystem = 0x7F000003;
constexpr int64_t kCopyAttribute = 20;

// A buffer the result's work-image pool handed out goes back to the pool; anything else
// goes back to the core library.
void ReleaseBuffer(EdgeResult& result, uint64_t& buffer) {
  if (buffer == 0) {
    return;
  }
  if (!(result.work_images && result.work_images->ReleaseWorkImage(buffer))) {
    ZavBufferFree(static_cast<ZavId>(buffer));
  }
  buffer = 0;
}

}  // namespace

void ReleaseImageCopy(ImageCopyRecord& record) {
  if (record.buffer != 0) {
    ZavBufferFree(static_cast<ZavId>(record.buffer));
  }
  record = ImageCopyRecord{};
}

void ReleaseResultImages(EdgeResult& result) {
  for (int slot = 0; slot < kResultImageSlotCount; ++slot) {
    ReleaseBuffer(result, result.image_slot_buffers[static_cast<size_t>(slot)]);
    ReleaseBuffer(result, result.image_slot_parents[static_cast<size_t>(slot)]);
  }
  result.edge_set.reset();
  ReleaseBuffer(result, result.source_copy.buffer);
  ReleaseBuffer(result, result.mask_copy.buffer);
  result.neighbour_grid.reset();
}

bool StoreImageCopy(ImageCopyRecord& record, uint64_t image, int64_t width, int64_t height, int64_t band_count,
                    int64_t data_type, uint8_t flag, bool transform) {
  record.width = width;
  record.height = height;
  record.band_count = band_count;
  record.data_type = data_type;
  record.flag = flag;
  if (record.buffer != 0) {
    ZavBufferFree(static_cast<ZavId>(record.buffer));
    record.buffer = 0;
  }
  if (image == 0) {
    return true;
  }
  ZavId copy = 0;
  ZavBufferAllocColor(kCopySystem, band_count, width, height, data_type, kCopyAttribute, &copy);
  if (copy == 0) {
    return false;
  }
  record.buffer = static_cast<uint64_t>(copy);
  ZavBufferCopy(static_cast<ZavId>(image), copy);
  if (transform) {
    ZavImArith(static_cast<double>(copy), 0.0, copy, ZAV_ARITH_NOT);
  }
  return true;
}
