/*
 * Holds a rich-text item list as a QTextDocument that can be edited by character position. Fill
 * builds the document from items and a style sheet, the editing methods change it, and Read turns
 * it back into items, with one Binding passed to both conversions. Style and paragraph numbers
 * travel as properties on Qt's formats, next to the look derived from them. Edits take that look
 * from the style sheet given to the last Fill.
 */
#include "platform/richview/RVTextDocument.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>

#include "platform/rtl/CodePages.h"
#include "platform/richview/RVQtDocumentPrivate.h"
#include "platform/vcl/Private.h"

namespace {

// Qt counts the final paragraph end as a character, so an empty document has a count of 1 and the
// last cursor position is the count less one. Positions outside the range move to the nearest end.
QTextCursor At(QTextDocument& D, Integer Pos) {
  QTextCursor c(&D);
  c.setPosition(std::clamp<int>(Pos, 0, D.characterCount() - 1));
  return c;
}

// From may lie after To: the anchor stays at From and the selection runs backwards.
QTextCursor Span(QTextDocument& D, Integer From, Integer To) {
  QTextCursor c = At(D, From);
  c.setPosition(std::clamp<int>(To, 0, D.characterCount() - 1), QTextCursor::KeepAnchor);
  return c;
}

}  // namespace

// A style number outside the list takes its look from style 0, while the property keeps the number
// as given. Without a style sheet the run gets only the properties.
QTextCharFormat TRVTextDocument::TImpl::NewRunFormat(Integer StyleNo, const QString& Text) {
  QTextCharFormat f;
  const TFontInfo* s = nullptr;
  if (Style && !Style->TextStyles.empty())
    s = &Style->TextStyles[StyleNo >= 0 && static_cast<std::size_t>(StyleNo) < Style->TextStyles.size()
                               ? static_cast<std::size_t>(StyleNo)
                               : 0];
  // This replaces the whole format, so it has to come before the properties are set.
  if (s) f = RVCharFormat(*s);
  f.setProperty(rvpItemKind, static_cast<int>(rvkText));
  f.setProperty(rvpStyleNo, StyleNo);
  // Qt joins neighboring text of equal format into one fragment; differing ids keep runs of the
  // same style apart.
  f.setProperty(rvpItemId, Binding.NewId());
  // The bytes are those of this very text, so a format made here must not be reused for another
  // text.
  if (s && !s->Unicode) {
    const AnsiString bytes = WideToSystemAnsi(Text.toStdU16String());
    f.setProperty(rvpAnsiText, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  }
  return f;
}

// Puts an empty document with the same settings in place and hands back the old one, contents and
// all, so the caller decides when it is destroyed. After the swap, the variable named fresh holds
// the old document.
std::unique_ptr<QTextDocument> TRVTextDocument::TImpl::Renew() {
  auto fresh = std::make_unique<QTextDocument>();
  const QTextDocument& old = *Document;
  fresh->setUndoRedoEnabled(old.isUndoRedoEnabled());
  fresh->setDefaultFont(old.defaultFont());
  fresh->setDefaultTextOption(old.defaultTextOption());
  fresh->setDocumentMargin(old.documentMargin());
  fresh->setUseDesignMetrics(old.useDesignMetrics());
  fresh->setPageSize(old.pageSize());
  fresh->rootFrame()->setFrameFormat(old.rootFrame()->frameFormat());
  Binding.Clear();
  Document.swap(fresh);
  return fresh;
}

TRVTextDocument::TRVTextDocument() {
  // Comes before the implementation is built, because Qt's fonts need an application object.
  vcl::EnsureApplication();
  FImpl = std::make_unique<TImpl>();
}

TRVTextDocument::~TRVTextDocument() = default;

bool TRVTextDocument::Fill(TCustomRVData& Data, const TRVStyle& Style, std::vector<TRVItemSpan>* Spans,
                           TRVRunIdentity Identity) {
  // Only the address is kept, and later edits read through it, so the style sheet must outlive
  // this use of the document.
  FImpl->Style = &Style;
  FImpl->Identity = Identity;
  return RVFillTextDocument(Data, Style, FImpl->Doc(), FImpl->Binding, Spans, Identity);
}

TRVRunIdentity TRVTextDocument::RunIdentity() const { return FImpl->Identity; }

bool TRVTextDocument::FramedColumns = true;

void TRVTextDocument::Read(TCustomRVData& Out, std::vector<TRVItemSpan>* Spans) {
  RVReadTextDocument(FImpl->Doc(), FImpl->Binding, Out, Spans);
}

bool TRVTextDocument::Modified() const { return FImpl->Doc().isModified(); }

Integer TRVTextDocument::CharacterCount() const { return FImpl->Doc().characterCount(); }

void TRVTextDocument::InsertText(Integer Pos, const WideString& Text, Integer StyleNo) {
  QTextCursor c = At(FImpl->Doc(), Pos);
  const QString text = QString::fromStdU16String(Text);
  c.beginEditBlock();
  c.insertText(text, FImpl->NewRunFormat(StyleNo, text));
  c.endEditBlock();
}

void TRVTextDocument::InsertParagraph(Integer Pos) {
  QTextCursor c = At(FImpl->Doc(), Pos);
  c.beginEditBlock();
  // With no format given, Qt copies the current block's format, so the new paragraph keeps the
  // paragraph number.
  c.insertBlock();
  c.endEditBlock();
}

void TRVTextDocument::InsertLineBreak(Integer Pos) {
  QTextCursor c = At(FImpl->Doc(), Pos);
  c.beginEditBlock();
  // The separator breaks the line without ending the block, so the text on both sides remains one
  // paragraph.
  c.insertText(QString(QChar::LineSeparator));
  c.endEditBlock();
}

void TRVTextDocument::Remove(Integer From, Integer To) {
  QTextCursor c = Span(FImpl->Doc(), From, To);
  c.beginEditBlock();
  c.removeSelectedText();
  c.endEditBlock();
}

void TRVTextDocument::ApplyTextStyle(Integer From, Integer To, Integer StyleNo) {
  QTextDocument& d = FImpl->Doc();
  const int from = std::clamp<int>(std::min(From, To), 0, d.characterCount() - 1);
  const int to = std::clamp<int>(std::max(From, To), 0, d.characterCount() - 1);
  // Each text fragment in the range becomes a run of the new style; objects
  // and line separators keep their formats. The pieces are found first:
  // changing formats moves the fragments.
  struct TPiece {
    int Pos;
    QString Text;
    QVariant Tag;
  };
  std::vector<TPiece> pieces;
  for (QTextBlock b = d.findBlock(from); b.isValid() && b.position() < to; b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      // The part of the fragment inside the range. A fragment at 10 with length 8 and a range of
      // 12 to 15 give a = 12 and e = 15, so mid takes 3 characters from offset 2.
      const int a = std::max(from, f.position()), e = std::min(to, f.position() + f.length());
      if (a >= e || f.charFormat().objectType() == RVObjectType) continue;
      int p = a;
      for (const QString& piece : f.text().mid(a - f.position(), e - a).split(QChar::LineSeparator)) {
        if (!piece.isEmpty()) pieces.push_back({p, piece, f.charFormat().property(rvpTag)});
        // The extra 1 steps over the separator that split removed. With p = 12 and "ab",
        // separator, "c", the pieces start at 12 and 15.
        p += static_cast<int>(piece.size()) + 1;
      }
    }
  QTextCursor edit(&d);
  // Groups the changes made through the other cursors, so one undo takes them back together.
  // Formats do not change the text length, so the collected positions stay right throughout.
  edit.beginEditBlock();
  for (const TPiece& piece : pieces) {
    QTextCursor c = Span(d, piece.Pos, piece.Pos + static_cast<int>(piece.Text.size()));
    QTextCharFormat nf = FImpl->NewRunFormat(StyleNo, piece.Text);
    // The new format replaces the old one entirely, so the tag would be lost unless it was put
    // back.
    nf.setProperty(rvpTag, piece.Tag);
    c.setCharFormat(nf);
  }
  edit.endEditBlock();
}

void TRVTextDocument::ApplyParaStyle(Integer From, Integer To, Integer ParaNo) {
  QTextCursor c = Span(FImpl->Doc(), From, To);
  QTextBlockFormat b;
  if (FImpl->Style && !FImpl->Style->ParaStyles.empty())
    b = RVBlockFormat(FImpl->Style->ParaStyles[ParaNo >= 0 && static_cast<std::size_t>(ParaNo) < FImpl->Style->ParaStyles.size()
                                                  ? static_cast<std::size_t>(ParaNo)
                                                  : 0]);
  b.setProperty(rvpParaNo, ParaNo);
  c.beginEditBlock();
  // Qt applies this to each block the selection touches, even in part, and replaces the old block
  // format instead of merging into it.
  c.setBlockFormat(b);
  c.endEditBlock();
}

bool TRVTextDocument::CanUndo() const { return FImpl->Doc().isUndoAvailable(); }
bool TRVTextDocument::CanRedo() const { return FImpl->Doc().isRedoAvailable(); }
// Style numbers, ids and tags live in the formats, so undo brings them back along with the look.
void TRVTextDocument::Undo() { FImpl->Doc().undo(); }
void TRVTextDocument::Redo() { FImpl->Doc().redo(); }

std::string TRVTextDocument::Outline() const { return RVOutlineQtDocument(FImpl->Doc()); }
