// Core stand-in: displays, their overlay and palette, and the picture their window shows.
#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <mutex>

#include "platform/core/core_state.h"
#include "platform/core/pixel_access.h"

namespace {

using zav_core::BufferView;

// Largest magnitude of a zoom factor. ZavDisplayZoom checks against it, and ZavDisplayInquire
// answers it as the maximum and its negative as the minimum.
constexpr int64_t kZoomLimit = 16;

// State behind one display identifier, shared by the calls below under its lock. The display owns
// its overlay and frees it; the selected buffer stays the caller's.
struct Display {
  std::mutex lock;
  ZavId system = 0;
  ZavId selected = 0;
  int64_t window = 0;
  ZavId overlay = 0;
  // Overlay pixels with this value let the image show through.
  double transparent = 0.0;
  // Colours as 0x00RRGGBB, looked up by overlay value; image pixels do not pass through it.
  std::array<uint32_t, 256> palette{};
  int64_t zoomX = 1, zoomY = 1;
  std::map<int64_t, double> controls;
};

// The cast relies on ZAV_TYPE_DISPLAY being registered with a Display, as ZavDisplayAlloc does.
// The shared pointer keeps the state alive until the calling function is done with it.
std::shared_ptr<Display> FindDisplay(ZavId id) {
  return std::static_pointer_cast<Display>(zav_core::FindForeign(id, ZAV_TYPE_DISPLAY));
}

// Reports under the caller's operation name and returns null, so callers must test the result
// before they take the lock.
std::shared_ptr<Display> RequireDisplay(ZavId id, const wchar_t* operation) {
  std::shared_ptr<Display> display = FindDisplay(id);
  if (display == nullptr) zav_core::ReportInvalid(operation, L"Invalid display identifier.");
  return display;
}

// Clamps before the cast and drops the fraction: 300 gives 255, -4 gives 0, 12.7 gives 12.
uint8_t Byte(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); }

}  // namespace

