// Allocation and release: checks on the record path, the implementation's own report on the
// direct path, the system test, a refused registration, and what free releases.
#include "api_test_support.h"

namespace {

// The cases allocate contexts and results through the exported calls, then compare the returned
// identifier, the caller's variable and the captured error reports. Switches such as SetDirectPath
// and SetChecking choose the route of a call, and they are set after ResetPlatform, which restores
// the checked record path and drops earlier reports. Output variables start at 77 or 78, so one
// that was left alone can be told from one set to 0. Identifiers put into owned_ are freed by the
// fixture's TearDown, while the free test releases its own objects and does not list them.
class Allocation : public ApiTest {};

TEST_F(Allocation, ContextKindsGiveTheirObjectTypes) {
  for (bool marshalling : {false, true}) {
    SCOPED_TRACE(marshalling);
    zav_test::SetMarshalling(marshalling);
    int64_t contour = 0;
    const int64_t returned = ZedgeAlloc(kSystem, Z_CONTOUR, Z_DEFAULT, &contour);
    const int64_t crest = ZedgeAlloc(kSystem, Z_CREST, Z_DEFAULT, nullptr);
    owned_.insert(owned_.end(), {contour, crest});
    EXPECT_NE(returned, 0);
    EXPECT_EQ(contour, returned);
    EXPECT_EQ(ZavObjectInquire(contour, ZAV_INQ_OBJECT_TYPE, nullptr), 0x28000001);
    EXPECT_EQ(ZavObjectInquire(crest, ZAV_INQ_OBJECT_TYPE, nullptr), 0x28000002);
    // Nothing is reset between the two passes, so on the second pass this also covers reports left
    // by the first.
    EXPECT_TRUE(zav_test::Errors().empty());
    EXPECT_EQ(zav_test::GuardViolations(), 0);
  }
}

TEST_F(Allocation, RecordPathChecksTypeBeforeFlagAndLeavesTheVariable) {
  struct Case {
    int64_t type;
    int64_t flag;
    const wchar_t* detail;
  };
  // The first case has a bad type and a bad flag, yet only the type is reported, which fixes the
  // order of the two checks. The other two cases have one fault each.
  for (const Case& c : {Case{2050, 5, L"Invalid object type."}, Case{3, Z_DEFAULT, L"Invalid object type."},
                        Case{Z_CONTOUR, 5, L"Invalid control flag."}}) {
    zav_test::ResetPlatform();
    int64_t id = 77;
    EXPECT_EQ(ZedgeAlloc(kSystem, c.type, c.flag, &id), 0);
    EXPECT_EQ(id, 77);
    EXPECT_TRUE(ReportedOnce(31002, L"Invalid parameter.", c.detail));
    EXPECT_EQ(zav_test::Errors().front().operation, L"ZedgeAlloc");
  }
}

TEST_F(Allocation, DirectPathReachesTheImplementationWhichReportsABadType) {
  zav_test::SetDirectPath(true);
  int64_t id = 77;
  EXPECT_EQ(ZedgeAlloc(kSystem, 3, Z_DEFAULT, &id), 0);
  // A refusal on the record path leaves 77 in place; here the implementation has run and stores
  // the same 0 that it returns.
  EXPECT_EQ(id, 0);
  EXPECT_TRUE(ReportedOnce(31002, L"Invalid parameter.", L"Invalid object type."));
  EXPECT_EQ(zav_test::Errors().front().operation, L"(direct)");
}

TEST_F(Allocation, ResultControlFlagIsCheckedOnlyOnTheRecordPath) {
  int64_t id = 77;
  EXPECT_EQ(ZedgeAllocResult(kSystem, 5, &id), 0);
  EXPECT_EQ(id, 77);
  EXPECT_TRUE(ReportedOnce(31002, L"Invalid parameter.", L"Invalid control flag."));
  zav_test::ResetPlatform();
  zav_test::SetDirectPath(true);
  // The flag 5 that was just refused now yields an object, because the direct path does not look
  // at it.
  const int64_t result = ZedgeAllocResult(kSystem, 5, &id);
  owned_.push_back(result);
  EXPECT_NE(result, 0);
  EXPECT_EQ(id, result);
  EXPECT_EQ(ZavObjectInquire(result, ZAV_INQ_OBJECT_TYPE, nullptr), 0x28000004);
}

TEST_F(Allocation, UnsupportedSystemIsRefusedEvenWithoutChecking) {
  zav_test::SetLibraryAnswer(ZAV_LIB_SYSTEM_CHECK, 4);
  zav_test::SetSystemAnswer(ZAV_SYS_KIND, 999);
  zav_test::SetChecking(false);
  int64_t context = 77;
  int64_t result = 78;
  EXPECT_EQ(ZedgeAlloc(kSystem, Z_CONTOUR, Z_DEFAULT, &context), 0);
  EXPECT_EQ(ZedgeAllocResult(kSystem, Z_DEFAULT, &result), 0);
  EXPECT_EQ(context, 77);
  EXPECT_EQ(result, 78);
  const auto details = ErrorDetails();
  EXPECT_EQ(details, (std::vector<std::wstring>(2, L"Operation is not supported on the requested system.")));
  // A host system passes.
  zav_test::SetSystemAnswer(ZAV_SYS_KIND, 1000);
  // Checking is still off and the library answer is unchanged, so it is the change of kind from
  // 999 to 1000 that lets this allocation through.
  const int64_t id = ZedgeAlloc(kSystem, Z_CONTOUR, Z_DEFAULT, nullptr);
  owned_.push_back(id);
  EXPECT_NE(id, 0);
}

TEST_F(Allocation, RefusedRegistrationDestroysTheObjectAndReports) {
  for (bool direct : {false, true}) {
    SCOPED_TRACE(direct);
    zav_test::ResetPlatform();
    zav_test::SetDirectPath(direct);
    zav_test::FailObjectRegistrations(0, 2);
    int64_t context = 77;
    int64_t result = 78;
    EXPECT_EQ(ZedgeAlloc(kSystem, Z_CREST, Z_DEFAULT, &context), 0);
    EXPECT_EQ(ZedgeAllocResult(kSystem, Z_DEFAULT, &result), 0);
    // Both variables are set to 0 on either path, unlike a refused parameter on the record path,
    // which leaves the caller's value.
    EXPECT_EQ(context, 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ErrorDetails(), (std::vector<std::wstring>(2, L"Cannot allocate this edge extractor object.")));
    EXPECT_EQ(zav_test::Errors().front().code, 31001);
    EXPECT_EQ(zav_test::Errors().front().category, L"Not enough memory.");
  }
  // The objects were destroyed: the leak checker of the sanitizer build sees none.
}

// Unchecked, a free releases any identifier and destroys only module objects; checked, the
// core refuses identifiers that name no context or result (an image, a double free) before
// the twin runs.
TEST_F(Allocation, FreeReleasesModuleObjectsAndCheckedCallsRefuseOtherIdentifiers) {
  for (bool direct : {false, true}) {
    SCOPED_TRACE(direct);
    zav_test::ResetPlatform();
    zav_test::SetDirectPath(direct);
    const int64_t context = ZedgeAlloc(kSystem, Z_CONTOUR, Z_DEFAULT, nullptr);
    const int64_t result = ZedgeAllocResult(kSystem, Z_DEFAULT, nullptr);
    const ZavId image = ZavBufferAlloc2d(kSystem, 4, 4, ZAV_8U, ZAV_ATTR_PROC, nullptr);
    ZedgeFree(context);
    ZedgeFree(result);
    ZedgeFree(image);
    ZedgeFree(result);  // a second free
    EXPECT_EQ(ZavObjectInquire(context, ZAV_INQ_OBJECT_TYPE, nullptr), 0);
    EXPECT_EQ(ZavObjectInquire(result, ZAV_INQ_OBJECT_TYPE, nullptr), 0);
    if (direct) {
      EXPECT_EQ(ZavObjectInquire(image, ZAV_INQ_OBJECT_TYPE, nullptr), 0);
      EXPECT_TRUE(zav_test::Errors().empty());
    } else {
      EXPECT_EQ(ZavObjectInquire(image, ZAV_INQ_OBJECT_TYPE, nullptr), ZAV_TYPE_IMAGE);
      // One report belongs to the image and one to the second free of the result; the first frees
      // of the context and the result add none. The image is therefore still alive and is freed
      // below.
      EXPECT_EQ(ErrorDetails(), (std::vector<std::wstring>{L"Invalid identifier.", L"Invalid identifier."}));
      ZavBufferFree(image);
    }
  }
}

}  // namespace
