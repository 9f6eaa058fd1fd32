// The calculation's deadline as the long per-edge loops of the feature kernels see it.
//
// A feret search, a mean feret or a convex perimeter over a very large number of
// directions can take far longer than the time-out a caller set; these loops ask the
// deadline as they go and stop early once it has passed. One deadline is shared by every
// worker of a pass: once any of them sees it passed, all do, without reading the timer
// again. A default deadline never passes.
#ifndef ZEDGE_FEATURES_FEATURE_DEADLINE_H
#define ZEDGE_FEATURES_FEATURE_DEADLINE_H

#include <atomic>
#include <cstdint>

class FeatureDeadline {
 public:
  FeatureDeadline() = default;
  FeatureDeadline(const FeatureDeadline&) = delete;
  FeatureDeadline& operator=(const FeatureDeadline&) = delete;

  // True once the deadline has passed. Reads the timer (which takes the core library's
  // lock) only on every kTimerStride-th iteration of the caller's loop.
  bool PassedAt(int64_t iteration) const {
    if (!active_) return false;
    if (passed_.load(std::memory_order_relaxed)) return true;
    return (iteration % kTimerStride) == 0 && ReadTimer();
  }
  // The same, reading the timer now.
  bool Passed() const { return active_ && (passed_.load(std::memory_order_relaxed) || ReadTimer()); }
  // Sets the deadline at the given reading of the core library's timer (seconds).
  void Start(double deadline_seconds) {
    active_ = true;
    timed_ = true;
    deadline_ = deadline_seconds;
  }
  // Also passes once the stop request is set (null: none), as a passed deadline does.
  void WatchStop(const std::atomic<bool>* stop) {
    if (stop == nullptr) return;
    active_ = true;
    stop_ = stop;
  }
  // Marks the deadline passed (a calculation that already timed out).
  void MarkPassed() {
    active_ = true;
    passed_.store(true, std::memory_order_relaxed);
  }

  static constexpr int64_t kTimerStride = 256;

 private:
  bool ReadTimer() const;

  bool active_ = false;
  bool timed_ = false;  // a deadline was started
  double deadline_ = 0.0;
  const std::atomic<bool>* stop_ = nullptr;
  mutable std::atomic<bool> passed_{false};
};

#endif
