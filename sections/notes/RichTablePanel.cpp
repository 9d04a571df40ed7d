/*
 * Builds the table page of a rich-text editor and keeps it in step with the table at the caret.
 * RefreshTablePanel copies the table's and cells' values into the controls; a user's change goes
 * the other way through ApplyChange, LoadBackground or SetBackStyle, which all edit through
 * ChangeTable. The form's Busy flag and the page's own FApplying flag keep the two directions from
 * triggering each other. Widths travel as one signed number, negative for a percentage, which the
 * number boxes translate to and from text. Build must run before anything else touches the
 * controls.
 */
#include "sections/notes/RichTablePanel.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "controls/PlixWrappers.h"
#include "controls/richactions/RVActions.h"
#include "controls/richactions/RVEditCommands.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/richview/RVData.h"
#include "platform/richview/RVEdit.h"
#include "platform/richview/RVGraphics.h"
#include "platform/richview/RVTable.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/WinApi.h"
#include "sections/notes/RichEmbeddedControls.h"
#include "sections/notes/uBaseRichEditForm.h"

namespace {

constexpr Integer RowHeight = 24;
constexpr Integer LabelWidth = 90;
constexpr Integer ControlWidth = 60;
// The two group boxes end at 468 (2 + 242 + 6 + 218), so this leaves 56 pixels below them. It is
// also the scroll range of the page, so added rows must still fit in it.
constexpr Integer ContentHeight = 524;

// The palette of the colour drop-downs, by name.
struct TPaletteEntry {
  const char16_t* Name;
  Integer Color;
};
// The low byte is red and the high one blue, as in TColor: Red is 0x0000FF, Blue 0xFF0000.
constexpr TPaletteEntry PaletteColors[] = {
    {u"Black", 0x000000},  {u"Maroon", 0x000080}, {u"Green", 0x008000},  {u"Olive", 0x008080},
    {u"Navy", 0x800000},   {u"Purple", 0x800080}, {u"Teal", 0x808000},   {u"Gray", 0x808080},
    {u"Silver", 0xC0C0C0}, {u"Red", 0x0000FF},    {u"Lime", 0x00FF00},   {u"Yellow", 0x00FFFF},
    {u"Blue", 0xFF0000},   {u"Fuchsia", 0xFF00FF}, {u"Aqua", 0xFFFF00},  {u"White", 0xFFFFFF}};

// Owner frees the item, Parent shows it. A null Click makes an entry that does nothing, as for
// separators and Cancel.
TMenuItem* AddItem(TComponent* Owner, TMenuItem* Parent, const WideString& Caption, TNotifyEvent Click) {
  auto* item = new TMenuItem(Owner);
  item->SetCaption(Caption);
  item->OnClick = std::move(Click);
  Parent->Add(item);
  return item;
}

// Halves round away from zero: 2.5 gives 3.
Integer Rounded(double Value) { return static_cast<Integer>(std::lround(Value)); }

// The value a width box stands for: minus a percentage, or pixels.
Integer StoredWidth(const TTableSpinEdit& Edit) {
  // "50 %" is stored as -50 and 120 pixels as 120. The sign marks the unit, so a pixel number
  // loses its own sign here; otherwise it would be read back as a percentage.
  return Edit.Postfix() == u"%" ? -Rounded(Edit.Value()) : std::abs(Rounded(Edit.Value()));
}

}  // namespace

// ---- the number box --------------------------------------------------------------------

TTableSpinEdit::TTableSpinEdit(TComponent* AOwner) : TEdit(AOwner) { ShowText(); }

// The percent sign wins over the word Auto, so a percentage of 0 shows as "0 %", while 0 without a
// unit shows as "Auto" in width boxes.
void TTableSpinEdit::ShowText() {
  WideString text;
  if (FPostfix == u"%")
    text = AnsiToWide(IntToStr(Rounded(FValue))) + u" %";
  else if (WidthNotation && Rounded(FValue) == 0)
    text = u"Auto";
  else
    text = AnsiToWide(IntToStr(Rounded(FValue)));
  if (Text() != text) SetText(text);
}

// Limits the value to the box's range and shows it, without calling OnValueChange. Code that fills
// the page can therefore use it without starting an edit.
void TTableSpinEdit::ShowValue(double Value) {
  FValue = std::clamp(Value, static_cast<double>(MinValue), static_cast<double>(MaxValue));
  ShowText();
}

