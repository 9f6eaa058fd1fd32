// Multi-processing stand-in: worker teams of real threads that run a callback once per part.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "platform/core/core_internal.h"
#include "platform/mp/mp_state.h"
#include "platform/mp/zav_mp.h"

// Measured on the Shen filter's vector road: below about 512 x 512 pixels starting a team
// of every worker costs more than it saves.
int64_t Value_10002870 = 262144;
int64_t Value_10002880 = 0;
int64_t Value_10006700 = 64;
int64_t Value_10006710 = 64;
int64_t Value_10006720 = 64;
int64_t Value_10006730 = 64;
int64_t Value_10006740 = 64;

namespace zav_mp {

MpSettings& Settings() {
  static auto* settings = new MpSettings();
  return *settings;
}

void SetDefaultTuningValues() {
  Value_10002870 = 262144;
  Value_10002880 = 0;
  Value_10006700 = 64;
  Value_10006710 = 64;
  Value_10006720 = 64;
  Value_10006730 = 64;
  Value_10006740 = 64;
}

namespace {

constexpr uint64_t kTeamMagic = 0x5a41564d50544d31ULL;

// One pause of a spinning thread: tells the core a spin loop is under way.
inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#else
  std::this_thread::yield();
#endif
}

// How long a thread polls before it blocks: a worker still polling when the next run comes
// takes it without a wake-up (a wake-up of every worker costs the caller tens of
// microseconds), and an idle process still goes quiet after a few tens of microseconds.
constexpr auto kSpinTime = std::chrono::microseconds(40);

// Polls ready() for at most kSpinTime; answers whether it became true.
template <typename Ready>
bool SpinFor(Ready ready) {
  const auto until = std::chrono::steady_clock::now() + kSpinTime;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return true;
      SpinPause();
    }
    if (std::chrono::steady_clock::now() >= until) return ready();
  }
}

// Calculations under way (ZavMpCalculationBegin less ZavMpCalculationEnd). A calculation
// hands its team one run after another with short stretches of the calling thread's own
// work between them; while one is under way a thread polls on past kSpinTime, so that only
// the first run of the calculation pays for waking the workers.
std::atomic<int64_t> calculations{0};
// Calculations under way on this thread.
thread_local int64_t threadCalculations = 0;

// How long a thread polls on inside a calculation: longer than the calling thread's work
// between two runs of a calculation of a few megapixels, and short enough that a
// calculation that stops handing out runs leaves the processor soon.
constexpr auto kCalculationSpinTime = std::chrono::milliseconds(1);

// After SpinFor: while a calculation is under way, polls ready() for at most
// kCalculationSpinTime, handing the processor to any other ready thread now and then (the
// calling thread's own work may share a processor with a polling worker); answers whether
// it became true.
template <typename Ready>
bool SpinWhileCalculating(Ready ready) {
  if (calculations.load(std::memory_order_relaxed) == 0) return false;
  const auto until = std::chrono::steady_clock::now() + kCalculationSpinTime;
  for (;;) {
    for (int i = 0; i < 16; ++i) {
      if (ready()) return true;
      SpinPause();
    }
    if (calculations.load(std::memory_order_relaxed) == 0 || std::chrono::steady_clock::now() >= until)
      return ready();
    std::this_thread::yield();
  }
}

