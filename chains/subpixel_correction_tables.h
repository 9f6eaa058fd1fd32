// The measured bias-correction tables (classes 2 to 14 and 17).
#ifndef ZEDGE_CHAINS_SUBPIXEL_CORRECTION_TABLES_H
#define ZEDGE_CHAINS_SUBPIXEL_CORRECTION_TABLES_H

#include "chains/subpixel_bias_correction.h"

// Declares the correction tables as constant objects shared by the sources that include them, with
// an extern that matters because a namespace-scope const has internal linkage by default, so a
// source defining a table must see this declaration, or repeat the extern, for the name to link.
extern const SubpixelCorrectionTable kShenCorrection2;
extern const SubpixelCorrectionTable kShenCorrection3;
extern const SubpixelCorrectionTable kShenCorrection4;
extern const SubpixelCorrectionTable kShenCorrection5;
extern const SubpixelCorrectionTable kShenCorrection6;
extern const SubpixelCorrectionTable kSobelCorrection;
extern const SubpixelCorrectionTable kPrewittCorrection;
extern const SubpixelCorrectionTable kFreiChenCorrection;
extern const SubpixelCorrectionTable kDericheCorrection7;
extern const SubpixelCorrectionTable kDericheCorrection8;
extern const SubpixelCorrectionTable kDericheCorrection9;
extern const SubpixelCorrectionTable kDericheCorrection10;
extern const SubpixelCorrectionTable kDericheCorrection11;
extern const SubpixelCorrectionTable kDericheCorrection12;

#endif
