#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "controls/PlixEdit.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/WinApi.h"
#include "tests/controls/EditFixture.h"

namespace {

struct TOpenEdit : TplixEdit {
  using TplixEdit::DrawDecoration;
  using TplixEdit::TplixEdit;
};

// Which of three pure colours a pixel leans to: 'r', 'g', 'b' or 0.
char Lean(TColor C) {
  const Integer r = GetRValue(C), g = GetGValue(C), b = GetBValue(C);
  if (r > g + 80 && r > b + 80) return 'r';
  if (g > r + 80 && g > b + 80) return 'g';
  if (b > r + 80 && b > g + 80) return 'b';
  return 0;
}

// The runs of leaning columns from left to right, with the first and last
// column of each.
struct ColourRun {
  char Colour;
  Integer First, Last;
};
std::vector<ColourRun> ColourRuns(TBitmap& B) {
  std::vector<ColourRun> runs;
  for (Integer x = 0; x < B.Width(); ++x) {
    char c = 0;
    for (Integer y = 0; y < B.Height() && c == 0; ++y) c = Lean(B.Canvas()->Pixel(x, y));
    if (c == 0) continue;
    if (!runs.empty() && runs.back().Colour == c)
      runs.back().Last = x;
    else
      runs.push_back({c, x, x});
  }
  return runs;
}

class PlixEditTest : public EditFormTest {};

// ---- SplitURL -----------------------------------------------------------------------

struct UrlCase {
  const char16_t* Text;
  const char16_t *Protocol, *User, *Password, *Host, *Port, *Path;
};

TEST(SplitURLTest, SplitsByTheRulesOfEachForm) {
  const UrlCase cases[] = {
      {u"https://host/a/b", u"https", u"", u"", u"host", u"", u"/a/b"},
      {u"ftp://user@host:21/x", u"ftp", u"user", u"", u"host", u"21", u"/x"},
      {u"ftp://name:secret@host/", u"ftp", u"name", u"secret", u"host", u"", u"/"},
      {u"http://host:8080/p", u"http", u"", u"", u"host", u"8080", u"/p"},
      {u"http://host", u"http", u"", u"", u"host", u"", u""},
      // A text starting with one "/" is all path; with "//" the rest from
      // its second character is split.
      {u"/docs/index.html", u"http", u"", u"", u"", u"", u"/docs/index.html"},
      {u"/", u"http", u"", u"", u"", u"", u""},
      {u"//host/x", u"http", u"", u"", u"", u"", u"/host/x"},
      // "http:" without "//": the path from the sixth character, unless the
      // seventh is "/" or the text is short.
      {u"HTTP:/host/p", u"http", u"", u"", u"", u"", u"/host/p"},
      {u"http:a/b", u"http", u"", u"", u"", u"", u"/b"},
      {u"http:", u"http", u"", u"", u"", u"", u""},
      {u"mailto:joe@example.org", u"mailto", u"joe", u"", u"example.org", u"", u""},
      {u"MailTo:joe:pw@example.org", u"mailto", u"joe", u"pw", u"example.org", u"", u""},
      // Without a protocol the whole text is split all the same.
      {u"www.example.org/start", u"", u"", u"", u"www.example.org", u"", u"/start"},
      {u"host:99", u"", u"", u"", u"host", u"99", u""},
      {u"a:b@host", u"", u"a", u"b", u"host", u"", u""},
      // The last ":" before the last "@" is not a port.
      {u"u:p@h", u"", u"u", u"p", u"h", u"", u""},
      {u"", u"", u"", u"", u"", u"", u""},
  };
  for (const UrlCase& c : cases) {
    WideString protocol = u"x", user = u"x", password = u"x", host = u"x", port = u"x", path = u"x";
    SplitURL(c.Text, protocol, user, password, host, port, path);
    SCOPED_TRACE(UTF8Encode(c.Text));
    EXPECT_EQ(protocol, WideString(c.Protocol));
    EXPECT_EQ(user, WideString(c.User));
    EXPECT_EQ(password, WideString(c.Password));
    EXPECT_EQ(host, WideString(c.Host));
    EXPECT_EQ(port, WideString(c.Port));
    EXPECT_EQ(path, WideString(c.Path));
  }
}

// ---- TplixEdit ------------------------------------------------------------------------

TEST_F(PlixEditTest, TypedValuesReadTheTextAndWriteOnlyWhenTheyDiffer) {
  auto* e = Add<TplixEdit>(10, 10);
  Integer changes = 0;
  e->OnChange = [&](TObject*) { ++changes; };
  e->SetText(u"12a");
  EXPECT_EQ(e->GetAsInteger(), 0);
  e->SetText(u"05");
  changes = 0;
  EXPECT_EQ(e->GetAsInteger(), 5);
  e->SetAsInteger(5);
  EXPECT_EQ(e->Text(), u"05");
  EXPECT_EQ(changes, 0);
  e->SetAsInteger(-17);
  EXPECT_EQ(e->Text(), u"-17");

  e->SetText(u"2.50");
  EXPECT_DOUBLE_EQ(static_cast<double>(e->GetAsFloat()), 2.5);
  e->SetAsFloat(2.5);
  EXPECT_EQ(e->Text(), u"2.50");
  e->SetAsFloat(0.25);
  EXPECT_EQ(e->Text(), u"0.25");
  e->SetText(u"two");
  EXPECT_EQ(e->GetAsFloat(), 0);
  FormatSettings.DecimalSeparator = ',';
  e->SetText(u"1,5");
  EXPECT_DOUBLE_EQ(static_cast<double>(e->GetAsFloat()), 1.5);

  const TDateTime d = EncodeDate(2024, 3, 7);
  e->SetAsDate(d);
  EXPECT_EQ(e->Text(), u"3/7/2024");
  EXPECT_EQ(e->GetAsDate(), d);
  FormatSettings.ShortDateFormat = "dd.MM.yyyy";
  FormatSettings.DateSeparator = '.';
  e->SetAsDate(d);
  EXPECT_EQ(e->Text(), u"07.03.2024");
  e->SetText(u"no date");
  EXPECT_EQ(e->GetAsDate(), 0);

  e->SetText(u"same");
  changes = 0;
  e->SetAsString(u"same");
  EXPECT_EQ(changes, 0);
  e->SetAsString(u"Grüße");
  EXPECT_EQ(e->GetAsString(), u"Grüße");
  EXPECT_EQ(changes, 1);
}

TEST_F(PlixEditTest, TextAlignRecreatesTheWindowWithTheEditStyle) {
  auto* e = Add<TplixEdit>(10, 10);
  ShowForm();
  e->SetText(u"kept");
  EXPECT_EQ(e->TextAlign(), taLeftJustify);
  e->SetTextAlign(taRightJustify);
  EXPECT_NE(GetWindowLong(e->Handle(), GWL_STYLE) & ES_RIGHT, 0);
  e->SetTextAlign(taCenter);
  EXPECT_NE(GetWindowLong(e->Handle(), GWL_STYLE) & ES_CENTER, 0);
  EXPECT_EQ(GetWindowLong(e->Handle(), GWL_STYLE) & ES_RIGHT, 0);
  EXPECT_EQ(e->Text(), u"kept");
}

TEST_F(PlixEditTest, EnterInsertsNothingAndIsNotPassedOn) {
  auto* e = Add<TplixEdit>(10, 10);
  ShowForm();
  e->SetFocus();
  WideString pressed;
  e->OnKeyPress = [&](TObject*, WideChar& Key) { pressed += Key; };
  VclTest::TypeText(e, u"ab");
  VclTest::Key(e, VK_RETURN);
  VclTest::TypeText(e, u"c");
  EXPECT_EQ(e->Text(), u"abc");
  EXPECT_EQ(pressed, u"abc");
}

TEST_F(PlixEditTest, TheFrameIsTheThemesEditBorder) {
  SetThemeColor(RGB(70, 80, 100));
  auto* e = Add<TplixEdit>(10, 10, 120, 24);
  ShowForm();
  TBitmap b;
  ASSERT_TRUE(VclTest::Grab(e, b));
  // The rounded outline in ThemeBtnShadow, its cut corner and the band
  // inside it in ThemeBtnFace.
  EXPECT_EQ(b.Canvas()->Pixel(0, 0), ColorToRGB(ThemeBtnFace));
  EXPECT_EQ(b.Canvas()->Pixel(60, 0), ColorToRGB(ThemeBtnShadow));
  EXPECT_EQ(b.Canvas()->Pixel(0, 12), ColorToRGB(ThemeBtnShadow));
  EXPECT_EQ(b.Canvas()->Pixel(119, 12), ColorToRGB(ThemeBtnShadow));
  EXPECT_EQ(b.Canvas()->Pixel(60, 23), ColorToRGB(ThemeBtnShadow));
  EXPECT_EQ(b.Canvas()->Pixel(60, 1), ColorToRGB(ThemeBtnFace));
  EXPECT_EQ(b.Canvas()->Pixel(1, 12), ColorToRGB(ThemeBtnFace));
  // The client area shows the edit's colour, ThemeWindow.
  EXPECT_EQ(e->Color(), ThemeWindow);
  EXPECT_EQ(b.Canvas()->Pixel(100, 12), ColorToRGB(ThemeWindow));
}

TEST_F(PlixEditTest, AnEmptyDecoratedEditShowsItsHintInItalicsInTheSoftColour) {
  ThemeWindowTextSoft = RGB(0, 170, 0);
  auto* e = Add<TOpenEdit>(10, 10, 200, 21);
  e->Decorate = true;
  e->HintText = u"Search";
  ShowForm();

  auto draw = [&](TBitmap& B) {
    FillBitmap(B, 200, 20, clWhite);
    e->SetColor(clWhite);
    e->DrawDecoration(B.Canvas(), TRect{1, 1, 200, 20});
  };
  TBitmap hint;
  draw(hint);
  // The same words in italics in the soft colour, drawn the plain way.
  TBitmap expected;
  FillBitmap(expected, 200, 20, clWhite);
  expected.Canvas()->SetFont(e->Font());
  expected.Canvas()->Font()->SetStyle(TFontStyles{fsItalic});
  expected.Canvas()->Font()->SetColor(ThemeWindowTextSoft);
  expected.Canvas()->TextOut(1, 1, u"Search");
  Integer green = 0, differ = 0;
  for (Integer y = 0; y < 20; ++y)
    for (Integer x = 0; x < 200; ++x) {
      if (Lean(hint.Canvas()->Pixel(x, y)) == 'g') ++green;
      if (hint.Canvas()->Pixel(x, y) != expected.Canvas()->Pixel(x, y)) ++differ;
    }
  EXPECT_GT(green, 20);
  EXPECT_EQ(differ, 0);

  // On the screen the hint shows; typing hides it.
  auto greenOnScreen = [&] {
    TBitmap shot;
    EXPECT_TRUE(VclTest::Grab(e, shot));
    Integer n = 0;
    for (Integer y = 0; y < shot.Height(); ++y)
      for (Integer x = 0; x < shot.Width(); ++x)
        if (Lean(shot.Canvas()->Pixel(x, y)) == 'g') ++n;
    return n;
  };
  EXPECT_GT(greenOnScreen(), 20);
  e->SetFocus();
  VclTest::TypeText(e, u"x");
  EXPECT_EQ(greenOnScreen(), 0);
  // Without Decorate nothing is drawn.
  e->SetText(u"");
  e->Decorate = false;
  e->Invalidate();
  EXPECT_EQ(greenOnScreen(), 0);
}

TEST_F(PlixEditTest, AnUnfocusedDecoratedEditColoursTheURLsParts) {
  ThemeWindowTextSoft = RGB(0, 170, 0);
  auto* e = Add<TOpenEdit>(10, 10, 300, 21);
  auto* other = Add<TplixEdit>(10, 40);
  e->Decorate = true;
  e->ProtocolColor = RGB(220, 0, 0);
  e->HostColor = RGB(0, 0, 220);
  e->SetText(u"http://host:8080/p");
  ShowForm();
  other->SetFocus();

  TBitmap b;
  FillBitmap(b, 300, 20, clWhite);
  e->SetColor(clWhite);
  e->DrawDecoration(b.Canvas(), TRect{1, 1, 300, 20});
  const std::vector<ColourRun> runs = ColourRuns(b);
  // http (red), :// (soft), host:8080 (host colour), /p (soft).
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].Colour, 'r');
  EXPECT_EQ(runs[1].Colour, 'g');
  EXPECT_EQ(runs[2].Colour, 'b');
  EXPECT_EQ(runs[3].Colour, 'g');
  // The host in bold, then ":" and the port in the plain font.
  TBitmap m;
  m.SetSize(1, 1);
  m.Canvas()->SetFont(e->Font());
  const Integer plainColonPort = m.Canvas()->TextWidth(u":8080");
  const Integer plainHost = m.Canvas()->TextWidth(u"host");
  m.Canvas()->Font()->SetStyle(TFontStyles{fsBold});
  const Integer boldHost = m.Canvas()->TextWidth(u"host");
  EXPECT_GT(boldHost, plainHost);
  const Integer hostStart = 1 + m.Canvas()->TextWidth(u"http") + 0;
  EXPECT_GE(runs[2].First, hostStart);
  EXPECT_NEAR(runs[2].Last - runs[2].First + 1, boldHost + plainColonPort, 4);

  // User and password are never shown.
  e->SetText(u"ftp://joe:secret@host/");
  FillBitmap(b, 300, 20, clWhite);
  e->DrawDecoration(b.Canvas(), TRect{1, 1, 300, 20});
  TBitmap ref;
  FillBitmap(ref, 300, 20, clWhite);
  e->SetText(u"ftp://host/");
  e->DrawDecoration(ref.Canvas(), TRect{1, 1, 300, 20});
  Integer differ = 0;
  for (Integer y = 0; y < 20; ++y)
    for (Integer x = 0; x < 300; ++x) differ += b.Canvas()->Pixel(x, y) != ref.Canvas()->Pixel(x, y);
  EXPECT_EQ(differ, 0);

  // Focused, or without a protocol, nothing is drawn.
  e->SetText(u"http://host:8080/p");
  e->SetFocus();
  FillBitmap(b, 300, 20, clWhite);
  e->DrawDecoration(b.Canvas(), TRect{1, 1, 300, 20});
  EXPECT_TRUE(ColourRuns(b).empty());
  other->SetFocus();
  e->SetText(u"host:8080/p");
  FillBitmap(b, 300, 20, clWhite);
  e->DrawDecoration(b.Canvas(), TRect{1, 1, 300, 20});
  EXPECT_TRUE(ColourRuns(b).empty());

  // On the screen the colours show while unfocused only.
  e->SetText(u"http://host:8080/p");
  auto redOnScreen = [&] {
    TBitmap shot;
    EXPECT_TRUE(VclTest::Grab(e, shot));
    for (const ColourRun& r : ColourRuns(shot))
      if (r.Colour == 'r') return true;
    return false;
  };
  EXPECT_TRUE(redOnScreen());
  e->SetFocus();
  EXPECT_FALSE(redOnScreen());
}

