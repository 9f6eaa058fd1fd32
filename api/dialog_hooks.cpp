// The interactive-dialog hooks of the control, inquire, mask, select and get-result calls.
#include "api/dialog_hooks.h"

#include <atomic>

#include "framework/settings_store.h"
#include "platform/core/zav_core.h"

namespace api {

namespace {

std::atomic<int64_t> g_forced_setting{-1};

// Read afresh through a store of its own, so a change of the setting applies to the next
// call.
int64_t ReadInteractiveDialogSetting() {
  const SettingsStore store;
  return GetSettingInt(store, kGeneralSection, FrameworkString(L"UseInteractiveDialogs"), 1);
}

}  // namespace

bool InteractiveDialogsOn() {
  const int64_t forced = g_forced_setting.load();
  return (forced >= 0 ? forced : ReadInteractiveDialogSetting()) != 0;
}

void OpenDialogAfterRecord(DialogKind kind, int64_t id, int64_t index) {
  if (ZavErrorInquire(0x10000000, ZAV_ERROR_CURRENT, nullptr) != 0) return;
  switch (kind) {
    case DialogKind::kControl: ShowEdgeControlDialog(id, 0); break;
    case DialogKind::kInquire: ShowEdgeInquireDialog(id, 1); break;
    case DialogKind::kMask: ShowEdgeMaskDialog(id, 0); break;
    case DialogKind::kSelect: ShowEdgeSelectDialog(id, 0); break;
    case DialogKind::kResults: ShowEdgeResultsDialog(0x7F000003, id, index); break;
  }
}

}  // namespace api

namespace dialog_hooks_testing {
void SetInteractiveDialogSetting(int64_t value) { api::g_forced_setting.store(value); }
}  // namespace dialog_hooks_testing
