// The Qt front end's file chooser, offscreen: the kind, title, filters, the filter shown first
// and the default extension reach the Qt dialog, and the chosen path comes back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/testing/winui_test_driver.h"
#include "platform/widgets/file_dialog.h"
#include "platform/widgets_qt/winui_qt.h"

namespace {

struct Shown {
  QString title, filter;
  QStringList filters;
  QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
  QString suffix;
};

// Reads the chooser once it is up, then chooses the name (or cancels with an empty name).
void AnswerChooser(Shown* shown, const QString& name) {
  QTimer::singleShot(50, [shown, name] {
    auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    EXPECT_NE(chooser, nullptr);
    if (chooser == nullptr) {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(top)) dialog->reject();  // never leave the loop running
      }
      return;
    }
    shown->title = chooser->windowTitle();
    shown->filter = chooser->selectedNameFilter();
    shown->filters = chooser->nameFilters();
    shown->mode = chooser->acceptMode();
    shown->suffix = chooser->defaultSuffix();
    if (name.isEmpty()) {
      chooser->reject();
    } else {
      // As typed into the name field and confirmed with the chooser's own accept.
      auto* field = chooser->findChild<QLineEdit*>("fileNameEdit");
      EXPECT_NE(field, nullptr);
      if (field == nullptr) {
        chooser->reject();
        return;
      }
      field->setText(name);
      QMetaObject::invokeMethod(chooser, "accept");
    }
  });
}

TEST(QtFileChooser, TheQtChooserShowsWhatTheCallerAsked) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  winui_test::Uninstall();
  winui::SetFrontEnd(ZavWidgetsQtFrontEnd());
  winui_qt::EnsureApplication();
  const std::string folder = testing::TempDir();

  const std::wstring filter(L"Drawings\0*.dxf\0Objects\0*.zef\0\0", 31);
  wchar_t buffer[261] = {};
  winui::OpenFileNameW chooser;
  chooser.lpstrFilter = filter.c_str();
  chooser.nFilterIndex = 2;
  chooser.lpstrFile = buffer;
  chooser.nMaxFile = 261;
  chooser.lpstrTitle = L"Save Rizi Rizuda object";
  chooser.lpstrDefExt = L"zef";
  chooser.Flags = winui::OFN_OVERWRITEPROMPT;
  Shown shown;
  const QString target = QDir::cleanPath(QString::fromStdString(folder) + "/chosen_by_qt");
  AnswerChooser(&shown, target);
  ASSERT_TRUE(winui::GetSaveFileNameW(&chooser));
  EXPECT_EQ(shown.title, "Save Rizi Rizuda object");
  EXPECT_EQ(shown.filters, (QStringList{"Drawings (*.dxf)", "Objects (*.zef)"}));
  EXPECT_EQ(shown.filter, "Objects (*.zef)");
  EXPECT_EQ(shown.mode, QFileDialog::AcceptSave);
  EXPECT_EQ(shown.suffix, "zef");
  EXPECT_EQ(QString::fromStdWString(buffer), target + ".zef");

  // Cancel in the Qt chooser is no choice; the buffer keeps what it had.
  chooser.Flags = winui::OFN_PATHMUSTEXIST | winui::OFN_FILEMUSTEXIST;
  AnswerChooser(&shown, QString());
  EXPECT_FALSE(winui::GetOpenFileNameW(&chooser));
  EXPECT_EQ(shown.mode, QFileDialog::AcceptOpen);
  EXPECT_EQ(QString::fromStdWString(buffer), target + ".zef");
  winui::SetFrontEnd(nullptr);
}

}  // namespace
