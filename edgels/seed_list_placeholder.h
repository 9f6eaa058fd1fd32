// PLACEHOLDER until the framework's growable arrays exist: a pointer array
// with the fields and the Resize and GrowArrayBy rules of the framework's
// pointer-array class, so that the edgel kernels can be written and tested
// against those rules now. Replace SeedList's alias with the framework class.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

class PlaceholderPointerArray {
 public:
  PlaceholderPointerArray() = default;
  PlaceholderPointerArray(const PlaceholderPointerArray&) = delete;
  PlaceholderPointerArray& operator=(const PlaceholderPointerArray&) = delete;
  virtual ~PlaceholderPointerArray() = default;

  // Exactly count elements (count equal to the capacity only sets the count;
  // below 1 releases the storage and resets the growth step).
  virtual void Resize(std::int64_t newCount, bool keep) {
    if (newCount == capacity) {
      count = newCount;
      return;
    }
    if (newCount < 1) {
      data_.reset();
      count = 0;
      capacity = 0;
      step = initialStep;
      return;
    }
    auto block = std::make_unique<void*[]>(static_cast<std::size_t>(newCount));
    if (keep && data_) std::copy_n(data_.get(), std::min(count, newCount), block.get());
    data_ = std::move(block);
    count = newCount;
    capacity = newCount;
  }

  // Adds n elements at the end, growing in whole steps.
  void GrowArrayBy(std::int64_t n) {
    const std::int64_t wanted = count + n;
    if (wanted <= capacity) {
      count = wanted;
      return;
    }
    const std::int64_t rounded = (wanted + step - 1) / step * step;
    if (rounded > step) step *= factor;
    Resize(rounded, true);
    count = wanted;
  }

  void** Data() const { return data_.get(); }

  std::int64_t count = 0;
  std::int64_t capacity = 0;
  std::int64_t step = 1;
  std::int64_t initialStep = 1;
  std::int64_t factor = 1;

 private:
  std::unique_ptr<void*[]> data_;
};

// The addresses of the map elements of the seeds, in the visiting order of the
// kernel that filled it.
using SeedList = PlaceholderPointerArray;
