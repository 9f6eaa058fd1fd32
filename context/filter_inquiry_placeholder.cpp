// PLACEHOLDER until the derivative-filter classes exist: the kernel-size and gain
// inquiries answer 0, as they do for a filter index no filter class covers. Delete
// this file when the filter classes land.
#include "context/filter_inquiry.h"

void InquireContourKernelSize(ContourExtractionEngine&, int64_t* width, int64_t* height) {
  *width = 0;
  *height = 0;
}

void InquireCrestKernelSize(CrestExtractionEngine&, int64_t* width, int64_t* height) {
  *width = 0;
  *height = 0;
}

double InquireContourFilterGain(ContourExtractionEngine&, bool) { return 0.0; }

double InquireCrestFilterGain(CrestExtractionEngine&, bool) { return 0.0; }