// The reverse of StoredWidth: -50 shows as "50 %", 120 as "120". The unit has to be set first
// because ShowValue builds the text from it.
void TTableSpinEdit::ShowWidth(Integer Stored) {
  FPostfix = Stored < 0 ? u"%" : u"";
  ShowValue(std::abs(Stored));
}

void TTableSpinEdit::AcceptText(const WideString& Typed) {
  // "Auto" is the box's own word for 0, not a number to read: the current value is shown again and
  // no change is reported. Typing 0 is what asks for automatic width.
  if (Typed.find(u"Auto") != WideString::npos) {
    ShowText();
    return;
  }
  // The unit follows the typed text each time, so "50" typed over "40 %" means 50 pixels. Boxes
  // without width notation keep their unit.
  if (WidthNotation) FPostfix = Typed.find(u'%') != WideString::npos ? u"%" : u"";
  // The number is the leading digits (a sign allowed); none keeps the value.
  const WideString trimmed = Trim(Typed);
  // Scanning stops at the first character that is no digit: "12.7" gives 12 and "50 %" gives 50.
  // An empty text, a lone sign or a number too large for Integer fails the conversion below and
  // leaves the value as it was.
  std::size_t end = 0;
  if (end < trimmed.size() && (trimmed[end] == u'-' || trimmed[end] == u'+')) ++end;
  while (end < trimmed.size() && trimmed[end] >= u'0' && trimmed[end] <= u'9') ++end;
  Integer number = 0;
  if (TryStrToInt(WideToAnsi(trimmed.substr(0, end)), number)) ShowValue(number);
  else ShowText();
  // Reported even if the number stayed the same, since the unit may have changed.
  if (OnValueChange) OnValueChange(this);
}

// Counts from the last accepted value, not from text still being typed, and keeps the unit: "50 %"
// goes up to "51 %". At a limit the value stays, but the change is still reported.
void TTableSpinEdit::Step(bool Up) {
  ShowValue(FValue + (Up ? 1 : -1));
  if (OnValueChange) OnValueChange(this);
}

void TTableSpinEdit::KeyDown(Word& Key, TShiftState Shift) {
  if (Key == VK_RETURN) {
    AcceptText(Text());
    // A zero key marks the keystroke as used, so Enter or an arrow does not go on to other
    // handling.
    Key = 0;
    return;
  }
  if (Key == VK_UP || Key == VK_DOWN) {
    Step(Key == VK_UP);
    Key = 0;
    return;
  }
  TEdit::KeyDown(Key, Shift);
}

void TTableSpinEdit::DoExit() {
  TEdit::DoExit();
  // Text typed and left without Enter is taken as Enter takes it.
  const WideString typed = Text();
  // Writing the accepted value's own text shows whether the user had edited: with 3 accepted and
  // "5" typed, the box turns to "3", differs from the typed text, and "5" is then accepted. Merely
  // passing through the box changes nothing and reports nothing.
  ShowText();
  if (Text() != typed) AcceptText(typed);
}

// ---- the drop-down button ------------------------------------------------------------------

TTableDropButton::TTableDropButton(TComponent* AOwner) : TCustomControl(AOwner) {
  // The face clicks and the arrow drops down: both decided on the release.
  TControlStyle style = ControlStyle();
  // With this style left in, the base class would call Click on a release as well, even over the
  // arrow.
  style.Exclude(csClickEvents);
  SetControlStyle(style);
}

// Repaints but does not touch the table; callers that act for the user call ApplyChange
// afterwards.
void TTableDropButton::SetChosenColor(Integer Value) {
  if (FColor == Value) return;
  FColor = Value;
  Invalidate();
}

