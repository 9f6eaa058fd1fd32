// The frame around the entities of a full document: the CLASSES, TABLES, BLOCKS and
// OBJECTS sections. Their records are fixed text with fixed handles; the LAYER table takes
// the document's layers and the BLOCKS section ends with the document's blocks.
#include <algorithm>
#include <limits>

#include "draw/dxf/dxf_writer.h"

namespace {

// Writes the parts of a full document that surround its entities, as raw text in which each line
// break is a DXF line, so an empty line inside a piece is an empty value and has to stay. The
// pieces begin at a 0 group and end with a line feed, which lets records be written between the
// two halves of the tables and after the fixed blocks. The handle seed is worked out from the
// layers, blocks and entities. It predicts layer handles from a counter that writing the tables
// advances, so taking it afterwards can give a higher value.
constexpr std::string_view kClasses = R"(0
SECTION
2
CLASSES
0
CLASS
1
LWPOLYLINE
2
AcDbPolyline
3
"KORVANE EDGE EXTRACTOR CAD"
90
0
280
0
281
1
0
ENDSEC
)";

// Up to the record of layer "0", which closes the piece.
constexpr std::string_view kTablesUpToLayers = R"(0
SECTION
2
TABLES
0
TABLE
2
VPORT
5
2F
100
AcDbSymbolTable
70
2
0
VPORT
5
49
100
AcDbSymbolTableRecord
100
AcDbViewportTableRecord
2
*ACTIVE
70
0
10
0.0
20
0.0
11
1.0
21
1.0
12
0.0
22
0.0
13
0.0
23
0.0
14
1.0
24
1.0
15
0.0
25
0.0
16
0.0
26
-0.000000001
36
-1.0
17
0.0
27
0.0
37
0.0
40
1.0
41
1.0
42
50.0
43
0.0
44
0.0
50
0.0
51
0.0
71
0
72
100
73
1
74
1
75
0
76
0
77
0
78
0
0
ENDTAB
0
TABLE
2
LTYPE
5
2C
100
AcDbSymbolTable
70
1
0
LTYPE
5
39
100
AcDbSymbolTableRecord
100
AcDbLinetypeTableRecord
2
BYBLOCK
70
0
3

72
65
73
0
40
0.0
0
LTYPE
5
3A
100
AcDbSymbolTableRecord
100
AcDbLinetypeTableRecord
2
BYLAYER
70
0
3

72
65
73
0
40
0.0
0
LTYPE
5
3B
100
AcDbSymbolTableRecord
100
AcDbLinetypeTableRecord
2
CONTINUOUS
70
0
3
Solid line
72
65
73
0
40
0.0
0
ENDTAB
0
TABLE
2
LAYER
5
29
100
AcDbSymbolTable
70
3
0
LAYER
5
35
100
AcDbSymbolTableRecord
100
AcDbLayerTableRecord
2
0
70
0
62
7
6
CONTINUOUS
)";

// From the end of the LAYER table.
constexpr std::string_view kTablesAfterLayers = R"(0
ENDTAB
0
TABLE
2
STYLE
5
2A
100
AcDbSymbolTable
70
1
0
STYLE
5
36
100
AcDbSymbolTableRecord
100
AcDbTextStyleTableRecord
2
STANDARD
70
0
40
0.0
41
1.0
50
0.0
71
0
42
0.2
3
txt
4

0
ENDTAB
0
TABLE
2
VIEW
5
2D
100
AcDbSymbolTable
70
0
0
ENDTAB
0
TABLE
2
UCS
5
2E
100
AcDbSymbolTable
70
0
0
ENDTAB
0
TABLE
2
APPID
5
30
100
AcDbSymbolTable
70
1
0
APPID
5
37
100
AcDbSymbolTableRecord
100
AcDbRegAppTableRecord
2
ACAD
70
0
0
ENDTAB
0
TABLE
2
DIMSTYLE
5
31
100
AcDbSymbolTable
70
1
0
DIMSTYLE
105
48
100
AcDbSymbolTableRecord
100
AcDbDimStyleTableRecord
2
STANDARD
70
0
3

4

5

6

7

