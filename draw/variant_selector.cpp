// The processing variant selector.
#include "draw/variant_selector.h"

#include "draw/draw_entry.h"
#include "platform/core/zav_core.h"

namespace {

int64_t Inquire(ZavId buffer, int64_t item) { return ZavBufferInquire(buffer, item, nullptr); }

// Exactly one bit comes back for a type, and types outside the list share 0x40000. A table can
// therefore rule out a single type by its bit, as FillTable does with 0x400 for type 1.
uint64_t PixelTypeBit(int64_t type) {
  switch (type) {
    case 1: return 0x400;
    case 8: return 0x800;
    case 0x8000008: return 0x1000;
    case 16: return 0x2000;
    case 0x8000010: return 0x4000;
    case 32: return 0x8000;
    case 0x8000020: return 0x10000;
    case 0x48000020: return 0x20000;
    default: return 0x40000;
  }
}

// Exactly one bit comes back. The selecting mask also keeps 0x8000, which no case contains, so an
// attribute with that bit ends in the default: 0x408000 gives 0x80000000, while 0x400000 gives
// 0x4000000.
uint64_t PackingBits(int64_t attribute) {
  switch (attribute & 0x8c08000) {
    case 0x8000000: return 0x8000000;
    case 0x400000: return 0x4000000;
    case 0x800000: return 0x2000000;
    case 0xc00000: return 0x10000000;
    case 0x8400000: return 0x20000000;
    case 0x8800000: return 0x40000000;
    default: return 0x80000000;
  }
}

// Expects the format already cut down to the bits of 0x3f00. One bit comes back, and codes outside
// the list share the last one.
uint64_t FormatCodeBit(int64_t format) {
  switch (format) {
    case 0x100: return 0x1000000000;
    case 0x200: return 0x2000000000;
    case 0x300: return 0x4000000000;
    case 0x400: return 0x8000000000;
    case 0xd00: return 0x10000000000;
    case 0x600: return 0x20000000000;
    case 0x700: return 0x40000000000;
    case 0x1000: return 0x80000000000;
    case 0x800: return 0x100000000000;
    case 0x1100: return 0x200000000000;
    case 0xb00: return 0x400000000000;
    case 0xc00: return 0x800000000000;
    case 0x1500: return 0x1000000000000;
    case 0x1600: return 0x2000000000000;
    case 0x1f00: return 0x4000000000000;
    case 0x1700: return 0x8000000000000;
    case 0x1d00: return 0x10000000000000;
    case 0x1b00: return 0x20000000000000;
    default: return 0x40000000000000;
  }
}

}  // namespace

// Each record starts with kind 0 and no masks, and a record without masks matches every buffer.
// The fill functions write records 0 and 1, so they need a table of at least two.
ProcessingVariantSelector::ProcessingVariantSelector(int64_t records) : table_(static_cast<size_t>(records)) {}

ProcessingVariantSelector::~ProcessingVariantSelector() {
  ReleaseVariantBuffers();
  working_graphics_.ResetIdHolder();
  working_buffer_.ResetIdHolder();
}

// A record outside the table is ignored silently; the table never grows here.
void ProcessingVariantSelector::SetVariantKind(int64_t record, uint32_t kind) {
  if (record >= 0 && record < static_cast<int64_t>(table_.size())) table_[static_cast<size_t>(record)].kind = kind;
}

// Masks accumulate and each is a condition of its own: two masks in list 0 mean that a bit of the
// first and a bit of the second must both be present. Nothing clears earlier masks, so filling one
// selector from both tables joins their restrictions.
void ProcessingVariantSelector::AddVariantMask(int64_t record, int list, uint64_t mask) {
  if (record < 0 || record >= static_cast<int64_t>(table_.size())) return;
  VariantRecord& r = table_[static_cast<size_t>(record)];
  switch (list) {
    case 0: r.alternatives.push_back(mask); break;
    case 1: r.required.push_back(mask); break;
    case 2: r.forbidden_bits.push_back(mask); break;
    case 3: r.forbidden_combinations.push_back(mask); break;
    default: break;
  }
}