void TTableDropButton::Paint() {
  TCanvas* c = Canvas();
  const TRect r = ClientRect();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(clBtnFace);
  c->FillRect(r);
  c->Pen()->SetColor(clBtnShadow);
  c->Brush()->SetStyle(bsClear);
  c->Rectangle(r);
  // The face stops short of the arrow strip on the right, which MouseUp treats as a separate
  // target.
  const TRect face{r.Left + 3, r.Top + 3, r.Right - ArrowWidth - 2, r.Bottom - 3};
  if (ShowsColor) {
    // No colour is drawn as an empty grey box with a diagonal, to tell it from a white one.
    if (FColor == rvclNone) {
      c->Pen()->SetColor(clGray);
      c->Rectangle(face);
      c->MoveTo(face.Left, face.Bottom - 1);
      c->LineTo(face.Right - 1, face.Top);
    } else {
      c->Brush()->SetStyle(bsSolid);
      c->Brush()->SetColor(static_cast<TColor>(FColor));
      c->FillRect(face);
      c->Brush()->SetStyle(bsClear);
      c->Pen()->SetColor(Enabled() ? clBlack : clGray);
      c->Rectangle(face);
    }
  } else {
    WideString caption = Caption();
    TRect text = face;
    c->Font()->SetColor(Enabled() ? clBtnText : clGrayText);
    c->DrawText(caption, text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
  }
  // The drop-down arrow.
  c->Pen()->SetColor(Enabled() ? clBlack : clGray);
  const Integer ax = r.Right - ArrowWidth + 2, ay = (r.Top + r.Bottom) / 2 - 1;
  // Three lines, each a pixel shorter at both ends: LineTo leaves out its end point, so they are
  // 6, 4 and 2 pixels long and form a triangle pointing down.
  for (Integer i = 0; i < 3; ++i) {
    c->MoveTo(ax + i, ay + i);
    c->LineTo(ax + 6 - i, ay + i);
  }
}

void TTableDropButton::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  // The mouse stays captured during a press, so the release can lie outside the button; that
  // cancels the click.
  if (Button != mbLeft || !Enabled() || X < 0 || Y < 0 || X >= Width() || Y >= Height()) return;
  // Without a menu the arrow strip acts like the face.
  if (DropDown == nullptr || X < Width() - ArrowWidth) {
    Click();
    return;
  }
  // The menu opens at the button's lower left corner, and Popup wants screen coordinates.
  const TPoint at = ClientToScreen(TPoint{0, Height()});
  DropDown->SetPopupComponent(this);
  DropDown->Popup(at.X, at.Y);
}

// ---- the page -----------------------------------------------------------------------------------

TRichTablePanel::TRichTablePanel(TComponent* AOwner)
    : TComponent(AOwner), FForm(dynamic_cast<TBaseRichEditForm*>(AOwner)) {
  // The page uses the form throughout without testing it again, so any other owner is refused
  // here.
  if (FForm == nullptr) throw Exception("The table page belongs to a rich-text editor form");
  SetName("RichTablePanel");
  Build();
  // Has to follow Build, which fills the list of controls that this call goes through.
  SetPageEnabled(false);
  // The table width box stays usable until the first refresh. A value entered while the caret is
  // in no table goes nowhere, because ApplyChange returns then.
  tpTableWidth->SetEnabled(true);
}

// Nothing to free by hand: the controls and menus were created with the form as their owner.
TRichTablePanel::~TRichTablePanel() = default;

// Makes one row of label, box and up-down buttons. Row 2 starts at 20 + 2 * 24 = 68; the box takes
// 46 pixels and the buttons 14, together ControlWidth. Typing, keys and buttons all end in
// OnValueChange and so in ApplyChange.
TTableSpinEdit* TRichTablePanel::NewSpin(TWinControl* Parent, Integer Row, const WideString& Caption, Integer Max,
                                         const char* Name) {
  auto* label = new TLabel(FForm);
  label->SetParent(Parent);
  label->SetAutoSize(false);
  label->SetAlignment(taRightJustify);
  label->SetCaption(Caption);
  label->SetBounds(2, 20 + Row * RowHeight + 3, LabelWidth, 16);
  auto* edit = new TTableSpinEdit(FForm);
  edit->SetName(Name);
  edit->SetParent(Parent);
  edit->MaxValue = Max;
  edit->SetBounds(LabelWidth + 6, 20 + Row * RowHeight, ControlWidth - 14, 21);
  auto* buttons = new TUpDown(FForm);
  buttons->SetParent(Parent);
  buttons->SetBounds(LabelWidth + 6 + ControlWidth - 14, 20 + Row * RowHeight, 14, 21);
  buttons->OnClick = [edit](TObject*, TUDBtnType Button) { edit->Step(Button == btNext); };
  edit->Buttons = buttons;
  edit->OnValueChange = [this](TObject* Sender) { ApplyChange(Sender); };
  // Each control listed here is switched on and off by SetPageEnabled; one left out would stay
  // usable outside a table.
  FControls.push_back(label);
  FControls.push_back(edit);
  FControls.push_back(buttons);
  return edit;
}

