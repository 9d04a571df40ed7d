/*
 * Builds and runs the editor window for one row of table Vault. The table PageDefs drives it:
 * seven pages of labelled boxes are built from it at once, and the item type picks the one that is
 * visible. Loading fills the boxes of that page from the row, and saving writes the boxes of that
 * page back, so what is typed on the other pages is not stored. Edits set Modified, which the
 * close query reads together with the notes pane's own flag; Loading keeps the filling of controls
 * from counting as an edit. Open editors register themselves in a list, so that locking the vault
 * can mask and hide them.
 */
#include "sections/records/uVaultItemForm.h"

#include <algorithm>
#include <cstring>

#include "controls/FormPlace.h"
#include "controls/PlixControls.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "engine/foundations/WideStringList.h"
#include "platform/rtl/Streams.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WinApi.h"
#include "platform/win/Guids.h"
#include "sections/notes/uNoteEditForm.h"
#include "sections/records/uPasswordsForm.h"
#include "controls/ColorPickerButton.h"
#include "shell/ItemEditorWindows.h"

namespace {

// The settings section that ReadWindowSettings and WriteWindowSettings share; the name of the
// notes pane's layout below is stored separately by the pane.
constexpr const char* VaultItemSettingsSection = "VaultItemDetails";
constexpr char16_t NotesLayout[] = u"VaultItemComments";
// What flag5 holds when no colour is chosen. LoadVaultItem also turns a stored 0 into this value,
// so 0 never reaches the picker as a colour.
constexpr Integer NoColour = static_cast<Integer>(clNone);

// Labels, columns and kinds of the boxes of each page, in screen order.
const std::array<TVaultPageDef, 7> PageDefs = {{
    {0, u"General", u"General", 474,
     {{u"Misc Details", "Comments", true, 0, false, 0},
      {u"Username / Id", "UserName", false, 0, false, 255},
      {u"Password 1", "Password", false, 0, true, 255},
      {u"Password 2", "Password2", false, 0, true, 255}}},
    {30, u"Banking", u"Banking", 475,
     {{u"Contact name", "Field01", false, 0, false, 255},
      {u"Address", "Field02", true, 0, false, 255},
      {u"Tel / Fax no's", "Field03", true, 0, false, 255},
      {u"Website", "Field04", false, 1, false, 255},
      {u"Mail", "Field05", false, 2, false, 255},
      {u"Account type", "UserName", false, 0, false, 255},
      {u"Account number", "Password", false, 0, true, 255},
      {u"Branch code", "Password2", false, 0, true, 255}}},
    {20, u"ATM / Cash Card", u"ATM / CashCard", 478,
     {{u"Issuing bank", "Field01", false, 0, false, 255},
      {u"Address", "Field02", true, 0, false, 255},
      {u"Tel / Fax no's", "Field03", true, 0, false, 255},
      {u"Website", "Field04", false, 1, false, 255},
      {u"Mail", "Field05", false, 2, false, 255},
      {u"PIN number", "UserName", false, 0, false, 255},
      {u"Card ID number", "Password", false, 0, true, 255}}},
    {40, u"Credit Card", u"Credit Card", 476,
     {{u"Issuing bank", "Field01", false, 0, false, 255},
      {u"Card holder's name", "Field06", false, 0, false, 255},
      {u"Card holder's address", "Field02", true, 0, false, 255},
      {u"Tel / Fax no's", "Field03", true, 0, false, 255},
      {u"Website", "Field04", false, 1, false, 255},
      {u"Mail", "Field05", false, 2, false, 255},
      {u"Card number", "UserName", false, 0, false, 255},
      {u"Security code", "Password", false, 0, true, 255}}},
    {50, u"Office / Business", u"Office / Business", 477,
     {{u"Contact name", "Field01", false, 0, false, 255},
      {u"Address", "Field02", true, 0, false, 255},
      {u"Tel / Fax no's", "Field03", true, 0, false, 255},
      {u"Code number", "UserName", false, 0, false, 255},
      {u"Serial number", "Password", false, 0, true, 255},
      {u"Personal code", "Password2", false, 0, true, 255}}},
    {60, u"Software", u"Software", 479,
     {{u"Publishers name", "Field01", false, 0, false, 255},
      {u"Address", "Field02", true, 0, false, 255},
      {u"Tel / Fax no's", "Field03", true, 0, false, 255},
      {u"Website", "Field04", false, 1, false, 255},
      {u"Mail", "Field05", false, 2, false, 255},
      {u"Support Mail", "Field06", false, 2, false, 255},
      {u"Username / Id", "UserName", false, 0, false, 255},
      {u"Reg number", "Password", false, 0, true, 255}}},
    {70, u"Website", u"Website", 480,
     {{u"Website URL", "Field04", false, 1, false, 255},
      {u"Mail 1", "Field01", false, 2, false, 255},
      {u"Mail 2", "Field02", false, 2, false, 255},
      {u"Mail 3", "Field03", false, 2, false, 255},
      {u"Special Instructions", "Comments", true, 0, false, 0},
      {u"Username / Id", "UserName", false, 0, false, 255},
      {u"Password", "Password", false, 0, true, 255},
      {u"Reg number", "Password2", false, 0, true, 255}}},
}};

// The type menu's order: General, Banking, ATM / Cash Card, Credit Card,
// Office / Business, Software, Website.
constexpr Integer MenuOrder[] = {0, 1, 2, 3, 4, 5, 6};

// The stamp labels' pattern: short time, then long date.
AnsiString StampText(const char* Prefix, TDateTime When) {
  // The prefix goes into the format between double quotes, giving for example "Created on" t,
  // dddddd. Unquoted, its letters would be read as format codes, the d of "Created" as a day
  // number. A prefix must therefore hold no double quote itself.
  return FormatDateTime("\"" + AnsiString(Prefix) + "\" t, dddddd", When);
}

// Adds an entry at the end of Parent and returns it, so that the caller can set its tag and
// picture. An empty Click leaves the entry without a handler, as the flag menu's "Cancel" does.
TSpTBXItem* MenuItem(TComponent* Owner, TTBCustomItem* Parent, const WideString& Caption, std::function<void()> Click) {
  auto* item = new TSpTBXItem(Owner);
  item->SetCaption(Caption);
  if (Click) item->OnClick = [Click](TObject*) { Click(); };
  Parent->Add(item);
  return item;
}

// Shows nothing when the data module or its dialogs are absent, so callers need no test of their
// own.
void Say(TDataModuleMessage Kind, const WideString& Text) {
  if (dm != nullptr && dm->Dialogs != nullptr) dm->Dialogs->ShowMessage(Kind, Text);
}

// The list of living editors: the constructor adds a form, the destructor takes it out. As a
// static inside the function it is built on first use, whatever the order in which the program's
// globals are initialised.
std::vector<TVaultItemForm*>& OpenForms() {
  static std::vector<TVaultItemForm*> forms;
  return forms;
}

}  // namespace

