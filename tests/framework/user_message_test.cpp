/*
 * Checks how a message reaches the user and which button number comes back. Console tests feed
 * typed input through temporary files and compare the whole screen text with the expected prompts.
 * The wrapping tests call WrapMessageText directly on a writable copy, as it changes the text in
 * place. The session tests install a scripted service that records what ShowUserMessage sends:
 * session 0 sends the message to another session, while a user session shows it itself.
 */
#include "framework/user_message.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The console form over files standing in for standard input and output.
struct ConsoleRun {
  int32_t answer;
  std::string screen;
};

// Runs the console form on two temporary files. The input is rewound so that reading starts at its
// beginning, and the output is rewound before it is read back, which C requires between writing
// and reading one stream.
ConsoleRun RunConsole(const wchar_t* text, const wchar_t* caption, int32_t type, const std::string& input) {
  FILE* in = std::tmpfile();
  FILE* out = std::tmpfile();
  std::fputs(input.c_str(), in);
  std::rewind(in);
  ConsoleRun run;
  run.answer = ShowConsoleMessage(text, caption, type, in, out);
  std::rewind(out);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) run.screen.append(buffer, n);
  std::fclose(in);
  std::fclose(out);
  return run;
}

TEST(ConsoleMessage, ButtonSetsAnswerAsTheConsoleTableSays) {
  struct Case {
    int32_t type;
    const char* input;
    int32_t answer;
    int prompts;
  };
  // An empty line or the end of input takes the set's default, and an unknown answer repeats the
  // prompt. For {4, "z", 7, 2}, "z" is refused, the second prompt meets the end of input, and the
  // default No, 7, is returned. The first letter decides in either case, so "Cancel" counts as c.
  const Case cases[] = {
      {0, "\n", 1, 1},
      {0, "o\n", 1, 1},
      {0, "x\no\n", 1, 2},
      {0, "", 1, 1},
      {1, "\n", 2, 1},
      {1, "O\n", 1, 1},
      {1, "c\n", 2, 1},
      {1, "y\n", 2, 2},
      {2, "\n", 5, 1},
      {2, "a\n", 3, 1},
      {2, "r\n", 4, 1},
      {2, "ignore\n", 5, 1},
      {3, "\n", 2, 1},
      {3, "y\n", 6, 1},
      {3, "n\n", 7, 1},
      {3, "Cancel\n", 2, 1},
      {4, "\n", 7, 1},
      {4, "Y\n", 6, 1},
      {4, "c\ny\n", 6, 2},
      {4, "z", 7, 2},
      {5, "\n", 2, 1},
      {5, "r\n", 4, 1},
      {5, "q\nq\n\n", 2, 3},
      {0x24, "yes\n", 6, 1},
      {1, "\xC3\xA9\nc\n", 2, 2},
  };
  const char* const prompts[] = {"Proceed Ok? [o]:",
                                 "Proceed Ok/Cancel? [o/c]:",
                                 "Proceed Abort/Retry/Ignore? [a/r/i]:",
                                 "Proceed Yes/No/Cancel? [y/n/c]:",
                                 "Proceed Yes/No? [y/N]:",
                                 "Proceed Retry/Cancel? [r/c]:"};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " input '" << c.input << "'");
    const ConsoleRun run = RunConsole(L"Text", L"Caption", c.type, c.input);
    EXPECT_EQ(run.answer, c.answer);
    std::string expected = "Caption\nText\n";
    // The low three bits select the button set: 0x24 & 7 is 4, the Yes/No prompt. Prompts end
    // without a newline, so repeated ones follow each other directly.
    for (int i = 0; i < c.prompts; ++i) expected += prompts[c.type & 7];
    EXPECT_EQ(run.screen, expected);
  }
}

// The low bits of 0x10, 0x30 and 0x40000 are 0, yet no Ok prompt appears: the Ok set is asked for
// by a type of exactly 0. The values 6 and 7 name no set. The text is still shown, and -1 says
// that nothing was asked.
TEST(ConsoleMessage, FlagsWithoutButtonSetAskNothing) {
  for (int32_t type : {0x10, 0x30, 0x40000, 6, 7}) {
    SCOPED_TRACE(type);
    const ConsoleRun run = RunConsole(L"Text", L"Caption", type, "o\n");
    EXPECT_EQ(run.answer, -1);
    EXPECT_EQ(run.screen, "Caption\nText\n");
  }
}

