// PLACEHOLDER until the crest kernel forms exist: the crest kernel-size inquiry
// answers 0, as for a filter index no filter class covers.
#include "context/filter_inquiry.h"

void InquireCrestKernelSize(CrestExtractionEngine&, int64_t* width, int64_t* height) {
  *width = 0;
  *height = 0;
}
