// The calculation export: the twin's image checks against the context kind, the size limit
// of a result that keeps its images, the busy refusal, the calibration hand-over, the
// report of the re-processing case and the notices.
#include "api_test_support.h"
#include "context/edge_context.h"

namespace {

// The cases call ZedgeCalculate with chosen mixes of context, source and derivatives and judge it
// by what reaches the core library: error reports, notices, calibration calls and records. The
// fixture makes its objects on the direct path, and ResetPlatform follows setup calls that would
// leave traces, so the counts refer to the calculation itself. Objects and their settings outlast
// such a reset, which lets one result serve several steps. The last part extracts edges from a
// drawn image on the direct, record and marshalled paths and requires identical numbers.
constexpr int64_t kSaveImages = 19;  // the result's first save control

class Calculation : public ApiTest {};

TEST_F(Calculation, ImageChecksFollowTheContextKind) {
  const int64_t contour = NewContext(Z_CONTOUR);
  const int64_t crest = NewContext(Z_CREST);
  const int64_t result = NewResult();
  const ZavId colour = NewImage(8, 8, ZAV_8U, 3);
  const ZavId grey = NewImage(8, 8);
  const ZavId dx16 = NewImage(8, 8, ZAV_16S);
  const ZavId dy16 = NewImage(8, 8, ZAV_16S);
  const ZavId dxy16 = NewImage(8, 8, ZAV_16S);
  // This image and the next two each depart from the 16-bit, one-band, 8 by 8 derivatives in a
  // single property: the type here, then the width, then the band count. A refusal can so be put
  // down to that property.
  const ZavId dfloat = NewImage(8, 8, ZAV_32F);
  const ZavId small = NewImage(4, 8, ZAV_16S);
  const ZavId dx3 = NewImage(8, 8, ZAV_16S, 3);
  struct Case {
    const char* what;
    // The fields follow the argument order of the call, without the result, which is the same for
    // all rows. A 0 means that no object is given.
    int64_t context, source, d1, d2, d3, flag;
    const wchar_t* detail;  // null: passes the checks
  };
  // A contour takes a colour source and two derivatives; a crest needs one band and a third
  // derivative. A source together with a derivative is refused, as is a single derivative. A
  // missing context gives "Invalid context", whereas an identifier of the wrong kind gives
  // "Invalid identifier.". The two accepted derivative rows also show that the flags 0x880 and
  // 0x40000000 pass the flag check that refuses 5.
  const Case cases[] = {
      {"contour from a colour source", contour, colour, 0, 0, 0, Z_DEFAULT, nullptr},
      {"crest from a colour source", crest, colour, 0, 0, 0, Z_DEFAULT, L"Invalid buffer band size."},
      {"bad control flag", contour, grey, 0, 0, 0, 5, L"Invalid control flag."},
      {"source and derivatives", contour, grey, dx16, 0, 0, Z_DEFAULT, L"Invalid operation."},
      {"source without context", 0, grey, 0, 0, 0, Z_DEFAULT, L"Invalid context"},
      {"source with a result as context", result, grey, 0, 0, 0, Z_DEFAULT, L"Invalid identifier."},
      {"first derivative alone", contour, 0, dx16, 0, 0, Z_DEFAULT, L"Invalid operation."},
      {"derivatives of two sizes", contour, 0, dx16, small, 0, Z_DEFAULT, L"Invalid buffer size."},
      {"float and integer derivatives", contour, 0, dx16, dfloat, 0, Z_DEFAULT, L"Invalid buffer types."},
      {"contour derivatives", contour, 0, dx16, dy16, 0, 0x880, nullptr},
      {"contour derivatives of one and three bands", contour, 0, dx16, dx3, 0, Z_DEFAULT, L"Invalid buffer band size."},
      {"crest without its third derivative", crest, 0, dx16, dy16, 0, Z_DEFAULT,
       L"Invalid null derivative buffer. Buffer expected."},
      {"crest derivatives", crest, 0, dx16, dy16, dxy16, 0x40000000, nullptr},
      {"crest derivatives of three bands", crest, 0, dx3, dx3, dx3, Z_DEFAULT, L"Invalid buffer band size."},
      {"derivatives without context", 0, 0, dx16, dy16, 0, Z_DEFAULT, L"Invalid context"},
      {"second derivative alone", contour, 0, 0, dy16, 0, Z_DEFAULT, L"Invalid operation."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zav_test::ResetPlatform();
    ZedgeCalculate(c.context, c.source, c.d1, c.d2, c.d3, result, c.flag);
    // An accepted row goes on into the calculation, so an empty list speaks for the whole call and
    // not just for its checks.
    if (c.detail == nullptr) {
      EXPECT_TRUE(zav_test::Errors().empty()) << (zav_test::Errors().empty() ? 0 : zav_test::Errors().size());
    } else {
      EXPECT_TRUE(ReportedOnce(31002, L"Invalid parameter.", c.detail));
    }
  }
}

TEST_F(Calculation, ImageSizeIsLimitedOnlyForAResultThatKeepsItsImages) {
  const int64_t context = NewContext();
  const int64_t result = NewResult();
  // At 40000 by 1 the image is over the limit although it holds only 40000 pixels.
  const ZavId wide = NewImage(40000, 1);
  zav_test::SetChecking(false);
  ZedgeCalculate(context, wide, 0, 0, 0, result, Z_DEFAULT);  // no limit, no checks
  zav_test::ResetPlatform();
  // The reset has turned checking on again, so this call passes through the checks and shows that
  // the width alone is no reason to refuse.
  ZedgeCalculate(context, wide, 0, 0, 0, result, Z_DEFAULT);
  EXPECT_TRUE(zav_test::Errors().empty());
  ZedgeControlDouble(result, kSaveImages, Z_ENABLE);
  // Drops what the control call left in the captured lists; the setting itself stays with the
  // result.
  zav_test::ResetPlatform();
  ZedgeCalculate(context, wide, 0, 0, 0, result, Z_DEFAULT);
  EXPECT_TRUE(ReportedOnce(31002, L"Invalid parameter.", L"Image size exceed maximum supported."));
}

TEST_F(Calculation, BusyContextIsRefusedWhenChecking) {
  const int64_t context = NewContext();
  const int64_t result = NewResult();
  // Setting the flag by hand gives the state of a running calculation without needing a second
  // thread.
  auto* object = static_cast<EdgeContext*>(ZavObjectAddress(nullptr, context));
  ASSERT_NE(object, nullptr);
  object->busy = true;
  ZedgeCalculate(context, 0, 0, 0, 0, result, Z_DEFAULT);
  EXPECT_TRUE(ReportedOnce(31003, L"Operation error.", L"ZedgeCalculate() is currently in progress."));
  // TearDown still has to free this context, so it is put back to idle first.
  object->busy = false;
}

TEST_F(Calculation, ReprocessingWithoutContextNeedsKeptImages) {
  const int64_t result = NewResult();
  ZedgeCalculate(0, 0, 0, 0, 0, result, Z_DEFAULT);
  EXPECT_TRUE(ReportedOnce(31002, L"Invalid parameter.", L"Invalid context"));
  EXPECT_TRUE(zav_test::Notices().empty());
  zav_test::ResetPlatform();
  // Enabling the control is enough: nothing has been calculated into this result yet, and still
  // the call is accepted and sends its notice.
  ZedgeControlDouble(result, kSaveImages, Z_ENABLE);
  zav_test::ResetPlatform();
  ZedgeCalculate(0, 0, 0, 0, 0, result, Z_DEFAULT);
  EXPECT_TRUE(zav_test::Errors().empty());
  const auto notices = zav_test::Notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].id, result);
  // With no source image the related identifier is 0, and the first word is 0x1000 where a
  // calculation from a source has 2.
  EXPECT_EQ(notices[0].related, 0);
  EXPECT_EQ(notices[0].kind, 2051);
  EXPECT_EQ(notices[0].words[0], 0x1000);
}

