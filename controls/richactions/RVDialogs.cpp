/*
 * Builds the modal dialogs of a rich text editor in code, from page setup and borders to fonts,
 * paragraphs, lists, tables and find/replace. A dialog's constructor gives the common base its
 * caption and client size, places controls through the Add helpers, adds the buttons and then
 * calls Loaded(). The Set and Get pairs carry a document structure into the controls and back, so
 * a combo's item order has to agree with the enum it is cast to. Number fields pair an edit with
 * arrows and are read through their text. Previews keep no copy of the data: change handlers
 * invalidate a paint box, and its paint handler reads the controls again.
 */
#include "controls/richactions/RVDialogs.h"

#include "controls/richactions/RVActions.h"
#include "controls/richactions/RVFormLayout.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ScreenFonts.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WideStrings.h"

namespace {


// The digits and the minus sign are plain ASCII, so the UTF-8 decoding only changes the string
// type.
WideString Str(Integer V) { return UTF8Decode(IntToStr(V)); }

}  // namespace

// The text of the edit decides the value. If it isn't a number, for example when the user has
// emptied it, the position of the arrows is returned instead, and a box whose controls were not
// created gives 0.
Integer TRVNumberBox::Value() const {
  return Edit ? StrToIntDef(UTF8Encode(Edit->Text()), Arrows ? Arrows->Position() : 0) : 0;
}

// The arrows get the value limited to their range, while the edit shows V as given. With a range
// of 0 to 500, SetValue(600) moves the arrows to 500 but writes 600, which Value() then reads
// back. Writing the text last makes it the final word on what the box shows.
void TRVNumberBox::SetValue(Integer V) {
  // The limit is applied before the cast to 16 bits; otherwise 40000 would wrap to -25536 and land
  // at the wrong end of the range.
  if (Arrows) Arrows->SetPosition(static_cast<SmallInt>(std::max<Integer>(Arrows->Min(), std::min<Integer>(Arrows->Max(), V))));
  if (Edit) Edit->SetText(Str(V));
}

// ---- the common dialog ----------------------------------------------------------------------

TfrmRVDialog::TfrmRVDialog(TComponent* AOwner, TRVAControlPanel* Panel, const WideString& Caption, Integer Width,
                           Integer Height)
    : TfrmRVBase(AOwner, Panel) {
  SetCaption(Caption);
  SetClientWidth(Width);
  SetClientHeight(Height);
}

// Places OK and Cancel in the bottom right corner, so the client size must already be final when
// this runs.
void TfrmRVDialog::AddButtons() {
  // In a dialog 300 wide, x is 125: OK covers 125 to 205 and Cancel 210 to 290, which leaves 10
  // pixels at the right. The buttons are 27 high, so 8 pixels remain below them.
  const Integer y = ClientHeight() - 35, x = ClientWidth() - 2 * 85 - 5;
  btnOK = AddButton(this, x, y, 80, RVAMessage(rvam_btn_OK));
  // A modal result on the button closes the dialog without a click handler. The default button
  // answers Enter, and the cancel button below answers Esc.
  btnOK->SetModalResult(mrOk);
  btnOK->SetDefault(true);
  btnCancel = AddButton(this, x + 85, y, 80, RVAMessage(rvam_btn_Cancel));
  btnCancel->SetModalResult(mrCancel);
  btnCancel->SetCancel(true);
}

TLabel* TfrmRVDialog::AddLabel(TWinControl* Parent, Integer X, Integer Y, const WideString& Text, Integer W) {
  // The label is 17 high and the fields are 23, so moving it down by 3 centres it on a field
  // created with the same Y. Callers can therefore pass one Y for the whole row.
  auto* l = RVPlace<TLabel>(Parent, this, X, Y + 3, W, 17);
  l->SetCaption(Text);
  return l;
}

// W covers both parts: 17 pixels go to the arrows and the rest to the edit, so a width of 70
// leaves 53 for the text. The result holds only pointers, so copies of the box work on the same
// two controls.
TRVNumberBox TfrmRVDialog::AddNumber(TWinControl* Parent, Integer X, Integer Y, Integer Min, Integer Max, Integer W) {
  TRVNumberBox box;
  box.Edit = RVPlace<TEdit>(Parent, this, X, Y, W - 17, 23);
  box.Arrows = RVPlace<TUpDown>(Parent, this, X + W - 17, Y, 17, 23);
  // The limits must be set before SetValue, which clamps to them. They are cast to 16 bits, so Min
  // and Max have to lie between -32768 and 32767.
  box.Arrows->SetMin(static_cast<SmallInt>(Min));
  box.Arrows->SetMax(static_cast<SmallInt>(Max));
  box.Arrows->SetAssociate(box.Edit);
  // Starts at the value nearest to 0 from above: a range of 1 to 100 starts at 1, and -1000 to
  // 1000 starts at 0.
  box.SetValue(Min > 0 ? Min : 0);
  return box;
}

TEdit* TfrmRVDialog::AddEdit(TWinControl* Parent, Integer X, Integer Y, Integer W) {
  return RVPlace<TEdit>(Parent, this, X, Y, W, 23);
}

TCheckBox* TfrmRVDialog::AddCheck(TWinControl* Parent, Integer X, Integer Y, const WideString& Text, Integer W) {
  auto* c = RVPlace<TCheckBox>(Parent, this, X, Y, W, 21);
  c->SetCaption(Text);
  return c;
}

// Radio buttons with the same parent exclude one another, so Parent also decides which buttons
// form a set.
TRadioButton* TfrmRVDialog::AddRadio(TWinControl* Parent, Integer X, Integer Y, const WideString& Text, Integer W) {
  auto* r = RVPlace<TRadioButton>(Parent, this, X, Y, W, 21);
  r->SetCaption(Text);
  return r;
}

