// Runs a piece of code in a child process with its own standard streams, for the
// behaviours that end the process.
#ifndef ZEDGE_TESTS_FRAMEWORK_CHILD_PROCESS_H
#define ZEDGE_TESTS_FRAMEWORK_CHILD_PROCESS_H

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

struct ChildOutcome {
  bool exited = false;  // ended through exit, not a signal
  int exit_code = -1;
  std::string out;
  std::string err;
};

struct ChildSetup {
  std::string input;         // standard input of the child
  bool close_input = false;  // standard input closed instead
  bool no_gui_mode = true;   // ZAV_NO_GUI_MODE present (empty value)
};

inline std::string ReadWhole(FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  return text;
}

// The child runs body and, should it return, ends with code 99.
inline ChildOutcome RunInChild(const ChildSetup& setup, const std::function<void()>& body) {
  FILE* in = std::tmpfile();
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  std::fwrite(setup.input.data(), 1, setup.input.size(), in);
  std::fflush(in);
  std::rewind(in);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (setup.close_input) {
      close(0);
    } else {
      dup2(fileno(in), 0);
    }
    dup2(fileno(out), 1);
    dup2(fileno(err), 2);
    if (setup.no_gui_mode) {
      setenv("ZAV_NO_GUI_MODE", "", 1);
    } else {
      unsetenv("ZAV_NO_GUI_MODE");
    }
    body();
    std::fflush(nullptr);
    _exit(99);
  }
  ChildOutcome outcome;
  int status = 0;
  waitpid(pid, &status, 0);
  outcome.exited = WIFEXITED(status);
  outcome.exit_code = outcome.exited ? WEXITSTATUS(status) : -1;
  outcome.out = ReadWhole(out);
  outcome.err = ReadWhole(err);
  std::fclose(in);
  std::fclose(out);
  std::fclose(err);
  return outcome;
}

#endif
