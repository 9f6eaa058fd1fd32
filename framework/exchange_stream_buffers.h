// The few core-library calls an exchange stream makes: the library version and
// the image buffers of image items. Kept in one place so the stream code does not
// depend on the core library's calling forms.
#ifndef ZEDGE_FRAMEWORK_EXCHANGE_STREAM_BUFFERS_H
#define ZEDGE_FRAMEWORK_EXCHANGE_STREAM_BUFFERS_H

#include <cstdint>

// A core-library object identifier; 0 is the null identifier.
using BufferId = std::int64_t;

namespace stream_buffers {

// Buffer inquiry items used by image items.
inline constexpr std::int64_t kInquireSizeX = 1536;
inline constexpr std::int64_t kInquireSizeY = 1537;
inline constexpr std::int64_t kInquireBands = 1005;
inline constexpr std::int64_t kInquireBitDepth = 1007;
inline constexpr std::int64_t kInquireTypeFlags = 1014;
inline constexpr std::int64_t kInquireType = 1008;
inline constexpr std::int64_t kInquireAttribute = 1013;
inline constexpr std::int64_t kInquireAttribute64 = 6703;

// The core library's version (library inquiry on Z_DEFAULT, item 15001).
double LibraryVersion();
std::int64_t InquireBuffer(BufferId buffer, std::int64_t item);
// A buffer on the core library's default system; 0 when it cannot be made.
BufferId AllocateBuffer(std::int64_t bands, std::int64_t size_x, std::int64_t size_y, std::int64_t type,
                        std::int64_t attribute);
// Whole-buffer copies of all bands as one block.
void FreeBuffer(BufferId buffer);
void CopyBufferToMemory(BufferId buffer, void* destination);
void CopyMemoryToBuffer(const void* source, BufferId buffer);

}  // namespace stream_buffers

#endif
