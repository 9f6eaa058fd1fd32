// Mask, select, put and get-neighbors: the mask reaching the context or the result's copy
// with its notice, and the twins' checks in their order.
#include "api_test_support.h"
#include "context/edge_context.h"
#include "result/edge_result.h"
#include "result/edge_set.h"

namespace {

// Exercises the mask, select, put and get-neighbors exports through the public calls, then reads
// the outcome from the error and notice logs, the output arrays or the EdgeContext and EdgeResult
// objects behind the ids. Many cases run twice, on the record path and on the direct path, which
// SetDirectPath switches and which stays in force until switched back. The logs are cumulative, so
// ResetPlatform comes after the set-up calls and before the calls being judged. TwoPutEdges and
// PutRun build the small results with known coordinates on which the expected counts and
// neighbours rest.
class ResultOperations : public ApiTest {};

TEST_F(ResultOperations, MaskReachesTheContextAndTheResultCopy) {
  const int64_t context = NewContext();
  const int64_t result = NewResult();
  const ZavId mask = NewImage(8, 8, ZAV_8U);
  zav_test::ResetPlatform();
  ZedgeMask(context, mask, Z_DEFAULT);
  // The flag 0x28000004 is accepted for a result here, while the next test has the same flag
  // refused for a context.
  ZedgeMask(result, mask, 0x28000004);
  EXPECT_TRUE(zav_test::Errors().empty());
  const auto* edge_context = static_cast<EdgeContext*>(ZavObjectAddress(nullptr, context));
  const auto* edge_result = static_cast<EdgeResult*>(ZavObjectAddress(nullptr, result));
  // A context passes the mask on to its engine, whereas a result keeps a copy of its own with its
  // size, so the two are looked up in different places.
  EXPECT_NE(edge_context->engine->mask_buffer, 0u);
  EXPECT_NE(edge_result->mask_copy.buffer, 0u);
  EXPECT_EQ(edge_result->mask_copy.width, 8);
  const auto notices = zav_test::Notices();
  // The count is asserted, not just expected, because the loop below indexes both notices.
  ASSERT_EQ(notices.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(notices[i].id, i == 0 ? context : result);
    EXPECT_EQ(notices[i].related, mask);
    EXPECT_EQ(notices[i].kind, 2052);
    EXPECT_EQ(notices[i].words[0], 0x1000);
    // The second word tells the two kinds of object apart: 0x8000000 for the context and
    // 0x20000000 for the result. The other words are the same for both.
    EXPECT_EQ(notices[i].words[1], i == 0 ? 0x8000000 : 0x20000000);
    EXPECT_EQ(notices[i].words[2], 0x8000);
  }
  // Removing the result's mask frees its copy.
  ZedgeMask(result, 0, Z_DEFAULT);
  // The pointer taken earlier still serves, since removing the mask changes the result in place.
  // An empty copy is a zero buffer with the flag at 1.
  EXPECT_EQ(edge_result->mask_copy.buffer, 0u);
  EXPECT_EQ(edge_result->mask_copy.flag, 1);
  ZedgeMask(context, 0, Z_DEFAULT);
}

TEST_F(ResultOperations, MaskTwinChecksAndTheSettingBracket) {
  const int64_t context = NewContext();
  const int64_t result = NewResult();
  const ZavId wide_mask = NewImage(8, 8, ZAV_16U);
  zav_test::ResetPlatform();
  // Three refusals in a row, each with one fault: a 16-bit mask on a result, the unknown flag 5,
  // and a result's flag on a context. Two of them share a message, so the expected list pins both
  // their number and their order.
  ZedgeMask(result, wide_mask, Z_DEFAULT);
  ZedgeMask(result, 0, 5);
  ZedgeMask(context, 0, 0x28000004);
  EXPECT_EQ(ErrorDetails(),
            (std::vector<std::wstring>{L"Invalid buffer types.", L"Invalid control flag.", L"Invalid control flag."}));
  // On a context the same 16-bit image passes to the context's mask.
  zav_test::ResetPlatform();
  ZedgeMask(context, wide_mask, Z_DEFAULT);
  EXPECT_TRUE(zav_test::Errors().empty());
  ZedgeMask(context, 0, Z_DEFAULT);
  // Starts at 0 so that an inquiry that writes nothing cannot pass for the expected -9997.
  double setting = 0.0;
  ZavLibrarySettingInquire(0x10000000, ZAV_SETTING_DRAW_MASK, 0x10000000, 0x10000000, &setting);
  EXPECT_EQ(setting, -9997.0) << "the twin gives the setting back";
}

// A result holding two put edges of five edgels each: label 1 on y = 0 and label 2 on
// y = 10, both at x = 0 to 4.
int64_t TwoPutEdges(int64_t result) {
  const double xs[10] = {0, 1, 2, 3, 4, 0, 1, 2, 3, 4};
  const double ys[10] = {0, 0, 0, 0, 0, 10, 10, 10, 10, 10};
  const int64_t labels[10] = {1, 1, 1, 1, 1, 2, 2, 2, 2, 2};
  // The put runs on the direct path and the switch is turned off again before returning, so
  // callers must choose their own path after this call. The labels split the ten points into two
  // edges.
  zav_test::SetDirectPath(true);
  ZedgePut(result, 10, labels, xs, ys, nullptr, nullptr, Z_DEFAULT);
  zav_test::SetDirectPath(false);
  return result;
}

// Dereferences the looked-up address without testing it, so the id must belong to a live result.
EdgeResult& ResultOf(int64_t id) { return *static_cast<EdgeResult*>(ZavObjectAddress(nullptr, id)); }

// Each row runs on both paths and must leave the same included and live counts on each. What
// differs is the reporting: a refused select gives an error on the record path and is silent on
// the direct one.
TEST_F(ResultOperations, SelectChecksRunBeforeTheBackEndOnBothPaths) {
  struct Case {
    int64_t operation, criterion, condition;
    double param1, param2;
    const wchar_t* detail;  // record path with checks; null: no report
    // The edges still included and the edges that exist after the call. Excluding lowers the first
    // alone; a crop can raise the second by splitting an edge.
    int64_t included, live;
  };
  constexpr const wchar_t* kBadOperation = L"Invalid select operation. Bad operation type.";
  constexpr const wchar_t* kBadCondition = L"Invalid select operation. Bad condition type.";
  constexpr const wchar_t* kBadFeature = L"Invalid select operation. Bad feature type.";
  constexpr const wchar_t* kRefused = L"Invalid select operation.";
  // In the accepted crop row, 1.9 and 2.7 are cut to label 1 and index 2. Edgels 0 and 1 stay in
  // label 1, and edgels 2 to 4 become a new excluded edge, giving 2 included and 3 live. In the
  // row with condition 128, the point (2, 1) is 1 away from label 1 and 9 away from label 2, so
  // one edge is excluded and one remains.
  const Case cases[] = {
      {9, 304, 5, 1, 2, kBadOperation, 2, 2},
      {1, 304, 4, 1, 2, kBadCondition, 2, 2},
      // The crop criterion wins over a relational condition, whose code is no crop condition.
      {1, 304, 300, 1, 2, kBadCondition, 2, 2},
      {2, 304, 7, 1.9, 2.7, nullptr, 2, 3},  // label 1 loses edgels 2 to 4 to an excluded edge
      {1, 304, 7, 99, 2, kRefused, 2, 2},
      {257, 7, 300, 1, 0, kBadFeature, 2, 2},
      {258, 0x400000, 366, 0, 0, nullptr, 0, 2},  // each edge lies outside the other's box
      {1, 1, 301, 99, 0, kRefused, 2, 2},
      {4, 0, 64, 2, 1, kBadOperation, 2, 2},
      {2, 0, 128, 2, 1, nullptr, 1, 2},
      {1, 5, 9, 1, 2, kBadCondition, 2, 2},
      {3, 1, 3, 2, 0, nullptr, 1, 1},
      {3, 8192, 5, 1, 0, kBadFeature, 2, 2},  // the length is not computed
      {3, 0x200000, 1, 2, 1, kBadFeature, 2, 2},
  };
  for (const bool direct : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (direct ? "direct " : "record ") << c.operation << " " << c.criterion << " "
                                      << c.condition);
      // A select changes the result it works on, so each row needs a fresh one with both edges
      // included.
      const int64_t result = TwoPutEdges(NewResult());
      // Clears what creating and filling the result logged, leaving the select's own errors and
      // notices to be counted.
      zav_test::ResetPlatform();
      zav_test::SetDirectPath(direct);
      ZedgeSelect(result, c.operation, c.criterion, c.condition, c.param1, c.param2);
      zav_test::SetDirectPath(false);
      if (c.detail == nullptr || direct) {
        EXPECT_TRUE(zav_test::Errors().empty());
      } else {
        EXPECT_TRUE(ReportedOnce(31002, L"Invalid parameter.", c.detail));
      }
      const size_t notices = zav_test::Notices().size();
      // A notice is sent for an accepted select on the record path. A refused one sends none, and
      // neither does the direct path.
      EXPECT_EQ(notices, (!direct && c.detail == nullptr) ? 1u : 0u);
      EXPECT_EQ(ResultOf(result).included_count, c.included);
      EXPECT_EQ(GetLiveEdgeCount(*ResultOf(result).edge_set), c.live);
    }
  }
}

