// Environment settings and the process identity.
#include "framework/environment_lookup.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/registry_key.h"
#include "framework/text_encoding.h"

// Answers a named setting from the framework's folder settings first and the process environment
// second, and describes the running process from the files under /proc. Text from the system comes
// in as bytes and passes through FromBytes before it leaves as a FrameworkString. The process
// description chains its helpers: the rebuilt command line is cut down to its arguments, and the
// creation time is converted to seconds since 1970. Lookups work on locals or write last, so a
// failed one leaves the caller's result alone.
extern char** environ;

namespace {

// Counted in UTF-16 units after conversion, not in bytes. The test below is strict: a path of 259
// units is accepted and one of 260 is not.
constexpr size_t kMaxModulePathUnits = 260;

FrameworkString FromBytes(const std::string& bytes) {
  std::wstring wide;
  if (!Utf8ToWide(bytes, wide)) {
    // Not UTF-8: keep every byte as the character of the same number.
    wide.assign(bytes.begin(), bytes.end());
    // Where char is signed, the assignment above sign-extends: byte 0xE9 becomes 0xFFFFFFE9. Going
    // back through unsigned char gives 0xE9 again.
    for (auto& c : wide) c = static_cast<wchar_t>(static_cast<unsigned char>(c));
  }
  return FrameworkString(wide.c_str());
}

// The process environment, the exact name first, then the first entry whose name
// differs only in case (the names of the settings are case-blind).
bool ReadVariable(const FrameworkString& name, FrameworkString& result) {
  std::string narrow;
  // An entry ends its name at the first equals sign, so a name holding one could match no
  // variable.
  if (name.empty() || !WideToUtf8(name.wide().c_str(), narrow) || narrow.find('=') != std::string::npos) {
    return false;
  }
  // A variable that is set but empty gives a pointer to an empty text, not null, and so counts as
  // found.
  if (const char* value = std::getenv(narrow.c_str())) {
    result = FromBytes(value);
    return true;
  }
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const char* equals = std::strchr(*entry, '=');
    // Equal lengths are required before the text is compared; otherwise a search for PATH would
    // stop at PATHEXT.
    if (equals == nullptr || static_cast<size_t>(equals - *entry) != narrow.size()) continue;
    if (strncasecmp(*entry, narrow.c_str(), narrow.size()) == 0) {
      result = FromBytes(equals + 1);
      return true;
    }
  }
  return false;
}

bool FolderSetting(const wchar_t* setting, FrameworkString& result) {
  FrameworkString folder;
  // The folder is read into a local, so a setting that names a missing folder leaves result
  // untouched for the next source.
  if (!ReadFrameworkSetting(FrameworkString(setting), folder) || !folder.FolderExists()) return false;
  result = folder;
  return true;
}

std::string ReadWholeFile(const char* name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream text;
  // Files under /proc report a size of 0, so the text is streamed to its end instead of being
  // sized first. A file that cannot be opened gives an empty text.
  text << in.rdbuf();
  return text.str();
}

// The command line as one text: the program quoted when it holds a space (so the program
// ends where its quote ends), the arguments after it separated by spaces.
FrameworkString CommandLine() {
  const std::string raw = ReadWholeFile("/proc/self/cmdline");
  std::string line;
  size_t start = 0;
  for (int index = 0; start < raw.size(); ++index) {
    // Arguments are separated by zero bytes: app, 0, my file, 0 becomes app "my file".
    size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    const std::string argument = raw.substr(start, end - start);
    if (index > 0) line += ' ';
    if (argument.find_first_of(" \t") != std::string::npos) {
      line += '"' + argument + '"';
    } else {
      line += argument;
    }
    start = end + 1;
  }
  return FromBytes(line);
}

