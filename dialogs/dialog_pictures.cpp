// The module's icons and cursor: the magnifiers of the zoom buttons (image tab, mask editor) and the
// dotted crosshair shown over the image.
#include <cstdint>
#include <cstdlib>

#include "dialogs/dialog_templates.h"
#include "platform/widgets/winui.h"

namespace {

constexpr int kSide = 32;
constexpr uint32_t kClear = 0x00000000u;
constexpr uint32_t kInk = 0xFF000000u;
constexpr uint32_t kGlass = 0xFFDCEBFAu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// A lens around (13, 13) with a handle to the lower right, a minus or a plus in the glass.
winui::Picture Magnifier(int id, bool plus) {
  winui::Picture picture{id, kSide, kSide, std::vector<uint32_t>(kSide * kSide, kClear), 0, 0};
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const int dx = x - 13, dy = y - 13;
      const int d2 = dx * dx + dy * dy;
      uint32_t& pixel = picture.pixels[static_cast<size_t>(y * kSide + x)];
      if (d2 < 72) pixel = kGlass;
      if (d2 >= 72 && d2 <= 121) pixel = kInk;
      // The handle: within 3 pixels of the diagonal, from the ring outwards.
      if (std::abs(x - y) <= 3 && x + y >= 40 && x + y <= 58) pixel = kInk;
      const bool bar = y >= 12 && y <= 14 && x >= 8 && x <= 18;
      const bool stem = x >= 12 && x <= 14 && y >= 8 && y <= 18;
      if (bar || (plus && stem)) pixel = kInk;
    }
  }
  return picture;
}

// Full-size lines through the hot spot, black and white pixels in turn.
winui::Picture Crosshair() {
  winui::Picture picture{kCrosshairCursor, kSide, kSide, std::vector<uint32_t>(kSide * kSide, kClear), 16, 16};
  for (int i = 0; i < kSide; ++i) {
    const uint32_t dot = i % 2 == 0 ? kInk : kWhite;
    picture.pixels[static_cast<size_t>(16 * kSide + i)] = dot;
    picture.pixels[static_cast<size_t>(i * kSide + 16)] = dot;
  }
  return picture;
}

}  // namespace

void RegisterDialogPictures() {
  winui::RegisterPicture(Magnifier(kZoomInIcon, true));
  winui::RegisterPicture(Magnifier(kZoomOutIcon, false));
  winui::RegisterPicture(Magnifier(kMaskZoomInIcon, true));
  winui::RegisterPicture(Magnifier(kMaskZoomOutIcon, false));
  winui::RegisterPicture(Crosshair());
}
