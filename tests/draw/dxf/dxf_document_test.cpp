// The DXF document model: order of layers and entities, copies of documents and of each
// class, and the cleared states.
#include <gtest/gtest.h>

#include <memory>

#include "draw/dxf/dxf_document.h"
#include "draw/dxf/dxf_reader.h"

namespace {

// Builds DXF documents and entities in memory and checks the model itself, with no text written or
// read. Additions must keep their order, Assign must append copies, CloneDxfEntity must reproduce
// the derived class behind a base reference, and Clear must bring back defaults. HandleNumbers
// walks a list from First through Next, so order and membership are compared as one vector.
// Entities put into a list are not deleted by the tests, while a pointer returned by
// CloneDxfEntity goes into a unique_ptr because the caller has to free it.
std::vector<int64_t> HandleNumbers(LinkedList<DxfEntity*>& list) {
  std::vector<int64_t> numbers;
  for (auto* node = list.First(); node != nullptr; node = list.Next(node)) numbers.push_back(node->item->handle_number);
  return numbers;
}

TEST(DxfDocumentTest, LayersAndEntitiesKeepTheOrderOfAddition) {
  DxfDocument document;
  EXPECT_EQ(document.layers.Count() + document.blocks.Count() + document.entities.Count(), 0);
  EXPECT_EQ(document.layer_handle_counter, 100);
  document.AddDxfLayer(u"A", 1);
  document.AddDxfLayer(u"B", 2);
  EXPECT_EQ(document.layers.First()->item.name, u"A");
  EXPECT_EQ(document.layers.Last()->item.name, u"B");
  for (int64_t n : {1, 2, 3}) document.AddDxfLine({}, {}, {n, u"E", u"A", 1});
  EXPECT_EQ(HandleNumbers(document.entities), (std::vector<int64_t>{1, 2, 3}));
}

TEST(DxfDocumentTest, AssignAppendsCopies) {
  DxfDocument source;
  source.AddDxfLayer(u"S", 4);
  source.AddDxfLine({1.0, 2.0}, {3.0, 4.0}, {10, u"E", u"S", 4});
  auto* block = new DxfBlock;
  InsertAfterCursor<DxfEntity*>(block->entities, new DxfCircle);
  source.blocks.AddTail(block);
  // An append that walked its own growing list would double the line or never reach the end, so a
  // document assigned to itself has to stay as it is.
  source.Assign(source);
  EXPECT_EQ(source.entities.Count(), 1) << "into itself: no change";

  DxfDocument target;
  target.AddDxfLayer(u"T", 1);
  target.AddDxfLine({}, {}, {1, u"E", u"T", 1});
  // Set by hand after the additions: Assign appends layers and entities, but the target must keep
  // its own counter.
  target.layer_handle_counter = 150;
  target.Assign(source);
  ASSERT_EQ(target.layers.Count(), 2);
  EXPECT_EQ(target.layers.Last()->item.name, u"S");
  EXPECT_EQ(HandleNumbers(target.entities), (std::vector<int64_t>{1, 10}));
  EXPECT_EQ(target.layer_handle_counter, 150);
  ASSERT_EQ(target.blocks.Count(), 1);
  EXPECT_NE(target.blocks.First()->item, block) << "a copy, not the source's block";
  EXPECT_EQ(target.blocks.First()->item->entities.Count(), 1);
  // The unchecked cast relies on the last entity being the appended line numbered 10; its end
  // point {3, 4} tells it from the target's own line.
  const auto& line = static_cast<const DxfLine&>(*target.entities.Last()->item);
  EXPECT_EQ(line.end.y, 4.0);
}

TEST(DxfDocumentTest, ClonesKeepEveryField) {
  DxfArc arc;
  arc.Set({1.0, 2.0}, 0.5, 2.5, 3.0, {7, u"A", u"L", 9});
  std::unique_ptr<DxfEntity> arc_copy(CloneDxfEntity(arc));
  const auto& a = static_cast<const DxfArc&>(*arc_copy);
  EXPECT_EQ(a.TypeCode(), kDxfArcType);
  EXPECT_EQ(a.start_angle, 0.5);
  EXPECT_EQ(a.end_angle, 2.5);
  EXPECT_EQ(a.radius, 3.0);
  // The handle is the prefix followed by the number: "A" and 7 give "A7".
  EXPECT_EQ(a.Handle(), u"A7");
  EXPECT_EQ(a.colour, 9);

  DxfInsert insert;
  insert.block_name.push_back(u'B');
  insert.x_scale = 2.0;
  insert.y_scale = 3.0;
  insert.column_count = 4;
  insert.row_count = 5;
  insert.column_spacing = 1.5;
  insert.row_spacing = 2.5;
  std::unique_ptr<DxfEntity> insert_copy(CloneDxfEntity(insert));
  const auto& i = static_cast<const DxfInsert&>(*insert_copy);
  EXPECT_EQ(i.block_name, u"B");
  EXPECT_EQ(i.y_scale, 3.0);
  EXPECT_EQ(i.row_count, 5);
  EXPECT_EQ(i.row_spacing, 2.5);

  const DxfPoint points[] = {{0.0, 0.0}, {1.0, 1.0}};
  const double bulges[] = {0.5, 0.0};
  DxfLwPolyline polyline(points, 2, bulges, true, {1, u"E", u"L", 2});
  std::unique_ptr<DxfEntity> polyline_copy(CloneDxfEntity(polyline));
  const auto& p = static_cast<const DxfLwPolyline&>(*polyline_copy);
  ASSERT_EQ(p.vertices.Count(), 2);
  EXPECT_EQ(p.vertices[0].bulge, 0.5);
  EXPECT_EQ(p.vertices[1].x, 1.0);
  EXPECT_TRUE(p.closed);
  // A null bulge array is allowed and gives each vertex bulge 0.
  DxfLwPolyline plain(points, 2, nullptr, false, {});
  EXPECT_EQ(plain.vertices[0].bulge, 0.0);
}

TEST(DxfDocumentTest, ClearGivesTheDefaultState) {
  DxfInsert insert;
  // Values other than the defaults come first, otherwise the checks after Clear would pass even if
  // it did nothing.
  insert.x_scale = insert.y_scale = 4.0;
  insert.column_count = insert.row_count = 7;
  insert.SetTail({3, u"I", u"L", 1});
  insert.Clear();
  EXPECT_EQ(insert.x_scale, 1.0);
  EXPECT_EQ(insert.y_scale, 1.0);
  EXPECT_EQ(insert.column_count, 1);
  EXPECT_EQ(insert.row_count, 1);
  // The handle was "I3" before Clear; now the prefix is gone and the number is 0.
  EXPECT_EQ(insert.Handle(), u"0");
  DxfBlock block;
  InsertAfterCursor<DxfEntity*>(block.entities, new DxfLine);
  InsertAfterCursor<DxfEntity*>(block.entities, new DxfArc);
  block.Clear();
  EXPECT_EQ(block.entities.Count(), 0);
  DxfLwPolyline polyline;
  polyline.Clear();
  EXPECT_EQ(polyline.declared_count, -1);
}

}  // namespace
