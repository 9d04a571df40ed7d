// The sheet control: shows and edits the active page of its workbook,
// drawn by us on the window layer's canvas through a painter object (see
// cxSSPainter.h), with row and column headers, page tabs in the caption
// bar, scroll bars, an in-place editor over the cell, header sizing by
// dragging, copy and paste as tab-separated text, and the workbook file
// through TcxSSXlsReader and TcxSSXlsWriter.
//
// Keys: typing starts the editor with the character typed, F2 edits the
// cell's editing text; in the editor Enter commits and moves down, Tab
// commits and moves right (Shift+Tab left), Escape cancels. Arrows,
// Page Up/Down, Home and Ctrl+Home move the active cell, with Shift they
// extend the selection from it. Ctrl+C copies, Ctrl+V pastes. Ctrl+Page
// Up/Down are left to the host (OnKeyDown sees every key first).
//
// Mouse: a cell press selects it (Shift extends, dragging spans), a header
// press selects the row or column, dragging a header's edge sizes it, a tab
// press activates its page and a double click on a tab renames it. The
// right button asks OnSheetPopupMenu (cells and headers) or
// OnCaptionPopupMenu (caption bar) with the point.
#pragma once

#include <functional>
#include <memory>

#include "platform/gr32/RangeBars.h"
#include "platform/spreadsheet/cxSSPainter.h"
#include "platform/spreadsheet/cxSSViewInfo.h"
#include "platform/spreadsheet/cxSSWorkbook.h"
#include "platform/spreadsheet/cxSSXlsFormat.h"
#include "platform/vcl/Controls.h"

class TcxSSInplaceEdit;

enum TcxSSPainterType { ptDefault, ptCustom };

using TcxSSCellEvent = std::function<void(TObject* Sender, Integer Page, Integer Row, Integer Col)>;
using TcxSSPageEvent = std::function<void(TObject* Sender, Integer Page)>;
using TcxSSLineEvent = std::function<void(TObject* Sender, Integer Index)>;
using TcxSSEditingEvent = std::function<void(TObject* Sender, Integer Row, Integer Col, bool& CanEdit)>;
using TcxSSPopupEvent = std::function<void(TObject* Sender, Integer X, Integer Y)>;
using TcxSSCustomPaintEvent = std::function<void(TObject* Sender, TcxSheetPainterClass& PainterClass)>;
using TcxSSTopLeftEvent = std::function<void(TObject* Sender, Integer TopRow, Integer LeftCol)>;

class TcxSpreadSheetBook : public TCustomControl {
  VX_CLASS(TcxSpreadSheetBook, TCustomControl)
  explicit TcxSpreadSheetBook(TComponent* AOwner);
  ~TcxSpreadSheetBook() override;

  TcxSSWorkbook& Book() { return *FBook; }
  const TcxSSWorkbook& Book() const { return *FBook; }

