// The worker: its start, its messages in their fixed order, the calculation on the shown
// image (or on its kept region) and the blank calculation.
#include "dialogs/calculation_worker.h"

#include <thread>

#include "context/calculation_stop.h"
#include "dialogs/dialog_host.h"
#include "platform/core/zav_core.h"
#include "zav_platform.h"
#include "zavedge.h"

namespace {

// The draw of a result's edgels, for its included edges.
constexpr int64_t kDrawEdgels = 0x4;
constexpr int64_t kIncludedEdges = 0x400000;

struct ReleaseRecord {
  int64_t child = 0;
  InteractiveDisplay* display = nullptr;
};

// The calculation's part of the image: the kept region when it is more than one pixel wide
// and high (left, top, width, height), else none.
bool CalculationRegion(const InteractiveImage& image, int64_t rect[4]) {
  if (!image.has_region || image.region_right <= image.region_left || image.region_bottom <= image.region_top)
    return false;
  rect[0] = image.region_left;
  rect[1] = image.region_top;
  rect[2] = image.region_right - image.region_left + 1;
  rect[3] = image.region_bottom - image.region_top + 1;
  return true;
}

int64_t PrepareCalculationImages(InteractiveDialogState& state, ReleaseRecord& release) {
  release.display = state.display;
  const InteractiveImage* image = state.image;
  if (image == nullptr) return 0;
  int64_t rect[4];
  if (CalculationRegion(*image, rect)) {
    release.child = ZavBufferChild2d(image->source, rect[0], rect[1], rect[2], rect[3], nullptr);
    return release.child;
  }
  return image->source;
}

void ReleaseCalculationImages(const ReleaseRecord& release) {
  if (release.display != nullptr && release.display->overlay != 0)
    ZavBufferControl(release.display->overlay, 4096, static_cast<double>(Z_DEFAULT));
  if (release.child != 0) ZavBufferFree(release.child);
}

void BlankCalculation(InteractiveDialogState& state, CDoc& document) {
  const int64_t blank = ZavBufferAlloc2d(state.system, 8, 8, 8, 0x14, nullptr);
  if (blank != 0) {
    ZavBufferClear(blank, 0.0);
    ZedgeCalculate(document.context, blank, 0, 0, 0, document.result, Z_DEFAULT);
    ZavBufferFree(blank);
  }
  document.calculation_time = 0.0;
}

void ReadCalculationTime(CDoc& document) {
  double seconds = 0.0;
  ZavTimer(Z_DEFAULT, ZAV_TIMER_READ, &seconds);
  document.calculation_time = seconds;
}

void SendToSink(CalculationTask& task, winui::UINT message, CalculationImageInfo* info) {
  winui::SendMessage(task.sink, message, reinterpret_cast<winui::WPARAM>(info), 0);
}

void CalculationThreadProc(InteractiveDialogState* state) {
  CalculationTask& task = state->task;
  CalculationImageInfo& info = task.info;
  info.image_name = state->image != nullptr ? state->image->name : std::wstring();
  info.display = state->display;
  info.calculation_image = 0;
  SendToSink(task, kWorkerFirstMessage, &info);
  ReleaseRecord release;
  info.calculation_image = PrepareCalculationImages(*state, release);
  info.image_serial = 0;
  SendToSink(task, kWorkerCalculatingMessage, &info);
  {
    // The stop button ends the calculation at its next deadline test.
    const context::ScopedCalculationStop stop(&state->stop_requested);
    RunInteractiveCalculation(*state, *task.document, info);
  }
  if (ZavErrorInquire(Z_DEFAULT, ZAV_ERROR_CURRENT, nullptr) != 0) state->stop_requested.store(true);
  SendToSink(task, kWorkerCalculatedMessage, &info);
  ReleaseCalculationImages(release);
  SendToSink(task, kWorkerReleasedMessage, &info);
  winui::SendMessage(state->host, kSetBusyMessage, 0, 0);
  state->busy.store(false);
  SendToSink(task, kWorkerEndMessage, nullptr);
  state->worker_done.store(true);
}

void SelectInto(CDoc& document, double operation, double criterion, double condition, double p1, double p2) {
  ZedgeSelect(document.result, static_cast<int64_t>(operation), static_cast<int64_t>(criterion),
              static_cast<int64_t>(condition), p1, p2);
}

}  // namespace

