// The open and save file choosers of the window layer: a filter in the class library's form
// ("text|patterns|text|patterns||"), the chooser's flags, a default extension, a title and the
// filter shown first. Under the test driver a queued answer (a path or Cancel) replies; else
// the front end shows its own file chooser; with neither the chooser answers Cancel at once.
// GetOpenFileNameW and GetSaveFileNameW are the desktop's plain forms over the same chooser.
#ifndef ZAV_WINUI_FILE_DIALOG_H
#define ZAV_WINUI_FILE_DIALOG_H

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/widgets/winui.h"

namespace winui {

constexpr unsigned OFN_READONLY = 0x00000001;
constexpr unsigned OFN_OVERWRITEPROMPT = 0x00000002;
constexpr unsigned OFN_HIDEREADONLY = 0x00000004;
constexpr unsigned OFN_PATHMUSTEXIST = 0x00000800;
constexpr unsigned OFN_FILEMUSTEXIST = 0x00001000;

class WINUI_EXPORT FileDialog {
 public:
  // open: an open chooser, else a save chooser; default_extension without its dot.
  FileDialog(bool open, std::wstring default_extension, std::wstring file_name, unsigned flags, std::wstring filter,
             Wnd* parent = nullptr);
  // IDOK with a path chosen, IDCANCEL otherwise.
  int DoModal();
  // The chosen path; a name without an extension takes the default extension.
  std::wstring GetPathName() const { return path_; }

  bool IsOpen() const { return open_; }
  const std::wstring& DefaultExtension() const { return default_extension_; }
  const std::wstring& FileName() const { return file_name_; }
  unsigned Flags() const { return flags_; }
  const std::wstring& FilterText() const { return filter_; }
  Wnd* Parent() const { return parent_; }
  // The chooser's title; empty: the front end's own.
  void SetTitle(std::wstring title) { title_ = std::move(title); }
  const std::wstring& Title() const { return title_; }
  // The filter shown first, counted from 1; 0 (or past the list) the first.
  void SetFilterIndex(unsigned index) { filter_index_ = index; }
  unsigned FilterIndex() const { return filter_index_; }
  // The filter's (text, patterns) pairs; patterns are separated by ';' and may carry spaces.
  std::vector<std::pair<std::wstring, std::wstring>> Filters() const;

 private:
  bool open_;
  std::wstring default_extension_, file_name_;
  unsigned flags_;
  std::wstring filter_;
  Wnd* parent_;
  std::wstring title_;
  unsigned filter_index_ = 0;
  std::wstring path_;
};

// The desktop's file-chooser structure, in the part the layer reads: the owner, the filter as
// (text, patterns) pairs each ended by a zero character and the list by one more, the filter
// shown first (from 1), the caller's buffer for the path (its initial text the name offered)
// and its capacity in characters with the terminator, the title, the default extension and
// the flags (OFN_*).
struct OpenFileNameW {
  Wnd* hwndOwner = nullptr;
  const wchar_t* lpstrFilter = nullptr;
  unsigned nFilterIndex = 0;
  wchar_t* lpstrFile = nullptr;
  unsigned nMaxFile = 0;
  const wchar_t* lpstrTitle = nullptr;
  const wchar_t* lpstrDefExt = nullptr;
  unsigned Flags = 0;
};
// Show an open or a save chooser; true with the chosen path in lpstrFile. Cancel, a missing
// buffer or a path that does not fit it answer false and leave the buffer as it was.
WINUI_EXPORT bool GetOpenFileNameW(OpenFileNameW* chooser);
WINUI_EXPORT bool GetSaveFileNameW(OpenFileNameW* chooser);

// What answers a chooser instead of a person: a path, or nothing for Cancel. Installed by the
// test driver; null: none.
using FileDialogHook = std::function<std::optional<std::wstring>(const FileDialog&)>;
WINUI_EXPORT void SetFileDialogHook(FileDialogHook hook);

}  // namespace winui

#endif
