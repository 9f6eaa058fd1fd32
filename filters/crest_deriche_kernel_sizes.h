// Kernel sizes of the crest Deriche filter's finite kernels: tables of odd sides by
// smoothness rounded to the nearest integer, per bit depth (8 or 16) and output (XX and
// YY share one table, XY has its own).
#pragma once

#include <cstdint>

// Side of output 0 (XX), 1 (YY) or 2 (XY) at 8 or 16 bits for a smoothness; the index
// trunc(smoothness + 0.5) is held to 0..100 (a NaN gives 0). Another bit depth or output
// answers 0.
std::int64_t CrestDericheKernelSide(std::int64_t output, std::int64_t bitDepth, double smoothness);

// Width from smoothness X, height from smoothness Y, each at least its minimum (the
// minimums alone for a bit depth or output without a table); answers the larger.
std::int64_t ComputeCrestDericheKernelSize(std::int64_t output, std::int64_t bitDepth, double smoothnessX,
                                           double smoothnessY, std::int64_t* width, std::int64_t* height,
                                           std::int64_t minimumWidth, std::int64_t minimumHeight);
