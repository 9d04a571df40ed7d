// Dragging nodes with the mouse: the drop mode by where the pointer is in a
// row, the handler that lets a node be dragged, and what the drag events of
// the tree receive, from the tree itself and from another control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/vtree/VirtualTrees.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "tests/controls/ThemeFixture.h"

namespace {

// A form with a tree of five top-level nodes and a panel beside it as a second source of drags.
// The form owns both controls, so the tests hold plain pointers to them.
class VirtualTreeDragTest : public ThemeTest {
protected:
  void SetUp() override {
    ThemeTest::SetUp();
    Form = std::make_unique<TForm>(nullptr, 0);
    Form->SetBounds(100, 100, 400, 300);
    Tree = new TVirtualStringTree(Form.get());
    Tree->SetParent(Form.get());
    Tree->SetBounds(10, 10, 204, 204);
    Other = new TPanel(Form.get());
    Other->SetParent(Form.get());
    Other->SetBounds(250, 10, 100, 100);
    for (int i = 0; i < 5; ++i) Nodes.push_back(Tree->AddChild(nullptr));
    Form->Show();
    // Lets the messages posted by showing the form run first, so that the rows have their final
    // places when a test asks for them.
    VclTest::RunPostedMessages();
  }
  void TearDown() override {
    // Frees the tree and the panel along with the form, while the theme set up by the base class
    // is still in place.
    Form.reset();
    ThemeTest::TearDown();
  }
  // A point of the node's row, Fraction of the way down it.
  TPoint At(TVirtualNode* Node, double Fraction) const {
    // The offset is cut to whole pixels: in a row of 18, a fraction of 0.25 gives 4.5 and so 4.
    const TRect r = Tree->GetDisplayRect(Node, NoColumn);
    return {r.Left + 20, r.Top + static_cast<Integer>(Fraction * r.Height())};
  }

  // What a drop handler saw. The target is stored during the event because the tree forgets it
  // once the drop is over.
  struct TDrop {
    TObject* Source;
    TVirtualNode* Target;
    TDropMode Mode;
  };

  std::unique_ptr<TForm> Form;
  TVirtualStringTree* Tree = nullptr;
  TPanel* Other = nullptr;
  std::vector<TVirtualNode*> Nodes;
};

TEST_F(VirtualTreeDragTest, TheDropModeFollowsTheQuartersOfTheRow) {
  // Rows of 18 pixels: a quarter is 4.
  const struct {
    double Fraction;
    TDropMode Mode;
  } cases[] = {{0.0, dmAbove}, {0.2, dmAbove}, {0.25, dmOnNode}, {0.5, dmOnNode}, {0.7, dmOnNode},
               {0.8, dmBelow}, {0.95, dmBelow}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Fraction);
    TVirtualNode* node = nullptr;
    const TPoint p = At(Nodes[2], c.Fraction);
    EXPECT_EQ(Tree->GetDropMode(p.X, p.Y, node), c.Mode);
    EXPECT_EQ(node, Nodes[2]);
  }
  // Starts from a real node, so the null expected afterwards must have been written by the call.
  // Five rows of 18 end at 90, so y = 190 lies beneath them all.
  TVirtualNode* node = Nodes[0];
  EXPECT_EQ(Tree->GetDropMode(20, 190, node), dmNowhere);
  EXPECT_EQ(node, nullptr);
}

TEST_F(VirtualTreeDragTest, AManualDragStartsOnlyFromANodeTheHandlerAllows) {
  std::vector<TVirtualNode*> asked;
  // Notes the node asked about and refuses Nodes[1] alone.
  Tree->OnDragAllowed = [&](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex, bool& Allowed) {
    asked.push_back(Node);
    Allowed = Node != Nodes[1];
  };
  std::vector<TDrop> drops;
  std::vector<TVirtualNode*> overTargets;
  Tree->OnDragOver = [&](TBaseVirtualTree* Sender, TObject* Source, TShiftState, TDragState State, TPoint,
                         TDropMode, bool& Accept) {
    EXPECT_EQ(Sender, Tree);
    // Leaving is passed over, so the last entry is the target of the last move or entry.
    if (State != dsDragLeave) overTargets.push_back(Tree->DropTargetNode());
    Accept = Source == Tree;
  };
  Tree->OnDragDrop = [&](TBaseVirtualTree*, TObject* Source, TShiftState, TPoint, TDropMode Mode) {
    drops.push_back({Source, Tree->DropTargetNode(), Mode});
  };

  // Refused: no drag, the press only selects.
  VclTest::Drag(Tree, At(Nodes[1], 0.5), Tree, At(Nodes[3], 0.5));
  EXPECT_TRUE(drops.empty());
  EXPECT_EQ(Tree->FocusedNode(), Nodes[1]);

  const struct {
    double Fraction;
    TDropMode Mode;
  } cases[] = {{0.1, dmAbove}, {0.5, dmOnNode}, {0.9, dmBelow}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Fraction);
    // Emptied for each case, so that exactly one drop per drag can be required.
    drops.clear();
    VclTest::Drag(Tree, At(Nodes[0], 0.5), Tree, At(Nodes[3], c.Fraction));
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].Source, Tree);
    EXPECT_EQ(drops[0].Target, Nodes[3]);
    EXPECT_EQ(drops[0].Mode, c.Mode);
    // The focus stays with the node that was pressed and does not go to the target.
    EXPECT_EQ(Tree->FocusedNode(), Nodes[0]);
    // The drop target is let go after the drop.
    EXPECT_EQ(Tree->DropTargetNode(), nullptr);
  }
  // One question per drag, about the pressed node: first the refused one, then the three allowed
  // drags. The targets never appear.
  EXPECT_EQ(asked, (std::vector<TVirtualNode*>{Nodes[1], Nodes[0], Nodes[0], Nodes[0]}));
  ASSERT_FALSE(overTargets.empty());
  EXPECT_EQ(overTargets.back(), Nodes[3]);
}

