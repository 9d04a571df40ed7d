// The year planner with a year of 3 000 items: laid out and painted into an
// image at 1280 x 720, as the planner's printing and a repaint after a load
// do, beside Qt painting the same cell fills, bars and texts directly (the
// floor any grid drawn with QPainter stands on). Printed: the median of a
// few runs of each, the ratio and the target (under 50 ms).
//
//   planner_bench [runs]   (default 15)
#include <QFont>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "platform/planner/SPYearPlanner.h"
#include "platform/vcl/Forms.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point Start) { return std::chrono::duration<double, std::milli>(Clock::now() - Start).count(); }

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application->Initialize();
  constexpr Integer W = 1280, H = 720, Items = 3000;

  TForm form(nullptr, 0);
  form.SetBounds(0, 0, W + 20, H + 40);
  TSPPlannerSource source(nullptr);
  auto* grid = new TSPYearPlanner(&form);
  grid->SetParent(&form);
  grid->SetBounds(0, 0, W, H);
  grid->Font()->SetName(u"Segoe UI");
  grid->Font()->SetSize(8);
  grid->SetSource(&source);
  grid->SetYear(2025);
  grid->SetViewCode(6);
  grid->SetItemGradient(true);
  grid->SetEventShadows(true);
  std::mt19937 random(9898);
  source.BeginUpdate();
  for (Integer i = 0; i < Items; ++i) {
    TSPPlanItem* item = source.Add();
    const TDateTime start = EncodeDate(2025, 1, 1) + static_cast<int>(random() % 365);
    item->SetTag("vxorg");
    item->SetText(u"Planner event");
    item->SetStartDate(start);
    item->SetEndDate(start + 1 + static_cast<int>(random() % 6));
    item->SetColor(static_cast<TColor>(random() % 15));
    item->SetAllDay(true);
  }
  source.EndUpdate();
  form.Show();

  TBitmap image;
  image.SetSize(W, H);
  std::vector<double> ours;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    // A new year and back: the whole layout again, then the paint.
    grid->SetYear(2026);
    grid->SetYear(2025);
    grid->PaintTo(image.Canvas()->Handle(), 0, 0);
    ours.push_back(Ms(start));
  }

  // The same picture's pieces straight through QPainter.
  std::vector<std::pair<TRect, TColor>> cells, bars;
  for (Integer m = 1; m <= 12; ++m)
    for (Integer p = 1; p <= SPDayPositions; ++p) cells.push_back({grid->CellRect({m, p}), RGB(240, 240, 240)});
  for (Integer i = 0; i < source.Count(); ++i)
    for (Integer m = 1; m <= 12; ++m) {
      const TRect r = grid->ItemRect(source.Items(i), m);
      if (!r.IsEmpty()) bars.push_back({r, RGB(120, 180, 240)});
    }
  QImage peer(W, H, QImage::Format_RGB32);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(11);
  const QString text = QStringLiteral("Planner event");
  std::vector<double> theirs;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    QPainter p(&peer);
    p.setFont(font);
    for (const auto& [r, c] : cells) p.fillRect(r.Left, r.Top, r.Width(), r.Height(), QColor(c & 0xFF, (c >> 8) & 0xFF, c >> 16));
    for (const auto& [r, c] : bars) {
      QLinearGradient g(r.Left, r.Top, r.Left, r.Bottom);
      g.setColorAt(0, QColor(168, 228, 255));
      g.setColorAt(1, QColor(56, 116, 176));
      p.fillRect(r.Left + 2, r.Top + 2, r.Width(), r.Height(), QColor(128, 128, 128));
      p.fillRect(r.Left, r.Top, r.Width(), r.Height(), QBrush(g));
      p.setClipRect(r.Left, r.Top, r.Width(), r.Height());
      p.drawText(r.Left + 3, r.Bottom - 3, text);
      p.setClipping(false);
    }
    p.end();
    theirs.push_back(Ms(start));
  }
  const double a = Median(ours), b = Median(theirs);
  std::printf("year planner, %d items, %zu bars drawn at %d x %d\n", Items, bars.size(), W, H);
  std::printf("  layout + paint  %8.2f ms   (target under 50 ms: %s)\n", a, a < 50 ? "met" : "MISSED");
  std::printf("  Qt direct       %8.2f ms\n", b);
  std::printf("  ratio           %8.2f\n", b > 0 ? a / b : 0.0);
  return a < 50 ? 0 : 1;
}
