// The dialogs on a real X server, driven with real pointer and key events (XTest) as a user
// would: the windows are found through the front end's widgets, everything else goes through
// the X server. Screenshots of each step are taken from the server under the build folder.
#include <time.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QScreen>
#include <QLabel>
#include <QScrollBar>
#include <QTabBar>
#include <QTableWidget>
#include <QToolTip>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dialog_test_support.h"
#include "platform/widgets/display_probe.h"

// Last: Xlib's macros (Bool, Status, None) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;

// Runs the question on the thread of the Qt application and answers its answer.
template <typename T>
T AskGui(const std::function<T()>& question) {
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) return T();
  T answer{};
  QMetaObject::invokeMethod(application, [&] { answer = question(); }, Qt::BlockingQueuedConnection);
  return answer;
}

// The shown dialog window with that title (the latest when several are open).
QWidget* ShownDialog(const QString& title) {
  QWidget* found = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && top->windowTitle() == title) found = top;
  return found;
}

// A user at the X server: the pointer and the keyboard through XTest, looking at the screen.
class User {
 public:
  User() : display_(XOpenDisplay(nullptr)) {}
  ~User() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  bool Ready() const { return display_ != nullptr; }

  // Waits until the condition holds (looking every 20 ms); false after the limit.
  static bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

  // The centre, on screen, of the control with that id in the dialog titled so.
  static std::optional<QPoint> ControlCentre(const QString& title, int id) {
    return AskGui<std::optional<QPoint>>([&]() -> std::optional<QPoint> {
      QWidget* dialog = ShownDialog(title);
      if (dialog == nullptr) return std::nullopt;
      for (QWidget* child : dialog->findChildren<QWidget*>(QStringLiteral("id-%1").arg(id))) {
        if (child->isVisible()) return child->mapToGlobal(QPoint(child->width() / 2, std::min(child->height() / 2, 10)));
      }
      return std::nullopt;
    });
  }
  // The centre, on screen, of the tab with that text.
  static std::optional<QPoint> TabCentre(const QString& title, const QString& text) {
    return AskGui<std::optional<QPoint>>([&]() -> std::optional<QPoint> {
      QWidget* dialog = ShownDialog(title);
      if (dialog == nullptr) return std::nullopt;
      for (QTabBar* bar : dialog->findChildren<QTabBar*>()) {
        for (int i = 0; bar->isVisible() && i < bar->count(); ++i)
          if (bar->tabText(i) == text) return bar->mapToGlobal(bar->tabRect(i).center());
      }
      return std::nullopt;
    });
  }
  static bool Shown(const QString& title) {
    return AskGui<bool>([&] { return ShownDialog(title) != nullptr; });
  }

  void MoveTo(QPoint at) {
    XTestFakeMotionEvent(display_, -1, at.x(), at.y(), CurrentTime);
    Settle();
  }
  void Click(QPoint at, unsigned button = 1) {
    MoveTo(at);
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
    Settle();
  }
  bool ClickControl(const QString& title, int id) {
    const std::optional<QPoint> at = ControlCentre(title, id);
    if (at) Click(*at);
    return at.has_value();
  }
  bool ClickTab(const QString& title, const QString& text) {
    const std::optional<QPoint> at = TabCentre(title, text);
    if (at) Click(*at);
    return at.has_value();
  }
  void Key(KeySym symbol) {
    const KeyCode code = XKeysymToKeycode(display_, symbol);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    Settle();
  }
  // Opens the combo's list with a click on its arrow and picks the entry below the current
  // one with Down and Return; false when no list opened.
  bool PickNextEntry(QPoint arrow) {
    const auto popup = [] { return AskGui<bool>([] { return QApplication::activePopupWidget() != nullptr; }); };
    // A window just mapped may take the first click to become active: one more try.
    bool opened = false;
    for (int attempt = 0; attempt < 2 && !opened; ++attempt) {
      Click(arrow);
      opened = WaitFor(popup, 2s);
    }
    if (!opened) return false;
    Key(XK_Down);
    Key(XK_Return);
    return WaitFor([] { return AskGui<bool>([] { return QApplication::activePopupWidget() == nullptr; }); });
  }
  // One notch of the wheel (X buttons 4 up, 5 down).
  void Wheel(bool up) {
    XTestFakeButtonEvent(display_, up ? 4 : 5, True, CurrentTime);
    XTestFakeButtonEvent(display_, up ? 4 : 5, False, CurrentTime);
    Settle();
  }
  void Drag(QPoint from, QPoint to) {
    MoveTo(from);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    Settle();
    for (int step = 1; step <= 4; ++step) MoveTo(from + (to - from) * step / 4);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    Settle();
  }
  // Whether the dialog window, as the server shows it, has a pixel of that colour.
  bool ScreenHasColour(const QString& title, QRgb colour) {
    const QImage picture = Grab(title);
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        if ((picture.pixel(x, y) & 0xFFFFFFu) == (colour & 0xFFFFFFu)) return true;
    return false;
  }
  void Type(const char* text) {
    for (const char* c = text; *c != 0; ++c) Key(static_cast<KeySym>(*c));
  }

