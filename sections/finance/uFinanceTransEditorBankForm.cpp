/*
 * Edits one bank transaction as a header, holding the reference, date and bank, above a grid of
 * detail lines. Opening the editor either initialises a new record or loads a stored one into
 * FLoaded, and the header controls and grid nodes are filled from it. Each grid node then holds
 * the working copy of its line: typed text, the date editor, the popup menus and the contact
 * picker change it in place, mostly through the focused node. Saving collects those lines and the
 * header state into a fresh TBankTransaction for the store, and the form takes over the result
 * only if the store reports success. Filling the controls is bracketed by Updating, and Modified
 * is reset afterwards, so a freshly filled form counts as unedited.
 */
#include "sections/finance/uFinanceTransEditorBankForm.h"

#include <utility>

#include "controls/MFDateEdits.h"
#include "controls/MFEdit.h"
#include "controls/PlixControls.h"
#include "controls/plixRegistry.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/ItemEditorWindows.h"

namespace {

// The unit's flag of a queued grid handler.
bool BnkPending = false;

// The item type a picked payee must have; Message1162 drops a choice of another type.
constexpr Integer BnkContactType = 602;

using TBnkLineRecord = TGridLineRecord<TBankLine>;

TLabel* BnkLabel(TComponent* Owner, TWinControl* Parent, Integer X, Integer Y, const WideString& Caption) {
  auto* label = new TLabel(Owner);
  label->SetParent(Parent);
  label->SetBounds(X, Y, 120, 17);
  label->SetCaption(Caption);
  return label;
}

// Owner governs the button's lifetime and Parent where it appears. An empty Hint leaves the
// button's hint settings untouched.
TButton* BnkButton(TComponent* Owner, TWinControl* Parent, const char* Name, Integer X, Integer Y, Integer W,
                   const WideString& Caption, const WideString& Hint = WideString()) {
  auto* button = new TButton(Owner);
  button->SetName(Name);
  button->SetParent(Parent);
  button->SetBounds(X, Y, W, 24);
  button->SetCaption(Caption);
  if (!Hint.empty()) {
    button->SetHint(Hint);
    button->SetShowHint(true);
  }
  return button;
}

// Menu owns the item as well as listing it. Without OnClick the item has no action of its own,
// which is how the separators and "Cancel" are made.
TMenuItem* BnkItem(TPopupMenu* Menu, const WideString& Caption, TNotifyEvent OnClick = nullptr,
                   const WideString& Hint = WideString()) {
  auto* item = new TMenuItem(Menu);
  item->SetCaption(Caption);
  item->SetHint(Hint);
  item->OnClick = std::move(OnClick);
  Menu->Items()->Add(item);
  return item;
}

// A zero amount gives an empty cell, so a line with a deposit of 50 and no withdrawal shows a
// figure in one column only.
WideString BnkAmount(Currency Amount, bool Editing) {
  return Amount == Currency() ? WideString() : GridAmountText(Amount, Editing);
}

}  // namespace

// Dereferences the global data module, so dm must be set before this constructor is used.
TFinanceTransEditorBankForm::TFinanceTransEditorBankForm(TComponent* AOwner)
    : TFinanceTransEditorBankForm(AOwner, *dm) {}

