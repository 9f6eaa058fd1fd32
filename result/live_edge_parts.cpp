// Parts of the live records of an edge set on the worker team.
#include "result/live_edge_parts.h"

#include <algorithm>

#include "platform/mp/zav_mp.h"

namespace {

// Parts per started thread: a part that meets records far from the cache does not hold
// the others up.
constexpr int64_t kPartsPerThread = 4;
// A walk does little with each record: its part takes as many records as this many parts
// of the feature drivers (a walk over a thousand edges or so stays on the calling thread).
constexpr int64_t kFeaturePartsPerPart = 16;

}  // namespace

LiveEdgeParts::LiveEdgeParts(EdgeSet& set) : live_(GetLiveEdgeCount(set)) {
  ClearParallelTeam(&team_);
  const int64_t per_part = std::max<int64_t>(Value_10006700, 1) * kFeaturePartsPerPart;
  const int64_t wanted = live_ / per_part;
  if (wanted < 2) return;
  // Parts read records through the live-record index: built here, once.
  GetLiveEdge(set.pool, 0);
  // The calling thread claims parts as the started ones do.
  const int64_t started = StartParallelTeam(&team_, std::min(wanted, team_.workerCount) - 1, kTeamStartOption);
  if (started < 1) return;
  parts_ = std::min(wanted, (started + 1) * kPartsPerThread);
}

LiveEdgeParts::~LiveEdgeParts() { DestroyParallelTeam(&team_); }

void LiveEdgeParts::Run(const std::function<void(int64_t)>& work) {
  if (parts_ < 2) {
    work(0);
    return;
  }
  RunClaimedItems(team_, parts_, work);
}
