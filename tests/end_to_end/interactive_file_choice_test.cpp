// Save, restore and stream calls given no file name ask for one in a file chooser (record
// path, interactive dialogs on): the chooser each call offers, the chosen file written and
// read back, Cancel and the setting off leaving the old reports, and no chooser that blocks
// without a driver or a display.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "end_to_end_support.h"
#include "stream_arguments.h"
#include "framework/registry_files.h"
#include "platform/testing/winui_test_driver.h"
#include "platform/widgets/file_dialog.h"

namespace {

using namespace e2e;

// The chooser texts, written out by hand: the filter in the window layer's bar form.
const std::wstring kObjectFilter = L"Rizi Rizuda File|*.zef||";
const std::wstring kDxfFilter = L"DXF File|*.dxf||";
constexpr unsigned kSaveFlags = 0x2;
constexpr unsigned kOpenFlags = 0x1800;

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class InteractiveFileChoice : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    for (const char* name : {"ZAV_MACHINE_CONFIG_DIR", "ZAV_USER_CONFIG_DIR"}) {
      const char* value = std::getenv(name);
      saved_env_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
    registry_ = std::make_unique<RegistryFiles>();  // no files: the setting's default, on
    folder_ = std::filesystem::temp_directory_path() / ("zedge_choice_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    winui_test::Uninstall();  // the tests install the driver with their first answer
  }
  void TearDown() override {
    winui_test::Uninstall();
    std::filesystem::remove_all(folder_);
    registry_.reset();
    for (const auto& [name, value] : saved_env_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
    }
    EndToEndTest::TearDown();
  }

  void SetDialogs(bool on) const {
    RegistryFiles::Write(
        registry_->MachineFile(),
        "[HKEY_LOCAL_MACHINE\\Software\\Korvane\\Korvane Imaging Library\\Runtime\\Controls\\General]\n"
        "\"UseInteractiveDialogs\"=dword:0000000" +
            std::string(on ? "1" : "0") + "\n");
  }
  std::wstring Path(const std::string& name) const { return (folder_ / name).wstring(); }
  // No reports kept from what came before.
  void Clean() const {
    zav_test::ResetPlatform();
    ChooseCallPath();
  }
  // The choosers shown since the driver was installed.
  static std::vector<winui_test::FileDialogSeen> Seen() { return winui_test::FileDialogsSeen(); }

  // A calculated result with its edges kept for streaming.
  int64_t CalculatedResult() {
    const int64_t context = NewContext();
    const int64_t result = NewResult();
    ZedgeControlDouble(result, Z_RESULT_SAVE_INTERMEDIATE, Z_ENABLE);
    const ZavId image = NewImage(scenes::DemoScene(96, 80));
    ZedgeCalculate(context, static_cast<int64_t>(image), 0, 0, 0, result, Z_DEFAULT);
    return result;
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
  std::unique_ptr<RegistryFiles> registry_;
  std::filesystem::path folder_;
};

struct ChooserCase {
  const char* what;
  std::function<void(int64_t contour, int64_t crest, int64_t result)> call;
  bool chooser;  // whether a chooser is offered at all
  std::wstring title, filter, extension;
  bool open;
  unsigned flags;
  std::wstring detail;  // what the call reports when no name is had
};

std::vector<ChooserCase> ChooserCases() {
  static int64_t id_var = 0;
  static int64_t size_var = 0;
  return {
      {"save result", [](int64_t, int64_t, int64_t r) { ZedgeSaveW(nullptr, r, Z_DEFAULT); }, true,
       L"Save Rizi Rizuda result", kDxfFilter, L"dxf", false, kSaveFlags, L"Invalid file."},
      {"save result, narrow", [](int64_t, int64_t, int64_t r) { ZedgeSaveA(nullptr, r, 209); }, true,
       L"Save Rizi Rizuda result", kDxfFilter, L"dxf", false, kSaveFlags, L"Invalid file."},
      {"save contour context", [](int64_t c, int64_t, int64_t) { ZedgeSaveW(nullptr, c, Z_DEFAULT); }, true,
       L"Save Rizi Rizuda context", kObjectFilter, L"zef", false, kSaveFlags, L"Invalid file."},
      {"save crest context, narrow", [](int64_t, int64_t k, int64_t) { ZedgeSaveA(nullptr, k, Z_DEFAULT); }, true,
       L"Save Rizi Rizuda context", kObjectFilter, L"zef", false, kSaveFlags, L"Invalid file."},
      {"save of no object", [](int64_t, int64_t, int64_t) { ZedgeSaveW(nullptr, 0, Z_DEFAULT); }, false, L"", L"", L"",
       false, 0, L"Invalid identifier."},
      {"restore context", [](int64_t, int64_t, int64_t) { ZedgeRestoreW(nullptr, kSystem, Z_DEFAULT, &id_var); }, true,
       L"Restore Rizi Rizuda context", kObjectFilter, L"zef", true, kOpenFlags, L"Invalid file."},
      {"restore context, narrow",
       [](int64_t, int64_t, int64_t) { ZedgeRestoreA(nullptr, kSystem, Z_DEFAULT, &id_var); }, true,
       L"Restore Rizi Rizuda context", kObjectFilter, L"zef", true, kOpenFlags, L"Invalid file."},
      {"restore result asks nothing",
       [](int64_t, int64_t, int64_t) { ZedgeRestoreW(nullptr, kSystem, kResultFlag, &id_var); }, false, L"", L"", L"",
       false, 0, L"Invalid file."},
      {"stream load",
       [](int64_t c, int64_t, int64_t) {
         id_var = c;
         ZedgeStreamW(nullptr, kSystem, kLoad, kStreamFile, Z_DEFAULT, Z_DEFAULT, &id_var, &size_var);
       },
       true, L"Load Rizi Rizuda object", kObjectFilter, L"zef", true, kOpenFlags, L"Invalid filename pointer."},
      {"stream restore",
       [](int64_t, int64_t, int64_t) {
         ZedgeStreamW(nullptr, kSystem, kRestore, kStreamFile, Z_DEFAULT, kResultFlag, &id_var, &size_var);
       },
       true, L"Restore Rizi Rizuda object", kObjectFilter, L"zef", true, kOpenFlags, L"Invalid filename pointer."},
      {"stream save result",
       [](int64_t, int64_t, int64_t r) {
         id_var = r;
         ZedgeStreamW(nullptr, kSystem, kSave, kStreamFile, Z_DEFAULT, kResultFlag, &id_var, &size_var);
       },
       true, L"Save Rizi Rizuda object", kObjectFilter, L"zef", false, kSaveFlags, L"Invalid filename pointer."},
      {"stream save context, narrow",
       [](int64_t, int64_t k, int64_t) {
         id_var = k;
         ZedgeStreamA(nullptr, kSystem, kSave, kStreamFile, Z_DEFAULT, Z_DEFAULT, &id_var, &size_var);
       },
       true, L"Save Rizi Rizuda object", kObjectFilter, L"zef", false, kSaveFlags, L"Invalid filename pointer."},
      {"stream size asks nothing",
       [](int64_t c, int64_t, int64_t) {
         id_var = c;
         ZedgeStreamW(nullptr, kSystem, kSize, kStreamFile, Z_DEFAULT, Z_DEFAULT, &id_var, &size_var);
       },
       false, L"", L"", L"", false, 0, L""},
      {"stream to memory asks nothing",
       [](int64_t c, int64_t, int64_t) {
         id_var = c;
         ZedgeStreamW(nullptr, kSystem, kSave, kStreamMemory, Z_DEFAULT, Z_DEFAULT, &id_var, &size_var);
       },
       false, L"", L"", L"", false, 0, L"Invalid memory pointer."},
  };
}

// Each call offers its own chooser, exactly as the system words it, between the core's
// dialog-state pair; Cancel leaves the name null, so the call reports what it reports with
// the setting off, and the setting off shows no chooser. The direct path never asks.
TEST_P(InteractiveFileChoice, EachCallOffersItsChooserAndCancelKeepsTheOldReport) {
  const int64_t contour = NewContext();
  const int64_t crest = NewContext(Z_CREST);
  const int64_t result = NewResult();
  for (const ChooserCase& c : ChooserCases()) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> reports;
    for (bool on : {false, true}) {
      SetDialogs(on);
      winui_test::Uninstall();
      std::vector<int64_t> states_during;
      bool asked = false;
      winui_test::FileDialogSeen seen;
      // The driver's answer, seen from inside the chooser: Cancel.
      winui::SetFileDialogHook([&](const winui::FileDialog& dialog) -> std::optional<std::wstring> {
        asked = true;
        seen = {dialog.IsOpen(), dialog.DefaultExtension(), dialog.FileName(), dialog.FilterText(), dialog.Flags(),
                dialog.Title(),  dialog.FilterIndex(),      dialog.Parent()};
        states_during = zav_test::SavedStates();
        return std::nullopt;
      });
      Clean();
      c.call(contour, crest, result);
      winui::SetFileDialogHook(nullptr);
      reports.push_back(ReportedErrors());
      EXPECT_TRUE(zav_test::SavedStates().empty());
      const bool expect_chooser = on && c.chooser && OnRecordPath();
      EXPECT_EQ(asked, expect_chooser) << (on ? "on" : "off");
      if (!asked) continue;
      EXPECT_EQ(seen.title, c.title);
      EXPECT_EQ(seen.filter, c.filter);
      EXPECT_EQ(seen.default_extension, c.extension);
      EXPECT_EQ(seen.open, c.open);
      EXPECT_EQ(seen.flags, c.flags);
      EXPECT_EQ(seen.filter_index, 1u);
      EXPECT_EQ(seen.file_name, L"");
      EXPECT_EQ(seen.owner, nullptr);  // no main window in this test
      EXPECT_EQ(states_during, std::vector<int64_t>{221});
      bool restored = false;
      for (const auto& control : zav_test::Controls()) restored |= !control.onRecord && control.item == 222;
      EXPECT_TRUE(restored);
    }
    EXPECT_EQ(reports[0], reports[1]);
    if (OnRecordPath() && !c.detail.empty()) {
      EXPECT_NE(reports[1].find(std::string(c.detail.begin(), c.detail.end())), std::string::npos) << reports[1];
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder_));  // Cancel wrote nothing
}

// A context saved to the chosen file (the default extension added to a bare name) and
// restored and loaded from chosen files keeps its kind and settings.
TEST_P(InteractiveFileChoice, ContextRoundTripThroughChosenFiles) {
  if (!OnRecordPath()) GTEST_SKIP() << "the direct path never asks";
  const int64_t crest = NewContext(Z_CREST);
  ZedgeControlDouble(crest, Z_FILTER_SMOOTHNESS, 33.0);
  Clean();
  winui_test::PushFileAnswer(Path("crest"));
  ZedgeSaveW(nullptr, crest, Z_DEFAULT);
  EXPECT_EQ(ReportedErrors(), "");
  ASSERT_TRUE(std::filesystem::exists(folder_ / "crest.zef"));

  winui_test::PushFileAnswer(Path("crest.zef"));
  int64_t restored = -1;
  const int64_t returned = ZedgeRestoreW(nullptr, kSystem, Z_DEFAULT, &restored);
  ASSERT_NE(returned, 0) << ReportedErrors();
  module_objects_.push_back(returned);
  EXPECT_EQ(restored, returned);
  EXPECT_EQ(ZavObjectInquire(restored, ZAV_INQ_OBJECT_TYPE, nullptr), 0x28000002);
  double smoothness = 0.0;
  ZedgeInquire(restored, Z_FILTER_SMOOTHNESS + kDouble, &smoothness);
  EXPECT_EQ(smoothness, 33.0);

  // Loaded over a contour context through the stream's chooser: the file decides the kind.
  const int64_t contour = NewContext();
  int64_t id = contour;
  winui_test::PushFileAnswer(Path("crest.zef"));
  ZedgeStreamW(nullptr, kSystem, kLoad, kStreamFile, Z_DEFAULT, Z_DEFAULT, &id, nullptr);
  EXPECT_EQ(ReportedErrors(), "");
  EXPECT_EQ(ZavObjectInquire(contour, ZAV_INQ_OBJECT_TYPE, nullptr), 0x28000002);
  smoothness = 0.0;
  ZedgeInquire(contour, Z_FILTER_SMOOTHNESS + kDouble, &smoothness);
  EXPECT_EQ(smoothness, 33.0);
  const auto seen = Seen();
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[seen.size() - 3].title, L"Save Rizi Rizuda context");
  EXPECT_EQ(seen[seen.size() - 2].title, L"Restore Rizi Rizuda context");
  EXPECT_EQ(seen.back().title, L"Load Rizi Rizuda object");
}

