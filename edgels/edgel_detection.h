// Edgel detection: keeps the pixels that pass the low threshold and are a
// local maximum of the magnitude along their direction, writes a sub-pixel
// offset for each into the edgel map and collects the seeds, those that pass
// the high threshold, for chaining.
//
// Edgel map, 16-bit work images (unsigned 8-bit): 0 no edgel; 1..129 an edgel
// whose position lies (b - 65)/128 of a neighbour step from the pixel centre
// toward the upper neighbour, along the pixel's angle folded into the
// half-turn 0..127; 65 the centre, and every edgel's value when sub-pixel
// accuracy is off. Float work images: a float map with the same values along
// the unfolded angle. The seed list holds the addresses of the seeds' map
// elements in the kernel's visiting order; each call replaces its content.
//
// The scalar and float forms are the reference and run on the calling thread.
// The 128-bit and 256-bit forms give exactly the scalar forms' maps, angles,
// magnitudes, counts and seed lists (in the same order): they find candidates
// eight or sixteen lanes at a time and examine them by the scalar rule (the
// 256-bit X/Y and magnitude-and-angle forms decide them sixteen at a time as
// well), and split large images into bands of rows over a worker team. No
// form reports errors: each returns a count, 0 making the engine skip
// chaining.
#pragma once

#include <cstdint>

#include "edgels/edgel_image.h"
#include "edgels/seed_list.h"
#include "framework/filter_kernel_set.h"
#include "platform/core/zav_core.h"

// Octant path: the direction quantised to eight octants, compared with the
// two nearest 8-neighbours along it; with the square norm (magnitudeType 1) the
// magnitude and the octant angle come from the derivatives. Examines the whole
// image less its outermost frame; returns the number of candidates (pixels
// past the low threshold and the ring pretest).
std::int64_t DetectEdgelsOctantScalar(const FilterKernelSet* context, const ImagePlane<std::int16_t>& dX,
                                      const ImagePlane<std::int16_t>& dY, const ImagePlane<std::uint16_t>& magnitude,
                                      const ImagePlane<std::uint8_t>& angle, const ImagePlane<std::uint8_t>& edgelMap,
                                      SeedList& seedList, double low, double high, std::int32_t subpixel,
                                      std::int32_t angleAccuracy, std::int32_t magnitudeType, bool clearMagnitude,
                                      bool clearAngle);

// min((dX^2 + dY^2) >> 6, 32767) for every pixel of the size the five
// images have in common.
void ComputeSquaredMagnitude(const FilterKernelSet* context, const ImagePlane<std::int16_t>& dX,
                             const ImagePlane<std::int16_t>& dY, const ImagePlane<std::uint16_t>& magnitude,
                             const ImagePlane<std::uint8_t>& angle, const ImagePlane<std::uint8_t>& edgelMap);

// Contour edgels from a magnitude and an angle image at full angular
// resolution, the magnitude interpolated one pixel away on both sides along
// each pixel's angle. The border b is left out of the examined area. Returns
// the number of kept pixels.
std::int64_t DetectContourEdgelsScalar(const FilterKernelSet* context, const ImagePlane<std::uint16_t>& magnitude,
                                       const ImagePlane<std::uint8_t>& angle, const ImagePlane<std::uint8_t>& edgelMap,
                                       SeedList& seedList, double low, double high, bool subpixel,
                                       std::uint64_t borderWidth);
std::int64_t DetectContourEdgelsFloat(const FilterKernelSet* context, const ImagePlane<float>& magnitude,
                                      const ImagePlane<float>& angle, const ImagePlane<float>& edgelMap,
                                      SeedList& seedList, double low, double high, bool subpixel,
                                      std::uint64_t borderWidth);

// Contour edgels straight from the X and Y derivatives with the square-norm
// magnitude: fills the magnitude of the inner region and the angle of every
// candidate in the same pass, and fits the offset on the square roots.
// Returns the number of kept pixels. A magnitude plane without pixels (null
// data, the derivatives' size) asks for no magnitude image: the banded forms
// then keep only the rows they read, a few per band.
std::int64_t DetectContourEdgelsXYScalar(const ImagePlane<std::int16_t>& dX, const ImagePlane<std::int16_t>& dY,
                                         const ImagePlane<std::uint16_t>& magnitude,
                                         const ImagePlane<std::uint8_t>& angle,
                                         const ImagePlane<std::uint8_t>& edgelMap, SeedList& seedList, double low,
                                         double high, bool subpixel, std::uint64_t borderWidth, bool clearMagnitude,
                                         bool clearAngle);
std::int64_t DetectContourEdgelsXYFloat(const ImagePlane<float>& dX, const ImagePlane<float>& dY,
                                        const ImagePlane<float>& magnitude, const ImagePlane<float>& angle,
                                        const ImagePlane<float>& edgelMap, SeedList& seedList, double low, double high,
                                        bool subpixel, std::uint64_t borderWidth, bool clearMagnitude, bool clearAngle);

