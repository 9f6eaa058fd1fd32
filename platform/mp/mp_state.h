// State of the multi-processing stand-in shared with its test control.
#ifndef ZAV_MP_STATE_H
#define ZAV_MP_STATE_H

#include <atomic>
#include <cstdint>
#include <mutex>

namespace zav_mp {

struct MpSettings {
  std::mutex lock;
  int64_t workers = -1;  // -1: the processor's count
  int64_t storageSize = 64;
  int64_t startCap = -1;  // -1: none
  int64_t failSkip = 0;
  int64_t failCount = 0;
  std::atomic<int64_t> teamsCreated{0};
  std::atomic<int64_t> liveTeams{0};
};

// Never destroyed: worker threads may still be running at exit.
MpSettings& Settings();

// Default storage size and tuning values.
inline constexpr int64_t kDefaultStorageSize = 64;
void SetDefaultTuningValues();

}  // namespace zav_mp

#endif
