// The messages window's commands on its rows: the statements and names
// they build alone, then the commands on one database shared by the
// suite (each case empties the message tables first), and an end-to-end
// run that receives from the test servers, marks, moves and reopens.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <random>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "FocusHost.h"
#include "MailTestSupport.h"
#include "NetTestSupport.h"
#include "controls/plixContactGrid.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/MailData.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/mime/IdMessage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Resources.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TestSupport.h"
#include "platform/vcl/PrintDialogs.h"
#include "platform/vcl/Printers.h"
#include "datamodule/LinkDispatcher.h"
#include "sections/mail/MailPreview.h"
#include "sections/reports/printing/uPrintPrev.h"
#include "tests/support/PdfPeer.h"
#include "platform/richview/RVPrint.h"
#include "controls/PlixWrappers.h"
#include "controls/plixTabset.h"
#include "platform/toolbar/TBXToolbars.h"
#include "sections/mail/MailListRows.h"
#include "sections/mail/MailMessageCommands.h"
#include "sections/mail/MailThreads.h"
#include "sections/mail/uMailMsgForm.h"
#include "sections/mail/uMailsForm.h"
#include "shell/ShellCommandWindows.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestFolder.h"

namespace mailcommands_test {

namespace fs = std::filesystem;

// Drives the message window's commands and checks them against what they leave in the database, in
// the list rows and in the folder tree. Most cases store rows, choose a folder so that the list
// loads them, select some, queue the answers a dialog will get, call the command and compare
// columns and counters. The data module and window are static and outlive each case, so set-up
// puts settings, tables and window state back, while the chooser, the send recorder and the status
// texts belong to one case. The end-to-end fixtures instead build their own data module and pump
// posted messages until a real transfer ends.
WideString W(const std::string& Text) { return UTF8Decode(Text); }
WideString N(Int64 Value) { return UTF8Decode(IntToStr(Value)); }

// The path for a screenshot, in the folder VX_SCREENSHOTS names or else in one under the system's
// temporary folder. The folder is made on demand; one that is already there is no error, so
// repeated calls need no check.
std::string Shot(const std::string& Name) {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const fs::path out = dir != nullptr ? fs::path(dir) : fs::temp_directory_path() / "mail-screenshots";
  fs::create_directories(out);
  return (out / Name).string();
}

// The width and height a PNG file's header gives (0 for none).
std::pair<int, int> PngSize(const std::string& File) {
  // Reads the fixed start of a PNG: 8 signature bytes, then 4 bytes of length and 4 of type for
  // the first chunk, which puts the width at byte 16 and the height at byte 20. A missing file or
  // one shorter than 24 bytes fails the read and gives {0, 0}. The signature itself is not
  // compared.
  std::ifstream in(File, std::ios::binary);
  unsigned char header[24] = {};
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return {0, 0};
  // PNG numbers are big-endian, so the first byte weighs most: 00 00 03 84 gives 3 * 256 + 132 =
  // 900. The bytes are unsigned, so one of 0x80 or more does not turn negative when it is widened.
  auto at = [&](int I) { return header[I] << 24 | header[I + 1] << 16 | header[I + 2] << 8 | header[I + 3]; };
  return {at(16), at(20)};
}

// ---- alone ----

TEST(MailCommandRules, StatementsNamesSubjectsAndDomains) {
  // The mail group counts from 0 but the columns from 1, so group 2 addresses numofread_user3. The
  // first argument picks plus or minus and the third is the amount, which stays positive: false
  // with 1 gives "-1".
  EXPECT_EQ(MailReadCounterStatement(true, 2, 2, 41), "UPDATE Folders SET numofread_user3=numofread_user3+2 WHERE id=\"41\";");
  EXPECT_EQ(MailReadCounterStatement(false, 9, 1, 7),
            "UPDATE Folders SET numofread_user10=numofread_user10-1 WHERE id=\"7\";");
  EXPECT_EQ(MailReadCounterStatement(true, 0, 15, 3), "UPDATE Folders SET numofread_user1=numofread_user1+15 WHERE id=\"3\";");
  // Here one statement carries both counters, the pair being the change in items and in read
  // messages. Each number brings its own sign, so {-2, -1} lowers both, and a read change of 0
  // leaves its column out of the statement, as {3, 0} shows.
  EXPECT_EQ(MailFolderDeltaStatement(7, 0, {-2, -1}),
            "UPDATE Folders SET NumOfItems=NumOfItems-2, numofread_user1=numofread_user1-1 WHERE id=\"7\";");
  EXPECT_EQ(MailFolderDeltaStatement(8, 4, {3, 0}), "UPDATE Folders SET NumOfItems=NumOfItems+3 WHERE id=\"8\";");
  EXPECT_EQ(MailFolderDeltaStatement(8, 10, {1, 1}), "UPDATE Folders SET NumOfItems=NumOfItems+1 WHERE id=\"8\";")
      << "no counter outside the ten groups";

  // The two dates lie in different months, so the name shows which of them was used: March 2026
  // for the sent date, November 2025 for the received one. The expected text is built with the
  // same formatting call, which keeps the case free of month names in one language.
  const TDateTime sent = EncodeDate(2026, 3, 14), received = EncodeDate(2025, 11, 2);
  EXPECT_EQ(MailArchiveFolderName(sent, received), u"Archive: " + W(FormatDateTime("mmm yyyy", sent)));
  EXPECT_EQ(MailArchiveFolderName(0, received), u"Archive: " + W(FormatDateTime("mmm yyyy", received)))
      << "no sent date: the received date";
  EXPECT_EQ(MailArchiveFolderName(1.0, received), u"Archive: " + W(FormatDateTime("mmm yyyy", received)))
      << "a sent date of 1.0 or less counts as none";

  struct TSubject {
    const char16_t* In;
    const char16_t* Out;
  };
  // The prefix is left out when "fw:" stands anywhere in the subject in either case, so "Re: fw:
  // x" stays as it is. "Fwd: Plans" does not contain "fw:", because a "d" comes before the colon,
  // and therefore gets a second prefix. An empty subject becomes the bare prefix.
  for (const TSubject& c : {TSubject{u"Plans", u"Fw: Plans"}, TSubject{u"FW: Plans", u"FW: Plans"},
                            TSubject{u"Re: fw: x", u"Re: fw: x"}, TSubject{u"Fwd: Plans", u"Fw: Fwd: Plans"},
                            TSubject{u"", u"Fw: "}})
    EXPECT_EQ(MailSectionForwardSubject(c.In), c.Out) << UTF8Encode(c.In);

  struct TDomain {
    const char16_t* In;
    const char16_t* Out;
  };
  for (const TDomain& c : {TDomain{u"Ann <ann@Example.org>", u"Example.org"}, TDomain{u"  bob@x.test  ", u"x.test"},
                           TDomain{u"\"a@b\" <c@d.test>", u"b c@d.test"}, TDomain{u"nobody", u""}})
    EXPECT_EQ(MailAddressDomain(c.In), c.Out) << UTF8Encode(c.In);
}

// ---- on a database ----

// The folder chooser answers with the folder the case set.
class TChooser : public TFolderChooser {
public:
  // The choice is copied before the answer is written into it, so Choices holds the request just
  // as the command filled it in, with its section and choosable type. A negative Answer plays a
  // cancelled dialog and leaves FolderId untouched.
  bool Execute(TFolderChoice& Choice) override {
    Choices.push_back(Choice);
    if (Answer < 0) return false;
    Choice.FolderId = Answer;
    return true;
  }
  // Starts as a cancel, so a case that expects a folder to be chosen has to set it first.
  Integer Answer = -1;
  std::vector<TFolderChoice> Choices;
};

// A send thread factory that only records what it was asked to send.
class TRecordingFactory : public TMailThreadFactory {
public:
  std::unique_ptr<TMailThread> CreateReadThread(Tdm&) override { return nullptr; }
  // Notes the account's place and the message id, then returns no thread, so nothing is sent. The
  // cases read Sends to see which account a command settled on.
  std::unique_ptr<TMailThread> CreateSendThread(Tdm&, Integer AccountIndex, Integer MessageId) override {
    Sends.emplace_back(AccountIndex, MessageId);
    return nullptr;
  }
  std::vector<std::pair<Integer, Integer>> Sends;
};

// Google Test makes a new fixture object for each case, but Mail and Form are static and carry
// over. Everything in the shared data module that points at a member of this object is therefore
// set in SetUp and cleared in TearDown. Folders and flag markers that a case adds stay in the
// database for later cases, so cases use folder names of their own and compare marker counts with
// one taken beforehand.
class MailCommands : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Mail = new mailtest::TMailDataModule(); }
  // The last TearDown left dm null, so it is pointed back at the module while the window is
  // destroyed. The window goes before the module whose database it shows, and its slot in
  // SectionForms is emptied first so that the module does not hold a pointer to a freed window.
  static void TearDownTestSuite() {
    dm = &Dm();
    Dm().SectionForms[static_cast<size_t>(SectionMessages)] = nullptr;
    delete Form;
    Form = nullptr;
    dm = nullptr;
    delete Mail;
    Mail = nullptr;
  }
  // Puts the shared module into a known state before each case. The settings need it because cases
  // change them: ticking the "don't show again" box clears ConfirmMoveItem, for one, and without
  // the reset a later case would wait for a question that is not asked.
  void SetUp() override {
    VclTest::Begin();
    RegisterMailMessageWindow();
    dm = &Dm();
    Dm().CommandWindows = &Windows;
    Dm().FolderChooser = &Chooser;
    Dm().MailThreads = &Threads;
    Dm().Settings.ConfirmDeleteItem = true;
    Dm().Settings.ConfirmMoveItem = true;
    Dm().Settings.ConfirmBestGuessAccount = true;
    Dm().Settings.ClearAttachmentsBeforeReply = false;
    Dm().Settings.ClearAttachmentsBeforeForward = false;
    Dm().Settings.FocuseDestinationFolderAfterDD = false;
    Dm().Settings.MailPreviewMsgReadTimeout = 0;
    // Mail group 0 is the default reader: it owns bit 0 of HasReadMU and the column
    // numofread_user1. Cases that look at another group set this index to 2 themselves.
    Dm().SignInState().UserMailIndex = 0;
    Dm().MailReceiving = false;
    Dm().MailSending = false;
    Dialogs().Answers.clear();
    Dialogs().Questions.clear();
    Dialogs().Messages.clear();
    Dialogs().TickDontShowAgain = false;
    // A command that shows progress lets messages be processed between its steps, and each time
    // the current status text is noted here. An empty list thus means that the command reported no
    // progress. The handler captures this object, so TearDown has to remove it before the object
    // is gone.
    Dialogs().OnProcessMessages = [this] { StatusTexts.push_back(UTF8Encode(Dm().MailStatusText())); };
    // Each case starts without messages, links or counts.
    Batch([] {
      // The rows are removed by plain statements that do not touch the folder counters, so the
      // counters are set to 0 by hand alongside. The first three read columns are enough for these
      // cases, which use groups 0 and 2.
      for (const char* sql : {"DELETE FROM EmailList;", "DELETE FROM EmailBody;", "DELETE FROM Links;",
                              "DELETE FROM EmailAccounts;", "DELETE FROM EmailRules;",
                              "UPDATE Folders SET NumOfItems=0, numofread_user1=0, numofread_user2=0, numofread_user3=0;"})
        Exec(sql);
    });
    // The rules are also held in memory, so emptying their table alone would leave those of an
    // earlier case in force.
    Dm().MailRules.clear();
    Inbox = Dm().GetTopFolderId(1310);
    Outbox = Dm().GetTopFolderId(1330);
    Sent = Dm().GetTopFolderId(1340);
    Deleted = Dm().GetTopFolderId(1350);
    Junk = Dm().GetTopFolderId(1360);
    // One window for the suite (making it is the costly part); each case
    // starts from a fresh tree and an empty list.
    if (Form == nullptr) {
      Form = new TMailsForm(nullptr);
      Form->SetBounds(0, 0, 1000, 640);
      Form->Show();
    }
    Dm().SectionForms[static_cast<size_t>(SectionMessages)] = Form;
    Form->CardGrid->Clear();
    Form->vstMailsList->Clear();
    // The shared window remembers its current folder and the marker last chosen; both are
    // forgotten here so that a case does not act on a folder or a marker from the one before. The
    // sort order is set again below for the same reason, since the duplicates case sorts by
    // subject.
    Form->HasCurrentNode = false;
    Form->FlagMarkerTag = 0;
    Form->vstMailsList->Header()->SetSortColumn(mlcReceived);
    Form->vstMailsList->Header()->SetSortDirection(sdDescending);
    // Comes after the counters were set to 0, because the nodes take their counts from the stored
    // folders when the tree is built.
    Form->BuildFolderTree();
  }
  // Closes what a case left open and takes this object's members out of the shared module. The
  // forms are walked from the end because deleting an editor takes it out of the Screen's list:
  // going down, the places still to visit keep their index. Messages posted meanwhile are run
  // while dm and the handlers are still in place.
  void TearDown() override {
    for (Integer i = Screen->FormCount() - 1; i >= 0; --i)
      if (auto* editor = dynamic_cast<TMailMsgForm*>(Screen->Forms(i))) delete editor;
    VclTest::RunPostedMessages();
    Dialogs().OnProcessMessages = nullptr;
    // These three point at members of the fixture object, which is destroyed right after TearDown
    // while the module lives on.
    Dm().CommandWindows = nullptr;
    Dm().FolderChooser = nullptr;
    Dm().MailThreads = nullptr;
    Dm().SignInState().UserMailIndex = 0;
    // The rights case signs in as an ordinary user; the shared module has to return to an
    // administrator, or the cases after it would run under whatever rights are set.
    Dm().SignInState().IsAdministrator = true;
    dm = nullptr;
    VclTest::End();
  }
  static Tdm& Dm() { return Mail->Dm; }
  static TScriptedDialogs& Dialogs() { return Mail->Under.Dialogs; }
  // Runs a statement straight on the database, past the window and the data module. Rows and tree
  // nodes already loaded do not learn of the change, so a case writes first and then chooses the
  // folder or rebuilds the tree.
  static void Exec(const std::string& Sql) {
    TPlixDBQuery query(&Dm().VxOrg());
    query.SetDatabaseName(Dm().VxOrg().DatabaseName());
    query.GetSQL().SetText(W(Sql));
    query.ExecSQL();
  }
  static Integer Number(const std::string& Sql) { return Mail->Number(W(Sql)); }
  // Reads the stored counter, not the number of rows. A command that moves rows but forgets the
  // counter is caught by comparing this with the rows' own FolderId.
  Integer Items(Integer Folder) { return Number("SELECT NumOfItems AS N FROM Folders WHERE id = " + std::to_string(Folder) + ";"); }
  // Takes the group from 0 and reads the column one higher, so group 2 reads numofread_user3.
  Integer ReadOf(Integer Folder, Integer Group = 0) {
    return Number("SELECT numofread_user" + std::to_string(Group + 1) + " AS N FROM Folders WHERE id = " +
                  std::to_string(Folder) + ";");
  }
  bool Replied(Integer Id) {
    TPlixDBTable& list = Dm().Table("EmailList");
    EXPECT_TRUE(list.Locate("id", Variant(Id), {}));
    return list.GetBoolean("HasRepliedTo");
  }
  // Reads any whole-number column of one message straight from the table, which shows what a
  // command stored rather than what the list displays.
  Integer Field(Integer Id, const std::string& Column) {
    return Number("SELECT " + Column + " AS N FROM EmailList WHERE id = " + std::to_string(Id) + ";");
  }
  // A stored message from its raw text; its id.
  Integer Store(Integer Folder, const std::string& Raw, Integer MailType = 0, Cardinal Read = 0) {
    // Puts the raw text through the module's own path for received mail, so the row has a body
    // that replies, forwards and the preview can parse. AddRow is the cheaper way for cases that
    // need no body.
    TIdMessage message;
    message.LoadFromBytes(Raw);
    Integer id = 0;
    EXPECT_TRUE(Dm().StoreReceivedMessage(Folder, 0, false, 0, message, 0, Raw, id));
    // The read mask is written to the row alone and does not raise the folder's read counter. A
    // case that stores messages as already read and then checks counters sets them to fit by its
    // own statement first.
    Exec("UPDATE EmailList SET MailType=" + std::to_string(MailType) + ", HasReadMU=" + std::to_string(Read) +
         " WHERE id=" + std::to_string(id) + ";");
    return id;
  }
  static std::string Raw(const std::string& Subject, const std::string& To = "Me <me@example.test>, cy@example.test",
                         const std::string& Extra = "\r\nText\r\n") {
    return "From: Ann Other <ann@example.test>\r\nTo: " + To + "\r\nCc: dee@example.test\r\nSubject: " + Subject +
           "\r\nDate: Tue, 05 Mar 2024 14:07:09 +0000\r\nMessage-ID: <src-" + Subject.substr(0, 3) +
           "@example.test>\r\nDKIM-Signature: v=1; a=rsa-sha256; d=example.test\r\n" + Extra;
  }
  // Rows of a plain kind, without bodies worth parsing.
  Integer AddRow(Integer Folder, const std::string& Subject, Cardinal Read, Integer Size = 300) {
    // The body is posted first because the list row stores its id in BodyId. Deleting commands are
    // checked by that id, so each row gets a body of its own even though it holds nothing but a
    // size.
    TPlixDBTable& bodies = Dm().Table("EmailBody");
    bodies.Append();
    bodies.SetInteger("SizeOfEmail", Size);
    bodies.Post();
    const Integer body = bodies.GetInteger("id");
    TPlixDBTable& list = Dm().Table("EmailList");
    list.Append();
    list.SetInteger("FolderId", Folder);
    list.SetWideString("Subject", W(Subject));
    list.SetWideString("SentFrom", u"Ann <ann@example.org>");
    list.SetWideString("RawSentFrom", u"ann@example.org");
    list.SetWideString("SentTo", u"me@example.org");
    list.SetWideString("RawSentTo", u"me@example.org");
    // The half day puts both times at noon. All rows made here share the same two dates, so their
    // order under the received-date sort is a tie, and cases that depend on the order read it from
    // the list instead of assuming the order of insertion. Both dates fall in March 2026, which
    // gives one archive month for either.
    list.SetDateTime("EmailSentDate", EncodeDate(2026, 3, 14) + 0.5);
    list.SetDateTime("EmailRecdDate", EncodeDate(2026, 3, 15) + 0.5);
    list.SetInteger("EmailSize", Size);
    list.SetCardinal("HasReadMU", Read);
    list.SetBoolean("HasRepliedTo", false);
    list.SetInteger("BodyId", body);
    list.SetInteger("MailType", 0);
    list.SetInteger("FlagId", 0);
    list.SetInteger("SpamIndex", 0);
    list.Post();
    const Integer id = list.GetInteger("id");
    // Keeps the stored counters in step with the new row. Of the read mask only bit 0 is counted:
    // a mask of 3 raises numofread_user1 and leaves numofread_user2 as it was.
    Dm().AddFolderItemCount(Folder, 1);
    if ((Read & 1u) != 0) Exec("UPDATE Folders SET numofread_user1=numofread_user1+1 WHERE id=" + std::to_string(Folder) + ";");
    return id;
  }
  // Selecting the folder's node is what fills the message list, so this comes after the rows are
  // written and before Select, which looks the rows up in the list.
  void Choose(Integer Folder) { Dm().SelectNodeById(Form->vstMailsTree, Folder); }
  TVirtualNode* NodeOfRow(Integer Id) {
    // A linear walk over the nodes; those without a row record are passed over. Null means that
    // the list does not show the message, which the cases use as proof that a row has left it.
    for (TVirtualNode* n = Form->vstMailsList->GetFirst(); n != nullptr; n = Form->vstMailsList->GetNext(n))
      if (const TMailListRow* row = Form->Row(n); row != nullptr && row->Id == Id) return n;
    return nullptr;
  }
  TMailListRow* RowOf(Integer Id) { return Form->Row(NodeOfRow(Id)); }
  // Only these rows selected, the first focused (the preview left alone:
  // it is not what these cases look at).
  void Select(const std::vector<Integer>& Ids) {
    // The change handler is moved aside while the selection is built and put back at the end. The
    // explicit null is needed because a handler that was moved from need not be empty. Focus goes
    // to the first id given; with no ids the selection is cleared and the focus stays where it
    // was.
    auto change = std::move(Form->vstMailsList->OnChange);
    Form->vstMailsList->OnChange = nullptr;
    Form->vstMailsList->ClearSelection();
    for (Integer id : Ids) Form->vstMailsList->SetSelected(NodeOfRow(id), true);
    if (!Ids.empty()) Form->vstMailsList->SetFocusedNode(NodeOfRow(Ids.front()));
    Form->vstMailsList->OnChange = std::move(change);
  }
  // The folder's node record; a missing node fails the case here.
  TFolderNodeData& NodeData(Integer Folder) {
    // Throws rather than asserts, because a fatal Google Test assertion can only be used in a
    // function that returns nothing. The reference points into the tree's own node, so callers
    // read or copy its counts at once and do not hold it across a command that may rebuild the
    // tree.
    TFolderNodeData* data =
        Form->vstMailsTree->GetNodeRecord<TFolderNodeData>(Dm().FindNodeById(Form->vstMailsTree, Folder));
    if (data == nullptr) throw std::runtime_error("no node for folder " + std::to_string(Folder));
    return *data;
  }
  TMailMessageCommands& C() { return *Form->Commands; }
  // An action works out its state when it is updated, so the update is asked for first; otherwise
  // the answer could date from an earlier selection or right.
  bool Enabled(TAction* Action) {
    Action->Update();
    return Action->Enabled();
  }
  bool Visible(TAction* Action) {
    Action->Update();
    return Action->Visible();
  }
  Integer SendingAccount(const std::string& Name, const std::string& Address, bool Active = true) {
    // Stores an account whose sending side is on or off as asked. Accounts with sending off are
    // there to show that the commands pass them over, even where their name or address would fit
    // best.
    TMailAccItemData a = Mail->Account(W(Name), 0, u"127.0.0.1");
    a.FromAddress = W(Address);
    a.ActiveSend = Active;
    return Mail->Insert(a);
  }
  // A folder row, the tree rebuilt to show it.
  Integer UserFolder(const std::string& Name, Integer Parent = 0) {
    // Without a parent the folder goes under the root of the messages section. The tree has to be
    // rebuilt before Choose or NodeData can find the new node. Its counts are those stored at that
    // moment, so rows added afterwards call for a further rebuild or a comparison of differences.
    const Integer id = Dm().AddFolderRecord(Parent > 0 ? Parent : Dm().GetTopFolderId(1300), 1301, W(Name), 27, Now(),
                                            0, WideString(), false);
    Form->BuildFolderTree();
    return id;
  }

  // Many rows in one transaction: one commit for all.
  static void Batch(const std::function<void()>& Work) { RunInOneTransaction(Dm().VxOrg(), Work); }

  static mailtest::TMailDataModule* Mail;
  static TMailsForm* Form;
  TShellCommandWindows Windows;
  TChooser Chooser;
  TRecordingFactory Threads;
  // One entry for each time a command let messages be processed, in order. Cases clear it just
  // before the command whose progress they look at.
  std::vector<std::string> StatusTexts;
  Integer Inbox = 0, Outbox = 0, Sent = 0, Deleted = 0, Junk = 0;
};
mailtest::TMailDataModule* MailCommands::Mail = nullptr;
TMailsForm* MailCommands::Form = nullptr;

