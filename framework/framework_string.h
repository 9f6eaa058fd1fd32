// The framework's string: UTF-16 text with value semantics, used for registry paths and
// value names, settings names and environment values. Positions, counts and lengths are
// in UTF-16 units, as the registry counts them; wchar_t text (a code point per
// character here) is converted where it comes in and goes out.
#ifndef ZEDGE_FRAMEWORK_FRAMEWORK_STRING_H
#define ZEDGE_FRAMEWORK_FRAMEWORK_STRING_H

#include <cstdint>
#include <string>

#include "framework/heap_memory.h"

// Storage of framework strings comes from the module's heap (exhaustion ends in the
// fatal memory stop).
template <class T>
struct FrameworkHeapAllocator {
  using value_type = T;
  FrameworkHeapAllocator() = default;
  template <class U>
  FrameworkHeapAllocator(const FrameworkHeapAllocator<U>&) {}
  T* allocate(size_t n) { return AllocateArrayStorage<T>(static_cast<int64_t>(n)); }
  void deallocate(T* block, size_t) { OperatorDelete(block); }
  template <class U>
  bool operator==(const FrameworkHeapAllocator<U>&) const {
    return true;
  }
};

using FrameworkUnits = std::basic_string<char16_t, std::char_traits<char16_t>, FrameworkHeapAllocator<char16_t>>;

class FrameworkString : public FrameworkAllocated {
 public:
  FrameworkString() = default;
  // A copy of the text; null gives the empty string.
  FrameworkString(const wchar_t* text);  // NOLINT: converts like the text it holds
  // The first count characters of text.
  FrameworkString(const wchar_t* text, size_t count);
  explicit FrameworkString(const std::u16string& units) : units_(units.begin(), units.end()) {}
  FrameworkString(const FrameworkString&) = default;
  FrameworkString(FrameworkString&&) noexcept = default;
  FrameworkString& operator=(const FrameworkString& other) { return CopyFrameworkString(other); }
  FrameworkString& operator=(FrameworkString&& other) noexcept {
    units_.swap(other.units_);
    return *this;
  }
  virtual ~FrameworkString() = default;

  // Replaces the contents; null gives the empty string.
  FrameworkString& AssignFrameworkString(const wchar_t* text);
  // Replaces the contents with a copy (a string assigned to itself stays as it is).
  FrameworkString& CopyFrameworkString(const FrameworkString& other);
  FrameworkString& AppendFrameworkString(const FrameworkString& other);
  // Joins tail below this path with one backslash between; false when the tail is
  // empty (the head may still have gained its trailing backslash).
  bool JoinPath(const FrameworkString& tail);
  // Removes min(count, length - position) units at position; a position at or past the
  // end changes nothing. Answers the new length.
  int64_t EraseChars(int64_t position, int64_t count);
  // result = at most count units from position; a position past the end throws
  // std::out_of_range ("invalid string position").
  void Substring(FrameworkString& result, int64_t position, int64_t count) const;
  // Replaces the contents with the formatted text (wide printf conventions); a format
  // the formatter refuses leaves the string empty.
  void FormatString(const wchar_t* format, ...);
  void TrimRight();
  void Trim();
  // Lower-cases A to Z from position to the end; other characters stay.
  void MakeLowerFrom(int64_t position);
  // The local time in the asctime layout without its newline, "Wed Jan 02 02:03:55 1980"
  // (day of month zero-padded); empty for a time the calendar cannot hold.
  void FormatTimeString(int64_t seconds_since_1970);
  // True when the string names an existing directory.
  bool FolderExists() const;

  int64_t length() const { return static_cast<int64_t>(units_.size()); }
  bool empty() const { return units_.empty(); }
  const FrameworkUnits& units() const { return units_; }
  std::wstring wide() const;
  bool operator==(const FrameworkString& other) const { return units_ == other.units_; }
  // Equality without regard to case (A to Z only).
  bool EqualsIgnoringCase(const FrameworkString& other) const;

 private:
  void AppendWide(const wchar_t* text, size_t count);
  FrameworkUnits units_;
};

#endif