TEST_F(PlixEditTest, LosingTheFocusDropsTheSelection) {
  auto* e = Add<TplixEdit>(10, 10);
  auto* other = Add<TplixEdit>(10, 40);
  ShowForm();
  e->SetText(u"some words");
  e->SetFocus();
  e->SelectAll();
  EXPECT_EQ(e->SelLength(), 10);
  other->SetFocus();
  EXPECT_EQ(e->SelStart(), 0);
  EXPECT_EQ(e->SelLength(), 0);
}

// ---- TplixComboBox --------------------------------------------------------------------

class PlixComboTest : public PlixEditTest {
protected:
  TplixComboBox* Combo(Integer Items, Integer L = 10, Integer Tp = 10) {
    auto* c = Add<TplixComboBox>(L, Tp, 150, 21);
    for (Integer i = 0; i < Items; ++i) c->Items()->Add(u"item " + UTF8Decode(IntToStr(i)));
    return c;
  }
};

TEST_F(PlixComboTest, ReadingTheItemsEnablesTheButtonExactlyWhenThereAreItems) {
  auto* c = Combo(0);
  c->Items();
  EXPECT_FALSE(c->ComboButton()->Enabled());
  c->List()->Items()->Add(u"one");
  EXPECT_FALSE(c->ComboButton()->Enabled());
  c->Items();
  EXPECT_TRUE(c->ComboButton()->Enabled());
  c->List()->Items()->Clear();
  c->Items();
  EXPECT_FALSE(c->ComboButton()->Enabled());
}

