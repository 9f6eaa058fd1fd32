// The DXF document and its entities: default and cleared states, set and copy operations.
#include "draw/dxf/dxf_document.h"

#include "draw/dxf/dxf_reader.h"

// Holds the state handling of the DXF entities and of the document that owns them. Each entity can
// be cleared, set from values or cloned, and the shared layer, colour and handle data travel
// through SetTail and CopyBase. Cloning builds a new object and assigns the source to it; a block
// clones its children in turn, so no two owners hold the same object. The document keeps entities
// and blocks as owned pointers and layers as plain values. Text is stored as UTF-16 units, which
// this conversion produces from wide characters.
DxfString DxfStringFromWide(const wchar_t* text) {
  DxfString units;
  if (text == nullptr) return units;
  for (; *text != L'\0'; ++text) {
    const auto c = static_cast<uint32_t>(*text);
    // Characters above 0xFFFF need a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which splits
    // into 0xD83D and 0xDE00. Where wchar_t has 16 bits this branch is not reached and existing
    // pairs pass through unit by unit.
    if (c > 0xFFFF && c <= 0x10FFFF) {
      units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(c));
    }
  }
  return units;
}

// Entity base.

void DxfEntity::Clear() {
  layer.clear();
  colour = 0;
  handle_number = 0;
  handle_prefix.clear();
  handle_read = false;
}

DxfString DxfEntity::Handle() const {
  // A handle that was read is kept whole in the prefix. Otherwise the decimal number is appended:
  // prefix "A" with number 101 gives "A101".
  if (handle_read) return handle_prefix;
  DxfString handle = handle_prefix;
  const std::string number = std::to_string(handle_number);
  handle.append(number.begin(), number.end());
  return handle;
}

void DxfEntity::SetTail(const DxfEntityTail& tail) {
  handle_number = tail.handle_number;
  handle_prefix = tail.handle_prefix;
  // Without this reset, Handle() would return the prefix alone for an entity that had earlier been
  // read.
  handle_read = false;
  layer = tail.layer;
  colour = tail.colour;
}

void DxfEntity::CopyBase(const DxfEntity& other) {
  layer = other.layer;
  colour = other.colour;
  handle_number = other.handle_number;
  handle_prefix = other.handle_prefix;
  // The flag has to travel with the prefix and number, or the copy would compose a different
  // handle. A clone therefore reports the same handle as its source.
  handle_read = other.handle_read;
}

// Line.

void DxfLine::Clear() {
  DxfEntity::Clear();
  start = end = DxfPoint{};
}

// The caller receives a new object and must delete it or hand it to an owning list.
DxfEntity* DxfLine::Clone() const {
  auto* copy = new DxfLine;
  copy->Assign(*this);
  return copy;
}

void DxfLine::Assign(const DxfLine& other) {
  if (&other == this) return;
  CopyBase(other);
  start = other.start;
  end = other.end;
}

void DxfLine::Set(DxfPoint from, DxfPoint to, const DxfEntityTail& tail) {
  start = from;
  end = to;
  SetTail(tail);
}

// Polylines.

DxfPolyline::DxfPolyline() { vertices.SetGrowth(1, 1); }

DxfPolyline::DxfPolyline(const DxfPoint* points, int64_t count, const double* bulges, bool is_closed,
                         const DxfEntityTail& tail) {
  // Sets the growth before SetPoints makes the first allocation.
  vertices.SetGrowth(1, 1);
  SetPoints(points, count, bulges, is_closed, tail);
}

void DxfPolyline::Clear() {
  DxfEntity::Clear();
  vertices.ClearArray();
  closed = false;
}

DxfEntity* DxfPolyline::Clone() const {
  auto* copy = new DxfPolyline;
  copy->AssignPolyline(*this);
  return copy;
}

