// Reading DXF text back: groups, numbers, the entity factory, each entity's read, and a
// written drawing read back and written again unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "draw/dxf/dxf_reader.h"
#include "draw/dxf/dxf_test_support.h"
#include "draw/dxf/dxf_writer.h"

namespace {

using dxf_test::Captured;
using dxf_test::Groups;
using dxf_test::TextStream;

struct Group {
  int64_t code;
  std::u16string value;
  bool operator==(const Group&) const = default;
};

// GoogleTest prints a failed comparison with this operator. The characters are cut from 16 bits to
// char, which keeps the ASCII texts of these tests.
std::ostream& operator<<(std::ostream& out, const Group& g) {
  return out << "{" << g.code << ", \"" << std::string(g.value.begin(), g.value.end()) << "\"}";
}

// Every group ReadDxfGroup gives before it answers false.
std::vector<Group> AllGroups(const std::string& text) {
  TextStream in(text);
  std::vector<Group> groups;
  Group g{};
  while (ReadDxfGroup(in.stream, g.code, g.value)) groups.push_back(g);
  return groups;
}

TEST(DxfGroupReaderTest, GroupsOfEveryForm) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<Group> groups;
  };
  const std::u16string reactors = u"{ACAD_REACTORS\n330\n33\n102\n}";
  // The code decides what an empty line means: a text code such as 3 takes it as its value, a
  // number code such as 40 passes over it. A brace group keeps its inner codes and line feeds up
  // to the closing brace. An empty line at the very end still gives a group, with kDxfNoCode and
  // an empty value, so a caller has to expect one.
  const Case cases[] = {
      {"code and value", "10\n1.5\n", {{10, u"1.5"}}},
      {"blanks around code and value", "  10\n  1.5  \n", {{10, u"1.5"}}},
      {"blanks inside a text are kept", "3\nSolid line\n", {{3, u"Solid line"}}},
      {"a text code takes an empty line", "3\n\n8\nA\n", {{3, u""}, {8, u"A"}}},
      {"a number code skips empty lines", "40\n\n2.5\n", {{40, u"2.5"}}},
      {"blank lines before a code", "\n\n10\n1\n", {{10, u"1"}}},
      {"a brace group is one value", "102\n{ACAD_REACTORS\n330\n33\n102\n}\n100\nX\n", {{102, reactors}, {100, u"X"}}},
      {"a brace group that ends the stream", "102\n{ACAD_REACTORS\n330\n33\n102\n}\n", {{102, reactors}}},
      {"a brace group that never closes", "102\n{ACAD_REACTORS\n330\n33\n", {}},
      {"an empty line after the last value", "0\nENDSEC\n\n", {{0, u"ENDSEC"}, {kDxfNoCode, u""}}},
      {"a last value without its line feed", "0\nEOF", {{0, u"EOF"}}},
      {"letters as code", "abc\n1\n", {{kDxfNoCode, u"1"}}},
      {"twenty nines as code", "99999999999999999999\n1\n", {{kDxfNoCode, u"1"}}},
      {"carriage returns read as line feeds", "10\r\n1.5\r\n20\r\n2\r\n", {{10, u"1.5"}, {20, u"2"}}},
      {"nothing", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(AllGroups(c.text), c.groups) << c.name;
}

TEST(DxfGroupReaderTest, NumbersFromTexts) {
  struct IntegerCase {
    std::u16string text;
    int64_t value;
  };
  // Parsing stops at the first character that does not fit, so 12abc is 12. Missing digits and
  // overflow both give kDxfNoCode: 9223372036854775807 is the largest int64_t, and one more is
  // refused rather than clamped.
  const IntegerCase integers[] = {{u"42", 42},
                                  {u"  -7", -7},
                                  {u"+3", 3},
                                  {u"12abc", 12},
                                  {u"abc", kDxfNoCode},
                                  {u"", kDxfNoCode},
                                  {u"9223372036854775807", 9223372036854775807LL},
                                  {u"9223372036854775808", kDxfNoCode},
                                  {u"-", kDxfNoCode}};
  for (const IntegerCase& c : integers)
    EXPECT_EQ(ParseDxfInteger(c.text), c.value) << std::string(c.text.begin(), c.text.end());
  struct DoubleCase {
    std::u16string text;
    double value;
  };
  // A text without a finite number gives 0.0, which a caller can't tell from a written zero. Plain
  // strtod would differ on several of these: it takes inf and nan, reads 0x10 as 16 and turns
  // 1e999 into infinity.
  const DoubleCase doubles[] = {{u"1.5", 1.5},      {u"  -2.25", -2.25}, {u"+.5", 0.5},  {u"1e3", 1000.0},
                                {u"2.5E-1x", 0.25}, {u"abc", 0.0},       {u"inf", 0.0},  {u"nan", 0.0},
                                {u"1e999", 0.0},    {u".", 0.0},         {u"0x10", 0.0}, {u"0.1000000000000000", 0.1}};
  for (const DoubleCase& c : doubles)
    EXPECT_EQ(ParseDxfDouble(c.text), c.value) << std::string(c.text.begin(), c.text.end());
}

TEST(DxfEntityFactoryTest, NamesAndCodesChooseTheClass) {
  struct Case {
    std::u16string name;
    int32_t type_code;
  };
  // Upper and lower case are equal, but the name has to match whole, as LINES shows. BLOCK is
  // generic by name although code 6 creates a block, so a caller that wants blocks has to create
  // them by code.
  const Case cases[] = {{u"line", kDxfLineType},
                        {u"LiNe", kDxfLineType},
                        {u"CIRCLE", kDxfCircleType},
                        {u"arc", kDxfArcType},
                        {u"ELLIPSE", kDxfEllipseType},
                        {u"POLYLINE", kDxfPolylineType},
                        {u"lwpolyline", kDxfLwPolylineType},
                        {u"INSERT", kDxfInsertType},
                        {u"BLOCK", kDxfGenericType},
                        {u"TEXT", kDxfGenericType},
                        {u"LINES", kDxfGenericType},
                        {u"", kDxfGenericType}};
  for (const Case& c : cases) {
    TextStream in("");
    std::unique_ptr<DxfEntity> entity(ReadDxfEntityByName(in.stream, c.name));
    EXPECT_EQ(entity->TypeCode(), c.type_code) << std::string(c.name.begin(), c.name.end());
  }
  for (int32_t code : {-1, 6, 8, 9, 100}) {
    std::unique_ptr<DxfEntity> entity(CreateDxfEntity(code));
    EXPECT_EQ(entity->TypeCode(), code == 6 ? kDxfBlockType : kDxfGenericType) << code;
  }
  // These are the values before any group is read, so an INSERT record that leaves out scales and
  // counts keeps them at 1 and not at 0.
  std::unique_ptr<DxfEntity> insert(CreateDxfEntity(kDxfInsertType));
  const auto& i = static_cast<const DxfInsert&>(*insert);
  EXPECT_EQ(i.x_scale, 1.0);
  EXPECT_EQ(i.y_scale, 1.0);
  EXPECT_EQ(i.column_count, 1);
  EXPECT_EQ(i.row_count, 1);
}

// Reads the entity named by the first group of the text.
template <class T>
std::unique_ptr<T> ReadEntity(const std::string& text) {
  TextStream in(text);
  int64_t code = 0;
  DxfString name;
  // The 0 group with the name is consumed here, so the entity's own read starts at the group after
  // it.
  EXPECT_TRUE(ReadDxfGroup(in.stream, code, name));
  std::unique_ptr<DxfEntity> entity(ReadDxfEntityByName(in.stream, name));
  auto* typed = dynamic_cast<T*>(entity.get());
  EXPECT_NE(typed, nullptr);
  // Ownership passes on only when the type fits. Otherwise entity still owns the object and
  // deletes it, and the caller gets null, which is why the tests check the result before using it.
  if (typed != nullptr) entity.release();
  return std::unique_ptr<T>(typed);
}

TEST(DxfEntityReadTest, LightweightPolylineKeepsItsDeclaredVertices) {
  auto read = ReadEntity<DxfLwPolyline>(Groups(
      {"0 LWPOLYLINE, 5 2F, 8 L, 62 3, 90 2, 70 1, 10 1, 20 2, 10 3, 20 4, 42 0.5, 10 9, 20 9, 42 0.25", "0 LINE"}));
  ASSERT_NE(read, nullptr);
  // Each code counts its own occurrences: the two 42 groups belong to vertices 0 and 1, although
  // the first of them follows the second point. The third point, 9 and 9, lies beyond the count of
  // 2 and is dropped.
  ASSERT_EQ(read->vertices.Count(), 2);
  EXPECT_EQ(read->vertices[0].x, 1.0);
  EXPECT_EQ(read->vertices[0].y, 2.0);
  EXPECT_EQ(read->vertices[0].bulge, 0.5);
  EXPECT_EQ(read->vertices[1].x, 3.0);
  EXPECT_EQ(read->vertices[1].y, 4.0);
  EXPECT_EQ(read->vertices[1].bulge, 0.25);
  EXPECT_TRUE(read->closed);
  EXPECT_EQ(read->colour, 3);
  // A read handle is kept whole and written back as it was read.
  EXPECT_EQ(read->handle_prefix, u"2F");
  EXPECT_EQ(read->handle_number, 0);
  EXPECT_EQ(read->Handle(), u"2F");
}

TEST(DxfEntityReadTest, LightweightPolylineVerticesComeFromTheirValues) {
  struct Case {
    const char* name;
    std::string groups;
    std::vector<double> x;
  };
  // A value takes the next place of its code, and places beyond the count are dropped. When 90 1
  // follows the first point, 10 7 has taken place 0 and 10 1 takes place 1, outside the count, and
  // no vertex results. Two 20 groups and one 10 give two vertices, the second with x = 0. A huge
  // count adds no vertices without values.
  const Case cases[] = {
      {"a count far beyond the values given", "0 LWPOLYLINE, 90 1000000000000000, 10 1, 20 2, 10 3, 20 4", {1.0, 3.0}},
      {"values before the count still take their places", "0 LWPOLYLINE, 10 7, 20 7, 90 1, 10 1, 20 2", {}},
      {"no count", "0 LWPOLYLINE, 10 1, 20 2", {}},
      {"a count that is no number", "0 LWPOLYLINE, 90 x, 10 1, 20 2", {}},
      {"a negative count", "0 LWPOLYLINE, 90 -3, 10 1, 20 2", {}},
      {"a y without its x", "0 LWPOLYLINE, 90 2, 20 5, 20 6, 10 1", {1.0, 0.0}},
  };
  for (const Case& c : cases) {
    auto read = ReadEntity<DxfLwPolyline>(Groups({c.groups.c_str()}));
    ASSERT_NE(read, nullptr) << c.name;
    std::vector<double> x;
    for (const DxfVertex& v : read->vertices) x.push_back(v.x);
    EXPECT_EQ(x, c.x) << c.name;
  }
}

TEST(DxfEntityReadTest, ClassicPolylineDropsRepeatedVertices) {
  // The second VERTEX repeats the position of the one before it and is dropped; the third differs
  // and stays. The groups after SEQEND are still read into the polyline, up to the next 0 group.
  auto read = ReadEntity<DxfPolyline>(
      Groups({"0 POLYLINE, 5 A1, 8 P, 70 1", "0 VERTEX, 8 P, 10 1.5, 20 2.5", "0 VERTEX, 8 P, 10 1.5, 20 2.5",
              "0 VERTEX, 10 4, 20 5, 42 1", "0 SEQEND, 8 Q", "0 LINE"}));
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->vertices.Count(), 2);
  EXPECT_EQ(read->vertices[0].x, 1.5);
  EXPECT_EQ(read->vertices[1].y, 5.0);
  EXPECT_EQ(read->vertices[1].bulge, 1.0);
  EXPECT_TRUE(read->closed);
  EXPECT_EQ(read->layer, u"Q") << "the SEQEND's layer replaces the polyline's";
  EXPECT_EQ(read->vertices.Capacity(), 2) << "trimmed to its vertices";
}

