// Row primitives of the vector edgel forms: the squared magnitude of a row,
// the columns of a row that pass a family's candidate test and, in the
// 256-bit form, the columns that the X/Y or the magnitude-and-angle rule
// keeps; eight (128-bit) or sixteen (256-bit) pixels per step. They give
// exactly the values and columns that the scalar rules give, so the banded
// forms built on them mark the scalar form's edgels and seeds; the offset
// terms and seeds stay with the family, in code built for any x86-64, and the
// 256-bit form divides the terms of its decided rows.
#pragma once

#include <cstdint>

// m[i] = min((dx[i]^2 + dy[i]^2) >> 6, 32767) for i in [0, count).
void SquaredMagnitudeRowSse41(const std::int16_t* dx, const std::int16_t* dy, std::uint16_t* m, std::int64_t count);
void SquaredMagnitudeRowAvx2(const std::int16_t* dx, const std::int16_t* dy, std::uint16_t* m, std::int64_t count);

// The columns x in [first, end) with row[x] >= threshold (unsigned), in
// increasing order; answers their number.
std::int64_t ColumnsAtLeastSse41(const std::uint16_t* row, std::int64_t first, std::int64_t end,
                                 std::uint16_t threshold, std::int32_t* columns);
std::int64_t ColumnsAtLeastAvx2(const std::uint16_t* row, std::int64_t first, std::int64_t end, std::uint16_t threshold,
                                std::int32_t* columns);

// The columns x in [first, end) of a row whose magnitude is at least `low` and
// passes the ring pretest against the rows above and below (unsigned
// comparisons), in increasing order; answers their number. first >= 1 and
// end <= width - 1, so every neighbour read lies in the rows.
std::int64_t OctantCandidateColumnsSse41(const std::uint16_t* above, const std::uint16_t* row,
                                         const std::uint16_t* below, std::int64_t first, std::int64_t end,
                                         std::uint16_t low, std::int32_t* columns);
std::int64_t OctantCandidateColumnsAvx2(const std::uint16_t* above, const std::uint16_t* row,
                                        const std::uint16_t* below, std::int64_t first, std::int64_t end,
                                        std::uint16_t low, std::int32_t* columns);

// The X/Y family's candidates of a row decided sixteen lanes at a time, by the
// scalar rule: the columns x in [first, end) with row[x] >= threshold get their
// table angle written to angle[x]; of those, the columns whose weighted
// neighbour sums keep them are answered in increasing order with their upper
// and lower sums. Magnitudes below 32768; end - first >= 16;
// every neighbour read (x - 1 .. x + 1 in the three rows) lies in the rows;
// columns, upper and lower have room for end - first entries, of which
// those past the answered ones may be overwritten.
std::int64_t XYKeptColumnsAvx2(const std::int16_t* dx, const std::int16_t* dy, const std::uint16_t* above,
                               const std::uint16_t* row, const std::uint16_t* below, std::uint8_t* angle,
                               std::int64_t first, std::int64_t end, std::uint16_t threshold, std::int32_t* columns,
                               std::int32_t* upper, std::int32_t* lower);

// The magnitude-and-angle family's candidates of a row decided sixteen lanes
// at a time, by the scalar rule: of the columns x in [first, end) with
// row[x] >= threshold, those that the rounded neighbour values along angle[x]
// keep, in increasing order, with those upper and lower values. Candidates of
// a block with few of them are answered among those columns undecided, with an
// upper value of -1: the caller examines them itself. Magnitudes of the
// full 16-bit range; end - first >= 16; every neighbour read lies in the rows;
// the outputs have room for end - first entries, as for XYKeptColumnsAvx2.
std::int64_t ContourKeptColumnsAvx2(const std::uint16_t* above, const std::uint16_t* row, const std::uint16_t* below,
                                    const std::uint8_t* angle, std::int64_t first, std::int64_t end,
                                    std::uint16_t threshold, std::int32_t* columns, std::int32_t* upper,
                                    std::int32_t* lower);

// The offset bytes of `count` kept pixels of the decided rows from their offset
// terms, numerators n[i] and divisors d[i] as KeptOffsetTerms forms them (n[i]
// in 0 .. 2^24 - 1, d[i] in 0 .. 131070, n[i] / d[i] at most 128.5): 65 where
// d[i] is 0, else n[i] / d[i] + 1, the quotient truncated, by a true
// single-precision division in eight lanes. Both terms are exact floats; a
// quotient that is not an integer lies at least 1/d[i] > 2^-17 below the next
// integer, more than half a float ulp of any value below 256, so the rounded
// quotient truncates to the integer one.
void KeptOffsetBytesAvx2(const std::int32_t* n, const std::int32_t* d, std::int64_t count, std::uint8_t* bytes);

// One vector width's primitives, as the banded forms take them; a width
// without decided rows has null xyKeptColumns, contourKeptColumns and
// keptOffsetBytes.
struct EdgelRowKernels {
  void (*squaredMagnitudeRow)(const std::int16_t*, const std::int16_t*, std::uint16_t*, std::int64_t);
  std::int64_t (*columnsAtLeast)(const std::uint16_t*, std::int64_t, std::int64_t, std::uint16_t, std::int32_t*);
  std::int64_t (*octantCandidateColumns)(const std::uint16_t*, const std::uint16_t*, const std::uint16_t*, std::int64_t,
                                         std::int64_t, std::uint16_t, std::int32_t*);
  std::int64_t (*xyKeptColumns)(const std::int16_t*, const std::int16_t*, const std::uint16_t*, const std::uint16_t*,
                                const std::uint16_t*, std::uint8_t*, std::int64_t, std::int64_t, std::uint16_t,
                                std::int32_t*, std::int32_t*, std::int32_t*);
  std::int64_t (*contourKeptColumns)(const std::uint16_t*, const std::uint16_t*, const std::uint16_t*,
                                     const std::uint8_t*, std::int64_t, std::int64_t, std::uint16_t, std::int32_t*,
                                     std::int32_t*, std::int32_t*);
  void (*keptOffsetBytes)(const std::int32_t*, const std::int32_t*, std::int64_t, std::uint8_t*);
};
extern const EdgelRowKernels kEdgelRows128;
extern const EdgelRowKernels kEdgelRows256;


// Block pretest of the 128-bit crest form: whether any of the four strengths at p
// has s + 1 > low (positive pass) or s - 1 < -low (negative pass), in wrapping 16-bit
// arithmetic, so that 32767 (or -32768) never passes on its own.
bool CrestBlockPassesSse41(const std::int16_t* p, std::int16_t low, bool positive);
