// Whether values read from a result must be converted between the units they are stored
// in and the units asked for.
#ifndef ZEDGE_RESULT_OUTPUT_UNITS_H
#define ZEDGE_RESULT_OUTPUT_UNITS_H

#include <cstdint>

#include "platform/core/zav_core.h"

// Units: 4096 pixel, 8192 world, 1301 automatic (world when calibrated). Requested units
// other than these take the result's own setting. True when the values must be
// converted; a conversion that needs a calibration the result lacks is reported on the
// record (21002) and answers false.
bool CheckOutputUnits(ZavRecord record, int64_t result_id, int64_t result_units, int64_t requested_units,
                      int64_t stored_units);

class EdgeResult;
// True when the result is calibrated (its values stored in world units) and its own output
// units resolve to pixels. Reports nothing: for the writers and searches that follow the
// result's units without reading a value for the caller.
bool OutputUnitsNeedConversion(const EdgeResult& result);

#endif
