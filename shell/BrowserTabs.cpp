// The browser window's tab strip and tabs list: the icon of a tab (section
// icon, favicon or busy frame), the balloon and hint over a tab, loading a
// deferred tab when the mouse rests on it, the commands that close several
// tabs, stepping between tabs, the tabs list in the side panel and the
// cache of site icons.
#include <algorithm>
#include <filesystem>

#include "controls/Balloon.h"
#include "controls/PlixControls.h"
#include "controls/plixContactGrid.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/AppFolders.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Unicode.h"
#include "platform/tabs/SmartTabs.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/web/BrowserControl.h"
#include "shell/BrowserForm.h"
#include "shell/BrowserSideLists.h"
#include "shell/BrowserTabIcons.h"
#include "shell/SidePanelRow.h"
#include "shell/SmallMain.h"
#include "shell/WebBrowser.h"

namespace {

constexpr Integer SidePanelWidth = 260;
// A tab's balloon: URL and title cut to 80 characters, shown 5 seconds; the
// strip's hint: cut to 150, shown 20 seconds.
constexpr size_t BalloonCut = 80, HintCut = 150;
constexpr Integer BalloonSeconds = 5, HintSeconds = 20;
constexpr size_t TabURLsTitleCut = 128;

// Text of exactly Length characters stays whole; longer text becomes Length characters plus three
// dots, so 90 characters cut at 80 give 83.
WideString Cut(const WideString& Text, size_t Length) {
  return Text.size() > Length ? Text.substr(0, Length) + u"..." : Text;
}

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned. Case counts.
bool StartsWith(const WideString& Text, const char16_t* Prefix) {
  return Text.rfind(Prefix, 0) == 0;
}

WideString ReplacedFirst(WideString Text, const WideString& What, const WideString& By) {
  if (const size_t at = Text.find(What); at != WideString::npos) Text.replace(at, What.size(), By);
  return Text;
}

}  // namespace

// ---- building ---------------------------------------------------------------

void TBrowserForm::BuildTabCommands() {
  // Must run before BuildSidePanel, which hands pmBrowser to the tabs list, and after brTabs is
  // made, since the menu is attached to it here.
  ActionList1 = new TActionList(this);
  ActionList1->SetName("ActionList1");
  auto action = [this](TAction*& Field, const char* Name, const char16_t* Caption, void (TBrowserForm::*Run)()) {
    Field = new TAction(this);
    Field->SetName(Name);
    Field->SetCaption(Caption);
    Field->SetActionList(ActionList1);
    Field->OnExecute = [this, Run](TObject*) { (this->*Run)(); };
    // The actions made here share one update method, which sets the state of the whole group at
    // once, whichever action asks.
    Field->OnUpdate = [this](TObject*) { UpdateTabActions(); };
  };
  action(actNewTab, "actNewTab", u"New Page Tab", &TBrowserForm::actNewTabExecute);
  action(actCloseTab, "actCloseTab", u"Close Tab", &TBrowserForm::actCloseTabExecute);
  action(actCloseOthers, "actCloseOthers", u"Close Other Tabs", &TBrowserForm::actCloseOthersExecute);
  action(actCloseAllTabs, "actCloseAllTabs", u"Close All Tabs", &TBrowserForm::actCloseAllTabsExecute);
  action(actCloseAllRight, "actCloseAllRight", u"Close All to the Right", &TBrowserForm::actCloseAllRightExecute);
  action(actCloseAllButHome, "actCloseAllButHome", u"Close All but Home", &TBrowserForm::actCloseAllButHomeExecute);
  action(actNextTab, "actNextTab", u"Next Tab", &TBrowserForm::actNextTabExecute);
  action(actPrevTab, "actPrevTab", u"Previous Tab", &TBrowserForm::actPrevTabExecute);
  action(actTabsList, "actTabsList", u"Tabs List", &TBrowserForm::actTabsListExecute);
  action(actShowTabBalloon, "actShowTabBalloon", u"Show Tab Details Balloon",
         &TBrowserForm::actShowTabBalloonExecute);
  // Never runs.
  actPinTab = new TAction(this);
  actPinTab->SetName("actPinTab");
  actPinTab->SetCaption(u"Pin Tab");
  actPinTab->SetActionList(ActionList1);
  actPinTab->OnUpdate = [this](TObject*) {
    actPinTab->SetEnabled(false);
    actPinTab->SetVisible(false);
  };

  pmBrowser = new TSpTBXPopupMenu(this);
  pmBrowser->SetName("pmBrowser");
  auto item = [this](TAction* Action) {
    auto* entry = new TSpTBXItem(this);
    entry->SetAction(Action);
    pmBrowser->Items()->Add(entry);
  };
  auto separator = [this] { pmBrowser->Items()->Add(new TSpTBXSeparatorItem(this)); };
  item(actNewTab);
  separator();
  item(actCloseTab);
  item(actCloseOthers);
  item(actCloseAllRight);
  item(actCloseAllButHome);
  item(actCloseAllTabs);
  separator();
  item(actNextTab);
  item(actPrevTab);
  item(actPinTab);
  separator();
  item(actTabsList);
  item(actShowTabBalloon);
  // Brings the states up to date before the menu shows, so that commands that do not fit the
  // present number of tabs are hidden.
  pmBrowser->OnPopup = [this](TObject*) {
    ActionList1->UpdateActions();
    if (Lists != nullptr) Lists->ActionListSide->UpdateActions();
  };
  brTabs->SetPopupMenu(pmBrowser);

  TimerBrowserStatus = new TTimer(this);
  TimerBrowserStatus->SetName("TimerBrowserStatus");
  // Starts switched off. While it runs, each tick repaints the strip, and that moves the busy
  // frames on, ten times a second at most.
  TimerBrowserStatus->SetEnabled(false);
  TimerBrowserStatus->SetInterval(100);
  TimerBrowserStatus->OnTimer = [this](TObject*) { TimerBrowserStatusTimer(); };
}

