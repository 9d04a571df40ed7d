// The month navigator: its grid by the first day of the week, week numbers
// by the year's first-week rule, selecting days with the mouse and keys, and
// the paint hooks.
#include <gtest/gtest.h>

#include <memory>

#include "platform/rtl/DateTime.h"
#include "platform/scheduler/DateNavigator.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/TestSupport.h"

namespace {

// Builds a month navigator on a real form and checks it from outside: properties are set, mouse
// and keys are sent through VclTest, and the date, the grid and the paint hooks are read back. The
// fixture brackets a test with VclTest::Begin and End, and the form owns the navigator, so Nav is
// a plain pointer that dies with the form. Changes counts the selection notices, and the test that
// reads it resets it after its own set-up. The form goes before the posted messages are drained,
// and both come before End.
class DateNavigatorTest : public ::testing::Test {
protected:
  void SetUp() override {
    VclTest::Begin();
    Form = std::make_unique<TForm>(nullptr, 0);
    Form->SetBounds(0, 0, 300, 260);
    Nav = new TDateNavigator(Form.get());
    Nav->SetParent(Form.get());
    Nav->SetBounds(0, 0, 280, 240);
    Nav->OnSelectionChanged = [this](TObject*) { ++Changes; };
    Form->Show();
    VclTest::RunPostedMessages();
  }
  void TearDown() override {
    Form.reset();
    VclTest::RunPostedMessages();
    VclTest::End();
  }
  std::unique_ptr<TForm> Form;
  TDateNavigator* Nav = nullptr;
  Integer Changes = 0;
};

TEST_F(DateNavigatorTest, TheGridStartsOnTheWeeksFirstDay) {
  Nav->SetDate(EncodeDate(2026, 12, 19));
  EXPECT_EQ(Nav->FirstDate(), EncodeDate(2026, 12, 1));
  Nav->SetStartOfWeek(2);  // Monday: 1 December 2026 is a Tuesday
  EXPECT_EQ(Nav->GridStart(), EncodeDate(2026, 11, 30));
  Nav->SetStartOfWeek(1);  // Sunday
  EXPECT_EQ(Nav->GridStart(), EncodeDate(2026, 11, 29));
  Nav->SetStartOfWeek(3);  // Tuesday: the month's first day starts the grid
  EXPECT_EQ(Nav->GridStart(), EncodeDate(2026, 12, 1));
}

TEST_F(DateNavigatorTest, WeekNumbersFollowTheFirstWeekRule) {
  // Weeks begin on Monday here, and so does each WeekStart in the table. Under rule 3 the week of
  // 29 December 2025 has four days in 2026 and is week 1, which makes 5 January week 2 and 28
  // December 2026 week 53. Under rule 2 week 1 starts on 5 January, so the same December week is
  // 52.
  Nav->SetStartOfWeek(2);
  struct TCase {
    Integer Rule;
    TDateTime WeekStart;
    Integer Number;
  };
  // 1 January 2027 is a Friday; 2026 began on a Thursday.
  const TCase cases[] = {
      {3, EncodeDate(2026, 12, 28), 53},  // four days of the week in 2026
      {3, EncodeDate(2027, 1, 4), 1},
      {1, EncodeDate(2026, 12, 28), 1},   // the week of 1 January
      {2, EncodeDate(2027, 1, 4), 1},     // the first full week
      {2, EncodeDate(2026, 12, 28), 52},
      {3, EncodeDate(2026, 1, 5), 2},
  };
  for (const TCase& c : cases) {
    Nav->SetFirstWeekOfYear(c.Rule);
    EXPECT_EQ(Nav->WeekNumber(c.WeekStart), c.Number) << c.Rule << " " << DateToStr(c.WeekStart);
  }
}

TEST_F(DateNavigatorTest, AClickOrAnArrowKeySelectsADayAndTellsTheOwner) {
  Nav->SetDate(EncodeDate(2026, 3, 10));
  // SetDate may report a change of its own, so the count starts again here.
  Changes = 0;
  const TRect r = Nav->DayRect(EncodeDate(2026, 3, 20));
  ASSERT_GT(r.Width(), 0);
  VclTest::Click(Nav, r.Left + 2, r.Top + 2);
  EXPECT_EQ(Nav->Date(), EncodeDate(2026, 3, 20));
  EXPECT_EQ(Changes, 1);
  VclTest::Click(Nav, r.Left + 2, r.Top + 2);
  EXPECT_EQ(Changes, 1);  // the same day again changes nothing
  VclTest::Key(Nav, VK_DOWN);
  EXPECT_EQ(Nav->Date(), EncodeDate(2026, 3, 27));
  VclTest::Key(Nav, VK_RIGHT);
  EXPECT_EQ(Nav->Date(), EncodeDate(2026, 3, 28));
  EXPECT_EQ(Changes, 3);
  // The header's arrows show the other months and select nothing.
  VclTest::Click(Nav, Nav->Width() - 10, 5);
  EXPECT_EQ(Nav->FirstDate(), EncodeDate(2026, 4, 1));
  EXPECT_EQ(Nav->Date(), EncodeDate(2026, 3, 28));
  VclTest::Click(Nav, 5, 5);
  VclTest::Click(Nav, 5, 5);
  // Two steps back from April: March, then February.
  EXPECT_EQ(Nav->FirstDate(), EncodeDate(2026, 2, 1));
  EXPECT_EQ(Nav->DayAt(5, 5), -1);
}

TEST_F(DateNavigatorTest, RangesWithShiftWhenAllowedAndMarkedDays) {
  Nav->SetDate(EncodeDate(2026, 3, 10));
  const TRect r = Nav->DayRect(EncodeDate(2026, 3, 13));
  VclTest::Click(Nav, r.Left + 2, r.Top + 2, mbLeft, TShiftState{ssShift});
  EXPECT_EQ(Nav->SelStart(), Nav->SelFinish());  // one day only by default
  Nav->SingleSelection = false;
  // Puts the start of the range back on the 10th, as the click above may have moved the selection.
  // The rectangle r still holds, because the month shown is the same.
  Nav->SetDate(EncodeDate(2026, 3, 10));
  VclTest::Click(Nav, r.Left + 2, r.Top + 2, mbLeft, TShiftState{ssShift});
  EXPECT_EQ(Nav->SelStart(), EncodeDate(2026, 3, 10));
  EXPECT_EQ(Nav->SelFinish(), EncodeDate(2026, 3, 13));
  Nav->SelectRange(EncodeDate(2026, 3, 20), EncodeDate(2026, 3, 18));
  EXPECT_EQ(Nav->SelStart(), EncodeDate(2026, 3, 18));
  Nav->SetMarkedDays({static_cast<Integer>(EncodeDate(2026, 3, 5))});
  // A marked day is a whole day number, so noon on the 5th counts as marked.
  EXPECT_TRUE(Nav->IsMarked(EncodeDate(2026, 3, 5) + 0.5));
  EXPECT_FALSE(Nav->IsMarked(EncodeDate(2026, 3, 6)));
}

TEST_F(DateNavigatorTest, PaintHooksDrawEachPart) {
  Nav->SetDate(EncodeDate(2026, 3, 10));
  Integer days = 0, captions = 0, selected = 0, headers = 0;
  Nav->OnCustomDrawDayNumber = [&](TObject*, TCanvas* C, const TRect& R, TDateTime, bool Selected, bool& Done) {
    ++days;
    if (Selected) {
      ++selected;
      C->Brush()->SetColor(clRed);
      C->FillRect(R);
      // Done keeps the navigator's own drawing off the red cell, which the pixel read at the end
      // depends on.
      Done = true;
    }
  };
  Nav->OnCustomDrawDayCaption = [&](TObject*, TCanvas*, const TRect&, Integer, bool&) { ++captions; };
  Nav->OnCustomDrawHeader = [&](TObject*, TCanvas*, const TRect&, bool&) { ++headers; };
  TBitmap picture;
  ASSERT_TRUE(VclTest::Grab(Nav, picture));
  // One paint draws 6 weeks of 7 days, 42 cells, and Grab may paint more than once, so the counts
  // are compared as ratios: per paint 7 captions, one selected day and one header.
  EXPECT_EQ(days % 42, 0);
  EXPECT_GT(days, 0);
  EXPECT_EQ(captions, days / 6);
  EXPECT_EQ(selected, days / 42);
  EXPECT_EQ(headers, days / 42);
  const TRect r = Nav->DayRect(EncodeDate(2026, 3, 10));
  EXPECT_EQ(ColorToRGB(picture.Canvas()->Pixel(r.Left + 2, r.Top + 2)), ColorToRGB(clRed));
}

}  // namespace
