// Exchange stream kept in a caller's memory block, or only counted.
#include "framework/exchange_stream_memory.h"

#include <algorithm>
#include <cstring>

// Copies stream bytes to or from a block that stays the caller's, with position_ as the cursor
// shared by transfers, skips and rewinds. The constructor checks mode and block before it opens
// the stream, so a refused stream only carries its error. Count mode leaves block_ null.
MemoryExchangeStream::MemoryExchangeStream(void* block, int mode, const char* stream_type, const char* header_text,
                                           double requested_version)
    : ExchangeStream(mode, stream_type, requested_version) {
  if (mode < kStreamWrite || mode > kStreamUpdate) {
    SetError(kStreamOpenError);
    return;
  }
  if (mode != kStreamCount) {
    block_ = static_cast<std::byte*>(block);
    if (block_ == nullptr) {
      SetError(kStreamIoError);
      return;
    }
  }
  OpenStream(header_text, true);
}

MemoryExchangeStream::~MemoryExchangeStream() {
  // Finishing is done here because this class's overrides no longer apply once the base destructor
  // runs.
  if (mode_ == kStreamWrite && block_ != nullptr) FinishStream();
}

const CReportableException& MemoryExchangeStream::GetErrorObject() const { return xGeneric::g_CInvalidStream; }

void MemoryExchangeStream::TransferBytes(void* address, std::uint64_t n, int direction) {
  if (n == 0) return;
  if (direction == 1) {
    // Testing the position first keeps the unsigned subtraction from wrapping after a Skip past
    // the limit. With limit 100 and position 96, 4 bytes pass and 5 fail.
    const bool inside = position_ <= read_limit_ && n <= read_limit_ - position_;
    if (block_ == nullptr || !inside)
      SetError(kStreamIoError);
    else
      std::memcpy(address, block_ + position_, n);
    if (inside && block_ != nullptr) reach_ = std::max(reach_, position_ + n);
    bytes_read_ += n;
  } else if (direction == 0) {
    if (block_ == nullptr)
      SetError(kStreamIoError);
    else
      std::memcpy(block_ + position_, address, n);
  }
  // Advances after a failed copy too, and for directions that copy nothing.
  position_ += n;
}

std::byte* MemoryExchangeStream::GetCurrentAddress() { return block_ != nullptr ? block_ + position_ : nullptr; }

bool MemoryExchangeStream::Rewind() {
  // reach_ is kept, so it still covers reads made before the rewind.
  position_ = 0;
  bytes_read_ = 0;
  return true;
}

bool MemoryExchangeStream::Skip(std::uint64_t n) {
  position_ += n;
  bytes_read_ += n;
  return true;
}

std::unique_ptr<MemoryExchangeStream> ConstructMemoryExchangeStream(void* block, int mode, const char* stream_type,
                                                                    const char* header_text, double requested_version) {
  return std::make_unique<MemoryExchangeStream>(block, mode, stream_type, header_text, requested_version);
}
