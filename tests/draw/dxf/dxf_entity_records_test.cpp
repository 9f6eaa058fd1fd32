// The groups each entity writes, against the record texts built by hand.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "draw/dxf/dxf_document.h"
#include "draw/dxf/dxf_test_support.h"
#include "draw/dxf/dxf_writer.h"

namespace {

using dxf_test::Captured;
using dxf_test::Groups;

// Compares the text that an entity's Write puts out with group lists worked out by hand. Each case
// pairs a factory with its expected text: the loop calls make, takes ownership of the new object,
// lets it write into the stream supplied by Captured and compares the result. Groups turns the
// "code value" shorthand into record text, one string for each record. An empty expected text
// means that the entity writes nothing at all.
struct RecordCase {
  const char* name;
  std::function<DxfEntity*()> make;
  std::string expected;
};

TEST(DxfEntityRecordsTest, EachClassWritesItsGroups) {
  // The tail supplies the groups common to the records: number 7 and prefix EA become "5 EA7", the
  // layer goes to group 8 and colour 3 to group 62. The factories capture it and the triangle by
  // reference, so both must outlive the loop.
  const DxfEntityTail tail{7, u"EA", u"Z_CHAIN_APPROXIMATION", 3};
  const DxfPoint triangle[] = {{0.0, 0.0}, {2.0, 0.0}, {1.0, 1.5}};
  const RecordCase cases[] = {
      {"line",
       [&] {
         auto* line = new DxfLine;
         // The points have no z, so groups 30 and 31 hold the short text 0.0, while x and y are
         // written with sixteen decimals.
         line->Set({1.5, 2.0}, {3.0, 4.25}, tail);
         return line;
       },
       Groups({"0 LINE, 5 EA7, 100 AcDbEntity, 8 Z_CHAIN_APPROXIMATION, 62 3, 100 AcDbLine, "
               "10 1.5000000000000000, 20 2.0000000000000000, 30 0.0, 11 3.0000000000000000, "
               "21 4.2500000000000000, 31 0.0"})},
      {"closed polyline", [&] { return new DxfLwPolyline(triangle, 3, nullptr, true, tail); },
       Groups({"0 LWPOLYLINE, 5 EA7, 100 AcDbEntity, 8 Z_CHAIN_APPROXIMATION, 62 3, 100 AcDbPolyline, 90 3, 70 1, "
               "10 0.0000000000000000, 20 0.0000000000000000, 42 0.0000000000000000, "
               "10 2.0000000000000000, 20 0.0000000000000000, 42 0.0000000000000000, "
               "10 1.0000000000000000, 20 1.5000000000000000, 42 0.0000000000000000"})},
      {"polyline with bulges",
       [&] {
         // This array is gone once the factory returns, and Write runs later, so the constructor
         // has to copy the bulges.
         const double bulges[] = {0.5, 0.0};
         // Count 2 takes only the first two of the three points, which gives "90 2". The colour -1
         // is written as it stands.
         return new DxfPolyline(triangle, 2, bulges, false, {1, u"P", u"L", -1});
       },
       Groups({"0 LWPOLYLINE, 5 P1, 100 AcDbEntity, 8 L, 62 -1, 100 AcDbPolyline, 90 2, 70 0, "
               "10 0.0000000000000000, 20 0.0000000000000000, 42 0.5000000000000000, "
               "10 2.0000000000000000, 20 0.0000000000000000, 42 0.0000000000000000"})},
      {"polyline without vertices", [&] { return new DxfLwPolyline(triangle, 0, nullptr, true, tail); }, ""},
      {"circle",
       [&] {
         auto* circle = new DxfCircle;
         circle->centre = {1.0, -2.0};
         circle->radius = 0.25;
         circle->SetTail(tail);
         return circle;
       },
       Groups({"0 CIRCLE, 5 EA7, 100 AcDbEntity, 8 Z_CHAIN_APPROXIMATION, 62 3, 100 AcDbCircle, "
               "10 1.0000000000000000, 20 -2.0000000000000000, 30 0.0, 40 0.2500000000000000"})},
      {"arc in degrees",
       [&] {
         auto* arc = new DxfArc;
         // Angles are held in radians and written in degrees: pi/2 becomes 90. A start of 90 with
         // an end of 0 is neither swapped nor raised to 360.
         arc->Set({0.0, 0.0}, 1.5707963267948966, 0.0, 2.0, tail);
         return arc;
       },
       Groups({"0 ARC, 5 EA7, 100 AcDbEntity, 8 Z_CHAIN_APPROXIMATION, 62 3, 100 AcDbCircle, "
               "10 0.0000000000000000, 20 0.0000000000000000, 30 0.0, 40 2.0000000000000000, "
               "100 AcDbArc, 50 90.0000000000000000, 51 0.0000000000000000"})},
      {"ellipse",
       [&] {
         auto* ellipse = new DxfEllipse;
         // Unlike the arc's angles, the last two parameters are not converted: 6.25 reaches group
         // 42 unchanged.
         ellipse->Set({1.0, 2.0}, {3.0, 0.0}, 0.5, 0.0, 6.25, tail);
         return ellipse;
       },
       Groups({"0 ELLIPSE, 5 EA7, 100 AcDbEntity, 8 Z_CHAIN_APPROXIMATION, 62 3, 100 AcDbEllipse, "
               "10 1.0000000000000000, 20 2.0000000000000000, 30 0.0, 11 3.0000000000000000, "
               "21 0.0000000000000000, 31 0.0, 40 0.5000000000000000, 41 0.0000000000000000, "
               "42 6.2500000000000000"})},
      {"insert without colour",
       [&] {
         auto* insert = new DxfInsert;
         // The tail carries colour 3, yet an insert writes no group 62.
         insert->Set(tail);
         insert->block_name.push_back(u'B');
         insert->insertion = {4.0, 5.0};
         insert->x_scale = 2.0;
         // Already in degrees, so 30 goes to group 50 without the conversion an arc applies.
         insert->rotation = 30.0;
         // Only the column values are set; the row count and the other two scales show their
         // default of 1, and the row spacing shows 0.
         insert->column_count = 3;
         insert->column_spacing = 1.5;
         return insert;
       },
       Groups({"0 INSERT, 5 EA7, 100 AcDbEntity, 8 Z_CHAIN_APPROXIMATION, 100 AcDbBlockReference, 2 B, "
               "10 4.0000000000000000, 20 5.0000000000000000, 30 0.0, 41 2.0000000000000000, "
               "42 1.0000000000000000, 43 1.0000000000000000, 50 30.0000000000000000, 70 3, 71 1, "
               "44 1.5000000000000000, 45 0.0000000000000000"})},
      {"block with two entities",
       [&] {
         auto* block = new DxfBlock;
         // Colour 9 must not appear in the output, and the handle B5 is used twice, by BLOCK and
         // by ENDBLK.
         block->Set({5, u"B", u"0", 9});
         block->name = DxfString(u"PART");
         block->base = {1.0, 1.0};
         auto* first = new DxfLine;
         first->Set({0.0, 0.0}, {1.0, 0.0}, {1, u"L", u"0", 1});
         auto* second = new DxfLine;
         second->Set({0.0, 1.0}, {1.0, 1.0}, {2, u"L", u"0", 1});
         // List order is output order: L1 and then L2, both between BLOCK and ENDBLK.
         InsertAfterCursor<DxfEntity*>(block->entities, first);
         InsertAfterCursor<DxfEntity*>(block->entities, second);
         return block;
       },
       Groups({"0 BLOCK, 5 B5, 100 AcDbEntity, 8 0, 2 PART, 100 AcDbBlockBegin, 10 1.0000000000000000, "
               "20 1.0000000000000000, 30 0.0",
               "0 LINE, 5 L1, 100 AcDbEntity, 8 0, 62 1, 100 AcDbLine, 10 0.0000000000000000, "
               "20 0.0000000000000000, 30 0.0, 11 1.0000000000000000, 21 0.0000000000000000, 31 0.0",
               "0 LINE, 5 L2, 100 AcDbEntity, 8 0, 62 1, 100 AcDbLine, 10 0.0000000000000000, "
               "20 1.0000000000000000, 30 0.0, 11 1.0000000000000000, 21 1.0000000000000000, 31 0.0",
               "0 ENDBLK, 5 B5, 100 AcDbEntity, 8 0, 100 AcDbBlockEnd"})},
      {"generic entity", [] { return new DxfGenericEntity; }, ""},
  };
  for (const RecordCase& c : cases) {
    std::unique_ptr<DxfEntity> entity(c.make());
    // Write is called through the base class. The polyline with no vertices must give an empty
    // text even though its tail and closed flag are set, so no header is left without points.
    EXPECT_EQ(Captured([&](DxfStream& s) { entity->Write(s); }), c.expected) << c.name;
  }
}

}  // namespace
