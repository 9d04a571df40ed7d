// The dataset's states, the order of its events and protocol calls, the
// window of record buffers, bookmarks and the data links, on the in-memory
// test dataset.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "DataSetTestSupport.h"
#include "platform/db/DatabaseError.h"

using Log = std::vector<std::string>;

namespace {

// Starts each test on the first of three stored records with an empty log. The dataset and the
// link write to the same list, so one comparison shows how the dataset's events and the link's
// notifications, marked "Link:", interleave.
class DataSetEvents : public ::testing::Test {
protected:
  // The link is attached before the open so that it follows the dataset from the start. The log is
  // cleared last, or the entries of the setup would appear in every expected list.
  void SetUp() override {
    ds = MakeLoggedDataSet();
    source = std::make_unique<TDataSource>(nullptr);
    source->SetDataSet(ds.get());
    link = std::make_unique<TLoggingLink>(&ds->Log);
    link->SetDataSource(source.get());
    ds->Open();
    AddRows(*ds, {{1, "one"}, {2, "two"}, {3, "three"}});
    ds->First();
    ds->Log.clear();
  }
  // The link holds a pointer to the dataset's log, so it goes before the dataset.
  void TearDown() override {
    link.reset();
    source.reset();
    ds.reset();
  }

  std::unique_ptr<TMemDataSet> ds;
  std::unique_ptr<TDataSource> source;
  std::unique_ptr<TLoggingLink> link;
};

// The log is not cleared before the first open: the exact list also shows that attaching a source
// and a link to a closed dataset logs nothing.
TEST(DataSetOpen, OpenAndCloseRunTheirEventsAroundTheCursorAndTellTheLinks) {
  auto ds = MakeLoggedDataSet();
  TDataSource source(nullptr);
  source.SetDataSet(ds.get());
  TLoggingLink link(&ds->Log);
  link.SetDataSource(&source);
  EXPECT_EQ(ds->State(), dsInactive);

  ds->Open();
  // The link hears of the open once the cursor is there but before AfterOpen. An empty dataset has
  // no record to scroll onto, so AfterScroll is missing, unlike in the second open below.
  EXPECT_EQ(ds->Log, (Log{"BeforeOpen", "InternalOpen", "Link:Active", "AfterOpen"}));
  EXPECT_EQ(ds->State(), dsBrowse);
  // Without records the dataset is at its beginning and its end at once.
  EXPECT_TRUE(ds->Bof());
  EXPECT_TRUE(ds->Eof());
  EXPECT_TRUE(ds->IsEmpty());
  EXPECT_EQ(ds->FieldCount(), 3);
  EXPECT_TRUE(ds->DefaultFields());

  AddRows(*ds, {{1, "one"}});
  ds->Close();
  // Closing mirrors the opening: the link is told while the cursor still exists, and InternalClose
  // follows.
  EXPECT_EQ(ds->Log, (Log{"BeforeClose", "Link:Inactive", "InternalClose", "AfterClose"}));
  EXPECT_EQ(ds->State(), dsInactive);
  EXPECT_EQ(ds->FieldCount(), 0) << "default fields go with the cursor";

  ds->Log.clear();
  ds->Open();
  EXPECT_EQ(ds->Log, (Log{"BeforeOpen", "InternalOpen", "Link:Active", "AfterOpen", "AfterScroll"}))
      << "a dataset that opens on a record scrolls onto it";
  EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "one");
  link.SetDataSource(nullptr);
}

// An exception inside the open must still release the cursor, so InternalClose runs, but neither
// AfterOpen nor the close events do. Removing the second ID column makes the same object usable
// again.
TEST(DataSetOpen, AFailedOpenLeavesTheDatasetClosed) {
  auto ds = MakeLoggedDataSet();
  ds->AddColumn("ID", ftInteger);  // a second ID: the definitions refuse it
  EXPECT_THROW(ds->Open(), EDatabaseError);
  EXPECT_EQ(ds->State(), dsInactive);
  EXPECT_EQ(ds->Log, (Log{"BeforeOpen", "InternalOpen", "InternalClose"}));
  ds->Columns.pop_back();
  ds->Open();
  EXPECT_TRUE(ds->Active());
}