// Makes a label and a colour button whose menu offers no colour, the palette and the dialog. Each
// entry sets the button's colour before calling ApplyChange, which reads it back from the button.
TTableDropButton* TRichTablePanel::NewColorButton(TWinControl* Parent, Integer Row, const WideString& Caption,
                                                  const char* Name) {
  auto* label = new TLabel(FForm);
  label->SetParent(Parent);
  label->SetAutoSize(false);
  label->SetAlignment(taRightJustify);
  label->SetCaption(Caption);
  label->SetBounds(2, 20 + Row * RowHeight + 3, LabelWidth, 16);
  auto* button = new TTableDropButton(FForm);
  button->SetName(Name);
  button->SetParent(Parent);
  button->SetBounds(LabelWidth + 6, 20 + Row * RowHeight, ControlWidth, 21);
  auto* menu = new TPopupMenu(FForm);
  AddItem(FForm, menu->Items(), u"Transparent", [this, button](TObject*) {
    button->SetChosenColor(rvclNone);
    ApplyChange(button);
  });
  for (const TPaletteEntry& c : PaletteColors) {
    const Integer color = c.Color;
    AddItem(FForm, menu->Items(), c.Name, [this, button, color](TObject*) {
      button->SetChosenColor(color);
      ApplyChange(button);
    });
  }
  AddItem(FForm, menu->Items(), u"Other...", [this, button](TObject*) { ColorButtonClick(button); });
  button->DropDown = menu;
  button->OnClick = [this, button](TObject*) { ColorButtonClick(button); };
  FControls.push_back(label);
  FControls.push_back(button);
  return button;
}

// Makes the background menu for the cells or for the table; Cell is captured by every handler that
// changes the document, so one set of functions serves both. The returned items are kept so that
// ShowBackStyle can tick and disable them later.
TRichTablePanel::TBackMenu TRichTablePanel::NewBackMenu(bool Cell) {
  TBackMenu m;
  m.Menu = new TPopupMenu(FForm);
  TMenuItem* root = m.Menu->Items();
  const WideString what = Cell ? u"Cell" : u"Table";
  m.Load = AddItem(FForm, root, u"Load " + what + u" Background Image...", [this, Cell](TObject*) { LoadBackground(Cell); });
  // Saving a background picture is left open: the cell entry loads again
  // and the table entry does nothing.
  m.Save = AddItem(FForm, root, u"Save " + what + u" Background Image", [this, Cell](TObject*) {
    if (Cell) LoadBackground(true);
  });
  // Sets the style back to plain colour; SetBackStyle leaves the picture itself in the table data.
  m.Clear = AddItem(FForm, root, u"Clear " + what + u" Background Image",
                    [this, Cell](TObject*) { SetBackStyle(Cell, rvbsColor); });
  AddItem(FForm, root, u"-", nullptr);
  m.Tiled = AddItem(FForm, root, u"Tiled", [this, Cell](TObject*) { SetBackStyle(Cell, rvbsTiled); });
  m.Centered = AddItem(FForm, root, u"Centered", [this, Cell](TObject*) { SetBackStyle(Cell, rvbsCentered); });
  m.Stretch = AddItem(FForm, root, u"Stretch To Fit", [this, Cell](TObject*) { SetBackStyle(Cell, rvbsStretched); });
  AddItem(FForm, root, u"-", nullptr);
  m.Cancel = AddItem(FForm, root, u"Cancel", nullptr);
  // Comes after the items are made, since it uses them without a null test. It leaves just Load
  // and Cancel enabled.
  ShowBackStyle(m, rvbsColor);
  return m;
}

