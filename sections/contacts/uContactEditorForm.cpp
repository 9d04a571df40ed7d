/*
 * Shows and edits one contact in a window of its own. The constructor builds the controls in code;
 * LoadContact, InitNewContact or ImportVCard then fills them, and SaveContact writes them to the
 * Contacts table and closes the window. Loading keeps the filling of fields from counting as a
 * change, while Modified decides whether closing asks first. The four lists live in Entries, and a
 * tree node finds its entry by index alone, so a tree is reloaded whenever entries are added,
 * removed or moved. OpenContactEditor creates the windows, and the registrations at the end make
 * it reachable from the shell.
 */
#include "sections/contacts/uContactEditorForm.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "controls/MFEdit.h"
#include "controls/PlixPngImageList.h"
#include "controls/PlixSplitter.h"
#include "engine/foundations/WideStringList.h"
#include "platform/richview/RVRuler.h"
#include "platform/toolbar/TBXToolbars.h"
#include "controls/PlixControls.h"
#include "controls/VSTEdit.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/uluDynaMess.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WinApi.h"
#include "platform/vcard/IdVCard.h"
#include "platform/win/Files.h"
#include "sections/contacts/ContactColumns.h"
#include "sections/contacts/ContactFolderTypes.h"
#include "sections/contacts/ContactVCardImport.h"
#include "sections/notes/uNoteEditForm.h"
#include "shell/ItemEditorWindows.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/RichViewBodies.h"
#include "platform/richview/RichView.h"
#include "platform/vcl/WideStrings.h"
#include "platform/win/Guids.h"
#include "controls/PlixWrappers.h"

namespace {

constexpr const char* SettingsSection = "ContactEditor";
constexpr const char16_t* CommentsLayout = u"ContactEditorComments";
constexpr Integer LinkTarget = 1001;
// Image indexes: the first marks an address tab that has content, the second the list rows whose
// value equals the primary field.
constexpr Integer AddressTabMark = 180, PrimaryMark = 175;

// The captions without counts. RefreshListCommands builds the last four tabs' captions from these
// each time, so a count is never added to an earlier count.
const char16_t* const RecordTabCaptions[6] = {u"&General", u"&Details and Comments", u"&Telephone Numbers",
                                              u"E&mail Addresses", u"&URLs", u"Cust&om Fields"};
// One row for each address page, in the order of the address tabs. Within a row the order is
// street, city, state, post code, country, and both LoadContact and WriteRow rely on it.
const char* const AddressColumns[3][5] = {
    {"BusinessAddressStreet", "BusinessAddressCity", "BusinessAddressState", "BusinessAddressPostalCode",
     "BusinessAddressCountry"},
    {"HomeAddressStreet", "HomeAddressCity", "HomeAddressState", "HomeAddressPostalCode", "HomeAddressCountry"},
    {"OtherAddressStreet", "OtherAddressCity", "OtherAddressState", "OtherAddressPostalCode",
     "OtherAddressCountry"}};
// This table and the next two are indexed by TContactListKind: telephone, mail, URL, custom. The
// custom list has no Go picture, hence the -1 in GoImages.
const char* const ListColumns[4] = {"TelephoneNumbers", "EmailAddresses", "URLs", "ExtraFields"};
const char16_t* const ValueHeaders[4] = {u"Telephone Number", u"Mail address", u"URL", u"Field Data"};
const Integer GoImages[4] = {11, 12, 29, -1};

// A single ampersand in a caption marks a shortcut letter and is not drawn. "Smith & Sons" becomes
// "Smith && Sons", which shows as typed.
WideString Doubled(const WideString& Text) { return StringReplace(Text, u"&", u"&&", rfReplaceAll); }

// Gives the lead text, the short time, a comma and the long date, both in the formats of the
// system's settings.
WideString StampText(const char16_t* Lead, TDateTime When) {
  return WideString(Lead) + u" " + AnsiToWide(FormatDateTime("t", When)) + u", " +
         AnsiToWide(FormatDateTime("dddddd", When));
}

TLabel* NewLabel(TComponent* Owner, TWinControl* Parent, Integer X, Integer Y, const WideString& Caption) {
  auto* label = new TLabel(Owner);
  label->SetParent(Parent);
  label->SetBounds(X, Y, 120, 17);
  label->SetCaption(Caption);
  return label;
}

TMFEdit* NewEdit(TComponent* Owner, TWinControl* Parent, const char* Name, Integer X, Integer Y, Integer W) {
  auto* edit = new TMFEdit(Owner);
  edit->SetName(Name);
  edit->SetParent(Parent);
  edit->SetBounds(X, Y, W, 22);
  return edit;
}

TButton* NewButton(TComponent* Owner, TWinControl* Parent, const char* Name, Integer X, Integer Y, Integer W,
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

TPanel* NewPanel(TComponent* Owner, TWinControl* Parent, const char* Name) {
  auto* panel = new TPanel(Owner);
  panel->SetName(Name);
  panel->SetParent(Parent);
  panel->SetBevelOuter(bvNone);
  panel->SetCaption(WideString());
  return panel;
}

TGroupBox* NewGroup(TComponent* Owner, TWinControl* Parent, const char* Name, const TRect& R,
                    const WideString& Caption) {
  auto* group = new TGroupBox(Owner);
  group->SetName(Name);
  group->SetParent(Parent);
  group->SetBounds(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
  group->SetCaption(Caption);
  return group;
}

// The menu owns the item, so clearing or freeing the menu disposes of it. The caption "-" makes a
// separator line.
TMenuItem* AddItem(TPopupMenu* Menu, const WideString& Caption, TNotifyEvent OnClick = nullptr) {
  auto* item = new TMenuItem(Menu);
  item->SetCaption(Caption);
  item->OnClick = std::move(OnClick);
  Menu->Items()->Add(item);
  return item;
}

// Dy is measured from the top of the control's client area, so callers pass the control's height,
// or about that, to open the menu under it.
void PopupBelow(TPopupMenu* Menu, TControl* Control, Integer Dy) {
  const TPoint at = Control->ClientToScreen(TPoint{0, Dy});
  Menu->Popup(at.X, at.Y);
}

// A 48 by 48 picture of a head and shoulders, shown while a contact has none.
std::unique_ptr<TBitmap> MakePlaceholder() {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(48, 48);
  TCanvas* c = bitmap->Canvas();
  c->Brush()->SetColor(static_cast<TColor>(0xE8E0D8));
  c->FillRect(TRect{0, 0, 48, 48});
  c->Brush()->SetColor(static_cast<TColor>(0x9A8878));
  c->Pen()->SetColor(static_cast<TColor>(0x9A8878));
  c->Ellipse(16, 8, 32, 24);
  // The lower ellipse runs to 56 in a bitmap 48 high, so its bottom is cut off and it reads as
  // shoulders.
  c->Ellipse(8, 26, 40, 56);
  return bitmap;
}

}  // namespace

// Returns a new bitmap that the caller owns; Source is not changed. A picture of at most 55 by 55
// is copied as it is, and a larger one is drawn smaller with a linear filter.
std::unique_ptr<TBitmap> ScaleContactImage(const TBitmap& Source) {
  auto result = std::make_unique<TBitmap>();
  Integer w = Source.Width(), h = Source.Height();
  if (w <= 55 && h < 56) {
    result->Assign(&Source);
    return result;
  }
  // Changes w and h in place to the size of the scaled picture, which the target bitmap and the
  // drawing rectangle below both use.
  FitImageBox(w, h);
  TBitmap32 from;
  from.Assign(&Source);
  TBitmap32 to;
  to.SetSize(w, h);
  from.SetStretchFilter(sfLinear);
  from.DrawTo(to, TRect{0, 0, w, h});
  result->Assign(&to);
  result->SetPixelFormat(pf32bit);
  return result;
}

// Uses the global data module, which must exist, as it is dereferenced here without a test.
TContactEditorForm::TContactEditorForm(TComponent* AOwner) : TContactEditorForm(AOwner, *dm) {}

// The order of the build steps matters: pages before their contents, the shared cell editors
// before the list pages and the label menu, and BindChanges after the fields it attaches to. The
// window starts empty; a load or import step fills it afterwards.
TContactEditorForm::TContactEditorForm(TComponent* AOwner, Tdm& Dm)
    : TWinMagnetForm(AOwner), FDm(Dm), FColor(clNone), FPlaceholder(MakePlaceholder()) {
  // Unnamed: any number of these windows are open under the application.
  SetCaption(u"Add/Edit Contact");
  SetPosition(poScreenCenter);
  SetClientWidth(712);
  SetClientHeight(540);
  SetShowHint(true);

  const AnsiString defaults = FDm.DefaultsFolder();
  TitlePrefixes = ReadContactListFile(defaults, TitlePrefixesFileName, BuiltInTitlePrefixes());
  NameSuffixes = ReadContactListFile(defaults, NameSuffixesFileName, BuiltInNameSuffixes());
  FileAs = TFileAsPatterns(defaults);

  BuildHeader();
  RecordTabs = new TplixTabset(this);
  RecordTabs->SetName("RecordTabs");
  RecordTabs->SetParent(this);
  RecordTabs->SetTabStyle(tsSingleSlant);
  RecordTabs->SetBounds(0, 58, 712, 26);
  RecordTabs->SetAnchors({akLeft, akTop, akRight});
  for (const char16_t* caption : RecordTabCaptions) RecordTabs->AdvTabs()->Add()->SetCaption(caption);
  static const char* const pageNames[6] = {"PageGeneral", "PageDetails", "PageTelephones",
                                           "PageMails",   "PageURLs",    "PageCustomFields"};
  // The six pages lie on top of each other in the same rectangle, and SetRecordTab shows one at a
  // time.
  for (Integer i = 0; i < 6; ++i) {
    Pages[i] = NewPanel(this, this, pageNames[i]);
    Pages[i]->SetBounds(0, 84, 712, 416);
    Pages[i]->SetAnchors({akLeft, akTop, akRight, akBottom});
    Pages[i]->SetVisible(i == 0);
  }
  BuildGeneralPage();
  BuildDetailsPage();
  // One text editor and one combo box serve the four lists. They are created on the telephone page
  // but handed to whichever tree starts an edit, values in the text editor and labels in the
  // combo.
  CellEditors = new TVSTEditor(this);
  CellEdit = NewEdit(this, Pages[2], "CellEdit", 0, 0, 100);
  CellEdit->SetMaxLength(128);
  CellEdit->SetVisible(false);
  CellCombo = new TMFComboEdit(this);
  CellCombo->SetName("CellCombo");
  CellCombo->SetParent(Pages[2]);
  CellCombo->SetMaxLength(60);
  CellCombo->SetVisible(false);
  CellEditors->SetEditor(CellEdit);
  CellEditors->SetComboEditor(CellCombo);
  BuildLabelMenu();
  for (Integer kind = clkTelephone; kind <= clkCustom; ++kind) BuildListPage(static_cast<TContactListKind>(kind));
  BuildBottom();
  // Has to follow the building of the pages, because it reads the field pointers to attach its
  // handlers.
  BindChanges();

  RecordTabs->OnChange = [this](TObject*, Integer NewTab, bool&) { SetRecordTab(NewTab); };
  AddressTabs->OnChange = [this](TObject*, Integer NewTab, bool&) { SetAddressTab(NewTab); };
  OnCloseQuery = [this](TObject*, bool& CanClose) { FormCloseQuery(CanClose); };
  // Runs once closing is agreed. It stores the window's place and the comment pane's layout, and
  // makes sure the defaults folder exists; a failure to create the folder is ignored.
  OnClose = [this](TObject*, TCloseAction& Action) {
    WriteWindowSettings();
    if (NoteEdit != nullptr) NoteEdit->SaveLayout(CommentsLayout);
    const AnsiString folder = FDm.DefaultsFolder();
    if (!folder.empty()) {
      std::error_code error;
      std::filesystem::create_directories(folder, error);
    }
    Modified = false;
    // Hidden at once: a window still shown when the program quits would be
    // asked to close again and hold the quit up until it is freed.
    Hide();
    // The window frees itself, so nobody who opened it has to keep or delete it.
    Action = caFree;
  };
  // Showing starts on the first tab and clears Modified last, since setting up the window may have
  // touched it. A caller with unsaved content has to set Modified again after Show.
  OnShow = [this](TObject*) {
    ApplyPalette();
    RecordTabs->SetTabIndex(0);
    SetRecordTab(0);
    FDm.ApplyThemeToForm(this);
    Modified = false;
  };
  ReadWindowSettings();
  // Shows the placeholder and turns Remove off. Both need the General page to have been built.
  SetPicture(nullptr);
  RefreshListCommands();
}

// The notification link is cut before the pane is deleted, so its deletion does not call back into
// this form while it is being destroyed. NoteEdit is already null if the pane was freed earlier.
TContactEditorForm::~TContactEditorForm() {
  if (NoteEdit != nullptr) {
    NoteEdit->RemoveFreeNotification(this);
    delete NoteEdit;
    NoteEdit = nullptr;
  }
}

// Clears the pointer when the pane is freed from elsewhere. This is why the other methods test
// NoteEdit before using it.
void TContactEditorForm::Notification(TComponent* AComponent, TOperation Operation) {
  TWinMagnetForm::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == NoteEdit) NoteEdit = nullptr;
}

void TContactEditorForm::CreateParams(TCreateParams& Params) {
  // The inherited call fills Params first; the two changes after it would otherwise be
  // overwritten.
  TWinMagnetForm::CreateParams(Params);
  // Its own taskbar button, over no other window of the program.
  Params.ExStyle |= WS_EX_APPWINDOW;
  Params.WndParent = 0;
}

void TContactEditorForm::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  // 712 to 720 pixels wide, at least 499 high.
  TWinMagnetForm::SetBounds(ALeft, ATop, std::clamp<Integer>(AWidth, 712, 720), std::max<Integer>(AHeight, 499));
}

