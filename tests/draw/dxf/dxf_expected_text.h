// The fixed texts of a full DXF document as built by hand from the format: the header
// variables, the CLASSES, TABLES, BLOCKS and OBJECTS records, and a layer record.
#ifndef ZEDGE_TESTS_DRAW_DXF_DXF_EXPECTED_TEXT_H
#define ZEDGE_TESTS_DRAW_DXF_DXF_EXPECTED_TEXT_H

#include <cmath>
#include <ctime>
#include <string>

#include "draw/dxf/dxf_test_support.h"

namespace dxf_expected {

using dxf_test::Groups;

// The header variables, each with its groups as "code: value" joined by "; ".
struct Variable {
  const char* name;
  // The value starts two characters after the colon, so "1: " with its trailing blank is code 1
  // with an empty value. <layer>, <date> and <seed> are placeholders that ExpectedHeader fills in.
  const char* groups;
};
// The rows stand in the order of the expected header, because ExpectedHeader walks them from first
// to last and the tests compare the document as one string. The values are texts, so that 0.0,
// 0.0000000000 and 1.000000E+20 keep their own spelling.
inline constexpr Variable kHeaderVariables[] = {
    {"$ACADVER", "1: AC1014"},
    {"$ACADMAINTVER", "70: 0"},
    {"$INSBASE", "10: 0.0; 20: 0.0; 30: 0.0"},
    {"$EXTMIN", "10: 0.0; 20: 0.0; 30: 0.0"},
    {"$EXTMAX", "10: 0.0; 20: 0.0; 30: 0.0"},
    {"$LIMMIN", "10: 0.0; 20: 0.0"},
    {"$LIMMAX", "10: 0.0; 20: 0.0"},
    {"$ORTHOMODE", "70: 0"},
    {"$REGENMODE", "70: 1"},
    {"$FILLMODE", "70: 1"},
    {"$QTEXTMODE", "70: 0"},
    {"$MIRRTEXT", "70: 1"},
    {"$DRAGMODE", "70: 2"},
    {"$LTSCALE", "40: 1.0"},
    {"$OSMODE", "70: 0"},
    {"$ATTMODE", "70: 1"},
    {"$TEXTSIZE", "40: 2.5"},
    {"$TRACEWID", "40: 1.0"},
    {"$TEXTSTYLE", "7: STANDARD"},
    {"$CLAYER", "8: <layer>"},
    {"$CELTYPE", "6: BYLAYER"},
    {"$CECOLOR", "62: 256"},
    {"$CELTSCALE", "40: 1.0"},
    {"$DELOBJ", "70: 1"},
    {"$DISPSILH", "70: 0"},
    {"$DIMSCALE", "40: 1.0"},
    {"$DIMASZ", "40: 2.5"},
    {"$DIMEXO", "40: 1.0"},
    {"$DIMDLI", "40: 1.0"},
    {"$DIMRND", "40: 0.0"},
    {"$DIMDLE", "40: 0.0"},
    {"$DIMEXE", "40: 1.0"},
    {"$DIMTP", "40: 0.0"},
    {"$DIMTM", "40: 0.0"},
    {"$DIMTXT", "40: 2.5"},
    {"$DIMCEN", "40: 2.5"},
    {"$DIMTSZ", "40: 0.0"},
    {"$DIMTOL", "70: 0"},
    {"$DIMLIM", "70: 0"},
    {"$DIMTIH", "70: 0"},
    {"$DIMTOH", "70: 0"},
    {"$DIMSE1", "70: 0"},
    {"$DIMSE2", "70: 0"},
    {"$DIMTAD", "70: 1"},
    {"$DIMZIN", "70: 8"},
    {"$DIMBLK", "1: "},
    {"$DIMASO", "70: 1"},
    {"$DIMSHO", "70: 1"},
    {"$DIMPOST", "1: "},
    {"$DIMAPOST", "1: "},
    {"$DIMALT", "70: 0"},
    {"$DIMALTD", "70: 4"},
    {"$DIMALTF", "40: 1.0"},
    {"$DIMLFAC", "40: 1.0"},
    {"$DIMTOFL", "70: 1"},
    {"$DIMTVP", "40: 0.0"},
    {"$DIMTIX", "70: 0"},
    {"$DIMSOXD", "70: 0"},
    {"$DIMSAH", "70: 0"},
    {"$DIMBLK1", "1: "},
    {"$DIMBLK2", "1: "},
    {"$DIMSTYLE", "2: STANDARD"},
    {"$DIMCLRD", "70: 0"},
    {"$DIMCLRE", "70: 0"},
    {"$DIMCLRT", "70: 0"},
    {"$DIMTFAC", "40: 1.0"},
    {"$DIMGAP", "40: 0.625"},
    {"$DIMJUST", "70: 0"},
    {"$DIMSD1", "70: 0"},
    {"$DIMSD2", "70: 0"},
    {"$DIMTOLJ", "70: 1"},
    {"$DIMTZIN", "70: 0"},
    {"$DIMALTZ", "70: 0"},
    {"$DIMALTTZ", "70: 0"},
    {"$DIMFIT", "70: 3"},
    {"$DIMUPT", "70: 0"},
    {"$DIMUNIT", "70: 8"},
    {"$DIMDEC", "70: 4"},
    {"$DIMTDEC", "70: 4"},
    {"$DIMALTU", "70: 8"},
    {"$DIMALTTD", "70: 4"},
    {"$DIMTXSTY", "7: STANDARD"},
    {"$DIMAUNIT", "70: 0"},
    {"$LUNITS", "70: 2"},
    {"$LUPREC", "70: 4"},
    {"$SKETCHINC", "40: 1.0"},
    {"$FILLETRAD", "40: 10.0"},
    {"$AUNITS", "70: 0"},
    {"$AUPREC", "70: 0"},
    {"$MENU", "1: ."},
    {"$ELEVATION", "40: 0.0"},
    {"$PELEVATION", "40: 0.0"},
    {"$THICKNESS", "40: 0.0"},
    {"$LIMCHECK", "70: 0"},
    {"$BLIPMODE", "70: 0"},
    {"$CHAMFERA", "40: 10.0"},
    {"$CHAMFERB", "40: 10.0"},
    {"$CHAMFERC", "40: 20.0"},
    {"$CHAMFERD", "40: 0.0"},
    {"$SKPOLY", "70: 0"},
    {"$TDCREATE", "40: <date>"},
    {"$TDUPDATE", "40: <date>"},
    {"$TDINDWG", "40: 0.0000000000"},
    {"$TDUSRTIMER", "40: 0.0000000000"},
    {"$USRTIMER", "70: 1"},
    {"$ANGBASE", "50: 0.0"},
    {"$ANGDIR", "70: 0"},
    {"$PDMODE", "70: 0"},
    {"$PDSIZE", "40: 0.0"},
    {"$PLINEWID", "40: 0.0"},
    {"$COORDS", "70: 1"},
    {"$SPLFRAME", "70: 0"},
    {"$SPLINETYPE", "70: 6"},
    {"$SPLINESEGS", "70: 8"},
    {"$ATTDIA", "70: 0"},
    {"$ATTREQ", "70: 1"},
    {"$HANDLING", "70: 1"},
    {"$HANDSEED", "5: <seed>"},
    {"$SURFTAB1", "70: 6"},
    {"$SURFTAB2", "70: 6"},
    {"$SURFTYPE", "70: 6"},
    {"$SURFU", "70: 6"},
    {"$SURFV", "70: 6"},
    {"$UCSNAME", "2: "},
    {"$UCSORG", "10: 0.0; 20: 0.0; 30: 0.0"},
    {"$UCSXDIR", "10: 1.0; 20: 0.0; 30: 0.0"},
    {"$UCSYDIR", "10: 0.0; 20: 1.0; 30: 0.0"},
    {"$PUCSNAME", "2: "},
    {"$PUCSORG", "10: 0.0; 20: 0.0; 30: 0.0"},
    {"$PUCSXDIR", "10: 1.0; 20: 0.0; 30: 0.0"},
    {"$PUCSYDIR", "10: 0.0; 20: 1.0; 30: 0.0"},
    {"$USERI1", "70: 0"},
    {"$USERI2", "70: 0"},
    {"$USERI3", "70: 0"},
    {"$USERI4", "70: 0"},
    {"$USERI5", "70: 0"},
    {"$USERR1", "40: 0.0"},
    {"$USERR2", "40: 0.0"},
    {"$USERR3", "40: 0.0"},
    {"$USERR4", "40: 0.0"},
    {"$USERR5", "40: 0.0"},
    {"$WORLDVIEW", "70: 1"},
    {"$SHADEDGE", "70: 0"},
    {"$SHADEDIF", "70: 70"},
    {"$TILEMODE", "70: 1"},
    {"$MAXACTVP", "70: 48"},
    {"$PINSBASE", "10: 0.0; 20: 0.0; 30: 0.0"},
    {"$PLIMCHECK", "70: 0"},
    {"$PEXTMIN", "10: 1.000000E+20; 20: 1.000000E+20; 30: 1.000000E+20"},
    {"$PEXTMAX", "10: -1.000000E+20; 20: -1.000000E+20; 30: -1.000000E+20"},
    {"$PLIMMIN", "10: 0.0; 20: 0.0"},
    {"$PLIMMAX", "10: 0.0; 20: 0.0"},
    {"$UNITMODE", "70: 0"},
    {"$VISRETAIN", "70: 1"},
    {"$PLINEGEN", "70: 0"},
    {"$PSLTSCALE", "70: 1"},
    {"$TREEDEPTH", "70: 3020"},
    {"$PICKSTYLE", "70: 1"},
    {"$CMLSTYLE", "2: STANDARD"},
    {"$CMLJUST", "70: 0"},
    {"$CMLSCALE", "40: 1.0"},
    {"$PROXYGRAPHICS", "70: 1"},
    {"$MEASUREMENT", "70: 0"},
};

// The HEADER section with the comment before it, for a current layer, a date text and a
// handle seed.
inline std::string ExpectedHeader(const std::string& layer, const std::string& date, const std::string& seed) {
  // Group 999 is a DXF comment and stands before the first SECTION.
  std::string text = "999\nDXF (R14) created from Korvane ZAV Edge Extractor Package\n0\nSECTION\n2\nHEADER\n";
  for (const Variable& v : kHeaderVariables) {
    text += std::string("9\n") + v.name + "\n";
    const std::string groups = v.groups;
    size_t start = 0;
    // An example is "10: 0.0; 20: 0.0" with 16 characters. The separator is found at 7, so the
    // first group is "10: 0.0" and start moves to 9. No further separator is found, end becomes
    // 16, the second group is "20: 0.0", and start becomes 18, which ends the loop.
    while (start < groups.size()) {
      size_t end = groups.find("; ", start);
      if (end == std::string::npos) end = groups.size();
      const std::string group = groups.substr(start, end - start);
      const size_t colon = group.find(':');
      // For "1: " colon + 2 is 3, equal to the size, and substr gives an empty string. The
      // condition guards a text that ends at its colon: for "1:" substr(3) would throw, being past
      // the size 2.
      std::string value = colon + 2 <= group.size() ? group.substr(colon + 2) : "";
      if (value == "<layer>") value = layer;
      if (value == "<date>") value = date;
      if (value == "<seed>") value = seed;
      // An empty value still gets its line, which keeps codes and values paired through the rest
      // of the text.
      text += group.substr(0, colon) + "\n" + value + "\n";
      start = end + 2;
    }
  }
  return text + "0\nENDSEC\n";
}

// The class record names LWPOLYLINE, the entity in which the edges are expected. It belongs to the
// full form; the entities-only text has no CLASSES section.
inline const std::string kClasses = Groups({
    "0 SECTION, 2 CLASSES",
    "0 CLASS, 1 LWPOLYLINE, 2 AcDbPolyline, 3 \"KORVANE EDGE EXTRACTOR CAD\", 90 0, 280 0, 281 1",
    "0 ENDSEC",
});
// The text stops inside the LAYER table, before its ENDTAB, so that a test can put its LayerRecord
// texts here and go on with kTablesAfterLayers. The 70 3 of that table is fixed text and stands
// unchanged with one added record. The hexadecimal handles of the fixed tables, blocks and objects
// reach 49 at most, below the 100 of the first added layer.
inline const std::string kTablesUpToLayers = Groups({
    "0 SECTION, 2 TABLES",
    "0 TABLE, 2 VPORT, 5 2F, 100 AcDbSymbolTable, 70 2, 0 VPORT, 5 49, 100 AcDbSymbolTableRecord, 100 "
    "AcDbViewportTableRecord, 2 *ACTIVE, 70 0, 10 0.0, 20 0.0, 11 1.0, 21 1.0, 12 0.0, 22 0.0, 13 0.0, 23 0.0, 14 1.0, "
    "24 1.0, 15 0.0, 25 0.0, 16 0.0, 26 -0.000000001, 36 -1.0, 17 0.0, 27 0.0, 37 0.0, 40 1.0, 41 1.0, 42 50.0, 43 "
    "0.0, 44 0.0, 50 0.0, 51 0.0, 71 0, 72 100, 73 1, 74 1, 75 0, 76 0, 77 0, 78 0, 0 ENDTAB",
    "0 TABLE, 2 LTYPE, 5 2C, 100 AcDbSymbolTable, 70 1",
    "0 LTYPE, 5 39, 100 AcDbSymbolTableRecord, 100 AcDbLinetypeTableRecord, 2 BYBLOCK, 70 0, 3, 72 65, 73 0, 40 0.0",
    "0 LTYPE, 5 3A, 100 AcDbSymbolTableRecord, 100 AcDbLinetypeTableRecord, 2 BYLAYER, 70 0, 3, 72 65, 73 0, 40 0.0",
    "0 LTYPE, 5 3B, 100 AcDbSymbolTableRecord, 100 AcDbLinetypeTableRecord, 2 CONTINUOUS, 70 0, 3 Solid line, 72 65, "
    "73 0, 40 0.0",
    "0 ENDTAB",
    "0 TABLE, 2 LAYER, 5 29, 100 AcDbSymbolTable, 70 3, 0 LAYER, 5 35, 100 AcDbSymbolTableRecord, 100 "
    "AcDbLayerTableRecord, 2 0, 70 0, 62 7, 6 CONTINUOUS",
});
// Starts with the ENDTAB of the LAYER table that kTablesUpToLayers leaves open, so the two texts
// belong together. In the DIMSTYLE record, 340 36 refers to the STYLE record with handle 36, and
// its own handle stands in group 105 where the other records use 5.
inline const std::string kTablesAfterLayers = Groups({
    "0 ENDTAB",
    "0 TABLE, 2 STYLE, 5 2A, 100 AcDbSymbolTable, 70 1, 0 STYLE, 5 36, 100 AcDbSymbolTableRecord, 100 "
    "AcDbTextStyleTableRecord, 2 STANDARD, 70 0, 40 0.0, 41 1.0, 50 0.0, 71 0, 42 0.2, 3 txt, 4, 0 ENDTAB",
    "0 TABLE, 2 VIEW, 5 2D, 100 AcDbSymbolTable, 70 0, 0 ENDTAB",
    "0 TABLE, 2 UCS, 5 2E, 100 AcDbSymbolTable, 70 0, 0 ENDTAB",
    "0 TABLE, 2 APPID, 5 30, 100 AcDbSymbolTable, 70 1, 0 APPID, 5 37, 100 AcDbSymbolTableRecord, 100 "
    "AcDbRegAppTableRecord, 2 ACAD, 70 0, 0 ENDTAB",
    "0 TABLE, 2 DIMSTYLE, 5 31, 100 AcDbSymbolTable, 70 1, 0 DIMSTYLE, 105 48, 100 AcDbSymbolTableRecord, 100 "
    "AcDbDimStyleTableRecord, 2 STANDARD, 70 0, 3, 4, 5, 6, 7, 40 1.0, 41 1.0, 42 0.0625, 43 1.0, 44 1.0, 45 0.0, 46 "
    "0.0, 47 0.0, 48 0.0, 140 1.0, 141 1.0, 142 0.0, 143 1.0, 144 1.0, 145 0.0, 146 1.0, 147 1.0, 71 0, 72 0, 73 1, 74 "
    "1, 75 0, 76 0, 77 0, 78 0, 170 0, 171 2, 172 0, 173 0, 174 0, 175 0, 176 0, 177 0, 178 0, 270 2, 271 4, 272 4, "
    "273 2, 274 2, 340 36, 275 0, 280 0, 281 0, 282 0, 283 1, 284 0, 285 0, 286 0, 287 3, 288 0, 0 ENDTAB",
    "0 TABLE, 2 BLOCK_RECORD, 5 28, 100 AcDbSymbolTable, 70 0",
    "0 BLOCK_RECORD, 5 3F, 100 AcDbSymbolTableRecord, 100 AcDbBlockTableRecord, 2 *MODEL_SPACE",
    "0 BLOCK_RECORD, 5 3C, 100 AcDbSymbolTableRecord, 100 AcDbBlockTableRecord, 2 *PAPER_SPACE",
    "0 ENDTAB",
    "0 ENDSEC",
});
// Both blocks are empty: ENDBLK follows BLOCK directly. Their names repeat the two BLOCK_RECORD
// entries in kTablesAfterLayers, and the paper space carries 67 1 on its BLOCK and on its ENDBLK.
inline const std::string kBlocks = Groups({
    "0 SECTION, 2 BLOCKS",
    "0 BLOCK, 5 40, 100 AcDbEntity, 8 0, 100 AcDbBlockBegin, 2 *MODEL_SPACE, 70 0, 10 0.0, 20 0.0, 30 0.0, 3 "
    "*MODEL_SPACE, 1",
    "0 ENDBLK, 5 41, 100 AcDbEntity, 8 0, 100 AcDbBlockEnd",
    "0 BLOCK, 5 3D, 100 AcDbEntity, 67 1, 8 0, 100 AcDbBlockBegin, 2 *PAPER_SPACE, 70 0, 10 0.0, 20 0.0, 30 0.0, 3 "
    "*PAPER_SPACE, 1",
    "0 ENDBLK, 5 3E, 100 AcDbEntity, 67 1, 8 0, 100 AcDbBlockEnd",
    "0 ENDSEC",
});
// The handles tie the records together: dictionary 33 points with 350 to 34 and 42, both name 33
// in the 330 of their brace group, and 42 points to the MLINESTYLE 43, which names 42 in turn. A
// handle changed in one place has to change in the others.
inline const std::string kObjects = Groups({
    "0 SECTION, 2 OBJECTS",
    "0 DICTIONARY, 5 33, 100 AcDbDictionary, 3 ACAD_GROUP, 350 34, 3 ACAD_MLINESTYLE, 350 42",
    "0 DICTIONARY, 5 34, 102 {ACAD_REACTORS, 330 33, 102 }, 100 AcDbDictionary",
    "0 DICTIONARY, 5 42, 102 {ACAD_REACTORS, 330 33, 102 }, 100 AcDbDictionary, 3 STANDARD, 350 43",
    "0 MLINESTYLE, 5 43, 102 {ACAD_REACTORS, 330 42, 102 }, 100 AcDbMlineStyle, 2 STANDARD, 70 0, 3, 62 256, 51 90.0, "
    "52 90.0, 71 2, 49 0.5, 62 256, 6 BYLAYER, 49 -0.5, 62 256, 6 BYLAYER",
    "0 ENDSEC",
});

inline std::string LayerRecord(const std::string& handle, const std::string& name, const std::string& colour) {
  // The joined string is a temporary that lives until the end of the full expression, so the
  // pointer from c_str stays valid while Groups reads it. Stored in a pointer for a later
  // statement, it would dangle.
  return Groups({("0 LAYER, 5 " + handle + ", 100 AcDbSymbolTableRecord, 100 AcDbLayerTableRecord, 2 " + name +
                  ", 70 0, 62 " + colour + ", 6 CONTINUOUS")
                     .c_str()});
}

// Today's Julian date at 0:00 UTC from the seconds since 1970 (day 2440587.5).
inline double JulianDateOfToday() { return std::floor(static_cast<double>(std::time(nullptr)) / 86400.0) + 2440587.5; }

// What write produces, with the date text of the day it was written on (written again
// when the UTC day changed meanwhile).
template <class Write>
std::string WrittenToday(Write write, std::string& date_text) {
  std::string text;
  double date = 0.0;
  // The bound keeps a jumping clock from holding the test forever. If the day changed in all three
  // attempts, the last text and the day read before it would be used.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // The day is read before the write and again after it. When they differ, the text could hold
    // either day, so it is made again.
    date = JulianDateOfToday();
    text = write();
    // Comparing these doubles with == is exact: both are a whole number plus 0.5, which a double
    // of this size holds without rounding.
    if (date == JulianDateOfToday()) break;
  }
  // The cast drops the half and the text puts it back with 16 decimals, so 2440587.5 gives
  // 2440587.5000000000000000, where std::to_string on the double would print six decimals.
  // date_text is set after the write, so a caller has to build the expected header after this call
  // returns.
  date_text = std::to_string(static_cast<long long>(date)) + ".5000000000000000";
  return text;
}

}  // namespace dxf_expected

#endif
