// The window layer the interactive dialogs are written on: windows with numeric ids in a
// tree, dialog templates in dialog units, push buttons, check boxes, statics, edits, combo
// boxes and tab controls, form views with their document and frame, modal dialogs and
// messages sent between threads.
//
// It keeps the desktop's semantics where the dialogs depend on them: a change made by the
// program (a selection set, a tab chosen) sends no notification, a change made by the user
// does; setting an edit's text sends EN_CHANGE; a message sent from another thread waits
// until the window's own thread handled it inside its message loop; the frame's initial
// update reaches every descendant view; a document goes with its last view; a tooltip's
// text travels in an 80-character buffer.
//
// The module and this layer each allocate through their own operators: nothing allocated on
// one side is freed on the other. Whatever is handed back by value (texts, selections) is
// copied by inline code in the caller; containers change only inside the layer.
//
// Nothing here draws. A modal loop runs under the test driver (platform/testing/
// winui_test_driver.h) when one is installed, else under a front end that shows it (the Qt
// one, loaded when a display is usable), else it does not run: DoModal answers -1 at once.
#ifndef ZAV_WINUI_H
#define ZAV_WINUI_H

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if defined(__GNUC__)
#define WINUI_EXPORT __attribute__((visibility("default")))
#else
#define WINUI_EXPORT
#endif

namespace winui {

using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

// Messages.
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_INITIALUPDATE = 0x0364;
constexpr UINT WM_APP = 0x8000;

// A window's new client size (WM_SIZE): the size type in wparam, width and height in the
// low and high words of lparam.
constexpr WPARAM SIZE_RESTORED = 0, SIZE_MAXIMIZED = 2;
// The window edge the user drags (WM_SIZING's code), numbered as the desktop numbers them.
constexpr int WMSZ_NONE = 0, WMSZ_LEFT = 1, WMSZ_RIGHT = 2, WMSZ_TOP = 3, WMSZ_TOPLEFT = 4, WMSZ_TOPRIGHT = 5,
              WMSZ_BOTTOM = 6, WMSZ_BOTTOMLEFT = 7, WMSZ_BOTTOMRIGHT = 8;
// The edge code of a drag that moves the left or right edge (or neither) and the top or
// bottom edge (or neither): WMSZ_NONE when nothing moved.
WINUI_EXPORT int SizingEdgeOf(bool left, bool right, bool top, bool bottom);

// Command and notification codes.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int BN_CLICKED = 0;
constexpr int CBN_SELCHANGE = 1;
constexpr int CBN_SETFOCUS = 3;
constexpr int CBN_KILLFOCUS = 4;
constexpr int CBN_EDITCHANGE = 5;
constexpr int LBN_SELCHANGE = 1;
constexpr int LBN_DBLCLK = 2;
constexpr int EN_KILLFOCUS = 0x0200;
constexpr int EN_CHANGE = 0x0300;
constexpr int TCN_SELCHANGE = -551;
constexpr int TCN_SELCHANGING = -552;
constexpr int NM_CLICK = -2;
constexpr int NM_RCLICK = -5;
constexpr int LVN_COLUMNCLICK = -108;
constexpr int LVN_ITEMCHANGED = -101;
constexpr int LVN_MARQUEEBEGIN = -156;
constexpr int LVN_GETDISPINFOW = -177;
constexpr int TTN_NEEDTEXTA = -520;
constexpr int TTN_NEEDTEXTW = -530;
constexpr unsigned TTF_IDISHWND = 0x0001;
constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;
constexpr int CB_ERR = -1;
// Keys of a key chord: the capital letters by their code, and these.
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;

inline WPARAM MakeCommandWParam(int id, int code) {
  return static_cast<WPARAM>((static_cast<uint32_t>(code) << 16) | (static_cast<uint32_t>(id) & 0xFFFFu));
}
// Mouse messages: the buttons held in wparam, the point (client coordinates of the window
// the message is for) in lparam, each coordinate a signed 16-bit value.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
inline LPARAM MakePointLParam(int x, int y) {
  return static_cast<LPARAM>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) | static_cast<uint16_t>(x));
}
inline int PointX(LPARAM l) { return static_cast<int16_t>(static_cast<uint16_t>(l & 0xFFFF)); }
inline int PointY(LPARAM l) { return static_cast<int16_t>(static_cast<uint16_t>((l >> 16) & 0xFFFF)); }
// Scroll requests (WM_HSCROLL, WM_VSCROLL): the code in the low word of wparam, the thumb
// position in the high word, the bar's window in lparam.
constexpr int SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3, SB_THUMBPOSITION = 4,
              SB_THUMBTRACK = 5;

