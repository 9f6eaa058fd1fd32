// The file chooser the host's "Open..." asks for an image file: one function, so that the
// dialogs depend only on what they need of the desktop's open-file dialog.
#ifndef ZEDGE_DIALOGS_IMAGE_FILE_CHOOSER_H
#define ZEDGE_DIALOGS_IMAGE_FILE_CHOOSER_H

#include <functional>
#include <string>

#include "platform/widgets/winui.h"

// Asks the user for an existing file, in open mode, with no default extension and no file
// name; the filter is in the desktop's form ("Description | patterns||"). Answers true with
// the chosen path, false when the user cancels or no chooser can be shown.
bool ChooseImageFile(winui::Wnd* owner, const std::wstring& filter, std::wstring* path);

// Replaces the window layer's open-file dialog (tests answer for the user): the chooser gets
// the owner and the filter; an empty function puts the window layer's dialog back.
using ImageFileChooser = std::function<bool(winui::Wnd* owner, const std::wstring& filter, std::wstring* path)>;
void SetImageFileChooser(ImageFileChooser chooser);

#endif
