#include "platform/richview/RichView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

#include <cstring>
#include <map>

#include "platform/richview/RVFStream.h"
#include "platform/richview/RVGraphics.h"
#include "platform/richview/RVPainterCanvas.h"
#include "platform/richview/RVRtf.h"
#include "platform/richview/RVTable.h"
#include "platform/richview/RVEdit.h"
#include "platform/richview/RVViewPrivate.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/GifImage.h"
#include "platform/vcl/ImgList.h"

const char* const RVNativeMimeType = "application/x-vellumix-richview";
const char* const RVRtfMimeType = "text/rtf";

namespace {

QColor RVQColor(TRVColor C, const QColor& Default = QColor()) {
  if (C == rvclNone) return Default;
  return vcl::ToQColor(static_cast<TColor>(C));
}

QByteArray StreamBytes(TMemoryStream& M) {
  return QByteArray(static_cast<const char*>(M.Memory()), static_cast<qsizetype>(M.Size()));
}

std::unique_ptr<TRVTextItemBehaviour>& TextItemBehaviour() {
  static std::unique_ptr<TRVTextItemBehaviour> behaviour;
  return behaviour;
}

bool& TextItemFactorySet() {
  static bool set = false;
  return set;
}

const TRVListLevel* MarkerLevel(const TRVStyle& Style, const TCustomRVItemInfo& Item) {
  if (Item.ListNo < 0 || Item.ListNo >= Style.ListStyleCount()) return nullptr;
  const auto& levels = Style.ListStyles[static_cast<std::size_t>(Item.ListNo)].Levels;
  if (levels.empty()) return nullptr;
  return &levels[static_cast<std::size_t>(std::clamp<Integer>(Item.ListLevel, 0, static_cast<Integer>(levels.size()) - 1))];
}

// The marker's text: its number counts the markers of its list and level
// before it (a marker that starts from a number sets the count).
QString MarkerText(QTextDocument& Doc, TRVQtBinding& Binding, const TRVStyle& Style, int Pos,
                   const TCustomRVItemInfo& Item) {
  const TRVListLevel* level = MarkerLevel(Style, Item);
  if (!level) return QString();
  Integer number = level->StartFrom - 1;
  for (QTextBlock b = Doc.begin(); b.isValid() && b.position() <= Pos; b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      if (f.position() > Pos || f.charFormat().objectType() != RVObjectType) continue;
      const TCustomRVItemInfo* m = Binding.Item(f.charFormat().intProperty(rvpItemId));
      if (!m || m->Kind != rvkListMarker || m->ListNo != Item.ListNo || m->ListLevel != Item.ListLevel) continue;
      number = m->UseStartFrom ? m->StartFrom : number + 1;
    }
  return QString::fromStdU16String(RVListMarkerText(*level, number));
}

QFont MarkerFont(const TRVListLevel& Level) {
  TFont font;
  font.SetName(Level.FontName == u"Symbol" ? WideString(u"DejaVu Sans") : Level.FontName);
  font.SetSize(Level.FontSize);
  font.SetStyle(Level.FontStyle);
  return vcl::ToQFont(font);
}

// What a window-layer canvas draws, as an image: the canvas draws in device
// pixels, so drawing for a painter that scales or moves goes through this.
QImage CanvasImage(QSize Size, const std::function<void(TCanvas*)>& Draw) {
  QImage image(Size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  TPainterCanvas canvas(p, image.size());
  Draw(canvas.Canvas());
  return image;
}

}  // namespace

// ---- the text-item hook --------------------------------------------------------

bool TRVTextItemBehaviour::MouseMove(TCustomRVData& Data, Integer ItemNo, const TRVStyle& Style, bool Editable,
                                     TCursor& Cursor) {
  const auto& item = Data.GetItem(ItemNo);
  if (item.Kind != rvkText || item.StyleNo < 0 || item.StyleNo >= Style.TextStyleCount()) return false;
  const bool jump = Style.TextStyles[static_cast<std::size_t>(item.StyleNo)].Jump;
  if (jump && !Editable) Cursor = crHandPoint;
  return jump;
}

void RVSetTextItemFactory(TRVTextItemFactory Factory) {
  if (TextItemFactorySet()) throw ERichViewError("The text item class is set once, at start");
  TextItemFactorySet() = true;
  TextItemBehaviour() = Factory();
}

TRVTextItemBehaviour& RVTextItemBehaviour() {
  if (!TextItemBehaviour()) TextItemBehaviour() = std::make_unique<TRVTextItemBehaviour>();
  return *TextItemBehaviour();
}

// ---- inline objects ---------------------------------------------------------------

void* TRVObjectHandler::qt_metacast(const char* Name) {
  if (Name && std::strcmp(Name, "org.qt-project.Qt.QTextObjectInterface") == 0)
    return static_cast<QTextObjectInterface*>(this);
  return QObject::qt_metacast(Name);
}

QSizeF TRVObjectHandler::intrinsicSize(QTextDocument* Doc, int Pos, const QTextFormat& Format) {
  const QSizeF size = ObjectSize(Doc, Pos, Format);
  if (Doc == &FImpl.Doc()) FImpl.LaidSizes[Format.intProperty(rvpItemId)] = size;
  return size;
}

QSizeF TRVObjectHandler::ObjectSize(QTextDocument* Doc, int Pos, const QTextFormat& Format) {
  const TCustomRVItemInfo* item = FImpl.Binding().Item(Format.intProperty(rvpItemId));
  if (!item) return QSizeF(0, 0);
  switch (item->Kind) {
    case rvkPicture:
    case rvkHotPicture: {
      Integer w = item->ImageWidth, h = item->ImageHeight;
      if (item->Graphic) {
        if (w <= 0) w = item->Graphic->Width();
        if (h <= 0) h = item->Graphic->Height();
      }
      return QSizeF(std::max(w, 1), std::max(h, 1));
    }
    case rvkBullet:
    case rvkHotspot: {
      TCustomImageList* list = FImpl.ImageListOf(nullptr, -1);
      return list ? QSizeF(list->Width(), list->Height()) : QSizeF(16, 16);
    }
    case rvkBreak: {
      // A break is a line across the text width.
      const qreal width = Doc->textWidth() > 0 ? Doc->textWidth() : 400;
      const qreal margins = Doc->rootFrame()->frameFormat().leftMargin() + Doc->rootFrame()->frameFormat().rightMargin();
      return QSizeF(std::max<qreal>(1, width - margins - 2), item->BreakWidth + 6);
    }
    case rvkControl:
      if (const auto* c = dynamic_cast<const TControl*>(item->Control.get())) return QSizeF(c->Width(), c->Height());
      return QSizeF(16, 16);
    case rvkListMarker:
      if (const TRVListLevel* level = MarkerLevel(FImpl.Style(), *item)) {
        const QFontMetrics m(MarkerFont(*level));
        const QString text = MarkerText(*Doc, FImpl.Binding(), FImpl.Style(), Pos, *item);
        return QSizeF(level->MarkerIndent + m.horizontalAdvance(text) + 6, m.height());
      }
      return QSizeF(0, 0);
    default:
      return QSizeF(0, 0);
  }
}

void TRVObjectHandler::drawObject(QPainter* P, const QRectF& R, QTextDocument* Doc, int Pos, const QTextFormat& Format) {
  TCustomRVItemInfo* item = FImpl.Binding().Item(Format.intProperty(rvpItemId));
  if (!item) return;
  const QRect r = R.toRect();
  P->save();
  switch (item->Kind) {
    case rvkPicture:
    case rvkHotPicture:
      if (item->Graphic) {
        TGraphic& g = *item->Graphic;
        auto* gif = dynamic_cast<TGIFImage*>(&g);
        if (gif && gif->FrameCount() > 1 && FImpl.View.AnimationActive()) {
          TBitmap frame;
          gif->FrameToBitmap(FImpl.Frames[gif].Frame, frame);
          P->drawImage(R, CanvasImage(r.size(), [&](TCanvas* c) { frame.Draw(c, TRect{0, 0, r.width(), r.height()}); }));
          break;
        }
        P->drawImage(R, CanvasImage(r.size(), [&](TCanvas* c) { g.Draw(c, TRect{0, 0, r.width(), r.height()}); }));
      }
      break;
    case rvkBullet:
    case rvkHotspot:
      if (TCustomImageList* list = FImpl.ImageListOf(nullptr, -1)) {
        const Integer index = item->ImageIndex;
        P->drawImage(R, CanvasImage(r.size(), [&](TCanvas* c) { list->Draw(c, 0, 0, index); }));
      } else {
        P->setBrush(QColor(0, 0, 0));
        P->drawEllipse(r.adjusted(4, 4, -4, -4));
      }
      break;
    case rvkBreak: {
      QColor c = RVQColor(item->BreakColor, QColor(128, 128, 128));
      const int y = r.center().y();
      switch (item->BreakStyle) {
        case rvbsRectangle:
          P->setPen(c);
          P->drawRect(QRect(r.left(), y - item->BreakWidth / 2, r.width() - 1, std::max<int>(1, item->BreakWidth)));
          break;
        case rvbs3d:
          P->setPen(QPen(c.darker(150), 1));
          P->drawLine(r.left(), y, r.right(), y);
          P->setPen(QPen(c.lighter(150), 1));
          P->drawLine(r.left(), y + 1, r.right(), y + 1);
          break;
        default: {
          QPen pen(c, item->BreakWidth);
          if (item->BreakStyle == rvbsDotted) pen.setStyle(Qt::DotLine);
          if (item->BreakStyle == rvbsDashed) pen.setStyle(Qt::DashLine);
          P->setPen(pen);
          P->drawLine(r.left(), y, r.right(), y);
        }
      }
      break;
    }
    case rvkControl:
      if (auto* control = dynamic_cast<TControl*>(item->Control.get())) {
        // On screen an embedded window control is a real child window,
        // placed on this rectangle after each layout pass (PlaceControls);
        // drawn for others, a picture of itself.
        if (Doc == &FImpl.Doc() && FImpl.Widget && dynamic_cast<TWinControl*>(control)) break;
        P->drawImage(R, CanvasImage(r.size(), [&](TCanvas* c) { control->PaintTo(c, 0, 0); }));
      } else {
        P->setPen(QColor(128, 128, 128));
        P->drawRect(r.adjusted(0, 0, -1, -1));
      }
      break;
    case rvkListMarker:
      if (const TRVListLevel* level = MarkerLevel(FImpl.Style(), *item)) {
        P->setFont(MarkerFont(*level));
        P->setPen(RVQColor(level->FontColor, QColor(0, 0, 0)));
        P->drawText(r.adjusted(level->MarkerIndent, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    MarkerText(*Doc, FImpl.Binding(), FImpl.Style(), Pos, *item));
      }
      break;
    default:
      break;
  }
  P->restore();
}

// ---- live spelling ---------------------------------------------------------------

void TRVSpeller::highlightBlock(const QString& Text) {
  TCustomRichView& view = FImpl.View;
  if (!view.OnSpellingCheck) return;
  const WideString delimiters = view.Delimiters();
  const auto isDelimiter = [&](QChar c) {
    return c == QChar::ObjectReplacementCharacter || c == QChar::LineSeparator || c.isSpace() ||
           delimiters.find(c.unicode()) != WideString::npos;
  };
  const QTextBlock block = currentBlock();
  QTextCharFormat wavy;
  wavy.setUnderlineStyle(QTextCharFormat::WaveUnderline);
  wavy.setUnderlineColor(QColor(255, 0, 0));
  for (int i = 0; i < Text.size();) {
    if (isDelimiter(Text[i])) {
      ++i;
      continue;
    }
    int e = i;
    while (e < Text.size() && !isDelimiter(Text[e])) ++e;
    // The word's text style: the run it starts in.
    Integer style = 0;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      if (f.position() - block.position() <= i && i < f.position() - block.position() + f.length()) {
        style = f.charFormat().intProperty(rvpStyleNo);
        break;
      }
    }
    bool misspelt = false;
    const WideString word = Text.mid(i, e - i).toStdU16String();
    vcl::Guarded([&] { view.OnSpellingCheck(&view, word, style, misspelt); });
    if (misspelt) setFormat(i, e - i, wavy);
    i = e;
  }
}

// ---- the widget ---------------------------------------------------------------------

TRVEditWidget::TRVEditWidget(TWindowImpl* Impl, QWidget* Parent, TRichViewImpl& View)
    : vcl::NativeScroll<QTextEdit>(Impl, Parent), FView(View) {
  setFrameShape(QFrame::NoFrame);
  setAcceptRichText(true);
  setUndoRedoEnabled(true);
}

void TRVEditWidget::paintEvent(QPaintEvent* E) {
  const QPointF offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
  const QRectF area(E->rect().translated(-offset.toPoint()));
  {
    QPainter p(viewport());
    p.translate(offset);
    FView.PaintUnder(p, *document(), area);
  }
  QTextEdit::paintEvent(E);
  QPainter p(viewport());
  {
    p.save();
    p.translate(offset);
    FView.PaintOver(p, *document(), area);
    p.restore();
  }
  TCustomRichView& view = FView.View;
  if (view.OnDrawStyleText) FView.PaintTextEvents(p, *document(), area, offset, viewport()->size());
  if (view.OnPaint) {
    TPainterCanvas canvas(p, viewport()->size());
    vcl::Guarded([&] { view.OnPaint(&view, canvas.Canvas(), false); });
  }
}

// Scrolling moves no line of the layout, but the embedded controls go with
// the text; a taller or shorter view shows other ones.
void TRVEditWidget::scrollContentsBy(int Dx, int Dy) {
  QTextEdit::scrollContentsBy(Dx, Dy);
  // While a new fill is laid out the bound items may already be freed: the
  // placement waits for the end of that pass.
  if (FView.Silent) FView.SchedulePlacement();
  else FView.PlaceControls();
}

void TRVEditWidget::resizeEvent(QResizeEvent* E) {
  QTextEdit::resizeEvent(E);
  FView.ApplyPageWidth();
  FView.RefillBeyondFramedReach();
  FView.SchedulePlacement();
}

void TRVEditWidget::mousePressEvent(QMouseEvent* E) {
  TCustomRichView& view = FView.View;
  if (E->button() == Qt::RightButton && view.Options().Contains(rvoRClickDeselects)) {
    QTextCursor c = textCursor();
    c.clearSelection();
    setTextCursor(c);
  }
  if (E->button() == Qt::RightButton) return;  // no native menu or caret move
  QTextEdit::mousePressEvent(E);
}

void TRVEditWidget::mouseReleaseEvent(QMouseEvent* E) {
  QTextEdit::mouseReleaseEvent(E);
  TCustomRichView& view = FView.View;
  TCustomRVData* data = nullptr;
  Integer item = -1, offset = 0;
  const bool over = FView.ItemAtPoint(E->position().toPoint(), data, item, offset);
  const TShiftState shift = vcl::ShiftFromQt(E->modifiers(), E->buttons());
  const TMouseButton button = E->button() == Qt::RightButton ? mbRight : E->button() == Qt::MiddleButton ? mbMiddle : mbLeft;
  // Hypertext: a click in the view, Ctrl and a click in the editor.
  if (over && E->button() == Qt::LeftButton && view.OnJump && data == &view.RVData()) {
    const auto& it = data->GetItem(item);
    const TRVStyle& style = FView.Style();
    const bool jump = (it.Kind == rvkText && it.StyleNo >= 0 && it.StyleNo < style.TextStyleCount() &&
                       style.TextStyles[static_cast<std::size_t>(it.StyleNo)].Jump) ||
                      it.Kind == rvkHotPicture || it.Kind == rvkHotspot;
    const bool wanted = isReadOnly() ? true : (E->modifiers() & Qt::ControlModifier) != 0;
    if (jump && wanted) vcl::Guarded([&] { view.OnJump(&view, item); });
  }
  if (view.OnRVMouseUp) {
    const QPoint p = E->position().toPoint();
    vcl::Guarded([&] { view.OnRVMouseUp(&view, button, shift, over ? item : -1, p.x(), p.y()); });
  }
}

void TRVEditWidget::mouseMoveEvent(QMouseEvent* E) {
  QTextEdit::mouseMoveEvent(E);
  FView.UpdateHover(E->position().toPoint());
}

void TRVEditWidget::mouseDoubleClickEvent(QMouseEvent* E) {
  if (FView.View.Options().Contains(rvoDblClickSelectsWord)) {
    QTextEdit::mouseDoubleClickEvent(E);
    return;
  }
  // Without word selection a double click only places the caret.
  setTextCursor(cursorForPosition(E->position().toPoint()));
}

void TRVEditWidget::keyPressEvent(QKeyEvent* E) {
  TCustomRichView& view = FView.View;
  if (E->matches(QKeySequence::Undo) || E->matches(QKeySequence::Redo)) {
    if (auto* edit = dynamic_cast<TCustomRichViewEdit*>(&view)) {
      if (E->matches(QKeySequence::Undo))
        edit->Undo();
      else
        edit->Redo();
    }
    return;
  }
  if (E->matches(QKeySequence::Copy)) {
    view.CopyDef();
    return;
  }
  // Typed text continues a run of text, never an object's format.
  if (auto* edit = dynamic_cast<TCustomRichViewEdit*>(&view); edit && !E->text().isEmpty()) edit->CaretMoved();
  QTextEdit::keyPressEvent(E);
}

void TRVEditWidget::wheelEvent(QWheelEvent* E) {
  TCustomRichView& view = FView.View;
  const int notches = E->angleDelta().y() / 120;
  if (notches == 0) return QTextEdit::wheelEvent(E);
  verticalScrollBar()->setValue(verticalScrollBar()->value() - notches * view.WheelStep * std::max(1, view.VSmallStep));
  E->accept();
}

void TRVEditWidget::contextMenuEvent(QContextMenuEvent* E) { E->ignore(); }

// What a drag may bring is judged by the drop formats, not the paste formats.
void TRVEditWidget::dragEnterEvent(QDragEnterEvent* E) {
  Dropping = true;
  QTextEdit::dragEnterEvent(E);
  Dropping = false;
}

void TRVEditWidget::dragMoveEvent(QDragMoveEvent* E) {
  Dropping = true;
  QTextEdit::dragMoveEvent(E);
  Dropping = false;
}

void TRVEditWidget::dropEvent(QDropEvent* E) {
  Dropping = true;
  QTextEdit::dropEvent(E);
  Dropping = false;
}

bool TRVEditWidget::viewportEvent(QEvent* E) {
  if (E->type() == QEvent::ToolTip) {
    TCustomRichView& view = FView.View;
    auto* help = static_cast<QHelpEvent*>(E);
    TCustomRVData* data = nullptr;
    Integer item = -1, offset = 0;
    if (view.Options().Contains(rvoShowItemHints) && FView.ItemAtPoint(help->pos(), data, item, offset)) {
      WideString hint = data->GetItem(item).Alt;
      if (view.OnItemHint) vcl::Guarded([&] { view.OnItemHint(&view, data, item, hint); });
      if (!hint.empty()) {
        QToolTip::showText(help->globalPos(), QString::fromStdU16String(hint), viewport());
        return true;
      }
    }
    QToolTip::hideText();
    return true;
  }
  return vcl::NativeScroll<QTextEdit>::viewportEvent(E);
}

QMimeData* TRVEditWidget::createMimeDataFromSelection() const {
  auto* mime = new QMimeData;
  const TRVOptions o = FView.View.Options();
  const QTextCursor c = textCursor();
  if (o.Contains(rvoAutoCopyText) || o.Contains(rvoAutoCopyUnicodeText)) {
    QString text = c.selectedText();
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\n"));
    text.replace(QChar::LineSeparator, QStringLiteral("\n"));
    text.remove(QChar::ObjectReplacementCharacter);
    mime->setText(text);
  }
  if (o.Contains(rvoAutoCopyRVF)) mime->setData(RVNativeMimeType, FView.SelectionRVF());
  if (o.Contains(rvoAutoCopyRTF)) mime->setData(RVRtfMimeType, FView.SelectionRTF());
  if (o.Contains(rvoAutoCopyImage) && c.selectionEnd() - c.selectionStart() == 1) {
    QTextCursor one(document());
    one.setPosition(c.selectionEnd());
    const QTextCharFormat f = one.charFormat();
    const TCustomRVItemInfo* item = FView.Binding().Item(f.intProperty(rvpItemId));
    if (f.objectType() == RVObjectType && item && (item->Kind == rvkPicture || item->Kind == rvkHotPicture) &&
        item->Graphic)
      mime->setImageData(FView.ObjectImage(*item, QSize(item->Graphic->Width(), item->Graphic->Height())));
  }
  return mime;
}

bool TRVEditWidget::canInsertFromMimeData(const QMimeData* Source) const {
  const TRVDropFormats f = Dropping ? FView.View.AcceptDragDropFormats : FView.View.AcceptPasteFormats;
  return (f.Contains(rvddRVF) && Source->hasFormat(RVNativeMimeType)) ||
         (f.Contains(rvddRTF) && Source->hasFormat(RVRtfMimeType)) ||
         ((f.Contains(rvddText) || f.Contains(rvddUnicodeText)) && Source->hasText()) ||
         (f.Contains(rvddBitmap) && Source->hasImage()) ||
         ((f.Contains(rvddURL) || f.Contains(rvddFiles)) && Source->hasUrls());
}

void TRVEditWidget::insertFromMimeData(const QMimeData* Source) {
  TCustomRichView& view = FView.View;
  auto* edit = dynamic_cast<TCustomRichViewEdit*>(&view);
  if (!edit || isReadOnly()) return;
  const TRVDropFormats f = Dropping ? view.AcceptDragDropFormats : view.AcceptPasteFormats;
  if (!Dropping && edit->OnPaste) {
    bool doDefault = true;
    vcl::Guarded([&] { edit->OnPaste(edit, doDefault); });
    if (!doDefault) return;
  }
  if ((f.Contains(rvddURL) || f.Contains(rvddFiles)) && Source->hasUrls()) {
    std::vector<WideString> names;
    bool files = true;
    for (const QUrl& u : Source->urls()) {
      files = files && u.isLocalFile();
      names.push_back((u.isLocalFile() ? u.toLocalFile() : u.toString()).toStdU16String());
    }
    const bool accepted = files ? f.Contains(rvddFiles) : f.Contains(rvddURL);
    if (accepted) {
      bool doDefault = true;
      if (view.OnDropFiles) vcl::Guarded([&] { view.OnDropFiles(&view, names, !files, doDefault); });
      if (!doDefault) return;
      // Addresses insert as text; files are the event's alone: a drop never
      // reads a local file by itself, nor inserts the names' URL text that
      // the drag carries beside them.
      if (!files)
        for (const WideString& n : names) edit->InsertText(n + u" ");
      return;
    }
  }
  if (f.Contains(rvddRVF) && Source->hasFormat(RVNativeMimeType) && FView.InsertRVF(Source->data(RVNativeMimeType)))
    return;
  if (f.Contains(rvddRTF) && Source->hasFormat(RVRtfMimeType) && FView.InsertRTF(Source->data(RVRtfMimeType)))
    return;
  if (f.Contains(rvddBitmap) && Source->hasImage()) {
    const QImage image = qvariant_cast<QImage>(Source->imageData());
    auto bmp = std::make_unique<TBitmap>();
    bmp->Impl()->Image = image.convertToFormat(QImage::Format_ARGB32);
    edit->InsertPicture(u"", std::move(bmp), rvvaBaseline);
    return;
  }
  if ((f.Contains(rvddText) || f.Contains(rvddUnicodeText)) && Source->hasText())
    edit->InsertText(Source->text().toStdU16String());
}

// ---- what the view keeps -------------------------------------------------------------

TRichViewImpl::TRichViewImpl(TCustomRichView& AView) : View(AView), Handler(*this) { AttachDocument(); }

void TRichViewImpl::AttachDocument() {
  QTextDocument& d = Doc();
  d.documentLayout()->registerHandler(RVObjectType, &Handler);
  QObject::connect(&d, &QTextDocument::contentsChange, [this](int, int, int) {
    Stale = true;
    if (!Silent) Changed();
  });
  // Each layout pass (a whole one, or a step of a long document's) places
  // the embedded controls once it has finished.
  QObject::connect(d.documentLayout(), &QAbstractTextDocumentLayout::update, [this](const QRectF&) {
    SchedulePlacement();
  });
  QObject::connect(&d, &QTextDocument::undoCommandAdded, [this] {
    Stale = true;  // format changes of whole blocks tell no content change
    if (Undoing) return;
    RedoDepth = 0;
    if (UndoLimit < 0 || UndoDepth < UndoLimit) ++UndoDepth;
  });
}

void TRichViewImpl::DropDocument() {
  Dropped.reset();
  std::unique_ptr<QTextDocument> old = Laid.Impl().Renew();
  // The old document tells nobody anything any more, nor asks this view
  // for its objects while it waits.
  QObject::disconnect(old.get(), nullptr, nullptr, nullptr);
  QObject::disconnect(old->documentLayout(), nullptr, nullptr, nullptr);
  old->documentLayout()->unregisterHandler(RVObjectType);
  AttachDocument();
  ModifyCursor = QTextCursor();
  if (Speller) Speller->setDocument(&Doc());
  if (Widget) {
    // (no caret or selection event: the content is only being emptied)
    const QSignalBlocker quiet(Widget.data());
    Widget->setDocument(&Doc());
  }
  Dropped = std::move(old);
  QTimer::singleShot(0, &DropContext, [this] { Dropped.reset(); });
}

TRichViewImpl::~TRichViewImpl() {
  // The speller's marks leave the document as it goes: no change event of
  // that may reach the view's handlers, whose window is going too.
  Silent = true;
  Speller.reset();
  if (Widget) Widget->setDocument(nullptr);
}

const TRVStyle& TRichViewImpl::Style() { return *View.Style(); }

void TRichViewImpl::Changed() {
  if (View.OnChange) vcl::Guarded([this] { View.OnChange(&View); });
}

void TRichViewImpl::Sync() {
  if (!Stale) return;
  Stale = false;
  TCustomRVData back;
  RVReadTextDocument(Doc(), Binding(), back, &Spans);
  // The spans name the list read; its items move into the document's list.
  for (auto& s : Spans)
    if (s.Data == &back) s.Data = &View.FDocument.RVData;
  View.FDocument.RVData.Items().swap(back.Items());
}

const TRVItemSpan* TRichViewImpl::SpanOf(const TCustomRVData* Data, Integer ItemNo) {
  Sync();
  for (const auto& s : Spans)
    if (s.Data == Data && s.ItemNo == ItemNo) return &s;
  return nullptr;
}

bool TRichViewImpl::ItemAt(int Pos, TCustomRVData*& Data, Integer& ItemNo, Integer& Offset, bool RootOnly) {
  Sync();
  const TRVItemSpan* best = nullptr;
  for (const auto& s : Spans) {
    if (RootOnly && s.Data != &View.FDocument.RVData) continue;
    if (Pos < s.From || Pos > s.To) continue;
    const TCustomRVItemInfo& item = s.Data->GetItem(s.ItemNo);
    // A caret between two items belongs to the first, unless the second
    // starts a line; inside a table the cell's item is the deeper one.
    if (best && best->Data == s.Data) {
      if (Pos == s.From && !(item.ParaStart || item.LineStart) && Pos == best->To) continue;
    }
    if (best && best->Data != s.Data && best->Data->GetItem(best->ItemNo).Kind != rvkTable) continue;
    best = &s;
  }
  if (!best) return false;
  Data = best->Data;
  ItemNo = best->ItemNo;
  const auto& item = Data->GetItem(ItemNo);
  if (item.Kind == rvkText)
    Offset = Pos - best->From + 1;
  else
    Offset = Pos > best->From ? 1 : 0;
  return true;
}

int TRichViewImpl::PosOf(const TCustomRVData* Data, Integer ItemNo, Integer Offset) {
  const TRVItemSpan* s = SpanOf(Data, ItemNo);
  if (!s) return -1;
  if (Data->GetItem(ItemNo).Kind == rvkText) return std::clamp(s->From + Offset - 1, s->From, s->To);
  return Offset > 0 ? s->To : s->From;
}

namespace {

// One of the empty blocks of no height beside the frames of a layout table
// laid as frames (RVQtDocumentPrivate.cpp).
bool NoHeightBlock(const QTextBlock& B) {
  return B.isValid() && B.length() == 1 && B.blockFormat().lineHeightType() == QTextBlockFormat::FixedHeight &&
         B.blockFormat().lineHeight() == 0;
}

// Whether a block is in a cell of a table laid as frames.
bool InFramedCell(const QTextBlock& B) {
  if (!B.isValid()) return false;
  const QTextFrame* f = B.document()->frameAt(B.position());
  return f && !qobject_cast<const QTextTable*>(f) && f->frameFormat().hasProperty(rvpCellId);
}

}  // namespace

// A layout table laid as frames answers a point on its text as the table
// does. A point off the text (right of a short line, past a cell's last
// block, in a margin beside the column) it answers as the frames lay it, as
// any root paragraph would, where Qt's table answers by its own rules: a
// decided difference, not emulated (the mail view's hits, for links and
// hints, sit on text).
bool TRichViewImpl::ItemAtPoint(QPoint P, TCustomRVData*& Data, Integer& ItemNo, Integer& Offset) {
  if (!Widget) return false;
  QAbstractTextDocumentLayout* layout = Doc().documentLayout();
  QPointF docPoint(P.x() + Widget->horizontalScrollBar()->value(), P.y() + Widget->verticalScrollBar()->value());
  // A block of no height beside a frame still takes the hits of a line's
  // height below its top, which are the frame's first line's or the next
  // paragraph's (where Qt lays the empty blocks beside a table under it):
  // the point is taken to the middle of that line.
  const auto past = [&](int Pos) {
    const QTextBlock b = Doc().findBlock(Pos);
    if (!NoHeightBlock(b)) return false;
    QTextBlock next = b.next();
    // (and past the empty block before a table, which Qt lays under it)
    const auto beforeTable = [this](const QTextBlock& B) {
      if (B.length() != 1) return false;
      const auto* table = qobject_cast<QTextTable*>(Doc().frameAt(B.position() + 1));
      return table && table->firstPosition() == B.position() + 1;
    };
    while (NoHeightBlock(next) || beforeTable(next)) next = next.next();
    if (!next.isValid()) return false;
    const QRectF r = layout->blockBoundingRect(next);
    if (docPoint.y() < r.top() || docPoint.y() > r.bottom() || !next.layout() || next.layout()->lineCount() == 0)
      return false;
    const QTextLine line = next.layout()->lineAt(0);
    docPoint.setY(std::max(docPoint.y(), r.top() + line.y() + line.height() / 2));
    return true;
  };
  // Exactly over a character, or between the lines of a paragraph.
  int pos = layout->hitTest(docPoint, Qt::ExactHit);
  if (pos >= 0 && past(pos)) pos = layout->hitTest(docPoint, Qt::ExactHit);
  if (pos < 0) {
    pos = layout->hitTest(docPoint, Qt::FuzzyHit);
    if (pos < 0) return false;
    // (past a block of no height an exact hit is on the line, wherever its
    // alignment puts it: no check of the left-aligned extent below)
    bool exact = false;
    if (past(pos)) {
      pos = layout->hitTest(docPoint, Qt::ExactHit);
      exact = pos >= 0;
      if (pos < 0) pos = layout->hitTest(docPoint, Qt::FuzzyHit);
      if (pos < 0) return false;
    }
    const QTextBlock b = Doc().findBlock(pos);
    const QRectF r = layout->blockBoundingRect(b);
    if (!exact &&
        (docPoint.y() < r.top() || docPoint.y() > r.bottom() || docPoint.x() > r.left() + b.layout()->maximumWidth()))
      return false;
  }
  int after = pos + 1 > Doc().characterCount() - 1 ? pos : pos + 1;
  // Between two cells a table has no position of its own, where the frames
  // of a table laid as frames have the block of no height: past it the next
  // cell starts, as in the table.
  if (const QTextBlock b = Doc().findBlock(after); NoHeightBlock(b) && InFramedCell(b.previous()) && InFramedCell(b.next()))
    ++after;
  return ItemAt(after, Data, ItemNo, Offset, false) || ItemAt(pos, Data, ItemNo, Offset, false);
}

void TRichViewImpl::ApplyOptions() {
  if (!Widget) return;
  const TRVOptions o = View.Options();
  if (o.Contains(rvoClientTextWidth))
    Widget->setLineWrapMode(QTextEdit::WidgetWidth);
  else if (View.MaxTextWidth > 0) {
    Widget->setLineWrapMode(QTextEdit::FixedPixelWidth);
    Widget->setLineWrapColumnOrWidth(View.MaxTextWidth);
  } else {
    Widget->setLineWrapMode(QTextEdit::NoWrap);
  }
  Qt::TextInteractionFlags flags = Qt::NoTextInteraction;
  if (View.Editable())
    flags = Qt::TextEditorInteraction;
  else if (o.Contains(rvoAllowSelection))
    flags = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse;
  Widget->setTextInteractionFlags(flags);
  const Qt::ScrollBarPolicy bars = View.ScrollBarsVisible() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
  Widget->setVerticalScrollBarPolicy(bars);
  Widget->setHorizontalScrollBarPolicy(bars);
  ApplyPageWidth();
  QPalette pal = Widget->palette();
  const TRVColor back = View.FDocument.Color != rvclNone ? View.FDocument.Color : View.Style()->Color;
  pal.setColor(QPalette::Base, RVQColor(back, QColor(255, 255, 255)));
  pal.setColor(QPalette::Highlight, RVQColor(View.Style()->SelColor, QColor(0, 120, 215)));
  pal.setColor(QPalette::HighlightedText, RVQColor(View.Style()->SelTextColor, QColor(255, 255, 255)));
  Widget->setPalette(pal);
  Widget->viewport()->update();
}

void TRichViewImpl::ApplyMargins() {
  QTextFrameFormat f = Doc().rootFrame()->frameFormat();
  // A new frame format lays the whole document out again.
  if (f.leftMargin() == View.LeftMargin() && f.topMargin() == View.TopMargin() &&
      f.rightMargin() == View.RightMargin() && f.bottomMargin() == View.BottomMargin())
    return;
  f.setLeftMargin(View.LeftMargin());
  f.setTopMargin(View.TopMargin());
  f.setRightMargin(View.RightMargin());
  f.setBottomMargin(View.BottomMargin());
  const bool silent = Silent;
  Silent = true;
  Doc().rootFrame()->setFrameFormat(f);
  Silent = silent;
}

// Without wrapping, the editor widget lays the text out at no width at all
// when the layout it last made held no centred or right-aligned paragraph,
// and keeps that width through later fills and resizes: a view that showed
// only left-aligned text once shows the centred paragraphs of every later
// document at the left, where a view of the same size laid out afresh
// centres them. Here the page is always as wide as the viewport, so the
// layout depends on the items and the view's size alone.
void TRichViewImpl::ApplyPageWidth() {
  if (!Widget || Widget->lineWrapMode() != QTextEdit::NoWrap) return;
  SetPageToViewportWidth();
}

void TRichViewImpl::SetPageToViewportWidth() {
  const qreal width = Widget->viewport()->width();
  if (Doc().pageSize().width() == width) return;
  const bool silent = Silent;
  Silent = true;
  Doc().setPageSize(QSizeF(width, -1));
  Silent = silent;
}

namespace {

// Whether a list (its tables' cells too) holds at least Chars characters (an
// object counting one) and Lines line starts (paragraphs and new lines);
// counted only until that is known.
bool HoldsAtLeast(const TCustomRVData& Data, Integer& Chars, Integer& Lines) {
  for (Integer i = 0; i < Data.ItemCount(); ++i) {
    const TCustomRVItemInfo& item = Data.GetItem(i);
    if (item.ParaStart || item.LineStart) --Lines;
    if (item.Kind == rvkTable && item.Table) {
      for (Integer r = 0; r < item.Table->RowCount(); ++r)
        for (Integer c = 0; c < item.Table->ColCount(); ++c)
          if (const auto* cell = item.Table->Cells(r, c); cell && HoldsAtLeast(*cell, Chars, Lines)) return true;
    } else {
      Chars -= item.Kind == rvkText ? item.TextLength() + 1 : 1;
    }
    if (Chars <= 0 && Lines <= 0) return true;
  }
  return false;
}

// The scroll area places its bars and viewport now, shown or not (a hidden
// widget would wait for its next show).
void PlaceScrollBars(QAbstractScrollArea& Area) {
  QEvent request(QEvent::LayoutRequest);
  QCoreApplication::sendEvent(&Area, &request);
}

}  // namespace

bool TRichViewImpl::HoldScrollBar(const TCustomRVData& Data) {
  // (a fixed text width does not change with the bar)
  if (!Widget || Widget->lineWrapMode() == QTextEdit::FixedPixelWidth || !View.ScrollBarsVisible()) return false;
  if (Widget->verticalScrollBar()->isVisibleTo(Widget)) return false;
  // Long, and with lines enough to fill four views at 8 pixels a line (or,
  // when fewer characters are asked for, as many lines as characters): a
  // long text in few lines (not wrapped, or side by side in a table's cells)
  // may well fit the view, and would be laid out twice below.
  Integer chars = TCustomRichView::HoldScrollBarFrom;
  Integer lines = std::min<Integer>(Widget->viewport()->height() / 2, chars);
  if (!HoldsAtLeast(Data, chars, lines)) return false;
  Widget->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FitPageToViewport();
  return true;
}

// The page as wide as the viewport, as the widget (wrapping at its width)
// or ApplyPageWidth (not wrapping) makes it when the viewport is resized; a
// hidden widget is told of the resize only when it is shown.
void TRichViewImpl::FitPageToViewport() {
  PlaceScrollBars(*Widget);
  SetPageToViewportWidth();
}

bool TRichViewImpl::KeepScrollBar() {
  // The laid height against the view's: the wider page without the bar
  // makes lines longer by the bar's width, and a line of it breaks into at
  // most three of the narrower page (a short word and one a little wider
  // than the narrower page), so a document over four times the view's
  // height is taller than the view at either width: the widget too would
  // end with the bar shown, at this width.
  const int shown = Widget->viewport()->height();
  const qreal enough = 4.0 * shown;
  if (Widget->verticalScrollBar()->maximum() + shown > enough) return true;
  // A long flow of blocks is laid a part at a time (the rest when idle):
  // laid on as far as it takes to know.
  QAbstractTextDocumentLayout& layout = *Doc().documentLayout();
  for (int pos = 4096;; pos *= 2) {
    const bool end = pos >= Doc().characterCount();
    const QTextBlock b = end ? Doc().lastBlock() : Doc().findBlock(pos);
    if (layout.blockBoundingRect(b).bottom() > enough) return true;
    if (end) return false;
  }
}

QByteArray TRichViewImpl::SelectionRVF() {
  if (!Widget) return QByteArray();
  QTextDocument part;
  part.documentLayout()->registerHandler(RVObjectType, &Handler);
  QTextCursor(&part).insertFragment(Widget->textCursor().selection());
  TRVDocument doc(View.Style());
  RVCopyTextDocument(part, Binding(), doc.RVData);
  TMemoryStream m;
  ::SaveRVFToStream(doc, m);
  return StreamBytes(m);
}

QByteArray TRichViewImpl::SelectionRTF() {
  if (!Widget) return QByteArray();
  QTextDocument part;
  part.documentLayout()->registerHandler(RVObjectType, &Handler);
  QTextCursor(&part).insertFragment(Widget->textCursor().selection());
  TCustomRVData copy;
  RVCopyTextDocument(part, Binding(), copy);
  TRtfDocumentWriter writer;
  std::map<const TCustomRVItemInfo*, Integer> numbers;
  Integer count = 0;
  if (View.OnWriteHyperlink) {
    // The copy's root items follow the view's own from the selection's
    // first item on (both are read from the laid-out form the same way), so
    // the event gets the number the handler finds in RVData().
    Integer startItem = 0, startOffs = 0, endItem = 0, endOffs = 0;
    View.GetSelectionBounds(startItem, startOffs, endItem, endOffs, true);
    for (Integer i = 0; i < copy.ItemCount(); ++i) numbers[&copy.GetItem(i)] = startItem + i;
    count = View.RVData().ItemCount();
    writer.OnWriteItemHyperlink = [&](const TCustomRVItemInfo& Item, WideString& Target) {
      const auto it = numbers.find(&Item);
      if (it == numbers.end() || it->second < 0 || it->second >= count) return;  // inside a copied table
      vcl::Guarded([&] { View.OnWriteHyperlink(&View, it->second, Target); });
    };
  }
  const AnsiString rtf = writer.WriteData(copy, *View.Style());
  return QByteArray(rtf.data(), static_cast<qsizetype>(rtf.size()));
}

bool TRichViewImpl::InsertRTF(const QByteArray& Bytes) {
  TRtfDocumentReader reader;
  if (View.OnReadHyperlink)
    reader.OnReadHyperlink = [this](const WideString& Target, WideString& Tag) {
      vcl::Guarded([&] { View.OnReadHyperlink(&View, Target, Tag); });
    };
  if (View.OnImportPicture)
    reader.OnImportPicture = [this](const WideString& Location, Integer Width, Integer Height,
                                    std::unique_ptr<TGraphic>& Graphic) {
      vcl::Guarded([&] { View.OnImportPicture(&View, Location, Width, Height, Graphic); });
    };
  TRVStyle style;
  auto owner = std::make_unique<TCustomRVData>();
  try {
    reader.ReadInto(*owner, style, AnsiString(Bytes.constData(), static_cast<std::size_t>(Bytes.size())));
  } catch (const ERichViewError&) {
    return false;
  }
  RVMergeStylesInto(*owner, style, *View.Style());
  InsertList(std::move(owner));
  return true;
}

bool TRichViewImpl::InsertRVF(const QByteArray& Bytes, bool AfterLastItem) {
  TRVStyle style;
  TRVDocument doc(&style);
  TMemoryStream m;
  if (!Bytes.isEmpty()) m.WriteBuffer(Bytes.constData(), Bytes.size());
  m.SetPosition(0);
  try {
    LoadRVFFromStream(doc, m);
  } catch (const ERichViewError&) {
    return false;
  }
  RVMergeStylesInto(doc.RVData, style, *View.Style());
  auto owner = std::make_unique<TCustomRVData>();
  owner->Items().swap(doc.RVData.Items());
  InsertList(std::move(owner), AfterLastItem);
  return true;
}

void TRichViewImpl::InsertList(std::unique_ptr<TCustomRVData> Owner, bool AfterLastItem) {
  if (!Widget || Owner->ItemCount() == 0) return;
  // The items laid into a document of their own with this binding's
  // identities, then that document inserted at the caret.
  QTextDocument part;
  RVLayItems(*Owner, Style(), part, Binding(), std::move(Owner));
  QTextCursor c = Widget->textCursor();
  c.beginEditBlock();
  if (AfterLastItem) {
    // The items start paragraphs of their own after the last one (in the
    // emptied document's only paragraph when there is nothing else), the
    // first in its own paragraph style.
    c.clearSelection();
    c.movePosition(QTextCursor::End);
    const QTextBlock first = part.begin();
    const bool empty = Doc().characterCount() <= 1;
    if (!empty) c.insertBlock(first.blockFormat(), first.charFormat());
    else c.setBlockFormat(first.blockFormat());
  }
  c.removeSelectedText();
  const bool single = part.blockCount() == 1 && !part.rootFrame()->childFrames().size();
  if (single) {
    // One paragraph goes into the caret's paragraph, keeping its style.
    for (auto it = part.begin().begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      c.insertText(f.text(), f.charFormat());
    }
  } else {
    c.insertFragment(QTextDocumentFragment(&part));
  }
  c.endEditBlock();
  Widget->setTextCursor(c);
}

namespace {

// The blocks of the root frame and of cells that show in Area, in order.
template <class F>
void ForVisibleBlocks(QTextDocument& D, const QRectF& Area, F Visit) {
  QAbstractTextDocumentLayout* layout = D.documentLayout();
  const int start = std::max(0, layout->hitTest(QPointF(0, Area.top()), Qt::FuzzyHit));
  QTextBlock b = D.findBlock(start);
  // A hit inside a table lands in a cell: start from the table's first block.
  if (QTextTable* t = QTextCursor(b).currentTable()) {
    while (QTextFrame* up = t->parentFrame()) {
      if (up == D.rootFrame()) break;
      QTextTable* outer = QTextCursor(D.findBlock(t->firstPosition() - 1)).currentTable();
      if (!outer) break;
      t = outer;
    }
    b = D.findBlock(t->firstPosition());
  }
  for (; b.isValid(); b = b.next()) {
    const QRectF r = layout->blockBoundingRect(b);
    if (r.top() > Area.bottom() && !QTextCursor(b).currentTable()) break;
    if (r.bottom() < Area.top()) continue;
    Visit(b, r);
  }
}

}  // namespace

void TRichViewImpl::PaintUnder(QPainter& P, QTextDocument& D, const QRectF& Area) {
  QAbstractTextDocumentLayout* layout = D.documentLayout();
  const TRVOptions o = View.Options();
  const qreal width = std::max<qreal>(D.size().width(), Area.right());
  // Page breaks: a dashed line above each paragraph that starts a page.
  if (o.Contains(rvoShowPageBreaks)) {
    P.setPen(QPen(RVQColor(Style().PageBreakColor, QColor(128, 128, 128)), 1, Qt::DashLine));
    ForVisibleBlocks(D, Area, [&](const QTextBlock& b, const QRectF& r) {
      const auto it = b.begin();
      if (it.atEnd() || !it.fragment().charFormat().boolProperty(rvpPageBreak)) return;
      P.drawLine(QPointF(0, r.top() + 1), QPointF(width, r.top() + 1));
    });
  }
  // Cell background pictures in their styles.
  std::vector<QTextBlock> cellStarts;
  ForVisibleBlocks(D, Area, [&](const QTextBlock& b, const QRectF&) { cellStarts.push_back(b); });
  for (const QTextBlock& b : cellStarts) {
    QTextCursor c(b);
    QTextTable* table = c.currentTable();
    if (!table || c.position() != table->cellAt(c.position()).firstPosition()) continue;
    const QTextTableCell cell = table->cellAt(c.position());
    const TRVTableCellData* data = Binding().Cell(cell.format().intProperty(rvpCellId));
    if (!data || !data->BackgroundImage || data->BackgroundImage->Empty()) continue;
    QRectF rect = layout->blockBoundingRect(D.findBlock(cell.firstPosition()));
    rect = rect.united(layout->blockBoundingRect(D.findBlock(cell.lastPosition())));
    TGraphic& g = *data->BackgroundImage;
    QImage pic(g.Width(), g.Height(), QImage::Format_ARGB32);
    pic.fill(Qt::transparent);
    {
      QPainter ip(&pic);
      TPainterCanvas canvas(ip, pic.size());
      g.Draw(canvas.Canvas(), TRect{0, 0, g.Width(), g.Height()});
    }
    P.save();
    P.setClipRect(rect);
    switch (data->BackgroundStyle) {
      case rvbsStretched: P.drawImage(rect, pic); break;
      case rvbsTiled: P.fillRect(rect, QBrush(pic)); break;
      case rvbsCentered: P.drawImage(rect.center() - QPointF(pic.width() / 2.0, pic.height() / 2.0), pic); break;
      default: break;
    }
    P.restore();
  }
}

void TRichViewImpl::PaintOver(QPainter& P, QTextDocument& D, const QRectF& Area) {
  if (!View.Options().Contains(rvoShowCheckpoints)) return;
  // A checkpoint: a small dotted mark at the head of its item.
  P.setPen(QPen(RVQColor(Style().CheckpointColor, QColor(0, 128, 0)), 1, Qt::DotLine));
  ForVisibleBlocks(D, Area, [&](const QTextBlock& b, const QRectF& r) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      if (!f.charFormat().hasProperty(rvpCheckpoint)) continue;
      const QTextLine line = b.layout()->lineForTextPosition(f.position() - b.position());
      const qreal x = r.left() + (line.isValid() ? line.cursorToX(f.position() - b.position()) : 0);
      const qreal y = r.top() + (line.isValid() ? line.y() : 0);
      P.drawLine(QPointF(x, y), QPointF(x, y + 4));
      P.drawLine(QPointF(x - 2, y), QPointF(x + 2, y));
    }
  });
}

