/*
 * Builds the frame of a section window in code: a painted header over a body panel, four docks
 * with menu bar and toolbars, and a status bar. Most commands belong to the data module and are
 * looked up by name, while the window's own actions are attached directly. The header keeps no
 * texts of its own but reads section, user and mail status from dm each time it paints. dm may be
 * null, and the code here tests it before use. On closing, and again on destruction, the window
 * takes itself out of dm->SectionForms.
 */
#include "shell/BaseSubForm.h"

#include "controls/PlixControls.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Unicode.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"

namespace {

// The go-to-section commands of the "Go To Section" menu, and of the
// sections toolbar, in their orders.
constexpr const char* GoToMenuActions[] = {
    "actGoToHome",    "actGoToBookmarks", "actGoToCalendar",  "actGoToContacts", "actGoToNotes",
    "actGoToFinance", "actGoToJournal",   "actGoToMail",      "actGoToNoteboard", "actGoToPlanner",
    "actGoToReports", "actGoToResources", "actGoToTasks",     "actGoToPasswords"};
// Holds the same fourteen commands as GoToMenuActions in another order, so a section added to one
// list has to be added to the other by hand.
constexpr const char* SectionsToolbarActions[] = {
    "actGoToHome",    "actGoToCalendar", "actGoToContacts",  "actGoToFinance", "actGoToJournal",
    "actGoToBookmarks", "actGoToMail",   "actGoToNoteboard", "actGoToPlanner", "actGoToReports",
    "actGoToResources", "actGoToTasks",  "actGoToNotes",     "actGoToPasswords"};

// Lightens a colour by adding By to each channel, capped at 255: 0xC0C0C0 with 16 gives 0xD0D0D0,
// and 0xF0 would reach 256 and stops at 255. ColorToRGB comes first because a system colour holds
// an index, not channels. By must not be negative, since the sum is unsigned.
TColor HeaderShade(TColor Colour, Integer By) {
  const Cardinal c = ColorToRGB(Colour);
  auto up = [By](Cardinal v) { return std::min<Cardinal>(255, v + static_cast<Cardinal>(By)); };
  return static_cast<TColor>(up(c & 0xFF) | up((c >> 8) & 0xFF) << 8 | up((c >> 16) & 0xFF) << 16);
}

}  // namespace

// Maps a section number to its picture in the section image lists: 0 gives 2, 3 gives 7. A number
// outside 0 to 13 gives 0, which is also the picture of section 1. The limit 14 is written out in
// the test and has to grow with the table.
Integer SectionHeaderIcon(Integer Section) {
  static constexpr Integer Icons[] = {2, 0, 1, 7, 5, 3, 4, 6, 8, 9, 10, 11, 14, 13};
  return Section >= 0 && Section < 14 ? Icons[Section] : 0;
}

