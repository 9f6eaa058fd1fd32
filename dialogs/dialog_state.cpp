// The one-dialog rule, the document's life and its attachment to the edited object.
#include "dialogs/dialog_state.h"

#include <atomic>
#include <thread>

#include "api/call_frame.h"
#include "platform/core/zav_core.h"
#include "zavedge.h"

namespace {

// Keeps one published dialog state for the process, together with the thread that claimed it.
// CheckInteractiveThread publishes the state, GetInteractiveState hands it out and
// ReleaseInteractiveState withdraws and deletes it. The owner id has meaning only while a state is
// published, as releasing does not reset it.
std::atomic<InteractiveDialogState*> g_state{nullptr};
std::atomic<std::thread::id> g_owner{};

void ReportThreadError(int64_t calling_opcode) {
  ReportInteractiveError(calling_opcode, 35001, L"Thread error",
                         L"It is impossible to show interactives dialogs in differents threads.");
}

}  // namespace

void ReportInteractiveError(int64_t calling_opcode, int64_t code, const wchar_t* category, const wchar_t* detail) {
  ZavRecord record = ZavRecordBuild(L"ShowInteractive", 0, nullptr, 0, 0, calling_opcode, 0x2000041, nullptr);
  ZavCoreControlCallback(record, 30, &api::IsValueOneCallback);
  ZavErrorReport(record, code, category, detail, 0, 0);
  ZavRecordFree(record);
}

InteractiveDialogState* GetInteractiveState() { return g_state.load(); }

bool CheckInteractiveThread(int64_t calling_opcode) {
  if (g_state.load() != nullptr && g_owner.load() != std::this_thread::get_id()) {
    ReportThreadError(calling_opcode);
    return false;
  }
  auto* state = new InteractiveDialogState();
  InteractiveDialogState* expected = nullptr;
  // The exchange succeeds only from null, so a second dialog on the owner's own thread, which
  // passes the check above, is refused here.
  if (g_state.compare_exchange_strong(expected, state)) {
    g_owner.store(std::this_thread::get_id());
    return true;
  }
  delete state;
  ReportThreadError(calling_opcode);
  return false;
}

void ReleaseInteractiveState() {
  InteractiveDialogState* state = g_state.exchange(nullptr);
  // Joining must come before the delete, because destroying a std::thread that is still joinable
  // ends the program.
  if (state != nullptr && state->worker.joinable()) state->worker.join();
  delete state;
}

CDoc::~CDoc() {
  if (result != 0 && !result_not_owned) ZedgeFree(result);
}

void CDoc::DeleteContents() {
  last_display = nullptr;
  last_image_serial = -1;
}

// Compares the context's modification count with the last accepted one. With 0 saved and 3 read,
// the document is flagged and the base class decides; acceptance stores 3, so an unchanged context
// is not flagged next time. After a refusal the old count stays, and the next call flags it again.
bool CDoc::SaveModified() {
  int64_t count = 0;
  ZedgeInquire(context, 0x8000001392LL, &count);
  if (count != saved_modification_count) SetModifiedFlag(true);
  const bool answer = winui::Document::SaveModified();
  if (answer) saved_modification_count = count;
  SetModifiedFlag(false);
  return answer;
}

void AttachDocumentToContext(CDoc& document, const DialogTarget& target) {
  document.system = target.system;
  document.context = target.context;
  document.read_only = target.read_only != 0;
  // A result passed in stays the caller's; one allocated here is freed by the document's
  // destructor.
  if (target.result != 0) {
    document.result = target.result;
    document.result_not_owned = true;
  } else {
    document.result = ZedgeAllocResult(target.system, Z_DEFAULT, nullptr);
    document.result_not_owned = false;
  }
}

bool IsCrestContext(int64_t context) { return context != 0 && ZedgeInquire(context, 162, nullptr) == 2049; }

// With neither a display nor a test driver nothing can be shown: the dialog closes at once
// as Cancel, and the caller learns why.
void ReportNoDisplay(int64_t calling_opcode) {
  ReportInteractiveError(calling_opcode, 35002, L"Display error",
                         L"There is no display to show the interactive dialog on: it closed as Cancel.");
}
