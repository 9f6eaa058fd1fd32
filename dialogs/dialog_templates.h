// The module's dialog templates (its resources), registered with the window layer once.
#ifndef ZEDGE_DIALOGS_DIALOG_TEMPLATES_H
#define ZEDGE_DIALOGS_DIALOG_TEMPLATES_H

// Also registers the mask editor's templates and the pictures below.
void RegisterDialogTemplates();
// Registers the mask editor's templates (2069, 2080) with the window layer; defined with the
// editor, whose controls they lay out.
void RegisterMaskEditorTemplates();

// The icons of the image tab's zoom buttons and the cursor over its image.
inline constexpr int kZoomInIcon = 139;
inline constexpr int kZoomOutIcon = 141;
// The mask editor's zoom buttons show the same magnifiers under their own numbers.
inline constexpr int kMaskZoomInIcon = 2078;
inline constexpr int kMaskZoomOutIcon = 2079;
inline constexpr int kCrosshairCursor = 2001;
void RegisterDialogPictures();

#endif
