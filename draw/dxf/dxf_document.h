// The DXF drawing built in memory before any text is written: layers, blocks and
// entities, each entity an object of a small class family that writes its own groups
// and reads itself back.
#ifndef ZEDGE_DRAW_DXF_DXF_DOCUMENT_H
#define ZEDGE_DRAW_DXF_DXF_DOCUMENT_H

#include <cstdint>
#include <string>

#include "framework/growable_array.h"
#include "framework/heap_memory.h"
#include "framework/linked_list.h"

class DxfStream;

// Names and texts of a drawing are UTF-16, as the text is written: one byte per unit.
using DxfString = std::u16string;

// A wide text as UTF-16 units; a null text is empty.
DxfString DxfStringFromWide(const wchar_t* text);

struct DxfLayer {
  DxfString name;
  int64_t colour = 0;
};

struct DxfVertex {
  double x = 0.0;
  double y = 0.0;
  double bulge = 0.0;
};

struct DxfPoint {
  double x = 0.0;
  double y = 0.0;
};

// The attributes every entity is made with: handle number and prefix, layer, colour.
struct DxfEntityTail {
  int64_t handle_number = 0;
  DxfString handle_prefix;
  DxfString layer;
  int64_t colour = 0;
};

enum DxfTypeCode : int32_t {
  kDxfLineType = 0,
  kDxfPolylineType = 1,
  kDxfLwPolylineType = 2,
  kDxfCircleType = 3,
  kDxfArcType = 4,
  kDxfEllipseType = 5,
  kDxfBlockType = 6,
  kDxfInsertType = 7,
  kDxfGenericType = 9,
};

class DxfEntity : public FrameworkAllocated {
 public:
  DxfEntity() = default;
  DxfEntity(const DxfEntity&) = delete;
  DxfEntity& operator=(const DxfEntity&) = delete;
  virtual ~DxfEntity() = default;

  virtual void Clear();
  virtual void Write(DxfStream& stream) = 0;
  virtual int32_t TypeCode() const = 0;
  // Clears, then reads the groups that follow the entity's own 0 group, up to the next 0
  // group or the end of the stream.
  virtual void Read(DxfStream& stream);
  virtual void ReadGroup(DxfStream& stream) = 0;
  // A copy of this entity of the same class.
  virtual DxfEntity* Clone() const = 0;

  // The handle as written: the prefix, then the number unless the handle was read back
  // (a read handle is kept whole in the prefix).
  DxfString Handle() const;
  void SetTail(const DxfEntityTail& tail);

  DxfString layer;
  int64_t colour = 0;
  int64_t handle_number = 0;
  DxfString handle_prefix;
  bool handle_read = false;

 protected:
  void CopyBase(const DxfEntity& other);
  // Keeps a group 5 (handle), 8 (layer) or 62 (colour); false for any other code.
  bool KeepBaseGroup(int64_t code, const DxfString& value);
  void WriteHead(DxfStream& stream, const char* name) const;
};

class DxfLine final : public DxfEntity {
 public:
  void Clear() override;
  void Write(DxfStream& stream) override;
  int32_t TypeCode() const override { return kDxfLineType; }
  void ReadGroup(DxfStream& stream) override;
  DxfEntity* Clone() const override;
  void Assign(const DxfLine& other);
  void Set(DxfPoint from, DxfPoint to, const DxfEntityTail& tail);

  DxfPoint start;
  DxfPoint end;
};

// Written as an LWPOLYLINE; read as a classic POLYLINE with its VERTEX and SEQEND entities.
class DxfPolyline : public DxfEntity {
 public:
  DxfPolyline();
  // One vertex per point, bulge i from bulges when it is not null, else 0.
  DxfPolyline(const DxfPoint* points, int64_t count, const double* bulges, bool closed, const DxfEntityTail& tail);

  void Clear() override;
  void Write(DxfStream& stream) override;
  int32_t TypeCode() const override { return kDxfPolylineType; }
  void Read(DxfStream& stream) override;
  void ReadGroup(DxfStream&) override {}
  DxfEntity* Clone() const override;
  void AssignPolyline(const DxfPolyline& other);
  void SetVertices(const GrowableArray<DxfVertex>& source, bool is_closed, const DxfEntityTail& tail);
  void SetPoints(const DxfPoint* points, int64_t count, const double* bulges, bool is_closed,
                 const DxfEntityTail& tail);

  GrowableArray<DxfVertex> vertices;
  bool closed = false;
};

class DxfLwPolyline final : public DxfPolyline {
 public:
  using DxfPolyline::DxfPolyline;
  void Clear() override;
  int32_t TypeCode() const override { return kDxfLwPolylineType; }
  void Read(DxfStream& stream) override;
  void ReadGroup(DxfStream& stream) override;
  DxfEntity* Clone() const override;

