#include "platform/richview/RVQtDocumentPrivate.h"

#include <QColor>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <vector>

#include "platform/rtl/CodePages.h"
#include "platform/richview/RVControls.h"
#include "platform/richview/RVGraphics.h"
#include "platform/richview/RVTable.h"
#include "platform/vcl/Graphics.h"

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

QString ToQ(const WideString& S) { return QString::fromStdU16String(S); }
WideString FromQ(const QString& S) { return S.toStdU16String(); }

// Characters a text run cannot show as they are: Qt turns line feeds,
// carriage returns and its frame marks into blocks, and line separators and
// replacement characters mean line starts and objects here. They are shown
// as U+FFFD; the item's own text stays in the run's format.
bool Special(QChar C) {
  const char16_t u = C.unicode();
  if (u >= 0x20 && u < 0x2028) return false;  // (nearly every character: one test)
  return u == u'\r' || u == u'\n' || u == 0x2028 || u == 0x2029 || u == 0xFFFC || u == 0xFDD0 || u == 0xFDD1;
}

bool HasSpecial(const QString& S) {
  for (const QChar c : S)
    if (Special(c)) return true;
  return false;
}

QString ShownText(const QString& Raw) {
  if (!HasSpecial(Raw)) return Raw;  // shared, not copied
  QString s = Raw;
  for (QChar& c : s)
    if (Special(c)) c = QChar(0xFFFD);
  return s;
}

// Every field of an item, the owned picture, control and table moved.
void MoveItem(TCustomRVItemInfo& f, TCustomRVItemInfo& t) {
  t.Kind = f.Kind;
  t.StyleNo = f.StyleNo;
  t.ParaNo = f.ParaNo;
  t.ParaStart = f.ParaStart;
  t.LineStart = f.LineStart;
  t.PageBreakBefore = f.PageBreakBefore;
  t.Tag = f.Tag;
  t.Checkpoint = f.Checkpoint;
  t.Unicode = f.Unicode;
  t.Text = f.Text;
  t.AnsiText = f.AnsiText;
  t.Graphic = std::move(f.Graphic);
  t.FileName = f.FileName;
  t.Alt = f.Alt;
  t.ImageWidth = f.ImageWidth;
  t.ImageHeight = f.ImageHeight;
  t.VAlign = f.VAlign;
  t.ImageIndex = f.ImageIndex;
  t.HotImageIndex = f.HotImageIndex;
  t.BreakColor = f.BreakColor;
  t.BreakWidth = f.BreakWidth;
  t.BreakStyle = f.BreakStyle;
  t.Control = std::move(f.Control);
  t.ListNo = f.ListNo;
  t.ListLevel = f.ListLevel;
  t.StartFrom = f.StartFrom;
  t.UseStartFrom = f.UseStartFrom;
  t.Table = std::move(f.Table);
}

// A copy of an object item (not a table); false when its control's class
// is not registered, so that no copy can be made.
bool CopyObject(const TCustomRVItemInfo& f, TCustomRVItemInfo& t) {
  t.Kind = f.Kind;
  t.Tag = f.Tag;
  t.PageBreakBefore = f.PageBreakBefore;
  if (f.Graphic) t.Graphic = RVCloneGraphic(*f.Graphic);
  t.FileName = f.FileName;
  t.Alt = f.Alt;
  t.ImageWidth = f.ImageWidth;
  t.ImageHeight = f.ImageHeight;
  t.VAlign = f.VAlign;
  t.ImageIndex = f.ImageIndex;
  t.HotImageIndex = f.HotImageIndex;
  t.BreakColor = f.BreakColor;
  t.BreakWidth = f.BreakWidth;
  t.BreakStyle = f.BreakStyle;
  if (f.Control) {
    t.Control = RVCreateControl(f.Control->ClassName(), RVWriteControlValues(*f.Control));
    if (!t.Control) return false;
  }
  t.ListNo = f.ListNo;
  t.ListLevel = f.ListLevel;
  t.StartFrom = f.StartFrom;
  t.UseStartFrom = f.UseStartFrom;
  return true;
}

void CopyTableProperties(const TRVTableItemInfo& f, TRVTableItemInfo& t) {
  t.BestWidth = f.BestWidth;
  t.Color = f.Color;
  t.BorderColor = f.BorderColor;
  t.BorderLightColor = f.BorderLightColor;
  t.CellBorderColor = f.CellBorderColor;
  t.CellBorderLightColor = f.CellBorderLightColor;
  t.BorderWidth = f.BorderWidth;
  t.CellBorderWidth = f.CellBorderWidth;
  t.CellHSpacing = f.CellHSpacing;
  t.CellVSpacing = f.CellVSpacing;
  t.BorderHSpacing = f.BorderHSpacing;
  t.BorderVSpacing = f.BorderVSpacing;
  t.CellPadding = f.CellPadding;
  t.BackgroundImage = f.BackgroundImage ? RVCloneGraphic(*f.BackgroundImage) : nullptr;
  t.BackgroundStyle = f.BackgroundStyle;
}

// The properties of a cell (not its items, not its spans).
void CopyCellProperties(const TRVTableCellData& f, TRVTableCellData& t) {
  t.Color = f.Color;
  t.BorderColor = f.BorderColor;
  t.BorderLightColor = f.BorderLightColor;
  t.BestWidth = f.BestWidth;
  t.BestHeight = f.BestHeight;
  t.VAlign = f.VAlign;
  t.VisibleBorders = f.VisibleBorders;
  t.BackgroundImage = f.BackgroundImage ? RVCloneGraphic(*f.BackgroundImage) : nullptr;
  t.BackgroundStyle = f.BackgroundStyle;
}

}  // namespace

TRVQtBinding::TRVQtBinding() = default;
TRVQtBinding::~TRVQtBinding() = default;

void TRVQtBinding::Clear() {
  FItems.clear();
  FCells.clear();
  FKept.clear();
  FKeptCells.clear();
  FAdopted.clear();
  FramedReach = std::numeric_limits<double>::infinity();
  FramedFloor = 0;
  FramedTables = 0;
}

TCustomRVItemInfo* TRVQtBinding::Item(int Id) const {
  const auto it = FItems.find(Id);
  return it == FItems.end() ? nullptr : it->second;
}

TRVTableCellData* TRVQtBinding::Cell(int Id) const {
  const auto it = FCells.find(Id);
  return it == FCells.end() ? nullptr : it->second;
}

struct TRVQtFiller {
  TRVQtFiller(const TRVStyle& AStyle, TRVQtBinding& ABinding, std::vector<TRVItemSpan>* ASpans = nullptr,
              TRVRunIdentity AIdentity = rvriPerItem)
      : Style(AStyle), B(ABinding), Spans(ASpans), Identity(AIdentity) {}