  // The dialog window as the X server shows it.
  QImage Grab(const QString& title) {
    const QRect rect = AskGui<QRect>([&] {
      QWidget* dialog = ShownDialog(title);
      return dialog == nullptr ? QRect() : QRect(dialog->mapToGlobal(QPoint(0, 0)), dialog->size());
    });
    if (rect.isEmpty()) return QImage();
    XImage* shot = XGetImage(display_, DefaultRootWindow(display_), rect.x(), rect.y(), rect.width(), rect.height(),
                             AllPlanes, ZPixmap);
    if (shot == nullptr) return QImage();
    QImage picture(rect.width(), rect.height(), QImage::Format_RGB32);
    for (int y = 0; y < rect.height(); ++y)
      for (int x = 0; x < rect.width(); ++x) picture.setPixel(x, y, 0xFF000000u | static_cast<QRgb>(XGetPixel(shot, x, y)));
    XDestroyImage(shot);
    return picture;
  }
  // The same saved as a PNG under the build folder; answers how many distinct colours it
  // has (a window that never painted has one or two).
  // A window just shown may not have painted yet: it gets a few seconds.
  size_t Screenshot(const QString& title, const std::string& name) {
    QImage picture;
    std::set<QRgb> colours;
    WaitFor(
        [&] {
          picture = Grab(title);
          colours.clear();
          for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) colours.insert(picture.pixel(x, y));
          return colours.size() > 8;
        },
        5s);
    if (picture.isNull()) return 0;
    std::filesystem::create_directories(ZEDGE_SCREENSHOT_DIR);
    picture.save(QString::fromStdString(std::string(ZEDGE_SCREENSHOT_DIR) + "/desktop_" + name + ".png"), "PNG");
    return colours.size();
  }

 private:
  // Lets the server and the dialog take the events in.
  void Settle() {
    XSync(display_, False);
    std::this_thread::sleep_for(30ms);
  }
  Display* display_;
};

const QString kEdgeControl = QStringLiteral("Edge Control");
const QString kEdgeMask = QStringLiteral("Edge Mask");
const QStringList kPages = {"General Options", "Feature Selection", "Edge Options", "Save Options"};

class Desktop : public DialogTest {
 protected:
  void SetUp() override {
    display_ = std::getenv("ZEDGE_DESKTOP_DISPLAY") != nullptr ? std::getenv("ZEDGE_DESKTOP_DISPLAY") : "";
    if (display_.empty()) GTEST_SKIP() << "no desktop display named (ZEDGE_DESKTOP_DISPLAY)";
    DialogTest::SetUp();  // takes DISPLAY away: the dialogs run on the desktop given
    setenv("DISPLAY", display_.c_str(), 1);
    unsetenv("QT_QPA_PLATFORM");
  }
  // Opens "Edge Control" on the context on a thread of its own, as a program would; the
  // user then acts on it. Answers when the call returned.
  void RunEdgeControl(int64_t context, const std::function<void(User&)>& act, bool from_thread = false) {
    std::atomic<bool> returned{false};
    auto call = [&] {
      ZedgeControlDouble(context, 0, Z_DEFAULT);
      returned.store(true);
    };
    std::thread caller;
    if (from_thread) caller = std::thread(call);
    std::thread user_thread([&] {
      User user;
      ASSERT_TRUE(user.Ready());
      ASSERT_TRUE(User::WaitFor([] { return User::Shown(kEdgeControl); })) << "no window";
      // Shown and active (the window manager gives it the focus), so input goes to it.
      User::WaitFor(
          [] {
            return AskGui<bool>([] {
              QWidget* dialog = ShownDialog(kEdgeControl);
              return dialog != nullptr && dialog->isActiveWindow();
            });
          },
          3s);
      act(user);
      if (!User::WaitFor([&] { return returned.load(); })) {
        ADD_FAILURE() << "the dialog did not close";
        // A failed step may have left a dialog open over the control, which then takes no
        // clicks: Escape closes the topmost one first. A bounded number of tries, so that a
        // failure is reported instead of holding the suite until its time runs out.
        for (int i = 0; i < 50 && !returned.load(); ++i) {
          user.Key(XK_Escape);
          if (!User::Shown(kEdgeMask)) user.ClickControl(kEdgeControl, winui::IDCANCEL);
          std::this_thread::sleep_for(200ms);
        }
      }
    });
    if (!from_thread) call();
    user_thread.join();
    if (caller.joinable()) caller.join();
  }
  std::string display_;
};