// A scroll request from one of the window's own bars (the horizontal and vertical bar's ids
// given): which bar, its code and the thumb position; false for any other message or bar.
struct ScrollRequest {
  bool vertical = false;
  int code = 0;
  int track = 0;
};
class Wnd;
WINUI_EXPORT bool ReadScrollRequest(const Wnd* window, UINT message, WPARAM wparam, LPARAM lparam, int horizontal_bar,
                                    int vertical_bar, ScrollRequest* request);

inline int CommandId(WPARAM w) { return static_cast<int>(w & 0xFFFFu); }
inline int CommandCode(WPARAM w) { return static_cast<int>((w >> 16) & 0xFFFFu); }

// System metrics the layer answers (pixels).
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
WINUI_EXPORT int GetSystemMetrics(int index);

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

// Dialog units to pixels: the dialog font's average character is 6 x 13 pixels, a
// horizontal unit a quarter of its width and a vertical unit an eighth of its height
// (rounded to nearest, as the desktop does).
constexpr int kBaseUnitX = 6;
constexpr int kBaseUnitY = 13;
WINUI_EXPORT Rect MapDialogRect(int x, int y, int cx, int cy);
// Width in pixels of a text in the dialog font (the layer's own metric: its average
// character for every character).
WINUI_EXPORT int TextWidth(const std::wstring& text);

// ---- Templates: what a dialog or form holds, in dialog units ----

enum class Kind {
  Window,
  Dialog,
  View,
  Frame,
  Button,
  CheckBox,
  Radio,
  GroupBox,
  Static,
  Edit,
  ComboList,
  ComboEdit,
  Tab,
  ListBox,
  ListView,
  Image,
  ScrollBar,
  Trackbar,
  Splitter
};

// A static drawn as a rectangle filled with the window-frame colour (black), no text.
constexpr uint32_t SS_BLACKRECT = 0x00000004;

struct ControlSpec {
  Kind kind;
  int id;  // -1: a static or group box that nothing addresses
  std::wstring text;
  int x, y, cx, cy;
  bool visible = true;
  uint32_t style = 0;  // the control's own style bits (SS_BLACKRECT)
};

struct FormTemplate {
  int id = 0;
  int cx = 0, cy = 0;
  std::wstring caption;
  std::vector<ControlSpec> controls;
};

// Templates are registered once by the module that owns them (its resources) and found by
// their number.
WINUI_EXPORT void RegisterTemplate(const FormTemplate& form);
WINUI_EXPORT const FormTemplate* FindTemplate(int id);

// Icons and cursors are pictures the module owns (its resources), registered once and found
// by their number: 0xAARRGGBB pixels row by row (alpha 0 is transparent), and for a cursor
// its hot spot.
struct Picture {
  int id = 0;
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  int hot_x = 0, hot_y = 0;
};
WINUI_EXPORT void RegisterPicture(const Picture& picture);
WINUI_EXPORT const Picture* FindPicture(int id);

// ---- Windows ----

struct NMHDR {
  class Wnd* hwndFrom = nullptr;
  uintptr_t idFrom = 0;
  int code = 0;
};

// The tooltip text request, wide and narrow forms: the text goes into szText (80
// characters with the terminator) or lpszText points at it.
struct ToolTipTextW {
  NMHDR hdr;
  const wchar_t* lpszText = nullptr;
  wchar_t szText[80] = {};
  unsigned uFlags = 0;
};
struct ToolTipTextA {
  NMHDR hdr;
  const char* lpszText = nullptr;
  char szText[80] = {};
  unsigned uFlags = 0;
};

// The thread's tooltip window: the widest line it wraps at and whether it was raised.
struct ToolTipWindow {
  int max_tip_width = -1;
  int raised = 0;
};
WINUI_EXPORT ToolTipWindow& ThreadToolTip();

class WINUI_EXPORT Wnd {
 public:
  explicit Wnd(Kind kind = Kind::Window) : kind_(kind) {}
  virtual ~Wnd();
  Wnd(const Wnd&) = delete;
  Wnd& operator=(const Wnd&) = delete;

  // Creates the window as a child of parent (null: a top-level window) on the calling
  // thread, which becomes the thread that handles its messages.
  bool CreateWindowAt(Wnd* parent, int id, const Rect& rect, bool visible);
  // Destroys the children, sends WM_DESTROY, leaves the parent; a window that deletes
  // itself (views, frames, controls made from a template) is then deleted.
  void DestroyWindow();
  bool IsCreated() const { return created_; }

  Kind kind() const { return kind_; }
  int GetDlgCtrlID() const { return id_; }
  Wnd* GetParent() const { return parent_; }
  const std::vector<Wnd*>& Children() const { return children_; }
  // A direct child with that id, or null.
  Wnd* GetDlgItem(int id) const;
  // The first window with that id among every descendant (depth first), or null.
  Wnd* FindDescendant(int id) const;
  std::thread::id OwnerThread() const { return owner_.load(); }
  // The thread alone; SetWindowThread also moves the messages already waiting.
  void AssignOwnerThread(std::thread::id thread) { owner_.store(thread); }