TEST_F(PlixComboTest, SetItemIndexKeepsInsideTheItems) {
  auto* c = Combo(3);
  Integer changes = 0;
  c->OnChange = [&](TObject*) { ++changes; };
  c->SetItemIndex(7);
  EXPECT_EQ(c->ItemIndex(), 2);
  EXPECT_EQ(c->Text(), u"item 2");
  c->SetItemIndex(-5);
  EXPECT_EQ(c->ItemIndex(), 0);
  EXPECT_EQ(c->Text(), u"item 0");
  c->SetItemIndex(-1);
  EXPECT_EQ(c->ItemIndex(), -1);
  // Clearing the selection keeps the text.
  EXPECT_EQ(c->Text(), u"item 0");
  EXPECT_EQ(changes, 2);
}

TEST_F(PlixComboTest, TheDropDownListStyleMakesTheEditReadOnlyAndEmptyUntilLeft) {
  auto* c = Combo(3);
  ShowForm();
  c->SetText(u"typed");
  c->SetStyle(csDropDownList);
  EXPECT_TRUE(c->ReadOnly());
  EXPECT_EQ(c->Text(), u"");
  c->SetItemIndex(1);
  EXPECT_EQ(c->Text(), u"item 1");
  // Leaving the style gives the edit back.
  c->SetStyle(csDropDown);
  EXPECT_FALSE(c->ReadOnly());
  EXPECT_EQ(c->Text(), u"item 1");
  // A read-only state of the caller's stays.
  c->SetReadOnly(true);
  c->SetStyle(csDropDownList);
  c->SetStyle(csDropDown);
  EXPECT_TRUE(c->ReadOnly());
}

