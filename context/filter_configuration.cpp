// The engine's settings as a filter object receives them before each filter stage.
#include "context/extraction_engine.h"
#include "gradient/derivative_operator.h"

// Copies a settings record field by field into a derivative filter, storing its flags as 0 or 1.
// The engine variant has the engine build that record and leaves the filter's clearOutputBorders
// as it was.
void ApplyFilterConfiguration(const FilterConfiguration& f, DerivativeOperator& filter, bool with_keep_outputs) {
  filter.system = static_cast<ZavId>(f.system);
  filter.SetSmoothness(f.smoothness_x, f.smoothness_y, f.scale);
  filter.releaseTemporaries = f.release_temporaries ? 1 : 0;
  // A negative class means no choice: the filter keeps its own mode, and no negative number wraps
  // to a large unsigned one.
  if (f.data_class >= 0) filter.dataMode = static_cast<uint32_t>(f.data_class);
  filter.borderMode = f.border_mode;
  filter.maxKernelSize = static_cast<uint64_t>(f.kernel_size_limit);
  filter.borderValue = f.border_value;
  filter.SetMagnitudeType(f.square_norm ? 1 : 0);
  if (with_keep_outputs) filter.clearOutputBorders = f.keep_outputs ? 1 : 0;
}

void ConfigureFilterFromEngine(const ExtractionEngine& engine, DerivativeOperator& filter) {
  ApplyFilterConfiguration(engine.FilterConfigurationFromEngine(), filter, false);
}

void DestroyEngineFilter(DerivativeOperator* filter) { delete filter; }