TEST(ConsoleMessage, WrapsCopiesAndLeavesTheCallersTextsAlone) {
  std::wstring text;
  for (int i = 0; i < 20; ++i) text += L"word ";
  const std::wstring original = text;
  const ConsoleRun run = RunConsole(text.c_str(), L"Caption", 0, "\n");
  std::string wrapped;
  for (int i = 0; i < 20; ++i) wrapped += "word ";
  // The text has a space at 4, 9 and so on up to 99. The last one at or before column 80 is at 79,
  // and it becomes the newline.
  wrapped[79] = '\n';
  EXPECT_EQ(run.screen, "Caption\n" + wrapped + "\nProceed Ok? [o]:");
  EXPECT_EQ(text, original);
}

// Null for either text prints as an empty line, so the two newlines stay and the prompt follows as
// usual.
TEST(ConsoleMessage, MissingTextsShowAsEmptyLines) {
  const ConsoleRun run = RunConsole(nullptr, nullptr, 4, "y\n");
  EXPECT_EQ(run.answer, 6);
  EXPECT_EQ(run.screen, "\n\nProceed Yes/No? [y/N]:");
}

TEST(ConsoleMessage, NonAsciiTextIsWrittenAsUtf8) {
  const ConsoleRun run = RunConsole(L"M\u00e9moire \u20ac", L"Erreur", 0, "\n");
  EXPECT_EQ(run.screen, "Erreur\nM\xC3\xA9moire \xE2\x82\xAC\nProceed Ok? [o]:");
}

// Takes the text by value, so the wrapping changes a copy. A newline replaces a space, which keeps
// the length and needs no extra room.
std::wstring Wrapped(std::wstring text) {
  WrapMessageText(text.data(), 80);
  return text;
}

TEST(WrapMessageText, BreaksAtTheLastSpaceWithinTheWidth) {
  std::wstring hundred;
  for (int i = 0; i < 20; ++i) hundred += L"word ";  // spaces at 4, 9, ..., 99
  std::wstring expected = hundred;
  expected[79] = L'\n';
  EXPECT_EQ(Wrapped(hundred), expected);

  // A space exactly at the 81st character is the one replaced.
  std::wstring at80 = std::wstring(80, L'x') + L" " + std::wstring(30, L'y');
  // This earlier space would be a valid break too; it has to stay, because the later one at 80 is
  // chosen.
  at80[10] = L' ';
  std::wstring at80_expected = at80;
  at80_expected[80] = L'\n';
  EXPECT_EQ(Wrapped(at80), at80_expected);

  // 40 + 1 + 39 characters fill positions 0 to 79. Column 80 is not reached, so the space stays.
  const std::wstring eighty = std::wstring(40, L'a') + L" " + std::wstring(39, L'b');
  EXPECT_EQ(Wrapped(eighty), eighty);
  const std::wstring long_word(120, L'w');
  EXPECT_EQ(Wrapped(long_word), long_word);
  WrapMessageText(nullptr, 80);
}

TEST(WrapMessageText, RemembersTheLastSpaceAndCountsInEightBits) {
  // One early space: rewritten at columns 80 and 160 alike, one newline in the end.
  std::wstring early = L"a " + std::wstring(200, L'x');
  std::wstring early_expected = early;
  early_expected[1] = L'\n';
  EXPECT_EQ(Wrapped(early), early_expected);

  // No space before position 200: the column passes 80 with nothing to break, counts
  // on to 255, wraps to 0 at position 256 and reaches 80 again at position 336.
  std::wstring late = std::wstring(200, L'x') + L" " + std::wstring(199, L'y');
  std::wstring late_expected = late;
  late_expected[200] = L'\n';
  EXPECT_EQ(Wrapped(late), late_expected);

  // A newline restarts the column.
  std::wstring lines = std::wstring(60, L'a') + L"\n" + std::wstring(30, L'b') + L" " + std::wstring(60, L'c');
  std::wstring lines_expected = lines;
  lines_expected[91] = L'\n';  // the column restarts at the newline (60) and reaches 80 at 140
  // Without the restart, position 80 would have no space before it, and the 152 characters end
  // before the column could come round to 80 again. Position 91 would then keep its space.
  EXPECT_EQ(Wrapped(lines), lines_expected);
}

// Terminal services as a test scripts them.
class ScriptedSessions final : public UserSessionService {
 public:
  bool query_works = true;
  uint32_t own_session = 0;
  bool list_works = true;
  std::vector<Session> sessions;
  // Differs from the session numbers the tests list, so a target of 5 shows that the console
  // session was chosen.
  uint32_t console_session = 5;
  bool send_works = true;
  int32_t user_answer = 7;

  // What was sent.
  int sends = 0;
  int frees = 0;
  uint32_t target = 0;
  std::wstring title, message;
  // The timeout starts at 99 so that the 0 expected later must come from the call.
  uint32_t title_bytes = 0, message_bytes = 0, style = 0, timeout = 99;
  bool waited = false;

