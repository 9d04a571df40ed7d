/*
 * Shows a workbook's active page in a window control and turns mouse and key input into selection,
 * scrolling, sizing and edits, with a text edit laid over the cell or page tab being changed.
 * Handlers write to the workbook or to the control's view fields and then go through Changed,
 * which drops the cached layout and, outside an update block, moves the bars and the editor and
 * asks for a repaint. ViewInfo rebuilds the layout when it is next needed. Cell texts, sizes and
 * each page's selection live in the workbook, while the active cell, scroll position and edit
 * state live in the control and refer to the active page. An open edit therefore has to be
 * committed or cancelled before another page is shown.
 */
#include "platform/spreadsheet/cxSSheet.h"

#include <algorithm>

#include "platform/spreadsheet/cxSSXlsReader.h"
#include "platform/spreadsheet/cxSSXlsWriter.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/StdCtrls.h"

// The edit over a cell (or a page tab while it is renamed). Enter, Tab and
// Escape go to the sheet, which commits or cancels; leaving the edit
// commits.
class TcxSSInplaceEdit : public TEdit {
  VX_CLASS(TcxSSInplaceEdit, TEdit)
  explicit TcxSSInplaceEdit(TComponent* AOwner) : TEdit(AOwner), FSheet(dynamic_cast<TcxSpreadSheetBook*>(AOwner)) {
    SetBorderStyle(bsNone);
    // ShowEditor puts the caret behind the text before it gives the focus; selecting all on focus
    // would undo that, and the next character typed would replace the text.
    SetAutoSelect(false);
    SetVisible(false);
    // The edit is a child window of the sheet, so its bounds are in the sheet's client
    // coordinates, the same ones the layout uses. FSheet is null when the owner is of another
    // class, hence the checks below.
    SetParent(FSheet);
  }

protected:
  void WndProc(TMessage& m) override {
    // Claims Enter, Tab, Escape and the arrows, which a dialog would otherwise use for its own
    // buttons and focus moves before KeyDown saw them.
    if (m.Msg == WM_GETDLGCODE) {
      m.Result = DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTARROWS | DLGC_WANTCHARS;
      return;
    }
    TEdit::WndProc(m);
  }
  void KeyDown(Word& key, TShiftState shift) override {
    // The inherited call comes first so that a key handler can take the key by setting it to 0;
    // the sheet then does not see it.
    TEdit::KeyDown(key, shift);
    if (key != 0 && FSheet != nullptr) FSheet->EditorKey(key, shift);
  }
  void KeyPress(WideChar& key) override {
    // The characters of the keys the sheet took.
    if (key == u'\r' || key == u'\t' || key == 0x1B) {
      key = 0;
      return;
    }
    TEdit::KeyPress(key);
  }
  void DoExit() override {
    TEdit::DoExit();
    // CloseEditor clears the edit state before it hides the edit, so an exit caused by the hiding
    // finds Editing() false and does not commit a second time. When the commit fails here, the
    // editor stays open without the focus, and the next selection change tries once more and then
    // cancels.
    if (Visible() && FSheet != nullptr && FSheet->Editing()) FSheet->CommitEdit();
  }

private:
  TcxSpreadSheetBook* FSheet;
};

namespace {

// F2 follows F1 among the virtual keys.
constexpr Word kKeyF2 = VK_F1 + 1;

bool HasShift(TShiftState s) { return s.Contains(ssShift); }
bool HasCtrl(TShiftState s) { return s.Contains(ssCtrl); }

// Takes two opposite corners in any order, row before column, while the range is built column
// first. Span(5, 3, 2, 1) gives Left 1, Top 2, Right 3, Bottom 5.
TcxSSRange Span(Integer r1, Integer c1, Integer r2, Integer c2) {
  return TcxSSRange{std::min(c1, c2), std::min(r1, r2), std::max(c1, c2), std::max(r1, r2)};
}

}  // namespace

TcxSpreadSheetBook::TcxSpreadSheetBook(TComponent* AOwner)
    : TCustomControl(AOwner),
      FBook(std::make_unique<TcxSSWorkbook>()),
      FHeaderFont(std::make_unique<TFont>()),
      FGridColor(RGB(192, 192, 192)),
      FHeaderColor(clBtnFace),
      FSelectedHeaderColor(RGB(255, 213, 141)),
      FHeaderFrameColor(clBtnShadow),
      FBackgroundColor(clWindow),
      FSelectionColor(RGB(204, 220, 246)),
      FSelectionFrameColor(clBlack) {
  FTabStop = true;
  FControlStyle.Include(csOpaque);
  FHeaderFont->SetName(u"Tahoma");
  FHeaderFont->SetSize(8);
  // Connected only after the name and size are set, so those two calls do not run Changed on a
  // control without its bars. Later changes to the font alter the tab widths and need a new
  // layout.
  FHeaderFont->OnChange = [this](TObject*) { Changed(); };
  // Runs Changed while both bars are still null, which UpdateBars allows for.
  SetDefaultCellFont(FDefaultFontName, FDefaultFontSize);
  FHorzBar = new TRangeBar(this);
  FHorzBar->SetKind(sbHorizontal);
  FHorzBar->SetParent(this);
  FHorzBar->SetIncrement(1);
  FHorzBar->OnUserChange = [this](TObject*) {
    // The bar counts in cells and its position may be fractional, so it is rounded to the nearest
    // column: 3.6 + 0.5 is cut to 4.
    SetTopLeft(FTopRow, static_cast<Integer>(FHorzBar->Position() + 0.5));
  };
  FVertBar = new TRangeBar(this);
  FVertBar->SetKind(sbVertical);
  FVertBar->SetParent(this);
  FVertBar->SetIncrement(1);
  FVertBar->OnUserChange = [this](TObject*) {
    SetTopLeft(static_cast<Integer>(FVertBar->Position() + 0.5), FLeftCol);
  };
  HookBook();
  SetBounds(0, 0, 400, 300);
  FLastPage = FBook->ActivePage();
}

