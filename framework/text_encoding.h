// Conversions between the module's wide characters (wchar_t holds a code point here),
// the framework's UTF-16 strings and the UTF-8 bytes of file names and the environment.
#ifndef ZEDGE_FRAMEWORK_TEXT_ENCODING_H
#define ZEDGE_FRAMEWORK_TEXT_ENCODING_H

#include <string>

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