TEST_F(MailCommands, RightsShowAndEnableEachCommand) {
  // The row waits in the Outbox because "Send Selected Mail" is enabled there and not in the
  // Inbox; so one selection serves the whole table of commands below.
  const Integer id = AddRow(Outbox, "Waiting", 1);
  Choose(Outbox);
  Select({id});
  struct TCase {
    Integer Right;
    TAction* Action;
  };
  const TCase cases[] = {{89, C().actComposeMail},       {85, C().actReplyMail},  {86, C().actForwardMail},
                         {82, C().actOpenMail},          {84, C().actSendSelectedMail},
                         {105, C().actDeletMail},        {82, C().actChangeColorOfMail},
                         {26, C().actCreateLinkTo},      {105, C().actEmptyDeletedFolder},
                         {105, C().actEmptyJunkFolder}};
  // As an ordinary user, so that the single right set to 0 below is what decides.
  Dm().SignInState().IsAdministrator = false;
  for (const TCase& c : cases) {
    SCOPED_TRACE(UTF8Encode(c.Action->Caption()));
    EXPECT_TRUE(Enabled(c.Action));
    EXPECT_TRUE(Visible(c.Action));
    // A right is kept three places further on in the table, so right 89 is entry 92. Each pass
    // turns off one right, checks the action and turns the right on again, so that the next action
    // is judged by its own right alone.
    Dm().SignInState().UserRights[static_cast<size_t>(c.Right) + 3] = 0;
    EXPECT_FALSE(Enabled(c.Action));
    EXPECT_FALSE(Visible(c.Action));
    Dm().SignInState().UserRights[static_cast<size_t>(c.Right) + 3] = 1;
  }
  // Reply All goes with the reply right and is hidden whenever disabled.
  Dm().SignInState().UserRights[85 + 3] = 0;
  EXPECT_FALSE(Visible(C().actReplyAll));
  Dm().SignInState().UserRights[85 + 3] = 1;
  EXPECT_TRUE(Visible(C().actReplyAll));
  // Sending only from the Outbox, never while a send runs.
  Dm().MailSending = true;
  EXPECT_FALSE(Enabled(C().actSendSelectedMail));
  Dm().MailSending = false;
  // In the Inbox the send command is disabled yet still visible: a folder that does not fit only
  // disables it, while a missing right hides it as well.
  const Integer other = AddRow(Inbox, "Elsewhere", 1);
  Choose(Inbox);
  Select({other});
  EXPECT_FALSE(Enabled(C().actSendSelectedMail));
  EXPECT_TRUE(Visible(C().actSendSelectedMail));
  EXPECT_TRUE(Enabled(C().actMovMails));
  EXPECT_TRUE(Enabled(C().actArchive));
  // Both the selection and the focus are cleared, since either could give a command a row to work
  // on. What needs a message goes off, while running the rules on the folder and marking all stay
  // available, as they work on the whole list.
  Form->vstMailsList->ClearSelection();
  Form->vstMailsList->SetFocusedNode(nullptr);
  for (TAction* a : {C().actReplyMail, C().actOpenMail, C().actMovMails, C().actDeletMail, C().actRunRules})
    EXPECT_FALSE(Enabled(a)) << UTF8Encode(a->Caption());
  EXPECT_TRUE(Enabled(C().actRunRulesOnFolder));
  EXPECT_TRUE(Enabled(C().actMarkAll[0]));
  EXPECT_FALSE(Enabled(C().actMarkSelected[0]));
}

