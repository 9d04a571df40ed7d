/*
 * Lists the stored accounts in a tree, grouped by kind, and lets the user add, edit, delete or
 * switch them on and off. LoadAccounts reads EmailAccounts into TMailAccRow records that the tree
 * nodes hold, and the tree's events draw, sort and pick from those records. Group rows use the
 * same record type with id -1, so code that acts on an account first checks the id. Changes go to
 * the database through dm, and the tree is then refreshed or reloaded. Commands are held back
 * while mail is being received.
 */
#include "sections/mail/uMailAccountsForm.h"

#include <string>

#include "controls/FormPlace.h"
#include "controls/PlixPngImageList.h"
#include "controls/PlixControls.h"
#include "controls/plixRegistry.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "engine/foundations/WideStringList.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "sections/mail/uMailAccDetailsForm.h"
#include "shell/ItemEditorWindows.h"

namespace {

constexpr const char* AccListSection = "MailAccounts";
// Indexes into the tree's normal image list, drawn as the ticked and unticked boxes of the first
// two columns.
constexpr Integer AccListChecked = 496;
constexpr Integer AccListUnchecked = 229;

// Kind is the record's AccountOrder. LoadAccounts asks for captions of kinds 0 to 3 alone, so the
// empty default is not reached from there.
WideString AccListGroupCaption(Integer Kind) {
  switch (Kind) {
    case 0: return u"POP3 E-mail Accounts";
    case 1: return u"IMAP E-mail Accounts";
    case 2: return u"XML Data Feeds";
    case 3: return u"Virtual World Grid Accounts";
    default: return WideString();
  }
}

WideString AccListNumber(Int64 Value) { return UTF8Decode(std::to_string(Value)); }

// A TDateTime counts days from the end of 1899, so a value of 1 or less can't be a real mail date
// and stands for an unset one.
WideString AccListDate(TDateTime Value) {
  return Value > 1 ? UTF8Decode(DateTimeToShortText(Value)) : WideString(u"Never");
}

// The box sits 16 below its caption: a Top of 18 puts the label at 18 and the box at 34. The boxes
// are read-only because accounts are changed through the edit window.
TEdit* AccListField(TWinControl* Parent, TComponent* Owner, const char* Name, const char16_t* Caption, Integer Left,
                    Integer Top, Integer Width) {
  auto* label = Place<TLabel>(Parent, Owner, Left, Top, Width, 16);
  label->SetCaption(Caption);
  auto* edit = Place<TEdit>(Parent, Owner, Left, Top + 16, Width, 22);
  edit->SetName(Name);
  edit->SetText(u"");
  edit->SetReadOnly(true);
  return edit;
}

// Returns the value label, which ShowDetails and ClearDetails rewrite; the caption label is left
// to its owner.
TLabel* AccListStat(TWinControl* Parent, TComponent* Owner, const char16_t* Caption, Integer Top) {
  auto* label = Place<TLabel>(Parent, Owner, 10, Top, 140, 16);
  label->SetCaption(Caption);
  auto* value = Place<TLabel>(Parent, Owner, 156, Top, 106, 16);
  value->SetCaption(u"");
  return value;
}

TButton* AccListButton(TWinControl* Parent, TComponent* Owner, const char* Name, const char16_t* Caption,
                       Integer Left, Integer Top) {
  auto* button = Place<TButton>(Parent, Owner, Left, Top, 130, 28);
  button->SetName(Name);
  button->SetCaption(Caption);
  return button;
}

}  // namespace

