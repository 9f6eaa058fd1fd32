// PLACEHOLDER until the extraction runs exist: a run that extracts nothing and
// completes, and no per-edgel values. The definitions are weak so the pipeline's own
// definitions replace them.
#include "context/extraction_engine.h"

__attribute__((weak)) bool RunContourExtraction(ContourExtractionEngine&, EdgeObject*) { return true; }

__attribute__((weak)) bool AttachContourEdgelValues(ContourExtractionEngine&) { return true; }

__attribute__((weak)) bool RunCrestExtraction(CrestExtractionEngine&, EdgeObject*) { return true; }

__attribute__((weak)) bool AttachCrestEdgelValues(CrestExtractionEngine&) { return true; }
