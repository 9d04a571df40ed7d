// The rules of the web tabs that need no engine: addresses, the request
// filter, popups, the error page, the page menu, the download bar, the
// commands' enabling, zoom and full screen; and the bookmark visit count on a
// real database.
#include <gtest/gtest.h>

#include <filesystem>

#include "ShellTestSupport.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/utils/vx_utils.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/rtl/DateTime.h"
#include "shell/BrowserForm.h"
#include "shell/WebBrowser.h"
#include "shell/WebBrowserRules.h"

namespace fs = std::filesystem;

namespace {

// Checks the decisions behind the web tabs mostly as plain functions: the tests fill an input by
// hand, call the rule and compare its answer, with no page loaded. The request filter also acts on
// the outside, so its tests run it through TFilterFake, which owns the state the filter's context
// points at and records the calls made through it. Several tests change one input or one fake step
// by step, so a later check rests on the earlier settings. The last fixture leaves the plain rules
// and counts bookmark visits through a browser form on a copied database.
TEST(WebAddresses, DomainsAndAddressesLoadAsTheyAreAndEverythingElseIsASearch) {
  // The second %s shows that one placeholder is filled: the expected searches below still end in
  // "&x=%s".
  const WideString search = u"https://search.example/?q=%s&x=%s";
  struct TCase {
    const char16_t* Text;
    const char* Loads;
  };
  for (const TCase& c : {
           TCase{u"example.com", "example.com"},
           TCase{u"Example.ORG", "Example.ORG"},
           TCase{u"a.uk", "a.uk"},
           TCase{u"x.nl", "x.nl"},
           TCase{u"x.net", "x.net"},
           TCase{u"example.com/path", "https://search.example/?q=example.com%2Fpath&x=%s"},
           TCase{u"example.de", "https://search.example/?q=example.de&x=%s"},
           TCase{u".com", "https://search.example/?q=.com&x=%s"},
           TCase{u"word", "https://search.example/?q=word&x=%s"},
           TCase{u"a b&c", "https://search.example/?q=a+b%26c&x=%s"},
           TCase{u"data:text/html,<b>", "data:text/html,<b>"},
           TCase{u"http://example.de/a", "http://example.de/a"},
           TCase{u"ftp://files.example/", "ftp://files.example/"},
       })
    EXPECT_EQ(ResolveWebText(c.Text, search, false), c.Loads) << UTF8Encode(c.Text);
  // Non-Latin letters are searched for as UTF-8; the safe characters stay.
  EXPECT_EQ(EncodeSearchText(u"\u00fc\u4e2d"), "%C3%BC%E4%B8%AD");
  EXPECT_EQ(EncodeSearchText(u"*-.09=@AZ_az"), "*-.09=@AZ_az");
  EXPECT_EQ(EncodeSearchText(u"/?#%+"), "%2F%3F%23%25%2B");
}

TEST(WebAddresses, HttpsEnforcingChangesOnlyAnHttpScheme) {
  EXPECT_EQ(EnforceHTTPS("http://a.example/?u=http://b.example"), "https://a.example/?u=http://b.example");
  EXPECT_EQ(EnforceHTTPS("https://a.example/?u=http://b.example"), "https://a.example/?u=http://b.example");
  EXPECT_EQ(EnforceHTTPS("ftp://a.example/http://"), "ftp://a.example/http://");
  EXPECT_EQ(EnforceHTTPS("HTTP://a.example/"), "HTTP://a.example/");
  // Enforcing comes after the search address is built, so a search template that uses http is
  // changed as well.
  EXPECT_EQ(ResolveWebText(u"word", u"http://search.example/?q=%s", true), "https://search.example/?q=word");
  EXPECT_EQ(ResolveWebText(u"http://x.example/", u"", true), "https://x.example/");
}

TEST(WebErrors, EveryEngineNumberHasItsTextAndOthersNone) {
  struct TCase {
    Integer Code;
    const char16_t* Text;
  };
  const TCase cases[] = {{-2, u"Failed"},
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
                         {-501, u"Insecure response"}};
  for (const TCase& c : cases) EXPECT_EQ(NetErrorText(c.Code), c.Text) << c.Code;
  // The numbers sit just outside the known runs, such as -12 after -11, -99 and -115 around -100
  // to -114, and -500 and -502 around -501. The positive 102 shows that the sign counts.
  for (Integer code : {0, 1, -1, -12, -99, -115, -209, -401, -500, -502, 102})
    EXPECT_EQ(NetErrorText(code), u"") << code;
}

// The address and the engine's text can come from a web site, so both must reach the page as text
// and not as markup.
TEST(WebErrors, TheErrorPageEscapesTheAddressAndTheEnginesText) {
  const WideString page = ErrorPageHtml(-102, u"net::<ERR>", "http://x.example/?a=<script>alert(1)</script>&b=\"");
  EXPECT_NE(page.find(u"Oh my!"), WideString::npos);
  EXPECT_NE(page.find(u"Connection refused (-102)"), WideString::npos);
  EXPECT_NE(page.find(u"net::&lt;ERR&gt;"), WideString::npos);
  EXPECT_NE(page.find(u"?a=&lt;script&gt;alert(1)&lt;/script&gt;&amp;b=&quot;"), WideString::npos);
  // This searches the whole page, so it also fails if the page's own markup ever gains a script
  // element.
  EXPECT_EQ(page.find(u"<script"), WideString::npos);
  EXPECT_NE(page.find(u"background-color:#fefefe"), WideString::npos);
  EXPECT_NE(page.find(u"color:#83635a"), WideString::npos);
  // An unknown number still shows itself.
  EXPECT_NE(ErrorPageHtml(-999, u"", "http://x/").find(u"> (-999)</p>"), WideString::npos);
}

TEST(WebPopups, AGestureAlwaysOpensATabAndTheModeDecidesTheRest) {
  struct TCase {
    bool Gesture, Shift;
    Integer Mode;
    TPopupAnswer Answer;
  };
  // The gesture is tried with modes 1 and 0, which without it block and ask, so its precedence
  // shows. Shift overrides mode 1 in the same way. Without either, 2 opens a tab, 0 asks, and the
  // other values tried, 7 and -1, block, so an unexpected setting falls on the strict side.
  for (const TCase& c : {TCase{true, false, 1, TPopupAnswer::NewTab}, TCase{true, false, 0, TPopupAnswer::NewTab},
                         TCase{false, true, 1, TPopupAnswer::NewTab}, TCase{false, false, 2, TPopupAnswer::NewTab},
                         TCase{false, false, 0, TPopupAnswer::Ask}, TCase{false, false, 1, TPopupAnswer::Block},
                         TCase{false, false, 7, TPopupAnswer::Block}, TCase{false, false, -1, TPopupAnswer::Block}})
    EXPECT_EQ(PopupPolicy(c.Gesture, c.Shift, c.Mode), c.Answer) << c.Gesture << c.Shift << c.Mode;
  EXPECT_EQ(PopupQuestion("http://p.example/"), u"http://p.example/ - The website is trying to open a popup window.");
}

// The filter's context with every outside effect recorded.
struct TFilterFake {
  // The context keeps pointers to this object's members and the lambdas capture this, so a fake
  // must stay where it was built: a copy would go on writing into the original.
  TFilterFake() {
    Context.AdServers = &Ads;
    Context.SecurityProblem = &Problem;
    Context.SecurityText = &Text;
    Context.IsEmailAddressText = [](const AnsiString& U) { return IsEmailAddress(U); };
    Context.ExecuteLinkURL = [this](const AnsiString& U) {
      Executed.push_back(U);
      return true;
    };
    Context.ComposeTo = [this](const AnsiString& U) { Composed.push_back(U); };
    Context.OpenLink = [this](const AnsiString& U) { Opened.push_back(U); };
    Context.AskToOpen = [this](const AnsiString& U) { Asked.push_back(U); };
    Context.MarkInsecure = [this] { ++Marked; };
  }
  // Sends one request through the filter and returns it with whatever the filter changed. The
  // defaults stand for something a page loads by itself, not a navigation. The recorded lists,
  // Problem and Marked are not reset between runs, so the tests compare running totals.
  TBrowserRequest Run(const AnsiString& URL, TBrowserRequestKind Kind = TBrowserRequestKind::SubResource,
                      TBrowserNavigation Navigation = TBrowserNavigation::Other) {
    TBrowserRequest r;
    r.URL = URL;
    r.Kind = Kind;
    r.Navigation = Navigation;
    FilterResourceRequest(r, Context);
    return r;
  }
  std::vector<WideString> Ads;
  bool Problem = false;
  WideString Text;
  std::vector<AnsiString> Executed, Composed, Opened, Asked;
  Integer Marked = 0;
  TResourceFilterContext Context;
};

// The request is cancelled in each kind of frame, but a compose window is opened for the main
// frame alone; otherwise an embedded frame or image address could open one. The compose call gets
// the address without its "mailto:".
TEST(WebRequestFilter, MailAddressesOpenComposeOnlyFromTheMainFrame) {
  TFilterFake f;
  f.Context.UseMessages = true;
  EXPECT_TRUE(f.Run("mailto:ann@example.org", TBrowserRequestKind::MainFrame, TBrowserNavigation::Link).Cancelled);
  EXPECT_TRUE(f.Run("mailto:bob@example.org").Cancelled);
  EXPECT_TRUE(f.Run("mailto:cid@example.org", TBrowserRequestKind::SubFrame).Cancelled);
  EXPECT_EQ(f.Composed, std::vector<AnsiString>{"ann@example.org"});
  // With messages switched off the link is handed on whole, scheme included, and nothing more is
  // added to Composed.
  f.Context.UseMessages = false;
  f.Run("mailto:dan@example.org", TBrowserRequestKind::MainFrame, TBrowserNavigation::Link);
  EXPECT_EQ(f.Opened, std::vector<AnsiString>{"mailto:dan@example.org"});
  EXPECT_TRUE(f.Executed.empty());
}

TEST(WebRequestFilter, ProgramLinksFromAPageAreRefusedOrAskedAndNeverRunUnasked) {
  TFilterFake f;
  // Section pages never load from a page.
  EXPECT_TRUE(f.Run("vellumix://calendar", TBrowserRequestKind::MainFrame, TBrowserNavigation::Link).Cancelled);
  // A sub-resource is refused outright; a page's navigation asks; a typed
  // one runs.
  EXPECT_TRUE(f.Run("vxsys://opendb=/tmp/a.vxm").Cancelled);
  // A link inside a sub-frame counts as a navigation, so it is asked about like one in the main
  // frame; the kind decides the refusal and the navigation decides between asking and running.
  EXPECT_TRUE(f.Run("task://5", TBrowserRequestKind::SubFrame, TBrowserNavigation::Link).Cancelled);
  EXPECT_TRUE(f.Run("contact://7", TBrowserRequestKind::MainFrame, TBrowserNavigation::Redirect).Cancelled);
  EXPECT_TRUE(f.Run("VXHELP://topic", TBrowserRequestKind::MainFrame, TBrowserNavigation::Form).Cancelled);
  EXPECT_TRUE(f.Run("jotlet://x", TBrowserRequestKind::MainFrame, TBrowserNavigation::Typed).Cancelled);
  EXPECT_EQ(f.Asked, (std::vector<AnsiString>{"task://5", "contact://7", "VXHELP://topic"}));
  EXPECT_EQ(f.Executed, std::vector<AnsiString>{"jotlet://x"});
  // A web address that merely mentions one loads like any other.
  const TBrowserRequest web = f.Run("http://x.example/?next=task://5", TBrowserRequestKind::MainFrame);
  EXPECT_FALSE(web.Cancelled);
  EXPECT_EQ(f.Asked.size(), 3u);
  EXPECT_EQ(f.Executed.size(), 1u);
}

TEST(WebRequestFilter, MixedContentIsMarkedOnceAndBlockedHostsAndDoNotTrackFollowTheSettings) {
  TFilterFake f;
  // Mixed content is judged against this address: an http request counts as a problem because the
  // tab itself is on https.
  f.Context.TabURL = "https://secure.example/";
  f.Run("https://secure.example/a.png");
  EXPECT_FALSE(f.Problem);
  f.Run("http://plain.example/a.png");
  // The second plain request finds Problem already set, which keeps Marked at 1.
  f.Run("http://plain.example/b.png");
  EXPECT_TRUE(f.Problem);
  EXPECT_EQ(f.Text, u"Has unsecure content. Do not submit personal information");
  EXPECT_EQ(f.Marked, 1);

  f.Ads = {u"ads.example", u""};
  f.Context.BlockAdverts = true;
  f.Context.EnableDNT = true;
  const TBrowserRequest blocked = f.Run("https://cdn.ads.example/x.js");
  EXPECT_TRUE(blocked.Cancelled);
  // A blocked request is not sent, so it gets no header even with EnableDNT on.
  EXPECT_TRUE(blocked.AddedHeaders.empty());
  const TBrowserRequest passed = f.Run("https://cdn.example/x.js");
  EXPECT_FALSE(passed.Cancelled);
  ASSERT_EQ(passed.AddedHeaders.size(), 1u);
  EXPECT_EQ(passed.AddedHeaders[0].first, "DNT");
  EXPECT_EQ(passed.AddedHeaders[0].second, "1");
  // Without blocking the header still follows its own setting.
  f.Context.BlockAdverts = false;
  const TBrowserRequest unblocked = f.Run("https://cdn.ads.example/x.js");
  EXPECT_FALSE(unblocked.Cancelled);
  EXPECT_EQ(unblocked.AddedHeaders.size(), 1u);
  f.Context.EnableDNT = false;
  EXPECT_TRUE(f.Run("https://cdn.example/x.js").AddedHeaders.empty());
  // HTTPS enforcing changes the request first; the later steps see the
  // new address.
  f.Context.AlwaysEnforceHTTPS = true;
  f.Context.BlockAdverts = true;
  // This entry matches only after http has become https, which proves the order. It also shows
  // that entries are compared with the address including its scheme, not with the host alone.
  f.Ads = {u"https://only"};
  const TBrowserRequest secure = f.Run("http://only.example/?u=http://x");
  EXPECT_EQ(secure.ChangedURL, "https://only.example/?u=http://x");
  EXPECT_TRUE(secure.Cancelled);
}

TEST(WebPageMenu, TargetsCaptionsAndResearchItems) {
  TBrowserContextMenu dataImage;
  dataImage.OnImage = true;
  dataImage.SourceURL = "data:image/png;base64,AAAA";
  // A data address has no host to block, so the hint is empty and the caption names no site, while
  // saving the image still works from the full data.
  const TPageMenuState a = PageMenuState(dataImage, false);
  EXPECT_EQ(a.SaveImageHint, "data:image/png;base64,AAAA");
  EXPECT_EQ(a.BlockContentHint, "");
  EXPECT_EQ(a.BlockContentCaption, u"Block Content");
  EXPECT_EQ(a.LinkHint, "");

  TBrowserContextMenu image;
  image.OnImage = true;
  image.SourceURL = "http://img.example/a.png";
  image.LinkURL = "http://link.example/";
  // The caption shows just the host, but the hint keeps the full address. On an image inside a
  // link both targets are filled, each from its own field.
  const TPageMenuState b = PageMenuState(image, false);
  EXPECT_EQ(b.BlockContentCaption, u"Block Content from img.example");
  EXPECT_EQ(b.BlockContentHint, "http://img.example/a.png");
  EXPECT_EQ(b.LinkHint, "http://link.example/");

  TBrowserContextMenu text;
  // At 81 characters the selection is too long to offer for research, yet it can still be copied.
  // Paste stays hidden although the second argument is true, because the spot is not editable.
  text.SelectionText = WideString(81, u'x');
  const TPageMenuState c = PageMenuState(text, true);
  EXPECT_FALSE(c.ResearchVisible);
  EXPECT_TRUE(c.CopyVisible);
  EXPECT_TRUE(c.CopyPasteGoVisible);
  EXPECT_FALSE(c.PasteVisible);
  // 31 characters is one more than the caption shows: it gets the first 30 and "...", while the
  // hint keeps the whole text, so a search taken from it loses nothing.
  text.SelectionText = WideString(30, u'a') + u"b";
  const TPageMenuState d = PageMenuState(text, false);
  EXPECT_TRUE(d.ResearchVisible);
  EXPECT_EQ(d.ResearchHint, text.SelectionText);
  EXPECT_EQ(d.ResearchDOCaption, u"Research \"" + WideString(30, u'a') + u"...\" in Vellumix");
  EXPECT_EQ(d.ResearchWebCaption, u"Research \"" + WideString(30, u'a') + u"...\" on the Web");
  text.SelectionText = u"short";
  EXPECT_EQ(PageMenuState(text, false).ResearchWebCaption, u"Research \"short\" on the Web");

  // Cut needs an editable field and a selection; paste needs an editable field and the second
  // argument. Neither condition is enough by itself.
  TBrowserContextMenu field;
  field.IsEditable = true;
  EXPECT_FALSE(PageMenuState(field, false).CutVisible);
  EXPECT_TRUE(PageMenuState(field, true).PasteVisible);
  field.SelectionText = u"sel";
  EXPECT_TRUE(PageMenuState(field, false).CutVisible);
}

TEST(WebDownloads, TheTargetIsAFileNameInAnExistingFolder) {
  TTestFolder folder("downloads");
  const WideString docs = u"/home/user/Documents/";
  const WideString dir = UTF8Decode(folder.Path());
  // Takes off the trailing slash, so the two calls below cover a folder given with and without it;
  // both must give the same path with a single slash.
  const WideString noSlash = dir.substr(0, dir.size() - 1);
  EXPECT_EQ(DownloadTargetPath(noSlash, u"file.zip", docs), dir + u"file.zip");
  EXPECT_EQ(DownloadTargetPath(dir, u"file.zip", docs), dir + u"file.zip");
  // A folder that does not exist, or an empty setting, falls back to docs. The missing folder is
  // not created.
  EXPECT_EQ(DownloadTargetPath(dir + u"gone", u"file.zip", docs), docs + u"file.zip");
  EXPECT_EQ(DownloadTargetPath(u"", u"file.zip", docs), docs + u"file.zip");
  // The suggested name comes from the server, so its folders are cut off at both kinds of slash:
  // "../../etc/passwd" leaves "passwd" and cannot climb out of the chosen folder.
  EXPECT_EQ(DownloadTargetPath(dir, u"../../etc/passwd", docs), dir + u"passwd");
  EXPECT_EQ(DownloadTargetPath(dir, u"a\\b.exe", docs), dir + u"b.exe");
  // ".." names a folder and an empty string names nothing, so a fixed file name takes their place.
  EXPECT_EQ(DownloadTargetPath(dir, u"..", docs), dir + u"download");
  EXPECT_EQ(DownloadTargetPath(dir, u"", docs), dir + u"download");
}

TEST(WebDownloads, TheBarsTextsCountdownsAndRecordsFollowEachReport) {
  TBrowserDownloadItem item;
  // The upper-case extension is deliberate: the calendar offer further down must come for ".ICS"
  // as well.
  item.FullPath = u"/tmp/d/Meeting.ICS";
  item.URL = "http://files.example/Meeting.ICS";
  item.IsInProgress = true;
  item.ReceivedBytes = 512;
  item.TotalBytes = 2048;
  // 512 of 2048 bytes is really 25%, but the texts take the reported percentage as it is. While
  // that is 0 the short caption shows the bytes received; at 42 it switches to the percentage.
  item.PercentComplete = 0;
  TDownloadBarTexts t = DownloadBarTexts(item);
  EXPECT_EQ(t.Caption3, u"Meeting.ICS");
  EXPECT_EQ(t.Caption4, u"512 bytes");
  EXPECT_EQ(t.Countdown, 100);
  EXPECT_TRUE(t.CancelVisible);
  EXPECT_FALSE(t.RunVisible);
  EXPECT_EQ(t.Host, u"files.example");
  EXPECT_FALSE(t.SpeedChanged);
  EXPECT_EQ(t.Size, u"Size: 512 bytes of 2.0 KB");
  EXPECT_TRUE(t.Record);
  EXPECT_FALSE(t.RecordComplete);
  EXPECT_EQ(t.Hint3, u"Speed: 0 bps\r\nProgress: 0%\r\nSize: 512 bytes of 2.0 KB\r\nhttp://files.example/Meeting.ICS");
  item.PercentComplete = 42;
  item.CurrentSpeed = 2000;
  t = DownloadBarTexts(item);
  EXPECT_EQ(t.Caption4, u"42%");
  EXPECT_TRUE(t.SpeedChanged);
  EXPECT_EQ(t.Speed, u"Speed: 2.0 Kbps");
  // A total of 0 means that the length is unknown, so the "of ..." part is left out of the size.
  item.TotalBytes = 0;
  item.PercentComplete = -1;
  EXPECT_EQ(DownloadBarTexts(item).Size, u"Size: 512 bytes");
  // IsInProgress is still true here, so reaching 100 is enough by itself to finish the download:
  // the run and locate buttons replace cancel, and the countdown goes from 100 to 1000.
  item.PercentComplete = 100;
  t = DownloadBarTexts(item);
  EXPECT_TRUE(t.RunVisible && t.LocateVisible);
  EXPECT_FALSE(t.CancelVisible);
  EXPECT_EQ(t.Countdown, 1000);
  EXPECT_TRUE(t.RecordComplete && t.Finished);
  EXPECT_TRUE(t.OfferICalendar);
  item.FullPath = u"/tmp/d/notes.txt";
  EXPECT_FALSE(DownloadBarTexts(item).OfferICalendar);
  item.IsInProgress = false;
  // PercentComplete is still 100 from above, so this also shows that cancelling wins: the record
  // is marked as cancelled, not complete, and the file is not offered to run.
  item.IsCancelled = true;
  t = DownloadBarTexts(item);
  EXPECT_TRUE(t.Record && t.RecordCancelled);
  EXPECT_FALSE(t.RecordComplete || t.CancelVisible || t.RunVisible);
  // With neither flag set there is nothing to write, even though the percentage still reads 100;
  // the long countdown stays.
  item.IsCancelled = false;
  t = DownloadBarTexts(item);
  EXPECT_FALSE(t.Record);
  EXPECT_EQ(t.Countdown, 1000);
}

TEST(WebCommands, EnablingFollowsTheTabAndTheWindow) {
  TPageCommandInputs in;
  // The limit is 100 tabs: the 99th still allows one more, the 100th does not.
  in.TabCount = 99;
  EXPECT_TRUE(PageCommandStates(in).NewTab.Enabled);
  in.TabCount = 100;
  EXPECT_FALSE(PageCommandStates(in).NewTab.Enabled);
  // No web page: nothing of the page works, Reload stays shown.
  TPageCommandStates s = PageCommandStates(in);
  EXPECT_FALSE(s.Back.Enabled || s.ZoomIn.Enabled || s.PrintToPDF.Enabled || s.DevTools.Enabled);
  EXPECT_FALSE(s.Home.Enabled || s.Home.Visible);
  EXPECT_TRUE(s.Refresh.Visible);
  EXPECT_FALSE(s.Stop.Visible);
  EXPECT_TRUE(s.URLStatus.Enabled);
  in.CurrentIsWebPage = true;
  // Stop and Refresh swap places during a load, so just one of them is visible at a time.
  in.Loading = true;
  in.CanGoBack = true;
  s = PageCommandStates(in);
  EXPECT_TRUE(s.Stop.Enabled && s.Stop.Visible);
  EXPECT_FALSE(s.Refresh.Enabled || s.Refresh.Visible);
  // The connection's balloon waits for the load's end.
  EXPECT_FALSE(s.URLStatus.Enabled);
  EXPECT_TRUE(s.Back.Enabled);
  EXPECT_FALSE(s.Forward.Enabled);
  EXPECT_FALSE(s.Home.Enabled || s.Home.Visible);
  EXPECT_TRUE(s.DevTools.Enabled);
  EXPECT_FALSE(s.SearchNext.Enabled || s.SearchPrev.Enabled);
  // Searching on needs a text to look for. The developer tools were enabled before by the
  // setting's default, so switching it off hides them although the page is unchanged.
  in.FindText = u"x";
  in.DeveloperToolsSetting = false;
  s = PageCommandStates(in);
  EXPECT_TRUE(s.SearchNext.Enabled && s.SearchPrev.Enabled);
  EXPECT_FALSE(s.DevTools.Enabled || s.DevTools.Visible);
  EXPECT_FALSE(s.ToggleFullScreen.Enabled || s.ToggleFullScreen.Visible);
  in.FullScreenAllowed = true;
  in.FullScreen = true;
  s = PageCommandStates(in);
  EXPECT_TRUE(s.ToggleFullScreen.Enabled && s.ToggleFullScreen.Checked);
  EXPECT_FALSE(s.OpenInExternalBrowser.Enabled);
  // The full-screen and address inputs set here stay in force; this address is also the one that
  // the bookmark checks below start from.
  in.AddressText = u"http://x/";
  EXPECT_TRUE(PageCommandStates(in).OpenInExternalBrowser.Enabled);
  EXPECT_TRUE(PageCommandStates(in).SelectAllCopy.Enabled);
  // Paste and go wants text that is not only blanks.
  in.ClipboardText = u"  ";
  EXPECT_FALSE(PageCommandStates(in).PasteGo.Enabled);
  in.ClipboardText = u" x ";
  EXPECT_TRUE(PageCommandStates(in).PasteGo.Enabled);
  // URL Bookmark: database, right 38, a current bookmark not negative and
  // a bookmarkable address; image 9 once the address is a bookmark.
  EXPECT_FALSE(PageCommandStates(in).URLBookmark.Enabled);
  in.DatabaseOpen = true;
  EXPECT_FALSE(PageCommandStates(in).URLBookmark.Enabled);
  in.EditBookmarksRight = true;
  s = PageCommandStates(in);
  EXPECT_TRUE(s.URLBookmark.Enabled);
  EXPECT_EQ(s.URLBookmarkImage, 10);
  // The identifier has three cases: above 0 the address is a bookmark already (image 9), 0 means
  // it is not one yet (image 10, still enabled), and below 0 the command is off.
  in.CurrentBookmarkId = 4;
  EXPECT_EQ(PageCommandStates(in).URLBookmarkImage, 9);
  in.CurrentBookmarkId = -1;
  EXPECT_FALSE(PageCommandStates(in).URLBookmark.Enabled);
  in.CurrentBookmarkId = 0;
  // Without a scheme the address is not bookmarkable, though the database, the right and the
  // identifier all allow it.
  in.AddressText = u"x.example";
  EXPECT_FALSE(PageCommandStates(in).URLBookmark.Enabled);
}

TEST(WebCommands, BookmarkingBlockingZoomAndFullScreen) {
  EXPECT_TRUE(BookmarkableURL(u"http://" + WideString(242, u'a')));   // 249 characters
  EXPECT_FALSE(BookmarkableURL(u"http://" + WideString(243, u'a')));  // 250
  EXPECT_FALSE(BookmarkableURL(u"www.example.org"));

  const std::vector<WideString> ads = {u"ads.", u"tracker"};
  // An empty answer means that there is nothing to add, either because the address has no host or
  // because an entry already matches: "ads." is found within "ads.example".
  EXPECT_EQ(HostToBlock("data:image/png;base64,AAAA", ads), "");
  EXPECT_EQ(HostToBlock("http://ads.example/a.png", ads), "");
  EXPECT_EQ(HostToBlock("http://img.example/a.png", ads), "img.example");

  // The points lie on one line, 100 + 25 × level: 8 gives 300 and -8 gives -100, so a percentage
  // may be negative here. ZoomLevelOfPercent goes back the same way: (300 - 100) / 25 = 8.
  EXPECT_DOUBLE_EQ(ZoomPercent(0), 100);
  EXPECT_DOUBLE_EQ(ZoomPercent(ZoomStep * ZoomSteps), 105);
  EXPECT_DOUBLE_EQ(ZoomPercent(8), 300);
  EXPECT_DOUBLE_EQ(ZoomPercent(-8), -100);
  EXPECT_DOUBLE_EQ(ZoomLevelOfPercent(300), 8);
  EXPECT_DOUBLE_EQ(ZoomLevelOfPercent(-100), -8);

  TFullScreenState state;
  // The address bar starts hidden so that leaving full screen has to bring back what was there
  // before, not simply show everything.
  TFullScreenBars bars{true, false, true};
  EXPECT_FALSE(state.Set(true, bars)) << "not allowed";
  state.Allowed = true;
  EXPECT_TRUE(state.Set(true, bars));
  EXPECT_FALSE(bars.SidePanel || bars.AddressBar || bars.Tabs);
  // A repeated switch must change nothing. If it saved the bars again, it would store them all as
  // hidden, and the checks on the side panel and the tabs below would fail.
  EXPECT_FALSE(state.Set(true, bars)) << "already on";
  EXPECT_TRUE(state.Set(false, bars));
  EXPECT_TRUE(bars.SidePanel);
  EXPECT_FALSE(bars.AddressBar);
  EXPECT_TRUE(bars.Tabs);
}

// Opens a real database for the visit counter, which reads and writes the Bookmarks table through
// the global dm.
class WebBookmarkVisits : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    MakeProgramDataModule(Folder);
    // The test works on a copy, so the template keeps its contents. copy_file throws if its source
    // is absent, so this comes after MakeProgramDataModule. A failed ASSERT in SetUp keeps the
    // test body from running without a database.
    fs::copy_file(Folder / "System/Defaults.ds4", Folder / "visits.vxm");
    ASSERT_TRUE(dm->OpenDatabaseByName(UTF8Decode(Folder / "visits.vxm")));
  }
  void TearDown() override {
    delete dm;
    dm = nullptr;
    unsetenv("XDG_CONFIG_HOME");
    ShellTest::TearDown();
  }
  // Runs a statement that returns no rows directly on the open database, so a test can prepare its
  // data without the code it checks.
  void Exec(const WideString& Sql) {
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(Sql);
    q.ExecSQL();
  }
  TTestFolder Folder{"visits"};
};

