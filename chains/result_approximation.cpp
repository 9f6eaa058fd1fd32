// Approximation of every included edge of a result, in equal runs of edges per worker.
#include "chains/result_approximation.h"

#include <vector>

#include "chains/split_and_merge.h"
#include "framework/parallel_team.h"
#include "platform/calibration/zav_calibration.h"
#include "platform/mp/zav_mp.h"
#include "result/edge_result.h"
#include "result/edge_selection.h"
#include "result/result_state.h"

namespace {

// Splits a result's live edges into index ranges, one per worker, and approximates the included
// ones in each range. The entry point first picks the edgel view and tolerance for the requested
// units, then runs the pass, records how much of the set it covered and puts the view back.
// Workers share one pass record; each writes its segment count to its own slot, and the slots are
// summed after the team has finished.
struct ApproximationPass {
  EdgeSet* set = nullptr;
  int64_t edge_count = 0;
  int64_t part_count = 1;
  std::vector<int64_t>* counters = nullptr;
};

int64_t ApproximatePart(int64_t /*unused*/, int32_t part, void* context) {
  auto& pass = *static_cast<ApproximationPass*>(context);
  const PartItemRange range = SplitItemsForPart(pass.edge_count, pass.part_count, part);
  int64_t segments = 0;
  for (int64_t i = range.first; i < range.end; ++i) {
    EdgeRecord& edge = GetLiveEdge(pass.set->pool, i);
    if (edge.included != 0) segments += ApproximateEdge(edge, pass.set->approximation_tolerance);
  }
  (*pass.counters)[static_cast<size_t>(part)] = segments;
  return 0;
}

}  // namespace

double ApproximationToleranceOfSetting(double setting) {
  const double d2 = setting * setting;
  return d2 * d2 * (7e-10 * setting + 2.9e-8) + 0.1;
}

int64_t ApproximateAllEdges(EdgeSet& set) {
  const int64_t n = GetLiveEdgeCount(set);
  std::vector<int64_t> counters(1, 0);
  ApproximationPass pass{&set, n, 1, &counters};
  // A value of 0 or below counts as 1, so the division is defined. With 100 edges per part, 250
  // edges ask for 2 parts, while 199 give 1 and stay on the calling thread.
  const int64_t per_part = Value_10006710 > 0 ? Value_10006710 : 1;
  const int64_t requested = n / per_part;
  if (requested >= 2) {
    // Workers read records through the live-record index: build it here, once.
    GetLiveEdge(set.pool, 0);
    ParallelTeam team;
    ClearParallelTeam(&team);
    ParallelTeamScope scope(&team);
    const int64_t started = StartParallelTeam(&team, requested, kTeamStartOption);
    if (started >= 1) {
      // Slots and ranges follow the number of parts started, not requested; otherwise the ranges
      // of parts that never started would be skipped. Both must be set before the team runs.
      counters.assign(static_cast<size_t>(started), 0);
      pass.part_count = started;
      ZavMpTeamRun(team.teamHandle, ApproximatePart, &pass);
      ZavMpTeamWait(team.teamHandle, ZAV_MP_INFINITE);
      ZavMpTeamEnd(team.teamHandle);
      team.startedParts = 0;
      int64_t total = 0;
      for (int64_t c : counters) total += c;
      return total;
    }
  }
  // Also reached when no part started: part_count is still 1, so part 0 covers every edge.
  ApproximatePart(0, 0, &pass);
  return counters[0];
}

void RunChainApproximation(EdgeResult& result) {
  if (result.approximation_on != 1) {
    if (result.approximation_state != kItemAll) RefreshApproximationState(result);
    return;
  }
  EdgeSet& set = *result.edge_set;
  // A state of kItemIncluded does not stop here, so a partly approximated set is redone even with
  // an unchanged setting.
  if (result.approximation_state == kItemAll && result.approximation_tolerance == set.approximation_setting) return;
  const uint32_t view = set.view;
  const bool world = result.approximation_units == kUnitsWorld;
  if (world && view == kEdgelViewPixel) SelectEdgelView(set, kEdgelViewWorld);
  if (!world && view == kEdgelViewWorld) SelectEdgelView(set, kEdgelViewPixel);
  const double d = result.approximation_tolerance;
  // The setting is kept unscaled because the early return compares it with the result's own.
  set.approximation_setting = d;
  set.approximation_tolerance = ApproximationToleranceOfSetting(d);
  if (world) {
    const auto calibration = static_cast<ZavId>(result.own_id);
    const double mean = (ZavCalInquire(calibration, ZAV_CAL_PIXEL_SIZE_X, nullptr) +
                         ZavCalInquire(calibration, ZAV_CAL_PIXEL_SIZE_Y, nullptr)) *
                        0.5;
    // With pixel sizes 0.02 and 0.04 the mean is 0.03, so a tolerance of 0.5 pixels becomes 0.015
    // world units.
    set.approximation_tolerance *= mean;
  }
  ApproximateAllEdges(set);
  SetApproximationState(result, set.included_count == GetLiveEdgeCount(set) ? kItemAll : kItemIncluded);
  SelectEdgelView(set, view);
}
