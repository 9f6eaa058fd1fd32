// Object registry, inquiries, settings, notices, graphics and the calibration service of the
// core stand-in.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/zav_core.h"
#include "platform/testing/zav_test_control.h"

namespace {

// Each test starts from a reset platform, so forced answers, planned failures and logged calls
// from one test do not reach the next.
class CoreRegistry : public ::testing::Test {
 protected:
  void SetUp() override { zav_test::ResetPlatform(); }
};

TEST_F(CoreRegistry, RegisteredObjectsAnswerTypeAndAddressUntilReleased) {
  // The two integers only lend their addresses; the registry is asked to hand the pointers back,
  // and their values play no part.
  int a = 0;
  int b = 0;
  const ZavId id = ZavRegisterObject(ZAV_DEFAULT_SYSTEM, nullptr, 0x28000001, &a);
  const ZavId other = ZavRegisterObject(ZAV_DEFAULT_SYSTEM, nullptr, 0x28000004, &b);
  ASSERT_NE(id, 0);
  ASSERT_NE(other, 0);
  EXPECT_NE(id, other);
  EXPECT_EQ(ZavObjectInquire(id, ZAV_INQ_OBJECT_TYPE, nullptr), 0x28000001);
  int64_t stored = 0;
  EXPECT_EQ(ZavObjectInquire(other, ZAV_INQ_OBJECT_TYPE, &stored), 0x28000004);
  EXPECT_EQ(stored, 0x28000004);
  EXPECT_EQ(ZavObjectAddress(nullptr, id), &a);
  // The last argument has to repeat the object's own identifier. The same change with the other
  // object's identifier is refused two lines further down.
  EXPECT_EQ(ZavObjectControl(id, ZAV_INQ_OBJECT_TYPE, 0x28000002, id), 1);
  EXPECT_EQ(ZavObjectInquire(id, ZAV_INQ_OBJECT_TYPE, nullptr), 0x28000002);
  EXPECT_EQ(ZavObjectControl(id, ZAV_INQ_OBJECT_TYPE, 0x28000001, other), 0);
  // Replacing changes the address behind the identifier while the identifier itself stays valid.
  EXPECT_EQ(ZavReplaceObject(nullptr, id, &b), 1);
  EXPECT_EQ(ZavObjectAddress(nullptr, id), &b);
  // From here on the identifier answers a null address and type 0, and a replacement under it
  // fails. The integer it pointed to belongs to the test.
  ZavReleaseId(nullptr, id);
  EXPECT_EQ(ZavObjectAddress(nullptr, id), nullptr);
  EXPECT_EQ(ZavObjectInquire(id, ZAV_INQ_OBJECT_TYPE, nullptr), 0);
  EXPECT_EQ(ZavReplaceObject(nullptr, id, &a), 0);
  // The default system and graphics context answer with their types although nothing registered
  // them here.
  EXPECT_EQ(ZavObjectInquire(ZAV_DEFAULT_SYSTEM, ZAV_INQ_OBJECT_TYPE, nullptr), ZAV_TYPE_SYSTEM);
  EXPECT_EQ(ZavObjectInquire(ZAV_DEFAULT_GRAPHICS, ZAV_INQ_OBJECT_TYPE, nullptr), ZAV_TYPE_GRAPHICS);
  EXPECT_EQ(ZavObjectInquire(other, ZAV_INQ_LOCATION, nullptr), ZAV_LOCAL_OBJECT);
  ZavReleaseId(nullptr, other);
}

TEST_F(CoreRegistry, RegistrationCanFailOnPurposeAndOnAnUnknownSystem) {
  int a = 0;
  // Makes the next registration fail. The one after it fails for another reason, its unknown
  // system, and the last one succeeds on a freshly allocated system, so the planned failure does
  // not linger.
  zav_test::FailObjectRegistrations(0, 1);
  EXPECT_EQ(ZavRegisterObject(ZAV_DEFAULT_SYSTEM, nullptr, 0x28000001, &a), 0);
  EXPECT_EQ(ZavRegisterObject(424242, nullptr, 0x28000001, &a), 0);
  const ZavId system = ZavSystemAlloc();
  const ZavId id = ZavRegisterObject(system, nullptr, 0x28000002, &a);
  EXPECT_NE(id, 0);
  ZavReleaseId(nullptr, id);
  ZavSystemFree(system);
}

TEST_F(CoreRegistry, LibrarySystemAndSettingAnswers) {
  double version = 0.0;
  ZavLibraryInquire(Z_DEFAULT, ZAV_LIB_VERSION, &version);
  EXPECT_EQ(version, 10.5);
  EXPECT_EQ(ZavLibraryInquire(Z_DEFAULT, ZAV_LIB_SYSTEM_CHECK, nullptr), 0);
  // The answer is set as a double and comes back as the integer 4 from a call given no address to
  // store into.
  zav_test::SetLibraryAnswer(ZAV_LIB_SYSTEM_CHECK, 4.0);
  EXPECT_EQ(ZavLibraryInquire(Z_DEFAULT, ZAV_LIB_SYSTEM_CHECK, nullptr), 4);

  EXPECT_EQ(ZavSystemInquire(ZAV_DEFAULT_SYSTEM, ZAV_SYS_KIND, nullptr), 1000);
  EXPECT_EQ(ZavSystemInquire(ZAV_DEFAULT_SYSTEM, ZAV_SYS_POOL, nullptr), 1000);
  // The short items send the caller to the long ones, as the work-image pool expects.
  EXPECT_EQ(ZavSystemInquire(ZAV_DEFAULT_SYSTEM, ZAV_SYS_PITCH_ALIGN, nullptr), Z_DEFAULT);
  EXPECT_EQ(ZavSystemInquire(ZAV_DEFAULT_SYSTEM, ZAV_SYS_PITCH_ALIGN_LONG, nullptr), 16);
  EXPECT_EQ(ZavSystemInquire(ZAV_DEFAULT_SYSTEM, ZAV_SYS_MARGIN, nullptr), Z_DEFAULT);
  EXPECT_EQ(ZavSystemInquire(ZAV_DEFAULT_SYSTEM, ZAV_SYS_MARGIN_LONG, nullptr), 8);
  // A set answer takes the place of the built-in 1000 for this item.
  zav_test::SetSystemAnswer(ZAV_SYS_KIND, 7);
  EXPECT_EQ(ZavSystemInquire(ZAV_DEFAULT_SYSTEM, ZAV_SYS_KIND, nullptr), 7);

  double setting = 0.0;
  ZavLibrarySettingInquire(Z_DEFAULT, ZAV_SETTING_DRAW_MASK, Z_DEFAULT, Z_DEFAULT, &setting);
  EXPECT_EQ(setting, Z_ENABLE);
  // The next inquiry overwrites the variable that held Z_ENABLE, so reading Z_DISABLE shows that
  // the setting itself changed.
  ZavLibrarySettingSet(Z_DEFAULT, ZAV_SETTING_DRAW_MASK, Z_DEFAULT, Z_DISABLE, 0);
  ZavLibrarySettingInquire(Z_DEFAULT, ZAV_SETTING_DRAW_MASK, Z_DEFAULT, Z_DEFAULT, &setting);
  EXPECT_EQ(setting, Z_DISABLE);
}

TEST_F(CoreRegistry, ProcessorFeaturesFollowTheProcessorUnlessForcedLower) {
  const int64_t items[] = {ZAV_SYS_CPU_SSE2, ZAV_SYS_CPU_SSSE3, ZAV_SYS_CPU_SSE41, ZAV_SYS_CPU_AVX2};
  for (int64_t item : items) {
    const int64_t answer = ZavSystemInquire(ZAV_DEFAULT_SYSTEM, item, nullptr);
    EXPECT_TRUE(answer == Z_ENABLE || answer == Z_DISABLE);
  }
  EXPECT_EQ(ZavSystemInquire(ZAV_DEFAULT_SYSTEM, ZAV_SYS_CPU_SSE2, nullptr), Z_ENABLE);  // any x86-64
  // Compared with what the processor reports, so the test holds on machines with and without AVX2.
  EXPECT_EQ(ZavSystemInquire(ZAV_DEFAULT_SYSTEM, ZAV_SYS_CPU_AVX2, nullptr) == Z_ENABLE, zav_test::ProcessorHasAvx2());
  // Level 0 hides all four features, level 1 brings SSE2 back but keeps AVX2 hidden, and level 2
  // shows AVX2 only where the processor has it. Forcing can lower the answer but not raise it.
  zav_test::ForceVectorLevel(0);
  for (int64_t item : items) EXPECT_EQ(ZavSystemInquire(ZAV_DEFAULT_SYSTEM, item, nullptr), Z_DISABLE);
  zav_test::ForceVectorLevel(1);
  EXPECT_EQ(ZavSystemInquire(ZAV_DEFAULT_SYSTEM, ZAV_SYS_CPU_SSE2, nullptr), Z_ENABLE);
  EXPECT_EQ(ZavSystemInquire(ZAV_DEFAULT_SYSTEM, ZAV_SYS_CPU_AVX2, nullptr), Z_DISABLE);
  zav_test::ForceVectorLevel(2);
  EXPECT_EQ(ZavSystemInquire(ZAV_DEFAULT_SYSTEM, ZAV_SYS_CPU_AVX2, nullptr) == Z_ENABLE, zav_test::ProcessorHasAvx2());
}

TEST_F(CoreRegistry, NoticesStateWordsAndReleaseFunctionsAreRecorded) {
  // The last four arguments become words[0] to words[3], so the 0x8000 of the second notice is
  // words[2] and its closing -1 is words[3].
  ZavModificationNotice(5, 0, 2050, 4, -1, -1, -1);
  ZavModificationNotice(6, 9, 2052, 0x1000, 0x8000000, 0x8000, -1);
  const auto notices = zav_test::Notices();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[1].id, 6);
  EXPECT_EQ(notices[1].related, 9);
  EXPECT_EQ(notices[1].kind, 2052);
  EXPECT_EQ(notices[1].words[2], 0x8000);
  EXPECT_EQ(notices[1].words[3], -1);

