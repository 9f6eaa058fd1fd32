// The control and inquire switch of a context: sets, reads, defaults, checks and
// answers whether a control type is supported, keeps the explicit-set list, the sort
// keys and the feature-group values consistent, converts interface values into engine
// codes and counts changes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "context/control_vocabulary.h"
#include "context/edge_context.h"
#include "context/filter_inquiry.h"
#include "framework/conversions.h"

namespace {

// ---- Value transport in the request's width ----

enum class ValueWidth { kDouble, kInt32, kInt64 };

// Bits 36 to 39 of the request tell how wide the caller's value is: 3 means int32, 6 or 8 int64,
// and the rest, no bits included, double. A bare control code such as 58 therefore moves a double,
// which the internal call in AccessFeatureGroup relies on.
ValueWidth DecodeWidth(uint64_t request) {
  switch ((request >> 36) & 0xF) {
    case 3: return ValueWidth::kInt32;
    case 6:
    case 8: return ValueWidth::kInt64;
    default: return ValueWidth::kDouble;
  }
}

// Copies bytes instead of casting the pointer, so the address needs no alignment. Values travel as
// doubles from here on, and an int64 beyond 2^53 may be rounded.
double ReadValue(const void* address, ValueWidth width) {
  switch (width) {
    case ValueWidth::kInt32: {
      int32_t v = 0;
      std::memcpy(&v, address, sizeof v);
      return static_cast<double>(v);
    }
    case ValueWidth::kInt64: {
      int64_t v = 0;
      std::memcpy(&v, address, sizeof v);
      return static_cast<double>(v);
    }
    case ValueWidth::kDouble: break;
  }
  double v = 0.0;
  std::memcpy(&v, address, sizeof v);
  return v;
}

// Integers are written by truncation toward zero; values that do not fit take the
// conversion instruction's indefinite value, as a plain conversion would.
void WriteValue(void* address, ValueWidth width, double value) {
  // Has to mirror ReadValue: one call uses the same width for both, so it reads and writes the
  // same number of bytes at the caller's address.
  switch (width) {
    case ValueWidth::kInt32: {
      const int32_t v = TruncateToInt32(value);
      std::memcpy(address, &v, sizeof v);
      return;
    }
    case ValueWidth::kInt64: {
      const int64_t v = TruncateToInt64(value);
      std::memcpy(address, &v, sizeof v);
      return;
    }
    case ValueWidth::kDouble: break;
  }
  std::memcpy(address, &value, sizeof value);
}

// ---- Accepted values ----

bool IsEnableDisable(double v) { return v == kValueEnable || v == kValueDisable; }
// Both ends belong to the range. NaN fails, because its comparisons are false.
bool InRange(double v, double low, double high) { return v >= low && v <= high; }
// Compares exactly, so 128.5 does not pass for 128, and NaN equals nothing. A control that takes
// fractions has to truncate first, as AcceptsFilterType does.
template <size_t N>
bool OneOf(double v, const double (&values)[N]) {
  return std::find(std::begin(values), std::end(values), v) != std::end(values);
}

// Integer part of a value, for the controls that store integers; finite values only.
double IntegerPart(double v) { return std::trunc(v); }

// Takes 444 or a value whose integer part is odd and at least 3: 5.0 and 5.9 pass, 4.0 fails, and
// 2.5 fails because it truncates to 2.
bool AcceptsKernelSizeLimit(double v) {
  if (v == 444.0) return true;
  if (!(v > 2.0) || !std::isfinite(v)) return false;
  return std::fmod(IntegerPart(v), 2.0) == 1.0;
}

// This test has to come before a call of Crest, whose cast is unchecked.
bool IsCrest(const EdgeContext& c) { return c.kind == kCrestKind; }

// ---- Context settings: a field, its default and its accepted values ----

struct ContextSetting {
  uint64_t code;
  // A pointer to member, so that AccessContextSetting can validate and store through the table
  // whatever the field.
  double EdgeContext::*field;
  // Answered in default mode, and stored when a listed setting is reset with Z_DEFAULT.
  double default_value;
  // Need not let Z_DEFAULT through, since AccessContextSetting tests for it before calling this.
  bool (*accepts)(const EdgeContext&, double);
};

// A row is reached only if Dispatch has not caught its code earlier as an inquiry, a feature, a
// group or scale 58. The lambdas capture nothing, so they convert to plain function pointers; they
// see the raw value, fractions and NaN included.
const ContextSetting kContextSettings[] = {
    {12, &EdgeContext::save_angle, kValueDisable, [](const EdgeContext&, double v) { return IsEnableDisable(v); }},
    {13, &EdgeContext::save_magnitude, kValueDisable, [](const EdgeContext&, double v) { return IsEnableDisable(v); }},
    {26, &EdgeContext::approximation_tolerance, 50.0,
     [](const EdgeContext&, double v) { return InRange(v, 0.0, 100.0); }},
    {38, &EdgeContext::gap_continuity, 50.0, [](const EdgeContext&, double v) { return InRange(v, 0.0, 100.0); }},
    {39, &EdgeContext::save_mask, kValueDisable, [](const EdgeContext&, double v) { return IsEnableDisable(v); }},
    {44, &EdgeContext::gap_distance, 0.0, [](const EdgeContext&, double v) { return v >= 0.0 || v == -1.0; }},
    {45, &EdgeContext::gap_angle, 360.0, [](const EdgeContext&, double v) { return InRange(v, 0.0, 360.0); }},
    {46, &EdgeContext::gap_polarity, kValueAny,
     [](const EdgeContext& c, double v) {
       // A contour takes four polarities and a crest two of them, so a value fit for one kind may
       // be refused by the other.
       static const double kContour[] = {kValueSame, 4.0, kValueAny, 67.0};
       static const double kCrest[] = {kValueAny, 67.0};
       return IsCrest(c) ? OneOf(v, kCrest) : OneOf(v, kContour);
     }},
    {51, &EdgeContext::work_buffer_flag, kValueEnable, [](const EdgeContext&, double v) { return IsEnableDisable(v); }},
    {59, &EdgeContext::save_chain_magnitude, kValueDisable,
     [](const EdgeContext&, double v) { return IsEnableDisable(v); }},
    {60, &EdgeContext::save_chain_angle, kValueDisable,
     [](const EdgeContext&, double v) { return IsEnableDisable(v); }},
    {61, &EdgeContext::save_image, kValueDisable, [](const EdgeContext&, double v) { return IsEnableDisable(v); }},
    {62, &EdgeContext::feret_general_angle, 0.0,
     [](const EdgeContext&, double v) { return InRange(v, 0.0, 360.0) || InRange(v, 999.0, 1359.0); }},
    {63, &EdgeContext::number_of_ferets, 8.0, [](const EdgeContext&, double v) { return v >= 1.0; }},
    {70, &EdgeContext::float_mode, kValueDisable, [](const EdgeContext&, double v) { return IsEnableDisable(v); }},
    {90, &EdgeContext::feret_range_start, 0.0, [](const EdgeContext&, double v) { return InRange(v, -360.0, 360.0); }},
    {91, &EdgeContext::gap_candidate, kValueAny,
     [](const EdgeContext&, double v) { return v == kValueSame || v == kValueAny; }},
    {92, &EdgeContext::feret_range_end, 360.0, [](const EdgeContext&, double v) { return InRange(v, -360.0, 360.0); }},
    {94, &EdgeContext::scale_x, 1.0, [](const EdgeContext&, double v) { return v > 0.0; }},
    {95, &EdgeContext::scale_y, 1.0, [](const EdgeContext&, double v) { return v > 0.0; }},
    {2077, &EdgeContext::timeout_setting, kValueDisable,
     [](const EdgeContext&, double v) { return v == kValueDisable || v >= 0.0; }},
    {0x10200, &EdgeContext::chain_approximation, kValueDisable,
     [](const EdgeContext&, double v) {
       // PrepareCalculation turns the approximation on for 128, in pixel units, and for 2175, in
       // world units.
       static const double kValues[] = {kValueDisable, 128.0, 2175.0, 129.0};
       return OneOf(v, kValues);
     }},
};

// Null is no error here: Dispatch then looks in the engine table.
const ContextSetting* FindContextSetting(uint64_t type) {
  for (const ContextSetting& s : kContextSettings)
    if (s.code == type) return &s;
  return nullptr;
}

// ---- Engine settings: the present engine code in the control's scale, and back ----

struct EngineSetting {
  // Must not repeat a code of the context table, which is searched first and would hide this row.
  uint64_t code;
  double (*read)(const EdgeContext&);   // the engine's present code in the control's scale
  void (*write)(EdgeContext&, double);  // an accepted value (never Z_DEFAULT) into the engine
  bool (*accepts)(const EdgeContext&, double);
  // A function and not a constant, because a default may depend on the kind: magnitude type 10
  // gives 4000 for a crest and 4001 for a contour.
  double (*default_value)(const EdgeContext&);
};

// Dereferences without a test; Dispatch turns away a context without an engine before it looks up
// any setting. The reference is mutable even from a const context, as the pointer's constness does
// not extend to the engine.
ExtractionEngine& Engine(const EdgeContext& c) { return *c.engine; }
// Unchecked downcast, valid for a crest context only. Dispatch turns contours away from controls 4
// and 28, and the derivative functions test the kind first.
CrestExtractionEngine& Crest(const EdgeContext& c) { return static_cast<CrestExtractionEngine&>(*c.engine); }

double FlagValue(bool on) { return on ? kValueEnable : kValueDisable; }

// Has to agree with FilterIndexOfType: the store compares a new value with what is read back here,
// so a mismatch would make setting the same filter again count as a change.
double FilterTypeOfIndex(int32_t index) {
  switch (index) {
    case kFilterShen: return 2050.0;
    case kFilterShenKernel: return 2.0;
    case kFilterDeriche: return static_cast<double>(0x90000A);
    case kFilterDericheKernel: return 2053.0;
    case kFilterSobel: return static_cast<double>(0x900007);
    case kFilterPrewitt: return static_cast<double>(0x900008);
    case kFilterFreiChen: return static_cast<double>(0x900009);
    default: return 0.0;  // indices without a filter-type value
  }
}

// Expects a value that AcceptsFilterType has passed. 2050 has no case of its own and gets
// kFilterShen from the default.
int32_t FilterIndexOfType(double type) {
  switch (static_cast<int64_t>(type)) {
    case 2: return kFilterShenKernel;
    case 0x90000A: return kFilterDeriche;
    case 2053: return kFilterDericheKernel;
    case 0x900007: return kFilterSobel;
    case 0x900008: return kFilterPrewitt;
    case 0x900009: return kFilterFreiChen;
    default: return kFilterShen;
  }
}

// Infinity and NaN are refused first, since FilterIndexOfType casts to an integer. A crest takes
// three of the seven contour types.
bool AcceptsFilterType(const EdgeContext& c, double v) {
  if (!std::isfinite(v)) return false;
  const double t = IntegerPart(v);
  static const double kContour[] = {2050.0, 0x90000A, 0x900007, 0x900008, 0x900009, 2.0, 2053.0};
  static const double kCrest[] = {2050.0, 0x90000A, 2.0};
  return IsCrest(c) ? OneOf(t, kCrest) : OneOf(t, kContour);
}

// Enabled only if each derivative image of the kind is kept, so a mixed state reads as disabled.
bool SaveDerivativesFlag(const EdgeContext& c) {
  if (IsCrest(c)) {
    const auto& e = Crest(c);
    return e.images[kCrestXX].keep && e.images[kCrestYY].keep && e.images[kCrestXY].keep;
  }
  const auto& e = static_cast<const ContourExtractionEngine&>(*c.engine);
  return e.images[kContourX].keep && e.images[kContourY].keep;
}

// Sets the flags of a kind together. ReExtractFromKeptImages asks for these images besides
// magnitude and angle, and fails with 8 when one was not kept.
void SetSaveDerivatives(EdgeContext& c, bool keep) {
  if (IsCrest(c)) {
    auto& e = Crest(c);
    e.images[kCrestXX].keep = e.images[kCrestYY].keep = e.images[kCrestXY].keep = keep;
    return;
  }
  auto& e = static_cast<ContourExtractionEngine&>(*c.engine);
  e.images[kContourX].keep = e.images[kContourY].keep = keep;
}

// For modes 1 to 4 the engine counts the other way, its code being 4 minus the mode: mode 3 is
// code 1. Disable is code 4, and modes 11 and 21 are codes 6 and 5, outside that rule.
double ThresholdModeOfCode(int32_t code) {
  switch (code) {
    case 4: return kValueDisable;
    case 3: return 1.0;
    case 2: return 2.0;
    case 1: return 3.0;
    case 0: return 4.0;
    case 6: return 11.0;
    case 5: return 21.0;
    default: return 0.0;
  }
}

// Only values that control 33 accepts arrive here, so the default case is reached by 21 alone.
int32_t ThresholdCodeOfMode(double v) {
  if (v == kValueDisable) return 4;
  switch (static_cast<int>(v)) {
    case 1: return 3;
    case 2: return 2;
    case 3: return 1;
    case 4: return 0;
    case 11: return 6;
    default: return 5;  // 21, user defined
  }
}

// Threshold level, the write-only view of the threshold mode code.
double ThresholdLevelOfCode(int32_t code) {
  // Levels 2, 3 and 4 are codes 1, 2 and 3, and level 12 is code 6. Level 111 and mode 33 share
  // one engine field but are listed separately: after level 3 the engine holds code 2, while a
  // read of 33 still answers Z_DEFAULT unless 33 was set itself.
  switch (code) {
    case 1: return 2.0;
    case 2: return 3.0;
    case 3: return 4.0;
    case 6: return 12.0;
    default: return 0.0;  // no accepted level equals it
  }
}

// Only 2, 3, 4 and 12 are accepted, so the default case stands for level 2.
int32_t ThresholdCodeOfLevel(double v) {
  switch (static_cast<int>(v)) {
    case 3: return 2;
    case 4: return 3;
    case 12: return 6;
    default: return 1;  // 2
  }
}

// Each row translates between the control's values and the engine's codes. StoreControlValue
// detects a change by comparing what read returns with the new value, so the two mappings of a row
// have to agree.
const EngineSetting kEngineSettings[] = {
    {4,
     [](const EdgeContext& c) {
       // 256 is polarity 1, 128 is -1 and any is 0. The default of 256 thus puts the engine at 1,
       // which SetEdgeType in the driver turns into 0.
       const int32_t p = Crest(c).crest_polarity_code;
       return p == 1 ? 256.0 : p == -1 ? 128.0 : kValueAny;
     },
     [](EdgeContext& c, double v) { Crest(c).crest_polarity_code = v == 256.0   ? 1
                                                                   : v == 128.0 ? -1
                                                                                : 0; },
     [](const EdgeContext&, double v) { return v == 256.0 || v == 128.0 || v == kValueAny; },
     [](const EdgeContext&) { return 256.0; }},
    {10, [](const EdgeContext& c) { return Engine(c).magnitude_type == 1 ? 4001.0 : 4000.0; },
     [](EdgeContext& c, double v) { Engine(c).magnitude_type = v == 4001.0 ? 1 : 0; },
     [](const EdgeContext&, double v) { return v == 4000.0 || v == 4001.0; },
     [](const EdgeContext& c) { return IsCrest(c) ? 4000.0 : 4001.0; }},
    {11, [](const EdgeContext& c) { return FlagValue(SaveDerivativesFlag(c)); },
     [](EdgeContext& c, double v) { SetSaveDerivatives(c, v == kValueEnable); },
     [](const EdgeContext&, double v) { return IsEnableDisable(v); }, [](const EdgeContext&) { return kValueDisable; }},
    {28, [](const EdgeContext& c) { return FlagValue(Crest(c).auxiliary_output_enabled); },
     [](EdgeContext& c, double v) { Crest(c).auxiliary_output_enabled = v == kValueEnable; },
     [](const EdgeContext&, double v) { return IsEnableDisable(v); }, [](const EdgeContext&) { return kValueDisable; }},
    {33, [](const EdgeContext& c) { return ThresholdModeOfCode(Engine(c).threshold_mode_code); },
     [](EdgeContext& c, double v) { Engine(c).threshold_mode_code = ThresholdCodeOfMode(v); },
     [](const EdgeContext&, double v) {
       // Must list the modes ThresholdCodeOfMode knows; a value added only here would silently
       // become code 5.
       static const double kValues[] = {kValueDisable, 1.0, 2.0, 3.0, 4.0, 11.0, 21.0};
       return OneOf(v, kValues);
     },
     [](const EdgeContext&) { return 3.0; }},
    {53, [](const EdgeContext& c) { return static_cast<double>(Engine(c).border_mode); },
     [](EdgeContext& c, double v) { Engine(c).border_mode = static_cast<int64_t>(v); },
     [](const EdgeContext&, double v) {
       static const double kValues[] = {kValueDisable, 0x1000061, 0x1000060, 0x1000059};
       return OneOf(v, kValues);
     },
     [](const EdgeContext&) { return static_cast<double>(0x1000061); }},
    {54, [](const EdgeContext& c) { return Engine(c).border_value; },
     [](EdgeContext& c, double v) { Engine(c).border_value = v; },
     [](const EdgeContext&, double v) { return !std::isnan(v); },
     [](const EdgeContext&) { return 0.0; }},
    {106,
     [](const EdgeContext& c) {
       // Disable, 1, 3 and 4 are codes 0 to 3. There is no value 2, so values and codes part after
       // 1.
       const int32_t code = Engine(c).subpixel_accuracy_code;
       return code == 0 ? kValueDisable : code == 1 ? 1.0 : code == 2 ? 3.0 : 4.0;
     },
     [](EdgeContext& c, double v) {
       Engine(c).subpixel_accuracy_code = v == kValueDisable ? 0 : v == 1.0 ? 1 : v == 3.0 ? 2 : 3;
     },
     [](const EdgeContext&, double v) {
       static const double kValues[] = {kValueDisable, 1.0, 3.0, 4.0};
       return OneOf(v, kValues);
     },
     [](const EdgeContext&) { return 3.0; }},
    {108, [](const EdgeContext& c) { return Engine(c).smoothness; },
     [](EdgeContext& c, double v) { Engine(c).smoothness = v; },
     [](const EdgeContext&, double v) { return InRange(v, 0.0, 100.0); }, [](const EdgeContext&) { return 50.0; }},
    {109,
     [](const EdgeContext& c) {
       // The engine's 0 stands for 444, which is even and so never equals one of the odd limits.
       const int64_t l = Engine(c).kernel_size_limit;
       return l == 0 ? 444.0 : static_cast<double>(l);
     },
     // The accepted values below 2^53 are the only odd ones, so the integer part fits.
     [](EdgeContext& c, double v) {
       Engine(c).kernel_size_limit = v == 444.0 ? 0 : static_cast<int64_t>(IntegerPart(v));
     },
     [](const EdgeContext&, double v) { return AcceptsKernelSizeLimit(v); }, [](const EdgeContext&) { return 444.0; }},
    {122, [](const EdgeContext& c) { return Engine(c).filter_mode == 1 ? 262144.0 : 4194304.0; },
     [](EdgeContext& c, double v) { Engine(c).filter_mode = v == 262144.0 ? 1 : 0; },
     [](const EdgeContext&, double v) { return v == 262144.0 || v == 4194304.0; },
     [](const EdgeContext&) { return 262144.0; }},
    {368, [](const EdgeContext& c) { return static_cast<double>(Engine(c).data_bit_depth); },
     [](EdgeContext& c, double v) { Engine(c).data_bit_depth = static_cast<int64_t>(v); },
     [](const EdgeContext&, double v) { return v == 8.0 || v == 16.0 || v == 32.0; },
     [](const EdgeContext&) { return 8.0; }},
    {888, [](const EdgeContext& c) { return FlagValue(Engine(c).chain_all_neighbours == 1); },
     [](EdgeContext& c, double v) { Engine(c).chain_all_neighbours = v == kValueEnable ? 1 : 0; },
     [](const EdgeContext&, double v) { return IsEnableDisable(v); }, [](const EdgeContext&) { return kValueDisable; }},
    {1046, [](const EdgeContext& c) { return FilterTypeOfIndex(Engine(c).filter_index); },
     [](EdgeContext& c, double v) { Engine(c).SetFilterIndex(FilterIndexOfType(v)); }, AcceptsFilterType,
     [](const EdgeContext&) { return 2050.0; }},
    {1111, [](const EdgeContext& c) { return static_cast<double>(Engine(c).chaining_method) + 1.0; },
     [](EdgeContext& c, double v) { Engine(c).chaining_method = static_cast<int32_t>(v) - 1; },
     [](const EdgeContext&, double v) {
       // The control counts methods from 1 and the engine from 0, so 1 to 8 are stored as 0 to 7.
       static const double kValues[] = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0};
       return OneOf(v, kValues);
     },
     [](const EdgeContext&) { return 1.0; }},
    {3000,
     [](const EdgeContext& c) {
       // 31, 25 and 20 are codes 0, 1 and 2. The driver records the code and compares it to choose
       // between re-extraction and post-processing.
       const int32_t t = Engine(c).threshold_type_code;
       return t == 0 ? 31.0 : t == 1 ? 25.0 : 20.0;
     },
     [](EdgeContext& c, double v) { Engine(c).threshold_type_code = v == 31.0   ? 0
                                                                    : v == 25.0 ? 1
                                                                                : 2; },
     [](const EdgeContext&, double v) { return v == 31.0 || v == 20.0 || v == 25.0; },
     [](const EdgeContext&) { return 31.0; }},
    {3001, [](const EdgeContext& c) { return Engine(c).user_low_threshold; },
     [](EdgeContext& c, double v) { Engine(c).user_low_threshold = v; },
     [](const EdgeContext&, double v) { return !std::isnan(v); }, [](const EdgeContext&) { return 0.0; }},
    {3002, [](const EdgeContext& c) { return Engine(c).user_high_threshold; },
     [](EdgeContext& c, double v) { Engine(c).user_high_threshold = v; },
     [](const EdgeContext&, double v) { return !std::isnan(v); }, [](const EdgeContext&) { return 0.0; }},
    {4096,
     [](const EdgeContext& c) {
       // Disable, 1 and 3 are codes 0, 1 and 3; code 2 is not written by this control.
       const int32_t a = Engine(c).angle_accuracy_code;
       return a == 0 ? kValueDisable : a == 1 ? 1.0 : 3.0;
     },
     [](EdgeContext& c, double v) { Engine(c).angle_accuracy_code = v == kValueDisable ? 0
                                                                    : v == 1.0         ? 1
                                                                                       : 3; },
     // A crest context accepts no value at all.
     [](const EdgeContext& c, double v) { return !IsCrest(c) && (v == kValueDisable || v == 1.0 || v == 3.0); },
     [](const EdgeContext&) { return 3.0; }},
    {111, [](const EdgeContext& c) { return ThresholdLevelOfCode(Engine(c).threshold_mode_code); },
     [](EdgeContext& c, double v) { Engine(c).threshold_mode_code = ThresholdCodeOfLevel(v); },
     [](const EdgeContext&, double v) { return v == 2.0 || v == 3.0 || v == 4.0 || v == 12.0; },
     [](const EdgeContext&) { return 2.0; }},
};