// A minimised window is restored before it is shown and raised, and it takes the focus only if it
// can.
void TContactEditorForm::BringToFront() {
  if (WindowState() == wsMinimized) SetWindowState(wsNormal);
  Show();
  TWinMagnetForm::BringToFront();
  if (CanFocus()) SetFocus();
}

// Called on each showing, so the window takes the theme colours in force at that time.
void TContactEditorForm::ApplyPalette() {
  const TColor header = ShiftColor(ThemeBtnFace, 16);
  PanelHeader->SetColor(header);
  auto tabs = [](TplixTabset* Tabs, TColor Background) {
    Tabs->SetBackgroundColor(Background);
    Tabs->SetSelectedColor(ThemeWindow);
    Tabs->SetUnselectedColor(ThemeBtnFace);
    for (Integer i = 0; i < Tabs->AdvTabs()->Count(); ++i) Tabs->AdvTabs()->Items(i)->SetTextColor(ThemeWindowText);
  };
  tabs(RecordTabs, header);
  tabs(AddressTabs, ShiftColor(ThemeBtnFace, -32));
  // The fields, lists and cell editors in the window colours.
  for (Integer i = 0; i < ComponentCount(); ++i) {
    // The form owns the controls it creates, so this walk also reaches those nested in panels and
    // group boxes. A component that is no window control gives null, fails the four casts below
    // and is skipped.
    auto* control = dynamic_cast<TWinControl*>(Components(i));
    if (dynamic_cast<TCustomEdit*>(control) == nullptr && dynamic_cast<TVirtualStringTree*>(control) == nullptr &&
        dynamic_cast<TCustomComboBox*>(control) == nullptr && dynamic_cast<TDateTimePicker*>(control) == nullptr)
      continue;
    control->SetColor(ThemeWindow);
    control->Font()->SetColor(ThemeWindowText);
  }
  PanelImage->SetColor(clBlack);
  ShowCardColor();
}

// ---- building -----------------------------------------------------------------------

void TContactEditorForm::BuildHeader() {
  PanelHeader = NewPanel(this, this, "PanelHeader");
  PanelHeader->SetBounds(0, 0, 712, 58);
  PanelHeader->SetAnchors({akLeft, akTop, akRight});
  NewLabel(this, PanelHeader, 8, 6, u"Title");
  NewLabel(this, PanelHeader, 80, 6, u"First name");
  NewLabel(this, PanelHeader, 236, 6, u"Middle name");
  NewLabel(this, PanelHeader, 372, 6, u"&Last Name");
  NewLabel(this, PanelHeader, 548, 6, u"Suffix");
  edtTitle = NewEdit(this, PanelHeader, "edtTitle", 8, 24, 66);
  edtTitle->SetHint(u"Press Cursor Down to choose Title prefix");
  edtFirstName = NewEdit(this, PanelHeader, "edtFirstName", 80, 24, 150);
  edtMiddleName = NewEdit(this, PanelHeader, "edtMiddleName", 236, 24, 130);
  edtLastName = NewEdit(this, PanelHeader, "edtLastName", 372, 24, 170);
  edtSuffix = NewEdit(this, PanelHeader, "edtSuffix", 548, 24, 60);
  edtSuffix->SetHint(u"Press Cursor Down to choose suffix");
  // Never shown to the user. It holds the full name that NameChanged composes, and SaveContact
  // checks and stores its text.
  edtFullName = NewEdit(this, PanelHeader, "edtFullName", 8, 52, 300);
  edtFullName->SetVisible(false);
  btnSmartPaste = NewButton(this, PanelHeader, "btnSmartPaste", 614, 23, 90, u"Smart Paste",
                            u"Smart Paste Full Name (if content is in clipboard)");
  btnSmartPaste->OnClick = [this](TObject*) { SmartPasteFullName(); };
  pmTitle = new TPopupMenu(this);
  pmSuffix = new TPopupMenu(this);
  pmCountry = new TPopupMenu(this);
  // Items is a pointer to a member list, so the lists must stay where they are while the window
  // lives. The menu is refilled at each press of Down, which lets it mark the entry equal to the
  // field's present text.
  auto chooser = [this](TMFEdit* Field, TPopupMenu* Menu, const std::vector<WideString>* Items) {
    Field->OnKeyDown = [this, Field, Menu, Items](TObject*, Word& Key, TShiftState) {
      if (Key != VK_DOWN) return;
      Key = 0;
      BuildChooserMenu(Menu, *Items, Field);
      PopupBelow(Menu, Field, 20);
    };
  };
  chooser(edtTitle, pmTitle, &TitlePrefixes);
  chooser(edtSuffix, pmSuffix, &NameSuffixes);
  edtTitle->OnKeyUp = [](TObject*, Word& Key, TShiftState) {
    if (Key == VK_DOWN) Key = 0;
  };
}

void TContactEditorForm::BuildGeneralPage() {
  TPanel* page = Pages[0];
  // Builds one row with a label, a field and a Go button, and hands the button back through the
  // reference. The button starts disabled, and PrimaryChanged enables it as soon as the field has
  // text.
  auto primary = [this, page](Integer Y, const char16_t* Caption, const char* Name, const char* ButtonName,
                              const char16_t* Hint, TButton*& Button) {
    NewLabel(this, page, 8, Y + 3, Caption)->SetWidth(172);
    TMFEdit* edit = NewEdit(this, page, Name, 182, Y, 278);
    Button = NewButton(this, page, ButtonName, 464, Y - 1, 40, u"Go", Hint);
    Button->SetEnabled(false);
    return edit;
  };
  edtMail = primary(8, u"Primary Email Address", "edtMail", "btnComposeMail",
                    u"Compose a Message using this Email address", btnComposeMail);
  edtWebAddress = primary(34, u"Primary Website", "edtWebAddress", "btnLaunchURL", u"Launch URL in Browser",
                          btnLaunchURL);
  edtPhone1 = primary(60, u"Primary Telephone Number", "edtPhone1", "btnDial",
                      u"Dial Number using Windows default dialler", btnDial);
  btnComposeMail->OnClick = [this](TObject*) {
    const AnsiString url = UTF8Encode(u"mailto:" + edtMail->Text());
    // The browser window is used only when ExecuteLinkURL returns false. The website button and
    // LaunchValue follow the same two steps.
    if (!FDm.ExecuteLinkURL(url, LinkTarget)) FDm.OpenURLInBrowserWindow(url, LinkTarget);
  };
  btnLaunchURL->OnClick = [this](TObject*) {
    const AnsiString url = UTF8Encode(edtWebAddress->Text());
    if (!FDm.ExecuteLinkURL(url, LinkTarget)) FDm.OpenURLInBrowserWindow(url, LinkTarget);
  };
  btnDial->OnClick = [this](TObject*) { FDm.DialPhoneNumber(UTF8Encode(edtPhone1->Text())); };

  AddressTabs = new TplixTabset(this);
  AddressTabs->SetName("AddressTabs");
  AddressTabs->SetParent(page);
  AddressTabs->SetTabStyle(tsSingleSlant);
  AddressTabs->SetBounds(8, 90, 340, 24);
  AddressTabs->SetImages(FDm.ImageListSmall);
  for (const char16_t* caption : {u"&Business Address", u"&Home", u"&Other"})
    AddressTabs->AdvTabs()->Add()->SetCaption(caption);
  static const char* const names[3][8] = {
      {"PageBusiness", "memBusinessStreet", "edtBusinessCity", "edtBusinessState", "edtBusinessPostCode",
       "edtBusinessCountry", "btnCopyBusiness", "btnPasteBusiness"},
      {"PageHome", "memHomeStreet", "edtHomeCity", "edtHomeState", "edtHomePostCode", "edtHomeCountry",
       "btnCopyHome", "btnPasteHome"},
      {"PageOther", "memOtherStreet", "edtOtherCity", "edtOtherState", "edtOtherPostCode", "edtOtherCountry",
       "btnCopyOther", "btnPasteOther"}};
  // The three address pages are built alike from the names table. The handlers capture i by value,
  // so each button keeps the number of its own page.
  for (Integer i = 0; i < 3; ++i) {
    TAddressPage& a = Addresses[i];
    a.Page = NewPanel(this, page, names[i][0]);
    a.Page->SetBounds(8, 114, 340, 200);
    a.Page->SetVisible(i == 0);
    NewLabel(this, a.Page, 4, 6, u"Street");
    a.Street = new TMemo(this);
    a.Street->SetName(names[i][1]);
    a.Street->SetParent(a.Page);
    a.Street->SetBounds(90, 4, 244, 50);
    NewLabel(this, a.Page, 4, 62, u"City");
    a.City = NewEdit(this, a.Page, names[i][2], 90, 60, 244);
    NewLabel(this, a.Page, 4, 88, u"State/Area");
    a.State = NewEdit(this, a.Page, names[i][3], 90, 86, 244);
    NewLabel(this, a.Page, 4, 114, u"Post Code");
    a.PostCode = NewEdit(this, a.Page, names[i][4], 90, 112, 244);
    NewLabel(this, a.Page, 4, 140, u"Country");
    a.Country = NewEdit(this, a.Page, names[i][5], 90, 138, 244);
    a.Country->SetHint(u"Press Cursor Down to choose a country");
    a.Copy = NewButton(this, a.Page, names[i][6], 90, 166, 120, u"Copy Full Address");
    a.Paste = NewButton(this, a.Page, names[i][7], 214, 166, 120, u"Paste Address");
    a.Copy->OnClick = [this, i](TObject*) { CopyAddress(i); };
    a.Paste->OnClick = [this, i](TObject*) { PasteAddress(i); };
    // Copied to a local pointer so that the key handler can capture it by value.
    TMFEdit* country = a.Country;
    country->OnKeyDown = [this, country](TObject*, Word& Key, TShiftState) {
      if (Key != VK_DOWN) return;
      Key = 0;
      BuildChooserMenu(pmCountry, ContactCountries(), country);
      PopupBelow(pmCountry, country, 20);
    };
  }

  TGroupBox* record = NewGroup(this, page, "grpRecordInfo", TRect{356, 88, 704, 250}, u" Record Information ");
  NewLabel(this, record, 8, 20, u"Job/Position");
  edtJobTitle = NewEdit(this, record, "edtJobTitle", 110, 18, 228);
  NewLabel(this, record, 8, 46, u"Company");
  edtCompany = NewEdit(this, record, "edtCompany", 110, 44, 228);
  NewLabel(this, record, 8, 72, u"File as");
  smFileAs = NewButton(this, record, "smFileAs", 110, 70, 228, WideString());
  smFileAs->Font()->SetStyle({fsBold});
  pmFileAs = new TPopupMenu(this);
  // The menu is rebuilt at each click, because its entries are made from the names as they stand
  // at that moment.
  smFileAs->OnClick = [this](TObject*) {
    BuildFileAsMenu();
    PopupBelow(pmFileAs, smFileAs, smFileAs->Height());
  };
  NewLabel(this, record, 8, 100, u"Network Address");
  edtNetwork = NewEdit(this, record, "edtNetwork", 110, 98, 228);
  NewLabel(this, record, 8, 128, u"Folder");
  // The button's tag holds the chosen folder's id and its caption shows the folder's name;
  // FolderId and SetFolder are the way to them.
  eb_ItemFolder = NewButton(this, record, "eb_ItemFolder", 110, 124, 150, u"Choose a folder");
  eb_ItemFolder->OnClick = [this](TObject*) { ChooseFolder(); };
  cbPrivate = new TCheckBox(this);
  cbPrivate->SetName("cbPrivate");
  cbPrivate->SetParent(record);
  cbPrivate->SetBounds(268, 128, 72, 20);
  cbPrivate->SetCaption(u"Private");

  TGroupBox* markers = NewGroup(this, page, "grpMarkers", TRect{356, 254, 704, 316}, u" Markers and Visuals ");
  NewLabel(this, markers, 8, 24, u"Card Color");
  ColorPicker = NewButton(this, markers, "ColorPicker", 76, 20, 60, u"None");
  ColorPicker->OnClick = [this](TObject*) { ChooseColour(); };
  ColorSwatch = NewPanel(this, markers, "ColorSwatch");
  ColorSwatch->SetBounds(78, 46, 56, 6);
  // "Flag Marker" ends clear of its button.
  NewLabel(this, markers, 142, 24, u"Flag Marker");
  // Here too the tag is the value: it holds the flag marker's id, with 0 for none.
  tbiFlagMarker = NewButton(this, markers, "tbiFlagMarker", 220, 20, 94, u"Not Flagged");
  pmFlagMarker = new TPopupMenu(this);
  pmFlagMarker->SetImages(FDm.ImageListFlagMarkers);
  tbiFlagMarker->OnClick = [this](TObject*) {
    BuildFlagMarkerMenu();
    PopupBelow(pmFlagMarker, tbiFlagMarker, tbiFlagMarker->Height());
  };
  btnEditFlagMarkers = NewButton(this, markers, "btnEditFlagMarkers", 316, 20, 24, u"...", u"Edit Flag Markers");
  // The flag markers dialog is not part of the program yet.
  btnEditFlagMarkers->SetEnabled(false);

  TGroupBox* image = NewGroup(this, page, "grpImage", TRect{8, 318, 704, 394}, u" Image ");
  PanelImage = NewPanel(this, image, "PanelImage");
  PanelImage->SetBounds(8, 14, 60, 60);
  PanelImage->SetColor(clBlack);
  imgContact = new TImage(this);
  imgContact->SetName("imgContact");
  imgContact->SetParent(PanelImage);
  imgContact->SetBounds(1, 1, 58, 58);
  imgContact->SetCenter(true);
  btnAddImage = NewButton(this, image, "btnAddImage", 80, 20, 80, u"Add...", u"Replace the image with a new one");
  btnRemoveImage = NewButton(this, image, "btnRemoveImage", 164, 20, 80, u"Remove", u"Remove Image");
  btnCapture = NewButton(this, image, "btnCapture", 248, 20, 80, u"Capture...",
                         u"Capture part of screen as a new image");
  btnPasteImage = NewButton(this, image, "btnPasteImage", 332, 20, 80, u"Paste", u"Paste image from clipboard");
  btnAddImage->OnClick = [this](TObject*) {
    // Cancelling the dialog leaves the picture alone. The chosen file goes through
    // AddImageFromFile, which reports a file it cannot read.
    auto dialog = std::make_unique<TOpenDialog>(this);
    dialog->SetFilter(u"All Image Files|*.bmp;*.png;*.jpg;*.jpeg|Windows BMP images|*.bmp|JPEG images|*.jpg;*.jpeg|"
                      u"PNG images|*.png");
    dialog->SetInitialDir(UTF8Decode(FDm.Folders().ProgramFolder + "Art/Contact Images"));
    if (dialog->Execute()) AddImageFromFile(UTF8Encode(dialog->FileName()));
  };
  btnRemoveImage->OnClick = [this](TObject*) { RemoveImage(); };
  btnCapture->OnClick = [this](TObject*) { CaptureImage(); };
  btnPasteImage->OnClick = [this](TObject*) { PasteImage(); };
}