// A run is published by raising the run number (runs_): workers poll it briefly (longer
// inside a calculation), then sleep on the wake-up word (wakes_, an atomic wait, raised
// without any lock by a run that finds sleepers and by the start of a calculation). Parts
// are claimed from one counter that carries the run number in its upper half, so a worker
// late for a run can never claim a part of the next one with the last one's callback. The
// last part to end tells the caller through remaining_; the caller sleeps on a condition
// variable only when its own poll did not see the end, and only then does the last part take
// the lock.
class Team {
 public:
  explicit Team(int64_t workers) : workers_(workers) {
    threads_.reserve(static_cast<size_t>(workers));
    for (int64_t i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
  }

  ~Team() {
    quit_.store(true);
    runs_.fetch_add(1);
    wakes_.fetch_add(1);
    wakes_.notify_all();
    for (auto& t : threads_) t.join();
  }

  int64_t Start(int64_t parts, int64_t limit, int64_t cap) {
    if (parts < 1) return 0;
    int64_t n = std::min(parts, workers_);
    if (limit > 0) n = std::min(n, limit);
    if (cap > 0) n = std::min(n, cap);
    std::lock_guard<std::mutex> guard(control_);
    started_ = n;
    return n;
  }

  int64_t Run(ZavMpCallback callback, void* data) {
    std::lock_guard<std::mutex> guard(control_);
    if (started_ < 1 || callback == nullptr || remaining_.load() > 0) return 0;
    const uint32_t run = runs_.load(std::memory_order_relaxed) + 1;
    remaining_.store(started_);
    // The claim counter first: a worker that reads this run's callback then finds its own
    // run's parts gone from the counter.
    claims_.store(static_cast<uint64_t>(run) << 32);
    callback_.store(callback);
    data_.store(data);
    parts_.store(started_);
    runs_.store(run);
    Wake();
    return 1;
  }

  // Wakes the sleeping workers, if any (polling ones see a new run by themselves); woken
  // without a run, they poll for the next one as after one of theirs. The waking thread
  // wakes one of them, and the first back wakes the others: each thread woken costs its
  // waker a few microseconds, time a calling thread would otherwise lose before its own
  // share of the work.
  void Wake() {
    if (sleepers_.load() == 0) return;
    wakes_.fetch_add(1);
    relay_.store(true);
    wakes_.notify_one();
  }

  int64_t Wait(int64_t milliseconds) {
    auto finished = [this] { return remaining_.load() == 0; };
    if (SpinFor(finished) || SpinWhileCalculating(finished)) return 1;
    std::unique_lock<std::mutex> guard(doneLock_);
    waiting_.fetch_add(1);
    bool done = true;
    if (milliseconds < 0 || milliseconds >= ZAV_MP_INFINITE) {
      done_.wait(guard, finished);
    } else {
      done = done_.wait_for(guard, std::chrono::milliseconds(milliseconds), finished);
    }
    waiting_.fetch_sub(1);
    return done ? 1 : 0;
  }

  // Takes the parts of the last run that no thread has claimed yet out of it: they never
  // run, and Wait no longer waits for them. Answers how many were taken.
  int64_t Withdraw() {
    std::lock_guard<std::mutex> guard(control_);
    const uint32_t run = runs_.load(std::memory_order_relaxed);
    const int64_t parts = parts_.load();
    uint64_t claim = claims_.load();
    int64_t taken = 0;
    for (;;) {
      if (static_cast<uint32_t>(claim >> 32) != run) return 0;
      const int64_t claimed = static_cast<int64_t>(claim & 0xFFFFFFFFu);
      if (claimed >= parts) return 0;
      // A worker that claims in between fails its exchange and finds the parts gone.
      if (claims_.compare_exchange_weak(claim, (static_cast<uint64_t>(run) << 32) | static_cast<uint64_t>(parts))) {
        taken = parts - claimed;
        break;
      }
    }
    if (remaining_.fetch_sub(taken) == taken) {
      // The run ended here, as at the end of its last part.
      if (waiting_.load() > 0) {
        std::lock_guard<std::mutex> done(doneLock_);
        done_.notify_all();
      }
      if (calculations.load(std::memory_order_relaxed) > 0) Wake();
    }
    return taken;
  }

  int64_t Workers() const { return workers_; }

  void End() {
    // A run still going is finished first: its parts use what the start took.
    Wait(ZAV_MP_INFINITE);
    std::lock_guard<std::mutex> guard(control_);
    started_ = 0;
  }

 private:
  void Work() {
    // Run 0 is the constructed state: a run published before this thread got here is its.
    uint32_t seen = 0;
    const auto published = [&] { return runs_.load() != seen; };
    for (;;) {
      if (!SpinFor(published) && !SpinWhileCalculating(published)) Sleep(published);
      const uint32_t run = runs_.load();
      if (run == seen) continue;
      seen = run;
      if (quit_.load()) return;
      ClaimParts(run);
      // Inside a calculation a thread with no part left sleeps while the others finish a
      // long run: a processor it left idle takes up a thread still waiting for one (a
      // polling thread would keep it), and the run's last part wakes it to poll for the
      // next run.
      if (calculations.load(std::memory_order_relaxed) > 0) {
        const auto ended = [&] { return remaining_.load() == 0 || published(); };
        if (!SpinFor(ended)) Sleep(ended);
      }
    }
  }

  // Sleeps on the wake-up word unless done() holds. Counted first: whoever makes done()
  // true (a run, the end of one inside a calculation) either finds this thread counted
  // and raises the word, or done() holds below.
  // A thread back from the wait (woken, or finding the word raised before it slept) takes
  // over the waking of the others if no thread has yet: the word is raised before the
  // relay is set, so whoever takes the relay wakes every thread still asleep on an older
  // word.
  template <typename Done>
  void Sleep(Done done) {
    sleepers_.fetch_add(1);
    const uint32_t wakes = wakes_.load();
    if (!done()) {
      wakes_.wait(wakes);
      if (relay_.exchange(false)) wakes_.notify_all();
    }
    sleepers_.fetch_sub(1);
  }

  // Runs parts of run `run` while any is left to claim.
  void ClaimParts(uint32_t run) {
    const ZavMpCallback callback = callback_.load();
    void* const data = data_.load();
    const int64_t parts = parts_.load();
    uint64_t claim = claims_.load();
    for (;;) {
      if (static_cast<uint32_t>(claim >> 32) != run) return;
      const int64_t part = static_cast<int64_t>(claim & 0xFFFFFFFFu);
      if (part >= parts) return;
      if (!claims_.compare_exchange_weak(claim, claim + 1)) continue;
      ZavNestingEnter();
      callback(0, static_cast<int32_t>(part), data);
      ZavNestingLeave();
      if (remaining_.fetch_sub(1) == 1) {
        // The caller either sees remaining_ at 0 before it sleeps, or is counted here.
        if (waiting_.load() > 0) {
          std::lock_guard<std::mutex> guard(doneLock_);
          done_.notify_all();
        }
        // Threads that slept through the end of the run poll for the next one.
        if (calculations.load(std::memory_order_relaxed) > 0) Wake();
        return;
      }
      claim = claims_.load();
    }
  }

  const int64_t workers_;
  std::vector<std::thread> threads_;
  std::mutex control_;  // the caller's side: start, run and end
  int64_t started_ = 0;
  // Read by the workers; each field on its own line, away from the caller's.
  alignas(64) std::atomic<uint32_t> runs_{0};
  std::atomic<bool> quit_{false};
  std::atomic<int32_t> sleepers_{0};
  std::atomic<uint32_t> wakes_{0};
  std::atomic<bool> relay_{false};  // a wake-up whose first thread back wakes the others
  std::atomic<ZavMpCallback> callback_{nullptr};
  std::atomic<void*> data_{nullptr};
  std::atomic<int64_t> parts_{0};
  alignas(64) std::atomic<uint64_t> claims_{0};
  alignas(64) std::atomic<int64_t> remaining_{0};
  std::atomic<int32_t> waiting_{0};
  std::mutex doneLock_;
  std::condition_variable done_;
};

// Teams given back are parked with their threads for the next team of the same size:
// a team is made for every parallel pass, and starting and joining threads each time
// cost more than the pass itself on small images. Never destroyed (threads parked at exit).
class ParkedTeams {
 public:
  Team* Take(int64_t workers) {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto it = parked_.begin(); it != parked_.end(); ++it) {
      if (it->first == workers) {
        Team* team = it->second;
        parked_.erase(it);
        return team;
      }
    }
    return nullptr;
  }
  // Wakes the sleeping workers of the parked teams of `workers` threads.
  void Wake(int64_t workers) {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto& [count, team] : parked_)
      if (count == workers) team->Wake();
  }
  void Park(int64_t workers, Team* team) {
    std::unique_lock<std::mutex> guard(lock_);
    if (parked_.size() >= kMaxParked) {
      guard.unlock();
      delete team;
      return;
    }
    parked_.emplace_back(workers, team);
  }

 private:
  static constexpr size_t kMaxParked = 8;
  std::mutex lock_;
  std::vector<std::pair<int64_t, Team*>> parked_;
};

