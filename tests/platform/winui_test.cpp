// The window layer: which changes notify, messages sent across threads, documents and views,
// modal loops with and without a driver.
#include "platform/widgets/winui.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/testing/winui_test_driver.h"
#include "platform/widgets/file_dialog.h"

namespace {

using namespace winui;

// A parent that records the notifications of its children.
class Recorder : public Wnd {
 public:
  std::vector<std::pair<int, int>> commands;  // id, code
  std::vector<int> notifications;
  std::vector<UINT> messages;
  bool OnCommand(int id, int code) override {
    commands.emplace_back(id, code);
    return true;
  }
  bool OnNotify(NMHDR* header, LRESULT*) override {
    notifications.push_back(header->code);
    return true;
  }
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message >= WM_APP) {
      messages.push_back(message);
      return static_cast<LRESULT>(wparam) * 2;
    }
    return Wnd::WindowProc(message, wparam, lparam);
  }
};

class WindowLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    winui_test::Uninstall();
    parent.CreateWindowAt(nullptr, 0, Rect{0, 0, 100, 100}, true);
  }
  void TearDown() override { winui_test::Uninstall(); }
  Recorder parent;
};

TEST_F(WindowLayer, ProgramChangesSendNothingUserChangesNotify) {
  auto* combo = new ComboBox(Kind::ComboEdit);
  combo->CreateWindowAt(&parent, 10, Rect{}, true);
  combo->AddString(L"a");
  combo->AddString(L"b");
  combo->SetCurSel(1);
  combo->SetWindowText(L"typed");
  EXPECT_TRUE(parent.commands.empty());
  combo->UserSelect(0);
  combo->UserType(L"12");
  auto* edit = new Edit();
  edit->CreateWindowAt(&parent, 11, Rect{}, true);
  // An edit notifies whoever sets its text.
  edit->SetWindowText(L"x");
  const std::vector<std::pair<int, int>> expected = {{10, CBN_SELCHANGE}, {10, CBN_EDITCHANGE}, {11, EN_CHANGE}};
  EXPECT_EQ(parent.commands, expected);
  EXPECT_EQ(combo->GetWindowText(), L"12");

  auto* tabs = new TabCtrl();
  tabs->CreateWindowAt(&parent, 12, Rect{}, true);
  tabs->InsertItem(0, L"one");
  tabs->InsertItem(1, L"two");
  EXPECT_EQ(tabs->SetCurSel(1), 0);
  EXPECT_TRUE(parent.notifications.empty());
  tabs->UserSelect(0);
  EXPECT_EQ(parent.notifications, (std::vector<int>{TCN_SELCHANGING, TCN_SELCHANGE}));
  EXPECT_EQ(tabs->GetCurSel(), 0);
  delete combo;
  delete edit;
  delete tabs;
}

TEST_F(WindowLayer, ComboSelectionFollowsInsertionsAndDeletions) {
  ComboBox combo(Kind::ComboList);
  combo.CreateWindowAt(&parent, 1, Rect{}, true);
  for (const wchar_t* text : {L"a", L"b", L"c"}) combo.AddString(text);
  combo.SetCurSel(1);
  combo.InsertString(0, L"z");
  EXPECT_EQ(combo.GetWindowText(), L"b");
  EXPECT_EQ(combo.DeleteString(2), 3);
  EXPECT_EQ(combo.GetCurSel(), -1);
  EXPECT_EQ(combo.DeleteString(7), CB_ERR);
  EXPECT_EQ(combo.InsertString(9, L"x"), CB_ERR);
}

TEST_F(WindowLayer, DialogUnitsRoundToPixels) {
  // 4 horizontal units are one 6-pixel character, 8 vertical units one 13-pixel line.
  EXPECT_EQ(MapDialogRect(4, 8, 52, 17), (Rect{6, 13, 6 + 78, 13 + 28}));
  EXPECT_EQ(MapDialogRect(1, 1, 3, 3), (Rect{2, 2, 2 + 5, 2 + 5}));
}

class CountingView : public View {
 public:
  explicit CountingView(std::vector<int>* log, int mark, Wnd* spawn_parent = nullptr)
      : log_(log), mark_(mark), spawn_parent_(spawn_parent) {}
  void OnInitialUpdate() override {
    log_->push_back(mark_);
    // A view made while the pass runs is reached by it too.
    if (spawn_parent_ != nullptr) {
      auto* late = new CountingView(log_, mark_ * 10);
      late->CreateView(this, 99, Rect{}, true, CreateContext{GetDocument(), GetParentFrame()});
    }
  }

