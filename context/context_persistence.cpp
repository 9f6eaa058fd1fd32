// Context streams: one double per control, in a fixed order, then the mask image.
#include "context/context_persistence.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "context/control_vocabulary.h"
#include "context/edge_context.h"
#include "framework/exchange_stream_file.h"
#include "framework/exchange_stream_memory.h"

namespace {

// Each entry gives a tag, the control type it stores and the kind it is limited to, with 0 for
// both kinds. WriteContextFields emits records in this order, and ControlOfTag uses the same rows
// to get from a tag back to its control. A new control needs a row here and, unless it is handled
// apart like the sort keys, its low 16 bits in kReplayOrder; without the latter it is saved but
// not restored.
constexpr std::array<ContextRecord, 103> kRecords = {{
    {0xFFFF0002, 162, 0},         {0xFFFF0059, 2077, 0},
    {0xFFFF0018, 1, 0},           {0xFFFF000C, 888, 0},
    {0xFFFF0079, 1111, 0},        {0xFFFF0015, 4, kCrestKind},
    {0xFFFF0014, 70, 0},          {0xFFFF0037, 51, 0},
    {0xFFFF0023, 6, 0},           {0xFFFF0025, 7, 0},
    {0xFFFF0024, 8, 0},           {0xFFFF0026, 9, 0},
    {0xFFFF0009, 10, 0},          {0xFFFF0003, 11, 0},
    {0xFFFF0005, 12, 0},          {0xFFFF0004, 13, 0},
    {0xFFFF0006, 61, 0},          {0xFFFF0055, 39, 0},
    {0xFFFF0007, 59, 0},          {0xFFFF0008, 60, 0},
    {0xFFFF0028, 21, 0},          {0xFFFF0029, 22, 0},
    {0xFFFF002A, 23, 0},          {0xFFFF002B, 24, 0},
    {0xFFFF0042, 72, 0},          {0xFFFF0043, 5, 0},
    {0xFFFF0049, 27, 0},          {0xFFFF0044, 15, 0},
    {0xFFFF0045, 17, 0},          {0xFFFF0046, 14, 0},
    {0xFFFF0047, 16, 0},          {0xFFFF0048, 18, 0},
    {0xFFFF004C, 1024, 0},        {0xFFFF004A, 63, 0},
    {0xFFFF007A, 90, 0},          {0xFFFF007B, 92, 0},
    {0xFFFF004B, 62, 0},          {0xFFFF004E, 20, 0},
    {0xFFFF000A, 0x10200, 0},     {0xFFFF000B, 26, 0},
    {0xFFFF0017, 28, kCrestKind}, {0xFFFF0020, 34, 0},
    {0xFFFF0021, 35, 0},          {0xFFFF0034, 13312, 0},
    {0xFFFF0035, 17408, 0},       {0xFFFF0057, 75, 0},
    {0xFFFF0058, 132, 0},         {0xFFFF001D, 50, 0},
    {0xFFFF006D, 999, 0},         {0xFFFF0019, 3072, 0},
    {0xFFFF001B, 52, 0},          {0xFFFF001C, 76, 0},
    {0xFFFF001E, 77, 0},          {0xFFFF002C, 55, 0},
    {0xFFFF0061, 82, 0},          {0xFFFF0062, 83, 0},
    {0xFFFF0063, 31, 0},          {0xFFFF007D, 66, 0},
    {0xFFFF007E, 84, 0},          {0xFFFF0064, 32, 0},
    {0xFFFF0065, 49, 0},          {0xFFFF0066, 41, 0},
    {0xFFFF0067, 42, 0},          {0xFFFF0068, 43, 0},
    {0xFFFF0069, 47, 0},          {0xFFFF006A, 48, 0},
    {0xFFFF006F, 85, 0},          {0xFFFF0070, 86, 0},
    {0xFFFF0071, 87, 0},          {0xFFFF0072, 88, 0},
    {0xFFFF0073, 89, 0},          {0xFFFF0074, 74, 0},
    {0xFFFF0075, 96, 0},          {0xFFFF002D, 57, 0},
    {0xFFFF000D, 1046, 0},        {0xFFFF000E, 108, 0},
    {0xFFFF0078, 58, 0},          {0xFFFF0076, 94, 0},
    {0xFFFF0077, 95, 0},          {0xFFFF003B, 44, 0},
    {0xFFFF003C, 45, 0},          {0xFFFF003D, 46, 0},
    {0xFFFF003E, 38, 0},          {0xFFFF006C, 91, 0},
    {0xFFFF000F, 106, 0},         {0xFFFF007C, 4096, kContourKind},
    {0xFFFF001A, 8192, 0},        {0xFFFF007F, 2, 0},
    {0xFFFF0010, 3000, 0},        {0xFFFF0011, 33, 0},
    {0xFFFF0012, 3001, 0},        {0xFFFF0013, 3002, 0},
    {0xFFFF005A, 53, 0},          {0xFFFF005B, 54, 0},
    {0xFFFF005C, 109, 0},         {0xFFFF005E, 368, 0},
    {0xFFFF005D, 122, 0},         {0xFFFF004F, 0xA000000, 0},
    {0xFFFF0050, 0xC000000, 0},   {0xFFFF0051, 0xE000000, 0},
    {0xFFFF0052, 0x2000000, 0},   {0xFFFF0053, 0x4000000, 0},
    {0xFFFF0054, 0x6000000, 0},
}};

// Controls the reader replays, by the lower 16 bits of their tags, in this order.
constexpr std::array<uint16_t, 102> kReplayOrder = {
    89,  24,  12, 121, 21,  20, 55,  35,  37,  36,  38,  9,   3,   5,   4,   6,   85,  7,   8,   40,  41,
    42,  43,  66, 67,  73,  68, 69,  70,  71,  72,  74,  122, 123, 76,  75,  78,  10,  11,  22,  23,  32,
    33,  52,  53, 87,  88,  29, 109, 25,  27,  28,  30,  44,  45,  34,  39,  31,  54,  48,  13,  14,  120,
    118, 119, 59, 97,  98,  99, 125, 126, 100, 101, 102, 103, 104, 105, 106, 111, 112, 113, 114, 115, 116,
    117, 60,  61, 62,  108, 15, 124, 26,  127, 16,  17,  18,  19,  90,  91,  92,  94,  93};

// Tags only older streams carry.
constexpr ContextRecord kLegacyRecords[] = {
    {0xFFFF0016, 28, 0},  {0xFFFF0022, 257, 0},  {0xFFFF0027, 258, 0},
    {0xFFFF001F, 259, 0}, {0xFFFF0036, 1026, 0}, {0xFFFF0030, 256, 0},
};

// Sort-key records and the request bases their feature codes are set with.
constexpr std::array<std::array<uint32_t, 2>, 6> kSortKeyRecords = {{
    {0xFFFF004F, 0xA000000},
    {0xFFFF0050, 0xC000000},
    {0xFFFF0051, 0xE000000},
    {0xFFFF0052, 0x2000000},
    {0xFFFF0053, 0x4000000},
    {0xFFFF0054, 0x6000000},
}};

// Current records are searched before legacy ones. Tag 0xFFFF0016 has no current row, so it falls
// through to the legacy table and yields 28, the same control that 0xFFFF0017 gives. An unlisted
// tag yields 0.
uint64_t ControlOfTag(uint32_t tag) {
  for (const ContextRecord& r : kRecords)
    if (r.tag == tag) return r.control_type;
  for (const ContextRecord& r : kLegacyRecords)
    if (r.tag == tag) return r.control_type;
  return 0;
}

const char* HeaderForVersion(double version) { return version <= 7.5 ? kContextHeader72 : nullptr; }

// Integer part of a stored double as a control type or kind; 0 for what no type is.
int64_t StoredInteger(double v) {
  // The range test has to come before the cast, because converting a NaN or an out-of-range double
  // to an integer is undefined. Fractions are cut off, so 4.9 gives 4, while -1.0 and 4294967296.0
  // both give 0.
  if (!std::isfinite(v) || v < 0.0 || v > 4294967295.0) return 0;
  return static_cast<int64_t>(v);
}

}  // namespace

