// Every dialog and option page rendered by the Qt front end offscreen to PNG files under the
// build folder, each checked for content: not blank, its controls drawn where the layer
// placed them.
#include <QApplication>
#include <QColor>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QMenu>
#include <QKeyEvent>
#include <QTableWidget>
#include <QPushButton>
#include <QSizeGrip>
#include <QTabBar>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "dialog_test_support.h"
#include "dialogs/control_layout.h"
#include "dialogs/dialog_launch.h"
#include "dialogs/dialog_templates.h"
#include "dialogs/host_dialog.h"
#include "dialogs/image_tab.h"
#include "dialogs/mask_editor.h"
#include "dialogs/result_control.h"
#include "dialogs/results_dialog.h"
#include "dialogs/select_dialog.h"
#include "dialogs/select_pages.h"
#include "platform/widgets_qt/winui_qt.h"

namespace {

using winui_test::Driver;

class DialogScreenshots : public DialogTest {
 protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    DialogTest::SetUp();
    std::filesystem::create_directories(ZEDGE_SCREENSHOT_DIR);
  }
  // Calculates on the shown image and draws the edges into the overlay in that red and
  // green; answers the result.
  int64_t CalculateAndDraw(int64_t context, int64_t overlay, double red, double green) {
    const int64_t result = NewResult();
    ZedgeCalculate(context, GetInteractiveState()->image->source, 0, 0, 0, result, Z_DEFAULT);
    const ZavId gc = ZavGraphicsAlloc(ZAV_DEFAULT_SYSTEM);
    ZavGraphicsControl(gc, ZAV_GC_COLOR_R, red);
    ZavGraphicsControl(gc, ZAV_GC_COLOR_G, green);
    ZavGraphicsControl(gc, ZAV_GC_COLOR_B, 0.0);
    ZedgeDraw(gc, result, overlay, 0x4, Z_DEFAULT, Z_DEFAULT);
    ZavGraphicsFree(gc);
    return result;
  }
  // A window's rectangle in dialog coordinates.
  static winui::Rect InDialog(Driver& driver, int id) {
    const winui::Wnd* window = driver.Find(id);
    winui::Rect rect = window->GetWindowRect();
    for (const winui::Wnd* up = window->GetParent(); up != nullptr && up != &driver.dialog(); up = up->GetParent()) {
      const winui::Rect outer = up->GetWindowRect();
      rect =
          winui::Rect{rect.left + outer.left, rect.top + outer.top, rect.right + outer.left, rect.bottom + outer.top};
    }
    return rect;
  }
  static std::string PathOf(const std::string& name) { return std::string(ZEDGE_SCREENSHOT_DIR) + "/" + name + ".png"; }

  // Saves the dialog and checks the picture: many colours, and something drawn inside the
  // rectangle of every visible control named.
  static void Shoot(Driver& driver, const std::string& name, const std::vector<int>& controls) {
    const std::string path = PathOf(name);
    ASSERT_TRUE(winui_qt::RenderToPng(driver.dialog(), path)) << path;
    const QImage picture(QString::fromStdString(path));
    ASSERT_FALSE(picture.isNull());
    const winui::Rect size = driver.dialog().GetWindowRect();
    EXPECT_EQ(picture.width(), size.Width());
    EXPECT_EQ(picture.height(), size.Height());
    std::set<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 2)
      for (int x = 0; x < picture.width(); x += 2) colours.insert(picture.pixel(x, y));
    EXPECT_GT(colours.size(), 8u) << name << " looks blank";
    for (const int id : controls) {
      const winui::Wnd* control = driver.Find(id);
      ASSERT_NE(control, nullptr) << id;
      const winui::Rect rect = InDialog(driver, id);
      std::set<QRgb> inside;
      for (int y = rect.top; y < rect.top + std::min(rect.Height(), 21); ++y)
        for (int x = rect.left; x < rect.left + rect.Width(); ++x)
          if (picture.valid(x, y)) inside.insert(picture.pixel(x, y));
      EXPECT_GT(inside.size(), 2u) << name << ": nothing drawn for control " << id;
    }
    ExpectTextsWhole(driver.dialog(), name);
    ExpectFramesClearOfControls(driver.dialog(), picture, name);
  }

  // Every shown text is drawn whole in its widget with the font the widget uses: measured in
  // the room the style gives the text (beside a box's indicator, a combo's arrow, inside a
  // button's bevel), with the widest entry of a combo.
  static void ExpectTextsWhole(const winui::Wnd& dialog, const std::string& name) {
    winui_qt::LookAtWidgets(dialog, [&](QWidget* top) {
      for (QWidget* widget : top->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(top)) continue;
        const QFontMetrics metrics(widget->font());
        QString text;
        int room = 0;
        if (auto* box = qobject_cast<QCheckBox*>(widget)) {
          QStyleOptionButton option;
          option.initFrom(box);
          text = box->text();
          room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box).width();
        } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
          QStyleOptionButton option;
          option.initFrom(radio);
          text = radio->text();
          room = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio).width();
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
          QStyleOptionComboBox option;
          option.initFrom(combo);
          option.editable = combo->isEditable();
          room = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width();
          for (int i = 0; i < combo->count(); ++i)
            if (metrics.horizontalAdvance(combo->itemText(i)) > metrics.horizontalAdvance(text)) text = combo->itemText(i);
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
          text = button->text();
          room = button->width() - 2 * button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
          text = label->text();
          room = label->contentsRect().width();
        }
        if (text.isEmpty()) continue;
        EXPECT_LE(metrics.horizontalAdvance(text), room)
            << name << ": \"" << text.toStdString() << "\" is cut in " << widget->objectName().toStdString();
      }
    });
  }

  // A group frame is drawn where its template puts it: each line of its rectangle (the first
  // row or column from that side in one colour other than the ground across 80 % of the
  // frame's span; the top one looked for at the right end, clear of the title) lies outside every control laid inside the frame.
  static void ExpectFramesClearOfControls(const winui::Wnd& dialog, const QImage& picture, const std::string& name) {
    struct Frame {
      winui::Rect at;
      std::vector<winui::Rect> inside;
    };
    std::vector<Frame> frames;
    const std::function<void(const winui::Wnd&, int, int)> walk = [&](const winui::Wnd& window, int dx, int dy) {
      const size_t first = frames.size();
      std::vector<winui::Rect> controls;
      for (const winui::Wnd* child : window.Children()) {
        if (!child->IsWindowVisible()) continue;
        const winui::Rect r = child->GetWindowRect();
        const winui::Rect at{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
        if (child->kind() == winui::Kind::GroupBox)
          frames.push_back({at, {}});
        else
          controls.push_back(at);
      }
      for (size_t f = first; f < frames.size(); ++f)
        for (const winui::Rect& at : controls) {
          const winui::Rect& frame = frames[f].at;
          if (at.left >= frame.left && at.right <= frame.right && at.top >= frame.top && at.bottom <= frame.bottom)
            frames[f].inside.push_back(at);
        }
      for (const winui::Wnd* child : window.Children()) {
        const winui::Rect r = child->GetWindowRect();
        if (child->IsWindowVisible()) walk(*child, r.left + dx, r.top + dy);
      }
    };
    walk(dialog, 0, 0);
    const QRgb ground = picture.pixel(picture.width() - 2, picture.height() / 2);
    const auto is_line = [&](int x0, int y0, int x1, int y1) {
      std::map<QRgb, int> counts;
      int length = 0;
      for (int y = y0, x = x0; y <= y1 && x <= x1; ++length, (y0 == y1 ? ++x : ++y))
        if (picture.valid(x, y)) ++counts[picture.pixel(x, y)];
      for (const auto& [colour, count] : counts)
        if (colour != ground && count * 5 >= length * 4) return true;
      return false;
    };
    for (const Frame& frame : frames) {
      if (frame.inside.empty()) continue;
      const winui::Rect& f = frame.at;
      int top = f.top, bottom = f.bottom - 1, left = f.left, right = f.right - 1;
      while (top < f.bottom && !is_line(f.right - 12, top, f.right - 4, top)) ++top;
      while (bottom > f.top && !is_line(f.left + 3, bottom, f.right - 4, bottom)) --bottom;
      while (left < f.right && !is_line(left, f.top + f.Height() / 2, left, f.bottom - 4)) ++left;
      while (right > f.left && !is_line(right, f.top + f.Height() / 2, right, f.bottom - 4)) --right;
      for (const winui::Rect& control : frame.inside) {
        EXPECT_LT(top, control.top) << name << ": the frame's top line crosses a control at row " << control.top;
        EXPECT_GE(bottom, control.bottom) << name << ": the frame's bottom line crosses a control";
        EXPECT_LT(left, control.left) << name << ": the frame's left line crosses a control";
        EXPECT_GE(right, control.right) << name << ": the frame's right line crosses a control";
      }
    }
  }
};

