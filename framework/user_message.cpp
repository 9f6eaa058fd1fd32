// The user message routine and its three paths.
#include "framework/user_message.h"

#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <type_traits>

#include "framework/heap_memory.h"

namespace {

constexpr int kConsoleWidth = 80;

// Linux has no terminal-services sessions: the process is always in a user session.
class SystemUserSessionService final : public UserSessionService {
 public:
  bool CurrentProcessSession(uint32_t* session) override {
    *session = 1;
    return true;
  }
  bool EnumerateSessions(const Session** sessions, uint32_t* count) override {
    *sessions = nullptr;
    *count = 0;
    return false;
  }
  void FreeSessions(const Session*) override {}
  uint32_t ActiveConsoleSession() override { return 1; }
  bool SendMessageToSession(uint32_t, const wchar_t*, uint32_t, const wchar_t*, uint32_t, uint32_t, uint32_t, bool,
                            int32_t*) override {
    return false;
  }
};

// Both trivially destructible: they outlive every static destructor.
static_assert(std::is_trivially_destructible_v<SystemUserSessionService>);
SystemUserSessionService system_session_service;
UserSessionService* session_service = nullptr;

// Button sets of the console form, indexed by the low three bits of the type.
struct ButtonSet {
  const char* prompt;
  const char* letters;  // letters accepted
  char empty_line;      // the letter an empty line gives
};

constexpr ButtonSet kButtonSets[] = {
    {"Proceed Ok? [o]:", "o", 'o'},
    {"Proceed Ok/Cancel? [o/c]:", "oc", 'c'},
    {"Proceed Abort/Retry/Ignore? [a/r/i]:", "ari", 'i'},
    {"Proceed Yes/No/Cancel? [y/n/c]:", "ync", 'c'},
    {"Proceed Yes/No? [y/N]:", "yn", 'n'},
    {"Proceed Retry/Cancel? [r/c]:", "rc", 'c'},
};
constexpr int kButtonSetCount = static_cast<int>(sizeof(kButtonSets) / sizeof(kButtonSets[0]));

int32_t AnswerOfLetter(char letter) {
  switch (letter) {
    case 'o': return kAnswerOk;
    case 'c': return kAnswerCancel;
    case 'a': return kAnswerAbort;
    case 'r': return kAnswerRetry;
    case 'i': return kAnswerIgnore;
    case 'y': return kAnswerYes;
    case 'n': return kAnswerNo;
    default: return kAnswerNothingAsked;
  }
}

// Writes a wide string as UTF-8, character by character, so nothing is allocated on
// the way to the fatal stop.
void WriteUtf8(const wchar_t* text, FILE* output) {
  for (; *text != L'\0'; ++text) {
    const uint32_t c = static_cast<uint32_t>(*text);
    if (c < 0x80) {
      std::fputc(static_cast<int>(c), output);
    } else if (c < 0x800) {
      std::fputc(static_cast<int>(0xC0 | (c >> 6)), output);
      std::fputc(static_cast<int>(0x80 | (c & 0x3F)), output);
    } else if (c < 0x10000) {
      std::fputc(static_cast<int>(0xE0 | (c >> 12)), output);
      std::fputc(static_cast<int>(0x80 | ((c >> 6) & 0x3F)), output);
      std::fputc(static_cast<int>(0x80 | (c & 0x3F)), output);
    } else if (c < 0x110000) {
      std::fputc(static_cast<int>(0xF0 | (c >> 18)), output);
      std::fputc(static_cast<int>(0x80 | ((c >> 12) & 0x3F)), output);
      std::fputc(static_cast<int>(0x80 | ((c >> 6) & 0x3F)), output);
      std::fputc(static_cast<int>(0x80 | (c & 0x3F)), output);
    } else {
      std::fputs("\xEF\xBF\xBD", output);  // not a character: the replacement mark
    }
  }
}

// A copy of text from the module's heap, with the byte-count rule.
wchar_t* CopyText(const wchar_t* text) {
  const size_t length = std::wcslen(text);
  wchar_t* copy = AllocateArrayStorage<wchar_t>(static_cast<int64_t>(length) + 1);
  std::wmemcpy(copy, text, length + 1);
  return copy;
}

// One answer line: its first character, lower-cased, with the rest of the line
// discarded. '\n' for an empty line, EOF at end of input.
int ReadAnswerLetter(FILE* input) {
  const int first = std::fgetc(input);
  if (first == EOF) return EOF;
  if (first != '\n') {
    for (int c = std::fgetc(input); c != '\n' && c != EOF; c = std::fgetc(input)) {}
  }
  // Letters beyond ASCII arrive as the lead byte of their UTF-8 form, which no
  // button set accepts; only ASCII is lower-cased.
  return first < 0x80 ? static_cast<int>(std::towlower(static_cast<wint_t>(first))) : first;
}

int32_t ShowInServiceSession(UserSessionService& service, const wchar_t* text, const wchar_t* caption, int32_t type) {
  uint32_t target = 0;
  const UserSessionService::Session* sessions = nullptr;
  uint32_t count = 0;
  if (service.EnumerateSessions(&sessions, &count)) {
    // Every active entry overrides the one before: the last active session wins.
    for (uint32_t i = 0; i < count; ++i) {
      if (sessions[i].active) target = sessions[i].id;
    }
    service.FreeSessions(sessions);
  }
  if (target == 0) target = service.ActiveConsoleSession();
  const auto bytes = [](const wchar_t* s) { return static_cast<uint32_t>((std::wcslen(s) + 1) * sizeof(wchar_t)); };
  // A send that fails leaves the answer OK.
  int32_t response = kAnswerOk;
  (void)service.SendMessageToSession(target, caption, bytes(caption), text, bytes(text), static_cast<uint32_t>(type), 0,
                                     true, &response);
  return response;
}

// Without a desktop the message box writes caption and text to standard error and
// answers, without blocking, what the console form gives to an empty line (a box
// always has at least its OK button).
int32_t ShowMessageBox(const wchar_t* text, const wchar_t* caption, int32_t type) {
  std::fflush(nullptr);
  WriteUtf8(caption, stderr);
  std::fputc('\n', stderr);
  WriteUtf8(text, stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  if ((type & 7) == 0) return kAnswerOk;
  return DefaultConsoleAnswer(type);
}

}  // namespace

UserSessionService& CurrentUserSessionService() {
  return session_service != nullptr ? *session_service : system_session_service;
}

void SetUserSessionService(UserSessionService* service) { session_service = service; }

int32_t DefaultConsoleAnswer(int32_t type) {
  const int set = type & 7;
  if (set >= kButtonSetCount) return kAnswerNothingAsked;
  return AnswerOfLetter(kButtonSets[set].empty_line);
}

void WrapMessageText(wchar_t* text, int width) {
  if (text == nullptr || std::wcslen(text) <= static_cast<size_t>(width)) return;
  uint8_t counter = 0;  // 8 bits: wraps from 255 to 0 as the console's counter does
  wchar_t* last_space = nullptr;
  for (wchar_t* p = text;; ++p) {
    if (*p == L' ') last_space = p;
    int column = *p == L'\n' ? 0 : counter;
    if (column == width && last_space != nullptr) {
      // The last space is kept after the replacement: reaching the width again with
      // no newer space rewrites the same position and restarts the count.
      *last_space = L'\n';
      column = 0;
    }
    counter = static_cast<uint8_t>(column + 1);
    if (*p == L'\0') break;
  }
}

int32_t ShowConsoleMessage(const wchar_t* text, const wchar_t* caption, int32_t type, FILE* input, FILE* output) {
  if (text == nullptr) text = L"";
  if (caption == nullptr) caption = L"";
  wchar_t* caption_copy = CopyText(caption);
  wchar_t* text_copy = CopyText(text);
  WrapMessageText(caption_copy, kConsoleWidth);
  WrapMessageText(text_copy, kConsoleWidth);
  std::fflush(nullptr);
  WriteUtf8(caption_copy, output);
  std::fputc('\n', output);
  WriteUtf8(text_copy, output);
  std::fputc('\n', output);
  OperatorDelete(caption_copy);
  OperatorDelete(text_copy);

  const int set = type & 7;
  // An icon or option flag alone, and the two sets the console has no letters for
  // (6 and 7), ask nothing.
  if ((type != 0 && set == 0) || set >= kButtonSetCount) {
    std::fflush(output);
    return kAnswerNothingAsked;
  }
  const ButtonSet& buttons = kButtonSets[set];
  for (;;) {
    std::fputs(buttons.prompt, output);
    std::fflush(nullptr);
    std::fflush(output);
    const int letter = ReadAnswerLetter(input);
    // End of input (closed or exhausted) counts as an empty line; prompting again
    // would never end.
    if (letter == '\n' || letter == EOF) return AnswerOfLetter(buttons.empty_line);
    for (const char* accepted = buttons.letters; *accepted != '\0'; ++accepted) {
      if (letter == *accepted) return AnswerOfLetter(*accepted);
    }
  }
}

int32_t ShowUserMessage(const wchar_t* text, const wchar_t* caption, int32_t type) {
  // A missing text or caption shows as an empty one rather than ending the process.
  if (text == nullptr) text = L"";
  if (caption == nullptr) caption = L"";
  UserSessionService& service = CurrentUserSessionService();
  uint32_t session = 0;
  if (!service.CurrentProcessSession(&session)) session = 0;
  if (session == 0) return ShowInServiceSession(service, text, caption, type);
  if (std::getenv("ZAV_NO_GUI_MODE") != nullptr) return ShowConsoleMessage(text, caption, type, stdin, stdout);
  return ShowMessageBox(text, caption, type);
}