const std::array<TVaultPageDef, 7>& VaultPages() { return PageDefs; }

// Turns a stored type code into a page index. The two differ in value and order: code 30 gives 1,
// code 20 gives 2. A code that is not in the table, such as 10, gives -1, which callers must
// handle before they index an array.
Integer VaultPageOfCode(Integer Code) {
  for (Integer i = 0; i < 7; ++i)
    if (PageDefs[static_cast<size_t>(i)].Code == Code) return i;
  return -1;
}

// Loops over a copy of the list, because showing or hiding a window runs handlers, and a change to
// the list itself would invalidate the iterators of a loop over it.
void SetVaultItemFormsLocked(bool Locked) {
  for (TVaultItemForm* form : std::vector<TVaultItemForm*>(OpenForms())) form->SetVaultLocked(Locked);
}

// ============================================================================
// creation
// ============================================================================

TVaultItemForm::TVaultItemForm(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  SetName("");
  SetCaption(u"Add/Edit Vault Item");
  SetPosition(poScreenCenter);
  SetClientWidth(640);
  SetClientHeight(600);
  // The header comes first and the pages second, since ShowPage writes to the type menu of the one
  // and the panels of the other.
  BuildHeader();
  BuildPages();
  BuildBottom();
  ShowPage(0);
  OnCloseQuery = [this](TObject*, bool& CanClose) { FormCloseQuery(CanClose); };
  if (dm != nullptr) dm->ApplyThemeToForm(this);
  // Set after the theme has been applied, so that this shade is the one that stays.
  HlpPnl->SetColor(ShiftColor(ThemeBtnFace, -16));
  // Comes after the default size and position, which stay in force for each value that was not
  // stored.
  ReadWindowSettings();
  if (NotesPane != nullptr) NotesPane->LoadLayout(NotesLayout);
  OpenForms().push_back(this);
}

TVaultItemForm::~TVaultItemForm() {
  auto& forms = OpenForms();
  // Without this a later lock would call SetVaultLocked on a form that no longer exists.
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
  // Overwrites the text of the secret boxes on all pages before the controls are destroyed; a
  // password of eight characters becomes eight spaces.
  for (TEdit* box : SecretBoxes()) box->SetText(WideString(box->Text().size(), u' '));
  if (NotesPane != nullptr) {
    // The form deletes the pane itself here, so it first withdraws its request to be told of the
    // pane's end.
    NotesPane->RemoveFreeNotification(this);
    delete NotesPane;
    NotesPane = nullptr;
  }
}

void TVaultItemForm::Notification(TComponent* AComponent, TOperation Operation) {
  TWinMagnetForm::Notification(AComponent, Operation);
  // The pane can be destroyed before the form. Clearing the pointer is what makes the null tests
  // on NotesPane elsewhere work.
  if (Operation == opRemove && AComponent == NotesPane) NotesPane = nullptr;
}

void TVaultItemForm::CreateParams(TCreateParams& Params) {
  TWinMagnetForm::CreateParams(Params);
  // Its own taskbar button, over no other window of the program.
  Params.ExStyle |= WS_EX_APPWINDOW;
  // Windows keeps an owned window above its owner and hides it when the owner is minimised;
  // without an owner neither happens to the editor.
  Params.WndParent = 0;
}