// The order matters: the bank menu and the grid are made before the calls at the end, because
// BuildRecentBanks fills pmBanks and LoadMoreSettings works on vstTrans.
TFinanceTransEditorBankForm::TFinanceTransEditorBankForm(TComponent* AOwner, Tdm& Dm)
    : TFinanceTransEditorFrame(AOwner, Dm), Calls(BnkPending) {
  SetCaption(u"Add/Edit Bank Transactions");
  SetClientWidth(800);
  SetClientHeight(520);
  pnlHeader->SetBounds(0, 0, 800, 152);

  BnkLabel(this, pnlHeader, 8, 100, u"Trans Date");
  edTransDate = MakeDate(pnlHeader, "edTransDate", 8, 118, 150);
  edTransDate->OnChange = [this](TObject*) { Changed(); };

  BnkLabel(this, pnlHeader, 250, 100, u"Bank");
  cbContact->SetParent(pnlHeader);
  cbContact->SetBounds(250, 117, 220, 24);
  cbContact->SetCaption(u"Choose Bank from Contacts");
  btnContactMenu->SetParent(pnlHeader);
  btnContactMenu->SetBounds(472, 117, 24, 24);
  SpTBXSubmenuItem1 = BnkButton(this, pnlHeader, "SpTBXSubmenuItem1", 500, 117, 220, u" Choose Bank from Contacts");
  pmBanks = new TPopupMenu(this);
  // The menu is rebuilt at each click so that its entries and its default item follow the current
  // contact. The point (0, Height) is the button's lower left corner, which makes the menu drop
  // down below it.
  SpTBXSubmenuItem1->OnClick = [this](TObject*) {
    BuildRecentBanks();
    const TPoint at = SpTBXSubmenuItem1->ClientToScreen(TPoint{0, SpTBXSubmenuItem1->Height()});
    pmBanks->Popup(at.X, at.Y);
  };
  cbResource->SetVisible(false);
  btnResourceMenu->SetVisible(false);

  BuildGrid();
  plixButton1 = BnkButton(this, this, "plixButton1", 8, 460, 90, u"Add Line");
  plixButton1->OnClick = [this](TObject*) { plixButton1Click(); };
  plixButton2 = BnkButton(this, this, "plixButton2", 102, 460, 90, u"Delete Line");
  plixButton2->OnClick = [this](TObject*) { plixButton2Click(); };
  for (TControl* c : {static_cast<TControl*>(plixButton1), static_cast<TControl*>(plixButton2)})
    c->SetAnchors({akLeft, akBottom});
  PlaceBottom(800, 488);

  // The handler already in OnShow is captured before it is replaced, and runs first; the header
  // colour set here therefore has the last word.
  OnShow = [this, shown = OnShow](TObject* Sender) {
    if (shown) shown(Sender);
    pnlHeader->SetColor(ShiftColor(ThemeWindow, -16));
  };
  // The list has to be loaded first, since BuildRecentBanks makes its menu entries from Banks.
  Banks.Load(FDm.Folders().DataFolder);
  BuildRecentBanks();
  LoadSettings();
}