  const TRVStyle& Style;
  TRVQtBinding& B;
  // When given: where each item shows, as a read of the fill would give
  // them; and whether that read would give every item back as it is.
  std::vector<TRVItemSpan>* Spans = nullptr;
  bool AsIs = true;
  TRVRunIdentity Identity;
  // Under rvriAlternating: the identity of the last text run laid, so that
  // the next one takes the other of the two.
  int LastRunId = RVAlternateRunIds[1];

  // The character format of each text style, made once per fill: a long
  // document has tens of thousands of runs in a handful of styles.
  std::map<Integer, QTextCharFormat> StyleFormats;

  QTextCharFormat StyleFormat(Integer StyleNo) {
    const auto it = StyleFormats.find(StyleNo);
    if (it != StyleFormats.end()) return it->second;
    QTextCharFormat f;
    if (const auto* s = StyleAt(Style.TextStyles, StyleNo)) f = RVCharFormat(*s);
    return StyleFormats.emplace(StyleNo, f).first->second;
  }

  // Whether a read of the filled document gives item I of Data back as it
  // is: the item keeps the rules a read makes (paragraph starts, one style
  // per paragraph, no empty text sharing its line, a table a paragraph of
  // its own with a whole grid of cells) and holds nothing its kind does not
  // carry through the document (a text's or table's picture fields, a
  // Unicode text's 8-bit bytes). The read is the reference; what is not
  // plainly kept here is left to it.
  static bool ReadsBackAsIs(const TCustomRVData& Data, Integer I) {
    const TCustomRVItemInfo& item = Data.GetItem(I);
    const bool afterTable = I > 0 && Data.GetItem(I - 1).Kind == rvkTable;
    if ((I == 0 || afterTable || item.Kind == rvkTable) && !item.ParaStart) return false;
    if (item.ParaStart && item.LineStart) return false;
    if (!item.ParaStart && item.ParaNo != Data.GetItem(I - 1).ParaNo) return false;
    if (item.Kind != rvkText && item.Kind != rvkTable) return true;  // objects move over whole
    if (item.Graphic || !item.FileName.empty() || !item.Alt.empty() || item.ImageWidth != 0 ||
        item.ImageHeight != 0 || item.VAlign != rvvaBaseline || item.ImageIndex != 0 || item.HotImageIndex != 0 ||
        item.BreakColor != rvclNone || item.BreakWidth != 1 || item.BreakStyle != rvbsLine || item.Control ||
        item.ListNo != 0 || item.ListLevel != 0 || item.StartFrom != 1 || item.UseStartFrom)
      return false;
    if (item.Kind == rvkText) {
      if (item.Table || (item.Unicode ? !item.AnsiText.empty() : !item.Text.empty())) return false;
      if (item.TextLength() > 0) return true;
      const bool alone = (item.ParaStart || item.LineStart) && (I + 1 == Data.ItemCount() || Data.IsFromNewLine(I + 1));
      return alone;
    }
    if (!item.Table || item.LineStart || item.StyleNo != 0 || !item.Unicode || !item.Text.empty() ||
        !item.AnsiText.empty())
      return false;
    const TRVTableItemInfo& t = *item.Table;
    if (t.RowCount() < 1 || t.ColCount() < 1) return false;
    try {
      t.CheckSpans();
    } catch (const ERichViewError&) {
      return false;
    }
    for (Integer r = 0; r < t.RowCount(); ++r)
      for (Integer c = 0; c < t.ColCount(); ++c)
        if (const auto* cell = t.Cells(r, c); cell && cell->ItemCount() == 0) return false;
    return true;
  }

  // The formats of plain runs under rvriAlternating, by text style and
  // identity: a document of a hundred thousand runs then holds a few
  // formats, where one per run costs Qt a hash, a store and a resolved font
  // each, and the clearing of the document frees them all again.
  std::map<std::pair<Integer, int>, QTextCharFormat> SharedFormats;

  // The start of the format of a text run of its own (a link's, mostly:
  // its tag keeps it apart), by text style: the style's format with the
  // style and kind set, made once per fill.
  std::map<Integer, QTextCharFormat> OwnRunFormats;

  // Qt copies, hashes and compares a run's format property by property at
  // every insert; a read-only view's runs leave out what reads as its
  // default anyway (an edited document is laid anew with formats of its
  // own, which keep them).
  static void LeaveOutDefaults(QTextCharFormat& f) {
    for (const int p : {int(QTextFormat::FontItalic), int(QTextFormat::FontStrikeOut), int(QTextFormat::FontOverline),
                        int(QTextFormat::IsAnchor)})
      if (f.hasProperty(p) && !f.boolProperty(p)) f.clearProperty(p);
    if (f.hasProperty(QTextFormat::TextUnderlineStyle) && f.underlineStyle() == QTextCharFormat::NoUnderline)
      f.clearProperty(QTextFormat::TextUnderlineStyle);
    if (f.hasProperty(QTextFormat::FontWeight) && f.fontWeight() == QFont::Normal) f.clearProperty(QTextFormat::FontWeight);
  }

  QTextCharFormat OwnRunFormat(Integer StyleNo) {
    const auto it = OwnRunFormats.find(StyleNo);
    if (it != OwnRunFormats.end()) return it->second;
    QTextCharFormat f = StyleFormat(StyleNo);
    if (Identity == rvriAlternating) LeaveOutDefaults(f);
    f.setProperty(rvpStyleNo, StyleNo);
    f.setProperty(rvpItemKind, static_cast<int>(rvkText));
    return OwnRunFormats.emplace(StyleNo, f).first->second;
  }

  // Whether a text item's run can share its format with others: it carries
  // nothing of its own (a tag, a checkpoint, a page break, 8-bit bytes or
  // characters shown replaced), and it is laid (a run, or an empty
  // paragraph's format); an empty text inside a line is laid nowhere.
  static bool PlainRun(const TCustomRVItemInfo& item, const QString& Text) {
    return item.Kind == rvkText && item.Unicode && item.Tag.empty() && !item.Checkpoint && !item.PageBreakBefore &&
           (item.ParaStart || item.LineStart || !Text.isEmpty()) && !HasSpecial(Text);
  }