void TBrowserForm::BuildSidePanel() {
  panelSide = new TPanel(this);
  panelSide->SetName("panelSide");
  panelSide->SetParent(this);
  panelSide->SetAlign(alRight);
  panelSide->SetWidth(SidePanelWidth);
  panelSide->SetBevelOuter(bvNone);
  panelSide->SetCaption(WideString());
  panelSide->Hide();
  edListSearch = new TEdit(this);
  edListSearch->SetName("edListSearch");
  edListSearch->SetParent(panelSide);
  edListSearch->SetAlign(alTop);
  // Set before OnChange is attached: that handler uses TimerListEdit, which is made only further
  // down.
  edListSearch->SetText(WideString());
  // Typing refilters after a pause.
  edListSearch->OnChange = [this](TObject*) {
    if (SettingURLText || TabChangeLocked) return;
    TimerListEdit->SetEnabled(false);
    TimerListEdit->SetEnabled(true);
  };
  TimerListEdit = new TTimer(this);
  TimerListEdit->SetName("TimerListEdit");
  TimerListEdit->SetEnabled(false);
  TimerListEdit->SetInterval(500);
  TimerListEdit->OnTimer = [this](TObject*) {
    // One refill for each pause in typing. Both calls below look for themselves whether their list
    // is in view, so the search box serves whichever list is in front.
    TimerListEdit->SetEnabled(false);
    RefillTabsListWhenVisible();
    if (Lists != nullptr) Lists->RefillVisible();
  };

  vstTabs = new TVirtualStringTree(this);
  vstTabs->SetName("vstTabs");
  vstTabs->SetParent(panelSide);
  vstTabs->SetAlign(alClient);
  vstTabs->SetMultiSelect(true);
  vstTabs->SetImages(ImageList_favicons);
  vstTabs->SetPopupMenu(pmBrowser);
  vstTabs->Header()->Columns()->Add()->SetText(u"Name");
  vstTabs->Header()->Columns()->Items(0)->SetWidth(SidePanelWidth - 20);
  vstTabs->Header()->SetVisible(false);
  // Column 0 sorts by title; FillTabsList sorts again by this column after each filling.
  vstTabs->Header()->SetSortColumn(0);
  // The cells are drawn after the tree's own drawing.
  vstTabs->OnGetText = [](TBaseVirtualTree*, TVirtualNode*, TColumnIndex, TVSTTextType, WideString& Text) {
    Text = u" ";
  };
  vstTabs->OnAfterCellPaint = [this](TBaseVirtualTree*, TCanvas* Canvas, TVirtualNode* Node, TColumnIndex Column,
                                     const TRect& CellRect) {
    // A cell without a column comes as -1 and is drawn as well; column 1 and above are not.
    if (Column <= 0) vstTabsAfterCellPaint(Canvas, Node, CellRect);
  };
  vstTabs->OnCompareNodes = [this](TBaseVirtualTree*, TVirtualNode* A, TVirtualNode* B, TColumnIndex Column,
                                   Integer& Result) {
    const auto* a = vstTabs->GetNodeRecord<TSidePanelRow>(A);
    const auto* b = vstTabs->GetNodeRecord<TSidePanelRow>(B);
    // Without both records Result keeps the value the tree passed in.
    if (a == nullptr || b == nullptr) return;
    Result = Column == 1 ? WideCompareText(a->URL, b->URL) : WideCompareText(a->Title, b->Title);
  };
  // A row's Id is the tab's position plus one, taken when the list was filled. The range test
  // keeps a row that outlived its tab from asking the strip for a position that is gone.
  auto showRow = [this](TVirtualNode* Node) {
    const auto* row = Node != nullptr ? vstTabs->GetNodeRecord<TSidePanelRow>(Node) : nullptr;
    if (row != nullptr && row->Id >= 1 && row->Id <= TabCount()) brTabs->SetActiveTab(row->Id - 1);
  };
  vstTabs->OnFocusChanged = [this, showRow](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex) {
    // FillTabsList sets the focus itself under TabsListSyncing; without this test, refilling the
    // list would switch tabs.
    if (!TabsListSyncing) showRow(Node);
  };
  vstTabs->OnDblClick = [this, showRow](TObject*) { showRow(vstTabs->FocusedNode()); };
  // Forgetting the text lets the next move over a tab show its balloon again, even for the same
  // page.
  vstTabs->OnMouseMove = [this](TObject*, TShiftState, Integer, Integer) { BalloonText.clear(); };
  vstTabs->Hide();
}

