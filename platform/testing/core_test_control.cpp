// Test control of the core stand-in (built into zav_core).
#include "platform/core/core_state.h"
#include "platform/testing/zav_test_control.h"

using zav_core::CoreState;
using zav_core::State;

namespace zav_test {
namespace {

// The list comes in by reference, so a caller such as Errors() only names it before the lock is
// taken; the elements are read here, under the lock. The returned copy is built before the guard
// is released, so the caller can walk it while other threads go on appending to the original.
template <typename T>
std::vector<T> Snapshot(const std::vector<T>& list) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  return list;
}

// One counter of the core's state, read under its lock.
int64_t Counter(int64_t CoreState::*counter) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  return s.*counter;
}

// Only the first letter of the name counts: 'a' asks for AVX2, any other for SSE4.1. The branch is
// there because __builtin_cpu_supports accepts only a string literal, so the parameter cannot be
// handed through.
bool Cpu(const char* feature) {
  __builtin_cpu_init();
  if (feature[0] == 'a') return __builtin_cpu_supports("avx2");
  return __builtin_cpu_supports("sse4.1");
}

}  // namespace

// Holds the lock across the whole reset, so another thread that takes the lock sees either the old
// state or the new one, never a mix. Settings, captured lists and counters go together; call it
// before arranging a test, since anything arranged earlier with the setters below is lost.
void ResetPlatform() {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  s.direct = false;
  s.checking = true;
  s.marshalling = false;
  s.outputWanted.clear();
  s.forcedFeatures.clear();
  zav_core::SetDefaultAnswers(s);
  // NaN compares unequal to everything, itself included, so a check for this value needs isnan
  // rather than ==.
  s.timerReading = NAN;
  s.failBuffers = s.failRegistrations = s.failRecords = s.failGraphicsCopies = zav_core::FailureInjection{};
  s.capturing = true;  // from the first reset on, for the rest of the process
  s.errors.clear();
  s.notices.clear();
  s.controls.clear();
  s.records.clear();
  s.bufferControls.clear();
  s.calibrationCalls.clear();
  s.draws.clear();
  s.graphicCalls.clear();
  zav_core::ForgetRecordCaptures();
  s.enterCount = s.leaveCount = 0;
  s.guardViolations = s.popMismatches = 0;
  // Only the running total restarts. liveBuffers is left alone, as buffers that exist now still
  // exist after the reset.
  s.buffersCreated = 0;
  s.largestAllocation = 0;
  s.savedStates.clear();
  // The registered functions are dropped without being called; a test that wants them run calls
  // RunReleaseFunctions first.
  s.releaseFunctions.clear();
  zav_core::EnsureDefaults(s);
  zav_core::ClearCurrentError();
}

void SetDirectPath(bool direct) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  s.direct = direct;
}

void SetChecking(bool checking) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  s.checking = checking;
}

void SetMarshalling(bool marshalling) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  s.marshalling = marshalling;
}

int64_t GuardViolations() { return Counter(&CoreState::guardViolations); }

int64_t PopMismatches() { return Counter(&CoreState::popMismatches); }

// A negative answer removes the entry for k, while zero is stored as an answer of its own: (5, 0)
// leaves an entry holding 0, (5, -1) leaves no entry for 5.
void SetOutputWanted(int64_t k, int64_t answer) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  if (answer < 0) {
    s.outputWanted.erase(k);
  } else {
    s.outputWanted[k] = answer;
  }
}

// Each of these calls locks and copies for itself, so two lists fetched one after the other may
// belong to different moments if other threads are still working. The copies outlive
// ResetPlatform, which clears only the originals.
std::vector<CapturedError> Errors() { return Snapshot(State().errors); }
std::vector<CapturedNotice> Notices() { return Snapshot(State().notices); }
std::vector<CapturedControl> Controls() { return Snapshot(State().controls); }
std::vector<int64_t> SavedStates() { return Snapshot(State().savedStates); }
std::vector<CapturedRecord> Records() { return Snapshot(State().records); }
std::vector<CapturedBufferControl> BufferControls() { return Snapshot(State().bufferControls); }
std::vector<CapturedCalibrationCall> CalibrationCalls() { return Snapshot(State().calibrationCalls); }
std::vector<CapturedDraw> Draws() { return Snapshot(State().draws); }
std::vector<CapturedGraphicCall> GraphicCalls() { return Snapshot(State().graphicCalls); }

int64_t EnterCount() { return Counter(&CoreState::enterCount); }

int64_t LeaveCount() { return Counter(&CoreState::leaveCount); }

