// The message editor's replies, forwards, templates, attachments and the
// commands on a stored message. The template rules are checked alone; the
// windows share one database for the whole suite, each case making the
// messages it needs; the end-to-end case reopens it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CommandFakes.h"
#include "MailTestSupport.h"
#include "controls/PlixControls.h"
#include "controls/PlixWrappers.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/MailData.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/PrintPreviewHost.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/VellumixMain.h"
#include "engine/foundations/WideStringList.h"
#include "datamodule/uDM.h"
#include "platform/mime/IdMessage.h"
#include "platform/richview/RVData.h"
#include "platform/richview/RVDocument.h"
#include "platform/richview/RVItem.h"
#include "platform/richview/RVStyle.h"
#include "platform/richview/RVEdit.h"
#include "platform/richview/RVFStream.h"
#include "platform/richview/RVTable.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "platform/win/FileStream.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/PrintDialogs.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "sections/mail/MailTemplates.h"
#include "sections/mail/uMailMsgForm.h"
#include "sections/reports/printing/uPrintPrev.h"
#include "shell/ShellCommandWindows.h"
#include "tests/support/PdfPeer.h"
#include "tests/support/TestFolder.h"

namespace mailreply_test {

namespace fs = std::filesystem;

// Comparisons go through UTF-8 so that they can stand against narrow literals and a failed check
// prints readable text. W is the way back, for handing such literals to the program.
std::string U8(const WideString& Text) { return UTF8Encode(Text); }
WideString W(const std::string& Text) { return UTF8Decode(Text); }

// The parent folders come first because an output stream does not create them. An existing file is
// replaced, and the temporary stream closes at the end of its statement, so the bytes are on disk
// when the call returns.
void WriteFile(const fs::path& Path, const std::string& Bytes) {
  fs::create_directories(Path.parent_path());
  std::ofstream(Path, std::ios::binary) << Bytes;
}

// Binary mode keeps CR LF pairs and zero bytes as they are, which the byte comparisons below
// depend on. A missing file reads as an empty string.
std::string ReadFile(const fs::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The folder comes from VX_SCREENSHOTS, or is a subfolder of the system's temporary one when that
// is unset. It is created here, so the returned path can be written to at once.
std::string Shot(const std::string& Name) {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const fs::path out = dir != nullptr ? fs::path(dir) : fs::temp_directory_path() / "mail-screenshots";
  fs::create_directories(out);
  return (out / Name).string();
}

// A fixed message date: Tuesday, March 05, 2024 2:07:09 PM.
TDateTime FixedMailDate() { return EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0); }
// The fixed clock differs from the mail date in day, month, year and time of day, so a placeholder
// that takes the wrong one of the two shows up. The values 8, 1 and 2 also show the padding: the
// hour stays "8", while minutes and seconds become "01" and "02".
TDateTime FixedNow() { return EncodeDate(2025, 11, 30) + EncodeTime(8, 1, 2, 0); }

// ---- the template rules alone ---------------------------------------------------------

TEST(MailTemplateRules, EveryPlaceholderOfReplyAndForward) {
  // One message and one window source feed both field sets, so the differences between the two
  // columns below come from the reply and forward rules alone.
  TIdMessage message;
  message.Date = FixedMailDate();
  message.From.SetText(u"Ann Other <ann@example.test>");
  message.Recipients.Add(u"Bob", u"bob@example.test");
  message.Recipients.Add(u"Cy", u"cy@example.test");
  // The three texts are the window's From, To and Subject. The subject already carries its "Re:"
  // mark, and the mtfSubject row expects it back unchanged for both kinds.
  const TMailTemplateSource window{u"me@example.test", u"Ann Other <ann@example.test>", u"Re: Plans"};
  const TMailTemplateFields reply = ReplyTemplateFields(message, window, FixedNow());
  const TMailTemplateFields forward = ForwardTemplateFields(message, window, FixedNow());
  // The two columns part at the sender and recipient rows. A reply puts the window's whole To text
  // in both the name and the address field and takes the bare address for mtfSender. A forward
  // splits name and address, and gives the whole text for mtfSender. Recipient is the message's
  // address list in a reply and the window's From in a forward.
  const struct {
    TMailTemplateField Field;
    const char* Reply;
    const char* Forward;
  } rows[] = {
      {mtfCurrentTimeAndDate, "8:01:02 AM Sunday, November 30, 2025", "8:01:02 AM Sunday, November 30, 2025"},
      {mtfCurrentDateOnly, "Sunday, November 30, 2025", "Sunday, November 30, 2025"},
      {mtfCurrentTimeOnly, "8:01:02 AM", "8:01:02 AM"},
      {mtfMailTimeAndDate, "2:07:09 PM, Tuesday, March 05, 2024", "2:07:09 PM, Tuesday, March 05, 2024"},
      {mtfMailDateAndTime, "Tuesday, March 05, 2024, 2:07:09 PM", "Tuesday, March 05, 2024, 2:07:09 PM"},
      {mtfMailDateOnly, "Tuesday, March 05, 2024", "Tuesday, March 05, 2024"},
      {mtfMailTimeOnly, "2:07:09 PM", "2:07:09 PM"},
      {mtfSenderName, "Ann Other <ann@example.test>", "Ann Other"},
      {mtfSenderAddress, "Ann Other <ann@example.test>", "ann@example.test"},
      {mtfSender, "ann@example.test", "Ann Other <ann@example.test>"},
      {mtfRecipient, "bob@example.test, cy@example.test", "me@example.test"},
      {mtfSubject, "Re: Plans", "Re: Plans"},
  };
  for (const auto& row : rows) {
    // The placeholder array is indexed by the field's enum value, so its order has to follow the
    // enum.
    const WideString placeholder = MailTemplatePlaceholders[row.Field];
    // The brackets show that the text around a placeholder survives. The forward check below
    // doubles the placeholder instead, so "2:07:09 PM2:07:09 PM" is expected for the mail time:
    // each occurrence is replaced, even with nothing between them.
    EXPECT_EQ(U8(ReplaceMailTemplateFields(u"[" + placeholder + u"]", reply)), std::string("[") + row.Reply + "]")
        << U8(placeholder);
    EXPECT_EQ(U8(ReplaceMailTemplateFields(placeholder + placeholder, forward)),
              std::string(row.Forward) + row.Forward)
        << U8(placeholder);
  }
  // Case is ignored in the placeholder.
  EXPECT_EQ(U8(ReplaceMailTemplateFields(u"|~subject~| / |~SUBJECT~|", reply)), "Re: Plans / Re: Plans");
  // No recipients: the From field.
  message.Recipients.Clear();
  // The fields are built again because the earlier set was filled while both recipients were still
  // there.
  EXPECT_EQ(U8(ReplyTemplateFields(message, window, FixedNow()).Values[mtfRecipient]), "me@example.test");
  // The new-mail template knows only the clock.
  const TMailTemplateFields fresh = NewMailTemplateFields(FixedNow());
  // A field without a value becomes empty text; its placeholder does not stay in the message.
  // Hence the two empty bracket pairs for subject and sender.
  EXPECT_EQ(U8(ReplaceMailTemplateFields(u"<|~Subject~|><|~Sender~|><|~CurrentDateOnly~|>", fresh)),
            "<><><Sunday, November 30, 2025>");
}

// Each step adds a source of higher rank and leaves the lower ones filled, so the result shows
// precedence and not just which field happens to be set. The clock is passed as 0 because the
// sender does not depend on it.
TEST(MailTemplateRules, SenderTakesReplyToThenFromListThenFrom) {
  TIdMessage message;
  message.From.Address = u"from@example.test";
  const TMailTemplateSource window;
  EXPECT_EQ(U8(ReplyTemplateFields(message, window, 0).Values[mtfSender]), "from@example.test");
  message.FromList.Add(u"List", u"list@example.test");
  EXPECT_EQ(U8(ReplyTemplateFields(message, window, 0).Values[mtfSender]), "list@example.test");
  message.ReplyTo.Add(u"Reply", u"reply@example.test");
  EXPECT_EQ(U8(ReplyTemplateFields(message, window, 0).Values[mtfSender]), "reply@example.test");
}

TEST(MailTemplateRules, BuiltInTextsSubjectsKindsAndCountStatements) {
  const std::string line(60, '-');
  // The header text ends right after its second rule of 60 dashes, without a line break, whereas
  // the new-mail text ends with one. Code that puts the header before a body has to supply the
  // break itself.
  EXPECT_EQ(U8(MailDefaultHeaderText()), line + "\r\nOn |~MailTimeAndDate~|, |~Sender~| wrote:\r\n" + line);
  EXPECT_EQ(U8(MailDefaultNewMailText()), "Dear NAME,\r\n\r\n\r\n\r\nWith kindest regards,\r\nYour Name\r\n");
  const struct {
    const char16_t* Subject;
    const char* Reply;
    const char* Forward;
  } subjects[] = {{u"Plans", "Re: Plans", "FW: Plans"},
                  {u"RE: x", "RE: x", "FW: RE: x"},
                  {u"Fw: x", "Re: Fw: x", "Fw: x"},
                  {u"About re:use", "About re:use", "FW: About re:use"},
                  {u"", "Re: ", "FW: "}};
  // A reply looks for "re:" in any case and at any place, which is why "About re:use" gets no
  // prefix. A forward looks for "fw:" in the same spirit, so "RE: x" becomes "FW: RE: x" while
  // "Fw: x" stays. An empty subject gets the bare prefix with its trailing space.
  for (const auto& row : subjects) {
    EXPECT_EQ(U8(MailReplySubject(row.Subject)), row.Reply);
    EXPECT_EQ(U8(MailForwardSubject(row.Subject)), row.Forward);
  }
  const struct {
    const char16_t* Name;
    Integer Kind;
  } kinds[] = {{u"a.BMP", 1}, {u"b.jpeg", 1}, {u"c.tif", 1},  {u"d.ico", 1},    {u"notes.txt", 2}, {u"p.HTML", 3},
               {u"x.h", 3},   {u"y.jtl", 3},  {u"s.exe", 4},  {u"t.js", 4},     {u"u.gz", 5},      {u"v.Zip", 5},
               {u"w.vcard", 6}, {u"z.ics", 7}, {u"z.vcs", 7}, {u"noext", 0},    {u"o.pdf", 0},     {u"dir.zip/f", 0}};
  // The kind follows from the extension of the last path part, case ignored. "dir.zip/f" therefore
  // gives 0, since the dot belongs to the folder, and so do a name without an extension and an
  // extension outside the list, such as "o.pdf".
  for (const auto& row : kinds) EXPECT_EQ(MailAttachmentKind(row.Name), row.Kind) << U8(row.Name);
  // Cleaning first cuts the name down to what follows the last slash or backslash, then drops the
  // characters Windows does not allow in file names. The drive and folder go in the first step,
  // the angle brackets, marks, colon, bar and quote in the second, leaving "abc.txt".
  EXPECT_EQ(U8(MailCleanAttachmentName(u"C:\\mail\\a<b>?*:|\"c.txt")), "abc.txt");
  EXPECT_EQ(U8(MailCleanAttachmentName(u"dir/x:y.png")), "xy.png");
  // The first flag chooses between adding and taking away one, the second says whether the message
  // had been read. The group counts from 0 but the columns from 1, so group 2 writes
  // numofread_user3 and group 9 writes numofread_user10. For an unread message the read column is
  // left out altogether.
  EXPECT_EQ(MailFolderCountStatement(false, true, 2, 7),
            "UPDATE Folders SET NumOfItems=NumOfItems-1, numofread_user3=numofread_user3-1 WHERE id=\"7\";");
  EXPECT_EQ(MailFolderCountStatement(true, false, 2, 12), "UPDATE Folders SET NumOfItems=NumOfItems+1 WHERE id=\"12\";");
  EXPECT_EQ(MailFolderCountStatement(true, true, 9, 3),
            "UPDATE Folders SET NumOfItems=NumOfItems+1, numofread_user10=numofread_user10+1 WHERE id=\"3\";");
}

TEST(MailTemplateRules, TemplateFilesAreSeededOnceAndReadByTheirMark) {
  TTestFolder folder("mailtplfiles");
  const fs::path defaults = fs::path(folder.Path()) / "Data Files" / "Defaults";
  // The base folder is passed with its trailing slash. The seed is then looked for in the "System"
  // folder below it, as the file written further down shows.
  const AnsiString system = folder.Path() + "/";
  // Neither file nor seed.
  EXPECT_EQ(EnsureMailTemplateFile(defaults.string(), system, "MailReplyHeaderText.txt", "defaults.mrht"), "");
  // A call that finds nothing to copy leaves no empty folder behind.
  EXPECT_FALSE(fs::exists(defaults));
  // The seed is copied, and a changed copy is kept afterwards.
  WriteFile(fs::path(folder.Path()) / "System" / "defaults.mrht", "Seeded |~Sender~|");
  // The returned path is that of the copy in the defaults folder, not of the seed, so what the
  // user edits is separate from the seed.
  const AnsiString file = EnsureMailTemplateFile(defaults.string(), system, "MailReplyHeaderText.txt", "defaults.mrht");
  EXPECT_EQ(file, (defaults / "MailReplyHeaderText.txt").string());
  EXPECT_EQ(ReadFile(file), "Seeded |~Sender~|");
  WriteFile(file, "Mine");
  // The seed is still there for this second call. Since the file exists by now, "Mine" has to
  // survive; copying again would throw away the user's own text.
  EnsureMailTemplateFile(defaults.string(), system, "MailReplyHeaderText.txt", "defaults.mrht");
  EXPECT_EQ(ReadFile(file), "Mine");
  // The rows are UTF-16 with the low byte first, UTF-16 with the high byte first, UTF-8 with its
  // mark, UTF-8 without a mark, and bytes that are not valid UTF-8. In the last one the single
  // byte E9 has to be read as one character instead of being rejected. The literals are split
  // after the mark because a following letter such as "A" or "C" would otherwise count as a
  // further hex digit.
  const struct {
    std::string Bytes;
    const char16_t* Text;
  } texts[] = {{"\xFF\xFE" "A\0\xE9\0", u"A\u00E9"},
               {std::string("\xFE\xFF\0B\0\xE9", 6), u"B\u00E9"},
               {"\xEF\xBB\xBF" "C\xC3\xA9", u"C\u00E9"},
               {"D\xC3\xA9", u"D\u00E9"},
               {"E\xE9", u"E\u00E9"}};
  for (const auto& row : texts) {
    std::string bytes = row.Bytes;
    // The first row's text was built from a plain literal, which ends at its first zero byte and
    // so holds just three bytes. It is built again here with its length of 6. The second row
    // passes its length in the table itself.
    if (bytes.rfind("\xFF\xFE", 0) == 0) bytes = std::string("\xFF\xFE" "A\0\xE9\0", 6);
    WriteFile(file, bytes);
    WideString text;
    ASSERT_TRUE(ReadMailTemplateText(file, text));
    EXPECT_EQ(text, row.Text);
  }
  WideString none;
  // A missing file is told apart from an empty one by the result, so the caller can go on to its
  // next source.
  EXPECT_FALSE(ReadMailTemplateText((defaults / "missing.txt").string(), none));
}

TEST(MailTemplateRules, RichPlaceholdersAreReplacedInEveryTextItemAndCell) {
  // Placeholders stand before the table, in both of its cells and after it. A replacement that
  // walked the top-level items alone would leave the two in the cells.
  TCustomRVData data;
  data.AddNLW(u"Dear |~senderNAME~|", 0, 0);
  // The cells are filled before AddTable, because the move hands the table over and leaves this
  // pointer empty.
  auto table = std::make_unique<TRVTableItemInfo>(1, 2);
  table->Cells(0, 0)->AddNLW(u"On |~MailDateOnly~|", 0, 0);
  table->Cells(0, 1)->AddNLW(u"|~Subject~|!", 0, 0);
  data.AddTable(std::move(table), 0);
  data.AddNLW(u"quoted |~Subject~| too", 0, 0);
  // The fields are filled by hand, without a message or a clock, so this case depends on the
  // replacing alone. "senderNAME" in the text still finds mtfSenderName, as case is ignored here
  // too.
  TMailTemplateFields fields;
  fields.Values[mtfSenderName] = u"Ann";
  fields.Values[mtfMailDateOnly] = u"today";
  fields.Values[mtfSubject] = u"Hi";
  ReplaceMailTemplateFieldsInRichText(data, fields);
  EXPECT_EQ(U8(data.GetPlainText()), "Dear Ann\r\n\r\nOn today\r\n\r\nHi!\r\nquoted Hi too");
}

// ---- the windows on one database ------------------------------------------------------

TEST(MailTemplateRules, PreviewHtmlLosesStrayHeaderLinesOnly) {
  // The header text alone is removed. In the second row its line break stays behind, so the result
  // starts with an empty line, and in the third both occurrences go although no line break sets
  // them off.
  const struct {
    const char* In;
    const char* Out;
  } cases[] = {
      {"<p>x</p>", "<p>x</p>"},
      {"Content-Type: text/html; charset=\"us-ascii\"\r\n<p>x</p>", "\r\n<p>x</p>"},
      {"Content-Transfer-Encoding: 8bit<p>x</p>Content-Transfer-Encoding: 8bit", "<p>x</p>"},
      // Exact case and exact charset only.
      {"content-transfer-encoding: 8bit", "content-transfer-encoding: 8bit"},
      {"Content-Type: text/html; charset=\"utf-8\"", "Content-Type: text/html; charset=\"utf-8\""},
      {"Content-Type: text/html; charset=us-ascii", "Content-Type: text/html; charset=us-ascii"},
  };
  for (const auto& c : cases) EXPECT_EQ(U8(MailPreviewHtml(W(c.In))), c.Out) << c.In;
}

TEST(MailTemplateRules, PlainLinkAtThePosition) {
  // The links are followed by a comma, by a full stop and by a space, so the cases show that
  // closing punctuation is not taken into the link. A mail address comes back with "mailto:" in
  // front.
  const std::string text = "See http://example.test/a?b=1, write to ann@example.test. Or messages://7/42 (here) now";
  const struct {
    std::string::size_type At;
    const char* Link;
  } cases[] = {
      {text.find("http"), "http://example.test/a?b=1"},
      {text.find("a?b") + 1, "http://example.test/a?b=1"},
      {text.find("ann@") + 3, "mailto:ann@example.test"},
      {text.find("messages://") + 11, "messages://7/42"},
      {text.find("See"), ""},
      {text.find("(here)") + 2, ""},
      {text.find(" (here)"), "messages://7/42"},  // just after the link's last character
      {text.find(" now"), ""},
      {text.size(), ""},
  };
  // The offsets are found in the UTF-8 string but used on the wide one. That holds because the
  // text is plain ASCII, where both have one unit for each character.
  for (const auto& c : cases)
    EXPECT_EQ(U8(MailPlainLinkAt(W(text), static_cast<Integer>(c.At))), c.Link) << c.At;
  // Positions outside the text, here -1 and one past the end position, give an empty link. The end
  // position itself is accepted and stands in the cases above.
  EXPECT_EQ(U8(MailPlainLinkAt(W(text), -1)), "");
  EXPECT_EQ(U8(MailPlainLinkAt(W(text), static_cast<Integer>(text.size()) + 1)), "");
}

// The rich seeds the build makes hold their plain seeds' text, one
// paragraph a line.
TEST(MailTemplateRules, ShippedRichSeedsHoldThePlainSeedsText) {
  // The folder of the built seeds comes from the environment, so whatever runs the tests has to
  // set VX_MAIL_SEEDS. Without it the case fails instead of passing with nothing checked.
  const char* seeds = std::getenv("VX_MAIL_SEEDS");
  ASSERT_NE(seeds, nullptr);
  for (const auto& [plain, rich] : {std::pair{"defaults.mrht", "defaults.mrhr"}, std::pair{"defaults.mfht", "defaults.mfhr"},
                                    std::pair{"defaults.nmtt", "defaults.nmtr"}}) {
    const fs::path richPath = fs::path(seeds) / rich;
    ASSERT_TRUE(fs::exists(richPath)) << richPath;
    // The style is declared before the document because the document keeps a pointer to it. Locals
    // are destroyed in reverse order, so the style lives longer.
    TRVStyle style;
    TRVDocument document(&style);
    TFileStream in(richPath.string(), fmOpenRead | fmShareDenyWrite);
    ASSERT_TRUE(IsRVFStream(in)) << rich;
    LoadRVFFromStream(document, in);
    // Three items at least show that the text was split into paragraphs. The text comparison below
    // could also be met by one item that held line breaks.
    EXPECT_GE(document.RVData.ItemCount(), 3) << rich;
    const std::string text = ReadFile(fs::path(seeds) / plain);
    ASSERT_FALSE(text.empty()) << plain;
    // The comparison covers the whole file, its final line break included, so the rich and the
    // plain seed must be changed together.
    EXPECT_EQ(U8(document.SaveTextW(0)), text) << rich;
  }
}

// The cases share one data module and its database, while settings, dialog scripts and template
// folders are put back before each one. Stored messages stay, so a case finds its own by id or
// subject and compares folder counts with values it read beforehand. Cases that change other
// settings have to restore them themselves.
class MailMsgReplies : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Mail = new mailtest::TMailDataModule(); }
  static void TearDownTestSuite() {
    delete Mail;
    Mail = nullptr;
  }
  // These settings and dialog scripts live in the shared data module, so what an earlier case left
  // is overwritten here. A leftover answer or question would upset the counts that the cases
  // check.
  void SetUp() override {
    VclTest::Begin();
    RegisterMailMessageWindow();
    dm = &Dm();
    // The data module opens its windows through this member of the fixture. It is made anew for
    // each case, so the pointer has to be set again here and cleared in TearDown before the
    // fixture goes.
    Dm().CommandWindows = &Windows;
    Dm().Settings.MailMessageFormat_Plain = false;
    Dm().Settings.ConfirmDeleteItem = true;
    Dm().Settings.ConfirmMoveItem = true;
    Dialogs().Answers.clear();
    Dialogs().Questions.clear();
    Dialogs().Messages.clear();
    Dialogs().TickDontShowAgain = false;
    // Without either folder a case starts from the built-in template texts. A template copied by
    // an earlier case would otherwise win over a seed that the next one writes.
    fs::remove_all(DefaultsFolder());
    fs::remove_all(SystemFolder());
  }
  void TearDown() override {
    // Deleting a form takes it out of the screen's list, so the loop runs from the end; counting
    // upwards would skip the form that moves into the freed place. This also closes windows left
    // behind by a failed assertion.
    for (Integer i = Screen->FormCount() - 1; i >= 0; --i)
      if (auto* form = dynamic_cast<TMailMsgForm*>(Screen->Forms(i))) delete form;
    // Work that the closing windows have posted runs while the data module still has its command
    // windows.
    VclTest::RunPostedMessages();
    Dm().CommandWindows = nullptr;
    dm = nullptr;
    VclTest::End();
  }
  static Tdm& Dm() { return Mail->Dm; }
  static TScriptedDialogs& Dialogs() { return Mail->Under.Dialogs; }
  static fs::path Base() { return fs::path(Mail->Under.Folder.Path()); }
  static fs::path DefaultsFolder() { return fs::path(std::string(Dm().DefaultsFolder())); }
  static fs::path SystemFolder() { return Base() / "System"; }
  TMailMsgForm* Newest() {
    // The search runs from the end of the screen's list, where the form created last stands, and
    // passes over forms of other classes. Without any message window the result is null, so
    // callers check it before use.
    for (Integer i = Screen->FormCount() - 1; i >= 0; --i)
      if (auto* form = dynamic_cast<TMailMsgForm*>(Screen->Forms(i))) return form;
    return nullptr;
  }
  // A received message stored in the Inbox from its raw text; its id.
  Integer StoreInbox(const std::string& Raw) {
    TIdMessage message;
    message.LoadFromBytes(Raw);
    Integer id = 0;
    // The parsed message and its raw bytes are both handed over, the bytes being what the message
    // was parsed from. A failed store is recorded but does not stop the case.
    EXPECT_TRUE(Dm().StoreReceivedMessage(Dm().GetTopFolderId(MailInboxFolderType), 0, false, 0, message, 0, Raw, id));
    return id;
  }
  // The message opened read-only, as the section opens it.
  TMailMsgForm* View(Integer Id) {
    // A result of 1 means that a window was opened, which is what lets Newest return this
    // message's window and not an older one.
    EXPECT_EQ(Dm().EditDraftMessage(Id), 1);
    TMailMsgForm* form = Newest();
    // The window takes the current time from this function when it fills a template. With the
    // fixed clock the expected texts do not depend on when the suite runs.
    form->TemplateNow = [] { return FixedNow(); };
    return form;
  }
  // This writes straight to the database, for states the cases need at once, such as the read bits
  // of a stored message. The query runs on the data module's own connection and so sees the rows
  // just stored.
  static void Exec(const std::string& Sql) {
    TPlixDBQuery query(&Dm().VxOrg());
    query.SetDatabaseName(Dm().VxOrg().DatabaseName());
    query.GetSQL().SetText(W(Sql));
    query.ExecSQL();
  }
  std::string BodyText(TMailMsgForm* Form) {
    // Format 1 keeps its text in the plain editor and the other one in the rich editor. Reading
    // the wrong one would return text that is not the message's body.
    return Form->MessageFormat == 1 ? U8(Form->plaintexteditor->Text()) : U8(Form->rve->GetPlainText());
  }
  // The headers stop without the blank line that ends them, so Extra has to begin with one, as in
  // "\r\nbody\r\n", or go on with further headers and bring the blank line itself. Subject, date,
  // Message-ID and the signature header are the parts that later cases look for.
  static std::string Raw(const std::string& Subject, const std::string& Extra = std::string()) {
    return "From: Ann Other <ann@example.test>\r\nTo: Me <me@example.test>, cy@example.test\r\nSubject: " + Subject +
           "\r\nDate: Tue, 05 Mar 2024 14:07:09 +0000\r\nMessage-ID: <src-1@example.test>\r\n"
           "DKIM-Signature: v=1; a=rsa-sha256; d=example.test\r\n" + Extra;
  }
  static std::string WithAttachment(const std::string& Subject) {
    // The message has a text part and one attached file, which lets the reply and forward cases
    // check that the file is left behind.
    return Raw(Subject, "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\n"
                        "Content-Type: text/plain\r\n\r\nThe source text |~Subject~|.\r\n--b1\r\n"
                        "Content-Type: application/zip; name=\"a.zip\"\r\nContent-Disposition: attachment; "
                        "filename=\"a.zip\"\r\nContent-Transfer-Encoding: base64\r\n\r\nUEsFBgAAAAA=\r\n--b1--\r\n");
  }

  static mailtest::TMailDataModule* Mail;
  TShellCommandWindows Windows;
};
mailtest::TMailDataModule* MailMsgReplies::Mail = nullptr;

