/* Imaging platform stand-in: the application interface.
 *
 * The project's own small replacement for the platform modules that the edge finder module
 * calls (core library, image processing, calibration, multi-processing). It is not those
 * modules: it offers exactly what the module and its applications need, with real host
 * memory behind every image buffer.
 *
 * An application allocates a system (or uses the default one), image buffers on it, fills
 * and reads them, allocates graphics contexts, graphic lists and calibrations, hands their
 * identifiers to the module's exports and reads the last error of the calling thread.
 *
 * Identifiers are 64-bit integers; 0 is the null identifier. Every function that creates an
 * object answers its identifier, or 0 on failure, and then leaves an error report that
 * ZavGetLastError gives back. No function throws, aborts or prints.
 *
 * Compiles as C and C++. */
#ifndef ZAV_PLATFORM_H
#define ZAV_PLATFORM_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#if defined(_WIN32)
#define ZAV_EXPORT __declspec(dllexport)
#else
#define ZAV_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef int64_t ZavId;

/* ---- Well-known identifiers and values ---- */
#define ZAV_NULL_ID 0
#ifndef Z_DEFAULT
#define Z_DEFAULT 0x10000000
#endif
#ifndef Z_ENABLE
#define Z_ENABLE (-9997)
#endif
#ifndef Z_DISABLE
#define Z_DISABLE (-9999)
#endif
#define ZAV_DEFAULT_GRAPHICS 0x7F000002LL /* default graphics context, always present */
#define ZAV_DEFAULT_SYSTEM 0x7F000003LL   /* default host system, always present */

/* ---- Object types (answer of the object-type inquiry, ZAV_OBJECT_TYPE) ---- */
#define ZAV_TYPE_IMAGE 4LL
#define ZAV_TYPE_GRAPHICS 0x1000000LL
#define ZAV_TYPE_SYSTEM 0x800000LL
#define ZAV_TYPE_GRAPHIC_LIST 0x200000000LL
#define ZAV_TYPE_IMAGE_OR_LIST 0x200000004LL
#define ZAV_TYPE_CALIBRATION 0x400000000LL
#define ZAV_TYPE_STATISTICS 0x800000000LL

/* ---- Pixel types: bit depth plus flags ----
 * ZAV_SIGNED marks signed integers, ZAV_FLOAT (with ZAV_SIGNED) floats. 1-bit buffers keep
 * one byte per pixel (0 or 1) in host memory; only the whole-buffer block copy packs bits. */
#define ZAV_SIGNED 0x8000000LL
#define ZAV_FLOAT 0x40000000LL
#define ZAV_TYPE_FLAGS 0x48000000LL
#define ZAV_1BIT 1LL
#define ZAV_8U 8LL
#define ZAV_8S (8LL | ZAV_SIGNED)
#define ZAV_16U 16LL
#define ZAV_16S (16LL | ZAV_SIGNED)
#define ZAV_32U 32LL
#define ZAV_32S (32LL | ZAV_SIGNED)
#define ZAV_32F (32LL | ZAV_FLOAT | ZAV_SIGNED) /* 0x48000020 */

/* ---- Buffer attributes (recorded and answered; they do not change the storage) ---- */
#define ZAV_ATTR_PROC 20LL         /* work and data buffers */
#define ZAV_ATTR_KERNEL 0x400000LL /* convolution kernels */

/* ---- Buffer inquiry items (ZavBufferInquire) ----
 * The answer is returned; when the address is not null it is also stored there as an
 * int64_t (host addresses as their integer value, ZAV_BUFFER_DESCRIPTOR as a pointer). */
