// The reading pane's attachments list and its commands: the kind table,
// names and panel sizes alone, then the list, the viewing, opening, saving
// and removal on one database and one window shared by the suite (each case
// empties the message tables first).
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "CommandFakes.h"
#include "FocusHost.h"
#include "MailTestSupport.h"
#include "controls/PlixSplitter.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/BlobBytes.h"
#include "datamodule/MailData.h"
#include "datamodule/Blocklists.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/mime/IdMessage.h"
#include "platform/net/DnsLookup.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/TestSupport.h"
#include "sections/mail/MailAttachments.h"
#include "sections/mail/MailImports.h"
#include "sections/mail/MailCheckCommands.h"
#include "sections/mail/MailJunk.h"
#include "sections/mail/uMailAccDetailsForm.h"
#include "sections/mail/MailListRows.h"
#include "sections/mail/MailPreview.h"
#include "sections/mail/uMailsForm.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestFolder.h"

namespace mailattachments_test {

namespace fs = std::filesystem;

// W and its counterpart U carry text between the UTF-8 std::string used for expected values and
// the WideString the program works with. Comparisons go through U, so a failed check prints both
// sides as plain text instead of a row of 16-bit character codes.
WideString W(const std::string& Text) { return UTF8Decode(Text); }
std::string U(const WideString& Text) { return UTF8Encode(Text); }

// Builds the full path for a screenshot. VX_SCREENSHOTS names the folder when it is set; otherwise
// a mail-screenshots folder below the system's temporary folder is used. The folder is created on
// each call, which does no harm when it exists already, so callers can pass the result straight to
// a grab.
std::string AtShot(const std::string& Name) {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const fs::path out = dir != nullptr ? fs::path(dir) : fs::temp_directory_path() / "mail-screenshots";
  fs::create_directories(out);
  return (out / Name).string();
}

// The three execute bits as one mask. A test ANDs a file's permissions with it and expects none,
// so an execute bit for the owner, the group or others alone is enough to fail the check.
const fs::perms AtExec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;

// Runs a command through the shell and returns what it printed. popen captures standard output
// alone, so callers append 2>&1 to get Python's error text into the result too. The exit status is
// dropped and a popen that fails gives an empty string, which means callers must judge success by
// the text.
std::string AtShellOutput(const std::string& Command) {
  std::string out;
  if (FILE* p = popen(Command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  // Lines longer than the buffer are put together from pieces: fgets hands over at most 511
  // characters at a time and the loop appends them without adding anything between.
  return out;
}

// ---- alone ----

TEST(MailAttachmentRules, KindsAndIconsByExtension) {
  struct TCase {
    const char16_t* Name;
    Integer Kind, Image;
  };
  // The table mixes upper and lower case to show that case does not matter. In dir.png/file the
  // dot belongs to the folder, so the name counts as having no extension and gets the fallback
  // pair 0 and 234, the same as README. The two calendar extensions differ on purpose of the rule:
  // meet.ics is kind 7, while meet.vcs falls back to kind 0.
  for (const TCase& c :
       {TCase{u"x.PNG", 1, 370}, TCase{u"scan.wmf", 1, 370}, TCase{u"a.JPEG", 1, 370}, TCase{u"notes.txt", 2, 253},
        TCase{u"page.HTML", 3, 238}, TCase{u"main.cpp", 3, 238}, TCase{u"setup.exe", 4, 254}, TCase{u"x.js", 4, 254},
        TCase{u"pack.7z", 5, 437}, TCase{u"pack.tar", 5, 437}, TCase{u"ann.vcf", 6, 188}, TCase{u"ann.vcard", 6, 188},
        TCase{u"meet.ics", 7, 115}, TCase{u"meet.vcs", 0, 234}, TCase{u"paper.pdf", 8, 238},
        TCase{u"README", 0, 234}, TCase{u"dir.png/file", 0, 234}, TCase{u"Attachment 3", 0, 234}}) {
    const TMailAttachmentKind kind = MailSectionAttachmentKind(c.Name);
    EXPECT_EQ(kind.Kind, c.Kind) << U(c.Name);
    EXPECT_EQ(kind.ImageIndex, c.Image) << U(c.Name);
  }
}

TEST(MailAttachmentRules, PanelHeightsSafeNamesAndPrograms) {
  // The expected heights follow from 30 pixels a row, 26 for the toolbar and a limit of five rows.
  // Three rows with the toolbar give 3 x 30 + 26 = 116; seven rows without it stop at 5 x 30 =
  // 150; five and six rows with it both give 176. With no rows the height is 0 even when the
  // toolbar is shown.
  EXPECT_EQ(MailAttachmentsPanelHeight(7, false), 150);
  EXPECT_EQ(MailAttachmentsPanelHeight(3, false), 90);
  EXPECT_EQ(MailAttachmentsPanelHeight(3, true), 116);
  EXPECT_EQ(MailAttachmentsPanelHeight(5, true), 176);
  EXPECT_EQ(MailAttachmentsPanelHeight(6, true), 176);
  EXPECT_EQ(MailAttachmentsPanelHeight(1, false), 30);
  EXPECT_EQ(MailAttachmentsPanelHeight(0, true), 0);

  struct TName {
    WideString In, Out;
  };
  // 300 letters and the extension make 304 characters. The result must be 200 long and still end
  // in .txt, so the cut is taken from the stem: 196 letters stay and the last four characters are
  // the extension.
  const WideString longName = WideString(300, u'a') + u".txt";
  // Put together character by character because the name holds a zero character. Written as one
  // literal, it would end at that zero when converted to a string, and the rest of the name would
  // not be tested.
  const WideString controls = WideString(u"a") + char16_t(1) + u"b" + char16_t(0) + u"c" + char16_t(0x7f) + u".txt";
  // Both kinds of slash count as folder separators, and the part after the last one is the name.
  // What is left may be nothing: the names . and .. become empty, also when they show up after a
  // folder was cut off as in a/.. , so code that uses the result has to cope with an empty name.
  for (const TName& c : {TName{u"../../etc/passwd", u"passwd"}, TName{u"C:\\temp\\x.doc", u"x.doc"},
                         TName{u"..", u""}, TName{u".", u""}, TName{u"a/..", u""}, TName{controls, u"abc.txt"},
                         TName{u"what?.txt", u"what.txt"}, TName{u"plain.pdf", u"plain.pdf"}}) {
    EXPECT_EQ(U(MailSafeAttachmentName(c.In)), U(c.Out)) << U(c.In);
  }
  const WideString cut = MailSafeAttachmentName(longName);
  EXPECT_EQ(cut.size(), 200u);
  EXPECT_EQ(U(cut.substr(196)), ".txt") << "the extension stays";

  // A file counts as a program on any one of three signs: its extension, its declared type or its
  // first bytes. In the table setup.EXE stands out by name, report by its type although it has no
  // extension, and notes.txt by the script line it starts with although its name and type say
  // plain text.
  struct TProgram {
    const char16_t* Name;
    const char* Type;
    const char* Head;
    bool Program;
  };
  // The ELF literal is split after \x7f because a hex escape swallows all the hex digits that
  // follow it, and E is one. The \x89 before PNG needs no split, since P is not a hex digit.
  for (const TProgram& c : {TProgram{u"setup.EXE", "application/octet-stream", "", true},
                            TProgram{u"run.sh", "text/plain", "echo", true},
                            TProgram{u"app.desktop", "text/plain", "[Des", true},
                            TProgram{u"notes.txt", "text/plain", "#!/b", true},
                            TProgram{u"data.bin", "application/octet-stream", "\x7f" "ELF", true},
                            TProgram{u"report", "application/x-shellscript", "", true},
                            TProgram{u"photo.png", "image/png", "\x89PNG", false},
                            TProgram{u"letter.pdf", "application/pdf", "%PDF", false}})
    EXPECT_EQ(MailAttachmentIsProgram(c.Name, c.Type, c.Head), c.Program) << U(c.Name);
}

// ---- on a database ----

class TRecordingViewer : public TTextViewerWindow {
public:
  // Takes the place of the text viewer window: instead of showing anything it keeps the text in
  // Shown, where the tests compare it.
  void ShowText(const WideString& Text) override { Shown.push_back(U(Text)); }
  // Reads from the stream's present position to its end, so bytes already consumed by the caller
  // are not recorded, and leaves the stream at its end. A stream with nothing left records an
  // empty string; the read is skipped then, but the call still shows up in Shown.
  void ShowStream(TStream& Stream) override {
    std::string bytes(static_cast<std::size_t>(Stream.GetSize() - Stream.Position()), '\0');
    if (!bytes.empty()) Stream.ReadBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
    Shown.push_back(bytes);
  }
  // Both ways of showing a text append here in call order. The viewer lives as long as the suite,
  // so SetUp empties this list before each test.
  std::vector<std::string> Shown;
};

// Adds to the logged windows those that the attachment commands ask for: the text viewer, the
// contact editor and the import wizard. An editor or a wizard step becomes one line in Log,
// holding the arguments too, so a test can compare the whole log and notice an unexpected extra
// window as well as a wrong argument.
class TAttachmentWindows : public TLoggedCommandWindows {
public:
  // The viewer is a member of this object, so the pointer stays good as long as the object does
  // and must not be deleted by whoever asked for it.
  TTextViewerWindow* CreateTextViewer() override { return &Viewer; }
  // A new contact editor asked for: its kind and the vCard it is filled from.
  bool OpenEditor(const TEditorRequest& Request) override {
    // Stays empty when the request carries no vCard. Otherwise the stream is read from its present
    // position, so one handed over at its end would be logged without any content and the vCard
    // test would fail.
    std::string bytes;
    if (Request.VCard != nullptr) {
      bytes.resize(static_cast<std::size_t>(Request.VCard->GetSize() - Request.VCard->Position()));
      if (!bytes.empty()) Request.VCard->ReadBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
    }
    Log.push_back("editor " + std::to_string(Request.Kind) + " " + bytes);
    return true;
  }
  bool ShowImportExportStep(Integer Step, const WideString& FileName) override {
    // A calendar import, for example, is logged as "step 43 " followed by the full path of the
    // file.
    Log.push_back("step " + std::to_string(Step) + " " + U(FileName));
    return true;
  }
  TRecordingViewer Viewer;
};

// The base of the other fixtures here that work on this window. googletest runs the suite
// functions once for each fixture class, so every derived suite gets its own database and window
// through the inherited statics, while the tests inside one suite share them. Whatever a test
// leaves behind in the window, the settings or the dialogs must therefore be reset in SetUp.
class MailAttachments : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // The window itself is not made here: SetUp creates it on the first test, when the toolkit has
    // been started with VclTest::Begin and dm points to the data module.
    Windows = new TAttachmentWindows();
    Mail = new mailtest::TMailDataModule();
  }
  static void TearDownTestSuite() {
    // TearDown cleared dm after the last test, so it is set again while the window is destroyed.
    // The window's slot in SectionForms is emptied before the delete so it does not keep a
    // dangling pointer. The window goes before the data module it works on, and the statics return
    // to null so that a following suite starts from nothing.
    dm = &Dm();
    Dm().SectionForms[static_cast<size_t>(SectionMessages)] = nullptr;
    delete Form;
    Form = nullptr;
    dm = nullptr;
    delete Mail;
    Mail = nullptr;
    delete Windows;
    Windows = nullptr;
  }
  void SetUp() override {
    VclTest::Begin();
    dm = &Dm();
    Dm().CommandWindows = Windows;
    Windows->Log.clear();
    Windows->Viewer.Shown.clear();
    // Stands in for the desktop: it records the path and answers with OpenAnswer, so a test can
    // play a desktop that refuses the file. The function refers to this test object, which is gone
    // before the shared data module is, and so TearDown must take it out again.
    Dm().ShellOpenFile = [this](const WideString& Target) {
      Opened.push_back(U(Target));
      return OpenAnswer;
    };
    // Set again for each test because a ticked "Don't show this again." switches it off for good,
    // and the settings outlive the test that did it.
    Dm().Settings.ConfirmSaveAttachments = true;
    Dm().Settings.LastStoreAttachPath.clear();
    Dm().SignInState().UserMailIndex = 0;
    // The scripted dialogs take their replies from Answers and note what was asked in Questions
    // and Messages. Left-over entries would shift the replies of the next test or spoil its
    // counts.
    Dialogs().Answers.clear();
    Dialogs().Questions.clear();
    Dialogs().Messages.clear();
    Dialogs().TickDontShowAgain = false;
    Dialogs().SaveAnswer.reset();
    Dialogs().FolderAnswer.reset();
    Dialogs().FolderPrompts.clear();
    Dialogs().SaveDialogs.clear();
    // EmailList rows point to their text in EmailBody through BodyId. Both tables are emptied in
    // one transaction, so the two stay in step.
    RunInOneTransaction(Dm().VxOrg(), [] {
      for (const char* sql : {"DELETE FROM EmailList;", "DELETE FROM EmailBody;"}) Exec(sql);
    });
    Inbox = Dm().GetTopFolderId(1310);
    // Created once and then reused by all tests of the suite. From the second test on, the window
    // still shows rows of messages that were just deleted, which is why the lines below clear the
    // list, forget the current node and build the folder tree again.
    if (Form == nullptr) {
      Form = new TMailsForm(nullptr);
      Form->SetBounds(0, 0, 1000, 640);
      Form->Show();
    }
    Dm().SectionForms[static_cast<size_t>(SectionMessages)] = Form;
    Form->vstMailsList->Clear();
    Form->HasCurrentNode = false;
    Form->BuildFolderTree();
    // Replaces the picture window by a list of file names. It is set anew for each test because it
    // writes into Images of the present test object.
    A().ShowImage = [this](const WideString& File) { Images.push_back(U(File)); };
  }
  // The hooks into this object go first, then the queued window messages are run while dm is still
  // set, so that their handlers find the data module. A derived fixture has to remove its own
  // hooks and call this one last.
  void TearDown() override {
    Dm().ShellOpenFile = nullptr;
    Dm().CommandWindows = nullptr;
    VclTest::RunPostedMessages();
    dm = nullptr;
    VclTest::End();
  }
  static Tdm& Dm() { return Mail->Dm; }
  static TScriptedDialogs& Dialogs() { return Mail->Under.Dialogs; }
  // Sends a statement straight to the database, past the window. Rows the window has loaded do not
  // follow by themselves, so a test that deletes messages this way builds the folder tree and
  // selects the folder again.
  static void Exec(const std::string& Sql) {
    TPlixDBQuery query(&Dm().VxOrg());
    query.SetDatabaseName(Dm().VxOrg().DatabaseName());
    query.GetSQL().SetText(W(Sql));
    query.ExecSQL();
  }
  Integer Number(const std::string& Sql) { return Mail->Number(W(Sql)); }
  TMailAttachments& A() { return *Form->Attachments; }

  // One file part of a test message. Bytes holds the plain content, which Raw encodes; an empty
  // Name leaves out the Content-Disposition header, giving a part without a file name.
  struct TPart {
    std::string Type, Name, Bytes;
  };
  // A multipart message with a text part and these file parts (base64).
  static std::string Raw(const std::string& Subject, const std::vector<TPart>& Parts) {
    // The subject also goes into the Message-ID, so messages of one test need different subjects
    // to have different ids.
    std::string raw = "From: Ann Other <ann@example.test>\r\nTo: me@example.test\r\nSubject: " + Subject +
                      "\r\nDate: Tue, 05 Mar 2024 14:07:09 +0000\r\nMessage-ID: <att-" + Subject +
                      "@example.test>\r\nMIME-Version: 1.0\r\n";
    // Without parts the result is a plain single-part message, not a multipart one holding just a
    // text. This is the case used for a message without attachments.
    if (Parts.empty()) return raw + "Content-Type: text/plain\r\n\r\nOnly text here.\r\n";
    // The text is the first part, index 0. The first file part therefore has index 1, which is
    // what the list test expects in PartIndex.
    raw += "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\nContent-Type: text/plain\r\n\r\n"
           "The text of " + Subject + ".\r\n";
    for (const TPart& p : Parts) {
      raw += "--b1\r\nContent-Type: " + p.Type + "\r\nContent-Transfer-Encoding: base64\r\n";
      if (!p.Name.empty()) raw += "Content-Disposition: attachment; filename=\"" + p.Name + "\"\r\n";
      raw += "\r\n" + U(MimeBase64(p.Bytes)) + "\r\n";
    }
    return raw + "--b1--\r\n";
  }
  // Takes three bytes as 24 bits and writes them as four characters of 6 bits each. The bytes of
  // "png", 70 6E 67 in hex, split into 28, 6, 57 and 39 and come out as cG5n. Empty input gives an
  // empty string, and no line breaks are put in, however long the content is.
  static WideString MimeBase64(const std::string& Bytes) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // The test is written as i + 2 < size because size - 2 would wrap round to a huge number for
    // content shorter than two bytes.
    for (; i + 2 < Bytes.size(); i += 3) {
      // The casts matter for bytes from 0x80 up, such as the \x89 that starts the test pictures:
      // where char is signed they would be negative, and the sign bits would overwrite the other
      // two bytes in the OR.
      const unsigned v = (unsigned char)Bytes[i] << 16 | (unsigned char)Bytes[i + 1] << 8 | (unsigned char)Bytes[i + 2];
      for (int s = 18; s >= 0; s -= 6) out += table[(v >> s) & 63];
    }
    // One or two bytes are left over. One byte gives two characters and two equal signs, so "x"
    // becomes eA==; two bytes give three characters and one equal sign. The bits that have no byte
    // stay zero.
    if (i < Bytes.size()) {
      unsigned v = (unsigned char)Bytes[i] << 16;
      if (i + 1 < Bytes.size()) v |= (unsigned char)Bytes[i + 1] << 8;
      out += table[(v >> 18) & 63];
      out += table[(v >> 12) & 63];
      out += i + 1 < Bytes.size() ? table[(v >> 6) & 63] : '=';
      out += '=';
    }
    return W(out);
  }
  // A stored message; its id. HasAttachments starts false, as for a message
  // stored by an older version.
  Integer Store(const std::string& Raw) {
    // The message is handed over twice, parsed and as the raw text, and goes into the Inbox. The
    // raw text is what later tests read back from EmailBody.
    TIdMessage message;
    message.LoadFromBytes(Raw);
    Integer id = 0;
    // EXPECT and not ASSERT, because an ASSERT returns without a value and does not compile in a
    // function that returns one. After a failed store the caller goes on with whatever id holds, 0
    // at first.
    EXPECT_TRUE(Dm().StoreReceivedMessage(Inbox, 0, false, 0, message, 0, Raw, id));
    Exec("UPDATE EmailList SET HasAttachments=FALSE WHERE id=" + std::to_string(id) + ";");
    return id;
  }
  TVirtualNode* NodeOfRow(Integer Id) {
    // Looks through the list that is shown at the moment, so the folder of the message has to be
    // selected first; a message that is not listed gives null. The tests ask for the node again
    // after a command instead of keeping it, which also works when the list was loaded anew.
    for (TVirtualNode* n = Form->vstMailsList->GetFirst(); n != nullptr; n = Form->vstMailsList->GetNext(n))
      if (const TMailListRow* row = Form->Row(n); row != nullptr && row->Id == Id) return n;
    return nullptr;
  }
  // The Inbox shown and the message focused (its preview fills the list).
  void Show(Integer Id) {
    // Choosing the folder loads its messages, and only then can the node be found. The details are
    // asked for directly at the end, so the attachment rows are there when Show returns. A failed
    // ASSERT leaves this function alone, not the test that called it.
    Dm().SelectNodeById(Form->vstMailsTree, Inbox);
    TVirtualNode* node = NodeOfRow(Id);
    ASSERT_NE(node, nullptr);
    Form->vstMailsList->ClearSelection();
    Form->vstMailsList->SetSelected(node, true);
    Form->vstMailsList->SetFocusedNode(node);
    Form->ShowRecordDetails(Id);
  }
  // Row counts from 0. The attachment commands work on the focused row, and setting the focus does
  // not run any of them. Walking past the last row gives null and a fatal failure here, so a wrong
  // number is not mistaken for a command that does nothing.
  void FocusAttachment(Integer Row) {
    TVirtualNode* n = Form->vstAttachments->GetFirst();
    for (Integer i = 0; i < Row && n != nullptr; ++i) n = Form->vstAttachments->GetNext(n);
    ASSERT_NE(n, nullptr);
    Form->vstAttachments->SetFocusedNode(n);
  }
  // Takes the names from the rows behind the list and not from what is painted, in list order. The
  // order is part of what the test compares.
  std::vector<std::string> RowNames() const {
    std::vector<std::string> names;
    for (const TMailAttachmentRow& r : Form->Attachments->Rows) names.push_back(U(r.FileName));
    return names;
  }
  // Runs the action's update before asking, since the enabled state is otherwise the one from the
  // last update and may belong to an earlier focus or message.
  bool Enabled(TAction* Action) {
    Action->Update();
    return Action->Enabled();
  }

