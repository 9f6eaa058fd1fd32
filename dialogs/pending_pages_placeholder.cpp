// PLACEHOLDER until the mask editor, the select pages and the results dialog exist: the
// mask and select dialogs show an empty page (the thread rule, the document and the result
// handling already hold), the results dialog opens nothing.
#include "api/dialog_hooks.h"
#include "dialogs/dialog_launch.h"

winui::FormView* MakeMaskPage() { return new winui::FormView(2069); }
winui::FormView* MakeSelectPage() { return new winui::FormView(2068); }

void ShowEdgeResultsDialog(int64_t, int64_t, int64_t) {}
