// One screen of the sheet control over a page of 100 000 filled cells
// (10 000 rows of numbers, texts and formulas in 10 columns), painted at
// the top and after scrolling to the last row, beside a QTableView over the
// same values rendered at the same size. Printed: the best of a few runs of
// each, and the ratio; the target is one screen in under 20 ms.
//
//   sheet_paint_bench [runs]   (default 20)
#include <QAbstractTableModel>
#include <QApplication>
#include <QImage>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/spreadsheet/cxSSheet.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
double MsSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

constexpr Integer kRows = 10'000, kCols = 10, kWidth = 1000, kHeight = 700;

// The peer's read-only model. The texts lie row by row in one flat vector, so the cell at row 2,
// column 3 is entry 2 * 10 + 3 = 23; the vector must hold kRows * kCols entries, as data() checks
// no range.
class TValues : public QAbstractTableModel {
public:
  explicit TValues(std::vector<QString> texts) : FTexts(std::move(texts)) {}
  int rowCount(const QModelIndex& = {}) const override { return kRows; }
  int columnCount(const QModelIndex& = {}) const override { return kCols; }
  QVariant data(const QModelIndex& index, int role) const override {
    // Every other role gets an empty QVariant, which leaves fonts, colours and alignment to the
    // view's defaults.
    if (role != Qt::DisplayRole) return {};
    return FTexts[static_cast<std::size_t>(index.row() * kCols + index.column())];
  }

private:
  std::vector<QString> FTexts;
};

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is no number; at least one run is needed, or best() would return
  // its starting value of 1e9.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  // Set before the application starts, since Qt picks its platform then; the 0 keeps a value
  // already in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  VclTest::Begin();
  TForm form(nullptr, 0);
  form.SetBounds(0, 0, kWidth, kHeight);
  auto* sheet = new TcxSpreadSheetBook(&form);
  sheet->SetParent(&form);
  sheet->SetAlign(alClient);
  form.Show();
  VclTest::RunPostedMessages();

  TcxSSWorkbook& book = sheet->Book();
  const auto start = Clock::now();
  book.BeginUpdate();
  for (Integer r = 0; r < kRows; ++r)
    for (Integer c = 0; c < kCols; ++c) {
      WideString text;
      // Columns 0, 3, 6 and 9 hold numbers, 1, 4 and 7 texts, 2, 5 and 8 formulas on column A of
      // their own row. For r = 4, A5 holds 28 and "=A5*2" gives 56.
      switch (c % 3) {
        case 0: text = AnsiToWide(IntToStr(r * 7 + c)); break;
        case 1: text = u"Item " + AnsiToWide(IntToStr(r)); break;
        default: text = u"=A" + AnsiToWide(IntToStr(r + 1)) + u"*2"; break;
      }
      book.SetCellText(0, r, c, text);
    }
  book.EndUpdate();
  book.History().Clear();
  std::printf("filled %d cells in %.0f ms\n", kRows * kCols, MsSince(start));

  std::vector<QString> texts;
  texts.reserve(static_cast<std::size_t>(kRows * kCols));
  for (Integer r = 0; r < kRows; ++r)
    for (Integer c = 0; c < kCols; ++c) {
      // Read after EndUpdate, so that the peer shows the formulas' results as the sheet displays
      // them.
      const WideString shown = cxSSCellDisplayText(book, 0, r, c, false);
      texts.push_back(QString::fromUtf16(shown.data(), static_cast<qsizetype>(shown.size())));
    }
  // Declared before the view, which does not own its model and so must be destroyed first.
  TValues model(std::move(texts));
  QTableView view;
  view.setModel(&model);
  view.resize(kWidth, kHeight);
  view.horizontalHeader();
  view.show();

  TBitmap screen;
  screen.SetPixelFormat(pf32bit);
  screen.SetSize(sheet->ClientWidth(), sheet->ClientHeight());
  QImage peer(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);

  // The fastest run counts, which keeps one-off delays out of the figure.
  const auto best = [&](const std::function<void()>& paint) {
    double ms = 1e9;
    for (int i = 0; i < runs; ++i) {
      const auto t = Clock::now();
      paint();
      ms = std::min(ms, MsSince(t));
    }
    return ms;
  };
  // The flush is timed as part of the paint.
  const auto ours = [&] {
    sheet->Painter()->Paint(screen.Canvas());
    screen.Canvas()->Flush();
  };
  const auto theirs = [&] {
    view.render(&peer);
  };
  const double topOurs = best(ours), topTheirs = best(theirs);
  // With 30 fully visible rows the top row becomes 9970, which puts row 9999 at the bottom.
  sheet->SetTopLeft(kRows - sheet->ViewInfo().FullyVisibleRows(), 0);
  view.scrollToBottom();
  // Lets the view handle its pending events before the timing starts.
  QApplication::processEvents();
  const double endOurs = best(ours), endTheirs = best(theirs);
  std::printf("one screen (%dx%d) of 100 000 cells, best of %d:\n", kWidth, kHeight, runs);
  std::printf("  top:      sheet control %.2f ms, QTableView %.2f ms, ratio %.2f\n", topOurs, topTheirs,
              topOurs / topTheirs);
  std::printf("  last row: sheet control %.2f ms, QTableView %.2f ms, ratio %.2f\n", endOurs, endTheirs,
              endOurs / endTheirs);
  // The slower of the two positions decides; a missed target is only printed and leaves the exit
  // code at 0.
  std::printf("  target: under 20 ms a screen: %s\n", std::max(topOurs, endOurs) < 20 ? "met" : "NOT met");
  VclTest::End();
  return 0;
}