void TRichViewImpl::PaintTextEvents(QPainter& P, QTextDocument& D, const QRectF& Area, QPointF Offset, QSize Size) {
  TPainterCanvas canvas(P, Size);
  ForVisibleBlocks(D, Area, [&](const QTextBlock& b, const QRectF& r) {
    QTextLayout* layout = b.layout();
    if (layout == nullptr) return;
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      const QTextCharFormat format = f.charFormat();
      if (format.intProperty(rvpItemKind) != rvkText) continue;
      const int fragFrom = f.position() - b.position();
      const int fragTo = fragFrom + f.length();
      for (int l = 0; l < layout->lineCount(); ++l) {
        const QTextLine line = layout->lineAt(l);
        int from = std::max(fragFrom, line.textStart());
        const int to = std::min(fragTo, line.textStart() + line.textLength());
        const QString all = b.text();
        // The separator that starts a new line is no text of the item.
        while (from < to && all.at(from) == QChar(0x2028)) ++from;
        if (from >= to) continue;
        QString text = all.mid(from, to - from);
        while (!text.isEmpty() && text.back() == QChar(0x2028)) text.chop(1);
        if (text.isEmpty()) continue;
        const qreal left = r.left() + Offset.x();
        const qreal top = r.top() + line.y() + Offset.y();
        TRVDrawTextInfo info;
        info.Canvas = canvas.Canvas();
        info.Text = WideString(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
        info.StyleNo = format.intProperty(rvpStyleNo);
        info.Box = TRect{static_cast<Integer>(left + line.cursorToX(from)), static_cast<Integer>(top),
                         static_cast<Integer>(left + line.cursorToX(from + static_cast<int>(text.size()))),
                         static_cast<Integer>(top + line.height())};
        info.XOf = [line, left, from](Integer Offset) {
          return static_cast<Integer>(left + line.cursorToX(from + static_cast<int>(Offset)));
        };
        vcl::Guarded([&] { View.OnDrawStyleText(&View, info); });
      }
    }
  });
}

