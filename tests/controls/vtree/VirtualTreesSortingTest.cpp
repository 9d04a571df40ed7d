// Sorting by a header column, header clicks, full expansion, the image and
// static-text queries and the cell hook before painting.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "controls/vtree/VirtualTrees.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/controls/ThemeFixture.h"

namespace {

// Each node's data: a key and the number it was made with.
struct TKeyed {
  Integer Key;
  Integer Made;
};

class VirtualTreeSortingTest : public ThemeTest {
protected:
  void SetUp() override {
    ThemeTest::SetUp();
    Form = std::make_unique<TForm>(nullptr, 0);
    Form->SetBounds(100, 100, 400, 300);
    Tree = new TVirtualStringTree(Form.get());
    Tree->SetParent(Form.get());
    Tree->SetBounds(10, 10, 304, 204);
    Tree->SetNodeDataSize(sizeof(TKeyed));
    Tree->OnCompareNodes = [](TBaseVirtualTree* Sender, TVirtualNode* A, TVirtualNode* B, TColumnIndex Column,
                              Integer& Result) {
      const TKeyed& a = *static_cast<TKeyed*>(Sender->GetNodeData(A));
      const TKeyed& b = *static_cast<TKeyed*>(Sender->GetNodeData(B));
      // Column 0 by the key, column 1 by the key's last digit; others equal.
      if (Column == 0) Result = a.Key < b.Key ? -1 : a.Key > b.Key ? 1 : 0;
      if (Column == 1) Result = a.Key % 10 - b.Key % 10;
    };
  }
  void TearDown() override {
    Form.reset();
    ThemeTest::TearDown();
  }
  TVirtualNode* Add(TVirtualNode* Parent, Integer Key) {
    TVirtualNode* n = Tree->AddChild(Parent);
    *static_cast<TKeyed*>(Tree->GetNodeData(n)) = {Key, ++Made};
    return n;
  }
  std::vector<Integer> Keys(TVirtualNode* Parent) const {
    std::vector<Integer> keys;
    if (Parent == nullptr) Parent = Tree->RootNode();
    for (Cardinal i = 0; i < Parent->ChildCount(); ++i) {
      EXPECT_EQ(Parent->Child(i)->Index(), i);
      keys.push_back(static_cast<TKeyed*>(Tree->GetNodeData(Parent->Child(i)))->Key);
    }
    return keys;
  }
  std::vector<Integer> Made_(TVirtualNode* Parent) const {
    std::vector<Integer> made;
    for (Cardinal i = 0; i < Parent->ChildCount(); ++i)
      made.push_back(static_cast<TKeyed*>(Tree->GetNodeData(Parent->Child(i)))->Made);
    return made;
  }

