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
// These are the scalar and float forms, the reference for the vector forms.
// They run on the calling thread and report no errors: they return a count,
// 0 making the engine skip chaining.
#pragma once

#include <cstdint>

#include "edgels/edgel_image.h"
#include "edgels/seed_list.h"
#include "filters/filter_kernel_set.h"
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
// Returns the number of kept pixels.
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

// The same entry points on image buffers of the core library, as the
// extraction engines call them.

std::int64_t DetectEdgelsOctantScalar(const FilterKernelSet* context, ZavId dX, ZavId dY, ZavId magnitude, ZavId angle,
                                      ZavId edgelMap, SeedList& seedList, double low, double high,
                                      std::int32_t subpixel, std::int32_t angleAccuracy, std::int32_t magnitudeType,
                                      bool clearMagnitude, bool clearAngle);
std::int64_t DetectContourEdgelsScalar(const FilterKernelSet* context, ZavId magnitude, ZavId angle, ZavId edgelMap,
                                       SeedList& seedList, double low, double high, bool subpixel,
                                       std::uint64_t borderWidth);
std::int64_t DetectContourEdgelsFloat(const FilterKernelSet* context, ZavId magnitude, ZavId angle, ZavId edgelMap,
                                      SeedList& seedList, double low, double high, bool subpixel,
                                      std::uint64_t borderWidth);
std::int64_t DetectContourEdgelsXYScalar(ZavId dX, ZavId dY, ZavId magnitude, ZavId angle, ZavId edgelMap,
                                         SeedList& seedList, double low, double high, bool subpixel,
                                         std::uint64_t borderWidth, bool clearMagnitude, bool clearAngle);
std::int64_t DetectContourEdgelsXYFloat(ZavId dX, ZavId dY, ZavId magnitude, ZavId angle, ZavId edgelMap,
                                        SeedList& seedList, double low, double high, bool subpixel,
                                        std::uint64_t borderWidth, bool clearMagnitude, bool clearAngle);