// Tries both headers in turn and returns the byte size from the first that opens without an error.
// If neither opens, the result is the furthest reach of the failed attempts and at least 4, so
// only a null block gives 0.
int64_t ContextStreamExtent(void* block) {
  if (block == nullptr) return 0;
  uint64_t consumed = 4;
  for (const char* header : {kContextHeaderCurrent, kContextHeader72}) {
    auto stream = ConstructMemoryExchangeStream(block, kStreamRead, kEdgeStreamType, header, kStreamDefaultVersion);
    if (stream->error() == kStreamNoError) return GetStreamByteSize(*stream);
    consumed = std::max(consumed, stream->reach());
  }
  return static_cast<int64_t>(consumed);
}

namespace {

// The result may still carry an error when both headers fail. Callers must test error() before
// using it, as ReadContextFields does on entry.
std::unique_ptr<ExchangeStream> OpenMemoryReadStream(void* block) {
  std::unique_ptr<ExchangeStream> stream =
      ConstructMemoryExchangeStream(block, kStreamRead, kEdgeStreamType, kContextHeaderCurrent, kStreamDefaultVersion);
  if (stream->error() != kStreamNoError)
    stream =
        ConstructMemoryExchangeStream(block, kStreamRead, kEdgeStreamType, kContextHeader72, kStreamDefaultVersion);
  return stream;
}

}  // namespace

