// The framework's contiguous array: an exact-size reallocation primitive (Resize) and
// a stepped growth rule for everything that grows it. All storage comes from the
// module's heap, so exhaustion ends in the fatal memory stop, never in a null block.
#ifndef ZEDGE_FRAMEWORK_GROWABLE_ARRAY_H
#define ZEDGE_FRAMEWORK_GROWABLE_ARRAY_H

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "framework/conversions.h"
#include "framework/heap_memory.h"

// How an array of T treats its elements when it reallocates. Plain data (the 8-byte,
// 4-byte, point and record arrays) moves as raw memory and leaves new elements as
// allocated, or gives them their default member values; objects (strings, arrays of
// arrays) are constructed empty, kept ones are exchanged into the new storage and the
// old ones destroyed. Specialise it, or pass
// another policy, for element types with their own rule.
template <class T>
struct GrowableArrayElements {
  static constexpr bool kRawMemory = std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>;

  // Types with default member values (the DXF vertices: flag byte 1) get them; plain
  // data is left as allocated.
  static void ConstructNew(T* elements, int64_t n) {
    if constexpr (!std::is_trivially_default_constructible_v<T>) {
      for (int64_t i = 0; i < n; ++i) ::new (static_cast<void*>(elements + i)) T();
    } else {
      (void)elements;
      (void)n;
    }
  }
  static void MoveKept(T* to, T* from, int64_t n) {
    if constexpr (kRawMemory) {
      CopyMemoryBlock(to, from, WrappingMultiply<int64_t>(n, static_cast<int64_t>(sizeof(T))));
    } else {
      using std::swap;
      for (int64_t i = 0; i < n; ++i) swap(to[i], from[i]);
    }
  }
  static void CopyAll(T* to, const T* from, int64_t n) {
    if constexpr (kRawMemory) {
      CopyMemoryBlock(to, from, WrappingMultiply<int64_t>(n, static_cast<int64_t>(sizeof(T))));
    } else {
      for (int64_t i = 0; i < n; ++i) to[i] = from[i];
    }
  }
  static void DestroyAll(T* elements, int64_t n) {
    if constexpr (!kRawMemory) {
      for (int64_t i = 0; i < n; ++i) elements[i].~T();
    } else {
      (void)elements;
      (void)n;
    }
  }
};

// The same, with new elements zeroed (the gap-filling entries).
template <class T>
struct ZeroedGrowableArrayElements : GrowableArrayElements<T> {
  static_assert(GrowableArrayElements<T>::kRawMemory, "zeroing is for plain data");
  static void ConstructNew(T* elements, int64_t n) {
    if (n > 0) std::memset(static_cast<void*>(elements), 0, static_cast<size_t>(n) * sizeof(T));
  }
};

template <class T, class Elements = GrowableArrayElements<T>>
class GrowableArray : public FrameworkAllocated {
 public:
  using value_type = T;

  GrowableArray() = default;
  // n elements (new elements as the policy makes them).
  explicit GrowableArray(int64_t n) { Resize(n, false); }
  GrowableArray(const GrowableArray& other) { *this = other; }
  // Arrays of arrays move by exchange: no element is copied.
  GrowableArray(GrowableArray&& other) noexcept { Swap(other); }
  GrowableArray& operator=(const GrowableArray& other) {
    Assign(other);
    return *this;
  }
  GrowableArray& operator=(GrowableArray&& other) noexcept {
    Swap(other);
    return *this;
  }
  ~GrowableArray() { ReleaseStorage(); }

  // Reallocates to exactly n elements; keep moves the first min(count, n) across. n
  // equal to the capacity only sets the count; n below 1 frees the storage and
  // restores the initial step.
  void Resize(int64_t n, bool keep) {
    if (n == capacity_) {
      count_ = n;
      return;
    }
    if (n < 1) {
      ReleaseStorage();
      step_ = initial_step_;
      return;
    }
    T* storage = AllocateArrayStorage<T>(n);
    Elements::ConstructNew(storage, n);
    if (keep && data_ != nullptr) Elements::MoveKept(storage, data_, count_ < n ? count_ : n);
    ReleaseStorage();
    data_ = storage;
    count_ = n;
    capacity_ = n;
  }

