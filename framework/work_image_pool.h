// One-band work images placed so that later stages stay cache friendly: no row pitch
// is a multiple of 512 bytes, and no two images of a pool (nor any image registered
// with it) start at the same address modulo 65536.
#ifndef ZEDGE_CONTEXT_WORK_IMAGE_POOL_H
#define ZEDGE_CONTEXT_WORK_IMAGE_POOL_H

#include <cstdint>
#include <vector>

class WorkImagePool {
 public:
  // Asks the default system for the pitch alignment and the margin.
  WorkImagePool();
  WorkImagePool(const WorkImagePool&) = delete;
  WorkImagePool& operator=(const WorkImagePool&) = delete;
  // Releases the lists and frees the images kept for reuse; the images in use are
  // released by their owners beforehand.
  ~WorkImagePool();

  // Allocates a one-band work image of an 8-bit, 16-bit or 32-bit float type; returns
  // its identifier (also stored through out when given), or 0 when the core library
  // refused the memory.
  uint64_t AllocateWorkImage(uint64_t system, int64_t width, int64_t height, int64_t type, int64_t attribute,
                             uint64_t* out);
  // Gives an image back; false when the pool does not list it. The image leaves the
  // lists but its memory is kept: the next request of the same size, type and place
  // (first image or further) takes it back instead of allocating, and a request of
  // another size frees everything kept. A kept image is handed back as its last user
  // left it: each stage clears what it reads before writing it.
  bool ReleaseWorkImage(uint64_t image);
  bool Lists(uint64_t image) const;

  // Entry i of the three parallel lists describes one work image.
  std::vector<uint64_t> outer_buffers;
  std::vector<uint64_t> parent_buffers;
  std::vector<uint64_t> images;
  std::vector<uint64_t> images_to_avoid;  // 0 entries are holes
  int64_t pitch_alignment = 16;
  int64_t margin = 8;
  int64_t row_reserve = 2048;
  int64_t placement_step = 128;

  // What an image was allocated for, and the buffers it is made of.
  struct Shape {
    uint64_t system = 0;
    int64_t width = 0;
    int64_t height = 0;
    int64_t type = 0;
    int64_t attribute = 0;
    bool first = false;  // allocated as the first image of the pool
    bool operator==(const Shape&) const = default;
  };
  struct KeptImage {
    Shape shape;
    uint64_t outer = 0;
    uint64_t parent = 0;
    uint64_t image = 0;
  };
  std::vector<Shape> shapes;    // parallel to the three lists
  std::vector<KeptImage> kept;  // released, memory kept for reuse

 private:
  // A kept image of this shape that aliases no listed image, moved back into the lists.
  uint64_t TakeKeptImage(const Shape& shape);
  void FreeKeptImages();
  void Record(int64_t entry, const Shape& shape, uint64_t outer, uint64_t parent, uint64_t image);
};

// Bytes per pixel of a pool image type (1, 2 or 4), 0 for a type the pool does not use.
int64_t WorkImageBytesPerPixel(int64_t type);

#endif
