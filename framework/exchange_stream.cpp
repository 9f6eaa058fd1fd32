// Tagged exchange stream: opening, the tag index, the header records, the end
// record, and the scalar, string and array items.
#include "framework/exchange_stream.h"

#include <bit>
#include <cstring>
#include <utility>

#include "framework/exchange_stream_items.h"

// Stores values as records of a four-byte tag, a size field and data, and finds them again by tag.
// Opening to read scans the records into an index of offsets; an item read then rewinds and skips
// to its record. Writing puts records at the current position, and counting adds up the same
// lengths without moving bytes. Size fields and integers share one width, four or eight bytes, set
// per stream. Once error_ is set, the item functions return false. OpenStream comes first, then
// the items, then FinishStream, which writes the end record and fills in the byte count the header
// left as zero.
static_assert(std::endian::native == std::endian::little, "stream items are copied as little-endian host values");

namespace {

// The seven accepted words are all below 0x80000000, so a marker that went through the sign
// extension in ReadInteger still compares equal here. A negative value widens to a huge unsigned
// number and is rejected.
bool IsVersionOneWord(std::uint64_t word) {
  switch (word) {
    case 0x11111111u:
    case 0x22222222u:
    case 0x33333333u:
    case 0x44444444u:
    case 0x55555555u:
    case 0x66666666u:
    case 0x77777777u: return true;
    default: return false;
  }
}

// Update counts as reading because it opens an existing stream: the first word is checked, the
// records are indexed, and items without an explicit direction are looked up.
bool IsReadMode(int mode) { return mode == kStreamRead || mode == kStreamUpdate; }

// Requests below 8.4 are all recorded as 7.0: 8.3 gives 7.0, while 8.4 and 9.0 are kept as they
// are.
double SavedVersionFor(double requested) {
  if (requested == kStreamDefaultVersion) return kCurrentStreamVersion;
  return requested >= 8.4 ? requested : 7.0;
}

// 64-bit integers stored in 32 bits keep their low word; the range admits both
// signed and unsigned 32-bit values.
bool FitsNarrowInteger(std::int64_t value) { return value >= -2147483648LL && value <= 4294967295LL; }

}  // namespace

// ---------------------------------------------------------------------------
// Stream

ExchangeStream::ExchangeStream(int mode, const char* stream_type, double requested_version)
    : mode_(mode),
      saved_version_(SavedVersionFor(requested_version)),
      magic_text_(kStreamMagicText),
      stream_type_(stream_type != nullptr ? stream_type : "") {
  // The width follows the raw request and not saved_version_. A request of 8.5 is saved as 8.5 and
  // still uses four-byte fields; 9.0 switches to eight. OpenStream replaces this choice when it
  // reads a first word or writes a version-1.0 stream.
  const double width_version =
      requested_version == kStreamDefaultVersion ? stream_buffers::LibraryVersion() : requested_version;
  narrow_ = width_version < 9.0;
}

ExchangeStream::~ExchangeStream() = default;

// Takes ownership and destroys any translator held before; null removes it. The header's scalar
// records go through the translator too, so one set before OpenStream also sees those tags.
void ExchangeStream::SetTranslator(std::unique_ptr<StreamVersionTranslator> translator) {
  translator_ = std::move(translator);
}

// For reading, header_text is the text a version-1.0 stream is expected to carry, and null accepts
// any. For writing or counting, a non-null header_text selects the version-1.0 layout itself,
// overriding the width and saved version from the constructor.
void ExchangeStream::OpenStream(const char* header_text, bool memory) {
  if (IsReadMode(mode_)) {
    // Stands as the saved version when the stream has no such record, since ReadHeaderRecords lets
    // that record be absent.
    saved_version_ = 7.0;
    if (!ReadFirstWord(memory ? kStreamIoError : kStreamOpenError)) return;
    // The byte count has to be probed before the scan, because the scan tests record sizes against
    // the read_limit_ set here.
    if (memory && !ProbeMemoryByteCount()) return;
    ScanTagIndex(header_text);
    if (error_ != kStreamNoError) return;
  } else if (header_text != nullptr) {
    version_one_ = true;
    narrow_ = true;
    library_version_ = 1.0;
    saved_version_ = 7.0;
    header_text_ = header_text;
    first_word_ = kFirstWordVersionOne;
  } else {
    library_version_ = stream_buffers::LibraryVersion();
    first_word_ = narrow_ ? kFirstWordLegacy : kFirstWordCurrent;
  }
  if (memory) position_ = 0;
  ExchangeHeader(header_text);
}

