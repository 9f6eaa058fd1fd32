// The deadline test of the loops inside a stage.
#include "framework/calculation_probe.h"

#include "framework/context_platform.h"

namespace calculation_probe {
namespace {
// Keeps one probe and one stop request per thread, so a loop deep inside a stage can call
// ShouldEnd without being handed either; a new thread starts with both null and its loops run to
// the end until a ScopedProbe is made on it.
thread_local const Probe* t_probe = nullptr;
thread_local const std::atomic<bool>* t_stop = nullptr;
}  // namespace

bool Probe::Passed() const {
  if (stop != nullptr && stop->load(std::memory_order_relaxed)) return true;
  return has_deadline && context_platform::ReadTimer() >= deadline;
}

ScopedProbe::ScopedProbe(const Probe* probe) : previous_(t_probe) { t_probe = probe; }
// Scopes on one thread must end in reverse order of their making, or an outer probe is lost.
ScopedProbe::~ScopedProbe() { t_probe = previous_; }

const Probe* CurrentProbe() { return t_probe; }

const std::atomic<bool>* StopRequest() { return t_stop; }
void SetStopRequest(const std::atomic<bool>* stop) { t_stop = stop; }

bool ShouldEnd(int64_t item) {
  // Item 0 is tested, then 64 and 128; item 65 never reaches the timer.
  return t_probe != nullptr && item % kItemsPerTest == 0 && t_probe->Passed();
}

}  // namespace calculation_probe
