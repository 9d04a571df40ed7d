/*
 * Runs a browser window whose tabs show web pages, section windows or a grid of bookmark cards.
 * Each tab has an entry in TabList and one in the strip brTabs at the same index, and both must
 * change together. An address passes through Navigate to NavigateTab, which decides the tab's
 * kind, and then to ActivateTab, which brings the matching view forward. TabChangeLocked silences
 * the strip while the code itself moves tabs, and Closing stops new navigation during shutdown.
 * Section windows belong to the data module and are only borrowed as children of PanelBrowserBody.
 */
#include "shell/BrowserForm.h"

#include <algorithm>

#include "controls/Balloon.h"
#include "controls/PlixControls.h"
#include "controls/plixContactGrid.h"
#include "controls/plixRegistry.h"
#include "datamodule/AppFolders.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Unicode.h"
#include "platform/tabs/SmartTabs.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "controls/vtree/VirtualTrees.h"
#include "platform/vcl/ImgList.h"
#include "shell/BaseSubForm.h"
#include "shell/BookmarkCards.h"
#include "shell/SectionForms.h"
#include "shell/WebBrowser.h"
#include "shell/BrowserSideLists.h"
#include "shell/BrowserSuggestions.h"

namespace {

// clang-format off
constexpr const char16_t* SectionTitles[SectionCount] = {
    u"Home", u"Calendar", u"Contacts", u"Tasks", u"Documents", u"Journal", u"Noteboard", u"Planner",
    u"Reports", u"Messages", u"Bookmarks", u"Vault", u"Finance", u"Resources", u"Database Search"};
// The order in which the close query asks the docked section windows.
constexpr Integer CloseQueryOrder[] = {0, 1, 2, 3, 4, 5, 7, 6, 8, 9, 10, 11, 13, 12};
// clang-format on

// The tab strip's active and hot colours from the palette; the inactive
// ones are the base colour lowered by 32 per channel.
TColor Darker(TColor Colour, Integer By) {
  // The subtraction is done with signed numbers so that a channel below By ends at 0 instead of
  // wrapping round: 240 lowered by 32 gives 208, and 16 gives 0.
  const Cardinal c = ColorToRGB(Colour);
  auto down = [By](Cardinal v) { return static_cast<Cardinal>(std::max<Integer>(0, static_cast<Integer>(v) - By)); };
  return static_cast<TColor>(down(c & 0xFF) | down((c >> 8) & 0xFF) << 8 | down((c >> 16) & 0xFF) << 16);
}

// Whether a section page is shown in front when navigated to: home while
// nobody is signed in, else a section whose right the user holds.
bool SectionShownInFront(Integer Kind) {
  // A right of 0 means that the section needs none. Without a data module there is nobody to ask,
  // and the page is shown.
  if (dm == nullptr) return true;
  const TSignInState& user = dm->SignInState();
  if (!user.SignedIn) return Kind == 0;
  const Integer right = Tdm::SectionRight(Kind);
  return right == 0 || user.HasRight(right);
}

}  // namespace

