// Drivers of the features computed together with, or from, other features: extreme
// points with their box bound, strengths, tortuosity with length and box, and the moment
// elongation and angle with the centre of gravity.
#include <cstddef>
#include <vector>

#include "result/edge_extent.h"
#include "features/edge_moments.h"
#include "features/feature_drivers.h"
#include "features/feature_slots.h"
#include "result/edge_selection.h"

namespace {

// A slot not requested keeps its values; in state 1 its columns grow with the labels.
void GrowIfPartial(EdgeResult& result, uint32_t slot) {
  if (result.feature_states[slot] == kFeatureRequested) ResizeFeatureColumns(result, slot);
}

// The state of a slot filled on the way: complete when every included edge now has its
// value, else 1, so that its own driver completes it later. A slot that this pass did not
// write settles only when it was complete already: it must not read as complete without
// values.
void FinishCompanion(EdgeResult& result, uint32_t slot, bool written) {
  // A slot already complete for all edges skips the search and is not lowered. For the others a
  // single included edge without a value decides the outcome, and negative labels are passed over
  // because they have no column to look at.
  if (written && result.feature_states[slot] != kFeatureComputedForAll) {
    for (int64_t label : result.included_labels) {
      if (label >= 0 && !SlotHasValue(result, slot, static_cast<size_t>(label))) {
        // The early return leaves the slot in state 1 and keeps SettleFeatureState from running on
        // a slot with a gap.
        result.feature_states[slot] = kFeatureRequested;
        return;
      }
    }
    result.feature_states[slot] = kFeatureComputedForIncluded;
  }
  // When nothing was written and the slot is not complete, its state stays as it was, so a later
  // pass still sees the work as open.
  if (written || SlotComplete(result, slot)) SettleFeatureState(result, slot);
}

bool CenterComplete(const EdgeResult& result) { return SlotComplete(result, kSlotCenterGroup); }

}  // namespace

// Fills the extreme slot e and, where needed, its bound slot b. The joint kernel finds both from
// the edgels, while the given kernel takes a stored bound and yields only the extreme value. The
// states of e and b decide which one runs for an edge, so a bound that is already known is reused
// where possible.
void RunExtremePointPass(FeatureRun& run, uint32_t e, uint32_t b, ExtremeJointKernel joint, ExtremeGivenKernel given,
                         uint32_t view) {
  EdgeResult& result = run.result;
  if (SkipUnrequested(result, e, {e, b})) return;
  SelectEdgelView(*result.edge_set, view);
  // The sizes from before the resize are kept because ClearSlotFlags takes them below. The partial
  // branches test SlotHasValue right after that call, so flags of values computed earlier have to
  // survive it.
  const size_t old_e = ResizeSlotColumns(result, e);
  const size_t old_b = ResizeSlotColumns(result, b);
  bool bound_written = false;
  auto run_joint = [&](int64_t position, size_t label) {
    joint(IncludedEdge(result, position), result.feature_values[e][label], result.feature_values[b][label]);
    result.computed_flags[e][label] = kFeatureValueComputed;
    result.computed_flags[b][label] = kFeatureValueComputed;
  };
  // The bound is only read here, so its flag is left alone.
  auto run_given = [&](int64_t position, size_t label) {
    given(IncludedEdge(result, position), result.feature_values[b][label], result.feature_values[e][label]);
    result.computed_flags[e][label] = kFeatureValueComputed;
  };
  const int32_t state = result.feature_states[e];
  // The request and the state are separate things: a slot can be requested while its state still
  // says not requested. It then has no usable values, so its flags are cleared and e is computed
  // for the included edges from scratch.
  if (state == kFeatureNotRequested) {
    ClearAllSlotFlags(result, e);
    const int32_t bound_state = result.feature_states[b];
    if (bound_state == kFeatureNotRequested) {
      ClearAllSlotFlags(result, b);
      ForEachIncludedEdge(result, true, run_joint);
      bound_written = true;
    } else if (bound_state == kFeatureRequested) {
      // The bound exists for some edges only. Those pass it to the given kernel; the rest get
      // bound and extreme value together, which also closes the gaps in b.
      ClearSlotFlags(result, b, old_b);
      ForEachIncludedEdge(result, false, [&](int64_t position, size_t label) {
        if (SlotHasValue(result, b, label)) {
          run_given(position, label);
        } else {
          run_joint(position, label);
        }
      });
      bound_written = true;
    } else {
      // The bound is complete, so it serves as input only and bound_written stays false.
      ForEachIncludedEdge(result, true, run_given);
    }
  } else if (state == kFeatureRequested) {
    ClearSlotFlags(result, e, old_e);
    // Read once before the loop, so one answer governs the clearing of b, the kernel chosen for
    // each edge and the value of bound_written.
    const bool bound_complete = SlotComplete(result, b);
    if (!bound_complete) ClearSlotFlags(result, b, old_b);
    ForEachIncludedEdge(result, false, [&](int64_t position, size_t label) {
      // An edge that has e but lacks b is skipped too. The bound can therefore keep a gap, which
      // FinishCompanion finds and records as state 1.
      if (SlotHasValue(result, e, label)) return;
      if (bound_complete) {
        run_given(position, label);
      } else {
        // With an incomplete bound the joint kernel runs even for an edge whose own bound is
        // present, and writes that bound again.
        run_joint(position, label);
      }
    });
    bound_written = !bound_complete;
  } else {
    ClearSlotFlags(result, e, old_e);
  }
  SettleFeatureState(result, e);
  FinishCompanion(result, b, bound_written);
}

