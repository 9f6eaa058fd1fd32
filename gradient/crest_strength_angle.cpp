// Per-pixel crest kernels, 16-bit and float.
#include "gradient/crest_strength_angle.h"

#include <algorithm>
#include <cmath>

#include "edgels/edgel_tables.h"
#include "framework/parallel_team.h"
#include "framework/conversions.h"
#include "platform/mp/zav_mp.h"

namespace {

// These helpers look at the mode alone; each kernel adds its own null test on the output pointer.
// A trace mode such as 3 therefore switches both strength and angle off.
bool WritesStrength(std::int32_t mode) { return mode == kCrestStrengthOnly || mode == kCrestStrengthAndAngle; }
bool WritesAngle(std::int32_t mode) { return mode == kCrestAngleOnly || mode == kCrestStrengthAndAngle; }

// With every input held to the limit, the index in CrestStrengthAngle16 peaks at (1023 * 1023 +
// 1023 * 1023) >> 6 = 32704. Raising the limit would need a longer SqrtTable.
std::int64_t Saturated(std::int16_t v) {
  return std::clamp<std::int64_t>(v, -kCrestSecondDerivativeLimit, kCrestSecondDerivativeLimit);
}

// Orientation of the eigenvector for eigenvalue lam: of the two equivalent forms
// (xy, lam - xx) and (lam - yy, xy) the one with the larger component is used.
float EigenvectorArctangent(double lam, double xx, double yy, double xy) {
  const double a = lam - yy;
  const double b = lam - xx;
  // One form can vanish: with xy = 0 and lam = yy, (lam - yy, xy) is (0, 0) and has no direction,
  // while lam - xx still has a size. The vector may point either way along its line, so callers
  // fold the angle to a half turn.
  const double t = std::fabs(b) > std::fabs(a) ? std::atan2(b, xy) : std::atan2(xy, a);
  return static_cast<float>(t);
}

}  // namespace

// Worked pixel: xx = 64, yy = 16, xy = 32 gives s = 1280, d = 24 and index (1024 + 576) >> 6 = 25.
// The root is 40, or 1280 on the scale of 32, so l = 2560, which is 32 times the eigenvalue 80.
void CrestStrengthAngle16(const CrestPlanes16& in, std::int16_t* strength, std::int64_t strengthPitch,
                          std::uint8_t* angle, std::int64_t anglePitch, std::int64_t width, std::int64_t height,
                          std::int32_t mode, std::uint32_t magnitudeType) {
  const bool writeStrength = WritesStrength(mode) && strength != nullptr;
  const bool writeAngle = WritesAngle(mode) && angle != nullptr;
  for (std::int64_t y = 0; y < height; ++y) {
    for (std::int64_t x = 0; x < width; ++x) {
      const std::int64_t xx = Saturated(in.xx[y * in.pitchXX + x]);
      const std::int64_t yy = Saturated(in.yy[y * in.pitchYY + x]);
      const std::int64_t xy = Saturated(in.xy[y * in.pitchXY + x]);
      // Half the trace times 32, the scale that l needs.
      const std::int64_t s = (xx + yy) * 16;
      const std::int64_t d = ShiftRightArithmetic(xx - yy, 1);
      // The index is the squared root term divided by 64, so the entry must stand for 256 times
      // the square root of the index to match the scale of s. Below, a zero trace takes the
      // negative root.
      const std::int64_t r = SqrtTable[static_cast<std::size_t>((xy * xy + d * d) >> 6)];
      // 32 times the eigenvalue of larger magnitude, of the sign of the trace.
      const std::int64_t l = s > 0 ? s + r : s - r;
      if (writeStrength) {
        std::int64_t v = l;
        if (magnitudeType == 1) {
          // Dividing by 32768 and putting the sign back keeps ridges and valleys apart: l = 2560
          // gives 200, l = -2560 gives -200.
          const std::int64_t q = (l * l) >> 15;
          v = l > 0 ? q : -q;
        }
        // Only the low 16 bits survive, so a value of 40000 is stored as -25536.
        strength[y * strengthPitch + x] = static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFF));
      }
      if (writeAngle) {
        // The shift removes the factor 32 and leaves a whole eigenvalue, on the same scale as xx,
        // yy and xy.
        const double lam = static_cast<double>(ShiftRightArithmetic(l, 5));
        const float tf =
            EigenvectorArctangent(lam, static_cast<double>(xx), static_cast<double>(yy), static_cast<double>(xy));
        // Rows grow downwards, so the arctangent is negated, and 128 is added to bring positive
        // ones into the half turn. For the pixel above, atan2(32, 64) = 0.4636 gives 128 - 18.9 =
        // 109.1, cut to 109. An arctangent of 0 gives 128 here.
        const double v = tf >= 0.0f ? 128.0 - static_cast<double>(tf) * kCrestAngleUnitsPerRadian
                                    : -static_cast<double>(tf) * kCrestAngleUnitsPerRadian;
        angle[y * anglePitch + x] = static_cast<std::uint8_t>(static_cast<int>(v));
      }
    }
  }
}