// Replaces the whole plan for buffers, so a second call does not add to what was left of the
// first. The three functions below do the same for their own plans; the four are independent, and
// ResetPlatform puts all of them back to a default FailureInjection.
void FailBufferAllocations(int64_t skip, int64_t count) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  s.failBuffers = zav_core::FailureInjection{skip, count};
}

void FailObjectRegistrations(int64_t skip, int64_t count) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  s.failRegistrations = zav_core::FailureInjection{skip, count};
}

void FailRecordBuilds(int64_t skip, int64_t count) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  s.failRecords = zav_core::FailureInjection{skip, count};
}

void FailGraphicsCopies(int64_t skip, int64_t count) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  s.failGraphicsCopies = zav_core::FailureInjection{skip, count};
}

int64_t BufferAllocationCount() { return Counter(&CoreState::buffersCreated); }
// Reads and zeroes in one locked step, so a size recorded by another thread cannot fall between
// the two and be lost. With 4096 recorded, the first call returns 4096 and the next returns 0
// unless a new size was recorded in between.
int64_t TakeLargestBufferAllocation() {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  const int64_t largest = s.largestAllocation;
  s.largestAllocation = 0;
  return largest;
}

// ResetPlatform does not zero this count, so a leak check compares it with a reading taken before
// the work rather than with zero.
int64_t LiveBufferCount() { return Counter(&CoreState::liveBuffers); }

void SetBufferAnswer(ZavId buffer, int64_t item, int64_t answer) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  zav_core::RegistryEntry* e = zav_core::FindEntry(s, buffer);
  // An unknown id, or an entry that is not a buffer, is passed over silently; the caller gets no
  // sign that the answer was not stored.
  if (e != nullptr && e->buffer != nullptr) e->buffer->answers[item] = answer;
}

// Zero is the signal to lift the forcing, so zero itself cannot be forced as an answer.
void ForceProcessorFeature(int64_t item, int64_t answer) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  if (answer == 0) {
    s.forcedFeatures.erase(item);
  } else {
    s.forcedFeatures[item] = answer;
  }
}

// Level 0 or below disables all four features, level 1 enables the three SSE ones and disables
// AVX2, level 2 or above enables all four. The lock is taken anew for each feature, so set the
// level before other threads start asking. The forcing lasts until ResetPlatform clears it.
void ForceVectorLevel(int level) {
  const int64_t v128 = level >= 1 ? Z_ENABLE : Z_DISABLE;
  ForceProcessorFeature(ZAV_SYS_CPU_SSE2, v128);
  ForceProcessorFeature(ZAV_SYS_CPU_SSSE3, v128);
  ForceProcessorFeature(ZAV_SYS_CPU_SSE41, v128);
  ForceProcessorFeature(ZAV_SYS_CPU_AVX2, level >= 2 ? Z_ENABLE : Z_DISABLE);
}

// These two ask the real processor and do not see what ForceVectorLevel has set, so a test can
// find out whether a level can run here before forcing it.
bool ProcessorHasAvx2() { return Cpu("avx2"); }
bool ProcessorHasSse41() { return Cpu("sse4.1"); }

// Overwrites an earlier answer for the same item. Unlike SetOutputWanted and
// ForceProcessorFeature, neither this nor SetSystemAnswer has a value that takes the entry out
// again.
void SetLibraryAnswer(int64_t item, double answer) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  s.libraryAnswers[item] = answer;
}

void SetSystemAnswer(int64_t item, int64_t answer) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  s.systemAnswers[item] = answer;
}

void SetTimerReading(double seconds) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  s.timerReading = seconds;
}

int64_t ReleaseFunctionCount() {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  return static_cast<int64_t>(s.releaseFunctions.size());
}

// Runs the registered functions in list order and leaves the list empty, so each registration is
// run once at most.
void RunReleaseFunctions() {
  std::vector<std::pair<ZavReleaseForwarder, ZavReleaseFunction>> list;
  {
    CoreState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // Swapping the list out lets the calls below run without the lock. A function that registers
    // another one while running adds to the now empty member, not to the list being walked; the
    // new one waits for the next call.
    list.swap(s.releaseFunctions);
  }
  for (auto& [forwarder, release] : list) {
    // A forwarder takes precedence and receives the release function as its argument, even a null
    // one; without a forwarder the function is called directly, and a null one is skipped.
    if (forwarder != nullptr) {
      forwarder(release);
    } else if (release != nullptr) {
      release();
    }
  }
}

}  // namespace zav_test
