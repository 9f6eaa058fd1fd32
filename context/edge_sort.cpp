// Multi-key sort of a result's included edges.
#include "context/edge_sort.h"

#include <cmath>
#include <vector>

#include "context/result_vocabulary.h"

namespace {

// Pairs a key value with the edge's live position, so that SortEdges can rebuild both included
// lists from the sorted items.
struct SortItem {
  double value;
  int64_t live_index;
};

using Comparator = int (*)(double, double);

// A merge sort: stable, and safe with a comparator under which NaN equals everything
// (which is no strict weak order, so a library quick sort could run past the range).
void MergeSort(std::vector<SortItem>& items, Comparator compare) {
  const size_t n = items.size();
  std::vector<SortItem> buffer(n);
  // Each pass merges neighbouring runs of 1, 2, 4 and so on items; five items take three passes.
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      // Clamping to n leaves the second run short or empty at the tail, and the copy loops then
      // carry the rest over.
      const size_t mid = std::min(lo + width, n);
      const size_t hi = std::min(lo + 2 * width, n);
      size_t a = lo;
      size_t b = mid;
      size_t out = lo;
      while (a < mid && b < hi) {
        // The later run wins only when strictly smaller. On a tie the earlier item goes first,
        // which keeps the sort stable.
        buffer[out++] = compare(items[b].value, items[a].value) < 0 ? items[b++] : items[a++];
      }
      while (a < mid) {
        buffer[out++] = items[a++];
      }
      while (b < hi) {
        buffer[out++] = items[b++];
      }
    }
    items.swap(buffer);
  }
}

bool Computed(const EdgeResult& result, uint32_t key) {
  const int32_t state = result.feature_states[key];
  return state == kFeatureComputedForIncluded || state == kFeatureComputedForAll;
}

// Key 0 is the label itself, so its column is grown and filled here on demand. Other keys read
// what was stored, and a label outside the column gives NaN.
double KeyValue(EdgeResult& result, uint32_t key, int64_t label) {
  auto& column = result.feature_values[key];
  if (key == 0 && label >= 0) {
    if (static_cast<int64_t>(column.size()) <= label) {
      column.resize(static_cast<size_t>(label) + 1, 0.0);
    }
    column[static_cast<size_t>(label)] = static_cast<double>(label);
  }
  if (label < 0 || label >= static_cast<int64_t>(column.size())) {
    return std::nan("");  // no value: equal to its neighbours
  }
  return column[static_cast<size_t>(label)];
}

}  // namespace

int CompareSortKeyAscending(double a, double b) {
  if (a > b) {
    return 1;
  }
  if (a < b) {
    return -1;
  }
  return 0;
}

int CompareSortKeyDescending(double a, double b) { return -CompareSortKeyAscending(a, b); }

void SetSortKey(EdgeResult& result, int64_t result_type, uint8_t direction, int slot) {
  if (slot < 0 || slot > 2) {
    return;
  }
  // Emptied first, so a result type that is 0 or names no feature leaves the slot without a key.
  result.sort_keys[static_cast<size_t>(slot)] = kNoFeatureIndex;
  int index = 0;
  if (result_type != 0 && FeatureIndexOfResultType(result_type, &index)) {
    result.sort_keys[static_cast<size_t>(slot)] = static_cast<uint32_t>(index);
    result.sort_directions[static_cast<size_t>(slot)] = direction;
  }
}

bool SortEdges(EdgeResult& result, int64_t first, int64_t count, int slot) {
  // The recursive calls below pass a count of at least 2, so they are never taken for the
  // outermost call.
  const bool outermost = first == 0 && count == 0 && slot == 0;
  int k = slot;
  if (k < 0 || k > 2 || result.sort_keys[static_cast<size_t>(k)] >= kNoFeatureIndex) {
    return false;
  }
  // Moves on to the next slot while the feature is not computed. An empty slot ends the search,
  // even if a later slot holds a key.
  while (!Computed(result, result.sort_keys[static_cast<size_t>(k)])) {
    ++k;
    if (k > 2 || result.sort_keys[static_cast<size_t>(k)] >= kNoFeatureIndex) {
      return false;
    }
  }
  const int64_t listed = static_cast<int64_t>(result.included_positions.size());
  if (outermost) {
    first = 0;
    count = listed;
  }
  if (first < 0 || count <= 0 || first + count > listed) {
    return true;
  }
  const uint32_t key = result.sort_keys[static_cast<size_t>(k)];
  std::vector<SortItem> items(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    const auto p = static_cast<size_t>(first + i);
    items[static_cast<size_t>(i)] = {KeyValue(result, key, result.included_labels[p]), result.included_positions[p]};
  }
  const Comparator compare =
      result.sort_directions[static_cast<size_t>(k)] != 0 ? CompareSortKeyAscending : CompareSortKeyDescending;
  MergeSort(items, compare);
  EdgePool& pool = result.edge_set->pool;
  for (int64_t i = 0; i < count; ++i) {
    const auto p = static_cast<size_t>(first + i);
    result.included_positions[p] = items[static_cast<size_t>(i)].live_index;
    // Labels are read back from the edges, which keeps the two lists parallel.
    result.included_labels[p] = GetLiveEdge(pool, items[static_cast<size_t>(i)].live_index).label;
  }
  // Runs of equal values are sorted again by the next slot. Values 5, 5, 3 give runs of two and
  // one, and only the first recurses. The run test reads items, which the recursion does not
  // touch.
  if (k + 1 <= 2 && result.sort_keys[static_cast<size_t>(k + 1)] < kNoFeatureIndex) {
    int64_t run_start = 0;
    for (int64_t i = 1; i <= count; ++i) {
      const bool ends =
          i == count || compare(items[static_cast<size_t>(i - 1)].value, items[static_cast<size_t>(i)].value) != 0;
      if (ends) {
        if (i - run_start >= 2) {
          SortEdges(result, first + run_start, i - run_start, k + 1);
        }
        run_start = i;
      }
    }
  }
  return true;
}