// Before any application exists: displays that are named but dead close the dialog as
// Cancel with the display error, and the process goes on.
TEST_F(Desktop, ADeadDisplayClosesTheDialogWithTheDisplayError) {
  const int64_t context = NewContext();
  for (const char* dead : {"localhost:10.0", "nohost.invalid:0", ":59998"}) {
    setenv("DISPLAY", dead, 1);
    zav_test::ResetPlatform();
    ZedgeControlDouble(context, 0, Z_DEFAULT);
    const auto errors = zav_test::Errors();
    ASSERT_FALSE(errors.empty()) << dead;
    EXPECT_EQ(errors.back().code, 35002) << dead;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  zav_test::ResetPlatform();
  ZedgeControlDouble(context, 0, Z_DEFAULT);
  ASSERT_FALSE(zav_test::Errors().empty());
  EXPECT_EQ(zav_test::Errors().back().code, 35002);
  unsetenv("QT_QPA_PLATFORM");
  setenv("DISPLAY", display_.c_str(), 1);
  EXPECT_EQ(winui::ProbeDisplay(winui::CurrentDisplayEnvironment()), "xcb");
}

// A combo edited, then another tab clicked: the page with the focused combo goes while Qt
// moves the focus; nothing of it may reach the destroyed windows.
TEST_F(Desktop, TabSwitchAfterEditingACombo) {
  const int64_t context = NewContext();
  const int rounds = 12;
  RunEdgeControl(context, [&](User& user) {
    for (int round = 0; round < rounds; ++round) {
      for (int page = 0; page < kPages.size(); ++page) {
        ASSERT_TRUE(user.ClickTab(kEdgeControl, kPages[page]));
        // The first combo of the page: a click opens its list, Down and Return pick an entry.
        const std::optional<QPoint> combo = AskGui<std::optional<QPoint>>([]() -> std::optional<QPoint> {
          QWidget* dialog = ShownDialog(kEdgeControl);
          if (dialog == nullptr) return std::nullopt;
          for (QComboBox* box : dialog->findChildren<QComboBox*>())
            if (box->isVisible() && box->isEnabled()) return box->mapToGlobal(QPoint(box->width() - 8, 10));
          return std::nullopt;
        });
        if (!combo) continue;
        EXPECT_TRUE(user.PickNextEntry(*combo)) << kPages[page].toStdString();
        // "Filter Smoothness" typed into as well: the focus stays in its field.
        if (page == 0 && user.ClickControl(kEdgeControl, 2026)) user.Type("7");
        if (round == 0) {
          EXPECT_GT(user.Screenshot(kEdgeControl, "combo_then_tab_" + std::to_string(page)), 8u);
        }
      }
    }
    ASSERT_TRUE(user.ClickTab(kEdgeControl, kPages[0]));
    ASSERT_TRUE(user.ClickControl(kEdgeControl, winui::IDCANCEL));
  });
}

// "Set Mask..." opens the mask editor over its owner, which takes no input meanwhile: clicks
// on the owner's tabs change nothing.
TEST_F(Desktop, SetMaskHoldsItsOwnersInput) {
  const int64_t context = NewContext();
  RunEdgeControl(context, [&](User& user) {
    ASSERT_TRUE(user.ClickTab(kEdgeControl, "Edge Options"));
    ASSERT_TRUE(user.ClickControl(kEdgeControl, 2084));
    ASSERT_TRUE(User::WaitFor([] { return User::Shown(kEdgeMask); }));
    // The editor opens centred over its owner; the two moved apart (the owner to the top-left
    // corner of the screen, the editor to the bottom-right one), so the clicks reach the owner.
    // A window just mapped may still be at the window manager's first placement, and its frame
    // not yet known: its geometry gets the time a shown window gets to paint.
    const auto offCentre = [] {
      const QRect owner = AskGui<QRect>([] { return ShownDialog(kEdgeControl)->frameGeometry(); });
      const QPoint centre = AskGui<QPoint>([] { return ShownDialog(kEdgeMask)->frameGeometry().center(); });
      return (centre - owner.center()).manhattanLength();
    };
    User::WaitFor([&] { return offCentre() <= 40; }, 3s);
    EXPECT_LE(offCentre(), 40) << "not centred over its owner";
    AskGui<bool>([&] {
      QWidget* editor = ShownDialog(kEdgeMask);
      const QRect screen = editor->screen()->geometry();
      ShownDialog(kEdgeControl)->move(screen.topLeft());
      editor->move(screen.right() - editor->frameGeometry().width(), screen.bottom() - editor->frameGeometry().height());
      return true;
    });
    std::this_thread::sleep_for(300ms);
    const std::optional<QPoint> general = User::TabCentre(kEdgeControl, "General Options");
    const std::optional<QPoint> image = User::TabCentre(kEdgeControl, "Image");
    ASSERT_TRUE(general.has_value() && image.has_value());
    for (int i = 0; i < 3; ++i) {
      user.Click(*general);
      user.Click(*image);
    }
    EXPECT_TRUE(AskGui<bool>([] {
      QWidget* owner = ShownDialog(kEdgeControl);
      return owner != nullptr && !owner->isEnabled();
    }));
    EXPECT_GT(user.Screenshot(kEdgeMask, "set_mask_over_its_owner"), 8u);
    ASSERT_TRUE(user.ClickControl(kEdgeMask, winui::IDCANCEL));
    ASSERT_TRUE(User::WaitFor([] { return !User::Shown(kEdgeMask); }));
    // Still on its page, and taking input again.
    EXPECT_TRUE(User::ControlCentre(kEdgeControl, 2084).has_value());
    EXPECT_TRUE(AskGui<bool>([] { return ShownDialog(kEdgeControl)->isEnabled(); }));
    ASSERT_TRUE(user.ClickTab(kEdgeControl, "General Options"));
    EXPECT_FALSE(User::ControlCentre(kEdgeControl, 2084).has_value());
    ASSERT_TRUE(user.ClickControl(kEdgeControl, winui::IDCANCEL));
  });
}

// One GUI thread for the process: a dialog from a second thread after one from this thread,
// and one from this thread again, each painted and answering.
TEST_F(Desktop, DialogsFromAnyThreadOneAfterTheOther) {
  const int64_t context = NewContext();
  int shown = 0;
  for (const bool from_thread : {false, true, false, true}) {
    RunEdgeControl(
        context,
        [&](User& user) {
          EXPECT_GT(user.Screenshot(kEdgeControl, "thread_" + std::to_string(shown++)), 8u);
          ASSERT_TRUE(user.ClickTab(kEdgeControl, "Feature Selection"));
          ASSERT_TRUE(User::ControlCentre(kEdgeControl, 2053).has_value());
          ASSERT_TRUE(user.ClickControl(kEdgeControl, winui::IDCANCEL));
        },
        from_thread);
  }
}

// Enter is the default button (OK keeps the change), Escape is Cancel (the change goes).
TEST_F(Desktop, EnterIsOkAndEscapeIsCancel) {
  const int64_t context = NewContext();
  const double before = Setting(context, 1046);
  struct Case {
    KeySym key;
    bool kept;
  };
  for (const Case c : {Case{XK_Escape, false}, Case{XK_Return, true}}) {
    RunEdgeControl(context, [&](User& user) {
      // "Filter Type": its list opened by a click, the next entry picked with the keys.
      const std::optional<QPoint> filter = User::ControlCentre(kEdgeControl, 2025);
      ASSERT_TRUE(filter.has_value());
      ASSERT_TRUE(user.PickNextEntry(*filter));
      user.Key(c.key);
    });
    if (c.kept) {
      EXPECT_NE(Setting(context, 1046), before);
    } else {
      EXPECT_EQ(Setting(context, 1046), before);
    }
  }
}

// A grey image file of the size given, dark with a bright rectangle from a quarter to three
// quarters of each side; answers its path.
std::string WriteScene(const std::string& name, int width, int height) {
  const std::string path = (std::filesystem::temp_directory_path() / name).string();
  FILE* file = std::fopen(path.c_str(), "wb");
  std::fprintf(file, "P5\n%d %d\n255\n", width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool inside = x >= width / 4 && x < 3 * width / 4 && y >= height / 4 && y < 3 * height / 4;
      std::fputc(inside ? 200 : 20, file);
    }
  std::fclose(file);
  return path;
}

// The text of a control (a label) of the dialog.
QString TextOf(int id) {
  return AskGui<QString>([id] {
    QWidget* dialog = ShownDialog(kEdgeControl);
    auto* label = dialog == nullptr ? nullptr : dialog->findChild<QLabel*>(QStringLiteral("id-%1").arg(id));
    return label == nullptr ? QString() : label->text();
  });
}
// Where a control's top-left corner is, on screen.
std::optional<QPoint> CornerOf(int id) {
  return AskGui<std::optional<QPoint>>([id]() -> std::optional<QPoint> {
    QWidget* dialog = ShownDialog(kEdgeControl);
    QWidget* widget = dialog == nullptr ? nullptr : dialog->findChild<QWidget*>(QStringLiteral("id-%1").arg(id));
    if (widget == nullptr || !widget->isVisible()) return std::nullopt;
    return widget->mapToGlobal(QPoint(0, 0));
  });
}

constexpr int kImage = 2999, kFrame = 1003, kReadout = 1007, kZoomIn = 1010, kVerticalBar = 1004;

// The image tab hears the pointer: the readout follows it over the image, and a drag keeps
// a region, drawn as its dotted red outline.
TEST_F(Desktop, ThePointerOverTheImageReadsAndDragsARegion) {
  const std::string path = WriteScene("zav-desktop-scene.pgm", 200, 150);
  setenv("ZEDGE_DIALOG_IMAGE", path.c_str(), 1);
  const int64_t context = NewContext();
  RunEdgeControl(context, [&](User& user) {
    ASSERT_TRUE(user.ClickTab(kEdgeControl, "Image"));
    ASSERT_TRUE(User::WaitFor([] { return CornerOf(kImage).has_value(); }));
    const QPoint origin = *CornerOf(kImage);
    // Worked out by hand: zoom 1, pixel (10, 20) dark, (100, 75) inside the rectangle.
    user.MoveTo(origin + QPoint(10, 20));
    EXPECT_TRUE(User::WaitFor([] { return TextOf(kReadout) == " x: 10   y: 20    I:20"; })) << TextOf(kReadout).toStdString();
    user.MoveTo(origin + QPoint(100, 75));
    EXPECT_TRUE(User::WaitFor([] { return TextOf(kReadout) == " x: 100   y: 75    I:200"; })) << TextOf(kReadout).toStdString();
    user.Drag(origin + QPoint(30, 30), origin + QPoint(150, 110));
    const size_t colours = user.Screenshot(kEdgeControl, "image_region_dragged");
    EXPECT_GT(colours, 8u);
    EXPECT_TRUE(user.ScreenHasColour(kEdgeControl, qRgb(255, 0, 0))) << "no region outline";
    ASSERT_TRUE(user.ClickControl(kEdgeControl, winui::IDCANCEL));
  });
  unsetenv("ZEDGE_DIALOG_IMAGE");
}

// At zoom 4 the image is larger than its frame: the scroll bar's arrow moves it, and the
// bottom of the image is reachable.
TEST_F(Desktop, AZoomedImageScrolls) {
  const std::string path = WriteScene("zav-desktop-scroll.pgm", 200, 150);
  setenv("ZEDGE_DIALOG_IMAGE", path.c_str(), 1);
  const int64_t context = NewContext();
  RunEdgeControl(context, [&](User& user) {
    ASSERT_TRUE(user.ClickTab(kEdgeControl, "Image"));
    ASSERT_TRUE(User::WaitFor([] { return CornerOf(kImage).has_value(); }));
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(user.ClickControl(kEdgeControl, kZoomIn));
    const auto image_top = [] {
      const std::optional<QPoint> image = CornerOf(kImage), frame = CornerOf(kFrame);
      return image && frame ? image->y() - frame->y() : 1 << 20;
    };
    const int before = image_top();
    EXPECT_TRUE(User::WaitFor([] { return TextOf(1009).endsWith("4"); })) << TextOf(1009).toStdString();
    // The bar's lower arrow, then its lower page area, pressed until the end.
    const std::optional<QPoint> bar = CornerOf(kVerticalBar);
    const QSize size = AskGui<QSize>([] {
      QWidget* dialog = ShownDialog(kEdgeControl);
      QWidget* widget = dialog->findChild<QWidget*>(QStringLiteral("id-%1").arg(kVerticalBar));
      return widget->size();
    });
    ASSERT_TRUE(bar.has_value());
    user.Click(*bar + QPoint(size.width() / 2, size.height() - 4));
    EXPECT_LT(image_top(), before) << "the arrow did not scroll";
    for (int i = 0; i < 40; ++i) user.Click(*bar + QPoint(size.width() / 2, size.height() - 24));
    const std::optional<QPoint> image = CornerOf(kImage), frame = CornerOf(kFrame);
    // The frame shows as much as the bar beside it is tall.
    const int frame_height = size.height();
    ASSERT_TRUE(image && frame);
    // The image's last row is inside the frame.
    EXPECT_LE(image->y() - frame->y() + 150 * 4, frame_height + 4);
    EXPECT_GT(user.Screenshot(kEdgeControl, "image_zoom4_scrolled_to_the_end"), 8u);
    // Pixel blocks: inside the frame only the file's two grey values, no smoothed edge.
    const QImage shown = user.Grab(kEdgeControl);
    const QPoint dialog = AskGui<QPoint>([] { return ShownDialog(kEdgeControl)->mapToGlobal(QPoint(0, 0)); });
    const QPoint inside = *frame - dialog + QPoint(4, 4);
    std::set<QRgb> greys;
    for (int y = inside.y(); y < inside.y() + frame_height - 8; ++y)
      for (int x = inside.x(); x < inside.x() + 300; ++x) greys.insert(shown.pixel(x, y) & 0xFFFFFFu);
    EXPECT_EQ(greys, (std::set<QRgb>{0x141414u, 0xC8C8C8u}));
    ASSERT_TRUE(user.ClickControl(kEdgeControl, winui::IDCANCEL));
  });
  unsetenv("ZEDGE_DIALOG_IMAGE");
}

// The rectangle of a control of the dialog titled so, on screen (empty when not shown).
QRect ScreenRectOf(const QString& title, int id) {
  return AskGui<QRect>([&] {
    QWidget* dialog = ShownDialog(title);
    QWidget* widget = dialog == nullptr ? nullptr : dialog->findChild<QWidget*>(QStringLiteral("id-%1").arg(id));
    if (widget == nullptr || !widget->isVisible()) return QRect();
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
  });
}

// The mask editor at zoom 4: a 200 x 150 mask drawn 800 x 600 in a smaller viewport; the
// bars' page areas, clicked, bring its far corner into view and no further.
TEST_F(Desktop, TheMaskEditorScrollsAZoomedMaskToItsFarCorner) {
  constexpr int kMaskViewport = 2110, kMaskVertical = 2108, kMaskHorizontal = 2109, kMaskZoomIn = 2086;
  constexpr int kDrawing = 40001;
  const std::string path = WriteScene("zav-desktop-mask.pgm", 200, 150);
  setenv("ZEDGE_DIALOG_IMAGE", path.c_str(), 1);
  const int64_t context = NewContext();
  RunEdgeControl(context, [&](User& user) {
    ASSERT_TRUE(user.ClickTab(kEdgeControl, "Edge Options"));
    ASSERT_TRUE(user.ClickControl(kEdgeControl, 2084));
    ASSERT_TRUE(User::WaitFor([] { return User::Shown(kEdgeMask); }));
    ASSERT_TRUE(User::WaitFor([] { return !ScreenRectOf(kEdgeMask, kDrawing).isEmpty(); }));
    // One step at a time, each seen before the next: a window just mapped may take the
    // first click to become active, so a step not seen gets one more click.
    for (const QSize size : {QSize(400, 300), QSize(800, 600)}) {
      bool zoomed = false;
      for (int attempt = 0; attempt < 2 && !zoomed; ++attempt) {
        ASSERT_TRUE(user.ClickControl(kEdgeMask, kMaskZoomIn));
        zoomed = User::WaitFor([&] { return ScreenRectOf(kEdgeMask, kDrawing).size() == size; }, 5s);
      }
      ASSERT_TRUE(zoomed) << "not zoomed to " << size.width() / 200;
    }
    const QRect viewport = ScreenRectOf(kEdgeMask, kMaskViewport);
    const QRect vertical = ScreenRectOf(kEdgeMask, kMaskVertical), horizontal = ScreenRectOf(kEdgeMask, kMaskHorizontal);
    ASSERT_FALSE(viewport.isEmpty() || vertical.isEmpty() || horizontal.isEmpty());
    ASSERT_LT(viewport.width(), 800);
    ASSERT_LT(viewport.height(), 600);
    // The arrows first: one step each moves the drawing by the zoom.
    user.Click(QPoint(vertical.center().x(), vertical.bottom() - 3));
    user.Click(QPoint(horizontal.right() - 3, horizontal.center().y()));
    EXPECT_TRUE(User::WaitFor([&] { return ScreenRectOf(kEdgeMask, kDrawing).topLeft() == viewport.topLeft() - QPoint(4, 4); }))
        << "the arrows did not scroll";
    // Then the page areas next to the lower and right arrows, more often than it takes, and
    // the arrows for the last steps (the thumb near the end covers the page area clicked).
    for (int i = 0; i < 12; ++i) {
      user.Click(QPoint(vertical.center().x(), vertical.bottom() - 24));
      user.Click(QPoint(horizontal.right() - 24, horizontal.center().y()));
    }
    for (int i = 0; i < 12; ++i) {
      user.Click(QPoint(vertical.center().x(), vertical.bottom() - 3));
      user.Click(QPoint(horizontal.right() - 3, horizontal.center().y()));
    }
    // The drawing's far corner is the viewport's.
    EXPECT_TRUE(User::WaitFor([&] { return ScreenRectOf(kEdgeMask, kDrawing).bottomRight() == viewport.bottomRight(); }))
        << "drawing " << ScreenRectOf(kEdgeMask, kDrawing).bottom() << ", " << ScreenRectOf(kEdgeMask, kDrawing).right()
        << " viewport " << viewport.bottom() << ", " << viewport.right();
    EXPECT_GT(user.Screenshot(kEdgeMask, "mask_zoom4_scrolled_to_its_corner"), 8u);
    // The image's bright rectangle ends at (600, 450) of the 800 x 600 drawing, whose last
    // (viewport width, height) pixels are shown: inside the viewport it ends at
    // (width - 200, height - 150); around it the dark ground.
    const QImage shown = user.Grab(kEdgeMask);
    const QPoint origin = viewport.topLeft() - AskGui<QPoint>([] { return ShownDialog(kEdgeMask)->mapToGlobal(QPoint(0, 0)); });
    const QPoint end(viewport.width() - 200, viewport.height() - 150);
    const auto grey = [&](QPoint at) { return qGray(shown.pixel(origin + at)); };
    EXPECT_GT(grey(end - QPoint(3, 3)), 150) << "the rectangle's last pixel";
    EXPECT_LT(grey(QPoint(end.x() + 2, 3)), 60) << "right of the rectangle";
    EXPECT_LT(grey(QPoint(3, end.y() + 2)), 60) << "below the rectangle";
    // And back with the upper and left page areas and arrows to the first corner.
    for (int i = 0; i < 12; ++i) {
      user.Click(QPoint(vertical.center().x(), vertical.top() + 24));
      user.Click(QPoint(horizontal.left() + 24, horizontal.center().y()));
    }
    for (int i = 0; i < 12; ++i) {
      user.Click(QPoint(vertical.center().x(), vertical.top() + 3));
      user.Click(QPoint(horizontal.left() + 3, horizontal.center().y()));
    }
    EXPECT_TRUE(User::WaitFor([&] { return ScreenRectOf(kEdgeMask, kDrawing).topLeft() == viewport.topLeft(); }));
    ASSERT_TRUE(user.ClickControl(kEdgeMask, winui::IDCANCEL));
    ASSERT_TRUE(User::WaitFor([] { return !User::Shown(kEdgeMask); }));
    ASSERT_TRUE(user.ClickControl(kEdgeControl, winui::IDCANCEL));
  });
  unsetenv("ZEDGE_DIALOG_IMAGE");
}

// A pointer resting on "Filter Type" shows its tooltip, the text the page gives.
TEST_F(Desktop, APointerRestingOnAControlShowsItsTooltip) {
  const int64_t context = NewContext();
  RunEdgeControl(context, [&](User& user) {
    const std::optional<QPoint> filter = User::ControlCentre(kEdgeControl, 2025);
    ASSERT_TRUE(filter.has_value());
    user.MoveTo(*filter - QPoint(10, 0));
    user.MoveTo(*filter);
    const auto tip = [] { return AskGui<QString>([] { return QToolTip::isVisible() ? QToolTip::text() : QString(); }); };
    EXPECT_TRUE(User::WaitFor([&] { return tip() == "ZedgeControl (..., Z_FILTER_TYPE...)"; }))
        << tip().toStdString();
    const QRect shown = AskGui<QRect>([] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->inherits("QTipLabel")) return QRect(top->mapToGlobal(QPoint(0, 0)), top->size());
      return QRect();
    });
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_GT(user.Screenshot(kEdgeControl, "tooltip_of_filter_type"), 8u);
    ASSERT_TRUE(user.ClickControl(kEdgeControl, winui::IDCANCEL));
  });
}

