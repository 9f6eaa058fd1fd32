// The get-result export: values and element counts on both paths and in marshalling mode,
// the twin's checks and status reports, the data-type inquiry and the typed count store.
#include <cstring>

#include "api/operation_impls.h"
#include "api_test_support.h"

namespace {

// Calls ZedgeGetResult on fresh, edgeless results and checks the values, the counts, the reports
// and the bytes around the caller's arrays. A request is one integer: a base result type plus an
// output type and flags. Where a test loops over path, 0 is direct, 1 goes through a record and 2
// marshals that record. Such loops reset the platform first and then choose the path, so that
// reports and guard counts belong to one pass. The last test skips the export and calls the count
// store directly.
constexpr int64_t kInt32Output = 0x3000000000LL;
// The parts occupy separate bits, so they can be added: kArea + kNbElements + kInt32Output is
// 0x73000000005.
constexpr int64_t kNbElements = 0x70000000000LL;
constexpr int64_t kAvailable = 0x400000000000LL;
constexpr int64_t kArea = 5;
constexpr int64_t kSavedImageWidth = 0x1000 + 0x600;

class GetResult : public ApiTest {};

TEST_F(GetResult, ScalarValueOnEveryPath) {
  const int64_t result = NewResult();
  for (int path = 0; path < 3; ++path) {
    SCOPED_TRACE(path);
    // The reset must come before the switches, so that the path chosen for this pass is the one in
    // force during the calls.
    zav_test::ResetPlatform();
    zav_test::SetDirectPath(path == 0);
    zav_test::SetMarshalling(path == 2);
    // A fresh result has 0 edges, so the variables start at -1 to tell a stored 0 from one never
    // written.
    double edges = -1.0;
    ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES, &edges, nullptr);
    EXPECT_EQ(edges, 0.0);
    int32_t narrow = -1;
    ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES + kInt32Output, &narrow, nullptr);
    EXPECT_EQ(narrow, 0);
    EXPECT_TRUE(zav_test::Errors().empty());
    EXPECT_EQ(zav_test::GuardViolations(), 0);
  }
}

TEST_F(GetResult, RecordPathSizesTheArraysBeforeTheImplementationRuns) {
  const int64_t result = NewResult();
  double edges = -1.0;
  ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES, &edges, nullptr);
  bool sized = false;
  // No path is chosen in this test, so it relies on the fixture's default being the record path.
  // The loop looks for the presence of the control alone; its value and its place in the sequence
  // are not compared.
  for (const auto& control : zav_test::Controls()) {
    if (control.onRecord && control.item == 174) sized = true;
  }
  EXPECT_TRUE(sized) << "element count of parameter 4 set through core control 174";
}

TEST_F(GetResult, ElementCountsAreStoredInTheCallersWidth) {
  const int64_t result = NewResult();
  for (bool direct : {false, true}) {
    SCOPED_TRACE(direct);
    zav_test::SetDirectPath(direct);
    // Element 0 receives the count and element 1 is a canary: an 8-byte store of 0 would clear it,
    // while a 4-byte store leaves 0x5A5A5A5A.
    int32_t first[2];
    int32_t second[2];
    std::memset(first, 0x5A, sizeof first);
    std::memset(second, 0x5A, sizeof second);
    ZedgeGetResult(result, Z_DEFAULT, kArea + kNbElements + kInt32Output, first, second);
    EXPECT_EQ(first[0], 0);  // no edges: no values
    EXPECT_EQ(second[0], 0);
    EXPECT_EQ(first[1], 0x5A5A5A5A) << "a 32-bit count writes 4 bytes";
    EXPECT_EQ(second[1], 0x5A5A5A5A);
    EXPECT_TRUE(zav_test::Errors().empty());
  }
}

// An element-count request writes a count through each array it is given; when the call
// is marshalled, the second array's copy must have room for its count too.
TEST_F(GetResult, MarshalledElementCountsHaveRoomForBothCounts) {
  const int64_t result = NewResult();
  zav_test::SetMarshalling(true);
  // Without an output type the counts are 8-byte doubles, with kInt32Output 4-byte integers, so
  // the copies are tried at both widths.
  for (int64_t output : {int64_t{0}, kInt32Output}) {
    SCOPED_TRACE(output);
    zav_test::ResetPlatform();
    zav_test::SetMarshalling(true);
    int64_t first[2] = {-1, -1};
    int64_t second[2] = {-1, -1};
    ZedgeGetResult(result, Z_DEFAULT, kArea + kNbElements + output, first, second);
    EXPECT_EQ(zav_test::GuardViolations(), 0);
    EXPECT_TRUE(zav_test::Errors().empty());
    // The double counts lie in integer variables, so their bits are copied out rather than
    // converted. An untouched -1 is all one bits, a NaN as a double, and would fail the comparison
    // with 0.0. The 32-bit pass checks only guards and errors.
    if (output == 0) {
      double counts[2];
      std::memcpy(&counts[0], &first[0], sizeof(double));
      std::memcpy(&counts[1], &second[0], sizeof(double));
      EXPECT_EQ(counts[0], 0.0);
      EXPECT_EQ(counts[1], 0.0);
    }
  }
}