TEST_F(DialogScreenshots, EveryPageOfEdgeControlAndEdgeInquire) {
  const int64_t context = NewContext();
  ZedgeControlInt64(context, 8192, -9997);  // a specified feature, chosen as key 1
  ZedgeControlDouble(context, 0x2000000 + 8192, -9997);
  const int64_t image = NewScene(64, 48);
  winui_test::PushScript([&](Driver& driver) {
    ShowImage(image, L"rectangle.pgm");
    ASSERT_TRUE(driver.Click(2000));
    ASSERT_TRUE(driver.PumpUntil([] { return GetInteractiveState()->worker_done.load(); }));
    Shoot(driver, "edge_control_general_options", {2000, 2001, 2020, 2025, 2026, 2042, winui::IDOK, winui::IDCANCEL});
    ASSERT_TRUE(driver.SelectTab(2023, 1));
    Shoot(driver, "edge_control_feature_selection", {2044, 2045, 2053, 2065, 2171, 2056, 2046});
    ASSERT_TRUE(driver.SelectTab(2023, 2));
    Shoot(driver, "edge_control_edge_options", {2057, 2083, 2085, 2084});
    ASSERT_TRUE(driver.SelectTab(2023, 3));
    Shoot(driver, "edge_control_save_options", {2037, 2043});
    driver.Click(winui::IDOK);
  });
  ZedgeControlDouble(context, 0, Z_DEFAULT);
  winui_test::PushScript([&](Driver& driver) { Shoot(driver, "edge_inquire", {2000, 2025, winui::IDOK}); });
  ZedgeInquire(context, 0, nullptr);
  const int64_t crest = NewContext(Z_CREST);
  winui_test::PushScript([&](Driver& driver) { Shoot(driver, "edge_control_crest", {2179, 2025}); });
  ZedgeControlDouble(crest, 0, Z_DEFAULT);
}

TEST_F(DialogScreenshots, EdgeResultsWithARealResult) {
  const int64_t context = NewContext();
  ZedgeControlInt64(context, 8192, -9997);
  const int64_t result = NewResult();
  ZedgeCalculate(context, NewScene(64, 48), 0, 0, 0, result, Z_DEFAULT);
  winui_test::PushScript([&](Driver& driver) {
    Shoot(driver, "edge_results", {6692, 1283, 1233, 1231, 1230, 1232});
    // The grid's rows are drawn: the first row under the header holds the edge's texts.
    const QImage picture(QString::fromStdString(PathOf("edge_results")));
    const winui::Wnd* list = driver.Find(6692);
    const winui::Rect at = list->GetWindowRect();
    const winui::Rect grid = list->GetParent()->GetWindowRect();
    std::set<QRgb> row;
    for (int y = grid.top + at.top + 22; y < grid.top + at.top + 36; ++y)
      for (int x = grid.left + at.left; x < grid.left + at.left + 200; ++x) row.insert(picture.pixel(x, y));
    EXPECT_GT(row.size(), 2u) << "no row drawn";
  });
  ZedgeGetResult(result, Z_DEFAULT, 0, nullptr, nullptr);
}

