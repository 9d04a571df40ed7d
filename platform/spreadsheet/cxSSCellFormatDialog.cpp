/*
 * Builds a modal form that edits one cell style, with a palette grid used twice, for font and fill
 * colour. Execute takes the active cell's style as the baseline FShown and Fill puts it into the
 * controls. After OK, ReadInto carries into a style only the fields where the controls now differ
 * from that baseline. The workbook is handed ReadInto as a callback for the selection, so neither
 * the baseline nor the controls may change before that call returns. The constructor, Fill and
 * ReadInto must agree on the order of the list items.
 */
#include "platform/spreadsheet/cxSSCellFormatDialog.h"

#include <algorithm>

#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/spreadsheet/cxSSheet.h"
#include "platform/vcl/StdCtrls.h"

namespace {

constexpr Integer kSwatch = 16, kGap = 3, kPerRow = 8;

// The parent is also passed as the owner, so the label is freed along with it and no caller
// deletes it. NewList and NewCheck work the same way.
TLabel* NewLabel(TWinControl* parent, Integer x, Integer y, const WideString& caption) {
  auto* l = new TLabel(parent);
  l->SetParent(parent);
  l->SetBounds(x, y, 110, 16);
  l->SetCaption(caption);
  return l;
}

TComboBox* NewList(TWinControl* parent, Integer x, Integer y, Integer w, std::initializer_list<const char16_t*> items,
                   TComboBoxStyle style) {
  auto* c = new TComboBox(parent);
  c->SetParent(parent);
  c->SetStyle(style);
  c->SetBounds(x, y, w, 22);
  for (const char16_t* item : items) c->Items()->Add(item);
  return c;
}

TCheckBox* NewCheck(TWinControl* parent, Integer x, Integer y, const WideString& caption) {
  auto* c = new TCheckBox(parent);
  c->SetParent(parent);
  c->SetBounds(x, y, 100, 20);
  c->SetCaption(caption);
  return c;
}

// Text that is no integer gives the fallback, a number outside the bounds the nearest one: with 1
// to 409, "500" gives 409 and "abc" the fallback.
Integer ReadInteger(const WideString& text, Integer fallback, Integer low, Integer high) {
  Integer value = 0;
  if (!TryStrToInt(Trim(WideToAnsi(text)), value)) return fallback;
  return std::clamp(value, low, high);
}

}  // namespace

// ---- colour grid ------------------------------------------------------------------------

TcxSSColorGrid::TcxSSColorGrid(TComponent* AOwner) : TCustomControl(AOwner) {
  // Eight columns of 19 pixels and a closing gap make 155. The 56 entries fill seven rows and the
  // bar adds one, so the height is 155 too.
  SetBounds(0, 0, kPerRow * (kSwatch + kGap) + kGap, (cxSSPaletteSize / kPerRow + 1) * (kSwatch + kGap) + kGap);
}

TRect TcxSSColorGrid::SwatchRect(Integer index) {
  // The bar takes row 0 across all columns, so the swatches start at row 1: index 9 is row 2,
  // column 1, at x 22 and y 41.
  if (index < 0) return {kGap, kGap, kPerRow * (kSwatch + kGap), kGap + kSwatch};
  const Integer row = index / kPerRow + 1, col = index % kPerRow;
  return Bounds(kGap + col * (kSwatch + kGap), kGap + row * (kSwatch + kGap), kSwatch, kSwatch);
}

void TcxSSColorGrid::SetSheet(TcxSpreadSheetBook* sheet) {
  FSheet = sheet;
  Invalidate();
}

void TcxSSColorGrid::SetColorIndex(Integer value) {
  // Values out of range are pulled to -1 or 55. An unchanged index returns before OnChange, so the
  // event reports real changes only, from a click or from code.
  value = std::clamp<Integer>(value, -1, cxSSPaletteSize - 1);
  if (value == FColorIndex) return;
  FColorIndex = value;
  Invalidate();
  if (OnChange) OnChange(this);
}

