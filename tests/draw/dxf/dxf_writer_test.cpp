// The DXF document writer and its sections, against text built by hand from the format:
// header variables, fixed tables and records, the layer table from the document, the
// handle seed, dates and number formats.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "draw/dxf/dxf_expected_text.h"
#include "draw/dxf/dxf_test_support.h"
#include "draw/dxf/dxf_writer.h"

namespace {

using dxf_test::Captured;
using dxf_test::Groups;
using namespace dxf_expected;

TEST(DxfHeaderTest, IsTheFixedVariablesWithLayerDateAndSeed) {
  DxfDocument document;
  document.AddDxfLayer(u"Z_CONTOUR", 2);
  const std::string text = Captured([&](DxfStream& s) { WriteDxfHeaderSection(document, s, u"Z_CONTOUR", 2459694.5); });
  // The one layer record takes handle 100, read as hexadecimal: the seed lies above it.
  EXPECT_EQ(text, ExpectedHeader("Z_CONTOUR", "2459694.5000000000000000", "101"));
}

TEST(DxfHeaderTest, JulianDateIsThatOfMidnightUtc) {
  struct Case {
    int year, month, day;
    double expected;
  };
  // Astronomical Julian dates of 0:00 UTC; January and February count in the year before.
  const Case cases[] = {{2022, 4, 25, 2459694.5}, {2000, 1, 1, 2451544.5},   {2024, 2, 29, 2460369.5},
                        {2024, 3, 1, 2460370.5},  {1999, 12, 31, 2451543.5}, {2100, 2, 28, 2488127.5}};
  for (const Case& c : cases) EXPECT_EQ(DxfJulianDate(c.year, c.month, c.day), c.expected) << c.year << "-" << c.month;
  EXPECT_EQ(IntegerPart(2.75), 2.0);
  EXPECT_EQ(IntegerPart(-2.75), -2.0);
  EXPECT_EQ(IntegerPart(1e300), 1e300);
}

TEST(DxfHandleSeedTest, LiesAboveEveryHandleWritten) {
  DxfDocument document;
  EXPECT_EQ(DxfHandleSeed(document), u"4A") << "the fixed records alone";
  document.AddDxfLayer(u"A", 1);
  document.AddDxfLayer(u"B", 2);
  EXPECT_EQ(DxfHandleSeed(document), u"102");
  document.AddDxfLine({}, {}, {3, u"E", u"A", 1});
  document.AddDxfLine({}, {}, {12, u"AE", u"B", 2});
  EXPECT_EQ(DxfHandleSeed(document), u"AE13");
  // A handle that is no hexadecimal number is no bound.
  document.AddDxfLine({}, {}, {1, u"ZZ", u"B", 2});
  EXPECT_EQ(DxfHandleSeed(document), u"AE13");
  // A second full write numbers its layers on from the counter, in decimal.
  document.layer_handle_counter = 2784;
  EXPECT_EQ(DxfHandleSeed(document), u"AE13");
  document.layer_handle_counter = 99998;
  EXPECT_EQ(DxfHandleSeed(document), u"9999A");
}

TEST(DxfTablesTest, LayerTableFollowsTheDocumentAndAdvancesTheCounter) {
  DxfDocument document;
  EXPECT_EQ(Captured([&](DxfStream& s) { WriteDxfTablesSection(document, s); }),
            kTablesUpToLayers + kTablesAfterLayers);
  document.AddDxfLayer(u"A", 2);
  document.AddDxfLayer(u"B", -3);
  EXPECT_EQ(Captured([&](DxfStream& s) { WriteDxfTablesSection(document, s); }),
            kTablesUpToLayers + LayerRecord("100", "A", "2") + LayerRecord("101", "B", "-3") + kTablesAfterLayers);
  EXPECT_EQ(document.layer_handle_counter, 102);
  EXPECT_EQ(document.layers.Cursor(), nullptr) << "left behind the last layer";
  EXPECT_EQ(Captured([&](DxfStream& s) { WriteDxfTablesSection(document, s); }),
            kTablesUpToLayers + LayerRecord("102", "A", "2") + LayerRecord("103", "B", "-3") + kTablesAfterLayers);
}

TEST(DxfTablesTest, FixedSectionsAreTheSameForEveryDocument) {
  DxfDocument document;
  EXPECT_EQ(Captured([](DxfStream& s) { WriteDxfClassesSection(s); }), kClasses);
  EXPECT_EQ(Captured([](DxfStream& s) { WriteDxfObjectsSection(s); }), kObjects);
  EXPECT_EQ(Captured([&](DxfStream& s) { WriteDxfBlocksSection(document, s); }), kBlocks);
}

TEST(DxfDocumentWriterTest, FullDocumentIsEverySectionInOrder) {
  DxfDocument document;
  document.AddDxfLayer(u"Z_CONTOUR", 2);
  document.AddDxfLine({1.5, 2.0}, {3.0, 4.25}, {7, u"E", u"Z_CONTOUR", 2});
  const std::string entities = Groups({"0 SECTION, 2 ENTITIES",
                                       "0 LINE, 5 E7, 100 AcDbEntity, 8 Z_CONTOUR, 62 2, 100 AcDbLine, "
                                       "10 1.5000000000000000, 20 2.0000000000000000, 30 0.0, "
                                       "11 3.0000000000000000, 21 4.2500000000000000, 31 0.0",
                                       "0 ENDSEC"});
  std::string date_text;
  const std::string text = WrittenToday(
      [&] {
        document.layer_handle_counter = 100;
        return Captured([&](DxfStream& s) { EXPECT_TRUE(WriteDxfDocument(document, &s, true)); });
      },
      date_text);
  EXPECT_EQ(text, ExpectedHeader("Z_CONTOUR", date_text, "101") + kClasses + kTablesUpToLayers +
                      LayerRecord("100", "Z_CONTOUR", "2") + kTablesAfterLayers + kBlocks + entities + kObjects +
                      "0\nEOF\n");
}

TEST(DxfDocumentWriterTest, EntitiesOnlyFormAndCurrentLayer) {
  DxfDocument document;
  EXPECT_EQ(Captured([&](DxfStream& s) { WriteDxfDocument(document, &s, false); }),
            "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n\n");
  EXPECT_FALSE(WriteDxfDocument(document, nullptr, true));
  // Without layers the current layer is "0".
  const std::string full = Captured([&](DxfStream& s) { WriteDxfDocument(document, &s, true); });
  EXPECT_NE(full.find("9\n$CLAYER\n8\n0\n9\n$CELTYPE\n"), std::string::npos);
  // With a block, the ENTITIES-only form starts with the BLOCKS section.
  auto* block = new DxfBlock;
  block->name.push_back(u'B');  // (assigning a literal trips a false -Wrestrict of GCC 12)
  document.blocks.AddTail(block);
  const std::string with_block = Captured([&](DxfStream& s) { WriteDxfDocument(document, &s, false); });
  const std::string fixed_blocks = kBlocks.substr(0, kBlocks.size() - 9);
  EXPECT_EQ(with_block, fixed_blocks +
                            Groups({"0 BLOCK, 5 0, 100 AcDbEntity, 8, 2 B, 100 AcDbBlockBegin, 10 0.0000000000000000, "
                                    "20 0.0000000000000000, 30 0.0",
                                    "0 ENDBLK, 5 0, 100 AcDbEntity, 8, 100 AcDbBlockEnd", "0 ENDSEC"}) +
                            "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n\n");
}

TEST(DxfFormatTest, NumbersAndTexts) {
  EXPECT_EQ(FormatDxfDouble(0.0), u"0.0000000000000000");
  EXPECT_EQ(FormatDxfDouble(-1.5), u"-1.5000000000000000");
  EXPECT_EQ(FormatDxfDouble(0.1), u"0.1000000000000000");
  EXPECT_EQ(FormatDxfDouble(1e20), u"100000000000000000000.0000000000000000");
  EXPECT_EQ(FormatDxfDouble(1.0 / 3.0), u"0.3333333333333333");
  EXPECT_EQ(FormatDxfDouble(-1.7976931348623157e308).size(), 327u) << "the widest double fits";
  EXPECT_EQ(FormatDxfInt64(-9223372036854775807LL - 1), u"-9223372036854775808");
  // A character above U+00FF is written as its low byte; one beyond U+FFFF as two units.
  EXPECT_EQ(Captured([](DxfStream& s) { WriteDxfString(s, DxfStringFromWide(L"a\u00e9\u0141")); }), "a\xe9\x41");
  EXPECT_EQ(DxfStringFromWide(L"\U0001F600").size(), 2u);
  EXPECT_EQ(DxfStringFromWide(nullptr), u"");
}

// DXF has no text for NaN or an infinity: such a value writes no character of its own and
// fails the stream, a counting one too, so the document it is in is refused.
TEST(DxfFormatTest, NonFiniteNumbersAreNeverWritten) {
  for (const double value : {std::nan(""), -std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(FormatDxfDouble(value), u"");
    std::vector<char> block(64, '#');
    DxfMemoryStream copying(block.data(), block.size(), true);
    WriteDxfDoubleGroup(copying, "10\n", value);
    EXPECT_TRUE(copying.failed());
    EXPECT_EQ(std::string(block.data(), copying.byte_count()), "10\n\n");
    DxfMemoryStream counting;
    WriteDxfDouble(counting, value);
    EXPECT_TRUE(counting.failed());
    EXPECT_EQ(counting.byte_count(), 0u);
  }
  DxfMemoryStream counting;
  WriteDxfDouble(counting, 1e308);
  EXPECT_FALSE(counting.failed()) << "the largest finite doubles are numbers";
}

TEST(DxfFormatTest, NumbersIgnoreTheProcessLocale) {
  const char* locales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"};
  const char* chosen = nullptr;
  for (const char* name : locales) {
    if (std::setlocale(LC_NUMERIC, name) != nullptr) {
      chosen = name;
      break;
    }
  }
  if (chosen == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";
  EXPECT_EQ(FormatDxfDouble(2.5), u"2.5000000000000000");
  std::setlocale(LC_NUMERIC, "C");
}

}  // namespace
