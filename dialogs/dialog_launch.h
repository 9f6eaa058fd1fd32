// The launch of the interactive dialogs: backup of the edited object, the one-dialog rule,
// the host with its page view, the modal loop and the undo on Cancel.
#ifndef ZEDGE_DIALOGS_DIALOG_LAUNCH_H
#define ZEDGE_DIALOGS_DIALOG_LAUNCH_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/dialog_state.h"

// What Cancel can undo: the base keeps the edited object and the dialog's flags.
class InteractiveBackupBase {
 public:
  InteractiveBackupBase(DialogTarget& target, bool select_dialog);
  virtual ~InteractiveBackupBase() = default;
  virtual int64_t GetBackupSize() = 0;
  virtual void SaveBackup(std::vector<uint8_t>& block) = 0;
  virtual void RestoreBackup(std::vector<uint8_t>& block) = 0;

  DialogTarget* target;
  bool read_only;
  bool no_open;
  bool select_mode;
  int64_t system = 0;
  int64_t object = 0;
};

// The context's settings through its in-memory stream: measured, saved at launch, loaded
// back on Cancel. Read-only dialogs take none.
class EdgeContextBackup : public InteractiveBackupBase {
 public:
  explicit EdgeContextBackup(DialogTarget& target) : InteractiveBackupBase(target, false) {}
  int64_t GetBackupSize() override;
  void SaveBackup(std::vector<uint8_t>& block) override;
  void RestoreBackup(std::vector<uint8_t>& block) override;
};

// The mask and select dialogs keep their changes on Cancel.
class NullContextBackup : public InteractiveBackupBase {
 public:
  NullContextBackup(DialogTarget& target, bool select_dialog) : InteractiveBackupBase(target, select_dialog) {}
  int64_t GetBackupSize() override { return 0; }
  void SaveBackup(std::vector<uint8_t>&) override {}
  void RestoreBackup(std::vector<uint8_t>&) override {}
};

// The view a dialog shows, made afresh for each launch.
using PageViewFactory = std::function<winui::FormView*()>;

// Operation codes of the exports that open dialogs, for the error report.
constexpr int64_t kControlOpcode = 0x40009404;
constexpr int64_t kInquireOpcode = 0x40089403;
constexpr int64_t kMaskOpcode = 0x4000940B;
constexpr int64_t kSelectOpcode = 0x4000940C;

// A program names an image file here for the dialogs that can open one ("Edge Control" and
// "Edge Mask"): their image tab loads it as they open, so the first calculation can run on
// it at once. A file that cannot be read leaves the tab empty and says so there.
inline constexpr char kInitialImageVariable[] = "ZEDGE_DIALOG_IMAGE";
// The file named, empty when none (or when its name is not UTF-8).
std::wstring InitialImageFile();

// Answers the modal result: IDOK, IDCANCEL, 0 when refused, -1 when no display could show it.
int ShowInteractiveDialog(InteractiveBackupBase& backup, int page_template, const wchar_t* title, bool tabbed,
                          int64_t calling_opcode, bool open_allowed, bool resizable, bool split_image_pane,
                          int image_bands, const PageViewFactory& make_view);

#endif
