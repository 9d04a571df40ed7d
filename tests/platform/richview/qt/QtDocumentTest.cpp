/*
 * Converts a small rich-view document of text, a bullet and a merged table with
 * RVFillTextDocument, then walks the resulting QTextDocument from its first block to its last.
 * Runs flattens a block's fragments into records that can be compared one by one. The checks go in
 * document order, because each position is reached from the one before.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include "platform/richview/RVGraphics.h"
#include "platform/richview/RVQtDocumentPrivate.h"
#include "platform/richview/RVTable.h"

namespace {

// QGuiApplication keeps references to argc and argv, so they are static like the application
// itself, which is made once, at the first call.
QGuiApplication& App() {
  static int argc = 1;
  static char name[] = "platform_richview_tests";
  static char* argv[] = {name, nullptr};
  static QGuiApplication app(argc, argv);
  return app;
}

struct TRun {
  int Id;
  int Kind;
  QString Text;
  bool Object;
};

// intProperty gives 0 where a format lacks the property, so an unmarked fragment shows up with id
// 0.
std::vector<TRun> Runs(const QTextBlock& b) {
  std::vector<TRun> out;
  for (auto it = b.begin(); !it.atEnd(); ++it) {
    const QTextFragment f = it.fragment();
    out.push_back({f.charFormat().intProperty(rvpItemId), f.charFormat().intProperty(rvpItemKind), f.text(),
                   f.charFormat().objectType() == RVObjectType});
  }
  return out;
}

}  // namespace

// Items become runs that keep their identity (equal neighbours stay apart),
// paragraphs blocks with their style number, line starts separators, inline
// objects replacement characters, tables Qt tables with the merged spans.
TEST(QtDocument, ItemsBecomeRunsBlocksAndTables) {
  App();
  TRVStyle style;
  TFontInfo bold = style.TextStyles[0];
  bold.Style.Include(fsBold);
  style.TextStyles.push_back(bold);
  TParaInfo centred;
  centred.Alignment = rvaCenter;
  style.ParaStyles.push_back(centred);

  TCustomRVData d;
  // Paragraph number 0 starts a paragraph, -1 continues the current one.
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
  // The spans are columns first, then rows: the top row becomes one cell two columns wide.
  t->MergeCells(0, 0, 2, 1);
  d.AddTable(std::move(t), 0);
  d.AddNLW(u"end", 0, 0);

  QTextDocument doc;
  RVFillTextDocument(d, style, doc);
  QTextBlock b = doc.begin();
  const auto first = Runs(b);
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(first[0].Id, 1);
  EXPECT_EQ(first[1].Id, 2);
  EXPECT_EQ(first[1].Text, " there");
  EXPECT_EQ(first[2].Text, "bold");
  EXPECT_EQ(first[3].Text, QString(QChar::LineSeparator) + "second line");
  EXPECT_EQ(b.blockFormat().intProperty(rvpParaNo), 0);
  EXPECT_TRUE(b.begin().fragment().charFormat().fontWeight() != QFont::Bold);
  EXPECT_EQ((++(++b.begin())).fragment().charFormat().fontWeight(), QFont::Bold);

  b = b.next();
  EXPECT_EQ(b.blockFormat().intProperty(rvpParaNo), 1);
  EXPECT_EQ(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  const auto second = Runs(b);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_TRUE(second[0].Object);
  EXPECT_EQ(second[0].Kind, static_cast<int>(rvkBullet));

  // The bullet's block stands right before the table, so one step forward enters the first cell.
  QTextCursor c(b);
  c.movePosition(QTextCursor::NextBlock);
  QTextTable* table = c.currentTable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rows(), 2);
  EXPECT_EQ(table->columns(), 2);
  EXPECT_EQ(table->cellAt(0, 0).columnSpan(), 2);
  EXPECT_EQ(table->cellAt(0, 0).firstCursorPosition().block().text(), "wide");
  EXPECT_EQ(table->cellAt(1, 1).firstCursorPosition().block().text(), "d");
  EXPECT_EQ(table->format().intProperty(rvpItemKind), static_cast<int>(rvkTable));

  QTextCursor after = table->lastCursorPosition();
  after.movePosition(QTextCursor::NextBlock);
  EXPECT_EQ(after.block().text(), "end");
  // Ids run on through the table: four texts, the bullet, the table and three cell texts take 1 to
  // 9.
  EXPECT_EQ(after.block().begin().fragment().charFormat().intProperty(rvpItemId), 10);
}