#define ZAV_BUFFER_BANDS 1005LL
#define ZAV_BUFFER_BIT_DEPTH 1007LL
#define ZAV_BUFFER_TYPE 1008LL       /* bit depth plus flags */
#define ZAV_BUFFER_ATTRIBUTE 1013LL  /* low 32 bits of the attribute */
#define ZAV_BUFFER_TYPE_FLAGS 1014LL /* the type without its bit depth */
#define ZAV_BUFFER_PARENT 1103LL     /* parent of a child or band view, else the buffer itself */
#define ZAV_BUFFER_IN_PLACE 1105LL   /* 1: a one-band buffer can be used in place */
#define ZAV_BUFFER_SIZE_X 1536LL
#define ZAV_BUFFER_SIZE_Y 1537LL
#define ZAV_BUFFER_DESCRIPTOR 5280LL /* const ZavBufferDescriptor* (null for an unknown id) */
#define ZAV_BUFFER_FORMAT 6702LL     /* layout bits: ZAV_FORMAT_PLANAR for every buffer */
#define ZAV_BUFFER_ATTRIBUTE64 6703LL
#define ZAV_BUFFER_HOST_ADDRESS 0x10000LL       /* address of pixel (0, 0) of band 0 */
#define ZAV_BUFFER_PITCH 0x20000000LL           /* pitch in pixels */
#define ZAV_BUFFER_PITCH_BYTE 0x20000100LL      /* pitch in bytes */
#define ZAV_BUFFER_BAND_PITCH_BYTE 0x20000200LL /* bytes from one band plane to the next */

/* Layout bits of ZAV_BUFFER_FORMAT: bands are planes one after the other, each pixel a
 * plain sample of the buffer's type (format code, the bits 0x3f00, 0: neither a packed
 * colour word nor interleaved bytes), so the edge drawing may write into the buffer itself. */
#define ZAV_FORMAT_PLANAR 0x40000LL

/* What the descriptor inquiry answers: pixel (x, y) lies at host + (y * pitch + x) pixels. */
typedef struct ZavBufferDescriptor {
  int64_t sizeX;
  int64_t sizeY;
  int64_t pitch; /* in pixels */
  void* host;    /* pixel (0, 0) of band 0 */
} ZavBufferDescriptor;

/* Colour band selectors accepted wherever a band index is (bands 0, 1, 2). */
#define ZAV_BAND_0 8LL
#define ZAV_BAND_1 16LL
#define ZAV_BAND_2 32LL
#define ZAV_ALL_BANDS (-1LL)
/* Block copies (ZavBufferPutBlock / ZavBufferGetBlock): all bands as one packed block, each
 * band plane row after row without padding; 1-bit buffers packed 8 pixels a byte (first
 * pixel in the lowest bit), (sizeX * sizeY + 7) / 8 bytes per band. */
#define ZAV_BLOCK_PACKED 0x40000LL

/* ---- Systems ---- */

/* Allocates a host system; the default system ZAV_DEFAULT_SYSTEM always exists.
 * Returns the system identifier, 0 on failure. */
ZAV_EXPORT ZavId ZavSystemAlloc(void);

/* Frees a system allocated with ZavSystemAlloc; the default system is never freed. */
ZAV_EXPORT void ZavSystemFree(ZavId system);

/* ---- Image buffers ---- */

/* Allocates a buffer of bands x sizeX x sizeY pixels of the given type on a system.
 * Bands are planes one after the other; each plane starts on a 64-byte boundary. A row
 * holds the pixels plus 16 spare pixels (the system's margin of 8 on each side), rounded up
 * to 16 bytes, so every row starts on a 16-byte boundary. Every pixel starts at 0. When idOut is not null the
 * identifier is also stored there. Returns the identifier, 0 on failure (unknown system, bad size, band count or type).
 */
ZAV_EXPORT ZavId ZavBufferAllocColor(ZavId system, int64_t bands, int64_t sizeX, int64_t sizeY, int64_t type,
                                     int64_t attribute, ZavId* idOut);

/* As ZavBufferAllocColor with one band. */
ZAV_EXPORT ZavId ZavBufferAlloc2d(ZavId system, int64_t sizeX, int64_t sizeY, int64_t type, int64_t attribute,
                                  ZavId* idOut);