  // Text is the item's text (of a text item) as the document holds it.
  QTextCharFormat ItemFormat(TCustomRVItemInfo& item, const QString& Text) {
    if (Identity == rvriAlternating && PlainRun(item, Text)) {
      // Neighbouring runs are kept apart by taking the other identity than
      // the run before; nothing is edited in such a document, so no two
      // runs of one identity ever come to stand side by side.
      LastRunId = LastRunId == RVAlternateRunIds[0] ? RVAlternateRunIds[1] : RVAlternateRunIds[0];
      const auto key = std::make_pair(item.StyleNo, LastRunId);
      auto it = SharedFormats.find(key);
      if (it == SharedFormats.end()) {
        QTextCharFormat f = StyleFormat(item.StyleNo);
        LeaveOutDefaults(f);
        f.setProperty(rvpStyleNo, item.StyleNo);
        f.setProperty(rvpItemKind, static_cast<int>(rvkText));
        f.setProperty(rvpItemId, LastRunId);
        it = SharedFormats.emplace(key, f).first;
      }
      return it->second;
    }
    // A run of its own follows any run: what stood before it is another
    // identity whichever the last shared one was.
    QTextCharFormat f;
    const int id = B.NewId();
    if (item.Kind == rvkText) {
      f = OwnRunFormat(item.StyleNo);
      if (!item.Unicode)
        f.setProperty(rvpAnsiText, QByteArray(item.AnsiText.data(), static_cast<qsizetype>(item.AnsiText.size())));
      else if (HasSpecial(Text))
        f.setProperty(rvpRawText, QString(Text.constData(), Text.size()));  // a copy: Text may be the item's own
    } else {
      f.setObjectType(RVObjectType);
      B.FItems.emplace_hint(B.FItems.end(), id, &item);
    }
    if (item.Kind != rvkText) f.setProperty(rvpItemKind, static_cast<int>(item.Kind));
    // (no tag reads as the empty one: most items have none, and every
    // property is hashed and compared again for each run)
    if (!item.Tag.empty()) f.setProperty(rvpTag, ToQ(item.Tag));
    f.setProperty(rvpItemId, id);
    if (item.Checkpoint) {
      f.setProperty(rvpCheckpoint, ToQ(item.Checkpoint->Name));
      f.setProperty(rvpCheckpointEvent, item.Checkpoint->RaiseEvent);
    }
    if (item.PageBreakBefore) f.setProperty(rvpPageBreak, true);
    return f;
  }

  // An empty paragraph keeps its run's format as the block's character
  // format. In a cell's first block that format is also the cell's, so the
  // cell's properties stay and only the run's are replaced.
  static void SetEmptyRunFormat(QTextCursor& cursor, const QTextCharFormat& f) {
    QTextCharFormat b = cursor.blockCharFormat();
    for (int p = rvpItemKind; p <= rvpPageBreak; ++p) b.clearProperty(p);
    b.merge(f);
    cursor.setBlockCharFormat(b);
  }

  // The block format of each paragraph style, made once per fill.
  std::map<Integer, QTextBlockFormat> ParaFormats;

  QTextBlockFormat BlockFormat(const TCustomRVItemInfo& item) {
    auto it = ParaFormats.find(item.ParaNo);
    if (it == ParaFormats.end()) {
      QTextBlockFormat b;
      if (const auto* s = StyleAt(Style.ParaStyles, item.ParaNo)) b = RVBlockFormat(*s);
      b.setProperty(rvpParaNo, item.ParaNo);
      it = ParaFormats.emplace(item.ParaNo, b).first;
    }
    if (!item.PageBreakBefore) return it->second;
    QTextBlockFormat b = it->second;
    b.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    return b;
  }

  // Lays the items at the cursor, which stands in an empty block that the
  // first item's paragraph takes.
  void Fill(QTextCursor& cursor, TCustomRVData& data) {
    // The cursor's block is empty and nobody's yet: at the start, and after
    // a table, which Qt always follows with a block.
    bool freshBlock = true;
    for (Integer i = 0; i < data.ItemCount(); ++i) {
      auto& item = data.GetItem(i);
      if (Spans && AsIs && !ReadsBackAsIs(data, i)) AsIs = false;
      if (item.Kind == rvkTable) {
        // A table is a frame between blocks of its own; the empty blocks Qt
        // keeps around it belong to no item.
        if (LaysAsFrames(data, i, cursor, freshBlock))
          FillFramedColumn(cursor, data, i);
        else
          FillTable(cursor, data, i);
        freshBlock = true;
        continue;
      }
      if (item.ParaStart && !freshBlock)
        cursor.insertBlock(BlockFormat(item), QTextCharFormat());
      else if (item.ParaStart || freshBlock)
        cursor.setBlockFormat(BlockFormat(item));
      freshBlock = false;
      // A Unicode text as it is: over the item's own characters, neither
      // the copy TextW makes nor one into a string of Qt's (the insert
      // copies it into the document; nothing here keeps it past this turn).
      const QString text =
          item.Kind != rvkText ? QString()
          : item.Unicode
              ? QString::fromRawData(reinterpret_cast<const QChar*>(item.Text.data()), static_cast<qsizetype>(item.Text.size()))
              : ToQ(item.TextW());
      const QTextCharFormat f = ItemFormat(item, text);
      // A new line of the same paragraph: a line separator in the item's own
      // run (without the object type), so the run's first character says it.
      if (item.LineStart) {
        QTextCharFormat separator = f;
        separator.clearProperty(QTextFormat::ObjectType);
        cursor.insertText(QString(QChar::LineSeparator), separator);
      }
      const int from = cursor.position();
      if (item.Kind != rvkText)
        cursor.insertText(QString(QChar::ObjectReplacementCharacter), f);
      else if (!text.isEmpty())
        cursor.insertText(ShownText(text), f);
      else if (item.ParaStart)
        SetEmptyRunFormat(cursor, f);
      // (an empty run inside a line leaves nothing to show or keep)
      if (Spans) Spans->push_back({&data, i, from, cursor.position()});
    }
  }

