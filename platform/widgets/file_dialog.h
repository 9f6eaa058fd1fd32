// The open-file chooser of the window layer: a filter in the class library's form ("text|
// patterns|text|patterns||"), the chooser's flags and a default extension. Under the test
// driver a queued answer (a path or Cancel) replies; else the front end shows its own file
// chooser; with neither the chooser answers Cancel at once.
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
  // open: an open chooser (the only kind the dialogs use); default_extension without its dot.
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
  // The filter's (text, patterns) pairs; patterns are separated by ';' and may carry spaces.
  std::vector<std::pair<std::wstring, std::wstring>> Filters() const;

 private:
  bool open_;
  std::wstring default_extension_, file_name_;
  unsigned flags_;
  std::wstring filter_;
  Wnd* parent_;
  std::wstring path_;
};

// What answers a chooser instead of a person: a path, or nothing for Cancel. Installed by the
// test driver; null: none.
using FileDialogHook = std::function<std::optional<std::wstring>(const FileDialog&)>;
WINUI_EXPORT void SetFileDialogHook(FileDialogHook hook);

}  // namespace winui

#endif
