// The seed list that edgel detection hands to chaining.
#pragma once

#include <span>

#include "framework/growable_array.h"

// The addresses of the map elements of the seeds (edgels strong enough to
// start a chain), in the visiting order of the kernel that filled it.
using SeedList = GrowableArray<void*>;

// A stretch of seeds held elsewhere, read in order.
using SeedSpan = std::span<void* const>;
