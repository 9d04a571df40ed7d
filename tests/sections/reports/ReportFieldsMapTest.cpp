// The field catalogue of each source table and its look-ups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReportsFixture.h"
#include "sections/reports/ReportFieldsMap.h"

namespace {

// Checks the field catalogue by itself and then through the model that owns one. The first three
// tests fill a local catalogue by table kind, or entry by entry, and compare counts, flags and
// look-ups with fixed expectations, so adding, removing or reordering a field means changing the
// numbers here. The last one writes a definitions file, moves the list focus and watches which
// table's entries the model holds. It is the only one that needs the fixture, which adds nothing
// to its base.
class ReportFieldsMapTest : public ReportsFixture {};

}  // namespace

TEST(ReportFieldCatalogue, EveryTableHasItsEntriesSeparatorsIncluded) {
  const std::pair<TReportTableKind, Integer> counts[] = {
      {rtkContacts, 58}, {rtkTasks, 33},   {rtkEvents, 21},     {rtkDocuments, 5},  {rtkJournals, 5},
      {rtkBookmarks, 23}, {rtkPlanner, 7}, {rtkNoteboard, 4},   {rtkMessages, 19},  {rtkResources, 44},
      {rtkFinance, 33}};
  // One catalogue serves all the tables in turn, so Fill has to start from empty: if it appended,
  // tasks after contacts would count 58 + 33 = 91 instead of 33.
  TReportFieldCatalogue catalogue;
  for (const auto& [table, count] : counts) {
    catalogue.Fill(table);
    EXPECT_EQ(catalogue.Count(), count) << table;
    for (Integer i = 1; i <= catalogue.Count(); ++i) {
      const TDBFieldsMap& entry = catalogue.Entry(i);
      // Separators are entries named "-" and are part of the counts above. With all three flags
      // set, they pass a filter on any one of them.
      if (entry.FieldName != u"-") continue;
      EXPECT_EQ(entry.Kind, rfkText);
      EXPECT_TRUE(entry.AllowCondition && entry.AllowColumn && entry.AllowSort);
    }
  }
  // The catalogue still holds the 33 finance entries here, so a count of 0 shows that a kind
  // without fields clears it.
  catalogue.Fill(rtkNone);
  EXPECT_EQ(catalogue.Count(), 0);
}

TEST(ReportFieldCatalogue, KindsCaptionsAndAllowFlagsOfChosenEntries) {
  struct TCase {
    TReportTableKind Table;
    const char16_t* Field;
    const char16_t* Caption;
    Integer Kind;
    bool Condition, Column, Sort;
  };
  const TCase cases[] = {
      {rtkContacts, u"Folders.Name", u"FolderName", rfkText, true, true, true},
      {rtkContacts, u"FileAs", u"FileAs", rfkText, true, true, true},
      {rtkContacts, u"agetoday", u"Age(Years)", rfkDateTime, true, true, true},
      {rtkContacts, u"ExtraFields", u"Extra Fields", rfkText, true, true, false},
      {rtkContacts, u"Body", u"Notes", rfkLongText, false, true, false},
      {rtkTasks, u"DueDuration", u"Due Duration", rfkText, false, true, false},
      {rtkTasks, u"Done", u"Done", rfkYesNo, true, true, true},
      {rtkTasks, u"PercentComplete", u"Percent Complete", rfkNumber, true, true, true},
      {rtkEvents, u"State", u"ShowAs", rfkNumber, false, true, false},
      {rtkEvents, u"RecurrenceInfo", u"Recurrence", rfkLongText, false, true, false},
      {rtkEvents, u"FlagMarkers.Name", u"Flag Marker", rfkText, true, true, true},
      {rtkDocuments, u"NoteProperties.DocumentBody", u"Document Body", rfkLongText, false, true, false},
      {rtkJournals, u"CreationDate", u"Journal Date", rfkDateTime, true, true, true},
      {rtkBookmarks, u"Username2", u"Reference", rfkText, true, true, true},
      {rtkPlanner, u"Notes", u"Notes", rfkText, true, true, true},
      {rtkNoteboard, u"DescriptionText", u"Note Content", rfkLongText, false, true, false},
      {rtkMessages, u"HasRepliedTo", u"IsReplied", rfkYesNo, true, true, true},
      {rtkMessages, u"EmailBody.Body", u"Raw Message Source", rfkLongText, false, true, false},
      {rtkResources, u"Otherref1", u"Location", rfkText, true, true, true},
      {rtkResources, u"Customnum1", u"Current Level", rfkText, true, true, true},
      {rtkFinance, u"UnitCost", u"Unit Cost", rfkAmount, true, true, true},
      {rtkFinance, u"Contacts.FileAs", u"ContactName", rfkText, true, true, true},
  };
  TReportFieldCatalogue catalogue;
  for (const TCase& c : cases) {
    SCOPED_TRACE(UTF8Encode(c.Field));
    catalogue.Fill(c.Table);
    const Integer index = catalogue.FieldIndex(c.Field);
    // Entries count from 1 and index 0 means not found, so the test stops here before Entry is
    // asked for a position that does not exist.
    ASSERT_GT(index, 0);
    const TDBFieldsMap& entry = catalogue.Entry(index);
    EXPECT_EQ(entry.Caption, c.Caption);
    EXPECT_EQ(catalogue.FieldCaption(c.Field), c.Caption);
    EXPECT_EQ(entry.Kind, c.Kind);
    EXPECT_EQ(entry.AllowCondition, c.Condition);
    EXPECT_EQ(entry.AllowColumn, c.Column);
    EXPECT_EQ(entry.AllowSort, c.Sort);
  }
  // Long texts other than the planner's notes, and the entries above, are the
  // only ones kept from conditions or sorting.
  for (const TReportTableInfo& table : ReportTables()) {
    catalogue.Fill(table.Kind);
    for (Integer i = 1; i <= catalogue.Count(); ++i) {
      const TDBFieldsMap& entry = catalogue.Entry(i);
      EXPECT_TRUE(entry.AllowColumn);
      // The rule runs one way: a long text has neither conditions nor sorting, but other kinds can
      // lack them too, as the text field DueDuration does. The planner's Notes have kind rfkText
      // and so are not held to it.
      if (entry.Kind == rfkLongText) {
        EXPECT_FALSE(entry.AllowCondition || entry.AllowSort) << UTF8Encode(entry.FieldName);
      }
    }
  }
}

