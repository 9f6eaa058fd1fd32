// Work-image placement: pitches moved off multiples of 512 bytes, and images placed
// at 128-byte offsets inside taller parents so that no two start addresses alias
// modulo 65536 (they would share cache sets in every row).
#include "framework/work_image_pool.h"

#include <algorithm>
#include <cstdint>

#include "framework/context_platform.h"

namespace {

// Hands out image buffers whose pitches and start addresses are spread out, and recycles released
// ones. A request is first matched against the released images; if none fits, all of those are
// freed and fresh memory is allocated, either directly for the first image or as a view at a
// searched offset inside a larger parent. The lists outer_buffers, parent_buffers, images and
// shapes change together, so one index describes one image. A released entry stays as a hole with
// zeroed identifiers until a later image fills it or the last image is released.
constexpr uint64_t kDefaultSystem = 0x7F000003;
constexpr int64_t kAnswerDefault = 0x10000000;

// A system answer, retried with the second item when the first answers Z_DEFAULT.
int64_t InquireWithRetry(int64_t first_item, int64_t second_item, int64_t fallback, int64_t smallest) {
  int64_t answer = context_platform::InquireSystem(kDefaultSystem, first_item);
  if (answer == kAnswerDefault) answer = context_platform::InquireSystem(kDefaultSystem, second_item);
  // An answer that is no usable size (an alignment of 0 would divide by zero) keeps the
  // built-in value.
  return answer >= smallest && answer != kAnswerDefault ? answer : fallback;
}

uint64_t Address(uint64_t buffer) { return reinterpret_cast<uintptr_t>(context_platform::HostAddress(buffer)); }

// Only the low 16 bits of the distance count: 0x12340 and 0x52340 are 0x40000 apart and alias,
// while 0x12340 and 0x123C0 are 0x80 apart and do not.
bool Aliases(uint64_t a, uint64_t b) { return ((a > b ? a - b : b - a) & 0xFFFF) == 0; }

}  // namespace

int64_t WorkImageBytesPerPixel(int64_t type) {
  switch (type) {
    case 8:
    case 0x8000008: return 1;
    case 16:
    case 0x8000010: return 2;
    case 32:
    case 0x8000020:
    case 0x48000020: return 4;
    default: return 0;
  }
}

WorkImagePool::WorkImagePool() {
  // The alignment is used as a divisor, so its smallest accepted answer is 1; a margin of 0 is
  // usable.
  pitch_alignment = InquireWithRetry(2294, 0x100008F6, 16, 1);
  margin = InquireWithRetry(32769, 0x10008001, 8, 0);
}

WorkImagePool::~WorkImagePool() { FreeKeptImages(); }

void WorkImagePool::FreeKeptImages() {
  // Views go before the memory they live in.
  for (const KeptImage& k : kept)
    for (uint64_t buffer : {k.image, k.parent, k.outer})
      if (buffer != 0) context_platform::FreeBuffer(buffer);
  kept.clear();
}

void WorkImagePool::Record(int64_t entry, const Shape& shape, uint64_t outer, uint64_t parent, uint64_t image) {
  if (entry >= 0) {
    outer_buffers[entry] = outer;
    parent_buffers[entry] = parent;
    images[entry] = image;
    shapes[entry] = shape;
  } else {
    outer_buffers.push_back(outer);
    parent_buffers.push_back(parent);
    images.push_back(image);
    shapes.push_back(shape);
  }
}

uint64_t WorkImagePool::TakeKeptImage(const Shape& shape) {
  for (size_t k = 0; k < kept.size(); ++k) {
    // Copied by value because the erase below would invalidate a reference into kept.
    const KeptImage candidate = kept[k];
    if (!(candidate.shape == shape)) continue;
    const uint64_t address = Address(candidate.image);
    const auto clashes = [&](uint64_t other) { return other != 0 && Aliases(address, Address(other)); };
    // A first image needs no alias check: its shape is marked first only while the pool lists
    // nothing and images_to_avoid is empty.
    if (!shape.first && (std::any_of(images.begin(), images.end(), clashes) ||
                         std::any_of(images_to_avoid.begin(), images_to_avoid.end(), clashes)))
      continue;
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(k));
    if (shape.first) {
      outer_buffers.assign(1, candidate.outer);
      parent_buffers.assign(1, 0);
      images.assign(1, candidate.image);
      shapes.assign(1, shape);
      return candidate.image;
    }
    int64_t entry = -1;
    for (int64_t i = static_cast<int64_t>(images.size()) - 1; i >= 0; --i) {
      if (images[i] == 0 && parent_buffers[i] == 0) {
        entry = i;
        break;
      }
    }
    Record(entry, shape, candidate.outer, candidate.parent, candidate.image);
    return candidate.image;
  }
  return 0;
}

bool WorkImagePool::Lists(uint64_t image) const {
  // Holes are stored as 0, so 0 has to be excluded before the search.
  return image != 0 && std::find(images.begin(), images.end(), image) != images.end();
}

