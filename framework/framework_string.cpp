// The framework string's operations.
#include "framework/framework_string.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <ctime>
#include <cwchar>
#include <cwctype>
#include <stdexcept>
#include <vector>

#include "framework/text_encoding.h"

namespace {

// Edits UTF-16 text held in units_, converting wchar_t text on the way in and back to wide or
// UTF-8 text on the way out. Formatting fills a wide buffer first and then replaces the contents
// through AssignFrameworkString; time strings take the same path. Lower-casing and caseless
// comparison share one A to Z rule that ignores the locale, while trimming asks iswspace, which
// follows it.
char16_t LowerAsciiUnit(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Half of a surrogate pair is no character by itself, so it is ruled out before iswspace sees it.
bool IsSpaceUnit(char16_t c) { return (c < 0xD800 || c > 0xDFFF) && std::iswspace(static_cast<wint_t>(c)) != 0; }

}  // namespace

FrameworkString::FrameworkString(const wchar_t* text) { AssignFrameworkString(text); }

FrameworkString::FrameworkString(const wchar_t* text, size_t count) { AppendWide(text, count); }

FrameworkString& FrameworkString::AssignFrameworkString(const wchar_t* text) {
  units_.clear();
  if (text != nullptr) AppendWide(text, std::wcslen(text));
  return *this;
}

// A value that is no character ends the text.
void FrameworkString::AppendWide(const wchar_t* text, size_t count) { AppendWideAsUtf16(text, count, units_); }

FrameworkString& FrameworkString::CopyFrameworkString(const FrameworkString& other) {
  if (&other != this) units_ = other.units_;
  return *this;
}

FrameworkString& FrameworkString::AppendFrameworkString(const FrameworkString& other) {
  units_ += other.units_;
  return *this;
}

bool FrameworkString::JoinPath(const FrameworkString& tail) {
  // An empty head takes the tail as it is, with no backslash put in front. Otherwise "a" and "b"
  // give "a\b", and "a" and "\b" give the same by using the tail's own backslash.
  if (!units_.empty() && units_.back() != u'\\') {
    if (!tail.units_.empty() && tail.units_.front() == u'\\') {
      units_ += tail.units_;
      return true;
    }
    units_.push_back(u'\\');
  }
  if (tail.units_.empty()) return false;
  units_ += tail.units_;
  return true;
}

int64_t FrameworkString::EraseChars(int64_t position, int64_t count) {
  if (position >= 0 && position < length() && count > 0) {
    // With length 5, position 3 and count 10, min picks 2, so the erase stops at the end.
    units_.erase(static_cast<size_t>(position), static_cast<size_t>(std::min(count, length() - position)));
  }
  return length();
}

void FrameworkString::Substring(FrameworkString& result, int64_t position, int64_t count) const {
  if (position < 0 || position > length()) throw std::out_of_range("invalid string position");
  const int64_t available = length() - position;
  // A negative count means the whole rest: with length 5 and position 2, counts of -1 and 9 both
  // give 3 units.
  result.units_ = units_.substr(static_cast<size_t>(position),
                                static_cast<size_t>(count < 0 || count > available ? available : count));
}

void FrameworkString::FormatString(const wchar_t* format, ...) {
  // vswprintf cannot measure: grow the buffer until the text fits.
  std::vector<wchar_t> buffer(256);
  while (true) {
    va_list arguments;
    // Restarted on each round, because vswprintf leaves the argument list unusable for a second
    // pass.
    va_start(arguments, format);
    const int written = std::vswprintf(buffer.data(), buffer.size(), format, arguments);
    va_end(arguments);
    if (written >= 0 && static_cast<size_t>(written) < buffer.size()) {
      AssignFrameworkString(buffer.data());
      return;
    }
    // A negative result does not tell a short buffer from a refused format, so both grow the
    // buffer from 256 by fours until this limit ends the loop.
    if (buffer.size() >= (size_t{1} << 24)) {
      units_.clear();
      return;
    }
    buffer.resize(buffer.size() * 4);
  }
}

void FrameworkString::TrimRight() {
  while (!units_.empty() && IsSpaceUnit(units_.back())) units_.pop_back();
}

void FrameworkString::Trim() {
  TrimRight();
  size_t first = 0;
  while (first < units_.size() && IsSpaceUnit(units_[first])) ++first;
  // Removes the leading run in one erase. Text of spaces alone is already empty after TrimRight,
  // so first is then 0.
  units_.erase(0, first);
}

void FrameworkString::MakeLowerFrom(int64_t position) {
  for (size_t i = position < 0 ? 0 : static_cast<size_t>(position); i < units_.size(); ++i) {
    units_[i] = LowerAsciiUnit(units_[i]);
  }
}

void FrameworkString::FormatTimeString(int64_t seconds_since_1970) {
  static constexpr const wchar_t* kDays[7] = {L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"};
  static constexpr const wchar_t* kMonths[12] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                                 L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
  const auto time = static_cast<time_t>(seconds_since_1970);
  std::tm local{};
  // The range checks protect the two name tables, which are indexed by these fields.
  if (localtime_r(&time, &local) == nullptr || local.tm_wday < 0 || local.tm_wday > 6 || local.tm_mon < 0 ||
      local.tm_mon > 11) {
    units_.clear();
    return;
  }
  FormatString(L"%ls %ls %02d %02d:%02d:%02d %d", kDays[local.tm_wday], kMonths[local.tm_mon], local.tm_mday,
               local.tm_hour, local.tm_min, local.tm_sec, local.tm_year + 1900);
}

bool FrameworkString::FolderExists() const {
  std::wstring wide_path;
  std::string path;
  // stat takes a byte path, hence the two conversions; text that fails either one counts as no
  // folder.
  if (units_.empty() || !Utf16ToWide(std::u16string(units_.begin(), units_.end()), wide_path) ||
      !WideToUtf8(wide_path.c_str(), path)) {
    return false;
  }
  struct stat info {};
  // stat follows symbolic links, so a link to a directory also counts.
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The copy is needed because units_ uses its own allocator and is therefore a different type from
// std::u16string.
std::wstring FrameworkString::wide() const { return ToWide(std::u16string(units_.begin(), units_.end())); }

bool FrameworkString::EqualsIgnoringCase(const FrameworkString& other) const {
  // Lower-casing A to Z never changes the number of units, so unequal lengths settle the answer
  // and the loop can index both strings.
  if (units_.size() != other.units_.size()) return false;
  for (size_t i = 0; i < units_.size(); ++i) {
    if (LowerAsciiUnit(units_[i]) != LowerAsciiUnit(other.units_[i])) return false;
  }
  return true;
}
