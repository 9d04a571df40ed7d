/*
 * Checks which calls toolbars, docks, popups and single controls make of the theme when they
 * paint. The fixture selects the recording theme and puts a toolbar on a dock; a test adds items,
 * shows the form, paints one control and compares the recorded calls. Paint returns the calls of
 * one operation, and the other operations of the same painting can be read with Theme()->Of until
 * the log is cleared. Button rectangles are recorded relative to the item, while ItemRect and the
 * mouse positions are relative to the bar.
 */
#include <gtest/gtest.h>

#include "ToolbarFixture.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ImgList.h"

namespace {

class ViewTest : public ToolbarTest {
protected:
  void SetUp() override {
    // The base creates Form, which is the owner passed to every object below, so it has to run
    // first.
    ToolbarTest::SetUp();
    // Selected before the dock and the bar exist, so they never paint with another theme, and
    // Theme() is not null in the tests.
    UseRecordingTheme();
    Dock = new TSpTBXDock(Form.get());
    Dock->SetParent(Form.get());
    Bar = new TSpTBXToolbar(Form.get());
    Bar->SetParent(Dock);
    Images = new TImageList(Form.get());
    TBitmap icon;
    icon.SetSize(16, 16);
    icon.Canvas()->Brush()->SetColor(clRed);
    icon.Canvas()->FillRect({0, 0, 16, 16});
    // The icon is red all over, so the fuchsia mask colour matches no pixel and nothing of it
    // becomes transparent.
    Images->AddMasked(&icon, clFuchsia);
    Bar->SetImages(Images);
  }
  // Looked up on each call instead of being kept, so it follows the theme that is current at that
  // moment.
  TRecordingTheme* Theme() { return TRecordingTheme::Current(); }
  // The calls made for one item while the toolbar paints (its own rect at 0, 0).
  std::vector<TRecordedCall> Paint(const std::string& Op) {
    Theme()->Clear();
    PaintNow(Bar);
    // PaintNow has cleared the log between its two grabs, so this is one painting. The log itself
    // stays filled for further calls of Of.
    return Theme()->Of(Op);
  }
  TSpTBXDock* Dock = nullptr;
  TSpTBXToolbar* Bar = nullptr;
  TImageList* Images = nullptr;
};

TEST_F(ViewTest, ButtonStatesReachTheTheme) {
  auto* a = new TSpTBXItem(Form.get());
  a->SetCaption(u"A");
  a->SetImageIndex(0);
  // 2 is a valid type and must arrive unchanged, whereas the 7 set at the end arrives as 0.
  a->SetCustomPosDrawType(2);
  auto* b = new TSpTBXItem(Form.get());
  b->SetCaption(u"B");
  // Checked and disabled together, to see that one state does not hide the other in the item info.
  b->SetChecked(true);
  b->SetEnabled(false);
  Bar->Items()->Add(a);
  Bar->Items()->Add(b);
  ShowForm();
  auto calls = Paint("PaintButton");
  ASSERT_EQ(calls.size(), 2u);
  // The rectangle lies in the bar's coordinates, so its centre also serves as the mouse position
  // further down.
  const TRect ra = Bar->ItemRect(a);
  EXPECT_EQ(calls[0].R, TRect(0, 0, ra.Width(), ra.Height()));
  EXPECT_EQ(calls[0].Info.ViewType, VT_NORMALTOOLBAR | VT_TRANSPARENTITEMS);
  EXPECT_TRUE(calls[0].Info.ItemOptions & IO_TOOLBARSTYLE);
  EXPECT_TRUE(calls[0].Info.Enabled);
  EXPECT_FALSE(calls[0].Info.Pushed);
  EXPECT_EQ(calls[0].Info.HoverKind, hkNone);
  EXPECT_TRUE(calls[0].Info.ImageShown);
  EXPECT_EQ(calls[0].Info.ImageWidth, 16);
  EXPECT_EQ(calls[0].Info.CustomPosDrawType, 2);
  EXPECT_FALSE(calls[1].Info.Enabled);
  EXPECT_TRUE(calls[1].Info.Checked);
  EXPECT_FALSE(calls[1].Info.ImageShown);
  auto images = Theme()->Of("PaintImage");
  // Only the first item was given an image index, so two buttons lead to one PaintImage, whose
  // Value is that index.
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].Value, 0);
  // An image-only button shows no caption; the second shows its own.
  auto captions = Theme()->Of("PaintCaption");
  ASSERT_EQ(captions.size(), 1u);
  EXPECT_EQ(captions[0].Text, u"B");

  // Hover, then press.
  VclTest::MouseMove(Bar, Centre(ra).X, Centre(ra).Y);
  // The records are copies of a past painting, so each change of state needs a new one before it
  // can be checked.
  calls = Paint("PaintButton");
  EXPECT_EQ(calls[0].Info.HoverKind, hkMouseHover);
  EXPECT_FALSE(calls[0].Info.Pushed);
  VclTest::MouseDown(Bar, Centre(ra).X, Centre(ra).Y);
  calls = Paint("PaintButton");
  EXPECT_TRUE(calls[0].Info.Pushed);
  VclTest::MouseUp(Bar, Centre(ra).X, Centre(ra).Y);
  calls = Paint("PaintButton");
  EXPECT_FALSE(calls[0].Info.Pushed);
  // Types out of range draw stand-alone.
  a->SetCustomPosDrawType(7);
  calls = Paint("PaintButton");
  EXPECT_EQ(calls[0].Info.CustomPosDrawType, 0);
}

