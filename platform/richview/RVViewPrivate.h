// Private to the platform layer: the native widget of the rich-text views (a
// QTextEdit over the laid-out document), the drawing of inline objects, the
// live-spelling marks and what the view keeps beside its document.
#pragma once

#include <QAbstractTextDocumentLayout>
#include <QMimeData>
#include <QPointer>
#include <QSyntaxHighlighter>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextObjectInterface>

#include <set>
#include <unordered_map>

#include "platform/richview/RVQtDocumentPrivate.h"
#include "platform/richview/RVTextDocument.h"
#include "platform/richview/RichView.h"
#include "platform/vcl/Private.h"

class TCustomRichView;
struct TRichViewImpl;

// Sizes and draws the object replacement characters of a laid-out document
// from the items the binding holds. Without the meta-object compiler, the
// interface is found through qt_metacast, as Qt's own casts look for it.
class TRVObjectHandler : public QObject, public QTextObjectInterface {
public:
  explicit TRVObjectHandler(TRichViewImpl& Impl) : FImpl(Impl) {}
  void* qt_metacast(const char* Name) override;
  // The size the layout is given is noted (LaidSizes) for the view's own
  // document.
  QSizeF intrinsicSize(QTextDocument* Doc, int Pos, const QTextFormat& Format) override;
  // An object's size from its item now.
  QSizeF ObjectSize(QTextDocument* Doc, int Pos, const QTextFormat& Format);
  void drawObject(QPainter* Painter, const QRectF& Rect, QTextDocument* Doc, int Pos, const QTextFormat& Format) override;

private:
  TRichViewImpl& FImpl;
};

// The wavy red underline of the words the spelling handler calls misspelt:
// formats of the layout only, never of the document, its undo or its forms.
class TRVSpeller : public QSyntaxHighlighter {
public:
  TRVSpeller(TRichViewImpl& Impl, QTextDocument* Doc) : QSyntaxHighlighter(Doc), FImpl(Impl) {}

protected:
  void highlightBlock(const QString& Text) override;

private:
  TRichViewImpl& FImpl;
};

class TRVEditWidget : public vcl::NativeScroll<QTextEdit> {
public:
  TRVEditWidget(TWindowImpl* Impl, QWidget* Parent, TRichViewImpl& View);

  bool Dropping = false;
  QMimeData* SelectionMime() const { return createMimeDataFromSelection(); }

protected:
  void paintEvent(QPaintEvent* E) override;
  void mousePressEvent(QMouseEvent* E) override;
  void mouseReleaseEvent(QMouseEvent* E) override;
  void mouseMoveEvent(QMouseEvent* E) override;
  void mouseDoubleClickEvent(QMouseEvent* E) override;
  void keyPressEvent(QKeyEvent* E) override;
  void wheelEvent(QWheelEvent* E) override;
  void contextMenuEvent(QContextMenuEvent* E) override;
  void dropEvent(QDropEvent* E) override;
  void dragEnterEvent(QDragEnterEvent* E) override;
  void dragMoveEvent(QDragMoveEvent* E) override;
  void scrollContentsBy(int Dx, int Dy) override;
  void resizeEvent(QResizeEvent* E) override;
  bool viewportEvent(QEvent* E) override;
  QMimeData* createMimeDataFromSelection() const override;
  bool canInsertFromMimeData(const QMimeData* Source) const override;
  void insertFromMimeData(const QMimeData* Source) override;

private:
  TRichViewImpl& FView;
};

struct TRichViewImpl {
  explicit TRichViewImpl(TCustomRichView& View);
  ~TRichViewImpl();

  TCustomRichView& View;
  TRVTextDocument Laid;
  TRVObjectHandler Handler;
  std::vector<TRVItemSpan> Spans;  // of the last read
  // The size the layout last gave each object (by identity): a picture
  // replaced at that size needs no new layout.
  std::unordered_map<int, QSizeF> LaidSizes;
  bool Stale = false;              // edited since the last read
  bool Silent = false;             // laying out: no change event
  QPointer<TRVEditWidget> Widget;
  std::unique_ptr<TRVSpeller> Speller;
  // Undo as the editor counts it: the steps the user may still undo.
  Integer UndoLimit = -1;  // -1 unlimited, 0 off
  Integer UndoDepth = 0;
  Integer RedoDepth = 0;
  bool Undoing = false;
  // The text style typing continues in, where the caret stands beside an
  // object or at a line start of one.
  Integer CurTextStyle = 0;
  QTextCursor ModifyCursor;  // holds one undo step open (BeginItemModify)
  // Embedded window controls are child windows on their objects' places,
  // placed after every layout pass (once it has finished), after scrolling
  // and after a resize.
  bool PlacementPending = false;
  void SchedulePlacement();
  // Tables of automatic width laid as frames show as the tables only on a
  // page no wider than their reach (TRVQtBinding::FramedReach): a view
  // widened past it lays its list again once the resize is done.
  bool RefillPending = false;
  void RefillBeyondFramedReach();
  void RefillWithTables();
  void PlaceControls();
  bool PlaceControl(TControl& Control, const QRectF& DocRect);
  // Animated pictures: the frame each shows and the time it has shown it.
  struct TFrameState {
    Integer Frame = 0, Elapsed = 0;
  };
  std::map<const TGraphic*, TFrameState> Frames;
  void AnimationTick(Integer Ms);
  Integer HoverItem = -1;
  TCustomRVData* HoverData = nullptr;

