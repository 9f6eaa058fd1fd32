// Core stand-in: image buffers in host memory, their views, inquiries, copies and controls.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/core/core_state.h"
#include "platform/core/pixel_access.h"

namespace zav_core {

// Holds image buffers as registry entries over host pixel memory. The allocating and host-wrapping
// calls each build a PixelStorage with a BufferView on it, and AddBuffer registers the result; a
// child copies its parent's BufferView and moves the origin. Views share ownership of the storage,
// so it lasts until the last view or copied BufferView is gone, and this destructor then frees
// memory marked as owned. Block, rectangle, clear and copy calls fetch a BufferView under the
// state lock but touch the pixels after releasing it, so callers must order concurrent access to
// the same pixels themselves.
PixelStorage::~PixelStorage() {
  if (owned) std::free(memory);
}

namespace {

// Row alignment and margin used by RowPitchPixels when the system answers hold no usable value.
constexpr int64_t kRowAlignBytes = 16;
constexpr int64_t kRowMarginPixels = 8;
constexpr int64_t kPlaneAlignBytes = 64;
// With both sides capped at 2^20, sizeX * sizeY is at most 2^40 and fits easily in 64 bits.
constexpr int64_t kMaxSide = int64_t{1} << 20;
constexpr int64_t kMaxBands = 16;
// Limit for all bands of one allocation together, 16 GiB.
constexpr int64_t kMaxBytes = int64_t{1} << 34;

// Expects v >= 0 and m > 0; m need not be a power of two. With m = 16, 17 becomes 32 and 16 stays
// 16.
int64_t RoundUp(int64_t v, int64_t m) { return (v + m - 1) / m * m; }

// Band index of a band argument: an index, or a colour selector 8 / 16 / 32.
int64_t BandIndex(int64_t band) {
  // Any other value passes through unchecked, so the range test is left to BlockBands and
  // MakeView.
  if (band == ZAV_BAND_0) return 0;
  if (band == ZAV_BAND_1) return 1;
  if (band == ZAV_BAND_2) return 2;
  return band;
}

bool IsSystemId(CoreState& s, ZavId id) {
  RegistryEntry* e = FindEntry(s, id);
  return e != nullptr && e->type == ZAV_TYPE_SYSTEM;
}

// Takes ownership of the buffer and fills in what depends on its identifier. The caller must hold
// the state lock. Views are counted in liveBuffers just like allocations, and ZavBufferFree takes
// one off for either.
ZavId AddBuffer(CoreState& s, std::unique_ptr<Buffer> buffer, ZavId* idOut) {
  RegistryEntry entry;
  entry.type = ZAV_TYPE_IMAGE;
  // Taken before the move; the Buffer itself stays at the same heap address, so the pointer
  // remains usable below.
  Buffer* b = buffer.get();
  entry.buffer = std::move(buffer);
  const ZavId id = AddEntry(s, std::move(entry));
  // For a child this replaces the parent's identifier, which came along with the copied view.
  b->view.id = id;
  b->descriptor = ZavBufferDescriptor{b->view.sizeX, b->view.sizeY, b->view.pitch, b->view.host};
  ++s.buffersCreated;
  ++s.liveBuffers;
  if (idOut != nullptr) *idOut = id;
  return id;
}

// A type for which PixelBytes gives no positive size is refused here, so later code can divide by
// the pixel size.
bool ValidShape(int64_t bands, int64_t sizeX, int64_t sizeY, int64_t type) {
  return bands >= 1 && bands <= kMaxBands && sizeX >= 1 && sizeX <= kMaxSide && sizeY >= 1 && sizeY <= kMaxSide &&
         zav_pixels::PixelBytes(type) > 0;
}

// Null for an unknown identifier and for an entry that is not a buffer. The pointer is good while
// the lock is held and the entry is not erased.
Buffer* BufferEntry(CoreState& s, ZavId id) {
  RegistryEntry* e = FindEntry(s, id);
  return e == nullptr ? nullptr : e->buffer.get();
}

// A view of a region and band range of a parent, sharing its pixels.
ZavId MakeView(ZavId parentId, int64_t firstBand, int64_t bandCount, int64_t x, int64_t y, int64_t w, int64_t h,
               ZavId* idOut, const wchar_t* operation) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  Buffer* parent = BufferEntry(s, parentId);
  if (parent == nullptr) {
    ReportInvalid(operation, L"Invalid buffer identifier.");
    return 0;
  }
  const BufferView& pv = parent->view;
  // The far edges are tested by subtraction, after w and h are known to be at least 1, so a huge x
  // or y cannot overflow a sum. In a buffer 640 wide, a region of width 100 may start at x = 540
  // at most.
  if (firstBand < 0 || firstBand + bandCount > pv.bands || x < 0 || y < 0 || w < 1 || h < 1 || x > pv.sizeX - w ||
      y > pv.sizeY - h) {
    ReportInvalid(operation, L"Region or band outside the buffer.");
    return 0;
  }
  auto child = std::make_unique<Buffer>();
  // Copying the whole view keeps the parent's pitch, band pitch and type, so stepping by row or
  // band still lands on the right pixels. It also shares the storage, which lets the child outlive
  // its parent's registry entry.
  child->view = pv;
  child->view.bands = bandCount;
  child->view.sizeX = w;
  child->view.sizeY = h;
  child->view.host = pv.Pixel(firstBand, x, y);
  child->system = parent->system;
  // This is the direct parent, which may itself be a view.
  child->parent = parentId;
  child->attribute = parent->attribute;
  // A snapshot: a control set on the parent later does not reach the child.
  child->controls = parent->controls;
  return AddBuffer(s, std::move(child), idOut);
}

// Byte layout of a packed block of one band: rows without padding; 1-bit packed by 8.
int64_t BlockBandBytes(const BufferView& v) {
  // Bits run on from row to row with no padding, and the total is rounded up: 10 x 3 pixels are 30
  // bits, so 4 bytes.
  if (v.type == ZAV_1BIT) return (v.sizeX * v.sizeY + 7) / 8;
  return v.sizeX * v.sizeY * v.pixelBytes;
}

void PutBand(const BufferView& v, int64_t band, const unsigned char* src) {
  if (v.type == ZAV_1BIT) {
    // Bit i, counted from the lowest bit of each byte, becomes a pixel of its own with value 0 or
    // 1. At width 10, i = 13 is bit 5 of byte 1 and goes to column 3 of row 1.
    for (int64_t i = 0; i < v.sizeX * v.sizeY; ++i) {
      *v.Pixel(band, i % v.sizeX, i / v.sizeX) = (src[i / 8] >> (i % 8)) & 1;
    }
    return;
  }
  const int64_t rowBytes = v.sizeX * v.pixelBytes;
  // Copied row by row because buffer rows are a pitch apart while the block's rows touch.
  for (int64_t y = 0; y < v.sizeY; ++y) std::memcpy(v.Pixel(band, 0, y), src + y * rowBytes, rowBytes);
}

void GetBand(const BufferView& v, int64_t band, unsigned char* dst) {
  if (v.type == ZAV_1BIT) {
    // The loop sets bits with OR, so the block must start at zero; this also leaves the unused
    // bits of the last byte at 0.
    std::memset(dst, 0, static_cast<size_t>(BlockBandBytes(v)));
    for (int64_t i = 0; i < v.sizeX * v.sizeY; ++i) {
      if (*v.Pixel(band, i % v.sizeX, i / v.sizeX) != 0) dst[i / 8] |= static_cast<unsigned char>(1u << (i % 8));
    }
    return;
  }
  const int64_t rowBytes = v.sizeX * v.pixelBytes;
  for (int64_t y = 0; y < v.sizeY; ++y) std::memcpy(dst + y * rowBytes, v.Pixel(band, 0, y), rowBytes);
}

// Band range of a block operation; false for a band the buffer does not have.
bool BlockBands(const BufferView& v, int64_t band, int64_t* first, int64_t* count) {
  // Tested before BandIndex, because this value stands for the full range and not for one band.
  if (band == ZAV_ALL_BANDS) {
    *first = 0;
    *count = v.bands;
    return true;
  }
  const int64_t b = BandIndex(band);
  // The outputs are left untouched on failure.
  if (b < 0 || b >= v.bands) return false;
  *first = b;
  *count = 1;
  return true;
}

// Converting copy of the rectangle of src at (sx, sy) of size w x h into dst at (dx, dy).
void ConvertArea(const BufferView& src, const BufferView& dst, int64_t sx, int64_t sy, int64_t dx, int64_t dy,
                 int64_t w, int64_t h) {
  // A grey source fills every band of a colour destination; otherwise band goes to band.
  const int64_t bands = src.bands == 1 ? dst.bands : std::min(src.bands, dst.bands);
  // Destination bands beyond the count are left as they were. Three bands copied into one transfer
  // band 0 alone.
  for (int64_t b = 0; b < bands; ++b) {
    const int64_t from = src.bands == 1 ? 0 : b;
    for (int64_t y = 0; y < h; ++y) {
      const unsigned char* s = src.Pixel(from, sx, sy + y);
      unsigned char* d = dst.Pixel(b, dx, dy + y);
      if (src.type == dst.type) {
        // Source and destination may be views of the same storage, so the two rows can overlap;
        // memmove allows that where memcpy does not.
        std::memmove(d, s, static_cast<size_t>(w * src.pixelBytes));
        continue;
      }
      for (int64_t x = 0; x < w; ++x) {
        zav_pixels::WritePixel(d + x * dst.pixelBytes, dst.type,
                               zav_pixels::ReadPixel(s + x * src.pixelBytes, src.type));
      }
    }
  }
}

}  // namespace

