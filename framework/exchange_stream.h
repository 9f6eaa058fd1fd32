// Tagged exchange stream: the container every saved context and result uses,
// in a file or in a caller's memory block.
//
// A stream is a first word, for a version-1.0 stream a header text, then records
// of tag, size and data, closed by the end tag 0xFFFFFFFF. Readers find records by
// tag through an index built once at opening, so items can be read in any order.
// Errors are sticky: after one, every item operation fails at once.
#ifndef ZEDGE_FRAMEWORK_EXCHANGE_STREAM_H
#define ZEDGE_FRAMEWORK_EXCHANGE_STREAM_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/error_catalogue.h"
#include "framework/exchange_stream_buffers.h"
#include "framework/stream_version_translator.h"

// Requested version meaning "the current one".
inline constexpr double kStreamDefaultVersion = 268435456.0;

// Modes.
inline constexpr int kStreamWrite = 0;
inline constexpr int kStreamRead = 1;
inline constexpr int kStreamCount = 2;
inline constexpr int kStreamUpdate = 3;
// Direction argument of the 64-bit integer items: follow the stream's mode.
inline constexpr int kByStreamMode = -1;

// Errors kept in the stream.
inline constexpr int kStreamNoError = 0;
inline constexpr int kStreamOpenError = 1;
inline constexpr int kStreamIoError = 2;
inline constexpr int kStreamSizeError = 5;
inline constexpr int kStreamTypeError = 7;

// First words.
inline constexpr std::uint32_t kFirstWordCurrent = 0x98765432u;
inline constexpr std::uint32_t kFirstWordLegacy = 0x87654321u;
inline constexpr std::uint32_t kFirstWordVersionOne = 0x22222222u;

// Reserved tags.
inline constexpr std::uint32_t kTagByteCount = 0xFFFFFFFBu;
inline constexpr std::uint32_t kTagMarker = 0xFFFFFFFDu;
inline constexpr std::uint32_t kTagLibraryVersion = 0xFFFFFFFEu;
inline constexpr std::uint32_t kTagMagic = 0xFFFFFFFCu;
inline constexpr std::uint32_t kTagSavedVersion = 0xFFFFFFFAu;
inline constexpr std::uint32_t kTagStreamType = 0xFFFFFFF9u;
inline constexpr std::uint32_t kTagObjectName = 0xFFFFFFF8u;
inline constexpr std::uint32_t kTagEnd = 0xFFFFFFFFu;

inline constexpr std::string_view kStreamMagicText = "ZAV EXCHANGE STREAM";
// Longest header text a version-1.0 stream may carry.
inline constexpr std::size_t kMaxHeaderTextLength = 510;

class ExchangeStream {
 public:
  virtual ~ExchangeStream();
  ExchangeStream(const ExchangeStream&) = delete;
  ExchangeStream& operator=(const ExchangeStream&) = delete;

  // The error object of the framework's catalogue that stands for a failed
  // stream of this kind.
  virtual const CReportableException& GetErrorObject() const = 0;
  // direction 1 reads n bytes at the position into address, 0 writes them from
  // address; the position grows by n whatever happens; n = 0 does nothing.
  virtual void TransferBytes(void* address, std::uint64_t n, int direction) = 0;
  // Memory streams: the block address at the position; file streams: null.
  virtual std::byte* GetCurrentAddress() = 0;
  virtual bool Rewind() = 0;
  virtual bool Skip(std::uint64_t n) = 0;
  virtual bool IsAtEnd(std::uint32_t tag) = 0;

  int mode() const { return mode_; }
  int error() const { return error_; }
  // True for the two forms with 32-bit size fields (legacy and version 1.0).
  bool narrow() const { return narrow_; }
  bool version_one() const { return version_one_; }
  bool overflow() const { return overflow_; }
  double library_version() const { return library_version_; }
  double saved_version() const { return saved_version_; }
  const std::string& magic_text() const { return magic_text_; }
  const std::string& stream_type() const { return stream_type_; }
  const std::string& header_text() const { return header_text_; }
  const std::string& object_name() const { return object_name_; }
  void set_object_name(std::string_view name) { object_name_ = name; }
  // Raised while the stream writes its own header records; a content writer
  // raises it around the object-name item it writes under 0xFFFFFFF8.
  bool header_item_flag() const { return header_item_flag_; }
  void set_header_item_flag(bool raised) { header_item_flag_ = raised; }
  std::uint64_t position() const { return position_; }

