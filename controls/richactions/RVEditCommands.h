// Editing operations of the command pack on a rich-text editor, each one
// undo step: font and paragraph changes of the selection (or of what is typed
// next), and the changes made on the document's items (lists, letter case,
// page breaks, hyperlinks, cell properties, whole tables).
#pragma once

#include <functional>

#include "platform/richview/RVStyle.h"

class TCustomRichViewEdit;
class TCustomRVData;
class TRVDocument;
class TRVTableItemInfo;

// The selection as item bounds of the root list (offsets as the view gives
// them), normalised.
struct TRVESelection {
  Integer StartItem = 0, StartOffs = 0, EndItem = 0, EndOffs = 0;
  bool Empty() const noexcept { return StartItem == EndItem && StartOffs == EndOffs; }
};

// Each text style of the selection becomes the style Change makes of it (found
// or added in the sheet); without a selection the style typing continues in.
void RVEChangeFont(TCustomRichViewEdit& Edit, const std::function<void(TFontInfo&)>& Change);
// Each paragraph of the selection (the caret's without one) gets the style
// Change makes of its own.
void RVEChangeParagraphs(TCustomRichViewEdit& Edit, const std::function<void(TParaInfo&)>& Change);
// The current text and paragraph style entries.
TFontInfo RVECurrentFont(TCustomRichViewEdit& Edit);
TParaInfo RVECurrentPara(TCustomRichViewEdit& Edit);

// Replaces the document by what Change makes of a copy of it (its items, in
// the editor's style sheet, which Change may extend), as one undo step; the
// selection is set to what Change leaves in Sel. Change returns false when it
// changed nothing (the document stays as it was).
void RVEChangeDocument(TCustomRichViewEdit& Edit,
                       const std::function<bool(TCustomRVData& Items, TRVStyle& Style, TRVESelection& Sel)>& Change);
// The selection of the root list.
TRVESelection RVESelection(TCustomRichViewEdit& Edit);

// Splits the text items at the selection's two ends so that the selection
// covers whole items; returns the first and last item numbers covered (Last
// below First when nothing is covered) and updates Sel.
void RVESplitAtSelection(TCustomRVData& Items, TRVESelection& Sel, Integer& First, Integer& Last);
// The first and last item of the paragraphs the selection touches.
void RVESelectedParagraphs(const TCustomRVData& Items, const TRVESelection& Sel, Integer& First, Integer& Last);

// Bullets or numbering on the selected paragraphs: a list marker at the start
// of each (a paragraph already of that kind loses it: a toggle).
void RVEToggleList(TCustomRichViewEdit& Edit, bool Numbered);
// Applies a list style (already in the sheet) to the selected paragraphs;
// -1 removes their markers.
void RVEApplyListStyle(TCustomRichViewEdit& Edit, Integer ListNo);
// The list style (bullets or "%0:s." numbers) the toggles use.
TRVListInfo RVEDefaultList(bool Numbered);
// The letter case of the selected text: with Mode -1 lower case, then upper
// case, then each word capitalised, then lower case again; 0 lower, 1 upper,
// 2 each word capitalised.
void RVEChangeCase(TCustomRichViewEdit& Edit, Integer Mode = -1);
// Whether the paragraph of the caret starts a new page, and its removal.
bool RVEHasPageBreak(TCustomRichViewEdit& Edit);
void RVERemovePageBreak(TCustomRichViewEdit& Edit);
// The selection becomes a hyperlink to Target in a style made by Change;
// blanks of the selection become Space.
void RVEMakeHyperlink(TCustomRichViewEdit& Edit, const WideString& Target, const WideString& Space,
                      const std::function<void(TFontInfo&)>& Change);
// The target of the hyperlink at the caret (its tag, else its text), empty
// when the caret is not on one.
WideString RVECurrentHyperlink(TCustomRichViewEdit& Edit);

// The table at the caret changed as one undo step: the whole table, and the
// selected cells (Row, Col, Rows, Cols of the selection).
void RVEChangeTable(TCustomRichViewEdit& Edit,
                    const std::function<void(TRVTableItemInfo& Table, Integer Row, Integer Col, Integer Rows,
                                             Integer Cols)>& Change);
void RVEDeleteTable(TCustomRichViewEdit& Edit);
// Splits the merged cell at Row, Col into Rows x Cols cells within its span
// (each at most the span); the items stay in the first.
void RVESplitTableCell(TRVTableItemInfo& Table, Integer Row, Integer Col, Integer Rows, Integer Cols);
