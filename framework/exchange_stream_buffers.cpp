// The core-library calls of exchange streams.
#include "framework/exchange_stream_buffers.h"

#include "platform/core/zav_core.h"

namespace stream_buffers {

// Forwards the stream code's version and buffer requests to the core library, with no state of its
// own. Both copy directions use the same packed, all-bands layout, so a block written by one can
// be given back to the other.
double LibraryVersion() {
  double version = 0.0;
  ZavLibraryInquire(Z_DEFAULT, ZAV_LIB_VERSION, &version);
  return version;
}

std::int64_t InquireBuffer(BufferId buffer, std::int64_t item) { return ZavBufferInquire(buffer, item, nullptr); }

BufferId AllocateBuffer(std::int64_t bands, std::int64_t size_x, std::int64_t size_y, std::int64_t type,
                        std::int64_t attribute) {
  return ZavBufferAllocColor(ZAV_DEFAULT_SYSTEM, bands, size_x, size_y, type, attribute, nullptr);
}

void FreeBuffer(BufferId buffer) { ZavBufferFree(buffer); }

// No size is passed, so destination must already have room for all bands of the buffer.
void CopyBufferToMemory(BufferId buffer, void* destination) {
  ZavBufferGetBlock(buffer, destination, ZAV_BLOCK_PACKED, ZAV_ALL_BANDS);
}

void CopyMemoryToBuffer(const void* source, BufferId buffer) {
  ZavBufferPutBlock(buffer, source, ZAV_BLOCK_PACKED, ZAV_ALL_BANDS);
}

}  // namespace stream_buffers