// Hands out a copy of the view, whose share in the storage keeps the pixels alive even if the
// buffer is freed while the caller works. A null view just tests whether the buffer exists.
bool FindBuffer(ZavId id, BufferView* view) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  Buffer* b = BufferEntry(s, id);
  if (b == nullptr) return false;
  if (view != nullptr) *view = b->view;
  return true;
}

bool RequireBuffer(ZavId id, BufferView* view, const wchar_t* operation) {
  if (FindBuffer(id, view)) return true;
  ReportInvalid(operation, L"Invalid buffer identifier.");
  return false;
}

// An unknown buffer and a control that was never set both give the fallback, without an error
// report.
double BufferControlValue(ZavId id, int64_t item, double fallback) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  Buffer* b = BufferEntry(s, id);
  if (b == nullptr) return fallback;
  auto it = b->controls.find(item);
  return it == b->controls.end() ? fallback : it->second;
}

// Rows are laid out as the system inquiries describe them: a margin on each side of
// the row and a pitch aligned to the answered number of bytes, so a caller that plans
// its pitch from those answers (the work-image pool) gets exactly the pitch it planned.
int64_t RowPitchPixels(const CoreState& s, int64_t sizeX, int64_t bytes) {
  // Tries the short item first, then the long one. An answer of Z_DEFAULT or below the least
  // allowed value counts as absent, which keeps the alignment at 1 or more for RoundUp.
  const auto answer = [&](int64_t item, int64_t longItem, int64_t fallback, int64_t least) {
    for (int64_t i : {item, longItem}) {
      auto it = s.systemAnswers.find(i);
      if (it != s.systemAnswers.end() && it->second != Z_DEFAULT && it->second >= least) return it->second;
    }
    return fallback;
  };
  const int64_t align = answer(ZAV_SYS_PITCH_ALIGN, ZAV_SYS_PITCH_ALIGN_LONG, kRowAlignBytes, 1);
  const int64_t margin = answer(ZAV_SYS_MARGIN, ZAV_SYS_MARGIN_LONG, kRowMarginPixels, 0);
  // The margin and alignment are applied in bytes, then the result is turned into whole pixels,
  // rounding up. With the fallbacks, 100 one-byte pixels become 116 with margins, 128 bytes when
  // aligned, and a pitch of 128.
  return (RoundUp((sizeX + 2 * margin) * bytes, align) + bytes - 1) / bytes;
}

}  // namespace zav_core

