// PLACEHOLDER until the mask editor exists: the mask dialog shows an empty page (the thread
// rule, the document and the result handling already hold).
#include "dialogs/dialog_launch.h"

winui::FormView* MakeMaskPage() { return new winui::FormView(2069); }
