/*
 * Carries out the editing commands on the text document shown by the widget: inserting, styling,
 * table work, undo and clipboard. Commands take their place from the widget's text cursor, and
 * those that change the text do nothing without a widget or while read-only. Text runs carry an
 * item kind, an identity and a style number as format properties, which TextRunFormat and the
 * style methods read. Items other than text are built here and funnelled through InsertItem. Undo
 * is counted in UndoDepth and RedoDepth beside the document's own history, so steps that belong
 * together are wrapped in one edit block.
 */
#include "platform/richview/RVEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextTable>

#include "platform/richview/RVTable.h"
#include "platform/richview/RVViewPrivate.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Graphics.h"

namespace {

// Whether typing may continue in this format: a text run's, not an
// object's or the line separator heading an object's line.
bool TextRunFormat(const QTextCharFormat& F) {
  // intProperty gives 0 for a missing property, so hasProperty keeps a bare format from passing
  // for the kind numbered 0.
  return F.objectType() != RVObjectType && F.hasProperty(rvpItemKind) && F.intProperty(rvpItemKind) == rvkText;
}

// Reads from the current position to the end and leaves the stream there; a stream already at its
// end gives an empty array.
QByteArray ReadRest(TStream& Stream) {
  const Int64 size = Stream.Size() - Stream.Position();
  QByteArray bytes(static_cast<qsizetype>(std::max<Int64>(0, size)), '\0');
  if (size > 0) Stream.ReadBuffer(bytes.data(), size);
  return bytes;
}

}  // namespace

TCustomRichViewEdit::TCustomRichViewEdit(TComponent* AOwner) : TCustomRichView(AOwner) {
  SetOptions({rvoAllowSelection, rvoScrollToEnd, rvoClientTextWidth, rvoShowCheckpoints, rvoShowPageBreaks,
              rvoTagsArePChars, rvoAutoCopyText, rvoAutoCopyUnicodeText, rvoAutoCopyRVF, rvoAutoCopyImage,
              rvoAutoCopyRTF, rvoFormatInvalidate, rvoDblClickSelectsWord, rvoRClickDeselects});
}

TCustomRichViewEdit::~TCustomRichViewEdit() = default;

void TCustomRichViewEdit::SetReadOnly(bool Value) {
  FReadOnly = Value;
  if (Impl().Widget) Impl().Widget->setReadOnly(Value);
  // The present options are set once more so that SetOptions does its work under the new read-only
  // state.
  SetOptions(Options());
  // What was laid while read-only shares its runs' identities, which edits
  // could join: an editor gets one identity per run first.
  if (!Value && Impl().Laid.RunIdentity() == rvriAlternating) Format();
}

// ---- inserting -----------------------------------------------------------------------

void TCustomRichViewEdit::InsertText(const WideString& Text) {
  TRichViewImpl& im = Impl();
  if (!im.Widget || FReadOnly) return;
  QString text = QString::fromStdU16String(Text);
  // The pair is replaced first; otherwise its CR and its LF would each become a line break. Qt
  // turns each line feed into a new paragraph on insertion.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QChar(u'\r'), QChar(u'\n'));
  QTextCursor c = im.Widget->textCursor();
  QTextCharFormat f = c.charFormat();
  // The format is settled before the selection is removed, while CurTextStyleNo can still read the
  // style at the caret.
  if (c.hasSelection() || !TextRunFormat(f)) {
    // What replaces a selection or follows an object is a run of its own.
    f = im.Laid.Impl().NewRunFormat(CurTextStyleNo(), text);
  }
  // Removal and insertion form one edit block, so a single undo restores the replaced text.
  c.beginEditBlock();
  c.removeSelectedText();
  c.insertText(text, f);
  c.endEditBlock();
  im.Widget->setTextCursor(c);
}

