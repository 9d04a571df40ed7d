/*
 * Checks a paint box on a shown form by painting into its buffer, grabbing the control into an
 * ordinary bitmap and reading pixels back. Handlers and overrides leave what they saw in
 * variables, which the test compares after the grab or the simulated input. A small descendant
 * counts its paints and records the pointer coming and going, so overrides and events can be
 * checked side by side. Each test places its boxes and shows the form before it grabs anything or
 * sends input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gr32/PaintBox32.h"
#include "Gr32Fixture.h"

namespace {

// A paint box that draws a frame of its own in DoPaintBuffer.
class TFramedBox : public TPaintBox32 {
  VX_CLASS(TFramedBox, TPaintBox32)
  using TPaintBox32::TPaintBox32;
  Integer Paints = 0;
  std::vector<std::string> Crossings;

protected:
  void MouseEnter() override {
    Crossings.push_back("enter");
    TPaintBox32::MouseEnter();
  }
  void MouseLeave() override {
    Crossings.push_back("leave");
    TPaintBox32::MouseLeave();
  }
  // The frame goes on after the inherited painting, which could otherwise cover it.
  void DoPaintBuffer() override {
    ++Paints;
    TPaintBox32::DoPaintBuffer();
    Buffer()->FrameRectS(Buffer()->BoundsRect(), clRed32);
  }
};

class PaintBox32Test : public Gr32Test_ {
protected:
  // A box of 20 by 20 pixels at (Left, 0) of the form.
  template <class T>
  T* Put(Integer Left) {
    // The form is passed as the owner, so the tests keep a plain pointer and do not delete the
    // box.
    auto* box = new T(Form.get());
    box->SetParent(Form.get());
    box->SetBounds(Left, 0, 20, 20);
    return box;
  }
};

TEST_F(PaintBox32Test, TheBufferIsTheClientAreasPicture) {
  auto* box = new TPaintBox32(Form.get());
  box->SetParent(Form.get());
  box->SetBounds(10, 10, 60, 40);
  box->SetColor(clYellow);
  TSize seen;
  box->OnPaintBuffer = [&](TObject* Sender) {
    EXPECT_EQ(Sender, box);
    TBitmap32* b = box->Buffer();
    seen = {b->Width(), b->Height()};
    EXPECT_EQ(b->Pixel(0, 0), Color32(clYellow));  // cleared in the colour first
    // This covers (6, 6) and stops short of (30, 30), so the grab shows one blue pixel and one
    // still in the box's colour.
    b->FillRectS({5, 5, 15, 10}, clBlue32);
  };
  ShowForm();
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(box, shot));
  EXPECT_EQ(seen.cx, 60);
  EXPECT_EQ(seen.cy, 40);
  EXPECT_EQ(shot.Canvas()->Pixel(6, 6), RGB(0, 0, 255));
  EXPECT_EQ(shot.Canvas()->Pixel(30, 30), clYellow);
  // The buffer follows a new size.
  box->SetBounds(10, 10, 80, 30);
  // Checked before the next grab: the buffer must have its new width as soon as the bounds change.
  EXPECT_EQ(box->Buffer()->Width(), 80);
  ASSERT_TRUE(VclTest::Grab(box, shot));
  EXPECT_EQ(seen.cx, 80);
  EXPECT_EQ(seen.cy, 30);
  EXPECT_EQ(shot.Width(), 80);
}

TEST_F(PaintBox32Test, DescendantsPaintTheBufferAndOptionsAskForKeysAndFocus) {
  auto* box = Put<TFramedBox>(0);
  auto* other = Put<TPaintBox32>(30);
  ShowForm();
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(box, shot));
  EXPECT_GT(box->Paints, 0);
  EXPECT_EQ(shot.Canvas()->Pixel(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(shot.Canvas()->Pixel(19, 19), RGB(255, 0, 0));
  EXPECT_EQ(box->Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTARROWS, 0);
  box->SetOptions({pboWantArrowKeys});
  EXPECT_EQ(box->Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTARROWS, DLGC_WANTARROWS);
  // With pboWantArrowKeys the arrow keys reach the control.
  Word last = 0;
  box->OnKeyDown = [&](TObject*, Word& Key, TShiftState) { last = Key; };
  box->SetFocus();
  VclTest::Key(box, VK_DOWN);
  EXPECT_EQ(last, VK_DOWN);
  // Letters reach it too, as keys and characters.
  WideChar typed = 0;
  box->OnKeyPress = [&](TObject*, WideChar& Key) { typed = Key; };
  VclTest::TypeText(box, u"a");
  EXPECT_EQ(typed, u'a');
  EXPECT_TRUE(box->Focused());
  // A press focuses the control only with pboAutoFocus.
  VclTest::Click(other, 5, 5);
  // The focus is still where SetFocus put it, so the click on the other box took nothing.
  EXPECT_TRUE(box->Focused());
  other->SetOptions({pboAutoFocus});
  VclTest::Click(other, 5, 5);
  EXPECT_TRUE(other->Focused());
}

TEST_F(PaintBox32Test, ThePointersComingAndGoingReachDescendantsAndEvents) {
  auto* box = Put<TFramedBox>(0);
  auto* other = Put<TPaintBox32>(30);
  std::vector<std::string> events;
  box->OnMouseEnter = [&](TObject*) { events.push_back("enter"); };
  box->OnMouseLeave = [&](TObject*) { events.push_back("leave"); };
  ShowForm();
  VclTest::MouseMove(box, 5, 5);
  // A second move inside the same box must not add another enter; the leave comes with the move
  // onto the other box.
  VclTest::MouseMove(box, 8, 8);
  VclTest::MouseMove(other, 5, 5);
  const std::vector<std::string> expected{"enter", "leave"};
  EXPECT_EQ(box->Crossings, expected);
  EXPECT_EQ(events, expected);
}

}  // namespace
