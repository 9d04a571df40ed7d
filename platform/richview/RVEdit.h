// The rich-text editor: the view made editable. Typing, deleting, pasting,
// dropping, undo and redo happen in the laid-out document; the insert and
// apply operations here act at the caret or on the selection, each one undo
// step; the items are read back whenever they are asked for.
#pragma once

#include "platform/richview/RichView.h"

class TRVTableItemInfo;

using TRVPasteEvent = std::function<void(TObject* Sender, bool& DoDefault)>;
// A conversion of the selection's text styles: StyleNo in, the new number
// out (the sheet may grow).
using TRVStyleConversionEvent = std::function<void(TObject* Sender, Integer StyleNo, Integer UserData, Integer& NewStyleNo)>;

class TCustomRichViewEdit : public TCustomRichView {
  VX_CLASS(TCustomRichViewEdit, TCustomRichView)
  explicit TCustomRichViewEdit(TComponent* AOwner);
  ~TCustomRichViewEdit() override;

  bool ReadOnly() const noexcept { return FReadOnly; }
  void SetReadOnly(bool Value);

  // ---- inserting at the caret (the selection replaced) --------------------------
  void InsertText(const WideString& Text);
  void InsertPicture(const WideString& Name, std::unique_ptr<TGraphic> Graphic, TRVVAlign VAlign);
  void InsertHotPicture(const WideString& Name, std::unique_ptr<TGraphic> Graphic, TRVVAlign VAlign);
  void InsertBullet(Integer ImageIndex);
  void InsertHotspot(Integer ImageIndex, Integer HotImageIndex);
  void InsertBreak(Byte Width, TRVBreakStyle Style, TRVColor Color);
  void InsertControl(const WideString& Name, std::unique_ptr<TComponent> Control, TRVVAlign VAlign);
  void InsertTable(std::unique_ptr<TRVTableItemInfo> Table);
  // Any item (its paragraph flags are set here).
  void InsertItem(std::unique_ptr<TCustomRVItemInfo> Item);
  // The paragraph at the caret starts a new page (broken at the caret).
  void InsertPageBreak();
  // The native form at the caret, its styles merged into the sheet; one
  // undo step. False on damaged input (nothing inserted).
  bool InsertRVFFromStreamEd(TStream& Stream);
  // The same after the last item.
  bool AppendRVFFromStreamEd(TStream& Stream);

  // ---- styles ----------------------------------------------------------------------
  // The text style typing continues in (the caret's, or the one applied
  // without a selection).
  Integer CurTextStyleNo();
  Integer CurParaStyleNo();
  void ApplyTextStyle(Integer StyleNo);
  void ApplyParaStyle(Integer ParaNo);
  void ApplyStyleConversion(Integer UserData);
  TRVStyleConversionEvent OnStyleConversion;

  // ---- tables (the table at the caret) ------------------------------------------------
  // The table holding the caret, its item number in the root list, and the
  // cell being edited; false outside tables.
  bool GetCurrentTable(Integer& ItemNo, Integer& Row, Integer& Col);
  void InsertRowsBelow(Integer Count);
  void InsertColsRight(Integer Count);
  void InsertRowsAbove(Integer Count);
  void InsertColsLeft(Integer Count);
  // The selected cells of the caret's table (the caret's cell when no cells
  // are selected); false outside tables.
  bool GetSelectedCells(Integer& Row, Integer& Col, Integer& Rows, Integer& Cols);
  void DeleteRows();
  void DeleteCols();
  void MergeSelectedCells();
  void SplitCurrentCell();
  void SelectTable();
  void SelectRows();
  void SelectCols();
  void SelectCell();
  // Selects Rows x Cols cells from Row, Col of the root list's table ItemNo
  // (one cell: the caret at its start); false when ItemNo is no table or the
  // range leaves it.
  bool SelectTableCells(Integer ItemNo, Integer Row, Integer Col, Integer Rows, Integer Cols);

  // ---- undo --------------------------------------------------------------------------
  // -1 unlimited; 0 switches undo off and empties it.
  Integer UndoLimit() const;
  void SetUndoLimit(Integer Value);
  bool CanUndo() const;
  bool CanRedo() const;
  void Undo();
  void Redo();
  // Everything between Begin and End is one undo step (an item's change).
  void BeginItemModify();
  void EndItemModify();

  // ---- clipboard -------------------------------------------------------------------------
  void CutDef();
  void PasteDef();
  TRVPasteEvent OnPaste;

  // Joins the runs edits left apart, then lays out again.
  void Normalize();

  // Used by the view: the caret moved.
  void CaretMoved();

protected:
  bool Editable() const override { return !FReadOnly; }

private:
  bool FReadOnly = false;
  Integer FModifyDepth = 0;
};

class TRichViewEdit : public TCustomRichViewEdit {
  VX_CLASS(TRichViewEdit, TCustomRichViewEdit)
  using TCustomRichViewEdit::TCustomRichViewEdit;
};
