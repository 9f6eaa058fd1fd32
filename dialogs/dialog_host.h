// What the pages, the calculation worker, the image tab and the results grid know of the
// dialog they run in: one narrow interface, which the host dialog implements. None of them
// includes another's header to reach the host, and the host reaches them only as their owner.
#ifndef ZEDGE_DIALOGS_DIALOG_HOST_H
#define ZEDGE_DIALOGS_DIALOG_HOST_H

#include <array>
#include <cstdint>

#include "platform/widgets/winui.h"

class CTabImage;
class CResultControl;

// The worker's messages to the page view it reports to (and the image tab's, when it shows
// an image).
constexpr winui::UINT kImageChangedMessage = winui::WM_APP + 4;
constexpr winui::UINT kWorkerStartMessage = winui::WM_APP + 500;
constexpr winui::UINT kWorkerEndMessage = winui::WM_APP + 501;
constexpr winui::UINT kWorkerFirstMessage = winui::WM_APP + 502;
constexpr winui::UINT kWorkerReleasedMessage = winui::WM_APP + 503;
constexpr winui::UINT kWorkerCalculatingMessage = winui::WM_APP + 504;
constexpr winui::UINT kWorkerCalculatedMessage = winui::WM_APP + 505;
// The worker's message to the host: what the host does at the end of a busy phase runs on
// the dialog's thread, so the worker sends it there.
constexpr winui::UINT kSetBusyMessage = winui::WM_APP + 600;

// The frame of a page view inside the host.
class CPageFrameWnd : public winui::FrameWnd {};

class DialogHost : public winui::Dialog {
 public:
  explicit DialogHost(int template_id) : winui::Dialog(template_id) {}

  // The page view the host shows (the sink of the worker's messages).
  virtual winui::FormView* PageView() const = 0;
  // The second tab's image tab and, in a split pane, the results grid below it (or null).
  virtual CTabImage* ImageTab() const = 0;
  virtual CResultControl* ResultsGrid() const = 0;
  // The bands of the images the host's image tab shows (1 or 3).
  virtual int ImageBands() const = 0;

  // Begin (true) or end (false) a busy phase: while any is open OK, Cancel, "Open..." and
  // the close box do nothing.
  virtual void SetBusy(bool begin) = 0;
  // Hands an image buffer to the image tab.
  virtual void ShowImage(int64_t buffer) = 0;
  virtual void SetHideCancel(bool hide) = 0;

  // The image tab's region, for the calculation: copied into the image record (on the
  // dialog's thread, so the worker never reads the tab), or read as left, top, right, bottom
  // in image pixels (false when the host has no image tab or no region is kept).
  virtual void StoreImageRegion() = 0;
  virtual bool ImageRegion(std::array<int64_t, 4>* region) const = 0;
  // Shows the image tab's displayed copy again with the overlay's drawing over it.
  virtual void RefreshImage() = 0;
};

#endif
