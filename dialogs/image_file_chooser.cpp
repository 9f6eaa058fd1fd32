// The chooser the host's "Open..." calls: the window layer's open-file dialog.
#include "dialogs/image_file_chooser.h"

#include "platform/widgets/file_dialog.h"

bool ChooseImageFile(winui::Wnd* owner, const std::wstring& filter, std::wstring* path) {
  if (path == nullptr) return false;
  // Open mode, no default extension, no file name.
  winui::FileDialog dialog(true, L"", L"", winui::OFN_FILEMUSTEXIST, filter, owner);
  if (dialog.DoModal() != winui::IDOK) return false;
  const std::wstring chosen = dialog.GetPathName();
  if (chosen.empty()) return false;
  *path = chosen;
  return true;
}