// ---- drawing ---------------------------------------------------------------

Integer TBrowserForm::TabImageIndex(Integer Index) const {
  if (Index < 0 || Index >= TabCount()) return -1;
  const TWBData& tab = *TabList[static_cast<size_t>(Index)];
  // A loading tab has no image here because DrawTabIcon paints its busy frame in that place.
  // Sections and empty tabs give -1 too.
  return tab.Kind < 0 && tab.Kind != TabKindEmpty && !tab.Loading ? tab.FaviconIndex : -1;
}

void TBrowserForm::DrawTabIcon(TCanvas* Canvas, Integer Index, const TRect& Rect, TColor Background,
                               bool WithFavicon) {
  if (Index < 0 || Index >= TabCount()) return;
  // Not const: drawing a loading tab moves its BusyStep on.
  TWBData& tab = *TabList[static_cast<size_t>(Index)];
  const TPoint at = TrkSmartTabs::ImagePosition(Rect);
  if (tab.Loading) {
    TBitmap32 frame;
    frame.SetSize(BusyFrameSize, BusyFrameSize);
    // The frame shapes are blended onto what is there, so the tab's colour must lie underneath
    // first.
    frame.Clear(Color32(Background));
    // The stored setting is held to the eight styles, 0 to 7; without the data module style 0 is
    // used.
    const Integer style = dm != nullptr ? std::clamp(dm->Settings.Browser_BusyTabAnimType, 0, 7) : 0;
    DrawBusyFrame(frame, style, tab.BusyStep,
                  TBusyColours{Color32(ThemeGrayText), Color32(ThemeWindowText), Color32(ThemeBtnFace)},
                  BusyPicture.get());
    // The step belongs to the tab and moves with each drawing, not with the clock: a tab painted
    // in both the strip and the tabs list advances twice per tick.
    tab.BusyStep = NextBusyStep(style, tab.BusyStep);
    frame.DrawTo(Canvas, at.X, at.Y);
    return;
  }
  if (tab.Kind >= 0 && tab.Kind < SectionCount) {
    TCustomImageList* icons = dm != nullptr ? dm->ImageListSectionsSmall : nullptr;
    const Integer icon = SectionTabIcon(tab.Kind);
    if (icons != nullptr && icon < icons->Count()) icons->Draw(Canvas, at.X, at.Y, icon);
    return;
  }
  // The favicon number is checked against the list's present size, since LoadFavicons empties and
  // refills that list.
  if (WithFavicon && tab.Kind == TabKindWebPage && tab.FaviconIndex >= 0 &&
      tab.FaviconIndex < ImageList_favicons->Count())
    ImageList_favicons->Draw(Canvas, at.X, at.Y, tab.FaviconIndex);
}

void TBrowserForm::TimerBrowserStatusTimer() {
  if (Closing) return;
  // Each repaint advances the busy frames.
  brTabs->Invalidate();
  if (vstTabs->Visible()) vstTabs->Invalidate();
}

