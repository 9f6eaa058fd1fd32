// PLACEHOLDER until the crest run exists: a crest run that extracts nothing and
// completes, and no per-edgel values.
#include "context/extraction_engine.h"

bool RunCrestExtraction(CrestExtractionEngine&, EdgeObject*) { return true; }

bool AttachCrestEdgelValues(CrestExtractionEngine&) { return true; }

// The crest filters do not exist yet either: their kernel-size and gain inquiries answer
// 0, as for a filter index no filter class covers.
#include "context/filter_inquiry.h"

void InquireCrestKernelSize(CrestExtractionEngine&, int64_t* width, int64_t* height) {
  *width = 0;
  *height = 0;
}

double InquireCrestFilterGain(CrestExtractionEngine&, bool) { return 0.0; }
