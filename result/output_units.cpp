// The output-units check of result reads.
#include "result/output_units.h"

#include "result/edge_result.h"

namespace {

// Decides whether stored values must change units by resolving the automatic setting and comparing
// the target with the stored units. Separately, a per-thread record is swapped in and out by
// ReportRecordScope, so scopes must end in reverse order.
thread_local ZavRecord t_report_record = nullptr;

}  // namespace

ReportRecordScope::ReportRecordScope(ZavRecord record) : saved_(t_report_record) { t_report_record = record; }

ReportRecordScope::~ReportRecordScope() { t_report_record = saved_; }

ZavRecord CurrentReportRecord() { return t_report_record; }

bool CheckOutputUnits(ZavRecord record, int64_t result_id, int64_t result_units, int64_t requested_units,
                      int64_t stored_units) {
  constexpr int64_t kPixel = 4096;
  constexpr int64_t kWorld = 8192;
  constexpr int64_t kAutomatic = 1301;
  const bool calibrated = ZavCalibrationService(ZAV_CAL_IS_CALIBRATED, result_id, nullptr) != 0;
  int64_t target = result_units;
  if (requested_units == kPixel || requested_units == kWorld) {
    target = requested_units;
  } else if (requested_units == kAutomatic) {
    target = calibrated ? kWorld : kPixel;
  } else if (result_units == kAutomatic) {
    // The result's own automatic setting depends on the calibration being in use, a requested one
    // only on its being available.
    target = ZavCalibrationService(ZAV_CAL_IN_USE, result_id, nullptr) == 1 ? kWorld : kPixel;
  }
  // Without a calibration, world values count as pixel values, so a pixel request needs no
  // conversion and reports no error.
  if (stored_units == kWorld && !calibrated) stored_units = kPixel;
  if (target != stored_units && !calibrated) {
    ZavErrorReport(record, 21002, L"Invalid operation.",
                   L"Cannot convert this result to requested output units because a calibration is not available.", 0,
                   0);
    return false;
  }
  return target != stored_units;
}

bool OutputUnitsNeedConversion(const EdgeResult& result) {
  const ZavId id = static_cast<ZavId>(result.own_id);
  if (ZavCalibrationService(ZAV_CAL_IS_CALIBRATED, id, nullptr) == 0) return false;
  const int64_t units = result.output_units;
  // Automatic means world only while the calibration is in use.
  if (units == kUnitsAutomatic) return ZavCalibrationService(ZAV_CAL_IN_USE, id, nullptr) != 1;
  return units == kUnitsPixel;
}
