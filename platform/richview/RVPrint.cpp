/*
 * Paginates a copy of a view's document and draws its pages on paper or on a canvas. FormatPages
 * measures the printer, clones the document and lays the clone out in 96-dpi pixels; DrawPage and
 * PrintPages then share PaintPage, which slides the tall layout so that one page falls inside the
 * clip. The geometry and the clone stay as FormatPages left them, so it has to run before drawing
 * and again after a change of source, printer or margins. The source view also paints during
 * drawing and must still be alive then.
 */
#include "platform/richview/RVPrint.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QPainter>
#include <QPalette>
#include <QPointF>
#include <QPrinter>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTextCharFormat>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/richview/RVPainterCanvas.h"
#include "platform/richview/RVQtDocumentPrivate.h"
#include "platform/richview/RVStyle.h"
#include "platform/richview/RVViewPrivate.h"
#include "platform/richview/RichView.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/PrintersPrivate.h"
#include "platform/vcl/Private.h"

namespace {

constexpr int kScreenDpi = 96;

// Whole millimetres to device pixels, multiply first, in integers.
Integer MMToPixels(Integer MM, Integer Dpi) { return MM * Dpi * 5 / 127; }

// The editor marks a page break with a dashed line over the paragraph; paper
// shows the break itself, not the mark. The block's own page-break policy
// stays and still starts the new page.
void RemoveScreenMarks(QTextDocument& Doc) {
  for (QTextBlock b = Doc.begin(); b.isValid(); b = b.next()) {
    const auto it = b.begin();
    if (it.atEnd()) continue;
    // Only the first fragment of a block is looked at for the mark; empty blocks have none and
    // were passed over.
    const QTextFragment f = it.fragment();
    QTextCharFormat format = f.charFormat();
    if (!format.boolProperty(rvpPageBreak)) continue;
    format.clearProperty(rvpPageBreak);
    QTextCursor c(&Doc);
    c.setPosition(f.position());
    c.setPosition(f.position() + f.length(), QTextCursor::KeepAnchor);
    // Replaces the format rather than merging it, since a merge cannot take a property away.
    c.setCharFormat(format);
  }
}

}  // namespace

// The page's geometry in the printer's device pixels (paper coordinates) and
// the paginated document.
struct TRVPrintImpl {
  TCustomRichView* Source = nullptr;
  // The view the pages were laid out from: its underlay paints the cell
  // background pictures of the paginated copy.
  TRichViewImpl* Laid = nullptr;
  TPrinter* Printer = nullptr;
  std::unique_ptr<QTextDocument> Doc;
  Integer Pages = 0;
  Integer Dpi = kScreenDpi;
  Integer PaperW = 0, PaperH = 0;    // device pixels
  Integer AreaX = 0, AreaY = 0;      // print area's top-left on the paper
  Integer AreaW = 1, AreaH = 1;      // device pixels
  QColor Background = Qt::white;

  TPrinter& Target() const { return Printer ? *Printer : *::Printer(); }
  // Both axes divide by the same Dpi that PrintPages multiplies by, so device pixels come back on
  // paper.
  double ToScreen(Integer DevicePixels) const { return double(DevicePixels) * kScreenDpi / Dpi; }
  // The print area in screen pixels, whole pixels, never empty.
  Integer AreaWScreen() const { return std::max<Integer>(1, AreaW * kScreenDpi / Dpi); }
  Integer AreaHScreen() const { return std::max<Integer>(1, AreaH * kScreenDpi / Dpi); }

  void Measure(const TRVPrint& P) {
    const TPrinter& printer = Target();
    // At least 1, because ToScreen and the area sizes divide by it.
    Dpi = std::max<Integer>(1, printer.XDpi());
    const Integer ydpi = std::max<Integer>(1, printer.YDpi());
    PaperW = printer.PaperWidth();
    PaperH = printer.PaperHeight();
    const Integer offX = printer.OffsetX(), offY = printer.OffsetY();
    const Integer horz = printer.PageWidth(), vert = printer.PageHeight();
    // At 600 dpi a 20 mm margin gives 20 * 600 * 5 / 127 = 472 pixels.
    const Integer left = MMToPixels(P.LeftMarginMM, Dpi), right = MMToPixels(P.RightMarginMM, Dpi);
    const Integer top = MMToPixels(P.TopMarginMM, ydpi), bottom = MMToPixels(P.BottomMarginMM, ydpi);
    // Margins count from the paper's edge, so only the part beyond the unprintable strip is taken
    // off. With a strip of 100 pixels, a margin of 472 loses 372 and AreaX becomes 472; a margin
    // of 50 loses nothing and AreaX stays at 100.
    const Integer leftLoss = std::max<Integer>(0, left - offX);
    const Integer rightLoss = std::max<Integer>(0, right - (PaperW - offX - horz));
    const Integer topLoss = std::max<Integer>(0, top - offY);
    const Integer bottomLoss = std::max<Integer>(0, bottom - (PaperH - offY - vert));
    AreaX = offX + leftLoss;
    AreaY = offY + topLoss;
    AreaW = std::max<Integer>(1, horz - leftLoss - rightLoss);
    AreaH = std::max<Integer>(1, vert - topLoss - bottomLoss);
  }

