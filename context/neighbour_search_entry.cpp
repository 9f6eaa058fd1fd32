// The result side of a neighbour search.
#include "context/neighbour_search_entry.h"

#include <algorithm>
#include <vector>

#include "framework/conversions.h"
#include "platform/core/zav_core.h"
#include "result/edge_selection.h"
#include "features/pixel_unit_values.h"
#include "result/neighbour_kernels.h"
#include "result/neighbour_search.h"
#include "result/output_units.h"

namespace {

// 256 / 360: degrees to 256ths of a turn.
constexpr double kTurnUnitsPerDegree = 0.7111111111111111;

// A null array is skipped, which lets a caller leave out outputs it does not want.
template <typename T>
void Fill(T* out, int64_t count, T value) {
  if (out != nullptr) std::fill(out, out + count, value);
}

// True when the search would compare edgel polarities that the result does not hold.
bool AnglesMissing(const EdgeResult& result, const double* angles) {
  const int32_t angle_state = result.item_states[kItemEdgelAngles];
  return angles != nullptr && IsPolarityTestActive(*result.neighbour_grid) && angle_state != kItemIncluded &&
         angle_state != kItemAll;
}

}  // namespace

int FindNeighbours(EdgeResult& result, int64_t n, const double* xs, const double* ys, const double* angles,
                   double* out_x, double* out_y, int64_t* out_index, int64_t* out_label, bool sub_edgels,
                   bool angles_in_units, bool check_only) {
  NeighbourGrid& grid = *result.neighbour_grid;
  // Refused on every call path, so that no answer comes from an untested polarity.
  const int status = AnglesMissing(result, angles) ? 7 : 0;
  // A check ends here, before the edgel view, the grid or an output array is changed.
  if (check_only) return status;
  // A negative count is treated as no positions, which keeps the vector size and the entry count
  // below from going wrong.
  const int64_t count = std::max<int64_t>(n, 0);
  std::vector<double> turns;
  if (angles != nullptr && !angles_in_units) {
    turns.resize(static_cast<size_t>(count));
    // 90 degrees become 64 and 360 become 256. The values go into a copy because the caller's
    // array is const, and the vector is declared outside this block so that the pointer stays
    // valid during the search.
    for (int64_t i = 0; i < count; ++i) turns[static_cast<size_t>(i)] = angles[i] * kTurnUnitsPerDegree;
    angles = turns.data();
  }
  const bool calibrated = result.own_id != 0 &&
                          ZavCalibrationService(ZAV_CAL_IS_CALIBRATED, static_cast<ZavId>(result.own_id), nullptr) == 1;
  // The world view is taken only for a calibrated result whose output units need no conversion;
  // all others use the pixel view.
  SelectEdgelView(*result.edge_set,
                  calibrated && !OutputUnitsNeedConversion(result) ? kEdgelViewWorld : kEdgelViewPixel);
  grid.sub_edgel = sub_edgels ? 1 : 0;
  // The order matters: a refused polarity skips both calls, and the search runs only on a grid
  // that was built.
  if (status != 0 || !BuildNeighbourGrid(grid) ||
      !SearchNeighbours(grid, count, xs, ys, angles, out_x, out_y, out_index, out_label)) {
    // Each position owns max_neighbours entries, so 5 positions with 4 neighbours fill 20. The cap
    // before the cast and the saturating product keep huge settings from wrapping to a negative
    // count.
    const int64_t entries = SaturatingMultiply(
        count, static_cast<int64_t>(std::min<uint64_t>(grid.max_neighbours, static_cast<uint64_t>(INT64_MAX))));
    Fill(out_x, entries, -1.0);
    Fill(out_y, entries, -1.0);
    Fill(out_index, entries, int64_t{0});
    Fill(out_label, entries, int64_t{0});
  }
  // Reports the polarity check alone; a failed grid build or search shows only in the filled
  // arrays, with -1 coordinates and 0 indices and labels.
  return status;
}
