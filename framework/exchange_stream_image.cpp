// Image items of the exchange stream: eight fields describing the buffer, then
// its pixels as one block of all bands.
#include <array>
#include <cstdint>
#include <vector>

#include "framework/conversions.h"
#include "framework/exchange_stream.h"
#include "framework/exchange_stream_items.h"

namespace {

enum Field { kConstant, kSizeX, kSizeY, kBands, kBitDepth, kTypeFlags, kAttribute, kDataBytes, kFieldCount };
using Fields = std::array<std::uint64_t, kFieldCount>;

constexpr std::uint64_t kWrittenConstant = 4;
// Buffer types whose flags are stored as this value alone.
constexpr std::int64_t kPlainFlags = 0x48000000;

// The pixel bytes the fields imply: 1-bit images pack their rows' pixels eight to
// a byte per band, deeper ones take depth / 8 bytes per pixel. False when the
// count does not fit 64 bits, or for a depth whose pixels are not whole bytes (the
// core's block copy would then not move exactly that many bytes).
bool ImageDataBytes(const Fields& f, std::uint64_t& bytes) {
  if (f[kBitDepth] != 1 && f[kBitDepth] % 8 != 0) return false;
  std::uint64_t pixels = 0;
  if (!CheckedMultiply(f[kSizeY], f[kSizeX], &pixels)) return false;
  std::uint64_t per_band = 0;
  if (f[kBitDepth] == 1) {
    std::uint64_t rounded = 0;
    if (!CheckedAdd(pixels, std::uint64_t{7}, &rounded)) return false;
    per_band = rounded / 8;
  } else {
    std::uint64_t bits = 0;
    if (!CheckedMultiply(f[kBitDepth], pixels, &bits)) return false;
    per_band = bits / 8;
  }
  return CheckedMultiply(per_band, f[kBands], &bytes);
}

// Streams older than 9.0 keep these two bits elsewhere.
void StoreFlagsForVersion(Fields& f, double saved_version) {
  if (saved_version >= 9.0) return;
  if ((f[kTypeFlags] & 0x08000000u) != 0) f[kTypeFlags] = (f[kTypeFlags] & ~std::uint64_t{0x08000000u}) | 0x80000000u;
  if ((f[kAttribute] & 0x40u) != 0) f[kAttribute] = (f[kAttribute] & ~std::uint64_t{0x40u}) | 0x10000000u;
}

// Every reader turns the old places back, whatever the stream's version.
void RestoreStoredFlags(Fields& f) {
  if ((f[kTypeFlags] & 0x80000000u) != 0) f[kTypeFlags] = (f[kTypeFlags] & 0x77FFFFFFu) | 0x08000000u;
  if ((f[kAttribute] & 0x10000000u) != 0) f[kAttribute] = (f[kAttribute] & ~std::uint64_t{0x10000000u}) | 0x40u;
}

// The fields of a buffer as the core library describes it; false when its
// answers describe no storable image.
bool DescribeBuffer(BufferId buffer, bool narrow, Fields& f) {
  using namespace stream_buffers;
  const std::int64_t size_x = InquireBuffer(buffer, kInquireSizeX);
  const std::int64_t size_y = InquireBuffer(buffer, kInquireSizeY);
  const std::int64_t bands = InquireBuffer(buffer, kInquireBands);
  const std::int64_t depth = InquireBuffer(buffer, kInquireBitDepth);
  std::int64_t flags = InquireBuffer(buffer, kInquireTypeFlags);
  if (WrappingSubtract(InquireBuffer(buffer, kInquireType), depth) == kPlainFlags) flags = kPlainFlags;
  const std::int64_t attribute = InquireBuffer(buffer, narrow ? kInquireAttribute : kInquireAttribute64);
  if (size_x < 0 || size_y < 0 || bands < 0 || depth < 0) return false;
  f = Fields{kWrittenConstant,
             static_cast<std::uint64_t>(size_x),
             static_cast<std::uint64_t>(size_y),
             static_cast<std::uint64_t>(bands),
             static_cast<std::uint64_t>(depth),
             static_cast<std::uint64_t>(flags),
             static_cast<std::uint64_t>(attribute),
             0};
  return ImageDataBytes(f, f[kDataBytes]);
}

bool WriteImageItem(ExchangeStream& stream, BufferId buffer, std::uint32_t tag, int operation) {
  using S = StreamItems;
  const bool narrow = S::Narrow(stream);
  Fields fields{};
  if (buffer != 0) {
    if (!DescribeBuffer(buffer, narrow, fields)) {
      S::MarkOverflow(stream);
      return false;
    }
    StoreFlagsForVersion(fields, stream.saved_version());
  }
  if (narrow) {
    for (const std::uint64_t field : fields) {
      if (field > UINT32_MAX) {
        S::MarkOverflow(stream);
        return false;
      }
    }
  }
  const std::uint64_t width = S::Width(stream);
  const std::uint64_t data_bytes = fields[kDataBytes];
  if (data_bytes > UINT64_MAX - 8 * width) {
    S::MarkOverflow(stream);
    return false;
  }
  std::vector<std::byte> pixels;
  if (operation == kStreamWrite && data_bytes > 0) {
    pixels.resize(data_bytes);
    stream_buffers::CopyBufferToMemory(buffer, pixels.data());
  }
  const auto start = S::BeginRecord(stream, tag, data_bytes + 8 * width, operation);
  if (start != S::Start::kWriteData) return start == S::Start::kCounted;
  for (const std::uint64_t field : fields) S::WriteSizeField(stream, field);
  S::WriteData(stream, pixels.data(), pixels.size());
  return stream.error() == kStreamNoError;
}

bool ReadImageItem(ExchangeStream& stream, BufferId& buffer, std::uint32_t tag) {
  using S = StreamItems;
  std::uint64_t size = 0;
  if (S::SeekToTag(stream, tag, size) != S::Found::kPresent) return false;
  const std::uint64_t width = S::Width(stream);
  if (size < 8 * width) return S::Fail(stream, kStreamSizeError);
  Fields fields{};
  for (std::uint64_t& field : fields) {
    if (!S::ReadSizeField(stream, field)) return false;
  }
  RestoreStoredFlags(fields);
  // The stored byte count must be the one the fields imply and must lie inside
  // the record, or a corrupt item would overrun the buffer made from the fields.
  std::uint64_t implied = 0;
  if (!ImageDataBytes(fields, implied) || implied != fields[kDataBytes] || implied > size - 8 * width ||
      !S::FitsRest(stream, implied))
    return S::Fail(stream, kStreamSizeError);
  if (implied == 0) {
    buffer = 0;
    return true;
  }
  std::vector<std::byte> pixels(implied);
  if (!S::ReadData(stream, pixels.data(), implied)) return false;
  const BufferId made = stream_buffers::AllocateBuffer(
      static_cast<std::int64_t>(fields[kBands]), static_cast<std::int64_t>(fields[kSizeX]),
      static_cast<std::int64_t>(fields[kSizeY]),
      WrappingAdd(static_cast<std::int64_t>(fields[kBitDepth]), static_cast<std::int64_t>(fields[kTypeFlags])),
      static_cast<std::int64_t>(fields[kAttribute]));
  if (made == 0) return S::Fail(stream, kStreamIoError);
  // The block copy moves what the made buffer holds: it must be the D bytes read.
  Fields made_fields{};
  if (!DescribeBuffer(made, S::Narrow(stream), made_fields) || made_fields[kDataBytes] != implied) {
    stream_buffers::FreeBuffer(made);
    return S::Fail(stream, kStreamSizeError);
  }
  stream_buffers::CopyMemoryToBuffer(pixels.data(), made);
  buffer = made;
  return true;
}

}  // namespace

bool ExchangeImageBuffer(ExchangeStream& stream, BufferId& buffer, std::uint32_t tag) {
  if (stream.error() != kStreamNoError) return false;
  const int operation = StreamItems::Operation(stream, kByStreamMode);
  if (operation == kStreamRead) return ReadImageItem(stream, buffer, tag);
  return WriteImageItem(stream, buffer, tag, operation);
}
