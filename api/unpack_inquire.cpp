// The tables of unpack twins and record names that the core library asks for, indexed by
// operation index.
#include "api/call_frame.h"
#include "zavedge.h"

namespace {

struct UnpackTables {
  ZedgeUnpackFunction twins[api::kOperationSlots];
  const wchar_t* names[api::kOperationSlots];
};

constexpr UnpackTables BuildTables() {
  UnpackTables tables{};
  for (int i = 0; i < api::kOperationSlots; ++i) {
    tables.twins[i] = nullptr;
    tables.names[i] = L"";
  }
  return tables;
}

const UnpackTables& Tables() {
  // Built on the first call and kept until the program ends, so the pointers handed out stay
  // valid. The language runs this initialisation once even when several threads call together;
  // later calls only read.
  static const UnpackTables tables = [] {
    UnpackTables built = BuildTables();
    // Starts at 1, so slot 0 keeps the null twin and empty name from BuildTables.
    for (int i = 1; i < api::kOperationSlots; ++i) {
      built.twins[i] = api::kOperationTable[i].twin;
      built.names[i] = api::kOperationTable[i].record_name;
    }
    return built;
  }();
  return tables;
}

}  // namespace

extern "C" ZEDGE_EXPORT const wchar_t* const* ZedgeUnpackInquire(const ZedgeUnpackFunction** twin_table,
                                                                 const wchar_t* const** name_table, int64_t* count) {
  const UnpackTables& tables = Tables();
  if (twin_table != nullptr) *twin_table = tables.twins;
  if (name_table != nullptr) *name_table = tables.names;
  // The count includes slot 0, so indices run from 0 to count - 1.
  if (count != nullptr) *count = api::kOperationSlots;
  return tables.names;
}