  static mailtest::TMailDataModule* Mail;
  static TMailsForm* Form;
  static TAttachmentWindows* Windows;
  Integer Inbox = 0;
  // Numbers the Message-IDs in the derived fixtures. It begins at 0 for each test, which causes no
  // clash because the message tables were emptied.
  Integer Made = 0;
  std::vector<std::string> Opened, Images;
  bool OpenAnswer = true;
  // Made with the test object and gone with it, so files one test saves are not found by the next.
  // Dividing it by a name gives the full path as a string.
  TTestFolder Folder{"mailatt"};
};

mailtest::TMailDataModule* MailAttachments::Mail = nullptr;
TMailsForm* MailAttachments::Form = nullptr;
TAttachmentWindows* MailAttachments::Windows = nullptr;

TEST_F(MailAttachments, RowsFollowThePartsAndTheStoredMarkIsRepairedOnce) {
  // With the text in front, these are the second, third and fourth part. The nameless one is the
  // third part of the message and is listed as Attachment 3, and winmail.dat does not get a row at
  // all. That leaves two rows out of three file parts.
  const Integer id = Store(Raw("rows", {{"image/png", "x.PNG", "\x89PNG-bytes"},
                                        {"application/octet-stream", "", "no name"},
                                        {"application/ms-tnef", "winmail.dat", "wrapped"}}));
  Form->SetPanelLayout(1);
  Show(id);
  EXPECT_EQ(RowNames(), (std::vector<std::string>{"x.PNG", "Attachment 3"}));
  ASSERT_EQ(A().Rows.size(), 2u);
  EXPECT_EQ(A().Rows[0].Kind, 1);
  EXPECT_EQ(A().Rows[0].ImageIndex, 370);
  EXPECT_EQ(A().Rows[0].PartIndex, 1);
  EXPECT_EQ(A().Rows[0].ContentType, "image/png");
  EXPECT_EQ(A().Rows[1].Kind, 0);
  EXPECT_EQ(A().Rows[1].ImageIndex, 234);
  EXPECT_EQ(Form->vstAttachments->RootNodeCount(), 2u);
  // Store had set the mark to FALSE, so finding it TRUE shows that displaying the message was
  // enough to correct the database. The id in the condition keeps other messages out of the count.
  EXPECT_EQ(Number("SELECT COUNT(*) AS N FROM EmailList WHERE HasAttachments = TRUE AND id = " + std::to_string(id) + ";"), 1)
      << "the stored mark is set from the parts";
  EXPECT_TRUE(Form->Row(NodeOfRow(id))->HasAttachments) << "and the focused row's";
  EXPECT_FALSE(Form->SplitterAttachments->Collapsed());
  EXPECT_EQ(Form->PanelAttachments->Height(), 60) << "two rows, no toolbar: 2 x 30";
  EXPECT_TRUE(Enabled(A().actMessSaveAllAttachments));
  EXPECT_FALSE(Enabled(A().actMessViewAttachment)) << "no row focused";
  FocusAttachment(0);
  EXPECT_TRUE(Enabled(A().actMessViewAttachment));

  // Seven attachments: 150 pixels without the toolbar, 176 with it.
  std::vector<TPart> seven;
  for (int i = 0; i < 7; ++i) seven.push_back({"text/plain", "n" + std::to_string(i) + ".txt", "seven"});
  const Integer many = Store(Raw("seven", seven));
  Show(many);
  EXPECT_EQ(A().Rows.size(), 7u);
  EXPECT_EQ(Form->PanelAttachments->Height(), 150);
  // The message is shown a second time so that the height is worked out with the toolbar visible:
  // five rows of 30 and 26 for the toolbar make 176. The toolbar is hidden again afterwards
  // because the window is shared with the later tests.
  A().tbAttachments->SetVisible(true);
  Show(many);
  EXPECT_EQ(Form->PanelAttachments->Height(), 176);
  A().tbAttachments->SetVisible(false);
  // Fewer attachments after many: the panel has to shrink from the limit to 3 x 30 = 90, not keep
  // the height of the message before.
  const Integer three = Store(Raw("three", {seven[0], seven[1], seven[2]}));
  Show(three);
  EXPECT_EQ(Form->PanelAttachments->Height(), 90);
  ASSERT_TRUE(VclTest::GrabPng(Form->PanelTab1, AtShot("MailAttachments_list.png")));

  // A message without attachments collapses the list; the flag brings it
  // back at once when it is switched on again.
  const Integer plain = Store(Raw("plain", {}));
  Show(plain);
  EXPECT_TRUE(A().Rows.empty());
  EXPECT_TRUE(Form->SplitterAttachments->Collapsed());
  EXPECT_FALSE(Enabled(A().actMessSaveAllAttachments));
  // The counterpart of the repair above: a message without attachments keeps its FALSE mark when
  // it is shown.
  EXPECT_EQ(Number("SELECT COUNT(*) AS N FROM EmailList WHERE HasAttachments = TRUE AND id = " + std::to_string(plain) + ";"), 0);
  // Switched off and on again. With a message that has no attachments the list ends up collapsed
  // as before, and the flag is back on for the tests that follow in the same window.
  A().actAutoHideAttachmentsList->Execute();
  EXPECT_FALSE(A().AutoShowHide);
  A().actAutoHideAttachmentsList->Execute();
  EXPECT_TRUE(A().AutoShowHide);
  EXPECT_TRUE(Form->SplitterAttachments->Collapsed());
}