// Builds the controls from the outside in: address bar, tab strip, body, card grid, side panel and
// commands. Web, Lists and Suggestions come last because they are given the form with its
// controls. Handlers that may run earlier, such as the address bar's layout, therefore test Web
// for null.
TBrowserForm::TBrowserForm(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  SetName("BrowserForm");
  SetCaption(u"Vellumix");
  SetClientWidth(1000);
  SetClientHeight(700);
  // The address bar before the title row: the top-aligned control aligned
  // last is the topmost.
  tbMainNavBar = new TPanel(this);
  tbMainNavBar->SetName("tbMainNavBar");
  tbMainNavBar->SetParent(this);
  tbMainNavBar->SetAlign(alTop);
  tbMainNavBar->SetHeight(31);
  tbMainNavBar->SetBevelOuter(bvNone);
  tbMainNavBar->SetCaption(WideString());
  edURLFrame = new TPanel(this);
  edURLFrame->SetName("edURLFrame");
  edURLFrame->SetParent(tbMainNavBar);
  // The frame is one pixel larger than the edit on every side, 602 by 25 around 600 by 23. Its
  // colour is thus seen as a thin border, which ShowSecurity uses to show the state of the page.
  edURLFrame->SetBounds(5, 3, 602, 25);
  edURLFrame->SetBevelOuter(bvNone);
  edURLFrame->SetCaption(WideString());
  edURL = new TEdit(this);
  edURL->SetName("edURL");
  edURL->SetParent(edURLFrame);
  edURL->SetBounds(1, 1, 600, 23);
  tbiurlstatus = new TPaintBox(this);
  tbiurlstatus->SetName("tbiurlstatus");
  tbiurlstatus->SetParent(tbMainNavBar);
  tbiurlstatus->SetBounds(612, 7, 16, 16);
  tbiurlstatus->OnPaint = [this](TObject*) {
    TCustomImageList* images = dm != nullptr ? dm->ImageListSmall : nullptr;
    // The picture number is checked against the list before drawing, since the list may be missing
    // or shorter.
    if (images != nullptr && URLStatusImage < images->Count()) images->Draw(tbiurlstatus->Canvas(), 0, 0, URLStatusImage);
  };
  tbtSSLstatus = new TLabel(this);
  tbtSSLstatus->SetName("tbtSSLstatus");
  tbtSSLstatus->SetParent(tbMainNavBar);
  tbtSSLstatus->SetLeft(632);
  tbtSSLstatus->SetTop(8);
  tbtSSLstatus->SetCaption(WideString());
  edURL->SetText(WideString());
  tbMainNavBar->OnResize = [this](TObject*) { tbMainNavBarResize(); };
  // The focus changes the width of the box and shows or hides "Go", so entering and leaving both
  // lay the bar out again.
  edURL->OnEnter = [this](TObject*) { tbMainNavBarResize(); };
  edURL->OnExit = [this](TObject*) { tbMainNavBarResize(); };
  edURL->OnKeyDown = [this](TObject*, Word& Key, TShiftState) {
    if (Key != VK_RETURN) return;
    // Clearing the key marks it as handled, so Return is not processed a second time by the
    // control.
    Key = 0;
    Navigate(edURL->Text());
  };

  PanHolder = new TPanel(this);
  PanHolder->SetName("PanHolder");
  PanHolder->SetParent(this);
  PanHolder->SetAlign(alTop);
  PanHolder->SetHeight(30);
  PanHolder->SetBevelOuter(bvNone);
  PanHolder->SetCaption(WideString());
  brTabs = new TrkSmartTabs(this);
  brTabs->SetName("brTabs");
  brTabs->SetParent(PanHolder);
  brTabs->SetAlign(alClient);
  brTabs->SetTabOffset(65);
  brTabs->OnTabChange = [this](TObject*) { TabChange(); };
  brTabs->OnCloseTab = [this](TObject*, Integer Index, bool& Close) {
    Close = Index >= 0 && Index < TabCount();
    if (Close) CloseTab(Index);
  };
  brTabs->ActiveOpacity = 255;
  brTabs->HotOpacity = 192;
  brTabs->InactiveOpacity = 224;
  ImageList_favicons = new TCustomImageList(this);
  ImageList_favicons->SetName("ImageList_favicons");
  ImageList_favicons->SetSize(16, 16);
  brTabs->SetImages(ImageList_favicons);
  // The strip keeps no picture numbers of its own; it asks for each tab's when it needs one.
  brTabs->OnGetImageIndex = [this](TObject*, Integer Tab, Integer& Index) { Index = TabImageIndex(Tab); };
  brTabs->OnCustomDraw = [this](TObject*, TCanvas* Canvas, Integer Index, TrkTabState State, const TRect& Rect) {
    DrawTabIcon(Canvas, Index, Rect, brTabs->TabColor(State), false);
  };
  brTabs->OnMouseMove = [this](TObject*, TShiftState, Integer X, Integer Y) { brTabsMouseMove(X, Y); };
  brTabs->OnMouseLeave = [this](TObject*) { CloseTabBalloon(); };
  brTabs->OnTabHintShow = [this](TObject*, Integer Index, const TRect& Rect) { brTabsTabHintShow(Index, Rect); };
  brTabs->OnAddClick = [this](TObject*) { actNewTabExecute(); };

  PanelBrowserBody = new TPanel(this);
  PanelBrowserBody->SetName("PanelBrowserBody");
  PanelBrowserBody->SetParent(this);
  PanelBrowserBody->SetAlign(alClient);
  PanelBrowserBody->SetBevelOuter(bvNone);
  PanelBrowserBody->SetCaption(WideString());
  PanelBrowserBody->OnClick = [this](TObject*) { PanelBrowserBodyClick(); };

  BookmarkGrid = new TplixContactGrid(this);
  BookmarkGrid->SetName("BookmarkGrid");
  BookmarkGrid->SetParent(PanelBrowserBody);
  BookmarkGrid->SetAlign(alClient);
  BookmarkGrid->DefaultCellWidth = BookmarkGridCellWidth;
  BookmarkGrid->OnLaunchHyperLink = [this](TObject*, const WideString& URL, TcgCellObject*, TPcgCellData) {
    Navigate(URL);
  };
  // A double click edits the card's bookmark.
  BookmarkGrid->OnDoubleClick = [this](TObject*) {
    // Web is still null while the window is being built and again once it is being destroyed.
    if (Web != nullptr && Web->actEditBookmark != nullptr) Web->actEditBookmark->Execute();
  };
  BookmarkGrid->Show();
  BuildSidePanel();
  BuildTabCommands();

  OnCloseQuery = [this](TObject*, bool& CanClose) { FormCloseQuery(CanClose); };
  // Freed once closed; hidden at once, so that the program's quit finds
  // no window left open.
  OnClose = [this](TObject*, TCloseAction& Action) {
    Action = caFree;
    Hide();
  };
  Loaded();
  // The number of browser windows, this one included.
  Integer count = 0;
  for (Integer i = 0; i < Screen->FormCount(); ++i)
    if (dynamic_cast<TBrowserForm*>(Screen->Forms(i)) != nullptr) ++count;
  // Counting the browser windows gives the next number: with two already open this one becomes 3.
  // The minimum of 1 covers the case where the screen does not list this form yet. Navigate passes
  // the number on with every link.
  FWindowNumber = std::max(count, 1);
  Web = std::make_unique<TWebBrowser>(*this);
  Lists = std::make_unique<TBrowserSideLists>(*this);
  Suggestions = std::make_unique<TBrowserSuggestions>(*this);
}