  virtual void SetWindowText(const std::wstring& text);
  // A combo's text is its edit field's, or its selected item's for a drop-down list.
  std::wstring GetWindowText() const { return text_; }
  void ShowWindow(int command);
  bool IsWindowVisible() const;  // this window and every parent visible
  bool IsVisibleFlag() const { return visible_; }
  void EnableWindow(bool enable) { enabled_ = enable; }
  bool IsWindowEnabled() const { return enabled_; }
  Rect GetWindowRect() const { return rect_; }  // in the parent's client coordinates
  Rect GetClientRect() const { return Rect{0, 0, rect_.Width(), rect_.Height()}; }
  void MoveWindow(const Rect& rect) { rect_ = rect; }
  // Z-order among the siblings (later siblings lie above earlier ones): to the top or the
  // bottom, position and size unchanged.
  void BringWindowToTop();
  void SendWindowToBottom();
  void EnableToolTips(bool enable) { tooltips_enabled_ = enable; }
  // The cursor shown over the window: a registered picture, 0 for the standard arrow.
  void SetCursorPicture(int picture) { cursor_ = picture; }
  int CursorPicture() const { return cursor_; }
  // The extended style bits (WS_EX_*); the layer only stores them.
  void SetExStyle(uint32_t style) { ex_style_ = style; }
  uint32_t GetExStyle() const { return ex_style_; }
  // The control's own style bits, from its template (a static's SS_BLACKRECT).
  void SetStyle(uint32_t style) { style_ = style; }
  uint32_t GetStyle() const { return style_; }
  bool ToolTipsEnabled() const { return tooltips_enabled_; }
  // Instantiates the template's controls as children (ids, texts, rectangles in pixels).
  void CreateControlsFromTemplate(const FormTemplate& form);

  // The window procedure. The default dispatches WM_COMMAND to OnCommand and WM_NOTIFY to
  // OnNotify.
  virtual LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam);
  virtual bool OnCommand(int id, int code) {
    (void)id;
    (void)code;
    return false;
  }
  virtual bool OnNotify(NMHDR* header, LRESULT* result) {
    (void)header;
    (void)result;
    return false;
  }
  // Sends a WM_COMMAND notification of this control to its parent.
  void NotifyParent(int code);
  // A key chord pressed in this window or a descendant, offered before anything handles it
  // (accelerators): answers whether the window took it.
  virtual bool PreTranslateKey(int key, bool control, bool shift) {
    (void)key;
    (void)control;
    (void)shift;
    return false;
  }

 protected:
  virtual void OnDestroyWindow() {}
  void SetAutoDelete(bool on) { auto_delete_ = on; }
  std::wstring text_;

 private:
  Kind kind_;
  int id_ = 0;
  Wnd* parent_ = nullptr;
  std::vector<Wnd*> children_;
  Rect rect_;
  bool visible_ = true;
  bool enabled_ = true;
  bool created_ = false;
  bool auto_delete_ = false;
  bool tooltips_enabled_ = false;
  int cursor_ = 0;
  uint32_t ex_style_ = 0;
  uint32_t style_ = 0;
  // Read by every thread that sends the window a message; moved while a front end shows it.
  std::atomic<std::thread::id> owner_{};
};

// The desktop's top-level windows (created with no parent): EnumWindows offers each, the most
// recently created first, until the callback answers false; answers whether it ran to the end.
using WNDENUMPROC = bool (*)(Wnd* window, LPARAM data);
WINUI_EXPORT bool EnumWindows(WNDENUMPROC proc, LPARAM data);
constexpr int GWL_EXSTYLE = -20;
constexpr uint32_t WS_EX_TOOLWINDOW = 0x00000080;
// GWL_EXSTYLE only; any other index answers 0.
WINUI_EXPORT int32_t GetWindowLongW(const Wnd* window, int index);
// The thread that handles the window's messages.
WINUI_EXPORT std::thread::id GetWindowThreadProcessId(const Wnd* window);

// Offers a key chord pressed in the window to it and then to each parent in turn, until one
// takes it; answers whether one did.
WINUI_EXPORT bool TranslateKeyChord(Wnd* window, int key, bool control, bool shift);

