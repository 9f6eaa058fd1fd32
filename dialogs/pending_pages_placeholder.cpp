// PLACEHOLDER until the mask editor and the select pages exist: the mask and select dialogs
// show an empty page (the thread rule, the document and the result handling already hold).
#include "dialogs/dialog_launch.h"

winui::FormView* MakeMaskPage() { return new winui::FormView(2069); }
winui::FormView* MakeSelectPage() { return new winui::FormView(2068); }
