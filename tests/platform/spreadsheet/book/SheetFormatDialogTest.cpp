// The cell format dialog, worked through its own controls: OK applies the
// changed settings to every selected cell as one history step, Cancel
// changes nothing; a screenshot of it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "SheetFixture.h"
#include "platform/rtl/DateTime.h"
#include "platform/spreadsheet/cxSSCellFormatDialog.h"
#include "platform/vcl/StdCtrls.h"

namespace {

// Drives the cell format dialog through its own controls over B2:C3, then checks the workbook's
// styles, shown texts and undo count. The selection mixes two numbers, an italic text and a cell
// that was never filled, so a change has to reach unlike cells. Execute runs the dialog modally,
// so each test first registers its clicks with AnswerModal. They run inside Execute, and the
// checks on the workbook follow once it has returned.
class SheetFormatDialog : public SheetTest_ {
protected:
  void SetUp() override {
    SheetTest_::SetUp();
    Enter("B2", "1.5");
    Enter("C2", "x");
    Enter("B3", "0.25");
    // Only C2 is italic, while the dialog reads its settings from B2. Writing back every setting
    // instead of the changed ones would clear this italic.
    Sheet->Book().ChangeStyle(0, R("C2"), [](TcxSSCellStyle& s) { s.Italic = true; });
    VclTest::Drag(Sheet, At("B2"), Sheet, At("C3"));
    ASSERT_EQ(Selected(), "B2:C3");
  }
  static void ClickMiddle(TControl* c) { VclTest::Click(c, c->Width() / 2, c->Height() / 2); }
  // A check box takes clicks on its box and its caption.
  static void ClickBox(TControl* c) { VclTest::Click(c, 7, c->Height() / 2); }
  static void Swatch(TcxSSColorGrid* grid, Integer index) {
    const TRect r = TcxSSColorGrid::SwatchRect(index);
    VclTest::Click(grid, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  static void Retype(TEdit* edit, const std::string& text) {
    edit->SetFocus();
    // Without the selection the typed digits would join the old value instead of replacing it.
    edit->SelectAll();
    VclTest::TypeText(edit, W(text));
  }
  const TcxSSCellStyle& StyleOf(const std::string& a1) {
    TcxSSCellRef ref;
    cxSSParseCellRef(W(a1), ref);
    const TcxSSCell* cell = Sheet->Book().Page(0).Cell(ref.Row, ref.Col);
    // A cell the page does not hold counts as having style 0.
    return Sheet->Book().Style(cell != nullptr ? cell->Style : 0);
  }
};

TEST_F(SheetFormatDialog, OkAppliesWhatWasChangedToTheSelectionAsOneStep) {
  // SetUp's entries and style change are in the history already, so the test compares against this
  // count.
  const Integer steps = Sheet->Book().History().UndoCount();
  bool shown = false;
  VclTest::AnswerModal([&](TCustomForm* form) {
    auto* d = dynamic_cast<TcxSSCellFormatDialog*>(form);
    ASSERT_NE(d, nullptr);
    // A failed ASSERT leaves only this lambda, so the flag tells the test body that the right form
    // came up.
    shown = true;
    // It opens with the active cell's format.
    EXPECT_EQ(d->cbNumberFormat->ItemIndex(), 0);
    EXPECT_FALSE(d->chkItalic->Checked());
    EXPECT_EQ(d->FontColors->ColorIndex(), -1);
    // Item 1 is Fixed, and alignment item 3 below is Right, as the style checks after Execute
    // show.
    d->cbNumberFormat->SetItemIndex(1);
    Retype(d->edDecimals, "3");
    d->cbAlignment->SetItemIndex(3);
    ClickBox(d->chkBold);
    Retype(d->edFontSize, "12");
    Swatch(d->FontColors, 2);
    Swatch(d->FillColors, 5);
    if (const char* dir = std::getenv("VX_SCREENSHOTS")) {
      std::filesystem::create_directories(dir);
      // The picture has to be taken before the click on OK, which ends the dialog.
      EXPECT_TRUE(VclTest::GrabPng(d, std::string(dir) + "/format-dialog.png"));
    }
    ClickMiddle(d->btnOK);
  });
  TcxSSCellFormatDialog dialog(Form.get());
  EXPECT_TRUE(dialog.Execute(Sheet));
  EXPECT_TRUE(shown);
  EXPECT_EQ(Sheet->Book().History().UndoCount(), steps + 1);
  for (const char* a1 : {"B2", "C2", "B3", "C3"}) {
    const TcxSSCellStyle& s = StyleOf(a1);
    EXPECT_EQ(s.NumberFormat, TcxSSNumberFormat::Fixed) << a1;
    EXPECT_EQ(s.Decimals, 3) << a1;
    EXPECT_EQ(s.HorzAlign, TcxSSHorzAlign::Right) << a1;
    EXPECT_TRUE(s.Bold) << a1;
    EXPECT_EQ(s.FontSize, 12) << a1;
    EXPECT_EQ(s.FontColor, 2) << a1;
    EXPECT_EQ(s.FillColor, 5) << a1;
  }
  EXPECT_TRUE(StyleOf("C2").Italic) << "what the dialog did not change stays";
  EXPECT_EQ(U(cxSSCellDisplayText(Sheet->Book(), 0, 1, 1, false)), "1.500");
  // One Undo has to take back both the number format in B2 and the bold in B3, which separate
  // steps would not allow.
  Sheet->Undo();
  EXPECT_EQ(StyleOf("B2").NumberFormat, TcxSSNumberFormat::General);
  EXPECT_FALSE(StyleOf("B3").Bold);
}

TEST_F(SheetFormatDialog, PercentDateAndTimeFormats) {
  struct Case {
    Integer Item;
    const char* Shown;
  };
  // The decimals are not touched here: 1.5 times 100 with two of them reads 150.00%. The second
  // pass starts from that percent format and returns to General with item 0.
  for (const Case& c : {Case{2, "150.00%"}, Case{0, "1.5"}}) {
    VclTest::AnswerModal([&](TCustomForm* form) {
      auto* d = static_cast<TcxSSCellFormatDialog*>(form);
      d->cbNumberFormat->SetItemIndex(c.Item);
      ClickMiddle(d->btnOK);
    });
    TcxSSCellFormatDialog dialog(Form.get());
    EXPECT_TRUE(dialog.Execute(Sheet));
    EXPECT_EQ(U(cxSSCellDisplayText(Sheet->Book(), 0, 1, 1, false)), c.Shown);
  }
  for (Integer item : {3, 4}) {
    VclTest::AnswerModal([&](TCustomForm* form) {
      static_cast<TcxSSCellFormatDialog*>(form)->cbNumberFormat->SetItemIndex(item);
      ClickMiddle(static_cast<TcxSSCellFormatDialog*>(form)->btnOK);
    });
    TcxSSCellFormatDialog dialog(Form.get());
    EXPECT_TRUE(dialog.Execute(Sheet));
    EXPECT_EQ(StyleOf("B2").NumberFormat, item == 3 ? TcxSSNumberFormat::Date : TcxSSNumberFormat::Time);
  }
  // The last pass left B2 as Time, and 1.5 is a day and a half, so the text is noon.
  // FormatDateTime supplies it because the short time format depends on the settings in force.
  EXPECT_EQ(cxSSCellDisplayText(Sheet->Book(), 0, 1, 1, false), AnsiToWide(FormatDateTime("t", 1.5)));
}

TEST_F(SheetFormatDialog, CancelChangesNothing) {
  const std::string before = Dump(Sheet->Book());
  const Integer steps = Sheet->Book().History().UndoCount();
  VclTest::AnswerModal([&](TCustomForm* form) {
    auto* d = static_cast<TcxSSCellFormatDialog*>(form);
    // Both controls are changed first, so that Cancel has something to drop.
    ClickBox(d->chkBold);
    Swatch(d->FillColors, 7);
    ClickMiddle(d->btnCancel);
  });
  TcxSSCellFormatDialog dialog(Form.get());
  EXPECT_FALSE(dialog.Execute(Sheet));
  EXPECT_EQ(Dump(Sheet->Book()), before);
  EXPECT_EQ(Sheet->Book().History().UndoCount(), steps);
}

}  // namespace
