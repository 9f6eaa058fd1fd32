// Saving and restoring contexts through the exports: files and memory blocks on both paths
// and in marshalling mode, the kind a file decides, and the stream checks.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "api_test_support.h"
#include "result/edge_result.h"
#include "result/edge_set.h"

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

void WriteFileText(const std::wstring& name, const std::string& text) {
  std::ofstream(std::filesystem::path(name), std::ios::binary) << text;
}

std::string FileText(const std::wstring& name) {
  std::ifstream file(std::filesystem::path(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// A drawing of the chain approximation asked of a result that has none writes nothing and
// says so, where the checks do not refuse the flag first; the old file stays.
TEST_F(Persistence, ASaveOfAMissingApproximationSaysWhatIsMissing) {
  const int64_t result = NewResult();
  WriteFileText(path_, "old drawing");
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
  EXPECT_EQ(FileText(path_), "old drawing");
}

}  // namespace

namespace {

constexpr int64_t kResultStream = 0x28000004;

// Two put edges of two edgels each, labels 1 and 2.
void TwoEdges(int64_t result) {
  const double xs[4] = {0, 1, 0, 1};
  const double ys[4] = {0, 0, 5, 5};
  const int64_t labels[4] = {1, 1, 2, 2};
  zav_test::SetDirectPath(true);
  ZedgePut(result, 4, labels, xs, ys, nullptr, nullptr, Z_DEFAULT);
  zav_test::SetDirectPath(false);
}

// The paths a call takes: direct, on a record, and marshalled on a record.
struct CallPath {
  const char* what;
  bool direct;
  bool marshalling;
};
constexpr CallPath kCallPaths[] = {{"direct", true, false}, {"record", false, false}, {"marshalled", false, true}};

void TakePath(const CallPath& p) {
  zav_test::ResetPlatform();
  zav_test::SetDirectPath(p.direct);
  zav_test::SetMarshalling(p.marshalling);
}

double EdgeCount(int64_t result) {
  zav_test::SetDirectPath(true);
  double count = -1.0;
  ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES, &count, nullptr);
  zav_test::SetDirectPath(false);
  return count;
}

// A result stream with one edgel coordinate that is not a number restores nothing, from a
// file or a block, by restore or load, on every path: the restore failure is reported and a
// load keeps the object it was given.
TEST_F(Persistence, ResultStreamWithANonFiniteCoordinateRestoresNothing) {
  const int64_t source = NewResult();
  const double xs[3] = {1.25, 2.0, 3.0};
  const double ys[3] = {4.0, 5.0, 6.0};
  const int64_t labels[3] = {1, 1, 1};
  zav_test::SetDirectPath(true);
  ZedgePut(source, 3, labels, xs, ys, nullptr, nullptr, Z_DEFAULT);
  ZedgeControlDouble(source, Z_RESULT_SAVE_INTERMEDIATE, Z_ENABLE);
  int64_t id = source, size = 0;
  ZedgeStreamW(nullptr, kSystem, kSize, kStreamMemory, Z_DEFAULT, kResultStream, &id, &size);
  ASSERT_GT(size, 0);
  std::vector<unsigned char> valid(static_cast<size_t>(size));
  ZedgeStreamW(reinterpret_cast<wchar_t*>(valid.data()), kSystem, kSave, kStreamMemory, Z_DEFAULT, kResultStream, &id,
               &size);
  zav_test::SetDirectPath(false);
  // The first edgel's x, stored as its eight bytes, becomes NaN.
  std::vector<unsigned char> block = valid;
  const double nan = std::nan("");
  auto at = std::search(block.begin(), block.end(), reinterpret_cast<const unsigned char*>(&xs[0]),
                        reinterpret_cast<const unsigned char*>(&xs[0]) + 8);
  ASSERT_NE(at, block.end());
  std::memcpy(&*at, &nan, 8);
  WriteFileText(path_, std::string(block.begin(), block.end()));
  // A load goes over a context (the checks take no other object).
  const int64_t target = NewContext();
  wchar_t* memory = reinterpret_cast<wchar_t*>(block.data());
  for (const CallPath& p : kCallPaths) {
    SCOPED_TRACE(p.what);
    const auto refused = [&] {
      return ReportedOnce(31003, L"Operation error.", L"Cannot restore the edge extractor context.");
    };
    TakePath(p);
    int64_t restored = 77;
    EXPECT_EQ(ZedgeRestoreW(path_.c_str(), kSystem, kResultStream, &restored), 0);
    EXPECT_EQ(restored, 0);
    EXPECT_TRUE(refused()) << "file restore";
    for (const int64_t type : {kStreamMemory, kStreamFile}) {
      TakePath(p);
      restored = 77;
      ZedgeStreamW(type == kStreamFile ? path_.data() : memory, kSystem, kRestore, type, Z_DEFAULT, kResultStream,
                   &restored, nullptr);
      EXPECT_EQ(restored, 0);
      EXPECT_TRUE(refused()) << "stream restore " << type;
      TakePath(p);
      int64_t loaded = target;
      ZedgeStreamW(type == kStreamFile ? path_.data() : memory, kSystem, kLoad, type, Z_DEFAULT, kResultStream,
                   &loaded, nullptr);
      EXPECT_EQ(loaded, target);
      EXPECT_TRUE(refused()) << "stream load " << type;
      EXPECT_EQ(ZavObjectInquire(target, ZAV_INQ_OBJECT_TYPE, nullptr), 0x28000001) << "still the context";
    }
  }
  zav_test::SetMarshalling(false);
  // The stream as saved, with its number, restores.
  int64_t restored = 0;
  ZedgeStreamW(reinterpret_cast<wchar_t*>(valid.data()), kSystem, kRestore, kStreamMemory, Z_DEFAULT, kResultStream,
               &restored, nullptr);
  owned_.push_back(restored);
  EXPECT_NE(restored, 0);
  EXPECT_EQ(EdgeCount(restored), 1.0);
}

// A drawing of a result that holds a coordinate that is not a number (no export makes one;
// the test puts it there) is refused on every path with a report that says so: the old
// file stays, a block gets nothing, and the size inquiry answers 0.
TEST_F(Persistence, ADrawingOfANonFiniteCoordinateIsRefusedAndSaysWhy) {
  const int64_t result = NewResult();
  TwoEdges(result);
  EdgeResult& held = *static_cast<EdgeResult*>(ZavObjectAddress(nullptr, result));
  EdgeRecord& edge = GetLiveEdge(held.edge_set->pool, 1);
  edge.pixel_edgels[1].y = HUGE_VAL;
  (*edge.world_edgels)[1].y = HUGE_VAL;
  const std::wstring why = L"The result holds an edgel coordinate that is not a finite number.";
  for (const CallPath& p : kCallPaths) {
    SCOPED_TRACE(p.what);
    WriteFileText(path_, "old drawing");
    TakePath(p);
    ZedgeSaveW(path_.c_str(), result, Z_DEFAULT);
    EXPECT_TRUE(ReportedOnce(31004, L"File error.", why)) << "save";
    TakePath(p);
    int64_t id = result, size = -1;
    ZedgeStreamW(path_.data(), kSystem, kSave, kStreamFile, Z_DEFAULT, 209, &id, &size);
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(ReportedOnce(31004, L"File error.", why)) << "stream save to a file";
    EXPECT_EQ(FileText(path_), "old drawing");
    TakePath(p);
    size = -1;
    ZedgeStreamW(nullptr, kSystem, kSize, kStreamMemory, Z_DEFAULT, 209, &id, &size);
    EXPECT_EQ(size, 0);
  }
  // On memory nothing of the drawing reaches the block on any path. (On a record the block
  // is sized by the size inquiry, whose 0 reads as a missing block and is refused as one.)
  for (const CallPath& p : kCallPaths) {
    SCOPED_TRACE(p.what);
    TakePath(p);
    std::vector<char> block(4096, '#');
    int64_t id = result, size = -1;
    ZedgeStreamW(reinterpret_cast<wchar_t*>(block.data()), kSystem, kSave, kStreamMemory, Z_DEFAULT, 209, &id, &size);
    EXPECT_EQ(block, std::vector<char>(4096, '#'));
    EXPECT_LE(size, 0);
    if (p.direct) {
      EXPECT_TRUE(ReportedOnce(31004, L"File error.", why));
    }
  }
  zav_test::SetDirectPath(false);
  zav_test::SetMarshalling(false);
}

}  // namespace