TEST_F(MailMsgReplies, ReplyHeaderByTemplatePresence) {
  const std::string source = Raw("Plans", "\r\nOriginal text\r\n");
  const Integer id = StoreInbox(source);
  const std::string line(60, '-');
  // This is the built-in header with its two fields filled in: the mail's time and date, and the
  // bare address that a reply uses for the sender.
  const std::string builtIn = line + "\r\nOn 2:07:09 PM, Tuesday, March 05, 2024, ann@example.test wrote:\r\n" + line;
  // The format is set before the windows open, since the reply takes its format from this setting.
  Dm().Settings.MailMessageFormat_Plain = true;
  // Nothing there: the built-in text, plain format prepending it.
  TMailMsgForm* reply = View(id)->actReplyToSenderExecute();
  ASSERT_NE(reply, nullptr);
  // Searching backwards from position 0 can match at the very start alone, so a result of 0 means
  // "begins with". The same form is used for the other header checks.
  EXPECT_EQ(BodyText(reply).rfind(builtIn + "\r\n", 0), 0u) << BodyText(reply);
  EXPECT_NE(BodyText(reply).find("Original text"), std::string::npos);
  // A seed in "System": copied into "Defaults" and used.
  WriteFile(SystemFolder() / "defaults.mrht", "Seed: |~sender~| on |~MailDateOnly~| re |~subject~|");
  // The subject comes from the reply window and not from the stored message, so the seed's last
  // field reads "Re: Plans".
  reply = View(id)->actReplyToSenderExecute();
  EXPECT_EQ(BodyText(reply).rfind("Seed: ann@example.test on Tuesday, March 05, 2024 re Re: Plans\r\n", 0), 0u)
      << BodyText(reply);
  EXPECT_EQ(ReadFile(DefaultsFolder() / "MailReplyHeaderText.txt"), ReadFile(SystemFolder() / "defaults.mrht"));
  // The plain file of "Defaults" wins over the seed.
  WriteFile(DefaultsFolder() / "MailReplyHeaderText.txt", "Own |~Recipient~|");
  // The seed is still in "System" here, yet the text in "Defaults" is used. The recipient field
  // lists both addresses of the source's To line, without the name given for the first.
  reply = View(id)->actReplyToSenderExecute();
  EXPECT_EQ(BodyText(reply).rfind("Own me@example.test, cy@example.test\r\n", 0), 0u) << BodyText(reply);
  // Forward has its own files: still the built-in text, with the To field.
  TMailMsgForm* forward = View(id)->actForwardExecute();
  // A forward starts with an empty To field, and that field is its sender. This leaves two spaces
  // before "wrote:".
  EXPECT_EQ(BodyText(forward).rfind(line + "\r\nOn 2:07:09 PM, Tuesday, March 05, 2024,  wrote:", 0), 0u)
      << BodyText(forward);
}

