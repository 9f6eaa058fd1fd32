// The framework's error catalogue: the exception class tree rooted at CZAVException
// and one immortal global error object per leaf class, each with its error code,
// category text, detail text and message numbers.
//
// Errors are raised by pointer to the global object and caught by pointer to any
// class on its path (leaf, category, CReportableException, CZAVException, void*).
// The module's own operations neither raise nor catch them; the exchange streams hand
// two of the objects out as the error of a failed stream.
#ifndef ZEDGE_FRAMEWORK_ERROR_CATALOGUE_H
#define ZEDGE_FRAMEWORK_ERROR_CATALOGUE_H

#include <cstdint>

// Lets an error be raised as a bare pointer to an object built in advance, so that raising copies
// nothing but the pointer. One list macro drives the tree: an entry becomes a leaf class, a
// reference named g_ plus the class name, and the storage behind that reference. Data flows up
// through the constructors: the leaf hands its detail text and message numbers to its category,
// the category adds error code and category text, and CReportableException stores them all. The
// fields are not changed after construction, so threads can read one object at the same time
// without a lock.
class CZAVException {
 public:
  // Releases the object when bit 0 of flags is set. Never call it on a global error
  // object: those live for the life of the process.
  virtual void Destroy(unsigned flags) {
    // Just bit 0 counts: flags 1 and 3 delete the object, 0 and 2 do nothing. The destructor is
    // virtual, so the delete runs the leaf's destructor even when the call comes through a base
    // pointer. The object must have come from a plain new, and neither the caller nor anything
    // else may use the pointer after a call with the bit set.
    if ((flags & 1u) != 0) delete this;
  }
  // A handler is matched by the static type of the thrown expression, so a throw written here
  // would be caught as CZAVException and miss handlers for a leaf or category. That is why each
  // leaf overrides this with its own throw. Being pure, it also keeps this class and the
  // categories abstract, so no error exists without a leaf type. It is not const on purpose of
  // type: from a const method the throw would give a pointer to const, which a handler for a plain
  // pointer does not catch.
  [[noreturn]] virtual void Raise() = 0;

 protected:
  // It has to be written out, because declaring the copy constructor below removes the implicit
  // default constructor. It has to be constexpr, because the global objects are constinit: if any
  // constructor on the path from leaf to root could not run at compile time, their definitions
  // would not compile.
  constexpr CZAVException() = default;
  // An error is known by its address and its type, so a second copy would be a different error to
  // code that compares pointers. Deleting the copy also makes a throw by value of a leaf fail to
  // compile, which leaves the pointer as the one way to raise it. No move constructor is generated
  // either.
  CZAVException(const CZAVException&) = delete;
  // The fields of the derived class are private and not const, and there are no setters;
  // assignment would be the remaining way to overwrite one error with the contents of another.
  // With it deleted here, the derived classes lose theirs too, and an object keeps the values it
  // was built with.
  CZAVException& operator=(const CZAVException&) = delete;
  // Protected, so outside code cannot delete through a CZAVException pointer and has to go through
  // Destroy. It is constexpr because the union that stores a global object has a constexpr
  // destructor, which in C++20 requires the same of its members. That union's destructor is empty,
  // so this one does not run for the global objects at exit.
  constexpr virtual ~CZAVException() = default;
};

// An error that can be reported: category code and text, detail text and, for
// errors built with message numbers, the message group and index.
class CReportableException : public CZAVException {
 public:
  // Built with message numbers: kind 3.
  constexpr CReportableException(int64_t message_group, int64_t message_index, int64_t error_code,
                                 const wchar_t* category_text, const wchar_t* detail_text, int64_t reserved1 = 0,
                                 int64_t reserved2 = 0)
      : kind_(3),
        error_code_(error_code),
        category_text_(category_text),
        detail_text_(detail_text),
        reserved1_(reserved1),
        reserved2_(reserved2),
        message_group_(message_group),
        message_index_(message_index) {}

