// The maintenance commands on the open database of the embedded engine:
// their update handlers, the copy into a new file, repair, compact and the
// password change with its encryption.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DataModuleTestSupport.h"
#include "PlixDBTestSupport.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/components/Database.h"
#include "engine/components/Session.h"
#include "engine/components/ZDRTable.h"
#include "engine/foundations/crypto/DatabaseEncryption.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"

namespace {

using TStep = TZDRDatabase::TMaintenanceStep;

// The text begins with two line breaks, so it is joined straight onto a question without a
// separator. Both repair wordings and the compact question are expected to end with it, so a
// change here changes all three expectations.
const WideString BackupAdvice =
    u"\n\nIf you haven't made a backup, please Cancel this facility and make a duplicate copy of your database file.";

// The data module on a copy of the template, every table open and the
// built-in administrator signed in, with a few rows of its own.
class MaintenanceTest : public ::testing::Test {
public:
  // The order matters: the file must be copied before it is connected, and rows can be appended
  // only once the tables are open. The three contacts posted here are the count that
  // ExpectReopened looks for after each command, so a test that adds contacts of its own would
  // break that check.
  void SetUp() override {
    File = Under.CopyOfTemplate("main.vxm");
    Under.ConnectWithoutActivation(File);
    Under.SignInAsAdministrator();
    TPlixDBTable& contacts = Under.Dm.Table("Contacts");
    for (const char16_t* name : {u"Ada", u"Bo", u"Cy"}) {
      contacts.Append();
      contacts.SetWideString("FullName", name);
      contacts.Post();
    }
    // No backup is made in these tests. The hook only counts, so Backups tells whether the second
    // button of a question led to the backup command.
    Under.Dm.Hooks.BackupDatabase = [this] { ++Backups; };
  }

  // Gives the engine object under VxOrg. The tests use it to set the MaintenanceFaultHook and to
  // read the crypto parameters that are really in force, not those the dialog was given.
  TZDRDatabase& Engine() { return *Under.Dm.VxOrg().EngineDatabase(); }
  // The database connected and shared with every table object open; the
  // open flag is set by a reopen (the fixture's connect leaves it alone).
  void ExpectReopened(bool AfterReopen = true) {
    EXPECT_TRUE(Under.Dm.VxOrg().GetConnected());
    EXPECT_FALSE(Engine().Exclusive());
    for (const auto& table : Under.Dm.Tables()) EXPECT_TRUE(table->GetActive()) << table->GetTableName();
    // Tests of the copy, of a cancelled repair and of a refused password change pass false,
    // because no reopen has set the flag in those paths.
    if (AfterReopen) {
      EXPECT_TRUE(Under.Dm.DatabaseOpen());
    }
    // The three rows come from SetUp. A run that swapped in a file with lost or doubled rows would
    // show up here even if every table opened.
    EXPECT_EQ(Under.Dm.Table("Contacts").GetRecordCount(), 3);
    EXPECT_FALSE(Under.Dm.MaintenanceRunning());
    // Each start of the busy state must have been paired with its end, on failing paths as well. A
    // depth above 0 means a path returned early without ending it.
    EXPECT_EQ(Under.Dialogs.BusyDepth, 0);
  }
  // A database component of the test on a file, disconnected.
  std::unique_ptr<TZDRDatabase> Other(const std::string& Name, const WideString& FileName) {
    // The prefix keeps this component's database name apart from the others in the same test,
    // since tables and sessions find a database by name. The caller connects it when it needs
    // tables; the encryption checks work on the file without a connection.
    auto db = std::make_unique<TZDRDatabase>(nullptr);
    db->SetDatabaseName(Name + "_" + TestDatabaseName());
    db->SetDatabaseFileName(UTF8Encode(FileName));
    return db;
  }