/* Frees a buffer or a view. A view keeps the pixels it shows alive until it is freed too,
 * so the order of freeing never leaves a dangling view. Unknown identifiers are reported,
 * never fatal. */
ZAV_EXPORT void ZavBufferFree(ZavId buffer);

/* Answers one property of a buffer (items above), 0 for an unknown buffer or item. */
ZAV_EXPORT int64_t ZavBufferInquire(ZavId buffer, int64_t item, void* answer);

/* Writes / reads all pixels of one band (or ZAV_ALL_BANDS) as one block of the buffer's
 * type; option 0 or ZAV_BLOCK_PACKED (the same layout). */
ZAV_EXPORT void ZavBufferPutBlock(ZavId buffer, const void* memory, int64_t option, int64_t band);
ZAV_EXPORT void ZavBufferGetBlock(ZavId buffer, void* memory, int64_t option, int64_t band);

/* Writes / reads the rectangle (x, y, w, h) of band 0, rows packed, in the buffer's type.
 * A rectangle outside the buffer is refused with an error report. */
ZAV_EXPORT void ZavBufferPut2d(ZavId buffer, int64_t x, int64_t y, int64_t w, int64_t h, const void* values);
ZAV_EXPORT void ZavBufferGet2d(ZavId buffer, int64_t x, int64_t y, int64_t w, int64_t h, void* values);

/* Sets every pixel of every band to value, converted as a converting copy converts. */
ZAV_EXPORT void ZavBufferClear(ZavId buffer, double value);

/* Restores an image file into a new buffer on a system: PGM (P5, P2) as one band, PNG as one
 * band when grey, else three (red, green, blue; alpha dropped, never composited). Samples are
 * read as stored, without a gamma step: 8-bit files give an 8-bit buffer, 16-bit files (a PGM
 * maximum above 255, a 16-bit PNG) a 16-bit one (ZAV_16U). Returns the
 * identifier, 0 with a report ("File error." 31004 naming the file) when the file cannot be
 * read or decoded. */
ZAV_EXPORT ZavId ZavBufferRestore(const char* fileName, ZavId system);

/* ---- Graphics contexts ----
 * A graphics context is a table of items, each a double. Items never set answer their
 * default: 7 (text cell: 1 8x16, 2 12x24, 3 16x32) -> 0, 8/9 (text cell factors) -> 1, 12 -> 0, 121 (input units) -> 0 (pixels; 0x2000 world), 1203/1204 (scale) -> 1,
 * 1205/1206 (offset) -> 0, 2767 -> 0, 4001 (line thickness) -> 1, colour 256 (0x100) ->
 * 0xFFFFFF, its components 264/272/288 (0x108/0x110/0x120) -> 255. */
#define ZAV_GC_TEXT_CELL 7LL
#define ZAV_GC_TEXT_FACTOR_X 8LL
#define ZAV_GC_TEXT_FACTOR_Y 9LL
#define ZAV_GC_INPUT_UNITS 121LL
#define ZAV_GC_WORLD_UNITS 0x2000LL
#define ZAV_GC_SCALE_X 1203LL
#define ZAV_GC_SCALE_Y 1204LL
#define ZAV_GC_OFFSET_X 1205LL
#define ZAV_GC_OFFSET_Y 1206LL
#define ZAV_GC_LINE_THICKNESS 4001LL
#define ZAV_GC_COLOR 256LL
#define ZAV_GC_COLOR_R 264LL
#define ZAV_GC_COLOR_G 272LL
#define ZAV_GC_COLOR_B 288LL

/* Allocates a graphics context on a system; returns its identifier, 0 on failure. */
ZAV_EXPORT ZavId ZavGraphicsAlloc(ZavId system);
/* Frees a graphics context; the default one is never freed. */
ZAV_EXPORT void ZavGraphicsFree(ZavId graphics);
/* Sets an item to a value. Setting ZAV_GC_COLOR also sets its three components. */
ZAV_EXPORT void ZavGraphicsControl(ZavId graphics, int64_t item, double value);
/* Answers an item (also stored as a double when answer is not null); 0 for an unknown gc. */
ZAV_EXPORT double ZavGraphicsInquire(ZavId graphics, int64_t item, double* answer);

