// State of the core stand-in shared by its translation units: the object registry, the
// test settings and the captures. One lock guards all of it; pixels are never touched under
// the lock.
#ifndef ZAV_CORE_STATE_H
#define ZAV_CORE_STATE_H

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/core_internal.h"
#include "platform/core/core_captures.h"

namespace zav_core {

// An injected failure: `skip` successes, then `count` failures (-1: for ever).
struct FailureInjection {
  int64_t skip = 0;
  int64_t count = 0;
  // True when this operation is to fail.
  bool Consume() {
    if (count == 0) return false;
    if (skip > 0) {
      --skip;
      return false;
    }
    if (count > 0) --count;
    return true;
  }
};

struct Buffer {
  BufferView view;
  ZavId system = 0;
  ZavId parent = 0;  // 0 for a root buffer
  int64_t attribute = 0;
  ZavBufferDescriptor descriptor{};
  std::map<int64_t, double> controls;
  std::map<int64_t, int64_t> answers;  // test overrides of inquiry items
};

struct GraphicsContext {
  std::map<int64_t, double> items;
};

struct GraphicList {
  std::vector<ZavGraphicPrimitive> primitives;
};

struct Calibration {
  double matrix[6] = {1, 0, 0, 0, 1, 0};
};

struct ForeignObject {
  int64_t type = 0;
  int64_t bitDepth = 0;
  std::shared_ptr<void> object;
};

struct ModuleObject {
  int64_t type = 0;
  void* address = nullptr;
  std::wstring name;
};

struct RegistryEntry {
  int64_t type = 0;  // object type answered by item 29
  std::unique_ptr<Buffer> buffer;
  std::unique_ptr<GraphicsContext> graphics;
  std::unique_ptr<GraphicList> list;
  std::unique_ptr<Calibration> calibration;
  std::unique_ptr<ForeignObject> foreign;
  std::unique_ptr<ModuleObject> module;
};

struct CoreState {
  std::recursive_mutex lock;
  ZavId nextId = 1;
  std::unordered_map<ZavId, RegistryEntry> registry;
  std::unordered_map<ZavId, ZavId> calibrationOf;  // object -> calibration

  // Test settings.
  bool direct = false;
  bool checking = true;
  bool marshalling = false;
  std::map<int64_t, int64_t> outputWanted;
  std::map<int64_t, int64_t> forcedFeatures;
  std::map<int64_t, double> libraryAnswers;
  std::map<int64_t, int64_t> systemAnswers;
  std::map<int64_t, double> settings;
  double timerReading = NAN;
  FailureInjection failBuffers, failRegistrations, failRecords, failGraphicsCopies;

  // Captures: kept only once a test has reset the platform. A user's process never does, and
  // there every call would otherwise leave a copy behind for as long as the process runs.
  bool capturing = false;
  std::vector<zav_test::CapturedError> errors;
  std::vector<zav_test::CapturedNotice> notices;
  std::vector<zav_test::CapturedControl> controls;
  std::vector<zav_test::CapturedRecord> records;
  std::vector<zav_test::CapturedBufferControl> bufferControls;
  std::vector<zav_test::CapturedCalibrationCall> calibrationCalls;
  std::vector<zav_test::CapturedDraw> draws;
  std::vector<zav_test::CapturedGraphicCall> graphicCalls;
  int64_t enterCount = 0;
  int64_t leaveCount = 0;
  int64_t guardViolations = 0;
  int64_t popMismatches = 0;
  int64_t buffersCreated = 0;
  int64_t largestAllocation = 0;  // pixels of all bands of the largest buffer allocated
  int64_t liveBuffers = 0;
  std::vector<int64_t> savedStates;
  std::vector<std::pair<ZavReleaseForwarder, ZavReleaseFunction>> releaseFunctions;
};

// Keeps a copy of a call for the test control while captures are on (lock held by the caller).
template <typename T>
void Capture(CoreState& s, std::vector<T>& list, T item) {
  if (s.capturing) list.push_back(std::move(item));
}

// The one state of the process; never destroyed, so that threads still running at exit
// find it intact.
CoreState& State();

// Registers an entry under a new identifier (lock held by the caller).
ZavId AddEntry(CoreState& s, RegistryEntry entry);
// The entry of an identifier, null when unknown (lock held by the caller).
RegistryEntry* FindEntry(CoreState& s, ZavId id);

// Sets the calling thread's current error and captures the report.
void SetCurrentError(const std::wstring& operation, int64_t code, const std::wstring& category,
                     const std::wstring& detail);
// Clears the calling thread's current error.
void ClearCurrentError();

// Puts the default objects (default system, default graphics context) into the registry.
void EnsureDefaults(CoreState& s);
// Default answers of the inquiries (after a reset).
void SetDefaultAnswers(CoreState& s);
// Live records stop writing into captures that a reset cleared.
void ForgetRecordCaptures();

}  // namespace zav_core

#endif