using namespace zav_core;

extern "C" {

// On any failure the result is 0 and idOut is not written, so callers should test the returned
// identifier.
ZAV_EXPORT ZavId ZavBufferAllocColor(ZavId system, int64_t bands, int64_t sizeX, int64_t sizeY, int64_t type,
                                     int64_t attribute, ZavId* idOut) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  if (!IsSystemId(s, system)) {
    ReportInvalid(L"ZavBufferAlloc", L"Invalid system identifier.");
    return 0;
  }
  if (!ValidShape(bands, sizeX, sizeY, type)) {
    ReportInvalid(L"ZavBufferAlloc", L"Invalid size, band count or type.");
    return 0;
  }
  const int64_t bytes = zav_pixels::PixelBytes(type);
  const int64_t pitch = RowPitchPixels(s, sizeX, bytes);
  // Rounding each plane to 64 bytes starts every band on that boundary and makes the total a
  // multiple of the alignment, as aligned_alloc requires.
  const int64_t plane = RoundUp(pitch * bytes * sizeY, kPlaneAlignBytes);
  // Dividing the limit by the band count avoids multiplying plane by bands before the product is
  // known to be in range.
  if (plane > kMaxBytes / bands) {
    SetCurrentError(L"ZavBufferAlloc", 31001, L"Not enough memory.", L"Buffer too large.");
    return 0;
  }
  // Asked after the argument checks, so a call with invalid arguments does not use up a requested
  // failure.
  if (s.failBuffers.Consume()) {
    SetCurrentError(L"ZavBufferAlloc", 31001, L"Not enough memory.", L"Allocation failed.");
    return 0;
  }
  auto storage = std::make_shared<PixelStorage>();
  storage->memory =
      static_cast<unsigned char*>(std::aligned_alloc(kPlaneAlignBytes, static_cast<size_t>(plane * bands)));
  if (storage->memory == nullptr) {
    SetCurrentError(L"ZavBufferAlloc", 31001, L"Not enough memory.", L"Allocation failed.");
    return 0;
  }
  // Hands the memory to the PixelStorage destructor; without this flag it would never be freed.
  storage->owned = true;
  // Clears margins and padding as well as the visible pixels.
  std::memset(storage->memory, 0, static_cast<size_t>(plane * bands));
  // Measured in pixels over all bands, without margins or padding.
  s.largestAllocation = std::max(s.largestAllocation, bands * sizeX * sizeY);
  auto b = std::make_unique<Buffer>();
  // The fields are given by position: pitch is in pixels but plane is in bytes. The leading 0 is
  // replaced by the identifier in AddBuffer.
  b->view = BufferView{0, bands, sizeX, sizeY, type, bytes, pitch, plane, storage->memory, storage};
  b->system = system;
  b->attribute = attribute;
  return AddBuffer(s, std::move(b), idOut);
}