const EngineSetting* FindEngineSetting(uint64_t type) {
  for (const EngineSetting& s : kEngineSettings)
    if (s.code == type) return &s;
  return nullptr;
}

// Has to match the cases of AnswerInquiry. A type listed here but not handled there would be
// reported as done without a real answer.
bool IsInquiry(uint64_t type) {
  switch (type) {
    case 29:
    case 30:
    case 162:
    case 301:
    case 1049:
    case 1101:
    case 5010:
    case 5061: return true;
    default: return false;
  }
}

bool IsSet(int64_t mode) { return mode == kModeSet; }

// ---- The shapes of the dispatch ----

// A context field: validate, store, count the change.
int AccessContextSetting(EdgeContext& c, const ContextSetting& s, double& value, int64_t mode) {
  // Z_DEFAULT is valid for each context setting, whatever accepts says. The field itself goes to
  // the store by reference, so no write-back is needed.
  const bool valid = value == kValueDefault || s.accepts(c, value);
  const int status = StoreControlValue(c.*s.field, value, valid, c.explicit_set, mode, s.code, s.default_value);
  if (status == kExchangeChanged) ++c.change_counter;
  return status;
}

// An engine field: the store works on the engine's present code in the control's
// scale; a change is written back into the engine.
int AccessEngineSetting(EdgeContext& c, const EngineSetting& s, double& value, int64_t mode) {
  // Truncated before the store compares: otherwise 2050.7 set twice would differ from the 2050
  // read back and count as a change each time.
  if (s.code == 1046 && std::isfinite(value)) value = IntegerPart(value);
  // A crest context takes no angle accuracy at all, not even its default.
  const bool takes_default = !(s.code == 4096 && IsCrest(c));
  const bool valid = (value == kValueDefault && takes_default) || s.accepts(c, value);
  // A working copy, so the engine changes only through write. On a reset the store has already
  // replaced Z_DEFAULT in value with the real default, and that is what write receives.
  double stored = s.read(c);
  const int status = StoreControlValue(stored, value, valid, c.explicit_set, mode, s.code, s.default_value(c));
  if (status == kExchangeChanged) {
    s.write(c, value);
    ++c.change_counter;
  }
  return status;
}

