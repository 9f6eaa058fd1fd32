// The window layer: window tree, controls, documents and views, sent messages and modal
// loops.
#include "platform/widgets/winui.h"

#include "platform/widgets/display_probe.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>

namespace winui {

namespace {

// Models a tree of windows, each owned by one thread, whose controls hold plain data and report
// user actions to their parent through SendMessage. On the owner's thread SendMessage calls
// WindowProc directly; from another thread it queues the message and waits, so an owner has to
// keep handling its queue. Dialog::DoModal builds the controls from a registered template, gives
// the loop to the modal hook or the front end, lets FinishModal settle the result and then
// destroys the tree. Message queues, modal settings, clipboard and the top-level list are shared
// by the process, each behind its own lock.
int MulDivRound(int value, int numerator, int denominator) {
  const int64_t product = static_cast<int64_t>(value) * numerator;
  const int64_t half = denominator / 2;
  // Halves round away from zero, alike on both sides: 18 over 4 gives (18 + 2) / 4 = 5, and -18
  // gives -5. The 64-bit product keeps large values from overflowing.
  return static_cast<int>(product >= 0 ? (product + half) / denominator : -((-product + half) / denominator));
}

std::mutex& TemplateLock() {
  static std::mutex lock;
  return lock;
}
std::map<int, FormTemplate>& Templates() {
  static std::map<int, FormTemplate> templates;
  return templates;
}

// ---- Messages sent across threads ----

struct SentMessage {
  // The record lives on the sender's stack and the queue holds only its address. That works
  // because SendMessage does not return before done is set.
  Wnd* window;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  LRESULT result = 0;
  // Set and read under g_queue_lock, after result is written, so a sender that sees it true also
  // sees the result.
  bool done = false;
};

struct ThreadQueue {
  std::deque<SentMessage*> pending;
  // Called with the queue lock held when a message arrives for the thread; it must not call
  // anything that takes that lock.
  std::function<void()> waker;
};

std::mutex g_queue_lock;
// One condition serves every thread, so a change is announced with notify_all and each waiter
// checks again whether it concerns its own queue.
std::condition_variable g_queue_changed;
std::map<std::thread::id, ThreadQueue>& Queues() {
  static std::map<std::thread::id, ThreadQueue> queues;
  return queues;
}

// Handles one message sent to the thread, the queue's lock released meanwhile; answers
// false when none waits.
bool HandleOneSentMessage(std::thread::id thread, std::unique_lock<std::mutex>& lock) {
  auto& queue = Queues()[thread].pending;
  if (queue.empty()) return false;
  SentMessage* incoming = queue.front();
  // Taken off the queue before the lock is released, so a handler that pumps messages itself
  // cannot run this one a second time.
  queue.pop_front();
  // The handler may send messages or pump, which takes this same non-recursive lock; holding it
  // here would block the thread on itself.
  lock.unlock();
  incoming->result = incoming->window->WindowProc(incoming->message, incoming->wparam, incoming->lparam);
  lock.lock();
  incoming->done = true;
  g_queue_changed.notify_all();
  return true;
}

// ---- Modal hook and front end ----

std::mutex g_modal_lock;
ModalHook g_modal_hook;
FrontEnd* g_front_end = nullptr;
// Set before the first loading attempt, so a failed load is not repeated at every dialog.
// SetFrontEnd(nullptr) clears it.
bool g_front_end_tried = false;
bool g_front_end_set = false;
std::atomic<DestroyListener> g_destroy_listener{nullptr};

// The Qt libraries are already in the process: the program may run its own application.
bool QtLoaded() {
  // RTLD_NOLOAD gives a handle only when the library is already loaded. That handle counts as a
  // reference, which dlclose gives back.
  void* widgets = dlopen("libQt6Widgets.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (widgets == nullptr) return false;
  dlclose(widgets);
  return true;
}

// The Qt front end lives beside this library and is loaded only when a display exists, so
// nothing here needs Qt.
FrontEnd* LoadFrontEnd() {
  Dl_info info{};
  // Looking up the address of a function in this library yields the path this library was loaded
  // from.
  if (dladdr(reinterpret_cast<void*>(&LoadFrontEnd), &info) == 0 || info.dli_fname == nullptr) return nullptr;
  std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  // Keeps the folder with its slash. Without a slash only the bare name is left, and dlopen
  // searches its usual places.
  path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "libzav_widgets_qt.so";
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  using Factory = FrontEnd* (*)();
  auto factory = reinterpret_cast<Factory>(dlsym(library, "ZavWidgetsQtFrontEnd"));
  return factory == nullptr ? nullptr : factory();
}

thread_local ToolTipWindow t_tooltip;

}  // namespace

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXVSCROLL: return 17;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    default: return 0;
  }
}

// The size is rounded separately from the position, so controls with equal cx get equal pixel
// widths wherever they stand.
Rect MapDialogRect(int x, int y, int cx, int cy) {
  const int left = MulDivRound(x, kBaseUnitX, 4);
  const int top = MulDivRound(y, kBaseUnitY, 8);
  return Rect{left, top, left + MulDivRound(cx, kBaseUnitX, 4), top + MulDivRound(cy, kBaseUnitY, 8)};
}

int TextWidth(const std::wstring& text) { return kBaseUnitX * static_cast<int>(text.size()); }

void RegisterTemplate(const FormTemplate& form) {
  const std::lock_guard<std::mutex> lock(TemplateLock());
  Templates()[form.id] = form;
}

// The pointer outlives the lock: map entries do not move and none is erased here. Registering the
// same id again assigns into the same entry, so earlier pointers then see the new template.
const FormTemplate* FindTemplate(int id) {
  const std::lock_guard<std::mutex> lock(TemplateLock());
  const auto found = Templates().find(id);
  return found == Templates().end() ? nullptr : &found->second;
}

namespace {
std::mutex& PictureLock() {
  static std::mutex lock;
  return lock;
}
std::map<int, Picture>& Pictures() {
  static std::map<int, Picture> pictures;
  return pictures;
}
}  // namespace

void RegisterPicture(const Picture& picture) {
  // A picture whose pixel count is not width times height is ignored, so readers of a found
  // picture can index by row and column without checking the size again.
  if (picture.width < 0 || picture.height < 0 ||
      picture.pixels.size() != static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height))
    return;
  const std::lock_guard<std::mutex> lock(PictureLock());
  Pictures()[picture.id] = picture;
}