void TFinanceTransEditorBankForm::BuildGrid() {
  // The handlers below address columns by the col constants, so adding or moving a column here
  // means keeping those constants in step.
  vstTrans = MakeLineGrid(this, this, FDm, "vstTrans",
                          {{u"Num", 20},
                           {u"Date", 100},
                           {u"Type", 75},
                           {u"Category", 75},
                           {u"Resource ID", 75, false},
                           {u"Resource Name", 95, false},
                           {u"Payee", 100},
                           {u"Description", 130},
                           {u"Deposit (CR)", 100},
                           {u"Withdrawal (DB)", 100}});
  vstTrans->SetBounds(8, 156, 784, 298);
  vstTrans->SetAnchors({akLeft, akTop, akRight, akBottom});
  vstTrans->OnGetText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, TVSTTextType,
                               WideString& Text) {
    const TBankLine* line = Line(Node);
    if (line == nullptr) return;
    // Only the row being edited asks for the editing form of its amounts; the other rows keep the
    // display form.
    const bool editing = Node == FEditedNode;
    switch (Column) {
      case colNum: Text = AnsiToWide(IntToStr(ShownLineNumber(vstTrans, Node))); break;
      // A date of 1 or less counts as not set and shows as blank.
      case colDate: Text = line->Date > 1 ? AnsiToWide(DateTimeToShortText(line->Date)) : WideString(); break;
      case colType: Text = line->TypeName; break;
      case colCategory: Text = line->CategoryName; break;
      case colResourceId: Text = line->ResourceIdText; break;
      case colResourceName: Text = line->ResourceName; break;
      case colPayee: Text = line->Payee; break;
      case colDescription: Text = line->Description; break;
      case colDeposit: Text = BnkAmount(line->Deposit, editing); break;
      case colWithdrawal: Text = BnkAmount(line->Withdrawal, editing); break;
      default: break;
    }
  };
  // The image marks cells where a click brings up a choice. Other image kinds, such as state
  // images, are left as they were.
  vstTrans->OnGetImageIndex = [](TBaseVirtualTree*, TVirtualNode*, TVTImageKind Kind, TColumnIndex Column, bool&,
                                 Integer& Image) {
    if ((Kind == ikNormal || Kind == ikSelected) && (Column == colType || Column == colCategory || Column == colPayee))
      Image = LineGridMenuImage;
  };
  // Only the description and the two amounts are typed in place; date, type, category and payee
  // are set through their own popups. The node is remembered so that OnGetText can give its
  // amounts in editing form.
  vstTrans->OnEditing = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, bool& Allowed) {
    Allowed = Column == colDescription || Column == colDeposit || Column == colWithdrawal;
    if (Allowed) FEditedNode = Node;
  };
  // Both ways out of an edit, accepted or cancelled, must clear FEditedNode, or the row would go
  // on showing its amounts in editing form.
  vstTrans->OnEdited = [this](TBaseVirtualTree*, TVirtualNode*, TColumnIndex) { FEditedNode = nullptr; };
  vstTrans->OnEditCancelled = [this](TBaseVirtualTree*, TVirtualNode*, TColumnIndex) { FEditedNode = nullptr; };
  vstTrans->OnNewText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, const WideString& Text) {
    vstTransNewText(Node, Column, Text);
  };
  // The number column is computed and holds nothing to edit, so focus landing there moves on to
  // the date.
  vstTrans->OnFocusChanged = [this](TBaseVirtualTree*, TVirtualNode*, TColumnIndex Column) {
    if (Column == colNum) vstTrans->SetFocusedColumn(colDate);
  };
  // The commands are posted through Calls instead of being run inside the mouse event. A click in
  // the payee column opens the picker only when it falls right of the text, yet it returns true
  // either way.
  vstTrans->OnMouseUp = [this](TObject*, TMouseButton Button, TShiftState, Integer X, Integer Y) {
    LineGridMouseUp(vstTrans, Calls, Button, X, Y, [this](TColumnIndex Column, bool RightOfText) {
      switch (Column) {
        case colDate: Calls.Post([this] { Message1228(); }); return true;
        case colType: Calls.Post([this] { Message1227(); }); return true;
        case colCategory: Calls.Post([this] { Message1224(); }); return true;
        case colPayee:
          if (RightOfText) Calls.Post([this] { Message1162(); });
          return true;
        default: return false;
      }
    });
  };

  // One date editor serves all rows. It is a child of the form, not of the grid, so Message1228
  // has to convert cell positions before showing it.
  edGridDate = new TMFNullDateEdit(this);
  edGridDate->SetName("edGridDate");
  edGridDate->SetParent(this);
  edGridDate->SetShowsTime(true);
  edGridDate->SetVisible(false);
  // The visibility test limits storing to an editor that is still open. An exit that follows
  // hiding does nothing, which is how Escape discards the date and why Enter does not store it
  // twice.
  edGridDate->OnExit = [this](TObject*) {
    if (edGridDate->Visible()) edGridDatePropertiesCloseUp();
  };
  edGridDate->OnKeyDown = [this](TObject*, Word& Key, TShiftState) {
    if (Key == VK_RETURN) {
      Key = 0;
      edGridDatePropertiesCloseUp();
    } else if (Key == VK_ESCAPE) {
      Key = 0;
      edGridDate->SetVisible(false);
    }
  };
}

TBankLine* TFinanceTransEditorBankForm::Line(TVirtualNode* Node) const { return GridLine<TBankLine>(vstTrans, Node); }

// The result points at the records inside the grid, not at copies, and can include lines marked
// Removed, which SaveTransaction handles separately.
std::vector<TBankLine*> TFinanceTransEditorBankForm::Lines() const { return GridLines<TBankLine>(vstTrans); }

void TFinanceTransEditorBankForm::AddLine(const TBankLine& Line) { AppendGridLine(vstTrans, Line); }

// ---- the grid's commands ------------------------------------------------------------------

void TFinanceTransEditorBankForm::plixButton1Click() {
  // A new line starts with the current date and time. Ownership of the record passes to
  // AddGridLine, so it must not be used after the move.
  auto record = std::make_unique<TBnkLineRecord>();
  record->Line.Date = Now();
  AddGridLine(vstTrans, std::move(record), colDate);
  Changed();
}

void TFinanceTransEditorBankForm::plixButton2Click() {
  // Nothing counts as changed unless a line was really hidden.
  if (HideFocusedLine(vstTrans)) Changed();
}

void TFinanceTransEditorBankForm::Message1228() {
  TVirtualNode* node = vstTrans->FocusedNode();
  TBankLine* line = Line(node);
  if (line == nullptr) return;
  if (line->Date > 1) edGridDate->SetValue(line->Date);
  // Over the cell (the window layer's header lies inside the grid's client
  // area, where the original added the header's height).
  const TRect cell = vstTrans->GetDisplayRect(node, colDate);
  // The cell rectangle is relative to the grid while the editor is placed relative to the form, so
  // the grid's position is added. With the grid at 8, 156, a cell at 20, 40 puts the editor at 28,
  // 196.
  edGridDate->SetBounds(vstTrans->Left() + cell.Left, vstTrans->Top() + cell.Top, cell.Right - cell.Left, 22);
  edGridDate->SetVisible(true);
  edGridDate->BringToFront();
  if (edGridDate->CanFocus()) edGridDate->SetFocus();
}

