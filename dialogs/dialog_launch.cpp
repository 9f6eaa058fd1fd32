// The entry points of the dialog forms of the exports and the common launch sequence.
#include "dialogs/dialog_launch.h"

#include <cstdlib>

#include "api/dialog_hooks.h"
#include "dialogs/control_layout.h"
#include "dialogs/dialog_templates.h"
#include "dialogs/host_dialog.h"
#include "dialogs/mask_editor.h"
#include "dialogs/select_dialog.h"
#include "framework/text_encoding.h"
#include "platform/core/zav_core.h"
#include "zavedge.h"

namespace {

// Runs an interactive dialog modally over a context or a result. An entry point fills a
// DialogTarget, wraps it in a backup object and calls ShowInteractiveDialog, which saves the
// settings, claims the process-wide state, joins host, view, document and frame, and enters the
// modal loop. Afterwards it releases the state and, on Cancel, loads the saved settings back.
constexpr int64_t kMemoryStream = 15120;
constexpr double kDefaultVersion = 268435456.0;

}  // namespace

// Keeps a pointer to the target record, so the record must outlive the backup. A select dialog
// works on the result instead of the context and is read-only with opening switched off, whatever
// the record says.
InteractiveBackupBase::InteractiveBackupBase(DialogTarget& target_record, bool select_dialog)
    : target(&target_record),
      read_only(select_dialog || target_record.read_only != 0),
      no_open(select_dialog),
      select_mode(select_dialog) {
  object = select_dialog ? target_record.result : target_record.context;
  // The owner system, read as an identifier (the inquiry answers doubles by default).
  ZedgeInquire(object, 1101 + static_cast<int64_t>(Z_TYPE_INT64), &system);
  // Written back because AttachDocumentToContext later takes the document's system from this
  // record.
  target_record.system = system;
}

// Measures the stream by passing no buffer and receiving the byte count. A size of 0, as for a
// read-only dialog, leaves the block empty, so the launch neither saves nor restores.
int64_t EdgeContextBackup::GetBackupSize() {
  if (read_only) return 0;
  int64_t size = 0;
  ZedgeStreamW(nullptr, system, 2, kMemoryStream, kDefaultVersion, Z_DEFAULT, &object, &size);
  return size;
}

void EdgeContextBackup::SaveBackup(std::vector<uint8_t>& block) {
  ZedgeStreamW(reinterpret_cast<wchar_t*>(block.data()), system, 256, kMemoryStream, kDefaultVersion, Z_DEFAULT,
               &object, nullptr);
}

void EdgeContextBackup::RestoreBackup(std::vector<uint8_t>& block) {
  ZedgeStreamW(reinterpret_cast<wchar_t*>(block.data()), system, 1, kMemoryStream, kDefaultVersion, Z_DEFAULT, &object,
               nullptr);
}

std::wstring InitialImageFile() {
  std::wstring path;
  const char* named = std::getenv(kInitialImageVariable);
  if (named == nullptr || !Utf8ToWide(named, path)) return std::wstring();
  return path;
}

int ShowInteractiveDialog(InteractiveBackupBase& backup, int page_template, const wchar_t* title, bool tabbed,
                          int64_t calling_opcode, bool open_allowed, bool resizable, bool split_image_pane,
                          int image_bands, const PageViewFactory& make_view) {
  RegisterDialogTemplates();
  std::vector<uint8_t> block;
  const int64_t size = backup.GetBackupSize();
  if (size > 0) {
    block.assign(static_cast<size_t>(size), 0);
    backup.SaveBackup(block);
  }
  // A refusal returns before the view, document and frame are allocated, so there is nothing to
  // free but the local block.
  if (!CheckInteractiveThread(calling_opcode)) return 0;
  COkCancelInteractiveDialog host(nullptr);
  auto* document = new CDoc();
  winui::FormView* view = make_view();
  auto* frame = new CPageFrameWnd();
  COkCancelInteractiveDialog::Settings settings;
  settings.view = view;
  settings.document = document;
  settings.frame = frame;
  settings.page_template = page_template;
  settings.title = title;
  settings.tabbed = tabbed;
  settings.open_allowed = open_allowed;
  settings.resizable = resizable;
  settings.split_image_pane = split_image_pane;
  settings.image_bands = image_bands;
  host.SetPage(settings);
  GetInteractiveState()->host = &host;
  AttachDocumentToContext(*document, *backup.target);
  host.SetHideCancel(backup.read_only);
  host.SetNoOpen(backup.no_open);
  host.SetSelectMode(backup.select_mode);
  // The select dialog passes open_allowed as true, but its backup sets no_open, so it never takes
  // the initial image.
  if (open_allowed && !backup.no_open && !backup.select_mode) host.SetInitialImageFile(InitialImageFile());
  const int answer = host.DoModal();
  // Joins the worker before the settings are loaded back, so no calculation is still running on
  // the context while RestoreBackup changes it, and does so while the host still exists.
  ReleaseInteractiveState();
  if (answer == winui::IDCANCEL && !block.empty()) backup.RestoreBackup(block);
  if (answer == -1) {
    // Nothing was created: the view, frame and document go here (the document frees the
    // private result).
    delete view;
    delete frame;
    delete document;
    ReportNoDisplay(calling_opcode);
  }
  return answer;
}

void ShowEdgeControlDialog(int64_t id, int64_t page) {
  // A nonzero page makes the dialog read-only: no backup is taken and the host is told to hide
  // Cancel.
  DialogTarget target{id, static_cast<uint8_t>(page != 0 ? 1 : 0), 0, 0};
  EdgeContextBackup backup(target);
  ShowInteractiveDialog(backup, 2063, L"Edge Control", true, kControlOpcode, true, true, true, 3,
                        [] { return new CLayoutManager(); });
}

void ShowEdgeInquireDialog(int64_t id, int64_t page) {
  DialogTarget target{id, static_cast<uint8_t>(page != 0 ? 1 : 0), 0, 0};
  EdgeContextBackup backup(target);
  ShowInteractiveDialog(backup, 2063, L"Edge Inquire", false, kInquireOpcode, false, false, false, 1,
                        [] { return new CLayoutManager(); });
}

void ShowEdgeMaskDialog(int64_t id, int64_t) {
  DialogTarget target{id, 0, 0, 0};
  NullContextBackup backup(target, false);
  ShowInteractiveDialog(backup, 2069, L"Edge Mask", true, kMaskOpcode, true, false, false, 3, MakeMaskPage);
}

void ShowEdgeSelectDialog(int64_t result, int64_t) {
  // Only the result is filled in; the context stays 0, and the document will borrow this result
  // instead of allocating its own.
  DialogTarget target{0, 0, 0, result};
  NullContextBackup backup(target, true);
  ShowInteractiveDialog(backup, 2180, L"Edge Select", true, kSelectOpcode, true, true, true, 1, MakeSelectPage);
}
