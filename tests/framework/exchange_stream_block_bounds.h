// Whether a memory exchange stream reader of some bytes must stay inside them; used
// by the tests and the fuzz target to decide when the memory form can be run.
#ifndef ZEDGE_TESTS_FRAMEWORK_EXCHANGE_STREAM_BLOCK_BOUNDS_H
#define ZEDGE_TESTS_FRAMEWORK_EXCHANGE_STREAM_BLOCK_BOUNDS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace stream_test {

// A memory block has no size of its own: a reader trusts the byte count the block
// records right after its first word (and header text). True when that count, and
// every byte read before it is known, lie inside these bytes, so a memory reader of
// them must stay inside them.
inline bool MemoryBlockIsSelfBounded(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return false;
  std::uint32_t first = 0;
  std::memcpy(&first, data, 4);
  const bool version_one = first != 0x98765432u && first != 0x87654321u && (first % 0x11111111u) == 0 &&
                           first >= 0x11111111u && first <= 0x77777777u;
  const std::size_t width = first == 0x98765432u ? 8 : 4;
  std::size_t record = 4;
  if (version_one) {
    // The header text is read up to its zero, at most 511 bytes.
    const std::size_t end = std::min<std::size_t>(size, 4 + 511);
    std::size_t zero = 4;
    while (zero < end && data[zero] != 0) ++zero;
    if (zero == end) return size >= 4 + 511;
    record = zero + 1;
  }
  if (record + 4 + 2 * width > size) return false;
  std::uint64_t count = 0;
  std::memcpy(&count, data + record + 4 + width, width);
  if (width == 4) count = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(count)));
  return count <= size;
}

}  // namespace stream_test

#endif
