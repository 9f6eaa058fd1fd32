// PLACEHOLDER until the crest run exists: a crest run that extracts nothing and
// completes, and no per-edgel values.
#include "context/extraction_engine.h"

bool RunCrestExtraction(CrestExtractionEngine&, EdgeObject*) { return true; }

bool AttachCrestEdgelValues(CrestExtractionEngine&) { return true; }
