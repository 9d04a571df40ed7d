// The backup commands and the Admin menu's maintenance commands on a copy of
// the template: the dated backup copy, the archive dialog reached through its
// command, the orphaned mail bodies, the index commands and the cache
// clean-up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CommandFakes.h"
#include "DataModuleTestSupport.h"
#include "controls/uluDynaMess.h"
#include "datamodule/BackupForm.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/ReminderTimer.h"
#include "datamodule/uDM.h"
#include "engine/components/Database.h"
#include "engine/components/ZDRTable.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// 25 December 2026, 14:03:07.
class TFixedBackupClock : public TReminderClock {
public:
  // A TDateTime counts days, with the time of day as the fraction, so date and time simply add up.
  // Every call returns the same moment, which is what makes two backups in one test fall in the
  // same second.
  TDateTime Now() override { return EncodeDate(2026, 12, 25) + EncodeTime(14, 3, 7, 0); }
};

// The day first and a 24-hour clock, as the names below expect.
class TPinnedFormats {
public:
  // FormatSettings is global, so the whole record is copied before four of its fields are changed.
  // The destructor puts the copy back, which also undoes changes a test makes itself.
  TPinnedFormats() : FSaved(FormatSettings) {
    FormatSettings.ShortDateFormat = "dd/mm/yyyy";
    FormatSettings.LongTimeFormat = "hh:nn:ss";
    FormatSettings.DateSeparator = '/';
    FormatSettings.TimeSeparator = ':';
  }
  ~TPinnedFormats() { FormatSettings = FSaved; }

private:
  TFormatSettings FSaved;
};

// The main window's part of a command link: the command of that name runs.
class TRunningLinkServices : public TLoggedLinkServices {
public:
  explicit TRunningLinkServices(Tdm& Dm) : FDm(Dm) {}
  // The call is logged first, then the action of that name is looked up among the data module's
  // components. An unknown name, or a component that isn't an action, fails the cast and is only
  // logged. Execute runs here without an Update before it, so the action's enabled state isn't
  // refreshed for the current rights.
  void RunCommand(const AnsiString& ActionName) override {
    TLoggedLinkServices::RunCommand(ActionName);
    if (auto* action = dynamic_cast<TBasicAction*>(FDm.FindComponent(ActionName))) action->Execute();
  }

private:
  Tdm& FDm;
};

// The tests share one pattern: script the button answers in Under.Dialogs.Answers, run a command,
// then check the questions, messages, files and rows it left behind. Answers are used in the order
// the questions come, so each list must match the number of questions the command is expected to
// ask.
class BackupCommandsTest : public ::testing::Test {
public:
  // The database copy must be connected before the sign-in and before the Contacts table can be
  // filled. The three contacts make sure that the row count compared after a backup isn't zero.
  void SetUp() override {
    File = Under.CopyOfTemplate("Data.vxm");
    Under.ConnectWithoutActivation(File);
    Under.SignInAsAdministrator();
    Under.Dm.ReminderClock = &Clock;
    TPlixDBTable& contacts = Under.Dm.Table("Contacts");
    for (const char16_t* name : {u"Ada", u"Bo", u"Cy"}) {
      contacts.Append();
      contacts.SetWideString("FullName", name);
      contacts.Post();
    }
  }
  void TearDown() override { Under.Dm.ReminderClock = nullptr; }

