// The headless test driver of the window layer.
#include "platform/testing/winui_test_driver.h"

#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/widgets/file_dialog.h"
#include "platform/widgets/message_box.h"

namespace winui_test {

namespace {

// Guards the four containers below. It is not recursive and the hooks take it themselves, so it
// must never be held while a script runs or a dialog is opened.
std::mutex g_lock;
std::deque<Script> g_scripts;
// An entry without a value is an answer too: it makes one file dialog return no path, and keeps
// its place in the queue.
std::deque<std::optional<std::wstring>> g_file_answers;
std::vector<FileDialogSeen> g_files_seen;
std::vector<std::wstring> g_messages;

// Records the text and answers OK at once, whatever buttons the flags ask for, so a message box
// never blocks a test.
int AnswerMessageBox(const std::wstring& text, winui::UINT) {
  const std::lock_guard<std::mutex> lock(g_lock);
  g_messages.push_back(text);
  return winui::IDOK;
}

// Notes how the dialog was set up before looking for an answer, so even an unanswered dialog shows
// up in FileDialogsSeen. Answers are used in the order they were pushed; with none left the result
// is the same as for a pushed empty answer.
std::optional<std::wstring> AnswerFileDialog(const winui::FileDialog& dialog) {
  const std::lock_guard<std::mutex> lock(g_lock);
  g_files_seen.push_back(FileDialogSeen{dialog.IsOpen(), dialog.DefaultExtension(), dialog.FileName(),
                                        dialog.FilterText(), dialog.Flags(), dialog.Title(), dialog.FilterIndex(),
                                        dialog.Parent()});
  if (g_file_answers.empty()) return std::nullopt;
  std::optional<std::wstring> answer = std::move(g_file_answers.front());
  g_file_answers.pop_front();
  return answer;
}

// Searches depth first, testing each child before its own children, and never tests the root
// itself. With visible_only, a hidden child is not returned but its children are still searched.
winui::Wnd* FindIn(const winui::Wnd& root, int id, bool visible_only) {
  for (winui::Wnd* child : root.Children()) {
    if (child->GetDlgCtrlID() == id && (!visible_only || child->IsWindowVisible())) return child;
    if (winui::Wnd* found = FindIn(*child, id, visible_only)) return found;
  }
  return nullptr;
}

// Called for a modal dialog; takes one script per dialog, in the order pushed. With no script
// queued it does nothing to the dialog.
void RunNextScript(winui::Dialog& dialog) {
  Script script;
  {
    const std::lock_guard<std::mutex> lock(g_lock);
    if (!g_scripts.empty()) {
      // The script is moved out and the lock released before it runs, because it may open a nested
      // dialog, a message box or a file dialog, whose hooks lock again and would otherwise
      // deadlock.
      script = std::move(g_scripts.front());
      g_scripts.pop_front();
    }
  }
  if (script) {
    Driver driver(dialog);
    script(driver);
  }
}

// The test the input methods make before acting, so that a script cannot do what a user could not.
// It accepts null, which lets callers pass a failed lookup straight in, but it must stand before
// any other use of the pointer.
bool Reachable(const winui::Wnd* window) {
  return window != nullptr && window->IsWindowVisible() && window->IsWindowEnabled();
}

}  // namespace

// Returns a second driver on the same dialog whose lookups start below the given control; this one
// keeps its scope. If the id is not found, the new driver silently keeps the present scope.
Driver Driver::Within(int id) const {
  Driver scoped(dialog_);
  scoped.root_ = Find(id);
  if (scoped.root_ == nullptr) scoped.root_ = root_;
  return scoped;
}

// Prefers a visible match and falls back to a hidden one. If two pages share an id and the first
// is hidden, the second page's control is found; if both are hidden, the first is returned, so
// Text and Items can still read it.
winui::Wnd* Driver::Find(int id) const {
  if (winui::Wnd* found = FindIn(*root_, id, true)) return found;
  return FindIn(*root_, id, false);
}

bool Driver::Enabled(int id) const {
  const winui::Wnd* window = Find(id);
  return window != nullptr && window->IsWindowEnabled();
}

bool Driver::Visible(int id) const {
  const winui::Wnd* window = Find(id);
  return window != nullptr && window->IsWindowVisible();
}

std::wstring Driver::Text(int id) const {
  const winui::Wnd* window = Find(id);
  return window == nullptr ? std::wstring() : window->GetWindowText();
}

// Reads hidden and disabled controls as well, and gives an empty list for a missing id or another
// kind of control.
std::vector<std::wstring> Driver::Items(int id) const {
  std::vector<std::wstring> items;
  if (const auto* combo = FindAs<winui::ComboBox>(id)) {
    for (int i = 0; i < combo->GetCount(); ++i) items.push_back(combo->GetLBText(i));
  }
  if (const auto* list = FindAs<winui::ListBox>(id)) {
    for (int i = 0; i < list->GetCount(); ++i) items.push_back(list->GetText(i));
  }
  return items;
}

bool Driver::Click(int id) {
  auto* button = FindAs<winui::Button>(id);
  if (!Reachable(button)) return false;
  // The check state changes before the parent is notified, so its handler already reads the new
  // one. Any nonzero state goes to 0, so a third state of 2 is cleared, not advanced. Other button
  // kinds are only notified.
  if (button->kind() == winui::Kind::CheckBox) button->SetCheck(button->GetCheck() == 0 ? 1 : 0);
  button->NotifyParent(winui::BN_CLICKED);
  return true;
}

bool Driver::Select(int id, int index) {
  auto* combo = FindAs<winui::ComboBox>(id);
  if (!Reachable(combo) || index < 0 || index >= combo->GetCount()) return false;
  combo->UserSelect(index);
  return true;
}

bool Driver::SelectText(int id, const std::wstring& text) {
  const auto* combo = FindAs<winui::ComboBox>(id);
  if (combo == nullptr) return false;
  for (int i = 0; i < combo->GetCount(); ++i) {
    // The first item with exactly this text wins. Select then makes the reachability check, so a
    // match in a disabled combo box still answers false.
    if (combo->GetLBText(i) == text) return Select(id, i);
  }
  return false;
}

bool Driver::Type(int id, const std::wstring& text) {
  winui::Wnd* window = Find(id);
  if (!Reachable(window)) return false;
  if (auto* combo = dynamic_cast<winui::ComboBox*>(window)) {
    // A combo box without an edit field cannot be typed into; Select or SelectText is the way to
    // change it.
    if (combo->kind() != winui::Kind::ComboEdit) return false;
    combo->UserType(text);
    return true;
  }
  if (auto* edit = dynamic_cast<winui::Edit*>(window)) {
    edit->SetWindowText(text);
    return true;
  }
  return false;
}

bool Driver::KillFocus(int id) {
  winui::Wnd* window = Find(id);
  if (!Reachable(window)) return false;
  // The notification code depends on the control: an Edit sends its own, anything else found under
  // the id sends the combo box one.
  window->NotifyParent(dynamic_cast<winui::Edit*>(window) != nullptr ? winui::EN_KILLFOCUS : winui::CBN_KILLFOCUS);
  return true;
}

bool Driver::SelectItems(int id, const std::vector<int>& indices) {
  auto* list = FindAs<winui::ListBox>(id);
  if (!Reachable(list)) return false;
  list->UserSelect(indices);
  return true;
}

bool Driver::DoubleClick(int id, int index) {
  auto* list = FindAs<winui::ListBox>(id);
  if (!Reachable(list) || index < 0 || index >= list->GetCount()) return false;
  list->UserDoubleClick(index);
  return true;
}

bool Driver::SelectTab(int id, int index) {
  auto* tab = FindAs<winui::TabCtrl>(id);
  if (!Reachable(tab)) return false;
  tab->UserSelect(index);
  return true;
}

namespace {

// Sends the tooltip text request a tooltip window sends for a control named by its window.
template <class Request, class Text>
Text RequestToolTip(winui::Wnd* control, int code) {
  // The request goes to the parent, so a missing control or one without a parent yields an empty
  // text.
  if (control == nullptr || control->GetParent() == nullptr) return {};
  Request request;
  request.hdr = {control, reinterpret_cast<uintptr_t>(control), code};
  request.uFlags = winui::TTF_IDISHWND;
  winui::SendMessage(control->GetParent(), winui::WM_NOTIFY, 0, reinterpret_cast<winui::LPARAM>(&request));
  // A handler may either point lpszText at its text or fill szText; the pointer wins when set. The
  // text is copied into the result before the request on the stack goes away.
  if (request.lpszText != nullptr) return request.lpszText;
  return request.szText;
}

}  // namespace

std::wstring Driver::ToolTip(int id) const {
  return RequestToolTip<winui::ToolTipTextW, std::wstring>(Find(id), winui::TTN_NEEDTEXTW);
}

std::string Driver::ToolTipNarrow(int id) const {
  return RequestToolTip<winui::ToolTipTextA, std::string>(Find(id), winui::TTN_NEEDTEXTA);
}

bool Driver::Mouse(int id, winui::UINT message, int x, int y, winui::WPARAM keys) {
  winui::Wnd* window = Find(id);
  if (window == nullptr || !window->IsWindowVisible()) return false;
  // A disabled window swallows the message: the call still answers true although nothing was sent.
  // False means the window is missing or hidden.
  if (!window->IsWindowEnabled()) return true;
  winui::SendMessage(window, message, keys, winui::MakePointLParam(x, y));
  return true;
}

bool Driver::DragSplitterBar(int id, int row, int bar_top) {
  auto* splitter = FindAs<winui::SplitterWnd>(id);
  // Bar n lies between rows n and n + 1, so three rows have bars 0 and 1, and row 2 is refused.
  if (!Reachable(splitter) || row < 0 || row + 1 >= splitter->RowCount()) return false;
  // Grabbed in the middle of the bar, as a hand would.
  const winui::Rect bar = splitter->BarRect(row);
  const int x = bar.Width() / 2, grab = winui::SplitterWnd::kBarHeight / 2;
  winui::SendMessage(splitter, winui::WM_LBUTTONDOWN, winui::MK_LBUTTON, winui::MakePointLParam(x, bar.top + grab));
  // The grab offset is added here too, so the bar's top, not the pointer, ends at bar_top: with an
  // offset of 3, a target of 100 puts the pointer at 103.
  winui::SendMessage(splitter, winui::WM_MOUSEMOVE, winui::MK_LBUTTON, winui::MakePointLParam(x, bar_top + grab));
  winui::SendMessage(splitter, winui::WM_LBUTTONUP, 0, winui::MakePointLParam(x, bar_top + grab));
  return true;
}

bool Driver::SetTrackbarPos(int id, int pos) {
  auto* bar = FindAs<winui::Trackbar>(id);
  if (!Reachable(bar)) return false;
  bar->UserSetPos(pos);
  return true;
}

// The condition is tested before the deadline, so one that already holds gives true even with 0
// milliseconds. It sleeps only when no message was waiting, and runs done on the calling thread. A
// slow message or condition can overrun the limit, which is checked only between rounds.
bool Driver::PumpUntil(const std::function<bool()>& done, int milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    if (winui::PumpSentMessages() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// Queues the script before installing the hooks, so the first dialog to reach them finds it.
// Message boxes and file dialogs are hooked as well, since a script may cause either.
void PushScript(Script script) {
  {
    const std::lock_guard<std::mutex> lock(g_lock);
    g_scripts.push_back(std::move(script));
  }
  winui::SetModalHook(RunNextScript);
  winui::SetFileDialogHook(AnswerFileDialog);
  winui::SetMessageBoxHook(AnswerMessageBox);
}

// Also discards what was recorded, so read MessagesShown and FileDialogsSeen first. A later
// PushScript installs the hooks again.
void Uninstall() {
  {
    const std::lock_guard<std::mutex> lock(g_lock);
    g_scripts.clear();
    g_file_answers.clear();
    g_files_seen.clear();
    g_messages.clear();
  }
  winui::SetModalHook(nullptr);
  winui::SetFileDialogHook(nullptr);
  winui::SetMessageBoxHook(nullptr);
}

// A script leaves the queue before it starts, so one that is running is not counted. Zero after a
// test means that each pushed script was taken by a dialog.
int PendingScripts() {
  const std::lock_guard<std::mutex> lock(g_lock);
  return static_cast<int>(g_scripts.size());
}

void PushFileAnswer(std::optional<std::wstring> path) {
  {
    const std::lock_guard<std::mutex> lock(g_lock);
    g_file_answers.push_back(std::move(path));
  }
  // Installs the file dialog hook alone, so it also works without any script; message boxes stay
  // unhooked until PushScript is called.
  winui::SetFileDialogHook(AnswerFileDialog);
}

std::vector<FileDialogSeen> FileDialogsSeen() {
  const std::lock_guard<std::mutex> lock(g_lock);
  return g_files_seen;
}

std::vector<std::wstring> MessagesShown() {
  const std::lock_guard<std::mutex> lock(g_lock);
  return g_messages;
}

}  // namespace winui_test