// The process creation time in 100-ns units since 1601: its start in clock ticks after
// boot plus the boot time. 0 when unknown.
uint64_t CreationTime() {
  const std::string stat = ReadWholeFile("/proc/self/stat");
  // The program name stands in parentheses and may itself hold spaces or a closing parenthesis, so
  // the fields are counted from the last one.
  const size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return 0;
  std::istringstream fields(stat.substr(name_end + 1));
  std::string field;
  unsigned long long start_ticks = 0;
  // Field 3 (state) follows the name; the start time is field 22.
  for (int number = 3; number <= 22 && fields >> field; ++number) {
    if (number == 22) start_ticks = std::strtoull(field.c_str(), nullptr, 10);
  }
  std::istringstream system(ReadWholeFile("/proc/stat"));
  std::string line;
  unsigned long long boot = 0;
  while (std::getline(system, line)) {
    if (line.rfind("btime ", 0) == 0) boot = std::strtoull(line.c_str() + 6, nullptr, 10);
  }
  const long ticks_per_second = sysconf(_SC_CLK_TCK);
  // Without a boot time there is no absolute time, and a tick rate of 0 would divide by zero
  // below.
  if (boot == 0 || ticks_per_second <= 0) return 0;
  const auto per_second = static_cast<unsigned long long>(ticks_per_second);
  // 11644473600 is the number of seconds from 1601 to 1970. Whole seconds and left-over ticks are
  // scaled apart to keep the products small: at 100 ticks per second, 12345 ticks give 123 seconds
  // plus 45 × 10000000 / 100 = 4500000 units.
  return (boot + 11644473600ull) * 10000000ull + start_ticks / per_second * 10000000ull +
         start_ticks % per_second * 10000000ull / per_second;
}

}  // namespace

bool GetEnvironmentSetting(FrameworkString& result, const FrameworkString& name) {
  if (name.EqualsIgnoringCase(FrameworkString(L"TEMP"))) {
    if (FolderSetting(L"TempFolder", result)) return true;
  } else if (name.EqualsIgnoringCase(FrameworkString(L"TRACEFOLDER"))) {
    if (FolderSetting(L"TraceFolder", result)) return true;
  } else if (name.EqualsIgnoringCase(FrameworkString(L"ZAV_PATH"))) {
    // The recursion is one level deep, as ZAV_PATH64 matches none of these names and goes straight
    // to the environment.
    if (GetEnvironmentSetting(result, FrameworkString(L"ZAV_PATH64"))) return true;
  }
  if (ReadVariable(name, result)) return true;
  // Reached only when neither the folder setting nor the variable answered; the call for TEMP then
  // tries its own folder setting before its variable.
  if (name.EqualsIgnoringCase(FrameworkString(L"TRACEFOLDER"))) {
    return GetEnvironmentSetting(result, FrameworkString(L"TEMP"));
  }
  return false;
}

FrameworkString CommandLineArguments(const FrameworkString& command_line) {
  FrameworkString arguments = command_line;
  arguments.Trim();
  const FrameworkUnits& units = arguments.units();
  if (units.empty() || units.front() != u'"') {
    const size_t space = units.find(u' ');
    // For app -x 1 the space is at 3, so four units go and -x 1 stays. Without a space the whole
    // text is the program and nothing stays.
    arguments.EraseChars(0, space == FrameworkUnits::npos ? arguments.length() : static_cast<int64_t>(space) + 1);
  } else {
    const size_t quote = units.find(u'"', 1);
    if (quote != FrameworkUnits::npos) arguments.EraseChars(0, static_cast<int64_t>(quote) + 1);
  }
  arguments.Trim();
  return arguments;
}

int64_t SecondsSince1970(uint64_t units_since_1601) {
  // The division comes first, while the value is unsigned, so that times before 1970 come out
  // negative: 116444736000000000 gives 0.
  return static_cast<int64_t>(units_since_1601 / 10000000u) - 11644473600;
}

void GetProcessIdentity(uint32_t* process_id, FrameworkString* folder, FrameworkString* file_name,
                        FrameworkString* arguments, int64_t* start_time) {
  if (process_id != nullptr) *process_id = static_cast<uint32_t>(::getpid());
  if (folder != nullptr || file_name != nullptr) {
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length > 0) {
      // readlink writes no terminating zero, so the text is built from the returned length.
      const FrameworkString full = FromBytes(std::string(path, static_cast<size_t>(length)));
      const size_t slash = full.units().rfind(u'/');
      if (full.units().size() < kMaxModulePathUnits && slash != FrameworkUnits::npos) {
        // For /opt/app the slash is at 4: the folder takes five units, /opt/, and the file name
        // starts at 5.
        if (folder != nullptr) full.Substring(*folder, 0, static_cast<int64_t>(slash) + 1);
        if (file_name != nullptr) full.Substring(*file_name, static_cast<int64_t>(slash) + 1, -1);
      }
    }
  }
  if (arguments != nullptr) *arguments = CommandLineArguments(CommandLine());
  if (start_time != nullptr) *start_time = SecondsSince1970(CreationTime());
}