TComboBox* TfrmRVDialog::AddCombo(TWinControl* Parent, Integer X, Integer Y, Integer W, bool List) {
  auto* c = RVPlace<TComboBox>(Parent, this, X, Y, W, 23);
  // The list style accepts only the given items; the other one also lets the user type text that
  // isn't in the list.
  c->SetStyle(List ? csDropDownList : csDropDown);
  return c;
}

TRVColorCombo* TfrmRVDialog::AddColor(TWinControl* Parent, Integer X, Integer Y, Integer W) {
  return RVPlace<TRVColorCombo>(Parent, this, X, Y, W, 23);
}

// Groups sit directly on the form. The returned box is meant to be passed as Parent to the other
// helpers, whose coordinates then count from the group's corner.
TGroupBox* TfrmRVDialog::AddGroup(Integer X, Integer Y, Integer W, Integer H, const WideString& Text) {
  auto* g = RVPlace<TGroupBox>(this, this, X, Y, W, H);
  g->SetCaption(Text);
  return g;
}

TButton* TfrmRVDialog::AddButton(TWinControl* Parent, Integer X, Integer Y, Integer W, const WideString& Text) {
  auto* b = RVPlace<TButton>(Parent, this, X, Y, W, 27);
  b->SetCaption(Text);
  return b;
}

namespace {

// Appends to whatever the combo already holds and selects afterwards, because an index can only be
// chosen once its item exists. Callers that cast ItemIndex to an enum depend on the order of
// Items.
void FillItems(TComboBox* C, std::initializer_list<const char16_t*> Items, Integer Index = 0) {
  for (const char16_t* s : Items) C->Items()->Add(s);
  C->SetItemIndex(Index);
}

void DrawSwatch(TPaintBox* Box, TRVColor Color) {
  TCanvas* c = Box->Canvas();
  // rvclNone stands for the absence of a colour and can't be painted, so the window colour takes
  // its place.
  c->Brush()->SetColor(Color == rvclNone ? clWindow : Color);
  c->Pen()->SetColor(clBlack);
  c->Rectangle(0, 0, Box->Width(), Box->Height());
  // The diagonal tells "no colour" apart from a real colour that happens to equal the window
  // background.
  if (Color == rvclNone) {
    c->MoveTo(0, 0);
    c->LineTo(Box->Width(), Box->Height());
  }
}

}  // namespace

// ---- colour ----------------------------------------------------------------------------------

TfrmRVColor::TfrmRVColor(TComponent* AOwner, TRVAControlPanel* Panel)
    : TfrmRVDialog(AOwner, Panel, u"Color", 300, 130) {
  AddLabel(this, 12, 16, u"&Color:", 60);
  cmbColor = AddColor(this, 80, 16, 200);
  pbSwatch = RVPlace<TPaintBox>(this, this, 80, 50, 200, 24);
  // The colour is read from the combo at paint time, so the change handler below only has to
  // invalidate the box.
  pbSwatch->OnPaint = [this](TObject*) { DrawSwatch(pbSwatch, cmbColor->ChosenColor()); };
  cmbColor->OnChange = [this](TObject*) { pbSwatch->Invalidate(); };
  AddButtons();
  Loaded();
}

// ---- page setup ------------------------------------------------------------------------------

TfrmRVPageSetup::TfrmRVPageSetup(TComponent* AOwner, TRVAControlPanel* Panel)
    : TfrmRVDialog(AOwner, Panel, u"Page Setup", 320, 170) {
  TGroupBox* g = AddGroup(8, 8, 304, 110, u" Margins (mm) ");
  AddLabel(g, 10, 24, u"&Left:", 60);
  seLeft = AddNumber(g, 70, 24, 0, 200);
  AddLabel(g, 160, 24, u"&Right:", 60);
  seRight = AddNumber(g, 220, 24, 0, 200);
  AddLabel(g, 10, 62, u"&Top:", 60);
  seTop = AddNumber(g, 70, 62, 0, 200);
  AddLabel(g, 160, 62, u"&Bottom:", 60);
  seBottom = AddNumber(g, 220, 62, 0, 200);
  AddButtons();
  Loaded();
}

// ---- borders -----------------------------------------------------------------------------------

TfrmRVBorders::TfrmRVBorders(TComponent* AOwner, TRVAControlPanel* Panel)
    : TfrmRVDialog(AOwner, Panel, u"Borders", 360, 230) {
  AddLabel(this, 12, 12, u"&Style:", 80);
  cmbStyle = AddCombo(this, 100, 12, 160);
  // The positions are cast to and from TRVBorderStyle in SetBorder and GetBorder, so a new style
  // must be inserted at the place of its enum value.
  FillItems(cmbStyle, {u"None", u"Single", u"Double", u"Triple", u"Thick inside", u"Thick outside"});
  AddLabel(this, 12, 44, u"&Width:", 80);
  seWidth = AddNumber(this, 100, 44, 1, 10);
  AddLabel(this, 180, 44, u"&Padding:", 70);
  sePadding = AddNumber(this, 260, 44, 0, 100);
  AddLabel(this, 12, 76, u"&Color:", 80);
  cmbColor = AddColor(this, 100, 76, 160);
  TGroupBox* g = AddGroup(8, 106, 344, 76, u" Sides ");
  cbLeft = AddCheck(g, 10, 20, u"&Left", 80);
  cbTop = AddCheck(g, 90, 20, u"&Top", 80);
  cbRight = AddCheck(g, 170, 20, u"&Right", 80);
  cbBottom = AddCheck(g, 250, 20, u"&Bottom", 80);
  AddButtons();
  Loaded();
}

// Fills the controls from B. The dialog has one padding field for four sides and shows the left
// offset; GetBorder writes that number to all sides, so offsets of 2, 5, 2, 5 come back as 2, 2,
// 2, 2.
void TfrmRVBorders::SetBorder(const TRVBorder& B) {
  cmbStyle->SetItemIndex(static_cast<Integer>(B.Style));
  seWidth.SetValue(B.Width);
  sePadding.SetValue(B.BorderOffsets.Left);
  cmbColor->SetChosenColor(B.Color);
  cbLeft->SetChecked((B.VisibleBorders & rvsideLeft) != 0);
  cbTop->SetChecked((B.VisibleBorders & rvsideTop) != 0);
  cbRight->SetChecked((B.VisibleBorders & rvsideRight) != 0);
  cbBottom->SetChecked((B.VisibleBorders & rvsideBottom) != 0);
}