// Sends a message and answers the window procedure's result. From another thread than the
// window's own, the message waits in that thread's queue until its message loop takes it;
// the sender blocks until then.
WINUI_EXPORT LRESULT SendMessage(Wnd* window, UINT message, WPARAM wparam, LPARAM lparam);
// Handles the messages other threads sent to the calling thread's windows; answers how many.
WINUI_EXPORT int PumpSentMessages();
// Makes the thread handle the messages of the window and its descendants from now on: the
// messages already waiting for them go to that thread's queue.
WINUI_EXPORT void SetWindowThread(Wnd* root, std::thread::id thread);
// Called (on the sending thread) each time a message is queued for that thread, so an event
// loop that is not the layer's learns it has messages to handle; null: none.
WINUI_EXPORT void SetSentMessageWaker(std::thread::id thread, std::function<void()> waker);
// The window layer's loop: handles the messages sent to the calling thread's windows until
// done answers true; it looks again each time a message is queued and after WakeMessageLoops.
WINUI_EXPORT void WaitSentMessagesUntil(const std::function<bool()>& done);
WINUI_EXPORT void WakeMessageLoops();
// How many sent messages wait for that thread's loop.
WINUI_EXPORT int CountSentMessages(std::thread::id thread);
// Called with every window about to be destroyed, before its children go and before its
// WM_DESTROY, on the thread that destroys it (a front end drops the window's widget there);
// null: none.
using DestroyListener = void (*)(Wnd* window);
WINUI_EXPORT void SetDestroyListener(DestroyListener listener);

class WINUI_EXPORT Button : public Wnd {
 public:
  explicit Button(Kind kind = Kind::Button) : Wnd(kind) {}
  int GetCheck() const { return checked_; }
  void SetCheck(int state) { checked_ = state; }  // sends nothing
  // An icon button shows a registered picture instead of its text (0: none).
  void SetImage(int picture) { image_ = picture; }
  int GetImage() const { return image_; }

 private:
  int checked_ = 0;
  int image_ = 0;
};

// An edit control. Setting its text sends EN_CHANGE to the parent, as the desktop does
// whoever sets it.
class WINUI_EXPORT Edit : public Wnd {
 public:
  Edit() : Wnd(Kind::Edit) {}
  void SetWindowText(const std::wstring& text) override;
  void SetSel(int start, int end) {
    sel_start_ = start;
    sel_end_ = end;
  }
  int SelStart() const { return sel_start_; }
  int SelEnd() const { return sel_end_; }
  int caret_scrolls = 0;  // EM_SCROLLCARET count

 private:
  int sel_start_ = 0, sel_end_ = 0;
};

// A combo box, drop-down list (Kind::ComboList) or with an edit field (Kind::ComboEdit).
// Programmatic changes send nothing; the user's selection sends CBN_SELCHANGE, typing
// CBN_EDITCHANGE.
class WINUI_EXPORT ComboBox : public Wnd {
 public:
  explicit ComboBox(Kind kind = Kind::ComboList) : Wnd(kind) {}
  void ResetContent();
  int AddString(const std::wstring& text);
  int InsertString(int index, const std::wstring& text);  // -1 appends
  int DeleteString(int index);                            // answers the count left, or CB_ERR
  int GetCount() const { return static_cast<int>(items_.size()); }
  int GetCurSel() const { return selection_; }
  int SetCurSel(int index);  // -1 clears; an edit field takes the item's text
  std::wstring GetLBText(int index) const {
    return index < 0 || index >= GetCount() ? std::wstring() : items_[static_cast<size_t>(index)];
  }
  void SetWindowText(const std::wstring& text) override;
  void SetEditSel(int start, int end) {
    edit_sel_start_ = start;
    edit_sel_end_ = end;
  }
  int EditSelStart() const { return edit_sel_start_; }
  int GetDroppedWidth() const { return dropped_width_; }
  int SetDroppedWidth(int width) {
    dropped_width_ = width;
    return width;
  }
  int GetItemHeight() const { return 13; }
  // Height of the drop-down list: the template's height less the field's.
  int ListHeight() const { return GetWindowRect().Height() - 14; }

  // What the user does.
  void UserSelect(int index);
  void UserType(const std::wstring& text);

 private:
  std::vector<std::wstring> items_;
  int selection_ = -1;
  int edit_sel_start_ = 0, edit_sel_end_ = 0;
  int dropped_width_ = 0;
};

// A list box with extended selection. Selections the program makes send nothing; the user's
// selection sends LBN_SELCHANGE, a double click LBN_DBLCLK.
class WINUI_EXPORT ListBox : public Wnd {
 public:
  ListBox() : Wnd(Kind::ListBox) {}
  void ResetContent();
  int AddString(const std::wstring& text) { return InsertString(-1, text); }
  int InsertString(int index, const std::wstring& text);  // -1 appends
  int DeleteString(int index);                            // answers the count left, or CB_ERR
  int GetCount() const { return static_cast<int>(items_.size()); }
  std::wstring GetText(int index) const {
    return index < 0 || index >= GetCount() ? std::wstring() : items_[static_cast<size_t>(index)];
  }
  // index -1: every item.
  void SetSel(int index, bool select);
  bool GetSel(int index) const;
  std::vector<int> GetSelItems() const {
    std::vector<int> items;
    for (int i = 0; i < GetCount(); ++i) {
      if (selected_[static_cast<size_t>(i)]) items.push_back(i);
    }
    return items;
  }
  int GetCaretIndex() const { return caret_; }
  void SetCaretIndex(int index) { caret_ = index; }