TEST_F(PlixComboTest, KeysMoveTheItemAndOnlyTheListKeysFireOnKeyDown) {
  auto* c = Combo(10);
  auto* other = Add<TplixEdit>(10, 200);
  (void)other;
  ShowForm();
  c->SetFocus();
  std::vector<Word> seen;
  c->OnKeyDown = [&](TObject*, Word& Key, TShiftState) { seen.push_back(Key); };
  struct Step {
    TComboBoxStyle Style;
    Integer From;
    Word Key;
    Integer To;
    bool Fires;
  };
  const Step steps[] = {
      {csDropDownList, 1, VK_NEXT, 4, true},  {csDropDownList, 4, VK_PRIOR, 1, true},
      {csDropDownList, 9, VK_DOWN, 9, true},  {csDropDownList, 5, VK_UP, 4, true},
      {csDropDownList, 0, VK_UP, 0, true},    {csDropDownList, 5, VK_HOME, 0, true},
      {csDropDownList, 5, VK_END, 9, true},   {csDropDownList, 8, VK_NEXT, 9, true},
      {csDropDownList, 1, VK_PRIOR, 0, true}, {csDropDownList, -1, VK_DOWN, 0, true},
      {csDropDown, 1, VK_NEXT, 1, true},      {csDropDown, 5, VK_HOME, 5, true},
      {csDropDown, 5, VK_END, 5, true},       {csDropDown, 5, VK_DOWN, 6, true},
      {csDropDownList, 5, VK_LEFT, 5, false}, {csDropDownList, 5, VK_RIGHT, 5, false},
      {csDropDown, 5, 'A', 5, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "key " << s.Key << " from " << s.From << " style " << s.Style);
    c->SetStyle(s.Style);
    c->SetItemIndex(s.From);
    seen.clear();
    VclTest::Key(c, s.Key);
    EXPECT_EQ(c->ItemIndex(), s.To);
    EXPECT_EQ(!seen.empty(), s.Fires);
  }
}

