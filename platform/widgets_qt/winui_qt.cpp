// The Qt front end: one Qt widget per window of the layer, kept in step with it.
#include "platform/widgets_qt/winui_qt.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QClipboard>
#include <QMimeData>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPalette>
#include <QSlider>
#include <QScrollBar>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMenu>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOption>
#include <QSizeGrip>
#include <QHeaderView>
#include <QTabBar>
#include <QToolTip>
#include <QHelpEvent>
#include <QWheelEvent>
#include <QTableWidget>
#include <QLibraryInfo>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/widgets/file_dialog.h"

namespace winui_qt {

namespace {

// The layer lays out in dialog units of a 6 x 13 pixel character: the largest size of the
// family, at most 10 pixels, whose average letter (measured as the desktop does, over the 52
// letters) is no wider and whose line is no taller, so the templates' rectangles hold their texts.
QFont DialogFont(QFont font) {
  static const QString kLetters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  for (int pixels = 10; pixels >= 7; --pixels) {
    font.setPixelSize(pixels);
    const QFontMetrics metrics(font);
    const int average = (metrics.horizontalAdvance(kLetters) / 26 + 1) / 2;
    if (pixels == 7 || (average <= winui::kBaseUnitX && metrics.height() <= winui::kBaseUnitY)) break;
  }
  return font;
}

// Makes the process's application on the calling thread, on the platform named (empty: the
// toolkit's choice).
QApplication* MakeApplication(const std::string& platform) {
  static int argc = 1;
  static char name[] = "zav";
  static char option[] = "-platform";
  static char platform_name[64] = {};
  static char* argv[] = {name, nullptr, nullptr, nullptr};
  if (!platform.empty() && platform.size() < sizeof(platform_name)) {
    platform.copy(platform_name, platform.size());
    argv[1] = option;
    argv[2] = platform_name;
    argc = 3;
  }
  auto* application = new QApplication(argc, argv);
  QApplication::setFont(DialogFont(QApplication::font()));
  return application;
}

std::mutex g_application_lock;

}  // namespace

QApplication* EnsureApplication() {
  const std::lock_guard<std::mutex> lock(g_application_lock);
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return existing;
  return MakeApplication(std::string());
}

}  // namespace winui_qt

namespace {

using winui_qt::EnsureApplication;
using winui_qt::g_application_lock;
using winui_qt::MakeApplication;

QString ToQt(const std::wstring& text) { return QString::fromStdWString(text); }

// A registered picture as a pixmap (null when none is registered under that number).
QPixmap PictureOf(int id) {
  const winui::Picture* picture = id != 0 ? winui::FindPicture(id) : nullptr;
  if (picture == nullptr || picture->width == 0 || picture->height == 0) return QPixmap();
  QImage image(picture->width, picture->height, QImage::Format_ARGB32);
  for (int y = 0; y < picture->height; ++y)
    for (int x = 0; x < picture->width; ++x)
      image.setPixel(x, y, picture->pixels[static_cast<size_t>(y) * picture->width + x]);
  return QPixmap::fromImage(image);
}

// Every object the mirror attaches to a widget to reach its window (the context of the
// widget's signal connections, its event filters) is a hook: deleting the hooks cuts every
// path from Qt to the window.
class Hook : public QObject {
 public:
  using QObject::QObject;
};

// The widgets of one window tree, created and updated from the layer's state.
class Mirror;
std::vector<Mirror*>& LiveMirrors() {
  static std::vector<Mirror*> mirrors;
  return mirrors;
}

class Mirror {
 public:
  explicit Mirror(bool interactive) : interactive_(interactive) {
    if (interactive_) LiveMirrors().push_back(this);
  }
  ~Mirror() {
    LiveMirrors().erase(std::remove(LiveMirrors().begin(), LiveMirrors().end(), this), LiveMirrors().end());
    if (top_ != nullptr) RetireWidget(top_);
  }

  QWidget* Sync(const winui::Wnd& root) {
    seen_.clear();
    QWidget* top = SyncOne(root, nullptr);
    // Windows gone from the tree take their widgets along.
    for (auto it = widgets_.begin(); it != widgets_.end();) {
      if (seen_.count(it->first) == 0) {
        RetireWidget(it->second.widget);
        it = widgets_.erase(it);
      } else {
        ++it;
      }
    }
    top_ = top;
    return top;
  }
  QWidget* top() const { return top_; }

  // The window is being destroyed: its widget and those of its descendants are retired
  // before the window's memory can go.
  void Retire(const winui::Wnd* window) {
    auto found = widgets_.find(window);
    if (found == widgets_.end()) return;
    QWidget* widget = found->second.widget;
    ForgetTree(window);
    if (widget == top_) top_ = nullptr;
    RetireWidget(widget);
  }

  // What runs when the layer may have changed (the front end syncs the tree there, or ends
  // the loop); asked for after every input and every handled sent message, once per turn of
  // the event loop however often it is asked.
  void SetOnChange(std::function<void()> on_change) { on_change_ = std::move(on_change); }
  void RequestSync() {
    if (sync_pending_ || !on_change_) return;
    sync_pending_ = true;
    QMetaObject::invokeMethod(
        &anchor_,
        [this] {
          sync_pending_ = false;
          if (on_change_) on_change_();
        },
        Qt::QueuedConnection);
  }
  // The dialog that opened over this one holds its input.
  void SetBlocked(bool blocked) {
    blocked_ = blocked;
    if (top_ != nullptr) top_->setEnabled(!blocked);
  }
  // The window a widget (or its nearest mirrored ancestor) stands for, or null.
  winui::Wnd* WindowOf(const QWidget* widget) const {
    for (; widget != nullptr; widget = widget->parentWidget()) {
      for (const auto& [window, entry] : widgets_) {
        if (entry.widget == widget) return const_cast<winui::Wnd*>(window);
      }
    }
    return nullptr;
  }

 private:
  struct Entry {
    QWidget* widget;
    winui::Kind kind;
    int id;
  };

  // Takes a widget away from its window at once: no signal, filter or focus change of it
  // reaches the window after this, and the widget goes at the next turn of the event loop.
  static void RetireWidget(QWidget* widget) {
    if (auto* top = dynamic_cast<CloseWatcher*>(widget)) top->Detach();
    for (QObject* child : widget->findChildren<QObject*>()) {
      if (dynamic_cast<Hook*>(child) != nullptr) delete child;
    }
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && (focus == widget || widget->isAncestorOf(focus))) focus->clearFocus();
    widget->hide();
    widget->deleteLater();
  }

  void ForgetTree(const winui::Wnd* window) {
    widgets_.erase(window);
    for (const winui::Wnd* child : window->Children()) ForgetTree(child);
  }
  // Runs after the user's action reached the layer.
  void Changed() { RequestSync(); }

  QWidget* Make(const winui::Wnd& window, QWidget* parent) {
    winui::Wnd* target = const_cast<winui::Wnd*>(&window);
    QWidget* widget = MakeWidget(window, parent);
    if (interactive_) Connect(window.kind(), widget, target);
    return widget;
  }