  // Mail writers hold a whole message in a table of one column that only
  // sets its width (the cells stacked, each the table's width). Qt lays a
  // table out whole, at once, and each cell twice (at unbounded width for
  // its columns' widths, then at its own), a table in a cell four times; a
  // frame it lays once, and the frames of the root a screen at a time, the
  // rest when idle, as its blocks. So in a form nobody edits such a table is
  // laid as one frame per cell, of the table's width and the cell's colour,
  // between empty blocks of no height (Qt lays the empty blocks beside a
  // table under it, of no height either): the page shows as the table. The
  // frames carry the table's and cells' identities and read back as the
  // table. Where a picture or a table inside is wider than the cell, the
  // frame widens with it and the page gets that width, where the table kept
  // its width and let the picture run over its edge: as a page's own table
  // widens round what it holds. The empty blocks beside the frames are
  // nobody's: an empty paragraph right before or after the table keeps the
  // table (Qt lays it under the table).
  bool LaysAsFrames(const TCustomRVData& data, Integer itemNo, const QTextCursor& cursor, bool freshBlock) {
    const TCustomRVItemInfo& item = data.GetItem(itemNo);
    if (Identity != rvriAlternating || !TRVTextDocument::FramedColumns || !item.Table) return false;
    if (!freshBlock && cursor.block().length() == 1) return false;
    if (itemNo + 1 < data.ItemCount()) {
      const TCustomRVItemInfo& next = data.GetItem(itemNo + 1);
      if (next.Kind == rvkText && next.TextLength() == 0) return false;
    }
    const TRVTableItemInfo& t = *item.Table;
    QColor c;
    // (a width in pixels or a part of the page Qt rounds otherwise for a
    // table than for a frame, which moves lines by a part of a pixel: only
    // the whole page's width and the automatic one are laid as frames)
    if (t.ColCount() != 1 || t.RowCount() < 1 || t.BorderWidth != 0 || t.CellHSpacing != 0 || t.CellPadding != 0 ||
        ToColor(t.Color, c) || t.BackgroundImage || item.PageBreakBefore || (t.BestWidth != 0 && t.BestWidth != -100))
      return false;
    // Inside a table's cell Qt lays the frames at unbounded width for the
    // columns' widths; and the cells hold no table of a given width (Qt
    // widens a table round one in per cent) and no object but pictures no
    // wider than the frame (the frame widens round a wider one, the table
    // does not). And only on a page of a width: on an unbounded one the
    // frames would have none to take.
    if (InCell > 0 || PageWidth <= 0) return false;
    qreal reach = 0, widest = 0;
    for (Integer r = 0; r < t.RowCount(); ++r) {
      const TRVTableCellData* cell = t.Cells(r, 0);
      if (!cell || cell->RowSpan != 1 || cell->ColSpan != 1 || cell->BackgroundImage || cell->ItemCount() == 0 ||
          !OnlyNarrowContent(*cell, widest))
        return false;
      // (past the page's edge a frame paints its colour only to the page's
      // width, a table's cell to the widest line)
      if (NoWrap && ToColor(cell->Color, c)) return false;
      if (t.BestWidth == 0 && PageWidth > 0) reach = std::max(reach, Reach(*cell));
    }
    // The narrowest page the pictures fit: a view narrowed below it is laid
    // again (FramedFloor).
    const qreal floor = widest;
    if (floor > PageWidth) return false;
    if (t.BestWidth < 0) {
      B.FramedFloor = std::max(B.FramedFloor, floor);
      return true;
    }
    // A table of automatic width is as wide as its widest line, up to the
    // width it may take; the frame takes that width. So a cell must have a
    // line surely as long as the page, at the page's width now and at any
    // wider one the view gets (it is laid again then: FramedReach).
    if (PageWidth <= 0 || reach < PageWidth) return false;
    B.FramedReach = std::min(B.FramedReach, reach);
    B.FramedFloor = std::max(B.FramedFloor, floor);
    return true;
  }

  // The depth of the table cells being filled.
  int InCell = 0;

  // Whether the page's lines do not wrap (the views without a text width):
  // their long lines run past the page.
  bool NoWrap = false;

  // Whether a cell holds only text, pictures (Widest: the widest) and tables
  // of automatic width holding the same. A line that runs past the page
  // widens a table to that line (its width rounded up to a pixel) where a
  // frame keeps the page's width for its lines and only widens its box
  // round it: a paragraph centred, right-aligned or justified there would
  // sit elsewhere in the frame than in the table, so a cell whose lines may
  // run past the page (a page or paragraph that does not wrap) holds only
  // paragraphs aligned to the left, at any depth. (What is left, a box a
  // pixel narrower past the page's right edge, is no difference a reader
  // sees: the scroll range past an overflowing line ends a pixel sooner.)
  bool OnlyNarrowContent(const TCustomRVData& Data, qreal& Widest) {
    for (Integer i = 0; i < Data.ItemCount(); ++i) {
      const TCustomRVItemInfo& item = Data.GetItem(i);
      if (item.ParaStart || i == 0) {
        const auto* p = StyleAt(Style.ParaStyles, item.ParaNo);
        if (p && p->Alignment != rvaLeft && (NoWrap || p->NoWrap)) return false;
      }
      switch (item.Kind) {
        case rvkText: break;
        case rvkPicture:
        case rvkHotPicture: {
          Integer w = item.ImageWidth;
          if (w <= 0 && item.Graphic) w = item.Graphic->Width();
          Widest = std::max<qreal>(Widest, w);
          break;
        }
        case rvkTable: {
          if (!item.Table || item.Table->BestWidth != 0) return false;
          const TRVTableItemInfo& t = *item.Table;
          for (Integer r = 0; r < t.RowCount(); ++r)
            for (Integer c = 0; c < t.ColCount(); ++c)
              if (const auto* cell = t.Cells(r, c); cell && !OnlyNarrowContent(*cell, Widest)) return false;
          break;
        }
        default: return false;
      }
    }
    return true;
  }

  // The width the fill lays at (the document's page), 0 where none is set.
  qreal PageWidth = 0;

  // The advances of the printable ASCII letters in each text style.
  std::map<Integer, std::array<qreal, 95>> Advances;

  const std::array<qreal, 95>& AdvancesOf(Integer StyleNo) {
    auto it = Advances.find(StyleNo);
    if (it != Advances.end()) return it->second;
    const QFontMetricsF m(StyleFormat(StyleNo).font());
    std::array<qreal, 95> a{};
    for (int ch = 0x20; ch < 0x7F; ++ch) a[ch - 0x20] = m.horizontalAdvance(QChar(ch));
    return Advances.emplace(StyleNo, a).first->second;
  }

  // Less than the longest line of a cell's own paragraphs unwrapped: the
  // advances of its printable ASCII letters (a tenth off for kerning) and of
  // the blanks between them; other letters and objects count nothing, nor
  // does a paragraph indented to the left.
  qreal Reach(const TCustomRVData& cell) {
    qreal widest = 0, line = 0, blanks = 0;
    bool counted = true;
    for (Integer i = 0; i < cell.ItemCount(); ++i) {
      const TCustomRVItemInfo& item = cell.GetItem(i);
      if (item.ParaStart || item.LineStart) {
        if (counted) widest = std::max(widest, line);
        line = blanks = 0;
        if (item.ParaStart) {
          const auto* p = StyleAt(Style.ParaStyles, item.ParaNo);
          counted = !p || (p->FirstIndent >= 0 && p->LeftIndent >= 0);
        }
      }
      if (item.Kind != rvkText || !item.Unicode) continue;
      const std::array<qreal, 95>& a = AdvancesOf(item.StyleNo);
      for (const char16_t ch : item.Text) {
        if (ch == u' ') {
          blanks += a[0];
        } else if (ch > 0x20 && ch < 0x7F) {
          line += blanks + a[ch - 0x20] * 0.9;
          blanks = 0;
        } else {
          line += blanks;
          blanks = 0;
        }
      }
    }
    if (counted) widest = std::max(widest, line);
    return widest;
  }

