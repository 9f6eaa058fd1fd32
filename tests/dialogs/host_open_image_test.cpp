// "Open..." of the host dialog with the real module: the file chooser's answer, the image
// tab's loading (good, bad and cancelled files), a calculation on the opened image with the
// results pane refilled and the edges drawn into the overlay, and the busy rules.
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "dialog_test_support.h"
#include "dialogs/dialog_launch.h"
#include "dialogs/host_dialog.h"
#include "dialogs/image_tab.h"
#include "dialogs/result_control.h"
#include "image_files.h"
#include "platform/core/image_file_reader.h"
#include "platform/core/zav_core.h"
#include "platform/widgets/file_dialog.h"

namespace {

using winui_test::Driver;

constexpr int kCalculate = 2000;
// The PGM headers below spell this size out as "64 48", so a change here has to be made in them
// too. One band is 64 * 48 = 3072 samples.
constexpr int64_t kWidth = 64, kHeight = 48;
// The filter as the desktop's open-file dialog takes it: one description and its patterns.
const std::wstring kExpectedFilter =
    L"Image File | *.zim;*.tif;*.tiff;*.bmp;*.jp2;*.j2k;*.j2c;*.jpg;*.jpeg;*.png;*.zbuf;*.zbufc;*.zbufk;*.zbufa;"
    L"*.zbufl;*.zbufi;*.zbufs;*.gendc;*.ply;*.stl||";

// The scene's planes: dark, with a rectangle (x 16..47, y 12..35) of that colour per band.
std::vector<uint8_t> ScenePlanes(const std::vector<uint8_t>& rectangle) {
  // The bands lie one after another, each row by row. Three colours give 3 * 3072 = 9216 bytes,
  // and the rectangle's first pixel in band 1 is at 3072 + 12 * 64 + 16 = 3856. The same layout
  // comes back from Planes(), so the two can be compared directly.
  const size_t count = static_cast<size_t>(kWidth * kHeight);
  std::vector<uint8_t> planes(count * rectangle.size(), 20);
  for (size_t b = 0; b < rectangle.size(); ++b)
    for (int64_t y = 12; y < 36; ++y)
      for (int64_t x = 16; x < 48; ++x) planes[b * count + static_cast<size_t>(y * kWidth + x)] = rectangle[b];
  return planes;
}

// Position in pixels of the whole image, once Edgels() has added the region's offset.
struct Edgel {
  double x, y;
};

// Each test writes its own files, queues the chooser's answers, and then runs the dialog with a
// script that acts as the user. The scripts run on the dialog's thread, so whatever they wait for
// must be waited for by pumping messages.
class HostOpenImageTest : public DialogTest {
 protected:
  // The variable would otherwise still be set for the next test, whose dialog would open with an
  // image already loaded. A path that was never written is in the list too; std::remove just fails
  // on it and the result is ignored.
  void TearDown() override {
    unsetenv(kInitialImageVariable);
    for (const std::string& path : files_) std::remove(path.c_str());
    DialogTest::TearDown();
  }
  // The process id keeps test processes that run side by side out of each other's files. It also
  // becomes part of the name the dialog shows, which is why the tests derive the expected texts
  // from the path instead of writing them out. The path is recorded before anything is written, so
  // a half-written file is removed too.
  std::string TempPath(const std::string& name) {
    files_.push_back(::testing::TempDir() + std::to_string(getpid()) + "_" + name);
    return files_.back();
  }
  // The stream is a temporary that closes at the end of its statement, so the file is complete
  // before the path is returned.
  std::string WriteBytes(const std::string& name, const std::string& bytes) {
    const std::string path = TempPath(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string WritePgm(const std::string& name) {
    // One colour gives one band, which is what P5 holds: 3072 bytes straight after the header's
    // last newline.
    const std::vector<uint8_t> planes = ScenePlanes({200});
    return WriteBytes(name, "P5\n64 48\n255\n" + std::string(planes.begin(), planes.end()));
  }
  // The scene in 16 bits, 200 times its 8-bit values with the rectangle at 255: the tab's
  // 8-bit copy, scaled by the largest sample, is the 8-bit scene with the rectangle at 255.
  std::string WriteDeepPgm(const std::string& name) {
    // A largest value above 255 makes each PGM sample two bytes, the high one first.
    std::string bytes = "P5\n64 48\n65535\n";
    for (uint8_t v : ScenePlanes({255})) {
      // The background is 200 * 20 = 4000 (bytes 0F A0) and the rectangle 200 * 255 = 51000 (C7
      // 38), both within 16 bits. Scaled by the largest sample, 4000 * 255 / 51000 is exactly 20,
      // so the expected planes need no tolerance.
      const unsigned deep = 200u * v;
      bytes += static_cast<char>(deep >> 8);
      bytes += static_cast<char>(deep & 0xFF);
    }
    return WriteBytes(name, bytes);
  }
  std::string WritePng(const std::string& name) {
    const std::vector<uint8_t> planes = ScenePlanes({200, 120, 60});
    const size_t count = static_cast<size_t>(kWidth * kHeight);
    std::vector<uint8_t> rgb(count * 3);
    // The writer takes the three bytes of a pixel together, so the planes are interleaved: a
    // rectangle pixel becomes 200, 120, 60.
    for (size_t i = 0; i < count; ++i)
      for (size_t b = 0; b < 3; ++b) rgb[i * 3 + b] = planes[b * count + i];
    const std::string path = TempPath(name);
    std::string message;
    // ASSERT_TRUE cannot be used in a function that returns a value. After a failure here the path
    // is still returned and the test goes on.
    EXPECT_TRUE(image_files::WriteColourPng(path, kWidth, kHeight, rgb, &message)) << message;
    return path;
  }
  // The list of choosers seen may already hold entries from earlier tests, so the mark is set
  // before the test body runs.
  void SetUp() override {
    DialogTest::SetUp();
    MarkAsked();
  }
  // The window layer's chooser answers for the user: the path, or Cancel.
  void Answer(const std::string& path, bool chosen = true) {
    // With chosen false the path is ignored. The answer is queued, so it has to be pushed before
    // the click that opens the chooser.
    winui_test::PushFileAnswer(chosen ? std::optional<std::wstring>(Wide(path)) : std::nullopt);
  }
  // What the choosers shown since the last mark were asked.
  void MarkAsked() { asked_mark_ = winui_test::FileDialogsSeen().size(); }
  // The local copy makes both iterators belong to one vector. The mark must not lie beyond its
  // end, which holds as long as the list only grows after MarkAsked().
  std::vector<winui_test::FileDialogSeen> Asked() const {
    const std::vector<winui_test::FileDialogSeen> seen = winui_test::FileDialogsSeen();
    return std::vector<winui_test::FileDialogSeen>(seen.begin() + static_cast<std::ptrdiff_t>(asked_mark_),
                                                   seen.end());
  }
  // Widens byte by byte, which is right for ASCII only, so the test file names must stay ASCII.
  static std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }
  // Without a slash, npos + 1 wraps to 0 and the whole text is returned.
  static std::string FileName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }
  // The dynamic_cast throws if the script is driving another kind of dialog. The document is cast
  // unchecked, so it has to be a CDoc.
  static int64_t ResultOf(Driver& driver) {
    auto& host = dynamic_cast<COkCancelInteractiveDialog&>(driver.dialog());
    return static_cast<CDoc*>(host.settings().document)->result;
  }
  // Messages are pumped while waiting because the worker needs this thread to handle what it
  // sends; a plain blocking wait would never end.
  static bool WaitIdle(Driver& driver) {
    return driver.PumpUntil([] { return GetInteractiveState()->worker_done.load(); });
  }
  // "Calculate" pressed on the first tab, and the run waited for.
  static bool CalculateFromFirstTab(Driver& driver) {
    // "Open..." leaves the image tab in front, so the first tab has to be selected before its
    // button can be pressed. The steps stop at the first one that fails, and false then means that
    // nothing was started or that the run did not finish.
    return driver.SelectTab(COkCancelInteractiveDialog::kTabs, 0) && driver.Click(kCalculate) && WaitIdle(driver);
  }
  // "Edge Control" on the context, the script acting as the user.
  static void RunControlDialog(int64_t context, winui_test::Script script) {
    // The script is queued first because the call below shows the dialog and returns only when it
    // is over. That also keeps the locals a script captures by reference alive while it runs. A
    // script still pending afterwards means no dialog took it.
    winui_test::PushScript(std::move(script));
    ZedgeControlDouble(context, 0, Z_DEFAULT);
    EXPECT_EQ(winui_test::PendingScripts(), 0);
  }
  static std::vector<uint8_t> Planes(int64_t buffer) {
    const int64_t bands = ZavBufferInquire(buffer, ZAV_BUFFER_BANDS, nullptr);
    // Sized at one byte per sample, so the buffer must be an 8-bit one: 64 * 48 * 3 = 9216 bytes
    // for an opened scene.
    std::vector<uint8_t> planes(static_cast<size_t>(ZavBufferInquire(buffer, ZAV_BUFFER_SIZE_X, nullptr) *
                                                    ZavBufferInquire(buffer, ZAV_BUFFER_SIZE_Y, nullptr) * bands));
    ZavBufferGetBlock(buffer, planes.data(), 0, ZAV_ALL_BANDS);
    return planes;
  }
  // The included edges' edgels, moved by (dx, dy).
  static std::vector<Edgel> Edgels(int64_t result, double dx, double dy) {
    int64_t edges = 0;
    // The type added to a request has to match the variable that receives the answer: Z_TYPE_INT64
    // for int64_t, Z_TYPE_DOUBLE for double.
    ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES + static_cast<int64_t>(Z_TYPE_INT64), &edges, nullptr);
    std::vector<Edgel> edgels;
    for (int64_t k = 0; k < edges; ++k) {
      int64_t count = 0;
      ZedgeGetResult(result, k, Z_RESULT_NUMBER_OF_EDGELS + static_cast<int64_t>(Z_TYPE_INT64), &count, nullptr);
      // The count is asked for first because the next call fills both arrays in one go and they
      // must already be large enough. An edge without edgels is skipped, as data() of an empty
      // vector may be null.
      std::vector<double> xs(static_cast<size_t>(count)), ys(static_cast<size_t>(count));
      if (count > 0) ZedgeGetResult(result, k, Z_EDGEL_XY + static_cast<int64_t>(Z_TYPE_DOUBLE), xs.data(), ys.data());
      // Results count from the corner of the region calculated on. With the region at (8, 6), an
      // edgel at (7.5, 10) lies at (15.5, 16) in the image, where the overlay shows it.
      for (size_t i = 0; i < xs.size(); ++i) edgels.push_back({xs[i] + dx, ys[i] + dy});
    }
    return edgels;
  }
  // The overlay holds red where the edgels lie and nowhere else (up to a pixel and a half).
  static void ExpectEdgesDrawn(int64_t overlay, const std::vector<Edgel>& edgels) {
    // Without edgels the first loop below would check nothing. A failure leaves only this helper;
    // the calling script carries on.
    ASSERT_FALSE(edgels.empty());
    const std::vector<uint8_t> planes = Planes(overlay);
    const size_t count = static_cast<size_t>(kWidth * kHeight);
    // Pixels outside the image count as not red, so the search around an edgel at the border needs
    // no limits of its own. The overlay must have three bands, since all three planes are read.
    const auto red = [&](int64_t x, int64_t y) {
      if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return false;
      const size_t i = static_cast<size_t>(y * kWidth + x);
      return planes[i] == 255 && planes[count + i] == 0 && planes[2 * count + i] == 0;
    };
    for (const Edgel& e : edgels) {
      // Rounds to the nearest pixel, halves up: 15.5 becomes 16. The 3 x 3 pixels around it are
      // then searched, as the drawing may round the other way.
      const auto x = static_cast<int64_t>(std::floor(e.x + 0.5)), y = static_cast<int64_t>(std::floor(e.y + 0.5));
      bool near = false;
      for (int64_t v = -1; v <= 1; ++v)
        for (int64_t u = -1; u <= 1; ++u) near = near || red(x + u, y + v);
      EXPECT_TRUE(near) << "no red near the edgel at " << e.x << ", " << e.y;
    }
    int drawn = 0;
    // The opposite check: each red pixel must have an edgel nearby, so stray lines or edges left
    // from an earlier drawing are found. The limit of 1.5 lets a diagonal neighbour pass, at a
    // distance of about 1.41.
    for (int64_t y = 0; y < kHeight; ++y)
      for (int64_t x = 0; x < kWidth; ++x) {
        if (!red(x, y)) continue;
        ++drawn;
        double nearest = 1e9;
        for (const Edgel& e : edgels) nearest = std::min(nearest, std::hypot(e.x - x, e.y - y));
        EXPECT_LE(nearest, 1.5) << "red at " << x << ", " << y << " far from every edgel";
      }
    EXPECT_GT(drawn, 0);
  }
  std::vector<std::string> files_;
  size_t asked_mark_ = 0;
};