 private:
  std::vector<int>* log_;
  int mark_;
  Wnd* spawn_parent_;
};

class TrackedDocument : public Document {
 public:
  explicit TrackedDocument(bool* deleted) : deleted_(deleted) {}
  ~TrackedDocument() override { *deleted_ = true; }

 private:
  bool* deleted_;
};

TEST_F(WindowLayer, InitialUpdateReachesEveryViewAndTheDocumentGoesWithTheLastView) {
  bool deleted = false;
  auto* document = new TrackedDocument(&deleted);
  auto* frame = new FrameWnd();
  frame->CreateWindowAt(&parent, 5, Rect{}, true);
  std::vector<int> log;
  auto* first = new CountingView(&log, 1, frame);
  first->CreateView(frame, 1, Rect{}, true, CreateContext{document, frame});
  auto* second = new CountingView(&log, 2);
  second->CreateView(frame, 2, Rect{}, true, CreateContext{document, frame});
  frame->InitialUpdateFrame();
  EXPECT_EQ(log, (std::vector<int>{1, 10, 2}));
  EXPECT_EQ(document->Views().size(), 3u);
  first->DestroyWindow();  // deletes the view and its child view
  EXPECT_FALSE(deleted);
  frame->DestroyWindow();  // the frame deletes itself and the last view
  EXPECT_TRUE(deleted);
  EXPECT_TRUE(parent.Children().empty());
}

TEST_F(WindowLayer, WithNeitherDriverNorDisplayAModalLoopAnswersMinusOneAtOnce) {
  EXPECT_FALSE(CanRunModal());
  Dialog dialog(0);
  EXPECT_EQ(dialog.DoModal(), -1);
  EXPECT_FALSE(dialog.IsCreated());
  // A display named whose server is gone counts as none: no toolkit is started.
  for (const char* stale : {":987654", ":987654.0"}) {
    setenv("DISPLAY", stale, 1);
    EXPECT_FALSE(CanRunModal()) << stale;
    EXPECT_EQ(dialog.DoModal(), -1);
  }
  unsetenv("DISPLAY");
  setenv("WAYLAND_DISPLAY", "zav-no-such-socket", 1);
  EXPECT_FALSE(CanRunModal());
  unsetenv("WAYLAND_DISPLAY");
}

class BusyDialog : public Dialog {
 public:
  BusyDialog() : Dialog(0) {}
  bool ModalBusy() const override { return busy.load(); }
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == WM_APP + 1) {
      received.push_back(static_cast<int>(wparam));
      return static_cast<LRESULT>(wparam) + 1;
    }
    return Dialog::WindowProc(message, wparam, lparam);
  }
  std::atomic<bool> busy{false};
  std::vector<int> received;  // dialog thread only
};