TcxSpreadSheetBook::~TcxSpreadSheetBook() {
  // An edit under way is dropped: the editor outlives this part of the
  // control and must not commit into a workbook being destroyed.
  FEditRow = FEditCol = FRenamePage = -1;
  if (FEditor != nullptr) FEditor->SetVisible(false);
  Destroying();
  // FBook is a member and is destroyed only after this body. Its handlers hold a pointer to this
  // control, so they are taken off before the members go.
  FBook->OnChange = nullptr;
  FBook->OnCellChange = nullptr;
  FBook->History().OnChanged = nullptr;
}

// Connects the workbook's notices to the control and passes them on as its own events. Each event
// is tested first because calling an empty std::function throws.
void TcxSpreadSheetBook::HookBook() {
  TcxSSWorkbook& b = *FBook;
  b.OnChange = [this] { Changed(); };
  b.OnCellChange = [this](Integer page, Integer row, Integer col) {
    // Only the layout is dropped here, before the host's handler runs, so a handler that asks for
    // ViewInfo gets the new state. The repaint comes from Changed, not from this notice.
    FViewValid = false;
    if (OnCellChange) OnCellChange(this, page, row, col);
  };
  b.OnChangeSheetCaption = [this](Integer page) {
    if (OnChangeSheetCaption) OnChangeSheetCaption(this, page);
  };
  b.OnDeleteSheet = [this](Integer page) {
    if (OnDeleteSheet) OnDeleteSheet(this, page);
  };
  b.OnResizeCol = [this](Integer, Integer col) {
    FViewValid = false;
    if (OnResizeCol) OnResizeCol(this, col);
  };
  b.OnResizeRow = [this](Integer, Integer row) {
    FViewValid = false;
    if (OnResizeRow) OnResizeRow(this, row);
  };
  b.OnAfterCalculation = [this] {
    if (OnAfterCalculation) OnAfterCalculation(this);
  };
  b.History().OnChanged = [this] {
    if (OnHistoryChanged) OnHistoryChanged(this);
  };
}

// ---- changes -------------------------------------------------------------------

void TcxSpreadSheetBook::Changed() {
  // Has to come before the page check: ScrollIntoView below reads ViewInfo and must not get the
  // layout of the page just left.
  FViewValid = false;
  if (FBook->ActivePage() != FLastPage) {
    // Undo, redo or a load showed another page: take its selection.
    FLastPage = FBook->ActivePage();
    const TcxSSRange s = FBook->Page(FLastPage).Selection;
    FActiveRow = FAnchorRow = s.Top;
    FActiveCol = FAnchorCol = s.Left;
    FTopRow = FLeftCol = 0;
    ScrollIntoView(FActiveRow, FActiveCol);
  }
  // Inside BeginUpdate and EndUpdate the layout is still marked stale, so queries answer
  // correctly, but bars, editor and repaint wait for the last EndUpdate.
  if (FUpdateCount > 0) return;
  UpdateBars();
  PlaceEditor();
  Invalidate();
}

void TcxSpreadSheetBook::BoundsChanged() {
  TCustomControl::BoundsChanged();
  if (FBook) Changed();
}

const TcxSSViewInfo& TcxSpreadSheetBook::ViewInfo() const {
  // The layout is cached and rebuilt on demand, also from const methods, as FViewInfo and
  // FViewValid are mutable. Code that changes one of the inputs gathered below must clear
  // FViewValid or go through Changed; otherwise painting and hit tests keep using old positions.
  if (!FViewValid) {
    TcxSSViewParams p;
    p.ClientWidth = ClientWidth();
    p.ClientHeight = ClientHeight();
    p.ShowHeaders = FShowHeaders;
    p.ShowCaptionBar = FShowCaptionBar;
    p.HorzScrollBar = FScrollBars == ssHorizontal || FScrollBars == ssBoth;
    p.VertScrollBar = FScrollBars == ssVertical || FScrollBars == ssBoth;
    p.RowHeaderWidth = FRowHeaderWidth;
    p.TopRow = FTopRow;
    p.LeftCol = FLeftCol;
    p.ColumnWidth = [this](Integer col) { return ColumnWidth(col); };
    p.RowHeight = [this](Integer row) { return RowHeight(row); };
    TFont bold;
    bold.Assign(FHeaderFont.get());
    bold.SetStyle({fsBold});
    // A bitmap's canvas lets text be measured outside painting. The captions are measured in the
    // bold header font, one width per page in page order.
    TBitmap measure;
    measure.Canvas()->SetFont(&bold);
    for (Integer i = 0; i < FBook->PageCount(); ++i)
      p.TabTextWidths.push_back(measure.Canvas()->TextWidth(FBook->Page(i).Caption()));
    p.Selection = Selection();
    p.ActiveRow = FActiveRow;
    p.ActiveCol = FActiveCol;
    FViewInfo.Calculate(p);
    FViewValid = true;
  }
  return FViewInfo;
}

