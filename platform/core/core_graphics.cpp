// Core stand-in: graphics contexts, graphic lists, calibrations and the calibration service.
#include <cmath>

#include "platform/core/core_state.h"

namespace zav_core {
namespace {

// Gives ZavGraphicsInquire its answer for an item never set on a context. Factors, scales and
// thickness start at 1, so they change nothing when multiplied in. The whole color and its three
// parts must agree: 0xFFFFFF splits into 255, 255 and 255.
double DefaultGraphicsItem(int64_t item) {
  switch (item) {
    case ZAV_GC_TEXT_FACTOR_X:
    case ZAV_GC_TEXT_FACTOR_Y:
    case ZAV_GC_SCALE_X:
    case ZAV_GC_SCALE_Y:
    case ZAV_GC_LINE_THICKNESS: return 1.0;
    case ZAV_GC_COLOR: return static_cast<double>(0xFFFFFF);
    case ZAV_GC_COLOR_R:
    case ZAV_GC_COLOR_G:
    case ZAV_GC_COLOR_B: return 255.0;
    default: return 0.0;
  }
}

// Null means either that the identifier names nothing or that its entry holds no graphics context.
// The pointer belongs to the registry, so callers hold the lock while they use it and drop it
// before the entry is erased.
GraphicsContext* GraphicsEntry(CoreState& s, ZavId id) {
  RegistryEntry* e = FindEntry(s, id);
  return e == nullptr ? nullptr : e->graphics.get();
}

GraphicList* ListEntry(CoreState& s, ZavId id) {
  RegistryEntry* e = FindEntry(s, id);
  return e == nullptr ? nullptr : e->list.get();
}

Calibration* CalibrationEntry(CoreState& s, ZavId id) {
  RegistryEntry* e = FindEntry(s, id);
  return e == nullptr ? nullptr : e->calibration.get();
}

// The calibration an object carries (a calibration carries itself), 0 when none.
ZavId CalibrationIdOf(CoreState& s, ZavId object) {
  // A calibration answers for itself before the links are looked at, so a link stored under its
  // own identifier has no effect here.
  if (CalibrationEntry(s, object) != nullptr) return object;
  auto it = s.calibrationOf.find(object);
  // A link to a calibration that is no longer registered counts as none.
  if (it == s.calibrationOf.end() || CalibrationEntry(s, it->second) == nullptr) return 0;
  return it->second;
}

bool IsSystemId(CoreState& s, ZavId id) {
  RegistryEntry* e = FindEntry(s, id);
  return e != nullptr && e->type == ZAV_TYPE_SYSTEM;
}

}  // namespace

// Copies the six coefficients out under the lock, so the caller keeps no pointer into the
// registry. On false the caller's matrix is left as it was.
bool CalibrationMatrix(ZavId object, double matrix[6]) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  Calibration* c = CalibrationEntry(s, CalibrationIdOf(s, object));
  if (c == nullptr) return false;
  for (int i = 0; i < 6; ++i) matrix[i] = c->matrix[i];
  return true;
}

}  // namespace zav_core

using namespace zav_core;

extern "C" {

ZAV_EXPORT ZavId ZavGraphicsAlloc(ZavId system) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  if (!IsSystemId(s, system)) {
    ReportInvalid(L"ZavGraphicsAlloc", L"Invalid system identifier.");
    return 0;
  }
  // The type tag and the payload go in together: the lookups here test the payload pointer, while
  // the identifier check of call records compares the tag.
  RegistryEntry entry;
  entry.type = ZAV_TYPE_GRAPHICS;
  entry.graphics = std::make_unique<GraphicsContext>();
  return AddEntry(s, std::move(entry));
}

ZAV_EXPORT void ZavGraphicsFree(ZavId graphics) {
  // The default context is left alone before any lookup, so freeing it is a silent no-op rather
  // than a reported error.
  if (graphics == ZAV_DEFAULT_GRAPHICS) return;
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  if (GraphicsEntry(s, graphics) == nullptr) {
    ReportInvalid(L"ZavGraphicsFree", L"Invalid graphics context identifier.");
    return;
  }
  s.registry.erase(graphics);
}

