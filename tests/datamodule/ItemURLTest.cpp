// The item URL of the current item, one row per section over an open
// database of the template, and each URL fed back to the link dispatcher,
// which must select the same item.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandFakes.h"
#include "DataModuleTestSupport.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"

namespace {

// Builds the URL of the current item in one section after another and checks that following it
// leads back to the same item. The fixture opens a copy of the template database, installs logging
// link services and fixes the date format that the calendar and journal URLs depend on. Tests make
// rows with AddRow, set CurrentSection and the section's current id, and then read the URL. The
// main test clears the log and hands the URL to ExecuteLinkURL, so the log holds the resulting
// calls; the others cover empty results and the characters of the title.
class ItemURLTest : public ::testing::Test {
protected:
  // The expectations are the non-fatal kind, since a constructor cannot use the ASSERT_ macros;
  // the body runs on even if the database did not open.
  ItemURLTest() {
    Saved = FormatSettings;
    // One fixed short date both ways: the URL's and the dispatcher's.
    FormatSettings.ShortDateFormat = "dd/mm/yyyy";
    FormatSettings.DateSeparator = '/';
    Dm().LinkServices = &Links;
    EXPECT_TRUE(Dm().OpenDatabaseFile(T.CopyOfTemplate("main.vxm")));
    EXPECT_TRUE(Dm().SignInState().SignedIn);
  }
  ~ItemURLTest() override {
    Dm().CloseDatabase();
    // Links is declared after T and so destroyed before it; clearing the pointer first keeps the
    // data module from holding one to a dead object.
    Dm().LinkServices = nullptr;
    FormatSettings = Saved;
  }
  Tdm& Dm() { return T.Dm; }
  // A new row of the table, given values by Fill; rows before it are made
  // first until the new one gets the id Want (0: any id). Its id.
  Integer AddRow(const char* Table, const std::function<void(TPlixDBTable&)>& Fill, Integer Want = 0) {
    TPlixDBTable& table = Dm().Table(Table);
    if (!table.GetActive()) table.SetActive(true);
    // Posts one row and reads back its auto-increment id. With Filled false the row stays blank
    // and just uses up an id.
    auto add = [&](bool Filled) {
      table.Append();
      if (Filled) Fill(table);
      table.Post();
      return static_cast<Integer>(table.GetLastAutoInc("id"));
    };
    // Without a wanted id the first row is the real one. With one it is a filler that shows where
    // the counter stands: if it gets 10 and Want is 57, the loop adds 11 to 56 and the filled row
    // becomes 57. The first filler must land below Want, or the check at the end fails.
    Integer id = add(Want == 0);
    if (Want > 0) {
      // Fillers until the next row gets the wanted id, then the row.
      while (id + 1 < Want) id = add(false);
      id = add(true);
    }
    if (Want > 0) EXPECT_EQ(id, Want) << Table;
    return id;
  }
  // Starts from a text that is no result, so an expected empty URL proves that GetItemURL wrote
  // the empty string itself.
  AnsiString URL(bool WithTitle = false) {
    AnsiString url = "unset";
    Dm().GetItemURL(WithTitle, url);
    return url;
  }