  QWidget* MakeWidget(const winui::Wnd& window, QWidget* parent) {
    switch (window.kind()) {
      case winui::Kind::Button: return new QPushButton(parent);
      case winui::Kind::CheckBox: return new QCheckBox(parent);
      case winui::Kind::Radio: {
        auto* radio = new QRadioButton(parent);
        // The dialog decides the checks: a click only tells it.
        radio->setAutoExclusive(false);
        return radio;
      }
      case winui::Kind::ListBox: {
        auto* list = new QListWidget(parent);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        return list;
      }
      case winui::Kind::GroupBox: return new GroupFrame(parent);
      case winui::Kind::Static: return new QLabel(parent);
      case winui::Kind::Edit: return new QLineEdit(parent);
      case winui::Kind::ComboList:
      case winui::Kind::ComboEdit: {
        auto* combo = new QComboBox(parent);
        combo->setEditable(window.kind() == winui::Kind::ComboEdit);
        return combo;
      }
      case winui::Kind::Tab: {
        auto* tabs = new QTabBar(parent);
        tabs->setDrawBase(true);
        return tabs;
      }
      case winui::Kind::Image: {
        auto* label = new PictureLabel(parent);
        label->setScaledContents(true);
        return label;
      }
      case winui::Kind::Trackbar: return new QSlider(Qt::Horizontal, parent);
      case winui::Kind::ScrollBar: {
        const winui::Rect rect = window.GetWindowRect();
        return new QScrollBar(rect.Height() > rect.Width() ? Qt::Vertical : Qt::Horizontal, parent);
      }
      case winui::Kind::ListView: {
        auto* table = new GridWidget(parent);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->verticalHeader()->hide();
        table->verticalHeader()->setDefaultSectionSize(winui::ListCtrl::kRowHeight);
        return table;
      }
      case winui::Kind::Dialog: {
        auto* top = new CloseWatcher(static_cast<winui::Dialog*>(const_cast<winui::Wnd*>(&window)), interactive_);
        if (interactive_) top->SetOnChange([this] { Changed(); });
        return top;
      }
      case winui::Kind::Splitter: {
        // The panes cover the rows, so the pointer reaches the splitter only on its bars.
        auto* splitter = new SplitterWidget(parent);
        splitter->setCursor(Qt::SplitVCursor);
        return splitter;
      }
      default: return new QWidget(parent);
    }
  }

