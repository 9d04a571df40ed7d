// The reading pane of the messages window on a database made from the
// template: fixture messages written as .eml files and stored through the
// data module, previewed, and the header and body views read back as items
// and text; the web pictures against scripts/http-test-server, whose request
// log shows what was fetched; the cache names and the proxy list as tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "controls/PlixWrappers.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/net/lcConnections.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/mime/IdMessage.h"
#include "platform/richview/RVData.h"
#include "platform/richview/RVStyle.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "sections/mail/MailImageCache.h"
#include "sections/mail/MailListRows.h"
#include "sections/mail/MailPreview.h"
#include "sections/mail/uMailsForm.h"
#include "tests/datamodule/DataModuleTestSupport.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestFolder.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The unreadable test compares the whole header text with this constant, not a part of it, so a
// subject, date or sender line next to the error text makes that test fail. A change of wording
// must be made in the preview and here together.
const char* const kUnreadable =
    "Unable to preview this message because it contains errors [this may be a mail virus, malformed or corrupted "
    "mail message]";

// A PNG of W by H pixels, written by the window layer.
std::string PngBytes(Integer W, Integer H) {
  TPngImage png;
  png.SetSize(W, H);
  // One opaque colour fills the whole picture because the tests never look at pixels. They tell
  // pictures apart by width and height alone, so callers choose sizes that differ from the
  // placeholder's single pixel.
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x) png.SetPixelARGB(x, y, 0xFF3060A0u);
  TMemoryStream s;
  png.SaveToStream(s);
  // The length is passed along with the pointer because PNG data holds zero bytes, at which a
  // plain C string would end. The bytes are copied here, before the stream that owns the memory
  // goes out of scope.
  return std::string(static_cast<const char*>(s.Memory()), static_cast<std::size_t>(s.Size()));
}

// Encodes three bytes into four characters for the picture part that WithPicture builds. "Man"
// gives "TWFu" and a lone "M" gives "TQ==". An empty input gives an empty result.
std::string Base64(const std::string& In) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < In.size(); i += 3) {
    // The casts to unsigned char matter: a byte such as 0x89, the first one of a PNG, would be
    // negative in a signed char and its sign bits would spill over the bytes above it. Bytes past
    // the end of the input count as zero bits.
    const unsigned n = (static_cast<unsigned char>(In[i]) << 16) |
                       (i + 1 < In.size() ? static_cast<unsigned char>(In[i + 1]) << 8 : 0) |
                       (i + 2 < In.size() ? static_cast<unsigned char>(In[i + 2]) : 0);
    out += t[n >> 18 & 63];
    out += t[n >> 12 & 63];
    out += i + 1 < In.size() ? t[n >> 6 & 63] : '=';
    out += i + 2 < In.size() ? t[n & 63] : '=';
    // A break goes in after 76 characters. With its two characters a full line takes 78, so the
    // remainder is 76 again at length 154, the end of the second line. The length grows by four at
    // a time and 76 is a multiple of four, so the test cannot step over the mark.
    if (out.size() % 78 == 76) out += "\r\n";
  }
  return out;
}

