// Compact, repair and settings change of a database file through its
// component: the refusals, progress and abort, a failure at every step of
// the operation against the original file read back, the replacement of the
// file (mode, links, failures of the flush and the rename), the foreign keys
// added after every table, new settings, a damaged row page, and the four
// questions about a database file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DatabaseMaintenanceSupport.h"
#include "engine/components/ZDRTable.h"
#include "engine/storage/disk/DiskPageManager.h"
#include "engine/storage/table/DatabaseData.h"
#include "platform/win/Errors.h"
#include "platform/win/Files.h"

namespace {

using namespace maintenance_tests;
namespace fs = std::filesystem;

// The operations under test, by name.
enum class TKind { Compact, Repair, DeepRepair, Settings };
const char* KindName(TKind Kind) {
  switch (Kind) {
    case TKind::Compact: return "compact";
    case TKind::Repair: return "repair";
    case TKind::DeepRepair: return "deep repair";
    case TKind::Settings: return "settings change";
  }
  return "?";
}

// Perform calls the worker directly, so a failed operation mostly comes back as false with its
// reasons in Log. CompactDatabase, by contrast, turns a false result into an exception with code
// 10739, which the tests check separately.
class DatabaseMaintenanceTest : public MaintenanceTest {
protected:
  // Runs the worker as the public operation of Kind would; a settings
  // change turns the page size to the other of 4096 and 8192.
  bool Perform(TKind Kind, AnsiString& Log) {
    switch (Kind) {
      // The flags around the log are repair first and deep last. Between them go the new
      // encryption and the new options, where nullptr leaves that part as the file has it.
      case TKind::Compact: return Db->PerformDatabaseOperation(false, Log, nullptr, nullptr, false);
      case TKind::Repair: return Db->PerformDatabaseOperation(true, Log, nullptr, nullptr, false);
      case TKind::DeepRepair: return Db->PerformDatabaseOperation(true, Log, nullptr, nullptr, true);
      case TKind::Settings: {
        TZDROptionsEditor options;
        // Starting from a copy of the current options means that the page size is the one setting
        // that differs.
        options.Assign(&Db->Options());
        // Picked from the current value so that each run is a real change: a file of 4096 goes to
        // 8192, and the next run, after a reconnect, goes back to 4096. Options() keeps the old
        // size until the component connects again.
        options.SetPageSize(Db->Options().PageSize() == 8192 ? 4096 : 8192);
        return Db->PerformDatabaseOperation(false, Log, nullptr, &options, false);
      }
    }
    return false;
  }
  static bool IsRepair(TKind Kind) { return Kind == TKind::Repair || Kind == TKind::DeepRepair; }
  // DatabasePicture puts the settings on its first line, so this cuts them off from the tables. A
  // text without a line break comes back whole, since find then gives npos.
  static AnsiString FirstLine(const AnsiString& Text) { return Text.substr(0, Text.find('\n')); }
};

// ---- refusals ----------------------------------------------------------------------

TEST_F(DatabaseMaintenanceTest, RefusalsComeBeforeAnythingIsMade) {
  MakeScene();
  Ready();
  // The leftover text makes it visible below that even a refused RepairDatabase empties the
  // caller's log.
  AnsiString log = "old";
  // A connected component.
  Db->Open();
  // Ready has left the component exclusive, so it is the open connection that is refused here and
  // not the missing exclusive mode. This refusal carries no native error code, unlike the ones
  // further down.
  EXPECT_EQ(RaisedDatabaseError([&] { Db->CompactDatabase(); }),
            AnsiString("Cannot perform this operation on an open database 4"));
  EXPECT_EQ(RaisedDatabaseError([&] { Db->RepairDatabase(log, true); }),
            AnsiString("Cannot perform this operation on an open database 4"));
  EXPECT_EQ(log, "");
  EXPECT_EQ(RaisedDatabaseError([&] { Db->ChangeDatabaseSettings(&Db->Options(), nullptr); }),
            AnsiString("Cannot perform this operation on an open database 4"));
  EXPECT_TRUE(Db->Connected());
  Db->Disconnect();
  // Not exclusive.
  Db->SetExclusive(false);
  const AnsiString notExclusive =
      "Database '" + Name() + "' is not opened in exclusive mode - Native error: 10743";
  EXPECT_EQ(RaisedZDRError([&] { Db->CompactDatabase(); }, 10743), notExclusive);
  EXPECT_EQ(RaisedZDRError([&] { Db->RepairDatabase(log, false); }, 10743), notExclusive);
  // The connected case passed options without encryption; this one passes encryption without
  // options. Both forms must meet the refusals before anything else is done.
  EXPECT_EQ(RaisedZDRError([&] { Db->ChangeDatabaseSettings(nullptr, &Db->CryptoParams()); }, 10743), notExclusive);
  EXPECT_FALSE(Db->Connected());
  EXPECT_EQ(Files(), std::vector<std::string>{"db.vxm"});

  // Memory and temporary databases, with the code of each operation.
  auto memory = NewDatabase("MaintenanceMemory", "");
  // Both databases in this part are made exclusive, so that refusal 10743 cannot come first and
  // hide the one under test.
  memory->SetInMemory(true);
  memory->SetExclusive(true);
  memory->CreateDatabase();
  TZDRDatabase* temporary = DefaultSession()->OpenDatabase("TEMP_31", false, nullptr, true);
  ASSERT_NE(temporary, nullptr);
  temporary->Disconnect();
  temporary->SetExclusive(true);
  for (TZDRDatabase* db : {memory.get(), temporary}) {
    const AnsiString diskOnly = "Operation can be performed only on disk database - Native error: ";
    EXPECT_EQ(RaisedZDRError([&] { db->CompactDatabase(); }, 10740), diskOnly + "10740");
    EXPECT_EQ(RaisedZDRError([&] { db->RepairDatabase(log, false); }, 10741), diskOnly + "10741");
    TZDROptionsEditor options;
    EXPECT_EQ(RaisedZDRError([&] { db->ChangeDatabaseSettings(&options, nullptr); }, 50029), diskOnly + "50029");
  }
  // OpenDatabase handed out a raw pointer, and the test deletes the component itself.
  delete temporary;
  memory->DeleteDatabase();
  EXPECT_EQ(Files(), std::vector<std::string>{"db.vxm"});
}

// ---- what a good run does ----------------------------------------------------------

TEST_F(DatabaseMaintenanceTest, EveryOperationKeepsTablesRowsKeysAndTheFileMode) {
  MakeScene();
  Ready();
  // 0640 differs from the 0600 the new file has while it is filled, so finding 0640 at the end
  // shows that the mode was carried over from the old file.
  fs::permissions(Path(), fs::perms(0640));
  // Taken once for three operations in a row: the second and third work on the file the one before
  // them made, so a loss in any of them shows against this first picture.
  const AnsiString before = DatabasePicture();
  for (TKind kind : {TKind::Compact, TKind::Repair, TKind::DeepRepair}) {
    SCOPED_TRACE(KindName(kind));
    Reports.clear();
    RecordProgress();
    // The new file beside the database is for its owner alone while the
    // tables are copied into it.
    unsigned modeWhileCopying = 0;
    Db->MaintenanceFaultHook = [&](TStep Step) {
      // Looks at the first table copied and then no more. If the hook never got there the value
      // would stay 0 and the check for 0600 below would fail.
      if (Step == TStep::CopyTable && modeWhileCopying == 0) modeWhileCopying = ModeOf(Folder / NewFileBeside());
    };
    AnsiString log = "old";
    EXPECT_TRUE(Perform(kind, log)) << log;
    EXPECT_EQ(log, "");
    EXPECT_FALSE(Db->Connected());
    EXPECT_EQ(modeWhileCopying, 0600u);
    const TZDRDatabaseOperation op = IsRepair(kind) ? dbopRepair : dbopCompact;
    const std::string o = std::to_string(static_cast<int>(op)) + ":";
    // Four tables make steps of 100 / 4 = 25. The first 100 comes before the file is replaced and
    // the second one after it, hence six reports.
    EXPECT_EQ(Reports, (std::vector<std::string>{o + "0", o + "25", o + "50", o + "75", o + "100", o + "100"}));
    EXPECT_EQ(Files(), std::vector<std::string>{"db.vxm"});
    EXPECT_EQ(ModeOf(Path()), 0640u);
    EXPECT_EQ(DatabasePicture(), before);
  }
  // The keys hold in the new file.
  Db->SetExclusive(false);
  // There is no parent 99, so the key must refuse this row, while the next one points at parent 2
  // and is taken.
  EXPECT_FALSE(Accepts(u"CHILD", {{"ID", "90"}, {"PARENT_ID", "99"}}));
  EXPECT_TRUE(Accepts(u"CHILD", {{"ID", "91"}, {"PARENT_ID", "2"}}));
  // No CHILD row points at parent 3, so the restricting key lets it go. ORDERS row 21 does, and
  // the cascade takes it along, which leaves 20,1.
  EXPECT_TRUE(Deletes(u"PARENT", 3));
  EXPECT_EQ(Rows(u"ORDERS"), "20,1");
  // The auto-increment goes on where it was.
  EXPECT_TRUE(Accepts(u"PARENT", {{"ID", "4"}}));
  // The three first rows had the counters 0, 1 and 2. Row 4 gets 3 although row 3 is gone, so the
  // counter was copied as such and not worked out again from the rows that remain, which would
  // give 2.
  EXPECT_EQ(Rows(u"PARENT"), "1,a," + std::string(3000, 'n') + ",0; 2,b,-,1; 4,-,-,3");
}

// The 300 rows hold 57,000 bytes of text. The size is taken after the table was emptied, so the
// shrinking measured here is the work of the compact. KEEP has a row so that there is also data
// which must survive.
TEST_F(DatabaseMaintenanceTest, ACompactGivesBackTheSpaceOfDeletedRows) {
  Make(u"BULK", {{u"ID", aftInteger, 0, true}, {u"TEXT", aftVarchar, 200}}, "ID");
  std::vector<TRow> rows;
  for (int i = 0; i < 300; ++i) rows.push_back({{"ID", IntToStr(i)}, {"TEXT", std::string(190, 'x')}});
  Insert(u"BULK", rows);
  Make(u"KEEP", {{u"ID", aftInteger}}, "");
  Insert(u"KEEP", {{{"ID", "7"}}});
  TZDRTable& bulk = NewTable(u"BULK");
  bulk.EmptyTable();
  Ready();
  const AnsiString before = DatabasePicture();
  const auto sizeBefore = fs::file_size(Path());
  Db->CompactDatabase();
  // Doubling the new size asks for a file of less than half the old one, not just for a few pages
  // less.
  EXPECT_LT(fs::file_size(Path()) * 2, sizeBefore);
  EXPECT_EQ(DatabasePicture(), before);
}

TEST_F(DatabaseMaintenanceTest, ProgressOfFiveTablesAndOfNone) {
  for (const WideString name : {u"T1", u"T2", u"T3", u"T4", u"T5"}) Make(name, {{u"ID", aftInteger}}, "");
  Ready();
  RecordProgress();
  Db->CompactDatabase();
  // Five tables give steps of 20, again with a second 100 once the file is in place. The 0 before
  // the colon is the number of the compact operation.
  EXPECT_EQ(Reports, (std::vector<std::string>{"0:0", "0:20", "0:40", "0:60", "0:80", "0:100", "0:100"}));

  // A database without tables is replaced by a new empty one with its
  // settings.
  CreateFile("empty.vxm", [](TZDRDatabase& db) { db.Options().SetPageSize(2048); });
  auto empty = NewDatabase("EmptyCompact", "empty.vxm");
  empty->SetExclusive(true);
  std::vector<Double> values;
  // RecordProgress is bound to Db and expects it as the sender, so this second component needs a
  // handler of its own.
  empty->OnProgress = [&](TObject*, Double Progress, TZDRDatabaseOperation, bool&) { values.push_back(Progress); };
  empty->CompactDatabase();
  // Without tables there is no step between, and just the start and the final report are left.
  EXPECT_EQ(values, (std::vector<Double>{0, 100}));
  empty->SetExclusive(false);
  empty->Open();
  // db.vxm has pages of 4096, so 2048 shows that the size came from the old file.
  EXPECT_EQ(empty->Options().PageSize(), 2048u);
  TZDRWideStringList names(0, 10, 100);
  empty->GetWideTableNames(&names);
  EXPECT_EQ(names.Count(), 0);
  empty->Disconnect();
}

TEST_F(DatabaseMaintenanceTest, AComponentOfANamedSessionCopiesThroughThatSession) {
  MakeScene();
  Ready();
  const AnsiString before = DatabasePicture();
  // The fixture's component goes first, so that the file is used by the component of the named
  // session alone.
  Db.reset();
  auto session = std::make_unique<TZDRSession>(nullptr);
  session->SetSessionName("MaintenanceSession");
  auto db = std::make_unique<TZDRDatabase>(session.get());
  db->SetDatabaseName("InNamedSession");
  db->SetDatabaseFileName(Path());
  db->SetExclusive(true);
  AnsiString log;
  EXPECT_TRUE(db->RepairDatabase(log, false)) << log;
  EXPECT_EQ(db->Session(), session.get());
  // The database goes before the session it was built on. Afterwards Db is made anew, because
  // DatabasePicture and the other helpers read through it.
  db.reset();
  session.reset();
  Db = NewDatabase(Name());
  Db->SetExclusive(true);
  EXPECT_EQ(DatabasePicture(), before);
  EXPECT_EQ(Files(), std::vector<std::string>{"db.vxm"});
}

// ---- abort and failure at every moment -------------------------------------------------

TEST_F(DatabaseMaintenanceTest, AnAbortAtAnyReportLeavesTheOriginal) {
  MakeScene();
  Ready();
  const AnsiString before = DatabasePicture();
  for (TKind kind : {TKind::Compact, TKind::Repair, TKind::DeepRepair, TKind::Settings}) {
    // Reports 0 to 4 come before the file is replaced; the last one's
    // Abort is not heard.
    for (Integer at = 0; at <= 4; ++at) {
      SCOPED_TRACE(std::string(KindName(kind)) + ", abort at report " + std::to_string(at));
      Reports.clear();
      // The handler compares AbortAt with the index of the report just added, so Reports has to be
      // emptied before each run or the abort would come at the wrong moment or not at all.
      AbortAt = at;
      RecordProgress();
      AnsiString log;
      EXPECT_FALSE(Perform(kind, log));
      EXPECT_EQ(log, "\r\nOperation aborted");
      // Nothing is reported after the abort: with at = 2 the reports are 0, 25 and 50, which is
      // three.
      EXPECT_EQ(Reports.size(), static_cast<size_t>(at + 1));
      EXPECT_FALSE(Db->Connected());
      EXPECT_EQ(Files(), std::vector<std::string>{"db.vxm"});
      EXPECT_EQ(DatabasePicture(), before);
    }
  }
  // Compact raises with the log.
  Reports.clear();
  AbortAt = 0;
  RecordProgress();
  EXPECT_EQ(RaisedZDRError([&] { Db->CompactDatabase(); }, 10739),
            "Cannot compact database file '" + Path() +
                "', repair database is recommended. Error log: \r\nOperation aborted - Native error: 10739");
  // A table's own progress handler can stop it too.
  Db->OnProgress = nullptr;
  // This handler hears the progress inside a table and not the one of the whole operation, and
  // stops at its first report. The log may then hold more than the abort text, so it is searched
  // and not compared whole.
  Db->OnTableProgress = [](TObject*, Double, TZDRTableOperation, bool& Abort) { Abort = true; };
  AnsiString log;
  EXPECT_FALSE(Perform(TKind::Compact, log));
  EXPECT_NE(log.find("Operation aborted"), AnsiString::npos) << log;
  EXPECT_EQ(Files(), std::vector<std::string>{"db.vxm"});
  Db->OnTableProgress = nullptr;
  EXPECT_EQ(DatabasePicture(), before);
}

// Each run makes the fault hook fail one step (the n-th look it takes) and
// checks the log, the component, the folder and the file read back.
TEST_F(DatabaseMaintenanceTest, AFailureAtEveryStepLeavesTheOriginal) {
  MakeScene();
  Ready();
  for (TKind kind : {TKind::Compact, TKind::Repair, TKind::DeepRepair, TKind::Settings}) {
    // A run without failure lists the steps.
    std::vector<TStep> steps;
    // This run succeeds and really replaces the file. Its list of steps then drives the failing
    // runs, so a step added to the operation is covered once the count below is adapted.
    Db->MaintenanceFaultHook = [&](TStep Step) { steps.push_back(Step); };
    AnsiString log;
    ASSERT_TRUE(Perform(kind, log)) << log;
    // Four copied tables and two added keys make six looks, and the seven other steps come once
    // each, which gives 13.
    ASSERT_EQ(steps.size(), 13u) << KindName(kind);  // 4 tables and 2 keys
    // Failing by position and not by kind of step makes each of the four tables and both keys fail
    // in a run of its own.
    for (size_t n = 0; n < steps.size(); ++n) {
      const TStep failing = steps[n];
      SCOPED_TRACE(std::string(KindName(kind)) + " failing at " + StepName(failing) + " (" + std::to_string(n) + ")");
      // Taken anew for each run, because the run without failure may have changed the file: a
      // settings change has turned its page size.
      const AnsiString before = DatabasePicture();
      size_t seen = 0;
      Db->MaintenanceFaultHook = [&](TStep) {
        // Throws at look n and lets the later ones pass. With n = 5 the looks 0 to 4 succeed, the
        // sixth fails, and a repair can go on with the remaining tables.
        if (seen++ == n) throw Exception("injected fault");
      };
      // Log and result start with the values a failure must not leave, so the checks prove that
      // the worker set them.
      log = "old";
      bool result = true;
      if (failing == TStep::ReplaceFile) {
        // The only step that raises.
        EXPECT_THROW(Perform(kind, log), Exception);
        EXPECT_EQ(log, "");
      } else {
        result = Perform(kind, log);
        EXPECT_FALSE(result);
        EXPECT_NE(log.find("injected fault"), AnsiString::npos) << log;
      }
      EXPECT_FALSE(Db->Connected());
      // An ordinary exception in copying a table or adding a key does not stop a repair, which
      // then has something worth keeping. At the other steps, and for compact and settings change
      // at these two as well, the new file is removed.
      const bool copyKept = IsRepair(kind) && (failing == TStep::CopyTable || failing == TStep::AddForeignKey);
      if (copyKept) {
        // The repair goes on, keeps the original and leaves its copy.
        const std::string copy = NewFileBeside();
        // Without a name the paths built below would not point at a copy, and one of them is
        // passed to fs::remove, so the test has to stop here.
        ASSERT_FALSE(copy.empty());
        EXPECT_EQ(Files().size(), 2u);
        EXPECT_NE(log.find("Database file '" + Path() + "' is kept as it was"), AnsiString::npos) << log;
        EXPECT_NE(log.find("The repaired database is in file '" + Folder / copy + "'"), AnsiString::npos) << log;
        auto opened = NewDatabase("KeptCopy", copy);
        opened->Open();
        TZDRWideStringList names(0, 10, 100);
        opened->GetWideTableNames(&names);
        // The table whose copy failed is missing, which leaves three of four. A failed key costs
        // no table.
        EXPECT_EQ(names.Count(), failing == TStep::CopyTable ? 3 : 4);
        opened->Disconnect();
        opened.reset();
        // The copy has to go before the next run, as NewFileBeside expects one new file at most
        // and other runs expect db.vxm alone. The component that had it open is destroyed first.
        fs::remove(Folder / copy);
      } else {
        EXPECT_EQ(Files(), std::vector<std::string>{"db.vxm"});
      }
      if (failing == TStep::OpenDatabase) {
        EXPECT_EQ(log, "Cannot open database file '" + Path() + "' due to error: injected fault");
      }
      if (failing == TStep::ReadTableNames) {
        EXPECT_EQ(log, "Cannot get table names list from database file " + Path() +
                           " due to error: 'injected fault'");
      }
      if (failing == TStep::CopyTable && !IsRepair(kind)) {
        // The ending is 21 characters long: two line breaks of two characters each and the 17 of
        // the words. Before it stands the entry of the table that failed.
        EXPECT_EQ(log.substr(log.size() - 21), "\r\n\r\nOperation aborted") << log;
      }
      if (failing == TStep::AddForeignKey) {
        // Position 0 means that the log begins with this entry, so the earlier text was cleared
        // and nothing was written ahead of it.
        EXPECT_EQ(log.find("Cannot add foreign key '"), 0u) << log;
      }
      EXPECT_EQ(DatabasePicture(), before);
    }
    // The hook refers to locals of the loops and must not be called once they are gone.
    Db->MaintenanceFaultHook = nullptr;
  }
}

// An int is not derived from Exception, so it gets no log entry and reaches the caller as it is.
// Even a repair failing in CopyTable then leaves no copy behind, where an ordinary exception would
// have made it go on and keep one.
TEST_F(DatabaseMaintenanceTest, AnExceptionOfAnotherKindPassesAfterTheCleanUp) {
  MakeScene();
  Ready();
  const AnsiString before = DatabasePicture();
  for (TStep failing : {TStep::CreateNewDatabase, TStep::CopyTable, TStep::CloseDatabase}) {
    SCOPED_TRACE(StepName(failing));
    Db->MaintenanceFaultHook = [&](TStep Step) {
      if (Step == failing) throw 42;
    };
    AnsiString log;
    EXPECT_THROW(Db->RepairDatabase(log, false), int);
    EXPECT_FALSE(Db->Connected());
    EXPECT_EQ(Files(), std::vector<std::string>{"db.vxm"});
    EXPECT_EQ(DatabasePicture(), before);
  }
  // While adding keys it is an entry with an empty reason.
  Db->MaintenanceFaultHook = [](TStep Step) {
    // Thrown at each key. Here an int is caught and the work goes on with the next key, so both
    // keys are listed, but an int has no message to put after the colon.
    if (Step == TStep::AddForeignKey) throw 42;
  };
  AnsiString log;
  EXPECT_FALSE(Db->PerformDatabaseOperation(false, log, nullptr, nullptr, false));
  EXPECT_EQ(log,
            "Cannot add foreign key 'FK_CHILD_PARENT' to table 'CHILD' due to error: \r\n\r\n"
            "Cannot add foreign key 'FK_ORDERS_PARENT' to table 'ORDERS' due to error: \r\n\r\n");
  EXPECT_EQ(Files(), std::vector<std::string>{"db.vxm"});
  EXPECT_EQ(DatabasePicture(), before);
}

// ---- the foreign keys ----------------------------------------------------------------

TEST_F(DatabaseMaintenanceTest, AForeignKeyThatCannotBeAddedAgainFailsTheOperation) {
  MakeScene();
  Ready();
  const AnsiString before = DatabasePicture();
  const AnsiString refused = "key refused";
  Db->MaintenanceFaultHook = [&](TStep Step) {
    // Refuses both keys. The first refusal does not end the adding, not even in a compact, so the
    // log has two entries and no abort text.
    if (Step == TStep::AddForeignKey) throw EZDRException(30000, refused);
  };
  const AnsiString entry = "Cannot add foreign key 'FK_CHILD_PARENT' to table 'CHILD' due to error: \r\n" + refused +
                           " - Native error: 30000\r\nCannot add foreign key 'FK_ORDERS_PARENT' to table 'ORDERS' "
                           "due to error: \r\n" +
                           refused + " - Native error: 30000\r\n";
  // A compact reports the failure by raising, with the whole log inside its own message. The
  // settings change below gives false instead.
  EXPECT_EQ(RaisedZDRError([&] { Db->CompactDatabase(); }, 10739),
            "Cannot compact database file '" + Path() + "', repair database is recommended. Error log: " + entry +
                " - Native error: 10739");
  TZDROptionsEditor options;
  options.Assign(&Db->Options());
  options.SetPageSize(8192);
  EXPECT_FALSE(Db->ChangeDatabaseSettings(&options, nullptr));
  EXPECT_EQ(Files(), std::vector<std::string>{"db.vxm"});
  EXPECT_EQ(DatabasePicture(), before);
  // A repair keeps the original too, and its copy has every table without
  // the keys.
  AnsiString log;
  EXPECT_FALSE(Db->RepairDatabase(log, false));
  // Just the beginning is compared, since a repair adds after the key entries that the original is
  // kept and where its copy is.
  EXPECT_EQ(log.substr(0, entry.size()), entry);
  const std::string copy = NewFileBeside();
  ASSERT_FALSE(copy.empty());
  EXPECT_EQ(DatabasePicture(), before);
  auto opened = NewDatabase("WithoutKeys", copy);
  Db->MaintenanceFaultHook = nullptr;
  TZDRTable child(nullptr);
  child.SetDatabaseName("WithoutKeys");
  child.SetTableName(u"CHILD");
  child.Open();
  EXPECT_EQ(child.ForeignKeyDefs().GetCount(), 0);
  EXPECT_EQ(child.RecordCount(), 2);
  child.Close();
  opened->Disconnect();
}

// ---- settings ------------------------------------------------------------------------

TEST_F(DatabaseMaintenanceTest, NewSettingsReadBackAfterReconnecting) {
  MakeScene();
  Ready();
  const AnsiString before = DatabasePicture();
  // Drops the settings line, which these changes are meant to alter, and keeps the tables, which
  // must stay the same through each of them.
  auto rows = [&] {
    AnsiString picture = DatabasePicture();
    return picture.substr(picture.find('\n'));
  };
  const AnsiString beforeRows = before.substr(before.find('\n'));

  TZDROptionsEditor options;
  options.Assign(&Db->Options());
  options.SetPageSize(8192);
  options.SetMaxSessionCount(33);
  Reports.clear();
  RecordProgress();
  EXPECT_TRUE(Db->ChangeDatabaseSettings(&options, nullptr));
  // 3 is the number of the settings change among the operations; a compact reports as 0.
  EXPECT_EQ(Reports.front(), "3:0");
  EXPECT_EQ(Db->Options().PageSize(), 4096u);  // until the next connection
  // 40 characters reach up to the slash after the algorithm, so the encryption mode is left out of
  // the comparison. DatabasePicture has reconnected, and the new values come from the file.
  EXPECT_EQ(FirstLine(DatabasePicture()).substr(0, 40), "page 8192 extent 8 sessions 33 crypto 0/");
  EXPECT_EQ(rows(), beforeRows);

  // Encryption with a password: the file answers the questions by it.
  TZDRCryptoParamsEditor crypto;
  crypto.SetCryptoAlgorithm(craTwofish_128);
  crypto.SetCryptoMode(acmCBC);
  crypto.SetPassword("new secret");
  EXPECT_TRUE(Db->ChangeDatabaseSettings(nullptr, &crypto));
  const AnsiString twofish =
      "page 8192 extent 8 sessions 33 crypto " + IntToStr(craTwofish_128) + "/" + IntToStr(acmCBC);
  EXPECT_TRUE(Db->IsDatabaseEncrypted());
  EXPECT_TRUE(Db->IsPasswordNeeded());
  // The change gives the password to the file and not to the component that asked for it. Until it
  // is set in CryptoParams, this component cannot open its own file, and DatabasePicture would
  // fail too.
  EXPECT_FALSE(Db->CheckPassword());
  Db->CryptoParams().SetPassword("new secret");
  EXPECT_TRUE(Db->CheckPassword());
  EXPECT_EQ(FirstLine(DatabasePicture()), twofish);
  EXPECT_EQ(rows(), beforeRows);
  EXPECT_EQ(Files(), std::vector<std::string>{"db.vxm"});

  // A component that knows only the password compacts it with the file's
  // own settings: the encryption and the page size stay.
  auto fresh = NewDatabase("KnowsThePassword");
  fresh->CryptoParams().SetPassword("new secret");
  fresh->SetExclusive(true);
  // The component must know of no encryption before the compact. If the compact took its settings
  // from the component, the file would come out unencrypted and the picture below would differ.
  ASSERT_EQ(fresh->CryptoParams().CryptoAlgorithm(), craNone);
  fresh->CompactDatabase();
  // Gone before Db opens the file for the picture.
  fresh.reset();
  EXPECT_EQ(FirstLine(DatabasePicture()), twofish);

  // A mode that enciphers whole blocks only is refused; nothing changes.
  TZDRCryptoParamsEditor ecb;
  ecb.SetCryptoAlgorithm(craBlowfish);
  ecb.SetCryptoMode(acmECB);
  AnsiString log;
  EXPECT_FALSE(Db->PerformDatabaseOperation(false, log, &ecb, nullptr, false));
  // 29 characters reach up to the opening quote. The name of the new file follows, which the test
  // does not know in advance.
  EXPECT_EQ(log.substr(0, 29), "Cannot create database file '") << log;
  EXPECT_NE(log.find("Native error: 10721"), AnsiString::npos) << log;
  EXPECT_FALSE(Db->ChangeDatabaseSettings(nullptr, &ecb));
  EXPECT_EQ(Files(), std::vector<std::string>{"db.vxm"});
  EXPECT_TRUE(Db->IsDatabaseEncrypted());

  // craNone takes the encryption away.
  TZDRCryptoParamsEditor none;
  EXPECT_TRUE(Db->ChangeDatabaseSettings(nullptr, &none));
  EXPECT_FALSE(Db->IsDatabaseEncrypted());
  EXPECT_FALSE(Db->IsPasswordNeeded());
  // The component still has its password set. A file without encryption opens all the same.
  EXPECT_EQ(rows(), beforeRows);
}

// ---- the replacement of the file ---------------------------------------------------------

TEST_F(DatabaseMaintenanceTest, AFileThatCannotBePutInPlaceRaisesAndLeavesTheOriginal) {
  MakeScene();
  Ready();
  const AnsiString before = DatabasePicture();
  struct TCase {
    const char* What;
    Integer Code;
    std::function<void()> Arm;  // at the replacement, before it starts
    std::function<void()> Disarm;
  };
  THandle holder = INVALID_HANDLE_VALUE;
  // Each case is armed at the ReplaceFile step, when the copy is complete, so the steps before it
  // run undisturbed and the failure belongs to the replacement itself.
  const std::vector<TCase> cases = {
      {"a failing flush", 20194,
       [] { SetFileFaultHookForTesting([](TFileOperation Op, THandle) -> Cardinal {
              // An error code other than 0 makes the flush fail with it, and 0 lets the other file
              // operations through.
              return Op == TFileOperation::Flush ? ERROR_DISK_FULL : 0;
            }); },
       [] { SetFileFaultHookForTesting(nullptr); }},
      {"the database held open elsewhere", 20197,
       [&] { holder = CreateFileA(Path(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0); },
       [&] { CloseHandle(holder); }},
      {"a journal with changes", 20195, [&] { WriteFileContent(Path("db.vxm.journal-2"), "pending"); },
       [&] { fs::remove(Path("db.vxm.journal-2")); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    Db->MaintenanceFaultHook = [&](TStep Step) {
      if (Step == TStep::ReplaceFile) c.Arm();
    };
    try {
      Db->CompactDatabase();
      ADD_FAILURE() << "no exception";
    } catch (const EZDRException& e) {
      EXPECT_EQ(e.NativeError, c.Code) << e.Message();
    }
    // Has to come before the checks: the journal would show up in the folder, and the fault hook
    // or the open handle would still be in force when the file is read back.
    c.Disarm();
    EXPECT_FALSE(Db->Connected());
    EXPECT_EQ(Files(), std::vector<std::string>{"db.vxm"});
    EXPECT_EQ(DatabasePicture(), before);
  }
  // A folder that cannot be flushed after the rename: the new file is in
  // place, and the call says that it may not last.
  Db->MaintenanceFaultHook = [&](TStep Step) {
    if (Step == TStep::ReplaceFile)
      SetFileFaultHookForTesting([](TFileOperation Op, THandle Handle) -> Cardinal {
        // The flush of a folder reaches the hook without a real handle, which tells it from the
        // flush of the new file. That one passes, so the rename is reached.
        return Op == TFileOperation::Flush && Handle == INVALID_HANDLE_VALUE ? ERROR_DISK_FULL : 0;
      });
  };
  EXPECT_NE(RaisedZDRError([&] { Db->CompactDatabase(); }, 20198).find("was replaced"), AnsiString::npos);
  // The hook is set by a free function and not on the component, so it would go on failing flushes
  // in whatever runs next.
  SetFileFaultHookForTesting(nullptr);
  EXPECT_EQ(Files(), std::vector<std::string>{"db.vxm"});
  EXPECT_EQ(DatabasePicture(), before);
}

// The path of the component becomes a link into another folder. The new file has to replace the
// link's target; a rename onto the link itself would turn it into a plain file and leave the old
// data in the other folder.
TEST_F(DatabaseMaintenanceTest, ALinkedFileIsReplacedWhereItIs) {
  MakeScene();
  Ready();
  const AnsiString before = DatabasePicture();
  fs::create_directory(Path("real"));
  fs::rename(Path(), Path("real/db.vxm"));
  fs::create_symlink(Path("real/db.vxm"), Path());
  Db->CompactDatabase();
  EXPECT_TRUE(fs::is_symlink(Path()));
  EXPECT_EQ(FolderNames(Folder), (std::vector<std::string>{"db.vxm", "real"}));
  EXPECT_EQ(DatabasePicture(), before);
  std::vector<std::string> real;
  for (const auto& entry : fs::directory_iterator(Path("real"))) real.push_back(entry.path().filename().string());
  // The folder of the target is checked as well, since a temporary file could be left there as
  // easily as beside the link.
  EXPECT_EQ(real, std::vector<std::string>{"db.vxm"});
}

TEST_F(DatabaseMaintenanceTest, AWideFileNameIsCompactedUnderItsName) {
  MakeScene();
  Ready();
  const AnsiString before = DatabasePicture();
  // The name is written as UTF-8 bytes, as the folder lists it, and is decoded to wide characters
  // for the component.
  const std::string wideName = "D\xC3\xA4ten.vxm";
  fs::rename(Path(), Path(wideName));
  Db->SetDatabaseFileNameUnicode(UTF8Decode(Path(wideName)));
  AnsiString log;
  EXPECT_TRUE(Db->RepairDatabase(log, true)) << log;
  EXPECT_EQ(Files(), std::vector<std::string>{wideName});
  EXPECT_EQ(DatabasePicture(), before);
}

// ---- a damaged row page ------------------------------------------------------------------

class DamagedDatabaseTest : public MaintenanceTest {
protected:
  // T holds 200 rows whose long names fill item pages of their own; a page
  // in their middle gets a page type that no page has. The scene's tables
  // come after it.
  void SetUp() override {
    MaintenanceTest::SetUp();
    Make(u"T", {{u"ID", aftInteger}, {u"NAME", aftVarchar, 200}}, "");
    std::vector<TRow> rows;
    for (int i = 1; i <= Count; ++i) rows.push_back({{"ID", IntToStr(i)}, {"NAME", NameOf(i)}});
    Insert(u"T", rows);
    // The tables and the connection are closed before the bytes are read, so that the file is
    // complete on disk.
    Tables.clear();
    Db->Disconnect();
    const std::string bytes = FileContent(Path());
    std::vector<size_t> pages;
    for (size_t at = 0; at + 4096 <= bytes.size(); ++at) {
      // Pages are found by their signature and not by counting from 0, so the search goes byte by
      // byte until the first one.
      if (bytes.compare(at, 4, "ZDSP") != 0) continue;
      // The type is stored low byte first. The casts to Byte keep a value above 127 from being
      // widened as a negative number.
      const Word type = static_cast<Word>(static_cast<Byte>(bytes[at + PageHeaderPageTypeOffset]) |
                                          (static_cast<Byte>(bytes[at + PageHeaderPageTypeOffset + 1]) << 8));
      if (type == PageTypeIDTableDataSmall) pages.push_back(at);
      // Together with the loop's own step this moves on by one page: from a page at 512 to 4607
      // and then to 4608, which is 512 + 4096.
      at += 4096 - 1;
    }
    // With four pages the index 2 is hit, which leaves two pages before the damage and one after
    // it. The tests need readable rows on both sides.
    ASSERT_GE(pages.size(), 4u);
    Damaged = pages[pages.size() / 2] + PageHeaderPageTypeOffset;
    // Made after the pages were listed, so the page chosen cannot belong to one of these tables.
    MakeScene();
    Ready();
    Others = OthersPicture();
    // Read again, because the scene was added since. Writing back the earlier bytes would lose its
    // tables.
    std::string damaged = FileContent(Path());
    // Both bytes 0xEE give 0xEEEE, or 61166, the page type the error message has to name.
    damaged.replace(Damaged, 2, "\xEE\xEE");
    WriteFileContent(Path(), damaged);
  }

  // Each name is about 155 characters long, so 200 rows make some 31,000 bytes, well over four
  // pages of 4096, and still fit the column of 200.
  std::string NameOf(int Id) const { return "row" + std::to_string(Id) + std::string(150, '.'); }
  // Finding the two bytes where they were written means that the original file is still in place.
  bool StillDamaged() { return FileContent(Path()).substr(Damaged, 2) == "\xEE\xEE"; }
  // DatabasePicture would read T as well, which cannot be read once it is damaged, so the four
  // other tables are named here. It leaves the component closed and exclusive, ready for the next
  // operation.
  AnsiString OthersPicture() {
    Db->SetExclusive(false);
    AnsiString picture;
    for (const char16_t* name : {u"CHILD", u"EMPTY", u"ORDERS", u"PARENT"}) picture += Picture(name) + "\n";
    Tables.clear();
    Db->Disconnect();
    Db->SetExclusive(true);
    return picture;
  }

  static constexpr int Count = 200;
  size_t Damaged = 0;
  AnsiString Others;
};

TEST_F(DamagedDatabaseTest, TheDeepRepairKeepsEveryRowThePassesCanRead) {
  AnsiString log;
  // False although the repaired file is put in place: the result tells that the log has entries,
  // here for lost rows, and not that nothing was done.
  EXPECT_FALSE(Db->RepairDatabase(log, true));
  const std::string forward = "Error during table repairing. Cannot get records from first, table: T\r\n";
  const std::string backward = "Error during table repairing. Cannot get records from last, table: T\r\n";
  ASSERT_EQ(log.substr(0, forward.size()), forward) << log;
  // Takes the text between the first heading and the next line break. The same text must stand
  // under the second heading, as both passes run into the same page.
  const std::string damage = log.substr(forward.size(), log.find("\r\n", forward.size()) - forward.size());
  // The 62 characters end before the page number, which depends on the layout of the file.
  EXPECT_EQ(damage.substr(0, 62), "Error - invalid page type = 61166, table name = 'T', pageNo = ") << damage;
  EXPECT_EQ(log, forward + damage + "\r\n" + backward + damage + "\r\n");
  // The repaired file is in place; it has the other tables as they were and
  // of T the rows before the damaged page and after it, each once.
  EXPECT_EQ(Files(), std::vector<std::string>{"db.vxm"});
  EXPECT_FALSE(StillDamaged());
  EXPECT_EQ(OthersPicture(), Others);
  Db->SetExclusive(false);
  TZDRTable& t = NewTable(u"T");
  t.Open();
  std::vector<int> ids;
  for (t.First(); !t.Eof(); t.Next()) {
    ids.push_back(t.FieldByName("ID")->AsInteger());
    EXPECT_EQ(t.FieldByName("NAME")->AsString(), NameOf(ids.back()));
  }
  t.Close();
  // The second pass reads from the end, so the order of the rows in the new file is left open.
  // Sorting also brings double rows side by side for the check that follows.
  std::sort(ids.begin(), ids.end());
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
  EXPECT_EQ(ids.front(), 1);
  // The forward pass stops at the damage, so the last row can have come from the backward pass
  // alone, just as row 1 comes from the forward one.
  EXPECT_EQ(ids.back(), Count);
  EXPECT_LT(ids.size(), static_cast<size_t>(Count));
  // What is missing is one run: the rows of the damaged page.
  size_t gaps = 0;
  // Counts the places where the next number is not one higher: 1, 2, 5, 6 has one. Rows lost in
  // two places would give 2.
  for (size_t i = 1; i < ids.size(); ++i) gaps += ids[i] != ids[i - 1] + 1 ? 1 : 0;
  EXPECT_EQ(gaps, 1u);
}

TEST_F(DamagedDatabaseTest, APlainRepairThatCannotCarryTheTableKeepsTheOriginal) {
  AnsiString log;
  EXPECT_FALSE(Db->RepairDatabase(log, false));
  // Unlike the deep repair, the plain one gives up T as a whole, and therefore keeps the original
  // and leaves its copy beside it.
  EXPECT_EQ(log.substr(0, 27), "Error - repair table 'T' fa") << log;
  const std::string copy = NewFileBeside();
  ASSERT_FALSE(copy.empty());
  EXPECT_NE(log.find("The repaired database is in file '" + Folder / copy + "'"), AnsiString::npos) << log;
  EXPECT_TRUE(StillDamaged());
  EXPECT_EQ(OthersPicture(), Others);
  // The copy has every other table with its keys.
  auto opened = NewDatabase("RepairedCopy", copy);
  opened->Open();
  TZDRWideStringList names(0, 10, 100);
  opened->GetWideTableNames(&names);
  // The four tables of the scene; T is not among them.
  EXPECT_EQ(names.Count(), 4);
  EXPECT_FALSE(opened->TableExists(u"T"));
  TZDRTable child(nullptr);
  child.SetDatabaseName("RepairedCopy");
  child.SetTableName(u"ORDERS");
  child.Open();
  EXPECT_EQ(child.ForeignKeyDefs().GetCount(), 1);
  child.Close();
  opened->Disconnect();
}

// A compact does not go on after a table it cannot copy: the log ends with the abort, and no copy
// is left beside the original.
TEST_F(DamagedDatabaseTest, ACompactStopsAtTheDamagedTable) {
  const AnsiString message = RaisedZDRError([&] { Db->CompactDatabase(); }, 10739);
  EXPECT_NE(message.find("Error - repair table 'T' failed."), AnsiString::npos) << message;
  EXPECT_NE(message.find("\r\nOperation aborted - Native error: 10739"), AnsiString::npos) << message;
  EXPECT_EQ(Files(), std::vector<std::string>{"db.vxm"});
  EXPECT_TRUE(StillDamaged());
  EXPECT_EQ(OthersPicture(), Others);
}

// ---- questions about a database file -------------------------------------------------------

// Stands in an engine that cannot make a session.
class TSessionlessDatabase : public TZDRDatabase {
public:
  using TZDRDatabase::TZDRDatabase;
  // While set, making an engine session raises. Cleared, the same object works like its base
  // class, which the last test uses to ask again.
  bool Fail = true;

protected:
  std::unique_ptr<TZDRLocalSession> NewEngineSession() const override {
    // This error does not reach the caller as it is: the questions report instead that the
    // database cannot be created.
    if (Fail) throw EZDRException(30001, "no session");
    return TZDRDatabase::NewEngineSession();
  }
};

using DatabaseFileQuestionsTest = ComponentsTest;

TEST_F(DatabaseFileQuestionsTest, AMissingFileIsAnErrorExceptForItsValidity) {
  auto db = NewDatabase("Missing", "missing.vxm");
  const AnsiString missing = "Database file '" + Path("missing.vxm") + "' does not exists - Native error: ";
  EXPECT_EQ(RaisedZDRError([&] { db->IsDatabaseEncrypted(); }, 10735), missing + "10735");
  EXPECT_EQ(RaisedZDRError([&] { db->IsPasswordNeeded(); }, 10736), missing + "10736");
  EXPECT_EQ(RaisedZDRError([&] { db->CheckPassword(); }, 10737), missing + "10737");
  EXPECT_FALSE(db->IsValidDatabaseFile());
  // Asking about a missing file must not create it.
  EXPECT_EQ(FolderNames(Folder), std::vector<std::string>{});
}

TEST_F(DatabaseFileQuestionsTest, TheAnswersOfFilesOfEveryKind) {
  CreateFile("plain.vxm");
  CreateFile("secret.vxm", [](TZDRDatabase& db) {
    db.CryptoParams().SetCryptoAlgorithm(craRijndael_256);
    db.CryptoParams().SetCryptoMode(acmCFB);
    db.CryptoParams().SetPassword("right");
  });
  WriteFileContent(Path("foreign.vxm"), std::string(5000, 'x'));
  // A database behind a foreign prefix is found by its signature.
  WriteFileContent(Path("appended.vxm"), std::string(777, 'p') + FileContent(Path("plain.vxm")));

  struct TCase {
    std::string File;
    AnsiString Password;
    bool Encrypted, Needed, Opens, Valid;
  };
  // Two rows matter most: a password given for a plain file does no harm, and a wrong one for an
  // encrypted file makes CheckPassword false while the file still counts as valid. A foreign file
  // answers false four times and raises nothing.
  const std::vector<TCase> rows = {
      {"plain.vxm", "", false, false, true, true},        {"plain.vxm", "anything", false, false, true, true},
      {"secret.vxm", "right", true, true, true, true},    {"secret.vxm", "wrong", true, true, false, true},
      {"foreign.vxm", "", false, false, false, false},    {"appended.vxm", "", false, false, true, true},
  };
  for (const TCase& row : rows) {
    SCOPED_TRACE(row.File + " with '" + row.Password + "'");
    auto db = NewDatabase("Asking", row.File);
    db->CryptoParams().SetPassword(row.Password);
    EXPECT_EQ(db->IsDatabaseEncrypted(), row.Encrypted);
    EXPECT_EQ(db->IsPasswordNeeded(), row.Needed);
    EXPECT_EQ(db->CheckPassword(), row.Opens);
    EXPECT_EQ(db->IsValidDatabaseFile(), row.Valid);
    EXPECT_FALSE(db->Connected());
    // The questions leave no database data open.
    TZDROpenDatabaseListLock guard;
    // The list of open data may be searched just while the guard holds its lock. Data left open
    // would keep the file in use after the question was answered.
    EXPECT_EQ(FindOpenDatabaseData(false, false, Path(row.File), u""), nullptr);
  }
  // A connected component asks its own engine session.
  auto open = NewDatabase("AskingOpen", "secret.vxm");
  open->CryptoParams().SetPassword("right");
  open->Open();
  EXPECT_TRUE(open->IsDatabaseEncrypted());
  EXPECT_TRUE(open->IsValidDatabaseFile());
  EXPECT_TRUE(open->CheckPassword());
  open->CryptoParams().SetPassword("wrong");
  // The check takes the password that CryptoParams has now and not the one the connection was
  // opened with. A false answer leaves the connection alone.
  EXPECT_FALSE(open->CheckPassword());
  EXPECT_TRUE(open->Connected());
  open->Disconnect();
}

TEST_F(DatabaseFileQuestionsTest, WithoutAnEngineSessionTheQuestionsCannotBeAsked) {
  CreateFile();
  // The file is open here, so that it exists without a session's look.
  auto holder = NewDatabase("HoldsTheFile");
  holder->Open();
  TSessionlessDatabase db(nullptr);
  db.SetName("Sessionless");
  db.SetDatabaseName("Sessionless");
  db.SetDatabaseFileName(Path());
  // The part before the colon is the name given to the component by SetName.
  const AnsiString cannot = "Sessionless: Cannot create database";
  EXPECT_EQ(RaisedDatabaseError([&] { db.IsDatabaseEncrypted(); }), cannot);
  EXPECT_EQ(RaisedDatabaseError([&] { db.IsPasswordNeeded(); }), cannot);
  EXPECT_EQ(RaisedDatabaseError([&] { db.CheckPassword(); }), cannot);
  EXPECT_EQ(RaisedDatabaseError([&] { db.IsValidDatabaseFile(); }), cannot);
  // The session lock was let go each time: another thread takes it.
  bool taken = false;
  // A second thread is needed, because a lock that its owner may take again would tell nothing on
  // this one. Were the lock still held, join would not return.
  std::thread other([&] {
    db.Session()->LockSession();
    taken = true;
    db.Session()->UnlockSession();
  });
  other.join();
  // Read after join, so the two threads do not touch the flag at the same time.
  EXPECT_TRUE(taken);
  db.Fail = false;
  // The same component answers now, so the failed attempts have left nothing in it that stands in
  // the way.
  EXPECT_FALSE(db.IsDatabaseEncrypted());
  EXPECT_TRUE(db.IsValidDatabaseFile());
  holder->Disconnect();
}

}  // namespace