// ---- balloon and hint ------------------------------------------------------

void TBrowserForm::TabBalloonTexts(const WideString& URL, const WideString& Title, bool SecurityProblem,
                                   const WideString& SecurityText, size_t CutAt, WideString& BalloonTitle,
                                   WideString& Text) {
  // The cut affects only what is shown; the scheme is tested on the full address. An http address
  // is reported as not secure even without a recorded problem, and other schemes get the bare
  // address.
  Text = Cut(URL, CutAt);
  BalloonTitle = Cut(Title, CutAt);
  if (StartsWith(URL, u"https://")) {
    Text += u"\r\n\r\n";
    Text += SecurityProblem ? u"Connection is NOT SECURE\r\n" + SecurityText : WideString(u"Secured and Encrypted Connection");
  } else if (StartsWith(URL, u"http://")) {
    Text += u"\r\n\r\nConnection is NOT SECURE";
    if (SecurityProblem) Text += u"\r\n" + SecurityText;
  }
}

TBalloon* TBrowserForm::TabBalloon() {
  // The main window's balloon is preferred, so that browser windows share one; an own balloon is
  // made on first need and kept for later calls.
  if (SmallMain != nullptr && SmallMain->Balloon != nullptr) return SmallMain->Balloon;
  if (!FOwnBalloon) FOwnBalloon = std::make_unique<TBalloon>(nullptr);
  return FOwnBalloon.get();
}

void TBrowserForm::CloseTabBalloon() {
  // An empty BalloonText means that nothing is showing. Left filled, it would make
  // ShowConnectionBalloon skip the same page on the next hover.
  BalloonText.clear();
  if (SmallMain != nullptr)
    SmallMain->HideBalloon();
  else if (FOwnBalloon && FOwnBalloon->Visible())
    FOwnBalloon->Hide();
}

void TBrowserForm::SetShowTabBalloon(bool Value) {
  ShowTabBalloon = Value;
  // Needs the action, so BuildTabCommands must have run before.
  actShowTabBalloon->SetChecked(Value);
}

// Gives the tab a balloon may describe. On nullptr the balloon is closed already, so callers
// simply return. It also acts: resting on a deferred tab can start its loading.
const TWBData* TBrowserForm::BalloonTab(Integer Index) {
  if (!ShowTabBalloon || Index < 0 || Index >= TabCount()) {
    CloseTabBalloon();
    return nullptr;
  }
  const TWBData& tab = *TabList[static_cast<size_t>(Index)];
  if (tab.LoadPending) {
    // Loading starts only if the setting allows it. Either way there is no balloon yet, since the
    // page has nothing to report.
    if (dm != nullptr && dm->Settings.LoadTabOnMouseHover) NavigateTab(UTF8Decode(tab.URL), Index);
    CloseTabBalloon();
    return nullptr;
  }
  return &tab;
}

void TBrowserForm::brTabsMouseMove(Integer X, Integer Y) {
  const Integer index = brTabs->TabAt(TPoint{X, Y});
  const TWBData* hovered = BalloonTab(index);
  if (hovered == nullptr) return;
  const TWBData& tab = *hovered;
  // A loaded web page is the tab with a browser.
  if (tab.Kind != TabKindWebPage) {
    CloseTabBalloon();
    return;
  }
  // Four pixels right of the mouse and six above the strip's lower edge, turned into screen
  // coordinates; the corner is chosen by the position inside the strip.
  ShowConnectionBalloon(UTF8Decode(tab.URL), tab, brTabs->ClientToScreen(TPoint{X + 4, brTabs->Height() - 6}), X + 4);
}

void TBrowserForm::ShowConnectionBalloon(const WideString& URL, const TWBData& Tab, TPoint At, Integer CornerX) {
  WideString title, text;
  TabBalloonTexts(URL, Tab.Title, Tab.SecurityProblem, Tab.SecurityText, BalloonCut, title, text);
  // Mouse moves come in a stream; the balloon is shown again only when its text changes. The title
  // is not compared, so two tabs with the same address and security state count as one.
  if (text == BalloonText) return;
  BalloonText = text;
  TBalloon* balloon = TabBalloon();
  // Chooses the balloon's corner by the room on the left: for a balloon 250 wide, CornerX 100
  // gives BalloonTopLeft, and 250 or more gives BalloonTopRight.
  const Byte corner = CornerX < balloon->ClientWidth() ? BalloonTopLeft : BalloonTopRight;
  balloon->ShowBalloon(At.X, At.Y, title, text, BalloonInfo, BalloonSeconds, corner);
}