void TFinanceTransEditorBankForm::edGridDatePropertiesCloseUp() {
  // Hiding comes before the value is read and stored, so the exit handler finds the editor closed
  // and does not come back here.
  edGridDate->SetVisible(false);
  TBankLine* line = Line(vstTrans->FocusedNode());
  // An unchanged date returns early, so opening and closing the editor alone is not an edit.
  if (line == nullptr || edGridDate->Value() == line->Date) return;
  line->Date = edGridDate->Value();
  vstTrans->Invalidate();
  Changed();
}

void TFinanceTransEditorBankForm::Message1227() {
  // True builds the type menu and false the category menu, the same meaning as the argument of
  // LookupChosen. The menu opens at the click point kept in Calls, because this runs after the
  // mouse event.
  BuildLookupMenu(true);
  pmType->Popup(Calls.ClickPoint.X, Calls.ClickPoint.Y);
}

void TFinanceTransEditorBankForm::Message1224() {
  BuildLookupMenu(false);
  pmCat->Popup(Calls.ClickPoint.X, Calls.ClickPoint.Y);
}

// Copies the type or category held by the form into the focused line, provided the focused cell is
// in the matching column. Otherwise the choice leaves the line alone.
void TFinanceTransEditorBankForm::LookupChosen(bool Types) {
  TBankLine* line = Line(vstTrans->FocusedNode());
  const TColumnIndex column = vstTrans->FocusedColumn();
  if (line != nullptr && column == (Types ? colType : colCategory)) {
    // Captions carry a doubled ampersand so that it is not taken as a shortcut mark; the line
    // keeps the plain name. "Fees && Charges" is stored as "Fees & Charges".
    const WideString name = StringReplace((Types ? cbType : cbCat)->Caption(), u"&&", u"&", rfReplaceAll);
    if (Types) {
      line->TypeId = TypeId;
      line->TypeName = name;
    } else {
      line->CategoryId = CategoryId;
      line->CategoryName = name;
    }
  }
  vstTrans->Invalidate();
}

// Lets the user pick a contact and copies its FileAs text into the payee of the focused line. Only
// the name is kept, not the contact's id, so the line has no reference back to the contact. A
// missing line, a closed Folders table, an unset ChooseItem, a cancelled choice or a contact that
// cannot be located leaves the payee as it was.
void TFinanceTransEditorBankForm::Message1162() {
  TBankLine* line = Line(vstTrans->FocusedNode());
  if (line == nullptr || !FDm.Table("Folders").GetActive() || !ChooseItem) return;
  Integer type = -1, id = -1;
  if (!ChooseItem(ccFinanceContact, type, id) || type != BnkContactType || id < 0) return;
  TPlixDBTable& contacts = FDm.Table("Contacts");
  // Locate moves the Contacts table to the chosen record, and the read below takes the name from
  // that current record.
  if (!contacts.Locate("id", Variant(id), {})) return;
  line->Payee = contacts.GetWideString("FileAs");
  vstTrans->Invalidate();
  // A payee is an edit like any other: the close must not drop it unasked.
  Changed();
}

// Stores text typed into a cell. A line is either a deposit or a withdrawal, so entering one
// amount resets the other: on a line with a withdrawal of 40, typing 25 under deposit leaves 25
// and zero, and the withdrawal cell turns blank. The reset happens even if the amount typed is
// zero.
void TFinanceTransEditorBankForm::vstTransNewText(TVirtualNode* Node, TColumnIndex Column, const WideString& Text) {
  TBankLine* line = Line(Node);
  if (line == nullptr) return;
  switch (Column) {
    case colDescription: line->Description = Text; break;
    case colDeposit:
      line->Deposit = ReadGridAmount(Text);
      line->Withdrawal = Currency();
      break;
    case colWithdrawal:
      line->Withdrawal = ReadGridAmount(Text);
      line->Deposit = Currency();
      break;
    default: return;
  }
  Changed();
}

// ---- the bank ----------------------------------------------------------------------------

void TFinanceTransEditorBankForm::ContactChanged() {
  // The button is made partway through the constructor, so a contact change before that point has
  // nothing to update.
  if (SpTBXSubmenuItem1 == nullptr) return;
  SpTBXSubmenuItem1->SetCaption(ContactId > 0 ? cbContact->Caption() : WideString(u" Choose Bank from Contacts"));
}

