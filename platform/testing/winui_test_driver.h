// Test driver of the window layer (for tests, never for the module): runs modal dialogs
// headlessly. Each modal loop takes the next script of the queue and runs it on the
// dialog's thread; the script finds controls by id and acts as the user would (clicks,
// selections, typing, focus changes, tab choices), handles the messages worker threads
// send meanwhile, and may close the dialog. When the script returns (or the queue is
// empty) the dialog ends as its close box would: after any busy phase, with IDCANCEL.
#ifndef ZAV_WINUI_TEST_DRIVER_H
#define ZAV_WINUI_TEST_DRIVER_H

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/widgets/winui.h"

namespace winui_test {

class WINUI_EXPORT Driver {
 public:
  explicit Driver(winui::Dialog& dialog) : dialog_(dialog), root_(&dialog) {}
  winui::Dialog& dialog() const { return dialog_; }
  // The same driver looking only below the window with that id (ids repeat across pages).
  Driver Within(int id) const;
  // The visible window with that id below the driver's root (a hidden one when none is
  // visible), or null.
  winui::Wnd* Find(int id) const;
  template <class T>
  T* FindAs(int id) const {
    return dynamic_cast<T*>(Find(id));
  }
  bool Exists(int id) const { return Find(id) != nullptr; }
  bool Enabled(int id) const;
  bool Visible(int id) const;
  std::wstring Text(int id) const;
  // The item texts of a combo or list box.
  std::vector<std::wstring> Items(int id) const;

  // User actions; each does nothing (and answers false) on a control that is missing,
  // hidden or disabled, as a user could not reach it.
  bool Click(int id);
  bool Select(int id, int index);
  bool SelectText(int id, const std::wstring& text);
  bool Type(int id, const std::wstring& text);
  bool KillFocus(int id);
  bool SelectTab(int id, int index);
  // A list box: the user selects these items (extended selection), or double-clicks one.
  bool SelectItems(int id, const std::vector<int>& indices);
  bool DoubleClick(int id, int index);
  // The tooltip text shown for a control (wide request), or empty when declined.
  std::wstring ToolTip(int id) const;
  // The same through the narrow request.
  std::string ToolTipNarrow(int id) const;

  // The pointer over a window (client coordinates of that window): WM_MOUSEMOVE,
  // WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN or WM_RBUTTONUP with the buttons held (MK_
  // flags). Refused on a missing or hidden window; a disabled one passes nothing.
  bool Mouse(int id, winui::UINT message, int x, int y, winui::WPARAM keys = 0);
  // The user drags the bar below a splitter's row with the pointer until the bar's top is at
  // that height (the splitter's client coordinates), and releases it there.
  bool DragSplitterBar(int id, int row, int bar_top);
  // The user drags a trackbar's thumb to a position (clamped to its range).
  bool SetTrackbarPos(int id, int pos);

  // Handles messages sent by other threads until the predicate holds or the time (ms) is
  // up; answers the predicate.
  bool PumpUntil(const std::function<bool()>& done, int milliseconds = 10000);

 private:
  winui::Dialog& dialog_;
  winui::Wnd* root_;
};

using Script = std::function<void(Driver&)>;
// Queues a script for the next modal loop of any thread; installs the driver.
WINUI_EXPORT void PushScript(Script script);
// Removes every queued script and the driver: modal loops no longer run.
WINUI_EXPORT void Uninstall();
// Scripts still queued.
WINUI_EXPORT int PendingScripts();

// What a file chooser was asked when it was shown.
struct FileDialogSeen {
  bool open = true;
  std::wstring default_extension, file_name, filter;
  unsigned flags = 0;
  std::wstring title;
  unsigned filter_index = 0;
  winui::Wnd* owner = nullptr;
};
// Queues the answer of the next file chooser: a path, or nothing for Cancel. A chooser shown
// with no answer queued is cancelled. Installs the chooser hook (Uninstall removes it).
WINUI_EXPORT void PushFileAnswer(std::optional<std::wstring> path);
// The choosers shown since the driver was installed, oldest first.
WINUI_EXPORT std::vector<FileDialogSeen> FileDialogsSeen();
// The texts of the message boxes shown since the driver was installed (each answered IDOK).
WINUI_EXPORT std::vector<std::wstring> MessagesShown();

}  // namespace winui_test

#endif
