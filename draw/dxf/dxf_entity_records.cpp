// The groups each entity writes, and how each reads itself back.
#include <cmath>

#include "draw/dxf/dxf_document.h"
#include "draw/dxf/dxf_reader.h"
#include "draw/dxf/dxf_writer.h"
#include "framework/conversions.h"

namespace {

// Arc angles are held in radians and written in degrees; the second constant is the inverse, for
// reading. An angle of 1.5707963 goes out as 90 and comes back as 1.5707963.
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kRadiansPerDegree = 0.017453292519943295;
// Repeated vertices of a classic polyline closer than this are one vertex.
constexpr double kSameVertexDistance = 1e-15;

// The end test looks at a single character, so spaces padding a group code, as in "  0", must be
// gone before it is made.
void SkipSpaces(DxfStream& stream) {
  while (stream.PeekChar() == u' ') stream.Advance();
}

// In front of the next 0 group or at the end of the stream.
bool AtEntityEnd(DxfStream& stream) {
  // The character is only peeked at, so the 0 group stays in the stream for whoever reads the next
  // entity. Only the first digit counts: the test relies on codes written without leading zeros.
  const uint16_t c = stream.PeekChar();
  return c == u'0' || c == kDxfEndMark;
}

// The codes must bring their own line break, as in "10\n", because the group writers put the value
// straight after them.
void WritePoint(DxfStream& stream, std::string_view x_code, std::string_view y_code, DxfPoint point) {
  WriteDxfDoubleGroup(stream, x_code, point.x);
  WriteDxfDoubleGroup(stream, y_code, point.y);
}

}  // namespace

// Common to every entity.

void DxfEntity::WriteHead(DxfStream& stream, const char* name) const {
  // The name is the value of the 0 group and must end with a line break, or it would run into the
  // code 5 that follows.
  WriteDxfText(stream, "0\n");
  WriteDxfText(stream, name);
  WriteDxfStringGroup(stream, "5\n", Handle());
  WriteDxfText(stream, "100\nAcDbEntity\n");
  WriteDxfStringGroup(stream, "8\n", layer);
  WriteDxfInt64Group(stream, "62\n", colour);
}

// True means the group is used up, so the readers of the subclasses return at once and their own
// switch sees only the codes left over.
bool DxfEntity::KeepBaseGroup(int64_t code, const DxfString& value) {
  if (code == 5) {
    // A handle read back is kept whole, so that it is written back unchanged.
    handle_prefix = value;
    handle_read = true;
    return true;
  }
  if (code == 8) {
    layer = value;
    return true;
  }
  if (code == 62) {
    // The colour is read back too, so that a drawing read and written again is unchanged.
    colour = ParseDxfInteger(value);
    return true;
  }
  return false;
}

// Clearing first keeps values of an earlier read out of a reused object. The loop advances only
// because ReadGroup takes a group from the stream; a class with an empty ReadGroup, such as
// DxfPolyline or DxfBlock, must therefore override Read or this would never end.
void DxfEntity::Read(DxfStream& stream) {
  Clear();
  SkipSpaces(stream);
  while (!AtEntityEnd(stream)) {
    ReadGroup(stream);
    SkipSpaces(stream);
  }
}

// LINE.

void DxfLine::Write(DxfStream& stream) {
  WriteHead(stream, "LINE\n");
  WriteDxfText(stream, "100\nAcDbLine\n");
  WritePoint(stream, "10\n", "20\n", start);
  // The drawing is flat: z is written as a constant 0.0, and on reading the codes 30 and 31 fall
  // into the default case.
  WriteDxfText(stream, "30\n0.0\n");
  WritePoint(stream, "11\n", "21\n", end);
  WriteDxfText(stream, "31\n0.0\n");
}

void DxfLine::ReadGroup(DxfStream& stream) {
  int64_t code = 0;
  DxfString value;
  // The order matters: code and value mean something only after a successful read, and a base
  // group needs no further look.
  if (!ReadDxfGroup(stream, code, value) || KeepBaseGroup(code, value)) return;
  switch (code) {
    case 10: start.x = ParseDxfDouble(value); break;
    case 20: start.y = ParseDxfDouble(value); break;
    case 11: end.x = ParseDxfDouble(value); break;
    case 21: end.y = ParseDxfDouble(value); break;
    default: break;
  }
}

// LWPOLYLINE, and the classic POLYLINE read.

