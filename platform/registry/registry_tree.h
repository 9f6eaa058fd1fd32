// The registry stand-in's in-memory tree, its text file form and the text conversions
// between the file (UTF-8), the interface (wchar_t, UTF-32 here) and the stored names
// and string data (UTF-16).
#ifndef ZAV_PLATFORM_REGISTRY_TREE_H
#define ZAV_PLATFORM_REGISTRY_TREE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zav_registry {

inline constexpr size_t kMaxKeyNameUnits = 255;
inline constexpr size_t kMaxValueNameUnits = 16383;

struct RegValue {
  std::u16string name;
  uint32_t type = 0;
  std::vector<uint8_t> data;
};

struct RegNode {
  std::u16string name;
  bool is_volatile = false;
  std::vector<RegValue> values;
  std::vector<std::unique_ptr<RegNode>> children;

  RegNode* FindChild(const std::u16string& child) const;
  RegValue* FindValue(const std::u16string& value);
  RegNode& AddChild(const std::u16string& child, bool volatile_key);
};

// Names compare without regard to case (simple lower-casing of each BMP character).
bool SameName(const std::u16string& a, const std::u16string& b);

// Conversions; false when the input is not well-formed (bad UTF-8, a lone surrogate, a
// code point past U+10FFFF).
bool Utf8ToUtf16(const std::string& in, std::u16string& out);
bool Utf16ToUtf8(const std::u16string& in, std::string& out);
bool WideToUtf16(const wchar_t* in, std::u16string& out);
bool Utf16ToWide(const std::u16string& in, std::wstring& out);

// Splits a key path at its backslashes; false for an empty part (a leading, doubled or
// trailing backslash), an over-long one, or one with a control character: a key name is
// written on a line of its own in the file, so the API and the file reader refuse alike.
bool SplitKeyPath(const std::u16string& path, std::vector<std::u16string>& parts);

// The file form. The top node's children are the roots ("HKEY_LOCAL_MACHINE", ...).
// Parsing fills an empty top node; on failure it says which line and why.
bool ParseRegistryText(const std::string& text, RegNode& top, std::string& error);
// Everything but volatile keys and what lies below them.
std::string FormatRegistryText(const RegNode& top);

// The predefined root names, in handle order (0x80000000 + index).
extern const char16_t* const kRootNames[7];

}  // namespace zav_registry

#endif
