// Control and inquire: both paths, the twin's checks and texts, the widths of the inquire
// output, the supported and element-count forms, the data-type inquiry and the notices.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "api_test_support.h"

namespace {

// These constants are added to a control or inquire type. The four output widths use the bits from
// 2^36 up (3, 5, 6 and 8 times 2^36), so the sum keeps the setting's own number intact below them
// and one sum can carry both.
constexpr int64_t kInt32Output = 0x3000000000LL;
constexpr int64_t kDoubleOutput = 0x5000000000LL;
constexpr int64_t kInt64Truncating = 0x6000000000LL;
constexpr int64_t kInt64Output = 0x8000000000LL;
// The two question forms lie above the width bits, so a width can be added as well, as in
// kUnknownControl + kSupported + kInt32Output.
constexpr int64_t kSupported = 0x800000000000LL;
constexpr int64_t kNbElements = 0x70000000000LL;
constexpr int64_t kWriteOnlyControl = 111;
constexpr int64_t kCrestOnlyControl = 28;
constexpr int64_t kUnknownControl = 99999;

// The fixture adds nothing of its own; helpers such as NewContext, NewResult and ReportedOnce come
// from ApiTest.
class Settings : public ApiTest {};

TEST_F(Settings, ControlInt64ActsAsControlDoubleOnBothPaths) {
  const int64_t context = NewContext();
  for (bool direct : {false, true}) {
    SCOPED_TRACE(direct);
    // The captures must start empty in each pass, because the record count below is exact and
    // index 0 has to be this pass's first control.
    zav_test::ResetPlatform();
    zav_test::SetDirectPath(direct);
    ZedgeControlInt64(context, Z_FILTER_SMOOTHNESS, 3);
    double value = 0.0;
    ZedgeInquire(context, Z_FILTER_SMOOTHNESS, &value);
    EXPECT_EQ(value, 3.0);
    ZedgeControlDouble(context, Z_FILTER_SMOOTHNESS, 4.0);
    ZedgeInquire(context, Z_FILTER_SMOOTHNESS, &value);
    EXPECT_EQ(value, 4.0);
    // Only the record path leaves records: two controls and two inquires make four. The count is
    // asserted before indexing, so a short list ends the test instead of being read past its end.
    if (!direct) {
      const auto records = zav_test::Records();
      ASSERT_EQ(records.size(), 4u);
      EXPECT_EQ(records[0].name, L"ZedgeControl");
      // The integer 3 given to ZedgeControlInt64 must already be the double 3.0 in the record,
      // just as if ZedgeControlDouble had been called.
      EXPECT_EQ(records[0].parameters[2].kind, ZAV_KIND_DOUBLE);
      EXPECT_EQ(records[0].parameters[2].doubleValue, 3.0);
    }
  }
}

// The control value always travels as a double; width bits in the control type must not
// make the context read that double's bytes as an integer.
TEST_F(Settings, ControlTypeWithAnIntegerWidthStillSetsTheValueGiven) {
  const int64_t context = NewContext();
  for (bool direct : {false, true}) {
    SCOPED_TRACE(direct);
    zav_test::ResetPlatform();
    zav_test::SetDirectPath(direct);
    // The double 60.0 has the bytes 0x404E000000000000, so a context reading them as a 32-bit
    // integer would take the low half and store 0. The values 60, 70 and 75 all differ, so a
    // control that did nothing would show up as the previous value.
    ZedgeControlDouble(context, Z_FILTER_SMOOTHNESS + kInt32Output, 60.0);
    double value = 0.0;
    ZedgeInquire(context, Z_FILTER_SMOOTHNESS, &value);
    EXPECT_EQ(value, 60.0);
    ZedgeControlInt64(context, Z_FILTER_SMOOTHNESS + kInt64Output, 70);
    ZedgeInquire(context, Z_FILTER_SMOOTHNESS, &value);
    EXPECT_EQ(value, 70.0);
    ZedgeControlInt64(context, Z_FILTER_SMOOTHNESS + kInt64Truncating, 75);
    ZedgeInquire(context, Z_FILTER_SMOOTHNESS, &value);
    EXPECT_EQ(value, 75.0);
    EXPECT_TRUE(zav_test::Errors().empty());
  }
}

TEST_F(Settings, ControlThroughARecordSendsItsNoticeOnlyWhenDone) {
  const int64_t context = NewContext();
  const int64_t result = NewResult();
  // Captures from creating the two objects are dropped here, so the notices counted below come
  // from the controls alone.
  zav_test::ResetPlatform();
  ZedgeControlDouble(context, Z_FILTER_SMOOTHNESS, 60.0);
  ZedgeControlDouble(result, Z_SEARCH_DISTANCE, 3.0);
  // With checking off, the unknown type gets past the twin's checks and is refused later, which is
  // the case that must still send no notice.
  zav_test::SetChecking(false);
  ZedgeControlDouble(context, kUnknownControl, 1.0);  // status 2: nothing changed, no notice
  zav_test::SetDirectPath(true);
  ZedgeControlDouble(context, Z_FILTER_SMOOTHNESS, 61.0);  // direct path: no notice
  const auto notices = zav_test::Notices();
  ASSERT_EQ(notices.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    // Notices are expected in call order: first the one for the context, then the one for the
    // result.
    EXPECT_EQ(notices[i].id, i == 0 ? context : result);
    EXPECT_EQ(notices[i].related, 0);
    EXPECT_EQ(notices[i].kind, 2050);
    EXPECT_EQ(notices[i].words[0], 4);
    EXPECT_EQ(notices[i].words[1], -1);
  }
}

TEST_F(Settings, ControlTwinReportsTheCheckStatusesWithTheirTexts) {
  const int64_t context = NewContext();
  const int64_t result = NewResult();
  struct Case {
    const char* what;
    // Chooses which of the two objects receives the control, since contexts and results accept
    // different types and report different texts.
    bool on_result;
    int64_t type;
    double value;
    const wchar_t* detail;  // null: no report
  };
  // The accepted row comes last, so the context holds 70 when it is read after the loop.
  // Z_RESULT_NUMBER_OF_EDGES stands for a type that can be read from a result but not set on it.
  const Case cases[] = {
      {"context, unknown type", false, kUnknownControl, 1.0, L"Invalid control type for a context."},
      {"result, a value that is no control", true, Z_RESULT_NUMBER_OF_EDGES, 1.0,
       L"Invalid control type for a result."},
      {"context, value out of range", false, Z_FILTER_SMOOTHNESS, 150.0, L"Invalid control value."},
      {"result, value refused", true, Z_SEARCH_DISTANCE, -5.0, L"Invalid control value."},
      {"context, crest-only control on a contour", false, kCrestOnlyControl, 1.0, nullptr},
      {"context, accepted", false, Z_FILTER_SMOOTHNESS, 70.0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zav_test::ResetPlatform();
    ZedgeControlDouble(c.on_result ? result : context, c.type, c.value);
    // Rows without a text only require that nothing was reported. Rows with one require a single
    // report and also no notice, since a refused control changed nothing.
    if (c.detail == nullptr) {
      EXPECT_TRUE(zav_test::Errors().empty());
    } else {
      EXPECT_TRUE(ReportedOnce(31002, L"Invalid parameter.", c.detail));
      EXPECT_TRUE(zav_test::Notices().empty());
    }
  }
  // The accepted value reached the context; refused ones did not.
  double smoothness = 0.0;
  ZedgeInquire(context, Z_FILTER_SMOOTHNESS, &smoothness);
  EXPECT_EQ(smoothness, 70.0);
}

TEST_F(Settings, RefusedControlOnTheDirectPathDoesNothingVisible) {
  const int64_t context = NewContext();
  zav_test::SetDirectPath(true);
  // The same value, 150, is reported as an invalid control value on the record path; here the
  // refusal must leave neither a report nor a notice.
  ZedgeControlDouble(context, Z_FILTER_SMOOTHNESS, 150.0);
  EXPECT_TRUE(zav_test::Errors().empty());
  EXPECT_TRUE(zav_test::Notices().empty());
}

TEST_F(Settings, InquireOutputWidthsAndTheirConversions) {
  const int64_t context = NewContext();
  // A negative whole number fits every width exactly and shows up a missing sign extension: the
  // 32-bit pattern of -9999 is 0xFFFFD8F1, which would read as 4294957297 if widened without its
  // sign.
  ZedgeControlDouble(context, Z_TIMEOUT, -9999.0);
  for (bool marshalling : {false, true}) {
    SCOPED_TRACE(marshalling);
    zav_test::SetMarshalling(marshalling);
    // Each variable has exactly the width its output type asks for, because the inquire writes
    // through an untyped pointer and goes by the type alone.
    int32_t narrow = 0;
    EXPECT_EQ(ZedgeInquire(context, Z_TIMEOUT + kInt32Output, &narrow), -9999);
    EXPECT_EQ(narrow, -9999);
    int64_t wide = 0;
    EXPECT_EQ(ZedgeInquire(context, Z_TIMEOUT + kInt64Output, &wide), -9999);
    EXPECT_EQ(wide, -9999);
    double value = 0.0;
    EXPECT_EQ(ZedgeInquire(context, Z_TIMEOUT + kDoubleOutput, &value), -9999);
    EXPECT_EQ(value, -9999.0);
    EXPECT_EQ(zav_test::GuardViolations(), 0);
  }
}

TEST_F(Settings, InquireConvertsLargeValuesWithDefinedResults) {
  const int64_t context = NewContext();
  // Two steps are traced by these rows: truncate and saturate to 64 bits, then keep the low 32
  // bits. So 3e9 becomes 3e9 - 2^32 = -1294967296, and 2^63 - 3072 becomes -3072. A value
  // saturated to the maximum has all low bits set and gives -1, while the minimum has none set and
  // gives 0.
  struct Case {
    double stored;
    int64_t int32_answer;  // low 32 bits of the truncated value, sign-extended
    int64_t int64_answer;
    // The answer returned when no width is asked for is an integer too, so it follows the 64-bit
    // conversion even though the stored output is a double.
    int64_t double_answer;
  };
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  // 2^63 - 2048 is the first value that saturates, 2^63 - 3072 the last that converts.
  const Case cases[] = {
      {2.7, 2, 2, 2},
      {-2.7, -2, -2, -2},
      {3e9, -1294967296, 3000000000, 3000000000},
      {9223372036854772736.0, -3072, 9223372036854772736, 9223372036854772736},
      {9223372036854773760.0, -1, kMax, kMax},
      {1e300, -1, kMax, kMax},
      {-1e300, 0, kMin, kMin},
      {std::nan(""), 0, kMin, kMin},
  };
  // Result control 319 (an offset) holds any value, so it carries every case here.
  const int64_t result = NewResult();
  constexpr int64_t kOffsetControl = 319;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    ZedgeControlDouble(result, kOffsetControl, c.stored);
    double stored = 0.0;
    ZedgeInquire(result, kOffsetControl, &stored);
    // The stored double must come back unchanged before its conversions mean anything. NaN never
    // equals itself, so that row needs the isnan test.
    ASSERT_TRUE(stored == c.stored || (std::isnan(stored) && std::isnan(c.stored)));
    int32_t narrow = 0;
    EXPECT_EQ(ZedgeInquire(result, kOffsetControl + kInt32Output, &narrow), c.int32_answer);
    EXPECT_EQ(narrow, c.int32_answer);
    for (int64_t output : {kInt64Truncating, kInt64Output}) {
      int64_t wide = 0;
      EXPECT_EQ(ZedgeInquire(result, kOffsetControl + output, &wide), c.int64_answer);
      EXPECT_EQ(wide, c.int64_answer);
    }
    // A null output pointer is allowed: the value then comes back only as the return value, for
    // example 2 for a stored 2.7.
    EXPECT_EQ(ZedgeInquire(result, kOffsetControl, nullptr), c.double_answer);
  }
  (void)context;
}

TEST_F(Settings, TextOutputTypeOfAnInquireStaysWithinItsMarshalledOutput) {
  const int64_t context = NewContext();
  ZedgeControlDouble(context, Z_FILTER_SMOOTHNESS, 12.0);
  zav_test::SetMarshalling(true);
  double value = 0.0;
  // The type asks for text, but the caller's variable is a double and a double is what must
  // arrive. The record kind checked below proves that the text bits did reach the record.
  EXPECT_EQ(ZedgeInquire(context, Z_FILTER_SMOOTHNESS + 0x7000000000LL, &value), 12);
  EXPECT_EQ(value, 12.0);
  EXPECT_EQ(LastRecord().parameters[2].kind, ZAV_KIND_TEXT_OUTPUT);
  EXPECT_EQ(zav_test::GuardViolations(), 0);
}

TEST_F(Settings, SupportedAndElementCountForms) {
  const int64_t context = NewContext();
  const int64_t result = NewResult();
  for (int64_t id : {context, result}) {
    // Starting at -1 tells an answer of 0 that was written from an output that was never touched.
    double answer = -1.0;
    // Asking whether an unknown type is supported is a valid question, so it answers 0 and must
    // not raise the report that a plain inquire of that type would.
    EXPECT_EQ(ZedgeInquire(id, kUnknownControl + kSupported, &answer), 0);
    EXPECT_EQ(answer, 0.0);
    int32_t narrow = -1;
    EXPECT_EQ(ZedgeInquire(id, kUnknownControl + kSupported + kInt32Output, &narrow), 0);
    EXPECT_EQ(narrow, 0);
  }
  // The element count of a setting is 1, answered without asking the object.
  EXPECT_EQ(ZedgeInquire(context, Z_FILTER_SMOOTHNESS + kNbElements, nullptr), 1);
  // With checking off, even an unknown type has an element count of 1, which shows that the count
  // does not depend on the object knowing the type.
  zav_test::SetChecking(false);
  double count = 0.0;
  EXPECT_EQ(ZedgeInquire(context, kUnknownControl + kNbElements, &count), 1);
  EXPECT_EQ(count, 1.0);
  zav_test::SetChecking(true);
  double answer = -1.0;
  EXPECT_EQ(ZedgeInquire(context, Z_FILTER_SMOOTHNESS + kSupported, &answer), 1);
  EXPECT_EQ(answer, 1.0);
  EXPECT_EQ(ZedgeInquire(result, Z_SEARCH_DISTANCE + kSupported, &answer), 1);
  EXPECT_TRUE(zav_test::Errors().empty());
}

TEST_F(Settings, WriteOnlyValueIsReportedByTheImplementationOnBothPaths) {
  const int64_t context = NewContext();
  for (bool direct : {false, true}) {
    SCOPED_TRACE(direct);
    zav_test::ResetPlatform();
    zav_test::SetDirectPath(direct);
    // The odd starting value shows that a refused read leaves the caller's variable alone,
    // although the call returns 0.
    double value = 12.5;
    EXPECT_EQ(ZedgeInquire(context, kWriteOnlyControl, &value), 0);
    EXPECT_EQ(value, 12.5);
    // This report must appear on the direct path too, unlike those of the twin's checks, which
    // that path leaves out.
    EXPECT_TRUE(ReportedOnce(31002, L"Invalid parameter.", L"Write only value."));
  }
}

TEST_F(Settings, InquireTwinChecks) {
  const int64_t context = NewContext();
  const int64_t result = NewResult();
  double value = 0.0;
  ZedgeInquire(context, kUnknownControl, &value);
  ZedgeInquire(result, kUnknownControl, &value);
  EXPECT_EQ(ErrorDetails(),
            (std::vector<std::wstring>{L"Invalid inquire type for a context.", L"Invalid inquire type for a result."}));
  // Clearing the earlier reports lets the second comparison demand exactly two, one for each
  // forbidden combination.
  zav_test::ResetPlatform();
  zav_test::SetChecking(false);  // this combination is refused whether or not checking is on
  ZedgeInquire(context, Z_FILTER_SMOOTHNESS + kNbElements + Z_DEFAULT, &value);
  ZedgeInquire(context, Z_FILTER_SMOOTHNESS + kNbElements + kSupported, &value);
  EXPECT_EQ(ErrorDetails(),
            (std::vector<std::wstring>(
                2, L"Invalid inquire type. Cannot combine Z_NB_ELEMENTS with Z_DEFAULT or Z_SUPPORTED.")));
}

TEST_F(Settings, InquireOfAnIdentifierOfAnotherKindStoresNothing) {
  // A live image identifier is used, so the refusal is about the kind of object and not about a
  // number that names nothing.
  const ZavId image = ZavBufferAlloc2d(kSystem, 4, 4, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  for (bool direct : {false, true}) {
    zav_test::ResetPlatform();
    zav_test::SetDirectPath(direct);
    double value = 5.5;
    EXPECT_EQ(ZedgeInquire(image, Z_FILTER_SMOOTHNESS, &value), 0);
    EXPECT_EQ(value, 5.5);
    ZedgeControlDouble(image, Z_FILTER_SMOOTHNESS, 1.0);
    // On the record path the inquire and the control each report once, hence two equal texts; the
    // direct path stays silent but must still store nothing.
    EXPECT_EQ(ErrorDetails(), direct ? std::vector<std::wstring>{}
                                     : std::vector<std::wstring>(2, L"Invalid identifier."));
    EXPECT_TRUE(zav_test::Notices().empty());
  }
  ZavBufferFree(image);
}

// An inquire asks a result for one value; a result type that answers many values (the
// edgels of an edge) may not write them past that one value when nothing checks the type.
TEST_F(Settings, InquireOfAnArrayResultTypeWritesOneValueOnAnUncheckedPath) {
  const ZavId image = NewImage(48, 40);
  std::vector<uint8_t> pixels(48 * 40, 20);
  for (int y = 12; y < 28; ++y)
    for (int x = 14; x < 34; ++x) pixels[static_cast<size_t>(y * 48 + x)] = 200;
  ZavBufferPut2d(image, 0, 0, 48, 40, pixels.data());
  const int64_t context = NewContext();
  const int64_t result = NewResult();
  zav_test::SetDirectPath(true);
  ZedgeCalculate(context, image, 0, 0, 0, result, Z_DEFAULT);
  double edgels = 0.0;
  ZedgeGetResult(result, 0, Z_RESULT_NUMBER_OF_EDGELS, &edgels, nullptr);
  // More than eight edgels guarantee that a write of the whole array would run over all four guard
  // values behind the single output.
  ASSERT_GT(edgels, 8.0);
  std::vector<double> xs(static_cast<size_t>(edgels), -1.0);
  // The full array read serves as the reference: the inquire must return its first element and
  // nothing more.
  ZedgeGetResult(result, 0, Z_EDGEL_X, xs.data(), nullptr);
  for (bool direct : {true, false}) {
    SCOPED_TRACE(direct);
    zav_test::SetDirectPath(direct);
    zav_test::SetChecking(false);
    // All members are doubles, so the guards lie directly behind the value and an overrun by even
    // one element changes after[0].
    struct {
      double value = -1.0;
      double after[4] = {-2.0, -2.0, -2.0, -2.0};
    } guarded;
    const int64_t answer = ZedgeInquire(result, Z_EDGEL_X, &guarded.value);
    EXPECT_EQ(guarded.value, xs[0]);
    EXPECT_EQ(answer, static_cast<int64_t>(xs[0]));
    for (double v : guarded.after) EXPECT_EQ(v, -2.0);
  }
  EXPECT_EQ(zav_test::GuardViolations(), 0);
}

// An output type narrower than a double (8 or 16 bits, 32-bit float, or one the record
// marshals as a 32-bit integer) gets an element of that width on the record path, and the
// caller's variable has that width: the inquired double must not be stored past it.
TEST_F(Settings, InquireWithAnOutputTypeNarrowerThanADoubleStoresNothingPastIt) {
  const int64_t context = NewContext();
  constexpr int64_t kNarrowOutputs[] = {0x1000000000LL, 0x2000000000LL, 0x4000000000LL,
                                        0xA000000000LL, 0xC000000000LL, 0xF000000000LL};
  ZedgeControlDouble(context, Z_FILTER_SMOOTHNESS, 60.0);
  for (int64_t output : kNarrowOutputs) {
    // Path 0 is the direct path, path 1 the record path without marshalling, and path 2 the record
    // path with it.
    for (int path = 0; path < 3; ++path) {
      SCOPED_TRACE(testing::Message() << std::hex << output << " path " << path);
      zav_test::ResetPlatform();
      zav_test::SetDirectPath(path == 0);
      zav_test::SetMarshalling(path == 2);
      unsigned char bytes[16];
      // None of the bytes of the double 60.0 (six zeros, 0x4E and 0x40) equals the fill 0xEE, so
      // any stray byte of it is visible. The check starts at byte 1, leaving the first byte open.
      std::memset(bytes, 0xEE, sizeof bytes);
      EXPECT_EQ(ZedgeInquire(context, Z_FILTER_SMOOTHNESS + output, bytes), 60);
      for (int i = 1; i < 16; ++i) EXPECT_EQ(bytes[i], 0xEE) << i;
      EXPECT_EQ(zav_test::GuardViolations(), 0);
      EXPECT_TRUE(zav_test::Errors().empty());
    }
  }
}

TEST_F(Settings, DataTypeInquiryIsAnsweredWithoutARecord) {
  const int64_t context = NewContext();
  zav_test::ResetPlatform();
  int64_t type = 0;
  // The data type comes back through the output while the return value is 0, so 0 is no sign of
  // failure here. The same setting answers 4 or 3 depending on which of the two forms is added.
  EXPECT_EQ(ZedgeInquire(context, Z_OWNER_SYSTEM + 0x20000000000000LL, &type), 0);
  EXPECT_EQ(type, 4);
  EXPECT_EQ(ZedgeInquire(context, Z_OWNER_SYSTEM + 0x10000000000000LL, &type), 0);
  EXPECT_EQ(type, 3);
  EXPECT_EQ(ZedgeInquire(context, Z_FILTER_SMOOTHNESS + 0x20000000000000LL, &type), 0);
  EXPECT_EQ(type, 3);
  EXPECT_TRUE(zav_test::Records().empty());
}

}  // namespace

namespace {

// Values a control must refuse, read-only controls and the crest angle accuracy: the report
// on the record path and the stored value unchanged on both paths.
TEST_F(Settings, RefusedControlValuesAreReportedAndChangeNothing) {
  const int64_t contour = NewContext(Z_CONTOUR);
  const int64_t crest = NewContext(Z_CREST);
  // Every ordered comparison with NaN is false, so a range test that only asks whether a value is
  // too low or too high would let it through.
  const double nan = std::nan("");
  struct Case {
    const char* what;
    int64_t context;
    int64_t control;
    double value;
    const wchar_t* detail;
  };
  const Case cases[] = {
      {"NaN low threshold", contour, 3001, nan, L"Invalid control value."},
      {"NaN high threshold", contour, 3002, nan, L"Invalid control value."},
      {"NaN border value", contour, 54, nan, L"Invalid control value."},
      {"crest angle accuracy at its default", crest, 4096, Z_DEFAULT, L"Invalid control value."},
      {"crest angle accuracy", crest, 4096, 1.0, L"Invalid control value."},
      {"kind", contour, 29, 2049.0, L"Read only value."},
      {"mask size", contour, 162, 3.0, L"Read only value."},
      {"change counter", contour, 5010, 0.0, L"Read only value."},
      {"stream size", contour, 5061, 10.0, L"Read only value."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool direct : {false, true}) {
      double before = 0.0, after = 0.0;
      ZedgeInquire(c.context, c.control, &before);
      // The reset comes after the first read, so the single report expected below can only stem
      // from the control.
      zav_test::ResetPlatform();
      zav_test::SetDirectPath(direct);
      ZedgeControlDouble(c.context, c.control, c.value);
      if (direct) {
        EXPECT_TRUE(zav_test::Errors().empty());
      } else {
        EXPECT_TRUE(ReportedOnce(31002, L"Invalid parameter.", c.detail));
      }
      // Both passes read the value back on the record path, the same way it was read before the
      // control, so only the control itself can make a difference.
      zav_test::SetDirectPath(false);
      ZedgeInquire(c.context, c.control, &after);
      // The stream size is not compared with its earlier value; for that row only the NaN test
      // below applies.
      if (c.control != 5061) {
        EXPECT_TRUE(before == after || (std::isnan(before) && std::isnan(after))) << before << " " << after;
      }
      // The comparison above accepts NaN before and after, so this line is what rules out a NaN
      // that was already stored.
      EXPECT_FALSE(std::isnan(after));
    }
  }
}

// The scale that sets both axes reads back through each of them, also after a save and a
// restore, and a reset gives every one its default again.
TEST_F(Settings, ExtractionScaleReadsBackThroughBothAxes) {
  const int64_t context = NewContext();
  ZedgeControlDouble(context, Z_EXTRACTION_SCALE, 3.0);
  double x = 0.0, y = 0.0, both = 0.0;
  ZedgeInquire(context, Z_EXTRACTION_SCALE_X, &x);
  ZedgeInquire(context, Z_EXTRACTION_SCALE_Y, &y);
  ZedgeInquire(context, Z_EXTRACTION_SCALE, &both);
  EXPECT_EQ(x, 3.0);
  EXPECT_EQ(y, 3.0);
  EXPECT_EQ(both, 3.0);

  int64_t id = context, size = 0;
  // The order of the three calls matters: the first has no buffer and only gives the size, the
  // second fills a block of that size, and the third makes a new object from the block and returns
  // its identifier in restored.
  ZedgeStreamW(nullptr, kSystem, 2, 15120, Z_DEFAULT, Z_DEFAULT, &id, &size);
  std::vector<char> block(static_cast<size_t>(size));
  ZedgeStreamW(reinterpret_cast<wchar_t*>(block.data()), kSystem, 256, 15120, Z_DEFAULT, Z_DEFAULT, &id, &size);
  int64_t restored = 0;
  ZedgeStreamW(reinterpret_cast<wchar_t*>(block.data()), kSystem, 16, 15120, Z_DEFAULT, Z_DEFAULT, &restored, &size);
  // Without a restored object the reads below would leave x and y at their earlier 3.0 and the
  // test would pass for nothing.
  ASSERT_NE(restored, 0);
  owned_.push_back(restored);
  ZedgeInquire(restored, Z_EXTRACTION_SCALE_X, &x);
  ZedgeInquire(restored, Z_EXTRACTION_SCALE_Y, &y);
  EXPECT_EQ(x, 3.0);
  EXPECT_EQ(y, 3.0);

  ZedgeControlDouble(context, Z_EXTRACTION_SCALE, Z_DEFAULT);
  ZedgeInquire(context, Z_EXTRACTION_SCALE_X, &x);
  // After the reset the inquire gives back Z_DEFAULT itself, not the number that the default
  // stands for.
  EXPECT_EQ(x, Z_DEFAULT);
  EXPECT_TRUE(zav_test::Errors().empty());
}

}  // namespace