// Takes ownership of the item, which is destroyed if there is no widget or the editor is
// read-only. Other items than breaks go in at the caret in the current paragraph style.
void TCustomRichViewEdit::InsertItem(std::unique_ptr<TCustomRVItemInfo> Item) {
  TRichViewImpl& im = Impl();
  if (!im.Widget || FReadOnly) return;
  // Read now, because Item is empty once it has been moved into the list.
  const bool ownLine = Item->Kind == rvkBreak;
  auto list = std::make_unique<TCustomRVData>();
  list->AddItem(std::move(Item), CurParaStyleNo());
  if (ownLine) {
    // A break is a paragraph of its own.
    QTextCursor c = im.Widget->textCursor();
    c.beginEditBlock();
    c.removeSelectedText();
    // A block's length counts its separator, so 1 means an empty paragraph. With the caret between
    // "ab" and "cd", the first insertBlock parts them, the second puts an empty paragraph before
    // "cd", and the caret steps back into it.
    if (c.positionInBlock() > 0) c.insertBlock();
    if (c.block().length() > 1) {
      c.insertBlock();
      c.movePosition(QTextCursor::PreviousBlock);
    }
    // InsertList is given only the list, so the widget's caret must already stand in the empty
    // paragraph.
    im.Widget->setTextCursor(c);
    im.InsertList(std::move(list));
    // The caret has moved, so the cursor is fetched again. Edit blocks are counted by the
    // document, so this cursor can close the block the earlier one opened.
    c = im.Widget->textCursor();
    c.endEditBlock();
    return;
  }
  im.InsertList(std::move(list));
}

// The name is kept as the item's Alt text, and the item takes over the graphic.
void TCustomRichViewEdit::InsertPicture(const WideString& Name, std::unique_ptr<TGraphic> Graphic, TRVVAlign VAlign) {
  auto item = std::make_unique<TCustomRVItemInfo>(rvkPicture);
  item->Graphic = std::move(Graphic);
  item->Alt = Name;
  item->VAlign = VAlign;
  InsertItem(std::move(item));
}

// Differs from InsertPicture only in the item kind.
void TCustomRichViewEdit::InsertHotPicture(const WideString& Name, std::unique_ptr<TGraphic> Graphic,
                                           TRVVAlign VAlign) {
  auto item = std::make_unique<TCustomRVItemInfo>(rvkHotPicture);
  item->Graphic = std::move(Graphic);
  item->Alt = Name;
  item->VAlign = VAlign;
  InsertItem(std::move(item));
}

void TCustomRichViewEdit::InsertBullet(Integer ImageIndex) {
  auto item = std::make_unique<TCustomRVItemInfo>(rvkBullet);
  item->ImageIndex = ImageIndex;
  InsertItem(std::move(item));
}

void TCustomRichViewEdit::InsertHotspot(Integer ImageIndex, Integer HotImageIndex) {
  auto item = std::make_unique<TCustomRVItemInfo>(rvkHotspot);
  item->ImageIndex = ImageIndex;
  item->HotImageIndex = HotImageIndex;
  InsertItem(std::move(item));
}

// InsertItem gives a break a paragraph of its own, splitting the current one if need be.
void TCustomRichViewEdit::InsertBreak(Byte Width, TRVBreakStyle Style, TRVColor Color) {
  auto item = std::make_unique<TCustomRVItemInfo>(rvkBreak);
  item->BreakWidth = Width;
  item->BreakStyle = Style;
  item->BreakColor = Color;
  InsertItem(std::move(item));
}

// The control belongs to the item from here on and is destroyed with it, also when InsertItem
// turns the item down.
void TCustomRichViewEdit::InsertControl(const WideString& Name, std::unique_ptr<TComponent> Control, TRVVAlign VAlign) {
  auto item = std::make_unique<TCustomRVItemInfo>(rvkControl);
  item->Control = std::move(Control);
  item->Alt = Name;
  item->VAlign = VAlign;
  InsertItem(std::move(item));
}

void TCustomRichViewEdit::InsertTable(std::unique_ptr<TRVTableItemInfo> Table) {
  auto item = std::make_unique<TCustomRVItemInfo>(rvkTable);
  item->Table = std::move(Table);
  InsertItem(std::move(item));
}

