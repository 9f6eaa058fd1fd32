// Conversions between the module's wide characters (wchar_t holds a code point here),
// the framework's UTF-16 strings and the UTF-8 bytes of file names and the environment.
#ifndef ZEDGE_FRAMEWORK_TEXT_ENCODING_H
#define ZEDGE_FRAMEWORK_TEXT_ENCODING_H

#include <cstddef>
#include <cstdint>
#include <string>

// Appends count wide characters to any string of UTF-16 units: code points above the BMP
// take two units. False, at the first value that is no Unicode scalar value.
template <class Units>
bool AppendWideAsUtf16(const wchar_t* text, size_t count, Units& out) {
  out.reserve(out.size() + count);
  for (size_t i = 0; i < count; ++i) {
    auto c = static_cast<uint32_t>(text[i]);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
  }
  return true;
}

// Each answers false for input that is not well-formed (a value that is no Unicode
// scalar value, a lone surrogate, bad UTF-8); the output then holds what converted.
bool WideToUtf16(const wchar_t* text, std::u16string& out);
bool Utf16ToWide(const std::u16string& text, std::wstring& out);
bool WideToUtf8(const wchar_t* text, std::string& out);
bool Utf8ToWide(const std::string& text, std::wstring& out);

// Conversions for texts known to be well-formed or where a bad unit may be dropped.
std::u16string ToUtf16(const std::wstring& text);
std::wstring ToWide(const std::u16string& text);

#endif