ParkedTeams& Parked() {
  static auto* parked = new ParkedTeams();
  return *parked;
}

// What lives in the caller's storage.
struct TeamObject {
  uint64_t magic;
  Team* team;
};

Team* TeamOf(void* storage) {
  if (storage == nullptr) return nullptr;
  auto* object = static_cast<TeamObject*>(storage);
  return object->magic == kTeamMagic ? object->team : nullptr;
}

int64_t ProcessorWorkers() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int64_t>(n);
}

// The worker count of ZAV_WORKERS when it is a whole number from 1 to ZAV_MAX_WORKERS, else 0.
int64_t WorkersOfText(const char* text) {
  if (text == nullptr || *text == '\0') return 0;
  int64_t value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return 0;
    value = value * 10 + (*c - '0');
    if (value > ZAV_MAX_WORKERS) return 0;
  }
  return value;
}

// Read once: a process keeps the count it started with.
int64_t DefaultWorkers() {
  static const int64_t workers = [] {
    const int64_t chosen = WorkersOfText(std::getenv("ZAV_WORKERS"));
    return chosen > 0 ? chosen : ProcessorWorkers();
  }();
  return workers;
}

}  // namespace
}  // namespace zav_mp

using namespace zav_mp;

extern "C" {

ZAV_EXPORT int64_t ZavMpWorkerCount(void) {
  MpSettings& s = Settings();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.workers > 0 ? s.workers : DefaultWorkers();
}

ZAV_EXPORT int64_t ZavGetWorkerCount(void) { return ZavMpWorkerCount(); }

ZAV_EXPORT void ZavSetWorkerCount(int64_t workers) {
  if (workers != ZAV_DEFAULT_WORKERS && (workers < 1 || workers > ZAV_MAX_WORKERS)) {
    zav_core::ReportInvalid(L"ZavSetWorkerCount", L"Invalid worker count.");
    return;
  }
  MpSettings& s = Settings();
  std::lock_guard<std::mutex> guard(s.lock);
  s.workers = workers;
}

ZAV_EXPORT int64_t ZavMpTeamStorageSize(void) {
  MpSettings& s = Settings();
  std::lock_guard<std::mutex> guard(s.lock);
  return std::max<int64_t>(s.storageSize, static_cast<int64_t>(sizeof(TeamObject)));
}

ZAV_EXPORT int64_t ZavMpTeamCreate(void* storage, int64_t workers) {
  MpSettings& s = Settings();
  int64_t size = 0;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.failCount != 0) {
      if (s.failSkip > 0) {
        --s.failSkip;
      } else {
        if (s.failCount > 0) --s.failCount;
        return 0;
      }
    }
    size = std::max<int64_t>(s.storageSize, static_cast<int64_t>(sizeof(TeamObject)));
  }
  if (storage == nullptr || workers < 1 || reinterpret_cast<uintptr_t>(storage) % 8 != 0) return 0;
  Team* team = Parked().Take(workers);
  if (team == nullptr) team = new (std::nothrow) Team(workers);
  if (team == nullptr) return 0;
  // The team object occupies every byte it asked for, so a short storage block shows.
  std::memset(storage, 0, static_cast<size_t>(size));
  auto* object = static_cast<TeamObject*>(storage);
  object->magic = kTeamMagic;
  object->team = team;
  ++s.teamsCreated;
  ++s.liveTeams;
  return 1;
}

