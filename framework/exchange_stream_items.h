// Internal plumbing shared by the item operations of the exchange stream: record
// starts, tag lookups and raw transfers. Not for content readers and writers.
#ifndef ZEDGE_FRAMEWORK_EXCHANGE_STREAM_ITEMS_H
#define ZEDGE_FRAMEWORK_EXCHANGE_STREAM_ITEMS_H

#include <cstdint>

#include "framework/exchange_stream.h"

struct StreamItems {
  enum class Start { kRefused, kCounted, kWriteData };
  enum class Found { kFailed, kAbsent, kPresent };

  // kStreamRead for reads (modes 1 and 3), else kStreamWrite or kStreamCount.
  static int Operation(const ExchangeStream& s, int direction);
  static std::uint64_t Width(const ExchangeStream& s);
  static bool Narrow(const ExchangeStream& s);
  // Writes the tag and size field (or only counts the record). Refuses a tag
  // already in the stream, and a size its 32-bit size field cannot hold.
  static Start BeginRecord(ExchangeStream& s, std::uint32_t tag, std::uint64_t size, int operation);
  // Positions the stream just past the record's size field.
  static Found SeekToTag(ExchangeStream& s, std::uint32_t tag, std::uint64_t& size);
  static bool ReadSizeField(ExchangeStream& s, std::uint64_t& value);
  static void WriteSizeField(ExchangeStream& s, std::uint64_t value);
  // Reads a 4-byte (sign-extended) or 8-byte integer.
  static bool ReadInteger(ExchangeStream& s, std::int64_t& value, std::uint64_t width);
  static bool ReadData(ExchangeStream& s, void* address, std::uint64_t n);
  static bool WriteData(ExchangeStream& s, const void* address, std::uint64_t n);
  // True when n bytes from the position lie inside the stream.
  static bool FitsRest(const ExchangeStream& s, std::uint64_t n);
  static bool Fail(ExchangeStream& s, int error);
  static void MarkOverflow(ExchangeStream& s);
  static std::int64_t ByteSize(const ExchangeStream& s);
};

#endif