// Starts from a default TRVBorder instead of the one given to SetBorder, so members that have no
// control here come back with their default values.
TRVBorder TfrmRVBorders::GetBorder() const {
  TRVBorder b;
  // ItemIndex is -1 when nothing is selected; max turns that into the first entry, so the cast
  // doesn't produce a value outside the enum.
  b.Style = static_cast<TRVBorderStyle>(std::max(0, cmbStyle->ItemIndex()));
  b.Width = seWidth.Value();
  const Integer pad = sePadding.Value();
  b.BorderOffsets = {pad, pad, pad, pad};
  // A border has to be drawn in some colour, so "none" becomes black.
  b.Color = cmbColor->ChosenColor() == rvclNone ? rvclBlack : cmbColor->ChosenColor();
  b.VisibleBorders = static_cast<Byte>((cbLeft->Checked() ? rvsideLeft : 0) | (cbTop->Checked() ? rvsideTop : 0) |
                                       (cbRight->Checked() ? rvsideRight : 0) |
                                       (cbBottom->Checked() ? rvsideBottom : 0));
  return b;
}

// ---- background ----------------------------------------------------------------------------------

TfrmRVBackground::TfrmRVBackground(TComponent* AOwner, TRVAControlPanel* Panel)
    : TfrmRVDialog(AOwner, Panel, u"Note Margins and Background", 330, 210) {
  TGroupBox* g = AddGroup(8, 8, 314, 100, u" Margins (pixels) ");
  AddLabel(g, 10, 24, u"&Left:", 60);
  seLeft = AddNumber(g, 70, 24, 0, 500);
  AddLabel(g, 160, 24, u"&Right:", 60);
  seRight = AddNumber(g, 220, 24, 0, 500);
  AddLabel(g, 10, 60, u"&Top:", 60);
  seTop = AddNumber(g, 70, 60, 0, 500);
  AddLabel(g, 160, 60, u"&Bottom:", 60);
  seBottom = AddNumber(g, 220, 60, 0, 500);
  AddLabel(this, 12, 120, u"Background &color:", 120);
  cmbColor = AddColor(this, 140, 120, 170);
  AddButtons();
  Loaded();
}

// ---- symbol ----------------------------------------------------------------------------------------

TfrmRVSymbol::TfrmRVSymbol(TComponent* AOwner, TRVAControlPanel* Panel)
    : TfrmRVDialog(AOwner, Panel, u"Symbol", Columns * CellSize + 24, Rows * CellSize + 110) {
  // The dialog is sized from the grid: 12 pixels at either side, the font row above, and the code
  // label and buttons below. Changing Columns, Rows or CellSize moves all of it along.
  AddLabel(this, 12, 10, u"&Font:", 50);
  cmbFont = AddCombo(this, 70, 10, 220);
  for (const WideString& f : ScreenFontNames()) cmbFont->Items()->Add(f);
  // IndexOf gives -1 if the font isn't installed, which leaves the combo without a selection. The
  // paint handler covers that case by naming the font itself when the text is empty.
  cmbFont->SetItemIndex(cmbFont->Items()->IndexOf(u"DejaVu Sans"));
  // The extra pixel makes room for the right and bottom lines of the last cells.
  pbChars = RVPlace<TPaintBox>(this, this, 12, 44, Columns * CellSize + 1, Rows * CellSize + 1);
  pbChars->OnPaint = [this](TObject*) {
    TCanvas* c = pbChars->Canvas();
    c->Font()->SetName(cmbFont->Text().empty() ? WideString(u"DejaVu Sans") : cmbFont->Text());
    c->Font()->SetSize(11);
    for (Integer i = 0; i < Columns * Rows; ++i) {
      const char16_t ch = CellChar(i);
      const Integer x = (i % Columns) * CellSize, y = (i / Columns) * CellSize;
      const bool chosen = ch == Chosen;
      c->Brush()->SetColor(chosen ? clHighlight : clWindow);
      c->Pen()->SetColor(clBtnShadow);
      // Each frame is one pixel larger than the cell, so neighbours share a line instead of
      // drawing a double one.
      c->Rectangle(x, y, x + CellSize + 1, y + CellSize + 1);
      c->Font()->SetColor(chosen ? clHighlightText : clWindowText);
      // A code without a character still gets its empty frame, which keeps the grid regular.
      if (ch == 0) continue;
      const WideString s(1, ch);
      // Centres the character by its measured width: one 8 pixels wide in a cell of 20 starts 6
      // pixels in.
      c->TextOut(x + (CellSize - c->TextWidth(s)) / 2, y + 3, s);
    }
  };
  pbChars->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, Integer X, Integer Y) { ChooseAt(X, Y); };
  cmbFont->OnChange = [this](TObject*) { pbChars->Invalidate(); };
  lblCode = AddLabel(this, 12, Rows * CellSize + 52, u"", 200);
  AddButtons();
  Loaded();
  // Selects the preset character by simulating a click one pixel inside its cell. This needs
  // lblCode, which ChooseAt fills in, and it takes the character's value as its code, which holds
  // where the code page agrees with Latin-1.
  ChooseAt(((Chosen - FirstChar) % Columns) * CellSize + 1, ((Chosen - FirstChar) / Columns) * CellSize + 1);
}