TEST_F(DataSetEvents, InsertAndPostRunInTheirOrderAndStoreBeforeTheCurrentRecord) {
  ds->Next();  // on "two"
  ds->Log.clear();
  ds->Insert();
  // CheckBrowseMode comes first, before any state changes. OnNewRecord runs when the dataset is
  // already in insert state, and the scroll events surround the step because the new record
  // becomes the current one.
  EXPECT_EQ(ds->Log, (Log{"Link:CheckBrowseMode", "BeforeInsert", "BeforeScroll", "InternalInsert",
                          "Link:Editing", "OnNewRecord", "Link:DataSetChanged", "AfterInsert", "AfterScroll"}));
  EXPECT_EQ(ds->State(), dsInsert);
  // A new record counts as unmodified until a field is set, as the next step does with ID.
  EXPECT_FALSE(ds->Modified());
  EXPECT_TRUE(ds->FieldByName("ID")->IsNull());

  ds->Log.clear();
  ds->FieldByName("ID")->SetAsInteger(9);
  EXPECT_EQ(ds->Log, (Log{"Link:RecordChanged(ID)"}));
  EXPECT_TRUE(ds->Modified());

  ds->Log.clear();
  ds->Post();
  // Links are asked for their data before BeforePost, so what they hold can still reach the
  // record. They hear NotEditing only after InternalPost has stored it.
  EXPECT_EQ(ds->Log, (Log{"Link:UpdateData", "Link:CheckBrowseMode", "BeforePost", "InternalPost",
                          "Link:NotEditing", "Link:DataSetChanged", "AfterPost"}));
  EXPECT_EQ(ds->State(), dsBrowse);
  // The insert was made on 2, so 9 lands between 1 and 2.
  EXPECT_EQ(StoredIds(*ds), (std::vector<Integer>{1, 9, 2, 3}));
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 9) << "the posted record stays current";
  EXPECT_EQ(ds->RecordCount(), 4);
}

// Append is called from the first record, which shows that the place of the new one does not
// depend on the current position.
TEST_F(DataSetEvents, AppendStoresAtTheEndAndAnInsertIntoAnEmptyDatasetWorks) {
  ds->Append();
  EXPECT_EQ(ds->State(), dsInsert);
  ds->FieldByName("ID")->SetAsInteger(4);
  ds->Post();
  EXPECT_EQ(StoredIds(*ds), (std::vector<Integer>{1, 2, 3, 4}));
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 4);
  // Standing on the last record is not yet Eof; that takes a move running into the end or a call
  // of Last, as the navigation test shows.
  EXPECT_TRUE(ds->Eof() == false);

  auto empty = MakeLoggedDataSet();
  empty->Open();
  // There is no current record to insert before, so the new one simply becomes the first.
  empty->Insert();
  empty->FieldByName("ID")->SetAsInteger(1);
  empty->Post();
  EXPECT_EQ(StoredIds(*empty), (std::vector<Integer>{1}));
  EXPECT_FALSE(empty->IsEmpty());
}

TEST_F(DataSetEvents, EditAndPostChangeTheStoredRecord) {
  ds->Edit();
  // RecordChanged without a field name means that the whole record may have changed. There are no
  // scroll events, as the same record stays current.
  EXPECT_EQ(ds->Log, (Log{"Link:CheckBrowseMode", "BeforeEdit", "InternalEdit", "Link:Editing",
                          "Link:RecordChanged", "AfterEdit"}));
  EXPECT_EQ(ds->State(), dsEdit);
  ds->FieldByName("NAME")->SetAsString("uno");
  ds->Log.clear();
  ds->Post();
  EXPECT_EQ(ds->Log, (Log{"Link:UpdateData", "Link:CheckBrowseMode", "BeforePost", "InternalPost",
                          "Link:NotEditing", "Link:DataSetChanged", "AfterPost"}));
  // RowString reads the stored row, here row 0 and column 1, the NAME. Together with the field
  // below it shows that storage and record buffer agree.
  EXPECT_EQ(ds->RowString(0, 1), "uno");
  EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "uno");

  ds->Log.clear();
  ds->Edit();
  ds->Edit();
  EXPECT_EQ(std::count(ds->Log.begin(), ds->Log.end(), "BeforeEdit"), 1) << "Edit while editing does nothing";
}

