// The module's dialog templates (its resources), registered with the window layer once.
#ifndef ZEDGE_DIALOGS_DIALOG_TEMPLATES_H
#define ZEDGE_DIALOGS_DIALOG_TEMPLATES_H

void RegisterDialogTemplates();

#endif