bool ExchangeStream::ReadFirstWord(int failure_error) {
  std::uint32_t word = 0;
  // The last argument of TransferBytes gives the direction: 1 reads into the buffer, 0 writes from
  // it.
  TransferBytes(&word, 4, 1);
  if (error_ != kStreamNoError) return false;
  // Kept so that CheckFirstWord can compare it with the word it reads after rewinding.
  first_word_ = word;
  if (word == kFirstWordLegacy || word == kFirstWordCurrent) {
    narrow_ = word == kFirstWordLegacy;
    library_version_ = stream_buffers::LibraryVersion();
    return true;
  }
  if (IsVersionOneWord(word)) {
    narrow_ = true;
    version_one_ = true;
    library_version_ = 1.0;
    return true;
  }
  SetError(failure_error);
  return false;
}

// Reads one byte at a time up to the terminating zero, which is consumed but not stored. Text
// longer than kMaxHeaderTextLength returns false without setting an error, so the callers set
// their own code.
bool ExchangeStream::ReadHeaderText(std::string& text) {
  text.clear();
  for (;;) {
    char c = 0;
    TransferBytes(&c, 1, 1);
    if (error_ != kStreamNoError) return false;
    if (c == '\0') return true;
    if (text.size() == kMaxHeaderTextLength) return false;
    text.push_back(c);
  }
}

// A memory block has no size of its own: the byte count recorded right after the
// first word (and header text) bounds every later read, so a truncated or corrupt
// block is never read past its end.
bool ExchangeStream::ProbeMemoryByteCount() {
  std::string text;
  if (version_one_ && !ReadHeaderText(text)) {
    SetError(kStreamIoError);
    return false;
  }
  const int failure = version_one_ ? kStreamIoError : kStreamOpenError;
  const std::uint64_t record_start = position_;
  std::uint32_t tag = 0;
  TransferBytes(&tag, 4, 1);
  if (error_ != kStreamNoError) return false;
  // The byte count has to be the first record, since nothing has been indexed yet and there is no
  // other way to find it.
  if (tag != kTagByteCount) {
    SetError(failure);
    return false;
  }
  std::uint64_t size = 0;
  if (!StreamItems::ReadSizeField(*this, size)) return false;
  if (size != width()) {
    SetError(version_one_ ? kStreamSizeError : kStreamOpenError);
    return false;
  }
  std::int64_t count = 0;
  if (!StreamItems::ReadInteger(*this, count, width())) return false;
  // The smallest possible block holds everything up to this record, its tag, size and value, and a
  // four-byte end record. With a bare first word record_start is 4, so the minimum is 4 + 4 + 8 +
  // 4 = 20 bytes in a narrow stream and 4 + 4 + 16 + 4 = 28 in a wide one.
  const std::uint64_t minimum = record_start + 4 + 2 * width() + 4;
  // The sign test comes first: cast to unsigned, a negative count would pass as a very large one.
  // In a narrow stream this also rejects counts above 2147483647, which ReadInteger returns as
  // negative.
  if (count <= 0 || static_cast<std::uint64_t>(count) < minimum) {
    SetError(failure);
    return false;
  }
  read_limit_ = static_cast<std::uint64_t>(count);
  return true;
}

// Reads the first word again at the position and, for a version-1.0 stream, its
// header text, which must equal the expected one when the reader names one.
bool ExchangeStream::CheckFirstWord(const char* expected_header, std::string& text, int failure_error) {
  std::uint32_t word = 0;
  TransferBytes(&word, 4, 1);
  if (error_ != kStreamNoError) return false;
  if (word != first_word_) {
    SetError(failure_error);
    return false;
  }
  if (version_one_ && (!ReadHeaderText(text) || (expected_header != nullptr && text != expected_header))) {
    SetError(failure_error);
    return false;
  }
  return true;
}