// The two cancels differ in their events: an edit stays on its record, while a cancelled insert
// gives up the new record for the old one and therefore runs BeforeScroll and AfterScroll.
TEST_F(DataSetEvents, CancelOfAnEditRestoresTheValueAndCancelOfAnInsertScrolls) {
  ds->Edit();
  ds->FieldByName("NAME")->SetAsString("changed");
  ds->Log.clear();
  ds->Cancel();
  EXPECT_EQ(ds->Log, (Log{"Link:CheckBrowseMode", "BeforeCancel", "InternalCancel", "Link:NotEditing",
                          "Link:DataSetChanged", "AfterCancel"}));
  EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "one");
  // The edit lived in the buffer alone; the stored row never held "changed".
  EXPECT_EQ(ds->RowString(0, 1), "one");

  ds->Next();
  ds->Insert();
  ds->FieldByName("ID")->SetAsInteger(7);
  ds->Log.clear();
  ds->Cancel();
  EXPECT_EQ(ds->Log, (Log{"Link:CheckBrowseMode", "BeforeCancel", "BeforeScroll", "InternalCancel",
                          "Link:NotEditing", "Link:DataSetChanged", "AfterCancel", "AfterScroll"}));
  EXPECT_EQ(StoredIds(*ds), (std::vector<Integer>{1, 2, 3}));
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2) << "back on the record the insert stood before";

  ds->Log.clear();
  ds->Cancel();
  EXPECT_TRUE(ds->Log.empty()) << "Cancel in browse state does nothing";
}

// After 2 is deleted, 3 moves up and becomes current. Deleting 3 leaves nothing behind it, so the
// dataset steps back to 1, and the third delete empties it.
TEST_F(DataSetEvents, DeleteRunsItsEventsAndMovesToTheNextRecord) {
  ds->Next();
  ds->Log.clear();
  ds->Delete();
  EXPECT_EQ(ds->Log, (Log{"Link:CheckBrowseMode", "BeforeDelete", "BeforeScroll", "InternalDelete",
                          "Link:DataSetChanged", "AfterDelete", "AfterScroll"}));
  EXPECT_EQ(StoredIds(*ds), (std::vector<Integer>{1, 3}));
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 3);

  ds->Delete();
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 1) << "deleting the last record moves back";
  ds->Delete();
  EXPECT_TRUE(ds->IsEmpty());
  // The inner catch checks the text and throws again, so that the macro outside can still check
  // the type.
  EXPECT_THROW(
      {
        try {
          ds->Delete();
        } catch (const EDatabaseError& e) {
          EXPECT_STREQ(e.what(), "Cannot perform this operation on an empty dataset");
          throw;
        }
      },
      EDatabaseError);
}

TEST_F(DataSetEvents, DeleteInInsertStateCancelsAndInEditStateReachesTheDescendant) {
  ds->Insert();
  ds->Log.clear();
  // The inserted record was never stored, so there is nothing to delete: the call amounts to a
  // cancel and InternalDelete is not reached.
  ds->Delete();
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_NE(std::find(ds->Log.begin(), ds->Log.end(), "InternalCancel"), ds->Log.end());
  EXPECT_EQ(std::find(ds->Log.begin(), ds->Log.end(), "InternalDelete"), ds->Log.end());
  EXPECT_EQ(StoredIds(*ds), (std::vector<Integer>{1, 2, 3}));

  ds->Edit();
  ds->Log.clear();
  ds->Delete();
  // Index 3 is where InternalDelete stands in a delete from browse state too. The entries of a
  // cancel or a post would not fit in front of it, so the edit is not ended separately.
  EXPECT_EQ(ds->Log.at(3), "InternalDelete");
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(StoredIds(*ds), (std::vector<Integer>{2, 3}));
}

// Closing tells the link that editing is over but runs no cancel events. The value is gone because
// it was never posted, as the reopened dataset shows.
TEST_F(DataSetEvents, CloseInEditStateDropsTheEditWithoutCancelling) {
  ds->Edit();
  ds->FieldByName("NAME")->SetAsString("lost");
  ds->Log.clear();
  ds->Close();
  EXPECT_EQ(ds->Log, (Log{"BeforeClose", "Link:NotEditing", "Link:Inactive", "InternalClose", "AfterClose"}));
  ds->Open();
  EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "one");
}