void TContactEditorForm::BuildDetailsPage() {
  TPanel* page = Pages[1];
  // Each row names the member that is to receive the created field, so the loop can fill the seven
  // pointers.
  struct TField {
    const char16_t* Caption;
    const char* Name;
    TMFEdit** Edit;
  };
  const TField fields[] = {{u"Department", "edtDepartment", &edtDepartment},
                           {u"Office Location", "edtOffice", &edtOffice},
                           {u"Profession", "edtProfession", &edtProfession},
                           {u"Manager's name", "edtManager", &edtManager},
                           {u"Assistant's name", "edtAssistant", &edtAssistant},
                           {u"Nickname", "edtNickName", &edtNickName},
                           {u"Spouse's name", "edtSpouse", &edtSpouse}};
  // Rows are 26 pixels apart: the first is at 8 and the seventh at 8 + 6 * 26 = 164, which leaves
  // room above the comments label at 194.
  Integer y = 8;
  for (const TField& f : fields) {
    NewLabel(this, page, 8, y + 3, f.Caption);
    *f.Edit = NewEdit(this, page, f.Name, 120, y, 220);
    y += 26;
  }
  // Builds a date field with two labels under it. The labels stay hidden until UpdateDateLabels
  // finds a date to describe.
  auto date = [this, page](Integer Y, const char16_t* Caption, const char* Name, TLabel*& Due, TLabel*& Age) {
    NewLabel(this, page, 360, Y + 3, Caption);
    auto* picker = new TMFDateTimeEdit(this);
    picker->SetName(Name);
    picker->SetParent(page);
    picker->SetBounds(450, Y, 120, 22);
    // No date until one is chosen or loaded.
    picker->SetDateTime(0);
    Due = NewLabel(this, page, 450, Y + 24, WideString());
    Due->SetWidth(250);
    Age = NewLabel(this, page, 450, Y + 40, WideString());
    Age->SetWidth(250);
    Due->SetVisible(false);
    Age->SetVisible(false);
    return picker;
  };
  dtBirthday = date(8, u"Birth date", "dtBirthday", labBirthdayDue, labBirthdayAge);
  dtAnniversary = date(72, u"Anniversary", "dtAnniversary", labAnniversaryDue, labAnniversaryAge);
  NewLabel(this, page, 8, 194, u"Comments");
  PanelComments = NewPanel(this, page, "PanelComments");
  PanelComments->SetBounds(8, 212, 696, 180);
  PanelComments->SetAnchors({akLeft, akTop, akRight, akBottom});
  NoteEdit = new TNoteEditForm(this);
  // The pane is a form of its own, which a program closing may free first.
  NoteEdit->FreeNotification(this);
  // The pane is docked and given its stored layout before it is shown. The layout is saved under
  // the same name when the window closes.
  NoteEdit->DockInto(PanelComments);
  NoteEdit->EditorMode = 0;
  NoteEdit->LoadLayout(CommentsLayout);
  NoteEdit->Show();
}

