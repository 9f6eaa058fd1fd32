// Crest branch of the derivative operators: the three second-derivative passes
// of a derived filter, then crest strength and angle.
#include "gradient/crest_derivative_operator.h"

#include <algorithm>

#include "edgels/edgel_buffers.h"
#include "gradient/crest_strength_angle.h"
#include "platform/core/zav_core.h"
#include "platform/imaging/zav_imaging.h"

namespace {

std::int64_t Inquire(ZavId buffer, std::int64_t item) { return ZavBufferInquire(buffer, item, nullptr); }

// Identifier 0 is tested first, so an absent output counts as not float and no inquiry is made on
// it. The answer decides both the float mode of a whole computation and which branch
// StrengthAngleOfBand takes.
bool IsFloatImage(ZavId image) { return image != 0 && Inquire(image, ZAV_BUFFER_TYPE) == ZAV_32F; }

// The plane of an image the kernels can read or write, or false when it is missing or
// of another pixel size.
template <typename T>
bool Open(ZavId image, ImagePlane<T>& out) {
  // A plane that opens has at least one pixel each way, so the minimum of several opened planes is
  // never below 1.
  out = PlaneOfBuffer<T>(image);
  return out.data != nullptr && out.width >= 1 && out.height >= 1;
}

// An optional output: absent is fine, present must be usable; the common size
// shrinks to it.
template <typename T>
bool OpenOutput(ZavId image, ImagePlane<T>& out, std::int64_t& w, std::int64_t& h) {
  // An absent output leaves w and h alone and gets a reset plane, so nothing from an earlier image
  // lingers in it. A present one can only shrink the size: with w at 640, an output 600 wide
  // brings it to 600, and the kernel then stays inside each image.
  if (image == 0) {
    out = {};
    return true;
  }
  if (!Open(image, out)) {
    return false;
  }
  w = std::min(w, out.width);
  h = std::min(h, out.height);
  return true;
}

// The result 0 stands for no trace output at all, and StrengthAngleOfBand skips the trace step on
// it. StrengthMode follows the same rule.
std::int32_t TraceMode(ZavId trace, ZavId traceAngle) {
  if (trace != 0 && traceAngle != 0) return kCrestTraceAndAngle;
  if (traceAngle != 0) return kCrestTraceAngleOnly;
  return trace != 0 ? kCrestTraceOnly : 0;
}

std::int32_t StrengthMode(ZavId strength, ZavId angle) {
  if (strength != 0 && angle != 0) return kCrestStrengthAndAngle;
  if (angle != 0) return kCrestAngleOnly;
  return strength != 0 ? kCrestStrengthOnly : 0;
}

}  // namespace

CrestDerivativeOperator::CrestDerivativeOperator(ZavId onSystem, double x, double y)
    : DerivativeOperator(onSystem, x, y) {}

CrestDerivativeOperator::~CrestDerivativeOperator() {
  FreeSecondDerivativeImages();
  ReleaseSourceCopy();
}

bool CrestDerivativeOperator::Compute(ZavId, ZavId, ZavId, ZavId, ZavId, ZavId, ZavId, ZavId, const std::uint8_t*,
                                      std::uint8_t) {
  RefreshCrestProcessorFlags();
  return true;
}

bool CrestDerivativeOperator::SecondDerivativePass(ZavId, ZavId, ZavId*, bool, bool, std::int32_t, bool, bool) {
  return true;
}

void CrestDerivativeOperator::PreparePass(std::int32_t, bool) {}

std::int32_t CrestDerivativeOperator::PreShiftCount(bool) { return 0; }

// One width serves all crest outputs because strength and angle combine the three derivatives:
// half sizes 3, 3 and 2 give a frame of 3.
std::uint64_t CrestDerivativeOperator::CrestBorderWidth() const {
  return std::max({halfKernelXX, halfKernelYY, halfKernelXY});
}

bool CrestDerivativeOperator::BorderModeClears() const {
  return borderMode == kBorderAutomatic || borderMode == kBorderClearAll;
}

