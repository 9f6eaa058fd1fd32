// Saving and restoring contexts through the exports: files and memory blocks on both paths
// and in marshalling mode, the kind a file decides, and the stream checks.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "api_test_support.h"

namespace {

constexpr int64_t kStreamFile = 25;
constexpr int64_t kStreamMemory = 15120;
constexpr int64_t kSave = 256;
constexpr int64_t kSize = 2;
constexpr int64_t kRestore = 16;
constexpr int64_t kLoad = 1;

class Persistence : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    path_ = (std::filesystem::temp_directory_path() / ("zedge_api_" + std::to_string(getpid()) + ".zef")).wstring();
  }
  void TearDown() override {
    std::filesystem::remove(path_);
    ApiTest::TearDown();
  }
  std::wstring path_;
};

TEST_F(Persistence, FileRoundTripKeepsSettingsAndKind) {
  for (int path = 0; path < 3; ++path) {
    SCOPED_TRACE(path);
    const int64_t crest = NewContext(Z_CREST);
    ZedgeControlDouble(crest, Z_FILTER_SMOOTHNESS, 33.0);
    zav_test::ResetPlatform();
    zav_test::SetDirectPath(path == 0);
    zav_test::SetMarshalling(path == 2);
    ZedgeSaveW(path_.c_str(), crest, Z_DEFAULT);
    int64_t restored = 0;
    const int64_t returned = ZedgeRestoreW(path_.c_str(), kSystem, Z_DEFAULT, &restored);
    owned_.push_back(restored);
    EXPECT_TRUE(zav_test::Errors().empty());
    ASSERT_NE(returned, 0);
    EXPECT_EQ(restored, returned);
    EXPECT_EQ(ZavObjectInquire(restored, ZAV_INQ_OBJECT_TYPE, nullptr), 0x28000002);
    double smoothness = 0.0;
    ZedgeInquire(restored, Z_FILTER_SMOOTHNESS, &smoothness);
    EXPECT_EQ(smoothness, 33.0);
  }
}

TEST_F(Persistence, NarrowNamesAreWidened) {
  const int64_t context = NewContext();
  const std::string narrow(path_.begin(), path_.end());
  ZedgeSaveA(narrow.c_str(), context, Z_DEFAULT);
  const int64_t restored = ZedgeRestoreA(narrow.c_str(), kSystem, Z_DEFAULT, nullptr);
  owned_.push_back(restored);
  EXPECT_NE(restored, 0);
  EXPECT_EQ(LastRecord().parameters[0].text, path_);
}

TEST_F(Persistence, FailedRestoreLeavesNoObject) {
  int64_t id = 77;
  EXPECT_EQ(ZedgeRestoreW(L"/nonexistent/zedge.zef", kSystem, Z_DEFAULT, &id), 0);
  EXPECT_EQ(id, 0);
  EXPECT_TRUE(ReportedOnce(31003, L"Operation error.", L"Cannot restore the edge extractor context."));
}