// Builds one list: its tree, the buttons above it and its context menu. Kind picks the page (2 +
// Kind) and the entries, and the handlers capture it by value.
void TContactEditorForm::BuildListPage(TContactListKind Kind) {
  TPanel* page = Pages[2 + Kind];
  static const char* const treeNames[4] = {"vstTel", "vstMail", "vstURLs", "vstExtra"};
  auto* tree = new TVirtualStringTree(this);
  Lists[Kind] = tree;
  tree->SetName(treeNames[Kind]);
  tree->SetParent(page);
  tree->SetBounds(8, 36, 696, 356);
  tree->SetAnchors({akLeft, akTop, akRight, akBottom});
  tree->SetEditable(true);
  tree->SetImages(FDm.ImageListSmall);
  tree->Header()->SetVisible(true);
  const bool custom = Kind == clkCustom;
  struct TColumnSpec {
    const char16_t* Text;
    Integer Width;
    bool Shown;
  };
  // The custom list hides columns 1 and 4 instead of leaving them out, so column 2 is the label
  // and column 3 the value in each list. The shown widths add up alike: 45 + 25 + 150 + 440 + 25 =
  // 685, and 45 + 150 + 490 = 685.
  const TColumnSpec columns[5] = {{u"Num", 45, true},
                                  {u"", 25, !custom},
                                  {custom ? u"Field Label" : u"Label", 150, true},
                                  {ValueHeaders[Kind], custom ? 490 : 440, true},
                                  {u"Go", 25, !custom}};
  for (const TColumnSpec& spec : columns) {
    TVirtualTreeColumn* column = tree->Header()->Columns()->Add();
    column->SetText(spec.Text);
    column->SetWidth(spec.Width);
    column->SetOptions(spec.Shown ? TVTColumnOptions{coVisible} : TVTColumnOptions{});
  }
  tree->OnGetText = [this, Kind](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, TVSTTextType,
                                 WideString& Text) {
    // A node carries no data of its own. Its index picks the entry, and the test covers a moment
    // when the tree has more nodes than there are entries.
    const std::size_t i = Node->Index();
    if (i >= Entries[Kind].size()) return;
    if (Column == 0) Text = AnsiToWide(IntToStr(static_cast<Int64>(i) + 1));
    if (Column == 2) Text = Entries[Kind][i].Label;
    if (Column == 3) Text = Entries[Kind][i].Value;
  };
  tree->OnGetImageIndex = [this, Kind](TBaseVirtualTree*, TVirtualNode* Node, TVTImageKind, TColumnIndex Column,
                                       bool&, Integer& Index) {
    const std::size_t i = Node->Index();
    // The custom list has to leave here, because PrimaryField would give it the website field.
    if (i >= Entries[Kind].size() || Kind == clkCustom) return;
    const WideString& value = Entries[Kind][i].Value;
    // The mark goes by text, so two rows with the same value are both marked. An empty primary
    // field marks none.
    if (Column == 1 && !PrimaryField(Kind)->Text().empty() && value == PrimaryField(Kind)->Text()) Index = PrimaryMark;
    if (Column == 4 && !value.empty()) Index = GoImages[Kind];
  };
  tree->OnEditing = [](TBaseVirtualTree*, TVirtualNode*, TColumnIndex Column, bool& Allowed) {
    Allowed = Column == 2 || Column == 3;
  };
  tree->OnCreateEditor = [this, Kind](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column,
                                      IVTEditLinkPtr& Link) {
    const std::size_t i = Node->Index();
    if (i >= Entries[Kind].size()) return;
    if (Column == 3) {
      CellEditors->SetEditor(Link, Entries[Kind][i].Value);
      return;
    }
    // The label file is read again at the start of each label edit, so the combo offers what the
    // file holds now, including labels saved from another window.
    LabelLists.ReadLabelFile(Kind, FDm.DefaultsFolder());
    CellCombo->Items()->Clear();
    for (const WideString& label : LabelLists.Labels(Kind)) CellCombo->Items()->Add(label);
    CellEditors->SetComboEditor(Link, Entries[Kind][i].Label);
  };
  tree->OnNewText = [this, Kind](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column,
                                 const WideString& Text) {
    CommitCell(Kind, static_cast<Integer>(Node->Index()), Column, Text);
  };
  tree->OnChange = [this](TBaseVirtualTree*, TVirtualNode*) { RefreshListCommands(); };
  tree->OnFocusChanged = [this](TBaseVirtualTree*, TVirtualNode*, TColumnIndex) { RefreshListCommands(); };
  tree->OnDblClick = [this, Kind](TObject*) { EditEntry(Kind); };
  tree->OnKeyUp = [this, Kind](TObject*, Word& Key, TShiftState) {
    // This key and the Delete button share DeleteEntry, which does nothing while a cell is being
    // edited.
    if (Key == VK_DELETE) DeleteEntry(Kind);
  };
  // A click on a label or value edits it; on "Go" it launches the value.
  tree->OnMouseUp = [this, Kind, tree](TObject*, TMouseButton Button, TShiftState, Integer X, Integer Y) {
    if (Button != mbLeft) return;
    const THitInfo hit = tree->GetHitTestInfoAt(X, Y);
    if (hit.HitNode == nullptr || hit.HitNode->Index() >= Entries[Kind].size()) return;
    // Copied out of the entry, so it does not depend on the list staying the same while the value
    // is launched.
    const WideString value = Entries[Kind][hit.HitNode->Index()].Value;
    if (hit.HitColumn == 4 && Kind != clkCustom) {
      if (!value.empty()) LaunchValue(Kind, value);
      return;
    }
    if (hit.HitColumn != 2 && hit.HitColumn != 3) return;
    // Ends a running edit first, so its text is committed before the editor is moved to the
    // clicked cell.
    if (tree->IsEditing()) tree->EndEditNode();
    tree->EditNode(hit.HitNode, hit.HitColumn);
  };
  // Shows the hand only over a Go cell whose value is not empty, which are the cells where a click
  // launches something.
  tree->OnMouseMove = [this, Kind, tree](TObject*, TShiftState, Integer X, Integer Y) {
    const THitInfo hit = tree->GetHitTestInfoAt(X, Y);
    const bool go = Kind != clkCustom && hit.HitColumn == 4 && hit.HitNode != nullptr &&
                    hit.HitNode->Index() < Entries[Kind].size() && !Entries[Kind][hit.HitNode->Index()].Value.empty();
    tree->SetCursor(go ? crHandPoint : crDefault);
  };

  TListCommands& c = ListCommands[Kind];
  const bool mail = Kind == clkMail;
  static const char16_t* const launch[3] = {u"Launch Dialler", u"Launch Mail", u"Launch Browser"};
  static const char* const prefixes[4] = {"Tel", "Mail", "URL", "Extra"};
  const AnsiString p = prefixes[Kind];
  Integer x = 8;
  // Places a button at x and moves x on by its width and a gap of 4. On the telephone page Launch
  // is at 8 and Add at 8 + 110 + 4 = 122. The name is put together from parts, as in
  // "btnTelLaunch".
  auto button = [&](const AnsiString& Name, const WideString& Caption, Integer Width) {
    TButton* b = NewButton(this, page, ("btn" + p + Name).c_str(), x, 6, Width, Caption);
    x += Width + 4;
    return b;
  };
  // Launch and Make Primary are not created for the custom list, so code that uses these two
  // pointers has to test them for null.
  if (!custom) c.Launch = button("Launch", launch[Kind], 110);
  c.Add = button("Add", mail ? u"Add Mail" : u"Add", 80);
  c.Edit = button("Edit", mail ? u"Edit Mail" : u"Edit", 80);
  c.Delete = button("Delete", mail ? u"Delete Mail" : u"Delete", 90);
  c.MoveUp = button("MoveUp", u"Move Up", 80);
  c.MoveDown = button("MoveDown", u"Move Down", 86);
  if (!custom) c.MakePrimary = button("MakePrimary", u"Make Primary", 100);
  if (c.Launch != nullptr) c.Launch->OnClick = [this, Kind](TObject*) { LaunchEntry(Kind); };
  c.Add->OnClick = [this, Kind](TObject*) { AddEntry(Kind); };
  c.Edit->OnClick = [this, Kind](TObject*) { EditEntry(Kind); };
  c.Delete->OnClick = [this, Kind](TObject*) { DeleteEntry(Kind); };
  c.MoveUp->OnClick = [this, Kind](TObject*) { MoveEntry(Kind, -1); };
  c.MoveDown->OnClick = [this, Kind](TObject*) { MoveEntry(Kind, 1); };
  if (c.MakePrimary != nullptr) c.MakePrimary->OnClick = [this, Kind](TObject*) { MakePrimary(Kind); };

  // The context menu: the same commands with their shortcuts, then the
  // clipboard items, which no command is bound to.
  auto* menu = new TPopupMenu(this);
  ListMenus[Kind] = menu;
  // Adds a command item with its shortcut. On the mail page the order of these calls is also the
  // order of the buttons array below.
  auto item = [menu](const WideString& Caption, TShortCut Key, TNotifyEvent Run) {
    TMenuItem* i = AddItem(menu, Caption, std::move(Run));
    i->SetShortCut(Key);
    return i;
  };
  static const char16_t* const launchMenu[3] = {u"Launch dialler", u"Launch Mail", u"Launch Browser"};
  if (!custom) item(launchMenu[Kind], ShortCut('G', scCtrl), [this, Kind](TObject*) { LaunchEntry(Kind); });
  item(c.Add->Caption(), ShortCut('A', scCtrl), [this, Kind](TObject*) { AddEntry(Kind); });
  item(c.Edit->Caption(), ShortCut('E', scCtrl), [this, Kind](TObject*) { EditEntry(Kind); });
  item(c.Delete->Caption(), scNone, [this, Kind](TObject*) { DeleteEntry(Kind); });
  item(u"Move Up", ShortCut(VK_UP, scCtrl | scAlt), [this, Kind](TObject*) { MoveEntry(Kind, -1); });
  item(u"Move Down", ShortCut(VK_DOWN, scCtrl | scAlt), [this, Kind](TObject*) { MoveEntry(Kind, 1); });
  if (!custom)
    item(u"Make Primary", mail ? ShortCut('P', scCtrl) : scNone, [this, Kind](TObject*) { MakePrimary(Kind); });
  AddItem(menu, u"-");
  AddItem(menu, u"Cut")->SetHint(u"Cut to Clipboard");
  AddItem(menu, u"Copy")->SetHint(u"Copy to Clipboard");
  AddItem(menu, u"Paste")->SetHint(u"Paste from Clipboard");
  AddItem(menu, u"-");
  AddItem(menu, u"Cancel");
  if (mail)
    // The e-mail list's menu follows its toolbar's enabling.
    menu->OnPopup = [this, menu](TObject*) {
      // Items 0 to 6 of the menu must stay in the order of this array, since each takes its state
      // from the button at the same position. A command added to the menu needs its place here as
      // well.
      const TListCommands& m = ListCommands[clkMail];
      const TButton* buttons[] = {m.Launch, m.Add, m.Edit, m.Delete, m.MoveUp, m.MoveDown, m.MakePrimary};
      for (Integer i = 0; i < 7; ++i) menu->Items()->Items(i)->SetEnabled(buttons[i]->Enabled());
    };
  tree->SetPopupMenu(menu);
}

// Builds the combo box's context menu. Its clipboard commands are sent to the combo as window
// messages, and the two history commands go to RemoveLabel.
void TContactEditorForm::BuildLabelMenu() {
  pmLabelHistory = new TPopupMenu(this);
  TMenuItem* cut = AddItem(pmLabelHistory, u"Cut", [this](TObject*) { CellCombo->Perform(WM_CUT, 0, 0); });
  TMenuItem* copy = AddItem(pmLabelHistory, u"Copy", [this](TObject*) { CellCombo->Perform(WM_COPY, 0, 0); });
  TMenuItem* erase = AddItem(pmLabelHistory, u"Delete", [this](TObject*) { CellCombo->Perform(WM_CLEAR, 0, 0); });
  TMenuItem* paste = AddItem(pmLabelHistory, u"Paste", [this](TObject*) { CellCombo->Perform(WM_PASTE, 0, 0); });
  AddItem(pmLabelHistory, u"-");
  TMenuItem* remove = AddItem(pmLabelHistory, u"Remove Item From History", [this](TObject*) { RemoveLabel(false); });
  TMenuItem* clear =
      AddItem(pmLabelHistory, u"Clear All Items From History", [this](TObject*) { RemoveLabel(true); });
  AddItem(pmLabelHistory, u"-");
  AddItem(pmLabelHistory, u"Cancel");
  // Works out the enabled items each time the menu opens. The item pointers are copied into the
  // handler, as the locals are gone by then.
  pmLabelHistory->OnPopup = [=, this](TObject*) {
    // The combo reports no selection of its own; its text stands for it.
    const bool selected = !CellCombo->Text().empty();
    cut->SetEnabled(selected);
    copy->SetEnabled(selected);
    erase->SetEnabled(selected);
    paste->SetEnabled(Clipboard()->HasFormat(CF_UNICODETEXT));
    remove->SetEnabled(!CellCombo->Text().empty());
    clear->SetEnabled(CellCombo->Items()->Count() > 0);
  };
  CellCombo->SetPopupMenu(pmLabelHistory);
}

// Removes the combo's present text, or everything, from the list of labels, then stores the
// shortened list in memory and in the file. Entries that already use a removed label keep it.
void TContactEditorForm::RemoveLabel(bool All) {
  const WideString question = All ? u"Are you sure you want to clear all the items in this combobox list?"
                                  : u"Are you sure you want to remove this item from the combobox list?";
  // Without a dialogs object the question counts as answered with the first button, so the removal
  // goes ahead.
  const Integer answer = FDm.Dialogs != nullptr
                             ? FDm.Dialogs->Ask(TDataModuleMessage::Confirmation, question, {u"OK", u"Cancel"})
                             : mrFirstButton;
  if (answer != mrFirstButton) return;
  TWideStrings* items = CellCombo->Items();
  if (All) {
    items->Clear();
  } else {
    const WideString text = CellCombo->Text();
    if (Trim(text).empty()) return;
    for (Integer i = 0; i < items->Count(); ++i)
      if (items->Get(i) == text) {
        items->Delete(i);
        break;
      }
  }
  // Only tabs 2 to 5 have a label list; tab 2 is the telephone list, kind 0.
  if (CurrentRecordTab < 2) return;
  const auto kind = static_cast<TContactListKind>(CurrentRecordTab - 2);
  std::vector<WideString>& labels = LabelLists.Labels(kind);
  // The list in memory is replaced by what is left in the combo, so both have the same labels in
  // the same order before the file is written.
  labels.clear();
  for (Integer i = 0; i < items->Count(); ++i) labels.push_back(items->Get(i));
  // The file follows, or its labels would come back with the next edit.
  try {
    LabelLists.WriteLabelFile(kind, FDm.DefaultsFolder());
  } catch (const Exception& E) {
    FDm.ShowMessage(TDataModuleMessage::Error, u"The label list could not be saved: " + UTF8Decode(E.Message()));
  }
}

// The two time labels stay empty for a new contact; LoadContact fills them for a stored one. The
// anchors keep this row at the bottom edge as the window grows.
void TContactEditorForm::BuildBottom() {
  labCreationTime = NewLabel(this, this, 8, 506, WideString());
  labCreationTime->SetWidth(340);
  labCreationTime->Font()->SetSize(8);
  labCreationTime->SetAnchors({akLeft, akBottom});
  labModTime = NewLabel(this, this, 8, 522, WideString());
  labModTime->SetWidth(340);
  labModTime->Font()->SetSize(8);
  labModTime->SetAnchors({akLeft, akBottom});
  btnHelp = NewButton(this, this, "btnHelp", 440, 508, 80, u"&Help");
  btnSave = NewButton(this, this, "btnSave", 530, 508, 80, u"&Save", u"Save Changes");
  btnCancel = NewButton(this, this, "btnCancel", 620, 508, 80, u"&Cancel");
  for (TButton* b : {btnHelp, btnSave, btnCancel}) b->SetAnchors({akRight, akBottom});
  btnHelp->OnClick = [this](TObject*) { FDm.ShowHelpTopic("Managing Contacts"); };
  btnSave->OnClick = [this](TObject*) { SaveContact(); };
  btnCancel->OnClick = [this](TObject*) { Close(); };
}

