// Reading DXF text back: one group or one line from a stream, numbers from texts, and the
// entity factory the entities' own read and copy operations share.
#ifndef ZEDGE_DRAW_DXF_DXF_READER_H
#define ZEDGE_DRAW_DXF_DXF_READER_H

#include <cstdint>

#include "draw/dxf/dxf_document.h"
#include "draw/dxf/dxf_stream.h"

// The code of a code line that holds no number.
inline constexpr int64_t kDxfNoCode = 2147483647;

// Reads one group: false when the stream ends before a code line, or inside a brace
// group that never closes. The value has its leading and trailing blanks trimmed; the
// lines of a 102 or 1002 brace group are gathered into one value, joined by line feeds.
bool ReadDxfGroup(DxfStream& stream, int64_t& code, DxfString& value);
// Reads up to a line feed (taken, not stored) or the end; answers the characters stored.
int64_t ReadDxfLine(DxfStream& stream, DxfString& line);

// Leading blanks, an optional sign and decimal digits; kDxfNoCode for a text that does not
// begin with a number or whose number does not fit 64 bits.
int64_t ParseDxfInteger(const DxfString& text);
// Leading blanks and a decimal number with optional sign, point and exponent; 0.0 for a
// text that does not begin with a number or whose number is beyond a double.
double ParseDxfDouble(const DxfString& text);

// A new entity in the default state of the class of the type code (generic for codes
// outside the family); the caller owns it.
DxfEntity* CreateDxfEntity(int32_t type_code);
DxfEntity* CloneDxfEntity(const DxfEntity& entity);
// The entity named (ASCII case ignored) after it has read its groups from the stream.
DxfEntity* ReadDxfEntityByName(DxfStream& stream, const DxfString& name);

// True when the texts are equal ignoring the case of ASCII letters.
bool DxfNamesEqual(const DxfString& a, const char* b);

#endif