ZAV_EXPORT ZavId ZavBufferAlloc2d(ZavId system, int64_t sizeX, int64_t sizeY, int64_t type, int64_t attribute,
                                  ZavId* idOut) {
  return ZavBufferAllocColor(system, 1, sizeX, sizeY, type, attribute, idOut);
}

ZAV_EXPORT ZavId ZavBufferCreate(ZavId system, int64_t sizeX, int64_t sizeY, int64_t type, int64_t attribute,
                                 int64_t controlFlag, int64_t pitchByte, void* hostAddress, ZavId* idOut) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  const int64_t bytes = zav_pixels::PixelBytes(type);
  // ValidShape comes before the remainder test because it guarantees a pixel size above 0. A row
  // of 100 two-byte pixels needs a pitch of at least 200 bytes, and 201 is refused as no whole
  // number of pixels.
  if (!IsSystemId(s, system) || controlFlag != ZAV_ON_HOST_MEMORY || hostAddress == nullptr ||
      !ValidShape(1, sizeX, sizeY, type) || pitchByte % bytes != 0 || pitchByte < sizeX * bytes) {
    ReportInvalid(L"ZavBufferCreate", L"Invalid system, flag, size, pitch or address.");
    return 0;
  }
  if (s.failBuffers.Consume()) {
    SetCurrentError(L"ZavBufferCreate", 31001, L"Not enough memory.", L"Allocation failed.");
    return 0;
  }
  auto storage = std::make_shared<PixelStorage>();
  // The caller's memory is used in place, so it must stay valid for as long as this buffer or a
  // view of it is used.
  storage->memory = static_cast<unsigned char*>(hostAddress);
  auto b = std::make_unique<Buffer>();
  // The pitch is stored in pixels: 256 bytes of two-byte pixels become 128.
  b->view = BufferView{0, 1, sizeX, sizeY, type, bytes, pitchByte / bytes, pitchByte * sizeY, storage->memory, storage};
  b->system = system;
  b->attribute = attribute;
  return AddBuffer(s, std::move(b), idOut);
}

