// DXF text of release 14: the line and number formats every writer shares, the document
// writer and its section writers.
//
// A group is a code line and a value line, each ended by one line feed. Texts are UTF-16
// narrowed to the low byte of each unit. Doubles are written as "%.16f" and integers as
// "%lld", always in the "C" form whatever the process locale. A double that is not finite
// has no text: it is never written, and the document it is in fails as a whole.
#ifndef ZEDGE_DRAW_DXF_DXF_WRITER_H
#define ZEDGE_DRAW_DXF_DXF_WRITER_H

#include <cstdint>
#include <string_view>

#include "draw/dxf/dxf_document.h"
#include "draw/dxf/dxf_stream.h"

// Fixed ASCII text, written as it stands (it carries its own line feeds).
void WriteDxfText(DxfStream& stream, std::string_view text);
// Values from data: written without a line feed of their own.
void WriteDxfString(DxfStream& stream, const DxfString& text);
void WriteDxfDouble(DxfStream& stream, double value);
void WriteDxfInt64(DxfStream& stream, int64_t value);
// A group whose value comes from data: the code line, the value, a line feed.
void WriteDxfStringGroup(DxfStream& stream, std::string_view code_line, const DxfString& value);
void WriteDxfDoubleGroup(DxfStream& stream, std::string_view code_line, double value);
void WriteDxfInt64Group(DxfStream& stream, std::string_view code_line, int64_t value);

DxfString FormatDxfDouble(double value);
DxfString FormatDxfInt64(int64_t value);

// Full: comment, HEADER, CLASSES, TABLES, BLOCKS, ENTITIES, OBJECTS, EOF. Otherwise BLOCKS
// (only when the document has blocks) and ENTITIES. Walks the document's cursors and
// advances its layer-handle counter. False without a stream, when the stream could not
// store every byte, or when the document holds a double that is not finite.
bool WriteDxfDocument(DxfDocument& document, DxfStream* stream, bool full);
// Creates or empties the file and writes the document: 1 written, 0 when the file could
// not be opened, written or closed.
int32_t WriteDxfDocumentToFile(DxfDocument& document, const wchar_t* file_name, bool full);

// The Julian date of 0:00 UTC of a calendar day.
double DxfJulianDate(int year, int month, int day);
// The integer part of x toward zero; whole values and values beyond the 64-bit range as
// they are.
double IntegerPart(double x);

// $HANDSEED: one above the largest handle the document will write, read as hexadecimal,
// and never below the fixed records' seed.
DxfString DxfHandleSeed(const DxfDocument& document);

// The header with the given current layer and the Julian date of its creation day.
void WriteDxfHeaderSection(const DxfDocument& document, DxfStream& stream, const DxfString& current_layer,
                           double julian_date);
void WriteDxfClassesSection(DxfStream& stream);
void WriteDxfTablesSection(DxfDocument& document, DxfStream& stream);
void WriteDxfBlocksSection(DxfDocument& document, DxfStream& stream);
void WriteDxfObjectsSection(DxfStream& stream);

#endif