// Stores the sum of squared edgel magnitudes per edge. The answer tells the derived passes whether
// strengths can be used; with force they get them even when the strength slot itself was not
// requested. True is also returned when the slot was complete and nothing had to be computed.
bool RunStrengthPass(FeatureRun& run, bool force) {
  EdgeResult& result = run.result;
  EdgeSet& set = *result.edge_set;
  if (!SlotRequested(result, kSlotStrength) && !force) {
    GrowIfPartial(result, kSlotStrength);
    return false;
  }
  SelectEdgelView(set, kEdgelViewPixel);
  // Every included edge needs a magnitude per edgel.
  bool available = set.attribute_slot_contents[kAttributeSlotMagnitude] != kAttributeNothing;
  // One unsuitable edge ends the search and makes the whole pass unavailable, so strengths are not
  // computed for just part of the included edges.
  for (size_t k = 0; available && k < result.included_positions.size(); ++k) {
    const EdgeRecord& edge = IncludedEdge(result, result.included_positions[k]);
    // The array may be longer than the edgel count but not shorter, since the summing loop indexes
    // it by edgel. An empty array is refused even for an edge with no edgels.
    available = edge.attributes != nullptr &&
                static_cast<int64_t>(edge.attributes->slots[kAttributeSlotMagnitude].size()) >= edge.EdgelCount() &&
                !edge.attributes->slots[kAttributeSlotMagnitude].empty();
  }
  if (!available) {
    GrowIfPartial(result, kSlotStrength);
    return false;
  }
  const size_t old_count = ResizeSlotColumns(result, kSlotStrength);
  const int32_t state = result.feature_states[kSlotStrength];
  ClearSlotFlags(result, kSlotStrength, old_count);
  if (state == kFeatureNotRequested || state == kFeatureRequested) {
    ForEachIncludedEdge(result, false, [&](int64_t position, size_t label) {
      // Flags count only in state 1. In the not requested state they are ignored and each included
      // edge is summed again.
      if (state == kFeatureRequested && SlotHasValue(result, kSlotStrength, label)) return;
      const EdgeRecord& edge = IncludedEdge(result, position);
      const std::vector<double>& magnitudes = edge.attributes->slots[kAttributeSlotMagnitude];
      // Magnitudes 3 and 4 give 9 + 16 = 25; no root is taken.
      double sum = 0.0;
      for (int64_t i = 0; i < edge.EdgelCount(); ++i) {
        const double m = magnitudes[static_cast<size_t>(i)];
        sum += m * m;
      }
      StoreSlotValue(result, kSlotStrength, label, sum);
    });
  }
  SettleFeatureState(result, kSlotStrength);
  return true;
}

