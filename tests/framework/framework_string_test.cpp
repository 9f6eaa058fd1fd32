// The framework string: path joining, erasing and cutting in UTF-16 units, trimming,
// lower-casing, formatting, the asctime-layout local time and the folder test.
#include "framework/framework_string.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

// Comparing std::wstring values makes a failed check print the contents instead of an object.
std::wstring Text(const FrameworkString& s) { return s.wide(); }

TEST(FrameworkString, JoinPathPutsOneBackslashBetween) {
  struct Case {
    const wchar_t* head;
    const wchar_t* tail;
    const wchar_t* joined;
    bool appended;
  };
  // The result tells whether the tail had text, not whether the head changed: joining an empty
  // tail to "A" still leaves "A\" and answers false. A separator is added only when the head has
  // text and neither side brings one. When both bring one, both stay, as the last case shows.
  const Case cases[] = {
      {L"Settings\\Debug", L"Trace", L"Settings\\Debug\\Trace", true},
      {L"A\\", L"B", L"A\\B", true},
      {L"A", L"\\B", L"A\\B", true},
      {L"A", L"", L"A\\", false},
      {L"", L"B", L"B", true},
      {L"", L"", L"", false},
      {L"A\\", L"\\B", L"A\\\\B", true},
  };
  for (const auto& c : cases) {
    FrameworkString head(c.head);
    EXPECT_EQ(head.JoinPath(FrameworkString(c.tail)), c.appended) << c.head << " + " << c.tail;
    EXPECT_EQ(Text(head), c.joined) << c.head << " + " << c.tail;
  }
}

TEST(FrameworkString, PositionsAndCountsAreUtf16Units) {
  // U+1F600 takes two UTF-16 units.
  const wchar_t astral[] = {L'a', static_cast<wchar_t>(0x1F600), L'b', 0};
  struct Case {
    const wchar_t* text;
    int64_t position;
    int64_t count;
    int64_t length_after;
    std::wstring after;
  };
  const Case erase_cases[] = {
      {L"abc", 3, 1, 3, L"abc"},                            // at the end: nothing
      {L"abc", 7, 1, 3, L"abc"},                            // past the end: nothing
      {L"abc", 1, 5, 1, L"a"},                              // count cut to what is left
      {L"abc", 0, 1, 2, L"bc"},  {astral, 1, 2, 2, L"ab"},  // both units of the astral character
  };
  // The returned length is in UTF-16 units, while the wide text holds U+1F600 in one wchar_t.
  // Erasing units 1 and 2 of the astral text therefore removes one wide character and leaves
  // length 2.
  for (const auto& c : erase_cases) {
    FrameworkString s(c.text);
    EXPECT_EQ(s.EraseChars(c.position, c.count), c.length_after);
    EXPECT_EQ(Text(s), c.after);
  }
  // The units are a at 0, the surrogate pair at 1 and 2, and b at 3.
  FrameworkString s(astral);
  EXPECT_EQ(s.length(), 4);
  FrameworkString part;
  // Only one unit is left from position 3, so the count of 5 is cut to 1.
  s.Substring(part, 3, 5);
  EXPECT_EQ(Text(part), L"b");
  // A start equal to the length is valid and gives empty text; one further, 5, throws.
  s.Substring(part, 4, 1);
  EXPECT_TRUE(part.empty());
  EXPECT_THROW(s.Substring(part, 5, 1), std::out_of_range);
  s.Substring(part, 1, 2);
  EXPECT_EQ(Text(part), std::wstring(1, static_cast<wchar_t>(0x1F600)));
}

TEST(FrameworkString, TrimAndLowerCase) {
  FrameworkString s(L" \t A b\n\r ");
  s.TrimRight();
  EXPECT_EQ(Text(s), L" \t A b");
  s.Trim();
  EXPECT_EQ(Text(s), L"A b");
  FrameworkString upper(L"ABCD\u00C9Z");
  // Index 2 is the first character that may change, so A and B keep their case.
  upper.MakeLowerFrom(2);
  EXPECT_EQ(Text(upper), L"ABcd\u00C9z");  // only A to Z change
  FrameworkString null_text(nullptr);
  EXPECT_TRUE(null_text.empty());
  FrameworkString copy(L"x");
  const FrameworkString& same = copy;
  copy = same;
  EXPECT_EQ(Text(copy), L"x");
  EXPECT_EQ(Text(copy.AssignFrameworkString(nullptr)), L"");
}

TEST(FrameworkString, FormatStringTakesAnyLength) {
  FrameworkString s;
  s.FormatString(L"TraceCategories_%d", 15);
  EXPECT_EQ(Text(s), L"TraceCategories_15");
  // Two brackets around 5000 characters give the 5002 units expected below.
  const std::wstring long_text(5000, L'x');
  s.FormatString(L"<%ls>", long_text.c_str());
  EXPECT_EQ(s.length(), 5002);
}

TEST(FrameworkString, TimeTextHasTheAsctimeLayoutInTheLocalZone) {
  const char* saved = std::getenv("TZ");
  // The value is copied because the setenv calls below may invalidate the pointer that getenv
  // returned.
  const std::string old_zone = saved != nullptr ? saved : "";
  struct Case {
    const char* zone;
    int64_t seconds;
    const wchar_t* text;
  };
  // 315532800 is 1 January 1980 00:00:00 UTC, a Tuesday; 946684800 is 1 January 2000.
  const Case cases[] = {
      {"UTC0", 315626635, L"Wed Jan 02 02:03:55 1980"},  // + 1 day 2 h 3 min 55 s
      {"UTC0", 0, L"Thu Jan 01 00:00:00 1970"},
      {"UTC0", 951782400, L"Tue Feb 29 00:00:00 2000"},  // + 59 days
      {"EST5", 315626635, L"Tue Jan 01 21:03:55 1980"},  // five hours earlier
  };
  for (const auto& c : cases) {
    setenv("TZ", c.zone, 1);
    // The C library picks up the changed TZ here, before the time is converted.
    tzset();
    FrameworkString s;
    s.FormatTimeString(c.seconds);
    EXPECT_EQ(Text(s), c.text);
  }
  // An unset TZ and an empty one are different settings, so the unset state is restored by
  // removal. The environment belongs to the whole process, and later tests would otherwise run in
  // the last zone of the table.
  if (saved != nullptr) {
    setenv("TZ", old_zone.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(FrameworkString, FolderExistsOnlyForDirectories) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / "zedge_folder_exists";
  fs::create_directories(folder);
  // The temporary stream closes at the end of this statement, so the file exists before the
  // checks.
  std::ofstream(folder / "file") << "x";
  EXPECT_TRUE(FrameworkString(folder.wstring().c_str()).FolderExists());
  EXPECT_FALSE(FrameworkString((folder / "file").wstring().c_str()).FolderExists());
  EXPECT_FALSE(FrameworkString((folder / "missing").wstring().c_str()).FolderExists());
  EXPECT_FALSE(FrameworkString(L"").FolderExists());
  fs::remove_all(folder);
}

}  // namespace