void TRichTablePanel::Build() {
  TPanel* page = FForm->PanelTools_Table;
  tpContent = new TPanel(FForm);
  tpContent->SetName("tpContent");
  tpContent->SetParent(page);
  tpContent->SetBevelOuter(bvNone);
  tpContent->SetShowCaption(false);
  tpContent->SetBounds(0, 0, 158, ContentHeight);
  // The page scrolls its content with the wheel when it is shorter.
  page->OnMouseWheel = [this, page](TObject*, TShiftState, Integer Delta, TPoint, bool& Handled) {
    // A page 400 high lets the content go up to -124; a page taller than the content gives 0, so
    // nothing moves. The upper bound of 0 also keeps the limits for clamp in the right order.
    const Integer lowest = std::min(0, page->ClientHeight() - ContentHeight);
    // One wheel notch of 120 moves the content by 30 pixels.
    tpContent->SetTop(std::clamp(tpContent->Top() + Delta / 4, lowest, 0));
    Handled = true;
  };

  tpgbCell = new TGroupBox(FForm);
  tpgbCell->SetName("tpgbCell");
  tpgbCell->SetParent(tpContent);
  tpgbCell->SetCaption(u" Cell ");
  // Room for nine rows: eight made here and the background row 8 added further down.
  tpgbCell->SetBounds(0, 2, 158, 20 + 9 * RowHeight + 6);
  tpCellBorderColor = NewColorButton(tpgbCell, 0, u"Bdr Color", "tpCellBorderColor");
  tpCellHeight = NewSpin(tpgbCell, 1, u"Cell Height", 2000, "tpCellHeight");
  tpCellWidth = NewSpin(tpgbCell, 2, u"Cell Width", 65000, "tpCellWidth");
  tpCellBorderWidth = NewSpin(tpgbCell, 3, u"Bdr Width", 2000, "tpCellBorderWidth");
  tpCellPadding = NewSpin(tpgbCell, 4, u"Padding", 2000, "tpCellPadding");
  tpCellHSpacing = NewSpin(tpgbCell, 5, u"Spacing H", 2000, "tpCellHSpacing");
  tpCellVSpacing = NewSpin(tpgbCell, 6, u"Spacing V", 2000, "tpCellVSpacing");
  tpCellColor = NewColorButton(tpgbCell, 7, u"Cell Color", "tpCellColor");
  // These two and the table width accept percentages and show 0 as "Auto"; the other boxes hold
  // plain numbers.
  tpCellHeight->WidthNotation = tpCellWidth->WidthNotation = true;

  tpgbTable = new TGroupBox(FForm);
  tpgbTable->SetName("tpgbTable");
  tpgbTable->SetParent(tpContent);
  tpgbTable->SetCaption(u" Table ");
  // Placed from the cell box's bottom edge, so the cell box must have its bounds already.
  tpgbTable->SetBounds(0, tpgbCell->Top() + tpgbCell->Height() + 6, 158, 20 + 8 * RowHeight + 6);
  tpTableWidth = NewSpin(tpgbTable, 0, u"Tbl Width", 65000, "tpTableWidth");
  tpTableWidth->WidthNotation = true;
  tpTableWidth->ShowValue(100);
  tpTableWidth->SetHint(u"Enter 0 for Automatic Width|Enter 0 for Automatic Width, or type in percentage, or number "
                        u"of pixels");
  tpTableBorderWidth = NewSpin(tpgbTable, 1, u"Bdr Width", 2000, "tpTableBorderWidth");
  tpTableHSpacing = NewSpin(tpgbTable, 2, u"Spacing H", 2000, "tpTableHSpacing");
  tpTableVSpacing = NewSpin(tpgbTable, 3, u"Spacing V", 2000, "tpTableVSpacing");
  tpTableProperties = new TButton(FForm);
  tpTableProperties->SetName("tpTableProperties");
  tpTableProperties->SetParent(tpgbTable);
  tpTableProperties->SetCaption(u"Properties...");
  tpTableProperties->SetBounds(LabelWidth + 6 - 30, 20 + 4 * RowHeight, ControlWidth + 30, 22);
  tpTableProperties->OnClick = [this](TObject*) {
    if (FForm->RVActions) FForm->RVActions->Action(rvcTableProperties)->Execute();
    // The action may have changed the table, so its values are read again.
    RefreshTablePanel();
  };
  FControls.push_back(tpTableProperties);
  tpTableBorderColor = NewColorButton(tpgbTable, 5, u"Bdr Color", "tpTableBorderColor");
  tpTableColor = NewColorButton(tpgbTable, 6, u"Tbl Color", "tpTableColor");

  // Unlike the colour buttons, the face loads a picture at once and shows a caption; the menu is
  // attached by the code after the call.
  auto backButton = [this](TWinControl* Parent, Integer Row, bool Cell, const char* Name) {
    auto* label = new TLabel(FForm);
    label->SetParent(Parent);
    label->SetAutoSize(false);
    label->SetAlignment(taRightJustify);
    label->SetCaption(u"Back Img");
    label->SetBounds(2, 20 + Row * RowHeight + 3, LabelWidth, 16);
    auto* button = new TTableDropButton(FForm);
    button->SetName(Name);
    button->SetParent(Parent);
    button->ShowsColor = false;
    button->SetCaption(u"Load...");
    button->SetHint(Cell ? u"Load Cell Background Image..." : u"Load Table Background Image...");
    button->SetBounds(LabelWidth + 6, 20 + Row * RowHeight, ControlWidth, 21);
    button->OnClick = [this, Cell](TObject*) { LoadBackground(Cell); };
    FControls.push_back(label);
    FControls.push_back(button);
    return button;
  };
  CellBack = NewBackMenu(true);
  TableBack = NewBackMenu(false);
  tpCellBackImg = backButton(tpgbCell, 8, true, "tpCellBackImg");
  tpCellBackImg->DropDown = CellBack.Menu;
  tpTableBackImg = backButton(tpgbTable, 7, false, "tpTableBackImg");
  tpTableBackImg->DropDown = TableBack.Menu;
  FControls.push_back(tpgbCell);
  FControls.push_back(tpgbTable);

  tpOpenPicture = new TOpenDialog(FForm);
  tpOpenPicture->SetName("tpOpenPicture");
  tpOpenPicture->SetTitle(u"Open Image As Cell Background");
  tpOpenPicture->SetFilter(u"Pictures (*.png;*.jpg;*.jpeg;*.gif;*.bmp;*.ico)|*.png;*.jpg;*.jpeg;*.gif;*.bmp;*.ico|"
                           u"All Files (*.*)|*.*");
  tpOpenPicture->SetOptions({ofHideReadOnly, ofPathMustExist, ofFileMustExist, ofEnableSizing});
}

