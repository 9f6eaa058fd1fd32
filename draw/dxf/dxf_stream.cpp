// DXF byte streams: file, memory block and counting forms.
#include "draw/dxf/dxf_stream.h"

#include <climits>
#include <cstring>
#include <string>

#include "framework/exchange_stream_file.h"
#include "framework/text_encoding.h"

// Moves DXF bytes to and from a file or a memory block, and counts what is written even when
// nothing is stored. Reading peeks at a character and then advances; the end mark is not advanced
// past, so GetChar keeps answering it. Write failures stick in failed_, which decides on closing
// whether a written file replaces the old one.
uint16_t DxfStream::GetChar() {
  const uint16_t c = PeekChar();
  if (c != kDxfEndMark) Advance();
  return c;
}

DxfFileStream::~DxfFileStream() { Close(); }

bool DxfFileStream::Open(const wchar_t* file_name, bool for_writing) {
  if (file_name == nullptr || file_ != nullptr) return false;
  std::string narrow;
  if (!WideToUtf8(file_name, narrow)) return false;
  file_ = for_writing ? replacing_.Open(narrow) : std::fopen(narrow.c_str(), "rb");
  writing_ = for_writing;
  return file_ != nullptr;
}

bool DxfFileStream::Close() {
  if (file_ == nullptr) return true;
  // A drawing takes the place of the old file only when all of it was written.
  const bool closed = writing_ ? replacing_.Finish(!failed_) : std::fclose(file_) == 0;
  file_ = nullptr;
  if (!closed) failed_ = true;
  return closed && !failed_;
}

size_t DxfFileStream::Write(const void* buffer, size_t size, size_t count) {
  byte_count_ += static_cast<uint64_t>(size) * count;
  if (!write_enabled_) return size * count;
  if (file_ == nullptr) {
    failed_ = failed_ || size * count != 0;
    return 0;
  }
  // fwrite answers 0 when the element size is 0, which the comparison below would take for a
  // failed write.
  if (size * count == 0) return 0;
  const size_t written = std::fwrite(buffer, size, count, file_);
  if (written != count) failed_ = true;
  return written;
}

uint16_t DxfFileStream::PeekChar() {
  if (!pending_) {
    const int c = file_ == nullptr ? EOF : std::fgetc(file_);
    // The end of the file is held as the byte 0xFF, so a real 0xFF in the file ends reading too.
    pending_byte_ = static_cast<int8_t>(c == EOF ? 0xFF : c);
    pending_ = true;
  }
  return CharFromByte(static_cast<unsigned char>(pending_byte_));
}

bool DxfFileStream::Advance() {
  if (pending_) {
    pending_ = false;
    return static_cast<unsigned char>(pending_byte_) != 0xFF;
  }
  return file_ != nullptr && std::fgetc(file_) != EOF;
}

size_t DxfMemoryStream::Write(const void* buffer, size_t size, size_t count) {
  const uint64_t n = static_cast<uint64_t>(size) * count;
  byte_count_ += n;
  if (!write_enabled_) return size * count;
  // position_ never passes size_, so the subtraction cannot wrap. With 10 bytes and 8 used, a
  // write of 3 is refused whole and position_ stays at 8.
  if (start_ == nullptr || n > size_ - position_) {
    failed_ = failed_ || n != 0;
    return 0;
  }
  if (n != 0) std::memcpy(start_ + position_, buffer, n);
  position_ += n;
  return count;
}

uint16_t DxfMemoryStream::PeekChar() {
  if (start_ == nullptr || position_ >= size_) return kDxfEndMark;
  const unsigned char byte = start_[position_];
  return byte == 0x0D ? uint16_t{0x0A} : CharFromByte(byte);
}

bool DxfMemoryStream::Advance() {
  if (start_ == nullptr || position_ >= size_) return false;
  const unsigned char byte = start_[position_];
  // A carriage return in the last byte is taken alone, which keeps position_ within size_.
  position_ += byte == 0x0D && position_ + 1 < size_ ? 2 : 1;
  return byte != 0xFF;
}
