// The date edit that can be empty and the time edit: values shown in the
// user's formats, an empty or unreadable box as no date, typed text read
// back, and the 12- and 24-hour clocks.
#include <gtest/gtest.h>

#include "controls/MFDateEdits.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/TestSupport.h"
#include "tests/controls/EditFixture.h"

namespace {

class MFDateEditsTest : public EditFormTest {};

TEST_F(MFDateEditsTest, TheDateEditIsEmptyForNoDateAndReadsWhatIsTyped) {
  auto* edit = Add<TMFNullDateEdit>(10, 10, 160, 22);
  ShowForm();
  EXPECT_TRUE(edit->IsNull());
  EXPECT_EQ(edit->Value(), 0);
  const TDateTime day = EncodeDate(2026, 3, 14);
  struct TCase {
    TDateTime Set;
    bool Empty;
  };
  // Dates of 1 and below count as no date: the rows 1, 0.5 and -20 leave the box empty and read
  // back as 0, while 2 is shown and kept.
  for (const TCase& c : {TCase{day, false}, TCase{1, true}, TCase{0.5, true}, TCase{-20, true}, TCase{2, false}}) {
    edit->SetValue(c.Set);
    EXPECT_EQ(edit->Text().empty(), c.Empty) << c.Set;
    EXPECT_EQ(edit->Value(), c.Empty ? 0 : c.Set) << c.Set;
    // An empty box is still valid. Only text that cannot be read, as further down, makes the edit
    // both null and invalid.
    EXPECT_TRUE(edit->IsValid());
  }
  edit->SetValue(day + 0.75);
  EXPECT_EQ(edit->Value(), day) << "a date edit keeps the day alone";
  edit->SetText(WideString());
  // "ddddd" is the short date format, so the typed text follows the settings in force instead of a
  // fixed pattern.
  VclTest::TypeText(edit, AnsiToWide(FormatDateTime("ddddd", day + 1)));
  EXPECT_EQ(edit->Value(), day + 1);
  edit->SetText(u"no date at all");
  EXPECT_EQ(edit->Value(), 0);
  EXPECT_FALSE(edit->IsValid());
  EXPECT_TRUE(edit->IsNull());
  edit->SetToday();
  EXPECT_EQ(edit->Value(), Date());
}

TEST_F(MFDateEditsTest, TheDateTimeEditKeepsTheTimeOfDay) {
  auto* edit = Add<TMFNullDateEdit>(10, 10, 200, 22);
  edit->SetShowsTime(true);
  const TDateTime when = EncodeDate(2026, 12, 19) + EncodeTime(9, 30, 0, 0);
  edit->SetValue(when);
  // TDateTime counts days, so 1.0 / 86400 is one second.
  EXPECT_NEAR(edit->Value(), when, 1.0 / 86400);
  edit->SetValue(0);
  EXPECT_TRUE(edit->Text().empty());
}

TEST_F(MFDateEditsTest, TheTimeEditShowsBothClocksAndKeepsTheLastGoodTime) {
  auto* edit = Add<TMFTimeEdit>(10, 10, 100, 22);
  ShowForm();
  EXPECT_EQ(edit->Text(), u"00:00");
  edit->SetTime(EncodeTime(23, 59, 0, 0));
  EXPECT_EQ(edit->Text(), u"23:59");
  // 1e-9 of a day is under a tenth of a millisecond, enough to absorb floating point error.
  EXPECT_NEAR(edit->Time(), EncodeTime(23, 59, 0, 0), 1e-9);
  edit->SetTime(EncodeDate(2026, 1, 1) + EncodeTime(7, 5, 0, 0));
  EXPECT_NEAR(edit->Time(), EncodeTime(7, 5, 0, 0), 1e-9) << "the date part is dropped";
  edit->SetUse24Hour(false);
  EXPECT_EQ(edit->Text(), u"7:05 AM");
  edit->SetTime(EncodeTime(13, 15, 0, 0));
  EXPECT_EQ(edit->Text(), u"1:15 PM");
  edit->SetUse24Hour(true);
  edit->SetText(WideString());
  VclTest::TypeText(edit, u"17:45");
  EXPECT_NEAR(edit->Time(), EncodeTime(17, 45, 0, 0), 1e-9);
  edit->SetText(u"late");
  EXPECT_FALSE(edit->IsValid());
  // The fallback is 13:15 from the last SetTime, not the 17:45 typed and read in between: reading
  // typed text does not replace the time kept for a failed read.
  EXPECT_NEAR(edit->Time(), EncodeTime(13, 15, 0, 0), 1e-9) << "the last time set stands";
}

}  // namespace