// Connects the fields to the methods that track changes. While Loading is set these record no
// change, so code can fill the fields freely.
void TContactEditorForm::BindChanges() {
  for (TMFEdit* e : {edtTitle, edtFirstName, edtMiddleName, edtLastName, edtSuffix})
    e->OnChange = [this](TObject*) { NameChanged(); };
  // Company and nickname are among these fields although they are part of CurrentName, which is
  // why DetailChanged works out the file-as text again too.
  std::vector<TCustomEdit*> details = {edtJobTitle,  edtCompany, edtNetwork,  edtDepartment, edtOffice,
                                       edtProfession, edtManager, edtAssistant, edtNickName,  edtSpouse};
  for (TAddressPage& a : Addresses)
    for (TCustomEdit* e : std::initializer_list<TCustomEdit*>{a.Street, a.City, a.State, a.PostCode, a.Country})
      details.push_back(e);
  for (TCustomEdit* e : details) e->OnChange = [this](TObject*) { DetailChanged(); };
  for (TMFDateTimeEdit* d : {dtBirthday, dtAnniversary})
    d->OnChange = [this](TObject*) {
      if (Loading) return;
      UpdateDateLabels();
      Modified = true;
    };
  // The three primary fields have a handler of their own, because a change there also has to reach
  // the matching list.
  edtPhone1->OnChange = [this](TObject*) { PrimaryChanged(clkTelephone); };
  edtMail->OnChange = [this](TObject*) { PrimaryChanged(clkMail); };
  edtWebAddress->OnChange = [this](TObject*) { PrimaryChanged(clkURL); };
  cbPrivate->OnClick = [this](TObject*) {
    if (!Loading) Modified = true;
  };
  // Text from other programs, on the field under the pointer.
  OnExternalDragOver = [](const TExternalDropData& Data, bool& Accept) { Accept = Data.HasText; };
  OnExternalDrop = [this](const TExternalDropData& Data) {
    if (!Data.HasText) return;
    // Finds the control under the pointer and tries the lists first, then the street boxes, then
    // the plain fields. Text dropped anywhere else is ignored.
    TControl* target = FindDragTarget(GetCursorPos(), false);
    for (Integer kind = clkTelephone; kind <= clkCustom; ++kind)
      if (target == Lists[kind]) {
        DropTextOnList(static_cast<TContactListKind>(kind), Data.Text);
        return;
      }
    for (TAddressPage& a : Addresses)
      if (target == a.Street) {
        // Put in at the caret or over the selection, while a drop on a single-line field below
        // replaces its whole text.
        a.Street->SetSelText(Data.Text);
        Modified = true;
        return;
      }
    auto* edit = dynamic_cast<TMFEdit*>(target);
    // The website and network fields, the shared cell editor and read-only fields take no dropped
    // text.
    if (edit == nullptr || edit == edtWebAddress || edit == edtNetwork || edit == CellEdit || edit->ReadOnly() ||
        Data.Text.empty())
      return;
    edit->SetText(Data.Text);
    Modified = true;
  };
}

// ---- window settings ----------------------------------------------------------------

void TContactEditorForm::ReadWindowSettings() {
  TplixRegistry settings(FDm.Folders().SettingsFileName());
  if (!settings.OpenKey(SettingsSection, false)) return;
  // A stored maximised state wins, and the stored position is then not read.
  if (settings.ValueExists("Maximized") && settings.ReadBool("Maximized")) {
    SetWindowState(wsMaximized);
    return;
  }
  // The form starts with centred placement, which would override the stored place when it is
  // shown, so that is switched off first.
  if (settings.ValueExists("Top") || settings.ValueExists("Left")) SetPosition(poDesigned);
  if (settings.ValueExists("Top")) SetTop(settings.ReadInteger("Top"));
  if (settings.ValueExists("Left")) SetLeft(settings.ReadInteger("Left"));
  if (settings.ValueExists("Height")) SetHeight(settings.ReadInteger("Height"));
}

void TContactEditorForm::WriteWindowSettings() {
  // Nothing is stored for a minimised or maximised window, so the last normal place is kept. The
  // width is not stored either, as SetBounds allows it to vary by only 8 pixels.
  if (WindowState() != wsNormal) return;
  TplixRegistry settings(FDm.Folders().SettingsFileName());
  if (!settings.OpenKey(SettingsSection, true)) return;
  settings.WriteInteger("Top", Top());
  settings.WriteInteger("Left", Left());
  settings.WriteInteger("Height", Height());
}

void TContactEditorForm::FormCloseQuery(bool& CanClose) {
  // A change of the comments alone counts too: Save is enabled for it.
  const bool changed = Modified || (NoteEdit != nullptr && NoteEdit->IsModified());
  // CanClose is left as it came when nothing has changed, so the window closes without a question.
  if (!changed) return;
  const Integer answer = FDm.Dialogs != nullptr
                             ? FDm.Dialogs->Ask(TDataModuleMessage::Warning,
                                                u"This contact hasn't been saved. Are you sure you want to cancel "
                                                u"changes?",
                                                {u"&Cancel Changes", u"Do &Not Cancel"})
                             : mrFirstButton;
  // The first button gives up the changes. Without a dialogs object that answer is taken as given,
  // so the window can still close.
  CanClose = answer == mrFirstButton;
}

// ---- tabs ---------------------------------------------------------------------------

void TContactEditorForm::SetRecordTab(Integer Tab) {
  // Numbers outside 0 to 5 are ignored. FSwitchingTab stops the call that comes back through the
  // tab control's OnChange when its index is set below.
  if (Tab < 0 || Tab > 5 || FSwitchingTab) return;
  CurrentRecordTab = Tab;
  for (Integer i = 0; i < 6; ++i) Pages[i]->SetVisible(i == Tab);
  FSwitchingTab = true;
  if (RecordTabs->TabIndex() != Tab) RecordTabs->SetTabIndex(Tab);
  FSwitchingTab = false;
  // A hidden window cannot take the focus, so the method ends here when it is called before
  // showing.
  if (!Visible()) return;
  TWinControl* focus = Tab == 0 ? static_cast<TWinControl*>(edtJobTitle)
                       : Tab == 1 ? static_cast<TWinControl*>(edtDepartment)
                                  : static_cast<TWinControl*>(Lists[Tab - 2]);
  if (focus->CanFocus()) focus->SetFocus();
}

// Works as SetRecordTab does and shares its guard flag, for the three address pages.
void TContactEditorForm::SetAddressTab(Integer Tab) {
  if (Tab < 0 || Tab > 2 || FSwitchingTab) return;
  for (Integer i = 0; i < 3; ++i) Addresses[i].Page->SetVisible(i == Tab);
  FSwitchingTab = true;
  if (AddressTabs->TabIndex() != Tab) AddressTabs->SetTabIndex(Tab);
  FSwitchingTab = false;
  if (Visible() && Addresses[Tab].Street->CanFocus()) Addresses[Tab].Street->SetFocus();
}

// A tab gets the mark as soon as its address is not empty, so the user sees which hidden pages are
// filled.
void TContactEditorForm::UpdateAddressTabMarks() {
  for (Integer i = 0; i < 3; ++i)
    AddressTabs->AdvTabs()->Items(i)->SetImageIndex(AddressOf(i).IsEmpty() ? -1 : AddressTabMark);
}

// ---- change tracking ----------------------------------------------------------------

TplixPersonName TContactEditorForm::CurrentName() const {
  // Taken from the fields as they are now. Company and nickname are included for the file-as
  // patterns, so a caller has to fill those two before it relies on the result.
  TplixPersonName name;
  name.Prefix = edtTitle->Text();
  name.FirstName = edtFirstName->Text();
  name.MiddleName = edtMiddleName->Text();
  name.LastName = edtLastName->Text();
  name.Suffix = edtSuffix->Text();
  name.CompanyName = edtCompany->Text();
  name.NickName = edtNickName->Text();
  return name;
}

void TContactEditorForm::ApplyFileAs() {
  FileAs.ApplyFileAsPattern(CurrentName());
  smFileAs->SetCaption(Doubled(FileAs.FileAs));
}

// Composes the full name and the file-as text again after a change to one of the five name fields.
// During a load it does nothing, so the stored full name is not replaced.
void TContactEditorForm::NameChanged() {
  if (Loading) return;
  edtFullName->SetText(ContactFullName(edtTitle->Text(), edtFirstName->Text(), edtMiddleName->Text(),
                                       edtLastName->Text(), edtSuffix->Text()));
  ApplyFileAs();
  Modified = true;
}

void TContactEditorForm::DetailChanged() {
  if (Loading) return;
  UpdateDateLabels();
  ApplyFileAs();
  UpdateAddressTabMarks();
  Modified = true;
}

void TContactEditorForm::UpdateDateLabels() {
  auto update = [](TMFDateTimeEdit* Field, TLabel* Due, TLabel* Age, bool Birth) {
    const TDateTime date = Field->Date();
    // Day numbers up to 1 stand for no date, the same limit LoadContact and FillFromCard use.
    // Emptying a field hides its two labels again.
    if (date <= 1) {
      Due->SetCaption(WideString());
      Age->SetCaption(WideString());
      Due->SetVisible(false);
      Age->SetVisible(false);
      return;
    }
    Due->SetCaption(ContactDueText(date, Date()));
    Age->SetCaption(ContactAgeText(date, Birth));
    Due->SetVisible(true);
    Age->SetVisible(true);
  };
  update(dtBirthday, labBirthdayDue, labBirthdayAge, true);
  update(dtAnniversary, labAnniversaryDue, labAnniversaryAge, false);
}

// ---- primary fields and lists -------------------------------------------------------

WideString& TContactEditorForm::PrimaryText(TContactListKind Kind) {
  // A kind that is neither telephone nor mail falls through to the URL, the custom list included,
  // so callers have to rule out clkCustom first. PrimaryField does the same.
  return Kind == clkTelephone ? PrimaryPhoneText : Kind == clkMail ? PrimaryMailText : PrimaryURLText;
}

TMFEdit* TContactEditorForm::PrimaryField(TContactListKind Kind) const {
  return Kind == clkTelephone ? edtPhone1 : Kind == clkMail ? edtMail : edtWebAddress;
}

// Sets a primary field without changing the list. The flag makes PrimaryChanged stop early, though
// its button is still enabled or disabled, and the remembered text is updated here in its place.
void TContactEditorForm::SetPrimarySilently(TContactListKind Kind, const WideString& Text) {
  FSettingPrimary = true;
  PrimaryField(Kind)->SetText(Text);
  FSettingPrimary = false;
  PrimaryText(Kind) = Text;
}

void TContactEditorForm::PrimaryChanged(TContactListKind Kind) {
  TMFEdit* field = PrimaryField(Kind);
  TButton* button = Kind == clkTelephone ? btnDial : Kind == clkMail ? btnComposeMail : btnLaunchURL;
  // Done before the early return, so the Go button is right after a load as well.
  button->SetEnabled(!field->Text().empty());
  if (Loading || FSettingPrimary) return;
  WideString text = field->Text();
  if (Kind == clkMail) {
    // Only the first line of a pasted mail text is kept: "first\r\nsecond" becomes "first". The
    // flag keeps writing it back from running the whole method again.
    const std::size_t cr = text.find(u'\r');
    if (cr != WideString::npos) {
      text = Trim(text.substr(0, cr));
      FSettingPrimary = true;
      field->SetText(text);
      FSettingPrimary = false;
    }
  }
  Modified = true;
  // Needs both the old and the new text, to find the entry that belonged to the primary field and
  // change it. PrimaryText must therefore still hold the old value here and is updated only
  // afterwards.
  SyncPrimaryEntry(Entries[Kind], PrimaryText(Kind), text, TContactLabelLists::PrimaryEntryWord(Kind));
  PrimaryText(Kind) = text;
  ReloadList(Kind, FocusedEntry(Kind));
  RefreshListCommands();
}

Integer TContactEditorForm::FocusedEntry(TContactListKind Kind) const {
  TVirtualNode* node = Lists[Kind]->FocusedNode();
  // -1 stands for no focused row, and the methods that act on an entry test for it.
  return node != nullptr ? static_cast<Integer>(node->Index()) : -1;
}

// Rebuilds the tree with one empty node for each entry, then focuses and selects the row numbered
// Focused. An index of -1 or past the end leaves no row focused. Callers that pass FocusedEntry
// read it before the old nodes are gone.
void TContactEditorForm::ReloadList(TContactListKind Kind, Integer Focused) {
  TVirtualStringTree* tree = Lists[Kind];
  // The edited node is about to be removed, so the edit is dropped here. Callers that want its
  // text kept end the edit first.
  if (tree->IsEditing()) tree->CancelEditNode();
  tree->BeginUpdate();
  tree->Clear();
  for (std::size_t i = 0; i < Entries[Kind].size(); ++i) tree->AddChild(nullptr);
  tree->EndUpdate();
  if (Focused < 0 || Focused >= static_cast<Integer>(Entries[Kind].size())) return;
  TVirtualNode* node = tree->GetFirst();
  for (Integer i = 0; i < Focused && node != nullptr; ++i) node = tree->GetNext(node);
  if (node == nullptr) return;
  tree->ClearSelection();
  tree->SetFocusedNode(node);
  tree->SetSelected(node, true);
  tree->ScrollIntoView(node);
}