TEST_F(ResultOperations, SelectDialogRequestSelectsNothing) {
  const int64_t result = TwoPutEdges(NewResult());
  dialog_hooks_testing::SetInteractiveDialogSetting(1);
  zav_test::ResetPlatform();
  // With the interactive setting at 1, a request of zeros is accepted without an error. The second
  // call differs only in its criterion, which is enough to have it refused, and both edges stay
  // included throughout.
  ZedgeSelect(result, 0, 0, 0, 0.0, 0.0);
  EXPECT_TRUE(zav_test::Errors().empty());
  ZedgeSelect(result, 0, 0x200000, 0, 0.0, 0.0);
  EXPECT_TRUE(ReportedOnce(
      31002, L"Invalid parameter.",
      L"SelectCriterion, Condition, Param1 and Param2 values must be set to Z_NULL in Interactive Dialogs."));
  EXPECT_EQ(ResultOf(result).included_count, 2);
}

TEST_F(ResultOperations, PutAddsEdgesOnBothPathsAndRefusedPutsAddNothing) {
  const double xs[3] = {1, 2, 3};
  const double angles[3] = {10, 20, 30};
  for (const bool direct : {false, true}) {
    const int64_t result = NewResult();
    zav_test::ResetPlatform();
    zav_test::SetDirectPath(direct);
    // Of these five puts the first three are accepted: none, one and three edgels. The negative
    // count and the missing y pointer are refused on both paths, so exactly two edges must exist
    // afterwards.
    ZedgePut(result, 0, nullptr, nullptr, nullptr, nullptr, nullptr, Z_DEFAULT);
    ZedgePut(result, 1, nullptr, xs, xs, nullptr, nullptr, Z_DEFAULT);
    ZedgePut(result, 3, nullptr, xs, xs, angles, nullptr, Z_DEFAULT);
    ZedgePut(result, -1, nullptr, xs, xs, nullptr, nullptr, Z_DEFAULT);
    ZedgePut(result, 2, nullptr, xs, nullptr, nullptr, nullptr, Z_DEFAULT);
    zav_test::SetDirectPath(false);
    EdgeResult& r = ResultOf(result);
    ASSERT_EQ(GetLiveEdgeCount(*r.edge_set), 2);
    EXPECT_EQ(GetLiveEdge(r.edge_set->pool, 0).EdgelCount(), 1);
    EXPECT_EQ(GetLiveEdge(r.edge_set->pool, 1).EdgelCount(), 3);
    // The angles given to the put end up in attribute slot 2 of the new edge, one per edgel and in
    // the order given.
    EXPECT_EQ(GetLiveEdge(r.edge_set->pool, 1).attributes->slots[2], (std::vector<double>{10, 20, 30}));
    if (direct) continue;
    EXPECT_EQ(zav_test::Notices().size(), 3u);  // the empty put counts as done
  }
}

