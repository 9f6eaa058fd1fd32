// The Save Options page: seven list combos with the same three choices.
#include "dialogs/save_options_page.h"

namespace {

// Describes seven combos by control id, control type and option name, and hands that table to the
// shared combo page that CSaveCtl is built on. The first display fills the seven lists before
// refreshing them from the context, and each refresh ends by working out again whether the combos
// may be edited.
OptionCombo SaveCombo(int id, int64_t control_type, const wchar_t* name) {
  return OptionCombo{id,
                     control_type,
                     control_type,
                     name,
                     false,
                     0,
                     0,
                     0,
                     {{L"Default", kZDefault}, {L"Disable *", -9999.0}, {L"Enable", -9997.0}}};
}

const std::vector<OptionCombo>& Combos() {
  static const std::vector<OptionCombo> combos = {
      SaveCombo(2037, 13, L"Z_SAVE_MAGNITUDE"),   SaveCombo(2038, 11, L"Z_SAVE_DERIVATIVES"),
      SaveCombo(2039, 12, L"Z_SAVE_ANGLE"),       SaveCombo(2040, 61, L"Z_SAVE_IMAGE"),
      SaveCombo(2041, 39, L"Z_SAVE_MASK"),        SaveCombo(2042, 59, L"Z_SAVE_CHAIN_MAGNITUDE"),
      SaveCombo(2043, 60, L"Z_SAVE_CHAIN_ANGLE"),
  };
  return combos;
}

}  // namespace

CSaveCtl::CSaveCtl() : OptionComboPage(2037, Combos()) {}

void CSaveCtl::OnInitialUpdate() {
  for (const int id : {2037, 2039, 2038, 2040, 2041, 2043, 2042}) FillCombo(id);
  RefreshFromContext(false);
  EnableToolTips(true);
}

void CSaveCtl::RefreshFromContext(bool recursive) {
  for (const int id : {2039, 2043, 2042, 2038, 2040, 2037, 2041}) RefreshCombo(id);
  UpdateControlState(recursive);
}

void CSaveCtl::UpdateControlState(bool) {
  // The seven combos switch together: they can be used while the document is not read-only and
  // Idle() holds. The argument is ignored.
  EnableControls({2037, 2038, 2039, 2040, 2041, 2042, 2043}, !Doc()->read_only && Idle());
}