// Each move is checked for its record, its Bof and Eof and, where it matters, its events, going
// from 1 to 3, back to 1 and to the end again.
TEST_F(DataSetEvents, NavigationKeepsBofAndEofAndSkipsScrollEventsAtAnEnd) {
  EXPECT_TRUE(ds->Bof());
  EXPECT_FALSE(ds->Eof());
  ds->Next();
  EXPECT_EQ(ds->Log, (Log{"Link:CheckBrowseMode", "BeforeScroll", "Link:DataSetScrolled(-1)", "AfterScroll"}))
      << "a window of one record moves by one";
  EXPECT_FALSE(ds->Bof());
  // MoveBy returns the distance really moved: from record 2 of 3 only one of the five steps is
  // possible. Running into the end sets Eof.
  EXPECT_EQ(ds->MoveBy(5), 1);
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 3);
  ds->Log.clear();
  ds->Next();
  // The links are still asked to finish pending edits, because that happens before the dataset
  // finds that it cannot move.
  EXPECT_EQ(ds->Log, (Log{"Link:CheckBrowseMode"})) << "no scroll events at the end";
  // From record 3 two steps back are possible, so the result is -2 and Bof is set.
  EXPECT_EQ(ds->MoveBy(-10), -2);
  EXPECT_TRUE(ds->Bof());
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 1);
  ds->Last();
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 3);
  ds->Prior();
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2);
  // RecNo counts from 1, so the middle record is number 2.
  EXPECT_EQ(ds->RecNo(), 2);
  ds->SetRecNo(3);
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 3);
}

// The check for an open dataset must come before all else in a move: a single log entry, even
// CheckBrowseMode for the link, would mean that somebody was told of a move that cannot happen.
TEST_F(DataSetEvents, EveryMoveOfAClosedDatasetRaisesBeforeAnyoneHearsOfIt) {
  ds->Close();
  ds->Log.clear();
  // MoveBy 0 is in the list because a move over no distance must raise as well instead of
  // returning early.
  const std::vector<std::pair<const char*, std::function<void()>>> moves = {
      {"First", [&] { ds->First(); }},         {"Last", [&] { ds->Last(); }},
      {"Next", [&] { ds->Next(); }},           {"Prior", [&] { ds->Prior(); }},
      {"MoveBy", [&] { ds->MoveBy(2); }},      {"MoveBy 0", [&] { ds->MoveBy(0); }},
      {"CheckBrowseMode", [&] { ds->CheckBrowseMode(); }},
  };
  for (const auto& [name, move] : moves) {
    SCOPED_TRACE(name);
    try {
      move();
      // This failure is not fatal, so the remaining moves are still tried.
      ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot perform this operation on a closed dataset");
    }
    EXPECT_EQ(ds->Log, Log{});
  }
}

// Modified decides what a move does with a pending edit. The first edit sets a field and is posted
// by Next; the second, on record 2, changes nothing and is cancelled by First without a post.
TEST_F(DataSetEvents, NavigatingAwayFromAnEditPostsItWhenModifiedAndCancelsItOtherwise) {
  ds->Edit();
  ds->FieldByName("NAME")->SetAsString("posted");
  ds->Next();
  EXPECT_EQ(ds->RowString(0, 1), "posted");
  EXPECT_EQ(ds->State(), dsBrowse);
  ds->Edit();
  ds->Log.clear();
  ds->First();
  EXPECT_NE(std::find(ds->Log.begin(), ds->Log.end(), "BeforeCancel"), ds->Log.end());
  EXPECT_EQ(std::find(ds->Log.begin(), ds->Log.end(), "BeforePost"), ds->Log.end());
}

// FailPosts is the number of posts the test dataset refuses. The edit survives each refusal with
// its value, so the last Post can store the "x" set at the start.
TEST_F(DataSetEvents, PostErrorHandlersFailAbortOrRetry) {
  ds->Edit();
  ds->FieldByName("NAME")->SetAsString("x");
  ds->FailPosts = 1;
  EXPECT_THROW(ds->Post(), EDatabaseError);
  EXPECT_EQ(ds->State(), dsEdit) << "a failed post stays in edit state";

  ds->FailPosts = 1;
  // With daAbort the caller gets EAbort instead of the database error; the record stays in edit
  // state either way.
  ds->OnPostError = [](TDataSet*, EDatabaseError&, TDataAction& Action) { Action = daAbort; };
  EXPECT_THROW(ds->Post(), EAbort);
  EXPECT_EQ(ds->State(), dsEdit);

  // Two refusals with daRetry mean two calls of the handler, and the third attempt succeeds within
  // the same Post.
  ds->FailPosts = 2;
  int calls = 0;
  ds->OnPostError = [&](TDataSet*, EDatabaseError& E, TDataAction& Action) {
    EXPECT_STREQ(E.what(), "Post refused");
    ++calls;
    Action = daRetry;
  };
  ds->Post();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(ds->RowString(0, 1), "x");
}

