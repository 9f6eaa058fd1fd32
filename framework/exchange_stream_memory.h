// Exchange stream kept in a caller's memory block, or only counted.
#ifndef ZEDGE_FRAMEWORK_EXCHANGE_STREAM_MEMORY_H
#define ZEDGE_FRAMEWORK_EXCHANGE_STREAM_MEMORY_H

#include <memory>

#include "framework/exchange_stream.h"

// Writing relies on the caller having sized the block with a count pass. Reading
// never goes past the byte count the stream records in its header: a block whose
// header gives no usable count is refused.
class MemoryExchangeStream final : public ExchangeStream {
 public:
  // In count mode (2) the block is ignored and nothing is written.
  MemoryExchangeStream(void* block, int mode, const char* stream_type, const char* header_text,
                       double requested_version);
  // In mode 0 writes the end record and the byte count.
  ~MemoryExchangeStream() override;

  const CReportableException& GetErrorObject() const override;
  void TransferBytes(void* address, std::uint64_t n, int direction) override;
  std::byte* GetCurrentAddress() override;
  bool Rewind() override;
  bool Skip(std::uint64_t n) override;
  bool IsAtEnd(std::uint32_t tag) override { return tag == kTagEnd; }
  // One past the farthest byte of the block read so far: what a copy of the block needs to
  // be read the same way.
  std::uint64_t reach() const { return reach_; }

 private:
  std::byte* block_ = nullptr;
  std::uint64_t reach_ = 0;
};

std::unique_ptr<MemoryExchangeStream> ConstructMemoryExchangeStream(void* block, int mode, const char* stream_type,
                                                                    const char* header_text, double requested_version);

#endif
