// The chooser the host's "Open..." calls: the window layer's open-file dialog, unless a
// replacement is set.
#include "dialogs/image_file_chooser.h"

#include "platform/widgets/file_dialog.h"

#include <mutex>
#include <utility>

namespace {

std::mutex g_chooser_lock;
ImageFileChooser g_chooser;

}  // namespace

void SetImageFileChooser(ImageFileChooser chooser) {
  const std::lock_guard<std::mutex> hold(g_chooser_lock);
  g_chooser = std::move(chooser);
}

bool ChooseImageFile(winui::Wnd* owner, const std::wstring& filter, std::wstring* path) {
  ImageFileChooser chooser;
  {
    const std::lock_guard<std::mutex> hold(g_chooser_lock);
    chooser = g_chooser;
  }
  if (path == nullptr) return false;
  std::wstring chosen;
  if (chooser) {
    if (!chooser(owner, filter, &chosen)) return false;
  } else {
    // The window layer's open-file chooser: open mode, no default extension, no file name.
    winui::FileDialog dialog(true, L"", L"", winui::OFN_FILEMUSTEXIST, filter, owner);
    if (dialog.DoModal() != winui::IDOK) return false;
    chosen = dialog.GetPathName();
  }
  if (chosen.empty()) return false;
  *path = std::move(chosen);
  return true;
}
