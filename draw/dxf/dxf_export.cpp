// DXF export of results: the builders that turn edges and approximations into entities,
// and the nine entry points, each building a document of its own for one call.
#include "draw/dxf/dxf_export.h"

#include <vector>

#include "draw/dxf/dxf_document.h"
#include "draw/dxf/dxf_writer.h"
#include "result/edge_extent.h"

namespace {

// What goes into the document: edges, approximation, or both.
struct LayerArguments {
  // Both texts are borrowed from the caller of the entry point and need to live only for that
  // call, as DxfStringFromWide makes strings of them. A null text becomes an empty layer name or
  // prefix.
  const wchar_t* layer;
  int64_t colour;
  const wchar_t* prefix;
};

// The answer comes back through a double; starting at 0 makes an edge count as open unless a
// positive value is reported.
bool IsClosed(const EdgeRecord& edge) {
  double closed = 0.0;
  IsClosedContour(edge, closed);
  return closed > 0.0;
}

// The tail holds strings of its own, so entities never point back into the caller's texts.
DxfEntityTail TailFor(const LayerArguments& arguments, int64_t handle_number) {
  return DxfEntityTail{handle_number, DxfStringFromWide(arguments.prefix), DxfStringFromWide(arguments.layer),
                       arguments.colour};
}

DxfPoint PointOf(const EdgePoint& p) { return DxfPoint{p.x, p.y}; }

// The live positions taken: the included edges in position order, or the one at the
// index when it exists and is included.
std::vector<int64_t> ExportedPositions(EdgeSet& set, int64_t edge) {
  // With four live edges of which position 1 is not included, an edge argument of -1 gives 0, 2,
  // 3; an argument of 2 gives just 2, and 1 or 4 gives nothing. An empty result is no error: the
  // document then has its layers but no entities.
  std::vector<int64_t> positions;
  const int64_t live = GetLiveEdgeCount(set);
  if (edge >= 0) {
    // The bound is tested first because GetLiveEdge may only be asked for a position that exists.
    if (edge < live && GetLiveEdge(set.pool, edge).included != 0) positions.push_back(edge);
    return positions;
  }
  for (int64_t i = 0; i < live; ++i)
    if (GetLiveEdge(set.pool, i).included != 0) positions.push_back(i);
  return positions;
}

// Every edgel of the edge becomes a vertex. No bulges are passed, so each vertex gets bulge 0 and
// the outline consists of straight pieces.
void AddEdgePolyline(DxfDocument& document, const EdgelArray& edgels, bool closed, int64_t handle_number,
                     const LayerArguments& arguments) {
  std::vector<DxfPoint> points;
  points.reserve(static_cast<size_t>(edgels.Count()));
  for (const EdgePoint& p : edgels) points.push_back(PointOf(p));
  // The document takes over the new entity and deletes it when it is cleared or destroyed; nothing
  // here may delete it.
  document.AddEntity(
      new DxfLwPolyline(points.data(), edgels.Count(), nullptr, closed, TailFor(arguments, handle_number)));
}

// A whole-result export numbers the polylines label + 1, an export by index the label.
void AddEdgePolylines(EdgeSet& set, DxfDocument& document, const LayerArguments& arguments, int64_t edge) {
  for (int64_t position : ExportedPositions(set, edge)) {
    const EdgeRecord& record = GetLiveEdge(set.pool, position);
    // The two numberings differ on purpose of the interface: label 0 gets handle number 1 in a
    // whole export and 0 when asked for by index.
    AddEdgePolyline(document, *record.current_view, IsClosed(record), edge >= 0 ? record.label : record.label + 1,
                    arguments);
  }
}

// Both ends must be valid indexes: with 10 edgels, 0 to 9 pass and 10 fails. The start may lie
// behind the end, since each is only used to look up a point.
bool SegmentInside(const ApproximationSegment& segment, int64_t edgel_count) {
  return segment.vertex_start >= 0 && segment.vertex_start < edgel_count && segment.vertex_end >= 0 &&
         segment.vertex_end < edgel_count;
}

// One LINE for a chosen segment or a single segment, else one LWPOLYLINE with the two
// vertices of every segment; handles carry the label itself. Segments whose vertices lie
// outside the edge are left out.
void AddApproximationEntities(EdgeSet& set, DxfDocument& document, const LayerArguments& arguments, int64_t edge,
                              int64_t segment) {
  for (int64_t position : ExportedPositions(set, edge)) {
    const EdgeRecord& record = GetLiveEdge(set.pool, position);
    const EdgelArray& edgels = *record.current_view;
    // Takes the place of a missing approximation, so that n is simply 0 and the code below needs
    // no null test. It has to outlive the reference bound on the next line.
    const std::vector<ApproximationSegment> none;
    const auto& segments = record.approximation ? record.approximation->segments : none;
    const int64_t n = static_cast<int64_t>(segments.size());
    const DxfEntityTail tail = TailFor(arguments, record.label);
    // A segment argument of 0 or more picks that segment in each exported edge; a negative one
    // means all segments, where an edge with just one still becomes a LINE.
    if (segment >= 0 || n == 1) {
      const int64_t chosen = segment >= 0 ? segment : 0;
      // The test against n must come before the indexing, and also covers an edge without
      // segments. Such an edge is skipped and the others go on.
      if (chosen >= n || !SegmentInside(segments[chosen], edgels.Count())) continue;
      const ApproximationSegment& s = segments[chosen];
      document.AddDxfLine(PointOf(edgels[s.vertex_start]), PointOf(edgels[s.vertex_end]), tail);
      continue;
    }
    std::vector<DxfPoint> points;
    // Both ends of each segment are added, so joints appear twice: segments 0 to 4 and 4 to 9 give
    // the points of edgels 0, 4, 4, 9.
    for (const ApproximationSegment& s : segments) {
      if (!SegmentInside(s, edgels.Count())) continue;
      points.push_back(PointOf(edgels[s.vertex_start]));
      points.push_back(PointOf(edgels[s.vertex_end]));
    }
    // With no usable segments the polyline is empty; it still enters the list, but
    // DxfPolyline::Write puts out nothing for it.
    document.AddEntity(
        new DxfLwPolyline(points.data(), static_cast<int64_t>(points.size()), nullptr, IsClosed(record), tail));
  }
}

// The pointers refer to local variables of the entry points, so a Content must not be kept beyond
// the call. The segment matters only when there is an approximation.
struct Content {
  const LayerArguments* edges;          // null: no edge layer
  const LayerArguments* approximation;  // null: no approximation layer
  int64_t segment;
};

void BuildDocument(EdgeSet& set, DxfDocument& document, const Content& content, int64_t edge) {
  // Layers are added before the entities that name them. Edges come before approximations, and the
  // list keeps that order.
  if (content.edges != nullptr) document.AddDxfLayer(DxfStringFromWide(content.edges->layer), content.edges->colour);
  if (content.approximation != nullptr)
    document.AddDxfLayer(DxfStringFromWide(content.approximation->layer), content.approximation->colour);
  if (content.edges != nullptr) AddEdgePolylines(set, document, *content.edges, edge);
  // Both kinds of entity take their number from the edge label, so when both are exported only
  // different prefixes keep their handles apart.
  if (content.approximation != nullptr)
    AddApproximationEntities(set, document, *content.approximation, edge, content.segment);
}

bool IsForm(int32_t form) { return form == 0 || form == 1; }

// The document lives on the stack and takes its entities with it on return. An unknown form gives
// 0 before the file writer is called; otherwise the writer's own result is passed on.
int32_t ToFile(EdgeSet& set, const wchar_t* file_name, const Content& content, int32_t form, int64_t edge) {
  DxfDocument document;
  BuildDocument(set, document, content, edge);
  if (!IsForm(form)) return 0;
  return WriteDxfDocumentToFile(document, file_name, form == 0);
}

// The size is left as it was for an unknown form or a failed write, so a caller must set it
// beforehand to recognise either case.
void Measure(EdgeSet& set, int64_t& size, const Content& content, int32_t form, int64_t edge) {
  DxfDocument document;
  BuildDocument(set, document, content, edge);
  if (!IsForm(form)) return;
  // Made without a block, this stream only counts. The same writer runs as for real output, so the
  // count follows the text exactly.
  DxfMemoryStream counting;
  // A document that cannot be written has no size to hand out.
  if (WriteDxfDocument(document, &counting, form == 0)) size = static_cast<int64_t>(counting.byte_count());
}

// The block belongs to the caller. Its size should come from the measuring call with the same
// arguments, since another prefix, colour or form can change the length. A null block or negative
// size gives 0.
int32_t ToMemory(EdgeSet& set, void* block, int64_t block_size, const Content& content, int32_t form, int64_t edge) {
  DxfDocument document;
  BuildDocument(set, document, content, edge);
  if (!IsForm(form) || block == nullptr || block_size < 0) return 0;
  DxfMemoryStream copying(block, static_cast<uint64_t>(block_size), true);
  return WriteDxfDocument(document, &copying, form == 0) ? 1 : 0;
}

}  // namespace

