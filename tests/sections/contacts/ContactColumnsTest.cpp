// How dates, the card colour and the picture are encoded in the Contacts
// columns.
#include <gtest/gtest.h>

#include <limits>

#include "platform/rtl/DateTime.h"
#include "sections/contacts/ContactColumns.h"

namespace {

TEST(ContactColumns, Dates) {
  const TDateTime birthday = EncodeDate(1970, 1, 31);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    TDateTime Value, Read, Stored;
  } cases[] = {
      {0, 0, 0},       {1, 0, 1},     {1.5, 1.5, 1.5},  {0.75, 0, 0},
      {-700, 0, 0},    {-0.5, 0, 0},  {birthday, birthday, birthday},
      {nan, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ContactDateFromColumn(c.Value), c.Read) << c.Value;
    EXPECT_EQ(ContactDateToColumn(c.Value), c.Stored) << c.Value;
  }
  // A date that is stored and read again: a cleared one stays cleared.
  EXPECT_EQ(ContactDateFromColumn(ContactDateToColumn(0)), 0);
  EXPECT_EQ(ContactDateFromColumn(ContactDateToColumn(birthday)), birthday);
}

TEST(ContactColumns, CardColour) {
  EXPECT_EQ(clNone, 536870911);
  EXPECT_EQ(ContactColorFromColumn(clNone), clNone);
  EXPECT_EQ(ContactColorFromColumn(0), clNone) << "black reads back as no colour";
  EXPECT_EQ(ContactColorFromColumn(clRed), clRed);
  EXPECT_EQ(ContactColorFromColumn(0x010101), 0x010101);
}

TEST(ContactColumns, Picture) {
  EXPECT_FALSE(ContactHasImage(AnsiString()));
  EXPECT_TRUE(ContactHasImage(AnsiString("BM\0\0", 4)));
}

}  // namespace