void TcxSSColorGrid::Paint() {
  TCanvas* c = Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(clBtnFace);
  c->FillRect(ClientRect());
  for (Integer i = -1; i < cxSSPaletteSize; ++i) {
    const TRect r = SwatchRect(i);
    // The bar has no palette entry: std::max keeps the default palette's index at 0 for it, and
    // clWindow then replaces the colour found.
    const Cardinal rgb = FSheet != nullptr ? FSheet->Book().PaletteColor(i) : TcxSSWorkbook::DefaultPalette()[std::max(i, 0)];
    c->Brush()->SetColor(i < 0 ? clWindow : cxSSPaletteToColor(rgb));
    c->FillRect(r);
    c->Brush()->SetColor(clBtnShadow);
    c->FrameRect(r);
    if (i < 0) {
      c->Font()->Assign(Font());
      c->SetBkMode(TRANSPARENT);
      TRect tr = r;
      c->DrawText(WideString(u"Automatic"), tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      c->SetBkMode(OPAQUE);
    }
    if (i == FColorIndex) {
      // The mark reaches 2 pixels into the gap of 3, so neighbours painted later do not cover it.
      TRect f = r;
      InflateRect(f, 2, 2);
      c->Brush()->SetColor(clBlack);
      c->FrameRect(f);
    }
  }
}

void TcxSSColorGrid::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  // Swatches do not overlap, so at most one index matches; a click in a gap leaves the colour as
  // it is.
  for (Integer i = -1; i < cxSSPaletteSize; ++i)
    if (SwatchRect(i).Contains({X, Y})) SetColorIndex(i);
}

// ---- dialog ----------------------------------------------------------------------------------

TcxSSCellFormatDialog::TcxSSCellFormatDialog(TComponent* AOwner) : TForm(AOwner) {
  SetCaption(u"Format Cells");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(420);
  SetClientHeight(372);

  NewLabel(this, 12, 12, u"Number format:");
  // The positions of these items are the numbers Fill selects and the indexes into kFormats in
  // ReadInto; a new entry must be added in all three places.
  cbNumberFormat = NewList(this, 12, 30, 120, {u"General", u"Fixed", u"Percent", u"Date", u"Time"}, csDropDownList);
  NewLabel(this, 144, 12, u"Decimals:");
  edDecimals = new TEdit(this);
  edDecimals->SetParent(this);
  edDecimals->SetBounds(144, 30, 50, 22);
  NewLabel(this, 210, 12, u"Alignment:");
  // The positions equal the values of TcxSSHorzAlign, which Fill and ReadInto cast directly.
  cbAlignment = NewList(this, 210, 30, 120, {u"General", u"Left", u"Center", u"Right"}, csDropDownList);

  NewLabel(this, 12, 64, u"Font:");
  // This list also takes typed text, so a style whose font is not among the six can still be shown
  // and kept.
  cbFontName = NewList(this, 12, 82, 182, {u"Arial", u"Courier New", u"MS Shell Dlg 2", u"Tahoma", u"Times New Roman",
                                            u"Verdana"},
                       csDropDown);
  NewLabel(this, 210, 64, u"Size:");
  edFontSize = new TEdit(this);
  edFontSize->SetParent(this);
  edFontSize->SetBounds(210, 82, 50, 22);
  chkBold = NewCheck(this, 12, 112, u"Bold");
  chkItalic = NewCheck(this, 112, 112, u"Italic");
  chkUnderline = NewCheck(this, 212, 112, u"Underline");
  chkStrikeOut = NewCheck(this, 312, 112, u"Strike-out");

  NewLabel(this, 12, 140, u"Font colour:");
  FontColors = new TcxSSColorGrid(this);
  FontColors->SetParent(this);
  FontColors->SetLeft(12);
  FontColors->SetTop(158);
  NewLabel(this, 216, 140, u"Fill:");
  FillColors = new TcxSSColorGrid(this);
  FillColors->SetParent(this);
  FillColors->SetLeft(216);
  FillColors->SetTop(158);

  btnOK = new TButton(this);
  btnOK->SetParent(this);
  btnOK->SetBounds(252, 338, 75, 25);
  btnOK->SetCaption(u"OK");
  btnOK->SetDefault(true);
  btnOK->SetModalResult(mrOk);
  btnCancel = new TButton(this);
  btnCancel->SetParent(this);
  btnCancel->SetBounds(336, 338, 75, 25);
  btnCancel->SetCaption(u"Cancel");
  btnCancel->SetCancel(true);
  btnCancel->SetModalResult(mrCancel);
  SetActiveControl(cbNumberFormat);
  Loaded();
}

