// A request to stop the calculations of the calling thread, honoured at the deadline tests
// between their stages: a stopped calculation ends as a time-out does.
#ifndef ZEDGE_CONTEXT_CALCULATION_STOP_H
#define ZEDGE_CONTEXT_CALCULATION_STOP_H

#include <atomic>

#include "framework/calculation_probe.h"
#include "framework/edge_object.h"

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
// The probe the loops inside a stage test for a calculation whose deadline the object keeps:
// the calling thread's stop request and the object's deadline (none while it has no
// time-out), as the test between the stages sees them.
calculation_probe::Probe CalculationProbeOf(const EdgeObject& object);

}  // namespace context

#endif
