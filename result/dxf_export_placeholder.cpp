// PLACEHOLDER: see dxf_export_placeholder.h.
#include "result/dxf_export_placeholder.h"

// Answers each export and memory write with 0, touching neither the set, the file nor the block.
// The measures leave size as they found it, so a caller that adds up sizes or allocates from one
// must set it to 0 beforehand.
int32_t ExportDxfFile(EdgeSet&, const wchar_t*, DxfLayer, int32_t, int64_t) { return 0; }
int32_t ExportDxfFileEdgesAndApproximation(EdgeSet&, const wchar_t*, DxfLayer, DxfLayer, int32_t, int64_t) { return 0; }
int32_t ExportDxfFileApproximation(EdgeSet&, const wchar_t*, DxfLayer, int32_t, int64_t, int64_t) { return 0; }
void MeasureDxfEdges(EdgeSet&, int64_t&, DxfLayer, int32_t, int64_t) {}
void MeasureDxfEdgesAndApproximation(EdgeSet&, int64_t&, DxfLayer, DxfLayer, int32_t, int64_t) {}
void MeasureDxfApproximation(EdgeSet&, int64_t&, DxfLayer, int32_t, int64_t, int64_t) {}
int32_t WriteDxfEdgesToMemory(EdgeSet&, void*, DxfLayer, int32_t, int64_t) { return 0; }
int32_t WriteDxfEdgesAndApproximationToMemory(EdgeSet&, void*, DxfLayer, DxfLayer, int32_t, int64_t) { return 0; }
int32_t WriteDxfApproximationToMemory(EdgeSet&, void*, DxfLayer, int32_t, int64_t, int64_t) { return 0; }
