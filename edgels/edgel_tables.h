// Constant lookup tables shared by the 16-bit gradient and edgel kernels.
//
// The kernels replace square roots, arctangents, divisions, sines, cosines and
// bilinear weights by these tables so that their results depend on integer
// arithmetic only. Each table is built once, before main, from its rule in
// double precision; the rule sits next to each declaration.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Angles are 8-bit: 256 units per turn, 0 along +x, 64 toward the row above;
// phi(a) = 2*pi*a/256.

// S[i] = round(256*sqrt(i)). Entry 32767 exists (46340) because a saturated
// squared magnitude of 32767 reaches it; larger indexes go through SqrtTableAt.
inline constexpr std::size_t kSqrtTableLength = 32768;
extern const std::array<std::uint16_t, kSqrtTableLength> SqrtTable;

// SqrtTable lookup for any index: indexes above 32767 (saturated magnitudes,
// norm magnitudes at the top of the 16-bit range) take the last entry.
inline std::uint16_t SqrtTableAt(std::uint64_t index) {
  return SqrtTable[index < kSqrtTableLength ? index : kSqrtTableLength - 1];
}

// A[i] = floor((128/pi)*atan(i/64)) for i = 0..64; A[65+i] = 64 - A[i].
// Stored as bytes and, in the same order, as 32-bit integers for gathers.
inline constexpr std::size_t kArctanTableLength = 130;
extern const std::array<std::uint8_t, kArctanTableLength> ArctanTable;
extern const std::array<std::int32_t, kArctanTableLength> ArctanTable32;

// R[0] = 0, R[1] = 65535 (65536 does not fit), R[k] = round(65536/k).
extern const std::array<std::uint16_t, 256> ReciprocalTable;

// trunc(4096*sin(phi(k))) and trunc(4096*cos(phi(k))).
extern const std::array<std::int16_t, 256> SinTable;
extern const std::array<std::int16_t, 256> CosTable;

// Row r at a: round(16384*w_r(phi(a mod 64))), c = cos, s = sin:
// w_0 = (1-c)*s, w_1 = c*s, w_2 = (1-c)*(1-s), w_3 = c*(1-s): the bilinear
// weights of the point one pixel from a centre in direction phi over the cell
// centre (w_2), first-axis neighbour (w_3), second-axis neighbour (w_0) and
// diagonal (w_1).
extern const std::array<std::array<std::int16_t, 256>, 4> BilinearStepWeights;

// Row f (angle folded into 0..127), laid out for pairwise multiply-add:
// f < 64: (w0, w1, w1, w0, w2, w3, w3, w2) at a = f;
// f >= 64: (w1, w3, w3, w1, w0, w2, w2, w0) at a = f - 64.
extern const std::array<std::array<std::int16_t, 8>, 128> DirectionWeightTable;

// Step from a pixel to its upper neighbour for the octant o = 0..7
// (E, NE, N, NW, then the same again: octants o and o+4 share a step).
struct OctantSteps {
  std::array<std::int64_t, 8> dx;
  std::array<std::int64_t, 8> dy;
};
inline constexpr OctantSteps OctantStepTables{{1, 1, 0, -1, 1, 1, 0, -1}, {0, -1, -1, -1, 0, -1, -1, -1}};

// Ring code bits of the comparisons M >= neighbour, clockwise from NW.
enum RingBit : std::uint8_t {
  kRingNW = 1,
  kRingN = 2,
  kRingNE = 4,
  kRingE = 8,
  kRingSE = 16,
  kRingS = 32,
  kRingSW = 64,
  kRingW = 128
};
// Lane values of the ring bits (W as -128 in 16-bit lanes, so that the high
// byte of the lane is all ones exactly when W is set).
inline constexpr std::array<std::int16_t, 8> RingBitWeights{1, 2, 4, 8, 16, 32, 64, -128};

// The eight ring pretests: a test holds when (code & mask) == mask; each asks
// for three consecutive ring neighbours and the one opposite the middle one.
// Order: T(N), T(SE), T(NE), T(S), T(NW), T(E), T(W), T(SW).
inline constexpr std::array<std::uint8_t, 8> RingTestMasks{39, 57, 78, 114, 0x93, 0x9C, 0xC9, 0xE4};