ZAV_EXPORT void ZavGraphicsControl(ZavId graphics, int64_t item, double value) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  GraphicsContext* gc = GraphicsEntry(s, graphics);
  if (gc == nullptr) {
    ReportInvalid(L"ZavGraphicsControl", L"Invalid graphics context identifier.");
    return;
  }
  // Any item number and any value is kept as given, so an inquiry returns exactly what was set,
  // even for an item without a default of its own.
  gc->items[item] = value;
  // Only a finite color from 0 to 0xFFFFFF is split, because converting NaN or a huge double to an
  // integer is undefined. For other values the three parts keep what they had.
  if (item == ZAV_GC_COLOR && std::isfinite(value) && value >= 0.0 && value <= 16777215.0) {
    // Red sits in the lowest byte: 33023 is 0x0080FF, which gives red 255, green 128 and blue 0. A
    // fraction is cut off first.
    const auto rgb = static_cast<int64_t>(value);
    gc->items[ZAV_GC_COLOR_R] = static_cast<double>(rgb & 0xFF);
    gc->items[ZAV_GC_COLOR_G] = static_cast<double>((rgb >> 8) & 0xFF);
    gc->items[ZAV_GC_COLOR_B] = static_cast<double>((rgb >> 16) & 0xFF);
  }
}

// The value goes out both as the result and through answer, which may be null. An unknown context
// yields 0 without a report.
ZAV_EXPORT double ZavGraphicsInquire(ZavId graphics, int64_t item, double* answer) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  double value = 0.0;
  if (GraphicsContext* gc = GraphicsEntry(s, graphics)) {
    // Looked up with find, since indexing would add the item with value 0 and hide its default
    // from then on.
    auto it = gc->items.find(item);
    value = it == gc->items.end() ? DefaultGraphicsItem(item) : it->second;
  }
  if (answer != nullptr) *answer = value;
  return value;
}

ZAV_EXPORT ZavId ZavGraphicsCopy(ZavId graphics, int64_t /*reserved1*/, int64_t /*reserved2*/, int64_t /*reserved3*/) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  GraphicsContext* gc = GraphicsEntry(s, graphics);
  // The identifier is tested first, so a call with a bad one does not use up a forced copy
  // failure. Neither case is reported.
  if (gc == nullptr || s.failGraphicsCopies.Consume()) return 0;
  RegistryEntry entry;
  entry.type = ZAV_TYPE_GRAPHICS;
  entry.graphics = std::make_unique<GraphicsContext>(*gc);
  return AddEntry(s, std::move(entry));
}

ZAV_EXPORT ZavId ZavGraphicListAlloc(ZavId system) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  if (!IsSystemId(s, system)) {
    ReportInvalid(L"ZavGraphicListAlloc", L"Invalid system identifier.");
    return 0;
  }
  RegistryEntry entry;
  entry.type = ZAV_TYPE_GRAPHIC_LIST;
  entry.list = std::make_unique<GraphicList>();
  return AddEntry(s, std::move(entry));
}

ZAV_EXPORT void ZavGraphicListFree(ZavId list) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  if (ListEntry(s, list) == nullptr) {
    ReportInvalid(L"ZavGraphicListFree", L"Invalid graphic list identifier.");
    return;
  }
  s.registry.erase(list);
}

ZAV_EXPORT int64_t ZavGraphicListCount(ZavId list) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  GraphicList* l = ListEntry(s, list);
  // An unknown list is not reported and looks the same as an empty one.
  return l == nullptr ? 0 : static_cast<int64_t>(l->primitives.size());
}

ZAV_EXPORT int64_t ZavGraphicListGet(ZavId list, int64_t index, ZavGraphicPrimitive* out) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  GraphicList* l = ListEntry(s, list);
  // Indices start at 0, so a list of three takes 0 to 2. On failure out is not written.
  if (l == nullptr || out == nullptr || index < 0 || index >= static_cast<int64_t>(l->primitives.size())) return 0;
  *out = l->primitives[static_cast<size_t>(index)];
  return 1;
}

ZAV_EXPORT int64_t ZavGraphicListRecord(ZavId list, const ZavGraphicPrimitive* primitive) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  GraphicList* l = ListEntry(s, list);
  if (l == nullptr || primitive == nullptr) return 0;
  // The count is clamped in a local copy, which leaves the caller's primitive alone and keeps the
  // recorded count between 0 and ZAV_GRAPHIC_VALUES for readers that loop over the values.
  ZavGraphicPrimitive p = *primitive;
  if (p.valueCount < 0) p.valueCount = 0;
  if (p.valueCount > ZAV_GRAPHIC_VALUES) p.valueCount = ZAV_GRAPHIC_VALUES;
  l->primitives.push_back(p);
  return 1;
}

ZAV_EXPORT int64_t ZavGraphicListCopy(ZavId source, ZavId destination) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  GraphicList* src = ListEntry(s, source);
  GraphicList* dst = ListEntry(s, destination);
  if (src == nullptr || dst == nullptr) return 0;
  // Inserting a vector's own range into itself is undefined, hence the snapshot. A list of three
  // copied onto itself ends up with six and returns 3.
  const std::vector<ZavGraphicPrimitive> copy = src->primitives;  // source may be destination
  dst->primitives.insert(dst->primitives.end(), copy.begin(), copy.end());
  return static_cast<int64_t>(copy.size());
}