// The tree's handlers are attached before LoadAccounts runs at the end, because sorting there
// already calls OnCompareNodes. FQuery must also exist by then, or the list stays empty. Without a
// data module the window still opens, with no accounts and its commands disabled.
TMailAccountsForm::TMailAccountsForm(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  SetName("MailAccountsForm");
  SetCaption(u"Message Accounts");
  SetPosition(poScreenCenter);
  SetClientWidth(860);
  SetClientHeight(520);
  // CellText measures the age of the last check against this function, so replacing Clock changes
  // the time the list counts from.
  Clock = [] { return Now(); };

  vstAcc = Place<TVirtualStringTree>(this, this, 8, 8, 844, 250);
  vstAcc->SetName("vstAcc");
  vstAcc->SetAnchors({akLeft, akTop, akRight, akBottom});
  vstAcc->Header()->SetVisible(true);
  if (dm != nullptr) vstAcc->SetImages(dm->ImageListSmall);
  if (dm != nullptr) vstAcc->SetStateImages(dm->ImageListFolders);
  // Needed for the tick images in columns 0 and 1, since by default the tree draws images in the
  // main column alone, which is the name column here.
  vstAcc->SetImagesInEveryColumn(true);
  vstAcc->SetMainColumn(2);
  // A column's place in this array is the number that CellText, CellImage, CompareRows and the
  // mouse handler switch on, so inserting or moving an entry means changing them too. Columns 4 to
  // 8 start hidden.
  const struct {
    const char16_t* Text;
    Integer Width;
    bool Shown;
    const char16_t* Hint;
  } columns[10] = {{u"Receive Mail", 25, true, u"Include account when checking for messages"},
                   {u"Send Mail", 25, true, u"Include account when sending messages"},
                   {u"Name", 140, true, nullptr},
                   {u"Address", 255, true, nullptr},
                   {u"Type", 85, false, nullptr},
                   {u"Recv Host / URL", 85, false, nullptr},
                   {u"Sending Host", 40, false, nullptr},
                   {u"Received", 40, false, nullptr},
                   {u"Last Sent", 65, false, nullptr},
                   {u"Last Checked", 170, true, nullptr}};
  for (const auto& spec : columns) {
    TVirtualTreeColumn* column = vstAcc->Header()->Columns()->Add();
    column->SetText(spec.Text);
    column->SetWidth(spec.Width);
    column->SetOptions(spec.Shown ? TVTColumnOptions{coVisible} : TVTColumnOptions{});
    if (spec.Hint != nullptr) column->SetHint(spec.Hint);
  }
  vstAcc->Header()->SetSortColumn(2);
  vstAcc->Header()->SetSortDirection(sdAscending);
  vstAcc->OnGetText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, TVSTTextType,
                             WideString& Text) {
    if (const TMailAccRow* row = Row(Node)) Text = CellText(row->Data, Column);
  };
  // The tree asks separately for the state image and the normal image. The state image shows the
  // kind beside the name and comes from the folder images; the normal image is the tick box from
  // the small images. Group rows get neither.
  vstAcc->OnGetImageIndex = [this](TBaseVirtualTree*, TVirtualNode* Node, TVTImageKind Kind, TColumnIndex Column,
                                   bool&, Integer& Index) {
    const TMailAccRow* row = Row(Node);
    if (row == nullptr || row->Data.id < 0) return;
    if (Kind == ikState) {
      if (Column == 2) Index = row->Data.AccountOrder == 2 ? 52 : row->Data.AccountOrder == 1 ? 45 : 26;
      return;
    }
    const Integer image = CellImage(row->Data, Column);
    // CellImage's -1 means no image, so Index is then left as the tree passed it.
    if (image >= 0) Index = image;
  };
  vstAcc->OnCompareNodes = [this](TBaseVirtualTree*, TVirtualNode* A, TVirtualNode* B, TColumnIndex Column,
                                  Integer& Result) {
    const TMailAccRow* a = Row(A);
    const TMailAccRow* b = Row(B);
    if (a != nullptr && b != nullptr) Result = CompareRows(a->Data, b->Data, Column);
  };
  vstAcc->OnHeaderClick = [this](TVTHeader*, const TVTHeaderHitInfo& Hit) {
    if (Hit.Button == mbLeft) vstAccHeaderClick(Hit.Column);
  };
  // Group rows: a gradient from a lighter base colour into the list's, a
  // line along their top.
  vstAcc->OnBeforeCellPaint = [this](TBaseVirtualTree*, TCanvas* Canvas, TVirtualNode* Node, TColumnIndex,
                                     TVTCellPaintMode Mode, const TRect& Cell, TRect&) {
    const TMailAccRow* row = Row(Node);
    // The tree also raises this event to measure cell margins, when nothing may be drawn; that is
    // why the mode is tested. Account rows keep their plain background.
    if (Mode != cpmPaint || row == nullptr || row->Data.id >= 0) return;
    GradientFillRect(Canvas, Cell, ShiftColor(ThemeBaseColor, 16), vstAcc->Color(), true);
    Canvas->Pen()->SetColor(ThemeShadowColor);
    Canvas->MoveTo(Cell.Left, Cell.Top);
    Canvas->LineTo(Cell.Right, Cell.Top);
  };
  vstAcc->OnFocusChanged = [this](TBaseVirtualTree*, TVirtualNode*, TColumnIndex) { vstAccFocusChanged(); };
  vstAcc->OnMouseUp = [this](TObject*, TMouseButton Button, TShiftState, Integer X, Integer Y) {
    if (Button == mbLeft) vstAccMouseUp(X, Y);
  };
  // Edits the focused account, so a double click on a group row does nothing: CanChange is false
  // there.
  vstAcc->OnDblClick = [this](TObject*) {
    if (CanChange()) actEditExecute();
  };

  gbDetails = Place<TGroupBox>(this, this, 8, 266, 560, 210);
  gbDetails->SetName("gbDetails");
  gbDetails->SetCaption(u" Details of Selected Account ");
  gbDetails->SetAnchors({akLeft, akBottom});
  edAccName = AccListField(gbDetails, this, "edAccName", u"Account Name", 10, 18, 260);
  edAccAddress = AccListField(gbDetails, this, "edAccAddress", u"Default Mail Address", 280, 18, 268);
  auto* server = Place<TGroupBox>(gbDetails, this, 8, 62, 544, 64);
  server->SetName("gbServer");
  server->SetCaption(u" Server Connection ");
  edSMTPHost = AccListField(server, this, "edSMTPHost", u"SMTP Server Host", 8, 16, 180);
  edSMTPPort = AccListField(server, this, "edSMTPPort", u"Port", 192, 16, 60);
  edPOP3Host = AccListField(server, this, "edPOP3Host", u"POP3 Server Host", 260, 16, 210);
  edPOP3Port = AccListField(server, this, "edPOP3Port", u"Port", 474, 16, 60);
  auto* received = Place<TGroupBox>(gbDetails, this, 8, 130, 268, 74);
  received->SetName("gbRecdStats");
  received->SetCaption(u" Statistics Received ");
  lbRecdLast = AccListStat(received, this, u"Last Date and Time:", 16);
  lbRecdCount = AccListStat(received, this, u"Number Received:", 34);
  lbRecdBytes = AccListStat(received, this, u"Total Bandwidth Used:", 52);
  auto* sent = Place<TGroupBox>(gbDetails, this, 284, 130, 268, 74);
  sent->SetName("gbSentStats");
  sent->SetCaption(u" Statistics Sent ");
  lbSentLast = AccListStat(sent, this, u"Last Date and Time:", 16);
  lbSentCount = AccListStat(sent, this, u"Number Sent:", 34);
  lbSentBytes = AccListStat(sent, this, u"Total Bandwidth Used:", 52);

  btnAdd = AccListButton(this, this, "btnAdd", u"&Add New Account...", 584, 274);
  btnEdit = AccListButton(this, this, "btnEdit", u"&Edit Account...", 584, 308);
  btnDelete = AccListButton(this, this, "btnDelete", u"&Delete Account", 584, 342);
  btnMoveUp = AccListButton(this, this, "btnMoveUp", u"&Up", 720, 274);
  btnMoveDown = AccListButton(this, this, "btnMoveDown", u"D&own", 720, 308);
  for (TButton* b : {btnMoveUp, btnMoveDown}) {
    b->SetEnabled(false);
    b->SetVisible(false);
  }
  ButtonHelp = AccListButton(this, this, "ButtonHelp", u"&Help", 8, 484);
  ButtonClose = AccListButton(this, this, "ButtonClose", u"&Close", 722, 484);
  ButtonClose->SetModalResult(mrOk);
  // Cancel lets Esc close the window as well. The result makes no difference, because changes were
  // already written as they were made.
  ButtonClose->SetCancel(true);
  for (TButton* b : {btnAdd, btnEdit, btnDelete}) b->SetAnchors({akRight, akBottom});
  ButtonHelp->SetAnchors({akLeft, akBottom});
  ButtonClose->SetAnchors({akRight, akBottom});
  btnAdd->OnClick = [this](TObject*) {
    if (CanAdd()) actAddExecute();
  };
  btnEdit->OnClick = [this](TObject*) {
    if (CanChange()) actEditExecute();
  };
  btnDelete->OnClick = [this](TObject*) {
    if (CanChange()) actDeleteExecute();
  };
  ButtonHelp->OnClick = [](TObject*) {
    if (dm != nullptr && dm->LinkServices != nullptr) dm->LinkServices->ShowHelpTopic("Managing Messages Accounts");
  };
  OnClose = [this](TObject*, TCloseAction&) { WritePlacement(); };
  Loaded();
  ReadPlacement();
  // The query is tied to the data module's database, so it is created just when there is one;
  // LoadAccounts tests FQuery for that reason.
  if (dm != nullptr) {
    FQuery = std::make_unique<TPlixDBQuery>(&dm->VxOrg());
    FQuery->SetDatabaseName(dm->VxOrg().DatabaseName());
  }
  ClearDetails();
  LoadAccounts();
}