// Checked, the core refuses a context identifier of another kind; unchecked, it counts as
// no context.
TEST_F(Calculation, AContextIdentifierOfAnotherKindIsRefusedOrCountsAsNoContext) {
  const int64_t result = NewResult();
  const int64_t other = NewResult();
  ZedgeCalculate(other, 0, 0, 0, 0, result, Z_DEFAULT);
  EXPECT_TRUE(ReportedOnce(31002, L"Invalid parameter.", L"Invalid identifier."));
  zav_test::ResetPlatform();
  zav_test::SetChecking(false);
  // This result keeps no images, so a checked call without context would be refused. With checking
  // off nothing is reported, and the single record shows that the call still took the record path.
  ZedgeCalculate(other, 0, 0, 0, 0, result, Z_DEFAULT);
  EXPECT_TRUE(zav_test::Errors().empty());
  EXPECT_EQ(zav_test::Records().size(), 1u);
}

TEST_F(Calculation, NoticeNamesTheSourceImage) {
  const int64_t context = NewContext();
  const int64_t result = NewResult();
  const ZavId source = NewImage(16, 16);
  ZedgeCalculate(context, source, 0, 0, 0, result, Z_DEFAULT);
  const auto notices = zav_test::Notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].id, result);
  EXPECT_EQ(notices[0].related, source);
  EXPECT_EQ(notices[0].kind, 2051);
  EXPECT_EQ(notices[0].words[0], 2);
  EXPECT_EQ(notices[0].words[1], -1);
}