TBrowserForm::~TBrowserForm() {
  // Set before anything is taken down, so that a Navigate called from one of the parts returns at
  // once. The helpers then go in the reverse order of their creation, while the controls they work
  // on still exist.
  Closing = true;
  Suggestions.reset();
  Lists.reset();
  Web.reset();
  // The section windows are the data module's: they leave the body first.
  if (dm != nullptr)
    for (TSectionWindow* window : dm->SectionForms)
      if (auto* form = dynamic_cast<TBaseSubForm*>(window); form != nullptr && form->Parent() == PanelBrowserBody) {
        // Only windows docked in this body are detached; those in another browser window have
        // another parent and are left alone.
        form->Hide();
        form->SetParent(nullptr);
      }
  TabList.clear();
}

// The match is exact and the order of the tests counts. A section's number is returned as the kind
// itself, so kinds from 0 up are sections and the special kinds have values outside that range.
// Whatever fits nothing else is taken for a web page.
Integer TBrowserForm::SectionKindFromURL(const WideString& URL) {
  if (URL.empty()) return TabKindEmpty;
  if (URL == u"vellumix://") return TabKindBarePage;
  for (Integer section = 0; section < SectionCount; ++section)
    if (URL == Tdm::GetSectionURL(section)) return section;
  return TabKindWebPage;
}

WideString TBrowserForm::SectionTitle(Integer Kind) {
  return Kind >= 0 && Kind < SectionCount ? WideString(SectionTitles[Kind]) : WideString();
}

// Appends the entry and the strip's tab and returns the new index, or -1 when tabs are disabled or
// MaxTabs is reached. A section always bears its own title; other tabs take the given one or,
// failing that, the host. A pending tab is not loaded here but when ActivateTab first reaches it.
Integer TBrowserForm::AddTab(const AnsiString& URL, bool Pending, const WideString& Title) {
  if (!TabsEnabled || TabCount() >= MaxTabs) return -1;
  auto tab = std::make_unique<TWBData>();
  tab->Kind = SectionKindFromURL(UTF8Decode(URL));
  tab->LoadPending = Pending;
  tab->URL = URL;
  if (tab->Kind >= 0)
    tab->Title = SectionTitle(tab->Kind);
  else if (!Title.empty())
    tab->Title = Title;
  else
    tab->Title = UTF8Decode(ExtractURLHost(URL));
  // The caption is copied because the entry is moved into the list below, after which tab is null.
  const WideString caption = tab->Title;
  tbtSSLstatus->SetCaption(WideString());
  URLStatusImage = 493;
  tbiurlstatus->Invalidate();
  // The entry goes in before the strip learns of the tab. If the strip reports a change at once,
  // TabChange already finds an entry for the new index.
  TabList.push_back(std::move(tab));
  CurrentTab = TabCount() - 1;
  // Kept in a local, so that the result stays right even if the navigation below changes
  // CurrentTab.
  const Integer index = CurrentTab;
  brTabs->AddTab(caption);
  RefillTabsListWhenVisible();
  if (!Pending) Navigate(UTF8Decode(URL));
  return index;
}

void TBrowserForm::AddTab(const WideString& URL, bool Activate) {
  const Integer index = AddTab(UTF8Encode(URL), false, WideString());
  if (index >= 0 && Activate && brTabs->ActiveTab() != index) brTabs->SetActiveTab(index);
}

// The strip is moved under the lock and ActivateTab is then called directly. The page is so
// activated exactly once, also when the strip was already on that tab. Without Activate it is a
// plain search for the first match.
Integer TBrowserForm::FindTabIndex(Integer Kind, bool Activate) {
  for (Integer i = 0; i < TabCount(); ++i)
    if (TabList[static_cast<size_t>(i)]->Kind == Kind) {
      if (Activate) {
        TabChangeLocked = true;
        brTabs->SetActiveTab(i);
        TabChangeLocked = false;
        CurrentTab = i;
        ActivateTab(i);
      }
      return i;
    }
  return -1;
}