  // The paths from the widget's signals and events to its window, all through hooks.
  void Connect(winui::Kind kind, QWidget* widget, winui::Wnd* target) {
    auto* link = new Hook(widget);
    switch (kind) {
      case winui::Kind::Button:
        QObject::connect(static_cast<QPushButton*>(widget), &QPushButton::clicked, link, [this, target] {
          target->NotifyParent(winui::BN_CLICKED);
          Changed();
        });
        break;
      case winui::Kind::CheckBox:
        QObject::connect(static_cast<QCheckBox*>(widget), &QCheckBox::clicked, link, [this, target](bool checked) {
          static_cast<winui::Button*>(target)->SetCheck(checked ? 1 : 0);
          target->NotifyParent(winui::BN_CLICKED);
          Changed();
        });
        break;
      case winui::Kind::Radio:
        QObject::connect(static_cast<QRadioButton*>(widget), &QRadioButton::clicked, link, [this, target] {
          target->NotifyParent(winui::BN_CLICKED);
          Changed();
        });
        break;
      case winui::Kind::ListBox: {
        auto* list = static_cast<QListWidget*>(widget);
        auto* model = static_cast<winui::ListBox*>(target);
        QObject::connect(list, &QListWidget::itemSelectionChanged, link, [this, list, model] {
          std::vector<int> rows;
          for (const QModelIndex& index : list->selectionModel()->selectedRows()) rows.push_back(index.row());
          std::sort(rows.begin(), rows.end());
          model->UserSelect(rows);
          Changed();
        });
        QObject::connect(list, &QListWidget::itemDoubleClicked, link, [this, list, model](QListWidgetItem* item) {
          model->UserDoubleClick(list->row(item));
          Changed();
        });
        break;
      }
      case winui::Kind::Edit:
        QObject::connect(static_cast<QLineEdit*>(widget), &QLineEdit::textEdited, link,
                         [this, target](const QString& text) {
                           target->SetWindowText(text.toStdWString());
                           Changed();
                         });
        break;
      case winui::Kind::ComboList:
      case winui::Kind::ComboEdit: {
        auto* combo = static_cast<QComboBox*>(widget);
        auto* model = static_cast<winui::ComboBox*>(target);
        QObject::connect(combo, &QComboBox::activated, link, [this, model](int index) {
          model->UserSelect(index);
          Changed();
        });
        if (combo->lineEdit() != nullptr) {
          QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, link, [this, model](const QString& text) {
            model->UserType(text.toStdWString());
            Changed();
          });
        }
        combo->installEventFilter(new FocusWatcher(combo, target, [this] { Changed(); }));
        break;
      }
      case winui::Kind::Tab: {
        auto* model = static_cast<winui::TabCtrl*>(target);
        QObject::connect(static_cast<QTabBar*>(widget), &QTabBar::tabBarClicked, link, [this, model](int index) {
          model->UserSelect(index);
          Changed();
        });
        break;
      }
      // Windows without a control of the toolkit hear the pointer as the layer's mouse
      // messages (pictures, labels, frames, views, splitters).
      case winui::Kind::Image:
      case winui::Kind::Static:
      case winui::Kind::GroupBox:
      case winui::Kind::Window:
      case winui::Kind::View:
      case winui::Kind::Frame:
        widget->setMouseTracking(true);
        widget->installEventFilter(new MouseForwarder(widget, target, [this] { Changed(); }));
        break;
      case winui::Kind::Splitter:
        widget->installEventFilter(new MouseForwarder(widget, target, [this] { Changed(); }));
        break;
      case winui::Kind::ScrollBar: {
        // The user's scrolling goes to the parent as WM_VSCROLL / WM_HSCROLL, as the desktop's
        // bars send it; the parent moves the thumb.
        auto* bar = static_cast<QScrollBar*>(widget);
        QObject::connect(bar, &QScrollBar::actionTriggered, link, [this, bar, target](int action) {
          int code = -1;
          switch (action) {
            case QAbstractSlider::SliderSingleStepSub: code = winui::SB_LINEUP; break;
            case QAbstractSlider::SliderSingleStepAdd: code = winui::SB_LINEDOWN; break;
            case QAbstractSlider::SliderPageStepSub: code = winui::SB_PAGEUP; break;
            case QAbstractSlider::SliderPageStepAdd: code = winui::SB_PAGEDOWN; break;
            case QAbstractSlider::SliderMove: code = winui::SB_THUMBTRACK; break;
            default: break;
          }
          if (code < 0 || target->GetParent() == nullptr) return;
          const bool vertical = bar->orientation() == Qt::Vertical;
          const int position = code == winui::SB_THUMBTRACK ? bar->sliderPosition() : 0;
          winui::SendMessage(target->GetParent(), vertical ? winui::WM_VSCROLL : winui::WM_HSCROLL,
                             static_cast<winui::WPARAM>(code) | (static_cast<winui::WPARAM>(position & 0xFFFF) << 16),
                             reinterpret_cast<winui::LPARAM>(target));
          Changed();
        });
        break;
      }
      case winui::Kind::Trackbar: {
        auto* model = static_cast<winui::Trackbar*>(target);
        QObject::connect(static_cast<QSlider*>(widget), &QSlider::sliderMoved, link, [this, model](int value) {
          model->UserSetPos(value);
          Changed();
        });
        break;
      }
      case winui::Kind::ListView: {
        auto* table = static_cast<GridWidget*>(widget);
        auto* model = static_cast<winui::ListCtrl*>(target);
        table->SetOnScroll([this, model](int rows) {
          model->Scroll(rows);
          Changed();
        });
        QObject::connect(table->horizontalHeader(), &QHeaderView::sectionClicked, link, [this, model](int position) {
          model->UserClickHeader(position);
          Changed();
        });
        QObject::connect(table, &QTableWidget::itemSelectionChanged, link, [this, table, model] {
          std::vector<int> rows;
          for (const QModelIndex& index : table->selectionModel()->selectedRows())
            rows.push_back(index.row() + model->GetTopIndex());
          std::sort(rows.begin(), rows.end());
          model->UserSelect(rows);
          Changed();
        });
        // A right click is the list's NM_RCLICK (its parent shows its menu).
        table->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(table, &QTableWidget::customContextMenuRequested, link,
                         [this, table, model](const QPoint& at) {
                           const int row = table->rowAt(at.y());
                           model->UserClick(row < 0 ? -1 : row + model->GetTopIndex(), true);
                           Changed();
                         });
        break;
      }
      default: break;
    }
  }

  // A list of owner data: the table holds only the rows in view, from the list's first shown
  // item; its vertical bar, the wheel and the paging keys scroll the list itself.
  class GridWidget : public QTableWidget {
   public:
    explicit GridWidget(QWidget* parent) : QTableWidget(parent) {
      setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      // Only the user's own actions on the bar scroll the list: the table also moves the bar
      // when its rows change.
      QObject::connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int) {
        const int position = verticalScrollBar()->sliderPosition();
        if (!applying_ && scroll_ && position != top_) scroll_(position - top_);
      });
    }
    void SetOnScroll(std::function<void(int rows)> scroll) { scroll_ = std::move(scroll); }
    void ShowRows(int top, int count, int page) {
      top_ = top;
      count_ = count;
      page_ = page;
      ApplyBar();
    }

   protected:
    void updateGeometries() override {
      QTableWidget::updateGeometries();
      ApplyBar();
    }
    // The rows shown are already the list's rows from its first shown item.
    int verticalOffset() const override { return 0; }
    void scrollContentsBy(int dx, int) override { QTableWidget::scrollContentsBy(dx, 0); }
    void wheelEvent(QWheelEvent* event) override {
      const int notches = event->angleDelta().y() / 120;
      if (notches != 0 && scroll_) scroll_(-3 * notches);
      event->accept();
    }
    void keyPressEvent(QKeyEvent* event) override {
      int rows = 0;
      switch (event->key()) {
        case Qt::Key_PageUp: rows = -page_; break;
        case Qt::Key_PageDown: rows = page_; break;
        case Qt::Key_Home: rows = -count_; break;
        case Qt::Key_End: rows = count_; break;
        case Qt::Key_Up:
          if (currentRow() > 0) break;
          rows = -1;
          break;
        case Qt::Key_Down:
          if (currentRow() + 1 < std::min(page_, rowCount())) break;
          rows = 1;
          break;
        default: break;
      }
      if (rows != 0 && scroll_ && !(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) {
        scroll_(rows);
        event->accept();
        return;
      }
      QTableWidget::keyPressEvent(event);
    }

   private:
    void ApplyBar() {
      applying_ = true;
      QScrollBar* bar = verticalScrollBar();
      bar->setRange(0, std::max(0, count_ - page_));
      bar->setPageStep(std::max(1, page_));
      bar->setSingleStep(1);
      bar->setValue(top_);
      applying_ = false;
    }
    std::function<void(int)> scroll_;
    bool applying_ = false;
    int top_ = 0, count_ = 0, page_ = 0;
  };

  // A picture with the window's outline rectangle drawn over it: dotted, red, one pixel.
  class PictureLabel : public QLabel {
   public:
    using QLabel::QLabel;
    void SetOutline(bool shown, const QRect& rect) {
      if (shown == shown_ && rect == rect_) return;
      shown_ = shown;
      rect_ = rect;
      update();
    }

   protected:
    void paintEvent(QPaintEvent* event) override {
      QPainter painter(this);
      // A zoomed picture shows each pixel as a block, never smoothed.
      const QPixmap shown = pixmap();
      if (!shown.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawPixmap(rect(), shown);
      } else {
        painter.end();
        QLabel::paintEvent(event);
        painter.begin(this);
      }
      if (!shown_ || rect_.width() < 1 || rect_.height() < 1) return;
      painter.setPen(QPen(QColor(255, 0, 0), 1, Qt::DotLine));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(rect_.adjusted(0, 0, -1, -1));
    }

   private:
    bool shown_ = false;
    QRect rect_;
  };

  // Tells the layer a combo lost the focus.
  class FocusWatcher : public Hook {
   public:
    FocusWatcher(QObject* parent, winui::Wnd* window, std::function<void()> changed)
        : Hook(parent), window_(window), changed_(std::move(changed)) {}
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::FocusOut) {
        window_->NotifyParent(winui::CBN_KILLFOCUS);
        changed_();
      }
      return false;
    }

   private:
    winui::Wnd* window_;
    std::function<void()> changed_;
  };

  // An enabled picture hears the pointer: presses, releases and moves (with or without a
  // button) go to its window as the layer's mouse messages.
  class MouseForwarder : public Hook {
   public:
    MouseForwarder(QObject* parent, winui::Wnd* window, std::function<void()> changed)
        : Hook(parent), window_(window), changed_(std::move(changed)) {}
    bool eventFilter(QObject*, QEvent* event) override {
      const QEvent::Type type = event->type();
      if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
        return false;
      const auto* mouse = static_cast<QMouseEvent*>(event);
      winui::WPARAM keys = 0;
      if (mouse->buttons() & Qt::LeftButton) keys |= winui::MK_LBUTTON;
      if (mouse->buttons() & Qt::RightButton) keys |= winui::MK_RBUTTON;
      winui::UINT message = winui::WM_MOUSEMOVE;
      if (type != QEvent::MouseMove) {
        const bool down = type == QEvent::MouseButtonPress;
        if (mouse->button() == Qt::LeftButton)
          message = down ? winui::WM_LBUTTONDOWN : winui::WM_LBUTTONUP;
        else if (mouse->button() == Qt::RightButton)
          message = down ? winui::WM_RBUTTONDOWN : winui::WM_RBUTTONUP;
        else
          return false;
      }
      // As on the desktop, a disabled window and a see-through one (a label, a group frame)
      // leave the pointer to the nearest parent that takes it, in that parent's coordinates.
      QPoint at = mouse->position().toPoint();
      winui::Wnd* target = window_;
      while (target != nullptr && (!target->IsWindowEnabled() || target->kind() == winui::Kind::Static ||
                                   target->kind() == winui::Kind::GroupBox)) {
        const winui::Rect rect = target->GetWindowRect();
        at += QPoint(rect.left, rect.top);
        target = target->GetParent();
      }
      if (target == nullptr) return false;
      winui::SendMessage(target, message, keys, winui::MakePointLParam(at.x(), at.y()));
      changed_();
      return true;
    }

   private:
    winui::Wnd* window_;
    std::function<void()> changed_;
  };

  // A splitter: raised bars between its rows and, while the user drags one, the tracking
  // bar where the split will go, drawn over the panes.
  class SplitterWidget : public QWidget {
   public:
    explicit SplitterWidget(QWidget* parent) : QWidget(parent), tracker_(new QWidget(this)) {
      tracker_->setAttribute(Qt::WA_TransparentForMouseEvents);
      tracker_->setAutoFillBackground(true);
      QPalette palette = tracker_->palette();
      palette.setColor(QPalette::Window, QColor(96, 96, 96));
      tracker_->setPalette(palette);
      tracker_->hide();
    }
    void Sync(const winui::SplitterWnd& splitter) {
      std::vector<QRect> bars;
      for (int row = 0; row + 1 < splitter.RowCount(); ++row) {
        const winui::Rect bar = splitter.BarRect(row);
        bars.push_back(QRect(bar.left, bar.top, bar.Width(), bar.Height()));
      }
      // Painted again only when a bar moved.
      if (bars != bars_) {
        bars_ = std::move(bars);
        update();
      }
      if (splitter.TrackedBar() < 0) {
        tracker_->hide();
        return;
      }
      tracker_->setGeometry(0, splitter.TrackedBarTop(), width(), winui::SplitterWnd::kBarHeight);
      tracker_->show();
    }
    // Above the panes, which the mirror raises as it syncs them.
    void RaiseTracker() { tracker_->raise(); }

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter painter(this);
      for (const QRect& bar : bars_) {
        painter.fillRect(bar, palette().color(QPalette::Button));
        painter.setPen(palette().color(QPalette::Light));
        painter.drawLine(bar.topLeft(), bar.topRight());
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawLine(bar.bottomLeft(), bar.bottomRight());
      }
    }

   private:
    QWidget* tracker_;
    std::vector<QRect> bars_;
  };

  // The close box of the dialog is its Cancel. A dialog the layer calls resizable gets a
  // sizing border down to its least size and a grip in the corner, and every size the user
  // gives the window goes back to the dialog, whose resize rules move its parts.
  class CloseWatcher : public QWidget {
   public:
    CloseWatcher(winui::Dialog* dialog, bool interactive) : dialog_(dialog), interactive_(interactive) {}
    void SetOnChange(std::function<void()> changed) { changed_ = std::move(changed); }
    // The window is about to go: nothing it hears reaches the dialog any more.
    void Detach() {
      changed_ = nullptr;
      interactive_ = false;
      closable_ = false;
    }

    void SyncSize() {
      const winui::Rect rect = dialog_->GetWindowRect();
      int min_width = 0, min_height = 0;
      if (!dialog_->UserResizable(&min_width, &min_height)) {
        setFixedSize(rect.Width(), rect.Height());
        if (grip_ != nullptr) grip_->hide();
        return;
      }
      setMinimumSize(std::min(min_width, rect.Width()), std::min(min_height, rect.Height()));
      setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      if (width() != rect.Width() || height() != rect.Height()) resize(rect.Width(), rect.Height());
      if (grip_ == nullptr) {
        grip_ = new QSizeGrip(this);
        grip_->installEventFilter(this);
      }
      grip_->resize(grip_->sizeHint());
      grip_->move(rect.Width() - grip_->width(), rect.Height() - grip_->height());
      grip_->show();
    }
    // Above the dialog's own windows.
    void RaiseGrip() {
      if (grip_ != nullptr) grip_->raise();
    }

   protected:
    // Keys no control took: Enter presses the default button (OK), Escape is Cancel.
    void keyPressEvent(QKeyEvent* event) override {
      const int key = event->key();
      if (!interactive_ || !closable_ || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier) ||
          (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape)) {
        QWidget::keyPressEvent(event);
        return;
      }
      event->accept();
      if (key == Qt::Key_Escape) {
        if (!dialog_->ModalBusy()) dialog_->OnCancel();
      } else {
        winui::Wnd* ok = dialog_->FindDescendant(winui::IDOK);
        if (ok != nullptr && ok->IsWindowVisible() && ok->IsWindowEnabled()) ok->NotifyParent(winui::BN_CLICKED);
      }
      if (changed_) changed_();
    }
    void closeEvent(QCloseEvent* event) override {
      event->ignore();
      if (!closable_ || dialog_->ModalBusy()) return;
      dialog_->OnCancel();
      if (changed_) changed_();
    }
    // A size the user gives the window, with the edge dragged: the size grip drags the
    // bottom-right corner; a window-edge drag is told apart by which edges moved (a dragged
    // left or top edge moves the window's origin, a right or bottom one leaves it).
    void resizeEvent(QResizeEvent* event) override {
      QWidget::resizeEvent(event);
      const QRect now = geometry();
      const QRect before = last_geometry_;
      last_geometry_ = now;
      const winui::Rect rect = dialog_->GetWindowRect();
      const QSize size = event->size();
      if (!interactive_ || (size.width() == rect.Width() && size.height() == rect.Height())) return;
      if (!dialog_->UserResizable(nullptr, nullptr)) return;
      int edge = winui::WMSZ_NONE;
      if (grip_held_) {
        edge = winui::WMSZ_BOTTOMRIGHT;
      } else if (before.isValid()) {
        const bool wider = now.width() != before.width(), taller = now.height() != before.height();
        const bool left = wider && now.left() != before.left(), top = taller && now.top() != before.top();
        edge = winui::SizingEdgeOf(left, wider && !left, top, taller && !top);
      }
      dialog_->OnUserResize(size.width(), size.height(), edge, isMaximized());
      if (changed_) changed_();
      if (grip_ != nullptr) grip_->move(width() - grip_->width(), height() - grip_->height());
    }
    // A move alone (the title bar dragged) is where later sizes are measured from; a move
    // that comes with a new size was measured by its resize.
    void moveEvent(QMoveEvent* event) override {
      QWidget::moveEvent(event);
      if (!last_geometry_.isValid() || geometry().size() == last_geometry_.size()) last_geometry_ = geometry();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (watched == grip_ && event->type() == QEvent::MouseButtonPress) grip_held_ = true;
      if (watched == grip_ && event->type() == QEvent::MouseButtonRelease) grip_held_ = false;
      return false;
    }

   private:
    winui::Dialog* dialog_;
    bool interactive_;
    bool closable_ = true;
    std::function<void()> changed_;
    QSizeGrip* grip_ = nullptr;
    bool grip_held_ = false;
    QRect last_geometry_;
  };

  // A group frame as the desktop draws one: an etched rectangle whose top edge runs through the
  // middle of the title, the title on it near the left; the rectangle is the template's, so
  // the controls laid inside it stay clear of its lines.
  class GroupFrame : public QWidget {
   public:
    using QWidget::QWidget;
    static constexpr int kIndent = 6;
    void SetTitle(const QString& title) {
      if (title == title_) return;
      title_ = title;
      update();
    }
    const QString& Title() const { return title_; }
    // The width the title may take.
    int TitleRoom() const { return width() - 2 * kIndent - 4; }

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter painter(this);
      const QFontMetrics metrics(font());
      const int line = metrics.height() / 2;
      const QRect box(0, line, width() - 2, height() - line - 2);
      painter.setPen(palette().color(QPalette::Dark));
      painter.drawRect(box);
      painter.setPen(palette().color(QPalette::Light));
      painter.drawRect(box.translated(1, 1));
      if (title_.isEmpty()) return;
      const int room = std::max(0, TitleRoom());
      const int advance = std::min(room, metrics.horizontalAdvance(title_));
      const QRect text(kIndent, 0, advance + 4, metrics.height());
      painter.fillRect(text, palette().color(QPalette::Window));
      painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
      painter.drawText(text.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                       metrics.elidedText(title_, Qt::ElideRight, room));
    }

   private:
    QString title_;
  };

  // Whether the widget's text is shown whole at its size with its font.
  static bool TextFits(QWidget* widget) {
    if (auto* box = qobject_cast<QComboBox*>(widget)) {
      // The widest entry in the field beside the arrow.
      QStyleOptionComboBox option;
      option.initFrom(box);
      option.editable = box->isEditable();
      const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
      int widest = 0;
      for (int i = 0; i < box->count(); ++i)
        widest = std::max(widest, box->fontMetrics().horizontalAdvance(box->itemText(i)));
      return widest + 4 <= field.width();
    }
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      if (button->text().isEmpty()) return true;
      const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
      return button->fontMetrics().horizontalAdvance(button->text()) + margin <= button->width();
    }
    if (auto* frame = dynamic_cast<GroupFrame*>(widget))
      return frame->fontMetrics().horizontalAdvance(frame->Title()) <= frame->TitleRoom();
    if (qobject_cast<QCheckBox*>(widget) != nullptr || qobject_cast<QRadioButton*>(widget) != nullptr ||
        qobject_cast<QLabel*>(widget) != nullptr)
      return widget->sizeHint().width() <= widget->width();
    return true;
  }

  // The texts are measured with the font in use: a text wider than its control is shown in a
  // smaller size of the font, down to 7 pixels; a label's text that does not fit even then is
  // shown in the dialog's size ending in an ellipsis, the whole text in its tooltip.
  static void FitText(const winui::Wnd& window, QWidget* widget) {
    switch (window.kind()) {
      case winui::Kind::Button:
      case winui::Kind::CheckBox:
      case winui::Kind::Radio:
      case winui::Kind::GroupBox:
      case winui::Kind::Static:
      case winui::Kind::ComboList:
      case winui::Kind::ComboEdit: break;
      default: return;
    }
    if (widget->width() <= 0) return;
    // Measured again only when the text, the entries or the size changed.
    QString key = QStringLiteral("%1|%2|").arg(widget->width()).arg(widget->height()) + ToQt(window.GetWindowText());
    if (auto* box = qobject_cast<QComboBox*>(widget))
      for (int i = 0; i < box->count(); ++i) key += QLatin1Char('|') + box->itemText(i);
    auto* label = qobject_cast<QLabel*>(widget);
    if (widget->property("zav-fit").toString() == key) {
      if (label != nullptr && !label->toolTip().isEmpty()) label->setText(label->property("zav-elided").toString());
      return;
    }
    widget->setProperty("zav-fit", key);
    const QFont base = widget->parentWidget() != nullptr ? widget->parentWidget()->font() : QApplication::font();
    QFont font = base;
    int pixels = QFontInfo(base).pixelSize();
    widget->setFont(font);
    while (!TextFits(widget) && pixels > 7) {
      font.setPixelSize(--pixels);
      widget->setFont(font);
    }
    if (label == nullptr) return;
    label->setToolTip(QString());
    if (TextFits(widget)) return;
    // Shortened, it is read in the dialog's own size.
    label->setFont(base);
    const QString whole = ToQt(window.GetWindowText());
    const QString elided = label->fontMetrics().elidedText(whole, Qt::ElideRight, label->width());
    label->setText(elided);
    label->setProperty("zav-elided", elided);
    label->setToolTip(whole);
  }

  void Update(const winui::Wnd& window, QWidget* widget) {
    const QSignalBlocker block(widget);
    const winui::Rect rect = window.GetWindowRect();
    if (window.kind() == winui::Kind::Dialog) {
      widget->setWindowTitle(ToQt(static_cast<const winui::Dialog&>(window).Title()));
      static_cast<CloseWatcher*>(widget)->SyncSize();
    } else {
      // A combo is a one-line field whose list opens below it; the layer's tab control covers
      // its pages too, the bar only as tall as its tabs (tabs that do not fit get scroll
      // arrows of that height). Set once, so a bar keeps where the user scrolled it.
      int height = rect.Height();
      if (window.kind() == winui::Kind::ComboList || window.kind() == winui::Kind::ComboEdit) height = 21;
      const QRect geometry(rect.left, rect.top, rect.Width(), height);
      if (window.kind() != winui::Kind::Tab && widget->geometry() != geometry) widget->setGeometry(geometry);
    }
    // A disabled picture only passes the mouse on to its parent: it is not greyed. A dialog
    // under the one opened over it takes no input.
    if (window.kind() == winui::Kind::Dialog)
      widget->setEnabled(window.IsWindowEnabled() && !blocked_);
    else
      widget->setEnabled(window.IsWindowEnabled() || window.kind() == winui::Kind::Image);
    const QString text = ToQt(window.GetWindowText());
    switch (window.kind()) {
      case winui::Kind::Button: {
        // An icon button shows its picture fitted to its height, no text.
        auto* button = static_cast<QPushButton*>(widget);
        const int image = static_cast<const winui::Button&>(window).GetImage();
        const QPixmap icon = PictureOf(image);
        if (icon.isNull()) {
          button->setIcon(QIcon());
          button->setText(text);
        } else {
          const int side = std::max(8, std::min(rect.Width(), rect.Height()) - 4);
          if (button->property("zav-image").toInt() != image) button->setIcon(QIcon(icon));
          button->setProperty("zav-image", image);
          button->setIconSize(QSize(side, side));
          button->setText(QString());
        }
        break;
      }
      case winui::Kind::CheckBox: {
        auto* box = static_cast<QCheckBox*>(widget);
        box->setText(text);
        box->setChecked(static_cast<const winui::Button&>(window).GetCheck() != 0);
        break;
      }
      case winui::Kind::Radio: {
        auto* radio = static_cast<QRadioButton*>(widget);
        radio->setText(text);
        radio->setChecked(static_cast<const winui::Button&>(window).GetCheck() != 0);
        break;
      }
      case winui::Kind::ListBox: {
        auto* list = static_cast<QListWidget*>(widget);
        const auto& model = static_cast<const winui::ListBox&>(window);
        QStringList items;
        for (int i = 0; i < model.GetCount(); ++i) items << ToQt(model.GetText(i));
        QStringList shown;
        for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
        if (items != shown) {
          list->clear();
          list->addItems(items);
        }
        for (int i = 0; i < list->count(); ++i) list->item(i)->setSelected(model.GetSel(i));
        break;
      }
      case winui::Kind::GroupBox: static_cast<GroupFrame*>(widget)->SetTitle(text); break;
      case winui::Kind::Static: {
        auto* label = static_cast<QLabel*>(widget);
        if (window.GetStyle() & winui::SS_BLACKRECT) {
          // Filled with the window-frame colour; it has no text.
          if (!label->autoFillBackground()) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::Window, QColor(0, 0, 0));
            label->setPalette(palette);
            label->setAutoFillBackground(true);
          }
          break;
        }
        label->setText(text);
        break;
      }
      case winui::Kind::Edit: {
        auto* edit = static_cast<QLineEdit*>(widget);
        if (edit->text() != text) edit->setText(text);
        break;
      }
      case winui::Kind::ComboList:
      case winui::Kind::ComboEdit: {
        auto* combo = static_cast<QComboBox*>(widget);
        const auto& model = static_cast<const winui::ComboBox&>(window);
        QStringList items;
        for (int i = 0; i < model.GetCount(); ++i) items << ToQt(model.GetLBText(i));
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
        if (items != shown) {
          combo->clear();
          combo->addItems(items);
        }
        if (combo->currentIndex() != model.GetCurSel()) combo->setCurrentIndex(model.GetCurSel());
        if (combo->isEditable() && combo->currentText() != text) combo->setEditText(text);
        break;
      }
      case winui::Kind::Tab: {
        auto* tabs = static_cast<QTabBar*>(widget);
        const auto& model = static_cast<const winui::TabCtrl&>(window);
        if (tabs->count() != model.GetItemCount()) {
          while (tabs->count() > 0) tabs->removeTab(0);
          for (int i = 0; i < model.GetItemCount(); ++i) tabs->addTab(ToQt(model.GetItemText(i)));
        }
        tabs->setUsesScrollButtons(true);
        const QRect bar(rect.left, rect.top, rect.Width(), std::min(rect.Height(), tabs->sizeHint().height()));
        if (tabs->geometry() != bar) tabs->setGeometry(bar);

        if (model.GetCurSel() >= 0 && tabs->currentIndex() != model.GetCurSel())
          tabs->setCurrentIndex(model.GetCurSel());
        break;
      }
      case winui::Kind::Image: {
        const auto& model = static_cast<const winui::ImageView&>(window);
        auto* label = static_cast<PictureLabel*>(widget);
        const winui::Rect outline = model.Outline();
        label->SetOutline(model.HasOutline(), QRect(outline.left, outline.top, outline.Width(), outline.Height()));
        // The pixels are shown again only after the program changed them.
        const QVariant shown = widget->property("zav-version");
        if (shown.isValid() && shown.toULongLong() == model.Version()) break;
        widget->setProperty("zav-version", QVariant::fromValue<qulonglong>(model.Version()));
        QImage picture(model.PixelWidth(), model.PixelHeight(), QImage::Format_RGB32);
        for (int y = 0; y < model.PixelHeight(); ++y)
          for (int x = 0; x < model.PixelWidth(); ++x) picture.setPixel(x, y, 0xFF000000u | model.Pixel(x, y));
        label->setPixmap(QPixmap::fromImage(picture));
        break;
      }
      case winui::Kind::Splitter:
        static_cast<SplitterWidget*>(widget)->Sync(static_cast<const winui::SplitterWnd&>(window));
        break;
      case winui::Kind::ScrollBar: {
        // The position stays the layer's: the bar shows it, and a drag shows where it goes.
        auto* bar = static_cast<QScrollBar*>(widget);
        const auto& model = static_cast<const winui::ScrollBar&>(window);
        bar->setRange(model.Min(), model.Page() > 0 ? model.Limit() : model.Max());
        bar->setPageStep(std::max(1, model.Page()));
        if (!bar->isSliderDown() && bar->value() != model.GetScrollPos()) bar->setValue(model.GetScrollPos());
        break;
      }
      case winui::Kind::Trackbar: {
        auto* slider = static_cast<QSlider*>(widget);
        const auto& model = static_cast<const winui::Trackbar&>(window);
        slider->setRange(model.GetRangeMin(), model.GetRangeMax());
        if (slider->value() != model.GetPos()) slider->setValue(model.GetPos());
        break;
      }
      case winui::Kind::ListView: {
        // Owner data: only the rows in view are asked for, from the list's first shown item.
        auto* table = static_cast<GridWidget*>(widget);
        const auto& model = static_cast<const winui::ListCtrl&>(window);
        const int rows = std::min(model.GetItemCount() - model.GetTopIndex(), model.RowsPerPage() + 1);
        table->setColumnCount(model.GetColumnCount());
        table->setRowCount(std::max(0, rows));
        table->horizontalHeader()->setVisible(!model.header_hidden);
        QStringList titles;
        for (int p = 0; p < model.GetColumnCount(); ++p) {
          titles << ToQt(model.GetColumnTitle(p));
          table->setColumnWidth(p, std::max(0, model.GetColumnWidth(p)));
        }
        table->setHorizontalHeaderLabels(titles);
        for (int r = 0; r < rows; ++r) {
          const int item = r + model.GetTopIndex();
          for (int p = 0; p < model.GetColumnCount(); ++p) {
            auto* cell = new QTableWidgetItem(ToQt(model.GetItemText(item, p)));
            table->setItem(r, p, cell);
            cell->setSelected(model.GetItemSelected(item));
          }
        }
        table->ShowRows(model.GetTopIndex(), model.GetItemCount(), model.RowsPerPage());
        break;
      }
      default: break;
    }
    FitText(window, widget);
    if (window.CursorPicture() != widget->property("zav-cursor").toInt()) {
      const QPixmap cursor = PictureOf(window.CursorPicture());
      const winui::Picture* picture = winui::FindPicture(window.CursorPicture());
      if (cursor.isNull() || picture == nullptr)
        ClearCursor(widget);
      else
        widget->setCursor(QCursor(cursor, picture->hot_x, picture->hot_y));
      widget->setProperty("zav-cursor", window.CursorPicture());
    }
    widget->setVisible(window.IsVisibleFlag());
  }

  // The standard arrow: a splitter's panes would show its split cursor otherwise.
  static void ClearCursor(QWidget* widget) {
    if (dynamic_cast<SplitterWidget*>(widget->parentWidget()) != nullptr)
      widget->setCursor(Qt::ArrowCursor);
    else if (widget->testAttribute(Qt::WA_SetCursor) && dynamic_cast<SplitterWidget*>(widget) == nullptr)
      widget->unsetCursor();
  }

  QWidget* SyncOne(const winui::Wnd& window, QWidget* parent) {
    seen_[&window] = true;
    auto found = widgets_.find(&window);
    if (found != widgets_.end() && (found->second.kind != window.kind() || found->second.id != window.GetDlgCtrlID() ||
                                    found->second.widget->parentWidget() != parent)) {
      found->second.widget->deleteLater();
      found->second.widget->hide();
      widgets_.erase(found);
      found = widgets_.end();
    }
    QWidget* widget = nullptr;
    if (found == widgets_.end()) {
      widget = Make(window, parent);
      ClearCursor(widget);
      // Named by the window's id, so a script or an accessibility tool can find it.
      widget->setObjectName(QStringLiteral("id-%1").arg(window.GetDlgCtrlID()));
      widgets_[&window] = Entry{widget, window.kind(), window.GetDlgCtrlID()};
    } else {
      widget = found->second.widget;
    }
    Update(window, widget);
    for (const winui::Wnd* child : window.Children()) SyncOne(*child, widget);
    // Later windows lie above earlier ones.
    for (const winui::Wnd* child : window.Children()) widgets_[child].widget->raise();
    if (window.kind() == winui::Kind::Dialog) static_cast<CloseWatcher*>(widget)->RaiseGrip();
    if (window.kind() == winui::Kind::Splitter) static_cast<SplitterWidget*>(widget)->RaiseTracker();
    return widget;
  }

  bool interactive_;
  bool blocked_ = false;
  bool sync_pending_ = false;
  std::function<void()> on_change_;
  QObject anchor_;
  QWidget* top_ = nullptr;
  std::map<const winui::Wnd*, Entry> widgets_;
  std::map<const winui::Wnd*, bool> seen_;
};

