// Walks over the live records of an edge set in parts on the worker team: for the walks
// every calculation makes over all its edges, whose records the calling thread alone
// reaches only at memory speed.
#ifndef ZEDGE_RESULT_LIVE_EDGE_PARTS_H
#define ZEDGE_RESULT_LIVE_EDGE_PARTS_H

#include <cstdint>
#include <functional>

#include "framework/parallel_team.h"
#include "result/edge_set.h"

// The live positions [0, live count) in parts, in position order: several when the set
// holds live records for two parts of sixteen times the feature drivers' edges per part
// and a team starts (the calling thread then works too), else one. While it lives the set's live
// records are not changed but by the walks' work, each record by the part that holds it.
class LiveEdgeParts {
 public:
  explicit LiveEdgeParts(EdgeSet& set);
  ~LiveEdgeParts();
  LiveEdgeParts(const LiveEdgeParts&) = delete;
  LiveEdgeParts& operator=(const LiveEdgeParts&) = delete;

  int64_t Count() const { return parts_; }
  // Live positions [first, end) of part p.
  PartItemRange Range(int64_t p) const { return SplitItemsForPart(live_, parts_, p); }
  // work(p) for every part p, on the team when there are several; returns when all have.
  void Run(const std::function<void(int64_t)>& work);

 private:
  ParallelTeam team_;
  int64_t live_ = 0;
  int64_t parts_ = 1;
};

#endif