// Returns the character for a grid cell, or 0 if there is none. Cell i stands for code FirstChar +
// i in windows-1252; the whole table is converted once, on the first call, and kept for later
// ones.
char16_t TfrmRVSymbol::CellChar(Integer Cell) {
  static const WideString cells = [] {
    AnsiString codes;
    for (Integer i = 0; i < Columns * Rows; ++i) codes += static_cast<char>(FirstChar + i);
    WideString chars = CodePageBytesToWide(codes, "windows-1252");
    // Without the converter the codes below 128 and from 160 on are still
    // Latin-1; the others stay empty.
    if (chars.size() != codes.size()) {
      // Codes that can't be mapped get a placeholder rather than being skipped, since a shorter
      // string would shift every later cell. The test at the end of the function turns the
      // placeholder into 0.
      chars.clear();
      for (Integer i = 0; i < Columns * Rows; ++i) {
        const Integer code = FirstChar + i;
        chars += code < 128 || code >= 160 ? static_cast<char16_t>(code) : u'\uFFFD';
      }
    }
    return chars;
  }();
  if (Cell < 0 || Cell >= static_cast<Integer>(cells.size())) return 0;
  const char16_t ch = cells[static_cast<std::size_t>(Cell)];
  // The converter gives the unused codes back as the C1 controls of the
  // same value (or as the replacement character).
  return ch == u'\uFFFD' || (ch >= 0x80 && ch < 0xA0) ? 0 : ch;
}

// Turns a position in the paint box into a cell and makes its character the chosen one. Mouse
// clicks and the constructor both come through here, so the choice, the label and the highlight
// change together.
void TfrmRVSymbol::ChooseAt(Integer X, Integer Y) {
  const Integer col = X / CellSize, row = Y / CellSize;
  // The paint box is one pixel larger than the grid, so a click on its last column of pixels gives
  // col == Columns and has to be ignored.
  if (col < 0 || col >= Columns || row < 0 || row >= Rows) return;
  const Integer cell = row * Columns + col;
  const char16_t ch = CellChar(cell);
  // A click on an empty cell leaves the earlier choice in place.
  if (ch == 0) return;
  Chosen = ch;
  // The code of the cell in the code page, and the character's own where
  // they differ.
  WideString code = u"Character code: " + Str(FirstChar + cell);
  if (ch != FirstChar + cell) code += u" (U+" + UTF8Decode(AnsiString(IntToHex(ch, 4))) + u")";
  lblCode->SetCaption(code);
  pbChars->Invalidate();
}

// ---- paragraph list ----------------------------------------------------------------------------------

TfrmRVParaList::TfrmRVParaList(TComponent* AOwner, TRVAControlPanel* Panel)
    : TfrmRVDialog(AOwner, Panel, u"Paragraph List", 320, 190) {
  AddLabel(this, 12, 12, u"&Type:", 90);
  cmbType = AddCombo(this, 110, 12, 190);
  // The order follows TRVListType, to which SetLevel and GetLevel cast the index.
  FillItems(cmbType, {u"Bullet", u"1, 2, 3", u"a, b, c", u"A, B, C", u"i, ii, iii", u"I, II, III"});
  AddLabel(this, 12, 44, u"&Format:", 90);
  edFormat = AddEdit(this, 110, 44, 190);
  AddLabel(this, 12, 76, u"&Start at:", 90);
  seStart = AddNumber(this, 110, 76, 1, 9999);
  AddLabel(this, 12, 108, u"&Indent:", 90);
  seIndent = AddNumber(this, 110, 108, 0, 500);
  AddButtons();
  Loaded();
}

void TfrmRVParaList::SetLevel(const TRVListLevel& L) {
  cmbType->SetItemIndex(static_cast<Integer>(L.ListType));
  edFormat->SetText(L.FormatString);
  seStart.SetValue(L.StartFrom);
  seIndent.SetValue(L.LeftIndent);
}

// Builds a new level from the controls. The dialog has no font fields, so a bullet level keeps the
// default font of TRVListLevel, and numbered levels get a fixed one.
TRVListLevel TfrmRVParaList::GetLevel() const {
  TRVListLevel l;
  l.ListType = static_cast<TRVListType>(std::max(0, cmbType->ItemIndex()));
  l.FormatString = edFormat->Text();
  if (l.ListType != rvlstBullet) {
    l.FontName = u"Arial";
    l.FontSize = 10;
    // Without a format a numbered paragraph would have no place for its number, so the number
    // followed by a full stop is used. %0:s is where the number goes. An empty bullet text is left
    // as it is.
    if (l.FormatString.empty()) l.FormatString = u"%0:s.";
  }
  l.StartFrom = seStart.Value();
  l.LeftIndent = seIndent.Value();
  return l;
}

// ---- list gallery -----------------------------------------------------------------------------------------

std::vector<TRVListInfo> TfrmRVListGallery::Gallery() {
  // Describes one gallery entry; the function expands it into a list with a single level.
  struct TEntry {
    TRVListType Type;
    const char16_t* Format;
    const char16_t* Font;
  };
  // The order fixes the rows of the list box. GalleryNames puts "None" in front, so entry i here
  // appears in row i + 1.
  const TEntry entries[] = {{rvlstBullet, u"\u2022", u"Arial"},   {rvlstBullet, u"\u25E6", u"Arial"},
                            {rvlstBullet, u"\u25AA", u"Arial"},   {rvlstBullet, u"\u2013", u"Arial"},
                            {rvlstDecimal, u"%0:s.", u"Arial"},   {rvlstDecimal, u"%0:s)", u"Arial"},
                            {rvlstLowerAlpha, u"%0:s)", u"Arial"}, {rvlstUpperAlpha, u"%0:s.", u"Arial"},
                            {rvlstLowerRoman, u"%0:s.", u"Arial"}, {rvlstUpperRoman, u"%0:s.", u"Arial"}};
  std::vector<TRVListInfo> out;
  for (const TEntry& e : entries) {
    TRVListInfo list;
    list.StyleName = e.Type == rvlstBullet ? u"Bullets" : u"Numbering";
    TRVListLevel level;
    level.ListType = e.Type;
    level.FormatString = e.Format;
    level.FontName = e.Font;
    level.FontSize = 10;
    list.Levels.push_back(level);
    out.push_back(list);
  }
  return out;
}