  int64_t declared_count = -1;
  int64_t x_read = 0;
  int64_t y_read = 0;
  int64_t bulges_read = 0;
};

class DxfCircle : public DxfEntity {
 public:
  void Clear() override;
  void Write(DxfStream& stream) override;
  int32_t TypeCode() const override { return kDxfCircleType; }
  void ReadGroup(DxfStream& stream) override;
  DxfEntity* Clone() const override;
  void AssignCircle(const DxfCircle& other);

  DxfPoint centre;
  double radius = 0.0;

 protected:
  void WriteCircleGroups(DxfStream& stream) const;
  bool KeepCircleGroup(int64_t code, const DxfString& value);
};

class DxfArc final : public DxfCircle {
 public:
  void Clear() override;
  void Write(DxfStream& stream) override;
  int32_t TypeCode() const override { return kDxfArcType; }
  void ReadGroup(DxfStream& stream) override;
  DxfEntity* Clone() const override;
  void Assign(const DxfArc& other);
  // Angles in radians.
  void Set(DxfPoint at, double start, double end, double r, const DxfEntityTail& tail);

  double start_angle = 0.0;
  double end_angle = 0.0;
};

class DxfEllipse final : public DxfEntity {
 public:
  void Clear() override;
  void Write(DxfStream& stream) override;
  int32_t TypeCode() const override { return kDxfEllipseType; }
  void ReadGroup(DxfStream& stream) override;
  DxfEntity* Clone() const override;
  void Assign(const DxfEllipse& other);
  void Set(DxfPoint at, DxfPoint axis_end, double axis_ratio, double start, double end, const DxfEntityTail& tail);

  DxfPoint centre;
  DxfPoint major_axis_end;
  double ratio = 0.0;
  double start_parameter = 0.0;
  double end_parameter = 0.0;
};

class DxfBlock final : public DxfEntity {
 public:
  ~DxfBlock() override;
  void Clear() override;
  void Write(DxfStream& stream) override;
  int32_t TypeCode() const override { return kDxfBlockType; }
  void Read(DxfStream& stream) override;
  void ReadGroup(DxfStream&) override {}
  DxfEntity* Clone() const override;
  // Copies name and base point and appends clones of the other's entities.
  void Assign(const DxfBlock& other);
  void Set(const DxfEntityTail& tail) { SetTail(tail); }

  LinkedList<DxfEntity*> entities;
  DxfString name;
  DxfPoint base;
};

class DxfInsert final : public DxfEntity {
 public:
  void Clear() override;
  void Write(DxfStream& stream) override;
  int32_t TypeCode() const override { return kDxfInsertType; }
  void ReadGroup(DxfStream& stream) override;
  DxfEntity* Clone() const override;
  void Assign(const DxfInsert& other);
  void Set(const DxfEntityTail& tail) { SetTail(tail); }

  DxfString block_name;
  DxfPoint insertion;
  double x_scale = 1.0;
  double y_scale = 1.0;
  double rotation = 0.0;  // degrees
  int64_t column_count = 1;
  int64_t row_count = 1;
  double column_spacing = 0.0;
  double row_spacing = 0.0;
};

// An entity outside the family: read and dropped, never written.
class DxfGenericEntity final : public DxfEntity {
 public:
  void Write(DxfStream&) override {}
  int32_t TypeCode() const override { return kDxfGenericType; }
  void ReadGroup(DxfStream& stream) override;
  DxfEntity* Clone() const override;
};

// Links item after the list's cursor and moves the cursor to it: filled before it is
// written, a list keeps the order of addition.
template <class T>
void InsertAfterCursor(LinkedList<T>& list, T item) {
  auto* cursor = list.Cursor();
  list.SetCursor(cursor == nullptr ? list.AddHead(std::move(item)) : list.InsertAfter(cursor, std::move(item)));
}

class DxfDocument : public FrameworkAllocated {
 public:
  DxfDocument() = default;
  DxfDocument(const DxfDocument&) = delete;
  DxfDocument& operator=(const DxfDocument&) = delete;
  virtual ~DxfDocument();

  // Deletes every entity, block and layer; the layer-handle counter goes back to 100.
  void Clear();
  void AddDxfLayer(const DxfString& name, int64_t colour);
  void AddDxfLine(DxfPoint start, DxfPoint end, const DxfEntityTail& tail);
  // Takes an entity into the entity list, after the cursor.
  void AddEntity(DxfEntity* entity) { InsertAfterCursor(entities, entity); }
  // Appends copies of the other's layers, blocks and entities after this one's cursors.
  virtual void Assign(DxfDocument& other);

  LinkedList<DxfEntity*> entities;
  LinkedList<DxfBlock*> blocks;
  LinkedList<DxfLayer> layers;
  int64_t layer_handle_counter = 100;
};

#endif
