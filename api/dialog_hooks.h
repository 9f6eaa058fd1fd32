// The interactive-dialog hooks: whether a call in its dialog form opens a dialog, and the
// opening itself after the call record executed without error.
#ifndef ZEDGE_API_DIALOG_HOOKS_H
#define ZEDGE_API_DIALOG_HOOKS_H

#include <cstdint>

namespace api {

// "UseInteractiveDialogs" of section "General", read afresh for every call that may open a
// dialog; non-zero means on.
bool InteractiveDialogsOn();

enum class DialogKind { kControl, kInquire, kMask, kSelect, kResults };

// Opens the dialog when the calling thread has no pending error.
void OpenDialogAfterRecord(DialogKind kind, int64_t id, int64_t index);

}  // namespace api

// The dialogs' entry points (dialogs/dialog_launch.cpp, the results dialog in
// dialogs/results_dialog.cpp).
void ShowEdgeControlDialog(int64_t id, int64_t page);
void ShowEdgeInquireDialog(int64_t id, int64_t page);
void ShowEdgeMaskDialog(int64_t id, int64_t flag);
void ShowEdgeSelectDialog(int64_t result, int64_t flag);
void ShowEdgeResultsDialog(int64_t system, int64_t result, int64_t index);

namespace dialog_hooks_testing {
// Replaces the dialog setting's value (-1: back to reading the setting).
void SetInteractiveDialogSetting(int64_t value);
}  // namespace dialog_hooks_testing

#endif