// The handler runs after the dataset has entered insert state, so its exception has to take that
// state back: the caller gets the error, and the dataset stands on record 1 again with its three
// records.
TEST_F(DataSetEvents, ANewRecordHandlerThatFailsUndoesTheInsert) {
  ds->OnNewRecord = [](TDataSet*) { throw EDatabaseError("no new records"); };
  EXPECT_THROW(ds->Insert(), EDatabaseError);
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 1);
  EXPECT_EQ(ds->RecordCount(), 3);
}

// Two kinds of refusal: posting or setting a field needs edit or insert state, and a read-only
// dataset does not enter those states at all.
TEST_F(DataSetEvents, ReadOnlyDatasetsAndBrowseStateRefuseChanges) {
  EXPECT_THROW(ds->Post(), EDatabaseError);
  EXPECT_THROW(ds->FieldByName("ID")->SetAsInteger(5), EDatabaseError);
  ds->ReadOnlyData = true;
  EXPECT_THROW(ds->Edit(), EDatabaseError);
  EXPECT_THROW(ds->Insert(), EDatabaseError);
  EXPECT_EQ(ds->State(), dsBrowse);
}

// Refresh keeps the current record, so it runs its own events and no scroll events. The links hear
// DataSetChanged, as any row in their window may be different.
TEST_F(DataSetEvents, RefreshRereadsAroundTheCurrentRecord) {
  ds->Next();
  ds->Log.clear();
  ds->Refresh();
  EXPECT_EQ(ds->Log, (Log{"Link:CheckBrowseMode", "BeforeRefresh", "InternalRefresh", "Link:DataSetChanged",
                          "AfterRefresh"}));
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2);
}

// One bookmark is taken on each of the three records, out of order, so that the comparisons depend
// on the place in the dataset and not on when a bookmark was made.
TEST_F(DataSetEvents, BookmarksReturnToTheirRecordAndCompareInDatasetOrder) {
  ds->Next();
  TBookmark two = ds->GetBookmark();
  ASSERT_EQ(two.size(), 4u);
  ds->Last();
  TBookmark three = ds->GetBookmark();
  ds->First();
  TBookmark one = ds->GetBookmark();
  ds->Log.clear();
  ds->GotoBookmark(two);
  // A jump can land anywhere, so the link is told that the whole dataset changed and not that it
  // scrolled by some rows.
  EXPECT_EQ(ds->Log, (Log{"Link:CheckBrowseMode", "BeforeScroll", "Link:DataSetChanged", "AfterScroll"}));
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2);
  EXPECT_LT(ds->CompareBookmarks(one, two), 0);
  EXPECT_GT(ds->CompareBookmarks(three, two), 0);
  EXPECT_EQ(ds->CompareBookmarks(two, two), 0);
  // An empty bookmark compares as greater than one that names a record.
  EXPECT_EQ(ds->CompareBookmarks(TBookmark{}, two), 1);
  EXPECT_TRUE(ds->BookmarkValid(two));

  // The current record is still 2, the one the bookmark names. Its bookmark is invalid from now
  // on, and going to it raises, while the empty bookmark below is ignored.
  ds->Delete();
  EXPECT_FALSE(ds->BookmarkValid(two));
  EXPECT_THROW(ds->GotoBookmark(two), EDatabaseError);
  ds->GotoBookmark(TBookmark{});  // nothing
  ds->Insert();
  EXPECT_TRUE(ds->GetBookmark().empty()) << "a record not stored has no bookmark";
}

