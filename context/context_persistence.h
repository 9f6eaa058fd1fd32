// Saving a context as the list of its control values and restoring it by replaying
// that list through its own settings exchange.
#ifndef ZEDGE_CONTEXT_CONTEXT_PERSISTENCE_H
#define ZEDGE_CONTEXT_CONTEXT_PERSISTENCE_H

#include <cstdint>
#include <memory>
#include <span>

#include "framework/exchange_stream.h"
#include "framework/stream_version_translator.h"

class EdgeContext;

inline constexpr const char* kEdgeStreamType = "ZAV EDGE STREAM";
inline constexpr const char* kContextObjectName = "CONTEXT EDGE EXTRACTOR EXCHANGE STREAM";
inline constexpr const char* kContextHeaderCurrent = "CONTEXT RIZI RIZUDA EXCHANGE FILE";
inline constexpr const char* kContextHeader72 = "CONTEXT EDGE EXTRACTOR 7.2 EXCHANGE FILE";
inline constexpr uint32_t kContextNameTag = 50;
inline constexpr uint32_t kContextKindTag = 0xFFFF0002;
inline constexpr uint32_t kContextFilterTypeTag = 0xFFFF000D;
inline constexpr uint32_t kContextMaskTag = 0xFFFF0031;

// Stream types of SaveContextToStream and RestoreContextFromStream.
inline constexpr int64_t kStreamTypeFile = 25;
inline constexpr int64_t kStreamTypeFileDefault = 0x10000000;
inline constexpr int64_t kStreamTypeMemory = 15120;

// One record of a context stream: its tag, the control type whose get-mode answer it
// holds, and the only kind that writes it (0: both).
struct ContextRecord {
  uint32_t tag;
  uint64_t control_type;
  int64_t only_kind;
};

// The records in writing order.
std::span<const ContextRecord> ContextStreamRecords();

// Translates the filter-type values of streams saved before version 9.0.
class EdgeVersionTranslator final : public StreamVersionTranslator {
 public:
  void TranslateInt64(uint32_t tag, int64_t& value) override;
  void TranslateDouble(uint32_t tag, double& value) override;
};

// Gives the stream a new translator (the old one is destroyed) with the stream's saved
// version and its reading or writing direction; contexts and results use the same one.
void AttachEdgeVersionTranslator(ExchangeStream& stream);

// Legacy filter types 0x80100007..0x8010000A ↔ 0x900007..0x90000A, for the filter-type
// record of streams of version 0.0 to 8.9 only.
void TranslateLegacyFilterType(const StreamVersionTranslator& translator, uint32_t tag, double& value);

bool WriteContextFields(EdgeContext& context, ExchangeStream& stream, int64_t stream_type);
bool ReadContextFields(EdgeContext& context, ExchangeStream* stream, int64_t stream_type);

bool SaveContextToFile(EdgeContext& context, const wchar_t* file_name);
// Stream type Z_DEFAULT or 25: a file named by target; 15120: the memory block at target;
// any other: measure only. Returns the byte size, 0 when nothing was written.
int64_t SaveContextToStream(EdgeContext& context, void* target, int64_t stream_type, double version);
bool RestoreContextFromFile(EdgeContext& context, const wchar_t* file_name);
bool RestoreContextFromStream(EdgeContext& context, void* source, int64_t stream_type, int64_t* byte_size);
// The bytes a context restore reads of a memory block before it knows whether the block
// holds a context stream: its recorded byte count when the stream opens, else what the
// failed opening read (at least the first word). A copy of that many bytes fails or
// succeeds exactly as the block itself.
int64_t ContextStreamExtent(void* block);
// A file stream for reading, tried with the current header text and then the 7.2 one.
std::unique_ptr<ExchangeStream> OpenContextReadStream(const wchar_t* file_name);

#endif
