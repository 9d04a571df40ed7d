// Pictures of the edit controls: the themed edits (plain, placeholder, a
// coloured web address) and the edit family in its looks, a themed combo
// box with its list open, number edits with their gauges and the pop-up
// track bar, and a tree cell being edited. Each picture is checked where the
// looks can be told by a pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "controls/MFEdit.h"
#include "controls/PlixEdit.h"
#include "controls/VSTEdit.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "tests/controls/EditFixture.h"

namespace {

class EditScreenshot : public EditFormTest {
protected:
  void SetUp() override {
    EditFormTest::SetUp();
    ShotForm(440, 360);
    DefaultWidth = 180;
  }
  // A new form in the palette's face colour.
  void ShotForm(Integer W, Integer H) {
    NewForm(W, H);
    Form->SetColor(ThemeBtnFace);
  }
  // A pixel of a shot of the form, at a point of one of its controls.
  static TColor At(TBitmap& Shot, TControl* Form, TControl* C, Integer X, Integer Y) {
    const TPoint s = C->ClientToScreen({X, Y}), o = Form->ClientToScreen({0, 0});
    return Shot.Canvas()->Pixel(s.X - o.X, s.Y - o.Y);
  }
  static std::string Shot(const std::string& Name) { return (ShotFolder() / Name).string(); }
  // The form with a pop-up window of its drawn where it shows on the screen.
  void ShotWithPopup(TCustomForm* Popup, const std::string& Name) {
    TBitmap shot, popup;
    ASSERT_TRUE(VclTest::Grab(Form.get(), shot));
    ASSERT_TRUE(VclTest::Grab(Popup, popup));
    const TPoint origin = Form->ClientToScreen({0, 0});
    shot.Canvas()->Draw(Popup->Left() - origin.X, Popup->Top() - origin.Y, &popup);
    TPngImage png;
    png.AssignFromBitmap(shot);
    png.SaveToFile(Shot(Name));
  }
};

TEST_F(EditScreenshot, TheEditsInTheirLooks) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "windows");
    SetThemeColor(dark ? RGB(45, 45, 48) : clBtnFace);
    ShotForm(440, 360);
    auto* plain = Add<TplixEdit>(10, 10);
    plain->SetText(u"Plain text");
    auto* hint = Add<TplixEdit>(10, 40);
    hint->Decorate = true;
    hint->HintText = u"Search the notes";
    auto* url = Add<TplixEdit>(10, 70);
    url->Decorate = true;
    url->SetText(u"http://host:8080/p/index");
    auto* combo = Add<TplixComboBox>(10, 100);
    combo->Items()->Add(u"Monday");
    combo->SetItemIndex(0);

    auto* focused = Add<TMFEdit>(220, 10);
    focused->SetFocusedColor(RGB(220, 235, 255));
    focused->SetText(u"focused");
    auto* required = Add<TMFEdit>(220, 40);
    required->SetRequired(true);
    auto* underline = Add<TMFEdit>(220, 70);
    underline->SetEditStyle(esUnderline);
    underline->SetText(u"underlined");
    auto* lowered = Add<TMFEdit>(220, 100);
    lowered->SetEditStyle(esUnderline);
    lowered->SetLineStyle(bsLowered);
    lowered->SetText(u"lowered line");
    auto* button = Add<TMFButtonEdit>(220, 130);
    button->SetGlyphStyle(gsDropDown);
    button->SetText(u"with a button");
    auto* family = Add<TMFComboEdit>(220, 160);
    family->Items()->Add(u"home");
    family->SetText(u"home");
    auto* picker = Add<TMFDateTimeEdit>(220, 190);
    picker->SetDate(EncodeDate(2024, 3, 7));
    auto* flat = Add<TMFEdit>(220, 220);
    flat->SetEditStyle(esCtl2D);
    flat->SetText(u"flat frame");
    // The palette's colours and font, as every window of the program has.
    RestyleForm(Form.get());
    // The family is not themed: on its window colour it keeps the window
    // text colour (the underlined ones show the form's colours).
    for (TWinControl* c : std::initializer_list<TWinControl*>{focused, required, button, family, picker, flat})
      c->Font()->SetColor(clWindowText);
    ShowForm();
    focused->SetFocus();
    VclTest::RunPostedMessages();
    ASSERT_TRUE(VclTest::GrabPng(Form.get(), Shot(dark ? "edits_dark.png" : "edits_windows.png")));

    TBitmap shot;
    ASSERT_TRUE(VclTest::Grab(Form.get(), shot));
    EXPECT_EQ(At(shot, Form.get(), required, 60, 8), ColorToRGB(MFRequiredColor));
    EXPECT_EQ(At(shot, Form.get(), focused, 80, 3), RGB(220, 235, 255));
    // The underline: highlight over shadow, swapped for the lowered line.
    const Integer h = underline->Height();
    EXPECT_EQ(At(shot, Form.get(), underline, 150, h - 2), ColorToRGB(clBtnHighlight));
    EXPECT_EQ(At(shot, Form.get(), underline, 150, h - 1), ColorToRGB(clBtnShadow));
    EXPECT_EQ(At(shot, Form.get(), lowered, 150, h - 2), ColorToRGB(clBtnShadow));
    EXPECT_EQ(At(shot, Form.get(), lowered, 150, h - 1), ColorToRGB(clBtnHighlight));
    // In the dark set the text is light on dark: the placeholder's lightest
    // pixel is its soft colour, the plain text's is lighter.
    auto lightest = [&](TControl* C) {
      Integer most = 0;
      for (Integer x = 2; x < C->ClientWidth() - 2; ++x)
        for (Integer y = 2; y < C->ClientHeight() - 2; ++y) {
          const TColor p = At(shot, Form.get(), C, x, y);
          most = std::max<Integer>(most, GetRValue(p) + GetGValue(p) + GetBValue(p));
        }
      return most;
    };
    if (dark) {
      const TColor s = ColorToRGB(ThemeWindowTextSoft);
      const Integer softSum = GetRValue(s) + GetGValue(s) + GetBValue(s);
      EXPECT_NEAR(lightest(hint), softSum, 12);
      EXPECT_GT(lightest(plain), softSum + 60);
    }
    Form.reset();
  }
}