  // Built without message numbers: kind 1, message group and index 0.
  constexpr CReportableException(int64_t error_code, const wchar_t* category_text, const wchar_t* detail_text,
                                 int64_t reserved1 = 0, int64_t reserved2 = 0)
      : kind_(1),
        error_code_(error_code),
        category_text_(category_text),
        detail_text_(detail_text),
        reserved1_(reserved1),
        reserved2_(reserved2),
        message_group_(0),
        message_index_(0) {}

  // Answers 3 or 1, depending on which constructor built the object. Test it before using the
  // message numbers: xGeneric::CInvalidStream is kind 3 and carries 23 and 9, while
  // xExch::CInvalidOp is kind 1 and answers 0 for both.
  constexpr int64_t Kind() const { return kind_; }
  // The code names the category, not the leaf: CInvalidValue and CUnknownControlType both answer
  // 21001. It does not tell the namespaces apart either, since both have a category with 21001 and
  // one with 21002. Code that must know the exact error has to go by the leaf type or by the
  // address of the global object.
  constexpr int64_t ErrorCode() const { return error_code_; }
  // Points at the string literal given to the category macro, so it stays valid for the whole run
  // and must not be freed. For a catalogue object it is not null, even for CNoMemory, which makes
  // it the text to fall back on when there is no detail text.
  constexpr const wchar_t* CategoryText() const { return category_text_; }
  // Test for null before measuring, copying or printing it. The text does not identify an error:
  // the CUnableToLoadObjectType of xExch and the one of xGeneric carry the same sentence, but with
  // codes 21001 and 21002.
  constexpr const wchar_t* DetailText() const { return detail_text_; }  // null for xGeneric::CNoMemory
  // Answers 0 for every object of the catalogue, because the category constructors pass no value
  // and the default argument applies. Another value needs a class that calls a
  // CReportableException constructor directly with it.
  constexpr int64_t Reserved1() const { return reserved1_; }
  // Can be given only together with the first reserved value, as default arguments are filled in
  // from the right. It is 0 throughout the catalogue as well.
  constexpr int64_t Reserved2() const { return reserved2_; }
  // A group does not belong to one namespace or one category: 125 holds
  // xExch::CUnableToControlObjectType with index 4 and also xGeneric::CCorruptStream with index 3.
  // Use it together with the index; 0 means that the error was built without message numbers.
  constexpr int64_t MessageGroup() const { return message_group_; }
  // Means nothing without its group: index 4 stands for CDefaultAvailable in group 128 and for
  // CReadOnly in group 110. The kind 3 entries use indexes 1 to 9 and no two of them share the
  // same pair, so a pair picks out one leaf. A new kind 3 entry has to take a free pair to keep
  // that true.
  constexpr int64_t MessageIndex() const { return message_index_; }

 private:
  // Set by the choice of constructor and not passed in, so it cannot disagree with the way the
  // message numbers were filled. Members are initialised in the order of these declarations, and
  // both constructors list them in that order; move a field here and the two lists should move
  // with it.
  int64_t kind_;
  // Receives the same macro argument that defines kErrorCode in the category, so the code read
  // from an object and the constant read from its class agree. Code that has just a
  // CReportableException pointer needs this field, as the static constant cannot be reached
  // through the base class.
  int64_t error_code_;
  // The pointer is stored and the characters are not copied, so the text must live at least as
  // long as the object. The global objects last until the process ends, which string literals do
  // as well; a text from a temporary buffer would leave this pointer dangling.
  const wchar_t* category_text_;
  // A plain pointer and not a string object, because an object built at compile time cannot keep
  // memory taken from the heap. It also means that reading the text of an error allocates nothing,
  // which matters when the error is about memory. Null is a permitted value and is stored as it
  // comes.
  const wchar_t* detail_text_;
  // Filled from a trailing default argument of either constructor. The class stores it and gives
  // it back, and decides nothing by it.
  int64_t reserved1_;
  // Handled like the field before it. In both constructors the two follow the detail text, so a
  // value passed there by position lands in the first one and not here.
  int64_t reserved2_;
  // For a kind 1 entry the storage constructor in the source file ignores the two numbers of the
  // list and calls the leaf constructor that takes the text alone, so this becomes 0. A number
  // other than 0 written in a kind 1 entry would therefore be dropped without a compile error.
  int64_t message_group_;
  // Passed next to the group and of the same type, so the compiler cannot notice the two being
  // swapped. The order is group first, then index, in the list macro and in each constructor on
  // the way: the 128, 4 of CDefaultAvailable arrives here as 4.
  int64_t message_index_;
};

