// The browser engine of the program's web tabs: one TBrowserControl per tab,
// a window control that shows one web page, loads addresses and HTML, and
// reports what the page does through its events. The engine itself stays
// inside this pack; this header names no engine type, so the browser
// window's sources compile without the engine's headers.
//
// Every event arrives on the main thread. An event that may open a window,
// a menu or a message box runs from the message loop (Defer), never inside
// the engine's own callback.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Controls.h"

// Prepares the engine before the window layer makes its application (the
// engine cannot learn this later). The sandbox of the page processes stays
// on unless the program runs as root or QTWEBENGINE_DISABLE_SANDBOX is set.
// The program's own link schemes stay unknown to the engine: a page can
// load nothing from them, and its navigations to them reach the resource
// filter (OnBeforeResourceLoad), never another program.
void BrowserEngineStartup();
// Whether BrowserEngineStartup ran; without it no TBrowserControl can be
// made (its constructor raises Exception), and a web tab stays blank.
bool BrowserEnginePrepared();

// What started a request.
enum class TBrowserRequestKind { MainFrame, SubFrame, SubResource };
enum class TBrowserNavigation { Typed, Link, Form, Redirect, BackForward, Reload, Other };

// One request of a page, as the resource filter sees it; the filter's
// answer is read back from it.
struct TBrowserRequest {
  AnsiString URL;
  // The address of the page the request belongs to.
  AnsiString FirstPartyURL;
  TBrowserRequestKind Kind = TBrowserRequestKind::SubResource;
  TBrowserNavigation Navigation = TBrowserNavigation::Other;
  // Answers.
  bool Cancelled = false;
  AnsiString ChangedURL;  // empty: unchanged
  std::vector<std::pair<AnsiString, AnsiString>> AddedHeaders;

  void Cancel() { Cancelled = true; }
  void ChangeURL(const AnsiString& Value) { ChangedURL = Value; }
  void AddHeader(const AnsiString& Name, const AnsiString& Value) { AddedHeaders.emplace_back(Name, Value); }
};

// One download, as the engine reports it.
struct TBrowserDownloadItem {
  Cardinal Id = 0;
  WideString FullPath;
  AnsiString URL;
  TDateTime StartTime = 0;
  // Bytes per second.
  Int64 CurrentSpeed = 0;
  // 0 to 100; -1 while the total is unknown.
  Integer PercentComplete = -1;
  Int64 TotalBytes = 0;
  Int64 ReceivedBytes = 0;
  bool IsInProgress = false;
  bool IsCancelled = false;
  bool IsComplete = false;
};

// What was right-clicked.
struct TBrowserContextMenu {
  bool OnImage = false;
  AnsiString SourceURL;  // of the image
  AnsiString LinkURL;
  WideString SelectionText;
  bool IsEditable = false;
  bool CanCut = false, CanCopy = false, CanPaste = false;
};

class TBrowserControl : public TWinControl {
  VX_CLASS(TBrowserControl, TWinControl)
  explicit TBrowserControl(TComponent* AOwner);
  ~TBrowserControl() override;

  // ---- loading ----
  void LoadURL(const AnsiString& URL);
  // Shows HTML in place of the page, without script and outside any web
  // origin; the address and the history stay the failed page's.
  void LoadErrorPage(const WideString& Html);
  // The address of the main frame, empty before the first load.
  AnsiString MainFrameURL() const;
  WideString Title() const;
  bool IsLoading() const;
  bool CanGoBack() const;
  bool CanGoForward() const;
  void GoBack();
  void GoForward();
  void Reload(bool IgnoreCache);
  void StopLoad();

  // ---- editing in the page ----
  void Cut();
  void Copy();
  void Paste();
  void SelectAll();

  // ---- page tools ----
  // The level L of the zoom factor 1.2^L; the factor is held to 0.25 ..
  // 5.0.
  double ZoomLevel() const;
  void SetZoomLevel(double Level);
  // Starts (FindNext false) or continues a search; OnFindResult tells the
  // number of matches.
  void Find(const WideString& Text, bool Forward, bool MatchCase, bool FindNext);
  // Ends the search and clears its highlight.
  void StopFinding();
  // Prints the page on the program's printer (Printer()), as the print
  // dialog left it; Done (may be empty) tells whether it worked. The engine
  // prints on a thread of its own: the printer must not be changed before
  // Done.
  void Print(std::function<void(bool Ok)> Done);
  // Writes the page as PDF; Done (may be empty) tells whether it worked. A
  // second one while the first is still being written is refused at once
  // (Done false), and so is a page that has never loaded anything (no
  // address), which the engine cannot print.
  void PrintToPDF(const WideString& FileName, std::function<void(bool Ok)> Done);
  // Whether a print to PDF of the page is still being written.
  bool PrintingToPDF() const;
  // The page's HTML, handed to Received when the engine has it.
  void GetSource(std::function<void(const WideString& Source)> Received);
  // Runs a script in the page; Done gets its result as text.
  void ExecuteJavaScript(const WideString& Script, std::function<void(const WideString& Result)> Done = {});
  // The page's developer tools, shown in Tools (a second control).
  void ShowDevTools(TBrowserControl* Tools);
  void CloseDevTools();
  bool HasDevTools() const;

  // Runs F from the message loop, after the engine's callback returned.
  void Defer(std::function<void()> F);

  // ---- events ----
  std::function<void(TBrowserControl* Sender, const AnsiString& URL)> OnAddressChange;
  std::function<void(TBrowserControl* Sender, const WideString& Title)> OnTitleChange;
  std::function<void(TBrowserControl* Sender)> OnLoadStart;
  std::function<void(TBrowserControl* Sender)> OnLoadEnd;
  // Code: the engine's network error number (negative); Text the engine's
  // own words for it.
  std::function<void(TBrowserControl* Sender, Integer Code, const WideString& Text, const AnsiString& URL)>
      OnLoadError;
  // A page asks for a new window; the engine's own window is always refused.
  // UserGesture: asked by a click or a key, not by a script alone. NewTab:
  // the user asked for a tab (middle click, Ctrl click).
  std::function<void(TBrowserControl* Sender, const AnsiString& URL, bool UserGesture, bool NewTab)> OnBeforePopup;
  // Every request of every frame, before it goes out.
  std::function<void(TBrowserControl* Sender, TBrowserRequest& Request)> OnBeforeResourceLoad;
  // The engine's own menu is never shown; the handler shows its own.
  std::function<void(TBrowserControl* Sender, const TBrowserContextMenu& Menu)> OnBeforeContextMenu;
  // The certificate is always rejected.
  std::function<void(TBrowserControl* Sender, Integer Code, const AnsiString& URL)> OnCertificateError;
  // Path: the file to save to, preset by the engine; an empty path cancels.
  std::function<void(TBrowserControl* Sender, const TBrowserDownloadItem& Item, const WideString& SuggestedName,
                     WideString& Path)>
      OnBeforeDownload;
  // Cancel: set to stop the download.
  std::function<void(TBrowserControl* Sender, const TBrowserDownloadItem& Item, bool& Cancel)> OnDownloadUpdated;
  std::function<void(TBrowserControl* Sender, Integer Count)> OnFindResult;
  std::function<void(TBrowserControl* Sender, bool FullScreen)> OnFullScreenModeChange;
  std::function<void(TBrowserControl* Sender, const WideString& Text)> OnStatusMessage;

  struct TImpl;

protected:
  void CreateWindowHandle(const TCreateParams& Params) override;

private:
  std::unique_ptr<TImpl> FImpl;
};