TEST_F(ViewTest, SplitAndDropDownButtons) {
  auto* split = new TSpTBXSubmenuItem(Form.get());
  split->SetCaption(u"Open");
  split->SetDropdownCombo(true);
  auto* drop = new TSpTBXSubmenuItem(Form.get());
  drop->SetCaption(u"Flag");
  Bar->Items()->Add(split);
  Bar->Items()->Add(drop);
  ShowForm();
  auto calls = Paint("PaintButton");
  // Two items give three calls: the split button paints its left and right parts one after the
  // other, then the drop-down button paints a single face.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].Info.ComboPart, cpSplitLeft);
  EXPECT_EQ(calls[1].Info.ComboPart, cpSplitRight);
  const Integer arrow = CurrentTheme()->GetIntegerMetrics(TMI_SPLITBTN_ARROWWIDTH);
  const TRect rs = Bar->ItemRect(split);
  // Both parts share the item's rectangle without gap or overlap. With an item 60 wide and an
  // arrow of 12, the left part would cover 0 to 48 and the right part 48 to 60.
  EXPECT_EQ(calls[0].R, TRect(0, 0, rs.Width() - arrow, rs.Height()));
  EXPECT_EQ(calls[1].R, TRect(rs.Width() - arrow, 0, rs.Width(), rs.Height()));
  EXPECT_TRUE(calls[0].Info.ItemOptions & IO_SUBMENUITEM);
  EXPECT_TRUE(calls[0].Info.ItemOptions & IO_COMBO);
  // Without the drop-down combo setting a submenu item has one undivided face.
  EXPECT_EQ(calls[2].Info.ComboPart, cpNone);
  // The split button's right part paints its arrow itself; the drop-down
  // button's arrow follows its face.
  auto arrows = Theme()->Of("PaintDropDownArrow");
  ASSERT_EQ(arrows.size(), 2u);
  const TRect rd = Bar->ItemRect(drop);
  EXPECT_EQ(arrows[1].R, TRect(rd.Width() - arrow, 0, rd.Width(), rd.Height()));
  // Pressing the left part pushes only that part.
  VclTest::MouseDown(Bar, rs.Left + 3, rs.Top + 5);
  calls = Paint("PaintButton");
  EXPECT_TRUE(calls[0].Info.Pushed);
  EXPECT_FALSE(calls[1].Info.Pushed);
  VclTest::MouseUp(Bar, rs.Left + 3, rs.Top + 5);
}

TEST_F(ViewTest, SeparatorsEditsAndTheToolbarFrame) {
  auto* a = new TSpTBXItem(Form.get());
  a->SetCaption(u"A");
  Bar->Items()->Add(a);
  Bar->Items()->Add(new TSpTBXSeparatorItem(Form.get()));
  auto* spin = new TTBXSpinEditItem(Form.get());
  spin->SetEditCaption(u"Size");
  Bar->Items()->Add(spin);
  ShowForm();
  // Three operations are read from the same painting here, so the log is filled once and then
  // queried.
  Theme()->Clear();
  PaintNow(Bar);
  auto seps = Theme()->Of("PaintSeparator");
  ASSERT_EQ(seps.size(), 1u);
  EXPECT_FALSE(seps[0].Flag);  // a vertical line on a horizontal toolbar
  auto edits = Theme()->Of("PaintEditFrame");
  ASSERT_EQ(edits.size(), 1u);
  // The spin item reports its buttons through the right button info; the width must follow the
  // theme's metric, not a fixed number.
  EXPECT_EQ(edits[0].Edit.RightBtnInfo.ButtonType, EBT_SPIN);
  EXPECT_EQ(edits[0].Edit.RightBtnWidth, CurrentTheme()->GetIntegerMetrics(TMI_EDIT_BTNWIDTH));
  auto frame = Theme()->Of("PaintToolbarNCArea");
  ASSERT_EQ(frame.size(), 1u);
  // The frame is drawn over the whole bar, borders included, in the bar's own coordinates.
  EXPECT_EQ(frame[0].R, TRect(0, 0, Bar->Width(), Bar->Height()));
  EXPECT_TRUE(frame[0].Flag);  // a dock that allows dragging gives a grip
  // Only the dock is changed. The toolbar has to take the setting from its dock when it next
  // paints, and its frame then reports no dragging.
  Dock->SetAllowDrag(false);
  Theme()->Clear();
  PaintNow(Bar);
  frame = Theme()->Of("PaintToolbarNCArea");
  ASSERT_EQ(frame.size(), 1u);
  EXPECT_FALSE(frame[0].Flag);
}

