/*
 * Checks the heap helpers and the fatal stop they end in when memory cannot be supplied. The stop
 * ends the process, so those tests run in a child and compare its exit code and output. The child
 * setup gives the input text, whether input is closed, and whether console mode is on. The
 * remaining tests call the byte count, allocation and block copy directly in the test process.
 */
#include "framework/heap_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

#include "framework/child_process.h"

namespace {

const char kFatalHeapScreen[] = "ZAV Fatal Memory Error.\nNot enough heap memory to continue.\nProceed Ok? [o]:";

// Seeing this text in the output shows that the stop leaves through the normal exit, which runs
// atexit handlers.
void SayExitHandlersRan() { std::fputs("|exit handlers ran", stdout); }

// An 8-byte element array of 2^61 elements: the byte count overflows 64 bits.
void AllocateHugeArray() {
  std::atexit(SayExitHandlersRan);
  // Volatile makes the count a run-time value, so the compiler cannot work out the request in
  // advance.
  volatile int64_t count = int64_t{1} << 61;
  void* block = AllocateArrayStorage<uint64_t>(count);
  // This prints only if the allocation comes back, and the extra text would then fail the output
  // comparison.
  std::printf("returned %p", block);
}

TEST(FatalMemoryStop, ShowsTheMessageOnTheConsoleAndExitsWithCodeOne) {
  struct Case {
    const char* name;
    ChildSetup setup;
  };
  // An accepted letter, an empty line and missing input must all end the wait after a single
  // prompt.
  const Case cases[] = {
      {"letter o", {"o\n", false, true}},
      {"empty line", {"\n", false, true}},
      {"closed input", {"", true, true}},
      {"input at its end", {"", false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildOutcome outcome = RunInChild(c.setup, AllocateHugeArray);
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(outcome.out, std::string(kFatalHeapScreen) + "|exit handlers ran");
  }
}

TEST(FatalMemoryStop, RepromptsOnAnotherLetterThenEnds) {
  // The x is refused and only the prompt is repeated, not the message; the o then ends the
  // process.
  const ChildOutcome outcome = RunInChild({"x\no\n", false, true}, AllocateHugeArray);
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.out, std::string(kFatalHeapScreen) + "Proceed Ok? [o]:|exit handlers ran");
}

TEST(FatalMemoryStop, WithoutConsoleModeWritesToStandardErrorAndDoesNotWait) {
  const ChildOutcome outcome = RunInChild({"", false, false}, [] { FatalMemoryError(kBufferMemoryExhaustedText); });
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.err, "ZAV Fatal Memory Error.\nNot enough buffer memory to process.\n");
  EXPECT_EQ(outcome.out, "");
}

TEST(FatalMemoryStop, FromSeveralWorkerThreadsAtOnce) {
  const ChildOutcome outcome = RunInChild({"", true, true}, [] {
    std::thread workers[4];
    for (std::thread& worker : workers) worker = std::thread([] { FatalMemoryError(kHeapMemoryExhaustedText); });
    // The process normally ends before these joins finish. They keep the main thread from
    // returning early, and destroying a joinable std::thread would call std::terminate.
    for (std::thread& worker : workers) worker.join();
  });
  EXPECT_EQ(outcome.exit_code, 1);
  // Only one thread shows the message.
  EXPECT_EQ(outcome.out, kFatalHeapScreen);
}

TEST(FatalMemoryStop, OutOfMemoryAgainDuringTheExitEndsAtOnce) {
  const ChildOutcome outcome = RunInChild({"", true, true}, [] {
    // This handler enters the fatal stop again while the first one is already exiting. The second
    // call must neither show another screen nor hang.
    std::atexit([] { FatalMemoryError(kHeapMemoryExhaustedText); });
    FatalMemoryError(kHeapMemoryExhaustedText);
  });
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.out, kFatalHeapScreen);
}

TEST(FatalMemoryStop, RequestBeyondTheHeap) {
  const ChildOutcome outcome = RunInChild({"", true, true}, [] {
    // This is 2^63 on a 64-bit system, more than any single object may occupy.
    volatile size_t size = std::numeric_limits<size_t>::max() / 2 + 1;
    (void)OperatorNew(size);
  });
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.out, kFatalHeapScreen);
}

TEST(HeapMemory, ByteCountOverflowGivesAllOnes) {
  constexpr uint64_t kAllOnes = std::numeric_limits<uint64_t>::max();
  EXPECT_EQ(ArrayByteCount(0, 8), 0u);
  EXPECT_EQ(ArrayByteCount(3, 24), 72u);
  EXPECT_EQ(ArrayByteCount(int64_t{1} << 60, 8), uint64_t{1} << 63);
  EXPECT_EQ(ArrayByteCount(int64_t{1} << 61, 8), kAllOnes);
  // Twice 2^63 - 1 is 2^64 - 2, which still fits, so it is returned exactly; three times overflows
  // and gives all ones.
  EXPECT_EQ(ArrayByteCount(std::numeric_limits<int64_t>::max(), 2), kAllOnes - 1);
  EXPECT_EQ(ArrayByteCount(std::numeric_limits<int64_t>::max(), 3), kAllOnes);
  EXPECT_EQ(ArrayByteCount(-1, 1), kAllOnes);
}

TEST(HeapMemory, AllocationsAreUsableAndNullReleaseIsIgnored) {
  // A request for zero bytes still yields a real pointer, which has to be released.
  void* zero = OperatorNew(0);
  EXPECT_NE(zero, nullptr);
  OperatorDelete(zero);
  auto* values = AllocateArrayStorage<double>(1000);
  values[999] = 1.5;
  EXPECT_EQ(values[999], 1.5);
  OperatorDelete(values);
  OperatorDelete(nullptr);
  struct Owned : FrameworkAllocated {
    int value = 7;
  };
  Owned* owned = new Owned;
  EXPECT_EQ(owned->value, 7);
  delete owned;
}

TEST(CopyMemoryBlock, CopiesAroundAnUnalignedDestination) {
  alignas(8) unsigned char source[64];
  // The source bytes run from 1 to 64, so none can be mistaken for the 0xEE fill.
  for (int i = 0; i < 64; ++i) source[i] = static_cast<unsigned char>(i + 1);
  struct Case {
    int destination_offset;  // from an 8-byte boundary
    int source_offset;
    int64_t n;
  };
  // From offset 3 the next 8-byte boundary is 5 bytes away: 20 bytes cross it, 2 stop short and 5
  // end exactly on it. Zero and negative counts must copy nothing.
  const Case cases[] = {{3, 0, 20}, {3, 1, 2}, {3, 0, 5}, {0, 5, 17}, {7, 2, 1}, {1, 0, 0}, {1, 0, -4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.destination_offset << " n " << c.n);
    alignas(8) unsigned char destination[64];
    std::memset(destination, 0xEE, sizeof destination);
    void* to = destination + c.destination_offset;
    EXPECT_EQ(CopyMemoryBlock(to, source + c.source_offset, c.n), to);
    // Every byte is checked, so a write before or after the requested range is caught too.
    for (int i = 0; i < 64; ++i) {
      const int k = i - c.destination_offset;
      const bool copied = k >= 0 && k < c.n;
      EXPECT_EQ(destination[i], copied ? source[c.source_offset + k] : 0xEE) << "byte " << i;
    }
  }
}

}  // namespace
