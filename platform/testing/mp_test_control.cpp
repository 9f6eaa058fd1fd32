// Test control of the multi-processing stand-in (built into zav_mp).
#include "platform/mp/mp_state.h"
#include "platform/mp/zav_mp.h"
#include "platform/testing/zav_test_control.h"

namespace zav_test {

// Puts the settings back under the lock, then restarts the count of created teams. liveTeams is
// not touched, since teams still alive stay alive. Tuning values given to SetTuningValues must be
// given again after this call.
void ResetMultiProcessing() {
  zav_mp::MpSettings& s = zav_mp::Settings();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.workers = -1;
    s.storageSize = zav_mp::kDefaultStorageSize;
    s.startCap = -1;
    s.failSkip = 0;
    s.failCount = 0;
  }
  s.teamsCreated = 0;
  zav_mp::SetDefaultTuningValues();
}

void SetWorkerCount(int64_t workers) {
  zav_mp::MpSettings& s = zav_mp::Settings();
  std::lock_guard<std::mutex> guard(s.lock);
  s.workers = workers;
}

void SetTeamStorageSize(int64_t bytes) {
  zav_mp::MpSettings& s = zav_mp::Settings();
  std::lock_guard<std::mutex> guard(s.lock);
  s.storageSize = bytes;
}

// Both numbers change under one lock, so a reader holding it never pairs a new skip with an old
// count. A second call replaces the first plan.
void FailTeamCreations(int64_t skip, int64_t count) {
  zav_mp::MpSettings& s = zav_mp::Settings();
  std::lock_guard<std::mutex> guard(s.lock);
  s.failSkip = skip;
  s.failCount = count;
}

void SetStartCap(int64_t maxParts) {
  zav_mp::MpSettings& s = zav_mp::Settings();
  std::lock_guard<std::mutex> guard(s.lock);
  s.startCap = maxParts;
}

int64_t TeamsCreated() { return zav_mp::Settings().teamsCreated; }
int64_t LiveTeams() { return zav_mp::Settings().liveTeams; }

// Writes all seven values as given, with no range check and no "leave as is" marker, so a test
// that varies one must pass the other six too.
void SetTuningValues(int64_t minimumArea, int64_t maximumParts, int64_t featureEdges, int64_t chainEdges,
                     int64_t edgelSize, int64_t crestSize, int64_t colourSize) {
  Value_10002870 = minimumArea;
  Value_10002880 = maximumParts;
  Value_10006700 = featureEdges;
  Value_10006710 = chainEdges;
  Value_10006720 = edgelSize;
  Value_10006730 = crestSize;
  Value_10006740 = colourSize;
}

}  // namespace zav_test
