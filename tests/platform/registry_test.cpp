// The registry stand-in: its text file, reading, locked atomic writes seen by other
// processes, volatile keys, bad files and name limits.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <chrono>
#include <thread>

#include "platform/registry/zav_registry.h"
#include "platform/testing/zav_test_control.h"

namespace {

namespace fs = std::filesystem;

// Machine and user folders of the test's own, removed afterwards.
class Registry : public ::testing::Test {
 protected:
  // The user folder is left uncreated on purpose: a test whose first act is a write through the
  // registry functions then also shows that the library makes the folder. mkdtemp fills in the X's
  // in place, so the pattern has to be a writable array and not a pointer to a literal.
  void SetUp() override {
    zav_test::ResetPlatform();
    char pattern[] = "/tmp/zav_registry_XXXXXX";
    root_ = mkdtemp(pattern);
    machine_ = root_ / "machine";
    user_ = root_ / "user";
    fs::create_directories(machine_);
    setenv("ZAV_MACHINE_CONFIG_DIR", machine_.c_str(), 1);
    setenv("ZAV_USER_CONFIG_DIR", user_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("ZAV_MACHINE_CONFIG_DIR");
    unsetenv("ZAV_USER_CONFIG_DIR");
    // The permission change covers the top folder alone, not what lies below it. It comes before
    // remove_all, which needs write and search rights there to unlink the entries.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root_);
  }
  // Truncates and rewrites the file in place, so a file already there keeps its permissions. The
  // text goes out by its length, so a NUL inside it reaches the file too.
  static void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  // A file that is missing or cannot be opened gives an empty string, so a comparison with
  // non-empty text fails in that case as well.
  static std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Only the file and its lock are left in the user's folder.
  void ExpectNoTemporaryFile() const {
    // The iterator throws if the user folder does not exist, so call this only after something has
    // been written there.
    for (const auto& entry : fs::directory_iterator(user_)) {
      EXPECT_TRUE(entry.path().filename() == "registry.txt" || entry.path().filename() == "registry.txt.lock")
          << entry.path();
    }
  }
  fs::path MachineFile() const { return machine_ / "registry.txt"; }
  fs::path UserFile() const { return user_ / "registry.txt"; }

  fs::path root_, machine_, user_;
};

// Bytes stay empty if the size query fails; status then tells a failure from a value that really
// has no data.
struct Data {
  int32_t status;
  uint32_t type;
  std::vector<uint8_t> bytes;
};

// Asks twice: with a null buffer for the type and the size in bytes, then with a buffer of that
// size for the data. A dword gives size 4, then four bytes. For a value without data the size is
// 0, and the second call adds nothing to the empty vector.
Data Query(ZavRegKey key, const wchar_t* name) {
  Data d{0, 0, {}};
  uint32_t size = 0;
  d.status = ZavRegQueryValue(key, name, &d.type, nullptr, &size);
  if (d.status != 0) return d;
  d.bytes.resize(size);
  d.status = ZavRegQueryValue(key, name, nullptr, d.bytes.data(), &size);
  return d;
}

// Low byte first, as the registry functions hand out text: the unit 0x00E9 becomes E9 00. No
// terminator is added; callers that expect one pass the 0 themselves.
std::vector<uint8_t> Utf16Bytes(std::initializer_list<uint16_t> units) {
  std::vector<uint8_t> bytes;
  for (uint16_t u : units) {
    bytes.push_back(static_cast<uint8_t>(u & 0xFF));
    bytes.push_back(static_cast<uint8_t>(u >> 8));
  }
  return bytes;
}

// Lists values or subkeys by counting the index up from 0 until the call fails. Running out of
// items is the one failure expected; another status is reported and the names gathered so far are
// still returned.
std::vector<std::wstring> Names(ZavRegKey key, bool values) {
  std::vector<std::wstring> names;
  wchar_t name[1024];
  for (uint32_t i = 0;; ++i) {
    // Set anew for each item, because the call takes the buffer's capacity here and overwrites it
    // with the length of the name.
    uint32_t length = 1024;
    const int32_t status = values ? ZavRegEnumValue(key, i, name, &length) : ZavRegEnumKey(key, i, name, &length);
    if (status != 0) {
      EXPECT_EQ(status, ZAV_REG_ERROR_NO_MORE_ITEMS);
      return names;
    }
    names.emplace_back(name);
  }
}

TEST_F(Registry, FileValuesReadBackByKindWithNamesInAnyCase) {
  Write(MachineFile(),
        "; set by hand\n"
        "ZAV registry 1\n"
        "\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Test]\n"
        "\"Number\"=dword:0000002a\n"
        "\"Big\"=qword:0000000100000002\n"
        "\"Text\"=\"a \\\"q\\\" \\\\ \xC3\xA9\"\n"
        "\"Path\"=expand:\"%X%\"\n"
        "\"List\"=multi:\"a\",\"bc\"\n"
        "\"None\"=multi:\n"
        "\"Blob\"=hex:01,ff\n"
        "\"Odd\"=hex(5):\n"
        "@=\"default\"\n"
        "[hkey_local_machine\\software\\test\\Child]\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Test\\Another]\n");
  // The path differs in case from both spellings in the file. The Child section, written in lower
  // case, must also land under this same key.
  ZavRegKey key = 0;
  ASSERT_EQ(ZavRegOpenKey(ZAV_HKEY_LOCAL_MACHINE, L"SOFTWARE\\test", ZAV_KEY_READ, &key), 0);
  struct Case {
    const wchar_t* name;
    uint32_t type;
    std::vector<uint8_t> bytes;
  };
  // Numbers come back low byte first: dword 0000002a is 42, 0, 0, 0, and the high half of the
  // qword, 1, follows its low half, 2. Each string of a list ends in 0 and the list adds one more,
  // so "a","bc" is a 0 b c 0 0, while an empty list is a single 0 unit. In hex(5) the number in
  // brackets is the type, which is kept even though it has no name here.
  const std::vector<Case> cases = {
      {L"number", ZAV_REG_DWORD, {42, 0, 0, 0}},
      {L"BIG", ZAV_REG_QWORD, {2, 0, 0, 0, 1, 0, 0, 0}},
      {L"Text", ZAV_REG_SZ, Utf16Bytes({'a', ' ', '"', 'q', '"', ' ', '\\', ' ', 0xE9, 0})},
      {L"Path", ZAV_REG_EXPAND_SZ, Utf16Bytes({'%', 'X', '%', 0})},
      {L"List", ZAV_REG_MULTI_SZ, Utf16Bytes({'a', 0, 'b', 'c', 0, 0})},
      {L"None", ZAV_REG_MULTI_SZ, Utf16Bytes({0})},
      {L"Blob", ZAV_REG_BINARY, {1, 255}},
      {L"Odd", 5, {}},
      {L"", ZAV_REG_SZ, Utf16Bytes({'d', 'e', 'f', 'a', 'u', 'l', 't', 0})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "value " << std::string(c.name, c.name + wcslen(c.name)));
    const Data d = Query(key, c.name);
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.type, c.type);
    EXPECT_EQ(d.bytes, c.bytes);
  }
  EXPECT_EQ(Query(key, L"Missing").status, ZAV_REG_ERROR_NOT_FOUND);
  // A buffer too small gets nothing and learns the size.
  uint8_t small[3] = {7, 7, 7};
  uint32_t size = 3;
  EXPECT_EQ(ZavRegQueryValue(key, L"Big", nullptr, small, &size), ZAV_REG_ERROR_MORE_DATA);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(small[0], 7);
  // Subkeys come in the order of the file, not of the alphabet. The nine values counted next
  // include the unnamed default one.
  EXPECT_EQ(Names(key, false), (std::vector<std::wstring>{L"Child", L"Another"}));
  EXPECT_EQ(Names(key, true).size(), 9u);
  EXPECT_EQ(ZavRegCloseKey(key), 0);
  // A closed handle must be recognised as such, so the second close is refused instead of passing
  // as a success.
  EXPECT_EQ(ZavRegCloseKey(key), ZAV_REG_ERROR_INVALID_HANDLE);
  EXPECT_TRUE(zav_test::Errors().empty());
}

TEST_F(Registry, WritesLandInTheUserFileInTheSameTextForm) {
  ZavRegKey key = 0;
  int32_t created = 0;
  ASSERT_EQ(ZavRegCreateKey(ZAV_HKEY_CURRENT_USER, L"Software\\App", ZAV_REG_OPTION_NON_VOLATILE, ZAV_KEY_ALL_ACCESS,
                            &key, &created),
            0);
  EXPECT_EQ(created, 1);
  const uint8_t dword[4] = {1, 0, 0, 0};
  EXPECT_EQ(ZavRegSetValue(key, L"On", ZAV_REG_DWORD, dword, 4), 0);
  const std::vector<uint8_t> text = Utf16Bytes({'x', '"', 0});
  EXPECT_EQ(ZavRegSetValue(key, L"Name", ZAV_REG_SZ, text.data(), 6), 0);
  // Text without its terminator has no text form that reads back the same bytes.
  EXPECT_EQ(ZavRegSetValue(key, L"Bare", ZAV_REG_SZ, text.data(), 4), 0);
  // Differs from "On" only in case, so it replaces that value, which keeps its first spelling and
  // its place in the file. Three bytes do not make a dword, so the text below shows it in the
  // general form hex(4), with its type number and raw bytes.
  EXPECT_EQ(ZavRegSetValue(key, L"on", ZAV_REG_DWORD, dword, 3), 0);
  EXPECT_EQ(Read(UserFile()),
            "ZAV registry 1\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\App]\n"
            "\"On\"=hex(4):01,00,00\n"
            "\"Name\"=\"x\\\"\"\n"
            "\"Bare\"=hex(1):78,00,22,00\n");
  // The user's file is the user's alone; a rewrite keeps the permissions it has.
  EXPECT_EQ(fs::status(UserFile()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(UserFile(), fs::perms::group_read, fs::perm_options::add);
  EXPECT_EQ(ZavRegSetValue(key, L"Name", ZAV_REG_SZ, text.data(), 6), 0);
  EXPECT_EQ(fs::status(UserFile()).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // A read-only key cannot write; the machine file was never touched.
  ZavRegKey reader = 0;
  ASSERT_EQ(ZavRegOpenKey(ZAV_HKEY_CURRENT_USER, L"Software\\App", ZAV_KEY_READ, &reader), 0);
  // The refusal comes from the access the handle was opened with: the same key is writable through
  // the other handle, which is still open.
  EXPECT_EQ(ZavRegSetValue(reader, L"On", ZAV_REG_DWORD, dword, 4), ZAV_REG_ERROR_ACCESS_DENIED);
  EXPECT_FALSE(fs::exists(MachineFile()));
  // An edit of the file by someone else is seen from the next opening of a key on, also
  // through the handles already open.
  Write(UserFile(), "ZAV registry 1\n[HKEY_CURRENT_USER\\Software\\App]\n\"On\"=dword:00000007\n");
  ZavRegKey opened = 0;
  // The file has no section for Software itself; it exists as the parent of Software\App. Opening
  // it is enough to have the edited file read again.
  ASSERT_EQ(ZavRegOpenKey(ZAV_HKEY_CURRENT_USER, L"Software", ZAV_KEY_READ, &opened), 0);
  ZavRegCloseKey(opened);
  const Data d = Query(reader, L"On");
  EXPECT_EQ(d.bytes, (std::vector<uint8_t>{7, 0, 0, 0}));
  // The new contents replace the old ones and are not merged with them: Name is gone because the
  // edited file no longer has it.
  EXPECT_EQ(Query(reader, L"Name").status, ZAV_REG_ERROR_NOT_FOUND);
  ZavRegCloseKey(reader);
  ZavRegCloseKey(key);
}

TEST_F(Registry, EveryNameAndValueSurvivesTheFile) {
  // Names and data with everything the text form must escape or cannot hold as text:
  // quotes, backslashes, brackets, control characters, characters outside the BMP, text
  // without its terminator, lone surrogates, odd sizes.
  std::mt19937 random(16);
  // The last character lies outside the BMP and is stored as one wchar_t, so this counts on a
  // wchar_t of 32 bits.
  const std::wstring name_characters = std::wstring(L"aZ09 _-.\"\\=[];@#\u00e9\t\n\r") + wchar_t(0x1F600);
  // Draws up to five characters and appends # and the index. The suffix keeps names from being
  // empty and makes those with different indexes distinct, even when case is ignored, so no value
  // overwrites another and each one can be checked at the end. Key parts leave out the backslash,
  // which separates keys, and control characters, which are refused in them; value names keep
  // both.
  const auto random_name = [&](bool key_part, int index) {
    std::wstring name;
    const int length = static_cast<int>(random() % 6);
    for (int i = 0; i < length; ++i) {
      const wchar_t c = name_characters[random() % name_characters.size()];
      if (key_part && (c == L'\\' || c < 0x20)) continue;
      name += c;
    }
    return name + L"#" + std::to_wstring(index);
  };
  struct Written {
    std::wstring key;
    std::wstring name;
    uint32_t type;
    std::vector<uint8_t> data;
  };
  const uint32_t types[] = {
      ZAV_REG_SZ, ZAV_REG_EXPAND_SZ, ZAV_REG_MULTI_SZ, ZAV_REG_DWORD, ZAV_REG_QWORD, ZAV_REG_BINARY, 5, ZAV_REG_NONE};
  std::vector<Written> written;
  for (int k = 0; k < 30; ++k) {
    std::wstring key = L"T";
    for (int part = 0, parts = 1 + static_cast<int>(random() % 3); part < parts; ++part) {
      // A path has at most three parts, so k * 10 + part does not repeat: the second part for k =
      // 3 gets 31.
      key += L"\\" + random_name(true, k * 10 + part);
    }
    ZavRegKey handle = 0;
    ASSERT_EQ(ZavRegCreateKey(ZAV_HKEY_CURRENT_USER, key.c_str(), 0, ZAV_KEY_ALL_ACCESS, &handle, nullptr), 0);
    for (int v = 0, values = static_cast<int>(random() % 5); v < values; ++v) {
      // The first value of each seventh key is the unnamed default one. The members are
      // initialised left to right, so the name is drawn before the type.
      Written w{key, v == 0 && k % 7 == 0 ? L"" : random_name(false, v), types[random() % std::size(types)], {}};
      // The units are drawn one by one, so the surrogate pair D83D DE00 turns up whole, split or
      // reversed, and a 0 can stand in the middle of the data.
      const uint16_t units[] = {u'a', u'"', u'\\', u'\n', 0xE9, 0xD83D, 0xDE00, 0xD800, 0};
      const size_t count = random() % 12;
      for (size_t i = 0; i < count; ++i) {
        const uint16_t unit = units[random() % std::size(units)];
        w.data.push_back(static_cast<uint8_t>(unit & 0xFF));
        w.data.push_back(static_cast<uint8_t>(unit >> 8));
      }
      // Two separate draws add no, one or two zero bytes. Three units with one extra byte make 7,
      // an odd size; with two they make 8 and end in a terminator.
      if (random() % 3 == 0) w.data.push_back(0);  // the terminator, or an odd size
      if (random() % 3 == 0) w.data.push_back(0);
      // The type and the size are drawn independently, so a dword of 9 bytes or none at all must
      // be accepted and come back unchanged.
      ASSERT_EQ(ZavRegSetValue(handle, w.name.c_str(), w.type, w.data.data(), static_cast<uint32_t>(w.data.size())), 0);
      written.push_back(w);
    }
    ZavRegCloseKey(handle);
  }
  // Read back from a copy of the file in another folder: nothing comes from memory.
  const fs::path copy = root_ / "copy";
  fs::create_directories(copy);
  fs::copy_file(UserFile(), copy / "registry.txt");
  setenv("ZAV_USER_CONFIG_DIR", copy.c_str(), 1);
  for (const auto& w : written) {
    ZavRegKey handle = 0;
    ASSERT_EQ(ZavRegOpenKey(ZAV_HKEY_CURRENT_USER, w.key.c_str(), ZAV_KEY_READ, &handle), 0);
    const Data d = Query(handle, w.name.c_str());
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.type, w.type);
    EXPECT_EQ(d.bytes, w.data);
    ZavRegCloseKey(handle);
  }
  EXPECT_TRUE(zav_test::Errors().empty());
  // A key name with a control character has no line of its own.
  ZavRegKey refused = 0;
  EXPECT_EQ(ZavRegCreateKey(ZAV_HKEY_CURRENT_USER, L"A\nB", 0, ZAV_KEY_ALL_ACCESS, &refused, nullptr),
            ZAV_REG_ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, AFailedWriteLeavesTheOldFileWhole) {
  Write(UserFile(), "ZAV registry 1\n[HKEY_CURRENT_USER\\Kept]\n\"Value\"=dword:00000001\n");
  const std::string before = Read(UserFile());
  // In a child whose files may not grow past 200 bytes, a write of a 4000-byte value fails
  // in the middle of the new file.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // By default the signal for passing the size limit kills the process. When it is ignored, the
    // write fails with an error that the library can turn into a status.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{200, 200};
    setrlimit(RLIMIT_FSIZE, &limit);
    ZavRegKey key = 0;
    // The key is already in the file, so the large value is what breaks the limit: 4000 bytes in
    // hex with commas take about 12000 characters against 200. Leaving by _exit skips the exit
    // handlers and the buffered output inherited from the test program.
    if (ZavRegCreateKey(ZAV_HKEY_CURRENT_USER, L"Kept", 0, ZAV_KEY_ALL_ACCESS, &key, nullptr) != 0) _exit(2);
    const std::vector<uint8_t> big(4000, 0xAB);
    _exit(ZavRegSetValue(key, L"Big", ZAV_REG_BINARY, big.data(), 4000) == ZAV_REG_ERROR_CANTWRITE ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Checked first, because a child ended by a signal has no exit status to compare.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Read(UserFile()), before);
  ExpectNoTemporaryFile();
}

TEST_F(Registry, VolatileKeysStayInTheProcess) {
  ZavRegKey key = 0;
  // Software and App do not exist yet, so this one call creates three levels. That no file exists
  // after the value is set shows that none of the three was saved.
  ASSERT_EQ(ZavRegCreateKey(ZAV_HKEY_CURRENT_USER, L"Software\\App\\Volatile", ZAV_REG_OPTION_VOLATILE,
                            ZAV_KEY_ALL_ACCESS, &key, nullptr),
            0);
  const uint8_t dword[4] = {5, 0, 0, 0};
  EXPECT_EQ(ZavRegSetValue(key, L"Stamp", ZAV_REG_DWORD, dword, 4), 0);
  EXPECT_FALSE(fs::exists(UserFile()));
  ZavRegKey child = 0;
  // A lasting key under a volatile one would have no lasting parent in the file, so it is refused.
  EXPECT_EQ(ZavRegCreateKey(key, L"Lasting", ZAV_REG_OPTION_NON_VOLATILE, ZAV_KEY_ALL_ACCESS, &child, nullptr),
            ZAV_REG_ERROR_CHILD_MUST_BE_VOLATILE);
  // The missing parents were created volatile too.
  EXPECT_EQ(ZavRegCreateKey(ZAV_HKEY_CURRENT_USER, L"Software\\Other", 0, ZAV_KEY_ALL_ACCESS, &child, nullptr),
            ZAV_REG_ERROR_CHILD_MUST_BE_VOLATILE);
  // A persistent write elsewhere keeps the volatile keys in memory and out of the file.
  ZavRegKey other = 0;
  ASSERT_EQ(ZavRegCreateKey(ZAV_HKEY_CURRENT_USER, L"Lasting", 0, ZAV_KEY_ALL_ACCESS, &other, nullptr), 0);
  EXPECT_EQ(Read(UserFile()), "ZAV registry 1\n\n[HKEY_CURRENT_USER\\Lasting]\n");
  // Read through the handle opened before the persistent write, so the rewrite of the file must
  // leave both the handle and the volatile value intact.
  EXPECT_EQ(Query(key, L"Stamp").bytes, (std::vector<uint8_t>{5, 0, 0, 0}));
  ZavRegCloseKey(other);
  ZavRegCloseKey(key);
}

TEST_F(Registry, BadFilesReadAsEmptyAreReportedOnceAndNeverOverwritten) {
  // Root can read a file whatever its permission bits say, so the unreadable case would load
  // normally there and is skipped.
  const bool root_user = geteuid() == 0;
  struct Case {
    const char* what;
    std::string text;  // empty: a directory in the file's place
    bool unreadable;
  };
  // The text with a NUL needs its length spelled out, 15 for the header line and 24 for the key
  // line, or the string would end at the NUL. In the UTF-8 case, C3 announces a second byte, which
  // the bracket is not.
  const std::vector<Case> cases = {
      {"no header", "[HKEY_CURRENT_USER\\A]\n", false},
      {"unknown root", "ZAV registry 1\n[HKEY_NOWHERE\\A]\n", false},
      {"value outside a key", "ZAV registry 1\n\"A\"=dword:1\n", false},
      {"dword too long", "ZAV registry 1\n[HKEY_CURRENT_USER\\A]\n\"A\"=dword:123456789\n", false},
      {"bad escape", "ZAV registry 1\n[HKEY_CURRENT_USER\\A]\n\"A\"=\"\\n\"\n", false},
      {"empty key part", "ZAV registry 1\n[HKEY_CURRENT_USER\\A\\\\B]\n", false},
      {"bad UTF-8", "ZAV registry 1\n[HKEY_CURRENT_USER\\A\xC3]\n", false},
      // Key names the functions refuse, as no line of the file can hold them.
      {"control character in a key name", "ZAV registry 1\n[HKEY_CURRENT_USER\\A\x01]\n", false},
      {"NUL in a key name", std::string("ZAV registry 1\n[HKEY_CURRENT_USER\\A\0B]\n", 39), false},
      {"delete character in a key name", "ZAV registry 1\n[HKEY_CURRENT_USER\\A\x7F]\n", false},
      {"directory", "", false},
      {"unreadable", "ZAV registry 1\n[HKEY_CURRENT_USER\\A]\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.unreadable && root_user) continue;
    fs::remove_all(user_);
    fs::create_directories(user_);
    if (c.text.empty()) {
      fs::create_directories(UserFile());
    } else {
      Write(UserFile(), c.text);
    }
    if (c.unreadable) fs::permissions(UserFile(), fs::perms::none);
    // Comes after the file is in place and before the first call, so that the errors counted below
    // belong to this case alone.
    zav_test::ResetPlatform();
    ZavRegKey key = 0;
    // Several of these files do name the key A; it must still be missing, as a bad file counts as
    // empty in whole and not up to the bad line.
    EXPECT_EQ(ZavRegOpenKey(ZAV_HKEY_CURRENT_USER, L"A", ZAV_KEY_READ, &key), ZAV_REG_ERROR_NOT_FOUND);
    EXPECT_EQ(ZavRegOpenKey(ZAV_HKEY_CURRENT_USER, L"", ZAV_KEY_READ, &key), 0);
    EXPECT_EQ(Names(key, false), std::vector<std::wstring>{});
    ZavRegCloseKey(key);
    ZavRegKey created = 0;
    // Refusing the write protects the contents: saving B on top of a registry read as empty would
    // drop what the user had in the file.
    EXPECT_EQ(ZavRegCreateKey(ZAV_HKEY_CURRENT_USER, L"B", 0, ZAV_KEY_ALL_ACCESS, &created, nullptr),
              ZAV_REG_ERROR_BADDB);
    const auto errors = zav_test::Errors();
    // Three calls have met the bad file by now, yet there is one report.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, ZAV_REG_ERROR_BADDB);
    EXPECT_NE(errors[0].detail.find(L"registry.txt"), std::wstring::npos);
    // Read access is given back so that the contents can be compared.
    if (c.unreadable) fs::permissions(UserFile(), fs::perms::owner_read, fs::perm_options::add);
    if (!c.text.empty()) {
      EXPECT_EQ(Read(UserFile()), c.text);
    }
  }
  // Mended by hand, the file reads again.
  fs::remove_all(UserFile());
  // No reset here: the same process that found the file bad must notice that it has been mended.
  Write(UserFile(), "ZAV registry 1\n[HKEY_CURRENT_USER\\A]\n");
  ZavRegKey key = 0;
  EXPECT_EQ(ZavRegOpenKey(ZAV_HKEY_CURRENT_USER, L"A", ZAV_KEY_READ, &key), 0);
  ZavRegCloseKey(key);
}

// A pipe, a device or a huge file where the user's file should be is read without
// blocking and without taking the memory, reported once, and never written over. Each case
// runs in a child that the test ends if it has not finished in time.
TEST_F(Registry, OnlyARegularFileOfBoundedSizeIsRead) {
  struct Case {
    const char* what;
    void (*make)(const fs::path& file);
  };
  // Opening a pipe that has no writer can block, and both devices supply zeros without end. The
  // last file is 67108865 bytes, one over the limit; resize_file extends it without writing the
  // data out.
  const Case cases[] = {
      {"a pipe", [](const fs::path& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }},
      {"an endless device", [](const fs::path& file) { fs::create_symlink("/dev/zero", file); }},
      {"a full device", [](const fs::path& file) { fs::create_symlink("/dev/full", file); }},
      {"a file past 64 MiB",
       [](const fs::path& file) {
         Write(file, "ZAV registry 1\n");
         fs::resize_file(file, (uint64_t{64} << 20) + 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what).find("device") != std::string::npos && !fs::exists(std::string("/dev/zero"))) continue;
    fs::remove_all(user_);
    fs::create_directories(user_);
    c.make(UserFile());
    // Looks at the link and not its target, so a link replaced by a regular file shows up in the
    // comparison at the end.
    const auto type_before = fs::symlink_status(UserFile()).type();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      zav_test::ResetPlatform();
      ZavRegKey key = 0;
      if (ZavRegOpenKey(ZAV_HKEY_CURRENT_USER, L"A", ZAV_KEY_READ, &key) != ZAV_REG_ERROR_NOT_FOUND) _exit(2);
      ZavRegKey created = 0;
      if (ZavRegCreateKey(ZAV_HKEY_CURRENT_USER, L"B", 0, ZAV_KEY_ALL_ACCESS, &created, nullptr) !=
          ZAV_REG_ERROR_BADDB)
        _exit(3);
      const auto errors = zav_test::Errors();
      if (errors.size() != 1 || errors[0].code != ZAV_REG_ERROR_BADDB) _exit(4);
      _exit(0);
    }
    int status = 0;
    pid_t ended = 0;
    // Polls up to 3000 times with 10 ms between, about 30 s. With WNOHANG, waitpid returns 0 while
    // the child is still running.
    for (int wait = 0; wait < 3000 && ended == 0; ++wait) {
      ended = waitpid(pid, &status, WNOHANG);
      if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended == 0) {
      kill(pid, SIGKILL);
      // Collects the killed child, so that it does not stay behind as a zombie.
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "the registry read did not end within 30 s";
      continue;
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: ok; 2: key found; 3: written; 4: not reported once";
    EXPECT_EQ(fs::symlink_status(UserFile()).type(), type_before) << "the file's place was written over";
  }
}

TEST_F(Registry, NamesAreLimitedInUtf16Units) {
  const std::wstring astral(1, static_cast<wchar_t>(0x1F600));  // two UTF-16 units
  std::wstring fits;
  for (int i = 0; i < 127; ++i) fits += astral;
  fits += L"x";                                                            // 255 units
  // Drops the x and adds one more wide character: 128 times 2 units is 256. Counted in characters
  // it would be well within the limit, so this tells the two ways of counting apart.
  const std::wstring too_long = fits.substr(0, fits.size() - 1) + astral;  // 256 units, 128 characters
  ZavRegKey key = 0;
  ASSERT_EQ(ZavRegCreateKey(ZAV_HKEY_CURRENT_USER, fits.c_str(), 0, ZAV_KEY_ALL_ACCESS, &key, nullptr), 0);
  ZavRegKey refused = 0;
  EXPECT_EQ(ZavRegCreateKey(ZAV_HKEY_CURRENT_USER, too_long.c_str(), 0, ZAV_KEY_ALL_ACCESS, &refused, nullptr),
            ZAV_REG_ERROR_INVALID_PARAMETER);
  // The leading backslash makes the first part of the path empty. The next name is a lone
  // surrogate, which is no character and has no UTF-8 form.
  EXPECT_EQ(ZavRegOpenKey(ZAV_HKEY_CURRENT_USER, L"\\A", ZAV_KEY_READ, &refused), ZAV_REG_ERROR_INVALID_PARAMETER);
  const wchar_t bad_point[] = {static_cast<wchar_t>(0xD800), 0};
  EXPECT_EQ(ZavRegOpenKey(ZAV_HKEY_CURRENT_USER, bad_point, ZAV_KEY_READ, &refused), ZAV_REG_ERROR_INVALID_PARAMETER);
  // Enumeration counts the buffer in UTF-16 units: 255 units and the terminator.
  wchar_t name[300];
  uint32_t length = 255;
  // The fixture starts with no user keys, so index 0 is the key created above. Capacity 255 lacks
  // room for the terminator; with 256 the call succeeds and returns the length without it.
  EXPECT_EQ(ZavRegEnumKey(ZAV_HKEY_CURRENT_USER, 0, name, &length), ZAV_REG_ERROR_MORE_DATA);
  length = 256;
  ASSERT_EQ(ZavRegEnumKey(ZAV_HKEY_CURRENT_USER, 0, name, &length), 0);
  EXPECT_EQ(length, 255u);
  EXPECT_EQ(std::wstring(name), fits);
  // The name survives the file.
  std::string text = Read(UserFile());
  // The four bytes are the UTF-8 form of U+1F600; with the x and the bracket they are the end of
  // the key's line.
  EXPECT_NE(text.find("\xF0\x9F\x98\x80x]"), std::string::npos);
  // Value names have a longer limit of their own: 16383 units pass and one more is refused.
  std::wstring value_name(16383, L'v');
  const uint8_t byte = 1;
  EXPECT_EQ(ZavRegSetValue(key, value_name.c_str(), ZAV_REG_BINARY, &byte, 1), 0);
  value_name += L"v";
  EXPECT_EQ(ZavRegSetValue(key, value_name.c_str(), ZAV_REG_BINARY, &byte, 1), ZAV_REG_ERROR_INVALID_PARAMETER);
  ZavRegCloseKey(key);
}

TEST_F(Registry, ConcurrentWritersInThreadsAndProcessesLoseNothing) {
  constexpr int kProcesses = 4;
  constexpr int kThreads = 4;
  constexpr int kValues = 10;
  // Opens and closes the key for each value, so the writers keep interleaving their whole cycles
  // of reading and rewriting the file. The prefix keeps the names of different writers apart, such
  // as P0_3 and T0_3, so an update lost to another writer shows as a missing name.
  const auto write_values = [](const std::wstring& prefix) {
    for (int i = 0; i < kValues; ++i) {
      ZavRegKey key = 0;
      if (ZavRegCreateKey(ZAV_HKEY_CURRENT_USER, L"Software\\Shared", 0, ZAV_KEY_ALL_ACCESS, &key, nullptr) != 0) {
        return false;
      }
      const auto value = static_cast<uint32_t>(i);
      const std::wstring name = prefix + std::to_wstring(i);
      const bool ok =
          ZavRegSetValue(key, name.c_str(), ZAV_REG_DWORD, reinterpret_cast<const uint8_t*>(&value), 4) == 0;
      ZavRegCloseKey(key);
      if (!ok) return false;
    }
    return true;
  };
  std::vector<pid_t> children;
  // The processes are forked before the threads start. A fork copies only the calling thread, so a
  // lock held by another one at that moment would stay locked in the child.
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(write_values(L"P" + std::to_wstring(p) + L"_") ? 0 : 1);
    children.push_back(pid);
  }
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop variable changes while the threads
    // run.
    threads.emplace_back([&, t] {
      if (!write_values(L"T" + std::to_wstring(t) + L"_")) ++failures;
    });
  }
  for (auto& thread : threads) thread.join();
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(failures.load(), 0);
  ZavRegKey key = 0;
  ASSERT_EQ(ZavRegOpenKey(ZAV_HKEY_CURRENT_USER, L"Software\\Shared", ZAV_KEY_READ, &key), 0);
  // Eight writers with ten values each make 80. The key is opened after all of them have ended, so
  // values written by the other processes have to be picked up from the file.
  EXPECT_EQ(Names(key, true).size(), static_cast<size_t>((kProcesses + kThreads) * kValues));
  ZavRegCloseKey(key);
  ExpectNoTemporaryFile();
}

}  // namespace