TMailAccountsForm::~TMailAccountsForm() = default;

// A window saved as maximized opens maximized and the saved bounds are not read, so restoring it
// gives the size set in the constructor.
void TMailAccountsForm::ReadPlacement() {
  if (dm == nullptr) return;
  TplixRegistry settings(dm->Folders().SettingsFileName());
  if (!settings.OpenKey(AccListSection, false)) return;
  if (settings.ValueExists("Maximized") && settings.ReadBool("Maximized")) {
    SetWindowState(wsMaximized);
    return;
  }
  if (settings.ValueExists("Top") || settings.ValueExists("Left")) SetPosition(poDesigned);
  if (settings.ValueExists("Top")) SetTop(settings.ReadInteger("Top"));
  if (settings.ValueExists("Left")) SetLeft(settings.ReadInteger("Left"));
  if (settings.ValueExists("Width")) SetWidth(settings.ReadInteger("Width"));
  if (settings.ValueExists("Height")) SetHeight(settings.ReadInteger("Height"));
}

// Bounds are written for a normal window alone. A maximized or minimized one would overwrite the
// last normal size with values that are of no use for the next opening.
void TMailAccountsForm::WritePlacement() {
  if (dm == nullptr) return;
  TplixRegistry settings(dm->Folders().SettingsFileName());
  if (!settings.OpenKey(AccListSection, true)) return;
  settings.WriteBool("Maximized", WindowState() == wsMaximized);
  if (WindowState() != wsNormal) return;
  settings.WriteInteger("Top", Top());
  settings.WriteInteger("Left", Left());
  settings.WriteInteger("Width", Width());
  settings.WriteInteger("Height", Height());
}

