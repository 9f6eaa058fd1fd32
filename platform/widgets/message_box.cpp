// The window layer's message box.
#include "platform/widgets/message_box.h"

#include <mutex>

namespace winui {

namespace {

// Answers a message through the installed hook, else through a front end, else with IDOK; the hook
// is copied under the lock and called after its release, so it may replace itself.
std::mutex g_hook_lock;
MessageBoxHook g_hook;

MessageBoxHook CurrentMessageHook() {
  const std::lock_guard<std::mutex> lock(g_hook_lock);
  return g_hook;
}

}  // namespace

int MessageBox(const std::wstring& text, UINT type) {
  if (const MessageBoxHook hook = CurrentMessageHook()) return hook(text, type);
  if (FrontEnd* front_end = CanRunModal() ? ActiveFrontEnd() : nullptr) return front_end->ShowMessage(text, type);
  return IDOK;
}

void SetMessageBoxHook(MessageBoxHook hook) {
  const std::lock_guard<std::mutex> lock(g_hook_lock);
  g_hook = std::move(hook);
}

}  // namespace winui