void TCustomRichViewEdit::InsertPageBreak() {
  TRichViewImpl& im = Impl();
  if (!im.Widget || FReadOnly) return;
  QTextCursor c = im.Widget->textCursor();
  c.beginEditBlock();
  c.removeSelectedText();
  // In the middle of a paragraph the rest moves to a new one, which then carries the page break;
  // at its start no split is needed.
  if (c.positionInBlock() > 0) c.insertBlock();
  // The paragraph's first run gets an identity of its own (a run that
  // edits parted from an item of the paragraph before would otherwise be a
  // piece of that item) and the page break.
  if (c.block().length() > 1) {
    const QTextFragment first = c.block().begin().fragment();
    QTextCharFormat f = first.charFormat();
    // An object keeps its identity, since it is not a piece of a text run.
    if (f.objectType() != RVObjectType) f.setProperty(rvpItemId, im.Binding().NewId());
    f.setProperty(rvpPageBreak, true);
    // A separate cursor selects the run, so the caret in c stays where it is.
    QTextCursor run(&im.Doc());
    run.setPosition(first.position());
    run.setPosition(first.position() + first.length(), QTextCursor::KeepAnchor);
    run.setCharFormat(f);
  } else {
    // An empty paragraph has no fragment to mark. The page break goes into the paragraph's
    // character format and the caret's, so that text typed there takes it up.
    QTextCharFormat run = c.charFormat();
    if (TextRunFormat(run))
      run.setProperty(rvpItemId, im.Binding().NewId());
    else
      run = im.Laid.Impl().NewRunFormat(CurTextStyleNo());
    run.setProperty(rvpPageBreak, true);
    c.setBlockCharFormat(run);
    c.setCharFormat(run);
  }
  QTextBlockFormat b;
  b.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
  // Merging keeps the other paragraph properties, such as the paragraph style number; setting the
  // format would drop them.
  c.mergeBlockFormat(b);
  c.endEditBlock();
  im.Widget->setTextCursor(c);
}

// Returns false without touching the stream when nothing can be inserted.
bool TCustomRichViewEdit::InsertRVFFromStreamEd(TStream& Stream) {
  if (!Impl().Widget || FReadOnly) return false;
  return Impl().InsertRVF(ReadRest(Stream));
}

bool TCustomRichViewEdit::AppendRVFFromStreamEd(TStream& Stream) {
  TRichViewImpl& im = Impl();
  if (!im.Widget || FReadOnly) return false;
  // The second argument is what sets this apart from InsertRVFFromStreamEd; the bytes are read in
  // the same way.
  return im.InsertRVF(ReadRest(Stream), true);
}

// ---- styles ----------------------------------------------------------------------------

Integer TCustomRichViewEdit::CurTextStyleNo() {
  // Away from a text run, for instance beside a picture, the answer is the style remembered in
  // CurTextStyle by ApplyTextStyle or CaretMoved.
  TRichViewImpl& im = Impl();
  if (im.Widget) {
    const QTextCharFormat f = im.Widget->textCursor().charFormat();
    if (TextRunFormat(f)) return f.intProperty(rvpStyleNo);
  }
  return im.CurTextStyle;
}

Integer TCustomRichViewEdit::CurParaStyleNo() {
  TRichViewImpl& im = Impl();
  // A paragraph without the property counts as style 0, as does a view without a widget.
  return im.Widget ? im.Widget->textCursor().blockFormat().intProperty(rvpParaNo) : 0;
}

void TCustomRichViewEdit::ApplyTextStyle(Integer StyleNo) {
  TRichViewImpl& im = Impl();
  if (!im.Widget || FReadOnly) return;
  QTextCursor c = im.Widget->textCursor();
  // Remembered even when a selection is restyled, so later text beside an object takes this style
  // too.
  im.CurTextStyle = StyleNo;
  if (!c.hasSelection()) {
    // Typing goes on in the style.
    im.Widget->setCurrentCharFormat(im.Laid.Impl().NewRunFormat(StyleNo));
    return;
  }
  im.Laid.ApplyTextStyle(c.selectionStart(), c.selectionEnd(), StyleNo);
}