  // The empty block at the cursor shows nothing: no height.
  // Its font of one pixel: Qt hit-tests an empty block over its font's line
  // height whatever height it is laid at, and a point there would hit it
  // instead of the frame's first line beside it.
  static void NoHeight(QTextCursor& cursor) {
    QTextBlockFormat b;
    b.setLineHeight(0, QTextBlockFormat::FixedHeight);
    cursor.setBlockFormat(b);
    QTextCharFormat c;
    QFont f;
    f.setPixelSize(1);
    c.setFont(f);
    cursor.setBlockCharFormat(c);
  }

  void FillFramedColumn(QTextCursor& cursor, TCustomRVData& data, Integer itemNo) {
    TCustomRVItemInfo& item = data.GetItem(itemNo);
    const TRVTableItemInfo& t = *item.Table;
    QTextFrameFormat ff;
    if (t.BestWidth <= 0)
      ff.setWidth(QTextLength(QTextLength::PercentageLength, t.BestWidth == 0 ? 100 : -t.BestWidth));
    else
      ff.setWidth(QTextLength(QTextLength::FixedLength, t.BestWidth));
    const int id = B.NewId();
    B.FItems[id] = &item;
    ++B.FramedTables;
    ff.setProperty(rvpItemKind, static_cast<int>(rvkTable));
    ff.setProperty(rvpItemId, id);
    ff.setProperty(rvpParaNo, item.ParaNo);
    cursor.setCharFormat(QTextCharFormat());
    if (cursor.block().length() == 1) NoHeight(cursor);  // (a fresh one)
    QTextFrame* first = nullptr;
    QTextFrame* last = nullptr;
    for (Integer r = 0; r < t.RowCount(); ++r) {
      auto* cell = t.Cells(r, 0);
      if (last) {
        cursor = last->lastCursorPosition();
        cursor.movePosition(QTextCursor::NextCharacter);
        NoHeight(cursor);
      }
      QTextFrameFormat cf = ff;
      QColor c;
      if (ToColor(cell->Color, c)) cf.setBackground(c);
      const int cellId = B.NewId();
      B.FCells[cellId] = cell;
      cf.setProperty(rvpCellId, cellId);
      QTextFrame* frame = cursor.insertFrame(cf);
      if (!first) first = frame;
      last = frame;
      QTextCursor inside = frame->firstCursorPosition();
      inside.setBlockFormat(QTextBlockFormat());
      inside.setCharFormat(QTextCharFormat());
      // Only the outermost layout table is framed: one in a framed cell
      // stays a table (frames in frames answer hits past their last block
      // otherwise than a table in a table).
      ++InCell;
      Fill(inside, *cell);
      --InCell;
    }
    // (after the cells' items, as a read lists them)
    if (Spans) Spans->push_back({&data, itemNo, first->firstPosition() - 1, last->lastPosition() + 1});
    cursor = last->lastCursorPosition();
    cursor.movePosition(QTextCursor::NextCharacter);
    NoHeight(cursor);
    cursor.setCharFormat(QTextCharFormat());
  }

  void FillTable(QTextCursor& cursor, TCustomRVData& data, Integer itemNo) {
    TCustomRVItemInfo& item = data.GetItem(itemNo);
    const TRVTableItemInfo& t = *item.Table;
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
    const int id = B.NewId();
    B.FItems[id] = &item;
    tf.setProperty(rvpItemKind, static_cast<int>(rvkTable));
    tf.setProperty(rvpItemId, id);
    tf.setProperty(rvpParaNo, item.ParaNo);
    if (item.PageBreakBefore) tf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    // The cells start in a plain format, not in the last run's.
    cursor.setCharFormat(QTextCharFormat());
    QTextTable* table = cursor.insertTable(t.RowCount(), t.ColCount(), tf);
    for (Integer r = 0; r < t.RowCount(); ++r)
      for (Integer col = 0; col < t.ColCount(); ++col)
        if (const auto* cell = t.Cells(r, col); cell && (cell->RowSpan > 1 || cell->ColSpan > 1))
          table->mergeCells(r, col, cell->RowSpan, cell->ColSpan);
    for (Integer r = 0; r < t.RowCount(); ++r)
      for (Integer col = 0; col < t.ColCount(); ++col) {
        auto* cell = t.Cells(r, col);
        if (!cell) continue;
        QTextTableCell qcell = table->cellAt(r, col);
        QTextTableCellFormat cf;
        if (ToColor(cell->Color, c)) cf.setBackground(c);
        const int cellId = B.NewId();
        B.FCells[cellId] = cell;
        cf.setProperty(rvpCellId, cellId);
        qcell.setFormat(cf);
        QTextCursor inside = qcell.firstCursorPosition();
        ++InCell;
        Fill(inside, *cell);
        --InCell;
      }
    // (after the cells' items, as a read lists them)
    if (Spans) Spans->push_back({&data, itemNo, table->firstPosition() - 1, table->lastPosition() + 1});
    cursor = table->lastCursorPosition();
    cursor.movePosition(QTextCursor::NextCharacter);
    cursor.setBlockFormat(QTextBlockFormat());
    cursor.setCharFormat(QTextCharFormat());
  }
};

// A set of identities (never 0) in one array (open addressing): a read meets
// an identity per text run, and a node per identity cost more than the read
// of the run itself.
class TRVIdSet {
public:
  // False when the identity was in the set already.
  bool Insert(int Id) {
    if ((FCount + 1) * 2 > FSlots.size()) Grow();
    const std::size_t mask = FSlots.size() - 1;
    for (std::size_t i = Slot(Id, mask);; i = (i + 1) & mask) {
      if (FSlots[i] == Id) return false;
      if (FSlots[i] == 0) {
        FSlots[i] = Id;
        ++FCount;
        return true;
      }
    }
  }

private:
  std::vector<int> FSlots;  // 0: free
  std::size_t FCount = 0;
  // The identities of one fill are consecutive: neighbouring slots, no
  // collisions among them, and few cache misses.
  static std::size_t Slot(int Id, std::size_t Mask) {
    const auto u = static_cast<unsigned>(Id);
    return static_cast<std::size_t>(u ^ (u >> 20)) & Mask;
  }
  void Grow() {
    std::vector<int> old(FSlots.empty() ? 1024 : FSlots.size() * 2, 0);
    old.swap(FSlots);
    const std::size_t mask = FSlots.size() - 1;
    for (const int id : old) {
      if (id == 0) continue;
      std::size_t i = Slot(id, mask);
      while (FSlots[i] != 0) i = (i + 1) & mask;
      FSlots[i] = id;
    }
  }
};