void DxfPolyline::AssignPolyline(const DxfPolyline& other) {
  if (&other == this) return;
  CopyBase(other);
  // Every element is overwritten right after the resize, so the old contents do not matter.
  vertices.Resize(other.vertices.Count(), false);
  for (int64_t i = 0; i < other.vertices.Count(); ++i) vertices[i] = other.vertices[i];
  closed = other.closed;
}

void DxfPolyline::SetVertices(const GrowableArray<DxfVertex>& source, bool is_closed, const DxfEntityTail& tail) {
  vertices = source;
  closed = is_closed;
  SetTail(tail);
}

void DxfPolyline::SetPoints(const DxfPoint* points, int64_t count, const double* bulges, bool is_closed,
                            const DxfEntityTail& tail) {
  // points, and bulges if given, must hold count entries. A null bulges stores 0 for each vertex,
  // which in DXF means a straight segment.
  vertices.Resize(count, false);
  for (int64_t i = 0; i < count; ++i)
    vertices[i] = DxfVertex{points[i].x, points[i].y, bulges != nullptr ? bulges[i] : 0.0};
  closed = is_closed;
  SetTail(tail);
}

void DxfLwPolyline::Clear() {
  DxfPolyline::Clear();
  // Reading appends vertices one by one: the storage grows geometrically.
  vertices.SetGrowth(64, 2);
  // A value of -1 cannot be confused with a declared count of 0.
  declared_count = -1;
  x_read = y_read = bulges_read = 0;
}

DxfEntity* DxfLwPolyline::Clone() const {
  auto* copy = new DxfLwPolyline;
  // Only the polyline part is copied; the declared count and the read counters are reading state
  // and stay behind.
  copy->AssignPolyline(*this);
  return copy;
}

// Circle and arc.

void DxfCircle::Clear() {
  DxfEntity::Clear();
  centre = DxfPoint{};
  radius = 0.0;
}

DxfEntity* DxfCircle::Clone() const {
  auto* copy = new DxfCircle;
  copy->AssignCircle(*this);
  return copy;
}

// Kept apart from Clone so that DxfArc can reuse it for the base data, centre and radius it
// shares.
void DxfCircle::AssignCircle(const DxfCircle& other) {
  if (&other == this) return;
  CopyBase(other);
  centre = other.centre;
  radius = other.radius;
}

void DxfArc::Clear() {
  DxfCircle::Clear();
  start_angle = end_angle = 0.0;
}

DxfEntity* DxfArc::Clone() const {
  auto* copy = new DxfArc;
  copy->Assign(*this);
  return copy;
}

void DxfArc::Assign(const DxfArc& other) {
  if (&other == this) return;
  AssignCircle(other);
  start_angle = other.start_angle;
  end_angle = other.end_angle;
}

// The radius comes after both angles in the argument list; all three are doubles, so the compiler
// will not notice a swap.
void DxfArc::Set(DxfPoint at, double start, double end, double r, const DxfEntityTail& tail) {
  centre = at;
  start_angle = start;
  end_angle = end;
  radius = r;
  SetTail(tail);
}

// Ellipse.

void DxfEllipse::Clear() {
  DxfEntity::Clear();
  centre = major_axis_end = DxfPoint{};
  ratio = start_parameter = end_parameter = 0.0;
}

DxfEntity* DxfEllipse::Clone() const {
  auto* copy = new DxfEllipse;
  copy->Assign(*this);
  return copy;
}

void DxfEllipse::Assign(const DxfEllipse& other) {
  if (&other == this) return;
  CopyBase(other);
  centre = other.centre;
  major_axis_end = other.major_axis_end;
  ratio = other.ratio;
  start_parameter = other.start_parameter;
  end_parameter = other.end_parameter;
}

void DxfEllipse::Set(DxfPoint at, DxfPoint axis_end, double axis_ratio, double start, double end,
                     const DxfEntityTail& tail) {
  centre = at;
  major_axis_end = axis_end;
  ratio = axis_ratio;
  start_parameter = start;
  end_parameter = end;
  SetTail(tail);
}

// Block.

DxfBlock::~DxfBlock() { DestroyOwnedObjectList(entities); }