ZAV_EXPORT ZavId ZavBufferChild2d(ZavId parent, int64_t x, int64_t y, int64_t w, int64_t h, ZavId* idOut) {
  BufferView pv;
  // The lookup supplies the band count. MakeView looks the parent up again under its own lock, so
  // a parent freed in between is still reported.
  if (!RequireBuffer(parent, &pv, L"ZavBufferChild2d")) return 0;
  return MakeView(parent, 0, pv.bands, x, y, w, h, idOut, L"ZavBufferChild2d");
}

ZAV_EXPORT ZavId ZavBufferChildColor(ZavId parent, int64_t band, ZavId* idOut) {
  BufferView pv;
  if (!RequireBuffer(parent, &pv, L"ZavBufferChildColor")) return 0;
  return MakeView(parent, BandIndex(band), 1, 0, 0, pv.sizeX, pv.sizeY, idOut, L"ZavBufferChildColor");
}

ZAV_EXPORT ZavId ZavBufferChildColor2d(ZavId parent, int64_t band, int64_t x, int64_t y, int64_t w, int64_t h,
                                       ZavId* idOut) {
  return MakeView(parent, BandIndex(band), 1, x, y, w, h, idOut, L"ZavBufferChildColor2d");
}

// Removes the entry and its calibration link, which ends the identifier. The pixels remain while
// child views still share the storage, so children may be freed before or after their parent.
ZAV_EXPORT void ZavBufferFree(ZavId buffer) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  auto it = s.registry.find(buffer);
  if (it == s.registry.end() || it->second.buffer == nullptr) {
    ReportInvalid(L"ZavBufferFree", L"Invalid buffer identifier.");
    return;
  }
  s.registry.erase(it);
  s.calibrationOf.erase(buffer);
  --s.liveBuffers;
}

ZAV_EXPORT int64_t ZavBufferInquire(ZavId buffer, int64_t item, void* answer) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  int64_t value = 0;
  RegistryEntry* e = FindEntry(s, buffer);
  // A foreign entry answers its bit depth here; an unknown identifier or item yields 0 with no
  // error report.
  if (e != nullptr && e->foreign != nullptr && item == ZAV_BUFFER_BIT_DEPTH) {
    value = e->foreign->bitDepth;
  } else if (e != nullptr && e->buffer != nullptr) {
    Buffer& b = *e->buffer;
    const BufferView& v = b.view;
    auto forced = b.answers.find(item);
    // An answer stored for this buffer takes precedence over the real property: the switch then
    // sees -1 and takes the first case.
    switch (forced != b.answers.end() ? int64_t{-1} : item) {
      case -1: value = forced->second; break;
      case ZAV_BUFFER_BANDS: value = v.bands; break;
      // The low eight bits of the type are the depth and the rest are flags, so a type of 0x20010
      // splits into 16 and 0x20000.
      case ZAV_BUFFER_BIT_DEPTH: value = v.type & 0xFF; break;
      case ZAV_BUFFER_TYPE: value = v.type; break;
      case ZAV_BUFFER_ATTRIBUTE: value = b.attribute & 0xFFFFFFFF; break;
      case ZAV_BUFFER_TYPE_FLAGS: value = v.type & ~int64_t{0xFF}; break;
      // A buffer that is no view names itself as its parent.
      case ZAV_BUFFER_PARENT: value = b.parent != 0 ? b.parent : buffer; break;
      case ZAV_BUFFER_IN_PLACE: value = forced != b.answers.end() ? forced->second : 1; break;
      case ZAV_BUFFER_SIZE_X: value = v.sizeX; break;
      case ZAV_BUFFER_SIZE_Y: value = v.sizeY; break;
      // The address points into the registered Buffer, so it must not be used after ZavBufferFree.
      case ZAV_BUFFER_DESCRIPTOR: value = reinterpret_cast<int64_t>(&b.descriptor); break;
      case ZAV_BUFFER_FORMAT: value = ZAV_FORMAT_PLANAR; break;
      case ZAV_BUFFER_ATTRIBUTE64: value = b.attribute; break;
      case ZAV_BUFFER_HOST_ADDRESS: value = reinterpret_cast<int64_t>(v.host); break;
      case ZAV_BUFFER_PITCH: value = v.pitch; break;
      case ZAV_BUFFER_PITCH_BYTE: value = v.pitch * v.pixelBytes; break;
      case ZAV_BUFFER_BAND_PITCH_BYTE: value = v.bandPitchBytes; break;
      case ZAV_BUFFER_OVERLAY_SETTING:
      case ZAV_BUFFER_KEY: {
        auto set = b.controls.find(item);
        const double fallback = item == ZAV_BUFFER_KEY ? Z_DEFAULT : Z_ENABLE;
        value = static_cast<int64_t>(set != b.controls.end() ? set->second : fallback);
        break;
      }
      default: break;
    }
  }
  // Eight bytes are written whatever the item, so answer must have room for an int64_t.
  if (answer != nullptr) std::memcpy(answer, &value, sizeof value);
  return value;
}