TEST_F(ViewTest, DocksPaintBackgroundDockAndBoundLines) {
  Bar->Items()->Add(new TSpTBXItem(Form.get()));
  // The lines form a set, so the order in which they are named does not affect the bits compared
  // below.
  Dock->SetBoundLines({blBottom, blTop});
  ShowForm();
  Theme()->Clear();
  PaintNow(Dock);
  auto lines = Theme()->Of("PaintDockBoundLines");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Value, static_cast<Integer>(TTBXBoundLines{blBottom, blTop}.Bits()));
  EXPECT_EQ(lines[0].R, TRect(0, 0, Dock->Width(), Dock->Height()));
  EXPECT_EQ(Theme()->Of("PaintDock").size(), 1u);
  // Each bound line adds a pixel to the dock.
  EXPECT_EQ(Dock->Height(), Bar->Height() + 2);
  // The top line takes row 0 of the dock, which pushes the bar down to 1; the other added pixel
  // lies below the bar.
  EXPECT_EQ(Bar->Top(), 1);
}

TEST_F(ViewTest, MenuBarAndStatusBar) {
  Bar->SetMenuBar(true);
  auto* file = new TSpTBXSubmenuItem(Form.get());
  file->SetCaption(u"&File");
  Bar->Items()->Add(file);
  auto* status = new TSpTBXStatusBar(Form.get());
  status->SetParent(Form.get());
  auto* label = new TSpTBXLabelItem(Form.get());
  label->SetCaption(u"Items: 3");
  status->Items()->Add(label);
  status->Items()->Add(new TSpTBXSeparatorItem(Form.get()));
  auto* caption = new TSpTBXRightAlignSpacerItem(Form.get());
  caption->SetCaption(u"Ready");
  status->Items()->Add(caption);
  ShowForm();
  auto calls = Paint("PaintButton");
  ASSERT_EQ(calls.size(), 1u);
  // Compared for equality, so the flags a normal toolbar sets, such as VT_TRANSPARENTITEMS, must
  // be absent on a menu bar.
  EXPECT_EQ(calls[0].Info.ViewType, VT_MENUBAR);
  EXPECT_FALSE(calls[0].Info.ItemOptions & IO_TOOLBARSTYLE);
  // The menu bar spans the dock.
  EXPECT_EQ(Bar->Width(), Dock->Width());
  Theme()->Clear();
  PaintNow(status);
  auto parts = Theme()->Of("PaintStatusBar");
  // The order is part of the check: body first, then the gripper, then one pane call for the
  // single separator added above.
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].Value, SBP_BODY);
  EXPECT_EQ(parts[1].Value, SBP_GRIPPER);
  EXPECT_EQ(parts[2].Value, SBP_PANE);
  EXPECT_EQ(status->Align(), alBottom);
  // The spacer takes the room the other items leave.
  const TRect rc = status->ItemRect(caption);
  // The form is 480 wide and the label is short, so a spacer that really stretches is well over
  // 200. Its right end must still leave at least 14 pixels free.
  EXPECT_GT(rc.Width(), 200);
  EXPECT_LE(rc.Right, status->Width() - 14);
}