  // Static because lambdas without captures are needed to pass as plain function pointers, and
  // those cannot capture a local. It is set to 0 separately so that a repeated run of the test
  // starts afresh.
  static int released = 0;
  released = 0;
  auto forward = [](ZavReleaseFunction f) { f(); };
  auto release = [] { ++released; };
  auto other = [] { released += 10; };
  ZavReleaseFunctionControl(Z_DEFAULT, ZAV_RELEASE_REGISTER, forward, release);
  ZavReleaseFunctionControl(Z_DEFAULT, ZAV_RELEASE_REGISTER, forward, other);
  // Removes only the second function. If it were still registered, the counter would end at 11
  // instead of 1.
  ZavReleaseFunctionControl(Z_DEFAULT, ZAV_RELEASE_REMOVE, forward, other);
  EXPECT_EQ(zav_test::ReleaseFunctionCount(), 1);
  // Running the functions also empties the list, as the count of 0 below shows.
  zav_test::RunReleaseFunctions();
  EXPECT_EQ(released, 1);
  EXPECT_EQ(zav_test::ReleaseFunctionCount(), 0);
}

TEST_F(CoreRegistry, TimerReadsSecondsAndCanBeFixed) {
  double a = -1.0;
  ZavTimer(Z_DEFAULT, ZAV_TIMER_RESET, nullptr);
  ZavTimer(Z_DEFAULT, ZAV_TIMER_READ, &a);
  // The variable started at -1, so this fails if the timer stored nothing. The bound of 60 is wide
  // for a slow machine yet would catch a reading in a much finer unit.
  EXPECT_GE(a, 0.0);
  EXPECT_LT(a, 60.0);
  zav_test::SetTimerReading(12.5);
  EXPECT_EQ(ZavTimer(Z_DEFAULT, ZAV_TIMER_READ, nullptr), 12.5);
}