// Key chords with Ctrl or Shift pressed in a dialog's widgets are offered to the windows they
// stand for (their accelerators) before the widget handles them.
class KeyChordFilter : public QObject {
 public:
  explicit KeyChordFilter(const Mirror& mirror) : mirror_(mirror) {}
  bool eventFilter(QObject* target, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* press = static_cast<QKeyEvent*>(event);
    const bool control = (press->modifiers() & Qt::ControlModifier) != 0;
    const bool shift = (press->modifiers() & Qt::ShiftModifier) != 0;
    if (!control && !shift) return false;
    int key = 0;
    if (press->key() >= Qt::Key_A && press->key() <= Qt::Key_Z) key = 'A' + (press->key() - Qt::Key_A);
    if (press->key() == Qt::Key_Insert) key = winui::VK_INSERT;
    if (press->key() == Qt::Key_Delete) key = winui::VK_DELETE;
    auto* widget = qobject_cast<QWidget*>(target);
    if (key == 0 || widget == nullptr) return false;
    winui::Wnd* window = mirror_.WindowOf(widget);
    return window != nullptr && winui::TranslateKeyChord(window, key, control, shift);
  }

 private:
  const Mirror& mirror_;
};

// A pointer resting on a control asks its parent for the control's tooltip text, as a
// desktop's tooltip window does, when the control or a window above it enabled tooltips.
class ToolTipFilter : public QObject {
 public:
  explicit ToolTipFilter(const Mirror& mirror) : mirror_(mirror) {}
  bool eventFilter(QObject* target, QEvent* event) override {
    if (event->type() != QEvent::ToolTip) return false;
    auto* widget = qobject_cast<QWidget*>(target);
    winui::Wnd* control = widget != nullptr ? mirror_.WindowOf(widget) : nullptr;
    if (control == nullptr || control->GetParent() == nullptr) return false;
    bool enabled = false;
    for (const winui::Wnd* at = control; at != nullptr && !enabled; at = at->GetParent())
      enabled = at->ToolTipsEnabled();
    if (!enabled) return false;
    winui::ToolTipTextW request;
    request.hdr = {control, reinterpret_cast<uintptr_t>(control), winui::TTN_NEEDTEXTW};
    request.uFlags = winui::TTF_IDISHWND;
    winui::SendMessage(control->GetParent(), winui::WM_NOTIFY, 0, reinterpret_cast<winui::LPARAM>(&request));
    const std::wstring text = request.lpszText != nullptr ? std::wstring(request.lpszText) : std::wstring(request.szText);
    const auto* help = static_cast<QHelpEvent*>(event);
    // A shortened label keeps its whole text as its own tooltip.
    if (text.empty() && !widget->toolTip().isEmpty()) return false;
    if (text.empty()) {
      QToolTip::hideText();
    } else {
      QToolTip::showText(help->globalPos(), ToQt(text), widget);
    }
    return true;
  }