  // What the user does: a new selection of the given items (the last one gets the caret),
  // a double click.
  void UserSelect(const std::vector<int>& indices);
  void UserDoubleClick(int index);

 private:
  std::vector<std::wstring> items_;
  std::vector<bool> selected_;
  int caret_ = 0;
};

class WINUI_EXPORT TabCtrl : public Wnd {
 public:
  TabCtrl() : Wnd(Kind::Tab) {}
  int InsertItem(int index, const std::wstring& title);
  int GetItemCount() const { return static_cast<int>(titles_.size()); }
  std::wstring GetItemText(int index) const {
    return index < 0 || index >= GetItemCount() ? std::wstring() : titles_[static_cast<size_t>(index)];
  }
  int GetCurSel() const { return selection_; }
  int SetCurSel(int index);  // sends nothing; answers the previous selection
  void DeleteAllItems();
  // The user picks a tab: TCN_SELCHANGING, then the selection, then TCN_SELCHANGE.
  void UserSelect(int index);

 private:
  std::vector<std::wstring> titles_;
  int selection_ = -1;
};

// A report list in owner-data form: it keeps its columns, its item count and the items'
// selection, and asks its parent for every cell text it shows (LVN_GETDISPINFOW). A click
// on a header sends LVN_COLUMNCLICK; the user's selection sends nothing, a click NM_CLICK.
struct NMLVDISPINFOW {
  NMHDR hdr;
  int item = 0;
  int subitem = 0;
  wchar_t* text = nullptr;  // the list's buffer
  int text_max = 0;         // its size in characters, the terminator included
};
struct NMLISTVIEW {
  NMHDR hdr;
  int item = -1;
  int subitem = 0;
  int action_x = 0, action_y = 0;  // the pointer, in the list's client coordinates
};

class WINUI_EXPORT ListCtrl : public Wnd {
 public:
  static constexpr int kRowHeight = 17;
  static constexpr int kHeaderHeight = 20;
  static constexpr int kTextBuffer = 260;
  ListCtrl() : Wnd(Kind::ListView) {}
  int InsertColumn(int position, const std::wstring& title, int width);
  void DeleteColumn(int position);
  int GetColumnCount() const { return static_cast<int>(titles_.size()); }
  std::wstring GetColumnTitle(int position) const {
    return position < 0 || position >= GetColumnCount() ? std::wstring() : titles_[static_cast<size_t>(position)];
  }
  int GetColumnWidth(int position) const {
    return position < 0 || position >= GetColumnCount() ? 0 : widths_[static_cast<size_t>(position)];
  }
  void SetColumnWidth(int position, int width);
  bool header_hidden = true;

  // Item states beyond the new count are dropped; the view does not scroll.
  void SetItemCount(int count);
  int GetItemCount() const { return static_cast<int>(selected_.size()); }
  bool GetItemSelected(int item) const {
    return item >= 0 && item < GetItemCount() && selected_[static_cast<size_t>(item)];
  }
  void SetItemSelected(int item, bool selected);
  int GetSelectedCount() const;
  int focused_item = -1;
  // The cell text as the parent hands it over, through a buffer of kTextBuffer characters.
  std::wstring GetItemText(int item, int subitem) const {
    wchar_t buffer[kTextBuffer] = {};
    FillItemText(item, subitem, buffer, kTextBuffer);
    return buffer;
  }

  // Scrolling: the first item shown and how many fit the window.
  int GetTopIndex() const { return top_index_; }
  int RowsPerPage() const;
  // Whether the view is scrolled as far down as it goes.
  bool AtBottom() const { return top_index_ >= std::max(0, GetItemCount() - RowsPerPage()); }
  void EnsureVisible(int item);
  void Scroll(int rows);

  // What the user does: a header click, a selection of these items, a click on an item.
  void UserClickHeader(int position);
  void UserSelect(const std::vector<int>& items);
  void UserClick(int item, bool right_button = false);
  // A click at a point of an item (x from the list's left edge).
  void UserClickAt(int item, int x, int y);
  // A marquee drag: LVN_MARQUEEBEGIN at its start point, then for each move the new
  // selection and an LVN_ITEMCHANGED with the pointer where it is; a click ends it.
  void UserMarqueeBegin(int x, int y);
  void UserMarqueeMove(int x, int y, const std::vector<int>& items);

 private:
  void FillItemText(int item, int subitem, wchar_t* buffer, int size) const;
  void Notify(int code, int item, int subitem, int x = 0, int y = 0);
  std::vector<std::wstring> titles_;
  std::vector<int> widths_;
  std::vector<bool> selected_;
  int top_index_ = 0;
};

