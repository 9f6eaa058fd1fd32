// The interactive file choice of the persistence exports.
#include "api/interactive_file_choice.h"

#include <cwchar>
#include <thread>

#include "api/dialog_hooks.h"
#include "platform/core/zav_core.h"
#include "platform/widgets/file_dialog.h"

namespace api {

namespace {

// The desktop's classic path limit: the chooser's buffer holds this many characters and
// the terminator.
constexpr size_t kPathCharacters = 260;

winui::Wnd* FindMainWindow() {
  winui::Wnd* found = nullptr;
  winui::EnumWindows(FindMainWindowProc, reinterpret_cast<winui::LPARAM>(&found));
  return found;
}

}  // namespace

bool FindMainWindowProc(winui::Wnd* window, winui::LPARAM data) {
  auto* found = reinterpret_cast<winui::Wnd**>(data);
  if (found == nullptr || window == nullptr) return false;
  if (winui::GetWindowThreadProcessId(window) != std::this_thread::get_id()) return true;
  if (!window->IsWindowVisible() || window->GetParent() != nullptr) return true;
  if ((static_cast<uint32_t>(winui::GetWindowLongW(window, winui::GWL_EXSTYLE)) & winui::WS_EX_TOOLWINDOW) != 0)
    return true;
  const winui::Rect rect = window->GetWindowRect();
  if (rect.left == rect.right && rect.top == rect.bottom) return true;
  *found = window;
  return false;
}

bool ChooseFileInteractively(std::wstring* name, const wchar_t* title, const wchar_t* filter_name,
                             const wchar_t* pattern, FileChoice choice, unsigned filter_index,
                             const wchar_t* default_extension) {
  if (name == nullptr || !InteractiveDialogsOn()) return false;
  std::wstring chosen(kPathCharacters, L'\0');
  // Filter name, pattern, each ended by a zero character, and one more ending the list.
  std::wstring filter = filter_name;
  filter.push_back(L'\0');
  filter.append(pattern);
  filter.push_back(L'\0');
  filter.push_back(L'\0');

  winui::OpenFileNameW chooser;
  chooser.hwndOwner = FindMainWindow();
  chooser.lpstrFilter = filter.c_str();
  chooser.nFilterIndex = filter_index;
  chooser.lpstrFile = chosen.data();
  chooser.nMaxFile = static_cast<unsigned>(chosen.size() + 1);
  chooser.lpstrTitle = title;
  chooser.lpstrDefExt = default_extension;
  chooser.Flags =
      choice == FileChoice::kSave ? winui::OFN_OVERWRITEPROMPT : winui::OFN_PATHMUSTEXIST | winui::OFN_FILEMUSTEXIST;

  // The core library keeps its dialog state across the chooser's own message loop.
  int64_t state = 0;
  ZavObjectInquire(0, ZAV_INQ_SAVE_DIALOG_STATE, &state);
  const bool shown =
      choice == FileChoice::kSave ? winui::GetSaveFileNameW(&chooser) : winui::GetOpenFileNameW(&chooser);
  ZavCoreControl(nullptr, ZAV_CTL_RESTORE_DIALOG_STATE, state);

  chosen.resize(std::wcslen(chosen.c_str()));
  if (!shown) return false;
  *name = std::move(chosen);
  return true;
}

}  // namespace api