// Docks are made before the toolbars that are parented to them, and the body panel after the
// header it shares the frame with. The components are created with this form as their owner, which
// frees them.
TBaseSubForm::TBaseSubForm(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  SetClientWidth(900);
  SetClientHeight(600);
  // The header and the body share the room the docks leave.
  auto* frame = new TPanel(this);
  frame->SetParent(this);
  frame->SetAlign(alClient);
  frame->SetBevelOuter(bvNone);
  frame->SetCaption(WideString());
  frame->SetParentColor(true);
  PanelSectionHeader = new TPanel(this);
  PanelSectionHeader->SetName("PanelSectionHeader");
  PanelSectionHeader->SetParent(frame);
  PanelSectionHeader->SetAlign(alTop);
  PanelSectionHeader->SetHeight(22);
  PanelSectionHeader->SetBevelOuter(bvNone);
  PanelSectionHeader->SetCaption(WideString());
  pbSectionHeader = new TPaintBox(this);
  pbSectionHeader->SetName("pbSectionHeader");
  pbSectionHeader->SetParent(PanelSectionHeader);
  pbSectionHeader->SetAlign(alClient);
  pbSectionHeader->SetCursor(crHandPoint);
  pbSectionHeader->OnPaint = [this](TObject*) {
    PaintSectionHeader(pbSectionHeader->Canvas(), pbSectionHeader->Width(), pbSectionHeader->Height());
  };
  pbSectionHeader->OnMouseUp = [this](TObject*, TMouseButton Button, TShiftState, Integer X, Integer) {
    // The handler is set before BuildMenus creates smGoToSection, hence the test for null.
    if (Button != mbLeft || smGoToSection == nullptr) return;
    // The menu opens at the click's horizontal position but at the header's lower edge, wherever
    // in its height the click fell.
    const TPoint p = PanelSectionHeader->ClientToScreen(TPoint{X, PanelSectionHeader->Height()});
    // The popup only reports the item chosen, or null for none; the command runs through the Click
    // here.
    if (TTBCustomItem* chosen =
            TBPopupSubItems(smGoToSection, dm != nullptr ? dm->ImageListSectionsSmall : nullptr, Font(), p, TRect{}))
      chosen->Click();
  };

  DockTop = new TSpTBXDock(this);
  DockTop->SetParent(this);
  DockTop->SetPosition(dpTop);
  DockBottom = new TSpTBXDock(this);
  DockBottom->SetParent(this);
  DockBottom->SetPosition(dpBottom);
  DockLeft = new TSpTBXDock(this);
  DockLeft->SetParent(this);
  DockLeft->SetPosition(dpLeft);
  DockRight = new TSpTBXDock(this);
  DockRight->SetParent(this);
  DockRight->SetPosition(dpRight);
  // The actions come first, because BuildMenus attaches the window's own ones, such as actGenUndo,
  // to its items.
  BuildGenericActions();
  BuildMenus();
  BuildToolbars();

  tbStatusBar = new TSpTBXStatusBar(this);
  tbStatusBar->SetName("tbStatusBar");
  tbStatusBar->SetParent(this);
  tbStatusBar->SetAlign(alBottom);
  StatusBarCaptionItem = new TSpTBXRightAlignSpacerItem(this);
  tbStatusBar->Items()->Add(StatusBarCaptionItem);

  PanelBodyBack = new TPanel(this);
  PanelBodyBack->SetName("PanelBodyBack");
  PanelBodyBack->SetParent(frame);
  PanelBodyBack->SetAlign(alClient);
  PanelBodyBack->SetBevelOuter(bvNone);
  PanelBodyBack->SetCaption(WideString());
  // The status bar below the bottom dock: the control aligned last goes
  // nearest its edge.
  tbStatusBar->SetAlign(alNone);
  tbStatusBar->SetAlign(alBottom);
  BuildToolbarsMenu();
  // The VCL calls Loaded after reading a form from its resource; this one is built in code and
  // calls it itself, once the controls exist. During construction an override in a derived class
  // is not reached.
  Loaded();
}

// Covers a window destroyed without being closed, so that dm->SectionForms keeps no pointer to it.
// After a normal close the slot is already empty and the loop changes nothing.
TBaseSubForm::~TBaseSubForm() {
  if (dm != nullptr)
    for (TSectionWindow*& slot : dm->SectionForms)
      if (slot == this) slot = nullptr;
}

// Looks the action up by name at run time, so a misspelled name compiles and shows up as a
// disabled item. The lookup happens once: an item built while dm is null stays without its action.
// The caller must add the item to a menu or toolbar.
TTBCustomItem* TBaseSubForm::ActionItem(TComponent* Owner, const char* ActionName, const char16_t* Caption) {
  auto* item = new TSpTBXItem(Owner);
  item->SetCaption(Caption);
  TBasicAction* action = dm != nullptr ? dm->FindAction(UTF8Decode(ActionName)) : nullptr;
  if (action != nullptr)
    item->SetAction(action);
  else
    item->SetEnabled(false);
  return item;
}

