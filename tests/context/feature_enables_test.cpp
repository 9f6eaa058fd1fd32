// Feature enables, feature groups, sort keys and the all-features value of a context.
#include <gtest/gtest.h>

#include <vector>

#include "context/edge_context.h"
#include "platform/testing/zav_test_control.h"

namespace {

constexpr double kDefault = 268435456.0;
constexpr double kEnable = -9997.0;
constexpr double kDisable = -9999.0;
constexpr uint64_t kKey1 = 0x2000000, kKey2 = 0x4000000, kKey3 = 0x6000000, kDescending = 0x8000000;

// The 54 feature codes, as the vocabulary lists them.
const std::vector<uint64_t> kFeatures = {1,  2,  5,  6,  7,  8,   9,   14,   15,   16,   17,    18,   20, 21,
                                         22, 23, 24, 27, 31, 32,  34,  35,   41,   42,   43,    47,   48, 49,
                                         50, 52, 55, 57, 66, 72,  74,  75,   76,   77,   82,    83,   84, 85,
                                         86, 87, 88, 89, 96, 132, 999, 1024, 3072, 8192, 13312, 17408};

struct Group {
  uint64_t code;
  std::vector<uint64_t> members;
};

const std::vector<Group> kGroups = {
    {25, {48, 41, 42, 43, 47}},
    {69, {72, 5}},
    {80, {82, 83, 31, 66, 84, 32, 49}},
    {97, {96, 85, 86, 87, 88, 89, 74}},
    {207, {75, 132}},
    {257, {6, 8, 7, 9}},
    {258, {22, 21, 24, 23}},
    {259, {34, 35}},
    {1026, {13312, 17408}},
};

int Access(EdgeContext& c, uint64_t type, double& v, int64_t mode) { return AccessContextValue(c, type, &v, mode); }
int Set(EdgeContext& c, uint64_t type, double v) { return Access(c, type, v, 128); }
double Get(EdgeContext& c, uint64_t type) {
  double v = 0.0;
  EXPECT_EQ(0, Access(c, type, v, 64)) << type;
  return v;
}
double Counter(EdgeContext& c) { return Get(c, 5010); }

class FeatureEnables : public ::testing::Test {
 protected:
  void SetUp() override { zav_test::ResetPlatform(); }
  EdgeContext c{kDefaultSystem, kContourKind};
};

TEST_F(FeatureEnables, EveryFeatureCodeIsAnEnableWithItsDefault) {
  ASSERT_EQ(54u, kFeatures.size());
  for (uint64_t code : kFeatures) {
    SCOPED_TRACE(code);
    const double def = code == 1 ? kEnable : kDisable;
    EXPECT_EQ(kDefault, Get(c, code));
    double v = 0.0;
    EXPECT_EQ(0, Access(c, code, v, 16));
    EXPECT_EQ(def, v);
    EXPECT_EQ(def, c.FeatureEnable(static_cast<int64_t>(code)));
    EXPECT_EQ(3, Set(c, code, 5.0));
    EXPECT_EQ(1, Set(c, code, kEnable));
    EXPECT_EQ(kEnable, Get(c, code));
    EXPECT_EQ(kEnable, c.FeatureEnable(static_cast<int64_t>(code)));
    EXPECT_EQ(1, Set(c, code, kDisable));
    EXPECT_EQ(kDisable, c.FeatureEnable(static_cast<int64_t>(code)));
    EXPECT_EQ(1, Set(c, code, kDefault));
    EXPECT_EQ(def, c.FeatureEnable(static_cast<int64_t>(code)));
    EXPECT_EQ(kDefault, Get(c, code));
  }
  EXPECT_EQ(54.0 * 3, Counter(c));
}

TEST_F(FeatureEnables, GroupsSetTheirMembersAndAreWriteOnly) {
  for (const Group& g : kGroups) {
    SCOPED_TRACE(g.code);
    EdgeContext ctx(kDefaultSystem, kCrestKind);
    double v = 0.0;
    EXPECT_EQ(6, Access(ctx, g.code, v, 64));
    EXPECT_EQ(0, Access(ctx, g.code, v, 16));
    EXPECT_EQ(kDisable, v);
    EXPECT_EQ(3, Set(ctx, g.code, 5.0));
    v = 5.0;
    EXPECT_EQ(3, Access(ctx, g.code, v, 3));
    v = kEnable;
    EXPECT_EQ(0, Access(ctx, g.code, v, 3));
    EXPECT_EQ(7, Access(ctx, g.code, v, 4));
    for (uint64_t m : g.members) EXPECT_EQ(kDefault, Get(ctx, m));
    EXPECT_EQ(1, Set(ctx, g.code, kEnable));
    EXPECT_EQ(1.0, Counter(ctx));
    for (uint64_t m : g.members) EXPECT_EQ(kEnable, Get(ctx, m)) << m;
    EXPECT_EQ(kEnable, ctx.FeatureEnable(static_cast<int64_t>(g.code)));
    EXPECT_EQ(0, Set(ctx, g.code, kEnable));
    // Z_DEFAULT gives every member its default and takes it off the explicit-set list.
    EXPECT_EQ(1, Set(ctx, g.code, kDefault));
    for (uint64_t m : g.members) {
      EXPECT_EQ(kDefault, Get(ctx, m));
      EXPECT_EQ(kDisable, ctx.FeatureEnable(static_cast<int64_t>(m)));
    }
    EXPECT_EQ(kDisable, ctx.FeatureEnable(static_cast<int64_t>(g.code)));
  }
}

TEST_F(FeatureEnables, GroupDefaultAfterOneMemberReturnsItToDisable) {
  EXPECT_EQ(1, Set(c, 87, kEnable));
  EXPECT_EQ(1, Set(c, 97, kDefault));
  EXPECT_EQ(kDisable, c.FeatureEnable(87));
  EXPECT_FALSE(c.OnExplicitSetList(87));
}

TEST_F(FeatureEnables, GroupValuesFollowTheirMembers) {
  // Pairs compare with the other member; 257 and 258 compare all four.
  EXPECT_EQ(1, Set(c, 34, kEnable));
  EXPECT_EQ(kDefault, c.FeatureEnable(259));
  EXPECT_EQ(1, Set(c, 35, kEnable));
  EXPECT_EQ(kEnable, c.FeatureEnable(259));
  EXPECT_EQ(1, Set(c, 6, kEnable));
  EXPECT_EQ(kDefault, c.FeatureEnable(257));
  for (uint64_t m : {7, 8, 9}) EXPECT_EQ(1, Set(c, m, kEnable));
  EXPECT_EQ(kEnable, c.FeatureEnable(257));
  // Members of 25, 80 and 97 leave their group alone.
  EXPECT_EQ(1, Set(c, 48, kEnable));
  EXPECT_EQ(kDisable, c.FeatureEnable(25));
}

TEST_F(FeatureEnables, SortKeysFollowTheRequestBits) {
  EXPECT_EQ(1, Set(c, 57 + kKey2 + kDescending, kEnable));
  EXPECT_EQ(kEnable, Get(c, 57));
  EXPECT_EQ(57.0, Get(c, kKey2 + kDescending));
  EXPECT_EQ(0.0, Get(c, kKey2));
  EXPECT_EQ(0.0, Get(c, kKey1 + kDescending));
  // A plain set of the feature, whatever the value, removes it from the key.
  EXPECT_EQ(0, Set(c, 57, kEnable));
  EXPECT_EQ(0.0, Get(c, kKey2 + kDescending));
  // Ascending key 3, then moved to key 1: a feature holds one key only.
  EXPECT_EQ(0, Set(c, 57 + kKey3, kEnable));
  EXPECT_EQ(57.0, Get(c, kKey3));
  EXPECT_EQ(0, Set(c, 57 + kKey1, kEnable));
  EXPECT_EQ(57.0, Get(c, kKey1));
  EXPECT_EQ(0.0, Get(c, kKey3));
  // A key with Disable drops the feature from the keys and sets the enable.
  EXPECT_EQ(1, Set(c, 57 + kKey1, kDisable));
  EXPECT_EQ(0.0, Get(c, kKey1));
  EXPECT_EQ(kDisable, Get(c, 57));
  // Feature 1 takes a key with Z_DEFAULT (its default is Enable).
  EXPECT_EQ(0, Set(c, 1 + kKey2, kDefault));
  EXPECT_EQ(1.0, Get(c, kKey2));
}

TEST_F(FeatureEnables, SortKeyRefusalsAndInquiry) {
  const double before = Counter(c);
  EXPECT_EQ(3, Set(c, 257 + kKey1, kEnable));
  EXPECT_EQ(3, Set(c, 108 + kKey1, 20.0));
  EXPECT_EQ(3, Set(c, kKey1, 57.0));
  EXPECT_EQ(before, Counter(c));
  EXPECT_EQ(0.0, Get(c, kKey1));
  EXPECT_EQ(kDefault, Get(c, 108));
  // A refused value has already dropped the feature from the keys.
  EXPECT_EQ(1, Set(c, 16 + kKey3 + kDescending, kEnable));
  EXPECT_EQ(16.0, Get(c, kKey3 + kDescending));
  EXPECT_EQ(3, Set(c, 16 + kKey3, 2.0));
  EXPECT_EQ(0.0, Get(c, kKey3 + kDescending));
  EXPECT_EQ(kEnable, Get(c, 16));
  // In mode 1 key bits on a non-feature type are not supported.
  double v = 0.0;
  EXPECT_EQ(2, Access(c, 108 + kKey1, v, 1));
  EXPECT_EQ(0, Access(c, 16 + kKey1, v, 1));
}

TEST_F(FeatureEnables, AllFeaturesGroupAndItsValue) {
  EXPECT_EQ(kDefault, c.all_features_value);
  EXPECT_EQ(1, Set(c, 1 + kKey1, kEnable));
  EXPECT_EQ(1, Set(c, 34 + kKey2, kEnable));
  EXPECT_EQ(1, Set(c, 55 + kKey3 + kDescending, kEnable));
  EXPECT_EQ(1, Set(c, 256, kDefault));
  // The default of feature 1 is Enable: its key stays, the others go.
  EXPECT_EQ(1.0, Get(c, kKey1));
  EXPECT_EQ(0.0, Get(c, kKey2));
  EXPECT_EQ(0.0, Get(c, kKey3 + kDescending));
  EXPECT_EQ(kDisable, c.FeatureEnable(34));

  EXPECT_EQ(1, Set(c, 256, kEnable));
  for (uint64_t code : kFeatures) EXPECT_EQ(kEnable, Get(c, code)) << code;
  for (const Group& g : kGroups) EXPECT_EQ(kEnable, c.FeatureEnable(static_cast<int64_t>(g.code))) << g.code;
  // The first unreached field stays Disable, so the common value is Z_DEFAULT.
  EXPECT_EQ(kDefault, c.all_features_value);
  EXPECT_EQ(kDisable, c.feature_enables[kFirstUnreachedFeatureField]);

  EXPECT_EQ(0, Set(c, 1 + kKey1, kEnable));
  EXPECT_EQ(1, Set(c, 256, kDisable));
  EXPECT_EQ(0.0, Get(c, kKey1));
  EXPECT_EQ(kDisable, c.all_features_value);
  double v = 0.0;
  EXPECT_EQ(6, Access(c, 256, v, 64));
}

}  // namespace
