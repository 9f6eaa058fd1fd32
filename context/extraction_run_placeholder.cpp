// PLACEHOLDER until the extraction runs and the derivative-filter classes exist: a run
// that extracts nothing and completes, no per-edgel values, and no filter object to
// destroy (none is ever made without the runs). The definitions are weak so the
// pipeline's own definitions replace them.
#include "context/extraction_engine.h"

__attribute__((weak)) bool RunContourExtraction(ContourExtractionEngine&, EdgeObject*) { return true; }

__attribute__((weak)) bool AttachContourEdgelValues(ContourExtractionEngine&) { return true; }

__attribute__((weak)) bool RunCrestExtraction(CrestExtractionEngine&, EdgeObject*) { return true; }

__attribute__((weak)) bool AttachCrestEdgelValues(CrestExtractionEngine&) { return true; }

__attribute__((weak)) void DestroyEngineFilter(DerivativeOperator*) {}