uint64_t ProcessingVariantSelector::BuildAttributeMask(ZavId buffer) {
  uint64_t mask = 0;
  const int64_t bands = Inquire(buffer, ZAV_BUFFER_BANDS);
  if (bands == 1) mask |= 0x100;
  if (bands == 3) mask |= 0x200;
  mask |= PixelTypeBit(Inquire(buffer, ZAV_BUFFER_TYPE));
  // The extended attribute is taken through the 64-bit output variable, not from the return value,
  // and bits as high as 0x800000000000000 are tested in it below.
  int64_t extended = 0;
  ZavBufferInquire(buffer, ZAV_BUFFER_FORMAT, &extended);
  if ((extended & 0x40000) != 0) mask |= 0x80000;
  // 0x40000 takes precedence, so the mask never holds 0x80000 and 0x100000 together.
  if ((extended & 0x20000) != 0 && (extended & 0x40000) == 0) mask |= 0x100000;
  const int64_t attribute = Inquire(buffer, ZAV_BUFFER_ATTRIBUTE);
  if ((attribute & 0x20) != 0) mask |= 0x200000;
  if ((attribute & 0x8) != 0) mask |= 0x400000;
  if ((attribute & 0x10) != 0) mask |= 0x800000;
  // The packing bits appear only along with 0x1000000, so a mask without that bit says nothing
  // about packing.
  if ((attribute & 0x4000) != 0) mask |= 0x1000000 | PackingBits(attribute);
  if ((extended & 0x40000000) != 0) mask |= 0x100000000;
  if ((extended & 0x800000000000000) != 0) mask |= 0x200000000;
  if ((extended & 0x10000) != 0) mask |= 0x400000000;
  if ((extended & 0x4000000) != 0) mask |= 0x800000000;
  mask |= FormatCodeBit(extended & 0x3f00);
  if ((extended & 0x80000) != 0) mask |= 0x80000000000000;
  if ((extended & 0x100000) != 0) mask |= 0x100000000000000;
  if ((extended & 0x80) != 0) mask |= 0x200000000000000;
  if ((extended & 0x2000000) != 0) mask |= 0x400000000000000;
  if ((extended & 0x200000) != 0) mask |= 0x800000000000000;
  // A buffer without a single host address still counts as addressed when all three of these
  // inquiries answer nonzero; one zero among them is enough to fail.
  const bool bands_addressed =
      Inquire(buffer, 0x10008) != 0 && Inquire(buffer, 0x10010) != 0 && Inquire(buffer, 0x10020) != 0;
  if (Inquire(buffer, ZAV_BUFFER_HOST_ADDRESS) != 0 || bands_addressed) mask |= 0x1000000000000000;
  if (Inquire(buffer, ZAV_BUFFER_IN_PLACE) != 0) mask |= 0x2000000000000000;
  if (Inquire(buffer, ZAV_BUFFER_KEY) != kDrawDefault) mask |= 0x4000000000000000;
  return mask;
}

// The first matching record wins, so table order is the order of preference. Without a match
// chosen_ keeps its earlier value, and callers must go by the return value.
bool ProcessingVariantSelector::FindMatchingVariant(uint64_t mask) {
  for (size_t i = 0; i < table_.size(); ++i) {
    const VariantRecord& r = table_[i];
    bool match = true;
    for (uint64_t m : r.forbidden_combinations) match = match && (m & mask) != m;
    for (uint64_t m : r.forbidden_bits) match = match && (m & mask) == 0;
    for (uint64_t m : r.required) match = match && (m & mask) == m;
    for (uint64_t m : r.alternatives) match = match && (m & mask) != 0;
    if (match) {
      chosen_ = static_cast<int64_t>(i);
      return true;
    }
  }
  return false;
}

uint32_t ProcessingVariantSelector::ChosenKind() const {
  return chosen_ < 0 ? 0 : table_[static_cast<size_t>(chosen_)].kind;
}

// Answers false only when no record matches. True can still come with empty holders, when nothing
// is to be drawn or an allocation failed, so callers must check WorkingBuffer.
bool ProcessingVariantSelector::SelectVariantForBuffer(ZavId destination, ZavId caller_graphics,
                                                       const std::function<void(const BandWriter&)>& measure) {
  // The holders are emptied first, so that a temporary from an earlier selection is let go before
  // its record is replaced.
  working_buffer_.ResetIdHolder();
  working_graphics_.ResetIdHolder();
  destination_ = destination;
  caller_graphics_ = caller_graphics;
  origin_ = PixelPosition{};
  if (!FindMatchingVariant(BuildAttributeMask(destination))) return false;
  if (ChosenKind() == kVariantDirect) {
    working_buffer_.ReplaceHeldId(destination, true);
    working_graphics_.ReplaceHeldId(caller_graphics, true);
    return true;
  }
  // A temporary or private context the core cannot give leaves the holders empty: the
  // drawing then writes nothing.
  int64_t width = Inquire(destination, ZAV_BUFFER_SIZE_X);
  int64_t height = Inquire(destination, ZAV_BUFFER_SIZE_Y);
  if (measure) {
    PixelBox box;
    measure(BandWriter::Measuring(width, height, &box));
    if (box.empty()) return true;  // nothing to draw: no temporary
    origin_ = PixelPosition{box.left, box.top};
    // The box bounds are inclusive, hence the added one: left 10 and right 12 give a width of 3.
    width = box.right - box.left + 1;
    height = box.bottom - box.top + 1;
  }
  const ZavId temporary = ZavBufferAllocColor(kHostSystem, 1, width, height, 8, 4, nullptr);
  if (temporary == 0) return true;
  // Zero marks a pixel as not drawn. CommitVariantBuffer copies only where the temporary differs
  // from zero, so leftover values would appear as drawn pixels.
  ZavBufferClear(temporary, 0.0);
  const ZavId graphics = ZavGraphicsAlloc(kHostSystem);
  if (graphics == 0) {
    // The holders do not have the temporary yet, so it must be freed by hand here.
    ZavBufferFree(temporary);
    return true;
  }
  working_buffer_.ReplaceHeldId(temporary, false);
  working_graphics_.ReplaceHeldId(graphics, false);
  ZavGraphicsControl(graphics, kGcColour, 1.0);
  if (ZavCalibrationService(ZAV_CAL_IN_USE, 0, nullptr) != 0) {
    ZavCalibrationService(ZAV_CAL_COPY, temporary, &destination_);
  }
  return true;
}

