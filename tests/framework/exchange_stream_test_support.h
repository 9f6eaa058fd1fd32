// Helpers of the exchange stream tests: a little-endian byte builder for the
// expected layouts, the three stream forms, and writing or opening a stream in a
// file or a memory block.
#ifndef ZEDGE_TESTS_FRAMEWORK_EXCHANGE_STREAM_TEST_SUPPORT_H
#define ZEDGE_TESTS_FRAMEWORK_EXCHANGE_STREAM_TEST_SUPPORT_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "framework/exchange_stream.h"
#include "framework/exchange_stream_file.h"
#include "framework/exchange_stream_memory.h"
#include "exchange_stream_block_bounds.h"

namespace stream_test {

using ByteVector = std::vector<std::uint8_t>;

// Builds expected stream bytes field by field, as the format describes them.
class Bytes {
 public:
  explicit Bytes(std::uint64_t width = 8) : width_(width) {}
  Bytes& U32(std::uint32_t v) { return Put(v, 4); }
  Bytes& U64(std::uint64_t v) { return Put(v, 8); }
  // A size-field-wide value (4 or 8 bytes).
  Bytes& W(std::uint64_t v) { return Put(v, width_); }
  Bytes& F64(double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, 8);
    return Put(bits, 8);
  }
  // Text and its zero, no length.
  Bytes& Text(std::string_view text) {
    Chars(text);
    bytes_.push_back(0);
    return *this;
  }
  // Characters without a zero.
  Bytes& Chars(std::string_view text) {
    for (const char c : text) bytes_.push_back(static_cast<std::uint8_t>(c));
    return *this;
  }
  // Record heads and whole records.
  Bytes& Head(std::uint32_t tag, std::uint64_t size) { return U32(tag).W(size); }
  Bytes& DoubleRecord(std::uint32_t tag, double v) { return Head(tag, 8).F64(v); }
  Bytes& IntegerRecord(std::uint32_t tag, std::uint64_t v) { return Head(tag, width_).W(v); }
  Bytes& StringRecord(std::uint32_t tag, std::string_view text) {
    return Head(tag, text.size() + 1 + width_).W(text.size() + 1).Text(text);
  }
  Bytes& End() { return U32(0xFFFFFFFFu); }
  std::size_t size() const { return bytes_.size(); }
  const ByteVector& bytes() const { return bytes_; }

  // Overwrites a size-field-wide value at an offset (the byte count after the fact).
  void PatchW(std::size_t offset, std::uint64_t v) {
    for (std::uint64_t i = 0; i < width_; ++i) bytes_[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }

 private:
  Bytes& Put(std::uint64_t v, std::uint64_t n) {
    for (std::uint64_t i = 0; i < n; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  std::uint64_t width_;
  ByteVector bytes_;
};

inline std::uint32_t ReadU32(const ByteVector& b, std::size_t offset) {
  std::uint32_t v = 0;
  std::memcpy(&v, b.data() + offset, 4);
  return v;
}

inline std::uint64_t ReadU64(const ByteVector& b, std::size_t offset) {
  std::uint64_t v = 0;
  std::memcpy(&v, b.data() + offset, 8);
  return v;
}

// The three forms a writer can produce.
struct Form {
  const char* name;
  double version;
  const char* header;
  std::uint32_t first_word;
  std::uint64_t width;
  double saved_version;
};

inline constexpr const char* kContextHeader = "CONTEXT EDGE EXTRACTOR 7.2 EXCHANGE FILE";
inline constexpr const char* kEdgeStreamType = "ZAV EDGE STREAM";

inline const Form kForms[] = {
    {"current", kStreamDefaultVersion, nullptr, 0x98765432u, 8, 10.5},
    {"legacy", 8.6, nullptr, 0x87654321u, 4, 8.6},
    {"version_one", 7.5, kContextHeader, 0x22222222u, 4, 7.0},
};

inline std::filesystem::path TempPath(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The process number keeps runs of other builds on the same machine out of each other's files.
  std::string unique = std::string(info->test_suite_name()) + "_" + info->name() + "_" + std::to_string(getpid()) +
                       "_" + name;
  for (char& c : unique) {
    if (c == '/') c = '_';
  }
  return std::filesystem::path(::testing::TempDir()) / unique;
}

inline ByteVector ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return ByteVector(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::filesystem::path& path, const ByteVector& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

using Content = std::function<void(ExchangeStream&)>;

// Writes a file stream of the form and answers its bytes.
inline ByteVector WriteFileStream(const std::filesystem::path& path, const Form& form, const char* type,
                                  const Content& content) {
  {
    FileExchangeStream stream(path, kStreamWrite, type, form.header, form.version);
    EXPECT_EQ(stream.error(), kStreamNoError);
    content(stream);
  }
  return ReadFileBytes(path);
}

// Counts, then writes a memory stream into a block of exactly the counted size.
inline ByteVector WriteMemoryStream(const Form& form, const char* type, const Content& content) {
  std::int64_t size = 0;
  {
    MemoryExchangeStream counter(nullptr, kStreamCount, type, form.header, form.version);
    content(counter);
    size = GetStreamByteSize(counter);
  }
  ByteVector block(static_cast<std::size_t>(size), 0xCD);
  {
    MemoryExchangeStream stream(block.data(), kStreamWrite, type, form.header, form.version);
    content(stream);
    EXPECT_EQ(GetStreamByteSize(stream), size);
  }
  return block;
}

}  // namespace stream_test

#endif