TEST_F(ResultOperations, FailedResultMaskCopyIsReportedWithoutNotice) {
  const int64_t result = NewResult();
  const ZavId mask = NewImage(8, 8, ZAV_8U);
  zav_test::ResetPlatform();
  // Set after the mask image exists, so that the failure falls on the result's copy and not on the
  // image itself.
  zav_test::FailBufferAllocations(0);
  ZedgeMask(result, mask, Z_DEFAULT);
  // Compares the last report alone, so errors logged before it do not matter here.
  EXPECT_EQ(ErrorDetails().back(), L"Unable to complete the operation (low memory).");
  EXPECT_TRUE(zav_test::Notices().empty());
  EXPECT_EQ(ResultOf(result).mask_copy.buffer, 0u);
}

TEST_F(ResultOperations, PutTwinChecks) {
  const int64_t result = NewResult();
  double x[2] = {1, 2};
  // With a count of 0 the coordinate pointers may be null: the check for a missing x or y must not
  // fire for an empty put.
  ZedgePut(result, 0, nullptr, nullptr, nullptr, nullptr, nullptr, Z_DEFAULT);
  EXPECT_TRUE(zav_test::Errors().empty());
  ZedgePut(result, 2, nullptr, x, x, nullptr, nullptr, 3);
  ZedgePut(result, -1, nullptr, x, x, nullptr, nullptr, Z_DEFAULT);
  ZedgePut(result, 2, nullptr, x, nullptr, nullptr, nullptr, Z_DEFAULT);
  EXPECT_EQ(ErrorDetails(),
            (std::vector<std::wstring>{L"Invalid control flag.", L"Number of edgels must not be negative.",
                                       L"Invalid source X or Y coordinate(s) pointer."}));
}