ZAV_EXPORT ZavId ZavCalibrationAllocAffine(ZavId system, const double matrix[6]) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  if (!IsSystemId(s, system) || matrix == nullptr) {
    ReportInvalid(L"ZavCalibrationAllocAffine", L"Invalid system or matrix.");
    return 0;
  }
  // Only the 2x2 part at 0, 1, 3 and 4 decides whether the matrix can be inverted; elements 2 and
  // 5 are offsets. For {2, 0, 5, 0, 4, 7} the determinant is 8.
  const double det = matrix[0] * matrix[4] - matrix[1] * matrix[3];
  bool finite = true;
  for (int i = 0; i < 6; ++i) finite = finite && std::isfinite(matrix[i]);
  // The negated comparison also catches a NaN determinant, which finite elements can still produce
  // by overflow. The reciprocal test refuses determinants so small that dividing by them
  // overflows, such as 1e-310.
  if (!finite || !(std::fabs(det) > 0.0) || !std::isfinite(1.0 / det)) {
    ReportInvalid(L"ZavCalibrationAllocAffine", L"The matrix is not invertible.");
    return 0;
  }
  RegistryEntry entry;
  entry.type = ZAV_TYPE_CALIBRATION;
  entry.calibration = std::make_unique<Calibration>();
  for (int i = 0; i < 6; ++i) entry.calibration->matrix[i] = matrix[i];
  return AddEntry(s, std::move(entry));
}

ZAV_EXPORT void ZavCalibrationFree(ZavId calibration) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  if (CalibrationEntry(s, calibration) == nullptr) {
    ReportInvalid(L"ZavCalibrationFree", L"Invalid calibration identifier.");
    return;
  }
  s.registry.erase(calibration);
  // Links to the freed calibration go too, so no object keeps pointing at it. erase returns the
  // next iterator, which keeps the loop valid while it removes.
  for (auto it = s.calibrationOf.begin(); it != s.calibrationOf.end();) {
    it = it->second == calibration ? s.calibrationOf.erase(it) : std::next(it);
  }
}

ZAV_EXPORT int64_t ZavCalibrationAssociate(ZavId calibration, ZavId object) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  // A calibration of 0 is a valid request to unlink, but an object of 0 is refused.
  if (object == 0 || (calibration != 0 && CalibrationEntry(s, calibration) == nullptr)) {
    ReportInvalid(L"ZavCalibrationAssociate", L"Invalid calibration or object identifier.");
    return 0;
  }
  if (calibration == 0) {
    s.calibrationOf.erase(object);
  } else {
    // Replaces an earlier link, so an object has at most one calibration.
    s.calibrationOf[object] = calibration;
  }
  return 1;
}

ZAV_EXPORT ZavId ZavCalibrationOf(ZavId object) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  return CalibrationIdOf(s, object);
}

ZAV_EXPORT int64_t ZavCalibrationService(int64_t operation, ZavId object, const ZavId* images) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  const ZavId first = images != nullptr ? images[0] : 0;
  // Captured before the operation is looked at, so unknown operations are recorded as well.
  Capture(s, s.calibrationCalls, zav_test::CapturedCalibrationCall{operation, object, first});
  switch (operation) {
    case ZAV_CAL_IN_USE:
      // Object 0 asks whether any calibration exists at all, which takes a scan of the registry.
      if (object == 0) {
        for (const auto& [id, entry] : s.registry) {
          if (entry.calibration != nullptr) return 1;
        }
        return 0;
      }
      return CalibrationIdOf(s, object) != 0 ? 1 : 0;
    case ZAV_CAL_COPY: {
      if (object == 0) return 0;
      // The object is linked to the calibration itself, not to the source image, so relinking the
      // source later does not affect it. A source without a calibration clears the object's link.
      const ZavId cal = CalibrationIdOf(s, first);
      if (cal == 0) {
        s.calibrationOf.erase(object);
      } else {
        s.calibrationOf[object] = cal;
      }
      return 1;
    }
    case ZAV_CAL_IS_CALIBRATED: return CalibrationIdOf(s, object) != 0 ? 1 : 0;
    // Two objects without a calibration both resolve to 0 and therefore count as the same.
    case ZAV_CAL_SAME: return CalibrationIdOf(s, object) == CalibrationIdOf(s, first) ? 1 : 0;
    // Removes only the link and succeeds even if there was none; the calibration stays registered.
    case ZAV_CAL_DROP: s.calibrationOf.erase(object); return 1;
    default: return 0;
  }
}

}  // extern "C"