// Several choices made here live in the tags of their controls: the folder id in eb_ItemFolder,
// the flag id in TBXSubmenuItem31 and the type code in SpTBXSubmenuItem1. OkButtonClick reads the
// first two from there.
void TVaultItemForm::BuildHeader() {
  HlpPnl = Place<TPanel>(this, this, 0, 0, 640, 112);
  HlpPnl->SetName("HlpPnl");
  HlpPnl->SetCaption(u"");
  Place<TLabel>(HlpPnl, this, 12, 12, 96, 18)->SetCaption(u"Na&me");
  RzMultiEdit1 = Place<TEdit>(HlpPnl, this, 112, 9, 516, 24);
  RzMultiEdit1->SetName("RzMultiEdit1");
  RzMultiEdit1->SetMaxLength(128);
  RzMultiEdit1->OnChange = [this](TObject*) { DataChanged(); };
  Place<TLabel>(HlpPnl, this, 12, 44, 96, 18)->SetCaption(u"Folder");
  eb_ItemFolder = Place<TButton>(HlpPnl, this, 112, 40, 220, 26);
  eb_ItemFolder->SetName("eb_ItemFolder");
  eb_ItemFolder->SetCaption(u"Choose a folder");
  eb_ItemFolder->OnClick = [this](TObject*) { eb_ItemFolderClick(); };
  Place<TLabel>(HlpPnl, this, 344, 44, 80, 18)->SetCaption(u"Item Color");
  ColorPicker = Place<TColorPickerButton>(HlpPnl, this, 430, 40, 198, 26);
  ColorPicker->SetName("ColorPicker");
  ColorPicker->OnClick = [this](TObject*) { ColorPickerClick(); };

  Place<TLabel>(HlpPnl, this, 12, 80, 96, 18)->SetCaption(u"Flag Marker");
  Place<TLabel>(HlpPnl, this, 344, 80, 80, 18)->SetCaption(u"Item Type");
  tbItem = Place<TSpTBXToolbar>(HlpPnl, this, 112, 74, 190, 28);
  tbItem->SetName("tbVaultItem");
  if (dm != nullptr) tbItem->SetImages(dm->ImageListSmall);
  auto* tbType = Place<TSpTBXToolbar>(HlpPnl, this, 430, 74, 198, 28);
  tbType->SetName("tbVaultItemType");
  if (dm != nullptr) tbType->SetImages(dm->ImageListSmall);
  TBXSubmenuItem31 = new TSpTBXSubmenuItem(this);
  TBXSubmenuItem31->SetName("TBXSubmenuItem31");
  TBXSubmenuItem31->SetCaption(u"Not Flagged");
  TBXSubmenuItem31->SetTag(0);
  TBXSubmenuItem31->OnPopup = [this](TObject*) { TBXSubmenuItem31Popup(); };
  tbItem->Items()->Add(TBXSubmenuItem31);
  SpTBXSubmenuItem1 = new TSpTBXSubmenuItem(this);
  SpTBXSubmenuItem1->SetName("SpTBXSubmenuItem1");
  SpTBXSubmenuItem1->SetCaption(u"General");
  SpTBXSubmenuItem1->SetImageIndex(PageDefs[0].Image);
  SpTBXSubmenuItem1->SetTag(0);
  for (Integer page : MenuOrder) {
    const TVaultPageDef& def = PageDefs[static_cast<size_t>(page)];
    // The entry carries the type code, not the page index; mb1Click looks up the page.
    TSpTBXItem* item = MenuItem(this, SpTBXSubmenuItem1, def.MenuCaption, [this, code = def.Code] { mb1Click(code); });
    item->SetTag(def.Code);
    item->SetImageIndex(def.Image);
  }
  tbType->Items()->Add(SpTBXSubmenuItem1);
  SpTBXItem1 = Place<TButton>(HlpPnl, this, 308, 76, 28, 24);
  SpTBXItem1->SetName("SpTBXItem1");
  SpTBXItem1->SetCaption(u"...");
  SpTBXItem1->SetHint(u"Edit Flag Markers");
  SpTBXItem1->OnClick = [this](TObject*) { SpTBXItem1Click(); };

  RecordTabs = Place<TplixTabset>(this, this, 0, 114, 640, 24);
  RecordTabs->SetName("RecordTabs");
  RecordTabs->SetTabStyle(tsSingleSlant);
  for (const char16_t* caption : {u"Item &Details", u"&Notes and Comments"})
    RecordTabs->AdvTabs()->Add()->SetCaption(caption);
  RecordTabs->SetTabIndex(0);
  // Attached after the first tab is selected, because RecordTabsChange uses PanelDetails and
  // PanelNotes, which BuildPages creates later. The order of the captions above fixes the numbers
  // it gets: 0 for the details, 1 for the notes.
  RecordTabs->OnChange = [this](TObject*, Integer NewTab, bool& Allow) {
    Allow = true;
    RecordTabsChange(NewTab);
  };
}