void ExchangeStream::ScanTagIndex(const char* expected_header) {
  // Opening has already read the first word, and for memory the byte count record, so the counter
  // restarts before it is used to measure the first entry.
  bytes_read_ = 0;
  if (!Rewind()) {
    SetError(kStreamIoError);
    return;
  }
  std::string text;
  if (!CheckFirstWord(expected_header, text, kStreamIoError)) return;
  // The first word (and header text) stands as the first entry, so the first
  // record begins right after it.
  next_record_ = bytes_read_;
  total_ = bytes_read_;
  for (;;) {
    std::uint32_t tag = 0;
    TransferBytes(&tag, 4, 1);
    if (error_ != kStreamNoError) return;
    // The end record is a bare tag with no size field, so this test must come before
    // ReadSizeField.
    if (IsAtEnd(tag)) {
      // An update writes its end record where this one stands.
      if (mode_ != kStreamUpdate) AddToTagIndex(tag, 0);
      return;
    }
    std::uint64_t size = 0;
    if (!StreamItems::ReadSizeField(*this, size)) return;
    // Compares by subtraction, because position_ + size could wrap around for a huge stored size.
    // The first test keeps the subtraction from wrapping.
    if (position_ > read_limit_ || size > read_limit_ - position_) {
      SetError(kStreamIoError);
      return;
    }
    // The length covers tag, size field and data: a double takes 4 + 4 + 8 = 16 bytes in a narrow
    // stream and 4 + 8 + 8 = 20 in a wide one.
    AddToTagIndex(tag, 4 + width() + size);
    if (!Skip(size)) {
      SetError(kStreamIoError);
      return;
    }
  }
}

// Only the first record of a tag is ever found; a later one still takes its
// bytes, so the next-record offset stays the true end of the records and an
// update never writes its end record over data.
void ExchangeStream::AddToTagIndex(std::uint32_t tag, std::uint64_t length) {
  tag_index_.try_emplace(tag, next_record_);
  next_record_ += length;
  total_ += length;
}

void ExchangeStream::ExchangeFirstWord(const char* expected_header) {
  // The extra byte is the terminating zero that ReadHeaderText stops at. A two-character text
  // makes the first record start at 4 + 3 = 7; without header text it starts at 4.
  const std::uint64_t header_bytes = version_one_ ? header_text_.size() + 1 : 0;
  if (mode_ == kStreamCount) {
    next_record_ = total_ = 4 + header_bytes;
    return;
  }
  if (!Rewind()) {
    SetError(kStreamIoError);
    return;
  }
  if (mode_ == kStreamWrite) {
    TransferBytes(&first_word_, 4, 0);
    if (version_one_) TransferBytes(header_text_.data(), header_bytes, 0);
    next_record_ = total_ = 4 + header_bytes;
    return;
  }
  std::string text;
  if (CheckFirstWord(expected_header, text, kStreamOpenError)) header_text_ = std::move(text);
}

void ExchangeStream::ExchangeHeader(const char* expected_header) {
  ExchangeFirstWord(expected_header);
  if (error_ != kStreamNoError) return;
  if (IsReadMode(mode_)) {
    if (version_one_)
      ReadVersionOneByteCount();
    else
      ReadHeaderRecords();
    return;
  }
  header_item_flag_ = true;
  // Zero is a placeholder. The total is known only at the end, when FinishStream overwrites the
  // value in place, so this record must be written even though it says nothing yet.
  std::int64_t byte_count = 0;
  ExchangeInt64(*this, byte_count, kTagByteCount);
  std::int64_t marker = kFirstWordVersionOne;
  ExchangeInt64(*this, marker, kTagMarker);
  double library_version = library_version_;
  ExchangeDouble(*this, library_version, kTagLibraryVersion);
  std::string magic = magic_text_;
  ExchangeString(*this, magic, kTagMagic);
  double saved_version = saved_version_;
  ExchangeDouble(*this, saved_version, kTagSavedVersion);
  if (!stream_type_.empty()) {
    std::string type = stream_type_;
    ExchangeString(*this, type, kTagStreamType);
  }
  header_item_flag_ = false;
}