 private:
  const Mirror& mirror_;
};

// The user's input may change the layer's windows in ways no signal tells: after each input
// event the shown dialogs are synced (once, after the event was handled).
class InputWatcher : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::FocusIn:
      case QEvent::FocusOut:
        for (Mirror* mirror : LiveMirrors()) mirror->RequestSync();
        break;
      default: break;
    }
    return false;
  }
};

// The thread every Qt object of the front end lives on: the one of the program's own
// application, or one the front end starts (once per process) when there is none.
struct GuiThread {
  QApplication* application = nullptr;
  std::thread::id id;
};

std::string& ChosenPlatform() {
  static std::string platform;
  return platform;
}

// A window of a shown dialog is being destroyed (on the GUI thread, which handles the shown
// dialogs' windows): its widgets are retired before the window's memory can go.
void OnWindowDestroyed(winui::Wnd* window) {
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr || QThread::currentThread() != application->thread()) return;
  for (Mirror* mirror : LiveMirrors()) mirror->Retire(window);
}

// Sent messages for the GUI thread are handled in its Qt event loop: each one queued wakes it.
void InstallWaker(QApplication* application, std::thread::id id) {
  winui::SetSentMessageWaker(id, [application] {
    QMetaObject::invokeMethod(
        application,
        [] {
          if (winui::PumpSentMessages() > 0)
            for (Mirror* mirror : LiveMirrors()) mirror->RequestSync();
        },
        Qt::QueuedConnection);
  });
}