// Must run after the drawing and before ReleaseVariantBuffers, which forgets the destination and
// the temporary. The direct variant needs no commit, since its drawing already went into the
// destination.
void ProcessingVariantSelector::CommitVariantBuffer() {
  if (ChosenKind() != kVariantTemporary || WorkingBuffer() == 0) return;
  const ZavId temporary = WorkingBuffer();
  // The colour buffer and the copy cover what the temporary covers: the destination, or the
  // rectangle of it at the origin (a child region of the destination).
  const int64_t width = Inquire(temporary, ZAV_BUFFER_SIZE_X);
  const int64_t height = Inquire(temporary, ZAV_BUFFER_SIZE_Y);
  const bool whole = origin_ == PixelPosition{} && width == Inquire(destination_, ZAV_BUFFER_SIZE_X) &&
                     height == Inquire(destination_, ZAV_BUFFER_SIZE_Y);
  const ZavId target =
      whole ? destination_ : ZavBufferChild2d(destination_, origin_.x, origin_.y, width, height, nullptr);
  if (target == 0) return;
  const ZavId colour = ZavBufferAllocColor(kHostSystem, Inquire(destination_, ZAV_BUFFER_BANDS), width, height,
                                           Inquire(destination_, ZAV_BUFFER_TYPE), 20, nullptr);
  if (colour != 0) {
    const int64_t key = Inquire(destination_, ZAV_BUFFER_KEY);
    if (key != kDrawDefault) ZavBufferControl(colour, ZAV_BUFFER_KEY, static_cast<double>(key));
    // The whole colour buffer is painted through the caller's context, then the temporary acts as
    // a stencil: only its nonzero pixels reach the target, and the rest of the destination keeps
    // its values.
    ZavBufferPaint(caller_graphics_, colour);
    ZavBufferCopyCond(colour, target, temporary, ZAV_CONDITION_NOT_EQUAL, 0.0);
    ZavBufferFree(colour);
  }
  // Only a child region made above is freed, never the destination itself. This comes before the
  // return below so that the child is also freed when the colour buffer could not be allocated.
  if (target != destination_) ZavBufferFree(target);
  if (colour == 0) return;
  if (ZavCalibrationService(ZAV_CAL_IN_USE, 0, nullptr) != 0) {
    ZavCalibrationService(ZAV_CAL_COPY, destination_, &temporary);
  }
}

// Repeated calls do nothing once both holders are empty. The chosen record is kept, so ChosenKind
// still answers after a release.
void ProcessingVariantSelector::ReleaseVariantBuffers() {
  if (chosen_ < 0 || (WorkingBuffer() == 0 && WorkingGraphics() == 0)) return;
  // Direct: both belong to the caller and are only forgotten; temporary: both are freed.
  working_buffer_.ResetIdHolder();
  working_graphics_.ResetIdHolder();
  destination_ = 0;
  caller_graphics_ = 0;
}

namespace {

// Both tables: the direct variant needs a host address and a layout the kernels store
// (planar, packed colour word or three interleaved bytes), never 1-bit pixels, attribute
// 0x4000 or extended attribute 0x10000; a few more combinations are ruled out per table.
void FillTable(ProcessingVariantSelector& s, std::initializer_list<uint64_t> forbidden_combinations) {
  s.SetVariantKind(0, kVariantDirect);
  // The mask joins 0x80000 with the bits of format codes 0x1000 and 0x1100, any one of which is
  // enough. The address bit is a separate mask because, merged into this one, it would satisfy the
  // condition without a suitable layout.
  s.AddVariantMask(0, 0, 0x280000080000);
  s.AddVariantMask(0, 0, 0x1000000000000000);
  // A combination blocks only when all its bits are present: 0x100100 turns away a one-band buffer
  // that has 0x100000, but not a three-band buffer with the same bit.
  for (uint64_t m : forbidden_combinations) s.AddVariantMask(0, 3, m);
  s.AddVariantMask(0, 2, 0x401000400);
  // This record has no masks and so takes whatever the direct one refuses. It must stay last, or
  // the direct record would never be reached.
  s.SetVariantKind(1, kVariantTemporary);
}

}  // namespace

// One-band buffers whose extended attribute has 0x20000 without 0x40000.
void ProcessingVariantSelector::FillEdgeTable() { FillTable(*this, {0x100100}); }

// One-band buffers of the packed colour word or of three interleaved bytes.
void ProcessingVariantSelector::FillApproximationTable() { FillTable(*this, {0x200000000100, 0x80000000100}); }