void TCustomRichViewEdit::ApplyParaStyle(Integer ParaNo) {
  TRichViewImpl& im = Impl();
  if (!im.Widget || FReadOnly) return;
  const QTextCursor c = im.Widget->textCursor();
  // Without a selection both ends equal the caret position, so the range is empty and lies in the
  // caret's paragraph.
  im.Laid.ApplyParaStyle(c.selectionStart(), c.selectionEnd(), ParaNo);
  // Stale is set before Changed is called, so what runs from there already finds it set.
  im.Stale = true;
  im.Changed();
}

void TCustomRichViewEdit::ApplyStyleConversion(Integer UserData) {
  TRichViewImpl& im = Impl();
  if (!im.Widget || FReadOnly || !OnStyleConversion) return;
  const QTextCursor sel = im.Widget->textCursor();
  if (!sel.hasSelection()) return;
  const int from = sel.selectionStart(), to = sel.selectionEnd();
  // The runs of the selection and the style each becomes, found first.
  struct TRun {
    int From, To;
    Integer NewStyle;
  };
  // Runs are collected before a style changes, because new formats can join or split the fragments
  // being iterated. The stored positions hold as long as only formats change.
  std::vector<TRun> runs;
  for (QTextBlock b = im.Doc().findBlock(from); b.isValid() && b.position() < to; b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      // Clips the fragment to the selection: with 5 to 20 selected, a fragment from 0 to 8 gives 5
      // to 8. One that lies outside gives a >= e and is skipped.
      const int a = std::max(from, f.position()), e = std::min(to, f.position() + f.length());
      if (a >= e || !TextRunFormat(f.charFormat())) continue;
      // Starts as the run's present style, so a handler that assigns nothing leaves the run as it
      // is.
      Integer style = f.charFormat().intProperty(rvpStyleNo);
      vcl::Guarded([&] { OnStyleConversion(this, f.charFormat().intProperty(rvpStyleNo), UserData, style); });
      runs.push_back({a, e, style});
    }
  // One edit block around the runs makes the whole conversion a single undo step.
  QTextCursor block(&im.Doc());
  block.beginEditBlock();
  for (const TRun& r : runs) im.Laid.ApplyTextStyle(r.From, r.To, r.NewStyle);
  block.endEditBlock();
}

// ---- tables ------------------------------------------------------------------------------

bool TCustomRichViewEdit::GetCurrentTable(Integer& ItemNo, Integer& Row, Integer& Col) {
  TRichViewImpl& im = Impl();
  // All three stay -1 when the caret is in no table.
  ItemNo = Row = Col = -1;
  if (!im.Widget) return false;
  const QTextCursor c = im.Widget->textCursor();
  QTextTable* table = c.currentTable();
  if (!table) return false;
  // The outermost table is the root list's item.
  QTextTable* outer = table;
  // The position just before a table lies in whatever encloses it, so asking for the table there
  // climbs one level. The loop ends at a table that stands directly in the document.
  while (QTextFrame* parent = outer->parentFrame()) {
    QTextCursor up(&im.Doc());
    up.setPosition(outer->firstPosition() - 1);
    QTextTable* t = up.currentTable();
    if (!t || parent == im.Doc().rootFrame()) break;
    outer = t;
  }
  TCustomRVData& root = RVData();
  // Looks for the root list's table item whose span encloses the whole outer table. If there is
  // none, ItemNo stays -1 and the result is false.
  for (const auto& s : im.Spans)
    if (s.Data == &root && root.GetItem(s.ItemNo).Kind == rvkTable && s.From <= outer->firstPosition() &&
        outer->lastPosition() <= s.To)
      ItemNo = s.ItemNo;
  const QTextTableCell cell = table->cellAt(c.position());
  Row = cell.row();
  Col = cell.column();
  return ItemNo >= 0;
}

