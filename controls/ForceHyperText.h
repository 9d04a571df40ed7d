// The text items of every rich-text document of the program: over a link in
// an editable document they show the hypertext pointer whenever links open
// by a plain or a double click, where the pack's default keeps the text
// pointer (editing wins there).
#pragma once

#include "platform/richview/RichView.h"

class TRVTextItemInfoEx : public TRVTextItemBehaviour {
public:
  bool MouseMove(TCustomRVData& Data, Integer ItemNo, const TRVStyle& Style, bool Editable, TCursor& Cursor) override;
};

// How links open, as the settings hold it: 0 Ctrl and a left click, 1 a left
// click, 3 a double click. The data module points it at its setting, which
// it keeps current; nullptr counts as 0.
extern const Integer* ForceHyperTextClickMode;

// Puts TRVTextItemInfoEx into the pack's text-item hook; once per process,
// before any document is made. Later calls change nothing.
void ForceHyperTextInitialize();