std::string ReadFile(const std::string& Path) {
  // Opened in binary so that picture bytes arrive unchanged. A file that cannot be opened gives an
  // empty string, not an error, so callers first assert that the file exists.
  std::ifstream in(Path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const THttpTestServer& Server() { return THttpTestServer::Get(); }

// The request lines the server got for paths starting with Prefix.
std::vector<std::string> Requests(const std::string& Prefix) {
  // The log is read from the start on each call, so a result shows the requests up to that moment
  // and a test may ask again after more downloads. The search at position 0 is a test for a
  // prefix: "/png/" with a tag finds tag-1, tag-2 and tag-3 in one call.
  std::ifstream log(Server().Value("HTTP_REQUEST_LOG"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);)
    if (line.rfind("GET " + Prefix, 0) == 0) lines.push_back(line);
  return lines;
}

// A unique path part per test run, so the server's log tells runs apart.
std::string Unique(const std::string& Name) {
  // The process id keeps apart runs that share one server log, and the counter keeps apart calls
  // within a run, so the same name asked twice gives for example "held-4711-1" and "held-4711-2".
  static int n = 0;
  return Name + "-" + std::to_string(::getpid()) + "-" + std::to_string(++n);
}

// Ends after the Date line without the empty line that closes a header, so callers can go on with
// Subject and content headers. The address in From is the one the policy test later adds to the
// contacts and the whitelist; change both together.
const char* kHead =
    "From: Ann Lee <ann@example.org>\r\nTo: me@example.org\r\nDate: Fri, 18 Dec 2026 10:00:00 +0000\r\n";

// The empty line after Content-Type divides header from body. The text is declared as UTF-8 in one
// part, so Html has to be UTF-8 and the message has no attachments; WithPicture is the variant
// with a picture part.
std::string HtmlMessage(const std::string& Subject, const std::string& Html) {
  return std::string(kHead) + "Subject: " + Subject +
         "\r\nMIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + Html + "\r\n";
}

// Gives each test its own folder, its own copy of the template database, scripted answers for
// dialogs and a shown messages window. Tests put messages in with Store, show them with
// ShowRecordDetails or Select, and read the result with Header, Body and Pictures. Downloads
// finish only while a test pumps messages, so checks on fetched pictures come after DownloadsEnd
// or a similar loop.
class MailPreviewTest : public ShellTest {
protected:
  // The order counts: the database is a copy inside the folder, the inbox id is read from the open
  // database, and the form comes last because it works on both. A failed ASSERT leaves early with
  // Form still null; the test framework then skips the test body but still calls TearDown, which
  // copes with that.
  void SetUp() override {
    ShellTest::SetUp();
    MakeProgramDataModule(Folder);
    fs::copy_file(Folder / "System/Defaults.ds4", Folder / "preview.vxm");
    dm->Dialogs = &Dialogs;
    dm->Settings.CurrentDatabaseFileName = UTF8Decode(Folder / "preview.vxm");
    ASSERT_TRUE(dm->OpenDatabaseByName(dm->Settings.CurrentDatabaseFileName));
    ASSERT_TRUE(dm->SignInState().SignedIn);
    Inbox = dm->GetTopFolderId(1310);
    NewForm();
  }
  // Takes things down in the reverse of their dependence. The form goes first, then the loop waits
  // for running HTTP requests to end, and only then is the data module deleted. The result of the
  // wait is ignored, so a request that hangs costs up to 30 seconds here and does not fail the
  // test.
  void TearDown() override {
    delete Form;
    Form = nullptr;
    Pump([] { return TlcHTTPAsync::RunningCount() == 0; });
    if (dm != nullptr) {
      // The dialogs object is a member of the fixture, so the data module lets go of it before it
      // is deleted. The global pointer is then set to null so that nothing later finds the deleted
      // module through it.
      dm->Dialogs = nullptr;
      delete dm;
      dm = nullptr;
    }
    unsetenv("XDG_CONFIG_HOME");
    ShellTest::TearDown();
  }
  // Replaces the window, deleting the former one if there is one, so references taken earlier
  // through P(), D() or Pictures() are dead afterwards. The form is entered in the data module's
  // table of section forms before it is shown. The fixed size of 1000 by 700 keeps wrapping and
  // heights comparable between messages.
  TMailsForm& NewForm() {
    delete Form;
    Form = new TMailsForm(nullptr);
    Form->SetBounds(0, 0, 1000, 700);
    dm->SectionForms[static_cast<size_t>(SectionMessages)] = Form;
    Form->Show();
    return *Form;
  }
  // Both accessors go through Form at the moment of the call, so they follow a form made anew by
  // NewForm. They must not be used while Form is null, as between the close and the reopen in the
  // last test.
  TMailPreview& P() { return *Form->Preview; }
  TMailImageDownloads& D() { return *Form->Preview->Downloads; }

  // Stores the text as a .eml file of the fixture folder; the new row's id.
  Integer Store(const std::string& Name, const std::string& Eml, Integer MailType = 0) {
    fs::create_directories(Folder / "eml");
    const std::string path = Folder / ("eml/" + Name + ".eml");
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the data module reads it. A name used twice, such as "dated" in a loop, simply
    // overwrites the earlier file, while the database still gets a new row.
    std::ofstream(path, std::ios::binary) << Eml;
    TIdMessage message;
    EXPECT_TRUE(dm->StoreMessageFromFile(Inbox, -1, false, 0, message, 0, path));
    // The row just stored is taken to be the one with the highest id, which holds as long as
    // nothing else inserts in between. The check above does not stop the test, so after a failed
    // store this would be the id of an earlier message.
    const Integer id = Number(u"SELECT MAX(id) AS N FROM EmailList;");
    // The kind of message is set with SQL after storing, and zero leaves the row as it was stored.
    // The tests pass 2 for feed items.
    if (MailType != 0) Run(u"UPDATE EmailList SET MailType = " + N(MailType) + u" WHERE id = " + N(id) + u";");
    return id;
  }
  // The query must name its value N, because the result is read by that column name. No row gives
  // -1, which no valid id equals.
  Integer Number(const WideString& Sql) {
    TPlixDBQuery query(&dm->VxOrg());
    query.SetDatabaseName(dm->VxOrg().DatabaseName());
    query.GetSQL().SetText(Sql);
    query.Open();
    query.First();
    return query.GetEof() ? -1 : query.GetInteger("N");
  }
  // Reads one text column, which the query must call T. No row and an empty value both come back
  // as an empty string, so a test that has to tell them apart needs Number instead.
  WideString Text(const WideString& Sql) {
    TPlixDBQuery query(&dm->VxOrg());
    query.SetDatabaseName(dm->VxOrg().DatabaseName());
    query.GetSQL().SetText(Sql);
    query.Open();
    query.First();
    return query.GetEof() ? WideString() : query.GetWideString("T");
  }
  // For statements without a result, which go through ExecSQL instead of Open. Tests use it to
  // bring a stored row into a state that the normal way of storing would not produce, such as a
  // missing body or a subject left encoded.
  void Run(const WideString& Sql) {
    TPlixDBQuery query(&dm->VxOrg());
    query.SetDatabaseName(dm->VxOrg().DatabaseName());
    query.GetSQL().SetText(Sql);
    query.ExecSQL();
  }
  static WideString N(Int64 V) { return UTF8Decode(IntToStr(V)); }
  static std::string A(const WideString& W) { return UTF8Encode(W); }
  std::string Header() { return A(Form->rvMailHdr->RVData().GetPlainText()); }
  std::string Body() { return A(Form->rvMail->RVData().GetPlainText()); }
  // The picture items of the body, in order.
  std::vector<TCustomRVItemInfo*> Pictures() {
    // The pointers lead into the view's own items, so take a new list after anything that may
    // rebuild the body: another message, a reload after downloads or a new width. Both picture
    // kinds are collected so that a picture serving as a link is counted too.
    std::vector<TCustomRVItemInfo*> out;
    RVWalkItems(Form->rvMail->RVData(), [&](TCustomRVData& Data, Integer I) {
      TCustomRVItemInfo& item = Data.GetItem(I);
      if (item.Kind == rvkPicture || item.Kind == rvkHotPicture) out.push_back(&item);
    });
    return out;
  }
  // Runs the main thread's queue, with the test clock moving, until Done.
  template <class F>
  bool Pump(F Done) {
    // Two clocks are at work. The limit of 30 seconds is real time, so a hanging server cannot
    // block the run, while the timers of the window layer follow the test clock, which moves by 10
    // a round. The pause of a millisecond leaves time to the download threads. Done is asked
    // first, so a condition that already holds returns at once.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!Done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      VclTest::RunPostedMessages();
      VclTest::AdvanceClock(10);
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
  // Both counters have to be zero. RemainingDownloads includes records still waiting for a slot,
  // so a moment without an active download does not yet mean that the queue has been worked off.
  bool DownloadsEnd() {
    return Pump([this] { return D().ActiveDownloads == 0 && D().RemainingDownloads == 0; });
  }
  // Selects the row of the message in the list, as a click does.
  void Select(Integer Id) {
    // Takes the way a user takes, through the folder tree and the list, so the window's own
    // handling of focus and selection is tested along with the preview. The folder is selected
    // first because the search runs over the rows of its list. Nodes without a row object are
    // passed over, and a message not found is reported without ending the test.
    dm->SelectNodeById(Form->vstMailsTree, Inbox);
    for (TVirtualNode* n = Form->vstMailsList->GetFirst(); n != nullptr; n = Form->vstMailsList->GetNext(n))
      if (TMailListRow* row = Form->Row(n); row != nullptr && row->Id == Id) {
        Form->vstMailsList->ClearSelection();
        Form->vstMailsList->SetFocusedNode(n);
        Form->vstMailsList->SetSelected(n, true);
        return;
      }
    ADD_FAILURE() << "no row for message " << Id;
  }
  std::string Url(const std::string& Path) { return Server().Url(Path); }
  // These members outlive TearDown, which is why it may still use the dialogs object and why the
  // database file is still there while the data module closes. Form is owned by the fixture and
  // may be null.
  TTestFolder Folder{"preview"};
  TScriptedDialogs Dialogs;
  TMailsForm* Form = nullptr;
  Integer Inbox = 0;
};

// ---- header ----------------------------------------------------------------------

TEST_F(MailPreviewTest, HeaderLinesFollowTheEightSettings) {
  // Forty addresses, so that To passes the length at which it is shortened. The same list goes
  // into Bcc, which makes the difference between the two lines a matter of the rule and not of the
  // data. The message has both X-Mailer and User-Agent so that it also shows which of them wins.
  std::string to;
  for (int i = 1; i <= 40; ++i) to += (i > 1 ? ", " : "") + std::string("person") + std::to_string(i) + "@example.org";
  const std::string eml = "From: Ann Lee <ann@example.org>\r\nTo: " + to + "\r\nCc: Bob <bob@example.org>\r\nBcc: " +
                          to + "\r\nSubject: Figures\r\nDate: Fri, 18 Dec 2026 10:00:00 +0000\r\nX-Mailer: Quill 2\r\n"
                               "User-Agent: Other 1\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
                               "Content-Transfer-Encoding: 8bit\r\n\r\nThe figures.\r\n";
  const Integer id = Store("header", eml);
  TAppSettings& s = dm->Settings;
  s.MailPreviewMsgHdr_CC = s.MailPreviewMsgHdr_BCC = s.MailPreviewMsgHdr_Messages = s.MailPreviewMsgHdr_CharSet = true;
  Form->ShowRecordDetails(id);
  const std::string h = Header();
  std::string shortTo = A(UTF8Decode(to).substr(0, 128)) + "...40 recipients";
  EXPECT_NE(h.find("Subject:\tFigures"), std::string::npos) << h;
  EXPECT_NE(h.find("Date:\t"), std::string::npos);
  EXPECT_NE(h.find("From:\tAnn Lee <ann@example.org>"), std::string::npos) << h;
  EXPECT_NE(h.find("To:\t" + shortTo + "\r\n"), std::string::npos) << h;
  EXPECT_NE(h.find("CC:\tBob <bob@example.org>"), std::string::npos);
  EXPECT_NE(h.find("BCC:\t" + to + "\r\n"), std::string::npos) << "never shortened";
  EXPECT_NE(h.find("Mailer:\tQuill 2"), std::string::npos);
  EXPECT_NE(h.find("CharSet:\tutf-8"), std::string::npos) << h;
  EXPECT_NE(h.find("Encoding:\t8bit"), std::string::npos);
  EXPECT_NE(h.find("ContentType:\ttext/plain"), std::string::npos);
  // The From value is a link in style 3 to the address.
  TCustomRVData& hdr = Form->rvMailHdr->RVData();
  // The item is found by its tag, which holds the link's target, and not by the text shown. If no
  // item has that tag the flag stays false, so a missing link and a link in another style both
  // fail.
  bool link = false;
  for (Integer i = 0; i < hdr.ItemCount(); ++i)
    if (hdr.GetItemTag(i) == u"mailto:ann@example.org") link = hdr.GetItemStyle(i) == 3;
  EXPECT_TRUE(link);
  EXPECT_TRUE(Form->rvMailHdr->Style()->TextStyles[3].Jump);
  EXPECT_EQ(Form->rvMailHdr->Style()->ParaStyles[2].LeftIndent, 64);
  EXPECT_EQ(Body(), "The figures.");

  // Each setting off drops its line; the defaults show four.
  struct Case {
    // A pointer to the member lets one loop switch any of the settings. Each is turned on again at
    // the end of its round, so exactly one line group is missing at a time.
    bool TAppSettings::*Setting;
    const char* Label;
  };
  // The CC label is searched with the line break before it because "BCC:" also contains "CC:" and
  // that line is still shown in this round. One setting governs the character set, encoding and
  // content type lines together; the last of them stands for the group.
  for (const Case c : {Case{&TAppSettings::MailPreviewMsgHdr_Subject, "Subject:\t"},
                       Case{&TAppSettings::MailPreviewMsgHdr_Date, "Date:\t"},
                       Case{&TAppSettings::MailPreviewMsgHdr_From, "From:\t"},
                       Case{&TAppSettings::MailPreviewMsgHdr_To, "To:\t"},
                       Case{&TAppSettings::MailPreviewMsgHdr_CC, "\nCC:\t"},
                       Case{&TAppSettings::MailPreviewMsgHdr_BCC, "BCC:\t"},
                       Case{&TAppSettings::MailPreviewMsgHdr_Messages, "Mailer:\t"},
                       Case{&TAppSettings::MailPreviewMsgHdr_CharSet, "ContentType:\t"}}) {
    s.*c.Setting = false;
    Form->ShowRecordDetails(id);
    EXPECT_EQ(Header().find(c.Label), std::string::npos) << c.Label;
    s.*c.Setting = true;
  }

  // Without X-Mailer the User-Agent; a feed item never shows one; no date
  // line for a message dated before 1900.
  const Integer agent = Store("agent", std::string(kHead) + "Subject: A\r\nUser-Agent: Other 1\r\n\r\nx\r\n");
  Form->ShowRecordDetails(agent);
  EXPECT_NE(Header().find("Mailer:\tOther 1"), std::string::npos);
  // Two rules in one message. It has an X-Mailer and the setting is on, so the missing mailer line
  // can only come from its being a feed item, and its year of 1800 lies below the limit for the
  // date line.
  const Integer old = Store("old", "From: a@example.org\r\nSubject: Old\r\nDate: Mon, 1 Jan 1800 10:00:00 +0000\r\n"
                                   "X-Mailer: Quill 2\r\n\r\nx\r\n",
                            2);
  Form->ShowRecordDetails(old);
  EXPECT_EQ(Header().find("Mailer:"), std::string::npos) << Header();
  EXPECT_EQ(Header().find("Date:"), std::string::npos) << Header();
  // The date line needs a date after the last day of 1899 (local time: the
  // zone is fixed for the bounds).
  const char* zone = std::getenv("TZ");
  // The value is copied because the pointer from getenv may no longer hold once setenv has changed
  // the same variable. The checks in the loop are EXPECT and not ASSERT, so a failure still gets
  // to the lines that restore the zone for the tests that follow.
  const std::string savedZone = zone != nullptr ? zone : "";
  setenv("TZ", "UTC0", 1);
  tzset();
  struct Dated {
    const char* Date;
    bool Shown;
  };
  // The limit is strict: midnight at the start of 31 December 1899 shows no date and one minute
  // later shows one. In another zone these instants would fall on another local day, hence the
  // fixed UTC. Text that is no date at all counts as no date.
  for (const Dated d : {Dated{"Sat, 30 Dec 1899 00:00:00 +0000", false}, Dated{"Sun, 31 Dec 1899 00:00:00 +0000", false},
                        Dated{"Sun, 31 Dec 1899 00:01:00 +0000", true}, Dated{"Mon, 1 Jan 1900 00:00:00 +0000", true},
                        Dated{"Mon, 1 Jan 1945 00:00:00 +0000", true}, Dated{"no date at all", false}}) {
    Form->ShowRecordDetails(Store("dated", "From: a@example.org\r\nSubject: D\r\nDate: " + std::string(d.Date) +
                                               "\r\n\r\nx\r\n"));
    EXPECT_EQ(Header().find("Date:\t") != std::string::npos, d.Shown) << d.Date << ": " << Header();
  }
  if (zone != nullptr)
    setenv("TZ", savedZone.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

// Header values and body lines wrap at the pane's width (a value's wrapped
// lines under its first, at the tab): nothing scrolls sideways, and the
// header is as high as its lines.
TEST_F(MailPreviewTest, LongValuesAndLinesWrapAtThePanesWidth) {
  std::string words, to;
  for (int i = 0; i < 60; ++i) words += "word" + std::to_string(i) + " ";
  for (int i = 1; i <= 40; ++i) to += (i > 1 ? ", " : "") + std::string("person") + std::to_string(i) + "@example.org";
  // This message is the measure for the others. It has no Date, so its header is three short
  // lines, and its body is a single line. Comparing with these heights keeps the test independent
  // of the font in use.
  const Integer shortOne = Store("short", "From: a@example.org\r\nTo: b@example.org\r\nSubject: S\r\n\r\nShort.\r\n");
  const Integer plain = Store("long", "From: a@example.org\r\nTo: " + to + "\r\nSubject: " + words + "\r\n\r\n" + words + "\r\n");
  const Integer html = Store("longhtml", HtmlMessage("H", "<p>" + words + "</p><table width=\"100%\"><tr><td>" + words +
                                                             "</td></tr></table>"));
  Form->ShowRecordDetails(shortOne);
  const Integer headerLines = Form->rvMailHdr->DocumentHeight();
  const Integer bodyLine = Form->rvMail->DocumentHeight();
  struct Case {
    Integer Id;
    bool LongHeader;
  };
  // Only the plain message has a long subject and recipient list; the HTML one has a one-letter
  // subject, so its header is not expected to grow. Its table of 100% width repeats the long text
  // to show that cells wrap as well as paragraphs.
  for (const Case c : {Case{plain, true}, Case{html, false}}) {
    Form->ShowRecordDetails(c.Id);
    EXPECT_EQ(Form->rvMailHdr->HScrollMax(), 0) << c.Id;
    EXPECT_EQ(Form->rvMail->HScrollMax(), 0) << c.Id;
    // The header view is sized to its document plus 4, so a long value pushes the body down
    // instead of being cut off. The height must therefore be worked out after the text is wrapped
    // at the current width.
    EXPECT_EQ(Form->rvMailHdr->Height(), Form->rvMailHdr->DocumentHeight() + 4) << c.Id;
    EXPECT_GT(Form->rvMail->DocumentHeight(), 4 * bodyLine) << c.Id;
    if (c.LongHeader) EXPECT_GT(Form->rvMailHdr->DocumentHeight(), 3 * headerLines);
  }
  EXPECT_EQ(Form->rvMailHdr->Style()->ParaStyles[2].Tabs, (TRVTabInfos{TRVTabInfo{64, rvtaLeft}}));
  ASSERT_TRUE(VclTest::GrabPng(Form->PanelTab1, ShotFile("MailPreview_wrapped.png")));
  // The loop ends on the HTML message, so the plain one is shown again to get its long header into
  // the second picture.
  Form->ShowRecordDetails(plain);
  ASSERT_TRUE(VclTest::GrabPng(Form->PanelTab1, ShotFile("MailPreview_wrapped_header.png")));
}

TEST_F(MailPreviewTest, UnreadableMessagesShowOnlyTheErrorText) {
  // The message is stored intact and only then is its body set to NULL through the row's BodyId,
  // since a message file cannot produce a row without a body.
  const Integer empty = Store("empty", "From: a@example.org\r\nSubject: x\r\n\r\nbody\r\n");
  Run(u"UPDATE EmailBody SET Body = NULL WHERE id = (SELECT BodyId FROM EmailList WHERE id = " + N(empty) + u");");
  const Integer broken = Store("broken", "From: a@example.org\r\nSubject: x\r\n\r\nbody\r\n");
  // Here a body is present but has no header line, so reading it gives no usable message. The row
  // in the list still has its good subject, which must not appear: the pane depends on the stored
  // body.
  Run(u"UPDATE EmailBody SET Body = \"not a message, no header at all\" WHERE id = (SELECT BodyId FROM EmailList "
      u"WHERE id = " + N(broken) + u");");
  // The body of this one can be read without trouble; the marker in the subject alone is enough to
  // have it treated like the damaged ones.
  const Integer virus = Store("virus", "From: a@example.org\r\nSubject: Hello *** VIRUS *** found\r\n\r\nbody\r\n");
  for (const Integer id : {empty, broken, virus}) {
    Form->ShowRecordDetails(id);
    EXPECT_EQ(Header(), kUnreadable) << id;
    EXPECT_EQ(Form->rvMailHdr->HScrollMax(), 0) << "the text wraps";
    EXPECT_EQ(Form->rvMailHdr->Height(), Form->rvMailHdr->DocumentHeight() + 4);
    EXPECT_EQ(Form->rvMail->ItemCount(), 0) << id;
    EXPECT_EQ(Form->rvMailHdr->Style()->TextStyles[2].Color, 0x000080);
  }
  ASSERT_TRUE(VclTest::GrabPng(Form->PanelTab1, ShotFile("MailPreview_unreadable.png")));
  // A missing row empties the pane without a message.
  Form->ShowRecordDetails(999999);
  // An empty header, and not the error text, is what separates a row that does not exist from one
  // whose body cannot be read. The pane still held the last unreadable message, so this also shows
  // that old content is removed.
  EXPECT_EQ(Header(), "");
}

TEST_F(MailPreviewTest, UndecodedSubjectAndSenderAreRepairedOnceAndNeverBlanked) {
  const Integer id = Store("encoded", "From: =?UTF-8?B?w4VzYQ==?= <asa@example.org>\r\nTo: me@example.org\r\n"
                                      "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\r\n\r\nHi.\r\n");
  // Puts the row back into an undecoded state after storing. The sender is set to "raw", which is
  // not an encoded word, to show that it too is replaced by the sender read from the message.
  Run(u"UPDATE EmailList SET Subject = \"=?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\", SentFrom = \"raw\" WHERE id = " + N(id) + u";");
  // Selected through the list, not shown directly, because the repair has three places to reach:
  // the database row, the row object behind the focused node and the header view. The checks below
  // take them in that order.
  Select(id);
  EXPECT_EQ(Text(u"SELECT Subject AS T FROM EmailList WHERE id = " + N(id) + u";"), u"Grüße");
  EXPECT_EQ(Text(u"SELECT SentFrom AS T FROM EmailList WHERE id = " + N(id) + u";"), u"Åsa <asa@example.org>");
  EXPECT_EQ(Form->Row(Form->vstMailsList->FocusedNode())->Subject, u"Grüße");
  EXPECT_NE(Header().find("Subject:\tGrüße"), std::string::npos) << Header();

  // A message without those headers keeps what is stored.
  const Integer bare = Store("bare", "Date: Fri, 18 Dec 2026 10:00:00 +0000\r\nTo: me@example.org\r\n\r\nHi.\r\n");
  // Neither value is encoded and the message has no Subject or From to read one from. A repair
  // that wrote back what it found in the message would leave both columns empty here.
  Run(u"UPDATE EmailList SET Subject = \"Kept\", SentFrom = \"Kept too\" WHERE id = " + N(bare) + u";");
  Form->ShowRecordDetails(bare);
  EXPECT_EQ(Text(u"SELECT Subject AS T FROM EmailList WHERE id = " + N(bare) + u";"), u"Kept");
  EXPECT_EQ(Text(u"SELECT SentFrom AS T FROM EmailList WHERE id = " + N(bare) + u";"), u"Kept too");
}

TEST_F(MailPreviewTest, FeedItemsShowArticleAuthorAndEnclosureLines) {
  // Turned on so that the missing mailer line checked below is due to the kind of message and not
  // to a setting that is off, for the message does have an X-Mailer.
  dm->Settings.MailPreviewMsgHdr_Messages = true;
  const Integer id = Store(
      "feed",
      "From: feed@example.org\r\nSubject: Item\r\nX-ArticleLink: http://example.org/a\r\nX-AuthorName: "
      "writer@example.org\r\nX-EnclosureURL: http://example.org/media/episode-0001-long-name.mp3\r\n"
      "X-EnclosureLength: 2048\r\nX-EnclosureType: audio/mpeg\r\nX-Mailer: Feeder\r\nContent-Type: text/html\r\n\r\n"
      "<p>Article text</p>\r\n",
      2);
  // ShowRecordDetails is called without selecting a row, so the subject the window would take from
  // the list is set by hand. The header shows this text as the article's title and not "Item" from
  // the message.
  Form->FocusedSubject = u"The article";
  Form->ShowRecordDetails(id);
  const std::string h = Header();
  EXPECT_NE(h.find(" The article"), std::string::npos) << h;
  EXPECT_NE(h.find(" writer@example.org"), std::string::npos);
  EXPECT_NE(h.find(" http://example.org/media/episo..."), std::string::npos) << h;
  EXPECT_NE(h.find("Size:\t2 kb"), std::string::npos) << h;
  EXPECT_NE(h.find("Type:\taudio/mpeg"), std::string::npos);
  EXPECT_EQ(h.find("Mailer:"), std::string::npos);
  TCustomRVData& hdr = Form->rvMailHdr->RVData();
  // Bullets are gathered in document order, so the comparison below checks their sequence as well
  // as their images. The article's style starts at -1, which stays if no item has the article's
  // address as its tag.
  std::vector<Integer> bullets;
  Integer article = -1;
  for (Integer i = 0; i < hdr.ItemCount(); ++i) {
    if (hdr.GetItemKind(i) == rvkBullet) bullets.push_back(hdr.GetItem(i).ImageIndex);
    if (hdr.GetItemTag(i) == u"http://example.org/a") article = hdr.GetItemStyle(i);
  }
  EXPECT_EQ(bullets, (std::vector<Integer>{533, 532}));
  EXPECT_EQ(article, 4);
  EXPECT_NE(Body().find("Article text"), std::string::npos);
  ASSERT_TRUE(VclTest::GrabPng(Form->PanelTab1, ShotFile("MailPreview_feed.png")));

  // The enclosure's picture by its type; an address of 30 characters or
  // fewer is shown whole; a writer without "@" is text, not a link.
  struct Enclosure {
    const char* Type;
    const char* Url;
    Integer Image;
    const char* Shown;
  };
  // The last two addresses sit on either side of the limit: the one ending in 12345678901 has 30
  // characters and is shown whole, the one ending in 123456789012 has 31 and loses its final
  // character to the dots. Audio and video have images of their own, and the PDF gets the one for
  // other types. The first bullet, 533, is the same in all three.
  for (const Enclosure e : {Enclosure{"video/mp4", "http://example.org/v.mp4", 531, " http://example.org/v.mp4\r\n"},
                            Enclosure{"audio/ogg", "http://example.org/12345678901", 532, " http://example.org/12345678901\r\n"},
                            Enclosure{"application/pdf", "http://example.org/123456789012", 534,
                                      " http://example.org/12345678901...\r\n"}}) {
    const Integer item = Store("enclosure", std::string("From: feed@example.org\r\nSubject: E\r\nX-AuthorName: The Desk\r\n"
                                                        "X-EnclosureURL: ") + e.Url + "\r\nX-EnclosureType: " + e.Type +
                                                "\r\n\r\nx\r\n",
                               2);
    Form->ShowRecordDetails(item);
    const std::string shown = Header();
    EXPECT_NE(shown.find(e.Shown), std::string::npos) << e.Type << ": " << shown;
    std::vector<Integer> images;
    Integer link = -1, author = -1;
    for (Integer i = 0; i < hdr.ItemCount(); ++i) {
      if (hdr.GetItemKind(i) == rvkBullet) images.push_back(hdr.GetItem(i).ImageIndex);
      // The tag is compared with the full address, so the shortened text of the third case must
      // still lead to the complete target. The writer is looked up by text instead, since a name
      // without an address has no target to search for.
      if (hdr.GetItemTag(i) == UTF8Decode(e.Url)) link = hdr.GetItemStyle(i);
      if (hdr.GetItemKind(i) == rvkText && hdr.GetItemTextW(i) == u"The Desk") author = hdr.GetItemStyle(i);
    }
    EXPECT_EQ(images, (std::vector<Integer>{533, e.Image})) << e.Type;
    EXPECT_EQ(link, 3) << e.Type;
    EXPECT_EQ(author, 0) << e.Type;
  }
}

// ---- body ------------------------------------------------------------------------

TEST_F(MailPreviewTest, BodyPartsAreChosenDecodedAndCleaned) {
  // Builds a multipart/alternative message from up to three words. "plain" makes a text part, any
  // other word an HTML part, and an empty string leaves the part out. The texts differ by type, so
  // the body shows which parts were taken.
  auto alternative = [](const std::string& First, const std::string& Second, const std::string& Third) {
    auto part = [](const std::string& Type, const std::string& Text) {
      return "--b\r\nContent-Type: " + Type + "; charset=utf-8\r\n\r\n" + Text + "\r\n";
    };
    std::string e = std::string(kHead) + "Subject: Parts\r\nMIME-Version: 1.0\r\n"
                                         "Content-Type: multipart/alternative; boundary=\"b\"\r\n\r\n";
    for (const std::string& p : {First, Second, Third})
      if (!p.empty()) e += part(p == "plain" ? "text/plain" : "text/html", p == "plain" ? "Plain words" : "<p>Html words</p>");
    return e + "--b--\r\n";
  };
  struct Case {
    const char* First;
    const char* Second;
    const char* Third;
    bool Plain, Html;
  };
  // The order of the parts decides. Plain followed by HTML shows the HTML alone, as the richer
  // version of the same text. HTML followed by plain shows both, and adding a third part changes
  // nothing.
  for (const Case c : {Case{"plain", "html", "", false, true}, Case{"html", "plain", "", true, true},
                       Case{"html", "plain", "html", true, true}}) {
    Form->ShowRecordDetails(Store("alt", alternative(c.First, c.Second, c.Third)));
    const std::string b = Body();
    EXPECT_EQ(b.find("Plain words") != std::string::npos, c.Plain) << c.First << c.Second << ": " << b;
    EXPECT_EQ(b.find("Html words") != std::string::npos, c.Html) << c.First << c.Second;
    // A third part is never shown: one copy of the HTML.
    EXPECT_EQ(b.find("Html words"), b.rfind("Html words"));
  }

  // windows-1251 text: decoded, and the view's code page follows it.
  const std::string cyr = "\xcf\xf0\xe8\xe2\xe5\xf2";  // "Привет"
  Form->ShowRecordDetails(Store("cp1251", std::string(kHead) + "Subject: c\r\nMIME-Version: 1.0\r\n"
                                          "Content-Type: text/plain; charset=windows-1251\r\n\r\n" + cyr + "\r\n"));
  EXPECT_EQ(Body(), "Привет");
  EXPECT_EQ(Form->rvMail->Style()->DefCodePage, 1251);
  // Parts: one that says UTF-8 but is not is read as windows-1252; one in
  // another charset is read in it; the code page follows the last part.
  Form->ShowRecordDetails(Store("charsets", std::string(kHead) + "Subject: c\r\nMIME-Version: 1.0\r\n"
                                "Content-Type: multipart/alternative; boundary=\"b\"\r\n\r\n"
                                "--b\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>\xe9t\xe9</p>\r\n"
                                "--b\r\nContent-Type: text/plain; charset=windows-1251\r\n\r\n" + cyr + "\r\n--b--\r\n"));
  // The byte 0xE9 announces a longer sequence in UTF-8, but a "t" follows, so the part cannot be
  // what its header says. In windows-1252 the same byte is "é". The second part is decoded by its
  // own charset in spite of the repair to the first.
  EXPECT_NE(Body().find("été"), std::string::npos) << Body();
  EXPECT_NE(Body().find("Привет"), std::string::npos) << Body();
  EXPECT_EQ(Form->rvMail->Style()->DefCodePage, 1251);
  Form->ShowRecordDetails(Store("utf8", std::string(kHead) + "Subject: c\r\nMIME-Version: 1.0\r\n"
                                "Content-Type: multipart/alternative; boundary=\"b\"\r\n\r\n"
                                "--b\r\nContent-Type: text/html; charset=UTF-8\r\n\r\n<p>\xc3\xa9t\xc3\xa9</p>\r\n--b--\r\n"));
  EXPECT_EQ(Body(), "été");
  EXPECT_EQ(Form->rvMail->Style()->DefCodePage, 65001);

  // Hidden content is shown and protocol-relative pictures become http,
  // each (in either quotes) once.
  Form->ShowRecordDetails(Store("clean", HtmlMessage("c", "<div style=\"display: none;\">Hidden</div>"
                                                          "<img src='//pictures.invalid/a.png' width=10 height=10>"
                                                          "<p style=\"display: none;display: none;\">Twice</p>"
                                                          "<img src=\"//pictures.invalid/b.png\" width=10 height=10>"
                                                          "<img src='http://pictures.invalid/c.png' width=10 height=10>"
                                                          "<img src='//pictures.invalid/d.png' width=10 height=10>")));
  EXPECT_NE(Body().find("Hidden"), std::string::npos);
  EXPECT_NE(Body().find("Twice"), std::string::npos);
  // The list keeps the order of the pictures in the message and has one entry for each. An address
  // that came with "http:" is left as it is, so c.png must not get a second prefix. The host ends
  // in .invalid, a name reserved never to resolve, so nothing here depends on a network.
  EXPECT_EQ(P().ExternalImageURLs,
            (std::vector<AnsiString>{"http://pictures.invalid/a.png", "http://pictures.invalid/b.png",
                                     "http://pictures.invalid/c.png", "http://pictures.invalid/d.png"}));
}

TEST_F(MailPreviewTest, PlainTextPreferenceAndBlankLineModes) {
  const Integer html = Store("pref", HtmlMessage("p", "<p><b>Bold</b> words &amp; more</p><img src=\"http://pictures."
                                                       "invalid/x.png\" width=5 height=5>"));
  // With this value the HTML is turned into text: tags go and "&amp;" becomes "&". It is set back
  // to 0 before the blank line cases below.
  dm->Settings.MailPreviewDisplayType = 1;
  Form->ShowRecordDetails(html);
  const std::string b = Body();
  EXPECT_NE(b.find("Bold words & more"), std::string::npos) << b;
  EXPECT_EQ(b.find("<"), std::string::npos);
  EXPECT_TRUE(P().ExternalImageURLs.empty()) << "the plain preference records no picture";
  EXPECT_FALSE(P().PanelImageWarning->Visible());
  dm->Settings.MailPreviewDisplayType = 0;

  const Integer blank = Store("blank", std::string(kHead) + "Subject: b\r\n\r\nOne\r\n\r\n\r\n\r\nTwo\r\n\r\nThree\r\n");
  struct Case {
    Integer Mode;
    const char* Text;
  };
  // The layout shown follows the removal too: fewer lines, a shorter page.
  std::vector<Integer> heights;
  // The three modes on the same text: 0 keeps every blank line, 1 removes them all and 2 leaves
  // one of each run. That makes 7, 3 and 5 lines, which is the reason for the order of the heights
  // compared after the loop: mode 1 below mode 2 below mode 0.
  for (const Case c : {Case{0, "One\r\n\r\n\r\n\r\nTwo\r\n\r\nThree"}, Case{1, "One\r\nTwo\r\nThree"},
                       Case{2, "One\r\n\r\nTwo\r\n\r\nThree"}}) {
    dm->Settings.MailPreviewAutoRemoveBlankLines = c.Mode;
    Form->ShowRecordDetails(blank);
    heights.push_back(Form->rvMail->DocumentHeight());
    EXPECT_EQ(Body(), c.Text) << c.Mode;
  }
  EXPECT_LT(heights[1], heights[2]);
  EXPECT_LT(heights[2], heights[0]);
}

// Addresses in the body become links in the settings' look (web addresses
// only with a known domain); the message's own links keep their targets.
TEST_F(MailPreviewTest, AddressesInTheBodyAreMarkedAsLinks) {
  // Set before the first message is shown, so that the links are marked in this colour. The
  // collecting function below compares it on marked addresses only, not on links the message
  // brought along.
  dm->Settings.DefURLFontColor = 0x0000AA;
  const Integer plain = Store("links", std::string(kHead) +
                                           "Subject: l\r\n\r\nVisit www.example.com, mail joe@example.org or see "
                                           "http://site.test/a today.\r\n");
  Form->ShowRecordDetails(plain);
  std::vector<std::string> links;
  TRVStyle& sheet = *Form->rvMail->Style();
  // Writes each link as its tag, an equals sign and its text. An address the scan has marked has
  // an empty tag, so it starts with "=", while a link from the message shows its target first.
  // This makes a link that lost its target easy to see in the comparison.
  auto collect = [&] {
    links.clear();
    RVWalkItems(Form->rvMail->RVData(), [&](TCustomRVData& Data, Integer I) {
      const TCustomRVItemInfo& item = Data.GetItem(I);
      if (!item.IsText() || !sheet.TextStyles.at(static_cast<std::size_t>(item.StyleNo)).Jump) return;
      links.push_back(A(item.Tag) + "=" + A(item.TextW()));
      if (item.Tag.empty()) {
        EXPECT_EQ(sheet.TextStyles.at(static_cast<std::size_t>(item.StyleNo)).Color, 0x0000AA);
      }
    });
  };
  collect();
  EXPECT_EQ(links, (std::vector<std::string>{"=www.example.com", "=joe@example.org"})) << Body();
  EXPECT_EQ(Body(), "Visit www.example.com, mail joe@example.org or see http://site.test/a today.");
  // Showing it again marks nothing twice.
  Form->ShowRecordDetails(plain);
  collect();
  EXPECT_EQ(links.size(), 2u);
  // Clearing turns the marked links back into text.
  P().ScanMailURLs(true);
  collect();
  EXPECT_TRUE(links.empty());

  Form->ShowRecordDetails(Store("anchor", HtmlMessage("a", "<p>Our <a href=\"http://www.example.com/x\">site</a> "
                                                          "and www.example.net</p>")));
  collect();
  // The link from the message has a text that is no address and keeps its own target, while the
  // bare address next to it gets the mark. The two treatments have to live side by side in one
  // paragraph.
  EXPECT_EQ(links, (std::vector<std::string>{"http://www.example.com/x=site", "=www.example.net"})) << Body();
}

// ---- pictures of the message -----------------------------------------------------------

std::string WithPicture(const std::string& Html, const std::string& Png, const std::string& Cid) {
  // Builds HTML with one PNG part that can be referred to in three ways: by the file name pic.png,
  // by its Content-ID, or by its description, which is the same id with "chart-" in front. The
  // different prefix lets a test prove which of the headers was matched.
  return std::string(kHead) + "Subject: Pictures\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/related; boundary=\"r\"\r\n\r\n--r\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" +
         Html + "\r\n--r\r\nContent-Type: image/png; name=\"pic.png\"\r\nContent-Transfer-Encoding: base64\r\n"
                "Content-ID: <" + Cid + ">\r\nContent-Description: <chart-" + Cid + ">\r\n"
                "Content-Disposition: inline; filename=\"pic.png\"\r\n\r\n" +
         Base64(Png) + "\r\n--r--\r\n";
}

TEST_F(MailPreviewTest, PartPicturesBySizeAndWidePicturesFitTheView) {
  const std::string png = PngBytes(100, 100);
  struct Case {
    const char* Img;
    Integer Width;
  };
  // The PNG is 100 by 100. A size in the tag is used when it is smaller: 50 gives 50 and 30 gives
  // 30. With 200 by 200 or 150 by 50 the picture keeps its 100, so it is not blown up and one side
  // being too large is enough. The 4 by 4 case keeps 100 as well.
  for (const Case c : {Case{"<img src=\"cid:p1@example.org\">", 100},
                       Case{"<img src=\"cid:p1@example.org\" width=200 height=200>", 100},
                       Case{"<img src=\"cid:p1@example.org\" width=50 height=50>", 50}, Case{"<img src=\"cid:pic.png\">", 100},
                       Case{"<img src=\"cid:chart-p1@example.org\" width=30 height=30>", 30},
                       Case{"<img src=\"cid:<p1@example.org>\" width=4 height=4>", 100},
                       Case{"<img src=\"cid:p1@example.org\" width=150 height=50>", 100}}) {
    Form->ShowRecordDetails(Store("cid", WithPicture(std::string("<p>x</p>") + c.Img, png, "p1@example.org")));
    const auto pictures = Pictures();
    ASSERT_EQ(pictures.size(), 1u) << c.Img;
    // The picture data stays at its own size in every case; only the item's ImageWidth changes.
    // The tests compare both, since the fit to the view below also works on the item alone.
    EXPECT_EQ(pictures[0]->Graphic->Width(), 100) << c.Img;
    EXPECT_EQ(pictures[0]->ImageWidth, c.Width) << c.Img;
  }
  EXPECT_TRUE(P().ExternalImageURLs.empty());
  // A part no name, id or description matches gives the transparent point
  // at the asked size.
  Form->ShowRecordDetails(Store("nocid", WithPicture("<img src=\"cid:other@example.org\" width=20 height=10>", png, "p1")));
  ASSERT_EQ(Pictures().size(), 1u);
  EXPECT_EQ(Pictures()[0]->Graphic->Width(), 1);
  EXPECT_EQ(Pictures()[0]->ImageWidth, 20);
  EXPECT_EQ(Pictures()[0]->ImageHeight, 10);

  // 900 pixels in a 600-pixel view with margins 20 and 20: 528.
  Form->rvMail->SetAlign(alNone);
  // With the alignment off the view keeps the bounds given here. The room for a picture is 600
  // less the two margins, 560, less another 32. The height follows in proportion: 300 * 528 / 900
  // = 176.
  Form->rvMail->SetBounds(0, 0, 600, 400);
  Form->ShowRecordDetails(Store("wide", WithPicture("<img src=\"cid:w1\">", PngBytes(900, 300), "w1")));
  ASSERT_EQ(Form->rvMail->Width(), 600);
  const auto pictures = Pictures();
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0]->ImageWidth, 528);
  EXPECT_EQ(pictures[0]->ImageHeight, 176);
  // The page laid out holds the picture at the fitted size, not its own.
  const Integer height = Form->rvMail->DocumentHeight();
  // The page must be at least as high as the fitted picture and lower than the 300 of the
  // original. A layout made before the picture was fitted would fail the upper bound.
  EXPECT_GE(height, 176);
  EXPECT_LT(height, 300);
  // A narrower view fits the picture again (400 - 40 - 32 = 328); a new
  // height alone keeps it as it is, and so does the same width again.
  Form->rvMail->SetBounds(0, 0, 400, 400);
  ASSERT_EQ(Pictures().size(), 1u);
  EXPECT_EQ(Pictures()[0]->ImageWidth, 328);
  // 300 * 328 / 900 is 109.3 and gives 109; for the second picture 70 * 328 / 700 is 32.8 and
  // gives 33. The heights are thus rounded to the nearest whole and not cut off.
  EXPECT_EQ(Pictures()[0]->ImageHeight, 109);
  Form->rvMail->SetBounds(0, 0, 400, 250);
  EXPECT_EQ(Pictures()[0]->ImageWidth, 328);
  // Another message at the same width is fitted too.
  Form->ShowRecordDetails(Store("wide2", WithPicture("<img src=\"cid:w2\">", PngBytes(700, 70), "w2")));
  ASSERT_EQ(Pictures().size(), 1u);
  EXPECT_EQ(Pictures()[0]->ImageWidth, 328);
  EXPECT_EQ(Pictures()[0]->ImageHeight, 33);

  // An attachment named as the cache file of a web picture stays in the
  // parts' own files: nothing lands in the cache, the web picture is held.
  const AnsiString address = "http://pictures.invalid/held.png";
  std::string named = WithPicture("<img src=\"" + address + "\" width=8 height=8>", png, "n1");
  // Gives the part the very name the cache would use for the web address, in both the name and
  // filename fields. The loop comes to an end because the new name, "v1-" with 64 digest
  // characters and ".png", does not contain the text searched for.
  for (std::size_t at; (at = named.find("pic.png")) != std::string::npos;) named.replace(at, 7, MakeCacheFileName(address));
  Form->ShowRecordDetails(Store("named", named));
  EXPECT_FALSE(fs::exists(CacheFilePath(Form->DownloadCacheFolder, address).c_str()));
  EXPECT_EQ(P().ExternalImageURLs, std::vector<AnsiString>{address});
  ASSERT_EQ(Pictures().size(), 1u);
  EXPECT_EQ(Pictures()[0]->Graphic->Width(), 1);
  EXPECT_TRUE(P().PanelImageWarning->Visible());
}

// ---- web pictures --------------------------------------------------------------------------

TEST_F(MailPreviewTest, WebPicturesWaitForPermissionThenReachTheCache) {
  const std::string tag = Unique("held");
  std::string html = "<p>Pictures</p>";
  for (int i = 1; i <= 3; ++i)
    html += "<img src=\"" + Url("/png/" + tag + "-" + std::to_string(i) + ".png?w=30&h=20") + "\" width=30 height=20>";
  const Integer three = Store("three", HtmlMessage("Three", html));
  const Integer one = Store("one", HtmlMessage("One", "<img src=\"" + Url("/png/" + tag + "-1.png?w=30&h=20") + "\">"));
  Select(one);
  EXPECT_TRUE(P().PanelImageWarning->Visible());
  EXPECT_EQ(A(P().PanelImageWarningText->Caption()),
            "For your privacy, the web content is not shown unless already downloaded.");
  Select(three);
  ASSERT_TRUE(P().PanelImageWarning->Visible());
  EXPECT_EQ(A(P().PanelImageWarningText->Caption()),
            "For your privacy, the 3 web content images are not shown unless already downloaded.");
  EXPECT_EQ(P().ExternalImageURLs.size(), 3u);
  for (TCustomRVItemInfo* picture : Pictures()) {
    // A held picture is the transparent point of one pixel, stretched by the item to the width
    // asked for. The text around it therefore stays where it is when the real picture arrives.
    EXPECT_EQ(picture->Graphic->Width(), 1);
    EXPECT_EQ(picture->ImageWidth, 30);
  }
  ASSERT_TRUE(VclTest::GrabPng(Form->PanelTab1, ShotFile("MailPreview_blocked.png")));
  // Rendering, reselecting and pumping fetch nothing.
  Select(one);
  Select(three);
  VclTest::AdvanceClock(1000);
  VclTest::RunPostedMessages();
  EXPECT_TRUE(Requests("/png/" + tag).empty());

  // "Show This Message Images" on the focused row.
  Form->UpdateActions();
  // The enabled state of an action is worked out in UpdateActions, so it has to run before the
  // state is read; without it this would test what was true for an earlier message.
  ASSERT_TRUE(P().actShowMessageImages->Enabled());
  P().actShowMessageImages->Execute();
  EXPECT_FALSE(P().PanelImageWarning->Visible());
  ASSERT_TRUE(DownloadsEnd());
  EXPECT_EQ(Requests("/png/" + tag).size(), 3u);
  for (int i = 1; i <= 3; ++i) {
    const AnsiString address = Url("/png/" + tag + "-" + std::to_string(i) + ".png?w=30&h=20");
    const AnsiString file = CacheFilePath(Form->DownloadCacheFolder, address);
    ASSERT_TRUE(fs::exists(file.c_str())) << address;
    // The four bytes open the signature of each PNG file. An error page saved under the picture's
    // name would have passed the check for existence alone.
    EXPECT_EQ(ReadFile(file).substr(0, 4), "\x89PNG");
  }
  const auto pictures = Pictures();
  ASSERT_EQ(pictures.size(), 3u);
  for (TCustomRVItemInfo* picture : pictures) {
    EXPECT_EQ(picture->Graphic->Width(), 30);
    EXPECT_EQ(picture->Graphic->Height(), 20);
  }
  // After the last picture the number queued is back at zero while the number finished keeps its
  // value of 3, and the timer is off. A timer left running would go on ticking with nothing to do.
  EXPECT_EQ(D().QueuedTotal, 0);
  EXPECT_EQ(D().FinishedDownloads, 3);
  EXPECT_FALSE(D().Timer1->Enabled());
  ASSERT_TRUE(VclTest::GrabPng(Form->PanelTab1, ShotFile("MailPreview_allowed.png")));

  // Another message with the same picture takes it from the cache: no bar,
  // no request.
  Select(one);
  EXPECT_FALSE(P().PanelImageWarning->Visible());
  ASSERT_EQ(Pictures().size(), 1u);
  EXPECT_EQ(Pictures()[0]->Graphic->Width(), 30);
  EXPECT_EQ(Requests("/png/" + tag).size(), 3u);
}

TEST_F(MailPreviewTest, ArrivingPicturesGoInWithOneReloadPerBatch) {
  const std::string tag = Unique("batch");
  auto png = [&](const std::string& Name) { return Url("/png/" + tag + "-" + Name + ".png?w=24&h=12"); };
  // Stores a message with Count pictures of 24 by 12 and, when Last is given, one more whose
  // arrival the test controls. The names become part of the addresses, so the messages share no
  // picture through the cache.
  auto message = [&](const std::string& Name, int Count, const std::string& Last) {
    std::string html = "<p>" + Name + "</p>";
    for (int i = 1; i <= Count; ++i) html += "<img src=\"" + png(Name + std::to_string(i)) + "\" width=24 height=12>";
    if (!Last.empty()) html += "<img src=\"" + Last + "\" width=5 height=5>";
    return Store(Name, HtmlMessage(Name, html));
  };
  // The last picture of "many" comes only when the gate is opened below, so
  // that it cannot end among the eight others on a slow machine; "held"
  // waits on a server that stops answering until it is stopped.
  const Integer many = message("many", 8, Url("/gate?size=10&key=" + tag));
  const Integer held = message("held", 4, Url("/stall?" + tag));
  const Integer other = message("other", 3, "");
  // Runs the posted messages with the clock standing still, so no batch
  // timer can fire, until Done.
  auto still = [&](auto Done) {
    // Unlike Pump this loop never moves the test clock. An arrival can be delivered, but the
    // reload timer cannot run out, and that lets the test separate reloads caused by the timer
    // from those caused by the last picture.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!Done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      VclTest::RunPostedMessages();
      std::this_thread::sleep_for(1ms);
    }
    return true;
  };
  auto shown = [&] {
    int n = 0;
    // Counts the pictures by the real width of 24, which neither the one-pixel placeholder nor the
    // gated item has. This is why the count stays at 8 after the ninth download has ended.
    for (TCustomRVItemInfo* picture : Pictures()) n += picture->Graphic && picture->Graphic->Width() == 24 ? 1 : 0;
    return n;
  };

  Select(many);
  Form->UpdateActions();
  P().actShowMessageImages->Execute();
  // Taken after the action, so that a reload done by showing the message itself does not count.
  // The later checks speak of one and two more than this number.
  const Integer rendered = P().CachedImageReloads;
  // Waits for at most one and not for exactly one. Should the gated picture end too early, the
  // loop still stops and the next line reports the reason instead of a timeout.
  ASSERT_TRUE(still([&] { return D().RemainingDownloads <= 1; }));
  ASSERT_EQ(D().RemainingDownloads, 1) << "the slow picture ended before the eight others";
  EXPECT_EQ(P().CachedImageReloads, rendered) << "eight arrivals wait for one reload";
  EXPECT_EQ(shown(), 0);
  VclTest::AdvanceClock(TMailPreview::PictureReloadInterval);
  VclTest::RunPostedMessages();
  EXPECT_EQ(P().CachedImageReloads, rendered + 1);
  EXPECT_EQ(shown(), 8);
  // The last arrival reloads at once.
  {
    const std::string gates = Server().Value("HTTP_ROOT") + "/gates";
    std::filesystem::create_directories(gates);
    std::ofstream(gates + "/" + tag).put('\n');
  }
  ASSERT_TRUE(still([&] { return D().ActiveDownloads == 0 && D().RemainingDownloads == 0; }));
  // The clock has not moved since the first batch went in, so this second reload cannot come from
  // the timer. It was triggered by the last download ending.
  EXPECT_EQ(P().CachedImageReloads, rendered + 2);
  EXPECT_EQ(shown(), 8);
  EXPECT_FALSE(P().PictureReloadTimer->Enabled());

  // Another message shown while a batch waits: the batch is dropped, and
  // nothing of the first message reloads the second.
  Select(held);
  Form->UpdateActions();
  P().actShowMessageImages->Execute();
  ASSERT_TRUE(still([&] { return D().RemainingDownloads <= 1; }));
  ASSERT_TRUE(P().PictureReloadTimer->Enabled());
  Select(other);
  // Taken after the switch, when the second message has been rendered. Two intervals of the timer
  // then pass; if the batch of the first message were still waiting, this number would rise.
  const Integer switched = P().CachedImageReloads;
  EXPECT_TRUE(P().PanelImageWarning->Visible());
  VclTest::AdvanceClock(2 * TMailPreview::PictureReloadInterval);
  VclTest::RunPostedMessages();
  EXPECT_EQ(P().CachedImageReloads, switched);
  EXPECT_FALSE(P().PictureReloadTimer->Enabled());
  ASSERT_EQ(Pictures().size(), 3u);
  EXPECT_EQ(shown(), 0);
  // The stalled address does not answer by itself. A request left open would keep TearDown waiting
  // for running requests up to its full limit, so downloads are stopped here and again at the end.
  P().actStopDownload->Execute();
  // Back on it, its arrived pictures come from the cache.
  Select(held);
  EXPECT_EQ(shown(), 4);
  P().actStopDownload->Execute();
}

TEST_F(MailPreviewTest, ThePolicyAllowsByOptionFeedContactAndWhitelist) {
  // Allow is run between two selections of the same message, so each case shows the pane before
  // and after one permission. MailType 2 needs none and has an empty function.
  struct Case {
    const char* Name;
    std::function<void()> Allow;
    Integer MailType;
  };
  // "Allow Download of Images" asks before it goes on and goes off without
  // a question.
  Dialogs.Answers = {mrSecondButton};
  P().actAllowDownloadImages->Execute();
  // The second button is "Cancel", so the option stays off. After the first button it goes on. The
  // number of questions is still 2 after it is turned off again, which proves that this direction
  // does not ask.
  EXPECT_FALSE(dm->Settings.GetMessagesImagesAlways);
  ASSERT_EQ(Dialogs.Questions.size(), 1u);
  EXPECT_EQ(A(Dialogs.Questions[0].Text),
            "Downloading images from messages may breach your privacy or the images may contain a virus. Are you sure "
            "you want to enable this option and download message images from the Internet.");
  EXPECT_EQ(Dialogs.Questions[0].Buttons, (std::vector<WideString>{u"&Download Any Message Images", u"&Cancel"}));
  Dialogs.Answers = {mrFirstButton};
  P().actAllowDownloadImages->Execute();
  EXPECT_TRUE(dm->Settings.GetMessagesImagesAlways);
  Form->UpdateActions();
  EXPECT_TRUE(P().actAllowDownloadImages->Checked());
  P().actAllowDownloadImages->Execute();
  EXPECT_FALSE(dm->Settings.GetMessagesImagesAlways);
  EXPECT_EQ(Dialogs.Questions.size(), 2u);

  const std::vector<Case> cases = {
      {"always",
       [this] {
         Dialogs.Answers = {mrFirstButton};
         P().actAllowDownloadImages->Execute();
       },
       0},
      {"feed", [] {}, 2},
      {"contact",
       [] {
         dm->Settings.GetMessagesImagesIfContact = true;
         dm->AddSenderToContacts(3, u"ann@example.org", u"Ann Lee <ann@example.org>");
       },
       0},
      {"whitelist",
       [] {
         dm->Settings.GetMessagesImagesIfWhitelist = true;
         if (!dm->SenderWhitelist) dm->SenderWhitelist = std::make_unique<TWideStringList>();
         dm->SenderWhitelist->Add(u"ann@example.org");
       },
       0},
  };
  for (const Case& c : cases) {
    const std::string tag = Unique(c.Name);
    const Integer id = Store(c.Name, HtmlMessage(c.Name, "<img src=\"" + Url("/png/" + tag + ".png") + "\">"), c.MailType);
    Select(id);
    // A feed item's pictures need no permission.
    EXPECT_EQ(P().PanelImageWarning->Visible(), c.MailType != 2) << c.Name;
    c.Allow();
    Select(id);
    EXPECT_FALSE(P().PanelImageWarning->Visible()) << c.Name;
    ASSERT_TRUE(DownloadsEnd()) << c.Name;
    // Each message has been selected twice, the feed item with downloads allowed from the first
    // time, and still the server saw a single request. A new selection must find the file in the
    // cache or the record already queued.
    EXPECT_EQ(Requests("/png/" + tag).size(), 1u) << c.Name;
    ASSERT_EQ(Pictures().size(), 1u);
    EXPECT_EQ(Pictures()[0]->Graphic->Width(), 16) << c.Name;
    // Turns the three options off after every case. The contact and the whitelist entry remain,
    // but they count only while their option is on, so the next case starts without a permission.
    dm->Settings.GetMessagesImagesAlways = dm->Settings.GetMessagesImagesIfContact =
        dm->Settings.GetMessagesImagesIfWhitelist = false;
  }
}

TEST_F(MailPreviewTest, FailuresRedirectsStaleFilesStopAndStart) {
  dm->Settings.GetMessagesImagesAlways = true;
  // A 404 becomes a blank of its layout size.
  const Integer missing = Store("missing", HtmlMessage("m", "<img src=\"" + Url("/404?" + Unique("x")) + ".png\" width=40 height=30>"));
  Form->ShowRecordDetails(missing);
  ASSERT_TRUE(DownloadsEnd());
  ASSERT_EQ(Pictures().size(), 1u);
  // The size is read from the picture itself and not from its item. After a failure a real blank
  // of 40 by 30 takes the place of the one-pixel point. The address in the list is also given a
  // "-" in front, by which the failed picture can be recognised.
  EXPECT_EQ(Pictures()[0]->Graphic->Width(), 40);
  EXPECT_EQ(Pictures()[0]->Graphic->Height(), 30);
  EXPECT_EQ(P().ExternalImageURLs.at(0).substr(0, 1), "-");
  EXPECT_EQ(D().RemainingDownloads, 0) << "a failure counts as done";

  // Redirects: three are followed, a fifth 302 drops the record.
  auto chain = [this](int Hops, const std::string& Target) {
    // Wraps the target in Hops redirects. What is already there becomes one query value, so its
    // "?", "&", "=" and "%" are escaped. Two hops to /a.png give "/302?to=/302%3Fto%3D/a.png".
    // Escaping "%" as well matters from the third level on, because each redirect takes off just
    // one layer.
    std::string path = Target;
    for (int i = 0; i < Hops; ++i) {
      std::string encoded;
      for (char ch : path) encoded += (ch == '?' ? "%3F" : ch == '&' ? "%26" : ch == '=' ? "%3D" : ch == '%' ? "%25" : std::string(1, ch));
      path = "/302?to=" + encoded;
    }
    return Url(path);
  };
  const std::string near = Unique("near"), far = Unique("far");
  const Integer hops = Store("hops", HtmlMessage("h", "<img src=\"" + chain(3, "/png/" + near + ".png") + "\"><img src=\"" +
                                                          chain(6, "/png/" + far + ".png") + "\">"));
  Form->ShowRecordDetails(hops);
  ASSERT_TRUE(DownloadsEnd());
  EXPECT_EQ(Requests("/png/" + near).size(), 1u);
  EXPECT_TRUE(Requests("/png/" + far).empty());
  // The file is stored under the address written in the message, not under the one the redirects
  // led to. Looking it up by the final address would miss it at the next showing.
  EXPECT_TRUE(fs::exists(CacheFilePath(Form->DownloadCacheFolder, chain(3, "/png/" + near + ".png")).c_str()));
  EXPECT_TRUE(D().DownloadQueue.empty());

  // A 40-day-old file is shown, then fetched again when allowed.
  dm->Settings.GetMessagesImagesAlways = false;
  const std::string stale = Url("/png/" + Unique("stale") + ".png?w=7&h=7");
  const AnsiString file = CacheFilePath(Form->DownloadCacheFolder, stale);
  // Puts a file into the cache without a download. It is 5 pixels wide while the server delivers
  // 7, so the width tells which of the two is on screen. The change time is then moved back by 24
  // * 40 = 960 hours.
  std::ofstream(file.c_str(), std::ios::binary) << PngBytes(5, 5);
  fs::last_write_time(file.c_str(), fs::file_time_type::clock::now() - std::chrono::hours(24 * 40));
  const Integer old = Store("stale", HtmlMessage("s", "<img src=\"" + stale + "\">"));
  Select(old);
  ASSERT_EQ(Pictures().size(), 1u);
  EXPECT_EQ(Pictures()[0]->Graphic->Width(), 5);
  // An old file is still good enough to be shown, so no permission is asked for and the bar stays
  // away. Only the user's explicit action brings the newer picture.
  EXPECT_FALSE(P().PanelImageWarning->Visible());
  P().actShowMessageImages->Execute();
  ASSERT_TRUE(DownloadsEnd());
  EXPECT_EQ(Pictures()[0]->Graphic->Width(), 7);

  // Stop aborts every slot; Start resumes the queue.
  const std::string slow = Unique("slow");
  // Two downloads that are stopped while running. Nothing is pumped between the start and the
  // stop, so neither of them can report before it is aborted.
  D().EnqueueImageDownloads({Url("/slow?steps=50&ms=40&size=10&" + slow), Url("/png/" + slow + ".png")});
  D().StartDownloads();
  EXPECT_EQ(D().ActiveDownloads, 2);
  Form->UpdateActions();
  EXPECT_TRUE(P().actStopDownload->Enabled());
  P().actStopDownload->Execute();
  // A slot may be empty because slots that were never needed need not exist. Only those that do
  // exist are asked whether they are busy.
  for (const auto& slot : D().DownloadSlots) EXPECT_TRUE(!slot || !slot->Busy) << "every slot aborted";
  EXPECT_EQ(D().ActiveDownloads, 0);
  EXPECT_EQ(D().QueuedTotal, 0);
  EXPECT_TRUE(D().DownloadQueue.empty());
  EXPECT_FALSE(D().Timer1->Enabled());
  // Adding to the queue does not start anything by itself. The start action is enabled because a
  // record is waiting, and the download begins when it is executed.
  D().EnqueueImageDownloads({Url("/png/" + slow + "-again.png")});
  Form->UpdateActions();
  ASSERT_TRUE(P().actStartDownload->Enabled());
  P().actStartDownload->Execute();
  ASSERT_TRUE(DownloadsEnd());
  EXPECT_TRUE(fs::exists(CacheFilePath(Form->DownloadCacheFolder, Url("/png/" + slow + "-again.png")).c_str()));
  // What was aborted never reports: nothing of it reaches the cache.
  ASSERT_TRUE(Pump([] { return TlcHTTPAsync::RunningCount() == 0; }));
  // Reports of aborted requests could still be in the queue after their threads have ended. They
  // are delivered here, so the next checks would notice if one of them wrote a file.
  VclTest::RunPostedMessages();
  EXPECT_FALSE(fs::exists(CacheFilePath(Form->DownloadCacheFolder, Url("/png/" + slow + ".png")).c_str()));
  EXPECT_FALSE(fs::exists(CacheFilePath(Form->DownloadCacheFolder, Url("/slow?steps=50&ms=40&size=10&" + slow)).c_str()));
  P().actClearDownloadCache->Execute();
  EXPECT_TRUE(fs::is_empty(Form->DownloadCacheFolder.c_str()));
}

TEST(MailImageCache, CacheNamesAreDigestsWithThePictureExtension) {
  struct Case {
    const char* Address;
    const char* Extension;
  };
  // The extension is taken from the last part of the path, in lower case and without query or
  // fragment. A dot in a folder name does not count, and an ending that is no picture type is
  // dropped, so "a.exe" is stored with no extension at all.
  for (const Case c : {Case{"http://a.test/x/pic.PNG", ".png"}, Case{"http://a.test/p.jpg?size=2", ".jpg"},
                       Case{"https://a.test/dir.gif/page", ""}, Case{"http://a.test/../../etc/passwd", ""},
                       Case{"http://a.test/a.exe", ""}, Case{"http://a.test/pic.jpeg#x", ".jpeg"}}) {
    const AnsiString name = MakeCacheFileName(c.Address);
    EXPECT_EQ(name.substr(0, 3), "v1-") << c.Address;
    EXPECT_EQ(name.size(), 3 + 64 + std::string(c.Extension).size()) << c.Address;
    // The extension begins at 67, after the three characters of the prefix and the 64 of the
    // digest. With ".png" the whole name has 71 characters.
    EXPECT_EQ(name.substr(67), c.Extension) << c.Address;
    EXPECT_EQ(name.find_first_of("/\\:?*\"<>|"), AnsiString::npos);
  }
  // Addresses that the old stripped names let collide stay apart.
  EXPECT_NE(MakeCacheFileName("http://a.test/a/b.png"), MakeCacheFileName("http://a.test/ab.png"));
  EXPECT_EQ(MakeCacheFileName(""), "");
  EXPECT_EQ(CacheFilePath("", "http://a.test/b.png"), "");
}

TEST(MailImageCache, SystemProxyOfAListAndOfTheEnvironment) {
  struct Case {
    const char* List;
    const char* Scheme;
    const char* Host;
    Integer Port;
  };
  // A list is either one host for both schemes or entries of the form scheme=host:port, divided by
  // semicolons or blanks. A port that is no number gives 0 with the host kept, but an entry
  // without a colon gives no host at all.
  for (const Case c : {Case{"http=p.test:3128;https=q.test:443", "http", "p.test", 3128},
                       Case{"http=p.test:3128;https=q.test:443", "https", "q.test", 443},
                       Case{"p.test:8080", "http", "p.test", 8080}, Case{"p.test:8080", "https", "p.test", 8080},
                       Case{"http=p.test:x", "http", "p.test", 0}, Case{"p.test", "http", "", 0},
                       Case{"", "http", "", 0}, Case{"http=p.test:81 ftp=f.test:21", "http", "p.test", 81}}) {
    // Both results start with values no case expects. A function that returned early without
    // setting them, as might happen for a list without a match, would leave "stale" and -5 behind
    // and fail.
    AnsiString host = "stale";
    Integer port = -5;
    GetSystemProxy(c.List, c.Scheme, host, port);
    EXPECT_EQ(host, c.Host) << c.List << " " << c.Scheme;
    EXPECT_EQ(port, c.Port) << c.List << " " << c.Scheme;
  }
  setenv("http_proxy", "http://user@p.test:3128/", 1);
  setenv("https_proxy", "q.test:443", 1);
  setenv("no_proxy", "localhost,.inner.test", 1);
  // The user name, the scheme and the closing slash are removed, so that the environment gives the
  // same list form as the cases above. For the exceptions, ".inner.test" covers the hosts below
  // it, and "localhost" applies whatever the port.
  EXPECT_EQ(GetSystemProxyList(), "http=p.test:3128;https=q.test:443");
  EXPECT_TRUE(NoProxyFor("http://a.inner.test/x"));
  EXPECT_TRUE(NoProxyFor("http://localhost:81/x"));
  EXPECT_FALSE(NoProxyFor("http://outer.test/x"));
  // The variables belong to the whole process. If they stayed, later tests could try to reach
  // their server through a proxy that does not exist.
  unsetenv("http_proxy");
  unsetenv("https_proxy");
  unsetenv("no_proxy");
  EXPECT_EQ(GetSystemProxyList(), "");
}

// The queue's bounds and ends against the server: twenty downloads at once,
// the others waiting; an address over 250 characters or of another scheme
// never queued; nothing more taken while more than 1,000 records wait; a
// redirect only to a web address; a response over 10 MB dropped; and every
// end, whatever its status, counted as done so the timer stops.
TEST(MailImageCache, TheQueueKeepsItsBoundsAndCountsEveryEnd) {
  const THttpTestServer& server = THttpTestServer::Get();
  TTestFolder folder("queuebounds");
  fs::create_directories(folder / "cache");
  const std::string run = Unique("bounds");
  VclTest::Begin();
  {
    // The queue is declared after its owner and is therefore destroyed first. In the VCL model an
    // owner frees the components it still has, which must not happen to an object on the stack.
    TComponent owner(nullptr);
    TMailImageDownloads queue(&owner, (folder / "cache").c_str());
    std::vector<std::string> cached, failed;
    queue.OnPictureCached = [&](const AnsiString& A) { cached.push_back(A); };
    queue.OnPictureFailed = [&](const AnsiString& A) { failed.push_back(A); };
    // The same idea as the fixture's Pump, which is not available in a plain TEST. It returns
    // whether the queue really ended, so a timeout shows up as a failed assertion.
    auto end = [&] {
      const auto deadline = std::chrono::steady_clock::now() + 60s;
      while ((queue.ActiveDownloads > 0 || queue.RemainingDownloads > 0) && std::chrono::steady_clock::now() < deadline) {
        VclTest::RunPostedMessages();
        VclTest::AdvanceClock(10);
        std::this_thread::sleep_for(1ms);
      }
      return queue.ActiveDownloads == 0 && queue.RemainingDownloads == 0;
    };
    auto queued = [&](const std::string& Address) {
      for (const auto& r : queue.DownloadQueue)
        if (r->FirstURL == Address) return true;
      return false;
    };

    // Twenty at once; the other five wait for a free slot.
    std::vector<AnsiString> gated;
    // Each address waits for a gate file of its own name. Until these files are written no
    // download can end, so the numbers checked after the start do not depend on the speed of the
    // machine.
    for (int i = 0; i < 25; ++i) gated.push_back(server.Url("/gate?size=10&key=" + run + "-" + std::to_string(i)));
    queue.EnqueueImageDownloads(gated);
    queue.StartDownloads();
    EXPECT_EQ(queue.ActiveDownloads, TMailImageDownloads::SlotCount);
    EXPECT_EQ(TMailImageDownloads::SlotCount, 20);
    // Remaining counts running and waiting records together, 20 and 5. Active counts the running
    // ones only.
    EXPECT_EQ(queue.RemainingDownloads, 25);
    EXPECT_TRUE(queue.Timer1->Enabled());
    const std::string gates = server.Value("HTTP_ROOT") + "/gates";
    fs::create_directories(gates);
    for (int i = 0; i < 25; ++i) std::ofstream(gates + "/" + run + "-" + std::to_string(i)).put('\n');
    ASSERT_TRUE(end());
    EXPECT_EQ(queue.FinishedDownloads, 25);
    EXPECT_EQ(cached.size(), 25u);
    EXPECT_FALSE(queue.Timer1->Enabled());

    // What is queued: 250 characters and no more; an address that holds a
    // web address but is of another scheme is not; one without a scheme
    // gets "http://".
    const std::string base = server.Url("/png/" + run + "-");
    // The part put in fills what the base and ".png" leave: with a base of 40 characters it is 206
    // long, and 40 + 206 + 4 = 250. The next line makes the same address one character longer.
    const std::string at250 = base + std::string(250 - base.size() - 4, 'a') + ".png";
    const std::string at251 = base + std::string(251 - base.size() - 4, 'a') + ".png";
    ASSERT_EQ(at250.size(), 250u);
    struct Address {
      std::string Given, Queued;
    };
    for (const Address& a : {Address{at250, at250}, Address{at251, ""}, Address{"*" + base + "star.png", base + "star.png"},
                             Address{"ftp://a.test/x?u=http://b.test/x.png", ""},
                             Address{"javascript:go('https://b.test/x.png')", ""},
                             Address{"127.0.0.1:1/" + run + ".png", "http://127.0.0.1:1/" + run + ".png"}}) {
      // Nothing is started inside this loop, so the length of the queue changes only through the
      // call. The three addresses accepted here stay queued and are downloaded with the next
      // group.
      const std::size_t before = queue.DownloadQueue.size();
      queue.EnqueueImageDownloads({a.Given});
      EXPECT_EQ(queue.DownloadQueue.size(), before + (a.Queued.empty() ? 0 : 1)) << a.Given;
      if (!a.Queued.empty()) EXPECT_TRUE(queued(a.Queued)) << a.Given;
    }

    // Every end counts: pictures, a refused connection, a 3xx that is no
    // 302, 4xx, 5xx, redirects to other schemes, a fifth redirect, and a
    // response announced as 11 MB (dropped at its first report; a body of
    // 10 MB received costs seconds under the sanitizers, so none is).
    const std::string MB = "&ms=0&size=" + std::to_string(TMailImageDownloads::MaxBytes / 10) + "&" + run;
    std::string fifth = "/png/" + run + "-far.png";
    for (int i = 0; i < 5; ++i) {
      std::string encoded;
      for (char ch : fifth) encoded += ch == '?' ? "%3F" : ch == '&' ? "%26" : ch == '=' ? "%3D" : ch == '%' ? "%25" : std::string(1, ch);
      fifth = "/302?to=" + encoded;
    }
    struct End {
      std::string Address;
      bool Cached;
    };
    // None of these may reach the cache. The last one announces eleven steps of a tenth of the
    // limit, which makes it one tenth too large.
    const std::vector<End> ends = {
        {server.Url("/301?to=/png/" + run + "-moved.png"), false},
        {server.Url("/404?" + run), false},
        {server.Url("/500?" + run), false},
        {server.Url("/302?to=ftp://127.0.0.1/" + run + ".png"), false},
        {server.Url("/302?to=file:///etc/passwd&" + run), false},
        {server.Url(fifth), false},
        {server.Url("/slow?steps=11" + MB), false},
    };
    std::vector<AnsiString> addresses;
    for (const End& e : ends) addresses.push_back(e.Address);
    queue.EnqueueImageDownloads(addresses);
    // The lists still contain the first 25 downloads. They are emptied before the start so that
    // the checks below see only this group and the three addresses queued before it.
    cached.clear();
    failed.clear();
    queue.StartDownloads();
    ASSERT_TRUE(end());
    EXPECT_FALSE(queue.Timer1->Enabled());
    EXPECT_EQ(queue.StopImageIndex, 2);
    EXPECT_TRUE(queue.DownloadQueue.empty());
    EXPECT_EQ(queue.QueuedTotal, 0);
    auto has = [](const std::vector<std::string>& List, const std::string& A) {
      return std::find(List.begin(), List.end(), A) != List.end();
    };
    for (const End& e : ends) {
      // An address must turn up in exactly one of the two lists, and the file on disk must agree
      // with it. The callbacks give the address as it was queued, even if redirects were followed
      // on the way.
      EXPECT_EQ(has(cached, e.Address), e.Cached) << e.Address;
      EXPECT_EQ(has(failed, e.Address), !e.Cached) << e.Address;
      EXPECT_EQ(fs::exists(CacheFilePath((folder / "cache").c_str(), e.Address).c_str()), e.Cached) << e.Address;
    }
    // This one and the next were queued by the loop over the address forms. The first is the only
    // success after the gated group that is checked here; the second goes to a port where the
    // connection is refused.
    EXPECT_TRUE(has(cached, at250));
    EXPECT_TRUE(has(failed, "http://127.0.0.1:1/" + run + ".png"));
    EXPECT_TRUE(Requests("/png/" + run + "-moved").empty()) << "a 301 is not followed";
    EXPECT_TRUE(Requests("/png/" + run + "-far").empty()) << "a fifth redirect is not followed";

    // More than 1,000 records waiting: nothing more is taken; at 1,000 a
    // batch still is.
    for (const std::size_t held : {std::size_t{1000}, std::size_t{1001}}) {
      // A queue of its own for each number, never started, so its records stay where they are and
      // the reserved host is not contacted.
      TComponent own(nullptr);
      TMailImageDownloads full(&own, (folder / "cache").c_str());
      std::vector<AnsiString> many;
      for (std::size_t i = 0; i < held; ++i) many.push_back("http://full.invalid/" + std::to_string(i) + ".png");
      full.EnqueueImageDownloads(many);
      ASSERT_EQ(full.DownloadQueue.size(), held);
      full.EnqueueImageDownloads({"http://full.invalid/more.png", "http://full.invalid/more2.png"});
      // The limit is looked at once for a call and not for each address. At 1,000 waiting both new
      // addresses go in and make 1,002; at 1,001 the call adds nothing.
      EXPECT_EQ(full.DownloadQueue.size(), held == 1000 ? 1002u : 1001u) << held;
    }
    // Waits for the worker threads while the queue still exists, because their reports are
    // addressed to it. What is posted after that is run once more before the window layer ends.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (TlcHTTPAsync::RunningCount() > 0 && std::chrono::steady_clock::now() < deadline) {
      VclTest::RunPostedMessages();
      std::this_thread::sleep_for(1ms);
    }
  }
  VclTest::RunPostedMessages();
  VclTest::End();
}

// Through the window's list across a close and a reopen of the database: a
// stored message selected again shows its body, and its allowed picture is
// fetched into the cache.
TEST_F(MailPreviewTest, AStoredMessageIsPreviewedAfterAReopenAndItsPictureFetched) {
  const std::string tag = Unique("reopen");
  const std::string picture = Url("/png/" + tag + ".png?w=12&h=9");
  const Integer id = Store("reopen", HtmlMessage("Reopened", "<p>Kept across a reopen</p><img src=\"" + picture + "\">"));
  EXPECT_EQ(Form->rvMail->AnimationActive(), dm->Settings.MailPreviewAnimation);
  Form->Close();
  VclTest::RunPostedMessages();
  // The pointer is dropped without a delete, as the release is left to Close and the messages just
  // run. NewForm deletes whatever Form points to, so keeping the old value would risk a second
  // delete.
  Form = nullptr;
  // Copied before the database is closed, so that the reopening does not depend on what closing
  // does to the setting. The inbox id from SetUp is still used afterwards; it remains right
  // because it is the same file.
  const WideString file = dm->Settings.CurrentDatabaseFileName;
  dm->CloseDatabase();
  ASSERT_TRUE(dm->OpenDatabaseByName(file));
  // Animated pictures play when the setting says so.
  dm->Settings.MailPreviewAnimation = !dm->Settings.MailPreviewAnimation;
  NewForm();
  // The setting was reversed while no form existed, so the new form must have read it when it was
  // built. Comparing both before and after shows that the view follows either value.
  EXPECT_EQ(Form->rvMail->AnimationActive(), dm->Settings.MailPreviewAnimation);
  Select(id);
  EXPECT_NE(Body().find("Kept across a reopen"), std::string::npos) << Body();
  EXPECT_NE(Header().find("Subject:\tReopened"), std::string::npos);
  ASSERT_TRUE(P().PanelImageWarning->Visible());
  P().actShowMessageImages->Execute();
  ASSERT_TRUE(DownloadsEnd());
  EXPECT_TRUE(fs::exists(CacheFilePath(Form->DownloadCacheFolder, picture).c_str()));
  ASSERT_EQ(Pictures().size(), 1u);
  EXPECT_EQ(Pictures()[0]->Graphic->Width(), 12);
}

}  // namespace