TEST_F(DialogScreenshots, ImageTabWithTheEdgesDrawnOverTheImage) {
  RegisterDialogTemplates();
  ASSERT_TRUE(CheckInteractiveThread(kControlOpcode));
  auto* frame = new CPageFrameWnd();
  frame->CreateWindowAt(nullptr, 1, winui::Rect{0, 0, 480, 400}, true);
  auto* tab = new CTabImage();
  tab->CreateForm(frame, CTabImage::kTemplate, frame->GetClientRect(), true, winui::CreateContext{nullptr, frame});
  frame->InitialUpdateFrame();
  tab->ShowImageBuffer(NewScene(64, 48));
  const int64_t context = NewContext();
  CalculateAndDraw(context, tab->GetDisplayOverlay(), 255.0, 0.0);
  tab->RefreshImageWindow();
  tab->OnCommand(CTabImage::kZoomIn, winui::BN_CLICKED);
  tab->OnCommand(CTabImage::kZoomIn, winui::BN_CLICKED);
  const std::string path = PathOf("image_tab");
  ASSERT_TRUE(winui_qt::RenderToPng(*frame, path));
  const QImage picture(QString::fromStdString(path));
  // Inside the image window: the dark background, the bright rectangle and red edges.
  const winui::Rect at = tab->GetDlgItem(CTabImage::kFrame)->GetWindowRect();
  int red = 0, dark = 0, bright = 0;
  for (int y = at.top; y < at.top + 48 * 4; ++y)
    for (int x = at.left; x < at.left + 64 * 4; ++x) {
      const QColor c = picture.pixelColor(x, y);
      red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
      dark += c.red() == 20 && c.green() == 20;
      bright += c.red() == 200 && c.green() == 200;
    }
  EXPECT_GT(red, 100);
  EXPECT_GT(dark, 1000);
  EXPECT_GT(bright, 1000);
  // The frame is a black rectangle: black where the zoomed image does not reach.
  for (const auto& [x, y] : {std::pair{at.right - 3, at.bottom - 3}, std::pair{at.left + 64 * 4 + 5, at.top + 5},
                             std::pair{at.left + 5, at.top + 48 * 4 + 5}})
    EXPECT_EQ(picture.pixelColor(x, y), QColor(0, 0, 0)) << x << ", " << y;
  // A region dragged at zoom 4 from (8, 8) to (100, 60) covers image pixels 2..25 by 2..15:
  // its dotted red outline runs from (8, 8) to (104, 64) over the dark background.
  tab->OnLButtonDown(at.left + 8, at.top + 8);
  tab->OnMouseMove(at.left + 100, at.top + 60);
  tab->OnLButtonUp(at.left + 100, at.top + 60);
  ASSERT_TRUE(tab->HasRegion());
  ASSERT_TRUE(winui_qt::RenderToPng(*frame, PathOf("image_tab_region")));
  const QImage outlined(QString::fromStdString(PathOf("image_tab_region")));
  int dots = 0, inside = 0;
  for (int x = at.left + 8; x < at.left + 104; ++x) {
    const QColor c = outlined.pixelColor(x, at.top + 8);
    dots += c.red() == 255 && c.green() == 0 && c.blue() == 0;
    const QColor below = outlined.pixelColor(x, at.top + 12);
    inside += below.red() == 255 && below.green() == 0 && below.blue() == 0;
  }
  EXPECT_GT(dots, 30) << "the top edge is dotted red";
  EXPECT_LT(dots, 96) << "dotted, not solid";
  EXPECT_EQ(inside, 0);
  frame->DestroyWindow();
  ReleaseInteractiveState();
}

TEST_F(DialogScreenshots, EdgeControlImagePaneWithEdgesAndResults) {
  const int64_t context = NewContext();
  ZedgeControlInt64(context, 8192, -9997);
  const int64_t image = NewScene(96, 64);
  winui_test::PushScript([&](Driver& driver) {
    auto& host = dynamic_cast<COkCancelInteractiveDialog&>(driver.dialog());
    host.ShowImage(image);
    const int64_t result = CalculateAndDraw(context, host.ImageTab()->GetDisplayOverlay(), 0.0, 255.0);
    FeatureTable table;
    table.refill = true;
    SetupResultsGridColumns(table, *host.ResultsGrid(), result, true);
    FillResultsGrid(table, *host.ResultsGrid(), result, 0, nullptr, {}, {});
    ASSERT_TRUE(driver.SelectTab(COkCancelInteractiveDialog::kTabs, 1));
    ASSERT_GT(host.ResultsGrid()->List()->GetItemCount(), 0);
    EXPECT_NE(host.ResultsGrid()->List()->GetItemText(0, 2), L"");
    Shoot(driver, "edge_control_image_pane", {CTabImage::kImageWindow, CResultControl::kListId, CTabImage::kZoomLabel});
    // Green edges over the image.
    const QImage picture(QString::fromStdString(PathOf("edge_control_image_pane")));
    int green = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        const QColor c = picture.pixelColor(x, y);
        green += c.green() > 200 && c.red() < 60 && c.blue() < 60;
      }
    EXPECT_GT(green, 50);
    // The splitter's bar between the image tab and the grid: the frame is at (10, 31), the
    // bar 264 to 271 below its top, one colour along its middle row.
    std::set<QRgb> bar;
    for (int x = 20; x < 480; ++x) bar.insert(picture.pixel(x, 31 + 267));
    EXPECT_EQ(bar.size(), 1u);
    EXPECT_NE(picture.pixel(240, 31 + 264), picture.pixel(240, 31 + 267)) << "the bar's lit top edge";
    // Dragged up to 150: the image tab's bottom row and the taller grid drawn where they went.
    ASSERT_TRUE(driver.DragSplitterBar(winui::SplitterWnd::kFirstPaneId, 0, 150));
    EXPECT_EQ(host.ImageTab()->GetWindowRect().bottom, 150);
    Shoot(driver, "edge_control_split_dragged",
          {CTabImage::kImageWindow, CResultControl::kListId, CTabImage::kZoomLabel, CTabImage::kZoomIn});
    driver.Click(winui::IDOK);
  });
  ZedgeControlDouble(context, 0, Z_DEFAULT);
}