  // Draws page PageNo with its page's top-left at Origin, Factor canvas
  // pixels per screen pixel.
  void PaintPage(TRVPrint& P, QPainter& Painter, Integer PageNo, QPointF Origin, double Factor, bool Preview,
                 QSize CanvasSize) {
    const QRectF page(Origin, QSizeF(ToScreen(PaperW) * Factor, ToScreen(PaperH) * Factor));
    const QRectF area(Origin + QPointF(ToScreen(AreaX) * Factor, ToScreen(AreaY) * Factor),
                      QSizeF(AreaWScreen() * Factor, AreaHScreen() * Factor));
    // Filled before the clip is set, so the colour covers the margins too.
    if (!P.TransparentBackground) Painter.fillRect(page, Background);
    const qreal areaW = AreaWScreen(), areaH = AreaHScreen();
    Painter.save();
    Painter.translate(area.topLeft());
    Painter.scale(Factor, Factor);
    // The clip is set before the shift to the page, so it stays on the print area. With an area
    // 900 high, page 3 then moves the document up by 1800.
    Painter.setClipRect(QRectF(0, 0, areaW, areaH));
    const qreal top = qreal(PageNo - 1) * areaH;
    Painter.translate(0, -top);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = QRectF(0, top, areaW, areaH);
    // Text without a colour of its own takes this one, whatever the system palette says.
    ctx.palette.setColor(QPalette::Text, QColor(0, 0, 0));
    // Has to come before the document, or the background pictures would cover the text.
    if (Laid) Laid->PaintUnder(Painter, *Doc, ctx.clip);
    Doc->documentLayout()->draw(&Painter, ctx);
    // Ends the clip and scaling first, so the handler below draws in canvas pixels and can reach
    // the margins.
    Painter.restore();
    if (P.OnPagePrepaint) {
      auto rect = [](const QRectF& R) {
        return TRect(static_cast<Integer>(std::lround(R.left())), static_cast<Integer>(std::lround(R.top())),
                     static_cast<Integer>(std::lround(R.right())), static_cast<Integer>(std::lround(R.bottom())));
      };
      TPainterCanvas canvas(Painter, CanvasSize);
      P.OnPagePrepaint(&P, PageNo, canvas.Canvas(), Preview, rect(page), rect(area));
    }
  }
};

TRVPrint::TRVPrint(TComponent* AOwner) : TComponent(AOwner), FImpl(std::make_unique<TRVPrintImpl>()) {}

TRVPrint::~TRVPrint() = default;

// Only notes the view; pages already laid out stay until FormatPages.
void TRVPrint::AssignSource(TCustomRichView* Source) { FImpl->Source = Source; }

void TRVPrint::SetPrinter(TPrinter* APrinter) { FImpl->Printer = APrinter; }

TPrinter* TRVPrint::CurrentPrinter() const { return &FImpl->Target(); }

void TRVPrint::FormatPages() {
  if (OnFormatting) OnFormatting(this, 0, rvpsStarting);
  // Comes first because the table check and the page size below use the measured area.
  FImpl->Measure(*this);
  // Dropped before the source is checked, so without a source there are no pages left to draw.
  FImpl->Doc.reset();
  FImpl->Laid = nullptr;
  FImpl->Pages = 0;
  if (FImpl->Source) {
    TRichViewImpl& view = FImpl->Source->Impl();
    // Layout tables laid as frames show as the tables only on pages between
    // the fill's reach and floor: for paper outside them the view is laid
    // again with its tables as tables (it shows the same).
    if (FImpl->AreaWScreen() > view.Binding().FramedReach || FImpl->AreaWScreen() < view.Binding().FramedFloor)
      view.RefillWithTables();
    view.Sync();
    // A clone, so the changes below never reach the view's own document.
    FImpl->Doc.reset(view.Doc().clone());
    // Handlers belong to a layout, and the clone has a new one. This handler lives in the view.
    FImpl->Doc->documentLayout()->registerHandler(RVObjectType, &view.Handler);
    FImpl->Laid = &view;
    RemoveScreenMarks(*FImpl->Doc);
    if (ForceBlackText) {
      QTextCursor all(FImpl->Doc.get());
      all.select(QTextCursor::Document);
      QTextCharFormat black;
      black.setForeground(QColor(Qt::black));
      // Merging changes the colour alone and keeps fonts and other properties.
      all.mergeCharFormat(black);
    }
    // A print area of 4000 device pixels at 600 dpi is laid out 640 wide. The finite height is
    // what makes the layout break into pages.
    FImpl->Doc->setPageSize(QSizeF(FImpl->AreaWScreen(), FImpl->AreaHScreen()));
    // Qt counts one page even for an empty document, hence the separate test.
    FImpl->Pages = FImpl->Doc->isEmpty() ? 0 : FImpl->Doc->pageCount();
    const TRVStyle* style = FImpl->Source->Style();
    FImpl->Background = style ? vcl::ToQColor(static_cast<TColor>(style->Color)) : QColor(Qt::white);
  }
  // The layout is already complete here, so the page steps arrive in one run after it.
  if (OnFormatting)
    for (Integer page = 1; page <= FImpl->Pages; ++page) OnFormatting(this, page, rvpsProceeding);
  if (OnFormatting) OnFormatting(this, FImpl->Pages, rvpsFinished);
}