void ExchangeStream::ReadHeaderRecords() {
  // A missing or wrong reserved record makes the stream unreadable as a whole,
  // whatever the item operation found wrong with it.
  std::int64_t byte_count = 0;
  // An absent tag returns false without setting an error, so the code is assigned here for that
  // case as well. Assigning error_ directly replaces whatever a failed item had set.
  if (!ExchangeInt64(*this, byte_count, kTagByteCount) || byte_count <= 0) {
    error_ = kStreamOpenError;
    return;
  }
  byte_count_ = byte_count;
  std::int64_t marker = 0;
  if (!ExchangeInt64(*this, marker, kTagMarker) || !IsVersionOneWord(static_cast<std::uint64_t>(marker))) {
    error_ = kStreamOpenError;
    return;
  }
  if (!ExchangeDouble(*this, library_version_, kTagLibraryVersion)) {
    error_ = kStreamOpenError;
    return;
  }
  std::string magic;
  if (!ExchangeString(*this, magic, kTagMagic) || magic != kStreamMagicText) {
    error_ = kStreamOpenError;
    return;
  }
  // The result is ignored because the record is optional: when absent, the 7.0 from OpenStream
  // remains. A record of the wrong size still sets error_, which makes the following reads return
  // false.
  ExchangeDouble(*this, saved_version_, kTagSavedVersion);
  std::string type;
  if (ExchangeString(*this, type, kTagStreamType)) {
    // A reader that named no type adopts the stored one; a reader that named one gets a type error
    // on a mismatch. A stream without a type record passes unchecked.
    if (stream_type_.empty())
      stream_type_ = std::move(type);
    else if (type != stream_type_)
      SetError(kStreamTypeError);
  }
  ExchangeString(*this, object_name_, kTagObjectName);
}

// Unlike in ReadHeaderRecords, the byte count may be absent or not positive here, and the size is
// then derived from the scan. Real read errors are kept.
void ExchangeStream::ReadVersionOneByteCount() {
  library_version_ = 1.0;
  saved_version_ = 7.0;
  std::int64_t byte_count = 0;
  if (ExchangeInt64(*this, byte_count, kTagByteCount) && byte_count > 0) {
    byte_count_ = byte_count;
    return;
  }
  if (error_ != kStreamNoError) return;
  // The end record stands at the next-record offset.
  byte_count_ = static_cast<std::int64_t>(next_record_ + 4);
}

// Writes the end tag after the last record, then returns to the byte count record and fills in the
// total. It relies on next_record_, total_ and the index entry for kTagByteCount being up to date.
void ExchangeStream::FinishStream() {
  if (!Rewind() || !Skip(next_record_)) return;
  std::uint32_t end = kTagEnd;
  TransferBytes(&end, 4, 0);
  // Added before the count is written, so the recorded total includes the end record.
  total_ += 4;
  const auto count_record = tag_index_.find(kTagByteCount);
  // The 4 steps over the tag to the size field. In a stream without header text the record is at
  // 4, so writing resumes at 8, with the value at 12 when narrow or 16 when wide.
  if (count_record == tag_index_.end() || !Rewind() || !Skip(count_record->second + 4)) return;
  StreamItems::WriteSizeField(*this, width());
  StreamItems::WriteSizeField(*this, total_);
}

// ---------------------------------------------------------------------------
// Item plumbing

bool StreamItems::ReadSizeField(ExchangeStream& s, std::uint64_t& value) {
  if (s.narrow_) {
    std::uint32_t narrow = 0;
    s.TransferBytes(&narrow, 4, 1);
    value = narrow;
  } else {
    s.TransferBytes(&value, 8, 1);
  }
  return s.error_ == kStreamNoError;
}

void StreamItems::WriteSizeField(ExchangeStream& s, std::uint64_t value) {
  if (s.narrow_) {
    // Drops the high half. BeginRecord has already refused narrow records larger than UINT32_MAX,
    // which also bounds the string lengths and element counts stored inside them.
    const auto narrow = static_cast<std::uint32_t>(value);
    s.TransferBytes(const_cast<std::uint32_t*>(&narrow), 4, 0);
  } else {
    s.TransferBytes(&value, 8, 0);
  }
}

bool StreamItems::ReadInteger(ExchangeStream& s, std::int64_t& value, std::uint64_t width) {
  if (width == 4) {
    std::uint32_t narrow = 0;
    s.TransferBytes(&narrow, 4, 1);
    // Going through int32 restores negative values. A value of 4294967295, which FitsNarrowInteger
    // admits, therefore reads back as -1.
    value = static_cast<std::int32_t>(narrow);
  } else {
    s.TransferBytes(&value, 8, 1);
  }
  return s.error_ == kStreamNoError;
}

// Reduces mode and direction to read, count or write. An update stream reads by default and writes
// when the caller passes kStreamWrite, while the same direction on a counting stream still only
// counts.
int StreamItems::Operation(const ExchangeStream& s, int direction) {
  const int mode = direction == kByStreamMode ? s.mode_ : direction;
  if (IsReadMode(mode)) return kStreamRead;
  return mode == kStreamCount || s.mode_ == kStreamCount ? kStreamCount : kStreamWrite;
}