void TContactEditorForm::RefreshListCommands() {
  for (Integer k = clkTelephone; k <= clkCustom; ++k) {
    const auto kind = static_cast<TContactListKind>(k);
    const Integer focused = FocusedEntry(kind);
    // The row has to be both focused and selected; a focus left behind without a selection does
    // not enable the commands.
    const bool chosen = focused >= 0 && Lists[k]->GetFirstSelected() != nullptr;
    const Integer count = static_cast<Integer>(Entries[k].size());
    TListCommands& c = ListCommands[k];
    for (TButton* b : {c.Launch, c.Edit, c.Delete, c.MakePrimary})
      if (b != nullptr) b->SetEnabled(chosen);
    c.MoveUp->SetEnabled(chosen && focused > 0);
    // With 3 entries and row 0 focused, Move Up is off and Move Down on, since 1 < 3. On row 2 it
    // is the other way round, since 3 < 3 fails.
    c.MoveDown->SetEnabled(chosen && focused + 1 < count);
    RecordTabs->AdvTabs()->Items(2 + k)->SetCaption(ListTabCaption(RecordTabCaptions[2 + k], count));
  }
}

// Takes the text of a finished cell edit. Column 2 is the label and column 3 the value; another
// column or an index without an entry changes nothing and does not mark the contact as changed.
void TContactEditorForm::CommitCell(TContactListKind Kind, Integer Index, Integer Column, const WideString& Text) {
  if (Index < 0 || Index >= static_cast<Integer>(Entries[Kind].size())) return;
  TContactListEntry& entry = Entries[Kind][static_cast<std::size_t>(Index)];
  if (Column == 2) {
    entry.Label = Text;
    std::vector<WideString> items;
    for (Integer i = 0; i < CellCombo->Items()->Count(); ++i) items.push_back(CellCombo->Items()->Get(i));
    // The label file is rewritten only when CommitLabel returns true. A failure to write is shown,
    // but the entry keeps its new label.
    if (LabelLists.CommitLabel(Kind, items, Text)) {
      try {
        LabelLists.WriteLabelFile(Kind, FDm.DefaultsFolder());
      } catch (const Exception& E) {
        FDm.ShowMessage(TDataModuleMessage::Error, u"The label list could not be saved: " + UTF8Decode(E.Message()));
      }
    }
  } else if (Column == 3) {
    // Compares with the old value, so it has to come before the entry is changed. An entry that
    // was the primary one takes the primary field along with it.
    if (Kind != clkCustom && PrimaryField(Kind)->Text() == entry.Value) SetPrimarySilently(Kind, Text);
    entry.Value = Text;
  } else {
    return;
  }
  Modified = true;
  Lists[Kind]->Invalidate();
}

void TContactEditorForm::AddEntry(TContactListKind Kind) {
  TVirtualStringTree* tree = Lists[Kind];
  // A running edit is committed before the list is rebuilt, because ReloadList would throw its
  // text away.
  if (tree->IsEditing()) tree->EndEditNode();
  Entries[Kind].push_back({});
  LabelLists.ReadLabelFile(Kind, FDm.DefaultsFolder());
  const Integer n = static_cast<Integer>(Entries[Kind].size());
  // The number passed is the count with the new entry included, so the third entry is labelled
  // with 3.
  Entries[Kind].back().Label = TContactLabelLists::NumberedLabel(Kind, LabelLists.Labels(Kind), n);
  ReloadList(Kind, n - 1);
  tree->SetFocusedColumn(3);
  // The value cell opens for typing only while the tree can take the focus; otherwise the new
  // entry stays with an empty value.
  if (tree->Visible() && tree->CanFocus()) tree->EditNode(tree->FocusedNode(), 3);
  RefreshListCommands();
  Modified = true;
}

void TContactEditorForm::EditEntry(TContactListKind Kind) {
  TVirtualStringTree* tree = Lists[Kind];
  if (tree->IsEditing()) tree->EndEditNode();
  TVirtualNode* node = tree->FocusedNode();
  // Edits the value when the value column has the focus, and the label in any other case.
  if (node != nullptr) tree->EditNode(node, tree->FocusedColumn() == 3 ? 3 : 2);
}

void TContactEditorForm::DeleteEntry(TContactListKind Kind) {
  TVirtualStringTree* tree = Lists[Kind];
  const Integer focused = FocusedEntry(Kind);
  // Does nothing during a cell edit, so that the Delete key pressed while typing does not remove
  // the entry.
  if (focused < 0 || tree->IsEditing()) return;
  const Integer answer =
      FDm.Dialogs != nullptr
          ? FDm.Dialogs->Ask(TDataModuleMessage::Warning, u"Are you sure you want to delete the selected item?",
                             {u"&Yes", u"&No"})
          : mrFirstButton;
  if (answer != mrFirstButton) return;
  Entries[Kind].erase(Entries[Kind].begin() + focused);
  // The focus stays at the same index, or moves to the new last row. After deleting row 2 of 3,
  // min(2, 1) gives 1; after deleting the only row, min(0, -1) gives -1 and no row is focused.
  ReloadList(Kind, std::min(focused, static_cast<Integer>(Entries[Kind].size()) - 1));
  RefreshListCommands();
  Modified = true;
}

// Swaps the focused entry with its neighbour, Delta being -1 for up and 1 for down. A move past
// either end is ignored, and the focus goes along with the moved entry.
void TContactEditorForm::MoveEntry(TContactListKind Kind, Integer Delta) {
  const Integer focused = FocusedEntry(Kind);
  const Integer target = focused + Delta;
  if (focused < 0 || target < 0 || target >= static_cast<Integer>(Entries[Kind].size())) return;
  std::swap(Entries[Kind][static_cast<std::size_t>(focused)], Entries[Kind][static_cast<std::size_t>(target)]);
  ReloadList(Kind, target);
  Modified = true;
  RefreshListCommands();
}

void TContactEditorForm::MakePrimary(TContactListKind Kind) {
  const Integer focused = FocusedEntry(Kind);
  if (focused < 0 || Kind == clkCustom) return;
  // Set silently, since PrimaryChanged would otherwise treat this as typing and rewrite the entry
  // of the former primary value. The repaint that follows moves the mark to the new row.
  SetPrimarySilently(Kind, Entries[Kind][static_cast<std::size_t>(focused)].Value);
  Lists[Kind]->Invalidate();
  Modified = true;
  RefreshListCommands();
}

void TContactEditorForm::LaunchEntry(TContactListKind Kind) {
  const Integer focused = FocusedEntry(Kind);
  if (focused < 0 || Kind == clkCustom) return;
  LaunchValue(Kind, Entries[Kind][static_cast<std::size_t>(focused)].Value);
}

// Telephone numbers go to the dialler, mail values get a "mailto:" in front, and URLs are opened
// as they are. Empty values and custom fields launch nothing.
void TContactEditorForm::LaunchValue(TContactListKind Kind, const WideString& value) {
  if (value.empty() || Kind == clkCustom) return;
  if (Kind == clkTelephone) {
    FDm.DialPhoneNumber(UTF8Encode(value));
    return;
  }
  const AnsiString url = UTF8Encode(Kind == clkMail ? u"mailto:" + value : value);
  if (!FDm.ExecuteLinkURL(url, LinkTarget)) FDm.OpenURLInBrowserWindow(url, LinkTarget);
}

void TContactEditorForm::DropTextOnList(TContactListKind Kind, const WideString& Text) {
  // The edit is ended first so that its text is kept; the reload below would cancel it.
  if (Lists[Kind]->IsEditing()) Lists[Kind]->EndEditNode();
  AppendDroppedLines(Entries[Kind], Text);
  ReloadList(Kind, FocusedEntry(Kind));
  RefreshListCommands();
  Modified = true;
}

// ---- menus --------------------------------------------------------------------------

void TContactEditorForm::BuildFileAsMenu() {
  pmFileAs->Items()->Clear();
  const TplixPersonName name = CurrentName();
  const std::vector<WideString>& patterns = FileAs.Patterns();
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    const WideString output = FormatFileAs(name, patterns[i]);
    // Patterns that give nothing usable for this name are left out, so an item's place in the menu
    // can differ from its pattern's index. The handler therefore captures the index itself.
    if (!IsUsableFileAs(output)) continue;
    const auto index = static_cast<Integer>(i);
    TMenuItem* item = AddItem(pmFileAs, Doubled(output), [this, index](TObject*) {
      FileAs.FileAsIndex = index;
      ApplyFileAs();
      Modified = true;
    });
    item->SetHint(patterns[i]);
    item->SetTag(index);
    item->SetDefault(index == FileAs.FileAsIndex);
  }
  AddItem(pmFileAs, u"-");
  AddItem(pmFileAs, u"Cancel");
}

void TContactEditorForm::BuildFlagMarkerMenu() {
  pmFlagMarker->Items()->Clear();
  TMenuItem* launch = AddItem(pmFlagMarker, WideString());
  launch->SetAction(FDm.actLaunchFlagMarkers);
  AddItem(pmFlagMarker, u"-");
  AddItem(pmFlagMarker, u"Clear All Flags", [this](TObject*) {
    SetFlagMarker(0);
    Modified = true;
  });
  // Without an open database the menu still offers its fixed items and lacks only the markers.
  if (FDm.VxOrg().GetConnected()) {
    TPlixDBQuery query(&FDm.VxOrg());
    query.SetDatabaseName(FDm.VxOrg().DatabaseName());
    query.GetSQL().SetText(u"SELECT * FROM FlagMarkers ORDER BY Position;");
    try {
      query.Open();
      for (query.First(); !query.GetEof(); query.Next()) {
        WideString caption = Doubled(query.GetWideString("Name"));
        if (query.GetInteger("ShowOnHomePage") != 0) caption += u" [On Home Page]";
        // Copied out of the query, because the handler runs long after the query has moved on and
        // been destroyed.
        const Integer id = query.GetInteger("id");
        TMenuItem* item = AddItem(pmFlagMarker, caption, [this, id](TObject*) {
          SetFlagMarker(id);
          Modified = true;
        });
        item->SetTag(id);
        item->SetImageIndex(FDm.GetFlagImageIndex(id));
        item->SetDefault(id == FlagMarkerId());
      }
    } catch (const std::exception&) {
      // A database without the markers' table gives a menu without them.
    }
  }
  AddItem(pmFlagMarker, u"-");
  AddItem(pmFlagMarker, u"Cancel");
}

// Fills a menu with the entries for a field, leaving out empty ones and making the one equal to
// the field's text the default. The handler holds its own copy of the entry, so it does not depend
// on Items.
void TContactEditorForm::BuildChooserMenu(TPopupMenu* Menu, const std::vector<WideString>& Items, TMFEdit* Field) {
  Menu->Items()->Clear();
  for (const WideString& entry : Items) {
    if (entry.empty()) continue;
    TMenuItem* item = AddItem(Menu, entry, [this, Field, entry](TObject*) {
      Field->SetText(entry);
      if (!Loading) Modified = true;
    });
    item->SetHint(entry);
    item->SetDefault(entry == Field->Text());
  }
  AddItem(Menu, u"-");
  AddItem(Menu, u"Cancel");
}

// The id is kept in the button's tag, where FlagMarkerId reads it. It does not set Modified, so
// loading can use it; the menu handlers set that themselves.
void TContactEditorForm::SetFlagMarker(Integer Id) {
  tbiFlagMarker->SetTag(Id);
  tbiFlagMarker->SetCaption(Id != 0 ? FDm.GetFlagName(Id, true) : WideString(u"Not Flagged"));
}

Integer TContactEditorForm::FlagMarkerId() const { return tbiFlagMarker->Tag(); }

Integer TContactEditorForm::FolderId() const { return eb_ItemFolder->Tag(); }

void TContactEditorForm::SetFolder(Integer Id) {
  eb_ItemFolder->SetTag(Id);
  eb_ItemFolder->SetCaption(Id > 0 ? Doubled(FDm.GetFolderName(Id)) : WideString(u"Choose a folder"));
}

void TContactEditorForm::ChooseFolder() {
  const Integer folder = FDm.ChooseFolder(ContactsTopType, ContactsFolderType, 0);
  // A negative result means that no folder was chosen, and the present one stays.
  if (folder < 0) return;
  SetFolder(folder);
  Modified = true;
}

void TContactEditorForm::ChooseColour() {
  TColorDialog dialog(this);
  // The dialog starts on white when the card has no colour, as clNone is not a colour it could
  // show.
  dialog.SetColor(FColor == clNone ? clWhite : FColor);
  if (!dialog.Execute()) return;
  FColor = dialog.Color();
  ShowCardColor();
  Modified = true;
}

void TContactEditorForm::ShowCardColor() {
  ColorPicker->SetCaption(FColor == clNone ? u"None" : u"Color");
  ColorSwatch->SetVisible(FColor != clNone);
  if (FColor != clNone) ColorSwatch->SetColor(FColor);
}

