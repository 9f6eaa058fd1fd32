/* Edge finder module: the exported flat interface.
 *
 * Identifiers are the core library's 64-bit object identifiers; 0 is the null identifier.
 * Every call either runs directly (between the core library's enter and leave notices) or
 * through a call record that the core library executes and hands to the operation's unpack
 * twin, which checks the arguments when the core library asks for checking. Failures are
 * reported to the core library's error service (code, category text, detail text): most
 * exports return nothing, the allocations and restores return 0, and the caller reads the
 * report with ZavGetLastError (zav_platform.h). Nothing is thrown out of the module and
 * nothing is printed.
 *
 * Coordinates are in pixels with pixel centres at integer coordinates (pixel (0, 0) covers
 * -0.5 to 0.5), x to the right and y down, or in world units for a calibrated result.
 *
 * The values the exports take are named in zavedge_controls.h (context controls and
 * features), zavedge_results.h (result types, indexes, result controls), zavedge_draw.h
 * (draw operations) and zavedge_operations.h (calculation, select, neighbour, save and
 * stream values).
 *
 * Compiles as C and C++. */
#ifndef ZAVEDGE_H
#define ZAVEDGE_H

#include <stdint.h>
#include <wchar.h>

#include "zavedge_controls.h"
#include "zavedge_draw.h"
#include "zavedge_operations.h"
#include "zavedge_results.h"

#if defined(_WIN32)
#define ZEDGE_EXPORT __declspec(dllexport)
#else
#define ZEDGE_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The core library's call record, as the unpack twins receive it. */
struct ZavRecordObject;

/* ---- Allocation and release ---- */

/* Allocates an edge extractor context on a system. objectType: Z_CONTOUR (2048) or Z_CREST
 * (2049); controlFlag: Z_DEFAULT. Returns the new identifier, also stored through contextId
 * when it is not null; 0 after a failure ("Invalid object type.", "Invalid control flag.",
 * "Operation is not supported on the requested system.", "Cannot allocate this edge
 * extractor object."). */
ZEDGE_EXPORT int64_t ZedgeAlloc(int64_t systemId, int64_t objectType, int64_t controlFlag, int64_t* contextId);

/* Allocates an edge extractor result; controlFlag Z_DEFAULT. Returns the identifier (also
 * stored through resultId when not null), 0 after a failure. */
ZEDGE_EXPORT int64_t ZedgeAllocResult(int64_t systemId, int64_t controlFlag, int64_t* resultId);

/* Destroys a context or result and releases its identifier (any identifier is released). */
ZEDGE_EXPORT void ZedgeFree(int64_t id);

/* ---- Settings ---- */

/* Sets a control of a context or result. With controlType 0 and the interactive-dialog
 * setting on, opens the control dialog instead (value Z_DEFAULT or 0). Refusals are
 * reported when checking is on ("Invalid control type for a context.", "Invalid control
 * value.", "Read only value." ...). */
ZEDGE_EXPORT void ZedgeControlDouble(int64_t id, int64_t controlType, double controlValue);

/* As ZedgeControlDouble with the value converted to a double. */
ZEDGE_EXPORT void ZedgeControlInt64(int64_t id, int64_t controlType, int64_t controlValue);

/* Reads a setting of a context or result into *userVarPtr (when not null) in the width the
 * inquire type's output-type bits choose (32-bit integer, 64-bit integer, double), and
 * returns it as a 64-bit integer (a double saturates). Z_DEFAULT in the type reads the
 * default; bit 47 asks whether the type is supported (1 or 0); the element-count field
 * answers 1. A data-type inquiry (bits 52-53) stores the record data type and returns 0. */
ZEDGE_EXPORT int64_t ZedgeInquire(int64_t id, int64_t inquireType, void* userVarPtr);

/* ---- Calculation ---- */

/* Extracts edges into a result from a source image, from derivative images (two for a
 * contour context, three for a crest context), or with no image re-processes what the result
 * holds (contextId may then be 0). controlFlag: Z_DEFAULT, Z_IMAGES_AS_THEY_ARE,
 * Z_POST_PROCESS_ONLY or Z_TAKE_CALIBRATION. */
ZEDGE_EXPORT void ZedgeCalculate(int64_t contextId, int64_t sourceImageId, int64_t derivative1Id, int64_t derivative2Id,
                                 int64_t derivative3Id, int64_t resultId, int64_t controlFlag);

/* ---- Results ---- */

/* Reads values of a result into one or two arrays of the width the result type's output
 * bits choose. With result type 0 and the dialog setting on, opens the results dialog (both
 * addresses must be null). A data-type inquiry stores the record data types of the two
 * arrays and reads nothing. */
ZEDGE_EXPORT void ZedgeGetResult(int64_t resultId, int64_t indexOrLabel, int64_t resultType, void* firstArray,
                                 void* secondArray);

/* Finds the edgels near n given points (x, y and optional angle) and writes their
 * coordinates, indexes and labels. controlFlag: Z_DEFAULT or the flags of zavedge_operations.h. */
ZEDGE_EXPORT void ZedgeGetNeighbors(int64_t resultId, int64_t arraySize, const double* srcX, const double* srcY,
                                    const double* srcAngle, double* dstX, double* dstY, int64_t* dstIndex,
                                    int64_t* dstLabel, int64_t controlFlag);

/* Includes, excludes, deletes or crops edges of a result (operations, criteria and conditions:
 * zavedge_operations.h). With operation 0 and the dialog setting on, opens the select dialog. */
ZEDGE_EXPORT void ZedgeSelect(int64_t resultId, int64_t operation, int64_t selectionCriterion, int64_t condition,
                              double param1, double param2);