extern "C" {

ZAV_EXPORT ZavId ZavDisplayAlloc(ZavId system, int64_t deviceNumber, const char* format, int64_t initFlag,
                                 ZavId* idOut) {
  (void)deviceNumber;
  (void)format;
  (void)initFlag;
  if (ZavObjectInquire(system, ZAV_INQ_OBJECT_TYPE, nullptr) != ZAV_TYPE_SYSTEM) {
    zav_core::ReportInvalid(L"ZavDisplayAlloc", L"Invalid system identifier.");
    return 0;
  }
  auto display = std::make_shared<Display>();
  display->system = system;
  // Starts as a grey ramp: entry 128 is 0x808080.
  for (uint32_t i = 0; i < 256; ++i) display->palette[i] = (i << 16) | (i << 8) | i;
  const ZavId id = zav_core::RegisterForeign(ZAV_TYPE_DISPLAY, display, 0);
  if (idOut != nullptr) *idOut = id;
  return id;
}

ZAV_EXPORT void ZavDisplayFree(ZavId display) {
  std::shared_ptr<Display> d = RequireDisplay(display, L"ZavDisplayFree");
  if (d == nullptr) return;
  ZavId overlay = 0;
  {
    const std::lock_guard<std::mutex> guard(d->lock);
    overlay = d->overlay;
    // Detached under the lock, so a second call running at the same time finds 0 and does not free
    // the same overlay again.
    d->overlay = 0;
  }
  if (overlay != 0) ZavBufferFree(overlay);
  ZavReleaseId(nullptr, display);
}

ZAV_EXPORT void ZavDisplayControl(ZavId display, int64_t item, double value) {
  std::shared_ptr<Display> d = RequireDisplay(display, L"ZavDisplayControl");
  if (d == nullptr) return;
  if (item == ZAV_DISP_PALETTE) {
    BufferView p;
    // The palette buffer's identifier arrives as a double. It needs three bands and at least 256
    // columns; just the first row is read.
    if (!zav_core::FindBuffer(static_cast<ZavId>(value), &p) || p.bands != 3 || p.sizeX < 256 || p.sizeY < 1) {
      zav_core::ReportInvalid(L"ZavDisplayControl", L"Invalid palette buffer.");
      return;
    }
    const std::lock_guard<std::mutex> guard(d->lock);
    for (int64_t i = 0; i < 256; ++i) {
      const auto band = [&](int64_t b) -> uint32_t { return Byte(zav_pixels::ReadPixel(p.Pixel(b, i, 0), p.type)); };
      d->palette[static_cast<size_t>(i)] = (band(0) << 16) | (band(1) << 8) | band(2);
    }
    return;
  }
  const std::lock_guard<std::mutex> guard(d->lock);
  if (item == ZAV_DISP_TRANSPARENT_COLOR) d->transparent = value;
  // The transparent colour is kept here as well as in its field, which is the one ZavDisplayRender
  // uses. Changing it does not refill an existing overlay.
  d->controls[item] = value;
}

ZAV_EXPORT int64_t ZavDisplayInquire(ZavId display, int64_t item, void* answer) {
  std::shared_ptr<Display> d = RequireDisplay(display, L"ZavDisplayInquire");
  int64_t value = 0;
  if (d != nullptr) {
    const std::lock_guard<std::mutex> guard(d->lock);
    switch (item) {
      case ZAV_DISP_TRANSPARENT_COLOR: value = static_cast<int64_t>(d->transparent); break;
      case ZAV_DISP_OVERLAY_BUFFER: value = d->overlay; break;
      case ZAV_DISP_ZOOM_MAX_X:
      case ZAV_DISP_ZOOM_MAX_Y: value = kZoomLimit; break;
      case ZAV_DISP_ZOOM_MIN_X:
      case ZAV_DISP_ZOOM_MIN_Y: value = -kZoomLimit; break;
      case ZAV_DISP_SELECTED_BUFFER: value = d->selected; break;
      case ZAV_DISP_WINDOW: value = d->window; break;
      case ZAV_DISP_ZOOM_X: value = d->zoomX; break;
      case ZAV_DISP_ZOOM_Y: value = d->zoomY; break;
      default: {
        const auto found = d->controls.find(item);
        // Items never set answer 0; others lose their fraction, so 2.9 answers 2.
        value = found == d->controls.end() ? 0 : static_cast<int64_t>(found->second);
      }
    }
  }
  // The answer must point to an int64_t. For an invalid display it receives 0, the same as the
  // return value.
  if (answer != nullptr) *static_cast<int64_t*>(answer) = value;
  return value;
}

ZAV_EXPORT void ZavDisplaySelectWindow(ZavId display, ZavId buffer, int64_t window) {
  std::shared_ptr<Display> d = RequireDisplay(display, L"ZavDisplaySelectWindow");
  if (d == nullptr) return;
  BufferView b;
  if (buffer != 0 && !zav_core::RequireBuffer(buffer, &b, L"ZavDisplaySelectWindow")) return;
  ZavId old_overlay = 0, new_overlay = 0;
  {
    const std::lock_guard<std::mutex> guard(d->lock);
    BufferView o;
    // An overlay of the same size is kept with what was drawn on it. Going from 640x480 to another
    // 640x480 buffer keeps it; 800x600 or buffer 0 drops it.
    const bool same_size = d->overlay != 0 && zav_core::FindBuffer(d->overlay, &o) && buffer != 0 &&
                           o.sizeX == b.sizeX && o.sizeY == b.sizeY;
    if (!same_size) {
      old_overlay = d->overlay;
      d->overlay = 0;
      if (buffer != 0) {
        new_overlay = ZavBufferAlloc2d(d->system, b.sizeX, b.sizeY, ZAV_8U, 0x24, nullptr);
        // Filled with the transparent colour so that the new overlay hides nothing at first.
        if (new_overlay != 0) ZavBufferClear(new_overlay, d->transparent);
        d->overlay = new_overlay;
      }
    }
    d->selected = buffer;
    d->window = buffer != 0 ? window : 0;
  }
  // Freed after the lock is released, when the display no longer refers to it.
  if (old_overlay != 0) ZavBufferFree(old_overlay);
}

ZAV_EXPORT void ZavDisplayZoom(ZavId display, int64_t factorX, int64_t factorY) {
  std::shared_ptr<Display> d = RequireDisplay(display, L"ZavDisplayZoom");
  if (d == nullptr) return;
  const auto valid = [](int64_t f) { return f != 0 && f >= -kZoomLimit && f <= kZoomLimit; };
  // Both factors are checked before either is stored, so a bad one leaves the old pair in place.
  // Negative factors are valid, 0 is not.
  if (!valid(factorX) || !valid(factorY)) {
    zav_core::ReportInvalid(L"ZavDisplayZoom", L"Invalid zoom factor.");
    return;
  }
  const std::lock_guard<std::mutex> guard(d->lock);
  d->zoomX = factorX;
  d->zoomY = factorY;
}

ZAV_EXPORT int64_t ZavDisplayRender(ZavId display, uint32_t* pixels, int64_t width, int64_t height, int64_t x0,
                                    int64_t y0, int64_t x1, int64_t y1) {
  std::shared_ptr<Display> d = RequireDisplay(display, L"ZavDisplayRender");
  if (d == nullptr || pixels == nullptr || width < 1 || height < 1) return 0;
  ZavId selected = 0, overlay = 0;
  double transparent = 0.0;
  std::array<uint32_t, 256> palette{};
  {
    // Copies the state so that the pixel loop runs without holding the display's lock.
    const std::lock_guard<std::mutex> guard(d->lock);
    selected = d->selected;
    overlay = d->overlay;
    transparent = d->transparent;
    palette = d->palette;
  }
  BufferView image, over;
  if (selected == 0 || !zav_core::FindBuffer(selected, &image)) return 0;
  const bool has_overlay = overlay != 0 && zav_core::FindBuffer(overlay, &over);
  // Clips the half-open rectangle to the window; pixels outside it keep their contents, and an
  // empty rectangle still returns 1.
  x0 = std::max<int64_t>(x0, 0);
  y0 = std::max<int64_t>(y0, 0);
  x1 = std::min(x1, width);
  y1 = std::min(y1, height);
  // Images with fewer than three bands show band 0 as grey.
  const int64_t g = image.bands >= 3 ? 1 : 0, bl = image.bands >= 3 ? 2 : 0;
  for (int64_t y = y0; y < y1; ++y) {
    const int64_t sy = y * image.sizeY / height;
    for (int64_t x = x0; x < x1; ++x) {
      // Stretches the whole image over the window, whatever the zoom: with 640 columns in a window
      // 320 wide, x 100 reads column 200. As x stays below width, sx stays below sizeX.
      const int64_t sx = x * image.sizeX / width;
      const auto band = [&](int64_t b) -> uint32_t {
        return Byte(zav_pixels::ReadPixel(image.Pixel(b, sx, sy), image.type));
      };
      uint32_t colour = (band(0) << 16) | (band(g) << 8) | band(bl);
      if (has_overlay && sx < over.sizeX && sy < over.sizeY) {
        const double key = zav_pixels::ReadPixel(over.Pixel(0, sx, sy), over.type);
        // The key is compared before clamping, so a value outside 0 to 255 can still match the
        // transparent colour.
        if (key != transparent) colour = palette[Byte(key)];
      }
      pixels[y * width + x] = colour;
    }
  }
  return 1;
}

}  // extern "C"
