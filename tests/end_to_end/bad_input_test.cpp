// Bad input through the exports, on every call path: identifiers that name nothing usable,
// images the calculation cannot take, images of one and two pixels, derivative images that
// do not match. Each gets its error report (record path, checking on) or has no effect, and
// the module stays usable; nothing crashes, also under the sanitizers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "end_to_end_support.h"

namespace e2e {
namespace {

const scenes::Disk kDisk{15.4, 16.2, 9.3};

class BadInputTest : public EndToEndTest {
 protected:
  ZavId DiskImage() { return NewImage(scenes::DiskImage(32, 32, kDisk, 40.0, 220.0)); }

  static int64_t EdgeCount(int64_t result) {
    int64_t count = -1;
    ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES + kInt64, &count, nullptr);
    return count;
  }

  // The detail texts reported since the last reset, then the reset.
  static std::vector<std::wstring> TakeReports() {
    EXPECT_EQ(zav_test::GuardViolations(), 0);
    EXPECT_EQ(zav_test::PopMismatches(), 0);
    std::vector<std::wstring> details;
    for (const auto& e : zav_test::Errors()) details.push_back(e.detail);
    zav_test::ResetPlatform();
    return details;
  }
  void Restart() {
    TakeReports();
    ChooseCallPath();
  }

  // The single report the record path gives, nothing on the direct path.
  void ExpectReport(const wchar_t* detail) {
    const std::vector<std::wstring> reports = TakeReports();
    ChooseCallPath();
    if (OnRecordPath())
      EXPECT_EQ(reports, std::vector<std::wstring>{detail});
    else
      EXPECT_TRUE(reports.empty()) << std::string(reports.front().begin(), reports.front().end());
  }