TEST_F(MailCommands, ReplyAndReplyAllFillTheEditorAndMarkTheSelectionRead) {
  SendingAccount("B second", "second@example.test");
  SendingAccount("A first", "first@example.test");
  SendingAccount("0 not sending", "never@example.test", false);
  const Integer many = Store(Inbox, Raw("Plans"));
  const Integer one = Store(Inbox, Raw("Alone", "me@example.test"));
  const Integer answered = Store(Inbox, Raw("AW: re: Status"));
  Choose(Inbox);
  Select({many});
  TMailMsgForm* reply = C().actReplyMailExecute(false);
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(Field(many, "HasReadMU"), 1) << "the selection is marked read";
  EXPECT_EQ(reply->Caption(), u"Vellumix - Reply to Message");
  // The editor's mode tells the uses apart: 1 for a reply, 0 for a draft or a forward and 2 for a
  // message opened to be read.
  EXPECT_EQ(reply->EditorMode, 1);
  EXPECT_TRUE(reply->IsReply);
  EXPECT_EQ(reply->MessageId, many);
  EXPECT_EQ(reply->MessageFolderId, Inbox);
  EXPECT_EQ(reply->edSubject->Text(), u"Re: Plans");
  EXPECT_EQ(reply->edTo->Text(), u"ann@example.test");
  EXPECT_EQ(reply->edFrom->Text(), u"first@example.test") << "the first sending account by name";
  EXPECT_EQ(reply->edCC->Text(), u"");
  EXPECT_FALSE(reply->IsModified());
  // The built message: a fresh header set answering the source.
  TIdMessage& built = *reply->MailMessage;
  EXPECT_EQ(built.ExtraHeaders.Values("In-reply-to"), "<src-Pla@example.test>");
  // The source carries a DKIM signature, as each message built by Raw does. A signature belongs to
  // the message it was made for, so the reply must not take it over; the whole serialised text is
  // searched, not just the header list.
  const std::string bytes = built.SaveToBytes();
  EXPECT_EQ(bytes.find("DKIM-Signature"), std::string::npos) << bytes;
  EXPECT_EQ(bytes.find("src-Pla@example.test>\r\nMessage-ID"), std::string::npos);

  TMailMsgForm* all = C().actReplyMailExecute(true);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->edTo->Text(), u"ann@example.test, me@example.test, cy@example.test");
  EXPECT_EQ(all->edCC->Text(), u"dee@example.test");
  Select({one});
  TMailMsgForm* single = C().actReplyMailExecute(true);
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(single->edTo->Text(), u"ann@example.test") << "one recipient: a plain reply";
  EXPECT_EQ(single->edCC->Text(), u"");
  Select({answered});
  EXPECT_EQ(C().actReplyMailExecute(false)->edSubject->Text(), u"AW: re: Status") << "\"Re:\" anywhere stays";
  // The double click opens or answers, as "OpenMessOnDblClick" says.
  for (const bool open : {true, false}) {
    Dm().Settings.OpenMessOnDblClick = open;
    // Cleared before each double click so that a pointer found afterwards proves this click made
    // an editor, and not one of the replies above.
    C().LastEditor = nullptr;
    Form->vstMailsList->OnDblClick(Form->vstMailsList);
    ASSERT_NE(C().LastEditor, nullptr);
    EXPECT_EQ(C().LastEditor->Caption(), open ? u"Vellumix - Message" : u"Vellumix - Reply to Message");
  }
}

TEST_F(MailCommands, ReplyOfDraftsAndUnansweredKindsAndDroppedAttachments) {
  // This text goes in where Raw would put the blank line and the body, so it begins with two more
  // header lines and then opens the multipart body: one text part and one attachment.
  const std::string withPart =
      Raw("Parts", "me@example.test",
          "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\nContent-Type: "
          "text/plain\r\n\r\nBody text.\r\n--b1\r\nContent-Type: application/zip; name=\"a.zip\"\r\n"
          "Content-Disposition: attachment; filename=\"a.zip\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
          "UEsFBgAAAAA=\r\n--b1--\r\n");
  const Integer draft = Store(Dm().GetTopFolderId(1320), Raw("Draft text"), 1);
  const Integer feed = Store(Inbox, Raw("Announcement"), 3);
  const Integer parts = Store(Inbox, withPart);
  // The section's root lists the messages of the folders below it, so the draft and the two Inbox
  // messages can be selected in turn without changing folder.
  Choose(Dm().GetTopFolderId(1300));
  Select({draft});
  TMailMsgForm* edit = C().actReplyMailExecute(false);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->Caption(), u"Vellumix - Edit Draft Message");
  EXPECT_EQ(edit->DraftId, draft);
  EXPECT_EQ(edit->EditorMode, 0);
  EXPECT_FALSE(edit->IsModified());
  Select({feed});
  // The number of open forms is compared as well as the result, so an editor that was made but not
  // returned would still be noticed.
  const Integer before = Screen->FormCount();
  EXPECT_EQ(C().actReplyMailExecute(false), nullptr);
  EXPECT_EQ(Screen->FormCount(), before) << "MailType 3 opens nothing";
  EXPECT_EQ(Field(feed, "HasReadMU"), 1) << "but is marked read";

  Select({parts});
  // Both replies come from the same source, with the setting switched between them. The first
  // editor still has its parts after the second was made without any, which shows that each editor
  // works on a message of its own.
  TMailMsgForm* kept = C().actReplyMailExecute(false);
  ASSERT_NE(kept, nullptr);
  Dm().Settings.ClearAttachmentsBeforeReply = true;
  TMailMsgForm* dropped = C().actReplyMailExecute(false);
  ASSERT_NE(dropped, nullptr);
  EXPECT_EQ(dropped->MailMessage->MessageParts.Count(), 0);
  EXPECT_NE(kept->MailMessage->MessageParts.Count(), 0);
}

TEST_F(MailCommands, ForwardAndOpen) {
  SendingAccount("Only", "only@example.test");
  const Integer plain = Store(Inbox, Raw("Plans"));
  const Integer fwd = Store(Inbox, Raw("re: FW: done"));
  const Integer draft = Store(Inbox, Raw("Unsent"), 1);
  Choose(Inbox);
  Select({plain});
  TMailMsgForm* forward = C().actForwardMailExecute();
  ASSERT_NE(forward, nullptr);
  EXPECT_EQ(forward->Caption(), u"Vellumix - Forward Message");
  // A forward is a new message and not an answer, so it has no source id and IsReply is false. It
  // still starts from the source's content, which is why the signature is looked for here too.
  EXPECT_EQ(forward->MessageId, -1);
  EXPECT_FALSE(forward->IsReply);
  EXPECT_EQ(forward->EditorMode, 0);
  EXPECT_EQ(forward->edSubject->Text(), u"Fw: Plans");
  EXPECT_EQ(forward->edTo->Text(), u"");
  EXPECT_EQ(forward->edFrom->Text(), u"only@example.test");
  EXPECT_EQ(forward->MailMessage->SaveToBytes().find("DKIM"), std::string::npos);
  Select({fwd});
  EXPECT_EQ(C().actForwardMailExecute()->edSubject->Text(), u"re: FW: done");
  // The draft is refused with an error before anything is written, so it is still unread
  // afterwards, unlike the kind that a reply opens nothing for but marks read all the same.
  Select({draft});
  EXPECT_EQ(C().actForwardMailExecute(), nullptr);
  ASSERT_EQ(Dialogs().Messages.size(), 1u);
  EXPECT_EQ(Dialogs().Messages[0].second, u"You cannot Forward a Draft Message.");
  EXPECT_EQ(Dialogs().Messages[0].first, TDataModuleMessage::Error);
  EXPECT_EQ(Field(draft, "HasReadMU"), 0) << "a refused forward marks nothing";

  TMailMsgForm* opened = C().actOpenMailExecute();
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->Caption(), u"Vellumix - Edit Draft Message");
  EXPECT_EQ(opened->DraftId, draft);
  // A draft takes To and From as the list row holds them, rather than the addresses of a parsed
  // message or those of a sending account. Opening a received message, below, fills To and Cc from
  // the message itself.
  EXPECT_EQ(opened->edTo->Text(), RowOf(draft)->SentTo);
  EXPECT_EQ(opened->edFrom->Text(), RowOf(draft)->SentFrom);
  EXPECT_EQ(opened->edSubject->Text(), u"Unsent");
  Select({plain});
  TMailMsgForm* view = C().actOpenMailExecute();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Caption(), u"Vellumix - Message");
  EXPECT_EQ(view->EditorMode, 2);
  EXPECT_TRUE(view->IsReply);
  EXPECT_TRUE(view->edSubject->ReadOnly());
  EXPECT_EQ(view->edTo->Text(), u"me@example.test, cy@example.test");
  EXPECT_EQ(view->edCC->Text(), u"dee@example.test");
}

TEST_F(MailCommands, SendSelectedMailChoosesTheAccountByAddressThenByDomain) {
  // Adds one waiting message with the given sender and selects it alone. The sender is set by a
  // statement before the folder is chosen, so the list loads the new value. Messages of earlier
  // calls remain in the Outbox but are not selected.
  auto waiting = [this](const std::string& From) {
    const Integer id = AddRow(Outbox, "Out", 1);
    Exec("UPDATE EmailList SET SentFrom='" + From + "' WHERE id=" + std::to_string(id) + ";");
    Choose(Outbox);
    Select({id});
    return id;
  };
  // No sending account: the set-up question.
  waiting("Me <me@here.test>");
  // The second button of the set-up question closes it. With no account to send with, the question
  // comes before any attempt at matching the sender.
  Dialogs().Answers = {mrSecondButton};
  C().actSendSelectedMailExecute();
  ASSERT_EQ(Dialogs().Questions.size(), 1u);
  EXPECT_EQ(Dialogs().Questions[0].Buttons, (std::vector<WideString>{u"Manage &Accounts", u"Clos&e", u"&Cancel"}));
  EXPECT_EQ(Dialogs().Questions[0].Kind, TDataModuleMessage::Error);

  SendingAccount("Work", "Boss@Work.test");
  SendingAccount("Home", "me@home.test");
  SendingAccount("Off", "me@here.test", false);
  struct TCase {
    const char* From;
    const char16_t* Account;  // nullptr: none
  };
  for (const TCase& c : {TCase{"Me <ME@HOME.test>", u"Home"}, TCase{"\"x\" <other@WORK.TEST>", u"Work"},
                         TCase{"Me <me@here.test>", nullptr}}) {
    SCOPED_TRACE(c.From);
    Dialogs().Questions.clear();
    Dialogs().Messages.clear();
    Dialogs().Answers = {mrSecondButton};
    waiting(c.From);
    C().actSendSelectedMailExecute();
    if (c.Account == nullptr) {
      ASSERT_EQ(Dialogs().Messages.size(), 1u);
      EXPECT_EQ(Dialogs().Messages[0].second,
                u"Vellumix is unable to ascertain which account to use to send this message. ");
      EXPECT_TRUE(Dialogs().Questions.empty());
      continue;
    }
    ASSERT_EQ(Dialogs().Questions.size(), 1u);
    EXPECT_EQ(Dialogs().Questions[0].Text, WideString(u"Do you want to send this message using the account:  ") + c.Account);
    EXPECT_EQ(Dialogs().Questions[0].Buttons, (std::vector<WideString>{u"&Send now", u"&Dont Send", u"&Cancel"}));
  }
  EXPECT_TRUE(Threads.Sends.empty()) << "\"&Dont Send\" sends nothing";
  // Confirmed, and without the question: the account's place and the row.
  const Integer id = waiting("me@home.test");
  // The first call is confirmed through the question, the second runs with the question switched
  // off. The two equal entries show that both ways ask for the same account and message. The
  // account is given by its place in the list, counted from 0.
  Dialogs().Answers = {mrFirstButton};
  C().actSendSelectedMailExecute();
  Dm().Settings.ConfirmBestGuessAccount = false;
  C().actSendSelectedMailExecute();
  EXPECT_EQ(Threads.Sends, (std::vector<std::pair<Integer, Integer>>{{0, id}, {0, id}}))
      << "Home is first by name among the sending accounts";
}

TEST_F(MailCommands, DeleteMovesOutsideDeletedAndPurgesInsideIt) {
  // One read and two unread messages, so that moving A and B has to change the item count by 2 but
  // the read count by 1. The link between A and B is there for the purge further down.
  const Integer a = AddRow(Inbox, "A", 1), b = AddRow(Inbox, "B", 0), c = AddRow(Inbox, "C", 0);
  Dm().AddLink(51000, a, 51000, b);
  Choose(Inbox);
  Select({a, b});
  Dialogs().Answers = {mrSecondButton};
  C().actDeletMailExecute();
  ASSERT_EQ(Dialogs().Questions.size(), 1u);
  EXPECT_EQ(Dialogs().Questions[0].Text, u"Are you sure you want to move the selected messages to the deleted folder?");
  EXPECT_EQ(Dialogs().Questions[0].Buttons, (std::vector<WideString>{u"&Move to Deleted", u"&Cancel"}));
  EXPECT_EQ(Field(a, "FolderId"), Inbox) << "no: nothing moves";
  Dialogs().Answers = {mrFirstButton};
  // Ticking the box together with a yes turns off the question for moves. The question for
  // deleting for good has a setting of its own, which is still on, so the purge below asks again.
  Dialogs().TickDontShowAgain = true;
  C().actDeletMailExecute();
  EXPECT_FALSE(Dm().Settings.ConfirmMoveItem) << "the box is bound to ConfirmMoveItem";
  EXPECT_EQ(Field(a, "FolderId"), Deleted);
  EXPECT_EQ(Field(b, "FolderId"), Deleted);
  EXPECT_EQ(Items(Inbox), 1);
  EXPECT_EQ(ReadOf(Inbox), 0);
  EXPECT_EQ(Items(Deleted), 2);
  EXPECT_EQ(ReadOf(Deleted), 1);
  EXPECT_EQ(Form->vstMailsList->RootNodeCount(), 1u) << "the list stays in its folder";
  EXPECT_EQ(Form->Row(Form->vstMailsList->FocusedNode())->Id, c) << "the next row takes the focus";

  // Inside the Deleted folder the same command removes the message for good. The body's id is read
  // beforehand, since afterwards there is no row left to read it from.
  Dialogs().TickDontShowAgain = false;
  Choose(Deleted);
  Select({a});
  const Integer bodyA = Field(a, "BodyId");
  Dialogs().Answers = {mrFirstButton};
  C().actDeletMailExecute();
  ASSERT_FALSE(Dialogs().Questions.empty());
  EXPECT_EQ(Dialogs().Questions.back().Text, u"Are you sure you want to completely delete the selected messages?");
  EXPECT_EQ(Dialogs().Questions.back().Buttons, (std::vector<WideString>{u"&Delete", u"&Cancel"}));
  EXPECT_EQ(Number("SELECT COUNT(*) AS N FROM EmailList WHERE id=" + std::to_string(a) + ";"), 0);
  EXPECT_EQ(Number("SELECT COUNT(*) AS N FROM EmailBody WHERE id=" + std::to_string(bodyA) + ";"), 0);
  // The link went although its other end, B, still exists: a link goes with either of its
  // messages.
  EXPECT_EQ(Number("SELECT COUNT(*) AS N FROM Links;"), 0) << "the message's links go with it";
  EXPECT_EQ(Field(b, "FolderId"), Deleted);
  EXPECT_EQ(Form->vstMailsList->RootNodeCount(), 1u) << "the list reloaded";
  EXPECT_EQ(Dm().DatabaseState.CurrentMailID, b) << "the remaining row is the current one";
}