TEST_F(MailAttachments, RowsArePaintedAsTwoLines) {
  const Integer id = Store(Raw("paint", {{"application/pdf", "Quarterly report.pdf", "%PDF-1.4"}}));
  Form->SetPanelLayout(1);
  Show(id);
  ASSERT_EQ(A().Rows.size(), 1u);
  ASSERT_TRUE(VclTest::GrabPng(Form->PanelAttachments, AtShot("MailAttachments_row.png")));
  // The two lines leave ink in both bands of the 30-pixel row, right of the
  // icon's 24 pixels.
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(Form->vstAttachments, shot));
  auto inked = [&](Integer Top, Integer Bottom) {
    const TColor background = shot.Canvas()->Pixel(shot.Width() - 2, Top);
    for (Integer y = Top; y < Bottom; ++y)
      for (Integer x = 26; x < std::min<Integer>(shot.Width() - 4, 200); ++x)
        if (shot.Canvas()->Pixel(x, y) != background) return true;
    return false;
  };
  EXPECT_TRUE(inked(1, 13)) << "the file name";
  EXPECT_TRUE(inked(14, 29)) << "the content type";
}

TEST_F(MailAttachments, ViewingWritesIntoThePrivateFolderOfTheMessage) {
  // The content has a zero-free mix of a high byte, CR LF, a bare LF and a control character. Any
  // text conversion on the way to the file would change it and fail the comparison of the bytes.
  const std::string picture = "\x89PNG\r\n\x1a\nnot really";
  // Three kinds take three ways: the picture goes to ShowImage, the text to the viewer, and the
  // calendar asks first and then opens an import step. The picture's name tries to climb two
  // folders up, and the file must nevertheless land under its bare name.
  const Integer id = Store(Raw("view", {{"image/png", "../../shot.png", picture},
                                        {"text/plain", "notes.txt", "line one\nline two\n"},
                                        {"text/calendar", "meet.ics", "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n"}}));
  Show(id);
  ASSERT_EQ(A().Rows.size(), 3u);
  FocusAttachment(0);
  A().actMessViewAttachment->Execute();
  ASSERT_EQ(Images.size(), 1u);
  const std::string shown = Images[0];
  EXPECT_EQ(fs::path(shown).filename().string(), "shot.png") << "the name without its folder parts";
  EXPECT_EQ(shown.find(std::string(Dm().Folders().DownloadCacheFolder)), std::string::npos) << "never the picture cache";
  EXPECT_EQ(FileContent(shown), picture);
  // Masking with all permission bits and comparing for equality demands exactly read, write and
  // search for the owner. A single bit for the group or others makes the test fail.
  EXPECT_EQ(fs::status(fs::path(shown).parent_path()).permissions() & fs::perms::all, fs::perms::owner_all)
      << "the message's folder is private";
  EXPECT_EQ(fs::status(shown).permissions() & AtExec, fs::perms::none) << "no executable bit";

  FocusAttachment(1);
  A().actMessViewAttachment->Execute();
  EXPECT_EQ(Windows->Viewer.Shown, (std::vector<std::string>{"line one\nline two\n"}));

  FocusAttachment(2);
  // The replies go by position: the buttons are OK and Cancel, so the second one cancels.
  Dialogs().Answers = {mrSecondButton};
  A().actMessViewAttachment->Execute();
  ASSERT_EQ(Dialogs().Questions.size(), 1u);
  const std::string question = U(Dialogs().Questions[0].Text);
  // Built from the folder of the picture shown earlier, so this also checks that the attachments
  // of one message are written into the same folder.
  const std::string path = fs::path(shown).parent_path().string() + "/meet.ics";
  EXPECT_EQ(question, path + "\r\n\r\nWould you like to import this iCalendar file into your Calendar?");
  EXPECT_EQ(Dialogs().Questions[0].Buttons, (std::vector<WideString>{u"&OK", u"&Cancel"}));
  EXPECT_TRUE(Windows->Log.empty()) << "cancelled: no wizard";
  // The same command once more, now confirmed. It asks again, and the wizard gets the path of the
  // written file, whose bytes are checked after that.
  Dialogs().Answers = {mrFirstButton};
  A().actMessViewAttachment->Execute();
  EXPECT_EQ(Windows->Log, (TCallLog{"step 43 " + path}));
  EXPECT_EQ(FileContent(path), "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
}

TEST_F(MailAttachments, AVCardOpensANewContactEditorFilledFromIt) {
  const std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Other\r\nEMAIL:ann@example.test\r\nEND:VCARD\r\n";
  const Integer id = Store(Raw("card", {{"text/plain", "notes.txt", "x"}, {"text/vcard", "ann.vcf", card}}));
  Show(id);
  // The action belongs to the imports but follows the focus in the attachments list. It is first
  // tested on a text file, so that the later enabled state is known to come from the vCard row.
  TAction* add = Form->Imports->actAddContactFromVCard;
  FocusAttachment(0);
  EXPECT_FALSE(Enabled(add)) << "not a vCard row";
  FocusAttachment(1);
  ASSERT_TRUE(Enabled(add));
  add->Execute();
  // The log line holds the vCard as the editor would read it: decoded from base64, complete, and
  // with its CR LF line ends.
  EXPECT_EQ(Windows->Log, (TCallLog{"editor " + std::to_string(ekContact) + " " + card}));
}

TEST_F(MailAttachments, OpeningAsksFirstAndNeverStartsPrograms) {
  // One harmless archive and one script. The archive may go to the desktop after a question,
  // whereas the script must not, whichever button is chosen to open it.
  const Integer id = Store(Raw("open", {{"application/zip", "bundle.zip", "PK\x03\x04zip"},
                                        {"application/octet-stream", "install.sh", "#!/bin/sh\necho hi\n"}}));
  Show(id);
  FocusAttachment(0);
  // Viewing a kind-5 file runs "Open Attachment...", which asks first.
  Dialogs().Answers = {mrThirdButton};
  A().actMessViewAttachment->Execute();
  ASSERT_EQ(Dialogs().Questions.size(), 1u);
  EXPECT_EQ(Dialogs().Questions[0].Buttons,
            (std::vector<WideString>{u"&Open Attachment", u"&Save and Open", u"&Cancel"}));
  EXPECT_TRUE(Opened.empty());

  // This time the first button. The path arrives in Opened through the hook set in SetUp, and the
  // file must already be written at that point with the bytes of the attachment.
  Dialogs().Answers = {mrFirstButton};
  A().actOpenAttachment->Execute();
  ASSERT_EQ(Opened.size(), 1u);
  EXPECT_EQ(fs::path(Opened[0]).filename().string(), "bundle.zip");
  EXPECT_EQ(FileContent(Opened[0]), "PK\x03\x04zip");

  // The desktop cannot open it: the path and the text.
  OpenAnswer = false;
  // The hook notes the path before it answers no, so Opened.back() is the path of this very
  // attempt and the message can be compared with it.
  Dialogs().Answers = {mrFirstButton};
  A().actOpenAttachment->Execute();
  ASSERT_FALSE(Dialogs().Messages.empty());
  EXPECT_EQ(U(Dialogs().Messages.back().second), Opened.back() + "\r\nUnable to open this file attachment.");

  // "Save and Open" of a script: saved where chosen, not opened.
  Opened.clear();
  Dialogs().Messages.clear();
  FocusAttachment(1);
  // The path the save dialog will return. The name the dialog proposes is the attachment's own,
  // install.sh, and is checked apart from the one chosen here.
  Dialogs().SaveAnswer = W(Folder / "saved.sh");
  Dialogs().Answers = {mrSecondButton};
  A().actOpenAttachment->Execute();
  ASSERT_EQ(Dialogs().SaveDialogs.size(), 1u);
  EXPECT_EQ(U(Dialogs().SaveDialogs[0].Title), "Vellumix  - Save Message Attachment before Opening");
  EXPECT_EQ(U(Dialogs().SaveDialogs[0].FileName), "install.sh");
  EXPECT_EQ(FileContent(Folder / "saved.sh"), "#!/bin/sh\necho hi\n");
  // Saving a script where the user wants it does not make it executable either.
  EXPECT_EQ(fs::status(Folder / "saved.sh").permissions() & AtExec, fs::perms::none);
  EXPECT_TRUE(Opened.empty()) << "a script is never handed to the desktop";
  ASSERT_EQ(Dialogs().Messages.size(), 1u);
  EXPECT_EQ(U(Dialogs().Messages[0].second),
            Folder / "saved.sh" + "\r\n\r\nThis attachment is a program or script and is not opened.");
}

TEST_F(MailAttachments, SavingAsksOnceAndReplacesOnlyWhenTold) {
  const Integer id = Store(Raw("save", {{"text/plain", "a.txt", "first"}, {"text/plain", "b.txt", "second"},
                                        {"application/ms-tnef", "winmail.dat", "tnef"}}));
  Show(id);
  FocusAttachment(0);
  // Stays in force for the saves that follow, so they go to the same path and meet the file that
  // the first one wrote.
  Dialogs().SaveAnswer = W(Folder / "a.txt");
  Dialogs().Answers = {mrFirstButton};
  A().actMessSaveAttachment->Execute();
  ASSERT_EQ(Dialogs().Questions.size(), 1u);
  EXPECT_EQ(U(Dialogs().Questions[0].Text),
            "Viruses are frequently transmitted as mail attachments. Are you sure you want to save this attachment?"
            "\r\n\r\nRecommended action: Save attachment/s, check saved attachment/s with your virus checker before "
            "opening them.");
  EXPECT_EQ(Dialogs().Questions[0].Buttons, (std::vector<WideString>{u"&Save Attachment", u"&Cancel"}));
  EXPECT_EQ(Dialogs().AskedOnce, 1);
  EXPECT_EQ(FileContent(Folder / "a.txt"), "first");
  EXPECT_EQ(U(Dialogs().SaveDialogs.back().Title), "Vellumix  - Save Message Attachment");
  EXPECT_EQ(U(Dialogs().SaveDialogs.back().Filter), "All files (*.*)|*.*");

  // The file exists now: asked, cancelled, nothing written; then replaced.
  WriteFileContent(Folder / "a.txt", "kept");
  Dialogs().Questions.clear();
  Dialogs().TickDontShowAgain = true;
  // Two questions, two replies: the first confirms the warning, with the box ticked, and the
  // second refuses to replace the file. The tick counts although the save as a whole ends without
  // writing.
  Dialogs().Answers = {mrFirstButton, mrSecondButton};
  A().actMessSaveAttachment->Execute();
  EXPECT_FALSE(Dm().Settings.ConfirmSaveAttachments) << "\"Don't show this again.\" clears the setting";
  ASSERT_EQ(Dialogs().Questions.size(), 2u);
  EXPECT_NE(U(Dialogs().Questions[1].Text).find("already exists"), std::string::npos);
  EXPECT_EQ(FileContent(Folder / "a.txt"), "kept");
  Dialogs().Questions.clear();
  // One reply is enough now. With the warning switched off, it goes to the question about
  // replacing, and the attachment's content takes the place of "kept".
  Dialogs().Answers = {mrFirstButton};
  A().actMessSaveAttachment->Execute();
  ASSERT_EQ(Dialogs().Questions.size(), 1u) << "the warning is off: only the replace question";
  EXPECT_EQ(FileContent(Folder / "a.txt"), "first");

  // A folder that does not exist: the error.
  Dialogs().SaveAnswer = W(Folder / "missing/a.txt");
  // No reply is prepared, because nothing should be asked: the warning is off and there is no file
  // to replace. Writing fails because the folder does not exist, and that leads to the message.
  A().actMessSaveAttachment->Execute();
  ASSERT_FALSE(Dialogs().Messages.empty());
  EXPECT_EQ(U(Dialogs().Messages.back().second), "Unable to save this attachment.");

  // Save All: an existing name is skipped, winmail.dat is saved too, the
  // folder is remembered with its separator.
  Dialogs().Messages.clear();
  // A folder of its own, because the test's folder already has an a.txt, which Save All would
  // skip.
  const TTestFolder all("mailattall");
  WriteFileContent(all / "b.txt", "older");
  // The separator at the end is cut off here, as a folder dialog may return the path without it.
  // The setting is later compared with the full path, so the command has to add it.
  Dialogs().FolderAnswer = W(all.Path().substr(0, all.Path().size() - 1));
  A().actMessSaveAllAttachments->Execute();
  // b.txt keeps its older content while its neighbours are written. Skipping it does not count as
  // a failure, so no message appears. winmail.dat is written although the list does not show it.
  EXPECT_EQ(FileContent(all / "a.txt"), "first");
  EXPECT_EQ(FileContent(all / "b.txt"), "older");
  EXPECT_EQ(FileContent(all / "winmail.dat"), "tnef");
  EXPECT_TRUE(Dialogs().Messages.empty());
  EXPECT_EQ(U(Dm().Settings.LastStoreAttachPath), all.Path());
  ASSERT_FALSE(Dialogs().FolderPrompts.empty());
  EXPECT_EQ(U(Dialogs().FolderPrompts.back().first), "Choose a folder to store attachments");
  // Into a folder that is missing: every copy fails.
  Dialogs().FolderAnswer = W(all / "gone");
  A().actMessSaveAllAttachments->Execute();
  EXPECT_EQ(U(Dialogs().FolderPrompts.back().second), all.Path()) << "started at the last folder";
  ASSERT_EQ(Dialogs().Messages.size(), 1u);
  EXPECT_EQ(U(Dialogs().Messages[0].second), "Some attachments could not be saved.");
  // One attachment instead of three, with the dialog still answering the folder that does not
  // exist. The wording changes from "Some attachments" to "An attachment".
  const Integer one = Store(Raw("one", {{"text/plain", "c.txt", "third"}}));
  Show(one);
  Dialogs().Messages.clear();
  A().actMessSaveAllAttachments->Execute();
  ASSERT_EQ(Dialogs().Messages.size(), 1u);
  EXPECT_EQ(U(Dialogs().Messages[0].second), "An attachment could not be saved.");
}

TEST_F(MailAttachments, DeleteAllRewritesEverySelectedMessage) {
  // Base64 turns 3 bytes into 4 characters, so the two files take 4000 and 2000 characters in the
  // stored message. These sizes are what the comparison after the removal builds on.
  const Integer with = Store(Raw("with", {{"image/png", "x.png", std::string(3000, 'p')},
                                          {"application/pdf", "y.pdf", std::string(1500, 'q')}}));
  const Integer without = Store(Raw("without", {}));
  Dm().SelectNodeById(Form->vstMailsTree, Inbox);
  Form->vstMailsList->ClearSelection();
  // Both messages are selected, the one without attachments too, because the command works on the
  // selection and counts that message in its report.
  for (Integer id : {with, without}) Form->vstMailsList->SetSelected(NodeOfRow(id), true);
  Form->vstMailsList->SetFocusedNode(NodeOfRow(with));
  // Reads the size kept beside the message text, which is reached through BodyId. It must be
  // changed together with EmailSize in the list table. Mail is static, so nothing needs to be
  // captured.
  auto stored = [](Integer Id) {
    return Mail->Value(W("SELECT SizeOfEmail FROM EmailBody WHERE id = (SELECT BodyId FROM EmailList WHERE id = " +
                         std::to_string(Id) + ");"));
  };
  const Integer sizeWith = Number("SELECT EmailSize AS N FROM EmailList WHERE id = " + std::to_string(with) + ";");
  const Integer sizeWithout =
      Number("SELECT EmailSize AS N FROM EmailList WHERE id = " + std::to_string(without) + ";");
  // Store left the mark FALSE. Setting it to TRUE first makes sure that finding it FALSE later is
  // the work of the command and not the starting state.
  Exec("UPDATE EmailList SET HasAttachments=TRUE WHERE id=" + std::to_string(with) + ";");

  Dialogs().Answers = {mrSecondButton};
  A().actDeleteAllAttachments->Execute();
  EXPECT_EQ(Number("SELECT EmailSize AS N FROM EmailList WHERE id = " + std::to_string(with) + ";"), sizeWith)
      << "cancelled: nothing changes";

  Dialogs().Answers = {mrFirstButton};
  A().actDeleteAllAttachments->Execute();
  // Questions was not emptied after the cancelled run, so there are two by now and the one of this
  // run has index 1.
  ASSERT_EQ(Dialogs().Questions.size(), 2u);
  EXPECT_EQ(Dialogs().Questions[1].Buttons, (std::vector<WideString>{u"&Delete Attachments", u"&Cancel"}));
  const Integer newWith = Number("SELECT EmailSize AS N FROM EmailList WHERE id = " + std::to_string(with) + ";");
  const Integer newWithout =
      Number("SELECT EmailSize AS N FROM EmailList WHERE id = " + std::to_string(without) + ";");
  // Taking out just the smaller file would save about 2000 characters and miss this bound. Both
  // together save about 6000, which leaves room for whatever the rewriting adds.
  EXPECT_LT(newWith, sizeWith - 4000);
  EXPECT_EQ(U(stored(with)), std::to_string(newWith)) << "the body row's size follows";
  EXPECT_EQ(Number("SELECT COUNT(*) AS N FROM EmailList WHERE HasAttachments = TRUE AND id = " + std::to_string(with) + ";"), 0);
  // The row in the list is checked beside the database, since the window keeps its own copy of the
  // mark and the size.
  EXPECT_FALSE(Form->Row(NodeOfRow(with))->HasAttachments);
  EXPECT_EQ(Form->Row(NodeOfRow(with))->Size, newWith);
  ASSERT_EQ(Dialogs().Messages.size(), 1u);
  // The sums cover both messages, also the one that had nothing to remove, as the report speaks of
  // 2 messages. They are added as Int64 and narrowed when they are formatted.
  const Int64 before = static_cast<Int64>(sizeWith) + sizeWithout, after = static_cast<Int64>(newWith) + newWithout;
  EXPECT_EQ(U(Dialogs().Messages[0].second),
            "2 attachment(s) totaling " + U(FormatMessageSize(static_cast<Integer>(before))) +
                " have been removed from 2 message(s) saving " +
                U(FormatMessageSize(static_cast<Integer>(before - after))));
  EXPECT_TRUE(A().Rows.empty()) << "the preview was shown again";

  // Python's email reads both back with text parts only.
  const char* script = std::getenv("MAIL_OUTLINE_SCRIPT");
  ASSERT_NE(script, nullptr);
  for (Integer id : {with, without}) {
    TPlixDBQuery body(&Dm().VxOrg());
    body.SetDatabaseName(Dm().VxOrg().DatabaseName());
    body.GetSQL().SetText(W("SELECT Body FROM EmailBody WHERE id = (SELECT BodyId FROM EmailList WHERE id = " +
                            std::to_string(id) + ");"));
    body.Open();
    ASSERT_FALSE(body.GetEof());
    const std::string file = Folder / ("rewritten" + std::to_string(id) + ".eml");
    WriteFileContent(file, ReadBlobBytes(body, "Body"));
    const std::string outline = AtShellOutput(std::string("python3 '") + script + "' '" + file + "' 2>&1");
    // These two checks must come before the ones for absent text: an empty output, from a script
    // that did not run, would pass all of those.
    EXPECT_NE(outline.find("PART "), std::string::npos) << outline;
    EXPECT_NE(outline.find("text/plain"), std::string::npos) << outline;
    for (const char* gone : {"image/png", "application/pdf", "file="})
      EXPECT_EQ(outline.find(gone), std::string::npos) << gone << "\n" << outline;
  }
}

}  // namespace mailattachments_test

