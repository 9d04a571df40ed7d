/*
 * Drives the controls on a real form and checks state, events and painted pixels. A test usually
 * puts controls on the fixture's form, hooks their events to local counters or logs, calls
 * ShowForm, and then sends input through the VclTest helpers or grabs the picture into a bitmap.
 * Expected positions depend on two coordinate systems: a grabbed picture starts at the window's
 * corner, whereas client coordinates start inside the two-pixel sunken band, where a control has
 * one. Several tests also make a control build a new window and check what survives.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VclFixture.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/CheckLst.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Mask.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WinApi.h"

namespace {

class ControlsTest : public VclTest_ {
protected:
  // The form becomes both owner and parent, so a test need not delete the control. The parent is
  // set before the bounds. T_ has its underscore because T is already the control's type.
  template <class T>
  T* Put(Integer L, Integer T_, Integer W, Integer H) {
    auto* c = new T(Form.get());
    c->SetParent(Form.get());
    c->SetBounds(L, T_, W, H);
    return c;
  }
};

// Setting a new value in code raises the count to 1, repeating it adds nothing, and the real click
// makes it 2 while unchecking the box. The grey state is tried only after AllowGrayed is on.
TEST_F(ControlsTest, CheckingABoxInCodeFiresOnClickAsAClickDoes) {
  auto* box = Put<TCheckBox>(10, 10, 120, 20);
  box->SetCaption(u"Remember");
  int clicks = 0;
  box->OnClick = [&](TObject*) { ++clicks; };
  box->SetChecked(true);
  EXPECT_EQ(clicks, 1);
  box->SetChecked(true);  // no change, no click
  EXPECT_EQ(clicks, 1);
  ShowForm();
  VclTest::Click(box, 5, 8);
  EXPECT_EQ(clicks, 2);
  EXPECT_FALSE(box->Checked());
  box->SetAllowGrayed(true);
  box->SetState(cbGrayed);
  EXPECT_EQ(box->State(), cbGrayed);
}

TEST_F(ControlsTest, CheckingARadioButtonUnchecksItsSiblings) {
  auto* a = Put<TRadioButton>(10, 10, 100, 20);
  auto* b = Put<TRadioButton>(10, 40, 100, 20);
  std::vector<std::string> log;
  a->OnClick = [&](TObject*) { log.push_back("a"); };
  b->OnClick = [&](TObject*) { log.push_back("b"); };
  a->SetChecked(true);
  ShowForm();
  VclTest::Click(b, 5, 8);
  EXPECT_TRUE(b->Checked());
  EXPECT_FALSE(a->Checked());
  VclTest::Click(b, 5, 8);  // clicking the checked one changes nothing
  EXPECT_TRUE(b->Checked());
  // The log shows that a does not fire when b's click unchecks it, and that the second click on b
  // adds no entry.
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
  auto* group = Put<TRadioGroup>(150, 10, 120, 100);
  group->Items()->Add(u"One");
  group->Items()->Add(u"Two");
  int groupClicks = 0;
  group->OnClick = [&](TObject*) { ++groupClicks; };
  // The group joined a form that was already visible, so posted messages are run before its
  // buttons are clicked.
  VclTest::RunPostedMessages();
  VclTest::Click(group->Buttons(1), 5, 8);
  EXPECT_EQ(group->ItemIndex(), 1);
  EXPECT_EQ(groupClicks, 1);
  group->SetItemIndex(0);
  EXPECT_TRUE(group->Buttons(0)->Checked());
  EXPECT_FALSE(group->Buttons(1)->Checked());
}

TEST_F(ControlsTest, EditsKeepTextSelectionAndTheirFormattingRectangle) {
  auto* e = Put<TEdit>(10, 10, 150, 22);
  int changes = 0;
  e->OnChange = [&](TObject*) { ++changes; };
  e->SetText(u"hello");
  EXPECT_EQ(changes, 1);
  ShowForm();
  EXPECT_EQ(e->Text(), u"hello");
  // 150 - 2 * 2 = 146.
  EXPECT_EQ(e->ClientWidth(), 146);  // a two-pixel sunken band each side
  e->SetSelStart(1);
  e->SetSelLength(3);
  EXPECT_EQ(e->SelText(), u"ell");
  // Positions count from 0: start 1 and length 3 pick "ell" out of "hello", and replacing just
  // that part gives "hippo".
  e->SetSelText(u"ipp");
  EXPECT_EQ(e->Text(), u"hippo");
  // A caret put past the end goes to the end; before the start, to the start.
  e->SetSelStart(2);
  // The caret is at 2 before this call, so a control that ignored the value 9 would fail with 2
  // instead of passing with 5, the length of "hippo".
  e->SetSelStart(9);
  EXPECT_EQ(e->SelStart(), 5);
  e->SetSelStart(-3);
  EXPECT_EQ(e->SelStart(), 0);
  // Text set while the edit is between windows drops the old selection.
  auto* panel = Put<TPanel>(200, 10, 100, 50);
  e->SetSelStart(1);
  e->SetSelLength(3);
  // The selection of three characters is made under the old parent, and the shorter text arrives
  // before posted messages run. Restoring the old selection would not fit "ab"; the caret must
  // stand at its end, 2.
  e->SetParent(panel);
  e->SetText(u"ab");
  VclTest::RunPostedMessages();
  EXPECT_EQ(e->Text(), u"ab");
  EXPECT_EQ(e->SelLength(), 0);
  EXPECT_EQ(e->SelStart(), 2);
  e->SetParent(Form.get());
  VclTest::RunPostedMessages();
  e->SetText(u"hippo");
  // The rectangle travels as a pointer in the message's last argument, so it has to stay alive
  // during the call. The height 18 is the edit's 22 less its band above and below.
  TRect fr{0, 0, 100, 18};
  e->Perform(EM_SETRECT, 0, reinterpret_cast<NativeInt>(&fr));
  TRect back;
  e->Perform(EM_GETRECT, 0, reinterpret_cast<NativeInt>(&back));
  EXPECT_EQ(back, fr);
  // Hiding the caret is counted: two hides need two shows, and a third show has nothing left to
  // undo and returns false.
  EXPECT_TRUE(HideCaret(e->Handle()));
  EXPECT_TRUE(HideCaret(e->Handle()));
  EXPECT_TRUE(ShowCaret(e->Handle()));
  EXPECT_TRUE(ShowCaret(e->Handle()));
  EXPECT_FALSE(ShowCaret(e->Handle()));
  e->SetReadOnly(true);
  VclTest::TypeText(e, u"x");
  EXPECT_EQ(e->Text(), u"hippo");
  e->SetReadOnly(false);
  e->SetMaxLength(6);
  // Selecting the text first lets the typing replace it; otherwise "hippo" would already use five
  // of the six places.
  e->SelectAll();
  VclTest::TypeText(e, u"abcdefgh");
  EXPECT_EQ(e->Text(), u"abcdef");
  auto* mask = Put<TMaskEdit>(10, 40, 150, 22);
  mask->SetEditMask("00/00;1;_");
  VclTest::RunPostedMessages();
  // The letter fits no digit place and is dropped, the slash is stepped over, and the 5 finds no
  // place left.
  VclTest::TypeText(mask, u"1a2345");
  EXPECT_EQ(mask->EditText(), u"12/34");
}

TEST_F(ControlsTest, MemosScrollByLinesAndReportTheirNativeBar) {
  auto* m = Put<TMemo>(10, 10, 150, 60);
  m->SetScrollBars(ssVertical);
  for (int i = 0; i < 40; ++i) m->Lines()->Add(u"line " + WideString(1, static_cast<char16_t>(u'A' + i % 26)));
  ShowForm();
  EXPECT_EQ(m->Lines()->Count(), 40);
  EXPECT_EQ(m->FirstVisibleLine(), 0);
  m->Perform(EM_LINESCROLL, 0, 5);
  EXPECT_EQ(m->Perform(EM_GETFIRSTVISIBLELINE, 0, 0), 5);
  TScrollBarInfo info;
  ASSERT_TRUE(GetScrollBarInfo(m->Handle(), OBJID_VSCROLL, info));
  // Entry 0 of rgstate describes the bar as a whole. The query also succeeds for the horizontal
  // bar, which this memo lacks, so it is this bit and not the return value that tells the two
  // apart.
  EXPECT_FALSE(info.rgstate[0] & STATE_SYSTEM_INVISIBLE);
  const TPoint origin = m->ClientToScreen({0, 0});
  EXPECT_GT(info.rcScrollBar.Left, origin.X + 50);
  EXPECT_EQ(info.rcScrollBar.Top, origin.Y);
  TScrollInfo si;
  si.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(m->Handle(), SB_VERT, si));
  EXPECT_EQ(si.nPos, 5);
  EXPECT_GT(si.nMax, 30);
  ASSERT_TRUE(GetScrollBarInfo(m->Handle(), OBJID_HSCROLL, info));
  EXPECT_TRUE(info.rgstate[0] & STATE_SYSTEM_INVISIBLE);
}

TEST_F(ControlsTest, ListBoxesSelectScrollAndDrawTheirItems) {
  auto* lb = Put<TListBox>(10, 10, 120, 80);
  for (int i = 0; i < 30; ++i) lb->Items()->Add(u"item " + WideString(1, static_cast<char16_t>(u'a' + i % 26)));
  lb->SetItemHeight(16);
  int clicks = 0;
  lb->OnClick = [&](TObject*) { ++clicks; };
  ShowForm();
  lb->SetItemIndex(3);
  EXPECT_EQ(lb->ItemIndex(), 3);
  EXPECT_EQ(clicks, 0);  // set in code: no click
  const TRect r = lb->ItemRect(1);
  EXPECT_EQ(r.Height(), 16);
  // The row's own top plus 3 keeps the click inside item 1, whose height is 16.
  VclTest::Click(lb, 5, r.Top + 3);
  EXPECT_EQ(lb->ItemIndex(), 1);
  EXPECT_EQ(clicks, 1);
  lb->SetTopIndex(10);
  EXPECT_EQ(lb->TopIndex(), 10);
  // With item 10 at the top, a point two pixels down belongs to item 10 and not to item 0.
  EXPECT_EQ(lb->ItemAtPos({5, 2}, true), 10);
  TScrollInfo si;
  ASSERT_TRUE(GetScrollInfo(lb->Handle(), SB_VERT, si));
  EXPECT_EQ(si.nPos, 10);
  // Owner drawing goes through OnDrawItem with the item's rectangle.
  std::vector<Integer> drawn;
  // The style is changed while the form is showing, so the list has to make a new window; the
  // selection checked further down must come through that.
  lb->SetStyle(lbOwnerDrawFixed);
  lb->OnDrawItem = [&](TWinControl*, Integer Index, TRect Rect, TOwnerDrawState) {
    drawn.push_back(Index);
    lb->Canvas()->Brush()->SetColor(clRed);
    lb->Canvas()->FillRect(Rect);
  };
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(lb, shot));
  EXPECT_FALSE(drawn.empty());
  EXPECT_EQ(shot.Canvas()->Pixel(20, 8), clRed);
  EXPECT_EQ(lb->ItemIndex(), 1);  // kept across the new window
  auto* checks = Put<TCheckListBox>(150, 10, 120, 80);
  checks->Items()->Add(u"b");
  checks->Items()->Add(u"a");
  checks->SetChecked(1, true);
  // The check belongs to the item and not to the row: "a" was checked at 1 and sits at 2 once "c"
  // goes in front, while the new row 0 starts unchecked.
  checks->Items()->Insert(0, u"c");
  EXPECT_TRUE(checks->Checked(2));
  EXPECT_FALSE(checks->Checked(0));
  // An owner-drawn check list keeps its boxes: the owner gets the row right
  // of the box, and a click on the box still toggles it.
  checks->SetItemHeight(18);
  checks->SetStyle(lbOwnerDrawFixed);
  std::vector<TRect> rects;
  checks->OnDrawItem = [&](TWinControl*, Integer, TRect Rect, TOwnerDrawState) {
    rects.push_back(Rect);
    checks->Canvas()->Brush()->SetColor(clRed);
    checks->Canvas()->FillRect(Rect);
  };
  int toggles = 0;
  checks->OnClickCheck = [&](TObject*) { ++toggles; };
  VclTest::RunPostedMessages();
  ASSERT_TRUE(VclTest::Grab(checks, shot));
  ASSERT_FALSE(rects.empty());
  const TRect row0 = checks->ItemRect(0);
  EXPECT_GT(rects.front().Left, row0.Left + 8);
  // Two pixels from the row's left edge lies the box, which the owner's red fill must not reach.
  // Row 0 is 18 high, so 9 is its middle.
  EXPECT_NE(shot.Canvas()->Pixel(row0.Left + 2, row0.Top + 9), clRed);
  EXPECT_EQ(shot.Canvas()->Pixel(rects.front().Left + 4, row0.Top + 9), clRed);
  // The click goes halfway between the row's left edge and the start of the owner's rectangle,
  // which is where the box is.
  VclTest::Click(checks, (row0.Left + rects.front().Left) / 2, row0.Top + 9);
  EXPECT_EQ(toggles, 1);
  EXPECT_TRUE(checks->Checked(0));
  EXPECT_TRUE(checks->Checked(2)) << "the checks survive the new window";
}

TEST_F(ControlsTest, ComboBoxesPickItemsAndKeepTheirText) {
  auto* cb = Put<TComboBox>(10, 10, 120, 22);
  cb->SetStyle(csDropDownList);
  cb->Items()->Add(u"red");
  cb->Items()->Add(u"green");
  cb->SetItemIndex(1);
  ShowForm();
  EXPECT_EQ(cb->ItemIndex(), 1);
  EXPECT_EQ(cb->Text(), u"green");
  // The list has two items, so 7 is out of range and clears the selection instead of keeping the
  // old one.
  cb->SetItemIndex(7);
  EXPECT_EQ(cb->ItemIndex(), -1);
  auto* edit = Put<TComboBox>(10, 40, 120, 22);
  edit->Items()->Add(u"alpha");
  int changes = 0;
  edit->OnChange = [&](TObject*) { ++changes; };
  VclTest::RunPostedMessages();
  // The two typed characters count as two changes. The count is read before SetText, so this test
  // does not settle whether setting text in code fires OnChange.
  VclTest::TypeText(edit, u"be");
  EXPECT_EQ(edit->Text(), u"be");
  EXPECT_EQ(changes, 2);
  // Text equal to an item's selects that item.
  edit->SetText(u"alpha");
  EXPECT_EQ(edit->ItemIndex(), 0);
}

TEST_F(ControlsTest, OwnerDrawnCombosDrawTheirListItemsWhenDroppedDown) {
  auto* cb = Put<TComboBox>(10, 10, 120, 22);
  cb->SetStyle(csOwnerDrawFixed);
  cb->SetItemHeight(18);
  cb->Items()->Add(u"one");
  cb->Items()->Add(u"two");
  std::vector<Integer> drawn;
  cb->OnDrawItem = [&](TWinControl*, Integer Index, TRect Rect, TOwnerDrawState) {
    drawn.push_back(Index);
    EXPECT_EQ(Rect.Height(), 18);
    cb->Canvas()->Brush()->SetColor(clAqua);
    cb->Canvas()->FillRect(Rect);
  };
  std::vector<std::string> log;
  cb->OnDropDown = [&](TObject*) { log.push_back("drop"); };
  cb->OnCloseUp = [&](TObject*) { log.push_back("close"); };
  ShowForm();
  cb->SetDroppedDown(true);
  // The list items are looked for only after posted messages have run. Item 1 must be among those
  // drawn, which shows that the open list was painted and not just the closed field.
  VclTest::RunPostedMessages();
  EXPECT_TRUE(cb->DroppedDown());
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), 1), drawn.end());
  cb->SetDroppedDown(false);
  EXPECT_FALSE(cb->DroppedDown());
  EXPECT_EQ(log, (std::vector<std::string>{"drop", "close"}));
}

TEST_F(ControlsTest, ASplitterDragResizesItsNeighbour) {
  auto* left = Put<TPanel>(0, 0, 100, 100);
  left->SetAlign(alLeft);
  auto* splitter = new TSplitter(Form.get());
  // Children aligned left are ordered by their left edge, so the splitter is put at 100 before it
  // gets its parent and lands right of the panel.
  splitter->SetLeft(100);
  splitter->SetParent(Form.get());
  auto* rest = Put<TPanel>(0, 0, 10, 10);
  rest->SetAlign(alClient);
  int moved = 0;
  splitter->OnMoved = [&](TObject*) { ++moved; };
  ShowForm();
  ASSERT_EQ(splitter->Left(), 100);
  EXPECT_EQ(splitter->FindControl(), left);
  // Both points are relative to the splitter, so this moves it by 41 - 1 = 40: the panel goes from
  // 100 to 140, and the rest begins at 143, after the splitter's three pixels.
  VclTest::Drag(splitter, {1, 50}, splitter, {41, 50});
  EXPECT_EQ(left->Width(), 140);
  EXPECT_EQ(splitter->Left(), 140);
  EXPECT_EQ(rest->Left(), 143);
  EXPECT_EQ(moved, 1);
  // Below the minimum size the neighbour keeps it, below half of it the
  // neighbour snaps shut.
  VclTest::Drag(splitter, {1, 50}, splitter, {-114, 50});
  EXPECT_EQ(left->Width(), splitter->MinSize());
  VclTest::Drag(splitter, {1, 50}, splitter, {-20, 50});
  EXPECT_EQ(left->Width(), 0);
}

// A panel-like control with a sunken band whose frame it paints itself.
class TFramed : public TCustomControl {
  VX_CLASS(TFramed, TCustomControl)
  using TCustomControl::TCustomControl;
  // Read only while window parameters are built, so a change has no effect until RecreateWnd makes
  // a new window.
  bool Sunken = true;

protected:
  // The base fills Params first; the band's flag is then added to its ExStyle without losing the
  // others.
  void CreateParams(TCreateParams& Params) override {
    TCustomControl::CreateParams(Params);
    if (Sunken) Params.ExStyle |= WS_EX_CLIENTEDGE;
  }
  void WndProc(TMessage& M) override {
    if (M.Msg == WM_NCPAINT) {
      // This context covers the whole window, band included, with its origin at the window's
      // corner. The client area is clipped out, shifted by the band's two pixels, so the full red
      // fill reaches only the frame. The context must be released again.
      HDC dc = GetWindowDC(Handle());
      const TRect cr = ClientRect();
      ExcludeClipRect(dc, 2, 2, 2 + cr.Width(), 2 + cr.Height());
      dc->Brush()->SetColor(clRed);
      dc->FillRect({0, 0, Width(), Height()});
      ReleaseDC(Handle(), dc);
      M.Result = 0;
      // Returning here keeps the inherited handler from painting its own frame over the red one.
      return;
    }
    TCustomControl::WndProc(M);
  }
  void Paint() override {
    Canvas()->Brush()->SetColor(clLime);
    Canvas()->FillRect(ClientRect());
  }
};

TEST_F(ControlsTest, TheNonClientBandIsPaintedThroughWmNcPaint) {
  auto* f = new TFramed(Form.get());
  f->SetParent(Form.get());
  f->SetBounds(10, 10, 50, 40);
  ShowForm();
  // The band takes two pixels a side: 50 - 4 = 46 and 40 - 4 = 36. In the grabbed picture the
  // client area therefore runs from 2, 2 to 47, 37, and 48, 38 is frame again.
  EXPECT_EQ(f->ClientRect(), Rect(0, 0, 46, 36));
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(f, shot));
  EXPECT_EQ(shot.Canvas()->Pixel(0, 0), clRed);
  EXPECT_EQ(shot.Canvas()->Pixel(1, 20), clRed);
  EXPECT_EQ(shot.Canvas()->Pixel(2, 2), clLime);
  EXPECT_EQ(shot.Canvas()->Pixel(47, 37), clLime);
  EXPECT_EQ(shot.Canvas()->Pixel(48, 38), clRed);
  const TPoint child = f->ClientToScreen({0, 0});
  EXPECT_EQ(child, Form->ClientToScreen({12, 12}));
}

TEST_F(ControlsTest, RecreateWndAppliesANewStyleKeepingTextAndChildren) {
  auto* f = new TFramed(Form.get());
  f->SetParent(Form.get());
  f->SetBounds(10, 10, 100, 80);
  auto* inner = new TEdit(Form.get());
  inner->SetParent(f);
  inner->SetBounds(5, 5, 60, 21);
  inner->SetText(u"kept");
  ShowForm();
  // Remembered to show that making the parent's window anew moves the child's window over instead
  // of rebuilding it.
  const HWND innerHandle = inner->Handle();
  EXPECT_TRUE(GetWindowLong(f->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  f->Sunken = false;
  f->RecreateWnd();
  EXPECT_FALSE(GetWindowLong(f->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  EXPECT_EQ(f->ClientWidth(), 100);
  EXPECT_EQ(inner->Parent(), f);
  EXPECT_EQ(inner->Handle(), innerHandle);
  EXPECT_EQ(inner->Text(), u"kept");
  // The edit sits at 5 in its parent and has a two-pixel band of its own, hence 7.
  EXPECT_EQ(inner->ClientToScreen({0, 0}), f->ClientToScreen({7, 7}));
  // An edit's alignment is a window style: the window is made anew.
  const HWND before = inner->Handle();
  inner->SetAlignment(taRightJustify);
  EXPECT_NE(inner->Handle(), before);
  EXPECT_TRUE(GetWindowLong(inner->Handle(), GWL_STYLE) & ES_RIGHT);
  EXPECT_EQ(inner->Text(), u"kept");
}

TEST_F(ControlsTest, LabelsSizeToTheirCaptionAndUnderlineTheAccelerator) {
  auto* l = Put<TLabel>(10, 10, 10, 10);
  l->Font()->SetSize(9);
  l->SetCaption(u"&Name:");
  TBitmap b;
  // The bitmap measures with the label's own font, so the sizes can be compared exactly. The
  // ampersand only marks the accelerator and must not count towards the width.
  b.Canvas()->Font()->Assign(l->Font());
  EXPECT_EQ(l->Width(), b.Canvas()->TextWidth(u"Name:"));
  EXPECT_EQ(l->Height(), b.Canvas()->TextHeight(u"Name:"));
  auto* e = Put<TEdit>(100, 10, 80, 22);
  l->SetFocusControl(e);
  ShowForm();
  VclTest::Key(e, 'N', {ssAlt});
  EXPECT_TRUE(e->Focused());
}

TEST_F(ControlsTest, SpeedButtonsOfAGroupStayDownOneAtATime) {
  auto* a = Put<TSpeedButton>(10, 10, 23, 22);
  auto* b = Put<TSpeedButton>(40, 10, 23, 22);
  a->SetGroupIndex(1);
  b->SetGroupIndex(1);
  int clicks = 0;
  b->OnClick = [&](TObject*) { ++clicks; };
  ShowForm();
  VclTest::Click(a, 5, 5);
  EXPECT_TRUE(a->Down());
  VclTest::Click(b, 5, 5);
  EXPECT_TRUE(b->Down());
  EXPECT_FALSE(a->Down());
  EXPECT_EQ(clicks, 1);
  // The click count was compared before this step, so only the state of b is settled here.
  VclTest::Click(b, 5, 5);  // all up is not allowed
  EXPECT_TRUE(b->Down());
}

TEST_F(ControlsTest, UpDownStepsAndRepeatsOnTheClock) {
  auto* edit = Put<TEdit>(10, 10, 50, 22);
  auto* ud = Put<TUpDown>(60, 10, 17, 22);
  ud->SetMin(0);
  ud->SetMax(10);
  ud->SetPosition(5);
  ud->SetAssociate(edit);
  std::vector<TUDBtnType> clicks;
  ud->OnClick = [&](TObject*, TUDBtnType B) { clicks.push_back(B); };
  ShowForm();
  // The control is 22 high: 3 lies in the upper half and steps up, 18 lies in the lower half and
  // steps down.
  VclTest::Click(ud, 8, 3);
  EXPECT_EQ(ud->Position(), 6);
  EXPECT_EQ(edit->Text(), u"6");
  VclTest::MouseDown(ud, 8, 18);
  // The first repeat comes after 400 and the next ones 100 apart, so the press and the repeats at
  // 400, 500 and 600 take the position from 6 to 2. The test clock drives this, without real
  // waiting.
  VclTest::AdvanceClock(400 + 100 + 100);
  VclTest::MouseUp(ud, 8, 18);
  EXPECT_EQ(ud->Position(), 2);  // one step, then three repeats
  // Once the button is released, more time must not bring more steps.
  VclTest::AdvanceClock(1000);
  EXPECT_EQ(ud->Position(), 2);
  // One click up, one step down and three repeats: a repeat fires OnClick as well.
  ASSERT_EQ(clicks.size(), 5u);
  EXPECT_EQ(clicks[0], btNext);
  EXPECT_EQ(clicks[1], btPrev);
}

TEST_F(ControlsTest, TrackBarsReportChannelAndThumb) {
  auto* t = Put<TTrackBar>(10, 10, 150, 30);
  t->SetMax(100);
  int changes = 0;
  t->OnChange = [&](TObject*) { ++changes; };
  t->SetPosition(50);
  EXPECT_EQ(changes, 1);
  ShowForm();
  TRect channel, thumb;
  t->Perform(TBM_GETCHANNELRECT, 0, reinterpret_cast<NativeInt>(&channel));
  t->Perform(TBM_GETTHUMBRECT, 0, reinterpret_cast<NativeInt>(&thumb));
  EXPECT_GT(channel.Width(), 100);
  EXPECT_FALSE(thumb.IsEmpty());
  const Integer mid = (thumb.Left + thumb.Right) / 2;
  // Position 50 of 100 should put the thumb in the middle of the channel; one thumb's width is
  // allowed for rounding.
  EXPECT_NEAR(mid, (channel.Left + channel.Right) / 2, thumb.Width());
}

TEST_F(ControlsTest, ListViewsListItemsInColumnsAndScroll) {
  auto* lv = Put<TListView>(10, 10, 200, 80);
  lv->SetViewStyle(vsReport);
  lv->Columns()->Add()->SetCaption(u"Name");
  lv->Columns()->Add()->SetCaption(u"Size");
  std::vector<std::string> log;
  lv->OnSelectItem = [&](TObject*, TListItem* I, bool S) {
    log.push_back((S ? "+" : "-") + std::to_string(I->Index()));
  };
  lv->Items()->BeginUpdate();
  for (int i = 0; i < 40; ++i) {
    TListItem* item = lv->Items()->Add();
    item->SetCaption(u"file");
    item->SubItems()->Add(u"1 KB");
  }
  lv->Items()->EndUpdate();
  ShowForm();
  EXPECT_EQ(lv->Items()->Count(), 40);
  lv->SetSelected(lv->Items()->Item(2));
  EXPECT_EQ(lv->ItemIndex(), 2);
  EXPECT_EQ(lv->Selected(), lv->Items()->Item(2));
  const Integer rowHeight = lv->Items()->Item(0)->DisplayRect().Height();
  ASSERT_GT(rowHeight, 0);
  // Scroll takes pixels, so the measured row height times 5 brings item 5 to the top.
  lv->Scroll(0, rowHeight * 5);
  EXPECT_EQ(lv->TopItem(), lv->Items()->Item(5));
  lv->SetSelected(lv->Items()->Item(7));
  // Selecting item 7 first reports that item 2 was let go, then the new selection.
  EXPECT_EQ(log, (std::vector<std::string>{"+2", "-2", "+7"}));
}

TEST_F(ControlsTest, DrawGridsPaintCellsAndScrollByRows) {
  auto* g = Put<TDrawGrid>(10, 10, 200, 120);
  g->SetRowCount(30);
  g->SetColCount(3);
  g->SetDefaultRowHeight(20);
  std::vector<std::pair<Integer, Integer>> cells;
  g->OnDrawCell = [&](TObject*, Integer C, Integer R, TRect Rect, TGridDrawState) {
    cells.push_back({C, R});
    if (C == 1 && R == 1) {
      g->Canvas()->Brush()->SetColor(clBlue);
      g->Canvas()->FillRect(Rect);
    }
  };
  ShowForm();
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(g, shot));
  EXPECT_FALSE(cells.empty());
  const TRect c11 = g->CellRect(1, 1);
  // CellRect is in client coordinates and the picture starts at the window's corner, so the band's
  // two pixels are added.
  EXPECT_EQ(shot.Canvas()->Pixel(2 + c11.Left + 5, 2 + c11.Top + 5), clBlue);
  EXPECT_GE(g->VisibleRowCount(), 3);
  g->SetTopRow(10);
  EXPECT_EQ(g->TopRow(), 10);
  TScrollInfo si;
  ASSERT_TRUE(GetScrollInfo(g->Handle(), SB_VERT, si));
  // Row 0 is fixed and does not scroll, so position 0 means row 1 is on top, and top row 10 gives
  // 9.
  EXPECT_EQ(si.nPos, 9);
  // Starting at -1 makes the checks fail if MouseToCell leaves its results untouched.
  Integer col = -1, row = -1;
  const TRect c = g->CellRect(2, 12);
  g->MouseToCell(c.Left + 3, c.Top + 3, col, row);
  EXPECT_EQ(col, 2);
  EXPECT_EQ(row, 12);
  VclTest::Click(g, c.Left + 3, c.Top + 3);
  EXPECT_EQ(g->Col(), 2);
  EXPECT_EQ(g->Row(), 12);
  VclTest::Key(g, VK_DOWN);
  EXPECT_EQ(g->Row(), 13);
}

TEST_F(ControlsTest, DateTimePickersHoldDatesAndTimes) {
  auto* d = Put<TDateTimePicker>(10, 10, 120, 22);
  // A date is a count of days with the time as its fraction, so the sum holds both. Splitting it
  // again can lose the last bits, hence the tolerance of 1e-9 days, under a tenth of a
  // millisecond.
  d->SetDateTime(EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 0, 0));
  ShowForm();
  EXPECT_DOUBLE_EQ(d->Date(), EncodeDate(2024, 2, 29));
  EXPECT_NEAR(d->Time(), EncodeTime(13, 45, 0, 0), 1e-9);
  d->SetDate(EncodeDate(2020, 1, 1));
  // SetDate replaces the whole days and keeps the 13:45 that was there.
  EXPECT_NEAR(d->DateTime(), EncodeDate(2020, 1, 1) + EncodeTime(13, 45, 0, 0), 1e-9);
  EXPECT_FALSE(d->DroppedDown());
}

TEST_F(ControlsTest, ImageListsDrawThroughTheirVirtualDoDraw) {
  // A list that draws every image as a green square, as a PNG list would.
  class TGreenList : public TCustomImageList {
  public:
    using TCustomImageList::TCustomImageList;
    // The list stores no pictures; the count alone makes index 1 valid, so that Draw gets as far
    // as DoDraw.
    Integer Count() const override { return 3; }
    int Draws = 0;

  protected:
    void DoDraw(Integer, TCanvas* Canvas, Integer X, Integer Y, Cardinal, bool) override {
      ++Draws;
      Canvas->Brush()->SetColor(clLime);
      Canvas->FillRect(Bounds(X, Y, Width(), Height()));
    }
  };
  TGreenList list(nullptr);
  TBitmap b;
  b.SetSize(20, 20);
  list.Draw(b.Canvas(), 2, 2, 1);
  EXPECT_EQ(list.Draws, 1);
  EXPECT_EQ(b.Canvas()->Pixel(10, 10), clLime);
  TImageList plain(nullptr);
  TBitmap strip;
  strip.SetSize(32, 16);
  strip.Canvas()->Brush()->SetColor(clRed);
  strip.Canvas()->FillRect({0, 0, 32, 16});
  strip.Canvas()->SetPixel(0, 15, clFuchsia);
  // The strip is twice as wide as an image of 16 by 16, so it is cut into two. The result is the
  // index of the first one added, 0, and not how many there are.
  EXPECT_EQ(plain.AddMasked(&strip, clFuchsia), 0);
  EXPECT_EQ(plain.Count(), 2);
  TBitmap target;
  target.SetSize(16, 16);
  target.Canvas()->Brush()->SetColor(clWhite);
  target.Canvas()->FillRect({0, 0, 16, 16});
  plain.Draw(target.Canvas(), 0, 0, 0);
  EXPECT_EQ(target.Canvas()->Pixel(5, 5), clRed);
  EXPECT_EQ(target.Canvas()->Pixel(0, 15), clWhite);  // the mask colour stays out
}

TEST_F(ControlsTest, ShapesBevelsAndImagesPaintInTheirBounds) {
  auto* shape = Put<TShape>(10, 10, 30, 30);
  shape->Brush()->SetColor(clBlue);
  shape->Pen()->SetColor(clBlack);
  auto* image = Put<TImage>(50, 10, 20, 20);
  TBitmap pic;
  pic.SetSize(20, 20);
  pic.Canvas()->Brush()->SetColor(clYellow);
  pic.Canvas()->FillRect({0, 0, 20, 20});
  image->Picture()->SetGraphic(&pic);
  ShowForm();
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(Form.get(), shot));
  EXPECT_EQ(shot.Canvas()->Pixel(25, 25), clBlue);
  EXPECT_EQ(shot.Canvas()->Pixel(10, 10), clBlack);
  EXPECT_EQ(shot.Canvas()->Pixel(60, 20), clYellow);
  // clBtnFace names a system colour, so it must be turned into a plain colour value before it can
  // equal a pixel.
  EXPECT_EQ(shot.Canvas()->Pixel(5, 5), ColorToRGB(clBtnFace));
}

}  // namespace

namespace {

TEST_F(ControlsTest, AControlHiddenBeforeItsFormShowsStaysHidden) {
  auto* hidden = new TButton(Form.get());
  hidden->SetParent(Form.get());
  hidden->SetBounds(10, 10, 80, 24);
  // Makes the window while the button still counts as visible, so hiding it afterwards has to
  // reach a window that exists, and showing the form must not undo that.
  hidden->HandleNeeded();
  hidden->SetVisible(false);
  auto* shown = new TButton(Form.get());
  shown->SetParent(Form.get());
  shown->SetBounds(10, 50, 80, 24);
  ShowForm();
  EXPECT_FALSE(IsWindowVisible(hidden->Handle()));
  EXPECT_TRUE(IsWindowVisible(shown->Handle()));
  hidden->SetVisible(true);
  EXPECT_TRUE(IsWindowVisible(hidden->Handle()));
}

}  // namespace

namespace {

// A form whose window was made while it stood alone (a drop target or a
// timer asked for its handle in its constructor) and that is then docked
// into a panel shows inside the panel, keeping its handle; whether the
// panel's window was made before the docking or after it.
TEST_F(ControlsTest, AFormWhoseWindowWasMadeAloneShowsInsideThePanelItIsDockedInto) {
  for (const bool panelFirst : {true, false}) {
    SCOPED_TRACE(panelFirst ? "panel's window made first" : "panel's window made after the docking");
    auto* panel = Put<TPanel>(20, 20, 200, 150);
    panel->SetColor(clWhite);
    panel->SetBevelOuter(bvNone);
    if (panelFirst) ShowForm();
    auto* docked = new TForm(nullptr, 0);
    docked->SetBorderStyle(bsNone);
    docked->SetColor(clRed);
    docked->SetBounds(0, 0, 100, 80);
    // Asking for the handle here makes the form's window before it has a parent, which is the case
    // under test.
    const HWND handle = docked->Handle();
    docked->SetParent(panel);
    docked->SetBounds(10, 10, 100, 80);
    docked->Show();
    if (!panelFirst) ShowForm();
    EXPECT_TRUE(docked->WindowUnderParent());
    EXPECT_EQ(docked->Handle(), handle) << "the window keeps its handle";
    EXPECT_TRUE(IsWindowVisible(docked->Handle()));
    TBitmap shot;
    ASSERT_TRUE(VclTest::Grab(Form.get(), shot));
    // The point is 80, 70 on the main form, the middle of the docked form. The white check at 170,
    // 140 lies inside the panel but outside the docked form, so a form that filled the panel would
    // fail.
    EXPECT_EQ(shot.Canvas()->Pixel(20 + 10 + 50, 20 + 10 + 40), clRed) << "the docked form paints inside the panel";
    EXPECT_EQ(shot.Canvas()->Pixel(20 + 150, 20 + 120), clWhite);
    // The docked form has no owner, so the test frees it, while its parent still exists. Hiding
    // the main form lets the second round show it only after the docking.
    delete docked;
    delete panel;
    Form->Hide();
  }
}

}  // namespace

TEST_F(ControlsTest, PageControlsShowOnlyTheActivePageInTheirWholeArea) {
  auto* pages = Put<TPageControl>(10, 10, 300, 200);
  std::vector<TTabSheet*> sheets;
  for (int i = 0; i < 3; ++i) {
    auto* sheet = new TTabSheet(Form.get());
    sheet->SetPageControl(pages);
    sheets.push_back(sheet);
  }
  auto* button = new TButton(Form.get());
  button->SetParent(sheets[1]);
  button->SetBounds(5, 5, 80, 25);
  int changes = 0;
  pages->OnChange = [&](TObject*) { ++changes; };
  ShowForm();
  ASSERT_EQ(pages->PageCount(), 3);
  // Adding pages activates none of them; until one is chosen, the sheets stay hidden.
  EXPECT_EQ(pages->ActivePage(), nullptr);
  for (TTabSheet* sheet : sheets) EXPECT_FALSE(sheet->Visible());
  pages->SetActivePageIndex(1);
  EXPECT_EQ(pages->ActivePage(), sheets[1]);
  EXPECT_EQ(sheets[1]->PageIndex(), 1);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(std::vector<bool>({sheets[0]->Visible(), sheets[1]->Visible(), sheets[2]->Visible()}),
            std::vector<bool>({false, true, false}));
  // A page fills the control; its controls show with it.
  EXPECT_EQ(sheets[1]->Width(), pages->ClientWidth());
  EXPECT_EQ(sheets[1]->Height(), pages->ClientHeight());
  EXPECT_TRUE(button->Showing());
  pages->SetActivePage(sheets[2]);
  EXPECT_FALSE(button->Showing());
  EXPECT_EQ(changes, 2);
  pages->SetActivePage(sheets[2]);
  EXPECT_EQ(changes, 2) << "the same page again is no change";
  // A sheet of another control is not taken; a freed active page leaves none.
  TTabSheet stranger(nullptr);
  pages->SetActivePage(&stranger);
  EXPECT_EQ(pages->ActivePage(), sheets[2]);
  // Freeing the sheet must clear the active page and take it off the list, or the control would
  // keep a dangling pointer.
  delete sheets[2];
  EXPECT_EQ(pages->ActivePage(), nullptr);
  EXPECT_EQ(pages->PageCount(), 2);
  // Detaching a sheet does not free it: it reports index -1 and can still be asked, while the
  // remaining sheet moves from index 1 to 0.
  sheets[0]->SetPageControl(nullptr);
  EXPECT_EQ(pages->PageCount(), 1);
  EXPECT_EQ(sheets[0]->PageIndex(), -1);
  EXPECT_EQ(sheets[1]->PageIndex(), 0);
}