TEST_F(Calculation, DerivativesWithDifferentCalibrationsAreRefused) {
  const int64_t context = NewContext();
  const int64_t result = NewResult();
  // The derivatives agree in size, type and band count, which leaves their calibrations as the
  // only ground for a refusal.
  const ZavId dx = NewImage(8, 8, ZAV_16S);
  const ZavId dy = NewImage(8, 8, ZAV_16S);
  const double one[6] = {1, 0, 0, 0, 1, 0};
  const double two[6] = {2, 0, 0, 0, 2, 0};
  const ZavId first = ZavCalibrationAllocAffine(kSystem, one);
  const ZavId second = ZavCalibrationAllocAffine(kSystem, two);
  ZavCalibrationAssociate(first, dx);
  ZavCalibrationAssociate(second, dy);
  // The associations above are setup; after the reset the captured lists hold only what the
  // calculation does.
  zav_test::ResetPlatform();
  ZedgeCalculate(context, 0, dx, dy, 0, result, Z_DEFAULT);
  EXPECT_TRUE(
      ReportedOnce(31002, L"Invalid parameter.", L"Invalid calibrations. Buffers must have the same calibration."));
  const auto calls = zav_test::CalibrationCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().operation, 14);
  EXPECT_EQ(calls.back().object, result);
  // The calculation did not run, yet status 1 counts among the statuses that send the notice.
  EXPECT_EQ(zav_test::Notices().size(), 1u);
  // The images live until TearDown, so they are detached before the calibrations they refer to are
  // freed.
  ZavCalibrationAssociate(0, dx);
  ZavCalibrationAssociate(0, dy);
  ZavCalibrationFree(first);
  ZavCalibrationFree(second);
}