namespace mailattachments_test {

// ---- the junk commands, on the same kind of window ----

std::string JcEnvValue(const std::string& Key) {
  // Reads a value from a file of KEY=VALUE lines whose path is in DNS_TEST_ENV. The key is
  // compared together with the equal sign at the start of the line, so DNS_PORT does not match a
  // longer key beginning the same way. The first match counts. Without the variable, the file or
  // the key the result is empty.
  const char* path = std::getenv("DNS_TEST_ENV");
  std::ifstream in(path != nullptr ? path : "");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(Key + "=", 0) == 0) return line.substr(Key.size() + 1);
  return std::string();
}

class MailJunkCommands : public MailAttachments {
protected:
  void SetUp() override {
    // The base goes first: it creates the window if needed, empties the message tables and resets
    // the dialogs that the junk commands use.
    MailAttachments::SetUp();
    Dm().DnsServer = JcEnvValue("DNS_HOST") + ":" + JcEnvValue("DNS_PORT");
    Dm().BlocklistQueryTimeoutMs = 3000;
    // The real server answers; the names asked are recorded here (other
    // suites ask the same server at the same time).
    Dm().ResolveBlocklistName = [this](const AnsiString& Name) {
      // Notes the name before asking, so a query that finds nothing or times out is recorded too.
      // The function refers to this test object and is removed in TearDown.
      Asked.push_back(Name);
      return ResolveIPv4(Name, Dm().DnsServer, Dm().BlocklistQueryTimeoutMs);
    };
    // A test can switch these off with "Don't show this again.", and the settings are shared by
    // the suite, so both are set again here.
    Dm().Settings.ConfirmWhiteList = true;
    Dm().Settings.ConfirmBlackList = true;
    Dm().Settings.GetMessagesImagesIfWhitelist = false;
    // The first argument picks the list: false is the whitelist, true the blacklist. Both start
    // empty.
    Dm().ReplaceSenderList(false, {});
    Dm().ReplaceSenderList(true, {});
    fs::create_directories(std::string(Dm().Folders().DataFolder));
    // The lists' files must be gone so that their existence later tells whether a command wrote
    // them. Without dnsbl.txt the built-in zones apply, so a test that checks for junk writes its
    // own file first.
    for (const char* name : {"/whitelist.txt", "/blacklist.txt", "/dnsbl.txt"}) fs::remove(Dm().Folders().DataFolder + name);
  }
  void TearDown() override {
    Dm().ResolveBlocklistName = nullptr;
    Dm().ReplaceSenderList(false, {});
    Dm().ReplaceSenderList(true, {});
    MailAttachments::TearDown();
  }
  Integer From(const std::string& Sender, const std::string& Received) {
    // The Received line is the part the junk check looks at, and the caller gives it whole,
    // including any folding. The counter keeps the Message-IDs apart when the same sender writes
    // twice.
    const std::string raw = "Received: " + Received + "\r\nFrom: " + Sender + "\r\nTo: me@example.test\r\nSubject: from " +
                            Sender + "\r\nMessage-ID: <j" + std::to_string(++Made) +
                            "@example.test>\r\n\r\nHello.\r\n";
    return Store(raw);
  }
  std::string File(const char* Name) { return FileContent(Dm().Folders().DataFolder + Name); }
  // Selects the Inbox and then these messages, with the focus on the first. An empty list is
  // allowed and leaves the folder chosen without any message selected, which is how the check of a
  // whole folder is started.
  void SelectRows(const std::vector<Integer>& Ids) {
    Dm().SelectNodeById(Form->vstMailsTree, Inbox);
    Form->vstMailsList->ClearSelection();
    for (Integer id : Ids) Form->vstMailsList->SetSelected(NodeOfRow(id), true);
    if (!Ids.empty()) Form->vstMailsList->SetFocusedNode(NodeOfRow(Ids.front()));
  }
  std::vector<Integer> SelectedIds() {
    std::vector<Integer> ids;
    for (TVirtualNode* n = Form->vstMailsList->GetFirstSelected(); n != nullptr; n = Form->vstMailsList->GetNextSelected(n))
      ids.push_back(Form->Row(n)->Id);
    // The list gives the rows in the order they are displayed, so the ids are sorted to compare
    // them with the order in which the messages were stored.
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  TMailJunk& J() { return *Form->Junk; }
  // Splits at line feeds and sorts, because the order of the addresses in a file is not part of
  // the check. A line feed at the end adds no empty line, and a last line without one is kept:
  // "b\na" and "a\nb\n" give the same two lines.
  static std::vector<std::string> SortedLines(const std::string& Text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = Text.find('\n', from)) != std::string::npos; from = at + 1)
      lines.push_back(Text.substr(from, at - from));
    if (from < Text.size()) lines.push_back(Text.substr(from));
    std::sort(lines.begin(), lines.end());
    return lines;
  }
  std::vector<std::string> Asked;
};