const Picture* FindPicture(int id) {
  const std::lock_guard<std::mutex> lock(PictureLock());
  const auto found = Pictures().find(id);
  return found == Pictures().end() ? nullptr : &found->second;
}

ToolTipWindow& ThreadToolTip() { return t_tooltip; }

// ---- Mouse capture ----

namespace {
// One capture for the whole process, not one per thread; a new SetCapture simply replaces the
// former holder.
std::atomic<Wnd*> g_capture{nullptr};
}  // namespace

Wnd* GetCapture() { return g_capture.load(); }
void SetCapture(Wnd* window) { g_capture.store(window); }
void ReleaseCapture() { g_capture.store(nullptr); }

// Reads the position back after setting it and packs it above the low 16 bits, where
// ReadScrollRequest looks for it.
void Trackbar::UserSetPos(int pos) {
  SetPos(pos);
  if (GetParent() != nullptr)
    SendMessage(GetParent(), WM_HSCROLL, static_cast<WPARAM>(SB_THUMBTRACK) | (static_cast<WPARAM>(GetPos()) << 16),
                reinterpret_cast<LPARAM>(this));
}

// ---- Wnd ----

namespace {

// The top-level windows in creation order. Enumeration holds the lock, so a window cannot be
// destroyed by another thread while a callback looks at it.
std::recursive_mutex g_top_level_lock;
std::vector<Wnd*> g_top_level;

// Removing first keeps a window from being listed twice; listing a window again moves it to the
// newest place.
void ListTopLevel(Wnd* window, bool listed) {
  const std::lock_guard<std::recursive_mutex> lock(g_top_level_lock);
  g_top_level.erase(std::remove(g_top_level.begin(), g_top_level.end(), window), g_top_level.end());
  if (listed) g_top_level.push_back(window);
}

}  // namespace

bool EnumWindows(WNDENUMPROC proc, LPARAM data) {
  if (proc == nullptr) return false;
  const std::lock_guard<std::recursive_mutex> lock(g_top_level_lock);
  // Newest windows come first. The walk uses a copy because the lock is recursive, so a callback
  // may create a window on this thread and change the list meanwhile.
  const std::vector<Wnd*> windows(g_top_level.rbegin(), g_top_level.rend());
  for (Wnd* window : windows) {
    if (!proc(window, data)) return false;
  }
  return true;
}

int32_t GetWindowLongW(const Wnd* window, int index) {
  if (window == nullptr || index != GWL_EXSTYLE) return 0;
  return static_cast<int32_t>(window->GetExStyle());
}

std::thread::id GetWindowThreadProcessId(const Wnd* window) {
  return window != nullptr ? window->OwnerThread() : std::thread::id();
}

Wnd::~Wnd() {
  if (created_) {
    // Without this DestroyWindow would delete the object a second time. Calls made from here reach
    // Wnd's own WindowProc and OnDestroyWindow, not those of a derived class, which is already
    // gone; View therefore also leaves its document in its own destructor.
    auto_delete_ = false;  // already being deleted
    DestroyWindow();
  }
}

// Fails without changing anything when the window already exists. The calling thread becomes the
// owner and receives the window's messages. A window with a parent joins the end of its children;
// one without goes into the top-level list.
bool Wnd::CreateWindowAt(Wnd* parent, int id, const Rect& rect, bool visible) {
  if (created_) return false;
  parent_ = parent;
  id_ = id;
  rect_ = rect;
  visible_ = visible;
  owner_ = std::this_thread::get_id();
  created_ = true;
  if (parent_ != nullptr)
    parent_->children_.push_back(this);
  else
    ListTopLevel(this, true);
  return true;
}

void Wnd::DestroyWindow() {
  if (!created_) return;
  // The listener runs first, while the window still has its children, parent and text.
  if (const DestroyListener listener = g_destroy_listener.load()) listener(this);
  while (!children_.empty()) children_.back()->DestroyWindow();
  if (GetCapture() == this) ReleaseCapture();
  // The window still counts as created here, since SendMessage ignores one that does not. Its
  // children are already gone when it handles WM_DESTROY.
  SendMessage(this, WM_DESTROY, 0, 0);
  OnDestroyWindow();
  if (parent_ != nullptr) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  } else {
    ListTopLevel(this, false);
  }
  parent_ = nullptr;
  created_ = false;
  // Has to stay the last step: no member may be touched once the object is deleted.
  if (auto_delete_) delete this;
}

// Looks at direct children only, and the first in order wins when ids repeat. BringWindowToTop and
// SendWindowToBottom change that order and so may change which one is found.
Wnd* Wnd::GetDlgItem(int id) const {
  for (Wnd* child : children_) {
    if (child->id_ == id) return child;
  }
  return nullptr;
}

// Goes depth first: a child is tested before its own children, and its whole subtree before the
// next sibling.
Wnd* Wnd::FindDescendant(int id) const {
  for (Wnd* child : children_) {
    if (child->id_ == id) return child;
    if (Wnd* found = child->FindDescendant(id)) return found;
  }
  return nullptr;
}

// Offers the key to the window, then to each ancestor in turn, and stops at the first that takes
// it.
bool TranslateKeyChord(Wnd* window, int key, bool control, bool shift) {
  for (Wnd* at = window; at != nullptr; at = at->GetParent()) {
    if (at->PreTranslateKey(key, control, shift)) return true;
  }
  return false;
}

void Wnd::BringWindowToTop() {
  if (parent_ == nullptr) return;
  auto& siblings = parent_->children_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  siblings.push_back(this);
}

void Wnd::SendWindowToBottom() {
  if (parent_ == nullptr) return;
  auto& siblings = parent_->children_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  siblings.insert(siblings.begin(), this);
}

void Wnd::SetWindowText(const std::wstring& text) { text_ = text; }

void Wnd::ShowWindow(int command) { visible_ = command != SW_HIDE; }

// One hidden ancestor is enough to hide the window, and a window not yet created or already
// destroyed is not visible whatever its flag says.
bool Wnd::IsWindowVisible() const {
  for (const Wnd* window = this; window != nullptr; window = window->parent_) {
    if (!window->visible_) return false;
  }
  return created_;
}