TEST_F(MailMsgReplies, RichHeaderIsInsertedAtTheStartAndReplacedThroughout) {
  // The quoted body holds a placeholder of its own. It shows further down that replacing covers
  // the whole message and not just the inserted header.
  const Integer id = StoreInbox(Raw("Rich", "Content-Type: text/html\r\n\r\n<p>Quoted |~Subject~| body</p>\r\n"));
  // No rich file: the plain header as text at the start.
  TMailMsgForm* plain = View(id)->actReplyToSenderExecute();
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(BodyText(plain).rfind(std::string(60, '-'), 0), 0u) << BodyText(plain);
  // A rich file with a table.
  TCustomRichViewEdit* maker = plain->rve;
  // The first reply has been checked, so its editor now serves to build the rich template file.
  // Its text is given up for that.
  maker->RVData().Clear();
  maker->AddNLW(u"Header |~Sender~|", 0, 0);
  auto table = std::make_unique<TRVTableItemInfo>(1, 1);
  table->Cells(0, 0)->AddNLW(u"cell |~MailTimeOnly~|", 0, 0);
  maker->RVData().AddTable(std::move(table), 0);
  maker->Format();
  {
    fs::create_directories(DefaultsFolder());
    // The stream lives in its own block so that the file is closed before the next reply reads it.
    TFileStream out((DefaultsFolder() / "MailReplyHeaderRich.jtl").string(), fmCreate);
    maker->SaveRVFToStream(out, false);
  }
  TMailMsgForm* rich = View(id)->actReplyToSenderExecute();
  const std::string text = BodyText(rich);
  EXPECT_EQ(text.rfind("Header ann@example.test", 0), 0u) << text;
  // A missing cell text would give the largest possible position and fail this comparison, but a
  // missing quoted text would let it pass. The next check covers that second case.
  EXPECT_LT(text.find("cell 2:07:09 PM"), text.find("Quoted Re: Rich body")) << text;
  EXPECT_NE(text.find("Quoted Re: Rich body"), std::string::npos) << text;
  // Inserting the header and replacing the fields does not count as a change by the user, so
  // closing an untouched reply has nothing to ask about.
  EXPECT_FALSE(rich->IsModified());
}

