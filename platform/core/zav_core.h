/* Core library stand-in: the operations the edge finder module calls.
 *
 * Objects are kept in one registry keyed by 64-bit identifiers. Module objects are
 * registered with their address and type; image buffers, graphics contexts, graphic lists,
 * systems and calibrations are the stand-in's own objects.
 *
 * Call records: an export builds a record with ZavRecordBuild, pushes its parameters, and
 * ZavRecordExecute runs the record's unpack twin in-process on the calling thread. In the
 * local mode a pop hands the twin the pushed value or the caller's own output address. In
 * the marshalling mode (ZavTestSetMarshalling) every pushed input is copied into the record
 * at push time and every output the twin receives is a temporary of the element count the
 * record knows (the pushed count, or the count set with core control 170 + k), copied back
 * to the caller's address after the twin returns; a temporary has a guard zone after it, so
 * a twin that writes past a sized output is caught (ZavTestGuardViolations). A pop of
 * another kind, or of a parameter not pushed, answers 0 and leaves the variable unchanged.
 *
 * Compiles as C and C++. */
#ifndef ZAV_CORE_H
#define ZAV_CORE_H

#include "zav_platform.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZavRecordObject* ZavRecord;

/* The core library's calling form of an unpack twin: the record; the further arguments are
 * unused (0). */
typedef void (*ZavUnpackTwin)(ZavRecord record, int64_t unused1, int64_t unused2);

/* The callback registered on a record through core control item 30. */
typedef int64_t (*ZavValueCallback)(int64_t value, void* address);

/* ---- Object inquiry and control ---- */
#define ZAV_INQ_DIRECT_CALL 256LL   /* on an operation code: non-zero = call directly */
#define ZAV_INQ_OBJECT_TYPE 29LL    /* on an identifier: its object type, 0 when unknown */
#define ZAV_INQ_OUTPUT_WANTED 190LL /* + k on a record: 1 when output parameter k is wanted */
#define ZAV_INQ_SAVE_STATE 219LL    /* on the null object: save a state word */
#define ZAV_INQ_SAVE_DIALOG_STATE 221LL
#define ZAV_INQ_LOCATION 1048LL      /* answers 0x1000000: every object is local */
#define ZAV_INQ_TRACKED_VALUE 5280LL /* on a buffer: its descriptor address; else 0 */
#define ZAV_LOCAL_OBJECT 0x1000000LL

#define ZAV_CTL_ENTER 6LL
#define ZAV_CTL_LEAVE 7LL
#define ZAV_CTL_CALLBACK 30LL      /* value: a ZavValueCallback */
#define ZAV_CTL_OUTPUT_COUNT 170LL /* + k on a record: element count of output parameter k */
#define ZAV_CTL_RESTORE_STATE 220LL
#define ZAV_CTL_RESTORE_DIALOG_STATE 222LL
#define ZAV_CTL_REGISTRATION 320LL /* -9997 before / -9999 after a release-function registration */

/* Answers an item of an object (or of an operation code, item 256); the answer is also
 * stored as an int64_t when answer is not null. */
ZAV_EXPORT int64_t ZavObjectInquire(ZavId object, int64_t item, void* answer);

/* Items 190 + k of a record; also stored as an int64_t when answer is not null. */
ZAV_EXPORT int64_t ZavRecordInquire(ZavRecord record, int64_t item, void* answer);

/* Core control on a record or on the null record (items above). For item 30 the value is the
 * callback cast to int64_t (use ZavCoreControlCallback). */
ZAV_EXPORT void ZavCoreControl(ZavRecord record, int64_t item, int64_t value);

/* Core control on an identifier: (id, item 29, object type, id) makes the identifier answer
 * that object type from now on (a context whose kind a restore changed). Answers 1, or 0 for
 * an unknown identifier or item. */