  // Update works out the enabled state from the current sign-in, so a test can change rights and
  // then run the command without refreshing the action itself.
  void Execute(TAction* Action) {
    Action->Update();
    Action->Execute();
  }
  // Counts through a query of its own instead of the data module's table objects, so their cursor
  // or filter has no part in the result. The table name goes into the SQL unquoted and must be a
  // plain identifier.
  Integer Rows(const char* Table) {
    TPlixDBQuery query(&Under.Dm.VxOrg());
    query.SetDatabaseName(Under.Dm.VxOrg().DatabaseName());
    query.GetSQL().SetText(u"SELECT COUNT(*) AS N FROM " + UTF8Decode(Table) + u";");
    query.Open();
    return query.GetInteger("N");
  }
  // ExecSQL is for statements that return no rows. The tests use it to empty, fill or drop tables
  // behind the data module's back.
  void Sql(const WideString& Text) {
    TPlixDBQuery query(&Under.Dm.VxOrg());
    query.SetDatabaseName(Under.Dm.VxOrg().DatabaseName());
    query.GetSQL().SetText(Text);
    query.ExecSQL();
  }
  // A body row of that size; its id.
  Integer AddBody(Integer Size) {
    TPlixDBTable& bodies = Under.Dm.Table("EmailBody");
    bodies.Append();
    bodies.SetInteger("SizeOfEmail", Size);
    bodies.SetString("MsgId", "m");
    bodies.Post();
    // The id is an auto-increment value, so it can only be asked for once Post has stored the row.
    return static_cast<Integer>(bodies.GetLastAutoInc("id"));
  }
  // BodyId is the link that makes a body count as referenced. Several messages may name the same
  // body, which one of the tests below uses to even out the row counts.
  void AddMessage(Integer BodyId) {
    TPlixDBTable& list = Under.Dm.Table("EmailList");
    list.Append();
    list.SetInteger("BodyId", BodyId);
    list.SetInteger("FolderId", 1);
    list.Post();
  }

  // Members are built in this order and destroyed in reverse. The formats are therefore pinned
  // before the data module exists and restored after it has gone, and the clock it points to
  // outlives it.
  TPinnedFormats Formats;
  TFixedBackupClock Clock;
  TDataModuleUnderTest Under;
  WideString File;
};

}  // namespace

// ---- database backup --------------------------------------------------------------

TEST_F(BackupCommandsTest, TheBackupNameCarriesTheDateAndTimeAndANumberInTheSameSecond) {
  const TDateTime when = Clock.Now();
  // File names are appended straight to this string below, so it has to end in a separator.
  const std::string folder = Under.Folder / "";
  // The pinned formats give 25/12/2026 and 14:03:07. Slashes and colons can't stand in a file
  // name, so each becomes a hyphen. Only the name part of the first argument shows up in the
  // result.
  EXPECT_EQ(Tdm::BackupDatabaseFileName("/x/Data.vxm", folder, when), u"Data (25-12-2026 14-03-07).vxm");
  // An empty file is enough, because only the existence of the name matters. Each one created here
  // pushes the next result one number further: none, then 2, then 3.
  WriteFileContent(folder + "Data (25-12-2026 14-03-07).vxm", "");
  EXPECT_EQ(Tdm::BackupDatabaseFileName("/x/Data.vxm", folder, when), u"Data (25-12-2026 14-03-07) 2.vxm");
  WriteFileContent(folder + "Data (25-12-2026 14-03-07) 2.vxm", "");
  EXPECT_EQ(Tdm::BackupDatabaseFileName("/x/Data.vxm", folder, when), u"Data (25-12-2026 14-03-07) 3.vxm");
  // The wildcards in the name turn into hyphens as well, and the source's extension gives way to
  // .vxm. No number follows, since no file of this name is in the folder.
  EXPECT_EQ(Tdm::BackupDatabaseFileName("/x/a*b?c.ds4", folder, when), u"a-b-c (25-12-2026 14-03-07).vxm");
  // The quotes make the bar a literal, so the date formats as 2026|12. The result shows that the
  // characters produced by a user's date format are replaced too, not just the usual separators.
  FormatSettings.ShortDateFormat = "yyyy\"|\"mm";
  EXPECT_EQ(Tdm::BackupDatabaseFileName("/x/Data.vxm", folder, when), u"Data (2026-12 14-03-07).vxm");
}