TEST_F(PlixComboTest, AltDownDropsTheListDown) {
  auto* c = Combo(3);
  ShowForm();
  c->SetFocus();
  Integer drops = 0;
  c->OnDropDown = [&](TObject*) { ++drops; };
  VclTest::Key(c, VK_DOWN, TShiftState{ssAlt});
  EXPECT_TRUE(c->DroppedDown());
  EXPECT_EQ(drops, 1);
  EXPECT_EQ(c->ItemIndex(), -1);
  c->CloseUp();
  EXPECT_FALSE(c->DroppedDown());
}

TEST_F(PlixComboTest, AnIndexLeftPastClearedItemsOpensTheListAtTheFirstItem) {
  auto* c = Combo(3);
  ShowForm();
  c->SetFocus();
  c->SetItemIndex(2);
  c->Items()->Clear();
  c->Items()->Add(u"only");
  // The index is the combo's own and stays until set.
  EXPECT_EQ(c->ItemIndex(), 2);
  VclTest::Key(c, VK_DOWN, TShiftState{ssAlt});
  ASSERT_TRUE(c->DroppedDown());
  EXPECT_EQ(c->List()->ItemIndex(), 0);
  VclTest::Key(c, VK_RETURN);
  EXPECT_FALSE(c->DroppedDown());
  EXPECT_EQ(c->ItemIndex(), 0);
  EXPECT_EQ(c->Text(), u"only");
}