TEST_F(MailCommands, MovesCountPerMessageShowProgressAboveTwentyAndFollowTheSetting) {
  const Integer target = UserFolder("Target");
  std::vector<Integer> ids;
  // Twenty-one rows, one above the largest number that moves without progress, and five of them
  // read by group 0. With the read message already in the target this makes 22 items and 6 read.
  Batch([&] {
    for (int i = 0; i < 21; ++i) ids.push_back(AddRow(Inbox, "Move " + std::to_string(i), i < 5 ? 1u : 0u));
  });
  const Integer already = AddRow(target, "There already", 1);
  // The selection spans two folders, so it is made from the section's root, which lists both.
  Choose(Dm().GetTopFolderId(1300));
  std::vector<Integer> selection = ids;
  selection.push_back(already);
  Select(selection);
  StatusTexts.clear();
  Chooser.Answer = target;
  // Copied before the move, because the check is on the difference. The tree was built before the
  // rows were added, so the node's starting counts are taken as they stand and must then grow by
  // 21 and 5.
  const Integer nodeItems = NodeData(target).NumOfItems, nodeRead = NodeData(target).ReadCounts[0];
  C().actMovMailsExecute();
  ASSERT_EQ(Chooser.Choices.size(), 1u);
  EXPECT_EQ(Chooser.Choices[0].SectionTopType, 1300);
  EXPECT_EQ(Chooser.Choices[0].ChoosableType, 1301);
  EXPECT_EQ(Items(Inbox), 0);
  EXPECT_EQ(ReadOf(Inbox), 0);
  EXPECT_EQ(Items(target), 22);
  EXPECT_EQ(ReadOf(target), 6);
  EXPECT_EQ(NodeData(target).NumOfItems, nodeItems + 21) << "the one already there is not moved";
  EXPECT_EQ(NodeData(target).ReadCounts[0], nodeRead + 5);
  ASSERT_GE(StatusTexts.size(), 3u);
  EXPECT_EQ(StatusTexts.front(), "Moving Messages...");
  // The heading is entry 0, so entry 3 is the third message. The total of 22 is the size of the
  // selection, including the message that is already in the target and is not moved.
  EXPECT_EQ(StatusTexts[3], "Moving Message 3 of 22");
  EXPECT_TRUE(Dm().MailStatusText().empty());

  // Twenty rows: no progress; the setting selects the target.
  const Integer back = UserFolder("Back");
  Choose(target);
  // Drops the last moved row and the one that was in the target from the start, leaving 20 of the
  // moved ones, the largest selection without progress.
  selection.resize(20);
  Select(selection);
  StatusTexts.clear();
  Dm().Settings.FocuseDestinationFolderAfterDD = true;
  Form->MoveMessages(back, 0);
  EXPECT_TRUE(StatusTexts.empty());
  EXPECT_EQ(Items(back), 20);
  EXPECT_EQ(Form->CurrentNode.id, back);
  // A drop from the data module moves the same way.
  Select({ids[0]});
  // Called through the base type that the data module knows the window by. The list now shows
  // "Back", since the move before it selected its target, so the row is found there.
  static_cast<TMailsSectionWindow*>(Form)->MoveMessages(target, 0);
  EXPECT_EQ(Field(ids[0], "FolderId"), target);
  EXPECT_EQ(Items(back), 19);
}

// The message editor's "Delete Message" and "Junk" take the row out of the
// section's list and select its neighbour; its "Move" selects the target or
// shows the current folder again.
TEST_F(MailCommands, TheEditorsMovesReselectInTheSection) {
  const Integer target = UserFolder("Editor target");
  Batch([&] {
    for (int i = 0; i < 4; ++i) AddRow(Inbox, "Editor row " + std::to_string(i), i % 2 == 0 ? 1u : 0u);
  });
  Choose(Inbox);
  // The ids are read in the order the list shows them, because all four rows have the same dates
  // and the order of ties is not assumed. The later steps speak of a middle row and the last row
  // in this order.
  std::vector<Integer> order;
  for (TVirtualNode* n = Form->vstMailsList->GetFirst(); n != nullptr; n = Form->vstMailsList->GetNext(n))
    if (const TMailListRow* row = Form->Row(n); row != nullptr && row->Id > 0) order.push_back(row->Id);
  ASSERT_EQ(order.size(), 4u);
  // A bare editor that knows its message id is enough: MoveToFolder does the move and tells the
  // section. With FromList true the row is taken out of the list and a neighbour selected; with
  // false the folder is shown again or the target selected. The editor is deleted here, so none
  // piles up until TearDown.
  auto move = [&](Integer Id, Integer Folder, bool FromList) {
    auto* editor = new TMailMsgForm(Application);
    editor->MessageId = Id;
    editor->MoveToFolder(Folder, FromList);
    delete editor;
  };
  auto focusedId = [&] {
    const TMailListRow* row = Form->Row(Form->vstMailsList->FocusedNode());
    return row != nullptr ? row->Id : 0;
  };
  // A middle row: the one after it takes its place, even when another row
  // was selected before.
  Select({order[0]});
  // The first row is selected while the second is moved, which shows that the new focus is worked
  // out from the row that leaves and not from the old selection.
  const Integer items = Form->ItemCount;
  move(order[1], Deleted, true);
  EXPECT_EQ(NodeOfRow(order[1]), nullptr);
  EXPECT_EQ(focusedId(), order[2]);
  EXPECT_EQ(Form->vstMailsList->SelectedCount(), 1u);
  EXPECT_TRUE(Form->vstMailsList->Selected(NodeOfRow(order[2])));
  EXPECT_EQ(Dm().DatabaseState.CurrentMailID, order[2]);
  EXPECT_EQ(Form->ItemCount, items - 1);
  // The last row: the nearest one before it.
  move(order[3], Junk, true);
  EXPECT_EQ(NodeOfRow(order[3]), nullptr);
  EXPECT_EQ(focusedId(), order[2]);
  EXPECT_EQ(Form->ItemCount, items - 2);
  // A message the list does not show changes nothing there.
  const Integer elsewhere = AddRow(target, "Elsewhere", 0);
  // The message lies in a folder the list is not showing. It is moved, but the list's count and
  // focus have to stay as they were.
  move(elsewhere, Deleted, true);
  EXPECT_EQ(Form->ItemCount, items - 2);
  EXPECT_EQ(focusedId(), order[2]);
  // "Move": the current folder shown again without the row ...
  move(order[2], target, false);
  EXPECT_EQ(Form->CurrentNode.id, Inbox);
  EXPECT_EQ(NodeOfRow(order[2]), nullptr);
  EXPECT_NE(NodeOfRow(order[0]), nullptr);
  // ... or, with the setting on, the target folder selected.
  Dm().Settings.FocuseDestinationFolderAfterDD = true;
  move(order[0], target, false);
  EXPECT_EQ(Form->CurrentNode.id, target);
  EXPECT_NE(NodeOfRow(order[0]), nullptr);
  EXPECT_EQ(Field(order[0], "FolderId"), target);
}