// 128-bit forms of the three families; same arguments as the scalar forms.
// They need rows of at least 16 pixels in the examined area (the form choice
// below guarantees it).
std::int64_t DetectEdgelsOctantSse2(const FilterKernelSet* context, const ImagePlane<std::int16_t>& dX,
                                    const ImagePlane<std::int16_t>& dY, const ImagePlane<std::uint16_t>& magnitude,
                                    const ImagePlane<std::uint8_t>& angle, const ImagePlane<std::uint8_t>& edgelMap,
                                    SeedList& seedList, double low, double high, std::int32_t subpixel,
                                    std::int32_t angleAccuracy, std::int32_t magnitudeType, bool clearMagnitude,
                                    bool clearAngle);
std::int64_t DetectContourEdgelsSse2(const FilterKernelSet* context, const ImagePlane<std::uint16_t>& magnitude,
                                     const ImagePlane<std::uint8_t>& angle, const ImagePlane<std::uint8_t>& edgelMap,
                                     SeedList& seedList, double low, double high, bool subpixel,
                                     std::uint64_t borderWidth);
std::int64_t DetectContourEdgelsXYSse2(const ImagePlane<std::int16_t>& dX, const ImagePlane<std::int16_t>& dY,
                                       const ImagePlane<std::uint16_t>& magnitude,
                                       const ImagePlane<std::uint8_t>& angle, const ImagePlane<std::uint8_t>& edgelMap,
                                       SeedList& seedList, double low, double high, bool subpixel,
                                       std::uint64_t borderWidth, bool clearMagnitude, bool clearAngle);

// 256-bit forms of the three families; same arguments as the scalar forms.
// They need rows of at least 32 pixels in the examined area for their full
// speed (shorter rows still give the scalar result). The octant form offers
// every image bands of 16 rows, whatever the split size.
std::int64_t DetectEdgelsOctantAvx2(const FilterKernelSet* context, const ImagePlane<std::int16_t>& dX,
                                    const ImagePlane<std::int16_t>& dY, const ImagePlane<std::uint16_t>& magnitude,
                                    const ImagePlane<std::uint8_t>& angle, const ImagePlane<std::uint8_t>& edgelMap,
                                    SeedList& seedList, double low, double high, std::int32_t subpixel,
                                    std::int32_t angleAccuracy, std::int32_t magnitudeType, bool clearMagnitude,
                                    bool clearAngle);
std::int64_t DetectContourEdgelsAvx2(const FilterKernelSet* context, const ImagePlane<std::uint16_t>& magnitude,
                                     const ImagePlane<std::uint8_t>& angle, const ImagePlane<std::uint8_t>& edgelMap,
                                     SeedList& seedList, double low, double high, bool subpixel,
                                     std::uint64_t borderWidth);
std::int64_t DetectContourEdgelsXYAvx2(const ImagePlane<std::int16_t>& dX, const ImagePlane<std::int16_t>& dY,
                                       const ImagePlane<std::uint16_t>& magnitude,
                                       const ImagePlane<std::uint8_t>& angle, const ImagePlane<std::uint8_t>& edgelMap,
                                       SeedList& seedList, double low, double high, bool subpixel,
                                       std::uint64_t borderWidth, bool clearMagnitude, bool clearAngle);

// The X/Y forms without a magnitude image, the angles over the X derivative's storage and
// the map over the Y derivative's (row y of each in the first bytes of the derivative's
// row y, the same pitch in bytes). A run split over a team also zeroes `room`, a plane
// over the X derivative's pixels row for row (row y inside row y's bytes, past the
// angles), each row once its derivatives are read, and sets `roomZeroed` when it zeroed
// every row of it and wrote every map row whole (no edgel then lies on the map's
// border); otherwise `roomZeroed` is false and any row of `room` may be zeroed or not.
std::int64_t DetectContourEdgelsXYZeroingSse2(const ImagePlane<std::int16_t>& dX, const ImagePlane<std::int16_t>& dY,
                                              const ImagePlane<std::uint8_t>& angle,
                                              const ImagePlane<std::uint8_t>& edgelMap, SeedList& seedList, double low,
                                              double high, bool subpixel, std::uint64_t borderWidth,
                                              const ImagePlane<std::uint8_t>& room, bool& roomZeroed);
std::int64_t DetectContourEdgelsXYZeroingAvx2(const ImagePlane<std::int16_t>& dX, const ImagePlane<std::int16_t>& dY,
                                              const ImagePlane<std::uint8_t>& angle,
                                              const ImagePlane<std::uint8_t>& edgelMap, SeedList& seedList, double low,
                                              double high, bool subpixel, std::uint64_t borderWidth,
                                              const ImagePlane<std::uint8_t>& room, bool& roomZeroed);

// Which form of a 16-bit family runs: the vector level the processor allows
// (0 scalar only, 1 128-bit, 2 also 256-bit) and the interior, the image less
// twice the border. The 256-bit forms need an interior of 32 by 32, the
// 128-bit forms one of 16 by 16.
enum class EdgelForm { kScalar, kVector128, kVector256 };
EdgelForm SelectEdgelForm(int vectorLevel, std::int64_t innerWidth, std::int64_t innerHeight);