TEST_F(MailMsgReplies, TheEditorsReplyAndForward) {
  const Integer id = StoreInbox(WithAttachment("Plans"));
  TMailMsgForm* view = View(id);
  // The position is set so that the offset of the new windows can be checked: 100 and 80 become
  // 120 and 100, that is 20 to the right and 20 down.
  view->SetBounds(100, 80, 760, 560);
  // The actions get their enabled state in this call, so it has to run before Enabled is read and
  // again whenever the window's state has changed.
  view->UpdateMsgActions();
  ASSERT_TRUE(view->actReplyToSender->Enabled());
  ASSERT_TRUE(view->actForward->Enabled());
  EXPECT_EQ(view->vstAttachments->RootNodeCount(), 1u);
  view->actReplyToSender->Execute();
  TMailMsgForm* reply = Newest();
  ASSERT_NE(reply, view);
  EXPECT_EQ(U8(reply->Caption()), "Vellumix - Reply to Mail Message");
  EXPECT_EQ(reply->EditorMode, 1);
  EXPECT_TRUE(reply->IsReply);
  // A reply keeps the id of its source message. A forward is a new message and carries -1, as
  // checked further down.
  EXPECT_EQ(reply->MessageId, id);
  EXPECT_EQ(U8(reply->edSubject->Text()), "Re: Plans");
  EXPECT_EQ(U8(reply->edFrom->Text()), "me@example.test");
  EXPECT_EQ(U8(reply->edTo->Text()), "Ann Other <ann@example.test>");
  // The source had one attachment. It is dropped for the reply, from the message itself and from
  // the caption that counts it.
  EXPECT_EQ(reply->MailMessage->MessageParts.AttachmentCount(), 0);
  EXPECT_EQ(U8(reply->sbLabel3->Caption()), "No Attachments");
  EXPECT_EQ(reply->Left(), 120);
  EXPECT_EQ(reply->Top(), 100);
  EXPECT_FALSE(reply->IsModified());
  // The source's header lines are not sent again; the reply refers to it.
  const std::string built = reply->MailMessage->SaveToBytes();
  EXPECT_EQ(built.find("DKIM-Signature"), std::string::npos) << built;
  EXPECT_EQ(built.find("src-1@example.test>\r\nMessage"), std::string::npos);
  // The source's Message-ID moves into the In-Reply-To header, the standard link by which mail
  // programs keep a conversation together.
  EXPECT_EQ(U8(UTF8Decode(reply->MailMessage->ExtraHeaders.Values("In-reply-to"))), "<src-1@example.test>");

  view->actForward->Execute();
  TMailMsgForm* forward = Newest();
  EXPECT_EQ(U8(forward->Caption()), "Vellumix - Forwarded Mail Message");
  EXPECT_EQ(forward->EditorMode, 0);
  EXPECT_FALSE(forward->IsReply);
  EXPECT_EQ(forward->MessageId, -1);
  EXPECT_EQ(U8(forward->edSubject->Text()), "FW: Plans");
  EXPECT_EQ(U8(forward->edTo->Text()), "");
  // The forward starts without parts of any kind, so neither the source's text part nor its
  // attachment is carried over as a part.
  EXPECT_EQ(forward->MailMessage->MessageParts.Count(), 0);
  EXPECT_EQ(forward->Left(), 120);
  EXPECT_FALSE(forward->IsModified());
  // Subjects already marked keep their mark, in any case.
  EXPECT_EQ(U8(View(StoreInbox(Raw("RE: x", "\r\nb\r\n")))->actReplyToSenderExecute()->edSubject->Text()), "RE: x");
  EXPECT_EQ(U8(View(StoreInbox(Raw("Fw: x", "\r\nb\r\n")))->actForwardExecute()->edSubject->Text()), "Fw: x");
  // A message gone from the database: nothing opens.
  TMailMsgForm* orphan = View(StoreInbox(Raw("Gone", "\r\nb\r\n")));
  // The window stays open but now points to an id that no message has. The reply command has to
  // return null and leave no half-filled window.
  orphan->MessageId = 999999;
  EXPECT_EQ(orphan->actReplyToSenderExecute(), nullptr);
}

TEST_F(MailMsgReplies, NewMailTemplateInBothFormats) {
  // SetUp does not reset this setting, so it is emptied again at the end of the case.
  Dm().Settings.DefaultSubject = u"Weekly";
  Dm().actAddMailExecute(nullptr);
  TMailMsgForm* rich = Newest();
  ASSERT_NE(rich, nullptr);
  EXPECT_EQ(BodyText(rich).rfind("Dear NAME,\r\n\r\n\r\n\r\nWith kindest regards,\r\nYour Name", 0), 0u)
      << BodyText(rich);
  EXPECT_FALSE(rich->IsModified());
  // The template asks for the subject and the sender although the window has the subject "Weekly".
  // Both come out empty, because a new message fills nothing but the clock fields.
  WriteFile(DefaultsFolder() / "NewMailTemplateText.txt", "Subject [|~Subject~|] sender [|~Sender~|]");
  Dm().Settings.MailMessageFormat_Plain = true;
  Dm().actAddMailExecute(nullptr);
  TMailMsgForm* plain = Newest();
  EXPECT_EQ(U8(plain->edSubject->Text()), "Weekly");
  // The plain editor's text ends with a line break that the template file does not have.
  EXPECT_EQ(BodyText(plain), "Subject [] sender []\r\n");
  Dm().Settings.DefaultSubject.clear();
}

TEST_F(MailMsgReplies, AttachmentListCountsKindsAndCaptions) {
  // The application owns the form, but the case deletes it at the end. If an assertion returns
  // earlier, TearDown finds the form in the screen's list and deletes it there.
  TMailMsgForm* form = new TMailMsgForm(Application);
  form->Show();
  form->MailMessage->LoadFromBytes(
      "From: a@example.test\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"q\"\r\n\r\n--q\r\n"
      "Content-Type: text/plain\r\n\r\nx\r\n--q\r\nContent-Type: application/ms-tnef; name=\"winmail.dat\"\r\n"
      "Content-Disposition: attachment; filename=\"winmail.dat\"\r\n\r\nTNEF\r\n--q--\r\n");
  // The message was loaded behind the window's back, so the list and its captions have to be
  // refreshed by hand.
  form->RefreshAttachmentList();
  // A winmail.dat part is counted in both captions but gets no row of its own, so the number in
  // the tab can be larger than the number of rows.
  EXPECT_EQ(form->vstAttachments->RootNodeCount(), 0u);
  EXPECT_EQ(U8(form->sbLabel3->Caption()), "1 Attachment");
  EXPECT_EQ(U8(form->RecordTabs->AdvTabs()->Items(1)->Caption()), "&Attachments (1)");
  // Loading replaces the earlier message and its parts, so the counts below belong to this one
  // alone.
  form->MailMessage->LoadFromBytes(
      "From: a@example.test\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"q\"\r\n\r\n--q\r\n"
      "Content-Type: text/plain\r\n\r\nx\r\n--q\r\nContent-Type: text/calendar; name=\"m.ics\"\r\n"
      "Content-Disposition: attachment; filename=\"m.ics\"\r\n\r\nBEGIN\r\n--q\r\n"
      "Content-Type: application/octet-stream\r\nContent-Disposition: attachment\r\n\r\nraw\r\n--q--\r\n");
  form->RefreshAttachmentList();
  ASSERT_EQ(form->AttachmentRows.size(), 2u);
  EXPECT_EQ(U8(form->AttachmentRows[0].Name), "m.ics");
  EXPECT_EQ(form->AttachmentRows[0].Kind, 7);
  // A part without a file name is named after its place in the message. The text part is the
  // first, the calendar the second and this one the third, hence "Attachment 3" although it stands
  // in the second row.
  EXPECT_EQ(U8(form->AttachmentRows[1].Name), "Attachment 3");
  EXPECT_EQ(U8(form->sbLabel3->Caption()), "2 Attachments");
  EXPECT_EQ(U8(form->vstAttachments->Text(form->vstAttachments->GetFirst(), 0)), "1");
  EXPECT_EQ(U8(form->vstAttachments->Text(form->vstAttachments->GetFirst(), 3)), "text/calendar");
  // Removing all (asked, bound to "ConfirmDeleteItem"): text parts stay.
  Dialogs().Answers = {mrFirstButton};
  // The answer queued above is used up by the question that this command asks.
  form->actRemoveAllAttachmentsExecute();
  ASSERT_EQ(Dialogs().Questions.size(), 1u);
  EXPECT_EQ(U8(Dialogs().Questions[0].Text), "Are you sure you want to remove ALL attachments from the message?");
  EXPECT_EQ(U8(Dialogs().Questions[0].Buttons[0]), "&Delete All Attachments");
  // Removing everything from the list must not empty the message: the text part holds the body and
  // stays.
  EXPECT_EQ(form->MailMessage->MessageParts.TextPartCount(), 1);
  EXPECT_EQ(U8(form->sbLabel3->Caption()), "No Attachments");
  EXPECT_EQ(U8(form->RecordTabs->AdvTabs()->Items(1)->Caption()), "&Attachments");
  EXPECT_TRUE(form->IsModified());
  delete form;
}