struct TRVQtReader {
  TRVQtBinding& B;
  std::map<int, TCustomRVItemInfo*> NewItems;
  std::map<int, TRVTableCellData*> NewCells;
  std::set<int> Taken, TakenCells;
  TRVIdSet TextIds;
  std::vector<TRVItemSpan>* Spans = nullptr;
  bool Copy = false;  // objects copied, the binding left as it is

  // A text item made from a run's format; its text comes later (Finish).
  struct TPendingText {
    TCustomRVItemInfo* Item;
    QTextCharFormat Format;
    QString Shown;
  };

  // Whether a block's character format is a text item's (an empty
  // paragraph's run), not Qt's own or a cell's or table's.
  static bool OwnsBlock(const QTextCharFormat& f) {
    return f.hasProperty(rvpItemId) && f.hasProperty(rvpItemKind) && f.intProperty(rvpItemKind) == rvkText;
  }

  TRVItemPtr NewText(const QTextCharFormat& f) {
    auto item = std::make_unique<TCustomRVItemInfo>(rvkText);
    item->StyleNo = f.intProperty(rvpStyleNo);
    item->Tag = FromQ(f.stringProperty(rvpTag));
    const int id = f.intProperty(rvpItemId);
    // Pieces of one item that edits have parted (a paragraph broken inside
    // it) keep one checkpoint and one page break, on the first piece.
    const bool first = id == 0 || TextIds.Insert(id);
    if (first && f.hasProperty(rvpCheckpoint))
      item->Checkpoint = TRVCheckpoint{FromQ(f.stringProperty(rvpCheckpoint)), f.boolProperty(rvpCheckpointEvent)};
    item->PageBreakBefore = first && f.boolProperty(rvpPageBreak);
    item->Unicode = !f.hasProperty(rvpAnsiText);
    return item;
  }

  static void Finish(TPendingText& p) {
    TCustomRVItemInfo& item = *p.Item;
    if (p.Format.hasProperty(rvpAnsiText)) {
      const QByteArray raw = p.Format.property(rvpAnsiText).toByteArray();
      const AnsiString bytes(raw.constData(), static_cast<std::size_t>(raw.size()));
      item.AnsiText = ShownText(ToQ(SystemAnsiToWide(bytes))) == p.Shown ? bytes : WideToSystemAnsi(FromQ(p.Shown));
    } else if (p.Format.hasProperty(rvpRawText)) {
      const QString raw = p.Format.stringProperty(rvpRawText);
      item.Text = FromQ(ShownText(raw) == p.Shown ? raw : p.Shown);
    } else {
      item.Text = FromQ(p.Shown);
    }
  }

  // The object of an identity: the bound item's own the first time, a copy
  // after; nullptr for an unknown identity or a copy that cannot be made.
  TRVItemPtr TakeObject(int id) {
    TCustomRVItemInfo* src = B.Item(id);
    if (!src || src->Kind == rvkText || src->Kind == rvkTable) return nullptr;
    auto item = std::make_unique<TCustomRVItemInfo>(src->Kind);
    if (Copy) {
      if (!CopyObject(*src, *item)) return nullptr;
    } else if (Taken.insert(id).second) {
      MoveItem(*src, *item);
      NewItems[id] = item.get();
    } else if (!CopyObject(*NewItems[id], *item)) {
      return nullptr;
    }
    return item;
  }

  void ReadBlock(const QTextBlock& b, TCustomRVData& out, bool quietIfEmpty) {
    std::vector<TRVItemPtr> items;
    std::vector<TPendingText> texts;
    TCustomRVItemInfo* current = nullptr;  // the text item runs may continue (the last of items)
    int currentId = -1;
    bool lineStart = false;
    std::vector<std::pair<int, int>> at;  // the positions each of items shows at
    const auto addText = [&](const QTextCharFormat& f, int id, int pos) {
      auto item = NewText(f);
      at.push_back({pos, pos});
      item->LineStart = lineStart;
      lineStart = false;
      current = item.get();
      currentId = id;
      texts.push_back({current, f, QString()});
      items.push_back(std::move(item));
    };
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      const QTextCharFormat f = frag.charFormat();
      const QString text = frag.text();
      const int id = f.intProperty(rvpItemId);
      int p = frag.position();
      if (f.objectType() == RVObjectType) {
        // Text typed right after an object may carry the object's format:
        // it is text in style 0.
        for (const QChar ch : text) {
          const int here = p++;
          if (ch != QChar::ObjectReplacementCharacter) {
            if (!current || currentId != 0 || current->StyleNo != 0) addText(QTextCharFormat(), 0, here);
            texts.back().Shown += ch;
            at.back().second = p;
            continue;
          }
          current = nullptr;
          if (auto item = TakeObject(id)) {
            at.push_back({here, p});
            item->PageBreakBefore = f.boolProperty(rvpPageBreak);
            item->LineStart = lineStart;
            lineStart = false;
            items.push_back(std::move(item));
          }
        }
        current = nullptr;
        continue;
      }
      // A run of text, or the line separator that heads an object's line.
      const bool ofText = !f.hasProperty(rvpItemKind) || f.intProperty(rvpItemKind) == rvkText;
      const int textId = ofText ? id : 0;
      const int styleNo = f.intProperty(rvpStyleNo);
      // The pieces between line separators, read in place.
      const QStringView all(text);
      for (qsizetype from = 0, k = 0; from <= all.size(); ++k) {
        qsizetype to = all.indexOf(QChar::LineSeparator, from);
        if (to < 0) to = all.size();
        const QStringView piece = all.sliced(from, to - from);
        from = to + 1;
        if (k > 0) {
          if (lineStart) addText(QTextCharFormat(), 0, p);  // a line left empty
          ++p;  // the separator
          lineStart = true;
          current = nullptr;
          if (ofText) addText(f, textId, p);  // the line's item, maybe empty
        }
        if (piece.isEmpty()) continue;
        if (!current || currentId != textId || current->StyleNo != styleNo)
          addText(ofText ? f : QTextCharFormat(), textId, p);
        texts.back().Shown += piece;
        p += static_cast<int>(piece.size());
        at.back().second = p;
      }
    }
    if (lineStart) addText(QTextCharFormat(), 0, b.position() + b.length() - 1);
    for (auto& p : texts) Finish(p);

