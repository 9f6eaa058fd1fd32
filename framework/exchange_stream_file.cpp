// Exchange stream kept in a file.
#include "framework/exchange_stream_file.h"

#include <cstdint>
#include <string>

#include "framework/text_encoding.h"

namespace {

// Carries an exchange stream's bytes through a C file handle, keeping the base class's position
// and sticky error in step with it. The constructor opens the file and sets the read limit before
// the shared opening steps run; transfers then go through TransferBytes, and Close ends the
// stream. In write mode the handle belongs to replacing_, so it is released there and not by
// fclose.
const char* OpenModeFor(int mode) {
  switch (mode) {
    case kStreamWrite: return "w+b";
    case kStreamRead: return "rb";
    case kStreamUpdate: return "r+b";
    default: return nullptr;
  }
}

}  // namespace

FileExchangeStream::FileExchangeStream(const std::filesystem::path& name, int mode, const char* stream_type,
                                       const char* header_text, double requested_version)
    : ExchangeStream(mode, stream_type, requested_version) {
  if (mode != kStreamCount) {
    const char* open_mode = OpenModeFor(mode);
    if (mode == kStreamWrite)
      file_ = replacing_.Open(name.string());
    else if (open_mode != nullptr)
      file_ = std::fopen(name.c_str(), open_mode);
    // A mode outside 0 to 3 has no open string, so it also ends here with a null handle.
    if (file_ == nullptr || std::ferror(file_) != 0) {
      SetError(kStreamOpenError);
      return;
    }
  }
  if (mode == kStreamRead || mode == kStreamUpdate) {
    // Reads are bounded by the file's length, so no record size read from the
    // file can send a read or an allocation past its end.
    off_t length = -1;
    if (fseeko(file_, 0, SEEK_END) == 0) length = ftello(file_);
    if (length < 0 || fseeko(file_, 0, SEEK_SET) != 0) {
      SetError(kStreamOpenError);
      return;
    }
    read_limit_ = static_cast<std::uint64_t>(length);
  }
  // Count mode comes here with a null file_, so its header is counted too.
  OpenStream(header_text, false);
}

// Closing must happen here, while file_ and this class's overrides still exist; the base
// destructor could no longer reach them.
FileExchangeStream::~FileExchangeStream() { Close(); }

bool FileExchangeStream::Close() {
  if (file_ != nullptr) {
    const bool writing = mode_ != kStreamRead;
    // Buffered data that cannot reach the file is a failed write: no end record then.
    if (writing && (std::fflush(file_) != 0 || std::ferror(file_) != 0)) SetError(kStreamIoError);
    if ((mode_ == kStreamWrite || mode_ == kStreamUpdate) && error_ == kStreamNoError) FinishStream();
    // The end record and byte count may still sit in the C runtime's buffer, so a second flush is
    // needed to learn whether they were written.
    if (writing && (std::fflush(file_) != 0 || std::ferror(file_) != 0)) SetError(kStreamIoError);
    if (mode_ == kStreamWrite) {
      if (!replacing_.Finish(error_ == kStreamNoError)) SetError(kStreamIoError);
    } else if (std::fclose(file_) != 0 && writing) {
      SetError(kStreamIoError);
    }
    // The null handle makes a second Close, such as the destructor's, skip to the stored result.
    file_ = nullptr;
  }
  return error_ == kStreamNoError;
}

void FileExchangeStream::Discard() {
  if (file_ == nullptr || mode_ != kStreamWrite) return;
  replacing_.Finish(false);
  file_ = nullptr;
  // With the error set, a later Close answers false although nothing is left to close.
  SetError(kStreamIoError);
}

const CReportableException& FileExchangeStream::GetErrorObject() const { return xGeneric::g_CFileErrorOrInvalidStream; }

bool FileExchangeStream::Seek(std::int64_t offset, int origin) {
  // A reposition allows either direction next, so the remembered one is dropped.
  last_direction_ = -1;
  return file_ != nullptr && fseeko(file_, static_cast<off_t>(offset), origin) == 0;
}

void FileExchangeStream::TransferBytes(void* address, std::uint64_t n, int direction) {
  if (n == 0) return;
  if (direction == 0 || direction == 1) {
    // A seek by 0 switches an update file between reading and writing; in one
    // direction the C runtime's buffer serves the transfers in a row.
    const bool switched = last_direction_ != -1 && last_direction_ != direction;
    if (file_ == nullptr || (switched && !Seek(0, SEEK_CUR))) SetError(kStreamIoError);
    last_direction_ = direction;
  }
  if (direction == 1) {
    // Subtracting avoids the wraparound that position_ + n could have. With a limit of 100 and
    // position 96, 4 bytes remain: n = 4 passes, n = 8 is an I/O error.
    const bool inside = position_ <= read_limit_ && n <= read_limit_ - position_;
    if (error_ == kStreamNoError && (!inside || std::fread(address, 1, n, file_) != n || std::ferror(file_) != 0))
      SetError(kStreamIoError);
    bytes_read_ += n;
  } else if (direction == 0) {
    if (error_ == kStreamNoError && (std::fwrite(address, 1, n, file_) != n || std::ferror(file_) != 0))
      SetError(kStreamIoError);
  }
  // A direction other than 0 or 1 reaches only this line, so bytes can be counted without a file.
  position_ += n;
}

bool FileExchangeStream::Rewind() {
  if (!Seek(0, SEEK_SET)) return false;
  position_ = 0;
  bytes_read_ = 0;
  return true;
}

bool FileExchangeStream::Skip(std::uint64_t n) {
  // Seeking past the file's end can succeed; the next read then fails because position_ exceeds
  // read_limit_.
  if (n > static_cast<std::uint64_t>(INT64_MAX) || !Seek(static_cast<std::int64_t>(n), SEEK_CUR)) return false;
  position_ += n;
  bytes_read_ += n;
  return true;
}

bool FileExchangeStream::IsAtEnd(std::uint32_t tag) {
  return tag == kTagEnd || (file_ != nullptr && std::feof(file_) != 0);
}

std::unique_ptr<FileExchangeStream> ConstructFileExchangeStream(const std::filesystem::path& name, int mode,
                                                                const char* stream_type, const char* header_text,
                                                                double requested_version) {
  return std::make_unique<FileExchangeStream>(name, mode, stream_type, header_text, requested_version);
}

std::unique_ptr<FileExchangeStream> ConstructFileExchangeStream(const wchar_t* name, int mode, const char* stream_type,
                                                                const char* header_text, double requested_version) {
  std::string narrow;
  // Clearing drops any partial conversion, so a shortened name cannot open some other file.
  if (name == nullptr || !WideToUtf8(name, narrow)) narrow.clear();
  return std::make_unique<FileExchangeStream>(std::filesystem::path(narrow), mode, stream_type, header_text,
                                              requested_version);
}
