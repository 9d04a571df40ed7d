// The rules of the browser window's web tabs that need no window: how a typed
// text becomes an address, what each request of a page may do, the popup
// policy, the error page, the page menu's targets, the download bar's texts
// and the enabling of the page commands.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/web/BrowserControl.h"

// ---- addresses -------------------------------------------------------------

// Lower-cased, the last "." at position 2 or later and the rest exactly
// ".uk", ".nl", ".org", ".net" or ".com".
bool LooksLikeDomain(const WideString& Text);
// Blank as "+", "*-.0-9=@A-Z_a-z" kept, every other byte of the text's UTF-8
// form as "%" and two upper-case hexadecimal digits.
AnsiString EncodeSearchText(const WideString& Text);
// The first "http" scheme of the address as "https"; any other address
// unchanged (a second "http://" in the query stays).
AnsiString EnforceHTTPS(const AnsiString& URL);
// Template with its first "%s" replaced by the encoded text.
AnsiString SearchURL(const WideString& Text, const WideString& Template);
// The address a web text loads: a domain or a text with "://" or "data:"
// unchanged, anything else a search through Template ("%s" replaced once).
AnsiString ResolveWebText(const WideString& Text, const WideString& Template, bool AlwaysEnforceHTTPS);

// The schemes of the program's own links (commands, help, item links, sticky
// notes), each as it is written before "://" or ":".
const std::vector<AnsiString>& InternalLinkSchemes();
// Whether the address begins with one of them (case ignored).
bool IsInternalLink(const AnsiString& URL);

// ---- the engine's errors ---------------------------------------------------

// The text of an engine error number; empty for any other number.
WideString NetErrorText(Integer Code);
// The page shown in place of a failed one; every text in it is escaped.
WideString ErrorPageHtml(Integer Code, const WideString& EngineText, const AnsiString& URL);

// ---- popups ------------------------------------------------------------------

enum class TPopupAnswer { NewTab, Ask, Block };
// A click, a key or Shift always opens a tab; else mode 2 a tab, 0 asks, any
// other value blocks.
TPopupAnswer PopupPolicy(bool UserGesture, bool ShiftDown, Integer Mode);
// The message box's text for mode 0.
WideString PopupQuestion(const AnsiString& URL);

// ---- the resource filter -----------------------------------------------------

// What the filter reads and does outside the request.
struct TResourceFilterContext {
  bool AlwaysEnforceHTTPS = false;
  bool BlockAdverts = true;
  bool EnableDNT = false;
  bool UseMessages = true;
  const std::vector<WideString>* AdServers = nullptr;
  // The tab's address and security marking (changed by mixed content).
  AnsiString TabURL;
  bool* SecurityProblem = nullptr;
  WideString* SecurityText = nullptr;
  std::function<bool(const AnsiString&)> IsEmailAddressText;
  // The program's own handling of an address it recognises.
  std::function<bool(const AnsiString&)> ExecuteLinkURL;
  // A mail address of a page's navigation: compose (UseMessages) or the
  // outside link opener; run later, outside the engine's callback.
  std::function<void(const AnsiString& Address)> ComposeTo;
  std::function<void(const AnsiString& URL)> OpenLink;
  // A page's own navigation to a program link: asked later, once per load.
  std::function<void(const AnsiString& URL)> AskToOpen;
  std::function<void()> MarkInsecure;
};

// The steps of the filter in their order; what it did is left in Request.
void FilterResourceRequest(TBrowserRequest& Request, TResourceFilterContext& Context);
inline constexpr const char16_t* InsecureContentText = u"Has unsecure content. Do not submit personal information";

// ---- the page menu ------------------------------------------------------------