TEST(MailJunkRules, ZonesAndCandidates) {
  const TTestFolder folder("mailjunkzones");
  // The path without its closing separator, in the form the function takes a data folder.
  const AnsiString data = folder.Path().substr(0, folder.Path().size() - 1);
  EXPECT_EQ(MailJunkZones(data).size(), 5u) << "no file: the five built-in zones";
  WriteFileContent(folder / "dnsbl.txt", "");
  // A file that is there but empty is not the same as none: it switches the zones off, whereas
  // without a file the built-in ones are used.
  EXPECT_TRUE(MailJunkZones(data).empty()) << "an empty file: none";
  // The empty line is left out, and the blanks in front of the second zone are removed.
  WriteFileContent(folder / "dnsbl.txt", "one.test\n\n  two.test\n");
  EXPECT_EQ(MailJunkZones(data), (std::vector<AnsiString>{"one.test", "two.test"}));
  struct TCase {
    const char* Address;
    bool Asked;
  };
  for (const TCase& c : {TCase{"192.0.2.7", true}, TCase{"203.0.113.250", true}, TCase{"10.1.2.3", false},
                         TCase{"172.16.0.1", false}, TCase{"172.32.0.1", true}, TCase{"192.168.1.1", false},
                         TCase{"127.0.0.1", false}, TCase{"169.254.3.4", false}, TCase{"0.1.2.3", false},
                         TCase{"10.1", false}, TCase{"1.2.3.4.5", false}, TCase{"256.1.1.1", false},
                         TCase{"relay.example.test", false}, TCase{"", false}, TCase{"1.2.3.", false}})
    EXPECT_EQ(IsPublicIPv4Address(c.Address), c.Asked) << c.Address;
}

TEST_F(MailJunkCommands, SenderListsMoveBetweenFilesAndTellOnce) {
  // The starting point for the steps: ann is on the blacklist and cy on the whitelist. bob writes
  // with capitals, while the files are expected to hold the address in lower case. ann2 is a
  // second message of the same sender and is not selected until the end of the test.
  Dm().ReplaceSenderList(true, {u"ann@example.test"});
  Dm().ReplaceSenderList(false, {u"cy@example.test"});
  const Integer ann = From("Ann <ann@example.test>", "from a (b [192.0.2.7])");
  const Integer ann2 = From("ann@example.test", "from a (b [192.0.2.7])");
  const Integer bob = From("Bob <BOB@example.test>", "from a (b [192.0.2.7])");
  const Integer cy = From("cy@example.test", "from a (b [192.0.2.7])");

  // One command on some rows and what it must leave behind. For White and Black an empty text
  // means a file without addresses, which differs from "-"; an empty Message means that nothing is
  // shown.
  struct TStep {
    std::function<void()> Command;
    std::vector<Integer> Rows;
    std::string White, Black, Message;
  };
  const std::string addedTwo = "2 senders have been added to the whitelist and not considered as Junk. These messages "
                               "are selected so you can move or flag them where appropriate.";
  // The steps build on each other and must keep their order. Step 0 brings ann over from the
  // blacklist, whose file is written empty, and adds bob. Step 1 adds cy, who is on the list
  // already, so nothing is said. Step 2 moves bob to the blacklist. Step 3 takes ann and cy off
  // the whitelist, and step 4 empties the blacklist.
  const std::vector<TStep> steps = {
      {[&] { J().actAddToWhitelist->Execute(); }, {ann, bob}, "cy@example.test\nann@example.test\nbob@example.test\n",
       "", addedTwo},
      {[&] { J().actAddToWhitelist->Execute(); }, {cy}, "cy@example.test\nann@example.test\nbob@example.test\n", "-",
       ""},
      {[&] { J().actAddToBlacklist->Execute(); }, {bob}, "cy@example.test\nann@example.test\n", "bob@example.test\n",
       "bob@example.test has been added to the blacklist. Therefore, any new messages from this sender will be "
       "regarded as Junk. This message is selected so you can move or flag it where appropriate."},
      {[&] { J().actRemoveSenderFromWhitelist->Execute(); }, {ann, cy}, "", "-",
       "2 senders have been removed from the whitelist."},
      {[&] { J().actRemoveSenderFromBlacklist->Execute(); }, {bob}, "-", "",
       "bob@example.test has been removed from the blacklist."},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    Dialogs().Questions.clear();
    // Deleted before each step, so a file found afterwards was written by this step's command.
    for (const char* name : {"/whitelist.txt", "/blacklist.txt"}) fs::remove(Dm().Folders().DataFolder + name);
    SelectRows(steps[i].Rows);
    steps[i].Command();
    // Only the files of the lists that changed are written (a file of an
    // unchanged list stays deleted here); one address a line.
    // "-": not written.
    for (const auto& [name, want] : {std::pair{"/whitelist.txt", steps[i].White}, std::pair{"/blacklist.txt", steps[i].Black}}) {
      EXPECT_EQ(fs::exists(Dm().Folders().DataFolder + name), want != "-") << name;
      if (want != "-") EXPECT_EQ(SortedLines(File(name)), SortedLines(want)) << name;
    }
    if (steps[i].Message.empty()) {
      EXPECT_TRUE(Dialogs().Questions.empty());
    } else {
      ASSERT_EQ(Dialogs().Questions.size(), 1u);
      EXPECT_EQ(U(Dialogs().Questions[0].Text), steps[i].Message);
    }
  }
  // Rows of one sender follow together; the lists the receive check reads
  // are the new ones.
  SelectRows({ann});
  J().actAddToWhitelist->Execute();
  EXPECT_TRUE(Form->Row(NodeOfRow(ann2))->Whitelisted);
  EXPECT_TRUE(Form->Row(NodeOfRow(ann2))->WhitelistChecked);
  EXPECT_FALSE(Form->Row(NodeOfRow(ann2))->Blacklisted);
  EXPECT_GE(Dm().IndexInSenderWhitelist(u"ann@example.test"), 0);
  // "Don't show this again." switches the messages of that list off.
  Dialogs().TickDontShowAgain = true;
  SelectRows({bob});
  J().actAddToWhitelist->Execute();
  EXPECT_FALSE(Dm().Settings.ConfirmWhiteList);
  Dialogs().Questions.clear();
  SelectRows({cy});
  J().actAddToWhitelist->Execute();
  J().actRemoveSenderFromWhitelist->Execute();
  EXPECT_TRUE(Dialogs().Questions.empty());
  EXPECT_TRUE(Dm().Settings.ConfirmBlackList) << "the other list keeps its own switch";
}

TEST_F(MailJunkCommands, CheckFolderForJunkAsksThePublicRelaysOfEachMessage) {
  WriteFileContent(Dm().Folders().DataFolder + "/dnsbl.txt", "dnsbl.test\nsecond.test\n");
  Dm().ReplaceSenderList(false, {u"friend@example.test"});
  const Integer listed = From("a@example.test", "from relay.example.test (relay.example.test [192.0.2.7])");
  // Folded with a blank: one line; the address is in the second zone.
  const Integer folded = From("b@example.test", "from relay.example.test\r\n (relay.example.test [192.0.2.8])");
  // Folded with a tab: the continuation is not read.
  const Integer tabbed = From("c@example.test", "from relay.example.test\r\n\t(relay.example.test [192.0.2.7])");
  const Integer friendly = From("friend@example.test", "from relay.example.test (x [192.0.2.7])");
  const Integer inside = From("d@example.test", "from lan (lan [10.0.0.7])");
  const Integer refused = From("e@example.test", "from x (x [192.0.2.9])");
  (void)tabbed;
  (void)friendly;
  (void)inside;
  (void)refused;
  // Nothing is selected beforehand, so the selection found after the command is the one it made
  // itself: the messages it recognised.
  SelectRows({});
  J().actCheckMessageIsJunk->Execute();
  EXPECT_EQ(SelectedIds(), (std::vector<Integer>{listed, folded}));
  // The queries are sorted so that the order of the messages does not matter. 7.2.0.192.dnsbl.test
  // appears once although three messages carry that address: one is the listed message, one hides
  // it behind the tab and one comes from a whitelisted sender. That message needs no second zone,
  // while the addresses ending in 8 and 9 are asked in both.
  std::vector<std::string> asked = Asked;
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"7.2.0.192.dnsbl.test", "8.2.0.192.dnsbl.test", "8.2.0.192.second.test",
                                             "9.2.0.192.dnsbl.test", "9.2.0.192.second.test"}))
      << "one listing is enough; private relays and whitelisted senders are never asked";
  const auto first = std::find(Asked.begin(), Asked.end(), "8.2.0.192.dnsbl.test");
  const auto second = std::find(Asked.begin(), Asked.end(), "8.2.0.192.second.test");
  EXPECT_LT(first, second) << "the zones in the file's order";
  ASSERT_EQ(Dialogs().Messages.size(), 1u);
  EXPECT_EQ(U(Dialogs().Messages[0].second),
            "2 messages was highlighted as sent from a known spammer. These messages are selected so you can move, "
            "flag or delete them where appropriate.");
  ASSERT_TRUE(VclTest::GrabPng(Form, AtShot("MailJunk_check_result.png")));

  // An empty zone file asks nothing and marks nothing.
  WriteFileContent(Dm().Folders().DataFolder + "/dnsbl.txt", "");
  Asked.clear();
  Dialogs().Messages.clear();
  J().actCheckMessageIsJunk->Execute();
  EXPECT_TRUE(Asked.empty());
  // The two messages selected by the run before must be deselected again, not left over as if they
  // had been found.
  EXPECT_TRUE(SelectedIds().empty());
  ASSERT_EQ(Dialogs().Messages.size(), 1u);
  EXPECT_EQ(U(Dialogs().Messages[0].second), "No Junk messages were recognized in this folder.");

  // One listed message; the zone names come from the file again.
  WriteFileContent(Dm().Folders().DataFolder + "/dnsbl.txt", "dnsbl.test\n");
  // Deletes the other messages behind the window's back, so the tree is built and the folder
  // selected again before the command runs. With a single message found, the text changes to the
  // singular.
  Exec("DELETE FROM EmailList WHERE id <> " + std::to_string(listed) + ";");
  Form->BuildFolderTree();
  Dialogs().Messages.clear();
  SelectRows({});
  J().actCheckMessageIsJunk->Execute();
  EXPECT_EQ(SelectedIds(), (std::vector<Integer>{listed}));
  ASSERT_EQ(Dialogs().Messages.size(), 1u);
  EXPECT_EQ(U(Dialogs().Messages[0].second),
            "1 message was highlighted as sent from a known spammer. This message is selected so you can move, flag "
            "or delete it where appropriate.");
}