    const QTextCharFormat blockChars = b.charFormat();
    if (items.empty()) {
      if (quietIfEmpty && !OwnsBlock(blockChars)) return;
      items.push_back(NewText(blockChars));
      at.push_back({b.position(), b.position()});
    } else if (items.front()->LineStart) {
      // A paragraph cannot start with a new line: its first line is empty.
      items.insert(items.begin(), NewText(blockChars));
      at.insert(at.begin(), {b.position(), b.position()});
    }
    // No empty text item shares its line with other items; a line of
    // nothing but empty runs keeps its first.
    std::vector<std::size_t> kept;  // indexes of items
    for (std::size_t head = 0; head < items.size();) {
      std::size_t end = head + 1;
      while (end < items.size() && !items[end]->LineStart) ++end;
      const auto empty = [&](std::size_t i) { return items[i]->Kind == rvkText && items[i]->TextLength() == 0; };
      bool allEmpty = true;
      for (std::size_t i = head; i < end; ++i) allEmpty = allEmpty && empty(i);
      const bool lineStart = items[head]->LineStart;
      const std::size_t first = kept.size();
      for (std::size_t i = head; i < end; ++i)
        if (allEmpty ? i == head : !empty(i)) kept.push_back(i);
      if (kept.size() > first) items[kept[first]]->LineStart = lineStart;
      head = end;
    }
    const int paraNo = b.blockFormat().intProperty(rvpParaNo);
    for (std::size_t i = 0; i < kept.size(); ++i) {
      TRVItemPtr& item = items[kept[i]];
      item->ParaNo = paraNo;
      item->ParaStart = i == 0;
      if (i == 0) item->LineStart = false;
      if (Spans) Spans->push_back({&out, out.ItemCount(), at[kept[i]].first, at[kept[i]].second});
      out.Items().push_back(std::move(item));
    }
  }

  // A table item for the stored item Id laid as a table or as a column of
  // frames: the stored item's own properties copied, its cells left to the
  // caller (Src: the stored table item, or null).
  std::unique_ptr<TCustomRVItemInfo> NewTableItem(int Id, Integer Rows, Integer Cols, TCustomRVItemInfo*& Src) {
    Src = B.Item(Id);
    if (Src && (Src->Kind != rvkTable || !Src->Table)) Src = nullptr;
    auto item = std::make_unique<TCustomRVItemInfo>(rvkTable);
    if (Src) {
      const bool first = Taken.insert(Id).second;
      item->Tag = Src->Tag;
      item->PageBreakBefore = first && Src->PageBreakBefore;
      if (first) item->Checkpoint = Src->Checkpoint;
    }
    item->Table = std::make_unique<TRVTableItemInfo>(Rows, Cols);
    if (Src) CopyTableProperties(*Src->Table, *item->Table);
    return item;
  }

  // One cell, its blocks from It, with the stored cell CellId's properties.
  std::unique_ptr<TRVTableCellData> ReadCell(QTextFrame::iterator It, int CellId, Integer RowSpan, Integer ColSpan) {
    auto cell = std::make_unique<TRVTableCellData>();
    if (const TRVTableCellData* from = B.Cell(CellId)) CopyCellProperties(*from, *cell);
    cell->RowSpan = RowSpan;
    cell->ColSpan = ColSpan;
    ReadChildren(It, *cell, false);
    if (CellId != 0 && TakenCells.insert(CellId).second) NewCells[CellId] = cell.get();
    return cell;
  }

  // The table item added to out, spanning From..To of the document.
  void AddTableItem(std::unique_ptr<TCustomRVItemInfo> Item, const TCustomRVItemInfo* Src, int Id, int ParaNo, int From,
                    int To, TCustomRVData& out) {
    Item->ParaNo = ParaNo;
    Item->ParaStart = true;
    if (Src && !NewItems.count(Id)) NewItems[Id] = Item.get();
    if (Spans) Spans->push_back({&out, out.ItemCount(), From, To});
    out.Items().push_back(std::move(Item));
  }

  void ReadTable(QTextTable& t, TCustomRVData& out) {
    const QTextTableFormat tf = t.format();
    const int id = tf.intProperty(rvpItemId);
    TCustomRVItemInfo* src = nullptr;
    auto item = NewTableItem(id, t.rows(), t.columns(), src);
    for (int r = 0; r < t.rows(); ++r)
      for (int c = 0; c < t.columns(); ++c) {
        const QTextTableCell qcell = t.cellAt(r, c);
        if (qcell.row() != r || qcell.column() != c) {
          item->Table->SetCell(r, c, nullptr);  // covered by a merged cell
          continue;
        }
        item->Table->SetCell(r, c, ReadCell(qcell.begin(), qcell.format().intProperty(rvpCellId), qcell.rowSpan(),
                                            qcell.columnSpan()));
      }
    AddTableItem(std::move(item), src, id, tf.intProperty(rvpParaNo), t.firstPosition() - 1, t.lastPosition() + 1, out);
  }

  // A table laid as a column of frames (TRVQtFiller::LaysAsFrames).
  void ReadFramedColumn(const std::vector<QTextFrame*>& Frames, TCustomRVData& out) {
    const QTextFrameFormat ff = Frames.front()->frameFormat();
    const int id = ff.intProperty(rvpItemId);
    TCustomRVItemInfo* src = nullptr;
    const auto rows = static_cast<Integer>(Frames.size());
    auto item = NewTableItem(id, rows, 1, src);
    for (Integer r = 0; r < rows; ++r)
      item->Table->SetCell(r, 0, ReadCell(Frames[r]->begin(), Frames[r]->frameFormat().intProperty(rvpCellId), 1, 1));
    AddTableItem(std::move(item), src, id, ff.intProperty(rvpParaNo), Frames.front()->firstPosition() - 1,
                 Frames.back()->lastPosition() + 1, out);
  }

  // The blocks and tables of a frame or cell, from It to its end. Empty
  // blocks of nobody's beside a table are Qt's, not the document's; so is
  // the lone empty block of an empty root.
  void ReadChildren(QTextFrame::iterator It, TCustomRVData& out, bool root) {
    struct TChild {
      QTextBlock Block;
      QTextTable* Table = nullptr;
      std::vector<QTextFrame*> Column;  // a table laid as frames, a cell each
      bool IsTable() const { return Table || !Column.empty(); }
    };
    std::vector<TChild> children;
    for (; !It.atEnd(); ++It) {
      if (QTextFrame* frame = It.currentFrame()) {
        if (auto* table = qobject_cast<QTextTable*>(frame)) {
          children.push_back({QTextBlock(), table, {}});
        } else if (frame->frameFormat().hasProperty(rvpCellId)) {
          // The next cell of the table before, past the empty block
          // between the two frames, or the first cell of a table.
          const int id = frame->frameFormat().intProperty(rvpItemId);
          const std::size_t n = children.size();
          if (n >= 2 && !children[n - 2].Column.empty() && children[n - 1].Block.length() == 1 &&
              children[n - 2].Column.back()->frameFormat().intProperty(rvpItemId) == id) {
            children.pop_back();
            children.back().Column.push_back(frame);
          } else {
            children.push_back({QTextBlock(), nullptr, {frame}});
          }
        }
      } else {
        children.push_back({It.currentBlock(), nullptr, {}});
      }
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
      if (children[i].Table) {
        ReadTable(*children[i].Table, out);
        continue;
      }
      if (!children[i].Column.empty()) {
        ReadFramedColumn(children[i].Column, out);
        continue;
      }
      const bool besideTable =
          (i > 0 && children[i - 1].IsTable()) || (i + 1 < children.size() && children[i + 1].IsTable());
      // (the lone block of an empty document has no paragraph style)
      const bool lone = root && children.size() == 1 && !children[i].Block.blockFormat().hasProperty(rvpParaNo);
      ReadBlock(children[i].Block, out, besideTable || lone);
    }
    if (!root && out.ItemCount() == 0) out.AddNLW(WideString(), 0, 0);
  }

  // The bound objects and cells the document no longer holds stay in the
  // binding, for undo to bring them back; the binding then refers to Out.
  void Rebind() {
    for (auto& [id, item] : B.FItems) {
      if (Taken.count(id)) continue;
      if (!B.FKept.count(id)) {
        auto kept = std::make_unique<TCustomRVItemInfo>(item->Kind);
        MoveItem(*item, *kept);
        item = kept.get();
        B.FKept[id] = std::move(kept);
      }
      NewItems[id] = item;
    }
    for (auto& [id, cell] : B.FCells) {
      if (TakenCells.count(id)) continue;
      if (!B.FKeptCells.count(id)) {
        auto kept = std::make_unique<TRVTableCellData>();
        CopyCellProperties(*cell, *kept);
        cell = kept.get();
        B.FKeptCells[id] = std::move(kept);
      }
      NewCells[id] = cell;
    }
    B.FItems = std::move(NewItems);
    B.FCells = std::move(NewCells);
    for (const int id : Taken) B.FKept.erase(id);
    for (const int id : TakenCells) B.FKeptCells.erase(id);
  }
};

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
  if (!s.Tabs.empty()) {
    // Qt measures a block's tab positions from the start of each line, the
    // first line's indent included; ours count from the text area's edge.
    // The first line, where tabs mostly are, is the one made exact.
    static const QTextOption::TabType kinds[] = {QTextOption::LeftTab, QTextOption::RightTab, QTextOption::CenterTab};
    const Integer start = s.LeftIndent + s.FirstIndent;
    QList<QTextOption::Tab> tabs;
    for (const auto& t : s.Tabs)
      if (t.Position > start) tabs.append(QTextOption::Tab(t.Position - start, kinds[t.Align <= rvtaCenter ? t.Align : 0]));
    b.setTabPositions(tabs);
  }
  QColor c;
  if (ToColor(s.Background.Color, c)) b.setBackground(c);
  return b;
}