void TRichViewImpl::UpdateHover(QPoint ViewportPoint) {
  TCustomRVData* data = nullptr;
  Integer item = -1, offset = 0;
  const bool over = ItemAtPoint(ViewportPoint, data, item, offset);
  TCursor cursor = View.Editable() ? crIBeam : crDefault;
  bool jump = false;
  if (over) jump = RVTextItemBehaviour().MouseMove(*data, item, Style(), View.Editable(), cursor);
  if (Widget) Widget->viewport()->setCursor(vcl::ToQCursor(cursor));
  if (!jump) {
    data = nullptr;
    item = -1;
  }
  if (data == HoverData && item == HoverItem) return;
  HoverData = data;
  HoverItem = item;
  // The hovered link in the sheet's hover colours: a selection of the view
  // only, never a format of the document.
  QList<QTextEdit::ExtraSelection> extra;
  if (data && Widget) {
    const TRVItemSpan* s = SpanOf(data, item);
    const auto& it = data->GetItem(item);
    if (s && it.Kind == rvkText && it.StyleNo >= 0 && it.StyleNo < Style().TextStyleCount()) {
      const TFontInfo& font = Style().TextStyles[static_cast<std::size_t>(it.StyleNo)];
      QTextEdit::ExtraSelection sel;
      sel.cursor = QTextCursor(&Doc());
      sel.cursor.setPosition(s->From);
      sel.cursor.setPosition(s->To, QTextCursor::KeepAnchor);
      sel.format.setForeground(RVQColor(font.HoverColor != rvclNone ? font.HoverColor : Style().HoverColor,
                                        QColor(255, 0, 0)));
      if (font.HoverBackColor != rvclNone) sel.format.setBackground(RVQColor(font.HoverBackColor));
      sel.format.setFontUnderline(true);
      extra.push_back(sel);
    }
  }
  if (Widget) Widget->setExtraSelections(extra);
}