TEST_F(GetResult, TwinChecksInTheirOrder) {
  const int64_t result = NewResult();
  struct Case {
    const char* what;
    int64_t index;
    int64_t type;
    bool first_given;
    int64_t code;
    const wchar_t* detail;
  };
  // The first four cases are refused for their arguments with 31002. The last has a well-formed
  // type but asks for something this result does not hold, hence 31003.
  const Case cases[] = {
      {"element count with availability", Z_DEFAULT, kArea + kNbElements + kAvailable, true, 31002,
       L"Invalid result type. Cannot combine Z_NB_ELEMENTS with Z_DEFAULT or Z_AVAILABLE."},
      {"element count with default", Z_DEFAULT, kArea + kNbElements + Z_DEFAULT, true, 31002,
       L"Invalid result type. Cannot combine Z_NB_ELEMENTS with Z_DEFAULT or Z_AVAILABLE."},
      {"no array at all", Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES, false, 31002,
       L"Queued results are deprecated. Result pointer cannot be NULL."},
      {"a result control", Z_DEFAULT, Z_SEARCH_DISTANCE, true, 31002, L"Invalid result type."},
      {"a saved image the result did not keep", Z_DEFAULT, kSavedImageWidth, true, 31003,
       L"No result available for this operation."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zav_test::ResetPlatform();
    double values[4] = {0, 0, 0, 0};
    ZedgeGetResult(result, c.index, c.type, c.first_given ? values : nullptr, nullptr);
    // The expected category follows from the code, so a case with a third code would need this
    // choice extended.
    EXPECT_TRUE(ReportedOnce(c.code, c.code == 31002 ? L"Invalid parameter." : L"Operation error.", c.detail));
  }
}

// The record path marshals an output type narrower than a double (8-bit, 16-bit, 32-bit
// float, text) with elements of that width, and a caller passes arrays of it; values that
// the result can only write as doubles must not run past them.
TEST_F(GetResult, OutputTypesNarrowerThanADoubleWriteNothingPastTheCallersElements) {
  const int64_t result = NewResult();
  // The store test at the end of this file gives the output types left out here 8 or 16 bytes,
  // except for 0x3000000000, the 32-bit integer that the tests above cover.
  constexpr int64_t kNarrowOutputs[] = {0x1000000000LL, 0x2000000000LL, 0x4000000000LL, 0x7000000000LL,
                                        0x9000000000LL, 0xA000000000LL, 0xC000000000LL};
  for (int64_t output : kNarrowOutputs) {
    for (int path = 0; path < 3; ++path) {
      SCOPED_TRACE(testing::Message() << std::hex << output << " path " << path);
      zav_test::ResetPlatform();
      zav_test::SetDirectPath(path == 0);
      zav_test::SetMarshalling(path == 2);
      unsigned char bytes[16];
      std::memset(bytes, 0xEE, sizeof bytes);
      ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES + output, bytes, nullptr);
      // Only byte 0 may change, because the narrowest element is one byte. This is stricter than
      // the element width: for a 16-bit output even byte 1 must keep its 0xEE.
      for (int i = 1; i < 16; ++i) EXPECT_EQ(bytes[i], 0xEE) << i;
      EXPECT_EQ(zav_test::GuardViolations(), 0);
      // On the direct path only the bytes are checked; the two record paths must also report that
      // no result is available.
      if (path != 0) {
        EXPECT_TRUE(ReportedOnce(31003, L"Operation error.", L"No result available for this operation."));
      }
    }
  }
}

// Without checking nothing refuses a missing first array before the read; the read must
// not write through it.
TEST_F(GetResult, NoFirstArrayReadsNothingWhenNothingChecks) {
  const int64_t result = NewResult();
  for (int path = 0; path < 3; ++path) {
    SCOPED_TRACE(path);
    zav_test::ResetPlatform();
    zav_test::SetDirectPath(path == 0);
    zav_test::SetMarshalling(path == 2);
    // Checking is switched off after the reset in each pass, so that the null pointer gets as far
    // as the read.
    zav_test::SetChecking(false);
    double second = 4.5;
    ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES, nullptr, nullptr);
    // With just the second array given, the value must not be diverted into it; 4.5 cannot be
    // mistaken for an edge count.
    ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES, nullptr, &second);
    EXPECT_EQ(second, 4.5);
    EXPECT_EQ(zav_test::GuardViolations(), 0);
  }
}