struct TPageMenuState {
  // Targets, as the commands keep them in their hints.
  AnsiString SaveImageHint, BlockContentHint, LinkHint;
  WideString BlockContentCaption = u"Block Content";
  bool CutVisible = false, CopyVisible = false, PasteVisible = false;
  bool CopyPasteGoVisible = false, CreateDocumentVisible = false;
  // The research items: shown, with their captions and the selection as
  // hint.
  bool ResearchVisible = false;
  WideString ResearchHint, ResearchDOCaption, ResearchWebCaption;
  WideString SelectionText;
};
TPageMenuState PageMenuState(const TBrowserContextMenu& Menu, bool ClipboardHasText);

// ---- downloads ------------------------------------------------------------------

// The folder setting when it names a folder, else Documents; joined to the
// suggested name cut to a plain file name.
WideString DownloadTargetPath(const WideString& FolderSetting, const WideString& SuggestedName,
                              const WideString& DocumentsFolder);

struct TDownloadBarTexts {
  WideString Caption3, Hint3, Caption4;
  WideString Host, Speed, Size;
  bool SpeedChanged = false;
  bool RunVisible = false, LocateVisible = false, CancelVisible = false;
  bool BarShown = false;
  Integer Countdown = 1000;
  bool Record = false, RecordCancelled = false, RecordComplete = false;
  bool Finished = false;   // at 100 %: the folder setting follows, ".ics" offered
  bool OfferICalendar = false;
};
TDownloadBarTexts DownloadBarTexts(const TBrowserDownloadItem& Item);

// ---- commands --------------------------------------------------------------------

struct TPageCommandInputs {
  Integer TabCount = 0;
  Integer MaxTabs = 100;
  bool CurrentIsWebPage = false;  // a web tab with a browser
  bool Loading = false;
  bool CanGoBack = false, CanGoForward = false;
  bool DeveloperToolsSetting = true;
  bool FullScreenAllowed = false;
  bool FullScreen = false;
  WideString FindText;
  WideString AddressText;
  WideString ClipboardText;
  // For "URL Bookmark": a database open, the user's right 38, the
  // window's current bookmark.
  bool DatabaseOpen = false;
  bool EditBookmarksRight = false;
  Integer CurrentBookmarkId = 0;
};
struct TPageCommandState {
  bool Enabled = false, Visible = true, Checked = false;
};
struct TPageCommandStates {
  TPageCommandState Back, Forward, Refresh, Stop, Home, NewTab;
  TPageCommandState SearchBegin, SearchNext, SearchPrev;
  TPageCommandState ZoomIn, ZoomOut, ZoomReset, Print, PrintToPDF, ShowSource, DevTools;
  TPageCommandState ToggleFullScreen, OpenInExternalBrowser;
  TPageCommandState SelectAll, SelectAllCopy, PasteGo, URLBookmark;
  // The address bar's security picture, whose hint tells the connection.
  TPageCommandState URLStatus;
  // Image 9 for a known bookmark, 10 otherwise.
  Integer URLBookmarkImage = 10;
};
TPageCommandStates PageCommandStates(const TPageCommandInputs& In);

// Whether an address can be bookmarked (and its visits counted): it holds
// "://" and is shorter than 250 characters.
bool BookmarkableURL(const WideString& URL);

// The host "Block This Content" adds: empty when the image's host is "data"
// or already contains a listed entry.
AnsiString HostToBlock(const AnsiString& ImageURL, const std::vector<WideString>& AdServers);

// ---- zoom and full screen ---------------------------------------------------------

// The spin's percentage of a zoom level, P = 25 L + 100, and back.
double ZoomPercent(double Level);
double ZoomLevelOfPercent(double Percent);
inline constexpr double ZoomStep = 0.02;
inline constexpr Integer ZoomSteps = 10;

// The bars full screen hides and brings back exactly.
struct TFullScreenBars {
  bool SidePanel = false, AddressBar = false, Tabs = false;
};
class TFullScreenState {
public:
  bool FullScreen = false;
  bool Allowed = false;
  TFullScreenBars Saved;
  // Whether anything changes; Bars become what is to be shown.
  bool Set(bool On, TFullScreenBars& Bars);
};
inline constexpr const char16_t* FullScreenHint =
    u"Press [F11] or click on the media's full screen control to go back";