TEST_F(PlixComboTest, OnKeyUpTheLastItemEqualToTheTextWins) {
  auto* c = Add<TplixComboBox>(10, 10);
  c->Items()->Add(u"Alpha");
  c->Items()->Add(u"beta");
  c->Items()->Add(u"Beta");
  c->Items()->Add(u"Beta");
  ShowForm();
  c->SetFocus();
  VclTest::TypeText(c, u"Beta");
  EXPECT_EQ(c->ItemIndex(), 3);
  // Letter case counts.
  c->SetText(u"");
  c->SetItemIndex(-1);
  VclTest::TypeText(c, u"alpha");
  EXPECT_EQ(c->ItemIndex(), -1);
}

TEST_F(PlixComboTest, TheWheelMovesTheItemByWholeNotches) {
  auto* c = Combo(10);
  ShowForm();
  c->SetItemIndex(5);
  VclTest::Wheel(c, 20, 10, -120);
  EXPECT_EQ(c->ItemIndex(), 6);
  VclTest::Wheel(c, 20, 10, 240);
  EXPECT_EQ(c->ItemIndex(), 4);
  // Less than a notch moves nothing; a negative index becomes 0.
  VclTest::Wheel(c, 20, 10, 60);
  EXPECT_EQ(c->ItemIndex(), 4);
  c->SetItemIndex(-1);
  VclTest::Wheel(c, 20, 10, 120);
  EXPECT_EQ(c->ItemIndex(), 0);
  // A forwarded notification moves by thirds of a notch.
  c->SetItemIndex(5);
  c->Perform(CM_MOUSEWHEEL, MakeLParam(0, static_cast<Word>(-80)), 0);
  EXPECT_EQ(c->ItemIndex(), 7);
}

TEST_F(PlixComboTest, TheListOpensBelowAboveOrInsideTheDesktop) {
  auto* c = Combo(3);
  c->SetItemHeight(15);
  ShowForm();
  c->DropDown();
  const TPoint p = c->ClientToScreen(TPoint{0, c->ClientHeight()});
  TplixComboWindow* w = c->DropWindow();
  EXPECT_TRUE(w->Visible());
  EXPECT_EQ(w->Left(), p.X - 2);
  EXPECT_EQ(w->Top(), p.Y - 2);
  EXPECT_EQ(w->Width(), c->Width());
  EXPECT_EQ(w->Height(), 3 * 15);
  EXPECT_EQ(c->List()->Height(), 3 * 15);
  EXPECT_EQ(c->List()->ItemHeight(), 15);
  EXPECT_EQ(c->List()->Color(), c->Color());
  EXPECT_EQ(w->Color(), ThemeBtnShadow);
  // Item 0 selected when none is.
  EXPECT_EQ(c->List()->ItemIndex(), 0);
  c->CloseUp();

  // More items than DropDownCount: DropDownCount rows.
  for (Integer i = 3; i < 20; ++i) c->Items()->Add(u"more");
  c->SetItemIndex(12);
  c->DropDown();
  EXPECT_EQ(w->Height(), 8 * 15);
  EXPECT_EQ(c->List()->ItemIndex(), 12);
  EXPECT_TRUE(c->List()->Selected(12));
  c->CloseUp();
  c->SetDropDownCount(5);
  c->DropDown();
  EXPECT_EQ(w->Height(), 5 * 15);
  c->CloseUp();

  // Near the desktop's bottom the list opens above the combo, near its right
  // edge inside it.
  const TRect desk = Screen->DesktopRect();
  Form->SetBounds(desk.Right - 100, desk.Bottom - 60, 300, 60);
  VclTest::RunPostedMessages();
  c->SetBounds(0, 0, 150, 21);
  c->DropDown();
  const TPoint q = c->ClientToScreen(TPoint{0, c->ClientHeight()});
  EXPECT_EQ(w->Top(), q.Y - c->Height() - 5 * 15);
  EXPECT_EQ(w->Left(), desk.Right - c->Width());
  c->CloseUp();
}

