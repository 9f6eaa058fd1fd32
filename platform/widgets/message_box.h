// The window layer's message box: a text with an OK button. Under the test driver the text
// is recorded and the box answers IDOK at once; else the front end shows it; with neither it
// answers IDOK at once.
#ifndef ZAV_WINUI_MESSAGE_BOX_H
#define ZAV_WINUI_MESSAGE_BOX_H

#include <functional>
#include <string>

#include "platform/widgets/winui.h"

namespace winui {

constexpr UINT MB_OK = 0x00000000;

WINUI_EXPORT int MessageBox(const std::wstring& text, UINT type = MB_OK);

// What answers a message box instead of a person (the test driver); null: none.
using MessageBoxHook = std::function<int(const std::wstring& text, UINT type)>;
WINUI_EXPORT void SetMessageBoxHook(MessageBoxHook hook);

}  // namespace winui

#endif