void OnGuiThread(const std::function<void()>& call);
void PublishClipboard(const winui::ClipboardContents& contents);
bool FetchClipboard(winui::ClipboardContents* contents);

GuiThread& TheGuiThread() {
  static std::mutex lock;
  static GuiThread gui;
  const std::lock_guard<std::mutex> guard(lock);
  if (gui.application != nullptr) return gui;
  std::unique_lock<std::mutex> application_lock(g_application_lock);
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    application_lock.unlock();
    gui.application = existing;
    if (existing->thread() == QThread::currentThread()) {
      gui.id = std::this_thread::get_id();
    } else {
      QMetaObject::invokeMethod(existing, [] { return std::this_thread::get_id(); }, Qt::BlockingQueuedConnection,
                                &gui.id);
    }
  } else {
    application_lock.unlock();
    std::mutex started_lock;
    std::condition_variable started;
    bool ready = false;
    // Never joined: the loop lasts as long as the process.
    std::thread([&] {
      QApplication* application = nullptr;
      {
        const std::lock_guard<std::mutex> made(g_application_lock);
        application = MakeApplication(ChosenPlatform());
      }
      {
        const std::lock_guard<std::mutex> ready_lock(started_lock);
        gui.application = application;
        gui.id = std::this_thread::get_id();
        ready = true;
        started.notify_all();
      }
      application->setQuitOnLastWindowClosed(false);
      application->exec();
    }).detach();
    std::unique_lock<std::mutex> wait(started_lock);
    started.wait(wait, [&] { return ready; });
  }
  winui::SetDestroyListener(&OnWindowDestroyed);
  InstallWaker(gui.application, gui.id);
  // Only a desktop has a clipboard other programs share.
  const QString platform = QGuiApplication::platformName();
  if (platform == "xcb" || platform.startsWith("wayland")) {
    winui::ClipboardBridge bridge;
    bridge.publish = [](const winui::ClipboardContents& contents) { OnGuiThread([&] { PublishClipboard(contents); }); };
    bridge.fetch = [](winui::ClipboardContents* contents) {
      bool fetched = false;
      OnGuiThread([&] { fetched = FetchClipboard(contents); });
      return fetched;
    };
    winui::SetClipboardBridge(std::move(bridge));
  }
  return gui;
}