void TcxSSCellFormatDialog::Fill(const TcxSSCellStyle& style) {
  Integer format = 0;
  switch (style.NumberFormat) {
    case TcxSSNumberFormat::General: format = 0; break;
    case TcxSSNumberFormat::Fixed: format = 1; break;
    case TcxSSNumberFormat::Percent: format = 2; break;
    // The list has no entry for a date with time, so both show as Date; ReadInto restores the
    // difference.
    case TcxSSNumberFormat::Date:
    case TcxSSNumberFormat::DateTime: format = 3; break;
    case TcxSSNumberFormat::Time: format = 4; break;
  }
  cbNumberFormat->SetItemIndex(format);
  edDecimals->SetText(AnsiToWide(IntToStr(style.Decimals)));
  cbAlignment->SetItemIndex(static_cast<Integer>(style.HorzAlign));
  cbFontName->SetText(style.FontName);
  edFontSize->SetText(AnsiToWide(IntToStr(style.FontSize)));
  chkBold->SetChecked(style.Bold);
  chkItalic->SetChecked(style.Italic);
  chkUnderline->SetChecked(style.Underline);
  chkStrikeOut->SetChecked(style.StrikeOut);
  FontColors->SetColorIndex(style.FontColor);
  FillColors->SetColorIndex(style.FillColor);
}

void TcxSSCellFormatDialog::ReadInto(TcxSSCellStyle& style) const {
  TcxSSCellStyle shown;
  // What the dialog shows now, read as a style; only the fields that differ
  // from what it opened with are put into Style.
  static constexpr TcxSSNumberFormat kFormats[] = {TcxSSNumberFormat::General, TcxSSNumberFormat::Fixed,
                                                   TcxSSNumberFormat::Percent, TcxSSNumberFormat::Date,
                                                   TcxSSNumberFormat::Time};
  // With nothing selected ItemIndex is -1, which the clamp turns into General instead of an index
  // before the table.
  const Integer format = std::clamp(cbNumberFormat->ItemIndex(), 0, 4);
  shown.NumberFormat = kFormats[format];
  // A cell that opened as DateTime and still stands on Date counts as unchanged; without this
  // line, OK would strip its time part.
  if (FShown.NumberFormat == TcxSSNumberFormat::DateTime && format == 3) shown.NumberFormat = FShown.NumberFormat;
  // Unreadable input yields the opening value, so it counts as unchanged and no style is touched.
  shown.Decimals = ReadInteger(edDecimals->Text(), FShown.Decimals, 0, 15);
  shown.HorzAlign = static_cast<TcxSSHorzAlign>(std::clamp(cbAlignment->ItemIndex(), 0, 3));
  shown.FontName = Trim(cbFontName->Text()).empty() ? FShown.FontName : Trim(cbFontName->Text());
  shown.FontSize = ReadInteger(edFontSize->Text(), FShown.FontSize, 1, 409);
  shown.Bold = chkBold->Checked();
  shown.Italic = chkItalic->Checked();
  shown.Underline = chkUnderline->Checked();
  shown.StrikeOut = chkStrikeOut->Checked();
  shown.FontColor = FontColors->ColorIndex();
  shown.FillColor = FillColors->ColorIndex();
// The comparison is with FShown, not with the target. If the active cell is Arial and only Italic
// was ticked, a selected Tahoma cell becomes italic and stays Tahoma.
#define VX_TAKE(field) \
  if (shown.field != FShown.field) style.field = shown.field
  VX_TAKE(NumberFormat);
  VX_TAKE(Decimals);
  VX_TAKE(HorzAlign);
  VX_TAKE(FontName);
  VX_TAKE(FontSize);
  VX_TAKE(Bold);
  VX_TAKE(Italic);
  VX_TAKE(Underline);
  VX_TAKE(StrikeOut);
  VX_TAKE(FontColor);
  VX_TAKE(FillColor);
#undef VX_TAKE
}

bool TcxSSCellFormatDialog::Execute(TcxSpreadSheetBook* sheet) {
  FSheet = sheet;
  FontColors->SetSheet(sheet);
  FillColors->SetSheet(sheet);
  TcxSSWorkbook& book = FSheet->Book();
  const Integer page = book.ActivePage();
  const TcxSSCell* cell = book.Page(page).Cell(FSheet->ActiveRow(), FSheet->ActiveCol());
  // A cell that is not stored has the default style, index 0.
  FShown = book.Style(cell != nullptr ? cell->Style : 0);
  Fill(FShown);
  if (ShowModal() != mrOk) return false;
  // A trial run on the baseline itself shows whether anything was changed; if not, ChangeStyle is
  // skipped and the workbook stays untouched, though the answer is still true.
  TcxSSCellStyle probe = FShown;
  ReadInto(probe);
  if (probe == FShown) return true;
  book.ChangeStyle(page, FSheet->Selection(), [this](TcxSSCellStyle& style) { ReadInto(style); });
  return true;
}