void TRichViewImpl::RefillBeyondFramedReach() {
  // (the width the root's content takes, as the fill measured it)
  const auto beyond = [this] {
    const QTextFrameFormat root = Doc().rootFrame()->frameFormat();
    const qreal width = Doc().pageSize().width() - root.leftMargin() - root.rightMargin();
    return width > Binding().FramedReach || (Doc().pageSize().width() > 0 && width < Binding().FramedFloor);
  };
  if (RefillPending || !beyond()) return;
  RefillPending = true;
  QMetaObject::invokeMethod(
      &Doc(),
      [this, beyond] {
        RefillPending = false;
        if (beyond()) View.Format();
      },
      Qt::QueuedConnection);
}

Integer TCustomRichView::FramedTableCount() const { return FImpl->Binding().FramedTables; }

bool TCustomRichView::PointOnText(Integer X, Integer Y) const {
  if (!FImpl->Widget) return false;
  const QPointF docPoint(X + FImpl->Widget->horizontalScrollBar()->value(), Y + FImpl->Widget->verticalScrollBar()->value());
  return FImpl->Doc().documentLayout()->hitTest(docPoint, Qt::ExactHit) >= 0;
}

void TRichViewImpl::RefillWithTables() {
  const bool framed = TRVTextDocument::FramedColumns;
  TRVTextDocument::FramedColumns = false;
  View.Format();
  TRVTextDocument::FramedColumns = framed;
}