TEST_F(MailCommands, ColourFlagsAndANewMarker) {
  const Integer a = AddRow(Inbox, "A", 1), b = AddRow(Inbox, "B", 1);
  Choose(Inbox);
  Select({a, b});
  // The answer is set up before the command runs, since the command does not return until its
  // dialog is closed.
  VclTest::AnswerColorDialog([](VclTest::TColorDialogView& Dialog) {
    Dialog.ChooseColor(static_cast<TColor>(0x00336699));
    Dialog.Accept();
  });
  C().actChangeColorOfMailExecute();
  // The row's colour is kept in the column SpamIndex. The list row in memory is checked next to
  // it, as the command has to change both for the colour to show without loading the folder again.
  EXPECT_EQ(Field(a, "SpamIndex"), 0x00336699);
  EXPECT_EQ(Field(b, "SpamIndex"), 0x00336699);
  EXPECT_EQ(RowOf(a)->RowColor, 0x00336699);
  VclTest::AnswerColorDialog([](VclTest::TColorDialogView& Dialog) { Dialog.Cancel(); });
  C().actChangeColorOfMailExecute();
  EXPECT_EQ(Field(a, "SpamIndex"), 0x00336699) << "cancelled: unchanged";

  // The program embeds the picture a new marker starts with; here it is
  // registered from its file.
  static const std::string icon = [] {
    std::ifstream in(VX_NEW_FLAG_ICON, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  ASSERT_FALSE(icon.empty());
  RegisterResource("SICON", "DEFFLAGMARK_0000", icon.data(), icon.size());
  Dm().CacheFlagMarkers();
  ASSERT_GT(Dm().AddFlagMarker(u"Urgent"), 0);
  const Integer markers = Number("SELECT COUNT(*) AS N FROM FlagMarkers;");
  // Takes the first marker by position, whatever markers the database starts with, so the case
  // does not rely on fixed ids.
  const Integer first = Number("SELECT id AS N FROM FlagMarkers ORDER BY Position;");
  TSpTBXItem item(nullptr);
  // A menu item carries its marker's id in Tag, and the click handler reads it from there. One
  // item is used for both clicks by changing the Tag.
  item.SetTag(first);
  C().FlagMarkerClick(&item);
  EXPECT_EQ(Field(a, "FlagId"), first);
  EXPECT_EQ(Field(b, "FlagId"), first);
  EXPECT_EQ(Form->FlagMarkerTag, first);
  EXPECT_EQ(RowOf(a)->FlagImage, Form->TBXSubmenuItem31->ImageIndex());
  // Tag 0 takes the marker off: FlagId becomes 0 and the row shows no image, which is -1. It does
  // not replace the marker the button remembers, since the button then puts the first one back.
  item.SetTag(0);
  C().FlagMarkerClick(&item);
  EXPECT_EQ(Field(a, "FlagId"), 0);
  EXPECT_EQ(RowOf(a)->FlagImage, -1);
  C().TBXSubmenuItem31Click();
  EXPECT_EQ(Field(b, "FlagId"), first) << "the button applies the marker last chosen";

  // The name is stored with its outer blanks, just as typed. Accept comes back false although the
  // marker was made, so a caller cannot read it as a failure.
  WideString text = u"  Follow up  ";
  bool accept = true;
  C().bfmAddNewFlagMarkerAcceptText(text, accept);
  EXPECT_FALSE(accept);
  const Integer made = Number("SELECT id AS N FROM FlagMarkers WHERE Name = '  Follow up  ';");
  ASSERT_GT(made, 0);
  // The new marker's position is minus the number of markers there were before it: with 4 markers
  // it gets -4, and one added after it would get -5. Newer markers thus sort before those added in
  // the same way earlier.
  EXPECT_EQ(Number("SELECT Position AS N FROM FlagMarkers WHERE id = " + std::to_string(made) + ";"), -markers);
  EXPECT_EQ(Number("SELECT ShowOnHomePage AS N FROM FlagMarkers WHERE id = " + std::to_string(made) + ";"), 0);
  EXPECT_EQ(Number("SELECT ImageIndex AS N FROM FlagMarkers WHERE id = " + std::to_string(made) + ";"), 1);
  EXPECT_TRUE(Dm().FlagMarkerCache()->Locate("FlagId", Variant(made), {}));
  EXPECT_EQ(Field(a, "FlagId"), made) << "applied to the selection";
  // A name of nothing but blanks adds no marker; the count still stands one above where it
  // started.
  WideString blank = u"   ";
  C().bfmAddNewFlagMarkerAcceptText(blank, accept);
  EXPECT_EQ(Number("SELECT COUNT(*) AS N FROM FlagMarkers;"), markers + 1);
  ASSERT_TRUE(VclTest::GrabPng(Form, Shot("MailCommands_coloured_and_flagged.png")));
  // The commands in the window's "Messages" menu and the list's own menu.
  auto* messages = dynamic_cast<TTBCustomItem*>(Form->FindComponent("smMessages"));
  ASSERT_NE(messages, nullptr);
  Form->UpdateActions();
  EXPECT_TRUE(GrabMenuPopup(messages, Shot("MailCommands_messages_menu.png")));
  auto* popup = dynamic_cast<TPopupMenu*>(Form->FindComponent("pmMailsList"));
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(Form->vstMailsList->PopupMenu(), popup);
}

TEST_F(MailCommands, ReadMarksFollowTheGroupBitAndEachMessagesFolder) {
  const Integer other = UserFolder("Other");
  // The mask holds one bit for each mail group. A is read by group 1 alone (2), B by group 0 (1)
  // and C by nobody (0), so marking for group 0 has to add its bit to A without losing the other,
  // and has to leave B uncounted.
  const Integer a = AddRow(Inbox, "A", 2), b = AddRow(Inbox, "B", 1), c = AddRow(other, "C", 0);
  Choose(Dm().GetTopFolderId(1300));
  // The first argument of MarkMessages asks for the whole list instead of the selection. The
  // second is the mark: 0 read, 1 unread, 2 replied and 3 not replied.
  Select({a, b, c});
  // Group 0: 2 counts as unread; read gives 3; B already read is not counted.
  Form->MarkMessages(false, 0);
  EXPECT_EQ(Field(a, "HasReadMU"), 3);
  EXPECT_EQ(Field(b, "HasReadMU"), 1);
  EXPECT_EQ(Field(c, "HasReadMU"), 1);
  EXPECT_EQ(ReadOf(Inbox), 2) << "the Inbox counted A only";
  EXPECT_EQ(ReadOf(other), 1) << "C counts in its own folder";
  EXPECT_EQ(NodeData(other).ReadCounts[0], 1);
  // Group 2: read on 1 stores 5, unread again 1.
  Dm().SignInState().UserMailIndex = 2;
  // Group 2 owns the bit worth 4, so 1 becomes 5 and back. The change is counted in
  // numofread_user3, and the column of group 0 does not move.
  Select({b});
  Form->MarkMessages(false, 0);
  EXPECT_EQ(Field(b, "HasReadMU"), 5);
  EXPECT_EQ(ReadOf(Inbox, 2), 1);
  Form->MarkMessages(false, 1);
  EXPECT_EQ(Field(b, "HasReadMU"), 1);
  EXPECT_EQ(ReadOf(Inbox, 2), 0);
  EXPECT_EQ(ReadOf(Inbox, 0), 2) << "group 0 keeps its marks";
  Dm().SignInState().UserMailIndex = 0;
  // Replied marks change no counter.
  Form->MarkMessages(true, 2);
  EXPECT_TRUE(Replied(c));
  EXPECT_EQ(Form->NotRepliedCount, 0);
  Form->MarkMessages(true, 3);
  EXPECT_FALSE(Replied(a));
  EXPECT_EQ(Form->NotRepliedCount, 3);
  // While a check runs the folders are left to it.
  dm->MailReceiving = true;
  Form->MarkMessages(true, 1);
  // The rows are still marked, A going from 3 back to 2, but the stored counter keeps its 2 while
  // a check is running. The window's own unread count does follow the rows and ends at 3.
  EXPECT_EQ(Field(a, "HasReadMU"), 2);
  EXPECT_EQ(ReadOf(Inbox), 2);
  dm->MailReceiving = false;
  EXPECT_EQ(Form->UnreadCount, 3);
}

TEST_F(MailCommands, TheStatementTextsProgressAndTheUnreadJumps) {
  std::vector<Integer> ids;
  Batch([&] {
    for (int i = 0; i < 21; ++i) ids.push_back(AddRow(Inbox, "M" + std::to_string(i), 0));
  });
  Choose(Inbox);
  StatusTexts.clear();
  Form->MarkMessages(true, 0);
  ASSERT_GE(StatusTexts.size(), 2u);
  EXPECT_EQ(StatusTexts.front(), "Marking Messages...");
  EXPECT_EQ(StatusTexts[1], "Marking Message 1 of 21");
  EXPECT_EQ(ReadOf(Inbox), 21);
  // The counter moves by the tally in one statement: a row changed by
  // hand shows it is one addition, not a recount.
  Exec("UPDATE Folders SET numofread_user1=100 WHERE id=" + std::to_string(Inbox) + ";");
  // All 21 rows are read at this point and the counter was set to 100 by hand, so unmarking two
  // gives 98, where a recount would give 19. In the next step the same two are already unread, so
  // adding a third lowers it by one.
  Select({ids[0], ids[1]});
  Form->MarkMessages(false, 1);
  EXPECT_EQ(ReadOf(Inbox), 98);
  Select({ids[0], ids[1], ids[2]});
  StatusTexts.clear();
  Form->MarkMessages(false, 1);
  EXPECT_TRUE(StatusTexts.empty()) << "three rows: no progress";
  EXPECT_EQ(ReadOf(Inbox), 97) << "only the one that was read counts";

  // Next and previous unread from the focused row; none leaves the focus.
  TVirtualNode* first = Form->vstMailsList->GetFirst();
  Form->vstMailsList->ClearSelection();
  Form->vstMailsList->SetFocusedNode(first);
  // Collects the unread rows in list order, which gives the expected targets of the jumps. They
  // are the three unmarked above, but where they stand among rows of equal date is left to the
  // list.
  std::vector<Integer> unread;
  for (TVirtualNode* n = first; n != nullptr; n = Form->vstMailsList->GetNext(n))
    if (!Form->Row(n)->ReadBy(0)) unread.push_back(Form->Row(n)->Id);
  ASSERT_EQ(unread.size(), 3u);
  Form->GoToMarkedMessage(true, 1);
  TMailListRow* at = Form->Row(Form->vstMailsList->FocusedNode());
  // If the first row is itself unread it is also unread[0], and the jump must go on to unread[1];
  // otherwise the first unread row is the target.
  const bool firstUnread = !Form->Row(first)->ReadBy(0);
  EXPECT_EQ(at->Id, firstUnread ? unread[1] : unread[0]) << "the start row itself is never taken";
  EXPECT_EQ(Form->vstMailsList->SelectedCount(), 1u);
  // From the last unread row a jump forward finds nothing and keeps the focus. The jump back from
  // there lands on the second of the three, which shows the direction flag at work.
  Form->vstMailsList->SetFocusedNode(NodeOfRow(unread[2]));
  Form->GoToMarkedMessage(true, 1);
  TVirtualNode* last = Form->vstMailsList->FocusedNode();
  const bool laterUnread = Form->Row(last)->Id != unread[2];
  EXPECT_FALSE(laterUnread) << "no later unread row: the focus stays";
  Form->GoToMarkedMessage(false, 1);
  EXPECT_EQ(Form->Row(Form->vstMailsList->FocusedNode())->Id, unread[1]);

  // The read delay.
  C().SpTBXItem153Click(5000);
  // The choice is written to the setting and to the running timer together; 0 is no delay but
  // turns the timer off. The menu's items carry their milliseconds in Tag, which is what the list
  // of tags checks.
  EXPECT_EQ(Dm().Settings.MailPreviewMsgReadTimeout, 5000);
  EXPECT_TRUE(C().MailMsgReadTimer->Enabled());
  EXPECT_EQ(C().MailMsgReadTimer->Interval(), 5000u);
  C().SpTBXItem153Click(0);
  EXPECT_EQ(Dm().Settings.MailPreviewMsgReadTimeout, 0);
  EXPECT_FALSE(C().MailMsgReadTimer->Enabled());
  ASSERT_NE(C().smAutoMarkRead, nullptr);
  std::vector<Integer> tags;
  for (Integer k = 0; k < C().smAutoMarkRead->Count(); ++k) tags.push_back(static_cast<Integer>(C().smAutoMarkRead->Items(k)->Tag()));
  EXPECT_EQ(tags, (std::vector<Integer>{0, 10, 1000, 5000, 10000}));
}

TEST_F(MailCommands, RulesOnStoredMessagesColourMoveAndCount) {
  const Integer target = UserFolder("By rule");
  const Integer red = Store(Inbox, Raw("colour me"), 0, 1);
  const Integer moved = Store(Inbox, Raw("file me"), 0, 1);
  const Integer plain = Store(Inbox, Raw("nothing"));
  Exec("UPDATE Folders SET NumOfItems=3, numofread_user1=2 WHERE id=" + std::to_string(Inbox) + ";");
  // Makes an active rule with one condition, which either files a message or colours it. The
  // condition is kept in its byte form, as the rule owns it. The rule holds a unique pointer, so
  // it is returned and added by moving, not by copying.
  auto rule = [](const std::string& Value, bool Folder, Integer TargetOrColour) {
    TMailRule r;
    r.Active = true;
    r.PutInFolder = Folder;
    if (Folder)
      r.TargetFolder = TargetOrColour;
    else
      r.Colour = TargetOrColour;
    TMailRuleCondition subject;
    subject.Field = 3;
    subject.Operator = 0;
    subject.Value = Value;
    r.Conditions = std::make_unique<AnsiString>(subject.ToBytes());
    return r;
  };
  Dm().MailRules.push_back(rule("colour me", false, 0x0000FF));
  Dm().MailRules.push_back(rule("file me", true, target));
  // Writes the rules to their table too, so that the memory and the database hold the same two.
  ASSERT_TRUE(Dm().SaveMailRules());
  Choose(Inbox);
  // No match: nothing written, the list not reloaded.
  Select({plain});
  // A change made to the row in memory only serves as a marker: a reload would bring back the
  // stored subject. It survives a run without a match and is gone after the colour rule, which
  // tells the two apart without counting loads.
  RowOf(plain)->Subject = u"kept in memory";
  C().RunRules(false);
  EXPECT_EQ(RowOf(plain)->Subject, u"kept in memory");
  EXPECT_EQ(Field(plain, "SpamIndex"), 0);
  // A colour-only rule writes the colour and reloads.
  Select({red});
  C().RunRules(false);
  EXPECT_EQ(Field(red, "SpamIndex"), 0x0000FF);
  EXPECT_EQ(Field(red, "FolderId"), Inbox);
  EXPECT_EQ(RowOf(plain)->Subject, u"nothing") << "reloaded";
  // The folder: the filing rule moves and both folders count.
  C().RunRules(true);
  EXPECT_EQ(Field(moved, "FolderId"), target);
  EXPECT_EQ(Items(target), 1);
  EXPECT_EQ(ReadOf(target), 1);
  // The counters were set to three items with two read. Filing one read message leaves two and one
  // here and gives one and one to the target.
  EXPECT_EQ(Items(Inbox), 2) << "the source folder is lowered too";
  EXPECT_EQ(ReadOf(Inbox), 1);
  EXPECT_EQ(NodeOfRow(moved), nullptr);
}

TEST_F(MailCommands, ArchiveMakesTheMonthFolderOnceAndIsNotOfferedInsideIt) {
  const Integer general = UserFolder("Projects");
  const Integer a = AddRow(general, "A", 0), b = AddRow(general, "B", 1), none = AddRow(general, "No date", 0);
  // With the sent date at 0 this message has to be named after its received date, which is one day
  // later in the same month. That is why the second archive run finds the folder made by the
  // first.
  Exec("UPDATE EmailList SET EmailSentDate=0 WHERE id=" + std::to_string(none) + ";");
  Choose(general);
  Select({a, b});
  C().actArchiveExecute();
  const WideString name = u"Archive: " + W(FormatDateTime("mmm yyyy", EncodeDate(2026, 3, 14)));
  // The folder is looked up by its parent as well as its name: the archive folder is made below
  // the folder the messages are in, not beside it.
  const Integer folder =
      Number("SELECT id AS N FROM Folders WHERE Name = '" + UTF8Encode(name) + "' AND ParentId = " + std::to_string(general) + ";");
  ASSERT_GT(folder, 0);
  EXPECT_EQ(Number("SELECT FolderType AS N FROM Folders WHERE id = " + std::to_string(folder) + ";"), 1301);
  EXPECT_TRUE(NodeData(folder).Style.fldrusecustomfont) << "made in italics";
  EXPECT_EQ(Field(a, "FolderId"), folder);
  EXPECT_EQ(Field(b, "FolderId"), folder);
  EXPECT_EQ(Items(folder), 2);
  EXPECT_EQ(ReadOf(folder), 1);
  Choose(general);
  Select({none});
  C().actArchiveExecute();
  EXPECT_EQ(Field(none, "FolderId"), folder) << "the received date gives the same month; the folder is reused";
  EXPECT_EQ(Number("SELECT COUNT(*) AS N FROM Folders WHERE Name = '" + UTF8Encode(name) + "';"), 1);
  Choose(folder);
  Select({a});
  // Within an archive folder the command is off, so archives are not nested in one another.
  EXPECT_FALSE(Enabled(C().actArchive));
}

TEST_F(MailCommands, EmptyingDeletedAndJunkPurgesTheirRootsOnly) {
  // A folder below Deleted, to show that emptying takes the messages directly in Deleted and
  // leaves those further down alone.
  const Integer sub = UserFolder("Kept", Deleted);
  std::vector<Integer> bodies;
  Batch([&] {
    // Twenty-one messages, enough for progress to be shown. The body ids are gathered while the
    // rows still exist, and the first message gets a link to itself so that a leftover link would
    // be seen.
    for (int i = 0; i < 21; ++i) {
      const Integer id = AddRow(Deleted, "Gone " + std::to_string(i), 1);
      bodies.push_back(Field(id, "BodyId"));
      if (i == 0) Dm().AddLink(51000, id, 51000, id);
    }
  });
  const Integer kept = AddRow(sub, "Stays", 0);
  const Integer junk = AddRow(Junk, "Spam", 0);
  const Integer junkBody = Field(junk, "BodyId");
  Choose(Inbox);
  Dialogs().Answers = {mrSecondButton};
  C().EmptyFolder(false);
  ASSERT_EQ(Dialogs().Questions.size(), 1u);
  EXPECT_EQ(Dialogs().Questions[0].Text, u"Are you sure you want to remove all messages from the root of the Deleted "
                                         u"Folder?\r\nWARNING: This may take a long time.");
  EXPECT_EQ(Dialogs().Questions[0].Buttons, (std::vector<WideString>{u"&Remove Deleted Messages", u"&Cancel"}));
  EXPECT_EQ(Dialogs().Questions[0].Kind, TDataModuleMessage::Confirmation);
  EXPECT_EQ(Items(Deleted), 21);
  Dialogs().Answers = {mrFirstButton};
  StatusTexts.clear();
  C().EmptyFolder(false);
  EXPECT_EQ(Number("SELECT COUNT(*) AS N FROM EmailList WHERE FolderId = " + std::to_string(Deleted) + ";"), 0);
  EXPECT_EQ(Number("SELECT COUNT(*) AS N FROM EmailBody WHERE id = " + std::to_string(bodies[20]) + ";"), 0);
  EXPECT_EQ(Number("SELECT COUNT(*) AS N FROM Links;"), 0);
  EXPECT_EQ(Field(kept, "FolderId"), sub) << "sub-folders keep theirs";
  EXPECT_EQ(Items(Deleted), 0);
  EXPECT_EQ(ReadOf(Deleted), 0) << "the read counters too";
  EXPECT_EQ(NodeData(Deleted).NumOfItems, 0);
  EXPECT_EQ(NodeData(Deleted).ReadCounts[0], 0);
  ASSERT_GE(StatusTexts.size(), 2u);
  EXPECT_EQ(StatusTexts[0], "Removing Messages...");
  EXPECT_EQ(StatusTexts[1], "Removing Message 1 of 21");
  // Each start of the busy state has been matched by an end, so the window is not left waiting.
  EXPECT_EQ(Dialogs().BusyDepth, 0);

  Dialogs().Questions.clear();
  // Junk is emptied with one message in it, too few for progress, so no status text appears. Its
  // question is worded differently, but bodies are removed in the same way as for Deleted.
  Dialogs().Answers = {mrFirstButton};
  StatusTexts.clear();
  C().EmptyFolder(true);
  ASSERT_EQ(Dialogs().Questions.size(), 1u);
  EXPECT_EQ(Dialogs().Questions[0].Text, u"Are you sure you want to erase all messages from the root of the Junk "
                                         u"Folder? Once deleted, you will not be able to retrieve the items.");
  EXPECT_EQ(Dialogs().Questions[0].Buttons, (std::vector<WideString>{u"&Remove Junk Messages", u"&Cancel"}));
  EXPECT_EQ(Number("SELECT COUNT(*) AS N FROM EmailList WHERE id = " + std::to_string(junk) + ";"), 0);
  EXPECT_EQ(Number("SELECT COUNT(*) AS N FROM EmailBody WHERE id = " + std::to_string(junkBody) + ";"), 0)
      << "Junk's bodies go too";
  EXPECT_TRUE(StatusTexts.empty());
}

TEST_F(MailCommands, HighlightDuplicatesSelectsAllButTheFirstOfEachGroup) {
  // Three messages alike in all columns, one with another subject and one that differs in size
  // alone, 999 against 300.
  const Integer one = AddRow(Inbox, "Same", 0), two = AddRow(Inbox, "Same", 0), other = AddRow(Inbox, "Other", 0),
                three = AddRow(Inbox, "Same", 0), bigger = AddRow(Inbox, "Same", 0, 999);
  Choose(Inbox);
  // Sorted by subject, the rows named "Same" stand next to each other in the list.
  Form->vstMailsList->Header()->SetSortColumn(mlcSubject);
  Form->SortList();
  C().actHighlightDuplicatesExecute();
  std::vector<Integer> selected;
  for (TVirtualNode* n = Form->vstMailsList->GetFirstSelected(); n != nullptr; n = Form->vstMailsList->GetNextSelected(n))
    selected.push_back(Form->Row(n)->Id);
  ASSERT_EQ(selected.size(), 2u);
  // Of the three equal rows the first in list order stays unselected.
  std::vector<Integer> same;
  // Which of the three comes first is a tie, so their order is read from the list. The one met
  // first is the original and stays unselected; the other two are the duplicates.
  for (TVirtualNode* n = Form->vstMailsList->GetFirst(); n != nullptr; n = Form->vstMailsList->GetNext(n))
    if (const Integer id = Form->Row(n)->Id; id == one || id == two || id == three) same.push_back(id);
  EXPECT_EQ(selected, (std::vector<Integer>{same[1], same[2]}));
  EXPECT_FALSE(Form->vstMailsList->Selected(NodeOfRow(other)));
  EXPECT_FALSE(Form->vstMailsList->Selected(NodeOfRow(bigger))) << "another size is another message";
}

// Reads a decimal number from the environment. A variable that is unset or empty gives the
// default, while text that does not begin with a number gives 0, as strtoul does. Zero rounds
// therefore means the loop does not run.
unsigned long CmdEnvNumber(const char* Name, unsigned long Default) {
  const char* text = std::getenv(Name);
  return text != nullptr && *text != '\0' ? std::strtoul(text, nullptr, 10) : Default;
}

// Random marks and moves of random selections, shown from the root or a
// folder, against the rows themselves: after every command each folder's
// stored item and read counts equal a count of its rows, and so do the
// tree's. scripts/fuzz runs it long (VX_MAIL_COUNTS_FUZZ_SEED,
// VX_MAIL_COUNTS_FUZZ_ROUNDS).
TEST_F(MailCommands, RandomMarksAndMovesKeepEveryFoldersCounts) {
  // The default seed is fixed, so an ordinary run repeats the same steps, and a failure names the
  // seed and the round needed to repeat it.
  const unsigned long seed = CmdEnvNumber("VX_MAIL_COUNTS_FUZZ_SEED", 122);
  const unsigned long rounds = CmdEnvNumber("VX_MAIL_COUNTS_FUZZ_ROUNDS", 8);
  std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
  const Integer root = Dm().GetTopFolderId(1300);
  const std::vector<Integer> folders{Inbox, UserFolder("Random one"), UserFolder("Random two")};
  Batch([&] {
    for (int i = 0; i < 14; ++i)
      AddRow(folders[random() % folders.size()], "Random " + std::to_string(i), static_cast<Cardinal>(random() % 4));
  });
  Form->BuildFolderTree();  // the nodes read the stored counts
  // Counts the rows afresh and compares that with both places the numbers are kept: the stored
  // folder and the tree's node. A folder without rows gets a pair of zeros when the map is asked
  // for it, so an emptied folder is checked as well.
  auto check = [&](unsigned long Round) {
    std::map<Integer, std::pair<Integer, Integer>> counted;  // folder: items, read by group 0
    TPlixDBQuery rows(&Dm().VxOrg());
    rows.SetDatabaseName(Dm().VxOrg().DatabaseName());
    rows.GetSQL().SetText(u"SELECT FolderId, HasReadMU FROM EmailList;");
    rows.Open();
    for (rows.First(); !rows.GetEof(); rows.Next()) {
      auto& c = counted[rows.GetInteger("FolderId")];
      ++c.first;
      if ((rows.GetCardinal("HasReadMU") & 1u) != 0) ++c.second;
    }
    for (Integer f : folders) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(Round) + ", folder " + std::to_string(f));
      EXPECT_EQ(Items(f), counted[f].first);
      EXPECT_EQ(ReadOf(f), counted[f].second);
      EXPECT_EQ(NodeData(f).NumOfItems, counted[f].first);
      EXPECT_EQ(NodeData(f).ReadCounts[0], counted[f].second);
    }
  };
  // Stops at the first failure, since counts that are off once would stay off and bury the round
  // that caused it.
  for (unsigned long round = 0; round < rounds && !HasFailure(); ++round) {
    // About one round in three works inside a single folder and the others from the root, where
    // one selection may hold messages from several folders and each change must be counted in the
    // right one.
    Choose(random() % 3 == 0 ? folders[random() % folders.size()] : root);
    std::vector<Integer> chosen;
    for (TVirtualNode* n = Form->vstMailsList->GetFirst(); n != nullptr; n = Form->vstMailsList->GetNext(n))
      if (random() % 5 < 2) chosen.push_back(Form->Row(n)->Id);
    // With nothing chosen the round is skipped whole, as the command would otherwise work on
    // whatever was selected or focused before.
    if (chosen.empty()) continue;
    Select(chosen);
    // Marks read, marks unread or moves, each with the same chance. A mark goes to the whole list
    // one time in four. A move may well pick the folder some of the messages are already in, which
    // must not be counted twice.
    switch (random() % 3) {
      case 0: Form->MarkMessages(random() % 4 == 0, 0); break;
      case 1: Form->MarkMessages(random() % 4 == 0, 1); break;
      default: Form->MoveMessages(folders[random() % folders.size()], static_cast<Integer>(random() % 2)); break;
    }
    check(round);
  }
}