// Scale 58 sets both scales; it reads scale X when the two agree, else -1.0.
int AccessExtractionScale(EdgeContext& c, double& value, int64_t mode) {
  const bool valid = value == kValueDefault || value > 0.0;
  // Accepted scales are above 0, so -1.0 equals none of them and a number set while the axes
  // differ counts as a change. With x at 2 and y at 3, setting 58 to 2 puts both at 2.
  double stored = c.scale_x == c.scale_y ? c.scale_x : -1.0;
  // Noted before the store, which overwrites Z_DEFAULT in value with 1.0.
  const bool reset = value == kValueDefault;
  const int status = StoreControlValue(stored, value, valid, c.explicit_set, mode, 58, 1.0);
  if (status == kExchangeChanged) {
    c.scale_x = c.scale_y = value;
    // The two scales it set read as set too (and as defaults again after a reset).
    for (const uint64_t axis : {uint64_t{94}, uint64_t{95}}) {
      const auto found = std::find(c.explicit_set.begin(), c.explicit_set.end(), axis);
      const bool listed = found != c.explicit_set.end();
      if (reset) {
        if (listed) c.explicit_set.erase(found);
      } else if (!listed) {
        c.explicit_set.push_back(axis);
      }
    }
    ++c.change_counter;
  }
  return status;
}