// Creates all seven pages on top of each other, each with its own boxes and date pickers. Changing
// the type therefore only switches panels, and text typed on one page is still there when the user
// returns to it.
void TVaultItemForm::BuildPages() {
  PanelDetails = Place<TPanel>(this, this, 0, 138, 640, 402);
  PanelDetails->SetName("PanelDetails");
  PanelDetails->SetCaption(u"");
  tsGeneral = Place<TPanel>(PanelDetails, this, 0, 0, 640, 402);
  tsGeneral->SetName("tsGeneral");
  tsGeneral->SetCaption(u"");
  tsGeneral->SetAlign(alClient);
  for (Integer p = 0; p < 7; ++p) {
    const TVaultPageDef& def = PageDefs[static_cast<size_t>(p)];
    TPanel* page = Place<TPanel>(tsGeneral, this, 0, 0, 640, 402);
    // Gives the names VaultPage0 to VaultPage6; adding to '0' works for one digit only, so at most
    // ten pages.
    page->SetName(AnsiString("VaultPage") + char('0' + p));
    page->SetCaption(u"");
    page->SetAlign(alClient);
    Pages[static_cast<size_t>(p)] = page;
    // The running top edge of the next row. A memo moves it by 52 + 6 = 58 and a single line by 24
    // + 6 = 30, so General's four boxes start at 10, 68, 98 and 128 and its dates stand at 158.
    Integer top = 10;
    auto& boxes = Boxes[static_cast<size_t>(p)];
    boxes.reserve(def.Boxes.size());
    for (const TVaultBoxDef& b : def.Boxes) {
      Place<TLabel>(page, this, 12, top + 4, 150, 18)->SetCaption(b.Label);
      const Integer height = b.Memo ? 52 : 24;
      // A box with a link button leaves it room for "www".
      const Integer width = b.Link != 0 ? 422 : 462;
      TBox box;
      // Points into PageDefs, which lasts as long as the program, so the pointer holds for the
      // form's whole life.
      box.Def = &b;
      if (b.Memo) {
        auto* memo = Place<TMemo>(page, this, 166, top, width, height);
        memo->SetScrollBars(ssVertical);
        box.Edit = memo;
      } else {
        box.Edit = Place<TEdit>(page, this, 166, top, width, height);
      }
      // A MaxLength of 0 in the table means that no limit is set, as for the column Comments.
      if (b.MaxLength > 0) box.Edit->SetMaxLength(b.MaxLength);
      box.Edit->OnChange = [this](TObject*) { DataChanged(); };
      if (b.Link != 0) {
        // The narrower box ends at 166 + 422 = 588, so the button starts 4 pixels further and ends
        // at 628, level with the right edge of a box without a button.
        box.Link = Place<TButton>(page, this, 592, top, 36, 24);
        box.Link->SetCaption(b.Link == 1 ? u"www" : u"@");
        box.Link->SetHint(b.Link == 1 ? u"Open the website" : u"Write a mail");
        // Stays disabled until DataChanged finds text in the box.
        box.Link->SetEnabled(false);
      }
      boxes.push_back(box);
      top += height + 6;
    }
    // The click handlers keep a reference to the element inside the vector, so they are attached
    // only when it is complete. Adding or removing boxes later could leave those references, and
    // the pointers Box returns, dangling.
    for (TBox& box : boxes)
      if (box.Link != nullptr) box.Link->OnClick = [this, &box](TObject*) { LinkClick(box); };
    // Places one label and picker in the row below the last box. The two calls use the same top:
    // the first picker spans 106 to 296, the second 424 to 614.
    auto date = [&](const char16_t* Label, Integer Left) {
      Place<TLabel>(page, this, Left, top + 4, 90, 18)->SetCaption(Label);
      auto* picker = Place<TDateTimePicker>(page, this, Left + 94, top, 190, 24);
      // The long date without its weekday: "Wednesday, September 30, 2026"
      // would not fit the 190 pixels two pickers a row leave.
      picker->SetFormat("mmmm d, yyyy");
      picker->OnChange = [this](TObject*) { DataChanged(); };
      return picker;
    };
    DateAdded[static_cast<size_t>(p)] = date(u"Date added", 12);
    ExpiryDate[static_cast<size_t>(p)] = date(u"Expiry date", 330);
  }
  PanelNotes = Place<TPanel>(this, this, 0, 138, 640, 402);
  PanelNotes->SetName("PanelNotes");
  PanelNotes->SetCaption(u"");
  PanelNotes->SetVisible(false);
  // If the notes editor cannot be created, the window still opens, with an empty notes tab.
  // NotesPane is then null, and saving leaves the column Notes alone.
  try {
    NotesPane = new TNoteEditForm(this);
  } catch (const std::exception&) {
    NotesPane = nullptr;
  }
  if (NotesPane != nullptr) {
    NotesPane->FreeNotification(this);
    NotesPane->DockInto(PanelNotes);
    NotesPane->EditorMode = 0;
    NotesPane->Show();
  }
}

void TVaultItemForm::BuildBottom() {
  // Both stamp labels stay empty for a new entry; LoadVaultItem fills them.
  lblCreated = Place<TLabel>(this, this, 12, 548, 300, 16);
  lblCreated->SetName("lblCreated");
  lblCreated->Font()->SetSize(8);
  lblCreated->SetCaption(u"");
  lblModified = Place<TLabel>(this, this, 12, 566, 300, 16);
  lblModified->SetName("lblModified");
  lblModified->Font()->SetSize(8);
  lblModified->SetCaption(u"");
  plixButton1 = Place<TButton>(this, this, 316, 558, 44, 28);
  plixButton1->SetName("plixButton1");
  plixButton1->SetCaption(u"***");
  plixButton1->SetHint(u"Show or Hide Passwords with Stars (*)");
  plixButton1->OnClick = [this](TObject*) { plixButton1Click(); };
  btnHelp = Place<TButton>(this, this, 368, 558, 80, 28);
  btnHelp->SetName("btnHelp");
  btnHelp->SetCaption(u"&Help");
  btnHelp->OnClick = [](TObject*) {
    if (dm != nullptr) dm->ShowHelpTopic("Managing Vault Records");
  };
  OkButton = Place<TButton>(this, this, 456, 558, 84, 28);
  OkButton->SetName("OkButton");
  OkButton->SetCaption(u"&Save");
  OkButton->OnClick = [this](TObject*) { OkButtonClick(); };
  CancelButton = Place<TButton>(this, this, 548, 558, 84, 28);
  CancelButton->SetName("CancelButton");
  CancelButton->SetCaption(u"&Cancel");
  CancelButton->OnClick = [this](TObject*) { CancelButtonClick(); };
}

// ============================================================================
// boxes and pages
// ============================================================================

TVaultItemForm::TBox* TVaultItemForm::Box(Integer Page, const char* Column) {
  // Finds the box that a page binds to a column, comparing the text of the names rather than their
  // addresses. Gives null for a page outside 0 to 6 and for a column the page lacks: Box(2,
  // "Password2") is null, as ATM / Cash Card has no such box.
  if (Page < 0 || Page > 6) return nullptr;
  for (TBox& box : Boxes[static_cast<size_t>(Page)])
    if (std::strcmp(box.Def->Column, Column) == 0) return &box;
  return nullptr;
}

// The tag of tsGeneral holds the index of the page shown, 0 to 6, not the type code; ShowPage sets
// it.
Integer TVaultItemForm::PageIndex() const { return static_cast<Integer>(tsGeneral->Tag()); }

// Collects the boxes to be starred from all pages, so that a change of type does not bring
// unmasked text to view. UserName counts too, although the table does not mark it as masked: on
// the Credit Card page it holds the card number. The cast leaves out memos.
std::vector<TEdit*> TVaultItemForm::SecretBoxes() {
  std::vector<TEdit*> boxes;
  for (auto& page : Boxes)
    for (TBox& box : page)
      if (box.Def->Masked || std::strcmp(box.Def->Column, "UserName") == 0)
        if (auto* edit = dynamic_cast<TEdit*>(box.Edit)) boxes.push_back(edit);
  return boxes;
}