  StreamVersionTranslator* translator() const { return translator_.get(); }
  // Replaces (and destroys) the translator the stream holds.
  void SetTranslator(std::unique_ptr<StreamVersionTranslator> translator);

 protected:
  ExchangeStream(int mode, const char* stream_type, double requested_version);

  // Steps shared by both kinds after the medium is ready: first word, index, header.
  void OpenStream(const char* header_text, bool memory);
  // End record and the patched byte count.
  void FinishStream();

  void SetError(int error) {
    if (error_ == kStreamNoError) error_ = error;
  }

  int mode_;
  int error_ = kStreamNoError;
  std::uint64_t position_ = 0;
  std::uint64_t bytes_read_ = 0;
  // Reads never reach past this offset: the file's length, or the byte count a
  // memory stream records in its header.
  std::uint64_t read_limit_ = UINT64_MAX;

 private:
  friend struct StreamItems;

  std::uint64_t width() const { return narrow_ ? 4 : 8; }
  bool ReadFirstWord(int failure_error);
  bool ReadHeaderText(std::string& text);
  bool CheckFirstWord(const char* expected_header, std::string& text, int failure_error);
  bool ProbeMemoryByteCount();
  void ScanTagIndex(const char* expected_header);
  void AddToTagIndex(std::uint32_t tag, std::uint64_t length);
  void ExchangeFirstWord(const char* expected_header);
  void ExchangeHeader(const char* expected_header);
  void ReadHeaderRecords();
  void ReadVersionOneByteCount();

  bool narrow_ = false;
  bool version_one_ = false;
  bool overflow_ = false;
  bool header_item_flag_ = false;
  std::uint32_t first_word_ = 0;
  double library_version_ = 0.0;
  double saved_version_ = 0.0;
  std::string magic_text_;
  std::string stream_type_;
  std::string header_text_;
  std::string object_name_;
  std::unordered_map<std::uint32_t, std::uint64_t> tag_index_;
  std::uint64_t next_record_ = 0;
  std::uint64_t total_ = 0;
  // Record 0xFFFFFFFB as read.
  std::int64_t byte_count_ = 0;
  std::unique_ptr<StreamVersionTranslator> translator_;
};

// Item operations. Each returns true on success; a read of a tag the stream lacks
// returns false, sets no error and leaves the target as it was; every operation
// returns false at once when the stream's error is set. A tag already written to
// the stream is refused (false, no error), since a second record of a tag would
// never be found and would corrupt the index.
bool ExchangeDouble(ExchangeStream& stream, double& value, std::uint32_t tag);
// In the 32-bit forms the value must lie in -2147483648 .. 4294967295, else the
// overflow flag is set and nothing is written.
bool ExchangeInt64(ExchangeStream& stream, std::int64_t& value, std::uint32_t tag, int direction = kByStreamMode);
bool ExchangeString(ExchangeStream& stream, std::string& text, std::uint32_t tag);
bool ExchangeDoubleArray(ExchangeStream& stream, std::vector<double>& values, std::uint32_t tag);
bool ExchangeInt64Array(ExchangeStream& stream, std::vector<std::int64_t>& values, std::uint32_t tag,
                        int direction = kByStreamMode);
// Reading allocates a new core-library buffer (the caller owns it) or gives the
// null identifier for an empty item; true exactly when the stream's error is 0
// afterwards (false for a tag a read does not find).
bool ExchangeImageBuffer(ExchangeStream& stream, BufferId& buffer, std::uint32_t tag);
// Object-name check and write for saved versions below 9.0 (from 9.0 on the check
// always passes and the write does nothing).
bool MatchStreamObjectName(ExchangeStream& stream, std::string_view expected, std::uint32_t tag);
bool WriteStreamObjectName(ExchangeStream& stream, std::string_view name, std::uint32_t tag);
// Read mode: record 0xFFFFFFFB as read. Other modes: the bytes so far plus the
// 4 bytes of the end record still to come.
std::int64_t GetStreamByteSize(const ExchangeStream& stream);

#endif