// Feature 1 is the one enabled by default. IsFeatureEnableValue holds the same rule and must
// change along with this.
double FeatureDefault(int64_t code) { return code == 1 ? kValueEnable : kValueDisable; }

// The common value of the enable fields of the codes, else Z_DEFAULT.
template <typename Codes>
double CommonValue(const EdgeContext& c, const Codes& codes) {
  // The list must not be empty, as its first entry is read untested. With 6, 7 and 8 enabled and 9
  // disabled, group 257 gets Z_DEFAULT, which in a group field means mixed.
  const double first = c.FeatureEnable(*std::begin(codes));
  for (int64_t code : codes)
    if (c.FeatureEnable(code) != first) return kValueDefault;
  return first;
}

// Groups whose two members refresh the group inline.
int64_t PairGroupOf(int64_t code, int64_t* other) {
  // A row is a group followed by its two members: for 75 the answer is 207, with 132 as the other
  // member. Nothing is written to other when 0 is returned.
  static const int64_t kPairs[][3] = {{259, 34, 35}, {207, 75, 132}, {69, 72, 5}, {1026, 13312, 17408}};
  for (const auto& p : kPairs) {
    if (code == p[1]) {
      *other = p[2];
      return p[0];
    }
    if (code == p[2]) {
      *other = p[1];
      return p[0];
    }
  }
  return 0;
}