TEST_F(MailJunkCommands, MoveToJunkAsksAndMovesTheSelection) {
  const Integer one = From("a@example.test", "from x (x [192.0.2.7])");
  const Integer two = From("b@example.test", "from x (x [192.0.2.7])");
  // Set here because the question depends on it and the common SetUp does not touch this setting.
  Dm().Settings.ConfirmMoveItem = true;
  SelectRows({one});
  Dialogs().Answers = {mrSecondButton};
  J().actMoveToJunk->Execute();
  ASSERT_EQ(Dialogs().Questions.size(), 1u);
  EXPECT_EQ(U(Dialogs().Questions[0].Text), "Are you sure you want to move the selected messages to the Junk folder?");
  EXPECT_EQ(Dialogs().Questions[0].Buttons, (std::vector<WideString>{u"&Move to Junk", u"&Cancel"}));
  const Integer junk = Dm().GetTopFolderId(1360);
  // Asks the database where the message is, not the list on the screen.
  auto folderOf = [this](Integer Id) {
    return Number("SELECT FolderId AS N FROM EmailList WHERE id = " + std::to_string(Id) + ";");
  };
  EXPECT_EQ(folderOf(one), Inbox) << "cancelled";
  Dialogs().Answers = {mrFirstButton};
  J().actMoveToJunk->Execute();
  EXPECT_EQ(folderOf(one), junk);
  // The message that was not selected stays in the Inbox, although it has the same relay.
  EXPECT_EQ(folderOf(two), Inbox);
  Dm().SelectNodeById(Form->vstMailsTree, junk);
  // The moved message is selected in the Junk folder, so a disabled command cannot be explained by
  // an empty selection.
  Form->vstMailsList->SetSelected(Form->vstMailsList->GetFirst(), true);
  J().actMoveToJunk->Update();
  EXPECT_FALSE(J().actMoveToJunk->Enabled()) << "not inside the Junk folder";
}

}  // namespace mailattachments_test

namespace mailattachments_test {

// ---- the check commands ----

// Records which account a started check was for; starts no thread.
class TCheckFactory : public TMailThreadFactory {
public:
  std::unique_ptr<TMailThread> CreateReadThread(Tdm& D) override {
    // Noted at the moment the thread is asked for, because the data module holds the account in a
    // single field. The value -1 stands for all accounts. Returning null means there is no thread
    // to run, so no server is contacted.
    Checks.push_back(D.OneAccountToCheck);
    return nullptr;
  }
  std::unique_ptr<TMailThread> CreateSendThread(Tdm&, Integer, Integer) override { return nullptr; }
  std::vector<Integer> Checks;
};

class MailCheckCommands : public MailAttachments {
protected:
  // The base fixture empties the message tables but not the accounts, so they are deleted here.
  // The factory is a member of the test object and is taken out of the data module in TearDown
  // before it is destroyed. MailReceiving must be off, since a command starts no check while it is
  // on.
  void SetUp() override {
    MailAttachments::SetUp();
    Exec("DELETE FROM EmailAccounts;");
    Dm().MailThreads = &Factory;
    Dm().MailReceiving = false;
    Dm().Settings.HideMailCheckProgress = true;
  }
  void TearDown() override {
    Dm().MailThreads = nullptr;
    MailAttachments::TearDown();
  }
  // Adds an account and returns its id. In these tests kind 0 is POP3, 1 is IMAP and 2 is a data
  // feed. Active is set apart because the prepared record does not take it as an argument.
  Integer Account(const std::string& Name, Integer Kind, const std::string& Host, bool Active = true) {
    TMailAccItemData a = Mail->Account(W(Name), Kind, W(Host));
    a.Active = Active;
    return Mail->Insert(a);
  }
  TMailCheckCommands& C() { return *Form->Checks; }
  // The account items of a menu level (tag > 0) and its "More..." level.
  static std::vector<TTBCustomItem*> AccountItems(TTBCustomItem* Level, TTBCustomItem*& More) {
    // Commands such as "Check All Accounts" have no positive tag and are left out. More is set to
    // null first, so a caller knows from it that this is the last level.
    std::vector<TTBCustomItem*> items;
    More = nullptr;
    for (Integer i = 0; i < Level->Count(); ++i) {
      TTBCustomItem* item = Level->Items(i);
      if (item->Tag() > 0) items.push_back(item);
      if (item->Caption() == u"More...") More = item;
    }
    return items;
  }
  TCheckFactory Factory;
};

TEST_F(MailCheckCommands, TheSubmenuListsActiveAccountsTwentyALevel) {
  std::vector<Integer> ids;
  // 47 accounts are stored in one transaction, of which 45 belong in the menu: 44 numbered ones
  // and the IMAP one. The inactive account and the one without a host are left out, so their ids
  // are not kept.
  RunInOneTransaction(Dm().VxOrg(), [&] {
    for (int i = 0; i < 44; ++i) {
      char name[16];
      // Two digits, so that sorting by name gives the same order as the numbers and the fourth
      // item of the menu is the fourth id.
      std::snprintf(name, sizeof name, "Acc %02d", i);
      ids.push_back(Account(name, 0, "127.0.0.1"));
    }
    ids.push_back(Account("Tom & Jerry", 1, "127.0.0.1"));
    Account("Off", 0, "127.0.0.1", false);
    Account("No host", 0, "");
  });
  // The handler that fills the submenu is called directly, without opening the menu on the screen.
  C().SpTBXSubmenuItem18Popup();
  TTBCustomItem* menu = C().SpTBXSubmenuItem18;
  ASSERT_GE(menu->Count(), 3);
  EXPECT_EQ(menu->Items(0)->Action(), C().actCheckAllAccounts);
  EXPECT_TRUE(menu->Items(0)->Options().Contains(tboDefault));
  EXPECT_EQ(menu->Items(1)->Action(), Dm().actManageMailAccounts);
  TTBCustomItem* more = nullptr;
  const std::vector<TTBCustomItem*> first = AccountItems(menu, more);
  // The levels must add up to all the accounts listed: 19 beside the commands of the first level,
  // 20 on the second and the remaining 6 on the third make 45.
  EXPECT_EQ(first.size(), 19u);
  ASSERT_NE(more, nullptr);
  TTBCustomItem* deeper = nullptr;
  const std::vector<TTBCustomItem*> second = AccountItems(more, deeper);
  EXPECT_EQ(second.size(), 20u);
  ASSERT_NE(deeper, nullptr);
  TTBCustomItem* none = nullptr;
  const std::vector<TTBCustomItem*> third = AccountItems(deeper, none);
  EXPECT_EQ(third.size(), 6u);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(U(deeper->Items(deeper->Count() - 1)->Caption()), "Cancel") << "the last level ends with Cancel";
  EXPECT_EQ(U(first[0]->Caption()), "Acc 00");
  EXPECT_EQ(first[0]->ImageIndex(), 26);
  // A single ampersand in a menu caption marks the shortcut letter and would vanish, so the name
  // Tom & Jerry needs two.
  EXPECT_EQ(U(third.back()->Caption()), "Tom && Jerry") << "IMAP sorts after POP3; the ampersand is doubled";
  EXPECT_EQ(third.back()->ImageIndex(), 45);
  for (const auto* level : {&first, &second, &third})
    for (TTBCustomItem* item : *level)
      for (const char* absent : {"Off", "No host"}) EXPECT_NE(U(item->Caption()), absent);

  // An account item checks that account alone; "Check All Accounts" all.
  first[3]->Click();
  C().actCheckAllAccounts->Execute();
  EXPECT_EQ(Factory.Checks, (std::vector<Integer>{ids[3], -1}));
  Form->UpdateActions();
  EXPECT_TRUE(GrabMenuPopup(menu, AtShot("MailCheck_submenu.png")));
  EXPECT_TRUE(GrabMenuPopup(deeper, AtShot("MailCheck_submenu_more.png")));
}

TEST_F(MailCheckCommands, ANewFeedFromTheClipboardAndItsFolderCommand) {
  // The feed's folder is created under this one, as the check on ParentId further down shows.
  Dm().DatabaseState.LastMailFolderId = Inbox;
  Clipboard()->SetAsText(u"  https://example.test/rss  ");
  // The answer is registered before the command because Execute does not return until the dialog
  // is closed. The function runs on the open dialog and ends it by setting the modal result.
  VclTest::AnswerModal([](TCustomForm* F) {
    auto* details = dynamic_cast<TMailAccDetailsForm*>(F);
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(U(details->edRecvHost->Text()), "") << "https:// is not taken over";
    EXPECT_EQ(details->Kind(), 2);
    details->SetModalResult(mrCancel);
  });
  C().actAddFeedAccount->Execute();
  EXPECT_EQ(Mail->Count(u"EmailAccounts"), 0) << "cancelled: nothing stored";

  Clipboard()->SetAsText(u"  http://example.test/rss  ");
  VclTest::AnswerModal([](TCustomForm* F) {
    auto* details = dynamic_cast<TMailAccDetailsForm*>(F);
    ASSERT_NE(details, nullptr);
    // The address is taken over without the blanks around it. The name is already filled in as
    // well and is replaced here by one the test knows.
    EXPECT_EQ(U(details->edRecvHost->Text()), "http://example.test/rss");
    EXPECT_FALSE(U(details->edName->Text()).empty());
    details->edName->SetText(u"Example news");
    details->SetModalResult(mrOk);
  });
  C().actAddFeedAccount->Execute();
  ASSERT_EQ(Mail->Count(u"EmailAccounts"), 1);
  EXPECT_EQ(U(Mail->Value(u"SELECT POP3Host FROM EmailAccounts;")), "http://example.test/rss");
  EXPECT_EQ(Number("SELECT AccountOrder AS N FROM EmailAccounts;"), 2);
  const Integer feed = Number("SELECT id AS N FROM EmailAccounts;");
  const Integer folder = Number("SELECT FolderId AS N FROM EmailAccounts;");
  EXPECT_EQ(Number("SELECT FolderType AS N FROM Folders WHERE id = " + std::to_string(folder) + ";"), 1901);
  EXPECT_EQ(Number("SELECT ParentId AS N FROM Folders WHERE id = " + std::to_string(folder) + ";"), Inbox)
      << "under the current folder";

  // The feed's command shows on its folder only.
  Form->BuildFolderTree();
  Dm().SelectNodeById(Form->vstMailsTree, Inbox);
  C().actGetFeedMessages->Update();
  EXPECT_FALSE(C().actGetFeedMessages->Visible());
  Dm().SelectNodeById(Form->vstMailsTree, folder);
  C().actGetFeedMessages->Update();
  EXPECT_TRUE(C().actGetFeedMessages->Visible());
  EXPECT_EQ(U(C().actGetFeedMessages->Hint()), "Get New Messages for the Data Feed");
  EXPECT_EQ(C().actGetFeedMessages->ImageIndex(), 447);
  // (Choosing a feed folder may check it by itself; the command checks it
  // again.)
  Factory.Checks.clear();
  C().actGetFeedMessages->Execute();
  EXPECT_EQ(Factory.Checks, (std::vector<Integer>{feed}));
  // While a check runs it starts nothing.
  Dm().MailReceiving = true;
  C().actGetFeedMessages->Execute();
  Dm().MailReceiving = false;
  EXPECT_EQ(Factory.Checks.size(), 1u);
}

}  // namespace mailattachments_test

