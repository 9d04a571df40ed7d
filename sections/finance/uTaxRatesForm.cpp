/*
 * Edits the list of tax rates kept as text lines in the data folder. The constructor reads the
 * lines, and LoadTaxRates, which must run before the dialog is shown, turns each readable one into
 * a tree node with its own row record. Editing, adding, moving and deleting change only the tree
 * and its records. Saving walks the tree in its current order, rebuilds the lines and writes them,
 * while cancelling drops the changes.
 */
#include "sections/finance/uTaxRatesForm.h"

#include <memory>

#include "controls/FormPlace.h"
#include "controls/PlixControls.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_shell.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "sections/finance/TaxRates.h"
#include "shell/ShellCommandWindows.h"

namespace {

constexpr Integer TaxRightAdd = 64, TaxRightEdit = 65, TaxRightDelete = 66;

// Without a data module no right is held, so the buttons that depend on rights stay hidden.
bool TaxHoldsRight(Integer Right) { return dm != nullptr && dm->SignInState().HasRight(Right); }

TButton* TaxButton(TTaxRatesForm* Form, const char* Name, const char16_t* Caption, const char16_t* Hint,
                   Integer Left, Integer Top) {
  // The vertical position decides the width: the list buttons at 316 are 61 wide, the dialog
  // buttons at 362 are 88.
  auto* button = Place<TButton>(Form, Form, Left, Top, Top > 340 ? 88 : 61, 26);
  button->SetName(Name);
  button->SetCaption(Caption);
  if (Hint != nullptr) {
    button->SetHint(Hint);
    button->SetShowHint(true);
  }
  return button;
}

// A rate as the user types it: every "%" out, trimmed, read as a stored
// line's rate is read.
Integer TaxTypedRate(const WideString& Text) {
  // The text is turned into a line with an empty name, so typed and stored rates go through one
  // parser: "7.5 %" becomes "=7.5". A text that cannot be read gives a rate of 0.
  TTaxRate rate;
  return ReadTaxRateLine(u"=" + Trim(StringReplace(Text, u"%", u"", rfReplaceAll)), rate) ? rate.Rate : 0;
}

}  // namespace

TTaxRatesForm::TTaxRatesForm(TComponent* AOwner)
    : TTaxRatesForm(AOwner, dm != nullptr ? dm->Folders().DataFolder : AnsiString()) {}