void TcxSpreadSheetBook::UpdateBars() {
  if (FHorzBar == nullptr || FVertBar == nullptr) return;  // still being made
  const TcxSSViewInfo& vi = ViewInfo();
  // An empty rectangle means the layout has no place for the bar, so it is hidden and its range
  // left alone. Range, window and position count rows or columns, not pixels; the range is the
  // highest index plus one because indexes start at 0.
  const auto place = [](TRangeBar* bar, const TRect& r, Integer range, Integer window, Integer pos) {
    bar->SetVisible(!r.IsEmpty());
    if (r.IsEmpty()) return;
    bar->SetBoundsRect(r);
    bar->SetRange(range);
    bar->SetWindow(window);
    bar->SetPosition(pos);
  };
  place(FHorzBar, vi.HorzScrollRect(), cxSSMaxCol + 1, vi.FullyVisibleColumns(), FLeftCol);
  place(FVertBar, vi.VertScrollRect(), cxSSMaxRow + 1, vi.FullyVisibleRows(), FTopRow);
}

TcxSheetPainter* TcxSpreadSheetBook::Painter() {
  // Made at first use and kept until SetPainterType drops it. OnCustomPaint is asked only for
  // ptCustom, and when it leaves the class empty the standard painter is used.
  if (!FPainter) {
    TcxSheetPainterClass make;
    if (FPainterType == ptCustom && OnCustomPaint) OnCustomPaint(this, make);
    FPainter = make ? make(this) : std::make_unique<TcxSheetPainter>(this);
  }
  return FPainter.get();
}

void TcxSpreadSheetBook::Paint() { Painter()->Paint(Canvas()); }

// ---- looks -------------------------------------------------------------------------

void TcxSpreadSheetBook::SetShowGrid(bool value) {
  FShowGrid = value;
  Changed();
}
void TcxSpreadSheetBook::SetShowHeaders(bool value) {
  FShowHeaders = value;
  Changed();
}
void TcxSpreadSheetBook::SetShowCaptionBar(bool value) {
  FShowCaptionBar = value;
  Changed();
}
void TcxSpreadSheetBook::SetShowFormulas(bool value) {
  FShowFormulas = value;
  Changed();
}
void TcxSpreadSheetBook::SetScrollBars(TScrollStyle value) {
  FScrollBars = value;
  Changed();
}
void TcxSpreadSheetBook::SetRowsAutoHeight(bool value) {
  FRowsAutoHeight = value;
  Changed();
}
void TcxSpreadSheetBook::SetDefaultCellFont(const WideString& name, Integer size) {
  FDefaultFontName = name;
  FDefaultFontSize = size;
  // Starts from a copy of style 0 so that its other attributes survive; only the font name and
  // size are replaced.
  TcxSSCellStyle style = FBook->Style(0);
  style.FontName = name;
  style.FontSize = size;
  FBook->SetDefaultStyle(style);
  Changed();
}
void TcxSpreadSheetBook::SetRowHeaderWidth(Integer value) {
  FRowHeaderWidth = std::max(0, value);
  Changed();
}
void TcxSpreadSheetBook::SetGridColor(TColor value) {
  FGridColor = value;
  Changed();
}
void TcxSpreadSheetBook::SetHeaderColor(TColor value) {
  FHeaderColor = value;
  Changed();
}
void TcxSpreadSheetBook::SetSelectedHeaderColor(TColor value) {
  FSelectedHeaderColor = value;
  Changed();
}
void TcxSpreadSheetBook::SetHeaderFrameColor(TColor value) {
  FHeaderFrameColor = value;
  Changed();
}
void TcxSpreadSheetBook::SetBackgroundColor(TColor value) {
  FBackgroundColor = value;
  Changed();
}
void TcxSpreadSheetBook::SetSelectionColor(TColor value) {
  FSelectionColor = value;
  Changed();
}
void TcxSpreadSheetBook::SetSelectionFrameColor(TColor value) {
  FSelectionFrameColor = value;
  Changed();
}
void TcxSpreadSheetBook::SetPainterType(TcxSSPainterType value) {
  FPainterType = value;
  // Dropped even when the type stays the same, so setting ptCustom again makes the next paint ask
  // OnCustomPaint once more.
  FPainter.reset();
  Changed();
}

// ---- pages and workbook ----------------------------------------------------------------