Integer TBrowserForm::FindTabByURL(const WideString& URL, bool Activate) {
  // Addresses are compared in the UTF-8 form in which the tabs keep them, character for character;
  // a difference in case or a trailing slash makes another tab.
  const AnsiString url = UTF8Encode(URL);
  for (Integer i = 0; i < TabCount(); ++i)
    if (TabList[static_cast<size_t>(i)]->URL == url) {
      if (Activate) {
        TabChangeLocked = true;
        brTabs->SetActiveTab(i);
        TabChangeLocked = false;
        CurrentTab = i;
        ActivateTab(i);
      }
      return i;
    }
  return -1;
}

// The strip's own change event. It is ignored while the code moves tabs itself, and an index
// without an entry is dropped, as the two lists may differ for a moment during adding and
// deleting.
void TBrowserForm::TabChange() {
  if (TabChangeLocked) return;
  const Integer active = brTabs->ActiveTab();
  if (active < 0 || active >= TabCount()) return;
  CurrentTab = active;
  ActivateTab(CurrentTab);
}

void TBrowserForm::ShowTitle(const TWBData& Tab) {
  PanHolder->SetCaption(WideString(18, u' ') + Tab.Title);
  SetCaption(Tab.Title + u" - Vellumix");
}

// Chooses border, picture and words in order of weight: a reported problem wins over an https
// address, and that over the plain state. "Not secure" is said of web pages only; sections and
// empty tabs show no words.
void TBrowserForm::ShowSecurity(const TWBData& Tab) {
  TColor frame = ThemeBtnShadow;
  WideString caption;
  if (Tab.SecurityProblem) {
    // Colours are written blue, green, red from the high byte down, so 0x8080FF is a light red.
    // The dark theme gets paler tones than the light one.
    frame = ThemeIsDark ? TColor(0x8080FF) : ThemeWarning;
    // The problem stays said as long as the page shows.
    caption = Tab.SecurityText;
    URLStatusImage = 364;
  } else if (Tab.URL.rfind("https://", 0) == 0) {
    frame = ThemeIsDark ? TColor(0x92C993) : TColor(0x3A9A3D);
    caption = u"Secure";
    URLStatusImage = 431;
  } else {
    URLStatusImage = 493;
    if (Tab.Kind == TabKindWebPage) caption = u"Not secure";
  }
  edURLFrame->SetColor(frame);
  tbtSSLstatus->SetCaption(caption);
  tbtSSLstatus->Font()->SetColor(Tab.SecurityProblem ? frame : ThemeBtnText);
  tbiurlstatus->Invalidate();
}

// Lays the bar out from left to right. At a width of 1000 without the find box the edit gets 803
// and its frame ends at 810. With the focus the edit gets 780, the frame ends at 787 and "Go"
// fills the space up to 810. The status picture and words therefore stay where they are when the
// focus changes.
void TBrowserForm::tbMainNavBarResize() {
  const Integer bar = tbMainNavBar->Width();
  TEdit* find = Web != nullptr ? Web->edSearch : nullptr;
  const bool finding = find != nullptr && find->Visible();
  Integer width = finding ? bar - find->Width() - 229 : bar - 197;
  if (edURL->Focused()) width -= 23;
  // The minimum keeps a very narrow window from giving the edit a zero or negative width.
  width = std::max<Integer>(width, 50);
  edURLFrame->SetWidth(width + 2);
  edURL->SetWidth(width);
  Integer right = edURLFrame->Left() + edURLFrame->Width();
  // "Go" takes the focused box's 23 pixels.
  if (TSpeedButton* go = Web != nullptr ? Web->btnGo : nullptr) {
    go->SetVisible(edURL->Focused());
    if (go->Visible()) {
      go->SetBounds(right + 1, 3, 22, 25);
      right += 23;
    }
  }
  tbiurlstatus->SetLeft(right + 5);
  tbtSSLstatus->SetLeft(right + 25);
  // The find box sits at the right edge, but never further left than the status words begin.
  if (finding) find->SetLeft(std::max(bar - find->Width() - 8, right + 25));
}

void TBrowserForm::TntFormResize() {
  // Applies only when the bar is not aligned. While it is aligned to the top, as the constructor
  // sets it, its width follows the form without help.
  if (tbMainNavBar->Align() != alNone) return;
  tbMainNavBar->SetWidth(Width() - tbMainNavBar->Left() - 160);
}

void TBrowserForm::Resize() {
  TWinMagnetForm::Resize();
  TntFormResize();
}

void TBrowserForm::PanelBrowserBodyClick() {
  if (PanelBrowserBody->CanFocus()) PanelBrowserBody->SetFocus();
}