TTaxRatesForm::TTaxRatesForm(TComponent* AOwner, const AnsiString& DataFolder)
    : TWinMagnetForm(AOwner), FDataFolder(DataFolder) {
  SetName("TaxRatesForm");
  SetCaption(u"Tax Rates");
  SetPosition(poScreenCenter);
  Font()->SetName(u"Segoe UI");
  SetClientWidth(325);
  SetClientHeight(396);
  HdrHlpPanel = Place<TPanel>(this, this, 0, 0, 325, 48);
  HdrHlpPanel->SetName("HdrHlpPanel");
  HdrHlpPanel->SetCaption(u"");
  HdrHlpPanel->SetBevelOuter(bvNone);
  HdrHlpPanel->SetAlign(alTop);
  LabelNote = Place<TLabel>(HdrHlpPanel, this, 12, 6, 300, 36);
  LabelNote->SetWordWrap(true);
  LabelNote->SetCaption(u"The rate should be specified as a percentage, eg: 20.0 which gives 20.0%");

  vstFlags = Place<TVirtualStringTree>(this, this, 0, 48, 325, 262);
  vstFlags->SetName("vstFlags");
  vstFlags->SetEditable(true);
  vstFlags->SetAnchors({akLeft, akTop, akRight, akBottom});
  vstFlags->Header()->SetVisible(true);
  vstFlags->Header()->Columns()->Add()->SetText(u"Name");
  vstFlags->Header()->Columns()->Items(0)->SetWidth(205);
  vstFlags->Header()->Columns()->Add()->SetText(u"Rate");
  vstFlags->Header()->Columns()->Items(1)->SetWidth(120);
  vstFlags->OnGetText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, TVSTTextType,
                               WideString& Text) {
    // Nodes hold no text of their own. It is fetched from the row record on demand, so a change to
    // the record is what the list shows next.
    if (const TTaxRateRow* row = Row(Node)) Text = Column == 1 ? TaxRateText(row->Rate) : row->Name;
  };
  // Every second row a little darker than the window.
  vstFlags->OnBeforeCellPaint = [](TBaseVirtualTree*, TCanvas* Canvas, TVirtualNode* Node, TColumnIndex,
                                   TVTCellPaintMode, const TRect& Cell, TRect&) {
    Canvas->Brush()->SetColor(Node->Index() % 2 == 1 ? ShiftColor(ThemeWindow, -8) : ThemeWindow);
    Canvas->FillRect(Cell);
  };
  vstFlags->OnFocusChanged = [this](TBaseVirtualTree*, TVirtualNode*, TColumnIndex) { FocusChanged(); };
  // Stores the edited text in the row record only; the file is not touched until the dialog is
  // saved. A rate is parsed first, so the list afterwards shows the rate as understood and not as
  // typed.
  vstFlags->OnNewText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, const WideString& Text) {
    TTaxRateRow* row = Row(Node);
    if (row == nullptr) return;
    if (Column == 1)
      row->Rate = TaxTypedRate(Text);
    else
      row->Name = Text;
  };
  vstFlags->OnMouseUp = [this](TObject*, TMouseButton Button, TShiftState, Integer X, Integer Y) {
    if (Button != mbLeft) return;
    // A running edit is finished first, so its text reaches its row before another cell is opened.
    // A click outside the rows therefore just completes the edit.
    if (vstFlags->IsEditing()) vstFlags->EndEditNode();
    TVirtualNode* node = vstFlags->GetNodeAt(X, Y);
    // Subtracting OffsetX turns the mouse position into one within the full header width. Scrolled
    // right by 40 pixels, OffsetX is -40 and a click at 170 counts as 210, which is past the 205
    // of Name and so in Rate.
    const TColumnIndex column = vstFlags->Header()->Columns()->ColumnFromPosition(X - vstFlags->OffsetX());
    if (node != nullptr && column != NoColumn) vstFlags->EditNode(node, column);
  };

  // The list's buttons in a row below it.
  LuButton3 = TaxButton(this, "LuButton3", u"&Add", u"Add a new flag marker", 4, 316);
  LuButton4 = TaxButton(this, "LuButton4", u"&Rename", u"Rename the selected flag marker", 68, 316);
  LuButton5 = TaxButton(this, "LuButton5", u"&Delete", u"Delete the selected flag marker", 132, 316);
  LuButton7 = TaxButton(this, "LuButton7", u"&Up", u"Move Up", 196, 316);
  LuButton8 = TaxButton(this, "LuButton8", u"D&own", u"move Down", 260, 316);
  LuButton6 = TaxButton(this, "LuButton6", u"&Icon", u"Change Icon of Selected Flag Marker", 260, 316);
  // Occupies the same place as LuButton8 and would cover it if shown.
  LuButton6->SetVisible(false);
  ButtonHelp = TaxButton(this, "ButtonHelp", u"&Help", u"Help", 8, 362);
  LuButton1 = TaxButton(this, "LuButton1", u"&Save", nullptr, 136, 362);
  LuButton2 = TaxButton(this, "LuButton2", u"&Cancel", nullptr, 230, 362);
  for (TButton* b : {LuButton3, LuButton4, LuButton5, LuButton7, LuButton8}) b->SetAnchors({akLeft, akBottom});
  ButtonHelp->SetAnchors({akLeft, akBottom});
  for (TButton* b : {LuButton1, LuButton2}) b->SetAnchors({akRight, akBottom});
  LuButton2->SetCancel(true);
  // Cancel closes the dialog through its modal result alone. Save has none preset, because
  // LuButton1Click sets it only once the lines are written.
  LuButton2->SetModalResult(mrCancel);
  LuButton3->OnClick = [this](TObject*) { LuButton3Click(); };
  LuButton4->OnClick = [this](TObject*) { LuButton4Click(); };
  LuButton5->OnClick = [this](TObject*) { LuButton5Click(); };
  LuButton7->OnClick = [this](TObject*) { MoveFocused(true); };
  LuButton8->OnClick = [this](TObject*) { MoveFocused(false); };
  LuButton1->OnClick = [this](TObject*) { LuButton1Click(); };
  ButtonHelp->OnClick = [](TObject*) {
    if (dm != nullptr) dm->ShowHelpTopic("Introduction to Finance");
  };

  vstFlags->SetColor(ThemeWindow);
  HdrHlpPanel->SetColor(ShiftColor(ThemeWindow, -16));
  Lines = LoadTaxRateLines(FDataFolder);
  FocusChanged();
}

// Rebuilds the tree from Lines without reading the file again, so calling it a second time
// discards edits that were not saved.
void TTaxRatesForm::LoadTaxRates() {
  HdrHlpPanel->SetVisible(dm == nullptr || !dm->Settings.HideHelperPanels);
  vstFlags->Clear();
  for (std::size_t i = 0; i < Lines.size(); ++i) {
    TTaxRate rate;
    if (!ReadTaxRateLine(Lines[i], rate)) continue;
    auto row = std::make_unique<TTaxRateRow>();
    row->Index = static_cast<Integer>(i);
    row->Name = rate.Name;
    row->Rate = rate.Rate;
    // The node takes over the record here and row is empty afterwards, so its fields have to be
    // filled before this call.
    vstFlags->SetNodeRecord(vstFlags->AddChild(nullptr), std::move(row));
  }
  if (TVirtualNode* first = vstFlags->GetFirst()) {
    vstFlags->SetSelected(first, true);
    vstFlags->SetFocusedNode(first);
  }
  const bool add = TaxHoldsRight(TaxRightAdd), edit = TaxHoldsRight(TaxRightEdit),
             remove = TaxHoldsRight(TaxRightDelete);
  LuButton3->SetVisible(add);
  for (TButton* b : {LuButton4, LuButton7, LuButton8}) b->SetVisible(edit);
  LuButton5->SetVisible(remove);
  // Save appears as soon as one of the three rights is held.
  LuButton1->SetVisible(add || edit || remove);
  FocusChanged();
}