namespace mailattachments_test {

// ---- imports and contacts from mail ----

class TContactsChooser : public TFolderChooser {
public:
  // Notes the request as it came in, before the folder is filled in. An Answer below 0 plays a
  // cancelled dialog: the result is false and the choice is left as it was.
  bool Execute(TFolderChoice& Choice) override {
    Choices.push_back(Choice);
    if (Answer < 0) return false;
    Choice.FolderId = Answer;
    return true;
  }
  Integer Answer = -1;
  std::vector<TFolderChoice> Choices;
};

class MailImportCommands : public MailAttachments {
protected:
  void SetUp() override {
    MailAttachments::SetUp();
    Dm().FolderChooser = &Chooser;
    Dialogs().OpenFilesAnswer.reset();
    Dialogs().OpenDialogs.clear();
    Captions.clear();
    // Receives the progress texts in order. It refers to this test object while the window lives
    // on, which is why TearDown takes it out.
    Form->Imports->OnStatusCaption = [this](const WideString& Text) { Captions.push_back(U(Text)); };
  }
  void TearDown() override {
    Form->Imports->OnStatusCaption = nullptr;
    Dm().FolderChooser = nullptr;
    MailAttachments::TearDown();
  }
  TMailImports& I() { return *Form->Imports; }
  // A ".dbx" file written by the script from the format's tables.
  std::string Dbx(const std::string& Name, int Count, int StoredCount) {
    // Count is how many messages the file holds and StoredCount the number written down in it, so
    // a test can make the two disagree. The script prints nothing when it succeeds; since errors
    // are redirected into the output, any text fails the check. The replacement for a null script
    // is needed because adding a null pointer to a string is undefined.
    const char* script = std::getenv("MAIL_DBX_SCRIPT");
    EXPECT_NE(script, nullptr);
    const std::string file = Folder / Name;
    const std::string out = AtShellOutput(std::string("python3 '") + (script != nullptr ? script : "") + "' '" + file +
                                          "' " + std::to_string(Count) + " " + std::to_string(StoredCount) + " 2>&1");
    EXPECT_EQ(out, "");
    return file;
  }
  std::vector<std::string> Subjects(Integer Folder) {
    // Folder is the parameter here, a folder's id, and hides the fixture's folder of files. The
    // result is sorted, so the order of the import does not matter.
    std::vector<std::string> subjects;
    TPlixDBQuery q(&Dm().VxOrg());
    q.SetDatabaseName(Dm().VxOrg().DatabaseName());
    q.GetSQL().SetText(W("SELECT Subject FROM EmailList WHERE FolderId = " + std::to_string(Folder) + ";"));
    q.Open();
    for (q.First(); !q.GetEof(); q.Next()) subjects.push_back(U(q.GetWideString("Subject")));
    std::sort(subjects.begin(), subjects.end());
    return subjects;
  }
  TContactsChooser Chooser;
  std::vector<std::string> Captions;
};

TEST_F(MailImportCommands, MessageFilesGoIntoTheFocusedFolderABrokenOneSkipped) {
  const Integer folder = Dm().AddFolderRecord(Dm().GetTopFolderId(1300), 1301, u"Imported", 27, Now(), 0, WideString(), false);
  // The new folder must be in the tree before it can be focused, and the import goes into the
  // focused folder.
  Form->BuildFolderTree();
  Dm().SelectNodeById(Form->vstMailsTree, folder);
  WriteFileContent(Folder / "one.eml", Raw("First file", {}));
  WriteFileContent(Folder / "two.eml", Raw("Second file", {{"image/png", "p.png", "png"}}));
  // The length is given because the content starts with zero bytes; a plain literal would end
  // right there and the file would be empty. 18 is the 17 characters and the literal's own closing
  // zero.
  WriteFileContent(Folder / "broken.eml", std::string("\0\0\x01 not a message", 18));
  // The broken file and the one that does not exist stand between two good ones. An import that
  // stopped at the first failure would lose "Second file".
  Dialogs().OpenFilesAnswer = std::vector<WideString>{W(Folder / "one.eml"), W(Folder / "broken.eml"),
                                                       W(Folder / "missing.eml"), W(Folder / "two.eml")};
  Form->UpdateActions();
  ASSERT_TRUE(I().actImportEMLFromFile->Enabled());
  I().actImportEMLFromFile->Execute();
  ASSERT_EQ(Dialogs().OpenDialogs.size(), 1u);
  EXPECT_EQ(U(Dialogs().OpenDialogs[0].Title), "Vellumix  - Email Message Import File");
  EXPECT_EQ(U(Dialogs().OpenDialogs[0].Filter), "EMail message files (*.eml)|*.eml");
  EXPECT_EQ(Subjects(folder), (std::vector<std::string>{"First file", "Second file"}));
  EXPECT_EQ(Form->vstMailsList->RootNodeCount(), 2u) << "the list reloaded";
  EXPECT_TRUE(Dialogs().Messages.empty()) << "skipped without a word";
  // The next dialog starts in the folder of the chosen files.
  Dialogs().OpenFilesAnswer.reset();
  I().actImportEMLFromFile->Execute();
  EXPECT_EQ(U(Dialogs().OpenDialogs.back().InitialFolder), Folder.Path());
}

TEST_F(MailImportCommands, DbxFilesTellTheirProgressAndKeepTheirTexts) {
  Dm().SelectNodeById(Form->vstMailsTree, Inbox);
  // A count of 0 imports nothing, though the tree holds messages.
  EXPECT_EQ(I().ImportDbxFile(Inbox, W(Dbx("zero.dbx", 3, 0))), 0);
  EXPECT_EQ(Captions.back(), "Import finished. zero.dbx: 0 item(s) were added.");
  EXPECT_TRUE(Subjects(Inbox).empty());

  Captions.clear();
  // Progress is told after each tenth message, so 25 messages give a text at 10, at 20 and the
  // closing one, with the announcement in front. The last text must also be left in the status
  // bar.
  EXPECT_EQ(I().ImportDbxFile(Inbox, W(Dbx("many.dbx", 25, 25))), 25);
  EXPECT_EQ(Captions, (std::vector<std::string>{"Attempting to add Mails from many.dbx",
                                                "Import in progress..... many.dbx: 10 item(s) out of 25 have been added.",
                                                "Import in progress..... many.dbx: 20 item(s) out of 25 have been added.",
                                                "Import finished. many.dbx: 25 item(s) were added."}));
  EXPECT_EQ(U(Form->StatusBarCaption()->Caption()), "Import finished. many.dbx: 25 item(s) were added.");
  EXPECT_EQ(Subjects(Inbox).size(), 25u);

  // The stored texts read back by Python's email: the zero byte ended the
  // first one's text, the second one's two blocks are joined.
  const char* script = std::getenv("MAIL_OUTLINE_SCRIPT");
  ASSERT_NE(script, nullptr);
  for (int i : {0, 1}) {
    TPlixDBQuery body(&Dm().VxOrg());
    body.SetDatabaseName(Dm().VxOrg().DatabaseName());
    // The message is found by its subject, which carries its number, so the first two of the 25
    // can be read back one by one.
    body.GetSQL().SetText(W("SELECT Body FROM EmailBody WHERE id = (SELECT BodyId FROM EmailList WHERE Subject = "
                            "'Dbx message " + std::to_string(i) + "');"));
    body.Open();
    ASSERT_FALSE(body.GetEof());
    const std::string raw = ReadBlobBytes(body, "Body");
    // The marker stands behind the zero byte in the file, so finding it would mean that the text
    // was read past its end. For the second message the end of the long text must be there, which
    // needs both blocks.
    EXPECT_EQ(raw.find("GARBAGE"), std::string::npos);
    if (i == 1) EXPECT_NE(raw.find("End of long."), std::string::npos);
    const std::string file = Folder / ("dbx" + std::to_string(i) + ".eml");
    WriteFileContent(file, raw);
    const std::string outline = AtShellOutput(std::string("python3 '") + script + "' '" + file + "' 2>&1");
    EXPECT_NE(outline.find("SUBJECT Dbx message " + std::to_string(i)), std::string::npos) << outline;
    EXPECT_NE(outline.find("ADDR From: s" + std::to_string(i) + "@example.test"), std::string::npos) << outline;
  }

  // Through the command with its dialog.
  Dialogs().OpenFilesAnswer = std::vector<WideString>{W(Dbx("two.dbx", 2, 2))};
  Form->UpdateActions();
  I().actImportFromOutlookExpress->Execute();
  EXPECT_EQ(U(Dialogs().OpenDialogs.back().Filter), "Outlook Express files (*.dbx)|*.dbx|");
  // 25 messages from before and 2 from this file, imported into the same folder.
  EXPECT_EQ(Subjects(Inbox).size(), 27u);
}

TEST_F(MailImportCommands, SendersBecomeContactsAskingForKnownOnes) {
  const Integer contacts = Dm().GetTopFolderId(600);
  ASSERT_GT(contacts, 0);
  Chooser.Answer = contacts;
  auto from = [this](const std::string& Sender) {
    return Store("From: " + Sender + "\r\nTo: me@example.test\r\nSubject: s " + Sender + "\r\nMessage-ID: <c" +
                 std::to_string(++Made) + "@example.test>\r\n\r\nHi.\r\n");
  };
  // Two new senders with a known one among them. Bob's contact is added before the count is taken,
  // so the count includes him and the expected increase comes from Ann and Cy.
  const Integer a = from("Ann New <ann.new@example.test>");
  const Integer b = from("Bob Known <bob.known@example.test>");
  const Integer c = from("Cy New <cy.new@example.test>");
  Integer ignored = -1;
  ASSERT_GE(Dm().AddSenderToContacts(contacts, u"bob.known@example.test", u"Bob Known"), 0);
  const Integer before = Mail->Count(u"Contacts");
  Dm().SelectNodeById(Form->vstMailsTree, Inbox);
  Form->vstMailsList->ClearSelection();
  for (Integer id : {a, b, c}) Form->vstMailsList->SetSelected(NodeOfRow(id), true);
  Form->vstMailsList->SetFocusedNode(NodeOfRow(a));
  // Confirmed, then "&Cancel" at the known sender: whichever rows came
  // before it are added, none after, and no final question.
  Dialogs().Answers = {mrFirstButton, mrThirdButton};
  I().actAddSenderToContacts->Execute();
  ASSERT_GE(Dialogs().Questions.size(), 2u);
  EXPECT_EQ(Dialogs().Questions[0].Buttons, (std::vector<WideString>{u"&Add to Contacts", u"&Cancel"}));
  // A reference into the list of questions, so it must not be used after the list is emptied for
  // the next run.
  const TScriptedDialogs::TQuestion& known = Dialogs().Questions.back();
  EXPECT_EQ(U(known.Text), "bob.known@example.test\r\n\r\nA Contact has been found already in the Contacts section "
                           "with this email address.");
  EXPECT_EQ(known.Buttons, (std::vector<WideString>{u"&Skip this one", u"Add to &Contacts", u"&Cancel"}));
  const Integer afterCancel = Mail->Count(u"Contacts");
  EXPECT_LT(afterCancel, before + 2) << "the walk ended at the known sender";
  EXPECT_EQ(Dialogs().Questions.size(), static_cast<std::size_t>(2)) << "no final question";

  // Skipping the known one adds the others and offers the contacts.
  Exec("DELETE FROM Contacts WHERE PrimaryEmailAddress <> 'bob.known@example.test';");
  Dialogs().Questions.clear();
  // Confirm, skip Bob, then stay in the messages. Ann and Cy are added, which gives before + 2 and
  // the 2 in the final text.
  Dialogs().Answers = {mrFirstButton, mrFirstButton, mrSecondButton};
  I().actAddSenderToContacts->Execute();
  EXPECT_EQ(Mail->Count(u"Contacts"), before + 2);
  ASSERT_FALSE(Dialogs().Questions.empty());
  EXPECT_EQ(U(Dialogs().Questions.back().Text), "2 new Contact(s) have been added.");
  EXPECT_EQ(Dialogs().Questions.back().Buttons,
            (std::vector<WideString>{u"&Go to Contacts", u"&Stay in Messages", u"&Cancel"}));
  EXPECT_TRUE(Form->Row(NodeOfRow(a))->IsKnownContact);

  // Locate finds by primary address; another address does not count.
  (void)ignored;
  // Cy's address moves from the primary field to the list of further addresses. The contact still
  // holds it, but the search by primary address must fail, and a new contact is created from the
  // answer.
  Exec("UPDATE Contacts SET PrimaryEmailAddress = 'other@example.test', EmailAddresses = 'cy.new@example.test' "
       "WHERE PrimaryEmailAddress = 'cy.new@example.test';");
  Form->vstMailsList->ClearSelection();
  Form->vstMailsList->SetSelected(NodeOfRow(c), true);
  Form->vstMailsList->SetFocusedNode(NodeOfRow(c));
  Dialogs().Questions.clear();
  Dialogs().Answers = {mrSecondButton, mrSecondButton};
  I().actLocateContact->Execute();
  ASSERT_EQ(Dialogs().Questions.size(), 2u);
  EXPECT_EQ(U(Dialogs().Questions[0].Text), "cy.new@example.test\r\n\r\nA Contact cannot be found in the Contacts "
                                            "section with this primary email address.");
  EXPECT_EQ(U(Dialogs().Questions[1].Text), "New Contact has been added.");
  // Exactly one: the contact changed above has another primary address now and does not count.
  EXPECT_EQ(Mail->Count(u"Contacts", u"PrimaryEmailAddress = 'cy.new@example.test'"), 1);
  // Found now: nothing is asked.
  Dialogs().Questions.clear();
  I().actLocateContact->Execute();
  EXPECT_TRUE(Dialogs().Questions.empty());
}

// Through the window on a database of the program: message files imported
// into a folder are there after the window and the database were closed
// and opened again.
class MailImportEndToEnd : public ShellTest {};

// Runs on a database file and not on the shared fixture, because the point is what is on the disk
// after closing. The window is made twice, and the second one can know the messages only from the
// reopened file.
TEST_F(MailImportEndToEnd, ImportedMessageFilesSurviveAReopen) {
  TTestFolder folder{"mailimport"};
  MakeProgramDataModule(folder);
  TScriptedDialogs dialogs;
  dm->Dialogs = &dialogs;
  // The database is a copy of the program's own template, so the test's messages do not end up in
  // the template itself.
  fs::copy_file(folder / "System/Defaults.ds4", folder / "imports.vxm");
  dm->Settings.CurrentDatabaseFileName = UTF8Decode(folder / "imports.vxm");
  ASSERT_TRUE(dm->OpenDatabaseByName(dm->Settings.CurrentDatabaseFileName));
  const Integer inbox = dm->GetTopFolderId(1310);
  for (const char* name : {"a", "b", "c"})
    WriteFileContent(folder / (std::string(name) + ".eml"),
                     std::string("From: Ann <ann@example.test>\r\nTo: me@example.test\r\nSubject: Imported ") + name +
                         "\r\nDate: Tue, 05 Mar 2024 14:07:09 +0000\r\nMessage-ID: <imp-" + name +
                         "@example.test>\r\n\r\nText " + name + ".\r\n");
  dialogs.OpenFilesAnswer =
      std::vector<WideString>{W(folder / "a.eml"), W(folder / "b.eml"), W(folder / "c.eml")};

  auto* form = new TMailsForm(nullptr);
  form->SetBounds(0, 0, 1000, 640);
  dm->SectionForms[static_cast<size_t>(SectionMessages)] = form;
  form->Show();
  dm->SelectNodeById(form->vstMailsTree, inbox);
  form->UpdateActions();
  ASSERT_TRUE(form->Imports->actImportEMLFromFile->Enabled());
  form->Imports->actImportEMLFromFile->Execute();
  EXPECT_EQ(form->vstMailsList->RootNodeCount(), 3u);
  form->Close();
  // Runs what the window queued when it closed, while the database is still open and the window's
  // slot is still filled. Then the slot is emptied, so that nothing finds the old window.
  VclTest::RunPostedMessages();
  dm->SectionForms[static_cast<size_t>(SectionMessages)] = nullptr;

  // Copied before closing, so that reopening does not depend on the setting keeping its value.
  const WideString file = dm->Settings.CurrentDatabaseFileName;
  dm->CloseDatabase();
  ASSERT_TRUE(dm->OpenDatabaseByName(file));
  form = new TMailsForm(nullptr);
  form->SetBounds(0, 0, 1000, 640);
  dm->SectionForms[static_cast<size_t>(SectionMessages)] = form;
  form->Show();
  dm->SelectNodeById(form->vstMailsTree, inbox);
  ASSERT_EQ(form->vstMailsList->RootNodeCount(), 3u);
  std::vector<std::string> subjects;
  for (TVirtualNode* n = form->vstMailsList->GetFirst(); n != nullptr; n = form->vstMailsList->GetNext(n))
    subjects.push_back(U(form->Row(n)->Subject));
  std::sort(subjects.begin(), subjects.end());
  EXPECT_EQ(subjects, (std::vector<std::string>{"Imported a", "Imported b", "Imported c"}));
  // The stored texts are whole: the first shows in the reading pane.
  form->vstMailsList->SetFocusedNode(form->vstMailsList->GetFirst());
  form->ShowRecordDetails(form->Row(form->vstMailsList->GetFirst())->Id);
  EXPECT_TRUE(form->Preview->MessageReadable);
  form->Close();
  VclTest::RunPostedMessages();
  dm->SectionForms[static_cast<size_t>(SectionMessages)] = nullptr;
}

}  // namespace mailattachments_test