// The span views a constant table with static lifetime, so callers may keep it.
std::span<const ContextRecord> ContextStreamRecords() { return kRecords; }

// Needs a stream that is already opened, since the translator takes its version and mode from it.
// The stream owns the translator afterwards.
void AttachEdgeVersionTranslator(ExchangeStream& stream) {
  auto translator = std::make_unique<EdgeVersionTranslator>();
  translator->stream_version = stream.saved_version();
  SetTranslatorReadMode(*translator, stream.mode());
  stream.SetTranslator(std::move(translator));
}

// Swaps four filter type codes between their old and new numbering, in the direction read_flag
// selects. With the flag set, 2148532231.0 becomes 0x900007; with it clear, 0x900007 becomes
// 2148532231.0. Other values pass through unchanged.
void TranslateLegacyFilterType(const StreamVersionTranslator& translator, uint32_t tag, double& value) {
  // The range test is written as a negation so that a NaN version also returns here, as negative
  // versions and those above 8.9 do.
  if (tag != kContextFilterTypeTag || !(translator.stream_version >= 0.0 && translator.stream_version <= 8.9)) return;
  static constexpr double kPairs[][2] = {{2148532231.0 /* 0x80100007 */, 0x900007},
                                         {2148532232.0, 0x900008},
                                         {2148532233.0, 0x900009},
                                         {2148532234.0, 0x90000A}};
  for (const auto& pair : kPairs) {
    const double from = translator.read_flag ? pair[0] : pair[1];
    const double to = translator.read_flag ? pair[1] : pair[0];
    // Exact comparison works because integers of this size have an exact double representation.
    if (value == from) {
      value = to;
      return;
    }
  }
}

void EdgeVersionTranslator::TranslateInt64(uint32_t, int64_t&) {}

void EdgeVersionTranslator::TranslateDouble(uint32_t tag, double& value) {
  TranslateLegacyFilterType(*this, tag, value);
}