// PreparePass has to come first, as derived filters set there the half kernel sizes that
// CrestBorderWidth reads. With honour set, the answer is true when the border mode clears, the
// width is not 0, and either clearOutputBorders or float mode is on. Without honour,
// clearOutputBorders alone is enough, even for a zero width. For example, automatic mode with half
// size 3 and clearOutputBorders 0 clears in float mode but not in integer mode.
bool CrestDerivativeOperator::MustClearCrestBorder(std::int32_t direction, bool floatMode, bool honour) {
  PreparePass(direction, floatMode);
  const bool border = BorderModeClears() && CrestBorderWidth() != 0;
  if (clearOutputBorders != 0 && (!honour || border)) {
    return true;
  }
  return floatMode && border;
}

// Images given by the caller are only forgotten, while own ones are freed along with their padded
// parent. Each slot ends at 0, so a second call, such as the destructor's after
// ReleaseCrestTemporaries, finds nothing left to free.
void CrestDerivativeOperator::FreeSecondDerivativeImages() {
  const std::pair<ZavId*, std::uint8_t> slots[3] = {{&derivativeXX, derivativeXXExternal},
                                                    {&derivativeYY, derivativeYYExternal},
                                                    {&derivativeXY, derivativeXYExternal}};
  for (const auto& [slot, external] : slots) {
    if (*slot != 0 && external == 0) {
      FreeImageAndParent(*slot);
    }
    *slot = 0;
  }
}

void CrestDerivativeOperator::ReleaseCrestTemporaries() {
  FreeSecondDerivativeImages();
  ReleaseSourceCopy();
}

bool CrestDerivativeOperator::ComputeFromSource(ZavId sourceImage, ZavId xxOut, ZavId yyOut, ZavId xyOut,
                                                ZavId traceOut, ZavId traceAngleOut, ZavId strengthOut, ZavId angleOut,
                                                const std::uint8_t* abortFlag, std::uint8_t padWidth,
                                                bool nothingToDo) {
  const ZavId outputs[7] = {xxOut, yyOut, xyOut, traceOut, traceAngleOut, strengthOut, angleOut};
  // This returns before the flags or the current source are touched, so the caller's chosen answer
  // comes back with the operator's state unchanged.
  if (sourceImage == 0 || std::all_of(std::begin(outputs), std::end(outputs), [](ZavId id) { return id == 0; })) {
    return nothingToDo;
  }
  RefreshCrestProcessorFlags();
  SetSourceImage(sourceImage);
  // The working image is the member that SetSourceImage has just prepared, not the caller's
  // identifier. Strength and trace angle swap places in this call; all are ZavId, so a mix-up
  // would compile silently.
  return ComputeCrestGradient(source, xxOut, yyOut, xyOut, traceOut, strengthOut, traceAngleOut, angleOut, abortFlag,
                              padWidth);
}

bool CrestDerivativeOperator::RunSecondDerivativeBands(ZavId sourceImage, ZavId input, ZavId* slot, bool colour,
                                                       bool floatMode, bool given, bool clearBorder,
                                                       const BandPass& pass) {
  if (slot == nullptr || sourceImage == 0) {
    return false;
  }
  // An own image from an earlier call is reused as it stands. That works because
  // ComputeCrestGradient empties the slots whenever the source size or the float mode changes.
  if (!given && *slot == 0) {
    const std::int64_t sizeX = Inquire(sourceImage, ZAV_BUFFER_SIZE_X);
    const std::int64_t sizeY = Inquire(sourceImage, ZAV_BUFFER_SIZE_Y);
    const std::int64_t type = floatMode ? ZAV_32F : ZAV_16S;
    if (AllocatePaddedDerivativeImage(*this, *slot, colour ? 3 : 1, sizeX, sizeY, type) == 0) {
      return false;
    }
  }
  // The frame is cleared before the pass and on the whole image, so the band loop below need not
  // repeat it.
  if (clearBorder) {
    ClearImageBorder(*slot, CrestBorderWidth());
  }
  if (!colour) {
    return pass(sourceImage, input, *slot);
  }
  bool ok = true;
  // The views last for one band only and are freed even when the pass fails. A missing pass input
  // stays 0 in each band, so the pass can still tell that there is none.
  for (std::int64_t band = 0; band < 3 && ok; ++band) {
    const ZavId views[3] = {ZavBufferChildColor(sourceImage, band, nullptr),
                            input != 0 ? ZavBufferChildColor(input, band, nullptr) : 0,
                            ZavBufferChildColor(*slot, band, nullptr)};
    ok = pass(views[0], views[1], views[2]);
    for (const ZavId view : views) {
      if (view != 0) ZavBufferFree(view);
    }
  }
  return ok;
}