// Locate moves to the record it finds and reports success; Lookup returns a value and leaves the
// position alone.
TEST_F(DataSetEvents, LocateFindsByValueAndOptionsAndLookupDoesNotMove) {
  ds->Log.clear();
  EXPECT_TRUE(ds->Locate("NAME", Variant("two"), {}));
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2);
  EXPECT_EQ(std::count(ds->Log.begin(), ds->Log.end(), "BeforeScroll"), 1);
  EXPECT_EQ(std::count(ds->Log.begin(), ds->Log.end(), "AfterScroll"), 1);
  EXPECT_EQ(std::count(ds->Log.begin(), ds->Log.end(), "Link:DataSetChanged"), 1)
      << "the links hear of the search once";

  // Without options case counts, so "TWO" does not match the stored "two".
  EXPECT_FALSE(ds->Locate("NAME", Variant("TWO"), {}));
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2) << "a failed search stays";
  EXPECT_TRUE(ds->Locate("NAME", Variant("THREE"), {loCaseInsensitive}));
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 3);
  // With loPartialKey the start of the value is enough: "on" finds "one". That record lies before
  // the current one, so a search is not limited to what follows.
  EXPECT_TRUE(ds->Locate("NAME", Variant("on"), {loPartialKey}));
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 1);

  // A search over several fields takes an array with one value per name, in the order of the names
  // between the semicolons. All of them have to match.
  Variant keys = VarArrayCreate(0, 1, varVariant);
  VarArrayPut(keys, Variant(Integer(3)), 0);
  VarArrayPut(keys, Variant("three"), 1);
  EXPECT_TRUE(ds->Locate("ID;NAME", keys, {}));
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 3);
  // An unknown field is an error, not a search without result.
  EXPECT_THROW(ds->Locate("NOPE", Variant(1), {}), EDatabaseError);

  ds->First();
  EXPECT_EQ(VarToStr(ds->Lookup("ID", Variant(Integer(2)), "NAME")), "two");
  // Lookup answers Null when no record matches; the position is still that of First.
  EXPECT_TRUE(VarIsNull(ds->Lookup("ID", Variant(Integer(8)), "NAME")));
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 1);
}

// Disabling nests: two calls need two enables. Whatever happened in between reaches the link as a
// single DataSetChanged at the end.
TEST_F(DataSetEvents, DisabledControlsHearNothingUntilTheLastEnable) {
  ds->DisableControls();
  ds->DisableControls();
  ds->Next();
  ds->Edit();
  ds->FieldByName("NAME")->SetAsString("2");
  ds->Post();
  ds->EnableControls();
  // After the first of the two enables there must not be one entry from the link, although the
  // dataset has scrolled, edited and posted.
  EXPECT_EQ(std::count_if(ds->Log.begin(), ds->Log.end(), [](const std::string& s) { return s.rfind("Link:", 0) == 0; }),
            0);
  ds->EnableControls();
  EXPECT_EQ(ds->Log.back(), "Link:DataSetChanged");
  EXPECT_FALSE(ds->ControlsDisabled());

  ds->Log.clear();
  ds->DisableControls();
  ds->Edit();
  ds->EnableControls();
  // The dataset's own events ran at once. The link gets Editing late, since the state at the last
  // enable differs from the one when controls were disabled, and then the general change.
  EXPECT_EQ(ds->Log, (Log{"BeforeEdit", "InternalEdit", "AfterEdit", "Link:Editing", "Link:DataSetChanged"}))
      << "a state change while disabled is told at the end";
  ds->Cancel();
}

// The window slides no further than needed to hold the active record, so the expected rows follow
// from the previous window and the move.
TEST(DataSetWindow, ALinkSeesAWindowAroundTheActiveRecord) {
  auto ds = MakeLoggedDataSet();
  TDataSource source(nullptr);
  source.SetDataSet(ds.get());
  TLoggingLink link;
  link.SetBufferCount(3);
  link.SetDataSource(&source);
  ds->Open();
  AddRows(*ds, {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}});
  ds->First();
  EXPECT_EQ(ds->BufferCount(), 3);
  EXPECT_EQ(link.View(), (std::vector<AnsiString>{"a", "b", "c"}));
  EXPECT_EQ(link.ActiveRecord(), 0);
  // From "a" to "d" is one row beyond the window a, b, c. It slides by one, which leaves "d" on
  // the last row, number 2.
  ds->MoveBy(3);
  EXPECT_EQ(link.View(), (std::vector<AnsiString>{"b", "c", "d"}));
  EXPECT_EQ(link.ActiveRecord(), 2);
  EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "d") << "reading the view leaves the active record";
  ds->Last();
  EXPECT_EQ(link.View(), (std::vector<AnsiString>{"c", "d", "e"}));
  // Moving up works the same way: "a" lies two rows above c, d, e, so it becomes the first row.
  ds->MoveBy(-4);
  EXPECT_EQ(link.View(), (std::vector<AnsiString>{"a", "b", "c"}));
  // Six rows are asked for but there are five records, so the view is shorter than BufferCount.
  link.SetBufferCount(6);
  EXPECT_EQ(link.View(), (std::vector<AnsiString>{"a", "b", "c", "d", "e"}));
  // Shrinking keeps the active record within the window.
  link.SetBufferCount(2);
  EXPECT_EQ(ds->BufferCount(), 2);
  EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "a");
  EXPECT_EQ(link.View().size(), 2u);
  link.SetDataSource(nullptr);
  // With no link attached the dataset falls back to a single buffer for its current record.
  EXPECT_EQ(ds->BufferCount(), 1);
}

