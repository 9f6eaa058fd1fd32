// The file a save, restore or stream call asks the user for when it is given no name: a
// standard open or save chooser owned by the calling thread's main window.
#ifndef ZEDGE_API_INTERACTIVE_FILE_CHOICE_H
#define ZEDGE_API_INTERACTIVE_FILE_CHOICE_H

#include <string>

#include "platform/widgets/winui.h"

namespace api {

enum class FileChoice { kOpen, kSave };

// With the interactive-dialog setting on, shows the chooser (one filter: filter_name with
// pattern, shown first when filter_index is 1); true when the user chose a file, whose path
// then is in *name. Setting off or Cancel: false.
bool ChooseFileInteractively(std::wstring* name, const wchar_t* title, const wchar_t* filter_name,
                             const wchar_t* pattern, FileChoice choice, unsigned filter_index,
                             const wchar_t* default_extension);

// The owner search: the first top-level window that belongs to the calling thread, is visible,
// has no parent, is no tool window and has a non-empty rectangle. data is the address of a
// winui::Wnd* that receives it.
bool FindMainWindowProc(winui::Wnd* window, winui::LPARAM data);

}  // namespace api

#endif
