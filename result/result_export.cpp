// The result export dispatcher: native stream or DXF, file, memory or count.
#include "result/result_export.h"

#include "result/output_units.h"

#include "platform/core/zav_core.h"
#include "result/dxf_export_placeholder.h"
#include "result/edge_selection.h"
#include "result/result_stream.h"

namespace {

// Checks an export request and sends it down one of two paths: the native stream goes to
// SaveResultStream, and other contents go to the DXF functions, which write to a file or memory or
// only measure. For DXF, LayersFor turns the content and edge type into layer settings, and
// SelectExportView switches the edge set to the view that matches the result's output units.
// WriteResultDxf does not make that switch itself, so ExportResult makes it just before the call.
constexpr int64_t kFile = 25;
constexpr int64_t kFileDefault = 0x10000000;
constexpr int64_t kMemory = 15120;

constexpr DxfLayer kContourEdges{L"Z_CONTOUR", 2, L"E"};
constexpr DxfLayer kCrestEdges{L"Z_CREST", 2, L"C"};

bool IsContent(int64_t c) {
  return c == kExportNativeStream || c == kExportEdges || c == kExportDefault || c == kExportApproximation ||
         c == kExportEdgesAndApproximation;
}

bool HasApproximation(const EdgeResult& result) {
  return result.approximation_state == kItemIncluded || result.approximation_state == kItemAll;
}

// Layers of the edges and of the approximation for a content; false for an edge type
// that has no layer names.
bool LayersFor(int64_t content, uint32_t edge_type, DxfLayer& edges, DxfLayer& approximation) {
  const bool crest = edge_type == kEdgeTypeCrest;
  // An edge type of none passes here and is written on the contour layers; MeasureDxf leaves that
  // type out itself.
  if (edge_type != kEdgeTypeNone && edge_type != kEdgeTypeContour && !crest) return false;
  edges = crest ? kCrestEdges : kContourEdges;
  // Exported together, edges and approximation take colours 1 and 2 to stay distinct; exported
  // alone they take 2 and 3.
  if (content == kExportEdgesAndApproximation) {
    edges.colour = 1;
    approximation = {L"Z_CHAIN_APPROXIMATION", 2, crest ? L"AC" : L"AE"};
  } else {
    approximation = {L"Z_CHAIN_APPROXIMATION", 3, crest ? L"CA" : L"EA"};
  }
  return true;
}

void SelectExportView(EdgeResult& result) {
  // An uncalibrated result takes the world view too, since OutputUnitsNeedConversion answers false
  // for it.
  SelectEdgelView(*result.edge_set, OutputUnitsNeedConversion(result) ? kEdgelViewPixel : kEdgelViewWorld);
}

int64_t MeasureDxf(EdgeResult& result, int64_t content) {
  EdgeSet& set = *result.edge_set;
  const uint32_t view = set.view;
  SelectExportView(result);
  const bool with_approximation = content == kExportApproximation || content == kExportEdgesAndApproximation;
  if (with_approximation && !HasApproximation(result)) return 0;
  int64_t size = 0;
  DxfLayer edges{};
  DxfLayer approximation{};
  // An edge type other than contour or crest measures nothing.
  if (result.edge_type != kEdgeTypeNone && LayersFor(content, result.edge_type, edges, approximation)) {
    if (content == kExportEdgesAndApproximation)
      MeasureDxfEdgesAndApproximation(set, size, edges, approximation, 0, -1);
    else if (content == kExportApproximation)
      MeasureDxfApproximation(set, size, approximation, 0, -1, -1);
    else
      MeasureDxfEdges(set, size, edges, 0, -1);
  }
  SelectEdgelView(set, view);
  return size;
}

}  // namespace

// Answers 7 when the approximation is absent or the writer returns 0. An answer of 0 covers
// success, but also an unhandled destination type and an edge type without layers, where nothing
// is written.
int32_t WriteResultDxf(EdgeResult& result, const void* destination, int64_t destination_type, int64_t content) {
  const bool file = destination_type == kFile || destination_type == kFileDefault;
  if (!file && destination_type != kMemory) return 0;
  const bool with_approximation = content == kExportApproximation || content == kExportEdgesAndApproximation;
  if (with_approximation && !HasApproximation(result)) return 7;
  DxfLayer edges{};
  DxfLayer approximation{};
  if (!LayersFor(content, result.edge_type, edges, approximation)) return 0;
  EdgeSet& set = *result.edge_set;
  // destination is a wide-character file name or a memory block, depending on destination_type.
  // The block is written to despite the const parameter, so it must be writable.
  const auto* name = static_cast<const wchar_t*>(destination);
  void* block = const_cast<void*>(destination);
  int32_t written = 0;
  if (content == kExportEdgesAndApproximation) {
    written = file ? ExportDxfFileEdgesAndApproximation(set, name, edges, approximation, 0, -1)
                   : WriteDxfEdgesAndApproximationToMemory(set, block, edges, approximation, 0, -1);
  } else if (content == kExportApproximation) {
    written = file ? ExportDxfFileApproximation(set, name, approximation, 0, -1, -1)
                   : WriteDxfApproximationToMemory(set, block, approximation, 0, -1, -1);
  } else {
    written = file ? ExportDxfFile(set, name, edges, 0, -1) : WriteDxfEdgesToMemory(set, block, edges, 0, -1);
  }
  return written != 0 ? 0 : 7;
}

// The meaning of the answer depends on the request: 7 for a refused argument, SaveResultStream's
// own value for the native stream, the size for a DXF measure, and 1 or 0 for a DXF write. version
// matters only to the native stream.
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
