// The embedded note: a small rich-text editor that a document may hold as a
// control, keeping its own document (with its own styles) inside the stored
// form of the document around it, in the binary value "PlixRVDocument": a
// 32-bit little-endian count N and then N bytes of the native form.
#pragma once

#include "platform/richview/RVControls.h"
#include "platform/richview/RVEdit.h"

class TControl;

class TPlixRVE : public TCustomRichViewEdit, public IRVStreamedControl {
  VX_CLASS(TPlixRVE, TCustomRichViewEdit)
  explicit TPlixRVE(TComponent* AOwner);
  ~TPlixRVE() override;

  // Its own style sheet, set as its style at creation.
  TRVStyle& OwnStyle() noexcept { return FOwnStyle; }

  void DefineRVProperties(TRVFiler& Filer) override;
  // The stored value: the count placeholder, the whole document, and the
  // count of bytes written put back into the placeholder.
  void WriteDocument(TStream& Stream);
  void ReadDocument(TStream& Stream);

private:
  TRVStyle FOwnStyle;
};

// Position and size of a control stored in a document, as "Left", "Top",
// "Width" and "Height".
void RVDefineControlBounds(TRVFiler& Filer, TControl& Control);

// The classes documents of the program may contain, registered once at
// start: the annotation marker and the embedded note.
void RegisterDocumentControls();
