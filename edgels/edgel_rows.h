// Row primitives of the 128-bit edgel forms: the squared magnitude of a row and
// the columns of a row that pass a family's candidate test, eight pixels per
// step. They give exactly the values and columns that the scalar rules give, so
// the banded forms built on them mark the scalar form's edgels and seeds; the
// per-candidate work (angle, suppression, offset) stays with the family.
#pragma once

#include <cstdint>

// m[i] = min((dx[i]^2 + dy[i]^2) >> 6, 32767) for i in [0, count).
void SquaredMagnitudeRowSse41(const std::int16_t* dx, const std::int16_t* dy, std::uint16_t* m, std::int64_t count);

// The columns x in [first, end) with row[x] >= threshold (unsigned), in
// increasing order; answers their number.
std::int64_t ColumnsAtLeastSse41(const std::uint16_t* row, std::int64_t first, std::int64_t end,
                                 std::uint16_t threshold, std::int32_t* columns);

// The columns x in [first, end) of a row whose magnitude is at least `low` and
// passes the ring pretest against the rows above and below (unsigned
// comparisons), in increasing order; answers their number. first >= 1 and
// end <= width - 1, so every neighbour read lies in the rows.
std::int64_t OctantCandidateColumnsSse41(const std::uint16_t* above, const std::uint16_t* row,
                                         const std::uint16_t* below, std::int64_t first, std::int64_t end,
                                         std::uint16_t low, std::int32_t* columns);

// Block pretest of the 128-bit crest form: whether any of the four strengths at p
// has s + 1 > low (positive pass) or s - 1 < -low (negative pass), in wrapping 16-bit
// arithmetic, so that 32767 (or -32768) never passes on its own.
bool CrestBlockPassesSse41(const std::int16_t* p, std::int16_t low, bool positive);