namespace {

// The derived strengths are recomputed for every included edge: they need no search, or
// depend on the whole set of included edges. derive answers false when it has no value.
template <typename Derive>
void RunDerivedStrengthPass(FeatureRun& run, uint32_t slot, Derive derive) {
  EdgeResult& result = run.result;
  // The order matters: strengths are computed only if the derived slot is requested, and derive
  // runs only after they are there.
  if (!SlotRequested(result, slot) || !RunStrengthPass(run, true)) {
    GrowIfPartial(result, slot);
    return;
  }
  SelectEdgelView(*result.edge_set, kEdgelViewPixel);
  const size_t old_count = ResizeSlotColumns(result, slot);
  ClearSlotFlags(result, slot, old_count);
  bool incomplete = false;
  ForEachIncludedEdge(result, false, [&](int64_t position, size_t label) {
    if (!derive(position, label)) incomplete = true;
  });
  // A slot complete for all edges keeps that state, although its values for the included edges
  // have just been stored again.
  if (result.feature_states[slot] == kFeatureComputedForAll) return;
  if (incomplete) {
    // State 1 marks the slot as partial, so that a later pass can fill the edges for which derive
    // had no value.
    result.feature_states[slot] = kFeatureRequested;
  } else {
    SettleFeatureState(result, slot);
  }
}

}  // namespace

// Divides the strength by the edgel count, giving the mean squared magnitude: a strength of 25
// over 2 edgels becomes 12.5. The count is that of the pixel view, which the shared pass selects
// before calling derive.
void RunAverageStrengthPass(FeatureRun& run) {
  EdgeResult& result = run.result;
  RunDerivedStrengthPass(run, kSlotAverageStrength, [&](int64_t position, size_t label) {
    if (!SlotHasValue(result, kSlotStrength, label)) return false;
    const double count = static_cast<double>(IncludedEdge(result, position).EdgelCount());
    StoreSlotValue(result, kSlotAverageStrength, label, result.feature_values[kSlotStrength][label] / count);
    return true;
  });
}

void RunRelativeStrengthPass(FeatureRun& run) {
  EdgeResult& result = run.result;
  // The largest strength among the included edges, taken once the strengths exist.
  bool have_largest = false;
  double largest = 0.0;
  RunDerivedStrengthPass(run, kSlotRelativeStrength, [&](int64_t, size_t label) {
    // The search sits inside the callback because the strengths may not exist before
    // RunDerivedStrengthPass has run the strength pass. The flag limits it to the first edge
    // visited.
    if (!have_largest) {
      // Only included edges compete. Strengths 25, 50 and 100 give 0.25, 0.5 and 1; with the last
      // edge excluded the first two become 0.5 and 1, so earlier results cannot be kept when the
      // selection changes.
      for (int64_t l : result.included_labels) {
        const auto i = static_cast<size_t>(l);
        if (l >= 0 && SlotHasValue(result, kSlotStrength, i) && result.feature_values[kSlotStrength][i] > largest)
          largest = result.feature_values[kSlotStrength][i];
      }
      have_largest = true;
    }
    // This test comes before the one for a missing strength, so an edge without a strength also
    // gets 0 here and does not make the slot incomplete.
    if (!(largest > 0.0)) {  // no positive strength: every relative strength is 0
      StoreSlotValue(result, kSlotRelativeStrength, label, 0.0);
      return true;
    }
    if (!SlotHasValue(result, kSlotStrength, label)) return false;
    StoreSlotValue(result, kSlotRelativeStrength, label, result.feature_values[kSlotStrength][label] / largest);
    return true;
  });
}