TEST_F(HostOpenImageTest, OpenShowsTheFileAndTheCalculationRunsOnIt) {
  struct Case {
    const char* name;
    bool png;
    std::vector<uint8_t> rectangle;  // the file's colour per band, grey given to every band
  };
  // The expected colours are those of the tab's three-band copy: a grey file has its value in
  // every band, and the deep file's 51000 arrives as 255. The extra dot in two of the names tests
  // where the image name is cut.
  const std::vector<Case> cases = {{"open_scene.pgm", false, {200, 200, 200}},
                                   {"open_scene.colour.png", true, {200, 120, 60}},
                                   {"open_scene.deep.pgm", false, {255, 255, 255}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // PNG has to be supported both by the reader under test and by the test's own writer;
    // otherwise the case is skipped.
    if (c.png && !(zav_image_files::PngSupported() && image_files::PngSupported())) continue;
    // The case's name selects the 16-bit writer. Without "deep" in it an 8-bit file with 200 would
    // be written and the expected 255 would not match.
    const bool deep = std::string(c.name).find("deep") != std::string::npos;
    const std::string path = c.png ? WritePng(c.name) : (deep ? WriteDeepPgm(c.name) : WritePgm(c.name));
    const int64_t context = NewContext();
    ZedgeControlDouble(context, Z_SIZE, Z_ENABLE);
    // Marked again for each case, or the choosers of earlier cases would be counted below.
    MarkAsked();
    Answer(path);
    RunControlDialog(context, [&](Driver& driver) {
      auto& host = dynamic_cast<COkCancelInteractiveDialog&>(driver.dialog());
      EXPECT_EQ(driver.Text(CTabImage::kFileName), L" File Name:");
      ASSERT_TRUE(driver.Click(COkCancelInteractiveDialog::kOpenButton));
      ASSERT_EQ(Asked().size(), 1u);
      EXPECT_EQ(Asked()[0].filter, kExpectedFilter);
      EXPECT_EQ(Asked()[0].owner, &host);
      // The second tab is selected and shows the image.
      EXPECT_EQ(driver.FindAs<winui::TabCtrl>(COkCancelInteractiveDialog::kTabs)->GetCurSel(), 1);
      EXPECT_TRUE(host.ImageTab()->IsWindowVisible());
      EXPECT_FALSE(host.PageView()->IsWindowVisible());
      EXPECT_EQ(driver.Text(CTabImage::kFileName), L" File Name: " + Wide(FileName(path)));
      const InteractiveImage* image = GetInteractiveState()->image;
      ASSERT_NE(image, nullptr);
      // The image's name ends at the first dot, not the last: a file ending in
      // "open_scene.colour.png" gives a name ending in "open_scene".
      EXPECT_EQ(image->name, Wide(FileName(path).substr(0, FileName(path).find('.'))));
      EXPECT_EQ(Planes(image->source), ScenePlanes(c.rectangle));
      auto* window = driver.FindAs<winui::ImageView>(CTabImage::kImageWindow);
      ASSERT_NE(window, nullptr);
      // Pixel (20, 14) lies inside the rectangle. The colour is packed as 0xRRGGBB, so 200, 120,
      // 60 gives 0xC8783C; three different values would show swapped bands.
      EXPECT_EQ(window->Pixel(20, 14), 0x10000u * c.rectangle[0] + 0x100u * c.rectangle[1] + c.rectangle[2]);
      // Calculating from the first tab runs on the opened image.
      ASSERT_TRUE(CalculateFromFirstTab(driver));
      const int64_t result = ResultOf(driver);
      int64_t width = 0;
      ZedgeGetResult(result, Z_DEFAULT, 0x8000000600, &width, nullptr);
      // No region is kept, so the run covers all 64 columns, and the edgels below need no offset.
      EXPECT_EQ(width, kWidth);
      EXPECT_EQ(driver.Text(2016), image->name);
      ExpectEdgesDrawn(host.ImageTab()->GetDisplayOverlay(), Edgels(result, 0.0, 0.0));
      driver.Click(winui::IDOK);
    });
  }
}

TEST_F(HostOpenImageTest, AFileThatCannotBeReadKeepsTheImageAndSaysSo) {
  const std::string good = WritePgm("kept.pgm");
  // Three ways to fail: no known format, a header that promises 3072 bytes followed by only two,
  // and a directory that does not exist. The last path is never written, so it is not recorded for
  // removal.
  const std::vector<std::string> bad = {WriteBytes("notes.txt", "not an image at all"),
                                        WriteBytes("cut.pgm", "P5\n64 48\n255\n\x14\x14"),
                                        ::testing::TempDir() + "no_such_dir/missing.png"};
  const int64_t context = NewContext();
  RunControlDialog(context, [&](Driver& driver) {
    // With nothing shown yet a bad file leaves the tab empty: no image, nothing to calculate.
    Answer(bad[0]);
    ASSERT_TRUE(driver.Click(COkCancelInteractiveDialog::kOpenButton));
    EXPECT_EQ(GetInteractiveState()->image, nullptr);
    // The note about a kept image is absent here because no image was shown before.
    EXPECT_EQ(driver.Text(CTabImage::kFileName), L" Cannot read " + Wide(FileName(bad[0])));
    Answer(good);
    ASSERT_TRUE(driver.Click(COkCancelInteractiveDialog::kOpenButton));
    const InteractiveImage* shown = GetInteractiveState()->image;
    ASSERT_NE(shown, nullptr);
    // Copied before the bad files are tried, so the comparison below also finds a change made in
    // place. The pointer alone would only show that the image was not replaced.
    const std::vector<uint8_t> pixels = Planes(shown->source);
    for (const std::string& path : bad) {
      SCOPED_TRACE(path);
      // Back to the first tab each time, so that the selection checked below proves that a failed
      // open brings the image tab forward, where the message is.
      ASSERT_TRUE(driver.SelectTab(COkCancelInteractiveDialog::kTabs, 0));
      Answer(path);
      ASSERT_TRUE(driver.Click(COkCancelInteractiveDialog::kOpenButton));
      EXPECT_EQ(GetInteractiveState()->image, shown);
      EXPECT_EQ(shown->name, Wide(FileName(good).substr(0, FileName(good).find('.'))));
      EXPECT_EQ(Planes(shown->source), pixels);
      EXPECT_EQ(driver.Text(CTabImage::kFileName),
                L" Cannot read " + Wide(FileName(path)) + L": the image shown is kept");
      EXPECT_EQ(driver.FindAs<winui::TabCtrl>(COkCancelInteractiveDialog::kTabs)->GetCurSel(), 1);
      // The dialog told the user; the caller's error state is as it was.
      EXPECT_EQ(ZavErrorInquire(Z_DEFAULT, ZAV_ERROR_CURRENT, nullptr), 0);
    }
    // The kept image still calculates.
    ASSERT_TRUE(CalculateFromFirstTab(driver));
    EXPECT_FALSE(Edgels(ResultOf(driver), 0.0, 0.0).empty());
  });
}

TEST_F(HostOpenImageTest, ACancelledChoiceChangesNothing) {
  const std::string good = WritePgm("cancelled.pgm");
  const int64_t context = NewContext();
  RunControlDialog(context, [&](Driver& driver) {
    // A chooser nobody answers (no desktop to ask) is a cancel too.
    ASSERT_TRUE(driver.Click(COkCancelInteractiveDialog::kOpenButton));
    // Marked after the unanswered chooser, so that only the cancelled one is counted.
    MarkAsked();
    Answer(good, false);
    ASSERT_TRUE(driver.Click(COkCancelInteractiveDialog::kOpenButton));
    EXPECT_EQ(Asked().size(), 1u);
    EXPECT_EQ(GetInteractiveState()->image, nullptr);
    // Unlike a file that cannot be read, a cancel leaves the first tab selected and the text
    // untouched.
    EXPECT_EQ(driver.FindAs<winui::TabCtrl>(COkCancelInteractiveDialog::kTabs)->GetCurSel(), 0);
    EXPECT_EQ(driver.Text(CTabImage::kFileName), L" File Name:");
    // Nothing shown: "Calculate" starts nothing.
    EXPECT_TRUE(driver.Click(kCalculate));
    EXPECT_FALSE(GetInteractiveState()->busy.load());
  });
  // "Edge Inquire" offers no "Open...".
  winui_test::PushScript([&](Driver& driver) { EXPECT_FALSE(driver.Click(COkCancelInteractiveDialog::kOpenButton)); });
  ZedgeInquire(context, 0, nullptr);
  EXPECT_EQ(winui_test::PendingScripts(), 0);
}

TEST_F(HostOpenImageTest, TheChooserIsAskedInOpenModeForAnExistingFile) {
  const std::string path = WritePgm("layer_chooser.pgm");
  const int64_t context = NewContext();
  RunControlDialog(context, [&](Driver& driver) {
    const size_t before = winui_test::FileDialogsSeen().size();
    winui_test::PushFileAnswer(std::nullopt);  // Cancel
    ASSERT_TRUE(driver.Click(COkCancelInteractiveDialog::kOpenButton));
    EXPECT_EQ(GetInteractiveState()->image, nullptr);
    winui_test::PushFileAnswer(Wide(path));
    ASSERT_TRUE(driver.Click(COkCancelInteractiveDialog::kOpenButton));
    const std::vector<winui_test::FileDialogSeen> seen = winui_test::FileDialogsSeen();
    // The cancelled chooser is recorded as well as the answered one, hence two more.
    ASSERT_EQ(seen.size(), before + 2);
    // Open mode, no default extension, no file name, the file must exist.
    EXPECT_TRUE(seen.back().open);
    EXPECT_EQ(seen.back().default_extension, L"");
    EXPECT_EQ(seen.back().file_name, L"");
    EXPECT_EQ(seen.back().flags, winui::OFN_FILEMUSTEXIST);
    EXPECT_EQ(seen.back().filter, kExpectedFilter);
    EXPECT_EQ(driver.Text(CTabImage::kFileName), L" File Name: " + Wide(FileName(path)));
    ASSERT_NE(GetInteractiveState()->image, nullptr);
    driver.Click(winui::IDOK);
  });
}

TEST_F(HostOpenImageTest, TheResultsPaneHoldsOneRowPerEdge) {
  const std::string path = WritePgm("rows.pgm");
  const int64_t context = NewContext();
  // The test looks for a "Size" column and reads Z_SIZE for each edge, so the feature is enabled
  // before the dialog opens.
  ZedgeControlDouble(context, Z_SIZE, Z_ENABLE);
  Answer(path);
  RunControlDialog(context, [&](Driver& driver) {
    auto& host = dynamic_cast<COkCancelInteractiveDialog&>(driver.dialog());
    ASSERT_TRUE(driver.Click(COkCancelInteractiveDialog::kOpenButton));
    winui::ListCtrl* list = host.ResultsGrid()->List();
    ASSERT_NE(list, nullptr);
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(run);
      // The second run refills the pane from scratch: rows are not appended.
      ASSERT_TRUE(CalculateFromFirstTab(driver));
      const int64_t result = ResultOf(driver);
      int64_t edges = 0;
      ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES + static_cast<int64_t>(Z_TYPE_INT64), &edges, nullptr);
      ASSERT_GT(edges, 0);
      ASSERT_EQ(list->GetItemCount(), edges);
      // Columns are found by title, so the test does not depend on their order. A title that is
      // missing leaves -1, which the assertions below stop before it is used as an index.
      int index_column = -1, label_column = -1, size_column = -1;
      for (int c = 0; c < list->GetColumnCount(); ++c) {
        if (list->GetColumnTitle(c) == L"Index") index_column = c;
        if (list->GetColumnTitle(c) == L"Label Value") label_column = c;
        if (list->GetColumnTitle(c) == L"Size") size_column = c;
      }
      ASSERT_GE(index_column, 0);
      ASSERT_GE(label_column, 0);
      ASSERT_GE(size_column, 0);
      for (int64_t k = 0; k < edges; ++k) {
        double label = 0.0, size = 0.0;
        // Read as double but shown as a whole number: std::to_wstring of the double itself would
        // give "12.000000" instead of "12".
        ZedgeGetResult(result, k, Z_RESULT_LABEL_VALUE + static_cast<int64_t>(Z_TYPE_DOUBLE), &label, nullptr);
        ZedgeGetResult(result, k, Z_SIZE + static_cast<int64_t>(Z_TYPE_DOUBLE), &size, nullptr);
        const int row = static_cast<int>(k);
        EXPECT_EQ(list->GetItemText(row, index_column), std::to_wstring(k));
        EXPECT_EQ(list->GetItemText(row, label_column), std::to_wstring(static_cast<int64_t>(label)));
        EXPECT_EQ(list->GetItemText(row, size_column), std::to_wstring(static_cast<int64_t>(size)));
      }
    }
    driver.Click(winui::IDOK);
  });
}