void DxfPolyline::Write(DxfStream& stream) {
  // A polyline without vertices leaves no trace in the text, not even its head, so callers may add
  // an empty one without harm to the output.
  if (vertices.Count() == 0) return;
  WriteHead(stream, "LWPOLYLINE\n");
  WriteDxfText(stream, "100\nAcDbPolyline\n");
  // The count has to come before the vertices, because DxfLwPolyline::ReadGroup drops coordinates
  // that arrive before a count.
  WriteDxfInt64Group(stream, "90\n", vertices.Count());
  WriteDxfText(stream, closed ? "70\n1\n" : "70\n0\n");
  for (const DxfVertex& v : vertices) {
    WriteDxfDoubleGroup(stream, "10\n", v.x);
    WriteDxfDoubleGroup(stream, "20\n", v.y);
    // The bulge is written for every vertex, zeros included. The reader counts the 42 groups on
    // their own and gives the k-th one to vertex k, so leaving out a zero would shift the later
    // bulges.
    WriteDxfDoubleGroup(stream, "42\n", v.bulge);
  }
}

void DxfPolyline::Read(DxfStream& stream) {
  Clear();
  vertices.SetGrowth(20, 1);
  int64_t count = 0;
  bool sequence_ended = false;
  SkipSpaces(stream);
  int64_t code = 0;
  DxfString value;
  // A 0 group alone must not end this loop, since each VERTEX starts with one. Only after SEQEND
  // does the next 0 group belong to another entity; the groups SEQEND itself carries are consumed
  // first.
  while (!(sequence_ended && AtEntityEnd(stream))) {
    if (!ReadDxfGroup(stream, code, value)) break;
    if (code == 0 && DxfNamesEqual(value, "VERTEX")) {
      DxfVertex vertex;
      SkipSpaces(stream);
      // The vertex's groups are read into variables of their own and never reach the branches
      // below, so a VERTEX's layer, handle or flags cannot overwrite those of the polyline.
      while (!AtEntityEnd(stream)) {
        int64_t vertex_code = 0;
        DxfString vertex_value;
        if (ReadDxfGroup(stream, vertex_code, vertex_value)) {
          if (vertex_code == 10) vertex.x = ParseDxfDouble(vertex_value);
          if (vertex_code == 20) vertex.y = ParseDxfDouble(vertex_value);
          if (vertex_code == 42) vertex.bulge = ParseDxfDouble(vertex_value);
        }
        SkipSpaces(stream);
      }
      // Only the last kept vertex is compared, and count > 0 guards the index. Points (0,0),
      // (0,0), (1,0) give two vertices, while (0,0), (1,0), (0,0) give three. The bulge takes no
      // part: that of a dropped repeat is lost with it.
      const bool repeated = count > 0 && std::hypot(vertex.x - vertices[count - 1].x,
                                                    vertex.y - vertices[count - 1].y) <= kSameVertexDistance;
      if (!repeated) {
        vertices.SetArraySize(count + 1, true, false);
        vertices[count++] = vertex;
      }
    } else if (code == 0 && DxfNamesEqual(value, "SEQEND")) {
      sequence_ended = true;
    } else if (code == 70) {
      // Only the lowest bit tells closed from open: 9 is closed, 8 is open.
      closed = (SaturatingToInt64(ParseDxfDouble(value)) & 1) != 0;
    } else if (code != 0) {
      KeepBaseGroup(code, value);
    }
    SkipSpaces(stream);
  }
  vertices.Resize(count, true);
}

// The base reader is called by name to bypass DxfPolyline::Read, which waits for VERTEX and
// SEQEND. Its loop comes back to the ReadGroup below for each group.
void DxfLwPolyline::Read(DxfStream& stream) {
  // Vertices whose bulge was never read keep the bulge 0 they were made with.
  DxfEntity::Read(stream);
}

void DxfLwPolyline::ReadGroup(DxfStream& stream) {
  int64_t code = 0;
  DxfString value;
  if (!ReadDxfGroup(stream, code, value) || KeepBaseGroup(code, value)) return;
  // The vertices grow as their values arrive, up to the declared count: a count that the
  // text does not back with values allocates nothing. Values beyond the declared count, or
  // before it, have no vertex to go to and are dropped.
  auto vertex_at = [this](int64_t& read) -> DxfVertex* {
    // x, y and bulge each have a counter, so the three kinds may arrive in any order. The counter
    // moves on even when the value is dropped.
    const int64_t i = read++;
    // With a declared count of 3, the x values numbered 0, 1 and 2 get a vertex and a fourth gets
    // null.
    if (declared_count <= 0 || declared_count == kDxfNoCode || i >= declared_count) return nullptr;
    const int64_t had = vertices.Count();
    if (i >= had) {
      vertices.SetArraySize(i + 1, true, false);
      // New elements are set explicitly, so that a vertex whose y or bulge never arrives holds 0
      // there.
      for (int64_t k = had; k <= i; ++k) vertices[k] = DxfVertex{};
    }
    // The pointer is good only until the array grows again; the cases below use it at once.
    return &vertices[i];
  };
  switch (code) {
    case 90:
      declared_count = ParseDxfInteger(value);
      // A later, smaller count cuts vertices already made: five vertices followed by a count of 3
      // leave three. A negative count leaves them alone, but no further values are taken.
      if (declared_count >= 0 && declared_count < vertices.Count()) vertices.SetArraySize(declared_count, true, false);
      break;
    case 70: closed = (ParseDxfInteger(value) & 1) != 0; break;
    case 10:
      if (DxfVertex* v = vertex_at(x_read)) v->x = ParseDxfDouble(value);
      break;
    case 20:
      if (DxfVertex* v = vertex_at(y_read)) v->y = ParseDxfDouble(value);
      break;
    case 42:
      if (DxfVertex* v = vertex_at(bulges_read)) v->bulge = ParseDxfDouble(value);
      break;
    default: break;
  }
}