// Page must be 0 to 6; callers deal with unknown codes first. The type menu's caption and picture
// follow the page, but its tag does not: setting that is left to the caller.
void TVaultItemForm::ShowPage(Integer Page) {
  tsGeneral->SetTag(Page);
  for (Integer p = 0; p < 7; ++p) Pages[static_cast<size_t>(p)]->SetVisible(p == Page);
  const TVaultPageDef& def = PageDefs[static_cast<size_t>(Page)];
  SpTBXSubmenuItem1->SetCaption(def.Caption);
  SpTBXSubmenuItem1->SetImageIndex(def.Image);
}

// A null password character makes an edit show its text in clear.
void TVaultItemForm::SetMasked(bool Masked) {
  for (TEdit* box : SecretBoxes()) box->SetPasswordChar(Masked ? u'*' : u'\0');
}

// An id of 0 or less brings back the prompt, and OkButtonClick then asks for a folder. Does not
// set Modified, because loading uses it as well.
void TVaultItemForm::SetFolder(Integer FolderId) {
  eb_ItemFolder->SetTag(FolderId);
  eb_ItemFolder->SetCaption(FolderId > 0 && dm != nullptr ? dm->GetFolderName(FolderId) : WideString(u"Choose a folder"));
}

// Keeps the id in the tag even when no name can be fetched; 0 stands for no flag. Leaves Modified
// to FlagMarkerClick, since loading calls this too.
void TVaultItemForm::SetFlag(Integer FlagId) {
  TBXSubmenuItem31->SetTag(FlagId);
  if (FlagId != 0 && dm != nullptr) {
    TBXSubmenuItem31->SetCaption(dm->GetFlagName(FlagId, true));
    TBXSubmenuItem31->SetImageIndex(dm->GetFlagImageIndex(FlagId));
  } else {
    TBXSubmenuItem31->SetCaption(u"Not Flagged");
    TBXSubmenuItem31->SetImageIndex(-1);
  }
}

// Changes are tracked in two places, the form and the notes pane, so code that saves or drops the
// edits has to clear both flags.
bool TVaultItemForm::IsModified() const { return Modified || (NotesPane != nullptr && NotesPane->IsModified()); }

// ============================================================================
// loading and a new entry
// ============================================================================

void TVaultItemForm::InitNewVaultItem() {
  // The vault folder the vault window shows, else the data module's.
  Integer folder = dm != nullptr ? dm->CurrentVaultID : 0;
  // A focused node counts only when its type is 1201; otherwise the data module's folder stays.
  if (PasswordsForm != nullptr)
    if (const TFolderNodeData* node = PasswordsForm->FocusedFolder(); node != nullptr && node->FolderType == 1201)
      folder = node->id;
  if (folder > 0) SetFolder(folder);
  Loading = true;
  // Every page gets today's date, since the user may still switch to another type before saving.
  // Loading is set around it so that the pickers' change handlers do not mark the new entry as
  // edited.
  for (TDateTimePicker* picker : DateAdded) picker->SetDateTime(Date());
  Loading = false;
  Modified = false;
}

bool TVaultItemForm::LoadVaultItem() {
  // With no row to load this counts as success; false is kept for a row that cannot be found.
  if (RecordId < 0 || dm == nullptr) return true;
  TPlixDBTable& t = dm->Table("Vault");
  // A closed table is treated like a missing row. The caller that gets false deletes the form
  // without showing it.
  if (!t.GetActive() || !t.Locate("id", Variant(RecordId), {})) {
    Modified = false;
    return false;
  }
  Loading = true;
  SetFolder(t.GetInteger("FolderId"));
  RzMultiEdit1->SetText(t.GetWideString("Name"));
  const Integer colour = t.GetInteger("flag5");
  ColorPicker->SetSelectedColor(colour == 0 ? NoColour : colour);
  const TDateTime created = t.GetDateTime("CreationDate");
  const TDateTime changed = t.GetDateTime("LastModificationTime");
  // A TDateTime counts days from 30 December 1899, so values up to 1 are taken as "no date";
  // OkButtonClick stores such dates as 0.
  if (created > 1) lblCreated->SetCaption(UTF8Decode(StampText("Created on", created)));
  // A row without a modification time shows its creation time here.
  lblModified->SetCaption(UTF8Decode(StampText("Modified on", changed > 1 ? changed : created)));
  SetFlag(t.GetInteger("flag1"));
  if (NotesPane != nullptr && !t.GetWideString("Notes").empty()) NotesPane->LoadContentFromField(&t, "Notes");
  const Integer code = t.GetInteger("ItemType");
  // The tag keeps the code as stored, even when it is unknown and the General page is shown in its
  // place.
  SpTBXSubmenuItem1->SetTag(code);
  const Integer page = VaultPageOfCode(code);
  ShowPage(page < 0 ? 0 : page);
  const Integer shown = PageIndex();
  // Only the page shown is filled; after a change of type the other page's boxes are still empty.
  for (TBox& box : Boxes[static_cast<size_t>(shown)]) box.Edit->SetText(t.GetWideString(box.Def->Column));
  if (created > 1) DateAdded[static_cast<size_t>(shown)]->SetDateTime(created);
  if (const TDateTime expiry = t.GetDateTime("ExpiryDate"); expiry > 1)
    ExpiryDate[static_cast<size_t>(shown)]->SetDateTime(expiry);
  Loading = false;
  // Called once Loading is over, to bring the link buttons into line with the loaded text. It also
  // sets Modified, which is why the flag is cleared after it and not before.
  DataChanged();
  Modified = false;
  if (NotesPane != nullptr) NotesPane->SetIsModified(false);
  return true;
}