ZAV_EXPORT int64_t ZavObjectControl(ZavId object, int64_t item, int64_t value, ZavId again);
ZAV_EXPORT void ZavCoreControlCallback(ZavRecord record, int64_t item, ZavValueCallback callback);

/* ---- Call records ---- */
#define ZAV_RECORD_OPTIONS 0x12000041LL

/* Builds a record; stores the handle in *recordVariable (when not null) and returns it, or
 * returns null (test-injected failure) and leaves the variable unchanged. The current error
 * of the calling thread is cleared. */
ZAV_EXPORT ZavRecord ZavRecordBuild(const wchar_t* name, int64_t countWord, ZavUnpackTwin twin, int64_t reserved1,
                                    int64_t reserved2, int64_t operationCode, int64_t options,
                                    ZavRecord* recordVariable);

/* Runs the twin with the record, then copies marshalled outputs back. Null: nothing. */
ZAV_EXPORT void ZavRecordExecute(ZavRecord record);
/* Frees the record. Null: nothing. */
ZAV_EXPORT void ZavRecordFree(ZavRecord record);
/* Number of parameters pushed; also stored when count is not null. */
ZAV_EXPORT int64_t ZavRecordParameterCount(ZavRecord record, int64_t* count);
/* Non-zero when the twin is to check its arguments (the test-settable checking switch). */
ZAV_EXPORT int64_t ZavRecordChecking(ZavRecord record);

/* Direction words. */
#define ZAV_IN 0x200LL
#define ZAV_OUT 0x400LL
#define ZAV_RETURN_VALUE 0x500LL
#define ZAV_IN_OUT_DEST 0x610LL
#define ZAV_IN_OR_NULL 0xA00LL
#define ZAV_IN_OR_NULL_IMAGE 0xA10LL
#define ZAV_IN_GRAPHICS 0x1200LL
#define ZAV_OUT_ID 0x4400LL
#define ZAV_OUT_RETURN_ID 0x4500LL

/* Record data types of typed outputs (bit ZAV_DATA_ARRAY marks an array). */
#define ZAV_DATA_INT64 1LL
#define ZAV_DATA_INT64_B 7LL
#define ZAV_DATA_DOUBLE 3LL
#define ZAV_DATA_ID 4LL
#define ZAV_DATA_INT32 5LL
#define ZAV_DATA_FLOAT 11LL
#define ZAV_DATA_INT8 12LL
#define ZAV_DATA_UINT8 13LL
#define ZAV_DATA_INT16 14LL
#define ZAV_DATA_FIELD16 17LL
#define ZAV_DATA_TEXT 0x800000ALL
#define ZAV_DATA_ARRAY 0x8000000LL

/* Bytes per element of a record data type (ZAV_DATA_ARRAY ignored; text: one wchar_t);
 * 0 for a type the core does not know, whose outputs then pass unmarshalled. */
ZAV_EXPORT int64_t ZavRecordDataTypeSize(int64_t dataType);

/* Parameter kinds, as the test capture reports them. */
typedef enum ZavParamKind {
  ZAV_KIND_ID = 1,
  ZAV_KIND_ID_LISTED,
  ZAV_KIND_WORD,
  ZAV_KIND_NUMBER,
  ZAV_KIND_DOUBLE,
  ZAV_KIND_ID_OUTPUT,
  ZAV_KIND_TYPED_OUTPUT,
  ZAV_KIND_TEXT_OUTPUT,
  ZAV_KIND_INT_OUTPUT,
  ZAV_KIND_INPUT_ARRAY,
  ZAV_KIND_DOUBLE_OUTPUT_ARRAY,
  ZAV_KIND_LABEL_ARRAY,
  ZAV_KIND_FILE_NAME,
  ZAV_KIND_MEMORY_BLOCK
} ZavParamKind;

/* Pushes: parameter numbers count from 1. Each answers 1, or 0 for a null record or a
 * number below 1. Outputs carry the caller's address; the element count of an output may
 * be 0 when only the module knows it (set it later with core control 170 + k). */
