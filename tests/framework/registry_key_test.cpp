// Registry keys at the registry locations: opening by location and path, moving between
// keys, typed reads, writes below the current user only, enumeration and the process
// stamp of volatile keys.
#include "framework/registry_key.h"

#include <gtest/gtest.h>

#include "registry_files.h"

namespace {

// Content of the machine-wide file. The key X exists at three depths, so a move that ends at the
// wrong level still opens something and is caught by its path. Short has the type of a 32-bit
// number but only three bytes, and Binary has four bytes but another type, so type and size are
// tested apart.
constexpr const char* kMachineKeys =
    "[HKEY_LOCAL_MACHINE\\Software\\Korvane\\Korvane Imaging Library\\Runtime\\MyVolatileKey]\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\svc\\Parameters\\Sub]\n"
    "[HKEY_LOCAL_MACHINE\\A\\B\\X]\n"
    "[HKEY_LOCAL_MACHINE\\A\\X]\n"
    "[HKEY_LOCAL_MACHINE\\X]\n"
    "[HKEY_LOCAL_MACHINE\\Values]\n"
    "\"Number\"=dword:0000002a\n"
    "\"Short\"=hex(4):01,00,00\n"
    "\"Binary\"=hex:01,00,00,00\n"
    "\"Big\"=qword:0000000100000002\n"
    "\"Text\"=\"plain\"\n"
    "\"Expand\"=expand:\"%HOME%\\\\x\"\n"
    "\"Pair\"=multi:\"a\",\"b\"\n"
    "\"NoStrings\"=multi:\n"
    "\"Astral\"=multi:\"\xF0\x9F\x98\x80\",\"b\"\n";

class RegistryKeys : public ::testing::Test {
 protected:
  // The member files_ is constructed before this runs, so the folder variables already point into
  // the temporary folder when the file is written.
  void SetUp() override { RegistryFiles::Write(files_.MachineFile(), kMachineKeys); }
  RegistryFiles files_;
};

// Gives an empty string for a key that is not open, which the tests use to see that a failed open
// left nothing behind.
std::wstring FullName(const RegistryKey& key) { return GetFullKeyName(key).wide(); }

TEST_F(RegistryKeys, LocationsAndPathsOpenTheirKeys) {
  // One unit above the limit of 255 for a single part of a path.
  const std::wstring long_part(256, L'k');
  struct Case {
    int64_t location;
    const wchar_t* sub_path;
    bool create;
    const wchar_t* full_name;  // null: the open fails
  };
  // Location 0 takes the root from the path itself, in either letter case, and names it in
  // capitals; a closing backslash is dropped. Location 15 puts Parameters after the first part, so
  // svc\Sub becomes svc\Parameters\Sub, and it needs that first part, while location 18 adds
  // nothing. The same path under location 1 opens without create and fails with it.
  const Case cases[] = {
      {0, L"hkey_local_machine\\Software", false, L"HKEY_LOCAL_MACHINE\\Software"},
      {0, L"HKEY_LOCAL_MACHINE\\A\\B\\", false, L"HKEY_LOCAL_MACHINE\\A\\B"},
      {0, L"HKEY_FOO\\X", false, nullptr},
      {0, L"Software", false, nullptr},
      {15, L"svc\\Sub", false, L"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\svc\\Parameters\\Sub"},
      {15, L"svc", false, L"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\svc\\Parameters"},
      {15, L"", false, nullptr},
      {18, L"svc", false, L"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\svc"},
      {1, L"", false, L"HKEY_LOCAL_MACHINE\\Software\\Korvane\\Korvane Imaging Library\\Runtime"},
      {1, L"MyVolatileKey", false,
       L"HKEY_LOCAL_MACHINE\\Software\\Korvane\\Korvane Imaging Library\\Runtime\\MyVolatileKey"},
      {1, L"MyVolatileKey", true, nullptr},  // a volatile-looking path is created only at volatile locations
      {1, L"Missing", false, nullptr},
      {5, L"", false, L"HKEY_LOCAL_MACHINE\\Software\\Korvane\\Korvane Imaging Library"},
      {7, L"", false, nullptr},  // not a location
      {24, L"", false, nullptr},
      {-1, L"", false, nullptr},
      {1, long_part.c_str(), false, nullptr},  // a key name part is at most 255 units
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.location << " " << std::wstring(c.sub_path).size());
    RegistryKey key;
    EXPECT_EQ(OpenRegistryPath(key, c.location, FrameworkString(c.sub_path), c.create), c.full_name != nullptr);
    EXPECT_EQ(FullName(key), c.full_name != nullptr ? c.full_name : L"");
  }
  // The current user's root is a root of its own and still named as the user's.
  RegistryKey user;
  // No user file has been written here, so the open succeeds only because create is true.
  ASSERT_TRUE(OpenRegistryPath(user, 2, FrameworkString(), true));
  EXPECT_TRUE(user.per_user_root);
  EXPECT_EQ(FullName(user), L"HKEY_CURRENT_USER\\Software\\Korvane\\Korvane Imaging Library\\Runtime");
  CloseRegistryKey(user);
  EXPECT_EQ(FullName(user), L"");
  // Closing must also clear the flag, or a key object used again for a machine key would still
  // pass as the user's.
  EXPECT_FALSE(user.per_user_root);
}