void TRichViewImpl::SchedulePlacement() {
  if (PlacementPending) return;
  PlacementPending = true;
  QMetaObject::invokeMethod(
      &Doc(),
      [this] {
        PlacementPending = false;
        PlaceControls();
      },
      Qt::QueuedConnection);
}

void TRichViewImpl::PlaceControls() {
  if (!Widget) return;
  // The window controls among the items (in the list, or kept for undo):
  // most documents have none, and then no block is looked at.
  std::map<int, TControl*> controls;
  for (const auto& [id, item] : Binding().Items())
    if (item && item->Kind == rvkControl)
      if (auto* window = dynamic_cast<TWinControl*>(item->Control.get())) controls[id] = window;
  std::set<TControl*> placed;
  if (!controls.empty()) {
    QTextDocument& d = Doc();
    QAbstractTextDocumentLayout* layout = d.documentLayout();
    const QPointF scroll(Widget->horizontalScrollBar()->value(), Widget->verticalScrollBar()->value());
    const QRectF shown = QRectF(Widget->viewport()->rect()).translated(scroll);
    for (QTextBlock b = d.begin(); b.isValid(); b = b.next()) {
      const QTextLayout* tl = b.layout();
      if (!tl || tl->lineCount() == 0) continue;
      QPointF origin;
      bool haveOrigin = false;
      for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        const QTextCharFormat format = f.charFormat();
        if (format.objectType() != RVObjectType) continue;
        const auto c = controls.find(format.intProperty(rvpItemId));
        if (c == controls.end()) continue;
        if (!haveOrigin) {
          origin = layout->blockBoundingRect(b).topLeft();
          haveOrigin = true;
        }
        // The rectangle the line draws the object on (as Qt's line drawing
        // aligns inline objects).
        const int at = f.position() - b.position();
        const QTextLine line = tl->lineForTextPosition(at);
        if (!line.isValid()) continue;
        TControl& control = *c->second;
        const qreal h = control.Height();
        qreal top = line.y() + line.ascent() - h;
        switch (format.verticalAlignment()) {
          case QTextCharFormat::AlignTop: top = line.y(); break;
          case QTextCharFormat::AlignMiddle: top = line.y() + (line.height() - h) / 2; break;
          case QTextCharFormat::AlignBottom: top = line.y() + line.height() - h; break;
          default: break;
        }
        const QRectF r(origin + QPointF(line.cursorToX(at), top), QSizeF(control.Width(), h));
        if (!r.intersects(shown)) continue;
        PlaceControl(control, r);
        placed.insert(&control);
      }
    }
    // Controls whose objects do not show (scrolled away, deleted and kept
    // for undo) hide.
    for (const auto& [id, control] : controls)
      if (!placed.count(control) && control->Visible()) control->SetVisible(false);
  }
}