// Shows the tab's view, then brings address, title and security state in line with it, and finally
// hides the windows of other sections. Callers set CurrentTab to Index first, because a pending
// tab is loaded through Navigate, which works on CurrentTab.
void TBrowserForm::ActivateTab(Integer Index) {
  if (Index < 0 || Index >= TabCount()) return;
  TWBData& tab = *TabList[static_cast<size_t>(Index)];
  // NavigateTab clears LoadPending and Navigate then calls this method again, so the second pass
  // goes on to show the page.
  if (tab.LoadPending) {
    Navigate(UTF8Decode(tab.URL));
    return;
  }
  const bool autoHide = dm != nullptr && dm->Settings.AutoHideAddressBar;
  // The branches rely on the order of the kinds: those below TabKindWebPage show the card grid,
  // TabKindWebPage itself the web page, and those above it are sections.
  if (tab.Kind < TabKindWebPage) {
    if (autoHide) tbMainNavBar->Show();
    BookmarkGrid->Show();
    BookmarkGrid->BringToFront();
    ShowBookmarkThumbnails();
  } else if (tab.Kind == TabKindWebPage) {
    if (autoHide) tbMainNavBar->Show();
    BookmarkGrid->Hide();
  } else {
    if (autoHide) tbMainNavBar->Hide();
    // Without the section's right the previous view stays in place.
    if (!ShowSectionPage(tab.Kind)) return;
    BookmarkGrid->Hide();
  }
  // SettingURLText is true only while the program writes the address, which sets this change apart
  // from typing.
  SettingURLText = true;
  edURL->SetText(UTF8Decode(tab.URL));
  SettingURLText = false;
  ShowTitle(tab);
  ShowSecurity(tab);
  if (Web != nullptr) Web->TabActivated(Index);
  for (Integer i = 0; i < TabCount(); ++i) {
    const TWBData& other = *TabList[static_cast<size_t>(i)];
    // Another tab of the same kind is skipped because both share one section window, and hiding it
    // would blank the page just shown.
    if (i == Index || other.Kind < 0 || other.Kind == tab.Kind) continue;
    if (dm == nullptr) continue;
    dm->HideSectionForm(other.Kind);
    // The data module leaves the search window alone; docked here, its tab
    // hides it like the others.
    if (other.Kind == 14)
      if (TSectionWindow* search = dm->SectionForms[14]) search->HideAndDisable();
  }
}

// Removes the entry but not the strip's tab; the caller has to delete that at the same index. The
// kind is read and Web is told before the entry is erased, while the index still points to it.
void TBrowserForm::FreeTab(Integer Index) {
  if (Index < 0 || Index >= TabCount()) return;
  const Integer kind = TabList[static_cast<size_t>(Index)]->Kind;
  if (Web != nullptr) Web->TabClosing(Index);
  TabList.erase(TabList.begin() + Index);
  // The section window stays the data module's; its tab going hides it.
  bool stillShown = false;
  // Two tabs may show the same section in one window. It is hidden only when the last of them
  // goes.
  for (const auto& tab : TabList) stillShown = stillShown || tab->Kind == kind;
  if (kind >= 0 && kind < SectionCount && !stillShown && dm != nullptr) {
    dm->HideSectionForm(kind);
    if (TSectionWindow* window = dm->SectionForms[static_cast<size_t>(kind)]) window->HideAndDisable();
  }
}

// The state without tabs: CurrentTab is 0 although there is no entry 0, so code that uses it must
// check the count as well. Navigate does this and opens a first tab.
void TBrowserForm::ShowEmptyBody() {
  CurrentTab = 0;
  SettingURLText = true;
  edURL->SetText(WideString());
  SettingURLText = false;
  BookmarkGrid->Show();
  BookmarkGrid->BringToFront();
  ShowBookmarkThumbnails();
}

void TBrowserForm::CloseTab(Integer Index) {
  if (Index < 0 || Index >= TabCount()) return;
  FreeTab(Index);
  brTabs->DeleteTab(Index);
  // The empty case is handled first because the clamp below needs an upper bound of at least 0.
  if (TabList.empty()) {
    ShowEmptyBody();
    RefillTabsListWhenVisible();
    return;
  }
  // After the deletion the strip says which tab is next. The clamp turns its answer into a valid
  // index, for instance -1 into 0.
  CurrentTab = std::clamp(brTabs->ActiveTab(), 0, TabCount() - 1);
  ActivateTab(CurrentTab);
  RefillTabsListWhenVisible();
}

void TBrowserForm::CloseSectionTab(Integer Section) {
  // The last tab of the section goes; no other tab is activated.
  for (Integer i = TabCount() - 1; i >= 0; --i) {
    if (TabList[static_cast<size_t>(i)]->Kind != Section) continue;
    FreeTab(i);
    // The lock keeps the strip's change event from activating a neighbour while the tab is
    // deleted.
    TabChangeLocked = true;
    brTabs->DeleteTab(i);
    TabChangeLocked = false;
    // The current tab stays the one the strip shows.
    CurrentTab = std::max(0, brTabs->ActiveTab());
    if (TabList.empty()) ShowEmptyBody();
    RefillTabsListWhenVisible();
    return;
  }
}