TEST_F(RegistryKeys, ChangeKeyMovesByRelativePaths) {
  struct Case {
    const wchar_t* start;  // below HKEY_LOCAL_MACHINE
    const wchar_t* relative;
    const wchar_t* path;  // null: the move fails and the key is closed
  };
  // A leading backslash starts from the root, and each .. drops one part: from A\B, ..\..\X goes
  // through A to the root and then to X. A lone backslash ends at the root with an empty path. An
  // empty move and a step above the root both fail.
  const Case cases[] = {
      {L"A\\B", L"..\\X", L"A\\X"}, {L"A\\B", L"\\X", L"X"},        {L"A\\B", L"..", L"A"},
      {L"A\\B", L"X", L"A\\B\\X"},  {L"A\\B", L"..\\..\\X", L"X"},  {L"A\\B", L"\\", L""},
      {L"A\\B", L"", nullptr},      {L"A\\B", L"Missing", nullptr}, {L"", L"..", nullptr},
  };
  for (const auto& c : cases) {
    RegistryKey key;
    ASSERT_TRUE(
        OpenRegistryPath(key, 0, FrameworkString((std::wstring(L"HKEY_LOCAL_MACHINE\\") + c.start).c_str()), false));
    EXPECT_EQ(ChangeKey(key, FrameworkString(c.relative)), c.path != nullptr) << c.start << " " << c.relative;
    if (c.path != nullptr) {
      EXPECT_EQ(key.path.wide(), c.path);
    } else {
      // A failed move does not stay at the old key, so a caller has to open again before going on.
      EXPECT_EQ(key.handle, 0);
    }
  }
  RegistryKey closed;
  EXPECT_FALSE(ChangeKey(closed, FrameworkString(L"X")));
}

TEST_F(RegistryKeys, TypedReadsTakeOnlyTheirKindAndSize) {
  RegistryKey key;
  ASSERT_TRUE(OpenRegistryPath(key, 0, FrameworkString(L"HKEY_LOCAL_MACHINE\\Values"), false));
  uint32_t number = 7;
  // The name is stored as Number, so the lookup ignores letter case; 0x2a is 42.
  EXPECT_TRUE(ReadDwordValue(key, FrameworkString(L"number"), number));
  EXPECT_EQ(number, 42u);
  // Short has too few bytes, Binary and Text have the wrong type, Big is a 64-bit number and
  // Missing does not exist.
  for (const wchar_t* refused : {L"Short", L"Binary", L"Big", L"Text", L"Missing"}) {
    number = 7;
    EXPECT_FALSE(ReadDwordValue(key, FrameworkString(refused), number)) << refused;
    // A refused read leaves the output alone, so callers can put a default there first.
    EXPECT_EQ(number, 7u);
  }
  uint64_t big = 0;
  EXPECT_TRUE(ReadQwordValue(key, FrameworkString(L"Big"), big));
  // The high half is 1 and the low half 2, so a read that kept only 32 bits would give 2.
  EXPECT_EQ(big, 0x100000002ull);
  EXPECT_FALSE(ReadQwordValue(key, FrameworkString(L"Number"), big));
  struct Case {
    const wchar_t* name;
    bool read;
    const wchar_t* text;
  };
  // A list reads back as one text with each string in angle brackets, and an empty list as a
  // single empty pair. An expandable text keeps %HOME% as written. Number and Binary are no text,
  // so the output keeps its earlier content.
  const Case texts[] = {
      {L"Text", true, L"plain"},    {L"Expand", true, L"%HOME%\\x"}, {L"Pair", true, L"<a> <b>"},
      {L"NoStrings", true, L"<>"},  {L"Number", false, L"kept"},     {L"Binary", false, L"kept"},
      {L"Missing", false, L"kept"},
      // U+1F600 is stored as two UTF-16 units and read back as one character.
      {L"Astral", true, L"<\U0001F600> <b>"},
  };
  for (const auto& c : texts) {
    FrameworkString text(L"kept");
    EXPECT_EQ(ReadStringValue(key, FrameworkString(c.name), text), c.read) << c.name;
    EXPECT_EQ(text.wide(), c.text) << c.name;
  }
  EXPECT_TRUE(ValueExists(key, FrameworkString(L"BINARY")));
  EXPECT_FALSE(ValueExists(key, FrameworkString(L"Missing")));
}