// The result points into the record held by the focused node, so changes through it alter the
// list's own copy. It must not be used after LoadAccounts, which clears the tree and its records.
// Null means that no account is focused, as on a group row.
TMailAccItemData* TMailAccountsForm::FocusedAccount() const {
  TMailAccRow* row = Row(vstAcc->FocusedNode());
  return row != nullptr && row->Data.id >= 0 ? &row->Data : nullptr;
}

// Rebuilds the whole tree, which drops the focus and selection; UpdateCommands at the end then
// adjusts the buttons. Painting is held back between BeginUpdate and EndUpdate.
void TMailAccountsForm::LoadAccounts() {
  vstAcc->BeginUpdate();
  vstAcc->Clear();
  if (FQuery) {
    FQuery->Close();
    FQuery->GetSQL().SetText(u"SELECT * FROM EmailAccounts ;");
    FQuery->Open();
    TVirtualNode* groups[4] = {nullptr, nullptr, nullptr, nullptr};
    for (FQuery->First(); !FQuery->GetEof(); FQuery->Next()) {
      auto row = std::make_unique<TMailAccRow>();
      dm->ReadMailAccount(*FQuery, row->Data);
      const Integer kind = row->Data.AccountOrder;
      TVirtualNode* parent = nullptr;
      // A group row is made when the first account of its kind turns up, so kinds without accounts
      // show no heading. Records of kinds 0, 2, 0 give two groups, the first with two accounts.
      // The range test also protects the groups array: an account of another kind goes to the top
      // level.
      if (kind >= 0 && kind <= 3) {
        if (groups[kind] == nullptr) {
          groups[kind] = vstAcc->AddChild(nullptr);
          auto group = std::make_unique<TMailAccRow>();
          // The negative id is what marks this as a heading for painting, images, focus and
          // clicks.
          group->Data.id = -1;
          group->Data.Name = AccListGroupCaption(kind);
          group->Data.AccountOrder = kind;
          vstAcc->SetNodeRecord(groups[kind], std::move(group));
        }
        parent = groups[kind];
      }
      vstAcc->SetNodeRecord(vstAcc->AddChild(parent), std::move(row));
      if (parent != nullptr) vstAcc->SetExpanded(parent, true);
    }
    FQuery->Close();
  }
  // Sorting works among siblings, so by name the headings are ordered by their captions and the
  // accounts within each group.
  vstAcc->SortTree(vstAcc->Header()->SortColumn(), vstAcc->Header()->SortDirection());
  vstAcc->EndUpdate();
  UpdateCommands();
}

