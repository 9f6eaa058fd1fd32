// The vector road of the contour Shen filter: each X or Y derivative as two
// band passes on the worker team (or on the calling thread for small images),
// with 128-bit or 256-bit column and row passes.
#pragma once

#include "edgels/magnitude_histograms.h"
#include "filters/shen_poles.h"
#include "platform/core/zav_core.h"

class FilterKernelSet;

// 8-bit one-band source into a 16-bit signed one-band destination of at least
// its size, with the poles' coefficients and factors. False, with nothing
// written, when the images cannot be filtered (missing, of another type, or a
// destination smaller than the source).
//
// The X derivatives normalise with the narrow factors (a 16-bit M for the
// column lanes); the Y derivatives with the wide ones, negated, because their
// vector column derivative yields the negated derivative.
bool RunShenDerivativeXSse2(const FilterKernelSet& kernels, const ShenPoleSet& poles, ZavId source, ZavId destination);
bool RunShenDerivativeYSse2(const FilterKernelSet& kernels, const ShenPoleSet& poles, ZavId source, ZavId destination);
bool RunShenDerivativeXAvx2(const FilterKernelSet& kernels, const ShenPoleSet& poles, ZavId source, ZavId destination);
bool RunShenDerivativeYAvx2(const FilterKernelSet& kernels, const ShenPoleSet& poles, ZavId source, ZavId destination);

// Both derivatives of one source, X into destinationX and Y into destinationY, in one team
// run instead of four: the images of the X and the Y calls above, run one after the other.
// False, with nothing written, when either pair of images cannot be filtered.
//
// With a request, the gradient histogram of the two derivative buffers (as the threshold
// step reads them) is made too, with the request's bin count, scale, cap and minimum border,
// band by band as the rows of both are done, and the request is filled; unless the passes
// do not write every pixel of those buffers (the request is then left as it was).
bool RunShenDerivativesSse2(const FilterKernelSet& kernels, const ShenPoleSet& poles, ZavId source, ZavId destinationX,
                            ZavId destinationY, GradientHistogramRequest* histogram = nullptr);
bool RunShenDerivativesAvx2(const FilterKernelSet& kernels, const ShenPoleSet& poles, ZavId source, ZavId destinationX,
                            ZavId destinationY, GradientHistogramRequest* histogram = nullptr);
// Whether the calls above would filter source into destination.
bool ShenDerivativeImagesUsable(ZavId source, ZavId destination);
