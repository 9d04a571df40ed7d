// The contact editor's input aids without the window: the lists, the name
// splitter, address pasting, the due texts and the picture's box.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/rtl/DateTime.h"
#include "sections/contacts/ContactInputAids.h"
#include "tests/support/TestFolder.h"

namespace {

// Checks the contact editor's helpers as plain function calls, with no window created. The fixed
// lists come first, since the name splitter is later given the same prefixes and suffixes as
// arguments. Table-driven tests then cover name splitting, due texts and picture sizes, while
// address pasting is checked with direct comparisons. The tests share no state, so they can run in
// any order. Dates are passed in where a text depends on today, which keeps those results fixed.
TEST(ContactInputAidsTest, TheBuiltInListsAndAFileThatReplacesThem) {
  EXPECT_EQ(BuiltInTitlePrefixes().size(), 22u);
  EXPECT_EQ(BuiltInTitlePrefixes().front(), u"Mr.");
  EXPECT_EQ(BuiltInTitlePrefixes().back(), u"Dr.");
  EXPECT_EQ(BuiltInNameSuffixes(), (std::vector<WideString>{u"I", u"II", u"III", u"IV", u"Jr.", u"Sr.", u"Esq.",
                                                            u"PhD"}));
  // Stops the test here on a wrong size, so the index 181 below can't read past the end of a
  // shorter list.
  ASSERT_EQ(ContactCountries().size(), 243u);
  EXPECT_EQ(ContactCountries().front(), u"Afghanistan");
  EXPECT_EQ(ContactCountries()[181], u"Réunion");
  EXPECT_EQ(ContactCountries().back(), u"Zimbabwe");

  TTestFolder folder("aids");
  // The folder has no such file yet, so the fallback list passed as the third argument comes back.
  EXPECT_EQ(ReadContactListFile(folder.Path(), NameSuffixesFileName, BuiltInNameSuffixes()), BuiltInNameSuffixes());
  // The temporary stream closes at the end of this statement, so the bytes are on disk before the
  // next read. The expected result drops the UTF-8 mark and the CRLF ends, keeps the trailing
  // space of the second entry and adds no empty third one.
  std::ofstream(folder / NameSuffixesFileName, std::ios::binary) << "\xEF\xBB\xBFMBA\r\nB\xC3\xA1 \r\n";
  EXPECT_EQ(ReadContactListFile(folder.Path(), NameSuffixesFileName, BuiltInNameSuffixes()),
            (std::vector<WideString>{u"MBA", u"Bá "}));
}

// Matching ignores case and the dot and returns the list's spelling: "mr" gives "Mr." and "phd"
// gives "PhD". A suffix counts only as the final word, so "III" before "Extra" leaves the suffix
// empty.
TEST(ContactInputAidsTest, SmartPasteSplitsTheNameWithTheLists) {
  struct TCase {
    WideString Text, Prefix, First, Middle, Last, Suffix;
  } cases[] = {
      {u"Dr. John Smith Jr.", u"Dr.", u"John", u"", u"Smith", u"Jr."},
      {u"Ann  Lee", u"", u"Ann", u"", u"Lee", u""},
      {u"Cher", u"", u"Cher", u"", u"", u""},
      {u"mr ada b lovelace phd", u"Mr.", u"ada", u"b", u"lovelace", u"PhD"},
      {u"  Prof. Jane Q Public III Extra  ", u"Prof.", u"Jane", u"Q", u"Extra", u""},
  };
  for (const TCase& c : cases) {
    TplixPersonName name;
    // A stale value, to show that a name without a prefix, such as "Cher", clears the field.
    name.Prefix = u"old";
    name.CompanyName = u"Acme";
    ASSERT_TRUE(SplitPastedName(c.Text, BuiltInTitlePrefixes(), BuiltInNameSuffixes(), name));
    EXPECT_EQ(name.Prefix, c.Prefix) << UTF8Encode(c.Text);
    EXPECT_EQ(name.FirstName, c.First) << UTF8Encode(c.Text);
    EXPECT_EQ(name.MiddleName, c.Middle) << UTF8Encode(c.Text);
    EXPECT_EQ(name.LastName, c.Last) << UTF8Encode(c.Text);
    EXPECT_EQ(name.Suffix, c.Suffix) << UTF8Encode(c.Text);
    EXPECT_EQ(name.CompanyName, u"Acme") << "only the five name parts change";
  }
  TplixPersonName untouched;
  untouched.FirstName = u"Keep";
  // Text of nothing but blanks and line breaks returns false and must leave the name as it was.
  EXPECT_FALSE(SplitPastedName(u"  \r\n ", BuiltInTitlePrefixes(), BuiltInNameSuffixes(), untouched));
  EXPECT_EQ(untouched.FirstName, u"Keep");
}

TEST(ContactInputAidsTest, PastedLinesFillTheAddressFromTheCountryUp) {
  // Lines are assigned by position, not by content: the last goes to the fifth field, the one
  // before to the fourth, and so on. Three lines therefore leave the first two fields empty.
  EXPECT_EQ(AddressFromPastedText(u"1 Main St\r\nSpringfield\r\nUSA"),
            (TContactAddress{u"", u"", u"1 Main St", u"Springfield", u"USA"}));
  // Six lines for five fields: the two left over at the top are joined in the first, with CRLF
  // even though the input used LF.
  EXPECT_EQ(AddressFromPastedText(u"Flat 2\nHigh St 5\nLeeds\nWest Yorkshire\nLS1 4AP\nUnited Kingdom"),
            (TContactAddress{u"Flat 2\r\nHigh St 5", u"Leeds", u"West Yorkshire", u"LS1 4AP", u"United Kingdom"}));
  EXPECT_EQ(AddressFromPastedText(u""), TContactAddress{});
  const TContactAddress a{u"1 Main St", u"Springfield", u"IL", u"62701", u"USA"};
  EXPECT_EQ(a.Text(), u"1 Main St\r\nSpringfield\r\nIL\r\n62701\r\nUSA");
  EXPECT_FALSE(a.IsEmpty());
  EXPECT_TRUE((TContactAddress{u" ", u"", u"  ", u"", u""}).IsEmpty());
}

TEST(ContactInputAidsTest, DueTextsCountToThisYearsOccurrence) {
  // A fixed today makes the day counts exact: 1 January to 15 June 2026 is 151 + 14 = 165 days.
  const TDateTime today = EncodeDate(2026, 6, 15);
  struct TCase {
    TDateTime Date;
    WideString Expected;
  } cases[] = {
      {EncodeDate(1980, 6, 15), u"Due today."},
      {EncodeDate(1980, 6, 16), u"Due tomorrow."},
      {EncodeDate(1990, 6, 17), u"Due in 2 days."},
      {EncodeDate(1975, 6, 14), u"Due yesterday."},
      {EncodeDate(2001, 6, 12), u"Over by 3 days."},
      // Passed this year: over, not due next year.
      {EncodeDate(2001, 1, 1), u"Over by 165 days."},
      {EncodeDate(1960, 12, 31), u"Due in 199 days."},
  };
  for (const TCase& c : cases) EXPECT_EQ(ContactDueText(c.Date, today), c.Expected);
  // 29 February falls on 1 March in a year without it.
  EXPECT_EQ(OccurrenceInYear(EncodeDate(1988, 2, 29), 2026), EncodeDate(2026, 3, 1));
  EXPECT_EQ(OccurrenceInYear(EncodeDate(1988, 2, 29), 2028), EncodeDate(2028, 2, 29));
  EXPECT_EQ(ContactDueText(EncodeDate(1988, 2, 29), EncodeDate(2026, 3, 1)), u"Due today.");
  EXPECT_EQ(ContactDueText(EncodeDate(1988, 2, 29), EncodeDate(2026, 2, 27)), u"Due in 2 days.");
}

TEST(ContactInputAidsTest, AgeTextsNameTheSignAndTheAnniversary) {
  const TDateTime birth = EncodeDate(1990, 3, 25);
  // No current date is passed, so the number of years isn't compared, just the opening and the
  // sign.
  const WideString age = ContactAgeText(birth, true);
  EXPECT_EQ(age.rfind(u"Age: ", 0), 0u) << UTF8Encode(age);
  EXPECT_NE(age.find(u". Aries"), WideString::npos) << UTF8Encode(age);
  const WideString anniversary = ContactAgeText(EncodeDate(1990, 3, 25), false);
  EXPECT_EQ(anniversary.rfind(u"Age: ", 0), 0u);
  EXPECT_EQ(anniversary.find(u"Aries"), WideString::npos);
}

// The ratio is kept and fractions are cut: 300x100 gives 100 * 55 / 300 = 18. A side never drops
// below 1, as 1000x10 shows, a zero side yields the full box, and smaller pictures aren't
// enlarged.
TEST(ContactInputAidsTest, PicturesFitFiftyFiveBySeventyFive) {
  struct TCase {
    Integer W, H, ExpectedW, ExpectedH;
  } cases[] = {
      {300, 100, 55, 18}, {60, 120, 37, 75}, {80, 80, 55, 55}, {56, 20, 55, 19}, {0, 100, 55, 75},
      {100, 0, 55, 75},   {40, 200, 15, 75}, {55, 75, 55, 75}, {30, 30, 30, 30}, {20, 400, 3, 75},
      {1000, 10, 55, 1},
  };
  for (const TCase& c : cases) {
    Integer w = c.W, h = c.H;
    FitImageBox(w, h);
    EXPECT_EQ(w, c.ExpectedW) << c.W << "x" << c.H;
    EXPECT_EQ(h, c.ExpectedH) << c.W << "x" << c.H;
  }
  // A taken picture is scaled only when it is wider than the box.
  EXPECT_FALSE(ContactImageNeedsScaling(40));
  // Exactly 55 still fits, so the limit itself needs no scaling.
  EXPECT_FALSE(ContactImageNeedsScaling(55));
  EXPECT_TRUE(ContactImageNeedsScaling(56));
}

}  // namespace