TEST_F(PlixComboTest, EscapeEnterAndSpaceInTheList) {
  auto* c = Combo(12);
  ShowForm();
  c->SetFocus();
  Integer closes = 0;
  std::vector<Word> seen;
  c->OnCloseUp = [&](TObject*) { ++closes; };
  c->OnKeyDown = [&](TObject*, Word& Key, TShiftState) { seen.push_back(Key); };
  // The keyboard stays with the combo, which moves in the open list.
  c->SetItemIndex(1);
  c->DropDown();
  EXPECT_TRUE(c->Focused());
  VclTest::Key(c, VK_DOWN);
  EXPECT_EQ(c->List()->ItemIndex(), 2);
  EXPECT_EQ(c->ItemIndex(), 1);
  VclTest::Key(c, VK_ESCAPE);
  EXPECT_FALSE(c->DroppedDown());
  EXPECT_EQ(c->ItemIndex(), 1);
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(c->Focused());

  c->DropDown();
  VclTest::Key(c, VK_DOWN);
  VclTest::Key(c, VK_DOWN);
  VclTest::Key(c, VK_RETURN);
  EXPECT_FALSE(c->DroppedDown());
  EXPECT_EQ(c->ItemIndex(), 3);
  EXPECT_EQ(c->Text(), u"item 3");

  c->DropDown();
  VclTest::Key(c, VK_UP);
  VclTest::Key(c, VK_SPACE);
  EXPECT_FALSE(c->DroppedDown());
  EXPECT_EQ(c->ItemIndex(), 2);
  // The space went to the list, not into the text.
  EXPECT_EQ(c->Text(), u"item 2");

  c->DropDown();
  VclTest::Key(c, VK_NEXT);
  EXPECT_EQ(c->List()->ItemIndex(), 2 + 7);
  VclTest::Key(c, VK_END);
  EXPECT_EQ(c->List()->ItemIndex(), 11);
  VclTest::Key(c, VK_HOME);
  EXPECT_EQ(c->List()->ItemIndex(), 0);
  // Keys that reach the list's window directly do the same.
  VclTest::Key(c->List(), VK_RETURN);
  EXPECT_FALSE(c->DroppedDown());
  EXPECT_EQ(c->ItemIndex(), 0);
  // None of the list's keys came to OnKeyDown.
  EXPECT_TRUE(seen.empty());
}

TEST_F(PlixComboTest, AClickInTheListTakesTheItemUnderTheMouse) {
  auto* c = Combo(5);
  c->SetItemHeight(16);
  ShowForm();
  c->DropDown();
  VclTest::Click(c->List(), 10, 16 * 3 + 5);
  EXPECT_FALSE(c->DroppedDown());
  EXPECT_EQ(c->ItemIndex(), 3);
  EXPECT_EQ(c->Text(), u"item 3");
}

