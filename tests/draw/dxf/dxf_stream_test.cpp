// The DXF streams: counting, copying into a bounded block, and the characters they give
// back from memory and from files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "draw/dxf/dxf_stream.h"
#include "draw/dxf/dxf_writer.h"

namespace {

// Reads through to kDxfEndMark, which is consumed but not stored. A byte that reads as the mark
// therefore ends the list early, whatever follows it.
std::vector<uint16_t> CharactersOf(DxfStream& stream) {
  std::vector<uint16_t> chars;
  for (uint16_t c = stream.GetChar(); c != kDxfEndMark; c = stream.GetChar()) chars.push_back(c);
  return chars;
}

TEST(DxfStreamTest, CountingAndCopying) {
  DxfMemoryStream counting;
  // The count is 1 + 1 + 7 + 1 = 10, without terminating zeros. Having no block makes the stream
  // not open, yet that is no failure.
  for (const char* text : {"0", "\n", "SECTION", "\n"}) WriteDxfText(counting, text);
  EXPECT_EQ(counting.byte_count(), 10u);
  EXPECT_FALSE(counting.IsOpen());
  EXPECT_FALSE(counting.failed());

  char block[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
  // The stream is told of five of the eight bytes, so the last three show any write past its
  // limit.
  DxfMemoryStream copying(block, 5, true);
  WriteDxfText(copying, "abc");
  EXPECT_FALSE(copying.failed());
  WriteDxfText(copying, "def");
  EXPECT_TRUE(copying.failed()) << "three more bytes do not fit in five";
  // The refused text was not copied in part and did not move the position, so "g" still lands at
  // offset 3, right after "abc". The count nevertheless includes the refused bytes: 3 + 3 + 1 = 7.
  WriteDxfText(copying, "g");
  EXPECT_EQ(std::string(block, 8), "abcg####");
  EXPECT_EQ(copying.byte_count(), 7u) << "every byte given is counted";
}

TEST(DxfStreamTest, CharactersFromMemoryAndFiles) {
  // The literal is split because "\xffC" would be read as one hexadecimal escape, C being a hex
  // digit.
  const std::string bytes =
      "A\r\nB\xe9\xff"
      "C";
  // In memory a carriage return and the byte after it read as one line feed.
  DxfMemoryStream memory(const_cast<char*>(bytes.data()), bytes.size(), false);
  EXPECT_EQ(memory.PeekChar(), u'A');
  EXPECT_EQ(memory.PeekChar(), u'A');
  // The byte 0xE9 comes back sign-extended as 0xFFE9. The byte 0xFF reads as the end mark, so "C"
  // is never reached.
  EXPECT_EQ(CharactersOf(memory), (std::vector<uint16_t>{'A', '\n', 'B', 0xFFE9}));
  // The block's size is its end, also without a byte 0xFF in it.
  DxfMemoryStream bounded(const_cast<char*>(bytes.data()), 1, false);
  EXPECT_EQ(CharactersOf(bounded), (std::vector<uint16_t>{'A'}));
  EXPECT_EQ(bounded.PeekChar(), kDxfEndMark);

  const auto path = std::filesystem::temp_directory_path() / "zedge_dxf_stream_test.dxf";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is opened for reading. Binary mode keeps the bytes as given.
  std::ofstream(path, std::ios::binary) << bytes;
  DxfFileStream file(false);
  ASSERT_TRUE(file.Open(path.wstring().c_str(), false));
  EXPECT_EQ(file.PeekChar(), u'A');
  EXPECT_EQ(file.PeekChar(), u'A');
  // Unlike the memory stream, the file stream gives back the carriage return and the line feed
  // separately.
  EXPECT_EQ(CharactersOf(file), (std::vector<uint16_t>{'A', '\r', '\n', 'B', 0xFFE9}));
  EXPECT_EQ(file.PeekChar(), kDxfEndMark);
  EXPECT_TRUE(file.Close());
  std::filesystem::remove(path);
}

TEST(DxfStreamTest, DocumentFilesReplaceOrFail) {
  DxfDocument document;
  const auto path = std::filesystem::temp_directory_path() / "zedge_dxf_document_test.dxf";
  // The old content is far longer than the new, so a file that was overwritten but not truncated
  // would keep its size of 100000. The 31 bytes are the empty ENTITIES section and its closing
  // blank line.
  std::ofstream(path) << std::string(100000, 'x');
  EXPECT_EQ(WriteDxfDocumentToFile(document, path.wstring().c_str(), false), 1);
  EXPECT_EQ(std::filesystem::file_size(path), 31u);
  std::filesystem::remove(path);
  // Wide names reach the file system as UTF-8.
  const auto accented = std::filesystem::temp_directory_path() / "zedge_dxf_\xc3\xa9.dxf";
  const std::wstring wide = (std::filesystem::temp_directory_path() / "zedge_dxf_").wstring() + L"\u00e9.dxf";
  EXPECT_EQ(WriteDxfDocumentToFile(document, wide.c_str(), false), 1);
  EXPECT_TRUE(std::filesystem::exists(accented));
  std::filesystem::remove(accented);
  // The file at path was removed above, so this name lies in a directory that does not exist and
  // opening it fails.
  EXPECT_EQ(WriteDxfDocumentToFile(document, (path / "below_a_file.dxf").wstring().c_str(), true), 0);
  // On Linux this device opens normally but refuses written data for lack of space, so the 0 must
  // come from noticing a failed write, not a failed open.
  if (std::filesystem::exists("/dev/full")) {
    EXPECT_EQ(WriteDxfDocumentToFile(document, L"/dev/full", true), 0);
  }
}

}  // namespace
