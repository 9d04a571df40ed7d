#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "controls/PlixPngImageList.h"
#include "controls/Scroller.h"
#include "controls/plixTabset.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/vcl/ImgList.h"
#include "tests/controls/ThemeFixture.h"

namespace {

class TabsetTest : public ThemeTest {
protected:
  void SetUp() override {
    ThemeTest::SetUp();
    Form = std::make_unique<TForm>(nullptr, 0);
    Form->SetBounds(100, 100, 400, 200);
    Tabs = new TplixTabset(Form.get());
    Tabs->SetParent(Form.get());
    Tabs->SetBounds(10, 10, 300, 21);
    Tabs->OnClick = [this](TObject*) { ++Clicks; };
    Tabs->OnChange = [this](TObject*, Integer NewTab, bool& Allow) {
      Asked.push_back(NewTab);
      Allow = Consent;
    };
  }
  void TearDown() override {
    Form.reset();
    ThemeTest::TearDown();
  }
  void Show() {
    Form->Show();
    VclTest::RunPostedMessages();
  }
  TTabCollectionItem* Add(const WideString& Caption) {
    TTabCollectionItem* item = Tabs->AdvTabs()->Add();
    item->SetCaption(Caption);
    return item;
  }
  // Every tab as wide as Width (measured), whatever its caption.
  void FixWidths(Integer Width) {
    Tabs->OnMeasureTab = [Width](TObject*, Integer, Integer& W) { W = Width; };
  }
  Integer TextWidthOf(const WideString& Text) {
    TBitmap b;
    b.Canvas()->SetFont(Tabs->Font());
    return b.Canvas()->TextWidth(Text);
  }
  TCanvas* Shot() {
    VclTest::RunPostedMessages();
    Picture = std::make_unique<TBitmap>();
    EXPECT_TRUE(VclTest::Grab(Tabs, *Picture));
    return Picture->Canvas();
  }
  std::vector<WideString> ShownCaptions() const {
    std::vector<WideString> out;
    for (Integer p = 0; p < Tabs->ShownCount(); ++p)
      out.push_back(Tabs->AdvTabs()->Items(Tabs->ItemOfPosition(p))->Caption());
    return out;
  }