// Stores one feature and, in set mode only, brings the value of its group in line with the
// members.
int AccessFeatureEnable(EdgeContext& c, int64_t code, double& value, int64_t mode) {
  const bool valid = IsEnableDisable(value) || value == kValueDefault;
  const int status = StoreControlValue(c.FeatureEnable(code), value, valid, c.explicit_set, mode,
                                       static_cast<uint64_t>(code), FeatureDefault(code));
  if (status == kExchangeChanged) ++c.change_counter;
  if (!IsSet(mode)) return status;
  int64_t other = 0;
  // Enabling 34 while 35 is disabled makes group 259 Z_DEFAULT; enabling 35 as well makes it
  // enabled.
  if (const int64_t group = PairGroupOf(code, &other); group != 0) {
    const double own = c.FeatureEnable(code);
    c.FeatureEnable(group) = own == c.FeatureEnable(other) ? own : kValueDefault;
  } else if (code == 6 || code == 7 || code == 8 || code == 9) {
    RefreshGroupValue(c, 257);
  } else if (code == 21 || code == 22 || code == 23 || code == 24) {
    RefreshGroupValue(c, 258);
  }
  return status;
}

// Stores the value under the group's own type and then under each member, so the members read as
// set themselves. However many members change, the counter rises once.
int AccessFeatureGroup(EdgeContext& c, int64_t group, double& value, int64_t mode) {
  if (mode == kModeGet) return kExchangeWriteOnly;
  const bool all = group == kGroupAllFeatures;
  double& group_value = all ? c.all_features_value : c.FeatureEnable(group);
  const bool valid = IsEnableDisable(value) || value == kValueDefault;
  // The members take the value as given; the group's own store may replace Z_DEFAULT.
  const double given = value;
  int status = StoreControlValue(group_value, value, valid, c.explicit_set, mode, static_cast<uint64_t>(group),
                                 all ? kValueDefault : kValueDisable);
  if (!IsSet(mode) || !valid) return status;
  for (int64_t member : FeatureGroupMembers(group)) {
    // A fresh copy for each member, because the store replaces Z_DEFAULT with that member's own
    // default, which can differ.
    double member_value = given;
    if (StoreControlValue(c.FeatureEnable(member), member_value, true, c.explicit_set, kModeSet,
                          static_cast<uint64_t>(member), FeatureDefault(member)) == kExchangeChanged)
      status = kExchangeChanged;
  }
  if (all) {
    // The members were stored without passing through AccessFeatureEnable, so the values of the
    // smaller groups have to be worked out again here.
    for (int64_t g : {259, 207, 97, 25, 1026, 258, 80, 69, 257}) RefreshGroupValue(c, g);
    if (given == kValueDisable) {
      // No feature is enabled any more, so none may remain a sort key.
      c.sort_codes.fill(0);
    } else if (given == kValueDefault) {
      for (int64_t& key : c.sort_codes) {
        if (key == 0) continue;
        double default_value = 0.0;
        // The bare code has no width or key bits, so the default comes back as a double and the
        // sort keys are left alone. Feature 1 can stay a key after a reset, because its default is
        // enabled.
        AccessContextValue(c, static_cast<uint64_t>(key), &default_value, kModeDefault);
        if (default_value == kValueDisable) key = 0;
      }
    }
    c.all_features_value = given;
  } else {
    // Members that are reset or disabled leave the sort keys; enabling a group keeps them.
    if (given == kValueDefault || given == kValueDisable)
      for (int64_t member : FeatureGroupMembers(group)) DropSortKey(c, member);
    // A reset group is stored as disabled, since Z_DEFAULT in this field would say that the
    // members differ.
    group_value = given == kValueDefault ? kValueDisable : given;
  }
  if (status == kExchangeChanged) ++c.change_counter;
  return status;
}