ZAV_EXPORT int64_t ZavMpTeamStart(void* team, int64_t parts, int64_t limit) {
  Team* t = TeamOf(team);
  if (t == nullptr) return 0;
  int64_t cap = -1;
  {
    MpSettings& s = Settings();
    std::lock_guard<std::mutex> guard(s.lock);
    cap = s.startCap;
  }
  return t->Start(parts, limit, cap);
}

ZAV_EXPORT int64_t ZavMpTeamRun(void* team, ZavMpCallback callback, void* data) {
  Team* t = TeamOf(team);
  return t == nullptr ? 0 : t->Run(callback, data);
}

ZAV_EXPORT int64_t ZavMpTeamWait(void* team, int64_t milliseconds) {
  Team* t = TeamOf(team);
  return t == nullptr ? 1 : t->Wait(milliseconds);
}

ZAV_EXPORT int64_t ZavMpTeamWithdraw(void* team) {
  Team* t = TeamOf(team);
  return t == nullptr ? 0 : t->Withdraw();
}

ZAV_EXPORT void ZavMpTeamEnd(void* team) {
  if (Team* t = TeamOf(team)) t->End();
}

ZAV_EXPORT void ZavMpCalculationBegin(void) {
  calculations.fetch_add(1);
  // The workers of the team the calculation will take wake while its calling thread
  // prepares the first run; a calculation begun inside one of the same thread finds them
  // woken already.
  if (threadCalculations++ > 0) return;
  const int64_t workers = ZavMpWorkerCount();
  if (workers > 1) Parked().Wake(workers);
}

ZAV_EXPORT void ZavMpCalculationEnd(void) {
  int64_t n = calculations.load();
  while (n > 0 && !calculations.compare_exchange_weak(n, n - 1)) {
  }
  if (threadCalculations > 0) --threadCalculations;
}

ZAV_EXPORT void ZavMpTeamRelease(void* team) {
  Team* t = TeamOf(team);
  if (t == nullptr) return;
  t->End();
  Parked().Park(t->Workers(), t);
  auto* object = static_cast<TeamObject*>(team);
  object->magic = 0;
  object->team = nullptr;
  --Settings().liveTeams;
}

}  // extern "C"