void TFinanceTransEditorBankForm::ContactChosen() {
  // The name is read from the current record of Contacts, so the table must already stand on the
  // contact that ContactId names.
  TPlixDBTable& contacts = FDm.Table("Contacts");
  try {
    Banks.Add(FDm.Folders().DataFolder, contacts.GetWideString("FileAs"), ContactId);
  } catch (const Exception& E) {
    if (FDm.Dialogs != nullptr) FDm.Dialogs->ShowMessage(TDataModuleMessage::Error, UTF8Decode(E.Message()));
  }
  BuildRecentBanks();
}

void TFinanceTransEditorBankForm::BuildRecentBanks() {
  pmBanks->Items()->Clear();
  // RecentBankItems holds plain pointers to the menu's items, so it is emptied together with the
  // menu.
  RecentBankItems.clear();
  TPlixDBTable& contacts = FDm.Table("Contacts");
  // The callback supplies the current name for a stored id, so a renamed contact appears under its
  // new name. It returns false when Contacts is closed or the id is gone. Each lookup moves the
  // current record of Contacts.
  const auto items = Banks.Items([&contacts](Integer Id, WideString& FileAs) {
    if (!contacts.GetActive() || !contacts.Locate("id", Variant(Id), {})) return false;
    FileAs = contacts.GetWideString("FileAs");
    return true;
  });
  for (const TRecentBankList::TItem& bank : items) {
    // Doubling the ampersand makes the menu show it literally: "Smith & Co" becomes "Smith && Co".
    // The hint is given the plain name.
    const WideString caption = StringReplace(bank.FileAs, u"&", u"&&", rfReplaceAll);
    // The handler captures id and caption by value because the item list is local to this method,
    // while the menu outlives it.
    TMenuItem* item = BnkItem(
        pmBanks, caption, [this, id = bank.Id, caption](TObject*) { BankItemClick(id, caption); }, bank.FileAs);
    item->SetDefault(bank.Id == ContactId);
    RecentBankItems.push_back(item);
  }
  // The separator is added only when there are banks above it to set apart.
  if (!items.empty()) BnkItem(pmBanks, u"-");
  BnkItem(pmBanks, u" Choose Bank from Contacts", [this](TObject*) { cbContactClick(); });
  BnkItem(
      pmBanks, u"Edit Contact", [this](TObject*) { actEditContactExecute(); }, u"Edit Bank Contact");
  BnkItem(
      pmBanks, u"Locate Contact", [this](TObject*) { actLocateContactExecute(); }, u"Locate Bank in Contacts");
  BnkItem(
      pmBanks, u"Clear Contact", [this](TObject*) { actClearContactExecute(); }, u"Clear Bank Contact");
  BnkItem(pmBanks, u"-");
  BnkItem(pmBanks, u"Cancel");
}

void TFinanceTransEditorBankForm::BankItemClick(Integer Id, const WideString& Caption) {
  // The caption serves only as a test for an empty entry; the contact is set from the id.
  if (Caption.empty()) return;
  SetContact(Id);
  Changed();
}

// ---- opening, loading and saving ---------------------------------------------------------

void TFinanceTransEditorBankForm::InitNewTransaction() {
  FLoaded = TBankTransaction();
  TFinanceTransStore(FDm, nullptr, StoreUser()).InitNewTransaction(FLoaded);
  // Setting the controls can fire their change handlers, such as the one on edTransDate. Updating
  // stays set until the filling is done, and Modified is cleared last.
  Updating = true;
  // A folder id that is zero or negative becomes 0.
  SetFolder(FLoaded.FolderId > 0 ? FLoaded.FolderId : 0);
  ContactId = 0;
  ResourceId = 0;
  edTransactionRef->SetText(FLoaded.TransactionRef);
  edTransDate->SetValue(FLoaded.TransDate);
  vstTrans->Clear();
  Updating = false;
  Modified = false;
}

