// The web half of the browser window: a browser control per web tab, the
// answers to the engine's events (address, title, loads, popups, every
// request, the page menu, certificates, downloads, find), the download bar,
// and the page commands (navigation, links, find, zoom, PDF, source,
// developer tools, full screen). The window (shell/BrowserForm.h) keeps the
// tabs; this object is made with it and goes first.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "platform/rtl/Strings.h"
#include "platform/vcl/VclTypes.h"
#include "shell/WebBrowserRules.h"

class TAction;
class TActionList;
class TBrowserControl;
class TBrowserForm;
class TEdit;
class TLabel;
class TMenuItem;
class TPanel;
class TPlixPngImageList;
class TPopupMenu;
class TSpTBXSubmenuItem;
class TSpTBXPopupMenu;
class TSpeedButton;
class TTBXSpinEditItem;
class TTimer;
struct TWBData;

class TWebBrowser {
public:
  explicit TWebBrowser(TBrowserForm& Form);
  ~TWebBrowser();
  TWebBrowser(const TWebBrowser&) = delete;
  TWebBrowser& operator=(const TWebBrowser&) = delete;

  // ---- the window's hooks ----
  // The tab's record was reset to a web address: loads it.
  void NavigateTab(Integer Index);
  // The tab became the current one: its page in front, the others hidden.
  void TabActivated(Integer Index);
  // The tab goes: its browser with it.
  void TabClosing(Integer Index);

  // Runs the messages until the current tab's page has loaded, at most
  // TimeoutMs (a picture of the window waits so).
  void WaitForCurrentPage(Cardinal TimeoutMs);

  // The tab's browser made when missing; true when it has one afterwards.
  bool CreateTabBrowser(Integer Index);
  TBrowserControl* TabBrowser(Integer Index) const;
  // The current tab's browser when it is a web page, else nullptr.
  TBrowserControl* CurrentBrowser() const;
  Integer TabOfBrowser(const TBrowserControl* Browser) const;

  // ---- engine events ----
  void ChromiumObjAddressChange(TBrowserControl* Sender, const AnsiString& URL);
  void ChromiumObjTitleChange(TBrowserControl* Sender, const WideString& Title);
  void ChromiumObjLoadStart(TBrowserControl* Sender);
  void ChromiumObjLoadEnd(TBrowserControl* Sender);
  void ChromiumObjLoadError(TBrowserControl* Sender, Integer Code, const WideString& Text, const AnsiString& URL);
  void ChromiumObjBeforePopup(TBrowserControl* Sender, const AnsiString& URL, bool UserGesture, bool NewTab);
  void ChromiumObjBeforeResourceLoad(TBrowserControl* Sender, TBrowserRequest& Request);
  void ChromiumObjBeforeContextMenu(TBrowserControl* Sender, const TBrowserContextMenu& Menu);
  void ChromiumObjCertificateError(TBrowserControl* Sender, Integer Code, const AnsiString& URL);
  void ChromiumObjBeforeDownload(TBrowserControl* Sender, const TBrowserDownloadItem& Item,
                                 const WideString& SuggestedName, WideString& Path);
  void ChromiumObjDownloadUpdated(TBrowserControl* Sender, const TBrowserDownloadItem& Item, bool& Cancel);
  void ChromiumObjFindResult(TBrowserControl* Sender, Integer Count);
  void ChromiumObjStatusMessage(TBrowserControl* Sender, const WideString& Text);
  void ChromiumObjFullScreenModeChange(TBrowserControl* Sender, bool On);

  // Counts a visit of the bookmark with that address (flag3 + 1, LastVisit
  // now); CurrentBookmarkId becomes its id, 0 for none.
  void CountBookmarkVisit(const AnsiString& URL);

  // ---- commands ----
  void UpdateCommands();
  void SetFullScreen(bool On);
  void CloseAllDevTools();
  void PanelBrowserBodyResize();
  void SaveImageAs();
  void BlockServerContent();
  void ShowPageMenu();
  // The research entries of the page menu: the program's search (only
  // without a mail check, with a database and a search right) and the web
  // services of "WebResearch.txt" (or the built-in ones).
  bool ResearchInProgramAllowed() const;
  void pmiResearchDOClick();
  void pmiResearchWebPopup();
  // "Paste from" > "Scratchpad" opening: the scratchpad's phrases (the data
  // module's menu) typed into the page's focused field when chosen.
  void SpTBXSubmenuItem14Popup();
  // A new stand-alone browser window, with the stored link as its tab when
  // WithLink.
  void OpenNewWindow(bool WithLink);
  // The address bar's "Bookmarks" menu, 20 pixels below the address box's
  // top-left corner.
  void DropDownBookmarks();
  // The zoom submenu opening: the spin shows the page's zoom.
  void brsubZoomPopup();