// ---- The desktop's clipboard ----

// Formats registered by name travel between our processes under a MIME type of their own.
const QString kFormatPrefix = QStringLiteral("application/x-zav-format-");

// A picture as a device-independent bitmap: a 40-byte header, 24-bit rows bottom-up, each
// padded to 4 bytes, blue, green, red.
std::vector<uint8_t> BitmapOf(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  const int width = rgb.width(), height = rgb.height();
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
  std::vector<uint8_t> block(40 + stride * static_cast<size_t>(height), 0);
  const auto put32 = [&](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) block[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  put32(0, 40);
  put32(4, static_cast<uint32_t>(width));
  put32(8, static_cast<uint32_t>(height));
  block[12] = 1;   // planes
  block[14] = 24;  // bits per pixel; compression 0: plain rows
  put32(20, static_cast<uint32_t>(stride * static_cast<size_t>(height)));
  for (int y = 0; y < height; ++y) {
    const uchar* in = rgb.constScanLine(y);
    uint8_t* out = block.data() + 40 + static_cast<size_t>(height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      out[3 * x] = in[3 * x + 2];
      out[3 * x + 1] = in[3 * x + 1];
      out[3 * x + 2] = in[3 * x];
    }
  }
  return block;
}

void PublishClipboard(const winui::ClipboardContents& contents) {
  auto* data = new QMimeData();
  for (const auto& [format, block] : contents) {
    if (format == winui::CF_UNICODETEXT) {
      size_t units = block.size() / 2;
      std::vector<char16_t> text(units);
      std::memcpy(text.data(), block.data(), units * 2);
      while (units > 0 && text[units - 1] == 0) --units;  // the terminator is not text
      data->setText(QString::fromUtf16(text.data(), static_cast<qsizetype>(units)));
    } else {
      const std::wstring name = winui::ClipboardFormatName(format);
      if (!name.empty())
        data->setData(kFormatPrefix + ToQt(name),
                      QByteArray(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size())));
    }
  }
  QGuiApplication::clipboard()->setMimeData(data);
}

bool FetchClipboard(winui::ClipboardContents* contents) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard->ownsClipboard()) return false;
  const QMimeData* data = clipboard->mimeData();
  if (data == nullptr) return true;
  for (const QString& type : data->formats()) {
    if (!type.startsWith(kFormatPrefix)) continue;
    const QByteArray bytes = data->data(type);
    (*contents)[winui::RegisterClipboardFormat(type.mid(kFormatPrefix.size()).toStdWString())] =
        std::vector<uint8_t>(bytes.begin(), bytes.end());
  }
  if (data->hasImage()) {
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (!image.isNull()) (*contents)[winui::CF_DIB] = BitmapOf(image);
  }
  if (data->hasText()) {
    const QString text = data->text();
    std::vector<uint8_t> block((static_cast<size_t>(text.size()) + 1) * 2, 0);
    std::memcpy(block.data(), text.utf16(), static_cast<size_t>(text.size()) * 2);
    (*contents)[winui::CF_UNICODETEXT] = std::move(block);
  }
  return true;
}

