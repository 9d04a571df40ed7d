#include <gtest/gtest.h>

#include "platform/richview/RVQtDocumentOutline.h"
#include "platform/richview/RVTable.h"

// Items become runs that keep their identity (equal neighbours stay apart),
// paragraphs blocks with their style number, line starts separators, inline
// objects replacement characters, tables Qt tables with the merged spans.
TEST(QtDocument, ItemsBecomeRunsBlocksAndTables) {
  TRVStyle style;
  TFontInfo bold = style.TextStyles[0];
  bold.Style.Include(fsBold);
  style.TextStyles.push_back(bold);
  TParaInfo centred;
  centred.Alignment = rvaCenter;
  style.ParaStyles.push_back(centred);

  TCustomRVData d;
  d.AddNLW(u"Hello", 0, 0);
  d.AddNLW(u" there", 0, -1);  // the same style: still a run of its own
  d.AddNLW(u"bold", 1, -1);
  auto line = TCustomRVItemInfo::NewText(u"second line", 0);
  line->ParaStart = false;
  line->LineStart = true;
  d.InsertItem(d.ItemCount(), std::move(line));
  d.AddBullet(3, 1);
  auto t = std::make_unique<TRVTableItemInfo>(2, 2);
  t->Cells(0, 0)->SetItemTextW(0, u"wide");
  t->Cells(1, 0)->SetItemTextW(0, u"c");
  t->Cells(1, 1)->SetItemTextW(0, u"d");
  t->MergeCells(0, 0, 2, 1);
  d.AddTable(std::move(t), 0);
  d.AddNLW(u"end", 0, 0);

  const std::string text = std::to_string(static_cast<int>(rvkText));
  const std::string bullet = std::to_string(static_cast<int>(rvkBullet));
  const std::string table = std::to_string(static_cast<int>(rvkTable));
  EXPECT_EQ(RVQtDocumentOutline(d, style),
            "block para=0 align=left\n"
            " run id=1 kind=" + text + " bold=0 obj=0 'Hello'\n"
            " run id=2 kind=" + text + " bold=0 obj=0 ' there'\n"
            " run id=3 kind=" + text + " bold=1 obj=0 'bold'\n"
            " run id=4 kind=" + text + " bold=0 obj=0 '\\nsecond line'\n"
            "block para=1 align=center\n"
            " run id=5 kind=" + bullet + " bold=0 obj=1 '\xEF\xBF\xBC'\n"
            "table rows=2 cols=2 kind=" + table + "\n"
            " cell 0,0 span=1x2 'wide'\n"
            " cell 1,0 span=1x1 'c'\n"
            " cell 1,1 span=1x1 'd'\n"
            "block para=0 align=left\n"
            " run id=13 kind=" + text + " bold=0 obj=0 'end'\n");  // the 3 cells have identities too
}