ZAV_EXPORT int64_t ZavPushId(ZavRecord record, int64_t number, ZavId value, int64_t objectType, int64_t direction);
ZAV_EXPORT int64_t ZavPushIdListed(ZavRecord record, int64_t number, ZavId value, const int64_t* types,
                                   int64_t typeCount, int64_t direction);
ZAV_EXPORT int64_t ZavPushWord(ZavRecord record, int64_t number, int64_t value);
ZAV_EXPORT int64_t ZavPushNumber(ZavRecord record, int64_t number, int64_t value);
ZAV_EXPORT int64_t ZavPushDouble(ZavRecord record, int64_t number, double value);
ZAV_EXPORT int64_t ZavPushIdOutput(ZavRecord record, int64_t number, ZavId* address, int64_t count, int64_t objectType,
                                   int64_t direction);
ZAV_EXPORT int64_t ZavPushTypedOutput(ZavRecord record, int64_t number, void* address, int64_t dataType, int64_t count,
                                      int64_t direction);
/* Text outputs: count in wchar_t elements, terminator included. */
ZAV_EXPORT int64_t ZavPushTextOutput(ZavRecord record, int64_t number, wchar_t* address, int64_t count,
                                     int64_t direction);
ZAV_EXPORT int64_t ZavPushIntOutput(ZavRecord record, int64_t number, int64_t* address, int64_t count,
                                    int64_t direction);
ZAV_EXPORT int64_t ZavPushInputArray(ZavRecord record, int64_t number, const double* address, int64_t count,
                                     int64_t direction);
ZAV_EXPORT int64_t ZavPushDoubleOutputArray(ZavRecord record, int64_t number, double* address, int64_t count,
                                            int64_t direction);
ZAV_EXPORT int64_t ZavPushLabelArray(ZavRecord record, int64_t number, const int64_t* address, int64_t count,
                                     int64_t direction);
/* File names: length in characters including the terminator, 0 for a null name. With an
 * output direction the twin may write a name of at most length characters back. */
ZAV_EXPORT int64_t ZavPushFileName(ZavRecord record, int64_t number, const wchar_t* name, int64_t length,
                                   int64_t direction);
/* Memory blocks: size in bytes; the twin reads (ZAV_IN) or writes (ZAV_OUT) them. */
ZAV_EXPORT int64_t ZavPushMemoryBlock(ZavRecord record, int64_t number, void* address, int64_t size, int64_t direction);

/* Pops: each answers 1 and stores the parameter in *variable, or answers 0 (null record,
 * parameter not pushed, or pushed with another kind) and leaves the variable unchanged.
 * A pop after core control 170 + k gives the address sized for the new count. */
ZAV_EXPORT int64_t ZavPopId(ZavRecord record, int64_t number, ZavId* variable);
ZAV_EXPORT int64_t ZavPopIdListed(ZavRecord record, int64_t number, ZavId* variable);
ZAV_EXPORT int64_t ZavPopWord(ZavRecord record, int64_t number, int64_t* variable);
ZAV_EXPORT int64_t ZavPopNumber(ZavRecord record, int64_t number, int64_t* variable);
ZAV_EXPORT int64_t ZavPopDouble(ZavRecord record, int64_t number, double* variable);
ZAV_EXPORT int64_t ZavPopIdOutput(ZavRecord record, int64_t number, ZavId** variable);
ZAV_EXPORT int64_t ZavPopTypedOutput(ZavRecord record, int64_t number, void** variable);
ZAV_EXPORT int64_t ZavPopTextOutput(ZavRecord record, int64_t number, wchar_t** variable);
ZAV_EXPORT int64_t ZavPopIntOutput(ZavRecord record, int64_t number, int64_t** variable);
ZAV_EXPORT int64_t ZavPopInputArray(ZavRecord record, int64_t number, const double** variable);
ZAV_EXPORT int64_t ZavPopDoubleOutputArray(ZavRecord record, int64_t number, double** variable);
ZAV_EXPORT int64_t ZavPopLabelArray(ZavRecord record, int64_t number, const int64_t** variable);
ZAV_EXPORT int64_t ZavPopFileName(ZavRecord record, int64_t number, const wchar_t** variable);
ZAV_EXPORT int64_t ZavPopMemoryBlock(ZavRecord record, int64_t number, void** variable);