namespace mailattachments_test {

// Reads a number from the environment. An unset or empty variable gives the default; a text that
// does not start with a number makes stoul throw, and the test fails instead of running with a
// wrong seed.
unsigned long JcEnvNumber(const char* Name, unsigned long Default) {
  const char* value = std::getenv(Name);
  return value != nullptr && *value != '\0' ? std::stoul(value) : Default;
}

// Random add and remove commands of both lists on random selections against
// two sets: after each command both files, the data module's lists and every
// row's marks agree with the model. scripts/fuzz runs it long
// (VX_SENDER_LISTS_FUZZ_SEED, VX_SENDER_LISTS_FUZZ_ROUNDS).
TEST_F(MailJunkCommands, RandomListCommandsAgreeWithAModel) {
  const unsigned long seed = JcEnvNumber("VX_SENDER_LISTS_FUZZ_SEED", 182);
  const unsigned long rounds = JcEnvNumber("VX_SENDER_LISTS_FUZZ_ROUNDS", 12);
  SCOPED_TRACE("seed " + std::to_string(seed));
  // The same seed gives the same run everywhere: the sequence of mt19937 is laid down by the
  // standard, and the choices below use a plain remainder instead of the library's distributions,
  // which may differ between implementations. The trace above prints the seed for a repeat.
  std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
  const std::vector<std::string> senders = {"a@example.test", "B@Example.test", "c@example.test", "d@example.test"};
  std::vector<Integer> ids;
  RunInOneTransaction(Dm().VxOrg(), [&] {
    // Seven messages from four senders, so at least two share an address and a command on one of
    // them also concerns the other. One sender has capitals to test that the lists ignore case.
    for (int i = 0; i < 7; ++i) ids.push_back(From(senders[random() % senders.size()], "from x (x [192.0.2.7])"));
  });
  Dm().SelectNodeById(Form->vstMailsTree, Inbox);
  Dm().Settings.ConfirmWhiteList = false;
  Dm().Settings.ConfirmBlackList = false;
  // The model. It starts empty as the lists do after SetUp, and holds the addresses in lower case.
  std::set<std::string> white, black;
  auto lower = [](std::string Text) {
    for (char& c : Text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return Text;
  };
  // Ends at the first round that fails, since later rounds would go on from a state that no longer
  // matches the model.
  for (unsigned long round = 0; round < rounds && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<Integer> chosen;
    for (Integer id : ids)
      if (random() % 3 == 0) chosen.push_back(id);
    if (chosen.empty()) chosen.push_back(ids[random() % ids.size()]);
    SelectRows(chosen);
    std::set<std::string> addresses;
    for (Integer id : chosen) addresses.insert(lower(U(Form->Row(NodeOfRow(id))->RawSentFrom)));
    // 0 adds to the whitelist, 1 adds to the blacklist, 2 removes from the whitelist and 3 from
    // the blacklist. Odd numbers are thus the blacklist, and those below 2 add.
    const unsigned command = random() % 4;
    const bool blacklist = command % 2 == 1;
    std::set<std::string>& target = blacklist ? black : white;
    std::set<std::string>& other = blacklist ? white : black;
    if (command < 2) {
      // Adding to one list takes the address off the other, so an address is in at most one set.
      // Removing, in the other branch, leaves the second list alone.
      for (const std::string& a : addresses) {
        target.insert(a);
        other.erase(a);
      }
      (blacklist ? J().actAddToBlacklist : J().actAddToWhitelist)->Execute();
    } else {
      for (const std::string& a : addresses) target.erase(a);
      (blacklist ? J().actRemoveSenderFromBlacklist : J().actRemoveSenderFromWhitelist)->Execute();
    }
    EXPECT_TRUE(Dialogs().Questions.empty()) << "both switches are off";
    auto fileSet = [this](const char* Name) {
      const std::vector<std::string> lines = SortedLines(File(Name));
      return std::set<std::string>(lines.begin(), lines.end());
    };
    // A file appears with the first command that writes its list, so before that there is nothing
    // to compare. The files are not deleted between rounds: one that a command should have written
    // but did not would still hold the old addresses and differ from the model.
    if (fs::exists(Dm().Folders().DataFolder + "/whitelist.txt")) EXPECT_EQ(fileSet("/whitelist.txt"), white);
    if (fs::exists(Dm().Folders().DataFolder + "/blacklist.txt")) EXPECT_EQ(fileSet("/blacklist.txt"), black);
    for (const std::string& s : senders) {
      EXPECT_EQ(Dm().IndexInSenderWhitelist(W(lower(s))) >= 0, white.count(lower(s)) > 0) << s;
      EXPECT_EQ(Dm().IndexInSenderBlacklist(W(lower(s))) >= 0, black.count(lower(s)) > 0) << s;
    }
    // The rows a command touched show the lists' state.
    for (Integer id : ids) {
      const TMailListRow* row = Form->Row(NodeOfRow(id));
      const std::string a = lower(U(row->RawSentFrom));
      // Limited to senders touched in this round, and below to marks the row has marked as
      // checked. A row whose mark has not been looked up yet makes no statement about the list.
      if (addresses.count(a) == 0) continue;
      if (row->WhitelistChecked) EXPECT_EQ(row->Whitelisted, white.count(a) > 0) << a;
      if (row->BlacklistChecked) EXPECT_EQ(row->Blacklisted, black.count(a) > 0) << a;
    }
  }
}

}  // namespace mailattachments_test
