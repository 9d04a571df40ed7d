/*
 * Drives a contact grid and a small model of it through the same random operations and compares
 * the two after a step: cards, order, selection, places, focus, extents, bars and scroll
 * positions. An operation goes to the grid first and is then repeated on the model, whose
 * positions are limited again before the comparison. The model asks the grid's own bars for their
 * windows, so bar lengths are not checked independently. A step that cannot be carried out is left
 * with continue, without a comparison. The seed is put into the failure trace so that a failing
 * run can be repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "controls/plixContactGrid.h"
#include "platform/gr32/RangeBars.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TestSupport.h"
#include "tests/support/EnvNumber.h"

namespace {

// The model: the cards in list order (told apart by a key kept in Data),
// their selection, sizes and places, the focused card and the two scroll
// positions. Its rules: rows (or fixed columns) as the arrangement lays them
// out, the extent from the cards' union plus the margins, a position
// limited to the range less its bar's window (0 while the bar is off), clicks that select one card (Ctrl flips, Shift selects a range),
// navigation that selects the target alone and scrolls a card not wholly in
// view to its top.
struct Card {
  Integer Key;
  bool Selected;
  Integer Left, Top, Width, Height;
};

struct Model {
  std::vector<Card> Cards;
  // A key and not an index, so a card inserted at the front does not change which card is focused.
  // Keys count up from 1, so -1 can stand for no card.
  Integer Focused = -1;  // key
  Integer Vert = 0;
  Integer Horz = 0;
  Integer W = 300, H = 240;
  bool Fixed = false;
  Integer Columns = 0;

  // The -1 for an unknown key matters to the callers: Navigate ignores it, and Up and Down take it
  // as no focused card.
  Integer IndexOf(Integer Key) const {
    for (std::size_t i = 0; i < Cards.size(); ++i)
      if (Cards[i].Key == Key) return static_cast<Integer>(i);
    return -1;
  }
  // Fixed columns replace the cards' widths, rows leave them alone. So widths set by columns
  // remain when the layout goes back to rows, as they do in the grid.
  void Arrange() {
    if (Fixed && Columns > 0) {
      std::vector<Integer> heights(static_cast<std::size_t>(Columns), 10);
      Integer w = (W - 20) / Columns - 10;
      // With W = 300 and 3 columns, 280 / 3 - 10 = 83 is too narrow, so the width becomes 280 / 2
      // - 10 = 130. The cards still go into 3 columns, and the third runs from 290 to 420, past
      // the right edge.
      if (w < 100 && Columns > 1) w = (W - 20) / (Columns - 1) - 10;
      for (std::size_t i = 0; i < Cards.size(); ++i) {
        Card& c = Cards[i];
        const std::size_t column = i % static_cast<std::size_t>(Columns);
        c.Width = w;
        c.Left = 10 + static_cast<Integer>(column) * (w + 10);
        c.Top = heights[column];
        heights[column] += c.Height + 10;
      }
      return;
    }
    Integer x = 10, top = 10, rowHeight = 0;
    for (Card& c : Cards) {
      // Comes down to x + Width > W. The test for x = 10 keeps a card wider than the grid from
      // wrapping again and leaving an empty row.
      if (x != 10 && x + c.Width + 10 > W + 10) {
        x = 10;
        top += rowHeight + 10;
        rowHeight = c.Height;
      }
      c.Left = x;
      c.Top = top;
      x += c.Width + 10;
      rowHeight = std::max(rowHeight, c.Height);
    }
  }
  Integer ExtentHeight() const {
    if (Cards.empty()) return 10;
    Integer top = Cards[0].Top, bottom = Cards[0].Top + Cards[0].Height;
    for (const Card& c : Cards) {
      top = std::min(top, c.Top);
      bottom = std::max(bottom, c.Top + c.Height);
    }
    // The top is added to the bottom, so cards from 10 to 270 give 10 + 270 + 10 = 290.
    return std::abs(top) + bottom + 10;
  }
  // The left margin counts twice, as the grid reckons it.
  Integer ExtentWidth() const {
    if (Cards.empty()) return 10;
    Integer left = Cards[0].Left, right = Cards[0].Left + Cards[0].Width;
    for (const Card& c : Cards) {
      left = std::min(left, c.Left);
      right = std::max(right, c.Left + c.Width);
    }
    return std::abs(left) + right + 10;
  }
  bool BarOn() const { return ExtentHeight() >= H; }
  bool HorzOn() const { return ExtentWidth() >= W; }
  Integer Clamp(Integer V, Integer Window) const {
    if (!BarOn()) return 0;
    // The inner max keeps the upper limit from falling below 0, since std::clamp is undefined when
    // its limits are reversed.
    return std::clamp(V, 0, std::max(0, ExtentHeight() - Window));
  }
  Integer ClampHorz(Integer V, Integer Window) const {
    if (!HorzOn()) return 0;
    return std::clamp(V, 0, std::max(0, ExtentWidth() - Window));
  }
  void SelectOnly(Integer Index) {
    for (Card& c : Cards) c.Selected = false;
    if (Index >= 0) Cards[static_cast<std::size_t>(Index)].Selected = true;
  }
  // An index out of range changes nothing, not even the selection. That is how Up on the first
  // card and Down on the last one end up doing nothing.
  void Navigate(Integer Index, Integer Window, Integer HorzWindow) {
    if (Index < 0 || Index >= static_cast<Integer>(Cards.size())) return;
    SelectOnly(Index);
    const Card& c = Cards[static_cast<std::size_t>(Index)];
    Focused = c.Key;
    // The view is taken as W x H moved 5 pixels up and left. At position 0 with H = 240, a card
    // ending at 235 is in view and one ending at 236 is not.
    const bool inside = c.Left >= Horz - 5 && c.Top >= Vert - 5 && c.Left + c.Width <= Horz - 5 + W &&
                        c.Top + c.Height <= Vert - 5 + H;
    if (!inside) {
      Vert = Clamp(c.Top, Window);
      Horz = ClampHorz(c.Left, HorzWindow);
    }
  }
};

Integer KeyOf(const TcgCellObject* Cell) {
  return static_cast<Integer>(reinterpret_cast<std::intptr_t>(Cell->Data));
}

TEST(CardGridRandomized, SelectionArrangementAndScrollAgreeWithTheModel) {
  const unsigned seed = EnvNumber("VX_CARDGRID_SEED", 20261217);
  const unsigned steps = EnvNumber("VX_CARDGRID_STEPS", 300);
  SCOPED_TRACE(testing::Message() << "VX_CARDGRID_SEED=" << seed);
  std::mt19937 rng(seed);
  // n must be above 0, as the remainder by 0 is undefined. Callers with a card count check it for
  // 0 first.
  auto pick = [&](Integer n) { return static_cast<Integer>(rng() % static_cast<unsigned>(n)); };

  VclTest::Begin();
  {
    auto form = std::make_unique<TForm>(nullptr, 0);
    form->SetBounds(0, 0, 700, 600);
    // The form owns the grid, so the grid goes with it at the end of the inner block, before the
    // last posted messages are run.
    auto* grid = new TplixContactGrid(form.get());
    grid->SetParent(form.get());
    Model m;
    grid->SetBounds(0, 0, m.W, m.H);
    form->Show();
    VclTest::RunPostedMessages();
    grid->SetFocus();
    Integer nextKey = 1;
    // Read anew at each use, because the operation just done may have changed the bar's length.
    auto window = [&] { return grid->VertScrollBar()->EffectiveWindow(); };
    auto horzWindow = [&] { return grid->HorzScrollBar()->EffectiveWindow(); };
    auto clamp = [&] {
      m.Vert = m.Clamp(m.Vert, window());
      m.Horz = m.ClampHorz(m.Horz, horzWindow());
    };

    for (unsigned step = 0; step < steps; ++step) {
      // The count before the operation. It is not updated when a card is added or deleted later in
      // the step.
      const Integer n = static_cast<Integer>(m.Cards.size());
      const Integer op = pick(100);
      SCOPED_TRACE(testing::Message() << "step " << step << ", operation " << op);
      if (op < 18) {
        const bool front = pick(3) == 0;
        TcgCellObject* c = grid->AddCell(-1, -1, front);
        c->Data = reinterpret_cast<void*>(static_cast<std::intptr_t>(nextKey));
        // The size is set after AddCell has placed the card, so the grid has to be arranged and
        // its view updated explicitly below.
        c->Width = 60 + pick(101);
        c->Height = 30 + pick(121);
        const Card card{nextKey++, false, 0, 0, c->Width, c->Height};
        if (front)
          m.Cards.insert(m.Cards.begin(), card);
        else
          m.Cards.push_back(card);
        grid->ArrangeCells(true);
        grid->UpdateView();
        m.Arrange();
      } else if (op < 23) {
        const bool v = pick(2) == 0;
        grid->SelectAll(v);
        for (Card& c : m.Cards) c.Selected = v;
      } else if (op < 28) {
        // Both ends run from -1 to n, one past the list on either side, and may be reversed. A
        // reversed range must leave no card selected.
        const Integer a = pick(n + 2) - 1, b = pick(n + 2) - 1;
        grid->SelectRange(a, b);
        for (Integer i = 0; i < n; ++i) m.Cards[static_cast<std::size_t>(i)].Selected = a <= i && i <= b;
      } else if (op < 33) {
        const bool v = pick(2) == 0;
        if (n > 0 && pick(5) != 0) {
          const Integer i = pick(n);
          grid->SetCellSelected(grid->Cell(i), v);
          m.Cards[static_cast<std::size_t>(i)].Selected = v;
        } else {
          grid->SetCellSelected(nullptr, v);
        }
      } else if (op < 37) {
        grid->DeleteSelectedCells();
        m.Cards.erase(std::remove_if(m.Cards.begin(), m.Cards.end(), [](const Card& c) { return c.Selected; }),
                      m.Cards.end());
        // The focus is dropped even when the focused card was not selected and survives, or when
        // there was nothing to delete.
        m.Focused = -1;
        m.Arrange();
      } else if (op < 38) {
        grid->Clear();
        m.Cards.clear();
        m.Focused = -1;
      } else if (op < 58) {
        const Word keys[] = {VK_HOME, VK_END, VK_UP, VK_DOWN, VK_PRIOR, VK_NEXT, VK_LEFT, VK_RIGHT, 'A'};
        const Word key = keys[pick(9)];
        VclTest::Key(grid, key, key == 'A' ? TShiftState{ssCtrl} : TShiftState{});
        const Integer focused = m.IndexOf(m.Focused);
        switch (key) {
          case VK_HOME: m.Navigate(0, window(), horzWindow()); break;
          case VK_END: m.Navigate(n - 1, window(), horzWindow()); break;
          case VK_UP: m.Navigate(focused >= 0 ? focused - 1 : n - 1, window(), horzWindow()); break;
          case VK_DOWN: m.Navigate(focused >= 0 ? focused + 1 : 0, window(), horzWindow()); break;
          // A page is the full height H, while the limit uses the bar's window.
          case VK_PRIOR: m.Vert = m.Clamp(m.Vert - m.H, window()); break;
          case VK_NEXT: m.Vert = m.Clamp(m.Vert + m.H, window()); break;
          case 'A':
            if (n > 0) {
              for (Card& c : m.Cards) c.Selected = true;
              if (m.Focused < 0) m.Focused = m.Cards[0].Key;
            }
            break;
          default: break;
        }
      } else if (op < 62) {
        const bool wider = pick(2) == 0;
        bool narrowEnough = true;
        for (const Card& c : m.Cards) narrowEnough = narrowEnough && c.Width <= 150;
        // Widening is tried only while no card is wider than 150, so this key takes none beyond
        // 154.
        if (wider && !narrowEnough) continue;
        VclTest::Key(grid, wider ? VK_ADD : VK_SUBTRACT, {ssCtrl});
        // Narrowing stops above 20: a card of 25 goes to 21, a card of 24 stays as it is.
        for (Card& c : m.Cards)
          if (wider || 20 < c.Width - 4) c.Width += wider ? 4 : -4;
        m.Arrange();
        // The positions must be limited to the new extent before Navigate, which decides from them
        // whether the focused card is in view.
        clamp();
        m.Navigate(m.IndexOf(m.Focused), window(), horzWindow());
      } else if (op < 80) {
        if (n == 0) continue;
        const Integer i = pick(n);
        const Card& c = m.Cards[static_cast<std::size_t>(i)];
        const Integer x = c.Left + c.Width / 2 - m.Horz, y = c.Top + c.Height / 2 - m.Vert;
        // Leaves out centres scrolled out of view and those in the 11 pixels at the right and
        // bottom, where the bars may lie and would take the click.
        if (x < 0 || y < 0 || y >= m.H - 11 || x >= m.W - 11) continue;
        const Integer kind = pick(3);
        // Puts the press well past the 500 ms in which it would count as a double click.
        VclTest::AdvanceClock(1000);
        VclTest::Click(grid, x, y, mbLeft,
                       kind == 1 ? TShiftState{ssCtrl} : kind == 2 ? TShiftState{ssShift} : TShiftState{});
        if (kind == 0) {
          if (!c.Selected) m.SelectOnly(i);
          m.Focused = c.Key;
        } else if (kind == 1) {
          m.Cards[static_cast<std::size_t>(i)].Selected = !c.Selected;
          m.Focused = -1;
        } else {
          Integer first = -1;
          for (Integer k = 0; k < n && first < 0; ++k)
            if (m.Cards[static_cast<std::size_t>(k)].Selected) first = k;
          // The range runs from the first selected card to the clicked one. With card 2 selected
          // and card 0 clicked it is empty, and the line below selects card 0 alone.
          if (first >= 0)
            for (Integer k = 0; k < n; ++k) m.Cards[static_cast<std::size_t>(k)].Selected = first <= k && k <= i;
          m.Cards[static_cast<std::size_t>(i)].Selected = true;
          m.Focused = -1;
        }
      } else if (op < 86) {
        m.W = 220 + pick(261);
        m.H = 150 + pick(251);
        grid->SetBounds(0, 0, m.W, m.H);
        // No ArrangeCells call goes to the grid here: a change of bounds must rearrange the cards
        // by itself.
        m.Arrange();
      } else if (op < 90) {
        m.Fixed = pick(2) == 0;
        // A count of 0 is among the choices, and then rows are used even with Fixed on.
        m.Columns = pick(6);
        grid->FixedColumns = m.Fixed;
        grid->SetColumnCount(m.Columns);
        grid->ArrangeCells(false);
        grid->UpdateView();
        m.Arrange();
      } else if (op < 95) {
        const Integer delta = (30 + pick(211)) * (pick(2) == 0 ? 1 : -1);
        // The delta travels as 16 bits in the high word of the parameter. Cast to Word first, a
        // negative one does not spill its sign into the bits above.
        grid->Perform(CM_MOUSEWHEEL, static_cast<NativeUInt>(static_cast<Word>(delta)) << 16, 0);
        m.Vert = m.Clamp(m.Vert - delta, window());
      } else {
        const Integer p = pick(1500);
        grid->VertScrollBar()->SetPosition(p);
        m.Vert = m.Clamp(p, window());
      }
      clamp();

      // Compared first, because the loop below indexes the model by the grid's count. ASSERT ends
      // the test at the first difference, as later steps would build on it.
      ASSERT_EQ(grid->CellCount(), static_cast<Integer>(m.Cards.size()));
      Integer selected = 0;
      for (Integer i = 0; i < grid->CellCount(); ++i) {
        const TcgCellObject* c = grid->Cell(i);
        const Card& e = m.Cards[static_cast<std::size_t>(i)];
        ASSERT_EQ(KeyOf(c), e.Key) << i;
        ASSERT_EQ(c->Selected, e.Selected) << i;
        ASSERT_EQ(c->Left, e.Left) << i;
        ASSERT_EQ(c->Top, e.Top) << i;
        ASSERT_EQ(c->Width, e.Width) << i;
        ASSERT_EQ(c->Height, e.Height) << i;
        if (e.Selected) ++selected;
      }
      // The grid keeps this number apart from the cards' flags, so it is checked against a fresh
      // count.
      ASSERT_EQ(grid->SelectedCount(), selected);
      ASSERT_EQ(grid->FocusedCell() == nullptr ? -1 : KeyOf(grid->FocusedCell()), m.Focused);
      ASSERT_EQ(grid->ExtentHeight(), m.ExtentHeight());
      ASSERT_EQ(grid->VertScrollBar()->Enabled(), m.BarOn());
      ASSERT_EQ(grid->VertScrollBar()->Visible(), m.BarOn());
      ASSERT_EQ(grid->VertPosition(), m.Vert);
      ASSERT_EQ(grid->ExtentWidth(), m.ExtentWidth());
      ASSERT_EQ(grid->HorzScrollBar()->Visible(), m.HorzOn());
      ASSERT_EQ(grid->HorzPosition(), m.Horz);
    }
  }
  VclTest::RunPostedMessages();
  VclTest::End();
}

}  // namespace
