// Environment settings with the registry's folder overrides, the framework settings'
// lookup order, and the process identity.
#include "framework/environment_lookup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <optional>

#include "framework/registry_key.h"
#include "registry_files.h"

namespace {

namespace fs = std::filesystem;

// Path below the hive root, used for both the machine's and the user's settings.
constexpr const char* kDebugKey = "Software\\Korvane\\Korvane Imaging Library\\Runtime\\Settings\\Debug";

// Environment variables set for one test and put back afterwards.
class EnvironmentLookup : public ::testing::Test {
 protected:
  // Clears the variables so that values from the developer's shell can't answer a lookup. A test
  // that sets another variable must add it to this list, or it leaks into later tests.
  void SetUp() override {
    for (const char* name : {"TEMP", "TRACEFOLDER", "ZAV_PATH", "ZAV_PATH64", "ZEDGE_EMPTY", "Zedge_Mixed"}) {
      const char* value = std::getenv(name);
      // Copied before unsetenv, which may invalidate the pointer. The optional keeps an unset
      // variable apart from an empty one, so TearDown can restore either.
      saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
    // A real folder, because a folder setting counts only if its folder exists.
    existing_ = files_.root() / "existing";
    fs::create_directories(existing_);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  // Framework settings under HKEY_LOCAL_MACHINE (machine) or HKEY_CURRENT_USER (user).
  void Settings(const std::string& machine, const std::string& user) {
    // An empty argument skips that hive, so whatever an earlier call wrote there stays. The text
    // holds registry lines such as "Name"="value" and may open further sections.
    if (!machine.empty())
      RegistryFiles::Write(files_.MachineFile(), "[HKEY_LOCAL_MACHINE\\" + std::string(kDebugKey) + "]\n" + machine);
    if (!user.empty())
      RegistryFiles::Write(files_.UserFile(), "[HKEY_CURRENT_USER\\" + std::string(kDebugKey) + "]\n" + user);
  }
  std::string Existing() const { return existing_.string(); }

  RegistryFiles files_;
  fs::path existing_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

std::wstring Lookup(const wchar_t* name, bool* found) {
  // The preset text shows whether a failed lookup left the result alone.
  FrameworkString result(L"unchanged");
  *found = GetEnvironmentSetting(result, FrameworkString(name));
  return result.wide();
}

// Widens byte by byte, which is right for ASCII paths only.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

TEST_F(EnvironmentLookup, FolderSettingsOverrideTheVariablesOnlyWhenTheFolderExists) {
  setenv("TEMP", "/from/environment", 1);
  bool found = false;
  Settings("\"TempFolder\"=\"" + Existing() + "\"\n", "");
  EXPECT_EQ(Lookup(L"temp", &found), Wide(Existing()));
  EXPECT_TRUE(found);
  EXPECT_EQ(Lookup(L"TeMp", &found), Wide(Existing()));
  // The folder is missing, so the registry value is passed over and the variable answers.
  Settings("\"TempFolder\"=\"" + Existing() + "/missing\"\n", "");
  EXPECT_EQ(Lookup(L"TEMP", &found), L"/from/environment");
  // Neither "TraceFolder" nor the variable: the temporary folder's lookup.
  EXPECT_EQ(Lookup(L"TRACEFOLDER", &found), L"/from/environment");
  EXPECT_TRUE(found);
  Settings("\"TempFolder\"=\"" + Existing() + "\"\n", "");
  // With no trace setting of its own, the lookup takes the whole TEMP route, registry override
  // included.
  EXPECT_EQ(Lookup(L"tracefolder", &found), Wide(Existing()));
  Settings("\"TraceFolder\"=\"" + Existing() + "\"\n", "");
  // Set to show that an existing registry folder wins over the variable of the same name.
  setenv("TRACEFOLDER", "/trace/variable", 1);
  EXPECT_EQ(Lookup(L"TRACEFOLDER", &found), Wide(Existing()));
  // A number is no folder.
  Settings("\"TraceFolder\"=dword:00000001\n", "");
  EXPECT_EQ(Lookup(L"TRACEFOLDER", &found), L"/trace/variable");
}

TEST_F(EnvironmentLookup, VariablesAnswerByNameInAnyCase) {
  setenv("ZAV_PATH", "/short", 1);
  setenv("ZEDGE_EMPTY", "", 1);
  // POSIX names are case-sensitive, so a plain getenv for "zedge_mixed" would miss this one.
  setenv("Zedge_Mixed", "mixed", 1);
  struct Case {
    const wchar_t* name;
    bool found;
    const wchar_t* value;
  };
  // Holds while ZAV_PATH64 is unset. TRACEFOLDER fails because TEMP, its fallback, is unset too.
  const Case before[] = {
      {L"ZAV_PATH", true, L"/short"},        {L"ZEDGE_EMPTY", true, L""},  // present, also when empty
      {L"zedge_mixed", true, L"mixed"},      {L"ZEDGE_ABSENT", false, L"unchanged"},
      {L"TRACEFOLDER", false, L"unchanged"},
  };
  for (const auto& c : before) {
    bool found = false;
    EXPECT_EQ(Lookup(c.name, &found), c.value) << c.name;
    EXPECT_EQ(found, c.found) << c.name;
  }
  // Once present, ZAV_PATH64 answers for ZAV_PATH, though "/short" is still set.
  setenv("ZAV_PATH64", "/long", 1);
  bool found = false;
  EXPECT_EQ(Lookup(L"zav_path", &found), L"/long");
}

TEST_F(EnvironmentLookup, FrameworkSettingsReadTheUserFirstThenTheMachine) {
  // "Both" is in the two hives to show which is read first. The machine text also opens a subkey,
  // which the test reaches through a backslash in the setting's name.
  Settings("\"Both\"=\"machine\"\n\"OnlyMachine\"=qword:0000000000000007\n[HKEY_LOCAL_MACHINE\\" +
               std::string(kDebugKey) + "\\Sub]\n\"Deep\"=\"below\"\n",
           "\"Both\"=\"user\"\n\"Number\"=dword:00000001\n");
  FrameworkString text;
  EXPECT_TRUE(ReadFrameworkSetting(FrameworkString(L"Both"), text));
  EXPECT_EQ(text.wide(), L"user");
  uint64_t number = 0;
  EXPECT_TRUE(ReadFrameworkSetting(FrameworkString(L"OnlyMachine"), number));
  EXPECT_EQ(number, 7u);
  // A 32-bit number read as a 64-bit one fails in both places.
  EXPECT_FALSE(ReadFrameworkSetting(FrameworkString(L"Number"), number));
  EXPECT_TRUE(ReadFrameworkSetting(FrameworkString(L"Sub\\Deep"), text));
  EXPECT_EQ(text.wide(), L"below");
  EXPECT_FALSE(ReadFrameworkSetting(FrameworkString(L"Missing"), text));
}

TEST(CommandLine, ArgumentsFollowTheProgram) {
  struct Case {
    const wchar_t* line;
    const wchar_t* arguments;
  };
  // A quoted program name ends at its closing quote, so its spaces don't split it. Outer blanks
  // go, but those between arguments stay, as in "a  b". Without a closing quote the whole line
  // comes back.
  const Case cases[] = {
      {L"\"C:\\Program Files\\x.exe\" -x 1", L"-x 1"}, {L"prog", L""}, {L"  prog   a  b  ", L"a  b"},
      {L"\"no closing quote", L"\"no closing quote"},  {L"", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CommandLineArguments(FrameworkString(c.line)).wide(), c.arguments) << c.line;
  }
}

TEST(ProcessIdentity, StartTimeAndNamesOfThisProcess) {
  // 11644473600 s lie between 1601 and 1970.
  EXPECT_EQ(SecondsSince1970(116444736000000000ull), 0);
  // The input counts 100 ns ticks, 10000000 to the second. The extra 9999999 is one tick short of
  // a second and must be dropped, not rounded up.
  EXPECT_EQ(SecondsSince1970(116444736000000000ull + 315626635ull * 10000000ull + 9999999ull), 315626635);
  uint32_t id = 0;
  FrameworkString folder;
  FrameworkString file(L"unchanged");
  int64_t start = 0;
  GetProcessIdentity(&id, &folder, &file, nullptr, &start);
  EXPECT_EQ(id, static_cast<uint32_t>(getpid()));
  // Ties the test to the name of its executable; renaming the test program breaks it.
  EXPECT_EQ(file.wide(), L"framework_tests");
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.units().back(), u'/');
  EXPECT_TRUE(folder.FolderExists());
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  EXPECT_LE(start, now);
  // Allows an hour between process start and this check, so a run held longer, say in a debugger,
  // fails here.
  EXPECT_GT(start, now - 3600);
  // Every output is optional, and passing none must not crash.
  GetProcessIdentity(nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace
