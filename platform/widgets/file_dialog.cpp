// The open and save file choosers of the window layer.
#include "platform/widgets/file_dialog.h"

#include <cwchar>
#include <mutex>

namespace winui {

namespace {

// Turns a request for a file name into a FileDialog and gets its answer from an installed hook or,
// failing that, from the active front end. The plain structure form goes through ShowChooser,
// which copies the caller's fields into a FileDialog, runs DoModal and writes the path back only
// on success. DoModal adds the default extension, so both forms give the same path. The hook is
// shared by the whole process and guarded by g_hook_lock.
std::mutex g_hook_lock;
FileDialogHook g_hook;

FileDialogHook CurrentFileHook() {
  const std::lock_guard<std::mutex> lock(g_hook_lock);
  // Returned as a copy, so the hook runs after the lock is released and may itself call
  // SetFileDialogHook.
  return g_hook;
}

// The desktop's rule: a chosen name whose last part has no dot takes the default extension.
std::wstring WithDefaultExtension(const std::wstring& path, const std::wstring& extension) {
  if (extension.empty() || path.empty()) return path;
  const size_t slash = path.find_last_of(L"/\\");
  const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  // Only the last part counts: with extension "txt", "a.b/plan" becomes "a.b/plan.txt", while a
  // path ending in a slash stays as it is.
  if (name.empty() || name.find(L'.') != std::wstring::npos) return path;
  return path + L"." + extension;
}

// A filter of zero-ended (text, patterns) pairs in the class library's bar-separated form.
std::wstring BarSeparatedFilter(const wchar_t* filter) {
  std::wstring bars;
  if (filter == nullptr) return bars;
  // Each step skips one text and its zero; an empty text ends the list. "Text\0*.txt\0\0" becomes
  // "Text|*.txt||".
  for (const wchar_t* part = filter; *part != L'\0'; part += std::wcslen(part) + 1) bars.append(part).push_back(L'|');
  bars.push_back(L'|');
  return bars;
}

bool ShowChooser(OpenFileNameW* chooser, bool open) {
  if (chooser == nullptr || chooser->lpstrFile == nullptr || chooser->nMaxFile == 0) return false;
  const std::wstring offered(chooser->lpstrFile, wcsnlen(chooser->lpstrFile, chooser->nMaxFile));
  FileDialog dialog(open, chooser->lpstrDefExt != nullptr ? chooser->lpstrDefExt : L"", offered, chooser->Flags,
                    BarSeparatedFilter(chooser->lpstrFilter), chooser->hwndOwner);
  if (chooser->lpstrTitle != nullptr) dialog.SetTitle(chooser->lpstrTitle);
  dialog.SetFilterIndex(chooser->nFilterIndex);
  if (dialog.DoModal() != IDOK) return false;
  const std::wstring path = dialog.GetPathName();
  // The terminator needs a place too: a capacity of 260 takes at most 259 characters.
  if (path.size() >= chooser->nMaxFile) return false;  // the desktop's "buffer too small"
  std::wmemcpy(chooser->lpstrFile, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

bool GetOpenFileNameW(OpenFileNameW* chooser) { return ShowChooser(chooser, true); }
bool GetSaveFileNameW(OpenFileNameW* chooser) { return ShowChooser(chooser, false); }

FileDialog::FileDialog(bool open, std::wstring default_extension, std::wstring file_name, unsigned flags,
                       std::wstring filter, Wnd* parent)
    : open_(open),
      default_extension_(std::move(default_extension)),
      file_name_(std::move(file_name)),
      flags_(flags),
      filter_(std::move(filter)),
      parent_(parent) {}

std::vector<std::pair<std::wstring, std::wstring>> FileDialog::Filters() const {
  std::vector<std::wstring> parts;
  size_t start = 0;
  while (start < filter_.size()) {
    const size_t bar = filter_.find(L'|', start);
    const size_t end = bar == std::wstring::npos ? filter_.size() : bar;
    if (end == start) break;  // "||" ends the list
    parts.push_back(filter_.substr(start, end - start));
    start = end + 1;
  }
  std::vector<std::pair<std::wstring, std::wstring>> filters;
  // Parts are taken two at a time, so a last text without patterns is dropped.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) filters.emplace_back(parts[i], parts[i + 1]);
  return filters;
}

int FileDialog::DoModal() {
  path_.clear();
  std::optional<std::wstring> chosen;
  if (const FileDialogHook hook = CurrentFileHook()) {
    chosen = hook(*this);
  } else if (FrontEnd* front_end = CanRunModal() ? ActiveFrontEnd() : nullptr) {
    std::wstring path;
    if (front_end->ChooseFile(*this, &path)) chosen = path;
  }
  if (!chosen || chosen->empty()) return IDCANCEL;
  path_ = WithDefaultExtension(*chosen, default_extension_);
  return IDOK;
}

void SetFileDialogHook(FileDialogHook hook) {
  const std::lock_guard<std::mutex> lock(g_hook_lock);
  g_hook = std::move(hook);
}

}  // namespace winui