void DxfBlock::Clear() {
  DxfEntity::Clear();
  // The block owns its children, so they are destroyed here and not merely unlinked.
  DestroyOwnedObjectList(entities);
  name.clear();
  base = DxfPoint{};
}

DxfEntity* DxfBlock::Clone() const {
  auto* copy = new DxfBlock;
  copy->Assign(*this);
  return copy;
}

// Name and base are replaced, but the cloned children are added to those already present. Clone
// starts from an empty block; any other caller that wants an exact copy must clear the target
// first.
void DxfBlock::Assign(const DxfBlock& other) {
  if (&other == this) return;
  CopyBase(other);
  name = other.name;
  base = other.base;
  // The cast is needed to walk the list with First and Next; the loop changes none of the source's
  // items.
  auto& source = const_cast<LinkedList<DxfEntity*>&>(other.entities);
  for (auto* node = source.First(); node != nullptr; node = source.Next(node))
    InsertAfterCursor(entities, CloneDxfEntity(*node->item));
}

// Insert.

void DxfInsert::Clear() {
  DxfEntity::Clear();
  block_name.clear();
  insertion = DxfPoint{};
  // The neutral state is full scale and a grid of one by one, not zero, so an insert that sets
  // none of these still stands for one plain copy.
  x_scale = y_scale = 1.0;
  rotation = 0.0;
  column_count = row_count = 1;
  column_spacing = row_spacing = 0.0;
}

DxfEntity* DxfInsert::Clone() const {
  auto* copy = new DxfInsert;
  copy->Assign(*this);
  return copy;
}

void DxfInsert::Assign(const DxfInsert& other) {
  if (&other == this) return;
  CopyBase(other);
  block_name = other.block_name;
  insertion = other.insertion;
  x_scale = other.x_scale;
  y_scale = other.y_scale;
  rotation = other.rotation;
  column_count = other.column_count;
  row_count = other.row_count;
  column_spacing = other.column_spacing;
  row_spacing = other.row_spacing;
}

DxfEntity* DxfGenericEntity::Clone() const {
  auto* copy = new DxfGenericEntity;
  // Only the base data is carried over, as this is all that the clone of a generic entity keeps.
  copy->CopyBase(*this);
  return copy;
}

// Document.

DxfDocument::~DxfDocument() { Clear(); }

void DxfDocument::Clear() {
  DestroyOwnedObjectList(entities);
  DestroyOwnedObjectList(blocks);
  // Layers are stored by value, so emptying the list is enough, while the two lists above hold
  // pointers to objects that must be destroyed.
  layers.ClearList();
  layer_handle_counter = 100;
}

void DxfDocument::AddDxfLayer(const DxfString& name, int64_t colour) {
  // Moves the cursor to the end first, so that the new layer follows the existing ones wherever
  // the cursor stood.
  layers.SetCursor(layers.Last());
  InsertAfterCursor(layers, DxfLayer{name, colour});
}

void DxfDocument::AddDxfLine(DxfPoint start, DxfPoint end, const DxfEntityTail& tail) {
  auto* line = new DxfLine;
  line->Set(start, end, tail);
  // The line is handed over to the document, whose Clear destroys the entities it holds.
  AddEntity(line);
}

// Adds deep copies of the other document's contents to what is already here, so the target should
// be empty for a true copy. The layer handle counter is not taken over.
void DxfDocument::Assign(DxfDocument& other) {
  if (&other == this) return;
  for (auto* node = other.layers.First(); node != nullptr; node = other.layers.Next(node))
    InsertAfterCursor(layers, node->item);
  for (auto* node = other.blocks.First(); node != nullptr; node = other.blocks.Next(node))
    InsertAfterCursor(blocks, static_cast<DxfBlock*>(CloneDxfEntity(*node->item)));
  for (auto* node = other.entities.First(); node != nullptr; node = other.entities.Next(node))
    InsertAfterCursor(entities, CloneDxfEntity(*node->item));
}