bool CrestDerivativeOperator::ComputeCrestGradient(ZavId sourceImage, ZavId xxOut, ZavId yyOut, ZavId xyOut,
                                                   ZavId traceOut, ZavId strengthOut, ZavId traceAngleOut,
                                                   ZavId angleOut, const std::uint8_t* abortFlag,
                                                   std::uint8_t padWidth) {
  padDerivativeWidth = padWidth;
  // Reset before the size check, so a refused source leaves no identifier from an earlier call
  // behind.
  passInput = 0;
  if (width < 3 || height < 3) {
    return false;
  }
  const bool anyCrest = traceOut != 0 || traceAngleOut != 0 || strengthOut != 0 || angleOut != 0;
  // The trace needs XX and YY, while strength and angle also need XY. A call for the trace alone
  // therefore runs two passes, and a call for xyOut alone runs just the XY pass.
  const bool need[3] = {xxOut != 0 || anyCrest, yyOut != 0 || anyCrest,
                        xyOut != 0 || strengthOut != 0 || angleOut != 0};

  const ZavId given[7] = {xxOut, yyOut, xyOut, traceOut, strengthOut, traceAngleOut, angleOut};
  // A single float output switches the whole computation to float, including the derivative images
  // allocated along the way.
  const bool floatMode = std::any_of(std::begin(given), std::end(given), IsFloatImage);
  // The comparison must come before floatDerivatives is overwritten, since that still holds the
  // mode of the previous call. Going from integer (0) to float (1) gives 1 and makes the own
  // images be dropped below.
  floatModeChanged = (floatMode ? 1 : 0) != floatDerivatives ? 1 : 0;
  floatDerivatives = floatMode ? 1 : 0;
  bool threeBand = false;
  // One three-band image among the given XX, YY and XY is enough to run all passes in three bands.
  // The trace, strength and angle outputs have no say here.
  for (const ZavId image : {xxOut, yyOut, xyOut}) {
    threeBand = threeBand || (image != 0 && Inquire(image, ZAV_BUFFER_BANDS) == 3);
  }

  // Freeing comes before the adoption because it judges ownership by the slots and external flags
  // as the previous call left them.
  if (sizeChanged != 0 || floatModeChanged != 0) {
    FreeSecondDerivativeImages();
  }
  AdoptGivenImage(xxOut, derivativeXX, derivativeXXExternal);
  AdoptGivenImage(yyOut, derivativeYY, derivativeYYExternal);
  AdoptGivenImage(xyOut, derivativeXY, derivativeXYExternal);

  // The integer passes may read the source shifted left into 16 bits.
  ZavId passParent = 0;
  passInput = sourceImage;
  if (!floatMode) {
    const bool flag = processorFeatures[1] != 0;
    const std::int32_t count = PreShiftCount(flag);
    if (count != 0) {
      // On success passInput names the new 16-bit image and passParent its parent, which also
      // marks the image as ours to free. With a count of 4, a source pixel of 200 is stored as
      // 3200.
      passParent = AllocatePaddedDerivativeImage(*this, passInput, threeBand ? 3 : 1, width, height, ZAV_16S);
      if (passParent == 0) {
        passInput = 0;
        return false;
      }
      ZavImShift(sourceImage, passInput, count);
    }
  }
  // Without a shift, passInput is just the source under another name, so it is set to 0 and not
  // freed.
  const auto freePassInput = [&] {
    if (passParent != 0) {
      FreeImageAndParent(passInput);
    }
    passInput = 0;
  };

  const auto aborted = [abortFlag] { return abortFlag != nullptr && *abortFlag != 0; };
  ZavId* slots[3] = {&derivativeXX, &derivativeYY, &derivativeXY};
  const std::uint8_t* externals[3] = {&derivativeXXExternal, &derivativeYYExternal, &derivativeXYExternal};
  bool computed = true;
  // The abort flag is read after each direction, needed or not, but not before the first. An abort
  // during XX skips YY, XY and the strength step, yet the cleanup after the loop still runs.
  for (std::int32_t direction = 0; direction < 3 && computed; ++direction) {
    if (need[direction]) {
      const bool clear = MustClearCrestBorder(direction, floatMode, true);
      if (!SecondDerivativePass(sourceImage, passInput, slots[direction], threeBand, floatMode, direction,
                                *externals[direction] != 0, clear)) {
        // Nothing else happens on a failed pass; only the pass input is given back.
        freePassInput();
        return false;
      }
    }
    computed = !aborted();
  }

  if (computed) {
    const std::uint64_t b = CrestBorderWidth();
    // Strength and angle depend on all three derivatives, so they are cleared whenever the trace
    // is, and also when only XY asks for it. The clearing precedes the crest step, whose float
    // branch leaves that frame untouched.
    const bool clearTrace = MustClearCrestBorder(0, floatMode, true) || MustClearCrestBorder(1, floatMode, true);
    const bool clearStrength = clearTrace || MustClearCrestBorder(2, floatMode, true);
    for (const ZavId output : {traceOut, traceAngleOut}) {
      if (output != 0 && clearTrace) ClearImageBorder(output, b);
    }
    for (const ZavId output : {strengthOut, angleOut}) {
      if (output != 0 && clearStrength) ClearImageBorder(output, b);
    }
    if (anyCrest) {
      computed = ComputeCrestStrengthAngle(derivativeXX, derivativeYY, derivativeXY, traceOut, traceAngleOut,
                                           strengthOut, angleOut);
    }
  }

  // This has to wait until the strength step has read the derivative images. When
  // releaseTemporaries is 0, own images stay in their slots for the next call.
  if (releaseTemporaries != 0) {
    ReleaseCrestTemporaries();
  }
  freePassInput();
  // Outputs are marked as modified after an abort or a failed strength step too, since earlier
  // passes may already have written to some of them.
  for (const ZavId output : given) {
    if (output != 0) {
      ZavBufferControl(output, ZAV_BUFFER_MODIFIED, 4.0);
    }
  }
  // An abort between passes, or a failed strength step, leaves outputs uncomputed.
  return computed;
}