  // A freed identifier: the object is gone and the core library no longer knows it.
  int64_t FreedContext() {
    const int64_t id = ZedgeAlloc(kSystem, Z_CONTOUR, Z_DEFAULT, nullptr);
    ZedgeFree(id);
    return id;
  }
  int64_t FreedResult() {
    const int64_t id = ZedgeAllocResult(kSystem, Z_DEFAULT, nullptr);
    ZedgeFree(id);
    return id;
  }
};

TEST_P(BadInputTest, IdentifiersThatNameNoContextOrResultDoNothing) {
  const int64_t context = NewContext();
  const int64_t result = NewResult();
  const ZavId image = DiskImage();
  const int64_t freed_context = FreedContext();
  const int64_t freed_result = FreedResult();
  Restart();

  // On the record path the core refuses identifiers of no live object of the declared kind
  // before the module sees them, and the module reports a missing context; on the direct
  // path nothing is reported. Either way nothing is calculated.
  constexpr const wchar_t* kInvalidId = L"Invalid identifier.";
  struct Case {
    const char* what;
    int64_t context;
    int64_t result;
    const wchar_t* detail;  // reported on the record path
  };
  const Case cases[] = {
      {"null context", 0, result, L"Invalid context"},
      {"freed context", freed_context, result, kInvalidId},
      {"result as context", result, result, kInvalidId},
      {"image as context", static_cast<int64_t>(image), result, kInvalidId},
      {"null result", context, 0, kInvalidId},
      {"freed result", context, freed_result, kInvalidId},
      {"context as result", context, context, kInvalidId},
      {"image as result", context, static_cast<int64_t>(image), kInvalidId},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZedgeCalculate(c.context, image, 0, 0, 0, c.result, Z_DEFAULT);
    ExpectReport(c.detail);
    EXPECT_EQ(EdgeCount(result), 0);
    Restart();
  }
  // The context and the result are still whole: a proper call finds the disk.
  ZedgeCalculate(context, image, 0, 0, 0, result, Z_DEFAULT);
  EXPECT_EQ(EdgeCount(result), 1);
  EXPECT_EQ(ReportedErrors(), "");
}

TEST_P(BadInputTest, FreedAndForeignIdentifiersLeaveTheCallersVariablesAlone) {
  const ZavId image = DiskImage();
  for (const int64_t id : {int64_t{0}, FreedContext(), FreedResult(), static_cast<int64_t>(image)}) {
    SCOPED_TRACE(id);
    Restart();
    double value = 123.0;
    EXPECT_EQ(ZedgeInquire(id, Z_FILTER_TYPE + kDouble, &value), 0);
    EXPECT_EQ(value, 123.0);
    ZedgeControlDouble(id, Z_FILTER_TYPE, Z_SOBEL);
    double values[2] = {7.0, 7.0};
    ZedgeGetResult(id, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES + kDouble, values, values + 1);
    ZedgeGetResult(id, 0, Z_EDGEL_XY + kDouble, values, values + 1);
    EXPECT_EQ(values[0], 7.0);
    EXPECT_EQ(values[1], 7.0);
    ZedgeFree(id == static_cast<int64_t>(image) ? 0 : id);  // freeing twice, or the null identifier
  }
}

TEST_P(BadInputTest, ImagesTheContextCannotTake) {
  const int64_t contour = NewContext(Z_CONTOUR);
  const int64_t crest = NewContext(Z_CREST);
  const int64_t result = NewResult();
  struct Case {
    const char* what;
    int64_t context;
    int64_t bands;
  };
  const Case cases[] = {{"two bands", contour, 2}, {"four bands", contour, 4}, {"three bands, crest", crest, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ZavId image = NewBuffer(24, 20, ZAV_8U, c.bands);
    ZavBufferClear(image, 100.0);
    Restart();
    ZedgeCalculate(c.context, image, 0, 0, 0, result, Z_DEFAULT);
    ExpectReport(L"Invalid buffer band size.");
    EXPECT_EQ(EdgeCount(result), 0);
  }

  // Identifiers of objects that are no image buffer: the core refuses them on the record
  // path, and unchecked they have no bands, as a source and as derivative images.
  const ZavId list = ZavGraphicListAlloc(kSystem);
  const double identity[6] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0};
  const ZavId calibration = ZavCalibrationAllocAffine(kSystem, identity);
  for (const ZavId id :
       {list, calibration, static_cast<ZavId>(kSystem), static_cast<ZavId>(result), ZavId{987654321}}) {
    SCOPED_TRACE(::testing::Message() << "identifier " << id);
    Restart();
    ZedgeCalculate(contour, id, 0, 0, 0, result, Z_DEFAULT);
    ExpectReport(L"Invalid identifier.");
    ZedgeCalculate(contour, 0, id, id, 0, result, Z_DEFAULT);
    ExpectReport(L"Invalid identifier.");
    EXPECT_EQ(EdgeCount(result), 0);
  }
  ZavGraphicListFree(list);
  ZavCalibrationFree(calibration);
}

TEST_P(BadInputTest, ImagesOfOneAndTwoPixelsGiveNoEdges) {
  const int64_t result = NewResult();
  struct Size {
    int64_t width;
    int64_t height;
  };
  const Size sizes[] = {{1, 1}, {2, 2}, {1, 40}, {40, 1}, {2, 40}, {40, 2}, {2, 1}};
  for (const double filter : {static_cast<double>(Z_DEFAULT), static_cast<double>(Z_SOBEL)}) {
    const int64_t context = NewContext();
    ZedgeControlDouble(context, Z_FILTER_TYPE, filter);
    for (const Size& size : sizes) {
      SCOPED_TRACE(::testing::Message() << "filter " << filter << ", " << size.width << " x " << size.height);
      scenes::Canvas canvas(size.width, size.height, 10.0);
      canvas.at(0, 0) = 250.0;
      Restart();
      ZedgeCalculate(context, NewImage(canvas.ToImage()), 0, 0, 0, result, Z_DEFAULT);
      EXPECT_EQ(ReportedErrors(), "");
      EXPECT_EQ(EdgeCount(result), 0);
    }
    // A size of 0 is refused by the core library itself: there is no image to hand on.
    EXPECT_EQ(ZavBufferAlloc2d(kSystem, 0, 5, ZAV_8U, ZAV_ATTR_PROC, nullptr), 0);
  }
}

TEST_P(BadInputTest, DerivativeImagesThatDoNotMatch) {
  const int64_t context = NewContext();
  const int64_t result = NewResult();
  const ZavId image = DiskImage();
  const ZavId dx = NewBuffer(32, 32, ZAV_16S);
  const ZavId dy = NewBuffer(32, 32, ZAV_16S);
  const ZavId short_dy = NewBuffer(32, 24, ZAV_16S);
  const ZavId narrow_dy = NewBuffer(20, 32, ZAV_16S);
  const ZavId float_dy = NewBuffer(32, 32, ZAV_32F);
  const ZavId colour_dy = NewBuffer(32, 32, ZAV_16S, 3);
  for (const ZavId d : {dx, dy, short_dy, narrow_dy, float_dy, colour_dy}) ZavBufferClear(d, 3.0);
  struct Case {
    const char* what;
    ZavId source, d1, d2;
    const wchar_t* detail;
  };
  const Case cases[] = {
      {"second derivative shorter", 0, dx, short_dy, L"Invalid buffer size."},
      {"second derivative narrower", 0, narrow_dy, dy, L"Invalid buffer size."},
      {"float with integer", 0, dx, float_dy, L"Invalid buffer types."},
      {"one band with three", 0, dx, colour_dy, L"Invalid buffer band size."},
      {"no second derivative", 0, dx, 0, L"Invalid operation."},
      {"source and derivatives", image, dx, dy, L"Invalid operation."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    ZedgeCalculate(context, c.source, c.d1, c.d2, 0, result, Z_DEFAULT);
    if (OnRecordPath()) {
      ExpectReport(c.detail);
      EXPECT_EQ(EdgeCount(result), 0);
    }
    // The direct path runs no checks; the calculation must still not overrun an image.
  }
}

INSTANTIATE_TEST_SUITE_P(CallPaths, BadInputTest, kAllCallPaths, PathName);

}  // namespace
}  // namespace e2e
