// The byte streams every DXF text goes through: a file, a caller's memory block, or a
// count of bytes only; the same streams hand characters back to the DXF reader.
#ifndef ZEDGE_DRAW_DXF_DXF_STREAM_H
#define ZEDGE_DRAW_DXF_DXF_STREAM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "framework/heap_memory.h"
#include "framework/replacing_file.h"

// A character as the reader sees it: a byte sign-extended to 16 bits, so 0xFF is the end.
inline constexpr uint16_t kDxfEndMark = 0xFFFF;

class DxfStream : public FrameworkAllocated {
 public:
  explicit DxfStream(bool write_enabled) : write_enabled_(write_enabled) {}
  DxfStream(const DxfStream&) = delete;
  DxfStream& operator=(const DxfStream&) = delete;
  virtual ~DxfStream() = default;

  virtual bool IsOpen() const = 0;
  // Counts size x count bytes whether or not they are stored; stores them when writing is
  // enabled. Answers the number of elements stored.
  virtual size_t Write(const void* buffer, size_t size, size_t count) = 0;
  // PeekChar, then Advance unless it was the end mark.
  uint16_t GetChar();
  virtual uint16_t PeekChar() = 0;
  virtual bool Advance() = 0;

  uint64_t byte_count() const { return byte_count_; }
  // True once a write could not store all its bytes, or a value had no DXF text: the text
  // is incomplete.
  bool failed() const { return failed_; }
  // A value that has no DXF text was left out: fails the stream, counting ones too.
  void RefuseValue() { failed_ = true; }

 protected:
  static uint16_t CharFromByte(unsigned char byte) {
    return static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(byte)));
  }
  bool write_enabled_;
  uint64_t byte_count_ = 0;
  bool failed_ = false;
};

// A stream on a file opened for writing (written beside the named file, which it replaces
// on a successful close; see ReplacingFile) or for reading.
class DxfFileStream final : public DxfStream {
 public:
  explicit DxfFileStream(bool write_enabled) : DxfStream(write_enabled) {}
  ~DxfFileStream() override;

  // Opens a wide file name; false when it cannot be opened or has no narrow form.
  bool Open(const wchar_t* file_name, bool for_writing);
  // Closes the file; false when a write, flushing or closing failed (the file is then
  // forgotten, and a file being written does not replace the old one).
  bool Close();

  bool IsOpen() const override { return file_ != nullptr; }
  size_t Write(const void* buffer, size_t size, size_t count) override;
  uint16_t PeekChar() override;
  bool Advance() override;

 private:
  std::FILE* file_ = nullptr;
  ReplacingFile replacing_;
  bool writing_ = false;
  int8_t pending_byte_ = 0;
  bool pending_ = false;
};

// A stream over a caller's block: counting (no block), copying into a block of a given
// size, or reading a block of a given size. Nothing is stored or read past the block.
class DxfMemoryStream final : public DxfStream {
 public:
  // Counting form: writing disabled, no block.
  DxfMemoryStream() : DxfStream(false) {}
  // Copying form (write_enabled) or reading form over size bytes at block.
  DxfMemoryStream(void* block, uint64_t size, bool write_enabled)
      : DxfStream(write_enabled), start_(static_cast<unsigned char*>(block)), size_(block == nullptr ? 0 : size) {}

  bool IsOpen() const override { return start_ != nullptr; }
  // A write that does not fit in what is left of the block stores nothing and fails the
  // stream.
  size_t Write(const void* buffer, size_t size, size_t count) override;
  // A carriage return reads as a line feed; a carriage return and the byte after it are
  // taken together.
  uint16_t PeekChar() override;
  bool Advance() override;

 private:
  unsigned char* start_ = nullptr;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
};

#endif