TEST_F(MailMsgReplies, AddRemoveSaveDropAndPreview) {
  const fs::path files = Base() / "attach";
  TBitmap bitmap;
  // The width of 24 serves as a mark. The preview checks below recognise the picture by it.
  bitmap.SetSize(24, 16);
  TPngImage png;
  png.Assign(&bitmap);
  fs::create_directories(files);
  png.SaveToFile((files / "pic.png").string());
  // The length is given because the bytes hold zeros, at which a plain literal would end. The save
  // check further down compares the whole content.
  WriteFile(files / "data.zip", std::string("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22));
  WriteFile(files / "note.txt", "note");
  TMailMsgForm* form = new TMailMsgForm(Application);
  form->Show();
  // The add dialog.
  Dialogs().OpenFileAnswer = W((files / "pic.png").string());
  form->UpdateMsgActions();
  ASSERT_TRUE(form->actAddAttachment->Enabled());
  form->actAddAttachment->Execute();
  ASSERT_FALSE(Dialogs().OpenDialogs.empty());
  EXPECT_EQ(U8(Dialogs().OpenDialogs.back().Title), "Vellumix  - Mail Message Add File as Attachment");
  EXPECT_EQ(U8(Dialogs().OpenDialogs.back().Filter),
            "All files (*.*)|*.*|EXE files (*.exe)|*.exe|ZIP files (*.zip)|*.zip|Text files (*.txt)|*.txt");
  // A picture just added is previewed at once, without its row being selected first.
  EXPECT_EQ(form->AttachmentImg->Picture()->Width(), 24);
  EXPECT_FALSE(form->Panel_NoneImage->Visible());
  // A file that is not there is reported.
  Dialogs().OpenFileAnswer = W((files / "missing.bin").string());
  // The failed add reports the full path and adds no row. The count of three rows after the drop
  // below confirms that.
  form->actAddAttachment->Execute();
  ASSERT_EQ(Dialogs().Messages.size(), 1u);
  EXPECT_EQ(U8(Dialogs().Messages[0].second),
            (files / "missing.bin").string() + "\r\n\r\nThis file could not be added as an attachment.");
  Dialogs().OpenFileAnswer.reset();
  // Dropped files: a path of 250 characters is ignored.
  std::string longName = (files / "").string();
  longName += std::string(250 - longName.size() - 4, 'n') + ".txt";
  ASSERT_EQ(longName.size(), 250u);
  // The long file really exists, so its length is the one reason left for it to be passed over.
  WriteFile(longName, "long");
  // The ignored path stands between two usable ones, which shows that it does not stop the rest of
  // the drop. With the picture added before, three rows result.
  form->DropFileTarget1Drop({W((files / "data.zip").string()), W(longName), W((files / "note.txt").string())});
  ASSERT_EQ(form->AttachmentRows.size(), 3u);
  EXPECT_EQ(U8(form->AttachmentRows[1].Name), "data.zip");
  EXPECT_EQ(U8(form->AttachmentRows[2].Name), "note.txt");
  // A picture row previews; a zip after it keeps the preview, a text hides it.
  auto select = [&](Integer Row) {
    // The node is reached by stepping from the first row, so Row counts from 0 and has to be
    // smaller than the number of rows. The change handler is called directly, which brings the
    // preview up to date before the next check.
    TVirtualNode* node = form->vstAttachments->GetFirst();
    for (Integer i = 0; i < Row; ++i) node = form->vstAttachments->GetNext(node);
    form->vstAttachments->SetFocusedNode(node);
    form->vstAttachments->SetSelected(node, true);
    form->vstAttachmentsChange();
  };
  // The preview is emptied first. The width of 24 found afterwards then comes from the attachment
  // and is not left over from adding the file.
  form->AttachmentImg->Picture()->SetGraphic(nullptr);
  select(0);
  EXPECT_EQ(form->AttachmentImg->Picture()->Width(), 24);
  EXPECT_FALSE(form->Panel_NoneImage->Visible());
  EXPECT_FALSE(fs::exists(Base() / "downloadcache" / "pic.png")) << "never written under its own name";
  // The row changes but the preview does not: the zip leaves the earlier picture in place, while
  // the text file in the next step brings the empty panel back.
  select(1);
  EXPECT_EQ(form->AttachmentImg->Picture()->Width(), 24);
  EXPECT_FALSE(form->Panel_NoneImage->Visible());
  select(2);
  EXPECT_TRUE(form->Panel_NoneImage->Visible());
  // Saving the zip gives the same bytes.
  select(1);
  Dialogs().SaveAnswer = W((files / "saved.zip").string());
  form->actSaveAttachmentExecute();
  ASSERT_FALSE(Dialogs().SaveDialogs.empty());
  EXPECT_EQ(U8(Dialogs().SaveDialogs.back().Title), "Vellumix  - Save Message Attachment");
  EXPECT_EQ(U8(Dialogs().SaveDialogs.back().Filter), "All files (*.*)|*.*");
  EXPECT_EQ(ReadFile(files / "saved.zip"), ReadFile(files / "data.zip"));
  Dialogs().SaveAnswer.reset();
  // Removing one: asked with the clean name; "Don't show this again."
  // switches the question off for the next one.
  Dialogs().Answers = {mrSecondButton, mrFirstButton};
  // The second button declines, so all three rows stay and the question is counted once.
  form->actRemoveAttachmentExecute();
  EXPECT_EQ(form->AttachmentRows.size(), 3u);
  ASSERT_EQ(Dialogs().Questions.size(), 1u);
  EXPECT_EQ(U8(Dialogs().Questions[0].Text),
            "data.zip\r\n\r\nAre you sure you want to remove this attachment from the message?");
  EXPECT_EQ(U8(Dialogs().Questions[0].Buttons[0]), "&Delete Attachment");
  Dialogs().TickDontShowAgain = true;
  // This uses the second queued answer, now with the box ticked. The zip goes and the setting
  // behind the question is switched off.
  form->actRemoveAttachmentExecute();
  EXPECT_EQ(form->AttachmentRows.size(), 2u);
  EXPECT_FALSE(Dm().Settings.ConfirmDeleteItem);
  // The picture and the note are left. Row 0 is the picture, and with no answers queued its
  // removal has to go through without a question.
  select(0);
  form->actRemoveAttachmentExecute();
  EXPECT_EQ(form->AttachmentRows.size(), 1u);
  EXPECT_EQ(Dialogs().Questions.size(), 2u) << "asked no more";
  form->RecordTabs->SetTabIndex(1);
  form->RecordTabsChange();
  form->SetBounds(0, 0, 760, 560);
  ASSERT_TRUE(VclTest::GrabPng(form, Shot("MailMsg_attachments.png")));
  delete form;
}

TEST_F(MailMsgReplies, DeleteJunkAndMoveFollowTheCounts) {
  const Integer inbox = Dm().GetTopFolderId(MailInboxFolderType);
  // The folder ids are looked up because they depend on the database. The test that they are above
  // zero keeps the SQL below from counting in a folder that is not there.
  const Integer deleted = MailMsgFixedFolder(1350), junk = MailMsgFixedFolder(MailJunkFolderType);
  ASSERT_GT(deleted, 0);
  ASSERT_GT(junk, 0);
  // The read count is kept in one column for each group. Group 0 has numofread_user1, the column
  // that matches bit 0 of HasReadMU.
  auto readCount = [&](Integer Folder) {
    return Mail->Number(u"SELECT numofread_user1 AS N FROM Folders WHERE id = " + W(std::to_string(Folder)) + u";");
  };
  auto folderOf = [&](Integer Id) {
    return Mail->Number(u"SELECT FolderId AS N FROM EmailList WHERE id = " + W(std::to_string(Id)) + u";");
  };
  // A read message (bit 0: the administrator's group 0) to Deleted.
  const Integer read = StoreInbox(Raw("Read one", "\r\nx\r\n"));
  // The bit is set by hand before the window opens. The stored row is what decides later whether
  // the read counts move along with the message.
  Exec("UPDATE EmailList SET HasReadMU = 1 WHERE id = " + std::to_string(read) + ";");
  // The values before the move are noted because other cases have put messages into the same
  // folders. The checks look at the difference of one.
  const Integer items0 = Mail->NumOfItems(inbox), itemsDeleted0 = Mail->NumOfItems(deleted);
  const Integer read0 = readCount(inbox), readDeleted0 = readCount(deleted);
  TMailMsgForm* view = View(read);
  view->UpdateMsgActions();
  ASSERT_TRUE(view->actDeleteMessage->Enabled());
  bool freed = false;
  // The window is gone once the command has finished, so its end is caught through this event and
  // the pointer must not be used afterwards.
  view->OnDestroy = [&](TObject*) { freed = true; };
  Dialogs().Answers = {mrFirstButton};
  view->actDeleteMessage->Execute();
  // The window closes by way of a posted message, so the flag is set only after the queue has run.
  VclTest::RunPostedMessages();
  EXPECT_TRUE(freed) << "Delete Message closes the window";
  ASSERT_EQ(Dialogs().Questions.size(), 1u);
  EXPECT_EQ(U8(Dialogs().Questions[0].Text), "Are you sure you want to move this message to the deleted folder?");
  EXPECT_EQ(U8(Dialogs().Questions[0].Buttons[0]), "&Move to Deleted");
  EXPECT_EQ(folderOf(read), deleted);
  EXPECT_EQ(Mail->NumOfItems(inbox), items0 - 1);
  EXPECT_EQ(Mail->NumOfItems(deleted), itemsDeleted0 + 1);
  EXPECT_EQ(readCount(inbox), read0 - 1);
  EXPECT_EQ(readCount(deleted), readDeleted0 + 1);
  // An unread message to Junk, with the question switched off: at once,
  // only the item counts change.
  const Integer unread = StoreInbox(Raw("Unread one", "\r\nx\r\n"));
  Exec("UPDATE EmailList SET HasReadMU = 0 WHERE id = " + std::to_string(unread) + ";");
  // With the setting off the move must not ask. The number of questions staying at one, from the
  // deletion above, shows that.
  Dm().Settings.ConfirmMoveItem = false;
  const Integer read1 = readCount(inbox), readJunk1 = readCount(junk), junk1 = Mail->NumOfItems(junk);
  view = View(unread);
  view->actMoveToJunkExecute();
  VclTest::RunPostedMessages();
  EXPECT_EQ(Dialogs().Questions.size(), 1u);
  EXPECT_EQ(folderOf(unread), junk);
  EXPECT_EQ(Mail->NumOfItems(junk), junk1 + 1);
  // Both read counts stay as they were, since the message was unread. Changing them would make the
  // folders' unread numbers drift away from their contents.
  EXPECT_EQ(readCount(inbox), read1);
  EXPECT_EQ(readCount(junk), readJunk1);
  // "Move" keeps the window open.
  const Integer stay = StoreInbox(Raw("Stays", "\r\nx\r\n"));
  view = View(stay);
  freed = false;
  view->OnDestroy = [&](TObject*) { freed = true; };
  // The second argument false keeps the window open after the move. This is the difference from
  // the two commands above, which close it.
  view->MoveToFolder(inbox == junk ? deleted : junk, false);
  VclTest::RunPostedMessages();
  EXPECT_FALSE(freed);
  EXPECT_EQ(folderOf(stay), junk);
  // The window that stays open has to know its new folder. The state of its move commands and the
  // folder counts of a further move depend on it.
  EXPECT_EQ(view->MessageFolderId, junk);
  view->UpdateMsgActions();
  EXPECT_FALSE(view->actMoveToJunk->Enabled()) << "already in Junk";
  EXPECT_TRUE(view->actDeleteMessage->Enabled());
  // The window outlives this test's locals (the fixture closes it).
  view->OnDestroy = nullptr;
}

TEST_F(MailMsgReplies, ImportKeepsTheFieldsAndReportsDamagedFiles) {
  const fs::path files = Base() / "import";
  // The file has a subject and sender unlike the window's, two headers of its own, a text body and
  // one attachment, so each part of the import can be told apart in the result.
  WriteFile(files / "good.eml",
            "From: other@example.test\r\nSubject: Imported\r\nX-Mailer: Test mailer 1.0\r\nX-Spam-Score: 0.1\r\n"
            "MIME-Version: 1.0\r\n"
            "Content-Type: multipart/mixed; boundary=\"z\"\r\n\r\n--z\r\nContent-Type: text/plain\r\n\r\n"
            "Imported body\r\n--z\r\nContent-Type: text/plain; name=\"n.txt\"\r\nContent-Disposition: attachment; "
            "filename=\"n.txt\"\r\n\r\nn\r\n--z--\r\n");
  WriteFile(files / "bad.eml", std::string("\x89PNG\0\0\0binary", 14));
  TMailMsgForm* form = new TMailMsgForm(Application);
  form->Show();
  // The fields are filled before the import, to show that what the user has typed is kept.
  form->SetFields(u"me@example.test", u"you@example.test", u"Mine", u"", u"");
  form->UpdateMsgActions();
  ASSERT_TRUE(form->actImportFrom->Enabled());
  Dialogs().OpenFileAnswer = W((files / "good.eml").string());
  form->actImportFrom->Execute();
  EXPECT_EQ(U8(Dialogs().OpenDialogs.back().Title), "Vellumix  - Mail Message Import File");
  EXPECT_EQ(U8(Dialogs().OpenDialogs.back().Filter), "Mail message files (*.eml)|*.eml");
  // The imported subject "Imported" is not taken over. The body, the attachment and the extra
  // headers are.
  EXPECT_EQ(U8(form->edSubject->Text()), "Mine");
  EXPECT_EQ(U8(form->edTo->Text()), "you@example.test");
  EXPECT_NE(BodyText(form).find("Imported body"), std::string::npos) << BodyText(form);
  EXPECT_EQ(U8(form->sbLabel3->Caption()), "1 Attachment");
  EXPECT_TRUE(form->IsModified());
  // Two headers are counted, X-Mailer and X-Spam-Score. The address, subject and MIME lines of the
  // file do not belong to the advanced ones.
  EXPECT_EQ(U8(form->RecordTabs->AdvTabs()->Items(2)->Caption()), "A&dvanced Headers (2)");
  form->RecordTabs->SetTabIndex(2);
  form->RecordTabsChange();
  form->SetBounds(0, 0, 760, 560);
  ASSERT_TRUE(VclTest::GrabPng(form, Shot("MailMsg_headers.png")));
  Dialogs().OpenFileAnswer = W((files / "bad.eml").string());
  // The damaged file is reported by its bare name, unlike a failed attachment, which is reported
  // with its full path. Nothing of the message is replaced before the file has been recognised.
  form->actImportFrom->Execute();
  ASSERT_EQ(Dialogs().Messages.size(), 1u);
  EXPECT_EQ(U8(Dialogs().Messages[0].second), "bad.eml\r\n\r\nThis file could not be recognized as a valid EML file.");
  EXPECT_EQ(U8(form->sbLabel3->Caption()), "1 Attachment") << "the window keeps what it had";
  Dialogs().OpenFileAnswer.reset();
  delete form;
}

// A reply with an attachment, saved as a draft through the window's
// commands; after the database is closed and opened again the draft opens
// with its attachment.
TEST_F(MailMsgReplies, EndToEndReplyWithAttachmentSavedAsDraftAndReopened) {
  const Integer id = StoreInbox(Raw("Quarterly", "\r\nNumbers inside\r\n"));
  TMailMsgForm* view = View(id);
  view->actReplyToSender->Execute();
  TMailMsgForm* reply = Newest();
  ASSERT_NE(reply, view);
  reply->rve->SetFocus();
  // The text is typed through the editor like a user's keys, so the draft holds real edits along
  // with the inserted header and the quoted text.
  VclTest::TypeText(reply->rve, u"Thanks, see attached. ");
  WriteFile(Base() / "e2e" / "figures.csv", "a,b\r\n1,2\r\n");
  Dialogs().OpenFileAnswer = W((Base() / "e2e" / "figures.csv").string());
  reply->actAddAttachment->Execute();
  Dialogs().OpenFileAnswer.reset();
  EXPECT_EQ(U8(reply->sbLabel3->Caption()), "1 Attachment");
  reply->RecordTabs->SetTabIndex(0);
  reply->RecordTabsChange();
  reply->SetBounds(0, 0, 760, 560);
  ASSERT_TRUE(VclTest::GrabPng(reply, Shot("MailMsg_reply.png")));
  reply->UpdateMsgActions();
  ASSERT_TRUE(reply->actSaveToDrafts->Enabled());
  reply->actSaveToDrafts->Execute();
  VclTest::RunPostedMessages();
  // The draft gets an id of its own. The reply window's MessageId names the source message, so the
  // new id is taken from the data module.
  const Integer draft = Dm().LastStoredMailId;
  ASSERT_GT(draft, 0);
  // Closed and opened again.
  const WideString file = W((Base() / "mail.vxm").string());
  // The tables are closed before the connection is dropped, since they read through it. The data
  // module stays the same object and connects to the same file again, so what follows comes from
  // the disk.
  for (const auto& table : Dm().Tables()) table->SetActive(false);
  Dm().VxOrg().SetConnected(false);
  Mail->Under.ConnectWithoutActivation(file);
  EXPECT_EQ(Mail->Number(u"SELECT FolderId AS N FROM EmailList WHERE id = " + W(std::to_string(draft)) + u";"),
            Dm().GetTopFolderId(1320));
  ASSERT_EQ(Dm().EditDraftMessage(draft), 1);
  TMailMsgForm* opened = Newest();
  EXPECT_EQ(U8(opened->Caption()), "Vellumix - Edit Draft Mail Message");
  EXPECT_EQ(U8(opened->edSubject->Text()), "Re: Quarterly");
  ASSERT_EQ(opened->AttachmentRows.size(), 1u);
  EXPECT_EQ(U8(opened->AttachmentRows[0].Name), "figures.csv");
  // The row holds the number of its part among the attachments. The content is reached through
  // that number and not through the row's own position.
  auto* part = opened->MailMessage->MessageParts.AttachmentPart(opened->AttachmentRows[0].Part);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->ContentBytes(), "a,b\r\n1,2\r\n");
  EXPECT_NE(BodyText(opened).find("Thanks, see attached."), std::string::npos) << BodyText(opened);
  // The header was filled in when the reply was made and is stored as ordinary text, so opening
  // the draft again does not run the template.
  EXPECT_NE(BodyText(opened).find("ann@example.test wrote:"), std::string::npos) << BodyText(opened);
}

TEST_F(MailMsgReplies, ShippedRichSeedsStartRichMessagesAndHeaders) {
  const fs::path seeds = std::getenv("VX_MAIL_SEEDS");
  // The plain seeds say something else, so that the text shows which seed
  // was read.
  for (const char* plain : {"defaults.nmtt", "defaults.mrht"}) WriteFile(SystemFolder() / plain, "Plain seed words");
  // The rich seeds lie beside the plain ones, and the format is rich as set in SetUp. The rich
  // seed therefore has to be chosen for both the new message and the reply header.
  for (const char* rich : {"defaults.nmtr", "defaults.mrhr"})
    fs::copy_file(seeds / rich, SystemFolder() / rich, fs::copy_options::overwrite_existing);
  Dm().actAddMailExecute(nullptr);
  TMailMsgForm* message = Newest();
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(BodyText(message).rfind("Dear NAME,\r\n\r\n\r\n\r\nWith kindest regards,\r\nYour Name", 0), 0u)
      << BodyText(message);
  // The seed is copied byte for byte into the defaults folder, where the user can change it and
  // where later messages look first.
  EXPECT_EQ(ReadFile(DefaultsFolder() / "NewMailTemplateRich.jtl"), ReadFile(seeds / "defaults.nmtr"));
  EXPECT_FALSE(message->IsModified());
  const Integer id = StoreInbox(Raw("Seeded", "\r\nOriginal words\r\n"));
  TMailMsgForm* reply = View(id)->actReplyToSenderExecute();
  ASSERT_NE(reply, nullptr);
  const std::string line(60, '-');
  const std::string text = BodyText(reply);
  EXPECT_EQ(text.rfind(line + "\r\nOn 2:07:09 PM, Tuesday, March 05, 2024, ann@example.test wrote:\r\n" + line, 0), 0u)
      << text;
  // The plain words would appear if the rich seed had been passed over. The check after this one
  // looks for the opening mark of a placeholder, which would remain if a field in the rich text
  // had not been replaced.
  EXPECT_EQ(text.find("Plain seed words"), std::string::npos) << text;
  EXPECT_EQ(text.find("|~"), std::string::npos) << text;
}

TEST_F(MailMsgReplies, TemplatePreviewLookCopyCommandsAndMenu) {
  // The settings are shared by the whole suite. This copy is where the four font settings changed
  // here are restored from at the end of the case.
  const TAppSettings kept = Dm().Settings;
  Dm().Settings.DefMessagesPreviewFontName = u"DejaVu Serif";
  Dm().Settings.DefMessagesPreviewFontSize = 13;
  Dm().Settings.DefMessagesMessageFontName = u"DejaVu Sans";
  Dm().Settings.DefMessagesMessageFontSize = 10;
  const Integer drafts = Dm().GetTopFolderId(1320);
  TIdMessage draft;
  draft.From.Address = u"me@example.test";
  draft.Subject = u"Html draft";
  draft.ContentType = "text/html";
  // The body starts with two header lines as if they were text. The preview has to drop them,
  // which the checks on the preview text confirm.
  draft.Body.Add("Content-Type: text/html; charset=\"us-ascii\"");
  draft.Body.Add("Content-Transfer-Encoding: 8bit");
  draft.Body.Add("<html><body><p>First words</p><p>Second words</p>"
                 "<p><img src=\"cid:nowhere@example.test\" width=\"40\" height=\"30\"></p></body></html>");
  ASSERT_TRUE(Dm().StoreComposedMessage(drafts, -1, false, 0, draft, 1));
  Dm().actAddMailExecute(nullptr);
  TMailMsgForm* form = Newest();
  ASSERT_NE(form, nullptr);
  form->SetBounds(0, 0, 900, 720);
  if (!form->ShowTemplates) form->actShowTemplatesExecute();
  // The tree is read from the database again, so the draft stored above is among its rows whether
  // or not the panel was already open.
  form->LoadTemplatesTree();
  TVirtualNode* root = form->vst->GetFirst();
  ASSERT_NE(root, nullptr);
  form->vst->SetExpanded(root, true);
  TVirtualNode* row = nullptr;
  // Other cases may have stored drafts in the same folder, so the row is found by its subject and
  // not by its position.
  for (Cardinal i = 0; i < root->ChildCount(); ++i)
    if (U8(form->vst->Text(root->Child(i), 0)) == "Html draft") row = root->Child(i);
  ASSERT_NE(row, nullptr);
  form->vst->SetFocusedNode(row);
  form->vstChange();
  // The preview's own font; the body keeps the message font.
  EXPECT_EQ(U8(form->rvsMail.TextStyles[0].FontName), "DejaVu Serif");
  EXPECT_EQ(form->rvsMail.TextStyles[0].Size, 13);
  EXPECT_EQ(U8(form->rvs.TextStyles[0].FontName), "DejaVu Sans");
  const std::string preview = U8(form->rvMail->GetPlainText());
  EXPECT_NE(preview.find("First words"), std::string::npos) << preview;
  EXPECT_EQ(preview.find("Content-Transfer-Encoding"), std::string::npos) << preview;
  EXPECT_EQ(preview.find("us-ascii"), std::string::npos) << preview;
  // A missing picture keeps its place as a box of the asked size.
  const TGraphic* box = nullptr;
  // The item is searched for by its graphic, since its position depends on how the HTML was split
  // up. The picture's source names no part of the message, yet the box keeps the width and height
  // given in the tag, so the text around it does not move.
  for (Integer i = 0; i < form->rvMail->RVData().ItemCount(); ++i)
    if (form->rvMail->RVData().GetItem(i).Graphic != nullptr) box = form->rvMail->RVData().GetItem(i).Graphic.get();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Width(), 40);
  EXPECT_EQ(box->Height(), 30);

  // The menu of the tree and the preview.
  EXPECT_EQ(form->vst->PopupMenu(), form->pmTemplates);
  EXPECT_EQ(form->rvMail->PopupMenu(), form->pmTemplates);
  std::vector<std::string> captions;
  // Entries without an action, such as separators, are passed over, so the list below holds the
  // commands in their order alone.
  for (Integer i = 0; i < form->pmTemplates->Items()->Count(); ++i)
    if (TBasicAction* action = form->pmTemplates->Items()->Items(i)->Action())
      captions.push_back(U8(static_cast<TAction*>(action)->Caption()));
  EXPECT_EQ(captions, (std::vector<std::string>{"Insert Template Content", "Insert Selected Text",
                                                "Replace Whole Message with Template Content", "Select All",
                                                "Select All and Copy", "Copy Template Text", "Open/Edit Template",
                                                "Locate Template"}));

  // Nothing selected: the selection commands wait.
  form->rvMail->Deselect();
  // The enabled state is worked out again after the selection was cleared. The two commands that
  // need a selection are off, while the one that makes its own selection stays on.
  form->UpdateMsgActions();
  EXPECT_FALSE(form->actCopyTemplateText->Enabled());
  EXPECT_FALSE(form->actInsertSelectedText->Enabled());
  EXPECT_TRUE(form->actSelectAllandCopy->Enabled());
  // A known text goes to the clipboard first, so the words found later must have been put there by
  // the command.
  Clipboard()->SetAsText(u"before");
  form->actSelectAllandCopy->Execute();
  EXPECT_TRUE(form->rvMail->SelectionExists());
  const std::string all = U8(Clipboard()->AsText());
  EXPECT_NE(all.find("First words"), std::string::npos) << all;
  EXPECT_NE(all.find("Second words"), std::string::npos) << all;

  // A selection of the first paragraph alone: copied, then inserted at the
  // body's caret.
  Integer first = -1;
  for (Integer i = 0; i < form->rvMail->RVData().ItemCount(); ++i)
    if (U8(form->rvMail->RVData().GetItemTextW(i)) == "First words") first = i;
  ASSERT_GE(first, 0);
  // The offsets count from 1 and the end stands behind the last selected character. From 1 to 6
  // are the five letters of "First".
  form->rvMail->SetSelectionBounds(first, 1, first, 6);
  form->UpdateMsgActions();
  ASSERT_TRUE(form->actCopyTemplateText->Enabled());
  ASSERT_TRUE(form->actInsertSelectedText->Enabled());
  form->actCopyTemplateText->Execute();
  EXPECT_EQ(U8(Clipboard()->AsText()), "First");
  // The flag is cleared so that the insertion alone can set it again.
  form->SetIsModified(false);
  form->rve->HandleNeeded();
  form->rve->CaretToStart();
  form->actInsertSelectedText->Execute();
  // The inserted word joins the first line directly, without a line break between them, and
  // nothing else of the template comes along.
  EXPECT_EQ(BodyText(form).rfind("FirstDear NAME,", 0), 0u) << BodyText(form);
  EXPECT_TRUE(form->IsModified());
  EXPECT_EQ(BodyText(form).find("Second words"), std::string::npos) << BodyText(form);
  // The panel's state is written back as closed, because windows opened by other cases read it
  // when they start.
  form->ShowTemplates = false;
  form->SaveSettings();
  Dm().Settings.DefMessagesPreviewFontName = kept.DefMessagesPreviewFontName;
  Dm().Settings.DefMessagesPreviewFontSize = kept.DefMessagesPreviewFontSize;
  Dm().Settings.DefMessagesMessageFontName = kept.DefMessagesMessageFontName;
  Dm().Settings.DefMessagesMessageFontSize = kept.DefMessagesMessageFontSize;
}