TEST_F(BackupCommandsTest, TheCommandsRulesAndCaptions) {
  Tdm& dm = Under.Dm;
  EXPECT_EQ(dm.actBackupDatabase->Caption(), u"Backup Database...");
  EXPECT_EQ(dm.actBackupDatabase->Hint(), u"Make a Backup of the Current Database");
  EXPECT_EQ(dm.actRestoreDatabase->Caption(), u"Restore Database Files...");
  EXPECT_EQ(dm.actBackupFiles->Caption(), u"Archive Files...");
  EXPECT_EQ(dm.actBackupFiles->Hint(), u"Create Archive Files...");
  EXPECT_EQ(dm.actFixOrphanedRecords->Category(), u"FullTextIndex");
  EXPECT_EQ(dm.actBuildIndexTasks->Hint(), u"Build Complete Full Text Index (can be a slow process)");
  EXPECT_EQ(dm.actClearDownloadCache->Caption(), u"Clear Download Cache");
  for (TAction* action : {dm.actBackupDatabase, dm.actRestoreDatabase, dm.actBackupFiles, dm.actFixOrphanedRecords,
                          dm.actBuildIndexTasks, dm.actIncrementalIndex, dm.actClearDownloadCache})
    EXPECT_EQ(action->ActionList(), dm.ActionList1) << UTF8Encode(action->Caption());
  struct TCase {
    const char* Name;
    // 0 means that no right is taken away. Any other value is the number of the right to clear
    // before the commands are updated.
    Integer RightOff;
    bool Administrator;
    bool Backup, Restore, Orphans, Build, Incremental;
  };
  const TCase cases[] = {
      {"administrator", 0, true, true, true, true, true, true},
      {"without Backup", 15, true, false, true, true, true, true},
      {"without Restore", 16, true, true, false, true, true, true},
      {"without 113", 113, true, true, true, true, false, false},
      {"a manager", 0, false, true, true, false, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Signing in again gives back the right that the previous case cleared, so each case differs
    // from a full administrator only by its own settings. It has to come before the two lines that
    // change the sign-in state.
    Under.SignInAsAdministrator();
    dm.SignInState().IsAdministrator = c.Administrator;
    // Right n sits at index n + 3 of UserRights, so right 15 is element 18 and right 113 is
    // element 116.
    if (c.RightOff > 0) dm.SignInState().UserRights[static_cast<size_t>(c.RightOff) + 3] = 0;
    for (TAction* action : {dm.actBackupDatabase, dm.actRestoreDatabase, dm.actFixOrphanedRecords,
                            dm.actBuildIndexTasks, dm.actIncrementalIndex})
      action->Update();
    EXPECT_EQ(dm.actBackupDatabase->Enabled(), c.Backup);
    // The backup command disappears along with its right, whereas the orphan repair and the index
    // build stay visible and are merely disabled.
    EXPECT_EQ(dm.actBackupDatabase->Visible(), c.Backup);
    EXPECT_EQ(dm.actRestoreDatabase->Enabled(), c.Restore);
    EXPECT_EQ(dm.actFixOrphanedRecords->Enabled(), c.Orphans);
    EXPECT_TRUE(dm.actFixOrphanedRecords->Visible());
    EXPECT_EQ(dm.actBuildIndexTasks->Enabled(), c.Build);
    EXPECT_TRUE(dm.actBuildIndexTasks->Visible());
    EXPECT_EQ(dm.actIncrementalIndex->Enabled(), c.Incremental);
    EXPECT_FALSE(dm.actIncrementalIndex->Visible()) << "never shown";
    // These two commands depend on none of the rights varied here, which is why they are left out
    // of the Update loop above.
    EXPECT_TRUE(dm.actBackupFiles->Enabled());
    EXPECT_TRUE(dm.actClearDownloadCache->Enabled());
  }
}

TEST_F(BackupCommandsTest, BeginBackupCopiesEveryRowIntoTheDatabasesFolderAndRemembersIt) {
  Tdm& dm = Under.Dm;
  // The remembered folder doesn't exist, so the command has to fall back to the folder of the open
  // database. The question text and the setting checked below both show that folder.
  dm.Settings.LastBackupPath = UTF8Decode(Under.Folder / "gone-folder");
  // Button answers go by position: here the first is Change Filename, the second Begin Backup and
  // the third Cancel.
  Under.Dialogs.Answers = {mrSecondButton};
  Execute(dm.actBackupDatabase);
  ASSERT_EQ(Under.Dialogs.Questions.size(), 1u);
  const auto& question = Under.Dialogs.Questions[0];
  EXPECT_EQ(question.Kind, TDataModuleMessage::Confirmation);
  EXPECT_EQ(question.Text, UTF8Decode(Under.Folder.Path()) +
                               u"\nData (25-12-2026 14-03-07).vxm\n\nA backup copy of your database will be made to "
                               u"this filename.");
  EXPECT_EQ(question.Buttons, (std::vector<WideString>{u"Change &Filename...", u"&Begin Backup", u"&Cancel"}));
  EXPECT_EQ(dm.Settings.LastBackupPath, UTF8Decode(Under.Folder.Path()));
  const std::string copy = Under.Folder / "Data (25-12-2026 14-03-07).vxm";
  ASSERT_TRUE(fs::exists(copy));
  EXPECT_EQ(Under.Dialogs.Copy.SecondLabel, u"Complete");
  TZDRDatabase db(nullptr);
  // The copy is opened under a database name of its own, because the original is still connected
  // under its name in the same process.
  db.SetDatabaseName("BackupCopy_" + TestDatabaseName());
  db.SetDatabaseFileName(copy);
  db.SetConnected(true);
  TZDRTable contacts(nullptr);
  contacts.SetDatabaseName(db.DatabaseName());
  contacts.SetTableName(u"Contacts");
  contacts.Open();
  // Both sides are counted instead of expecting a fixed number, so rows that came with the
  // template are covered along with the three added in SetUp.
  EXPECT_EQ(contacts.RecordCount(), Under.Dm.Table("Contacts").GetRecordCount());
  contacts.Close();
  db.SetConnected(false);

  // A second one in the same second gets " 2".
  Under.Dialogs.Answers = {mrSecondButton};
  Execute(dm.actBackupDatabase);
  EXPECT_TRUE(fs::exists(Under.Folder / "Data (25-12-2026 14-03-07) 2.vxm"));
  // Cancel copies nothing.
  Under.Dialogs.Answers = {mrThirdButton};
  Execute(dm.actBackupDatabase);
  EXPECT_FALSE(fs::exists(Under.Folder / "Data (25-12-2026 14-03-07) 3.vxm"));
}

TEST_F(BackupCommandsTest, ChangeFilenameRefusesTheOpenDatabaseInAnyLetterCase) {
  Tdm& dm = Under.Dm;
  fs::create_directories(Under.Folder / "backups");
  dm.Settings.LastBackupPath = UTF8Decode(Under.Folder / "backups");
  std::string upper = UTF8Encode(File);
  // The last 8 characters are the file name Data.vxm. Only that part changes case, so the folder
  // stays valid even where the file system tells upper from lower case.
  upper.replace(upper.size() - 8, 8, "DATA.VXM");
  Under.Dialogs.Answers = {mrFirstButton};
  Under.Dialogs.SaveAnswer = UTF8Decode(upper);
  // Taken before the command runs, so that an unchanged time afterwards shows the open database
  // wasn't written to.
  const auto before = fs::last_write_time(UTF8Encode(File));
  Execute(dm.actBackupDatabase);
  ASSERT_EQ(Under.Dialogs.SaveDialogs.size(), 1u);
  const TSaveFileDialog& dialog = Under.Dialogs.SaveDialogs[0];
  EXPECT_EQ(dialog.Title, u"Vellumix  - Create A New Backup Database File");
  EXPECT_EQ(dialog.Filter, u"Vellumix Database files (*.vxm)|*.vxm");
  EXPECT_EQ(dialog.DefaultExtension, u"vxm");
  // The remembered folder exists this time, so the save dialog starts there. It was stored without
  // a trailing separator and is handed over with one.
  EXPECT_EQ(dialog.InitialFolder, UTF8Decode(Under.Folder / "backups/"));
  ASSERT_EQ(Under.Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Under.Dialogs.Messages[0].first, TDataModuleMessage::Information);
  EXPECT_EQ(Under.Dialogs.Messages[0].second, UTF8Decode(upper) + u"\n\nYou can't overwrite a database that is open.");
  EXPECT_EQ(Under.Dialogs.Copy.Shows, 0) << "nothing copied";
  EXPECT_EQ(fs::last_write_time(UTF8Encode(File)), before);

  // Another name is copied to and its folder remembered.
  fs::create_directories(Under.Folder / "elsewhere");
  Under.Dialogs.Answers = {mrFirstButton};
  Under.Dialogs.SaveAnswer = UTF8Decode(Under.Folder / "elsewhere/mine.vxm");
  Execute(dm.actBackupDatabase);
  EXPECT_TRUE(fs::exists(Under.Folder / "elsewhere/mine.vxm"));
  EXPECT_EQ(dm.Settings.LastBackupPath, UTF8Decode(Under.Folder / "elsewhere/"));
}

TEST_F(BackupCommandsTest, RepairsBackupButtonRunsTheBackup) {
  // The first answer picks the backup button in the repair's own question, and the second cancels
  // the backup question that follows. Two questions with no copy made are enough to show that one
  // command leads to the other.
  Under.Dialogs.Answers = {mrSecondButton, mrThirdButton};
  Under.Dm.actRepairDatabaseExecute(Under.Dm.actBackupDatabase);
  ASSERT_EQ(Under.Dialogs.Questions.size(), 2u);
  EXPECT_EQ(Under.Dialogs.Questions[1].Buttons[1], u"&Begin Backup");
}

// ---- the archive dialog through its command ---------------------------------------

TEST_F(BackupCommandsTest, ArchiveFilesClosesTheDatabaseArchivesTheDataFolderAndExitsWithYes) {
  VclTest::Begin();
  Tdm& dm = Under.Dm;
  TLoggedCommandWindows windows;
  dm.CommandWindows = &windows;
  const TAppFolders& folders = dm.Folders();
  fs::create_directories(folders.SystemFolder);
  // SFX_STUB must be set in the environment and name an existing file. It is put in place as
  // sfx.bin before the dialog opens.
  fs::copy_file(std::getenv("SFX_STUB"), folders.SystemFolder + "sfx.bin", fs::copy_options::overwrite_existing);
  fs::create_directories(folders.DataFolder);
  WriteFileContent(folders.DataFolder + "/note.txt", "data");
  // The data folder gets its own copy of the database, so the archive has a real database file to
  // pack next to the note.
  fs::copy_file(UTF8Encode(File), folders.DataFolder + "/Data.vxm");
  fs::create_directories(Under.Folder / "archives");
  // The handler is registered before the command runs, because a modal dialog doesn't return
  // control to the test until it is closed. The ASSERT inside only leaves the lambda, not the
  // test.
  VclTest::AnswerModal([&](TCustomForm* F) {
    auto* form = dynamic_cast<TBackupForm*>(F);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->cbSourceFolder->Text(), UTF8Decode(folders.DataFolder));
    // The destination has to be set before Start is clicked, since the click begins the archiving
    // with whatever the dialog holds at that moment.
    form->cbDestFolder->SetText(UTF8Decode(Under.Folder / "archives"));
    VclTest::Click(form->cbExitAfterBackup, 5, 5);
    VclTest::Click(form->btnStart, 10, 10);
  });
  Execute(dm.actBackupFiles);
  EXPECT_FALSE(dm.VxOrg().GetConnected()) << "closed before archiving";
  EXPECT_EQ(windows.Log, std::vector<std::string>{"close minibar"});
  // The archive folder was created empty, so numbering starts at 1.
  const std::string zip = Under.Folder / "archives/Vellumix_backup_1.zip";
  EXPECT_TRUE(fs::exists(zip));
  VclTest::End();
}

