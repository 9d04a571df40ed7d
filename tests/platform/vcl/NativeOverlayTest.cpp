// Drawing over native controls and graphic children on them: a control
// canvas bound to a native control draws after the platform's picture, a
// graphic child of a native control paints and takes the mouse over it, a
// colour taken from the parent reaches the native control, a combo box's
// edit text can be selected whole, a typed combo box sees the keys and the
// text set in code, an edit takes the clipboard commands, and a vertical
// track bar has its minimum at the top. A control whose window goes while
// the window still handles an event (the control moved to another parent
// by its own key handler) leaves the platform's code running unharmed.
#include <gtest/gtest.h>

#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/platform/vcl/VclFixture.h"

namespace {

// An edit that marks its top-left corner after its native picture.
class TMarkedEdit : public TEdit {
public:
  using TEdit::TEdit;

protected:
  void WndProc(TMessage& Message) override {
    TEdit::WndProc(Message);
    if (Message.Msg != WM_PAINT) return;
    TControlCanvas canvas;
    canvas.SetControl(this);
    canvas.Brush()->SetColor(clRed);
    canvas.FillRect(TRect{0, 0, 6, 6});
  }
};

// A graphic control of one colour.
class TSwatch : public TGraphicControl {
public:
  using TGraphicControl::TGraphicControl;

protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(clLime);
    Canvas()->FillRect(TRect{0, 0, Width(), Height()});
  }
};

TColor PixelOf(TControl* C, Integer X, Integer Y) {
  TBitmap b;
  EXPECT_TRUE(VclTest::Grab(C, b));
  return b.Canvas()->Pixel(X, Y);
}

class NativeOverlayTest : public VclTest_ {};

TEST_F(NativeOverlayTest, AControlCanvasDrawsOverANativeControlWhileItPaints) {
  auto* e = new TMarkedEdit(Form.get());
  e->SetParent(Form.get());
  e->SetBounds(10, 10, 120, 24);
  e->SetBorderStyle(bsNone);
  e->SetColor(clWhite);
  ShowForm();
  EXPECT_EQ(PixelOf(e, 2, 2), clRed);
  EXPECT_EQ(PixelOf(e, 60, 2), clWhite);
  // Outside painting the canvas draws nothing (and fails nothing).
  TControlCanvas canvas;
  canvas.SetControl(e);
  canvas.FillRect(TRect{0, 0, 100, 20});
  EXPECT_EQ(PixelOf(e, 60, 2), clWhite);
}

TEST_F(NativeOverlayTest, AGraphicChildOfANativeControlPaintsAndTakesTheMouse) {
  auto* e = new TEdit(Form.get());
  e->SetParent(Form.get());
  e->SetBounds(10, 10, 120, 24);
  e->SetBorderStyle(bsNone);
  auto* swatch = new TSwatch(e);
  swatch->SetParent(e);
  swatch->SetBounds(100, 0, 20, 24);
  ShowForm();
  EXPECT_EQ(PixelOf(e, 110, 10), clLime);
  EXPECT_NE(PixelOf(e, 50, 10), clLime);

  Integer swatchClicks = 0, editPresses = 0;
  swatch->OnClick = [&](TObject*) { ++swatchClicks; };
  e->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, Integer, Integer) { ++editPresses; };
  VclTest::Click(swatch, 5, 5);
  EXPECT_EQ(swatchClicks, 1);
  EXPECT_EQ(editPresses, 0);
  VclTest::Click(e, 20, 5);
  EXPECT_EQ(swatchClicks, 1);
  EXPECT_EQ(editPresses, 1);
  // Hidden, the child neither paints nor takes the mouse.
  swatch->SetVisible(false);
  EXPECT_NE(PixelOf(e, 110, 10), clLime);
  VclTest::Click(e, 110, 5);
  EXPECT_EQ(swatchClicks, 1);
  EXPECT_EQ(editPresses, 2);
}

TEST_F(NativeOverlayTest, AColourTakenFromTheParentReachesANativeControl) {
  auto* panel = new TPanel(Form.get());
  panel->SetParent(Form.get());
  panel->SetBounds(0, 0, 200, 100);
  panel->SetColor(clYellow);
  auto* e = new TEdit(Form.get());
  e->SetParent(panel);
  e->SetBounds(10, 10, 120, 24);
  e->SetBorderStyle(bsNone);
  e->SetParentColor(true);
  ShowForm();
  EXPECT_EQ(PixelOf(e, 100, 12), clYellow);
  panel->SetColor(clAqua);
  EXPECT_EQ(e->Color(), clAqua);
  EXPECT_EQ(PixelOf(e, 100, 12), clAqua);
}

TEST_F(NativeOverlayTest, SelectAllSelectsTheWholeTextOfATypedComboBox) {
  auto* c = new TComboBox(Form.get());
  c->SetParent(Form.get());
  c->SetBounds(10, 10, 150, 24);
  ShowForm();
  c->SetText(u"some text");
  c->SetFocus();
  c->SelectAll();
  VclTest::TypeText(c, u"x");
  EXPECT_EQ(c->Text(), u"x");
  // Without an edit part nothing happens.
  c->SetStyle(csDropDownList);
  c->SelectAll();
}

class TCountingCombo : public TComboBox {
public:
  using TComboBox::TComboBox;
  Integer TextChanges = 0;

protected:
  void TextChanged() override {
    TComboBox::TextChanged();
    ++TextChanges;
  }
};

