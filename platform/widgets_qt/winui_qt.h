// The Qt 6 front end of the window layer: shows its dialogs as real windows and feeds the
// user's clicks, choices, typing and focus changes back into it; renders any window tree
// to a PNG file (offscreen too).
#ifndef ZAV_WINUI_QT_H
#define ZAV_WINUI_QT_H

#include <functional>
#include <string>

#include "platform/widgets/winui.h"

class QApplication;
class QWidget;

namespace winui_qt {

// The process's Qt application, created (with the front end's font) when none exists.
WINUI_EXPORT QApplication* EnsureApplication();

// Renders the window and its visible children as the front end shows them; answers
// whether the file was written. Creates the Qt application when none exists.
WINUI_EXPORT bool RenderToPng(const winui::Wnd& window, const std::string& path);
// Shows the window's widgets offscreen, as RenderToPng draws them, and hands their top
// widget to the callback (on the thread of the Qt application) before they go.
WINUI_EXPORT void LookAtWidgets(const winui::Wnd& window, const std::function<void(QWidget* top)>& look);

}  // namespace winui_qt

// What the window layer loads from this library when a display exists.
extern "C" WINUI_EXPORT winui::FrontEnd* ZavWidgetsQtFrontEnd();

#endif