// Runs the call on the GUI thread and answers when it is done; the calling thread handles
// the messages sent to its windows meanwhile.
void OnGuiThread(const std::function<void()>& call) {
  GuiThread& gui = TheGuiThread();
  if (gui.id == std::this_thread::get_id()) {
    call();
    return;
  }
  std::atomic<bool> done{false};
  QMetaObject::invokeMethod(
      gui.application,
      [&] {
        call();
        done.store(true);
        winui::WakeMessageLoops();
      },
      Qt::QueuedConnection);
  winui::WaitSentMessagesUntil([&] { return done.load(); });
}

// The shown dialogs, the latest last: each new one holds the input of the one below.
std::vector<Mirror*>& ModalStack() {
  static std::vector<Mirror*> stack;
  return stack;
}

class QtFrontEnd : public winui::FrontEnd {
 public:
  // The dialog is shown on the GUI thread; its windows are handled there until it ended,
  // then go back to the calling thread.
  void RunModal(winui::Dialog& dialog) override {
    GuiThread& gui = TheGuiThread();
    const std::thread::id caller = std::this_thread::get_id();
    if (gui.id != caller) winui::SetWindowThread(&dialog, gui.id);
    OnGuiThread([&] {
      RunHere(dialog);
      if (gui.id != caller) winui::SetWindowThread(&dialog, caller);
    });
  }

  bool CanShow(const std::string& probed_platform) override {
    if (QCoreApplication::instance() != nullptr) {
      // The program's own application: usable unless it draws nowhere.
      const QString name = QGuiApplication::platformName();
      return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr && name != "offscreen" &&
             name != "minimal";
    }
    if (probed_platform.empty()) return false;
    // The toolkit aborts on a platform it has no plugin for: look for it first.
    const QString plugin = probed_platform == "xcb" ? QStringLiteral("libqxcb.so") : QStringLiteral("libqwayland");
    for (const QString& folder : QCoreApplication::libraryPaths()) {
      const QDir platforms(folder + "/platforms");
      for (const QString& file : platforms.entryList(QDir::Files)) {
        if (file.startsWith(plugin)) {
          const std::lock_guard<std::mutex> lock(g_application_lock);
          ChosenPlatform() = probed_platform;
          return true;
        }
      }
    }
    return false;
  }

  bool ChooseFile(const winui::FileDialog& dialog, std::wstring* path) override {
    bool chosen = false;
    OnGuiThread([&] { chosen = ChooseFileHere(dialog, path); });
    return chosen;
  }

  int ShowMessage(const std::wstring& text, winui::UINT type) override {
    int answer = winui::IDOK;
    OnGuiThread([&] { answer = ShowMessageHere(text, type); });
    return answer;
  }

  int TrackPopupMenu(const std::vector<winui::MenuItem>& items, winui::Wnd* owner) override {
    int command = 0;
    OnGuiThread([&] { command = TrackPopupMenuHere(items, owner); });
    return command;
  }

 private:
  static void RunHere(winui::Dialog& dialog) {
    QApplication* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    Mirror* owner = ModalStack().empty() ? nullptr : ModalStack().back();
    Mirror mirror(true);
    KeyChordFilter keys(mirror);
    ToolTipFilter tips(mirror);
    InputWatcher input;
    application->installEventFilter(&keys);
    application->installEventFilter(&tips);
    application->installEventFilter(&input);
    QWidget* window = mirror.Sync(dialog);
    window->setWindowModality(Qt::ApplicationModal);
    // Opened over its owner, centred, and holding the owner's input while it is shown.
    if (owner != nullptr && owner->top() != nullptr) {
      owner->SetBlocked(true);
      const QRect over = owner->top()->frameGeometry();
      window->move(over.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    ModalStack().push_back(&mirror);
    QEventLoop loop;
    // Nothing runs on a timer: the layer changes through the user's actions and the messages
    // other threads send, and each of them asks for a sync.
    mirror.SetOnChange([&] {
      if (dialog.Ended()) {
        loop.quit();
        return;
      }
      mirror.Sync(dialog);
    });
    window->show();
    // Messages that waited before the loop ran.
    winui::PumpSentMessages();
    mirror.RequestSync();
    loop.exec();
    mirror.SetOnChange(nullptr);
    ModalStack().pop_back();
    application->removeEventFilter(&input);
    application->removeEventFilter(&tips);
    application->removeEventFilter(&keys);
    window->hide();
    if (owner != nullptr) {
      owner->SetBlocked(false);
      if (owner->top() != nullptr) owner->top()->activateWindow();
    }
  }

  static bool ChooseFileHere(const winui::FileDialog& dialog, std::wstring* path) {
    QStringList filters;
    for (const auto& [text, patterns] : dialog.Filters()) {
      QString list = ToQt(patterns).trimmed();
      list.replace(';', ' ');
      filters << ToQt(text) + " (" + list + ")";
    }
    QFileDialog chooser(nullptr, QString(), QString(), filters.join(";;"));
    chooser.setAcceptMode(dialog.IsOpen() ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    chooser.setFileMode((dialog.Flags() & winui::OFN_FILEMUSTEXIST) != 0 ? QFileDialog::ExistingFile
                                                                        : QFileDialog::AnyFile);
    chooser.setDefaultSuffix(ToQt(dialog.DefaultExtension()));
    if (!dialog.Title().empty()) chooser.setWindowTitle(ToQt(dialog.Title()));
    if (dialog.FilterIndex() >= 1 && dialog.FilterIndex() <= static_cast<unsigned>(filters.size()))
      chooser.selectNameFilter(filters[static_cast<int>(dialog.FilterIndex()) - 1]);
    if (!dialog.FileName().empty()) chooser.selectFile(ToQt(dialog.FileName()));
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return false;
    *path = chooser.selectedFiles().front().toStdWString();
    return true;
  }

  static int ShowMessageHere(const std::wstring& text, winui::UINT) {
    QMessageBox box(QMessageBox::Warning, QString(), ToQt(text), QMessageBox::Ok);
    box.exec();
    return winui::IDOK;
  }

  static int TrackPopupMenuHere(const std::vector<winui::MenuItem>& items, winui::Wnd* owner) {
    (void)owner;
    QMenu menu;
    for (const winui::MenuItem& item : items) {
      if (item.command == 0) {
        menu.addSeparator();
      } else {
        menu.addAction(ToQt(item.text))->setData(item.command);
      }
    }
    const QAction* chosen = menu.exec(QCursor::pos());
    return chosen != nullptr ? chosen->data().toInt() : 0;
  }
};

}  // namespace

namespace winui_qt {

bool RenderToPng(const winui::Wnd& window, const std::string& path) {
  // On the thread of an application that exists, else on the calling thread.
  QCoreApplication* application = EnsureApplication();
  if (application->thread() != QThread::currentThread()) {
    bool written = false;
    OnGuiThread([&] { written = RenderToPng(window, path); });
    return written;
  }
  bool written = false;
  LookAtWidgets(window, [&](QWidget* top) { written = top->grab().save(QString::fromStdString(path), "PNG"); });
  return written;
}

void LookAtWidgets(const winui::Wnd& window, const std::function<void(QWidget* top)>& look) {
  QCoreApplication* application = EnsureApplication();
  if (application->thread() != QThread::currentThread()) {
    OnGuiThread([&] { LookAtWidgets(window, look); });
    return;
  }
  Mirror mirror(false);
  QWidget* top = mirror.Sync(window);
  const winui::Rect rect = window.GetWindowRect();
  top->setGeometry(0, 0, rect.Width(), rect.Height());
  top->setAttribute(Qt::WA_DontShowOnScreen, true);
  top->show();
  QApplication::processEvents();
  look(top);
}

}  // namespace winui_qt

extern "C" winui::FrontEnd* ZavWidgetsQtFrontEnd() {
  static QtFrontEnd front_end;
  return &front_end;
}