TEST_F(HostOpenImageTest, EdgesOfARegionAreDrawnWhereTheRegionLies) {
  const std::string path = WritePgm("region.pgm");
  const int64_t context = NewContext();
  Answer(path);
  RunControlDialog(context, [&](Driver& driver) {
    auto& host = dynamic_cast<COkCancelInteractiveDialog&>(driver.dialog());
    ASSERT_TRUE(driver.Click(COkCancelInteractiveDialog::kOpenButton));
    // A kept region at zoom 1: image pixels 8..40 by 6..41, over the rectangle's left part.
    RegionTracker& region = host.ImageTab()->Region();
    region.kept = true;
    region.left = 8;
    region.top = 6;
    region.right = 40;
    region.bottom = 41;
    ASSERT_TRUE(CalculateFromFirstTab(driver));
    const int64_t result = ResultOf(driver);
    int64_t width = 0, height = 0;
    ZedgeGetResult(result, Z_DEFAULT, 0x8000000600, &width, nullptr);
    ZedgeGetResult(result, Z_DEFAULT, 0x8000000601, &height, nullptr);
    // Both ends of the region belong to it: 40 - 8 + 1 = 33 columns and 41 - 6 + 1 = 36 rows.
    EXPECT_EQ(width, 33);
    EXPECT_EQ(height, 36);
    ExpectEdgesDrawn(host.ImageTab()->GetDisplayOverlay(), Edgels(result, 8.0, 6.0));
    driver.Click(winui::IDOK);
  });
}