  // ---- looks ---------------------------------------------------------------
  bool ShowGrid() const { return FShowGrid; }
  void SetShowGrid(bool value);
  bool ShowHeaders() const { return FShowHeaders; }
  void SetShowHeaders(bool value);
  bool ShowCaptionBar() const { return FShowCaptionBar; }
  void SetShowCaptionBar(bool value);
  bool ShowFormulas() const { return FShowFormulas; }
  void SetShowFormulas(bool value);
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle value);
  // A row without a height of its own grows to its tallest font.
  bool RowsAutoHeight() const { return FRowsAutoHeight; }
  void SetRowsAutoHeight(bool value);
  // The font of cells without a style of their own (style 0 of the
  // workbook; put back by ClearAll).
  const WideString& DefaultCellFontName() const { return FDefaultFontName; }
  Integer DefaultCellFontSize() const { return FDefaultFontSize; }
  void SetDefaultCellFont(const WideString& name, Integer size);
  // The width of a column without one of its own.
  Integer DefaultColWidth() const { return cxSSDefaultColumnWidth; }
  TFont* HeaderFont() const { return FHeaderFont.get(); }
  Integer RowHeaderWidth() const { return FRowHeaderWidth; }
  void SetRowHeaderWidth(Integer value);
  TColor GridColor() const { return FGridColor; }
  void SetGridColor(TColor value);
  TColor HeaderColor() const { return FHeaderColor; }
  void SetHeaderColor(TColor value);
  TColor SelectedHeaderColor() const { return FSelectedHeaderColor; }
  void SetSelectedHeaderColor(TColor value);
  TColor HeaderFrameColor() const { return FHeaderFrameColor; }
  void SetHeaderFrameColor(TColor value);
  TColor BackgroundColor() const { return FBackgroundColor; }
  void SetBackgroundColor(TColor value);
  TColor SelectionColor() const { return FSelectionColor; }
  void SetSelectionColor(TColor value);
  TColor SelectionFrameColor() const { return FSelectionFrameColor; }
  void SetSelectionFrameColor(TColor value);
  TcxSSPainterType PainterType() const { return FPainterType; }
  void SetPainterType(TcxSSPainterType value);

  // ---- pages ---------------------------------------------------------------
  Integer PageCount() const { return FBook->PageCount(); }
  // Adds empty pages at the end or drops the last ones (not a history step;
  // the history is cleared).
  void SetPageCount(Integer value);
  Integer ActivePage() const { return FBook->ActivePage(); }
  void SetActivePage(Integer value);
  bool PageFlag(Integer page) const { return FBook->PageFlag(page); }
  void SetPageFlag(Integer page, bool value) { FBook->SetPageFlag(page, value); }

  // ---- workbook ------------------------------------------------------------
  bool AutoCalc() const { return FBook->AutoCalculate(); }
  void SetAutoCalc(bool value);
  void Recalc();
  // Pages, cached formulas, styles and history gone: one empty page, active.
  void ClearAll();
  // A workbook file from the stream's position; on a fault raises
  // EcxSSReadError and the workbook is as before.
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;
  void BeginUpdate();
  void EndUpdate();
  bool CanUndo() const { return FBook->History().CanUndo(); }
  bool CanRedo() const { return FBook->History().CanRedo(); }
  void Undo();
  void Redo();

  // ---- selection -----------------------------------------------------------
  // The selected range of the active page and its active cell (inside it).
  TcxSSRange Selection() const;
  Integer ActiveRow() const { return FActiveRow; }
  Integer ActiveCol() const { return FActiveCol; }
  // Selects Range with the active cell at its top-left corner, or at Row,
  // Col when that lies inside it; scrolls the active cell into view.
  void SetSelection(const TcxSSRange& range);
  void SetSelection(const TcxSSRange& range, Integer activeRow, Integer activeCol);
  // "A1", or "B2:D5".
  WideString SelectionReference() const;
  // The last row and column of the active page that hold a cell; false for
  // an empty page.
  bool GetDataArea(Integer& lastRow, Integer& lastCol) const;
  // The sums of the widths of the data area's columns and of the heights of
  // its rows (0 for an empty page).
  Integer DataAreaWidth() const;
  Integer DataAreaHeight() const;

  // ---- view ----------------------------------------------------------------
  Integer TopRow() const { return FTopRow; }
  Integer LeftCol() const { return FLeftCol; }
  void SetTopLeft(Integer topRow, Integer leftCol);
  // The height a row is drawn with (RowsAutoHeight included).
  Integer RowHeight(Integer row) const;
  Integer ColumnWidth(Integer col) const;
  const TcxSSViewInfo& ViewInfo() const;
  TcxSSHitTest GetHitTest(Integer x, Integer y) const;
  // The painter in use (made on first paint).
  TcxSheetPainter* Painter();

  // ---- editing -------------------------------------------------------------
  bool Editing() const { return FEditRow >= 0 || FRenamePage >= 0; }
  // The in-place editor (nullptr while no edit is under way).
  TWinControl* InplaceEditor() const;
  // Starts editing the active cell with its editing text (F2), or with Text
  // (typing); false when OnEditing refused.
  bool ShowEditor();
  bool ShowEditor(const WideString& text);
  // Commits the editor's text to the cell (false when the text is a formula
  // that does not parse: the editor stays with it) or cancels.
  bool CommitEdit();
  void CancelEdit();
  // Starts renaming a page in an editor over its tab.
  void RenamePage(Integer page);
  void CopyToClipboard() const;
  void PasteFromClipboard();

  // ---- events --------------------------------------------------------------
  TNotifyEvent OnHistoryChanged;
  TcxSSPageEvent OnChangeSheetCaption;
  TNotifyEvent OnEndEdit;
  TcxSSPageEvent OnDeleteSheet;
  TcxSSLineEvent OnResizeCol;
  TcxSSLineEvent OnResizeRow;
  TcxSSCellEvent OnCellChange;
  TcxSSEditingEvent OnEditing;
  TNotifyEvent OnSetSelection;
  TcxSSPopupEvent OnSheetPopupMenu;
  TcxSSPopupEvent OnCaptionPopupMenu;
  TcxSSCustomPaintEvent OnCustomPaint;
  TcxSSTopLeftEvent OnTopLeftChanging;
  TNotifyEvent OnAfterCalculation;

protected:
  void Paint() override;
  void WndProc(TMessage& Message) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void DblClick() override;
  bool DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyPress(WideChar& Key) override;
  void BoundsChanged() override;

private:
  friend class TcxSSInplaceEdit;
  enum class TDrag { None, Cells, Rows, Columns, SizeCol, SizeRow };

  void HookBook();
  void Changed();
  void UpdateBars();
  void MoveActive(Integer row, Integer col, bool extend);
  void ScrollIntoView(Integer row, Integer col);
  void SelectionChanged();
  void EditorKey(Word& key, TShiftState shift);
  void CloseEditor();
  void PlaceEditor();
  Integer PageRows() const;

  std::unique_ptr<TcxSSWorkbook> FBook;
  std::unique_ptr<TcxSheetPainter> FPainter;
  std::unique_ptr<TFont> FHeaderFont;
  TRangeBar* FHorzBar = nullptr;
  TRangeBar* FVertBar = nullptr;
  TcxSSInplaceEdit* FEditor = nullptr;
  mutable TcxSSViewInfo FViewInfo;
  mutable bool FViewValid = false;

  bool FShowGrid = true, FShowHeaders = true, FShowCaptionBar = true, FShowFormulas = false;
  bool FRowsAutoHeight = false;
  TScrollStyle FScrollBars = ssBoth;
  WideString FDefaultFontName = u"Arial";
  Integer FDefaultFontSize = 10;
  Integer FRowHeaderWidth = cxSSDefaultRowHeaderWidth;
  TColor FGridColor, FHeaderColor, FSelectedHeaderColor, FHeaderFrameColor, FBackgroundColor, FSelectionColor,
      FSelectionFrameColor;
  TcxSSPainterType FPainterType = ptDefault;

  Integer FTopRow = 0, FLeftCol = 0;
  Integer FActiveRow = 0, FActiveCol = 0;
  Integer FAnchorRow = 0, FAnchorCol = 0;
  Integer FEditRow = -1, FEditCol = -1;
  Integer FRenamePage = -1;
  Integer FUpdateCount = 0;
  TDrag FDrag = TDrag::None;
  Integer FSizeIndex = -1, FSizeOrigin = 0, FSizeStart = 0;
  Integer FLastPage = -1;
  TPoint FDownPoint;
};