  QTextDocument& Doc() { return Laid.Impl().Doc(); }
  // Connects the view to the document it shows now (its changes, layout
  // passes and undo steps; the object handler).
  void AttachDocument();
  // A long document being emptied: the view takes a new empty one at once
  // and frees the old one when the event loop is next idle, after the next
  // content has been shown (freeing a long message's blocks, layouts and
  // formats costs about as much as a tenth of showing the next one). At
  // most one waits: one dropped before is freed now.
  void DropDocument();
  static constexpr int DropLaterFrom = 20000;  // characters
  std::unique_ptr<QTextDocument> Dropped;
  QObject DropContext;  // the idle call goes with the view
  TRVQtBinding& Binding() { return Laid.Impl().Binding; }
  const TRVStyle& Style();

  // Reads the document back when it was edited.
  void Sync();
  // The item of a document position: the deepest list holding it and the
  // item's offset (text from 1, others 0 or 1). False when none.
  bool ItemAt(int Pos, TCustomRVData*& Data, Integer& ItemNo, Integer& Offset, bool RootOnly);
  // The document position of an item offset; -1 for an unknown item.
  int PosOf(const TCustomRVData* Data, Integer ItemNo, Integer Offset);
  const TRVItemSpan* SpanOf(const TCustomRVData* Data, Integer ItemNo);
  // The item (of any list) under a viewport point.
  bool ItemAtPoint(QPoint P, TCustomRVData*& Data, Integer& ItemNo, Integer& Offset);

  // Applies the view's settings to the widget and the document.
  void ApplyOptions();
  void ApplyMargins();
  void ApplyPageWidth();
  // The document's page as wide as the viewport, without telling the view
  // of the change.
  void SetPageToViewportWidth();
  // A long list about to be laid: Qt would lay it out once at the width of
  // a view without its vertical bar (the emptied document needs none), find
  // it taller than the view, show the bar and lay the whole of it out again
  // at the narrower width; a document held in tables (mail's layout tables)
  // is laid out to its end each time. HoldScrollBar shows the bar first and
  // gives the empty document the narrower width (true when it did);
  // KeepScrollBar, after the fill, tells whether the document is surely too
  // tall for the view without the bar, so that the widget too would end
  // with this layout (else the view lays it again the widget's own way).
  bool HoldScrollBar(const TCustomRVData& Data);
  bool KeepScrollBar();
  void FitPageToViewport();
  void Changed();
  // The native form of the selection.
  QByteArray SelectionRVF();
  // Inserts the native form at the caret (one undo step); false on damaged
  // bytes.
  bool InsertRVF(const QByteArray& Bytes, bool AfterLastItem = false);
  // The selection as RTF (the view's write-hyperlink event names each
  // link's target), and RTF read at the caret as one undo step (the
  // read-hyperlink event gives each link's tag); false when it is not RTF.
  QByteArray SelectionRTF();
  bool InsertRTF(const QByteArray& Bytes);
  // Inserts items at the caret, replacing the selection, as one undo step;
  // Owner holds them (their objects stay with the binding). AfterLastItem:
  // after the document's last item instead, from a paragraph of their own.
  void InsertList(std::unique_ptr<TCustomRVData> Owner, bool AfterLastItem = false);
  // The underlay (page breaks, cell background pictures) and the overlay
  // (checkpoints), in document coordinates.
  void PaintUnder(QPainter& P, QTextDocument& D, const QRectF& Area);
  void PaintOver(QPainter& P, QTextDocument& D, const QRectF& Area);
  // OnDrawStyleText for each line part of each text item shown in Area;
  // Offset moves document points to the painter's.
  void PaintTextEvents(QPainter& P, QTextDocument& D, const QRectF& Area, QPointF Offset, QSize Size);
  void UpdateHover(QPoint ViewportPoint);
  QImage ObjectImage(const TCustomRVItemInfo& Item, QSize Size);
  TCustomImageList* ImageListOf(TCustomRVData* Data, Integer ItemNo);
};