std::uint64_t StreamItems::Width(const ExchangeStream& s) { return s.width(); }

bool StreamItems::Narrow(const ExchangeStream& s) { return s.narrow_; }

// Does not seek: the record goes to the current position, which has to be next_record_.
// Consecutive writes keep it there, and in an update a lookup that finds no record leaves it
// there. A tag already in the index is refused without setting an error.
StreamItems::Start StreamItems::BeginRecord(ExchangeStream& s, std::uint32_t tag, std::uint64_t size, int operation) {
  if (s.error_ != kStreamNoError || s.tag_index_.contains(tag)) return Start::kRefused;
  if (s.narrow_ && size > UINT32_MAX) {
    // Overflow is a separate flag and not an error, so later items can still be written or
    // counted.
    s.overflow_ = true;
    return Start::kRefused;
  }
  if (operation == kStreamCount) {
    s.AddToTagIndex(tag, 4 + s.width() + size);
    return Start::kCounted;
  }
  s.TransferBytes(&tag, 4, 0);
  WriteSizeField(s, size);
  s.AddToTagIndex(tag, 4 + s.width() + size);
  return s.error_ == kStreamNoError ? Start::kWriteData : Start::kRefused;
}

// On success the stream stands at the first data byte and size holds the record's size. An absent
// tag sets no error itself, which lets callers tell an optional record from a failure.
StreamItems::Found StreamItems::SeekToTag(ExchangeStream& s, std::uint32_t tag, std::uint64_t& size) {
  if (s.error_ != kStreamNoError) return Found::kFailed;
  if (!s.Rewind()) {
    s.SetError(kStreamIoError);
    return Found::kFailed;
  }
  const auto record = s.tag_index_.find(tag);
  if (record == s.tag_index_.end()) {
    // Leaves the position at the end of the records, where an update can write the missing record.
    s.Skip(s.next_record_);
    return Found::kAbsent;
  }
  if (!s.Skip(record->second + 4)) {
    s.SetError(kStreamIoError);
    return Found::kFailed;
  }
  if (!ReadSizeField(s, size)) return Found::kFailed;
  return Found::kPresent;
}

bool StreamItems::ReadData(ExchangeStream& s, void* address, std::uint64_t n) {
  s.TransferBytes(address, n, 1);
  return s.error_ == kStreamNoError;
}

bool StreamItems::WriteData(ExchangeStream& s, const void* address, std::uint64_t n) {
  s.TransferBytes(const_cast<void*>(address), n, 0);
  return s.error_ == kStreamNoError;
}

bool StreamItems::Fail(ExchangeStream& s, int error) {
  s.SetError(error);
  return false;
}

// Tells whether n more bytes lie before read_limit_. Callers ask before allocating, so a corrupt
// length cannot request a huge buffer.
bool StreamItems::FitsRest(const ExchangeStream& s, std::uint64_t n) {
  return s.position_ <= s.read_limit_ && n <= s.read_limit_ - s.position_;
}

void StreamItems::MarkOverflow(ExchangeStream& s) { s.overflow_ = true; }

// ---------------------------------------------------------------------------
// Items

bool ExchangeDouble(ExchangeStream& stream, double& value, std::uint32_t tag) {
  using S = StreamItems;
  if (stream.error() != kStreamNoError) return false;
  const int operation = S::Operation(stream, kByStreamMode);
  if (operation != kStreamRead) {
    // Translation works on a copy, so writing leaves the caller's value unchanged. On reading,
    // value is assigned only after every step has succeeded.
    double stored = value;
    if (stream.translator() != nullptr) stream.translator()->TranslateDouble(tag, stored);
    const auto start = S::BeginRecord(stream, tag, 8, operation);
    if (start != S::Start::kWriteData) return start == S::Start::kCounted;
    return S::WriteData(stream, &stored, 8);
  }
  std::uint64_t size = 0;
  const auto found = S::SeekToTag(stream, tag, size);
  if (found != S::Found::kPresent) return false;
  if (size != 8) return S::Fail(stream, kStreamSizeError);
  double read = 0.0;
  if (!S::ReadData(stream, &read, 8)) return false;
  if (stream.translator() != nullptr) stream.translator()->TranslateDouble(tag, read);
  value = read;
  return true;
}