void Wnd::CreateControlsFromTemplate(const FormTemplate& form) {
  for (const ControlSpec& spec : form.controls) {
    Wnd* control = nullptr;
    switch (spec.kind) {
      case Kind::Button:
      case Kind::CheckBox:
      case Kind::Radio:
      case Kind::GroupBox: control = new Button(spec.kind); break;
      case Kind::ListBox: control = new ListBox(); break;
      case Kind::Edit: control = new Edit(); break;
      case Kind::ComboList:
      case Kind::ComboEdit: control = new ComboBox(spec.kind); break;
      case Kind::Tab: control = new TabCtrl(); break;
      case Kind::ScrollBar: control = new ScrollBar(); break;
      case Kind::Trackbar: control = new Trackbar(); break;
      default: control = new Wnd(spec.kind); break;
    }
    // Hands the control over to the tree: destroying the parent destroys the control, which then
    // deletes itself.
    control->auto_delete_ = true;
    // Written straight to the field because ComboBox::SetWindowText ignores the text of a
    // ComboList.
    control->text_ = spec.text;
    control->style_ = spec.style;
    control->CreateWindowAt(this, spec.id, MapDialogRect(spec.x, spec.y, spec.cx, spec.cy), spec.visible);
  }
}

LRESULT Wnd::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) { return DefWindowProc(message, wparam, lparam); }

LRESULT Wnd::DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COMMAND) return OnCommand(CommandId(wparam), CommandCode(wparam)) ? 1 : 0;
  if (message == WM_NOTIFY) {
    LRESULT result = 0;
    // The pointer is read as an NMHDR, so a structure sent with WM_NOTIFY must begin with its
    // header. It may live on the sender's stack, as SendMessage returns only after it was handled.
    OnNotify(reinterpret_cast<NMHDR*>(lparam), &result);
    return result;
  }
  if (message == WM_SETTEXT) {
    SetWindowText(reinterpret_cast<const wchar_t*>(lparam));
    return 1;
  }
  return 0;
}

bool ReadScrollRequest(const Wnd* window, UINT message, WPARAM wparam, LPARAM lparam, int horizontal_bar,
                       int vertical_bar, ScrollRequest* request) {
  if (message != WM_HSCROLL && message != WM_VSCROLL) return false;
  const auto* bar = reinterpret_cast<const Wnd*>(lparam);
  const int id = message == WM_HSCROLL ? horizontal_bar : vertical_bar;
  // The bar must be a direct child of the window and carry the id expected for this direction.
  // Otherwise the answer is false and the request stays untouched.
  if (bar == nullptr || bar->GetDlgCtrlID() != id || bar->GetParent() != window) return false;
  request->vertical = message == WM_VSCROLL;
  // The low 16 bits are the code and the rest the position: 0x012C0005 splits into code 5 and
  // track 300.
  request->code = static_cast<int>(wparam & 0xFFFF);
  request->track = static_cast<int>(wparam >> 16);
  return true;
}

void Wnd::NotifyParent(int code) {
  if (parent_ != nullptr)
    SendMessage(parent_, WM_COMMAND, MakeCommandWParam(id_, code), reinterpret_cast<LPARAM>(this));
}

LRESULT SendMessage(Wnd* window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (window == nullptr || !window->IsCreated()) return 0;
  // On the owner's own thread this is a plain nested call, with no queue and no lock, so it runs
  // ahead of messages other threads have queued.
  if (window->OwnerThread() == std::this_thread::get_id()) return window->WindowProc(message, wparam, lparam);
  SentMessage sent{window, message, wparam, lparam};
  std::unique_lock<std::mutex> lock(g_queue_lock);
  ThreadQueue& target = Queues()[window->OwnerThread()];
  // From here the sender waits until the owner handles the message in PumpSentMessages,
  // WaitSentMessagesUntil or a SendMessage wait of its own. An owner that does none of these keeps
  // the sender waiting.
  target.pending.push_back(&sent);
  if (target.waker) target.waker();
  g_queue_changed.notify_all();
  const std::thread::id self = std::this_thread::get_id();
  while (!sent.done) {
    // Messages sent to this thread's own windows are handled while it waits, as the
    // desktop does, so two threads sending to each other never dead-lock.
    if (!HandleOneSentMessage(self, lock)) g_queue_changed.wait(lock);
  }
  return sent.result;
}

// Never waits for a message: it handles what is queued, including what arrives meanwhile, and
// returns the number handled. FinishModal uses a count of 0 as its sign to sleep briefly.
int PumpSentMessages() {
  const std::thread::id self = std::this_thread::get_id();
  int handled = 0;
  std::unique_lock<std::mutex> lock(g_queue_lock);
  while (HandleOneSentMessage(self, lock)) ++handled;
  return handled;
}

namespace {
void CollectTree(Wnd* window, std::vector<Wnd*>& windows) {
  windows.push_back(window);
  for (Wnd* child : window->Children()) CollectTree(child, windows);
}
}  // namespace

void SetWindowThread(Wnd* root, std::thread::id thread) {
  if (root == nullptr) return;
  std::vector<Wnd*> windows;
  CollectTree(root, windows);
  std::unique_lock<std::mutex> lock(g_queue_lock);
  // A thread handles only its own queue, so messages already waiting for these windows must move
  // with them, or their senders would wait on the former owner. Messages from one queue keep their
  // order and go behind those the new owner already has.
  std::vector<SentMessage*> moved;
  for (auto& [owner, queue] : Queues()) {
    if (owner == thread) continue;
    for (auto it = queue.pending.begin(); it != queue.pending.end();) {
      if (std::find(windows.begin(), windows.end(), (*it)->window) != windows.end()) {
        moved.push_back(*it);
        it = queue.pending.erase(it);
      } else {
        ++it;
      }
    }
  }
  // The owner changes under the queue lock. SendMessage picks its queue under the same lock, so a
  // message is either queued earlier and moved above, or goes to the new thread.
  for (Wnd* window : windows) window->AssignOwnerThread(thread);
  ThreadQueue& target = Queues()[thread];
  target.pending.insert(target.pending.end(), moved.begin(), moved.end());
  if (!moved.empty() && target.waker) target.waker();
  g_queue_changed.notify_all();
}

void SetSentMessageWaker(std::thread::id thread, std::function<void()> waker) {
  const std::lock_guard<std::mutex> lock(g_queue_lock);
  Queues()[thread].waker = std::move(waker);
}

