// Core stand-in: object registry, inquiries, errors, notices, settings, timer and nesting.
#include <chrono>
#include <cstring>
#include <cwchar>

#include "platform/core/core_state.h"

namespace zav_core {

namespace {

// The error record of one thread. A default-constructed one, with code 0 and empty texts, means no
// error, so clearing is just assigning a fresh value.
struct ThreadError {
  int64_t code = 0;
  std::wstring operation;
  std::wstring category;
  std::wstring detail;
};

// Both variables are per thread, so they are read and changed without the state lock, and one
// thread never sees another's error or nesting depth.
thread_local ThreadError tCurrentError;
thread_local int64_t tNesting = 0;

using Clock = std::chrono::steady_clock;
// Shared by all threads, unlike the two variables above, and therefore touched only under the
// state lock once the program runs. It starts at load time, so a read before the first reset
// measures from there.
Clock::time_point gTimerStart = Clock::now();

void StoreAnswer(void* answer, int64_t value) {
  // Copying bytes lets the caller pass any pointer type without an alignment or aliasing problem,
  // but there must be room for all eight bytes. Null means the caller wants only the return value.
  if (answer != nullptr) std::memcpy(answer, &value, sizeof value);
}

bool IsSystem(CoreState& s, ZavId id) {
  RegistryEntry* e = FindEntry(s, id);
  return e != nullptr && e->type == ZAV_TYPE_SYSTEM;
}

// Processor feature as the processor reports it.
bool ProcessorFeature(int64_t item) {
  // Must run before the feature queries if this is reached before the runtime's own constructors;
  // repeating it does no harm.
  __builtin_cpu_init();
  // The builtin accepts only a string literal, so each item needs its own case rather than a table
  // lookup.
  switch (item) {
    case ZAV_SYS_CPU_SSE2: return __builtin_cpu_supports("sse2");
    case ZAV_SYS_CPU_SSSE3: return __builtin_cpu_supports("ssse3");
    case ZAV_SYS_CPU_SSE41: return __builtin_cpu_supports("sse4.1");
    case ZAV_SYS_CPU_AVX2: return __builtin_cpu_supports("avx2");
    default: return false;
  }
}

// The destination must hold ZAV_ERROR_TEXT characters. Longer text is cut so that the terminator
// still fits: a text of exactly ZAV_ERROR_TEXT characters loses its last one.
void CopyText(wchar_t* out, const std::wstring& text) {
  const size_t n = std::min<size_t>(text.size(), ZAV_ERROR_TEXT - 1);
  std::wmemcpy(out, text.data(), n);
  out[n] = L'\0';
}

}  // namespace

CoreState& State() {
  // The static initializer runs once even if several threads arrive together. The two set-up
  // functions take the state as a parameter because calling State() from inside its own
  // initializer would re-enter it.
  static CoreState* state = [] {
    auto* s = new CoreState();
    SetDefaultAnswers(*s);
    EnsureDefaults(*s);
    return s;
  }();
  return *state;
}

// Takes the next free identifier from a counter that only moves forward here, so releasing an
// object does not put its identifier back in line.
ZavId AddEntry(CoreState& s, RegistryEntry entry) {
  ZavId id = s.nextId++;
  // The reserved values must be skipped even when no entry holds them: callers pass them to mean a
  // default object, as ZavSystemInquire does with Z_DEFAULT. If 4 is next but already registered,
  // 4 is passed over and 5 is tried.
  while (id == ZAV_DEFAULT_GRAPHICS || id == ZAV_DEFAULT_SYSTEM || id == Z_DEFAULT || s.registry.count(id) != 0) {
    id = s.nextId++;
  }
  s.registry.emplace(id, std::move(entry));
  return id;
}

// The pointer survives later insertions, since unordered_map does not move its elements, but it
// dangles once that entry is erased. Use it only while the lock is held.
RegistryEntry* FindEntry(CoreState& s, ZavId id) {
  auto it = s.registry.find(id);
  return it == s.registry.end() ? nullptr : &it->second;
}

void SetCurrentError(const std::wstring& operation, int64_t code, const std::wstring& category,
                     const std::wstring& detail) {
  // The thread's own error is set before the lock is taken because no other thread can reach it;
  // only the capture list needs guarding.
  tCurrentError = ThreadError{code, operation, category, detail};
  CoreState& s = State();
  // Callers such as ZavSystemFree report while already holding this lock, which works only because
  // the mutex is recursive.
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  Capture(s, s.errors, zav_test::CapturedError{operation, code, category, detail});
}

void ClearCurrentError() { tCurrentError = ThreadError{}; }

// The two defaults are treated differently: an existing default system is kept, while the graphics
// context is replaced each time, which discards its items and invalidates pointers to the old
// context.
void EnsureDefaults(CoreState& s) {
  if (s.registry.count(ZAV_DEFAULT_SYSTEM) == 0) {
    RegistryEntry system;
    system.type = ZAV_TYPE_SYSTEM;
    s.registry.emplace(ZAV_DEFAULT_SYSTEM, std::move(system));
  }
  RegistryEntry graphics;
  graphics.type = ZAV_TYPE_GRAPHICS;
  graphics.graphics = std::make_unique<GraphicsContext>();
  s.registry[ZAV_DEFAULT_GRAPHICS] = std::move(graphics);
}

// Assigns whole maps, so any answer or setting added since is dropped. Forced processor features
// and the fixed timer reading are not touched here.
void SetDefaultAnswers(CoreState& s) {
  s.libraryAnswers = {{ZAV_LIB_VERSION, 10.5}, {ZAV_LIB_SYSTEM_CHECK, 0.0}};
  s.systemAnswers = {{ZAV_SYS_KIND, 1000},           {ZAV_SYS_POOL, 1000},        {ZAV_SYS_PITCH_ALIGN, Z_DEFAULT},
                     {ZAV_SYS_PITCH_ALIGN_LONG, 16}, {ZAV_SYS_MARGIN, Z_DEFAULT}, {ZAV_SYS_MARGIN_LONG, 8}};
  s.settings = {{ZAV_SETTING_DRAW_MASK, static_cast<double>(Z_ENABLE)}};
}

void ReportInvalid(const wchar_t* operation, const wchar_t* detail) {
  SetCurrentError(operation, 31002, L"Invalid parameter.", detail);
}

ZavId RegisterForeign(int64_t objectType, std::shared_ptr<void> object, int64_t bitDepth) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  RegistryEntry entry;
  entry.type = objectType;
  // The type is stored in the foreign object as well as in the entry. FindForeign checks this
  // copy, which ZavObjectControl does not change.
  entry.foreign = std::make_unique<ForeignObject>(ForeignObject{objectType, bitDepth, std::move(object)});
  return AddEntry(s, std::move(entry));
}