// A category class fixes the error code and category text of its leaves.
#define ZEDGE_ERROR_CATEGORY(Name, code, text)                                                             \
  class Name : public CReportableException {                                                               \
   public:                                                                                                 \
    static constexpr int64_t kErrorCode = code;                                                            \
    static constexpr const wchar_t* kCategoryText = text;                                                  \
                                                                                                           \
   protected:                                                                                              \
    constexpr Name(int64_t message_group, int64_t message_index, const wchar_t* detail_text)               \
        : CReportableException(message_group, message_index, code, text, detail_text) {}                   \
    constexpr explicit Name(const wchar_t* detail_text) : CReportableException(code, text, detail_text) {} \
  };

namespace xExch {
// The categories have to be defined before the leaf classes are expanded, since the leaves derive
// from them. Their constructors are protected, so only a leaf can be built. Traced for
// CDefaultAvailable: the leaf passes 128, 4 and its text, this category inserts 21001 and its own
// text, and the five arguments select the kind 3 constructor. A kind 1 leaf passes its text alone,
// which arrives as three arguments and selects the other one.
ZEDGE_ERROR_CATEGORY(CInvalidParameter, 21001, L"Invalid parameter.")
ZEDGE_ERROR_CATEGORY(CInvalidOperation, 21002, L"Invalid operation.")
}  // namespace xExch

namespace xGeneric {
// These classes are unrelated to those of xExch although codes and texts repeat: a handler for a
// pointer to xExch::CInvalidParameter does not catch an error of this category. To catch both, use
// CReportableException and test the code. Mind the names too: xGeneric::CInvalidOperation is a
// leaf below this category with code 21001, whereas xExch::CInvalidOperation is a category with
// code 21002. The prefix keeps the category names here from clashing with that leaf.
ZEDGE_ERROR_CATEGORY(CGenericInvalidParameter, 21001, L"Invalid parameter.")
ZEDGE_ERROR_CATEGORY(CGenericInvalidOperation, 21002, L"Invalid operation.")
ZEDGE_ERROR_CATEGORY(CGenericProcessingError, 21003, L"Processing error.")
ZEDGE_ERROR_CATEGORY(CNoMemoryBase, 21000, L"Not enough memory.")
}  // namespace xGeneric

#undef ZEDGE_ERROR_CATEGORY

