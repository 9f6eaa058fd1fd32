// The desktop's plain file choosers over the window layer's chooser, and the top-level window
// queries an owner search uses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/winui_test_driver.h"
#include "platform/widgets/file_dialog.h"
#include "platform/widgets/winui.h"

namespace {

using namespace winui;

class FileChooser : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    winui_test::Uninstall();
  }
  void TearDown() override { winui_test::Uninstall(); }
};

// The zero-separated filter reaches the chooser in the class library's form, with the title,
// the filter index, the kind, the flags, the default extension and the offered name; the
// chosen path lands in the caller's buffer, terminated.
TEST_F(FileChooser, PlainFormsCarryEveryFieldAndFillTheBuffer) {
  const std::wstring filter(L"Drawings\0*.dxf\0All\0*.*\0\0", 25);
  wchar_t buffer[64] = L"start.dxf";
  OpenFileNameW chooser;
  chooser.lpstrFilter = filter.c_str();
  chooser.nFilterIndex = 2;
  chooser.lpstrFile = buffer;
  chooser.nMaxFile = 64;
  chooser.lpstrTitle = L"Save a drawing";
  chooser.lpstrDefExt = L"dxf";
  chooser.Flags = OFN_OVERWRITEPROMPT;
  winui_test::PushFileAnswer(std::wstring(L"/tmp/plan"));
  ASSERT_TRUE(GetSaveFileNameW(&chooser));
  EXPECT_EQ(std::wstring(buffer), L"/tmp/plan.dxf");

  chooser.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  chooser.lpstrTitle = nullptr;
  winui_test::PushFileAnswer(std::wstring(L"/tmp/other.dxf"));
  ASSERT_TRUE(GetOpenFileNameW(&chooser));
  EXPECT_EQ(std::wstring(buffer), L"/tmp/other.dxf");

  const std::vector<winui_test::FileDialogSeen> seen = winui_test::FileDialogsSeen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[0].open);
  EXPECT_EQ(seen[0].title, L"Save a drawing");
  EXPECT_EQ(seen[0].filter, L"Drawings|*.dxf|All|*.*||");
  EXPECT_EQ(seen[0].filter_index, 2u);
  EXPECT_EQ(seen[0].flags, 0x2u);
  EXPECT_EQ(seen[0].default_extension, L"dxf");
  EXPECT_EQ(seen[0].file_name, L"start.dxf");
  EXPECT_TRUE(seen[1].open);
  EXPECT_EQ(seen[1].title, L"");
  EXPECT_EQ(seen[1].flags, 0x1800u);
  EXPECT_EQ(seen[1].file_name, L"/tmp/plan.dxf");
}

// Cancel, a path longer than the buffer holds and a missing buffer answer false and leave the
// buffer as it was; with neither a driver nor a display the chooser answers at once.
TEST_F(FileChooser, CancelAndPathsThatDoNotFitAnswerFalse) {
  const std::wstring filter(L"Objects\0*.zef\0\0", 15);
  wchar_t buffer[16] = L"";
  OpenFileNameW chooser;
  chooser.lpstrFilter = filter.c_str();
  chooser.lpstrFile = buffer;
  chooser.nMaxFile = 16;
  EXPECT_FALSE(GetOpenFileNameW(&chooser));  // no driver, no display
  winui_test::PushFileAnswer(std::nullopt);
  EXPECT_FALSE(GetOpenFileNameW(&chooser));
  // 15 characters and the terminator fit; 16 do not.
  winui_test::PushFileAnswer(std::wstring(L"/tmp/abcdef.zef"));
  winui_test::PushFileAnswer(std::wstring(L"/tmp/abcdefg.zef"));
  EXPECT_TRUE(GetSaveFileNameW(&chooser));
  EXPECT_EQ(std::wstring(buffer), L"/tmp/abcdef.zef");
  EXPECT_FALSE(GetSaveFileNameW(&chooser));
  EXPECT_EQ(std::wstring(buffer), L"/tmp/abcdef.zef");
  chooser.lpstrFile = nullptr;
  EXPECT_FALSE(GetSaveFileNameW(&chooser));
  EXPECT_FALSE(GetSaveFileNameW(nullptr));
  EXPECT_EQ(winui_test::FileDialogsSeen().size(), 3u);
}

bool Collect(Wnd* window, LPARAM data) {
  reinterpret_cast<std::vector<Wnd*>*>(data)->push_back(window);
  return true;
}
bool StopAtFirst(Wnd* window, LPARAM data) {
  *reinterpret_cast<Wnd**>(data) = window;
  return false;
}

// Only windows made without a parent are top-level; the newest comes first, a destroyed one
// is gone; the extended style and the owning thread read back.
TEST_F(FileChooser, TopLevelWindowsAreEnumeratedNewestFirst) {
  Wnd first, second, child;
  first.CreateWindowAt(nullptr, 1, Rect{0, 0, 10, 10}, true);
  second.CreateWindowAt(nullptr, 2, Rect{0, 0, 10, 10}, false);
  child.CreateWindowAt(&first, 3, Rect{0, 0, 5, 5}, true);
  second.SetExStyle(WS_EX_TOOLWINDOW);
  std::vector<Wnd*> seen;
  EXPECT_TRUE(EnumWindows(Collect, reinterpret_cast<LPARAM>(&seen)));
  std::vector<Wnd*> ours;
  for (Wnd* w : seen) {
    if (w == &first || w == &second || w == &child) ours.push_back(w);
  }
  EXPECT_EQ(ours, (std::vector<Wnd*>{&second, &first}));
  Wnd* stopped = nullptr;
  EXPECT_FALSE(EnumWindows(StopAtFirst, reinterpret_cast<LPARAM>(&stopped)));
  EXPECT_EQ(stopped, &second);
  EXPECT_EQ(static_cast<uint32_t>(GetWindowLongW(&second, GWL_EXSTYLE)), WS_EX_TOOLWINDOW);
  EXPECT_EQ(GetWindowLongW(&second, 0), 0);
  EXPECT_EQ(GetWindowThreadProcessId(&first), std::this_thread::get_id());
  second.DestroyWindow();
  seen.clear();
  EnumWindows(Collect, reinterpret_cast<LPARAM>(&seen));
  for (Wnd* w : seen) EXPECT_NE(w, &second);
  EXPECT_FALSE(EnumWindows(nullptr, 0));
}

}  // namespace