void WaitSentMessagesUntil(const std::function<bool()>& done) {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> lock(g_queue_lock);
  // The predicate runs with the queue lock held, so it must not send, pump or count messages. It
  // is tested again after each handled message and each wake-up.
  while (!done()) {
    if (!HandleOneSentMessage(self, lock)) g_queue_changed.wait(lock);
  }
}

int CountSentMessages(std::thread::id thread) {
  const std::lock_guard<std::mutex> lock(g_queue_lock);
  // Uses find rather than the index operator, so asking about an unknown thread does not create a
  // queue for it.
  const auto found = Queues().find(thread);
  return found == Queues().end() ? 0 : static_cast<int>(found->second.pending.size());
}

void WakeMessageLoops() {
  // Taking the lock keeps the notice from falling between a waiter's test of its predicate and its
  // wait, where it would be lost. Call this after changing what such a predicate reads.
  const std::lock_guard<std::mutex> lock(g_queue_lock);
  g_queue_changed.notify_all();
}

void SetDestroyListener(DestroyListener listener) { g_destroy_listener.store(listener); }

// ---- Controls ----

void Edit::SetWindowText(const std::wstring& text) {
  text_ = text;
  // Also sent for text set by the program, so an EN_CHANGE handler that sets the same control's
  // text must guard against calling itself.
  NotifyParent(EN_CHANGE);
}

void ComboBox::ResetContent() {
  items_.clear();
  selection_ = -1;
  text_.clear();
}

int ComboBox::AddString(const std::wstring& text) { return InsertString(-1, text); }

int ComboBox::InsertString(int index, const std::wstring& text) {
  if (index < -1 || index > GetCount()) return CB_ERR;
  if (index == -1) index = GetCount();
  items_.insert(items_.begin() + index, text);
  // Keeps the same item selected when one is inserted at or before it: with selection 2, an
  // insertion at 1 makes it 3. No selection (-1) stays -1.
  if (selection_ >= index) ++selection_;
  return index;
}

int ComboBox::DeleteString(int index) {
  if (index < 0 || index >= GetCount()) return CB_ERR;
  items_.erase(items_.begin() + index);
  if (selection_ == index) {
    selection_ = -1;
    // A drop-down list must not show an item it no longer has; a ComboEdit keeps its text, as it
    // may hold anything.
    if (kind() == Kind::ComboList) text_.clear();
  } else if (selection_ > index) {
    --selection_;
  }
  return GetCount();
}

// An index out of range, -1 included, clears both selection and text and answers CB_ERR. The
// parent hears nothing from this call; UserSelect adds the notice.
int ComboBox::SetCurSel(int index) {
  if (index < 0 || index >= GetCount()) {
    selection_ = -1;
    text_.clear();
    return CB_ERR;
  }
  selection_ = index;
  text_ = items_[static_cast<size_t>(index)];
  return index;
}

void ComboBox::SetWindowText(const std::wstring& text) {
  // A drop-down list shows only its items.
  if (kind() == Kind::ComboEdit) text_ = text;
}

void ComboBox::UserSelect(int index) {
  SetCurSel(index);
  NotifyParent(CBN_SELCHANGE);
}

void ComboBox::UserType(const std::wstring& text) {
  if (kind() != Kind::ComboEdit) return;
  text_ = text;
  edit_sel_start_ = edit_sel_end_ = static_cast<int>(text.size());
  NotifyParent(CBN_EDITCHANGE);
}

void ListBox::ResetContent() {
  items_.clear();
  selected_.clear();
  caret_ = 0;
}

int ListBox::InsertString(int index, const std::wstring& text) {
  if (index < -1 || index > GetCount()) return CB_ERR;
  if (index == -1) index = GetCount();
  items_.insert(items_.begin() + index, text);
  // selected_ runs parallel to items_, so every insertion and removal must change both at the same
  // index.
  selected_.insert(selected_.begin() + index, false);
  return index;
}

int ListBox::DeleteString(int index) {
  if (index < 0 || index >= GetCount()) return CB_ERR;
  items_.erase(items_.begin() + index);
  selected_.erase(selected_.begin() + index);
  return GetCount();
}

void ListBox::SetSel(int index, bool select) {
  // Index -1 stands for all items; other indices out of range are ignored.
  if (index == -1) {
    selected_.assign(selected_.size(), select);
  } else if (index >= 0 && index < GetCount()) {
    selected_[static_cast<size_t>(index)] = select;
  }
}

bool ListBox::GetSel(int index) const {
  return index >= 0 && index < GetCount() && selected_[static_cast<size_t>(index)];
}

void ListBox::UserSelect(const std::vector<int>& indices) {
  selected_.assign(selected_.size(), false);
  // Replaces the whole selection and puts the caret on the last valid index. With five items, {1,
  // 9} selects only item 1 and leaves the caret there. The parent gets one notice, however many
  // items changed.
  for (const int index : indices) {
    if (index >= 0 && index < GetCount()) {
      selected_[static_cast<size_t>(index)] = true;
      caret_ = index;
    }
  }
  NotifyParent(LBN_SELCHANGE);
}

void ListBox::UserDoubleClick(int index) {
  if (index < 0 || index >= GetCount()) return;
  // Selects first, so the handler of the double-click finds the item already selected.
  UserSelect({index});
  NotifyParent(LBN_DBLCLK);
}

int TabCtrl::InsertItem(int index, const std::wstring& title) {
  if (index < 0 || index > GetItemCount()) index = GetItemCount();
  titles_.insert(titles_.begin() + index, title);
  // The first tab becomes the selected one by itself, without any notice to the parent.
  if (selection_ < 0) selection_ = 0;
  return index;
}

void TabCtrl::DeleteAllItems() {
  titles_.clear();
  selection_ = -1;
}

// Answers the previous selection even when the index is refused, and sends no notice. Only
// UserSelect asks and tells the parent.
int TabCtrl::SetCurSel(int index) {
  const int previous = selection_;
  if (index >= 0 && index < GetItemCount()) selection_ = index;
  return previous;
}