// ---- input aids ---------------------------------------------------------------------

void TContactEditorForm::SmartPasteFullName() {
  TplixPersonName name;
  // If the clipboard text cannot be split into a name, the fields stay untouched. Otherwise each
  // field set below runs NameChanged, which brings the full name and the file-as text up to date.
  if (!SplitPastedName(Clipboard()->AsText(), TitlePrefixes, NameSuffixes, name)) return;
  edtTitle->SetText(name.Prefix);
  edtFirstName->SetText(name.FirstName);
  edtLastName->SetText(name.LastName);
  edtMiddleName->SetText(name.MiddleName);
  edtSuffix->SetText(name.Suffix);
}

TContactAddress TContactEditorForm::AddressOf(Integer Page) const {
  const TAddressPage& a = Addresses[static_cast<std::size_t>(Page)];
  return {a.Street->Text(), a.City->Text(), a.State->Text(), a.PostCode->Text(), a.Country->Text()};
}

void TContactEditorForm::SetAddress(Integer Page, const TContactAddress& Address) {
  TAddressPage& a = Addresses[static_cast<std::size_t>(Page)];
  a.Street->SetText(Address.Street);
  a.City->SetText(Address.City);
  a.State->SetText(Address.State);
  a.PostCode->SetText(Address.PostCode);
  a.Country->SetText(Address.Country);
}

// Copies twice: as text for other programs, and as separate parts in the data module, from where
// PasteAddress can fill each field exactly, in another contact's window too.
void TContactEditorForm::CopyAddress(Integer Page) {
  const TContactAddress address = AddressOf(Page);
  Clipboard()->SetAsText(address.Text());
  FDm.AddressClipboard = {address.Street, address.City, address.State, address.PostCode, address.Country};
}

void TContactEditorForm::PasteAddress(Integer Page) {
  const Tdm::TAddressClipboard& kept = FDm.AddressClipboard;
  // The parts kept by CopyAddress come first. The system clipboard's text is taken apart only
  // while those parts are all empty.
  if (!(kept.Street + kept.City + kept.State + kept.PostCode + kept.Country).empty()) {
    SetAddress(Page, {kept.Street, kept.City, kept.State, kept.PostCode, kept.Country});
    return;
  }
  SetAddress(Page, AddressFromPastedText(Clipboard()->AsText()));
}

// ---- picture ------------------------------------------------------------------------

TBitmap* TContactEditorForm::Picture() const { return imgContact->Picture()->Bitmap(); }

// Null shows the placeholder and clears HasImage, which keeps WriteRow from storing the
// placeholder as the contact's picture. The bitmap is assigned, so the caller keeps its own.
void TContactEditorForm::SetPicture(const TBitmap* Bitmap) {
  HasImage = Bitmap != nullptr;
  imgContact->Picture()->Assign(Bitmap != nullptr ? Bitmap : FPlaceholder.get());
  btnRemoveImage->SetEnabled(HasImage);
}

// The common end of adding, pasting and capturing. It scales the picture down where needed and
// marks the contact as changed; LoadContact calls SetPicture directly and so does not mark it.
void TContactEditorForm::TakePicture(TBitmap& Bitmap) {
  if (ContactImageNeedsScaling(Bitmap.Width())) {
    const std::unique_ptr<TBitmap> scaled = ScaleContactImage(Bitmap);
    SetPicture(scaled.get());
  } else {
    SetPicture(&Bitmap);
  }
  Modified = true;
}

void TContactEditorForm::AddImageFromFile(const AnsiString& FileName) {
  TBitmap32 image;
  // A file that cannot be read is reported, and the picture on show stays as it was.
  try {
    image.LoadFromFile(FileName);
  } catch (const Exception& E) {
    FDm.ShowMessage(TDataModuleMessage::Error,
                    u"The picture could not be read: " + UTF8Decode(E.Message()));
    return;
  }
  TBitmap bitmap;
  bitmap.Assign(&image);
  bitmap.SetPixelFormat(pf32bit);
  TakePicture(bitmap);
}

void TContactEditorForm::PasteImage() {
  if (!Clipboard()->HasFormat(CF_BITMAP)) return;
  TBitmap bitmap;
  Clipboard()->AssignTo(&bitmap);
  TakePicture(bitmap);
}

void TContactEditorForm::RemoveImage() {
  SetPicture(nullptr);
  Modified = true;
}

void TContactEditorForm::CaptureImage() {
  bool minimise = FDm.Settings.MinimiseOnScreenCapture;
  const TModalResult answer = AskMinimiseQuestion(
      minimise, mkConfirmation,
      u"Click on the \"Capture\" button, to mark and take a section of your screen into your editor. \r\n\r\n"
      u"A small cross will appear. \r\nClick and drag the mouse over the area of your screen you want to capture.",
      "", u"&Capture", u"&Cancel");
  // The choice about minimising is kept even when the user cancels the capture.
  FDm.Settings.MinimiseOnScreenCapture = minimise;
  if (answer != mrYes) return;
  // Only the program's own editor and browser windows make way.
  static const char* const classes[] = {"TBrowserWinForm", "TContactEditorForm", "TTaskEditorForm", "TURLForm",
                                        "TVaultItemForm",  "TPlannerEventForm",  "TJotletForm"};
  auto ofClass = [](TCustomForm* Form) {
    for (const char* name : classes)
      if (Form->ClassName() == name) return true;
    return false;
  };
  // Makes room on the screen before the capture. Windows already minimised are passed over, and
  // classes not in the list are left alone.
  if (minimise)
    for (Integer i = 0; i < Screen->FormCount(); ++i) {
      TCustomForm* form = Screen->Forms(i);
      if (ofClass(form) && form->WindowState() != wsMinimized) form->SetWindowState(wsMinimized);
    }
  std::unique_ptr<TBitmap> captured;
  // ScreenCapture is a replaceable function that may be empty, in which case the user is told and
  // captured stays null.
  if (ScreenCapture) {
    captured = ScreenCapture();
  } else {
    FDm.ShowMessage(TDataModuleMessage::Information,
                    u"This desktop offers no way to capture a part of the screen.");
  }
  // The picture is read from the clipboard, so a returned capture alone is not enough; the
  // clipboard must hold a bitmap too.
  if (captured != nullptr && Clipboard()->HasFormat(CF_BITMAP)) {
    try {
      TBitmap bitmap;
      Clipboard()->AssignTo(&bitmap);
      TakePicture(bitmap);
    } catch (const std::exception&) {
      // A capture that cannot be taken leaves the picture as it was.
    }
  }
  if (minimise)
    for (Integer i = 0; i < Screen->FormCount(); ++i) {
      TCustomForm* form = Screen->Forms(i);
      if (ofClass(form) && form->WindowState() == wsMinimized) {
        form->SetWindowState(wsNormal);
        form->Show();
      }
    }
}

// ---- load ---------------------------------------------------------------------------

bool TContactEditorForm::LoadContact() {
  // A negative id stands for a contact not yet stored, so there is nothing to load and that counts
  // as success.
  if (ContactId < 0) return true;
  TPlixDBTable& t = FDm.Table("Contacts");
  if (!t.GetActive() || !t.Locate("id", Variant(ContactId), {})) {
    // Cleared so that closing asks no question. False tells the caller that the window is closing
    // and must not be shown.
    Modified = false;
    Close();
    return false;
  }
  // From here to the end of the load the change handlers are held back. What they would have done,
  // such as the date labels, tab marks and primary texts, is therefore done explicitly below.
  Loading = true;
  SetFolder(t.GetInteger("Folder"));
  {
    auto blob = t.CreateBlobStream("ContactImage", TPlixDBTable::bsRead);
    // An empty picture column leaves the placeholder that the constructor has set.
    if (blob != nullptr && blob->GetSize() > 0) {
      TBitmap bitmap;
      try {
        bitmap.LoadFromStream(*blob);
        SetPicture(&bitmap);
      } catch (const std::exception&) {
        // A stored picture that is no bitmap shows the placeholder.
        SetPicture(nullptr);
      }
    }
  }
  edtTitle->SetText(t.GetWideString("Title"));
  edtFirstName->SetText(t.GetWideString("FirstName"));
  edtLastName->SetText(t.GetWideString("LastName"));
  edtMiddleName->SetText(t.GetWideString("MiddleName"));
  edtSuffix->SetText(t.GetWideString("Suffix"));
  edtFullName->SetText(t.GetWideString("FullName"));
  edtCompany->SetText(t.GetWideString("CompanyName"));
  edtJobTitle->SetText(t.GetWideString("JobTitle"));
  edtNetwork->SetText(t.GetWideString("ComputerNetworkName"));
  edtDepartment->SetText(t.GetWideString("Department"));
  edtOffice->SetText(t.GetWideString("OfficeLocation"));
  edtProfession->SetText(t.GetWideString("Profession"));
  edtNickName->SetText(t.GetWideString("NickName"));
  edtSpouse->SetText(t.GetWideString("Spouse"));
  edtManager->SetText(t.GetWideString("ManagerName"));
  edtAssistant->SetText(t.GetWideString("AssistantName"));
  const WideString storedFileAs = t.GetWideString("FileAs");
  smFileAs->SetCaption(Doubled(storedFileAs));
  FileAs.FileAs = storedFileAs;
  // Finds which pattern gives the stored text for this name. The name, company and nickname fields
  // must already be filled, because CurrentName reads them.
  FileAs.FileAsIndex = FileAs.FindFileAsPattern(storedFileAs, CurrentName());
  ApplyFileAs();
  const TDateTime anniversary = ContactDateFromColumn(t.GetDateTime("Anniversary"));
  const TDateTime birthday = ContactDateFromColumn(t.GetDateTime("Birthday"));
  if (anniversary > 1) dtAnniversary->SetDate(anniversary);
  if (birthday > 1) dtBirthday->SetDate(birthday);
  UpdateDateLabels();
  const TDateTime created = t.GetDateTime("CreationTime");
  if (created > 1) {
    labCreationTime->SetCaption(StampText(u"Created on", created));
    labModTime->SetCaption(StampText(u"Modified on", t.GetDateTime("LastModificationTime")));
  }
  for (Integer i = 0; i < 3; ++i)
    SetAddress(i, {t.GetWideString(AddressColumns[i][0]), t.GetWideString(AddressColumns[i][1]),
                   t.GetWideString(AddressColumns[i][2]), t.GetWideString(AddressColumns[i][3]),
                   t.GetWideString(AddressColumns[i][4])});
  UpdateAddressTabMarks();
  // The remembered texts are set by hand, because PrimaryChanged returns before updating them
  // during a load. Without this the first edit of a primary field would be compared with the wrong
  // old text.
  PrimaryMailText = t.GetWideString("PrimaryEmailAddress");
  PrimaryURLText = t.GetWideString("PrimaryURL");
  PrimaryPhoneText = t.GetWideString("PrimaryTelephoneNumber");
  edtMail->SetText(PrimaryMailText);
  edtWebAddress->SetText(PrimaryURLText);
  edtPhone1->SetText(PrimaryPhoneText);
  for (Integer k = clkTelephone; k <= clkCustom; ++k) {
    // ReloadList gets no row to focus unless its second argument is given, so the lists open
    // without a chosen row.
    Entries[k] = ReadContactListText(t.GetWideMemo(ListColumns[k]));
    ReloadList(static_cast<TContactListKind>(k));
  }
  RefreshListCommands();
  FColor = ContactColorFromColumn(t.GetInteger("flag5"));
  ShowCardColor();
  SetFlagMarker(t.GetInteger("flag1"));
  if (NoteEdit != nullptr && !t.GetWideString("Body").empty()) NoteEdit->LoadContentFromField(&t, "Body");
  Loading = false;
  // Cleared last, so that the freshly loaded contact counts as unchanged.
  Modified = false;
  return true;
}

// Proposes the folder last used for contacts, if there is one, and starts with the first file-as
// pattern. Clearing Modified last lets an untouched new window close without a question.
void TContactEditorForm::InitNewContact() {
  const Integer folder = FDm.DatabaseState.LastContactFolderId;
  if (folder > 0) SetFolder(folder);
  FileAs.FileAsIndex = 0;
  Modified = false;
}