// ---- orphaned mail bodies ---------------------------------------------------------

TEST_F(BackupCommandsTest, OrphanedBodiesGoAndReferencedOnesStayEvenWhenEmpty) {
  Tdm& dm = Under.Dm;
  // The template's own mail is removed first, so that the counts and the "Item n of 5" texts
  // depend only on the rows added below.
  Sql(u"DELETE FROM EmailList;");
  Sql(u"DELETE FROM EmailBody;");
  // Five bodies stand against three messages. The differing counts make the command scan, and the
  // bodies of size 30 and 40, which no message names, are the ones to go: 5 - 2 = 3 remain.
  const Integer a = AddBody(10), b = AddBody(20), empty = AddBody(0);
  AddBody(30);
  AddBody(40);
  AddMessage(a);
  AddMessage(b);
  AddMessage(empty);
  std::vector<WideString> statuses;
  Under.Dialogs.OnProcessMessages = [&] {
    // Messages may be processed more than once while the same text is showing, so a text is
    // recorded only when it differs from the last one.
    if (statuses.empty() || statuses.back() != dm.MailStatusText()) statuses.push_back(dm.MailStatusText());
  };
  Under.Dialogs.Answers = {mrFirstButton};
  Execute(dm.actFixOrphanedRecords);
  ASSERT_EQ(Under.Dialogs.Questions.size(), 1u);
  EXPECT_EQ(Under.Dialogs.Questions[0].Kind, TDataModuleMessage::Warning);
  EXPECT_EQ(Under.Dialogs.Questions[0].Buttons,
            (std::vector<WideString>{u"&Start Fixing...", u"&Backup...", u"&Cancel"}));
  EXPECT_EQ(Rows("EmailBody"), 3) << "the referenced empty body stays";
  EXPECT_EQ(statuses, (std::vector<WideString>{u"Scanning for orphaned records...", u"Item 1 of 5", u"Item 2 of 5",
                                               u"Item 3 of 5", u"Item 4 of 5", u"Item 5 of 5"}));
  EXPECT_TRUE(dm.MailStatusText().empty());
  EXPECT_EQ(Under.Dialogs.MessageTexts(),
            std::vector<WideString>{u"Repair finished successfully. You may Compact the database now to reduce the "
                                    u"database file size on disk."});
  // Zero means that each busy state the command entered was left again.
  EXPECT_EQ(Under.Dialogs.BusyDepth, 0);
}

