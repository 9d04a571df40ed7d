/*
 * Lays an item list into a temporary QTextDocument and walks the root frame in document order,
 * appending lines for what it finds to one string that the helpers share. The numbers come from
 * properties the fill stored on Qt's formats, so one that was never set prints as 0.
 */
#include "platform/richview/RVQtDocumentOutline.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include "platform/richview/RVQtDocumentPrivate.h"
#include "platform/vcl/Private.h"

namespace {

std::string Shown(const QString& Text) {
  QString t = Text;
  t.replace(QChar::LineSeparator, QStringLiteral("\\n"));
  return t.toStdString();
}

const char* AlignmentName(Qt::Alignment A) {
  // The mask drops vertical flags, which would otherwise keep a combined value from matching a
  // case.
  switch (A & Qt::AlignHorizontal_Mask) {
    case Qt::AlignHCenter: return "center";
    case Qt::AlignRight: return "right";
    case Qt::AlignJustify: return "justify";
    default: return "left";
  }
}

void OutlineBlock(const QTextBlock& B, std::string& Out) {
  Out += "block para=" + std::to_string(B.blockFormat().intProperty(rvpParaNo)) +
         " align=" + AlignmentName(B.blockFormat().alignment()) + "\n";
  for (auto it = B.begin(); !it.atEnd(); ++it) {
    const QTextFragment f = it.fragment();
    const QTextCharFormat cf = f.charFormat();
    // An object on a new line gives two runs with one id: the separator, laid without the object
    // type, as obj=0, then the object as obj=1.
    Out += " run id=" + std::to_string(cf.intProperty(rvpItemId)) +
           " kind=" + std::to_string(cf.intProperty(rvpItemKind)) +
           " bold=" + (cf.fontWeight() == QFont::Bold ? "1" : "0") +
           " obj=" + (cf.objectType() == RVObjectType ? "1" : "0") + " '" + Shown(f.text()) + "'\n";
  }
}

void OutlineTable(QTextTable& T, std::string& Out) {
  Out += "table rows=" + std::to_string(T.rows()) + " cols=" + std::to_string(T.columns()) +
         " kind=" + std::to_string(T.format().intProperty(rvpItemKind)) + "\n";
  for (int r = 0; r < T.rows(); ++r)
    for (int c = 0; c < T.columns(); ++c) {
      // For a covered position Qt returns the merged cell itself: with 0,0 spanning 1x2, asking
      // for 0,1 gives column 0, so it is skipped.
      const QTextTableCell cell = T.cellAt(r, c);
      if (cell.row() != r || cell.column() != c) continue;  // covered by a merged cell
      Out += " cell " + std::to_string(r) + "," + std::to_string(c) + " span=" +
             std::to_string(cell.rowSpan()) + "x" + std::to_string(cell.columnSpan()) + " '" +
             Shown(cell.firstCursorPosition().block().text()) + "'\n";
    }
}

}  // namespace

std::string RVQtDocumentOutline(const TCustomRVData& Data, const TRVStyle& Style) {
  // Qt needs its application object before fonts are used, so this precedes the document.
  vcl::EnsureApplication();
  QTextDocument doc;
  RVFillTextDocument(Data, Style, doc);
  return RVOutlineQtDocument(doc);
}

std::string RVOutlineQtDocument(const QTextDocument& Document) {
  std::string out;
  QTextFrame* root = Document.rootFrame();
  // Only direct children of the root are visited; a table nested in a cell gets no line.
  for (auto it = root->begin(); !it.atEnd(); ++it) {
    if (QTextFrame* child = it.currentFrame()) {
      if (auto* table = qobject_cast<QTextTable*>(child))
        OutlineTable(*table, out);
      else  // a table's cell laid as a frame
        out += "frame cell=" + std::to_string(child->frameFormat().intProperty(rvpCellId)) +
               " kind=" + std::to_string(child->frameFormat().intProperty(rvpItemKind)) + "\n";
    } else {
      // The empty block after a table also lands here, as para=0 without runs if no item took it.
      OutlineBlock(it.currentBlock(), out);
    }
  }
  return out;
}
