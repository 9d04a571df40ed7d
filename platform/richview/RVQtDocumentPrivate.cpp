#include "platform/richview/RVQtDocumentPrivate.h"

#include <QColor>
#include <QTextCursor>
#include <QTextTable>

#include "platform/richview/RVTable.h"

namespace {

// Windows colour values (0x00BBGGRR); none and system colours give no brush.
bool ToColor(TRVColor c, QColor& Out) {
  if (c == rvclNone || c < 0) return false;
  Out = QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return true;
}

template <class T>
const T* StyleAt(const std::vector<T>& List, Integer No) {
  if (List.empty()) return nullptr;
  return &List[No >= 0 && static_cast<std::size_t>(No) < List.size() ? static_cast<std::size_t>(No) : 0];
}

struct TFiller {
  const TRVStyle& Style;
  int NextId = 1;

  QTextCharFormat ItemFormat(const TCustomRVItemInfo& item) {
    QTextCharFormat f;
    if (item.Kind == rvkText) {
      if (const auto* s = StyleAt(Style.TextStyles, item.StyleNo)) f = RVCharFormat(*s);
      f.setProperty(rvpStyleNo, item.StyleNo);
    } else {
      f.setObjectType(RVObjectType);
    }
    f.setProperty(rvpItemKind, static_cast<int>(item.Kind));
    f.setProperty(rvpTag, QString::fromStdU16String(item.Tag));
    f.setProperty(rvpItemId, NextId++);
    return f;
  }

  QTextBlockFormat BlockFormat(Integer ParaNo) {
    QTextBlockFormat b;
    if (const auto* s = StyleAt(Style.ParaStyles, ParaNo)) b = RVBlockFormat(*s);
    b.setProperty(rvpParaNo, ParaNo);
    return b;
  }

  // Lays the items at the cursor, which stands in an empty block that the
  // first item's paragraph takes.
  void Fill(QTextCursor& cursor, const TCustomRVData& data) {
    // The cursor's block is empty and nobody's yet: at the start, and after
    // a table, which Qt always follows with a block.
    bool freshBlock = true;
    for (Integer i = 0; i < data.ItemCount(); ++i) {
      const auto& item = data.GetItem(i);
      if (item.Kind == rvkTable) {
        // A table is a frame between blocks of its own.
        FillTable(cursor, *item.Table);
        freshBlock = true;
        continue;
      }
      if (item.ParaStart && !freshBlock)
        cursor.insertBlock(BlockFormat(item.ParaNo));
      else if (item.ParaStart)
        cursor.setBlockFormat(BlockFormat(item.ParaNo));
      freshBlock = false;
      const QTextCharFormat f = ItemFormat(item);
      // A new line of the same paragraph: a line separator in the item's own
      // run (without the object type), so the run's first character says it.
      if (item.LineStart) {
        QTextCharFormat separator = f;
        separator.clearProperty(QTextFormat::ObjectType);
        cursor.insertText(QString(QChar::LineSeparator), separator);
      }
      if (item.Kind != rvkText)
        cursor.insertText(QString(QChar::ObjectReplacementCharacter), f);
      else if (item.TextLength() > 0)
        cursor.insertText(QString::fromStdU16String(item.TextW()), f);
      else if (!item.LineStart)
        cursor.setBlockCharFormat(f);  // an empty line keeps its run's format
    }
  }

  void FillTable(QTextCursor& cursor, const TRVTableItemInfo& t) {
    QTextTableFormat tf;
    tf.setBorder(t.BorderWidth);
    tf.setCellSpacing(t.CellHSpacing);
    tf.setCellPadding(t.CellPadding);
    QColor c;
    if (ToColor(t.Color, c)) tf.setBackground(c);
    if (ToColor(t.BorderColor, c)) tf.setBorderBrush(c);
    if (t.BestWidth < 0)
      tf.setWidth(QTextLength(QTextLength::PercentageLength, -t.BestWidth));
    else if (t.BestWidth > 0)
      tf.setWidth(QTextLength(QTextLength::FixedLength, t.BestWidth));
    tf.setProperty(rvpItemKind, static_cast<int>(rvkTable));
    tf.setProperty(rvpItemId, NextId++);
    QTextTable* table = cursor.insertTable(t.RowCount(), t.ColCount(), tf);
    for (Integer r = 0; r < t.RowCount(); ++r)
      for (Integer col = 0; col < t.ColCount(); ++col)
        if (const auto* cell = t.Cells(r, col); cell && (cell->RowSpan > 1 || cell->ColSpan > 1))
          table->mergeCells(r, col, cell->RowSpan, cell->ColSpan);
    for (Integer r = 0; r < t.RowCount(); ++r)
      for (Integer col = 0; col < t.ColCount(); ++col) {
        const auto* cell = t.Cells(r, col);
        if (!cell) continue;
        QTextTableCell qcell = table->cellAt(r, col);
        QTextTableCellFormat cf = qcell.format().toTableCellFormat();
        if (ToColor(cell->Color, c)) cf.setBackground(c);
        qcell.setFormat(cf);
        QTextCursor inside = qcell.firstCursorPosition();
        Fill(inside, *cell);
      }
    cursor = table->lastCursorPosition();
    cursor.movePosition(QTextCursor::NextCharacter);
  }
};

}  // namespace

QTextCharFormat RVCharFormat(const TFontInfo& s) {
  QTextCharFormat f;
  f.setFontFamilies({QString::fromStdU16String(s.FontName)});
  f.setFontPointSize(s.Size);
  f.setFontWeight(s.Style.Contains(fsBold) ? QFont::Bold : QFont::Normal);
  f.setFontItalic(s.Style.Contains(fsItalic));
  f.setFontUnderline(s.Style.Contains(fsUnderline));
  f.setFontStrikeOut(s.Style.Contains(fsStrikeOut));
  f.setFontOverline(s.Overline);
  QColor c;
  if (ToColor(s.Color, c)) f.setForeground(c);
  if (ToColor(s.BackColor, c)) f.setBackground(c);
  if (s.VShift > 0)
    f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
  else if (s.VShift < 0)
    f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
  f.setAnchor(s.Jump);
  return f;
}

QTextBlockFormat RVBlockFormat(const TParaInfo& s) {
  QTextBlockFormat b;
  static const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter, Qt::AlignJustify};
  b.setAlignment(aligns[s.Alignment <= rvaJustify ? s.Alignment : 0]);
  b.setTextIndent(s.FirstIndent);
  b.setLeftMargin(s.LeftIndent);
  b.setRightMargin(s.RightIndent);
  b.setTopMargin(s.SpaceBefore);
  b.setBottomMargin(s.SpaceAfter);
  if (s.LineSpacingType == rvlsPercent)
    b.setLineHeight(s.LineSpacing, QTextBlockFormat::ProportionalHeight);
  else
    b.setLineHeight(s.LineSpacing, QTextBlockFormat::LineDistanceHeight);
  b.setNonBreakableLines(s.NoWrap);
  b.setLayoutDirection(s.RightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
  QColor c;
  if (ToColor(s.Background.Color, c)) b.setBackground(c);
  return b;
}

void RVFillTextDocument(const TCustomRVData& Data, const TRVStyle& Style, QTextDocument& Document) {
  Document.clear();
  TFiller filler{Style};
  QTextCursor cursor(&Document);
  filler.Fill(cursor, Data);
}