// Makes the texts for the list box. Row 0 is "None" and has no counterpart in Gallery(), so code
// that looks up a selected row must subtract 1.
std::vector<WideString> TfrmRVListGallery::GalleryNames() {
  std::vector<WideString> names{u"None"};
  for (const TRVListInfo& l : Gallery()) {
    WideString sample;
    // Joins the markers for 1, 2 and 3 with two spaces, so a decimal style looks like "1.  2.
    // 3.". Levels[0] exists because Gallery() gives each list exactly one level.
    for (Integer n = 1; n <= 3; ++n) sample += (n > 1 ? u"  " : u"") + RVListMarkerText(l.Levels[0], n);
    names.push_back(sample);
  }
  return names;
}

TfrmRVListGallery::TfrmRVListGallery(TComponent* AOwner, TRVAControlPanel* Panel)
    : TfrmRVDialog(AOwner, Panel, u"Bullets and Numbering", 300, 300) {
  AddLabel(this, 12, 8, u"&Choose a list style:", 200);
  lstGallery = RVPlace<TListBox>(this, this, 12, 30, 276, 220);
  for (const WideString& n : GalleryNames()) lstGallery->Items()->Add(n);
  // Row 1 is the first bullet style; row 0 would preselect "None".
  lstGallery->SetItemIndex(1);
  // Setting the modal result closes the dialog just as the OK button does.
  lstGallery->OnDblClick = [this](TObject*) { SetModalResult(mrOk); };
  AddButtons();
  Loaded();
}

// ---- hyperlinks ------------------------------------------------------------------------------------------

TfrmRVHypProp::TfrmRVHypProp(TComponent* AOwner, TRVAControlPanel* Panel)
    : TfrmRVDialog(AOwner, Panel, u"Hyperlink Properties", 380, 250) {
  AddLabel(this, 12, 12, u"&Target:", 90);
  edTarget = AddEdit(this, 110, 12, 256);
  TGroupBox* g = AddGroup(8, 46, 364, 150, u" Colors ");
  AddLabel(g, 10, 22, u"Text:", 100);
  cmbText = AddColor(g, 150, 22, 200);
  AddLabel(g, 10, 52, u"Background:", 130);
  cmbBack = AddColor(g, 150, 52, 200);
  AddLabel(g, 10, 82, u"Hover text:", 130);
  cmbHoverText = AddColor(g, 150, 82, 200);
  AddLabel(g, 10, 112, u"Hover background:", 130);
  cmbHoverBack = AddColor(g, 150, 112, 200);
  AddButtons();
  Loaded();
}

TfrmRVHyperlink::TfrmRVHyperlink(TComponent* AOwner, TRVAControlPanel* Panel)
    : TfrmRVDialog(AOwner, Panel, u"Hyperlink", 380, 130) {
  // The access key is E because T belongs to the target field below.
  AddLabel(this, 12, 12, u"T&ext:", 90);
  edText = AddEdit(this, 110, 12, 256);
  AddLabel(this, 12, 46, u"&Target:", 90);
  edTarget = AddEdit(this, 110, 46, 256);
  AddButtons();
  Loaded();
}

// ---- tables ------------------------------------------------------------------------------------------------

TfrmRVTableBack::TfrmRVTableBack(TComponent* AOwner, TRVAControlPanel* Panel)
    : TfrmRVDialog(AOwner, Panel, u"Table Background", 300, 150) {
  rbTable = AddRadio(this, 12, 12, u"&Table", 120);
  rbCells = AddRadio(this, 140, 12, u"Selected &cells", 140);
  // Both buttons sit on the form and exclude each other; checking one here means the dialog opens
  // with a definite choice.
  rbTable->SetChecked(true);
  AddLabel(this, 12, 50, u"&Color:", 60);
  cmbColor = AddColor(this, 80, 50, 200);
  AddButtons();
  Loaded();
}

TfrmRVTableBorders::TfrmRVTableBorders(TComponent* AOwner, TRVAControlPanel* Panel)
    : TfrmRVDialog(AOwner, Panel, u"Table and Cell Properties", 400, 330) {
  TGroupBox* t = AddGroup(8, 8, 384, 170, u" Table ");
  AddLabel(t, 10, 22, u"&Width (% of text):", 150);
  seWidthPercent = AddNumber(t, 170, 22, 0, 100);
  AddLabel(t, 10, 52, u"&Border width:", 150);
  seBorderWidth = AddNumber(t, 170, 52, 0, 20);
  AddLabel(t, 10, 82, u"C&ell border width:", 150);
  seCellBorderWidth = AddNumber(t, 170, 82, 0, 20);
  AddLabel(t, 10, 112, u"Cell &padding:", 150);
  sePadding = AddNumber(t, 170, 112, 0, 100);
  AddLabel(t, 240, 112, u"&Spacing:", 70);
  seSpacing = AddNumber(t, 310, 112, 0, 100);
  AddLabel(t, 10, 140, u"Border c&olor:", 150);
  cmbBorderColor = AddColor(t, 170, 140, 200);
  TGroupBox* c = AddGroup(8, 184, 384, 90, u" Cells ");
  AddLabel(c, 10, 22, u"Cell co&lor:", 150);
  cmbCellColor = AddColor(c, 170, 22, 200);
  AddLabel(c, 10, 54, u"&Vertical alignment:", 150);
  cmbVAlign = AddCombo(c, 170, 54, 200);
  // "Default" comes last in the list but is the one preselected, through index 3.
  FillItems(cmbVAlign, {u"Top", u"Middle", u"Bottom", u"Default"}, 3);
  AddButtons();
  Loaded();
}

// ---- item properties -------------------------------------------------------------------------------------