// CIRCLE and ARC.

void DxfCircle::WriteCircleGroups(DxfStream& stream) const {
  WriteDxfText(stream, "100\nAcDbCircle\n");
  WritePoint(stream, "10\n", "20\n", centre);
  WriteDxfText(stream, "30\n0.0\n");
  WriteDxfDoubleGroup(stream, "40\n", radius);
}

void DxfCircle::Write(DxfStream& stream) {
  WriteHead(stream, "CIRCLE\n");
  WriteCircleGroups(stream);
}

// The result lets DxfArc::ReadGroup stop for base and circle groups alike and test only its two
// angles.
bool DxfCircle::KeepCircleGroup(int64_t code, const DxfString& value) {
  if (KeepBaseGroup(code, value)) return true;
  switch (code) {
    case 10: centre.x = ParseDxfDouble(value); return true;
    case 20: centre.y = ParseDxfDouble(value); return true;
    case 40: radius = ParseDxfDouble(value); return true;
    default: return false;
  }
}

void DxfCircle::ReadGroup(DxfStream& stream) {
  int64_t code = 0;
  DxfString value;
  if (ReadDxfGroup(stream, code, value)) KeepCircleGroup(code, value);
}

void DxfArc::Write(DxfStream& stream) {
  WriteHead(stream, "ARC\n");
  WriteCircleGroups(stream);
  WriteDxfText(stream, "100\nAcDbArc\n");
  WriteDxfDoubleGroup(stream, "50\n", start_angle * kDegreesPerRadian);
  WriteDxfDoubleGroup(stream, "51\n", end_angle * kDegreesPerRadian);
}

void DxfArc::ReadGroup(DxfStream& stream) {
  int64_t code = 0;
  DxfString value;
  if (!ReadDxfGroup(stream, code, value) || KeepCircleGroup(code, value)) return;
  if (code == 50) start_angle = ParseDxfDouble(value) * kRadiansPerDegree;
  if (code == 51) end_angle = ParseDxfDouble(value) * kRadiansPerDegree;
}

// ELLIPSE.

void DxfEllipse::Write(DxfStream& stream) {
  WriteHead(stream, "ELLIPSE\n");
  WriteDxfText(stream, "100\nAcDbEllipse\n");
  WritePoint(stream, "10\n", "20\n", centre);
  WriteDxfText(stream, "30\n0.0\n");
  WritePoint(stream, "11\n", "21\n", major_axis_end);
  WriteDxfText(stream, "31\n0.0\n");
  WriteDxfDoubleGroup(stream, "40\n", ratio);
  // The parameters go out as they are held, without the conversion to degrees that an arc's angles
  // get.
  WriteDxfDoubleGroup(stream, "41\n", start_parameter);
  WriteDxfDoubleGroup(stream, "42\n", end_parameter);
}

void DxfEllipse::ReadGroup(DxfStream& stream) {
  int64_t code = 0;
  DxfString value;
  if (!ReadDxfGroup(stream, code, value) || KeepBaseGroup(code, value)) return;
  switch (code) {
    case 10: centre.x = ParseDxfDouble(value); break;
    case 20: centre.y = ParseDxfDouble(value); break;
    case 11: major_axis_end.x = ParseDxfDouble(value); break;
    case 21: major_axis_end.y = ParseDxfDouble(value); break;
    // Codes have a meaning only within their entity: 40 is the ratio here but the radius of a
    // circle, and 41 and 42 are scales in an INSERT.
    case 40: ratio = ParseDxfDouble(value); break;
    case 41: start_parameter = ParseDxfDouble(value); break;
    case 42: end_parameter = ParseDxfDouble(value); break;
    default: break;
  }
}

// BLOCK, its entities and ENDBLK.

