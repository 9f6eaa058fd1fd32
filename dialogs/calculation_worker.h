// The calculation worker of the control dialog: it calculates the edited context on the
// image shown, on a thread of its own, and tells the dialog's top view each step.
#ifndef ZEDGE_DIALOGS_CALCULATION_WORKER_H
#define ZEDGE_DIALOGS_CALCULATION_WORKER_H

#include "dialogs/dialog_state.h"

// Starts a run unless no image is shown or a run is going on; answers whether it started.
// The worker reports to the sink (the host's page view when null).
bool StartCalculationThread(InteractiveDialogState& state, CDoc& document, winui::Wnd* sink = nullptr);
// The "* Stop *" button: asks the running calculation to end at its next deadline test.
void RequestCalculationStop(InteractiveDialogState& state);
// Waits for the last worker to be gone (the dialog's thread calls it before the state goes).
void JoinCalculationThread(InteractiveDialogState& state);
void RunInteractiveCalculation(InteractiveDialogState& state, CDoc& document, CalculationImageInfo& info);
void ClearDisplayOverlay(const InteractiveDisplay* display);
// Draws the result's included edges in red into the display's overlay, over the part of the
// image the calculation ran on (the calculation's region, else the whole image).
void DrawCalculatedEdges(const InteractiveImage* image, const InteractiveDisplay* display, int64_t result);

#endif
