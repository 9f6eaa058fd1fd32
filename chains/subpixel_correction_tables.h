// The measured bias-correction tables (classes 2 to 6, 13, 14 and 17).
#ifndef ZEDGE_CHAINS_SUBPIXEL_CORRECTION_TABLES_H
#define ZEDGE_CHAINS_SUBPIXEL_CORRECTION_TABLES_H

#include "chains/subpixel_bias_correction.h"

extern const SubpixelCorrectionTable kShenCorrection2;
extern const SubpixelCorrectionTable kShenCorrection3;
extern const SubpixelCorrectionTable kShenCorrection4;
extern const SubpixelCorrectionTable kShenCorrection5;
extern const SubpixelCorrectionTable kShenCorrection6;
extern const SubpixelCorrectionTable kSobelCorrection;
extern const SubpixelCorrectionTable kPrewittCorrection;
extern const SubpixelCorrectionTable kFreiChenCorrection;

#endif