TEST_F(PlixComboTest, AClickElsewhereClosesTheListWithoutTheFormsActivation) {
  auto* c = Combo(5);
  auto* other = Add<TplixEdit>(10, 100);
  ShowForm();
  Integer activations = 0;
  Form->OnActivate = [&](TObject*) { ++activations; };
  Integer presses = 0;
  other->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, Integer, Integer) { ++presses; };
  c->SetFocus();
  c->SetItemIndex(1);
  c->DropDown();
  EXPECT_TRUE(c->DroppedDown());
  // The form stays active while the list is open.
  EXPECT_FALSE(c->DropWindow()->Active());
  VclTest::Click(other, 5, 5);
  VclTest::RunPostedMessages();
  EXPECT_FALSE(c->DroppedDown());
  EXPECT_EQ(c->ItemIndex(), 1);
  EXPECT_EQ(activations, 0);
  // The press that closed the list went no further; the next one does.
  EXPECT_EQ(presses, 0);
  EXPECT_TRUE(c->Focused());
  VclTest::Click(other, 5, 5);
  EXPECT_EQ(presses, 1);
  // The handler is back afterwards.
  EXPECT_TRUE(static_cast<bool>(Form->OnActivate));
  // A click on the combo's button while open closes the list, too.
  c->Items();
  c->DropDown();
  VclTest::Click(c->ComboButton(), 5, 5);
  EXPECT_FALSE(c->DroppedDown());
  // Should the window be activated after all, losing the activation closes
  // the list.
  c->DropDown();
  c->DropWindow()->Perform(WM_ACTIVATE, WA_ACTIVE, 0);
  c->DropWindow()->Perform(WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_FALSE(c->DroppedDown());
  EXPECT_EQ(activations, 0);
}

TEST_F(PlixComboTest, ADropDownListComboDropsOnAPressAndShowsTheArrowCursor) {
  auto* c = Combo(3);
  ShowForm();
  EXPECT_EQ(c->Cursor(), crDefault);
  VclTest::MouseDown(c, 20, 8);
  VclTest::MouseUp(c, 20, 8);
  EXPECT_FALSE(c->DroppedDown());
  c->SetStyle(csDropDownList);
  EXPECT_EQ(c->Cursor(), crArrow);
  VclTest::MouseDown(c, 20, 8, mbMiddle);
  EXPECT_TRUE(c->DroppedDown());
  c->CloseUp();
  c->SetStyle(csDropDown);
  EXPECT_EQ(c->Cursor(), crDefault);
}

TEST_F(PlixComboTest, TheButtonIsFifteenPixelsWideAndTheTextNeverRunsUnderIt) {
  auto* c = Combo(3);
  ShowForm();
  TplixButton* b = c->ComboButton();
  EXPECT_EQ(b->Width(), 15);
  EXPECT_EQ(b->Left(), c->ClientWidth() - 15);
  EXPECT_EQ(b->Height(), c->ClientHeight());
  TRect format{};
  c->Perform(EM_GETRECT, 0, reinterpret_cast<NativeInt>(&format));
  EXPECT_EQ(format.Right, c->ClientWidth() - 15 - 2);
  EXPECT_EQ(format.Bottom, c->ClientHeight() + 1);
  c->SetWidth(220);
  c->Perform(EM_GETRECT, 0, reinterpret_cast<NativeInt>(&format));
  EXPECT_EQ(format.Right, c->ClientWidth() - 17);
  EXPECT_EQ(b->Left(), c->ClientWidth() - 15);
  // A click on the button drops the list.
  c->Items();
  VclTest::Click(b, 5, 5);
  EXPECT_TRUE(c->DroppedDown());
  c->CloseUp();
}

TEST_F(PlixComboTest, TheHeightNeverFallsBelowTheMinimum) {
  auto* c = Combo(1);
  TBitmap m;
  m.SetSize(1, 1);
  m.Canvas()->SetFont(c->Font());
  const Integer own = m.Canvas()->TextHeight(u"Wg");
  TFont system;
  m.Canvas()->SetFont(&system);
  const Integer sys = m.Canvas()->TextHeight(u"Wg");
  const Integer expected = 4 * GetSystemMetrics(SM_CYBORDER) + own + std::min(own, sys) / 4 + 2;
  EXPECT_EQ(c->GetMinHeight(), expected);
  c->SetHeight(5);
  EXPECT_EQ(c->Height(), expected);
  c->SetHeight(expected + 10);
  EXPECT_EQ(c->Height(), expected + 10);
  c->Font()->SetSize(20);
  EXPECT_GT(c->GetMinHeight(), expected);
}

}  // namespace
