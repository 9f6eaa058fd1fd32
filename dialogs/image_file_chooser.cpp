// The chooser the host's "Open..." calls, replaceable as a whole.
#include "dialogs/image_file_chooser.h"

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
  if (!chooser || path == nullptr) return false;
  std::wstring chosen;
  if (!chooser(owner, filter, &chosen) || chosen.empty()) return false;
  *path = std::move(chosen);
  return true;
}