int32_t ExportDxfFile(EdgeSet& set, const wchar_t* file_name, const wchar_t* layer, int64_t colour,
                      const wchar_t* prefix, int32_t form, int64_t edge) {
  const LayerArguments edges{layer, colour, prefix};
  // The -1 fills the segment field, which is not looked at without an approximation.
  return ToFile(set, file_name, Content{&edges, nullptr, -1}, form, edge);
}

int32_t ExportDxfFileEdgesAndApproximation(EdgeSet& set, const wchar_t* file_name, const wchar_t* edge_layer,
                                           int64_t edge_colour, const wchar_t* edge_prefix,
                                           const wchar_t* approximation_layer, int64_t approximation_colour,
                                           const wchar_t* approximation_prefix, int32_t form, int64_t edge) {
  const LayerArguments edges{edge_layer, edge_colour, edge_prefix};
  const LayerArguments approximation{approximation_layer, approximation_colour, approximation_prefix};
  // All segments are exported here: this entry point offers no choice of a single one, hence the
  // -1.
  return ToFile(set, file_name, Content{&edges, &approximation, -1}, form, edge);
}

int32_t ExportDxfFileApproximation(EdgeSet& set, const wchar_t* file_name, const wchar_t* layer, int64_t colour,
                                   const wchar_t* prefix, int32_t form, int64_t edge, int64_t segment) {
  const LayerArguments approximation{layer, colour, prefix};
  // Edge and segment combine: edge -1 with segment 2 writes the third segment of every included
  // edge that has one.
  return ToFile(set, file_name, Content{nullptr, &approximation, segment}, form, edge);
}