bool ExchangeInt64(ExchangeStream& stream, std::int64_t& value, std::uint32_t tag, int direction) {
  using S = StreamItems;
  if (stream.error() != kStreamNoError) return false;
  const std::uint64_t width = S::Width(stream);
  const int operation = S::Operation(stream, direction);
  if (operation != kStreamRead) {
    std::int64_t stored = value;
    if (stream.translator() != nullptr) stream.translator()->TranslateInt64(tag, stored);
    // Checked after translation, since the translated value is the one stored, and before
    // BeginRecord, so that a refused integer leaves neither bytes nor an index entry.
    if (width == 4 && !FitsNarrowInteger(stored)) {
      S::MarkOverflow(stream);
      return false;
    }
    const auto start = S::BeginRecord(stream, tag, width, operation);
    if (start != S::Start::kWriteData) return start == S::Start::kCounted;
    if (width == 4) {
      const auto low = static_cast<std::uint32_t>(stored);
      return S::WriteData(stream, &low, 4);
    }
    return S::WriteData(stream, &stored, 8);
  }
  std::uint64_t size = 0;
  if (S::SeekToTag(stream, tag, size) != S::Found::kPresent) return false;
  if (size != width) return S::Fail(stream, kStreamSizeError);
  std::int64_t read = 0;
  if (!S::ReadInteger(stream, read, width)) return false;
  if (stream.translator() != nullptr) stream.translator()->TranslateInt64(tag, read);
  value = read;
  return true;
}

bool ExchangeString(ExchangeStream& stream, std::string& text, std::uint32_t tag) {
  using S = StreamItems;
  if (stream.error() != kStreamNoError) return false;
  const std::uint64_t width = S::Width(stream);
  if (S::Operation(stream, kByStreamMode) != kStreamRead) {
    // The text ends at its first zero, which is stored with it.
    const std::string_view stored(text.c_str());
    const std::uint64_t length = stored.size() + 1;
    // The record data is a length field followed by the text and its zero. In a narrow stream
    // "abc" has length 4 and record size 8.
    const auto start = S::BeginRecord(stream, tag, length + width, S::Operation(stream, kByStreamMode));
    if (start != S::Start::kWriteData) return start == S::Start::kCounted;
    S::WriteSizeField(stream, length);
    return S::WriteData(stream, text.c_str(), length);
  }
  std::uint64_t size = 0;
  if (S::SeekToTag(stream, tag, size) != S::Found::kPresent) return false;
  std::uint64_t length = 0;
  if (size < width || !S::ReadSizeField(stream, length)) return S::Fail(stream, kStreamSizeError);
  // A quotient of 1 means the length fits in the data and fills more than half of it. With 4 data
  // bytes, lengths 4 and 3 pass, 5 gives 0 and 2 gives 2. Zero is tested first because it would
  // divide by zero.
  if (length == 0 || (size - width) / length != 1 || !S::FitsRest(stream, length))
    return S::Fail(stream, kStreamSizeError);
  std::string read(length, '\0');
  if (!S::ReadData(stream, read.data(), length)) return false;
  // Ended at its stored length even when the stored bytes lack the zero.
  read.resize(std::strlen(read.c_str()));
  text = std::move(read);
  return true;
}

namespace {

// Reads an array record's count and checks it against the record size; the
// element bytes must lie inside the record and the stream before anything is
// allocated.
bool ReadArrayCount(ExchangeStream& stream, std::uint32_t tag, std::uint64_t element, std::uint64_t& count,
                    bool& present) {
  using S = StreamItems;
  present = false;
  std::uint64_t size = 0;
  if (S::SeekToTag(stream, tag, size) != S::Found::kPresent) return false;
  present = true;
  const std::uint64_t width = S::Width(stream);
  if (size < width) return S::Fail(stream, kStreamSizeError);
  if (!S::ReadSizeField(stream, count)) return false;
  // An empty array is valid and has to leave before the division below.
  if (count == 0) return true;
  // Dividing avoids overflow in count * element; once the quotient matches, the product is at most
  // size - width. A narrow integer array of 3 elements has size 16, and (16 - 4) / 3 = 4.
  if ((size - width) / count != element || !S::FitsRest(stream, count * element))
    return S::Fail(stream, kStreamSizeError);
  return true;
}

}  // namespace