// Writes the object name, then the control records in table order, then the mask. False means only
// that the stream was in error on entry; for files, later trouble has to be picked up from
// Close().
bool WriteContextFields(EdgeContext& context, ExchangeStream& stream, int64_t) {
  if (stream.error() != kStreamNoError) return false;
  AttachEdgeVersionTranslator(stream);
  WriteStreamObjectName(stream, kContextObjectName, kContextNameTag);
  stream.set_object_name(kContextObjectName);
  std::string name = kContextObjectName;
  // The flag is raised for the name string alone and must be lowered again before the control
  // records follow.
  stream.set_header_item_flag(true);
  ExchangeString(stream, name, kTagObjectName);
  stream.set_header_item_flag(false);
  for (const ContextRecord& record : kRecords) {
    // A crest-only record such as tag 0xFFFF0015 is left out entirely for a contour context, so a
    // reader has to cope with missing tags.
    if (record.only_kind != 0 && record.only_kind != context.kind) continue;
    // Starting from zero gives the record a defined value even if the query stores nothing.
    double value = 0.0;
    context.Exchange(record.control_type, &value, kModeGet);
    ExchangeDouble(stream, value, record.tag);
  }
  if (context.engine && context.engine->mask_buffer != 0) {
    // The exchange takes its buffer id by reference, so it gets a local copy and the engine's own
    // field stays out of its hands.
    BufferId mask = static_cast<BufferId>(context.engine->mask_buffer);
    ExchangeImageBuffer(stream, mask, kContextMaskTag);
  }
  return true;
}

// Checks the name and kind before touching the context, then restores in a fixed sequence: kind,
// defaults, controls, sort keys, mask. Missing records are not an error, so true does not mean
// that every control was present.
bool ReadContextFields(EdgeContext& context, ExchangeStream* stream, int64_t) {
  if (stream == nullptr || stream->error() != kStreamNoError) return false;
  if (!MatchStreamObjectName(*stream, kContextObjectName, kContextNameTag)) return false;
  // An empty object name is accepted; only a different, non-empty one is refused.
  if (!stream->object_name().empty() && stream->object_name() != kContextObjectName) return false;
  AttachEdgeVersionTranslator(*stream);

  double stored_kind = 0.0;
  // Without a kind record the context keeps its present kind and is not reset, so the stream's
  // values are laid over its current settings.
  if (ExchangeDouble(*stream, stored_kind, kContextKindTag)) {
    const int64_t kind = StoredInteger(stored_kind);
    // A stream of an unknown kind is refused before anything changes.
    if (kind != kContourKind && kind != kCrestKind) return false;
    if (kind != context.kind) context.ChangeKind(kind);
    // The reset must precede the replay, or it would overwrite restored values.
    if (context.engine) ResetContextDefaults(context);
  }

  // Records are fetched by tag, not by position: the writer puts 0xFFFF004C before 0xFFFF004A, but
  // 74 is replayed before 76. The first entry, 89, makes tag 0xFFFF0059 and sets control 2077.
  for (uint16_t low : kReplayOrder) {
    const uint32_t tag = 0xFFFF0000u | low;
    double value = 0.0;
    if (ExchangeDouble(*stream, value, tag)) context.Exchange(ControlOfTag(tag), &value, kModeSet);
  }

  // The stored number is a feature code, not a setting. A 6 under 0xFFFF004F reads control 6 and
  // sets that value through request 0xA000006. These six tags are absent from kReplayOrder, so
  // this loop alone restores them.
  for (const auto& [tag, base] : kSortKeyRecords) {
    double stored = 0.0;
    if (!ExchangeDouble(*stream, stored, tag)) continue;
    const int64_t feature = StoredInteger(stored);
    // Zero stands for no usable feature code; going on would issue the bare base as a request.
    if (feature == 0) continue;
    double value = 0.0;
    context.Exchange(static_cast<uint64_t>(feature), &value, kModeGet);
    context.Exchange(base + static_cast<uint64_t>(feature), &value, kModeSet);
  }

  BufferId mask = 0;
  if (ExchangeImageBuffer(*stream, mask, kContextMaskTag) && context.engine)
    context.engine->SetEngineMask(static_cast<uint64_t>(mask), true, false);
  return true;
}

bool SaveContextToFile(EdgeContext& context, const wchar_t* file_name) {
  if (file_name == nullptr) return false;
  auto stream = ConstructFileExchangeStream(file_name, kStreamWrite, kEdgeStreamType, nullptr, kStreamDefaultVersion);
  // A write that never reached the disk (a full disk, a failed close) is a failed save,
  // and a failed save leaves the old file as it was.
  if (!WriteContextFields(context, *stream, kStreamTypeFile)) {
    stream->Discard();
    return false;
  }
  // Close() decides the outcome, since WriteContextFields does not report errors that arise during
  // writing.
  return stream->Close();
}