TEST_F(DialogScreenshots, EdgeControlImageTabAfterACalculationOnAnOpenedFile) {
  // A colour file as a user would open it: a blue-grey background, an orange disk and a
  // light rectangle.
  QImage scene(160, 120, QImage::Format_RGB32);
  scene.fill(QColor(40, 50, 70));
  for (int y = 0; y < scene.height(); ++y)
    for (int x = 0; x < scene.width(); ++x) {
      if ((x - 50) * (x - 50) + (y - 60) * (y - 60) < 30 * 30) scene.setPixelColor(x, y, QColor(230, 150, 40));
      if (x >= 100 && x < 145 && y >= 20 && y < 100) scene.setPixelColor(x, y, QColor(210, 210, 190));
    }
  const std::string folder = ::testing::TempDir() + std::to_string(getpid()) + "_opened";
  std::filesystem::create_directories(folder);
  const std::string file = folder + "/scene.png";
  ASSERT_TRUE(scene.save(QString::fromStdString(file)));
  winui_test::PushFileAnswer(std::wstring(file.begin(), file.end()));
  const int64_t context = NewContext();
  ZedgeControlInt64(context, 8192, -9997);
  winui_test::PushScript([&](Driver& driver) {
    auto& host = dynamic_cast<COkCancelInteractiveDialog&>(driver.dialog());
    ASSERT_TRUE(driver.Click(COkCancelInteractiveDialog::kOpenButton));
    ASSERT_TRUE(driver.SelectTab(COkCancelInteractiveDialog::kTabs, 0));
    ASSERT_TRUE(driver.Click(2000));
    ASSERT_TRUE(driver.PumpUntil([] { return GetInteractiveState()->worker_done.load(); }));
    ASSERT_TRUE(driver.SelectTab(COkCancelInteractiveDialog::kTabs, 1));
    ASSERT_GT(host.ResultsGrid()->List()->GetItemCount(), 1);
    EXPECT_EQ(driver.Text(CTabImage::kFileName), L" File Name: scene.png");
    ASSERT_TRUE(driver.Click(CTabImage::kZoomIn));
    // (The image window's top rows are the file's plain background: it is checked below.)
    Shoot(driver, "edge_control_opened_image", {CTabImage::kFileName, CResultControl::kListId, CTabImage::kZoomLabel});
    // Inside the image window: the file's three colours and the red edges drawn over them.
    const QImage picture(QString::fromStdString(PathOf("edge_control_opened_image")));
    // The zoom buttons show their magnifiers: black ink on the button face.
    for (const int id : {CTabImage::kZoomIn, CTabImage::kZoomOut}) {
      const winui::Rect button = InDialog(driver, id);
      int ink = 0;
      for (int y = button.top; y < button.bottom; ++y)
        for (int x = button.left; x < button.right; ++x)
          if (picture.valid(x, y) && qGray(picture.pixel(x, y)) < 60) ++ink;
      EXPECT_GT(ink, 10) << "no icon on button " << id;
    }
    const winui::Rect at = InDialog(driver, CTabImage::kImageWindow);
    int red = 0, background = 0, disk = 0, rectangle = 0;
    for (int y = at.top; y < at.bottom; ++y)
      for (int x = at.left; x < at.right; ++x) {
        const QColor c = picture.pixelColor(x, y);
        red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
        background += c == QColor(40, 50, 70);
        disk += c == QColor(230, 150, 40);
        rectangle += c == QColor(210, 210, 190);
      }
    // At zoom 2 each image pixel covers four.
    EXPECT_GT(red, 4 * 300);
    EXPECT_GT(background, 4 * 5000);
    EXPECT_GT(disk, 4 * 1500);
    EXPECT_GT(rectangle, 4 * 2000);
    // A file that cannot be read: the note stays in its own place left of the zoom label, shown
    // shortened with an ellipsis and whole in its tooltip.
    const std::string missing = folder + "/a_rather_long_name_of_a_file_that_is_not_there.png";
    winui_test::PushFileAnswer(std::wstring(missing.begin(), missing.end()));
    ASSERT_TRUE(driver.Click(COkCancelInteractiveDialog::kOpenButton));
    const std::wstring note = L" Cannot read a_rather_long_name_of_a_file_that_is_not_there.png: the image shown is kept";
    ASSERT_EQ(driver.Text(CTabImage::kFileName), note);
    Shoot(driver, "edge_control_unreadable_file", {CTabImage::kFileName, CTabImage::kZoomLabel});
    EXPECT_LT(InDialog(driver, CTabImage::kFileName).right, InDialog(driver, CTabImage::kZoomLabel).left);
    winui_qt::LookAtWidgets(driver.dialog(), [&](QWidget* top) {
      auto* label = top->findChild<QLabel*>(QStringLiteral("id-%1").arg(CTabImage::kFileName));
      ASSERT_NE(label, nullptr);
      EXPECT_TRUE(label->text().startsWith(QStringLiteral(" Cannot read a_rather"))) << label->text().toStdString();
      EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
      EXPECT_EQ(label->toolTip(), QString::fromStdWString(note));
    });
    driver.Click(winui::IDOK);
  });
  ZedgeControlDouble(context, 0, Z_DEFAULT);
  std::filesystem::remove_all(folder);
}

TEST_F(DialogScreenshots, EdgeSelectPagesAndTheResultsTab) {
  const int64_t context = NewContext();
  ZedgeControlInt64(context, 8192, -9997);
  // Three bright squares of different sizes.
  const int64_t image = NewScene(160, 100);
  std::vector<uint8_t> pixels(160 * 100);
  ZavBufferGetBlock(image, pixels.data(), 0, ZAV_ALL_BANDS);
  for (int y = 10; y < 30; ++y)
    for (int x = 6; x < 26; ++x) pixels[static_cast<size_t>(y * 160 + x)] = 200;
  for (int y = 70; y < 90; ++y)
    for (int x = 130; x < 150; ++x) pixels[static_cast<size_t>(y * 160 + x)] = 200;
  ZavBufferPutBlock(image, pixels.data(), 0, ZAV_ALL_BANDS);
  const int64_t result = NewResult();
  ZedgeCalculate(context, image, 0, 0, 0, result, Z_DEFAULT);
  winui_test::PushScript([&](Driver& driver) {
    Driver feature = driver.Within(CSelectFeatures::kTemplate);
    ASSERT_TRUE(feature.Select(CSelectFeatures::kOperation, 2));
    ASSERT_TRUE(feature.SelectText(CSelectFeatures::kFeature, L"Length"));
    ASSERT_TRUE(feature.Select(CSelectFeatures::kCondition, 7));
    ASSERT_TRUE(feature.Type(CSelectFeatures::kHigh, L"100"));
    Shoot(driver, "edge_select_feature",
          {CSelectFeatures::kOperation, CSelectFeatures::kFeature, CSelectFeatures::kCondition, CSelectFeatures::kLow,
           CSelectFeatures::kHigh, CSelectFeatures::kApply, CSelectResultAttributes::kTabs, winui::IDOK});
    ASSERT_TRUE(driver.SelectTab(CSelectResultAttributes::kTabs, 1));
    Shoot(driver, "edge_select_relational",
          {CSelectRelat::kOperation, CSelectRelat::kCondition, CSelectRelat::kReference, CSelectRelat::kLabel,
           CSelectRelat::kApply});
    ASSERT_TRUE(driver.SelectTab(CSelectResultAttributes::kTabs, 2));
    Shoot(driver, "edge_select_location",
          {CSelectPosition::kOperation, CSelectPosition::kWhich, CSelectPosition::kX, CSelectPosition::kY,
           CSelectPosition::kRadius, CSelectPosition::kApply});
    ASSERT_TRUE(driver.SelectTab(CSelectResultAttributes::kTabs, 3));
    Shoot(driver, "edge_select_crop",
          {CSelectCrop::kOperation, CSelectCrop::kCondition, CSelectCrop::kEdgel, CSelectCrop::kLabel,
           CSelectCrop::kApply});
    // Exclude the short edges; the "Results" tab shows the long one drawn and its row.
    ASSERT_TRUE(driver.SelectTab(CSelectResultAttributes::kTabs, 0));
    Driver again = driver.Within(CSelectFeatures::kTemplate);
    ASSERT_TRUE(again.Select(CSelectFeatures::kOperation, 2));
    ASSERT_TRUE(again.SelectText(CSelectFeatures::kFeature, L"Length"));
    ASSERT_TRUE(again.Select(CSelectFeatures::kCondition, 4));
    ASSERT_TRUE(again.Type(CSelectFeatures::kLow, L"100"));
    ASSERT_TRUE(again.Click(CSelectFeatures::kApply));
    auto& host = dynamic_cast<COkCancelInteractiveDialog&>(driver.dialog());
    ASSERT_EQ(host.ResultsGrid()->List()->GetItemCount(), 1);
    ASSERT_TRUE(driver.SelectTab(COkCancelInteractiveDialog::kTabs, 1));
    Shoot(driver, "edge_select_results", {CResultControl::kListId, CTabImage::kZoomLabel});
    // The big square's edge drawn bright on black, the small squares' edges gone.
    const QImage picture(QString::fromStdString(PathOf("edge_select_results")));
    winui::Rect at = driver.Find(CTabImage::kImageWindow)->GetWindowRect();
    for (const winui::Wnd* up = driver.Find(CTabImage::kImageWindow)->GetParent(); up != &driver.dialog();
         up = up->GetParent()) {
      const winui::Rect outer = up->GetWindowRect();
      at = winui::Rect{at.left + outer.left, at.top + outer.top, at.right + outer.left, at.bottom + outer.top};
    }
    const auto bright_in = [&](int x0, int y0, int x1, int y1) {
      int bright = 0;
      for (int y = at.top + y0; y < at.top + y1; ++y)
        for (int x = at.left + x0; x < at.left + x1; ++x) bright += picture.pixelColor(x, y).value() > 128;
      return bright;
    };
    EXPECT_GT(bright_in(35, 20, 125, 80), 100) << "the long edge";
    EXPECT_EQ(bright_in(0, 0, 30, 34), 0) << "a short edge";
    EXPECT_EQ(bright_in(126, 66, 154, 94), 0) << "a short edge";
  });
  ZedgeSelect(result, 0, 0, 0, 0.0, 0.0);
  EXPECT_EQ(winui_test::PendingScripts(), 0);
}