TEST_F(WindowLayer, MessagesFromAnotherThreadWaitForTheModalLoopAndTheLoopWaitsForTheWorker) {
  BusyDialog dialog;
  std::thread worker;
  std::vector<LRESULT> answers;
  winui_test::PushScript([&](winui_test::Driver&) {
    dialog.busy = true;
    worker = std::thread([&] {
      for (int i = 0; i < 3; ++i) answers.push_back(SendMessage(&dialog, WM_APP + 1, static_cast<WPARAM>(i), 0));
      dialog.busy = false;
    });
    // The script ends at once: the dialog still handles the worker's messages before it
    // ends as Cancel.
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  worker.join();
  EXPECT_EQ(dialog.received, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(answers, (std::vector<LRESULT>{1, 2, 3}));
}

// A window handed to another thread: the messages already waiting for it go along and are
// handled there, and the waker of that thread hears of each one queued; the old thread
// waiting in the layer's loop handles none of them.
TEST_F(WindowLayer, AWindowHandedToAnotherThreadTakesItsWaitingMessagesAlong) {
  Recorder window;
  window.CreateWindowAt(nullptr, 0, Rect{}, true);
  auto* child = new Recorder();
  child->CreateWindowAt(&window, 5, Rect{}, true);
  std::atomic<int> wakes{0};
  std::atomic<bool> listening{false}, handed{false}, done{false};
  std::thread::id gui_id;
  std::vector<LRESULT> answers(2);
  // Two senders queue a message each while the window is still this thread's.
  std::thread first([&] { answers[0] = SendMessage(&window, WM_APP + 1, 10, 0); });
  std::thread second([&] { answers[1] = SendMessage(child, WM_APP + 2, 20, 0); });
  while (CountSentMessages(std::this_thread::get_id()) < 2) std::this_thread::yield();
  std::thread gui([&] {
    SetSentMessageWaker(std::this_thread::get_id(), [&] { ++wakes; });
    listening.store(true);
    while (!handed.load()) std::this_thread::yield();
    WaitSentMessagesUntil([&] { return window.messages.size() + child->messages.size() == 2; });
    SetSentMessageWaker(std::this_thread::get_id(), nullptr);
    done.store(true);
    WakeMessageLoops();
  });
  gui_id = gui.get_id();
  while (!listening.load()) std::this_thread::yield();
  SetWindowThread(&window, gui_id);
  EXPECT_EQ(window.OwnerThread(), gui_id);
  EXPECT_EQ(child->OwnerThread(), gui_id);
  handed.store(true);
  WaitSentMessagesUntil([&] { return done.load(); });
  gui.join();
  first.join();
  second.join();
  EXPECT_EQ(answers, (std::vector<LRESULT>{20, 40}));
  EXPECT_EQ(window.messages, (std::vector<UINT>{WM_APP + 1}));
  EXPECT_EQ(child->messages, (std::vector<UINT>{WM_APP + 2}));
  EXPECT_GE(wakes.load(), 1);
  SetWindowThread(&window, std::this_thread::get_id());
  delete child;
}

// The destroy listener hears every window of a tree before it goes, parents first, while
// each is still whole (its children still attached).
TEST_F(WindowLayer, TheDestroyListenerHearsEachWindowBeforeItGoes) {
  static std::vector<std::pair<int, size_t>> heard;  // id, children left
  heard.clear();
  auto* top = new Recorder();
  top->CreateWindowAt(nullptr, 1, Rect{}, true);
  auto* middle = new Recorder();
  middle->CreateWindowAt(top, 2, Rect{}, true);
  auto* leaf = new Recorder();
  leaf->CreateWindowAt(middle, 3, Rect{}, true);
  SetDestroyListener([](Wnd* window) { heard.emplace_back(window->GetDlgCtrlID(), window->Children().size()); });
  top->DestroyWindow();
  SetDestroyListener(nullptr);
  EXPECT_EQ(heard, (std::vector<std::pair<int, size_t>>{{1, 1}, {2, 1}, {3, 0}}));
  delete leaf;
  delete middle;
  delete top;
}

// Scroll requests are read only from the window's own bars with the ids named.
TEST_F(WindowLayer, ScrollRequestsComeOnlyFromTheWindowsOwnBars) {
  auto* horizontal = new ScrollBar();
  horizontal->CreateWindowAt(&parent, 7, Rect{}, true);
  auto* vertical = new ScrollBar();
  vertical->CreateWindowAt(&parent, 8, Rect{}, true);
  Recorder other;
  other.CreateWindowAt(nullptr, 0, Rect{}, true);
  auto* foreign = new ScrollBar();
  foreign->CreateWindowAt(&other, 8, Rect{}, true);
  const auto bar = [](const Wnd* window) { return reinterpret_cast<LPARAM>(window); };
  const WPARAM track = static_cast<WPARAM>(SB_THUMBTRACK) | (static_cast<WPARAM>(321) << 16);
  struct Case {
    UINT message;
    WPARAM wparam;
    LPARAM from;
    bool read;
    bool vertical;
    int code, position;
  };
  const Case cases[] = {
      {WM_VSCROLL, track, bar(vertical), true, true, SB_THUMBTRACK, 321},
      {WM_HSCROLL, SB_LINEDOWN, bar(horizontal), true, false, SB_LINEDOWN, 0},
      {WM_HSCROLL, SB_PAGEUP, bar(vertical), false, false, 0, 0},  // the other bar's id
      {WM_VSCROLL, SB_LINEUP, bar(foreign), false, false, 0, 0},   // another window's bar
      {WM_VSCROLL, SB_LINEUP, 0, false, false, 0, 0},
      {WM_MOUSEMOVE, 0, bar(vertical), false, false, 0, 0},
  };
  for (const Case& c : cases) {
    ScrollRequest request;
    EXPECT_EQ(ReadScrollRequest(&parent, c.message, c.wparam, c.from, 7, 8, &request), c.read) << c.message;
    if (!c.read) continue;
    EXPECT_EQ(request.vertical, c.vertical);
    EXPECT_EQ(request.code, c.code);
    EXPECT_EQ(request.track, c.position);
  }
  foreign->DestroyWindow();
  delete foreign;
  horizontal->DestroyWindow();
  vertical->DestroyWindow();
  delete horizontal;
  delete vertical;
}

// A pane that remembers the sizes its splitter told it.
class SizedPane : public Wnd {
 public:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == WM_SIZE) sizes.push_back({PointX(lparam), PointY(lparam)});
    return Wnd::WindowProc(message, wparam, lparam);
  }
  std::vector<std::pair<int, int>> sizes;
};

// Two rows, the first ideally 60 high, each keeping 10: worked by hand for a splitter 200
// wide at several heights (the bar is 7 high; the last row takes what is left).
TEST_F(WindowLayer, SplitterRowsKeepTheirIdealAndLeastHeights) {
  Wnd frame(Kind::Frame);
  frame.CreateWindowAt(nullptr, 1, Rect{0, 0, 200, 100}, true);
  auto* splitter = new SplitterWnd();
  EXPECT_FALSE(splitter->CreateStatic(&frame, 2, 2, SplitterWnd::kFirstPaneId, true));
  ASSERT_TRUE(splitter->CreateStatic(&frame, 2, 1, SplitterWnd::kFirstPaneId, true));
  SizedPane upper, lower;
  upper.CreateWindowAt(splitter, SplitterWnd::IdFromRowCol(0, 0), Rect{}, true);
  lower.CreateWindowAt(splitter, SplitterWnd::IdFromRowCol(1, 0), Rect{}, true);
  EXPECT_EQ(SplitterWnd::IdFromRowCol(1, 0), 0xE910);
  EXPECT_EQ(splitter->GetPane(1, 0), &lower);
  EXPECT_EQ(splitter->GetPane(2, 0), nullptr);
  splitter->SetRowInfo(0, 60, 10);
  splitter->SetRowInfo(1, 25, 10);
  struct Case {
    int height, upper, lower;
  };
  // 100: 60 and 33. 50: 43 share, 33 so the lower keeps 10. 15: 8 share, all to the upper
  // row's minimum. 3: no room for the bar, nothing shown.
  for (const Case c : {Case{100, 60, 33}, Case{50, 33, 10}, Case{15, 8, 0}, Case{3, 0, 0}, Case{500, 60, 433}}) {
    SCOPED_TRACE(c.height);
    splitter->MoveWindow(Rect{0, 0, 200, c.height});
    upper.sizes.clear();
    lower.sizes.clear();
    splitter->RecalcLayout();
    EXPECT_EQ(upper.GetWindowRect(), (Rect{0, 0, 200, c.upper}));
    EXPECT_EQ(lower.GetWindowRect(), (Rect{0, c.upper + 7, 200, c.upper + 7 + c.lower}));
    EXPECT_EQ(upper.sizes, (std::vector<std::pair<int, int>>{{200, c.upper}}));
    EXPECT_EQ(lower.sizes, (std::vector<std::pair<int, int>>{{200, c.lower}}));
  }
  // At 100 high the bar (60 to 67) dragged 20 down from where it was grabbed: released, the
  // upper row is 80 and the lower 13; down to 100 - 10 - 7 = 83 at most, up to 10 at least.
  splitter->MoveWindow(Rect{0, 0, 200, 100});
  splitter->RecalcLayout();
  EXPECT_EQ(splitter->BarRect(0), (Rect{0, 60, 200, 67}));
  SendMessage(splitter, WM_LBUTTONDOWN, MK_LBUTTON, MakePointLParam(50, 62));
  EXPECT_EQ(GetCapture(), splitter);
  SendMessage(splitter, WM_MOUSEMOVE, MK_LBUTTON, MakePointLParam(50, 82));
  EXPECT_EQ(splitter->TrackedBarTop(), 80);
  EXPECT_EQ(upper.GetWindowRect().bottom, 60);
  SendMessage(splitter, WM_LBUTTONUP, 0, MakePointLParam(50, 82));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(upper.GetWindowRect(), (Rect{0, 0, 200, 80}));
  EXPECT_EQ(lower.GetWindowRect(), (Rect{0, 87, 200, 100}));
  EXPECT_EQ(splitter->IdealRowHeight(0), 80);
  for (const auto& [to, bottom] : {std::pair{95, 83}, std::pair{-20, 10}}) {
    const int grab = splitter->BarRect(0).top + 3;
    SendMessage(splitter, WM_LBUTTONDOWN, MK_LBUTTON, MakePointLParam(50, grab));
    SendMessage(splitter, WM_LBUTTONUP, 0, MakePointLParam(50, to));
    EXPECT_EQ(upper.GetWindowRect().bottom, bottom) << to;
  }
  frame.DestroyWindow();  // the splitter goes with it
  EXPECT_TRUE(frame.Children().empty());
}

TEST(SizingEdges, TheEdgesThatMovedNameTheEdgeDragged) {
  EXPECT_EQ(SizingEdgeOf(false, false, false, false), WMSZ_NONE);
  EXPECT_EQ(SizingEdgeOf(true, false, false, false), WMSZ_LEFT);
  EXPECT_EQ(SizingEdgeOf(false, true, false, false), WMSZ_RIGHT);
  EXPECT_EQ(SizingEdgeOf(false, false, true, false), WMSZ_TOP);
  EXPECT_EQ(SizingEdgeOf(false, false, false, true), WMSZ_BOTTOM);
  EXPECT_EQ(SizingEdgeOf(true, false, true, false), WMSZ_TOPLEFT);
  EXPECT_EQ(SizingEdgeOf(false, true, true, false), WMSZ_TOPRIGHT);
  EXPECT_EQ(SizingEdgeOf(true, false, false, true), WMSZ_BOTTOMLEFT);
  EXPECT_EQ(SizingEdgeOf(false, true, false, true), WMSZ_BOTTOMRIGHT);
}

TEST_F(WindowLayer, DriverActsOnlyOnReachableControlsAndClosesThroughTheButtons) {
  RegisterTemplate(FormTemplate{7001,
                                100,
                                50,
                                L"",
                                {ControlSpec{Kind::Button, IDOK, L"OK", 0, 0, 10, 10},
                                 ControlSpec{Kind::Button, 20, L"Hidden", 0, 0, 10, 10, false},
                                 ControlSpec{Kind::CheckBox, 21, L"Check", 0, 0, 10, 10}}});
  Dialog dialog(7001);
  winui_test::PushScript([](winui_test::Driver& driver) {
    EXPECT_FALSE(driver.Click(20));
    EXPECT_FALSE(driver.Click(404));
    EXPECT_TRUE(driver.Click(21));
    EXPECT_EQ(driver.FindAs<Button>(21)->GetCheck(), 1);
    driver.Find(IDOK)->EnableWindow(false);
    EXPECT_FALSE(driver.Click(IDOK));
    driver.Find(IDOK)->EnableWindow(true);
    EXPECT_TRUE(driver.Click(IDOK));
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(winui_test::PendingScripts(), 0);
}

// The open-file chooser: the driver answers with a path (the default extension added to a
// bare name) or Cancel, and sees what the chooser was asked; with neither a driver nor a
// display the chooser cancels at once.
TEST_F(WindowLayer, FileChooserTakesTheDriversAnswerAndTheDefaultExtension) {
  const std::wstring filter = L"Images (*.png;*.pgm)| *.png;*.pgm|All (*.*)|*.*||";
  const unsigned flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
  FileDialog alone(true, L"png", L"", flags, filter);
  EXPECT_EQ(alone.DoModal(), IDCANCEL);
  EXPECT_EQ(alone.GetPathName(), L"");

  const std::vector<std::pair<std::wstring, std::wstring>> expected = {{L"Images (*.png;*.pgm)", L" *.png;*.pgm"},
                                                                       {L"All (*.*)", L"*.*"}};
  EXPECT_EQ(alone.Filters(), expected);

  struct Case {
    std::optional<std::wstring> answer;
    int result;
    std::wstring path;
  };
  const std::vector<Case> cases = {{L"/tmp/mask", IDOK, L"/tmp/mask.png"},
                                   {L"/tmp/mask.pgm", IDOK, L"/tmp/mask.pgm"},
                                   {L"/tmp/dir.d/mask", IDOK, L"/tmp/dir.d/mask.png"},
                                   {std::nullopt, IDCANCEL, L""},
                                   {L"", IDCANCEL, L""}};
  for (const Case& c : cases) winui_test::PushFileAnswer(c.answer);
  for (const Case& c : cases) {
    FileDialog chooser(true, L"png", L"", flags, filter);
    EXPECT_EQ(chooser.DoModal(), c.result);
    EXPECT_EQ(chooser.GetPathName(), c.path);
  }
  // No answer left: Cancel.
  FileDialog last(true, L"png", L"start.png", flags, filter);
  EXPECT_EQ(last.DoModal(), IDCANCEL);
  const std::vector<winui_test::FileDialogSeen> seen = winui_test::FileDialogsSeen();
  ASSERT_EQ(seen.size(), cases.size() + 1);
  EXPECT_EQ(seen.back().filter, filter);
  EXPECT_EQ(seen.back().flags, flags);
  EXPECT_EQ(seen.back().default_extension, L"png");
  EXPECT_EQ(seen.back().file_name, L"start.png");
  winui_test::Uninstall();
  EXPECT_TRUE(winui_test::FileDialogsSeen().empty());
}

// Mouse messages reach the window the driver names with its buttons and point (negative
// coordinates too); a trackbar drag clamps and tells the parent.
TEST_F(WindowLayer, DriverCarriesMouseMessagesAndTrackbarDrags) {
  struct Pointer : Wnd {
    std::vector<std::tuple<UINT, WPARAM, int, int>> seen;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
      if (message >= WM_MOUSEMOVE && message <= WM_RBUTTONUP)
        seen.emplace_back(message, wparam, PointX(lparam), PointY(lparam));
      return Wnd::WindowProc(message, wparam, lparam);
    }
  };
  struct Scrolled : Wnd {
    std::vector<std::pair<int, int>> scrolls;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
      if (message == WM_HSCROLL)
        scrolls.emplace_back(static_cast<int>(wparam & 0xFFFF), static_cast<int>(wparam >> 16));
      return Wnd::WindowProc(message, wparam, lparam);
    }
  };
  Dialog dialog(0);
  Pointer* pointer = nullptr;
  Scrolled* holder = nullptr;
  winui_test::PushScript([&](winui_test::Driver& driver) {
    pointer = new Pointer();
    pointer->CreateWindowAt(&driver.dialog(), 40, Rect{0, 0, 50, 50}, true);
    holder = new Scrolled();
    holder->CreateWindowAt(&driver.dialog(), 41, Rect{0, 0, 50, 50}, true);
    auto* bar = new Trackbar();
    bar->CreateWindowAt(holder, 42, Rect{0, 0, 50, 10}, true);
    bar->SetRange(1, 50);
    EXPECT_TRUE(driver.Mouse(40, WM_LBUTTONDOWN, 3, 4, MK_LBUTTON));
    EXPECT_TRUE(driver.Mouse(40, WM_MOUSEMOVE, -2, 70, MK_LBUTTON | MK_RBUTTON));
    EXPECT_FALSE(driver.Mouse(404, WM_MOUSEMOVE, 0, 0));
    EXPECT_TRUE(driver.SetTrackbarPos(42, 80));
    EXPECT_EQ(bar->GetPos(), 50);
    EXPECT_TRUE(driver.SetTrackbarPos(42, 2));
    const std::vector<std::tuple<UINT, WPARAM, int, int>> expected = {{WM_LBUTTONDOWN, MK_LBUTTON, 3, 4},
                                                                      {WM_MOUSEMOVE, MK_LBUTTON | MK_RBUTTON, -2, 70}};
    EXPECT_EQ(pointer->seen, expected);
    const std::vector<std::pair<int, int>> scrolls = {{SB_THUMBTRACK, 50}, {SB_THUMBTRACK, 2}};
    EXPECT_EQ(holder->scrolls, scrolls);
    SetCapture(pointer);
    pointer->DestroyWindow();
    delete pointer;
    EXPECT_EQ(GetCapture(), nullptr);
    holder->DestroyWindow();
    delete bar;
    delete holder;
  });
  dialog.DoModal();
}

}  // namespace