void TBrowserForm::tbiurlstatusDrawHint() {
  const Integer index = brTabs->ActiveTab();
  // With nothing to describe, the main window's status text is emptied as well; BalloonTab then
  // closes the balloon.
  if ((!ShowTabBalloon || index < 0 || index >= TabCount()) && SmallMain != nullptr) SmallMain->SetStatusText(WideString());
  const TWBData* hovered = BalloonTab(index);
  if (hovered == nullptr) return;
  const TWBData& tab = *hovered;
  // The address comes from the live browser rather than from the tab's record, so a tab that has
  // no browser ends here with the balloon closed.
  TBrowserControl* browser = Web != nullptr ? Web->TabBrowser(index) : nullptr;
  if (browser == nullptr) {
    CloseTabBalloon();
    return;
  }
  const TPoint point = tbMainNavBar->ClientToScreen(TPoint{100, 30});
  const TPoint at{point.X + 4, point.Y - 6};
  ShowConnectionBalloon(UTF8Decode(browser->MainFrameURL()), tab, at, at.X);
}

void TBrowserForm::brTabsTabHintShow(Integer Index, const TRect& TabRect) {
  if (Index < 0 || Index >= TabCount()) {
    CloseTabBalloon();
    return;
  }
  const TWBData& tab = *TabList[static_cast<size_t>(Index)];
  // Leaves an open balloon as it is, unlike a position outside the strip, which closes it.
  if (tab.Kind != TabKindWebPage || tab.LoadPending) return;
  // The hint names the page only.
  const WideString text = Cut(UTF8Decode(tab.URL), HintCut);
  // BalloonText is shared with the hover balloon: whichever text was shown last is the one
  // compared, so a hint can take the place of a balloon and the other way round.
  if (text == BalloonText) return;
  BalloonText = text;
  TBalloon* balloon = TabBalloon();
  const TPoint at = brTabs->ClientToScreen(TPoint{TabRect.Left + 32, TabRect.Bottom - 12});
  const Byte corner = TabRect.Left + 32 < balloon->ClientWidth() ? BalloonTopLeft : BalloonTopRight;
  balloon->ShowBalloon(at.X, at.Y, tab.Title, text, BalloonInfo, HintSeconds, corner);
}

// ---- the tab commands -----------------------------------------------------------

void TBrowserForm::UpdateTabActions() {
  const Integer count = TabCount();
  auto set = [](TAction* Action, bool On) {
    Action->SetEnabled(On);
    Action->SetVisible(On);
  };
  // Only disabled at the limit, not hidden like the commands below, so it keeps its place in the
  // menu.
  actNewTab->SetEnabled(count < MaxTabs);
  set(actCloseTab, count >= 1);
  // These make sense only from two tabs on; with one tab, closing it is left to actCloseTab.
  for (TAction* a : {actCloseOthers, actCloseAllTabs, actCloseAllButHome, actNextTab, actPrevTab}) set(a, count >= 2);
  set(actCloseAllRight, count >= 2 && CurrentTab < count - 1);
  actTabsList->SetChecked(vstTabs->Visible() && panelSide->Visible());
  actShowTabBalloon->SetChecked(ShowTabBalloon);
}

void TBrowserForm::RefillTabsListWhenVisible() {
  // Both are asked because the list can be marked visible while the panel around it is hidden.
  // Hidden lists are not kept up to date; actTabsListExecute fills on showing.
  if (vstTabs->Visible() && panelSide->Visible()) FillTabsList();
}

void TBrowserForm::actNewTabExecute() {
  CloseTabBalloon();
  // Tested again here, because the action's enabled state is only as fresh as its last update.
  if (TabCount() >= MaxTabs) return;
  AddTab(AnsiString(), false, WideString());
  if (edURL->CanFocus()) edURL->SetFocus();
}

void TBrowserForm::actCloseTabExecute() {
  CloseTabBalloon();
  if (TabList.empty()) return;
  // CurrentTab may lie outside the list; the clamp is valid because an empty list has returned
  // above.
  const Integer index = std::clamp(CurrentTab, 0, TabCount() - 1);
  FreeTab(index);
  TabChangeLocked = true;
  brTabs->DeleteTab(index);
  TabChangeLocked = false;
  if (TabList.empty()) {
    ShowEmptyBody();
  } else {
    // The tab to the right moves into the freed place and becomes current; if the last one was
    // closed, its left neighbour does. Of five tabs, closing position 2 keeps 2, closing 4 gives
    // 3.
    CurrentTab = index < TabCount() ? index : index - 1;
    // The lock covers only the strip's own change; the page is then brought up by the one explicit
    // ActivateTab below.
    TabChangeLocked = true;
    brTabs->SetActiveTab(CurrentTab);
    TabChangeLocked = false;
    ActivateTab(CurrentTab);
  }
  RefillTabsListWhenVisible();
}