TfrmRVItemProp::TfrmRVItemProp(TComponent* AOwner, TRVAControlPanel* Panel)
    : TfrmRVDialog(AOwner, Panel, u"Item Properties", 360, 290) {
  // Both groups are kept in fields, unlike the local group boxes of the other dialogs, so they can
  // still be reached as a whole after construction.
  gbPicture = AddGroup(8, 8, 344, 140, u" Picture ");
  AddLabel(gbPicture, 10, 22, u"&Width:", 80);
  seWidth = AddNumber(gbPicture, 90, 22, 0, 9999, 70);
  AddLabel(gbPicture, 180, 22, u"&Height:", 70);
  seHeight = AddNumber(gbPicture, 250, 22, 0, 9999, 70);
  AddLabel(gbPicture, 10, 56, u"&Text:", 80);
  edAlt = AddEdit(gbPicture, 90, 56, 230);
  AddLabel(gbPicture, 10, 90, u"&Alignment:", 80);
  cmbVAlign = AddCombo(gbPicture, 90, 90, 230);
  FillItems(cmbVAlign, {u"Baseline", u"Middle", u"Top", u"Bottom", u"Absolute middle", u"Left", u"Right"});
  gbBreak = AddGroup(8, 154, 344, 86, u" Line ");
  AddLabel(gbBreak, 10, 22, u"&Width:", 80);
  seBreakWidth = AddNumber(gbBreak, 90, 22, 1, 50, 70);
  AddLabel(gbBreak, 10, 54, u"&Color:", 80);
  cmbBreakColor = AddColor(gbBreak, 90, 54, 230);
  AddButtons();
  Loaded();
}

// ---- fill colour -------------------------------------------------------------------------------------------

TfrmRVFillColor::TfrmRVFillColor(TComponent* AOwner, TRVAControlPanel* Panel)
    : TfrmRVDialog(AOwner, Panel, u"Fill Color", 300, 140) {
  AddLabel(this, 12, 12, u"&Apply to:", 80);
  cmbApplyTo = AddCombo(this, 100, 12, 180);
  FillItems(cmbApplyTo, {u"Text", u"Paragraph", u"Cells", u"Table"});
  AddLabel(this, 12, 46, u"&Color:", 80);
  cmbColor = AddColor(this, 100, 46, 180);
  AddButtons();
  Loaded();
}

// ---- font ----------------------------------------------------------------------------------------------------

TfrmRVFont::TfrmRVFont(TComponent* AOwner, TRVAControlPanel* Panel, bool AExtended)
    : TfrmRVDialog(AOwner, Panel, u"Font", 420, AExtended ? 360 : 300), Extended(AExtended) {
  // The base is constructed before the Extended field is set, which is why the height is worked
  // out from the parameter. Extended mode adds two rows of 32 pixels, and the form grows by 60 to
  // hold them.
  AddLabel(this, 12, 8, u"&Font:", 200);
  // Name and size accept typed text, so a font that isn't installed or a size such as 13 can still
  // be shown and returned.
  cmbName = AddCombo(this, 12, 28, 250, false);
  for (const WideString& f : ScreenFontNames()) cmbName->Items()->Add(f);
  AddLabel(this, 280, 8, u"&Size:", 100);
  cmbSize = AddCombo(this, 280, 28, 120, false);
  // Index 2 preselects size 10.
  FillItems(cmbSize, {u"8", u"9", u"10", u"11", u"12", u"14", u"16", u"18", u"20", u"22", u"24", u"26", u"28",
                      u"36", u"48", u"72"}, 2);
  TGroupBox* g = AddGroup(8, 62, 404, 80, u" Effects ");
  cbBold = AddCheck(g, 10, 20, u"&Bold", 90);
  cbItalic = AddCheck(g, 105, 20, u"&Italic", 90);
  cbUnderline = AddCheck(g, 200, 20, u"&Underline", 100);
  cbStrikeOut = AddCheck(g, 305, 20, u"Stri&ke out", 95);
  // The overline box, the background colour and the position combo are created only in extended
  // mode. SetFont and GetFont make the same test before they touch them, and new code must do so
  // too.
  if (Extended) cbOverline = AddCheck(g, 10, 48, u"&Overline", 100);
  AddLabel(this, 12, 150, u"&Color:", 100);
  cmbColor = AddColor(this, 120, 150, 180);
  Integer y = 182;
  if (Extended) {
    AddLabel(this, 12, y, u"&Background:", 100);
    cmbBackColor = AddColor(this, 120, y, 180);
    y += 32;
    AddLabel(this, 12, y, u"&Position:", 100);
    cmbVShift = AddCombo(this, 120, y, 180);
    FillItems(cmbVShift, {u"Normal", u"Superscript", u"Subscript"});
    y += 32;
  }
  pbSample = RVPlace<TPaintBox>(this, this, 12, y, 396, 46);
  // Reads the controls through GetFont at every paint, so the sample follows the same fallbacks as
  // the final result, such as size 8 for an unreadable number.
  pbSample->OnPaint = [this](TObject*) {
    TFontInfo f;
    GetFont(f);
    TCanvas* c = pbSample->Canvas();
    c->Brush()->SetColor(f.BackColor == rvclNone ? clWindow : f.BackColor);
    c->Pen()->SetColor(clBtnShadow);
    c->Rectangle(0, 0, pbSample->Width(), pbSample->Height());
    c->Font()->SetName(f.FontName);
    c->Font()->SetSize(f.Size);
    c->Font()->SetStyle(f.Style);
    c->Font()->SetColor(f.Color == rvclNone ? clWindowText : f.Color);
    c->TextOut(8, 8, u"AaBbYyZz");
  };
  // One handler serves the four style boxes and the three combos. It only asks for a repaint; the
  // new values are picked up when the sample is drawn.
  auto repaint = [this](TObject*) { pbSample->Invalidate(); };
  for (TCheckBox* cb : {cbBold, cbItalic, cbUnderline, cbStrikeOut}) cb->OnClick = repaint;
  cmbName->OnChange = cmbSize->OnChange = cmbColor->OnChange = repaint;
  AddButtons();
  Loaded();
}