bool TRichViewImpl::PlaceControl(TControl& Control, const QRectF& DocRect) {
  const QPoint viewport = Widget->viewport()->mapTo(Widget->parentWidget(), QPoint(0, 0));
  const QPoint at = viewport + DocRect.topLeft().toPoint() -
                    QPoint(Widget->horizontalScrollBar()->value(), Widget->verticalScrollBar()->value());
  const Integer border = View.BorderVisible() ? 2 : 0;
  if (Control.Parent() != &View) Control.SetParent(&View);
  const Integer x = at.x() - border, y = at.y() - border;
  if (Control.Left() != x || Control.Top() != y) Control.SetBounds(x, y, Control.Width(), Control.Height());
  if (!Control.Visible()) Control.SetVisible(true);
  return true;
}

void TRichViewImpl::AnimationTick(Integer Ms) {
  bool changed = false;
  for (const auto& [id, item] : Binding().Items()) {
    auto* gif = item ? dynamic_cast<TGIFImage*>(item->Graphic.get()) : nullptr;
    if (!gif || gif->FrameCount() < 2) continue;
    TFrameState& state = Frames[gif];
    state.Elapsed += Ms;
    for (Integer delay = std::max<Integer>(10, gif->FrameDelay(state.Frame)); state.Elapsed >= delay;
         delay = std::max<Integer>(10, gif->FrameDelay(state.Frame))) {
      state.Elapsed -= delay;
      state.Frame = (state.Frame + 1) % gif->FrameCount();
      changed = true;
    }
  }
  if (changed && Widget) Widget->viewport()->update();
}

