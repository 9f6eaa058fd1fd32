// A file written beside its target: put in place only when finished with success, with
// the old file's permissions, through links, and never over a file that may not be written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/replacing_file.h"

namespace {

namespace fs = std::filesystem;

class ReplacingFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("zedge_replacing_" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(folder_);
  }
  static void Put(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
  static std::string Text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Writes the text through a replacing file and finishes it with `keep`.
  static bool Save(const fs::path& target, const std::string& text, bool keep) {
    ReplacingFile file;
    std::FILE* f = file.Open(target.string());
    if (f == nullptr) return false;
    std::fputs(text.c_str(), f);
    return file.Finish(keep);
  }
  size_t Entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(folder_), {})); }
  fs::path folder_;
};

TEST_F(ReplacingFileTest, TheTargetChangesOnlyOnASuccessfulFinish) {
  const fs::path target = folder_ / "a.txt";
  EXPECT_TRUE(Save(target, "first", true));
  EXPECT_EQ(Text(target), "first");
  EXPECT_FALSE(Save(target, "second", false));
  EXPECT_EQ(Text(target), "first");
  {
    // Left open: discarded with the object.
    ReplacingFile abandoned;
    ASSERT_NE(abandoned.Open(target.string()), nullptr);
  }
  EXPECT_EQ(Text(target), "first");
  EXPECT_EQ(Entries(), 1u) << "no temporary file left";
  EXPECT_FALSE(Save(folder_ / "never.txt", "x", false));
  EXPECT_FALSE(fs::exists(folder_ / "never.txt"));
}

TEST_F(ReplacingFileTest, PermissionsAndLinksOfTheOldFileAreKept) {
  const fs::path target = folder_ / "kept.txt";
  Put(target, "old");
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const fs::path link = folder_ / "link.txt";
  fs::create_symlink(target, link);
  EXPECT_TRUE(Save(link, "new", true));
  EXPECT_TRUE(fs::is_symlink(link)) << "the link stays a link";
  EXPECT_EQ(Text(target), "new");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Entries(), 2u);
}

// Run as a user whom permissions bind (the superuser's child drops to "nobody"): the
// number of the first failed expectation, 0 when all held.
int ReadOnlyChecks(const fs::path& folder) {
  const fs::path locked_file = folder / "read_only.txt";
  std::ofstream(locked_file, std::ios::binary) << "old";
  fs::permissions(locked_file, fs::perms::owner_read);
  {
    ReplacingFile file;
    if (file.Open(locked_file.string()) != nullptr) return 1;  // a read-only file is not replaced
  }
  const fs::path inner = folder / "inner";
  fs::create_directories(inner);
  const fs::path writable = inner / "writable.txt";
  std::ofstream(writable, std::ios::binary) << "old";
  fs::permissions(inner, fs::perms::owner_read | fs::perms::owner_exec);
  {
    ReplacingFile file;
    std::FILE* f = file.Open(writable.string());
    if (f == nullptr) return 2;  // a writable file in a locked folder is written in place
    std::fputs("new", f);
    if (!file.Finish(true)) return 3;
    ReplacingFile fresh;
    if (fresh.Open((inner / "new.txt").string()) != nullptr) return 4;  // no new file in a locked folder
  }
  fs::permissions(inner, fs::perms::owner_all);
  std::ifstream in(writable, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return text == "new" ? 0 : 5;
}

TEST_F(ReplacingFileTest, AFileThatMayNotBeWrittenIsNotReplacedAndALockedFolderIsWrittenInPlace) {
  if (geteuid() != 0) {
    EXPECT_EQ(ReadOnlyChecks(folder_), 0);
    return;
  }
  fs::permissions(folder_, fs::perms::all);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
    _exit(ReadOnlyChecks(folder_));
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "no unprivileged user to run as";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the number of the failed expectation";
}

}  // namespace
