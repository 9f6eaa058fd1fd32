// The file chooser the host's "Open..." asks for an image file: one function, so that the
// dialogs depend only on what they need of the desktop's open-file dialog.
#ifndef ZEDGE_DIALOGS_IMAGE_FILE_CHOOSER_H
#define ZEDGE_DIALOGS_IMAGE_FILE_CHOOSER_H

#include <string>

#include "platform/widgets/winui.h"

// Asks the user for an existing file, in open mode, with no default extension and no file
// name; the filter is in the desktop's form ("Description | patterns||"). Answers true with
// the chosen path, false when the user cancels or no chooser can be shown. Tests answer for
// the user through the window layer's chooser hook (the test driver's PushFileAnswer).
bool ChooseImageFile(winui::Wnd* owner, const std::wstring& filter, std::wstring* path);

#endif