// ---- end to end ----

// Through the window on a database of the program: two messages received
// from the test servers, one marked read through its command and moved to
// a folder made in the tree; after a close and a reopen both folders show
// their counts.
// The message shown in the reading pane through the list, as a click
// shows it.
void ShowInPane(TMailsForm& F, TVirtualNode* Node) {
  // The change handler is also called directly, so showing the same message a second time runs it
  // again even if the selection has not changed. The timer cases rely on that to start a delay
  // anew.
  F.vstMailsList->ClearSelection();
  F.vstMailsList->SetSelected(Node, true);
  F.vstMailsList->SetFocusedNode(Node);
  F.vstMailsListChange(Node);
}

TEST_F(MailCommands, TheReadTimerMarksTheMessageStillShownAfterItsDelay) {
  const Integer first = Store(Inbox, Raw("First unread"));
  const Integer second = Store(Inbox, Raw("Second unread"));
  // Set before the folder is chosen, so that the first message shown already arms the timer with
  // it.
  Dm().Settings.MailPreviewMsgReadTimeout = 1000;
  Choose(Inbox);
  const Integer unreadBefore = Form->UnreadCount;
  ASSERT_EQ(unreadBefore, 2);
  ShowInPane(*Form, NodeOfRow(first));
  ASSERT_EQ(Form->Preview->ShownMessageId, first);
  EXPECT_EQ(Form->Preview->PendingReadMessageId, first);
  EXPECT_TRUE(C().MailMsgReadTimer->Enabled());
  EXPECT_EQ(C().MailMsgReadTimer->Interval(), 1000u);
  // The test clock is moved by hand, so the limit can be met exactly: unread after 999
  // milliseconds, read after one more.
  VclTest::AdvanceClock(999);
  EXPECT_EQ(Field(first, "HasReadMU"), 0) << "not yet";
  VclTest::AdvanceClock(1);
  EXPECT_EQ(Field(first, "HasReadMU"), 1);
  EXPECT_TRUE(RowOf(first)->ReadBy(0));
  EXPECT_FALSE(C().MailMsgReadTimer->Enabled()) << "once per arming";
  EXPECT_EQ(ReadOf(Inbox), 1);
  EXPECT_EQ(NodeData(Inbox).ReadCounts[0], 1);
  EXPECT_EQ(Form->UnreadCount, 1);

  // Moving on before the delay: the message left is not marked, and the
  // next one gets the whole delay of its own.
  ShowInPane(*Form, NodeOfRow(second));
  // The second message is left after 600 of its 1000 milliseconds. Its timer is not stopped by
  // going to a message already read and runs out 400 later, but by then another row has the focus,
  // so nothing is marked.
  VclTest::AdvanceClock(600);
  ShowInPane(*Form, NodeOfRow(first));
  EXPECT_EQ(Form->Preview->PendingReadMessageId, second) << "a read message arms nothing";
  VclTest::AdvanceClock(600);
  EXPECT_EQ(Field(second, "HasReadMU"), 0) << "the focused row is not the one waiting";
  ShowInPane(*Form, NodeOfRow(second));
  VclTest::AdvanceClock(600);
  ShowInPane(*Form, NodeOfRow(second));
  VclTest::AdvanceClock(600);
  EXPECT_EQ(Field(second, "HasReadMU"), 0) << "shown again, the delay starts again";
  // The message has by now been on show for 1200 milliseconds in two stretches of 600, but the
  // second showing started the delay again. The 400 added here complete the second stretch to
  // 1000.
  VclTest::AdvanceClock(400);
  EXPECT_EQ(Field(second, "HasReadMU"), 1);
  EXPECT_EQ(ReadOf(Inbox), 2);
  EXPECT_EQ(Form->UnreadCount, 0);
}

TEST_F(MailCommands, TheReadTimerSetsTheGroupsBitLeavesTheCountersWhileReceivingAndStopsAtZero) {
  // Mail group 2 reads a message group 0 has read: 1 becomes 5, and the
  // third counter goes up.
  const Integer shared = Store(Inbox, Raw("Shared"), 0, 1);
  const Integer another = Store(Inbox, Raw("Another"));
  // Store wrote the read mask without counting it, so the counter is set to fit the one message
  // that group 0 has read.
  Exec("UPDATE Folders SET numofread_user1=1 WHERE id=" + std::to_string(Inbox) + ";");
  Dm().SignInState().UserMailIndex = 2;
  Dm().Settings.MailPreviewMsgReadTimeout = 10;
  Choose(Inbox);
  ShowInPane(*Form, NodeOfRow(shared));
  VclTest::AdvanceClock(10);
  EXPECT_EQ(Field(shared, "HasReadMU"), 5);
  EXPECT_EQ(ReadOf(Inbox, 2), 1);
  EXPECT_EQ(ReadOf(Inbox, 0), 1) << "group 0 keeps its count";
  // While the receive thread runs the folder counters are its own.
  Dm().MailReceiving = true;
  ShowInPane(*Form, NodeOfRow(another));
  VclTest::AdvanceClock(10);
  // Put back before the checks, so that the shared module is not left receiving. The mask went
  // from 0 to 4 while the counter stayed at 1: the row is marked during a check, the folder's
  // count is not.
  Dm().MailReceiving = false;
  EXPECT_EQ(Field(another, "HasReadMU"), 4);
  EXPECT_EQ(ReadOf(Inbox, 2), 1);
  // "Do Not Change Read Status": nothing is marked any more.
  Exec("UPDATE EmailList SET HasReadMU=0;");
  Choose(Inbox);
  C().SpTBXItem153Click(0);
  EXPECT_EQ(Dm().Settings.MailPreviewMsgReadTimeout, 0);
  ShowInPane(*Form, NodeOfRow(shared));
  EXPECT_FALSE(C().MailMsgReadTimer->Enabled());
  // Twice the longest delay the menu offers, so a timer still running with any of them would have
  // fired.
  VclTest::AdvanceClock(20000);
  EXPECT_EQ(Field(shared, "HasReadMU"), 0);
}