TEST_F(RegistryKeys, LargeValuesAreReadWholeAndTextWithoutItsEndStillEnds) {
  // 1500 characters (3002 bytes with the terminator), and 1100 characters stored without one.
  std::string bare;
  // 79,00 is the letter y as a little-endian UTF-16 unit, so the value has 2200 bytes and no zero
  // unit at its end.
  for (int i = 0; i < 1100; ++i) bare += i == 0 ? "79,00" : ",79,00";
  RegistryFiles::Write(files_.UserFile(), "[HKEY_CURRENT_USER\\Big]\n\"Long\"=\"" + std::string(1500, 'x') +
                                              "\"\n\"Bare\"=hex(1):" + bare + "\n");
  RegistryKey key;
  ASSERT_TRUE(OpenRegistryPath(key, 0, FrameworkString(L"HKEY_CURRENT_USER\\Big"), false));
  FrameworkString text;
  ASSERT_TRUE(ReadStringValue(key, FrameworkString(L"Long"), text));
  EXPECT_EQ(text.wide(), std::wstring(1500, L'x'));
  EXPECT_EQ(key.data_size, 3002u);
  ASSERT_TRUE(ReadStringValue(key, FrameworkString(L"Bare"), text));
  EXPECT_EQ(text.wide(), std::wstring(1100, L'y'));
}

TEST_F(RegistryKeys, WritesOnlyBelowTheCurrentUser) {
  // The whole file is compared, so a refused write that still rewrote or reordered it would be
  // noticed.
  const std::string machine_before = RegistryFiles::Read(files_.MachineFile());
  RegistryKey machine;
  ASSERT_TRUE(OpenRegistryPath(machine, 0, FrameworkString(L"HKEY_LOCAL_MACHINE\\Values"), false));
  const uint32_t one = 1;
  EXPECT_FALSE(WriteRegistryValue(machine, FrameworkString(L"Number"), kRegistryTypeDword, &one, 4));
  EXPECT_EQ(RegistryFiles::Read(files_.MachineFile()), machine_before);

  RegistryKey user;
  ASSERT_TRUE(OpenRegistryPath(user, 2, FrameworkString(L"Sub"), true));
  EXPECT_TRUE(WriteRegistryValue(user, FrameworkString(L"On"), kRegistryTypeDword, &one, 4));
  const char16_t text[] = u"abc";
  // 6 is a size in bytes: three UTF-16 units without the terminator. The value is stored just so,
  // as the raw bytes in the file below show, and still reads back as abc.
  EXPECT_TRUE(WriteRegistryValue(user, FrameworkString(L"Name"), kRegistryTypeText, text, 6));
  EXPECT_FALSE(WriteRegistryValue(user, FrameworkString(L"List"), kRegistryTypeMultiText, text, 6));
  uint32_t number = 0;
  EXPECT_TRUE(ReadDwordValue(user, FrameworkString(L"On"), number));
  FrameworkString read;
  EXPECT_TRUE(ReadStringValue(user, FrameworkString(L"Name"), read));
  EXPECT_EQ(read.wide(), L"abc");
  // The refused List leaves no trace, the values stand in the order they were written, and the
  // parent keys get no line of their own.
  EXPECT_EQ(RegistryFiles::Read(files_.UserFile()),
            "ZAV registry 1\n\n"
            "[HKEY_CURRENT_USER\\Software\\Korvane\\Korvane Imaging Library\\Runtime\\Sub]\n"
            "\"On\"=dword:00000001\n"
            "\"Name\"=hex(1):61,00,62,00,63,00\n");
}

