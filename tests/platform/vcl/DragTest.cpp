/*
 * Exercises drag and drop, mouse capture and mouse events with simulated input on two panels side
 * by side. The fixture's handlers write short words into one log as the events arrive, and note
 * the positions of the last drag over and of the drop; the tests compare these with what they
 * expect. Whether the target accepts a drag is read from a flag that a test sets before it moves
 * the mouse. Tests that need other behaviour replace or remove handlers before sending input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VclFixture.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

namespace {

class DragTest : public VclTest_ {
protected:
  void SetUp() override {
    VclTest_::SetUp();
    Source = new TPanel(Form.get());
    Source->SetParent(Form.get());
    Source->SetBounds(10, 10, 100, 100);
    Target = new TPanel(Form.get());
    Target->SetParent(Form.get());
    Target->SetBounds(200, 10, 100, 100);
    Source->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, Integer, Integer) {
      Log.push_back("down");
      // False means the drag does not begin at once but waits until the mouse has moved 5 pixels.
      // Going from (50, 50) to (53, 52) is only 3 and 2, so that press remains a click.
      Source->BeginDrag(false, 5);
    };
    Source->OnClick = [this](TObject*) { Log.push_back("click"); };
    Source->OnStartDrag = [this](TObject*, TDragObject*&) { Log.push_back("start"); };
    // T is null when no control took the drop, so a refusing target and a release over a panel
    // without drag handlers both log "end nowhere".
    Source->OnEndDrag = [this](TObject*, TObject* T, Integer, Integer) {
      Log.push_back(T == Target ? "end on target" : T == nullptr ? "end nowhere" : "end elsewhere");
    };
    Target->OnDragOver = [this](TObject*, TObject* S, Integer X, Integer Y, TDragState State, bool& Accept) {
      if (S != Source) Log.push_back("over from a stranger");
      if (State == dsDragEnter) Log.push_back("enter");
      if (State == dsDragLeave) Log.push_back("leave");
      // Noted on entering and leaving as well, so a test must check LastOver before the mouse
      // moves on to another control.
      LastOver = {X, Y};
      Accept = Accepting;
    };
    Target->OnDragDrop = [this](TObject*, TObject* S, Integer X, Integer Y) {
      Log.push_back(S == Source ? "drop" : "drop from a stranger");
      Drop = {X, Y};
    };
    ShowForm();
  }
  TPanel* Source = nullptr;
  TPanel* Target = nullptr;
  std::vector<std::string> Log;
  bool Accepting = true;
  TPoint LastOver, Drop;
};

TEST_F(DragTest, ADragPastTheThresholdDropsOnTheTargetThatAccepts) {
  VclTest::Drag(Source, {50, 50}, Target, {30, 40});
  // The least a finished drag logs is down, start, enter, drop and end. The ASSERT also protects
  // the indexing below, which a shorter log would overrun.
  ASSERT_GE(Log.size(), 5u);
  EXPECT_EQ(Log.front(), "down");
  EXPECT_EQ(Log[1], "start");
  EXPECT_EQ(Log[2], "enter");
  EXPECT_EQ(Log[Log.size() - 2], "drop");
  EXPECT_EQ(Log.back(), "end on target");
  EXPECT_EQ(std::count(Log.begin(), Log.end(), "click"), 0);
  EXPECT_EQ(Drop, Point(30, 40));
  EXPECT_FALSE(Source->Dragging());
}

TEST_F(DragTest, ARefusingTargetGetsNoDrop) {
  Accepting = false;
  VclTest::Drag(Source, {50, 50}, Target, {30, 40});
  EXPECT_EQ(std::count(Log.begin(), Log.end(), "drop"), 0);
  EXPECT_EQ(Log.back(), "end nowhere");
}

TEST_F(DragTest, BelowTheThresholdItIsAClick) {
  VclTest::MouseMove(Source, 50, 50);
  VclTest::MouseDown(Source, 50, 50);
  VclTest::MouseMove(Source, 53, 52);
  VclTest::MouseUp(Source, 53, 52);
  EXPECT_EQ(Log, (std::vector<std::string>{"down", "click"}));
}

TEST_F(DragTest, AutomaticDragModeStartsWithoutAMouseDown) {
  // With the handler gone nothing calls BeginDrag, so a drag can only come from the automatic
  // mode.
  Source->OnMouseDown = nullptr;
  Source->SetDragMode(dmAutomatic);
  VclTest::Drag(Source, {50, 50}, Target, {10, 10});
  EXPECT_EQ(Log.front(), "start");
  EXPECT_EQ(Log.back(), "end on target");
  Log.clear();
  VclTest::Click(Source, 20, 20);
  EXPECT_EQ(Log, (std::vector<std::string>{"click"}));
}

TEST_F(DragTest, LeavingTheTargetTellsIt) {
  auto* other = new TPanel(Form.get());
  other->SetParent(Form.get());
  other->SetBounds(10, 150, 100, 100);
  VclTest::MouseMove(Source, 50, 50);
  VclTest::MouseDown(Source, 50, 50);
  // This one move goes past the threshold, so it starts the drag and enters the target; the next
  // gives a position inside it.
  VclTest::MouseMove(Target, 10, 10);
  VclTest::MouseMove(Target, 20, 10);
  EXPECT_EQ(LastOver, Point(20, 10));
  VclTest::MouseMove(other, 10, 10);
  VclTest::MouseUp(other, 10, 10);
  EXPECT_NE(std::find(Log.begin(), Log.end(), "leave"), Log.end());
  EXPECT_EQ(Log.back(), "end nowhere");
}

TEST_F(DragTest, MouseEventsGoToTheCapturingControlUntilRelease) {
  std::vector<TPoint> moves;
  Source->OnMouseDown = nullptr;
  Source->OnMouseMove = [&](TObject*, TShiftState, Integer X, Integer Y) { moves.push_back({X, Y}); };
  int targetMoves = 0;
  Target->OnMouseMove = [&](TObject*, TShiftState, Integer, Integer) { ++targetMoves; };
  VclTest::MouseMove(Source, 5, 5);
  VclTest::MouseDown(Source, 5, 5);
  EXPECT_TRUE(Source->MouseCapture());
  VclTest::MouseMove(Target, 1, 1);  // over the target, still the source's
  VclTest::MouseUp(Target, 1, 1);
  EXPECT_FALSE(Source->MouseCapture());
  EXPECT_EQ(targetMoves, 0);
  ASSERT_GE(moves.size(), 2u);
  // Both panels lie on the form, at 200 and 10 across and both at 10 down: 200 + 1 - 10 = 191 and
  // 10 + 1 - 10 = 1.
  EXPECT_EQ(moves.back(), Point(191, 1));  // target (1, 1) in the source's coordinates
}

TEST_F(DragTest, GraphicControlsGetTheirOwnMouseEventsAndEnterLeave) {
  auto* label = new TLabel(Form.get());
  label->SetParent(Source);
  // Keeps the size set below instead of fitting the label to its caption. The label then covers
  // (25, 25) of the panel but not (5, 5), the two points clicked.
  label->SetAutoSize(false);
  label->SetBounds(20, 20, 40, 20);
  std::vector<std::string> seen;
  label->OnClick = [&](TObject*) { seen.push_back("label click"); };
  label->OnMouseEnter = [&](TObject*) { seen.push_back("enter"); };
  label->OnMouseLeave = [&](TObject*) { seen.push_back("leave"); };
  Source->OnMouseDown = nullptr;
  Source->OnClick = [&](TObject*) { seen.push_back("panel click"); };
  // The input goes to the panel because a label has no window of its own; the panel passes it on,
  // and its own OnClick stays silent for this click.
  VclTest::Click(Source, 25, 25);
  VclTest::Click(Source, 5, 5);
  EXPECT_EQ(seen, (std::vector<std::string>{"enter", "label click", "leave", "panel click"}));
}

}  // namespace
