// Value translator of an exchange stream: turns values between the current
// meaning and the meaning they had in the stream's saved version.
#ifndef ZEDGE_FRAMEWORK_STREAM_VERSION_TRANSLATOR_H
#define ZEDGE_FRAMEWORK_STREAM_VERSION_TRANSLATOR_H

#include <cstdint>

// The version every writer of this module produces unless asked for an older one.
inline constexpr double kCurrentStreamVersion = 10.5;

// A stream owns at most one translator. Only the double and 64-bit integer items
// pass through it: a written value is translated on a copy before it is stored,
// a read value after it was read.
class StreamVersionTranslator {
 public:
  StreamVersionTranslator() = default;
  virtual ~StreamVersionTranslator() = default;
  StreamVersionTranslator(const StreamVersionTranslator&) = delete;
  StreamVersionTranslator& operator=(const StreamVersionTranslator&) = delete;

  // Kept so the operations keep their places; it does nothing.
  virtual void Reserved() {}
  virtual void TranslateInt64(std::uint32_t tag, std::int64_t& value) = 0;
  virtual void TranslateDouble(std::uint32_t tag, double& value) = 0;

  double current_version = kCurrentStreamVersion;
  // The owner sets this to the stream's saved version.
  double stream_version = kCurrentStreamVersion;
  bool read_flag = false;
};

// Sets the translator's read flag from the stream's mode (true for mode 1, read).
void SetTranslatorReadMode(StreamVersionTranslator& translator, int stream_mode);

#endif