namespace {

// Returns null when there is no widget or the caret is outside a table; Cell is filled in only
// along with a table.
QTextTable* CaretTable(TRichViewImpl& Im, QTextTableCell& Cell) {
  if (!Im.Widget) return nullptr;
  const QTextCursor c = Im.Widget->textCursor();
  QTextTable* t = c.currentTable();
  if (t) Cell = t->cellAt(c.position());
  return t;
}

// Selects from the start of the top left cell to the end of the bottom right one. Row 1, Col 0
// with 2 rows and 3 columns runs from cell (1, 0) to cell (2, 2), so Rows and Cols must be at
// least 1.
void SelectCells(TRichViewImpl& Im, QTextTable* T, int Row, int Col, int Rows, int Cols) {
  QTextCursor c(&Im.Doc());
  c.setPosition(T->cellAt(Row, Col).firstPosition());
  c.setPosition(T->cellAt(Row + Rows - 1, Col + Cols - 1).lastPosition(), QTextCursor::KeepAnchor);
  Im.Widget->setTextCursor(c);
}

}  // namespace

// The span is added so that rows go below a merged cell and not through it: a cell at row 2
// spanning 2 rows gets them at row 4.
void TCustomRichViewEdit::InsertRowsBelow(Integer Count) {
  QTextTableCell cell;
  if (QTextTable* t = CaretTable(Impl(), cell); t && !FReadOnly) t->insertRows(cell.row() + cell.rowSpan(), Count);
}

// As with rows, a merged cell's column span is stepped over.
void TCustomRichViewEdit::InsertColsRight(Integer Count) {
  QTextTableCell cell;
  if (QTextTable* t = CaretTable(Impl(), cell); t && !FReadOnly)
    t->insertColumns(cell.column() + cell.columnSpan(), Count);
}

// New rows take the caret row's index and push that row down.
void TCustomRichViewEdit::InsertRowsAbove(Integer Count) {
  QTextTableCell cell;
  if (QTextTable* t = CaretTable(Impl(), cell); t && !FReadOnly) t->insertRows(cell.row(), Count);
}

void TCustomRichViewEdit::InsertColsLeft(Integer Count) {
  QTextTableCell cell;
  if (QTextTable* t = CaretTable(Impl(), cell); t && !FReadOnly) t->insertColumns(cell.column(), Count);
}

// Needs no write access. The arguments are set only when the result is true.
bool TCustomRichViewEdit::GetSelectedCells(Integer& Row, Integer& Col, Integer& Rows, Integer& Cols) {
  QTextTableCell cell;
  if (!CaretTable(Impl(), cell)) return false;
  int row = -1, rows = 0, col = -1, cols = 0;
  // Qt sets the values to -1 when no whole cells are selected; the caret's cell with its spans
  // then stands in.
  Impl().Widget->textCursor().selectedTableCells(&row, &rows, &col, &cols);
  if (row < 0) {
    row = cell.row();
    col = cell.column();
    rows = cell.rowSpan();
    cols = cell.columnSpan();
  }
  Row = row;
  Col = col;
  Rows = rows;
  Cols = cols;
  return true;
}

void TCustomRichViewEdit::DeleteRows() {
  QTextTableCell cell;
  QTextTable* t = CaretTable(Impl(), cell);
  if (!t || FReadOnly) return;
  int row = cell.row(), rows = cell.rowSpan(), col = 0, cols = 0;
  // This call overwrites the starting values even without a cell selection, which is why they are
  // taken from the caret's cell again below.
  Impl().Widget->textCursor().selectedTableCells(&row, &rows, &col, &cols);
  if (row < 0) {
    row = cell.row();
    rows = cell.rowSpan();
  }
  if (rows >= t->rows())
    t->removeRows(0, t->rows());  // the whole table goes
  else
    t->removeRows(row, rows);
}

void TCustomRichViewEdit::DeleteCols() {
  QTextTableCell cell;
  QTextTable* t = CaretTable(Impl(), cell);
  if (!t || FReadOnly) return;
  int row = 0, rows = 0, col = cell.column(), cols = cell.columnSpan();
  // The values are overwritten here as in DeleteRows, hence the second reading of the caret's
  // cell.
  Impl().Widget->textCursor().selectedTableCells(&row, &rows, &col, &cols);
  if (col < 0) {
    col = cell.column();
    cols = cell.columnSpan();
  }
  t->removeColumns(col, cols);
}

