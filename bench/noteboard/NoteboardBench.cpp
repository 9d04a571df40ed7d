// The noteboard canvas at size: 5 000 blocks of 100 x 75 arranged in rows,
// 10 000 look-ups of the block under a point, hover scans as the mouse
// moves over the board, and the paint of a 1280 x 800 view at five scroll
// positions beside cairo drawing the same visible fills, frames and titles.
// Then 5 000 connectors (each block to the next, every type and end
// decoration in turn): their anchor choice after a move, and the view paint
// with them beside cairo stroking and filling the same connector paths.
//
// Each workload runs several times; the median is printed with its target.
// Usage: noteboard_bench [repetitions [paint]] (default 15; "paint" runs
// only the paints, for a profiler).
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "controls/plixShapes32.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/vcl/Forms.h"
#include "sections/noteboard/canvas/SuperNoteboardObj.h"

namespace {

// The hover scan takes its positions from the first kHovers of the kLookups random points, so
// kHovers must not grow past kLookups. The view size serves the board, the bitmap it paints into
// and the cairo surface alike, which keeps both sides at the same number of pixels.
constexpr Integer kBlocks = 5000, kViewW = 1280, kViewH = 800, kLookups = 10000, kHovers = 1000;

// The using declarations make MouseMove public here, so that main can send the board mouse moves
// without a window system, and take over the base's constructors.
struct BenchBoard : TNoteboard {
  using TNoteboard::MouseMove;
  using TNoteboard::TNoteboard;
};

// The median time of Runs runs; First takes the first run's.
double Median(Integer Runs, const std::function<void()>& Work, double* First = nullptr) {
  // Runs must be at least 1: both the first and the middle element are read without a check for an
  // empty list, and main clamps its argument for that reason. The first run counts towards the
  // median as well.
  std::vector<double> ms;
  for (Integer i = 0; i < Runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    Work();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  // Read before the sort, which would put the fastest run at the front instead.
  if (First != nullptr) *First = ms.front();
  std::sort(ms.begin(), ms.end());
  // With 15 runs this is index 7, the eighth fastest; with an even number it is the upper of the
  // two middle ones, for 4 runs the third.
  return ms[ms.size() / 2];
}

// The visible blocks as cairo draws them: the title strip and body filled,
// the two-pixel frame, the title in the same family and size.
void CairoPaint(cairo_t* Cr, const TNoteboard& Board, Integer HorzPos, Integer VertPos,
                const std::function<void()>& Under = {}) {
  // The background covers the last repetition's picture. Under draws after it and before the
  // blocks, so what it draws ends up beneath them.
  cairo_set_source_rgb(Cr, 1, 1, 1);
  cairo_paint(Cr);
  if (Under) Under();
  cairo_select_font_face(Cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(Cr, 11);
  // The view in board coordinates: at VertPos 1000 it spans the rows 1000 to 1800.
  const TRect view = Bounds(HorzPos, VertPos, kViewW, kViewH);
  for (const auto& b : Board.Blocks()) {
    const TRect r = b->BoundsRect();
    // Blocks wholly outside the view are passed over, with 4 pixels to spare for the frame, which
    // lies outside the block's own bounds. With the view's left edge at 0, a block ending at -4 is
    // skipped and one ending at -3 is drawn.
    if (r.Right + 4 <= view.Left || r.Left - 4 >= view.Right || r.Bottom + 4 <= view.Top ||
        r.Top - 4 >= view.Bottom)
      continue;
    const double x = r.Left - HorzPos, y = r.Top - VertPos;
    cairo_set_source_rgb(Cr, 0, 0, 0);
    cairo_set_line_width(Cr, 2);
    // Cairo centres a stroke on its path. The rectangle is one pixel larger on each side and the
    // line two wide, so the left edge covers x - 2 to x and the fills below start exactly where
    // the frame stops.
    cairo_rectangle(Cr, x - 1, y - 1, b->Width + 2, b->Height + 2);
    cairo_stroke(Cr);
    cairo_set_source_rgb(Cr, 1, 1, 0);
    cairo_rectangle(Cr, x, y, b->Width, 20);
    cairo_fill(Cr);
    cairo_set_source_rgb(Cr, 1, 1, 1);
    cairo_rectangle(Cr, x, y + 20, b->Width, b->Height - 20);
    cairo_fill(Cr);
    // A clip can only be narrowed, so the save and restore pair is what lifts it again; without it
    // the next block would be cut to this block's title strip.
    cairo_save(Cr);
    cairo_rectangle(Cr, x + 2, y, b->Width - 4, 20);
    cairo_clip(Cr);
    cairo_set_source_rgb(Cr, 0, 0, 0);
    // Cairo places text by its baseline, here 14 pixels down the 20-pixel strip.
    cairo_move_to(Cr, x + 2, y + 14);
    cairo_show_text(Cr, "Note Block 00001");
    cairo_restore(Cr);
  }
}

// The visible connectors' routes stroked (the Dart filled), their arrows,
// circles and squares filled, as the board's paint draws them.
void CairoConnectors(cairo_t* Cr, const TNoteboard& Board, Integer HorzPos, Integer VertPos) {
  // Whole coordinates are pixel edges in cairo; the added half moves a point to the pixel's
  // centre, so that a one-pixel horizontal or vertical line fills one row or column instead of
  // half of two.
  auto at = [&](TPoint P) { return std::pair<double, double>(P.X - HorzPos + 0.5, P.Y - VertPos + 0.5); };
  const TRect view = Bounds(HorzPos, VertPos, kViewW, kViewH);
  for (const auto& b : Board.Blocks())
    for (const auto& l : b->Links) {
      // The end points alone do not bound a connector, as its route and end decorations can reach
      // past them; hence 60 pixels on every side. Ends at (100, 200) and (220, 237) give a box
      // from (40, 140) to (280, 297).
      const TRect box{std::min(l->FromPoint.X, l->ToPoint.X) - 60, std::min(l->FromPoint.Y, l->ToPoint.Y) - 60,
                      std::max(l->FromPoint.X, l->ToPoint.X) + 60, std::max(l->FromPoint.Y, l->ToPoint.Y) + 60};
      TRect meet;
      if (!IntersectRect(meet, box, view)) continue;
      const TConnectorPath route = ConnectorRoute(l->ConnectorType, l->FromPoint, l->DrawnFromPos, l->ToPoint,
                                                  l->DrawnToPos, l->FromArrowHeadSize);
      const TColor32 c = l->LineColor;
      cairo_set_source_rgb(Cr, RedComponent(c) / 255.0, GreenComponent(c) / 255.0, BlueComponent(c) / 255.0);
      cairo_set_line_width(Cr, l->LineWidth);
      // Drops whatever path is still current, so that the stroke below covers this connector
      // alone. A route without points draws no line, but its end decorations are still drawn.
      cairo_new_path(Cr);
      if (!route.Points.empty()) {
        if (route.Kind == TConnectorPathKind::Rounded) {
          // The rounded route is smoothed in fixed point first. The result is read as a start
          // point followed by triples of curve control points: 7 points make two curves, from i =
          // 1 and i = 4, and an incomplete last triple is left out. The local f does for fixed
          // points what at does for whole ones.
          TArrayOfFixedPoint corners, smooth;
          for (const TPoint& p : route.Points) corners.push_back(FixedPoint(p));
          SmoothPolyline(corners, Fixed(route.Radius), false, smooth);
          auto f = [&](const TFixedPoint& q) {
            return std::pair<double, double>(FixedToReal(q.X) - HorzPos + 0.5, FixedToReal(q.Y) - VertPos + 0.5);
          };
          cairo_move_to(Cr, f(smooth[0]).first, f(smooth[0]).second);
          for (std::size_t i = 1; i + 2 < smooth.size(); i += 3)
            cairo_curve_to(Cr, f(smooth[i]).first, f(smooth[i]).second, f(smooth[i + 1]).first,
                           f(smooth[i + 1]).second, f(smooth[i + 2]).first, f(smooth[i + 2]).second);
        } else {
          cairo_move_to(Cr, at(route.Points[0]).first, at(route.Points[0]).second);
          // A Bezier route already holds a start point and control point triples; any other kind
          // that reaches this branch is joined by straight lines.
          if (route.Kind == TConnectorPathKind::Bezier)
            for (std::size_t i = 1; i + 2 < route.Points.size(); i += 3)
              cairo_curve_to(Cr, at(route.Points[i]).first, at(route.Points[i]).second,
                             at(route.Points[i + 1]).first, at(route.Points[i + 1]).second,
                             at(route.Points[i + 2]).first, at(route.Points[i + 2]).second);
          else
            for (std::size_t i = 1; i < route.Points.size(); ++i)
              cairo_line_to(Cr, at(route.Points[i]).first, at(route.Points[i]).second);
        }
        if (route.Closed) cairo_close_path(Cr);
        // A plain fill would clear the path and leave the stroke nothing to draw, so the filled
        // route is filled with its path preserved.
        if (route.Filled) cairo_fill_preserve(Cr);
        cairo_stroke(Cr);
      }
      // The flag says which end a shape is for: false for the start, true for the far end. Both
      // take the colour set for the line above.
      const TArrowHeadShape ends[2] = {
          ArrowHeadShape(l->FromArrowHeadType, false, l->FromPoint, l->DrawnFromPos, l->FromArrowHeadSize,
                         l->FromArrowHeadTailSize),
          ArrowHeadShape(l->ToArrowHeadType, true, l->ToPoint, l->DrawnToPos, l->ToArrowHeadSize,
                         l->ToArrowHeadTailSize)};
      for (const TArrowHeadShape& a : ends) {
        switch (a.Kind) {
          case TArrowHeadKind::Arrow:
            cairo_move_to(Cr, at(a.Base1).first, at(a.Base1).second);
            cairo_line_to(Cr, at(a.Tip).first, at(a.Tip).second);
            cairo_line_to(Cr, at(a.Base2).first, at(a.Base2).second);
            cairo_close_path(Cr);
            cairo_fill(Cr);
            // The tail is one pixel wide whatever the connector's width. The next connector and
            // the block frames set their own width, so the change does not carry over to them.
            cairo_set_line_width(Cr, 1);
            cairo_move_to(Cr, at(a.TailFrom).first, at(a.TailFrom).second);
            cairo_line_to(Cr, at(a.TailTo).first, at(a.TailTo).second);
            cairo_stroke(Cr);
            break;
          case TArrowHeadKind::Circle:
            // The angles are radians, so this is a full turn. An arc is joined by a line to any
            // current point; there is none here, because each drawing before it ends in a fill or
            // stroke that clears the path.
            cairo_arc(Cr, at(a.Center).first, at(a.Center).second, a.HalfSize, 0, 6.283185307179586);
            cairo_fill(Cr);
            break;
          case TArrowHeadKind::Square:
            cairo_rectangle(Cr, at(a.Center).first - a.HalfSize, at(a.Center).second - a.HalfSize,
                            2 * a.HalfSize, 2 * a.HalfSize);
            cairo_fill(Cr);
            break;
          case TArrowHeadKind::None: break;
        }
      }
    }
}

// A time equal to its target still counts as ok. The verdict is only printed: main returns 0
// whether or not a target is missed.
void Report(const char* Name, double Ms, double TargetMs) {
  std::printf("%-44s %9.3f ms   target %6.2f ms   %s\n", Name, Ms, TargetMs, Ms <= TargetMs ? "ok" : "OVER");
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The platform variable has to be in the environment before Qt starts. Its last argument, 0,
  // leaves a value set by the caller alone, so the bench can also be run on a real display.
  Application->Initialize();
  // Text that is no number reads as 0 and becomes one run, not the default 15.
  const Integer runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  BenchBoard board(nullptr);
  board.SetBounds(0, 0, kViewW, kViewH);
  for (Integer i = 0; i < kBlocks; ++i) board.AddBlock(0, 0);
  board.ArrangeInRows();
  board.RefreshBoard();
  const TRect bounds = board.BoardBounds();
  std::printf("noteboard: %d blocks over %d x %d pixels, view %d x %d, median of %d runs\n", kBlocks,
              bounds.Width(), bounds.Height(), kViewW, kViewH, runs);

  // The word is looked for only in second place, so a repetition count has to come before it.
  const bool paintOnly = argc > 2 && std::string(argv[2]) == "paint";
  if (!paintOnly) Report("ArrangeInRows", Median(runs, [&] { board.ArrangeInRows(); }), 2);

  // The fixed seed gives every start of the same build the same points, so its figures can be
  // compared from run to run.
  std::mt19937 rng(20261219);
  std::uniform_int_distribution<Integer> bx(0, bounds.Right), by(0, bounds.Bottom);
  std::vector<TPoint> points;
  for (Integer i = 0; i < kLookups; ++i) points.push_back({bx(rng), by(rng)});
  Integer found = 0;
  if (!paintOnly) {
  // found adds up over all the runs and is divided by them when printed: 6000 hits in each of 15
  // runs make 90 000, shown as 6000.
  const double lookups = Median(runs, [&] {
    for (const TPoint& p : points) found += board.BlockAt(p.X, p.Y) != nullptr ? 1 : 0;
  });
  Report("BlockAt, per look-up", lookups / kLookups, 1);
  std::printf("%-44s %9d of %d\n", "  points on a block", found / runs, kLookups);

  const double hovers = Median(runs, [&] {
    for (Integer i = 0; i < kHovers; ++i) {
      const TPoint& p = points[static_cast<std::size_t>(i)];
      // MouseMove takes view coordinates, so the board points are folded into the view: a y of 900
      // becomes 100.
      board.MouseMove({}, p.X % kViewW, p.Y % kViewH);
    }
  });
  Report("hover scan (MouseMove), per move", hovers / kHovers, 1);
  }

  board.RefreshBoard();
  // A board shorter than the view has nothing to scroll, and all five positions are then 0. With
  // 1000 pixels to scroll they are 0, 250, 500, 750 and 1000.
  const Integer maxV = std::max(0, board.ExtentHeight() - kViewH);
  const Integer positions[5] = {0, maxV / 4, maxV / 2, 3 * maxV / 4, maxV};
  TBitmap32 target;
  target.SetSize(kViewW, kViewH);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kViewW, kViewH);
  cairo_t* cr = cairo_create(surface);
  double worstRatio = 0;
  for (Integer k = 0; k < 5; ++k) {
    board.SetVertPosition(positions[k]);
    board.SetHorzPosition(0);
    // Read back from the board rather than taken from the list, so that cairo draws at the
    // position the board really holds.
    const Integer v = board.VertPosition();
    // The first paint at a position draws the titles it has not drawn yet;
    // the others copy them.
    double first = 0;
    const double ours = Median(runs, [&] { board.PaintBoard(target, true, false); }, &first);
    const double theirs = Median(runs, [&] {
      CairoPaint(cr, board, 0, v);
      cairo_surface_flush(surface);
    });
    const std::string name = "paint at " + std::to_string(v) + " (cairo " + std::to_string(theirs).substr(0, 6) +
                             " ms, ratio " + std::to_string(ours / theirs).substr(0, 4) + ")";
    Report(name.c_str(), ours, 16);
    Report("  its first paint", first, 16);
    // The worst position is the one with the highest ratio: 12 ms against cairo's 4 ms is 3.00,
    // which still meets the target printed below.
    worstRatio = std::max(worstRatio, ours / theirs);
  }
  std::printf("%-44s %9.2f      target %6.2f      %s\n", "paint / cairo, worst of five", worstRatio, 3.0,
              worstRatio <= 3 ? "ok" : "OVER");

  // Connectors: block i to block i + 1, every type and end decoration in
  // turn (the last row's ends reach across to the next row's start).
  for (Integer i = 0; i + 1 < kBlocks; ++i) {
    TmmCellLink* l = board.Block(i)->AddLink(board.Block(i + 1)->InternalId);
    // The types repeat every 7 connectors and the pairs of end decorations every 16, so 112
    // connectors in a row hold every type with every pair. For i = 6: type 6, width 1, start
    // decoration 2, far end 1.
    l->ConnectorType = i % 7;
    l->LineColor = 0xFF2050A0;
    l->LineWidth = 1 + i % 3;
    l->FromArrowHeadType = i % 4;
    l->ToArrowHeadType = (i / 4) % 4;
    l->FromArrowHeadSize = l->ToArrowHeadSize = 10;
    l->FromArrowHeadTailSize = l->ToArrowHeadTailSize = 5;
  }
  // Closes the ring from the last block to the first, which brings the connectors to 5000, as many
  // as blocks. Apart from its type it keeps the values AddLink gave it.
  board.Block(kBlocks - 1)->AddLink(board.Block(0)->InternalId)->ConnectorType = 5;
  // The middle block moves one pixel further in each run and is not put back, so the paints below
  // see it shifted by as many pixels as there were runs.
  const double anchors = Median(runs, [&] {
    board.Block(kBlocks / 2)->Left += 1;  // a move: every anchor is chosen anew
    board.UpdateConnectorAnchors();
  });
  Report("anchor choice of 5000 connectors", anchors, 2);
  double worstLinkRatio = 0;
  for (Integer k = 0; k < 5; ++k) {
    board.SetVertPosition(positions[k]);
    board.SetHorzPosition(0);
    const Integer v = board.VertPosition();
    board.PaintBoard(target, true, false);  // caches the anchors and the titles
    const double ours = Median(runs, [&] { board.PaintBoard(target, true, false); });
    const double theirs = Median(runs, [&] {
      // The connectors go in as the Under step, after the white background and beneath the blocks.
      CairoPaint(cr, board, 0, v, [&] { CairoConnectors(cr, board, 0, v); });
      cairo_surface_flush(surface);
    });
    const std::string name = "with connectors at " + std::to_string(v) + " (cairo " +
                             std::to_string(theirs).substr(0, 6) + " ms, ratio " +
                             std::to_string(ours / theirs).substr(0, 4) + ")";
    Report(name.c_str(), ours, 16);
    worstLinkRatio = std::max(worstLinkRatio, ours / theirs);
  }
  // This ratio has no target; it is printed for information only.
  std::printf("%-44s %9.2f\n", "with connectors / cairo, worst of five", worstLinkRatio);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return 0;
}
