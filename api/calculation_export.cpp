// The calculation export: argument checks against the context kind, the calibration
// hand-over into the result, the calculation driver and the report of its status.
#include <gsl/narrow>

#include <array>

#include "api/call_frame.h"
#include "api/operation_impls.h"
#include "context/calculation_driver.h"
#include "framework/parallel_team.h"
#include "zavedge.h"

namespace api {

namespace {

constexpr int64_t kMaximumImageSize = 32768;
constexpr int64_t kFloat32 = 0x48000020;
constexpr int kStatusCalibrationsDiffer = 1;
constexpr int kStatusNothingToDo = 7;
constexpr int kStatusOutOfMemory = 8;
constexpr int kStatusNeedsCalibration = 10;
// Another thread calculates with the context: this call touched nothing.
constexpr int kStatusInProgress = -1;
constexpr const wchar_t* kInProgress = L"ZedgeCalculate() is currently in progress.";

// The busy mark of a context, taken and tested in one step and given back however the
// calculation ends.
class BusyMark {
 public:
  explicit BusyMark(EdgeContext* context) {
    bool idle = false;
    if (context != nullptr && context->busy.compare_exchange_strong(idle, true)) context_ = context;
  }
  ~BusyMark() {
    if (context_ != nullptr) context_->busy.store(false);
  }
  BusyMark(const BusyMark&) = delete;
  BusyMark& operator=(const BusyMark&) = delete;
  bool taken() const { return context_ != nullptr; }

 private:
  EdgeContext* context_ = nullptr;
};

bool SameCalibration(int64_t first, int64_t second) {
  const ZavId images[1] = {second};
  return ZavCalibrationService(ZAV_CAL_SAME, first, images) != 0;
}

void TakeOverCalibration(int64_t result, int64_t image) {
  const ZavId images[1] = {image};
  ZavCalibrationService(ZAV_CAL_COPY, result, images);
}

// Hands the images' calibration to the result; false when the derivative images carry
// different calibrations and the calculation must not run.
bool HandOverCalibration(int64_t result, int64_t source, int64_t d1, int64_t d2, int64_t d3, int64_t control_flag) {
  if (ZavCalibrationService(ZAV_CAL_IN_USE, 0, nullptr) == 0 && control_flag != 19) return true;
  if (source != 0) {
    TakeOverCalibration(result, source);
  } else if (d1 != 0 && d3 != 0) {
    if (!SameCalibration(d1, d2) || !SameCalibration(d1, d3)) return false;
    TakeOverCalibration(result, d1);
  } else if (d1 != 0) {
    if (!SameCalibration(d1, d2)) {
      ZavCalibrationService(ZAV_CAL_DROP, result, nullptr);
      return false;
    }
    TakeOverCalibration(result, d1);
  }
  return true;
}

bool AnySaveControlEnabled(const EdgeResult& result) {
  for (double control : result.save_controls) {
    if (control == kEnableValue) return true;
  }
  return false;
}

struct ImageShape {
  int64_t bands = 0;
  int64_t type = 0;
  int64_t width = 0;
  int64_t height = 0;

