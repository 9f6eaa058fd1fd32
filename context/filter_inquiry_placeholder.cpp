// PLACEHOLDER until the derivative-filter classes exist: the kernel-size and gain
// inquiries answer 0, as they do for a filter index no filter class covers. The
// definitions are weak so the filter classes' own definitions replace them.
#include "context/filter_inquiry.h"

__attribute__((weak)) void InquireContourKernelSize(ContourExtractionEngine&, int64_t* width, int64_t* height) {
  *width = 0;
  *height = 0;
}

__attribute__((weak)) void InquireCrestKernelSize(CrestExtractionEngine&, int64_t* width, int64_t* height) {
  *width = 0;
  *height = 0;
}

__attribute__((weak)) double InquireContourFilterGain(ContourExtractionEngine&, bool) { return 0.0; }

__attribute__((weak)) double InquireCrestFilterGain(CrestExtractionEngine&, bool) { return 0.0; }