// Answer of an inquiry in a mode other than set.
void AnswerInquiry(EdgeContext& c, uint64_t type, double& value, int64_t mode) {
  // May be null, because Dispatch answers inquiries before it tests for an engine; the cases that
  // need one answer 0 without it.
  ExtractionEngine* engine = c.engine.get();
  const bool has_kind = c.kind == kContourKind || c.kind == kCrestKind;
  switch (type) {
    case 29: value = static_cast<double>(engine && engine->mask_buffer ? InquireMaskSize(*engine, 1536) : 0); return;
    case 30: value = static_cast<double>(engine && engine->mask_buffer ? InquireMaskSize(*engine, 1537) : 0); return;
    case 162: value = static_cast<double>(c.kind); return;
    case 301: {
      if (!has_kind || !engine) {
        value = 0.0;
        return;
      }
      // Asking writes to the engine: its data mode is first taken from the context, so the answer
      // follows the present float mode and not that of the last calculation.
      engine->requested_data_mode = c.float_mode == kValueEnable ? 2 : 1;
      // Both dimensions are written to this one variable, so a single side is answered.
      int64_t side = 0;
      if (c.kind == kCrestKind)
        InquireCrestKernelSize(static_cast<CrestExtractionEngine&>(*engine), &side, &side);
      else
        InquireContourKernelSize(static_cast<ContourExtractionEngine&>(*engine), &side, &side);
      value = static_cast<double>(static_cast<uint64_t>(side));
      return;
    }
    case 1049: {
      if (!has_kind || !engine) {
        value = 0.0;
        return;
      }
      const bool float_flag = c.float_mode == kValueEnable;
      engine->requested_data_mode = float_flag ? 2 : 1;
      // Set again after the gain inquiry, so that the engine ends on the filter it began with.
      const int32_t index = engine->filter_index;
      value = c.kind == kCrestKind
                  ? InquireCrestFilterGain(static_cast<CrestExtractionEngine&>(*engine), float_flag)
                  : InquireContourFilterGain(static_cast<ContourExtractionEngine&>(*engine), float_flag);
      engine->SetFilterIndex(index);
      return;
    }
    default: break;
  }
  // The last three answer in get mode only.
  if (mode != kModeGet) return;
  switch (type) {
    case 1101: value = static_cast<double>(c.system); return;
    case 5010: value = static_cast<double>(c.change_counter); return;
    case 5061: value = static_cast<double>(c.SaveToStream(nullptr, 5061, 10.5)); return;
    default: return;
  }
}