uint64_t WorkImagePool::AllocateWorkImage(uint64_t system, int64_t w, int64_t h, int64_t type, int64_t attribute,
                                          uint64_t* out) {
  if (out) *out = 0;
  const int64_t b = WorkImageBytesPerPixel(type);
  if (b == 0 || w <= 0 || h <= 0) return 0;
  const int64_t a = pitch_alignment;
  const int64_t m = margin;
  // Row bytes with a margin on both sides, rounded up to the alignment. With a = 16, m = 8 and b =
  // 1, a width of 496 gives 512, which is on the multiple, and outer_width becomes 512, for which
  // the same formula gives 528.
  const int64_t pitch = ((w + 2 * m) * b + a - 1) / a * a;
  const bool on_512 = pitch % 512 == 0;
  // One alignment unit wider than the image needs: the outer buffer's pitch then
  // lies off the multiple of 512.
  const int64_t outer_width = (a + pitch) / b - 2 * m;
  // The first flag takes part in the comparison with kept images, so memory released by a first
  // image is not reused for a further one. A non-empty images_to_avoid sends even the pool's first
  // image down the parent path.
  const Shape shape{system, w, h, type, attribute, parent_buffers.empty() && images_to_avoid.empty()};
  if (const uint64_t reused = TakeKeptImage(shape); reused != 0) {
    if (out) *out = reused;
    return reused;
  }
  // Another size than the kept images: they will not be asked for again.
  FreeKeptImages();

  if (shape.first) {
    uint64_t outer = 0;
    uint64_t image = 0;
    if (!on_512) {
      image = context_platform::Allocate2d(system, w, h, type, attribute);
    } else {
      outer = context_platform::Allocate2d(system, outer_width, h, type, attribute);
      if (outer == 0) return 0;
      // The image is a view on the outer buffer's memory and takes over its pitch, so the outer
      // buffer must outlive it.
      image = context_platform::CreateOnMemory(system, w, h, type, attribute, context_platform::PitchBytes(outer),
                                               context_platform::HostAddress(outer));
      if (image == 0) {
        context_platform::FreeBuffer(outer);
        return 0;
      }
    }
    if (image == 0) return 0;
    outer_buffers.assign(1, outer);
    parent_buffers.assign(1, 0);
    images.assign(1, image);
    shapes.assign(1, shape);
    if (out) *out = image;
    return image;
  }

  // Further images live inside a taller parent, so there is room to move the start.
  int64_t entry = -1;
  for (int64_t i = static_cast<int64_t>(images.size()) - 1; i >= 0; --i) {
    if (images[i] == 0 && parent_buffers[i] == 0) {
      entry = i;
      break;
    }
  }
  // The spare rows grow with the number of entries, holes included. With the default reserve of
  // 2048, three entries, b = 4 and w = 640 give 6144 / 4 / 640 + 1 = 3 rows.
  const int64_t extra_rows = row_reserve * static_cast<int64_t>(parent_buffers.size()) / b / w + 1;
  const int64_t parent_height = h + extra_rows;
  uint64_t outer = 0;
  uint64_t parent = 0;
  int64_t row_length = w;
  if (!on_512) {
    parent = context_platform::Allocate2d(system, w, parent_height, type, attribute);
  } else {
    outer = context_platform::Allocate2d(system, outer_width, parent_height, type, attribute);
    if (outer != 0)
      parent =
          context_platform::CreateOnMemory(system, w, parent_height, type, attribute,
                                           context_platform::PitchBytes(outer), context_platform::HostAddress(outer));
    // Rows here are spaced by the outer buffer's wider pitch, so the search range is computed from
    // the pitch instead of from w.
    row_length = pitch / b + 1;
  }
  if (parent == 0) {
    if (outer != 0) context_platform::FreeBuffer(outer);
    return 0;
  }

  const uint64_t start = Address(parent);
  // For w = 640, 3 extra rows and b = 4 without an outer buffer, 7680 / 128 gives 60 candidates.
  // The first one free of clashes wins; offset stays 0 if there is none.
  const int64_t candidates = row_length * extra_rows * b / placement_step;
  int64_t offset = 0;
  for (int64_t k = 0; k < candidates; ++k) {
    const uint64_t address = start + static_cast<uint64_t>(placement_step * k);
    const auto clashes = [&](uint64_t other) { return other != 0 && Aliases(address, Address(other)); };
    if (std::none_of(images.begin(), images.end(), clashes) &&
        std::none_of(images_to_avoid.begin(), images_to_avoid.end(), clashes)) {
      offset = placement_step * k;
      break;
    }
  }
  // Keeps the start on a whole pixel; with the default step of 128 nothing is subtracted, as 1, 2
  // and 4 all divide it.
  offset -= offset % b;

  const uint64_t image =
      context_platform::CreateOnMemory(system, w, h, type, attribute, context_platform::PitchBytes(parent),
                                       static_cast<char*>(context_platform::HostAddress(parent)) + offset);
  if (image == 0) {
    context_platform::FreeBuffer(parent);
    if (outer != 0) context_platform::FreeBuffer(outer);
    return 0;
  }
  Record(entry, shape, outer, parent, image);
  if (out) *out = image;
  return image;
}

bool WorkImagePool::ReleaseWorkImage(uint64_t image) {
  if (image == 0) return false;
  const auto found = std::find(images.begin(), images.end(), image);
  if (found == images.end()) return false;
  const size_t i = static_cast<size_t>(found - images.begin());
  // The buffers are saved before the entry is zeroed. The entry is not erased, so the indexes of
  // the other images stay valid.
  kept.push_back({shapes[i], outer_buffers[i], parent_buffers[i], images[i]});
  images[i] = 0;
  parent_buffers[i] = 0;
  outer_buffers[i] = 0;
  const auto zero = [](uint64_t id) { return id == 0; };
  // Once only holes are left the lists are emptied, so the next request can count as a first image
  // again.
  if (std::all_of(images.begin(), images.end(), zero) &&
      std::all_of(parent_buffers.begin(), parent_buffers.end(), zero) &&
      std::all_of(outer_buffers.begin(), outer_buffers.end(), zero)) {
    images.clear();
    parent_buffers.clear();
    outer_buffers.clear();
    shapes.clear();
  }
  return true;
}