// The link reads a source on the master for the benefit of the detail dataset. Each call notes the
// master's NAME at that moment, which proves that the master already stands on the new record when
// the link is told.
TEST(DataSetMasterDetail, AMasterLinkFollowsItsMasterAndCircularLinksAreRefused) {
  auto master = MakeLoggedDataSet();
  auto detail = MakeLoggedDataSet();
  TDataSource masterSource(nullptr);
  masterSource.SetDataSet(master.get());
  TMasterDataLink link(detail.get());
  std::vector<std::string> calls;
  link.OnMasterChange = [&](TObject*) { calls.push_back("change:" + master->FieldByName("NAME")->AsString()); };
  link.OnMasterDisable = [&](TObject*) { calls.push_back("disable"); };
  link.SetFieldNames("ID");
  link.SetDataSource(&masterSource);
  detail->Open();
  master->Open();
  AddRows(*master, {{1, "a"}, {2, "b"}});
  calls.clear();
  master->First();
  master->Next();
  EXPECT_EQ(calls, (std::vector<std::string>{"change:a", "change:b"}));
  ASSERT_EQ(link.Fields().size(), 1u);
  // The names given before the master was open have been resolved to its field objects.
  EXPECT_EQ(link.Fields()[0], master->FieldByName("ID"));

  calls.clear();
  master->Edit();
  EXPECT_EQ(calls, (std::vector<std::string>{"change:b"})) << "the whole record may change";
  calls.clear();
  master->FieldByName("AMOUNT")->SetAsFloat(1.5);
  EXPECT_TRUE(calls.empty()) << "a field the link does not name";
  // ID is the field the link follows, so setting it counts as a change of master even before the
  // post. NAME is still "b", hence the same entry as before.
  master->FieldByName("ID")->SetAsInteger(20);
  EXPECT_EQ(calls, (std::vector<std::string>{"change:b"}));
  master->Cancel();
  calls.clear();
  // Once the master is closed there is no record to follow, so the link reports disable instead of
  // a change.
  master->Close();
  EXPECT_EQ(calls, (std::vector<std::string>{"disable"}));
  link.SetDataSource(nullptr);

  // A source on the master refuses to be followed by the master itself.
  TDataSource detailSource(nullptr);
  detailSource.SetDataSet(detail.get());
  // IsLinkedTo asks whether a source leads back to the dataset: this one shows the detail, so the
  // answer is yes for the detail and no for the master.
  EXPECT_FALSE(master->IsLinkedTo(&detailSource));
  EXPECT_TRUE(detail->IsLinkedTo(&detailSource));
  EXPECT_TRUE(detailSource.IsLinkedTo(detail.get()));
}

// The form owns the field, so the field outlives the dataset and can be examined afterwards. Both
// it and the source must have let go of the dataset by then, or they would keep pointers to freed
// memory.
TEST(DataSetLifetime, FreeingTheDatasetDetachesItsSourcesAndFields) {
  auto ds = MakeLoggedDataSet();
  TDataSource source(nullptr);
  TComponent form(nullptr);
  auto* field = new TIntegerField(&form);
  field->SetFieldName("ID");
  field->SetDataSet(ds.get());
  source.SetDataSet(ds.get());
  ds->Open();
  // One field set up by the caller is enough to suppress default fields, so of the three columns
  // ID alone is served.
  EXPECT_EQ(ds->FieldCount(), 1) << "persistent fields, no default ones";
  EXPECT_FALSE(ds->DefaultFields());
  ds.reset();
  EXPECT_EQ(source.DataSet(), nullptr);
  EXPECT_EQ(source.State(), dsInactive);
  EXPECT_EQ(field->DataSet(), nullptr);
}