  std::unique_ptr<TForm> Form;
  TplixTabset* Tabs = nullptr;
  std::unique_ptr<TBitmap> Picture;
  Integer Clicks = 0;
  bool Consent = true;
  std::vector<Integer> Asked;
};

TEST_F(TabsetTest, DefaultsOfTheStrip) {
  EXPECT_EQ(TplixTabset(nullptr).Width(), 185);
  EXPECT_EQ(TplixTabset(nullptr).Height(), 21);
  EXPECT_EQ(Tabs->TabIndex(), -1);
  EXPECT_EQ(Tabs->VisibleTabs(), 0);
  EXPECT_EQ(Tabs->TabStyle(), tsClassic);
  EXPECT_EQ(Tabs->TabPosition(), pTop);
  EXPECT_EQ(Tabs->TabHeight(), 20);
  EXPECT_EQ(Tabs->StartMargin(), 5);
  EXPECT_EQ(Tabs->EndMargin(), 5);
  EXPECT_EQ(Tabs->TabMargin()->LeftMargin(), 2);
  EXPECT_EQ(Tabs->TabMargin()->TopMargin(), 2);
  EXPECT_EQ(Tabs->TabMargin()->RightMargin(), 0);
  EXPECT_EQ(Tabs->TabOverlap(), 0);
  EXPECT_EQ(Tabs->LowerSelected(), 2);
  EXPECT_TRUE(Tabs->AutoScroll());
  EXPECT_EQ(Tabs->ShowScroller(), ssAlways);
  EXPECT_EQ(Tabs->BackgroundColor(), clBtnFace);
  EXPECT_EQ(Tabs->SelectedColor(), clBtnFace);
  EXPECT_EQ(Tabs->SelectedColorTo(), clNone);
  EXPECT_EQ(Tabs->UnselectedColor(), clWindow);
  EXPECT_EQ(Tabs->UnSelectedColorTo(), clNone);
  EXPECT_EQ(Tabs->TabHoverColor(), clNone);
  EXPECT_EQ(Tabs->TabBorderColor(), clGray);
  EXPECT_EQ(Tabs->TextColor(), clBlack);
  EXPECT_EQ(Tabs->CloseButtonAt(), cbTabs);
  EXPECT_FALSE(Tabs->TabRearrange());
  EXPECT_FALSE(Tabs->ShowFocus());
  EXPECT_EQ(Tabs->Font()->Name(), u"Tahoma");
  EXPECT_FALSE(Tabs->ParentFont());
  EXPECT_FALSE(Tabs->Scroller()->Visible());
  EXPECT_EQ(Tabs->Scroller()->Parent(), Tabs);
  EXPECT_EQ(Tabs->Scroller()->Color(), clBtnFace);
  TTabMargin m;
  m.SetLeftMargin(7);
  m.SetTopMargin(1);
  m.SetRightMargin(3);
  Tabs->SetTabMargin(&m);
  EXPECT_EQ(Tabs->TabMargin()->LeftMargin(), 7);
  EXPECT_EQ(Tabs->TabMargin()->TopMargin(), 1);
  EXPECT_EQ(Tabs->TabMargin()->RightMargin(), 3);
  // The window class leaves the full repaints on resizing out.
  struct TOpen : TplixTabset {
    using TplixTabset::CreateParams;
    using TplixTabset::TplixTabset;
  } open(nullptr);
  TCreateParams p;
  p.WindowClass.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
  open.CreateParams(p);
  EXPECT_EQ(p.WindowClass.style & (CS_HREDRAW | CS_VREDRAW), 0u);
}

TEST_F(TabsetTest, NewItemsTakeTheStripsDefaultsAndSelectTheFirst) {
  Tabs->SetTextColor(clNavy);
  Tabs->SetUnselectedColor(clYellow);
  Tabs->SetUnSelectedColorTo(clRed);
  Tabs->SetGradientDirection(gdHorizontal);
  Tabs->SetHoverGradientDirection(gdHorizontal);
  TTabCollectionItem* a = Tabs->AdvTabs()->Add();
  EXPECT_EQ(a->Caption(), u"TabSheet1");
  EXPECT_TRUE(a->Visible());
  EXPECT_FALSE(a->ShowClose());
  EXPECT_EQ(a->TextColor(), clNavy);
  EXPECT_EQ(a->TabColor(), clYellow);
  EXPECT_EQ(a->TabColorTo(), clRed);
  EXPECT_EQ(a->TabGradientDirection(), gdHorizontal);
  EXPECT_EQ(a->HoverGradientDirection(), gdHorizontal);
  EXPECT_EQ(a->ImageIndex(), -1);
  EXPECT_EQ(Tabs->TabIndex(), 0);
  EXPECT_EQ(Clicks, 1);
  EXPECT_EQ(Asked, std::vector<Integer>{0});
  TTabCollectionItem* b = Tabs->AdvTabs()->Add();
  EXPECT_EQ(b->Caption(), u"TabSheet2");
  EXPECT_EQ(Tabs->TabListEntry(1), u"TabSheet2");
  // Already on the first: no second selection.
  EXPECT_EQ(Clicks, 1);
  // A later tab's number is its shown position + 1.
  a->SetVisible(false);
  EXPECT_EQ(Tabs->AdvTabs()->Add()->Caption(), u"TabSheet2");
}

TEST_F(TabsetTest, HidingShowingAndMovingKeepTheShownOrder) {
  for (const char16_t* c : {u"A", u"B", u"C", u"D"}) Add(c);
  TTabCollection* t = Tabs->AdvTabs();
  t->Items(1)->SetVisible(false);
  EXPECT_EQ(ShownCaptions(), (std::vector<WideString>{u"A", u"C", u"D"}));
  EXPECT_EQ(t->Items(2)->ShownIndex(), 1);
  EXPECT_EQ(t->Items(1)->ShownIndex(), -1);
  t->Items(1)->SetVisible(true);
  EXPECT_EQ(ShownCaptions(), (std::vector<WideString>{u"A", u"C", u"D", u"B"}));
  // A hidden item's caption reaches no shown tab.
  t->Items(0)->SetVisible(false);
  t->Items(0)->SetCaption(u"Hidden");
  EXPECT_EQ(ShownCaptions(), (std::vector<WideString>{u"C", u"D", u"B"}));
  for (Integer p = 0; p < 3; ++p) EXPECT_NE(Tabs->TabListEntry(p), u"Hidden");
  t->Items(2)->SetCaption(u"Cee");
  EXPECT_EQ(Tabs->TabListEntry(0), u"Cee");
  // Moving to a position that is not shown fails.
  try {
    Tabs->MoveItem(t->Items(2), 3);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Invalid Index");
  }
  EXPECT_THROW(Tabs->MoveItem(t->Items(0), 0), Exception);  // hidden
  Tabs->MoveItem(t->Items(2), 2);
  EXPECT_EQ(ShownCaptions(), (std::vector<WideString>{u"D", u"B", u"Cee"}));
  // Deleting an item renumbers the shown order's references.
  t->Delete(1);
  EXPECT_EQ(ShownCaptions(), (std::vector<WideString>{u"D", u"Cee"}));
  EXPECT_EQ(Tabs->ItemOfPosition(0), 2);
  EXPECT_EQ(Tabs->ItemOfPosition(1), 1);
  EXPECT_EQ(Tabs->ItemOfPosition(2), -1);
  t->Clear();
  EXPECT_EQ(Tabs->ShownCount(), 0);
  EXPECT_EQ(Tabs->TabIndex(), -1);
}

TEST_F(TabsetTest, SelectionAsATable) {
  for (const char16_t* c : {u"A", u"B", u"C"}) Add(c);
  Tabs->AdvTabs()->Items(0)->SetVisible(false);
  Tabs->AdvTabs()->Items(0)->SetVisible(true);  // shown order B, C, A
  Tabs->SetTabIndex(0);
  struct Case {
    Integer From, Write;
    bool Consent;
    Integer Expected;
    std::vector<Integer> Asked;  // AdvTabs indexes given to OnChange
    Integer Clicks;
  };
  const Case cases[] = {
      {0, 7, true, 2, {0}, 1},    // past the end: the last, shown as A (item 0)
      {0, -5, true, 2, {0}, 1},   // below -1: the last too
      {2, -1, true, -1, {}, 1},   // none, without asking
      {0, 1, false, 0, {2}, 0},   // refused
      {0, 0, true, 0, {}, 0},     // the same: nothing
      {1, 0, true, 0, {1}, 1},
  };
  for (const Case& c : cases) {
    Consent = true;
    Tabs->SetTabIndex(c.From);
    Asked.clear();
    Clicks = 0;
    Consent = c.Consent;
    Tabs->SetTabIndex(c.Write);
    EXPECT_EQ(Tabs->TabIndex(), c.Expected) << c.From << " -> " << c.Write;
    EXPECT_EQ(Asked, c.Asked) << c.From << " -> " << c.Write;
    EXPECT_EQ(Clicks, c.Clicks) << c.From << " -> " << c.Write;
  }
}

TEST_F(TabsetTest, ARefusedChangeLeavesScrollAndPictureAlone) {
  FixWidths(60);
  for (Integer i = 0; i < 5; ++i) Add(u"Tab");
  Show();
  ASSERT_EQ(Tabs->VisibleTabs(), 3);
  TBitmap before;
  Shot();
  before.Assign(Picture.get());
  Consent = false;
  Clicks = 0;
  Tabs->SetTabIndex(4);
  EXPECT_EQ(Tabs->TabIndex(), 0);
  EXPECT_EQ(Tabs->FirstShown(), 0);
  EXPECT_EQ(Clicks, 0);
  TCanvas* after = Shot();
  for (Integer x = 0; x < Tabs->Width(); ++x)
    for (Integer y = 0; y < Tabs->Height(); ++y) ASSERT_EQ(after->Pixel(x, y), before.Canvas()->Pixel(x, y));
  // Consented, the tab is brought into view: the tabs up to it fit.
  Consent = true;
  Tabs->SetTabIndex(4);
  EXPECT_EQ(Tabs->TabIndex(), 4);
  EXPECT_EQ(Tabs->FirstShown(), 2);
  EXPECT_EQ(Tabs->FirstShown() + Tabs->VisibleTabs() - 1, 4);
  Tabs->SetTabIndex(0);
  EXPECT_EQ(Tabs->FirstShown(), 0);
}

TEST_F(TabsetTest, HidingTheSelectedTabKeepsItsPositionAndClicks) {
  for (const char16_t* c : {u"A", u"B", u"C"}) Add(c);
  Tabs->SetTabIndex(2);
  Clicks = 0;
  Asked.clear();
  Tabs->AdvTabs()->Items(2)->SetVisible(false);
  EXPECT_EQ(Tabs->TabIndex(), 1);  // limited to the new count - 1
  EXPECT_EQ(Clicks, 1);
  EXPECT_TRUE(Asked.empty());
  // Hiding a tab before the selected one keeps the position, without a click.
  Tabs->AdvTabs()->Items(0)->SetVisible(false);
  EXPECT_EQ(Tabs->TabIndex(), 1 - 1 + 0);  // limited to 0: B is now the selected tab
  EXPECT_EQ(ShownCaptions(), std::vector<WideString>{u"B"});
  Tabs->AdvTabs()->Items(1)->SetVisible(false);
  EXPECT_EQ(Tabs->TabIndex(), -1);
  // Showing does not select.
  Tabs->AdvTabs()->Items(0)->SetVisible(true);
  EXPECT_EQ(Tabs->TabIndex(), -1);
}

TEST_F(TabsetTest, AltAndTheUnderlinedLetterSelect) {
  for (const char16_t* c : {u"&Details", u"Co&mments", u"&Links", u"Ta&sks"}) Add(c);
  Show();
  Tabs->SetFocus();
  VclTest::Key(Tabs, 'M', {ssAlt});
  EXPECT_EQ(Tabs->TabIndex(), 1);
  VclTest::Key(Tabs, 'S', {ssAlt});
  EXPECT_EQ(Tabs->TabIndex(), 3);
  VclTest::Key(Tabs, 'Q', {ssAlt});  // no tab has it
  EXPECT_EQ(Tabs->TabIndex(), 3);
  // A plain letter, and the arrows, do nothing.
  VclTest::Key(Tabs, 'L');
  VclTest::Key(Tabs, VK_LEFT);
  EXPECT_EQ(Tabs->TabIndex(), 3);
  EXPECT_EQ(Tabs->Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS, DLGC_WANTCHARS);
  // "&&" is an ampersand, not a mark.
  Tabs->AdvTabs()->Items(2)->SetCaption(u"R&&D");
  EXPECT_EQ(Tabs->Perform(CM_DIALOGCHAR, 'D', 0), 1);
  EXPECT_EQ(Tabs->TabIndex(), 0);
  EXPECT_EQ(Tabs->Perform(CM_DIALOGCHAR, 'R', 0), 0);
}

TEST_F(TabsetTest, TabWidthsFollowCaptionsMarginsAndPictures) {
  Add(u"Alpha");
  Add(u"B");
  Add(u"&Chi");
  EXPECT_EQ(Tabs->MeasureTab(0), TextWidthOf(u"Alpha") + 0 + 2 - 4);
  // One letter is as wide as "W": the jump bars' tabs are equal.
  EXPECT_EQ(Tabs->MeasureTab(1), TextWidthOf(u"W") - 2);
  EXPECT_EQ(Tabs->MeasureTab(2), TextWidthOf(u"&Chi") - 2);
  Tabs->TabMargin()->SetRightMargin(3);
  Tabs->TabMargin()->SetLeftMargin(6);
  Tabs->TabMargin()->SetTopMargin(1);
  EXPECT_EQ(Tabs->MeasureTab(0), TextWidthOf(u"Alpha") + 3 + 6 - 4);
  Tabs->SetTabPosition(pLeft);
  EXPECT_EQ(Tabs->MeasureTab(0), TextWidthOf(u"Alpha") + 3 + 1 - 4);
  Tabs->SetTabPosition(pTop);
  // A close box on the tab adds six blanks to what is measured.
  Tabs->AdvTabs()->Items(0)->SetShowClose(true);
  EXPECT_EQ(Tabs->TabListEntry(0), u"Alpha      ");
  EXPECT_EQ(Tabs->MeasureTab(0), TextWidthOf(u"Alpha      ") + 5);
  Tabs->SetCloseButtonAt(cbTabSet);
  EXPECT_EQ(Tabs->TabListEntry(0), u"Alpha");
  // A picture adds the list's width (its height for side tabs).
  auto* images = new TImageList(Form.get());
  images->SetSize(16, 12);
  Tabs->SetImages(images);
  Tabs->AdvTabs()->Items(0)->SetImageIndex(0);
  EXPECT_EQ(Tabs->MeasureTab(0), TextWidthOf(u"Alpha") + 5 + 16);
  Tabs->SetTabPosition(pRight);
  EXPECT_EQ(Tabs->MeasureTab(0), TextWidthOf(u"Alpha") + 3 + 1 - 4 + 12);
  delete images;
  EXPECT_EQ(Tabs->Images(), nullptr);
  EXPECT_EQ(Tabs->MeasureTab(0), TextWidthOf(u"Alpha") + 3 + 1 - 4);
  // OnMeasureTab has the last word.
  Tabs->OnMeasureTab = [](TObject*, Integer Index, Integer& W) { W += 100 * Index; };
  EXPECT_EQ(Tabs->MeasureTab(1), TextWidthOf(u"W") + 3 + 1 - 4 + 100);
}

TEST_F(TabsetTest, LayoutGivesEachTabItsWidthPlusNine) {
  FixWidths(40);
  for (Integer i = 0; i < 7; ++i) Add(u"Tab");
  Tabs->SetShowScroller(ssAuto);
  Show();
  // From StartMargin + 9 to 300 - EndMargin, then 15 less for the scroller
  // once they do not all fit: 5 tabs of 49 pixels.
  ASSERT_EQ(Tabs->VisibleTabs(), 5);
  for (Integer s = 0; s < 5; ++s) {
    EXPECT_EQ(Tabs->Slots()[s].Start, 14 + 49 * s);
    EXPECT_EQ(Tabs->Slots()[s].Width, 40);
  }
  EXPECT_TRUE(Tabs->Scroller()->Visible());
  EXPECT_EQ(Tabs->Scroller()->Left(), 300 - 15 - 2);
  EXPECT_EQ(Tabs->Scroller()->Top(), 0);
  EXPECT_EQ(Tabs->Scroller()->Max(), 2);
  // The program's start margin -6: the first tab at x = 3.
  Tabs->SetStartMargin(-6);
  Tabs->UpdateLayout();
  EXPECT_EQ(Tabs->Slots()[0].Start, 3);
  EXPECT_EQ(Tabs->VisibleTabs(), 5);  // 3 + 5 x 49 = 248 <= 280
  // Always a scroller: the stop moves in by the overlap + 24.
  Tabs->SetStartMargin(5);
  Tabs->SetShowScroller(ssAlways);
  Tabs->UpdateLayout();
  EXPECT_EQ(Tabs->VisibleTabs(), 5);  // 14 + 245 = 259 <= 271
  Tabs->SetTabOverlap(13);
  Tabs->UpdateLayout();
  EXPECT_EQ(Tabs->VisibleTabs(), 4);  // 259 > 258
  // All fit with ssAuto: no scroller.
  Tabs->SetTabOverlap(0);
  Tabs->SetShowScroller(ssAuto);
  FixWidths(20);
  Tabs->UpdateLayout();
  EXPECT_EQ(Tabs->VisibleTabs(), 7);
  EXPECT_FALSE(Tabs->Scroller()->Visible());
  // Side tabs lay out along the height, the scroller at the far end.
  Tabs->SetBounds(10, 10, 24, 150);
  Tabs->SetTabPosition(pLeft);
  Tabs->UpdateLayout();
  EXPECT_EQ(Tabs->Scroller()->ScrollPosition(), spVertical);
  EXPECT_EQ(Tabs->Slots()[0].Start, 14);
  EXPECT_EQ(Tabs->VisibleTabs(), 3);  // 14 + 3 x 29 = 101 <= 150 - 5 - 31
  EXPECT_EQ(Tabs->Scroller()->Left(), 24 - 16);
  EXPECT_EQ(Tabs->Scroller()->Top(), 150 - 31 - 2);
}

TEST_F(TabsetTest, TheScrollerOfTabsTooLongForTheStrip) {
  Tabs->SetWidth(185);
  FixWidths(60);
  for (Integer i = 0; i < 3; ++i) Add(u"Tab");
  Show();
  ASSERT_EQ(Tabs->VisibleTabs(), 2);
  EXPECT_TRUE(Tabs->Scroller()->Visible());
  EXPECT_EQ(Tabs->Scroller()->Max(), 3 - Tabs->VisibleTabs());
  EXPECT_EQ(Tabs->Scroller()->Position(), 0);
  // Its forward arrow makes the second tab the first in view.
  VclTest::Click(Tabs->Scroller(), 11, 8);
  VclTest::RunPostedMessages();
  EXPECT_EQ(Tabs->FirstShown(), 1);
  EXPECT_EQ(Tabs->TabIndex(), 0);  // scrolling does not select
  EXPECT_EQ(Tabs->TabAtPos(20, 5), 1);
  // Growing the strip brings the tabs back.
  Tabs->SetWidth(400);
  VclTest::RunPostedMessages();
  EXPECT_EQ(Tabs->FirstShown(), 0);
  EXPECT_EQ(Tabs->VisibleTabs(), 3);
}

TEST_F(TabsetTest, PressesHitWithinThreeOrFourPixels) {
  FixWidths(40);
  Tabs->SetHeight(30);
  for (Integer i = 0; i < 3; ++i) Add(u"Tab");
  Show();
  const auto& s = Tabs->Slots();
  const Integer end0 = s[0].Start + s[0].Width;  // 54; the next tab starts at 63
  struct Case {
    Integer X, Y, Expected;
  };
  const Case cases[] = {
      {end0 + 3, 2, 0},   // upper half: e = 3
      {end0 + 4, 2, -1},  // outside both
      {end0 + 4, 12, 0},  // lower half: e = 4
      {s[1].Start - 3, 2, 1},
      {s[1].Start - 4, 12, 1},
      {s[0].Start - 3, 2, 0},
      {s[0].Start - 4, 2, -1},
      {s[1].Start + 10, 20, 1},  // the band's last row
      {s[1].Start + 10, 21, -1},  // below the band
  };
  for (const Case& c : cases) {
    Tabs->SetTabIndex(2);
    VclTest::Click(Tabs, c.X, c.Y);
    VclTest::RunPostedMessages();
    EXPECT_EQ(Tabs->TabIndex(), c.Expected == -1 ? 2 : c.Expected) << c.X << ", " << c.Y;
  }
  // The tab under a point spans its start to start + width + 9.
  EXPECT_EQ(Tabs->TabAtPos(s[0].Start, 25), 0);
  EXPECT_EQ(Tabs->TabAtPos(s[1].Start - 1, 25), 0);
  EXPECT_EQ(Tabs->TabAtPos(s[1].Start, 25), 1);
  EXPECT_EQ(Tabs->TabAtPos(s[0].Start - 1, 5), -1);
  EXPECT_EQ(Tabs->TabAtPos(s[0].Start, 30), -1);  // outside the client area
}

TEST_F(TabsetTest, HoverNeedsAHoverColour) {
  FixWidths(40);
  for (Integer i = 0; i < 3; ++i) Add(u"");
  Show();
  const Integer x1 = Tabs->Slots()[1].Start + 5;
  VclTest::MouseMove(Tabs, x1, 5);
  EXPECT_EQ(Tabs->HoverTab(), -1);
  Tabs->SetTabHoverColorTo(clAqua);
  VclTest::MouseMove(Tabs, x1, 5);
  EXPECT_EQ(Tabs->HoverTab(), 1);
  // Over the band's empty part the hover tab stays.
  VclTest::MouseMove(Tabs, 280, 5);
  EXPECT_EQ(Tabs->HoverTab(), 1);
  Tabs->Perform(CM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(Tabs->HoverTab(), -1);
  // The hover tab is painted in the hover colour.
  Tabs->SetTabStyle(tsClassic);
  Tabs->SetTabHoverColor(clLime);
  Tabs->SetTabHoverColorTo(clNone);
  VclTest::MouseMove(Tabs, Tabs->Slots()[2].Start + 5, 5);
  TCanvas* c = Shot();
  EXPECT_EQ(c->Pixel(Tabs->Slots()[2].Start + 20, 10), clLime);
  EXPECT_EQ(c->Pixel(Tabs->Slots()[1].Start + 20, 10), ColorToRGB(clWindow));
}

// tsSingleSlant in the four positions: the selected top tab from row 1,
// unselected ones LowerSelected lower, the baseline at y = band - 1.
TEST_F(TabsetTest, SingleSlantInTheFourPositions) {
  FixWidths(50);
  for (Integer i = 0; i < 3; ++i) Add(u"");
  Tabs->SetTabStyle(tsSingleSlant);
  Tabs->SetShowScroller(ssAuto);
  Tabs->SetBackgroundColor(clTeal);
  Tabs->SetSelectedColor(clWhite);
  Tabs->SetUnselectedColor(clYellow);
  Tabs->SetTabBorderColor(clBlack);
  Tabs->SetTabIndex(1);
  Show();
  const Integer sel = Tabs->Slots()[1].Start + 25, other = Tabs->Slots()[0].Start + 25;
  TCanvas* c = Shot();
  EXPECT_EQ(c->Pixel(sel, 0), clTeal);
  EXPECT_EQ(c->Pixel(sel, 1), clWhite);
  EXPECT_EQ(c->Pixel(other, 2), clTeal);
  EXPECT_EQ(c->Pixel(other, 3), clYellow);
  for (Integer x : {0, sel, other, 299}) EXPECT_EQ(c->Pixel(x, 19), clBlack) << x;
  EXPECT_EQ(c->Pixel(sel, 20), clTeal);
  // The top right corner is rounded: its very corner pixel stays background.
  const Integer right = Tabs->Slots()[1].Start + 50 + 10;
  EXPECT_EQ(c->Pixel(right - 1, 1), clTeal);
  EXPECT_EQ(c->Pixel(right - 8, 1), clWhite);

  // Bottom: the baseline at y = 0, the selected shape from row 0, the
  // others LowerSelected lower.
  Tabs->SetTabPosition(pBottom);
  c = Shot();
  for (Integer x : {0, sel, other}) EXPECT_EQ(c->Pixel(x, 0), clBlack) << x;
  EXPECT_EQ(c->Pixel(sel, 1), clWhite);
  EXPECT_EQ(c->Pixel(other, 1), clTeal);
  EXPECT_EQ(c->Pixel(other, 2), clYellow);
  EXPECT_EQ(c->Pixel(sel, 19), clWhite);
  EXPECT_EQ(c->Pixel(sel, 20), clTeal);

  // Right: the shapes from x = 0; with LowerSelected -2 unselected ones
  // reach 2 pixels less far out. No baseline.
  Tabs->SetBounds(10, 10, 30, 200);
  Tabs->SetTabPosition(pRight);
  Tabs->SetLowerSelected(-2);
  VclTest::RunPostedMessages();
  const Integer selY = Tabs->Slots()[1].Start + 5, otherY = Tabs->Slots()[0].Start + 5;
  c = Shot();
  EXPECT_EQ(c->Pixel(0, selY), clWhite);
  EXPECT_EQ(c->Pixel(19, selY), clWhite);
  EXPECT_EQ(c->Pixel(20, selY), clTeal);
  EXPECT_EQ(c->Pixel(17, otherY), clYellow);
  EXPECT_EQ(c->Pixel(18, otherY), clTeal);
  // A tab's first row is left to the tab before it, which lies on top.
  EXPECT_EQ(c->Pixel(0, Tabs->Slots()[0].Start), clTeal);
  EXPECT_EQ(c->Pixel(0, Tabs->Slots()[1].Start), clYellow);

  // Left: polygons outlined in the border colour, the baseline at x = band - 1.
  Tabs->SetTabPosition(pLeft);
  Tabs->SetLowerSelected(2);
  c = Shot();
  EXPECT_EQ(c->Pixel(19, 2), clBlack);
  EXPECT_EQ(c->Pixel(19, 199), clBlack);
  EXPECT_EQ(c->Pixel(0, selY + 5), clBlack);
  EXPECT_EQ(c->Pixel(8, selY + 5), clWhite);
  EXPECT_EQ(c->Pixel(8, otherY + 5), clYellow);
  EXPECT_EQ(c->Pixel(25, selY + 5), clTeal);
}

// Side captions are turned: left tabs read upwards, right tabs downwards;
// the first letters (the heavy ones here) show at the start of reading.
TEST_F(TabsetTest, SideCaptionsAreTurned) {
  Tabs->SetBounds(10, 10, 24, 240);
  Tabs->SetTabStyle(tsSingleSlant);
  Tabs->SetBackgroundColor(clWhite);
  Tabs->SetSelectedColor(clWhite);
  Tabs->SetUnselectedColor(clWhite);
  Tabs->SetTabBorderColor(clWhite);
  Tabs->SetShowScroller(ssAuto);
  Tabs->SetTabPosition(pRight);
  TTabCollectionItem* item = Add(u"WWW..........");
  item->SetTextColor(clBlack);
  Show();
  auto inkRows = [&](TCanvas* C, Integer& First, Integer& Last, Integer& Heavy) {
    First = -1;
    Last = -1;
    std::vector<Integer> counts(240, 0);
    for (Integer y = 0; y < 240; ++y)
      for (Integer x = 0; x < 24; ++x)
        if (GetRValue(C->Pixel(x, y)) < 128) {
          ++counts[y];
          if (First < 0) First = y;
          Last = y;
        }
    Integer firstHalf = 0, secondHalf = 0;
    for (Integer y = First; y <= Last; ++y) (y < (First + Last) / 2 ? firstHalf : secondHalf) += counts[y];
    Heavy = firstHalf > secondHalf ? 0 : 1;
  };
  Integer first, last, heavy;
  inkRows(Shot(), first, last, heavy);
  ASSERT_GE(first, 0);
  EXPECT_GT(last - first, 40);  // the text runs down the strip
  EXPECT_EQ(heavy, 0);          // from the top
  Tabs->SetTabPosition(pLeft);
  inkRows(Shot(), first, last, heavy);
  ASSERT_GE(first, 0);
  EXPECT_GT(last - first, 40);
  EXPECT_EQ(heavy, 1);  // from the bottom up
}

TEST_F(TabsetTest, OtherStylesAndTheSixteenBandGradient) {
  FixWidths(50);
  Add(u"");
  Add(u"");
  Tabs->SetBackgroundColor(clTeal);
  Tabs->SetTabBorderColor(clBlack);
  Tabs->SetSelectedColor(RGB(0, 0, 0));
  Tabs->SetSelectedColorTo(RGB(160, 160, 160));
  Tabs->SetShowScroller(ssAuto);
  Show();
  const Integer x = Tabs->Slots()[0].Start + 25;
  TCanvas* c = Shot();
  // Classic: filled and outlined; the selected tab's bands top to bottom.
  EXPECT_EQ(c->Pixel(x, 0), clBlack);
  EXPECT_EQ(c->Pixel(Tabs->Slots()[0].Start, 10), clBlack);
  EXPECT_EQ(c->Pixel(x, 3), Grey(20));
  EXPECT_EQ(c->Pixel(x, 10), Grey(80));
  EXPECT_EQ(c->Pixel(x, 18), Grey(140));
  // Side by side with gdHorizontal.
  Tabs->AdvTabs()->Items(0)->SetTabGradientDirection(gdHorizontal);
  c = Shot();
  const Integer l = Tabs->Slots()[0].Start;  // a 60-pixel tab: bands of 3.75
  EXPECT_EQ(c->Pixel(l + 5, 10), Grey(10));
  EXPECT_EQ(c->Pixel(l + 31, 10), Grey(80));
  // The unselected tab keeps its own colour.
  EXPECT_EQ(c->Pixel(Tabs->Slots()[1].Start + 25, 10), ColorToRGB(clWindow));

  // Right rounded edge: the rectangle filled first, then the rounded shape.
  Tabs->SetSelectedColorTo(clNone);
  Tabs->SetSelectedColor(clWhite);
  Tabs->SetTabStyle(tsRightRoundedEdge);
  Tabs->AdvTabs()->Items(1)->SetTabColor(clRed);
  Tabs->SetUnselectedColor(clYellow);
  c = Shot();
  const Integer x1 = Tabs->Slots()[1].Start + 25;
  EXPECT_EQ(c->Pixel(x1, 1), clRed);     // above the lowered shape: the rectangle
  EXPECT_EQ(c->Pixel(x1, 5), clYellow);  // the shape
  EXPECT_EQ(c->Pixel(x, 1), clWhite);

  // DotNet: the selected tab open towards the content, the baseline only
  // beside the tabs in view, separators in the selected colour.
  Tabs->SetTabStyle(tsDotNet);
  Tabs->SetTabIndex(1);
  c = Shot();
  EXPECT_EQ(c->Pixel(2, 19), clBlack);    // baseline before the first tab
  EXPECT_EQ(c->Pixel(290, 19), clBlack);  // and after the last
  EXPECT_EQ(c->Pixel(x1, 0), clBlack);    // the selected tab's top edge
  EXPECT_EQ(c->Pixel(x1, 19), clWhite);   // open at the bottom
  EXPECT_EQ(c->Pixel(x, 19), clBlack);    // the unselected one's content line
  EXPECT_EQ(c->Pixel(x, 10), ColorToRGB(clWindow));
}

TEST_F(TabsetTest, CloseBoxesAskAndCloseTheSelectedTab) {
  FixWidths(50);
  for (const char16_t* c : {u"A", u"B", u"C"}) Add(c);
  Tabs->SetShowScroller(ssAuto);
  for (Integer i = 0; i < 3; ++i) Tabs->AdvTabs()->Items(i)->SetShowClose(true);
  std::vector<Integer> closed;
  bool canClose = false;
  Tabs->OnCanClose = [&](TObject*, Integer Tab, bool& Can) {
    EXPECT_EQ(Tab, Tabs->ItemOfPosition(Tabs->TabIndex()));
    Can = canClose;
  };
  Tabs->OnTabClose = [&](TObject*, Integer Tab) { closed.push_back(Tab); };
  Tabs->SetTabIndex(1);
  Show();
  const TRect box = Tabs->TabCloseRect(1);
  EXPECT_EQ(box.Width(), 12);
  EXPECT_EQ(box.Height(), 11);
  EXPECT_EQ(box.Left, Tabs->Slots()[1].Start + 2 + 2);
  EXPECT_EQ(box.Top, 2 + 2 + 2);  // lowered by LowerSelected on the selected tab
  EXPECT_EQ(Tabs->TabCloseRect(0).Top, 4);
  // White with a grey frame and a black cross; hot: a black frame.
  TCanvas* c = Shot();
  EXPECT_EQ(c->Pixel(box.Left, box.Top), clGray);
  EXPECT_EQ(c->Pixel(box.Left + 1, box.Top + 1), clWhite);
  EXPECT_EQ(c->Pixel(box.Left + 3, box.Top + 3), clBlack);
  VclTest::MouseMove(Tabs, box.Left + 5, box.Top + 5);
  c = Shot();
  EXPECT_EQ(c->Pixel(box.Left, box.Top), clBlack);
  // Refused: nothing changes.
  VclTest::Click(Tabs, box.Left + 5, box.Top + 5);
  EXPECT_EQ(Tabs->ShownCount(), 3);
  EXPECT_TRUE(closed.empty());
  // Pressed, then released elsewhere: nothing is asked.
  canClose = true;
  VclTest::MouseDown(Tabs, box.Left + 5, box.Top + 5);
  VclTest::MouseUp(Tabs, 200, 5);
  EXPECT_EQ(Tabs->ShownCount(), 3);
  // Allowed: the previous tab is selected, OnTabClose tells, the item hides.
  VclTest::Click(Tabs, box.Left + 5, box.Top + 5);
  EXPECT_EQ(closed, std::vector<Integer>{1});
  EXPECT_FALSE(Tabs->AdvTabs()->Items(1)->Visible());
  EXPECT_EQ(Tabs->TabIndex(), 0);
  EXPECT_EQ(ShownCaptions(), (std::vector<WideString>{u"A", u"C"}));
  // Closing the first selects the last.
  VclTest::RunPostedMessages();
  const TRect first = Tabs->TabCloseRect(0);
  VclTest::Click(Tabs, first.Left + 5, first.Top + 5);
  EXPECT_EQ(closed, (std::vector<Integer>{1, 0}));
  EXPECT_EQ(ShownCaptions(), std::vector<WideString>{u"C"});
  EXPECT_EQ(Tabs->TabIndex(), 0);

  // One close button for the strip, at its end corner.
  Tabs->AdvTabs()->Items(0)->SetVisible(true);
  Tabs->SetCloseButtonAt(cbTabSet);
  VclTest::RunPostedMessages();
  EXPECT_EQ(Tabs->TabCloseRect(0), TRect());
  EXPECT_EQ(Tabs->StripCloseRect(), Rect(300 - 15, 3, 300 - 3, 15));
  VclTest::Click(Tabs, 300 - 9, 9);
  EXPECT_EQ(closed, (std::vector<Integer>{1, 0, 2}));
  EXPECT_EQ(ShownCaptions(), std::vector<WideString>{u"A"});
  // Without a close box on the selected tab the button does nothing.
  Tabs->AdvTabs()->Items(0)->SetShowClose(false);
  VclTest::Click(Tabs, 300 - 9, 9);
  EXPECT_EQ(closed.size(), 3u);
}

TEST_F(TabsetTest, DropPositionsAsATable) {
  FixWidths(40);
  for (Integer i = 0; i < 5; ++i) Add(WideString(1, static_cast<char16_t>(u'A' + i)));
  Tabs->SetTabRearrange(true);
  Tabs->SetShowScroller(ssAuto);
  Show();
  std::vector<std::pair<Integer, Integer>> moved;
  Tabs->OnTabMoved = [&](TObject*, Integer From, Integer To) { moved.push_back({From, To}); };
  struct Case {
    Integer Selected, Target;
    bool LeftHalf;
    Integer Expected;
  };
  const Case cases[] = {
      {0, 2, false, 2}, {0, 2, true, 1}, {3, 1, false, 2}, {3, 1, true, 1},
      {4, 3, true, 3},  {4, 3, false, 4}, {1, 0, true, 0},  {1, 0, false, 1},
  };
  for (const Case& c : cases) {
    Tabs->AdvTabs()->Clear();
    for (Integer i = 0; i < 5; ++i) Add(WideString(1, static_cast<char16_t>(u'A' + i)));
    Tabs->SetTabIndex(c.Selected);
    Tabs->UpdateLayout();
    moved.clear();
    const auto& slot = Tabs->Slots()[c.Target];
    const Integer half = slot.Start + (slot.Width + 9) / 2;
    Tabs->DragDrop(Tabs, c.LeftHalf ? half - 1 : half, 5);
    const WideString moving(1, static_cast<char16_t>(u'A' + c.Selected));
    EXPECT_EQ(ShownCaptions()[c.Expected], moving) << c.Selected << " onto " << c.Target;
    EXPECT_EQ(Tabs->TabIndex(), c.Expected);
    EXPECT_EQ(moved, (std::vector<std::pair<Integer, Integer>>{{c.Selected, c.Expected}}));
  }
  // A drop on the selected tab itself does nothing.
  moved.clear();
  Tabs->DragDrop(Tabs, Tabs->Slots()[Tabs->TabIndex()].Start + 3, 5);
  EXPECT_TRUE(moved.empty());
}

TEST_F(TabsetTest, DraggingStartsAfterSixPixels) {
  FixWidths(40);
  for (Integer i = 0; i < 4; ++i) Add(WideString(1, static_cast<char16_t>(u'A' + i)));
  Tabs->SetShowScroller(ssAuto);
  Show();
  std::vector<std::pair<Integer, Integer>> moved;
  Tabs->OnTabMoved = [&](TObject*, Integer From, Integer To) { moved.push_back({From, To}); };
  const Integer x0 = Tabs->Slots()[0].Start + 10;
  const Integer x2 = Tabs->Slots()[2].Start + 40;
  // Without TabRearrange a drag moves nothing.
  VclTest::Drag(Tabs, {x0, 5}, Tabs, {x2, 5});
  EXPECT_TRUE(moved.empty());
  Tabs->SetTabRearrange(true);
  Tabs->SetTabIndex(1);
  Integer started = 0;
  Tabs->OnStartDrag = [&](TObject*, TDragObject*&) { ++started; };
  // Five pixels are still a press; the sixth starts the drag.
  VclTest::MouseDown(Tabs, x0, 5);
  VclTest::MouseMove(Tabs, x0 + 5, 5);
  EXPECT_EQ(started, 0);
  VclTest::MouseUp(Tabs, x0 + 5, 5);
  EXPECT_EQ(Tabs->TabIndex(), 0);
  EXPECT_FALSE(Tabs->Dragging());
  EXPECT_TRUE(moved.empty());
  VclTest::MouseDown(Tabs, x0, 5);
  VclTest::MouseMove(Tabs, x0 + 6, 5);
  EXPECT_EQ(started, 1);
  VclTest::MouseUp(Tabs, x0 + 6, 5);  // dropped on itself: nothing moves
  EXPECT_TRUE(moved.empty());
  Tabs->SetTabIndex(1);
  VclTest::Drag(Tabs, {x0, 5}, Tabs, {x2, 5});
  EXPECT_EQ(moved, (std::vector<std::pair<Integer, Integer>>{{0, 2}}));
  EXPECT_EQ(ShownCaptions(), (std::vector<WideString>{u"B", u"C", u"A", u"D"}));
  EXPECT_EQ(Tabs->TabIndex(), 2);
}

TEST_F(TabsetTest, DrawRoundedTabKinds) {
  TBitmap32 b;
  b.SetSize(40, 20);
  b.Clear(clWhite32);
  TplixTabset::DrawRoundedTab(&b, Rect(0, 0, 40, 20), clRed, 2, clBlack);
  EXPECT_EQ(b.Pixel(10, 5), clRed32);
  EXPECT_EQ(b.Pixel(39, 0), clWhite32);  // the rounded corner
  EXPECT_EQ(AlphaComponent(b.Pixel(0, 10)), 255);
  EXPECT_LT(RedComponent(b.Pixel(0, 10)), 100);  // the outline
  // The shading band along the bottom darkens towards the edge.
  EXPECT_EQ(b.Pixel(10, 11), clRed32);
  EXPECT_LT(RedComponent(b.Pixel(10, 18)), RedComponent(b.Pixel(10, 13)));
  EXPECT_GE(RedComponent(b.Pixel(10, 18)), 255 - 32);
  // Kind 3: the band along the top.
  b.Clear(clWhite32);
  TplixTabset::DrawRoundedTab(&b, Rect(0, 0, 40, 20), clRed, 3, clBlack);
  EXPECT_LT(RedComponent(b.Pixel(10, 1)), 255);
  EXPECT_EQ(b.Pixel(10, 12), clRed32);
  EXPECT_EQ(b.Pixel(10, 17), clRed32);
  // Kind 1: the bottom right corner swept, no band.
  b.Clear(clWhite32);
  TplixTabset::DrawRoundedTab(&b, Rect(0, 0, 40, 20), clRed, 1, clBlack);
  EXPECT_EQ(b.Pixel(38, 18), clWhite32);
  EXPECT_EQ(b.Pixel(39, 0), clBlack32);
  EXPECT_EQ(b.Pixel(10, 1), clRed32);
  EXPECT_EQ(b.Pixel(5, 17), clRed32);
  // In a rectangle of its own, nothing outside it changes.
  b.Clear(clWhite32);
  TplixTabset::DrawRoundedTab(&b, Rect(10, 5, 30, 20), clRed, 2, clBlack);
  EXPECT_EQ(b.Pixel(9, 10), clWhite32);
  EXPECT_EQ(b.Pixel(15, 4), clWhite32);
  EXPECT_EQ(b.Pixel(15, 10), clRed32);
  // No bitmap, an empty one: nothing.
  TplixTabset::DrawRoundedTab(nullptr, Rect(0, 0, 40, 20), clRed, 2, clBlack);
  TBitmap32 empty;
  TplixTabset::DrawRoundedTab(&empty, Rect(0, 0, 40, 20), clRed, 2, clBlack);
  EXPECT_TRUE(empty.Empty());
}

TEST_F(TabsetTest, PicturesOnTabsAndTheFocusRectangle) {
  FixWidths(40);
  Add(u"");
  Add(u"");
  Tabs->SetShowScroller(ssAuto);
  Tabs->SetBackgroundColor(clTeal);
  auto* images = new TPlixPngImageList(Form.get());
  images->SetSize(8, 8);
  TBitmap32 red;
  red.SetSize(8, 8);
  red.Clear(clRed32);
  TMemoryStream png;
  red.SavePngToStream(png);
  png.SetPosition(0);
  images->AddPngStream(png);
  Tabs->SetImages(images);
  Tabs->AdvTabs()->Items(1)->SetImageIndex(0);
  Tabs->AdvTabs()->Items(0)->SetImageIndex(5);  // not in the list: nothing
  Tabs->SetShowFocus(true);
  Show();
  TCanvas* c = Shot();
  // The picture at the content's top left (left + margin, top + margin).
  const Integer l1 = Tabs->Slots()[1].Start;
  EXPECT_EQ(c->Pixel(l1 + 2, 2), clRed);
  EXPECT_EQ(c->Pixel(l1 + 9, 9), clRed);
  EXPECT_NE(c->Pixel(Tabs->Slots()[0].Start + 3, 7), clRed);
  // The dotted focus rectangle of the selected tab only.
  auto dots = [&](Integer From, Integer To, Integer Y) {
    Integer n = 0;
    for (Integer x = From; x < To; ++x) n += c->Pixel(x, Y) == clBlack;
    return n;
  };
  const Integer l0 = Tabs->Slots()[0].Start;
  EXPECT_GT(dots(l0 + 5, l0 + 45, 3), 5);
  EXPECT_LT(dots(l0 + 5, l0 + 45, 3), 40);
  EXPECT_GT(dots(l0 + 5, l0 + 45, 20 - 4), 5);
  EXPECT_EQ(dots(l1 + 12, l1 + 45, 3), 0);
}

}  // namespace

namespace {

// The strips as the program's windows colour them: the background the base
// lowered by 32, the selected tabs and the border in the base, the other
// tabs the base lowered by 16, the hover tab in the window colour.
void ThemeStrip(TplixTabset* S) {
  S->SetTabStyle(tsSingleSlant);
  S->SetBackgroundColor(ShiftColor(ThemeBtnFace, -32));
  S->SetSelectedColor(ThemeBtnFace);
  S->SetSelectedColorTo(ThemeBtnFace);
  S->SetTabBorderColor(ThemeBtnFace);
  S->SetTabHoverBorder(ThemeWindow);
  S->SetTabHoverColor(ThemeWindow);
  S->SetTabHoverColorTo(ThemeWindow);
  S->SetUnselectedColor(ShiftColor(ThemeBtnFace, -16));
  S->SetUnSelectedColorTo(ShiftColor(ThemeBtnFace, -16));
  S->SetTextColor(ThemeWindowText);
  S->Font()->SetColor(ThemeWindowText);
  for (Integer i = 0; i < S->AdvTabs()->Count(); ++i) {
    TTabCollectionItem* t = S->AdvTabs()->Items(i);
    t->SetTextColor(ThemeWindowText);
    t->SetTabColor(S->UnselectedColor());
    t->SetTabColorTo(S->UnSelectedColorTo());
  }
}

TEST_F(TabsetTest, ScreenshotsOfTheFourPositions) {
  SetThemeColor(RGB(222, 224, 230));
  const struct {
    TAdvTabPosition Position;
    const char* File;
    TRect Bounds;
  } strips[] = {
      {pTop, "tabset-top.png", Rect(10, 10, 330, 34)},
      {pBottom, "tabset-bottom.png", Rect(10, 10, 330, 34)},
      {pLeft, "tabset-left.png", Rect(10, 10, 34, 300)},
      {pRight, "tabset-right.png", Rect(10, 10, 34, 300)},
  };
  Form->SetColor(ThemeBtnFace);
  for (const auto& s : strips) {
    auto* strip = new TplixTabset(Form.get());
    strip->SetParent(Form.get());
    strip->SetBoundsRect(s.Bounds);
    for (const char16_t* c : {u"&Details", u"Co&mments", u"&Links", u"Ta&sks"}) strip->AdvTabs()->Add()->SetCaption(c);
    strip->SetStartMargin(-6);
    strip->SetTabPosition(s.Position);
    strip->SetLowerSelected(s.Position == pRight ? -2 : 2);
    ThemeStrip(strip);
    strip->SetTabIndex(1);
    Form->Show();
    VclTest::RunPostedMessages();
    // The pointer over the third tab shows the hover colour.
    const auto& slot = strip->Slots()[2];
    if (s.Position == pTop || s.Position == pBottom)
      VclTest::MouseMove(strip, slot.Start + 10, 8);
    else
      VclTest::MouseMove(strip, 8, slot.Start + 10);
    EXPECT_EQ(strip->HoverTab(), 2);
    EXPECT_TRUE(VclTest::GrabPng(strip, (ShotFolder() / s.File).string()));
    delete strip;
  }
}

TEST_F(TabsetTest, ScreenshotOfTheOtherStyles) {
  Form->SetBounds(100, 100, 360, 200);
  Form->SetColor(clBtnFace);
  const TAdvTabStyle styles[] = {tsClassic, tsDotNet, tsRightRoundedEdge, tsSingleSlant};
  Integer top = 10;
  std::vector<TplixTabset*> strips;
  for (const TAdvTabStyle style : styles) {
    auto* strip = new TplixTabset(Form.get());
    strip->SetParent(Form.get());
    strip->SetBounds(10, top, 330, 24);
    top += 30;
    for (const char16_t* c : {u"First", u"Second", u"Third", u"Fourth", u"Fifth", u"Sixth", u"Seventh", u"Eighth"})
      strip->AdvTabs()->Add()->SetCaption(c);
    strip->SetTabStyle(style);
    strip->SetBackgroundColor(RGB(200, 205, 215));
    strip->SetSelectedColor(clWhite);
    strip->SetSelectedColorTo(RGB(210, 225, 245));
    strip->SetTabBorderColor(RGB(110, 120, 140));
    strip->SetUnselectedColor(RGB(225, 228, 235));
    for (Integer i = 0; i < 8; ++i) {
      strip->AdvTabs()->Items(i)->SetTabColor(RGB(235, 235, 240));
      strip->AdvTabs()->Items(i)->SetTabColorTo(RGB(200, 200, 210));
    }
    strip->AdvTabs()->Items(2)->SetShowClose(true);
    strip->SetTabIndex(2);
    strips.push_back(strip);
  }
  strips[1]->SetShowFocus(true);
  strips[3]->SetTabIndex(7);
  Form->Show();
  VclTest::RunPostedMessages();
  // Each strip is too short for eight tabs: its scroller shows.
  for (TplixTabset* s : strips) {
    EXPECT_TRUE(s->Scroller()->Visible());
    EXPECT_LT(s->VisibleTabs(), 8);
  }
  EXPECT_GT(strips[3]->FirstShown(), 0);
  EXPECT_TRUE(VclTest::GrabPng(Form.get(), (ShotFolder() / "tabset-styles.png").string()));
}

}  // namespace
