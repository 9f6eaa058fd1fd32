// The module's allocator and its fatal stop.
#include "framework/heap_memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <unistd.h>

#include "framework/conversions.h"
#include "framework/user_message.h"

namespace {

// Set by the first thread that takes the fatal stop. Both trivially destructible, so
// they stay usable while exit runs the static destructors.
std::atomic<bool> fatal_stop_taken{false};
thread_local bool this_thread_takes_fatal_stop = false;

}  // namespace

void FatalMemoryError(const wchar_t* text) {
  if (this_thread_takes_fatal_stop) {
    // Out of memory again while showing the message or while exit runs the exit
    // handlers: waiting would hang and a second exit is not allowed, so end at once.
    std::_Exit(1);
  }
  if (fatal_stop_taken.exchange(true)) {
    // exit must not run twice at once; the first thread is ending the process.
    for (;;) pause();
  }
  this_thread_takes_fatal_stop = true;
  (void)ShowUserMessage(text, kFatalMemoryErrorCaption, 0);
  std::exit(1);
}

void* OperatorNew(size_t size) {
  // No heap can give more than half the address space; asking for it would only
  // fail, so the stop follows at once (the all-ones byte count of an overflowing
  // array lands here).
  if (size > static_cast<size_t>(std::numeric_limits<ptrdiff_t>::max())) {
    FatalMemoryError(kHeapMemoryExhaustedText);
  }
  // malloc(0) may answer null without the heap being exhausted.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) FatalMemoryError(kHeapMemoryExhaustedText);
  return block;
}

void OperatorDelete(void* block) { std::free(block); }

uint64_t ArrayByteCount(int64_t count, uint64_t element_size) {
  constexpr uint64_t kAllOnes = std::numeric_limits<uint64_t>::max();
  if (count < 0) return kAllOnes;
  uint64_t bytes = 0;
  if (!CheckedMultiply(static_cast<uint64_t>(count), element_size, &bytes)) return kAllOnes;
  return bytes;
}

void* CopyMemoryBlock(void* destination, const void* source, int64_t n) {
  auto* to = static_cast<unsigned char*>(destination);
  const auto* from = static_cast<const unsigned char*>(source);
  if (n <= 0) return destination;
  int64_t left = n;
  while (left > 0 && (reinterpret_cast<uintptr_t>(to) & 7u) != 0) {
    *to++ = *from++;
    --left;
  }
  // The destination is aligned now: the whole 8-byte words in one run (the source
  // may be unaligned, which memcpy copes with at full speed).
  const int64_t word_bytes = left - left % 8;
  std::memcpy(to, from, static_cast<size_t>(word_bytes));
  to += word_bytes;
  from += word_bytes;
  left -= word_bytes;
  while (left > 0) {
    *to++ = *from++;
    --left;
  }
  return destination;
}