// The way in for addresses typed, clicked or restored. It works on the current tab and, with no
// tabs, lets AddTab create one, which calls back here with a list that is no longer empty.
void TBrowserForm::Navigate(const WideString& URL) {
  if (URL.empty() || Closing) return;
  // The data module sees every address first. When it reports the link as handled, the tabs stay
  // as they are.
  if (dm != nullptr && dm->ExecuteLinkURL(UTF8Encode(URL), FWindowNumber)) return;
  if (TabList.empty()) {
    AddTab(UTF8Encode(URL), false, WideString());
    return;
  }
  if (CurrentTab < 0 || CurrentTab >= TabCount()) return;
  NavigateTab(URL, CurrentTab);
  // Closing is tested again because it may have been set while the page was being started.
  if (!Closing) ActivateTab(CurrentTab);
}

// Gives the tab its new kind and address and clears what belonged to the old page, then hands web
// pages to Web and sections to their window. It changes neither CurrentTab nor the strip's active
// tab, so it also serves tabs in the background.
void TBrowserForm::NavigateTab(const WideString& URL, Integer Index) {
  if (Closing || Index < 0 || Index >= TabCount()) return;
  TWBData& tab = *TabList[static_cast<size_t>(Index)];
  // A default entry supplies the starting values of the flags, so a changed default in TWBData
  // takes effect here too.
  const TWBData fresh;
  const AnsiString previousURL = tab.URL;
  tab.Kind = SectionKindFromURL(URL);
  tab.URL = UTF8Encode(URL);
  tab.LoadPending = false;
  tab.Loading = fresh.Loading;
  tab.DevToolsShown = fresh.DevToolsShown;
  tab.SecurityProblem = fresh.SecurityProblem;
  tab.SecurityText.clear();
  tab.BusyStep = 0;
  if (tab.Kind == TabKindWebPage) {
    // Titled by its host until the page tells its title.
    if (tab.Title.empty() || tab.URL != previousURL) tab.Title = UTF8Decode(ExtractURLHost(tab.URL));
    brTabs->SetTabCaption(Index, tab.Title);
    if (Web != nullptr) Web->NavigateTab(Index);
    return;
  }
  // Empty and bare pages need no window. ActivateTab shows the card grid for them.
  if (tab.Kind < 0 || tab.Kind >= SectionCount) return;
  tab.Title = SectionTitle(tab.Kind);
  brTabs->SetTabCaption(Index, tab.Title);
  TBaseSubForm* form = SectionFormFor(tab.Kind);
  if (form == nullptr) return;
  // Only the current tab with a permitted section comes to the front. In every other case the
  // window is docked behind and disabled until its tab is activated.
  if (Index == CurrentTab && SectionShownInFront(tab.Kind))
    ShowSectionForm(form);
  else
    DockSectionForm(form);
}

// False means that the section was refused and the caller must leave the view alone; true covers
// the cases where there is nothing to dock as well.
bool TBrowserForm::ShowSectionPage(Integer Kind) {
  if (dm == nullptr) return true;
  // A switch through the data module entered the section already.
  if (!dm->SwitchingSection) {
    // The data module's answer replaces Kind, so the section shown can differ from the one asked
    // for, and a negative answer is a refusal. During a switch it started itself this call is
    // skipped, as it would enter the section twice.
    Kind = dm->EnterSection(Kind);
    if (Kind < 0) return false;
  } else if (!dm->SignInState().SignedIn) {
    Kind = 0;
  }
  if (Kind < 0 || Kind >= SectionCount) return true;
  // The search window docks itself into the page.
  if (Kind == 14 && dm->SectionForms[14] == nullptr && DockRegisteredSearchWindow(*dm, PanelBrowserBody)) return true;
  if (auto* form = dynamic_cast<TBaseSubForm*>(dm->SectionForms[static_cast<size_t>(Kind)])) ShowSectionForm(form);
  return true;
}

// Docks the window if it is not here yet, fills the body with it and brings it forward. Enabling
// it is needed each time, since DockSectionForm leaves windows disabled.
void TBrowserForm::ShowSectionForm(TBaseSubForm* Form) {
  if (Form == nullptr) return;
  if (Form->Parent() != PanelBrowserBody) {
    Form->SetBorderStyle(bsNone);
    Form->SetParent(PanelBrowserBody);
  }
  Form->SetBounds(0, 0, PanelBrowserBody->ClientWidth(), PanelBrowserBody->ClientHeight());
  Form->SetAlign(alClient);
  Form->SetEnabled(true);
  Form->Show();
  Form->BringToFront();
  if (WindowState() == wsMinimized) SetWindowState(wsNormal);
}

