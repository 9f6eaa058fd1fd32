// Contour branch of the derivative operators: owns the X and Y derivative
// images and drives the step after them, the gradient magnitude (norm or
// square norm) and the 8-bit gradient angle.
#include "gradient/contour_derivative_operator.h"

#include <algorithm>
#include <array>
#include <cfenv>
#include <vector>

#include "gradient/colour_magnitude_angle.h"
#include "platform/core/zav_core.h"
#include "platform/imaging/zav_imaging.h"

namespace {

constexpr std::int64_t kMagnitudeAngleMode = 5;
constexpr std::int64_t kBandSelectors[3] = {ZAV_BAND_0, ZAV_BAND_1, ZAV_BAND_2};

std::int64_t Inquire(ZavId buffer, std::int64_t item) { return ZavBufferInquire(buffer, item, nullptr); }

// Masks every floating-point exception of the calling thread while it lives;
// at the end clears the invalid-operation and division-by-zero flags and
// gives back the caller's masks.
class MaskedFloatingPointExceptions {
 public:
  MaskedFloatingPointExceptions() : enabled_(fedisableexcept(FE_ALL_EXCEPT)) {}
  ~MaskedFloatingPointExceptions() {
    std::feclearexcept(FE_INVALID | FE_DIVBYZERO);
    if (enabled_ > 0) feenableexcept(enabled_);
  }
  MaskedFloatingPointExceptions(const MaskedFloatingPointExceptions&) = delete;
  MaskedFloatingPointExceptions& operator=(const MaskedFloatingPointExceptions&) = delete;

 private:
  int enabled_;
};

bool IsFloatImage(ZavId image) { return image != 0 && Inquire(image, ZAV_BUFFER_TYPE) == ZAV_32F; }

float* HostAddress(ZavId image) {
  return reinterpret_cast<float*>(static_cast<std::intptr_t>(Inquire(image, ZAV_BUFFER_HOST_ADDRESS)));
}

// A single-precision plane of the colour step: a view or image it reads or
// writes in place, or a float temporary of its own.
struct FloatPlane {
  ZavId image = 0;
  bool temporary = false;
  float* host = nullptr;
  std::int64_t pitch = 0;
};

class ColourWorkspace {
 public:
  ~ColourWorkspace() {
    for (ZavId image : toFree_) {
      ZavBufferFree(image);
    }
  }

  // A band view, freed with the workspace.
  ZavId BandView(ZavId image, int band) {
    const ZavId view = ZavBufferChildColor(image, kBandSelectors[band], nullptr);
    if (view != 0) {
      toFree_.push_back(view);
    }
    return view;
  }

  // A float temporary of width x height, freed with the workspace.
  bool Temporary(std::int64_t width, std::int64_t height, FloatPlane& plane) {
    const ZavId image = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, width, height, ZAV_32F, ZAV_ATTR_PROC, nullptr);
    if (image == 0) {
      return false;
    }
    toFree_.push_back(image);
    plane = {image, true, HostAddress(image), Inquire(image, ZAV_BUFFER_PITCH)};
    return plane.host != nullptr;
  }

  // Reads a derivative band: in place when it is float, else converted into a temporary.
  bool Input(ZavId band, std::int64_t width, std::int64_t height, FloatPlane& plane) {
    if (IsFloatImage(band)) {
      plane = {band, false, HostAddress(band), Inquire(band, ZAV_BUFFER_PITCH)};
      return plane.host != nullptr;
    }
    if (!Temporary(width, height, plane)) {
      return false;
    }
    ZavBufferCopy(band, plane.image);
    return true;
  }

  // An output written in place when it is a one-band float image of at least
  // width x height, else a temporary copied into it afterwards.
  bool Output(ZavId image, std::int64_t width, std::int64_t height, FloatPlane& plane) {
    if (image == 0) {
      plane = {};
      return true;
    }
    if (IsFloatImage(image) && Inquire(image, ZAV_BUFFER_BANDS) == 1 && Inquire(image, ZAV_BUFFER_SIZE_X) >= width &&
        Inquire(image, ZAV_BUFFER_SIZE_Y) >= height) {
      plane = {image, false, HostAddress(image), Inquire(image, ZAV_BUFFER_PITCH)};
      return plane.host != nullptr;
    }
    return Temporary(width, height, plane);
  }

 private:
  std::vector<ZavId> toFree_;
};

}  // namespace

ContourDerivativeOperator::ContourDerivativeOperator(ZavId onSystem, double x, double y)
    : DerivativeOperator(onSystem, x, y) {}

ContourDerivativeOperator::~ContourDerivativeOperator() {
  FreeDerivativeImages();
  ReleaseSourceCopy();
}