bool CrestDerivativeOperator::ComputeCrestStrengthAngle(ZavId xx, ZavId yy, ZavId xy, ZavId trace, ZavId traceAngle,
                                                        ZavId strength, ZavId angle) {
  if (xx == 0 || yy == 0) {
    return false;
  }
  const std::int64_t bands = Inquire(xx, ZAV_BUFFER_BANDS);
  if (bands <= 1) {
    return StrengthAngleOfBand(xx, yy, xy, trace, traceAngle, strength, angle);
  }
  // XX sets the number of bands. An absent image keeps child 0, so it still reads as absent
  // further down, whereas a view that cannot be made for a present image fails the band. Views are
  // freed before the result is tested, and a failure leaves the bands before it already written.
  for (std::int64_t band = 0; band < bands; ++band) {
    ZavId children[7] = {};
    const ZavId images[7] = {xx, yy, xy, trace, traceAngle, strength, angle};
    bool ok = true;
    for (int i = 0; i < 7; ++i) {
      if (images[i] != 0) {
        children[i] = ZavBufferChildColor(images[i], band, nullptr);
        ok = ok && children[i] != 0;
      }
    }
    ok = ok &&
         StrengthAngleOfBand(children[0], children[1], children[2], children[3], children[4], children[5], children[6]);
    for (const ZavId child : children) {
      if (child != 0) ZavBufferFree(child);
    }
    if (!ok) {
      return false;
    }
  }
  return true;
}