void MeasureDxfEdges(EdgeSet& set, int64_t& size, const wchar_t* layer, int64_t colour, const wchar_t* prefix,
                     int32_t form, int64_t edge) {
  const LayerArguments edges{layer, colour, prefix};
  // Content and arguments match those of WriteDxfEdgesToMemory, so the size found here fits that
  // call while the edge set stays unchanged.
  Measure(set, size, Content{&edges, nullptr, -1}, form, edge);
}

void MeasureDxfEdgesAndApproximation(EdgeSet& set, int64_t& size, const wchar_t* edge_layer, int64_t edge_colour,
                                     const wchar_t* edge_prefix, const wchar_t* approximation_layer,
                                     int64_t approximation_colour, const wchar_t* approximation_prefix, int32_t form,
                                     int64_t edge) {
  const LayerArguments edges{edge_layer, edge_colour, edge_prefix};
  const LayerArguments approximation{approximation_layer, approximation_colour, approximation_prefix};
  Measure(set, size, Content{&edges, &approximation, -1}, form, edge);
}

void MeasureDxfApproximation(EdgeSet& set, int64_t& size, const wchar_t* layer, int64_t colour, const wchar_t* prefix,
                             int32_t form, int64_t edge, int64_t segment) {
  const LayerArguments approximation{layer, colour, prefix};
  Measure(set, size, Content{nullptr, &approximation, segment}, form, edge);
}

int32_t WriteDxfEdgesToMemory(EdgeSet& set, void* block, int64_t block_size, const wchar_t* layer, int64_t colour,
                              const wchar_t* prefix, int32_t form, int64_t edge) {
  const LayerArguments edges{layer, colour, prefix};
  return ToMemory(set, block, block_size, Content{&edges, nullptr, -1}, form, edge);
}

int32_t WriteDxfEdgesAndApproximationToMemory(EdgeSet& set, void* block, int64_t block_size, const wchar_t* edge_layer,
                                              int64_t edge_colour, const wchar_t* edge_prefix,
                                              const wchar_t* approximation_layer, int64_t approximation_colour,
                                              const wchar_t* approximation_prefix, int32_t form, int64_t edge) {
  const LayerArguments edges{edge_layer, edge_colour, edge_prefix};
  const LayerArguments approximation{approximation_layer, approximation_colour, approximation_prefix};
  return ToMemory(set, block, block_size, Content{&edges, &approximation, -1}, form, edge);
}

int32_t WriteDxfApproximationToMemory(EdgeSet& set, void* block, int64_t block_size, const wchar_t* layer,
                                      int64_t colour, const wchar_t* prefix, int32_t form, int64_t edge,
                                      int64_t segment) {
  const LayerArguments approximation{layer, colour, prefix};
  // Returns 1 once the whole document is written and 0 otherwise, as the other two memory exports
  // do.
  return ToMemory(set, block, block_size, Content{nullptr, &approximation, segment}, form, edge);
}