TEST_F(HostOpenImageTest, WhileACalculationRunsNothingClosesOrOpens) {
  const std::string path = WritePgm("busy.pgm");
  const int64_t context = NewContext();
  Answer(path);
  RunControlDialog(context, [&](Driver& driver) {
    auto& host = dynamic_cast<COkCancelInteractiveDialog&>(driver.dialog());
    ASSERT_TRUE(driver.Click(COkCancelInteractiveDialog::kOpenButton));
    ASSERT_TRUE(driver.SelectTab(COkCancelInteractiveDialog::kTabs, 0));
    // Pressed without waiting. No message is pumped until WaitIdle() below, which is what holds
    // the dialog in its busy state for the checks in between.
    ASSERT_TRUE(driver.Click(kCalculate));
    // The worker waits for this thread to handle its first message: still busy here.
    for (const int id : {winui::IDOK, winui::IDCANCEL, COkCancelInteractiveDialog::kOpenButton}) {
      EXPECT_FALSE(driver.Enabled(id)) << id;
      EXPECT_FALSE(driver.Click(id)) << id;
    }
    // Neither the close box nor a command sent past the disabled button does anything.
    winui::SendMessage(&host, winui::WM_CLOSE, 0, 0);
    host.OnCommand(COkCancelInteractiveDialog::kOpenButton, winui::BN_CLICKED);
    EXPECT_FALSE(host.Ended());
    EXPECT_TRUE(host.ModalBusy());
    // Still the one chooser from the first open: the command sent while busy did not show another.
    EXPECT_EQ(Asked().size(), 1u);
    ASSERT_TRUE(WaitIdle(driver));
    for (const int id : {winui::IDOK, winui::IDCANCEL, COkCancelInteractiveDialog::kOpenButton})
      EXPECT_TRUE(driver.Enabled(id)) << id;
    // Idle again: the close box cancels.
    winui::SendMessage(&host, winui::WM_CLOSE, 0, 0);
    EXPECT_TRUE(host.Ended());
    EXPECT_EQ(host.ModalResult(), winui::IDCANCEL);
  });
}

