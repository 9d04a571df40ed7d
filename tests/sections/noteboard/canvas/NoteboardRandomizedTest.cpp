#include <algorithm>
#include <random>

#include "NoteboardFixture.h"
#include "tests/support/EnvNumber.h"

namespace {

// The model: blocks in list order (told apart by a key kept in `id`), their
// rectangles and selection, and the focused block. Its rules: clicks only
// ever land on empty canvas or well inside blocks (so each click's meaning
// is plain: the blocks whose bodies hold the point), a plain click selects
// the topmost alone unless it is selected already, a Ctrl click flips every
// block under the point and focuses the lowest, a drag of one step moves the
// selection and stops at the board's top and left edge, the width keys
// change the selected widths, rows are laid out as the arrangement says.
struct Block {
  Integer Key;
  Integer Left, Top, Width, Height;
  bool Selected;
};

struct Model {
  std::vector<Block> Blocks;
  Integer Focused = -1;  // key, -1 for none
  Integer ClientWidth = 500;

  Integer Selected() const {
    return static_cast<Integer>(std::count_if(Blocks.begin(), Blocks.end(), [](const Block& B) { return B.Selected; }));
  }
  void SelectAll(bool Value) {
    for (Block& b : Blocks) b.Selected = Value;
  }
  // The blocks (by index, front first) whose neighbourhood holds P; false
  // when P lies near an edge or a corner button of any of them.
  bool Under(TPoint P, std::vector<std::size_t>& Out) const {
    Out.clear();
    for (std::size_t i = Blocks.size(); i-- > 0;) {
      const Block& b = Blocks[i];
      const TRect outer{b.Left - 12, b.Top - 12, b.Left + b.Width + 12, b.Top + b.Height + 12};
      if (!outer.Contains(P)) continue;
      const TRect inner{b.Left + 8, b.Top + 24, b.Left + b.Width - 20, b.Top + b.Height - 8};
      if (!inner.Contains(P)) return false;
      Out.push_back(i);
    }
    return true;
  }
  void Click(const std::vector<std::size_t>& Hit, bool Ctrl) {
    Focused = -1;
    if (Hit.empty()) {
      SelectAll(false);
      return;
    }
    if (!Ctrl) {
      Block& top = Blocks[Hit.front()];
      if (!top.Selected) {
        SelectAll(false);
        top.Selected = true;
      }
      Focused = top.Key;
      return;
    }
    for (std::size_t i : Hit) {
      Blocks[i].Selected = !Blocks[i].Selected;
      Focused = Blocks[i].Key;
    }
  }
  void Move(Integer DX, Integer DY) {
    for (Block& b : Blocks)
      if (b.Selected) {
        b.Left = std::max(0, b.Left + DX);
        b.Top = std::max(0, b.Top + DY);
      }
  }
  void Arrange() {
    Integer x = 10, y = 10, row = 0;
    for (Block& b : Blocks) {
      if (x != 10 && x + b.Width + 10 > ClientWidth - 20) {
        x = 10;
        y += row + 10;
        row = 0;
      }
      b.Left = x;
      b.Top = y;
      x += b.Width + 10;
      row = std::max(row, b.Height);
    }
  }
  Integer IndexOf(Integer Key) const {
    for (std::size_t i = 0; i < Blocks.size(); ++i)
      if (Blocks[i].Key == Key) return static_cast<Integer>(i);
    return -1;
  }
};

class NoteboardRandomized : public NoteboardTest {};

TEST_F(NoteboardRandomized, SelectionAndGeometryFollowTheModel) {
  const unsigned seed = EnvNumber("VX_NOTEBOARD_SEED", 20261219);
  const unsigned steps = EnvNumber("VX_NOTEBOARD_STEPS", 400);
  std::mt19937 rng(seed);
  auto pick = [&rng](Integer Lo, Integer Hi) { return std::uniform_int_distribution<Integer>(Lo, Hi)(rng); };
  FreeBoard();
  Model m;
  Integer nextKey = 1;
  std::vector<std::size_t> hit;
  auto check = [&](unsigned Step, const char* Op) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed << ", step " << Step << " (" << Op << ")");
    ASSERT_EQ(Board->BlockCount(), static_cast<Integer>(m.Blocks.size()));
    Integer flagged = 0;
    for (Integer i = 0; i < Board->BlockCount(); ++i) {
      const TmmObjectBase* b = Board->Block(i);
      const Block& e = m.Blocks[static_cast<std::size_t>(i)];
      ASSERT_EQ(b->id, e.Key) << i;
      EXPECT_EQ(b->BoundsRect(), TRect(e.Left, e.Top, e.Left + e.Width, e.Top + e.Height)) << i;
      EXPECT_EQ(b->Selected, e.Selected) << i;
      flagged += b->Selected ? 1 : 0;
    }
    EXPECT_EQ(Board->SelectedCount(), flagged);
    EXPECT_EQ(Board->SelectedCount(), m.Selected());
    EXPECT_EQ(Board->FocusedBlock == nullptr ? -1 : Board->FocusedBlock->id, m.Focused);
  };
  // A point for a click: on canvas away from every block, or inside some.
  auto clickPoint = [&](TPoint& P) {
    for (Integer tries = 0; tries < 40; ++tries) {
      if (!m.Blocks.empty() && pick(0, 3) > 0) {
        const Block& b = m.Blocks[static_cast<std::size_t>(pick(0, static_cast<Integer>(m.Blocks.size()) - 1))];
        P = {pick(b.Left + 8, b.Left + b.Width - 21), pick(b.Top + 24, b.Top + b.Height - 9)};
      } else {
        P = {pick(0, 480), pick(0, 380)};
      }
      if (P.X >= 0 && P.Y >= 0 && P.X < 480 && P.Y < 380 && m.Under(P, hit)) return true;
    }
    return false;
  };
  auto add = [&](Integer X, Integer Y) {
    TmmObjectBase* b = Board->AddBlock(X, Y);
    b->Width = pick(50, 160);
    b->Height = pick(50, 120);
    b->id = nextKey;
    m.Blocks.push_back({nextKey++, b->Left, b->Top, b->Width, b->Height, false});
  };
  for (unsigned step = 0; step < steps; ++step) {
    const Integer op = pick(0, 99);
    const char* name = "";
    // The view stays at the origin, so view and board points agree.
    Board->SetHorzPosition(0);
    Board->SetVertPosition(0);
    if (op < 14 && m.Blocks.size() < 14) {
      name = "add";
      add(pick(0, 400), pick(0, 300));
    } else if (op < 18) {
      name = "add text";
      const WideString text = pick(0, 1) ? u"Title\r\nbody text" : u"x";
      Board->AddTextBlock(pick(0, 300), pick(0, 200), text);
      TmmObjectBase* b = Board->Block(Board->BlockCount() - 1);
      b->id = nextKey;
      m.SelectAll(false);
      m.Blocks.push_back({nextKey++, b->Left, b->Top, b->Width, b->Height, true});
      m.Focused = m.Blocks.back().Key;
    } else if (op < 45) {
      name = "click";
      TPoint p;
      if (!clickPoint(p)) continue;
      const bool ctrl = pick(0, 3) == 0;
      Click(p.X, p.Y, ctrl ? TShiftState{ssCtrl} : TShiftState{});
      m.Click(hit, ctrl);
    } else if (op < 60) {
      name = "drag";
      TPoint p;
      if (!clickPoint(p)) continue;
      const Integer dx = pick(-60, 60), dy = pick(-60, 60);
      Drag(p, {p.X + dx, p.Y + dy}, 1);
      m.Click(hit, false);
      // A press on the canvas moves nothing.
      if (!hit.empty()) m.Move(dx, dy);
    } else if (op < 66) {
      name = "select all";
      const bool v = pick(0, 1) == 1;
      Board->SelectAll(v);
      m.SelectAll(v);
    } else if (op < 74 && !m.Blocks.empty()) {
      name = "set selected";
      const Integer i = pick(0, static_cast<Integer>(m.Blocks.size()) - 1);
      const bool v = pick(0, 1) == 1;
      Board->SetBlockSelected(Board->Block(i), v);
      m.Blocks[static_cast<std::size_t>(i)].Selected = v;
    } else if (op < 78 && !m.Blocks.empty()) {
      name = "remove";
      const Integer i = pick(0, static_cast<Integer>(m.Blocks.size()) - 1);
      Board->RemoveBlock(Board->Block(i));
      if (m.Focused == m.Blocks[static_cast<std::size_t>(i)].Key) m.Focused = -1;
      m.Blocks.erase(m.Blocks.begin() + i);
    } else if (op < 83 && !m.Blocks.empty()) {
      name = "move to index";
      const Integer i = pick(0, static_cast<Integer>(m.Blocks.size()) - 1), to = pick(-2, 16);
      Board->MoveBlockToIndex(Board->Block(i), to);
      const Block b = m.Blocks[static_cast<std::size_t>(i)];
      m.Blocks.erase(m.Blocks.begin() + i);
      const Integer at = std::clamp(to, 0, static_cast<Integer>(m.Blocks.size()));
      m.Blocks.insert(m.Blocks.begin() + at, b);
    } else if (op < 87) {
      name = "front or back";
      const bool front = pick(0, 1) == 1;
      front ? Board->BringToFront() : Board->SendToBack();
      const Integer i = m.IndexOf(m.Focused);
      if (i >= 0) {
        const Block b = m.Blocks[static_cast<std::size_t>(i)];
        m.Blocks.erase(m.Blocks.begin() + i);
        m.Blocks.insert(front ? m.Blocks.end() : m.Blocks.begin(), b);
      }
    } else if (op < 91) {
      name = "arrange";
      Board->ArrangeInRows();
      m.Arrange();
    } else if (op < 97) {
      name = "width key";
      const bool grow = pick(0, 1) == 1;
      VclTest::Key(Board, grow ? VK_ADD : VK_SUBTRACT, {ssCtrl});
      for (Block& b : m.Blocks)
        if (b.Selected && (grow || b.Width - 4 > 20)) b.Width += grow ? 4 : -4;
    } else if (op < 99) {
      name = "count";
      Board->CountSelected();
    } else {
      name = "clear";
      Board->ClearBoard();
      m.Blocks.clear();
      m.Focused = -1;
    }
    check(step, name);
    if (HasFatalFailure() || HasFailure()) return;
  }
}

}  // namespace
