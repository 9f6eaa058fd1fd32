// The stateless object that every recursive filter holds and hands, as first
// argument, to its line passes, band passes and tile kernels.
#pragma once

// Carries no data: the passes read nothing from it. It exists so that every
// kernel family shares one calling shape and one owner.
class FilterKernelSet {
 public:
  FilterKernelSet() = default;
  FilterKernelSet(const FilterKernelSet&) = default;
  FilterKernelSet& operator=(const FilterKernelSet&) = default;
  virtual ~FilterKernelSet() = default;
};