/* ---- Errors ---- */

/* Attaches an error report to the operation the record names ("(direct)" for the null
 * record) and makes it the calling thread's current error. */
ZAV_EXPORT void ZavErrorReport(ZavRecord record, int64_t code, const wchar_t* category, const wchar_t* detail,
                               int64_t reserved1, int64_t reserved2);

#define ZAV_ERROR_CURRENT 2LL
/* Item 2 on Z_DEFAULT: the calling thread's current error code, 0 when none. */
ZAV_EXPORT int64_t ZavErrorInquire(ZavId object, int64_t item, void* answer);

/* ---- Object registry ---- */

/* Registers a module object; answers a new unique identifier, or 0 (test-injected failure,
 * unknown system). */
ZAV_EXPORT ZavId ZavRegisterObject(ZavId system, ZavRecord record, int64_t objectType, void* address);
/* Address of the module object registered under the identifier, null when there is none. */
ZAV_EXPORT void* ZavObjectAddress(ZavRecord record, ZavId id);
/* Replaces the address registered under an identifier; answers 1, or 0 when unknown. */
ZAV_EXPORT int64_t ZavReplaceObject(ZavRecord record, ZavId id, void* address);
/* Releases an identifier of any kind (module objects are not touched). */
ZAV_EXPORT void ZavReleaseId(ZavRecord record, ZavId id);
#define ZAV_OBJECT_NAME 48LL
/* Stores the file name an object was restored from (item 48). */
ZAV_EXPORT void ZavObjectName(ZavId id, int64_t item, const wchar_t* name);

/* Modification notice: identifier, related identifier, kind (2050, 2051, 2052) and four
 * further words, -1 when unused. Recorded for the tests. */
ZAV_EXPORT void ZavModificationNotice(ZavId id, ZavId related, int64_t kind, int64_t word1, int64_t word2,
                                      int64_t word3, int64_t word4);

/* Image inquiry item 22: the identifier of the buffer's root parent (the buffer itself). */
#define ZAV_IMAGE_ROOT 22LL
ZAV_EXPORT int64_t ZavImageInquire(ZavId image, int64_t item, void* answer);

/* ---- Library, system and settings ---- */
#define ZAV_LIB_VERSION 15001LL      /* double, default 10.5 */
#define ZAV_LIB_SYSTEM_CHECK 15006LL /* default 0; 4 makes the system-support test active */
#define ZAV_SETTING_DRAW_MASK 1607LL /* -9997 enabled (default), -9999 disabled */

/* Library inquiry (Z_DEFAULT object): writes a double when answer is not null and returns
 * the value truncated. */
ZAV_EXPORT int64_t ZavLibraryInquire(ZavId object, int64_t item, void* answer);
/* Library setting inquire: (Z_DEFAULT, item, Z_DEFAULT, Z_DEFAULT, address of a double). */
ZAV_EXPORT int64_t ZavLibrarySettingInquire(ZavId object, int64_t item, ZavId reserved1, int64_t reserved2,
                                            double* answer);
/* Library setting set: (Z_DEFAULT, item, Z_DEFAULT, value, 0). */
ZAV_EXPORT void ZavLibrarySettingSet(ZavId object, int64_t item, ZavId reserved1, double value, int64_t reserved2);