// Group rows show their caption in column 2. For a feed, the address column shows its URL, which
// is kept in POP3Host.
WideString TMailAccountsForm::CellText(const TMailAccItemData& A, TColumnIndex Column) const {
  switch (Column) {
    case 2: return A.Name;
    case 3:
      if (A.id < 0) return WideString();
      return A.AccountOrder == 2 ? A.POP3Host : A.AccountOrder <= 1 ? A.FromAddress : WideString();
    case 4:
      if (A.id < 0) return WideString();
      return A.AccountOrder == 0 ? u"POP3" : A.AccountOrder == 1 ? u"IMAP" : A.AccountOrder == 2 ? u"Feed" : u"";
    case 5: return A.POP3Host;
    case 6: return A.SMTPHost;
    case 8: return A.LastSent > 1 ? UTF8Decode(DateTimeToShortText(A.LastSent)) : WideString();
    case 9:
      // The age counts the minute in progress: 30 seconds gives 30 / 60 + 1 = 1, and 150 seconds
      // gives 150 / 60 + 1 = 3, so it does not read 0.
      if (A.LastRecd <= 1) return WideString();
      return UTF8Decode(DateTimeToShortText(A.LastRecd)) + u" (" +
             AccListNumber(SecondsBetween(A.LastRecd, Clock ? Clock() : Now()) / 60 + 1) + u" mins ago)";
    default: return WideString();
  }
}

// Returns -1 for no image. The sending tick is drawn for POP3 and IMAP accounts alone, as a feed
// can't send.
Integer TMailAccountsForm::CellImage(const TMailAccItemData& A, TColumnIndex Column) const {
  if (A.id < 0) return -1;
  if (Column == 0) return A.Active ? AccListChecked : AccListUnchecked;
  if (Column == 1 && (A.AccountOrder == 0 || A.AccountOrder == 1))
    return A.ActiveSend ? AccListChecked : AccListUnchecked;
  return -1;
}

// Addresses are compared as CellText shows them, so feeds sort by URL among mail addresses. Dates
// are compared as values, not as text, with accounts never checked first when ascending. Columns
// without a case count as equal.
Integer TMailAccountsForm::CompareRows(const TMailAccItemData& A, const TMailAccItemData& B,
                                       TColumnIndex Column) const {
  switch (Column) {
    case 2: return WideCompareText(A.Name, B.Name);
    case 3: return WideCompareText(CellText(A, 3), CellText(B, 3));
    case 9: return A.LastRecd < B.LastRecd ? -1 : A.LastRecd > B.LastRecd ? 1 : 0;
    default: return 0;
  }
}

void TMailAccountsForm::vstAccHeaderClick(TColumnIndex Column) {
  // The two tick columns don't sort, and neither does a click outside the columns, which the tree
  // reports as a negative index.
  if (Column < 2) return;
  TVTHeader* header = vstAcc->Header();
  // A second click on the same column reverses the order; a new column starts ascending.
  if (header->SortColumn() == Column)
    header->SetSortDirection(header->SortDirection() == sdAscending ? sdDescending : sdAscending);
  else {
    header->SetSortColumn(Column);
    header->SetSortDirection(sdAscending);
  }
  vstAcc->SortTree(header->SortColumn(), header->SortDirection());
  vstAcc->Invalidate();
}