  explicit ImageShape(int64_t image)
      : bands(ZavBufferInquire(image, ZAV_BUFFER_BANDS, nullptr)),
        type(ZavBufferInquire(image, ZAV_BUFFER_TYPE, nullptr)),
        width(ZavBufferInquire(image, ZAV_BUFFER_SIZE_X, nullptr)),
        height(ZavBufferInquire(image, ZAV_BUFFER_SIZE_Y, nullptr)) {}
  bool TooLarge() const { return width > kMaximumImageSize || height > kMaximumImageSize; }
  bool SameSize(const ImageShape& other) const { return width == other.width && height == other.height; }
  bool IsFloat() const { return type == kFloat32; }
};

// The checks of the calculation twin in their fixed order (the busy test has come before
// them); the code and detail text of the first failure, or a null text when the call may go on.
struct CheckFailure {
  int64_t code = 0;
  const wchar_t* detail = nullptr;
};

CheckFailure CheckCalculation(int64_t context_type, const EdgeContext* context, int64_t source, int64_t d1, int64_t d2,
                              int64_t d3, int64_t control_flag, bool size_limit) {
  auto invalid = [](const wchar_t* detail) { return CheckFailure{kInvalidParameter, detail}; };
  const bool crest = context_type == kCrestContextType && context != nullptr;
  const bool contour = context_type == kContourContextType && context != nullptr;
  if (control_flag != kDefault && control_flag != 0x40000000 && control_flag != 0x880 && control_flag != 19)
    return invalid(L"Invalid control flag.");
  if (source != 0) {
    if (d1 != 0 || d2 != 0 || d3 != 0) return invalid(L"Invalid operation.");
    const ImageShape image(source);
    if (crest && image.bands != 1) return invalid(L"Invalid buffer band size.");
    if (contour && image.bands != 1 && image.bands != 3) return invalid(L"Invalid buffer band size.");
    if (!crest && !contour) return invalid(L"Invalid context");
    if (size_limit && image.TooLarge()) return invalid(L"Image size exceed maximum supported.");
  } else if (d1 != 0) {
    if (d2 == 0) return invalid(L"Invalid operation.");
    const ImageShape first(d1);
    const ImageShape second(d2);
    if (size_limit && (first.TooLarge() || second.TooLarge())) return invalid(L"Image size exceed maximum supported.");
    if (!first.SameSize(second)) return invalid(L"Invalid buffer size.");
    if (first.IsFloat() != second.IsFloat()) return invalid(L"Invalid buffer types.");
    if (crest) {
      if (d3 == 0) return invalid(L"Invalid null derivative buffer. Buffer expected.");
      const ImageShape third(d3);
      if (size_limit && third.TooLarge()) return invalid(L"Image size exceed maximum supported.");
      if (!first.SameSize(third)) return invalid(L"Invalid buffer size.");
      if (first.bands != 1 || second.bands != 1 || third.bands != 1) return invalid(L"Invalid buffer band size.");
      if (first.IsFloat() != third.IsFloat()) return invalid(L"Invalid buffer types.");
    } else if (contour) {
      const bool bands_ok = (first.bands == 1 || first.bands == 3) && first.bands == second.bands;
      if (!bands_ok) return invalid(L"Invalid buffer band size.");
    } else {
      return invalid(L"Invalid context");
    }
  } else if (d2 != 0 || d3 != 0) {
    return invalid(L"Invalid operation.");
  }
  return {};
}

void ReportCalculationStatus(ZavRecord record, int status, bool has_context, bool reprocessing) {
  if (status == kStatusInProgress) {
    ReportError(record, kOperationError, kInProgress);
  } else if (!has_context && status != 0) {
    ReportError(record, kInvalidParameter, L"Invalid context");
  } else if (status == kStatusOutOfMemory) {
    ReportError(record, kInvalidParameter,
                reprocessing ? L"Missing or invalid result buffer. Need to be fully calculated."
                             : L"Unable to complete the operation (low memory).");
  } else if (status == kStatusCalibrationsDiffer) {
    ReportError(record, kInvalidParameter, L"Invalid calibrations. Buffers must have the same calibration.");
  } else if (status == kStatusNeedsCalibration) {
    ReportError(record, kOperationError, L"The target image must be calibrated to calculate world line approximation.");
  }
}

// The calculation on objects already held: the context (none, or its busy mark taken by
// this call) and the result, both locked, context first.
int CalculateHeld(ZavRecord record, const ObjectRef& context, const ObjectRef& held_result, int64_t source, int64_t d1,
                  int64_t d2, int64_t d3, int64_t result_id, int64_t control_flag) {
  EdgeResult& result = *held_result.result();
  int status = kStatusNothingToDo;
  if (!HandOverCalibration(result_id, source, d1, d2, d3, control_flag)) {
    status = kStatusCalibrationsDiffer;
  } else if (EdgeContext* edge_context = context.context()) {
    status = CalculateEdges(*edge_context, static_cast<uint64_t>(source), static_cast<uint64_t>(d1),
                            static_cast<uint64_t>(d2), static_cast<uint64_t>(d3), control_flag, result);
  } else if (AnySaveControlEnabled(result)) {
    ResetComputedData(result);
    PostProcessResult(result, 0);
    status = 0;
  }
  NotifyModified(record, status, result_id, RelatedImage(source), kNoticeEdges, {source != 0 ? 2 : 0x1000});
  return status;
}

}  // namespace

int EdgeCalculateImpl(ZavRecord record, int64_t context_id, int64_t source, int64_t d1, int64_t d2, int64_t d3,
                      int64_t result_id, int64_t control_flag) {
  CallBracket call(record);
  ObjectRef context = context_id != 0 ? LookupObjectUnlocked(record, context_id) : ObjectRef{};
  ObjectRef held_result = LookupObjectUnlocked(record, result_id);
  // Only a result can receive edges; an identifier that names no context drives no
  // extraction and counts as no context.
  if (held_result.result() == nullptr) return 0;
  // A second calculation on a busy context is refused before it takes any lock, so a
  // refused caller never stands between the calculating thread and the objects; every
  // other call on the context or the result waits for this one (context first, then
  // result, on every path).
  BusyMark busy(context.context());
  if (context.IsContext() && !busy.taken()) return kStatusInProgress;
  context.Lock();
  held_result.Lock();
  return CalculateHeld(record, context, held_result, source, d1, d2, d3, result_id, control_flag);
}

}  // namespace api