TEST_F(BackupCommandsTest, EqualCountsSkipTheScanAndAnEmptyListForgetsThePop3Ids) {
  Tdm& dm = Under.Dm;
  Sql(u"DELETE FROM EmailList;");
  Sql(u"DELETE FROM EmailBody;");
  const Integer kept = AddBody(5);
  AddBody(0);
  // Two messages name the same body, so there are 2 messages and 2 bodies although one body is
  // orphaned. Equal counts are taken as nothing to scan for, yet the orphan still goes because its
  // size is 0.
  AddMessage(kept);
  AddMessage(kept);
  std::vector<WideString> statuses;
  Under.Dialogs.OnProcessMessages = [&] { statuses.push_back(dm.MailStatusText()); };
  Under.Dialogs.Answers = {mrFirstButton};
  Execute(dm.actFixOrphanedRecords);
  EXPECT_TRUE(statuses.empty()) << "no scan";
  EXPECT_EQ(Rows("EmailBody"), 1) << "the unreferenced empty body is deleted";

  // With the message list emptied, the repair clears the stored ids too. The remaining body of
  // size 5 now has no message, and 1 body against 0 messages means it is deleted as well.
  Sql(u"INSERT INTO pop3UIDL (MsgId) VALUES ('abc');");
  Sql(u"DELETE FROM EmailList;");
  Under.Dialogs.Answers = {mrFirstButton};
  Execute(dm.actFixOrphanedRecords);
  EXPECT_EQ(Rows("pop3UIDL"), 0);
  EXPECT_EQ(Rows("EmailBody"), 0);

  // "&Backup..." runs the backup and nothing else; without administrator
  // nothing is asked.
  Under.Dialogs.Questions.clear();
  Under.Dialogs.Answers = {mrSecondButton, mrThirdButton};
  Execute(dm.actFixOrphanedRecords);
  ASSERT_EQ(Under.Dialogs.Questions.size(), 2u);
  EXPECT_EQ(Under.Dialogs.Questions[1].Buttons[1], u"&Begin Backup");
  dm.SignInState().IsAdministrator = false;
  // Calling the handler directly bypasses the action's enabled state, so it is the handler's own
  // check that must stop the repair. The question count stays at 2.
  dm.actFixOrphanedRecordsExecute(nullptr);
  EXPECT_EQ(Under.Dialogs.Questions.size(), 2u);
}