// A window already in this body is left untouched, so one that is showing is not sent to the back.
// A new one goes behind the present page, disabled so that it takes no input there.
void TBrowserForm::DockSectionForm(TBaseSubForm* Form) {
  if (Form == nullptr || Form->Parent() == PanelBrowserBody) return;
  Form->SetBorderStyle(bsNone);
  Form->SetParent(PanelBrowserBody);
  Form->SetBounds(0, 0, PanelBrowserBody->ClientWidth(), PanelBrowserBody->ClientHeight());
  Form->SetAlign(alClient);
  Form->SendToBack();
  Form->SetEnabled(false);
}

// Writes the tabs under keys counted from 1, skipping those without an address, with Count as the
// last valid number. Entries left over from a longer earlier list lie beyond Count and are not
// read back.
void TBrowserForm::SaveTabs(const AnsiString& Name) {
  if (dm == nullptr) return;
  TplixRegistry store(dm->Folders().SettingsFileName());
  if (!store.OpenKey("BrowserWindowTabs" + Name, true)) return;
  Integer n = 0;
  Integer current = 0;
  for (Integer i = 0; i < TabCount(); ++i) {
    const TWBData& tab = *TabList[static_cast<size_t>(i)];
    if (tab.URL.empty()) continue;
    ++n;
    // The current tab's place among the saved ones, which is what the
    // restore counts.
    if (i == CurrentTab) current = n - 1;
    store.WriteString("Tab." + IntToStr(n), tab.URL);
    // Titles are cut to 50 characters before the conversion to UTF-8, so that no encoded character
    // is split.
    store.WriteString("Tab.Title." + IntToStr(n), UTF8Encode(tab.Title.substr(0, 50)));
  }
  store.WriteInteger("Count", n);
  store.WriteInteger("CurrentPageTab", current);
  store.Close();
}

// Adds the saved tabs as pending, so that many tabs do not all load at start; only the current one
// is activated at the end. An address that already has a tab is not added again.
void TBrowserForm::RestoreTabs(const AnsiString& Name) {
  if (dm == nullptr) return;
  TplixRegistry store(dm->Folders().SettingsFileName());
  if (!store.KeyExists("BrowserWindowTabs" + Name) || !store.OpenKey("BrowserWindowTabs" + Name, false)) return;
  // The lock spans the whole loop and the choice of the current tab. Without it each change of the
  // strip could start loading a page.
  TabChangeLocked = true;
  const Integer count = store.ValueExists("Count") ? store.ReadInteger("Count") : 0;
  for (Integer n = 1; n <= count; ++n) {
    const AnsiString titleKey = "Tab.Title." + IntToStr(n);
    const WideString title = store.ValueExists(titleKey) ? UTF8Decode(store.ReadString(titleKey)) : WideString();
    const AnsiString urlKey = "Tab." + IntToStr(n);
    if (!store.ValueExists(urlKey)) continue;
    AnsiString url = store.ReadString(urlKey);
    const auto first = url.find_first_not_of(" \t");
    if (first == AnsiString::npos) continue;
    // Blanks and tabs are cut from both ends. The text is known to hold something else at this
    // point, so the search from the end always finds a character.
    url = url.substr(first, url.find_last_not_of(" \t") - first + 1);
    if (FindTabByURL(UTF8Decode(url), false) >= 0) continue;
    AddTab(url, true, title);
  }
  const Integer current = store.ValueExists("CurrentPageTab") ? store.ReadInteger("CurrentPageTab") : 0;
  if (current >= 0 && current < TabCount()) brTabs->SetActiveTab(current);
  TabChangeLocked = false;
  if (TabCount() == 0) return;
  // CurrentTab follows the strip rather than the stored number, which may be out of range. The
  // return above ensures that there is at least one tab for the clamp.
  CurrentTab = std::clamp(brTabs->ActiveTab(), 0, TabCount() - 1);
  ActivateTab(CurrentTab);
  LoadFavicons();
}

void TBrowserForm::SaveLayout(const AnsiString& Name) {
  if (dm == nullptr) return;
  TplixRegistry store(dm->Folders().SettingsFileName());
  if (!store.OpenKey("BrowserUI2" + Name, true)) return;
  store.WriteBool("brTabs.Visible", brTabs->Visible());
  store.WriteBool("ShowTabBalloon", ShowTabBalloon);
  store.WriteInteger("BookmarksGridSortBy", BookmarkGridSortBy);
  store.WriteInteger("BookmarksGridCellWidth", BookmarkGridCellWidth);
  store.Close();
}

