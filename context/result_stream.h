// A result as one tagged exchange stream ("ZAV EDGE STREAM", object name "RESULT EDGE
// EXTRACTOR EXCHANGE STREAM"): the writer, the reader with its checks, and the records of
// the two saved intermediate images.
//
// Every item sits under 0xFFFF0000 | k. The writer takes almost every value from the
// result accessor; the reader reads the whole stream into a staging area, checks that
// its arrays agree with their counts and with each other, and only then replaces the
// result's contents, so a damaged stream leaves the result as it was.
#ifndef ZEDGE_RESULT_RESULT_STREAM_H
#define ZEDGE_RESULT_RESULT_STREAM_H

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>

#include "framework/exchange_stream.h"
#include "result/edge_result.h"

inline constexpr const char* kResultObjectName = "RESULT EDGE EXTRACTOR EXCHANGE STREAM";
inline constexpr const char* kResultHeaderCurrent = "ZAV RIZI RIZUDA EXCHANGE FILE";
inline constexpr const char* kResultHeader75 = "RESULT EDGE EXTRACTOR 7.5 EXCHANGE FILE";
inline constexpr uint32_t kResultNameTag = 3;

// Tag bases of the saved magnitude (slot 5) and angle (slot 6) images.
inline constexpr uint32_t kMagnitudeSlotBase = 0xFFFF0100u;
inline constexpr uint32_t kAngleSlotBase = 0xFFFF0200u;

// One double item of the stream and the result control it holds.
struct ResultSettingItem {
  uint32_t item;  // tag 0xFFFF0000 | item
  uint64_t control;
};
// The result settings (items 29 to 46) in writing order, then the three save controls
// (items 99 to 101), which a reader applies through the accessor like the settings.
inline constexpr ResultSettingItem kResultSettingItems[] = {
    {29, 319}, {30, 320}, {31, 3203}, {32, 3204}, {33, 115}, {34, 116}, {40, 121}, {41, 120}, {42, 122},
    {43, 123}, {44, 256}, {45, 2048}, {38, 118},  {39, 117}, {46, 126}, {99, 19},  {100, 98}, {101, 99}};
inline constexpr size_t kResultSettingCount = std::size(kResultSettingItems);
inline constexpr size_t kResultSaveControlCount = 3;

// Destination types of SaveResultStream and stream types of the restore.
inline constexpr int64_t kResultStreamFile = 25;
inline constexpr int64_t kResultStreamFileDefault = 0x10000000;
inline constexpr int64_t kResultStreamMemory = 15120;

// Writes the result to a wide file name (destination type 25 or Z_DEFAULT), to the
// caller's memory block (15120), or only counts the bytes (any other type; no
// destination). Returns the byte size of the stream, or 0 when nothing was written: no
// save control among 19, 98 and 99 is enabled, the stream could not be made, or a write
// or the closing of the file failed. The selection, the edge lists, the sort order, the
// output units and the edgel view are as they were afterwards, so a count pass gives
// the size of the following write.
int64_t SaveResultStream(EdgeResult& result, const void* destination, int64_t destination_type, double version);

// One saved image slot record under the base tag; nothing when the slot's state is 0.
void WriteSavedImageSlot(EdgeResult& result, ExchangeStream& stream, int slot, uint32_t base);

// True when the stream is clear of errors and names a result (tag 3 for streams before
// 9.0, and the header's object name when it carries one).
bool CheckResultStream(const ExchangeStream* stream);

// Reads a whole result. False, with the result unchanged, when the stream does not
// name a result or its items do not agree with one another.
bool ReadResultStream(EdgeResult& result, ExchangeStream* stream);

// A file stream for reading, with the current header text and then the 7.5 one; the
// stream is returned even when both attempts failed (the reader refuses it).
std::unique_ptr<ExchangeStream> OpenResultReadStream(const wchar_t* file_name);

// Reads the result from a named file (stream type 25 or Z_DEFAULT) or a caller's memory
// block (any other type); on success the derived data is reset, the post-processing runs
// without a context and the byte size, when asked for, receives the stream's size.
bool RestoreResultFromStream(EdgeResult& result, void* source, int64_t stream_type, int64_t* byte_size);
bool RestoreResultFromFile(EdgeResult& result, const wchar_t* file_name);

#endif