void TRichTablePanel::SetPageEnabled(bool Value) {
  for (TControl* c : FControls) c->SetEnabled(Value);
}

// A style that is none of the three leaves them all unticked. With plain colour there is no
// picture in use, so every entry that works on one is disabled.
void TRichTablePanel::ShowBackStyle(TBackMenu& Menu, Integer Style) {
  Menu.Tiled->SetChecked(Style == rvbsTiled);
  Menu.Stretch->SetChecked(Style == rvbsStretched);
  Menu.Centered->SetChecked(Style == rvbsCentered);
  const bool some = Style != rvbsColor;
  for (TMenuItem* item : {Menu.Save, Menu.Clear, Menu.Tiled, Menu.Centered, Menu.Stretch}) item->SetEnabled(some);
}

void TRichTablePanel::ColorButtonClick(TTableDropButton* Button) {
  TColorDialog* dialog = dm != nullptr ? dm->cd : nullptr;
  // Without the data module's shared dialog, a temporary one is made and freed on return.
  std::unique_ptr<TColorDialog> own;
  if (dialog == nullptr) {
    own = std::make_unique<TColorDialog>(nullptr);
    dialog = own.get();
  }
  // The value for no colour is not a real colour, so the dialog starts at white instead.
  dialog->SetColor(Button->ChosenColor() == rvclNone ? clWhite : static_cast<TColor>(Button->ChosenColor()));
  if (!dialog->Execute()) return;
  Button->SetChosenColor(static_cast<Integer>(dialog->Color()));
  ApplyChange(Button);
}

void TRichTablePanel::RefreshTablePanel() {
  // While ChangeTable is at work the document is being replaced, so its values are not read;
  // callers refresh afterwards.
  if (FApplying) return;
  TCustomRichViewEdit& e = *FForm->rve;
  Integer item = -1, row = -1, col = -1;
  if (!e.GetCurrentTable(item, row, col)) {
    SetPageEnabled(false);
    return;
  }
  // The earlier state is put back at the end rather than cleared, because a caller may have set
  // Busy itself. While it is set, ApplyChange ignores whatever the filling of the controls
  // triggers.
  const bool was = FForm->Busy;
  FForm->Busy = true;
  const TRVTableItemInfo& t = *e.RVData().GetItem(item).Table;
  tpTableWidth->ShowWidth(t.BestWidth);
  tpTableBorderWidth->ShowValue(t.BorderWidth);
  tpCellBorderWidth->ShowValue(t.CellBorderWidth);
  tpCellPadding->ShowValue(t.CellPadding);
  tpCellVSpacing->ShowValue(t.CellVSpacing);
  tpCellHSpacing->ShowValue(t.CellHSpacing);
  tpTableVSpacing->ShowValue(t.BorderVSpacing);
  tpTableHSpacing->ShowValue(t.BorderHSpacing);
  tpTableColor->SetChosenColor(t.Color);
  tpTableBorderColor->SetChosenColor(t.BorderColor);
  tpCellBorderColor->SetChosenColor(t.CellBorderColor);
  ShowBackStyle(TableBack, t.BackgroundStyle);
  Integer r0 = row, c0 = col, rows = 1, cols = 1;
  e.GetSelectedCells(r0, c0, rows, cols);
  // (A caret in a table nested in a cell gives the inner table's cell.)
  const bool inGrid = row >= 0 && col >= 0 && row < t.RowCount() && col < t.ColCount();
  // Width and height are shown for a single cell inside the grid; the pointer is null for a wider
  // selection or an empty grid place.
  const TRVTableCellData* edited = rows * cols == 1 && inGrid ? t.Cells(row, col) : nullptr;
  if (edited != nullptr) {
    tpCellColor->SetChosenColor(edited->Color);
    tpCellWidth->ShowWidth(edited->BestWidth);
    tpCellHeight->ShowWidth(edited->BestHeight);
    ShowBackStyle(CellBack, edited->BackgroundStyle);
  } else {
    // For a range, the last existing cell gives colour and background style: with rows 1 to 2 and
    // columns 0 to 1 selected that is cell (2, 1), if present. The width and height boxes keep
    // what they showed before.
    const TRVTableCellData* last = nullptr;
    for (Integer r = r0; r < r0 + rows; ++r)
      for (Integer c = c0; c < c0 + cols; ++c)
        if (r < t.RowCount() && c < t.ColCount())
          if (const TRVTableCellData* cell = t.Cells(r, c)) last = cell;
    tpCellColor->SetChosenColor(last != nullptr ? last->Color : rvclBlack);
    ShowBackStyle(CellBack, last != nullptr ? last->BackgroundStyle : rvbsColor);
  }
  FForm->Busy = was;
  SetPageEnabled(true);
}

