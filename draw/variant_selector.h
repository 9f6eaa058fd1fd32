// Chooses how a drawing reaches an image buffer: straight into the buffer's memory (kind
// 100, direct) when its layout allows it, else into an 8-bit one-band temporary through a
// private graphic context of colour 1.0 (kind 101), painted into the buffer in the caller's
// colour afterwards. The destination is described by one 64-bit attribute mask and
// matched against a short table of variants.
#ifndef ZEDGE_DRAW_VARIANT_SELECTOR_H
#define ZEDGE_DRAW_VARIANT_SELECTOR_H

#include <cstdint>
#include <functional>
#include <vector>

#include "draw/buffer_kernels.h"
#include "framework/id_holders.h"

inline constexpr uint32_t kVariantDirect = 100;
inline constexpr uint32_t kVariantTemporary = 101;

// The conditions of one variant, by list number: 0 alternatives (each mask must share a
// bit), 1 required (each mask contained whole), 2 forbidden bits (no mask may share a bit),
// 3 forbidden combinations (no mask contained whole).
struct VariantRecord {
  std::vector<uint64_t> forbidden_combinations;  // list 3
  std::vector<uint64_t> required;                // list 1
  std::vector<uint64_t> forbidden_bits;          // list 2
  std::vector<uint64_t> alternatives;            // list 0
  uint32_t kind = 0;
};

class ProcessingVariantSelector {
 public:
  explicit ProcessingVariantSelector(int64_t records);
  ~ProcessingVariantSelector();
  ProcessingVariantSelector(const ProcessingVariantSelector&) = delete;
  ProcessingVariantSelector& operator=(const ProcessingVariantSelector&) = delete;

  void SetVariantKind(int64_t record, uint32_t kind);
  void AddVariantMask(int64_t record, int list, uint64_t mask);
  static uint64_t BuildAttributeMask(ZavId buffer);
  bool FindMatchingVariant(uint64_t mask);
  // measure, when given, runs the drawing once with a measuring writer over the
  // destination: the temporary then covers only the box of the pixels it writes (none when
  // it writes none), so a drawing of a few pixels never costs a whole-image temporary, paint
  // and copy.
  bool SelectVariantForBuffer(ZavId destination, ZavId caller_graphics,
                              const std::function<void(const BandWriter&)>& measure = nullptr);
  void CommitVariantBuffer();
  void ReleaseVariantBuffers();

  // The table of the edge drawing and of the approximation-vertex drawing.
  void FillEdgeTable();
  void FillApproximationTable();

  int64_t chosen() const { return chosen_; }
  uint32_t ChosenKind() const;
  ZavId WorkingBuffer() const { return working_buffer_.HeldId(); }
  ZavId WorkingGraphics() const { return working_graphics_.HeldId(); }
  // The destination pixel that the working buffer's pixel (0, 0) stands for.
  PixelPosition WorkingOrigin() const { return origin_; }

 private:
  std::vector<VariantRecord> table_;
  int64_t chosen_ = -1;
  ZavId destination_ = 0;
  PixelPosition origin_;
  TrackedBufferHolder working_buffer_;
  ZavId caller_graphics_ = 0;
  GraphicsContextHolder working_graphics_;
};

#endif