bool TFinanceTransEditorBankForm::LoadTransaction() {
  FLoaded = TBankTransaction();
  // TransactionId must be set before this call, since it is the key the store loads by.
  FLoaded.Id = TransactionId;
  if (!TFinanceTransStore(FDm, nullptr, StoreUser()).LoadBank(FLoaded)) {
    // A failed load closes the form and returns false before a control is touched; the caller must
    // not show the form then.
    Close();
    return false;
  }
  Updating = true;
  edTransactionRef->SetText(FLoaded.TransactionRef);
  SetFolder(FLoaded.FolderId);
  SetFlag(FLoaded.Flag);
  BackColor = -1;
  SetBackColor(FLoaded.BackColor);
  edTransDate->SetValue(FLoaded.TransDate);
  SetContact(FLoaded.ContactId);
  // Emptying the grid first keeps lines of an earlier load from staying beside the new ones.
  vstTrans->Clear();
  for (const TBankLine& line : FLoaded.Lines) AddLine(line);
  ShowStamps(FLoaded.CreationDate, FLoaded.LastModificationTime);
  Updating = false;
  Modified = false;
  return true;
}

bool TFinanceTransEditorBankForm::SaveTransaction() {
  // Ends an open cell edit so that its text reaches the line through vstTransNewText before the
  // lines are collected.
  if (vstTrans->IsEditing()) vstTrans->EndEditNode();
  const std::vector<TBankLine*> lines = Lines();
  auto say = [this](const char16_t* Text) {
    if (FDm.Dialogs != nullptr) FDm.Dialogs->ShowMessage(TDataModuleMessage::Error, Text);
  };
  if (lines.empty()) {
    say(u"This record cannot be saved with no transactions. Please add some detail lines in the list provided.");
    return false;
  }
  // Counts the lines worth saving. A removed line counts if it has a row id, so a record whose
  // stored lines were all deleted can still be saved. Other lines need a payee, a description or a
  // resource: a new line with only a deposit of 100 gives 0 and the save is refused.
  Integer details = 0;
  for (const TBankLine* line : lines)
    if (line->Removed ? line->RowId >= 0
                      : !line->Payee.empty() || !line->Description.empty() || line->ResourceId > 0 ||
                            !line->ResourceName.empty())
      ++details;
  if (details == 0) {
    say(u"This record cannot be saved with no transaction details. Please add some detail lines in the list grid "
        u"below.");
    return false;
  }
  // Work goes on in a copy, so a save that fails leaves FLoaded and the form's own state
  // unchanged.
  TBankTransaction t = FLoaded;
  t.Id = TransactionId;
  t.FolderId = FolderId;
  t.TransactionRef = edTransactionRef->Text();
  t.ContactId = ContactId;
  t.BackColor = BackColor;
  t.Flag = FlagId;
  t.LinkRequest = LinkRequest;
  // The copy brought along the lines as loaded; without clearing them they would be saved beside
  // those from the grid. Removed lines are passed on too, with their flag, so the store can tell
  // them apart.
  t.Lines.clear();
  for (const TBankLine* line : lines) t.Lines.push_back(*line);
  TFinanceTransStore store(FDm, nullptr, StoreUser());
  if (store.SaveBank(t) != TFinanceSaveResult::Saved) return false;
  FLoaded = t;
  // The id is taken back from the record so that the form refers to what was saved. The link
  // request is reset so that a second save does not repeat it.
  TransactionId = t.Id;
  LinkRequest = TFinanceLinkRequest();
  SetFolder(t.FolderId);
  return true;
}

void TFinanceTransEditorBankForm::LoadMoreSettings(TplixRegistry& Settings) { LoadLineEditorLayout(Settings, *this, vstTrans); }

void TFinanceTransEditorBankForm::SaveMoreSettings(TplixRegistry& Settings) { SaveLineEditorLayout(Settings, *this, vstTrans); }

// Opens the editor for the requested id: zero or above loads a stored transaction, a negative id
// starts a new one. The form belongs to Application and outlives this call. The result is true
// even when loading fails, since LoadTransaction has already closed the form by then.
bool OpenBankTransactionEditor(Tdm& Dm, const TEditorRequest& Request) {
  auto* form = new TFinanceTransEditorBankForm(Application, Dm);
  form->TransactionId = Request.Id;
  if (Request.Id >= 0) {
    if (!form->LoadTransaction()) return true;
  } else {
    form->InitNewTransaction();
  }
  form->Show();
  return true;
}

namespace {

// Registration happens while static objects are initialised; the comma operator discards the
// call's result and gives the constant its value. The data module is tested at each request, not
// here, so it may be created later; without it the request returns false.
const bool BankTransactionEditorRegistered = (RegisterItemEditor(ekBankTransaction,
                                                                 [](const TEditorRequest& Request) {
                                                                   return dm != nullptr &&
                                                                          OpenBankTransactionEditor(*dm, Request);
                                                                 }),
                                              true);

}  // namespace
