// Deadline test of the feature kernels' long loops.
#include "features/feature_deadline.h"

#include "platform/core/zav_core.h"

// The stop request is tested before the timer, so it also ends loops that have no time limit.
// Either cause sets the shared flag, which later checks read first.
bool FeatureDeadline::ReadTimer() const {
  if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) {
    passed_.store(true, std::memory_order_relaxed);
    return true;
  }
  if (!timed_) return false;
  double now = 0.0;
  ZavTimer(static_cast<ZavId>(0x10000000), ZAV_TIMER_READ, &now);
  if (now < deadline_) return false;
  passed_.store(true, std::memory_order_relaxed);
  return true;
}