  std::unique_ptr<TForm> Form;
  TVirtualStringTree* Tree = nullptr;
  Integer Made = 0;
};

// A caller's own order of a level is taken when it names each child of
// that level once, and refused whole otherwise.
TEST_F(VirtualTreeSortingTest, ReorderChildrenTakesAPermutationOfTheLevelOnly) {
  TVirtualNode* a = Add(nullptr, 1);
  TVirtualNode* b = Add(nullptr, 2);
  TVirtualNode* c = Add(nullptr, 3);
  TVirtualNode* inner = Add(a, 4);
  EXPECT_TRUE(Tree->ReorderChildren(nullptr, {c, a, b}));
  EXPECT_EQ(Keys(nullptr), (std::vector<Integer>{3, 1, 2}));
  EXPECT_EQ(Keys(a), (std::vector<Integer>{4})) << "a node keeps its children";
  const std::vector<std::vector<TVirtualNode*>> refused = {{c, a}, {c, a, b, b}, {c, a, a}, {c, a, inner}, {c, a, nullptr}};
  for (const auto& order : refused) {
    EXPECT_FALSE(Tree->ReorderChildren(nullptr, order));
    EXPECT_EQ(Keys(nullptr), (std::vector<Integer>{3, 1, 2}));
  }
  EXPECT_TRUE(Tree->ReorderChildren(a, {inner}));
  EXPECT_FALSE(Tree->ReorderChildren(a, {b}));
  EXPECT_EQ(Tree->GetFirst(), c);
  EXPECT_EQ(Tree->GetNext(c), a);
}

TEST_F(VirtualTreeSortingTest, SortTreeOrdersEveryLevelAndKeepsEqualsInOrder) {
  TVirtualNode* a = Add(nullptr, 30);
  Add(nullptr, 10);
  TVirtualNode* c = Add(nullptr, 20);
  for (Integer k : {5, 3, 4}) Add(a, k);
  for (Integer k : {21, 11, 31, 12}) Add(c, k);
  Tree->SortTree(0, sdAscending);
  EXPECT_EQ(Keys(nullptr), (std::vector<Integer>{10, 20, 30}));
  EXPECT_EQ(Keys(a), (std::vector<Integer>{3, 4, 5}));
  EXPECT_EQ(Keys(c), (std::vector<Integer>{11, 12, 21, 31}));
  Tree->SortTree(0, sdDescending);
  EXPECT_EQ(Keys(nullptr), (std::vector<Integer>{30, 20, 10}));
  EXPECT_EQ(Keys(c), (std::vector<Integer>{31, 21, 12, 11}));
  // By the last digit: 21, 11 and 31 are equal and keep the order they had.
  Tree->SortTree(1, sdAscending);
  EXPECT_EQ(Keys(c), (std::vector<Integer>{31, 21, 11, 12}));
  // A column the handler does not know leaves everything where it is.
  const std::vector<Integer> before = Keys(c);
  Tree->SortTree(5, sdDescending);
  EXPECT_EQ(Keys(c), before);
  // Sort orders one level only.
  Tree->Sort(nullptr, 0, sdAscending);
  EXPECT_EQ(Keys(nullptr), (std::vector<Integer>{10, 20, 30}));
  EXPECT_EQ(Keys(c), before);
  Tree->OnCompareNodes = nullptr;
  Tree->SortTree(0, sdDescending);
  EXPECT_EQ(Keys(nullptr), (std::vector<Integer>{10, 20, 30})) << "no handler, no sorting";
}

TEST_F(VirtualTreeSortingTest, RandomSortsMatchAStableSortOfTheModel) {
  std::mt19937 random(4242);
  for (int round = 0; round < 40; ++round) {
    Tree->Clear();
    const int count = static_cast<int>(random() % 30);
    std::vector<TKeyed> model;
    for (int i = 0; i < count; ++i) {
      const Integer key = static_cast<Integer>(random() % 50);
      Add(nullptr, key);
      model.push_back({key, Made});
    }
    const TColumnIndex column = static_cast<TColumnIndex>(random() % 2);
    const TSortDirection direction = random() % 2 == 0 ? sdAscending : sdDescending;
    Tree->SortTree(column, direction);
    auto before = [&](const TKeyed& A, const TKeyed& B) {
      const Integer a = column == 0 ? A.Key : A.Key % 10, b = column == 0 ? B.Key : B.Key % 10;
      return direction == sdAscending ? a < b : b < a;
    };
    std::stable_sort(model.begin(), model.end(), before);
    std::vector<Integer> expected;
    for (const TKeyed& k : model) expected.push_back(k.Made);
    EXPECT_EQ(Made_(Tree->RootNode()), expected) << "round " << round;
  }
}

TEST_F(VirtualTreeSortingTest, FullExpandOpensEveryLevelAndAsksForLazyChildren) {
  TVirtualNode* a = Add(nullptr, 1);
  TVirtualNode* b = Add(a, 2);
  Add(b, 3);
  TVirtualNode* lazy = Add(nullptr, 4);
  TVirtualNode* leaf = Add(nullptr, 5);
  Tree->SetHasChildren(lazy, true);
  Integer asked = 0;
  Tree->OnInitChildren = [&](TBaseVirtualTree*, TVirtualNode* Node) {
    ++asked;
    // The first lazy child is lazy itself; its own child is a leaf.
    TVirtualNode* child = Add(Node, 40);
    if (static_cast<TKeyed*>(Tree->GetNodeData(Node))->Key == 4) Tree->SetHasChildren(child, true);
  };
  Tree->FullExpand(a);
  EXPECT_TRUE(Tree->Expanded(a));
  EXPECT_TRUE(Tree->Expanded(b));
  EXPECT_FALSE(Tree->Expanded(lazy));
  EXPECT_EQ(asked, 0);
  Tree->FullExpand();
  EXPECT_TRUE(Tree->Expanded(lazy));
  EXPECT_FALSE(Tree->Expanded(leaf)) << "a node without children stays as it is";
  // The lazy child made on the way was asked for too, and its own child.
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(Tree->VisibleCount(), 7u);
}

TEST_F(VirtualTreeSortingTest, HeaderClicksReportTheColumnAndTheButton) {
  Tree->SetScrollBars(ssNone);
  Tree->Header()->SetVisible(true);
  for (Integer w : {100, 80, 60}) Tree->Header()->Columns()->Add()->SetWidth(w);
  Add(nullptr, 1);
  Form->Show();
  VclTest::RunPostedMessages();
  std::vector<std::string> hits;
  Tree->OnHeaderClick = [&](TVTHeader* Sender, const TVTHeaderHitInfo& Hit) {
    EXPECT_EQ(Sender->Treeview(), Tree);
    hits.push_back(std::to_string(Hit.Column) + (Hit.Button == mbLeft ? " left" : " right"));
  };
  Integer changes = 0;
  Tree->OnChange = [&](TBaseVirtualTree*, TVirtualNode*) { ++changes; };
  const TRect client = Tree->ClientRect();
  VclTest::MouseDown(Tree, client.Left + 50, client.Top + 5);
  VclTest::MouseUp(Tree, client.Left + 50, client.Top + 5);
  VclTest::MouseDown(Tree, client.Left + 150, client.Top + 5, mbRight);
  VclTest::MouseUp(Tree, client.Left + 150, client.Top + 5, mbRight);
  VclTest::MouseDown(Tree, client.Left + 270, client.Top + 5);
  VclTest::MouseUp(Tree, client.Left + 270, client.Top + 5);
  EXPECT_EQ(hits, (std::vector<std::string>{"0 left", "1 right", "-1 left"}));
  EXPECT_EQ(changes, 0) << "a header click selects no node";
  // Below the header the click is the row's.
  VclTest::MouseDown(Tree, client.Left + 50, client.Top + 17 + 5);
  EXPECT_EQ(hits.size(), 3u);
  EXPECT_EQ(Tree->SelectedCount(), 1u);

  Tree->Header()->SetSortColumn(2);
  Tree->Header()->SetSortDirection(sdDescending);
  EXPECT_EQ(Tree->Header()->SortColumn(), 2);
  EXPECT_EQ(Tree->Header()->SortDirection(), sdDescending);
  Tree->Header()->SetSortColumn(-7);
  EXPECT_EQ(Tree->Header()->SortColumn(), NoColumn);
}

TEST_F(VirtualTreeSortingTest, TheHeaderResizesAndMovesColumnsWhereAllowed) {
  Tree->SetScrollBars(ssNone);
  Tree->Header()->SetVisible(true);
  for (Integer w : {100, 80, 60}) Tree->Header()->Columns()->Add()->SetWidth(w);
  Add(nullptr, 1);
  Form->Show();
  VclTest::RunPostedMessages();
  std::vector<Integer> clicks;
  Tree->OnHeaderClick = [&](TVTHeader*, const TVTHeaderHitInfo& Hit) { clicks.push_back(Hit.Column); };
  TVirtualTreeColumns* columns = Tree->Header()->Columns();
  const TRect client = Tree->ClientRect();
  const Integer y = client.Top + 5;
  // A press, moves and the release, in client x.
  auto gesture = [&](std::vector<Integer> Xs) {
    VclTest::MouseDown(Tree, client.Left + Xs.front(), y);
    for (size_t i = 1; i + 1 < Xs.size(); ++i) VclTest::MouseMove(Tree, client.Left + Xs[i], y, TShiftState{ssLeft});
    VclTest::MouseUp(Tree, client.Left + Xs.back(), y);
  };
  auto widths = [&] {
    std::vector<Integer> w;
    for (Integer c = 0; c < columns->Count(); ++c) w.push_back(columns->Items(c)->Width());
    return w;
  };
  auto positions = [&] {
    std::vector<Integer> p;
    for (Integer c = 0; c < columns->Count(); ++c) p.push_back(columns->Items(c)->Position());
    return p;
  };
  // Not allowed: a pull at the divider or on a caption is a click as the
  // button goes down, and nothing moves.
  gesture({98, 120, 130});
  gesture({30, 150, 200});
  EXPECT_EQ(widths(), (std::vector<Integer>{100, 80, 60}));
  EXPECT_EQ(positions(), (std::vector<Integer>{0, 1, 2}));
  EXPECT_EQ(clicks, (std::vector<Integer>{0, 0}));
  clicks.clear();

  Tree->Header()->SetAllowResize(true);
  // The divider follows the pointer while the button is down.
  VclTest::MouseDown(Tree, client.Left + 98, y);
  VclTest::MouseMove(Tree, client.Left + 120, y, TShiftState{ssLeft});
  EXPECT_EQ(columns->Items(0)->Width(), 122);
  VclTest::MouseUp(Tree, client.Left + 130, y);
  EXPECT_EQ(widths(), (std::vector<Integer>{132, 80, 60}));
  // Column 1's divider is now at 212; pulled far left the width stops at 0.
  columns->Items(1)->SetMinWidth(10);
  gesture({210, 0, 0});
  EXPECT_EQ(columns->Items(1)->Width(), 10);
  columns->Items(1)->SetWidth(80);
  EXPECT_TRUE(clicks.empty()) << "a resize is no click";
  gesture({30, 30});
  EXPECT_EQ(clicks, (std::vector<Integer>{0})) << "a caption still clicks as the button goes down";
  clicks.clear();

  Tree->Header()->SetAllowDrag(true);
  // A press without a pull clicks as the button comes up.
  VclTest::MouseDown(Tree, client.Left + 30, y);
  EXPECT_TRUE(clicks.empty());
  VclTest::MouseMove(Tree, client.Left + 33, y, TShiftState{ssLeft});
  VclTest::MouseUp(Tree, client.Left + 33, y);
  EXPECT_EQ(clicks, (std::vector<Integer>{0}));
  EXPECT_EQ(positions(), (std::vector<Integer>{0, 1, 2}));
  clicks.clear();
  // Column 0 let go over column 1 (132 to 212) takes its place.
  gesture({30, 100, 200});
  EXPECT_EQ(positions(), (std::vector<Integer>{1, 0, 2}));
  // Column 2 (212 to 272) let go left of everything goes first; column 1
  // (now 60 to 140) let go beside the columns goes last.
  gesture({230, 100, -5});
  EXPECT_EQ(positions(), (std::vector<Integer>{2, 1, 0}));
  gesture({100, 200, 290});
  EXPECT_EQ(positions(), (std::vector<Integer>{1, 2, 0}));
  EXPECT_TRUE(clicks.empty()) << "a move is no click";
  EXPECT_EQ(widths(), (std::vector<Integer>{132, 80, 60}));
  // The cells follow the header order.
  EXPECT_EQ(Tree->GetDisplayRect(Tree->GetFirst(), 2).Left, client.Left);
  EXPECT_EQ(Tree->GetDisplayRect(Tree->GetFirst(), 0).Left, client.Left + 60);
  // The dividers still resize while dragging is allowed: column 2's, first
  // now, at 60.
  gesture({58, 64, 70});
  EXPECT_EQ(widths(), (std::vector<Integer>{132, 80, 72}));
  EXPECT_TRUE(clicks.empty());
  // Columns rebuilt during a pull (by a handler, say): the pull ends without
  // touching the new ones.
  for (const Integer x : {70, 244}) {
    VclTest::MouseDown(Tree, client.Left + x, y);
    columns->Clear();
    columns->Add()->SetWidth(50);
    VclTest::MouseMove(Tree, client.Left + x + 30, y, TShiftState{ssLeft});
    VclTest::MouseUp(Tree, client.Left + x + 30, y);
    EXPECT_EQ(widths(), (std::vector<Integer>{50}));
    EXPECT_EQ(positions(), (std::vector<Integer>{0}));
    columns->Clear();
    for (Integer w : {72, 132, 80}) columns->Add()->SetWidth(w);
  }
}

TEST_F(VirtualTreeSortingTest, ImagesStaticTextsAndTheCellHookPaint) {
  TVirtualNode* a = Add(nullptr, 1);
  Add(nullptr, 2);
  EXPECT_EQ(Tree->GetImageIndex(a, ikNormal, 0), -1) << "no handler";
  Tree->OnGetImageIndex = [](TBaseVirtualTree* Sender, TVirtualNode* Node, TVTImageKind Kind, TColumnIndex Column,
                             bool&, Integer& Index) {
    EXPECT_EQ(Index, -1);
    const Integer key = static_cast<TKeyed*>(Sender->GetNodeData(Node))->Key;
    if (Column == 0) Index = key * 10 + (Kind == ikSelected ? 1 : 0);
  };
  EXPECT_EQ(Tree->GetImageIndex(a, ikNormal, 0), 10);
  EXPECT_EQ(Tree->GetImageIndex(a, ikSelected, 0), 11);
  EXPECT_EQ(Tree->GetImageIndex(a, ikNormal, 1), -1);
  EXPECT_EQ(Tree->GetImageIndex(Tree->RootNode(), ikNormal, 0), -1);

  std::vector<std::string> asked;
  Tree->OnGetText = [&](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex, TVSTTextType Type,
                        WideString& Text) {
    const Integer key = static_cast<TKeyed*>(Sender->GetNodeData(Node))->Key;
    asked.push_back(std::to_string(key) + (Type == ttStatic ? " static" : " normal"));
    Text = Type == ttStatic ? WideString(u" (3)") : WideString(u"Name");
  };
  EXPECT_EQ(UTF8Encode(Tree->StaticText(a, 0)), " (3)");
  EXPECT_EQ(UTF8Encode(Tree->Text(a, 0)), "Name");
  EXPECT_EQ(asked, (std::vector<std::string>{"1 static", "1 normal"}));

  // The static text shows only when asked for.
  EXPECT_FALSE(Tree->ShowStaticText());
  Tree->SetShowStaticText(true);
  // The hook paints the first row's cell; the selection goes over it.
  Tree->SetScrollBars(ssNone);
  std::vector<Integer> painted;
  Tree->OnBeforeCellPaint = [&](TBaseVirtualTree* Sender, TCanvas* Canvas, TVirtualNode* Node, TColumnIndex Column,
                                TVTCellPaintMode Mode, const TRect& Cell, TRect&) {
    EXPECT_EQ(Mode, cpmPaint);
    EXPECT_EQ(Column, NoColumn);
    painted.push_back(static_cast<TKeyed*>(Sender->GetNodeData(Node))->Key);
    if (Node->Index() == 0) {
      Canvas->Brush()->SetColor(clRed);
      Canvas->FillRect(Cell);
    }
  };
  Form->Show();
  VclTest::RunPostedMessages();
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(Tree, shot));
  EXPECT_EQ(shot.Canvas()->Pixel(2 + 280, 2 + 9), ColorToRGB(clRed));
  EXPECT_EQ(shot.Canvas()->Pixel(2 + 280, 2 + 27), ColorToRGB(clWindow));
  EXPECT_NE(std::find(painted.begin(), painted.end(), 2), painted.end());
  // Static text is drawn after the normal text: ink beyond the word "Name".
  shot.Canvas()->SetFont(Tree->Font());
  const Integer nameWidth = shot.Canvas()->TextWidth(u"Name");
  bool inked = false;
  for (Integer x = 4 + nameWidth + 2; x < 4 + nameWidth + 30 && !inked; ++x)
    for (Integer y = 18; y < 36; ++y)
      if (shot.Canvas()->Pixel(2 + x, 2 + y) != ColorToRGB(clWindow)) inked = true;
  EXPECT_TRUE(inked);
  Tree->SetSelected(a, true);
  ASSERT_TRUE(VclTest::Grab(Tree, shot));
  EXPECT_EQ(shot.Canvas()->Pixel(2 + 280, 2 + 9), ColorToRGB(clHighlight));
}

}  // namespace