// ============================================================================
// handlers
// ============================================================================

void TVaultItemForm::mb1Click(Integer Code) {
  // Handles a choice in the type menu. Text is not carried over, even between boxes for the same
  // column: Password on Banking and Password on Software are separate controls.
  const Integer page = VaultPageOfCode(Code);
  if (page < 0) return;
  SpTBXSubmenuItem1->SetTag(Code);
  ShowPage(page);
  if (!Loading) Modified = true;
}

void TVaultItemForm::eb_ItemFolderClick() {
  if (dm == nullptr) return;
  const Integer chosen = dm->ChooseFolder(1200, 1201, -1);
  // A negative answer means that nothing was chosen; the old folder stays and the entry does not
  // count as edited.
  if (chosen < 0) return;
  SetFolder(chosen);
  Modified = true;
}

void TVaultItemForm::TBXSubmenuItem31Popup() {
  // The menu is filled afresh each time it opens, so it shows the markers as the table holds them
  // at that moment, in the order of their Position.
  TBXSubmenuItem31->Clear();
  if (dm == nullptr) return;
  if (dm->actLaunchFlagMarkers != nullptr) {
    auto* markers = new TSpTBXItem(this);
    markers->SetAction(dm->actLaunchFlagMarkers);
    TBXSubmenuItem31->Add(markers);
  }
  TBXSubmenuItem31->Add(new TSpTBXSeparatorItem(this));
  MenuItem(this, TBXSubmenuItem31, u"Not Flagged", [this] { FlagMarkerClick(0); })->SetTag(0);
  TPlixDBQuery query(&dm->VxOrg());
  query.SetDatabaseName(dm->VxOrg().DatabaseName());
  query.GetSQL().SetText(u"SELECT * FROM FlagMarkers ORDER BY Position;");
  query.Open();
  const Integer current = static_cast<Integer>(TBXSubmenuItem31->Tag());
  for (query.First(); !query.GetEof(); query.Next()) {
    const Integer id = query.GetInteger("id");
    // A single & in a menu caption underlines the next letter instead of being shown, so it is
    // doubled: "R&D" becomes "R&&D" and reads as "R&D".
    TSpTBXItem* item = MenuItem(this, TBXSubmenuItem31, StringReplace(query.GetWideString("Name"), u"&", u"&&", rfReplaceAll),
                                [this, id] { FlagMarkerClick(id); });
    item->SetTag(id);
    item->SetImageIndex(dm->GetFlagImageIndex(id));
    // The marker the entry has now is set off as the menu's default item.
    if (id == current) item->SetOptions({tboDefault});
  }
  TBXSubmenuItem31->Add(new TSpTBXSeparatorItem(this));
  MenuItem(this, TBXSubmenuItem31, u"Cancel", {});
}

void TVaultItemForm::FlagMarkerClick(Integer FlagId) {
  SetFlag(FlagId);
  Modified = true;
}

void TVaultItemForm::SpTBXItem1Click() {
  if (dm == nullptr || !dm->Table("FlagMarkers").GetActive()) return;
  if (dm->CommandWindows != nullptr) dm->CommandWindows->ShowManager(mkFlagMarkers);
  dm->CacheFlagMarkers();
  // Sets the same id again to fetch its name and picture anew, in case the marker was edited. The
  // id itself does not change, so Modified is left alone.
  SetFlag(static_cast<Integer>(TBXSubmenuItem31->Tag()));
}

void TVaultItemForm::ColorPickerDefaultSelect() {
  ColorPicker->SetSelectedColor(NoColour);
  Modified = true;
}

void TVaultItemForm::ColorPickerClick() {
  TPopupMenu menu(nullptr);
  auto* automatic = new TMenuItem(&menu);
  automatic->SetCaption(u"Automatic Color");
  automatic->OnClick = [this](TObject*) { ColorPickerDefaultSelect(); };
  menu.Items()->Add(automatic);
  auto* more = new TMenuItem(&menu);
  more->SetCaption(u"More");
  more->OnClick = [this](TObject*) {
    if (dm == nullptr || dm->cd == nullptr) return;
    const Integer colour = ColorPicker->SelectedColor();
    // With no colour chosen the dialog starts at white, because NoColour is a marker and not a
    // colour to preselect.
    dm->cd->SetColor(colour == NoColour ? clWhite : static_cast<TColor>(colour));
    if (!dm->cd->Execute()) return;
    ColorPicker->SetSelectedColor(dm->cd->Color());
    Modified = true;
  };
  menu.Items()->Add(more);
  // The lower left corner of the button in screen coordinates, so the menu drops down below it.
  const TPoint p = ColorPicker->ClientToScreen({0, ColorPicker->Height()});
  menu.Popup(p.X, p.Y);
}

void TVaultItemForm::plixButton1Click() {
  // The Password box of the General page stands for all secret boxes, since SetMasked switches
  // them together. It is a single-line edit in PageDefs, which the cast relies on.
  TBox* first = Box(0, "Password");
  SetMasked(!(first != nullptr && static_cast<TEdit*>(first->Edit)->PasswordChar() == u'*'));
}

void TVaultItemForm::LinkClick(const TBox& Box) {
  if (dm == nullptr) return;
  const AnsiString url = WideToAnsi(Box.Edit->Text());
  if (url.empty()) return;
  // Web and mail links take the same path: the second call is made only when the first reports
  // that it did not handle the link.
  if (!dm->ExecuteLinkURL(url, 1001)) dm->OpenURLInBrowserWindow(url, 1001);
}