TEST_F(Calculation, AResultIdentifierOfAnotherKindDoesNothingOnBothPaths) {
  const int64_t context = NewContext();
  const ZavId source = NewImage(8, 8);
  for (bool direct : {false, true}) {
    SCOPED_TRACE(direct);
    zav_test::ResetPlatform();
    zav_test::SetDirectPath(direct);
    // A context, an image and 0 are passed in turn as the result. The context and the source are
    // valid, so the result is the only fault in each call.
    ZedgeCalculate(context, source, 0, 0, 0, context, Z_DEFAULT);
    ZedgeCalculate(context, source, 0, 0, 0, source, Z_DEFAULT);
    ZedgeCalculate(context, source, 0, 0, 0, 0, Z_DEFAULT);
    // Checked records never reach the twin with such a result: the core refuses them.
    EXPECT_EQ(ErrorDetails(), direct ? std::vector<std::wstring>{}
                                     : std::vector<std::wstring>(3, L"Invalid identifier."));
    EXPECT_TRUE(zav_test::Notices().empty());
    EXPECT_TRUE(zav_test::CalibrationCalls().empty());
  }
}

}  // namespace

namespace {

// A bright square on a dark ground: closed contours the extraction finds on every path.
ZavId SquareImage() {
  // The caller owns the returned buffer and must free it. It is not entered in images_, because
  // the test that uses it has no fixture to clean up.
  const ZavId image = ZavBufferAlloc2d(kSystem, 48, 40, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  std::vector<uint8_t> pixels(48 * 40, 20);
  // The square covers columns 14 to 33 and rows 12 to 27, so 14 columns and 12 rows of ground
  // remain on opposite sides and no contour touches the border. Pixels lie row by row: the first
  // bright one has index 12 * 48 + 14 = 590.
  for (int y = 12; y < 28; ++y)
    for (int x = 14; x < 34; ++x) pixels[static_cast<size_t>(y * 48 + x)] = 200;
  ZavBufferPut2d(image, 0, 0, 48, 40, pixels.data());
  return image;
}

// The start value -1 cannot be mistaken for a count, so a read that stored nothing shows up.
struct Extracted {
  double edges = -1.0;
  std::vector<double> edgels;
};

Extracted CalculateOnPath(bool direct, bool marshalling, ZavId image) {
  // The reset must come before the two switches, since it would put the path back to its default.
  zav_test::ResetPlatform();
  zav_test::SetDirectPath(direct);
  zav_test::SetMarshalling(marshalling);
  const int64_t context = ZedgeAlloc(kSystem, Z_CONTOUR, Z_DEFAULT, nullptr);
  const int64_t result = ZedgeAllocResult(kSystem, Z_DEFAULT, nullptr);
  ZedgeCalculate(context, image, 0, 0, 0, result, Z_DEFAULT);
  Extracted extracted;
  ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES, &extracted.edges, nullptr);
  // Makes one slot per edge, each preset to -1. If the count was never stored, max turns the -1
  // into 0; the vector stays empty and the second read is skipped, where a plain cast of a
  // negative number to size_t would be undefined.
  extracted.edgels.assign(static_cast<size_t>(std::max(extracted.edges, 0.0)), -1.0);
  if (!extracted.edgels.empty())
    ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGELS, extracted.edgels.data(), nullptr);
  EXPECT_TRUE(zav_test::Errors().empty());
  EXPECT_EQ(zav_test::GuardViolations(), 0);
  ZedgeFree(result);
  ZedgeFree(context);
  return extracted;
}

TEST(CalculationPaths, DirectAndRecordPathsExtractTheSameEdges) {
  const ZavId image = SquareImage();
  const Extracted direct = CalculateOnPath(true, false, image);
  const Extracted record = CalculateOnPath(false, false, image);
  const Extracted marshalled = CalculateOnPath(false, true, image);
  ZavBufferFree(image);
  zav_test::ResetPlatform();
  // Without this check three empty extractions would agree and pass. The comparisons below are
  // exact, with no tolerance, because the path must not change a single value.
  EXPECT_GT(direct.edges, 0.0);
  EXPECT_EQ(record.edges, direct.edges);
  EXPECT_EQ(marshalled.edges, direct.edges);
  EXPECT_EQ(record.edgels, direct.edgels);
  EXPECT_EQ(marshalled.edgels, direct.edgels);
}

}  // namespace