std::shared_ptr<void> FindForeign(ZavId id, int64_t objectType) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  RegistryEntry* e = FindEntry(s, id);
  // The stored pointer is untyped, so this comparison is what keeps a caller from casting it to
  // the wrong type. A mismatch looks the same as an unknown identifier.
  if (e == nullptr || e->foreign == nullptr || e->foreign->type != objectType) return nullptr;
  // Returning a shared pointer keeps the object alive for the caller even if its entry is released
  // right after the lock is dropped.
  return e->foreign->object;
}

}  // namespace zav_core

using namespace zav_core;

extern "C" {

ZAV_EXPORT ZavId ZavSystemAlloc(void) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  RegistryEntry entry;
  entry.type = ZAV_TYPE_SYSTEM;
  return AddEntry(s, std::move(entry));
}

ZAV_EXPORT void ZavSystemFree(ZavId system) {
  if (system == ZAV_DEFAULT_SYSTEM) return;
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  if (!IsSystem(s, system)) {
    ReportInvalid(L"ZavSystemFree", L"Invalid system identifier.");
    return;
  }
  s.registry.erase(system);
}

// Reading does not clear the error; it stays until it is cleared or replaced on this thread.
ZAV_EXPORT int64_t ZavGetLastError(ZavErrorInfo* info) {
  if (info != nullptr) {
    info->code = tCurrentError.code;
    CopyText(info->operation, tCurrentError.operation);
    CopyText(info->category, tCurrentError.category);
    CopyText(info->detail, tCurrentError.detail);
  }
  return tCurrentError.code;
}

ZAV_EXPORT void ZavClearLastError(void) { ClearCurrentError(); }