// Handles enabling only; whether a button is visible depends on the rights checked in
// LoadTaxRates. It has to run whenever the focused node may have changed, including after the last
// row is deleted.
void TTaxRatesForm::FocusChanged() {
  const bool focused = vstFlags->FocusedNode() != nullptr;
  for (TButton* b : {LuButton4, LuButton5, LuButton7, LuButton8}) b->SetEnabled(focused);
}

void TTaxRatesForm::LuButton3Click() {
  if (vstFlags->IsEditing()) vstFlags->EndEditNode();
  TVirtualNode* node = vstFlags->AddChild(nullptr);
  auto row = std::make_unique<TTaxRateRow>();
  // The new node is already counted, so adding to a list of two rows gives "Item 3".
  row->Name = u"Item " + AnsiToWide(IntToStr(static_cast<Int64>(vstFlags->RootNodeCount())));
  row->Colour = 0xFFFFFF;
  // The record must be attached before the node is focused and edited, as the text and edit
  // handlers find their data through it.
  vstFlags->SetNodeRecord(node, std::move(row));
  vstFlags->ScrollIntoView(node, true);
  vstFlags->ClearSelection();
  vstFlags->SetSelected(node, true);
  vstFlags->SetFocusedNode(node);
  vstFlags->EditNode(node, 0);
}

void TTaxRatesForm::LuButton4Click() {
  if (TVirtualNode* node = vstFlags->FocusedNode()) vstFlags->EditNode(node, 1);
}

void TTaxRatesForm::LuButton5Click() {
  TVirtualNode* node = vstFlags->FocusedNode();
  // If the question cannot be asked, nothing is deleted.
  if (node == nullptr || dm == nullptr || dm->Dialogs == nullptr) return;
  if (dm->Dialogs->AskTwoButtons(TDataModuleMessage::Warning, u"Are you sure you want to delete this item?",
                                 u"&Delete ", u"Do &Not Delete") != mrFirstButton)
    return;
  // The edit is cancelled and not ended, since its text would go into a row that is about to
  // disappear.
  if (vstFlags->IsEditing()) vstFlags->CancelEditNode();
  vstFlags->DeleteNode(node);
  FocusChanged();
}

// Moving a row changes the order in which the rates are saved. When MoveTreeNode reports no move,
// the list is not scrolled.
void TTaxRatesForm::MoveFocused(bool Up) {
  TVirtualNode* node = vstFlags->FocusedNode();
  if (node == nullptr || !MoveTreeNode(vstFlags, node, Up)) return;
  vstFlags->ScrollIntoView(node, true);
}

void TTaxRatesForm::LuButton1Click() {
  // Takes in a text still being typed, which would otherwise be missing from the saved lines.
  if (vstFlags->IsEditing()) vstFlags->EndEditNode();
  std::vector<WideString> lines;
  // Follows the tree from top to bottom, so the order on screen becomes the order in the file.
  // Nodes that are hidden or have no record are left out.
  for (TVirtualNode* n = vstFlags->GetFirst(); n != nullptr; n = vstFlags->GetNext(n))
    if (const TTaxRateRow* row = Row(n); row != nullptr && vstFlags->IsVisible(n))
      lines.push_back(TaxRateLineText(TTaxRate{row->Name, row->Rate}));
  // A failed write leaves the dialog open: its error reaches the program's
  // own handling.
  SaveTaxRateLines(FDataFolder, lines);
  // Updated only after the write has returned, so that Lines keeps matching what was last stored.
  Lines = lines;
  SetModalResult(mrOk);
}

void ShowTaxRatesDialog(bool ShowHints) {
  if (dm == nullptr) return;
  // The form lives on the stack and is gone when this function returns. The modal result is not
  // needed, because saving happens inside the dialog.
  TTaxRatesForm form(Application, dm->Folders().DataFolder);
  form.SetShowHint(ShowHints);
  form.LoadTaxRates();
  form.ShowModal();
}

namespace {
// Registers the dialog during static initialisation, so the shell can open it through the
// registered function.
const bool TaxRatesDialogRegistered = (RegisterTaxRatesDialog(ShowTaxRatesDialog), true);
}  // namespace