// The sort-key tabs do not all fit: the bar's right arrow brings "Key 3" into reach, and a
// click on it selects it.
TEST_F(Desktop, TheThirdSortKeyIsReachable) {
  const int64_t context = NewContext();
  RunEdgeControl(context, [&](User& user) {
    ASSERT_TRUE(user.ClickTab(kEdgeControl, "Feature Selection"));
    const auto key_bar = [] {
      for (QTabBar* bar : ShownDialog(kEdgeControl)->findChildren<QTabBar*>())
        if (bar->isVisible() && bar->count() > 0 && bar->tabText(0) == "Key 1") return bar;
      return static_cast<QTabBar*>(nullptr);
    };
    const std::optional<QPoint> arrow = AskGui<std::optional<QPoint>>([&]() -> std::optional<QPoint> {
      QTabBar* bar = key_bar();
      if (bar == nullptr) return std::nullopt;
      std::optional<QPoint> right;
      for (QWidget* button : bar->findChildren<QWidget*>())
        if (button->isVisible() && (!right || button->x() > bar->mapFromGlobal(*right).x()))
          right = button->mapToGlobal(button->rect().center());
      return right;
    });
    ASSERT_TRUE(arrow.has_value()) << "no scroll arrow";
    for (int i = 0; i < 3 && !User::TabCentre(kEdgeControl, "Key 3"); ++i) user.Click(*arrow);
    for (int i = 0; i < 3; ++i) user.Click(*arrow);
    ASSERT_TRUE(user.ClickTab(kEdgeControl, "Key 3"));
    EXPECT_TRUE(User::WaitFor([&] { return AskGui<int>([&] { return key_bar()->currentIndex(); }) == 2; }));
    EXPECT_GT(user.Screenshot(kEdgeControl, "sort_key_3"), 8u);
    ASSERT_TRUE(user.ClickControl(kEdgeControl, winui::IDCANCEL));
  });
}