  TBrowserForm& Form;
  TActionList* ActionList1 = nullptr;
  TAction *actBack = nullptr, *actForward = nullptr, *actRefresh = nullptr, *actStop = nullptr,
          *actHome = nullptr, *actNewTab = nullptr;
  TAction *actOpenLinkNewTab = nullptr, *actOpenInThisTab = nullptr, *actCopyLinkLocation = nullptr,
          *actBookmarkThisLink = nullptr, *actSaveImageAs = nullptr, *actBlockServerContent = nullptr;
  TAction *actCut = nullptr, *actCopy = nullptr, *actPaste = nullptr, *actSelectAll = nullptr,
          *actSelectAllCopy = nullptr, *actPasteGo = nullptr, *actCopyPasteGo = nullptr,
          *actCreateDocumentsNoteFromContent = nullptr;
  TAction *actURLBookmark = nullptr, *actOpenInExternalBrowser = nullptr;
  TAction *actSearchBegin = nullptr, *actSearchHide = nullptr, *actSearchNext = nullptr, *actSearchPrev = nullptr;
  TAction *actZoomIn = nullptr, *actZoomOut = nullptr, *actZoomReset = nullptr, *actPrint = nullptr, *actPrintToPDF = nullptr,
          *actShowSource = nullptr, *actDevTools = nullptr, *actToggleFullScreen = nullptr;
  TPopupMenu* pmPage = nullptr;
  TMenuItem *pmiResearchDO = nullptr, *pmiResearchWeb = nullptr;
  TMenuItem *pmiPasteFrom = nullptr, *pmiPasteScratchpad = nullptr;
  TAction *actCreateNewWindow = nullptr, *actOpenNewWindow = nullptr, *actInspect = nullptr;
  TAction *actURLStatus = nullptr, *actGo = nullptr;
  // The address box's menu and the address bar's bookmarks drop-down.
  TPopupMenu* pmEditURL = nullptr;
  TSpTBXPopupMenu* pmBookmarks = nullptr;
  // The bookmark cards' commands and their menu (the grid of an empty tab).
  TAction *actOpenBookmarkNewTab = nullptr, *actLocateBookmark = nullptr, *actEditBookmark = nullptr,
          *actSortByMostVisited = nullptr, *actSortByRecentlyVisited = nullptr;
  TPopupMenu* pmGrid = nullptr;
  // The address bar's page buttons, before the address box: Back, Forward,
  // Reload (or Stop while loading) and URL Bookmark, each following its
  // command's state.
  TSpeedButton *btnBack = nullptr, *btnForward = nullptr, *btnRefresh = nullptr, *btnStop = nullptr,
               *btnURLBookmark = nullptr, *btnGo = nullptr;
  // Their pictures (a button's Tag is its picture): the program's images
  // for the browser window, BrowserBar_0000 onward; 9 and 10 are the
  // bookmark's filled and hollow stars, as actURLBookmark's ImageIndex.
  TPlixPngImageList* ImageListBrowser = nullptr;
  static constexpr Integer BrowserImageBack = 0, BrowserImageForward = 1, BrowserImageReload = 2,
                           BrowserImageStop = 3, BrowserImageGo = 4;
  // The zoom submenu (on the browser's menu) with its spin: percent P and
  // the engine's level L tied by P = 25 L + 100.
  TSpTBXSubmenuItem* brsubZoom = nullptr;
  TTBXSpinEditItem* brZoomSpin = nullptr;
  std::unique_ptr<TSpTBXSubmenuItem> SpTBXSubmenuItem14;

  TEdit* edSearch = nullptr;
  TLabel* tbtSSLstatus = nullptr;
  TPanel* tbStatusBar = nullptr;
  TLabel* StatusBarCaption = nullptr;
  TPanel* DownloadStatusBar = nullptr;
  TLabel *StatusBarCaption3 = nullptr, *StatusBarCaption4 = nullptr;
  TLabel *labDownloadStatus1 = nullptr, *labDownloadStatus2 = nullptr, *labDownloadStatus3 = nullptr;
  TPopupMenu* pmDownload = nullptr;
  TMenuItem *spiDownloadLaunch = nullptr, *spiDownloadLocate = nullptr, *spiDownloadCancel = nullptr;
  TPanel* DevToolsPanel = nullptr;
  TBrowserControl* DeveloperTools = nullptr;
  TTimer* TimerBrowserStatus = nullptr;

  bool CancelDownload = false;
  Integer CurrentBookmarkId = 0;
  AnsiString PopupURL;
  TFullScreenState FullScreen;
  // Zoom percentage of the zoom menu's spin.
  double ZoomSpinValue = 100;
  // What the page menu's Create-document command takes.
  WideString SelectionText;

private:
  struct TTabPage {
    std::unique_ptr<TBrowserControl> Browser;
    bool AskedThisLoad = false;
  };
  TTabPage* PageOf(Integer Index) const;
  // The id of the bookmark with that address, -1 for none (a database open).
  Integer BookmarkIdOf(const WideString& URL) const;
  TWBData* TabData(Integer Index) const;
  void BindEvents(TBrowserControl& Browser);
  void BuildControls();
  void BuildActions();
  void BuildAddressMenus();
  void BuildGridCommands();
  void BuildPageButtons();
  void UpdatePageButtons();
  // The address box's frame, status image and security text for the tab,
  // when it is the current one.
  void ShowTabSecurity(const TWBData& Tab);
  void UpdateGridCommands();
  // The focused card's bookmark id, or -1 without a focused card.
  Integer FocusedCardBookmarkId() const;
  // Whether the bookmark row is there; its URL and folder when it is.
  bool ReadBookmark(Integer Id, WideString& URL, Integer& FolderId) const;
  void BuildZoomMenu();
  void StatusTimer();
  void ShowStatus(const WideString& Text, Integer Ticks);
  TAction* NewAction(const AnsiString& Name, const WideString& Caption, std::function<void()> Execute);
  std::map<const TWBData*, TTabPage> FPages;
  TRect FSavedBounds{};
  Integer FStatusCountdown = 0;
  Integer FDownloadCountdown = 0;
};