// Runs Change on the table at the caret, then restores the selection and tells the form. Without a
// table it does nothing. The position and selected range are read beforehand because the edit
// replaces the document's contents.
void TRichTablePanel::ChangeTable(const std::function<void(TRVTableItemInfo& Table, Integer Row, Integer Col,
                                                           Integer Rows, Integer Cols)>& Change) {
  TCustomRichViewEdit& e = *FForm->rve;
  Integer item = -1, row = -1, col = -1;
  if (!e.GetCurrentTable(item, row, col)) return;
  Integer r0 = row, c0 = col, rows = 1, cols = 1;
  e.GetSelectedCells(r0, c0, rows, cols);
  {
    const bool was = FForm->Busy;
    FForm->Busy = true;
    FApplying = true;
    try {
      RVEChangeTable(e, Change);
    } catch (...) {
      // Both flags must be reset when the change fails; otherwise refreshes and edits from this
      // page would be ignored from then on.
      FApplying = false;
      FForm->Busy = was;
      throw;
    }
    // The caret goes back where the change found it.
    if (rows * cols == 1)
      e.SelectTableCells(item, row, col, 1, 1);
    else
      e.SelectTableCells(item, r0, c0, rows, cols);
    // The flags drop after the selection is back, so a refresh caused by moving it is still
    // ignored.
    FApplying = false;
    FForm->Busy = was;
  }
  // The document was read back whole: its controls are new ones.
  WireEmbeddedControls(*FForm);
  // Called with the flags already reset, so the form can react to the edit, including by
  // refreshing this page.
  FForm->rveChange(&e);
}

// Finds the changed property by comparing Control with the page's controls and writes that one
// alone, so values shown for a mixed selection do not spread to the other properties.
void TRichTablePanel::ApplyChange(TObject* Control) {
  if (FForm->Busy) return;
  Integer item = -1, row = -1, col = -1;
  if (!FForm->rve->GetCurrentTable(item, row, col)) return;
  ChangeTable([&](TRVTableItemInfo& T, Integer R, Integer C, Integer Rows, Integer Cols) {
    if (Control == tpTableWidth) T.BestWidth = StoredWidth(*tpTableWidth);
    else if (Control == tpTableBorderWidth) T.BorderWidth = Rounded(tpTableBorderWidth->Value());
    else if (Control == tpCellBorderWidth) T.CellBorderWidth = Rounded(tpCellBorderWidth->Value());
    else if (Control == tpCellPadding) T.CellPadding = Rounded(tpCellPadding->Value());
    else if (Control == tpCellVSpacing) T.CellVSpacing = Rounded(tpCellVSpacing->Value());
    else if (Control == tpCellHSpacing) T.CellHSpacing = Rounded(tpCellHSpacing->Value());
    else if (Control == tpTableVSpacing) T.BorderVSpacing = Rounded(tpTableVSpacing->Value());
    else if (Control == tpTableHSpacing) T.BorderHSpacing = Rounded(tpTableHSpacing->Value());
    else if (Control == tpTableColor) {
      T.Color = tpTableColor->ChosenColor();
      // Choosing a colour also ends the use of a background picture; the same holds for cells
      // below.
      T.BackgroundStyle = rvbsColor;
    } else if (Control == tpTableBorderColor) T.BorderColor = tpTableBorderColor->ChosenColor();
    // Runs for table controls too, but no test inside matches them, so the cells stay as they are.
    for (Integer r = R; r < R + Rows; ++r)
      for (Integer c = C; c < C + Cols; ++c) {
        // The range can reach past this table's grid, as with a caret in a nested table, and a
        // place in the grid can be empty; both are skipped.
        TRVTableCellData* cell = r < T.RowCount() && c < T.ColCount() ? T.Cells(r, c) : nullptr;
        if (cell == nullptr) continue;
        if (Control == tpCellBorderColor) cell->BorderColor = tpCellBorderColor->ChosenColor();
        else if (Control == tpCellColor) {
          cell->Color = tpCellColor->ChosenColor();
          cell->BackgroundStyle = rvbsColor;
        } else if (Control == tpCellWidth) cell->BestWidth = StoredWidth(*tpCellWidth);
        else if (Control == tpCellHeight) cell->BestHeight = StoredWidth(*tpCellHeight);
      }
  });
}