TEST_F(NativeOverlayTest, ATypedComboBoxSeesItsKeysAndTheTextSetInCode) {
  auto* c = new TCountingCombo(Form.get());
  c->SetParent(Form.get());
  c->SetBounds(10, 10, 150, 24);
  ShowForm();
  c->SetFocus();
  WideString pressed;
  Integer downs = 0;
  c->OnKeyPress = [&](TObject*, WideChar& Key) {
    pressed += Key;
    if (Key == u'b') Key = u'B';
  };
  c->OnKeyDown = [&](TObject*, Word&, TShiftState) { ++downs; };
  VclTest::TypeText(c, u"ab");
  EXPECT_EQ(pressed, u"ab");
  EXPECT_GE(downs, 2);
  // A character changed by the handler is the one typed.
  EXPECT_EQ(c->Text(), u"aB");
  c->SetText(u"set");
  EXPECT_EQ(c->TextChanges, 1);
}

TEST_F(NativeOverlayTest, AnEditTakesTheClipboardCommands) {
  auto* e = new TEdit(Form.get());
  e->SetParent(Form.get());
  e->SetBounds(10, 10, 150, 24);
  ShowForm();
  e->SetText(u"abc");
  e->SelectAll();
  e->Perform(WM_CUT, 0, 0);
  EXPECT_EQ(e->Text(), u"");
  e->Perform(WM_PASTE, 0, 0);
  e->Perform(WM_PASTE, 0, 0);
  EXPECT_EQ(e->Text(), u"abcabc");
  e->SetSelStart(0);
  e->SetSelLength(1);
  e->Perform(WM_CLEAR, 0, 0);
  EXPECT_EQ(e->Text(), u"bcabc");
  e->SetSelStart(0);
  e->SetSelLength(2);
  e->Perform(WM_COPY, 0, 0);
  e->SetSelStart(5);
  e->Perform(WM_PASTE, 0, 0);
  EXPECT_EQ(e->Text(), u"bcabcbc");
  // Read-only, only the copy works.
  e->SetReadOnly(true);
  e->SelectAll();
  e->Perform(WM_CUT, 0, 0);
  e->Perform(WM_PASTE, 0, 0);
  e->Perform(WM_CLEAR, 0, 0);
  EXPECT_EQ(e->Text(), u"bcabcbc");
}

TEST_F(NativeOverlayTest, AVerticalTrackBarHasItsMinimumAtTheTop) {
  auto* t = new TTrackBar(Form.get());
  t->SetParent(Form.get());
  t->SetOrientation(trVertical);
  t->SetBounds(10, 10, 45, 200);
  t->SetMin(0);
  t->SetMax(10);
  ShowForm();
  auto shot = [&](Integer Position, TBitmap& B) {
    t->SetPosition(Position);
    ASSERT_TRUE(VclTest::Grab(t, B));
  };
  TBitmap atTop, atMiddle;
  shot(0, atTop);
  const TRect top = t->ThumbRect();
  shot(5, atMiddle);
  EXPECT_LT(top.Top, 30);
  t->SetPosition(10);
  EXPECT_GT(t->ThumbRect().Bottom, 170);
  // The thumb is painted where the bar says it is: moving it to the middle
  // changes the picture inside the top rectangle and leaves its mirror at
  // the bottom as it was.
  auto differs = [&](const TRect& R) {
    Integer n = 0;
    for (Integer y = R.Top; y < R.Bottom; ++y)
      for (Integer x = R.Left; x < R.Right; ++x) n += atTop.Canvas()->Pixel(x, y) != atMiddle.Canvas()->Pixel(x, y);
    return n;
  };
  EXPECT_GT(differs(top), 10);
  EXPECT_EQ(differs(TRect{top.Left, 200 - top.Bottom, top.Right, 200 - top.Top}), 0);
}

TEST_F(NativeOverlayTest, AnEditMovedToAnotherParentInItsOwnKeyHandlerGetsItsNewWindow) {
  auto* left = new TPanel(Form.get());
  left->SetParent(Form.get());
  left->SetBounds(0, 0, 150, 100);
  auto* right = new TPanel(Form.get());
  right->SetParent(Form.get());
  right->SetBounds(150, 0, 150, 100);
  auto* e = new TEdit(Form.get());
  e->SetParent(left);
  e->SetBounds(10, 10, 120, 24);
  Integer moves = 0;
  e->OnKeyDown = [&](TObject*, Word& Key, TShiftState) {
    if (Key != VK_RETURN) return;
    Key = 0;
    ++moves;
    e->SetParent(e->Parent() == left ? right : left);
    e->SetFocus();
  };
  ShowForm();
  e->SetFocus();
  const HWND first = e->Handle();
  VclTest::Key(e, VK_RETURN);
  EXPECT_EQ(moves, 1);
  EXPECT_EQ(e->Parent(), right);
  const HWND second = e->Handle();
  EXPECT_NE(second, first);
  EXPECT_EQ(FindControl(first), nullptr);
  EXPECT_EQ(FindControl(second), e);
  // The new window takes the keys, also once the old one is gone.
  VclTest::TypeText(e, u"ab");
  EXPECT_EQ(e->Text(), u"ab");
  VclTest::RunPostedMessages();
  VclTest::Key(e, VK_RETURN);
  EXPECT_EQ(moves, 2);
  EXPECT_EQ(e->Parent(), left);
  EXPECT_EQ(e->Text(), u"ab");
  VclTest::RunPostedMessages();
  // Focused anew, the edit selects its text.
  EXPECT_EQ(e->Text(), u"ab");
  EXPECT_EQ(e->SelLength(), 2);
  e->SetSelStart(2);
  VclTest::TypeText(e, u"c");
  EXPECT_EQ(e->Text(), u"abc");
}

}  // namespace