void TabCtrl::UserSelect(int index) {
  if (index < 0 || index >= GetItemCount() || index == selection_ || GetParent() == nullptr) return;
  NMHDR header{this, static_cast<uintptr_t>(GetDlgCtrlID()), TCN_SELCHANGING};
  // The parent is asked while the old tab is still selected; any answer but 0 keeps it there and
  // no TCN_SELCHANGE follows.
  if (SendMessage(GetParent(), WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&header)) != 0)
    return;
  selection_ = index;
  header.code = TCN_SELCHANGE;
  SendMessage(GetParent(), WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&header));
}

// ---- Report lists ----

int ListCtrl::InsertColumn(int position, const std::wstring& title, int width) {
  position = std::clamp(position, 0, GetColumnCount());
  titles_.insert(titles_.begin() + position, title);
  // titles_ and widths_ are parallel, one entry for each column, and are changed together.
  widths_.insert(widths_.begin() + position, width);
  return position;
}

void ListCtrl::DeleteColumn(int position) {
  if (position < 0 || position >= GetColumnCount()) return;
  titles_.erase(titles_.begin() + position);
  widths_.erase(widths_.begin() + position);
}

void ListCtrl::SetColumnWidth(int position, int width) {
  if (position >= 0 && position < GetColumnCount()) widths_[static_cast<size_t>(position)] = width;
}

void ListCtrl::SetItemCount(int count) {
  // Rows that remain keep their selection and new ones start unselected; a negative count empties
  // the list.
  selected_.resize(static_cast<size_t>(std::max(0, count)), false);
  if (focused_item >= GetItemCount()) focused_item = -1;
  // Keeps the last page filled after shrinking: with 10 rows a page, going from 100 items at top
  // 90 to 50 items moves the top to 40.
  top_index_ = std::min(top_index_, std::max(0, GetItemCount() - RowsPerPage()));
}

void ListCtrl::SetItemSelected(int item, bool selected) {
  if (item >= 0 && item < GetItemCount()) selected_[static_cast<size_t>(item)] = selected;
}

int ListCtrl::GetSelectedCount() const {
  return static_cast<int>(std::count(selected_.begin(), selected_.end(), true));
}

int ListCtrl::RowsPerPage() const {
  // Only whole rows count, and at least 1 is answered even when the list is lower than its header,
  // so paging always has a step.
  return std::max(1, (GetWindowRect().Height() - (header_hidden ? 0 : kHeaderHeight)) / kRowHeight);
}

void ListCtrl::EnsureVisible(int item) {
  if (item < 0 || item >= GetItemCount()) return;
  if (item < top_index_) top_index_ = item;
  // Scrolls down just far enough to make the item the last row: item 25 with 10 rows a page gives
  // top 16, showing rows 16 to 25.
  if (item >= top_index_ + RowsPerPage()) top_index_ = item - RowsPerPage() + 1;
}

void ListCtrl::Scroll(int rows) {
  top_index_ = std::clamp(top_index_ + rows, 0, std::max(0, GetItemCount() - RowsPerPage()));
}

void ListCtrl::FillItemText(int item, int subitem, wchar_t* buffer, int size) const {
  // Emptied first, so a refused index or a parent that does not answer leaves an empty text. The
  // buffer must therefore hold at least one character.
  buffer[0] = L'\0';
  if (GetParent() == nullptr || item < 0 || item >= GetItemCount() || subitem < 0 || subitem >= GetColumnCount())
    return;
  NMLVDISPINFOW info;
  info.hdr = NMHDR{const_cast<ListCtrl*>(this), static_cast<uintptr_t>(GetDlgCtrlID()), LVN_GETDISPINFOW};
  info.item = item;
  info.subitem = subitem;
  info.text = buffer;
  info.text_max = size;
  SendMessage(GetParent(), WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&info));
  // Ends the text at the buffer's last place even when the parent filled it completely without a
  // terminator.
  buffer[size - 1] = L'\0';
}

void ListCtrl::Notify(int code, int item, int subitem, int x, int y) {
  if (GetParent() == nullptr) return;
  NMLISTVIEW info;
  info.hdr = NMHDR{this, static_cast<uintptr_t>(GetDlgCtrlID()), code};
  info.item = item;
  info.subitem = subitem;
  info.action_x = x;
  info.action_y = y;
  SendMessage(GetParent(), WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&info));
}

void ListCtrl::UserClickHeader(int position) {
  // The column travels in the subitem field; item -1 says that no row was hit.
  if (position >= 0 && position < GetColumnCount()) Notify(LVN_COLUMNCLICK, -1, position);
}

void ListCtrl::UserSelect(const std::vector<int>& items) {
  std::fill(selected_.begin(), selected_.end(), false);
  for (const int item : items) SetItemSelected(item, true);
  if (!items.empty()) focused_item = items.back();
}

void ListCtrl::UserClick(int item, bool right_button) { Notify(right_button ? NM_RCLICK : NM_CLICK, item, 0); }

void ListCtrl::UserClickAt(int item, int x, int y) { Notify(NM_CLICK, item, 0, x, y); }

void ListCtrl::UserMarqueeBegin(int x, int y) { Notify(LVN_MARQUEEBEGIN, -1, 0, x, y); }

void ListCtrl::UserMarqueeMove(int x, int y, const std::vector<int>& items) {
  // The selection is changed before the notice, so the parent reads the new state. One
  // LVN_ITEMCHANGED covers the whole move and names the last item, or -1 when the rectangle holds
  // none.
  UserSelect(items);
  Notify(LVN_ITEMCHANGED, items.empty() ? -1 : items.back(), 0, x, y);
}

void ImageView::SetPixels(int width, int height, std::vector<uint32_t> pixels) {
  // A size that does not match the pixels makes an empty picture, never one that would be read
  // past its end.
  if (width < 0 || height < 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
    width = height = 0;
    pixels.clear();
  }
  width_ = width;
  height_ = height;
  pixels_ = std::move(pixels);
  // Counts on for a refused picture too, since the former pixels are gone in that case as well.
  ++version_;
}

// ---- Clipboard ----