TEST_F(GetResult, AnIdentifierOfAnotherKindReadsNothing) {
  const int64_t context = NewContext();
  for (bool direct : {false, true}) {
    SCOPED_TRACE(direct);
    zav_test::ResetPlatform();
    zav_test::SetDirectPath(direct);
    double value = 4.5;
    // Three kinds of wrong identifier are tried: a live object of another kind, zero, and a number
    // taken to be unused.
    ZedgeGetResult(context, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES, &value, nullptr);
    ZedgeGetResult(0, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES, &value, nullptr);
    ZedgeGetResult(0x7654321, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES, &value, nullptr);
    EXPECT_EQ(value, 4.5);
    // The direct path stays silent, while the record path reports once per call, so three calls
    // give three equal details.
    EXPECT_EQ(ErrorDetails(), direct ? std::vector<std::wstring>{}
                                     : std::vector<std::wstring>(3, L"Invalid identifier."));
  }
}

TEST_F(GetResult, DataTypeInquiryBuildsNoRecord) {
  const int64_t result = NewResult();
  // Creating the result may itself leave records, so the log is cleared here; otherwise the final
  // check for an empty log would not speak for the inquiries alone.
  zav_test::ResetPlatform();
  int64_t first = -1;
  int64_t second = -1;
  // An unknown type is answered with 0 in both variables rather than with an error; starting from
  // -1 shows that both were stored.
  ZedgeGetResult(result, Z_DEFAULT, 77777 + 0x20000000000000LL, &first, &second);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0);
  ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES + 0x20000000000000LL, &first, nullptr);
  EXPECT_EQ(first, 1);
  // This is a different flag from the one above: it answers with a type code instead of 0 or 1.
  ZedgeGetResult(result, Z_DEFAULT, kArea + kInt32Output + 0x10000000000000LL, &first, nullptr);
  EXPECT_EQ(first, 0x8000005);
  EXPECT_TRUE(zav_test::Records().empty());
}

TEST(StoreTypedResult, WritesTheWidthOfTheOutputType) {
  struct Case {
    uint64_t output;
    size_t bytes;  // bytes written, 0 for none
  };
  const Case cases[] = {{0, 8},
                        {0x1000000000, 1},
                        {0x2000000000, 2},
                        {0x3000000000, 4},
                        {0x4000000000, 4},
                        {0x5000000000, 8},
                        {0x6000000000, 8},
                        {0x7000000000, 2},
                        {0x8000000000, 8},
                        {0x9000000000, 2},
                        {0xA000000000, 1},
                        {0xB000000000, 16},
                        {0xC000000000, 0}};
  // A count of 0 is all zero bytes in every width, so the zero bytes show what was written.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    // The widest store is 16 bytes, so 24 leave 8 canary bytes behind it and an overlong write
    // shows up as a larger count.
    unsigned char field[24];
    std::memset(field, 0xEE, sizeof field);
    api::StoreTypedResult(c.output, field, 0);
    size_t written = 0;
    while (written < sizeof field && field[written] == 0) ++written;
    EXPECT_EQ(written, c.bytes);
  }
  double as_double = 0.0;
  // 300 must arrive as a number: its integer bits copied into a double would read as a tiny value,
  // not 300.0.
  api::StoreTypedResult(0, &as_double, 300);
  EXPECT_EQ(as_double, 300.0);
  float as_float = 0.0f;
  api::StoreTypedResult(0x4000000000, &as_float, 300);
  EXPECT_EQ(as_float, 300.0f);
  int32_t as_int32 = 0;
  // 0x100000005 is 2^32 + 5, so cutting it to 32 bits leaves 5; the store does not saturate.
  api::StoreTypedResult(0x3000000000, &as_int32, 0x100000005LL);
  EXPECT_EQ(as_int32, 5) << "the low 32 bits";
  uint16_t as_16 = 0;
  api::StoreTypedResult(0x2000000000, &as_16, 70000);
  // 70000 - 65536 = 4464, so the 16-bit store wraps in the same way.
  EXPECT_EQ(as_16, 70000 % 65536);
  // Starting from -1 proves that the upper eight bytes are really set to 0 and not just left
  // alone.
  int64_t wide[2] = {-1, -1};
  api::StoreTypedResult(0xB000000000, wide, 42);
  EXPECT_EQ(wide[0], 42);
  EXPECT_EQ(wide[1], 0);
  api::StoreTypedResult(0x5000000000, nullptr, 1);  // nothing for a null address
}

}  // namespace