  bool CurrentProcessSession(uint32_t* session) override {
    *session = own_session;
    // The number is written even if the query is set to fail, so a caller that ignores the answer
    // would use it.
    return query_works;
  }
  // Hands out a pointer into the sessions vector, valid until that vector changes. The list is
  // filled in even when the call reports failure.
  bool EnumerateSessions(const Session** list, uint32_t* count) override {
    *list = sessions.data();
    *count = static_cast<uint32_t>(sessions.size());
    return list_works;
  }
  void FreeSessions(const Session*) override { ++frees; }
  uint32_t ActiveConsoleSession() override { return console_session; }
  bool SendMessageToSession(uint32_t session, const wchar_t* t, uint32_t tb, const wchar_t* m, uint32_t mb, uint32_t s,
                            uint32_t timeout_seconds, bool wait, int32_t* response) override {
    ++sends;
    target = session;
    title = t;
    message = m;
    title_bytes = tb;
    message_bytes = mb;
    style = s;
    timeout = timeout_seconds;
    waited = wait;
    // The arguments are recorded before this point, so a failed send can still be inspected. The
    // response is left untouched.
    if (!send_works) return false;
    *response = user_answer;
    return true;
  }
};

class ServiceSession : public testing::Test {
 protected:
  void SetUp() override { SetUserSessionService(&service_); }
  // The service is a member of the fixture and dies with it, so the registered pointer has to be
  // cleared first.
  void TearDown() override { SetUserSessionService(nullptr); }
  ScriptedSessions service_;
};

// Own session 0 makes the call go through the service. Sessions 1 and 3 are active and the later
// one wins; 4 comes last but is inactive.
TEST_F(ServiceSession, MessageGoesToTheLastActiveSession) {
  service_.sessions = {{1, true}, {2, false}, {3, true}, {4, false}};
  EXPECT_EQ(ShowUserMessage(L"Text", L"Title", 4), 7);
  EXPECT_EQ(service_.sends, 1);
  EXPECT_EQ(service_.target, 3u);
  EXPECT_EQ(service_.title, L"Title");
  EXPECT_EQ(service_.message, L"Text");
  // Lengths are in bytes and include the terminating null: five letters and one null make six wide
  // characters.
  EXPECT_EQ(service_.title_bytes, 6 * sizeof(wchar_t));
  EXPECT_EQ(service_.message_bytes, 5 * sizeof(wchar_t));
  EXPECT_EQ(service_.style, 4u);
  EXPECT_EQ(service_.timeout, 0u);
  EXPECT_TRUE(service_.waited);
  EXPECT_EQ(service_.frees, 1);
}

TEST_F(ServiceSession, WithoutAnActiveSessionTheConsoleSessionIsAsked) {
  service_.sessions = {{1, false}, {2, false}};
  EXPECT_EQ(ShowUserMessage(L"Text", L"Title", 0), 7);
  EXPECT_EQ(service_.target, 5u);
  service_.sessions.clear();
  (void)ShowUserMessage(L"Text", L"Title", 0);
  EXPECT_EQ(service_.target, 5u);
  // A failed listing is not used, although it contains the active session 3.
  service_.list_works = false;
  service_.sessions = {{3, true}};
  (void)ShowUserMessage(L"Text", L"Title", 0);
  EXPECT_EQ(service_.target, 5u);
}

// The failed query leaves 9 behind, which must count as 0, or the message would not be sent. The
// failed send gives 1 instead of the scripted 7.
TEST_F(ServiceSession, FailedQueryCountsAsSessionZeroAndFailedSendAsOk) {
  service_.own_session = 9;
  service_.query_works = false;
  service_.send_works = false;
  service_.sessions = {{2, true}};
  EXPECT_EQ(ShowUserMessage(L"Text", L"Title", 4), 1);
  EXPECT_EQ(service_.target, 2u);
}

TEST_F(ServiceSession, AUserSessionTakesTheMessageBoxOrTheConsole) {
  service_.own_session = 2;
  // Removed so that a value inherited from the environment cannot influence the outcome.
  unsetenv("ZAV_NO_GUI_MODE");
  struct Case {
    int32_t type;
    int32_t answer;
  };
  // The answers are the defaults of the button sets. Here 0x10 gives 1, not the -1 of the console
  // form, and 0x14 & 7 is 4, whose default is 7.
  for (Case c :
       {Case{0, 1}, Case{1, 2}, Case{2, 5}, Case{3, 2}, Case{4, 7}, Case{5, 2}, Case{0x10, 1}, Case{0x14, 7}}) {
    SCOPED_TRACE(c.type);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ShowUserMessage(L"Text", L"Title", c.type), c.answer);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Title\nText\n");
  }
  EXPECT_EQ(service_.sends, 0);
}

}  // namespace