// "Edge Results" of 1,000 edges: End, the wheel and the bar reach the last row and the first
// row again (the grid shows one page of rows at a time).
TEST_F(Desktop, AThousandRowGridScrollsToItsEnd) {
  const QString results = QStringLiteral("Edge Results");
  // 40 x 25 bright squares of 4 x 4 pixels, 8 pixels apart: 1,000 closed edges.
  const int64_t image = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 320, 200, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  images_.push_back(image);
  std::vector<uint8_t> pixels(320 * 200, 20);
  for (int sy = 0; sy < 25; ++sy)
    for (int sx = 0; sx < 40; ++sx)
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) pixels[static_cast<size_t>((sy * 8 + 2 + y) * 320 + sx * 8 + 2 + x)] = 200;
  ZavBufferPutBlock(image, pixels.data(), 0, ZAV_ALL_BANDS);
  const int64_t context = NewContext();
  const int64_t result = NewResult();
  ZedgeCalculate(context, image, 0, 0, 0, result, Z_DEFAULT);
  double edges = 0;
  ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES, &edges, nullptr);
  ASSERT_EQ(edges, 1000.0);
  std::atomic<bool> returned{false};
  std::thread user_thread([&] {
    User user;
    ASSERT_TRUE(User::WaitFor([&] { return User::Shown(results); }));
    const auto bar = [&] {
      return AskGui<std::pair<int, int>>([&] {
        auto* table = ShownDialog(results)->findChild<QTableWidget*>(QStringLiteral("id-6692"));
        return std::make_pair(table->verticalScrollBar()->value(), table->verticalScrollBar()->maximum());
      });
    };
    const auto last_shown = [&] {
      return AskGui<QString>([&] {
        auto* table = ShownDialog(results)->findChild<QTableWidget*>(QStringLiteral("id-6692"));
        for (int row = table->rowCount() - 1; row >= 0; --row)
          if (table->item(row, 0) != nullptr && table->visualItemRect(table->item(row, 0)).bottom() < table->viewport()->height())
            return table->item(row, 0)->text();
        return QString();
      });
    };
    ASSERT_TRUE(user.ClickControl(results, 6692));
    user.Key(XK_Home);
    EXPECT_TRUE(User::WaitFor([&] { return bar().first == 0; }));
    EXPECT_GT(bar().second, 900);
    user.Key(XK_End);
    EXPECT_TRUE(User::WaitFor([&] { return bar().first == bar().second; }));
    EXPECT_EQ(last_shown().toStdString(), "999");
    EXPECT_GT(user.Screenshot(results, "grid_of_1000_rows_at_its_end"), 8u);
    user.Key(XK_Page_Up);
    EXPECT_LT(bar().first, bar().second);
    // The wheel: three rows a notch.
    const int before = bar().first;
    const std::optional<QPoint> grid = User::ControlCentre(results, 6692);
    user.MoveTo(*grid);
    user.Wheel(true);
    EXPECT_TRUE(User::WaitFor([&] { return bar().first == before - 3; })) << bar().first << " " << before;
    user.Key(XK_Escape);
    EXPECT_TRUE(User::WaitFor([&] { return returned.load(); }));
  });
  ZedgeGetResult(result, Z_DEFAULT, 0, nullptr, nullptr);
  returned.store(true);
  user_thread.join();
}