void TBrowserForm::actCloseOthersExecute() {
  CloseTabBalloon();
  if (TabCount() < 2) return;
  const Integer keep = std::clamp(CurrentTab, 0, TabCount() - 1);
  TabChangeLocked = true;
  // Backwards, so that a deletion does not shift the positions still to come. With five tabs and
  // keep = 2 the order is 4, 3, 1, 0; the second loop takes the same order through the records, so
  // strip and records match again.
  for (Integer i = TabCount() - 1; i >= 0; --i)
    if (i != keep) brTabs->DeleteTab(i);
  TabChangeLocked = false;
  for (Integer i = TabCount() - 1; i >= 0; --i)
    if (i != keep) FreeTab(i);
  // With the others gone, the kept tab is the first one, wherever it stood before.
  CurrentTab = 0;
  ActivateTab(0);
  RefillTabsListWhenVisible();
}

void TBrowserForm::actCloseAllRightExecute() {
  CloseTabBalloon();
  // The inner max keeps the upper bound from falling below 0 when there are no tabs, which
  // std::clamp does not allow. The next line then returns, as 0 >= -1.
  const Integer keep = std::clamp(CurrentTab, 0, std::max(0, TabCount() - 1));
  if (keep >= TabCount() - 1) return;
  TabChangeLocked = true;
  // CurrentTab needs no change: only positions to its right go, again from the end.
  for (Integer i = TabCount() - 1; i > keep; --i) brTabs->DeleteTab(i);
  TabChangeLocked = false;
  for (Integer i = TabCount() - 1; i > keep; --i) FreeTab(i);
  RefillTabsListWhenVisible();
}

void TBrowserForm::actCloseAllTabsExecute() {
  CloseTabBalloon();
  // Reset before the tabs are freed, so it does not point past the end of the shrinking list.
  CurrentTab = 0;
  for (Integer i = TabCount() - 1; i >= 0; --i) FreeTab(i);
  brTabs->Clear();
  ShowEmptyBody();
  if (edURL->CanFocus()) edURL->SetFocus();
  RefillTabsListWhenVisible();
}

void TBrowserForm::actCloseAllButHomeExecute() {
  CloseTabBalloon();
  CurrentTab = 0;
  for (Integer i = TabCount() - 1; i >= 0; --i) FreeTab(i);
  brTabs->Clear();
  // The home tab is closed with the rest, and the switch to section 0 is what brings it back. If
  // no tab came of it, or there is no data module, the empty body is shown instead.
  if (dm != nullptr) dm->SwitchToSection(0);
  if (TabList.empty()) ShowEmptyBody();
  RefillTabsListWhenVisible();
}

void TBrowserForm::actNextTabExecute() {
  if (TabCount() < 2) return;
  // Wraps round: after position 2 of three tabs comes 0. CurrentTab is set before the strip is
  // told.
  CurrentTab = CurrentTab + 1 >= TabCount() ? 0 : CurrentTab + 1;
  brTabs->SetActiveTab(CurrentTab);
}

void TBrowserForm::actPrevTabExecute() {
  if (TabCount() < 2) return;
  // The same ring backwards: from 0 to the last tab.
  CurrentTab = CurrentTab <= 0 ? TabCount() - 1 : CurrentTab - 1;
  brTabs->SetActiveTab(CurrentTab);
}

void TBrowserForm::actTabsListExecute() {
  panelSide->Show();
  // The three lists share the panel's space, so the history and downloads lists must go before
  // this one comes to the front.
  if (Lists != nullptr) Lists->HideLists();
  vstTabs->Show();
  vstTabs->BringToFront();
  FillTabsList();
}

void TBrowserForm::actShowTabBalloonExecute() {
  SetShowTabBalloon(!ShowTabBalloon);
  if (!ShowTabBalloon) CloseTabBalloon();
}

// ---- the tabs list -----------------------------------------------------------