// The same entry points on image buffers of the core library, as the
// extraction engines call them. The 16-bit families choose their form by
// SelectEdgelForm from the vector level. The 16-bit X/Y family takes magnitude
// 0 when no magnitude image is wanted: the same edgels and seeds, and only the
// rows the examination reads exist, a few per band.

std::int64_t DetectEdgelsOctant(int vectorLevel, const FilterKernelSet* context, ZavId dX, ZavId dY, ZavId magnitude,
                                ZavId angle, ZavId edgelMap, SeedList& seedList, double low, double high,
                                std::int32_t subpixel, std::int32_t angleAccuracy, std::int32_t magnitudeType,
                                bool clearMagnitude, bool clearAngle, std::uint64_t borderWidth);
std::int64_t DetectContourEdgels(int vectorLevel, const FilterKernelSet* context, ZavId magnitude, ZavId angle,
                                 ZavId edgelMap, SeedList& seedList, double low, double high, bool subpixel,
                                 std::uint64_t borderWidth);
std::int64_t DetectContourEdgelsFloat(const FilterKernelSet* context, ZavId magnitude, ZavId angle, ZavId edgelMap,
                                      SeedList& seedList, double low, double high, bool subpixel,
                                      std::uint64_t borderWidth);
std::int64_t DetectContourEdgelsXY(int vectorLevel, ZavId dX, ZavId dY, ZavId magnitude, ZavId angle, ZavId edgelMap,
                                   SeedList& seedList, double low, double high, bool subpixel,
                                   std::uint64_t borderWidth, bool clearMagnitude, bool clearAngle);
std::int64_t DetectContourEdgelsXYFloat(ZavId dX, ZavId dY, ZavId magnitude, ZavId angle, ZavId edgelMap,
                                        SeedList& seedList, double low, double high, bool subpixel,
                                        std::uint64_t borderWidth, bool clearMagnitude, bool clearAngle);

// Crest edgels from a signed crest strength and a crest angle (0..128, a half
// turn): the polarity code chooses the passes, 0 the positive pass (maxima of
// positive strength: crests darker than their surroundings), 1 the negative pass
// (minima of negative strength), 2 both, positive first. Returns the number of
// kept pixels of both passes.
enum CrestPolarityCode : std::int32_t {
  kCrestPolarityPositive = 0,
  kCrestPolarityNegative = 1,
  kCrestPolarityBoth = 2,
};
std::int64_t DetectCrestEdgelsScalar(const FilterKernelSet* context, const ImagePlane<std::int16_t>& strength,
                                     const ImagePlane<std::uint8_t>& angle, const ImagePlane<std::uint8_t>& edgelMap,
                                     SeedList& seedList, double low, double high, std::int32_t polarity,
                                     bool subpixel, std::uint64_t borderWidth);
// The float form measures the offset along the unfolded angle and may take a
// profile image (float or 8-bit; at most one of the two planes given): a kept
// pixel must then also be a strict extremum of the profile across the crest.
std::int64_t DetectCrestEdgelsFloat(const FilterKernelSet* context, const ImagePlane<float>& strength,
                                    const ImagePlane<float>& angle, const ImagePlane<float>& edgelMap,
                                    SeedList& seedList, double low, double high, std::int32_t polarity, bool subpixel,
                                    std::uint64_t borderWidth, const ImagePlane<const float>& profileFloat,
                                    const ImagePlane<const std::uint8_t>& profileBytes);
// 128-bit banded form: its own pixel rule (thresholds clamped to 16 bits, comparisons
// that allow equality, its own rounding of the neighbour values, the offset fitted on
// the strength moved one unit outward, the negative seed test including -high) and its
// own visiting order. Split into bands or not, it gives the same map, count and seeds:
// the seeds of all bands are merged in the order one band over all rows gives. Needs an
// interior of at least 16 x 16.
std::int64_t DetectCrestEdgelsSse2(const FilterKernelSet* context, const ImagePlane<std::int16_t>& strength,
                                   const ImagePlane<std::uint8_t>& angle, const ImagePlane<std::uint8_t>& edgelMap,
                                   SeedList& seedList, double low, double high, std::int32_t polarity, bool subpixel,
                                   std::uint64_t borderWidth);
// The 16-bit forms on core-library buffers, the form chosen by SelectEdgelForm from
// the vector level (the 128-bit form for any level above 0); and the float form.
std::int64_t DetectCrestEdgels(int vectorLevel, const FilterKernelSet* context, ZavId strength, ZavId angle,
                               ZavId edgelMap, SeedList& seedList, double low, double high, std::int32_t polarity,
                               bool subpixel, std::uint64_t borderWidth);
std::int64_t DetectCrestEdgelsFloat(const FilterKernelSet* context, ZavId strength, ZavId angle, ZavId edgelMap,
                                    SeedList& seedList, double low, double high, std::int32_t polarity, bool subpixel,
                                    std::uint64_t borderWidth, ZavId profileImage);
