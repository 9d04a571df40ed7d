// Random node operations on a tree (adding, deleting, hiding, expanding,
// focusing, selecting, the Up and Down keys, scrolling) against a model of
// nodes in lists, random column moves against the list of columns in
// header order, and random presses, pulls and releases on the header
// against a model of the columns' order, widths and clicks. VX_VTREE_FUZZ_SEED replays a run, VX_VTREE_FUZZ_STEPS makes
// it longer (scripts/fuzz does both).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "controls/vtree/VirtualTrees.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/TestSupport.h"
#include "tests/controls/ThemeFixture.h"

namespace {

std::uint32_t TreeSeed() {
  const char* text = std::getenv("VX_VTREE_FUZZ_SEED");
  // Unset or empty gives a fixed seed, so ordinary runs repeat the same steps. A text that is no
  // number gives 0.
  return text && *text ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)) : 20261217u;
}

int TreeSteps() {
  const char* text = std::getenv("VX_VTREE_FUZZ_STEPS");
  return text && *text ? std::atoi(text) : 1500;
}

// A node of the model. Nodes refer to each other by number, so deleting one leaves no pointer
// behind.
struct TModelNode {
  Integer Parent = -1;  // -1: top level
  std::vector<Integer> Children;
  bool Visible = true, Expanded = false, Selected = false;
  Integer Height = 18;
};

// The plain counterpart of the tree: it recomputes order and visibility from the lists at each
// question and caches nothing that could go stale.
class TTreeModel {
public:
  std::map<Integer, TModelNode> Nodes;
  std::vector<Integer> Top;
  Integer Focused = -1;

  // Returns the list itself, not a copy, so callers can insert and erase in it; -1 stands for the
  // top level.
  std::vector<Integer>& Siblings(Integer Parent) { return Parent < 0 ? Top : Nodes[Parent].Children; }
  // Depth first, a parent before its children, which is the order of the rows in the tree.
  void Order(const std::vector<Integer>& List, std::vector<Integer>& Out) const {
    for (Integer id : List) {
      Out.push_back(id);
      Order(Nodes.at(id).Children, Out);
    }
  }
  std::vector<Integer> All() const {
    std::vector<Integer> out;
    Order(Top, out);
    return out;
  }
  bool Shows(Integer Id) const {
    const TModelNode& n = Nodes.at(Id);
    if (!n.Visible) return false;
    // A hidden or collapsed ancestor at any level hides the node. Whether the node itself is
    // expanded does not matter.
    for (Integer p = n.Parent; p >= 0; p = Nodes.at(p).Parent)
      if (!Nodes.at(p).Visible || !Nodes.at(p).Expanded) return false;
    return true;
  }
  std::vector<Integer> Shown() const {
    std::vector<Integer> out;
    for (Integer id : All())
      if (Shows(id)) out.push_back(id);
    return out;
  }
  void Remove(Integer Id) {
    // Walks over a copy, because each recursive call erases its node from the original list.
    for (Integer c : std::vector<Integer>(Nodes[Id].Children)) Remove(c);
    if (Focused == Id) Focused = -1;
    auto& sib = Siblings(Nodes[Id].Parent);
    sib.erase(std::find(sib.begin(), sib.end(), Id));
    Nodes.erase(Id);
  }
  // The shown node after (Step 1) or before (Step −1) the focused one in the
  // order of all nodes; the first shown without a focused node.
  Integer KeyTarget(Integer Step) const {
    // The search runs through all nodes and not just the shown ones, so it works from a focused
    // node that is itself hidden. With nodes 0 to 3, focus on 1 and 2 hidden, a step of 1 gives 3.
    // A result of -1 means that the key changes nothing.
    const std::vector<Integer> shown = Shown();
    if (Focused < 0) return shown.empty() ? -1 : shown.front();
    const std::vector<Integer> all = All();
    Integer i = static_cast<Integer>(std::find(all.begin(), all.end(), Focused) - all.begin());
    for (i += Step; i >= 0 && i < static_cast<Integer>(all.size()); i += Step)
      if (Shows(all[i])) return all[i];
    return -1;
  }
};

