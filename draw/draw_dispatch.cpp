// The result draw dispatcher.
#include "draw/draw_dispatch.h"

#include "draw/draw_approximations.h"
#include "draw/draw_edges.h"
#include "draw/draw_operations.h"
#include "framework/conversions.h"
#include "result/edge_result.h"
#include "result/edge_selection.h"

namespace {

// Turns a result, an index and a word of operation bits into a fixed sequence of drawing steps.
// DrawResultOperations builds one DrawCall, decodes the index into it and then tests the bits one
// after another, so the order of the code decides what is painted over what. A step that returns a
// status other than kDrawDone stops all later ones. The approximation steps pass through a gate
// first, and an OverlayBracket surrounds the whole sequence.
constexpr int64_t kSelectorField = 0x3e00000;
// The next two are bits of the index, not of the operation, although their values also lie inside
// kSelectorField.
constexpr int64_t kLabelFlag = 0x1000000;
constexpr int64_t kPositionFlag = 0x2000000;
constexpr int64_t kIndexAll = 0x200000;
constexpr int64_t kIndexAllToo = 0x40000000;
constexpr int64_t kIndexIncluded = 0x400000;
constexpr int64_t kIndexExcluded = 0x800000;

// The listed values are those with bit 0x200000 set and bit 0x2000000 clear, whatever the three
// bits between them hold.
bool IsImageSelector(int64_t field) {
  switch (field) {
    case 0x200000:
    case 0x600000:
    case 0xa00000:
    case 0xe00000:
    case 0x1200000:
    case 0x1600000:
    case 0x1a00000:
    case 0x1e00000: return true;
    default: return false;
  }
}

// Decodes the index into the call; false when it names no drawable edge.
bool DecodeIndex(EdgeResult& result, int64_t index, DrawCall& call) {
  // Must be read before the flags are stripped. Index 0x1000005 means label 5, while 0x2000005 and
  // plain 5 both mean position 5.
  const bool by_label = (index & kLabelFlag) != 0;
  index &= ~(kLabelFlag | kPositionFlag);
  if (index == kDrawDefault) index = kIndexIncluded;
  if (index == kIndexAllToo) index = kIndexAll;
  // A subset leaves label and edge_index at -1, which is how the later steps tell it from a single
  // edge.
  if (index == kIndexAll || index == kIndexIncluded || index == kIndexExcluded) {
    call.subset = index == kIndexAll ? kSubsetAll : (index == kIndexIncluded ? kSubsetIncluded : kSubsetExcluded);
    return true;
  }
  // A single edge must pass whatever its included flag is; with another subset, ForEachDrawnEdge
  // would drop an excluded edge named by its label.
  call.subset = kSubsetAll;
  if (by_label) {
    // Label 0 is refused, and a map entry of -1 means that the label has no live edge.
    if (index < 1 || index >= static_cast<int64_t>(result.label_map.size())) return false;
    const int64_t live = result.label_map[static_cast<size_t>(index)];
    if (live == -1) return false;
    call.edge_index = live;
    call.label = index;
    return true;
  }
  // Both arrays are read at the same position, so the index must fit the shorter one.
  if (index < 0 || index >= static_cast<int64_t>(result.included_positions.size()) ||
      index >= static_cast<int64_t>(result.included_labels.size())) {
    return false;
  }
  call.edge_index = result.included_positions[static_cast<size_t>(index)];
  call.label = result.included_labels[static_cast<size_t>(index)];
  return true;
}

DrawTransform TransformOf(const EdgeResult& result) {
  return {result.settings[0], result.settings[1], result.settings[2], result.settings[3]};
}

int64_t MarkSizeOf(const EdgeResult& result) { return TruncateToInt64(result.settings[4]); }

}  // namespace

int64_t DrawCall::ResultId() const { return static_cast<int64_t>(result.own_id); }

bool IsImageOperation(int64_t operation) {
  return (operation & 0x2) != 0 || IsImageSelector(operation & kSelectorField);
}

// Only a setting found enabled is switched, so any other value survives the draw. The target is
// kept by reference and must outlive the bracket.
OverlayBracket::OverlayBracket(const DrawTarget& target) : target_(target) {
  if (target.kind != kDrawKindImage) return;
  const auto value = static_cast<double>(ZavBufferInquire(target.destination, ZAV_BUFFER_OVERLAY_SETTING, nullptr));
  switched_ = value == kDrawEnabled;
  if (switched_) ZavBufferControl(target.destination, ZAV_BUFFER_OVERLAY_SETTING, kDrawDisabled);
}

OverlayBracket::~OverlayBracket() {
  if (target_.kind != kDrawKindImage) return;
  if (switched_) ZavBufferControl(target_.destination, ZAV_BUFFER_OVERLAY_SETTING, kDrawEnabled);
  ZavBufferControl(target_.destination, ZAV_BUFFER_MODIFIED, 4.0);
}

