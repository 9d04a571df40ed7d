// The message editor on a database made from the template: its ways of
// opening, commands and settings, the MIME message it builds (read back by
// Python's email package), the send checks and account choice, drafts and
// the outbox, the address helpers, the loading of stored bodies, pictures
// of the window, and a message composed through the controls, sent through
// Exim, found in Sent and opened again after the database was reopened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "MailTestSupport.h"
#include "NetTestSupport.h"
#include "controls/PlixControls.h"
#include "controls/PlixWrappers.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/MailData.h"
#include "datamodule/ReminderTimer.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/Charsets.h"
#include "platform/mime/IdMessage.h"
#include "platform/richview/RVData.h"
#include "platform/richview/RVEdit.h"
#include "platform/richview/RVItem.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Jpeg.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "sections/mail/MailImageCache.h"
#include "sections/mail/MailThreads.h"
#include "sections/mail/uMailMsgForm.h"
#include "shell/ShellCommandWindows.h"
#include "tests/support/CaptionFit.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestFolder.h"

namespace mailmsg_test {

namespace fs = std::filesystem;

// Controls, captions and dialog texts are WideString, while the outline, the SQL and the failure
// messages are UTF-8 std::string. Utf8 and Wide convert between the two, so searches such as rfind
// and stream output work on bytes.
std::string Utf8(const WideString& Text) { return UTF8Encode(Text); }
WideString Wide(const std::string& Text) { return UTF8Decode(Text); }

// VX_SCREENSHOTS names the folder for pictures; without it they go to mail-screenshots under the
// system's temporary folder. The folder is created on each call, but the file is not: the caller
// writes it. The folder outlives a run, so a picture from an earlier run can still be there.
std::string MsgShot(const std::string& Name) {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const fs::path out = dir != nullptr ? fs::path(dir) : fs::temp_directory_path() / "mail-screenshots";
  fs::create_directories(out);
  return (out / Name).string();
}

// Gives what the command wrote to standard output. The exit status is dropped, so callers that
// want to see errors append 2>&1 and let the compared text differ. The shell splits the command,
// which is why the callers put file names in single quotes. A command that cannot be started gives
// an empty string.
std::string ShellOutput(const std::string& Command) {
  std::string out;
  if (FILE* p = popen(Command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  return out;
}

std::string Hex(const std::string& Bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // The loop variable is unsigned on purpose: as a signed char a byte such as 0xfc would be
  // negative and its shifted value would index before the table. Here 0xfc gives digits[15] and
  // digits[12], so "fc".
  for (unsigned char c : Bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The lines of the outline that start with Prefix.
std::vector<std::string> Lines(const std::string& Outline, const std::string& Prefix) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < Outline.size()) {
    std::size_t end = Outline.find('\n', at);
    // A last line without a line feed ends at the end of the text; the step to end + 1 then goes
    // past the size and stops the loop.
    if (end == std::string::npos) end = Outline.size();
    const std::string line = Outline.substr(at, end - at);
    // rfind with position 0 can match only at the start, so this is a prefix test that does not
    // search the rest of the line.
    if (line.rfind(Prefix, 0) == 0) out.push_back(line);
    at = end + 1;
  }
  return out;
}

// Stands in for the shell that the data module reports to, so the tests run without the program's
// main window. The calls do nothing, except that alert texts are kept as UTF-8 in the order they
// came.
class TQuietShell : public TReminderShell {
public:
  void SetStatusText(const WideString&) override {}
  void ShowAlert(const WideString& Text, Integer) override { Alerts.push_back(Utf8(Text)); }
  void ShowTodayOnHomePage() override {}
  void ReloadCalendarEvents() override {}
  void AddCalendarTasks() override {}
  void AddCalendarContactDates() override {}
  void AddCalendarJournalDates() override {}
  void SetBusyCursor(bool) override {}
  void RefreshCalendarResources() override {}
  std::vector<std::string> Alerts;
};

// Base of the tests here that need a database. The members are initialised before the constructor
// body, so the data module exists when the body registers the window class and connects the
// helpers to it. On the way out the destructor body runs first, while the members are still alive,
// and Mail goes last because it is declared first.
class MailMsgTest : public ::testing::Test {
protected:
  MailMsgTest() {
    VclTest::Begin();
    RegisterMailMessageWindow();
    RegisterMailThreads(Dm());
    // dm is no member of the fixture and outlives it, so it is pointed at this test's data module
    // here and cleared in the destructor; otherwise it would still point at a destroyed module in
    // the next test.
    dm = &Dm();
    Dm().CommandWindows = &Windows;
    Dm().ReminderShell = &Shell;
    // Every test starts from the same settings: no question about the guessed account, no
    // remembered sender, no plain copy beside the HTML. A test that needs one of them turns it on
    // before it opens the window or gives the command.
    Dm().Settings.AlertOnSendDisplayState = 0;
    Dm().Settings.MailMessageFormat_Plain = false;
    Dm().Settings.MailMessageIncludePlainMsg = false;
    Dm().Settings.ConfirmBestGuessAccount = false;
    Dm().Settings.UseLastAddress = false;
  }
  ~MailMsgTest() override {
    // Deleting a form takes it off Screen's list, so the loop runs from the end: the indexes still
    // to be visited stay valid. Windows a test left open, or opened through a command, are freed
    // here while the fixture their handlers refer to still exists.
    for (Integer i = Screen->FormCount() - 1; i >= 0; --i)
      if (auto* form = dynamic_cast<TMailMsgForm*>(Screen->Forms(i))) delete form;
    // Messages still waiting are delivered now, while dm is set and the data module is connected
    // to its helpers. After VclTest::End there would be nothing for them to work with.
    VclTest::RunPostedMessages();
    Dm().CommandWindows = nullptr;
    dm = nullptr;
    VclTest::End();
  }
  Tdm& Dm() { return Mail->Dm; }
  TScriptedDialogs& Dialogs() { return Mail->Under.Dialogs; }
  // A new window, shown, tracked until it is freed.
  TMailMsgForm* NewForm() {
    // Application owns the window, so a test need not free it: the destructor does. A test may
    // also delete it itself, or close it and run the posted messages; after that the pointer must
    // not be used.
    auto* form = new TMailMsgForm(Application);
    Track(form);
    form->Show();
    return form;
  }
  // Sets Freed when the window is destroyed. The flag is one for the whole fixture and is reset
  // here, so it says something about a window only while no other tracked window is destroyed in
  // between. The handler captures the fixture, which is why no tracked window may outlive it.
  void Track(TMailMsgForm* Form) {
    Freed = false;
    // The handler already in place is copied before it is replaced and is called afterwards, so
    // the window's own work at its destruction is kept.
    TNotifyEvent before = Form->OnDestroy;
    Form->OnDestroy = [this, before](TObject* Sender) {
      Freed = true;
      if (before) before(Sender);
    };
  }
  // The newest message window on the screen.
  TMailMsgForm* Newest() {
    // Forms are added at the end of Screen's list, so the first message window from the back is
    // the one opened last. Commands such as actAddMailExecute hand back no window, and this is how
    // a test gets hold of it. Without any open message window the result is null.
    for (Integer i = Screen->FormCount() - 1; i >= 0; --i)
      if (auto* form = dynamic_cast<TMailMsgForm*>(Screen->Forms(i))) return form;
    return nullptr;
  }
  Integer AddAccount(const WideString& Name, const WideString& From, const WideString& Host = u"smtp.example.test",
                     Word Port = 25) {
    // The address and port have to be set before Insert, which writes the record as it is at that
    // moment. Tests that guess an account vary From, and the test of the Send menu also sets the
    // host and port.
    TMailAccItemData a = Mail->Account(Name, 0, Host);
    a.FromAddress = From;
    a.SMTPport = Port;
    return Mail->Insert(a);
  }
  // Reads the message text the way it is stored: the EmailList row with this id names a BodyId,
  // and the EmailBody row with that id holds the bytes in its Body blob. A missing row or blob
  // gives an empty string, not a failure. Locate moves the current row of both tables.
  std::string StoredBody(Integer Id) {
    TPlixDBTable& list = Dm().Table("EmailList");
    TPlixDBTable& bodies = Dm().Table("EmailBody");
    if (!list.Locate("id", Variant(Id), {})) return std::string();
    if (!bodies.Locate("id", Variant(list.GetInteger("BodyId")), {})) return std::string();
    std::string text;
    if (auto blob = bodies.CreateBlobStream("Body", TPlixDBTable::bsRead)) {
      text.resize(static_cast<size_t>(blob->Size()));
      if (!text.empty()) blob->ReadBuffer(text.data(), static_cast<Int64>(text.size()));
    }
    return text;
  }
  // Python's outline of a message text.
  std::string Outline(const std::string& Bytes) {
    // The counter gives each message its own file, m1.eml, m2.eml and so on, so a test that stores
    // several messages leaves all of them in its folder until the folder goes.
    const std::string file = Folder / ("m" + std::to_string(++Files) + ".eml");
    // The stream is a temporary and is closed at the end of this statement, so the file is
    // complete before Python opens it. Binary mode keeps the line ends as they were stored.
    std::ofstream(file, std::ios::binary) << Bytes;
    const char* script = std::getenv("MAIL_OUTLINE_SCRIPT");
    // The ASSERT macros work only in functions that return nothing, so this is an EXPECT followed
    // by an explicit return of an empty outline.
    EXPECT_NE(script, nullptr) << "MAIL_OUTLINE_SCRIPT names the outline script";
    if (script == nullptr) return std::string();
    // Error output is joined to the outline, so a Python traceback shows up in the failure message
    // of the test that prints it.
    return ShellOutput(std::string("python3 '") + script + "' '" + file + "' 2>&1");
  }
  Integer Number(const std::string& Sql) { return Mail->Number(Wide(Sql)); }
  Integer DraftsFolder() { return Dm().GetTopFolderId(1320); }

  std::unique_ptr<mailtest::TMailDataModule> Mail = std::make_unique<mailtest::TMailDataModule>();
  TShellCommandWindows Windows;
  TQuietShell Shell;
  TTestFolder Folder{"mailmsg"};
  Integer Files = 0;
  bool Freed = false;
};

// These classes add nothing to the fixture. They give each group of tests its own suite name, so
// that a filter such as MailComposeTest.* runs one group alone.
class MailComposeTest : public MailMsgTest {};
class MailSendChecksTest : public MailMsgTest {};
class MailAddressTest : public MailMsgTest {};
class MailMsgEndToEnd : public MailMsgTest {};

// ---- opening -----------------------------------------------------------------------

TEST_F(MailMsgTest, EveryWayOfOpeningSetsCaptionModeAndFields) {
  // The defaults are set before the command because the new window takes them over while it opens.
  // Each value is different, so a default that lands in the wrong field is noticed.
  Dm().Settings.UseLastAddress = true;
  Dm().Settings.LastFromAddress = u"last@example.test";
  Dm().Settings.DefaultSubject = u"Weekly";
  Dm().Settings.DefaultCC = u"cc@example.test";
  Dm().Settings.DefaultBCC = u"bcc@example.test";
  // "Compose Mail Message".
  Dm().actAddMailExecute(nullptr);
  TMailMsgForm* compose = Newest();
  ASSERT_NE(compose, nullptr);
  EXPECT_EQ(compose->Caption(), u"Vellumix - Compose New Mail Message");
  EXPECT_EQ(compose->EditorMode, 0);
  EXPECT_EQ(compose->DraftId, -1);
  EXPECT_EQ(compose->MessageId, 0);
  EXPECT_FALSE(compose->IsReply);
  EXPECT_EQ(compose->edFrom->Text(), u"last@example.test");
  EXPECT_EQ(compose->edSubject->Text(), u"Weekly");
  EXPECT_EQ(compose->edCC->Text(), u"cc@example.test");
  EXPECT_EQ(compose->edBCC->Text(), u"bcc@example.test");
  EXPECT_EQ(compose->HlpTitle->Caption(), u"Compose New Message");
  EXPECT_FALSE(compose->IsModified());
  // The compose operation: what is passed wins over the defaults.
  Dm().ComposeNewMail(u"given@example.test", u"to@example.test", u"Passed");
  TMailMsgForm* passed = Newest();
  // Newest would return the first window again if the command had opened none, so the two pointers
  // are compared before the fields are.
  ASSERT_NE(passed, compose);
  EXPECT_EQ(passed->edFrom->Text(), u"given@example.test");
  EXPECT_EQ(passed->edTo->Text(), u"to@example.test");
  EXPECT_EQ(passed->edSubject->Text(), u"Passed");
  // "Compose Draft/Template Message": no defaults.
  Dm().actAddNewDraftExecute(nullptr);
  TMailMsgForm* draft = Newest();
  EXPECT_EQ(draft->Caption(), u"Vellumix - Compose New Draft Message");
  EXPECT_EQ(draft->DraftId, -2);
  EXPECT_EQ(draft->edFrom->Text(), u"");
  EXPECT_EQ(draft->HlpTitle->Caption(), u"Compose New Draft Template Message");
  EXPECT_EQ(Utf8(draft->HlpText->Caption()),
            "Enter the details as needed, then click on \"Save To Drafts\" to store your message in the Messages "
            "folders.");
  // A stored sent message opens read-only, its fields in the base colour.
  TIdMessage sent;
  sent.From.Address = u"me@example.test";
  sent.Recipients.Add(u"Bob", u"bob@example.test");
  sent.Subject = u"Stored";
  sent.Body.Add("Stored text");
  ASSERT_TRUE(Dm().StoreComposedMessage(Dm().GetTopFolderId(MailSentFolderType), -1, false, 0, sent, 0));
  // Taken at once, because the next stored message replaces LastStoredMailId; the draft stored
  // further down does so.
  const Integer sentId = Dm().LastStoredMailId;
  // The same call opens both kinds of stored message, and the row decides how: this one from the
  // Sent folder comes up in EditorMode 2 and read-only, the one from the drafts folder below in
  // EditorMode 0.
  ASSERT_EQ(Dm().EditDraftMessage(sentId), 1);
  TMailMsgForm* view = Newest();
  EXPECT_EQ(view->Caption(), u"Vellumix - Mail Message");
  EXPECT_EQ(view->EditorMode, 2);
  EXPECT_TRUE(view->IsReply);
  EXPECT_EQ(view->MessageId, sentId);
  EXPECT_EQ(view->edTo->Text(), u"bob@example.test");
  EXPECT_TRUE(view->edSubject->ReadOnly());
  EXPECT_TRUE(view->rve->ReadOnly());
  EXPECT_EQ(view->edFrom->Color(), ThemeBaseColor);
  // The first compose window is still open, and its From field shows the colour of an editable
  // field as a contrast to the view's.
  EXPECT_EQ(compose->edFrom->Color(), ThemeWindow);
  view->MsgFormShow();
  EXPECT_EQ(view->HlpTitle->Caption(), u"Viewing a Message");
  // A result of 0, and not merely something other than npos, says that the shown text begins with
  // the stored one.
  EXPECT_EQ(Utf8(view->rve->Document().SaveTextW(80)).find("Stored text"), 0u);
  // A stored draft opens editable with its id.
  ASSERT_TRUE(Dm().StoreComposedMessage(DraftsFolder(), -1, false, 0, sent, 1));
  ASSERT_EQ(Dm().EditDraftMessage(Dm().LastStoredMailId), 1);
  EXPECT_EQ(Newest()->Caption(), u"Vellumix - Edit Draft Mail Message");
  EXPECT_EQ(Newest()->EditorMode, 0);
}

TEST_F(MailMsgTest, HelpPanelByModeAndPlainFormatWinsWhenBothSettingsAreOn) {
  // In mode 0 the DraftId chooses between two titles, -2 for a draft template and -1 for a new
  // message. The reply and view rows keep -1, so there the mode alone makes the difference.
  const struct {
    Integer Mode;
    Integer Draft;
    const char16_t* Title;
    const char* TextStart;
  } rows[] = {{0, -2, u"Compose New Draft Template Message", "Enter the details as needed"},
              {0, -1, u"Compose New Message", "Enter a Sender and a Recipient's email address."},
              {1, -1, u"Compose a Reply", "Type your reply in response to this message"},
              {2, -1, u"Viewing a Message", "The content in this message cannot be edited"}};
  for (const auto& row : rows) {
    TMailMsgForm* form = NewForm();
    form->EditorMode = row.Mode;
    form->DraftId = row.Draft;
    // NewForm has already shown the window with its starting mode, so the show handler is called
    // again by hand after mode and draft id were changed.
    form->MsgFormShow();
    EXPECT_EQ(form->HlpTitle->Caption(), row.Title);
    EXPECT_EQ(Utf8(form->HlpText->Caption()).rfind(row.TextStart, 0), 0u) << Utf8(form->HlpText->Caption());
    delete form;
  }
  Dm().Settings.MailMessageFormat_Rich = true;
  Dm().Settings.MailMessageFormat_Plain = true;
  TMailMsgForm* form = NewForm();
  // MessageFormat 1 is the plain format. The panel of the plain editor, PanelTab2, takes the place
  // of PanelTab1, and the command that removes formatting is hidden since there is none to remove.
  EXPECT_EQ(form->MessageFormat, 1);
  EXPECT_FALSE(form->RichFormat());
  EXPECT_TRUE(form->PanelTab2->Visible());
  EXPECT_FALSE(form->PanelTab1->Visible());
  EXPECT_FALSE(form->SpTBXItem86->Visible());
}

TEST_F(MailMsgTest, CommandsFollowModeDatabaseAndTheSendingFlag) {
  TMailMsgForm* form = NewForm();
  // Refreshes the actions and then gives two characters: E or - for enabled, V or - for visible.
  // So "-V" is a command that is shown but greyed, and "--" one that is hidden and disabled.
  // Refreshing inside the helper means a mode or flag changed just before the call counts.
  auto state = [&](TAction* A) {
    form->UpdateMsgActions();
    return std::string(A->Enabled() ? "E" : "-") + (A->Visible() ? "V" : "-");
  };
  // Compose.
  EXPECT_EQ(state(form->actSendNow), "EV");
  EXPECT_EQ(state(form->actSaveToDrafts), "EV");
  EXPECT_EQ(state(form->actSaveToOutbox), "EV");
  EXPECT_EQ(state(form->actExportTo), "--");
  EXPECT_EQ(state(form->actHighPriority), "EV");
  EXPECT_EQ(state(form->actReplyToSender), "--");
  EXPECT_EQ(state(form->actForward), "--");
  EXPECT_EQ(state(form->actDeleteMessage), "-V");
  EXPECT_EQ(state(form->actCloseWindow), "EV");
  // A message being sent disables sending in every editor.
  Dm().MailSending = true;
  // The flag belongs to the data module and not to a window, which is why it reaches an editor
  // that is itself sending nothing. It is cleared again before the view mode is looked at.
  EXPECT_EQ(state(form->actSendNow), "--");
  Dm().MailSending = false;
  // View mode.
  form->SetReadOnly();
  EXPECT_EQ(state(form->actSendNow), "--");
  EXPECT_EQ(state(form->actSaveToOutbox), "--");
  EXPECT_EQ(state(form->actSaveToDrafts), "EV");
  EXPECT_EQ(state(form->actHighPriority), "-V");
  EXPECT_EQ(state(form->actForward), "EV");
  // No database: nothing that stores.
  Dm().VxOrg().SetConnected(false);
  EXPECT_EQ(state(form->actSaveToDrafts), "-V");
  EXPECT_EQ(state(form->actForward), "--");
  // Connected again so that the teardown finds the database as the fixture opened it.
  Dm().VxOrg().SetConnected(true);
}

TEST_F(MailMsgTest, AdvancedHeadersCountOnlyUpperCaseXHeaders) {
  TMailMsgForm* form = NewForm();
  // Three headers begin with an x, but the one in lower case is left out of both the count and the
  // numbering: X-Two is the third in the message and still gets number 2. The columns are number,
  // name and value.
  form->MailMessage->LoadFromBytes(
      "From: a@example.test\r\nX-One: 1\r\nx-lower: 2\r\nX-Two: two\r\nSubject: s\r\n\r\nBody\r\n");
  form->RefreshHeaderList();
  EXPECT_EQ(form->RecordTabs->AdvTabs()->Items(2)->Caption(), u"A&dvanced Headers (2)");
  EXPECT_EQ(form->vstMsgHeaders->RootNodeCount(), 2u);
  TVirtualNode* second = form->vstMsgHeaders->GetNext(form->vstMsgHeaders->GetFirst());
  EXPECT_EQ(form->vstMsgHeaders->Text(second, 0), u"2");
  EXPECT_EQ(form->vstMsgHeaders->Text(second, 1), u"X-Two");
  EXPECT_EQ(form->vstMsgHeaders->Text(second, 2), u"two");
  form->MailMessage->LoadFromBytes("From: a@example.test\r\nx-only: 1\r\n\r\nBody\r\n");
  form->RefreshHeaderList();
  // With nothing to count the caption has no "(0)" but goes back to the bare title.
  EXPECT_EQ(form->RecordTabs->AdvTabs()->Items(2)->Caption(), u"A&dvanced Headers");
}

TEST_F(MailMsgTest, TheCloseQuestionComesOnlyForAModifiedEditableMessage) {
  TMailMsgForm* form = NewForm();
  // Unmodified: closes, layout saved, nothing asked.
  form->Close();
  VclTest::RunPostedMessages();
  EXPECT_TRUE(Freed);
  EXPECT_TRUE(Dialogs().Questions.empty());
  form = NewForm();
  VclTest::TypeText(form->edSubject, u"x");
  EXPECT_TRUE(form->IsModified());
  // Answers holds the replies to the coming questions. The second button is "Do &Not Cancel",
  // which must leave the window alive; the first, used further down, discards the changes and lets
  // it close.
  Dialogs().Answers = {mrSecondButton};
  form->Close();
  VclTest::RunPostedMessages();
  EXPECT_FALSE(Freed);
  ASSERT_EQ(Dialogs().Questions.size(), 1u);
  EXPECT_EQ(Dialogs().Questions[0].Text, u"This message hasn't been sent or saved. Do you want to cancel your changes.");
  EXPECT_EQ(Dialogs().Questions[0].Buttons, (std::vector<WideString>{u"&Cancel Changes", u"Do &Not Cancel"}));
  Dialogs().Answers = {mrFirstButton};
  form->Close();
  VclTest::RunPostedMessages();
  EXPECT_TRUE(Freed);
  // A modified view asks nothing.
  form = NewForm();
  form->SetReadOnly();
  form->SetIsModified(true);
  form->Close();
  VclTest::RunPostedMessages();
  EXPECT_TRUE(Freed);
  // Both questions come from the modified editable message above, so closing the modified view
  // added none.
  EXPECT_EQ(Dialogs().Questions.size(), 2u);
}

TEST_F(MailMsgTest, SettingsAreWrittenUnderMailMsgAndReadBack) {
  TMailMsgForm* form = NewForm();
  // Four different numbers, so that a value written under the wrong key would show in the output.
  form->SetBounds(30, 40, 700, 520);
  form->tbiShowBCCClick();
  // The click toggles the field, so its new state is read here and used as the expected value,
  // whatever the state was before.
  const bool bcc = form->PanelBCC->Visible();
  form->HlpPanel->SetVisible(false);
  form->Close();
  VclTest::RunPostedMessages();
  // The file is read only after the window was closed and freed, because the layout is written at
  // the close.
  const std::string file = Dm().Folders().SettingsFileName();
  // Python's own parser reads the file, so writer and reader do not share a mistake. Setting
  // optionxform to str makes key names match by exact case; by default the parser lowers both the
  // stored and the requested name and would accept any spelling.
  const std::string script = "import configparser,sys\nc=configparser.RawConfigParser()\nc.optionxform=str\n"
                             "c.read(sys.argv[1])\ns=c['MailMsg']\nprint(s['Left'],s['Top'],s['Width'],s['Height'],"
                             "s['ShowBCC'],s['HlpPanel.visible'],s['ShowCC'])\n";
  const std::string py = Folder / "read.py";
  std::ofstream(py) << script;
  const std::string read = ShellOutput("python3 '" + py + "' '" + file + "' 2>&1");
  EXPECT_EQ(read, "30 40 700 520 " + std::string(bcc ? "1" : "0") + " 0 1\n") << read;
  // The second window reads the saved values while it is created. The hidden help panel and the
  // state of the BCC field must come back together with the position, and the menu item's check
  // mark must agree with the field.
  TMailMsgForm* again = NewForm();
  EXPECT_EQ(again->Left(), 30);
  EXPECT_EQ(again->Width(), 700);
  EXPECT_EQ(again->PanelBCC->Visible(), bcc);
  EXPECT_EQ(again->tbiShowBCC->Checked(), bcc);
  EXPECT_FALSE(again->HlpPanel->Visible());
}

// ---- building the message ------------------------------------------------------------

class TOddGraphic : public TBitmap {};

TEST_F(MailComposeTest, GraphicContentTypesByClass) {
  TJPEGImage jpeg;
  TBitmap bitmap;
  TIcon icon;
  TPngImage png;
  EXPECT_EQ(GraphicContentType(jpeg), "image/jpeg");
  EXPECT_EQ(GraphicContentType(bitmap), "image/bmp");
  EXPECT_EQ(GraphicContentType(icon), "image/x-icon");
  EXPECT_EQ(GraphicContentType(png), "image/png");
  EXPECT_EQ(GraphicFileExtension(png), "png");
  // TOddGraphic is a TBitmap by inheritance and is refused all the same, so the content type is
  // chosen by the exact class. A new graphic class needs a type of its own even when it derives
  // from a known one.
  TOddGraphic odd;
  // A try block instead of EXPECT_THROW, because the text of the exception is checked and not just
  // its type.
  try {
    GraphicContentType(odd);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Unknown graphic format");
  }
}

// Builds a message for five combinations of inline picture, plain copy and attachment, stores it
// and lets Python parse the stored bytes. The structure is thus judged by a reader that knows
// nothing of the code that wrote it.
TEST_F(MailComposeTest, TheFiveStructuresAsPythonReadsThem) {
  auto png = [] {
    auto picture = std::make_unique<TPngImage>();
    picture->SetSize(3, 2);
    return picture;
  };
  // The number after PART is the depth in the tree. With all three present the outer related part
  // holds the attachment and an inner related part, which holds the picture beside the alternative
  // part, and that holds the plain and HTML texts at depth 3. The "@" stands for any content id.
  const struct {
    bool Picture, Plain, Attached;
    const char* Top;
    std::vector<std::string> Parts;
  } cases[] = {
      {false, false, false, "multipart/alternative", {"PART 0 multipart/alternative", "PART 1 text/html charset=UTF-8"}},
      {true, false, false, "multipart/related; type=\"text/html\"", {"PART 0 multipart/related",
       "PART 1 text/html charset=UTF-8", "PART 1 image/png cid=<@> disp=inline file=Image1.png"}},
      {true, true, false, "multipart/related; type=\"multipart/alternative\"", {"PART 0 multipart/related",
       "PART 1 multipart/alternative", "PART 2 text/plain charset=UTF-8", "PART 2 text/html charset=UTF-8",
       "PART 1 image/png cid=<@> disp=inline file=Image1.png"}},
      {false, true, true, "multipart/mixed; type=\"multipart/alternative\"", {"PART 0 multipart/mixed",
       "PART 1 multipart/alternative", "PART 2 text/plain charset=UTF-8", "PART 2 text/html charset=UTF-8",
       "PART 1 application/pdf disp=attachment file=a.pdf"}},
      {true, true, true, "multipart/related; type=\"multipart/alternative\"", {"PART 0 multipart/related",
       "PART 1 multipart/related", "PART 2 multipart/alternative", "PART 3 text/plain charset=UTF-8",
       "PART 3 text/html charset=UTF-8", "PART 2 image/png cid=<@> disp=inline file=Image1.png",
       "PART 1 application/pdf disp=attachment file=a.pdf"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Top);
    Dm().Settings.MailMessageIncludePlainMsg = c.Plain;
    TMailMsgForm* form = NewForm();
    form->rve->AddNLW(u"Hello there", 0, 0);
    if (c.Picture) form->rve->AddPicture(png(), 0);
    form->rve->Format();
    if (c.Attached) {
      TIdAttachment* a = form->MailMessage->MessageParts.AddAttachment();
      // The attachment is put straight into the message and not through the window's command, so
      // its name and type have to be set by hand.
      a->LoadFromBytes("%PDF-1.4 test");
      a->FileName = u"a.pdf";
      a->ContentType = "application/pdf";
    }
    form->edFrom->SetText(u"me@example.test");
    // The argument says where the message goes: -3 stores it in the outbox, -1 in the drafts.
    // Neither sends it. Afterwards LastStoredMailId names the new row.
    ASSERT_TRUE(form->BuildAndStoreMessage(-3));
    const std::string outline = Outline(StoredBody(Dm().LastStoredMailId));
    ASSERT_EQ(Lines(outline, "TOP ").size(), 1u) << outline;
    // Only the beginning is compared, since a further parameter follows whose value is not
    // predictable. The added semicolon makes sure that the expected type and its parameter are
    // complete and not the start of a longer one.
    EXPECT_EQ(Lines(outline, "TOP ")[0].rfind(std::string("TOP ") + c.Top + ";", 0), 0u) << outline;
    std::vector<std::string> parts = Lines(outline, "PART ");
    // Content ids are new GUIDs: compared by form.
    for (std::string& part : parts) {
      const auto cid = part.find("cid=<");
      if (cid == std::string::npos) continue;
      const auto end = part.find('>', cid);
      // Five is the length of "cid=<", so this is the length of the id between the brackets. A
      // GUID without braces has 32 hex digits and 4 hyphens, which makes 36.
      EXPECT_EQ(end - cid - 5, 36u) << part;
      part.replace(cid + 5, end - cid - 5, "@");
    }
    EXPECT_EQ(parts, c.Parts) << outline;
    EXPECT_EQ(Lines(outline, "CIDS ")[0], "CIDS ok") << outline;
    EXPECT_EQ(Lines(outline, "HDR X-Mailer")[0], "HDR X-Mailer: Vellumix v1.2");
    if (c.Picture) {
      const std::string stored = StoredBody(Dm().LastStoredMailId);
      // The HTML must refer to the picture by the same content id that its part carries, otherwise
      // a reader shows an empty frame.
      EXPECT_NE(stored.find("src=\"cid:" + form->HtmlImages.Items(0)->ContentId + "\""), std::string::npos);
    }
    delete form;
  }
}

// Starts from a message as it would have been received, with headers left by its delivery, and
// checks that building a new one drops them, keeps a foreign X header and sets the address,
// subject and priority headers anew from the window.
TEST_F(MailComposeTest, HeadersAddressesSubjectAndPriorities) {
  TMailMsgForm* form = NewForm();
  form->MailMessage->LoadFromBytes(
      "From: x@example.test\r\nX-UIDL: 123\r\nDelivered-To: me@example.test\r\nReceived: from a by b\r\n"
      "Content-Type: text/plain\r\nContent-Transfer-Encoding: 7bit\r\nX-Kept: yes\r\nSubject: old\r\n\r\nold\r\n");
  form->edFrom->SetText(u"Me Myself <me@example.test>");
  form->edTo->SetText(u"Ann <ann@example.test>, bob@example.test");
  form->edCC->SetText(u"cc@example.test");
  form->edBCC->SetText(u"Hidden <bcc@example.test>");
  form->edSubject->SetText(u"Grüße ✓");
  form->rve->AddNLW(u"Text", 0, 0);
  form->SetPriority(1);
  ASSERT_TRUE(form->BuildAndStoreMessage(-1));
  const std::string stored = StoredBody(Dm().LastStoredMailId);
  const std::string outline = Outline(stored);
  // Cut at the first blank line, because the parts below it have Content-Type headers of their own
  // that are no concern of this check.
  const std::string head = stored.substr(0, stored.find("\r\n\r\n"));
  for (const char* gone : {"X-UIDL:", "Delivered-To:", "Received:", "Content-Type: text/plain", "7bit"})
    EXPECT_EQ(head.find(gone), std::string::npos) << gone;
  EXPECT_NE(head.find("X-Kept: yes"), std::string::npos);
  EXPECT_EQ(Lines(outline, "ADDR From")[0], "ADDR From: me@example.test");
  EXPECT_EQ(Lines(outline, "ADDR To")[0], "ADDR To: ann@example.test, bob@example.test");
  EXPECT_EQ(Lines(outline, "ADDR Cc")[0], "ADDR Cc: cc@example.test");
  // The window was given no reply address; Reply-To is filled from the From field.
  EXPECT_EQ(Lines(outline, "ADDR Reply-To")[0], "ADDR Reply-To: me@example.test");
  EXPECT_EQ(Lines(outline, "SUBJECT ")[0], "SUBJECT Grüße ✓");
  // SUBJECT is the decoded text and RAWSUBJECT the line as stored. The second check makes sure
  // that the characters outside ASCII travel as a base64 encoded word in UTF-8 and not as bare
  // bytes.
  EXPECT_EQ(Lines(outline, "RAWSUBJECT ")[0].rfind("RAWSUBJECT =?UTF-8?B?", 0), 0u) << outline;
  EXPECT_EQ(Lines(outline, "HDR X-Priority")[0], "HDR X-Priority: 2 (High)");
  // The draft is mail type 1 in the drafts folder.
  EXPECT_EQ(Number("SELECT MailType AS N FROM EmailList WHERE id = " + std::to_string(Dm().LastStoredMailId) + ";"),
            1);
  EXPECT_EQ(Number("SELECT FolderId AS N FROM EmailList WHERE id = " + std::to_string(Dm().LastStoredMailId) + ";"),
            DraftsFolder());
  // Every priority: X-Priority priority + 1; normal writes none.
  for (Integer p = 0; p < 5; ++p) {
    // The same window is stored again each time, so headers of the previous round must be
    // replaced, not added to. After p = 1 the normal priority 2 has to leave no X-Priority behind,
    // and for the others Priority and Importance must appear just once.
    form->SetPriority(p);
    ASSERT_TRUE(form->BuildAndStoreMessage(-3));
    const std::string o = Outline(StoredBody(Dm().LastStoredMailId));
    if (p == 2) {
      EXPECT_TRUE(Lines(o, "HDR X-Priority").empty());
    } else {
      EXPECT_EQ(Lines(o, "HDR X-Priority")[0].rfind("HDR X-Priority: " + std::to_string(p + 1) + " (", 0), 0u);
      EXPECT_EQ(Lines(o, "HDR Priority").size(), 1u);
      EXPECT_EQ(Lines(o, "HDR Importance").size(), 1u);
    }
  }
  // The last row went to the outbox, which gives mail type 0 where the draft above gave 1.
  EXPECT_EQ(Number("SELECT MailType AS N FROM EmailList WHERE id = " + std::to_string(Dm().LastStoredMailId) + ";"),
            0);
}

TEST_F(MailComposeTest, PlainTextInTheChosenCharsetAndTheCharsetMenu) {
  Dm().Settings.MailMessageFormat_Plain = true;
  TMailMsgForm* form = NewForm();
  form->CharsetMenuPopup();
  // "Current Encoding: UTF-8", a separator, 25 rows, a separator, "Cancel".
  ASSERT_EQ(form->CharsetSubmenu->Count(), 2 + MessageCharsetCount + 2);
  EXPECT_EQ(form->CharsetSubmenu->Items(0)->Caption(), u"Current Encoding: UTF-8");
  EXPECT_EQ(form->CharsetSubmenu->Items(2)->Caption(), u"English (US-ASCII)");
  EXPECT_EQ(form->CharsetSubmenu->Items(2 + 24)->Caption(), u"Chinese Simplified (ISO-2022-CN)");
  // Charsets are numbered from 0 while the menu has two rows before them, so charset 1 is menu
  // item 3.
  form->kxMsgEncodingClick(1);
  EXPECT_FALSE(form->IsModified()) << "a charset choice is no modification";
  // The menu is filled when it pops up, so it has to be opened again before the new choice can be
  // seen in it.
  form->CharsetMenuPopup();
  EXPECT_EQ(form->CharsetSubmenu->Items(0)->Caption(), u"Current Encoding: iso-8859-1");
  EXPECT_TRUE(form->CharsetSubmenu->Items(3)->Checked());
  EXPECT_FALSE(form->CharsetSubmenu->Items(2)->Checked());
  form->MailMessage->CharSet = "ISO-8859-1";
  form->CharsetMenuPopup();
  EXPECT_TRUE(form->CharsetSubmenu->Items(3)->Checked()) << "compared ignoring case";
  form->plaintexteditor->SetText(u"Grüße");
  ASSERT_TRUE(form->BuildAndStoreMessage(-3));
  const std::string stored = StoredBody(Dm().LastStoredMailId);
  EXPECT_NE(stored.find("Content-Type: text/plain;\tcharset=\"iso-8859-1\""), std::string::npos) << stored;
  const std::string outline = Outline(stored);
  // The body line is in hex. In iso-8859-1 the word has five bytes, 47 72 fc df 65, while UTF-8
  // would need seven, so text left in UTF-8 is caught. The literal is split before the e because
  // that letter is a hex digit and would otherwise be read as part of the \xdf escape.
  EXPECT_EQ(Lines(outline, "BODY ")[0].rfind("BODY " + Hex("Gr\xfc\xdf" "e"), 0), 0u) << outline;
  const std::string body = Folder / "body.txt";
  std::ofstream(body, std::ios::binary) << "Gr\xfc\xdf" "e";
  // A check of the expected bytes themselves: iconv, which shares no code with the program, turns
  // them back into the word that was typed.
  EXPECT_EQ(ShellOutput("iconv -f iso-8859-1 -t utf-8 '" + body + "'"), "Grüße");
}

TEST_F(MailComposeTest, RemoveAllFormattingIsOneWayAndPriorityBanners) {
  TMailMsgForm* form = NewForm();
  form->rve->AddNLW(u"Rich words", 0, 0);
  form->rve->Format();
  // The rich text is carried over into the plain editor and the window changes to format 1. The
  // command then hides itself, so the window offers no way back.
  form->SpTBXItem86Click();
  EXPECT_EQ(form->MessageFormat, 1);
  EXPECT_TRUE(form->IsModified());
  // Just the first ten characters, the length of the text, are compared, which leaves room for a
  // line end after it.
  EXPECT_EQ(form->plaintexteditor->Text().substr(0, 10), u"Rich words");
  EXPECT_FALSE(form->SpTBXItem86->Visible());
  EXPECT_TRUE(form->PanelTab2->Visible());
  const struct {
    Integer Priority;
    const char16_t* Banner;
  } rows[] = {{0, u" This message is Highest Priority"}, {1, u" This message is High Priority"}, {2, u""},
              {3, u" This message is Low Priority"}, {4, u" This message is Lowest Priority"}};
  for (const auto& row : rows) {
    form->SetPriority(row.Priority);
    EXPECT_EQ(form->Label9->Caption(), row.Banner);
    // Priority 2 is the normal one and the only one of the five without a banner.
    EXPECT_EQ(form->PanelPriority->Visible(), row.Priority != 2);
    form->UpdateMsgActions();
    EXPECT_EQ(form->actPriority->Caption(), std::vector<const char16_t*>({u"Highest Priority", u"High Priority",
                                                                           u"Normal", u"Low Priority",
                                                                           u"Lowest Priority"})[row.Priority]);
  }
}

// ---- sending checks and accounts ---------------------------------------------------------

TEST_F(MailSendChecksTest, AccountGuessByAddressThenDomain) {
  // The accounts are added out of order on purpose, since the guess returns a place in the list
  // sorted by name: "a first" is 0, "b second" 1, "c third" 2.
  AddAccount(u"b second", u"other@example.test");
  AddAccount(u"a first", u"y@example.test");
  AddAccount(u"c third", u"z@elsewhere.test");
  ASSERT_EQ(Dm().LoadMailAccounts(), 3);
  // A full address match comes first and ignores case. The next call finds no such address, but
  // both 0 and 1 have the domain, and the first wins. An address with neither gives -1, which
  // callers must treat as no account.
  EXPECT_EQ(GuessSendAccount(Dm().SendAccounts, u"Someone <z@Elsewhere.test>"), 2);
  // No account's address: the same domain, the first in name order.
  EXPECT_EQ(GuessSendAccount(Dm().SendAccounts, u"Name <x@Example.TEST>"), 0);
  EXPECT_EQ(GuessSendAccount(Dm().SendAccounts, u"x@nowhere.test"), -1);
  EXPECT_EQ(AddressDomain(u"\"N\" <a@B.test>"), u"B.TEST");
}

// A send stops at the first check that fails, so the test repairs one thing at a time and tries
// again: sender missing, sender without "@", no account at all, no matching account, account not
// confirmed, no recipient, no subject. The order of the steps is therefore part of what is tested.
TEST_F(MailSendChecksTest, SendChecksAndQuestions) {
  TMailMsgForm* form = NewForm();
  // No From, then no "@".
  form->actSendNowExecute();
  form->edFrom->SetText(u"nobody");
  form->actSendNowExecute();
  EXPECT_EQ(Dialogs().MessageTexts(),
            (std::vector<WideString>{u"Please enter the \"from\" address. eg: name@example.com",
                                     u"Please enter a valid \"from\" address. eg: name@example.com"}));
  // No sendable account.
  form->edFrom->SetText(u"me@example.test");
  form->actSendNowExecute();
  ASSERT_EQ(Dialogs().Questions.size(), 1u);
  EXPECT_EQ(Dialogs().Questions[0].Buttons, (std::vector<WideString>{u"Manage &Accounts", u"Clos&e", u"&Cancel"}));
  EXPECT_EQ(Utf8(Dialogs().Questions[0].Text).rfind("Unable to perform this operation because you need", 0), 0u);
  // An account that fits no guess.
  AddAccount(u"Work", u"work@example.test");
  // The domain private.test matches neither the address nor the domain of the only account, so the
  // guess fails and a message is shown instead of a question.
  form->edFrom->SetText(u"me@private.test");
  form->actSendNowExecute();
  EXPECT_EQ(Utf8(Dialogs().MessageTexts().back()).rfind("Vellumix is unable to ascertain which account", 0), 0u);
  // The guess confirmed: "&Dont Send" keeps the window open and unsaved.
  form->edFrom->SetText(u"me@example.test");
  Dm().Settings.ConfirmBestGuessAccount = true;
  Dialogs().Answers = {mrSecondButton};
  // The number of stored messages before the refused sends; it must be the same after them, which
  // shows that a send stopped by a check or a question leaves no row behind.
  const Integer before = Number("SELECT COUNT(*) AS N FROM EmailList;");
  form->actSendNowExecute();
  EXPECT_EQ(Dialogs().Questions.back().Text, u"Do you want to send this message using the account:  Work");
  EXPECT_EQ(Dialogs().Questions.back().Buttons, (std::vector<WideString>{u"&Send now", u"&Dont Send", u"&Cancel"}));
  VclTest::RunPostedMessages();
  EXPECT_FALSE(Freed);
  // Empty To, then the empty-subject question answered "Back To &Edit".
  Dialogs().Answers = {mrFirstButton};
  form->actSendNowExecute();
  EXPECT_EQ(Dialogs().MessageTexts().back(), u"Please enter a \"to\" address. eg: name@example.com");
  form->edTo->SetText(u"you@example.test");
  // The answers are used in order: the first confirms the account, the second goes to the question
  // about the subject. Both are needed, because confirming the account comes before the subject is
  // looked at.
  Dialogs().Answers = {mrFirstButton, mrSecondButton};
  form->actSendNowExecute();
  EXPECT_EQ(Dialogs().Questions.back().Text, u"Are you sure you want an empty subject?");
  EXPECT_EQ(Dialogs().Questions.back().Buttons, (std::vector<WideString>{u"&Yes", u"Back To &Edit", u"&Cancel"}));
  EXPECT_EQ(Number("SELECT COUNT(*) AS N FROM EmailList;"), before);
  // Drafts and the outbox store without any check.
  TMailMsgForm* empty = NewForm();
  // The new window has no sender, recipient or subject. Storing it in both places has to work
  // nevertheless and adds two rows.
  ASSERT_TRUE(empty->BuildAndStoreMessage(-1));
  ASSERT_TRUE(empty->BuildAndStoreMessage(-3));
  EXPECT_EQ(Number("SELECT COUNT(*) AS N FROM EmailList;"), before + 2);
}

TEST_F(MailSendChecksTest, TheSendDropDownListsAccountsAndNewMessageAlwaysAsks) {
  // A single & in a menu caption marks the access key and is not shown, so the name must appear
  // doubled in the item for the user to read it as R&D.
  AddAccount(u"R&D", u"rd@example.test", u"smtp.rd.test", 2525);
  TMailMsgForm* form = NewForm();
  form->SendSubmenuPopup();
  // A separator, the account, a separator, the accounts command, a
  // separator and "Cancel".
  ASSERT_EQ(form->SendSubmenu->Count(), 6);
  EXPECT_EQ(form->SendSubmenu->Items(1)->Caption(), u"R&&D");
  EXPECT_EQ(form->SendSubmenu->Items(1)->Hint(), u"smtp.rd.test:2525");
  EXPECT_EQ(form->SendSubmenu->Items(5)->Caption(), u"Cancel");
  // "New Message": asks even unmodified; "&Cancel" keeps everything.
  form->edSubject->SetText(u"Kept");
  Dialogs().Answers = {mrSecondButton};
  form->actNewMessageExecute();
  ASSERT_EQ(Dialogs().Questions.size(), 1u);
  EXPECT_EQ(Dialogs().Questions[0].Buttons, (std::vector<WideString>{u"&New Message", u"&Cancel"}));
  EXPECT_EQ(form->edSubject->Text(), u"Kept");
}

TEST_F(MailSendChecksTest, ADraftIsRewrittenInPlaceUntilNewMessage) {
  TIdMessage draft;
  draft.Subject = u"First";
  draft.Body.Add("one");
  ASSERT_TRUE(Dm().StoreComposedMessage(DraftsFolder(), -1, false, 0, draft, 1));
  const Integer id = Dm().LastStoredMailId;
  TMailMsgForm* form = NewForm();
  // Sets the two ids by hand to tie the window to the stored draft. With a real id in DraftId a
  // store to the drafts rewrites that row, so the row count stays the same.
  form->DraftId = id;
  form->MessageId = id;
  form->edSubject->SetText(u"Second");
  const Integer before = Number("SELECT COUNT(*) AS N FROM EmailList;");
  ASSERT_TRUE(form->BuildAndStoreMessage(-1));
  EXPECT_EQ(Number("SELECT COUNT(*) AS N FROM EmailList;"), before);
  EXPECT_NE(StoredBody(id).find("Subject: Second"), std::string::npos);
  Dialogs().Answers = {mrFirstButton};
  // "New Message" confirmed with the first button sets the ids back to -1 and 0. That cuts the tie
  // to the opened draft, and the next store inserts a row of its own.
  form->actNewMessageExecute();
  EXPECT_EQ(form->DraftId, -1);
  EXPECT_EQ(form->MessageId, 0);
  form->edSubject->SetText(u"Third");
  ASSERT_TRUE(form->BuildAndStoreMessage(-1));
  EXPECT_EQ(Number("SELECT COUNT(*) AS N FROM EmailList;"), before + 1);
  EXPECT_NE(StoredBody(id).find("Subject: Second"), std::string::npos) << "the opened draft stays";
}

TEST_F(MailSendChecksTest, ALinkedComposeWritesItsLinkOnceStoredInTheOutbox) {
  TMailMsgForm* form = NewForm();
  // A link needs the id of the message, and that exists only after the message was stored. So the
  // request waits in the window, and the query looks for just one row that leads from source 77 to
  // the new message.
  form->LinkRequestSet = true;
  form->LinkRequest.PromptResult = 1;
  form->LinkRequest.SourceKind = 2001;
  form->LinkRequest.SourceId = 77;
  ASSERT_TRUE(form->BuildAndStoreMessage(-3));
  EXPECT_EQ(Number("SELECT COUNT(*) AS N FROM Links WHERE FromId = 77 AND FromIdType = 2001 AND ToIdType = 51000 "
                   "AND ToId = " + std::to_string(Dm().LastStoredMailId) + ";"),
            1);
}

// ---- addresses -------------------------------------------------------------------------

TEST_F(MailAddressTest, TheSenderMenuListsAccountAddressesThenRecentOnes) {
  TMailMsgForm* form = NewForm();
  Dm().MRUFromAddresses->Add(u"recent@example.test");
  // No sendable account: neither label nor list.
  form->pmFromPopup();
  // pmFromPopup works out the list and the visibility of the menu items each time it runs, so the
  // test calls it again after every change before it looks.
  EXPECT_FALSE(form->slFromVisible);
  EXPECT_FALSE(form->RecentLabel->Visible());
  AddAccount(u"Work", u"Work Name <work@example.test>");
  form->edFrom->SetText(u"work@example.test");
  form->pmFromPopup();
  EXPECT_TRUE(form->RecentLabel->Visible());
  // The account's address is listed without the display name it was stored with. The dashes take a
  // place of their own in the list, so the recent address is row 2, the row clicked at the end of
  // this test.
  EXPECT_EQ(form->slFrom, (std::vector<WideString>{u"work@example.test", u"----------", u"recent@example.test"}));
  // Item 65 adds the typed address to the recent list and item 69 removes it. An account address
  // offers neither, an unknown one the first, and one already among the recent ones the second.
  EXPECT_FALSE(form->SpTBXItem65->Visible()) << "already an account address";
  EXPECT_FALSE(form->SpTBXItem69->Visible());
  form->edFrom->SetText(u"new@example.test");
  form->pmFromPopup();
  EXPECT_TRUE(form->SpTBXItem65->Visible());
  EXPECT_EQ(form->SpTBXItem65->Caption(), u"Add \"new@example.test\" to List");
  form->SpTBXItem65Click();
  form->pmFromPopup();
  EXPECT_FALSE(form->SpTBXItem65->Visible());
  EXPECT_EQ(form->SpTBXItem69->Caption(), u"Remove \"new@example.test\" from List");
  EXPECT_TRUE(form->SpTBXItem69->Visible());
  form->SpTBXItem69Click();
  EXPECT_EQ(Dm().MRUFromAddresses->Items(), (std::vector<WideString>{u"recent@example.test"}));
  form->pmFromPopup();
  form->slFromClick(2);
  EXPECT_EQ(form->edFrom->Text(), u"recent@example.test");
}

TEST_F(MailAddressTest, CompletionListsContactsAfterHalfASecondAndDropsAreCut) {
  const Integer contacts = Dm().GetTopFolderId(600);
  // Chosen for the search text "smi": Osmin matches inside the name, Ann through the domain
  // smithy.test, and Bob not at all. Blacksmith matches too but was added without an address, so
  // there is nothing to complete with and it must not be listed.
  Dm().AddSenderToContacts(contacts, u"park@example.test", u"Osmin Park <park@example.test>");
  Dm().AddSenderToContacts(contacts, u"ann@smithy.test", u"Ann Other <ann@smithy.test>");
  Dm().AddSenderToContacts(contacts, u"", u"Blacksmith <none@example.test>");
  Dm().AddSenderToContacts(contacts, u"bob@example.test", u"Bob Jones <bob@example.test>");
  TMailMsgForm* form = NewForm();
  form->edCC->SetText(u"typed@example.test, ");
  form->edCC->SetFocus();
  // With everything selected the typed letters replace the old text, so the search is for "smi"
  // alone.
  form->edCC->SelectAll();
  VclTest::TypeText(form->edCC, u"smi");
  // The wait is tested from both sides of half a second: after 400 ms nothing shows, and after 150
  // more, 550 in all, the list is there. The timer is then off, so it fires once for a pause in
  // typing.
  VclTest::AdvanceClock(400);
  EXPECT_FALSE(form->PanelPopup->Visible());
  VclTest::AdvanceClock(150);
  EXPECT_FALSE(form->TimerEdit->Enabled());
  ASSERT_TRUE(form->PanelPopup->Visible());
  EXPECT_EQ(form->CompletionTarget, form->edCC);
  ASSERT_EQ(form->PopupRows.size(), 2u);
  EXPECT_EQ(form->PopupRows[0].Name, u"Ann Other");
  EXPECT_EQ(form->PopupRows[1].Name, u"Osmin Park");
  EXPECT_EQ(form->PanelPopup->Top(), 186);
  VclTest::GrabPng(form, MsgShot("MailMsg_completion.png"));
  form->ChooseCompletion(form->vstPopup->GetFirst());
  EXPECT_EQ(form->edCC->Text(), u"ann@smithy.test");
  EXPECT_FALSE(form->PanelPopup->Visible());
  // With the priority banner the panel moves up by its height.
  form->SetPriority(0);
  form->edBCC->SetFocus();
  form->edBCC->SetText(u"Jones");
  // Calls the timer's handler directly, without moving the clock.
  form->TimerEditTimer();
  EXPECT_EQ(form->PanelPopup->Top(), 232 - form->PanelPriority->Height());
  // Drops: 199 characters are taken with line breaks made blanks, 200 not.
  EXPECT_TRUE(form->DropComboTarget1Drop(form->edSubject, u"a\r\nb" + WideString(195, u'x')));
  // Carriage return and line feed each become one blank, so the length does not change: 4
  // characters and 195 more make the 199 that are just accepted.
  EXPECT_EQ(form->edSubject->Text().substr(0, 4), u"a  b");
  EXPECT_FALSE(form->DropComboTarget1Drop(form->edSubject, WideString(200, u'y')));
  EXPECT_EQ(form->edSubject->Text().substr(0, 4), u"a  b");
  // A short text would fit, but the To field takes no dropped text through this handler.
  EXPECT_FALSE(form->DropComboTarget1Drop(form->edTo, u"to"));
}

// ---- loading bodies --------------------------------------------------------------------

class MailBodyTest : public MailMsgTest {
protected:
  // Loads a message into a new window and returns the text shown by the rich view. Form then
  // points at that window, so a test can look at its other controls. The width of 1000 keeps the
  // short test texts from being broken into lines.
  WideString Shown(const std::string& Message) {
    Form = NewForm();
    Form->MailMessage->LoadFromBytes(Message);
    Form->LoadMessageBody();
    return Form->rve->Document().SaveTextW(1000);
  }
  TMailMsgForm* Form = nullptr;
};

TEST_F(MailBodyTest, PartsAreChosenByTypeAndText) {
  // Each message checks one rule of the choice: a second HTML part is left out, one HTML and one
  // plain part may both show but no third, and a declared plain type is believed even if the text
  // looks like HTML. For an unknown type the text itself decides.
  const std::string two =
      "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/html\r\n\r\n<p>First html</p>\r\n"
      "--b\r\nContent-Type: text/html\r\n\r\n<p>Second html</p>\r\n--b--\r\n";
  WideString text = Shown(two);
  EXPECT_NE(text.find(u"First html"), WideString::npos);
  EXPECT_EQ(text.find(u"Second html"), WideString::npos);
  const std::string three =
      "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/html\r\n\r\n<p>Html</p>\r\n"
      "--b\r\nContent-Type: text/plain\r\n\r\nPlain part\r\n--b\r\nContent-Type: text/plain\r\n\r\nThird part\r\n--b--\r\n";
  text = Shown(three);
  EXPECT_NE(text.find(u"Plain part"), WideString::npos);
  EXPECT_EQ(text.find(u"Third part"), WideString::npos);
  text = Shown("Content-Type: text/plain\r\n\r\n<html><body><b>Bold?</b></body></html>\r\n");
  EXPECT_NE(text.find(u"<b>Bold?</b>"), WideString::npos) << "a plain part stays plain";
  text = Shown("Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/x-unknown\r\n\r\n"
               "<!DOCTYPE HTML><html><body><p>Imported</p></body></html>\r\n--b--\r\n");
  EXPECT_NE(text.find(u"Imported"), WideString::npos);
  EXPECT_EQ(text.find(u"DOCTYPE"), WideString::npos);
  // windows-1251: decoded, and the style sheet takes the code page.
  text = Shown("Content-Type: text/plain; charset=windows-1251\r\n\r\n\xcf\xf0\xe8\xe2\xe5\xf2\r\n");
  // The six bytes are this word in windows-1251. Read as UTF-8 or Latin-1 they would give
  // something else.
  EXPECT_NE(text.find(u"Привет"), WideString::npos);
  EXPECT_EQ(Form->rvs.DefCodePage, 1251);
  // The plain copy is the rich body's text wrapped at 80.
  Shown("Content-Type: text/plain\r\n\r\n" + std::string(50, 'a') + " " + std::string(50, 'b') + "\r\n");
  // 50 letters, a blank and 50 letters are 101 characters, so the line breaks at the blank. The
  // first 51 characters are then the first word and a carriage return where the blank was.
  EXPECT_EQ(Form->plaintexteditor->Text().substr(0, 51), Wide(std::string(50, 'a') + "\r"));
}

TEST_F(MailBodyTest, PicturesFromPartsAndTheCacheNeverFromTheWeb) {
  TPngImage png;
  // The size of 5 by 4 differs from the 2 by 2 placeholder, so the width alone tells whether the
  // real picture was found.
  png.SetSize(5, 4);
  TMemoryStream stream;
  png.SaveToStream(stream);
  std::string bytes(static_cast<std::size_t>(stream.GetSize()), '\0');
  // Writing leaves the stream at its end, so it is set back before the bytes are read.
  stream.SetPosition(0);
  stream.ReadBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  Form = NewForm();
  // The same picture is attached three times, each copy to be found by one property alone: file
  // name, content id or content location.
  TIdAttachment* byName = Form->MailMessage->MessageParts.AddAttachment();
  byName->LoadFromBytes(bytes);
  byName->FileName = u"named.png";
  TIdAttachment* byId = Form->MailMessage->MessageParts.AddAttachment();
  byId->LoadFromBytes(bytes);
  byId->ContentID = "<id42@example.test>";
  byId->ContentType = "image/png";
  TIdAttachment* byLocation = Form->MailMessage->MessageParts.AddAttachment();
  byLocation->LoadFromBytes(bytes);
  byLocation->ContentLocation = "loc.png";
  byLocation->ContentType = "image/png";
  // The id is asked for both bare and in angle brackets. The part holds it with brackets, so the
  // comparison has to accept either form.
  for (const char16_t* source : {u"cid:named.png", u"cid:id42@example.test", u"cid:<id42@example.test>", u"cid:loc.png"}) {
    std::unique_ptr<TGraphic> picture = Form->ImporterImageRequired(source);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Width(), 5) << Utf8(source);
  }
  // Not found, and a web picture outside the cache: a 2 x 2 transparent point.
  for (const char16_t* source : {u"cid:missing", u"http://example.invalid/x.png"}) {
    std::unique_ptr<TGraphic> picture = Form->ImporterImageRequired(source);
    EXPECT_EQ(picture->Width(), 2);
    EXPECT_EQ(picture->Height(), 2);
    EXPECT_TRUE(picture->Transparent());
  }
  // A cached web picture is read from the cache.
  const AnsiString cached = Form->PictureCacheFile(u"http://example.invalid/y.png");
  // The file the preview's downloads write for that address.
  EXPECT_EQ(fs::path(cached).filename().string(), MakeCacheFileName("http://example.invalid/y.png"));
  fs::create_directories(fs::path(cached).parent_path());
  std::ofstream(cached, std::ios::binary) << bytes;
  EXPECT_EQ(Form->ImporterImageRequired(u"http://example.invalid/y.png")->Width(), 5);
  // Protocol-relative sources get "http:" before they are asked for: the
  // cached picture shows at its size.
  Form->MailMessage->Clear();
  Form->MailMessage->LoadFromBytes(
      "Content-Type: multipart/alternative; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/html\r\n\r\n"
      "<p>x<img src=\"//example.invalid/y.png\"></p>\r\n--b--\r\n");
  Form->LoadMessageBody();
  // Stays 0 if the view holds no picture at all and becomes 2 if the placeholder was used. Only
  // the cached file gives 5, which shows that the source was looked up with "http:" in front.
  Integer width = 0;
  for (Integer i = 0; i < Form->rve->ItemCount(); ++i) {
    const TCustomRVItemInfo& item = Form->rve->RVData().GetItem(i);
    if (item.Graphic) width = item.Graphic->Width();
  }
  EXPECT_EQ(width, 5);
}

// An unset or empty variable gives the default. Text that does not begin with a number is read as
// 0, which as a number of rounds means that the loop does not run.
unsigned long EnvRounds(const char* Name, unsigned long Default) {
  const char* text = std::getenv(Name);
  return text != nullptr && *text != '\0' ? std::strtoul(text, nullptr, 10) : Default;
}

// Random multipart messages against a model of which parts show: the first
// HTML part (by type, by a leading "content-type: text/html" while none has
// shown, or by its text in a type of neither kind), the first plain part,
// nothing once both have shown. scripts/fuzz runs it long
// (VX_MAIL_BODY_FUZZ_SEED, VX_MAIL_BODY_FUZZ_ROUNDS).
TEST_F(MailBodyTest, RandomPartSequencesShowWhatTheModelShows) {
  const unsigned long seed = EnvRounds("VX_MAIL_BODY_FUZZ_SEED", 118);
  const unsigned long rounds = EnvRounds("VX_MAIL_BODY_FUZZ_ROUNDS", 25);
  // The C++ standard fixes the sequence of this generator for a given seed, and the draws below
  // use it directly with a remainder. Seed and round from a failure message therefore give the
  // same messages on another machine.
  std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
  // One window serves all rounds, so each load also has to clear away the text of the message
  // before.
  Form = NewForm();
  for (unsigned long round = 0; round < rounds; ++round) {
    const int count = 1 + static_cast<int>(random() % 5);
    std::string bytes = "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
    std::vector<std::string> shown, hidden;
    bool html = false, plain = false;
    for (int i = 0; i < count; ++i) {
      // A mark is unique to its round and part. The x keeps round 1 part 1 apart from round 11,
      // and since there are at most five parts the index is one digit, so no mark is the beginning
      // of another and a plain search is enough.
      const std::string mark = "Mark" + std::to_string(round) + "x" + std::to_string(i);
      const int kind = static_cast<int>(random() % 5);
      std::string type, text;
      bool isHtml = false;
      switch (kind) {
        case 0: type = "text/html", text = "<p>" + mark + "</p>", isHtml = true; break;
        case 1: type = "text/plain", text = mark; break;
        case 2:
          type = "text/x-other", text = "<!DOCTYPE HTML><html><body><p>" + mark + "</p></body></html>", isHtml = true;
          break;
        case 3: type = "text/x-other", text = mark; break;
        default:
          type = "text/x-other", text = "content-type: text/html\r\n\r\n<p>" + mark + "</p>", isHtml = true;
          break;
      }
      bytes += "--b\r\nContent-Type: " + type + "\r\n\r\n" + text + "\r\n";
      // For example, the kinds 0, 2, 1, 3 show the first and third part: the second is HTML after
      // HTML has shown, and the fourth comes when both have.
      const bool over = html && plain;
      bool show = false;
      if (!over && isHtml && !html) show = html = true;
      else if (!over && !isHtml && !plain) show = plain = true;
      (show ? shown : hidden).push_back(mark);
    }
    bytes += "--b--\r\n";
    Form->MailMessage->LoadFromBytes(bytes);
    Form->LoadMessageBody();
    const std::string text = Utf8(Form->rve->Document().SaveTextW(1000));
    for (const std::string& mark : shown)
      EXPECT_NE(text.find(mark), std::string::npos) << "seed " << seed << " round " << round << "\n" << bytes << "\nshown: " << text << "\nmissing: " << mark;
    for (const std::string& mark : hidden)
      EXPECT_EQ(text.find(mark), std::string::npos) << "seed " << seed << " round " << round << "\n" << bytes;
    // Stops at the first failing round, so the output holds one message to look into and not a
    // long run of them.
    if (HasFailure()) break;
  }
}

// ---- pictures and the whole way -----------------------------------------------------------

TEST_F(MailMsgEndToEnd, PicturesOfComposeRichComposePlainAndView) {
  TMailMsgForm* rich = NewForm();
  rich->SetBounds(0, 0, 760, 560);
  rich->SetCaption(u"Vellumix - Compose New Mail Message");
  rich->SetFields(u"me@example.test", u"you@example.test", u"Lunch", u"", u"");
  rich->rve->AddNLW(u"Shall we meet at noon?", 0, 0);
  rich->rve->Format();
  rich->SetPriority(1);
  rich->MsgFormShow();
  // With every address field shown no caption is cut off, the help text
  // included (it wraps within the window's width).
  if (!rich->PanelCC->Visible()) rich->tbiShowCCClick();
  if (!rich->PanelBCC->Visible()) rich->tbiShowBCCClick();
  // Compared with an empty list and not by a flag, so that a failure prints which captions are cut
  // off.
  EXPECT_EQ(caption_fit::Clipped(rich), std::vector<std::string>());
  EXPECT_EQ(caption_fit::Overlaps(rich), std::vector<std::string>());
  ASSERT_TRUE(VclTest::GrabPng(rich, MsgShot("MailMsg_compose_rich.png")));
  // The format is read when a window is created, so the rich window above keeps its editor and the
  // next one starts with the plain one.
  Dm().Settings.MailMessageFormat_Plain = true;
  TMailMsgForm* plain = NewForm();
  plain->SetBounds(0, 0, 760, 560);
  plain->SetFields(u"me@example.test", u"you@example.test", u"Plain", u"", u"");
  plain->plaintexteditor->SetText(u"Plain text only.");
  ASSERT_TRUE(VclTest::GrabPng(plain, MsgShot("MailMsg_compose_plain.png")));
  TMailMsgForm* view = NewForm();
  view->SetBounds(0, 0, 760, 560);
  view->MailMessage->LoadFromBytes("From: a@example.test\r\nX-Priority: 2\r\nContent-Type: text/html\r\n\r\n"
                                   "<p>A <b>stored</b> message.</p>\r\n");
  view->SetFields(u"a@example.test", u"me@example.test", u"Stored", u"", u"");
  view->LoadMessageBody();
  view->SetReadOnly();
  // The window was already shown empty by NewForm, so the show handler runs again once the message
  // is loaded and the window is read-only. The banner then comes from the X-Priority header and is
  // worded differently from that of a message being written.
  view->MsgFormShow();
  EXPECT_EQ(view->Label9->Caption(), u" This message is marked as High Priority");
  ASSERT_TRUE(VclTest::GrabPng(view, MsgShot("MailMsg_view.png")));
}

// Composed through the controls, sent through Exim, filed in Sent; after the
// database is closed and opened again the Sent row opens read-only with the
// same body.
TEST_F(MailMsgEndToEnd, ComposeSendArriveAndReopenFromSent) {
  const nettest::TMailServers& servers = nettest::TMailServers::Get();
  const nettest::TAccount to = servers.Account("msgsmtp");
  // Old mail is removed first, and the marker in subject and body is new for each run, so the one
  // message found at the end can only be the one sent here.
  nettest::EmptyMaildir(to.SmtpMaildir);
  TMailAccItemData a = Mail->Account(u"Loopback", 0, Wide(servers.Host()));
  a.FromAddress = u"alice@example.test";
  a.SMTPport = servers.Port("SMTP_NOAUTH_PORT");
  Mail->Insert(a);
  const std::string marker = nettest::UniqueMarker();
  Dm().actAddMailExecute(nullptr);
  TMailMsgForm* form = Newest();
  ASSERT_NE(form, nullptr);
  // This window was opened by the command and not by NewForm, so it has to be tracked here for
  // Freed to tell of its end.
  Track(form);
  VclTest::TypeText(form->edFrom, u"Alice <alice@example.test>");
  VclTest::TypeText(form->edTo, Wide(to.User + "@example.test"));
  VclTest::TypeText(form->edSubject, Wide("Sent " + marker));
  form->rve->SetFocus();
  VclTest::TypeText(form->rve, Wide("Body " + marker));
  EXPECT_TRUE(form->IsModified());
  form->UpdateMsgActions();
  ASSERT_TRUE(form->actSendNow->Enabled());
  form->actSendNow->Execute();
  VclTest::RunPostedMessages();
  EXPECT_TRUE(Freed) << "the window closes after the send";
  EXPECT_EQ(Dm().Settings.LastFromAddress, u"Alice <alice@example.test>");
  const Integer id = Dm().LastStoredMailId;
  // The window may be gone while the sending still runs, so the messages are pumped until the data
  // module's flag falls. Only then is the mailbox looked at.
  ASSERT_TRUE(Mail->RunUntil([&] { return !Dm().MailSending; }));
  const auto arrived = nettest::WaitForMessages(to.SmtpMaildir, marker, 1);
  ASSERT_EQ(arrived.size(), 1u);
  std::string stored = StoredBody(id);
  // Line ends may change on the way from the database to a mail file, so carriage returns are
  // removed from both texts before they are compared.
  auto noCr = [](std::string Text) {
    Text.erase(std::remove(Text.begin(), Text.end(), '\r'), Text.end());
    return Text;
  };
  const std::string got = noCr(arrived[0].Bytes), wanted = noCr(stored);
  // The delivery puts headers of its own on top, so the stored text is compared with the end of
  // the arrived one. This check must come first: with a shorter arrival the unsigned subtraction
  // below would wrap around.
  ASSERT_GE(got.size(), wanted.size());
  EXPECT_EQ(got.substr(got.size() - wanted.size()), wanted) << "the stored body arrives as it is";
  EXPECT_EQ(Number("SELECT FolderId AS N FROM EmailList WHERE id = " + std::to_string(id) + ";"),
            Dm().GetTopFolderId(MailSentFolderType));
  // Closed and opened again.
  const WideString file = Wide(Mail->Under.Folder / "mail.vxm");
  // The tables are closed before their connection. Opening the same file again means that the row
  // and body read afterwards come from what was really written to it.
  for (const auto& table : Dm().Tables()) table->SetActive(false);
  Dm().VxOrg().SetConnected(false);
  Mail->Under.ConnectWithoutActivation(file);
  EXPECT_EQ(StoredBody(id), stored);
  ASSERT_EQ(Dm().EditDraftMessage(id), 1);
  TMailMsgForm* view = Newest();
  EXPECT_EQ(view->EditorMode, 2);
  EXPECT_TRUE(view->rve->ReadOnly());
  EXPECT_EQ(view->edSubject->Text(), Wide("Sent " + marker));
  EXPECT_NE(view->rve->Document().SaveTextW(80).find(Wide("Body " + marker)), WideString::npos);
}

}  // namespace mailmsg_test

// The built program: the MiniBar's "Compose Mail Message" opens the editor,
// pictured as the window the command opened.
TEST(MailMsgProgram, ComposeMailMessageOpensTheEditorInTheRunningProgram) {
  TTestFolder folder("mailmsgprogram");
  const std::string picture = mailmsg_test::MsgShot("MailMsg_program.png");
  // The picture folder is shared between runs, so an old file is deleted first; otherwise it could
  // pass for the one this run should make.
  std::filesystem::remove(picture);
  const TProgramRun run = RunProgramOnCommand(folder, "actAddMail VELLUMIX_SNAPSHOT_WINDOW='" + picture + "'", "");
  ASSERT_FALSE(run.Folder.empty()) << "VX_PROGRAM names the built program";
  ASSERT_EQ(run.Status, 0) << run.Output;
  ASSERT_TRUE(std::filesystem::exists(picture)) << run.Output;
  TPngImage png;
  ASSERT_NO_THROW(png.LoadFromFile(picture));
  EXPECT_GT(png.Width(), 600);
  EXPECT_GT(png.Height(), 400);
}

// The built program: in the editor the MiniBar's command opened, "Show/Hide
// Templates" shows the templates panel, pictured as that window.
TEST(MailMsgProgram, TheTemplatesPanelOpensInTheRunningProgram) {
  TTestFolder folder("mailmsgtemplates");
  const std::string picture = mailmsg_test::MsgShot("MailMsg_program_templates.png");
  std::filesystem::remove(picture);
  // The two actions run one after the other, so the second finds the editor that the first has
  // opened.
  const TProgramRun run =
      RunProgramOnCommand(folder, "actAddMail,actShowTemplates VELLUMIX_SNAPSHOT_WINDOW='" + picture + "'", "");
  ASSERT_FALSE(run.Folder.empty()) << "VX_PROGRAM names the built program";
  ASSERT_EQ(run.Status, 0) << run.Output;
  ASSERT_TRUE(std::filesystem::exists(picture)) << run.Output;
  TPngImage png;
  ASSERT_NO_THROW(png.LoadFromFile(picture));
  EXPECT_GT(png.Width(), 600);
  // The panel's state is what the window saves at its close.
  std::ifstream settings(run.Folder / "VellumixSettings.ini");
  // Reads the whole file, which is complete because the program has ended by now. The extra
  // parentheses around the first iterator are needed: without them the line would declare a
  // function and not a string.
  const std::string text((std::istreambuf_iterator<char>(settings)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("ShowTemplates=1"), std::string::npos) << text;
}
