// Label and index texts at each edge's middle edgel, shifted by half a text cell through
// the draw's copy of the graphic context.
#include <cwchar>
#include <string>

#include "draw/draw_feature_gate.h"
#include "draw/draw_operations.h"
#include "result/edge_result.h"

namespace {

// Shifts the context's offset by half a text cell while the texts are drawn and puts the
// saved scale and offset back at the end.
class TextOffset {
 public:
  explicit TextOffset(DrawGcHandle& handle) : handle_(handle) {
    // Relies on the four items being numbered consecutively as scale x, scale y, offset x, offset
    // y; saved_ keeps that order for the destructor too.
    for (int i = 0; i < 4; ++i) saved_[i] = ZavGraphicsInquire(handle.Id(), kGcScaleX + i, nullptr);
    const TextCell cell = TextCellOf(handle.Id());
    const auto half_w = static_cast<double>(static_cast<int64_t>(cell.width) / 2);
    const auto half_h = static_cast<double>(static_cast<int64_t>(cell.height) / 2);
    // The shift is divided by the scale: a cell 8 wide gives half_w = 4, which at scale 2 adds 2
    // to the offset. The chain stops at the first value that cannot be set.
    ok_ = SetDrawGcValue(handle, kGcScaleX, saved_[0]) && SetDrawGcValue(handle, kGcScaleY, saved_[1]) &&
          SetDrawGcValue(handle, kGcOffsetX, saved_[2] + half_w / saved_[0]) &&
          SetDrawGcValue(handle, kGcOffsetY, saved_[3] + half_h / saved_[1]);
  }
  ~TextOffset() {
    // Runs on every way out, including after a constructor that set only some of the values.
    for (int i = 0; i < 4; ++i) SetDrawGcValue(handle_, kGcScaleX + i, saved_[i]);
  }
  // A copy would write the saved values back a second time, possibly in the middle of other
  // drawing.
  TextOffset(const TextOffset&) = delete;
  TextOffset& operator=(const TextOffset&) = delete;

  bool ok() const { return ok_; }

 private:
  DrawGcHandle& handle_;
  double saved_[4] = {1.0, 1.0, 0.0, 0.0};
  bool ok_ = false;
};

void DrawNumberAtMiddle(const DrawCall& call, EdgeRecord* edge, int64_t number) {
  // An empty edge has no middle; without this test index 0 would be read from no edgels.
  if (edge == nullptr || edge->EdgelCount() == 0) return;
  // With 5 edgels this is index 2; with 4 it is also 2, the later of the two middle ones.
  const EdgePoint p = (*edge->current_view)[edge->EdgelCount() / 2];
  wchar_t text[101];
  std::swprintf(text, 101, L"%lld", static_cast<long long>(number));
  ZavDrawText(call.Gc(), call.target.destination, p.x, p.y, text, call.ResultId(), call.Units(), 1);
}

EdgeRecord* LiveEdge(EdgeResult& result, int64_t live) {
  EdgePool& pool = GetEdgePool(*result.edge_set);
  return live >= 0 && live < pool.LiveCount() ? &GetLiveEdge(pool, live) : nullptr;
}

}  // namespace

int DrawLabelOperation(const DrawCall& call) {
  EdgeResult& r = call.result;
  if (r.feature_states[0] != 3) return kDrawNotPossible;
  OverlayBracket overlay(call.target);
  // Declared after the overlay bracket, so it is destroyed first and the context is restored
  // before the bracket ends.
  TextOffset offset(call.handle);
  if (!offset.ok()) return kDrawNoGcCopy;
  if (call.label != -1) {
    // The edge is found by call.edge_index; call.label only tells that a single edge is meant. An
    // index that is not live draws nothing and still answers kDrawDone.
    EdgeRecord* edge = LiveEdge(r, call.edge_index);
    if (edge != nullptr) DrawNumberAtMiddle(call, edge, edge->label);
    return kDrawDone;
  }
  if (call.subset == kSubsetAll || call.subset == kSubsetIncluded) {
    for (int64_t live : r.included_positions) {
      EdgeRecord* edge = LiveEdge(r, live);
      if (edge != nullptr) DrawNumberAtMiddle(call, edge, edge->label);
    }
  }
  if (call.subset == kSubsetAll || call.subset == kSubsetExcluded) {
    for (int64_t live : r.excluded_positions) {
      EdgeRecord* edge = LiveEdge(r, live);
      if (edge != nullptr) DrawNumberAtMiddle(call, edge, edge->label);
    }
  }
  return kDrawDone;
}

int DrawIndexOperation(const DrawCall& call, int64_t first_number) {
  EdgeResult& r = call.result;
  OverlayBracket overlay(call.target);
  TextOffset offset(call.handle);
  if (!offset.ok()) return kDrawNoGcCopy;
  // k indexes both lists, so the shorter one sets the limit.
  const auto count = static_cast<int64_t>(std::min(r.included_labels.size(), r.included_positions.size()));
  if (call.label != -1) {
    for (int64_t k = 0; k < count; ++k) {
      if (r.included_labels[static_cast<size_t>(k)] != call.label) continue;
      // The number is the position among the included edges, not the label: with first_number 1,
      // the third included edge shows 3.
      DrawNumberAtMiddle(call, LiveEdge(r, r.included_positions[static_cast<size_t>(k)]), first_number + k);
      return kDrawDone;
    }
    return kDrawBadIndex;
  }
  const bool every_edge_included = r.edge_set->included_count == GetEdgePool(*r.edge_set).LiveCount();
  // Only included edges have an index, so the whole set can be served only if none is left out.
  if (call.subset == kSubsetExcluded || (call.subset == kSubsetAll && !every_edge_included)) return kDrawNotPossible;
  for (int64_t k = 0; k < count; ++k) {
    // A position without a live edge is skipped but still uses up its number, so the others keep
    // theirs.
    DrawNumberAtMiddle(call, LiveEdge(r, r.included_positions[static_cast<size_t>(k)]), first_number + k);
  }
  return kDrawDone;
}
