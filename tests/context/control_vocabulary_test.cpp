// The whole control vocabulary of a context, driven by one table written from the
// vocabulary itself: accepted and refused values, defaults, where each value lives,
// the statuses of every access mode, and the change counter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "context/edge_context.h"
#include "zavedge_controls.h"
#include "platform/testing/zav_test_control.h"

namespace {

// These are literals and not names from the controls header, so the table below does not follow a
// change made there. kDefault is both an answer and a request: a get returns it for a control that
// was never set, and a set with it restores the default.
constexpr double kDefault = 268435456.0;
constexpr double kEnable = -9997.0;
constexpr double kDisable = -9999.0;
constexpr double kAny = 285212672.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The value goes both ways: a set reads it, a get or default request overwrites it. The type goes
// through unchanged, so width bits would still count, and without them the value is taken as a
// double.
int Access(EdgeContext& c, uint64_t type, double& value, int64_t mode) {
  return AccessContextValue(c, type, &value, mode);
}

// A wrong status is only recorded and the test runs on. The returned number is then 0.0 unless the
// call wrote something.
double Get(EdgeContext& c, uint64_t type, int expected_status = 0) {
  double v = 0.0;
  EXPECT_EQ(expected_status, Access(c, type, v, 64)) << "get of " << type;
  return v;
}

// The value is a copy, so anything the call writes back is lost here and in Mode. A test that
// checks the write-back has to call Access with its own variable.
int Set(EdgeContext& c, uint64_t type, double value) { return Access(c, type, value, 128); }

int Mode(EdgeContext& c, uint64_t type, double value, int64_t mode) { return Access(c, type, value, mode); }

// Reading must not count as a change, since the tests read the counter again and again between
// sets and compare exact totals.
uint64_t Counter(EdgeContext& c) { return static_cast<uint64_t>(Get(c, 5010)); }

// These casts are unchecked, so the context's kind must match the helper. The crest-only rows
// reach CrestOf in their storage functions, and the test leaves those rows on a contour context
// before it calls storage.
ContourExtractionEngine& ContourOf(EdgeContext& c) { return static_cast<ContourExtractionEngine&>(*c.engine); }
CrestExtractionEngine& CrestOf(EdgeContext& c) { return static_cast<CrestExtractionEngine&>(*c.engine); }

// One accepted value: the value set, what a get answers afterwards, and what the
// storage holds (context field or engine code).
struct Accepted {
  // The three numbers differ when a value is truncated or coded. For control 109, setting 5.9
  // reads back 5 and stores 5, while 444 reads back 444 and stores 0.
  double set;
  double reads;
  double stored;
};

// kCrestOnly rows must fail on a contour context in every mode tried. kValuesOnContour rows still
// have a default on a crest context, but there each value of the contour list is refused with
// status 3.
enum class Kinds { kBoth, kCrestOnly, kValuesOnContour };

// One row drives the whole check of a control on both kinds. The default columns hold what mode 16
// answers, the default_storage columns what the context or engine holds then; control 33 answers 3
// and stores 1. kNaN fills the contour columns of crest-only rows, which are not compared.
struct ControlCase {
  uint64_t code;
  Kinds kinds;
  double contour_default;
  double crest_default;
  std::vector<Accepted> contour_accepted;
  std::vector<Accepted> crest_accepted;  // empty: the same as contour
  std::vector<double> refused;           // on every kind where the control applies
  // Looks past the access function at the real field, so a get that merely echoes the last set
  // cannot pass. Integer and flag codes are widened to double so that one comparison serves all
  // rows.
  std::function<double(EdgeContext&)> storage;
  double default_storage_contour;
  double default_storage_crest;
};

std::vector<Accepted> Same(std::initializer_list<double> values) {
  std::vector<Accepted> out;
  for (double v : values) out.push_back({v, v, v});
  return out;
}

// Flags: the interface value and the stored 1/0.
std::vector<Accepted> FlagCodes() { return {{kEnable, kEnable, 1}, {kDisable, kDisable, 0}}; }

std::vector<ControlCase> Cases() {
  // Both helpers capture their argument by value, because the returned function is stored in the
  // row and runs long after this call has ended.
  const auto field = [](double EdgeContext::*f) { return [f](EdgeContext& c) { return c.*f; }; };
  const auto eng = [](auto getter) {
    return [getter](EdgeContext& c) { return static_cast<double>(getter(*c.engine)); };
  };
  // 0 and 1 are the stored codes of some flags, not interface values, so they must be refused.
  // -9998 lies between the two accepted flags and catches a check written as a range.
  const std::vector<double> flag_refused = {0.0, 1.0, -9998.0, kAny};
  std::vector<ControlCase> t;
  t.push_back({4,
               Kinds::kCrestOnly,
               kNaN,
               256,
               {},
               {{256, 256, 1}, {128, 128, -1}, {kAny, kAny, 0}},
               {0.0, 1.0, 64.0},
               [](EdgeContext& c) { return static_cast<double>(CrestOf(c).crest_polarity_code); },
               kNaN,
               1});
  t.push_back({10,
               Kinds::kBoth,
               4001,
               4000,
               {{4000, 4000, 0}, {4001, 4001, 1}},
               {},
               {4002.0, 0.0, 1.0},
               eng([](ExtractionEngine& e) { return e.magnitude_type; }),
               1,
               0});
  t.push_back({11,
               Kinds::kBoth,
               kDisable,
               kDisable,
               FlagCodes(),
               {},
               flag_refused,
               [](EdgeContext& c) {
                 // The control covers several images, three on a crest context and two on a
                 // contour one. The answer is 1.0 only when all of them are kept, so enabling just
                 // some of them fails the row.
                 if (c.kind == kCrestKind) {
                   auto& e = CrestOf(c);
                   return e.images[kCrestXX].keep && e.images[kCrestYY].keep && e.images[kCrestXY].keep ? 1.0 : 0.0;
                 }
                 auto& e = ContourOf(c);
                 return e.images[kContourX].keep && e.images[kContourY].keep ? 1.0 : 0.0;
               },
               0,
               0});
  // These flags are stored as the interface value itself, which is why they use Same and not
  // FlagCodes. The last branch of the chain catches whatever is left: a code added to the list
  // without its own branch would be checked against float_mode.
  for (uint64_t code : {12, 13, 39, 59, 60, 61, 70}) {
    double EdgeContext::*f = code == 12   ? &EdgeContext::save_angle
                             : code == 13 ? &EdgeContext::save_magnitude
                             : code == 39 ? &EdgeContext::save_mask
                             : code == 59 ? &EdgeContext::save_chain_magnitude
                             : code == 60 ? &EdgeContext::save_chain_angle
                             : code == 61 ? &EdgeContext::save_image
                                          : &EdgeContext::float_mode;
    t.push_back({code,
                 Kinds::kBoth,
                 kDisable,
                 kDisable,
                 Same({kEnable, kDisable}),
                 {},
                 flag_refused,
                 field(f),
                 kDisable,
                 kDisable});
  }
  // NaN is among the refused values because it compares false with both bounds. A check that only
  // asks whether the value is below 0 or above 100 would let it through.
  t.push_back({26,
               Kinds::kBoth,
               50,
               50,
               Same({0.0, 12.5, 100.0}),
               {},
               {-0.1, 100.1, kNaN},
               field(&EdgeContext::approximation_tolerance),
               50,
               50});
  t.push_back({28,
               Kinds::kCrestOnly,
               kNaN,
               kDisable,
               {},
               FlagCodes(),
               flag_refused,
               [](EdgeContext& c) { return CrestOf(c).auxiliary_output_enabled ? 1.0 : 0.0; },
               kNaN,
               0});
  // The stored code runs against the interface value: 1, 2, 3, 4 become 3, 2, 1, 0. The other
  // three values have codes of their own, so neither side can be computed from the other by one
  // formula.
  t.push_back({33,
               Kinds::kBoth,
               3,
               3,
               {{kDisable, kDisable, 4}, {1, 1, 3}, {2, 2, 2}, {3, 3, 1}, {4, 4, 0}, {11, 11, 6}, {21, 21, 5}},
               {},
               {0.0, 5.0, 12.0, 20.0, 22.0},
               eng([](ExtractionEngine& e) { return e.threshold_mode_code; }),
               1,
               1});
  t.push_back({38,
               Kinds::kBoth,
               50,
               50,
               Same({0.0, 100.0, 33.3}),
               {},
               {-1.0, 100.5},
               field(&EdgeContext::gap_continuity),
               50,
               50});
  // -1 is the one negative number accepted here; -0.5 and -2 on either side of it are refused, so
  // the lower bound cannot simply be moved to -1.
  t.push_back({44,
               Kinds::kBoth,
               0,
               0,
               Same({0.0, -1.0, 7.5, 1e300}),
               {},
               {-0.5, -2.0, kNaN},
               field(&EdgeContext::gap_distance),
               0,
               0});
  t.push_back({45,
               Kinds::kBoth,
               360,
               360,
               Same({0.0, 360.0, 45.0}),
               {},
               {-1.0, 360.5},
               field(&EdgeContext::gap_angle),
               360,
               360});
  // A crest context takes only two of the four contour values. The test adds the other two, -1 and
  // 4, to the refused values when it runs on a crest context.
  t.push_back({46,
               Kinds::kBoth,
               kAny,
               kAny,
               Same({-1.0, 4.0, kAny, 67.0}),
               Same({kAny, 67.0}),
               {0.0, 5.0, kDisable},
               field(&EdgeContext::gap_polarity),
               kAny,
               kAny});
  t.push_back({51,
               Kinds::kBoth,
               kEnable,
               kEnable,
               Same({kDisable, kEnable}),
               {},
               flag_refused,
               field(&EdgeContext::work_buffer_flag),
               kEnable,
               kEnable});
  t.push_back({53,
               Kinds::kBoth,
               16777313.0,
               16777313.0,
               Same({kDisable, 16777313.0, 16777312.0, 16777305.0}),
               {},
               {0.0, 8192.0, 16777314.0},
               eng([](ExtractionEngine& e) { return e.border_mode; }),
               16777313.0,
               16777313.0});
  // With an empty refused list the refusal loop does nothing on a contour or crest context,
  // negative and very large values being accepted.
  t.push_back({54,
               Kinds::kBoth,
               0,
               0,
               Same({-5.0, 0.0, 1e9}),
               {},
               {},
               [](EdgeContext& c) { return c.engine->border_value; },
               0,
               0});
  // One set must write both scales. If they differ, storage answers NaN, which equals none of the
  // expected numbers, so a set that writes only one of them fails.
  t.push_back({58,
               Kinds::kBoth,
               1,
               1,
               Same({0.5, 2.0, 1.0}),
               {},
               {0.0, -1.0},
               [](EdgeContext& c) { return c.scale_x == c.scale_y ? c.scale_x : kNaN; },
               1,
               1});
  // Two separate ranges are accepted, 0 to 360 and 999 to 1359. The refused values sit a tenth
  // outside each of the four ends, so merging the ranges or moving a bound by one breaks the row.
  t.push_back({62,
               Kinds::kBoth,
               0,
               0,
               Same({0.0, 360.0, 999.0, 1359.0, 1000.5}),
               {},
               {-0.1, 360.1, 998.9, 1359.1},
               field(&EdgeContext::feret_general_angle),
               0,
               0});
  t.push_back({63,
               Kinds::kBoth,
               8,
               8,
               Same({1.0, 2.5, 180.0}),
               {},
               {0.99, 0.0, -8.0},
               field(&EdgeContext::number_of_ferets),
               8,
               8});
  t.push_back({90,
               Kinds::kBoth,
               0,
               0,
               Same({-360.0, 360.0, -90.0}),
               {},
               {-360.5, 361.0},
               field(&EdgeContext::feret_range_start),
               0,
               0});
  t.push_back({91,
               Kinds::kBoth,
               kAny,
               kAny,
               Same({-1.0, kAny}),
               {},
               {0.0, 67.0, kDisable},
               field(&EdgeContext::gap_candidate),
               kAny,
               kAny});
  t.push_back({92,
               Kinds::kBoth,
               360,
               360,
               Same({-360.0, 360.0, 180.0}),
               {},
               {-361.0, 360.01},
               field(&EdgeContext::feret_range_end),
               360,
               360});
  t.push_back({94, Kinds::kBoth, 1, 1, Same({0.25, 3.0}), {}, {0.0, -1.0}, field(&EdgeContext::scale_x), 1, 1});
  t.push_back({95, Kinds::kBoth, 1, 1, Same({0.25, 3.0}), {}, {0.0, -1.0}, field(&EdgeContext::scale_y), 1, 1});
  t.push_back({106,
               Kinds::kBoth,
               3,
               3,
               {{kDisable, kDisable, 0}, {1, 1, 1}, {3, 3, 2}, {4, 4, 3}},
               {},
               {0.0, 2.0, 5.0},
               eng([](ExtractionEngine& e) { return e.subpixel_accuracy_code; }),
               2,
               2});
  t.push_back({108,
               Kinds::kBoth,
               50,
               50,
               Same({0.0, 100.0, 62.5}),
               {},
               {-0.01, 100.01},
               eng([](ExtractionEngine& e) { return e.smoothness; }),
               50,
               50});
  // The value is judged before it is truncated: 5.9 is taken as 5, but 444.5 is refused although
  // truncating it first would give the accepted 444. Likewise 2.5 is refused and not rounded up to
  // 3.
  t.push_back({109,
               Kinds::kBoth,
               444,
               444,
               {{3.0, 3.0, 3}, {5.9, 5.0, 5}, {444.0, 444.0, 0}, {101.0, 101.0, 101}},
               {},
               {4.0, 2.0, 2.5, 1.0, -3.0, 444.5, kNaN},
               eng([](ExtractionEngine& e) { return e.kernel_size_limit; }),
               0,
               0});
  t.push_back({122,
               Kinds::kBoth,
               262144,
               262144,
               {{4194304, 4194304, 0}, {262144, 262144, 1}},
               {},
               {0.0, 1.0},
               eng([](ExtractionEngine& e) { return e.filter_mode; }),
               1,
               1});
  t.push_back({368,
               Kinds::kBoth,
               8,
               8,
               Same({16.0, 32.0, 8.0}),
               {},
               {0.0, 12.0, 64.0},
               eng([](ExtractionEngine& e) { return e.data_bit_depth; }),
               8,
               8});
  t.push_back({888,
               Kinds::kBoth,
               kDisable,
               kDisable,
               FlagCodes(),
               {},
               flag_refused,
               eng([](ExtractionEngine& e) { return e.chain_all_neighbours; }),
               0,
               0});
  // The stored codes jump from 5 to 8, and 6 and 7 have no interface value. 2050.7 is truncated to
  // 2050 and accepted, and it comes last so that the set is a change from the value before it.
  t.push_back({1046,
               Kinds::kBoth,
               2050,
               2050,
               {{2, 2, 1},
                {9437194, 9437194, 2},
                {2053, 2053, 3},
                {9437191, 9437191, 4},
                {9437192, 9437192, 5},
                {9437193, 9437193, 8},
                {2050.7, 2050, 0}},
               {{2, 2, 1}, {9437194, 9437194, 2}, {2050.7, 2050, 0}},
               {0.0, 1.0, 2049.0, 9437195.0},
               eng([](ExtractionEngine& e) { return e.filter_index; }),
               0,
               0});
  // The stored code is the value less one. Unlike control 1046, a fraction is refused and not
  // truncated, as 2.5 shows.
  t.push_back({1111,
               Kinds::kBoth,
               1,
               1,
               {{1, 1, 0}, {2, 2, 1}, {3, 3, 2}, {4, 4, 3}, {5, 5, 4}, {6, 6, 5}, {7, 7, 6}, {8, 8, 7}},
               {},
               {0.0, 9.0, 2.5},
               eng([](ExtractionEngine& e) { return e.chaining_method; }),
               0,
               0});
  // kDisable is itself negative, so it must be recognised apart from the range check that refuses
  // -1.
  t.push_back({2077,
               Kinds::kBoth,
               kDisable,
               kDisable,
               Same({0.0, 1500.0, kDisable}),
               {},
               {-1.0, kEnable},
               field(&EdgeContext::timeout_setting),
               kDisable,
               kDisable});
  t.push_back({3000,
               Kinds::kBoth,
               31,
               31,
               {{25, 25, 1}, {20, 20, 2}, {31, 31, 0}},
               {},
               {0.0, 30.0},
               eng([](ExtractionEngine& e) { return e.threshold_type_code; }),
               0,
               0});
  t.push_back({3001,
               Kinds::kBoth,
               0,
               0,
               Same({12.0, -3.0}),
               {},
               {},
               [](EdgeContext& c) { return c.engine->user_low_threshold; },
               0,
               0});
  t.push_back({3002,
               Kinds::kBoth,
               0,
               0,
               Same({40.0, 0.5}),
               {},
               {},
               [](EdgeContext& c) { return c.engine->user_high_threshold; },
               0,
               0});
  t.push_back({4096,
               Kinds::kValuesOnContour,
               3,
               3,
               {{kDisable, kDisable, 0}, {1, 1, 1}, {3, 3, 3}},
               {},
               {0.0, 2.0, 4.0},
               eng([](ExtractionEngine& e) { return e.angle_accuracy_code; }),
               3,
               3});
  // This code needs 17 bits. A mask that keeps only the low 16 bits of the request would turn it
  // into 0x200 and miss the control.
  t.push_back({0x10200,
               Kinds::kBoth,
               kDisable,
               kDisable,
               Same({128.0, 2175.0, 129.0, kDisable}),
               {},
               {0.0, 130.0, kEnable},
               field(&EdgeContext::chain_approximation),
               kDisable,
               kDisable});
  return t;
}

// NaN never equals itself, so two NaNs are matched explicitly. There is no tolerance: the stored
// values must come back exactly.
bool SameDouble(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

class ControlVocabulary : public ::testing::TestWithParam<int64_t> {
 protected:
  void SetUp() override { zav_test::ResetPlatform(); }
};

TEST_P(ControlVocabulary, EverySettableControlFollowsItsRow) {
  const int64_t kind = GetParam();
  for (const ControlCase& row : Cases()) {
    SCOPED_TRACE(::testing::Message() << "control " << row.code << " kind " << kind);
    // Each row gets its own context, so the list of explicitly set controls starts empty and the
    // counter at 0, and no row depends on the order of the table.
    EdgeContext c(kDefaultSystem, kind);
    const bool crest = kind == kCrestKind;
    if (row.kinds == Kinds::kCrestOnly && !crest) {
      for (int64_t mode : {1, 3, 16, 64, 128}) {
        double v = 256.0;
        // Control 4 is unknown to a contour context in each mode tried, status 2. Control 28
        // answers 2 only to mode 1 and 7 to the rest, so the two need different expectations.
        const int expected = row.code == 4 ? 2 : (mode == 1 ? 2 : 7);
        EXPECT_EQ(expected, Mode(c, row.code, v, mode)) << "mode " << mode;
      }
      continue;
    }
    const double def = crest ? row.crest_default : row.contour_default;
    const double def_storage = crest ? row.default_storage_crest : row.default_storage_contour;
    // An empty crest list means the contour list applies to both kinds, so a crest list must never
    // be left empty to say that a crest context accepts nothing.
    std::vector<Accepted> accepted = crest && !row.crest_accepted.empty() ? row.crest_accepted : row.contour_accepted;

    // A new context: never set, so a get answers Z_DEFAULT; the default request
    // answers the default; the storage holds the default.
    EXPECT_EQ(kDefault, Get(c, row.code));
    double v = 0.0;
    EXPECT_EQ(0, Access(c, row.code, v, 16));
    EXPECT_EQ(def, v);
    v = 0.0;
    EXPECT_EQ(0, Access(c, row.code, v, 1));
    EXPECT_TRUE(SameDouble(def_storage, row.storage(c)));

    if (row.kinds == Kinds::kValuesOnContour && crest) {
      // The refused sets must leave no trace: the control still reads as never set and the counter
      // stays 0. The row ends here because the loops below expect accepted values.
      for (const Accepted& a : row.contour_accepted) {
        EXPECT_EQ(3, Mode(c, row.code, a.set, 3));
        EXPECT_EQ(3, Set(c, row.code, a.set));
      }
      EXPECT_EQ(kDefault, Get(c, row.code));
      EXPECT_EQ(0u, Counter(c));
      continue;
    }

    uint64_t counter = Counter(c);
    for (const Accepted& a : accepted) {
      SCOPED_TRACE(::testing::Message() << "value " << a.set);
      EXPECT_EQ(0, Mode(c, row.code, a.set, 3));
      // These modes answer 7 for a good value, yet mode 2 answers 3 for a refused one further
      // down. In mode 2 the value is therefore judged before the mode is turned away.
      for (int64_t mode : {2, 4, 32}) EXPECT_EQ(7, Mode(c, row.code, a.set, mode)) << "mode " << mode;
      // Both facts must be taken before the set, which changes them. For control 26 the first get
      // answers kDefault, then 0, 12.5 and 100 each count, leaving the counter at 3.
      const bool was_listed = c.OnExplicitSetList(row.code);
      const double before = Get(c, row.code);
      const int status = Set(c, row.code, a.set);
      // The first set lists the control and counts as a change even when the value
      // equals the default; a listed control changes only with a new value.
      const int expected = !was_listed || before != a.reads ? 1 : 0;
      EXPECT_EQ(expected, status);
      counter += static_cast<uint64_t>(expected);
      EXPECT_EQ(counter, Counter(c));
      EXPECT_EQ(a.reads, Get(c, row.code));
      EXPECT_TRUE(SameDouble(a.stored, row.storage(c))) << "stored " << row.storage(c);
      // What a get answers must be valid as input and count as no change. After 5.9 was set for
      // control 109, setting the 5 it reads back returns 0.
      EXPECT_EQ(0, Set(c, row.code, a.reads));
      EXPECT_EQ(counter, Counter(c));
    }
    const double stored_before = row.storage(c);
    const double read_before = Get(c, row.code);
    // Values only a contour context accepts are refused by a crest context.
    std::vector<double> refused = row.refused;
    // The contour list minus the crest list. For control 1046 this adds 2053, 9437191, 9437192 and
    // 9437193 to the refused values.
    if (crest && !row.crest_accepted.empty())
      for (const Accepted& a : row.contour_accepted)
        if (std::none_of(accepted.begin(), accepted.end(), [&](const Accepted& b) { return b.set == a.set; }))
          refused.push_back(a.set);
    for (double bad : refused) {
      SCOPED_TRACE(::testing::Message() << "refused " << bad);
      EXPECT_EQ(3, Mode(c, row.code, bad, 3));
      EXPECT_EQ(3, Mode(c, row.code, bad, 2));
      EXPECT_EQ(3, Set(c, row.code, bad));
      // A refused value must not disturb what the last accepted one left behind, neither the
      // field, nor the answer of a get, nor the counter.
      EXPECT_TRUE(SameDouble(stored_before, row.storage(c)));
      EXPECT_EQ(read_before, Get(c, row.code));
      EXPECT_EQ(counter, Counter(c));
    }
    // Z_DEFAULT takes the control off the list and restores the default, once.
    EXPECT_EQ(1, Set(c, row.code, kDefault));
    EXPECT_EQ(kDefault, Get(c, row.code));
    EXPECT_TRUE(SameDouble(def_storage, row.storage(c)));
    EXPECT_EQ(0, Set(c, row.code, kDefault));
    EXPECT_EQ(counter + 1, Counter(c));
  }
}

INSTANTIATE_TEST_SUITE_P(BothKinds, ControlVocabulary, ::testing::Values(kContourKind, kCrestKind));

class ContextControls : public ::testing::Test {
 protected:
  void SetUp() override { zav_test::ResetPlatform(); }
  // Both contexts are members, so they are built with the fixture object, before SetUp runs. Each
  // test gets a new pair with empty lists and zero counters.
  EdgeContext contour{kDefaultSystem, kContourKind};
  EdgeContext crest{kDefaultSystem, kCrestKind};
};

TEST_F(ContextControls, ValueWidthsTruncateAndReadIntegers) {
  int32_t narrow = 0;
  EXPECT_EQ(0, AccessContextValue(contour, 10 | Z_TYPE_INT32, &narrow, 64));
  EXPECT_EQ(268435456, narrow);
  int64_t wide = 4001;
  EXPECT_EQ(1, AccessContextValue(contour, 10 | 0x6000000000ULL, &wide, 128));
  // Cleared so that the 4001 read next must come from this call. The value was written as 64 bits
  // and is read as 32, so the width belongs to the request and not to the control.
  narrow = 0;
  EXPECT_EQ(0, AccessContextValue(contour, 10 | Z_TYPE_INT32, &narrow, 64));
  EXPECT_EQ(4001, narrow);
  // A width the request bits do not name is a double.
  double d = 0.0;
  EXPECT_EQ(0, AccessContextValue(contour, 10 | 0x7000000000ULL, &d, 64));
  EXPECT_EQ(4001.0, d);
  // Smoothness 62.9 read as a 32-bit integer truncates toward zero.
  EXPECT_EQ(1, Set(contour, 108, 62.9));
  EXPECT_EQ(0, AccessContextValue(contour, 108 | Z_TYPE_INT32, &narrow, 64));
  EXPECT_EQ(62, narrow);
  // A negative value tells truncation from rounding down: -7.9 must read as -7, where rounding
  // down would give -8. The 62.9 above cannot show this.
  EXPECT_EQ(1, Set(contour, 3001, -7.9));
  EXPECT_EQ(0, AccessContextValue(contour, 3001 | Z_TYPE_INT64, &wide, 64));
  EXPECT_EQ(-7, wide);
}

TEST_F(ContextControls, ThresholdLevelIsWriteOnlyAndSharesTheModeCode) {
  double v = 0.0;
  EXPECT_EQ(6, Access(contour, 111, v, 64));
  EXPECT_EQ(0, Access(contour, 111, v, 16));
  EXPECT_EQ(2.0, v);
  // Returns 1 although 3 is the default, being the first explicit set. It also lists control 33,
  // so that the gets below answer a mode and not kDefault.
  EXPECT_EQ(1, Set(contour, 33, 3.0));
  const struct {
    double level;
    int code;
    double mode;
  } table[] = {{3, 2, 2}, {4, 3, 1}, {12, 6, 11}, {2, 1, 3}};
  // The order matters, since each level must differ from the code left by the one before to return
  // 1. Starting from code 1, the levels 3, 4, 12 and 2 write 2, 3, 6 and 1.
  for (const auto& row : table) {
    EXPECT_EQ(1, Set(contour, 111, row.level));
    EXPECT_EQ(row.code, contour.engine->threshold_mode_code);
    // The threshold mode reads the code the level wrote.
    EXPECT_EQ(row.mode, Get(contour, 33));
  }
  EXPECT_EQ(3, Set(contour, 111, 5.0));
  // A code no level stands for (user defined) makes every level a change.
  EXPECT_EQ(1, Set(contour, 33, 21.0));
  EXPECT_EQ(1, Set(contour, 111, 2.0));
  EXPECT_EQ(1, contour.engine->threshold_mode_code);
}

TEST_F(ContextControls, ExtractionScaleReadsMinusOneWhenTheScalesDiffer) {
  EXPECT_EQ(1, Set(contour, 94, 2.0));
  EXPECT_EQ(1, Set(contour, 95, 3.0));
  // Setting the two scales does not list control 58, so it still reads as never set although both
  // fields have changed.
  EXPECT_EQ(kDefault, Get(contour, 58));
  EXPECT_EQ(1, Set(contour, 58, 2.0));
  EXPECT_EQ(2.0, contour.scale_x);
  EXPECT_EQ(2.0, contour.scale_y);
  // Control 95 was already set to 3, but control 58 has since written 2 over it, so the same 3 is
  // a change again. The scales are now 2 and 3, and control 58 has no single value to answer.
  EXPECT_EQ(1, Set(contour, 95, 3.0));
  EXPECT_EQ(-1.0, Get(contour, 58));
}

TEST_F(ContextControls, InquiriesAnswerInTheirModes) {
  EXPECT_EQ(2048.0, Get(contour, 162));
  EXPECT_EQ(2049.0, Get(crest, 162));
  EXPECT_EQ(static_cast<double>(kDefaultSystem), Get(contour, 1101));
  EXPECT_EQ(0.0, Get(contour, 29));
  EXPECT_EQ(0.0, Get(contour, 30));
  EXPECT_EQ(0.0, Get(contour, 5010));
  for (uint64_t code : {29, 30, 162, 301, 1049, 1101, 5010, 5061}) {
    double v = 162.0;
    EXPECT_EQ(5, Set(contour, code, v)) << code;
    // A refused set writes nothing back.
    v = 7.0;
    EXPECT_EQ(5, Access(contour, code, v, 128));
    EXPECT_EQ(7.0, v);
  }
  // The kind answers in every mode but set; the counter only in get mode.
  double v = 0.0;
  EXPECT_EQ(0, Access(contour, 162, v, 16));
  EXPECT_EQ(2048.0, v);
  v = 5.0;
  // Succeeds without writing: the 5.0 put in beforehand must survive. Only the untouched value
  // tells this apart from an answer.
  EXPECT_EQ(0, Access(contour, 5010, v, 16));
  EXPECT_EQ(5.0, v);
  // Type 0 without sort-key bits is not supported.
  v = 0.0;
  EXPECT_EQ(2, Access(contour, 0, v, 64));
  EXPECT_EQ(2, Access(contour, 77777, v, 64));
  EXPECT_EQ(2, Access(contour, 77777, v, 128));
}

TEST_F(ContextControls, KernelInquiriesAskWithTheDataModeOfTheFloatSetting) {
  EXPECT_EQ(1, Set(contour, 1046, 9437191.0));
  EXPECT_EQ(1, Set(contour, 70, kEnable));
  // Starts below zero so that the check after the call also shows that the inquiry wrote an
  // answer.
  double v = -1.0;
  EXPECT_EQ(0, Access(contour, 301, v, 16));
  EXPECT_GE(v, 0.0);
  // The inquiry itself passes the data mode to the engine: 2 while control 70 is enabled, 1 once
  // it is disabled. Either kernel inquiry does so, in mode 16 or mode 64.
  EXPECT_EQ(2, contour.engine->requested_data_mode);
  EXPECT_EQ(1, Set(contour, 70, kDisable));
  EXPECT_EQ(0, Access(contour, 1049, v, 64));
  EXPECT_EQ(1, contour.engine->requested_data_mode);
  EXPECT_EQ(kFilterSobel, contour.engine->filter_index);
  // For kind 5 both kernel inquiries still succeed and answer 0.0, so a caller cannot tell this
  // case by the status.
  EdgeContext none(kDefaultSystem, 5);
  EXPECT_EQ(0, Access(none, 301, v, 64));
  EXPECT_EQ(0.0, v);
  EXPECT_EQ(0, Access(none, 1049, v, 64));
  EXPECT_EQ(0.0, v);
}

TEST_F(ContextControls, ChangeCounterCountsEveryChangedSet) {
  EXPECT_EQ(1, Set(contour, 1046, 2.0));
  EXPECT_EQ(2.0, Get(contour, 1046));
  // Going back to the default value by name is an ordinary change and keeps the control listed,
  // which is why repeating it returns 0. With the first set of control 108, to its own default,
  // the total is 3.
  EXPECT_EQ(1, Set(contour, 1046, 2050.0));
  EXPECT_EQ(0, Set(contour, 1046, 2050.0));
  EXPECT_EQ(1, Set(contour, 108, 50.0));
  EXPECT_EQ(3.0, Get(contour, 5010));
}

TEST_F(ContextControls, FilterIndicesWithoutAValueReadZero) {
  // Lists the control first; otherwise the get would answer kDefault and never translate the
  // index. Indices 6 and 7 are then written straight to the engine because no value of the control
  // stores them.
  EXPECT_EQ(1, Set(contour, 1046, 2.0));
  contour.engine->SetFilterIndex(6);
  EXPECT_EQ(0.0, Get(contour, 1046));
  contour.engine->SetFilterIndex(7);
  EXPECT_EQ(0.0, Get(contour, 1046));
}

}  // namespace