TEST_F(EditScreenshot, AComboBoxWithItsListOpen) {
  auto* combo = Add<TplixComboBox>(20, 20, 160, 21);
  for (const char16_t* day : {u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday"}) combo->Items()->Add(day);
  combo->SetItemIndex(2);
  ShowForm();
  combo->SetFocus();
  VclTest::Key(combo, VK_DOWN, TShiftState{ssAlt});
  ASSERT_TRUE(combo->DroppedDown());
  VclTest::Key(combo, VK_DOWN);
  VclTest::RunPostedMessages();
  ShotWithPopup(combo->DropWindow(), "combo_open.png");
  // Under the combo, two pixels in, five items high; the fourth item lit.
  const TPoint corner = combo->ClientToScreen({0, combo->ClientHeight()});
  EXPECT_EQ(combo->DropWindow()->Left(), corner.X - 2);
  EXPECT_EQ(combo->DropWindow()->Top(), corner.Y - 2);
  EXPECT_EQ(combo->DropWindow()->Height(), 5 * combo->ItemHeight());
  EXPECT_EQ(combo->List()->ItemIndex(), 3);
  TBitmap list;
  ASSERT_TRUE(VclTest::Grab(combo->DropWindow(), list));
  const Integer lit = 3 * combo->ItemHeight() + combo->ItemHeight() / 2;
  const Integer plain = 1 * combo->ItemHeight() + combo->ItemHeight() / 2;
  EXPECT_NE(list.Canvas()->Pixel(list.Width() - 12, lit), list.Canvas()->Pixel(list.Width() - 12, plain));
  VclTest::Key(combo, VK_ESCAPE);
  EXPECT_FALSE(combo->DroppedDown());
}

TEST_F(EditScreenshot, NumberEditsWithTheirGaugesAndTrackBar) {
  auto* weight = Add<TMFNumEdit>(10, 10, 180, 30);
  weight->SetValueUnit("kg");
  weight->SetMaxValue(10);
  weight->SetValue(7.5);
  auto* centred = Add<TMFNumEdit>(10, 50, 180, 30);
  centred->SetMinValue(-10);
  centred->SetMaxValue(10);
  centred->SetGaugeAroundCenter(0);
  centred->SetValue(5);
  auto* below = Add<TMFNumEdit>(10, 90, 180, 30);
  below->SetMinValue(-10);
  below->SetMaxValue(10);
  below->SetGaugeAroundCenter(0);
  below->SetGaugeBeginColor(clGreen);
  below->SetGaugeEndColor(clRed);
  below->SetValue(-7);
  auto* general = Add<TMFNumEdit>(10, 130, 180, 30);
  general->SetPrecision(-1);
  general->SetValue(3.14159);
  auto* vertical = Add<TMFNumEdit>(220, 10, 160, 30);
  vertical->SetTrackBarOrientation(trVertical);
  vertical->SetMaxValue(100);
  vertical->SetValue(40);
  ShowForm();
  ASSERT_TRUE(VclTest::GrabPng(Form.get(), Shot("number_edits.png")));
  EXPECT_EQ(weight->Text(), u"7.50 kg");
  EXPECT_EQ(general->Text(), u"3.142");

  // The centred gauge: the bar from the middle to the three-quarter mark.
  TBitmap gauge;
  ASSERT_TRUE(VclTest::Grab(centred->Gauge(), gauge));
  const Integer w = gauge.Width(), y = gauge.Height() / 2;
  EXPECT_EQ(gauge.Canvas()->Pixel(w * 5 / 8, y), ColorToRGB(clHighlight));
  EXPECT_NE(gauge.Canvas()->Pixel(w * 3 / 8, y), ColorToRGB(clHighlight));
  EXPECT_NE(gauge.Canvas()->Pixel(w * 7 / 8, y), ColorToRGB(clHighlight));

  // The pop-up track bar, opened with its thumb under the press.
  VclTest::MouseDown(weight->DropButton(), 5, 5);
  ASSERT_TRUE(weight->DroppedDown());
  VclTest::RunPostedMessages();
  ShotWithPopup(weight->Popup(), "number_edit_trackbar.png");
  EXPECT_EQ(weight->Popup()->Width(), weight->TrackBarWidth());
  VclTest::MouseUp(weight->DropButton(), 5, 5);
  EXPECT_FALSE(weight->DroppedDown());
}

TEST_F(EditScreenshot, ATreeCellBeingEdited) {
  ShotForm(360, 260);
  auto* tree = Add<TVirtualStringTree>(10, 10, 330, 200);
  tree->SetEditable(true);
  tree->Header()->SetVisible(true);
  tree->Header()->Columns()->Add()->SetWidth(150);
  tree->Header()->Columns()->Add()->SetWidth(150);
  tree->Header()->Columns()->Items(0)->SetText(u"Name");
  tree->Header()->Columns()->Items(1)->SetText(u"Phone");
  auto* home = new TPanel(Form.get());
  home->SetParent(Form.get());
  home->SetBounds(0, 220, 360, 40);
  auto* edit = new TMFEdit(Form.get());
  edit->SetParent(home);
  edit->SetVisible(false);
  auto* editor = new TVSTEditor(Form.get());
  editor->SetEditor(edit);
  const std::u16string names[] = {u"Ann Baker", u"Carl Dunn", u"Eve Frost", u"Gil Hart", u"Ivy Jones"};
  std::vector<std::u16string> phones = {u"555 0101", u"555 0102", u"555 0103", u"555 0104", u"555 0105"};
  tree->OnGetText = [&](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, TVSTTextType,
                        WideString& Text) { Text = Column == 0 ? names[Node->Index()] : phones[Node->Index()]; };
  tree->OnCreateEditor = [&](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex, IVTEditLinkPtr& Link) {
    editor->SetEditor(Link, phones[Node->Index()]);
  };
  std::vector<TVirtualNode*> nodes;
  for (Integer i = 0; i < 5; ++i) nodes.push_back(tree->AddChild(nullptr));
  ShowForm();
  tree->SetFocus();
  ASSERT_TRUE(tree->EditNode(nodes[2], 1));
  VclTest::RunPostedMessages();
  ASSERT_TRUE(VclTest::GrabPng(Form.get(), Shot("tree_cell_edit.png")));
  // The editor lies over the whole second column of the edited row.
  const TRect cell = tree->GetDisplayRect(nodes[2], 1);
  EXPECT_EQ(edit->Left(), cell.Left);
  EXPECT_EQ(edit->Width(), 150);
  EXPECT_TRUE(edit->Visible());
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(Form.get(), shot));
  EXPECT_EQ(At(shot, Form.get(), edit, edit->ClientWidth() - 3, edit->ClientHeight() / 2), ColorToRGB(edit->Color()));
  tree->CancelEditNode();
  Form.reset();
}

}  // namespace
