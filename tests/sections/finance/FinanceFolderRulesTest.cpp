// The finance folder kinds and the per-folder-type list layouts, without a
// window: the kind table, the sub-folder rule, the delete texts, and the
// layouts through the settings file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "controls/plixRegistry.h"
#include "sections/finance/FinanceFolderRules.h"
#include "sections/finance/FinanceListLayout.h"
#include "tests/support/TestFolder.h"

namespace {

// Checks how a finance folder's type number decides its list, its permissions and the type of its
// sub-folders, and how list layouts are stored for each folder type. The rules are static lookups,
// so they are run as a table of cases and as whole texts. The layout tests work on a settings file
// in a scratch folder: a designed state is changed, saved under a prefix made from the type,
// checked as plain text and loaded into a fresh designed state. Load replaces what the file holds
// and leaves the rest, so the state passed in supplies the defaults.
TEST(FinanceFolderRules, KindsListsAndPermissions) {
  struct TCase {
    Integer Type;
    TFinanceListKind List;
    bool User;
    // Kept apart from User because the two differ for 1740, which is no user folder and can still
    // be renamed or deleted.
    bool RenameDelete;
    // The type a folder made beneath this one gets. Both 1760 and 1765 give 1765, while 1740 and
    // 5700 give 1730.
    Integer SubFolder;
    const char16_t* Totals0;
  };
  const TCase cases[] = {
      {1700, TFinanceListKind::Nothing, false, false, 1730, u"Net"},
      {1790, TFinanceListKind::General, false, false, 1730, u"Net"},
      {1730, TFinanceListKind::General, true, true, 1730, u"Net"},
      {1760, TFinanceListKind::Sales, false, false, 1765, u"Net"},
      {1765, TFinanceListKind::Sales, true, true, 1765, u"Net"},
      {1770, TFinanceListKind::Purchases, false, false, 1775, u"Net"},
      {1775, TFinanceListKind::Purchases, true, true, 1775, u"Net"},
      {1780, TFinanceListKind::Banking, false, false, 1785, u"Deposits"},
      {1785, TFinanceListKind::Banking, true, true, 1785, u"Deposits"},
      {1740, TFinanceListKind::Spreadsheet, false, true, 1730, u""},
      {1766, TFinanceListKind::Ignored, false, false, 1730, u""},
      {5700, TFinanceListKind::KeepRows, false, false, 1730, u""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Type);
    const TFinanceFolderKind* kind = TFinanceFolderRules::Kind(c.Type);
    // Fatal, because the checks that follow read through the pointer.
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->List, c.List);
    EXPECT_EQ(TFinanceFolderRules::IsUserFolder(c.Type), c.User);
    EXPECT_EQ(TFinanceFolderRules::CanRenameOrDelete(c.Type), c.RenameDelete);
    EXPECT_EQ(TFinanceFolderRules::NewSubFolderType(c.Type), c.SubFolder);
    EXPECT_EQ(WideString(kind->Totals[0]), c.Totals0);
  }
  // An unknown type gives null and not a default kind, so a caller has to test the result.
  EXPECT_EQ(TFinanceFolderRules::Kind(600), nullptr);
  // Having a kind is not enough to list transactions: 5700 and 1740 are both in the table above
  // and are refused here.
  EXPECT_FALSE(TFinanceFolderRules::ListsTransactions(5700));
  EXPECT_FALSE(TFinanceFolderRules::ListsTransactions(1740));
  // The list kind of 1700 is Nothing, yet it counts among the types that list transactions.
  EXPECT_TRUE(TFinanceFolderRules::ListsTransactions(1700));
  EXPECT_EQ(WideString(TFinanceFolderRules::Kind(1780)->Totals[2]), u"Balance");
  EXPECT_EQ(WideString(TFinanceFolderRules::Kind(1785)->PropertiesName), u"Finance Banking Folder");
}

// The texts are compared whole, line breaks included. FolderQuestion has three forms: a count of 0
// leaves the bracket out, 1 uses the singular, and 12 gives "all 12 records".
TEST(FinanceFolderRules, DeleteTexts) {
  EXPECT_EQ(TFinanceFolderRules::SpreadsheetRefusal(),
            u"Any SpreadSheet that contains sub-items cannot be deleted. You must first delete the sub-items before "
            u"attempting to delete this SpreadSheet.");
  EXPECT_EQ(TFinanceFolderRules::SpreadsheetQuestion(u"Budget"),
            u"Budget\r\n\r\nAre you sure you want to delete this SpreadSheet? Once deleted, you will not be able to "
            u"retrieve it.");
  EXPECT_EQ(TFinanceFolderRules::SubFoldersQuestion(),
            u"This folder contains sub-folder. Deleting this folder will also remove the sub-folders. Are you sure "
            u"you want to continue?");
  EXPECT_EQ(TFinanceFolderRules::FolderQuestion(u"Q1", 0),
            u"Q1\r\n\r\nAre you sure you want to delete this folder? Once deleted, you will not be able to retrieve "
            u"it.");
  EXPECT_EQ(TFinanceFolderRules::FolderQuestion(u"Q1", 1),
            u"Q1 (Contains 1 record)\r\n\r\nAre you sure you want to delete this folder and the 1 record residing in "
            u"this folder? Once deleted, you will not be able to retrieve the data.");
  EXPECT_EQ(TFinanceFolderRules::FolderQuestion(u"Q1", 12),
            u"Q1 (Contains 12 records)\r\n\r\nAre you sure you want to delete this folder and all 12 records residing "
            u"in this folder? Once deleted, you will not be able to retrieve the data.");
}

