// The controls a rich-text document brings along, wired to the editor form
// that shows it: annotation markers get the shared icon lists, the icon
// menu and the form's handlers for their notes; embedded notes route their
// click, change and link events to the form.
#pragma once

#include "platform/rtl/Types.h"

class TBaseRichEditForm;
class TComponent;
class TPlixRVAnnotate;

// Every embedded control of the form's document (cells included).
void WireEmbeddedControls(TBaseRichEditForm& Form);
void WireEmbeddedControl(TBaseRichEditForm& Form, TComponent* Control);

// Fills pmAnnotation's "Change Annotation Icon" with the two palettes of 10
// columns: the 16-pixel icons (tag 16) and the 10-pixel ones (tag 10).
void BuildAnnotationIconMenu(TBaseRichEditForm& Form);
// A click in a palette on the marker the menu was opened for: cells 0 to 9
// set its icon; a tag other than its height makes that its height and the
// document is laid out again.
void AnnotationPaletteClick(TBaseRichEditForm& Form, Integer Tag, Integer Row, Integer Col);

// The marker at the caret (the current item), or nullptr.
TPlixRVAnnotate* AnnotationAtCaret(TBaseRichEditForm& Form);