ZAV_EXPORT void ZavBufferPutBlock(ZavId buffer, const void* memory, int64_t option, int64_t band) {
  BufferView v;
  int64_t first = 0;
  int64_t count = 0;
  if (!RequireBuffer(buffer, &v, L"ZavBufferPut")) return;
  if (memory == nullptr || (option != 0 && option != ZAV_BLOCK_PACKED) || !BlockBands(v, band, &first, &count)) {
    ReportInvalid(L"ZavBufferPut", L"Invalid memory, option or band.");
    return;
  }
  const auto* src = static_cast<const unsigned char*>(memory);
  // Bands follow one another in the block. For 1-bit pixels each band starts on a new byte, since
  // BlockBandBytes rounds up.
  for (int64_t b = 0; b < count; ++b) PutBand(v, first + b, src + b * BlockBandBytes(v));
}

ZAV_EXPORT void ZavBufferGetBlock(ZavId buffer, void* memory, int64_t option, int64_t band) {
  BufferView v;
  int64_t first = 0;
  int64_t count = 0;
  if (!RequireBuffer(buffer, &v, L"ZavBufferGet")) return;
  if (memory == nullptr || (option != 0 && option != ZAV_BLOCK_PACKED) || !BlockBands(v, band, &first, &count)) {
    ReportInvalid(L"ZavBufferGet", L"Invalid memory, option or band.");
    return;
  }
  auto* dst = static_cast<unsigned char*>(memory);
  for (int64_t b = 0; b < count; ++b) GetBand(v, first + b, dst + b * BlockBandBytes(v));
}

// Subtracts instead of adding for the same reason as MakeView: a large x or y cannot overflow.
static bool RectInside(const BufferView& v, int64_t x, int64_t y, int64_t w, int64_t h) {
  return x >= 0 && y >= 0 && w >= 1 && h >= 1 && x <= v.sizeX - w && y <= v.sizeY - h;
}

ZAV_EXPORT void ZavBufferPut2d(ZavId buffer, int64_t x, int64_t y, int64_t w, int64_t h, const void* values) {
  BufferView v;
  if (!RequireBuffer(buffer, &v, L"ZavBufferPut2d")) return;
  if (values == nullptr || !RectInside(v, x, y, w, h)) {
    ReportInvalid(L"ZavBufferPut2d", L"Rectangle outside the buffer.");
    return;
  }
  const auto* src = static_cast<const unsigned char*>(values);
  // Writes to band 0 alone. The values are in the buffer's own pixel type and have no row padding,
  // so row r starts at r * w * pixelBytes; unlike PutBand, nothing is unpacked.
  for (int64_t r = 0; r < h; ++r) std::memcpy(v.Pixel(0, x, y + r), src + r * w * v.pixelBytes, w * v.pixelBytes);
}

