/*
 * Checks the reading and writing of cell references, ranges and page names without a workbook.
 * Most tests go both ways, parsing a text and printing it again, so that the two directions cannot
 * drift apart. Rows and columns are zero-based in the structures and one-based or lettered in the
 * text.
 */
#include "platform/spreadsheet/cxSSReferences.h"

#include <gtest/gtest.h>

#include "SheetTestSupport.h"

namespace {

TEST(SheetReferences, CellReferencesBothWays) {
  struct TCase {
    const char* Text;
    Integer Row, Col;
    bool RowAbs, ColAbs;
  };
  // The column letters have no zero digit: Z is 25 and AA follows as 26. IV65536 is the last cell.
  const TCase cases[] = {
      {"A1", 0, 0, false, false},       {"Z1", 0, 25, false, false},     {"AA1", 0, 26, false, false},
      {"AZ10", 9, 51, false, false},    {"BA3", 2, 52, false, false},    {"IV65536", 65535, 255, false, false},
      {"$A$1", 0, 0, true, true},       {"A$1", 0, 0, true, false},      {"$A1", 0, 0, false, true},
      {"$IV$65536", 65535, 255, true, true},
  };
  for (const TCase& c : cases) {
    TcxSSCellRef ref;
    ASSERT_TRUE(cxSSParseCellRef(W(c.Text), ref)) << c.Text;
    EXPECT_EQ(ref.Row, c.Row) << c.Text;
    EXPECT_EQ(ref.Col, c.Col) << c.Text;
    EXPECT_EQ(ref.RowAbsolute, c.RowAbs) << c.Text;
    EXPECT_EQ(ref.ColAbsolute, c.ColAbs) << c.Text;
    EXPECT_EQ(U(cxSSCellRefText(ref)), c.Text);
  }
  TcxSSCellRef lower;
  ASSERT_TRUE(cxSSParseCellRef(u"b7", lower));
  EXPECT_EQ(U(cxSSCellRefText(lower)), "B7");
}

TEST(SheetReferences, EveryColumnNameReadsBack) {
  for (Integer col = 0; col <= cxSSMaxCol; ++col) {
    TcxSSCellRef ref;
    ref.Col = col;
    // Varies the row along with the column and ends exactly at the last one: 255 * 257 = 65535.
    ref.Row = col * 257;
    TcxSSCellRef back;
    ASSERT_TRUE(cxSSParseCellRef(cxSSCellRefText(ref), back)) << col;
    EXPECT_EQ(back, ref);
  }
}

TEST(SheetReferences, MalformedReferencesAreRefused) {
  // IW1 and A65537 are each one step past the last column and row.
  for (const char* text : {"", "A", "1", "A0", "IW1", "A65537", "AAAA1", "$$A1", "A$$1", "A1B", "A1_", "A 1",
                           "1A", "A-1", "A1:", ":A1", "A1:B", "'Page 2!A1", "''!A1", "A1:B2:C3", "A1000000"}) {
    TcxSSReferenceText ref;
    EXPECT_FALSE(cxSSParseReference(W(text), ref)) << text;
  }
}

TEST(SheetReferences, RangesAndPages) {
  // The same structure is used for each parse, so the checks for no page and no range also show
  // that older results are cleared.
  TcxSSReferenceText ref;
  ASSERT_TRUE(cxSSParseReference(u"B2:D5", ref));
  EXPECT_FALSE(ref.HasPage);
  EXPECT_TRUE(ref.IsRange);
  EXPECT_EQ(ref.First.Row, 1);
  EXPECT_EQ(ref.Last.Col, 3);
  EXPECT_EQ(ref.Last.Row, 4);

  ASSERT_TRUE(cxSSParseReference(u"'Page 2'!A1", ref));
  EXPECT_TRUE(ref.HasPage);
  EXPECT_EQ(U(ref.Page), "Page 2");
  EXPECT_FALSE(ref.IsRange);

  ASSERT_TRUE(cxSSParseReference(u"Totals!$B$2:C3", ref));
  EXPECT_EQ(U(ref.Page), "Totals");
  EXPECT_TRUE(ref.First.RowAbsolute);

  ASSERT_TRUE(cxSSParseReference(u"'It''s'!A1", ref));
  EXPECT_EQ(U(ref.Page), "It's");

  // Quotes are needed where the bare name would read as something else, such as A1 or 2024, or
  // holds a blank or an apostrophe, which is doubled inside them.
  const std::pair<const char*, const char*> qualifiers[] = {
      {"Page 2", "'Page 2'!"}, {"Totals", "Totals!"}, {"It's", "'It''s'!"},
      {"A1", "'A1'!"},         {"2024", "'2024'!"},    {"Sum_1", "Sum_1!"},
  };
  for (const auto& [page, written] : qualifiers) {
    EXPECT_EQ(U(cxSSPageQualifier(W(page))), written) << page;
    std::size_t pos = 0;
    WideString back;
    ASSERT_TRUE(cxSSScanPageQualifier(W(written), pos, back)) << written;
    EXPECT_EQ(U(back), page);
  }
}

TEST(SheetReferences, SelectionReference) {
  EXPECT_EQ(U(SelectionReference(TcxSSRange::Cell(0, 0))), "A1");
  // The range lists column before row, left, top, right, bottom, while Cell takes the row first.
  EXPECT_EQ(U(SelectionReference(TcxSSRange{1, 1, 3, 4})), "B2:D5");
  EXPECT_EQ(U(SelectionReference(TcxSSRange{0, 0, 0, 2})), "A1:A3");
  EXPECT_EQ(U(SelectionReference(TcxSSRange::Cell(65535, 255))), "IV65536");
}

}  // namespace
