// The tabbed window that shows the section windows and web pages: its tab
// model (one TWBData per tab), the hosting of the section windows in its
// body, and its tabs and layout kept in the settings file. Web pages stay
// go to the web half (shell/WebBrowser.h).
#pragma once

#include <memory>
#include <vector>

#include "controls/WinMagnetForm.h"
#include "datamodule/SectionWindows.h"
#include "platform/rtl/Strings.h"

class TAction;
class TActionList;
class TBalloon;
class TBaseSubForm;
class TBaseVirtualTree;
class TBitmap32;
class TCanvas;
class TCustomImageList;
class TEdit;
class TLabel;
class TPaintBox;
class TPanel;
class TSpTBXPopupMenu;
class TTimer;
class TVirtualNode;
class TVirtualStringTree;
class TplixContactGrid;
class TrkSmartTabs;
class TWebBrowser;
class TBrowserSideLists;
class TBrowserSuggestions;

// The kinds of a tab besides the sections 0 to 14.
inline constexpr Integer TabKindWebPage = -1;
inline constexpr Integer TabKindEmpty = -2;
inline constexpr Integer TabKindBarePage = 20;

// One tab.
struct TWBData {
  // The section 0..14; 20 the bare "vellumix://" page; -1 a web page; -2 an
  // empty tab.
  Integer Kind = TabKindEmpty;
  bool DevToolsShown = false;
  // Added or restored without loading: activating it navigates to URL.
  bool LoadPending = false;
  bool Loading = false;
  bool CanGoBack = false;
  bool CanGoForward = false;
  WideString Title;
  AnsiString URL;
  Integer BusyStep = 0;
  Integer FaviconIndex = -1;
  WideString SecurityText;
  bool SecurityProblem = false;
};

class TBrowserForm : public TWinMagnetForm, public TSectionBrowser {
  VX_CLASS(TBrowserForm, TWinMagnetForm)
  explicit TBrowserForm(TComponent* AOwner);
  ~TBrowserForm() override;

  static constexpr Integer DefaultMaxTabs = 100;

  // "vellumix://home" .. "vellumix://search" 0..14, "vellumix://" 20, empty
  // -2, anything else (case counts) -1.
  static Integer SectionKindFromURL(const WideString& URL);
  // "Home" .. "Database Search" for 0..14, else empty.
  static WideString SectionTitle(Integer Kind);

  // The new tab's index, -1 at the limit or while tabs are disabled.
  Integer AddTab(const AnsiString& URL, bool Pending, const WideString& Title);
  // The first tab of that kind (or address), -1 for none; Activate makes it
  // current.
  Integer FindTabIndex(Integer Kind, bool Activate);
  Integer FindTabByURL(const WideString& URL, bool Activate);
  void ActivateTab(Integer Index);
  // The tab's close: its record goes; with no tab left the address empties.
  void CloseTab(Integer Index);
  void NavigateTab(const WideString& URL, Integer Index);
  // The section page shown after the sign-in, rights and vault checks;
  // false when the user lacks the section's right.
  bool ShowSectionPage(Integer Kind);
  // Docks the section window in front, shown and enabled.
  void ShowSectionForm(TBaseSubForm* Form);
  // Docks it behind the body's other children, hidden and disabled.
  void DockSectionForm(TBaseSubForm* Form);
  // The tabs under "BrowserWindowTabs" + Name.
  void SaveTabs(const AnsiString& Name);
  void RestoreTabs(const AnsiString& Name);
  // "BrowserUI2" + Name.
  void SaveLayout(const AnsiString& Name);
  void LoadLayout(const AnsiString& Name);
  void ApplyTheme();

  Integer TabCount() const noexcept { return static_cast<Integer>(TabList.size()); }
  const TWBData& Tab(Integer Index) const { return *TabList.at(static_cast<size_t>(Index)); }

  // ---- tab strip and tabs list ----
  // Draws the tab's 16 x 16 icon at Rect's image place: the busy frame of a
  // loading tab on Background (advancing its step), the section icon of a
  // section tab, the favicon of a web page when WithFavicon.
  void DrawTabIcon(TCanvas* Canvas, Integer Index, const TRect& Rect, TColor Background, bool WithFavicon);
  // The image the strip draws: a web page's favicon while not loading.
  Integer TabImageIndex(Integer Index) const;
  // The balloon over the strip at the client point (X, Y) of brTabs, and
  // the strip's hint for a tab.
  void brTabsMouseMove(Integer X, Integer Y);
  void brTabsTabHintShow(Integer Index, const TRect& TabRect);
  // The connection's balloon of the address bar's security picture, for
  // the strip's active tab; a deferred tab loads instead (when
  // LoadTabOnMouseHover).
  void tbiurlstatusDrawHint();
  void CloseTabBalloon();
  // The tab at Index whose balloon may show, or nullptr when none may: the
  // balloon is closed then, and a deferred tab loads (when
  // LoadTabOnMouseHover).
  const TWBData* BalloonTab(Integer Index);
  // The balloon's title and text for a page: URL and title cut to Cut
  // characters (+ "..."), then the connection's security.
  static void TabBalloonTexts(const WideString& URL, const WideString& Title, bool SecurityProblem,
                              const WideString& SecurityText, size_t Cut, WideString& BalloonTitle,
                              WideString& BalloonText);
  // The MiniBar's balloon, or the window's own while there is no MiniBar.
  TBalloon* TabBalloon();
  void FillTabsList();
  // The current web page as URL,"Title" (title cut to 128), else empty.
  void GetTabURLs(WideString& Text);
  // Fetches the site's icon into the cache folder when it is not there.
  void CacheFavicon(const AnsiString& URL);
  // Reloads every web tab's icon from the cache folder.
  void LoadFavicons();
  // The file of a host's cached icon.
  AnsiString FaviconFileName(const AnsiString& Host) const;
  // Refills the bookmark cards.
  void ShowBookmarkThumbnails();
  void SetShowTabBalloon(bool Value);

