// The DXF line and number formats and the document writer.
#include "draw/dxf/dxf_writer.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <string>

namespace {

// Room for every finite double in fixed notation with 16 decimals, and for every 64-bit
// integer.
constexpr size_t kDoubleRoom = 336;
constexpr size_t kIntegerRoom = 32;

// "%.16f" and "%lld" in the C form; the length of the text (0 for a double that is not
// finite).
size_t PrintDouble(double value, char* buffer) {
  if (!std::isfinite(value)) return 0;  // no DXF text
  const auto [end, error] = std::to_chars(buffer, buffer + kDoubleRoom, value, std::chars_format::fixed, 16);
  return error == std::errc() ? static_cast<size_t>(end - buffer) : 0;
}

size_t PrintInt64(int64_t value, char* buffer) {
  return static_cast<size_t>(std::to_chars(buffer, buffer + kIntegerRoom, value).ptr - buffer);
}

void WriteNarrowed(DxfStream& stream, const char16_t* units, size_t count) {
  // One write per text: short texts are narrowed on the stack.
  char small[64];
  std::string large;
  char* bytes = small;
  if (count > sizeof small) {
    large.resize(count);
    bytes = large.data();
  }
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(units[i] & 0xFF);
  stream.Write(bytes, 1, count);
}

double CurrentJulianDate() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  return DxfJulianDate(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
}

}  // namespace

void WriteDxfText(DxfStream& stream, std::string_view text) { stream.Write(text.data(), 1, text.size()); }

void WriteDxfString(DxfStream& stream, const DxfString& text) { WriteNarrowed(stream, text.data(), text.size()); }

// Numbers are ASCII: their text goes to the stream as it is formatted, without a
// round trip through UTF-16.
void WriteDxfDouble(DxfStream& stream, double value) {
  // DXF has no text for NaN or an infinity: such a value writes nothing and fails the text,
  // so that no file, block or count is made of it.
  if (!std::isfinite(value)) {
    stream.RefuseValue();
    return;
  }
  char buffer[kDoubleRoom];
  stream.Write(buffer, 1, PrintDouble(value, buffer));
}

void WriteDxfInt64(DxfStream& stream, int64_t value) {
  char buffer[kIntegerRoom];
  stream.Write(buffer, 1, PrintInt64(value, buffer));
}

void WriteDxfStringGroup(DxfStream& stream, std::string_view code_line, const DxfString& value) {
  WriteDxfText(stream, code_line);
  WriteDxfString(stream, value);
  WriteDxfText(stream, "\n");
}

void WriteDxfDoubleGroup(DxfStream& stream, std::string_view code_line, double value) {
  WriteDxfText(stream, code_line);
  WriteDxfDouble(stream, value);
  WriteDxfText(stream, "\n");
}

void WriteDxfInt64Group(DxfStream& stream, std::string_view code_line, int64_t value) {
  WriteDxfText(stream, code_line);
  WriteDxfInt64(stream, value);
  WriteDxfText(stream, "\n");
}

DxfString FormatDxfDouble(double value) {
  char buffer[kDoubleRoom];
  return DxfString(buffer, buffer + PrintDouble(value, buffer));
}

DxfString FormatDxfInt64(int64_t value) {
  char buffer[kIntegerRoom];
  return DxfString(buffer, buffer + PrintInt64(value, buffer));
}

double IntegerPart(double x) {
  // Beyond 2^63 every double is whole already.
  if (!(x > -9223372036854775808.0 && x < 9223372036854775808.0)) return x;
  return static_cast<double>(static_cast<int64_t>(x));
}

double DxfJulianDate(int year, int month, int day) {
  double y = year;
  double m = month;
  if (month < 3) {
    y -= 1.0;
    m += 12.0;
  }
  const double a = IntegerPart(y * 0.01);
  const double b = 2.0 - a + IntegerPart(a * 0.25);
  const double c = IntegerPart(365.25 * y);
  const double e = IntegerPart(30.6001 * (m + 1.0));
  return c + b + day + e + 1720994.5;
}

bool WriteDxfDocument(DxfDocument& document, DxfStream* stream, bool full) {
  if (stream == nullptr) return false;
  DxfStream& out = *stream;
  if (full) {
    DxfString current_layer = u"0";
    if (document.layers.Count() >= 1) {
      document.layers.SetCursor(document.layers.First());
      current_layer = document.layers.Cursor()->item.name;
    }
    WriteDxfHeaderSection(document, out, current_layer, CurrentJulianDate());
    WriteDxfClassesSection(out);
    WriteDxfTablesSection(document, out);
  }
  if (full || document.blocks.Count() >= 1) WriteDxfBlocksSection(document, out);
  WriteDxfText(out, "0\nSECTION\n2\nENTITIES\n");
  auto& entities = document.entities;
  for (entities.SetCursor(entities.First()); entities.Cursor() != nullptr;
       entities.SetCursor(entities.Next(entities.Cursor())))
    entities.Cursor()->item->Write(out);
  WriteDxfText(out, "0\nENDSEC\n");
  if (full) {
    WriteDxfObjectsSection(out);
    WriteDxfText(out, "0\nEOF");
  }
  WriteDxfText(out, "\n");
  return !out.failed();
}

int32_t WriteDxfDocumentToFile(DxfDocument& document, const wchar_t* file_name, bool full) {
  DxfFileStream stream(true);
  if (!stream.Open(file_name, true)) return 0;
  const bool written = WriteDxfDocument(document, &stream, full);
  return stream.Close() && written ? 1 : 0;
}
