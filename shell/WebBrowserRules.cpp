/*
 * Decides how web tabs treat addresses, requests, popups, menus, downloads and commands, mostly by
 * turning plain values into a result struct or a text that the caller applies. ResolveWebText
 * chains LooksLikeDomain, SearchURL and EnforceHTTPS for a typed text. FilterResourceRequest uses
 * EnforceHTTPS again on page requests and acts directly, by changing or cancelling the request and
 * calling the context's callbacks. TFullScreenState is the one piece that remembers something
 * between calls; the scheme list and the error table are built on first use and then only read.
 */
#include "shell/WebBrowserRules.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Unicode.h"
#include "platform/win/Files.h"

namespace {

// Case counts here, so callers must pass the prefix exactly as it stands in the address.
bool StartsWith(const AnsiString& Text, const AnsiString& Prefix) {
  return Text.size() >= Prefix.size() && Text.compare(0, Prefix.size(), Prefix) == 0;
}

}  // namespace

// ---- addresses -------------------------------------------------------------

bool LooksLikeDomain(const WideString& Text) {
  const WideString lower = WideLowerCase(Text);
  const size_t dot = lower.rfind(u'.');
  // Position 2 or later, counted from 1.
  if (dot == WideString::npos || dot < 1) return false;
  const WideString suffix = lower.substr(dot);
  return suffix == u".uk" || suffix == u".nl" || suffix == u".org" || suffix == u".net" || suffix == u".com";
}