Integer TRVPrint::PagesCount() const { return FImpl->Pages; }

// Zero until FormatPages has measured a printer.
Integer TRVPrint::PageWidth() const { return static_cast<Integer>(std::lround(FImpl->ToScreen(FImpl->PaperW))); }

Integer TRVPrint::PageHeight() const { return static_cast<Integer>(std::lround(FImpl->ToScreen(FImpl->PaperH))); }

TSize TRVPrint::GetPrintableAreaPixels() const {
  // Measures into a temporary, so the result follows the current margins and printer while the
  // paginated geometry stays untouched. PrintAreaRect reports that stored geometry instead.
  TRVPrintImpl geometry;
  geometry.Printer = FImpl->Printer;
  geometry.Measure(*this);
  return {geometry.AreaWScreen(), geometry.AreaHScreen()};
}

TRect TRVPrint::PrintAreaRect() const {
  const auto x = static_cast<Integer>(std::lround(FImpl->ToScreen(FImpl->AreaX)));
  const auto y = static_cast<Integer>(std::lround(FImpl->ToScreen(FImpl->AreaY)));
  return {x, y, x + FImpl->AreaWScreen(), y + FImpl->AreaHScreen()};
}

void TRVPrint::DrawPage(Integer PageNo, TCanvas* Canvas, Integer X, Integer Y, double Scale, bool Preview) {
  if (!Canvas || PageNo < 1 || PageNo > FImpl->Pages) return;
  vcl::Surface s;
  QPainter* p = Canvas->Impl()->Begin(*Canvas, s);
  // Without a painter nothing was begun, so End is not called either.
  if (!p) return;
  p->save();
  p->translate(s.Origin);
  FImpl->PaintPage(*this, *p, PageNo, QPointF(X, Y), Scale, Preview, s.Size);
  p->restore();
  Canvas->Impl()->End();
}

void TRVPrint::Print(const WideString& Title, Integer Copies, bool Collate) {
  PrintPages(1, FImpl->Pages, Title, Copies, Collate);
}

void TRVPrint::PrintPages(Integer From, Integer To, const WideString& Title, Integer Copies, bool Collate) {
  // With 5 pages, a request for 0 to 99 becomes 1 to 5. An empty range returns before the printer
  // is touched, so it raises no error.
  From = std::max<Integer>(1, From);
  To = std::min(To, FImpl->Pages);
  Copies = std::max<Integer>(1, Copies);
  if (From > To) return;
  TPrinter& printer = FImpl->Target();
  if (printer.PrinterName().empty()) throw EPrintError("There is no printer to print on");
  QPrinter& native = *printer.Impl().Native;
  native.setDocName(vcl::ToQString(Title));
  // Copies are sent page by page, so collation is the same on every queue.
  native.setCopyCount(1);
  ApplyJobOptions(printer);  // the chosen bin
  QPainter painter;
  // Opens the job, so the name, copy count and bin are set before it. A failure raises before
  // OnSendingToPrinter has reported a start.
  if (!painter.begin(&native)) {
    const AnsiString target =
        printer.IsFilePrinter() ? printer.OutputFileName() : native.printerName().toStdString();
    throw EPrintError("Cannot print to \"" + target + "\"");
  }
  if (OnSendingToPrinter) OnSendingToPrinter(this, 0, rvpsStarting);
  // At 600 dpi this is 6.25, which turns a 640-wide area back into 4000 device pixels.
  const double factor = double(FImpl->Dpi) / kScreenDpi;
  const QSize size(FImpl->PaperW, FImpl->PaperH);
  bool first = true;
  auto send = [&](Integer PageNo) {
    // The painter starts on the first page by itself; asking for one there would leave a blank
    // sheet.
    if (!first) native.newPage();
    first = false;
    FImpl->PaintPage(*this, painter, PageNo, QPointF(0, 0), factor, false, size);
    if (OnSendingToPrinter) OnSendingToPrinter(this, PageNo, rvpsProceeding);
  };
  // Two copies of pages 1 and 2 go out as 1, 2, 1, 2 when collated and as 1, 1, 2, 2 otherwise.
  if (Collate) {
    for (Integer copy = 0; copy < Copies; ++copy)
      for (Integer page = From; page <= To; ++page) send(page);
  } else {
    for (Integer page = From; page <= To; ++page)
      for (Integer copy = 0; copy < Copies; ++copy) send(page);
  }
  // Closes the job before the finished step is reported.
  painter.end();
  if (OnSendingToPrinter) OnSendingToPrinter(this, To, rvpsFinished);
}
