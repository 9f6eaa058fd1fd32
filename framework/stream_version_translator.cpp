// Value translator of an exchange stream.
#include "framework/stream_version_translator.h"

#include "framework/exchange_stream.h"

void SetTranslatorReadMode(StreamVersionTranslator& translator, int stream_mode) {
  translator.read_flag = (stream_mode == kStreamRead);
}
