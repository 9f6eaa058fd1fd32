// The deadline test of the long loops inside one stage of a calculation. The stages test the
// deadline between them; on a large image one stage alone can outlast a short time-out or
// keep a pressed "* Stop *" waiting, so its loops also test it once per block of rows or
// seeds, on the calling thread and on the workers of a team, and end early once it passed.
// The calculation's next test between stages then ends it as a time-out.
#ifndef ZEDGE_FRAMEWORK_CALCULATION_PROBE_H
#define ZEDGE_FRAMEWORK_CALCULATION_PROBE_H

#include <atomic>
#include <cstdint>

namespace calculation_probe {

// What a running calculation tests: its thread's stop request and its deadline. Read only
// while the calculation runs, from any thread.
struct Probe {
  const std::atomic<bool>* stop = nullptr;  // set once the user asked to stop
  bool has_deadline = false;
  double deadline = 0.0;  // seconds on the core library's timer
  bool Passed() const;
};

// The probe of the calling thread while it lives; the one before it comes back after. A
// team's part installs its caller's probe for the part's work.
class ScopedProbe {
 public:
  explicit ScopedProbe(const Probe* probe);
  ~ScopedProbe();
  ScopedProbe(const ScopedProbe&) = delete;
  ScopedProbe& operator=(const ScopedProbe&) = delete;

 private:
  const Probe* previous_;
};

// The calling thread's probe, or null outside a calculation.
const Probe* CurrentProbe();

// The stop request of the calling thread's calculations (null when nobody can stop them):
// set by the owner of the thread for as long as it may ask them to stop.
const std::atomic<bool>* StopRequest();
void SetStopRequest(const std::atomic<bool>* stop);

// Rows or seeds a loop handles between two tests.
inline constexpr int64_t kItemsPerTest = 64;

// Whether the loop at item `item` should end: the calling thread's probe is tested at every
// kItemsPerTest-th item (false without a probe).
bool ShouldEnd(int64_t item);

}  // namespace calculation_probe

#endif