#define ZAV_SYS_KIND 2009LL        /* 1000: host system (default) */
#define ZAV_SYS_POOL 2000LL        /* 1000: use the work-image pool (default) */
#define ZAV_SYS_PITCH_ALIGN 2294LL /* bytes: Z_DEFAULT, then the long form answers 16 */
#define ZAV_SYS_PITCH_ALIGN_LONG 0x100008F6LL
#define ZAV_SYS_MARGIN 32769LL /* pixels: Z_DEFAULT, then the long form answers 8 */
#define ZAV_SYS_MARGIN_LONG 0x10008001LL
/* Processor features: -9997 present, -9999 absent (from the processor, or forced). */
#define ZAV_SYS_CPU_SSE2 10274LL
#define ZAV_SYS_CPU_SSSE3 10276LL
#define ZAV_SYS_CPU_SSE41 10278LL
#define ZAV_SYS_CPU_AVX2 10283LL

/* System inquiry; answer stored as int64_t when not null. 0 for an unknown system. */
ZAV_EXPORT int64_t ZavSystemInquire(ZavId system, int64_t item, void* answer);

/* Timer: mode 0x20000 resets the clock to 0, 0x30000 reads seconds since the reset (or since
 * the library loaded) into *seconds. Answers the seconds read. */
#define ZAV_TIMER_RESET 0x20000LL
#define ZAV_TIMER_READ 0x30000LL
ZAV_EXPORT double ZavTimer(ZavId object, int64_t mode, double* seconds);

/* Nesting query: above 0 while the calling thread runs a part of a worker team. */
ZAV_EXPORT int64_t ZavNestingLevel(void);
/* Used by the multi-processing stand-in around each part it runs on a worker. */
ZAV_EXPORT void ZavNestingEnter(void);
ZAV_EXPORT void ZavNestingLeave(void);

/* ---- Buffers (module-facing; see zav_platform.h for allocation, inquiry, put, free) ---- */

/* Creates a buffer on caller memory: controlFlag 0x20010000, pitch in bytes, the host address
 * of pixel (0, 0). The memory stays the caller's; freeing the buffer does not free it. */
#define ZAV_ON_HOST_MEMORY 0x20010000LL
ZAV_EXPORT ZavId ZavBufferCreate(ZavId system, int64_t sizeX, int64_t sizeY, int64_t type, int64_t attribute,
                                 int64_t controlFlag, int64_t pitchByte, void* hostAddress, ZavId* idOut);

/* A view of the region (x, y, w, h) of every band of parent, sharing its pixels; the region
 * must lie inside the parent. */
ZAV_EXPORT ZavId ZavBufferChild2d(ZavId parent, int64_t x, int64_t y, int64_t w, int64_t h, ZavId* idOut);
/* A one-band view of band (index, or selector ZAV_BAND_0/1/2) of parent, same size. */
ZAV_EXPORT ZavId ZavBufferChildColor(ZavId parent, int64_t band, ZavId* idOut);
/* A one-band view of band over the region (x, y, w, h). */
ZAV_EXPORT ZavId ZavBufferChildColor2d(ZavId parent, int64_t band, int64_t x, int64_t y, int64_t w, int64_t h,
                                       ZavId* idOut);

/* Converting copy of every band over the common area (the smaller width and height, and the
 * smaller band count; a one-band source is copied into every band of the destination). Conversion: integer to integer saturates to the destination's range;
 * float to integer rounds to nearest with halves away from zero and saturates, NaN gives 0;
 * to 1-bit: non-zero gives 1; to float: the value rounded to single precision. */
ZAV_EXPORT void ZavBufferCopy(ZavId source, ZavId destination);
/* As ZavBufferCopy, the source placed with its pixel (0, 0) at (x, y) of the destination. */
ZAV_EXPORT void ZavBufferCopyAt(ZavId source, ZavId destination, int64_t x, int64_t y);

/* Buffer control: kernel items 52 (normalisation divisor), 53 (border mode), 54 (border
 * value), 55 / 56 (kernel centre x / y; unset or Z_DEFAULT: size / 2); 4096 (a notice that the content
 * changed, counted for the tests); any other item is stored and answered by
 * ZavBufferControlInquire. */