bool ContourDerivativeOperator::Compute(ZavId, ZavId, ZavId, ZavId, ZavId, const std::uint8_t*, std::uint8_t) {
  RefreshProcessorFlags();
  return true;
}

std::int64_t ContourDerivativeOperator::KernelSizeForDataMode(std::int32_t, bool) { return 0; }

bool ContourDerivativeOperator::DerivativePass(ZavId, ZavId*, bool, bool, std::int32_t, bool, bool) { return true; }

void ContourDerivativeOperator::PreparePass(std::int32_t, bool) {}

bool ContourDerivativeOperator::FloatSourcePassX(ZavId, ZavId) { return true; }

bool ContourDerivativeOperator::FloatSourcePassY(ZavId, ZavId) { return true; }

bool ContourDerivativeOperator::EightBitSourcePassX(ZavId, ZavId) { return true; }

bool ContourDerivativeOperator::EightBitSourcePassY(ZavId, ZavId) { return true; }

double ContourDerivativeOperator::ReservedValue0() { return 0.0; }

double ContourDerivativeOperator::ReservedValue1() { return 0.0; }

double ContourDerivativeOperator::ReservedValue2() { return 0.0; }

double ContourDerivativeOperator::ReservedValue3() { return 0.0; }

bool ContourDerivativeOperator::BorderModeClears() const {
  return borderMode == kBorderAutomatic || borderMode == kBorderClearAll;
}

// A frame of the kernel half size for the automatic mode; 0 (the whole image) otherwise.
std::uint64_t ContourDerivativeOperator::OutputBorderWidth() const {
  return borderMode == kBorderAutomatic ? std::max(halfKernelX, halfKernelY) : 0;
}

void ContourDerivativeOperator::FreeDerivativeImages() {
  if (derivativeX != 0 && derivativeXExternal == 0) {
    FreeImageAndParent(derivativeX);
  }
  if (derivativeY != 0 && derivativeYExternal == 0) {
    FreeImageAndParent(derivativeY);
  }
  derivativeX = 0;
  derivativeY = 0;
}

void ContourDerivativeOperator::ReleaseContourTemporaries() {
  FreeDerivativeImages();
  ReleaseSourceCopy();
}

bool ContourDerivativeOperator::MustClearContourBorder(std::int32_t direction, bool floatMode, bool honour) {
  PreparePass(direction, floatMode);
  if (clearOutputBorders != 0 && (!honour || BorderModeClears())) {
    return true;
  }
  return floatMode && BorderModeClears();
}

bool ContourDerivativeOperator::ComputeContourGradient(ZavId sourceImage, ZavId xOut, ZavId yOut, ZavId magnitudeOut,
                                                       ZavId angleOut, const std::uint8_t* abortFlag,
                                                       std::uint8_t padWidth) {
  (void)sourceImage;  // the working source is the one SetSourceImage made
  padDerivativeWidth = padWidth;
  if (width < 3 || height < 3) {
    return false;
  }
  const bool needX = xOut != 0 || magnitudeOut != 0 || angleOut != 0;
  const bool needY = yOut != 0 || magnitudeOut != 0 || angleOut != 0;

  const ZavId given[4] = {xOut, yOut, magnitudeOut, angleOut};
  const bool floatMode = std::any_of(std::begin(given), std::end(given), IsFloatImage);
  floatModeChanged = (floatMode ? 1 : 0) != floatDerivatives ? 1 : 0;
  floatDerivatives = floatMode ? 1 : 0;
  const bool threeBand = source != 0 && Inquire(source, ZAV_BUFFER_BANDS) == 3;

  if (sizeChanged != 0 || floatModeChanged != 0) {
    FreeDerivativeImages();
  }
  AdoptGivenImage(xOut, derivativeX, derivativeXExternal);
  AdoptGivenImage(yOut, derivativeY, derivativeYExternal);

  const auto aborted = [abortFlag] { return abortFlag != nullptr && *abortFlag != 0; };
  bool computed = true;
  if (needX) {
    PreparePass(0, floatMode);
    const bool clear = (clearOutputBorders != 0 || floatMode) && BorderModeClears();
    if (!DerivativePass(source, &derivativeX, threeBand, floatMode, 0, derivativeXExternal != 0, clear)) {
      return false;
    }
  }
  if (aborted()) {
    computed = false;
  } else {
    if (needY) {
      const bool clear = MustClearContourBorder(1, floatMode, true);
      if (!DerivativePass(source, &derivativeY, threeBand, floatMode, 1, derivativeYExternal != 0, clear)) {
        return false;
      }
    }
    if (aborted()) {
      computed = false;
    } else {
      for (const ZavId output : {magnitudeOut, angleOut}) {
        if (output != 0 && (MustClearContourBorder(0, floatMode, true) || MustClearContourBorder(1, floatMode, true))) {
          ClearImageBorder(output, OutputBorderWidth());
        }
      }
      if (magnitudeOut != 0 || angleOut != 0) {
        computed = ComputeMagnitudeAngle(derivativeX, derivativeY, magnitudeOut, angleOut);
      }
    }
  }

  if (releaseTemporaries != 0) {
    ReleaseContourTemporaries();
  }
  for (const ZavId output : given) {
    if (output != 0) {
      ZavBufferControl(output, ZAV_BUFFER_MODIFIED, 4.0);
    }
  }
  // An abort between passes, or a failed magnitude step, leaves outputs uncomputed.
  return computed;
}

