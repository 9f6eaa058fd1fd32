// PLACEHOLDER until the select pages exist: the select dialog shows an empty page (the thread
// rule, the document and the result handling already hold).
#include "dialogs/dialog_launch.h"

winui::FormView* MakeSelectPage() { return new winui::FormView(2068); }
