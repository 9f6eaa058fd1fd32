// DXF export of a result's edges, of their chain approximation, or of both on two
// layers: to a named file, into a caller's block, or as a byte count only.
//
// Form 0 writes the full document, form 1 the ENTITIES section alone; any other form
// writes nothing. A negative edge index exports every included live edge, else only the
// live edge at that position; a negative segment index exports every segment of an
// approximation, else that segment of each exported edge (edges without it add nothing).
// Coordinates are those of the edge set's current view. Null texts count as empty.
#ifndef ZEDGE_DRAW_DXF_DXF_EXPORT_H
#define ZEDGE_DRAW_DXF_DXF_EXPORT_H

#include <cstdint>

#include "result/edge_set.h"

// Files: 1 written; 0 for another form (no file is touched), a file that cannot be
// created, a write or close that failed, or a coordinate that is not finite (the old file
// then stays).
int32_t ExportDxfFile(EdgeSet& set, const wchar_t* file_name, const wchar_t* layer, int64_t colour,
                      const wchar_t* prefix, int32_t form, int64_t edge);
int32_t ExportDxfFileEdgesAndApproximation(EdgeSet& set, const wchar_t* file_name, const wchar_t* edge_layer,
                                           int64_t edge_colour, const wchar_t* edge_prefix,
                                           const wchar_t* approximation_layer, int64_t approximation_colour,
                                           const wchar_t* approximation_prefix, int32_t form, int64_t edge);
int32_t ExportDxfFileApproximation(EdgeSet& set, const wchar_t* file_name, const wchar_t* layer, int64_t colour,
                                   const wchar_t* prefix, int32_t form, int64_t edge, int64_t segment);

// Byte counts of the same texts; size is left unchanged for another form and for edges
// with a coordinate that is not finite (which no write takes either).
void MeasureDxfEdges(EdgeSet& set, int64_t& size, const wchar_t* layer, int64_t colour, const wchar_t* prefix,
                     int32_t form, int64_t edge);
void MeasureDxfEdgesAndApproximation(EdgeSet& set, int64_t& size, const wchar_t* edge_layer, int64_t edge_colour,
                                     const wchar_t* edge_prefix, const wchar_t* approximation_layer,
                                     int64_t approximation_colour, const wchar_t* approximation_prefix, int32_t form,
                                     int64_t edge);
void MeasureDxfApproximation(EdgeSet& set, int64_t& size, const wchar_t* layer, int64_t colour, const wchar_t* prefix,
                             int32_t form, int64_t edge, int64_t segment);

// Memory: the text is copied into block_size bytes at block (no terminating zero). 1
// written; 0 for another form or a text longer than the block, of which nothing is
// written past its end.
int32_t WriteDxfEdgesToMemory(EdgeSet& set, void* block, int64_t block_size, const wchar_t* layer, int64_t colour,
                              const wchar_t* prefix, int32_t form, int64_t edge);
int32_t WriteDxfEdgesAndApproximationToMemory(EdgeSet& set, void* block, int64_t block_size, const wchar_t* edge_layer,
                                              int64_t edge_colour, const wchar_t* edge_prefix,
                                              const wchar_t* approximation_layer, int64_t approximation_colour,
                                              const wchar_t* approximation_prefix, int32_t form, int64_t edge);
int32_t WriteDxfApproximationToMemory(EdgeSet& set, void* block, int64_t block_size, const wchar_t* layer,
                                      int64_t colour, const wchar_t* prefix, int32_t form, int64_t edge,
                                      int64_t segment);

#endif