// The change handler of the name, the boxes and the date pickers. The link buttons are updated
// even while Loading is set; only the mark for an edit depends on it. Buttons on hidden pages are
// kept right too, so ShowPage need not do it.
void TVaultItemForm::DataChanged() {
  for (auto& page : Boxes)
    for (TBox& box : page)
      if (box.Link != nullptr) box.Link->SetEnabled(!box.Edit->Text().empty());
  if (!Loading) Modified = true;
}

void TVaultItemForm::RecordTabsChange(Integer NewTab) {
  // Both panels fill the same area, so showing one means hiding the other.
  PanelDetails->SetVisible(NewTab == 0);
  PanelNotes->SetVisible(NewTab == 1);
  if (NewTab == 1) PanelNotes->BringToFront();
  else PanelDetails->BringToFront();
}

// Checks the name, the connection and the folder before it touches the table, so an early return
// leaves no row half edited and the window open. After that it adds or finds the row, writes the
// fields, posts, clears the marks for edits, updates the vault window and closes.
void TVaultItemForm::OkButtonClick() {
  if (Trim(RzMultiEdit1->Text()).empty() && RzMultiEdit1->Text().empty()) {
    Say(TDataModuleMessage::Error, u"You must enter a name or description.");
    if (RzMultiEdit1->CanFocus()) RzMultiEdit1->SetFocus();
    return;
  }
  if (dm == nullptr || !dm->VxOrg().GetConnected()) return;
  if (eb_ItemFolder->Tag() <= 0) {
    const Integer chosen = dm->ChooseFolder(1200, 1201, -1);
    // Cancelling the choice of folder cancels the save, not the editor.
    if (chosen < 0) return;
    SetFolder(chosen);
  }
  TPlixDBTable& t = dm->Table("Vault");
  const bool adding = RecordId < 0;
  if (adding) {
    t.Append();
    // Only a new row gets an EntryID; later saves leave it as it is.
    t.SetWideString("EntryID", UTF8Decode(CreateGUIDText()));
    t.SetDateTime("CreationDate", Now());
  } else {
    if (!t.Locate("id", Variant(RecordId), {})) {
      Say(TDataModuleMessage::Error, u"Unable to save this record because it no longer exists in the database.");
      // There is nothing left to save to, so both flags are cleared; otherwise Close would ask
      // about unsaved changes.
      Modified = false;
      if (NotesPane != nullptr) NotesPane->SetIsModified(false);
      Close();
      return;
    }
    t.Edit();
  }
  // If a field or the post fails, the row's edit is cancelled and the exception passed on. The
  // flags for edits are not reached then, so the entry still counts as unsaved.
  try {
    t.SetInteger("FolderId", static_cast<Integer>(eb_ItemFolder->Tag()));
    t.SetWideString("Name", RzMultiEdit1->Text());
    t.SetInteger("flag5", ColorPicker->SelectedColor());
    const Integer flag = static_cast<Integer>(TBXSubmenuItem31->Tag());
    t.SetInteger("flag1", flag > 0 ? flag : 0);
    if (NotesPane != nullptr) {
      TMemoryStream stream;
      WideString notes;
      if (NotesPane->SaveContentToStream(stream)) {
        AnsiString bytes(static_cast<size_t>(stream.Size()), '\0');
        // Writing leaves the stream's position at its end, so it goes back to the start before the
        // bytes are read and decoded from UTF-8.
        stream.SetPosition(0);
        if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
        notes = UTF8Decode(bytes);
      }
      t.SetWideString("Notes", notes);
    }
    const Integer page = PageIndex();
    // The type comes from the page shown, not from the menu's tag: a row with an unknown code that
    // was shown as General is saved with code 0.
    t.SetInteger("ItemType", PageDefs[static_cast<size_t>(page)].Code);
    // Columns for which this page has no box are not written. An existing row changed from Banking
    // to General keeps its Field01 to Field05.
    for (TBox& box : Boxes[static_cast<size_t>(page)]) t.SetWideString(box.Def->Column, box.Edit->Text());
    const TDateTime added = DateAdded[static_cast<size_t>(page)]->DateTime();
    const TDateTime expiry = ExpiryDate[static_cast<size_t>(page)]->DateTime();
    t.SetDateTime("CreationDate", added > 1 ? added : 0);
    t.SetDateTime("ExpiryDate", expiry > 1 ? expiry : 0);
    t.SetDateTime("LastModificationTime", Now());
    t.Post();
  } catch (...) {
    t.Cancel();
    throw;
  }
  // Read after the post, when the new row has its id; SelectVaultNode below needs it.
  if (adding) RecordId = t.GetInteger("id");
  // Must come before Close, whose query would otherwise ask about changes that have just been
  // saved.
  Modified = false;
  if (NotesPane != nullptr) NotesPane->SetIsModified(false);
  if (PasswordsForm != nullptr && !PasswordsForm->Locked) {
    TVirtualStringTree* tree = PasswordsForm->vstTree;
    // Refreshes from the focused folder, and then selects the saved entry in the list. A locked
    // vault window is left as it is.
    if (tree->FocusedNode() != nullptr) dm->RefreshNavigationTree(tree, tree->FocusedNode());
    dm->SelectVaultNode(PasswordsForm->vstList, RecordId);
  }
  Close();
}

void TVaultItemForm::CancelButtonClick() { Close(); }