TEST_F(HostOpenImageTest, AnImageFileNamedByTheProgramIsShownAsTheDialogOpens) {
  const std::string path = WritePgm("named.pgm");
  const int64_t context = NewContext();
  // Set before the dialog is run, because the file is loaded while the dialog opens. The last
  // argument replaces a value that is already there.
  setenv(kInitialImageVariable, path.c_str(), 1);
  RunControlDialog(context, [&](Driver& driver) {
    // The page first, the image already loaded: "Calculate" runs on it.
    EXPECT_EQ(driver.FindAs<winui::TabCtrl>(COkCancelInteractiveDialog::kTabs)->GetCurSel(), 0);
    ASSERT_NE(GetInteractiveState()->image, nullptr);
    EXPECT_EQ(Planes(GetInteractiveState()->image->source), ScenePlanes({200, 200, 200}));
    EXPECT_EQ(driver.Text(CTabImage::kFileName), L" File Name: " + Wide(FileName(path)));
    ASSERT_TRUE(CalculateFromFirstTab(driver));
    EXPECT_EQ(driver.Text(2016), Wide(FileName(path).substr(0, FileName(path).find('.'))));
    EXPECT_FALSE(Edgels(ResultOf(driver), 0.0, 0.0).empty());
    driver.Click(winui::IDOK);
  });
  winui_test::PushScript([&](Driver&) { EXPECT_NE(GetInteractiveState()->image, nullptr); });
  // The variable is still set, so this other dialog loads the same file as it opens.
  ZedgeMask(context, 0, 0);
  // A file that cannot be read: the tab stays empty and says so; the call reports nothing.
  const std::string bad = WriteBytes("named.txt", "no image");
  setenv(kInitialImageVariable, bad.c_str(), 1);
  RunControlDialog(context, [&](Driver& driver) {
    EXPECT_EQ(GetInteractiveState()->image, nullptr);
    EXPECT_EQ(driver.Text(CTabImage::kFileName), L" Cannot read " + Wide(FileName(bad)));
  });
  // The failure is told in the tab only: the program that called the dialog finds no error
  // afterwards.
  EXPECT_EQ(ZavErrorInquire(Z_DEFAULT, ZAV_ERROR_CURRENT, nullptr), 0);
  EXPECT_EQ(winui_test::PendingScripts(), 0);
}

}  // namespace
