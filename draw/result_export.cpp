// The result export dispatcher: native stream or DXF, file, memory or count.
#include "draw/result_export.h"

#include <cmath>

#include "draw/dxf/dxf_export.h"
#include "result/output_units.h"
#include "platform/core/zav_core.h"
#include "result/edge_selection.h"
#include "context/result_stream.h"

namespace {

constexpr int64_t kFile = 25;
constexpr int64_t kFileDefault = 0x10000000;
constexpr int64_t kMemory = 15120;

// One layer of an export: its name, colour and handle prefix.
struct ExportLayer {
  const wchar_t* name;
  int64_t colour;
  const wchar_t* prefix;
};

constexpr ExportLayer kContourEdges{L"Z_CONTOUR", 2, L"E"};
constexpr ExportLayer kCrestEdges{L"Z_CREST", 2, L"C"};

bool IsContent(int64_t c) {
  return c == kExportNativeStream || c == kExportEdges || c == kExportDefault || c == kExportApproximation ||
         c == kExportEdgesAndApproximation;
}

bool NeedsApproximation(int64_t content) {
  return content == kExportApproximation || content == kExportEdgesAndApproximation;
}

bool HasApproximation(const EdgeResult& result) {
  return result.approximation_state == kItemIncluded || result.approximation_state == kItemAll;
}

// Layers of the edges and of the approximation for a content; false for an edge type
// that has no layer names. A result that has no edge type yet takes the contour names,
// in the measure and in the write alike.
bool LayersFor(int64_t content, uint32_t edge_type, ExportLayer& edges, ExportLayer& approximation) {
  const bool crest = edge_type == kEdgeTypeCrest;
  if (edge_type != kEdgeTypeNone && edge_type != kEdgeTypeContour && !crest) return false;
  edges = crest ? kCrestEdges : kContourEdges;
  if (content == kExportEdgesAndApproximation) {
    edges.colour = 1;
    approximation = {L"Z_CHAIN_APPROXIMATION", 2, crest ? L"AC" : L"AE"};
  } else {
    approximation = {L"Z_CHAIN_APPROXIMATION", 3, crest ? L"CA" : L"EA"};
  }
  return true;
}

void SelectExportView(EdgeResult& result) {
  SelectEdgelView(*result.edge_set, OutputUnitsNeedConversion(result) ? kEdgelViewPixel : kEdgelViewWorld);
}

// Where the text goes: a named file, a block of a known size, or a count only.
struct DxfDestination {
  enum Kind { kFileName, kBlock, kCount } kind;
  const wchar_t* name = nullptr;
  void* block = nullptr;
  int64_t size = 0;  // block size in; byte count out for a count
};

// The full document of a content: 1 written (or counted), 0 not.
int32_t ProduceDxf(EdgeSet& set, int64_t content, const ExportLayer& e, const ExportLayer& a, DxfDestination& to) {
  switch (to.kind) {
    case DxfDestination::kFileName:
      if (content == kExportEdgesAndApproximation)
        return ExportDxfFileEdgesAndApproximation(set, to.name, e.name, e.colour, e.prefix, a.name, a.colour, a.prefix,
                                                  0, -1);
      if (content == kExportApproximation)
        return ExportDxfFileApproximation(set, to.name, a.name, a.colour, a.prefix, 0, -1, -1);
      return ExportDxfFile(set, to.name, e.name, e.colour, e.prefix, 0, -1);
    case DxfDestination::kBlock:
      if (content == kExportEdgesAndApproximation)
        return WriteDxfEdgesAndApproximationToMemory(set, to.block, to.size, e.name, e.colour, e.prefix, a.name,
                                                     a.colour, a.prefix, 0, -1);
      if (content == kExportApproximation)
        return WriteDxfApproximationToMemory(set, to.block, to.size, a.name, a.colour, a.prefix, 0, -1, -1);
      return WriteDxfEdgesToMemory(set, to.block, to.size, e.name, e.colour, e.prefix, 0, -1);
    case DxfDestination::kCount:
      if (content == kExportEdgesAndApproximation)
        MeasureDxfEdgesAndApproximation(set, to.size, e.name, e.colour, e.prefix, a.name, a.colour, a.prefix, 0, -1);
      else if (content == kExportApproximation)
        MeasureDxfApproximation(set, to.size, a.name, a.colour, a.prefix, 0, -1, -1);
      else
        MeasureDxfEdges(set, to.size, e.name, e.colour, e.prefix, 0, -1);
      return 1;
  }
  return 0;
}

// Byte count of the DXF text in the current view; 0 when there is nothing to write.
int64_t DxfTextSize(EdgeResult& result, int64_t content) {
  if (NeedsApproximation(content) && !HasApproximation(result)) return 0;
  ExportLayer edges{};
  ExportLayer approximation{};
  if (!LayersFor(content, result.edge_type, edges, approximation)) return 0;
  DxfDestination count{DxfDestination::kCount};
  ProduceDxf(*result.edge_set, content, edges, approximation, count);
  return count.size;
}

int64_t MeasureDxf(EdgeResult& result, int64_t content) {
  EdgeSet& set = *result.edge_set;
  const uint32_t view = set.view;
  SelectExportView(result);
  // Refused for a missing approximation, the inquiry leaves the export's view selected.
  if (NeedsApproximation(content) && !HasApproximation(result)) return 0;
  const int64_t size = DxfTextSize(result, content);
  SelectEdgelView(set, view);
  return size;
}

}  // namespace

