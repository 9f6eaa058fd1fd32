/*
 * Checks the global error objects of the xExch and xGeneric namespaces against a hand-written
 * table of their expected properties. ZEDGE_ERROR_CATALOGUE expands a check for each object it
 * lists; the check finds the object's row by qualified name, takes the code and category text from
 * a second table, and then throws the object to see which handlers catch it. Each checked row is
 * removed, so leftovers reveal entries with no object. The remaining tests pin a few values as
 * literals, show that a handler for a sibling category is passed over, and exercise the
 * constructors directly.
 */
#include "framework/error_catalogue.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <map>
#include <string>
#include <type_traits>

namespace {

// The catalogue as the framework documents it: leaf, category, kind, message group
// and index, detail text.
struct ExpectedError {
  // Qualified name, and the lookup key. It must equal the text the check macro builds from
  // namespace and class, letter for letter. The namespace is needed: CUnableToLoadObjectType
  // exists in both, with numbers 10/7 in xExch and 0/0 in xGeneric.
  const char* leaf;
  // Must be a key of kCategories, because the check looks it up with at(), which throws
  // std::out_of_range for an unknown name. It must also be one of the strings CategoryOf can
  // return.
  const char* category;
  // 3 in the rows that carry message numbers and 1 in the rows whose group and index are both 0.
  // The constructor test at the end shows the same split.
  int64_t kind;
  // Several rows can share a group, even across namespaces: 125 holds
  // xExch::CUnableToControlObjectType at index 4 and xGeneric::CCorruptStream at index 3. A row is
  // therefore identified by group and index together.
  int64_t message_group;
  // Runs from 1 to 9 in the rows of kind 3; 0 appears just in the rows of kind 1, together with
  // group 0.
  int64_t message_index;
  // Compared character for character, so any change of wording or punctuation in an object's text
  // has to be made here as well. Null means that the object has no detail text, as for
  // xGeneric::CNoMemory.
  const wchar_t* detail_text;
};

// Row order does not matter, since rows are found by name. Adding or removing an object means
// changing this table and both counts of 105 in the first test. Watch names that look like
// categories: xGeneric::CInvalidOperation is a leaf under CGenericInvalidParameter and so has code
// 21001, while xExch::CInvalidOperation is a category with code 21002.
const ExpectedError kExpected[] = {
    {"xExch::CArrayRequiresPointer", "xExch::CInvalidParameter", 3, 56212, 2,
     L"When inquiring an array, the output pointer cannot be null."},
    {"xExch::CDefaultAvailable", "xExch::CInvalidParameter", 3, 128, 4,
     L"Cannot use both +Z_AVAILABLE and +Z_DEFAULT at the same time."},
    {"xExch::CFloatRequiresPointer", "xExch::CInvalidParameter", 3, 56210, 9,
     L"Inquired data is floating-point and the return type is not. Use a non-null output pointer to avoid possible "
     L"truncation."},
    {"xExch::CInt64RequiresPointer", "xExch::CInvalidParameter", 3, 56212, 1,
     L"Inquired data is a 64-bit integer and may not fit in the return type. Use a non-null output pointer to avoid "
     L"possible loss of data."},
    {"xExch::CInvalidComboFlags", "xExch::CInvalidParameter", 3, 128, 6,
     L"+Z_SUPPORTED, +Z_AVAILABLE, +Z_IS_SET_TO_DEFAULT or +Z_DEFAULT cannot be used with this operation."},
    {"xExch::CInvalidNbElementsInquireType", "xExch::CInvalidParameter", 3, 194, 1,
     L"Invalid inquire type. Cannot combine Z_NB_ELEMENTS with Z_DEFAULT or Z_SUPPORTED."},
    {"xExch::CInvalidNbElementsResultType", "xExch::CInvalidParameter", 3, 194, 3,
     L"Invalid result type. Cannot combine Z_NB_ELEMENTS with Z_DEFAULT or Z_AVAILABLE."},
    {"xExch::CInvalidTypeFlags", "xExch::CInvalidParameter", 3, 128, 7,
     L"+Z_TYPE_[] flags cannot be used with this operation."},
    {"xExch::CInvalidValue", "xExch::CInvalidParameter", 3, 116, 5, L"Invalid control value."},
    {"xExch::CIsSetToDefaultShouldBeAlone", "xExch::CInvalidParameter", 3, 56210, 1,
     L"Cannot use +Z_IS_SET_TO_DEFAULT at the same time as +Z_AVAILABLE, +Z_SUPPORTED or +Z_DEFAULT."},
    {"xExch::CNoConversionFromString", "xExch::CInvalidParameter", 3, 56210, 5,
     L"Type conversions via +Z_TYPE_[] are not supported for strings."},
    {"xExch::CNoConversionFromUuid", "xExch::CInvalidParameter", 3, 56210, 6,
     L"Type conversions via +Z_TYPE_[] are not supported for ZAV_UUIDs."},
    {"xExch::CNoConversionToUuid", "xExch::CInvalidParameter", 3, 56210, 4,
     L"Z_TYPE_ZAV_UUID is not supported in this case."},
    {"xExch::CNoEmptyInput", "xExch::CInvalidParameter", 3, 128, 8, L"Empty arrays are not supported by this PutType."},
    {"xExch::CNullOutputPointer", "xExch::CInvalidParameter", 3, 6, 3, L"The output pointer must not be NULL."},
    {"xExch::COneZTypeOnly", "xExch::CInvalidParameter", 3, 128, 5, L"Only one +Z_TYPE_[] flag can be used at a time."},
    {"xExch::CStringRequiresPointer", "xExch::CInvalidParameter", 3, 56210, 7,
     L"When inquiring a string, the output pointer cannot be null."},
    {"xExch::CSupportedAvailable", "xExch::CInvalidParameter", 3, 128, 3,
     L"Cannot use both +Z_AVAILABLE and +Z_SUPPORTED at the same time."},
    {"xExch::CUnableToControlObjectType", "xExch::CInvalidParameter", 3, 125, 4,
     L"Unable to control this object type."},
    {"xExch::CUnableToGetForObjectType", "xExch::CInvalidParameter", 3, 125, 7,
     L"Unable to call Get() on this object type."},
    {"xExch::CUnableToGetResultForObjectType", "xExch::CInvalidParameter", 3, 125, 6,
     L"Unable to get result for this object type."},
    {"xExch::CUnableToInquireObjectType", "xExch::CInvalidParameter", 3, 125, 5,
     L"Unable to inquire this object type."},
    {"xExch::CUnableToLoadObjectType", "xExch::CInvalidParameter", 3, 10, 7, L"Unable to load this object type."},
    {"xExch::CUnableToPutForObjectType", "xExch::CInvalidParameter", 3, 125, 8,
     L"Unable to call Put() on this object type."},
    {"xExch::CUnableToSaveObjectType", "xExch::CInvalidParameter", 3, 10, 9, L"Unable to save this object type."},
    {"xExch::CUnknownControlType", "xExch::CInvalidParameter", 3, 116, 4,
     L"This ControlType is not supported for this object type."},
    {"xExch::CUnknownGetType", "xExch::CInvalidParameter", 3, 128, 1,
     L"This GetType is not supported for this object type."},
    {"xExch::CUnknownInquireType", "xExch::CInvalidParameter", 3, 116, 3,
     L"This InquireType is not supported for this object type."},
    {"xExch::CUnknownPutType", "xExch::CInvalidParameter", 3, 128, 2,
     L"This PutType is not supported for this object type."},
    {"xExch::CUnknownResultType", "xExch::CInvalidParameter", 3, 123, 9,
     L"This ResultType is not available for this object type."},
    {"xExch::CUnsupportedNbElementsInquireType", "xExch::CInvalidParameter", 3, 194, 2,
     L"Invalid inquire type: Z_NB_ELEMENTS cannot be used with any string inquire type."},
    {"xExch::CUnsupportedNbElementsResultType", "xExch::CInvalidParameter", 3, 194, 4,
     L"Invalid result type: Z_NB_ELEMENTS cannot be used with any string result type."},
    {"xExch::CUnsupportedStringType", "xExch::CInvalidParameter", 3, 179, 9,
     L"Z_TYPE_STRING is not supported in this case."},
    {"xExch::CUuidRequiresPointer", "xExch::CInvalidParameter", 3, 56210, 8,
     L"When inquiring a ZAV_UUID, the output pointer cannot be null."},
    {"xExch::CCannotControlLabelWithZ_ALL", "xExch::CInvalidOperation", 3, 183, 9,
     L"Cannot change the label when using Z_ALL, it would created non-unique labels."},
    {"xExch::CControlNotSupported", "xExch::CInvalidOperation", 3, 125, 9,
     L"The ControlType is not supported at this time."},
    {"xExch::CFailedOp", "xExch::CInvalidOperation", 3, 129, 7, L"A streaming operation failed."},
    {"xExch::CGetNotSupported", "xExch::CInvalidOperation", 3, 129, 4, L"The GetType is not supported at this time."},
    {"xExch::CInquireNotSupported", "xExch::CInvalidOperation", 3, 129, 1,
     L"The InquireType is not supported at this time."},
    {"xExch::CInvalidOp", "xExch::CInvalidOperation", 1, 0, 0, L"Invalid control type."},
    {"xExch::CNoDefault", "xExch::CInvalidOperation", 3, 129, 8, L"No default value is available."},
    {"xExch::CNoSpaceForArray", "xExch::CInvalidOperation", 3, 129, 9,
     L"When inquiring an array, the output pointer must not be Z_NULL."},
    {"xExch::CNotAvailable", "xExch::CInvalidOperation", 1, 0, 0, L"Result type not available."},
    {"xExch::CPutNotSupported", "xExch::CInvalidOperation", 3, 129, 3, L"The PutType is not supported at this time."},
    {"xExch::CReadOnly", "xExch::CInvalidOperation", 3, 110, 4, L"Control type cannot be changed."},
    {"xExch::CResultNotAvailable", "xExch::CInvalidOperation", 3, 129, 2,
     L"The ResultType is not available at this time."},
    {"xExch::CWriteOnly", "xExch::CInvalidOperation", 3, 110, 5, L"Inquire type cannot be read."},
    {"xGeneric::C3DProperties", "xGeneric::CGenericInvalidParameter", 1, 0, 0,
     L"Invalid 3D properties of the component Z_COMPONENT_RANGE."},
    {"xGeneric::CCalibConfidence", "xGeneric::CGenericInvalidParameter", 1, 0, 0,
     L"Z_COMPONENT_CONFIDENCE cannot have an associated calibration."},
    {"xGeneric::CCalibNormals", "xGeneric::CGenericInvalidParameter", 1, 0, 0,
     L"Z_COMPONENT_NORMALS cannot have an associated calibration."},
    {"xGeneric::CCalibRange", "xGeneric::CGenericInvalidParameter", 1, 0, 0,
     L"Z_COMPONENT_RANGE cannot have an associated calibration."},
    {"xGeneric::CCalibReflecIntensity", "xGeneric::CGenericInvalidParameter", 1, 0, 0,
     L"Z_COMPONENT_REFLECTANCE/Z_COMPONENT_INTENSITY cannot have an associated calibration."},
    {"xGeneric::CCanntoHaveROI", "xGeneric::CGenericInvalidParameter", 1, 0, 0,
     L"The components of Z_CONTAINER cannot have a region of interset (ROI)."},
    {"xGeneric::CCompCalib", "xGeneric::CGenericInvalidParameter", 1, 0, 0,
     L"Components of the same Z_SIZE_X and Z_SIZE_Y as that of Z_COMPONENT_RANGE cannot have an associated "
     L"calibration."},
    {"xGeneric::CCompRegion", "xGeneric::CGenericInvalidParameter", 1, 0, 0,
     L"Components of the same Z_SIZE_X and Z_SIZE_Y as that of Z_COMPONENT_RANGE cannot have an active region."},
    {"xGeneric::CImageIsNotZCalibrated", "xGeneric::CGenericInvalidParameter", 1, 0, 0,
     L"This operation requires the images to have a constant pixel size and have a valid Z_GRAY_LEVEL_SIZE_Z."},
    {"xGeneric::CInvalidBufferFormat", "xGeneric::CGenericInvalidParameter", 1, 0, 0,
     L"The component buffer cannot be Z_PACKED or Z_COMRESSED."},
    {"xGeneric::CInvalidBufferType", "xGeneric::CGenericInvalidParameter", 1, 0, 0,
     L"Only 8-bits or 16-bits unsigned, one-band buffers are supported."},
    {"xGeneric::CInvalidBufferType32", "xGeneric::CGenericInvalidParameter", 1, 0, 0,
     L"Only 8-bit, 16-bit or 32-bit unsigned, one-band buffers are supported."},
    {"xGeneric::CInvalidColorEncoding", "xGeneric::CGenericInvalidParameter", 1, 0, 0,
     L"Invalid color. Color must be encoded with the Z_RGB888() macro."},
    {"xGeneric::CInvalidContextType", "xGeneric::CGenericInvalidParameter", 1, 0, 0, L"Invalid context type."},
    {"xGeneric::CInvalidControlFlag", "xGeneric::CGenericInvalidParameter", 1, 0, 0, L"Invalid ControlFlag."},
    {"xGeneric::CInvalidIdPointer", "xGeneric::CGenericInvalidParameter", 3, 123, 5, L"ObjectIdPtr cannot be Z_NULL."},
    {"xGeneric::CInvalidIndex", "xGeneric::CGenericInvalidParameter", 1, 0, 0, L"Invalid index parameter."},
    {"xGeneric::CInvalidIndexKey", "xGeneric::CGenericInvalidParameter", 1, 0, 0,
     L"Index and Key are mutually exclusive."},
    {"xGeneric::CInvalidIndexStrPtr", "xGeneric::CGenericInvalidParameter", 1, 0, 0,
     L"Index must be Z_DEFAULT when a text pointer is provided."},
    {"xGeneric::CInvalidNullResultPtr", "xGeneric::CGenericInvalidParameter", 1, 0, 0,
     L"Result pointer cannot be null."},
    {"xGeneric::CInvalidOperation", "xGeneric::CGenericInvalidParameter", 3, 45, 8, L"Invalid Operation."},
    {"xGeneric::CInvalidResultType", "xGeneric::CGenericInvalidParameter", 1, 0, 0, L"Invalid result type."},
    {"xGeneric::CInvalidStrPtr", "xGeneric::CGenericInvalidParameter", 1, 0, 0, L"Text pointer is invalid."},
    {"xGeneric::CInvalidStreamPointer", "xGeneric::CGenericInvalidParameter", 3, 123, 7,
     L"MemPtrOrFileName must be Z_NULL for Z_INQUIRE_SIZE_BYTE operation, and must not be Z_NULL otherwise."},
    {"xGeneric::CInvalidStreamType", "xGeneric::CGenericInvalidParameter", 3, 123, 6,
     L"StreamType must either be Z_FILE or Z_MEMORY."},
    {"xGeneric::CInvalidStreamVersion", "xGeneric::CGenericInvalidParameter", 3, 98, 9, L"Invalid Version."},
    {"xGeneric::CMIssingConfComponent", "xGeneric::CGenericInvalidParameter", 1, 0, 0,
     L"Cannot perform this operation on an Z_CONTAINER with missing Z_COMPONENT_CONFIDENCE component."},
    {"xGeneric::CMIssingRangeComponent", "xGeneric::CGenericInvalidParameter", 1, 0, 0,
     L"Cannot perform this operation on an Z_CONTAINER with missing Z_COMPONENT_RANGE component."},
    {"xGeneric::CMultipleConfidence", "xGeneric::CGenericInvalidParameter", 1, 0, 0,
     L"Only one Z_COMPONENT_CONFIDENCE can exist in the Z_CONTAINER."},
    {"xGeneric::CMultipleIntensity", "xGeneric::CGenericInvalidParameter", 1, 0, 0,
     L"Only one Z_COMPONENT_INTENSITY can exist in the Z_CONTAINER."},
    {"xGeneric::CMultipleMesh", "xGeneric::CGenericInvalidParameter", 1, 0, 0,
     L"Only one Z_COMPONENT_MESH_ZAV can exist in the Z_CONTAINER."},
    {"xGeneric::CMultipleNormals", "xGeneric::CGenericInvalidParameter", 1, 0, 0,
     L"Only one Z_COMPONENT_NORMALS_ZAV can exist in the Z_CONTAINER."},
    {"xGeneric::CMultipleRange", "xGeneric::CGenericInvalidParameter", 1, 0, 0,
     L"Only one Z_COMPONENT_RANGE can exist in the Z_CONTAINER."},
    {"xGeneric::CMultipleReflectance", "xGeneric::CGenericInvalidParameter", 1, 0, 0,
     L"Only one Z_COMPONENT_REFLECTANCE can exist in the Z_CONTAINER."},
    {"xGeneric::CVersionMustBeDefault", "xGeneric::CGenericInvalidParameter", 3, 123, 8,
     L"For a Z_LOAD or Z_RESTORE Operation, Version must be set to Z_DEFAULT."},
    {"xGeneric::CWrongBufferDimensions", "xGeneric::CGenericInvalidParameter", 1, 0, 0,
     L"The components of Z_CONTAINER must match the Z_COMPONENT_RANGE component dimensions."},
    {"xGeneric::CWrongConfFormat", "xGeneric::CGenericInvalidParameter", 1, 0, 0,
     L"Z_COMPONENT_CONFIDENCE component must be Z_IMAGE, 1 band of type Z_UNSIGNED+8, and has the same size as "
     L"Z_COMPONENT_RANGE."},
    {"xGeneric::CWrongMeshFormat", "xGeneric::CGenericInvalidParameter", 1, 0, 0,
     L"Z_COMPONENT_MESH_ZAV component must be Z_ARRAY, 1 band of type Z_UNSIGNED+32."},
    {"xGeneric::CWrongNormalFormat", "xGeneric::CGenericInvalidParameter", 1, 0, 0,
     L"Z_COMPONENT_NORMALS_ZAV component must be Z_IMAGE, 3 band of type Z_FLOAT+32, and has the same size as "
     L"Z_COMPONENT_RANGE."},
    {"xGeneric::CWrongRangeFormat", "xGeneric::CGenericInvalidParameter", 1, 0, 0,
     L"Z_COMPONENT_RANGE component must be Z_IMAGE, 3 band of type Z_FLOAT+32."},
    {"xGeneric::CWrongReflFormat", "xGeneric::CGenericInvalidParameter", 1, 0, 0,
     L"Z_COMPONENT_REFLECTANCE/Z_COMPONENT_INTENSITY component must be Z_IMAGE, 1 or 3 band of type Z_UNSIGNED+8 or "
     L"Z_UNSIGNED+16 and has the same size as Z_COMPONENT_RANGE."},
    {"xGeneric::CWrongReflIntensity", "xGeneric::CGenericInvalidParameter", 1, 0, 0,
     L"One of the two components Z_COMPONENT_REFLECTANCE and Z_COMPONENT_INTENSITY must be of the right format and "
     L"size."},
    {"xGeneric::CCannotFreeComponent", "xGeneric::CGenericInvalidOperation", 1, 0, 0,
     L"A component of the destination container cannot be removed/overwritten."},
    {"xGeneric::CCannotOverwriteComponent", "xGeneric::CGenericInvalidOperation", 1, 0, 0,
     L"The component is not internally allocated and cannot be overwritten."},
    {"xGeneric::CCompressionNotSupported", "xGeneric::CGenericInvalidOperation", 3, 65, 6,
     L"The specified version is too old to support compression."},
    {"xGeneric::CCorruptOrTooRecent", "xGeneric::CGenericInvalidOperation", 3, 65, 5,
     L"Stream is corrupt or has been generated with a newer version of ZAV."},
    {"xGeneric::CCorruptStream", "xGeneric::CGenericInvalidOperation", 3, 125, 3, L"Stream is corrupt."},
    {"xGeneric::CFileErrorOrInvalidStream", "xGeneric::CGenericInvalidOperation", 3, 23, 8,
     L"Unable to open or access file, or file contains an invalid stream."},
    {"xGeneric::CInvalidControlOnInternalObject", "xGeneric::CGenericInvalidOperation", 3, 130, 8,
     L"Invalid control on internally allocated object."},
    {"xGeneric::CInvalidStream", "xGeneric::CGenericInvalidOperation", 3, 23, 9, L"Invalid stream."},
    {"xGeneric::CLoadDifferentObjectType", "xGeneric::CGenericInvalidOperation", 3, 130, 7,
     L"When using Z_LOAD, the stream's object type must be the same as the current object type."},
    {"xGeneric::COpNotSupportedOnSystem", "xGeneric::CGenericInvalidOperation", 3, 57, 6,
     L"Operation not supported on the requested system."},
    {"xGeneric::CTooBigToSave", "xGeneric::CGenericInvalidOperation", 3, 65, 4, L"Unable to save: object is too big."},
    {"xGeneric::CUnableToLoadObjectType", "xGeneric::CGenericInvalidOperation", 1, 0, 0,
     L"Unable to load this object type."},
    {"xGeneric::CUnableToSaveObjectType", "xGeneric::CGenericInvalidOperation", 1, 0, 0,
     L"Unable to save this object type."},
    {"xGeneric::CWrongStreamType", "xGeneric::CGenericInvalidOperation", 3, 125, 2,
     L"Stream does not contain an object of the expected type."},
    {"xGeneric::CUnexpectedError", "xGeneric::CGenericProcessingError", 1, 0, 0, L"An unexpected error occurred."},
    {"xGeneric::CNoMemory", "xGeneric::CNoMemoryBase", 3, 42, 1, nullptr},
};

// Values that depend on the category alone, kept apart from the rows so that each is stated once
// per category instead of once per object.
struct CategoryFacts {
  // Not unique to a category: the parameter categories of both namespaces use 21001 and the
  // operation categories both use 21002. The code therefore cannot tell which namespace an error
  // came from; the dynamic type can.
  int64_t error_code;
  // Shared between namespaces in the same way as the code, so it does not identify a category
  // either.
  const wchar_t* category_text;
};

// Keys are spelled exactly as in the category column of kExpected and in CategoryOf. A new
// category needs an entry here and another cast there, or its objects fail the check.
const std::map<std::string, CategoryFacts> kCategories = {
    {"xExch::CInvalidParameter", {21001, L"Invalid parameter."}},
    {"xExch::CInvalidOperation", {21002, L"Invalid operation."}},
    {"xGeneric::CGenericInvalidParameter", {21001, L"Invalid parameter."}},
    {"xGeneric::CGenericInvalidOperation", {21002, L"Invalid operation."}},
    {"xGeneric::CGenericProcessingError", {21003, L"Processing error."}},
    {"xGeneric::CNoMemoryBase", {21000, L"Not enough memory."}},
};

// The category an object belongs to, found from its dynamic type alone.
std::string CategoryOf(CReportableException* error) {
  // Holds the name of the last match, which is meaningful only when the count below ends at
  // exactly 1.
  std::string found;
  int matches = 0;
  // Captures by reference, so each call updates the two locals above. Every cast is tried without
  // stopping at the first hit, which is what exposes an object that derives from two categories.
  auto test = [&](bool is_a, const char* name) {
    if (is_a) {
      found = name;
      ++matches;
    }
  };
  // A pointer dynamic_cast yields null instead of throwing when the object is not of that type, so
  // a failed cast simply adds no match. A null error gives null in all six casts.
  test(dynamic_cast<xExch::CInvalidParameter*>(error) != nullptr, "xExch::CInvalidParameter");
  test(dynamic_cast<xExch::CInvalidOperation*>(error) != nullptr, "xExch::CInvalidOperation");
  test(dynamic_cast<xGeneric::CGenericInvalidParameter*>(error) != nullptr, "xGeneric::CGenericInvalidParameter");
  test(dynamic_cast<xGeneric::CGenericInvalidOperation*>(error) != nullptr, "xGeneric::CGenericInvalidOperation");
  test(dynamic_cast<xGeneric::CGenericProcessingError*>(error) != nullptr, "xGeneric::CGenericProcessingError");
  test(dynamic_cast<xGeneric::CNoMemoryBase*>(error) != nullptr, "xGeneric::CNoMemoryBase");
  // Zero matches and several matches both give "ambiguous". No row uses that word as a category,
  // so either case fails the caller's comparison.
  return matches == 1 ? found : "ambiguous";
}

// Turns texts into strings so that EXPECT_EQ compares characters; on raw pointers it would compare
// addresses. Null needs its own branch because a std::wstring must not be built from a null
// pointer. With the marker, null equals null but differs from an empty text.
std::wstring Text(const wchar_t* text) { return text == nullptr ? L"(null)" : text; }

// Raises the object and catches it through each class on its path.
template <class Leaf, class Category>
void ExpectCaughtAlongItsPath(Leaf& object) {
  // Each level gets its own try block, because within a single one the first matching handler
  // would win and the wider ones would go untested. This first handler matches only if the thrown
  // pointer has the static type Leaf*, so Raise must throw from the leaf class itself and not from
  // a shared base.
  try {
    object.Raise();
  } catch (Leaf* caught) {
    EXPECT_EQ(caught, &object);
  }
  // The same object can be raised again: what is thrown is a pointer to it, and no handler
  // destroys it.
  try {
    object.Raise();
  } catch (Category* caught) {
    EXPECT_EQ(caught, &object);
  }
  // A handler for a base pointer matches through the ordinary derived-to-base conversion, which
  // has to be public and unambiguous. A leaf that reached CReportableException by two separate
  // paths would slip past this handler.
  try {
    object.Raise();
  } catch (CReportableException* caught) {
    EXPECT_EQ(caught, &object);
  }
  try {
    object.Raise();
  } catch (CZAVException* caught) {
    // The cast makes the expected address that of the CZAVException part of the object, so the
    // comparison holds even if that base does not sit at the start of the leaf.
    EXPECT_EQ(caught, static_cast<CZAVException*>(&object));
  }
  try {
    // A void* handler accepts any thrown object pointer but applies no base adjustment: it
    // receives the address as thrown. The expected value is therefore taken from the Leaf pointer,
    // not from one of its bases.
    object.Raise();
  } catch (void* caught) {
    EXPECT_EQ(caught, static_cast<void*>(&object));
  }
}

// Matches objects and rows in both directions: an object without a row fails the lookup, and a row
// without an object is still in the map at the end.
TEST(ErrorCatalogue, EveryObjectHasItsCodeTextsAndMessageNumbers) {
  std::map<std::string, const ExpectedError*> expected;
  // The map stores pointers into kExpected, which outlives the test. A repeated leaf name would
  // overwrite the earlier entry and leave the map smaller than the table.
  for (const ExpectedError& row : kExpected) expected[row.leaf] = &row;
  // Fails on a duplicate name as well as on a missing or extra row: 105 rows with one name
  // repeated give a size of 104. Being an ASSERT, it ends the test before any object is compared.
  ASSERT_EQ(expected.size(), 105u);

  // Counts the checks that were started, independently of the map, so a catalogue that expands to
  // too few entries is noticed.
  int seen = 0;
// Expected values come from the row found by name, not from the numeric and text arguments, so the
// table remains an independent statement of them. The Category argument serves as the handler type
// in the throw check. Erasing comes last, and it makes a second expansion of the same name fail
// its lookup. That lookup is an ASSERT, so one unknown name ends the whole test; the scoped trace
// tells which object was being checked.
#define CHECK_OBJECT(ns, Name, Category, kind_, group_, index_, text_) \
  {                                                                    \
    SCOPED_TRACE(#ns "::" #Name);                                      \
    ++seen;                                                            \
    auto it = expected.find(#ns "::" #Name);                           \
    ASSERT_NE(it, expected.end());                                     \
    const ExpectedError& row = *it->second;                            \
    CReportableException& object = ns::g_##Name;                       \
    EXPECT_EQ(CategoryOf(&object), row.category);                      \
    const CategoryFacts& facts = kCategories.at(row.category);         \
    EXPECT_EQ(object.ErrorCode(), facts.error_code);                   \
    EXPECT_EQ(Text(object.CategoryText()), Text(facts.category_text)); \
    EXPECT_EQ(Text(object.DetailText()), Text(row.detail_text));       \
    EXPECT_EQ(object.Kind(), row.kind);                                \
    EXPECT_EQ(object.MessageGroup(), row.message_group);               \
    EXPECT_EQ(object.MessageIndex(), row.message_index);               \
    EXPECT_EQ(object.Reserved1(), 0);                                  \
    EXPECT_EQ(object.Reserved2(), 0);                                  \
    ExpectCaughtAlongItsPath<ns::Name, ns::Category>(ns::g_##Name);    \
    expected.erase(it);                                                \
  }
  // Expands the block once per catalogue entry, directly in this function body, which is why the
  // blocks can share expected and seen and why an ASSERT inside one returns from the test.
  ZEDGE_ERROR_CATALOGUE(CHECK_OBJECT)
#undef CHECK_OBJECT
  EXPECT_EQ(seen, 105);
  // Any entry still here names a leaf that the catalogue did not list.
  EXPECT_TRUE(expected.empty());
}

// Repeats some of the facts as literals, without the tables or the macro, in the way calling code
// would meet them: caught by the common base and read through its accessors.
TEST(ErrorCatalogue, StreamErrorCaughtAsReportable) {
  try {
    xGeneric::g_CInvalidStream.Raise();
  } catch (CReportableException* error) {
    // 21002 comes from the category of CInvalidStream, CGenericInvalidOperation, while the numbers
    // 23 and 9 below belong to the object itself.
    EXPECT_EQ(error->ErrorCode(), 21002);
    // EXPECT_STREQ compares the characters of wide strings too, so no conversion through Text is
    // needed where neither side is null.
    EXPECT_STREQ(error->CategoryText(), L"Invalid operation.");
    EXPECT_STREQ(error->DetailText(), L"Invalid stream.");
    EXPECT_EQ(error->MessageGroup(), 23);
    EXPECT_EQ(error->MessageIndex(), 9);
  }
  EXPECT_EQ(xGeneric::g_CNoMemory.Kind(), 3);
  // The one object whose detail text is null. Code that displays detail texts has to allow for
  // that. The pointer itself is tested here, without the marker that Text would substitute.
  EXPECT_EQ(xGeneric::g_CNoMemory.DetailText(), nullptr);
  // Kind 1 goes with an object that has no message numbers; CNoMemory above has 42 and 1 and so
  // reports kind 3.
  EXPECT_EQ(xGeneric::g_CUnexpectedError.Kind(), 1);
  EXPECT_EQ(xGeneric::g_CUnexpectedError.ErrorCode(), 21003);
}

// Categories are siblings below the common base, and no pointer conversion leads from one to
// another. The handler search therefore passes the inner try block and continues outwards.
TEST(ErrorCatalogue, HandlerOfAnotherCategoryDoesNotCatch) {
  bool caught_as_operation = false;
  bool caught_as_parameter = false;
  try {
    try {
      // Its category is xExch::CInvalidParameter, so the inner handler must be skipped and the
      // outer one entered.
      xExch::g_CUnknownControlType.Raise();
    } catch (xExch::CInvalidOperation*) {
      caught_as_operation = true;
    }
  } catch (xExch::CInvalidParameter* error) {
    caught_as_parameter = true;
    EXPECT_STREQ(error->DetailText(), L"This ControlType is not supported for this object type.");
  }
  // Both flags are needed: the first shows that the wrong handler stayed out, the second that the
  // exception really arrived at the right one, since the check inside a handler that is not
  // entered would pass unnoticed.
  EXPECT_FALSE(caught_as_operation);
  EXPECT_TRUE(caught_as_parameter);
}

// Kind is not an argument of any constructor used here; it follows from whether message numbers
// are passed.
TEST(ErrorCatalogue, BuiltObjectsTakeTheirKindFromTheConstructor) {
  // A minimal concrete class that inherits the base constructors, so they can be called with
  // chosen values instead of those of the catalogue objects.
  struct Probe final : CReportableException {
    using CReportableException::CReportableException;
    [[noreturn]] void Raise() override { throw this; }
  };
  // Arguments in order: group 7, index 8, code, category text, detail text, then the two reserved
  // values. The four small numbers all differ, so swapped arguments or accessors would show up.
  Probe with_numbers(7, 8, 21002, L"c", L"d", 5, 6);
  EXPECT_EQ(with_numbers.Kind(), 3);
  EXPECT_EQ(with_numbers.MessageGroup(), 7);
  EXPECT_EQ(with_numbers.MessageIndex(), 8);
  EXPECT_EQ(with_numbers.Reserved1(), 5);
  EXPECT_EQ(with_numbers.Reserved2(), 6);
  // Without the leading pair, the first argument is the error code. Group and index then read as 0
  // and the kind as 1, the pattern of the 1, 0, 0 rows in the table.
  Probe without(21001, L"c", L"d", 0, 0);
  EXPECT_EQ(without.Kind(), 1);
  EXPECT_EQ(without.MessageGroup(), 0);
  EXPECT_EQ(without.MessageIndex(), 0);
  // Destroy with bit 0 releases a heap-built object.
  CZAVException* heap = new Probe(21003, L"c", nullptr);
  // The argument 1 has bit 0 set, so the pointer is dead after this call and no delete may follow.
  // Passing that bit for the two probes above, or for a global catalogue object, would release
  // storage that did not come from new.
  heap->Destroy(1);
}

}  // namespace