// The browser windows as the link opening sees them: none open, and a new
// one that notes what it is sent.
class TNotingBrowser : public TSectionBrowser {
public:
  // AddTab and Navigate write to the same list. A case can check which address was opened without
  // depending on the way the link opening chose.
  std::vector<std::string> Opened;
  // No tab is ever found, so the caller cannot bring an existing page forward and has to open the
  // address.
  bool FindTab(Integer, bool) override { return false; }
  void ShowInFront() override {}
  void AddTab(const WideString& URL, bool) override { Opened.push_back(U8(URL)); }
  void Navigate(const WideString& URL) override { Opened.push_back(U8(URL)); }
  void CloseSectionTab(Integer) override {}
};
class TNotingBrowsers : public TSectionBrowsers {
public:
  TNotingBrowser Browser;
  // With no window open the caller must ask for a new one. NewWindow returns the member above,
  // which this object owns, so the result must not be deleted.
  std::vector<TSectionBrowser*> Windows() override { return {}; }
  TSectionBrowser* NewWindow() override { return &Browser; }
};

TEST_F(MailMsgReplies, PlainEditorLinksGoToTheDispatcherThenTheBrowser) {
  Dm().Settings.MailMessageFormat_Plain = true;
  Dm().actAddMailExecute(nullptr);
  TMailMsgForm* form = Newest();
  ASSERT_NE(form, nullptr);
  TLoggedLinkServices links;
  TNotingBrowsers browsers;
  // Both services are locals of this case. The data module keeps bare pointers to them, which are
  // cleared at the end before the objects go.
  Dm().LinkServices = &links;
  Dm().Browsers = &browsers;
  const std::string text = "Item messages://7/42 and page http://example.test/p here";
  form->plaintexteditor->SetText(W(text));
  // The caret is placed first, without a selection, because the link is looked up at the caret.
  // The mouse coordinates are passed as 0 and play no part. The control key is what turns the
  // click into opening the link.
  auto click = [&](std::string::size_type At, TShiftState Shift) {
    form->plaintexteditor->SetSelStart(static_cast<Integer>(At));
    form->plaintexteditor->SetSelLength(0);
    form->plaintexteditor->OnMouseUp(form->plaintexteditor, mbLeft, Shift, 0, 0);
  };
  // A plain click only places the caret.
  click(text.find("messages://") + 3, {});
  EXPECT_TRUE(links.Log.empty());
  // An item link: the dispatcher handles it, the browser is not asked.
  click(text.find("messages://") + 3, {ssCtrl});
  EXPECT_FALSE(links.Log.empty());
  EXPECT_TRUE(browsers.Browser.Opened.empty());
  // A web page: the dispatcher does not take it, a browser window does.
  links.Log.clear();
  click(text.find("example.test/p"), {ssCtrl});
  EXPECT_EQ(browsers.Browser.Opened, std::vector<std::string>{"http://example.test/p"});
  // A word that is no link does nothing.
  click(text.find("here") + 1, {ssCtrl});
  // The count stays at one, the page from the click before, so a word that is no link reaches
  // neither a new tab nor the current one.
  EXPECT_EQ(browsers.Browser.Opened.size(), 1u);
  Dm().LinkServices = nullptr;
  Dm().Browsers = nullptr;
}