// Tortuosity depends on the length and the four box sides. If these are complete it is derived
// from the stored values; otherwise one kernel call per edge computes it together with the five of
// them.
void RunTortuosityPass(FeatureRun& run, uint32_t view) {
  EdgeResult& result = run.result;
  constexpr uint32_t kJoint[] = {kSlotLength, kSlotBoxXMax, kSlotBoxXMin, kSlotBoxYMax, kSlotBoxYMin};
  if (SkipUnrequested(result, kSlotTortuosity,
                      {kSlotTortuosity, kSlotLength, kSlotBoxXMax, kSlotBoxXMin, kSlotBoxYMax, kSlotBoxYMin}))
    return;
  SelectEdgelView(*result.edge_set, view);
  const size_t old_count = ResizeSlotColumns(result, kSlotTortuosity);
  size_t old_joint[5];
  // old_joint follows the order of kJoint, and the clearing loop below pairs the two by index.
  for (int i = 0; i < 5; ++i) old_joint[i] = ResizeSlotColumns(result, kJoint[i]);
  const int32_t state = result.feature_states[kSlotTortuosity];
  bool joint_written = false;
  ClearSlotFlags(result, kSlotTortuosity, old_count);
  if (state == kFeatureNotRequested || state == kFeatureRequested) {
    const bool partial = state == kFeatureRequested;
    // Both the box group and the length must be complete. If either has a gap, the joint kernel
    // runs and writes all five again for each edge it visits.
    if (SlotComplete(result, kSlotBoxGroup) && SlotComplete(result, kSlotLength)) {
      ForEachIncludedEdge(result, false, [&](int64_t, size_t label) {
        if (partial && SlotHasValue(result, kSlotTortuosity, label)) return;
        const auto& v = result.feature_values;
        double t = 0.0;
        ComputeTortuosityFromValues(v[kSlotLength][label], v[kSlotBoxXMax][label], v[kSlotBoxXMin][label],
                                    v[kSlotBoxYMax][label], v[kSlotBoxYMin][label], t);
        StoreSlotValue(result, kSlotTortuosity, label, t);
      });
      result.feature_states[kSlotTortuosity] = kFeatureComputedForIncluded;
    } else {
      for (int i = 0; i < 5; ++i) ClearSlotFlags(result, kJoint[i], old_joint[i]);
      ForEachIncludedEdge(result, false, [&](int64_t position, size_t label) {
        // An edge that already has its tortuosity is skipped even if its length or box is missing,
        // so those slots may remain partial afterwards.
        if (partial && SlotHasValue(result, kSlotTortuosity, label)) return;
        auto& v = result.feature_values;
        ComputeTortuosity(IncludedEdge(result, position), v[kSlotTortuosity][label], v[kSlotLength][label],
                          v[kSlotBoxXMax][label], v[kSlotBoxXMin][label], v[kSlotBoxYMax][label],
                          v[kSlotBoxYMin][label]);
        // The kernel writes straight into the columns through references, so the flags of the six
        // slots are set by hand.
        result.computed_flags[kSlotTortuosity][label] = kFeatureValueComputed;
        for (uint32_t s : kJoint) result.computed_flags[s][label] = kFeatureValueComputed;
      });
      joint_written = true;
      result.feature_states[kSlotTortuosity] = kFeatureComputedForIncluded;
    }
  }
  SettleFeatureState(result, kSlotTortuosity);
  for (uint32_t s : {kSlotLength, kSlotBoxXMax, kSlotBoxXMin, kSlotBoxYMax, kSlotBoxYMin})
    FinishCompanion(result, s, joint_written);
}