namespace {
std::mutex g_clipboard_lock;
std::map<UINT, std::vector<uint8_t>>& ClipboardBlocks() {
  // Allocated once and never deleted, so the clipboard still works while other static objects are
  // destroyed at process exit.
  static auto* blocks = new std::map<UINT, std::vector<uint8_t>>();
  return *blocks;
}
std::map<std::wstring, UINT>& ClipboardFormats() {
  static auto* formats = new std::map<std::wstring, UINT>();
  return *formats;
}
bool g_clipboard_open_fails = false;
// Set by EmptyClipboard and SetClipboardData; CloseClipboard clears it when it publishes, so
// merely reading the clipboard sends nothing to the desktop.
bool g_clipboard_written = false;
ClipboardBridge& Bridge() {
  static auto* bridge = new ClipboardBridge();
  return *bridge;
}
}  // namespace

void SetClipboardBridge(ClipboardBridge bridge) {
  const std::lock_guard<std::mutex> lock(g_clipboard_lock);
  Bridge() = std::move(bridge);
}

bool OpenClipboard() {
  std::function<bool(ClipboardContents*)> fetch;
  {
    const std::lock_guard<std::mutex> lock(g_clipboard_lock);
    if (g_clipboard_open_fails) return false;
    // Copied out so that it runs without the lock and may call clipboard functions itself.
    fetch = Bridge().fetch;
  }
  // The desktop's contents replace ours when another program put them there.
  ClipboardContents desktop;
  // Contents fetched replace every stored format; when the bridge answers false the stored ones
  // stay.
  if (fetch && fetch(&desktop)) {
    const std::lock_guard<std::mutex> lock(g_clipboard_lock);
    ClipboardBlocks() = std::move(desktop);
  }
  return true;
}
void CloseClipboard() {
  std::function<void(const ClipboardContents&)> publish;
  ClipboardContents contents;
  {
    const std::lock_guard<std::mutex> lock(g_clipboard_lock);
    // Without a publisher the mark stays set, so a bridge installed later gets the contents at the
    // next close.
    if (!g_clipboard_written || !Bridge().publish) return;
    g_clipboard_written = false;
    publish = Bridge().publish;
    contents = ClipboardBlocks();
  }
  publish(contents);
}
void EmptyClipboard() {
  const std::lock_guard<std::mutex> lock(g_clipboard_lock);
  ClipboardBlocks().clear();
  g_clipboard_written = true;
}
bool SetClipboardData(UINT format, const void* data, size_t size) {
  const std::lock_guard<std::mutex> lock(g_clipboard_lock);
  const auto* bytes = static_cast<const uint8_t*>(data);
  ClipboardBlocks()[format] = std::vector<uint8_t>(bytes, bytes + size);
  g_clipboard_written = true;
  return true;
}
size_t GetClipboardDataSize(UINT format) {
  const std::lock_guard<std::mutex> lock(g_clipboard_lock);
  const auto found = ClipboardBlocks().find(format);
  return found == ClipboardBlocks().end() ? 0 : found->second.size();
}
// Copies at most capacity bytes and answers how many: 10 stored bytes with a capacity of 4 give 4.
// GetClipboardDataSize tells the full size beforehand; a missing format answers 0.
size_t GetClipboardData(UINT format, void* out, size_t capacity) {
  const std::lock_guard<std::mutex> lock(g_clipboard_lock);
  const auto found = ClipboardBlocks().find(format);
  if (found == ClipboardBlocks().end()) return 0;
  const size_t count = std::min(capacity, found->second.size());
  std::copy_n(found->second.begin(), count, static_cast<uint8_t*>(out));
  return count;
}
UINT RegisterClipboardFormat(const std::wstring& name) {
  const std::lock_guard<std::mutex> lock(g_clipboard_lock);
  auto& formats = ClipboardFormats();
  const auto found = formats.find(name);
  if (found != formats.end()) return found->second;
  // Names are never removed, so their count is a free number: the first becomes 0xC000, the second
  // 0xC001. Asking for a known name answers its earlier number.
  const UINT format = 0xC000u + static_cast<UINT>(formats.size());
  formats[name] = format;
  return format;
}
std::wstring ClipboardFormatName(UINT format) {
  const std::lock_guard<std::mutex> lock(g_clipboard_lock);
  for (const auto& [name, registered] : ClipboardFormats())
    if (registered == format) return name;
  return std::wstring();
}
void SetClipboardOpenFails(bool fail) {
  const std::lock_guard<std::mutex> lock(g_clipboard_lock);
  g_clipboard_open_fails = fail;
}

// ---- Documents, views, frames ----

Document::~Document() = default;

void Document::AddView(View* view) { views_.push_back(view); }

void Document::RemoveView(View* view) {
  views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
  // The last view to leave deletes an auto_delete document, so a caller must not use the document
  // after this call.
  if (views_.empty() && auto_delete) delete this;
}

View::~View() {
  if (document_ != nullptr) {
    // Reached with a document only when the window was not destroyed through OnDestroyWindow
    // before. The field is cleared first, so the view leaves its document once on either path.
    Document* document = document_;
    document_ = nullptr;
    document->RemoveView(this);
  }
}

bool View::CreateView(Wnd* parent, int id, const Rect& rect, bool visible, const CreateContext& context) {
  if (!CreateWindowAt(parent, id, rect, visible)) return false;
  frame_ = context.frame;
  document_ = context.document;
  if (document_ != nullptr) document_->AddView(this);
  return true;
}

LRESULT View::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITIALUPDATE) {
    OnInitialUpdate();
    return 0;
  }
  return Wnd::WindowProc(message, wparam, lparam);
}

void View::OnDestroyWindow() {
  if (document_ != nullptr) {
    Document* document = document_;
    document_ = nullptr;
    document->RemoveView(this);
  }
}

bool FormView::CreateForm(Wnd* parent, int id, const Rect& rect, bool visible, const CreateContext& context) {
  if (!CreateView(parent, id, rect, visible, context)) return false;
  // A template that is not registered is no failure: the view is created without controls.
  if (const FormTemplate* form = FindTemplate(template_id_)) CreateControlsFromTemplate(*form);
  return true;
}

void SendMessageToDescendants(Wnd* window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The list is taken again after each child handled the message: children created by a
  // handler get the message too.
  for (size_t i = 0; i < window->Children().size(); ++i) {
    Wnd* child = window->Children()[i];
    SendMessage(child, message, wparam, lparam);
    // The handler may have destroyed or moved the child. Comparing the pointer with the list,
    // without following it, shows whether it is still in place before its own children are
    // visited.
    if (i < window->Children().size() && window->Children()[i] == child)
      SendMessageToDescendants(child, message, wparam, lparam);
  }
}