void TBaseSubForm::BuildMenus() {
  tbMainMenu = new TSpTBXToolbar(this);
  tbMainMenu->SetName("tbMainMenu");
  tbMainMenu->SetMenuBar(true);
  tbMainMenu->SetParent(DockTop);
  tbMainMenu->SetDockRow(0);
  auto submenu = [this](TTBCustomItem* Parent, const char* Name, const char16_t* Caption) {
    auto* item = new TSpTBXSubmenuItem(this);
    item->SetName(Name);
    item->SetCaption(Caption);
    Parent->Add(item);
    return item;
  };
  auto separator = [this](TTBCustomItem* Parent) { Parent->Add(new TSpTBXSeparatorItem(this)); };
  smFile = submenu(tbMainMenu->Items(), "smFile", u"&File");
  smFile->Add(ActionItem(this, "actSignOut", u"Sign Out"));
  separator(smFile);
  smFile->Add(ActionItem(this, "actCreateDatabase", u"Create Database..."));
  smFile->Add(ActionItem(this, "actOpenDatabase", u"Open Database..."));
  smFile->Add(ActionItem(this, "actCloseDatabase", u"Close Current Database"));
  separator(smFile);
  smFile->Add(ActionItem(this, "actRepairDatabase", u"Repair Database..."));
  smFile->Add(ActionItem(this, "actCompactDatabase", u"Compact Database..."));
  smFile->Add(ActionItem(this, "actSetDatabasePassword", u"Set or Change Database Password"));
  separator(smFile);
  // This submenu serves twice: here under File, and as the popup of the section header.
  smGoToSection = submenu(smFile, "smGoToSection", u"Go To Section");
  for (const char* name : GoToMenuActions) smGoToSection->Add(ActionItem(this, name, u""));
  separator(smFile);
  // For actions held by this window; those of the data module go through ActionItem, which copes
  // with a name not found.
  auto own = [this](TBasicAction* Action) {
    auto* item = new TSpTBXItem(this);
    item->SetAction(Action);
    return item;
  };
  smFile->Add(own(actImportExport));
  smFile->Add(own(actPrintSettings));
  smFile->Add(ActionItem(this, "actBackupDatabase", u"Backup Database..."));
  separator(smFile);
  smFile->Add(own(actCloseWindow));
  smFile->Add(ActionItem(this, "actExitVx", u"Shutdown Vellumix"));

  smEdit = submenu(tbMainMenu->Items(), "smEdit", u"&Edit");
  smEdit->Add(own(actGenUndo));
  separator(smEdit);
  for (TAction* action : {actGenCut, actGenCopy, actGenPaste, actGenDelete}) smEdit->Add(own(action));
  separator(smEdit);
  for (TAction* action : {actCopyItemAsURL, actCopyItemAsNamedURL, actCreateDTShortCut}) smEdit->Add(own(action));
  // Refreshes the edit actions as the menu opens, so the items show the state of that moment.
  smEdit->OnPopup = [this](TObject*) { UpdateGenericActions(); };
  smView = submenu(tbMainMenu->Items(), "smView", u"&View");
  auto* themes = submenu(smView, "smSetTheme", u"Set Theme To");
  themes->SetEnabled(false);
  smTools = submenu(tbMainMenu->Items(), "smTools", u"&Tools");
  smTools->Add(ActionItem(this, "actSettings", u"Settings and Preferences"));
  smTools->OnPopup = [this](TObject*) { smToolsPopup(); };
  smHelp = submenu(tbMainMenu->Items(), "smHelp", u"&Help");
  smHelp->Add(ActionItem(this, "actHelp", u"Help..."));
  smHelp->Add(ActionItem(this, "actCheckForUpdates", u"Check For Updates"));
  smHelp->Add(ActionItem(this, "actCustomerSupport", u"Customer Support"));
  smHelp->Add(ActionItem(this, "actAbout", u"About Vellumix"));
}

