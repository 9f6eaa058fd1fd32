// The settings store: the defaults table, the registry readers below the machine-wide
// "Controls" key, look-ups and their defaults, and the process-wide store.
#include "framework/settings_store.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "platform/testing/zav_test_control.h"
#include "registry_files.h"

namespace {

// Each doubled backslash is one separator in the key path. Expand() puts this path between the
// root key and a section's own name.
constexpr const char* kControls = "Software\\Korvane\\Korvane Imaging Library\\Runtime\\Controls";

// Each test works on the registry files behind files_. A store reads them while it is being built,
// so Machine() or User() has to run before the store is constructed.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override { zav_test::ResetPlatform(); }
  // The shared store outlives a test body, so it is freed here. Otherwise the next test would find
  // a store built from the previous test's registry.
  void TearDown() override { FreeSharedSettingsStore(); }
  // Keys below the machine-wide "Controls": "[Section]" lines name a section's key.
  void Machine(const std::string& body) {
    RegistryFiles::Write(files_.MachineFile(), Expand("HKEY_LOCAL_MACHINE", body));
  }
  void User(const std::string& body) { RegistryFiles::Write(files_.UserFile(), Expand("HKEY_CURRENT_USER", body)); }
  // Copies the body and inserts the root and the Controls path after each '['. With
  // HKEY_LOCAL_MACHINE, "[Debug]" becomes "[HKEY_LOCAL_MACHINE\Software\...\Controls\Debug]". The
  // insertion looks at nothing but the character, so a '[' inside a value would be expanded too.
  static std::string Expand(const std::string& root, const std::string& body) {
    std::string out;
    for (size_t i = 0; i < body.size(); ++i) {
      out += body[i];
      if (body[i] == '[') out += root + "\\" + kControls + "\\";
    }
    return out;
  }
  RegistryFiles files_;
};

// The default is 1 unless a test passes another. Registry values in these tests are therefore
// mostly 0, 2 or 3, so that a value found differs from a default returned.
int32_t Get(const SettingsStore& store, int32_t section, const wchar_t* name, int32_t default_value = 1) {
  return GetSettingInt(store, section, FrameworkString(name), default_value);
}

// No registry file is written here, so what the store holds comes from the defaults table alone.
TEST_F(Settings, DefaultsTableDeclaresEverySectionInOrderWithNothingSet) {
  const SettingsStore store;
  struct Section {
    const wchar_t* name;
    size_t count;
  };
  // Counted from the table's listing.
  const Section sections[] = {
      {L"DirectX", 18},
      {L"Debug", 40},
      {L"General", 105},
      {L"Display", 249},
      {L"GPU", 8},
      {L"TransferHostHost", 11},
      {L"TransferHostVideo", 11},
      {L"TransferVideoHost", 11},
      {L"TransferVideoVideo", 11},
      {L"unused", 1},
      {L"TransferRemoteHostRemoteHost", 10},
      {L"GrabC", 5},
      {L"Linux", 18},
      {L"unused", 1},
      {L"DistributedZAV", 51},
      {L"MP", 17},
      {L"Driver", 13},
      {L"AutoUpdate", 13},
      {L"ZAVConfig", 18},
      {L"ZAVDig", 5},
      {L"DirectShow", 1},
      {L"3DDisplay", 4},
      {L"WatchDogManager", 4},
      {L"FirmwareUpdater", 1},
  };
  // Fatal on purpose: the loop below indexes store.sections with positions from this list, and a
  // shorter store would be read past its end.
  ASSERT_EQ(store.sections.size(), std::size(sections));
  for (size_t i = 0; i < std::size(sections); ++i) {
    EXPECT_EQ(store.sections[i].name.wide(), sections[i].name) << i;
    EXPECT_EQ(store.sections[i].values.size(), sections[i].count) << sections[i].name;
    // A declared entry exists without the set bit. Look-ups depend on the difference: a declared
    // but unset name gives the caller's default.
    for (const SettingValue* value : store.sections[i].values) EXPECT_EQ(value->flags & kSettingIsSet, 0u);
  }
  struct Spot {
    size_t section;
    size_t index;
    const wchar_t* name;
  };
  // Section and index both count from 0. Several spots are the last of their section, such as
  // index 104 of the 105 in General and 248 of the 249 in Display, so an entry missing further up
  // would shift them.
  const Spot spots[] = {
      {2, 26, L"UseInteractiveDialogs"},  {2, 101, L"CheckLineThicknessInHlvlDraw"},
      {2, 0, L"AcceleratedCalls"},        {2, 104, L"PNGDefaultCompressionLevel"},
      {1, 4, L"TraceCategories_1"},       {1, 18, L"TraceCategories_15"},
      {1, 19, L"FlushInFileAtEachTrace"}, {3, 248, L"WinCEInteractiveDesktop"},
      {21, 2, L"opengltestTimeoutLimit"}, {23, 0, L"UpdateWithoutReboot"},
  };
  for (const auto& spot : spots) {
    EXPECT_EQ(store.sections[spot.section].values[spot.index]->name.wide(), spot.name);
  }
  EXPECT_EQ(FindSection(store, FrameworkString(L"General")), kGeneralSection);
  EXPECT_EQ(FindSection(store, FrameworkString(L"general")), -1);  // section names are exact
  // Two sections carry this name, at positions 9 and 13; the search answers with the first.
  EXPECT_EQ(FindSection(store, FrameworkString(L"unused")), 9);
  EXPECT_EQ(SectionName(store, 3).wide(), L"Display");
  EXPECT_TRUE(SectionName(store, -1).empty());
  // The 24 sections have positions 0 to 23, so 24 is the first one past the end.
  EXPECT_TRUE(SectionName(store, 24).empty());
}