#define ZAV_KERNEL_NORMALIZATION 52LL
#define ZAV_KERNEL_BORDER_MODE 53LL
#define ZAV_KERNEL_BORDER_VALUE 54LL
#define ZAV_KERNEL_CENTER_X 55LL
#define ZAV_KERNEL_CENTER_Y 56LL
#define ZAV_BUFFER_MODIFIED 4096LL
/* Items answered by the buffer inquiry from what buffer control stored: 5082 (default
 * -9997, enabled) and 1110 (default Z_DEFAULT). */
#define ZAV_BUFFER_OVERLAY_SETTING 5082LL
#define ZAV_BUFFER_KEY 1110LL
/* Border modes of a kernel: the source replicated at its edge (default), a constant value. */
#define ZAV_BORDER_REPLICATE 0x1000061LL
#define ZAV_BORDER_CONSTANT 0x1000060LL
ZAV_EXPORT void ZavBufferControl(ZavId buffer, int64_t item, double value);
ZAV_EXPORT double ZavBufferControlInquire(ZavId buffer, int64_t item);

/* ---- Calibration service of the core ----
 * operation 19: object 0 -> 1 when any calibration exists; on an object -> 1 when it is
 *               calibrated (automatic units resolve to world);
 * operation 3:  images[0] is the source: the object takes over its calibration (none clears);
 * operation 4:  1 when the object is calibrated;
 * operation 7:  1 when object and images[0] carry the same calibration;
 * operation 14: the object drops its calibration.
 * Answers 0 otherwise. */
#define ZAV_CAL_IN_USE 19LL
#define ZAV_CAL_COPY 3LL
#define ZAV_CAL_IS_CALIBRATED 4LL
#define ZAV_CAL_SAME 7LL
#define ZAV_CAL_DROP 14LL
ZAV_EXPORT int64_t ZavCalibrationService(int64_t operation, ZavId object, const ZavId* images);
/* The calibration associated with an object, 0 when none. */
ZAV_EXPORT ZavId ZavCalibrationOf(ZavId object);

/* ---- Graphics contexts and lists (module-facing) ---- */
/* Private copy: (gc, Z_DEFAULT, Z_DEFAULT, 0) -> a new context with the same items, or 0. */
ZAV_EXPORT ZavId ZavGraphicsCopy(ZavId graphics, int64_t reserved1, int64_t reserved2, int64_t reserved3);
/* Appends a primitive to a graphic list; answers 1, or 0 for an unknown list. */
ZAV_EXPORT int64_t ZavGraphicListRecord(ZavId list, const ZavGraphicPrimitive* primitive);
/* Appends every primitive of source to destination; answers the number copied. */
ZAV_EXPORT int64_t ZavGraphicListCopy(ZavId source, ZavId destination);

/* Graphic-list items: inquiry (list, selector, index, item) answers 0 for every item (no list is
 * drawn into directly); control (list, selector, index, item, value) is recorded. Graphic copy
 * (source, destination, operation, location, graphic type, source index, destination index,
 * reserved) appends every graphic of source to destination. All three are captured. */
ZAV_EXPORT int64_t ZavGraphicListInquire(ZavId list, int64_t selector, int64_t index, int64_t item);
ZAV_EXPORT void ZavGraphicListControl(ZavId list, int64_t selector, int64_t index, int64_t item, double value);
ZAV_EXPORT void ZavGraphicCopy(ZavId source, ZavId destination, int64_t operation, int64_t location, int64_t graphicType,
                               int64_t sourceIndex, int64_t destinationIndex, int64_t reserved);