TEST(ReportFieldCatalogue, LookUpsAreExactAndTheFirstEntryCounts) {
  TReportFieldCatalogue catalogue;
  catalogue.Fill(rtkTasks);
  EXPECT_EQ(catalogue.FieldIndex(u"Resources.Caption"), 1);
  EXPECT_EQ(catalogue.FieldIndex(u"Subject"), 8);
  EXPECT_EQ(catalogue.FieldIndex(u"subject"), 0);
  EXPECT_EQ(catalogue.FieldIndex(u""), 0);
  EXPECT_EQ(catalogue.FieldCaption(u""), u"");
  EXPECT_EQ(catalogue.FieldCaption(u"FileAs"), u"");  // a field of another table
  // Several separators can share the name "-", and the look-up gives the first, here at position
  // 2.
  EXPECT_EQ(catalogue.FieldIndex(u"-"), 2);
  // A bookmark's password is offered nowhere.
  catalogue.Fill(rtkBookmarks);
  EXPECT_EQ(catalogue.FieldIndex(u"Password"), 0);
  // Shows that the catalogue was filled, so the 0 for the password is not just the answer of an
  // empty one.
  EXPECT_GT(catalogue.FieldIndex(u"Username2"), 0);

  TReportFieldCatalogue own;
  // A null caption falls back to the field's name. The second "A" does not replace the first: the
  // caption stays "A", not "Second".
  own.AddFieldMap(u"A", nullptr, rfkNumber, true, false, true);
  own.AddFieldMap(u"A", u"Second", rfkText, true, true, true);
  EXPECT_EQ(own.FieldCaption(u"A"), u"A");
  EXPECT_EQ(own.Entry(1).Kind, rfkNumber);
  EXPECT_FALSE(own.Entry(1).AllowColumn);
  // With the two above this makes 202 additions; those beyond MaxEntries are dropped and the count
  // stays at the limit.
  for (Integer i = 0; i < 200; ++i) own.AddFieldMap(u"F", nullptr, rfkText, true, true, true);
  EXPECT_EQ(own.Count(), TReportFieldCatalogue::MaxEntries);
}

TEST_F(ReportFieldsMapTest, LoadingADefinitionFillsTheCatalogueOfItsTableOrKeepsThePreviousOne) {
  fs::create_directories(Folder.Path() + "Data Files/Reports");
  // The second definition names a table that does not exist, which is the case where the catalogue
  // must stay as it was.
  WriteFileContent(DefaultFile(),
                   "[ReportsConfig]\nNumOfReports=2\n[ReportsDefs_1]\nReportTable=Messages\n"
                   "[ReportsDefs_2]\nReportTable=Noise\n");
  Model->FocusListRow(1);
  EXPECT_EQ(Model->CurrentTable(), rtkMessages);
  EXPECT_EQ(Model->Catalogue().Count(), 19);
  Model->FocusListRow(2);
  EXPECT_EQ(Model->CurrentTable(), rtkMessages);
  EXPECT_EQ(Model->Catalogue().Count(), 19);
  // A negative row stands for a table kind and loads that table's fields. Going back to row 2 then
  // keeps the planner's 7 entries, not the 19 of messages: what is kept is whatever was loaded
  // last.
  Model->FocusListRow(-rtkPlanner);
  Model->FocusListRow(2);
  EXPECT_EQ(Model->Catalogue().Count(), 7);
}