  TFormatSettings Saved;
  TDataModuleUnderTest T;
  TLoggedLinkServices Links;
};

TEST_F(ItemURLTest, EachSectionNamesItsCurrentItemAndTheDispatcherFindsItAgain) {
  TDatabaseState& s = Dm().DatabaseState;
  const TDateTime start = EncodeDate(2026, 3, 14) + EncodeTime(10, 30, 0, 0);
  // Ids 57 and 301 are forced so that their URLs can be written out in the table; the other rows
  // take the next free id.
  const Integer task = AddRow("TaskEvents", [](TPlixDBTable& t) {
    t.SetInteger("FolderId", 12);
    t.SetWideString("Subject", u"Pay the rent");
  }, 57);
  const Integer event = AddRow("DayViewEvents", [&](TPlixDBTable& t) {
    t.SetDateTime("StartDate", start);
    t.SetWideString("ResourceID", u"Anna");
    t.SetWideString("Subject", u"Dentist");
  });
  // Has no ResourceID, so its URL ends in a bare "^".
  const Integer keyless = AddRow("DayViewEvents", [&](TPlixDBTable& t) {
    t.SetDateTime("StartDate", start);
    t.SetWideString("Subject", u"Walk");
  });
  const Integer document = AddRow("Folders", [](TPlixDBTable& t) {
    t.SetInteger("FolderType", 202);
    t.SetWideString("Name", u"Minutes");
  }, 301);
  const Integer journal = AddRow("Folders", [&](TPlixDBTable& t) {
    t.SetInteger("FolderType", 102);
    t.SetWideString("Name", u"Diary day");
    t.SetDateTime("CreationDate", start);
  });
  const Integer sheet = AddRow("Folders", [](TPlixDBTable& t) {
    t.SetInteger("FolderType", 1741);
    t.SetWideString("Name", u"Budget");
  });
  const Integer contact = AddRow("Contacts", [](TPlixDBTable& t) {
    t.SetInteger("Folder", 21);
    t.SetWideString("FileAs", u"Doe, Jane");
  });
  const Integer block = AddRow("MindMapRecs", [](TPlixDBTable& t) {
    t.SetInteger("MindMapId", 22);
    t.SetWideString("TitleText", u"Idea");
  });
  const Integer plan = AddRow("PlannerRecs", [](TPlixDBTable& t) {
    t.SetInteger("PlannerId", 23);
    t.SetWideString("Description", u"Holiday");
  });
  const Integer mail = AddRow("EmailList", [](TPlixDBTable& t) {
    t.SetInteger("FolderId", 24);
    t.SetWideString("Subject", u"Re: plans");
  });
  const Integer bookmark = AddRow("Bookmarks", [](TPlixDBTable& t) {
    t.SetInteger("FolderId", 25);
    t.SetWideString("Title", u"News");
  });
  const Integer transaction = AddRow("FinanceTrans", [](TPlixDBTable& t) {
    t.SetInteger("FolderId", 26);
    t.SetWideString("TransactionRef", u"INV-7");
  });
  const Integer resource = AddRow("Resources", [](TPlixDBTable& t) {
    t.SetInteger("FolderId", 27);
    t.SetWideString("Caption", u"Meeting room");
  });
  const std::string day = "14/03/2026";
  // The whole part of a TDateTime counts days, so the cast yields the number that the logged calls
  // show for the date.
  const std::string dayNumber = std::to_string(static_cast<Integer>(EncodeDate(2026, 3, 14)));
  auto n = [](Integer v) { return std::to_string(v); };

  // MakeCurrent is a function because rows share state: both finance rows set the same fields, so
  // it must run just before its own URL is read. Calendar and journal take their current item from
  // the link services, the other rows from DatabaseState.
  const struct {
    Integer Section;
    std::function<void()> MakeCurrent;
    std::string URL;
    std::string Title;
    TCallLog Selects;
  } rows[] = {
      {3, [&] { s.CurrentTaskID = task; }, "task://12/57", "Pay the rent", {"section 3", "folder 3 12", "item 3 57"}},
      {1, [&] { Links.CalendarEvent = event; }, "calendar://" + day + "@" + n(event) + "^Anna", "Dentist",
       {"section 1", "event " + dayNumber + " " + n(event)}},
      {1, [&] { Links.CalendarEvent = keyless; }, "calendar://" + day + "@" + n(keyless) + "^", "Walk",
       {"section 1", "event " + dayNumber + " " + n(keyless)}},
      {4, [&] { s.CurrentNoteID = document; }, "quillary://id.301", "Minutes", {"section 4", "folder 4 301"}},
      {5, [&] { Links.JournalEntry = journal; }, "journal://" + day + "@" + n(journal), "Diary day",
       {"section 5", "journal date " + dayNumber, "folder 5 " + n(journal)}},
      {2, [&] { s.CurrentContactID = contact; }, "contact://21/" + n(contact), "Doe, Jane",
       {"section 2", "folder 2 21", "item 2 " + n(contact)}},
      {6, [&] { s.CurrentNoteboardCellDBId = block; }, "noteboardblock://22/" + n(block), "Idea",
       {"section 6", "folder 6 22"}},
      {7, [&] { s.CurrentPlannerEventDBId = plan; }, "planner://23/" + n(plan), "Holiday",
       {"section 7", "folder 7 23"}},
      {9, [&] { s.CurrentMailID = mail; }, "messages://24/" + n(mail), "Re: plans",
       {"section 9", "folder 9 24", "item 9 " + n(mail)}},
      {10, [&] { s.CurrentBookmarkID = bookmark; }, "urlbookmark://25/" + n(bookmark), "News",
       {"section 10", "folder 10 25", "item 10 " + n(bookmark)}},
      {12, [&] {
         // The folder type picks the kind of finance URL: 1760 yields the transaction, 1740 in the
         // next row the sheet. Both ids are set in both rows, so the ids cannot decide it.
         Dm().ChosenFolders[12].FolderType = 1760;
         s.CurrentFinanceTransID = transaction;
         s.CurrentSpreadSheetID = sheet;
       }, "financetrans://26/" + n(transaction), "INV-7",
       {"section 12", "folder 12 26", "item 12 " + n(transaction), "focus list 12"}},
      // The spreadsheets folder: the sheet, though a transaction is current.
      {12, [&] {
         Dm().ChosenFolders[12].FolderType = 1740;
         s.CurrentFinanceTransID = transaction;
         s.CurrentSpreadSheetID = sheet;
       }, "financesheet://" + n(sheet), "Budget", {"section 12", "folder 12 " + n(sheet)}},
      {13, [&] { s.CurrentResID = resource; }, "resource://27/" + n(resource), "Meeting room",
       {"section 13", "folder 13 27", "item 13 " + n(resource), "focus list 13"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.URL);
    Dm().CurrentSection = row.Section;
    row.MakeCurrent();
    EXPECT_EQ(URL(), row.URL);
    EXPECT_EQ(URL(true), row.URL + " " + row.Title);
    // The URL two lines down is built after this, so the exact comparison also fails if building
    // it logs a call.
    Links.Log.clear();
    EXPECT_TRUE(Dm().ExecuteLinkURL(URL(), 1001));
    EXPECT_EQ(Links.Log, row.Selects);
  }
  EXPECT_EQ(s.CurrentPlannerEventDBId, plan) << "the planner link selects its event";
}

TEST_F(ItemURLTest, SectionsWithoutItemsAGoneRowAndAClosedDatabaseGiveNothing) {
  TDatabaseState& s = Dm().DatabaseState;
  s.CurrentTaskID = AddRow("TaskEvents", [](TPlixDBTable& t) { t.SetWideString("Subject", u"Kept"); });
  Links.CalendarEvent = Links.JournalEntry = 5;
  for (const Integer section : {0, 8, 11, 14}) {
    Dm().CurrentSection = section;
    EXPECT_EQ(URL(true), "") << section;
  }
  // No current item in the section.
  Dm().CurrentSection = 2;
  s.CurrentContactID = 0;
  EXPECT_EQ(URL(), "");
  // The row is gone: no URL that names nothing.
  Dm().CurrentSection = 3;
  // Shows that the row has a URL before it goes; the empty results below then come from the
  // deletion, with CurrentTaskID still holding the old id.
  ASSERT_NE(URL(), "");
  ASSERT_TRUE(Dm().Table("TaskEvents").LocateAndDelete("id", Variant(s.CurrentTaskID), {}));
  EXPECT_EQ(URL(), "");
  EXPECT_EQ(URL(true), "");
  s.CurrentNoteID = 99999;
  Dm().CurrentSection = 4;
  EXPECT_EQ(URL(), "");
  // Closed: nothing, whatever is current.
  s.CurrentTaskID = AddRow("TaskEvents", [](TPlixDBTable& t) { t.SetWideString("Subject", u"Again"); });
  Dm().CurrentSection = 3;
  ASSERT_NE(URL(), "");
  Dm().CloseDatabase();
  // Set again after the close, so the empty answer cannot come from an id that closing has reset.
  s.CurrentTaskID = 1;
  Dm().CurrentSection = 3;
  EXPECT_EQ(URL(true), "");
}

// The title has letters of two UTF-8 bytes, a sign of three and one of four, which is a surrogate
// pair in UTF-16; converting it unit by unit would break the match.
TEST_F(ItemURLTest, TheTitleKeepsEveryCharacter) {
  Dm().CurrentSection = 10;
  Dm().DatabaseState.CurrentBookmarkID = AddRow("Bookmarks", [](TPlixDBTable& t) {
    t.SetInteger("FolderId", 3);
    t.SetWideString("Title", u"\u0141\u00f3d\u017a \u2603 \U0001F600");
  });
  EXPECT_EQ(URL(true), "urlbookmark://3/" + std::to_string(Dm().DatabaseState.CurrentBookmarkID) + " " +
                           UTF8Encode(u"\u0141\u00f3d\u017a \u2603 \U0001F600"));
}

}  // namespace