TEST_F(VirtualTreeDragTest, ADropRefusedByTheOverHandlerNeverArrives) {
  Tree->OnDragAllowed = [](TBaseVirtualTree*, TVirtualNode*, TColumnIndex, bool& Allowed) { Allowed = true; };
  // Accepts a drop on a node, but not on Nodes[4]; the drags below break one condition at a time.
  Tree->OnDragOver = [&](TBaseVirtualTree*, TObject*, TShiftState, TDragState, TPoint, TDropMode Mode,
                         bool& Accept) { Accept = Mode == dmOnNode && Tree->DropTargetNode() != Nodes[4]; };
  Integer dropped = 0;
  Tree->OnDragDrop = [&](TBaseVirtualTree*, TObject*, TShiftState, TPoint, TDropMode) { ++dropped; };
  VclTest::Drag(Tree, At(Nodes[0], 0.5), Tree, At(Nodes[4], 0.5));
  // A fraction of 0.1 is pixel 1 of the row, so the mode is above and the drop is refused although
  // the node would do.
  VclTest::Drag(Tree, At(Nodes[0], 0.5), Tree, At(Nodes[2], 0.1));
  EXPECT_EQ(dropped, 0);
  VclTest::Drag(Tree, At(Nodes[0], 0.5), Tree, At(Nodes[2], 0.5));
  EXPECT_EQ(dropped, 1);
}

TEST_F(VirtualTreeDragTest, AnotherControlDraggedOntoTheTreeIsTheSource) {
  // The panel starts its drag by itself when pressed, so OnDragAllowed, which concerns the tree's
  // own nodes, is not needed.
  Other->SetDragMode(dmAutomatic);
  std::vector<TDrop> drops;
  Tree->OnDragOver = [](TBaseVirtualTree*, TObject*, TShiftState, TDragState, TPoint, TDropMode, bool& Accept) {
    Accept = true;
  };
  Tree->OnDragDrop = [&](TBaseVirtualTree*, TObject* Source, TShiftState, TPoint, TDropMode Mode) {
    drops.push_back({Source, Tree->DropTargetNode(), Mode});
  };
  VclTest::Drag(Other, {50, 50}, Tree, At(Nodes[2], 0.5));
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].Source, Other);
  EXPECT_EQ(drops[0].Target, Nodes[2]);
  EXPECT_EQ(drops[0].Mode, dmOnNode);
  // Without a handler of its own the tree accepts nothing.
  Tree->OnDragOver = nullptr;
  // OnDragDrop is still set, so an unchanged count shows that the drop was turned down before it.
  VclTest::Drag(Other, {50, 50}, Tree, At(Nodes[1], 0.5));
  EXPECT_EQ(drops.size(), 1u);
}

TEST_F(VirtualTreeDragTest, ADeletedDropTargetIsLetGo) {
  Tree->OnDragOver = [&](TBaseVirtualTree*, TObject*, TShiftState, TDragState State, TPoint, TDropMode,
                         bool& Accept) {
    Accept = true;
    // The node under the pointer goes while the drag goes on.
    if (State == dsDragMove && Tree->DropTargetNode() == Nodes[3]) {
      // Nodes[3] is a dangling pointer from here on; it may be compared but not followed. The drop
      // point was worked out before the drag began, while the node still existed.
      Tree->DeleteNode(Nodes[3]);
      // Checked within the handler: the tree has to let go of the node at its deletion, not at the
      // next mouse move.
      EXPECT_EQ(Tree->DropTargetNode(), nullptr);
    }
  };
  Other->SetDragMode(dmAutomatic);
  VclTest::Drag(Other, {50, 50}, Tree, At(Nodes[3], 0.5), 8);
  EXPECT_EQ(Tree->DropTargetNode(), nullptr);
}

}  // namespace