TEST_F(BackupCommandsTest, AFailingQueryEndsTheRepairWithTheErrorText) {
  Tdm& dm = Under.Dm;
  // The data module's table is closed first, so that it doesn't hold the table open while it is
  // dropped.
  dm.Table("pop3UIDL").SetActive(false);
  Sql(u"DROP TABLE pop3UIDL;");
  // An empty message list leads the repair to the step that clears pop3UIDL. That table is gone,
  // so the statement fails in the middle of the repair.
  Sql(u"DELETE FROM EmailList;");
  Under.Dialogs.Answers = {mrFirstButton};
  Execute(dm.actFixOrphanedRecords);
  EXPECT_EQ(Under.Dialogs.MessageTexts(),
            std::vector<WideString>{u"An unknown error occurred while repairing the database file."});
  // The status text and the busy state must be reset on the failure path too, or the window would
  // go on looking busy after the error message.
  EXPECT_TRUE(dm.MailStatusText().empty());
  EXPECT_EQ(Under.Dialogs.BusyDepth, 0);
}

// ---- index commands ---------------------------------------------------------------

TEST_F(BackupCommandsTest, TheIndexCommandsAskAndNeedRight113EvenThroughTheirLink) {
  Tdm& dm = Under.Dm;
  std::vector<std::string> calls;
  dm.Hooks.RebuildFullTextIndex = [&] { calls.push_back("rebuild"); };
  dm.Hooks.UpdateFullTextIndex = [&] { calls.push_back("update"); };
  // The answers cover three runs: the first build starts, the second is cancelled, and the
  // incremental update starts. That gives three questions but only two calls.
  Under.Dialogs.Answers = {mrFirstButton, mrSecondButton, mrFirstButton};
  Execute(dm.actBuildIndexTasks);
  Execute(dm.actBuildIndexTasks);
  dm.actIncrementalIndexExecute(nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"rebuild", "update"}));
  ASSERT_EQ(Under.Dialogs.Questions.size(), 3u);
  EXPECT_EQ(Under.Dialogs.Questions[0].Text,
            u"This will build the Full Search Index.\r\n\r\nIt could take a long time, depending on the size of your "
            u"database. You would need to allocate at least an hour. It isn't advisable to use your PC while building "
            u"the index.");
  EXPECT_EQ(Under.Dialogs.Questions[0].Buttons, (std::vector<WideString>{u"&Start Indexing...", u"&Cancel"}));
  EXPECT_EQ(Under.Dialogs.Questions[2].Text.substr(0, 67),
            u"This will update the Full Search Index, based on the last records i");
  EXPECT_EQ(Under.Dialogs.Questions[0].Kind, TDataModuleMessage::Warning);

  // The link reaches the build command through RunCommand, which executes the action without
  // updating it first. The command therefore has to check the right itself.
  TRunningLinkServices links(dm);
  dm.LinkServices = &links;
  Under.Dialogs.Answers = {mrFirstButton};
  EXPECT_TRUE(dm.ExecuteLinkURL("vxsys://BuildFTindex", 0));
  EXPECT_EQ(calls.size(), 3u) << "the link runs the command";
  // Drops the question the link just asked, bringing the list back to three. The final check can
  // then show that nothing was added once the right is gone.
  Under.Dialogs.Questions.pop_back();
  dm.SignInState().UserRights[RightBuildSearchIndex + 3] = 0;
  // The link still reports that it was handled, even though the command behind it does nothing
  // without the right.
  EXPECT_TRUE(dm.ExecuteLinkURL("vxsys://BuildFTindex", 0));
  // The services object is local to this test, so the data module's pointer to it is cleared
  // before it goes out of scope.
  dm.LinkServices = nullptr;
  dm.actBuildIndexTasksExecute(nullptr);
  dm.actIncrementalIndexExecute(nullptr);
  EXPECT_EQ(Under.Dialogs.Questions.size(), 3u) << "nothing asked without the right";
  EXPECT_EQ(calls.size(), 3u);
}

