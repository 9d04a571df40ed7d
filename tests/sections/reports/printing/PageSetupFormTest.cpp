// "Print Page Setup" driven through its controls, alone and from the print
// preview's margins command, with the result checked on a printed PDF.
#include "PrintingFixture.h"
#include "controls/PlixControls.h"
#include "controls/PlixEdit.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Menus.h"
#include "sections/reports/printing/uPageSetupForm.h"
#include "tests/support/CaptionFit.h"

namespace {

// Most tests build the form by itself with MakeForm; the last one meets it as the modal dialog of
// the preview's margins command and works on it from an answer callback. The helpers turn wide
// text into UTF-8 so that expectations can be plain string literals.
class PageSetupFormTest : public PrintingTest {
protected:
  // The form has no owner, so the returned pointer alone keeps it alive. It is shown without being
  // modal, which leaves the test free to click and type.
  std::unique_ptr<TPageSetupForm> MakeForm() {
    auto form = std::make_unique<TPageSetupForm>(nullptr);
    form->Show();
    return form;
  }
  // Empties the edit first, so that the new text does not join the old, and then sends the text as
  // typed input instead of one assignment.
  static void TypeInto(TplixEdit* Edit, const char* Text) {
    Edit->SetText(u"");
    VclTest::TypeText(Edit, UTF8Decode(Text));
  }
  // The overload follows the pointer's static type: an edit is read through its Text, while forms,
  // labels and panels fall back to their Caption.
  static std::string TextOf(const TControl* Control) { return UTF8Encode(Control->Caption()); }
  static std::string TextOf(const TplixEdit* Edit) { return UTF8Encode(Edit->Text()); }
};

TEST_F(PageSetupFormTest, MarginsAreClampedAtOnceAndSwitchUnits) {
  auto form = MakeForm();
  EXPECT_EQ(TextOf(form.get()), "Print Page Setup");
  EXPECT_TRUE(form->rbMillimeters->Checked());
  // 7 and 75 are still in range while typing; the third digit passes the upper limit, and 600
  // takes its place without leaving the edit.
  TypeInto(form->RzMultiEdit1, "750");
  EXPECT_EQ(TextOf(form->RzMultiEdit1), "600");
  TypeInto(form->RzMultiEdit2, "-5");
  EXPECT_EQ(TextOf(form->RzMultiEdit2), "0");
  // Text that is no number stays as typed, and MarginMM reads it as 0. Code that needs a margin
  // must therefore ask MarginMM and not parse the edit.
  TypeInto(form->RzMultiEdit3, "abc");
  EXPECT_EQ(TextOf(form->RzMultiEdit3), "abc");
  EXPECT_EQ(form->MarginMM(form->RzMultiEdit3), 0);
  for (TplixLabel* unit : {form->Label1, form->Label3, form->Label8, form->Label10}) EXPECT_EQ(TextOf(unit), "mm");

  // 20 / 25.4 is 0.787 and 25 / 25.4 is 0.984, which two decimals show as 0.79 and 0.98.
  TypeInto(form->RzMultiEdit1, "20");
  TypeInto(form->RzMultiEdit4, "25");
  VclTest::Click(form->rbInches, 5, 5);
  EXPECT_TRUE(form->rbInches->Checked());
  EXPECT_EQ(TextOf(form->RzMultiEdit1), "0.79");
  EXPECT_EQ(TextOf(form->RzMultiEdit4), "0.98");
  EXPECT_EQ(TextOf(form->RzMultiEdit3), "0");  // no number counts as 0
  for (TplixLabel* unit : {form->Label1, form->Label3, form->Label8, form->Label10})
    EXPECT_EQ(TextOf(unit), "inches");
  // 0.79 inches are 20.07 mm; rounding to whole millimetres gives 20 again, so switching units
  // back and forth does not shift the margin.
  EXPECT_EQ(form->MarginMM(form->RzMultiEdit1), 20);
  VclTest::Click(form->rbMillimeters, 5, 5);
  EXPECT_EQ(TextOf(form->RzMultiEdit1), "20");
  EXPECT_EQ(TextOf(form->RzMultiEdit4), "25");
  // Inches typed and switched to millimetres.
  VclTest::Click(form->rbInches, 5, 5);
  // 1 inch is 25.4 mm and becomes 25, while 0.5 inch is 12.7 mm and becomes 13: the conversion
  // rounds to the nearest millimetre and does not cut off.
  TypeInto(form->RzMultiEdit1, "1");
  TypeInto(form->RzMultiEdit2, "0.5");
  VclTest::Click(form->rbMillimeters, 5, 5);
  EXPECT_EQ(TextOf(form->RzMultiEdit1), "25");
  EXPECT_EQ(TextOf(form->RzMultiEdit2), "13");
}

TEST_F(PageSetupFormTest, ShowFlagsEnableTheirControlsAndSamplesFollow) {
  auto form = MakeForm();
  // Made without settings, the form starts with both show flags clear, so the first click sets the
  // header's flag and the second clears it.
  VclTest::Click(form->RzCheckBox1, 5, 5);
  ASSERT_TRUE(form->RzCheckBox1->Checked());
  // The element type is spelled out because the controls are of different classes, from which no
  // common list type could be deduced.
  for (TControl* c : std::initializer_list<TControl*>{form->RzRadioButton3, form->RzRadioButton4, form->RzRadioButton5,
                                                      form->RzMultiEdit5, form->MMButton6, form->MMButton2,
                                                      form->RzPanel5})
    EXPECT_TRUE(c->Enabled());
  VclTest::Click(form->RzCheckBox1, 5, 5);
  for (TControl* c : std::initializer_list<TControl*>{form->RzRadioButton3, form->RzRadioButton4, form->RzRadioButton5,
                                                      form->RzMultiEdit5, form->MMButton6, form->MMButton2,
                                                      form->RzPanel5})
    EXPECT_FALSE(c->Enabled());
  EXPECT_FALSE(form->RzMultiEdit6->Enabled());  // the footer's flag is clear too
  VclTest::Click(form->RzCheckBox2, 5, 5);
  EXPECT_TRUE(form->RzMultiEdit6->Enabled());
  EXPECT_TRUE(form->RzPanel2->Enabled());

  const TDateTime now = Now();
  // The dialog has no pages to count, so both page macros show 0. The lower-case "[pagecount]"
  // checks that case does not matter.
  TypeInto(form->RzMultiEdit6, "Page [PageNumber] of [pagecount]");
  EXPECT_EQ(TextOf(form->RzPanel2), "Page 0 of 0");
  // A fixed sample stands in for the note title. In these format strings "dddddd" is the long date
  // and "t" the short time.
  TypeInto(form->RzMultiEdit6, "[NoteTitle] [CurrentDate] [CurrentTime]");
  EXPECT_EQ(TextOf(form->RzPanel2),
            "Sample Title Of Item " + FormatDateTime("dddddd", now) + " " + FormatDateTime("t", now));
  TypeInto(form->RzMultiEdit6, "[CurrentDateTime]");
  EXPECT_EQ(TextOf(form->RzPanel2), FormatDateTime("dddddd t", now));
  // The sample aligns as chosen.
  EXPECT_EQ(form->RzPanel2->Alignment(), taLeftJustify);
  VclTest::Click(form->RzRadioButton7, 5, 5);
  EXPECT_EQ(form->RzPanel2->Alignment(), taCenter);
  VclTest::Click(form->RzRadioButton8, 5, 5);
  EXPECT_EQ(form->RzPanel2->Alignment(), taRightJustify);
  // The alignment is numbered 0 for left, 1 for centre and 2 for right, the same numbers that the
  // settings hold.
  EXPECT_EQ(form->FooterAlignment(), 2);
  // Comparing with an empty list makes a failure print the entries found, which a bare true or
  // false would not.
  EXPECT_EQ(caption_fit::Clipped(form.get()), std::vector<std::string>());
  EXPECT_EQ(caption_fit::Overlaps(form.get()), std::vector<std::string>());
  ASSERT_TRUE(VclTest::GrabPng(form.get(), (PrintingShots() / "page-setup.png").string()));
}

TEST_F(PageSetupFormTest, InsertMenusReplaceTheSelectionAndFontButtonsOpenTheFontDialog) {
  auto form = MakeForm();
  VclTest::Click(form->RzCheckBox2, 5, 5);
  form->RzMultiEdit6->SetText(u"Printed by someone");
  // "Printed by " is 11 characters long and "someone" 7, so the selection covers just the last
  // word, which the macro has to replace.
  form->RzMultiEdit6->SetSelStart(11);
  form->RzMultiEdit6->SetSelLength(7);
  // "Note title/name" from the footer's Insert drop-down.
  VclTest::AnswerPopups([](TPopupMenu* Menu) -> TMenuItem* {
    for (Integer i = 0; i < Menu->Items()->Count(); ++i)
      if (Menu->Items()->Items(i)->Caption() == u"Note title/name") return Menu->Items()->Items(i);
    return nullptr;
  });
  VclTest::Click(form->MMButton1, 10, 10);
  VclTest::AnswerPopups(nullptr);
  EXPECT_EQ(VclTest::LastPopup(), form->TBPopupMenu2);
  EXPECT_EQ(TextOf(form->RzMultiEdit6), "Printed by [NoteTitle]");
  // The header's menu, in tag order.
  ASSERT_EQ(form->TBPopupMenu1->Items()->Count(), 5);
  const char* macros[] = {"[PageNumber]", "[PageCount]", "[CurrentDate]", "[CurrentTime]", "[NoteTitle]"};
  for (Integer tag = 0; tag < 5; ++tag) {
    form->RzMultiEdit5->SetText(u"");
    // One handler serves the five items and tells them apart by the sender, so the item itself is
    // passed in. The edit is emptied each time because the macro is inserted into the text already
    // there.
    form->TBItem1Click(form->TBPopupMenu1->Items()->Items(tag));
    EXPECT_EQ(TextOf(form->RzMultiEdit5), macros[tag]);
  }

  // The font button and the sample click open the font dialog with the
  // sample's font; OK gives the sample the chosen one.
  form->RzPanel5->Font()->SetName(u"Arial");
  form->RzPanel5->Font()->SetSize(8);
  Integer opened = 0;
  // The answer has to be in place before the click, since the click runs the dialog to its end.
  VclTest::AnswerFontDialog([&](VclTest::TFontDialogView& D) {
    opened = D.FontSize();
    D.ChooseFont(u"DejaVu Serif", 14);
    D.Accept();
  });
  // The header's flag comes first: without it the font button is disabled and the click would open
  // nothing.
  VclTest::Click(form->RzCheckBox1, 5, 5);
  VclTest::Click(form->MMButton6, 10, 10);
  EXPECT_EQ(opened, 8);
  EXPECT_EQ(form->RzPanel5->Font()->Size(), 14);
  EXPECT_EQ(UTF8Encode(form->RzPanel5->Font()->Name()), "DejaVu Serif");
  VclTest::AnswerFontDialog([&](VclTest::TFontDialogView& D) { D.Cancel(); });
  // The footer's flag was set at the start of the test, so its sample can be clicked. Its font
  // still has the form's size, which is what Cancel must preserve.
  VclTest::Click(form->RzPanel2, 10, 10);
  EXPECT_EQ(form->RzPanel2->Font()->Size(), form->Font()->Size());  // cancelled: unchanged
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

TEST_F(PageSetupFormTest, TheMarginsCommandStoresAppliesAndRepaginates) {
  TPrintPrev& p = MakePreview(LinesForPages(3));
  p.TBItem4Click(nullptr);
  ASSERT_EQ(p.rvpp->PageNo(), 2);
  const Integer pagesBefore = p.RVPrint1->PagesCount();

  // Cancel changes nothing.
  VclTest::AnswerModal([](TCustomForm* F) {
    auto* form = dynamic_cast<TPageSetupForm*>(F);
    ASSERT_NE(form, nullptr);
    // 99 lies within the allowed range, so it is Cancel that keeps it out of the settings and not
    // the clamping.
    form->RzMultiEdit1->SetText(u"99");
    VclTest::Click(form->MMButton9, 10, 10);
  });
  p.TBItem10Click(nullptr);
  EXPECT_EQ(Dm->Settings.Print_LeftMarginMM, 20);
  EXPECT_EQ(p.rvpp->PageNo(), 2);

  // OK: the dialog opens with the settings, and what is chosen is stored.
  VclTest::AnswerModal([](TCustomForm* F) {
    auto* form = dynamic_cast<TPageSetupForm*>(F);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(UTF8Encode(form->RzMultiEdit1->Text()), "20");
    EXPECT_TRUE(form->RzRadioButton2->Checked());  // the background is not printed
    EXPECT_TRUE(form->cbForceBlackFonts->Checked());
    EXPECT_TRUE(form->RzCheckBox2->Checked());
    EXPECT_EQ(UTF8Encode(form->RzMultiEdit6->Text()), "Page [PageNumber] of [PageCount]");
    EXPECT_EQ(form->FooterAlignment(), 1);
    EXPECT_EQ(form->RzPanel2->Color(), clWhite);
    // Margins in inches: 1.5 inches left (38 mm), 1 inch top.
    VclTest::Click(form->rbInches, 5, 5);
    // The unit was switched before, so these are inches: 1.5 × 25.4 = 38.1 is stored as 38, and
    // 25.4 as 25.
    form->RzMultiEdit1->SetText(u"1.5");
    form->RzMultiEdit3->SetText(u"1");
    VclTest::Click(form->RzRadioButton1, 5, 5);
    VclTest::Click(form->cbForceBlackFonts, 5, 5);
    // The flag is clicked before the header's other controls, because they stay disabled until it
    // is set.
    VclTest::Click(form->RzCheckBox1, 5, 5);
    form->RzMultiEdit5->SetText(u"Report \u00e9t\u00e9 \u0141\u00f3d\u017a");
    VclTest::Click(form->RzRadioButton5, 5, 5);
    form->RzPanel5->Font()->SetSize(12);
    form->RzPanel5->Font()->SetStyle({fsBold});
    form->RzMultiEdit6->SetText(u"Folio [PageNumber]");
    VclTest::Click(form->RzRadioButton6, 5, 5);
    VclTest::Click(form->MMButton8, 10, 10);
  });
  // After OK the values go into the settings, from there into the preview's texts and RVPrint1,
  // and the pages are made anew. The checks below follow that path.
  p.TBItem10Click(nullptr);
  const TAppSettings& s = Dm->Settings;
  EXPECT_EQ(s.Print_LeftMarginMM, 38);
  EXPECT_EQ(s.Print_TopMarginMM, 25);
  // Not edited in the dialog, yet turned into 0.79 inches along with the others; it must come back
  // as 20.
  EXPECT_EQ(s.Print_RightMarginMM, 20);
  // The setting is the reverse of the choice: a background that is printed is not transparent.
  EXPECT_FALSE(s.Print_TransparentBackground);
  EXPECT_FALSE(s.Print_ForceBlackFonts);
  EXPECT_TRUE(s.Print_header_showonpage);
  EXPECT_EQ(s.Print_header_text, u"Report \u00e9t\u00e9 \u0141\u00f3d\u017a");  // wide text kept whole
  EXPECT_EQ(s.Print_header_alignment, 2);
  EXPECT_EQ(s.Print_header_FontSize, 12);
  EXPECT_TRUE(s.Print_header_FontBold);
  EXPECT_EQ(s.Print_footer_text, u"Folio [PageNumber]");
  EXPECT_EQ(s.Print_footer_alignment, 0);
  EXPECT_EQ(p.PageHeaderText, s.Print_header_text);
  EXPECT_EQ(p.PageFooterText, s.Print_footer_text);
  EXPECT_EQ(p.RVPrint1->LeftMarginMM, 38);
  EXPECT_EQ(p.RVPrint1->TopMarginMM, 25);
  EXPECT_FALSE(p.RVPrint1->TransparentBackground);
  EXPECT_EQ(p.rvpp->PageNo(), 1);
  // The wider left and top margins leave less room for the lines, so there can be no fewer pages
  // than before.
  EXPECT_GE(p.RVPrint1->PagesCount(), pagesBefore);

  // On paper: the header right-aligned above the area, the footer left.
  AnswerPrintAll();
  p.TBItem8Click(nullptr);
  const auto words = pdfpeer::Words(Pdf, 1, 1);
  double headerRight = 0, folioLeft = 0, folioTop = 0;
  for (const auto& w : words) {
    if (w.Text.find("\xc5\xba") != std::string::npos) headerRight = w.XMax;  // the last word, "Łódź"
    if (w.Text == "Folio") folioLeft = w.XMin, folioTop = w.YMin;
  }
  // The literal is split before the d, because a hex escape takes in each hex digit that follows
  // and would swallow it.
  EXPECT_NE(pdfpeer::Text(Pdf, 1, 1).find("Report \xc3\xa9t\xc3\xa9 \xc5\x81\xc3\xb3" "d\xc5\xba"), std::string::npos);
  EXPECT_NEAR(headerRight, PageWidthPt - MarginPt, 2);
  // 38 mm are 38 / 25.4 × 72 = 107.7 points, measured from the page's left edge.
  EXPECT_NEAR(folioLeft, 38 / 25.4 * 72, 2);
  // Y grows downwards, so a larger value means below the print area; one point of slack is
  // allowed.
  EXPECT_GT(folioTop, PageHeightPt - MarginPt - 1);
}

}  // namespace
