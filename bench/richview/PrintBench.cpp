// Printing a 500-page rich-text document to a PDF file through the program's
// printer, beside Qt's own paginated print of the same content from one
// text document onto a PDF printer.
//
// The document (seeded) is paragraphs of text, a 3 x 4 table and a small
// picture every ten paragraphs, sized to about 500 pages of A4 with 20 mm
// margins. Printed: the seconds of pagination and of printing with the page
// count, the peer's seconds of the same, and the ratios. The targets are
// pagination under 2 s and printing under 10 s.
//
//   richview_print_bench [paragraphs]   (default 10000)
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTextDocument>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>

#include "platform/richview/RVGraphics.h"
#include "platform/richview/RVPrint.h"
#include "platform/richview/RVStyle.h"
#include "platform/richview/RVTable.h"
#include "platform/richview/RichView.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point Start) { return std::chrono::duration<double>(Clock::now() - Start).count(); }

WideString Words(std::mt19937& r, int n) {
  static const char16_t* words[] = {u"print", u"page", u"m\u00E9moire", u"calendar", u"margin", u"task", u"and", u"the"};
  WideString s;
  for (int i = 0; i < n; ++i) s += (i ? u" " : u"") + WideString(words[r() % 8]);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const int paragraphs = argc > 1 ? std::atoi(argv[1]) : 10000;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  VclTest::Begin();
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vx-print-bench";
  std::filesystem::create_directories(folder);
  const std::string ours = (folder / "ours.pdf").string(), peer = (folder / "peer.pdf").string();
  VclTest::InstallPdfPrinter(ours);

  std::mt19937 r(142);
  TRVStyle style;
  style.TextStyles[0].Unicode = true;
  style.Color = clWhite;
  auto form = std::make_unique<TForm>(nullptr, 0);
  auto* view = new TRichView(form.get());
  view->SetParent(form.get());
  view->SetBounds(0, 0, 600, 400);
  view->SetStyle(&style);
  QString html = "<html><body style=\"font-family: Arial; font-size: 10pt\">";
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(QColor(40, 120, 200));
  for (int i = 0; i < paragraphs; ++i) {
    const WideString text = Words(r, 12 + static_cast<int>(r() % 30));
    view->AddNLW(text, 0, 0);
    html += "<p>" + QString::fromStdU16String(text) + "</p>";
    if (i % 10 == 9) {
      auto t = std::make_unique<TRVTableItemInfo>(3, 4);
      html += "<table border=\"1\">";
      for (int row = 0; row < 3; ++row) {
        html += "<tr>";
        for (int col = 0; col < 4; ++col) {
          const WideString cell = Words(r, 3);
          t->Cells(row, col)->SetItemTextW(0, cell);
          html += "<td>" + QString::fromStdU16String(cell) + "</td>";
        }
        html += "</tr>";
      }
      html += "</table>";
      view->RVData().AddTable(std::move(t), 0);
      auto bitmap = std::make_unique<TBitmap>();
      bitmap->SetSize(40, 30);
      bitmap->Canvas()->Brush()->SetColor(static_cast<TColor>(0xC87828));
      bitmap->Canvas()->FillRect({0, 0, 40, 30});
      view->AddPicture(std::move(bitmap), 0);
      html += "<p><img src=\"pic\"/></p>";
    }
  }
  html += "</body></html>";
  view->Format();

  TRVPrint print(nullptr);
  int progress = 0;
  print.OnSendingToPrinter = [&](TRVPrint*, Integer, TRVPrintingStep Step) { progress += Step == rvpsProceeding; };
  auto start = Clock::now();
  print.AssignSource(view);
  print.FormatPages();
  const double paginate = SecondsSince(start);
  start = Clock::now();
  print.Print(u"Vellumix");
  const double printing = SecondsSince(start);

  // The peer: one text document laid out on the same page and printed.
  QTextDocument doc;
  doc.addResource(QTextDocument::ImageResource, QUrl("pic"), picture);
  doc.setHtml(html);
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(peer));
  printer.setResolution(300);
  printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                                    QPageLayout::Millimeter));
  start = Clock::now();
  // The same page in screen pixels as ours, so both lay out alike.
  const TSize area = print.GetPrintableAreaPixels();
  doc.setDocumentMargin(0);
  doc.setPageSize(QSizeF(area.cx, area.cy));
  const int peerPages = doc.pageCount();
  const double peerPaginate = SecondsSince(start);
  start = Clock::now();
  doc.print(&printer);
  const double peerPrinting = SecondsSince(start);

  std::printf("document: %d paragraphs, %d tables, %d pictures\n", paragraphs, paragraphs / 10, paragraphs / 10);
  std::printf("ours: %d pages, pagination %.3f s (target 2 s), printing %.3f s (target 10 s), %d pages reported, "
              "%.1f MB\n",
              print.PagesCount(), paginate, printing, progress,
              static_cast<double>(std::filesystem::file_size(ours)) / 1e6);
  std::printf("peer: %d pages, pagination %.3f s, printing %.3f s, %.1f MB\n", peerPages, peerPaginate, peerPrinting,
              static_cast<double>(std::filesystem::file_size(peer)) / 1e6);
  std::printf("against the peer: pagination %.2f, printing %.2f\n", paginate / std::max(peerPaginate, 1e-6),
              printing / std::max(peerPrinting, 1e-6));
  const bool ok = print.PagesCount() >= 400 && progress == print.PagesCount();
  form.reset();
  VclTest::RemoveTestPrinter();
  VclTest::End();
  std::filesystem::remove_all(folder);
  return ok ? 0 : 1;
}