void DxfBlock::Write(DxfStream& stream) {
  // BLOCK and ENDBLK carry the same handle, so it is made once.
  const DxfString handle = Handle();
  WriteDxfText(stream, "0\nBLOCK\n");
  WriteDxfStringGroup(stream, "5\n", handle);
  WriteDxfText(stream, "100\nAcDbEntity\n");
  WriteDxfStringGroup(stream, "8\n", layer);
  WriteDxfStringGroup(stream, "2\n", name);
  WriteDxfText(stream, "100\nAcDbBlockBegin\n");
  WritePoint(stream, "10\n", "20\n", base);
  WriteDxfText(stream, "30\n0.0\n");
  // The walk uses the list's own cursor and leaves it null. InsertAfterCursor would then put a new
  // entity at the head, so a block has to be filled before it is written.
  for (entities.SetCursor(entities.First()); entities.Cursor() != nullptr;
       entities.SetCursor(entities.Next(entities.Cursor())))
    entities.Cursor()->item->Write(stream);
  WriteDxfText(stream, "0\nENDBLK\n");
  WriteDxfStringGroup(stream, "5\n", handle);
  WriteDxfText(stream, "100\nAcDbEntity\n");
  WriteDxfStringGroup(stream, "8\n", layer);
  WriteDxfText(stream, "100\nAcDbBlockEnd\n");
}

// Entities and the block's own groups are taken in turn until ENDBLK or a failed read; whatever
// was read up to a failure stays. The groups that follow ENDBLK are left in the stream for the
// caller.
void DxfBlock::Read(DxfStream& stream) {
  Clear();
  int64_t code = 0;
  DxfString value;
  bool read = ReadDxfGroup(stream, code, value);
  while (read && !DxfNamesEqual(value, "ENDBLK")) {
    if (code == 0) {
      // An object is expected for unknown names as well. Those have the generic type and are
      // deleted here; the others pass to the block's list.
      DxfEntity* entity = ReadDxfEntityByName(stream, value);
      if (entity->TypeCode() == kDxfGenericType)
        delete entity;
      else
        InsertAfterCursor(entities, entity);
    } else if (!KeepBaseGroup(code, value)) {
      // The coordinates of an entity are consumed by that entity's reader, so a 10 or 20 that
      // arrives here belongs to the block's base point.
      if (code == 2) name = value;
      if (code == 10) base.x = ParseDxfDouble(value);
      if (code == 20) base.y = ParseDxfDouble(value);
    }
    read = ReadDxfGroup(stream, code, value);
  }
}

// INSERT.

void DxfInsert::Write(DxfStream& stream) {
  WriteDxfText(stream, "0\nINSERT\n");
  WriteDxfStringGroup(stream, "5\n", Handle());
  WriteDxfText(stream, "100\nAcDbEntity\n");
  WriteDxfStringGroup(stream, "8\n", layer);
  WriteDxfText(stream, "100\nAcDbBlockReference\n");
  WriteDxfStringGroup(stream, "2\n", block_name);
  WritePoint(stream, "10\n", "20\n", insertion);
  WriteDxfText(stream, "30\n0.0\n");
  WriteDxfDoubleGroup(stream, "41\n", x_scale);
  WriteDxfDoubleGroup(stream, "42\n", y_scale);
  // There is no z scale in the class: 1.0 is written as a constant, and code 43 is ignored on
  // reading.
  WriteDxfDoubleGroup(stream, "43\n", 1.0);
  WriteDxfDoubleGroup(stream, "50\n", rotation);
  WriteDxfInt64Group(stream, "70\n", column_count);
  WriteDxfInt64Group(stream, "71\n", row_count);
  WriteDxfDoubleGroup(stream, "44\n", column_spacing);
  WriteDxfDoubleGroup(stream, "45\n", row_spacing);
}

void DxfInsert::ReadGroup(DxfStream& stream) {
  int64_t code = 0;
  DxfString value;
  if (!ReadDxfGroup(stream, code, value) || KeepBaseGroup(code, value)) return;
  switch (code) {
    case 2: block_name = value; break;
    case 10: insertion.x = ParseDxfDouble(value); break;
    case 20: insertion.y = ParseDxfDouble(value); break;
    case 41: x_scale = ParseDxfDouble(value); break;
    case 42: y_scale = ParseDxfDouble(value); break;
    case 44: column_spacing = ParseDxfDouble(value); break;
    case 45: row_spacing = ParseDxfDouble(value); break;
    case 50: rotation = ParseDxfDouble(value); break;
    case 70: column_count = ParseDxfInteger(value); break;
    case 71: row_count = ParseDxfInteger(value); break;
    default: break;
  }
}

void DxfGenericEntity::ReadGroup(DxfStream& stream) {
  int64_t code = 0;
  DxfString value;
  // The group is dropped, handle and layer included, but it has to be read, or the loop in
  // DxfEntity::Read would stay in front of it.
  ReadDxfGroup(stream, code, value);
}