// Copies a card's fields into the window. The caller has to set Loading first, as otherwise the
// name handlers would replace the card's own full name, and the primary fields would change the
// lists.
void TContactEditorForm::FillFromCard(const TContactCardFields& Card) {
  edtTitle->SetText(Card.Name.Prefix);
  edtFirstName->SetText(Card.Name.FirstName);
  edtLastName->SetText(Card.Name.LastName);
  edtMiddleName->SetText(Card.Name.MiddleName);
  edtSuffix->SetText(Card.Name.Suffix);
  edtFullName->SetText(Card.FullName);
  edtCompany->SetText(Card.Name.CompanyName);
  if (Card.Birthday > 1) dtBirthday->SetDate(Card.Birthday);
  UpdateDateLabels();
  for (Integer i = 0; i < 3; ++i) SetAddress(i, Card.Addresses[i]);
  UpdateAddressTabMarks();
  edtJobTitle->SetText(Card.JobTitle);
  edtProfession->SetText(Card.Profession);
  edtNickName->SetText(Card.Name.NickName);
  PrimaryPhoneText = Card.PrimaryPhone;
  PrimaryMailText = Card.PrimaryMail;
  PrimaryURLText = Card.PrimaryURL;
  edtPhone1->SetText(Card.PrimaryPhone);
  edtMail->SetText(Card.PrimaryMail);
  edtWebAddress->SetText(Card.PrimaryURL);
  // Written to the stored text form and read back, so the entries are just what a saved and
  // reloaded contact would have.
  Entries[clkTelephone] = ReadContactListText(WriteContactListText(Card.Phones));
  Entries[clkMail] = ReadContactListText(WriteContactListText(Card.Mails));
  Entries[clkURL] = ReadContactListText(WriteContactListText(Card.URLs));
  for (Integer k = clkTelephone; k <= clkURL; ++k) ReloadList(static_cast<TContactListKind>(k));
  RefreshListCommands();
  FileAs.FileAsIndex = 0;
  // Works out the file-as text from the name fields filled above, because their handlers were held
  // back by Loading.
  ApplyFileAs();
  // The card's notes are outside text: plain text, never a stored document.
  if (!Card.Notes.empty()) LoadPlainComments(Card.Notes);
}

void TContactEditorForm::LoadPlainComments(const WideString& Text) {
  if (NoteEdit == nullptr) return;
  TplixRichViewEdit* editor = NoteEdit->rve;
  editor->Clear();
  TWideStringList lines;
  lines.SetText(Text);
  // Added line by line as plain text, so markup in the notes is shown and not interpreted. Format
  // lays the lines out once they are all in.
  for (Integer i = 0; i < lines.Count(); ++i) editor->AddNLW(lines.Get(i), 0, 0);
  editor->Format();
  NoteEdit->SetIsModified(false);
}

void TContactEditorForm::ImportVCard(TStream& Stream) {
  const Integer folder = FDm.DatabaseState.LastContactFolderId;
  if (folder > 0) SetFolder(folder);
  FileAs.FileAsIndex = 0;
  Loading = true;
  try {
    FillFromCard(ReadContactCard(Stream));
  } catch (const EIdVCardError& E) {
    // Loading is cleared on this way out too, or the window would stop noticing the user's
    // changes.
    Loading = false;
    FDm.ShowMessage(TDataModuleMessage::Error, u"The contact card could not be read: " + UTF8Decode(E.Message()));
    return;
  }
  Loading = false;
  // The imported contact is not stored yet, so it counts as changed.
  Modified = true;
}

// ---- save ---------------------------------------------------------------------------

bool TContactEditorForm::SaveContact() {
  // The checks run before the table is touched, so a refused save leaves no half-made row behind.
  // Either a full name or a file-as text is enough here, but the file-as text is required further
  // down.
  if (Trim(edtFullName->Text() + FileAs.FileAs).empty()) {
    FDm.ShowMessage(TDataModuleMessage::Error, u"Please enter a name for this contact.");
    return false;
  }
  if (!FDm.VxOrg().GetConnected()) return false;
  if (FolderId() <= 0) {
    const Integer folder = FDm.ChooseFolder(ContactsTopType, ContactsFolderType, 0);
    // Choosing no folder calls the save off, and the window stays open with its contents.
    if (folder < 0) return false;
    SetFolder(folder);
  }
  if (Trim(FileAs.FileAs).empty()) {
    FDm.ShowMessage(TDataModuleMessage::Error,
                    u"Please choose an appropriate \"FileAs\" format for " + edtFullName->Text() + u".");
    return false;
  }
  TPlixDBTable& t = FDm.Table("Contacts");
  const bool isNew = ContactId < 0;
  if (isNew) {
    t.Append();
    // The entry id and the creation time are set only for a new row, so editing a contact keeps
    // both.
    t.SetWideString("EntryID", UTF8Decode(CreateGUIDText()));
    t.SetDateTime("CreationTime", Now());
  } else if (!t.Locate("id", Variant(ContactId), {})) {
    FDm.ShowMessage(TDataModuleMessage::Error, u"Unable to save this record because it no longer exists in the database.");
    // There is no row left to save to, so the change mark is cleared and the window closes without
    // asking.
    Modified = false;
    Close();
    return false;
  } else {
    t.Edit();
  }
  // If writing or posting fails, the row is taken out of its edit state before the error goes on,
  // so the shared table is not left in the middle of a change.
  try {
    WriteRow();
    t.Post();
  } catch (...) {
    t.Cancel();
    throw;
  }
  if (FDm.Hooks.MarkTableChanged) FDm.Hooks.MarkTableChanged("Contacts", Now());
  // The new id is read after Post. From then on this window stands for a stored contact, and
  // AfterStore needs the id for the link and the index.
  if (isNew) ContactId = t.GetInteger("id");
  AfterStore(isNew);
  return true;
}

// Fills the current row and does not post it. SaveContact must have put the table into append or
// edit state first, and it does the posting or cancelling.
void TContactEditorForm::WriteRow() {
  TPlixDBTable& t = FDm.Table("Contacts");
  {
    auto blob = t.CreateBlobStream("ContactImage", TPlixDBTable::bsWrite);
    // Emptied first, so a removed picture is really gone from the row and a smaller one leaves no
    // old bytes behind it.
    blob->SetSize(0);
    if (HasImage) {
      blob->SetPosition(0);
      Picture()->SaveToStream(*blob);
    }
  }
  t.SetInteger("Folder", FolderId());
  t.SetDateTime("LastModificationTime", Now());
  // A field without a date is passed on as 0.
  t.SetDateTime("Anniversary", ContactDateToColumn(dtAnniversary->Date() > 0 ? dtAnniversary->Date() : 0));
  t.SetDateTime("Birthday", ContactDateToColumn(dtBirthday->Date() > 0 ? dtBirthday->Date() : 0));
  for (Integer i = 0; i < 3; ++i) {
    const TContactAddress a = AddressOf(i);
    // The order has to match the columns in a row of AddressColumns.
    const WideString* values[5] = {&a.Street, &a.City, &a.State, &a.PostCode, &a.Country};
    for (Integer j = 0; j < 5; ++j) t.SetWideString(AddressColumns[i][j], *values[j]);
  }
  t.SetWideString("PrimaryEmailAddress", edtMail->Text());
  t.SetWideString("PrimaryURL", edtWebAddress->Text());
  t.SetWideString("PrimaryTelephoneNumber", edtPhone1->Text());
  t.SetInteger("flag5", FColor);
  // An id below zero is stored as 0, which means not flagged.
  t.SetInteger("flag1", FlagMarkerId() > 0 ? FlagMarkerId() : 0);
  for (Integer k = clkTelephone; k <= clkCustom; ++k) t.SetWideMemo(ListColumns[k], WriteContactListText(Entries[k]));
  // Without the comments pane an empty text is stored.
  t.SetWideString("Body", NoteEdit != nullptr ? StoredBodyToWideText(NoteEdit->GetContentText()) : WideString());
  t.SetWideString("FileAs", FileAs.FileAs);
  t.SetWideString("FullName", edtFullName->Text());
  t.SetWideString("Title", edtTitle->Text());
  t.SetWideString("FirstName", edtFirstName->Text());
  t.SetWideString("LastName", edtLastName->Text());
  t.SetWideString("MiddleName", edtMiddleName->Text());
  t.SetWideString("Suffix", edtSuffix->Text());
  t.SetWideString("JobTitle", edtJobTitle->Text());
  t.SetWideString("CompanyName", edtCompany->Text());
  t.SetWideString("ComputerNetworkName", edtNetwork->Text());
  t.SetWideString("Department", edtDepartment->Text());
  t.SetWideString("OfficeLocation", edtOffice->Text());
  t.SetWideString("Profession", edtProfession->Text());
  t.SetWideString("NickName", edtNickName->Text());
  t.SetWideString("Spouse", edtSpouse->Text());
  t.SetWideString("ManagerName", edtManager->Text());
  t.SetWideString("AssistantName", edtAssistant->Text());
  t.SetDateTime("LastModificationTime", Now());
  // Zero replaces any earlier index time, as the stored text may have changed with this save.
  t.SetDateTime("LastIndexTime", 0);
}

void TContactEditorForm::AfterStore(bool IsNew) {
  // A link is written only for a newly stored contact that was opened with a link request, and
  // only once it has a valid id.
  if (IsNew && LinkRequest.WritesLink() && ContactId > 0) {
    FDm.AddLink(LinkRequest.SourceKind, LinkRequest.SourceId, ContactItemType, ContactId);
    FDm.RefreshLinkLists();
  }
  // The last argument is true when the contact was there before and false for a new one.
  if (FDm.Settings.IndexBuildMode == 1 && FDm.Hooks.IndexRecordText)
    FDm.Hooks.IndexRecordText("Contacts", ContactId, !IsNew);
  // Both marks are cleared before Close, since FormCloseQuery would otherwise ask about changes
  // that have just been saved.
  Modified = false;
  if (NoteEdit != nullptr) NoteEdit->SetIsModified(false);
  if (auto* contacts = dynamic_cast<TRecordsSectionWindow*>(FDm.SectionForms[SectionContacts])) {
    // Selects the saved contact in the open contacts window and shows its details again, so that
    // the new values appear there.
    if (TBaseVirtualTree* list = contacts->ItemList()) FDm.SelectContactNode(list, ContactId);
    contacts->ShowRecordDetails(ContactId);
  }
  if (FDm.Settings.OverlayBirthdaysOnCalendar) FDm.LoadContactDatesIntoCalendar();
  if (FDm.LinkServices != nullptr)
    if (THomeWindow* home = FDm.LinkServices->HomeWindow()) home->PostMessage(WM_HOME_REFRESH);
  // Closing ends in the window being freed, so this has to stay the last step.
  Close();
}

// ---- opening ------------------------------------------------------------------------

bool OpenContactEditor(Tdm& Dm, const TEditorRequest& Request, const TPendingLink* Link) {
  // The application owns the form, and it frees itself when it closes, so the pointer is not kept.
  // A card in the request comes first, then an id to load, then an empty new contact.
  auto* form = new TContactEditorForm(Application, Dm);
  if (!Request.Caption.empty()) form->SetCaption(Request.Caption);
  if (Request.VCard != nullptr) {
    form->ContactId = -1;
    form->ImportVCard(*Request.VCard);
    form->Show();
    // Showing clears the mark; a card is a change still to be saved.
    form->Modified = true;
    return true;
  }
  form->ContactId = Request.Id;
  if (Request.Id >= 0) {
    // Still true: the request has been dealt with, and LoadContact has already closed the window.
    if (!form->LoadContact()) return true;
  } else {
    // Only a new contact takes the link request. It is kept in the form until AfterStore writes
    // the link, so cancelling the window leaves no link behind.
    if (Link != nullptr) form->LinkRequest = *Link;
    form->InitNewContact();
  }
  form->Show();
  return true;
}

namespace {

// Exists only so that both registrations run while the program starts. The comma expression makes
// the calls in turn and gives true.
const bool ContactEditorRegistered =
    (RegisterItemEditor(ekContact,
                        [](const TEditorRequest& Request) {
                          // The data module is looked up when an editor is asked for, as it need
                          // not exist yet when this is registered.
                          return dm != nullptr && OpenContactEditor(*dm, Request, nullptr);
                        }),
     RegisterLinkedItemEditor(leContact,
                              [](const TPendingLink& Link) {
                                if (dm == nullptr) return;
                                TEditorRequest request;
                                request.Kind = ekContact;
                                OpenContactEditor(*dm, request, &Link);
                              }),
     true);

}  // namespace