  // The tab commands.
  void actNewTabExecute();
  void actCloseTabExecute();
  void actCloseOthersExecute();
  void actCloseAllTabsExecute();
  void actCloseAllRightExecute();
  void actCloseAllButHomeExecute();
  void actNextTabExecute();
  void actPrevTabExecute();
  void actTabsListExecute();
  void actShowTabBalloonExecute();
  void UpdateTabActions();

  std::vector<std::unique_ptr<TWBData>> TabList;
  Integer CurrentTab = 0;
  Integer FWindowNumber = 0;
  Integer MaxTabs = DefaultMaxTabs;
  bool TabsEnabled = true;
  bool Closing = false;
  bool TabChangeLocked = false;
  bool SettingURLText = false;
  Integer BookmarkGridSortBy = 0;
  Integer BookmarkGridCellWidth = 120;
  bool ShowTabBalloon = false;

  TPanel* PanHolder = nullptr;
  TrkSmartTabs* brTabs = nullptr;
  TPanel* tbMainNavBar = nullptr;
  TEdit* edURL = nullptr;
  // The address box's frame, the security picture (tbiurlstatus: image 364
  // a problem, 431 secure, 493 neutral) and text ("Secure", "Not secure").
  TPanel* edURLFrame = nullptr;
  TPaintBox* tbiurlstatus = nullptr;
  Integer URLStatusImage = 493;
  TLabel* tbtSSLstatus = nullptr;
  // The security display for the tab.
  void ShowSecurity(const TWBData& Tab);
  // The address box as wide as the bar leaves it (room for the find box
  // while it shows, for the Go place while the box has the focus), at
  // least 50; the security picture and text follow it.
  void tbMainNavBarResize();
  // An address bar taken out of its place follows the window's width.
  void TntFormResize();
  // A click on the body takes the focus away from the bar's boxes.
  void PanelBrowserBodyClick();
  TPanel* PanelBrowserBody = nullptr;
  TplixContactGrid* BookmarkGrid = nullptr;
  TCustomImageList* ImageList_favicons = nullptr;
  // Entry 8 of the browser image list, for busy styles 1 and 2; none here.
  std::unique_ptr<TBitmap32> BusyPicture;
  TPanel* panelSide = nullptr;
  TEdit* edListSearch = nullptr;
  TVirtualStringTree* vstTabs = nullptr;
  TTimer* TimerListEdit = nullptr;
  TTimer* TimerBrowserStatus = nullptr;
  TSpTBXPopupMenu* pmBrowser = nullptr;
  bool TabsListSyncing = false;
  WideString BalloonText;

  TActionList* ActionList1 = nullptr;
  TAction* actNewTab = nullptr;
  TAction* actCloseTab = nullptr;
  TAction* actCloseOthers = nullptr;
  TAction* actCloseAllTabs = nullptr;
  TAction* actCloseAllRight = nullptr;
  TAction* actCloseAllButHome = nullptr;
  TAction* actNextTab = nullptr;
  TAction* actPrevTab = nullptr;
  TAction* actPinTab = nullptr;
  TAction* actTabsList = nullptr;
  TAction* actShowTabBalloon = nullptr;
  // The web pages of the tabs (shell/WebBrowser.h).
  std::unique_ptr<TWebBrowser> Web;
  // The side panel's history and downloads lists (shell/BrowserSideLists.h)
  // and the address suggestions (shell/BrowserSuggestions.h).
  std::unique_ptr<TBrowserSideLists> Lists;
  std::unique_ptr<TBrowserSuggestions> Suggestions;

  // TSectionBrowser
  bool FindTab(Integer Section, bool Activate) override { return FindTabIndex(Section, Activate) >= 0; }
  void ShowInFront() override;
  void AddTab(const WideString& URL, bool Activate) override;
  void Navigate(const WideString& URL) override;
  void CloseSectionTab(Integer Section) override;
  Integer WindowNumber() override { return FWindowNumber; }
  WideString PageInfo() override;
  void RestoreTabs() override { RestoreTabs(AnsiString()); }
  bool IsMinimized() override;
  void Minimize() override;
  void RestoreFromMinimized() override;
  bool CaptureToFile(const AnsiString& FileName) override;

protected:
  void DoShow() override;
  void Resize() override;
  void FormCloseQuery(bool& CanClose);

private:
  void TabChange();
  void ShowTitle(const TWBData& Tab);
  void BuildTabCommands();
  void BuildSidePanel();
  // Frees the tab's record (the strip's tab stays); a section window that
  // no tab shows any more is hidden.
  void FreeTab(Integer Index);
  // With no tab left: the address emptied and the bookmark cards shown.
  void ShowEmptyBody();
  void RefillTabsListWhenVisible();
  void vstTabsAfterCellPaint(TCanvas* Canvas, TVirtualNode* Node, const TRect& CellRect);
  void TimerBrowserStatusTimer();
  // The page's balloon (its address and connection, title) at the screen
  // point At, unless it says what it said last; hanging right of At when
  // CornerX is less than the balloon's width.
  void ShowConnectionBalloon(const WideString& URL, const TWBData& Tab, TPoint At, Integer CornerX);
  std::unique_ptr<TBalloon> FOwnBalloon;
};
