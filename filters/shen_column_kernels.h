// Column passes of the Shen filter written once over a vector of 16-bit lanes.
// Included only by the translation units of one instruction set each, which
// supply the vector operations (`Vec`): the 128-bit form with eight lanes, the
// 256-bit form with sixteen. A block is two vectors ("narrow") or 256 bytes
// ("wide") of adjacent columns; each lane runs the recursion of its own column
// down and up the whole band while the running values stay in registers (or,
// for the wide blocks, partly on the stack).
#pragma once

#include <cstdint>
#include <type_traits>

#include "filters/shen_band_passes.h"

namespace {
namespace shen_columns {

template <class Vec, bool Aligned>
typename Vec::V Load(const std::int16_t* p) {
  return Aligned ? Vec::LoadAligned(p) : Vec::LoadUnaligned(p);
}

template <class Vec, bool Aligned>
void Store(std::int16_t* p, typename Vec::V v) {
  if constexpr (Aligned) {
    Vec::StoreAligned(p, v);
  } else {
    Vec::StoreUnaligned(p, v);
  }
}

// --- Recursion steps -------------------------------------------------------

// floor(p a / 128) + (128 - a) x from an 8-bit sample x: the high half of the
// unsigned product with a 512 is p a / 128 rounded down (p never negative).
struct DerivativeStep8 {
  template <class Vec>
  struct Step {
    typename Vec::V weight;
    typename Vec::V fresh;
    explicit Step(std::int64_t a)
        : weight(Vec::Set1(static_cast<std::int16_t>(static_cast<std::uint16_t>(a * 512)))),
          fresh(Vec::Set1(static_cast<std::int16_t>(128 - a))) {}
    typename Vec::V operator()(typename Vec::V p, typename Vec::V x) const {
      return Vec::AddSaturate(Vec::MulHighUnsigned(p, weight), Vec::MulLow(x, fresh));
    }
  };
};

// a = 64: floor(p / 2) + 64 x by shifts, the same values.
struct HalfDerivativeStep8 {
  template <class Vec>
  struct Step {
    explicit Step(std::int64_t) {}
    typename Vec::V operator()(typename Vec::V p, typename Vec::V x) const {
      return Vec::AddSaturate(Vec::template ShiftRightLogical<1>(p), Vec::template ShiftLeft<6>(x));
    }
  };
};

// floor(v w / 128) for a weight w of 0 to 128, exact for every 16-bit v: a
// weight whose 512 multiple does not fit a signed lane is taken as w - 128 and
// v added back.
template <class Vec>
struct FlooredProduct {
  typename Vec::V weight;
  typename Vec::V addBack;
  explicit FlooredProduct(std::int64_t w)
      : weight(Vec::Set1(static_cast<std::int16_t>((w * 512 > 32767 ? w - 128 : w) * 512))),
        addBack(Vec::Set1(static_cast<std::int16_t>(w * 512 > 32767 ? -1 : 0))) {}
  typename Vec::V operator()(typename Vec::V v) const {
    return Vec::Add(Vec::MulHigh(v, weight), Vec::And(v, addBack));
  }
};

// D'(p, q) = floor(p a / 128) + floor(q (128 - a) / 128), each product floored on its own.
template <class Vec>
struct FlooredDerivativeStep {
  FlooredProduct<Vec> carried;
  FlooredProduct<Vec> fresh;
  explicit FlooredDerivativeStep(std::int64_t a) : carried(a), fresh(128 - a) {}
  typename Vec::V operator()(typename Vec::V p, typename Vec::V q) const {
    return Vec::AddSaturate(carried(p), fresh(q));
  }
};

// S(p, x) = (a p + (128 - a) x + 64) >> 7 as a multiply-add of the pairs (x, p).
template <class Vec>
struct SmoothingStep {
  typename Vec::V weights;
  typename Vec::V half;
  explicit SmoothingStep(std::int64_t a)
      : weights(Vec::Set1Pair(static_cast<std::int16_t>(128 - a), static_cast<std::int16_t>(a))),
        half(Vec::Set1x32(64)) {}
  typename Vec::V operator()(typename Vec::V p, typename Vec::V x) const {
    const typename Vec::V low = Vec::MultiplyAddPairs(Vec::UnpackLow16(x, p), weights);
    const typename Vec::V high = Vec::MultiplyAddPairs(Vec::UnpackHigh16(x, p), weights);
    return Vec::Pack32(Vec::template ShiftRight32<7>(Vec::Add32(low, half)),
                       Vec::template ShiftRight32<7>(Vec::Add32(high, half)));
  }
};

// a = 64 with the shortcut flag: the mean rounded down.
template <class Vec>
struct HalfSmoothingStep {
  explicit HalfSmoothingStep(std::int64_t) {}
  typename Vec::V operator()(typename Vec::V p, typename Vec::V x) const {
    return Vec::template ShiftRight<1>(Vec::AddSaturate(p, x));
  }
};

// --- Outputs of the smoothing --------------------------------------------

template <class Vec>
struct Unnormalised {
  typename Vec::V operator()(typename Vec::V z) const { return z; }
};

// (z + 8) >> 4: the shortcut's output whatever M and k are.
template <class Vec>
struct ShortcutOutput {
  typename Vec::V eight = Vec::Set1(8);
  typename Vec::V operator()(typename Vec::V z) const {
    return Vec::template ShiftRight<4>(Vec::AddSaturate(z, eight));
  }
};

// floor((z M + 2^(k-1)) / 2^k) for k of 17 to 31 as ((z M) >> 16 + 2^(k-17)) >> (k - 16).
template <class Vec>
struct HighHalfNormalise {
  typename Vec::V multiplier;
  typename Vec::V rounding;
  int shift;
  HighHalfNormalise(std::int16_t m, int k)
      : multiplier(Vec::Set1(m)), rounding(Vec::Set1(static_cast<std::int16_t>(1 << (k - 17)))), shift(k - 16) {}
  typename Vec::V operator()(typename Vec::V z) const {
    return Vec::ShiftRightBy(Vec::AddSaturate(Vec::MulHigh(z, multiplier), rounding), shift);
  }
};

// The same floor in 32-bit lanes, low 16 bits kept, for shifts outside 17 to
// 31 (no normalisation factor of the filter has one).
template <class Vec>
struct WideNormalise {
  typename Vec::V multiplier;
  typename Vec::V rounding;
  int shift;
  WideNormalise(std::int16_t m, int k)
      : multiplier(Vec::Set1(m)),
        rounding(Vec::Set1x32(k > 0 ? std::int32_t{1} << ((k > 31 ? 31 : k) - 1) : 0)),
        shift(k > 31 ? 31 : k) {}
  typename Vec::V Low16(typename Vec::V v) const {
    return Vec::template ShiftRight32<16>(Vec::template ShiftLeft32<16>(v));
  }
  typename Vec::V operator()(typename Vec::V z) const {
    const typename Vec::V low = Vec::MulLow(z, multiplier);
    const typename Vec::V high = Vec::MulHigh(z, multiplier);
    const typename Vec::V p0 = Vec::ShiftRight32By(Vec::Add32(Vec::UnpackLow16(low, high), rounding), shift);
    const typename Vec::V p1 = Vec::ShiftRight32By(Vec::Add32(Vec::UnpackHigh16(low, high), rounding), shift);
    return Vec::Pack32(Low16(p0), Low16(p1));
  }
};

// --- Blocks ----------------------------------------------------------------

// The samples a derivative pass reads: 8-bit ones enter the steps as they are
// and start the recursions at 128 x; 16-bit ones are halved first.
template <class Vec>
struct EightBitSamples {
  using Pixel = std::uint8_t;
  typename Vec::V Read(const Pixel* p) const { return Vec::LoadWidened(p); }
  typename Vec::V Start(typename Vec::V x) const { return Vec::template ShiftLeft<7>(x); }
};

template <class Vec>
struct HalvedSixteenBitSamples {
  using Pixel = std::int16_t;
  typename Vec::V Read(const Pixel* p) const { return Vec::template ShiftRight<1>(Vec::LoadUnaligned(p)); }
  typename Vec::V Start(typename Vec::V x) const { return x; }
};

// Source and destination differ: the anticausal z into the destination, then
// the causal y, each value becoming output(y - z).
template <class Vec, int N, bool Aligned, class Samples, class Step, class Output>
void DerivativeBlock(const typename Samples::Pixel* source, std::int16_t* destination, std::int64_t height,
                     std::int64_t sourcePitch, std::int64_t destinationPitch, const Samples& samples, const Step& step,
                     const Output& output) {
  using V = typename Vec::V;
  constexpr int L = Vec::kLanes;
  V z[N];
  V x[N];
  const typename Samples::Pixel* src = source + (height - 1) * sourcePitch;
  std::int16_t* dst = destination + (height - 1) * destinationPitch;
  for (int i = 0; i < N; ++i) {
    z[i] = samples.Start(samples.Read(src + i * L));
    Store<Vec, Aligned>(dst + i * L, z[i]);
  }
  for (std::int64_t r = height - 2; r >= 0; --r) {
    src -= sourcePitch;
    dst -= destinationPitch;
    for (int i = 0; i < N; ++i) {
      x[i] = samples.Read(src + i * L);
    }
    for (int i = 0; i < N; ++i) {
      z[i] = step(z[i], x[i]);
      Store<Vec, Aligned>(dst + i * L, z[i]);
    }
  }
  V y[N];
  for (int i = 0; i < N; ++i) {
    y[i] = samples.Start(samples.Read(source + i * L));
    Store<Vec, Aligned>(destination + i * L, output(Vec::Sub(y[i], Load<Vec, Aligned>(destination + i * L))));
  }
  src = source;
  dst = destination;
  for (std::int64_t r = 1; r < height; ++r) {
    src += sourcePitch;
    dst += destinationPitch;
    for (int i = 0; i < N; ++i) {
      x[i] = samples.Read(src + i * L);
    }
    for (int i = 0; i < N; ++i) {
      y[i] = step(y[i], x[i]);
      Store<Vec, Aligned>(dst + i * L, output(Vec::Sub(y[i], Load<Vec, Aligned>(dst + i * L))));
    }
  }
}

// In place: causal y written over the rows, then the anticausal z over them,
// through the output. A masked block writes back the values of the lanes
// outside `keepFrom`.. unchanged, so those columns may be smoothed later.
template <class Vec, int N, bool Aligned, bool Masked, class Step, class Output>
void SmoothingBlock(std::int16_t* buffer, std::int64_t height, std::int64_t pitch, const Step& step,
                    const Output& output, int writeFrom) {
  using V = typename Vec::V;
  constexpr int L = Vec::kLanes;
  V mask[N];
  if constexpr (Masked) {
    for (int i = 0; i < N; ++i) {
      mask[i] = Vec::LanesFrom(writeFrom - i * L);
    }
  }
  const auto blend = [&](int i, V kept, V fresh) {
    if constexpr (Masked) {
      return Vec::Or(Vec::And(mask[i], fresh), Vec::AndNot(mask[i], kept));
    } else {
      (void)i;
      (void)kept;
      return fresh;
    }
  };
  V y[N];
  std::int16_t* row = buffer;
  for (int i = 0; i < N; ++i) {
    y[i] = Load<Vec, Aligned>(row + i * L);
  }
  for (std::int64_t r = 1; r < height; ++r) {
    row += pitch;
    for (int i = 0; i < N; ++i) {
      const V x = Load<Vec, Aligned>(row + i * L);
      y[i] = step(y[i], x);
      Store<Vec, Aligned>(row + i * L, blend(i, x, y[i]));
    }
  }
  V z[N];
  for (int i = 0; i < N; ++i) {
    const V last = Load<Vec, Aligned>(row + i * L);
    z[i] = y[i];
    Store<Vec, Aligned>(row + i * L, blend(i, last, output(z[i])));
  }
  for (std::int64_t r = height - 2; r >= 0; --r) {
    row -= pitch;
    for (int i = 0; i < N; ++i) {
      const V v = Load<Vec, Aligned>(row + i * L);
      z[i] = step(z[i], v);
      Store<Vec, Aligned>(row + i * L, blend(i, v, output(z[i])));
    }
  }
}

// --- Passes over a band ----------------------------------------------------

// A wide block spans 256 bytes of every row. On wide images each row a block
// visits lies on another page, and every visit costs a page walk and a memory
// row whatever the block's width: 256 bytes (eight 256-bit or sixteen 128-bit
// vectors, the running values partly on the stack) measured fastest on both
// vector widths on 1 to 16 MP images, ahead of 64 or 128 bytes.
template <class Vec>
inline constexpr int kWideVectors = 256 / Vec::kBytes;

inline bool AddressAligned(const void* p, int bytes) {
  return (reinterpret_cast<std::uintptr_t>(p) % static_cast<std::uintptr_t>(bytes)) == 0;
}

// Wide blocks from the left, then narrow blocks for the rest that may overlap
// columns already done (they get the same values again).
template <class Vec, class Samples, class Step, class Output>
void ColumnDerivative(const ShenPassBlock& pass, const Samples& samples, const Step& step, const Output& output) {
  constexpr std::int64_t narrow = 2 * Vec::kLanes;
  constexpr std::int64_t wide = kWideVectors<Vec> * Vec::kLanes;
  const auto width = static_cast<std::int64_t>(pass.width);
  const auto height = static_cast<std::int64_t>(pass.height);
  if (width < narrow || height < 1 || pass.source == nullptr || pass.destination == nullptr) {
    return;
  }
  const auto* source = static_cast<const typename Samples::Pixel*>(pass.source);
  auto* destination = static_cast<std::int16_t*>(pass.destination);
  const bool aligned = AddressAligned(destination, Vec::kBytes) && (pass.destinationPitch * 2) % Vec::kBytes == 0;
  const auto run = [&](std::int64_t c, auto blockVectors) {
    constexpr int n = decltype(blockVectors)::value;
    const auto* s = source + c;
    std::int16_t* d = destination + c;
    if (aligned && (c * 2) % Vec::kBytes == 0) {
      DerivativeBlock<Vec, n, true>(s, d, height, pass.sourcePitch, pass.destinationPitch, samples, step, output);
    } else {
      DerivativeBlock<Vec, n, false>(s, d, height, pass.sourcePitch, pass.destinationPitch, samples, step, output);
    }
  };
  using Narrow = std::integral_constant<int, 2>;
  using Wide = std::integral_constant<int, kWideVectors<Vec>>;
  const std::int64_t full = width - width % wide;
  for (std::int64_t c = 0; c < full; c += wide) {
    run(c, Wide{});
  }
  std::int64_t c = full;
  for (; c + narrow <= width; c += narrow) {
    run(c, Narrow{});
  }
  if (c < width) {
    run(width - narrow, Narrow{});
  }
}

template <class Vec>
void ColumnDerivative8(const ShenPassBlock& pass) {
  if (pass.a == 64 && pass.shortcut != 0) {
    ColumnDerivative<Vec>(pass, EightBitSamples<Vec>{}, typename HalfDerivativeStep8::template Step<Vec>(pass.a),
                          Unnormalised<Vec>{});
  } else {
    ColumnDerivative<Vec>(pass, EightBitSamples<Vec>{}, typename DerivativeStep8::template Step<Vec>(pass.a),
                          Unnormalised<Vec>{});
  }
}

// P = (y - z)(-M) >> 16, then shifted by k - 17 (right) or 17 - k (left):
// the shift one less than k makes up for the halved samples.
template <class Vec>
struct Derivative16Output {
  typename Vec::V negatedMultiplier;
  int right;
  int left;
  Derivative16Output(std::int64_t m, int k)
      : negatedMultiplier(Vec::Set1(static_cast<std::int16_t>(static_cast<std::uint16_t>(-m)))),
        right(k >= 17 ? k - 17 : 0),
        left(k >= 17 ? 0 : 17 - k) {}
  typename Vec::V operator()(typename Vec::V difference) const {
    const typename Vec::V p = Vec::MulHigh(difference, negatedMultiplier);
    return left > 0 ? Vec::ShiftLeftBy(p, left) : Vec::ShiftRightBy(p, right);
  }
};

template <class Vec>
void ColumnDerivative16(const ShenPassBlock& pass) {
  ColumnDerivative<Vec>(pass, HalvedSixteenBitSamples<Vec>{}, FlooredDerivativeStep<Vec>(pass.a),
                        Derivative16Output<Vec>(pass.multiplier, pass.shift));
}

// In place, every column exactly once: the rightmost (width mod narrow)
// columns through a masked narrow block at the right edge, plain narrow blocks
// until the rest is a whole number of wide blocks, then the wide blocks from
// right to left.
template <class Vec, class Step, class Output>
void ColumnSmoothingBlocks(std::int16_t* buffer, std::int64_t width, std::int64_t height, std::int64_t pitch,
                           const Step& step, const Output& output) {
  constexpr std::int64_t narrow = 2 * Vec::kLanes;
  constexpr std::int64_t wide = kWideVectors<Vec> * Vec::kLanes;
  const bool aligned = AddressAligned(buffer, Vec::kBytes) && (pitch * 2) % Vec::kBytes == 0;
  const auto run = [&](std::int64_t c, auto blockColumns, auto masked, int writeFrom) {
    constexpr int n = decltype(blockColumns)::value;
    constexpr bool m = decltype(masked)::value;
    if (aligned && (c * 2) % Vec::kBytes == 0) {
      SmoothingBlock<Vec, n, true, m>(buffer + c, height, pitch, step, output, writeFrom);
    } else {
      SmoothingBlock<Vec, n, false, m>(buffer + c, height, pitch, step, output, writeFrom);
    }
  };
  using Narrow = std::integral_constant<int, 2>;
  using Wide = std::integral_constant<int, kWideVectors<Vec>>;
  const std::int64_t odd = width % narrow;
  std::int64_t end = width - odd;
  if (odd != 0) {
    run(width - narrow, Narrow{}, std::true_type{}, static_cast<int>(narrow - odd));
  }
  while (end % wide != 0) {
    end -= narrow;
    run(end, Narrow{}, std::false_type{}, 0);
  }
  for (std::int64_t c = end - wide; c >= 0; c -= wide) {
    run(c, Wide{}, std::false_type{}, 0);
  }
}

template <class Vec>
void ColumnSmoothing(std::int16_t* buffer, std::uint64_t width, std::uint64_t height, std::int64_t pitch,
                     std::int64_t a, std::int64_t multiplier, std::uint8_t shift, std::uint8_t shortcut) {
  constexpr std::uint64_t narrow = 2 * Vec::kLanes;
  if (buffer == nullptr || width < narrow || height < 1) {
    return;
  }
  const auto w = static_cast<std::int64_t>(width);
  const auto h = static_cast<std::int64_t>(height);
  if (a == 64 && shortcut != 0) {
    ColumnSmoothingBlocks<Vec>(buffer, w, h, pitch, HalfSmoothingStep<Vec>(a), ShortcutOutput<Vec>{});
    return;
  }
  const SmoothingStep<Vec> step(a);
  const auto m = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(multiplier)));
  if (multiplier == 1 && shift == 0) {
    ColumnSmoothingBlocks<Vec>(buffer, w, h, pitch, step, Unnormalised<Vec>{});
  } else if (shift >= 17 && shift <= 31) {
    ColumnSmoothingBlocks<Vec>(buffer, w, h, pitch, step, HighHalfNormalise<Vec>(m, shift));
  } else {
    ColumnSmoothingBlocks<Vec>(buffer, w, h, pitch, step, WideNormalise<Vec>(m, shift));
  }
}

}  // namespace shen_columns
}  // namespace