TEST_F(Persistence, MemoryStreamSaveSizeRestoreAndLoad) {
  const int64_t context = NewContext(Z_CREST);
  ZedgeControlDouble(context, Z_FILTER_SMOOTHNESS, 44.0);
  for (bool marshalling : {false, true}) {
    SCOPED_TRACE(marshalling);
    zav_test::ResetPlatform();
    zav_test::SetMarshalling(marshalling);
    int64_t id = context;
    int64_t size = 0;
    ZedgeStreamW(nullptr, kSystem, kSize, kStreamMemory, Z_DEFAULT, Z_DEFAULT, &id, &size);
    ASSERT_GT(size, 0);
    std::vector<unsigned char> block(static_cast<size_t>(size));
    int64_t written = 0;
    ZedgeStreamW(reinterpret_cast<wchar_t*>(block.data()), kSystem, kSave, kStreamMemory, Z_DEFAULT, Z_DEFAULT, &id,
                 &written);
    EXPECT_EQ(written, size);
    int64_t restored = 0;
    int64_t read = 0;
    ZedgeStreamW(reinterpret_cast<wchar_t*>(block.data()), kSystem, kRestore, kStreamMemory, Z_DEFAULT, Z_DEFAULT,
                 &restored, &read);
    owned_.push_back(restored);
    ASSERT_NE(restored, 0);
    EXPECT_EQ(ZavObjectInquire(restored, ZAV_INQ_OBJECT_TYPE, nullptr), 0x28000002);
    EXPECT_EQ(LastRecord().operationCode, 0x4009940F);
    EXPECT_EQ(LastRecord().parameters[0].count, size) << "the block travels with its own byte count";
    // Load the stream into a contour context: it becomes a crest context under the same identifier.
    const int64_t target = NewContext(Z_CONTOUR);
    int64_t target_id = target;
    zav_test::ResetPlatform();
    ZedgeStreamW(reinterpret_cast<wchar_t*>(block.data()), kSystem, kLoad, kStreamMemory, Z_DEFAULT, Z_DEFAULT,
                 &target_id, nullptr);
    EXPECT_TRUE(zav_test::Errors().empty());
    EXPECT_EQ(ZavObjectInquire(target, ZAV_INQ_OBJECT_TYPE, nullptr), 0x28000002);
    double smoothness = 0.0;
    ZedgeInquire(target, Z_FILTER_SMOOTHNESS, &smoothness);
    EXPECT_EQ(smoothness, 44.0);
    ASSERT_EQ(zav_test::Notices().size(), 1u);
    EXPECT_EQ(zav_test::Notices()[0].kind, 2050);
    EXPECT_EQ(zav_test::GuardViolations(), 0);
  }
}

TEST_F(Persistence, StreamChecks) {
  const int64_t context = NewContext();
  const int64_t result = NewResult();
  wchar_t* name = path_.data();
  struct Case {
    const char* what;
    int64_t id;
    int64_t operation;
    int64_t stream_type;
    double version;
    const wchar_t* detail;
  };
  const Case cases[] = {
      {"version too old", context, kSave, kStreamFile, 7.5, L"Invalid stream version."},
      {"version too new", context, kSave, kStreamFile, 10.6, L"Invalid stream version."},
      {"oldest version", context, kSave, kStreamFile, 7.8, nullptr},
      {"current version", context, kSave, kStreamFile, 10.5, nullptr},
      {"restore with a version", context, kRestore, kStreamFile, 9.0,
       L"Version must be set to Z_DEFAULT for load or restore operation."},
      {"load into a result", result, kLoad, kStreamFile, Z_DEFAULT, L"Invalid object type."},
      {"bad operation", context, 3, kStreamFile, Z_DEFAULT, L"Invalid operation."},
      {"bad stream type", context, kSave, 7, Z_DEFAULT, L"Invalid stream type."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zav_test::ResetPlatform();
    int64_t id = c.id;
    int64_t size = 0;
    ZedgeStreamW(name, kSystem, c.operation, c.stream_type, c.version, Z_DEFAULT, &id, &size);
    if (c.detail == nullptr) {
      EXPECT_TRUE(zav_test::Errors().empty());
      EXPECT_GT(size, 0);
    } else {
      EXPECT_TRUE(ReportedOnce(31002, L"Invalid parameter.", c.detail));
    }
    if (c.operation == kRestore && id != c.id) owned_.push_back(id);
  }
  zav_test::ResetPlatform();
  ZedgeStreamW(name, kSystem, kSave, kStreamFile, Z_DEFAULT, Z_DEFAULT, nullptr, nullptr);
  EXPECT_TRUE(ReportedOnce(31002, L"Invalid parameter.", L"Invalid pointer."));
  // Without checks a missing identifier variable does nothing rather than being read.
  zav_test::ResetPlatform();
  zav_test::SetDirectPath(true);
  ZedgeStreamW(name, kSystem, kSave, kStreamFile, Z_DEFAULT, Z_DEFAULT, nullptr, nullptr);
  EXPECT_TRUE(zav_test::Errors().empty());
}

TEST_F(Persistence, SaveChecks) {
  const int64_t context = NewContext();
  const int64_t result = NewResult();
  for (int64_t control : {19, 81, 98, 99}) ZedgeControlDouble(result, control, Z_DISABLE);
  zav_test::ResetPlatform();
  ZedgeSaveW(nullptr, context, Z_DEFAULT);
  ZedgeSaveW(path_.c_str(), context, 209);
  ZedgeSaveW(path_.c_str(), result, 5);
  ZedgeSaveW(path_.c_str(), result, 0x28000004);
  EXPECT_EQ(ErrorDetails(),
            (std::vector<std::wstring>{L"Invalid file.", L"Invalid control flag.", L"Invalid control flag.",
                                       L"Invalid result buffer for streaming."}));
  EXPECT_EQ(zav_test::Errors().front().code, 31004);
}

}  // namespace