// The first visible widget of that kind for a window id of the shown dialog.
template <class T>
T* ShownWidget(int id) {
  for (QWidget* widget : QApplication::allWidgets()) {
    auto* typed = qobject_cast<T*>(widget);
    if (typed != nullptr && typed->isVisible() && typed->objectName() == QStringLiteral("id-%1").arg(id)) return typed;
  }
  return nullptr;
}

// The close box of every shown dialog window.
void CloseDialogWindows() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->isVisible() && top->windowTitle().startsWith(QStringLiteral("Edge"))) top->close();
  }
}

TEST_F(DialogScreenshots, OnADisplayTheQtWindowRunsTheDialog) {
  // No driver: the Qt front end runs the modal loop (drawing offscreen), and what the user
  // does there reaches the dialog.
  winui_test::Uninstall();
  winui::SetFrontEnd(ZavWidgetsQtFrontEnd());
  winui_qt::EnsureApplication();
  const int64_t context = NewContext();
  QTimer::singleShot(100, [] {
    QComboBox* filter = ShownWidget<QComboBox>(2025);
    QPushButton* ok = ShownWidget<QPushButton>(winui::IDOK);
    EXPECT_NE(filter, nullptr);
    EXPECT_NE(ok, nullptr);
    if (filter != nullptr) filter->activated(4);  // "Sobel", as a click in the list sends it
    if (ok != nullptr) {
      ok->click();
    } else {
      CloseDialogWindows();  // never leave the loop running
    }
  });
  ZedgeControlDouble(context, 0, Z_DEFAULT);
  EXPECT_EQ(Setting(context, 1046), static_cast<double>(0x900007));
  // The close box is Cancel: the context comes back as it was.
  QTimer::singleShot(100, [] {
    if (QComboBox* filter = ShownWidget<QComboBox>(2025)) filter->activated(3);
    CloseDialogWindows();
  });
  ZedgeControlDouble(context, 0, Z_DEFAULT);
  EXPECT_EQ(Setting(context, 1046), static_cast<double>(0x900007));
  winui::SetFrontEnd(nullptr);
  EXPECT_TRUE(zav_test::Errors().empty());
}