using namespace api;

extern "C" {

ZEDGE_EXPORT void ZedgeCalculate(int64_t context, int64_t source, int64_t d1, int64_t d2, int64_t d3, int64_t result,
                                 int64_t control_flag) {
  // The workers wake first of all: one that has idled takes tens of microseconds to come
  // back, as long as the checks and the preparation before the filter's run take.
  const TeamCalculationScope calculating;
  const OperationEntry& op = OperationOf(Operation::kCalculate);
  if (UseDirectPath(op)) {
    DirectCallNotices notices;
    EdgeCalculateImpl(nullptr, context, source, d1, d2, d3, result, control_flag);
    return;
  }
  static constexpr std::array<int64_t, 2> kContextTypes = {kContourContextType, kCrestContextType};
  int64_t type_count = 0;
  try {
    type_count = gsl::narrow<int64_t>(kContextTypes.size());
  } catch (const gsl::narrowing_error&) {
    // Nothing may leave the module: the failed narrowing is a refused parameter.
    ReportError(nullptr, kInvalidParameter, L"Invalid context");
    return;
  }
  CallRecord call(op, op.count_word);
  if (!call.built()) return;
  const ZavRecord r = call.get();
  ZavPushIdListed(r, 1, context, kContextTypes.data(), type_count, ZAV_IN_OR_NULL);
  ZavPushId(r, 2, source, kImageType, ZAV_IN_OR_NULL_IMAGE);
  ZavPushId(r, 3, d1, kImageType, ZAV_IN_OR_NULL_IMAGE);
  ZavPushId(r, 4, d2, kImageType, ZAV_IN_OR_NULL_IMAGE);
  ZavPushId(r, 5, d3, kImageType, ZAV_IN_OR_NULL_IMAGE);
  ZavPushId(r, 6, result, kResultType, ZAV_IN);
  ZavPushWord(r, 7, control_flag);
  call.Execute();
}

ZEDGE_EXPORT void ZedgeCalculateUnpack(ZavRecord r, int64_t, int64_t) {
  ZavId context_id = 0;
  ZavPopIdListed(r, 1, &context_id);
  const int64_t source = PopId(r, 2);
  const int64_t d1 = PopId(r, 3);
  const int64_t d2 = PopId(r, 4);
  const int64_t d3 = PopId(r, 5);
  const int64_t result_id = PopId(r, 6);
  const int64_t control_flag = PopWord(r, 7);
  ObjectRef held_result = LookupObjectUnlocked(r, result_id);
  const EdgeResult* result = held_result.result();
  if (result == nullptr) return;  // not a result: nothing to calculate into
  ObjectRef context = context_id != 0 ? LookupObjectUnlocked(r, context_id) : ObjectRef{};
  const bool checking = CheckingOn(r);
  // The busy mark first and without any lock, as on the direct path; the checks and the
  // calculation then run on these very objects, held throughout.
  RoundingBracket rounding;
  BusyMark busy(context.context());
  if (context.IsContext() && !busy.taken()) {
    if (checking) ReportError(r, kOperationError, kInProgress);
    return;
  }
  context.Lock();
  held_result.Lock();
  const bool size_limit = result->save_controls[0] == kEnableValue;
  if (checking) {
    const CheckFailure failure =
        CheckCalculation(context.type, context.context(), source, d1, d2, d3, control_flag, size_limit);
    if (failure.detail != nullptr) {
      ReportError(r, failure.code, failure.detail);
      return;
    }
  }
  const int status = CalculateHeld(r, context, held_result, source, d1, d2, d3, result_id, control_flag);
  if (checking) ReportCalculationStatus(r, status, context.IsContext(), source == 0 && d1 == 0);
}

}  // extern "C"