ZAV_EXPORT int64_t ZavObjectInquire(ZavId object, int64_t item, void* answer) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  int64_t value = 0;
  // This item and the next two kinds are answered before the lookup, so they work for identifiers
  // that are not registered.
  if (item == ZAV_INQ_DIRECT_CALL) {
    value = s.direct ? 1 : 0;
  } else if (item == ZAV_INQ_SAVE_STATE || item == ZAV_INQ_SAVE_DIALOG_STATE) {
    // Numbered before the push, so the first saved state is 1 and the second 2.
    value = static_cast<int64_t>(s.savedStates.size()) + 1;
    s.savedStates.push_back(item);
  } else if (item == ZAV_INQ_LOCATION) {
    value = ZAV_LOCAL_OBJECT;
  } else if (RegistryEntry* e = FindEntry(s, object)) {
    if (item == ZAV_INQ_OBJECT_TYPE) {
      value = e->type;
    } else if (item == ZAV_INQ_TRACKED_VALUE && e->buffer != nullptr) {
      // The answer is the address of the live descriptor, not a copy, and is valid only until the
      // buffer is destroyed.
      value = reinterpret_cast<int64_t>(&e->buffer->descriptor);
    }
  }
  StoreAnswer(answer, value);
  return value;
}

ZAV_EXPORT int64_t ZavObjectControl(ZavId object, int64_t item, int64_t value, ZavId again) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  RegistryEntry* e = FindEntry(s, object);
  // The identifier has to be given twice, and a differing second one refuses the change.
  if (e == nullptr || item != ZAV_INQ_OBJECT_TYPE || again != object) return 0;
  e->type = value;
  // Module objects carry their own copy of the type, which must stay equal to the entry's.
  if (e->module != nullptr) e->module->type = value;
  return 1;
}

ZAV_EXPORT void ZavSetDirectCalls(int64_t enable) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  s.direct = enable != 0;
}

ZAV_EXPORT void ZavSetArgumentChecking(int64_t enable) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  s.checking = enable != 0;
}

ZAV_EXPORT ZavId ZavRegisterObject(ZavId system, ZavRecord /*record*/, int64_t objectType, void* address) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  // Tested before the system is checked, so a call with a bad system also uses up one step of the
  // injection. An injected failure returns 0 without reporting an error. With skip 1 and count 1,
  // the first call goes on, the second fails and the third goes on.
  if (s.failRegistrations.Consume()) return 0;
  if (!IsSystem(s, system)) {
    ReportInvalid(L"ZavRegisterObject", L"Invalid system identifier.");
    return 0;
  }
  RegistryEntry entry;
  entry.type = objectType;
  entry.module = std::make_unique<ModuleObject>();
  entry.module->type = objectType;
  // Only the address is kept. Releasing the identifier does not free what it points to.
  entry.module->address = address;
  return AddEntry(s, std::move(entry));
}

ZAV_EXPORT void* ZavObjectAddress(ZavRecord /*record*/, ZavId id) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  RegistryEntry* e = FindEntry(s, id);
  return (e != nullptr && e->module != nullptr) ? e->module->address : nullptr;
}

ZAV_EXPORT int64_t ZavReplaceObject(ZavRecord /*record*/, ZavId id, void* address) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  RegistryEntry* e = FindEntry(s, id);
  if (e == nullptr || e->module == nullptr) return 0;
  e->module->address = address;
  return 1;
}

ZAV_EXPORT void ZavReleaseId(ZavRecord /*record*/, ZavId id) {
  if (id == ZAV_DEFAULT_SYSTEM || id == ZAV_DEFAULT_GRAPHICS) return;
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  auto it = s.registry.find(id);
  if (it == s.registry.end()) return;
  // Has to precede the erase, which destroys the buffer this test looks at.
  if (it->second.buffer != nullptr) --s.liveBuffers;
  s.registry.erase(it);
  s.calibrationOf.erase(id);
}

ZAV_EXPORT void ZavObjectName(ZavId id, int64_t item, const wchar_t* name) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  RegistryEntry* e = FindEntry(s, id);
  if (item != ZAV_OBJECT_NAME || e == nullptr || e->module == nullptr) return;
  e->module->name = name != nullptr ? name : L"";
}

ZAV_EXPORT void ZavModificationNotice(ZavId id, ZavId related, int64_t kind, int64_t word1, int64_t word2,
                                      int64_t word3, int64_t word4) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  zav_test::CapturedNotice notice;
  notice.id = id;
  notice.related = related;
  notice.kind = kind;
  notice.words[0] = word1;
  notice.words[1] = word2;
  notice.words[2] = word3;
  notice.words[3] = word4;
  Capture(s, s.notices, notice);
}

ZAV_EXPORT int64_t ZavImageInquire(ZavId image, int64_t item, void* answer) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  int64_t value = 0;
  if (item == ZAV_IMAGE_ROOT) {
    ZavId id = image;
    // Climbs the parent links and remembers the last buffer found. If 7 is a child of 5 and 5 has
    // parent 0, the answer for 7 is 5; a root answers itself, and an identifier without a buffer
    // answers 0.
    while (RegistryEntry* e = FindEntry(s, id)) {
      if (e->buffer == nullptr) break;
      value = id;
      if (e->buffer->parent == 0) break;
      id = e->buffer->parent;
    }
  }
  StoreAnswer(answer, value);
  return value;
}

