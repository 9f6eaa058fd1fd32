// The registry file: parsing and writing its text form, and the text conversions.
#include <cctype>
#include <cstdio>
#include <cwctype>

#include "platform/registry/registry_tree.h"
#include "platform/registry/zav_registry.h"

namespace zav_registry {

// Turns the registry's text file into a RegNode tree and back, and holds the text conversions and
// name matching that both directions rest on. ParseRegistryText works line by line: a heading
// selects or builds a key through ParseSection, and the value lines after it are read by
// ParseValueLine into that key. FormatRegistryText walks the tree the other way through AppendNode
// and AppendValue. In between, a value is a type plus raw bytes, low byte first. The writer uses a
// readable form only if it reads back to the same bytes, and hex otherwise.
const char16_t* const kRootNames[7] = {u"HKEY_CLASSES_ROOT", u"HKEY_CURRENT_USER",     u"HKEY_LOCAL_MACHINE",
                                       u"HKEY_USERS",        u"HKEY_PERFORMANCE_DATA", u"HKEY_CURRENT_CONFIG",
                                       u"HKEY_DYN_DATA"};

namespace {

// Written as the first line and compared whole when reading, so changing it makes existing files
// unreadable.
constexpr const char* kHeader = "ZAV registry 1";

// Folds one UTF-16 unit for name matching. ASCII is folded by hand, so it does not depend on the
// locale; other units go through towlower, which does. Halves of a surrogate pair stay as they
// are, because neither half is a character by itself.
char16_t LowerUnit(char16_t c) {
  if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  return static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
}

// Expects a code point that passed ValidCodePoint. Above 0xFFFF it writes a surrogate pair:
// 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give 0xD83D and whose lower ten bits 0x200
// give 0xDE00.
void AppendCodePoint(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

bool ValidCodePoint(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Walks the code points of UTF-16 text; false on a lone surrogate.
template <class Sink>
bool EachCodePoint(const std::u16string& in, Sink sink) {
  // The sink has already received everything before a bad unit when false is returned, so a
  // caller's output is then only a beginning.
  for (size_t i = 0; i < in.size(); ++i) {
    char32_t c = in[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= in.size() || in[i + 1] < 0xDC00 || in[i + 1] > 0xDFFF) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
    sink(c);
  }
  return true;
}

// ---- Parsing ----

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // Setting bit 0x20 folds upper case to lower: 'F' becomes 'f' and gives 15.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') return (c | 0x20) - 'a' + 10;
  return -1;
}

// The value of two hex digits, or -1.
int HexPair(char high, char low) {
  const int h = HexDigit(high);
  const int l = HexDigit(low);
  return h < 0 || l < 0 ? -1 : h * 16 + l;
}

// A cursor over one line. It keeps a reference, so the line must outlive it. Take and TakeWord
// skip blanks but consume nothing else when they fail, which lets ParseData try one form after
// another; Quoted and Hex may stop midway, and their callers then give up the line.
class LineParser {
 public:
  explicit LineParser(const std::string& line) : line_(line) {}

  bool AtEnd() {
    SkipSpaces();
    return pos_ >= line_.size();
  }
  bool Take(char c) {
    SkipSpaces();
    if (pos_ < line_.size() && line_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool TakeWord(const char* word) {
    SkipSpaces();
    const std::string w(word);
    if (line_.compare(pos_, w.size(), w) != 0) return false;
    pos_ += w.size();
    return true;
  }
  // A quoted text with the escapes \\, \" and \xHH (a control character).
  bool Quoted(std::u16string& out) {
    if (!Take('"')) return false;
    std::string raw;
    while (pos_ < line_.size() && line_[pos_] != '"') {
      char c = line_[pos_++];
      if (c == '\\') {
        if (pos_ >= line_.size()) return false;
        c = line_[pos_++];
        if (c == 'x') {
          const int code = pos_ + 2 <= line_.size() ? HexPair(line_[pos_], line_[pos_ + 1]) : -1;
          // Only control characters may be written this way: \x0a is accepted, while \x41 and \x00
          // are refused, as are bad digits, which arrive here as -1.
          if (code <= 0 || (code >= 0x20 && code != 0x7F)) return false;
          pos_ += 2;
          c = static_cast<char>(code);
        } else if (c != '\\' && c != '"') {
          return false;
        }
      }
      raw.push_back(c);
    }
    // The loop ran off the line without meeting a closing quote.
    if (pos_ >= line_.size()) return false;
    ++pos_;
    // A zero inside the text is refused because zero units mark the end of strings in the stored
    // data.
    return Utf8ToUtf16(raw, out) && out.find(u'\0') == std::u16string::npos;
  }
  bool Hex(unsigned max_digits, uint64_t& value) {
    SkipSpaces();
    unsigned digits = 0;
    value = 0;
    // Reads one digit more than allowed, so a number that is too long fails instead of leaving its
    // tail for the next step: with a limit of 2, "abc" counts three digits and is refused.
    while (pos_ < line_.size() && std::isxdigit(static_cast<unsigned char>(line_[pos_])) && digits < max_digits + 1) {
      const char c = line_[pos_++];
      value = value * 16 + static_cast<uint64_t>(HexDigit(c));
      ++digits;
    }
    return digits >= 1 && digits <= max_digits;
  }

 private:
  void SkipSpaces() {
    while (pos_ < line_.size() && (line_[pos_] == ' ' || line_[pos_] == '\t')) ++pos_;
  }
  const std::string& line_;
  size_t pos_ = 0;
};

// Stores text as bytes, low byte first, with a closing zero unit: "A" becomes 41 00 00 00, and
// empty text becomes 00 00.
void AppendUnits(std::vector<uint8_t>& data, const std::u16string& text) {
  for (char16_t c : text) {
    data.push_back(static_cast<uint8_t>(c & 0xFF));
    data.push_back(static_cast<uint8_t>(c >> 8));
  }
  data.push_back(0);
  data.push_back(0);
}

// Expects value.data to be empty, since each form appends to it. Data without a known prefix must
// be a quoted string. Anything left on the line after the data makes the line invalid.
bool ParseData(LineParser& p, RegValue& value) {
  uint64_t number = 0;
  if (p.TakeWord("dword:")) {
    if (!p.Hex(8, number)) return false;
    value.type = ZAV_REG_DWORD;
    // Low byte first: dword:12345678 is stored as 78 56 34 12. Fewer digits are accepted, so
    // dword:1 is stored as 01 00 00 00.
    for (int i = 0; i < 4; ++i) value.data.push_back(static_cast<uint8_t>(number >> (8 * i)));
  } else if (p.TakeWord("qword:")) {
    if (!p.Hex(16, number)) return false;
    value.type = ZAV_REG_QWORD;
    for (int i = 0; i < 8; ++i) value.data.push_back(static_cast<uint8_t>(number >> (8 * i)));
  } else if (p.TakeWord("expand:")) {
    std::u16string text;
    if (!p.Quoted(text)) return false;
    value.type = ZAV_REG_EXPAND_SZ;
    AppendUnits(value.data, text);
  } else if (p.TakeWord("multi:")) {
    value.type = ZAV_REG_MULTI_SZ;
    // Nothing after the prefix is an empty list, stored as the closing zero unit alone.
    if (!p.AtEnd()) {
      do {
        std::u16string text;
        // An empty string inside the list would look like the list's end, so it is refused.
        if (!p.Quoted(text) || text.empty()) return false;
        AppendUnits(value.data, text);
      } while (p.Take(','));
    }
    value.data.push_back(0);
    value.data.push_back(0);
  } else if (p.TakeWord("hex")) {
    value.type = ZAV_REG_BINARY;
    // The number in brackets is the type in hex digits, which lets any type carry raw bytes.
    if (p.Take('(')) {
      if (!p.Hex(8, number) || !p.Take(')')) return false;
      value.type = static_cast<uint32_t>(number);
    }
    if (!p.Take(':')) return false;
    if (!p.AtEnd()) {
      do {
        if (!p.Hex(2, number)) return false;
        value.data.push_back(static_cast<uint8_t>(number));
      } while (p.Take(','));
    }
  } else {
    std::u16string text;
    if (!p.Quoted(text)) return false;
    value.type = ZAV_REG_SZ;
    AppendUnits(value.data, text);
  }
  return p.AtEnd();
}

RegNode* ParseSection(const std::string& line, RegNode& top) {
  // The caller has trimmed the line and seen the opening bracket; fewer than three characters
  // leaves no room for a name.
  if (line.size() < 3 || line.back() != ']') return nullptr;
  std::u16string path;
  if (!Utf8ToUtf16(line.substr(1, line.size() - 2), path)) return nullptr;
  std::vector<std::u16string> parts;
  if (!SplitKeyPath(path, parts)) return nullptr;
  // The first part must be one of the roots already in the tree. Keys below it are added when
  // absent, so a repeated heading leads back to the same key and its values add up.
  RegNode* node = top.FindChild(parts[0]);
  if (node == nullptr) return nullptr;
  for (size_t i = 1; i < parts.size(); ++i) {
    RegNode* child = node->FindChild(parts[i]);
    node = child != nullptr ? child : &node->AddChild(parts[i], false);
  }
  return node;
}

bool ParseValueLine(const std::string& line, RegNode& key) {
  LineParser p(line);
  RegValue value;
  // The unnamed value is written only as @; a quoted empty name is refused.
  if (!p.Take('@') && (!p.Quoted(value.name) || value.name.empty() || value.name.size() > kMaxValueNameUnits)) {
    return false;
  }
  if (!p.Take('=') || !ParseData(p, value)) return false;
  // A repeated name, whatever its case, replaces the earlier value but keeps its place in the
  // order.
  if (RegValue* existing = key.FindValue(value.name)) {
    *existing = std::move(value);
  } else {
    key.values.push_back(std::move(value));
  }
  return true;
}

// ---- Writing ----

void AppendQuoted(std::string& out, const std::u16string& text) {
  std::string utf8;
  Utf16ToUtf8(text, utf8);
  out.push_back('"');
  for (char c : utf8) {
    // Where char is signed, the bytes of non-ASCII characters are negative; the test for c >= 0
    // below keeps them from being escaped as control characters.
    if (c == '\\' || c == '"') {
      out.push_back('\\');
    } else if ((c >= 0 && c < 0x20) || c == 0x7F) {
      // A line break or any other control character would end or garble the line.
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(c));
      out += escape;
      continue;
    }
    out.push_back(c);
  }
  out.push_back('"');
}

// Joins byte pairs, low byte first; an odd last byte is dropped, though DecodeStrings refuses odd
// sizes before it calls this.
std::u16string Units(const std::vector<uint8_t>& data, size_t begin, size_t end) {
  std::u16string text;
  for (size_t i = begin; i + 1 < end; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  return text;
}

// The strings of well-formed string data (each ends with a zero unit; multi-text ends
// with one more); false when the bytes have no text form that reads back the same.
bool DecodeStrings(const std::vector<uint8_t>& data, bool multi, std::vector<std::u16string>& strings) {
  if (data.size() % 2 != 0 || data.size() < 2) return false;
  const std::u16string units = Units(data, 0, data.size());
  if (!multi) {
    // Exactly one zero unit is allowed, at the very end. A missing or embedded zero sends the
    // value to the hex form.
    if (units.back() != 0 || units.find(u'\0') != units.size() - 1) return false;
    strings.push_back(units.substr(0, units.size() - 1));
  } else {
    if (units.back() != 0) return false;
    size_t start = 0;
    // For a, 0, b, 0, 0 the start moves from 0 to 2 to 4 and stops on the last unit, as the check
    // after the loop demands. Without the final zero it would end one past the last unit and be
    // refused. A lone zero unit passes as an empty list.
    while (start + 1 < units.size()) {
      const size_t end = units.find(u'\0', start);
      if (end == start) return false;
      strings.push_back(units.substr(start, end - start));
      start = end + 1;
    }
    if (start != units.size() - 1) return false;
  }
  for (const auto& s : strings) {
    // Half a surrogate pair has no UTF-8 form, so such text is kept as hex.
    if (!EachCodePoint(s, [](char32_t) {})) return false;
  }
  return true;
}

void AppendHexBytes(std::string& out, const std::vector<uint8_t>& data) {
  char byte[4];
  for (size_t i = 0; i < data.size(); ++i) {
    std::snprintf(byte, sizeof byte, i == 0 ? "%02x" : ",%02x", data[i]);
    out += byte;
  }
}

void AppendValue(std::string& out, const RegValue& value) {
  if (value.name.empty()) {
    out += "@";
  } else {
    AppendQuoted(out, value.name);
  }
  out += "=";
  std::vector<std::u16string> strings;
  char number[32];
  // A number type whose data has another size cannot be written as a number without changing it,
  // so it falls through to hex with its type in brackets.
  if (value.type == ZAV_REG_DWORD && value.data.size() == 4) {
    uint32_t v = 0;
    // Starts at the highest byte: 78 56 34 12 gives 12345678 again.
    for (int i = 3; i >= 0; --i) v = (v << 8) | value.data[static_cast<size_t>(i)];
    std::snprintf(number, sizeof number, "dword:%08x", v);
    out += number;
  } else if (value.type == ZAV_REG_QWORD && value.data.size() == 8) {
    unsigned long long v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | value.data[static_cast<size_t>(i)];
    std::snprintf(number, sizeof number, "qword:%016llx", v);
    out += number;
  } else if ((value.type == ZAV_REG_SZ || value.type == ZAV_REG_EXPAND_SZ) &&
             DecodeStrings(value.data, false, strings)) {
    if (value.type == ZAV_REG_EXPAND_SZ) out += "expand:";
    AppendQuoted(out, strings[0]);
  } else if (value.type == ZAV_REG_MULTI_SZ && DecodeStrings(value.data, true, strings)) {
    out += "multi:";
    for (size_t i = 0; i < strings.size(); ++i) {
      if (i > 0) out += ",";
      AppendQuoted(out, strings[i]);
    }
  } else {
    if (value.type == ZAV_REG_BINARY) {
      out += "hex:";
    } else {
      std::snprintf(number, sizeof number, "hex(%x):", value.type);
      out += number;
    }
    AppendHexBytes(out, value.data);
  }
  out += "\n";
}

void AppendNode(std::string& out, const RegNode& node, const std::string& path) {
  // Leaves out the whole subtree, so nothing below a volatile key reaches the file.
  if (node.is_volatile) return;
  // A key with children but no values gets no heading, since ParseSection adds it on the way to a
  // written child. A key with neither needs one, or it would be gone after the next reading.
  if (!node.values.empty() || node.children.empty()) {
    out += "\n[" + path + "]\n";
    for (const auto& value : node.values) AppendValue(out, value);
  }
  for (const auto& child : node.children) {
    std::string name;
    Utf16ToUtf8(child->name, name);
    AppendNode(out, *child, path + "\\" + name);
  }
}

}  // namespace

// Appends to parts without clearing it, and may leave some parts there on failure. Empty parts are
// refused, so a leading, trailing or doubled backslash fails, as does an empty path.
bool SplitKeyPath(const std::u16string& path, std::vector<std::u16string>& parts) {
  size_t start = 0;
  while (true) {
    const size_t end = path.find(u'\\', start);
    std::u16string part = path.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    if (part.empty() || part.size() > kMaxKeyNameUnits) return false;
    for (char16_t unit : part) {
      // Headings are written without escapes, so a line break in a key name would break the file.
      if (unit < 0x20 || unit == 0x7F) return false;
    }
    parts.push_back(std::move(part));
    if (end == std::u16string::npos) return true;
    start = end + 1;
  }
}

// The first match wins. Nodes are held by pointer, so the result stays valid when more children
// are added.
RegNode* RegNode::FindChild(const std::u16string& child) const {
  for (const auto& c : children) {
    if (SameName(c->name, child)) return c.get();
  }
  return nullptr;
}

RegValue* RegNode::FindValue(const std::u16string& value) {
  for (auto& v : values) {
    if (SameName(v.name, value)) return &v;
  }
  return nullptr;
}

// Does not look for an existing child of that name; callers use FindChild first where a duplicate
// is possible.
RegNode& RegNode::AddChild(const std::u16string& child, bool volatile_key) {
  children.push_back(std::make_unique<RegNode>());
  children.back()->name = child;
  children.back()->is_volatile = volatile_key;
  return *children.back();
}

// Folding maps one unit to one unit, so names of different length can never match.
bool SameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerUnit(a[i]) != LowerUnit(b[i])) return false;
  }
  return true;
}

bool Utf8ToUtf16(const std::string& in, std::u16string& out) {
  out.clear();
  for (size_t i = 0; i < in.size();) {
    const auto lead = static_cast<unsigned char>(in[i]);
    // The leading bits give the number of bytes that follow: 0xE2 shifted right by 4 is 14, so two
    // more.
    const int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) >= in.size()) return false;
    // The mask keeps the lead byte's own bits: 0x1F, 0x0F or 0x07 for one, two or three following
    // bytes. E2 82 AC starts with 2, then becomes 0x82, then 0x20AC.
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(in[i + static_cast<size_t>(k)]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    static constexpr char32_t kSmallest[4] = {0, 0x80, 0x800, 0x10000};
    // Refuses characters spelled with more bytes than needed: C0 AF would decode to 0x2F, which is
    // below the 0x80 that a two-byte form must reach.
    if (!ValidCodePoint(c) || c < kSmallest[extra]) return false;
    AppendCodePoint(out, c);
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

// Returns false on a lone surrogate, with out holding the text before it.
bool Utf16ToUtf8(const std::u16string& in, std::string& out) {
  out.clear();
  return EachCodePoint(in, [&out](char32_t c) {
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
  });
}

bool WideToUtf16(const wchar_t* in, std::u16string& out) {
  out.clear();
  // A null pointer counts as empty text, which the callers take as the key itself or the unnamed
  // value.
  if (in == nullptr) return true;
  for (; *in != L'\0'; ++in) {
    // Each wide character is taken as a whole code point, so surrogate values are refused even in
    // pairs.
    const auto c = static_cast<char32_t>(*in);
    if (!ValidCodePoint(c)) return false;
    AppendCodePoint(out, c);
  }
  return true;
}

// A surrogate pair becomes one wide character, so the result can be shorter than the input.
bool Utf16ToWide(const std::u16string& in, std::wstring& out) {
  out.clear();
  return EachCodePoint(in, [&out](char32_t c) { out.push_back(static_cast<wchar_t>(c)); });
}

bool ParseRegistryText(const std::string& text, RegNode& top, std::string& error) {
  // The roots are added without a check, so top must arrive without children. On failure it keeps
  // whatever was read up to the bad line.
  for (const char16_t* root : kRootNames) top.AddChild(root, false);
  RegNode* key = nullptr;
  bool header_seen = false;
  size_t line_number = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    // Comments take a whole line; the marks have no such meaning after a value.
    if (first == std::string::npos || line[first] == ';' || line[first] == '#') continue;
    line.erase(0, first);
    bool ok = true;
    if (!header_seen) {
      // The first line with content must be the header; any other ends the reading at once.
      ok = header_seen = line == kHeader;
    } else if (line[0] == '[') {
      key = ParseSection(line, top);
      ok = key != nullptr;
    } else {
      // A value before the first heading has no key to go to and is an error.
      ok = key != nullptr && ParseValueLine(line, *key);
    }
    if (!ok) {
      error = "line " + std::to_string(line_number) + (header_seen ? ": not a key or value" : ": no header");
      return false;
    }
  }
  // Reached when the text holds only blank lines and comments. Text of no length at all is
  // accepted as an empty registry.
  if (!header_seen && !text.empty()) {
    error = "no header";
    return false;
  }
  return true;
}

std::string FormatRegistryText(const RegNode& top) {
  std::string out = std::string(kHeader) + "\n";
  for (const auto& root : top.children) {
    std::string name;
    Utf16ToUtf8(root->name, name);
    // AppendNode would write a heading for a root with no values and no children. Starting at the
    // children avoids that, and the parser creates the roots anyway.
    if (!root->values.empty())
      AppendNode(out, *root, name);
    else {
      for (const auto& child : root->children) {
        std::string part;
        Utf16ToUtf8(child->name, part);
        AppendNode(out, *child, name + "\\" + part);
      }
    }
  }
  return out;
}

}  // namespace zav_registry