/* ---- Drawing primitives ----
 * Each draws through a graphics context into a destination and is captured for the tests
 * with every argument. Into a graphic list each call records one primitive (the operation
 * code of the list below; values: the first point, and for lines its end). Into an image
 * buffer the stand-in rasterises it: point (x, y) in units 8192 (world) is first turned into
 * pixels through the destination's calibration, else the object's; then the context's
 * offset and scale place it, pixel centres at integer coordinates: the pixel
 * (floor((x + 0.5 - offset x) * scale x), floor((y + 0.5 - offset y) * scale y)), the one a
 * warp by the same offset and scale shows the point's source pixel in, gets the context's
 * colour (one band: item 256; three bands: items
 * 264, 272, 288), converted as a converting copy converts; pixels outside are skipped.
 * Marks are a plus of half-width size; lines join their end points pixel by pixel; texts
 * and arcs are recorded but not rasterised. */
#define ZAV_DRAW_MARKS 1LL
#define ZAV_DRAW_DOTS 2LL
#define ZAV_DRAW_PIXEL_DOTS 3LL
#define ZAV_DRAW_LINES 4LL
#define ZAV_DRAW_LINE 5LL
#define ZAV_DRAW_RECTANGLE 6LL
#define ZAV_DRAW_TEXT 7LL
#define ZAV_DRAW_ARC 8LL
/* Line control: 0x20 one polyline through (x[i], y[i]); Z_DEFAULT or 0x100 count separate
 * segments from (x[i], y[i]) to (x2[i], y2[i]). */
#define ZAV_LINES_POLYLINE 0x20LL
#define ZAV_LINES_SEGMENTS_FILLED 0x100LL
ZAV_EXPORT void ZavDrawMarks(ZavId graphics, ZavId destination, int64_t count, const double* x, const double* y,
                             double angle, double size, int64_t markType, int64_t reserved, int64_t option,
                             ZavId object, int64_t units, int64_t mode);
ZAV_EXPORT void ZavDrawDots(ZavId graphics, ZavId destination, int64_t count, const double* x, const double* y,
                            int64_t option, ZavId object, int64_t units, int64_t mode);
ZAV_EXPORT void ZavDrawPixelDots(ZavId graphics, ZavId destination, int64_t count, const double* x, const double* y,
                                 int64_t option);
ZAV_EXPORT void ZavDrawLines(ZavId graphics, ZavId destination, int64_t count, const double* x, const double* y,
                             const double* x2, const double* y2, int64_t control, ZavId object, int64_t units,
                             int64_t mode);
ZAV_EXPORT void ZavDrawLine(ZavId graphics, ZavId destination, double x1, double y1, double x2, double y2);
ZAV_EXPORT void ZavDrawRectangle(ZavId graphics, ZavId destination, double x1, double y1, double x2, double y2,
                                 ZavId object, int64_t units, int64_t mode);
ZAV_EXPORT void ZavDrawText(ZavId graphics, ZavId destination, double x, double y, const wchar_t* text, ZavId object,
                            int64_t units, int64_t mode);
/* Arc: centre, radii, start and end angle (degrees), rotation (Z_DEFAULT: none), option. */
ZAV_EXPORT void ZavDrawArc(ZavId graphics, ZavId destination, double x, double y, double radiusX, double radiusY,
                           double startAngle, double endAngle, double rotation, int64_t option, ZavId object,
                           int64_t units, int64_t mode);

/* Paints every pixel of a buffer in a graphics context's colour (as the rasteriser above). */
ZAV_EXPORT void ZavBufferPaint(ZavId graphics, ZavId buffer);
/* Conditional copy: every pixel of source goes into destination where the one-band
 * condition buffer's pixel differs from value (condition 4, the only one held); the
 * common area of the three. */
#define ZAV_CONDITION_NOT_EQUAL 4LL
ZAV_EXPORT void ZavBufferCopyCond(ZavId source, ZavId destination, ZavId condition, int64_t conditionCode,
                                  double value);