TEST_F(ResultOperations, NeighborTwinChecksAndSizing) {
  const int64_t result = NewResult();
  // Four entries for two queries, because with the flag 0x20000 the first array is read as x, y
  // pairs, here (1, 2) and (3, 4).
  double source[4] = {1, 2, 3, 4};
  double out_x[8] = {};
  double out_y[8] = {};
  int64_t out_index[8] = {};
  int64_t out_label[8] = {};
  zav_test::SetMarshalling(true);
  ZedgeGetNeighbors(result, 2, source, source, nullptr, out_x, out_y, out_index, out_label, 0x20000);
  EXPECT_TRUE(zav_test::Errors().empty());
  EXPECT_EQ(zav_test::GuardViolations(), 0);
  // Flag 3 joins 1 and 2, edgels and sub-edgel points, which exclude each other.
  ZedgeGetNeighbors(result, 2, source, source, nullptr, out_x, out_y, out_index, out_label, 3);
  ZedgeGetNeighbors(result, 2, nullptr, source, nullptr, out_x, out_y, out_index, out_label, Z_DEFAULT);
  ZedgeGetNeighbors(result, 2, source, source, nullptr, nullptr, nullptr, nullptr, nullptr, Z_DEFAULT);
  // The last call runs with checking off, which shows that a negative count is reported even then.
  zav_test::SetChecking(false);
  ZedgeGetNeighbors(result, -1, source, source, nullptr, out_x, out_y, out_index, out_label, Z_DEFAULT);
  EXPECT_EQ(ErrorDetails(), (std::vector<std::wstring>{
                                L"Invalid control flag.", L"Invalid source X or Y coordinate(s) pointer.",
                                L"Queued results are deprecated. Result pointer cannot be NULL.", L"Invalid size."}));
}

}  // namespace

namespace {

// One horizontal edge of ten edgels, x 10 to 19 on y 5, put with or without angles (all 0:
// the edge's normal points along +x).
int64_t PutRun(int64_t result, bool with_angles) {
  double x[10], y[10], angles[10];
  for (int i = 0; i < 10; ++i) {
    x[i] = 10.0 + i;
    y[i] = 5.0;
    angles[i] = 0.0;
  }
  // No labels are passed, so the ten points form one edge with label 1. The edgel with index i
  // lies at x = 10 + i, which is how the expected answers below pair x with index.
  ZedgePut(result, 10, nullptr, x, y, with_angles ? angles : nullptr, nullptr, Z_DEFAULT);
  return result;
}

// The four outputs run in parallel, with the entries of the first query before those of the
// second.
struct NeighborAnswer {
  std::vector<double> x, y;
  std::vector<int64_t> index, label;
  // The comparison is exact for the doubles too, so expected coordinates must match to the last
  // bit.
  bool operator==(const NeighborAnswer&) const = default;
};
// GoogleTest finds this by argument-dependent lookup and prints the arrays when a comparison
// fails.
void PrintTo(const NeighborAnswer& a, std::ostream* os) {
  *os << "x " << ::testing::PrintToString(a.x) << " y " << ::testing::PrintToString(a.y) << " index "
      << ::testing::PrintToString(a.index) << " label " << ::testing::PrintToString(a.label);
}

// Calls with outputs of exactly n x maximum entries (guarded when marshalling).
NeighborAnswer GetNeighbors(int64_t result, int64_t n, const double* x, const double* y, const double* angles,
                            int64_t maximum, int64_t flag) {
  // The fill value 9 marks entries the call did not write. A search that finds nothing writes -1
  // and 0 instead, so a refused call and an empty answer can be told apart.
  NeighborAnswer a{std::vector<double>(static_cast<size_t>(n * maximum), 9.0),
                   std::vector<double>(static_cast<size_t>(n * maximum), 9.0),
                   std::vector<int64_t>(static_cast<size_t>(n * maximum), 9),
                   std::vector<int64_t>(static_cast<size_t>(n * maximum), 9)};
  ZedgeGetNeighbors(result, n, x, y, angles, a.x.data(), a.y.data(), a.index.data(), a.label.data(), flag);
  return a;
}

}  // namespace