TEST(DxfEntityReadTest, BlockKeepsTheEntitiesOfTheFamily) {
  // A block is read from its first group on; by name it is none of the family.
  TextStream in(Groups({"5 B1, 8 0, 2 PART, 10 1, 20 2", "0 LINE, 5 L1, 8 0, 10 1, 20 1, 11 2, 21 2",
                        "0 TEXT, 8 0, 1 hello", "0 ENDBLK, 5 B1", "0 EOF"}));
  auto read = std::make_unique<DxfBlock>();
  read->Read(in.stream);
  EXPECT_EQ(read->name, u"PART");
  EXPECT_EQ(read->base.y, 2.0);
  // The LINE is kept. The TEXT, which the factory would make a generic entity, is left out.
  ASSERT_EQ(read->entities.Count(), 1);
  EXPECT_EQ(read->entities.First()->item->TypeCode(), kDxfLineType);
  int64_t code = 0;
  DxfString value;
  ASSERT_TRUE(ReadDxfGroup(in.stream, code, value));
  // Reading stops at ENDBLK itself, so its group 5 comes next, and a caller that looks for 0
  // groups has to pass over it.
  EXPECT_EQ(value, u"B1") << "the groups after ENDBLK stay in the stream";
  auto arc = ReadEntity<DxfArc>(Groups({"0 ARC, 10 1, 20 2, 40 3, 50 90, 51 180"}));
  ASSERT_NE(arc, nullptr);
  // Angles are degrees in the text and radians in the object: 90 becomes half of pi.
  EXPECT_EQ(arc->start_angle, 1.5707963267948966);
  EXPECT_EQ(arc->radius, 3.0);
}