bool ContourDerivativeOperator::ComputeMagnitudeAngle(ZavId x, ZavId y, ZavId magnitude, ZavId angle) {
  if (x == 0 || y == 0) {
    return false;
  }
  int mode;
  if (magnitude != 0 && angle != 0) {
    mode = kMagnitudeAndAngle;
  } else if (angle != 0) {
    mode = kAngleOnly;
  } else if (magnitude != 0) {
    mode = kMagnitudeOnly;
  } else {
    return true;
  }
  const ZavId firstOutput = magnitude != 0 ? magnitude : angle;
  if (Inquire(x, ZAV_BUFFER_BANDS) == 1 || Inquire(firstOutput, ZAV_BUFFER_BANDS) == 3) {
    ZavImMagnitudeAngle(x, y, magnitude, angle, kMagnitudeAngleMode,
                        magnitudeType == 1 ? ZAV_GRADIENT_SQUARE_NORM : ZAV_GRADIENT_NORM);
    return true;
  }

  // Three-band X and Y into one-band outputs. The planes are read over the
  // area both derivatives cover, and X and Y must share one pixel type, so
  // that no plane is read beyond its buffer.
  if (Inquire(y, ZAV_BUFFER_BANDS) < 3 || Inquire(x, ZAV_BUFFER_BANDS) < 3 ||
      Inquire(x, ZAV_BUFFER_TYPE) != Inquire(y, ZAV_BUFFER_TYPE)) {
    return false;
  }
  const std::int64_t W = std::min(Inquire(x, ZAV_BUFFER_SIZE_X), Inquire(y, ZAV_BUFFER_SIZE_X));
  const std::int64_t H = std::min(Inquire(x, ZAV_BUFFER_SIZE_Y), Inquire(y, ZAV_BUFFER_SIZE_Y));
  if (W < 1 || H < 1) {
    return false;
  }
  RefreshProcessorFlags();

  // Float derivatives are read in place; other types through float
  // temporaries. A temporary that cannot be allocated ends the step with
  // false, and the workspace frees whatever was obtained.
  ColourWorkspace workspace;
  std::array<FloatPlane, 3> planesX, planesY;
  for (int band = 0; band < 3; ++band) {
    const ZavId bandX = workspace.BandView(x, band);
    const ZavId bandY = workspace.BandView(y, band);
    if (bandX == 0 || bandY == 0 || !workspace.Input(bandX, W, H, planesX[band]) ||
        !workspace.Input(bandY, W, H, planesY[band])) {
      return false;
    }
  }
  FloatPlane magnitudePlane, anglePlane;
  if (!workspace.Output(magnitude, W, H, magnitudePlane) || !workspace.Output(angle, W, H, anglePlane)) {
    return false;
  }
  if (planesX[1].pitch != planesX[0].pitch || planesX[2].pitch != planesX[0].pitch ||
      planesY[1].pitch != planesY[0].pitch || planesY[2].pitch != planesY[0].pitch) {
    return false;
  }

  ColourDerivativePlanes planes;
  for (int band = 0; band < 3; ++band) {
    planes.x[band] = planesX[band].host;
    planes.y[band] = planesY[band].host;
  }
  planes.pitchX = planesX[0].pitch;
  planes.pitchY = planesY[0].pitch;
  {
    // Invalid operations and divisions by zero (NaN or infinite derivatives)
    // leave no trace in the caller's floating-point state.
    const MaskedFloatingPointExceptions masked;
    const bool vector = processorFeatures[kProcessor128Bit] != 0 && W >= 4 && H >= 4;
    const auto kernel = vector ? RunMagnitudeAngleBandsFloat : ColourMagnitudeAngleScalar;
    kernel(planes, magnitudePlane.host, magnitudePlane.pitch, anglePlane.host, anglePlane.pitch, W, H, mode,
           magnitudeType);
  }

  if (magnitudePlane.temporary) {
    ZavBufferCopy(magnitudePlane.image, magnitude);
  }
  if (anglePlane.temporary) {
    ZavBufferCopy(anglePlane.image, angle);
  }
  return true;
}