// A calculated result streamed to a chosen file and restored from one answers the same
// edges; saved through the save call's chooser it is written as a DXF drawing, or as its
// own stream with the stream flag.
TEST_P(InteractiveFileChoice, ResultRoundTripAndDrawingThroughChosenFiles) {
  if (!OnRecordPath()) GTEST_SKIP() << "the direct path never asks";
  const int64_t result = CalculatedResult();
  const std::vector<Edge> edges = ReadEdges(result, false);
  ASSERT_GE(edges.size(), 2u);
  Clean();

  int64_t id = result;
  int64_t written = 0;
  winui_test::PushFileAnswer(Path("edges.zef"));
  ZedgeStreamW(nullptr, kSystem, kSave, kStreamFile, Z_DEFAULT, kResultFlag, &id, &written);
  EXPECT_EQ(ReportedErrors(), "");
  EXPECT_GT(written, 0);
  EXPECT_EQ(std::filesystem::file_size(folder_ / "edges.zef"), static_cast<uintmax_t>(written));

  int64_t restored = 0;
  winui_test::PushFileAnswer(Path("edges.zef"));
  ZedgeStreamW(nullptr, kSystem, kRestore, kStreamFile, Z_DEFAULT, kResultFlag, &restored, nullptr);
  ASSERT_NE(restored, 0) << ReportedErrors();
  module_objects_.push_back(restored);
  EXPECT_EQ(ZavObjectInquire(restored, ZAV_INQ_OBJECT_TYPE, nullptr), kResultFlag);
  const std::vector<Edge> back = ReadEdges(restored, false);
  ASSERT_EQ(back.size(), edges.size());
  for (size_t i = 0; i < edges.size(); ++i) {
    EXPECT_EQ(back[i].label, edges[i].label);
    EXPECT_EQ(back[i].x, edges[i].x);
    EXPECT_EQ(back[i].y, edges[i].y);
  }

  // The save call's chooser offers a drawing: the edges (flag 209) go out as DXF.
  winui_test::PushFileAnswer(Path("edges"));
  ZedgeSaveW(nullptr, result, 209);
  EXPECT_EQ(ReportedErrors(), "");
  const std::string drawing = ReadFile(folder_ / "edges.dxf");
  EXPECT_NE(drawing.find("SECTION"), std::string::npos);
  EXPECT_NE(drawing.find("ENTITIES"), std::string::npos);
  EXPECT_NE(drawing.find("EOF"), std::string::npos);

  // With the stream flag the same chooser's file holds the result's own stream.
  winui_test::PushFileAnswer(Path("native.dxf"));
  ZedgeSaveW(nullptr, result, kResultFlag);
  EXPECT_EQ(ReportedErrors(), "");
  const std::wstring native = Path("native.dxf");
  int64_t again = 0;
  const int64_t returned = ZedgeRestoreW(native.c_str(), kSystem, kResultFlag, &again);
  ASSERT_NE(returned, 0) << ReportedErrors();
  module_objects_.push_back(returned);
  EXPECT_EQ(ReadEdges(returned, false).size(), edges.size());
}