// The mask editor with strokes painted over the image, in the modal dialog of "Set Mask..."
// and as the page of the interactive ZedgeMask.
TEST_F(DialogScreenshots, EdgeMaskWithAPaintedMaskOverTheImage) {
  const int64_t context = NewContext();
  const int64_t image = NewScene(200, 150);
  // Cyan strokes and the image's dark ground and bright rectangle inside the drawing window.
  const auto check = [](Driver& driver, const std::string& name) {
    const QImage picture(QString::fromStdString(PathOf(name)));
    const winui::Wnd* window = driver.Find(CMaskDrawWnd::kId);
    ASSERT_NE(window, nullptr);
    winui::Rect rect = window->GetWindowRect();
    for (const winui::Wnd* up = window->GetParent(); up != nullptr && up != &driver.dialog(); up = up->GetParent()) {
      const winui::Rect outer = up->GetWindowRect();
      rect =
          winui::Rect{rect.left + outer.left, rect.top + outer.top, rect.right + outer.left, rect.bottom + outer.top};
    }
    int cyan = 0, dark = 0, bright = 0;
    for (int y = std::max(0, rect.top); y < rect.bottom && y < picture.height(); ++y)
      for (int x = std::max(0, rect.left); x < rect.right && x < picture.width(); ++x) {
        const QColor c = picture.pixelColor(x, y);
        cyan += c.red() < 40 && c.green() > 220 && c.blue() > 220;
        dark += c.red() == 20 && c.green() == 20;
        bright += c.red() == 200 && c.green() == 200;
      }
    EXPECT_GT(cyan, 500) << name;
    EXPECT_GT(dark, 1000) << name;
    EXPECT_GT(bright, 1000) << name;
  };
  const auto paint = [](Driver& driver) {
    const auto stroke = [&](int x0, int y0, int x1, int y1) {
      driver.Mouse(CMaskDrawWnd::kId, winui::WM_LBUTTONDOWN, x0, y0, winui::MK_LBUTTON);
      for (int i = 1; i <= 40; ++i)
        driver.Mouse(CMaskDrawWnd::kId, winui::WM_MOUSEMOVE, x0 + (x1 - x0) * i / 40, y0 + (y1 - y0) * i / 40,
                     winui::MK_LBUTTON);
      driver.Mouse(CMaskDrawWnd::kId, winui::WM_LBUTTONUP, x1, y1);
    };
    driver.SetTrackbarPos(CEdgeMaskTab::kBrush, 9);
    stroke(30, 30, 170, 120);
    driver.SetTrackbarPos(CEdgeMaskTab::kBrush, 5);
    stroke(40, 120, 160, 40);
  };
  const std::vector<int> controls = {CEdgeMaskTab::kBrush,     CEdgeMaskTab::kShowImage, CEdgeMaskTab::kDilate,
                                     CEdgeMaskTab::kApply,     CEdgeMaskTab::kWidthEdit, CEdgeMaskTab::kPosition,
                                     CEdgeMaskTab::kClipboard, CEdgeMaskTab::kZoomOne};
  ASSERT_TRUE(CheckInteractiveThread(kMaskOpcode));
  ShowImage(image, L"scene.png");
  CDoc document;
  document.context = context;
  document.system = ZAV_DEFAULT_SYSTEM;
  document.auto_delete = false;
  winui_test::PushScript([&](Driver& driver) {
    paint(driver);
    driver.Mouse(CMaskDrawWnd::kId, winui::WM_MOUSEMOVE, 100, 75);
    Shoot(driver, "edge_mask", controls);
    check(driver, "edge_mask");
    driver.Click(winui::IDOK);
  });
  CEdgeMask dialog(&document);
  ASSERT_EQ(dialog.DoModal(), winui::IDOK);
  ReleaseInteractiveState();

  winui_test::PushScript([&](Driver& driver) {
    ShowImage(image, L"scene.png");
    auto* view = driver.FindAs<CEdgeMaskTab>(CEdgeMaskTab::kTemplate);
    ASSERT_NE(view, nullptr);
    winui::SendMessage(view, winui::WM_PAINT, 0, 0);  // the editor takes the image up
    EXPECT_EQ(driver.FindAs<winui::Button>(CEdgeMaskTab::kShowImage)->GetCheck(), 1);
    ASSERT_TRUE(driver.Click(CEdgeMaskTab::kRollback));
    paint(driver);
    Shoot(driver, "edge_mask_dialog", controls);
    check(driver, "edge_mask_dialog");
    // The zoom buttons show the magnifiers, as the image tab's do, not texts.
    winui_qt::LookAtWidgets(driver.dialog(), [](QWidget* top) {
      for (const int id : {CEdgeMaskTab::kZoomIn, CEdgeMaskTab::kZoomOut}) {
        auto* button = top->findChild<QPushButton*>(QStringLiteral("id-%1").arg(id));
        ASSERT_NE(button, nullptr) << id;
        EXPECT_FALSE(button->icon().isNull()) << id;
        EXPECT_TRUE(button->text().isEmpty()) << id;
      }
    });
    driver.Click(winui::IDOK);
  });
  ZedgeMask(context, 0, 0);
}

// On a display the pointer over the drawing window paints: the Qt front end hands the
// presses and moves to the editor.
TEST_F(DialogScreenshots, OnADisplayThePointerPaintsTheMask) {
  winui_test::Uninstall();
  winui::SetFrontEnd(ZavWidgetsQtFrontEnd());
  winui_qt::EnsureApplication();
  const int64_t context = NewContext();
  QTimer::singleShot(100, [] {
    QLabel* picture = ShownWidget<QLabel>(CMaskDrawWnd::kId);
    QPushButton* ok = ShownWidget<QPushButton>(winui::IDOK);
    EXPECT_NE(picture, nullptr);
    if (picture != nullptr) {
      const QPointF at(20, 10);
      QMouseEvent press(QEvent::MouseButtonPress, at, picture->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
      QApplication::sendEvent(picture, &press);
      QMouseEvent release(QEvent::MouseButtonRelease, at, picture->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                          Qt::NoModifier);
      QApplication::sendEvent(picture, &release);
    }
    if (ok != nullptr) {
      ok->click();
    } else {
      CloseDialogWindows();
    }
  });
  ZedgeMask(context, 0, 0);
  winui::SetFrontEnd(nullptr);
  int64_t width = 0, height = 0;
  ZedgeInquire(context, 0x800000001D, &width);
  ZedgeInquire(context, 0x800000001E, &height);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  // The brush of 15 around (20, 10): columns 13 to 27, rows 3 to 17.
  const int64_t canvas = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 640, 480, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  ZavBufferClear(canvas, 0.0);
  ZavGraphicsControl(ZAV_DEFAULT_GRAPHICS, ZAV_GC_COLOR, 255.0);
  ZedgeDraw(Z_DEFAULT, context, canvas, 0x200000, Z_DEFAULT, Z_DEFAULT);
  uint8_t inside = 0, outside = 0;
  ZavBufferGet2d(canvas, 13, 3, 1, 1, &inside);
  ZavBufferGet2d(canvas, 28, 3, 1, 1, &outside);
  ZavBufferFree(canvas);
  EXPECT_EQ(inside, 255);
  EXPECT_EQ(outside, 0);
}

// The shown top window with that title, or null.
QWidget* ShownDialogWindow(const QString& title) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->isVisible() && top->windowTitle() == title) return top;
  }
  return nullptr;
}