void TRichTablePanel::LoadBackground(bool Cell) {
  Integer item = -1, row = -1, col = -1;
  if (!FForm->rve->GetCurrentTable(item, row, col)) return;
  // The remembered folder is used for the first opening; after that the dialog already has one.
  if (tpOpenPicture->InitialDir().empty() && dm != nullptr)
    tpOpenPicture->SetInitialDir(dm->Settings.LastOpenPicturePath);
  if (tpOpenPicture->Execute()) {
    const AnsiString file = UTF8Encode(tpOpenPicture->FileName());
    const WideString folder = UTF8Decode(ExtractFilePath(file));
    tpOpenPicture->SetInitialDir(folder);
    if (dm != nullptr) dm->Settings.LastOpenPicturePath = folder;
    if (std::filesystem::is_regular_file(std::string(file))) {
      // The clone outlives the TPicture, which is gone at the end of the try block. It stays null
      // when the file gave no graphic, and then the table is not changed.
      std::unique_ptr<TGraphic> copy;
      try {
        TPicture picture;
        picture.LoadFromFile(file);
        if (picture.Graphic() != nullptr) copy = RVCloneGraphic(*picture.Graphic());
      } catch (const std::exception& e) {
        // The error is shown to the user and the table stays unchanged; the chosen folder has
        // already been remembered.
        Application->HandleException(e);
        return;
      }
      if (copy) {
        const TGraphic& source = *copy;
        ChangeTable([&](TRVTableItemInfo& T, Integer R, Integer C, Integer Rows, Integer Cols) {
          auto take = [&](std::unique_ptr<TGraphic>& Image, TRVItemBackgroundStyle& Style) {
            // Each cell owns its picture, so every target gets a clone of its own.
            Image = RVCloneGraphic(source);
            // Under plain colour the picture would not show, so it starts tiled; a centred or
            // stretched background keeps its style.
            if (Style == rvbsColor) Style = rvbsTiled;
          };
          if (!Cell) {
            take(T.BackgroundImage, T.BackgroundStyle);
            return;
          }
          for (Integer r = R; r < R + Rows; ++r)
            for (Integer c = C; c < C + Cols; ++c)
              if (TRVTableCellData* cell = r < T.RowCount() && c < T.ColCount() ? T.Cells(r, c) : nullptr)
                take(cell->BackgroundImage, cell->BackgroundStyle);
        });
      }
    }
  }
  // Updates the menu ticks for the new style; also reached when the dialog was cancelled.
  RefreshTablePanel();
}

// Sets the style of the whole table, or of each existing cell in the selection, and leaves colours
// and pictures alone.
void TRichTablePanel::SetBackStyle(bool Cell, Integer Style) {
  ChangeTable([&](TRVTableItemInfo& T, Integer R, Integer C, Integer Rows, Integer Cols) {
    const auto style = static_cast<TRVItemBackgroundStyle>(Style);
    if (!Cell) {
      T.BackgroundStyle = style;
      return;
    }
    for (Integer r = R; r < R + Rows; ++r)
      for (Integer c = C; c < C + Cols; ++c)
        if (TRVTableCellData* cell = r < T.RowCount() && c < T.ColCount() ? T.Cells(r, c) : nullptr)
          cell->BackgroundStyle = style;
  });
  // ChangeTable blocks refreshes while it edits, so the menus are brought up to date here.
  RefreshTablePanel();
}