// A drawing with every class, written whole and read back by its records.
TEST(DxfRoundTripTest, WhatTheWriterWroteReadsBackUnchanged) {
  DxfDocument original;
  original.AddDxfLayer(u"Z_CONTOUR", 2);
  original.AddDxfLine({1.5, -2.0}, {3.0, 4.25}, {7, u"EA", u"Z_CONTOUR", 3});
  // 1/3 has no finite decimal form, so its text is rounded. The test therefore asks for equal text
  // on the second write, not for equal doubles.
  const DxfPoint points[] = {{0.1, 0.2}, {1.0 / 3.0, 1e6}, {-5.5, 2.0}};
  const double bulges[] = {0.0, 0.5, -0.25};
  original.AddEntity(new DxfLwPolyline(points, 3, bulges, true, {12, u"E", u"Z_CONTOUR", 2}));
  auto* circle = new DxfCircle;
  circle->centre = {3.0, 4.0};
  circle->radius = 2.5;
  circle->SetTail({1, u"C", u"Z_CONTOUR", -1});
  original.AddEntity(circle);
  auto* arc = new DxfArc;
  arc->Set({1.0, 1.0}, 0.0, 1.5707963267948966, 4.0, {2, u"C", u"Z_CONTOUR", 5});
  original.AddEntity(arc);
  auto* ellipse = new DxfEllipse;
  ellipse->Set({1.0, 2.0}, {3.0, 0.0}, 0.5, 0.0, 6.25, {3, u"C", u"Z_CONTOUR", 6});
  original.AddEntity(ellipse);
  auto* insert = new DxfInsert;
  insert->Set({4, u"C", u"Z_CONTOUR", 0});
  insert->block_name.push_back(u'B');
  insert->x_scale = 2.0;
  insert->column_count = 3;
  original.AddEntity(insert);
  auto* block = new DxfBlock;
  block->Set({5, u"B", u"Z_CONTOUR", 0});
  block->name.push_back(u'B');
  // The block gets a clone of the line, so that it and the entity list do not hold the same
  // object.
  InsertAfterCursor<DxfEntity*>(block->entities, original.entities.First()->item->Clone());
  original.blocks.AddTail(block);
  const std::string text = Captured([&](DxfStream& s) { WriteDxfDocument(original, &s, true); });

  // Blocks and entities back from the text, by their 0 groups.
  DxfDocument read;
  {
    TextStream in(text);
    int64_t code = 0;
    DxfString value;
    // Tells the names of entities from other 0 groups. It goes back to false at ENDSEC, or the
    // records of OBJECTS and the EOF would be read as entities.
    bool in_entities = false;
    while (ReadDxfGroup(in.stream, code, value)) {
      if (code == 2 && value == u"ENTITIES") in_entities = true;
      if (code != 0) continue;
      if (value == u"ENDSEC") in_entities = false;
      if (value == u"BLOCK") {
        // Created by its code, since the factory by name gives a generic entity for BLOCK. Its
        // Read also takes the entities inside the block, so this loop does not meet them.
        auto* b = static_cast<DxfBlock*>(CreateDxfEntity(kDxfBlockType));
        b->Read(in.stream);
        // *MODEL_SPACE and *PAPER_SPACE belong to the fixed frame of the full form. Dropping them
        // leaves the single block that the original document had.
        if (b->name.starts_with(u"*")) {
          delete b;
        } else {
          InsertAfterCursor(read.blocks, b);
        }
      } else if (in_entities) {
        read.AddEntity(ReadDxfEntityByName(in.stream, value));
      }
    }
  }
  EXPECT_EQ(read.entities.Count(), 6);
  EXPECT_EQ(read.blocks.Count(), 1);
  // The loop above skips the layer records, so the document read back has no layer. The comparison
  // uses the form written with false, where that makes no difference.
  EXPECT_EQ(Captured([&](DxfStream& s) { WriteDxfDocument(read, &s, false); }),
            Captured([&](DxfStream& s) { WriteDxfDocument(original, &s, false); }));
}

}  // namespace