// A scroll bar: its range, page and position as the program sets them (nothing is sent).
class WINUI_EXPORT ScrollBar : public Wnd {
 public:
  ScrollBar() : Wnd(Kind::ScrollBar) {}
  void SetScrollInfo(int min, int max, int page) {
    min_ = min;
    max_ = max;
    page_ = page;
  }
  int Min() const { return min_; }
  int Max() const { return max_; }
  int Page() const { return page_; }
  // The highest position the bar reaches: max - page + 1.
  int Limit() const { return std::max(min_, max_ - page_ + 1); }
  int GetScrollPos() const { return pos_; }
  void SetScrollPos(int pos) { pos_ = pos; }

 private:
  int min_ = 0, max_ = 0, page_ = 0, pos_ = 0;
};

// A trackbar: its range and position as the program sets them (nothing is sent); the user's
// drag sends WM_HSCROLL (SB_THUMBTRACK with the position) to the parent.
class WINUI_EXPORT Trackbar : public Wnd {
 public:
  Trackbar() : Wnd(Kind::Trackbar) {}
  void SetRange(int min, int max) {
    min_ = min;
    max_ = std::max(min, max);
    pos_ = std::clamp(pos_, min_, max_);
  }
  int GetRangeMin() const { return min_; }
  int GetRangeMax() const { return max_; }
  int GetPos() const { return pos_; }
  void SetPos(int pos) { pos_ = std::clamp(pos, min_, max_); }
  void UserSetPos(int pos);

 private:
  int min_ = 0, max_ = 100, pos_ = 0;
};

// The window that receives every mouse message while it holds the capture (null: none).
WINUI_EXPORT Wnd* GetCapture();
WINUI_EXPORT void SetCapture(Wnd* window);
WINUI_EXPORT void ReleaseCapture();

// A picture the program composed (0xRRGGBB pixels, row by row), shown stretched to the
// window.
class WINUI_EXPORT ImageView : public Wnd {
 public:
  ImageView() : Wnd(Kind::Image) {}
  void SetPixels(int width, int height, std::vector<uint32_t> pixels);
  int PixelWidth() const { return width_; }
  int PixelHeight() const { return height_; }
  uint32_t Pixel(int x, int y) const {
    return x < 0 || y < 0 || x >= width_ || y >= height_ ? 0 : pixels_[static_cast<size_t>(y) * width_ + x];
  }
  // The pixels in place, for a program that redraws a part of the picture; it calls
  // PixelsChanged afterwards.
  uint32_t* MutablePixels() { return pixels_.data(); }
  void PixelsChanged() { ++version_; }
  // Counts the changes, so a front end shows a picture again only after one.
  uint64_t Version() const { return version_; }
  // A dotted red rectangle drawn over the picture, in window pixels: from (left, top) to
  // (right, bottom), the right and bottom edges excluded (none when not shown).
  void SetOutline(bool shown, const Rect& rect) {
    outline_shown_ = shown;
    outline_ = shown ? rect : Rect{};
  }
  bool HasOutline() const { return outline_shown_; }
  Rect Outline() const { return outline_; }

 private:
  int width_ = 0, height_ = 0;
  std::vector<uint32_t> pixels_;
  uint64_t version_ = 0;
  bool outline_shown_ = false;
  Rect outline_;
};

// The process's clipboard: one block of bytes per format, replaced as a whole. A test can
// make the next opens fail as a desktop's busy clipboard does.
constexpr UINT CF_DIB = 8;
constexpr UINT CF_UNICODETEXT = 13;
WINUI_EXPORT bool OpenClipboard();
WINUI_EXPORT void CloseClipboard();
WINUI_EXPORT void EmptyClipboard();
WINUI_EXPORT bool SetClipboardData(UINT format, const void* data, size_t size);
// The block's size in bytes, 0 when the format is not there.
WINUI_EXPORT size_t GetClipboardDataSize(UINT format);
// Copies at most capacity bytes of the block; answers how many were copied.
WINUI_EXPORT size_t GetClipboardData(UINT format, void* out, size_t capacity);
WINUI_EXPORT UINT RegisterClipboardFormat(const std::wstring& name);
WINUI_EXPORT void SetClipboardOpenFails(bool fail);
// The name a format was registered under (empty for the standard formats).
WINUI_EXPORT std::wstring ClipboardFormatName(UINT format);
// The desktop's clipboard, where a front end has one: the blocks written are published to it
// when the clipboard closes, and each open takes the desktop's contents when another program
// put them there (fetch answers false when the clipboard still holds what was published).
using ClipboardContents = std::map<UINT, std::vector<uint8_t>>;
struct ClipboardBridge {
  std::function<void(const ClipboardContents&)> publish;
  std::function<bool(ClipboardContents*)> fetch;
};
WINUI_EXPORT void SetClipboardBridge(ClipboardBridge bridge);

