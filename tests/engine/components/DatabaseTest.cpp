// The database component: names, connection and reference count, shared
// engine sessions, options read back from a file, the table list, the
// transactions, the events and the error texts.
#include "engine/components/Database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "ComponentsTestSupport.h"
#include "engine/storage/table/DatabaseData.h"
#include "engine/values/ZDRVariant.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Strings.h"

namespace {

using DatabaseTest = ComponentsTest;

TEST_F(DatabaseTest, ANewComponentHasAUniqueDefaultNameAndTheDefaults) {
  std::set<AnsiString> names;
  // The components stay alive in this vector, so the fifty names have to differ while they exist
  // side by side.
  std::vector<std::unique_ptr<TZDRDatabase>> dbs;
  for (int i = 0; i < 50; ++i) {
    dbs.push_back(std::make_unique<TZDRDatabase>(nullptr));
    const AnsiString& name = dbs.back()->DatabaseName();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(name.rfind("ZodederadDB_", 0), 0u) << name;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 50u);
  TZDRDatabase& db = *dbs.front();
  EXPECT_EQ(db.FormatVersion(), 5.5);
  EXPECT_FALSE(db.Connected());
  EXPECT_TRUE(db.KeepConnection());
  EXPECT_FALSE(db.Exclusive());
  EXPECT_FALSE(db.InMemory());
  EXPECT_FALSE(db.ReadOnly());
  EXPECT_FALSE(db.HandleShared());
  EXPECT_FALSE(db.Temporary());
  EXPECT_EQ(db.RefCount(), 0);
  EXPECT_TRUE(db.DatabaseFileName().empty());
  EXPECT_TRUE(db.DatabaseFileNameUnicode().empty());
  // Without a session name the component belongs to the default session.
  EXPECT_EQ(db.Session(), DefaultSession());
  EXPECT_EQ(db.Options().PageSize(), 4096u);
  EXPECT_EQ(db.LockParams().RetryCount(), 1000);
  EXPECT_EQ(db.CryptoParams().Password(), EngineDefaultPassword());
  EXPECT_EQ(db.CryptoParams().CryptoAlgorithm(), craNone);
}

TEST_F(DatabaseTest, OpenCountsAndDisconnectClosesTheDatasets) {
  CreateFile();
  auto db = NewDatabase("Counted");
  std::vector<std::string> events;
  db->BeforeConnect = [&](TObject*) { events.push_back("BeforeConnect"); };
  db->AfterConnect = [&](TObject*) { events.push_back("AfterConnect"); };
  db->BeforeDisconnect = [&](TObject*) { events.push_back("BeforeDisconnect"); };
  db->AfterDisconnect = [&](TObject*) { events.push_back("AfterDisconnect"); };
  // SetConnected(true) and Open both take a reference, but only the first call connects. That
  // gives a count of 2 and one pair of connect events.
  db->SetConnected(true);
  db->Open();
  EXPECT_TRUE(db->Connected());
  EXPECT_EQ(db->RefCount(), 2);
  EXPECT_GT(db->FormatVersion(), 5.0);

  // The datasets find the component by its database name. Opening one takes a further reference,
  // so the count goes from 2 to 4.
  TBoundDataSet first("Counted"), second("Counted");
  first.Open();
  second.Open();
  EXPECT_EQ(db->RefCount(), 4);
  EXPECT_EQ(db->GetDataSetCount(), 2);
  EXPECT_EQ(db->GetDataSet(1), &second);
  // Indexes start at 0, so with two datasets 2 is the first one out of range.
  EXPECT_THROW(db->GetDataSet(2), EListError);
  // Disconnect does not give back a single reference: it closes the datasets and takes the count
  // from 4 straight to 0.
  db->Disconnect();
  EXPECT_FALSE(first.Active());
  EXPECT_FALSE(second.Active());
  EXPECT_EQ(db->GetDataSetCount(), 0);
  EXPECT_EQ(db->RefCount(), 0);
  EXPECT_FALSE(db->Connected());
  EXPECT_EQ(events,
            (std::vector<std::string>{"BeforeConnect", "AfterConnect", "BeforeDisconnect", "AfterDisconnect"}));
  // Disconnecting a closed component fires no events, so the list stays at four entries.
  db->Disconnect();
  EXPECT_EQ(events.size(), 4u);
}

TEST_F(DatabaseTest, AFailedOpenLeavesTheComponentAsItWas) {
  auto db = NewDatabase("Unopenable", "missing.vxm");
  bool after = false;
  db->AfterConnect = [&](TObject*) { after = true; };
  // The open fails on the missing file. The reference it would have taken must not remain, or
  // later closes would leave the count above zero.
  EXPECT_THROW(db->Open(), EZDRException);
  EXPECT_FALSE(db->Connected());
  EXPECT_EQ(db->RefCount(), 0);
  EXPECT_FALSE(after);
}

TEST_F(DatabaseTest, ConnectingShowsTheOptionsAndEncryptionOfTheFile) {
  CreateFile("custom.vxm", [](TZDRDatabase& db) {
    db.Options().SetPageSize(8192);
    db.Options().SetExtentPageCount(4);
    db.Options().SetMaxSessionCount(50);
    db.CryptoParams().SetCryptoAlgorithm(craRijndael_128);
    db.CryptoParams().SetCryptoMode(acmCBC);
    db.CryptoParams().SetPassword("file password");
  });
  auto db = NewDatabase("Custom", "custom.vxm");
  // The retry count belongs to the component and not to the file: 33 survives the connection,
  // while the other three options are replaced by the stored ones.
  db->Options().SetRandomSearchRetryCount(33);
  // The password has to be in place before connecting. The algorithm and mode do not, because they
  // are read from the file.
  db->CryptoParams().SetPassword("file password");
  EXPECT_EQ(db->Options().PageSize(), 4096u);
  db->SetConnected(true);
  EXPECT_EQ(db->Options().PageSize(), 8192u);
  EXPECT_EQ(db->Options().ExtentPageCount(), 4);
  EXPECT_EQ(db->Options().MaxSessionCount(), 50u);
  EXPECT_EQ(db->Options().RandomSearchRetryCount(), 33u);
  EXPECT_EQ(db->CryptoParams().CryptoAlgorithm(), craRijndael_128);
  EXPECT_EQ(db->CryptoParams().CryptoMode(), acmCBC);
  db->Disconnect();

  // The wrong password does not open it.
  auto wrong = NewDatabase("Wrong", "custom.vxm");
  wrong->CryptoParams().SetPassword("guess");
  EXPECT_THROW(wrong->SetConnected(true), EZDRException);
  EXPECT_FALSE(wrong->Connected());
}

TEST_F(DatabaseTest, AReadOnlyFileIsOpenedReadOnly) {
  CreateFile();
  namespace fs = std::filesystem;
  // Without an option argument this call replaces the whole permission set, which removes the
  // write bits.
  fs::permissions(Path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  auto db = NewDatabase("ReadOnly");
  db->SetConnected(true);
  // Nothing set ReadOnly on the component; the flag follows from how the file could be opened.
  EXPECT_TRUE(db->ReadOnly());
  db->Disconnect();
  // Adds the owner's write bit and keeps the read bits. Some platforms refuse to delete a
  // write-protected file, which would get in the way of cleaning up.
  fs::permissions(Path(), fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(DatabaseTest, ComponentsWithHandleSharedShareOneEngineSession) {
  CreateFile();
  auto owner = NewDatabase("Shared");
  owner->SetHandleShared(true);
  owner->Open();
  auto borrower = std::make_unique<TZDRDatabase>(nullptr);
  // The flag has to come before the name: taking the name of an open component is refused unless
  // both sides share their handle.
  borrower->SetHandleShared(true);
  borrower->SetDatabaseName("Shared");
  borrower->Open();
  EXPECT_TRUE(borrower->HandleBorrowed());
  EXPECT_FALSE(owner->HandleBorrowed());
  EXPECT_EQ(borrower->EngineSession(), owner->EngineSession());
  // A borrower keeps its own count; opening it does not add to the owner's references.
  EXPECT_EQ(borrower->RefCount(), 1);

  // Disconnecting the borrower leaves the owner connected and working.
  borrower->Disconnect();
  EXPECT_FALSE(borrower->HandleBorrowed());
  EXPECT_TRUE(owner->Connected());
  // A transaction that starts and rolls back shows that the engine session outlived its borrower.
  owner->StartTransaction();
  owner->Rollback();

  // Disconnecting the owner disconnects its borrowers first.
  borrower->Open();
  TBoundDataSet dataSet("Shared");
  dataSet.Open();
  // Two open components now carry the same name, and the dataset attaches to the owner, not to the
  // borrower.
  EXPECT_EQ(dataSet.Database, owner.get());
  owner->Disconnect();
  EXPECT_FALSE(borrower->Connected());
  // The borrowed session pointer must be cleared along with the connection, since the owner's
  // session is going away.
  EXPECT_EQ(borrower->EngineSession(), nullptr);
  EXPECT_EQ(borrower->RefCount(), 0);
  EXPECT_FALSE(dataSet.Active());
}

// A handler that refuses the disconnection keeps the component connected,
// but not past its end: freeing it closes its datasets, detaches the
// components that borrow its engine session and lets the file go.
TEST_F(DatabaseTest, AComponentFreedWhileItsHandlersRaiseLetsItsFileGo) {
  CreateFile();
  const auto refuse = [](TObject*) { throw Exception("refused"); };
  auto owner = NewDatabase("Refusing");
  owner->SetHandleShared(true);
  owner->Open();
  // The refusing handlers are attached after opening, so that connecting is undisturbed and just
  // the way down is blocked.
  owner->BeforeDisconnect = refuse;
  auto borrower = std::make_unique<TZDRDatabase>(nullptr);
  borrower->SetHandleShared(true);
  borrower->SetDatabaseName("Refusing");
  borrower->Open();
  borrower->BeforeDisconnect = refuse;
  TBoundDataSet dataSet("Refusing");
  dataSet.Open();
  ASSERT_EQ(dataSet.Database, owner.get());
  // BeforeDisconnect runs ahead of any closing, so its exception leaves the connection and the
  // open dataset untouched.
  EXPECT_THROW(owner->Disconnect(), Exception);
  EXPECT_TRUE(owner->Connected());
  EXPECT_TRUE(dataSet.Active());

  // The destructor meets both refusing handlers. It has to carry on past them, because an
  // exception leaving a destructor normally ends the program.
  owner.reset();
  EXPECT_FALSE(dataSet.Active());
  // The dataset outlives its database here, so a pointer left in place would refer to freed
  // memory.
  EXPECT_EQ(dataSet.Database, nullptr);
  EXPECT_FALSE(borrower->Connected());
  EXPECT_FALSE(borrower->HandleBorrowed());
  EXPECT_EQ(borrower->RefCount(), 0);

  // An exclusive open tolerates no other holder, so its success shows that the freed component let
  // go of the file.
  auto after = NewDatabase("RefusingAfter");
  after->SetExclusive(true);
  after->Open();
  EXPECT_TRUE(after->Connected());
}

TEST_F(DatabaseTest, ANameHeldOpenByAnotherComponentIsRefused) {
  CreateFile();
  auto first = NewDatabase("Held");
  first->Open();
  auto second = NewDatabase("Second");
  second->SetName("SecondDb");
  // Names are compared without regard to case, so HELD collides with the open Held.
  const AnsiString message = RaisedDatabaseError([&] { second->SetDatabaseName("HELD"); });
  // Pointers are printed in upper-case hex at full width: 8 bytes give 16 digits.
  const std::string pointer = "[0-9A-F]{" + std::to_string(sizeof(void*) * 2) + "}";
  // The details mix both sides: RefCount = 1 comes from the open holder, as the second component
  // was never opened, while Name shows the spelling just asked for. regex_match covers the whole
  // text, so this message carries no component name in front.
  EXPECT_TRUE(std::regex_match(message, std::regex("Cannot perform this operation on an open database 3\r\n"
                                                   "Temporary = False\r\n"
                                                   "RefCount = 1\r\n"
                                                   "Name = HELD\r\n"
                                                   "Database = " +
                                                   pointer + "\r\nSelf = " + pointer)))
      << message;
  // A refused change must leave the old name in place.
  EXPECT_EQ(second->DatabaseName(), "Second");
  // With HandleShared on both sides the name may be shared.
  first->SetHandleShared(true);
  second->SetHandleShared(true);
  second->SetDatabaseName("Held");
  // A closed holder does not count.
  first->SetHandleShared(false);
  // Moving off the name first makes the next assignment a real change and not a repeat of the
  // current value.
  second->SetDatabaseName("Second");
  first->Disconnect();
  second->SetDatabaseName("Held");
  EXPECT_EQ(second->DatabaseName(), "Held");
}

TEST_F(DatabaseTest, ChangesOfAConnectedComponent) {
  CreateFile();
  CreateFile("other.vxm");
  auto db = NewDatabase("Changing");
  db->SetName("ChangingDb");
  db->Open();
  // The number at the end tells the checks apart: 4 for the session name, 2 for creating, deleting
  // and renaming, and 3 for a database name held elsewhere.
  EXPECT_EQ(RaisedDatabaseError([&] { db->SetSessionName("Elsewhere"); }),
            "ChangingDb: Cannot perform this operation on an open database 4");
  EXPECT_EQ(RaisedDatabaseError([&] { db->CreateDatabase(); }),
            "ChangingDb: Cannot perform this operation on an open database 2");
  EXPECT_EQ(RaisedDatabaseError([&] { db->DeleteDatabase(); }),
            "ChangingDb: Cannot perform this operation on an open database 2");
  EXPECT_EQ(RaisedDatabaseError([&] { db->RenameDatabaseFile(Path("x.vxm"), u""); }),
            "ChangingDb: Cannot perform this operation on an open database 2");
  // A new file name, a new database name or the in-memory flag disconnect.
  db->SetDatabaseFileName(Path("other.vxm"));
  EXPECT_FALSE(db->Connected());
  // Reopening before the next change matters, since a component that is already closed would pass
  // the check without doing anything.
  db->Open();
  db->SetDatabaseName("Renamed");
  EXPECT_FALSE(db->Connected());
  db->Open();
  db->SetDatabaseFileNameUnicode(UTF8Decode(Path()));
  EXPECT_FALSE(db->Connected());
  // The two file name properties exclude each other: setting the Unicode name empties the narrow
  // one.
  EXPECT_TRUE(db->DatabaseFileName().empty());
  db->Open();
  db->SetInMemory(true);
  EXPECT_FALSE(db->Connected());
  EXPECT_TRUE(db->InMemory());
}

TEST_F(DatabaseTest, OperationsThatNeedAConnectionOrAName) {
  auto db = NewDatabase("Disconnected");
  db->SetName("Plain");
  // Even the query InTransaction raises on a closed component; it does not answer false.
  for (auto action : std::vector<std::function<void()>>{
           [&] { db->StartTransaction(); }, [&] { db->Commit(false); }, [&] { db->Rollback(); },
           [&] { db->InTransaction(); }, [&] { db->SetTableComment(u"T", u"c"); }})
    EXPECT_EQ(RaisedDatabaseError(action), "Plain: Database is not opened");
  db->SetDatabaseName("");
  EXPECT_EQ(RaisedDatabaseError([&] { db->Open(); }), "Plain: Database name missing");
  EXPECT_EQ(RaisedDatabaseError([&] { db->CreateDatabase(); }), "Plain: Database name missing");
  // The refused open and create must not leave a reference behind.
  EXPECT_EQ(db->RefCount(), 0);
  // A null list is refused with a different error code for the narrow and the wide call.
  RaisedZDRError([&] { db->GetTableNames(nullptr); }, 11952);
  RaisedZDRError([&] { db->GetWideTableNames(nullptr); }, 10877);
}

TEST_F(DatabaseTest, TheTableListComesThroughATemporaryConnection) {
  CreateFile();
  {
    auto writer = NewDatabase("Writer");
    writer->Open();
    AddTable(*writer, u"Contacts");
    AddTable(*writer, u"Notes");
  }
  auto db = NewDatabase("Lister");
  Integer connects = 0;
  db->AfterConnect = [&](TObject*) { ++connects; };

  TStringList names;
  // This entry must be gone afterwards: GetTableNames replaces the contents of the list, so the
  // count is 2 and not 3.
  names.Add("stale");
  db->GetTableNames(&names);
  EXPECT_FALSE(db->Connected());
  ASSERT_EQ(names.Count(), 2);
  EXPECT_EQ(names[0], "Contacts");
  EXPECT_EQ(names[1], "Notes");

  TZDRWideStringList wide(0, 10, 100);
  // The wide version appends instead: one kept entry and two tables make 3, with Notes at index 2.
  wide.Add(u"kept");
  db->GetWideTableNames(&wide);
  EXPECT_FALSE(db->Connected());
  ASSERT_EQ(wide.Count(), 3);
  EXPECT_EQ(wide.Get(2), u"Notes");

  TZDRTableInfoArray infos;
  db->GetTablesInfo(true, infos);
  EXPECT_EQ(infos.size(), 2u);
  EXPECT_FALSE(db->Connected());

  // Table names are matched without regard to case, so notes finds Notes.
  EXPECT_TRUE(db->TableExists(u"notes"));
  EXPECT_FALSE(db->TableExists(u"Missing"));
  EXPECT_FALSE(db->Connected());
  // Five calls connected for themselves: the two name lists, the table info and the two
  // TableExists calls.
  EXPECT_EQ(connects, 5);
  // An empty name is answered without connecting, so the counter stays at 5.
  EXPECT_FALSE(db->TableExists(u""));
  EXPECT_EQ(connects, 5);

  // A connected component stays connected.
  db->Open();
  db->GetTableNames(&names);
  EXPECT_TRUE(db->TableExists(u"Contacts"));
  EXPECT_TRUE(db->Connected());
  // The listing calls leave no reference of their own on an open component; the 1 is from Open.
  EXPECT_EQ(db->RefCount(), 1);
  db->SetTableComment(u"Contacts", u"people");
  WideString comment;
  db->EngineSession()->GetTableComment(u"Contacts", comment);
  EXPECT_EQ(comment, u"people");

  // A database that cannot be opened has no tables, and a failed listing
  // raises.
  auto missing = NewDatabase("NoFile", "missing.vxm");
  EXPECT_FALSE(missing->TableExists(u"Contacts"));
  EXPECT_THROW(missing->GetTableNames(&names), EZDRException);
  EXPECT_FALSE(missing->Connected());
}

TEST_F(DatabaseTest, TransactionsGoToTheEngineSession) {
  CreateFile();
  auto db = NewDatabase("Transactions");
  db->Open();
  EXPECT_FALSE(db->InTransaction());
  db->StartTransaction();
  EXPECT_TRUE(db->InTransaction());
  // Transactions do not nest. The message names the database by its file path and not by the
  // component's name.
  EXPECT_EQ(RaisedZDRError([&] { db->StartTransaction(); }, 10814),
            "Transaction already started in database '" + Path() + "' - Native error: 10814");
  db->Commit(true);
  EXPECT_FALSE(db->InTransaction());
  db->StartTransaction();
  db->Rollback();
  EXPECT_FALSE(db->InTransaction());
  // A disconnection ends an open transaction.
  db->StartTransaction();
  db->Disconnect();
  db->Open();
  // The reopened component starts without a transaction; nothing carries over from the previous
  // connection.
  EXPECT_FALSE(db->InTransaction());
}

TEST_F(DatabaseTest, TheRecordAndProgressEventsReachTheirHandlers) {
  // The notification methods are called directly, so this component needs neither a file nor a
  // connection.
  auto db = NewDatabase("Events", "");
  const TZDRArrayOfTZDRVariant values;
  // Abort starts as true to show that the method resets it: without a handler it comes back false.
  bool abort = true;
  db->DoBeforeInsertRecord(nullptr, u"T", values, abort);
  EXPECT_FALSE(abort);
  std::vector<std::string> calls;
  db->BeforeInsertRecord = [&](TZDRDataSet*, const WideString& table, const TZDRArrayOfTZDRVariant& v,
                               bool& a) {
    EXPECT_FALSE(a);
    // Comparing addresses shows that the handler receives the caller's own array and not a copy.
    EXPECT_EQ(&v, &values);
    calls.push_back("BeforeInsert " + UTF8Encode(table));
    a = true;
  };
  db->BeforeUpdateRecord = [&](TZDRDataSet*, const WideString&, const TZDRArrayOfTZDRVariant&,
                               const TZDRArrayOfTZDRVariant&, bool& a) {
    calls.push_back("BeforeUpdate");
    EXPECT_FALSE(a);
  };
  db->BeforeDeleteRecord = [&](TZDRDataSet*, const WideString&, const TZDRArrayOfTZDRVariant&, bool& a) {
    calls.push_back("BeforeDelete");
    a = true;
  };
  db->BeforeExecuteSQL = [&](TZDRQuery*, bool& a) {
    calls.push_back("BeforeExecuteSQL");
    EXPECT_FALSE(a);
  };
  db->AfterInsertRecord = [&](TZDRDataSet*, const WideString&, const TZDRArrayOfTZDRVariant&) {
    calls.push_back("AfterInsert");
  };
  db->AfterUpdateRecord = [&](TZDRDataSet*, const WideString&, const TZDRArrayOfTZDRVariant&,
                              const TZDRArrayOfTZDRVariant&) { calls.push_back("AfterUpdate"); };
  db->AfterDeleteRecord = [&](TZDRDataSet*, const WideString&, const TZDRArrayOfTZDRVariant&) {
    calls.push_back("AfterDelete");
  };
  db->AfterExecuteSQL = [&](TZDRQuery*) { calls.push_back("AfterExecuteSQL"); };

  db->DoBeforeInsertRecord(nullptr, u"People", values, abort);
  EXPECT_TRUE(abort);
  // Abort is still true from the insert. The handler sees false because the flag is cleared before
  // it runs, and it leaves it so.
  db->DoBeforeUpdateRecord(nullptr, u"T", values, values, abort);
  EXPECT_FALSE(abort);
  // Cleared by hand so that the true expected next can come only from the delete handler.
  abort = false;
  db->DoBeforeDeleteRecord(nullptr, u"T", values, abort);
  EXPECT_TRUE(abort);
  db->DoBeforeExecuteSQL(nullptr, abort);
  EXPECT_FALSE(abort);
  db->DoAfterInsertRecord(nullptr, u"T", values);
  db->DoAfterUpdateRecord(nullptr, u"T", values, values);
  db->DoAfterDeleteRecord(nullptr, u"T", values);
  db->DoAfterExecuteSQL(nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"BeforeInsert People", "BeforeUpdate", "BeforeDelete",
                                             "BeforeExecuteSQL", "AfterInsert", "AfterUpdate", "AfterDelete",
                                             "AfterExecuteSQL"}));

  // Progress keeps Abort without a handler.
  abort = true;
  // Unlike the record events, DoProgress passes the incoming flag on without resetting it, so an
  // abort already requested is kept.
  db->DoProgress(dbopCompact, abort, 50);
  EXPECT_TRUE(abort);
  // The order of arguments changes on the way: DoProgress takes operation, flag and progress,
  // while the handler gets progress, operation and flag.
  db->OnProgress = [&](TObject* sender, Double progress, TZDRDatabaseOperation operation, bool& a) {
    EXPECT_EQ(sender, db.get());
    EXPECT_EQ(progress, 25.0);
    EXPECT_EQ(operation, dbopRepair);
    a = false;
  };
  db->DoProgress(dbopRepair, abort, 25);
  EXPECT_FALSE(abort);
}

TEST_F(DatabaseTest, ConnectedIsAppliedWhenLoadingEnds) {
  CreateFile();
  class TLoadingOwner : public TComponent {
  public:
    // The owner is put in the loading state, as a form is while its components are being read from
    // a stream.
    TLoadingOwner() : TComponent(nullptr) { SetComponentStateItem(csLoading, true); }
  } owner;
  // The owner frees its components, so the raw pointer is not deleted here.
  auto* db = new TZDRDatabase(&owner);
  db->SetDatabaseName("Streamed");
  db->SetDatabaseFileName(Path());
  // During loading the request is just remembered, since properties read later may still change
  // what is to be opened.
  db->SetConnected(true);
  EXPECT_FALSE(db->Connected());
  // The end of loading carries out the remembered request once, which gives one reference.
  owner.FinishLoading();
  EXPECT_TRUE(db->Connected());
  EXPECT_EQ(db->RefCount(), 1);
}

// A query whose own statement dropped its database: the database data is
// gone while the component is still connected to it.
TEST_F(DatabaseTest, AReleasedEngineSessionLeavesTheCountToTheSession) {
  auto db = NewDatabase("Released", "");
  db->SetInMemory(true);
  db->SetKeepConnection(false);
  db->Open();
  {
    // The list of open databases is shared, so the lock has to cover both the lookup and the
    // deletion.
    TZDROpenDatabaseListLock guard;
    delete FindOpenDatabaseData(true, false, "Released", u"");
  }
  // Drops the engine session but leaves the count at 1: the component reports itself closed while
  // the reference is still owed.
  db->ReleaseEngineSession();
  EXPECT_FALSE(db->Connected());
  EXPECT_EQ(db->RefCount(), 1);
  // The session gives that last reference back. If the release had already lowered the count, it
  // would be counted down twice.
  db->Session()->CloseDatabase(db.get());
  EXPECT_EQ(db->RefCount(), 0);
}

}  // namespace