namespace {

// A save whose bytes never reach the disk is a failed save on every path, not a silent
// success: the full device takes the open and refuses every write.
TEST_F(Persistence, WritesThatFailAreReportedAsFileErrors) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no full device";
  const int64_t context = NewContext();
  std::wstring full = L"/dev/full";
  for (int path = 0; path < 3; ++path) {
    SCOPED_TRACE(path);
    zav_test::ResetPlatform();
    zav_test::SetDirectPath(path == 0);
    zav_test::SetMarshalling(path == 2);
    ZedgeSaveW(full.c_str(), context, Z_DEFAULT);
    int64_t id = context, size = -1;
    ZedgeStreamW(full.data(), kSystem, kSave, kStreamFile, Z_DEFAULT, Z_DEFAULT, &id, &size);
    EXPECT_EQ(size, 0);
    if (path == 0) continue;  // the direct path reports nothing
    const auto errors = zav_test::Errors();
    ASSERT_EQ(errors.size(), 2u);
    for (const auto& e : errors) {
      EXPECT_EQ(e.code, 31004);
      EXPECT_EQ(e.category, L"File error.");
    }
  }
}

// Versions outside what a save writes, NaN included, are refused for what they are, on
// file and memory streams alike.
TEST_F(Persistence, UnwritableVersionsAreRefusedAsSuch) {
  const int64_t context = NewContext();
  std::vector<char> block(4096);
  for (const double version : {3.0, 99.0, -HUGE_VAL, HUGE_VAL, std::nan("")}) {
    for (const int64_t type : {kStreamFile, kStreamMemory}) {
      SCOPED_TRACE(std::to_string(version) + (type == kStreamFile ? " file" : " memory"));
      zav_test::ResetPlatform();
      int64_t id = context, size = -1;
      void* target = type == kStreamFile ? static_cast<void*>(path_.data()) : static_cast<void*>(block.data());
      ZedgeStreamW(static_cast<wchar_t*>(target), kSystem, kSave, type, version, Z_DEFAULT, &id, &size);
      EXPECT_TRUE(ReportedOnce(31002, L"Invalid parameter.", L"Invalid stream version."));
    }
  }
}

