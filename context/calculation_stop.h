// A request to stop the calculations of the calling thread, honoured at the deadline tests
// between their stages: a stopped calculation ends as a time-out does.
#ifndef ZEDGE_CONTEXT_CALCULATION_STOP_H
#define ZEDGE_CONTEXT_CALCULATION_STOP_H

#include <atomic>

namespace context {

// While it lives, the calling thread's calculations stop once the flag is set.
class ScopedCalculationStop {
 public:
  explicit ScopedCalculationStop(const std::atomic<bool>* flag);
  ~ScopedCalculationStop();
  ScopedCalculationStop(const ScopedCalculationStop&) = delete;
  ScopedCalculationStop& operator=(const ScopedCalculationStop&) = delete;

 private:
  const std::atomic<bool>* previous_;
};

// Whether the calling thread was asked to stop.
bool CalculationStopRequested();
// The calling thread's stop request, or null (for the loops of a stage, which may run on
// other threads).
const std::atomic<bool>* CalculationStopFlag();

}  // namespace context

#endif