TEST_F(MailMsgReplies, PrintingTheBodyInBothFormatsAndWithoutAPrinter) {
  RegisterPrintPreview();
  // In the suite's own folder: suites run side by side.
  const std::string pdf = (Base() / "mailmsgprint.pdf").string();
  VclTest::InstallPdfPrinter(pdf);
  // The old file is removed first, so the text returned belongs to this print. The dialog's answer
  // is set up before the command runs, since the command waits for the dialog. A file without
  // pages gives an empty string, which fails the searches that follow.
  auto print = [&](TMailMsgForm* Form) {
    fs::remove(pdf);
    VclTest::AnswerPrintDialog([](VclTest::TPrintDialogView& D) { D.Accept(); });
    Form->UpdateMsgActions();
    EXPECT_TRUE(Form->actPrintMessage->Enabled());
    EXPECT_TRUE(Form->actPrintMessage->Visible());
    Form->actPrintMessage->Execute();
    // The flag must be off again once the command returns, or the data module would still count as
    // printing for whatever comes next.
    EXPECT_FALSE(Dm().Printing);
    return pdfpeer::Pages(pdf) > 0 ? pdfpeer::Text(pdf, 1, pdfpeer::Pages(pdf)) : std::string();
  };
  Dm().actAddMailExecute(nullptr);
  TMailMsgForm* rich = Newest();
  ASSERT_NE(rich, nullptr);
  rich->rve->HandleNeeded();
  rich->rve->CaretToStart();
  // The words are put in front of the template text. Finding both in the file shows that the
  // edited body was printed as a whole.
  rich->rve->InsertText(u"Quillwort rich words\r\n");
  std::string text = print(rich);
  EXPECT_NE(text.find("Quillwort rich words"), std::string::npos) << text;
  EXPECT_NE(text.find("Dear NAME,"), std::string::npos) << text;
  // Plain format prints what the plain editor holds.
  Dm().Settings.MailMessageFormat_Plain = true;
  Dm().actAddMailExecute(nullptr);
  TMailMsgForm* plain = Newest();
  plain->plaintexteditor->SetText(u"Marshwillow plain words\r\nSecond line");
  text = print(plain);
  EXPECT_NE(text.find("Marshwillow plain words"), std::string::npos) << text;
  EXPECT_NE(text.find("Second line"), std::string::npos) << text;
  // The new message started with the template text, which was then replaced. Its absence shows
  // that the printout follows the editor's present content.
  EXPECT_EQ(text.find("Dear NAME,"), std::string::npos) << text;
  // Without a printer: the data module's error, and nothing printed.
  fs::remove(pdf);
  VclTest::InstallNoPrinter();
  // The preview runner is global, so it is saved and put back right after the command. The test
  // printer is removed before the assertions, which could otherwise leave it in place for later
  // cases.
  const TPrintPreviewRunner saved = PrintPreviewRunner();
  SetPrintPreviewRunner(nullptr);
  Dialogs().Messages.clear();
  plain->actPrintPreviewMessage->Execute();
  SetPrintPreviewRunner(saved);
  VclTest::RemoveTestPrinter();
  ASSERT_EQ(Dialogs().Messages.size(), 1u);
  EXPECT_EQ(U8(Dialogs().Messages[0].second),
            "A default printer must be defined first. Please consult the Windows help on setting up a default "
            "printer.");
  EXPECT_FALSE(fs::exists(pdf));
}

}  // namespace mailreply_test