ZAV_EXPORT int64_t ZavErrorInquire(ZavId /*object*/, int64_t item, void* answer) {
  const int64_t value = item == ZAV_ERROR_CURRENT ? tCurrentError.code : 0;
  StoreAnswer(answer, value);
  return value;
}

ZAV_EXPORT int64_t ZavLibraryInquire(ZavId /*object*/, int64_t item, void* answer) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  auto it = s.libraryAnswers.find(item);
  const double value = it == s.libraryAnswers.end() ? 0.0 : it->second;
  if (answer != nullptr) std::memcpy(answer, &value, sizeof value);
  // The return value drops the fraction that the stored answer keeps: with the default version,
  // the answer receives 10.5 and the call returns 10.
  return static_cast<int64_t>(value);
}

ZAV_EXPORT int64_t ZavLibrarySettingInquire(ZavId /*object*/, int64_t item, ZavId /*reserved1*/, int64_t /*reserved2*/,
                                            double* answer) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  auto it = s.settings.find(item);
  const double value = it == s.settings.end() ? 0.0 : it->second;
  if (answer != nullptr) *answer = value;
  return static_cast<int64_t>(value);
}

ZAV_EXPORT void ZavLibrarySettingSet(ZavId /*object*/, int64_t item, ZavId /*reserved1*/, double value,
                                     int64_t /*reserved2*/) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  s.settings[item] = value;
}

ZAV_EXPORT int64_t ZavSystemInquire(ZavId system, int64_t item, void* answer) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  int64_t value = 0;
  if (IsSystem(s, system) || system == Z_DEFAULT) {
    if (item == ZAV_SYS_CPU_SSE2 || item == ZAV_SYS_CPU_SSSE3 || item == ZAV_SYS_CPU_SSE41 ||
        item == ZAV_SYS_CPU_AVX2) {
      auto forced = s.forcedFeatures.find(item);
      // Forcing can only hide a feature, never add one: a forced Z_ENABLE on a processor without
      // it still answers Z_DISABLE, so code chosen by this answer does not run unsupported
      // instructions.
      const bool present = ProcessorFeature(item) && (forced == s.forcedFeatures.end() || forced->second == Z_ENABLE);
      value = present ? Z_ENABLE : Z_DISABLE;
    } else if (auto it = s.systemAnswers.find(item); it != s.systemAnswers.end()) {
      value = it->second;
    }
  }
  StoreAnswer(answer, value);
  return value;
}

ZAV_EXPORT double ZavTimer(ZavId /*object*/, int64_t mode, double* seconds) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  if (mode == ZAV_TIMER_RESET) gTimerStart = Clock::now();
  double value = 0.0;
  // NaN means no fixed reading is set. A fixed reading is returned for every mode, though a reset
  // still restarts the clock above.
  if (!std::isnan(s.timerReading)) {
    value = s.timerReading;
  } else if (mode == ZAV_TIMER_READ) {
    value = std::chrono::duration<double>(Clock::now() - gTimerStart).count();
  }
  if (seconds != nullptr) *seconds = value;
  return value;
}

ZAV_EXPORT int64_t ZavNestingLevel(void) { return tNesting; }
ZAV_EXPORT void ZavNestingEnter(void) { ++tNesting; }
ZAV_EXPORT void ZavNestingLeave(void) {
  // An unmatched leave is ignored, so the level never drops below zero.
  if (tNesting > 0) --tNesting;
}

ZAV_EXPORT void ZavReleaseFunctionControl(ZavId /*object*/, int64_t item, ZavReleaseForwarder forwarder,
                                          ZavReleaseFunction release) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  auto& list = s.releaseFunctions;
  if (item == ZAV_RELEASE_REGISTER) {
    list.emplace_back(forwarder, release);
  } else if (item == ZAV_RELEASE_REMOVE) {
    for (auto it = list.begin(); it != list.end(); ++it) {
      // Matches on the release function alone, whatever its forwarder, and removes the earliest
      // match. A function registered twice needs two removals.
      if (it->second == release) {
        list.erase(it);
        // Leaving at once is required, because the erase invalidated the iterator.
        break;
      }
    }
  }
}

}  // extern "C"