40
1.0
41
1.0
42
0.0625
43
1.0
44
1.0
45
0.0
46
0.0
47
0.0
48
0.0
140
1.0
141
1.0
142
0.0
143
1.0
144
1.0
145
0.0
146
1.0
147
1.0
71
0
72
0
73
1
74
1
75
0
76
0
77
0
78
0
170
0
171
2
172
0
173
0
174
0
175
0
176
0
177
0
178
0
270
2
271
4
272
4
273
2
274
2
340
36
275
0
280
0
281
0
282
0
283
1
284
0
285
0
286
0
287
3
288
0
0
ENDTAB
0
TABLE
2
BLOCK_RECORD
5
28
100
AcDbSymbolTable
70
0
0
BLOCK_RECORD
5
3F
100
AcDbSymbolTableRecord
100
AcDbBlockTableRecord
2
*MODEL_SPACE
0
BLOCK_RECORD
5
3C
100
AcDbSymbolTableRecord
100
AcDbBlockTableRecord
2
*PAPER_SPACE
0
ENDTAB
0
ENDSEC
)";

// The model-space and paper-space blocks.
constexpr std::string_view kBlocksUpToDocumentBlocks = R"(0
SECTION
2
BLOCKS
0
BLOCK
5
40
100
AcDbEntity
8
0
100
AcDbBlockBegin
2
*MODEL_SPACE
70
0
10
0.0
20
0.0
30
0.0
3
*MODEL_SPACE
1

0
ENDBLK
5
41
100
AcDbEntity
8
0
100
AcDbBlockEnd
0
BLOCK
5
3D
100
AcDbEntity
67
1
8
0
100
AcDbBlockBegin
2
*PAPER_SPACE
70
0
10
0.0
20
0.0
30
0.0
3
*PAPER_SPACE
1

0
ENDBLK
5
3E
100
AcDbEntity
67
1
8
0
100
AcDbBlockEnd
)";

// The handles in this piece refer to each other: dictionary 33 names 34 and 42 in its 350 groups,
// 42 names the style 43, and the 330 groups point back to the naming dictionary. A changed handle
// has to change at both ends, and one above 49 also needs a higher kFixedHandleSeed.
constexpr std::string_view kObjects = R"(0
SECTION
2
OBJECTS
0
DICTIONARY
5
33
100
AcDbDictionary
3
ACAD_GROUP
350
34
3
ACAD_MLINESTYLE
350
42
0
DICTIONARY
5
34
102
{ACAD_REACTORS
330
33
102
}
100
AcDbDictionary
0
DICTIONARY
5
42
102
{ACAD_REACTORS
330
33
102
}
100
AcDbDictionary
3
STANDARD
350
43
0
MLINESTYLE
5
43
102
{ACAD_REACTORS
330
42
102
}
100
AcDbMlineStyle
2
STANDARD
70
0
3

62
256
51
90.0
52
90.0
71
2
49
0.5
62
256
6
BYLAYER
49
-0.5
62
256
6
BYLAYER
0
ENDSEC
)";

// The seed of the fixed records: one above their highest handle, 49.
constexpr uint64_t kFixedHandleSeed = 0x4A;

// A handle read as hexadecimal, as a consumer reads it; false when it is none (empty,
// other characters, or beyond 64 bits).
bool ParseHandle(const DxfString& handle, uint64_t& value) {
  // Sixteen hexadecimal digits fill 64 bits, so this length test keeps the shifts below from
  // losing bits. A longer text is refused even when its extra digits are leading zeros.
  if (handle.empty() || handle.size() > 16) return false;
  value = 0;
  for (char16_t c : handle) {
    unsigned digit = 0;
    if (c >= u'0' && c <= u'9') {
      digit = c - u'0';
    } else if (c >= u'A' && c <= u'F') {
      digit = c - u'A' + 10;
    } else if (c >= u'a' && c <= u'f') {
      digit = c - u'a' + 10;
    } else {
      return false;
    }
    // Earlier digits move up four bits to make room: "2F" gives 2, then 2 * 16 + 15 = 47.
    value = value << 4 | digit;
  }
  return true;
}