QImage TRichViewImpl::ObjectImage(const TCustomRVItemInfo& Item, QSize Size) {
  if (!Item.Graphic || Size.isEmpty()) return QImage();
  QImage image(Size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  TPainterCanvas canvas(p, Size);
  Item.Graphic->Draw(canvas.Canvas(), TRect{0, 0, Size.width(), Size.height()});
  return image;
}

TCustomImageList* TRichViewImpl::ImageListOf(TCustomRVData* Data, Integer ItemNo) {
  TCustomImageList* list = View.ImageList;
  if (View.OnRVGetImageList) vcl::Guarded([&] { View.OnRVGetImageList(&View, Data, ItemNo, list); });
  return list;
}

// ---- the view -----------------------------------------------------------------------------

TCustomRichView::TCustomRichView(TComponent* AOwner) : TWinControl(AOwner), FDocument(&FOwnStyle) {
  FImpl = std::make_unique<TRichViewImpl>(*this);
  SetBounds(0, 0, 185, 89);
  SetColor(clWindow);
  SetTabStop(true);
  Format();
}

TCustomRichView::~TCustomRichView() {
  Destroying();
  StopAnimation();
  // The widget's handlers reach this view: they go before it does.
  if (FImpl->Widget) {
    FImpl->Widget->disconnect();
    FImpl->Widget->setDocument(nullptr);
  }
  DestroyWnd();
  FImpl.reset();
}

void TCustomRichView::SetStyle(TRVStyle* Value) {
  RVData();
  FDocument.SetStyle(Value ? Value : &FOwnStyle);
  // The laid-out form takes its formats from the new sheet.
  Format();
}

TRVDocument& TCustomRichView::Document() {
  FImpl->Sync();
  return FDocument;
}

TCustomRVData& TCustomRichView::RVData() {
  FImpl->Sync();
  return FDocument.RVData;
}

void TCustomRichView::Clear() {
  RVData();
  if (FImpl->Doc().characterCount() >= TRichViewImpl::DropLaterFrom) FImpl->DropDocument();
  FDocument.Clear();
  // The laid-out form referred to the items just freed.
  Format();
}

void TCustomRichView::Format() {
  FImpl->Sync();
  FImpl->Silent = true;
  // The margins go onto the emptied document: set on the filled one they
  // would lay the whole text out a second time. The fill keeps them.
  const auto empty = [this] {
    FImpl->Doc().clear();
    FImpl->LaidSizes.clear();
    FImpl->ApplyMargins();
    FImpl->ApplyPageWidth();  // on the emptied document, as the margins
  };
  empty();
  // Where the list is one a read gives back as it is, the fill's spans are
  // the read's and the read is skipped; else the spans of the new layout
  // are read when asked for.
  // A view nobody edits lays its plain runs with shared formats (a read of
  // it gives the same items): a long message shows without a format made
  // per run. An editor keeps an identity per run, so that no edit joins two
  // items; it is filled anew when it stops being read-only.
  std::vector<TRVItemSpan> spans;
  const TRVRunIdentity identity = Editable() ? rvriPerItem : rvriAlternating;
  const bool held = FImpl->HoldScrollBar(FDocument.RVData);
  bool asIs = FImpl->Laid.Fill(FDocument.RVData, *Style(), &spans, identity);
  if (held && !FImpl->KeepScrollBar()) {
    // Not surely too tall for the view without the bar: laid again the
    // widget's own way, from an empty document without the bar (where the
    // document fits at one width and not at the other, or its height swings
    // between the two, the widget's result depends on that start).
    FImpl->Widget->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    empty();
    asIs = FImpl->Laid.Fill(FDocument.RVData, *Style(), &spans, identity);
  }
  FImpl->Silent = false;
  FImpl->Stale = !asIs;
  if (asIs) FImpl->Spans = std::move(spans);
  FImpl->UndoDepth = FImpl->RedoDepth = 0;
  FImpl->HoverData = nullptr;
  FImpl->HoverItem = -1;
  if (FImpl->Widget) {
    FImpl->Widget->setExtraSelections({});
    FImpl->ApplyOptions();
    if (FOptions.Contains(rvoScrollToEnd))
      FImpl->Widget->verticalScrollBar()->setValue(FImpl->Widget->verticalScrollBar()->maximum());
  }
}

bool TCustomRichView::UpdatePicturesInPlace(const std::vector<std::pair<TCustomRVData*, Integer>>& Items) {
  // Each picture laid out in place costs a walk over the document's blocks
  // (those after it move by its change): a fill of a long document costs
  // about as much as thirty of them.
  constexpr std::size_t CheaperToFormat = 32;
  if (Items.size() > CheaperToFormat) return false;
  FImpl->Sync();
  // The span of each item (the first one listed, as SpanOf finds it), in
  // one pass over the spans.
  std::map<std::pair<const TCustomRVData*, Integer>, const TRVItemSpan*> spans;
  for (const auto& [data, itemNo] : Items) spans.emplace(std::make_pair(data, itemNo), nullptr);
  for (const auto& s : FImpl->Spans)
    if (const auto it = spans.find({s.Data, s.ItemNo}); it != spans.end() && !it->second) it->second = &s;
  std::vector<int> places;
  places.reserve(Items.size());
  for (const auto& [data, itemNo] : Items) {
    if (!data || itemNo < 0 || itemNo >= data->ItemCount()) return false;
    const TCustomRVItemInfo& item = data->GetItem(itemNo);
    if (item.Kind != rvkPicture && item.Kind != rvkHotPicture) return false;
    const TRVItemSpan* span = spans[{data, itemNo}];
    if (!span || span->To != span->From + 1) return false;
    // The object there must be this very item: its size is asked of it.
    // (Read from the fragment: a cursor put there would lay its block out,
    // the new size given before the old one is compared.)
    QTextCharFormat f;
    const QTextBlock block = FImpl->Doc().findBlock(span->From);
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (const QTextFragment frag = it.fragment(); frag.contains(span->From)) {
        f = frag.charFormat();
        break;
      }
    if (f.objectType() != RVObjectType || FImpl->Binding().Item(f.intProperty(rvpItemId)) != &item) return false;
    // A picture the layout has not come to yet gets its size when it does;
    // one shown at the size it has now only needs painting.
    const auto laid = FImpl->LaidSizes.find(f.intProperty(rvpItemId));
    if (laid == FImpl->LaidSizes.end() || laid->second == FImpl->Handler.ObjectSize(&FImpl->Doc(), span->From, f))
      continue;
    places.push_back(span->From);
  }
  // Each resized object's paragraph is laid out anew and what follows moves
  // by the change of its height; the items stay as they are, so the
  // document need not be read back, and no change is reported (nothing was
  // edited).
  FImpl->Silent = true;
  const bool stale = FImpl->Stale;
  for (const int p : places) FImpl->Doc().markContentsDirty(p, 1);
  FImpl->Stale = stale;
  FImpl->Silent = false;
  if (FImpl->Widget) FImpl->Widget->viewport()->update();
  return true;
}

void TCustomRichView::SaveRVFToStream(TStream& Stream, bool SelectionOnly) {
  if (SelectionOnly) {
    const QByteArray bytes = FImpl->SelectionRVF();
    if (!bytes.isEmpty()) Stream.WriteBuffer(bytes.constData(), bytes.size());
    return;
  }
  ::SaveRVFToStream(Document(), Stream);
}

bool TCustomRichView::LoadRVFFromStream(TStream& Stream) {
  RVData();
  bool ok = true;
  try {
    ::LoadRVFFromStream(FDocument, Stream);
  } catch (const ERichViewError&) {
    FDocument.Clear();
    ok = false;
  }
  Format();
  if (OnControlAction)
    RVWalkItems(FDocument.RVData, [&](TCustomRVData& d, Integer i) {
      if (d.GetItem(i).Kind == rvkControl && &d == &FDocument.RVData)
        OnControlAction(this, rvcaAfterRVFLoad, i, d.GetItem(i).Control.get());
    });
  return ok;
}

void TCustomRichView::Loaded() {
  TWinControl::Loaded();
  Format();
}

WideString TCustomRichView::GetPlainText() { return RVData().GetPlainText(); }

void TCustomRichView::SetOptions(TRVOptions Value) {
  FOptions = Value;
  FImpl->ApplyOptions();
}

void TCustomRichView::SetMargins(Integer Left, Integer Top, Integer Right, Integer Bottom) {
  FDocument.Layout = {Left, Top, Right, Bottom};
  FImpl->ApplyMargins();
}

void TCustomRichView::SetBorderVisible(bool Value) {
  if (FBorder == Value) return;
  FBorder = Value;
  RecreateWnd();
}

void TCustomRichView::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  Params.Style |= WS_TABSTOP;
  if (FBorder) Params.ExStyle |= WS_EX_CLIENTEDGE;
}

Integer TCustomRichView::HScrollMax() { return FImpl->Widget ? FImpl->Widget->horizontalScrollBar()->maximum() : 0; }

void TCustomRichView::SetScrollBarsVisible(bool Value) {
  FScrollBars = Value;
  FImpl->ApplyOptions();
}

void TCustomRichView::SetDelimiters(const WideString& Value) {
  FDelimiters = Value;
  if (FImpl->Speller) FImpl->Speller->rehighlight();
}

void TCustomRichView::StartAnimation() {
  if (FAnimation) return;
  FAnimation = true;
  // A clock of 10 ms steps: each animated picture moves on once its frame's
  // delay has passed.
  vcl::StartTimer(0, reinterpret_cast<NativeUInt>(this), 10, [this] { FImpl->AnimationTick(10); });
}

void TCustomRichView::StopAnimation() {
  if (!FAnimation) return;
  FAnimation = false;
  vcl::StopTimer(0, reinterpret_cast<NativeUInt>(this));
  if (FImpl->Widget) FImpl->Widget->viewport()->update();
}

Integer TCustomRichView::PictureFrame(Integer ItemNo) {
  const auto& item = RVData().GetItem(ItemNo);
  const auto it = FImpl->Frames.find(item.Graphic.get());
  return it == FImpl->Frames.end() ? 0 : it->second.Frame;
}

Integer TCustomRichView::VScrollPos() {
  return FImpl->Widget ? FImpl->Widget->verticalScrollBar()->value() / std::max(1, VSmallStep) : 0;
}

void TCustomRichView::SetVScrollPos(Integer Value) {
  if (FImpl->Widget) FImpl->Widget->verticalScrollBar()->setValue(Value * std::max(1, VSmallStep));
}

Integer TCustomRichView::VScrollMax() {
  return FImpl->Widget ? FImpl->Widget->verticalScrollBar()->maximum() / std::max(1, VSmallStep) : 0;
}

Integer TCustomRichView::HScrollPos() { return FImpl->Widget ? FImpl->Widget->horizontalScrollBar()->value() : 0; }

void TCustomRichView::SetHScrollPos(Integer Value) {
  if (FImpl->Widget) FImpl->Widget->horizontalScrollBar()->setValue(Value);
}

Integer TCustomRichView::DocumentWidth() {
  const QTextFrameFormat f = FImpl->Doc().rootFrame()->frameFormat();
  return static_cast<Integer>(FImpl->Doc().size().width() - f.leftMargin() - f.rightMargin());
}

Integer TCustomRichView::DocumentHeight() { return static_cast<Integer>(FImpl->Doc().size().height()); }

void TCustomRichView::ScrollTo(Integer Y) {
  if (FImpl->Widget) FImpl->Widget->verticalScrollBar()->setValue(Y);
}

Integer TCustomRichView::CheckpointTop(const WideString& Name) {
  QTextDocument& d = FImpl->Doc();
  const QString name = QString::fromStdU16String(Name);
  // Blocks run in document order, a table's cells row by row where the
  // table stands, so the first hit is the first checkpoint of that name.
  for (QTextBlock b = d.begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      const QTextCharFormat format = f.charFormat();
      if (!format.hasProperty(rvpCheckpoint) || format.stringProperty(rvpCheckpoint) != name) continue;
      const QRectF r = d.documentLayout()->blockBoundingRect(b);
      const QTextLine line = b.layout() != nullptr ? b.layout()->lineForTextPosition(f.position() - b.position())
                                                   : QTextLine();
      return static_cast<Integer>(r.top() + (line.isValid() ? line.y() : 0));
    }
  return -1;
}

void TCustomRichView::SelectAll() {
  if (FImpl->Widget) FImpl->Widget->selectAll();
}

void TCustomRichView::Deselect() {
  if (!FImpl->Widget) return;
  QTextCursor c = FImpl->Widget->textCursor();
  c.clearSelection();
  FImpl->Widget->setTextCursor(c);
}

bool TCustomRichView::SelectionExists() { return FImpl->Widget && FImpl->Widget->textCursor().hasSelection(); }

WideString TCustomRichView::GetSelText() {
  if (!FImpl->Widget) return WideString();
  QString t = FImpl->Widget->textCursor().selectedText();
  t.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
  t.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
  t.remove(QChar::ObjectReplacementCharacter);
  return t.toStdU16String();
}

void TCustomRichView::GetSelectionBounds(Integer& StartItemNo, Integer& StartItemOffs, Integer& EndItemNo,
                                         Integer& EndItemOffs, bool Normalize) {
  StartItemNo = EndItemNo = -1;
  StartItemOffs = EndItemOffs = 0;
  if (!FImpl->Widget) return;
  const QTextCursor c = FImpl->Widget->textCursor();
  int a = c.anchor(), p = c.position();
  if (Normalize && a > p) std::swap(a, p);
  TCustomRVData* d = nullptr;
  FImpl->ItemAt(a, d, StartItemNo, StartItemOffs, true);
  FImpl->ItemAt(p, d, EndItemNo, EndItemOffs, true);
}

