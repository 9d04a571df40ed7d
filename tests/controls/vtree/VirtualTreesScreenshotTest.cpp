#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "controls/PlixPackHooks.h"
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

}  // namespace