TEST(FinanceListLayout, EachFolderTypeKeepsItsOwnColumns) {
  TTestFolder folder("financelayout");
  const std::string file = folder / "VellumixSettings.ini";
  TFinanceListState sales = TFinanceListLayout::Designed(TFinanceListLayout::ListColumns(), 5);
  // Fatal, since columns up to index 25 are read below.
  ASSERT_EQ(sales.Columns.size(), 32u);
  EXPECT_EQ(sales.Columns[0].Width, 22);
  EXPECT_EQ(sales.Columns[15].Width, TFinanceListLayout::DefaultColumnWidth);
  EXPECT_FALSE(sales.Columns[4].Visible);
  EXPECT_TRUE(sales.Columns[25].Visible);
  sales.Columns[1].Width = 140;
  sales.Columns[4].Visible = true;
  sales.SortColumn = 9;
  sales.SortDirection = 1;
  TFinanceListState banking = TFinanceListLayout::Designed(TFinanceListLayout::ListColumns(), 5);
  banking.Columns[1].Width = 33;
  {
    // The writer has a block of its own, so it is gone before the file is read, first as plain
    // text and then through a second registry object.
    TplixRegistry s(file);
    ASSERT_TRUE(s.OpenKey("Finance", true));
    TFinanceListLayout::Save(s, TFinanceListLayout::TypePrefix(1760), "vstFinanceList", sales);
    TFinanceListLayout::Save(s, TFinanceListLayout::TypePrefix(1780), "vstFinanceList", banking);
    s.CloseKey();
  }
  std::ifstream in(file);
  // The extra parentheses around the first iterator keep this from being read as the declaration
  // of a function.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("1760.vstFinanceList.ListViewColWid.1=140"), std::string::npos);
  EXPECT_NE(text.find("1780.vstFinanceList.ListViewColWid.1=33"), std::string::npos);
  EXPECT_NE(text.find("1760.vstFinanceList.Header.SortColumn=9"), std::string::npos);
  EXPECT_NE(text.find("1760.vstFinanceList.Header.SortDirection=1"), std::string::npos);

  TplixRegistry s(file);
  // Opened without leave to create the key, so this fails if the save above wrote no Finance
  // section.
  ASSERT_TRUE(s.OpenKey("Finance", false));
  TFinanceListState read = TFinanceListLayout::Designed(TFinanceListLayout::ListColumns(), 5);
  TFinanceListLayout::Load(s, TFinanceListLayout::TypePrefix(1760), "vstFinanceList", read);
  EXPECT_EQ(read.Columns[1].Width, 140);
  EXPECT_TRUE(read.Columns[4].Visible);
  EXPECT_EQ(read.SortColumn, 9);
  EXPECT_EQ(read.SortDirection, 1);
  TFinanceListState other = TFinanceListLayout::Designed(TFinanceListLayout::ListColumns(), 5);
  TFinanceListLayout::Load(s, TFinanceListLayout::TypePrefix(1780), "vstFinanceList", other);
  EXPECT_EQ(other.Columns[1].Width, 33);
  // The designed sort column is 5 and banking was saved with it, so a 9 here would have come from
  // the layout of 1760.
  EXPECT_EQ(other.SortColumn, 5);
  // A type never saved keeps the designed state.
  TFinanceListState none = TFinanceListLayout::Designed(TFinanceListLayout::ListColumns(), 5);
  TFinanceListLayout::Load(s, TFinanceListLayout::TypePrefix(1790), "vstFinanceList", none);
  // 60 is the designed width. The other two types were saved with 140 and 33, and neither may show
  // up here.
  EXPECT_EQ(none.Columns[1].Width, 60);
  EXPECT_EQ(none.SortColumn, 5);
  EXPECT_EQ(none.SortDirection, 0);
}

// Values are judged one at a time. Sort column 40 lies outside a list of 15 and the designed -1
// stays, while the direction 1 beside it is taken.
TEST(FinanceListLayout, ASortColumnBeyondTheListIsNotTaken) {
  TTestFolder folder("financelayoutbad");
  const std::string file = folder / "VellumixSettings.ini";
  // Written by hand, because a save from a real list would not produce column 99. Its width finds
  // no column, and the size check at the end shows that the list did not grow for it.
  std::ofstream(file) << "[Finance]\nvstTrans.Header.SortColumn=40\nvstTrans.Header.SortDirection=1\n"
                         "vstTrans.ListViewColWid.2=88\nvstTrans.ListViewColVis.11=1\nvstTrans.ListViewColPos.3=7\n"
                         "vstTrans.ListViewColWid.99=5\n";
  TplixRegistry s(file);
  ASSERT_TRUE(s.OpenKey("Finance", false));
  TFinanceListState lines = TFinanceListLayout::Designed(TFinanceListLayout::LineColumns(), -1);
  TFinanceListLayout::Load(s, AnsiString(), "vstTrans", lines);
  EXPECT_EQ(lines.SortColumn, -1);
  EXPECT_EQ(lines.SortDirection, 1);
  EXPECT_EQ(lines.Columns[2].Width, 88);
  EXPECT_TRUE(lines.Columns[11].Visible);
  EXPECT_EQ(lines.Columns[3].Position, 7);
  EXPECT_EQ(lines.Columns.size(), 15u);
}

}  // namespace