  TDataModuleUnderTest Under;
  WideString File;
  Integer Backups = 0;
};

// ---- update handlers --------------------------------------------------------------

TEST_F(MaintenanceTest, TheCommandsNeedAnAdministratorTheirRightAndFoldersOpen) {
  // Change takes one condition away from a signed-in administrator. Each flag is the expected
  // value of both Enabled and Visible, so a command that may not run is hidden and not just
  // greyed.
  struct TCase {
    const char* Name;
    std::function<void(MaintenanceTest&)> Change;
    bool Repair, Compact, Password;
  };
  // The two rights are withdrawn one at a time to show that each governs its own command only. The
  // password command stays available in both of those cases and goes away with the administrator
  // flag, the sign-in or the Folders table.
  const std::vector<TCase> cases = {
      {"administrator", [](MaintenanceTest&) {}, true, true, true},
      {"without the repair right",
       [](MaintenanceTest& t) { t.Under.Dm.SignInState().UserRights[RightRepair + 3] = 0; }, false, true, true},
      {"without the compact right",
       [](MaintenanceTest& t) { t.Under.Dm.SignInState().UserRights[RightCompact + 3] = 0; }, true, false, true},
      {"a manager", [](MaintenanceTest& t) { t.Under.Dm.SignInState().IsAdministrator = false; }, false, false, false},
      {"nobody signed in", [](MaintenanceTest& t) { t.Under.Dm.ResetSignIn(); }, false, false, false},
      {"Folders closed", [](MaintenanceTest& t) { t.Under.Dm.Table("Folders").SetActive(false); }, false, false,
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Signing in again and reopening Folders undo what the previous case changed. Without this the
    // cases would add up: the missing repair right, for example, would still be missing in the
    // compact case, which expects repair to be enabled. Change therefore has to come after both
    // calls.
    Under.SignInAsAdministrator();
    Under.Dm.Table("Folders").SetActive(true);
    c.Change(*this);
    const TCommandState repair = Under.Dm.actRepairDatabaseUpdate();
    const TCommandState compact = Under.Dm.actCompactDatabaseUpdate();
    const TCommandState password = Under.Dm.actSetDatabasePasswordUpdate();
    EXPECT_EQ(repair.Enabled, c.Repair);
    EXPECT_EQ(repair.Visible, c.Repair);
    EXPECT_EQ(compact.Enabled, c.Compact);
    EXPECT_EQ(compact.Visible, c.Compact);
    EXPECT_EQ(password.Enabled, c.Password);
    EXPECT_EQ(password.Visible, c.Password);
  }
  Under.Dm.CloseDatabase();
  EXPECT_FALSE(Under.Dm.actRepairDatabaseUpdate().Enabled);
}

// ---- copy -------------------------------------------------------------------------

TEST_F(MaintenanceTest, TheCopyTakesEveryTableAndRowAndLeavesTheOriginalOpen) {
  const WideString target = UTF8Decode(Under.Folder / "copy.vxm");
  Under.Dm.CopyDatabaseTo(target);
  TRecordingCopyProgress& window = Under.Dialogs.Copy;
  EXPECT_EQ(window.Shows, 1);
  EXPECT_EQ(window.Memo,
            u"The copying is complete. A new database has been created in the same folder. Your original database is "
            u"left intact and has not changed.");
  EXPECT_EQ(window.SecondLabel, u"Complete");
  ASSERT_FALSE(window.FirstLabels.empty());
  EXPECT_EQ(window.FirstLabels.back(), u"Created: " + target);
  EXPECT_TRUE(window.CloseButton);
  EXPECT_EQ(window.TableProgress, 100);
  // One step for each of the 34 tables of the schema. A table added to the schema changes this
  // number, and also the 33 and 34 in the tests below.
  EXPECT_EQ(window.OverallMax, 34);
  EXPECT_TRUE(Under.Dialogs.Messages.empty());
  ExpectReopened(false);

  auto copy = Other("Copy", target);
  copy->SetConnected(true);
  TStringList copied, original;
  copy->GetTableNames(&copied);
  Engine().GetTableNames(&original);
  // An ASSERT, because the loop below takes its names from the original and opens the same name in
  // the copy. With a table missing there, the opens would fail in a less readable way.
  ASSERT_EQ(copied.Count(), original.Count());
  for (Integer i = 0; i < original.Count(); ++i) {
    SCOPED_TRACE(original.Strings(i));
    // Both tables are opened by the same name, one through each database, and compared by number
    // of rows and fields. Only Contacts has its contents compared, further down.
    TZDRTable from(nullptr), to(nullptr);
    from.SetDatabaseName(Engine().DatabaseName());
    from.SetTableName(UTF8Decode(original.Strings(i)));
    from.Open();
    to.SetDatabaseName(copy->DatabaseName());
    to.SetTableName(UTF8Decode(original.Strings(i)));
    to.Open();
    EXPECT_EQ(to.RecordCount(), from.RecordCount());
    EXPECT_EQ(to.FieldCount(), from.FieldCount());
  }
  TZDRTable contacts(nullptr);
  contacts.SetDatabaseName(copy->DatabaseName());
  contacts.SetTableName(u"Contacts");
  contacts.Open();
  // A set makes the check independent of the order in which the copy returns its rows. It would
  // hide a doubled name, but the record counts compared above already rule that out.
  std::set<WideString> names;
  for (contacts.First(); !contacts.Eof(); contacts.Next())
    names.insert(static_cast<TWideStringField*>(contacts.FieldByName("FullName"))->AsWideString());
  EXPECT_EQ(names, (std::set<WideString>{u"Ada", u"Bo", u"Cy"}));
  contacts.Close();
  copy->SetConnected(false);
}

TEST_F(MaintenanceTest, CancelAfterTheThirdTableAbortsTheCopy) {
  // The recording window reports a cancel once three tables are done, which stands in for a user
  // pressing the button during the copy.
  Under.Dialogs.Copy.CancelAfterTables = 3;
  Under.Dm.CopyDatabaseTo(UTF8Decode(Under.Folder / "half.vxm"));
  EXPECT_EQ(Under.Dialogs.Copy.Memo,
            u"Errors while copying:\n\nConversion aborted.\nYour original database is left intact and has not changed.");
  EXPECT_EQ(Under.Dialogs.Copy.SecondLabel, u"Completed, but with errors");
  EXPECT_EQ(Under.Dialogs.Copy.Overall, 34) << "the bars go to the end";
  auto copy = Other("Half", UTF8Decode(Under.Folder / "half.vxm"));
  copy->SetConnected(true);
  TStringList copied;
  copy->GetTableNames(&copied);
  // The tables finished before the cancel stay in the new file: it is neither deleted nor emptied,
  // and it can still be connected.
  EXPECT_EQ(copied.Count(), 3);
  copy->SetConnected(false);
}

TEST_F(MaintenanceTest, ATableThatCannotBeCopiedIsSkippedAndTheCopyGoesOn) {
  // Another session holds Links for itself, so the copy cannot open it.
  const WideString target = UTF8Decode(Under.Folder / "partial.vxm");
  // The data module has to release its own Links table first, or the exclusive open below would be
  // refused.
  Under.Dm.Table("Links").SetActive(false);
  // The holder needs a session of its own to count as a different user of the file. The session
  // name is set on both the database and the table before either is opened, so that they find each
  // other.
  TZDRSession session(nullptr);
  session.SetSessionName("Holder_" + TestDatabaseName());
  auto other = Other("Holder", File);
  other->SetSessionName(session.SessionName());
  other->SetConnected(true);
  TZDRTable holder(nullptr);
  holder.SetSessionName(session.SessionName());
  holder.SetDatabaseName(other->DatabaseName());
  holder.SetTableName(u"Links");
  // Exclusive use is requested before Open, as it is the open that takes the hold. The hold must
  // last until CopyDatabaseTo has returned, which is why the table is closed only at the end of
  // the test.
  holder.SetExclusive(true);
  holder.Open();
  Under.Dm.CopyDatabaseTo(target);
  EXPECT_EQ(Under.Dialogs.Copy.Memo, u"Errors while copying:\nTable 'Links' was skipped \nYour original database is "
                                     u"left intact and has not changed.");
  auto copy = Other("Skipped", target);
  copy->SetConnected(true);
  TStringList copied;
  copy->GetTableNames(&copied);
  // 34 tables less the skipped Links. The copy went on with the tables that come after Links
  // instead of ending there.
  EXPECT_EQ(copied.Count(), 33);
  copy->SetConnected(false);
  holder.Close();
  other->SetConnected(false);
}

TEST_F(MaintenanceTest, ATargetThatCannotBeMadeEndsTheCopyWithItsMessage) {
  // The parent folders do not exist, so creating the new file fails before any table is read. The
  // progress window is then never shown, and the failure arrives as a single message.
  Under.Dm.CopyDatabaseTo(UTF8Decode(Under.Folder / "no/such/folder/copy.vxm"));
  EXPECT_EQ(Under.Dialogs.MessageTexts(), std::vector<WideString>{u"Unable to create a new database file."});
  EXPECT_EQ(Under.Dialogs.Copy.Shows, 0);
  ExpectReopened(false);
}

// ---- repair -----------------------------------------------------------------------

TEST_F(MaintenanceTest, TheRepairWarningNamesWhoAsked) {
  // The sender selects the wording. With an object the question is the plain one for a user who
  // chose the command; with nullptr it says that the database appears to require a repair.
  TObject sender;
  Under.Dm.actRepairDatabaseExecute(&sender);
  Under.Dm.actRepairDatabaseExecute(nullptr);
  ASSERT_EQ(Under.Dialogs.Questions.size(), 2u);
  EXPECT_EQ(Under.Dialogs.Questions[0].Text,
            u"This will attempt to fix index errors and incorrect data in the database. It is advisable to make a "
            u"backup of the database before attempting to run this repair." +
                BackupAdvice);
  EXPECT_EQ(Under.Dialogs.Questions[1].Text,
            u"It appears your database requires a repair to fix index errors and incorrect data in the database. It "
            u"is advisable to make a backup of the database before attempting to run this repair." +
                BackupAdvice);
  for (const auto& question : Under.Dialogs.Questions) {
    EXPECT_EQ(question.Kind, TDataModuleMessage::Warning);
    EXPECT_EQ(question.Buttons, (std::vector<WideString>{u"&Start Repair...", u"&Backup...", u"&Cancel"}));
  }
  // Cancelled both times: nothing happened.
  EXPECT_TRUE(Under.Dialogs.Messages.empty());
  EXPECT_EQ(Backups, 0);
  // The second button is the backup one. It runs the hook once and ends the command: no repair
  // follows, so no result message appears.
  Under.Dialogs.Answers = {mrSecondButton};
  Under.Dm.actRepairDatabaseExecute(&sender);
  EXPECT_EQ(Backups, 1);
  EXPECT_TRUE(Under.Dialogs.Messages.empty());
  ExpectReopened(false);
}

TEST_F(MaintenanceTest, TheRepairsThreeOutcomes) {
  struct TCase {
    const char* Name;
    // Called by the engine with the maintenance step it has reached; throwing from it makes that
    // step fail. An empty function leaves the run undisturbed.
    std::function<void(TStep)> Fault;
    TDataModuleMessage Kind;
    const char16_t* Message;
  };
  // The step that fails decides the outcome. An error in CopyTable is survived: the repair
  // finishes and reports, still as Information, that unrepairable errors were found. An error in
  // ReplaceFile fails the whole run, which is reported as an Error with the original database
  // restored.
  const std::vector<TCase> cases = {
      {"repaired", nullptr, TDataModuleMessage::Information, u"Repair finished successfully."},
      {"a table that cannot be carried",
       [](TStep step) {
         if (step == TStep::CopyTable) throw Exception("unreadable table");
       },
       TDataModuleMessage::Information, u"Unrepairable errors were found. It is advisable to revert to your last backup."},
      {"the engine fails",
       [](TStep step) {
         if (step == TStep::ReplaceFile) throw Exception("no room");
       },
       TDataModuleMessage::Error, u"Error occurred while repairing the database file. Original database is restored."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The recorder collects over the whole test, while the checks below count per case. Messages
    // and the progress record are therefore emptied before each run.
    Under.Dialogs.Messages.clear();
    Under.Dialogs.Engine = TRecordingEngineProgress();
    Under.Dialogs.Answers = {mrFirstButton};
    bool runningSeen = false;
    // The value latches: once the flag was seen it stays true. It has to be sampled during the
    // run, because MaintenanceRunning is false again when the command returns, as ExpectReopened
    // checks.
    Under.Dialogs.OnProcessMessages = [&] { runningSeen = runningSeen || Under.Dm.MaintenanceRunning(); };
    Engine().MaintenanceFaultHook = c.Fault;
    Under.Dm.actRepairDatabaseExecute(nullptr);
    // Taken off before the checks, so that nothing done afterwards can trip over the injected
    // fault.
    Engine().MaintenanceFaultHook = nullptr;
    ASSERT_EQ(Under.Dialogs.Messages.size(), 1u);
    EXPECT_EQ(Under.Dialogs.Messages[0].first, c.Kind);
    EXPECT_EQ(Under.Dialogs.Messages[0].second, c.Message);
    EXPECT_TRUE(runningSeen) << "the progress runs while the maintenance flag is set";
    EXPECT_EQ(Under.Dialogs.Engine.Shows, 1);
    EXPECT_EQ(Under.Dialogs.Engine.Positions.front(), 0);
    // The progress window must be closed exactly once, in the failing case as well as in the
    // successful ones.
    EXPECT_EQ(Under.Dialogs.Engine.Closes, 1);
    ExpectReopened();
  }
}

// ---- compact ----------------------------------------------------------------------

TEST_F(MaintenanceTest, CompactingNeedsTheIndexDatabase) {
  // The start button is queued, yet no question is asked: the fixture sets no
  // FullTextIndexDatabase hook, and the command returns before its first dialog.
  Under.Dialogs.Answers = {mrFirstButton};
  Under.Dm.actCompactDatabaseExecute();
  EXPECT_TRUE(Under.Dialogs.Questions.empty());
  EXPECT_TRUE(Under.Dialogs.Messages.empty());
}

TEST_F(MaintenanceTest, CompactingDoesTheDatabaseThenTheIndex) {
  // A real second database beside the main file plays the search index. The file name has to be
  // set before CreateDatabase, and the file must exist before it is connected.
  TPlixDB index("Index_" + TestDatabaseName());
  index.OpenEmbedded(index.DatabaseName());
  index.SetDatabaseFileName(Under.Folder / "main.vxmsi");
  index.EngineDatabase()->CreateDatabase();
  index.SetConnected(true);
  // Gives the index a table to carry, so that compacting it has something to do in the CopyTable
  // step where the fault is injected.
  RunScript(index, u"CREATE TABLE FTLexicon (Word WIDESTRING (60));");
  Under.Dm.Hooks.FullTextIndexDatabase = [&] { return &index; };
  // Records each switch of the lexicon in order, so the sequence of calls can be compared and not
  // just the final state.
  std::vector<bool> lexicon;
  Under.Dm.Hooks.SetFullTextLexiconActive = [&](bool on) { lexicon.push_back(on); };
  struct TCase {
    const char* Name;
    TZDRDatabase* Failing;
    std::vector<WideString> Messages;
    std::vector<bool> Lexicon;
  };
  // The lexicon calls reveal the order of work. If the main database fails, the list is empty, so
  // the index was not reached. If the index fails, the lexicon was switched off and not on again.
  // Only the full run gives off, then on.
  const std::vector<TCase> cases = {
      {"both compacted", nullptr, {u"Compacting has finished."}, {false, true}},
      {"the database fails",
       &Engine(),
       {u"Error occurred while compacting the database file. Original database is restored."},
       {}},
      {"the index fails",
       index.EngineDatabase(),
       {u"Error occurred while compacting the search index file. Original index is restored."},
       {false}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Under.Dialogs.Messages.clear();
    Under.Dialogs.Questions.clear();
    lexicon.clear();
    Under.Dialogs.Answers = {mrFirstButton};
    if (c.Failing != nullptr)
      c.Failing->MaintenanceFaultHook = [](TStep step) {
        if (step == TStep::CopyTable) throw Exception("cannot copy");
      };
    Under.Dm.actCompactDatabaseExecute();
    if (c.Failing != nullptr) c.Failing->MaintenanceFaultHook = nullptr;
    ASSERT_EQ(Under.Dialogs.Questions.size(), 1u);
    EXPECT_EQ(Under.Dialogs.Questions[0].Text,
              u"This will attempt to make your database file smaller. It is advisable to make a backup of the "
              u"database before attempting to run this utility." +
                  BackupAdvice);
    EXPECT_EQ(Under.Dialogs.Questions[0].Buttons,
              (std::vector<WideString>{u"&Start Compacting...", u"&Backup...", u"&Cancel"}));
    EXPECT_EQ(Under.Dialogs.MessageTexts(), c.Messages);
    EXPECT_EQ(lexicon, c.Lexicon);
    ExpectReopened();
    // The index must be connected again after a full run, and still connected when the main
    // database failed first. After a failure of the index itself its connection is not checked.
    if (c.Failing != index.EngineDatabase()) {
      EXPECT_TRUE(index.GetConnected());
    }
  }
  index.SetConnected(false);
}

// ---- password ---------------------------------------------------------------------

TEST_F(MaintenanceTest, ThePasswordChangesRefusals) {
  struct TCase {
    const char* Name;
    TPasswordChange Answer;
    std::vector<WideString> Messages;
  };
  // The four values of an answer are the existing password, the new one, its repetition and the
  // algorithm. In the last case existing and new are both empty, so nothing changes: the command
  // ends without a message, and naming Square alone does not encrypt.
  const std::vector<TCase> cases = {
      {"new passwords differ", {u"", u"one", u"two", u""}, {u"Both of the NEW passwords must be the same."}},
      {"wrong existing password",
       {u"guess", u"one", u"one", u""},
       {u"You must enter the EXISTING password in order to make any changes."}},
      {"the same password", {u"", u"", u"", u"Square"}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Under.Dialogs.Messages.clear();
    Under.Dialogs.Answers = {mrFirstButton};
    Under.Dialogs.ChangeAnswer = c.Answer;
    Under.Dm.actSetDatabasePasswordExecute();
    EXPECT_EQ(Under.Dialogs.MessageTexts(), c.Messages);
    EXPECT_EQ(Engine().CryptoParams().CryptoAlgorithm(), craNone);
    ExpectReopened(false);
  }
  // The engine's built-in default password counts as none.
  ASSERT_EQ(Engine().CryptoParams().Password(), EngineDefaultPassword());
  // The dialog is handed an empty current password while the engine holds its default one. That is
  // why an empty existing password passes the check in the cases above, and "guess" does not.
  for (const WideString& current : Under.Dialogs.ChangeCurrentPasswords) EXPECT_EQ(current, u"");
  ASSERT_FALSE(Under.Dialogs.ChangePrompts.empty());
  EXPECT_EQ(Under.Dialogs.ChangePrompts[0].first, u"Vellumix - Database Password Options and Encryption");
  EXPECT_EQ(Under.Dialogs.Questions[0].Buttons,
            (std::vector<WideString>{u"Change &Password", u"&Backup...", u"&Cancel"}));
}

TEST_F(MaintenanceTest, SquareEncryptsAndTheEmptyPasswordDecryptsAgain) {
  Under.Dialogs.Answers = {mrFirstButton};
  Under.Dialogs.ChangeAnswer = TPasswordChange{u"", u"s3cret", u"s3cret", u"Square"};
  Under.Dm.actSetDatabasePasswordExecute();
  EXPECT_EQ(Under.Dialogs.MessageTexts(), std::vector<WideString>{u"Database options have been set successfully."});
  ExpectReopened();
  EXPECT_EQ(Engine().CryptoParams().CryptoAlgorithm(), craSquare);
  EXPECT_EQ(Engine().CryptoParams().Password(), "s3cret");
  {
    // A second, unconnected component looks at the file itself. The checks above read the settings
    // of the open component, which could be right even if the file on disk had not been rewritten.
    auto file = Other("Square", File);
    EXPECT_TRUE(file->IsDatabaseEncrypted());
    EXPECT_TRUE(file->IsPasswordNeeded());
    file->CryptoParams().SetCryptoAlgorithm(craSquare);
    file->CryptoParams().SetPassword("s3cret");
    EXPECT_TRUE(file->CheckPassword());
    file->CryptoParams().SetPassword("other");
    EXPECT_FALSE(file->CheckPassword());
  }

  Under.Dialogs.Messages.clear();
  Under.Dialogs.Answers = {mrFirstButton};
  // The existing password now has to be the one just set. The algorithm is still Square, but an
  // empty new password wins over it and the file is decrypted.
  Under.Dialogs.ChangeAnswer = TPasswordChange{u"s3cret", u"", u"", u"Square"};
  Under.Dm.actSetDatabasePasswordExecute();
  EXPECT_EQ(Under.Dialogs.ChangeCurrentPasswords.back(), u"s3cret");
  EXPECT_EQ(Under.Dialogs.MessageTexts(), std::vector<WideString>{u"Database options have been set successfully."});
  ExpectReopened();
  EXPECT_FALSE(Other("Plain", File)->IsDatabaseEncrypted());
}

TEST_F(MaintenanceTest, AFailedPasswordChangeReopensWithTheOldSettings) {
  struct TCase {
    const char* Name;
    TStep Failing;
    std::vector<WideString> Messages;
  };
  // The same exception ends differently by step. From ReplaceFile it reaches the data module,
  // which reports it and then the failed change: two messages. From CopyTable it comes back as a
  // failed result, so only the second message appears.
  const std::vector<TCase> cases = {
      {"the engine raises",
       TStep::ReplaceFile,
       {u"Error occurred while Encrypting the database file.", u"Error occurred on changing the password."}},
      {"the engine reports failure", TStep::CopyTable, {u"Error occurred on changing the password."}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Under.Dialogs.Messages.clear();
    Under.Dialogs.Answers = {mrFirstButton};
    // The empty existing password is valid in the second round too, but only because the first
    // failed change left the old settings in place.
    Under.Dialogs.ChangeAnswer = TPasswordChange{u"", u"s3cret", u"s3cret", u"Blowfish"};
    const TStep failing = c.Failing;
    Engine().MaintenanceFaultHook = [failing](TStep step) {
      if (step == failing) throw Exception("injected");
    };
    Under.Dm.actSetDatabasePasswordExecute();
    Engine().MaintenanceFaultHook = nullptr;
    EXPECT_EQ(Under.Dialogs.MessageTexts(), c.Messages);
    for (const auto& message : Under.Dialogs.Messages) EXPECT_EQ(message.first, TDataModuleMessage::Error);
    EXPECT_EQ(Engine().CryptoParams().CryptoAlgorithm(), craNone);
    ExpectReopened();
    // Checked on the file and not only on the component: a failure in the middle must leave the
    // unencrypted original where it was.
    EXPECT_FALSE(Other("Unchanged", File)->IsDatabaseEncrypted());
  }
}

}  // namespace
