// What the data module's print commands need of the print preview window,
// which lives in the reports section above this layer: the fill step of the
// print protocol gets the preview's document through this interface, and
// the preview registers the routine that runs the protocol.
#pragma once

#include <functional>
#include <memory>

#include "platform/rtl/Types.h"

class TBitmap;
class TComponent;
class TControl;
class TCustomRichView;
class TVirtualStringTree;
class Tdm;

class TPrintPreviewHost {
public:
  virtual ~TPrintPreviewHost() = default;
  // A tree's visible columns and all its nodes as a ruled table, then the
  // item count line.
  virtual void AddTreeAsTable(TVirtualStringTree* Tree) = 0;
  // The view's styles and its document (or its selection) copied in.
  virtual void AddRichView(TCustomRichView* Source, bool SelectionOnly) = 0;
  // A picture of the control, tiled over as many pages as it needs.
  virtual void PreviewControlImage(TControl* Control) = 0;
  // One picture item, which the preview's document owns from then on.
  virtual void AddPicture(std::unique_ptr<TBitmap> Picture) = 0;
};

// Puts the document into the preview (step 3 of the protocol).
using TPrintFillStep = std::function<void(TPrintPreviewHost& Preview)>;
// Runs the whole protocol: the printer test, the window owned by Owner, the
// fill step, pagination with the print settings, then Mode 0 shows the
// preview modally and Mode 1 prints at once.
using TPrintPreviewRunner =
    std::function<void(Tdm& Dm, TComponent* Owner, Integer Mode, const TPrintFillStep& Fill)>;
void SetPrintPreviewRunner(TPrintPreviewRunner Runner);
const TPrintPreviewRunner& PrintPreviewRunner();