class VirtualTreeRandomized : public ThemeTest {};

// Applies each random operation to the tree and to the model, then compares their whole state
// after every step.
TEST_F(VirtualTreeRandomized, NodeOperationsMatchTheModel) {
  const std::uint32_t seed = TreeSeed();
  const int steps = TreeSteps();
  SCOPED_TRACE("VX_VTREE_FUZZ_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);
  // Gives 0 to n - 1; n must not be 0.
  auto pick = [&](Integer n) { return static_cast<Integer>(rng() % static_cast<std::uint32_t>(n)); };

  auto form = std::make_unique<TForm>(nullptr, 0);
  form->SetBounds(0, 0, 300, 300);
  auto* tree = new TVirtualStringTree(form.get());
  tree->SetParent(form.get());
  tree->SetBounds(0, 0, 154, 124);
  tree->Header()->Columns()->Add()->SetWidth(100);
  tree->Header()->Columns()->Add()->SetWidth(80);
  form->Show();
  VclTest::RunPostedMessages();
  tree->SetFocus();

  TTreeModel model;
  // Two maps tie the model's numbers to the tree's nodes, one for each direction, and must be kept
  // in step.
  std::map<Integer, TVirtualNode*> real;
  std::map<const TVirtualNode*, Integer> ids;
  Integer nextId = 0;
  // Needs at least one node, which holds because an empty model always leads to the adding branch.
  auto anyNode = [&]() {
    auto it = model.Nodes.begin();
    std::advance(it, pick(static_cast<Integer>(model.Nodes.size())));
    return it->first;
  };

  for (int step = 0; step < steps; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    // Decides the operation by range: below 30 adds, and the following limits share out the rest,
    // with 14 in 100 for the keys.
    const Integer op = pick(100);
    const bool empty = model.Nodes.empty();
    if (op < 30 || empty) {
      // About one node in three goes to the top level, the others beneath a random parent.
      const Integer parent = empty || pick(3) == 0 ? -1 : anyNode();
      const Integer height = 10 + pick(20);
      // The next node takes the default height, so setting it first gives the rows different
      // heights from 10 to 29.
      tree->SetDefaultNodeHeight(static_cast<Cardinal>(height));
      TVirtualNode* n = tree->AddChild(parent < 0 ? nullptr : real[parent]);
      const Integer id = nextId++;
      real[id] = n;
      ids[n] = id;
      model.Nodes[id].Parent = parent;
      model.Nodes[id].Height = height;
      model.Siblings(parent).push_back(id);
    } else if (op < 40 || model.Nodes.size() > 60) {
      // Also reached by the other operations once there are more than 60 nodes, which keeps the
      // tree small and the steps quick.
      const Integer id = anyNode();
      std::vector<Integer> gone;
      // The whole branch is listed before the model removes it, since afterwards its children can
      // no longer be found.
      model.Order({id}, gone);
      tree->DeleteNode(real[id]);
      model.Remove(id);
      for (Integer g : gone) {
        // The pointer is needed as key here, so this entry goes first. A stale entry could later
        // match a new node at the same address.
        ids.erase(real[g]);
        real.erase(g);
      }
    } else if (op < 50) {
      const Integer id = anyNode();
      model.Nodes[id].Visible = !model.Nodes[id].Visible;
      tree->SetIsVisible(real[id], model.Nodes[id].Visible);
    } else if (op < 62) {
      const Integer id = anyNode();
      model.Nodes[id].Expanded = !model.Nodes[id].Expanded;
      tree->SetExpanded(real[id], model.Nodes[id].Expanded);
    } else if (op < 68) {
      const Integer id = pick(5) == 0 ? -1 : anyNode();
      model.Focused = id;
      tree->SetFocusedNode(id < 0 ? nullptr : real[id]);
    } else if (op < 76) {
      const Integer id = anyNode();
      const bool on = pick(4) != 0;
      // Selecting replaces the earlier selection; unselecting touches this node alone.
      if (on)
        for (auto& [other, n] : model.Nodes) n.Selected = false;
      model.Nodes[id].Selected = on;
      tree->SetSelected(real[id], on);
    } else if (op < 90) {
      // Worked out before the key is sent, from the focus as it stands then.
      const Integer target = model.KeyTarget(op < 83 ? 1 : -1);
      VclTest::Key(tree, op < 83 ? VK_DOWN : VK_UP);
      if (target >= 0) {
        model.Focused = target;
        for (auto& [other, n] : model.Nodes) n.Selected = other == target;
        // The focused node is scrolled into view whole (or its top shows).
        const TRect r = tree->GetDisplayRect(real[target], 0);
        const TRect a = tree->NodeArea();
        EXPECT_GE(r.Top, a.Top);
        EXPECT_TRUE(r.Bottom <= a.Bottom || r.Top == a.Top);
      }
    } else if (op < 95) {
      // Often beyond the end of the rows on purpose; the checks below require the tree to limit
      // it.
      tree->SetOffsetY(-pick(400));
    } else {
      tree->Perform(WM_VSCROLL, SB_THUMBPOSITION, pick(400));
    }

    // The whole state against the model.
    std::vector<Integer> shown;
    // A node unknown to the map throws here, so a deleted node that is still listed cannot pass
    // unnoticed.
    for (TVirtualNode* n = tree->GetFirstVisible(); n != nullptr; n = tree->GetNextVisible(n)) shown.push_back(ids.at(n));
    ASSERT_EQ(shown, model.Shown());
    ASSERT_EQ(tree->TotalCount(), model.Nodes.size());
    EXPECT_EQ(tree->FocusedNode(), model.Focused < 0 ? nullptr : real[model.Focused]);
    Cardinal selected = 0;
    for (auto& [id, n] : model.Nodes) {
      EXPECT_EQ(tree->Selected(real[id]), n.Selected) << id;
      if (n.Selected) ++selected;
      EXPECT_EQ(real[id]->Index(), static_cast<Cardinal>(std::find(model.Siblings(n.Parent).begin(),
                                                                   model.Siblings(n.Parent).end(), id) -
                                                         model.Siblings(n.Parent).begin()));
    }
    EXPECT_EQ(tree->SelectedCount(), selected);
    Integer range = 0;
    for (Integer id : shown) range += model.Nodes[id].Height;
    ASSERT_EQ(tree->RangeY(), range);
    const TRect area = tree->NodeArea();
    EXPECT_LE(tree->OffsetY(), 0);
    // With rows of 300 in an area of 120 the offset may go down to -180; with rows of 80 the
    // result is 0 and nothing scrolls.
    EXPECT_GE(tree->OffsetY(), std::min(0, area.Height() - range));
    TRangeBar* bar = tree->VertScrollBar();
    if (bar->Visible()) {
      EXPECT_EQ(bar->Range(), range);
      EXPECT_EQ(bar->Position(), -tree->OffsetY());
    } else {
      EXPECT_LE(range, area.Height());
      EXPECT_EQ(tree->OffsetY(), 0);
    }
    // The node at the area's top is the one the offset reaches.
    Integer y = 0, atTop = -1;
    // Finds the first row that ends below the offset. With heights 18 and 25 and an offset of -20,
    // the first ends at 18 and the second at 43, so the second is at the top.
    for (Integer id : shown) {
      if (-tree->OffsetY() < y + model.Nodes[id].Height) {
        atTop = id;
        break;
      }
      y += model.Nodes[id].Height;
    }
    TVirtualNode* top = tree->GetNodeAt(area.Left + 1, area.Top);
    EXPECT_EQ(top, atTop < 0 ? nullptr : real[atTop]);
    // The EXPECT checks do not stop the test, so the loop ends here at the first step that fails,
    // before later steps repeat the failure.
    if (testing::Test::HasFailure()) break;
  }
  form.reset();
}

// Columns moved to random places (some out of range), hidden and shown: each
// column's place and left edge are those of the list model.
TEST_F(VirtualTreeRandomized, ColumnMovesMatchTheModel) {
  const std::uint32_t seed = TreeSeed();
  const int steps = TreeSteps();
  SCOPED_TRACE("VX_VTREE_FUZZ_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);
  auto pick = [&](Integer n) { return static_cast<Integer>(rng() % static_cast<std::uint32_t>(n)); };
  TVirtualStringTree tree(nullptr);
  TVirtualTreeColumns* columns = tree.Header()->Columns();
  constexpr Integer count = 6;
  std::vector<Integer> model;
  for (Integer i = 0; i < count; ++i) {
    // Widths of 10, 17, 24, 31, 38 and 45: as no two are equal, columns in the wrong order also
    // show up as wrong left edges.
    columns->Add()->SetWidth(10 + 7 * i);
    model.push_back(i);
  }
  for (int step = 0; step < steps; ++step) {
    const Integer column = pick(count);
    if (pick(5) == 0) {
      TVirtualTreeColumn* c = columns->Items(column);
      c->SetOptions(c->IsVisible() ? TVTColumnOptions{} : TVTColumnOptions{coVisible});
    } else {
      // Gives -1 to 6, one place too far on either side of 0 to 5.
      const Integer to = pick(count + 2) - 1;
      columns->Items(column)->SetPosition(to);
      // The place counts after the column has been taken out: moving column 1 to place 3 turns 0 1
      // 2 3 4 5 into 0 2 3 1 4 5.
      model.erase(std::find(model.begin(), model.end(), column));
      model.insert(model.begin() + std::clamp<Integer>(to, 0, count - 1), column);
    }
    Integer left = 0;
    for (Integer p = 0; p < count; ++p) {
      const TVirtualTreeColumn* c = columns->Items(model[static_cast<size_t>(p)]);
      ASSERT_EQ(c->Position(), p) << "step " << step;
      ASSERT_EQ(c->Left(), left) << "step " << step;
      ASSERT_EQ(columns->AtPosition(p), c) << "step " << step;
      // A hidden column has no width and so no pixel that could lead to it.
      if (c->ShownWidth() > 0) ASSERT_EQ(columns->ColumnFromPosition(left), c->Index()) << "step " << step;
      left += c->ShownWidth();
    }
    ASSERT_EQ(columns->TotalWidth(), left);
  }
}

// The mouse on a header that resizes and moves its columns: dividers pulled
// by random amounts, captions let go over other columns or beside all of
// them, and plain clicks, against the model's order, widths and clicks.
TEST_F(VirtualTreeRandomized, HeaderGesturesMatchTheModel) {
  const std::uint32_t seed = TreeSeed();
  // A fifth of the steps, 300 by default, since each one sends several mouse messages.
  const int steps = TreeSteps() / 5;
  SCOPED_TRACE("VX_VTREE_FUZZ_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);
  auto pick = [&](Integer n) { return static_cast<Integer>(rng() % static_cast<std::uint32_t>(n)); };
  TForm form(nullptr, 0);
  form.SetBounds(100, 100, 400, 300);
  auto* tree = new TVirtualStringTree(&form);
  tree->SetParent(&form);
  tree->SetBounds(10, 10, 304, 104);
  tree->SetScrollBars(ssNone);
  tree->Header()->SetVisible(true);
  tree->Header()->SetAllowResize(true);
  tree->Header()->SetAllowDrag(true);
  TVirtualTreeColumns* columns = tree->Header()->Columns();
  // Four columns of 20 to 70 pixels always fit the 300 pixels with room
  // beside them.
  constexpr Integer count = 4;
  // The order lists column numbers by place, while the widths are indexed by column number, so a
  // move leaves the widths untouched.
  std::vector<Integer> order, widths;
  for (Integer i = 0; i < count; ++i) {
    columns->Add()->SetWidth(40);
    order.push_back(i);
    widths.push_back(40);
  }
  std::vector<Integer> clicks, expectedClicks;
  tree->OnHeaderClick = [&](TVTHeader*, const TVTHeaderHitInfo& Hit) { clicks.push_back(Hit.Column); };
  form.Show();
  VclTest::RunPostedMessages();
  const TRect client = tree->ClientRect();
  const Integer y = client.Top + 5;
  // Adds up the widths before the column. A number that is not in the order, such as -1, gives the
  // total width.
  auto left = [&](Integer Column) {
    Integer x = 0;
    for (Integer c : order) {
      if (c == Column) break;
      x += widths[static_cast<size_t>(c)];
    }
    return x;
  };
  auto middle = [&](Integer Column) { return left(Column) + widths[static_cast<size_t>(Column)] / 2; };
  // Goes by way of a point halfway, so that the header sees a movement with the button down before
  // it reaches the end.
  auto pull = [&](Integer From, Integer To) {
    VclTest::MouseDown(tree, client.Left + From, y);
    VclTest::MouseMove(tree, client.Left + (From + To) / 2, y, TShiftState{ssLeft});
    VclTest::MouseMove(tree, client.Left + To, y, TShiftState{ssLeft});
    VclTest::MouseUp(tree, client.Left + To, y);
  };
  auto moveTo = [&](Integer Column, Integer Place) {
    order.erase(std::find(order.begin(), order.end(), Column));
    order.insert(order.begin() + Place, Column);
  };
  for (int step = 0; step < steps; ++step) {
    const Integer a = pick(count);
    const Integer total = left(-1);
    switch (pick(4)) {
      case 0: {  // a divider
        Integer& w = widths[static_cast<size_t>(a)];
        // Up to 25 pixels either way, kept within 20 to 70; four columns then take at most 280 of
        // the 300 pixels.
        const Integer to = std::clamp<Integer>(w + pick(51) - 25, 20, 70);
        // Grabs the divider 1 to 4 pixels left of the column's end. With a width of 40 at x = 0, a
        // grip at 37 and a new width of 55, the pull ends at 52.
        const Integer x = left(a) + w - 1 - pick(4);
        pull(x, x + to - w);
        // Set only after the pull, because the start and the distance are reckoned from the old
        // width.
        w = to;
        break;
      }
      case 1: {  // a caption over another column, or over its own (a click)
        const Integer b = pick(count);
        // The place of b before a is taken out, so a lands beyond b when it is pulled right and
        // before it when pulled left. From 0 1 2 3, pulling 0 onto 2 gives 1 2 0 3, and pulling 3
        // onto 1 gives 0 3 1 2.
        const Integer place = static_cast<Integer>(std::find(order.begin(), order.end(), b) - order.begin());
        pull(middle(a), middle(b));
        if (a == b)
          expectedClicks.push_back(a);
        else
          moveTo(a, place);
        break;
      }
      case 2:  // beside the columns: first or last
        if (pick(2) == 0) {
          // Left of the first column, outside the client area; the column still becomes the first.
          pull(middle(a), -3);
          moveTo(a, 0);
        } else {
          pull(middle(a), total + 5);
          moveTo(a, count - 1);
        }
        break;
      default:  // a click, with a tremble below the pull's threshold
        VclTest::MouseDown(tree, client.Left + middle(a), y);
        // Moves by at most 4 pixels either way, which must still count as a click and leave the
        // order alone.
        VclTest::MouseMove(tree, client.Left + middle(a) + pick(9) - 4, y, TShiftState{ssLeft});
        VclTest::MouseUp(tree, client.Left + middle(a), y);
        expectedClicks.push_back(a);
        break;
    }
    for (Integer p = 0; p < count; ++p) {
      const Integer c = order[static_cast<size_t>(p)];
      ASSERT_EQ(columns->Items(c)->Position(), p) << "step " << step;
      ASSERT_EQ(columns->Items(c)->Width(), widths[static_cast<size_t>(c)]) << "step " << step;
    }
    // Compares all the clicks so far, so a pull that wrongly reports a click fails just like a
    // click that gets lost.
    ASSERT_EQ(clicks, expectedClicks) << "step " << step;
  }
}

}  // namespace
