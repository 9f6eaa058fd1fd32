// The one holder through which the module hands parallel work to a worker team of the
// multi-processing module.
//
// A caller keeps a ParallelTeam on its stack for one parallel pass: it clears the holder
// (ClearParallelTeam, with the worker count from the module), starts parts with
// StartParallelTeam, runs its part callback on the team and waits (ZavMpTeamRun,
// ZavMpTeamWait), ends the run (ZavMpTeamEnd, started parts back to 0) and destroys the holder
// with DestroyParallelTeam; ParallelTeamScope does the last step also when the scope is left
// by an exception. When no part was started the caller runs the callback itself as part 0 of
// 1. The result of a pass never depends on whether it ran in parallel.
#ifndef FEATURES_PARALLEL_TEAM_H
#define FEATURES_PARALLEL_TEAM_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

// Part callback: (ignored value, 0 when called directly; part index; caller's context); 0.
using PartCallback = int64_t (*)(int64_t unused, int32_t part, void* context);

// Bytes of worker-team object that fit inside the holder.
inline constexpr int64_t kInlineTeamStorage = 768;
// The start option every caller hands on to the multi-processing module.
inline constexpr int64_t kTeamStartOption = 32768;

struct ParallelTeam {
  int64_t workerCount;   // workers the multi-processing module offers
  int64_t startedParts;  // parts the team was started for; 0 when no run is under way
  void* teamHandle;      // the worker-team object, 8-aligned inside one of the storages
  void* heapStorage;     // block from the allocator when the team object does not fit inline
  unsigned char inlineStorage[kInlineTeamStorage + 7];  // 7 bytes of slack for the alignment
};

// Step 2 of the caller protocol: worker count from the module's worker-count query, started
// parts, team handle and heap storage cleared; the inline storage is left as it is.
void ClearParallelTeam(ParallelTeam* team);

// Starts a team for parts parts; answers the number of parts that will run, or 0 when no
// team may or can be started (fewer than 2 workers, parts below 1, the calling thread is
// itself a part of a team, the team object cannot be constructed). A holder that already
// holds a team reuses it.
int64_t StartParallelTeam(ParallelTeam* team, int64_t parts, int64_t options);

// Ends the run and destroys the team object, if any, and frees the heap storage, if any.
// It does not wait: the caller has waited before.
void DestroyParallelTeam(ParallelTeam* team);

// Destroys the holder when the scope is left, normally or by an exception.
class ParallelTeamScope {
 public:
  explicit ParallelTeamScope(ParallelTeam* team) : team_(team) {}
  ~ParallelTeamScope() { DestroyParallelTeam(team_); }
  ParallelTeamScope(const ParallelTeamScope&) = delete;
  ParallelTeamScope& operator=(const ParallelTeamScope&) = delete;

 private:
  ParallelTeam* team_;
};

// Marks a calculation of several team runs in a row for the multi-processing module while
// it lives: the workers then stay awake between the runs, and are woken as it starts. A scope
// inside a part of a team (which starts no team) marks nothing.
class TeamCalculationScope {
 public:
  TeamCalculationScope();
  ~TeamCalculationScope();
  TeamCalculationScope(const TeamCalculationScope&) = delete;
  TeamCalculationScope& operator=(const TeamCalculationScope&) = delete;

 private:
  bool marked_;
};

// Runs the callback once per part on a new team of up to `parts` parts and waits for
// them; *partCount receives the number of parts before they start. False, with nothing
// run, when no team starts (the caller then does the work itself).
bool RunPartsOnTeam(int64_t parts, PartCallback callback, void* context, int64_t* partCount);

// Runs run(i) for every i in [0, count) on a started team (startedParts >= 1) and on the
// calling thread, which claim the indices one after the other from one shared counter, so
// that a busy or slow part holds nobody up; returns when every run has returned. Should a
// run throw, on any thread, no further index is claimed, the team is waited for and the
// first exception goes on from the calling thread. The team stays started for another call.
void RunClaimedItems(ParallelTeam& team, int64_t count, const std::function<void(int64_t)>& run);

// An item of such a run that later items wait for: counted in `count` when it ends, however
// it ends, so that no thread waits for it for ever.
struct CountedItem {
  std::atomic<int64_t>& count;
  ~CountedItem() { count.fetch_add(1, std::memory_order_release); }
};
// Waits until `count` reaches n. The items counted are claimed before the ones that wait,
// so the threads at them are at work: the waiting thread spins a short while (such items
// take well under a millisecond), then yields its processor to one that lost its own.
void AwaitCountedItems(const std::atomic<int64_t>& count, int64_t n);

// Items [first, end) of part `part` when `items` items are split among `parts` parts:
// q = items / parts; part i takes i·q up to (i + 1)·q - 1, the last part everything from
// (parts - 1)·q on. parts below 1 counts as 1.
struct PartItemRange {
  int64_t first;
  int64_t end;
};
PartItemRange SplitItemsForPart(int64_t items, int64_t parts, int64_t part);

#endif