void TBaseSubForm::BuildToolbars() {
  tbLogo = new TSpTBXToolbar(this);
  tbLogo->SetName("tbLogo");
  tbLogo->SetCaption(u"Helper Bar");
  tbLogo->SetParent(DockTop);
  // Shares row 0 with the menu bar; tbMain takes row 1 below them.
  tbLogo->SetDockRow(0);
  // Kept at the far end of its dock.
  tbLogo->SetDockPos(2000);
  tbLogo->SetDragHandleStyle(DHS_NONE);
  tbLogo->Items()->Add(ActionItem(this, "actDoNotDisturb", u"Do Not Disturb"));
  tbLogo->Items()->Add(ActionItem(this, "actSignOut", u"Sign Out"));

  tbMain = new TSpTBXToolbar(this);
  tbMain->SetName("tbMain");
  tbMain->SetCaption(u"Main Toolbar");
  tbMain->SetParent(DockTop);
  tbMain->SetDockRow(1);
  if (dm != nullptr) tbMain->SetImages(dm->ImageListSmall);
  // SeparatorBefore starts a new group. Four entries set it, which splits the bar into five
  // groups, the first being Create and Open Database.
  struct TMainItem {
    const char* Action;
    const char16_t* Caption;
    bool SeparatorBefore;
  };
  // clang-format off
  const TMainItem mainItems[] = {
      {"actCreateDatabase", u"Create Database...", false}, {"actOpenDatabase", u"Open Database...", false},
      {"actBackupDatabase", u"Backup Database...", true},
      {"actLaunchVxBrowser", u"vxBrowser", true}, {"actLaunchIconLibrary", u"Manage Icon Library", false},
      {"actLaunchFilesExplorer", u"Files Explorer", false}, {"actPasswordGenerator", u"Password Generator", false},
      {"actShowCalculator", u"Expression Calculator", false}, {"actLaunchScratchpad", u"Scratchpad", false},
      {"actLaunchQuerySearcher", u"Database Search", false}, {"actSettings", u"Settings and Preferences", false},
      {"actNewJotlet", u"Create New Jotlet", true}, {"actOpenJotlet", u"Reopen Jotlet", false},
      {"actAddNewAppointment", u"Add New Event", true}, {"actAddNewContact", u"Add New Contact", false},
      {"actAddNewJournal", u"Add New Journal Entry", false}, {"actAddNewNoteboard", u"Add New Noteboard", false},
      {"actAddNewNote", u"Add New Note", false}, {"actAddNewTask", u"Add New Task", false},
      {"actAddNewBookmark", u"Add New Bookmark", false}, {"actAddNewPassword", u"Add New Vault Item", false},
      {"actAddMail", u"Compose New Mail", false}, {"actStartCheckingMails", u"Check All Accounts", false}};
  // clang-format on
  for (const TMainItem& entry : mainItems) {
    if (entry.SeparatorBefore) tbMain->Items()->Add(new TSpTBXSeparatorItem(this));
    TTBCustomItem* item = ActionItem(this, entry.Action, entry.Caption);
    item->SetDisplayMode(nbdmImageAndText);
    tbMain->Items()->Add(item);
  }

  tbSections = new TSpTBXToolbar(this);
  tbSections->SetName("tbSections");
  tbSections->SetCaption(u"Sections Toolbar");
  tbSections->SetParent(DockBottom);
  // The toolbar takes the medium pictures, while the header and its popup use the small ones of
  // the same sections.
  if (dm != nullptr) tbSections->SetImages(dm->ImageListSectionsMedium);
  for (const char* name : SectionsToolbarActions) {
    TTBCustomItem* item = ActionItem(this, name, u"");
    item->SetDisplayMode(nbdmImageAndText);
    tbSections->Items()->Add(item);
  }
}

// Only section 0 has a title here: "HOME" without a database, otherwise the database's file name
// without its extension. Other sections give an empty text.
WideString TBaseSubForm::HeaderTitle() const {
  if (dm == nullptr) return WideString();
  if (dm->CurrentSection == 0) {
    if (!dm->DatabaseOpen()) return u"HOME";
    AnsiString name = ExtractFileName(UTF8Encode(dm->Settings.CurrentDatabaseFileName));
    // Cuts at the last dot only, so "Family.2.dat" gives "Family.2". A name that begins with its
    // only dot is kept whole. Cutting UTF-8 here splits no character, as the byte of a dot never
    // occurs inside a longer sequence.
    if (const size_t dot = name.rfind('.'); dot != AnsiString::npos && dot > 0) name.resize(dot);
    return UTF8Decode(name);
  }
  return WideString();
}

// Puts the user's caption before the date, as in "Anna   Today: " and the date. Without a sign-in,
// or for the caption "Administrator", the date stands alone. The format "dddddd" is the long date
// of the regional settings.
WideString TBaseSubForm::HeaderDateText(TDateTime Today) {
  const WideString date = UTF8Decode(FormatDateTime("dddddd", Today));
  if (dm == nullptr) return date;
  const TSignInState& user = dm->SignInState();
  if (!user.SignedIn || user.UserCaption == u"Administrator") return date;
  return user.UserCaption + u"   Today: " + date;
}