TEST_F(MailCommands, PrintedMessagesReadBackFromThePdfOneAPage) {
  // Made-up words that occur nowhere else in a message, so finding one in the PDF's text names the
  // message it came from.
  const std::vector<std::string> words = {"Amberwood", "Brackenridge", "Cindermoor"};
  std::vector<Integer> ids;
  for (const std::string& w : words)
    ids.push_back(Store(Inbox, Raw("About " + w, "Me <me@example.test>", "\r\nThe body says " + w + "ly.\r\n")));
  const Integer other = Store(Inbox, Raw("Not printed", "Me <me@example.test>", "\r\nDuskwater\r\n"));
  Choose(Inbox);
  // A very short delay on purpose: if printing armed the read timer, the check that the messages
  // are still unread and the timer off would have something to catch.
  Dm().Settings.MailPreviewMsgReadTimeout = 10;
  // In list order, newest first by received date: the selection is walked
  // in that order.
  Select(ids);
  std::vector<std::string> order;
  // Asks the command for its own order and turns the ids back into words, so the pages are
  // compared with the order the printing really follows.
  for (TVirtualNode* n : C().MessageNodes(false))
    for (std::size_t i = 0; i < ids.size(); ++i)
      if (Form->Row(n)->Id == ids[i]) order.push_back(words[i]);
  ASSERT_EQ(order.size(), 3u);
  RegisterPrintPreview();
  // The process id keeps runs at the same time from writing to one file.
  const std::string pdf = (fs::temp_directory_path() / ("mailprint-" + std::to_string(getpid()) + ".pdf")).string();
  VclTest::InstallPdfPrinter(pdf);
  // Prints through a menu item and gives the number of pages. The old file is removed first so
  // that the count cannot come from an earlier print, and the dialog's answer is set up before the
  // click. Both printing flags must be down again once the click returns.
  auto print = [&](TSpTBXItem* Item) {
    fs::remove(pdf);
    VclTest::AnswerPrintDialog([](VclTest::TPrintDialogView& D) {
      D.ShowOptions();
      D.ChooseAllPages();
      D.Accept();
    });
    Item->Click();
    EXPECT_FALSE(Form->PrintingMessages);
    EXPECT_FALSE(Dm().Printing);
    return pdfpeer::Pages(pdf);
  };
  // With the header: each message from the second on a new page with its
  // header block.
  Form->rvMailHdr->SetVisible(true);
  const int pages = print(C().SpTBXItem146);
  ASSERT_GE(pages, 3);
  // Pages count from 1, so 0 stands for a word not met yet. That lets the loop notice a message
  // printed twice, and the check after it one that was not printed at all.
  std::vector<int> pageOf(words.size(), 0);
  for (int p = 1; p <= pages; ++p) {
    const std::string text = pdfpeer::Text(pdf, p, p);
    EXPECT_EQ(text.find("Duskwater"), std::string::npos);
    for (std::size_t w = 0; w < order.size(); ++w)
      if (text.find("The body says " + order[w]) != std::string::npos) {
        EXPECT_EQ(pageOf[w], 0) << order[w] << " twice";
        pageOf[w] = p;
        EXPECT_NE(text.find("About " + order[w]), std::string::npos) << "its header on its page:\n" << text;
        for (std::size_t o = 0; o < order.size(); ++o)
          if (o != w) EXPECT_EQ(text.find("says " + order[o]), std::string::npos) << "one message a page";
      }
  }
  for (std::size_t w = 0; w < order.size(); ++w) {
    EXPECT_GT(pageOf[w], 0) << order[w];
    if (w > 0) EXPECT_GT(pageOf[w], pageOf[w - 1]) << "in selection order";
  }
  // Printing shows the messages but counts none of them read.
  for (Integer id : ids) EXPECT_EQ(Field(id, "HasReadMU"), 0);
  EXPECT_FALSE(C().MailMsgReadTimer->Enabled());
  EXPECT_EQ(Form->Preview->ShownMessageId, Form->Row(C().MessageNodes(false).back())->Id) << "the last one printed";

  // Without the header the bodies alone, still one a page; the list menu's
  // item prints the same.
  Form->rvMailHdr->SetVisible(false);
  ASSERT_NE(C().SpTBXItem165, nullptr);
  EXPECT_EQ(UTF8Encode(C().SpTBXItem165->Caption()), "Print Messages...");
  ASSERT_GE(print(C().SpTBXItem165), 3);
  const std::string all = pdfpeer::Text(pdf, 1, pdfpeer::Pages(pdf));
  for (const std::string& w : words) {
    EXPECT_NE(all.find("The body says " + w), std::string::npos);
    EXPECT_EQ(all.find("About " + w), std::string::npos) << "no header block";
  }
  // The bodies are short, so without headers the first three pages are the three messages in list
  // order: page 1 holds order[0], and so on.
  for (int p = 1; p <= 3; ++p) {
    const std::string text = pdfpeer::Text(pdf, p, p);
    EXPECT_NE(text.find("The body says " + order[static_cast<std::size_t>(p - 1)]), std::string::npos) << p;
  }
  Form->rvMailHdr->SetVisible(true);

  // The preview window from "Print Preview", with a page a message.
  Integer previewPages = 0;
  // The preview is modal, so its checks run inside this handler while the click below waits. The
  // number of pages is carried out through a variable, as the window is gone afterwards, and
  // setting the modal result is what lets the click return.
  VclTest::AnswerModal([&](TCustomForm* F) {
    auto* preview = dynamic_cast<TPrintPrev*>(F);
    ASSERT_NE(preview, nullptr);
    previewPages = preview->RVPrint1->PagesCount();
    preview->SetBounds(0, 0, 900, 700);
    EXPECT_TRUE(VclTest::GrabPng(preview, Shot("MailCommands_print_preview.png")));
    F->SetModalResult(mrCancel);
  });
  fs::remove(pdf);
  Select(ids);
  C().SpTBXItem162->Click();
  EXPECT_GE(previewPages, 3);
  // The PDF was removed before the click, so this shows that opening the preview printed nothing.
  EXPECT_FALSE(fs::exists(pdf));

  // Without right 22 nothing happens; without a printer only the message.
  Dm().SignInState().UserRights[22 + 3] = 0;
  // Right 22 sits at entry 25 of the table. Without it the click does nothing at all, not even a
  // message, whereas a missing printer is reported.
  Dialogs().Messages.clear();
  C().SpTBXItem146->Click();
  EXPECT_FALSE(fs::exists(pdf));
  EXPECT_TRUE(Dialogs().Messages.empty());
  Dm().SignInState().UserRights[22 + 3] = 1;
  VclTest::InstallNoPrinter();
  C().SpTBXItem146->Click();
  ASSERT_EQ(Dialogs().Messages.size(), 1u);
  EXPECT_EQ(UTF8Encode(Dialogs().Messages.back().second), UTF8Encode(NoDefaultPrinterText));
  EXPECT_FALSE(fs::exists(pdf));
  // The preview and the printer were set up for the whole process, so they are taken out again for
  // the cases that follow.
  SetPrintPreviewRunner({});
  VclTest::RemoveTestPrinter();
  (void)other;
}

TEST_F(MailCommands, FilesDroppedOnTheLinksListAreLinkedToTheMessage) {
  const Integer id = Store(Inbox, Raw("With files"));
  Choose(Inbox);
  ShowInPane(*Form, NodeOfRow(id));
  Dm().CurrentSection = lsMessages;
  // The module is shared, so the old value is kept and put back at the end of the case.
  const bool signedIn = std::exchange(Dm().SignInState().SignedIn, true);
  // The tab's change handler is called directly after the index is set, both here and when going
  // back, so that the links page is brought up whether or not setting the index calls it.
  Form->RecordTabs->SetTabIndex(1);
  Form->RecordTabsChange(1);
  // Gives the list a size, so that the drop point at 20, 20 lies inside it.
  Form->vstMailLinks->SetBounds(0, 0, 300, 200);
  EXPECT_EQ(Form->vstMailLinks->RootNodeCount(), 0u);
  // Counts the links with the message at either end, so the case does not depend on which side a
  // dropped file is stored on. The type is part of the test because ids of other kinds of records
  // may be the same number.
  const auto links = [&] {
    return Number("SELECT COUNT(*) AS N FROM Links WHERE (FromId = " + std::to_string(id) +
                  " AND FromIdType = 51000) OR (ToId = " + std::to_string(id) + " AND ToIdType = 51000);");
  };
  ASSERT_TRUE(VclTest::DropDataOn(Form->vstMailLinks, 20, 20, {}, {u"/tmp/quarterly report.ods", u"/tmp/notes.txt"}));
  EXPECT_EQ(links(), 2);
  // At least one rather than exactly one, since SetUp does not empty this table.
  EXPECT_GE(Number("SELECT COUNT(*) AS N FROM FileLinkProperties WHERE LinkedFileName = '/tmp/quarterly report.ods';"), 1);
  Form->RecordTabs->SetTabIndex(0);
  Form->RecordTabsChange(0);
  Dm().SignInState().SignedIn = signedIn;
}

TEST_F(MailCommands, TheToolbarsCarryTheMessageCommands) {
  ASSERT_NE(C().tbMailMessage, nullptr);
  ASSERT_NE(C().tbMailSection, nullptr);
  // Looks for the action itself, not a caption, so a renamed command is still found.
  auto has = [](TSpTBXToolbar* Bar, TAction* Action) {
    for (Integer i = 0; i < Bar->Items()->Count(); ++i)
      if (Bar->Items()->Items(i)->Action() == Action) return true;
    return false;
  };
  for (TAction* a : {C().actReplyMail, C().actReplyAll, C().actForwardMail, C().actDeletMail, C().actMovMails})
    EXPECT_TRUE(has(C().tbMailMessage, a)) << UTF8Encode(a->Caption());
  for (TAction* a : {C().actComposeMail, C().actReplyMail, C().actForwardMail, C().actSendSelectedMail, C().actDeletMail})
    EXPECT_TRUE(has(C().tbMailSection, a)) << UTF8Encode(a->Caption());
  // A button runs its command: Delete on the reading pane's toolbar moves
  // the message to Deleted.
  const Integer id = AddRow(Inbox, "Toolbar delete", 0);
  Choose(Inbox);
  Select({id});
  // With the question off the click goes straight through, so the moved message proves that the
  // button is wired to the command.
  Dm().Settings.ConfirmMoveItem = false;
  for (Integer i = 0; i < C().tbMailMessage->Items()->Count(); ++i)
    if (C().tbMailMessage->Items()->Items(i)->Action() == C().actDeletMail) C().tbMailMessage->Items()->Items(i)->Click();
  EXPECT_EQ(Field(id, "FolderId"), Deleted);
  ASSERT_TRUE(VclTest::GrabPng(Form, Shot("MailCommands_toolbars.png")));
}

// A program data module on a database of its own, a POP3 account of a
// server user of the suite's own, the subjects delivered to it and fetched
// into the Inbox of a new window through "Check Mail".
class TMailEndToEnd : public ShellTest {
protected:
  // Brings up the whole chain in the order it needs: module, database file, account, delivered
  // mail, window, check. A fatal assertion in here ends only this function, so each case tests
  // HasFatalFailure after calling it.
  void OpenAndReceive(const std::string& UserName, const std::string& FolderName,
                      std::initializer_list<const char*> Subjects) {
    const nettest::TMailServers& servers = nettest::TMailServers::Get();
    User = servers.Account(UserName);
    // Mail left by an earlier run would be fetched too and upset the count of received messages at
    // the end.
    nettest::EmptyMaildir(User.Maildir);
    Folder = std::make_unique<TTestFolder>(FolderName);
    const TTestFolder& folder = *Folder;
    MakeProgramDataModule(folder);
    dm->Dialogs = &Dialogs;
    dm->FolderChooser = &Chooser;
    dm->MailProgress = &Progress;
    dm->RootCertFile = servers.CA();
    dm->Settings.AlertOnRecvDisplayState = 0;
    RegisterMailThreads(*dm);
    // The database starts as a copy of the program's defaults in the case's own folder, so the
    // standard folders are there and nothing outside is changed.
    fs::copy_file(folder / "System/Defaults.ds4", folder / "mails.vxm");
    dm->Settings.CurrentDatabaseFileName = UTF8Decode(folder / "mails.vxm");
    ASSERT_TRUE(dm->OpenDatabaseByName(dm->Settings.CurrentDatabaseFileName));
    TMailAccItemData account;
    account.Name = u"Test POP3";
    account.Active = true;
    account.POP3Host = W(servers.Host());
    account.POP3port = servers.Port("POP3_PORT");
    account.POP3username = W(User.User);
    account.POP3password = W(User.Password);
    ASSERT_GT(dm->InsertMailAccount(&account, AccountFolder, -1), 0);
    // Each message gets a Message-ID of its own, so that they count as different messages even
    // with the same date and text.
    for (const char* subject : Subjects)
      servers.Deliver(User,
                      std::string("From: Ann <ann@example.test>\r\nTo: ") + User.User + "@example.test\r\nSubject: " +
                          subject + "\r\nDate: Tue, 05 Mar 2024 14:07:09 +0000\r\nMessage-ID: <" +
                          nettest::UniqueMarker() + "@example.test>\r\n\r\nHello.\r\n",
                      "");
    Inbox = dm->GetTopFolderId(1310);
    Form = NewWindow();
    dm->SelectNodeById(Form->vstMailsTree, Inbox);
    dm->actStartCheckingMails->Update();
    ASSERT_TRUE(dm->actStartCheckingMails->Enabled());
    dm->actStartCheckingMails->Execute();
    // The receive thread reports to the window through posted messages, so the loop has to run
    // them; sleeping alone would not let the check finish. It waits until receiving has ended, and
    // the time limit turns a server that hangs into a failed case instead of an endless one.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(dm->MailCancel && !dm->MailReceiving) && std::chrono::steady_clock::now() < end) {
      VclTest::RunPostedMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(dm->MailReceiving) << "the check did not end";
    ASSERT_EQ(Form->vstMailsList->RootNodeCount(), Subjects.size());
  }
  static TMailsForm* NewWindow() {
    auto* form = new TMailsForm(nullptr);
    form->SetBounds(0, 0, 1000, 640);
    dm->SectionForms[static_cast<size_t>(SectionMessages)] = form;
    form->Show();
    return form;
  }
  // The window closed (which frees it), the database closed and opened
  // again, a new window on it.
  void Reopen() {
    // Closing only asks for the window to be freed; the posted messages then do it. The pointer is
    // dropped first so that it cannot be used or deleted again, and the file's name is copied
    // before the database is closed.
    Form->Close();
    Form = nullptr;
    VclTest::RunPostedMessages();
    dm->SectionForms[static_cast<size_t>(SectionMessages)] = nullptr;
    const WideString file = dm->Settings.CurrentDatabaseFileName;
    dm->CloseDatabase();
    ASSERT_TRUE(dm->OpenDatabaseByName(file));
    Form = NewWindow();
  }
  // Also runs when set-up stopped half way, so the module may be null and so may the window, where
  // delete does nothing. The window goes before the module, and the pointers to this object's
  // members are taken out before the module is destroyed.
  void TearDown() override {
    if (dm != nullptr) {
      dm->SectionForms[static_cast<size_t>(SectionMessages)] = nullptr;
      delete Form;
      dm->Dialogs = nullptr;
      dm->FolderChooser = nullptr;
      dm->MailProgress = nullptr;
      delete dm;
      dm = nullptr;
    }
    Form = nullptr;
    unsetenv("XDG_CONFIG_HOME");
    ShellTest::TearDown();
  }

