// Text conversions between wide characters, UTF-16 and UTF-8.
#include "framework/text_encoding.h"

#include <cstdint>
#include <cwchar>

namespace {

// Converts text between wide characters holding one code point each, UTF-16 units and UTF-8 bytes.
// The four checked converters clear their output, append one character at a time and stop at the
// first malformed one, leaving the part before it. The two converters that return a string wrap
// the UTF-16 pair and drop the success flag.
bool IsScalarValue(uint32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Expects a value already checked by IsScalarValue. For example 0x20AC takes three bytes: E2, 82,
// AC.
void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

bool WideToUtf16(const wchar_t* text, std::u16string& out) {
  out.clear();
  return text == nullptr || AppendWideAsUtf16(text, std::wcslen(text), out);
}

bool Utf16ToWide(const std::u16string& text, std::wstring& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return false;
    }
    out.push_back(static_cast<wchar_t>(c));
  }
  return true;
}

bool WideToUtf8(const wchar_t* text, std::string& out) {
  out.clear();
  if (text == nullptr) return true;
  for (; *text != L'\0'; ++text) {
    const auto c = static_cast<uint32_t>(*text);
    if (!IsScalarValue(c)) return false;
    AppendUtf8(out, c);
  }
  return true;
}

bool Utf8ToWide(const std::string& text, std::wstring& out) {
  out.clear();
  static constexpr uint32_t kSmallest[4] = {0, 0x80, 0x800, 0x10000};
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
    // Also rejects a sequence cut off by the end of the text, before its missing bytes are read.
    if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) return false;
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three following
    // bytes.
    uint32_t c = extra == 0 ? lead : lead & (0x3Fu >> extra);
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3Fu);
    }
    // The minimum refuses overlong forms: C0 80 decodes to 0, below the 0x80 a two-byte form must
    // reach.
    if (!IsScalarValue(c) || c < kSmallest[extra]) return false;
    out.push_back(static_cast<wchar_t>(c));
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

std::u16string ToUtf16(const std::wstring& text) {
  std::u16string out;
  // Passing c_str() ends the conversion at the first embedded null character.
  WideToUtf16(text.c_str(), out);
  return out;
}

std::wstring ToWide(const std::u16string& text) {
  std::wstring out;
  Utf16ToWide(text, out);
  return out;
}
