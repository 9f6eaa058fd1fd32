// The DXF group reader, number parsing and the entity factory.
#include "draw/dxf/dxf_reader.h"

#include <charconv>
#include <string>

namespace {

// Room reserved for a line before it is read: ordinary lines never grow the buffer.
constexpr size_t kLineRoom = 2049;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

DxfString Trimmed(const DxfString& text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// The codes whose value is exactly the next line, empty or not.
bool IsStringCode(int64_t code) {
  const auto c = static_cast<uint64_t>(code);
  return c <= 9 || (c >= 100 && c <= 109) || (c >= 300 && c <= 309) || (c >= 1000 && c <= 1009);
}

// Reads lines until one is not empty or the stream ends.
void ReadNonEmptyLine(DxfStream& stream, DxfString& line) {
  line.clear();
  while (line.empty() && stream.PeekChar() != kDxfEndMark) ReadDxfLine(stream, line);
}

// The ASCII text of a number, from its first non-blank character; empty when a character
// is outside ASCII (no number holds one).
std::string NumberText(const DxfString& text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  std::string ascii;
  for (; i < text.size() && text[i] < 0x80; ++i) ascii.push_back(static_cast<char>(text[i]));
  return ascii;
}

}  // namespace

int64_t ReadDxfLine(DxfStream& stream, DxfString& line) {
  line.clear();
  line.reserve(kLineRoom);
  for (uint16_t c = stream.GetChar(); c != u'\n' && c != kDxfEndMark; c = stream.GetChar())
    line.push_back(static_cast<char16_t>(c));
  return static_cast<int64_t>(line.size());
}

bool ReadDxfGroup(DxfStream& stream, int64_t& code, DxfString& value) {
  if (stream.PeekChar() == kDxfEndMark) return false;
  DxfString line;
  ReadNonEmptyLine(stream, line);
  code = ParseDxfInteger(line);
  if (IsStringCode(code)) {
    ReadDxfLine(stream, line);
  } else {
    ReadNonEmptyLine(stream, line);
  }
  value.reserve(kLineRoom);
  value = Trimmed(line);
  if (value.empty() || value.front() != u'{' || (code != 102 && code != 1002)) return true;
  // A brace group: its lines up to the closing "}" whose code line repeats the opening code.
  DxfString previous;
  for (bool opening = true;; opening = false) {
    if (!opening && value.back() == u'}' && ParseDxfInteger(previous) == code) return true;
    if (stream.PeekChar() == kDxfEndMark) return false;
    previous = line;
    ReadDxfLine(stream, line);
    value.push_back(u'\n');
    value += Trimmed(line);
  }
}

int64_t ParseDxfInteger(const DxfString& text) {
  const std::string ascii = NumberText(text);
  const char* first = ascii.data();
  const char* last = first + ascii.size();
  if (first != last && *first == '+') ++first;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end == first) return kDxfNoCode;
  return value;
}

double ParseDxfDouble(const DxfString& text) {
  const std::string ascii = NumberText(text);
  const char* first = ascii.data();
  const char* last = first + ascii.size();
  size_t sign = first != last && (*first == '+' || *first == '-') ? 1 : 0;
  // Only digits and a point begin a number: no "inf", "nan" or hexadecimal forms.
  const char* digits = first + sign;
  const bool starts_number =
      digits != last && ((*digits >= '0' && *digits <= '9') ||
                         (*digits == '.' && digits + 1 != last && digits[1] >= '0' && digits[1] <= '9'));
  if (!starts_number) return 0.0;
  if (*first == '+') ++first;
  double value = 0.0;
  const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
  if (error != std::errc() || end == first) return 0.0;
  return value;
}

bool DxfNamesEqual(const DxfString& a, const char* b) {
  size_t i = 0;
  for (; b[i] != '\0'; ++i) {
    if (i == a.size()) return false;
    char16_t x = a[i];
    char16_t y = static_cast<unsigned char>(b[i]);
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - u'a' + u'A');
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - u'a' + u'A');
    if (x != y) return false;
  }
  return i == a.size();
}

DxfEntity* CreateDxfEntity(int32_t type_code) {
  switch (type_code) {
    case kDxfLineType: return new DxfLine;
    case kDxfPolylineType: return new DxfPolyline;
    case kDxfLwPolylineType: return new DxfLwPolyline;
    case kDxfCircleType: return new DxfCircle;
    case kDxfArcType: return new DxfArc;
    case kDxfEllipseType: return new DxfEllipse;
    case kDxfBlockType: return new DxfBlock;
    case kDxfInsertType: return new DxfInsert;
    default: return new DxfGenericEntity;
  }
}

DxfEntity* CloneDxfEntity(const DxfEntity& entity) { return entity.Clone(); }

DxfEntity* ReadDxfEntityByName(DxfStream& stream, const DxfString& name) {
  struct Named {
    const char* name;
    int32_t type_code;
  };
  static constexpr Named kNames[] = {{"LINE", kDxfLineType},         {"CIRCLE", kDxfCircleType},
                                     {"ELLIPSE", kDxfEllipseType},   {"ARC", kDxfArcType},
                                     {"POLYLINE", kDxfPolylineType}, {"LWPOLYLINE", kDxfLwPolylineType},
                                     {"INSERT", kDxfInsertType}};
  int32_t type_code = kDxfGenericType;
  for (const Named& n : kNames) {
    if (DxfNamesEqual(name, n.name)) {
      type_code = n.type_code;
      break;
    }
  }
  DxfEntity* entity = CreateDxfEntity(type_code);
  entity->Read(stream);
  return entity;
}