void CrestStrengthAngleFloat(const CrestPlanesFloat& in, float* strength, std::int64_t strengthPitch, float* angle,
                             std::int64_t anglePitch, std::int64_t width, std::int64_t height, std::int32_t mode,
                             std::uint32_t magnitudeType) {
  const bool writeStrength = WritesStrength(mode) && strength != nullptr;
  const bool writeAngle = WritesAngle(mode) && angle != nullptr;
  for (std::int64_t y = 0; y < height; ++y) {
    for (std::int64_t x = 0; x < width; ++x) {
      const float xx = in.xx[y * in.pitchXX + x];
      const float yy = in.yy[y * in.pitchYY + x];
      const float xy = in.xy[y * in.pitchXY + x];
      const float sum = xx + yy;
      const double m = static_cast<double>(sum) * 0.5;
      // Sum, difference and this product are formed in single precision and only then widened;
      // doing them in double would change the last digits of the results.
      const float xy2 = xy * xy;
      const auto diff = static_cast<double>(xx - yy);
      const double root = std::sqrt(static_cast<double>(xy2) + diff * diff * 0.25);
      // Adding the root with the sign of the trace yields the eigenvalue of larger magnitude; a
      // zero trace takes the negative root, as in the 16-bit kernel.
      const double lambda = m > 0.0 ? m + root : m - root;
      if (writeStrength) {
        // The factor 1/32 equals 32 * 32 / 32768, so the square norm matches the 16-bit scale: an
        // eigenvalue of 80 gives 6400 / 32 = 200.
        strength[y * strengthPitch + x] = magnitudeType == 1 ? static_cast<float>(std::fabs(lambda) * lambda * 0.03125)
                                                             : static_cast<float>(lambda * 32.0);
      }
      if (writeAngle) {
        const float tf =
            EigenvectorArctangent(lambda, static_cast<double>(xx), static_cast<double>(yy), static_cast<double>(xy));
        // The test is strict, so an arctangent of 0 gives 0 here and not 128.
        const double v = tf > 0.0f ? 128.0 - static_cast<double>(tf) * kCrestAngleUnitsPerRadian
                                   : -static_cast<double>(tf) * kCrestAngleUnitsPerRadian;
        angle[y * anglePitch + x] = static_cast<float>(v);
      }
    }
  }
}

void SecondDerivativeTraceFloat(const CrestPlanesFloat& in, float* trace, std::int64_t tracePitch, float* traceAngle,
                                std::int64_t traceAnglePitch, std::int64_t width, std::int64_t height,
                                std::int32_t mode) {
  const bool writeTrace = (mode == kCrestTraceOnly || mode == kCrestTraceAndAngle) && trace != nullptr;
  const bool writeAngle = (mode == kCrestTraceAngleOnly || mode == kCrestTraceAndAngle) && traceAngle != nullptr;
  for (std::int64_t y = 0; y < height; ++y) {
    for (std::int64_t x = 0; x < width; ++x) {
      const float xx = in.xx[y * in.pitchXX + x];
      const float yy = in.yy[y * in.pitchYY + x];
      if (writeTrace) trace[y * tracePitch + x] = xx + yy;
      if (writeAngle) {
        const float t = std::atan2(yy, xx);
        double v = static_cast<double>(t) * kCrestAngleUnitsPerRadian;
        // This angle covers a full turn, so negative values move up by 256: (0, -1) gives -64,
        // then 192. A tiny negative arctangent can round to exactly 256 when stored as float.
        if (t < 0.0f) v += 256.0;
        traceAngle[y * traceAnglePitch + x] = static_cast<float>(v);
      }
    }
  }
}