// Draws in layers: background and frame first, then texts and pictures with a clear brush so that
// they do not fill boxes behind themselves. The font has to be set before the mail text and date,
// whose places come from their measured widths.
void TBaseSubForm::PaintSectionHeader(TCanvas* Canvas, Integer Width, Integer Height) {
  const TRect all{0, 0, Width, Height};
  Canvas->Brush()->SetStyle(bsSolid);
  Canvas->Brush()->SetColor(HeaderShade(ThemeBtnFace, 16));
  Canvas->FillRect(all);
  Canvas->Brush()->SetColor(ThemeBtnShadow);
  Canvas->FrameRect(all);
  Canvas->Brush()->SetStyle(bsClear);
  Canvas->Font()->SetColor(ThemeBtnText);
  Canvas->Font()->SetName(MainThemeFontName);
  Canvas->Font()->SetSize(9);
  Canvas->Font()->SetStyle({});
  TCustomImageList* icons = dm != nullptr ? dm->ImageListSectionsSmall : nullptr;
  if (dm != nullptr && !dm->MailStatusText().empty()) {
    const WideString mail = dm->MailStatusText();
    // Centres the mail text, with its picture 20 to the left: in a width of 900 a text 200 wide
    // starts at 350 and the picture at 330.
    const Integer x = (Width - Canvas->TextWidth(mail)) / 2;
    Canvas->TextOut(x, 3, mail);
    if (icons != nullptr) icons->Draw(Canvas, x - 20, 3, 9);
  }
  const WideString date = HeaderDateText(Date());
  // Right-aligned with a margin of 12: a date 180 wide in a width of 900 starts at 708.
  const Integer dateLeft = Width - 12 - Canvas->TextWidth(date);
  Canvas->TextOut(dateLeft, 3, date);
  Canvas->TextOut(38, 3, HeaderTitle());
  const Integer section = dm != nullptr ? dm->CurrentSection : 0;
  if (icons != nullptr) icons->Draw(Canvas, 19, 3, SectionHeaderIcon(section));
  Canvas->Pen()->SetColor(ThemeBtnFace);
  // The brush is still clear, so only the outline is drawn, just left of the section picture at
  // 19.
  Canvas->RoundRect(3, 3, 19, 19, 4, 4);
}

// The form's own colours are set after RestyleForm, so they replace whatever it chose for these
// two. The header needs a repaint because it reads the theme colours only while painting.
void TBaseSubForm::ApplyTheme() {
  RestyleForm(this);
  SetColor(ThemeBtnFace);
  PanelBodyBack->SetColor(ThemeBtnFace);
  if (dm != nullptr) dm->ApplyThemeToForm(this);
  pbSectionHeader->Invalidate();
}

void TBaseSubForm::DoShow() {
  // Without an open database AwaitingSignIn keeps its earlier value.
  if (dm != nullptr && dm->DatabaseOpen()) AwaitingSignIn = !dm->SignInState().SignedIn;
  ApplyTheme();
  TWinMagnetForm::DoShow();
}

// The inherited call comes first, since a close handler may set caNone there and keep the window
// open. Any other action becomes caFree, so a closed section window is freed and not just hidden.
// The slot is cleared at once, so dm no longer finds a window that is about to go.
void TBaseSubForm::DoClose(TCloseAction& Action) {
  TWinMagnetForm::DoClose(Action);
  if (Action == caNone) return;
  Action = caFree;
  if (dm != nullptr)
    for (TSectionWindow*& slot : dm->SectionForms)
      if (slot == this) slot = nullptr;
}

// Unlike a close, this leaves the window in dm->SectionForms. DoShow does not enable it again, so
// whoever brings it back has to.
void TBaseSubForm::HideAndDisable() {
  Hide();
  SetEnabled(false);
}

void TBaseSubForm::RequestClose() { Close(); }

// Enough after a change of section, user or mail status, since the header fetches them anew when
// it paints.
void TBaseSubForm::RepaintSectionHeader() { pbSectionHeader->Invalidate(); }

// The form owns the action; Actions only lists it for UpdateActions. An empty Execute or Update
// leaves that event unset. The name must be unique among the form's components, as the VCL
// requires.
TAction* TBaseSubForm::NewAction(const char* Name, const char16_t* Caption, std::function<void()> Execute,
                                 std::function<void(TAction&)> Update) {
  auto* action = new TAction(this);
  action->SetName(Name);
  action->SetCaption(Caption);
  if (Execute) action->OnExecute = [Execute](TObject*) { Execute(); };
  if (Update) action->OnUpdate = [Update, action](TObject*) { Update(*action); };
  Actions.push_back(action);
  return action;
}

// Covers the actions made by NewAction, in the order they were made; those of the data module are
// not in this list. The VCL calls this when the program is idle, so the Update callbacks should be
// quick.
void TBaseSubForm::UpdateActions() {
  for (TAction* action : Actions) action->Update();
}