// The catalogue: X(namespace, leaf class, category class, kind, message group,
// message index, detail text). Kind 1 entries carry message numbers 0.
#define ZEDGE_ERROR_CATALOGUE(X)                                                                                     \
  X(xExch, CArrayRequiresPointer, CInvalidParameter, 3, 56212, 2,                                                    \
    L"When inquiring an array, the output pointer cannot be null.")                                                  \
  X(xExch, CDefaultAvailable, CInvalidParameter, 3, 128, 4,                                                          \
    L"Cannot use both +Z_AVAILABLE and +Z_DEFAULT at the same time.")                                                \
  X(xExch, CFloatRequiresPointer, CInvalidParameter, 3, 56210, 9,                                                    \
    L"Inquired data is floating-point and the return type is not. Use a non-null output pointer to avoid possible "  \
    L"truncation.")                                                                                                  \
  X(xExch, CInt64RequiresPointer, CInvalidParameter, 3, 56212, 1,                                                    \
    L"Inquired data is a 64-bit integer and may not fit in the return type. Use a non-null output pointer to avoid " \
    L"possible loss of data.")                                                                                       \
  X(xExch, CInvalidComboFlags, CInvalidParameter, 3, 128, 6,                                                         \
    L"+Z_SUPPORTED, +Z_AVAILABLE, +Z_IS_SET_TO_DEFAULT or +Z_DEFAULT cannot be used with this operation.")           \
  X(xExch, CInvalidNbElementsInquireType, CInvalidParameter, 3, 194, 1,                                              \
    L"Invalid inquire type. Cannot combine Z_NB_ELEMENTS with Z_DEFAULT or Z_SUPPORTED.")                            \
  X(xExch, CInvalidNbElementsResultType, CInvalidParameter, 3, 194, 3,                                               \
    L"Invalid result type. Cannot combine Z_NB_ELEMENTS with Z_DEFAULT or Z_AVAILABLE.")                             \
  X(xExch, CInvalidTypeFlags, CInvalidParameter, 3, 128, 7, L"+Z_TYPE_[] flags cannot be used with this operation.") \
  X(xExch, CInvalidValue, CInvalidParameter, 3, 116, 5, L"Invalid control value.")                                   \
  X(xExch, CIsSetToDefaultShouldBeAlone, CInvalidParameter, 3, 56210, 1,                                             \
    L"Cannot use +Z_IS_SET_TO_DEFAULT at the same time as +Z_AVAILABLE, +Z_SUPPORTED or +Z_DEFAULT.")                \
  X(xExch, CNoConversionFromString, CInvalidParameter, 3, 56210, 5,                                                  \
    L"Type conversions via +Z_TYPE_[] are not supported for strings.")                                               \
  X(xExch, CNoConversionFromUuid, CInvalidParameter, 3, 56210, 6,                                                    \
    L"Type conversions via +Z_TYPE_[] are not supported for ZAV_UUIDs.")                                             \
  X(xExch, CNoConversionToUuid, CInvalidParameter, 3, 56210, 4, L"Z_TYPE_ZAV_UUID is not supported in this case.")   \
  X(xExch, CNoEmptyInput, CInvalidParameter, 3, 128, 8, L"Empty arrays are not supported by this PutType.")          \
  X(xExch, CNullOutputPointer, CInvalidParameter, 3, 6, 3, L"The output pointer must not be NULL.")                  \
  X(xExch, COneZTypeOnly, CInvalidParameter, 3, 128, 5, L"Only one +Z_TYPE_[] flag can be used at a time.")          \
  X(xExch, CStringRequiresPointer, CInvalidParameter, 3, 56210, 7,                                                   \
    L"When inquiring a string, the output pointer cannot be null.")                                                  \
  X(xExch, CSupportedAvailable, CInvalidParameter, 3, 128, 3,                                                        \
    L"Cannot use both +Z_AVAILABLE and +Z_SUPPORTED at the same time.")                                              \
  X(xExch, CUnableToControlObjectType, CInvalidParameter, 3, 125, 4, L"Unable to control this object type.")         \
  X(xExch, CUnableToGetForObjectType, CInvalidParameter, 3, 125, 7, L"Unable to call Get() on this object type.")    \
  X(xExch, CUnableToGetResultForObjectType, CInvalidParameter, 3, 125, 6,                                            \
    L"Unable to get result for this object type.")                                                                   \
  X(xExch, CUnableToInquireObjectType, CInvalidParameter, 3, 125, 5, L"Unable to inquire this object type.")         \
  X(xExch, CUnableToLoadObjectType, CInvalidParameter, 3, 10, 7, L"Unable to load this object type.")                \
  X(xExch, CUnableToPutForObjectType, CInvalidParameter, 3, 125, 8, L"Unable to call Put() on this object type.")    \
  X(xExch, CUnableToSaveObjectType, CInvalidParameter, 3, 10, 9, L"Unable to save this object type.")                \
  X(xExch, CUnknownControlType, CInvalidParameter, 3, 116, 4,                                                        \
    L"This ControlType is not supported for this object type.")                                                      \
  X(xExch, CUnknownGetType, CInvalidParameter, 3, 128, 1, L"This GetType is not supported for this object type.")    \
  X(xExch, CUnknownInquireType, CInvalidParameter, 3, 116, 3,                                                        \
    L"This InquireType is not supported for this object type.")                                                      \
  X(xExch, CUnknownPutType, CInvalidParameter, 3, 128, 2, L"This PutType is not supported for this object type.")    \
  X(xExch, CUnknownResultType, CInvalidParameter, 3, 123, 9,                                                         \
    L"This ResultType is not available for this object type.")                                                       \
  X(xExch, CUnsupportedNbElementsInquireType, CInvalidParameter, 3, 194, 2,                                          \
    L"Invalid inquire type: Z_NB_ELEMENTS cannot be used with any string inquire type.")                             \
  X(xExch, CUnsupportedNbElementsResultType, CInvalidParameter, 3, 194, 4,                                           \
    L"Invalid result type: Z_NB_ELEMENTS cannot be used with any string result type.")                               \
  X(xExch, CUnsupportedStringType, CInvalidParameter, 3, 179, 9, L"Z_TYPE_STRING is not supported in this case.")    \
  X(xExch, CUuidRequiresPointer, CInvalidParameter, 3, 56210, 8,                                                     \
    L"When inquiring a ZAV_UUID, the output pointer cannot be null.")                                                \
  X(xExch, CCannotControlLabelWithZ_ALL, CInvalidOperation, 3, 183, 9,                                               \
    L"Cannot change the label when using Z_ALL, it would created non-unique labels.")                                \
  X(xExch, CControlNotSupported, CInvalidOperation, 3, 125, 9, L"The ControlType is not supported at this time.")    \
  X(xExch, CFailedOp, CInvalidOperation, 3, 129, 7, L"A streaming operation failed.")                                \
  X(xExch, CGetNotSupported, CInvalidOperation, 3, 129, 4, L"The GetType is not supported at this time.")            \
  X(xExch, CInquireNotSupported, CInvalidOperation, 3, 129, 1, L"The InquireType is not supported at this time.")    \
  X(xExch, CInvalidOp, CInvalidOperation, 1, 0, 0, L"Invalid control type.")                                         \
  X(xExch, CNoDefault, CInvalidOperation, 3, 129, 8, L"No default value is available.")                              \
  X(xExch, CNoSpaceForArray, CInvalidOperation, 3, 129, 9,                                                           \
    L"When inquiring an array, the output pointer must not be Z_NULL.")                                              \
  X(xExch, CNotAvailable, CInvalidOperation, 1, 0, 0, L"Result type not available.")                                 \
  X(xExch, CPutNotSupported, CInvalidOperation, 3, 129, 3, L"The PutType is not supported at this time.")            \
  X(xExch, CReadOnly, CInvalidOperation, 3, 110, 4, L"Control type cannot be changed.")                              \
  X(xExch, CResultNotAvailable, CInvalidOperation, 3, 129, 2, L"The ResultType is not available at this time.")      \
  X(xExch, CWriteOnly, CInvalidOperation, 3, 110, 5, L"Inquire type cannot be read.")                                \
  X(xGeneric, C3DProperties, CGenericInvalidParameter, 1, 0, 0,                                                      \
    L"Invalid 3D properties of the component Z_COMPONENT_RANGE.")                                                    \
  X(xGeneric, CCalibConfidence, CGenericInvalidParameter, 1, 0, 0,                                                   \
    L"Z_COMPONENT_CONFIDENCE cannot have an associated calibration.")                                                \
  X(xGeneric, CCalibNormals, CGenericInvalidParameter, 1, 0, 0,                                                      \
    L"Z_COMPONENT_NORMALS cannot have an associated calibration.")                                                   \
  X(xGeneric, CCalibRange, CGenericInvalidParameter, 1, 0, 0,                                                        \
    L"Z_COMPONENT_RANGE cannot have an associated calibration.")                                                     \
  X(xGeneric, CCalibReflecIntensity, CGenericInvalidParameter, 1, 0, 0,                                              \
    L"Z_COMPONENT_REFLECTANCE/Z_COMPONENT_INTENSITY cannot have an associated calibration.")                         \
  X(xGeneric, CCanntoHaveROI, CGenericInvalidParameter, 1, 0, 0,                                                     \
    L"The components of Z_CONTAINER cannot have a region of interset (ROI).")                                        \
  X(xGeneric, CCompCalib, CGenericInvalidParameter, 1, 0, 0,                                                         \
    L"Components of the same Z_SIZE_X and Z_SIZE_Y as that of Z_COMPONENT_RANGE cannot have an associated "          \
    L"calibration.")                                                                                                 \
  X(xGeneric, CCompRegion, CGenericInvalidParameter, 1, 0, 0,                                                        \
    L"Components of the same Z_SIZE_X and Z_SIZE_Y as that of Z_COMPONENT_RANGE cannot have an active region.")      \
  X(xGeneric, CImageIsNotZCalibrated, CGenericInvalidParameter, 1, 0, 0,                                             \
    L"This operation requires the images to have a constant pixel size and have a valid Z_GRAY_LEVEL_SIZE_Z.")       \
  X(xGeneric, CInvalidBufferFormat, CGenericInvalidParameter, 1, 0, 0,                                               \
    L"The component buffer cannot be Z_PACKED or Z_COMRESSED.")                                                      \
  X(xGeneric, CInvalidBufferType, CGenericInvalidParameter, 1, 0, 0,                                                 \
    L"Only 8-bits or 16-bits unsigned, one-band buffers are supported.")                                             \
  X(xGeneric, CInvalidBufferType32, CGenericInvalidParameter, 1, 0, 0,                                               \
    L"Only 8-bit, 16-bit or 32-bit unsigned, one-band buffers are supported.")                                       \
  X(xGeneric, CInvalidColorEncoding, CGenericInvalidParameter, 1, 0, 0,                                              \
    L"Invalid color. Color must be encoded with the Z_RGB888() macro.")                                              \
  X(xGeneric, CInvalidContextType, CGenericInvalidParameter, 1, 0, 0, L"Invalid context type.")                      \
  X(xGeneric, CInvalidControlFlag, CGenericInvalidParameter, 1, 0, 0, L"Invalid ControlFlag.")                       \
  X(xGeneric, CInvalidIdPointer, CGenericInvalidParameter, 3, 123, 5, L"ObjectIdPtr cannot be Z_NULL.")              \
  X(xGeneric, CInvalidIndex, CGenericInvalidParameter, 1, 0, 0, L"Invalid index parameter.")                         \
  X(xGeneric, CInvalidIndexKey, CGenericInvalidParameter, 1, 0, 0, L"Index and Key are mutually exclusive.")         \
  X(xGeneric, CInvalidIndexStrPtr, CGenericInvalidParameter, 1, 0, 0,                                                \
    L"Index must be Z_DEFAULT when a text pointer is provided.")                                                     \
  X(xGeneric, CInvalidNullResultPtr, CGenericInvalidParameter, 1, 0, 0, L"Result pointer cannot be null.")           \
  X(xGeneric, CInvalidOperation, CGenericInvalidParameter, 3, 45, 8, L"Invalid Operation.")                          \
  X(xGeneric, CInvalidResultType, CGenericInvalidParameter, 1, 0, 0, L"Invalid result type.")                        \
  X(xGeneric, CInvalidStrPtr, CGenericInvalidParameter, 1, 0, 0, L"Text pointer is invalid.")                        \
  X(xGeneric, CInvalidStreamPointer, CGenericInvalidParameter, 3, 123, 7,                                            \
    L"MemPtrOrFileName must be Z_NULL for Z_INQUIRE_SIZE_BYTE operation, and must not be Z_NULL otherwise.")         \
  X(xGeneric, CInvalidStreamType, CGenericInvalidParameter, 3, 123, 6,                                               \
    L"StreamType must either be Z_FILE or Z_MEMORY.")                                                                \
  X(xGeneric, CInvalidStreamVersion, CGenericInvalidParameter, 3, 98, 9, L"Invalid Version.")                        \
  X(xGeneric, CMIssingConfComponent, CGenericInvalidParameter, 1, 0, 0,                                              \
    L"Cannot perform this operation on an Z_CONTAINER with missing Z_COMPONENT_CONFIDENCE component.")               \
  X(xGeneric, CMIssingRangeComponent, CGenericInvalidParameter, 1, 0, 0,                                             \
    L"Cannot perform this operation on an Z_CONTAINER with missing Z_COMPONENT_RANGE component.")                    \
  X(xGeneric, CMultipleConfidence, CGenericInvalidParameter, 1, 0, 0,                                                \
    L"Only one Z_COMPONENT_CONFIDENCE can exist in the Z_CONTAINER.")                                                \
  X(xGeneric, CMultipleIntensity, CGenericInvalidParameter, 1, 0, 0,                                                 \
    L"Only one Z_COMPONENT_INTENSITY can exist in the Z_CONTAINER.")                                                 \
  X(xGeneric, CMultipleMesh, CGenericInvalidParameter, 1, 0, 0,                                                      \
    L"Only one Z_COMPONENT_MESH_ZAV can exist in the Z_CONTAINER.")                                                  \
  X(xGeneric, CMultipleNormals, CGenericInvalidParameter, 1, 0, 0,                                                   \
    L"Only one Z_COMPONENT_NORMALS_ZAV can exist in the Z_CONTAINER.")                                               \
  X(xGeneric, CMultipleRange, CGenericInvalidParameter, 1, 0, 0,                                                     \
    L"Only one Z_COMPONENT_RANGE can exist in the Z_CONTAINER.")                                                     \
  X(xGeneric, CMultipleReflectance, CGenericInvalidParameter, 1, 0, 0,                                               \
    L"Only one Z_COMPONENT_REFLECTANCE can exist in the Z_CONTAINER.")                                               \
  X(xGeneric, CVersionMustBeDefault, CGenericInvalidParameter, 3, 123, 8,                                            \
    L"For a Z_LOAD or Z_RESTORE Operation, Version must be set to Z_DEFAULT.")                                       \
  X(xGeneric, CWrongBufferDimensions, CGenericInvalidParameter, 1, 0, 0,                                             \
    L"The components of Z_CONTAINER must match the Z_COMPONENT_RANGE component dimensions.")                         \
  X(xGeneric, CWrongConfFormat, CGenericInvalidParameter, 1, 0, 0,                                                   \
    L"Z_COMPONENT_CONFIDENCE component must be Z_IMAGE, 1 band of type Z_UNSIGNED+8, and has the same size as "      \
    L"Z_COMPONENT_RANGE.")                                                                                           \
  X(xGeneric, CWrongMeshFormat, CGenericInvalidParameter, 1, 0, 0,                                                   \
    L"Z_COMPONENT_MESH_ZAV component must be Z_ARRAY, 1 band of type Z_UNSIGNED+32.")                                \
  X(xGeneric, CWrongNormalFormat, CGenericInvalidParameter, 1, 0, 0,                                                 \
    L"Z_COMPONENT_NORMALS_ZAV component must be Z_IMAGE, 3 band of type Z_FLOAT+32, and has the same size as "       \
    L"Z_COMPONENT_RANGE.")                                                                                           \
  X(xGeneric, CWrongRangeFormat, CGenericInvalidParameter, 1, 0, 0,                                                  \
    L"Z_COMPONENT_RANGE component must be Z_IMAGE, 3 band of type Z_FLOAT+32.")                                      \
  X(xGeneric, CWrongReflFormat, CGenericInvalidParameter, 1, 0, 0,                                                   \
    L"Z_COMPONENT_REFLECTANCE/Z_COMPONENT_INTENSITY component must be Z_IMAGE, 1 or 3 band of type Z_UNSIGNED+8 or " \
    L"Z_UNSIGNED+16 and has the same size as Z_COMPONENT_RANGE.")                                                    \
  X(xGeneric, CWrongReflIntensity, CGenericInvalidParameter, 1, 0, 0,                                                \
    L"One of the two components Z_COMPONENT_REFLECTANCE and Z_COMPONENT_INTENSITY must be of the right format and "  \
    L"size.")                                                                                                        \
  X(xGeneric, CCannotFreeComponent, CGenericInvalidOperation, 1, 0, 0,                                               \
    L"A component of the destination container cannot be removed/overwritten.")                                      \
  X(xGeneric, CCannotOverwriteComponent, CGenericInvalidOperation, 1, 0, 0,                                          \
    L"The component is not internally allocated and cannot be overwritten.")                                         \
  X(xGeneric, CCompressionNotSupported, CGenericInvalidOperation, 3, 65, 6,                                          \
    L"The specified version is too old to support compression.")                                                     \
  X(xGeneric, CCorruptOrTooRecent, CGenericInvalidOperation, 3, 65, 5,                                               \
    L"Stream is corrupt or has been generated with a newer version of ZAV.")                                         \
  X(xGeneric, CCorruptStream, CGenericInvalidOperation, 3, 125, 3, L"Stream is corrupt.")                            \
  X(xGeneric, CFileErrorOrInvalidStream, CGenericInvalidOperation, 3, 23, 8,                                         \
    L"Unable to open or access file, or file contains an invalid stream.")                                           \
  X(xGeneric, CInvalidControlOnInternalObject, CGenericInvalidOperation, 3, 130, 8,                                  \
    L"Invalid control on internally allocated object.")                                                              \
  X(xGeneric, CInvalidStream, CGenericInvalidOperation, 3, 23, 9, L"Invalid stream.")                                \
  X(xGeneric, CLoadDifferentObjectType, CGenericInvalidOperation, 3, 130, 7,                                         \
    L"When using Z_LOAD, the stream's object type must be the same as the current object type.")                     \
  X(xGeneric, COpNotSupportedOnSystem, CGenericInvalidOperation, 3, 57, 6,                                           \
    L"Operation not supported on the requested system.")                                                             \
  X(xGeneric, CTooBigToSave, CGenericInvalidOperation, 3, 65, 4, L"Unable to save: object is too big.")              \
  X(xGeneric, CUnableToLoadObjectType, CGenericInvalidOperation, 1, 0, 0, L"Unable to load this object type.")       \
  X(xGeneric, CUnableToSaveObjectType, CGenericInvalidOperation, 1, 0, 0, L"Unable to save this object type.")       \
  X(xGeneric, CWrongStreamType, CGenericInvalidOperation, 3, 125, 2,                                                 \
    L"Stream does not contain an object of the expected type.")                                                      \
  X(xGeneric, CUnexpectedError, CGenericProcessingError, 1, 0, 0, L"An unexpected error occurred.")                  \
  X(xGeneric, CNoMemory, CNoMemoryBase, 3, 42, 1, nullptr)