void TBrowserForm::FillTabsList() {
  vstTabs->BeginUpdate();
  vstTabs->Clear();
  const WideString filter = WideLowerCase(Trim(edListSearch->Text()));
  const Integer active = brTabs->ActiveTab();
  // The extra 16 pixels make room for the second line, the address, which vstTabsAfterCellPaint
  // draws below the title.
  const Cardinal height = vstTabs->DefaultNodeHeight() + 16;
  TVirtualNode* focused = nullptr;
  for (Integer i = 0; i < TabCount(); ++i) {
    const TWBData& tab = *TabList[static_cast<size_t>(i)];
    const WideString url = UTF8Decode(tab.URL);
    // The title and the address are searched as one text, in any case; an empty filter keeps each
    // tab.
    if (!filter.empty() && WideLowerCase(tab.Title + url).find(filter) == WideString::npos) continue;
    TVirtualNode* node = vstTabs->AddChild(nullptr);
    auto row = std::make_unique<TSidePanelRow>();
    // The position in TabList, counted from 1. Sorting moves the rows but not this number, so a
    // row still finds its tab.
    row->Id = i + 1;
    row->Title = tab.Title;
    row->URL = url;
    vstTabs->SetNodeRecord(node, std::move(row));
    vstTabs->SetNodeHeight(node, height);
    if (i == active) focused = node;
  }
  // Stays nullptr when the filter leaves the active tab out; then no row is focused or scrolled
  // to.
  if (focused != nullptr) {
    TabsListSyncing = true;
    vstTabs->SetFocusedNode(focused);
    vstTabs->SetSelected(focused, true);
    TabsListSyncing = false;
  }
  if (vstTabs->Header()->SortColumn() >= 0)
    vstTabs->SortTree(vstTabs->Header()->SortColumn(), vstTabs->Header()->SortDirection());
  vstTabs->FullExpand();
  // After sorting, because only then does the row have its final place.
  if (focused != nullptr) vstTabs->ScrollIntoView(focused);
  vstTabs->EndUpdate();
  vstTabs->Invalidate();
}

void TBrowserForm::vstTabsAfterCellPaint(TCanvas* Canvas, TVirtualNode* Node, const TRect& CellRect) {
  const auto* row = vstTabs->GetNodeRecord<TSidePanelRow>(Node);
  // Rows can be older than the present tabs until the next filling; those beyond the end are not
  // drawn.
  if (row == nullptr || row->Id < 1 || row->Id > TabCount()) return;
  const TWBData& tab = *TabList[static_cast<size_t>(row->Id - 1)];
  const bool selected = vstTabs->Selected(Node);
  const TColor back = selected ? ThemeHighlight : ThemeBtnFace;
  const TRect iconRect{CellRect.Left - 13, CellRect.Top - 2, CellRect.Right - 2, CellRect.Bottom};
  Canvas->Brush()->SetStyle(bsSolid);
  Canvas->Brush()->SetColor(selected ? ThemeHighlight : ThemeWindow);
  Canvas->FillRect(CellRect);
  Canvas->Brush()->SetStyle(bsClear);
  Canvas->Font()->SetName(MainThemeFontName);
  Canvas->Font()->SetSize(9);
  Canvas->Font()->SetStyle({});
  Canvas->Font()->SetColor(selected ? ThemeHighlightText : ThemeWindowText);
  // Leaves the left of the cell free for the icon, whose 16 pixel square runs from 3 to 19.
  const Integer left = CellRect.Left + 22;
  Canvas->TextOut(left, CellRect.Top + 2, row->Title);
  // The address below, by the page's security.
  WideString url = row->URL;
  TColor colour = selected ? ThemeHighlightText : ThemeGrayText;
  Integer indent = 16;
  Integer image = -1;
  if (tab.SecurityProblem) {
    url = ReplacedFirst(url, u"http://", u"NOT SECURE ");
    colour = ThemeWarning;
    image = 364;
  } else if (StartsWith(url, u"https://")) {
    url = url.substr(8);
    // TColor keeps blue in the high byte and red in the low one; both values are greens, the
    // lighter for dark themes.
    colour = selected ? ThemeHighlightText : ThemeIsDark ? TColor(0x92C993) : TColor(0x3A9A3D);
    image = 500;
  } else {
    // No image in front of the address here, so it starts flush with the title.
    indent = 0;
    if (tab.Kind == TabKindWebPage) url = ReplacedFirst(url, u"http://", u"unsecure ");
  }
  Canvas->Font()->SetSize(7);
  Canvas->Font()->SetColor(colour);
  Canvas->TextOut(left + indent, CellRect.Top + 20, url);
  TCustomImageList* small = dm != nullptr ? dm->ImageListSmall : nullptr;
  if (image >= 0 && small != nullptr && image < small->Count())
    small->Draw(Canvas, CellRect.Left + 22, CellRect.Top + 20, image);
  // The icon as the strip draws it, on the row's colour.
  Canvas->Brush()->SetStyle(bsSolid);
  Canvas->Brush()->SetColor(back);
  // The square under the icon: iconRect starts 13 left of and 2 above the cell, so this lands 3
  // right and 2 down inside it.
  Canvas->FillRect(TRect{iconRect.Left + 16, iconRect.Top + 4, iconRect.Left + 32, iconRect.Top + 20});
  DrawTabIcon(Canvas, row->Id - 1, iconRect, back, true);
}