TEST_F(CoreRegistry, GraphicsContextsKeepTheirOwnItemsAndCopiesCanFail) {
  const ZavId gc = ZavGraphicsAlloc(ZAV_DEFAULT_SYSTEM);
  ASSERT_NE(gc, 0);
  EXPECT_EQ(ZavGraphicsInquire(gc, ZAV_GC_LINE_THICKNESS, nullptr), 1.0);
  EXPECT_EQ(ZavGraphicsInquire(gc, ZAV_GC_SCALE_X, nullptr), 1.0);
  // The red part is the lowest byte: 0x102030 gives red 0x30 and blue 0x10.
  ZavGraphicsControl(gc, ZAV_GC_COLOR, static_cast<double>(0x102030));
  EXPECT_EQ(ZavGraphicsInquire(gc, ZAV_GC_COLOR_R, nullptr), 0x30);
  EXPECT_EQ(ZavGraphicsInquire(gc, ZAV_GC_COLOR_B, nullptr), 0x10);
  ZavGraphicsControl(gc, 2767, 134217728.0);
  const ZavId copy = ZavGraphicsCopy(gc, Z_DEFAULT, Z_DEFAULT, 0);
  ASSERT_NE(copy, 0);
  // Changes the copy only, so the original must still answer 134217728 afterwards; a copy sharing
  // its items would answer 5 in both places.
  ZavGraphicsControl(copy, 2767, 5.0);
  EXPECT_EQ(ZavGraphicsInquire(gc, 2767, nullptr), 134217728.0);  // the original is untouched
  EXPECT_EQ(ZavGraphicsInquire(copy, 2767, nullptr), 5.0);
  // Applies to the next copy, which answers 0 and so leaves nothing to free.
  zav_test::FailGraphicsCopies(0, 1);
  EXPECT_EQ(ZavGraphicsCopy(gc, Z_DEFAULT, Z_DEFAULT, 0), 0);
  ZavGraphicsFree(copy);
  ZavGraphicsFree(gc);
  EXPECT_EQ(ZavGraphicsInquire(ZAV_DEFAULT_GRAPHICS, ZAV_GC_LINE_THICKNESS, nullptr), 1.0);
}