  // Owns the files on disk. It is destroyed with the fixture object, after TearDown has deleted
  // the module that has the database open.
  std::unique_ptr<TTestFolder> Folder;
  nettest::TAccount User;
  TScriptedDialogs Dialogs;
  TChooser Chooser;
  mailtest::TRecordedMailProgress Progress;
  Integer AccountFolder = 0;
  Integer Inbox = 0;
  TMailsForm* Form = nullptr;
};

class MailCommandsEndToEnd : public TMailEndToEnd {};

TEST_F(MailCommandsEndToEnd, ReceiveMarkMoveAndReopen) {
  OpenAndReceive("cmdpop", "mailcommands", {"First arrival", "Second arrival"});
  if (HasFatalFailure()) return;
  TMailsForm* form = Form;
  TChooser& chooser = Chooser;
  const Integer inbox = Inbox;
  const nettest::TMailServers& servers = nettest::TMailServers::Get();
  EXPECT_EQ(form->UnreadCount, 2);

  // The first row marked read through the "Mark as..." command.
  TVirtualNode* first = form->vstMailsList->GetFirst();
  const Integer readId = form->Row(first)->Id;
  form->vstMailsList->SetSelected(first, true);
  form->vstMailsList->SetFocusedNode(first);
  // Brings the actions up to date with the new selection, since the test does not wait for the
  // program to do so when idle.
  form->UpdateActions();
  ASSERT_TRUE(form->Commands->actMarkSelected[0]->Enabled());
  form->Commands->actMarkSelected[0]->Execute();
  EXPECT_EQ(form->UnreadCount, 1);

  // A new folder made in the tree, then "Move to..." through the chooser.
  dm->SelectNodeById(form->vstMailsTree, dm->GetTopFolderId(1300));
  // Adding a folder opens the new node for editing, so the name is written into the editor and the
  // edit ended, as typing would do it.
  form->actNavAddFolder->Execute();
  ASSERT_TRUE(form->vstMailsTree->IsEditing());
  form->vstMailsTree->DefaultEditor()->SetText(u"Kept mail");
  ASSERT_TRUE(form->vstMailsTree->EndEditNode());
  TPlixDBQuery query(&dm->VxOrg());
  query.SetDatabaseName(dm->VxOrg().DatabaseName());
  query.GetSQL().SetText(u"SELECT id FROM Folders WHERE (FolderType = 1301) AND (Name = \"Kept mail\");");
  query.Open();
  ASSERT_FALSE(query.GetEof());
  const Integer kept = query.GetInteger("id");
  query.Close();
  // Going away and back loaded the list anew, so the earlier node is of no use and the message is
  // found again by its id.
  dm->SelectNodeById(form->vstMailsTree, inbox);
  for (TVirtualNode* n = form->vstMailsList->GetFirst(); n != nullptr; n = form->vstMailsList->GetNext(n))
    if (form->Row(n)->Id == readId) {
      form->vstMailsList->SetSelected(n, true);
      form->vstMailsList->SetFocusedNode(n);
    }
  chooser.Answer = kept;
  form->UpdateActions();
  ASSERT_TRUE(form->Commands->actMovMails->Enabled());
  form->Commands->actMovMails->Execute();
  ASSERT_TRUE(VclTest::GrabPng(form, Shot("MailCommands_after_move.png")));
  // Closing frees the window.
  Reopen();
  form = Form;
  // Holds the window by reference, so after the reopen it looks in the new tree. The read message
  // was moved, which leaves one unread in the Inbox and gives "Kept mail" one item and one read.
  auto node = [&](Integer Id) {
    return form->vstMailsTree->GetNodeRecord<TFolderNodeData>(dm->FindNodeById(form->vstMailsTree, Id));
  };
  ASSERT_NE(node(inbox), nullptr);
  ASSERT_NE(node(kept), nullptr);
  EXPECT_EQ(node(inbox)->NumOfItems, 1);
  EXPECT_EQ(node(inbox)->ReadCounts[0], 0);
  EXPECT_EQ(node(kept)->NumOfItems, 1);
  EXPECT_EQ(node(kept)->ReadCounts[0], 1);
  dm->SelectNodeById(form->vstMailsTree, kept);
  ASSERT_EQ(form->vstMailsList->RootNodeCount(), 1u);
  EXPECT_EQ(form->Row(form->vstMailsList->GetFirst())->Id, readId);
  EXPECT_EQ(form->UnreadCount, 0);
  dm->SelectNodeById(form->vstMailsTree, inbox);
  EXPECT_EQ(form->UnreadCount, 1);
  ASSERT_TRUE(VclTest::GrabPng(form, Shot("MailCommands_reopened.png")));

  // A message waiting in the Outbox goes out through "Send Selected Mail":
  // its sender's domain picks the sending account.
  const nettest::TAccount to = servers.Account("cmdsmtp");
  nettest::EmptyMaildir(to.SmtpMaildir);
  TMailAccItemData sender;
  sender.Name = u"Test SMTP";
  sender.ActiveSend = true;
  // The sender below has another name before the "@" and writes the domain in capitals, so no
  // address matches and the account has to be found by the domain, whatever its case.
  sender.FromAddress = u"office@example.test";
  sender.SMTPHost = W(servers.Host());
  sender.SMTPport = servers.Port("SMTP_NOAUTH_PORT");
  ASSERT_GT(dm->InsertMailAccount(&sender, AccountFolder, -1), 0);
  // Put into the subject and the body, so the delivered message can be told from any other in the
  // recipient's folder.
  const std::string marker = nettest::UniqueMarker();
  TIdMessage outgoing;
  outgoing.From.Address = u"someone.else@EXAMPLE.test";
  outgoing.Recipients.Add(u"", W(to.User + "@example.test"));
  outgoing.Subject = W("Waiting " + marker);
  outgoing.Body.Add("Hello " + marker);
  const Integer outbox = dm->GetTopFolderId(1330);
  ASSERT_TRUE(dm->StoreComposedMessage(outbox, -1, false, 0, outgoing, 0));
  dm->SelectNodeById(form->vstMailsTree, outbox);
  ASSERT_EQ(form->vstMailsList->RootNodeCount(), 1u);
  form->vstMailsList->SetSelected(form->vstMailsList->GetFirst(), true);
  form->vstMailsList->SetFocusedNode(form->vstMailsList->GetFirst());
  dm->Settings.ConfirmBestGuessAccount = false;
  form->UpdateActions();
  ASSERT_TRUE(form->Commands->actSendSelectedMail->Enabled());
  form->Commands->actSendSelectedMail->Execute();
  // The command returns as soon as the send has started. The flag is up by then, so the loop below
  // waits for the end of this send and not for one that has yet to begin.
  ASSERT_TRUE(dm->MailSending);
  const auto sendEnd = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (dm->MailSending && std::chrono::steady_clock::now() < sendEnd) {
    VclTest::RunPostedMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(dm->MailSending) << "the send did not end";
  EXPECT_EQ(nettest::WaitForMessages(to.SmtpMaildir, marker, 1).size(), 1u);
}

// A message shown in the reading pane for the chosen read time counts as
// read, and stays so: after the window and the database are closed and
// opened again, the message is read and its folder has one unread less.
class MailReadTimerEndToEnd : public TMailEndToEnd {};

TEST_F(MailReadTimerEndToEnd, AMessageShownForTheReadTimeIsReadAfterAReopen) {
  OpenAndReceive("prtpop", "mailreadtimer", {"Shown for a second", "Left unread"});
  if (HasFatalFailure()) return;
  TMailsForm* form = Form;
  ASSERT_EQ(form->UnreadCount, 2);

  // "After 1 Second" chosen in the menu, then a click on a message.
  TSpTBXItem* afterOne = nullptr;
  // Finds the menu item by its delay in Tag, so its place in the menu and its caption do not
  // matter.
  for (Integer i = 0; i < form->Commands->smAutoMarkRead->Count(); ++i)
    if (form->Commands->smAutoMarkRead->Items(i)->Tag() == 1000)
      afterOne = dynamic_cast<TSpTBXItem*>(form->Commands->smAutoMarkRead->Items(i));
  ASSERT_NE(afterOne, nullptr);
  afterOne->Click();
  EXPECT_EQ(dm->Settings.MailPreviewMsgReadTimeout, 1000);
  // The first row: the program below steps to the next unread one.
  TVirtualNode* shown = form->vstMailsList->GetFirst();
  ASSERT_NE(shown, nullptr);
  const Integer id = form->Row(shown)->Id;
  // A real click, a little inside the left edge of the cell and half way down the row, so the
  // message is shown by the same path a user takes and not by calling the handler.
  const TRect r = form->vstMailsList->GetDisplayRect(shown, 1, false);
  VclTest::Click(form->vstMailsList, r.Left + 4, (r.Top + r.Bottom) / 2);
  VclTest::RunPostedMessages();
  ASSERT_EQ(form->Preview->ShownMessageId, id) << "the click shows the message";
  VclTest::AdvanceClock(900);
  EXPECT_EQ(form->UnreadCount, 2) << "not yet read";
  VclTest::AdvanceClock(100);
  EXPECT_EQ(form->UnreadCount, 1);
  ASSERT_TRUE(VclTest::GrabPng(form, Shot("MailReadTimer_read.png")));
  Reopen();
  form = Form;
  const TFolderNodeData* node =
      form->vstMailsTree->GetNodeRecord<TFolderNodeData>(dm->FindNodeById(form->vstMailsTree, Inbox));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->NumOfItems, 2);
  EXPECT_EQ(node->ReadCounts[0], 1) << "one unread less in the folder";
  dm->SelectNodeById(form->vstMailsTree, Inbox);
  EXPECT_EQ(form->UnreadCount, 1);
  for (TVirtualNode* n = form->vstMailsList->GetFirst(); n != nullptr; n = form->vstMailsList->GetNext(n))
    EXPECT_EQ(form->Row(n)->ReadBy(0), form->Row(n)->Id == id) << UTF8Encode(form->Row(n)->Subject);
  ASSERT_TRUE(VclTest::GrabPng(form, Shot("MailReadTimer_reopened.png")));

  // The same database in the built program: "Mail Messages..." under
  // "Print Preview" of its messages window reaches the preview.
  dm->SectionForms[static_cast<size_t>(SectionMessages)] = nullptr;
  // The window and the database are closed before the file is copied, so the program gets a
  // complete file that nothing else is using.
  delete Form;
  Form = nullptr;
  dm->CloseDatabase();
  fs::create_directories(*Folder / "prog/Data Files");
  fs::copy_file(*Folder / "mails.vxm", *Folder / "prog/Data Files/Vellumix.vxm");
  const std::string pdf = *Folder / "printed.pdf";
  const std::string picture = Shot("MailReadTimer_program_print_preview.png");
  // Copying a file does not replace one that exists but fails, so a picture from an earlier run
  // has to be removed first.
  fs::remove(picture);
  // Set just around the run: the program inherits it when it is started, and later code in this
  // process does not see it. The commands are given in the order they are to run: go to the
  // messages, step to the unread one, open the preview.
  setenv("VELLUMIX_SNAPSHOT_PRINTER", pdf.c_str(), 1);
  const TProgramRun run = RunProgramOnCommand(*Folder, "actGoToMail,actGoToNextUnread,SpTBXItem162", "");
  unsetenv("VELLUMIX_SNAPSHOT_PRINTER");
  ASSERT_FALSE(run.Folder.empty()) << "VX_PROGRAM names the built program";
  ASSERT_EQ(run.Status, 0) << run.Output;
  fs::copy_file(*Folder / "bar.png", picture);
  // The picture is of the preview window, not of the program's bar.
  const auto [width, height] = PngSize(picture);
  // The sizes are read from the PNG's header and compared with a limit that leaves room for
  // changes to the window's exact size.
  EXPECT_GT(width, 400) << run.Output;
  EXPECT_GT(height, 400) << run.Output;
}

}  // namespace mailcommands_test
