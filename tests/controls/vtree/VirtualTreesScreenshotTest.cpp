#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "controls/PlixPackHooks.h"
#include "controls/PlixWrappers.h"
#include "controls/vtree/VirtualTrees.h"
#include "platform/vcl/ExtCtrls.h"
#include "tests/controls/ThemeFixture.h"

namespace {

class VirtualTreeScreenshotTest : public ThemeTest {
protected:
  void TearDown() override {
    Form.reset();
    SetArrowBarHooks({});
    ThemeTest::TearDown();
  }
  std::unique_ptr<TForm> Form;
};

// A two-column list with a header, scrolled part of the way, with both bars
// and the corner square, on the plain and on a dark palette.
TEST_F(VirtualTreeScreenshotTest, ListWithHeaderAndBothBars) {
  InstallPlixPackHooks();
  for (TColor base : {clBtnFace, RGB(60, 64, 70)}) {
    SetThemeColor(base);
    Form = std::make_unique<TForm>(nullptr, 0);
    Form->SetBounds(100, 100, 300, 200);
    Form->SetColor(ThemeBtnFace);
    auto* tree = new TVirtualStringTree(Form.get());
    tree->SetParent(Form.get());
    tree->SetBounds(10, 10, 260, 150);
    tree->SetColor(ThemeWindow);
    tree->Font()->SetColor(ThemeWindowText);
    tree->Header()->SetVisible(true);
    tree->Header()->Columns()->Add()->SetText(u"Name");
    tree->Header()->Columns()->Items(0)->SetWidth(170);
    tree->Header()->Columns()->Add()->SetText(u"Size");
    tree->Header()->Columns()->Items(1)->SetWidth(120);
    tree->OnGetText = [](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, TVSTTextType, WideString& Text) {
      const std::string s = Column == 0 ? "Folder " + std::to_string(Node->Index() + 1)
                                        : std::to_string((Node->Index() + 1) * 12) + " KB";
      Text = WideString(s.begin(), s.end());
    };
    TVirtualNode* first = nullptr;
    for (Integer i = 0; i < 12; ++i) {
      TVirtualNode* n = tree->AddChild(nullptr);
      if (i == 0) first = n;
    }
    for (Integer i = 0; i < 3; ++i) tree->AddChild(first);
    tree->SetExpanded(first, true);
    tree->UpdateScrollBarStyle();
    Form->Show();
    VclTest::RunPostedMessages();
    tree->SetFocus();
    tree->SetFocusedNode(first->Child(1));
    tree->SetSelected(first->Child(1), true);
    tree->SetOffsetY(-9);
    EXPECT_TRUE(tree->VertScrollBar()->Visible());
    EXPECT_TRUE(tree->HorzScrollBar()->Visible());
    EXPECT_TRUE(tree->CornerPanel()->Visible());
    VclTest::RunPostedMessages();
    EXPECT_EQ(tree->VertScrollBar()->Style(), base == clBtnFace ? rbsDefault : rbsMac);
    // The corner square between the bars shows the base colour.
    TBitmap whole;
    ASSERT_TRUE(VclTest::Grab(Form.get(), whole));
    const TPoint corner = Form->ScreenToClient(tree->CornerPanel()->ClientToScreen({5, 5}));
    EXPECT_EQ(whole.Canvas()->Pixel(corner.X, corner.Y), ColorToRGB(ThemeBtnFace));
    const std::string name = base == clBtnFace ? "vtree-list-plain.png" : "vtree-list-dark.png";
    ASSERT_TRUE(VclTest::GrabPng(Form.get(), (ShotFolder() / name).string()));
    Form.reset();
  }
}

// A longer list in the plain look: the bar's handle stands out from the
// track along its whole length, and it sits where the offset puts it.
TEST_F(VirtualTreeScreenshotTest, TheHandleOfALongListShowsAgainstItsTrack) {
  InstallPlixPackHooks();
  for (TColor base : {clBtnFace, RGB(60, 64, 70)}) {
    SetThemeColor(base);
    Form = std::make_unique<TForm>(nullptr, 0);
    Form->SetBounds(100, 100, 220, 260);
    Form->SetColor(ThemeBtnFace);
    auto* tree = new TVirtualStringTree(Form.get());
    tree->SetParent(Form.get());
    tree->SetBounds(10, 10, 180, 220);
    tree->SetColor(ThemeWindow);
    tree->Font()->SetColor(ThemeWindowText);
    tree->OnGetText = [](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex, TVSTTextType, WideString& Text) {
      const std::string s = "Entry " + std::to_string(Node->Index() + 1);
      Text = WideString(s.begin(), s.end());
    };
    for (Integer i = 0; i < 40; ++i) tree->AddChild(nullptr);
    tree->UpdateScrollBarStyle();
    Form->Show();
    VclTest::RunPostedMessages();
    tree->SetOffsetY(-300);
    VclTest::RunPostedMessages();
    TRangeBar* bar = tree->VertScrollBar();
    ASSERT_TRUE(bar->Visible());
    const TRect handle = bar->ZoneRect(zHandle);
    // The window made its bars afresh when it showed; they keep the extent.
    EXPECT_EQ(bar->Range(), 40 * 18);
    EXPECT_EQ(bar->Position(), 300);
    ASSERT_FALSE(handle.IsEmpty());
    TBitmap shot;
    ASSERT_TRUE(VclTest::Grab(bar, shot));
    TCanvas* c = shot.Canvas();
    // Every row of the handle differs from the track rows above and below
    // it. The rounded look outlines its handle in the track's own colour, so
    // there only the rows inside the outline stand out.
    const Integer inset = base == clBtnFace ? 0 : 1;
    auto row = [&](Integer y) {
      std::vector<TColor> r;
      for (Integer x = 0; x < bar->Width(); ++x) r.push_back(c->Pixel(x, y));
      return r;
    };
    const auto above = row(handle.Top - 2), below = row(handle.Bottom + 1);
    for (Integer y = handle.Top + inset; y < handle.Bottom - inset; ++y) {
      const auto h = row(y);
      EXPECT_NE(h, above) << "row " << y << " of the handle looks like the track, base " << base;
      EXPECT_NE(h, below) << "row " << y << " of the handle looks like the track, base " << base;
    }
    // The handle's middle column differs from the track's middle column.
    const Integer mid = bar->Width() / 2;
    EXPECT_NE(c->Pixel(mid, (handle.Top + handle.Bottom) / 2), c->Pixel(mid, handle.Top - 2));
    const std::string name = base == clBtnFace ? "vtree-long-list-plain.png" : "vtree-long-list-dark.png";
    ASSERT_TRUE(VclTest::GrabPng(Form.get(), (ShotFolder() / name).string()));
    Form.reset();
  }
}

}  // namespace
