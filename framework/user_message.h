// Puts a message with a caption in front of a person and returns the button chosen:
// in a service session through a logged-on user's session, under ZAV_NO_GUI_MODE on
// the console, otherwise as a message box (without a desktop: on standard error).
#ifndef ZEDGE_FRAMEWORK_USER_MESSAGE_H
#define ZEDGE_FRAMEWORK_USER_MESSAGE_H

#include <cstdint>
#include <cstdio>

// Standard button identifiers.
enum UserMessageAnswer : int32_t {
  kAnswerNothingAsked = -1,
  kAnswerOk = 1,
  kAnswerCancel = 2,
  kAnswerAbort = 3,
  kAnswerRetry = 4,
  kAnswerIgnore = 5,
  kAnswerYes = 6,
  kAnswerNo = 7,
};

// The terminal-services calls of the service-session path.
class UserSessionService {
 public:
  struct Session {
    uint32_t id;
    bool active;  // connection state is active
  };

  // The session of the current process; false when the system cannot tell.
  virtual bool CurrentProcessSession(uint32_t* session) = 0;
  // The sessions of the local server, in the system's order; the list stays valid
  // until FreeSessions.
  virtual bool EnumerateSessions(const Session** sessions, uint32_t* count) = 0;
  virtual void FreeSessions(const Session* sessions) = 0;
  virtual uint32_t ActiveConsoleSession() = 0;
  // Sends the message and waits for the answer (time-out 0: without limit). Lengths
  // are in bytes including the terminating null. False when the send failed.
  virtual bool SendMessageToSession(uint32_t session, const wchar_t* title, uint32_t title_bytes,
                                    const wchar_t* message, uint32_t message_bytes, uint32_t style,
                                    uint32_t timeout_seconds, bool wait, int32_t* response) = 0;

 protected:
  ~UserSessionService() = default;
};

// The service in use. The Linux one answers session 1 for the process: Linux has no
// service session, so the session path is never taken outside tests.
UserSessionService& CurrentUserSessionService();
// Replaces the service (tests); null restores the system's one.
void SetUserSessionService(UserSessionService* service);

// text and caption are null-terminated; type is a standard message-box type (button
// set in the low three bits, icon and option flags above). Returns the chosen
// button, or -1 when the console path asks nothing.
int32_t ShowUserMessage(const wchar_t* text, const wchar_t* caption, int32_t type);

// The console form, on the given streams (ShowUserMessage uses standard input and
// output). At end of input the button set's default answer is taken.
int32_t ShowConsoleMessage(const wchar_t* text, const wchar_t* caption, int32_t type, FILE* input, FILE* output);

// The answer the console form gives to an empty line; -1 for the sets it does not
// prompt for.
int32_t DefaultConsoleAnswer(int32_t type);

// Word-wraps text in place for a console of width columns: on reaching the width the
// last space seen becomes a newline. Texts of at most width characters, and null,
// are left as they are; a word longer than the width is not broken.
void WrapMessageText(wchar_t* text, int width);

#endif