// Returns the stream's size in bytes, or 0 on failure. A type that is neither file nor memory
// writes nothing to the target, which may then be null, and only counts, so a caller can learn the
// size before providing a block.
int64_t SaveContextToStream(EdgeContext& context, void* target, int64_t stream_type, double version) {
  const char* header = HeaderForVersion(version);
  std::unique_ptr<ExchangeStream> stream;
  // Non-owning view of the file stream, kept because Discard() and Close() are called through the
  // file type. It stays valid after the move below, which transfers ownership without relocating
  // the object.
  FileExchangeStream* file = nullptr;
  if (stream_type == kStreamTypeFileDefault || stream_type == kStreamTypeFile) {
    if (target == nullptr) return 0;
    auto file_stream = ConstructFileExchangeStream(static_cast<const wchar_t*>(target), kStreamWrite, kEdgeStreamType,
                                                   header, version);
    file = file_stream.get();
    stream = std::move(file_stream);
  } else if (stream_type == kStreamTypeMemory) {
    if (target == nullptr) return 0;
    stream = ConstructMemoryExchangeStream(target, kStreamWrite, kEdgeStreamType, header, version);
  } else {
    stream = ConstructMemoryExchangeStream(nullptr, kStreamCount, kEdgeStreamType, header, version);
  }
  if (!WriteContextFields(context, *stream, stream_type)) {
    if (file != nullptr) file->Discard();
    return 0;
  }
  if (file != nullptr) {
    // The size is taken while the stream is still open; a failed close then turns the result into
    // 0.
    const int64_t size = GetStreamByteSize(*stream);
    return file->Close() ? size : 0;
  }
  return GetStreamByteSize(*stream);
}

std::unique_ptr<ExchangeStream> OpenContextReadStream(const wchar_t* file_name) {
  std::unique_ptr<ExchangeStream> stream = ConstructFileExchangeStream(file_name, kStreamRead, kEdgeStreamType,
                                                                       kContextHeaderCurrent, kStreamDefaultVersion);
  // The second stream is constructed before the assignment destroys the first, so both objects
  // exist for a moment on the same file.
  if (stream->error() != kStreamNoError)
    stream =
        ConstructFileExchangeStream(file_name, kStreamRead, kEdgeStreamType, kContextHeader72, kStreamDefaultVersion);
  return stream;
}

bool RestoreContextFromFile(EdgeContext& context, const wchar_t* file_name) {
  if (file_name == nullptr) return false;
  auto stream = OpenContextReadStream(file_name);
  return ReadContextFields(context, stream.get(), kStreamTypeFile);
}

// Any type other than the two file types is read as a memory block, so the source must match the
// type given. The byte size is stored only on success and may be null if not wanted.
bool RestoreContextFromStream(EdgeContext& context, void* source, int64_t stream_type, int64_t* byte_size) {
  if (source == nullptr) return false;
  std::unique_ptr<ExchangeStream> stream = stream_type == kStreamTypeFileDefault || stream_type == kStreamTypeFile
                                               ? OpenContextReadStream(static_cast<const wchar_t*>(source))
                                               : OpenMemoryReadStream(source);
  if (!ReadContextFields(context, stream.get(), stream_type)) return false;
  if (byte_size != nullptr) *byte_size = GetStreamByteSize(*stream);
  return true;
}

bool EdgeContext::SaveToFile(const wchar_t* file_name) { return SaveContextToFile(*this, file_name); }

int64_t EdgeContext::SaveToStream(void* target, int64_t stream_type, double version) {
  return SaveContextToStream(*this, target, stream_type, version);
}

bool EdgeContext::RestoreFromFile(const wchar_t* file_name) { return RestoreContextFromFile(*this, file_name); }

bool EdgeContext::RestoreFromStream(void* source, int64_t stream_type, int64_t* byte_size) {
  return RestoreContextFromStream(*this, source, stream_type, byte_size);
}
