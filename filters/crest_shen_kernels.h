// Finite kernels equivalent to the crest Shen filter's outputs (second derivatives XX and
// YY, mixed derivative XY) and their sizes, from the filter's crest poles. The crest
// filter recomputes its poles from its smoothness and hands them here.
#pragma once

#include <cstdint>

#include "zav_platform.h"

struct CrestShenPoles {
  float bX = 0.0f;
  float bY = 0.0f;
  float bmax = 0.0f;
};

// Writes the kernel of output 0 (XX), 1 (YY) or 2 (XY) into a kernel buffer, balanced so
// that its positive and negative taps have equal sums; an integer XX or YY kernel is the
// float kernel times 2^s with every tap rounded down or up and sums to exactly zero, at
// the largest scale whose taps fit the bit depth. Answers the scale exponent s of an
// integer kernel, 0 for a float one. No
// buffer, another tap type or output: nothing written, 0. A buffer smaller than 3 x 3 is
// cleared to -1 and answers 0.
std::int64_t BuildCrestShenKernelImage(const CrestShenPoles& poles, ZavId kernel, std::int64_t output);

// Size where the kernel falls below one unit at the bit depth: XX is measured for outputs
// 0 and 1 (output 1 gets the extents exchanged), XY for output 2; each at least 3 and its
// minimum (the minimums alone for another output). Answers the larger of width and height.
std::int64_t ComputeCrestShenKernelSize(const CrestShenPoles& poles, std::int64_t output, std::int64_t bitDepth,
                                        std::int64_t* width, std::int64_t* height, std::int64_t minimumWidth,
                                        std::int64_t minimumHeight);
