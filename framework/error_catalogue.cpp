// The global error objects of the catalogue.
#include "framework/error_catalogue.h"

namespace {

template <int kind>
struct KindTag {};

// Storage that builds its object at compile time and never destroys it: the objects
// stay valid while static destructors run, whichever thread ends the process.
template <class T>
union ImmortalError {
  constexpr ImmortalError(KindTag<1>, int64_t, int64_t, const wchar_t* detail_text) : object(detail_text) {}
  constexpr ImmortalError(KindTag<3>, int64_t message_group, int64_t message_index, const wchar_t* detail_text)
      : object(message_group, message_index, detail_text) {}
  constexpr ~ImmortalError() {}
  T object;
};

}  // namespace

#define ZEDGE_ERROR_OBJECT_DEFINITION(ns, Name, Category, kind, group, index, text)             \
  namespace {                                                                                   \
  constinit ImmortalError<ns::Name> storage_##ns##_##Name{KindTag<kind>{}, group, index, text}; \
  }                                                                                             \
  ns::Name& ns::g_##Name = storage_##ns##_##Name.object;
ZEDGE_ERROR_CATALOGUE(ZEDGE_ERROR_OBJECT_DEFINITION)
#undef ZEDGE_ERROR_OBJECT_DEFINITION
