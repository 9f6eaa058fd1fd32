// The one entry through which every value of a result is read and every result control
// is set: decoding of the request, access modes and statuses, and the dispatch to the
// result-type groups.
#ifndef ZEDGE_RESULT_RESULT_ACCESSOR_H
#define ZEDGE_RESULT_RESULT_ACCESSOR_H

#include <cstdint>

#include "result/edge_result.h"

// Access modes of result requests.
enum ResultAccessMode : int32_t {
  kResultSupported = 1,
  kResultAvailable = 2,
  kResultCheck = 3,
  kResultDefault = 16,
  kResultGet = 64,
  kResultSet = 128,
};

// Statuses: set 0 unchanged, 1 changed, 3 value refused, 7 type cannot be set; get 0, 3 bad
// index or label, 7 no such value; availability 0 or 2 (and 3, 7); supported 0 or 2.
// first is the value address of a set or check and the first output of a read; second
// the second output (may be null). A count request writes two 64-bit element counts.
int AccessResultValue(EdgeResult& result, uint64_t request_type, int64_t index, void* first, void* second, int32_t mode,
                      bool count_request);

// The outputs (0, 1 or 2) into which a read of the request writes one statistic value even
// when its element counts are 0 (a statistic of features, feature pairs or labels over no
// included edge), so that a call record gives them room for it.
int StatisticOutputsWithoutElements(uint64_t request_type, int64_t index);

// The components of a packed request with a statistic (one statistic each, in the first
// output, when a second address is given), 0 for any other request.
int PackedStatisticComponents(uint64_t request_type, int64_t index);

#endif
