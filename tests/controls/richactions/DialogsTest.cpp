// The dialog base: the language's font, right-to-left layout, the Help
// button and the accessors; every dialog of the pack opened and pictured
// under <build>/screenshots/richactions/.
#include <gtest/gtest.h>

#include <functional>

#include "PackFixture.h"
#include "controls/richactions/ListRVFrm.h"
#include "controls/richactions/RVDialogs.h"
#include "controls/richactions/RVSpellForms.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WideStrings.h"
#include "tests/support/CaptionFit.h"

using namespace packtest;

namespace {

// Adds a spelling setup to the pack fixture. It is constructed for each test but opened in the
// picture test alone, since the spelling and thesaurus dialogs need a dictionary there.
class DialogBase : public PackTest {
protected:
  TRVSpellingSetup Setup;
};

// A sample level for the paragraph list dialog's picture: decimal numbers followed by a full stop,
// starting from 1 and indented by 24.
TRVListLevel RVEDefaultListLevel() {
  TRVListLevel l;
  l.ListType = rvlstDecimal;
  l.FormatString = u"%0:s.";
  l.StartFrom = 1;
  l.LeftIndent = 24;
  return l;
}

// With the panel left as the fixture made it, the dialog comes out in Tahoma. The inner block
// destroys that dialog before the panel is changed, so the second one is built from the new font
// name alone.
TEST_F(DialogBase, LanguageFontWhenTheScreenHasIt) {
  {
    TfrmRVColor d(nullptr, &Panel);
    EXPECT_EQ(d.Font()->Name(), u"Tahoma");
    EXPECT_EQ(d.BorderStyle(), bsDialog);
  }
  // A family the screen cannot have. The dialog must fall back to the theme's font and not keep
  // the unknown name.
  Panel.DialogFontName = u"No Such Font Family";
  TfrmRVColor d(nullptr, &Panel);
  // The theme's font stays (the theme sets the size of every window too).
  EXPECT_EQ(d.Font()->Name(), u"Segoe UI");
}

TEST_F(DialogBase, RightToLeftForHebrewAndArabic) {
  // Windows charset numbers: 177 is Hebrew, 178 Arabic and 1 the default charset, which stands for
  // the left-to-right case. A new dialog is built on each pass because the layout is taken from
  // the panel at construction.
  for (Byte charset : {Byte(177), Byte(178), Byte(1)}) {
    Panel.Charset = charset;
    TfrmRVFind d(nullptr, &Panel, true);
    // Mirroring turns a control's left edge into dialog width minus old left minus control width.
    // For the find box that is 420 - 100 - 210 = 110, against 100 when the layout is left to
    // right.
    const bool rtl = charset != 1;
    EXPECT_EQ(d.RightToLeftLayout(), rtl) << int(charset);
    // The find box stood at 100 from the left in a 420 wide dialog.
    EXPECT_EQ(d.edFind->Left(), rtl ? 420 - 100 - 210 : 100) << int(charset);
    // For check boxes and radio buttons the alignment names the side of the caption, so it swaps
    // to the left when mirrored. The label uses the text justification constants instead and swaps
    // to the right.
    EXPECT_EQ(d.cbMatchCase->Alignment(), rtl ? taLeft : taRight) << int(charset);
    EXPECT_EQ(d.rbDown->Alignment(), rtl ? taLeft : taRight) << int(charset);
    EXPECT_EQ(d.lblResult->Alignment(), rtl ? taRightJustify : taLeftJustify) << int(charset);
  }
  Panel.Charset = 177;
  // Positions and alignments are separate matters. With this flag off the find box still moves to
  // 110, but the check box and the label keep their left-to-right alignments.
  Panel.MirrorAlignments = false;
  TfrmRVFind d(nullptr, &Panel, false);
  EXPECT_EQ(d.edFind->Left(), 420 - 100 - 210);
  EXPECT_EQ(d.cbMatchCase->Alignment(), taRight);
  EXPECT_EQ(d.lblResult->Alignment(), taLeftJustify);
}

// The Help button exists or not from construction on, depending on the panel's HelpFile, so the
// file name is set before the second dialog is built. The first dialog, made without one, must
// return null from the accessor.
TEST_F(DialogBase, HelpButtonOnlyWithAHelpFile) {
  {
    TfrmRVInsertTable d(nullptr, &Panel);
    EXPECT_EQ(d.HelpButton(), nullptr);
  }
  Panel.HelpFile = u"Vellumix.qlp";
  std::pair<WideString, Integer> shown;
  // The handler stores what the click passes on. It captures the local pair by reference, so the
  // pair has to outlive the click below.
  Panel.OnHelp = [&](const WideString& File, Integer Context) { shown = {File, Context}; };
  TfrmRVInsertTable d(nullptr, &Panel);
  // ASSERT and not EXPECT, because the lines below go through the pointer and must not run when it
  // is null.
  ASSERT_NE(d.HelpButton(), nullptr);
  EXPECT_EQ(d.HelpButton()->Caption(), u"Help");
  // The Help button takes Cancel's place, Cancel OK's, and OK moves on.
  const Integer okLeft = 300 - 2 * 85 - 5, cancelLeft = okLeft + 85;
  // Here okLeft is 300 - 170 - 5 = 125 and cancelLeft is 210. With Help added, the row from left
  // to right is OK at 40, Cancel at 125 and Help at 210.
  EXPECT_EQ(d.HelpButton()->Left(), cancelLeft);
  EXPECT_EQ(d.btnCancel->Left(), okLeft);
  EXPECT_EQ(d.btnOK->Left(), okLeft - 85);
  EXPECT_EQ(d.HelpButton()->Top(), d.btnOK->Top());
  // Tab order must follow the order on screen, so Help comes after Cancel.
  EXPECT_GT(d.HelpButton()->TabOrder(), d.btnCancel->TabOrder());
  // Set after the dialog was built, yet it must arrive in the handler: the context is read at the
  // click and not stored in the button earlier.
  d.HelpContext = 4711;
  d.HelpButton()->Click();
  EXPECT_EQ(shown.first, u"Vellumix.qlp");
  EXPECT_EQ(shown.second, 4711);
  // The paste dialog gets one too, in the same order.
  TfrmRVList list(nullptr, &Panel);
  ASSERT_NE(list.HelpButton(), nullptr);
  EXPECT_LT(list.btnOK->Left(), list.btnCancel->Left());
  EXPECT_LT(list.btnCancel->Left(), list.HelpButton()->Left());
}

// The accessors take a control of whatever kind and must answer mildly when the kind does not fit:
// false, null or -1, with no exception. The first half uses the extended font dialog, and the find
// dialog supplies the edit and radio buttons.
TEST_F(DialogBase, AccessorsByKindAndColourNames) {
  TfrmRVFont d(nullptr, &Panel, true);
  d.SetCheckBoxChecked(d.cbBold, true);
  EXPECT_TRUE(d.GetCheckBoxChecked(d.cbBold));
  // State 2 is the grayed third state; 0 is unchecked and 1 is checked.
  d.SetCheckBoxState(d.cbItalic, 2);
  EXPECT_EQ(d.GetCheckBoxState(d.cbItalic), 2);
  EXPECT_FALSE(d.GetCheckBoxChecked(d.cmbName));  // not a check box
  ASSERT_NE(d.GetXBoxItems(d.cmbSize), nullptr);
  EXPECT_EQ(d.GetXBoxItems(d.cmbSize)->Strings(0), u"8");
  d.SetXBoxItemIndex(d.cmbVShift, 2);
  EXPECT_EQ(d.GetXBoxItemIndex(d.cmbVShift), 2);
  // A check box has no list, so the list accessors give null and -1 for it.
  EXPECT_EQ(d.GetXBoxItems(d.cbBold), nullptr);
  EXPECT_EQ(d.GetXBoxItemIndex(d.cbBold), -1);
  d.SetFormCaption(u"Text Font");
  EXPECT_EQ(d.Caption(), u"Text Font");
  d.SetControlCaption(d.cbBold, u"Heavy");
  EXPECT_EQ(d.cbBold->Caption(), u"Heavy");
  d.SetEditText(d.cmbName, u"DejaVu Serif");
  EXPECT_EQ(d.GetEditText(d.cmbName), u"DejaVu Serif");
  // Compares pointers: the accessor hands out the control's own font object, not a copy, so
  // changes made through it reach the control.
  EXPECT_EQ(d.GetEditFont(d.cmbName), d.cmbName->Font());
  TfrmRVFind f(nullptr, &Panel, false);
  f.edFind->SetText(u"abcdef");
  // Selects "cde" in "abcdef": the start is counted from 0 and the length is 3. Both come back
  // through reference arguments.
  f.edFind->SetSelStart(2);
  f.edFind->SetSelLength(3);
  Integer start = 0, length = 0;
  f.GetEditSelection(f.edFind, start, length);
  EXPECT_EQ(start, 2);
  EXPECT_EQ(length, 3);
  // The two directions exclude each other, so checking Up must leave Down unchecked.
  f.SetRadioButtonChecked(f.rbUp, true);
  EXPECT_TRUE(f.GetRadioButtonChecked(f.rbUp));
  EXPECT_FALSE(f.GetRadioButtonChecked(f.rbDown));
  TMenuItem item(nullptr);
  f.HideMenuItem(&item);
  EXPECT_FALSE(item.Visible());
  // The colour choosers: default, the 40 names of messages 243 to 282, other.
  ASSERT_EQ(d.cmbColor->Items()->Count(), 42);
  // The list does not follow message order: entry 0 is message 241, entries 1 to 40 are messages
  // 243 to 282, and entry 41 is message 242. That makes 1 + 40 + 1 = 42 entries.
  EXPECT_EQ(d.cmbColor->Items()->Strings(0), RVAMessage(241));
  EXPECT_EQ(d.cmbColor->Items()->Strings(1), u"Black");
  EXPECT_EQ(d.cmbColor->Items()->Strings(40), u"White");
  EXPECT_EQ(d.cmbColor->Items()->Strings(41), RVAMessage(242));
  // Colours are stored as blue, green, red from the high byte down, so 0x0000FF is red and not
  // blue.
  d.cmbColor->SetChosenColor(0x0000FF);
  EXPECT_EQ(d.cmbColor->Items()->Strings(d.cmbColor->ItemIndex()), u"Red");
  EXPECT_EQ(d.cmbColor->ChosenColor(), 0x0000FF);
  EXPECT_TRUE(d.cmbColor->Themed);
  // The switch is set on the dialog and has to be handed down to its colour choosers, which start
  // out themed.
  d.UseXPThemes(false);
  EXPECT_FALSE(d.cmbColor->Themed);
}

// Every dialog, opened with something to show, pictured.
TEST_F(DialogBase, EveryDialogOpensAndIsPictured) {
  // Emptied before Open, so that the setup is opened with no user word list.
  Setup.UserWordList.clear();
  // The Spelling and Thesaurus shots below use the opened checker and thesaurus, so the test stops
  // here if the dictionary cannot be opened.
  ASSERT_TRUE(Setup.Open("en_US"));
  Setup.SpellChecker->AddWord(u"Vellumix");
  TBitmap bmp;
  bmp.SetSize(120, 90);
  // Fills a gradient: red grows with x up to 238, green with y up to 178, and blue stays at 0x60.
  // Neither product passes 255, so nothing spills into the next channel; the last pixel is
  // 0x60B2EE.
  for (Integer y = 0; y < 90; ++y)
    for (Integer x = 0; x < 120; ++x) bmp.Canvas()->SetPixel(x, y, static_cast<TColor>((x * 2) | ((y * 2) << 8) | 0x600000));
  // Placed on the clipboard before the dialogs are made. The PasteContentAs shot fills its format
  // list later and selects entry 1, so it needs at least two entries.
  Clipboard()->Assign(&bmp);

  // Name serves as the picture's file name and as the label in failure messages. Make is a
  // factory, so a dialog is not built until its turn in the loop comes.
  struct TShot {
    const char* Name;
    std::function<std::unique_ptr<TCustomForm>()> Make;
  };
  // The lambdas capture by reference and run within this test, while the fixture's panel and setup
  // are alive. Each returns its own dialog type, which std::function converts to a pointer to the
  // base form. In the Spelling shot, 2 is the offset from 0 of "speling" in the sentence.
  const std::vector<TShot> shots = {
      {"Color", [&] { auto d = std::make_unique<TfrmRVColor>(nullptr, &Panel); d->cmbColor->SetChosenColor(0x00CCFF); return d; }},
      {"PageSetup", [&] { auto d = std::make_unique<TfrmRVPageSetup>(nullptr, &Panel); d->seLeft.SetValue(20); d->seTop.SetValue(25); d->seRight.SetValue(20); d->seBottom.SetValue(25); return d; }},
      {"Borders", [&] { auto d = std::make_unique<TfrmRVBorders>(nullptr, &Panel); TRVBorder b; b.Style = rvbDouble; b.Width = 2; b.Color = 0x800000; d->SetBorder(b); return d; }},
      {"Background", [&] { auto d = std::make_unique<TfrmRVBackground>(nullptr, &Panel); d->seLeft.SetValue(15); d->seTop.SetValue(15); d->seRight.SetValue(15); d->seBottom.SetValue(15); return d; }},
      {"Symbol", [&] { return std::make_unique<TfrmRVSymbol>(nullptr, &Panel); }},
      {"ParaList", [&] { auto d = std::make_unique<TfrmRVParaList>(nullptr, &Panel); d->SetLevel(RVEDefaultListLevel()); return d; }},
      {"ListGallery", [&] { return std::make_unique<TfrmRVListGallery>(nullptr, &Panel); }},
      {"HyperlinkProperties", [&] { auto d = std::make_unique<TfrmRVHypProp>(nullptr, &Panel); d->edTarget->SetText(u"https://example.org/"); d->cmbText->SetChosenColor(0xFF0000); d->cmbHoverText->SetChosenColor(0x0000FF); return d; }},
      {"Hyperlink", [&] { auto d = std::make_unique<TfrmRVHyperlink>(nullptr, &Panel); d->edText->SetText(u"Example"); d->edTarget->SetText(u"https://example.org/"); return d; }},
      {"TableBackground", [&] { auto d = std::make_unique<TfrmRVTableBack>(nullptr, &Panel); d->cmbColor->SetChosenColor(0xCCFFFF); return d; }},
      {"TableProperties", [&] { auto d = std::make_unique<TfrmRVTableBorders>(nullptr, &Panel); d->seWidthPercent.SetValue(100); d->seBorderWidth.SetValue(1); d->sePadding.SetValue(4); return d; }},
      {"ItemProperties", [&] { auto d = std::make_unique<TfrmRVItemProp>(nullptr, &Panel); d->seWidth.SetValue(120); d->seHeight.SetValue(90); d->edAlt->SetText(u"A picture"); return d; }},
      {"FillColor", [&] { auto d = std::make_unique<TfrmRVFillColor>(nullptr, &Panel); d->cmbApplyTo->SetItemIndex(1); d->cmbColor->SetChosenColor(0x99FFFF); return d; }},
      {"Font", [&] { auto d = std::make_unique<TfrmRVFont>(nullptr, &Panel, false); TFontInfo f; f.FontName = u"DejaVu Serif"; f.Size = 14; f.Style.Include(fsBold); f.Color = 0x800000; d->SetFont(f); return d; }},
      {"FontExtended", [&] { auto d = std::make_unique<TfrmRVFont>(nullptr, &Panel, true); TFontInfo f; f.FontName = u"DejaVu Sans"; f.Size = 12; f.Style.Include(fsItalic); f.BackColor = 0x99FFFF; d->SetFont(f); return d; }},
      {"Paragraph", [&] { auto d = std::make_unique<TfrmRVPara>(nullptr, &Panel); TParaInfo p; p.Alignment = rvaCenter; p.LeftIndent = 24; p.SpaceAfter = 6; p.LineSpacing = 150; d->SetPara(p); return d; }},
      {"SplitCells", [&] { auto d = std::make_unique<TfrmRVSplit>(nullptr, &Panel); d->seRows.SetValue(1); d->seCols.SetValue(2); return d; }},
      {"Integer", [&] { auto d = std::make_unique<TfrmRVInteger>(nullptr, &Panel, u"Number of Columns", u"&Columns:", 1, 50); d->seValue.SetValue(3); return d; }},
      {"InsertTable", [&] { auto d = std::make_unique<TfrmRVInsertTable>(nullptr, &Panel); d->seRows.SetValue(2); d->seCols.SetValue(2); d->seWidth.SetValue(100); d->seBorder.SetValue(1); return d; }},
      {"Find", [&] { auto d = std::make_unique<TfrmRVFind>(nullptr, &Panel, false); d->edFind->SetText(u"line"); return d; }},
      {"Replace", [&] { auto d = std::make_unique<TfrmRVFind>(nullptr, &Panel, true); d->edFind->SetText(u"line"); d->edReplace->SetText(u"row"); return d; }},
      {"PasteContentAs", [&] { auto d = std::make_unique<TfrmRVList>(nullptr, &Panel); d->FillFormats(); d->vst->SetSelected(d->vst->Items()->Item(1)); return d; }},
      {"Spelling", [&] { auto d = std::make_unique<TfrmRVSpell>(nullptr, &Panel); d->ShowWord(u"A speling mistake here.", 2, u"speling", Setup.SpellChecker->Suggest(u"speling")); return d; }},
      {"SpellingOptions", [&] {
         auto d = std::make_unique<TfrmRVSpellOptions>(nullptr, &Panel);
         // Shows one row per dictionary found, with its language and path; both are UTF-8 and have
         // to be decoded for the list.
         for (const auto& info : FindDictionaries(Setup.DictionaryFolders)) d->lstDictionaries->Items()->Add(UTF8Decode(info.Language) + u"  (" + UTF8Decode(info.DicPath) + u")");
         d->lstDictionaries->SetItemIndex(0);
         d->lstUserWords->Items()->Add(u"Vellumix");
         return d; }},
      {"Thesaurus", [&] { auto d = std::make_unique<TfrmRVThesaurus>(nullptr, &Panel); d->Thesaurus = Setup.Thesaurus.get(); d->LookUp(u"happy"); return d; }},
  };
  // The checks in the loop are EXPECTs, so one faulty dialog does not keep the rest from being
  // pictured. Each form is destroyed at the end of its pass, before the next is made.
  for (const TShot& s : shots) {
    std::unique_ptr<TCustomForm> d = s.Make();
    d->Show();
    // Showing a form may leave work in the message queue; it is run before anything is measured or
    // pictured.
    VclTest::RunPostedMessages();
    EXPECT_TRUE(d->Showing()) << s.Name;
    // Comparing with an empty vector, instead of testing for emptiness, makes a failure print the
    // entries that were found.
    EXPECT_EQ(caption_fit::Clipped(d.get()), std::vector<std::string>());
    EXPECT_EQ(caption_fit::Overlaps(d.get()), std::vector<std::string>());
    EXPECT_TRUE(VclTest::GrabPng(d.get(), ScreenshotFile(std::string(s.Name) + ".png"))) << s.Name;
    d->Hide();
  }
  // Right to left, as a Hebrew or Arabic language lays it out.
  Panel.Charset = 177;
  // Built after the charset change, since a dialog made earlier would keep its left-to-right
  // layout.
  TfrmRVPara rtl(nullptr, &Panel);
  rtl.Show();
  VclTest::RunPostedMessages();
  EXPECT_TRUE(VclTest::GrabPng(&rtl, ScreenshotFile("Paragraph-RightToLeft.png")));
  rtl.Hide();
}

}  // namespace
