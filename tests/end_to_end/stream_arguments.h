// The argument values of the persistence calls the end-to-end tests make: the result flag,
// the stream types and the stream operations.
#ifndef ZEDGE_TESTS_END_TO_END_STREAM_ARGUMENTS_H
#define ZEDGE_TESTS_END_TO_END_STREAM_ARGUMENTS_H

#include <cstdint>

namespace e2e {

inline constexpr int64_t kResultFlag = 0x28000004;
inline constexpr int64_t kStreamFile = 25;
inline constexpr int64_t kStreamMemory = 15120;
inline constexpr int64_t kSave = 256;
inline constexpr int64_t kSize = 2;
inline constexpr int64_t kRestore = 16;
inline constexpr int64_t kLoad = 1;

}  // namespace e2e

#endif
