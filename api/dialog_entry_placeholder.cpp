// PLACEHOLDER until the interactive dialogs exist: their entry points open nothing.
// Delete this file when the dialogs land.
#include "api/dialog_hooks.h"

void ShowEdgeControlDialog(int64_t, int64_t) {}
void ShowEdgeInquireDialog(int64_t, int64_t) {}
void ShowEdgeMaskDialog(int64_t, int64_t) {}
void ShowEdgeSelectDialog(int64_t, int64_t) {}
void ShowEdgeResultsDialog(int64_t, int64_t, int64_t) {}
