// Generation of the lookup tables of the 16-bit gradient and edgel kernels.
#include "edgels/edgel_tables.h"

#include <cmath>
#include <numbers>

namespace {

// Fills the integer tables during static initialization: each builder evaluates its rule in double
// precision, rounds or truncates, narrows to the stored type and returns the array into a const
// global. Two tables are derived from finished ones, so the definitions at the end must keep their
// order. A static initializer in another source file may run earlier and would then read zeros.
constexpr double kTurn = 2.0 * std::numbers::pi / 256.0;

// No entry of a rounded table falls on an exact half, so floor(x + 0.5) is as
// good as any round-to-nearest rule here.
double RoundHalfUp(double x) { return std::floor(x + 0.5); }

std::array<std::uint16_t, kSqrtTableLength> BuildSqrtTable() {
  std::array<std::uint16_t, kSqrtTableLength> t{};
  for (std::size_t i = 0; i < t.size(); ++i) {
    t[i] = static_cast<std::uint16_t>(RoundHalfUp(256.0 * std::sqrt(static_cast<double>(i))));
  }
  return t;
}

std::array<std::uint8_t, kArctanTableLength> BuildArctanTable() {
  std::array<std::uint8_t, kArctanTableLength> t{};
  for (int i = 0; i <= 64; ++i) {
    const double angle = std::floor((128.0 / std::numbers::pi) * std::atan(i / 64.0));
    t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(angle);
    // The complement is taken from the floored byte, so each pair sums to exactly 64: i = 32 gives
    // floor(18.89) = 18, and entry 97 becomes 46.
    t[static_cast<std::size_t>(65 + i)] = static_cast<std::uint8_t>(64 - t[static_cast<std::size_t>(i)]);
  }
  return t;
}

std::array<std::int32_t, kArctanTableLength> WidenArctanTable(
    const std::array<std::uint8_t, kArctanTableLength>& bytes) {
  std::array<std::int32_t, kArctanTableLength> t{};
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = bytes[i];
  return t;
}

std::array<std::uint16_t, 256> BuildReciprocalTable() {
  std::array<std::uint16_t, 256> t{};
  t[0] = 0;
  t[1] = 65535;
  // Starts at 2 because 0 would divide by zero and the 65536 of k = 1 would wrap to 0 in 16 bits.
  for (std::size_t k = 2; k < t.size(); ++k) {
    t[k] = static_cast<std::uint16_t>(RoundHalfUp(65536.0 / static_cast<double>(k)));
  }
  return t;
}

template <double (*Fn)(double)>
std::array<std::int16_t, 256> BuildTrigTable() {
  std::array<std::int16_t, 256> t{};
  for (std::size_t k = 0; k < t.size(); ++k) {
    // Truncation toward zero keeps opposite angles symmetric: the sine gives 2896 at k = 32 and
    // -2896 at k = 160, where floor would give -2897.
    t[k] = static_cast<std::int16_t>(std::trunc(4096.0 * Fn(kTurn * static_cast<double>(k))));
  }
  return t;
}

// Wrapped because std::sin and std::cos are overload sets whose address a portable program may not
// take as a template argument.
double Sine(double x) { return std::sin(x); }
double Cosine(double x) { return std::cos(x); }

std::array<std::array<std::int16_t, 256>, 4> BuildBilinearStepWeights() {
  std::array<std::array<std::int16_t, 256>, 4> t{};
  for (std::size_t a = 0; a < 256; ++a) {
    const double phi = kTurn * static_cast<double>(a % 64);
    const double c = std::cos(phi);
    const double s = std::sin(phi);
    const double w[4] = {(1.0 - c) * s, c * s, (1.0 - c) * (1.0 - s), c * (1.0 - s)};
    for (std::size_t r = 0; r < 4; ++r) {
      // The unrounded weights sum to 1. At a = 32 the rows hold 3393, 8192, 1406 and 3393; at a =
      // 0 row 3 takes the whole 16384, which still fits 16 bits.
      t[r][a] = static_cast<std::int16_t>(RoundHalfUp(16384.0 * w[r]));
    }
  }
  return t;
}

std::array<std::array<std::int16_t, 8>, 128> BuildDirectionWeightTable(
    const std::array<std::array<std::int16_t, 256>, 4>& w) {
  std::array<std::array<std::int16_t, 8>, 128> t{};
  for (std::size_t f = 0; f < 128; ++f) {
    if (f < 64) {
      const std::size_t a = f;
      t[f] = {w[0][a], w[1][a], w[1][a], w[0][a], w[2][a], w[3][a], w[3][a], w[2][a]};
    } else {
      // The angle restarts at 0 here, so lanes change meaning between the halves: f = 63 puts
      // nearly all weight in lanes 0 and 3, f = 64 all of it in lanes 1 and 2.
      const std::size_t a = f - 64;
      t[f] = {w[1][a], w[3][a], w[3][a], w[1][a], w[0][a], w[2][a], w[2][a], w[0][a]};
    }
  }
  return t;
}

}  // namespace

const std::array<std::uint16_t, kSqrtTableLength> SqrtTable = BuildSqrtTable();
const std::array<std::uint8_t, kArctanTableLength> ArctanTable = BuildArctanTable();
// Reads ArctanTable, so it must stay below it; defined earlier, it would widen zeros.
const std::array<std::int32_t, kArctanTableLength> ArctanTable32 = WidenArctanTable(ArctanTable);
const std::array<std::uint16_t, 256> ReciprocalTable = BuildReciprocalTable();
const std::array<std::int16_t, 256> SinTable = BuildTrigTable<Sine>();
const std::array<std::int16_t, 256> CosTable = BuildTrigTable<Cosine>();
const std::array<std::array<std::int16_t, 256>, 4> BilinearStepWeights = BuildBilinearStepWeights();
const std::array<std::array<std::int16_t, 8>, 128> DirectionWeightTable =
    BuildDirectionWeightTable(BilinearStepWeights);
