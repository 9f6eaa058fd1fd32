// Exchange stream kept in a file.
#ifndef ZEDGE_FRAMEWORK_EXCHANGE_STREAM_FILE_H
#define ZEDGE_FRAMEWORK_EXCHANGE_STREAM_FILE_H

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "framework/exchange_stream.h"
#include "framework/replacing_file.h"

class FileExchangeStream final : public ExchangeStream {
 public:
  // Opens name for mode 0 ("w+b", see Close), 1 ("rb") or 3 ("r+b"); mode 2 opens nothing
  // and only counts. stream_type and header_text may be null (none); a header
  // text makes a version-1.0 stream. The caller tests error() afterwards.
  FileExchangeStream(const std::filesystem::path& name, int mode, const char* stream_type, const char* header_text,
                     double requested_version);
  // In modes 0 and 3 a stream without error gets its end record and byte count.
  ~FileExchangeStream() override;
  // Ends the stream now (end record, byte count, flush and close) and answers whether
  // everything reached the file: a full disk or a failed close is an I/O error, which a
  // destructor could not report. Later calls answer the same. In mode 0 the stream is
  // written beside the named file and takes its place here, only when all of it was
  // written; after a failure the old file is as it was.
  bool Close();
  // Ends a stream in mode 0 without putting it in place (a save that failed before its
  // end): the old file stays, the written one is removed.
  void Discard();

  const CReportableException& GetErrorObject() const override;
  void TransferBytes(void* address, std::uint64_t n, int direction) override;
  std::byte* GetCurrentAddress() override { return nullptr; }
  bool Rewind() override;
  bool Skip(std::uint64_t n) override;
  bool IsAtEnd(std::uint32_t tag) override;

 private:
  bool Seek(std::int64_t offset, int origin);

  std::FILE* file_ = nullptr;
  ReplacingFile replacing_;  // the file of mode 0
  // The C runtime needs a seek between a read and a write on an update file; the
  // direction of the last transfer since the last seek (-1: none).
  int last_direction_ = -1;
};

std::unique_ptr<FileExchangeStream> ConstructFileExchangeStream(const std::filesystem::path& name, int mode,
                                                                const char* stream_type, const char* header_text,
                                                                double requested_version);
// The wide name of the exported interface. A null name, or one that has no form in
// the file system's encoding, opens nothing: the open error (or, in count mode,
// nothing at all, since counting needs no file).
std::unique_ptr<FileExchangeStream> ConstructFileExchangeStream(const wchar_t* name, int mode, const char* stream_type,
                                                                const char* header_text, double requested_version);

#endif