void TfrmRVFont::SetFont(const TFontInfo& F) {
  cmbName->SetText(F.FontName);
  cmbSize->SetText(Str(F.Size));
  cbBold->SetChecked(F.Style.Contains(fsBold));
  cbItalic->SetChecked(F.Style.Contains(fsItalic));
  cbUnderline->SetChecked(F.Style.Contains(fsUnderline));
  cbStrikeOut->SetChecked(F.Style.Contains(fsStrikeOut));
  cmbColor->SetChosenColor(F.Color);
  if (Extended) {
    cbOverline->SetChecked(F.Overline);
    cmbBackColor->SetChosenColor(F.BackColor);
    // Only the direction of the shift is shown. A shift of 30 appears as Superscript, and GetFont
    // returns it as 50.
    cmbVShift->SetItemIndex(F.VShift > 0 ? 1 : F.VShift < 0 ? 2 : 0);
  }
}

// Updates F in place. An empty name keeps the font F already has, and in the plain dialog the
// overline, background and shift of F stay as they were.
void TfrmRVFont::GetFont(TFontInfo& F) const {
  if (!cmbName->Text().empty()) F.FontName = cmbName->Text();
  // A size that is not a number counts as 8.
  F.Size = StrToIntDef(UTF8Encode(cmbSize->Text()), 8);
  // Zero and negative sizes parse as numbers, so they get past the default above and need their
  // own check.
  if (F.Size <= 0) F.Size = 8;
  // Clears a style as well as setting it, because F may arrive with styles that the user has just
  // unchecked.
  auto set = [&](TFontStyle S, bool On) {
    if (On) F.Style.Include(S);
    else F.Style.Exclude(S);
  };
  set(fsBold, cbBold->Checked());
  set(fsItalic, cbItalic->Checked());
  set(fsUnderline, cbUnderline->Checked());
  set(fsStrikeOut, cbStrikeOut->Checked());
  // Text needs a visible colour, so "none" becomes black; the background further down keeps "none"
  // as a valid choice.
  F.Color = cmbColor->ChosenColor() == rvclNone ? rvclBlack : cmbColor->ChosenColor();
  if (Extended) {
    F.Overline = cbOverline->Checked();
    F.BackColor = cmbBackColor->ChosenColor();
    F.VShift = cmbVShift->ItemIndex() == 1 ? 50 : cmbVShift->ItemIndex() == 2 ? -50 : 0;
  }
}

// ---- paragraph --------------------------------------------------------------------------------------------------

TfrmRVPara::TfrmRVPara(TComponent* AOwner, TRVAControlPanel* Panel)
    : TfrmRVDialog(AOwner, Panel, u"Paragraph", 420, 330) {
  AddLabel(this, 12, 12, u"&Alignment:", 110);
  cmbAlignment = AddCombo(this, 130, 12, 150);
  // The index is cast to TRVAlignment, so this order must match the enum.
  FillItems(cmbAlignment, {u"Left", u"Right", u"Center", u"Justify"});
  TGroupBox* g = AddGroup(8, 44, 404, 100, u" Indents and Spacing (pixels) ");
  AddLabel(g, 10, 22, u"&Left:", 60);
  seLeft = AddNumber(g, 70, 22, 0, 1000);
  AddLabel(g, 140, 22, u"&Right:", 60);
  seRight = AddNumber(g, 200, 22, 0, 1000);
  AddLabel(g, 270, 22, u"&First line:", 70);
  // The only field here with a negative range: a value below 0 starts the first line to the left
  // of the others. It opens at 0, not at its minimum.
  seFirst = AddNumber(g, 340, 22, -1000, 1000);
  AddLabel(g, 10, 58, u"&Before:", 60);
  seBefore = AddNumber(g, 70, 58, 0, 1000);
  AddLabel(g, 140, 58, u"Af&ter:", 60);
  seAfter = AddNumber(g, 200, 58, 0, 1000);
  AddLabel(this, 12, 156, u"Line &spacing:", 110);
  cmbLineSpacing = AddCombo(this, 130, 156, 150);
  FillItems(cmbLineSpacing, {u"Single", u"1.5 lines", u"Double"});
  AddLabel(this, 12, 190, u"B&order:", 110);
  cmbBorder = AddCombo(this, 130, 190, 150);
  FillItems(cmbBorder, {u"None", u"Single", u"Double", u"Triple", u"Thick inside", u"Thick outside"});
  AddLabel(this, 12, 224, u"Bac&kground:", 110);
  cmbBack = AddColor(this, 130, 224, 150);
  AddButtons();
  Loaded();
}

void TfrmRVPara::SetPara(const TParaInfo& P) {
  cmbAlignment->SetItemIndex(static_cast<Integer>(P.Alignment));
  seLeft.SetValue(P.LeftIndent);
  seRight.SetValue(P.RightIndent);
  seFirst.SetValue(P.FirstIndent);
  seBefore.SetValue(P.SpaceBefore);
  seAfter.SetValue(P.SpaceAfter);
  // The larger limit is tested first, since 200 would pass the test for 150 too. A spacing of 170
  // percent shows as "1.5 lines"; anything below 150, or a spacing that isn't a percentage, shows
  // as "Single".
  cmbLineSpacing->SetItemIndex(P.LineSpacingType == rvlsPercent && P.LineSpacing >= 200   ? 2
                               : P.LineSpacingType == rvlsPercent && P.LineSpacing >= 150 ? 1
                                                                                          : 0);
  cmbBorder->SetItemIndex(static_cast<Integer>(P.Border.Style));
  cmbBack->SetChosenColor(P.Background.Color);
}