bool RVFillTextDocument(TCustomRVData& Data, const TRVStyle& Style, QTextDocument& Document, TRVQtBinding& Binding,
                        std::vector<TRVItemSpan>* Spans, TRVRunIdentity Identity) {
  // Filling is no edit: nothing of it can be undone, and what the binding
  // kept for the undo steps of the document before goes with them.
  const bool undo = Document.isUndoRedoEnabled();
  Document.setUndoRedoEnabled(false);
  // Clearing gives the document a new root frame with the default format;
  // the owner's margins stay, so that setting them again after the fill is
  // no second layout of the whole text.
  const QTextFrameFormat root = Document.rootFrame()->frameFormat();
  Binding.Clear();
  if (Spans) Spans->clear();
  TRVQtFiller filler(Style, Binding, Spans, Identity);
  // (the width the root's content takes)
  filler.PageWidth = Document.pageSize().width() - root.leftMargin() - root.rightMargin();
  filler.NoWrap = Document.defaultTextOption().wrapMode() == QTextOption::NoWrap;
  QTextCursor cursor(&Document);
  // One edit, the clearing included: the layout then takes the new text as
  // a whole document, lays out its start at once and the rest when it is
  // asked for or the event loop is idle, so that a long document shows
  // without waiting for the layout of its end.
  cursor.beginEditBlock();
  Document.clear();
  Document.rootFrame()->setFrameFormat(root);
  filler.Fill(cursor, Data);
  cursor.endEditBlock();
  Document.setUndoRedoEnabled(undo);
  Document.setModified(false);
  return Spans && filler.AsIs;
}

void RVFillTextDocument(const TCustomRVData& Data, const TRVStyle& Style, QTextDocument& Document) {
  // The binding goes with this call, so nothing of Data is ever changed.
  TRVQtBinding binding;
  RVFillTextDocument(const_cast<TCustomRVData&>(Data), Style, Document, binding);
}

void RVReadTextDocument(const QTextDocument& Document, TRVQtBinding& Binding, TCustomRVData& Out,
                        std::vector<TRVItemSpan>* Spans) {
  Out.Clear();
  if (Spans) Spans->clear();
  TRVQtReader reader{Binding, {}, {}, {}, {}, {}, Spans, false};
  reader.ReadChildren(Document.rootFrame()->begin(), Out, true);
  reader.Rebind();
  Binding.DropAdopted();
}

void RVCopyTextDocument(const QTextDocument& Document, TRVQtBinding& Binding, TCustomRVData& Out) {
  Out.Clear();
  TRVQtReader reader{Binding, {}, {}, {}, {}, {}, nullptr, true};
  reader.ReadChildren(Document.rootFrame()->begin(), Out, true);
}

void RVLayItems(TCustomRVData& Data, const TRVStyle& Style, QTextDocument& Document, TRVQtBinding& Binding,
                std::unique_ptr<TCustomRVData> Owner) {
  TRVQtFiller filler(Style, Binding);
  QTextCursor cursor(&Document);
  filler.Fill(cursor, Data);
  if (Owner) Binding.Adopt(std::move(Owner));
}