// A single edge needs the value 2 in its own approximation flag. A subset is judged by the state
// of the whole result: 3 admits every subset, 2 only the included one.
int DrawApproximationOperation(const DrawCall& call, int32_t flag) {
  EdgeResult& r = call.result;
  if (call.label != -1) {
    const auto label = static_cast<size_t>(call.label);
    if (label >= r.approximation_flags.size() || r.approximation_flags[label] != 2) return kDrawBadIndex;
  } else {
    const uint32_t state = r.approximation_state;
    bool allowed = false;
    if (call.subset == kSubsetAll) allowed = state == 3;
    if (call.subset == kSubsetIncluded) allowed = state == 2 || state == 3;
    if (call.subset == kSubsetExcluded) {
      allowed = state == 3;
      if (!allowed) {
        // Without state 3 the excluded edges are checked one by one, and one edge without flag 2
        // refuses them all. With no excluded edge the answer stays true and the draw finds nothing
        // to do.
        allowed = true;
        ForEachDrawnEdge(*r.edge_set, -1, kSubsetExcluded, [&](EdgeRecord& edge) {
          const auto label = static_cast<size_t>(edge.label);
          allowed = allowed && label < r.approximation_flags.size() && r.approximation_flags[label] == 2;
        });
      }
    }
    if (!allowed) return kDrawNotPossible;
  }
  DrawResultApproximations(*r.edge_set, call.handle, call.target, flag, call.edge_index, -1, TransformOf(r),
                           call.label != -1 ? kSubsetAll : call.subset, call.ResultId());
  return kDrawDone;
}

int DrawResultOperations(EdgeResult& result, DrawGcHandle& handle, const DrawTarget& target, int64_t operation,
                         int64_t index) {
  DrawCall call{result, handle, target};
  call.calibrated = ZavCalibrationService(ZAV_CAL_IS_CALIBRATED, call.ResultId(), nullptr) != 0;
  call.text = (operation & 0x8000) != 0;
  if (result.edge_set == nullptr) return kDrawNotPossible;
  // Opened before the index is decoded, so even a bad index ends with the modified notice on an
  // image buffer.
  OverlayBracket overlay(target);
  if (!DecodeIndex(result, index, call)) return kDrawBadIndex;
  EdgeSet& set = *result.edge_set;
  const DrawTransform transform = TransformOf(result);
  const int64_t field = operation & kSelectorField;
  int status = kDrawDone;
  const auto run = [&status](bool bit, auto draw) {
    if (bit && status == kDrawDone) status = draw();
  };
  if ((operation & 0x2) != 0) {
    status = DrawResultImage(call, kResultSourceImage);
    if (target.kind == kDrawKindImage) {
      const ZavId result_id = call.ResultId();
      ZavCalibrationService(ZAV_CAL_COPY, target.destination, &result_id);
    }
  }
  run(IsImageSelector(field), [&] { return DrawResultImage(call, field); });
  // The default is compared as a whole value: 0x10000000 alone draws the lines, but combined with
  // another bit it needs bit 0x4 as well.
  if (status == kDrawDone && ((operation & 0x4) != 0 || operation == kDrawDefault)) {
    DrawResultEdges(set, handle, target, call.edge_index, transform, kEdgeStyleLines, MarkSizeOf(result), call.subset,
                    call.ResultId());
  }
  if (status == kDrawDone && (operation & 0x2000) != 0) {
    DrawResultEdges(set, handle, target, call.edge_index, transform, kEdgeStyleMarks, MarkSizeOf(result), call.subset,
                    call.ResultId());
  }
  // Segments come before vertices, so the dots land on top of the lines.
  for (const auto& [bit, flag] :
       {std::pair{int64_t{0x800}, kApproximationSegments}, std::pair{int64_t{0x400}, kApproximationVertices}}) {
    if (status != kDrawDone || (operation & bit) == 0) continue;
    SelectEdgelView(set, kEdgelViewPixel);
    status = DrawApproximationOperation(call, flag);
    // Runs whatever the status is, so that the set does not stay in the pixel view after a
    // refusal.
    SelectEdgelView(set, kEdgelViewWorld);
  }
  run((operation & 0x10000) != 0, [&] { return DrawRelationEdgelOperation(call); });
  // For operation 0x21 the box is drawn before the label; if the box fails, its status is returned
  // and no label appears.
  run((operation & 0x20) != 0, [&] { return DrawBoxOperation(call); });
  run((operation & 0x80) != 0, [&] { return DrawCenterOfGravityOperation(call); });
  run((operation & 0x40) != 0, [&] { return DrawPositionOperation(call); });
  run((operation & 0x1) != 0, [&] { return DrawLabelOperation(call); });
  run((operation & 0x100) != 0, [&] { return DrawIndexOperation(call, 0); });
  run((operation & 0x4000) != 0, [&] { return DrawIndexOperation(call, 1); });
  run((operation & 0x1000) != 0, [&] { return DrawMinFeretOperation(call); });
  run((operation & 0x8) != 0, [&] { return DrawMaxFeretOperation(call); });
  run((operation & 0x10) != 0, [&] { return DrawFeretBoxOperation(call); });
  run((operation & 0x100000) != 0, [&] { return DrawGeneralFeretOperation(call); });
  run((operation & 0x200) != 0, [&] { return DrawLineFitOperation(call); });
  run((operation & 0x20000) != 0, [&] { return DrawCircleFitOperation(call); });
  run((operation & 0x40000) != 0, [&] { return DrawEllipseFitOperation(call); });
  return status;
}