void TMailAccountsForm::ClearDetails() {
  for (TEdit* e : {edAccName, edAccAddress, edSMTPHost, edSMTPPort, edPOP3Host, edPOP3Port}) e->SetText(u"");
  for (TLabel* l : {lbRecdLast, lbSentLast}) l->SetCaption(u"Never");
  for (TLabel* l : {lbRecdCount, lbSentCount}) l->SetCaption(u"0");
  for (TLabel* l : {lbRecdBytes, lbSentBytes}) l->SetCaption(u"0");
}

// The receiving host and port boxes serve all kinds, so an IMAP server or a feed URL also appears
// under the POP3 caption.
void TMailAccountsForm::ShowDetails(const TMailAccItemData& A) {
  edAccName->SetText(A.Name);
  edAccAddress->SetText(A.FromAddress);
  edSMTPHost->SetText(A.SMTPHost);
  edSMTPPort->SetText(AccListNumber(A.SMTPport));
  edPOP3Host->SetText(A.POP3Host);
  edPOP3Port->SetText(AccListNumber(A.POP3port));
  lbSentLast->SetCaption(AccListDate(A.LastSent));
  lbRecdLast->SetCaption(AccListDate(A.LastRecd));
  lbSentCount->SetCaption(AccListNumber(A.PutSentInFolder));
  lbRecdCount->SetCaption(AccListNumber(A.PutRecdInFolder));
  lbSentBytes->SetCaption(UTF8Decode(FormatByteSize(A.BytesSent)));
  lbRecdBytes->SetCaption(UTF8Decode(FormatByteSize(A.BytesRecd)));
}

// On a group row the details of the last account stay on show, while Edit and Delete are disabled.
void TMailAccountsForm::vstAccFocusChanged() {
  if (const TMailAccItemData* a = FocusedAccount()) ShowDetails(*a);
  UpdateCommands();
}

// A true result also proves that dm is set, which is why the commands that test it use dm without
// checking again.
bool TMailAccountsForm::CanAdd() const { return dm != nullptr && !dm->MailReceiving; }

bool TMailAccountsForm::CanChange() const { return CanAdd() && FocusedAccount() != nullptr; }

// Runs after a load or a focus change, so the buttons may lag behind when receiving starts in
// between. The click handlers therefore test CanAdd or CanChange again.
void TMailAccountsForm::UpdateCommands() {
  btnAdd->SetEnabled(CanAdd());
  btnEdit->SetEnabled(CanChange());
  btnDelete->SetEnabled(CanChange());
}

// A click in column 0 or 1 flips that account's receive or send flag and stores it at once,
// without a question. Clicks on headings, other columns or empty space are ignored, as are all
// clicks while mail is being received.
void TMailAccountsForm::vstAccMouseUp(Integer X, Integer Y) {
  if (dm == nullptr || dm->MailReceiving) return;
  const THitInfo hit = vstAcc->GetHitTestInfoAt(X, Y);
  TMailAccRow* row = Row(hit.HitNode);
  if (row == nullptr || row->Data.id < 0 || (hit.HitColumn != 0 && hit.HitColumn != 1)) return;
  if (hit.HitColumn == 0)
    row->Data.Active = !row->Data.Active;
  else
    row->Data.ActiveSend = !row->Data.ActiveSend;
  dm->UpdateMailAccount(row->Data);
  vstAcc->Invalidate();
}

