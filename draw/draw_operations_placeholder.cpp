// PLACEHOLDER until the saved-image and Feret drawings exist: they draw nothing and
// answer that the drawing cannot be served.
#include "draw/draw_operations.h"

int DrawResultImage(const DrawCall&, int64_t) { return kDrawNotPossible; }
int DrawMinFeretOperation(const DrawCall&) { return kDrawNotPossible; }
int DrawMaxFeretOperation(const DrawCall&) { return kDrawNotPossible; }
int DrawFeretBoxOperation(const DrawCall&) { return kDrawNotPossible; }
int DrawGeneralFeretOperation(const DrawCall&) { return kDrawNotPossible; }