namespace {

// What a moment pass computes per edge.
enum MomentOutputs { kElongationOnly, kAngleOnly, kElongationAndAngle };

// Computes the moment slots of the edges that need them, from the stored centre when the
// centre-of-gravity group is complete, else with the centre (which is then stored too).
// Answers whether the centre was written.
bool ComputeMoments(EdgeResult& result, MomentOutputs outputs, bool fresh) {
  const bool elongation = outputs != kAngleOnly;
  const bool angle = outputs != kElongationOnly;
  // Fixed for the whole loop, so that the centre values and flags written along the way cannot
  // switch later edges to the other route. The return value is derived from it as well.
  const bool from_center = CenterComplete(result);
  const uint32_t key = elongation ? kSlotMomentElongation : kSlotMomentAngle;
  ForEachIncludedEdge(result, false, [&](int64_t position, size_t label) {
    // With both outputs the key is the elongation and the angle is tested in addition, so an edge
    // that has an elongation but no angle is computed again. A fresh pass ignores the flags.
    if (!fresh && SlotHasValue(result, key, label) &&
        (!angle || !elongation || SlotHasValue(result, kSlotMomentAngle, label)))
      return;
    const EdgeRecord& edge = IncludedEdge(result, position);
    auto& v = result.feature_values;
    // Only the columns of the slots this pass writes are sized; the others get scratch.
    double unused_elongation = 0.0, unused_angle = 0.0;
    double& e = elongation ? v[kSlotMomentElongation][label] : unused_elongation;
    double& a = angle ? v[kSlotMomentAngle][label] : unused_angle;
    if (from_center) {
      const double cx = v[kSlotCenterX][label];
      const double cy = v[kSlotCenterY][label];
      if (outputs == kElongationAndAngle) {
        ComputeMomentElongationAngleAtCenter(edge, cx, cy, e, a);
      } else if (elongation) {
        // For collinear edgels this kernel reports the reciprocal of the largest double, while the
        // other elongation kernels report about 2.2e-16. The value stored for such an edge thus
        // depends on whether the centre was known beforehand.
        ComputeMomentElongationAtCenter(edge, cx, cy, e);
      } else {
        ComputeMomentAngleAtCenter(edge, cx, cy, a);
      }
    } else {
      // These are references into the columns, so the kernel stores the centre directly. An edge
      // with a single edgel gets that edgel as centre, elongation 1 and angle 0.
      double& cx = v[kSlotCenterX][label];
      double& cy = v[kSlotCenterY][label];
      if (outputs == kElongationAndAngle) {
        ComputeMomentElongationAngle(edge, e, a, cx, cy);
      } else if (elongation) {
        ComputeMomentElongation(edge, e, cx, cy);
      } else {
        ComputeMomentAngle(edge, a, cx, cy);
      }
      result.computed_flags[kSlotCenterX][label] = kFeatureValueComputed;
      result.computed_flags[kSlotCenterY][label] = kFeatureValueComputed;
    }
    if (elongation) result.computed_flags[kSlotMomentElongation][label] = kFeatureValueComputed;
    if (angle) result.computed_flags[kSlotMomentAngle][label] = kFeatureValueComputed;
  });
  return !from_center;
}

// The centre columns are cleared before the moments write them.
void ClearCenterFlags(EdgeResult& result, size_t old_x, size_t old_y) {
  // A complete centre is left untouched because ComputeMoments is about to read it. This has to
  // run before ComputeMoments, which sets the flags of the centres it writes.
  if (CenterComplete(result)) return;
  ClearSlotFlags(result, kSlotCenterX, old_x);
  ClearSlotFlags(result, kSlotCenterY, old_y);
}

// One moment slot, elongation or angle, by the common scheme.
void RunSingleMomentPass(FeatureRun& run, uint32_t slot, uint32_t view, bool force) {
  EdgeResult& result = run.result;
  // With force the request is not looked at, and the slot is computed or completed according to
  // its state alone.
  if (!force && SkipUnrequested(result, slot, {slot, kSlotCenterX, kSlotCenterY})) return;
  SelectEdgelView(*result.edge_set, view);
  const size_t old_count = ResizeSlotColumns(result, slot);
  const size_t old_x = ResizeSlotColumns(result, kSlotCenterX);
  const size_t old_y = ResizeSlotColumns(result, kSlotCenterY);
  const int32_t state = result.feature_states[slot];
  ClearSlotFlags(result, slot, old_count);
  bool center_written = false;
  if (state == kFeatureNotRequested || state == kFeatureRequested) {
    // Already complete moments do not reach this point, so the centre is then neither cleared nor
    // written and center_written stays false.
    ClearCenterFlags(result, old_x, old_y);
    center_written =
        ComputeMoments(result, slot == kSlotMomentAngle ? kAngleOnly : kElongationOnly, state == kFeatureNotRequested);
  }
  SettleFeatureState(result, slot);
  FinishCompanion(result, kSlotCenterX, center_written);
  FinishCompanion(result, kSlotCenterY, center_written);
}

}  // namespace