int Dispatch(EdgeContext& c, uint64_t type, int k, bool descending, double& value, int64_t mode, bool* write_back) {
  if (type == 0) {
    if (k == 0) return kExchangeNotSupported;
    const uint8_t wanted = descending ? 0 : 1;
    // Type 0 with a key number asks which feature holds that sort key. The code is given only if
    // the direction asked for matches the stored one, 0 for descending and 1 for ascending. Keys
    // count from 1, the arrays from 0.
    value = c.sort_directions[k - 1] == wanted ? static_cast<double>(c.sort_codes[k - 1]) : 0.0;
    return kExchangeDone;
  }
  if (IsInquiry(type)) {
    // The caller's value stays untouched, and AccessContextValue returns before it recomputes the
    // all-features value.
    if (IsSet(mode) || mode == kModeCheck) {
      *write_back = false;
      return kExchangeReadOnly;
    }
    AnswerInquiry(c, type, value, mode);
    return kExchangeDone;
  }
  // From here on an engine is required, even for settings that live in the context.
  if (!c.engine) return kExchangeNotSupported;
  if (IsFeatureCode(type)) return AccessFeatureEnable(c, static_cast<int64_t>(type), value, mode);
  if (IsFeatureGroup(type)) return AccessFeatureGroup(c, static_cast<int64_t>(type), value, mode);
  if (type == 58) return AccessExtractionScale(c, value, mode);
  if (const ContextSetting* s = FindContextSetting(type)) return AccessContextSetting(c, *s, value, mode);
  if (const EngineSetting* s = FindEngineSetting(type)) {
    // The rows of 4 and 28 cast to the crest engine, so a contour has to be turned away before
    // they are used.
    if (type == 4 && !IsCrest(c)) return kExchangeNotSupported;
    if (type == 28 && !IsCrest(c)) return mode == kModeSupported ? kExchangeNotSupported : kExchangeNotAllowed;
    if (type == 111 && mode == kModeGet) return kExchangeWriteOnly;
    return AccessEngineSetting(c, *s, value, mode);
  }
  return kExchangeNotSupported;
}

}  // namespace

bool EdgeContext::OnExplicitSetList(uint64_t type) const {
  return std::find(explicit_set.begin(), explicit_set.end(), type) != explicit_set.end();
}