// A damaged memory block restores nothing: the caller's identifier variable is cleared
// and the report is the restore failure, as for a file that cannot be read.
TEST_F(Persistence, DamagedMemoryRestoreStoresNoIdentifier) {
  const int64_t context = NewContext();
  int64_t id = context, size = 0;
  ZedgeStreamW(nullptr, kSystem, kSize, kStreamMemory, Z_DEFAULT, Z_DEFAULT, &id, &size);
  ASSERT_GT(size, 0);
  std::vector<char> block(static_cast<size_t>(size));
  ZedgeStreamW(reinterpret_cast<wchar_t*>(block.data()), kSystem, kSave, kStreamMemory, Z_DEFAULT, Z_DEFAULT, &id,
               &size);
  std::vector<char> damaged = block;
  damaged[0] ^= 0x5A;  // the first word no longer names a stream form
  for (int64_t operation : {kRestore, kLoad}) {
    SCOPED_TRACE(operation);
    zav_test::ResetPlatform();
    int64_t restored = operation == kLoad ? context : 77;
    ZedgeStreamW(reinterpret_cast<wchar_t*>(damaged.data()), kSystem, operation, kStreamMemory, Z_DEFAULT, Z_DEFAULT,
                 &restored, &size);
    EXPECT_TRUE(ReportedOnce(31003, L"Operation error.", L"Cannot restore the edge extractor context."));
    if (operation == kRestore) {
      EXPECT_EQ(restored, 0);
    } else {
      EXPECT_EQ(restored, context);  // a load keeps the context it was given
    }
  }
}

}  // namespace

namespace {

// A memory call the checks refuse before they look at the block copies nothing of it on
// the marshalled path: the caller's block may be any size.
TEST_F(Persistence, RefusedMemoryCallsCopyNothingOfTheBlock) {
  const int64_t context = NewContext();
  struct Case {
    const char* what;
    int64_t operation;
    int64_t stream_type;
    const wchar_t* detail;
  };
  const Case cases[] = {
      {"save to an unknown stream type", kSave, 7, L"Invalid stream type."},
      {"load from an unknown stream type", kLoad, 7, L"Invalid stream type."},
      {"unknown operation on memory", 3, kStreamMemory, L"Invalid operation."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zav_test::ResetPlatform();
    zav_test::SetMarshalling(true);
    // Exactly 64 bytes, so that a copy past them reads past the allocation.
    std::vector<char> block(64, 'x');
    int64_t id = context;
    ZedgeStreamA(block.data(), kSystem, c.operation, c.stream_type, Z_DEFAULT, Z_DEFAULT, &id, nullptr);
    EXPECT_TRUE(ReportedOnce(31002, L"Invalid parameter.", c.detail));
    const auto record = LastRecord();
    for (const auto& p : record.parameters) {
      if (p.number == 1) {
        EXPECT_LE(p.count, 64) << "bytes copied of the block";
      }
    }
    EXPECT_EQ(block, std::vector<char>(64, 'x'));
    EXPECT_EQ(id, context);
  }
  zav_test::SetMarshalling(false);
}

}  // namespace

namespace {

// A drawing of the chain approximation asked of a result that has none writes nothing and
// says so, where the checks do not refuse the flag first; the old file stays.
TEST_F(Persistence, ASaveOfAMissingApproximationSaysWhatIsMissing) {
  const int64_t result = NewResult();
  {
    std::FILE* old = std::fopen(std::filesystem::path(path_).c_str(), "wb");
    ASSERT_NE(old, nullptr);
    std::fputs("old drawing", old);
    std::fclose(old);
  }
  struct Path {
    const char* what;
    bool direct;
    bool checking;
  };
  for (const Path& p : {Path{"direct", true, true}, Path{"record, checks off", false, false}}) {
    SCOPED_TRACE(p.what);
    for (const int64_t flag : {0x10200, 0x102D1}) {
      zav_test::ResetPlatform();
      zav_test::SetDirectPath(p.direct);
      zav_test::SetChecking(p.checking);
      ZedgeSaveW(path_.c_str(), result, flag);
      zav_test::SetDirectPath(false);
      zav_test::SetChecking(true);
      EXPECT_TRUE(ReportedOnce(31004, L"File error.", L"The result holds no chain approximation to save."));
    }
  }
  std::FILE* kept = std::fopen(std::filesystem::path(path_).c_str(), "rb");
  ASSERT_NE(kept, nullptr);
  char text[32] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof text, kept), 11u);
  std::fclose(kept);
  EXPECT_STREQ(text, "old drawing");
}

}  // namespace
