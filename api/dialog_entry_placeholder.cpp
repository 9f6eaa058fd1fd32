// PLACEHOLDER until the interactive dialogs exist: their entry points open nothing. The
// definitions are weak so the dialogs' own definitions replace them.
#include "api/dialog_hooks.h"

__attribute__((weak)) void ShowEdgeControlDialog(int64_t, int64_t) {}
__attribute__((weak)) void ShowEdgeInquireDialog(int64_t, int64_t) {}
__attribute__((weak)) void ShowEdgeMaskDialog(int64_t, int64_t) {}
__attribute__((weak)) void ShowEdgeSelectDialog(int64_t, int64_t) {}
__attribute__((weak)) void ShowEdgeResultsDialog(int64_t, int64_t, int64_t) {}
