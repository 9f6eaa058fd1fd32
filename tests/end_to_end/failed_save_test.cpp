// Saves that fail half-way (a file-size limit, a device that is always full) through every
// save export: the failure is reported, the file that was to be replaced keeps every byte,
// no temporary file is left beside it, and a device stays the device it was.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "end_to_end_support.h"
#include "stream_arguments.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

// Each save path first writes a good file in the parent process, then runs again over that file in
// a forked child whose file size is capped, and the parent compares bytes and folder entries
// afterwards. The second test points the same paths at a character device and checks that the
// device keeps its identity. Both work on the context and result that SetUp calculates, and judge
// a failed save by the platform's error list, which is reset just before that save.
constexpr int64_t kFileError = 31004;
// Smaller than every file saved here, so that each save fails part-way.
constexpr rlim_t kFileSizeLimit = 1000;

std::vector<char> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One match is enough, so other errors reported beside 31004 do not change the answer.
bool ReportedFileError() {
  for (const auto& e : zav_test::Errors())
    if (e.code == kFileError) return true;
  return false;
}

struct SavePath {
  const char* what;
  // Saves the context (k) or the result (r) to the named file.
  void (*save)(const char* name, int64_t k, int64_t r);
};

const SavePath kSavePaths[] = {
    {"context, ZedgeSaveA", [](const char* name, int64_t k, int64_t) { ZedgeSaveA(name, k, Z_DEFAULT); }},
    {"context, ZedgeStreamA",
     [](const char* name, int64_t k, int64_t) {
       int64_t id = k;
       ZedgeStreamA(const_cast<char*>(name), kSystem, kSave, kStreamFile, Z_DEFAULT, Z_DEFAULT, &id, nullptr);
     }},
    {"result stream, ZedgeSaveA", [](const char* name, int64_t, int64_t r) { ZedgeSaveA(name, r, kResultFlag); }},
    {"result stream, ZedgeStreamA",
     [](const char* name, int64_t, int64_t r) {
       int64_t id = r;
       ZedgeStreamA(const_cast<char*>(name), kSystem, kSave, kStreamFile, Z_DEFAULT, kResultFlag, &id, nullptr);
     }},
    {"DXF drawing, ZedgeSaveA", [](const char* name, int64_t, int64_t r) { ZedgeSaveA(name, r, Z_DEFAULT); }},
    {"DXF drawing, ZedgeStreamA",
     [](const char* name, int64_t, int64_t r) {
       int64_t id = r;
       ZedgeStreamA(const_cast<char*>(name), kSystem, kSave, kStreamFile, Z_DEFAULT, 209, &id, nullptr);
     }},
};

class FailedSaveTest : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    // The process id keeps test processes that run at the same time apart; the removal that
    // follows clears what an earlier process with the same id may have left.
    folder_ = fs::temp_directory_path() / ("zedge_failed_save_" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    context_ = NewContext();
    ZedgeControlDouble(context_, Z_ALL_FEATURES, Z_ENABLE);
    result_ = NewResult();
    ZedgeControlDouble(result_, Z_RESULT_SAVE_INTERMEDIATE, Z_ENABLE);
    const ZavId image = NewImage(scenes::DemoScene(96, 80));
    ZedgeCalculate(context_, static_cast<int64_t>(image), 0, 0, 0, result_, Z_DEFAULT);
    // Drops whatever the preparation reported, so the tests start from an empty error list. Each
    // reset in these tests is followed by ChooseCallPath; keep the two together and in this order.
    zav_test::ResetPlatform();
    ChooseCallPath();
  }
  void TearDown() override {
    fs::remove_all(folder_);
    EndToEndTest::TearDown();
  }
  // The empty braces give the end iterator, so this counts the direct entries of the folder, not
  // those of subfolders.
  size_t FolderEntries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(folder_), {})); }

  fs::path folder_;
  int64_t context_ = 0;
  int64_t result_ = 0;
};

TEST_P(FailedSaveTest, AFileSizeLimitLeavesTheOldFileWhole) {
  for (const SavePath& path : kSavePaths) {
    SCOPED_TRACE(path.what);
    const fs::path file = folder_ / "saved.bin";
    // This save has no limit: it proves that the path works and makes the file the child will try
    // to replace.
    path.save(file.c_str(), context_, result_);
    ASSERT_TRUE(zav_test::Errors().empty()) << ReportedErrors();
    const std::vector<char> before = ReadBytes(file);
    // A file of 1000 bytes or less would be saved whole in the child, and no failure would be
    // tested.
    ASSERT_GT(before.size(), kFileSizeLimit) << "the save must outgrow the limit";
    // Taken after the good save, so saved.bin itself is counted; a temporary file left by the
    // child would raise the number.
    const size_t entries = FolderEntries();
    // In a child whose files may not grow past the limit, the save fails part-way.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // By default SIGXFSZ ends the process. When it is ignored, the write past the limit fails
      // with an error instead, which the save can report.
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{kFileSizeLimit, kFileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
      zav_test::ResetPlatform();
      ChooseCallPath();
      path.save(file.c_str(), context_, result_);
      // Leaves without running the parent's exit handlers or the fixture's TearDown, which would
      // delete the folder the parent still has to inspect. The exit status carries the verdict.
      _exit(ReportedFileError() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit status to read, so it fails here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed save was reported as 31004";
    EXPECT_EQ(ReadBytes(file), before) << "the old file changed";
    EXPECT_EQ(FolderEntries(), entries) << "a temporary file was left behind";
    // The next save path must start without an old file, or its first save would be a replacement
    // too.
    fs::remove(file);
  }
}

TEST_P(FailedSaveTest, AFullDeviceIsReportedAndStaysTheDevice) {
  if (!fs::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full";
  struct stat before {};
  ASSERT_EQ(stat("/dev/full", &before), 0);
  for (const SavePath& path : kSavePaths) {
    SCOPED_TRACE(path.what);
    zav_test::ResetPlatform();
    ChooseCallPath();
    path.save("/dev/full", context_, result_);
    EXPECT_TRUE(ReportedFileError()) << ReportedErrors();
    struct stat after {};
    ASSERT_EQ(stat("/dev/full", &after), 0);
    // A save that renamed a finished file over the device would leave a regular file; a node
    // created anew would show in the inode number even with the same device number.
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(after.st_ino, before.st_ino);
  }
}

INSTANTIATE_TEST_SUITE_P(CallPaths, FailedSaveTest, kAllCallPaths, PathName);

}  // namespace