// Runs a shell command and answers what it printed.
std::string Output(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[256];
  while (size_t got = std::fread(buffer, 1, sizeof(buffer), pipe)) text.append(buffer, got);
  pclose(pipe);
  return text;
}

std::vector<uint8_t> ClipboardBlock(winui::UINT format) {
  std::vector<uint8_t> block(winui::GetClipboardDataSize(format));
  winui::GetClipboardData(format, block.data(), block.size());
  return block;
}

// The clipboard is the desktop's: text written here is read by another X client (xclip), and
// text and pictures another client put there are read here (a picture as a bitmap).
TEST_F(Desktop, TheClipboardIsSharedWithOtherPrograms) {
  if (std::system("command -v xclip >/dev/null 2>&1") != 0) GTEST_SKIP() << "xclip is not installed";
  const int64_t context = NewContext();
  // A dialog shown once starts the desktop front end.
  RunEdgeControl(context, [](User& user) { user.Key(XK_Escape); });
  const std::string dir = std::filesystem::temp_directory_path().string();

  const std::u16string copied = u"Index\tLabel Value\r\n1\t7\r\n";
  ASSERT_TRUE(winui::OpenClipboard());
  winui::EmptyClipboard();
  winui::SetClipboardData(winui::CF_UNICODETEXT, copied.c_str(), (copied.size() + 1) * sizeof(char16_t));
  winui::CloseClipboard();
  EXPECT_EQ(Output("xclip -o -selection clipboard"), "Index\tLabel Value\r\n1\t7\r\n");

  ASSERT_EQ(std::system("printf 'from another program' | xclip -i -selection clipboard"), 0);
  ASSERT_TRUE(User::WaitFor([] { return Output("xclip -o -selection clipboard") == "from another program"; }));
  ASSERT_TRUE(winui::OpenClipboard());
  const std::vector<uint8_t> text = ClipboardBlock(winui::CF_UNICODETEXT);
  winui::CloseClipboard();
  const std::u16string expected = u"from another program";
  std::vector<uint8_t> expected_bytes((expected.size() + 1) * 2, 0);
  std::memcpy(expected_bytes.data(), expected.data(), expected.size() * 2);
  EXPECT_EQ(text, expected_bytes);

  // A 3 x 2 picture: its top-left pixel red-ish (250, 10, 20), the rest grey 128.
  QImage picture(3, 2, QImage::Format_RGB32);
  picture.fill(qRgb(128, 128, 128));
  picture.setPixel(0, 0, qRgb(250, 10, 20));
  const std::string png = dir + "/zav-clipboard.png";
  ASSERT_TRUE(picture.save(QString::fromStdString(png), "PNG"));
  ASSERT_EQ(std::system(("xclip -i -selection clipboard -t image/png " + png).c_str()), 0);
  ASSERT_TRUE(User::WaitFor([] { return Output("xclip -o -selection clipboard -t TARGETS").find("image/png") != std::string::npos; }));
  ASSERT_TRUE(winui::OpenClipboard());
  const std::vector<uint8_t> bitmap = ClipboardBlock(winui::CF_DIB);
  winui::CloseClipboard();
  // Worked by hand: a 40-byte header, rows of 3 * 3 bytes padded to 12, the bottom row first;
  // the top-left pixel is the first of the second row stored, blue first.
  ASSERT_EQ(bitmap.size(), 40u + 2 * 12);
  EXPECT_EQ(bitmap[0], 40);
  EXPECT_EQ(bitmap[4], 3);
  EXPECT_EQ(bitmap[8], 2);
  EXPECT_EQ(bitmap[14], 24);
  EXPECT_EQ((std::vector<uint8_t>(bitmap.begin() + 52, bitmap.begin() + 55)), (std::vector<uint8_t>{20, 10, 250}));
  EXPECT_EQ((std::vector<uint8_t>(bitmap.begin() + 40, bitmap.begin() + 43)), (std::vector<uint8_t>{128, 128, 128}));
}

// An idle dialog waits for events: it takes (well) under 1 % of a core over 5 s.
TEST_F(Desktop, AnIdleDialogUsesNoProcessor) {
  const int64_t context = NewContext();
  RunEdgeControl(context, [&](User& user) {
    std::this_thread::sleep_for(500ms);
    timespec start{}, end{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
    std::this_thread::sleep_for(5s);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
    const double used = static_cast<double>(end.tv_sec - start.tv_sec) + 1e-9 * static_cast<double>(end.tv_nsec - start.tv_nsec);
    EXPECT_LT(used, 0.05) << "seconds of processor time while idle";
    ASSERT_TRUE(user.ClickControl(kEdgeControl, winui::IDCANCEL));
  });
}

}  // namespace