TEST_F(RegistryKeys, EnumerationListsNamesInOrder) {
  RegistryKey key;
  ASSERT_TRUE(OpenRegistryPath(key, 0, FrameworkString(L"HKEY_LOCAL_MACHINE\\A"), false));
  std::vector<FrameworkString> names;
  ASSERT_TRUE(EnumerateSubKeys(key, names));
  ASSERT_EQ(names.size(), 2u);
  // B has no line of its own in the machine file; it exists only as a step of A\B\X.
  EXPECT_EQ(names[0].wide(), L"B");
  EXPECT_EQ(names[1].wide(), L"X");
  ASSERT_TRUE(ChangeKey(key, FrameworkString(L"\\Values")));
  ASSERT_TRUE(EnumerateValueNames(key, names));
  EXPECT_EQ(names.size(), 9u);
  // Values has no sub keys: that is a success with an empty list, and the nine names from the call
  // before must be gone.
  EXPECT_TRUE(EnumerateSubKeys(key, names));
  EXPECT_TRUE(names.empty());
  // A value name longer than the 1024-unit name buffer ends the listing with false.
  RegistryFiles::Write(files_.UserFile(), "[HKEY_CURRENT_USER\\Long]\n\"" + std::string(1024, 'n') + "\"=dword:1\n");
  RegistryKey user;
  ASSERT_TRUE(OpenRegistryPath(user, 0, FrameworkString(L"HKEY_CURRENT_USER\\Long"), false));
  // With a terminator the name needs 1025 units, one more than the buffer holds.
  EXPECT_FALSE(EnumerateValueNames(user, names));
  RegistryKey closed;
  EXPECT_FALSE(EnumerateSubKeys(closed, names));
}

TEST_F(RegistryKeys, ProcessStampMarksAVolatileKeyOnce) {
  RegistryKey key;
  // Opening a volatile location with create also stamps the key; the values read next were written
  // by this call.
  ASSERT_TRUE(OpenRegistryPath(key, 9, FrameworkString(), true));
  EXPECT_TRUE(key.volatile_keys);
  uint32_t created = 0;
  EXPECT_TRUE(ReadDwordValue(key, FrameworkString(L"Creation Time"), created));
  EXPECT_GT(created, 0u);
  FrameworkString text;
  EXPECT_TRUE(ReadStringValue(key, FrameworkString(L"Process Name"), text));
  // This is the name of the running test program, so the check holds only while the program is
  // called framework_tests.
  EXPECT_EQ(text.wide(), L"framework_tests");
  EXPECT_TRUE(ReadStringValue(key, FrameworkString(L"PathCreator"), text));
  EXPECT_EQ(text.wide(), L"Software\\Korvane\\Korvane Imaging Library\\Runtime\\Volatile");
  EXPECT_TRUE(ReadStringValue(key, FrameworkString(L"Creation Time String"), text));
  // The text changes with the clock, so only its length is checked.
  EXPECT_EQ(text.length(), 24);
  EXPECT_TRUE(ValueExists(key, FrameworkString(L"Process Arguments")));
  // The volatile key never reaches the file; its parent does.
  const std::string user_file = RegistryFiles::Read(files_.UserFile());
  EXPECT_EQ(user_file.find("Volatile"), std::string::npos);
  EXPECT_NE(user_file.find("[HKEY_CURRENT_USER\\Software\\Korvane\\Korvane Imaging Library\\Runtime]"),
            std::string::npos);
  // A key already stamped is left as it is.
  const char16_t marker[] = u"marker";
  // Puts a known text over the stamp, so that a second stamping would be seen to replace it. 12 is
  // the byte size of six units.
  ASSERT_TRUE(WriteRegistryValue(key, FrameworkString(L"Process Name"), kRegistryTypeText, marker, 12));
  RegistryKey again;
  // Answers true although it writes nothing, as the key counts as stamped already.
  EXPECT_TRUE(WriteProcessStamp(again, 9));
  // Reads through the key opened first, so both key objects must see the same volatile values.
  EXPECT_TRUE(ReadStringValue(key, FrameworkString(L"Process Name"), text));
  EXPECT_EQ(text.wide(), L"marker");
  // Below the machine the key is made, but the writes are refused.
  RegistryKey machine;
  // The open succeeds although its stamp cannot be written, so success here does not mean that the
  // key is stamped.
  ASSERT_TRUE(OpenRegistryPath(machine, 16, FrameworkString(), true));
  EXPECT_FALSE(ValueExists(machine, FrameworkString(L"Process Name")));
  // A location without a parent cannot be stamped.
  RegistryKey none;
  EXPECT_FALSE(WriteProcessStamp(none, 10));
  EXPECT_FALSE(OpenRegistryPath(none, 10, FrameworkString(L"svc"), true));
}

}  // namespace