/* ---- Displays ----
 * A display shows the buffer selected on it in a window, with a one-band 8-bit overlay
 * buffer of the selected buffer's size drawn over it: every overlay pixel that is not the
 * transparent (keying) colour shows the overlay palette's colour at its value. The palette
 * starts as the grey ramp; control 1104 replaces it by a 256 x 1 three-band 8-bit buffer
 * (band 0 red, 1 green, 2 blue). Selecting a buffer of another size makes a new overlay,
 * cleared to the transparent colour (the old one is freed). Zoom factors are integers,
 * negative meaning 1/n, within the limits the inquiries answer. The window shows what
 * ZavDisplayRender composes. Other control items are stored and answered by the inquiry. */
#define ZAV_TYPE_DISPLAY 0x4000000000LL
#define ZAV_DISP_TRANSPARENT_COLOR 0x1000060LL /* control and inquiry; default 0 */
#define ZAV_DISP_OVERLAY_BUFFER 1106LL         /* inquiry: the overlay buffer, 0 before a selection */
#define ZAV_DISP_PALETTE 1104LL                /* control: a palette buffer identifier */
#define ZAV_DISP_ZOOM_MAX_X 3190LL             /* inquiry: 16 */
#define ZAV_DISP_ZOOM_MIN_X 3191LL             /* inquiry: -16 (1/16) */
#define ZAV_DISP_ZOOM_MAX_Y 3192LL
#define ZAV_DISP_ZOOM_MIN_Y 3193LL
#define ZAV_DISP_UPDATE 3083LL           /* control: redraw (stored) */
#define ZAV_DISP_SELECTED_BUFFER 0x10001LL /* inquiry: the buffer selected, 0 when none */
#define ZAV_DISP_WINDOW 0x10002LL          /* inquiry: the window it is selected in */
#define ZAV_DISP_ZOOM_X 0x10003LL          /* inquiry: the zoom factors set */
#define ZAV_DISP_ZOOM_Y 0x10004LL
ZAV_EXPORT ZavId ZavDisplayAlloc(ZavId system, int64_t deviceNumber, const char* format, int64_t initFlag,
                                 ZavId* idOut);
ZAV_EXPORT void ZavDisplayFree(ZavId display);
ZAV_EXPORT void ZavDisplayControl(ZavId display, int64_t item, double value);
/* Answers the item (also stored as an int64_t when answer is not null); 0 for an unknown one. */
ZAV_EXPORT int64_t ZavDisplayInquire(ZavId display, int64_t item, void* answer);
/* Shows buffer (0: none) on the display in a window (an opaque handle). */
ZAV_EXPORT void ZavDisplaySelectWindow(ZavId display, ZavId buffer, int64_t window);
ZAV_EXPORT void ZavDisplayZoom(ZavId display, int64_t factorX, int64_t factorY);
/* Composes the picture of the selected buffer with the overlay over it, scaled to width x
 * height (nearest pixel), as 0xRRGGBB values row by row into pixels (width * height
 * values); only the picture pixels of columns x0 <= x < x1 and rows y0 <= y < y1 are
 * written (the rest are left). A one-band buffer shows grey; three bands show red, green,
 * blue. Answers 1, or 0 (nothing written) without a selected buffer. */
ZAV_EXPORT int64_t ZavDisplayRender(ZavId display, uint32_t* pixels, int64_t width, int64_t height, int64_t x0,
                                    int64_t y0, int64_t x1, int64_t y1);

/* ---- Release functions ----
 * (Z_DEFAULT, item 31, forwarder, release function) registers; item 0x400001F removes the
 * registration of that release function. ZavTestRunReleaseFunctions calls each registered
 * pair as forwarder(release). */
#define ZAV_RELEASE_REGISTER 31LL
#define ZAV_RELEASE_REMOVE 0x400001FLL
typedef void (*ZavReleaseFunction)(void);
typedef void (*ZavReleaseForwarder)(ZavReleaseFunction release);
ZAV_EXPORT void ZavReleaseFunctionControl(ZavId object, int64_t item, ZavReleaseForwarder forwarder,
                                          ZavReleaseFunction release);

#ifdef __cplusplus
}
#endif

#endif