// Answers for the current tab only, as its address, a comma and the quoted title. Asking has
// effects: CurrentTab is brought into range and that tab is activated. Text stays empty when there
// is no tab or the tab is not a web page.
void TBrowserForm::GetTabURLs(WideString& Text) {
  Text.clear();
  if (TabList.empty()) return;
  CurrentTab = std::clamp(CurrentTab, 0, TabCount() - 1);
  ActivateTab(CurrentTab);
  const TWBData& tab = *TabList[static_cast<size_t>(CurrentTab)];
  if (tab.Kind != TabKindWebPage) return;
  Text = UTF8Decode(tab.URL) + u",\"" + tab.Title.substr(0, TabURLsTitleCut) + u"\"";
}

// ---- site icons ------------------------------------------------------------

AnsiString TBrowserForm::FaviconFileName(const AnsiString& Host) const {
  // LoadFavicons takes the empty name as having no icon file.
  if (dm == nullptr) return AnsiString();
  return dm->Folders().DownloadCacheFolder + FaviconCacheName(Host) + ".png";
}

void TBrowserForm::CacheFavicon(const AnsiString& URL) {
  if (dm == nullptr || URL.find("://") == AnsiString::npos) return;
  const AnsiString host = ExtractURLHost(URL);
  // A host that gives no cache name has no file to store under, so nothing is fetched.
  if (FaviconCacheName(host).empty()) return;
  const AnsiString file = FaviconFileName(host);
  std::error_code error;
  std::filesystem::create_directories(dm->Folders().DownloadCacheFolder, error);
  // A failure to make the folder shows here, not as an exception, because the error code is
  // passed. A file already there is kept and not fetched again.
  if (!std::filesystem::is_directory(dm->Folders().DownloadCacheFolder) || std::filesystem::exists(file)) return;
  const AnsiString service = UTF8Encode(dm->Settings.Browser_FaviconServiceURL);
  AnsiString address = service;
  // The first %s in the service's address is replaced by the host; an address without one is used
  // unchanged.
  if (const size_t at = address.find("%s"); at != AnsiString::npos) address.replace(at, 2, host);
  TMemoryStream stream;
  // Only a full answer is written. After a failure no file exists, so a later call for the same
  // host tries again.
  if (dm->HttpGetToStream(stream, address, AnsiString(), false, 0) != 200 || stream.Size() == 0) return;
  stream.SaveToFile(file);
}

void TBrowserForm::LoadFavicons() {
  if (TabChangeLocked) return;
  // Remembered so that both ways out, normal and by exception, leave the timer as it was. It
  // stands still while the image list and the tabs' numbers do not match.
  const bool timerOn = TimerBrowserStatus->Enabled();
  TimerBrowserStatus->SetEnabled(false);
  try {
    ImageList_favicons->Clear();
    for (const auto& tab : TabList) {
      if (tab->Kind >= 0) continue;
      // Clearing the list made the old number meaningless, so it is dropped before anything can
      // skip the tab.
      tab->FaviconIndex = -1;
      const AnsiString file = FaviconFileName(ExtractURLHost(tab->URL));
      if (file.empty() || !std::filesystem::exists(file)) continue;
      try {
        TPngImage png;
        png.LoadFromFile(file);
        // The number is the image's place in the fresh list. Each tab adds its own image, even
        // when several share a host.
        tab->FaviconIndex = ImageList_favicons->AddImage(png);
      } catch (const Exception&) {
        // An unreadable picture costs only this tab its icon; the loop goes on with the others.
        tab->FaviconIndex = -1;
      }
    }
  } catch (...) {
    TimerBrowserStatus->SetEnabled(timerOn);
    throw;
  }
  TimerBrowserStatus->SetEnabled(timerOn);
  brTabs->Invalidate();
}
