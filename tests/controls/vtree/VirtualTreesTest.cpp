/*
 * Exercises a string tree control through its calls, key presses and painted pixels. For each test
 * the fixture builds a fresh form and tree, numbers the nodes from one counter, and answers the
 * tree's text events from that number or from a map of renamed cells. A test adds nodes through
 * the fixture, acts on the tree, then compares node order, geometry, event logs or a grabbed
 * bitmap. The node data size has to be set before the first node exists, and tests that send keys
 * or read pixels show the form first. The literal pixel figures rest on an 18-pixel row, a 4-pixel
 * text margin and a 2-pixel border.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "controls/PlixWrappers.h"
#include "controls/vtree/VirtualTrees.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/controls/ThemeFixture.h"

namespace {

// A string tree whose cells read "<node number>:<column>" unless renamed.
class VirtualTreeTest : public ThemeTest {
protected:
  // The base fixture is set up before any control is created. The form is the tree's owner as well
  // as its parent, so freeing the form frees the tree.
  void SetUp() override {
    ThemeTest::SetUp();
    Form = std::make_unique<TForm>(nullptr, 0);
    Form->SetBounds(100, 100, 400, 300);
    Tree = new TVirtualStringTree(Form.get());
    Tree->SetParent(Form.get());
    Tree->SetBounds(10, 10, 204, 104);  // a 200 x 100 client area
    // Room for one Integer, the node's number. This has to come before the first node, because the
    // size can't change once nodes exist.
    Tree->SetNodeDataSize(sizeof(Integer));
    // A cell's text is looked up by node number and column. Without an entry it is built on the
    // spot, so node 2 in column 1 reads "2:1", and without columns "2:-1".
    Tree->OnGetText = [this](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex Column, TVSTTextType,
                             WideString& Text) {
      const Integer id = *static_cast<Integer*>(Sender->GetNodeData(Node));
      auto it = Names.find({id, Column});
      Text = it != Names.end() ? it->second : Utf8ToWide(std::to_string(id) + ":" + std::to_string(Column));
    };
    // Stores the edited text where the text handler will find it, so a rename shows at the next
    // query. The counter lets tests tell a handed-back text from one that was dropped.
    Tree->OnNewText = [this](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex Column,
                             const WideString& Text) {
      Names[{*static_cast<Integer*>(Sender->GetNodeData(Node)), Column}] = Text;
      ++NewTexts;
    };
  }
  // Teardown runs in the reverse order of SetUp: the form and its tree go while the base fixture
  // is still in place.
  void TearDown() override {
    Form.reset();
    ThemeTest::TearDown();
  }
  // Showing a window posts messages; running them here lets layout and painting settle before a
  // test sends keys or reads pixels.
  void Show() {
    Form->Show();
    VclTest::RunPostedMessages();
  }
  // Adds a node, at the top level when Parent is null, and numbers it. The counter is raised
  // first, so the first node is 1, and a deleted node's number is not used again within the test.
  TVirtualNode* Add(TVirtualNode* Parent = nullptr) {
    TVirtualNode* n = Tree->AddChild(Parent);
    *static_cast<Integer*>(Tree->GetNodeData(n)) = ++Ids;
    return n;
  }
  // Widens byte by byte, which is enough for the digits, minus sign and colon that the text
  // handler passes.
  static WideString Utf8ToWide(const std::string& S) { return WideString(S.begin(), S.end()); }
  // Collects the nodes by following the visible links from the first one, so it lists what a user
  // could scroll to, including nodes outside the client area.
  std::vector<TVirtualNode*> Shown() const {
    std::vector<TVirtualNode*> v;
    for (TVirtualNode* n = Tree->GetFirstVisible(); n != nullptr; n = Tree->GetNextVisible(n)) v.push_back(n);
    return v;
  }

  std::unique_ptr<TForm> Form;
  // Not owned here: the form frees it, and the pointer is stale once the form is reset.
  TVirtualStringTree* Tree = nullptr;
  // Keyed by node number and column rather than by node pointer, so an entry doesn't depend on a
  // node's address.
  std::map<std::pair<Integer, TColumnIndex>, WideString> Names;
  Integer Ids = 0;
  Integer NewTexts = 0;
};

TEST_F(VirtualTreeTest, NodesWalkInOrderAndShowUnderExpandedParents) {
  TVirtualNode* a = Add();
  TVirtualNode* a1 = Add(a);
  TVirtualNode* a2 = Add(a);
  TVirtualNode* b = Add();
  TVirtualNode* b1 = Add(b);
  // The invisible root is not counted: two top-level nodes and three children make 5.
  EXPECT_EQ(Tree->TotalCount(), 5u);
  EXPECT_EQ(Tree->RootNodeCount(), 2u);
  EXPECT_EQ(a2->Index(), 1u);
  // Levels start at 0 for the top level, so a child of a top-level node is at level 1.
  EXPECT_EQ(Tree->GetNodeLevel(a1), 1u);
  std::vector<TVirtualNode*> all;
  for (TVirtualNode* n = Tree->GetFirst(); n != nullptr; n = Tree->GetNext(n)) all.push_back(n);
  EXPECT_EQ(all, (std::vector<TVirtualNode*>{a, a1, a2, b, b1}));
  std::vector<TVirtualNode*> back;
  // The backward walk has to give the exact reverse of the forward one, which means the last node
  // is the deepest last child, b1, and not the last top-level node, b.
  for (TVirtualNode* n = Tree->GetLast(); n != nullptr; n = Tree->GetPrevious(n)) back.push_back(n);
  EXPECT_EQ(back, (std::vector<TVirtualNode*>{b1, b, a2, a1, a}));

  // New nodes start collapsed: only the top level shows.
  EXPECT_EQ(Shown(), (std::vector<TVirtualNode*>{a, b}));
  Tree->SetExpanded(a, true);
  EXPECT_EQ(Shown(), (std::vector<TVirtualNode*>{a, a1, a2, b}));
  Tree->SetIsVisible(a1, false);
  EXPECT_EQ(Shown(), (std::vector<TVirtualNode*>{a, a2, b}));
  // A hidden node's neighbours are the shown nodes around its place.
  EXPECT_EQ(Tree->GetNextVisible(a1), a2);
  // The parent comes before its first child in the walk, so stepping back from a1 lands on a.
  EXPECT_EQ(Tree->GetPreviousVisible(a1), a);
  // Hiding a node takes its whole branch out of view, even though a is still expanded and a2
  // itself was not hidden.
  Tree->SetIsVisible(a, false);
  EXPECT_EQ(Shown(), (std::vector<TVirtualNode*>{b}));
  EXPECT_EQ(Tree->VisibleCount(), 1u);

  // The subtree goes along: a, a1 and a2 leave 2 of the 5 nodes, and b moves up from index 1 to 0.
  Tree->DeleteNode(a);
  EXPECT_EQ(Tree->TotalCount(), 2u);
  EXPECT_EQ(b->Index(), 0u);
  Tree->Clear();
  EXPECT_EQ(Tree->TotalCount(), 0u);
  EXPECT_EQ(Tree->GetFirst(), nullptr);
  // Clearing removes the last node, and with it the lock on the data size.
  EXPECT_NO_THROW(Tree->SetNodeDataSize(8)) << "allowed while empty";
}

TEST_F(VirtualTreeTest, MoveToPlacesTheSubtreeAndNeverIntoItself) {
  auto id = [this](TVirtualNode* n) { return *static_cast<Integer*>(Tree->GetNodeData(n)); };
  // Lists the numbers of a node's direct children in order; it also takes the root node, which
  // gives the top level.
  auto ids = [&](TVirtualNode* Parent) {
    std::vector<Integer> v;
    for (Cardinal i = 0; i < Parent->ChildCount(); ++i) v.push_back(id(Parent->Child(i)));
    return v;
  };
  // 1 > (2 > 3), 4 > (5, 6)
  TVirtualNode* n1 = Add();
  TVirtualNode* n2 = Add(n1);
  TVirtualNode* n3 = Add(n2);
  TVirtualNode* n4 = Add();
  TVirtualNode* n5 = Add(n4);
  TVirtualNode* n6 = Add(n4);
  // Node 2 is attached relative to node 5. Before and after make it a sibling, so it appears under
  // 4; the two child modes put it under 5, so the children of 4 stay {5, 6}.
  struct {
    TVTNodeAttachMode Mode;
    std::vector<Integer> UnderFour;
  } const cases[] = {
      {amInsertBefore, {2, 5, 6}},
      {amInsertAfter, {5, 2, 6}},
      {amAddChildFirst, {5, 6}},
      {amAddChildLast, {5, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Mode);
    Tree->MoveTo(n2, n5, c.Mode);
    EXPECT_EQ(ids(n4), c.UnderFour);
    // Node 3 was never named in the move, so finding it still under 2 shows that the subtree
    // travels whole.
    EXPECT_EQ(n2->ChildCount(), 1u);
    EXPECT_EQ(n3->Parent(), n2);
    // Checks that the new parent's children are renumbered without gaps, whichever place the node
    // was put in.
    for (Cardinal i = 0; i < n2->Parent()->ChildCount(); ++i) EXPECT_EQ(n2->Parent()->Child(i)->Index(), i);
    // Puts node 2 back under 1, so that each case starts from the same tree.
    Tree->MoveTo(n2, n1, amAddChildLast);
    EXPECT_EQ(ids(n1), std::vector<Integer>{2});
  }
  // Into its own subtree, or beside the root: nothing moves.
  Tree->MoveTo(n1, n3, amAddChildLast);
  // Node 2 is a child of 1, so a place before it lies inside the subtree of 1 and the move is
  // refused.
  Tree->MoveTo(n1, n2, amInsertBefore);
  // The root has no siblings, so a place after it doesn't exist and 6 stays under 4.
  Tree->MoveTo(n6, Tree->RootNode(), amInsertAfter);
  EXPECT_EQ(ids(Tree->RootNode()), (std::vector<Integer>{1, 4}));
  EXPECT_EQ(Tree->TotalCount(), 6u);
  // As a parent the root is a valid target: the same node now becomes the first of the top level.
  Tree->MoveTo(n6, Tree->RootNode(), amAddChildFirst);
  EXPECT_EQ(ids(Tree->RootNode()), (std::vector<Integer>{6, 1, 4}));
}

TEST_F(VirtualTreeTest, ChildrenAreAskedForOnceAndAgainAfterAReset) {
  int asked = 0, inits = 0;
  // Runs when a node marked as having children is first expanded, and creates them then. The
  // nested SetExpanded checks that the tree is already past its asking step, since a second call
  // would raise the count and add nodes without end.
  Tree->OnInitChildren = [&](TBaseVirtualTree*, TVirtualNode* Node) {
    ++asked;
    Add(Node);
    Add(Node);
    Tree->SetExpanded(Node, true);  // asking again from the handler does not recurse
  };
  Tree->OnInitNode = [&](TBaseVirtualTree*, TVirtualNode*) { ++inits; };
  TVirtualNode* lazy = Add();
  TVirtualNode* plain = Add();
  // Only a promise: the node reports children although its child count is still 0, and the first
  // expansion has to redeem it.
  Tree->SetHasChildren(lazy, true);
  EXPECT_TRUE(Tree->HasChildren(lazy));
  EXPECT_FALSE(Tree->HasChildren(plain));
  // Nothing was promised for this node, so expanding it must not fire the event.
  Tree->SetExpanded(plain, true);
  EXPECT_EQ(asked, 0);
  // Opened, closed and opened again: the first opening creates the children, and the later one
  // finds them there.
  Tree->SetExpanded(lazy, true);
  Tree->SetExpanded(lazy, false);
  Tree->SetExpanded(lazy, true);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(lazy->ChildCount(), 2u);
  // The focus is placed on a child that the reset will delete, so that the reset has a stale focus
  // to clear.
  Tree->SetFocusedNode(lazy->Child(1));
  // Drops the children and collapses the node, but the promise of children stands, which is why
  // the expansion below asks a second time. Only lazy and plain are left, hence a total of 2.
  Tree->ResetNode(lazy);
  EXPECT_EQ(lazy->ChildCount(), 0u);
  EXPECT_FALSE(Tree->Expanded(lazy));
  EXPECT_EQ(Tree->FocusedNode(), nullptr);
  EXPECT_EQ(Tree->TotalCount(), 2u);
  // Without recursion this is one call for lazy alone. The count of 1 also shows that neither
  // adding nor expanding nodes has fired the event so far.
  Tree->ReinitNode(lazy, false);
  EXPECT_EQ(inits, 1);
  Tree->SetExpanded(lazy, true);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(lazy->ChildCount(), 2u);
  // With recursion, lazy and its two children are initialised again: 1 + 3 = 4.
  Tree->ReinitNode(lazy, true);
  EXPECT_EQ(inits, 4);
}

// The refused call has to leave the old size in force, and the root, which isn't a real node, has
// no data to hand out.
TEST_F(VirtualTreeTest, NodeDataSizeFixedOnceNodesExist) {
  Add();
  EXPECT_THROW(Tree->SetNodeDataSize(8), EInvalidOperation);
  EXPECT_EQ(Tree->NodeDataSize(), static_cast<Integer>(sizeof(Integer)));
  EXPECT_EQ(Tree->GetNodeData(Tree->RootNode()), nullptr);
}

TEST_F(VirtualTreeTest, SelectionFocusAndDeletion) {
  TVirtualNode* a = Add();
  TVirtualNode* b = Add();
  TVirtualNode* c = Add();
  Integer changes = 0;
  Tree->OnChange = [&](TBaseVirtualTree*, TVirtualNode*) { ++changes; };
  Tree->SetSelected(a, true);
  // Selecting b drops a in the same step and counts as a single change.
  Tree->SetSelected(b, true);
  EXPECT_FALSE(Tree->Selected(a)) << "a single selection";
  EXPECT_EQ(Tree->SelectedCount(), 1u);
  // With multiple selection on, c joins b instead of replacing it.
  Tree->SetMultiSelect(true);
  Tree->SetSelected(c, true);
  EXPECT_EQ(Tree->SelectedCount(), 2u);
  EXPECT_EQ(Tree->GetFirstSelected(), b);
  EXPECT_EQ(Tree->GetNextSelected(b), c);
  Tree->SetFocusedNode(c);
  // The node is both focused and selected, so its deletion has to clear the focus and take it out
  // of the selection; otherwise the tree would keep a pointer to a freed node.
  Tree->DeleteNode(c);
  EXPECT_EQ(Tree->FocusedNode(), nullptr);
  EXPECT_EQ(Tree->SelectedCount(), 1u);
  Tree->ClearSelection();
  EXPECT_EQ(Tree->SelectedCount(), 0u);
  // Three selections, with the switch from a to b counted once, then the loss of the selected c
  // and the clearing: 3 + 1 + 1.
  EXPECT_EQ(changes, 5);
}

TEST_F(VirtualTreeTest, ADelayedChangeTellsTheLastNodeOnceAndNeverANodeDeletedMeanwhile) {
  TVirtualNode* a = Add();
  TVirtualNode* b = Add();
  TVirtualNode* c = Add();
  std::vector<TVirtualNode*> told;
  Tree->OnChange = [&](TBaseVirtualTree*, TVirtualNode* Node) { told.push_back(Node); };
  Tree->SetChangeDelay(50);
  Tree->SetSelected(a, true);
  // On the test clock a is selected at 0 and b at 30, which moves the notice from 50 to 80. At 79
  // nothing has been told; one step later b is, and a is never named.
  VclTest::AdvanceClock(30);
  Tree->SetSelected(b, true);
  VclTest::AdvanceClock(49);
  EXPECT_TRUE(told.empty()) << "the wait starts again at each change";
  VclTest::AdvanceClock(1);
  EXPECT_EQ(told, std::vector<TVirtualNode*>{b});
  VclTest::AdvanceClock(500);
  EXPECT_EQ(told.size(), 1u) << "told once";
  // The node of the waiting change goes: the notice names no node.
  Tree->SetSelected(c, true);
  // Deselecting leaves a change waiting that names c, although c is no longer selected, so
  // deleting c can't rely on the selection to find the waiting notice.
  Tree->SetSelected(c, false);
  Tree->DeleteNode(c);
  VclTest::AdvanceClock(50);
  // Stops the test here if the notice is missing, since the next line indexes the second entry.
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[1], nullptr);
  // A cancelled change never comes; without a delay a change comes at once.
  Tree->SetSelected(a, true);
  Tree->CancelPendingChange();
  VclTest::AdvanceClock(100);
  EXPECT_EQ(told.size(), 2u);
  // With a delay of 0 the handler runs inside SetSelected, so the clock isn't moved before the
  // check.
  Tree->SetChangeDelay(0);
  Tree->SetSelected(b, true);
  EXPECT_EQ(told.size(), 3u);
  EXPECT_EQ(told.back(), b);
}

TEST_F(VirtualTreeTest, UpAndDownWalkTheShownNodes) {
  TVirtualNode* a = Add();
  TVirtualNode* a1 = Add(a);
  TVirtualNode* b = Add();
  // Without this a1 would not be shown and the keys would step straight from a to b.
  Tree->SetExpanded(a, true);
  Show();
  Tree->SetFocus();
  // The first Down finds no focus and takes the first node. At either end a further key leaves the
  // focus where it is.
  const struct {
    Word Key;
    TVirtualNode* Focus;
  } steps[] = {{VK_DOWN, a}, {VK_DOWN, a1}, {VK_DOWN, b}, {VK_DOWN, b}, {VK_UP, a1}, {VK_UP, a}, {VK_UP, a}};
  for (const auto& s : steps) {
    VclTest::Key(Tree, s.Key);
    EXPECT_EQ(Tree->FocusedNode(), s.Focus);
    EXPECT_TRUE(Tree->Selected(s.Focus));
    // The selection follows the focus instead of growing, so just the focused node is selected
    // after each key.
    EXPECT_EQ(Tree->SelectedCount(), 1u);
  }
}

TEST_F(VirtualTreeTest, ColumnsDivideTheRowAndTheHeaderTakesItsHeight) {
  TVirtualNode* a = Add();
  // Without bars the client area stays 200 pixels wide, which the rectangles below count on.
  Tree->SetScrollBars(ssNone);
  Show();
  EXPECT_EQ(Tree->GetDisplayRect(a, NoColumn), Rect(0, 0, 200, 18)) << "the default node height";
  Tree->Header()->SetVisible(true);
  Tree->Header()->Columns()->Add()->SetWidth(60);
  Tree->Header()->Columns()->Add()->SetWidth(90);
  EXPECT_EQ(Tree->Header()->Columns()->Items(1)->Left(), 60);
  EXPECT_EQ(Tree->Header()->Columns()->TotalWidth(), 150);
  // The column spans 60 to 60 + 90 = 150. The visible header is 17 pixels high, so the first row
  // runs from 17 to 17 + 18 = 35.
  EXPECT_EQ(Tree->GetDisplayRect(a, 1), Rect(60, 17, 150, 35));
  // The point's y counts from the top of the client area, header included: 20 falls into the first
  // row, 10 into the header.
  EXPECT_EQ(Tree->GetNodeAt(5, 20), a);
  EXPECT_EQ(Tree->GetNodeAt(5, 10), nullptr) << "the header";
  EXPECT_EQ(Tree->FocusedColumn(), 0);
  TVirtualNode* child = Add(a);
  Tree->SetExpanded(a, true);
  // The first cell indents the level, every cell keeps a text margin.
  EXPECT_EQ(Tree->GetDisplayRect(child, 0, true).Left, 18 + 4);
  // The indent of the level belongs to the first cell alone, so column 1 adds just the margin to
  // its left edge.
  EXPECT_EQ(Tree->GetDisplayRect(child, 1, true).Left, 60 + 4);
  // A negative width is raised to 0 rather than stored.
  Tree->Header()->Columns()->Items(0)->SetWidth(-3);
  EXPECT_EQ(Tree->Header()->Columns()->Items(0)->Width(), 0);
}

TEST_F(VirtualTreeTest, AHiddenColumnKeepsItsWidthButTakesNoRoom) {
  TVirtualNode* a = Add();
  Tree->SetScrollBars(ssNone);
  Show();
  TVirtualTreeColumns* columns = Tree->Header()->Columns();
  for (Integer w : {60, 90, 40}) columns->Add()->SetWidth(w);
  EXPECT_TRUE(columns->Items(1)->IsVisible()) << "columns show from the start";
  // Empty options take away coVisible. The set width of 90 is kept apart from the shown width of
  // 0, so showing the column again brings it back at its old size.
  columns->Items(1)->SetOptions({});
  EXPECT_EQ(columns->Items(1)->Width(), 90);
  EXPECT_EQ(columns->Items(1)->ShownWidth(), 0);
  EXPECT_EQ(columns->Items(2)->Left(), 60);
  // Only shown widths add up: 60 + 40 = 100, which is also the tree's horizontal range.
  EXPECT_EQ(columns->TotalWidth(), 100);
  EXPECT_EQ(Tree->RangeX(), 100);
  EXPECT_EQ(columns->ColumnFromPosition(59), 0);
  // A column covers its left edge but not its right one. Position 60 would have been the hidden
  // column's, and goes to the next shown one.
  EXPECT_EQ(columns->ColumnFromPosition(60), 2);
  EXPECT_EQ(columns->ColumnFromPosition(100), NoColumn);
  EXPECT_EQ(Tree->GetDisplayRect(a, 1).Width(), 0);
  EXPECT_EQ(Tree->GetDisplayRect(a, 2).Left, 60);
  columns->Items(1)->SetOptions({coVisible});
  EXPECT_EQ(columns->Items(2)->Left(), 150);
  EXPECT_EQ(columns->ColumnFromPosition(60), 1);
}

// Columns keep their index (their cells' data) and take their place in the
// header by position: moved, the others shift, and the row is laid out in
// the new order.
TEST_F(VirtualTreeTest, ColumnsAreLaidOutInTheirHeaderOrder) {
  TVirtualNode* a = Add();
  Tree->SetScrollBars(ssNone);
  Show();
  TVirtualTreeColumns* columns = Tree->Header()->Columns();
  for (Integer w : {60, 90, 40}) columns->Add()->SetWidth(w);
  EXPECT_EQ(columns->Items(2)->Position(), 2) << "added last";
  // Moving the last column to the front shifts the other two by one place. The order becomes 2, 0,
  // 1 with widths 40, 60 and 90, so the left edges are 0, 40 and 100.
  columns->Items(2)->SetPosition(0);
  const struct {
    Integer Column, Position, Left;
  } placed[] = {{2, 0, 0}, {0, 1, 40}, {1, 2, 100}};
  for (const auto& p : placed) {
    SCOPED_TRACE(p.Column);
    EXPECT_EQ(columns->Items(p.Column)->Position(), p.Position);
    EXPECT_EQ(columns->Items(p.Column)->Left(), p.Left);
    // Position maps a column to its place and AtPosition maps the place back; a move has to keep
    // the two in agreement.
    EXPECT_EQ(columns->AtPosition(p.Position), columns->Items(p.Column));
    EXPECT_EQ(Tree->GetDisplayRect(a, p.Column).Left, p.Left);
  }
  EXPECT_EQ(columns->ColumnFromPosition(39), 2);
  EXPECT_EQ(columns->ColumnFromPosition(40), 0);
  EXPECT_EQ(columns->ColumnFromPosition(100), 1);
  // The three widths add up to 190, so this is the first position past the last column.
  EXPECT_EQ(columns->ColumnFromPosition(190), NoColumn);
  // A hidden column keeps its place and takes no room.
  columns->Items(0)->SetOptions({});
  // Only column 2, 40 pixels wide, still takes room before column 1; the hidden column 0 between
  // them adds nothing.
  EXPECT_EQ(columns->Items(1)->Left(), 40);
  columns->Items(0)->SetOptions({coVisible});
  // Out of range goes to the nearest end.
  columns->Items(2)->SetPosition(99);
  // Position 99 is cut to the last place, 2. The order is 0, 1, 2 again, so column 1 starts after
  // the 60 pixels of column 0.
  EXPECT_EQ(columns->Items(2)->Position(), 2);
  EXPECT_EQ(columns->Items(0)->Position(), 0);
  EXPECT_EQ(columns->Items(1)->Left(), 60);

}

TEST_F(VirtualTreeTest, TheBarsShowWhenTheExtentsDoNotFit) {
  Show();
  for (Integer i = 0; i < 5; ++i) Add();
  EXPECT_FALSE(Tree->VertScrollBar()->Visible()) << "90 pixels fit into 100";
  EXPECT_FALSE(Tree->HorzScrollBar()->Visible());
  // The sixth node brings the height to 6 * 18 = 108, more than the 100 pixels there are.
  Add();
  EXPECT_TRUE(Tree->VertScrollBar()->Visible());
  EXPECT_EQ(Tree->VertScrollBar()->Range(), 108);
  // The vertical bar takes its width from the node area; the height stays 100 because no bar is
  // shown along the bottom yet.
  EXPECT_EQ(Tree->NodeArea(), Rect(0, 0, 200 - ThemedScrollBarSize, 100));
  // Columns wider than the rest of the row call for the other bar and the corner.
  Tree->Header()->Columns()->Add()->SetWidth(195);
  // 195 pixels would fit into 200, but not beside the vertical bar. One bar can call for the
  // other, so the layout can't decide on each of them alone.
  EXPECT_TRUE(Tree->HorzScrollBar()->Visible());
  EXPECT_TRUE(Tree->CornerPanel()->Visible());
  EXPECT_EQ(Tree->HorzScrollBar()->Range(), 195);
  // Scrolling: the offsets stay inside the ranges and move the bars.
  Tree->SetOffsetY(-1000);
  // Offsets are zero or negative. The lowest one puts the end of the 108 pixels at the bottom of
  // the area, which is now shortened by the horizontal bar.
  EXPECT_EQ(Tree->OffsetY(), -(108 - (100 - ThemedScrollBarSize)));
  EXPECT_EQ(Tree->VertScrollBar()->Position(), -Tree->OffsetY());
  // A positive offset would leave a gap above the first node, so it is cut to 0.
  Tree->SetOffsetY(5);
  EXPECT_EQ(Tree->OffsetY(), 0);
  Tree->SetOffsetX(-50);
  EXPECT_EQ(Tree->OffsetX(), -(195 - (200 - ThemedScrollBarSize)));
  // A user move of a bar scrolls the tree.
  Tree->Perform(WM_VSCROLL, SB_THUMBPOSITION, 10);
  // The bar counts upwards from 0 while the offset counts downwards, so position 10 becomes -10.
  EXPECT_EQ(Tree->OffsetY(), -10);
  // Fewer nodes take the offset back.
  Tree->Header()->Columns()->Clear();
  // With the column gone and five nodes left, 90 pixels fit into 100 again, so the offset of -10
  // has to return to 0 along with the bar.
  Tree->DeleteNode(Tree->GetLast());
  EXPECT_EQ(Tree->OffsetY(), 0);
  EXPECT_FALSE(Tree->VertScrollBar()->Visible());
}

TEST_F(VirtualTreeTest, ScrollIntoViewMovesTheLeastNeeded) {
  std::vector<TVirtualNode*> nodes;
  for (Integer i = 0; i < 20; ++i) nodes.push_back(Add());
  Show();
  // Read from the tree instead of assumed, since the area depends on which bars are shown.
  const Integer h = Tree->NodeArea().Height();
  EXPECT_TRUE(Tree->ScrollIntoView(nodes[10]));
  EXPECT_EQ(Tree->OffsetY(), h - 11 * 18) << "the bottom edge at the area's bottom";
  EXPECT_TRUE(Tree->ScrollIntoView(nodes[9]));
  EXPECT_EQ(Tree->OffsetY(), h - 11 * 18) << "already whole";
  EXPECT_TRUE(Tree->ScrollIntoView(nodes[1]));
  // Node 1 lies above the view, so its top edge at 18 is brought to the top of the area: the
  // nearest edge decides the direction.
  EXPECT_EQ(Tree->OffsetY(), -18);
  Tree->SetIsVisible(nodes[5], false);
  // A hidden node has no place to scroll to, and the result says so.
  EXPECT_FALSE(Tree->ScrollIntoView(nodes[5]));
}

TEST_F(VirtualTreeTest, ScrollIntoViewCentredPutsTheNodeMidAreaWithinTheRange) {
  std::vector<TVirtualNode*> nodes;
  for (Integer i = 0; i < 20; ++i) nodes.push_back(Add());
  Show();
  const Integer h = Tree->NodeArea().Height();
  EXPECT_TRUE(Tree->ScrollIntoView(nodes[10], true));
  // The node's middle is at 10 * 18 + 9 = 189. With an area 100 high the offset would be 50 - 189
  // = -139, well inside the range.
  EXPECT_EQ(Tree->OffsetY(), h / 2 - (10 * 18 + 9));
  EXPECT_TRUE(Tree->ScrollIntoView(nodes[0], true));
  EXPECT_EQ(Tree->OffsetY(), 0) << "no scrolling above the first node";
  // With an area 100 high, centring this node would need 50 - 351 = -301, but the 360 pixels of
  // nodes allow no less than -260.
  EXPECT_TRUE(Tree->ScrollIntoView(nodes[19], true));
  EXPECT_EQ(Tree->OffsetY(), h - 20 * 18) << "no scrolling past the last node";
}

// A record that counts how many of its kind are alive.
struct TCountedRecord : TVTNodeRecord {
  // Holds a reference to the test's counter, so the counter has to outlive each record made with
  // it.
  explicit TCountedRecord(Integer& Alive) : FAlive(Alive) { ++FAlive; }
  // The tree frees records through their base type, and the virtual destructor is what brings that
  // call here to lower the count.
  ~TCountedRecord() override { --FAlive; }
  Integer& FAlive;
};
// Never counted; it exists to be asked for under the wrong type.
struct TOtherRecord : TVTNodeRecord {};

TEST_F(VirtualTreeTest, NodeRecordsAreTypedAndFreedWithTheirNodes) {
  Integer alive = 0;
  TVirtualNode* parent = Add();
  TVirtualNode* child = Add(parent);
  TVirtualNode* other = Add();
  Tree->SetNodeRecord(parent, std::make_unique<TCountedRecord>(alive));
  Tree->SetNodeRecord(child, std::make_unique<TCountedRecord>(alive));
  Tree->SetNodeRecord(other, std::make_unique<TOtherRecord>());
  // The root refuses the record and it is destroyed at once, so the count rises to 3 and falls
  // back to 2.
  Tree->SetNodeRecord(Tree->RootNode(), std::make_unique<TCountedRecord>(alive));
  EXPECT_EQ(alive, 2) << "the invisible root takes no record";
  EXPECT_EQ(Tree->GetNodeRecord<TCountedRecord>(Tree->RootNode()), nullptr);
  EXPECT_NE(Tree->GetNodeRecord<TCountedRecord>(child), nullptr);
  // The lookup checks the record's real type and gives null on a mismatch, instead of a pointer to
  // the wrong kind.
  EXPECT_EQ(Tree->GetNodeRecord<TCountedRecord>(other), nullptr) << "a record of another type";
  EXPECT_NE(Tree->GetNodeRecord<TOtherRecord>(other), nullptr);
  Tree->SetNodeRecord(child, std::make_unique<TCountedRecord>(alive));
  EXPECT_EQ(alive, 2) << "a replaced record is freed";
  // Both counted records go with the branch. The node other keeps its own, which the counter
  // doesn't include.
  Tree->DeleteNode(parent);
  EXPECT_EQ(alive, 0) << "a node frees its record and its children's";
  Tree->SetNodeRecord(other, std::make_unique<TCountedRecord>(alive));
  // This also has to happen before the test ends: the counter is a local, while the tree lives on
  // until TearDown, and a record freed then would write to a counter that is gone.
  Tree->Clear();
  EXPECT_EQ(alive, 0);
}

TEST_F(VirtualTreeTest, PaintsTheTextsThroughTheCanvas) {
  TVirtualNode* a = Add();
  Add();
  Tree->SetScrollBars(ssNone);
  Show();
  Tree->SetSelected(a, true);
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(Tree, shot));
  // Inside the sunken border: the selected first row, the plain second row,
  // text pixels in both.
  EXPECT_EQ(shot.Canvas()->Pixel(2 + 150, 2 + 9), ColorToRGB(clHighlight));
  // The sample points lie at x 150, to the right of the short texts, and at the middle of each
  // row: 9 for the first, 18 + 9 = 27 for the second.
  EXPECT_EQ(shot.Canvas()->Pixel(2 + 150, 2 + 27), ColorToRGB(clWindow));
  // Tells whether a row has a pixel that differs from its background in the strip where its text
  // begins, which proves drawing without depending on the font.
  auto inked = [&](Integer Top, TColor Background) {
    for (Integer y = Top; y < Top + 18; ++y)
      for (Integer x = 4; x < 40; ++x)
        if (shot.Canvas()->Pixel(2 + x, 2 + y) != ColorToRGB(Background)) return true;
    return false;
  };
  EXPECT_TRUE(inked(0, clHighlight));
  EXPECT_TRUE(inked(18, clWindow));
  EXPECT_FALSE(inked(36, clWindow)) << "no third row";
}

TEST_F(VirtualTreeTest, ColumnsAlignTheirCaptionsAndTextsBetweenTheMargins) {
  Tree->Header()->SetVisible(true);
  // One column for each alignment, in this order; the checks below use the column's index to look
  // up what to expect.
  const TAlignment alignments[] = {taLeftJustify, taRightJustify, taCenter};
  for (TAlignment alignment : alignments) {
    TVirtualTreeColumn* column = Tree->Header()->Columns()->Add();
    column->SetWidth(64);
    column->SetText(u"Hdr");
    EXPECT_EQ(column->Alignment(), taLeftJustify) << "left-aligned unless set";
    column->SetAlignment(alignment);
  }
  TVirtualNode* plain = Add();
  TVirtualNode* withStatic = Add();
  TVirtualNode* tooWide = Add();
  Tree->SetShowStaticText(true);
  // Replaces the fixture's handler, since the texts have to be equal across columns to compare
  // their places. The tree asks twice for a cell, once for the normal and once for the static
  // text, and an empty static text adds nothing.
  Tree->OnGetText = [&](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex, TVSTTextType Type, WideString& Text) {
    if (Type == ttStatic)
      Text = Node == withStatic ? WideString(u" (2)") : WideString();
    else
      Text = Node == tooWide ? WideString(u"MMMMMMMMMMMMMMMM") : WideString(u"88");
  };
  Tree->SetScrollBars(ssNone);
  Show();
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(Tree, shot));
  // The first and last inked x between Left and Right on the rows Top to
  // Bottom, in the tree's client coordinates (the border is 2 pixels).
  auto ink = [&](Integer Left, Integer Right, Integer Top, Integer Bottom) {
    // The background is sampled from the area's upper left corner, so that corner has to be free
    // of text. This lets the same lambda serve both the header and the rows.
    const TColor background = shot.Canvas()->Pixel(2 + Left + 1, 2 + Top + 1);
    std::pair<Integer, Integer> span{-1, -1};
    // Columns of pixels are scanned from left to right, so the first hit fixes the left end and
    // the latest one the right end. Without any ink both stay at -1.
    for (Integer x = Left; x < Right; ++x)
      for (Integer y = Top; y < Bottom; ++y)
        if (shot.Canvas()->Pixel(2 + x, 2 + y) != background) {
          if (span.first < 0) span.first = x;
          span.second = x;
        }
    return span;
  };
  const Integer headerHeight = Tree->Header()->Height();
  for (Integer c = 0; c < 3; ++c) {
    SCOPED_TRACE("column " + std::to_string(c));
    const Integer left = Tree->Header()->Columns()->Items(c)->Left();
    const Integer right = left + 64;
    // The header: its caption between 4-pixel margins inside the divider at
    // the column's right edge and above the line along its bottom.
    const auto caption = ink(left + 1, right - 2, 1, headerHeight - 2);
    // Without ink the span is -1, and the left-aligned check would pass on it, as -1 - 4 is below
    // 2. Hence the stop before comparing.
    ASSERT_GE(caption.first, 0);
    const TRect plainCell = Tree->GetDisplayRect(plain, c);
    const auto text = ink(left + 1, right, plainCell.Top, plainCell.Bottom);
    const TRect staticCell = Tree->GetDisplayRect(withStatic, c);
    const auto block = ink(left + 1, right, staticCell.Top, staticCell.Bottom);
    const TRect wideCell = Tree->GetDisplayRect(tooWide, c);
    const auto wide = ink(left + 1, right, wideCell.Top, wideCell.Bottom);
    ASSERT_GE(text.first, 0);
    ASSERT_GE(block.first, 0);
    switch (alignments[c]) {
      case taLeftJustify:
        // The tolerance of 2 allows for the blank space a glyph may carry at its side.
        EXPECT_LE(caption.first - (left + 4), 2);
        EXPECT_LE(text.first - (left + 4), 2);
        EXPECT_EQ(block.first, text.first) << "the static text follows the text";
        break;
      case taRightJustify:
        // For the column from 64 to 128 the divider takes one pixel and the margin four, so the
        // caption's last inked pixel has to lie between 120 and 122.
        EXPECT_GE(caption.second, right - 1 - 4 - 3);
        EXPECT_LT(caption.second, right - 1 - 4);
        EXPECT_GE(text.second, right - 4 - 3);
        EXPECT_LT(text.second, right - 4);
        EXPECT_GE(block.second, right - 4 - 3) << "the text and its static text end at the margin";
        EXPECT_LT(block.second, right - 4);
        // The pair is aligned as one block: its end stays at the margin, so the text has to give
        // way by the width of the static text.
        EXPECT_LT(block.first, text.first - 8) << "the static text's width moves the text left";
        break;
      case taCenter: {
        // For the column from 128 to 192 the margins leave 132 to 188, with the middle at 160. The
        // caption's space ends one pixel earlier because of the divider.
        const Integer middle = (left + 4 + right - 4) / 2;
        EXPECT_LE(std::abs((text.first + text.second) / 2 - middle), 2);
        EXPECT_LE(std::abs((caption.first + caption.second) / 2 - (left + 4 + right - 5) / 2), 2);
        EXPECT_LE(std::abs((block.first + block.second) / 2 - middle), 2);
        break;
      }
    }
    // A text wider than its column starts at the left margin whatever the
    // alignment and is cut off at the column's edge.
    EXPECT_LE(std::abs(wide.first - (left + 4)), 2);
    // The cut has to hold in each column, or the long text would run into its neighbour's cell.
    EXPECT_LT(wide.second, right);
  }
}

TEST_F(VirtualTreeTest, TheSortColumnShowsItsDirectionWhenAsked) {
  Tree->Header()->SetVisible(true);
  for (Integer c = 0; c < 2; ++c) {
    TVirtualTreeColumn* column = Tree->Header()->Columns()->Add();
    column->SetWidth(80);
    column->SetText(u"Hdr");
  }
  Tree->Header()->SetSortColumn(1);
  Tree->SetScrollBars(ssNone);
  Show();
  const Integer height = Tree->Header()->Height();
  // The inked width of each pixel row of the header's rightmost 14 pixels
  // of column C (inside the divider), top to bottom; rows without ink left
  // out.
  auto glyphRows = [&](Integer C) {
    TBitmap shot;
    EXPECT_TRUE(VclTest::Grab(Tree, shot));
    // The right edge without the divider: for column 1, 80 + 80 - 1 = 159, so the strip covers x
    // 145 to 158. The left-aligned caption doesn't reach that far.
    const Integer right = Tree->Header()->Columns()->Items(C)->Left() + 80 - 1;
    const TColor face = shot.Canvas()->Pixel(2 + right - 2, 2 + 1);
    std::vector<Integer> widths;
    // The first pixel row and the line along the header's bottom are left out, so that only the
    // glyph can count as ink.
    for (Integer y = 1; y < height - 1; ++y) {
      Integer w = 0;
      for (Integer x = right - 14; x < right; ++x)
        if (shot.Canvas()->Pixel(2 + x, 2 + y) != face) ++w;
      if (w > 0) widths.push_back(w);
    }
    return widths;
  };
  EXPECT_TRUE(glyphRows(1).empty()) << "no glyph unless asked for";
  Tree->Header()->SetShowSortGlyphs(true);
  std::vector<Integer> up = glyphRows(1);
  ASSERT_GE(up.size(), 3u);
  // Row widths that grow downwards describe a triangle pointing up, whatever its exact size.
  EXPECT_LT(up.front(), up.back()) << "ascending: the apex at the top";
  EXPECT_TRUE(glyphRows(0).empty()) << "only the sort column has it";
  Tree->Header()->SetSortDirection(sdDescending);
  std::vector<Integer> down = glyphRows(1);
  ASSERT_GE(down.size(), 3u);
  EXPECT_GT(down.front(), down.back()) << "descending: the apex at the bottom";
  // The two glyphs are mirror images, so the widths of one read backwards are those of the other.
  EXPECT_EQ(down, std::vector<Integer>(up.rbegin(), up.rend()));
  // A right-aligned caption ends left of the glyph, not under it.
  Tree->Header()->Columns()->Items(1)->SetAlignment(taRightJustify);
  // Ink of the caption inside the strip would change the row widths, so equal widths show that the
  // caption stays clear of it.
  EXPECT_EQ(glyphRows(1), down);
}

// ---- sorting, collapsing, images and the painting events ----

TEST_F(VirtualTreeTest, SortOrdersChildrenStablyInBothDirections) {
  // Keys by node number; 2 and 4 compare equal and keep their order.
  std::map<Integer, Integer> key{{1, 30}, {2, 10}, {3, 20}, {4, 10}, {5, 5}};
  TVirtualNode* top = Add();
  for (Integer i = 0; i < 4; ++i) Add(top);
  // Compares by the key map and returns 0 for equal keys. The column is only passed through by the
  // tree, so the check makes sure the handler gets the one given to Sort.
  Tree->OnCompareNodes = [&](TBaseVirtualTree* Sender, TVirtualNode* A, TVirtualNode* B, TColumnIndex Column,
                             Integer& Result) {
    EXPECT_EQ(Column, 2);
    const Integer ka = key[*static_cast<Integer*>(Sender->GetNodeData(A))];
    const Integer kb = key[*static_cast<Integer*>(Sender->GetNodeData(B))];
    Result = ka < kb ? -1 : ka > kb ? 1 : 0;
  };
  auto ids = [&](TVirtualNode* Parent) {
    std::vector<Integer> v;
    for (Cardinal i = 0; i < Parent->ChildCount(); ++i) {
      v.push_back(*static_cast<Integer*>(Tree->GetNodeData(Parent->Child(i))));
      // Sorting has to renumber the children, or Index would still report their old places.
      EXPECT_EQ(Parent->Child(i)->Index(), i);
    }
    return v;
  };
  Tree->Sort(top, 2, sdAscending);
  EXPECT_EQ(ids(top), (std::vector<Integer>{5, 2, 4, 3}));
  Tree->Sort(top, 2, sdDescending);
  // Not the reverse of the ascending result, which would be 3, 4, 2, 5: the equal nodes 2 and 4
  // keep their order in both directions.
  EXPECT_EQ(ids(top), (std::vector<Integer>{3, 2, 4, 5}));
  // The whole tree: the top level and every child list.
  TVirtualNode* second = Add();
  // The new node is number 6, and its key of 1 puts it before node 1 with 30.
  key[6] = 1;
  Tree->SortTree(2, sdAscending);
  EXPECT_EQ(ids(Tree->RootNode()), (std::vector<Integer>{6, 1}));
  EXPECT_EQ(ids(top), (std::vector<Integer>{5, 2, 4, 3}));
  EXPECT_EQ(Tree->GetFirst(), second);
  // Without the event nothing moves.
  Tree->OnCompareNodes = nullptr;
  // The order stays ascending although descending was asked for.
  Tree->Sort(top, 2, sdDescending);
  EXPECT_EQ(ids(top), (std::vector<Integer>{5, 2, 4, 3}));
}

TEST_F(VirtualTreeTest, CollapsingTellsTheEventAfterTheChange) {
  TVirtualNode* top = Add();
  Add(top);
  std::vector<bool> seen;
  // Records the state as seen from inside the handler; a tree that fired before changing it would
  // store true.
  Tree->OnCollapsed = [&](TBaseVirtualTree* Sender, TVirtualNode* Node) {
    EXPECT_EQ(Node, top);
    seen.push_back(Sender->Expanded(Node));
  };
  Tree->SetExpanded(top, true);
  EXPECT_TRUE(seen.empty());
  Tree->SetExpanded(top, false);
  Tree->SetExpanded(top, false);
  EXPECT_EQ(seen, std::vector<bool>{false}) << "once, already collapsed";
}

TEST_F(VirtualTreeTest, ImagesComeFromTheEventAndMoveTheTextOn) {
  TVirtualNode* a = Add();
  TVirtualNode* child = Add(a);
  std::vector<TVTImageKind> asked;
  Tree->OnGetImageIndex = [&](TBaseVirtualTree*, TVirtualNode*, TVTImageKind Kind, TColumnIndex, bool&,
                              Integer& Index) {
    asked.push_back(Kind);
    Index = Kind == ikState ? 1 : 0;
  };
  EXPECT_EQ(Tree->GetImageIndex(a, ikState, 0), 1);
  EXPECT_EQ(Tree->GetImageIndex(a, ikNormal, 0), 0);
  // A null node gives -1, the value for no image, without asking: the event log below holds only
  // the two earlier calls.
  EXPECT_EQ(Tree->GetImageIndex(nullptr, ikNormal, 0), -1);
  EXPECT_EQ(asked, (std::vector<TVTImageKind>{ikState, ikNormal}));
  Tree->SetExpanded(a, true);
  const Integer plain = Tree->GetDisplayRect(child, NoColumn, true).Left;
  TImageList images(nullptr), states(nullptr);
  images.SetSize(20, 20);
  states.SetSize(12, 12);
  Tree->SetImages(&images);
  // An image moves the text by its width and a gap of 2: 20 + 2 = 22. The state image then adds 12
  // + 2, which makes 36.
  EXPECT_EQ(Tree->GetDisplayRect(child, NoColumn, true).Left, plain + 22);
  Tree->SetStateImages(&states);
  EXPECT_EQ(Tree->GetDisplayRect(child, NoColumn, true).Left, plain + 36);
  // The lists are locals and the tree outlives them, so they are detached here, which also has to
  // bring the old text position back.
  Tree->SetImages(nullptr);
  Tree->SetStateImages(nullptr);
  EXPECT_EQ(Tree->GetDisplayRect(child, NoColumn, true).Left, plain);
}

TEST_F(VirtualTreeTest, PaintingAsksTheBackgroundAndTheFontOfEachCell) {
  TVirtualNode* a = Add();
  TVirtualNode* b = Add();
  Tree->SetScrollBars(ssNone);
  std::vector<std::pair<TVirtualNode*, TRect>> backgrounds;
  Tree->OnBeforeCellPaint = [&](TBaseVirtualTree*, TCanvas* Canvas, TVirtualNode* Node, TColumnIndex Column,
                                TVTCellPaintMode Mode, const TRect& Cell, TRect&) {
    EXPECT_EQ(Column, NoColumn);
    EXPECT_EQ(Mode, cpmPaint);
    backgrounds.emplace_back(Node, Cell);
    Canvas->Brush()->SetColor(clRed);
    // Paints just the top 3 pixels of the cell, so the event's drawing can be told apart from the
    // rest of the row by where a pixel lies.
    Canvas->FillRect({Cell.Left, Cell.Top, Cell.Right, Cell.Top + 3});
  };
  std::vector<TVirtualNode*> fonts;
  Tree->OnPaintText = [&](TBaseVirtualTree*, TCanvas* Canvas, TVirtualNode* Node, TColumnIndex, TVSTTextType Type) {
    EXPECT_EQ(Type, ttNormal);
    fonts.push_back(Node);
    Canvas->Font()->SetColor(clLime);
  };
  Show();
  Tree->SetSelected(b, true);
  // Showing the form may already have painted, with b not yet selected. Clearing the records
  // leaves only what the grab below asks for.
  backgrounds.clear();
  fonts.clear();
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(Tree, shot));
  // The selected row is not asked for its background; both texts are.
  ASSERT_FALSE(backgrounds.empty());
  for (const auto& [node, cell] : backgrounds) {
    EXPECT_EQ(node, a);
    EXPECT_EQ(cell.Top, 0);
  }
  EXPECT_NE(std::find(fonts.begin(), fonts.end(), a), fonts.end());
  EXPECT_NE(std::find(fonts.begin(), fonts.end(), b), fonts.end());
  EXPECT_EQ(shot.Canvas()->Pixel(2 + 150, 2 + 1), ColorToRGB(clRed));
  // One pixel into the second row, where the red band would be if the selected row had been handed
  // to the background event.
  EXPECT_EQ(shot.Canvas()->Pixel(2 + 150, 2 + 19), ColorToRGB(clHighlight));
  bool lime = false;
  // Looks for a single lime pixel in the first row's text strip and stops at the first one found;
  // smoothed glyph edges may hold other shades.
  for (Integer y = 0; y < 18 && !lime; ++y)
    for (Integer x = 4; x < 40 && !lime; ++x) lime = shot.Canvas()->Pixel(2 + x, 2 + y) == ColorToRGB(clLime);
  EXPECT_TRUE(lime) << "the text in the event's colour";
}

// ---- editing ----

// A link that records what the tree asks of it.
class TRecordingLink : public IVTEditLink {
public:
  // Owned by the test, and kept outside the link so that its destruction can still be logged.
  std::vector<std::string>* Log;
  bool Prepare = true;
  // Set by PrepareEdit, which the tree calls first; ending and cancelling need it to call back.
  TBaseVirtualTree* Tree = nullptr;
  TRect Bounds;
  explicit TRecordingLink(std::vector<std::string>* L) : Log(L) {}
  ~TRecordingLink() override { Log->push_back("destroyed"); }
  bool BeginEdit() override {
    Log->push_back("begin");
    return true;
  }
  bool CancelEdit() override {
    Log->push_back("cancel");
    // The tree may be told again from inside.
    EXPECT_TRUE(Tree->CancelEditNode());
    return true;
  }
  // Calls back into the tree while it is ending the edit. The inner call has to return true
  // without coming here again, which a second "end" in the log would reveal.
  bool EndEdit() override {
    Log->push_back("end");
    EXPECT_TRUE(Tree->EndEditNode());
    return true;
  }
  bool PrepareEdit(TBaseVirtualTree* T, TVirtualNode*, TColumnIndex Column) override {
    Tree = T;
    Log->push_back("prepare " + std::to_string(Column));
    // Returning false refuses the edit before it begins, and the tree lets go of the link.
    return Prepare;
  }
  TRect GetBounds() override { return Bounds; }
  void ProcessMessage(TMessage&) override {}
  void SetBounds(TRect R) override {
    Bounds = R;
    Log->push_back("bounds");
  }
};

TEST_F(VirtualTreeTest, EditingRunsTheLinkProtocol) {
  TVirtualNode* a = Add();
  TVirtualNode* b = Add();
  Tree->Header()->Columns()->Add()->SetWidth(80);
  Tree->Header()->Columns()->Add()->SetWidth(80);
  Show();
  std::vector<std::string> log;
  bool allow = true;
  bool prepare = true;
  // Both flags are read by reference when the event fires, so the test switches the answers
  // without setting new handlers.
  Tree->OnEditing = [&](TBaseVirtualTree*, TVirtualNode*, TColumnIndex, bool& Allowed) { Allowed = allow; };
  Tree->OnCreateEditor = [&](TBaseVirtualTree*, TVirtualNode*, TColumnIndex, IVTEditLinkPtr& Link) {
    auto link = std::make_shared<TRecordingLink>(&log);
    link->Prepare = prepare;
    Link = link;
  };
  std::vector<std::string> events;
  Tree->OnEdited = [&](TBaseVirtualTree*, TVirtualNode*, TColumnIndex c) { events.push_back("edited " + std::to_string(c)); };
  Tree->OnEditCancelled = [&](TBaseVirtualTree*, TVirtualNode*, TColumnIndex c) {
    events.push_back("cancelled " + std::to_string(c));
  };

  EXPECT_FALSE(Tree->EditNode(a, 1)) << "not editable";
  Tree->SetEditable(true);
  EXPECT_FALSE(Tree->EditNode(a, 2)) << "no such column";
  EXPECT_FALSE(Tree->EditNode(a, NoColumn));
  allow = false;
  // The handler's veto comes before a link is created, so this attempt, like the ones above,
  // leaves no trace in the log.
  EXPECT_FALSE(Tree->EditNode(a, 1));
  allow = true;
  prepare = false;
  EXPECT_FALSE(Tree->EditNode(a, 1));
  EXPECT_FALSE(Tree->IsEditing());
  // Only the last attempt got as far as a link, which was prepared, refused and destroyed without
  // bounds or a begin.
  EXPECT_EQ(log, (std::vector<std::string>{"prepare 1", "destroyed"}));
  log.clear();

  prepare = true;
  ASSERT_TRUE(Tree->EditNode(b, 1));
  EXPECT_TRUE(Tree->IsEditing());
  EXPECT_EQ(Tree->EditedNode(), b);
  EXPECT_EQ(Tree->FocusedNode(), b);
  EXPECT_EQ(Tree->FocusedColumn(), 1);
  // The link is placed before it is begun, so an editor appears at its final position.
  EXPECT_EQ(log, (std::vector<std::string>{"prepare 1", "bounds", "begin"}));
  // Editing another cell ends this edit first.
  ASSERT_TRUE(Tree->EditNode(a, 0));
  // The old link is ended and destroyed before the new one is prepared, so two edits never
  // overlap.
  EXPECT_EQ(log, (std::vector<std::string>{"prepare 1", "bounds", "begin", "end", "destroyed", "prepare 0", "bounds",
                                           "begin"}));
  EXPECT_TRUE(Tree->CancelEditNode());
  EXPECT_FALSE(Tree->IsEditing());
  // With no edit running, both calls report false and fire no event, as the list below confirms.
  EXPECT_FALSE(Tree->EndEditNode());
  EXPECT_FALSE(Tree->CancelEditNode());
  EXPECT_EQ(events, (std::vector<std::string>{"edited 1", "cancelled 0"}));
  // Deleting the edited node cancels the edit.
  ASSERT_TRUE(Tree->EditNode(a, 0));
  // The edit has to end before the node is gone, because the cancel event still names the node and
  // column.
  Tree->DeleteNode(a);
  EXPECT_FALSE(Tree->IsEditing());
  EXPECT_EQ(events.back(), "cancelled 0");
}

TEST_F(VirtualTreeTest, TheOwnEditorRenamesWithReturnAndKeepsWithEscape) {
  TVirtualNode* a = Add();
  TVirtualNode* b = Add(a);
  Tree->SetExpanded(a, true);
  Tree->SetEditable(true);
  Show();
  ASSERT_TRUE(Tree->EditNode(b, NoColumn));
  // Fetched once and used again for the second edit below, so the tree has to keep the same
  // control and only hide it in between.
  TEdit* edit = Tree->DefaultEditor();
  EXPECT_TRUE(edit->Visible());
  EXPECT_EQ(edit->Text(), u"2:-1");
  // The editor covers the text part of the cell, without the indent, so it sits right over the
  // text it replaces.
  EXPECT_EQ(edit->BoundsRect(), Tree->GetDisplayRect(b, NoColumn, true));
  edit->SetText(u"Renamed");
  // Return ends the edit and hands the text to the fixture's handler, which stores it; that is why
  // the tree then reads back the new name.
  VclTest::Key(edit, VK_RETURN);
  EXPECT_FALSE(Tree->IsEditing());
  EXPECT_FALSE(edit->Visible());
  EXPECT_EQ(NewTexts, 1);
  EXPECT_EQ(Tree->Text(b, NoColumn), u"Renamed");

  ASSERT_TRUE(Tree->EditNode(b, NoColumn));
  EXPECT_EQ(edit->Text(), u"Renamed");
  edit->SetText(u"Dropped");
  VclTest::Key(edit, VK_ESCAPE);
  EXPECT_FALSE(Tree->IsEditing());
  EXPECT_EQ(Tree->Text(b, NoColumn), u"Renamed");

  // An unchanged text is not handed back.
  ASSERT_TRUE(Tree->EditNode(a, NoColumn));
  // Ending succeeds all the same, but the editor still holds the text it started with, so the
  // count stays at 1.
  EXPECT_TRUE(Tree->EndEditNode());
  EXPECT_EQ(NewTexts, 1);
}

}  // namespace
