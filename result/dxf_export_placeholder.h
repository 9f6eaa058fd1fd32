// PLACEHOLDER for the DXF export entry points of the drawing subsystem, until the DXF
// document and its writers exist: every measure answers 0 bytes and every write answers
// 0 (not written), so a DXF save is reported as failed rather than as done. Delete these
// files when the real entry points land.
#ifndef ZEDGE_RESULT_DXF_EXPORT_PLACEHOLDER_H
#define ZEDGE_RESULT_DXF_EXPORT_PLACEHOLDER_H

#include <cstdint>

#include "result/edge_set.h"

// One layer of an export: its name, colour and handle prefix.
struct DxfLayer {
  const wchar_t* name;
  int32_t colour;
  const wchar_t* prefix;
};

// Form 0 writes the full document, 1 the ENTITIES section only; a negative edge or
// segment index exports every included edge or segment. Writers answer 1 when written.
int32_t ExportDxfFile(EdgeSet& set, const wchar_t* file_name, DxfLayer edges, int32_t form, int64_t edge);
int32_t ExportDxfFileEdgesAndApproximation(EdgeSet& set, const wchar_t* file_name, DxfLayer edges,
                                           DxfLayer approximation, int32_t form, int64_t edge);
int32_t ExportDxfFileApproximation(EdgeSet& set, const wchar_t* file_name, DxfLayer approximation, int32_t form,
                                   int64_t edge, int64_t segment);
void MeasureDxfEdges(EdgeSet& set, int64_t& size, DxfLayer edges, int32_t form, int64_t edge);
void MeasureDxfEdgesAndApproximation(EdgeSet& set, int64_t& size, DxfLayer edges, DxfLayer approximation, int32_t form,
                                     int64_t edge);
void MeasureDxfApproximation(EdgeSet& set, int64_t& size, DxfLayer approximation, int32_t form, int64_t edge,
                             int64_t segment);
int32_t WriteDxfEdgesToMemory(EdgeSet& set, void* block, DxfLayer edges, int32_t form, int64_t edge);
int32_t WriteDxfEdgesAndApproximationToMemory(EdgeSet& set, void* block, DxfLayer edges, DxfLayer approximation,
                                              int32_t form, int64_t edge);
int32_t WriteDxfApproximationToMemory(EdgeSet& set, void* block, DxfLayer approximation, int32_t form, int64_t edge,
                                      int64_t segment);

#endif