void TCustomRichView::SetSelectionBounds(Integer StartItemNo, Integer StartItemOffs, Integer EndItemNo,
                                         Integer EndItemOffs) {
  if (!FImpl->Widget) return;
  const int a = FImpl->PosOf(&RVData(), StartItemNo, StartItemOffs);
  const int p = FImpl->PosOf(&RVData(), EndItemNo, EndItemOffs);
  if (a < 0 || p < 0) return;
  QTextCursor c(&FImpl->Doc());
  c.setPosition(a);
  c.setPosition(p, QTextCursor::KeepAnchor);
  FImpl->Widget->setTextCursor(c);
}

bool TCustomRichView::GetItemAt(Integer X, Integer Y, Integer& ItemNo, Integer& OffsetInItem) {
  TCustomRVData* d = nullptr;
  ItemNo = -1;
  OffsetInItem = 0;
  if (!FImpl->Widget) return false;
  const QPoint client(X, Y);
  if (!FImpl->ItemAtPoint(client - FImpl->Widget->viewport()->pos(), d, ItemNo, OffsetInItem)) return false;
  if (d != &FDocument.RVData) {
    // A cell's item: the table holding it, in the root list.
    for (const auto& s : FImpl->Spans)
      if (s.Data == &FDocument.RVData && FDocument.RVData.GetItem(s.ItemNo).Kind == rvkTable) {
        const TRVItemSpan* inner = FImpl->SpanOf(d, ItemNo);
        if (inner && inner->From >= s.From && inner->To <= s.To) {
          ItemNo = s.ItemNo;
          OffsetInItem = 0;
          return true;
        }
      }
    return false;
  }
  return true;
}

Integer TCustomRichView::CurItemNo() {
  if (!FImpl->Widget) return -1;
  TCustomRVData* d = nullptr;
  Integer item = -1, offs = 0;
  FImpl->ItemAt(FImpl->Widget->textCursor().position(), d, item, offs, false);
  return item;
}

Integer TCustomRichView::OffsetInCurItem() {
  if (!FImpl->Widget) return 0;
  TCustomRVData* d = nullptr;
  Integer item = -1, offs = 0;
  FImpl->ItemAt(FImpl->Widget->textCursor().position(), d, item, offs, false);
  return offs;
}

TCustomRVData* TCustomRichView::CurItemData() {
  if (!FImpl->Widget) return nullptr;
  TCustomRVData* d = nullptr;
  Integer item = -1, offs = 0;
  FImpl->ItemAt(FImpl->Widget->textCursor().position(), d, item, offs, false);
  return d;
}

void TCustomRichView::SelectItem(Integer ItemNo) {
  const auto& item = RVData().GetItem(ItemNo);
  SetSelectionBounds(ItemNo, item.Kind == rvkText ? 1 : 0, ItemNo,
                     item.Kind == rvkText ? item.TextLength() + 1 : 1);
}

void TCustomRichView::SelectItem(TCustomRVData& Data, Integer ItemNo) {
  if (!FImpl->Widget) return;
  const auto& item = Data.GetItem(ItemNo);
  const int a = FImpl->PosOf(&Data, ItemNo, item.Kind == rvkText ? 1 : 0);
  const int p = FImpl->PosOf(&Data, ItemNo, item.Kind == rvkText ? item.TextLength() + 1 : 1);
  if (a < 0 || p < 0) return;
  QTextCursor c(&FImpl->Doc());
  c.setPosition(a);
  c.setPosition(p, QTextCursor::KeepAnchor);
  FImpl->Widget->setTextCursor(c);
}

void TCustomRichView::SelectCurrentLine() {
  if (!FImpl->Widget) return;
  QTextCursor c = FImpl->Widget->textCursor();
  c.movePosition(QTextCursor::StartOfLine);
  c.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
  FImpl->Widget->setTextCursor(c);
}

void TCustomRichView::SelectParagraphs(Integer FirstItemNo, Integer LastItemNo) {
  TCustomRVData& d = RVData();
  Integer first = d.GetFirstParaItem(FirstItemNo);
  Integer last = LastItemNo;
  while (last + 1 < d.ItemCount() && !d.IsParaStart(last + 1)) ++last;
  const auto& end = d.GetItem(last);
  SetSelectionBounds(first, d.GetItem(first).Kind == rvkText ? 1 : 0, last,
                     end.Kind == rvkText ? end.TextLength() + 1 : 1);
}

void TCustomRichView::CaretToStart() {
  if (!FImpl->Widget) return;
  QTextCursor c(&FImpl->Doc());
  FImpl->Widget->setTextCursor(c);
  FImpl->Widget->verticalScrollBar()->setValue(0);
}

bool TCustomRichView::SearchText(const WideString& Text, TRVESearchOptions Options) {
  if (!FImpl->Widget || Text.empty()) return false;
  QTextDocument& d = FImpl->Doc();
  const QTextCursor at = FImpl->Widget->textCursor();
  QTextDocument::FindFlags flags;
  if (Options.Contains(rvseoMatchCase)) flags |= QTextDocument::FindCaseSensitively;
  if (Options.Contains(rvseoWholeWord)) flags |= QTextDocument::FindWholeWords;
  const bool down = Options.Contains(rvseoDown);
  if (!down) flags |= QTextDocument::FindBackward;
  QTextCursor from(&d);
  from.setPosition(down ? at.selectionEnd() : at.selectionStart());
  QTextCursor found;
  const QString text = QString::fromStdU16String(Text);
  if (Options.Contains(rvseoRegExpr)) {
    QRegularExpression re(text, Options.Contains(rvseoMatchCase) ? QRegularExpression::NoPatternOption
                                                                 : QRegularExpression::CaseInsensitiveOption);
    if (!re.isValid()) return false;
    found = d.find(re, from, flags & ~QTextDocument::FindCaseSensitively);
  } else {
    found = d.find(text, from, flags);
  }
  if (found.isNull()) return false;
  FImpl->Widget->setTextCursor(found);
  FImpl->Widget->ensureCursorVisible();
  return true;
}

void TCustomRichView::CopyDef() {
  if (!FImpl->Widget || !SelectionExists()) return;
  QApplication::clipboard()->setMimeData(FImpl->Widget->SelectionMime());
}

void TCustomRichView::StartLiveSpelling() {
  FSpelling = true;
  if (!FImpl->Speller)
    FImpl->Speller = std::make_unique<TRVSpeller>(*FImpl, &FImpl->Doc());
  else
    FImpl->Speller->rehighlight();
}

void TCustomRichView::ClearLiveSpellingResults() {
  FSpelling = false;
  FImpl->Speller.reset();  // its marks go with it
  if (FImpl->Widget) FImpl->Widget->viewport()->update();
}

std::vector<WideString> TCustomRichView::MisspeltWords() {
  std::vector<WideString> words;
  for (QTextBlock b = FImpl->Doc().begin(); b.isValid(); b = b.next())
    for (const QTextLayout::FormatRange& r : b.layout()->formats())
      if (r.format.underlineStyle() == QTextCharFormat::WaveUnderline)
        words.push_back(b.text().mid(r.start, r.length).toStdU16String());
  return words;
}

void TCustomRichView::DrawTo(TCanvas* Canvas, Integer X, Integer Y, Integer Width, Integer Top, Integer Height,
                             double Scale) {
  vcl::Surface s;
  QPainter* p = Canvas->Impl()->Begin(*Canvas, s);
  if (!p) return;
  FImpl->Sync();
  std::unique_ptr<QTextDocument> copy(FImpl->Doc().clone());
  copy->documentLayout()->registerHandler(RVObjectType, &FImpl->Handler);
  copy->setTextWidth(Width);
  const qreal height = Height > 0 ? Height : copy->size().height() - Top;
  p->save();
  p->translate(s.Origin + QPoint(X, Y));
  p->scale(Scale, Scale);
  p->setClipRect(QRectF(0, 0, Width, height));
  p->translate(0, -Top);
  const QRectF area(0, Top, Width, height);
  FImpl->PaintUnder(*p, *copy, area);
  QAbstractTextDocumentLayout::PaintContext ctx;
  ctx.clip = area;
  ctx.palette.setColor(QPalette::Text, QColor(0, 0, 0));
  copy->documentLayout()->draw(p, ctx);
  FImpl->PaintOver(*p, *copy, area);
  p->restore();
  Canvas->Impl()->End();
}

Integer TCustomRichView::HeightAtWidth(Integer Width) {
  std::unique_ptr<QTextDocument> copy(FImpl->Doc().clone());
  copy->documentLayout()->registerHandler(RVObjectType, &FImpl->Handler);
  copy->setTextWidth(Width);
  return static_cast<Integer>(copy->size().height());
}

void TCustomRichView::CreateWindowHandle(const TCreateParams& Params) {
  TWinControl::CreateWindowHandle(Params);
  TWindowImpl* impl = WindowImpl();
  auto* w = new TRVEditWidget(impl, impl->Outer.data(), *FImpl);
  w->setDocument(&FImpl->Doc());
  FImpl->Doc().documentLayout()->registerHandler(RVObjectType, &FImpl->Handler);
  w->setReadOnly(!Editable());
  FImpl->Widget = w;
  QObject::connect(w, &QTextEdit::cursorPositionChanged, [this] {
    if (auto* edit = dynamic_cast<TCustomRichViewEdit*>(this)) edit->CaretMoved();
    if (OnCaretMove) vcl::Guarded([this] { OnCaretMove(this); });
  });
  QObject::connect(w, &QTextEdit::selectionChanged, [this] {
    if (OnSelect) vcl::Guarded([this] { OnSelect(this); });
  });
  vcl::AttachInner(*impl, w);
  FImpl->ApplyOptions();
}

void TCustomRichView::DefaultHandler(TMessage& Message) {
  if (vcl::RunNativeDefault(Message)) return;
  switch (Message.Msg) {
    case WM_GETDLGCODE:
      Message.Result = DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_WANTALLKEYS;
      return;
    default:
      TWinControl::DefaultHandler(Message);
  }
}
