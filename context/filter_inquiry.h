// What the context's kernel-size and noise-gain inquiries ask of the derivative-filter
// classes: temporary filter objects configured from the engine's settings.
#ifndef ZEDGE_CONTEXT_FILTER_INQUIRY_H
#define ZEDGE_CONTEXT_FILTER_INQUIRY_H

#include <cstdint>

class ContourExtractionEngine;
class CrestExtractionEngine;

// Kernel side in pixels of the filter the engine's settings select.
void InquireContourKernelSize(ContourExtractionEngine& engine, int64_t* width, int64_t* height);
void InquireCrestKernelSize(CrestExtractionEngine& engine, int64_t* width, int64_t* height);
// Noise gain of the filter the engine's settings select.
double InquireContourFilterGain(ContourExtractionEngine& engine, bool float_flag);
double InquireCrestFilterGain(CrestExtractionEngine& engine, bool float_flag);

#endif