// Without a selection of several cells, Qt's mergeCells leaves the table as it is.
void TCustomRichViewEdit::MergeSelectedCells() {
  QTextTableCell cell;
  if (QTextTable* t = CaretTable(Impl(), cell); t && !FReadOnly) t->mergeCells(Impl().Widget->textCursor());
}

// The size of 1 by 1 breaks a merged cell back into single cells; one that spans a single row and
// column has nothing to split.
void TCustomRichViewEdit::SplitCurrentCell() {
  QTextTableCell cell;
  if (QTextTable* t = CaretTable(Impl(), cell); t && !FReadOnly) t->splitCell(cell.row(), cell.column(), 1, 1);
}

// Selecting changes no text, so this and the other selection commands also work while read-only.
void TCustomRichViewEdit::SelectTable() {
  QTextTableCell cell;
  if (QTextTable* t = CaretTable(Impl(), cell)) SelectCells(Impl(), t, 0, 0, t->rows(), t->columns());
}

// A merged cell selects all the rows it spans.
void TCustomRichViewEdit::SelectRows() {
  QTextTableCell cell;
  if (QTextTable* t = CaretTable(Impl(), cell)) SelectCells(Impl(), t, cell.row(), 0, cell.rowSpan(), t->columns());
}

void TCustomRichViewEdit::SelectCols() {
  QTextTableCell cell;
  if (QTextTable* t = CaretTable(Impl(), cell)) SelectCells(Impl(), t, 0, cell.column(), t->rows(), cell.columnSpan());
}

// Covers the content of the cell; in an empty cell both ends coincide and only the caret is
// placed.
void TCustomRichViewEdit::SelectCell() {
  QTextTableCell cell;
  if (!CaretTable(Impl(), cell)) return;
  QTextCursor c(&Impl().Doc());
  c.setPosition(cell.firstPosition());
  c.setPosition(cell.lastPosition(), QTextCursor::KeepAnchor);
  Impl().Widget->setTextCursor(c);
}

// ItemNo counts in the root list, so a table nested in a cell cannot be reached this way.
bool TCustomRichViewEdit::SelectTableCells(Integer ItemNo, Integer Row, Integer Col, Integer Rows, Integer Cols) {
  TCustomRVData& root = RVData();
  TRichViewImpl& im = Impl();
  if (!im.Widget || ItemNo < 0 || ItemNo >= root.ItemCount() || root.GetItemKind(ItemNo) != rvkTable) return false;
  for (const auto& s : im.Spans) {
    if (s.Data != &root || s.ItemNo != ItemNo) continue;
    QTextCursor at(&im.Doc());
    // One position past the span's start lies inside the table, where currentTable finds it.
    at.setPosition(s.From + 1);
    QTextTable* t = at.currentTable();
    // The block must fit whole: in a table of 3 rows, Row 2 with Rows 2 gives 4 and is refused.
    if (!t || Rows < 1 || Cols < 1 || Row < 0 || Col < 0 || Row + Rows > t->rows() || Col + Cols > t->columns())
      return false;
    // A single cell gets the caret at its start and no selection.
    if (Rows == 1 && Cols == 1) {
      QTextCursor c(&im.Doc());
      c.setPosition(t->cellAt(Row, Col).firstPosition());
      im.Widget->setTextCursor(c);
    } else {
      SelectCells(im, t, Row, Col, Rows, Cols);
    }
    return true;
  }
  return false;
}

// ---- undo ---------------------------------------------------------------------------------

Integer TCustomRichViewEdit::UndoLimit() const { return Impl().UndoLimit; }