// ---- Documents, views and frames ----

class View;

// A document shared by the views of one window; deleted with its last view when it deletes
// itself (the default).
class WINUI_EXPORT Document {
 public:
  virtual ~Document();
  void AddView(View* view);
  void RemoveView(View* view);
  const std::vector<View*>& Views() const { return views_; }
  bool auto_delete = true;
  virtual bool IsModified() { return modified_; }
  virtual void SetModifiedFlag(bool modified) { modified_ = modified; }
  virtual void DeleteContents() {}
  // The class library's save prompt: answers true (continue) without a prompt to show.
  virtual bool SaveModified() { return true; }

 private:
  std::vector<View*> views_;
  bool modified_ = false;
};

class FrameWnd;

// What a new view is created with.
struct CreateContext {
  Document* document = nullptr;
  FrameWnd* frame = nullptr;
};

class WINUI_EXPORT View : public Wnd {
 public:
  View() : Wnd(Kind::View) { SetAutoDelete(true); }
  ~View() override;
  bool CreateView(Wnd* parent, int id, const Rect& rect, bool visible, const CreateContext& context);
  Document* GetDocument() const { return document_; }
  FrameWnd* GetParentFrame() const { return frame_; }
  virtual void OnInitialUpdate() {}
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

 protected:
  void OnDestroyWindow() override;

 private:
  Document* document_ = nullptr;
  FrameWnd* frame_ = nullptr;
};

// A view whose controls come from a form template.
class WINUI_EXPORT FormView : public View {
 public:
  explicit FormView(int template_id) : template_id_(template_id) {}
  int TemplateId() const { return template_id_; }
  bool CreateForm(Wnd* parent, int id, const Rect& rect, bool visible, const CreateContext& context);
  // The form's controls already show the program's values: nothing to exchange.
  bool UpdateData(bool save) {
    (void)save;
    return true;
  }
  void SetScaleToFitSize(int cx, int cy) {
    fit_cx = cx;
    fit_cy = cy;
  }
  int fit_cx = 0, fit_cy = 0;

 private:
  int template_id_;
};

// A frame holding views; it deletes itself when destroyed.
class WINUI_EXPORT FrameWnd : public Wnd {
 public:
  FrameWnd() : Wnd(Kind::Frame) { SetAutoDelete(true); }
  // Sends WM_INITIALUPDATE to every descendant view: each window first, then its
  // children as they are after it handled the message.
  void InitialUpdateFrame();
};

// Sends a message to every descendant, parents before their children.
WINUI_EXPORT void SendMessageToDescendants(Wnd* window, UINT message, WPARAM wparam, LPARAM lparam);

// ---- Splitter windows ----

// A window split into rows, one pane each, with a bar between two rows that the user drags
// to move the split. The rows are fixed at creation (one column). Each row but the last gets
// its ideal height while there is room, the last row the rest; a row keeps its minimum while
// the window has room for it. The panes are the splitter's children with the ids
// IdFromRowCol gives; every layout moves them and sends each one WM_SIZE with its new size.
// A drag is tracked on the bar's own line and moves the split when the button is released.
// Like a frame, it deletes itself when destroyed.
class WINUI_EXPORT SplitterWnd : public Wnd {
 public:
  static constexpr int kFirstPaneId = 0xE900;
  // The bar between two rows and the least height a row keeps unless set otherwise.
  static constexpr int kBarHeight = 7;
  static constexpr int kDefaultRowMinimum = 10;
  SplitterWnd() : Wnd(Kind::Splitter) { SetAutoDelete(true); }
  // rows rows of one column; false (nothing made) for anything else.
  bool CreateStatic(Wnd* parent, int rows, int columns, int id, bool visible);
  int RowCount() const { return static_cast<int>(rows_.size()); }
  static int IdFromRowCol(int row, int column) { return kFirstPaneId + 16 * row + column; }
  // The pane of a row (null when none was made there).
  Wnd* GetPane(int row, int column) const;
  void SetRowInfo(int row, int ideal, int minimum);
  // The row's height in the last layout and its minimum.
  void GetRowInfo(int row, int* current, int* minimum) const;
  int IdealRowHeight(int row) const;
  // Lays the panes out in the splitter's client area (after it was moved or sized).
  void RecalcLayout();
  // The bar below a row, in the splitter's client coordinates.
  Rect BarRect(int row) const;
  // While the user drags a bar: that bar's row and where its top would go; -1 otherwise.
  int TrackedBar() const { return tracked_bar_; }
  int TrackedBarTop() const { return tracked_top_; }
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  struct Row {
    int ideal = 0, minimum = kDefaultRowMinimum, current = 0;
  };
  // The top of a row in the last layout.
  int RowTop(int row) const;
  // The range the top of the bar below a row may be dragged within.
  int LeastBarTop(int row) const;
  int GreatestBarTop(int row) const;
  std::vector<Row> rows_;
  int tracked_bar_ = -1, tracked_top_ = 0, grab_offset_ = 0;
};

