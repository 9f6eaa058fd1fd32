// The module's heap: one allocator that never returns null, the fatal memory stop
// that ends the process with a message, the byte-count rule for arrays and the raw
// block copy of the array templates.
#ifndef ZEDGE_FRAMEWORK_HEAP_MEMORY_H
#define ZEDGE_FRAMEWORK_HEAP_MEMORY_H

#include <cstddef>
#include <cstdint>

// The two texts of the fatal stop.
inline constexpr const wchar_t* kHeapMemoryExhaustedText = L"Not enough heap memory to continue.";
inline constexpr const wchar_t* kBufferMemoryExhaustedText = L"Not enough buffer memory to process.";
inline constexpr const wchar_t* kFatalMemoryErrorCaption = L"ZAV Fatal Memory Error.";

// Shows text under the caption "ZAV Fatal Memory Error." (plain OK button set, the
// answer is ignored) and ends the process with exit code 1. Safe on any thread; when
// several threads arrive at once only the first shows the message and exits, the
// others wait for the end of the process.
[[noreturn]] void FatalMemoryError(const wchar_t* text);

// size bytes from the C runtime heap; on exhaustion the fatal stop with
// "Not enough heap memory to continue." instead of a null pointer.
void* OperatorNew(size_t size);

// Releases a block of OperatorNew; null is ignored.
void OperatorDelete(void* block);

// count × size, or the all-ones value when the product overflows 64 bits or count
// is negative, so that the allocation fails into the fatal stop instead of handing
// back a short block.
uint64_t ArrayByteCount(int64_t count, uint64_t element_size);

// Storage for count elements of T (not constructed), through the byte-count rule.
template <class T>
T* AllocateArrayStorage(int64_t count) {
  const uint64_t bytes = ArrayByteCount(count, sizeof(T));
  // On a 64-bit target every 64-bit count is a size_t; the all-ones value stays all ones.
  return static_cast<T*>(OperatorNew(static_cast<size_t>(bytes)));
}

// Copies n bytes (non-overlapping): single bytes up to an 8-byte boundary of the
// destination, then whole 8-byte words, then the remaining bytes. n ≤ 0 copies
// nothing. Returns destination.
void* CopyMemoryBlock(void* destination, const void* source, int64_t n);

// Base for classes whose objects come from the module's heap.
struct FrameworkAllocated {
  static void* operator new(size_t size) { return OperatorNew(size); }
  static void* operator new[](size_t size) { return OperatorNew(size); }
  static void operator delete(void* block) { OperatorDelete(block); }
  static void operator delete[](void* block) { OperatorDelete(block); }
};

#endif