bool StartCalculationThread(InteractiveDialogState& state, CDoc& document, winui::Wnd* sink) {
  if (state.display == nullptr || state.busy.load()) return false;
  JoinCalculationThread(state);
  state.stop_requested.store(false);
  // The region the user kept is read here, on the dialog's thread, for the whole run.
  if (state.host != nullptr) state.host->StoreImageRegion();
  if (state.host != nullptr) state.host->SetBusy(true);
  state.task.sink = sink != nullptr ? sink : (state.host != nullptr ? state.host->PageView() : nullptr);
  state.task.document = &document;
  state.busy.store(true);
  state.worker_done.store(false);
  SendToSink(state.task, kWorkerStartMessage, nullptr);
  state.worker = std::thread(CalculationThreadProc, &state);
  return true;
}

void RequestCalculationStop(InteractiveDialogState& state) { state.stop_requested.store(true); }

void JoinCalculationThread(InteractiveDialogState& state) {
  if (state.worker.joinable()) state.worker.join();
}

void RunInteractiveCalculation(InteractiveDialogState& state, CDoc& document, CalculationImageInfo& info) {
  if (document.post_calculate_mode && info.image_serial != document.last_image_serial) {
    state.stop_requested.store(true);
    return;
  }
  if (document.select_only_mode) {
    info.display = document.last_display;
    ZavTimer(Z_DEFAULT, ZAV_TIMER_RESET, nullptr);
    const PendingSelect& pending = document.pending_select;
    if (pending.pending)
      SelectInto(document, pending.operation, pending.criterion, pending.condition, pending.parameter1,
                 pending.parameter2);
    ReadCalculationTime(document);
    return;
  }
  if (ZavBufferInquire(info.calculation_image, ZAV_BUFFER_SIZE_X, nullptr) < 3 ||
      ZavBufferInquire(info.calculation_image, ZAV_BUFFER_SIZE_Y, nullptr) < 3) {
    BlankCalculation(state, document);
    return;
  }
  ZavTimer(Z_DEFAULT, ZAV_TIMER_RESET, nullptr);
  if (!document.post_calculate_mode) {
    document.last_image_serial = info.image_serial;
    document.last_display = info.display;
  }
  ZedgeCalculate(document.context, document.post_calculate_mode ? 0 : info.calculation_image, 0, 0, 0, document.result,
                 Z_DEFAULT);
  if (state.image != nullptr && ZavBufferInquire(state.image->displayed, ZAV_BUFFER_BANDS, nullptr) > 1 &&
      IsCrestContext(document.context))
    BlankCalculation(state, document);
  for (const SelectListEntry& entry : document.select_list) {
    PendingSelect& pending = document.pending_select;
    pending.operation = static_cast<double>(entry.operation);
    pending.criterion = static_cast<double>(entry.criterion);
    pending.condition = entry.condition;
    pending.parameter1 = entry.parameter1;
    pending.parameter2 = entry.parameter2;
    SelectInto(document, pending.operation, pending.criterion, pending.condition, pending.parameter1,
               pending.parameter2);
  }
  ReadCalculationTime(document);
}

void DrawCalculatedEdges(const InteractiveImage* image, const InteractiveDisplay* display, int64_t result) {
  if (image == nullptr || display == nullptr || display->overlay == 0 || result == 0) return;
  // Edges found in a region lie in the region's coordinates: they are drawn into the same
  // part of the overlay.
  int64_t rect[4];
  const ZavId child = CalculationRegion(*image, rect)
                          ? ZavBufferChild2d(display->overlay, rect[0], rect[1], rect[2], rect[3], nullptr)
                          : 0;
  const ZavId graphics = ZavGraphicsAlloc(ZAV_DEFAULT_SYSTEM);
  if (graphics != 0) {
    ZavGraphicsControl(graphics, ZAV_GC_COLOR_R, 255.0);
    ZavGraphicsControl(graphics, ZAV_GC_COLOR_G, 0.0);
    ZavGraphicsControl(graphics, ZAV_GC_COLOR_B, 0.0);
    ZedgeDraw(graphics, result, child != 0 ? child : display->overlay, kDrawEdgels, kIncludedEdges, Z_DEFAULT);
    ZavGraphicsFree(graphics);
  }
  if (child != 0) ZavBufferFree(child);
  ZavBufferControl(display->overlay, 4096, static_cast<double>(Z_DEFAULT));
}

void ClearDisplayOverlay(const InteractiveDisplay* display) {
  if (display != nullptr && display->overlay != 0) ZavBufferClear(display->overlay, display->transparent);
}