/* ---- Graphic lists ----
 * A graphic list records drawing primitives: an operation code and up to eight doubles. */
#define ZAV_GRAPHIC_VALUES 8
typedef struct ZavGraphicPrimitive {
  int64_t operation;
  int64_t valueCount;
  double values[ZAV_GRAPHIC_VALUES];
} ZavGraphicPrimitive;

/* Allocates an empty graphic list; returns its identifier, 0 on failure. */
ZAV_EXPORT ZavId ZavGraphicListAlloc(ZavId system);
ZAV_EXPORT void ZavGraphicListFree(ZavId list);
/* Number of recorded primitives, 0 for an unknown list. */
ZAV_EXPORT int64_t ZavGraphicListCount(ZavId list);
/* Copies primitive index into out; answers 1, or 0 when there is no such primitive. */
ZAV_EXPORT int64_t ZavGraphicListGet(ZavId list, int64_t index, ZavGraphicPrimitive* out);

/* ---- Calibrations ----
 * An affine calibration maps pixel (x, y) to world (m[0]·x + m[1]·y + m[2],
 * m[3]·x + m[4]·y + m[5]); the matrix must be invertible. Associating it with an image buffer
 * (or any other identifier) makes that object calibrated. */
ZAV_EXPORT ZavId ZavCalibrationAllocAffine(ZavId system, const double matrix[6]);
ZAV_EXPORT void ZavCalibrationFree(ZavId calibration);
/* Associates a calibration with an object (0 removes the association); answers 1 on success. */
ZAV_EXPORT int64_t ZavCalibrationAssociate(ZavId calibration, ZavId object);

/* ---- Call path of the module's exports ----
 * By default every export builds a call record, so its arguments are checked and its errors
 * reported. Direct calls skip the record and the checks (the module then reports only what
 * its implementations report themselves); checking can also be switched off alone. */
ZAV_EXPORT void ZavSetDirectCalls(int64_t enable);
ZAV_EXPORT void ZavSetArgumentChecking(int64_t enable);

/* ---- Worker threads ----
 * The module splits large images and long edge lists into parts that a team of worker threads
 * runs. The default count is the environment variable ZAV_WORKERS, read once when a count is
 * first needed, when it is a whole number from 1 to ZAV_MAX_WORKERS; else the processor's
 * thread count. Results are the same with any count. */
#define ZAV_DEFAULT_WORKERS (-1LL)
#define ZAV_MAX_WORKERS 1024LL
/* Chooses the number of workers of the teams started from now on: 1 to ZAV_MAX_WORKERS, or
 * ZAV_DEFAULT_WORKERS for the default. Any other value is refused with an error report
 * ("Invalid worker count.") and changes nothing. */
ZAV_EXPORT void ZavSetWorkerCount(int64_t workers);
/* The number of workers a team gets now. */
ZAV_EXPORT int64_t ZavGetWorkerCount(void);
/* ---- Last error of the calling thread ---- */
#define ZAV_ERROR_TEXT 256
typedef struct ZavErrorInfo {
  int64_t code;                      /* 0: no error */
  wchar_t operation[ZAV_ERROR_TEXT]; /* name of the operation that reported it */
  wchar_t category[ZAV_ERROR_TEXT];  /* for example "Invalid parameter." */
  wchar_t detail[ZAV_ERROR_TEXT];    /* for example "Invalid object type." */
} ZavErrorInfo;

/* Copies the calling thread's last error into info (texts cut to fit, always terminated)
 * and answers its code, 0 when the thread has no error. */
ZAV_EXPORT int64_t ZavGetLastError(ZavErrorInfo* info);

/* Clears the calling thread's last error. */
ZAV_EXPORT void ZavClearLastError(void);

#ifdef __cplusplus
}
#endif

#endif