namespace {

// One instance on the stack of RunCrestStrengthAngleBands is read by all bands, so it must outlive
// them. It holds the planes' pointers without owning them.
struct CrestBandArgs {
  // Starts at 1, so that a direct call for band 0 covers all rows.
  std::int64_t bandCount;
  CrestPlanes16 in;
  std::int16_t* strength;
  std::int64_t strengthPitch;
  std::uint8_t* angle;
  std::int64_t anglePitch;
  std::int64_t width;
  std::int64_t height;
  bool writeStrength;
  bool writeAngle;
  std::uint32_t magnitudeType;
};

// The rows of one band: every pixel depends only on the inputs at its own position,
// so bands write disjoint rows. A row that is not a multiple of 8 long ends with 8
// pixels that overlap the previous ones and get the same values again.
std::int64_t CrestStrengthAngleBand(std::int64_t, std::int32_t band, void* data) {
  const auto& args = *static_cast<const CrestBandArgs*>(data);
  const std::int64_t q = args.height / args.bandCount;
  const std::int64_t first = band * q;
  // The last band takes the remainder: 100 rows in 6 bands give five bands of 16 rows and a last
  // one of 20.
  const std::int64_t end = band == args.bandCount - 1 ? args.height : first + q;
  const std::int64_t full = args.width / 8 * 8;
  for (std::int64_t y = first; y < end; ++y) {
    const std::int16_t* xx = args.in.xx + y * args.in.pitchXX;
    const std::int16_t* yy = args.in.yy + y * args.in.pitchYY;
    const std::int16_t* xy = args.in.xy + y * args.in.pitchXY;
    std::int16_t* strength = args.writeStrength ? args.strength + y * args.strengthPitch : nullptr;
    std::uint8_t* angle = args.writeAngle ? args.angle + y * args.anglePitch : nullptr;
    CrestStrengthAngleRowSse41(xx, yy, xy, strength, angle, full, args.writeStrength, args.writeAngle,
                               args.magnitudeType);
    if (full != args.width) {
      // For a width of 21, full is 16 and the tail covers pixels 13 to 20. Pixels 13 to 15 are
      // read again after their outputs were written, so outputs must not share memory with the
      // inputs.
      const std::int64_t x = args.width - 8;
      CrestStrengthAngleRowSse41(xx + x, yy + x, xy + x, strength != nullptr ? strength + x : nullptr,
                                 angle != nullptr ? angle + x : nullptr, 8, args.writeStrength, args.writeAngle,
                                 args.magnitudeType);
    }
  }
  return 0;
}

}  // namespace

void RunCrestStrengthAngleBands(const CrestPlanes16& in, std::int16_t* strength, std::int64_t strengthPitch,
                                std::uint8_t* angle, std::int64_t anglePitch, std::int64_t width, std::int64_t height,
                                std::int32_t mode, std::uint32_t magnitudeType) {
  // The tail step needs at least 8 pixels in a row; narrower images than 16 are left unwritten.
  if (width < 16 || height < 1) return;
  const bool writeStrength = WritesStrength(mode) && strength != nullptr;
  const bool writeAngle = WritesAngle(mode) && angle != nullptr;
  // The angle alone takes any magnitude type; a strength needs a norm or a square norm.
  if ((mode == kCrestStrengthOnly || mode == kCrestStrengthAndAngle) && magnitudeType > 1) return;
  if (!writeStrength && !writeAngle) return;
  CrestBandArgs args{1,     in,     strength,      strengthPitch, angle,        anglePitch,
                     width, height, writeStrength, writeAngle,    magnitudeType};
  // When the team answers false, the call below does all the rows itself. It relies on bandCount
  // being 1, since otherwise band 0 would stop after its own share.
  if (width > Value_10006730 && height > Value_10006730 &&
      RunPartsOnTeam(height / 16, CrestStrengthAngleBand, &args, &args.bandCount))
    return;
  CrestStrengthAngleBand(0, 0, &args);
}