TEST_F(CoreRegistry, GraphicListsRecordAndCopyPrimitives) {
  const ZavId list = ZavGraphicListAlloc(ZAV_DEFAULT_SYSTEM);
  const ZavId other = ZavGraphicListAlloc(ZAV_DEFAULT_SYSTEM);
  EXPECT_EQ(ZavObjectInquire(list, ZAV_INQ_OBJECT_TYPE, nullptr), ZAV_TYPE_GRAPHIC_LIST);
  ZavGraphicPrimitive p{};
  p.operation = 3;
  p.valueCount = 2;
  p.values[0] = 1.5;
  p.values[1] = 2.5;
  EXPECT_EQ(ZavGraphicListRecord(list, &p), 1);
  EXPECT_EQ(ZavGraphicListCopy(list, other), 1);
  // Copying appends. The first copy puts one primitive into the empty list, and copying the list
  // onto itself doubles that to two. Valid indices are then 0 and 1, and index 2 is refused.
  EXPECT_EQ(ZavGraphicListCopy(other, other), 1);
  EXPECT_EQ(ZavGraphicListCount(other), 2);
  ZavGraphicPrimitive q{};
  EXPECT_EQ(ZavGraphicListGet(other, 1, &q), 1);
  EXPECT_EQ(q.operation, 3);
  EXPECT_EQ(q.values[1], 2.5);
  EXPECT_EQ(ZavGraphicListGet(other, 2, &q), 0);
  ZavGraphicListFree(list);
  ZavGraphicListFree(other);
}

TEST_F(CoreRegistry, CalibrationServiceTakesOverComparesAndDrops) {
  const double m[6] = {0.5, 0, 1, 0, 0.5, 2};
  // As rows (1, 2, 0) and (2, 4, 0) the linear part has the determinant 1 * 4 - 2 * 2 = 0, so it
  // cannot be inverted and no calibration is made. The matrix above it has 0.25.
  const double singular[6] = {1, 2, 0, 2, 4, 0};
  EXPECT_EQ(ZavCalibrationAllocAffine(ZAV_DEFAULT_SYSTEM, singular), 0);
  const ZavId cal = ZavCalibrationAllocAffine(ZAV_DEFAULT_SYSTEM, m);
  const ZavId image = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 4, 4, ZAV_8U, 0, nullptr);
  int obj = 0;
  const ZavId result = ZavRegisterObject(ZAV_DEFAULT_SYSTEM, nullptr, 0x28000004, &obj);
  EXPECT_EQ(ZavCalibrationService(ZAV_CAL_IS_CALIBRATED, image, nullptr), 0);
  EXPECT_EQ(ZavCalibrationAssociate(cal, image), 1);
  EXPECT_EQ(ZavCalibrationService(ZAV_CAL_IS_CALIBRATED, image, nullptr), 1);
  EXPECT_EQ(ZavCalibrationService(ZAV_CAL_IN_USE, 0, nullptr), 1);
  // The result has no calibration yet, so it differs from the image; after the copy below, the
  // same question answers 1.
  EXPECT_EQ(ZavCalibrationService(ZAV_CAL_SAME, result, &image), 0);
  EXPECT_EQ(ZavCalibrationService(ZAV_CAL_COPY, result, &image), 1);
  // The result refers to the very same calibration object, not to a duplicate with its own
  // identifier.
  EXPECT_EQ(ZavCalibrationOf(result), cal);
  EXPECT_EQ(ZavCalibrationService(ZAV_CAL_SAME, result, &image), 1);
  EXPECT_EQ(ZavCalibrationService(ZAV_CAL_IN_USE, result, nullptr), 1);
  EXPECT_EQ(ZavCalibrationService(ZAV_CAL_DROP, result, nullptr), 1);
  EXPECT_EQ(ZavCalibrationService(ZAV_CAL_IS_CALIBRATED, result, nullptr), 0);
  // The nine service calls above are logged in order. Associating and asking for the calibration
  // are separate functions and do not count, which makes index 4 the copy.
  ASSERT_EQ(zav_test::CalibrationCalls().size(), 9u);
  EXPECT_EQ(zav_test::CalibrationCalls()[4].firstImage, image);
  // Freeing the calibration also ends the image's association with it, so the image counts as
  // uncalibrated afterwards.
  ZavCalibrationFree(cal);
  EXPECT_EQ(ZavCalibrationService(ZAV_CAL_IS_CALIBRATED, image, nullptr), 0);
  ZavBufferFree(image);
  ZavReleaseId(nullptr, result);
}

TEST_F(CoreRegistry, NestingLevelIsPerThread) {
  EXPECT_EQ(ZavNestingLevel(), 0);
  ZavNestingEnter();
  EXPECT_EQ(ZavNestingLevel(), 1);
  // Left twice after a single enter: a plain counter would stand at -1 here, and the next enter
  // would then read 0.
  ZavNestingLeave();
  ZavNestingLeave();  // never below 0
  EXPECT_EQ(ZavNestingLevel(), 0);
}

}  // namespace