// Elements are stored as eight-byte doubles in both widths; only the count field follows the
// stream's width. Unlike scalar items, array elements do not pass through the translator. On a
// failed read, values keeps its old contents.
bool ExchangeDoubleArray(ExchangeStream& stream, std::vector<double>& values, std::uint32_t tag) {
  using S = StreamItems;
  if (stream.error() != kStreamNoError) return false;
  const int operation = S::Operation(stream, kByStreamMode);
  if (operation != kStreamRead) {
    const std::uint64_t bytes = values.size() * sizeof(double);
    const auto start = S::BeginRecord(stream, tag, bytes + S::Width(stream), operation);
    if (start != S::Start::kWriteData) return start == S::Start::kCounted;
    S::WriteSizeField(stream, values.size());
    return S::WriteData(stream, values.data(), bytes);
  }
  std::uint64_t count = 0;
  bool present = false;
  if (!ReadArrayCount(stream, tag, 8, count, present)) return false;
  std::vector<double> read(count);
  if (!S::ReadData(stream, read.data(), count * 8)) return false;
  values = std::move(read);
  return true;
}

bool ExchangeInt64Array(ExchangeStream& stream, std::vector<std::int64_t>& values, std::uint32_t tag, int direction) {
  using S = StreamItems;
  if (stream.error() != kStreamNoError) return false;
  const std::uint64_t element = S::Narrow(stream) ? 4 : 8;
  const int operation = S::Operation(stream, direction);
  if (operation != kStreamRead) {
    std::vector<std::uint32_t> narrow;
    // Converts the whole array before BeginRecord, so one out-of-range element refuses the array
    // with nothing written. This runs when counting too, so a counting pass reports the same
    // overflow.
    if (element == 4) {
      narrow.reserve(values.size());
      for (const std::int64_t v : values) {
        if (!FitsNarrowInteger(v)) {
          S::MarkOverflow(stream);
          return false;
        }
        narrow.push_back(static_cast<std::uint32_t>(v));
      }
    }
    const std::uint64_t bytes = values.size() * element;
    const auto start = S::BeginRecord(stream, tag, bytes + S::Width(stream), operation);
    if (start != S::Start::kWriteData) return start == S::Start::kCounted;
    S::WriteSizeField(stream, values.size());
    return S::WriteData(stream, element == 4 ? static_cast<const void*>(narrow.data()) : values.data(), bytes);
  }
  std::uint64_t count = 0;
  bool present = false;
  if (!ReadArrayCount(stream, tag, element, count, present)) return false;
  std::vector<std::int64_t> read(count);
  if (element == 8) {
    if (!S::ReadData(stream, read.data(), count * 8)) return false;
  } else {
    std::vector<std::uint32_t> narrow(count);
    if (!S::ReadData(stream, narrow.data(), count * 4)) return false;
    // Sign-extends as ReadInteger does, so scalar and array integers read back alike.
    for (std::uint64_t i = 0; i < count; ++i) read[i] = static_cast<std::int32_t>(narrow[i]);
  }
  values = std::move(read);
  return true;
}

// Returns true without looking when the saved version is 9.0 or later, or when the stream is not
// being read. Otherwise the stored name must equal the expected one; an absent name is accepted
// only in a version-1.0 stream.
bool MatchStreamObjectName(ExchangeStream& stream, std::string_view expected, std::uint32_t tag) {
  if (stream.error() != kStreamNoError) return false;
  if (stream.saved_version() >= 9.0 || !IsReadMode(stream.mode())) return true;
  std::string name;
  if (!ExchangeString(stream, name, tag)) return stream.error() == kStreamNoError && stream.version_one();
  return name == expected;
}

bool WriteStreamObjectName(ExchangeStream& stream, std::string_view name, std::uint32_t tag) {
  if (stream.error() != kStreamNoError) return false;
  // These cases count as success with nothing written, and that includes update mode. The limit of
  // 9.0 must stay equal to the one in MatchStreamObjectName, or a reader would look for names that
  // were not written.
  if (stream.saved_version() >= 9.0 || (stream.mode() != kStreamWrite && stream.mode() != kStreamCount)) return true;
  std::string text(name);
  return ExchangeString(stream, text, tag);
}

std::int64_t GetStreamByteSize(const ExchangeStream& stream) { return StreamItems::ByteSize(stream); }

std::int64_t StreamItems::ByteSize(const ExchangeStream& s) {
  if (s.mode_ == kStreamRead) return s.byte_count_;
  // The 4 stands for the end record, which total_ leaves out until FinishStream adds it, so the
  // size is to be asked for before that call.
  return static_cast<std::int64_t>(s.total_ + 4);
}