TEST_F(ResultOperations, NeighborsAnswerOnBothPathsWithinTheirOutputs) {
  const int64_t result = PutRun(NewResult(), false);
  ZedgeControlDouble(result, Z_NEIGHBOR_MAXIMUM_NUMBER, 3);
  const double xs[2] = {12.2, 40.0};
  const double ys[2] = {7.0, 5.0};
  const double pairs[4] = {12.2, 7.0, 40.0, 5.0};
  // For the query at x 12.2 the nearest edgel is 12. Then 13 is skipped as less than two edgels
  // away, 14 follows at 1.8 along x, and 10 at 2.2. The query at x 40 lies beyond the end, so it
  // gets 19, 17 and 15.
  const NeighborAnswer expected{{12, 14, 10, 19, 17, 15}, {5, 5, 5, 5, 5, 5}, {2, 4, 0, 9, 7, 5}, {1, 1, 1, 1, 1, 1}};
  ZedgeControlDouble(result, 117, 2.0);  // two edgels apart along the edge at least
  for (const bool direct : {false, true}) {
    SCOPED_TRACE(direct ? "direct" : "record");
    zav_test::ResetPlatform();
    zav_test::SetMarshalling(true);
    zav_test::SetDirectPath(direct);
    EXPECT_EQ(GetNeighbors(result, 2, xs, ys, nullptr, 3, Z_DEFAULT), expected);
    // The same two queries interleaved in one array with no y array must give the same answer.
    EXPECT_EQ(GetNeighbors(result, 2, pairs, nullptr, nullptr, 3, 0x20000), expected) << "x, y pairs";
    EXPECT_EQ(zav_test::GuardViolations(), 0);
    EXPECT_TRUE(zav_test::Errors().empty());
  }
  zav_test::SetDirectPath(false);
  // Sub-edgel points with a maximum above 1: refused with checking, no-neighbour values
  // without it.
  zav_test::ResetPlatform();
  GetNeighbors(result, 2, xs, ys, nullptr, 3, 2);
  EXPECT_TRUE(
      ReportedOnce(31002, L"Invalid parameter.",
                   L"Invalid operation. Z_GET_SUBEDGELS only available when Z_NEIGHBOR_MAXIMUM_NUMBER is set to 1."));
  // Without checking the call goes ahead, and all six entries must be filled with the no-neighbour
  // values, not left at 9.
  zav_test::SetChecking(false);
  const NeighborAnswer none{std::vector<double>(6, -1.0), std::vector<double>(6, -1.0), std::vector<int64_t>(6, 0),
                            std::vector<int64_t>(6, 0)};
  EXPECT_EQ(GetNeighbors(result, 2, xs, ys, nullptr, 3, 2), none);
  EXPECT_EQ(zav_test::GuardViolations(), 0);
  zav_test::SetChecking(true);
  // The sub-edgel point of a single search: on the edge below the query.
  ZedgeControlDouble(result, Z_NEIGHBOR_MAXIMUM_NUMBER, 1);
  const NeighborAnswer sub = GetNeighbors(result, 1, xs, ys, nullptr, 1, 2);
  // The sub-edgel point keeps the query's x of 12.2, between the edgels at 12 and 13, where the
  // plain search would return 12.
  EXPECT_EQ(sub.x, std::vector<double>{12.2});
  EXPECT_EQ(sub.y, std::vector<double>{5.0});
  EXPECT_EQ(sub.label, std::vector<int64_t>{1});
}