/* Sets the mask of a context or the mask copy of a result (maskImageId 0 removes it). With
 * control flag 0 and the dialog setting on, opens the mask dialog. */
ZEDGE_EXPORT void ZedgeMask(int64_t id, int64_t maskImageId, int64_t controlFlag);

/* Adds edges of n edgels given by the caller to a result. */
ZEDGE_EXPORT void ZedgePut(int64_t resultId, int64_t arraySize, const int64_t* labels, const double* x, const double* y,
                           const double* angle, const double* magnitude, int64_t controlFlag);

/* ---- Drawing ---- */

/* Draws a result (edges, features, saved images) or a context's mask into an image or a
 * graphic list through a graphics context (Z_DEFAULT: the default one). Operations and index
 * forms: zavedge_draw.h; controlFlag Z_DEFAULT. */
ZEDGE_EXPORT void ZedgeDraw(int64_t graphicsContextId, int64_t id, int64_t destinationId, int64_t operation,
                            int64_t indexOrLabel, int64_t controlFlag);

/* ---- Persistence ---- */

/* Saves a context (controlFlag Z_DEFAULT) or result (Z_DEFAULT or Z_DXF_EDGES, Z_DXF_APPROXIMATION,
 * Z_DXF_EDGES_AND_APPROXIMATION: a DXF drawing; Z_RESULT_STREAM: the result stream) to a file
 * (the narrow form widens the name). */
ZEDGE_EXPORT void ZedgeSaveA(const char* fileName, int64_t id, int64_t controlFlag);
ZEDGE_EXPORT void ZedgeSaveW(const wchar_t* fileName, int64_t id, int64_t controlFlag);

/* Creates a context (controlFlag Z_DEFAULT) or result (Z_RESULT_STREAM) from a file; returns the
 * identifier, also stored through id when not null; 0 after a failure. */
ZEDGE_EXPORT int64_t ZedgeRestoreA(const char* fileName, int64_t systemId, int64_t controlFlag, int64_t* id);
ZEDGE_EXPORT int64_t ZedgeRestoreW(const wchar_t* fileName, int64_t systemId, int64_t controlFlag, int64_t* id);

/* Saves (Z_SAVE), loads (Z_LOAD), restores (Z_RESTORE) or measures (Z_SIZE_IN_BYTES) an object in a
 * file (stream type Z_FILE, memOrFileName a file name) or a memory block (Z_MEMORY); the control
 * flag is that of ZedgeSave and ZedgeRestore. */
ZEDGE_EXPORT void ZedgeStreamA(char* memOrFileName, int64_t systemId, int64_t operation, int64_t streamType,
                               double version, int64_t controlFlag, int64_t* id, int64_t* size);
ZEDGE_EXPORT void ZedgeStreamW(wchar_t* memOrFileName, int64_t systemId, int64_t operation, int64_t streamType,
                               double version, int64_t controlFlag, int64_t* id, int64_t* size);

/* ---- Unpack twins: the core library's entry points for executing a call record ---- */

typedef void (*ZedgeUnpackFunction)(struct ZavRecordObject* record, int64_t unused1, int64_t unused2);

ZEDGE_EXPORT void ZedgeAllocUnpack(struct ZavRecordObject* record, int64_t, int64_t);
ZEDGE_EXPORT void ZedgeAllocResultUnpack(struct ZavRecordObject* record, int64_t, int64_t);
ZEDGE_EXPORT void ZedgeInquireUnpack(struct ZavRecordObject* record, int64_t, int64_t);
ZEDGE_EXPORT void ZedgeControlUnpack(struct ZavRecordObject* record, int64_t, int64_t);
ZEDGE_EXPORT void ZedgeCalculateUnpack(struct ZavRecordObject* record, int64_t, int64_t);
ZEDGE_EXPORT void ZedgeDrawUnpack(struct ZavRecordObject* record, int64_t, int64_t);
ZEDGE_EXPORT void ZedgeGetResultUnpack(struct ZavRecordObject* record, int64_t, int64_t);
ZEDGE_EXPORT void ZedgeFreeUnpack(struct ZavRecordObject* record, int64_t, int64_t);
ZEDGE_EXPORT void ZedgeSaveUnpack(struct ZavRecordObject* record, int64_t, int64_t);
ZEDGE_EXPORT void ZedgeRestoreUnpack(struct ZavRecordObject* record, int64_t, int64_t);
ZEDGE_EXPORT void ZedgeMaskUnpack(struct ZavRecordObject* record, int64_t, int64_t);
ZEDGE_EXPORT void ZedgeSelectUnpack(struct ZavRecordObject* record, int64_t, int64_t);
ZEDGE_EXPORT void ZedgeGetNeighborsUnpack(struct ZavRecordObject* record, int64_t, int64_t);
ZEDGE_EXPORT void ZedgePutUnpack(struct ZavRecordObject* record, int64_t, int64_t);
ZEDGE_EXPORT void ZedgeStreamUnpack(struct ZavRecordObject* record, int64_t, int64_t);

/* Hands the core library the table of unpack twins and the table of record names, both
 * indexed by operation index (entry 0 empty), and their length 16. Returns the name table. */
ZEDGE_EXPORT const wchar_t* const* ZedgeUnpackInquire(const ZedgeUnpackFunction** twinTable,
                                                      const wchar_t* const** nameTable, int64_t* count);

/* Module revision marker (value 0); its name carries the revision. */
extern ZEDGE_EXPORT int ModuleRevision_10500923_;

#ifdef __cplusplus
}
#endif

#endif