  // Sets the count; beyond the capacity the storage grows by the step rule. n = 0 with
  // release_at_zero frees the storage.
  void SetArraySize(int64_t n, bool keep, bool release_at_zero) {
    if (n < 0) n = 0;
    if (n <= capacity_) {
      if (n == 0 && release_at_zero) {
        Resize(0, false);
      } else {
        count_ = n;
      }
      return;
    }
    GrowByStepRule(n, keep);
  }

  // Adds k elements at the end, keeping the contents.
  void GrowArrayBy(int64_t k) {
    const int64_t n = SaturatingAdd(count_, k);
    if (n <= capacity_) {
      count_ = n < 0 ? 0 : n;
      return;
    }
    GrowByStepRule(n, true);
  }

  // Frees the storage; count 0, step back to the initial step.
  void ClearArray() { Resize(0, false); }

  // Growth steps: each growth beyond the step multiplies it by factor. Every array
  // starts with 1, 1, 1, so capacities grow to exactly the count needed.
  void SetGrowth(int64_t step, int64_t factor) {
    step_ = initial_step_ = step < 1 ? 1 : step;
    factor_ = factor < 1 ? 1 : factor;
  }

  // Takes storage that belongs to someone else (the edge set's shared chain buffer):
  // destroying or reallocating the array then only forgets it.
  void Borrow(T* data, int64_t count) requires Elements::kRawMemory {
    ReleaseStorage();
    data_ = data;
    count_ = capacity_ = count;
    borrowed_ = data != nullptr;
  }
  bool IsBorrowed() const { return borrowed_; }

  void Swap(GrowableArray& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(count_, other.count_);
    std::swap(capacity_, other.capacity_);
    std::swap(step_, other.step_);
    std::swap(initial_step_, other.initial_step_);
    std::swap(factor_, other.factor_);
    std::swap(borrowed_, other.borrowed_);
  }

  T* Data() { return data_; }
  const T* Data() const { return data_; }
  int64_t Count() const { return count_; }
  int64_t Capacity() const { return capacity_; }
  int64_t Step() const { return step_; }
  int64_t InitialStep() const { return initial_step_; }
  int64_t Factor() const { return factor_; }
  bool Empty() const { return count_ == 0; }

  T& operator[](int64_t i) { return data_[i]; }
  const T& operator[](int64_t i) const { return data_[i]; }
  T* begin() { return data_; }
  T* end() { return data_ + count_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + count_; }

 private:
  // The step rule: capacity becomes the smallest multiple of the step that holds n.
  void GrowByStepRule(int64_t n, bool keep) {
    const int64_t step = step_ < 1 ? 1 : step_;
    int64_t rounded = 0;
    int64_t capacity = n;  // an absurd n overflows here; its allocation then fails
    if (CheckedAdd<int64_t>(n - 1, step, &rounded)) capacity = rounded - rounded % step;
    Resize(capacity, keep);
    if (capacity > step_) step_ = SaturatingMultiply(step_, factor_);
    count_ = n;
  }

  void Assign(const GrowableArray& other) {
    if (this == &other) return;
    initial_step_ = other.initial_step_;
    factor_ = other.factor_;
    step_ = other.step_;
    if (other.count_ == 0) {
      Resize(0, false);
      return;
    }
    if (other.count_ > capacity_) GrowByStepRule(other.count_, false);
    count_ = other.count_;
    Elements::CopyAll(data_, other.data_, count_);
  }

  void ReleaseStorage() {
    if (data_ != nullptr && !borrowed_) {
      Elements::DestroyAll(data_, capacity_);
      OperatorDelete(data_);
    }
    data_ = nullptr;
    count_ = 0;
    capacity_ = 0;
    borrowed_ = false;
  }

  T* data_ = nullptr;
  int64_t count_ = 0;
  int64_t capacity_ = 0;
  int64_t step_ = 1;
  int64_t initial_step_ = 1;
  int64_t factor_ = 1;
  bool borrowed_ = false;
};

#endif
