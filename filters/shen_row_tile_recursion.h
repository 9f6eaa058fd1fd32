// The parameter checks of the vector row band passes, and the recursion of the
// 128-bit ones: tiles of rows are loaded transposed (one vector per column, one
// row per lane), the causal recursion runs over them from the left and the
// anticausal one from the right, and the results are transposed back. Included
// only by the vector translation units, each with its own tile type.
#pragma once

#include <cstdint>

#include "filters/shen_band_passes.h"

namespace shen_row_tiles {

// Whether the vector steps carry these row smoothing parameters exactly (else
// the scalar pass runs): the a = 64 shortcut, no normalisation, or a shift of
// 17 to 46 for the split wide product.
inline bool SmoothingIsExact(const ShenPassBlock& block, std::int32_t multiplier) {
  const bool halves = block.a == 64 && block.shortcut != 0;
  return block.s == 7 && block.a >= 0 && block.a <= 128 &&
         (halves || (multiplier == 1 && block.shift == 0) || (block.shift >= 17 && block.shift <= 46));
}

// M of a row smoothing block, read as a signed 32-bit value.
inline std::int32_t SmoothingMultiplier(const ShenPassBlock& block) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(block.multiplier)));
}

// The derivative's vector step is exact for a of 0 to 127.
inline bool DerivativeIsExact(const ShenPassBlock& block) { return block.a >= 0 && block.a <= 127 && block.s == 7; }

// Tiles supplies Vector, kColumns (columns per tile) and Load / Store of the
// columns c .. c + n - 1 (n up to kColumns) of its group of rows. start(x)
// begins each recursion, step(p, x) continues it, and causalOut /
// anticausalOut(z, stored) give the values written.
template <typename Tiles, typename Src, typename Start, typename Step, typename CausalOut, typename AnticausalOut>
void RunRowGroup(const Src* source, std::int64_t sourcePitch, std::int16_t* destination, std::int64_t destinationPitch,
                 std::int64_t width, bool anticausalFromSource, Start start, Step step, CausalOut causalOut,
                 AnticausalOut anticausalOut) {
  using Vector = typename Tiles::Vector;
  constexpr int kColumns = Tiles::kColumns;
  const auto tileWidth = [width](std::int64_t c) {
    return width - c < kColumns ? static_cast<int>(width - c) : kColumns;
  };
  Vector x[kColumns];
  Vector out[kColumns];
  Vector y{};
  for (std::int64_t c = 0; c < width; c += kColumns) {
    const int n = tileWidth(c);
    Tiles::Load(source, sourcePitch, c, n, x);
    for (int j = 0; j < n; ++j) {
      y = c == 0 && j == 0 ? start(x[0]) : step(y, x[j]);
      out[j] = causalOut(y);
    }
    Tiles::Store(destination, destinationPitch, c, n, out);
  }
  Vector z{};
  const std::int64_t last = (width - 1) / kColumns * kColumns;
  for (std::int64_t c = last; c >= 0; c -= kColumns) {
    const int n = tileWidth(c);
    Tiles::Load(destination, destinationPitch, c, n, out);
    if (anticausalFromSource) {
      Tiles::Load(source, sourcePitch, c, n, x);
    }
    for (int j = n - 1; j >= 0; --j) {
      const Vector input = anticausalFromSource ? x[j] : out[j];
      z = c == last && j == n - 1 ? start(input) : step(z, input);
      out[j] = anticausalOut(z, out[j]);
    }
    Tiles::Store(destination, destinationPitch, c, n, out);
  }
}

}  // namespace shen_row_tiles
