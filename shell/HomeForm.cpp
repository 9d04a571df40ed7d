/*
 * Shows the home section: a header, a side column with a date navigator and an HTML page, and a
 * content area that holds an introduction, a sign-in panel or a grid of information panels. The
 * constructor creates actions, controls and menus and then loads the settings; RebuildPanels
 * afterwards decides from the connection and the sign-in state which content is visible. It is
 * reached by a message posted at the first show, and by refresh, date change, theme change and
 * sign-in. Panels are filled from queries by the Fill methods, and their lines carry links that
 * the data module executes. The grid does not exist before the first rebuild with an open
 * connection, and the data module pointer dm may be null, so most entry points test for both.
 */
#include "shell/HomeForm.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "controls/PlixControls.h"
#include "controls/PlixEdit.h"
#include "controls/PlixPngImageList.h"
#include "controls/PlixSplitter.h"
#include "controls/PlixWrappers.h"
#include "controls/plixContactGrid.h"
#include "controls/plixRegistry.h"
#include "controls/uluDynaMess.h"
#include "datamodule/Lookups.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/PrintPreviewHost.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_shell.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Fields.h"
#include "platform/db/Params.h"
#include "platform/desktop/SecretStore.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/gr32/Color32.h"
#include "platform/gr32/PaintBox32.h"
#include "platform/mysql/MysqlClient.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/scheduler/DateNavigator.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/HtmlView.h"
#include "platform/vcl/Jpeg.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/Resources.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WinApi.h"
#include "platform/win/Kernel.h"
#include "shell/HomePanelLines.h"
#include "shell/HomePanelSources.h"
#include "shell/HomeSidePage.h"
#include "shell/SectionForms.h"
#include "shell/SmallMain.h"

namespace fs = std::filesystem;
using namespace HomeLines;

// Set by the constructor and cleared by DoClose or the destructor, in both cases just when it
// still points to the form concerned, so an old form cannot wipe out the pointer to a newer one.
THomeForm* HomeForm = nullptr;

// The one set of hooks, created at first use, which makes it independent of the order in which
// static objects are initialised. Callers test a hook before they call it, since it may be empty.
THomeFormHooks& HomeFormHooks() {
  static THomeFormHooks hooks;
  return hooks;
}

