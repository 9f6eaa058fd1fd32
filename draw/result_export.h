// The one entry through which a result is written out or measured: its own tagged
// stream, or DXF text of its edges, of their chain approximation or of both, to a named
// file, a caller's memory block, or as a byte count only.
#ifndef ZEDGE_RESULT_RESULT_EXPORT_H
#define ZEDGE_RESULT_RESULT_EXPORT_H

#include <cstdint>

#include "result/edge_result.h"

// Contents.
inline constexpr int64_t kExportNativeStream = 0x28000004;
inline constexpr int64_t kExportEdges = 209;
inline constexpr int64_t kExportDefault = 0x10000000;  // edges
inline constexpr int64_t kExportApproximation = 0x10200;
inline constexpr int64_t kExportEdgesAndApproximation = 0x102D1;
// Operations.
inline constexpr int64_t kExportWrite = 256;
inline constexpr int64_t kExportMeasure = 5061;

// Answers 7 for a content, destination type (25 or Z_DEFAULT file, 15120 memory) or
// operation outside the lists above. The native stream answers its byte count (0 when
// nothing was written); a DXF measure answers the byte count (0 when there is nothing to
// measure); a DXF write answers 1 when written and 0 when it failed.
int64_t ExportResult(EdgeResult& result, const void* destination, int64_t destination_type, int64_t content,
                     int64_t operation, double version);

// Whether every edgel of the included edges is a finite number in the view a DXF export
// takes (the edge set's view is put back). DXF has no text for NaN or an infinity, so a
// DXF write of a result without it fails.
bool ExportedEdgelsAreFinite(EdgeResult& result);

// 0 when written or when there is nothing to write; 7 when the content needs a chain
// approximation the result lacks or the DXF writer failed.
int32_t WriteResultDxf(EdgeResult& result, const void* destination, int64_t destination_type, int64_t content);

#endif
