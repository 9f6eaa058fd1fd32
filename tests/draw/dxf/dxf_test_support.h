// Helpers of the DXF tests: text captured from a stream, and expected text built from
// groups written as "code value" items.
#ifndef ZEDGE_TESTS_DRAW_DXF_DXF_TEST_SUPPORT_H
#define ZEDGE_TESTS_DRAW_DXF_DXF_TEST_SUPPORT_H

#include <initializer_list>
#include <string>
#include <vector>

#include "draw/dxf/dxf_stream.h"

namespace dxf_test {

// Each record lists its groups as "code value" items joined by ", "; an item with a code
// alone has an empty value line.
inline std::string Groups(std::initializer_list<const char*> records) {
  std::string text;
  for (const std::string record : records) {
    size_t start = 0;
    while (start <= record.size()) {
      size_t end = record.find(", ", start);
      if (end == std::string::npos) end = record.size();
      const std::string item = record.substr(start, end - start);
      const size_t space = item.find(' ');
      text += item.substr(0, space) + "\n" + (space == std::string::npos ? "" : item.substr(space + 1)) + "\n";
      start = end + 2;
    }
  }
  return text;
}

// Runs write on a copying stream over a roomy block and answers the bytes written.
template <class Write>
std::string Captured(Write write) {
  std::vector<char> block(1 << 20);
  DxfMemoryStream stream(block.data(), block.size(), true);
  write(stream);
  return std::string(block.data(), stream.byte_count());
}

// A stream over the bytes of a text, for reading.
struct TextStream {
  explicit TextStream(std::string text) : bytes(std::move(text)), stream(bytes.data(), bytes.size(), false) {}
  std::string bytes;
  DxfMemoryStream stream;
};

}  // namespace dxf_test

#endif