namespace {

// The key under which the remembered sign-in password is kept in the
// desktop's secret store.
const AnsiString PasswordSecretKey = "Home/Password";

// One link of a home view, as the data module's link handler reads it.
class THomeViewLink : public TRichViewLinks {
public:
  explicit THomeViewLink(const WideString& Link) : FLink(UTF8Encode(Link)) {}
  bool IsMailView() override { return false; }
  // The item number is ignored because the object stands for a single link; the views pass item 0.
  AnsiString ItemTag(Integer) override { return FLink; }
  bool ItemIsText(Integer) override { return true; }
  bool ItemIsHyperlink(Integer) override { return true; }
  bool ItemIsUnicode(Integer) override { return true; }
  WideString ItemUnicodeText(Integer) override { return UTF8Decode(FLink); }
  AnsiString ItemAnsiText(Integer) override { return FLink; }
  bool ItemPicture(Integer, TRichViewPicture&) override { return false; }

private:
  AnsiString FLink;
};

WideString HtmlColor(TColor Color) {
  // ColorToRGB comes first because a TColor can name a system colour, which has no red, green and
  // blue parts of its own to print.
  const TColor c = ColorToRGB(Color);
  // Seven characters such as #ff8000 and the closing zero fill the buffer exactly.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
  return UTF8Decode(text);
}

bool FileExistsW(const WideString& Name) {
  std::error_code error;
  // With the error code overload a path that cannot be read gives false instead of an exception.
  return !Name.empty() && fs::is_regular_file(fs::path(UTF8Encode(Name)), error);
}


// A remembered value of the settings file, deciphered up to its zero padding.
WideString UnprotectedValue(const AnsiString& Stored) {
  // Without a data module there is no key to decipher with, and the caller gets the same empty
  // text as for a value that was never stored.
  if (Stored.empty() || dm == nullptr) return WideString();
  WideString value = dm->DecryptProtectedValue(Stored);
  // The text is cut at the first zero character, so abc followed by five zeros becomes abc. Left
  // in, the zeros would count as part of the user name or password.
  if (const std::size_t zero = value.find(u'\0'); zero != WideString::npos) value.resize(zero);
  return value;
}

// Adds the last line of an entry. A link keeps its target in Name, where HomeGridLaunchHyperLink
// looks first; plain text gets the ordinary text colour and no Name. Returns nullptr when AddLine
// gives no line.
TcgCellData* AddAddressLine(TcgCellObject* Panel, const WideString& Address) {
  const bool link = HomeAddressIsLink(Address);
  TcgCellData* line = AddLine(Panel, link ? 1 : 0, Address, link ? ThemeHyperlink : ThemeWindowText, 4);
  if (line == nullptr) return nullptr;
  if (link) line->Name = UTF8Encode(Address);
  line->Separator = true;
  return line;
}

// Lets ReadRow ask for columns that not each panel's statement returns.
bool HasField(TPlixDBQuery& Query, const AnsiString& Name) {
  TFields* fields = Query.GetFields();
  return fields != nullptr && fields->FindField(Name) != nullptr;
}

// Copies the current record of an open query into a plain row, so the Fill methods and
// HomePanelLink need not know the column names. Source.Code decides which columns are read; fields
// of the row that a code does not use keep their defaults.
THomePanelRow ReadRow(TPlixDBQuery& q, const THomePanelSource& Source, bool Flagged) {
  THomePanelRow row;
  row.Id = q.GetInteger("id");
  row.Flag = q.GetInteger(Source.FlagColumn);
  const Integer code = Source.Code;
  if (HasField(q, "FolderId")) row.Folder = q.GetInteger("FolderId");
  // The table of code 602 keeps its folder in a column named Folder, so this replaces whatever the
  // line above has read.
  if (code == 602) row.Folder = q.GetInteger("Folder");
  switch (code) {
    case 302:
    case 802:
    case 1400: row.Text = q.GetWideString("Subject"); break;
    case 602: row.Text = q.GetWideString("FileAs"); break;
    case 1102: row.Text = q.GetWideString("Title"); break;
    case 1502: row.Text = q.GetWideString("Caption"); break;
    case 1750:
      // Trim drops the joining space when the reference or the description is empty.
      row.Text = Trim(q.GetWideString("TransactionRef") + u" " + q.GetWideString("Description"));
      break;
    default: row.Text = q.GetWideString("Name"); break;
  }
  if (code == 1102) row.Address = q.GetWideString("URL");
  if (code == 1400) row.Address = q.GetWideString("RawSentFrom");
  if (code == 1502) {
    row.Address = q.GetWideString("Email");
    // The web address stands in just when there is no mail address, so an entry shows one address
    // line at most.
    if (row.Address.empty()) row.Address = q.GetWideString("URL");
  }
  // Flagged and recent lists go by different date columns. Code 1750 is the exception in the
  // recent list, where TransDate is used in place of the source's column.
  row.Date = q.GetDateTime(Flagged ? Source.FlaggedDate : (code == 1750 ? "TransDate" : Source.RecentDate));
  if (code == 102) row.LinkDate = q.GetDateTime("CreationDate");
  if (code == 802) {
    row.LinkDate = q.GetDateTime("StartDate");
    row.ResourceID = q.GetWideString("ResourceID");
  }
  if (code == 302) {
    // Tested first because the statement may lack this column; the row then keeps its default.
    if (HasField(q, "Done")) row.Done = q.GetBoolean("Done");
    row.FontColor = q.GetInteger("FontColor");
    row.BackColor = q.GetInteger("BackColor");
    row.ResourceID = q.GetWideString("ResourceID");
  }
  if (code == 1400) {
    row.MailType = q.GetInteger("MailType");
    row.HasReadMU = static_cast<Cardinal>(q.GetInteger("HasReadMU"));
    row.HasRepliedTo = q.GetBoolean("HasRepliedTo");
  }
  return row;
}

bool MessageRead(const THomePanelRow& Row) {
  const Cardinal mask = static_cast<Cardinal>(dm->SignInState().UserMailIndex + 1);
  return (Row.HasReadMU & mask) != 0;
}

// What one panel letter builds.
struct THomeLetter {
  char Letter;
  Integer Kind;  // 0 recent, 1 flagged, 2 Jotlets, 3 due and finance (HomeDuePanels.cpp)
  const char16_t* Caption;
  // The key for FindHomePanelSource, and also what ReadRow and the Fill methods branch on.
  Integer Code;
  const char* Table;
  // The right the user must hold to see the panel; 0 means that no right is asked for.
  Integer Right;
  // Whether the panel is left out when the configured number of last items lies outside 1 to 100.
  bool NeedsN;
};

// The order of the entries has no effect on the page, where panels follow the order of the letters
// in PanelBlocks. Letters are case sensitive: a and A are two different panels.
constexpr THomeLetter HomeLetters[] = {
    {'a', 3, u"", 0, "", 1, false},
    {'b', 3, u"", 0, "", 3, false},
    {'c', 0, u"Contacts", 602, "Contacts", 2, true},
    {'d', 1, u"Contacts", 602, "Contacts", 2, false},
    {'e', 0, u"Journals", 102, "Folders", 5, true},
    {'f', 1, u"Journals", 102, "Folders", 5, false},
    {'g', 0, u"Noteboards", 402, "Folders", 8, true},
    {'h', 1, u"Noteboards", 402, "Folders", 8, false},
    {'i', 0, u"Documents", 202, "Folders", 4, true},
    {'j', 1, u"Documents", 202, "Folders", 4, false},
    {'k', 0, u"Planners", 502, "Folders", 6, true},
    {'l', 1, u"Planners", 502, "Folders", 6, false},
    {'m', 0, u"Tasks", 302, "TaskEvents", 3, true},
    {'n', 1, u"Tasks", 302, "TaskEvents", 3, false},
    {'o', 0, u"Messages", 1400, "EmailList", 9, true},
    {'p', 1, u"Messages", 1400, "EmailList", 9, false},
    {'q', 0, u"Bookmarks", 1102, "Bookmarks", 7, true},
    {'r', 1, u"Bookmarks", 1102, "Bookmarks", 7, false},
    {'s', 1, u"Events", 802, "DayViewEvents", 1, false},
    {'u', 2, u"", 0, "", 0, true},
    {'v', 1, u"Resources", 1502, "Resources", 12, false},
    {'w', 0, u"Resources", 1502, "Resources", 12, true},
    {'A', 1, u"Finance Transactions", 1750, "FinanceTrans", 103, true},
    {'B', 1, u"SpreadSheets", 1740, "Folders", 103, false},
    {'C', 0, u"Finance Transactions", 1750, "FinanceTrans", 103, true},
    {'D', 0, u"SpreadSheets", 1740, "Folders", 103, false},
    {'E', 3, u"", 0, "", 103, false},
};

// Returns nullptr for a letter without an entry, and RebuildPanels then skips it, so a stored
// layout with unknown letters does no harm to the other panels.
const THomeLetter* FindLetter(char16_t Letter) {
  for (const THomeLetter& l : HomeLetters)
    if (static_cast<char16_t>(l.Letter) == Letter) return &l;
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation

THomeForm::THomeForm(TComponent* AOwner) : TBaseSubForm(AOwner) {
  SetName("HomeForm");
  Section = 0;
  SetCaption(u"Vellumix  - Home");
  HeaderImage = std::make_unique<TBitmap32>();
  // The menus come last because they attach the actions and hang themselves on the controls. The
  // actions can precede the controls, since their handlers touch controls when run and not when
  // created.
  BuildActions();
  BuildControls();
  BuildMenus();
  // With key preview the form sees a key before the focused control does, which FormKeyDown needs
  // for the shortcuts.
  SetKeyPreview(true);
  OnKeyDown = [this](TObject*, Word& Key, TShiftState Shift) { FormKeyDown(Key, Shift); };
  // Settings are saved while closing is being asked for, when the controls they are read from
  // still exist. Closing is not refused.
  OnCloseQuery = [this](TObject*, bool& CanClose) {
    CanClose = true;
    SaveSettings();
  };
  // Must follow BuildControls, because the stored values are written straight into the controls.
  LoadSettings();
  HomeForm = this;
}

THomeForm::~THomeForm() {
  if (HomeForm == this) HomeForm = nullptr;
}

// Creates the controls with the form as owner, so the form frees them and the members are plain
// pointers. Parents are created before their children, and the handlers capture this, which stays
// valid as the controls do not outlive the form.
void THomeForm::BuildControls() {
  PanelHomeBack = new TplixPanel(this);
  PanelHomeBack->SetName("PanelHomeBack");
  PanelHomeBack->SetParent(PanelBodyBack);
  PanelHomeBack->SetAlign(alClient);
  PanelHomeBack->SetBevelOuter(bvNone);
  PanelHomeBack->SetCaption(WideString());

  pbHomeHead = new TPaintBox32(this);
  pbHomeHead->SetName("pbHomeHead");
  pbHomeHead->SetParent(PanelHomeBack);
  pbHomeHead->SetAlign(alTop);
  pbHomeHead->SetHeight(80);
  pbHomeHead->OnPaintBuffer = [this](TObject* Sender) { pbHomeHeadPaintBuffer(Sender); };
  pbHomeHead->OnResize = [this](TObject*) { LayoutHeaderLabels(); };

  // The labels size themselves to their captions; LayoutHeaderLabels relies on that when it places
  // them from the right edge.
  auto headerLabel = [this](const char* Name, const char16_t* Caption) {
    auto* label = new TplixLabel(this);
    label->SetName(Name);
    label->SetParent(pbHomeHead);
    label->SetAutoSize(true);
    label->SetTransparent(true);
    label->SetCaption(Caption);
    label->Font()->SetColor(RGB(234, 234, 238));
    return label;
  };
  LabelDBName = headerLabel("LabelDBName", u"");
  LabelDBName->Font()->SetSize(14);
  Label9 = headerLabel("Label9", u"");
  Label1 = headerLabel("Label1", u"Refresh");
  Label3 = headerLabel("Label3", u"Change Theme");
  Label8 = headerLabel("Label8", u"Customize Home Page");
  Label7 = headerLabel("Label7", u"Change Settings");
  for (TplixLabel* link : {Label1, Label3, Label8, Label7}) {
    link->SetCursor(crHandPoint);
    link->Font()->SetColor(RGB(192, 192, 192));
  }
  Label1->OnClick = [this](TObject*) { actRefresh->Execute(); };
  Label3->OnClick = [this](TObject*) { RunLink("vxsys://theme"); };
  Label7->OnClick = [this](TObject*) { RunLink("vxsys://Settings"); };
  Label8->OnClick = [this](TObject*) { RunLink("vxsys://CustomizeHomePage"); };
  lblStarterHelp = headerLabel("lblStarterHelp", u"New to Vellumix? Click here to read Getting Started.");
  lblStarterHelp->SetAutoSize(false);
  lblStarterHelp->SetWordWrap(true);
  lblStarterHelp->SetBounds(12, 8, 300, 40);
  lblStarterHelp->SetCursor(crHandPoint);
  lblStarterHelp->Font()->SetColor(RGB(218, 214, 131));
  lblStarterHelp->SetVisible(false);
  lblStarterHelp->OnClick = [](TObject*) {
    if (dm != nullptr) dm->ShowHelpTopic("Getting Started");
  };

  PanelLeftSide = new TplixPanel(this);
  PanelLeftSide->SetName("PanelLeftSide");
  PanelLeftSide->SetParent(PanelHomeBack);
  PanelLeftSide->SetAlign(alLeft);
  PanelLeftSide->SetWidth(255);
  PanelLeftSide->SetBevelOuter(bvNone);
  PanelLeftSide->SetCaption(WideString());

  SplitterHomeLeft = new TPlixSplitter(this);
  SplitterHomeLeft->SetName("SplitterHomeLeft");
  SplitterHomeLeft->SetParent(PanelHomeBack);
  SplitterHomeLeft->SetAlign(alLeft);
  // Controls aligned to the same side are ordered by their position, so the splitter starts one
  // pixel right of the panel, at 256 for the width of 255. Further left it could end up on the
  // wrong side of the panel.
  SplitterHomeLeft->SetLeft(PanelLeftSide->Width() + 1);
  SplitterHomeLeft->SetMinSize(50);
  SplitterHomeLeft->SetShrinkButton(false);

  HomeDateNavigator = new TDateNavigator(this);
  HomeDateNavigator->SetName("HomeDateNavigator");
  HomeDateNavigator->SetParent(PanelLeftSide);
  HomeDateNavigator->SetAlign(alTop);
  // The same rule as in SetUpDateNavigator, font size times 18, here 216 for size 12; that method
  // later applies the configured size.
  HomeDateNavigator->SetHeight(12 * 18);
  HomeDateNavigator->Font()->SetSize(12);
  HomeDateNavigator->OnSelectionChanged = [this](TObject* Sender) { HomeDateNavigatorSelectionChanged(Sender); };
  HomeDateNavigator->OnDblClick = [this](TObject*) { RunLink(CalendarDateLink()); };
  HomeDateNavigator->OnCustomDrawBackground = [](TObject*, TCanvas* C, const TRect& R, bool& Done) {
    C->Pen()->SetColor(clBlack);
    C->Brush()->SetColor(ThemeBaseColor);
    C->FillRect(R);
    Done = true;
  };
  HomeDateNavigator->OnCustomDrawContent = [](TObject*, TCanvas* C, const TRect& R, bool& Done) {
    C->Brush()->SetColor(ThemeBaseColor);
    C->FillRect(R);
    Done = true;
  };
  HomeDateNavigator->OnCustomDrawDayCaption = [](TObject*, TCanvas* C, const TRect& R, Integer, bool&) {
    C->Brush()->SetColor(ThemeBaseColor);
    C->FillRect(R);
    C->Font()->SetColor(ThemeWindowTextSoft);
  };
  HomeDateNavigator->OnCustomDrawDayNumber = [](TObject*, TCanvas* C, const TRect& R, TDateTime, bool Selected,
                                                bool&) {
    // Three cases: a selected day gets the highlight colours, a day the navigator has already set
    // to grey gets the soft text colour, any other the normal one. The test reads the colour the
    // canvas arrives with, so nothing may change the font before it.
    C->Brush()->SetColor(Selected ? ThemeHighlight : ThemeBaseColor);
    C->FillRect(R);
    if (Selected) C->Font()->SetColor(ThemeHighlightText);
    else if (C->Font()->Color() != clGrayText) C->Font()->SetColor(ThemeWindowText);
    else C->Font()->SetColor(ThemeWindowTextSoft);
  };
  HomeDateNavigator->OnCustomDrawHeader = [](TObject*, TCanvas* C, const TRect& R, bool&) {
    C->Pen()->SetStyle(psClear);
    C->Brush()->SetColor(ThemeBaseColor);
    C->FillRect(R);
    C->Font()->SetColor(ThemeWindowTextSoft);
    C->Pen()->SetStyle(psSolid);
  };

  rveHome = new THtmlView(this);
  rveHome->SetName("rveHome");
  rveHome->SetParent(PanelLeftSide);
  rveHome->SetAlign(alClient);

  PanelContent = new TplixPanel(this);
  PanelContent->SetName("PanelContent");
  PanelContent->SetParent(PanelHomeBack);
  PanelContent->SetAlign(alClient);
  PanelContent->SetBevelOuter(bvNone);
  PanelContent->SetCaption(WideString());

  rveIntro = new THtmlView(this);
  rveIntro->SetName("rveIntro");
  rveIntro->SetParent(PanelContent);
  rveIntro->SetAlign(alClient);

  // Both views share one set of handlers. Their popup menu is filled in by BuildMenus, as pmHome
  // does not exist yet.
  for (THtmlView* view : {rveHome, rveIntro}) {
    view->SetPopupMenu(nullptr);
    view->OnLinkClick = [](TObject*, const WideString& Link) {
      if (dm == nullptr) return;
      // The link object lives on the stack, just long enough for this call.
      THomeViewLink item(Link);
      dm->rveHomeJump(&item, 0);
    };
    view->OnImageRequired = [this](TObject*, const WideString& Source, Integer W, Integer H, TBitmap& Picture) {
      rvhiHomeImageRequired2(Source, W, H, Picture);
      // True in every case, because rvhiHomeImageRequired2 draws a placeholder when it cannot load
      // the picture.
      return true;
    };
    // The view is captured by value, as the loop variable is gone by the time the mouse moves.
    // With nothing under the pointer the hint is switched off, so no stale text stays up.
    view->OnMouseMove = [this, view](TObject*, TShiftState, Integer X, Integer Y) {
      const WideString hint = HomeViewHint(view, X, Y);
      view->SetShowHint(!hint.empty());
      view->SetHint(hint);
    };
  }

  // Shares the client area of PanelContent with rveIntro and, later, PanelGrid. RebuildPanels
  // shows one of them by hiding the others.
  SectionAccessPanel = new TplixPanel(this);
  SectionAccessPanel->SetName("SectionAccessPanel");
  SectionAccessPanel->SetParent(PanelContent);
  SectionAccessPanel->SetAlign(alClient);
  SectionAccessPanel->SetBevelOuter(bvNone);
  SectionAccessPanel->SetCaption(WideString());
  SectionAccessPanel->SetVisible(false);
  auto sapText = [this](const char* Name, const char16_t* Caption, Integer X, Integer Y, Integer W) {
    auto* label = new TplixLabel(this);
    label->SetName(Name);
    label->SetParent(SectionAccessPanel);
    label->SetAutoSize(false);
    label->SetWordWrap(true);
    label->SetBounds(X, Y, W, 20);
    label->SetCaption(Caption);
    return label;
  };
  sapLabel1 = sapText("sapLabel1", u"Sign In", 40, 30, 400);
  sapLabel1->Font()->SetSize(16);
  sapLabel1->SetHeight(30);
  sapLabel2 = sapText("sapLabel2",
                      u"This database requires you to sign in with your user name and password that has been "
                      u"assigned to you.",
                      40, 66, 420);
  sapLabel2->SetHeight(36);
  sapLabel3 = sapText("sapLabel3", u"User name:", 40, 118, 100);
  sapLabel4 = sapText("sapLabel4", u"Password:", 40, 150, 100);
  sapUserName = new TplixEdit(this);
  sapUserName->SetName("sapUserName");
  sapUserName->SetParent(SectionAccessPanel);
  sapUserName->SetBounds(150, 114, 220, 22);
  sapPassword = new TplixEdit(this);
  sapPassword->SetName("sapPassword");
  sapPassword->SetParent(SectionAccessPanel);
  sapPassword->SetBounds(150, 146, 220, 22);
  sapPassword->SetPasswordChar(u'*');
  // Return in either box signs in; the handler tells it by the key and not by the box.
  for (TplixEdit* edit : {sapUserName, sapPassword})
    edit->OnKeyUp = [this](TObject* Sender, Word& Key, TShiftState) { sapUserNameKeyUp(Sender, Key); };
  cbRememberUsername = new TplixCheckBox(this);
  cbRememberUsername->SetName("cbRememberUsername");
  cbRememberUsername->SetParent(SectionAccessPanel);
  cbRememberUsername->SetBounds(150, 178, 220, 20);
  cbRememberUsername->SetCaption(u"Remember User name");
  cbRememberPassword = new TplixCheckBox(this);
  cbRememberPassword->SetName("cbRememberPassword");
  cbRememberPassword->SetParent(SectionAccessPanel);
  cbRememberPassword->SetBounds(150, 202, 220, 20);
  cbRememberPassword->SetCaption(u"Remember Password");
  sapOK = new TplixButton(this);
  sapOK->SetName("sapOK");
  sapOK->SetParent(SectionAccessPanel);
  sapOK->SetBounds(295, 234, 75, 25);
  sapOK->SetCaption(u"&OK");
  sapOK->OnClick = [this](TObject* Sender) { sapOKClick(Sender); };

  // The section header belongs to the base form; just its mouse handling is added here.
  pbSectionHeader->OnMouseUp = [this](TObject*, TMouseButton Button, TShiftState, Integer X, Integer) {
    pbSectionHeaderMouseUp(Button, X);
  };
}

// Creates the actions behind the menus and shortcuts. An action with an Update function has its
// state recomputed by UpdateHomeActions when a menu opens and by FormKeyDown before a shortcut
// runs; one without it stays enabled.
void THomeForm::BuildActions() {
  alHome = new TActionList(this);
  alHome->SetName("alHome");
  // Run and Update are copied into the handlers, so the local lambdas passed here may capture
  // other local lambdas by value but must not capture locals by reference.
  auto action = [this](const char* Name, const char16_t* Caption, TShortCut Shortcut, std::function<void()> Run,
                       std::function<void(TAction*)> Update = nullptr) {
    auto* a = new TAction(this);
    a->SetName(Name);
    a->SetCaption(Caption);
    a->SetShortCut(Shortcut);
    a->SetActionList(alHome);
    a->OnExecute = [Run](TObject*) { Run(); };
    if (Update) a->OnUpdate = [a, Update](TObject*) { Update(a); };
    return a;
  };
  const auto databaseOpen = [] { return dm != nullptr && dm->DatabaseOpen(); };
  // VK_F1 + 4 is F5, as the function keys have consecutive codes. Before a grid exists there are
  // no panels to refresh, and just the side page is built again.
  actRefresh = action("actRefresh", u"Refresh", static_cast<TShortCut>(VK_F1 + 4), [this] {
    if (PanelGrid != nullptr) RebuildPanels();
    else BuildHomePage();
  });
  actShowHeader = action("actShowHeader", u"Show Home Page Header", 0, [this] {
    pbHomeHead->SetVisible(!pbHomeHead->Visible());
  }, [this](TAction* a) { a->SetChecked(pbHomeHead->Visible()); });
  actShowLeftPanel = action("actShowLeftPanel", u"Show Image and Quote of the Day Panel", 0, [this] {
    SplitterHomeLeft->SetCollapsed(!SplitterHomeLeft->Collapsed());
  }, [this](TAction* a) { a->SetChecked(!SplitterHomeLeft->Collapsed()); });
  actIncreaseVerticalSplitter = action("actIncreaseVerticalSplitter", u"Increase Vertical Splitter Width",
                                       ShortCut(VK_RIGHT, scCtrl | scAlt), [this] { ChangeSplitterWidth(8); });
  actReduceVerticalSplitter = action("actReduceVerticalSplitter", u"Reduce Vertical Splitter Width",
                                     ShortCut(VK_LEFT, scCtrl | scAlt), [this] { ChangeSplitterWidth(-8); });
  // Tests the connection before the grid, and captures databaseOpen by value so that it can
  // outlive this method.
  const auto gridShown = [this, databaseOpen] { return databaseOpen() && GridUsable(); };
  actExpandAll = action("actExpandAll", u"Expand All Information Panels", ShortCut(VK_DOWN, scCtrl),
                        [this] { SetPanelsRolledUp(false); }, [gridShown](TAction* a) { a->SetEnabled(gridShown()); });
  actCollapseAll = action("actCollapseAll", u"Collapse All Information Panels", ShortCut(VK_UP, scCtrl),
                          [this] { SetPanelsRolledUp(true); },
                          [gridShown](TAction* a) { a->SetEnabled(gridShown()); });
  actTogglePanelRollup = action("actTogglePanelRollup", u"Expand or Collapse Information Panel", 0,
                                [this] { TogglePanelRollup(); }, [this, gridShown](TAction* a) {
                                  // The order matters: gridShown is false while PanelGrid is null,
                                  // which keeps FocusedCell from being called on a null pointer.
                                  const bool enabled = gridShown() && PanelGrid->FocusedCell() != nullptr;
                                  a->SetEnabled(enabled);
                                  a->SetVisible(enabled);
                                });
  const auto printable = [this, databaseOpen](TAction* a) { a->SetEnabled(databaseOpen() && PanelGrid != nullptr); };
  actPrintPreview = action("actPrintPreview", u"Print Preview Home Page Summary...",
                           ShortCut('P', scCtrl | scShift), [this] { PrintHomeSummary(true); }, printable);
  actPrintHome = action("actPrintHome", u"Print Home Page Summary...", ShortCut('P', scCtrl),
                        [this] { PrintHomeSummary(false); }, printable);
  actCustomizeHomePage = action("actCustomizeHomePage", u"Customize Home Page...", 0, [] {
    if (dm != nullptr) dm->CustomizeHomePage();
  }, [databaseOpen](TAction* a) { a->SetVisible(databaseOpen()); });
  actReplaceSideImage = action("actReplaceSideImage", u"Replace Home Page Side Image With...", 0, [this] {
    WideString file;
    // Stops when there is no hook, when the dialog is cancelled or when there is no data module,
    // in that order; the stored picture is then left as it was.
    if (!HomeFormHooks().ChoosePicture || !HomeFormHooks().ChoosePicture(file) || dm == nullptr) return;
    dm->DatabaseState.CustomHomePageImage = file;
    BuildHomePage();
  }, [databaseOpen](TAction* a) { a->SetVisible(databaseOpen()); });
  actReplaceBackgroundImage = action("actReplaceBackgroundImage", u"Replace Home Page Background Image With...", 0,
                                     [this] { ReplaceBackgroundImage(); });

  // The date navigator's commands: rights of the rights catalogue.
  const auto dated = [this, databaseOpen](Integer Right) {
    return databaseOpen() && PanelGrid != nullptr && dm->SignInState().HasRight(Right);
  };
  actGoToCalendarSectionDate = action("actGoToCalendarSectionDate", u"Go To Calendar", 0,
                                      [this] { RunLink(CalendarDateLink()); },
                                      [dated](TAction* a) { a->SetEnabled(dated(1)); });
  actAddEventFromDate = action("actAddEventFromDate", u"New Event...", 0, [this] {
    // The calendar is opened on the navigator's date first, so that the add action then works in
    // that section and on that day.
    RunLink(CalendarDateLink());
    if (TBasicAction* add = dm->FindAction(u"actAddNewAppointment")) add->Execute();
  }, [dated](TAction* a) { a->SetEnabled(dated(1) && dated(31)); });
  actAddJournalFromDate = action("actAddJournalFromDate", u"New Journal...", 0, [this] {
    RunLink(JournalDateLink());
    // Following the link may fail to open the journal section, for instance when dm refuses it;
    // without its form no entry is added.
    if (dm->SectionForms[lsJournal] != nullptr && HomeFormHooks().AddJournalEntry) HomeFormHooks().AddJournalEntry();
  }, [dated](TAction* a) { a->SetEnabled(dated(5)); });
  // Tests connection and right again, because this function does not rely on the enabled state of
  // the action that calls it. A date of 0 is passed for the one the command does not set.
  auto newTask = [databaseOpen](TDateTime Start, TDateTime Due) {
    if (!databaseOpen() || !dm->SignInState().HasRight(28)) return;
    if (HomeFormHooks().NewTask) HomeFormHooks().NewTask(Start, Due);
  };
  actAddTaskFromDate = action("actAddTaskFromDate", u"New Task...", 0, [newTask] { newTask(0, 0); },
                              [dated](TAction* a) { a->SetEnabled(dated(28)); });
  actAddTaskFromDateSD = action("actAddTaskFromDateSD", u"New Task that Starts on ", 0,
                                [this, newTask] { newTask(HomeDateNavigator->Date(), 0); },
                                [dated](TAction* a) { a->SetEnabled(dated(28)); });
  actAddTaskFromDateDD = action("actAddTaskFromDateDD", u"New Task Due on", 0,
                                [this, newTask] { newTask(0, HomeDateNavigator->Date()); },
                                [dated](TAction* a) { a->SetEnabled(dated(28)); });
}

void THomeForm::BuildMenus() {
  // Adds an item with an action, which supplies caption and state, or with a plain caption; the
  // caption - makes a separator line.
  auto item = [this](TMenu* Menu, TBasicAction* Action, const char16_t* Caption = nullptr) {
    auto* i = new TMenuItem(this);
    if (Action != nullptr) i->SetAction(Action);
    else i->SetCaption(Caption);
    Menu->Items()->Add(i);
    return i;
  };
  pmHome = new TPopupMenu(this);
  pmHome->SetName("pmHome");
  // Each nullptr in the list becomes a separator, since item then falls back to the caption passed
  // with it. The last one divides the commands from Cancel.
  for (TBasicAction* a : std::initializer_list<TBasicAction*>{actTogglePanelRollup, nullptr, actExpandAll,
                                                              actCollapseAll, actIncreaseVerticalSplitter,
                                                              actReduceVerticalSplitter, nullptr, actRefresh, nullptr,
                                                              actPrintPreview, actPrintHome, nullptr, actShowHeader,
                                                              actShowLeftPanel, nullptr, actReplaceSideImage,
                                                              actReplaceBackgroundImage, nullptr,
                                                              actCustomizeHomePage, nullptr})
    item(pmHome, a, u"-");
  item(pmHome, nullptr, u"Cancel");
  // The states depend on the connection, the rights and the focused panel, all of which can change
  // between two openings of the menu.
  pmHome->OnPopup = [this](TObject*) { UpdateHomeActions(); };
  pbHomeHead->SetPopupMenu(pmHome);
  rveHome->SetPopupMenu(pmHome);
  rveIntro->SetPopupMenu(pmHome);

  pmDateNav = new TPopupMenu(this);
  pmDateNav->SetName("pmDateNav");
  // The default item does the same as a double click on the navigator.
  item(pmDateNav, actGoToCalendarSectionDate)->SetDefault(true);
  item(pmDateNav, nullptr, u"-");
  item(pmDateNav, actAddEventFromDate);
  item(pmDateNav, actAddJournalFromDate);
  item(pmDateNav, actAddTaskFromDate);
  item(pmDateNav, actAddTaskFromDateSD);
  item(pmDateNav, actAddTaskFromDateDD);
  item(pmDateNav, nullptr, u"-");
  item(pmDateNav, nullptr, u"Cancel");
  pmDateNav->OnPopup = [this](TObject* Sender) { pmDateNavPopup(Sender); };
  HomeDateNavigator->SetPopupMenu(pmDateNav);

  // The frame's menus: View and Edit get the home page's own items.
  auto frameItem = [this](TTBCustomItem* Menu, TAction* Action) {
    auto* i = new TSpTBXItem(this);
    i->SetAction(Action);
    Menu->Add(i);
  };
  frameItem(smView, actShowHeader);
  frameItem(smView, actReplaceSideImage);
  frameItem(smView, actShowLeftPanel);
  frameItem(smView, actExpandAll);
  frameItem(smView, actCollapseAll);
  frameItem(smEdit, actCustomizeHomePage);
}

void THomeForm::UpdateHomeActions() {
  for (Integer i = 0; i < alHome->ActionCount(); ++i) alHome->Actions(i)->Update();
}

void THomeForm::FormKeyDown(Word& Key, TShiftState Shift) {
  // The modifiers are part of the shortcut, so Ctrl+P and Ctrl+Shift+P find different actions.
  const TShortCut pressed = ShortCutOfKey(Key, Shift.Contains(ssShift), Shift.Contains(ssCtrl), Shift.Contains(ssAlt));
  TCustomAction* action = alHome->FindShortCut(pressed);
  if (action == nullptr) return;
  // The state may date from the last time a menu was open, so it is computed afresh before it is
  // tested.
  action->Update();
  if (!action->Enabled() || !action->Visible()) return;
  // Clearing the key keeps the focused control from handling it as well. A key whose action is
  // disabled or hidden is left as it is and goes on to that control.
  Key = 0;
  action->Execute();
}

// Common way for labels, actions and the navigator to follow a program link; without a data module
// or with an empty link it does nothing.
void THomeForm::RunLink(const AnsiString& Link) {
  if (dm != nullptr && !Link.empty()) dm->ExecuteLinkURL(Link, 1001);
}

// A grid that has been created stays in place, hidden, after a disconnect or while the sign-in
// panel is up, so the pointer alone does not tell whether panels can be used.
bool THomeForm::GridUsable() const { return PanelGrid != nullptr && PanelGrid->Visible(); }

// ---------------------------------------------------------------------------
// Showing, closing, messages

void THomeForm::DoShow() {
  if (!FShownOnce) {
    FShownOnce = true;
    TBaseSubForm::DoShow();
    // Posted and not called directly, so the window can finish showing before the queries of the
    // panels run. WndProc turns the message into a rebuild.
    PostMessage(WM_HOME_REFRESH);
    return;
  }
  // Every later entry into the home section: the panels take the focus and
  // are refreshed when the setting asks for it; without panels the sign-in
  // name takes it.
  if (PanelGrid != nullptr) {
    // CanFocus guards SetFocus, because the grid may exist but be hidden behind the sign-in panel.
    if (PanelGrid->CanFocus()) PanelGrid->SetFocus();
    if (dm != nullptr && dm->Settings.AlwaysRefreshHomePageOnEntry) actRefresh->Execute();
  } else if (sapUserName->CanFocus()) {
    sapUserName->SetFocus();
  }
}

void THomeForm::DoClose(TCloseAction& Action) {
  TBaseSubForm::DoClose(Action);
  Action = caFree;
  // Cleared here and not just in the destructor, so that nobody picks up a form that is already
  // closing.
  if (HomeForm == this) HomeForm = nullptr;
}

void THomeForm::WndProc(TMessage& Message) {
  if (Message.Msg == WM_HOME_REFRESH) {
    // Handled completely here; the message is private to this form and is not passed to the base
    // class.
    RebuildPanels();
    return;
  }
  TBaseSubForm::WndProc(Message);
}

// The member hides the system function of the same name, hence the leading colons. It returns
// before the message is handled.
void THomeForm::PostMessage(Cardinal Msg) { ::PostMessage(Handle(), Msg, 0, 0); }

void THomeForm::RepaintSectionHeader() { TBaseSubForm::RepaintSectionHeader(); }

void THomeForm::HideSectionAccessPanel() { SectionAccessPanel->SetVisible(false); }

void THomeForm::ShowSectionAccessPanel() {
  // The panel must be visible before the focus is set, since a control on a hidden panel cannot
  // take it.
  SectionAccessPanel->SetVisible(true);
  SectionAccessPanel->BringToFront();
  if (sapUserName->CanFocus()) sapUserName->SetFocus();
}

// ---------------------------------------------------------------------------
// Settings

void THomeForm::LoadSettings() {
  if (dm == nullptr) return;
  TplixRegistry store(dm->Folders().SettingsFileName());
  // The key is not created when it is missing; on a first start the values given in BuildControls
  // stay in force.
  if (!store.OpenKey("Home", false)) return;
  auto readBool = [&](const char* Name, bool Default) {
    return store.ValueExists(Name) ? store.ReadBool(Name) : Default;
  };
  // Position and size matter just for a window that stands alone. Inside the main window the
  // parent decides them, and SaveSettings applies the same test.
  if (BorderStyle() != bsNone && Parent() == nullptr) {
    const bool maximized = readBool("Maximized", false);
    if (!maximized) {
      if (store.ValueExists("Top")) SetTop(store.ReadInteger("Top"));
      if (store.ValueExists("Left")) SetLeft(store.ReadInteger("Left"));
    }
    if (store.ValueExists("Width")) SetWidth(store.ReadInteger("Width"));
    if (store.ValueExists("Height")) SetHeight(store.ReadInteger("Height"));
  }
  PanelSectionHeader->SetVisible(readBool("PanelSectionHeader.visible", true));
  pbHomeHead->SetVisible(readBool("pbHomeHead.visible", true));
  const Integer width = store.ValueExists("HomeLeft.width") ? store.ReadInteger("HomeLeft.width") : 255;
  if (readBool("SplitterHomeLeft.shrunken", false)) {
    // A collapsed panel gets its width as the size to restore, so that expanding it later brings
    // back the stored width and not the default.
    SplitterHomeLeft->SetRestoreSize(width);
    SplitterHomeLeft->SetCollapsed(true);
  } else {
    PanelLeftSide->SetWidth(width);
  }
  if (store.ValueExists("lblStarterHelp.tag")) lblStarterHelp->SetTag(store.ReadInteger("lblStarterHelp.tag"));
  cbRememberUsername->SetChecked(readBool("RememberUsername", false));
  cbRememberPassword->SetChecked(readBool("RememberPassword", false));
  // The check boxes are read before this line because they decide whether the stored name is used.
  if (cbRememberUsername->Checked() && store.ValueExists("UserName"))
    sapUserName->SetText(UnprotectedValue(store.ReadString("UserName")));
  // An older file kept the password itself (protected by the program's
  // built-in key); it moves to the secret store and the value is emptied.
  const AnsiString oldPassword = store.ValueExists("Password") ? store.ReadString("Password") : AnsiString();
  TSecretStore& secrets = SecretStore();
  // The value in the file is emptied even when no secret store is available; the password must
  // then be typed again.
  if (!oldPassword.empty()) {
    if (secrets.Available()) secrets.Store(PasswordSecretKey, UnprotectedValue(oldPassword));
    store.WriteString("Password", AnsiString());
  }
  cbRememberPassword->SetEnabled(secrets.Available());
  // Comes after the box was set from the file: without a store the choice cannot be honoured, so
  // the box is both cleared and disabled.
  if (!secrets.Available()) cbRememberPassword->SetChecked(false);
  WideString password;
  // The box can be checked while the store holds no entry; the password field then stays empty.
  if (cbRememberPassword->Checked() && secrets.Lookup(PasswordSecretKey, password)) sapPassword->SetText(password);
}

// Writes what LoadSettings reads. It runs from the close query, and so possibly more than once if
// closing is asked for again, which is harmless because each value is simply overwritten.
void THomeForm::SaveSettings() {
  if (dm == nullptr) return;
  TplixRegistry store(dm->Folders().SettingsFileName());
  if (!store.OpenKey("Home", true)) return;
  if (BorderStyle() != bsNone && Parent() == nullptr) {
    store.WriteBool("Maximized", WindowState() == wsMaximized);
    // A maximized window would report the size of the screen, so the last normal position and size
    // are left in the file.
    if (WindowState() != wsMaximized) {
      store.WriteInteger("Top", Top());
      store.WriteInteger("Left", Left());
      store.WriteInteger("Width", Width());
      store.WriteInteger("Height", Height());
    }
  }
  store.WriteBool("PanelSectionHeader.visible", PanelSectionHeader->Visible());
  store.WriteBool("StatusBar.visible", true);
  store.WriteBool("pbHomeHead.visible", pbHomeHead->Visible());
  store.WriteBool("SplitterHomeLeft.shrunken", SplitterHomeLeft->Collapsed());
  // While collapsed the panel has no useful width. The one stored earlier stays and serves as the
  // size to restore at the next start.
  if (!SplitterHomeLeft->Collapsed()) store.WriteInteger("HomeLeft.width", PanelLeftSide->Width());
  store.WriteInteger("lblStarterHelp.tag", static_cast<Integer>(lblStarterHelp->Tag()));
  store.WriteBool("RememberUsername", cbRememberUsername->Checked());
  store.WriteBool("RememberPassword", cbRememberPassword->Checked());
  // The name is stored enciphered, and an unchecked box overwrites an earlier name with an empty
  // value.
  store.WriteString("UserName",
                    cbRememberUsername->Checked() ? dm->EncryptProtectedValue(sapUserName->Text()) : AnsiString());
  // The password never goes into the settings file.
  store.WriteString("Password", AnsiString());
  TSecretStore& secrets = SecretStore();
  // Clearing the box, or leaving the password empty, also removes a password kept from an earlier
  // session.
  if (cbRememberPassword->Checked() && !sapPassword->Text().empty()) secrets.Store(PasswordSecretKey, sapPassword->Text());
  else secrets.Clear(PasswordSecretKey);
  store.Close();
}

// ---------------------------------------------------------------------------
// Header

void THomeForm::LoadHeaderImage() {
  if (!LoadPngResourceToBitmap32(HeaderImage.get(), "HMART_TOP")) {
    // An empty image is a valid state: the painter then draws just the plain background, because
    // the width is below its minimum of 415.
    HeaderImage->SetSize(0, 0);
    return;
  }
  const TColor base = ColorToRGB(ThemeBaseColor);
  // For this base colour the picture is used as it is; for any other it is tinted pixel by pixel
  // below.
  if (base == RGB(53, 56, 64)) return;
  const Integer r = GetRValue(base), g = GetGValue(base), b = GetBValue(base);
  for (Integer y = 0; y < HeaderImage->Height(); ++y) {
    TColor32* row = HeaderImage->ScanLine(y);
    for (Integer x = 0; x < HeaderImage->Width(); ++x) {
      const TColor32 p = row[x];
      // Scales a channel by the theme's value over 256: a red of 200 with a theme red of 128
      // becomes 100. The tint is not reversible, so each theme change starts again from the
      // resource.
      auto mod = [](Integer Value, Integer By) { return static_cast<Byte>(std::min(255, Value * By / 256)); };
      row[x] = Color32(mod(RedComponent(p), r), mod(GreenComponent(p), g), mod(BlueComponent(p), b),
                       mod(AlphaComponent(p), 255));
    }
  }
}

// Paints the header picture in three parts so that it fits any width: the first 400 columns at the
// left, the columns from 415 on at the right edge, and the strip between them stretched over the
// gap.
void THomeForm::pbHomeHeadPaintBuffer(TObject*) {
  TBitmap32* buffer = pbHomeHead->Buffer();
  const Integer W = buffer->Width(), H = buffer->Height();
  buffer->Clear(0xFFFFFFFF);
  buffer->Clear(HomeColor32(ShiftColor(ThemeBaseColor, 32)));
  if (ThemeShadowColor != clNone) buffer->FrameRectS({0, 0, W, H}, HomeColor32(ThemeShadowColor));
  // The lower of the two heights bounds the rows, so blend needs to check just the X position.
  const Integer w = HeaderImage->Width(), h = std::min(HeaderImage->Height(), H);
  // All three parts need at least 415 columns of source picture.
  if (w < 415) return;
  auto blend = [&](Integer ToX, Integer Y, TColor32 Src) {
    if (ToX < 0 || ToX >= W) return;
    const Integer a = AlphaComponent(Src);
    if (a == 0) return;
    const TColor32 dst = buffer->Pixel(ToX, Y);
    // Usual alpha mix in integers: source 200 over 100 with alpha 128 gives (25600 + 12700) / 255
    // = 150.
    auto mix = [a](Integer S, Integer D) { return static_cast<Byte>((S * a + D * (255 - a)) / 255); };
    buffer->SetPixel(ToX, Y, Color32(mix(RedComponent(Src), RedComponent(dst)),
                                     mix(GreenComponent(Src), GreenComponent(dst)),
                                     mix(BlueComponent(Src), BlueComponent(dst))));
  };
  for (Integer y = 0; y < h; ++y) {
    // Columns 400..414 stretched over 400 .. W - w + 415.
    const Integer stretchTo = W - w + 415;
    for (Integer x = 400; x < stretchTo; ++x) {
      const Integer span = std::max(1, stretchTo - 400);
      // Maps the position back to the 15 source columns. In the example above the span is 215, so
      // x = 614 reads column 400 + 214 * 15 / 215 = 414.
      blend(x, y, HeaderImage->Pixel(400 + (x - 400) * 15 / span, y));
    }
    // On a header narrower than the picture the positions may become negative; blend drops those
    // pixels.
    for (Integer x = 415; x < w; ++x) blend(W - w + x, y, HeaderImage->Pixel(x, y));
    // Drawn last, so the left part lies on top when a narrow header makes the parts overlap.
    for (Integer x = 0; x < std::min(400, w); ++x) blend(x, y, HeaderImage->Pixel(x, y));
  }
}

// Places the labels against the right edge. As they size themselves to their text, it must run
// again after a caption changes and not just after a resize.
void THomeForm::LayoutHeaderLabels() {
  const Integer right = pbHomeHead->Width() - 12;
  LabelDBName->SetLeft(right - LabelDBName->Width());
  LabelDBName->SetTop(8);
  Label9->SetLeft(right - Label9->Width());
  Label9->SetTop(36);
  Integer x = right;
  // Goes from right to left with 14 pixels between links. At a header width of 800 a first link of
  // 90 pixels starts at 698, and the next one ends at 684.
  for (TplixLabel* link : {Label7, Label8, Label3, Label1}) {
    x -= link->Width();
    link->SetLeft(x);
    link->SetTop(pbHomeHead->Height() - link->Height() - 6);
    x -= 14;
  }
}

// The name shown in the header: the file name without folder and extension for an embedded
// database, name, host and port for MySQL, and the bare database name otherwise. Empty without a
// data module.
WideString THomeForm::DatabaseTitle() const {
  if (dm == nullptr) return WideString();
  TPlixDB& db = dm->VxOrg();
  if (db.IsEmbedded()) {
    const fs::path file(UTF8Encode(dm->Settings.CurrentDatabaseFileName));
    return UTF8Decode(file.stem().string());
  }
  // The client is tested as well, because host and port are read from it; without one the plain
  // name below is used.
  if (db.BackEnd() == pdbMySQL && db.MySQLClient() != nullptr)
    return UTF8Decode(db.DatabaseName()) + u" on " + UTF8Decode(db.MySQLClient()->GetHost()) + u":" +
           UTF8Decode(IntToStr(db.MySQLClient()->GetPort()));
  return UTF8Decode(db.DatabaseName());
}

void THomeForm::SetSignInTimeLabel() {
  const TDateTime time = dm != nullptr ? dm->HomeSignInTime : 0;
  // A time of 1.0 or less counts as not set, which covers the 0 of a session without a recorded
  // sign-in.
  const bool shown = dm != nullptr && dm->SignInState().SignedIn && time > 1.0;
  Label9->SetCaption(shown ? u"Signed in since " + UTF8Decode(FormatDateTime("t, dddddd", time)) : WideString());
  Label9->SetVisible(shown);
  LayoutHeaderLabels();
}

void THomeForm::pbSectionHeaderMouseUp(TMouseButton Button, Integer X) {
  if (Button != mbLeft) return;
  // The header has two zones: the last 200 pixels set the navigator to today, everything left of
  // them opens the section menu just below the click.
  if (X < pbSectionHeader->Width() - 200) {
    const TPoint p = pbSectionHeader->ClientToScreen(TPoint{X, pbSectionHeader->Height()});
    // The popup hands back the chosen item, or nullptr when the menu was closed without a choice,
    // and the click is carried out here.
    if (TTBCustomItem* chosen =
            TBPopupSubItems(smGoToSection, dm != nullptr ? dm->ImageListSectionsSmall : nullptr, Font(), p, TRect{}))
      chosen->Click();
    return;
  }
  HomeDateNavigator->SetDate(::Date());
}

void THomeForm::ApplyTheme() {
  TBaseSubForm::ApplyTheme();
  sapUserName->SetColor(ThemeWindow);
  sapPassword->SetColor(ThemeWindow);
  SectionAccessPanel->SetColor(ThemeWindow);
  // Loads the picture anew, since tinting the already tinted one would darken it further with each
  // theme change.
  LoadHeaderImage();
  for (THtmlView* view : {rveHome, rveIntro}) {
    view->SetDefaultFont(MainThemeFontName, MainThemeFontSize);
    view->SetTextColor(ThemeWindowText);
    view->SetLinkColor(ThemeHyperlink);
  }
  for (TplixLabel* label : {sapLabel1, sapLabel2, sapLabel3, sapLabel4}) label->Font()->SetColor(Theme3DDkShadow);
  // The header links and the help label have fixed colours whatever the theme, so they are set
  // again after the base class has applied its own.
  for (TplixLabel* link : {Label1, Label3, Label7, Label8}) link->Font()->SetColor(RGB(192, 192, 192));
  lblStarterHelp->Font()->SetColor(RGB(218, 214, 131));
  SplitterHomeLeft->SetColor(ThemeWindow);
  PanelLeftSide->SetColor(ThemeBaseColor);
  PanelContent->SetColor(ThemeWindow);
  if (PanelGrid != nullptr) {
    // These defaults do not reach panels that already exist, whose colours were set one by one;
    // the rebuild below creates them again.
    PanelGrid->SetColor(ThemeWindow);
    PanelGrid->DefaultHeaderColor = HomeColor32(ThemeWindow);
    PanelGrid->DefaultBodyColor = HomeColor32(ThemeWindow);
    PanelGrid->DefaultFrameColor = HomeColor32(ThemeBaseColor);
    PanelGrid->DefaultFrameWidth = 1;
    RebuildPanels();
  }
  if (dm == nullptr || !dm->VxOrg().GetConnected()) BuildIntroPage();
  // The colours are written into the HTML text, so a theme change needs a new page and not just a
  // repaint.
  BuildHomePage();
  // The width ends as it was; what counts is the resize the two steps cause, so they must not be
  // merged into one.
  HomeDateNavigator->SetWidth(HomeDateNavigator->Width() + 1);
  HomeDateNavigator->SetWidth(HomeDateNavigator->Width() - 1);
  HomeDateNavigator->Invalidate();
  pbHomeHead->Invalidate();
}

// The limit is tested before the step, so a step may go past it: from 16 the width becomes 8, and
// from there it shrinks no more. At the upper end the same holds for 30 pixels less than the back
// panel.
void THomeForm::ChangeSplitterWidth(Integer Delta) {
  const Integer width = PanelLeftSide->Width();
  if (Delta > 0 && width < PanelHomeBack->Width() - 30) PanelLeftSide->SetWidth(width + Delta);
  if (Delta < 0 && width > 15) PanelLeftSide->SetWidth(width + Delta);
}

// ---------------------------------------------------------------------------
// Sign-in

void THomeForm::sapOKClick(TObject*) {
  if (dm == nullptr || sapUserName->Text().empty()) return;
  // On success the fields that are not to be remembered are emptied, and SaveSettings later sees
  // them empty too.
  if (dm->SignIn(sapUserName->Text(), sapPassword->Text())) {
    if (!cbRememberUsername->Checked()) sapUserName->SetText(WideString());
    if (!cbRememberPassword->Checked()) sapPassword->SetText(WideString());
    SectionAccessPanel->SetVisible(false);
    // The flag and the time must be set before RebuildPanels, which reads the flag to choose
    // between grid and sign-in panel and the time for the header label.
    dm->SignInState().SignedIn = true;
    dm->HomeSignInTime = Now();
    RebuildPanels();
    RepaintSectionHeader();
    if (SmallMain != nullptr) SmallMain->PaintLayered();
    dm->HideHomeAccessPanel();
    if (dm->Settings.CheckMailAtOpen)
      if (TBasicAction* check = dm->FindAction(u"actStartCheckingMails")) check->Execute();
    return;
  }
  ShowMessageBox(mkError, u"The user name or password you have entered is not recognized. Either try again or consult the "
                   u"resource administrator.",
                 AnsiString());
  // After a failed attempt the fields keep their text, the panel stays up and the name gets the
  // focus for another try.
  SectionAccessPanel->SetVisible(true);
  if (sapUserName->CanFocus()) sapUserName->SetFocus();
  dm->SignInState().SignedIn = false;
}

void THomeForm::sapUserNameKeyUp(TObject* Sender, Word& Key) {
  const Cardinal now = GetTickCount();
  // Key releases within 100 ms of the last accepted one are dropped, without renewing that time.
  // The flag covers the first key, when there is no earlier time. The unsigned difference stays
  // right when the tick counter wraps: 0x10 - 0xFFFFFFF0 is 32.
  if (FHasSignInKeyUp && now - FLastSignInKeyUp < 100) return;
  if (Key == VK_RETURN) {
    // Cleared before signing in, so the key is already used up while a message box may be open.
    Key = 0;
    sapOKClick(Sender);
  }
  FHasSignInKeyUp = true;
  FLastSignInKeyUp = now;
}

// ---------------------------------------------------------------------------
// Printing

bool THomeForm::PrintHomeSummary(bool Preview) {
  if (!IsPrinterInstalled()) {
    ShowMessageBox(mkError,
                   u"A default printer must be defined first. Please consult the Windows help on setting up a "
                   u"default printer.",
                   AnsiString());
    return false;
  }
  if (PanelGrid == nullptr) return false;
  // The extent must be brought up to date first, because the size of the bitmap is taken from it.
  PanelGrid->UpdateExtent();
  const Integer w = PanelGrid->ExtentWidth(), h = PanelGrid->ExtentHeight();
  // Refuses an empty grid and one of 4000 pixels or more in either direction, which bounds the
  // bitmap to less than 64 million bytes at four bytes a pixel.
  if (w <= 0 || h <= 0 || w >= 4000 || h >= 4000) return false;
  TBitmap32 rendered;
  rendered.SetSize(w, h);
  PanelGrid->PaintToBitmap(&rendered, false);
  // Ownership passes to the preview by a move inside the callback. The callback refers to this
  // local variable, so it must run before the method returns and can deliver the picture just
  // once.
  auto picture = std::make_unique<TBitmap>();
  rendered.AssignTo(picture.get());
  // An installed hook replaces the preview completely and gets the picture by reference, valid for
  // the duration of the call.
  if (HomeFormHooks().PrintSummary) {
    HomeFormHooks().PrintSummary(*picture, Preview);
    return true;
  }
  if (dm == nullptr || !PrintPreviewRunner()) return false;
  // Shown modally (0) or printed at once (1); the summary is the document's
  // one picture.
  PrintPreviewRunner()(*dm, this, Preview ? 0 : 1,
                       [&picture](TPrintPreviewHost& Host) { Host.AddPicture(std::move(picture)); });
  return true;
}

// ---------------------------------------------------------------------------
// Panels

TDateTime THomeForm::PanelDay() const {
  // The day the panels refer to, without a time. A hidden navigator does not count, so that a date
  // the user cannot see does not filter the panels.
  if (HomeDateNavigator->Visible()) return std::floor(HomeDateNavigator->Date());
  return ::Date();
}

Integer THomeForm::PanelCount() const { return PanelGrid != nullptr ? PanelGrid->CellCount() : 0; }

TcgCellObject* THomeForm::Panel(Integer Index) const { return PanelGrid != nullptr ? PanelGrid->Cell(Index) : nullptr; }

// Creates the grid once; later calls return at once. It reads dm without a test, so it must be
// called with a data module present, as RebuildPanels does.
void THomeForm::CreatePanelGrid() {
  if (PanelGrid != nullptr) return;
  PanelGrid = new TplixContactGrid(this);
  PanelGrid->SetName("PanelGrid");
  PanelGrid->SetParent(PanelContent);
  // Takes the bounds of the introduction, which already fills the area, so that the grid has a
  // sensible width for the column calculation below.
  PanelGrid->SetBoundsRect(rveIntro->BoundsRect());
  PanelGrid->SetAlign(alClient);
  PanelGrid->BringToFront();
  PanelGrid->AllowResizeLeft = PanelGrid->AllowResizeTop = false;
  PanelGrid->AllowResizeRight = PanelGrid->AllowResizeBottom = false;
  PanelGrid->AutoHeight = true;
  PanelGrid->ShowHorzScrollBar = false;
  PanelGrid->Orientation = 0;
  PanelGrid->FixedColumns = true;
  // A stored column count of 0 or less means three columns.
  PanelGrid->SetColumnCount(dm->DatabaseState.HomePanelsDataColumns > 0 ? dm->DatabaseState.HomePanelsDataColumns : 3);
  PanelGrid->LeftMargin = 10;
  PanelGrid->RightMargin = 25;
  PanelGrid->TopMargin = 10;
  PanelGrid->BottomMargin = 10;
  PanelGrid->HorzSpacing = 10;
  PanelGrid->VertSpacing = 15;
  // A first estimate with a floor of 100 pixels: a grid of 900 with three columns gives 300 - 10 =
  // 290. The resize handler later refines it with the margins.
  PanelGrid->DefaultCellWidth = std::max<Integer>(100, PanelGrid->Width() / PanelGrid->ColumnCount() - 10);
  PanelGrid->DefaultCellHeight = 300;
  PanelGrid->DefaultHeaderColor = HomeColor32(ThemeWindow);
  PanelGrid->DefaultBodyColor = HomeColor32(ThemeWindow);
  PanelGrid->DefaultFrameColor = HomeColor32(ThemeBaseColor);
  PanelGrid->DefaultFrameWidth = 1;
  PanelGrid->DefaultShowFrame = true;
  PanelGrid->ShowSelection = false;
  PanelGrid->Locked = true;
  PanelGrid->SetPopupMenu(pmHome);
  PanelGrid->OnLaunchHyperLink = [this](TObject*, const WideString&, TcgCellObject*, TPcgCellData Line) {
    if (Line != nullptr) HomeGridLaunchHyperLink(Line);
  };
  PanelGrid->OnResize = [this](TObject*) {
    if (PanelGrid == nullptr || PanelGrid->ColumnCount() <= 0) return;
    // The 35 pixels are the left and right margins, 10 + 25. A grid of 900 with three columns
    // gives 865 / 3 = 288, less the spacing of 10, so 278.
    const Integer width = std::max<Integer>(100, (PanelGrid->Width() - 35) / PanelGrid->ColumnCount() -
                                                     PanelGrid->HorzSpacing);
    PanelGrid->DefaultCellWidth = width;
    for (Integer i = 0; i < PanelGrid->CellCount(); ++i) PanelGrid->Cell(i)->Width = width;
    // Changing the widths does not move the cells, so they are arranged again before the view is
    // updated.
    PanelGrid->ArrangeCells(true);
    PanelGrid->UpdateView();
  };
}

// Loads the configured background into the grid's own bitmap. A missing, unreadable or empty
// picture just turns the background off, so the panels appear in any case.
void THomeForm::LoadGridBackground() {
  TDatabaseState& s = dm->DatabaseState;
  bool on = false;
  if (s.ShowHomePageImage2 && FileExistsW(s.CustomHomePageImage2)) {
    const AnsiString file = UTF8Encode(s.CustomHomePageImage2);
    TBitmap32* background = PanelGrid->BackgroundBitmap();
    // The comparison is case sensitive: a name ending in .PNG takes the other branch and is loaded
    // through TPicture.
    if (file.size() >= 4 && file.compare(file.size() - 4, 4, ".png") == 0) {
      on = LoadPngFileToBitmap32(background, file);
    } else {
      try {
        TPicture picture;
        picture.LoadFromFile(file);
        background->Assign(picture.Bitmap());
        on = !background->Empty();
      } catch (const std::exception&) {
        on = false;
      }
    }
  }
  PanelGrid->ShowBackgroundBitmap = on;
  if (on) PanelGrid->BackgroundMode = s.CustomHomePageImage2Align;
}

void THomeForm::ReplaceBackgroundImage() {
  WideString file;
  // The data module is tested first here, so no dialog opens when the choice could not be stored.
  if (dm == nullptr || !HomeFormHooks().ChoosePicture || !HomeFormHooks().ChoosePicture(file)) return;
  dm->DatabaseState.CustomHomePageImage2 = file;
  if (PanelGrid != nullptr) {
    bool on = false;
    if (!file.empty() && FileExistsW(file)) {
      try {
        TPicture picture;
        picture.LoadFromFile(UTF8Encode(file));
        PanelGrid->BackgroundBitmap()->Assign(picture.Bitmap());
        on = !PanelGrid->BackgroundBitmap()->Empty();
      } catch (const std::exception&) {
        on = false;
      }
    }
    // Set in both cases, so an unreadable choice also takes the previous background off the
    // screen.
    PanelGrid->ShowBackgroundBitmap = on;
    if (on) PanelGrid->BackgroundMode = dm->DatabaseState.CustomHomePageImage2Align;
  }
  BuildHomePage();
  if (PanelGrid != nullptr) PanelGrid->UpdateView();
}

void THomeForm::RebuildPanels() {
  // Work done below, such as setting up the navigator, may raise events that lead back here. The
  // flag turns such a nested call into nothing, as the grid is being cleared and filled at that
  // time.
  if (FRebuilding || dm == nullptr) return;
  FRebuilding = true;
  struct TReset {
    bool& Flag;
    // The destructor resets the flag on each way out, the early return and an exception from a
    // query included. Otherwise one failed query would block further rebuilds.
    ~TReset() { Flag = false; }
  } reset{FRebuilding};

  SetSignInTimeLabel();
  if (!dm->VxOrg().GetConnected()) {
    BuildIntroPage();
    BuildHomePage();
    // The grid is hidden and not destroyed, so it is ready when a database is opened again.
    if (PanelGrid != nullptr) PanelGrid->SetVisible(false);
    SectionAccessPanel->SetVisible(false);
    rveIntro->SetVisible(true);
    LabelDBName->SetCaption(WideString());
    LayoutHeaderLabels();
    return;
  }
  if (lblStarterHelp->Tag() == 0) lblStarterHelp->SetTag(1);
  LabelDBName->SetCaption(DatabaseTitle());
  LayoutHeaderLabels();

  CreatePanelGrid();
  rveIntro->SetVisible(false);
  // Removes the panels of the previous run; pointers to cells from before this line must not be
  // used afterwards.
  PanelGrid->Clear();
  TDatabaseState& s = dm->DatabaseState;
  // Set again although CreatePanelGrid does it, because the setting may have changed since the
  // grid was created.
  PanelGrid->SetColumnCount(s.HomePanelsDataColumns > 0 ? s.HomePanelsDataColumns : 3);

  if (dm->SignInState().SignedIn) {
    SectionAccessPanel->SetVisible(false);
    LoadGridBackground();
    // Must come before the panels are filled: PanelDay asks whether the navigator is visible, and
    // that is decided here.
    SetUpDateNavigator();
    const Integer N = s.NumOfLastItemsOnHomePage;
    // Panels that depend on this number are left out when it is out of range; the others are still
    // built.
    const bool nInRange = N >= 1 && N <= 100;
    Integer order = 0;
    for (char16_t letter : s.PanelBlocks) {
      const THomeLetter* l = FindLetter(letter);
      if (l == nullptr) continue;
      if (l->Right > 0 && !dm->SignInState().HasRight(l->Right)) continue;
      if (l->NeedsN && !nInRange) continue;
      TcgCellObject* panel = PanelGrid->AddCell(0, 0, false);
      // The position is kept as a number in the pointer-sized Data field, not as an address. It
      // starts at 1 and counts panels actually built: for letters a, b, c without the right for b,
      // c gets 2.
      panel->Data = reinterpret_cast<void*>(static_cast<intptr_t>(++order));
      panel->TitleFont->SetName(MainThemeFontName);
      panel->TitleFont->SetSize(MainThemeFontSize + 3);
      panel->TitleFont->SetColor(ThemeWindowText);
      panel->HeaderImages = dm->ImageListSectionsLarge;
      panel->DataImages = dm->ImageListFlagMarkers;
      Integer count = 0;
      // Kinds 0 to 2 have one method each. Kind 3 is told apart by its letter, with finance as the
      // remaining case, so a new letter of kind 3 needs its own branch before the last one.
      if (l->Kind == 0) count = FillRecentPanel(panel, l->Caption, l->Code, l->Table);
      else if (l->Kind == 1) count = FillFlaggedPanel(panel, l->Caption, l->Code, l->Table);
      else if (l->Kind == 2) count = FillRecentJotletsPanel(panel, N);
      else if (l->Letter == 'a') count = FillEventsDuePanel(panel);
      else if (l->Letter == 'b') count = FillTasksDuePanel(panel);
      else count = FillFinancePanel(panel, u"Finance Transactions", "FinanceTrans");
      panel->ShowFrame = !s.HideHomePanelBorders;
      // Keeps the colour bits of the window colour and sets alpha to 0x80, about half, so that the
      // background picture shows through the panels.
      panel->BodyColor = (HomeColor32(ThemeWindow) & 0x00FFFFFF) | 0x80000000;
      panel->HeaderColor = panel->BodyColor;
      // The panel is not removed but shrunk to nothing, so it keeps its place in the grid and its
      // number in Data.
      if (s.HideHomePanelsIfZeroItems && count == 0) panel->Width = 0, panel->Height = 0, panel->ShowHeader = false;
    }
    // Arranging waits until all panels are filled, because their heights depend on their lines.
    PanelGrid->ArrangeCells(true);
    PanelGrid->SetVisible(true);
    PanelGrid->UpdateView();
  } else {
    PanelGrid->SetVisible(false);
    ShowSectionAccessPanel();
  }
  BuildHomePage();
  // The focus goes to whichever of the two is visible now; the CanFocus tests cover a form that is
  // itself not shown.
  if (PanelGrid->Visible() && PanelGrid->CanFocus()) PanelGrid->SetFocus();
  else if (sapUserName->CanFocus()) sapUserName->SetFocus();
}

// Lists the flagged records marker by marker, so the entries follow the order of the markers and
// not one common date order. Returns the number of records, which RebuildPanels uses to hide empty
// panels.
Integer THomeForm::FillFlaggedPanel(TcgCellObject* Panel, const WideString& Caption, Integer Code,
                                    const AnsiString& Table) {
  (void)Table;
  const THomePanelSource* source = FindHomePanelSource(Code);
  Integer count = 0;
  if (source != nullptr) {
    // The markers are collected first, in a block of their own, so that this query is finished
    // before the queries per marker are opened.
    std::vector<Integer> markers;
    {
      THomeQuery q(u"SELECT * FROM FlagMarkers ORDER BY Position;");
      q->Open();
      // Markers not meant for the home page are passed over and do not count towards the limit of
      // 100.
      for (; !q->GetEof() && markers.size() < 100; q->Next())
        if (q->GetInteger("ShowOnHomePage") > 0) markers.push_back(q->GetInteger("id"));
    }
    const TDatabaseState& s = dm->DatabaseState;
    const TDateTime today = ::Date();
    for (Integer marker : markers) {
      THomeQuery q(HomeFlaggedSQL(*source, marker));
      q->Open();
      for (; !q->GetEof(); q->Next()) {
        const THomePanelRow row = ReadRow(*q, *source, true);
        const AnsiString link = HomePanelLink(Code, row);
        TColor itemColor = ThemeHyperlink;
        TColor32 back = NoBackground;
        WideString text = row.Text;
        // A date of 1.0 or less is taken as not set, and the entry then has no date line.
        if (row.Date > 1.0) {
          WideString dateText;
          TColor dateColor = ThemeWindowText;
          if (Code == 302) {
            dateText = UTF8Decode(FormatDateTime("dddddd", row.Date));
            if (!row.Done) {
              // Whole days between the due date and today: -1 for yesterday, 0 for today whatever
              // the time.
              const Integer d = static_cast<Integer>(std::floor(row.Date) - std::floor(today));
              dateText += HomeTaskDueText(d);
              if (s.HomeUseTasksTextColor) dateColor = TaskTextColor(row.FontColor);
              // Comes after the task's own colour, so that an overdue task stands out even when
              // task colours are in use.
              if (d < 0) dateColor = ThemeWarning;
            }
          } else {
            dateText = UTF8Decode(FormatDateTime("t dddddd", row.Date));
          }
          TcgCellData* date = AddLine(Panel, LineDetail, dateText, dateColor, 4);
          if (date != nullptr && Code == 302 && s.HomeUseTasksBackColor) date->BackColor = TaskBackColor(row.BackColor);
          if (date != nullptr && Code == 1400) {
            date->Images = nullptr;
            date->ImageIndex = HomeMailIcon(row.MailType, MessageRead(row), row.HasRepliedTo);
          }
        }
        if (Code == 302) {
          if (s.HomeUseTasksTextColor) itemColor = TaskTextColor(row.FontColor);
          if (s.HomeUseTasksBackColor) back = TaskBackColor(row.BackColor);
          text = TaskResourcePrefix(row) + text;
        }
        TcgCellData* item = AddItemLine(Panel, link, text, row.Flag, itemColor);
        if (item != nullptr) {
          item->BackColor = back;
          // The separator belongs under the last line of an entry: under the item itself when
          // there is no address, otherwise under the address line, where AddAddressLine sets it.
          item->Separator = row.Address.empty();
        }
        if (!row.Address.empty()) AddAddressLine(Panel, row.Address);
        ++count;
      }
    }
  }
  Panel->Title = HomeFlaggedTitle(Caption, count);
  Panel->HeaderImageIndex = source != nullptr ? source->TitleIcon : 0;
  // The hint line is not counted, so a panel that shows just this line still counts as empty for
  // RebuildPanels.
  if (count == 0) AddEmptyLine(Panel, u"There are no flagged records.");
  return count;
}

// Lists the latest records up to the panel day in the order the statement gives them, until the
// configured number is reached. Returns the number listed, as FillFlaggedPanel does.
Integer THomeForm::FillRecentPanel(TcgCellObject* Panel, const WideString& Caption, Integer Code,
                                   const AnsiString& Table) {
  (void)Table;
  const THomePanelSource* source = FindHomePanelSource(Code);
  Integer count = 0;
  if (source != nullptr) {
    const TDatabaseState& s = dm->DatabaseState;
    const TDateTime day = PanelDay();
    const Integer N = s.NumOfLastItemsOnHomePage;
    // RebuildPanels already leaves these panels out for numbers outside 1 to 100; the lower bound
    // keeps the method usable when called on its own.
    const Integer limit = N <= 0 ? 1 : N;
    THomeQuery q(HomeRecentSQL(*source, s.FolderIdLastMailsOnHomePage, s.TypeOfLastMailsOnHomePage));
    // The upper bound is the midnight after the panel day, so records with a time during that day
    // are included. Sources that ask for it also get a lower bound 60 days back: day 45000 gives
    // 44940 to 45001.
    q->ParamByName("date99")->SetAsDateTime(day + 1);
    if (source->RecentFromDate90) q->ParamByName("date90")->SetAsDateTime(day - 60);
    q->Open();
    for (; !q->GetEof() && count < limit; q->Next()) {
      const THomePanelRow row = ReadRow(*q, *source, false);
      TColor itemColor = ThemeHyperlink;
      TColor32 back = NoBackground;
      WideString text = row.Text;
      if (row.Date > 1.0) {
        // Compared with the real date and not with the panel day. An entry of today shows its time
        // alone, any other its time and long date.
        const bool today = std::floor(row.Date) == ::Date();
        TColor dateColor = ThemeWindowTextSoft;
        if (Code == 302) dateColor = s.HomeUseTasksTextColor ? TaskTextColor(row.FontColor) : ThemeWindowText;
        TcgCellData* date =
            AddLine(Panel, LineDetail, UTF8Decode(FormatDateTime(today ? "t" : "t, dddddd", row.Date)), dateColor, 4);
        if (date != nullptr && Code == 302 && s.HomeUseTasksBackColor) date->BackColor = TaskBackColor(row.BackColor);
        if (date != nullptr && Code == 1400) {
          date->Images = nullptr;
          date->ImageIndex = HomeMailIcon(row.MailType, MessageRead(row), row.HasRepliedTo);
        }
      }
      if (Code == 302) {
        if (s.HomeUseTasksTextColor) itemColor = TaskTextColor(row.FontColor);
        if (s.HomeUseTasksBackColor) back = TaskBackColor(row.BackColor);
        text = TaskResourcePrefix(row) + text;
      }
      TcgCellData* item = AddItemLine(Panel, HomePanelLink(Code, row), text, row.Flag, itemColor);
      if (item != nullptr) {
        item->BackColor = back;
        item->Separator = row.Address.empty();
      }
      if (!row.Address.empty()) {
        TcgCellData* address = AddAddressLine(Panel, row.Address);
        if (address != nullptr) {
          address->Images = nullptr;
          address->ImageIndex = 180;
        }
      }
      ++count;
    }
  }
  Panel->Title = HomeRecentTitle(Code, Caption, count);
  Panel->HeaderImageIndex = source != nullptr ? source->TitleIcon : 0;
  if (count == 0) AddEmptyLine(Panel, u"There is nothing recent.");
  return count;
}

// Lists recently used Jotlets by file name without folder and extension. Limit is the configured
// number of last items.
Integer THomeForm::FillRecentJotletsPanel(TcgCellObject* Panel, Integer Limit) {
  Integer listed = 0, entries = 0;
  if (dm->MRUJotlets != nullptr) {
    const std::vector<WideString>& items = dm->MRUJotlets->Items();
    // Counts the empty entries too, whereas listed counts just the lines shown; the two are
    // compared below.
    entries = static_cast<Integer>(items.size());
    for (const WideString& path : items) {
      if (path.empty()) continue;
      if (listed >= Limit) break;
      TcgCellData* line = AddLine(Panel, LineLink, UTF8Decode(fs::path(UTF8Encode(path)).stem().string()),
                                  ThemeHyperlink, 4);
      if (line == nullptr) continue;
      // The visible text is shortened, so the full path must travel in Name for the link to work.
      line->Name = "jotletrecd://" + UTF8Encode(path) + ".";
      line->Separator = true;
      ++listed;
    }
  }
  // Added in every case, but not counted, so a panel with nothing but this line counts as empty.
  TcgCellData* create = AddLine(Panel, LineLink, u"- Create A New Jotlet -", ThemeHyperlink, 10);
  if (create != nullptr) {
    create->Name = "vxsys://createjotlet";
    create->Separator = listed != entries;
  }
  Panel->Title = HomeJotletsTitle(listed);
  Panel->HeaderImageIndex = 12;
  return listed;
}

void THomeForm::HomeGridLaunchHyperLink(TcgCellData* Line) {
  if (dm == nullptr || Line == nullptr) return;
  // Lines without a separate target, such as a plain address, use their own text as the link.
  const AnsiString link = Line->Name.empty() ? UTF8Encode(Line->Text) : Line->Name;
  // The browser is the second choice, used when the data module does not handle the link itself.
  if (!dm->ExecuteLinkURL(link, 1001) && dm->LinkServices != nullptr)
    dm->LinkServices->OpenURLInBrowserWindow(link, 1001);
}

void THomeForm::SetPanelsRolledUp(bool RolledUp) {
  if (PanelGrid == nullptr) return;
  for (Integer i = 0; i < PanelGrid->CellCount(); ++i) {
    // The cell holds two flags for one state, and both are set so that they stay opposite.
    PanelGrid->Cell(i)->Expanded = !RolledUp;
    PanelGrid->Cell(i)->Collapsed = RolledUp;
  }
  PanelGrid->ArrangeCells(true);
  PanelGrid->UpdateView();
}

void THomeForm::TogglePanelRollup() {
  if (PanelGrid == nullptr || PanelGrid->FocusedCell() == nullptr) return;
  TcgCellObject* cell = PanelGrid->FocusedCell();
  // Collapsed is derived from the new value of Expanded, so the order of these two lines matters.
  // It also repairs a cell whose flags had drifted apart.
  cell->Expanded = !cell->Expanded;
  cell->Collapsed = !cell->Expanded;
  PanelGrid->ArrangeCells(true);
  PanelGrid->UpdateView();
}

// ---------------------------------------------------------------------------
// Date navigator

void THomeForm::SetUpDateNavigator() {
  // Applies the calendar settings of the open database. Without a valid font size 12 is used; the
  // height follows the font, so size 10 gives 180 pixels.
  const TDatabaseState& s = dm->DatabaseState;
  HomeDateNavigator->Font()->SetName(PanelLeftSide->Font()->Name());
  const Integer size = s.HomeCalendarFontSize > 0 ? s.HomeCalendarFontSize : 12;
  HomeDateNavigator->Font()->SetSize(size);
  HomeDateNavigator->SetHeight(size * 18);
  HomeDateNavigator->SetVisible(s.ShowHomeCalendar);
  HomeDateNavigator->SetStartOfWeek(dm->Settings.dnStartOfWeek);
  HomeDateNavigator->SetFirstWeekOfYear(dm->Settings.dnFirstWeekOfYear);
  HomeDateNavigator->SetShowWeekNumbers(dm->Settings.dnShowWeekNumbers);
}

void THomeForm::HomeDateNavigatorSelectionChanged(TObject*) {
  // The selected date changes the contents of the panels; without a grid there is just the side
  // page to bring up to date.
  if (PanelGrid != nullptr) RebuildPanels();
  else BuildHomePage();
}

AnsiString THomeForm::CalendarDateLink() const {
  return "calendar://" + DateToStr(HomeDateNavigator->Date()) + "@0^0";
}

AnsiString THomeForm::JournalDateLink() const { return "journal://" + DateToStr(HomeDateNavigator->Date()) + "@1"; }

void THomeForm::pmDateNavPopup(TObject*) {
  const WideString day = UTF8Decode(FormatDateTime("dddddd", HomeDateNavigator->Date()));
  // Both captions carry the selected day, which is known just when the menu opens. The actions are
  // updated afterwards, so the menu shows current states as well.
  actAddTaskFromDateSD->SetCaption(u"New Task that Starts on " + day);
  actAddTaskFromDateDD->SetCaption(u"New Task Due on " + day);
  UpdateHomeActions();
}

// ---------------------------------------------------------------------------
// Side page and introduction

void THomeForm::BuildHomePage() {
  rveHome->SetColor(ThemeBaseColor);
  WideString html;
  // The order protects the calls: the connection and the sign-in state are read from dm, which may
  // be null.
  const bool signedIn = dm != nullptr && dm->VxOrg().GetConnected() && dm->SignInState().SignedIn;
  if (signedIn) {
    const TDatabaseState& s = dm->DatabaseState;
    THomeSidePageOptions options;
    options.ShowImage = s.ShowHomePageImage;
    options.ImageAlign = s.CustomHomePageImageAlign;
    options.ShowQuote = s.ShowPhraseOnHomePage;
    // Three steps: the configured file if it exists, otherwise whatever PickImageFile makes of the
    // same setting, and the built-in picture if that is empty too.
    options.Picture = FileExistsW(s.CustomHomePageImage) ? s.CustomHomePageImage : PickImageFile(s.CustomHomePageImage);
    if (options.Picture.empty()) options.Picture = u"resart://HMART_intro_left1";
    // The quotation is fetched just when it will be shown.
    if (options.ShowQuote) options.QuoteHtml = dm->GetRandomQuotation(true);
    html = HomeSidePageHtml(options);
  } else {
    std::vector<WideString> recent;
    // Without a sign-in the page offers the recently used databases; with no data module the list
    // is empty and the page is built all the same.
    if (dm != nullptr && dm->mruDatabases != nullptr) recent = dm->mruDatabases->Items();
    html = HomeStartPageHtml(recent);
  }
  SplitterHomeLeft->SetColor(ThemeWindow);
  SplitterHomeLeft->SetShrinkButton(false);
  rveHome->SetHtml(ResolveHomeColorNames(html, HtmlColor(ThemeGenHeaders)));
}

void THomeForm::BuildIntroPage() {
  rveIntro->SetColor(ThemeWindow);
  rveIntro->SetHtml(ResolveHomeColorNames(HomeIntroPageHtml(), HtmlColor(ThemeGenHeaders)));
}

// Supplies a picture for an image address in one of the views. Three prefixes name built-in
// resources or an entry of the marker image list, anything else is a file name. Picture is filled
// in each case, with a placeholder as the last resort.
void THomeForm::rvhiHomeImageRequired2(const WideString& Source, Integer Width, Integer Height, TBitmap& Picture) {
  const AnsiString s = UTF8Encode(Source);
  // Cuts the marker out of the address and returns what remains. It is looked for anywhere in the
  // text, not just at the start, and text before it would stay in Rest.
  auto after = [&](const char* Marker, AnsiString& Rest) {
    const std::size_t at = s.find(Marker);
    if (at == AnsiString::npos) return false;
    Rest = s;
    Rest.erase(at, std::strlen(Marker));
    return true;
  };
  bool loaded = false;
  AnsiString rest;
  try {
    if (after("resjpgart://", rest)) {
      if (ResourceExists("JPGGRAPHIC", rest)) {
        TJPEGImage jpeg;
        jpeg.LoadFromResourceName(rest, "JPGGRAPHIC");
        Picture.Assign(&jpeg);
        loaded = !Picture.Empty();
      }
    } else if (after("resart://", rest)) {
      TBitmap32 png;
      if (LoadPngResourceToBitmap32(&png, rest)) {
        png.AssignTo(&Picture);
        loaded = !Picture.Empty();
      }
    } else if (after("res://", rest)) {
      // Text that is not a number becomes -1 and is rejected by the range test, so the image list
      // is not asked for an entry it does not have.
      const Integer index = StrToIntDef(rest, -1);
      if (index >= 0 && dm != nullptr && dm->ImageListFlagMarkers != nullptr && index < dm->ImageListFlagMarkers->Count())
        loaded = dm->ImageListFlagMarkers->GetBitmap(index, &Picture);
    } else {
      AnsiString file = s;
      if (file.find('\\') == AnsiString::npos) {
        // Relative to the importer's base path, which the home page leaves
        // empty: the current folder.
      } else {
        std::replace(file.begin(), file.end(), '\\', '/');
      }
      AnsiString ext = LowerCase(fs::path(file).extension().string());
      // Drops the leading dot, so that the names below can be compared without it. The extension
      // was put in lower case before, so JPG and jpg are treated alike.
      if (!ext.empty()) ext.erase(0, 1);
      std::error_code error;
      if ((ext == "jpeg" || ext == "jpg" || ext == "png" || ext == "ico" || ext == "bmp") &&
          fs::is_regular_file(fs::path(file), error)) {
        TPicture picture;
        picture.LoadFromFile(file);
        if (picture.Graphic() != nullptr) {
          Picture.Assign(picture.Bitmap());
          loaded = !Picture.Empty();
        }
      }
    }
  } catch (const std::exception&) {
    // A damaged picture ends in the placeholder and does not interrupt the display of the page.
    loaded = false;
  }
  if (loaded) return;
  // The placeholder takes the size the page asks for, or 16 pixels for a side that is not given.
  const Integer w = Width > 0 ? Width : 16, h = Height > 0 ? Height : 16;
  Picture.SetSize(w, h);
  Picture.Canvas()->Brush()->SetColor(clWhite);
  Picture.Canvas()->FillRect({0, 0, w, h});
  Picture.Canvas()->DrawFocusRect({0, 0, w, h});
  // White is both the fill and the transparent colour, so just the dotted frame remains visible on
  // any background.
  Picture.SetTransparentColor(clWhite);
  Picture.SetTransparentMode(tmFixed);
  Picture.SetTransparent(true);
}

WideString THomeForm::HomeViewHint(THtmlView* View, Integer X, Integer Y) const {
  WideString hint;
  const WideString link = View->LinkAt(X, Y);
  if (!link.empty()) hint = HomeLinkHint(link, WideString());
  WideString alt;
  // A picture replaces the hint of the link around it, even when its own text is empty.
  if (!View->PictureAt(X, Y, &alt).empty()) hint = alt;
  return hint;
}

// ---------------------------------------------------------------------------

void RegisterHomeForm() {
  // The section number 0 is the one the constructor assigns to Section. The factory returns a new
  // form that belongs to the given owner.
  RegisterSectionForm(0, [](TComponent* Owner) -> TBaseSubForm* { return new THomeForm(Owner); });
  THomeFormHooks& hooks = HomeFormHooks();
  // A hook that has been installed before is kept, so another way of choosing a picture can be set
  // up ahead of this call.
  if (!hooks.ChoosePicture)
    hooks.ChoosePicture = [](WideString& FileName) {
      TOpenDialog dialog(nullptr);
      dialog.SetTitle(u"Select Picture");
      dialog.SetFilter(u"Pictures (*.png;*.jpg;*.jpeg;*.bmp;*.ico)|*.png;*.jpg;*.jpeg;*.bmp;*.ico|All files (*.*)|*.*");
      // On cancel FileName is left untouched and false is returned, which the callers take as no
      // change.
      if (!dialog.Execute()) return false;
      FileName = dialog.FileName();
      return true;
    };
}