// ---- cache ------------------------------------------------------------------------

TEST_F(BackupCommandsTest, TheCacheCleanUpDeletesTheCacheFilesAndEmptiesTheHistory) {
  Tdm& dm = Under.Dm;
  const TAppFolders& folders = dm.Folders();
  // The four files mark the limits of the clean-up: a plain file and a dot file directly in the
  // cache folder must go, while one in a subfolder and one outside the cache must stay.
  fs::create_directories(folders.DownloadCacheFolder + "keep-folder");
  WriteFileContent(folders.DownloadCacheFolder + "a.png", "a");
  WriteFileContent(folders.DownloadCacheFolder + ".b", "b");
  WriteFileContent(folders.DownloadCacheFolder + "keep-folder/inner.txt", "c");
  WriteFileContent(Under.Folder / "outside.txt", "d");
  // The downloads and history tables belong to a separate database, which has to be open before
  // rows can be added to them.
  ASSERT_TRUE(dm.OpenHistoryDatabase());
  dm.Downloads().Append();
  dm.Downloads().SetWideString("SourceURL", u"http://h/a.png");
  dm.Downloads().Post();
  dm.History().Append();
  dm.History().SetWideString("URL", u"http://h/");
  dm.History().Post();
  Integer cookies = 0;
  dm.Hooks.ClearBrowserCookies = [&] { ++cookies; };
  std::vector<WideString> statuses;
  // Every call is recorded, repeats included, so the list checked at the end also shows that each
  // step reports just once and that the cancelled run reported nothing.
  Under.Dialogs.OnProcessMessages = [&] { statuses.push_back(dm.MailStatusText()); };

  Under.Dialogs.Answers = {mrSecondButton};
  Execute(dm.actClearDownloadCache);
  EXPECT_TRUE(fs::exists(folders.DownloadCacheFolder + "a.png")) << "cancelled";
  ASSERT_EQ(Under.Dialogs.Questions.size(), 1u);
  EXPECT_EQ(Under.Dialogs.Questions[0].Buttons, (std::vector<WideString>{u"&Clear Cache...", u"&Cancel"}));
  EXPECT_EQ(Under.Dialogs.Questions[0].Text,
            u"This will remove all the temporary cached files and cookies that are downloaded in the process of "
            u"browsing the Web and viewing Email.\r\n\r\n ");

  Under.Dialogs.Answers = {mrFirstButton};
  Execute(dm.actClearDownloadCache);
  EXPECT_FALSE(fs::exists(folders.DownloadCacheFolder + "a.png"));
  EXPECT_FALSE(fs::exists(folders.DownloadCacheFolder + ".b"));
  EXPECT_TRUE(fs::exists(folders.DownloadCacheFolder + "keep-folder/inner.txt"));
  EXPECT_TRUE(fs::exists(Under.Folder / "outside.txt"));
  // Both tables had one row each, so zero shows that the clean-up emptied them and didn't stop at
  // the files.
  EXPECT_EQ(dm.Downloads().GetRecordCount(), 0);
  EXPECT_EQ(dm.History().GetRecordCount(), 0);
  EXPECT_EQ(cookies, 1);
  EXPECT_EQ(statuses, (std::vector<WideString>{u"Clearing Download Cache ... ", u"Clearing Downloads History ...",
                                               u"Clearing Visited Links ...", u"Clearing History ...",
                                               u"Clearing Cookies ..."}));
  EXPECT_TRUE(dm.MailStatusText().empty());
  EXPECT_EQ(Under.Dialogs.MessageTexts(), std::vector<WideString>{u"Cache and History has been cleared."});
  EXPECT_EQ(Under.Dialogs.BusyDepth, 0);
}