void FrameWnd::InitialUpdateFrame() { SendMessageToDescendants(this, WM_INITIALUPDATE, 0, 0); }

// ---- Dialogs ----

Dialog::~Dialog() = default;

void Dialog::SetTitle(const std::wstring& title) { title_ = title; }

bool Dialog::OnCommand(int id, int code) {
  if (code != BN_CLICKED) return false;
  if (id == IDOK) {
    OnOK();
    return true;
  }
  if (id == IDCANCEL) {
    OnCancel();
    return true;
  }
  return false;
}

void Dialog::EndDialog(int result) {
  // The first result wins; later calls change nothing until DoModal starts the dialog again.
  if (ended_) return;
  ended_ = true;
  result_ = result;
}

void SetModalHook(ModalHook hook) {
  const std::lock_guard<std::mutex> lock(g_modal_lock);
  g_modal_hook = std::move(hook);
}

void SetFrontEnd(FrontEnd* front_end) {
  const std::lock_guard<std::mutex> lock(g_modal_lock);
  g_front_end = front_end;
  g_front_end_set = front_end != nullptr;
  // Setting null also clears this mark, so the next dialog may try to load the front end beside
  // this library.
  g_front_end_tried = g_front_end_set;
}

namespace {
// A front end set by the program is used as it is; the one loaded here only while a display
// is usable.
// The display is probed each time, before any toolkit starts: a display that is named but
// does not answer means no front end.
FrontEnd* CurrentFrontEnd() {
  // Held through the probe and the load, so two threads cannot load the front end twice. Neither
  // the factory nor CanShow may call back into functions that take this lock.
  const std::lock_guard<std::mutex> lock(g_modal_lock);
  if (g_front_end_set) return g_front_end;
  if (std::getenv("ZAV_NO_GUI_MODE") != nullptr) return nullptr;
  const std::string platform = ProbeDisplay(CurrentDisplayEnvironment());
  if (!g_front_end_tried) {
    // With no display answering, loading goes on only if the program has Qt in the process
    // already. Returning before the mark is set lets a later call try again once a display
    // answers.
    if (platform.empty() && !QtLoaded()) return nullptr;
    g_front_end_tried = true;
    g_front_end = LoadFrontEnd();
  }
  return g_front_end != nullptr && g_front_end->CanShow(platform) ? g_front_end : nullptr;
}
ModalHook CurrentHook() {
  const std::lock_guard<std::mutex> lock(g_modal_lock);
  return g_modal_hook;
}
}  // namespace

bool CanRunModal() { return CurrentHook() != nullptr || CurrentFrontEnd() != nullptr; }

FrontEnd* ActiveFrontEnd() { return CurrentFrontEnd(); }

