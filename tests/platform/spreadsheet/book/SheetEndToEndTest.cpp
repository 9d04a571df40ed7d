// The control end to end: a workbook made by mouse and keys only (cells
// typed, a formula, a column sized by its header edge, a page renamed on
// its tab, a second page reached through its tab), saved as a workbook
// file, loaded into a new control, where every edit is found.
#include <gtest/gtest.h>

#include "SheetFixture.h"
#include "platform/rtl/Streams.h"
#include "tests/support/TestFolder.h"

namespace {

class SheetEndToEnd : public SheetTest_ {};

TEST_F(SheetEndToEnd, EditsMadeByMouseAndKeysSurviveTheWorkbookFile) {
  TTestFolder folder("sheet");
  Sheet->SetPageCount(2);
  Enter("A1", "Rent");
  Key(VK_UP);
  Key(VK_RIGHT);
  Type("950");
  Key(VK_TAB);
  Type("=B1*12");
  Key(VK_RETURN);
  // Column A sized by dragging its header's edge.
  const TRect a = Sheet->ViewInfo().HeaderCellRect(1, 0);
  VclTest::Drag(Sheet, {a.Right - 1, a.Top + 4}, Sheet, {a.Right + 39, a.Top + 4});
  // The first page renamed on its tab.
  const TRect tab0 = Sheet->ViewInfo().Tabs().at(0).Bounds;
  VclTest::DoubleClick(Sheet, (tab0.Left + tab0.Right) / 2, (tab0.Top + tab0.Bottom) / 2);
  Type("Home");
  Key(VK_RETURN);
  // On the second page, a formula reading the first.
  const TRect tab1 = Sheet->ViewInfo().Tabs().at(1).Bounds;
  VclTest::Click(Sheet, (tab1.Left + tab1.Right) / 2, (tab1.Top + tab1.Bottom) / 2);
  ASSERT_EQ(Sheet->ActivePage(), 1);
  Enter("C3", "=Home!C1/2");
  EXPECT_EQ(Value(Sheet->Book(), "C3", 1), "n:5700");

  const std::string path = folder / "budget.xls";
  {
    TMemoryStream file;
    Sheet->SaveToStream(file);
    file.SaveToFile(path);
  }

  auto* other = new TcxSpreadSheetBook(Form.get());
  other->SetParent(Form.get());
  TMemoryStream file;
  file.LoadFromFile(path);
  other->LoadFromStream(file);
  const TcxSSWorkbook& b = other->Book();
  ASSERT_EQ(b.PageCount(), 2);
  EXPECT_EQ(U(b.Page(0).Caption()), "Home");
  EXPECT_EQ(Text(b, "A1"), "Rent");
  EXPECT_EQ(Value(b, "B1"), "n:950");
  EXPECT_EQ(Text(b, "C1"), "=B1*12");
  EXPECT_EQ(Value(b, "C1"), "n:11400");
  EXPECT_EQ(b.Page(0).ColumnWidth(0), 120);
  EXPECT_EQ(Text(b, "C3", 1), "=Home!C1/2");
  EXPECT_EQ(Value(b, "C3", 1), "n:5700");
  EXPECT_EQ(other->ActivePage(), 1) << "the page on show when it was saved";
  // And the loaded book edits: a change on the first page reaches the second.
  const TRect homeTab = other->ViewInfo().Tabs().at(0).Bounds;
  VclTest::Click(other, homeTab.Left + 5, homeTab.Top + 5);
  ASSERT_EQ(other->ActivePage(), 0);
  TRect b1;
  ASSERT_TRUE(other->ViewInfo().CellRect(0, 1, b1));
  VclTest::Click(other, b1.Left + 5, b1.Top + 5);
  VclTest::TypeText(other, u"1");
  ASSERT_NE(other->InplaceEditor(), nullptr);
  VclTest::TypeText(other->InplaceEditor(), u"000");
  VclTest::Key(other->InplaceEditor(), VK_RETURN);
  EXPECT_EQ(Value(b, "C3", 1), "n:6000");
}

}  // namespace
