// Fuzz target of the exchange stream reader: any bytes, read as a file stream (in
// read and update mode) and, when the block bounds itself, as a memory stream, with
// every item kind asked under the tags the seeds use.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "exchange_stream_block_bounds.h"
#include "framework/exchange_stream.h"
#include "framework/exchange_stream_file.h"
#include "framework/exchange_stream_memory.h"
#include "zav_platform.h"

namespace {

constexpr std::uint32_t kTags[] = {1,           2,           3,           4,           5,           6,
                                   50,          0xFFFF0001u, 0xFFFF0031u, 0xFFFFFFF8u, 0xFFFFFFF9u, 0xFFFFFFFAu,
                                   0xFFFFFFFBu, 0xFFFFFFFCu, 0xFFFFFFFDu, 0xFFFFFFFEu, 0xFFFFFFFFu};

// One item kind under every tag, so a sticky error of one kind does not hide the others.
void ReadKind(ExchangeStream& s, int kind) {
  for (const std::uint32_t tag : kTags) {
    double d = 0.0;
    std::int64_t i = 0;
    std::string text;
    std::vector<double> doubles;
    std::vector<std::int64_t> integers;
    BufferId buffer = 0;
    switch (kind) {
      case 0: ExchangeDouble(s, d, tag); break;
      case 1: ExchangeInt64(s, i, tag); break;
      case 2: ExchangeString(s, text, tag); break;
      case 3: ExchangeDoubleArray(s, doubles, tag); break;
      case 4: ExchangeInt64Array(s, integers, tag); break;
      default:
        if (ExchangeImageBuffer(s, buffer, tag) && buffer != 0) ZavBufferFree(buffer);
        break;
    }
  }
  MatchStreamObjectName(s, "CONTEXT EDGE EXTRACTOR EXCHANGE STREAM", 50);
  GetStreamByteSize(s);
}

// The bytes as a file, kept in an anonymous memory file opened by its path.
class InputFile {
 public:
  InputFile() {
    fd_ = memfd_create("exchange_stream_fuzz", 0);
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~InputFile() { close(fd_); }
  bool Fill(const std::uint8_t* data, std::size_t size) {
    return fd_ >= 0 && ftruncate(fd_, 0) == 0 &&
           (size == 0 || pwrite(fd_, data, size, 0) == static_cast<ssize_t>(size));
  }
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static InputFile file;
  for (int kind = 0; kind < 6; ++kind) {
    if (file.Fill(data, size)) {
      FileExchangeStream s(file.path(), kind == 5 ? kStreamUpdate : kStreamRead, "ZAV EDGE STREAM", nullptr,
                           kStreamDefaultVersion);
      ReadKind(s, kind);
    }
    if (stream_test::MemoryBlockIsSelfBounded(data, size)) {
      // An exact copy, so a read past the block is a read past the allocation.
      std::vector<std::uint8_t> block(data, data + size);
      MemoryExchangeStream s(block.data(), kStreamRead, nullptr,
                             kind == 2 ? "CONTEXT EDGE EXTRACTOR 7.2 EXCHANGE FILE" : nullptr, kStreamDefaultVersion);
      ReadKind(s, kind);
    }
  }
  return 0;
}
