// Per-edgel values read from an image at the edgels: the gradient magnitude into
// attribute slot 1 and the gradient angle into slot 2. The value of an edgel is the pixel
// nearest to it, as a double; five pixel types are read (32-bit float, signed and
// unsigned 8 and 16 bits).
//
// Every read is bounded: edges of a restored or put result, and edges at another
// extraction scale, are not trusted to lie inside the image, and an edgel outside it
// gets 0.0.
#ifndef ZEDGE_RESULT_EDGEL_SAMPLING_H
#define ZEDGE_RESULT_EDGEL_SAMPLING_H

#include <cstdint>

#include "result/edge_set.h"

// Fills the slot of every live edge (sized to its current edgel count) and tags the slot
// with its number. An image of another pixel type only tags the slot.
void SampleEdgelValues(EdgeSet& set, int slot, uint64_t image);
// The same for the live edge at a position (a position outside the set does nothing).
// With an image of another pixel type the edge's slot is sized and set to 0.0.
void SampleEdgelValuesOfEdge(EdgeSet& set, int slot, uint64_t image, int64_t live_index);

#endif