void FinishModal(Dialog& dialog) {
  // A dialog that ended still handles what its workers send until they are done.
  while (dialog.ModalBusy()) {
    if (PumpSentMessages() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // OnCancel may be overridden and leave the dialog open; the next line then ends it, so DoModal
  // always has a result.
  if (!dialog.Ended()) dialog.OnCancel();
  if (!dialog.Ended()) dialog.EndDialog(IDCANCEL);
}

namespace {
std::mutex g_menu_lock;
PopupMenuHook g_menu_hook;
}  // namespace

void SetPopupMenuHook(PopupMenuHook hook) {
  const std::lock_guard<std::mutex> lock(g_menu_lock);
  g_menu_hook = std::move(hook);
}

int TrackPopupMenu(const std::vector<MenuItem>& items, Wnd* owner) {
  PopupMenuHook hook;
  {
    const std::lock_guard<std::mutex> lock(g_menu_lock);
    hook = g_menu_hook;
  }
  if (hook) return hook(items, owner);
  FrontEnd* front_end = CurrentFrontEnd();
  // Without a hook or a front end the answer is 0.
  return front_end != nullptr ? front_end->TrackPopupMenu(items, owner) : 0;
}

int Dialog::DoModal() {
  const ModalHook hook = CurrentHook();
  // A hook takes precedence, and then no display is probed and no front end loaded.
  FrontEnd* front_end = hook ? nullptr : CurrentFrontEnd();
  if (!hook && front_end == nullptr) return -1;
  // Reset on each run, so the same dialog object can be shown again.
  ended_ = false;
  result_ = 0;
  const FormTemplate* form = FindTemplate(template_id_);
  const Rect rect = form != nullptr ? MapDialogRect(0, 0, form->cx, form->cy) : Rect{};
  CreateWindowAt(nullptr, 0, rect, true);
  if (form != nullptr) CreateControlsFromTemplate(*form);
  // When OnInitDialog answers false the loop is skipped, but FinishModal still runs: a result
  // already set with EndDialog stays, otherwise the dialog is cancelled.
  if (OnInitDialog()) {
    SendMessageToDescendants(this, WM_PAINT, 0, 0);
    if (hook) {
      hook(*this);
    } else {
      front_end->RunModal(*this);
    }
  }
  FinishModal(*this);
  DestroyWindow();
  // Read after DestroyWindow, so a dialog run here must not be one that deletes itself through
  // auto_delete_.
  return result_;
}

int SizingEdgeOf(bool left, bool right, bool top, bool bottom) {
  // Left wins over right, and top over bottom. Right with bottom gives column 2 and row 2,
  // WMSZ_BOTTOMRIGHT.
  const int horizontal = left ? 1 : right ? 2 : 0;
  const int vertical = top ? 1 : bottom ? 2 : 0;
  // Rows: no vertical edge, top, bottom; columns: no horizontal edge, left, right.
  static constexpr int kEdges[3][3] = {{WMSZ_NONE, WMSZ_LEFT, WMSZ_RIGHT},
                                       {WMSZ_TOP, WMSZ_TOPLEFT, WMSZ_TOPRIGHT},
                                       {WMSZ_BOTTOM, WMSZ_BOTTOMLEFT, WMSZ_BOTTOMRIGHT}};
  return kEdges[vertical][horizontal];
}

bool SplitterWnd::CreateStatic(Wnd* parent, int rows, int columns, int id, bool visible) {
  if (rows < 1 || rows > 16 || columns != 1 || IsCreated()) return false;
  rows_.assign(static_cast<size_t>(rows), Row{});
  // Created with an empty rectangle: rows get their heights only when RecalcLayout runs after the
  // splitter has a size.
  return CreateWindowAt(parent, id, Rect{}, visible);
}

Wnd* SplitterWnd::GetPane(int row, int column) const {
  if (row < 0 || row >= RowCount() || column != 0) return nullptr;
  return GetDlgItem(IdFromRowCol(row, column));
}

// Only stores the wishes, negative ones as 0; the row heights change at the next RecalcLayout.
void SplitterWnd::SetRowInfo(int row, int ideal, int minimum) {
  if (row < 0 || row >= RowCount()) return;
  rows_[static_cast<size_t>(row)].ideal = std::max(0, ideal);
  rows_[static_cast<size_t>(row)].minimum = std::max(0, minimum);
}

void SplitterWnd::GetRowInfo(int row, int* current, int* minimum) const {
  const bool known = row >= 0 && row < RowCount();
  if (current != nullptr) *current = known ? rows_[static_cast<size_t>(row)].current : 0;
  if (minimum != nullptr) *minimum = known ? rows_[static_cast<size_t>(row)].minimum : 0;
}

int SplitterWnd::IdealRowHeight(int row) const {
  return row >= 0 && row < RowCount() ? rows_[static_cast<size_t>(row)].ideal : 0;
}

void SplitterWnd::RecalcLayout() {
  const int count = RowCount();
  if (count == 0) return;
  const Rect client = GetClientRect();
  int remaining = std::max(0, client.Height() - (count - 1) * kBarHeight);
  for (int i = 0; i < count; ++i) {
    Row& row = rows_[static_cast<size_t>(i)];
    if (i == count - 1) {
      row.current = remaining;
      break;
    }
    // Room is kept for the minimums of the rows below; a row short of room keeps its own
    // minimum while the window has that much.
    int below = 0;
    for (int j = i + 1; j < count; ++j) below += rows_[static_cast<size_t>(j)].minimum;
    // With 300 pixels besides the bars, ideals of 200 and minimums of 50, 50 and 80, row 0 gets
    // min(200, 300 - 130) = 170, row 1 gets min(200, 130 - 80) = 50, and the last row keeps 80.
    int height = std::min(row.ideal, remaining - below);
    // Rows further up are served first when room is short: 100 pixels with those minimums give 50,
    // 50 and 0.
    height = std::max(height, std::min(row.minimum, remaining));
    row.current = std::clamp(height, 0, remaining);
    remaining -= row.current;
  }
  // A second pass, because each pane's top depends on the final heights of the rows above it. A
  // row without a pane keeps its space.
  for (int i = 0; i < count; ++i) {
    Wnd* pane = GetPane(i, 0);
    if (pane == nullptr) continue;
    const int top = RowTop(i), height = rows_[static_cast<size_t>(i)].current;
    pane->MoveWindow(Rect{0, top, client.Width(), top + height});
    SendMessage(pane, WM_SIZE, SIZE_RESTORED, MakePointLParam(client.Width(), height));
  }
}

int SplitterWnd::RowTop(int row) const {
  int top = 0;
  for (int i = 0; i < row; ++i) top += rows_[static_cast<size_t>(i)].current + kBarHeight;
  return top;
}

Rect SplitterWnd::BarRect(int row) const {
  // The last row has no bar below it, so it answers an empty rectangle.
  if (row < 0 || row + 1 >= RowCount()) return Rect{};
  const int top = RowTop(row) + rows_[static_cast<size_t>(row)].current;
  return Rect{0, top, GetClientRect().Width(), top + kBarHeight};
}

int SplitterWnd::LeastBarTop(int row) const { return RowTop(row) + rows_[static_cast<size_t>(row)].minimum; }

int SplitterWnd::GreatestBarTop(int row) const {
  const Row& next = rows_[static_cast<size_t>(row) + 1];
  // The bar may go down until the row below has only its minimum left: a row starting at 200, 100
  // high with minimum 30, allows 270 less the bar's height. The row must have another one below
  // it.
  const int greatest = RowTop(row + 1) + next.current - next.minimum - kBarHeight;
  // Rows squeezed below their minimums: the bar stays where it is.
  return std::max(greatest, std::min(LeastBarTop(row), BarRect(row).top));
}

LRESULT SplitterWnd::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  const int y = PointY(lparam);
  switch (message) {
    case WM_LBUTTONDOWN:
      for (int row = 0; row + 1 < RowCount(); ++row) {
        const Rect bar = BarRect(row);
        if (y < bar.top || y >= bar.bottom) continue;
        tracked_bar_ = row;
        tracked_top_ = bar.top;
        // Remembers where on the bar it was grabbed, so the bar does not jump to the pointer at
        // the first move.
        grab_offset_ = y - bar.top;
        SetCapture(this);
        return 0;
      }
      return 0;
    case WM_MOUSEMOVE:
      if (tracked_bar_ >= 0) {
        // A row already below its minimum may keep its bar where it is. GreatestBarTop never
        // answers less than this value, which std::clamp needs for its bounds.
        const int least = std::min(LeastBarTop(tracked_bar_), BarRect(tracked_bar_).top);
        // Only the tracked position moves during a drag; the rows change when the button is
        // released.
        tracked_top_ = std::clamp(y - grab_offset_, least, GreatestBarTop(tracked_bar_));
      }
      return 0;
    case WM_LBUTTONUP: {
      if (tracked_bar_ < 0) return 0;
      const int row = tracked_bar_;
      // Takes the release point through the same limits as a move, and must run before
      // tracked_bar_ is cleared, as a move without a tracked bar does nothing.
      WindowProc(WM_MOUSEMOVE, MK_LBUTTON, lparam);
      tracked_bar_ = -1;
      if (GetCapture() == this) ReleaseCapture();
      // The row above takes the bar's new place; the row below gives up or gains as much.
      Row& above = rows_[static_cast<size_t>(row)];
      Row& below = rows_[static_cast<size_t>(row) + 1];
      // Rows of 100 and 60 with the bar moved down by 15 get ideals of 115 and 45, so their sum
      // stays the same.
      const int moved = tracked_top_ - BarRect(row).top;
      above.ideal = above.current + moved;
      below.ideal = std::max(0, below.current - moved);
      RecalcLayout();
      return 0;
    }
    default: return Wnd::WindowProc(message, wparam, lparam);
  }
}

}  // namespace winui