TEST_F(ResultOperations, NeighborPolarityNeedsEdgelAngles) {
  const int64_t bare = PutRun(NewResult(), false);
  const int64_t angled = PutRun(NewResult(), true);
  const double xs[1] = {12.2};
  const double ys[1] = {7.0};
  const double degrees[1] = {90.0};
  const double units[1] = {64.0};
  const double facing[1] = {0.0};
  // Both results get the same settings, so the missing angles are the one difference between them.
  for (const int64_t result : {bare, angled}) {
    ZedgeControlDouble(result, 122, -1.0);  // same polarity
    ZedgeControlDouble(result, 123, 20.0);
  }
  const NeighborAnswer none{{-1.0}, {-1.0}, {0}, {0}};
  // Checking on: refused, the outputs untouched; direct: nothing read, nothing found.
  zav_test::ResetPlatform();
  EXPECT_EQ(GetNeighbors(bare, 1, xs, ys, degrees, 1, 8), (NeighborAnswer{{9.0}, {9.0}, {9}, {9}}));
  EXPECT_TRUE(ReportedOnce(31003, L"Operation error.", L"Invalid processing operation. Chain angles are missing"));
  zav_test::ResetPlatform();
  zav_test::SetDirectPath(true);
  EXPECT_EQ(GetNeighbors(bare, 1, xs, ys, degrees, 1, 8), none);
  EXPECT_TRUE(zav_test::Errors().empty());
  zav_test::SetDirectPath(false);
  // With angles: a query of the edge's polarity finds it, one a quarter turn off does not;
  // 90 degrees and 64 units are one angle.
  zav_test::ResetPlatform();
  // The edgel at x 12 has index 2 and is the nearest to 12.2.
  const NeighborAnswer found{{12.0}, {5.0}, {2}, {1}};
  EXPECT_EQ(GetNeighbors(angled, 1, xs, ys, facing, 1, Z_DEFAULT), found);
  // The edge's angle is 0, so a query at 90 degrees is far outside a tolerance of 20.
  EXPECT_EQ(GetNeighbors(angled, 1, xs, ys, degrees, 1, 8), none);
  EXPECT_EQ(GetNeighbors(angled, 1, xs, ys, units, 1, 4), none);
  // Widened to 200, the tolerance lets the quarter turn through, so both ways of giving the angle
  // now find the edgel.
  ZedgeControlDouble(angled, 123, 200.0);
  // With Z_DEFAULT the angle is read in units, 256 to the turn, so 64 equals 90 degrees. Two empty
  // answers would be equal as well, which is why the next line pins the value.
  EXPECT_EQ(GetNeighbors(angled, 1, xs, ys, degrees, 1, 8), GetNeighbors(angled, 1, xs, ys, units, 1, Z_DEFAULT));
  EXPECT_EQ(GetNeighbors(angled, 1, xs, ys, degrees, 1, 8), found);
  EXPECT_TRUE(zav_test::Errors().empty());
}

