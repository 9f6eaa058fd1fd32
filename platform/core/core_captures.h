// What the core stand-in captures for the test control: the records of the error reports,
// notices, control calls, records with their parameters, buffer controls, calibration calls,
// drawing primitives and graphic-list calls. The core keeps them; the test control
// (platform/testing/zav_test_control.h) hands them out.
#ifndef ZAV_CORE_CAPTURES_H
#define ZAV_CORE_CAPTURES_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/zav_core.h"

namespace zav_test {

struct CapturedError {
  std::wstring operation;  // record name, "(direct)" for the null record
  int64_t code = 0;
  std::wstring category;
  std::wstring detail;
};

struct CapturedNotice {
  ZavId id = 0;
  ZavId related = 0;
  int64_t kind = 0;
  int64_t words[4] = {-1, -1, -1, -1};
};

struct CapturedControl {
  bool onRecord = false;  // false: on the null record
  int64_t item = 0;
  int64_t value = 0;
};

struct CapturedParameter {
  int64_t number = 0;
  ZavParamKind kind = ZAV_KIND_ID;
  int64_t value = 0;              // identifier, word or number; element count for arrays
  double doubleValue = 0.0;       // kind double
  const void* address = nullptr;  // the caller's address of outputs, arrays, names, blocks
  int64_t type = 0;               // object type or data type
  int64_t count = 0;              // element count (or name length, block size)
  int64_t direction = 0;
  std::vector<int64_t> listedTypes;  // kind identifier of listed types
  std::wstring text;                 // kind file name: the name pushed
};

struct CapturedRecord {
  std::wstring name;
  int64_t countWord = 0;
  int64_t operationCode = 0;
  int64_t options = 0;
  bool callbackRegistered = false;
  bool executed = false;
  bool freed = false;
  std::vector<CapturedParameter> parameters;  // in push order
};

struct CapturedBufferControl {
  ZavId buffer = 0;
  int64_t item = 0;
  double value = 0.0;
};

struct CapturedCalibrationCall {
  int64_t operation = 0;
  ZavId object = 0;
  ZavId firstImage = 0;
};

struct CapturedDraw {
  std::string primitive;  // "marks", "dots", "pixel dots", "lines", "line", "rectangle", "text", "arc"
  ZavId graphics = 0;
  ZavId destination = 0;
  std::vector<double> x, y, x2, y2;  // point arrays (lines: the end arrays in x2, y2)
  std::vector<double> values;        // the scalar arguments in order
  std::wstring text;
  ZavId object = 0;
  int64_t units = 0;
  int64_t mode = 0;
  double gcTransform[4] = {0.0, 0.0, 0.0, 0.0};  // the context's offset x, y and scale x, y at the call
};

struct CapturedGraphicCall {
  std::string operation;  // "inquire", "control", "copy"
  ZavId list = 0;
  ZavId other = 0;  // copy: the destination list
  std::vector<double> values;
};

}  // namespace zav_test

#endif