// Decides whether the window may close, whichever way the closing was started. Layout and window
// settings are written only once it is certain, so an answer of "Do Not Cancel" changes nothing.
void TVaultItemForm::FormCloseQuery(bool& CanClose) {
  CanClose = true;
  if (IsModified()) {
    const Integer answer =
        dm != nullptr && dm->Dialogs != nullptr
            ? dm->Dialogs->Ask(TDataModuleMessage::Warning,
                               u"This record hasn't been saved. Are you sure you want to cancel changes?",
                               {u"&Cancel Changes", u"Do &Not Cancel"})
            : mrThirdButton;
    // Only the first button, "Cancel Changes", lets the window close. Without dialogs the answer
    // is set to mrThirdButton, so unsaved changes keep it open.
    if (answer != mrFirstButton) {
      CanClose = false;
      return;
    }
  }
  if (NotesPane != nullptr) {
    NotesPane->SaveLayout(NotesLayout);
    NotesPane->SetIsModified(false);
  }
  Modified = false;
  WriteWindowSettings();
}

void TVaultItemForm::DoShow() {
  TWinMagnetForm::DoShow();
  RecordTabs->SetBackgroundColor(ShiftColor(ThemeBtnFace, -32));
  // Only ever puts the stars on: when HidePasswords is false, boxes masked by SetVaultLocked
  // remain masked. The field has to be set before the first Show.
  if (HidePasswords) SetMasked(true);
  RecordTabs->SetTabIndex(0);
  RecordTabsChange(0);
  Modified = false;
}

void TVaultItemForm::DoClose(TCloseAction& Action) {
  TWinMagnetForm::DoClose(Action);
  // The form is destroyed after closing, so no one may keep using a pointer to it; the destructor
  // takes it off the list of open editors.
  Action = caFree;
}

void TVaultItemForm::BringToFront() {
  // An editor hidden by the lock must not come back because a command asks for its entry again;
  // only unlocking shows it.
  if (FLockedHidden) return;
  if (WindowState() == wsMinimized) SetWindowState(wsNormal);
  Show();
  TWinMagnetForm::BringToFront();
  if (CanFocus()) SetFocus();
}

// Locking masks the secret boxes and hides the window, and FLockedHidden remembers that the lock
// did it. Unlocking shows just those windows again and leaves the stars on until the user removes
// them with the button. A second lock changes nothing, since the window is no longer visible.
void TVaultItemForm::SetVaultLocked(bool Locked) {
  if (Locked) {
    SetMasked(true);
    if (Visible()) {
      FLockedHidden = true;
      Hide();
    }
  } else if (FLockedHidden) {
    FLockedHidden = false;
    Show();
  }
}

// ============================================================================
// window settings
// ============================================================================

void TVaultItemForm::ReadWindowSettings() {
  if (dm == nullptr) return;
  TplixRegistry settings(dm->Folders().SettingsFileName());
  // Without a stored section the size and position from the constructor remain.
  if (!settings.KeyExists(VaultItemSettingsSection) || !settings.OpenKey(VaultItemSettingsSection, false)) return;
  // For a maximised window the stored bounds are not applied; otherwise each value is taken on its
  // own if it exists.
  if (settings.ValueExists("MainWindow.Maximized") && settings.ReadBool("MainWindow.Maximized")) {
    SetWindowState(wsMaximized);
  } else {
    if (settings.ValueExists("MainWindow.Top")) SetTop(settings.ReadInteger("MainWindow.Top"));
    if (settings.ValueExists("MainWindow.Left")) SetLeft(settings.ReadInteger("MainWindow.Left"));
    if (settings.ValueExists("MainWindow.Width")) SetWidth(settings.ReadInteger("MainWindow.Width"));
    if (settings.ValueExists("MainWindow.Height")) SetHeight(settings.ReadInteger("MainWindow.Height"));
  }
  settings.CloseKey();
}

void TVaultItemForm::WriteWindowSettings() {
  if (dm == nullptr) return;
  TplixRegistry settings(dm->Folders().SettingsFileName());
  if (!settings.OpenKey(VaultItemSettingsSection, true)) return;
  const bool maximized = WindowState() == wsMaximized;
  // A maximised window has the bounds of the screen, so the ones stored earlier are kept instead
  // of being overwritten.
  if (!maximized) {
    settings.WriteInteger("MainWindow.Top", Top());
    settings.WriteInteger("MainWindow.Left", Left());
    settings.WriteInteger("MainWindow.Width", Width());
    settings.WriteInteger("MainWindow.Height", Height());
  }
  settings.WriteBool("MainWindow.Maximized", maximized);
  settings.Close();
}

// ============================================================================
// registration
// ============================================================================

namespace {

// Registers the editor while the program's globals are initialised, before any window asks for it.
// The comma expression makes the call and then yields true, so the constant exists only for this
// effect.
[[maybe_unused]] const bool VaultItemEditorRegistered = (RegisterItemEditor(ekVaultItem,
                                                           [](const TEditorRequest& Request) {
                                                             if (dm == nullptr) return false;
                                                             auto* form = new TVaultItemForm(Application);
                                                             form->RecordId = Request.Id;
                                                             bool hidden = false;
                                                             // A request can decide for itself: 1 hides the
                                                             // passwords, 0 shows them. A negative value leaves
                                                             // it to VaultPasswordsHidden, and if that call
                                                             // returns false the passwords are shown.
                                                             form->HidePasswords =
                                                                 Request.HidePasswords >= 0
                                                                     ? Request.HidePasswords == 1
                                                                     : VaultPasswordsHidden(hidden) && hidden;
                                                             if (Request.Id >= 0) {
                                                               if (!form->LoadVaultItem()) {
                                                                 // The row is gone, so the form is dropped before it
                                                                 // was ever visible. Returning true still reports the
                                                                 // request as handled.
                                                                 delete form;
                                                                 return true;
                                                               }
                                                             } else {
                                                               form->InitNewVaultItem();
                                                             }
                                                             // Shown last, because DoShow applies HidePasswords
                                                             // and clears Modified, and the boxes should be
                                                             // filled by then.
                                                             form->Show();
                                                             return true;
                                                           }),
                                        true);

}  // namespace