void TCustomRichViewEdit::SetUndoLimit(Integer Value) {
  TRichViewImpl& im = Impl();
  // Any negative value is stored as -1, meaning no limit, while 0 turns undo off.
  im.UndoLimit = Value < 0 ? -1 : Value;
  // Off empties the history; a smaller limit forgets the oldest steps.
  im.Doc().setUndoRedoEnabled(im.UndoLimit != 0);
  if (im.UndoLimit == 0) im.UndoDepth = im.RedoDepth = 0;
  // The limit works through the counter, not through the document's own history: with 10 steps and
  // a limit of 4, CanUndo turns false after four undos.
  if (im.UndoLimit > 0) im.UndoDepth = std::min(im.UndoDepth, im.UndoLimit);
}

// Both must agree: the counter enforces the limit, and the document must really have a step to
// take back.
bool TCustomRichViewEdit::CanUndo() const { return Impl().UndoDepth > 0 && Impl().Doc().isUndoAvailable(); }
bool TCustomRichViewEdit::CanRedo() const { return Impl().RedoDepth > 0 && Impl().Doc().isRedoAvailable(); }

void TCustomRichViewEdit::Undo() {
  TRichViewImpl& im = Impl();
  if (!CanUndo() || FReadOnly) return;
  // Set just around the document's undo, so code run by the resulting changes can tell a replayed
  // step from a new edit.
  im.Undoing = true;
  im.Doc().undo();
  im.Undoing = false;
  im.Stale = true;
  // The step moves from one counter to the other, so their sum is unchanged.
  --im.UndoDepth;
  ++im.RedoDepth;
}

void TCustomRichViewEdit::Redo() {
  TRichViewImpl& im = Impl();
  if (!CanRedo() || FReadOnly) return;
  // Mirrors Undo: the same flag is raised, and the step goes back to the undo counter.
  im.Undoing = true;
  im.Doc().redo();
  im.Undoing = false;
  im.Stale = true;
  --im.RedoDepth;
  ++im.UndoDepth;
}

// Calls may nest: only the outermost opens the edit block, so the changes up to the matching
// EndItemModify undo as one step. The cursor is stored because that later call has to close the
// block.
void TCustomRichViewEdit::BeginItemModify() {
  TRichViewImpl& im = Impl();
  if (FModifyDepth++ == 0) {
    im.ModifyCursor = QTextCursor(&im.Doc());
    im.ModifyCursor.beginEditBlock();
  }
}

void TCustomRichViewEdit::EndItemModify() {
  // An unmatched call is ignored, which keeps the depth from going below zero.
  if (FModifyDepth == 0) return;
  if (--FModifyDepth == 0) Impl().ModifyCursor.endEditBlock();
}

// ---- clipboard ------------------------------------------------------------------------------

void TCustomRichViewEdit::CutDef() {
  TRichViewImpl& im = Impl();
  if (!im.Widget || FReadOnly || !SelectionExists()) return;
  // Copying comes first, as the selection is gone after the removal.
  CopyDef();
  // This is a copy of the widget's cursor. Qt adjusts the widget's own when the text goes, so it
  // need not be set back.
  QTextCursor c = im.Widget->textCursor();
  c.beginEditBlock();
  c.removeSelectedText();
  c.endEditBlock();
}

void TCustomRichViewEdit::PasteDef() {
  if (Impl().Widget && !FReadOnly) Impl().Widget->paste();
}

void TCustomRichViewEdit::Normalize() {
  // Works on the item list, so Format must follow to lay the changed items out again.
  RVData().Normalize();
  Format();
}

void TCustomRichViewEdit::CaretMoved() {
  TRichViewImpl& im = Impl();
  if (!im.Widget) return;
  const QTextCursor c = im.Widget->textCursor();
  const QTextCharFormat f = c.charFormat();
  // On a text run the remembered style follows the caret. Elsewhere the remembered style is given
  // to the caret, so that typing starts a proper text run. With a selection this is left out,
  // because setting the current format would restyle the selected content.
  if (TextRunFormat(f))
    im.CurTextStyle = f.intProperty(rvpStyleNo);
  else if (!c.hasSelection())
    im.Widget->setCurrentCharFormat(im.Laid.Impl().NewRunFormat(im.CurTextStyle));
}