void TMailAccountsForm::actAddExecute() {
  if (!CanAdd()) return;
  TMailAccDetailsForm details(this);
  // The clipboard is used to guess what the user wants to add: when it starts with the prefix
  // tested below, the window opens as a feed with the URL filled in and the host as its name.
  const WideString clip = Trim(GetClipboardText());
  // Only a plain web address is taken as a feed.
  if (clip.rfind(u"http://", 0) == 0) {
    details.edRecvHost->SetText(clip);
    details.edName->SetText(UTF8Decode(ExtractURLHost(UTF8Encode(clip))));
    details.SetKind(2);
  } else {
    // RootNodeCount counts top-level rows, headings included, not accounts: with two headings the
    // suggestion is "New Account 3". The name is just a starting text and need not be unique.
    details.edName->SetText(u"New Account " + AccListNumber(static_cast<Int64>(vstAcc->RootNodeCount()) + 1));
    details.edSMTPPort->SetText(u"25");
    details.edPOP3Port->SetText(u"110");
    details.cbLeaveOnServer->SetChecked(true);
    details.SetKind(0);
  }
  details.edNameChange();
  if (details.ShowModal() != mrOk) return;
  auto row = std::make_unique<TMailAccRow>();
  // The record has no id until the database gives it one.
  row->Data.id = -1;
  row->Data.FolderId = 0;
  details.StoreAccount(row->Data);
  // The parent folder passed on is the last mail folder when one is recorded, otherwise -1.
  const Integer parent = dm->DatabaseState.LastMailFolderId > 0 ? dm->DatabaseState.LastMailFolderId : -1;
  Integer folder = 0;
  // The insert returns the new id and sets folder through its argument, so FolderId can be copied
  // just after the call.
  row->Data.id = dm->InsertMailAccount(&row->Data, folder, parent);
  row->Data.FolderId = folder;
  // A negative id means nothing was added; leaving here frees the record and keeps the list
  // unchanged.
  if (row->Data.id < 0) return;
  // The new row goes to the top level, not under its kind's heading; the next LoadAccounts sorts
  // it into its group.
  TVirtualNode* node = vstAcc->AddChild(nullptr);
  vstAcc->SetNodeRecord(node, std::move(row));
  vstAcc->ScrollIntoView(node);
  vstAcc->ClearSelection();
  vstAcc->SetFocusedNode(node);
  vstAcc->SetSelected(node, true);
  vstAccFocusChanged();
}

// Works directly on the list's record, so fields the window doesn't show keep their values for the
// update. Cancelling leaves before StoreAccount and changes nothing. The row keeps its place in
// the tree until the next load, even if its kind or name changed.
void TMailAccountsForm::actEditExecute() {
  TMailAccItemData* account = FocusedAccount();
  if (account == nullptr || !CanAdd()) return;
  TMailAccDetailsForm details(this);
  details.LoadAccount(*account);
  if (details.ShowModal() != mrOk) return;
  details.StoreAccount(*account);
  // Both authentication types go back to 0 on every saved edit, whatever they held before, so the
  // update stores them that way.
  account->POP3AuthenticationType = 0;
  account->SMTPAuthenticationType = 0;
  dm->UpdateMailAccount(*account);
  vstAcc->Invalidate();
  ShowDetails(*account);
}

void TMailAccountsForm::actDeleteExecute() {
  const TMailAccItemData* account = FocusedAccount();
  if (account == nullptr || !CanAdd() || dm->Dialogs == nullptr) return;
  // Any answer but the first button, including closing the question, leaves the account alone.
  if (dm->Dialogs->AskTwoButtons(TDataModuleMessage::Confirmation,
                                 u"Are you sure you want to delete the selected Mail account? This will not remove any "
                                 u"messages, sent or received, using this account",
                                 u"&Delete Account", u"&Cancel") != mrFirstButton)
    return;
  TPlixDBQuery query(&dm->VxOrg());
  query.SetDatabaseName(dm->VxOrg().DatabaseName());
  // Only the account's own row is deleted, in keeping with the promise in the question that
  // messages stay. The id is built from an integer, so the quoted value can hold nothing but a
  // number.
  query.GetSQL().SetText(u"DELETE FROM EmailAccounts WHERE id=\"" + AccListNumber(account->id) + u"\";");
  query.ExecSQL();
  // The reload frees the record that account points to, so account must not be used from here on.
  // The details are cleared afterwards because they still show the deleted account.
  LoadAccounts();
  ClearDetails();
}

namespace {
// The comma expression runs the registration while the program starts and then yields true for the
// constant, so the manager can open this window by its kind without calling into this unit by
// name.
const bool MailAccountsRegistered = (RegisterManagerWindow(mkMailAccounts, ShowMailAccountsDialog), true);
}  // namespace

void ShowMailAccountsDialog() {
  (void)MailAccountsRegistered;
  // Nothing opens unless the EmailAccounts table is active, since the form queries it while being
  // constructed.
  if (dm == nullptr || !dm->Table("EmailAccounts").GetActive()) return;
  TMailAccountsForm form(nullptr);
  form.ShowModal();
}