TEST_F(DialogScreenshots, OnADisplayAResizableDialogFollowsItsWindow) {
  winui_test::Uninstall();
  winui::SetFrontEnd(ZavWidgetsQtFrontEnd());
  winui_qt::EnsureApplication();
  const int64_t context = NewContext();
  // "Edge Control" opens at 585 x 458 (its layout) and can only grow. Dragged to 645 x 488,
  // the dialog's resize rules run: the buttons 60 to the right, the tab control 60 wider and
  // 30 taller, the grip along the new bottom; the Qt widgets follow.
  QTimer::singleShot(100, [] {
    QWidget* top = ShownDialogWindow(QStringLiteral("Edge Control"));
    EXPECT_NE(top, nullptr);
    if (top == nullptr) return CloseDialogWindows();
    EXPECT_EQ(top->minimumSize(), QSize(585, 458));
    EXPECT_GT(top->maximumWidth(), 2000);
    top->resize(645, 488);
    QTimer::singleShot(100, [top] {
      const auto* host = GetInteractiveState()->host;
      EXPECT_EQ(host->GetWindowRect().Width(), 645);
      EXPECT_EQ(host->GetDlgItem(winui::IDOK)->GetWindowRect(), (winui::Rect{567, 11, 642, 34}));
      EXPECT_EQ(host->GetDlgItem(COkCancelInteractiveDialog::kTabs)->GetWindowRect(), (winui::Rect{5, 5, 555, 463}));
      EXPECT_EQ(host->GetDlgItem(COkCancelInteractiveDialog::kStatusBar)->GetWindowRect(),
                (winui::Rect{0, 468, 645, 488}));
      QPushButton* ok = ShownWidget<QPushButton>(winui::IDOK);
      EXPECT_NE(ok, nullptr);
      if (ok != nullptr) {
        EXPECT_EQ(ok->geometry(), QRect(567, 11, 75, 23));
      }
      const auto grips = top->findChildren<QSizeGrip*>();
      EXPECT_EQ(grips.size(), 1);
      if (!grips.empty()) {
        EXPECT_EQ(grips.front()->geometry().bottomRight(), QPoint(644, 487));
      }
      top->grab().save(QString::fromStdString(PathOf("edge_control_resized_by_qt")), "PNG");
      // Never below the opening size.
      top->resize(100, 100);
      EXPECT_EQ(top->size(), QSize(585, 458));
      EXPECT_EQ(host->GetWindowRect().Width(), 585);
      EXPECT_EQ(host->GetWindowRect().Height(), 458);
      if (ok != nullptr) {
        ok->click();
      } else {
        CloseDialogWindows();
      }
    });
  });
  ZedgeControlDouble(context, 0, Z_DEFAULT);
  // "Edge Inquire" is not resizable: a fixed window, no grip.
  QTimer::singleShot(100, [] {
    QWidget* top = ShownDialogWindow(QStringLiteral("Edge Inquire"));
    EXPECT_NE(top, nullptr);
    if (top != nullptr) {
      EXPECT_EQ(top->minimumSize(), QSize(566, 397));
      EXPECT_EQ(top->maximumSize(), QSize(566, 397));
      EXPECT_TRUE(top->findChildren<QSizeGrip*>().empty());
    }
    CloseDialogWindows();
  });
  ZedgeInquire(context, 0, nullptr);
  winui::SetFrontEnd(nullptr);
  EXPECT_TRUE(zav_test::Errors().empty());
}

// Once the condition holds (the front end syncs between tries; two seconds at most), runs
// the next step with whether it held.
void WhenTrue(std::function<bool()> condition, std::function<void(bool)> next, int tries = 200) {
  if (condition() || tries == 0) return next(tries > 0);
  QTimer::singleShot(10, [condition, next, tries] { WhenTrue(condition, next, tries - 1); });
}

// On a display the splitter's bar is dragged with the pointer: the Qt front end hands the
// press, the moves and the release to the splitter, shows the tracked bar while dragging and
// the panes where they went after.
TEST_F(DialogScreenshots, OnADisplayTheSplitterBarIsDragged) {
  winui_test::Uninstall();
  winui::SetFrontEnd(ZavWidgetsQtFrontEnd());
  winui_qt::EnsureApplication();
  const int64_t context = NewContext();
  bool tracked = false;
  QTimer::singleShot(100, [&tracked] {
    auto* tabs = ShownWidget<QTabBar>(COkCancelInteractiveDialog::kTabs);
    EXPECT_NE(tabs, nullptr);
    if (tabs == nullptr) return CloseDialogWindows();
    emit tabs->tabBarClicked(1);
    QTimer::singleShot(50, [&tracked] {
      // The splitter shares its id with its first pane; it is the one given the split cursor
      // (its panes inherit it).
      QWidget* splitter = nullptr;
      for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->isVisible() && widget->objectName() == QStringLiteral("id-%1").arg(0xE900) &&
            widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::SplitVCursor)
          splitter = widget;
      }
      EXPECT_NE(splitter, nullptr);
      if (splitter == nullptr) return CloseDialogWindows();
      // Over the panes the arrow, not the bar's cursor.
      for (QWidget* pane : splitter->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (pane->objectName().startsWith(QStringLiteral("id-"))) {
          EXPECT_EQ(pane->cursor().shape(), Qt::ArrowCursor);
        }
      }
      const auto send = [splitter](QEvent::Type type, int y, Qt::MouseButtons buttons) {
        const QPointF at(200, y);
        QMouseEvent event(type, at, splitter->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(splitter, &event);
      };
      send(QEvent::MouseButtonPress, 267, Qt::LeftButton);
      send(QEvent::MouseMove, 103, Qt::LeftButton);
      // The tracked bar over the panes at 100 once the front end synced, the panes not moved.
      const auto tracker_shown = [splitter] {
        for (QWidget* child : splitter->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
          if (child->isVisible() && child->geometry() == QRect(0, 100, 480, winui::SplitterWnd::kBarHeight))
            return true;
        }
        return false;
      };
      WhenTrue(tracker_shown, [&tracked, send](bool shown) {
        tracked = shown;
        const auto* host = GetInteractiveState()->host;
        EXPECT_EQ(host->ImageTab()->GetWindowRect().bottom, 264);
        send(QEvent::MouseButtonRelease, 103, Qt::NoButton);
        EXPECT_EQ(host->ImageTab()->GetWindowRect(), (winui::Rect{0, 0, 480, 100}));
        EXPECT_EQ(host->ResultsGrid()->GetWindowRect(), (winui::Rect{0, 107, 480, 397}));
        // The grid's list 290 - 24 high once shown again.
        const auto list_sized = [] {
          auto* list = ShownWidget<QTableWidget>(CResultControl::kListId);
          return list != nullptr && list->height() == 290 - 24;
        };
        WhenTrue(list_sized, [](bool sized) {
          EXPECT_TRUE(sized);
          CloseDialogWindows();
        });
      });
    });
  });
  ZedgeControlDouble(context, 0, Z_DEFAULT);
  EXPECT_TRUE(tracked);
  winui::SetFrontEnd(nullptr);
  EXPECT_TRUE(zav_test::Errors().empty());
}