// ---- Modal dialogs ----

class WINUI_EXPORT Dialog : public Wnd {
 public:
  explicit Dialog(int template_id) : Wnd(Kind::Dialog), template_id_(template_id) {}
  ~Dialog() override;
  int TemplateId() const { return template_id_; }
  // Runs the modal loop; answers the value given to EndDialog, or -1 when the dialog
  // cannot be shown (no test driver, no front end with a display). Once initialised, the
  // dialog's windows get their first WM_PAINT, parents first, before the loop runs.
  int DoModal();
  void EndDialog(int result);
  bool Ended() const { return ended_; }
  int ModalResult() const { return result_; }
  // While this answers true the dialog cannot be ended: a forced end waits.
  virtual bool ModalBusy() const { return false; }
  virtual bool OnInitDialog() { return true; }
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  bool OnCommand(int id, int code) override;
  const std::wstring& Title() const { return title_; }
  void SetTitle(const std::wstring& title);
  // Whether the user may resize the dialog (a sizing border), and its least window size.
  virtual bool UserResizable(int* min_width, int* min_height) const {
    (void)min_width;
    (void)min_height;
    return false;
  }
  // The user gave the window of a resizable dialog a new size (maximized: by its maximize
  // box); the dialog applies it and runs its resize rules.
  // edge: the WMSZ_ code of the edge or corner the user dragged, WMSZ_NONE when not known.
  virtual void OnUserResize(int width, int height, int edge, bool maximized) {
    (void)width;
    (void)height;
    (void)edge;
    (void)maximized;
  }

 private:
  int template_id_;
  bool ended_ = false;
  int result_ = 0;
  std::wstring title_;
};

// A front end shows a modal dialog and feeds the user's actions into it; it runs the loop
// until the dialog ended, handling sent messages (PumpSentMessages) as it goes.
class FileDialog;
struct MenuItem;
class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  virtual void RunModal(Dialog& dialog) = 0;
  // Shows an open-file chooser (platform/widgets/file_dialog.h); false for Cancel.
  virtual bool ChooseFile(const FileDialog& dialog, std::wstring* path) {
    (void)dialog;
    (void)path;
    return false;
  }
  // Shows a message box (platform/widgets/message_box.h) until the user closes it.
  virtual int ShowMessage(const std::wstring& text, UINT type) {
    (void)text;
    (void)type;
    return IDOK;
  }
  // Shows a pop-up menu at the pointer while a modal loop runs; answers the chosen command
  // (0: none).
  virtual int TrackPopupMenu(const std::vector<MenuItem>& items, Wnd* owner) {
    (void)items;
    (void)owner;
    return 0;
  }
  // Whether dialogs can be shown now, given the desktop platform the display probe found
  // (empty: none answered).
  virtual bool CanShow(const std::string& probed_platform) {
    (void)probed_platform;
    return true;
  }
};
// The modal hook the test driver installs (null: none). It runs the whole loop.
using ModalHook = std::function<void(Dialog&)>;
WINUI_EXPORT void SetModalHook(ModalHook hook);
// A front end chosen by the program, used with or without a display (null: back to the Qt
// one, loaded when a display is usable).
WINUI_EXPORT void SetFrontEnd(FrontEnd* front_end);
// Whether a modal loop could run now: a hook, or a front end (loading the Qt one when the
// display probe finds a desktop that answers, or when the program runs its own Qt
// application on one).
WINUI_EXPORT bool CanRunModal();
// The front end that shows dialogs now (the one set, or the Qt one while a display is
// usable), or null.
WINUI_EXPORT FrontEnd* ActiveFrontEnd();
// Ends a dialog whose loop is over as the close box would: waits (handling sent messages)
// while the dialog is busy, then ends it with IDCANCEL unless it ended already.
WINUI_EXPORT void FinishModal(Dialog& dialog);

// ---- Pop-up menus ----

// One item of a pop-up menu: its command and text; command 0 is a separator.
struct MenuItem {
  int command = 0;
  std::wstring text;
};
// Answers the command the user chose from the menu, 0 when none: a hook answers when one is
// set (tests), else the front end that runs the modal loops.
using PopupMenuHook = std::function<int(const std::vector<MenuItem>& items, Wnd* owner)>;
WINUI_EXPORT void SetPopupMenuHook(PopupMenuHook hook);
WINUI_EXPORT int TrackPopupMenu(const std::vector<MenuItem>& items, Wnd* owner);

}  // namespace winui

#endif
