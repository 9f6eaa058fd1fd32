// The process-wide state of the one interactive dialog that may be open, the document its
// pages share, and the image records the calculation runs on.
#ifndef ZEDGE_DIALOGS_DIALOG_STATE_H
#define ZEDGE_DIALOGS_DIALOG_STATE_H

#include <atomic>
#include <cstdint>
#include <list>
#include <string>
#include <thread>

#include "dialogs/feature_table.h"
#include "platform/widgets/winui.h"

class DialogHost;

// The image the image tab shows: its displayed copy, the source image the calculation uses,
// its name.
struct InteractiveImage {
  int64_t displayed = 0;
  int64_t source = 0;
  std::wstring name;
  // The kept region of the image window in image pixels (inclusive bounds), when any.
  bool has_region = false;
  int64_t region_left = 0, region_top = 0, region_right = 0, region_bottom = 0;
};

// The image window's display data.
struct InteractiveDisplay {
  int64_t overlay = 0;  // overlay buffer, 0 when none
  double transparent = 0.0;
};

// What travels with the worker's messages.
struct CalculationImageInfo {
  int64_t calculation_image = 0;
  std::wstring image_name;
  int64_t image_serial = -1;
  InteractiveDisplay* display = nullptr;
};

struct SelectListEntry {
  int64_t operation = 0, criterion = 0;
  double condition = 0.0, parameter1 = 0.0, parameter2 = 0.0;
};

struct PendingSelect {
  bool pending = false;
  double operation = 0.0, criterion = 0.0, condition = 0.0, parameter1 = 0.0, parameter2 = 0.0;
};

// What the select pages show when they open again: combo indexes and edit texts.
struct SelectPageChoices {
  int32_t feature_operation = 0, feature = 0, feature_condition = 0;
  std::wstring feature_low = L"0", feature_high = L"0";
  int32_t relational_operation = 0, relational_condition = 0, relational_reference = 0;
  std::wstring relational_label = L"1";
  int32_t location_operation = 0, location_edges = 0;
  std::wstring location_x = L"0", location_y = L"0";
  int32_t location_radius = 1;
  std::wstring location_radius_text = L"5.0";
  int32_t crop_operation = 0, crop_condition = 0;
  std::wstring crop_edgel = L"0", crop_label = L"1";
};

// The document shared by the pages of one dialog.
class CDoc : public winui::Document {
 public:
  ~CDoc() override;
  bool IsModified() override { return modified_; }
  void SetModifiedFlag(bool modified) override { modified_ = modified; }
  void DeleteContents() override;
  bool SaveModified() override;

  int64_t system = 0;
  bool read_only = false;
  int64_t context = 0;
  bool result_not_owned = false;
  int64_t result = 0;
  double calculation_time = 0.0;  // seconds
  int64_t saved_modification_count = 0;
  bool calculated = false;
  bool post_calculate_mode = false;
  double threshold_mode_at_calculation = 0.0;
  double threshold_type_at_calculation = 0.0;
  bool select_only_mode = false;
  InteractiveDisplay* last_display = nullptr;
  int64_t last_image_serial = -1;
  int32_t sort_key_directions[3] = {1, 1, 1};
  int32_t closure_choice = 1;
  int32_t sort_key_tab = 0;
  PendingSelect pending_select;
  SelectPageChoices select_choices;
  CalculationImageInfo last_calculation;
  int64_t option_page_index = 0;
  int32_t select_tab_index = 0;
  int64_t unspecified_feature_count = 0;
  std::list<SelectListEntry> select_list;
  FeatureTable feature_table;

 private:
  bool modified_ = false;
};

// The worker's argument: where it reports, which document it calculates.
struct CalculationTask {
  winui::Wnd* sink = nullptr;
  CDoc* document = nullptr;
  CalculationImageInfo info;
};

struct InteractiveDialogState {
  int64_t system = 0;
  InteractiveImage* image = nullptr;
  InteractiveDisplay* display = nullptr;
  // Written by the dialog's thread and the worker, read by the pages' enable rules.
  std::atomic<bool> busy{false};
  std::atomic<bool> stop_requested{false};
  DialogHost* host = nullptr;
  CalculationTask task;
  winui::Wnd* results_pane = nullptr;
  // The last worker; done once its last message was handled.
  std::thread worker;
  std::atomic<bool> worker_done{true};
};

// The published state, null outside a dialog.
InteractiveDialogState* GetInteractiveState();
// Publishes a new state for the calling thread; refuses (error 35001, reported against the
// calling operation) while a dialog is open, whichever thread opened it.
bool CheckInteractiveThread(int64_t calling_opcode);
void ReleaseInteractiveState();
// An error of the dialog launch, reported against the operation that asked for the dialog.
void ReportInteractiveError(int64_t calling_opcode, int64_t code, const wchar_t* category, const wchar_t* detail);

constexpr int64_t kGetResultOpcode = 0x40089407;
// A dialog could not be shown: no display and no test driver. Reported against the call.
void ReportNoDisplay(int64_t calling_opcode);

// What a dialog edits.
struct DialogTarget {
  int64_t context = 0;
  uint8_t read_only = 0;
  int64_t system = 0;
  int64_t result = 0;
};

void AttachDocumentToContext(CDoc& document, const DialogTarget& target);

// Whether the context is a crest context (kind 2049).
bool IsCrestContext(int64_t context);

#endif