// The pixel type of XX alone selects the float or the 16-bit branch, and the other images must
// then open as the types of that branch. The trace is computed before XY is opened, so a false for
// a missing XY can come after the trace has been written.
bool CrestDerivativeOperator::StrengthAngleOfBand(ZavId xx, ZavId yy, ZavId xy, ZavId trace, ZavId traceAngle,
                                                  ZavId strength, ZavId angle) {
  const std::int32_t traceMode = TraceMode(trace, traceAngle);
  const std::int32_t strengthMode = StrengthMode(strength, angle);
  if (IsFloatImage(xx)) {
    ImagePlane<const float> pxx, pyy, pxy;
    ImagePlane<float> ptrace, ptraceAngle, pstrength, pangle;
    if (!Open(xx, pxx) || !Open(yy, pyy)) {
      return false;
    }
    // With a clearing border mode only the area inside the kernel half size is
    // computed, from (b, b) in every image; the cleared frame stays as it is.
    const std::int64_t b =
        BorderModeClears() ? static_cast<std::int64_t>(std::min<std::uint64_t>(CrestBorderWidth(), 1u << 30)) : 0;
    // An absent output stays null instead of being offset. The helper is used only inside the size
    // checks below, where (b, b) is known to lie within the planes.
    const auto at = [b](auto& plane) { return plane.data == nullptr ? plane.data : &plane.At(b, b); };
    std::int64_t w = std::min(pxx.width, pyy.width);
    std::int64_t h = std::min(pxx.height, pyy.height);
    if (traceMode != 0) {
      if (!OpenOutput(trace, ptrace, w, h) || !OpenOutput(traceAngle, ptraceAngle, w, h)) {
        return false;
      }
      // With b = 3 and w = 10, columns 3 to 6 are computed, which is 10 - 6 = 4. At w = 6 nothing
      // remains, so the kernel is skipped and the step still counts as done.
      if (w - 2 * b >= 1 && h - 2 * b >= 1) {
        // XY is passed as null, which lets a trace be computed when no XY image exists.
        const CrestPlanesFloat planes{at(pxx), at(pyy), nullptr, pxx.pitch, pyy.pitch, 0};
        SecondDerivativeTraceFloat(planes, at(ptrace), ptrace.pitch, at(ptraceAngle), ptraceAngle.pitch, w - 2 * b,
                                   h - 2 * b, traceMode);
      }
    }
    if (strengthMode == 0) {
      return true;
    }
    // w and h carry over from the trace step, so a smaller trace output also limits the area of
    // strength and angle.
    if (!Open(xy, pxy) || !OpenOutput(strength, pstrength, w, h) || !OpenOutput(angle, pangle, w, h)) {
      return false;
    }
    w = std::min(w, pxy.width);
    h = std::min(h, pxy.height);
    if (w - 2 * b >= 1 && h - 2 * b >= 1) {
      const CrestPlanesFloat planes{at(pxx), at(pyy), at(pxy), pxx.pitch, pyy.pitch, pxy.pitch};
      CrestStrengthAngleFloat(planes, at(pstrength), pstrength.pitch, at(pangle), pangle.pitch, w - 2 * b, h - 2 * b,
                              strengthMode, magnitudeType);
    }
    return true;
  }

  // The refusal comes before anything is written, and it covers strength and angle requested in
  // the same call.
  if (traceMode == kCrestTraceAngleOnly || traceMode == kCrestTraceAndAngle) {
    return false;  // no 16-bit trace angle
  }
  if (traceMode == kCrestTraceOnly) {
    // The trace of the Hessian is XX + YY, so pixels of -120 and 40 give -80. The image
    // identifiers travel as doubles in the operand parameters.
    ZavImArith(static_cast<double>(xx), static_cast<double>(yy), trace, ZAV_ARITH_ADD);
  }
  if (strengthMode == 0) {
    return true;
  }
  ImagePlane<const std::int16_t> pxx, pyy, pxy;
  ImagePlane<std::int16_t> pstrength;
  ImagePlane<std::uint8_t> pangle;
  if (!Open(xx, pxx) || !Open(yy, pyy) || !Open(xy, pxy)) {
    return false;
  }
  // The kernel covers the area shared by all images: widths of 640, 640 and 638 give 638, and the
  // outputs may reduce it further.
  std::int64_t w = std::min({pxx.width, pyy.width, pxy.width});
  std::int64_t h = std::min({pxx.height, pyy.height, pxy.height});
  if (!OpenOutput(strength, pstrength, w, h) || !OpenOutput(angle, pangle, w, h)) {
    return false;
  }
  // Unlike the float branch, this one starts at pixel (0, 0) and leaves no frame out.
  const CrestPlanes16 planes{pxx.data, pyy.data, pxy.data, pxx.pitch, pyy.pitch, pxy.pitch};
  // The banded kernel needs both the processor flag and at least 16 columns; a width of 15 goes to
  // the plain one. Both take the same arguments, so a change to one signature must be made in the
  // other.
  const bool vector = processorFeatures[kProcessor128Bit] != 0 && w >= 16;
  const auto kernel = vector ? RunCrestStrengthAngleBands : CrestStrengthAngle16;
  kernel(planes, pstrength.data, pstrength.pitch, pangle.data, pangle.pitch, w, h, strengthMode, magnitudeType);
  return true;
}