void RunMomentPass(FeatureRun& run, uint32_t view) {
  EdgeResult& result = run.result;
  // Values are computed here only when both moments are requested. Otherwise partial slots that
  // were not requested are just resized, and the centre columns grow with them.
  if (!SlotRequested(result, kSlotMomentElongation) || !SlotRequested(result, kSlotMomentAngle)) {
    bool grown = false;
    for (uint32_t s : {kSlotMomentElongation, kSlotMomentAngle}) {
      if (!SlotRequested(result, s) && result.feature_states[s] == kFeatureRequested) {
        ResizeFeatureColumns(result, s);
        grown = true;
      }
    }
    if (grown) {
      ResizeFeatureColumns(result, kSlotCenterX);
      ResizeFeatureColumns(result, kSlotCenterY);
    }
    return;
  }
  SelectEdgelView(*result.edge_set, view);
  const size_t old_e = ResizeSlotColumns(result, kSlotMomentElongation);
  const size_t old_a = ResizeSlotColumns(result, kSlotMomentAngle);
  const size_t old_x = ResizeSlotColumns(result, kSlotCenterX);
  const size_t old_y = ResizeSlotColumns(result, kSlotCenterY);
  // One kernel call yields both values, so if either slot has to start from scratch, both do. A
  // complete elongation next to an angle not yet computed is cleared and computed again with it.
  const bool fresh = result.feature_states[kSlotMomentElongation] == kFeatureNotRequested ||
                     result.feature_states[kSlotMomentAngle] == kFeatureNotRequested;
  bool center_written = false;
  if (fresh) {
    ClearAllSlotFlags(result, kSlotMomentElongation);
    ClearAllSlotFlags(result, kSlotMomentAngle);
  } else {
    ClearSlotFlags(result, kSlotMomentElongation, old_e);
    ClearSlotFlags(result, kSlotMomentAngle, old_a);
  }
  // If both slots are complete no edgel is visited, and the centre counts as not written.
  if (!SlotComplete(result, kSlotMomentElongation) || !SlotComplete(result, kSlotMomentAngle)) {
    ClearCenterFlags(result, old_x, old_y);
    // An edge is completed when it lacks either value, so neither slot keeps a gap.
    center_written = ComputeMoments(result, kElongationAndAngle, fresh);
  }
  SettleFeatureState(result, kSlotMomentElongation);
  SettleFeatureState(result, kSlotMomentAngle);
  // X and Y are finished separately, each by its own flags, though the kernels write them as a
  // pair.
  FinishCompanion(result, kSlotCenterX, center_written);
  FinishCompanion(result, kSlotCenterY, center_written);
}

void RunMomentAnglePass(FeatureRun& run, uint32_t view, bool force) {
  RunSingleMomentPass(run, kSlotMomentAngle, view, force);
}

// Unlike the angle, the elongation cannot be forced and depends on its request.
void RunMomentElongationPass(FeatureRun& run, uint32_t view) {
  RunSingleMomentPass(run, kSlotMomentElongation, view, false);
}