namespace mailreply_test {

TEST_F(MailMsgReplies, TemplatesPanelListsDraftsBySubjectAndOpensThem) {
  EXPECT_EQ(MailTemplateLink(7, 42), "messages://7/42");
  const Integer drafts = Dm().GetTopFolderId(1320);
  // "Zeta" is stored before "Alpha", so the order expected in the tree cannot come from the order
  // of storing.
  for (const char* subject : {"Zeta draft", "Alpha draft"}) {
    TIdMessage message;
    message.From.Address = u"me@example.test";
    message.Recipients.Add(u"", u"you@example.test");
    message.Subject = W(subject);
    message.Body.Add("Template text");
    ASSERT_TRUE(Dm().StoreComposedMessage(drafts, -1, false, 0, message, 1));
  }
  Dm().actAddMailExecute(nullptr);
  TMailMsgForm* form = Newest();
  ASSERT_NE(form, nullptr);
  EXPECT_FALSE(form->PanelTemplates->Visible()) << "off without the setting";
  form->UpdateMsgActions();
  ASSERT_TRUE(form->actShowTemplates->Enabled());
  form->actShowTemplates->Execute();
  EXPECT_TRUE(form->PanelTemplates->Visible());
  EXPECT_EQ(form->actShowTemplates->ImageIndex(), 146);
  TVirtualNode* root = form->vst->GetFirst();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(U8(form->vst->Text(root, 0)), "Message Drafts");
  std::vector<std::string> rows;
  for (Cardinal i = 0; i < root->ChildCount(); ++i) rows.push_back(U8(form->vst->Text(root->Child(i), 0)));
  ASSERT_GE(rows.size(), 2u);
  EXPECT_LT(std::find(rows.begin(), rows.end(), "Alpha draft"), std::find(rows.begin(), rows.end(), "Zeta draft"));
  form->SetBounds(0, 0, 900, 720);
  // The tree takes the theme's window colour (its rows the theme's text
  // colour): a dark theme left it white with light rows.
  const TColor window = ThemeWindow;
  ThemeWindow = static_cast<TColor>(0x302820);
  // Showing runs again because that is the step in which the window takes over the theme's
  // colours.
  form->MsgFormShow();
  EXPECT_EQ(form->vst->Color(), static_cast<TColor>(0x302820));
  ThemeWindow = window;
  form->MsgFormShow();
  // The first node is fetched again, as the nodes from before need not survive the window being
  // shown anew.
  root = form->vst->GetFirst();
  ASSERT_NE(root, nullptr);
  // The root row is no template; a draft row opens as a draft.
  form->vst->SetFocusedNode(root);
  EXPECT_EQ(form->actEditTemplateExecute(), nullptr);
  TVirtualNode* alpha = nullptr;
  for (Cardinal i = 0; i < root->ChildCount(); ++i)
    if (U8(form->vst->Text(root->Child(i), 0)) == "Alpha draft") alpha = root->Child(i);
  ASSERT_NE(alpha, nullptr);
  // The preview and its fields; inserting keeps the body, replacing takes
  // the draft's addresses and subject too.
  form->vst->SetFocusedNode(alpha);
  // The change step fills the preview and the stored fields. The commands below use what it has
  // left there, so it has to run each time the focused row changes.
  form->vstChange();
  EXPECT_EQ(U8(form->TemplateFields.To), "you@example.test");
  EXPECT_EQ(U8(form->TemplateFields.Subject), "Alpha draft");
  EXPECT_NE(U8(form->rvMail->GetPlainText()).find("Template text"), std::string::npos);
  ASSERT_TRUE(VclTest::GrabPng(form, Shot("MailMsg_templates.png")));
  form->UpdateMsgActions();
  ASSERT_TRUE(form->actApplyTemplate->Enabled());
  // In rich format the template is inserted, so the greeting of the new message stays. The next
  // command takes the place of the whole body, after which the greeting is gone and the text
  // begins with the template.
  form->actApplyTemplate->Execute();
  EXPECT_NE(BodyText(form).find("Template text"), std::string::npos) << BodyText(form);
  EXPECT_NE(BodyText(form).find("Dear NAME,"), std::string::npos) << BodyText(form);
  form->actReplaceMsgWithTemplate->Execute();
  EXPECT_EQ(BodyText(form).find("Dear NAME,"), std::string::npos) << BodyText(form);
  EXPECT_EQ(BodyText(form).rfind("Template text", 0), 0u) << BodyText(form);
  EXPECT_EQ(U8(form->edTo->Text()), "you@example.test");
  EXPECT_EQ(U8(form->edSubject->Text()), "Alpha draft");
  // A folder row previews nothing; replacing then clears the fields.
  form->vst->SetFocusedNode(root);
  form->vstChange();
  EXPECT_EQ(U8(form->rvMail->GetPlainText()), "");
  form->UpdateMsgActions();
  EXPECT_TRUE(form->actReplaceMsgWithTemplate->Enabled());
  // The command stays enabled on a folder row, where the preview and its fields are empty.
  // Replacing with them therefore empties the To and Subject taken from the draft just before.
  form->actReplaceMsgWithTemplate->Execute();
  EXPECT_EQ(U8(form->edTo->Text()), "");
  EXPECT_EQ(U8(form->edSubject->Text()), "");
  form->vst->SetFocusedNode(alpha);
  form->vstChange();
  TMailMsgForm* draft = form->actEditTemplateExecute();
  ASSERT_NE(draft, nullptr);
  EXPECT_EQ(U8(draft->Caption()), "Vellumix - Edit Draft Message");
  EXPECT_EQ(draft->EditorMode, 0);
  // The window works on the stored draft itself: both ids are the same and the folder is that of
  // the drafts.
  EXPECT_EQ(draft->DraftId, draft->MessageId);
  EXPECT_EQ(draft->MessageFolderId, drafts);
  EXPECT_EQ(U8(draft->edTo->Text()), "");
  EXPECT_NE(BodyText(draft).find("Template text"), std::string::npos);
  // In plain format inserting replaces the whole text.
  Dm().Settings.MailMessageFormat_Plain = true;
  Dm().actAddMailExecute(nullptr);
  TMailMsgForm* plain = Newest();
  // This window has a tree of its own, so the draft is looked up again; the node found in the
  // first window does not belong to it.
  plain->vst->SetFocusedNode(plain->vst->GetFirst());
  plain->vst->SetExpanded(plain->vst->GetFirst(), true);
  TVirtualNode* first = plain->vst->GetFirst();
  for (Cardinal i = 0; i < first->ChildCount(); ++i)
    if (U8(plain->vst->Text(first->Child(i), 0)) == "Alpha draft") plain->vst->SetFocusedNode(first->Child(i));
  plain->vstChange();
  plain->actApplyTemplateExecute();
  EXPECT_EQ(BodyText(plain).find("Dear NAME,"), std::string::npos) << BodyText(plain);
  EXPECT_NE(BodyText(plain).find("Template text"), std::string::npos) << BodyText(plain);
  // The state is kept; a viewed message never shows the panel.
  form->SaveSettings();
  // Settings are read by a fresh window, so the value found was written by the first one and not
  // just kept in its memory.
  TMailMsgForm* later = new TMailMsgForm(Application);
  later->LoadSettings();
  EXPECT_TRUE(later->ShowTemplates);
  // The saved setting stays on, but a read-only window has no body to insert into. The panel is
  // hidden although ShowTemplates is true.
  later->SetReadOnly();
  later->Show();
  later->MsgFormShow();
  EXPECT_FALSE(later->PanelTemplates->Visible());
  // The panel is saved as closed again. The setting outlives this case, and the check near its
  // start relies on the panel being off.
  later->ShowTemplates = false;
  later->SaveSettings();
}

}  // namespace mailreply_test
