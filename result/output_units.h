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

// The call record on which the result model's own reports (the output-units check of a
// value read) name the export running on this thread, for the life of the scope: the
// model reads values without a record of its own. No record (the direct path) reports
// with none. Scopes nest; each gives the previous record back.
class ReportRecordScope {
 public:
  explicit ReportRecordScope(ZavRecord record);
  ~ReportRecordScope();
  ReportRecordScope(const ReportRecordScope&) = delete;
  ReportRecordScope& operator=(const ReportRecordScope&) = delete;

 private:
  ZavRecord saved_;
};

// The record of the innermost scope on this thread, or none.
ZavRecord CurrentReportRecord();

class EdgeResult;
// True when the result is calibrated (its values stored in world units) and its own output
// units resolve to pixels. Reports nothing: for the writers and searches that follow the
// result's units without reading a value for the caller.
bool OutputUnitsNeedConversion(const EdgeResult& result);

#endif
