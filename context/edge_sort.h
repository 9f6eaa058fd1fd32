// Orders a result's included edges by up to three feature keys, each ascending or
// descending; edges equal in one key are ordered by the next.
#ifndef ZEDGE_RESULT_EDGE_SORT_H
#define ZEDGE_RESULT_EDGE_SORT_H

#include <cstdint>

#include "result/edge_result.h"

// Three-way comparators of two key values; two values of which either is NaN compare equal.
int CompareSortKeyAscending(double a, double b);
int CompareSortKeyDescending(double a, double b);

// Sort key slot k (0 to 2) becomes empty; when the result type is not 0 and names a
// feature, it takes that feature's index and the direction (non-zero ascending).
void SetSortKey(EdgeResult& result, int64_t result_type, uint8_t direction, int slot);
// Sorts positions first .. first + count - 1 of the included lists by the key in slot k
// and the keys after it; (0, 0, 0) sorts all included edges by all keys. Keys whose
// feature is not computed are skipped. False when no usable key was found.
bool SortEdges(EdgeResult& result, int64_t first, int64_t count, int slot);

#endif