// Lifts the seed to one past the handle when it is not there yet, and never lowers it. A text that
// is no handle leaves the seed alone.
void RaiseSeed(uint64_t& seed, const DxfString& handle) {
  uint64_t value = 0;
  if (!ParseHandle(handle, value)) return;
  // The largest 64-bit value has no successor; adding one would wrap to 0 and the handle would be
  // ignored by the maximum.
  const uint64_t next = value == std::numeric_limits<uint64_t>::max() ? value : value + 1;
  seed = std::max(seed, next);
}

// Descends into blocks found among the entities, since the entities inside them carry handles of
// their own. Walking with First and Next leaves the list's cursor where it was.
void RaiseSeedOverEntities(uint64_t& seed, LinkedList<DxfEntity*>& entities) {
  for (auto* node = entities.First(); node != nullptr; node = entities.Next(node)) {
    RaiseSeed(seed, node->item->Handle());
    if (auto* block = dynamic_cast<DxfBlock*>(node->item)) RaiseSeedOverEntities(seed, block->entities);
  }
}

}  // namespace

// Layer numbers go out in decimal but are read back here as hexadecimal: a counter of 100 is
// written as "100", which counts as 0x100 = 256 and raises the seed to at least 0x101.
DxfString DxfHandleSeed(const DxfDocument& document) {
  // The walk leaves the lists as they are: only their nodes are read.
  auto& walked = const_cast<DxfDocument&>(document);
  uint64_t seed = kFixedHandleSeed;
  // The LAYER table numbers its records from the counter, in decimal.
  for (int64_t i = 0; i < walked.layers.Count(); ++i) RaiseSeed(seed, FormatDxfInt64(walked.layer_handle_counter + i));
  for (auto* node = walked.blocks.First(); node != nullptr; node = walked.blocks.Next(node)) {
    RaiseSeed(seed, node->item->Handle());
    RaiseSeedOverEntities(seed, node->item->entities);
  }
  RaiseSeedOverEntities(seed, walked.entities);
  // Digits come out lowest first and are reversed below: 0x4A yields A, then 4, and the text
  // becomes "4A". Sixteen places hold any 64-bit value.
  char16_t digits[16];
  int n = 0;
  do {
    const unsigned digit = seed & 0xF;
    digits[n++] = static_cast<char16_t>(digit < 10 ? u'0' + digit : u'A' + digit - 10);
    seed >>= 4;
  } while (seed != 0);
  DxfString text;
  while (n > 0) text.push_back(digits[--n]);
  return text;
}

void WriteDxfClassesSection(DxfStream& stream) { WriteDxfText(stream, kClasses); }

void WriteDxfTablesSection(DxfDocument& document, DxfStream& stream) {
  WriteDxfText(stream, kTablesUpToLayers);
  auto& layers = document.layers;
  if (layers.Count() >= 1) {
    for (layers.SetCursor(layers.First()); layers.Cursor() != nullptr; layers.SetCursor(layers.Next(layers.Cursor()))) {
      const DxfLayer& layer = layers.Cursor()->item;
      WriteDxfText(stream, "0\nLAYER\n");
      WriteDxfInt64Group(stream, "5\n", document.layer_handle_counter);
      WriteDxfText(stream, "100\nAcDbSymbolTableRecord\n100\nAcDbLayerTableRecord\n");
      WriteDxfStringGroup(stream, "2\n", layer.name);
      WriteDxfText(stream, "70\n0\n");
      WriteDxfInt64Group(stream, "62\n", layer.colour);
      WriteDxfText(stream, "6\nCONTINUOUS\n");
      // Advancing after each record gives the next layer its own number. The counter is not reset,
      // so a second write of the same document continues from here.
      ++document.layer_handle_counter;
    }
  }
  WriteDxfText(stream, kTablesAfterLayers);
}

void WriteDxfBlocksSection(DxfDocument& document, DxfStream& stream) {
  WriteDxfText(stream, kBlocksUpToDocumentBlocks);
  auto& blocks = document.blocks;
  // The list's cursor is the loop's only state, so a block's Write must not move the cursor of
  // this list.
  for (blocks.SetCursor(blocks.First()); blocks.Cursor() != nullptr; blocks.SetCursor(blocks.Next(blocks.Cursor())))
    blocks.Cursor()->item->Write(stream);
  WriteDxfText(stream, "0\nENDSEC\n");
}

void WriteDxfObjectsSection(DxfStream& stream) { WriteDxfText(stream, kObjects); }