// The name and a colon are put in front when the component has a name; an unnamed component and a
// null one both give the bare text.
TEST(DatabaseErrorText, TheComponentNameGoesInFront) {
  TComponent named(nullptr);
  named.SetName("Orders");
  TComponent anonymous(nullptr);
  struct {
    const TComponent* component;
    const char* expected;
  } cases[] = {{&named, "Orders: Cannot open"}, {&anonymous, "Cannot open"}, {nullptr, "Cannot open"}};
  for (const auto& c : cases) {
    try {
      DatabaseError("Cannot open", c.component);
      FAIL();
    } catch (const EDatabaseError& e) {
      EXPECT_STREQ(e.what(), c.expected);
    }
  }
  try {
    DatabaseErrorFmt("Field '%s' not found", {"X"}, &named);
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Orders: Field 'X' not found");
  }
  // Errors raised by the dataset itself, from a field search or a post in the wrong state, carry
  // its name in the same way.
  auto ds = MakeLoggedDataSet();
  ds->SetName("Mem");
  ds->Open();
  try {
    ds->FieldByName("NOPE");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Mem: Field 'NOPE' not found");
  }
  try {
    ds->Post();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Mem: Dataset not in edit or insert mode");
  }
}

}  // namespace

namespace {

// Both calls take a whole record in field order and store it in one step through
// InternalAddRecord, so InternalPost does not run although AfterPost does.
TEST_F(DataSetEvents, InsertRecordAndAppendRecordStoreThroughInternalAddRecord) {
  ds->Log.clear();
  ds->AppendRecord({Variant(Integer(4)), Variant("four")});
  EXPECT_EQ(ds->Log.at(1), "BeforeInsert");
  EXPECT_NE(std::find(ds->Log.begin(), ds->Log.end(), "InternalAddRecord"), ds->Log.end());
  EXPECT_EQ(std::find(ds->Log.begin(), ds->Log.end(), "InternalPost"), ds->Log.end());
  EXPECT_EQ(ds->Log.back(), "AfterPost");
  EXPECT_EQ(StoredIds(*ds), (std::vector<Integer>{1, 2, 3, 4}));
  EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "four");
  EXPECT_TRUE(ds->FieldByName("AMOUNT")->IsNull()) << "values left out stay as the new record had them";

  ds->First();
  // Null() fills the place of NAME so that 2.5 reaches the third field. The record goes before the
  // current one, so 0 lands in front of 1.
  ds->InsertRecord({Variant(Integer(0)), Null(), Variant(2.5)});
  EXPECT_EQ(StoredIds(*ds), (std::vector<Integer>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(ds->FieldByName("NAME")->IsNull());
  EXPECT_EQ(ds->State(), dsBrowse);

  // The text cannot become the integer ID. The insert has already begun at that point, so it must
  // be cancelled before the error goes on.
  EXPECT_THROW(ds->AppendRecord({Variant("not a number")}), Exception);
  EXPECT_EQ(ds->State(), dsBrowse) << "a refused value cancels the new record";
  EXPECT_EQ(ds->RecordCount(), 5);
}

// The handler refuses ID 2, leaving 1 and 3. It runs in the dsFilter state, in which FieldByName
// reads the record being tested and not the current one.
TEST_F(DataSetEvents, AFilteredDescendantShowsOnlyAcceptedRecordsAndFindRecordWalksThem) {
  ds->SetOnFilterRecord([](TDataSet* D, bool& Accept) {
    EXPECT_EQ(D->State(), dsFilter);
    Accept = D->FieldByName("ID")->AsInteger() != 2;
  });
  EXPECT_FALSE(ds->FindFirst()) << "without Filtered the generic search knows nothing";
  ds->SetFiltered(true);
  // Moving to the first record reads the rows again, now through the filter.
  ds->First();
  EXPECT_EQ(ds->RecordCount(), 2);
  EXPECT_TRUE(ds->FindFirst());
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 1);
  EXPECT_TRUE(ds->FindNext());
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 3);
  EXPECT_TRUE(ds->Found());
  EXPECT_FALSE(ds->FindNext());
  // Found keeps the outcome of the last search, so it turns false when no accepted record follows
  // 3.
  EXPECT_FALSE(ds->Found());
  EXPECT_TRUE(ds->FindLast());
  // From 3 the search passes over the refused record 2 and stops at 1.
  EXPECT_TRUE(ds->FindPrior());
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 1);
  ds->SetFilter("ID <> 2");
  EXPECT_EQ(ds->Filter(), "ID <> 2") << "the text is only stored";
  ds->SetFilterOptions({foCaseInsensitive});
  EXPECT_TRUE(ds->FilterOptions().Contains(foCaseInsensitive));
}

}  // namespace