TEST_F(ViewTest, PopupItemsPaintAsMenuItems) {
  // The root never goes on a bar; it only holds the items that the popup shows.
  auto* root = new TSpTBXSubmenuItem(Form.get());
  auto* plain = new TSpTBXItem(Form.get());
  plain->SetCaption(u"Plain");
  plain->SetShortCut(ShortCut('T', scCtrl | scShift));
  auto* checked = new TSpTBXItem(Form.get());
  checked->SetCaption(u"Checked");
  checked->SetChecked(true);
  auto* sub = new TSpTBXSubmenuItem(Form.get());
  sub->SetCaption(u"More");
  sub->Add(new TSpTBXItem(Form.get()));
  root->Add(plain);
  root->Add(new TSpTBXSeparatorItem(Form.get()));
  root->Add(checked);
  root->Add(sub);
  bool answered = false;
  // The handler is set before the popup opens, because TBPopupSubItems returns only once the menu
  // has closed. All checks on the open menu must therefore run in here.
  VclTest::AnswerModal([&](TCustomForm* F) {
    auto* p = dynamic_cast<TTBPopupWindow*>(F);
    // The menu closes however the checks end.
    struct Closer {
      TCustomForm* F;
      ~Closer() { F->SetModalResult(mrCancel); }
    } closer{F};
    // A failed ASSERT returns from the lambda at once; the destructor of closer then still ends
    // the menu, and the popup call below can return.
    ASSERT_NE(p, nullptr);
    PaintOnce(p);
    EXPECT_EQ(Theme()->Of("PaintPopupNCArea").size(), 1u);
    auto items = Theme()->Of("PaintMenuItem");
    // The root has four children, but the separator is painted by its own operation. That leaves
    // plain, checked and sub at 0, 1 and 2.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].Info.ViewType, VT_POPUPMENU);
    EXPECT_FALSE(items[0].Info.ItemOptions & IO_SUBMENUITEM);
    EXPECT_TRUE(items[2].Info.ItemOptions & IO_SUBMENUITEM);
    auto seps = Theme()->Of("PaintSeparator");
    ASSERT_EQ(seps.size(), 1u);
    // In a menu the separator lies across, the reverse of the one on a horizontal toolbar.
    EXPECT_TRUE(seps[0].Flag);
    EXPECT_EQ(Theme()->Of("PaintCheckMark").size(), 1u);
    bool shortcut = false;
    // The shortcut is drawn as a caption of its own, so all captions are searched without relying
    // on their order.
    for (const auto& c : Theme()->Of("PaintCaption")) shortcut = shortcut || c.Text == u"Ctrl+Shift+T";
    EXPECT_TRUE(shortcut);
    // Reached only when no ASSERT above has left the handler, so the check after the popup also
    // notices a handler that never ran.
    answered = true;
    VclTest::Key(p, VK_ESCAPE);
  });
  // Escape chooses nothing, so the result is nullptr.
  EXPECT_EQ(TBPopupSubItems(root, nullptr, nullptr, {300, 300}, {}), nullptr);
  EXPECT_TRUE(answered);
}

TEST_F(ViewTest, SkinnedControlsPaintThroughTheTheme) {
  auto* button = new TSpTBXButton(Form.get());
  button->SetParent(Form.get());
  button->SetCaption(u"OK");
  auto* check = new TSpTBXCheckBox(Form.get());
  check->SetParent(Form.get());
  check->SetTop(40);
  check->SetChecked(true);
  auto* radio = new TSpTBXRadioButton(Form.get());
  radio->SetParent(Form.get());
  radio->SetTop(60);
  ShowForm();
  Theme()->Clear();
  PaintNow(button);
  auto b = Theme()->Of("PaintButton");
  ASSERT_EQ(b.size(), 1u);
  // No size was set, so 75 by 25 is the button's default.
  EXPECT_EQ(b[0].R, TRect(0, 0, 75, 25));
  Theme()->Clear();
  PaintNow(check);
  auto f = Theme()->Of("PaintFrameControl");
  ASSERT_EQ(f.size(), 1u);
  // The recording theme keeps the kind of control in ItemOptions and the state in Value.
  EXPECT_EQ(f[0].Info.ItemOptions, PFC_CHECKBOX);
  // Masked, since the state may carry other bits besides the checked one.
  EXPECT_EQ(f[0].Value & PFS_CHECKED, PFS_CHECKED);
  Theme()->Clear();
  PaintNow(radio);
  f = Theme()->Of("PaintFrameControl");
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].Info.ItemOptions, PFC_RADIOBUTTON);
  EXPECT_EQ(f[0].Value & PFS_CHECKED, 0);
  // The plain skin does not ask the theme.
  button->SetSkinType(sknNone);
  Theme()->Clear();
  PaintNow(button);
  EXPECT_TRUE(Theme()->Of("PaintButton").empty());
}

}  // namespace
