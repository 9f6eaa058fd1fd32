// Kernel-size tables of the crest Deriche filter.
#include "filters/crest_deriche_kernel_sizes.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// A run of smoothness values ending at `last` that share one side.
struct Run {
  // The last smoothness of the run, inclusive. A run starts one past the end of the run before it,
  // or at 0, so a list has to ascend and end at 100 to fill the table.
  int last;
  std::int16_t side;
};

using Table = std::array<std::int16_t, 101>;

template <std::size_t N>
constexpr Table Expand(const Run (&runs)[N]) {
  // Entries that no run reaches would stay 0, which callers could not tell from the answer for a
  // missing table.
  Table table{};
  int first = 0;
  for (const Run& run : runs) {
    // With {6, 7} and {22, 9}, entries 0 to 6 get side 7, then first becomes 7 and entries 7 to 22
    // get side 9.
    for (int s = first; s <= run.last; ++s) table[static_cast<std::size_t>(s)] = run.side;
    first = run.last + 1;
  }
  return table;
}

constexpr Run k16Second[] = {{6, 7},   {22, 9},   {29, 11},  {38, 13},  {45, 15}, {48, 17}, {53, 19}, {58, 21},
                             {62, 23}, {63, 25},  {66, 27},  {69, 29},  {72, 31}, {73, 33}, {74, 35}, {76, 37},
                             {78, 39}, {80, 41},  {81, 43},  {83, 45},  {85, 51}, {86, 53}, {87, 55}, {88, 57},
                             {89, 59}, {90, 63},  {91, 69},  {92, 71},  {93, 75}, {94, 79}, {95, 83}, {96, 87},
                             {97, 97}, {98, 103}, {99, 111}, {100, 119}};
constexpr Run k16Mixed[] = {{8, 5},   {24, 7},  {37, 9},  {47, 11}, {55, 13}, {59, 15}, {64, 17}, {69, 19},
                            {72, 21}, {74, 23}, {77, 25}, {80, 27}, {81, 29}, {82, 31}, {84, 33}, {86, 35},
                            {87, 37}, {88, 39}, {90, 43}, {91, 45}, {92, 47}, {93, 51}, {94, 53}, {95, 55},
                            {96, 61}, {97, 65}, {98, 69}, {99, 73}, {100, 79}};
constexpr Run k8Second[] = {{11, 5},  {34, 7},  {47, 9},  {59, 11}, {63, 13}, {70, 15}, {73, 17}, {77, 19},
                            {81, 21}, {83, 23}, {86, 27}, {88, 29}, {90, 31}, {92, 37}, {93, 39}, {94, 41},
                            {95, 43}, {96, 45}, {97, 51}, {98, 55}, {99, 57}, {100, 61}};
constexpr Run k8Mixed[] = {{9, 3},   {38, 5},  {57, 7},  {64, 9},  {72, 11}, {76, 13}, {81, 15}, {82, 17}, {86, 19},
                           {88, 21}, {89, 23}, {91, 25}, {93, 27}, {95, 29}, {96, 35}, {98, 37}, {99, 39}, {100, 43}};

// Expanded during compilation, so a lookup is one array read. A run ending past 100 would index
// outside the array, which a constant expression rejects at build time.
constexpr Table kTable16Second = Expand(k16Second);
constexpr Table kTable16Mixed = Expand(k16Mixed);
constexpr Table kTable8Second = Expand(k8Second);
constexpr Table kTable8Mixed = Expand(k8Mixed);

const Table* TableFor(std::int64_t output, std::int64_t bitDepth) {
  const bool mixed = output == 2;
  if (output < 0 || output > 2) return nullptr;
  if (bitDepth == 16) return mixed ? &kTable16Mixed : &kTable16Second;
  if (bitDepth == 8) return mixed ? &kTable8Mixed : &kTable8Second;
  return nullptr;
}

// The index any smoothness the tables may meet is held to: whatever the caller accepted.
std::size_t Index(double smoothness) {
  // Halves round up: 49.5 gives 50, and 49.4 gives 49.
  const double rounded = std::trunc(smoothness + 0.5);
  // Written as a negated comparison so that a NaN, which fails every comparison, lands on entry 0
  // together with zero and negative values.
  if (!(rounded > 0.0)) return 0;
  // The upper limit is tested before the cast, because converting an infinite or huge double to an
  // integer is undefined.
  return rounded >= 100.0 ? 100 : static_cast<std::size_t>(rounded);
}

}  // namespace

std::int64_t CrestDericheKernelSide(std::int64_t output, std::int64_t bitDepth, double smoothness) {
  const Table* table = TableFor(output, bitDepth);
  return table == nullptr ? 0 : (*table)[Index(smoothness)];
}

std::int64_t ComputeCrestDericheKernelSize(std::int64_t output, std::int64_t bitDepth, double smoothnessX,
                                           double smoothnessY, std::int64_t* width, std::int64_t* height,
                                           std::int64_t minimumWidth, std::int64_t minimumHeight) {
  // For 16-bit XX with smoothness 50 and 90 and both minimums 21, the table gives 19 and 63, so
  // the width is raised to 21, the height stays 63 and the answer is 63.
  const std::int64_t w = std::max(minimumWidth, CrestDericheKernelSide(output, bitDepth, smoothnessX));
  const std::int64_t h = std::max(minimumHeight, CrestDericheKernelSide(output, bitDepth, smoothnessY));
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
  return std::max(w, h);
}