// Leaf classes: a leaf's raise throws a pointer to the object typed as the leaf.
#define ZEDGE_ERROR_LEAF_CLASS(ns, Name, Category, kind, group, index, text)                 \
  namespace ns {                                                                             \
  class Name final : public Category {                                                       \
   public:                                                                                   \
    constexpr Name(int64_t message_group, int64_t message_index, const wchar_t* detail_text) \
        : Category(message_group, message_index, detail_text) {}                             \
    constexpr explicit Name(const wchar_t* detail_text) : Category(detail_text) {}           \
    [[noreturn]] void Raise() override { throw this; }                                       \
  };                                                                                         \
  }
// This expansion must come after the categories and before the references below, which name the
// leaf classes. A new error needs just one new entry in the list: the class, the reference and the
// storage all follow from it. The category in an entry is looked up inside the entry's namespace,
// so it must be one defined or visible there. The kind must be 1 or 3, because the storage has
// constructors for those two tags and another number does not compile.
ZEDGE_ERROR_CATALOGUE(ZEDGE_ERROR_LEAF_CLASS)
#undef ZEDGE_ERROR_LEAF_CLASS

// The global error objects, one per leaf, named g_ + the class name:
// xGeneric::g_CInvalidStream is the object of xGeneric::CInvalidStream. They are built
// at compile time and never destroyed, so an exit from any thread finds them intact.
#define ZEDGE_ERROR_OBJECT_DECLARATION(ns, Name, Category, kind, group, index, text) \
  namespace ns {                                                                     \
  extern Name& g_##Name;                                                             \
  }
ZEDGE_ERROR_CATALOGUE(ZEDGE_ERROR_OBJECT_DECLARATION)
#undef ZEDGE_ERROR_OBJECT_DECLARATION

#endif
