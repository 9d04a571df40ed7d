/*
 * Drives a family of four edit controls on a shown form: focus and required colours, the underline
 * look, capitals, Return and Escape, and the glyphs, layout and click of the button edit. Tests
 * common to the family loop over Members(), which holds a factory per control, and Shared reaches
 * the same setters on whichever class came out. The control colours depend on the focus, so the
 * colour tests first show the form and park the focus on a plain TEdit. Looks are checked on
 * pixels grabbed from the control, and keys go in through the VclTest helpers.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/MFEdit.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Resources.h"
#include "platform/vcl/WinApi.h"
#include "tests/controls/EditFixture.h"

namespace {

// Makes KeyPress callable from a test, which can then pass a key by reference and see what the
// combo box leaves in it.
struct TOpenCombo : TMFComboEdit {
  using TMFComboEdit::KeyPress;
  using TMFComboEdit::TMFComboEdit;
};

class MFEditTest : public EditFormTest {
protected:
  void SetUp() override {
    EditFormTest::SetUp();
    // The form gets a colour unlike clWindow, so a control that takes its parent's colour can be
    // told from one that keeps its own.
    Form->SetColor(RGB(200, 220, 240));
    DefaultWidth = 120;
    DefaultHeight = 24;
  }
  static TColor Pixel(TControl* C, Integer X, Integer Y) {
    TBitmap b;
    // EXPECT instead of ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns a colour.
    EXPECT_TRUE(VclTest::Grab(C, b));
    return b.Canvas()->Pixel(X, Y);
  }
};

// One family member as the table tests drive it.
struct Member {
  const char* Name;
  std::function<TWinControl*(TForm*)> Make;
  // False for the picker, which takes it out of the test of required empty controls.
  bool CanBeEmpty;
  bool TypesText;
};

// The form owns the control made here. The looping tests still delete it at the end of a round, so
// that the next member, put at the same place, does not share the form with it.
template <class T>
TWinControl* Make(TForm* F) {
  auto* c = new T(F);
  c->SetParent(F);
  c->SetBounds(10, 10, 150, 24);
  return c;
}

// The shared properties through whichever member it is.
struct Shared {
  TWinControl* C;
  // Runs f on the control as its real class, since the setters are reached through three separate
  // base classes. C must belong to one of them: the last cast is used without a check. All three
  // calls must also return the same type, because the return type is deduced.
  template <class F>
  auto Do(F&& f) {
    if (auto* e = dynamic_cast<TMFCustomEdit*>(C)) return f(*e);
    if (auto* b = dynamic_cast<TMFCustomComboEdit*>(C)) return f(*b);
    return f(*dynamic_cast<TMFCustomDateTimeEdit*>(C));
  }
  void FocusedColor(TColor V) {
    Do([&](auto& x) { x.SetFocusedColor(V); });
  }
  void Required(bool V) {
    Do([&](auto& x) { x.SetRequired(V); });
  }
  void RequiredColor(TColor V) {
    Do([&](auto& x) { x.SetRequiredColor(V); });
  }
  void ColorByIndex(Integer I, TColor V) {
    Do([&](auto& x) { x.SetColorByIndex(I, V); });
  }
  TColor FocusedColorNow() {
    return Do([&](auto& x) { return x.FocusedColor(); });
  }
  // Does not go through Do, because the picker is left out: on a TMFDateTimeEdit this does
  // nothing.
  void Clear() {
    if (auto* e = dynamic_cast<TMFCustomEdit*>(C)) e->Clear();
    if (auto* b = dynamic_cast<TMFCustomComboEdit*>(C)) b->Clear();
  }
};

// The table is built on the first call and kept for the run. Its names also choose the class in
// the size test, so a new row needs a matching line there.
const std::vector<Member>& Members() {
  static const std::vector<Member> members = {
      {"TMFEdit", Make<TMFEdit>, true, true},
      {"TMFButtonEdit", Make<TMFButtonEdit>, true, true},
      {"TMFComboEdit", Make<TMFComboEdit>, true, true},
      {"TMFDateTimeEdit", Make<TMFDateTimeEdit>, false, false},
  };
  return members;
}

TEST_F(MFEditTest, EveryMemberIs101By21WhenMade) {
  for (const Member& m : Members()) {
    SCOPED_TRACE(m.Name);
    // Built directly and without an owner, because the factories in the table set bounds of 150 by
    // 24 and would hide the size the constructor gives.
    std::unique_ptr<TWinControl> c;
    if (std::string(m.Name) == "TMFEdit") c = std::make_unique<TMFEdit>(nullptr);
    if (std::string(m.Name) == "TMFButtonEdit") c = std::make_unique<TMFButtonEdit>(nullptr);
    if (std::string(m.Name) == "TMFComboEdit") c = std::make_unique<TMFComboEdit>(nullptr);
    if (std::string(m.Name) == "TMFDateTimeEdit") c = std::make_unique<TMFDateTimeEdit>(nullptr);
    // Stops the test when a row of the table has no line above that makes it.
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Width(), 101);
    EXPECT_EQ(c->Height(), 21);
  }
}

TEST_F(MFEditTest, TheFocusedColourShowsWhileFocusedAndTheNormalOneAfter) {
  for (const Member& m : Members()) {
    SCOPED_TRACE(m.Name);
    TWinControl* c = m.Make(Form.get());
    auto* other = Add<TEdit>(10, 100);
    ShowForm();
    // The focus has to be elsewhere first, or setting the focused colour would show at once and
    // the next check would not see clWindow.
    other->SetFocus();
    Shared s{c};
    EXPECT_EQ(s.FocusedColorNow(), clWindow);
    s.FocusedColor(clAqua);
    EXPECT_EQ(c->Color(), clWindow);
    c->SetFocus();
    EXPECT_EQ(c->Color(), clAqua);
    other->SetFocus();
    EXPECT_EQ(c->Color(), clWindow);
    // A new colour shows at once while focused.
    c->SetFocus();
    s.FocusedColor(clLime);
    EXPECT_EQ(c->Color(), clLime);
    // Index 1 is the focused colour; other indexes change nothing.
    s.ColorByIndex(1, clFuchsia);
    EXPECT_EQ(s.FocusedColorNow(), clFuchsia);
    EXPECT_EQ(c->Color(), clFuchsia);
    s.ColorByIndex(2, clRed);
    EXPECT_EQ(s.FocusedColorNow(), clFuchsia);
    other->SetFocus();
    // The normal colour is taken from Color on entering.
    c->SetColor(clSilver);
    // Entering must remember silver and leaving must bring it back. A control that had kept its
    // first normal colour would return to clWindow here.
    c->SetFocus();
    other->SetFocus();
    EXPECT_EQ(c->Color(), clSilver);
    delete c;
    delete other;
  }
}

TEST_F(MFEditTest, ARequiredEmptyControlTurnsYellowUntilItHasText) {
  for (const Member& m : Members()) {
    if (!m.CanBeEmpty) continue;
    SCOPED_TRACE(m.Name);
    TWinControl* c = m.Make(Form.get());
    auto* other = Add<TEdit>(10, 100);
    ShowForm();
    // With the focus on the other edit the control counts as left, which is when the required
    // colour may show.
    other->SetFocus();
    Shared s{c};
    s.FocusedColor(clAqua);
    s.Required(true);
    EXPECT_EQ(c->Color(), MFRequiredColor);
    EXPECT_EQ(MFRequiredColor, clYellow);
    // Focused it shows the focused colour, left empty yellow again.
    c->SetFocus();
    EXPECT_EQ(c->Color(), clAqua);
    other->SetFocus();
    EXPECT_EQ(c->Color(), MFRequiredColor);
    // Text brings the normal colour back, clearing turns it yellow.
    c->SetText(u"x");
    EXPECT_EQ(c->Color(), clWindow);
    s.Clear();
    EXPECT_EQ(c->Color(), MFRequiredColor);
    // Typing while focused keeps the focused colour; leaving with text
    // gives the normal one.
    c->SetFocus();
    VclTest::TypeText(c, u"a");
    EXPECT_EQ(c->Text(), u"a");
    EXPECT_EQ(c->Color(), clAqua);
    other->SetFocus();
    EXPECT_EQ(c->Color(), clWindow);
    // A new required colour shows at once on an empty control.
    s.Clear();
    s.RequiredColor(clRed);
    EXPECT_EQ(c->Color(), clRed);
    // Not required any more: the normal colour.
    s.Required(false);
    EXPECT_EQ(c->Color(), clWindow);
    // Clearing once more shows that an empty control stays normal after Required is switched off,
    // whatever required colour is still set.
    s.Clear();
    EXPECT_EQ(c->Color(), clWindow);
    delete c;
    delete other;
  }
}

TEST_F(MFEditTest, APickerAlwaysShowsADateSoItIsNeverFlaggedEmpty) {
  auto* d = Add<TMFDateTimeEdit>(10, 10);
  auto* other = Add<TEdit>(10, 100);
  ShowForm();
  other->SetFocus();
  d->SetRequired(true);
  EXPECT_EQ(d->Color(), clWindow);
  // Entering and leaving works the colour out again, so the picker is checked on that path as well
  // as right after SetRequired.
  d->SetFocus();
  other->SetFocus();
  EXPECT_EQ(d->Color(), clWindow);
}

TEST_F(MFEditTest, TheUnderlineLookDrawsTwoLinesAndTakesTheParentsColour) {
  // The three classes are driven through closures, so one loop can run the same checks on setters
  // that are reached through different types.
  struct Case {
    const char* Name;
    TWinControl* Control;
    std::function<void(TEditStyle)> Style;
    std::function<void(TBevelStyle)> Line;
    std::function<TBevelStyle()> LineNow;
  };
  auto* e = Add<TMFEdit>(10, 10, 120, 22);
  auto* b = Add<TMFButtonEdit>(10, 40, 120, 22);
  auto* c = Add<TMFComboEdit>(10, 70, 120, 24);
  std::vector<Case> cases = {
      {"TMFEdit", e, [e](TEditStyle S) { e->SetEditStyle(S); }, [e](TBevelStyle S) { e->SetLineStyle(S); },
       [e] { return e->LineStyle(); }},
      {"TMFButtonEdit", b, [b](TEditStyle S) { b->SetEditStyle(S); }, [b](TBevelStyle S) { b->SetLineStyle(S); },
       [b] { return b->LineStyle(); }},
      {"TMFComboEdit", c, [c](TEditStyle S) { c->SetEditStyle(S); }, [c](TBevelStyle S) { c->SetLineStyle(S); },
       [c] { return c->LineStyle(); }},
  };
  ShowForm();
  for (Case& k : cases) {
    SCOPED_TRACE(k.Name);
    // Outside the underline look LineStyle stays.
    k.Line(bsLowered);
    // The lowered style just asked for is dropped, and bsRaised, the style before, still stands.
    // The first two pixel checks below rely on this.
    EXPECT_EQ(k.LineNow(), bsRaised);
    k.Style(esUnderline);
    EXPECT_TRUE(k.Control->ParentColor());
    EXPECT_EQ(k.Control->Color(), Form->Color());
    // The lines take the bottom two pixel rows, h - 2 and h - 1. A third of the width in keeps the
    // sample clear of the edges and of a button on the right.
    const Integer h = k.Control->Height(), x = k.Control->Width() / 3;
    // Raised puts the highlight row above the shadow row. Lowered, further down, swaps the two.
    EXPECT_EQ(Pixel(k.Control, x, h - 2), ColorToRGB(clBtnHighlight));
    EXPECT_EQ(Pixel(k.Control, x, h - 1), ColorToRGB(clBtnShadow));
    k.Line(bsLowered);
    EXPECT_EQ(k.LineNow(), bsLowered);
    EXPECT_EQ(Pixel(k.Control, x, h - 2), ColorToRGB(clBtnShadow));
    EXPECT_EQ(Pixel(k.Control, x, h - 1), ColorToRGB(clBtnHighlight));
    // Back to a border: its own colour again, no lines.
    k.Style(esCtl3D);
    EXPECT_FALSE(k.Control->ParentColor());
    EXPECT_EQ(k.Control->Color(), clWindow);
    // The lowered line had the shadow colour in this row, so any other colour here means it is
    // gone.
    EXPECT_NE(Pixel(k.Control, x, h - 2), ColorToRGB(clBtnShadow));
  }
  // The edit's borders: none, flat single, sunken.
  e->SetEditStyle(esUnderline);
  EXPECT_EQ(e->BorderStyle(), bsNone);
  e->SetEditStyle(esCtl2D);
  // One pixel of border on each side: 120 wide leaves a client width of 118.
  EXPECT_EQ(e->ClientWidth(), e->Width() - 2);
  EXPECT_NE(GetWindowLong(e->Handle(), GWL_STYLE) & WS_BORDER, 0);
  e->SetEditStyle(esCtl3D);
  // The sunken edge takes two pixels on each side, so 120 leaves 116.
  EXPECT_EQ(e->ClientWidth(), e->Width() - 4);
  EXPECT_NE(GetWindowLong(e->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
  // The combo box keeps its border in the underline look.
  c->SetEditStyle(esUnderline);
  // The expected width follows the window's own style flag: 4 pixels less with a client edge,
  // otherwise none.
  EXPECT_EQ(c->ClientWidth(), c->Width() - (GetWindowLong(c->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE ? 4 : 0));
}

TEST_F(MFEditTest, ThePickerOnlyRepaintsOnALineStyle) {
  auto* d = Add<TMFDateTimeEdit>(10, 10);
  ShowForm();
  // Taken before the style changes and compared pixel by pixel with a second grab: the picker
  // stores the new line style, but its picture stays the same.
  TBitmap before;
  ASSERT_TRUE(VclTest::Grab(d, before));
  d->SetLineStyle(bsLowered);
  EXPECT_EQ(d->LineStyle(), bsLowered);
  TBitmap after;
  ASSERT_TRUE(VclTest::Grab(d, after));
  Integer differ = 0;
  for (Integer y = 0; y < before.Height(); ++y)
    for (Integer x = 0; x < before.Width(); ++x) differ += before.Canvas()->Pixel(x, y) != after.Canvas()->Pixel(x, y);
  EXPECT_EQ(differ, 0);
}

TEST_F(MFEditTest, AFirstCharacterTypedIntoAnEmptyControlIsACapital) {
  auto* e = Add<TMFEdit>(10, 10);
  auto* b = Add<TMFButtonEdit>(10, 40);
  auto* c = Add<TMFComboEdit>(10, 70);
  auto* plain = Add<TMFEdit>(10, 100);
  ShowForm();
  e->SetFirstCharUpperCase(true);
  b->SetFirstCharUpperCase(true);
  c->SetFirstCharUpperCase(true);
  for (TWinControl* w : std::vector<TWinControl*>{e, b, c}) {
    w->SetFocus();
    // Only the first letter is raised. "a" goes into an empty box and becomes "A", while "b" finds
    // text there already and stays small.
    VclTest::TypeText(w, u"a");
    EXPECT_EQ(w->Text(), u"A");
    VclTest::TypeText(w, u"b");
    EXPECT_EQ(w->Text(), u"Ab");
  }
  plain->SetFocus();
  VclTest::TypeText(plain, u"ab");
  EXPECT_EQ(plain->Text(), u"ab");
}

TEST_F(MFEditTest, ReturnIsSwallowedAndTheComboOnlyWhileItsListIsClosed) {
  auto* e = Add<TMFEdit>(10, 10);
  auto* b = Add<TMFButtonEdit>(10, 40);
  auto* d = Add<TMFDateTimeEdit>(10, 70);
  auto* c = Add<TOpenCombo>(10, 100);
  ShowForm();
  for (TWinControl* w : std::vector<TWinControl*>{e, b, d, c}) {
    w->SetFocus();
    ASSERT_TRUE(w->Focused());
    bool sawReturn = false;
    // Keeps true once set, so a later key in the same round cannot hide a Return that reached the
    // handler.
    w->OnKeyPress = [&](TObject*, WideChar& Key) { sawReturn = sawReturn || Key == VK_RETURN; };
    const WideString before = w->Text();
    VclTest::Key(w, VK_RETURN);
    EXPECT_FALSE(sawReturn);
    EXPECT_EQ(w->Text(), before);
    // The focus stays with empty Keys.
    EXPECT_TRUE(w->Focused());
    // The handler holds a reference to sawReturn, which ends with this round, so it must be taken
    // off before then.
    w->OnKeyPress = nullptr;
  }
  c->Items()->Add(u"one");
  c->Items()->Add(u"two");
  c->SetDroppedDown(true);
  ASSERT_TRUE(c->DroppedDown());
  // KeyPress is called directly to see the key afterwards. With the list open it stays VK_RETURN,
  // and with the list closed it comes back as 0, which means swallowed.
  WideChar key = VK_RETURN;
  c->KeyPress(key);
  EXPECT_EQ(key, VK_RETURN);
  c->SetDroppedDown(false);
  key = VK_RETURN;
  c->KeyPress(key);
  EXPECT_EQ(key, 0);
}

TEST_F(MFEditTest, KeysMoveTheFocusThroughTheFormsTabOrder) {
  auto* first = Add<TEdit>(10, 10);
  auto* e = Add<TMFEdit>(10, 40);
  auto* c = Add<TMFComboEdit>(10, 70);
  auto* d = Add<TMFDateTimeEdit>(10, 100);
  auto* last = Add<TEdit>(10, 130);
  ShowForm();
  // Return moves to the next control and Escape to the one before. The controls are made in tab
  // order, so Return leads from e through c and d to last, and Escape from c through e to first.
  e->SetKeys(TKeySets{ksReturn, ksEscape});
  c->SetKeys(TKeySets{ksReturn, ksEscape});
  d->SetKeys(TKeySets{ksReturn});
  e->SetFocus();
  VclTest::Key(e, VK_RETURN);
  EXPECT_TRUE(c->Focused());
  VclTest::Key(c, VK_RETURN);
  EXPECT_TRUE(d->Focused());
  VclTest::Key(d, VK_RETURN);
  EXPECT_TRUE(last->Focused());
  c->SetFocus();
  VclTest::Key(c, VK_ESCAPE);
  EXPECT_TRUE(e->Focused());
  VclTest::Key(e, VK_ESCAPE);
  EXPECT_TRUE(first->Focused());
  // Escape is not among the picker's keys.
  d->SetFocus();
  VclTest::Key(d, VK_ESCAPE);
  EXPECT_TRUE(d->Focused());
}

// ---- the button edit -------------------------------------------------------------------

// A bitmap resource of the given width, so that the glyphs can be told apart.
void RegisterGlyph(const AnsiString& Name, Integer Width) {
  // Keeps the bytes alive for the rest of the run, since RegisterResource gets a bare pointer to
  // them. Each string sits behind a unique_ptr, so a growing vector does not move it or its
  // characters.
  static std::vector<std::unique_ptr<std::string>> data;
  if (ResourceExists("BITMAP", Name)) return;
  TBitmap b;
  FillBitmap(b, Width, 10, clRed);
  TMemoryStream s;
  b.SaveToStream(s);
  data.push_back(std::make_unique<std::string>(static_cast<const char*>(s.Memory()), static_cast<std::size_t>(s.Size())));
  RegisterResource("BITMAP", Name, data.back()->data(), data.back()->size());
}

TEST_F(MFEditTest, TheButtonEditsGlyphsComeByResourceName) {
  // The two arrays run in step: entry i of the styles must go with entry i of the names.
  const TGlyphStyle named[] = {gsCheck, gsDate, gsDirectory, gsEllipsis, gsFile, gsHelp,
                               gsHome,  gsMail, gsOpen,      gsSave,     gsSearch, gsTime};
  const char* names[] = {"CHECKGLYPH", "DATEGLYPH", "DIRECTORYGLYPH", "ELLIPSISGLYPH", "FILEGLYPH", "HELPGLYPH",
                         "HOMEGLYPH",  "MAILGLYPH", "OPENGLYPH",      "SAVEGLYPH",     "SEARCHGLYPH", "TIMEGLYPH"};
  // The widths run from 5 for CHECKGLYPH to 16 for TIMEGLYPH, all different, so the width alone
  // tells which bitmap was loaded.
  for (Integer i = 0; i < 12; ++i) RegisterGlyph(names[i], 5 + i);
  auto* b = Add<TMFButtonEdit>(10, 10);
  EXPECT_EQ(b->GlyphStyle(), gsDefault);
  EXPECT_TRUE(b->Button()->Glyph()->Empty());
  for (Integer i = 0; i < 12; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(TMFCustomButtonEdit::GlyphResourceName(named[i]), names[i]);
    b->SetGlyphStyle(named[i]);
    EXPECT_EQ(b->Button()->Glyph()->Width(), 5 + i);
    EXPECT_EQ(b->Button()->NumGlyphs(), 1);
  }
  // Custom keeps the glyph set, Default removes it, DropDown is the arrow.
  TBitmap own;
  FillBitmap(own, 3, 3, clBlue);
  // The glyph must be set before gsCustom is chosen, because the style before it left the
  // TIMEGLYPH bitmap on the button. A width of 3 matches none of the registered ones.
  b->Button()->SetGlyph(&own);
  b->SetGlyphStyle(gsCustom);
  EXPECT_EQ(b->Button()->Glyph()->Width(), 3);
  b->SetGlyphStyle(gsDefault);
  EXPECT_TRUE(b->Button()->Glyph()->Empty());
  b->SetGlyphStyle(gsDropDown);
  EXPECT_FALSE(b->Button()->Glyph()->Empty());
  EXPECT_EQ(b->Button()->Glyph()->Canvas()->Pixel(4, 1), clBlack);
}

TEST_F(MFEditTest, TheButtonIsOnePixelNarrowerThanHighAndTheTextBesideIt) {
  auto* b = Add<TMFButtonEdit>(10, 10, 150, 24);
  ShowForm();
  TSpeedButton* button = b->Button();
  EXPECT_EQ(button->Height(), b->ClientHeight());
  // A client height of 20, for example, gives a button 19 wide, set against the right edge.
  EXPECT_EQ(button->Width(), b->ClientHeight() - 1);
  EXPECT_EQ(button->Left() + button->Width(), b->ClientWidth());
  TRect format{};
  // EM_GETRECT returns the rectangle the edit lays its text out in. Its right side has to end
  // where the button starts, or text would run under the button.
  b->Perform(EM_GETRECT, 0, reinterpret_cast<NativeInt>(&format));
  EXPECT_EQ(format.Right, b->ClientWidth() - button->Width());
  // Both the button and the text rectangle must follow a new size, so the same sums are checked
  // again.
  b->SetBounds(10, 10, 200, 30);
  EXPECT_EQ(button->Width(), b->ClientHeight() - 1);
  b->Perform(EM_GETRECT, 0, reinterpret_cast<NativeInt>(&format));
  EXPECT_EQ(format.Right, b->ClientWidth() - button->Width());
  // Flat except in the sunken look; enabled with the edit.
  EXPECT_FALSE(button->Flat());
  b->SetEditStyle(esCtl2D);
  EXPECT_TRUE(button->Flat());
  b->SetEditStyle(esUnderline);
  EXPECT_TRUE(button->Flat());
  b->SetEditStyle(esCtl3D);
  EXPECT_FALSE(button->Flat());
  b->SetEnabled(false);
  EXPECT_FALSE(button->Enabled());
  b->SetEnabled(true);
  EXPECT_TRUE(button->Enabled());
}

TEST_F(MFEditTest, AButtonClickRunsTheHandlerWithTheButtonAndTheInClickMark) {
  auto* b = Add<TMFButtonEdit>(10, 10, 150, 24);
  ShowForm();
  Integer clicks = 0;
  TObject* sender = nullptr;
  bool marked = false;
  b->SetOnButtonClick([&](TObject* S) {
    ++clicks;
    sender = S;
    // The mark has to be read inside the handler: it is true only while the handler runs, and is
    // checked to be false again after the click.
    marked = b->InButtonClick();
  });
  VclTest::Click(b->Button(), 5, 5);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(sender, b->Button());
  EXPECT_TRUE(marked);
  EXPECT_FALSE(b->InButtonClick());
  // A click on the text area is the edit's.
  VclTest::Click(b, 10, 5);
  EXPECT_EQ(clicks, 1);
  // Cleared, the click does nothing.
  b->SetOnButtonClick(nullptr);
  // Taking the handler away also empties the button's own OnClick, not just what the edit holds.
  EXPECT_FALSE(static_cast<bool>(b->Button()->OnClick));
  VclTest::Click(b->Button(), 5, 5);
  EXPECT_EQ(clicks, 1);
}

}  // namespace