// The store takes a value if its type is a 32-bit number and it has four bytes. Key and value
// names match in any case here, although FindSection() compares section names exactly.
TEST_F(Settings, MachineRegistryValuesAnswerOnlyAsThirtyTwoBitNumbers) {
  struct Case {
    const char* what;
    bool in_user_file;
    std::string body;
    int32_t answer;
  };
  // An answer of 1 means that the default came back. "Three bytes" uses hex(4), the type number of
  // a dword, so its type fits and its length alone rules it out.
  const Case cases[] = {
      {"no Controls key", false, "", 1},
      {"a Controls key without General", false, "[Debug]\n\"FirstId\"=dword:00000005\n", 1},
      {"zero", false, "[General]\n\"UseInteractiveDialogs\"=dword:00000000\n", 0},
      {"name in another case", false, "[General]\n\"useinteractivedialogs\"=dword:00000000\n", 0},
      {"key in another case", false, "[general]\n\"UseInteractiveDialogs\"=dword:00000000\n", 0},
      {"all bits", false, "[General]\n\"UseInteractiveDialogs\"=dword:ffffffff\n", -1},
      {"a string", false, "[General]\n\"UseInteractiveDialogs\"=\"0\"\n", 1},
      {"binary data", false, "[General]\n\"UseInteractiveDialogs\"=hex:00,00,00,00\n", 1},
      {"a 64-bit number", false, "[General]\n\"UseInteractiveDialogs\"=qword:0\n", 1},
      {"three bytes", false, "[General]\n\"UseInteractiveDialogs\"=hex(4):00,00,00\n", 1},
      {"another section", false, "[Display]\n\"UseInteractiveDialogs\"=dword:00000000\n", 1},
      // The store reads the machine-wide key only.
      {"the user's key", true, "[General]\n\"UseInteractiveDialogs\"=dword:00000000\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both files go before each case, since a value left by the previous one could answer for a
    // case that writes nothing or writes to the other file.
    std::filesystem::remove(files_.MachineFile());
    std::filesystem::remove(files_.UserFile());
    if (!c.body.empty()) c.in_user_file ? User(c.body) : Machine(c.body);
    const SettingsStore store;
    EXPECT_EQ(Get(store, kGeneralSection, L"UseInteractiveDialogs"), c.answer);
    // Asking again with default 9 proves where an answer came from: a default of 1 turns into 9,
    // while a stored 0 or -1 stays as it is.
    EXPECT_EQ(Get(store, kGeneralSection, L"UseInteractiveDialogs", 9), c.answer == 1 ? 9 : c.answer);
  }
  EXPECT_TRUE(zav_test::Errors().empty());
}

// Four ways to miss: a section outside 0 to 23, an empty name, a name present in the registry but
// not in the table, and a declared name without a registry value.
TEST_F(Settings, LookupsOutsideTheDeclaredEntriesAnswerTheDefault) {
  Machine("[General]\n\"CheckLineThicknessInHlvlDraw\"=dword:00000000\n\"Undeclared\"=dword:00000003\n");
  const SettingsStore store;
  EXPECT_EQ(Get(store, kGeneralSection, L"CheckLineThicknessInHlvlDraw"), 0);
  for (int32_t section : {-1, 24, 10000}) EXPECT_EQ(Get(store, section, L"CheckLineThicknessInHlvlDraw", 5), 5);
  EXPECT_EQ(Get(store, kGeneralSection, L"", 5), 5);
  EXPECT_EQ(Get(store, kGeneralSection, L"Undeclared", 5), 5);
  EXPECT_EQ(Get(store, kGeneralSection, L"AcceleratedCalls", 5), 5);
}

TEST_F(Settings, AssignedValuesSetOrAddEntries) {
  SettingsStore store;
  // The answer tells whether an entry was added, not whether the value was stored. "usemmx"
  // matches the declared UseMMX in another case, so the value is set and the answer is false.
  EXPECT_FALSE(SetSettingValue(store, kGeneralSection, FrameworkString(L"usemmx"), 4));
  EXPECT_EQ(Get(store, kGeneralSection, L"UseMMX"), 4);
  EXPECT_TRUE(SetSettingValue(store, kGeneralSection, FrameworkString(L"Mine"), 6));
  // General declares 105 entries; "Mine" is the 106th.
  EXPECT_EQ(store.sections[2].values.size(), 106u);
  EXPECT_EQ(Get(store, kGeneralSection, L"MINE"), 6);
  // A refused call answers false as well, here for an empty name and below for a section that does
  // not exist. A caller cannot tell a refusal from an update by the answer.
  EXPECT_FALSE(SetSettingValue(store, kGeneralSection, FrameworkString(L""), 6));
  EXPECT_FALSE(SetSettingValue(store, 24, FrameworkString(L"Mine"), 6));
  int32_t position = 0;
  // An unknown section is appended behind the declared ones, so its position is 24. The variable
  // starts at 0 to show that the call fills it in.
  EXPECT_TRUE(SetSettingInSection(store, FrameworkString(L"Extra"), FrameworkString(L"One"), 1, position));
  EXPECT_EQ(position, 24);
  EXPECT_EQ(FindSection(store, FrameworkString(L"Extra")), 24);
  EXPECT_EQ(Get(store, 24, L"one", 0), 1);
}

TEST_F(Settings, EnumerateAllModeAddsWhatTheTableDoesNotDeclare) {
  Machine(
      "[General]\n\"UseInteractiveDialogs\"=dword:00000000\n\"Undeclared\"=dword:00000003\n"
      "[Mine]\n\"First\"=dword:00000001\n\"Second\"=dword:00000002\n"
      "[Empty]\n");
  // Without the enumerate-all argument the undeclared value and section are ignored, and they do
  // not make ReadKnownSettings() fail.
  SettingsStore known;
  EXPECT_EQ(Get(known, kGeneralSection, L"Undeclared", 5), 5);
  EXPECT_EQ(FindSection(known, FrameworkString(L"Mine")), -1);
  EXPECT_TRUE(ReadKnownSettings(known));

  SettingsStore all(true);
  EXPECT_EQ(all.enumerate_all, 1);
  EXPECT_EQ(Get(all, kGeneralSection, L"UseInteractiveDialogs"), 0);
  EXPECT_EQ(Get(all, kGeneralSection, L"Undeclared", 5), 3);
  const int32_t mine = FindSection(all, FrameworkString(L"Mine"));
  // Undeclared sections follow the 24 declared ones, so the first gets position 24.
  EXPECT_EQ(mine, 24);
  EXPECT_EQ(Get(all, mine, L"First", 0), 1);
  EXPECT_EQ(Get(all, mine, L"Second", 0), 2);
  // A key without values makes no section.
  EXPECT_EQ(FindSection(all, FrameworkString(L"Empty")), -1);
  EXPECT_TRUE(ReadAllSettings(all));
  // A value that is not a 32-bit number makes the reader's answer false; the rest is read.
  Machine("[General]\n\"UseMMX\"=\"text\"\n\"UseSSE\"=dword:00000002\n");
  SettingsStore mixed(true);
  EXPECT_EQ(Get(mixed, kGeneralSection, L"UseSSE"), 2);
  EXPECT_FALSE(ReadAllSettings(mixed));
  // UseMMX is a declared name, so its text value spoils the answer of this reader too.
  EXPECT_FALSE(ReadKnownSettings(mixed));
}

// Compares the file's content before and after, with both kinds of store and an opened key in
// between.
TEST_F(Settings, BuildingAndDestroyingAStoreWritesNothing) {
  Machine("[General]\n\"UseInteractiveDialogs\"=dword:00000000\n");
  const std::string before = RegistryFiles::Read(files_.MachineFile());
  {
    SettingsStore known;
    SettingsStore all(true);
    RegistryKey key;
    EXPECT_TRUE(OpenSettingsKey(known, key, false));
  }
  EXPECT_EQ(RegistryFiles::Read(files_.MachineFile()), before);
  EXPECT_FALSE(std::filesystem::exists(files_.UserFile()));
  std::filesystem::remove(files_.MachineFile());
  SettingsStore store;
  RegistryKey key;
  // With false as the last argument a missing key is reported by the answer and not created; the
  // check below confirms that no file appeared.
  EXPECT_FALSE(OpenSettingsKey(store, key, false));
  EXPECT_FALSE(std::filesystem::exists(files_.MachineFile()));
}

TEST_F(Settings, UnusableRegistryFilesGiveTheDefaultsAndOneReport) {
  struct Case {
    const char* what;
    bool directory;
  };
  for (const Case c : {Case{"unparseable", false}, Case{"directory", true}}) {
    SCOPED_TRACE(c.what);
    zav_test::ResetPlatform();
    // The path may hold a file from the first case, which would keep create_directories() from
    // making a directory there.
    std::filesystem::remove_all(files_.MachineFile());
    if (c.directory) {
      std::filesystem::create_directories(files_.MachineFile());
    } else {
      // A bare 0 is neither a quoted string nor a dword: or hex: value, so the file cannot be
      // parsed.
      RegistryFiles::Write(files_.MachineFile(),
                           Expand("HKEY_LOCAL_MACHINE", "[General]\n\"UseInteractiveDialogs\"=0\n"));
    }
    // Three stores meet the same unusable file, and the count below expects one report for the
    // three together.
    for (int round = 0; round < 3; ++round) {
      const SettingsStore store;
      EXPECT_EQ(Get(store, kGeneralSection, L"UseInteractiveDialogs"), 1);
    }
    EXPECT_EQ(zav_test::Errors().size(), 1u);
  }
}

TEST_F(Settings, ProcessWideStoreIsBuiltOnceForManyThreads) {
  Machine("[General]\n\"CheckLineThicknessInHlvlDraw\"=dword:00000000\n");
  constexpr int kThreads = 8;
  std::vector<SettingsStore*> seen(kThreads);
  std::vector<int32_t> answers(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index t is captured by value because the loop goes on changing it. Each thread writes to
    // its own elements of seen and answers, so these need no lock.
    threads.emplace_back([&, t] {
      seen[t] = CreateSharedSettingsStore(false);
      // The registry holds 0 and the default is 1, so a single look-up that missed the value would
      // lift the sum above 0.
      for (int i = 0; i < 100; ++i) answers[t] += Get(*seen[t], kGeneralSection, L"CheckLineThicknessInHlvlDraw");
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(std::set<SettingsStore*>(seen.begin(), seen.end()).size(), 1u);
  EXPECT_EQ(SharedSettingsStore(), seen[0]);
  for (int32_t answer : answers) EXPECT_EQ(answer, 0);
  FreeSharedSettingsStore();
  EXPECT_EQ(SharedSettingsStore(), nullptr);
  // Freeing again with no store left must be harmless, since TearDown() does so after tests that
  // never built one.
  FreeSharedSettingsStore();
  // A new one reads the registry as it is now.
  Machine("[General]\n\"CheckLineThicknessInHlvlDraw\"=dword:00000002\n");
  EXPECT_EQ(Get(*CreateSharedSettingsStore(false), kGeneralSection, L"CheckLineThicknessInHlvlDraw"), 2);
}

}  // namespace