namespace {

// The polarity tolerance a search uses is the one an inquiry reports: a new result holds
// 360 (no polarity test), Z_DEFAULT brings the default 180 whatever was set before, as an
// explicit 180 does.
TEST_F(ResultOperations, NeighborPolarityToleranceSearchedIsTheOneInquired) {
  const double xs[1] = {12.2};
  const double ys[1] = {7.0};
  const NeighborAnswer found{{12.0}, {5.0}, {2}, {1}};
  const NeighborAnswer none{{-1.0}, {-1.0}, {0}, {0}};
  // Asks for the value as a double and starts from -1, which is none of the expected answers.
  const auto inquire = [](int64_t result, uint64_t type) {
    double value = -1.0;
    ZedgeInquire(result, static_cast<int64_t>(type | Z_TYPE_DOUBLE), &value);
    return value;
  };
  struct Case {
    const char* name;
    std::vector<double> sets;  // the tolerances set, in order
    double inquired;
    NeighborAnswer at_0, at_100;  // query angles in degrees; the edge's angle is 0
  };
  // Reverse polarity: tolerance 180 passes an edgel 90 degrees or more from the query
  // angle, 360 tests nothing.
  const Case cases[] = {
      {"new result", {}, 360.0, found, found},
      {"Z_DEFAULT", {Z_DEFAULT}, Z_DEFAULT, none, found},
      {"20, then Z_DEFAULT", {20.0, Z_DEFAULT}, Z_DEFAULT, none, found},
      {"explicit 180", {180.0}, 180.0, none, found},
      {"explicit 20", {20.0}, 20.0, none, none},
  };
  for (const bool direct : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (direct ? "direct, " : "record, ") << c.name);
      zav_test::ResetPlatform();
      zav_test::SetDirectPath(direct);
      // The path is chosen before the result is made, so the put, the controls, the inquiries and
      // the searches all run on it.
      const int64_t result = PutRun(NewResult(), true);
      ZedgeControlDouble(result, Z_NEIGHBOR_MODE, 4.0);  // reverse
      for (double tolerance : c.sets) ZedgeControlDouble(result, Z_NEIGHBOR_ANGLE_TOLERANCE, tolerance);
      // After Z_DEFAULT is set, a plain inquiry gives back Z_DEFAULT itself and not 180. Adding
      // Z_DEFAULT to the request, as below, asks for the default's actual value.
      EXPECT_EQ(inquire(result, Z_NEIGHBOR_ANGLE_TOLERANCE), c.inquired);
      EXPECT_EQ(inquire(result, Z_NEIGHBOR_ANGLE_TOLERANCE | Z_DEFAULT), 180.0) << "the default";
      const double at_0[1] = {0.0};
      const double at_100[1] = {100.0};
      // In reverse mode the tolerance spreads half to each side of the opposite direction. A query
      // at 0 differs from the edge by 0, so 180 rejects it and only 360 accepts it. A query at 100
      // passes with 180, which needs at least 90, but fails with 20, which needs at least 170.
      EXPECT_EQ(GetNeighbors(result, 1, xs, ys, at_0, 1, 8), c.at_0);
      EXPECT_EQ(GetNeighbors(result, 1, xs, ys, at_100, 1, 8), c.at_100);
      EXPECT_TRUE(zav_test::Errors().empty());
    }
  }
  zav_test::SetDirectPath(false);
}

}  // namespace

namespace {

// Points put at edgel scale 1 come back as the caller gave them, on both paths: values for
// which adding half a pixel and taking it away again would round.
TEST_F(ResultOperations, PutPointsAreStoredAsGiven) {
  // The two tiniest values vanish when 0.5 is added, so they would come back as 0. The last is so
  // large that adding 0.5 leaves it unchanged.
  const std::vector<double> xs{0.1, 0.7, -0.3, 1e-3, 123.456, 5e-324, 2.2250738585072014e-308, 1e300};
  std::vector<double> ys;
  // The y values differ from the x values, so swapped coordinates would show.
  for (double x : xs) ys.push_back(x * 3.0);
  size_t rounding = 0;
  for (double v : xs) rounding += (v + 0.5) - 0.5 != v ? 1 : 0;
  // Guards the test data: if these values survived the half-pixel round trip, the equality below
  // would prove nothing.
  EXPECT_GE(rounding, 4u) << "half of the values would move";
  for (const bool direct : {false, true}) {
    SCOPED_TRACE(direct ? "direct" : "record");
    zav_test::ResetPlatform();
    zav_test::SetMarshalling(true);
    zav_test::SetDirectPath(direct);
    const int64_t result = NewResult();
    const auto n = static_cast<int64_t>(xs.size());
    ZedgePut(result, n, nullptr, xs.data(), ys.data(), nullptr, nullptr, Z_DEFAULT);
    std::vector<double> x(xs.size(), -1.0), y(xs.size(), -1.0);
    ZedgeGetResult(result, 0, Z_EDGEL_X + Z_TYPE_DOUBLE, x.data(), nullptr);
    ZedgeGetResult(result, 0, Z_EDGEL_Y + Z_TYPE_DOUBLE, y.data(), nullptr);
    // Compared without a tolerance, since a change in the last bit is just what this test looks
    // for.
    EXPECT_EQ(x, xs);
    EXPECT_EQ(y, ys);
    EXPECT_TRUE(zav_test::Errors().empty());
  }
  zav_test::SetDirectPath(false);
}

}  // namespace