void TcxSpreadSheetBook::SetPageCount(Integer value) {
  CancelEdit();
  // At least one page has to remain, since the control reads the active page's selection and sizes
  // without checking that there is one.
  FBook->SetPageCount(std::clamp(value, 1, 50'000));
  Changed();
}

void TcxSpreadSheetBook::SetActivePage(Integer value) {
  if (value < 0 || value >= FBook->PageCount() || value == FBook->ActivePage()) return;
  // CommitEdit writes to the page active at that moment, so it has to run before the switch;
  // afterwards the text would land in the same cell of the new page. Text that cannot be committed
  // is given up.
  if (Editing() && !CommitEdit()) CancelEdit();
  FBook->SetActivePage(value);
  Changed();
  SelectionChanged();
}

void TcxSpreadSheetBook::SetAutoCalc(bool value) {
  FBook->SetAutoCalculate(value);
  Changed();
}

void TcxSpreadSheetBook::Recalc() {
  FBook->Recalc();
  Changed();
}

void TcxSpreadSheetBook::ClearAll() {
  CancelEdit();
  FBook->Clear();
  // Clearing takes the styles with it, so the control's default font is put into style 0 again.
  SetDefaultCellFont(FDefaultFontName, FDefaultFontSize);
  // No page has the index -1, so Changed takes over the selection and scroll position even when
  // the active page is 0 both before and after.
  FLastPage = -1;
  Changed();
}

void TcxSpreadSheetBook::LoadFromStream(TStream& stream) {
  CancelEdit();
  // When the reader raises, the steps below are skipped and the view keeps its selection, but an
  // edit that was open has already been cancelled.
  TcxSSXlsReader::Read(stream, *FBook);
  FLastPage = -1;
  Changed();
  SelectionChanged();
}

// An open edit is not committed first, so text still in the editor is not part of what is written.
void TcxSpreadSheetBook::SaveToStream(TStream& stream) const { TcxSSXlsWriter(*FBook).Write(stream); }

void TcxSpreadSheetBook::BeginUpdate() {
  ++FUpdateCount;
  FBook->BeginUpdate();
}

void TcxSpreadSheetBook::EndUpdate() {
  // The workbook ends its block first: a change it reports now meets a count still above 0, and
  // the bars and the repaint are handled once, in the line below. Blocks nest, and only the
  // outermost end refreshes.
  FBook->EndUpdate();
  if (FUpdateCount > 0 && --FUpdateCount == 0) Changed();
}

void TcxSpreadSheetBook::Undo() {
  // The edit goes first because the step may change or remove the cell or page it belongs to.
  CancelEdit();
  FBook->History().Undo();
  Changed();
}

void TcxSpreadSheetBook::Redo() {
  CancelEdit();
  FBook->History().Redo();
  Changed();
}

// ---- selection -------------------------------------------------------------------------

TcxSSRange TcxSpreadSheetBook::Selection() const { return FBook->Page(FBook->ActivePage()).Selection; }

void TcxSpreadSheetBook::SetSelection(const TcxSSRange& range) { SetSelection(range, range.Top, range.Left); }

void TcxSpreadSheetBook::SetSelection(const TcxSSRange& range, Integer activeRow, Integer activeCol) {
  TcxSSRange r = range;
  // Each far edge is clamped from its near edge upward, so the range is never inverted: Left 5
  // with Right 2 becomes column 5 alone, and Left -2 with Right 3 becomes 0 to 3.
  r.Left = std::clamp(r.Left, 0, cxSSMaxCol);
  r.Right = std::clamp(r.Right, r.Left, cxSSMaxCol);
  r.Top = std::clamp(r.Top, 0, cxSSMaxRow);
  r.Bottom = std::clamp(r.Bottom, r.Top, cxSSMaxRow);
  if (!r.Contains(activeRow, activeCol)) {
    activeRow = r.Top;
    activeCol = r.Left;
  }
  // Done before the active cell moves, while the old selection is still in place; a text that does
  // not commit is dropped so that the selection can change.
  if (Editing() && !CommitEdit()) CancelEdit();
  FBook->Page(FBook->ActivePage()).Selection = r;
  FActiveRow = activeRow;
  FActiveCol = activeCol;
  // The moving corner of a Shift extension is the one away from the active cell.
  FAnchorRow = activeRow == r.Top ? r.Bottom : r.Top;
  // For B2:D5 with B2 active (row 1, column 1) the moving corner is D5 (row 4, column 3), and a
  // following Shift+Right extends the range to E5.
  FAnchorCol = activeCol == r.Left ? r.Right : r.Left;
  ScrollIntoView(activeRow, activeCol);
  SelectionChanged();
}

void TcxSpreadSheetBook::SelectionChanged() {
  // The refresh comes before the event, so the handler sees a current layout. The event is raised
  // inside an update block too.
  Changed();
  if (OnSetSelection) OnSetSelection(this);
}

// The :: is needed to reach the free function, which the member of the same name hides.
WideString TcxSpreadSheetBook::SelectionReference() const { return ::SelectionReference(Selection()); }

bool TcxSpreadSheetBook::GetDataArea(Integer& lastRow, Integer& lastCol) const {
  return FBook->Page(FBook->ActivePage()).DataArea(lastRow, lastCol);
}

Integer TcxSpreadSheetBook::DataAreaWidth() const {
  Integer lastRow = 0, lastCol = 0, sum = 0;
  if (!GetDataArea(lastRow, lastCol)) return 0;
  // Counts from column 0, not from the first column in use, so empty columns on the left are
  // included.
  for (Integer c = 0; c <= lastCol; ++c) sum += ColumnWidth(c);
  return sum;
}

Integer TcxSpreadSheetBook::DataAreaHeight() const {
  Integer lastRow = 0, lastCol = 0, sum = 0;
  if (!GetDataArea(lastRow, lastCol)) return 0;
  for (Integer r = 0; r <= lastRow; ++r) sum += RowHeight(r);
  return sum;
}

// ---- view --------------------------------------------------------------------------------

Integer TcxSpreadSheetBook::ColumnWidth(Integer col) const { return FBook->Page(FBook->ActivePage()).ColumnWidth(col); }

Integer TcxSpreadSheetBook::RowHeight(Integer row) const {
  const TcxSSPage& page = FBook->Page(FBook->ActivePage());
  // A height set for the row itself wins over automatic sizing, even when the font is taller.
  if (!FRowsAutoHeight || page.Layout().RowHeights.count(row) != 0) return page.RowHeight(row);
  // The tallest font of the row's cells, a third more for the line and the margins.
  Integer height = page.RowHeight(row);
  // The cells are ordered by row, then column, so the walk starts at the row's first cell and
  // stops at the next row. A font of size 24 needs 24 * 4 / 3 + 4 = 36; the page's height for the
  // row is the lower limit, and cells without content do not count.
  for (auto it = page.Cells().lower_bound(cxSSCellKey(row, 0)); it != page.Cells().end() && cxSSKeyRow(it->first) == row;
       ++it)
    if (it->second.HasContent()) height = std::max(height, FBook->Style(it->second.Style).FontSize * 4 / 3 + 4);
  return height;
}

void TcxSpreadSheetBook::SetTopLeft(Integer topRow, Integer leftCol) {
  topRow = std::clamp(topRow, 0, cxSSMaxRow);
  leftCol = std::clamp(leftCol, 0, cxSSMaxCol);
  // An unchanged position ends here, without an event or a repaint.
  if (topRow == FTopRow && leftCol == FLeftCol) return;
  // Raised before the move with the clamped target, while TopRow and LeftCol still give the old
  // position. The values are passed by copy, so a handler can neither alter nor stop the scroll.
  if (OnTopLeftChanging) OnTopLeftChanging(this, topRow, leftCol);
  FTopRow = topRow;
  FLeftCol = leftCol;
  Changed();
}

// Scrolls as little as needed: a cell before the view becomes the first one shown, a cell past it
// the last. With rows 20 high and 100 pixels of room, row 30 adds rows 29 to 26 and the top
// becomes 26. A row taller than the room becomes the top row itself.
void TcxSpreadSheetBook::ScrollIntoView(Integer row, Integer col) {
  const TcxSSViewInfo& vi = ViewInfo();
  Integer top = FTopRow, left = FLeftCol;
  const Integer cellsH = std::max(1, vi.CellsRect().Height()), cellsW = std::max(1, vi.CellsRect().Width());
  if (row < top) top = row;
  else if (row >= top + vi.FullyVisibleRows()) {
    // The row becomes the last one shown whole.
    Integer sum = RowHeight(row);
    top = row;
    while (top > 0 && sum + RowHeight(top - 1) <= cellsH) sum += RowHeight(--top);
  }
  if (col < left) left = col;
  else if (col >= left + vi.FullyVisibleColumns()) {
    Integer sum = ColumnWidth(col);
    left = col;
    while (left > 0 && sum + ColumnWidth(left - 1) <= cellsW) sum += ColumnWidth(--left);
  }
  // The vi reference points at the cached layout, which SetTopLeft causes to be rebuilt, so it
  // must not be read after this call.
  if (top != FTopRow || left != FLeftCol) SetTopLeft(top, left);
}

TcxSSHitTest TcxSpreadSheetBook::GetHitTest(Integer x, Integer y) const { return ViewInfo().HitTest({x, y}); }

Integer TcxSpreadSheetBook::PageRows() const { return ViewInfo().FullyVisibleRows(); }

void TcxSpreadSheetBook::MoveActive(Integer row, Integer col, bool extend) {
  row = std::clamp(row, 0, cxSSMaxRow);
  col = std::clamp(col, 0, cxSSMaxCol);
  if (extend) {
    // The active cell stays fixed and the range is spanned from it to the target, which is kept as
    // the moving corner. Starting at B2, Shift+Down gives B2:B3 and Shift+Up then returns to B2.
    // The view follows the moving corner, not the active cell.
    FBook->Page(FBook->ActivePage()).Selection = Span(FActiveRow, FActiveCol, row, col);
    FAnchorRow = row;
    FAnchorCol = col;
    ScrollIntoView(row, col);
    SelectionChanged();
    return;
  }
  SetSelection(TcxSSRange::Cell(row, col));
}

// ---- mouse ---------------------------------------------------------------------------------

void TcxSpreadSheetBook::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (Shift.Contains(ssDouble)) {
    // The second press of a double click: DblClick has acted already (and
    // may have opened the editor, which must keep the focus).
    TCustomControl::MouseDown(Button, Shift, X, Y);
    return;
  }
  // Taking the focus makes an open editor leave and commit, so this comes before the hit test,
  // which then sees the layout after the commit.
  if (CanFocus() && !Focused()) SetFocus();
  FDownPoint = {X, Y};
  const TcxSSHitTest hit = GetHitTest(X, Y);
  if (Button == mbLeft) {
    switch (hit.Kind) {
      case htPageTab: SetActivePage(hit.Page); break;
      case htColHeader:
        if (hit.Edge) {
          // Sizing only notes the index, the pointer and the size at the press; the new size is
          // worked out and applied in MouseUp.
          FDrag = TDrag::SizeCol;
          FSizeIndex = hit.Col;
          FSizeOrigin = X;
          FSizeStart = ColumnWidth(hit.Col);
        } else {
          const Integer from = HasShift(Shift) ? FActiveCol : hit.Col;
          // The active cell goes into the top visible row rather than row 0, so that selecting a
          // column does not scroll the sheet to its start. Row headers do the same with the left
          // visible column.
          SetSelection(Span(0, from, cxSSMaxRow, hit.Col), FTopRow, from);
          FAnchorCol = hit.Col;
          FDrag = TDrag::Columns;
        }
        break;
      case htRowHeader:
        if (hit.Edge) {
          FDrag = TDrag::SizeRow;
          FSizeIndex = hit.Row;
          FSizeOrigin = Y;
          FSizeStart = RowHeight(hit.Row);
        } else {
          const Integer from = HasShift(Shift) ? FActiveRow : hit.Row;
          SetSelection(Span(from, 0, hit.Row, cxSSMaxCol), from, FLeftCol);
          FAnchorRow = hit.Row;
          FDrag = TDrag::Rows;
        }
        break;
      case htCell:
        if (HasShift(Shift)) {
          MoveActive(hit.Row, hit.Col, true);
        } else if (const TcxSSRange* m = FBook->Page(FBook->ActivePage()).MergeAt(hit.Row, hit.Col)) {
          SetSelection(*m);
        } else {
          SetSelection(TcxSSRange::Cell(hit.Row, hit.Col));
        }
        FDrag = TDrag::Cells;
        break;
      case htNone: break;
    }
  } else if (Button == mbRight) {
    const TcxSSViewInfo& vi = ViewInfo();
    if (vi.CaptionBarRect().Contains({X, Y})) {
      if (hit.Kind == htPageTab) SetActivePage(hit.Page);
      if (OnCaptionPopupMenu) OnCaptionPopupMenu(this, X, Y);
    } else if (vi.SheetRect().Contains({X, Y})) {
      // A press inside the selection keeps it, so the menu can act on the whole range; a cell
      // outside becomes the selection before the menu event. Header presses leave the selection
      // alone.
      if (hit.Kind == htCell && !Selection().Contains(hit.Row, hit.Col)) SetSelection(TcxSSRange::Cell(hit.Row, hit.Col));
      if (OnSheetPopupMenu) OnSheetPopupMenu(this, X, Y);
    }
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TcxSpreadSheetBook::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  const TcxSSHitTest hit = GetHitTest(X, Y);
  switch (FDrag) {
    case TDrag::Cells:
      // Acts only when the pointer reaches another cell than the moving corner, so small moves
      // within one cell do not raise OnSetSelection again.
      if (hit.Kind == htCell && (hit.Row != FAnchorRow || hit.Col != FAnchorCol)) MoveActive(hit.Row, hit.Col, true);
      break;
    case TDrag::Columns:
      if (hit.Kind == htColHeader && hit.Col != FAnchorCol) {
        // Written directly because MoveActive would span from the active cell's row, and the range
        // would no longer cover whole columns.
        FBook->Page(FBook->ActivePage()).Selection = Span(0, FActiveCol, cxSSMaxRow, hit.Col);
        FAnchorCol = hit.Col;
        SelectionChanged();
      }
      break;
    case TDrag::Rows:
      if (hit.Kind == htRowHeader && hit.Row != FAnchorRow) {
        FBook->Page(FBook->ActivePage()).Selection = Span(FActiveRow, 0, hit.Row, cxSSMaxCol);
        FAnchorRow = hit.Row;
        SelectionChanged();
      }
      break;
    case TDrag::None:
      SetCursor(hit.Edge ? (hit.Kind == htColHeader ? crHSplit : crVSplit) : crDefault);
      break;
    default: break;
  }
  TCustomControl::MouseMove(Shift, X, Y);
}

void TcxSpreadSheetBook::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  const TDrag drag = FDrag;
  // Cleared before the size is applied, so that code run by the workbook's notices finds no drag
  // under way.
  FDrag = TDrag::None;
  if (drag == TDrag::SizeCol) {
    // A column 64 wide, pressed at X 200 and released at 230, becomes 94; released at 100 it would
    // be -36 and is held at 0.
    const Integer width = std::max(0, FSizeStart + X - FSizeOrigin);
    if (width != ColumnWidth(FSizeIndex)) FBook->SetColumnWidth(FBook->ActivePage(), FSizeIndex, FSizeIndex, width);
  } else if (drag == TDrag::SizeRow) {
    const Integer height = std::max(0, FSizeStart + Y - FSizeOrigin);
    // A press on the edge without a move sets nothing, so a row sized by its fonts does not get a
    // fixed height by accident.
    if (height != RowHeight(FSizeIndex)) FBook->SetRowHeight(FBook->ActivePage(), FSizeIndex, FSizeIndex, height);
  }
  TCustomControl::MouseUp(Button, Shift, X, Y);
}

void TcxSpreadSheetBook::DblClick() {
  // The double click's press came first and said where it was.
  const TcxSSHitTest hit = GetHitTest(FDownPoint.X, FDownPoint.Y);
  if (hit.Kind == htPageTab) RenamePage(hit.Page);
  else if (hit.Kind == htCell) ShowEditor();
  TCustomControl::DblClick();
}

bool TcxSpreadSheetBook::DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) {
  if (TCustomControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  // One wheel notch is 120 units and scrolls three rows: 240 moves six rows up, -120 three rows
  // down. SetTopLeft stops it at the first and last row.
  SetTopLeft(FTopRow - WheelDelta / 120 * 3, FLeftCol);
  return true;
}

// ---- keys ----------------------------------------------------------------------------------

void TcxSpreadSheetBook::WndProc(TMessage& Message) {
  if (Message.Msg == WM_GETDLGCODE) {
    Message.Result = DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS | DLGC_WANTCHARS;
    return;
  }
  TCustomControl::WndProc(Message);
}

void TcxSpreadSheetBook::KeyDown(Word& Key, TShiftState Shift) {
  TCustomControl::KeyDown(Key, Shift);
  // The host's handler has run by now and can keep a key from the sheet by setting it to 0.
  if (Key == 0) return;
  const bool shift = HasShift(Shift), ctrl = HasCtrl(Shift);
  // The corner a Shift move goes from: the moving one while extending.
  const Integer row = shift ? FAnchorRow : FActiveRow, col = shift ? FAnchorCol : FActiveCol;
  switch (Key) {
    case kKeyF2: ShowEditor(); break;
    // Enter and Tab start from the active cell, not the moving corner, because Shift reverses
    // their direction here instead of extending.
    case VK_RETURN: MoveActive(FActiveRow + (shift ? -1 : 1), FActiveCol, false); break;
    case VK_TAB: MoveActive(FActiveRow, FActiveCol + (shift ? -1 : 1), false); break;
    case VK_LEFT: MoveActive(row, col - 1, shift); break;
    case VK_RIGHT: MoveActive(row, col + 1, shift); break;
    case VK_UP: MoveActive(row - 1, col, shift); break;
    case VK_DOWN: MoveActive(row + 1, col, shift); break;
    case VK_PRIOR:
    case VK_NEXT: {
      if (ctrl) return;  // the host's page keys
      const Integer step = (Key == VK_NEXT ? 1 : -1) * PageRows();
      // View and cell move by the same step, so the cell keeps its place in the window: with 20
      // whole rows shown, top 0 and row 5 become top 20 and row 25.
      SetTopLeft(FTopRow + step, FLeftCol);
      MoveActive(row + step, col, shift);
      break;
    }
    case VK_HOME: MoveActive(ctrl ? 0 : row, 0, shift); break;
    case 'C':
      // A plain C or V goes on unhandled, and KeyPress then starts the editor with it.
      if (!ctrl) return;
      CopyToClipboard();
      break;
    case 'V':
      if (!ctrl) return;
      PasteFromClipboard();
      break;
    default: return;
  }
  // Reached only for keys acted on; the returns above leave the key as it is for other handlers.
  Key = 0;
}

void TcxSpreadSheetBook::KeyPress(WideChar& Key) {
  TCustomControl::KeyPress(Key);
  // Control characters such as Enter, Tab and Backspace, and characters typed with Ctrl, do not
  // start an edit. A key the host set to 0 is stopped here as well.
  if (Key < 0x20 || Key == 0x7F || KeyboardStateToShiftState().Contains(ssCtrl)) return;
  if (Editing()) return;
  ShowEditor(WideString(1, Key));
  // The character is already the editor's text; passing it on would handle it twice.
  Key = 0;
}

// ---- editing ---------------------------------------------------------------------------------

TWinControl* TcxSpreadSheetBook::InplaceEditor() const { return Editing() ? FEditor : nullptr; }

bool TcxSpreadSheetBook::ShowEditor() {
  return ShowEditor(FBook->GetCellText(FBook->ActivePage(), FActiveRow, FActiveCol));
}

bool TcxSpreadSheetBook::ShowEditor(const WideString& text) {
  if (Editing()) return false;
  bool canEdit = true;
  if (OnEditing) OnEditing(this, FActiveRow, FActiveCol, canEdit);
  if (!canEdit) return false;
  if (FEditor == nullptr) FEditor = new TcxSSInplaceEdit(this);
  // Scrolling comes before the edit state is set, so the editor is placed over a cell that is in
  // view.
  ScrollIntoView(FActiveRow, FActiveCol);
  FEditRow = FActiveRow;
  FEditCol = FActiveCol;
  const TcxSSCell* cell = FBook->Page(FBook->ActivePage()).Cell(FEditRow, FEditCol);
  // A cell that does not exist yet is edited in the font of style 0.
  const TcxSSCellStyle& style = FBook->Style(cell != nullptr ? cell->Style : 0);
  FEditor->Font()->SetName(style.FontName);
  FEditor->Font()->SetSize(style.FontSize);
  FEditor->SetText(text);
  // Needs the edit state set above, as PlaceEditor does nothing while Editing() is false. Placing
  // comes before showing so the edit does not appear at its last position, and showing before the
  // focus because a hidden control cannot take it.
  PlaceEditor();
  FEditor->SetVisible(true);
  FEditor->SetSelStart(static_cast<Integer>(text.size()));
  FEditor->SetSelLength(0);
  if (FEditor->CanFocus()) FEditor->SetFocus();
  return true;
}

void TcxSpreadSheetBook::RenamePage(Integer page) {
  if (Editing() || page < 0 || page >= FBook->PageCount()) return;
  if (FEditor == nullptr) FEditor = new TcxSSInplaceEdit(this);
  // This field alone marks the edit as a rename; FEditRow stays -1. The check above keeps the two
  // kinds of edit from overlapping.
  FRenamePage = page;
  FEditor->SetFont(FHeaderFont.get());
  FEditor->SetText(FBook->Page(page).Caption());
  PlaceEditor();
  FEditor->SetVisible(true);
  FEditor->SelectAll();
  if (FEditor->CanFocus()) FEditor->SetFocus();
}

// Also called by Changed, so the editor follows scrolling, resizing and changed column widths
// while it is open.
void TcxSpreadSheetBook::PlaceEditor() {
  if (FEditor == nullptr || !Editing()) return;
  const TcxSSViewInfo& vi = ViewInfo();
  TRect r;
  if (FRenamePage >= 0) {
    for (const TcxSSTabInfo& t : vi.Tabs())
      if (t.Page == FRenamePage) r = t.Bounds;
    // A tab the layout does not show has no bounds, so the caption bar is used instead. Short tabs
    // are widened to 80 pixels: one from 10 to 50 gives an edit from 10 to 90.
    if (r.IsEmpty()) r = vi.CaptionBarRect();
    r.Right = std::max(r.Right, r.Left + 80);
  } else {
    // A cell in a merged range is edited over the whole range, less one pixel at the right and
    // bottom.
    const TcxSSRange* m = FBook->Page(FBook->ActivePage()).MergeAt(FEditRow, FEditCol);
    vi.RangeRect(m != nullptr ? *m : TcxSSRange::Cell(FEditRow, FEditCol), r);
    r.Right -= 1;
    r.Bottom -= 1;
  }
  FEditor->SetBoundsRect(r);
}

void TcxSpreadSheetBook::CloseEditor() {
  // The state is cleared before the edit is hidden, because hiding it while focused can trigger
  // its exit handler, which commits as long as Editing() holds.
  FEditRow = FEditCol = -1;
  FRenamePage = -1;
  if (FEditor != nullptr) {
    // Read before hiding, which takes the focus away. The sheet takes the focus back only if the
    // editor had it, so a control the user has moved to keeps it.
    const bool hadFocus = FEditor->Focused();
    FEditor->SetVisible(false);
    if (hadFocus && CanFocus()) SetFocus();
  }
  Changed();
}

// True means that no edit is open any more, also when there was none; false means the text was
// refused and the editor is still open with it. Callers that must go on regardless follow a false
// with CancelEdit.
bool TcxSpreadSheetBook::CommitEdit() {
  if (!Editing() || FEditor == nullptr) return true;
  const WideString text = FEditor->Text();
  if (FRenamePage >= 0) {
    const Integer page = FRenamePage;
    try {
      // An unchanged caption is not written, so leaving the edit at once does not touch the
      // workbook.
      if (text != FBook->Page(page).Caption()) FBook->SetPageCaption(page, text);
    } catch (const EcxSSError&) {
      // An empty caption or one in use: the editor stays with what was typed.
      FEditor->SelectAll();
      return false;
    }
    CloseEditor();
    return true;
  }
  const Integer row = FEditRow, col = FEditCol;
  try {
    // Only a formula error keeps the editor open; other exceptions pass to the caller with the
    // edit state unchanged.
    FBook->SetCellText(FBook->ActivePage(), row, col, text);
  } catch (const EcxSSFormulaError&) {
    // A formula that does not parse: nothing is lost, the editor keeps it.
    return false;
  }
  CloseEditor();
  // Raised after closing, so a handler may start a new edit. Cancelling and renaming do not raise
  // it.
  if (OnEndEdit) OnEndEdit(this);
  return true;
}

void TcxSpreadSheetBook::CancelEdit() {
  if (Editing()) CloseEditor();
}

// Enter and Tab move on only after a successful commit, so a refused formula keeps both the editor
// and the active cell. The key counts as used in either case; its character is dropped in the
// edit's KeyPress.
void TcxSpreadSheetBook::EditorKey(Word& key, TShiftState shift) {
  switch (key) {
    case VK_RETURN:
      if (FRenamePage >= 0) CommitEdit();
      else if (CommitEdit()) MoveActive(FActiveRow + (HasShift(shift) ? -1 : 1), FActiveCol, false);
      break;
    case VK_TAB:
      if (FRenamePage >= 0) CommitEdit();
      else if (CommitEdit()) MoveActive(FActiveRow, FActiveCol + (HasShift(shift) ? -1 : 1), false);
      break;
    case VK_ESCAPE: CancelEdit(); break;
    default: return;
  }
  key = 0;
}

void TcxSpreadSheetBook::CopyToClipboard() const {
  Clipboard()->SetAsText(FBook->CopyRange(FBook->ActivePage(), Selection()));
}

void TcxSpreadSheetBook::PasteFromClipboard() {
  if (!Clipboard()->HasFormat(CF_UNICODETEXT)) return;
  // Pastes from the active cell, which is not the top-left corner when the selection was extended
  // up or to the left.
  FBook->PasteText(FBook->ActivePage(), FActiveRow, FActiveCol, Clipboard()->AsText());
  Changed();
}