// A chosen path longer than the chooser's 260-character buffer is no choice: nothing written,
// the call reports the missing name. A main window of the calling thread owns the chooser.
TEST_P(InteractiveFileChoice, OverlongPathsAreRefusedAndTheMainWindowOwnsTheChooser) {
  if (!OnRecordPath()) GTEST_SKIP() << "the direct path never asks";
  const int64_t context = NewContext();
  Clean();
  const std::wstring overlong = Path(std::string(300, 'a') + ".zef");
  winui_test::PushFileAnswer(overlong);
  ZedgeSaveW(nullptr, context, Z_DEFAULT);
  EXPECT_NE(ReportedErrors().find("Invalid file."), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(folder_));

  // Candidates that are no main window: hidden, a tool window, an empty rectangle, a child,
  // one of another thread; the newest that is none of these is taken.
  winui::Wnd main_window, hidden, tool, empty, child;
  main_window.CreateWindowAt(nullptr, 1, winui::Rect{10, 10, 300, 200}, true);
  hidden.CreateWindowAt(nullptr, 2, winui::Rect{0, 0, 100, 100}, false);
  tool.CreateWindowAt(nullptr, 3, winui::Rect{0, 0, 100, 100}, true);
  tool.SetExStyle(winui::WS_EX_TOOLWINDOW);
  empty.CreateWindowAt(nullptr, 4, winui::Rect{5, 5, 5, 5}, true);
  child.CreateWindowAt(&main_window, 5, winui::Rect{0, 0, 50, 50}, true);
  // The other thread keeps its window until the chooser was shown, and destroys it itself.
  std::promise<void> made, done;
  std::thread other([&made, &done] {
    winui::Wnd foreign;
    foreign.CreateWindowAt(nullptr, 6, winui::Rect{0, 0, 100, 100}, true);
    made.set_value();
    done.get_future().wait();
  });
  made.get_future().wait();
  // A line has an extent in one direction: it counts.
  winui::Wnd line;
  line.CreateWindowAt(nullptr, 7, winui::Rect{0, 0, 0, 40}, false);
  winui_test::PushFileAnswer(std::nullopt);
  ZedgeSaveW(nullptr, context, Z_DEFAULT);
  ASSERT_FALSE(Seen().empty());
  EXPECT_EQ(Seen().back().owner, &main_window);
  line.ShowWindow(winui::SW_SHOW);
  winui_test::PushFileAnswer(std::nullopt);
  ZedgeSaveW(nullptr, context, Z_DEFAULT);
  EXPECT_EQ(Seen().back().owner, &line);
  done.set_value();
  other.join();
}

// Without a driver and without a display the chooser answers Cancel at once: the calls
// return with their usual reports.
TEST_P(InteractiveFileChoice, NoDriverAndNoDisplayNeverBlock) {
  winui_test::Uninstall();
  setenv("ZAV_NO_GUI_MODE", "", 1);
  const int64_t contour = NewContext();
  const int64_t crest = NewContext(Z_CREST);
  const int64_t result = NewResult();
  for (const ChooserCase& c : ChooserCases()) {
    SCOPED_TRACE(c.what);
    Clean();
    c.call(contour, crest, result);
    if (OnRecordPath() && !c.detail.empty()) {
      EXPECT_NE(ReportedErrors().find(std::string(c.detail.begin(), c.detail.end())), std::string::npos);
    }
  }
  unsetenv("ZAV_NO_GUI_MODE");
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

INSTANTIATE_TEST_SUITE_P(Paths, InteractiveFileChoice, kAllCallPaths, PathName);

}  // namespace