// Takes over only values that are present, so a missing one leaves the current setting. The card
// order and width show at the next ShowBookmarkThumbnails, which passes both to the grid.
void TBrowserForm::LoadLayout(const AnsiString& Name) {
  if (dm == nullptr) return;
  TplixRegistry store(dm->Folders().SettingsFileName());
  if (!store.KeyExists("BrowserUI2" + Name) || !store.OpenKey("BrowserUI2" + Name, false)) return;
  if (store.ValueExists("brTabs.Visible")) brTabs->SetVisible(store.ReadBool("brTabs.Visible"));
  if (store.ValueExists("ShowTabBalloon")) SetShowTabBalloon(store.ReadBool("ShowTabBalloon"));
  if (store.ValueExists("BookmarksGridSortBy")) BookmarkGridSortBy = store.ReadInteger("BookmarksGridSortBy");
  if (store.ValueExists("BookmarksGridCellWidth"))
    BookmarkGridCellWidth = store.ReadInteger("BookmarksGridCellWidth");
}

void TBrowserForm::ShowBookmarkThumbnails() {
  BookmarkGrid->DefaultCellWidth = BookmarkGridCellWidth;
  ::ShowBookmarkThumbnails(*BookmarkGrid, BookmarkGridSortBy, BookmarkGridCellWidth, Date());
}

// The colours named here are set after RestyleForm, so they replace what it gave the same
// controls. The strip is redrawn last, once all its colour sets are in place.
void TBrowserForm::ApplyTheme() {
  RestyleForm(this);
  SetColor(ThemeBtnFace);
  PanelBrowserBody->SetColor(ThemeBtnFace);
  PanHolder->SetColor(ThemeBtnFace);
  panelSide->SetColor(ThemeBtnFace);
  vstTabs->SetColor(ThemeBtnFace);
  edListSearch->SetColor(ThemeWindow);
  edListSearch->Font()->SetColor(ThemeWindowText);
  brTabs->SetColor(ThemeBtnFace);
  brTabs->ActiveColors = TrkTabColors{ThemeBtnShadow, ThemeBtnHighlight, ThemeWindow, ThemeWindowText};
  brTabs->HotColors = TrkTabColors{ThemeBtnShadow, ThemeBtnHighlight, ThemeBtnFace, ThemeBtnText};
  const TColor inactive = Darker(ThemeBtnFace, 32);
  brTabs->InactiveColors = TrkTabColors{inactive, inactive, inactive, ThemeBtnText};
  if (dm != nullptr) dm->ApplyThemeToForm(this);
  brTabs->Invalidate();
}

void TBrowserForm::DoShow() {
  ApplyTheme();
  brTabs->BringToFront();
  // The test for an empty list comes first, because without tabs the clamp would have an upper
  // bound of -1 and there would be no entry to read.
  if (TabList.empty() || TabList[static_cast<size_t>(std::clamp(CurrentTab, 0, TabCount() - 1))]->Kind == TabKindEmpty)
    ShowBookmarkThumbnails();
  TWinMagnetForm::DoShow();
}

// Asks the docked section windows to close in a fixed order. Closing and the lock are set
// beforehand, so that no tab loads or changes while windows go.
void TBrowserForm::FormCloseQuery(bool& CanClose) {
  Closing = true;
  CanClose = true;
  TabChangeLocked = true;
  if (dm != nullptr)
    for (const Integer section : CloseQueryOrder) {
      auto* form = dynamic_cast<TBaseSubForm*>(dm->SectionForms[static_cast<size_t>(section)]);
      if (form == nullptr || form->Parent() != PanelBrowserBody) continue;
      // Every docked window is asked, also after one refused.
      form->RequestClose();
      // A window that closed has cleared its place in the data module; one still listed there has
      // stayed, and the browser stays with it.
      if (dm->SectionForms[static_cast<size_t>(section)] != nullptr) CanClose = false;
    }
  TabChangeLocked = false;
  // After a refusal the window lives on, so navigation must be allowed again. After consent
  // Closing stays set until the form is freed.
  if (!CanClose) Closing = false;
}

void TBrowserForm::ShowInFront() {
  Show();
  if (WindowState() == wsMinimized) SetWindowState(wsNormal);
  BringToFront();
}

WideString TBrowserForm::PageInfo() {
  WideString text;
  GetTabURLs(text);
  return text;
}

bool TBrowserForm::IsMinimized() { return WindowState() == wsMinimized; }
void TBrowserForm::Minimize() { SetWindowState(wsMinimized); }
void TBrowserForm::RestoreFromMinimized() {
  SetWindowState(wsNormal);
  Show();
  BringToFront();
}

// Waiting for the page and repainting come before the grab, so that the picture is taken of a
// freshly drawn window. The result tells whether the grab succeeded.
bool TBrowserForm::CaptureToFile(const AnsiString& FileName) {
  if (Web != nullptr) Web->WaitForCurrentPage(15000);
  Repaint();
  return VclTest::GrabPng(this, FileName);
}