ZAV_EXPORT void ZavBufferGet2d(ZavId buffer, int64_t x, int64_t y, int64_t w, int64_t h, void* values) {
  BufferView v;
  if (!RequireBuffer(buffer, &v, L"ZavBufferGet2d")) return;
  if (values == nullptr || !RectInside(v, x, y, w, h)) {
    ReportInvalid(L"ZavBufferGet2d", L"Rectangle outside the buffer.");
    return;
  }
  auto* dst = static_cast<unsigned char*>(values);
  // Mirrors ZavBufferPut2d: band 0, stored pixel type, rows packed without gaps.
  for (int64_t r = 0; r < h; ++r) std::memcpy(dst + r * w * v.pixelBytes, v.Pixel(0, x, y + r), w * v.pixelBytes);
}

ZAV_EXPORT void ZavBufferClear(ZavId buffer, double value) {
  BufferView v;
  if (!RequireBuffer(buffer, &v, L"ZavBufferClear")) return;
  unsigned char pixel[8] = {};
  // The value is converted to the buffer's type once, and the resulting bytes are then repeated
  // for every pixel.
  zav_pixels::WritePixel(pixel, v.type, value);
  // A value whose bytes are all alike (0 above all) is a plain byte fill of each row.
  const bool byteFill = v.pixelBytes >= 1 && std::all_of(pixel + 1, pixel + v.pixelBytes,
                                                          [&pixel](unsigned char c) { return c == pixel[0]; });
  for (int64_t b = 0; b < v.bands; ++b) {
    for (int64_t y = 0; y < v.sizeY; ++y) {
      unsigned char* row = v.Pixel(b, 0, y);
      if (byteFill) {
        // Stops at sizeX and leaves the rest of the pitch alone; in a child view those bytes can
        // be the parent's pixels.
        std::memset(row, pixel[0], static_cast<size_t>(v.sizeX * v.pixelBytes));
        continue;
      }
      for (int64_t x = 0; x < v.sizeX; ++x) std::memcpy(row + x * v.pixelBytes, pixel, v.pixelBytes);
    }
  }
}

ZAV_EXPORT void ZavBufferCopy(ZavId source, ZavId destination) {
  BufferView src;
  BufferView dst;
  if (!RequireBuffer(source, &src, L"ZavBufferCopy") || !RequireBuffer(destination, &dst, L"ZavBufferCopy")) return;
  // With different sizes the common top-left area is copied, and the rest of the destination keeps
  // its content.
  ConvertArea(src, dst, 0, 0, 0, 0, std::min(src.sizeX, dst.sizeX), std::min(src.sizeY, dst.sizeY));
}

ZAV_EXPORT void ZavBufferCopyAt(ZavId source, ZavId destination, int64_t x, int64_t y) {
  BufferView src;
  BufferView dst;
  if (!RequireBuffer(source, &src, L"ZavBufferCopyAt") || !RequireBuffer(destination, &dst, L"ZavBufferCopyAt")) return;
  // Clip the placed source to the destination.
  const int64_t sx = std::max<int64_t>(0, -x);
  // A negative offset skips source pixels, a positive one moves the destination start. With x =
  // -3, sx is 3 and dx is 0, so the width is at most the source width less 3.
  const int64_t sy = std::max<int64_t>(0, -y);
  const int64_t dx = std::max<int64_t>(0, x);
  const int64_t dy = std::max<int64_t>(0, y);
  const int64_t w = std::min(src.sizeX - sx, dst.sizeX - dx);
  const int64_t h = std::min(src.sizeY - sy, dst.sizeY - dy);
  // A source placed wholly outside the destination copies nothing and is not an error.
  if (w < 1 || h < 1) return;
  ConvertArea(src, dst, sx, sy, dx, dy, w, h);
}

ZAV_EXPORT void ZavBufferControl(ZavId buffer, int64_t item, double value) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  Buffer* b = BufferEntry(s, buffer);
  if (b == nullptr) {
    ReportInvalid(L"ZavBufferControl", L"Invalid buffer identifier.");
    return;
  }
  // Any item is accepted and stored, replacing an earlier value; children that already exist keep
  // their own copy.
  b->controls[item] = value;
  Capture(s, s.bufferControls, zav_test::CapturedBufferControl{buffer, item, value});
}

// Answers 0.0 for an unset control, so this call cannot tell it from one set to 0.
ZAV_EXPORT double ZavBufferControlInquire(ZavId buffer, int64_t item) { return BufferControlValue(buffer, item, 0.0); }

}  // extern "C"