AnsiString EncodeSearchText(const WideString& Text) {
  static const char* const Hex = "0123456789ABCDEF";
  AnsiString result;
  // Runs over bytes, not characters, and as unsigned char: a signed byte above 127 would turn
  // negative and index outside Hex below.
  for (const unsigned char c : UTF8Encode(Text)) {
    if (c == ' ')
      result += '+';
    else if (c == '*' || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == '=' || c == '@' ||
             (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z'))
      result += static_cast<char>(c);
    else {
      // The high half of the byte comes first. "é" is the two bytes C3 A9 in UTF-8; for C3, 195 >>
      // 4 is 12 ("C") and 195 & 15 is 3 ("3"), so the letter becomes "%C3%A9".
      result += '%';
      result += Hex[c >> 4];
      result += Hex[c & 15];
    }
  }
  return result;
}

AnsiString EnforceHTTPS(const AnsiString& URL) {
  if (StartsWith(URL, "http://")) return "https://" + URL.substr(7);
  return URL;
}

AnsiString SearchURL(const WideString& Text, const WideString& Template) {
  AnsiString result = UTF8Encode(Template);
  // The place is looked up in the template before the text goes in, so nothing the user typed is
  // taken for a placeholder. A template without "%s" is returned as it is and the text is dropped.
  const size_t at = result.find("%s");
  if (at != AnsiString::npos) result.replace(at, 2, EncodeSearchText(Text));
  return result;
}

AnsiString ResolveWebText(const WideString& Text, const WideString& Template, bool AlwaysEnforceHTTPS) {
  // "data:" counts only at the very start, "://" anywhere in the text. A bare domain such as
  // "example.com" goes on without a scheme being added.
  const bool address = LooksLikeDomain(Text) || Text.find(u"://") != WideString::npos || Text.rfind(u"data:", 0) == 0;
  const AnsiString result = address ? UTF8Encode(Text) : SearchURL(Text, Template);
  return AlwaysEnforceHTTPS ? EnforceHTTPS(result) : result;
}

const std::vector<AnsiString>& InternalLinkSchemes() {
  // Entries must stay lower-case, because IsInternalLink lowers the scheme before comparing. The
  // list lives until the program ends, so the returned reference stays valid.
  static const std::vector<AnsiString> schemes = {
      "vellumix", "vxsys", "vxhelp", "vx", "task", "contact", "calendar", "calendarfd", "journal", "urlbookmark",
      "resource", "messages", "noteboard", "noteboardblock", "planner", "financetrans", "financesheet",
      "quillary", "note", "jotlet", "jotletrecd", "dailer", "dial"};
  return schemes;
}

bool IsInternalLink(const AnsiString& URL) {
  // Everything before the first colon must equal an entry as a whole: "Note:5" gives "note" and
  // matches, "notes:5" does not. An address that starts with a colon gives an empty scheme, which
  // is not in the list.
  const size_t colon = URL.find(':');
  if (colon == AnsiString::npos) return false;
  const AnsiString scheme = LowerCase(URL.substr(0, colon));
  const auto& schemes = InternalLinkSchemes();
  return std::find(schemes.begin(), schemes.end(), scheme) != schemes.end();
}

// ---- the engine's errors ---------------------------------------------------

WideString NetErrorText(Integer Code) {
  static const std::map<Integer, const char16_t*> texts = {
      {-2, u"Failed"},
      {-3, u"Aborted"},
      {-4, u"Invalid argument"},
      {-5, u"Invalid handle"},
      {-6, u"File not found"},
      {-7, u"Timed out"},
      {-8, u"File too big"},
      {-9, u"Unexpected :O"},
      {-10, u"Access denied"},
      {-11, u"Not implemented"},
      {-100, u"Connection closed"},
      {-101, u"Connection reset"},
      {-102, u"Connection refused"},
      {-103, u"Connection aborted"},
      {-104, u"Connection failed"},
      {-105, u"Name not resolved"},
      {-106, u"Internet disconnected"},
      {-107, u"SSL protocol error"},
      {-108, u"Address invalid"},
      {-109, u"Address unreachable"},
      {-110, u"SSL client authorisation certificate needed"},
      {-111, u"Tunnel connection failed"},
      {-112, u"No SSL versions are enabled"},
      {-113, u"SSL version or cipher mismatch"},
      {-114, u"SSL renegotiation requested"},
      {-200, u"Certificate common name is invalid"},
      {-201, u"Certificate date is invalid"},
      {-202, u"Certificate authority is invalid"},
      {-203, u"Certificate contains errors"},
      {-204, u"Certificate has no revocation mechanism"},
      {-205, u"Certificate unable to check revocation"},
      {-206, u"Certificate revoked"},
      {-207, u"Certificate is invalid"},
      {-208, u"Certificate has ended"},
      {-300, u"Invalid URL"},
      {-301, u"Disallowed URL scheme"},
      {-302, u"Unknown URL scheme"},
      {-310, u"Too many redirects"},
      {-311, u"Unsafe redirect"},
      {-312, u"Unsafe port"},
      {-320, u"Invalid response"},
      {-321, u"Invalid chunked encoding"},
      {-322, u"Method not supported"},
      {-323, u"Unexpected proxy auth"},
      {-324, u"Empty response"},
      {-325, u"Response headers too big"},
      {-400, u"Cache miss"},
      {-501, u"Insecure response"},
  };
  const auto it = texts.find(Code);
  // An unknown number is looked up with find, so asking for it adds no entry to the table.
  return it == texts.end() ? WideString() : WideString(it->second);
}

WideString ErrorPageHtml(Integer Code, const WideString& EngineText, const AnsiString& URL) {
  // Must end with a semicolon, as each paragraph below appends its own font-size to it.
  const WideString style =
      u"font-family:'Segoe UI';font-style:normal;font-weight:normal;color:#83635a;"
      u"background-color:transparent;text-decoration:none;";
  WideString html = u"<html><body style=\"background-color:#fefefe\">";
  html += u"<p style=\"" + style + u"font-size:18pt\">Oh my!<br></p>";
  // The number is shown even when NetErrorText has no text for it, so an unknown error can still
  // be told apart: -105 reads "Name not resolved (-105)", an unlisted -999 just " (-999)".
  html += u"<p style=\"" + style + u"font-size:12pt\">" + HTMLEscape(NetErrorText(Code)) + u" (" +
          UTF8Decode(IntToStr(Code)) + u")</p>";
  html += u"<p style=\"" + style + u"font-size:9pt\">" + HTMLEscape(EngineText) + u"</p>";
  // The address may hold quotes or angle brackets chosen by a web page; escaping keeps them text
  // instead of markup in this page.
  html += u"<p style=\"" + style + u"font-size:9pt\">" + HTMLEscape(UTF8Decode(URL)) + u"</p>";
  html += u"</body></html>";
  return html;
}

// ---- popups ------------------------------------------------------------------

TPopupAnswer PopupPolicy(bool UserGesture, bool ShiftDown, Integer Mode) {
  // Tested before Mode, so a click opens its tab even where the mode would block.
  if (UserGesture || ShiftDown) return TPopupAnswer::NewTab;
  if (Mode == 2) return TPopupAnswer::NewTab;
  if (Mode == 0) return TPopupAnswer::Ask;
  return TPopupAnswer::Block;
}

WideString PopupQuestion(const AnsiString& URL) {
  return UTF8Decode(URL) + u" - The website is trying to open a popup window.";
}

// ---- the resource filter -----------------------------------------------------

void FilterResourceRequest(TBrowserRequest& Request, TResourceFilterContext& Context) {
  // True for each kind but SubResource, which is wider than the MainFrame test in step 2.
  const bool navigation = Request.Kind != TBrowserRequestKind::SubResource;
  // 1. HTTPS enforcing.
  AnsiString url = Request.URL;
  if (Context.AlwaysEnforceHTTPS) {
    const AnsiString secure = EnforceHTTPS(url);
    if (secure != url) {
      url = secure;
      Request.ChangeURL(url);
    }
  }
  // 2. Mail addresses: only a page's own navigation opens anything.
  if (Context.IsEmailAddressText && Context.IsEmailAddressText(url)) {
    // Cancelled before the kind is looked at: a mail address is nothing the engine could load,
    // whether or not something is opened for it. The callbacks are optional, and calling an empty
    // std::function would throw, hence the tests before the calls below.
    Request.Cancel();
    if (Request.Kind != TBrowserRequestKind::MainFrame) return;
    if (Context.UseMessages) {
      AnsiString address = url;
      const size_t at = address.find("mailto:");
      if (at != AnsiString::npos) address.erase(at, 7);
      if (Context.ComposeTo) Context.ComposeTo(address);
    } else if (Context.OpenLink) {
      Context.OpenLink(url);
    }
    return;
  }
  // 3. Section pages never load from a page.
  if (url.find("vellumix://") != AnsiString::npos) {
    Request.Cancel();
    return;
  }
  // 4. The program's own links: a sub-resource is refused; a page's own
  // navigation asks the user first; a typed one runs.
  if (IsInternalLink(url)) {
    Request.Cancel();
    if (!navigation) return;
    // Only an address the user typed runs without a question; a link or script on a page must not
    // start a program command by itself.
    if (Request.Navigation == TBrowserNavigation::Typed) {
      if (Context.ExecuteLinkURL) Context.ExecuteLinkURL(url);
    } else if (Context.AskToOpen) {
      Context.AskToOpen(url);
    }
    return;
  }
  // 5. Mixed content, marked once per page.
  if (Context.SecurityProblem != nullptr && !*Context.SecurityProblem && StartsWith(Context.TabURL, "https://") &&
      StartsWith(url, "http://")) {
    *Context.SecurityProblem = true;
    // Marking does not stop the request: it goes on to step 6 and may still load. The flag is set
    // here and never cleared here, so its owner must reset it for the next page.
    if (Context.SecurityText != nullptr) *Context.SecurityText = InsecureContentText;
    if (Context.MarkInsecure) Context.MarkInsecure();
  }
  // 6. Blocked hosts, and the Do-Not-Track header.
  if (Context.BlockAdverts && Context.AdServers != nullptr) {
    // An entry matches anywhere in the address, path and query included, so a short entry blocks
    // widely. Empty entries are skipped because an empty text is found in every address and would
    // block them all.
    for (const WideString& entry : *Context.AdServers) {
      const AnsiString fragment = UTF8Encode(entry);
      if (!fragment.empty() && url.find(fragment) != AnsiString::npos) {
        Request.Cancel();
        return;
      }
    }
  }
  // Reached only by requests that no step above has ended.
  if (Context.EnableDNT) Request.AddHeader("DNT", "1");
}

// ---- the page menu ------------------------------------------------------------

TPageMenuState PageMenuState(const TBrowserContextMenu& Menu, bool ClipboardHasText) {
  TPageMenuState s;
  if (Menu.OnImage) {
    s.SaveImageHint = Menu.SourceURL;
    const AnsiString host = ExtractURLHost(Menu.SourceURL);
    // An image embedded in the page has no server to block, so the item keeps its default caption
    // and an empty hint. HostToBlock makes the same exception.
    if (host != "data") {
      s.BlockContentCaption = u"Block Content from " + UTF8Decode(host);
      s.BlockContentHint = Menu.SourceURL;
    }
  }
  s.LinkHint = Menu.LinkURL;
  if (Menu.IsEditable) {
    // Cut and copy need a selection, paste only a text on the clipboard, so an empty field can
    // still be pasted into.
    const bool selection = !Menu.SelectionText.empty();
    s.CutVisible = selection;
    s.CopyVisible = selection;
    s.PasteVisible = ClipboardHasText;
  }
  if (!Menu.SelectionText.empty()) {
    s.SelectionText = Menu.SelectionText;
    // Set again here for selections outside an editable field, where the block above did not run.
    s.CopyVisible = true;
    s.CopyPasteGoVisible = true;
    s.CreateDocumentVisible = true;
    const size_t n = Menu.SelectionText.size();
    // Beyond 80 characters the research items stay hidden, while copy, paste-and-go and create
    // document remain.
    if (n >= 1 && n <= 80) {
      s.ResearchVisible = true;
      s.ResearchHint = Menu.SelectionText;
      // Only the captions are shortened: a selection of 45 characters shows its first 30 and
      // "...", while the hint keeps all 45 for the search.
      WideString shown = Menu.SelectionText.substr(0, 30);
      if (n > 30) shown += u"...";
      s.ResearchDOCaption = u"Research \"" + shown + u"\" in Vellumix";
      s.ResearchWebCaption = u"Research \"" + shown + u"\" on the Web";
    }
  }
  return s;
}

// ---- downloads ------------------------------------------------------------------

WideString DownloadTargetPath(const WideString& FolderSetting, const WideString& SuggestedName,
                              const WideString& DocumentsFolder) {
  WideString folder = FolderSetting;
  // The fallback folder is taken without a check that it exists.
  if (folder.empty() || !DirectoryExists(UTF8Encode(folder))) folder = DocumentsFolder;
  // A name from the server is never a path.
  AnsiString name = ExtractFileName(UTF8Encode(SuggestedName));
  // Cuts at backslashes as well, whatever separator ExtractFileName goes by: "..\x.txt" ends as
  // "x.txt".
  const size_t backslash = name.rfind('\\');
  if (backslash != AnsiString::npos) name = name.substr(backslash + 1);
  // "a/" leaves an empty name, and "." or ".." would mean the folder itself or its parent, so a
  // fixed name takes their place. Whether a file of that name exists is not looked at.
  if (name.empty() || name == "." || name == "..") name = "download";
  return UTF8Decode(IncludeTrailingPathDelimiter(UTF8Encode(folder)) + name);
}

TDownloadBarTexts DownloadBarTexts(const TBrowserDownloadItem& Item) {
  TDownloadBarTexts t;
  const WideString fileName = UTF8Decode(ExtractFileName(UTF8Encode(Item.FullPath)));
  // Tested first, so a cancelled item is recorded as cancelled whatever its other fields say.
  if (Item.IsCancelled) {
    t.Caption3 = fileName;
    t.Record = true;
    t.RecordCancelled = true;
    t.Countdown = 1000;
    return t;
  }
  // Leaves the texts empty and Record false, so such an item writes no record.
  if (!Item.IsInProgress) {
    t.Countdown = 1000;
    return t;
  }
  // A negative percentage counts as 0, and Caption4 then shows the received size instead of "0%";
  // 42 shows as "42%".
  const Integer percent = std::max(Item.PercentComplete, 0);
  t.CancelVisible = true;
  t.Hint3 = u"Speed: " + UTF8Decode(FormatBitRate(Item.CurrentSpeed)) + u"\r\nProgress: " +
            UTF8Decode(IntToStr(percent)) + u"%\r\nSize: " + UTF8Decode(FormatByteSize(Item.ReceivedBytes)) +
            u" of " + UTF8Decode(FormatByteSize(Item.TotalBytes)) + u"\r\n" + UTF8Decode(Item.URL.substr(0, 200));
  t.Caption3 = fileName;
  t.Caption4 = percent >= 1 ? UTF8Decode(IntToStr(percent)) + u"%" : UTF8Decode(FormatByteSize(Item.ReceivedBytes));
  t.Host = UTF8Decode(ExtractURLHost(Item.URL));
  // At speed 0 SpeedChanged stays false and Speed empty, which lets the caller keep the last
  // reading.
  if (Item.CurrentSpeed > 0) {
    t.SpeedChanged = true;
    t.Speed = u"Speed: " + UTF8Decode(FormatBitRate(Item.CurrentSpeed));
  }
  t.Size = u"Size: " + UTF8Decode(FormatByteSize(Item.ReceivedBytes));
  // A total of 0 or less is left out here, though the hint above prints the total in any case.
  if (Item.TotalBytes > 0) t.Size += u" of " + UTF8Decode(FormatByteSize(Item.TotalBytes));
  t.Countdown = 100;
  t.BarShown = true;
  t.Record = true;
  t.RecordComplete = Item.PercentComplete == 100;
  // Overrides what was set above for a running download, so it must come after it: cancel gives
  // way to run and locate.
  if (Item.PercentComplete == 100) {
    t.RunVisible = true;
    t.LocateVisible = true;
    t.CancelVisible = false;
    t.Countdown = 1000;
    t.Finished = true;
    const AnsiString name = ExtractFileName(UTF8Encode(Item.FullPath));
    const size_t dot = name.rfind('.');
    // The dot is tested first because substr would throw on npos. Lower-casing lets "Meeting.ICS"
    // match.
    t.OfferICalendar = dot != AnsiString::npos && LowerCase(name.substr(dot)) == ".ics";
  }
  return t;
}

// ---- commands --------------------------------------------------------------------

TPageCommandStates PageCommandStates(const TPageCommandInputs& In) {
  // Visible starts as true, so commands that set only Enabled below turn grey instead of
  // vanishing.
  TPageCommandStates s;
  const bool web = In.CurrentIsWebPage;
  s.Back.Enabled = web && In.CanGoBack;
  s.Forward.Enabled = web && In.CanGoForward;
  // Refresh and Stop trade places while a web page loads. During loading on a tab that is no web
  // page, neither is shown.
  s.Refresh.Enabled = s.Refresh.Visible = !In.Loading;
  s.Stop.Enabled = s.Stop.Visible = web && In.Loading;
  s.Home.Enabled = s.Home.Visible = false;
  s.NewTab.Enabled = In.TabCount < In.MaxTabs;
  s.SearchBegin.Enabled = web;
  s.SearchNext.Enabled = s.SearchPrev.Enabled = !In.FindText.empty();
  s.ZoomIn.Enabled = s.ZoomOut.Enabled = web;
  s.ZoomReset.Enabled = s.ZoomReset.Visible = web;
  s.Print.Enabled = s.Print.Visible = web;
  // Copies the finished state, so Print must be set first; the same holds for SelectAllCopy below.
  s.PrintToPDF = s.Print;
  s.ShowSource.Enabled = s.ShowSource.Visible = web;
  s.DevTools.Enabled = s.DevTools.Visible = web && In.DeveloperToolsSetting;
  s.ToggleFullScreen.Enabled = s.ToggleFullScreen.Visible = In.FullScreenAllowed;
  s.ToggleFullScreen.Checked = In.FullScreen;
  s.OpenInExternalBrowser.Enabled = !In.AddressText.empty();
  s.SelectAll.Enabled = s.SelectAll.Visible = web;
  s.SelectAllCopy = s.SelectAll;
  // A clipboard of nothing but blanks counts as empty.
  s.PasteGo.Enabled = !Trim(In.ClipboardText).empty();
  s.URLBookmark.Enabled = In.DatabaseOpen && In.CurrentBookmarkId >= 0 && In.EditBookmarksRight &&
                          BookmarkableURL(In.AddressText);
  // Id 0 allows bookmarking with image 10, 1 or more shows image 9, and a negative id shows 10
  // with the command disabled above.
  s.URLBookmarkImage = In.CurrentBookmarkId < 1 ? 10 : 9;
  s.URLStatus.Enabled = !In.Loading;
  return s;
}

bool BookmarkableURL(const WideString& URL) { return URL.find(u"://") != WideString::npos && URL.size() < 250; }

AnsiString HostToBlock(const AnsiString& ImageURL, const std::vector<WideString>& AdServers) {
  const AnsiString host = ExtractURLHost(ImageURL);
  if (host.empty() || host == "data") return AnsiString();
  for (const WideString& entry : AdServers) {
    const AnsiString fragment = UTF8Encode(entry);
    // The entry may be any part of the host: with "example.com" listed, "ads.example.com" needs no
    // entry of its own.
    if (!fragment.empty() && host.find(fragment) != AnsiString::npos) return AnsiString();
  }
  return host;
}

// ---- zoom and full screen ---------------------------------------------------------

double ZoomPercent(double Level) { return 25 * Level + 100; }
// The inverse of ZoomPercent, so both must change together: level 2 shows as 150, and (150 - 100)
// / 25 gives 2 again.
double ZoomLevelOfPercent(double Percent) { return (Percent - 100) / 25; }

bool TFullScreenState::Set(bool On, TFullScreenBars& Bars) {
  // Turning full screen on twice must stop here, or the second call would save the already hidden
  // bars over the real ones. Allowed covers both directions, so it must still be true when full
  // screen is left.
  if (!Allowed || On == FullScreen) return false;
  FullScreen = On;
  if (On) {
    Saved = Bars;
    // A fresh struct has its bars false, which hides them; Saved must have taken the old values
    // before this.
    Bars = TFullScreenBars{};
  } else {
    Bars = Saved;
  }
  return true;
}