TEST_F(WebBookmarkVisits, AnAddressOfABookmarkCountsAVisitAndStampsIt) {
  Exec(u"INSERT INTO Bookmarks (Title, URL, flag3) VALUES ('Site', 'http://site.example/', 4);");
  // The form lives on the stack and so is destroyed before TearDown deletes dm.
  TBrowserForm window(nullptr);
  const TDateTime before = Now();
  window.Web->CountBookmarkVisit("http://site.example/");
  EXPECT_GT(window.Web->CurrentBookmarkId, 0);
  window.Web->CountBookmarkVisit("http://site.example/");
  TPlixDBQuery q(&dm->VxOrg());
  q.SetDatabaseName(dm->VxOrg().DatabaseName());
  q.GetSQL().SetText(u"SELECT flag3, LastVisit FROM Bookmarks WHERE URL = 'http://site.example/';");
  q.Open();
  ASSERT_FALSE(q.GetEof());
  // The count starts at 4 and the address is visited twice, which gives 6; starting above 0 shows
  // that visits are added and not set.
  EXPECT_EQ(q.GetInteger("flag3"), 6);
  // TDateTime counts in days, so 1.0 / 86400 is one second of slack for a stored time that has
  // lost its fraction.
  EXPECT_GE(q.GetDateTime("LastVisit"), before - 1.0 / 86400);
  // Another address, or none to count, leaves no current bookmark.
  window.Web->CountBookmarkVisit("http://other.example/");
  EXPECT_EQ(window.Web->CurrentBookmarkId, 0);
  window.Web->CountBookmarkVisit("site.example");
  EXPECT_EQ(window.Web->CurrentBookmarkId, 0);
}

}  // namespace
