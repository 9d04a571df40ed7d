// Closing the main database in its order of steps, the emptying of the
// deleted-messages folder, and "Create Database..." from the template.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DataModuleTestSupport.h"
#include "PlixDBTestSupport.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"

namespace {

// Records every hook a close calls, in order.
void RecordCloseHooks(Tdm& Dm, std::vector<std::string>& Calls, bool SectionsClose) {
  // The lambdas below hold a reference to the caller's Calls, so that vector must still exist
  // whenever a close runs on this Dm.
  TDataModuleHooks& h = Dm.Hooks;
  h.StopReminderTimer = [&] { Calls.push_back("StopReminderTimer"); };
  // Only the file name is kept, so the expected text does not depend on where the test folder
  // lies: "close.vxm" instead of a full path.
  h.SaveDatabaseStates = [&](const WideString& f) {
    Calls.push_back("SaveDatabaseStates " + std::filesystem::path(UTF8Encode(f)).filename().string());
  };
  // SectionsClose is a parameter that ends with this function, so it is copied into the lambda; a
  // reference to it would dangle by the time the close calls the hook. The flag passed in is
  // recorded as well, so a close that asked for "all" would not match the expected list.
  h.CloseSectionForms = [&, SectionsClose](bool all) {
    Calls.push_back(all ? "CloseSectionForms all" : "CloseSectionForms");
    return SectionsClose;
  };
  h.ClearLinksHistory = [&] { Calls.push_back("ClearLinksHistory"); };
  h.ClearRuntimeLists = [&] { Calls.push_back("ClearRuntimeLists"); };
  h.ResetImageLists = [&] { Calls.push_back("ResetImageLists"); };
  h.FreeLookupCaches = [&] { Calls.push_back("FreeLookupCaches"); };
  h.SetFullTextLexiconActive = [&](bool on) { Calls.push_back(on ? "Lexicon on" : "Lexicon off"); };
  h.ResetDatabaseStates = [&] { Calls.push_back("ResetDatabaseStates"); };
  // The quotes make an empty name visible in the list, as in "CurrentDatabaseFileName ''".
  h.SetCurrentDatabaseFileName = [&](const WideString& f) { Calls.push_back("CurrentDatabaseFileName '" + UTF8Encode(f) + "'"); };
  h.RepaintMiniBar = [&] { Calls.push_back("RepaintMiniBar"); };
}

// Puts sign-in, calendar overlay and a connected index database into a state that differs from the
// closed one, so that each reset after the close can be seen. The list of calls is compared whole:
// a missing, extra or swapped step fails the test.
TEST(DatabaseCloseTest, ACloseRunsItsStepsInOrder) {
  TDataModuleUnderTest under;
  under.ConnectWithoutActivation(under.CopyOfTemplate("close.vxm"));
  under.SignInAsAdministrator();
  under.Dm.CalendarOverlayOn = true;
  // Three entries here against the 200 expected after the close, so the filter must have been
  // rebuilt and not just left alone.
  under.Dm.CalendarOverlayTaskFilter = {4, 5, -1};
  TPlixDB index("Index_" + TestDatabaseName());
  index.OpenEmbedded(index.DatabaseName());
  index.SetDatabaseFileName(under.Folder / "close.vxmsi");
  index.EngineDatabase()->CreateDatabase();
  index.SetConnected(true);
  under.Dm.Hooks.FullTextIndexDatabase = [&] { return &index; };
  std::vector<std::string> calls;
  RecordCloseHooks(under.Dm, calls, true);
  // Keeps the emptying of the deleted-messages folder out of this test; it has its own test below.
  under.Dm.Hooks.AlwaysEmptyTrash = [] { return false; };

  under.Dm.CloseDatabase();
  EXPECT_EQ(calls, (std::vector<std::string>{"StopReminderTimer", "SaveDatabaseStates close.vxm", "CloseSectionForms",
                                             "ClearLinksHistory", "ClearRuntimeLists", "ResetImageLists",
                                             "FreeLookupCaches", "Lexicon off", "ResetDatabaseStates",
                                             "CurrentDatabaseFileName ''", "RepaintMiniBar"}));
  EXPECT_FALSE(under.Dm.VxOrg().GetConnected());
  EXPECT_FALSE(index.GetConnected());
  for (const auto& table : under.Dm.Tables()) EXPECT_FALSE(table->GetActive()) << table->GetTableName();
  EXPECT_FALSE(under.Dm.DatabaseOpen());
  EXPECT_FALSE(under.Dm.SignInState().SignedIn);
  EXPECT_FALSE(under.Dm.CalendarOverlayOn);
  // An assertion that stops the test, because the next line reads element 0.
  ASSERT_EQ(under.Dm.CalendarOverlayTaskFilter.size(), 200u);
  EXPECT_EQ(under.Dm.CalendarOverlayTaskFilter[0], -1);
  EXPECT_FALSE(under.Dm.actCloseDatabaseUpdate().Enabled);

  // A second close has nothing to close.
  calls.clear();
  // With nothing open, the state is not saved and the section windows are not asked, but the timer
  // is still stopped, the current file name cleared and the mini bar repainted.
  under.Dm.CloseDatabase();
  EXPECT_EQ(calls, (std::vector<std::string>{"StopReminderTimer", "CurrentDatabaseFileName ''", "RepaintMiniBar"}));
}

// The false given to RecordCloseHooks becomes the answer of CloseSectionForms. The recorded list
// ends at that call, and tables, connection and sign-in are unchanged; the state has been saved by
// then, since that step comes before the question.
TEST(DatabaseCloseTest, ARefusingSectionWindowKeepsTheDatabaseOpenAfterTheStateWasSaved) {
  TDataModuleUnderTest under;
  under.ConnectWithoutActivation(under.CopyOfTemplate("refuse.vxm"));
  under.SignInAsAdministrator();
  std::vector<std::string> calls;
  RecordCloseHooks(under.Dm, calls, false);
  EXPECT_TRUE(under.Dm.actCloseDatabaseUpdate().Enabled);
  under.Dm.CloseDatabase();
  EXPECT_EQ(calls, (std::vector<std::string>{"StopReminderTimer", "SaveDatabaseStates refuse.vxm", "CloseSectionForms"}));
  EXPECT_TRUE(under.Dm.VxOrg().GetConnected());
  for (const auto& table : under.Dm.Tables()) EXPECT_TRUE(table->GetActive()) << table->GetTableName();
  EXPECT_TRUE(under.Dm.SignInState().SignedIn);
  const TCommandState state = under.Dm.actCloseDatabaseUpdate();
  EXPECT_TRUE(state.Enabled);
  EXPECT_TRUE(state.Visible);
}

// Messages in the deleted-messages folder and elsewhere, each with a body
// and a link.
struct TMailbox {
  // Ids of the two top folders, followed by the ids of the bodies whose messages were put in each.
  Integer Deleted = 0;
  Integer Inbox = 0;
  std::vector<Integer> DeletedBodies, InboxBodies;
};

// Adds five messages in turn: i = 0, 2 and 4 go to the deleted folder, 1 and 3 to the inbox. It
// needs the tables open, and returns the ids so that a test can look the rows up after a close.
TMailbox FillMailbox(Tdm& Dm) {
  TMailbox box;
  box.Deleted = Dm.GetTopFolderId(1350);
  box.Inbox = Dm.GetTopFolderId(1310);
  TPlixDBTable& list = Dm.Table("EmailList");
  TPlixDBTable& bodies = Dm.Table("EmailBody");
  TPlixDBTable& links = Dm.Table("Links");
  for (int i = 0; i < 5; ++i) {
    const bool deleted = i % 2 == 0;
    bodies.Append();
    // The body is posted first, because the message row below stores its id.
    bodies.Post();
    const Integer body = bodies.GetInteger("id");
    (deleted ? box.DeletedBodies : box.InboxBodies).push_back(body);
    list.Append();
    list.SetInteger("FolderId", deleted ? box.Deleted : box.Inbox);
    list.SetInteger("BodyId", body);
    list.Post();
    links.Append();
    // Read after the message was posted, while the list still stands on that row, so the link
    // starts at this very message.
    links.SetInteger("FromId", list.GetInteger("id"));
    links.Post();
  }
  TPlixDBTable& folders = Dm.Table("Folders");
  folders.Locate("id", Variant(box.Deleted), {});
  folders.Edit();
  // Matches the three messages put in the deleted folder and gives the emptying a count other than
  // zero to bring down.
  folders.SetInteger("NumOfItems", 3);
  folders.Post();
  return box;
}

// Closes with the emptying switched on, then connects to the same file again, so the checks read
// what was really stored and not what the table objects still held.
TEST(DatabaseCloseTest, AlwaysEmptyTrashDeletesTheMessagesOfTheDeletedFolderWithTheirBodies) {
  TDataModuleUnderTest under;
  const WideString file = under.CopyOfTemplate("trash.vxm");
  under.ConnectWithoutActivation(file);
  under.SignInAsAdministrator();
  const TMailbox box = FillMailbox(under.Dm);
  under.Dm.Hooks.AlwaysEmptyTrash = [] { return true; };
  under.Dm.CloseDatabase();
  EXPECT_TRUE(under.Dialogs.Messages.empty());
  under.ConnectWithoutActivation(file);
  TPlixDBTable& list = under.Dm.Table("EmailList");
  TPlixDBTable& bodies = under.Dm.Table("EmailBody");
  EXPECT_FALSE(list.Locate("FolderId", Variant(box.Deleted), {}));
  // Five messages less the three deleted ones leave the two of the inbox.
  EXPECT_EQ(list.GetRecordCount(), 2);
  for (const Integer body : box.DeletedBodies) EXPECT_FALSE(bodies.Locate("id", Variant(body), {})) << body;
  for (const Integer body : box.InboxBodies) EXPECT_TRUE(bodies.Locate("id", Variant(body), {})) << body;
  EXPECT_EQ(under.Dm.Table("Links").GetRecordCount(), 5) << "links to missing items stay";
  TPlixDBTable& folders = under.Dm.Table("Folders");
  // Must succeed before the count is read, as GetInteger takes it from the row the table stands
  // on.
  ASSERT_TRUE(folders.Locate("id", Variant(box.Deleted), {}));
  EXPECT_EQ(folders.GetInteger("NumOfItems"), 0);
}

TEST(DatabaseCloseTest, EmptyingNeedsTheDeleteMailRight) {
  TDataModuleUnderTest under;
  const WideString file = under.CopyOfTemplate("keep.vxm");
  under.ConnectWithoutActivation(file);
  under.SignInAsAdministrator();
  FillMailbox(under.Dm);
  // Right n sits at index n + 3, the same offset SignInAsAdministrator uses; only this one right
  // is taken away.
  under.Dm.SignInState().UserRights[RightDeleteMail + 3] = 0;
  // Called directly and not through a close, so the tables stay open and the messages can be
  // counted at once.
  under.Dm.EmptyDeletedMessages();
  EXPECT_EQ(under.Dm.Table("EmailList").GetRecordCount(), 5);
}

// ---- "Create Database..." ------------------------------------------------------

class CreateDatabaseTest : public ::testing::Test {
protected:
  // Builds a program folder with the database template in it and points the data module there,
  // replacing the folders set by the constructor of Under. The folder must exist before the copy,
  // since copy_file creates no directories. There is no index template yet; tests that need one
  // write it themselves.
  void SetUp() override {
    std::filesystem::create_directories(Under.Folder / "program/System");
    std::filesystem::copy_file(DefaultsTemplate(), Under.Folder / "program/System/Defaults.ds4");
    Under.Dm.SetFolders(TAppFolders::InFolder(Under.Folder / "program/"));
    Under.Dm.Hooks.LastOpenDatabasePath = [] { return WideString(u"/last/folder/"); };
    Under.Dm.Hooks.SetLastOpenDatabasePath = [this](const WideString& p) { LastPath = p; };
    // Only records the name, so a created database is not opened in these tests.
    Under.Dm.Hooks.OpenRecentDatabase = [this](const WideString& f) { Opened.push_back(f); };
  }
  // Reads in binary mode so that the comparison is byte for byte. A file that cannot be opened
  // gives an empty string.
  static std::string Contents(const std::string& File) {
    std::ifstream in(File, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  TDataModuleUnderTest Under;
  WideString LastPath;
  std::vector<WideString> Opened;
};

TEST_F(CreateDatabaseTest, TheNewFileIsTheTemplateAndOpensAsARecentDatabase) {
  const std::string target = Under.Folder / "mine.vxm";
  // The temporary stream closes at the end of this statement, so the old content is on disk before
  // the command runs.
  std::ofstream(target) << "an older file the user chose to replace";
  Under.Dialogs.NewFileAnswer = UTF8Decode(target);
  Under.Dm.actCreateDatabaseExecute();
  ASSERT_EQ(Under.Dialogs.FileDialogs.size(), 1u);
  const TNewDatabaseFileDialog& dialog = Under.Dialogs.FileDialogs[0];
  EXPECT_EQ(dialog.Title, u"Vellumix  - Create A New Database File");
  EXPECT_EQ(dialog.InitialFolder, u"/last/folder/");
  EXPECT_EQ(dialog.DefaultExtension, u"vxm");
  EXPECT_EQ(dialog.Filter, u"Vellumix Database files|*.vxm");
  EXPECT_TRUE(dialog.OverwritePrompt && dialog.HideReadOnly && dialog.PathMustExist && dialog.Resizable);
  // The folder of the chosen file replaces "/last/folder/" as the remembered one.
  EXPECT_EQ(LastPath, UTF8Decode(Under.Folder.Path()));
  EXPECT_EQ(Contents(target), Contents(DefaultsTemplate()));
  EXPECT_FALSE(std::filesystem::exists(Under.Folder / "mine.vxmsi")) << "no index template, no index";
  EXPECT_EQ(Opened, std::vector<WideString>{UTF8Decode(target)});
  EXPECT_TRUE(Under.Dialogs.Messages.empty());
}

// With an index template beside the database template, the new index takes the database's name
// with "si" added: indexed.vxm gets indexed.vxmsi.
TEST_F(CreateDatabaseTest, TheIndexTemplateBecomesTheIndexBesideIt) {
  std::ofstream(Under.Folder / "program/System/Defaults.ds4si") << "index template";
  Under.Dialogs.NewFileAnswer = UTF8Decode(Under.Folder / "indexed.vxm");
  Under.Dm.actCreateDatabaseExecute();
  EXPECT_EQ(Contents(Under.Folder / "indexed.vxmsi"), "index template");
  EXPECT_EQ(Opened.size(), 1u);
}

// The cases share one fixture and run in the listed order, each keeping what earlier ones left on
// disk. The index template written by the third case stays, and the case that removes the database
// template comes last because the others need it.
TEST_F(CreateDatabaseTest, FailuresAndRefusals) {
  struct TCase {
    const char* Name;
    // Sets up the disk for the case and returns the file the dialog will answer with; an empty
    // name means the dialog is cancelled.
    std::function<WideString()> Prepare;
    std::vector<WideString> Messages;
    bool Asked;
  };
  // These parent folders are never created, which makes the copy fail.
  const std::string missingFolder = Under.Folder / "no/such/folder/x.vxm";
  const std::string indexBlocked = Under.Folder / "blocked.vxm";
  const std::vector<TCase> cases = {
      {"nothing chosen", [] { return WideString(); }, {}, true},
      {"the copy fails",
       [&] { return UTF8Decode(missingFolder); },
       {UTF8Decode(missingFolder) +
        u"\n\nUnable to create this database. Make sure you have enough disk space and you have appropriate write "
        u"permissions."},
       true},
      {"the index copy fails",
       [&] {
         std::ofstream(Under.Folder / "program/System/Defaults.ds4si") << "index template";
         // A directory already holding the index's name keeps the index file from being written
         // there.
         std::filesystem::create_directory(Under.Folder / "blocked.vxmsi");
         return UTF8Decode(indexBlocked);
       },
       {UTF8Decode(Under.Folder / "blocked.vxmsi") +
        u"\n\nUnable to create this database index. Make sure you have enough disk space and you have appropriate "
        u"write permissions."},
       true},
      {"template missing",
       [&] {
         // Without the template the command ends before the file dialog, so Asked is false and no
         // message is expected.
         std::filesystem::remove(Under.Folder / "program/System/Defaults.ds4");
         return UTF8Decode(Under.Folder / "x.vxm");
       },
       {},
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The recorders are emptied for each case, otherwise the counts would include the dialogs and
    // messages of earlier ones.
    Under.Dialogs.FileDialogs.clear();
    Under.Dialogs.Messages.clear();
    Opened.clear();
    const WideString chosen = c.Prepare();
    if (chosen.empty())
      Under.Dialogs.NewFileAnswer.reset();
    else
      Under.Dialogs.NewFileAnswer = chosen;
    Under.Dm.actCreateDatabaseExecute();
    EXPECT_EQ(Under.Dialogs.FileDialogs.size(), c.Asked ? 1u : 0u);
    EXPECT_EQ(Under.Dialogs.MessageTexts(), c.Messages);
    for (const auto& message : Under.Dialogs.Messages) EXPECT_EQ(message.first, TDataModuleMessage::Information);
    EXPECT_TRUE(Opened.empty());
  }
}

TEST_F(CreateDatabaseTest, TheOpenDatabaseInOtherLetterCaseCannotBeCreated) {
  // Opened under "Open.vxm" and then chosen as "OPEN.VXM", so the refusal depends on a comparison
  // that ignores letter case.
  const WideString open = Under.CopyOfTemplate("Open.vxm");
  ASSERT_TRUE(Under.Dm.OpenDatabaseFile(open));
  const WideString chosen = UTF8Decode(Under.Folder / "OPEN.VXM");
  Under.Dialogs.NewFileAnswer = chosen;
  Under.Dm.actCreateDatabaseExecute();
  EXPECT_EQ(Under.Dialogs.MessageTexts(),
            std::vector<WideString>{chosen +
                                    u"\n\nThis database you have chosen is already loaded and open and cannot be "
                                    u"created."});
  EXPECT_TRUE(Under.Dm.DatabaseOpen());
  // Where file names are case-sensitive this would be a second file, so its absence shows that
  // nothing was copied before the refusal.
  EXPECT_FALSE(std::filesystem::exists(Under.Folder / "OPEN.VXM"));
  EXPECT_TRUE(Opened.empty());
}

}  // namespace