bool ExportedEdgelsAreFinite(EdgeResult& result) {
  EdgeSet& set = *result.edge_set;
  const uint32_t view = set.view;
  SelectExportView(result);
  bool finite = true;
  const int64_t live = GetLiveEdgeCount(set);
  for (int64_t i = 0; i < live && finite; ++i) {
    const EdgeRecord& edge = GetLiveEdge(set.pool, i);
    if (edge.included == 0) continue;
    for (const EdgePoint& p : *edge.current_view) finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
  }
  SelectEdgelView(set, view);
  return finite;
}

int32_t WriteResultDxf(EdgeResult& result, const void* destination, int64_t destination_type, int64_t content) {
  const bool file = destination_type == kFile || destination_type == kFileDefault;
  if (!file && destination_type != kMemory) return 0;
  if (NeedsApproximation(content) && !HasApproximation(result)) return 7;
  ExportLayer edges{};
  ExportLayer approximation{};
  if (!LayersFor(content, result.edge_type, edges, approximation)) return 0;
  DxfDestination to{file ? DxfDestination::kFileName : DxfDestination::kBlock};
  if (file) {
    to.name = static_cast<const wchar_t*>(destination);
  } else {
    // The caller sized its block from the size inquiry: the text is bounded by that size.
    to.block = const_cast<void*>(destination);
    to.size = DxfTextSize(result, content);
  }
  return ProduceDxf(*result.edge_set, content, edges, approximation, to) != 0 ? 0 : 7;
}

int64_t ExportResult(EdgeResult& result, const void* destination, int64_t destination_type, int64_t content,
                     int64_t operation, double version) {
  const bool known_destination =
      destination_type == kFile || destination_type == kFileDefault || destination_type == kMemory;
  if (!IsContent(content) || !known_destination || (operation != kExportWrite && operation != kExportMeasure)) return 7;
  if (content == kExportNativeStream) {
    // 5061 is neither a file nor a memory destination: a count pass.
    return SaveResultStream(result, destination, operation == kExportWrite ? destination_type : kExportMeasure,
                            version);
  }
  if (operation == kExportMeasure) return MeasureDxf(result, content);
  SelectExportView(result);
  return WriteResultDxf(result, destination, destination_type, content) == 0 ? 1 : 0;
}