// Only a type on the explicit-set list counts as set, so an unlisted control reads as Z_DEFAULT
// whatever stored holds. value is an output too: after a reset it holds the default that replaced
// Z_DEFAULT.
int StoreControlValue(double& stored, double& value, bool valid, std::vector<uint64_t>& explicit_set, int64_t mode,
                      uint64_t type, double default_value) {
  // Bits 0x80 and 0x02 ask for validation, and a refusal comes before anything is changed.
  if ((mode & 0x82) != 0 && !valid) return kExchangeBadValue;
  const auto found = std::find(explicit_set.begin(), explicit_set.end(), type);
  const bool listed = found != explicit_set.end();
  if (mode == kModeGet) {
    value = listed ? stored : kValueDefault;
    return kExchangeDone;
  }
  if (mode == kModeDefault) {
    value = default_value;
    return kExchangeDone;
  }
  // Nothing is stored without bit 0x80; bit 0 then decides between done and not allowed.
  if ((mode & 0x80) == 0) return (mode & 1) != 0 ? kExchangeDone : kExchangeNotAllowed;
  // Resetting a control that was not set is no change. A listed one leaves the list, which counts
  // as a change even if its number equals the default.
  if (value == kValueDefault) {
    if (!listed) return kExchangeDone;
    explicit_set.erase(found);
    stored = value = default_value;
    return kExchangeChanged;
  }
  // The first set is a change even when the number is already stored, because reads now answer it
  // instead of Z_DEFAULT.
  if (!listed) {
    explicit_set.push_back(type);
    stored = value;
    return kExchangeChanged;
  }
  if (value == stored) return kExchangeDone;
  stored = value;
  return kExchangeChanged;
}

// Tells whether storing the value leaves the feature enabled. Called with the enable value, it
// only tests that the type is a feature code.
bool IsFeatureEnableValue(uint64_t type, double value) {
  if (!IsFeatureCode(type)) return false;
  return value == kValueEnable || (value == kValueDefault && type == 1);
}

// 0 marks a free key. Its direction can stay, since a free key answers 0 whichever direction is
// asked for.
void DropSortKey(EdgeContext& context, int64_t feature_code) {
  for (int64_t& key : context.sort_codes)
    if (key == feature_code) key = 0;
}

// Writes the field directly, so neither the explicit-set list nor the change counter moves.
void RefreshGroupValue(EdgeContext& context, int64_t group) {
  context.FeatureEnable(group) = CommonValue(context, FeatureGroupMembers(group));
}

int AccessContextValue(EdgeContext& context, uint64_t request_type, void* value_address, int64_t mode) {
  const ValueWidth width = DecodeWidth(request_type);
  // Bits 25 and 26 hold the sort key, bit 27 the descending flag, and the mask removes these and
  // all bits above 31. Request 0x300A000001 is thus an int32 value for feature 1 as first key,
  // descending.
  const int k = static_cast<int>((request_type >> 25) & 3);
  const bool descending = (request_type & 0x8000000) != 0;
  const uint64_t type = request_type & 0xF1FFFFFFULL;
  // In get mode the caller's memory is not read, so it may be uninitialised.
  double value = (mode == kModeGet || value_address == nullptr) ? 0.0 : ReadValue(value_address, width);

  if (IsSet(mode)) {
    if (k != 0) {
      // Only a feature can be a sort key, so key bits on another type refuse the set before
      // anything is changed.
      if (!IsFeatureEnableValue(type, kValueEnable)) return kExchangeBadValue;
      // The key moves before the feature's own store; a refused value has still
      // dropped the feature from the keys.
      DropSortKey(context, static_cast<int64_t>(type));
      if (IsFeatureEnableValue(type, value)) {
        context.sort_codes[k - 1] = static_cast<int64_t>(type);
        context.sort_directions[k - 1] = descending ? 0 : 1;
      }
    } else {
      // A set without key bits takes the feature out of the sort keys, so a key has to be named
      // again each time its feature is set.
      DropSortKey(context, static_cast<int64_t>(type));
    }
  }

  bool write_back = true;
  int status = Dispatch(context, type, k, descending, value, mode, &write_back);
  if (!write_back) return status;
  // Type 0 is spared, because with a key number it is the question about that key.
  if (mode == kModeSupported && k != 0 && type != 0 && !IsFeatureCode(type)) status = kExchangeNotSupported;
  if (value_address != nullptr) WriteValue(value_address, width, value);

  static const int64_t kAllFeaturesFields[] = {1,  3072, 8192, 52,   76, 50,  77,   55,  57,  15,  17, 14,
                                               16, 18,   27,   1024, 20, 259, 1026, 207, 257, 258, 69};
  // A mixed group already holds Z_DEFAULT in its field, so one such group is enough to make the
  // all-features value Z_DEFAULT too.
  const double common = CommonValue(context, kAllFeaturesFields);
  const double unreached = context.feature_enables[kFirstUnreachedFeatureField];
  context.all_features_value = common == unreached ? common : kValueDefault;
  return status;
}

// The request goes on whole, with its width, key and direction bits, which AccessContextValue
// takes apart.
int EdgeContext::Exchange(uint64_t request_type, void* value, int64_t mode) {
  return AccessContextValue(*this, request_type, value, mode);
}