// A dialog that keeps the edges a resizable window's sizes come with.
class EdgeRecorder : public winui::Dialog {
 public:
  EdgeRecorder() : winui::Dialog(0) {}
  bool OnInitDialog() override {
    MoveWindow(winui::Rect{0, 0, 300, 200});
    SetTitle(L"Edge Recorder");
    return true;
  }
  bool UserResizable(int* min_width, int* min_height) const override {
    if (min_width != nullptr) *min_width = 100;
    if (min_height != nullptr) *min_height = 100;
    return true;
  }
  void OnUserResize(int width, int height, int edge, bool maximized) override {
    (void)maximized;
    MoveWindow(winui::Rect{0, 0, width, height});
    edges.push_back(edge);
  }
  std::vector<int> edges;
};

// Qt does not say which edge a user drags: the front end reads it from the edges that moved
// (a dragged left or top edge moves the window's origin) and from the size grip (the
// bottom-right corner), and hands it to the dialog as the desktop's sizing edge.
TEST_F(DialogScreenshots, OnADisplayAResizeCarriesTheEdgeDragged) {
  winui_test::Uninstall();
  winui::SetFrontEnd(ZavWidgetsQtFrontEnd());
  winui_qt::EnsureApplication();
  EdgeRecorder dialog;
  std::vector<int> expected;
  QTimer::singleShot(100, [&] {
    QWidget* top = ShownDialogWindow(QStringLiteral("Edge Recorder"));
    EXPECT_NE(top, nullptr);
    if (top == nullptr) return CloseDialogWindows();
    top->move(200, 150);
    QApplication::processEvents();
    struct Step {
      int dleft, dtop, dright, dbottom, edge;
    };
    const Step steps[] = {{-20, 0, 0, 0, winui::WMSZ_LEFT},
                          {0, 0, 20, 0, winui::WMSZ_RIGHT},
                          {0, -10, 0, 0, winui::WMSZ_TOP},
                          {0, 0, 0, 10, winui::WMSZ_BOTTOM},
                          {-5, -5, 0, 0, winui::WMSZ_TOPLEFT},
                          {0, -5, 5, 0, winui::WMSZ_TOPRIGHT},
                          {-5, 0, 0, 5, winui::WMSZ_BOTTOMLEFT},
                          {0, 0, 5, 5, winui::WMSZ_BOTTOMRIGHT},
                          {30, 30, 30, 30, -1},
                          {0, 0, 7, 0, winui::WMSZ_RIGHT}};
    for (const Step& step : steps) {
      const QRect g = top->geometry();
      top->setGeometry(QRect(QPoint(g.left() + step.dleft, g.top() + step.dtop),
                             QPoint(g.right() + step.dright, g.bottom() + step.dbottom)));
      QApplication::processEvents();
      if (step.edge >= 0) expected.push_back(step.edge);  // a move alone resizes nothing
    }
    // Dragged by the size grip: the bottom-right corner, even when only the width changes.
    const auto grips = top->findChildren<QSizeGrip*>();
    EXPECT_EQ(grips.size(), 1);
    if (!grips.empty()) {
      QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), grips.front()->mapToGlobal(QPointF(2, 2)),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(grips.front(), &press);
      top->resize(top->width() + 9, top->height());
      QApplication::processEvents();
      expected.push_back(winui::WMSZ_BOTTOMRIGHT);
      QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), grips.front()->mapToGlobal(QPointF(2, 2)),
                          Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(grips.front(), &release);
    }
    CloseDialogWindows();
  });
  EXPECT_EQ(dialog.DoModal(), winui::IDCANCEL);
  EXPECT_EQ(dialog.edges, expected);
  EXPECT_EQ(expected.size(), 10u);
  winui::SetFrontEnd(nullptr);
}

// The layer's clipboard text.
std::u16string ClipboardText() {
  std::vector<uint16_t> units(winui::GetClipboardDataSize(winui::CF_UNICODETEXT) / 2);
  winui::GetClipboardData(winui::CF_UNICODETEXT, units.data(), units.size() * 2);
  return std::u16string(units.begin(), units.end());
}

TEST_F(DialogScreenshots, OnADisplayTheGridHasItsMenuAndItsKeys) {
  winui_test::Uninstall();
  winui::SetFrontEnd(ZavWidgetsQtFrontEnd());
  winui_qt::EnsureApplication();
  const int64_t context = NewContext();
  ZedgeControlInt64(context, 8192, -9997);
  const int64_t result = NewResult();
  ZedgeCalculate(context, NewScene(64, 48), 0, 0, 0, result, Z_DEFAULT);
  winui::OpenClipboard();
  winui::EmptyClipboard();
  winui::CloseClipboard();
  QStringList texts;
  std::u16string from_menu, from_keys, from_plain_key;
  QTimer::singleShot(100, [&] {
    auto* table = ShownWidget<QTableWidget>(CResultControl::kListId);
    EXPECT_NE(table, nullptr);
    if (table == nullptr) return CloseDialogWindows();
    // A right click: the menu opens in its own loop; "Copy With Headers" is picked there by
    // the keyboard.
    QTimer::singleShot(100, [&texts] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      EXPECT_NE(menu, nullptr);
      if (menu == nullptr) return;
      for (QAction* action : menu->actions()) {
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        if (action->text() == QStringLiteral("Copy With Headers")) menu->setActiveAction(action);
      }
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(menu, &enter);
    });
    emit table->customContextMenuRequested(QPoint(5, 25));
    from_menu = ClipboardText();
    // Ctrl+Insert copies without the header line; Ctrl+I is no chord of the grid.
    winui::OpenClipboard();
    winui::EmptyClipboard();
    winui::CloseClipboard();
    QKeyEvent ctrl_i(QEvent::KeyPress, Qt::Key_I, Qt::ControlModifier);
    QApplication::sendEvent(table, &ctrl_i);
    from_plain_key = ClipboardText();
    QKeyEvent ctrl_insert(QEvent::KeyPress, Qt::Key_Insert, Qt::ControlModifier);
    QApplication::sendEvent(table, &ctrl_insert);
    from_keys = ClipboardText();
    CloseDialogWindows();
  });
  ZedgeGetResult(result, Z_DEFAULT, 0, nullptr, nullptr);
  EXPECT_EQ(texts, (QStringList{"Copy", "Copy With Headers", "-", "Delete", "Delete All", "-", "Select All"}));
  EXPECT_EQ(from_menu.rfind(u"Index\t", 0), 0u) << "the header line comes first";
  EXPECT_TRUE(from_plain_key.empty());
  ASSERT_FALSE(from_keys.empty());
  EXPECT_EQ(from_keys.rfind(u"0\t", 0), 0u) << "the first edge's row first, no header";
  winui::SetFrontEnd(nullptr);
}

}  // namespace