// Writes into an existing TParaInfo. Of the border only the style is replaced and of the
// background only the colour, so their other members survive the dialog.
void TfrmRVPara::GetPara(TParaInfo& P) const {
  P.Alignment = static_cast<TRVAlignment>(std::max(0, cmbAlignment->ItemIndex()));
  P.LeftIndent = seLeft.Value();
  P.RightIndent = seRight.Value();
  P.FirstIndent = seFirst.Value();
  P.SpaceBefore = seBefore.Value();
  P.SpaceAfter = seAfter.Value();
  // Type and value are set together. The result is a percentage whatever type came in, and an
  // earlier 170 returns as 150.
  P.LineSpacingType = rvlsPercent;
  P.LineSpacing = cmbLineSpacing->ItemIndex() == 2 ? 200 : cmbLineSpacing->ItemIndex() == 1 ? 150 : 100;
  P.Border.Style = static_cast<TRVBorderStyle>(std::max(0, cmbBorder->ItemIndex()));
  P.Background.Color = cmbBack->ChosenColor();
}

// ---- split, integer, insert table ------------------------------------------------------------------------------

TfrmRVSplit::TfrmRVSplit(TComponent* AOwner, TRVAControlPanel* Panel)
    : TfrmRVDialog(AOwner, Panel, u"Split Cells", 280, 130) {
  AddLabel(this, 12, 12, u"Number of &rows:", 140);
  seRows = AddNumber(this, 170, 12, 1, 100);
  AddLabel(this, 12, 46, u"Number of &columns:", 140);
  seCols = AddNumber(this, 170, 46, 1, 100);
  AddButtons();
  Loaded();
}

TfrmRVInteger::TfrmRVInteger(TComponent* AOwner, TRVAControlPanel* Panel, const WideString& Caption,
                             const WideString& Label, Integer Min, Integer Max)
    : TfrmRVDialog(AOwner, Panel, Caption, 280, 100) {
  // Caption, label and limits come from the caller. The limits go through AddNumber, so they must
  // fit in 16 bits, and the field opens at Min if that is positive and otherwise at 0.
  lblValue = AddLabel(this, 12, 14, Label, 140);
  seValue = AddNumber(this, 170, 14, Min, Max);
  AddButtons();
  Loaded();
}

TfrmRVInsertTable::TfrmRVInsertTable(TComponent* AOwner, TRVAControlPanel* Panel)
    : TfrmRVDialog(AOwner, Panel, u"Insert Table", 300, 200) {
  TGroupBox* g = AddGroup(8, 8, 284, 140, u" Table Size ");
  AddLabel(g, 10, 22, u"Number of &columns:", 160);
  // Until a caller sets other values, the fields open at their minimum: one column, one row, and 0
  // for both width and border.
  seCols = AddNumber(g, 190, 22, 1, 100);
  AddLabel(g, 10, 52, u"Number of &rows:", 160);
  seRows = AddNumber(g, 190, 52, 1, 1000);
  AddLabel(g, 10, 82, u"&Width (% of text):", 160);
  seWidth = AddNumber(g, 190, 82, 0, 100);
  AddLabel(g, 10, 112, u"&Border width:", 160);
  seBorder = AddNumber(g, 190, 112, 0, 20);
  AddButtons();
  Loaded();
}

// ---- find and replace -------------------------------------------------------------------------------------------

TfrmRVFind::TfrmRVFind(TComponent* AOwner, TRVAControlPanel* Panel, bool Replace)
    : TfrmRVDialog(AOwner, Panel, Replace ? u"Replace" : u"Find", 420, Replace ? 200 : 170), ReplaceMode(Replace) {
  // The replace field and its two buttons exist only when Replace is true; in find mode there are
  // no such controls to use.
  AddLabel(this, 12, 12, u"Fi&nd what:", 90);
  edFind = AddEdit(this, 100, 12, 210);
  Integer y = 44;
  if (Replace) {
    AddLabel(this, 12, y, u"Re&place with:", 90);
    edReplace = AddEdit(this, 100, y, 210);
    // Moves the options down by one row, so both modes share the layout code that follows.
    y += 34;
  }
  cbMatchCase = AddCheck(this, 12, y, u"Match &case", 140);
  cbWholeWord = AddCheck(this, 12, y + 26, u"Match &whole word only", 180);
  // Starts at 200, just right of the whole-word box, which ends at 192. As the parent of the two
  // radio buttons it also makes them one set.
  TGroupBox* g = AddGroup(200, y - 4, 110, 60, u" Direction ");
  // "Down" and its circle need 54 of the group's 110 pixels.
  rbUp = AddRadio(g, 8, 18, u"&Up", 42);
  rbDown = AddRadio(g, 52, 18, u"&Down", 54);
  rbDown->SetChecked(true);
  lblResult = AddLabel(this, 12, y + 60, u"", 300);
  btnFindNext = AddButton(this, 320, 10, 90, u"&Find Next");
  // Enter searches again instead of closing: the button has no modal result, so the window stays
  // open between searches. That is also why this dialog doesn't use AddButtons with its OK button.
  btnFindNext->SetDefault(true);
  btnFindNext->OnClick = [this](TObject* S) {
    // The event is tested at the time of the click, so it can be attached after construction, and
    // a click does nothing while it is unset.
    if (OnFindNext) OnFindNext(S);
  };
  // Top of the next button in the right column. Each replace button moves it by 34, so Cancel ends
  // up at 112 in replace mode and at 44 in find mode.
  Integer by = 44;
  if (Replace) {
    btnReplace = AddButton(this, 320, by, 90, u"&Replace");
    btnReplace->OnClick = [this](TObject* S) {
      if (OnReplace) OnReplace(S);
    };
    by += 34;
    btnReplaceAll = AddButton(this, 320, by, 90, u"Replace &All");
    btnReplaceAll->OnClick = [this](TObject* S) {
      if (OnReplaceAll) OnReplaceAll(S);
    };
    by += 34;
  }
  btnCancel = AddButton(this, 320, by, 90, RVAMessage(rvam_btn_Cancel));
  btnCancel->SetModalResult(mrCancel);
  btnCancel->SetCancel(true);
  Loaded();
}
