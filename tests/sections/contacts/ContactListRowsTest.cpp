// The contacts list without its window: the query of a folder as a table of
// texts, the columns, the day counts and their texts on a fixed clock, the
// compare rules, the custom-field columns, the row colours and the flag
// balloon.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <vector>

#include "controls/PlixControls.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/DateTime.h"
#include "sections/contacts/ContactFolderSql.h"
#include "sections/contacts/ContactListRows.h"

namespace {

// Checks the contacts list from query to painted row without opening a window. TContactFolderSql
// turns a folder, the selected ids and a jump tab into SQL text. A TContactRow holds the raw
// values; SetContactDayCounts derives its day counts from a given day, and the cell texts,
// comparisons and sort keys are then taken from the row by column index. TContactExtraLabels
// carries its label order from row to row, so the order in which rows are taken decides which
// column a label gets. The current day is passed in as an argument, which keeps the expected texts
// fixed.
const WideString Digits =
    u"( FileAs LIKE \"0%\" OR       FileAs LIKE \"1%\" OR       FileAs LIKE \"2%\" OR       FileAs LIKE \"3%\" OR "
    u"      FileAs LIKE \"4%\" OR       FileAs LIKE \"5%\" OR       FileAs LIKE \"6%\" OR       FileAs LIKE \"7%\" OR "
    u"      FileAs LIKE \"8%\" OR       FileAs LIKE \"9%\" ) ";

TEST(ContactFolderSql, TheTextsOfEveryFolderAndTab) {
  // Tabs 0 and 1 are "ALL" and "123", the Latin letters take 2 to 27 and the Cyrillic ones 28 to
  // 56. M is the 13th letter, hence index 2 + 12 = 14.
  const std::vector<WideString>& tabs = ContactJumpTabCaptions();
  ASSERT_EQ(tabs.size(), 57u);
  EXPECT_EQ(tabs[0], u"ALL");
  EXPECT_EQ(tabs[1], u"123");
  EXPECT_EQ(tabs[14], u"M");
  EXPECT_EQ(tabs[27], u"Z");
  EXPECT_EQ(tabs[28], u"А");
  EXPECT_EQ(tabs[56], u"Я");
  const Integer m = 14, ya = 56;
  struct TCase {
    bool Top;
    std::vector<Integer> Selected;
    Integer Jump;
    WideString Sql;
  };
  // Selecting just the folder itself gives the same text as selecting nothing. With more ids the
  // query switches to IN, where the folder's own id is put first and not removed from the
  // selection, so 12 appears twice.
  const TCase cases[] = {
      {true, {}, 0, u"SELECT * FROM Contacts ORDER BY FileAs;"},
      {true, {}, 1, u"SELECT * FROM Contacts where " + Digits + u"ORDER BY FileAs;"},
      {true, {}, m, u"SELECT * FROM Contacts where (FileAs LIKE \"M%\") ORDER BY FileAs;"},
      {true, {}, ya, u"SELECT * FROM Contacts where (FileAs LIKE \"Я%\") ORDER BY FileAs;"},
      {false, {}, 0, u"SELECT * FROM Contacts WHERE (Folder=\"12\") ORDER BY FileAs;"},
      {false, {12}, 0, u"SELECT * FROM Contacts WHERE (Folder=\"12\") ORDER BY FileAs;"},
      {false, {}, 1, u"SELECT * FROM Contacts WHERE (Folder=\"12\") AND " + Digits + u"ORDER BY FileAs;"},
      {false, {}, m, u"SELECT * FROM Contacts WHERE (Folder=\"12\") AND (FileAs LIKE \"M%\") ORDER BY FileAs;"},
      {false, {}, ya, u"SELECT * FROM Contacts WHERE (Folder=\"12\") AND (FileAs LIKE \"Я%\") ORDER BY FileAs;"},
      {false, {12, 30, 31}, 0, u"SELECT * FROM Contacts WHERE (Folder IN (12,12,30,31)) ORDER BY FileAs;"},
      {false, {12, 30, 31}, 1,
       u"SELECT * FROM Contacts WHERE (Folder IN (12,12,30,31)) AND " + Digits + u"ORDER BY FileAs;"},
      {false, {12, 30, 31}, m,
       u"SELECT * FROM Contacts WHERE (Folder IN (12,12,30,31)) AND (FileAs LIKE \"M%\") ORDER BY FileAs;"},
      {false, {12, 30, 31}, ya,
       u"SELECT * FROM Contacts WHERE (Folder IN (12,12,30,31)) AND (FileAs LIKE \"Я%\") ORDER BY FileAs;"},
  };
  for (const TCase& c : cases) {
    TContactFolderSql sql;
    sql.TopFolder = c.Top;
    sql.FolderId = 12;
    sql.SelectedFolderIds = c.Selected;
    sql.JumpIndex = c.Jump;
    EXPECT_EQ(sql.Text(), c.Sql) << c.Top << " " << c.Selected.size() << " " << c.Jump;
  }
}

TEST(ContactFolderSql, AtMostAThousandFolderIds) {
  TContactFolderSql sql;
  sql.FolderId = 7;
  for (Integer id = 1; id <= 1500; ++id) sql.SelectedFolderIds.push_back(id);
  const WideString text = sql.Text();
  // The list is cut at 1000 ids, which gives 999 commas. The folder's own id 7 takes the first
  // place, leaving room for the selected ids 1 to 999.
  EXPECT_EQ(std::count(text.begin(), text.end(), u','), 999);
  EXPECT_NE(text.find(u"(Folder IN (7,1,2,"), WideString::npos);
  EXPECT_NE(text.find(u",999)) ORDER BY FileAs;"), WideString::npos);
}

TEST(ContactColumns, TheDesignedColumns) {
  std::vector<Integer> shown;
  for (Integer c = 0; c < ContactListColumnCount; ++c)
    if (ContactColumn(c).Shown) shown.push_back(c);
  // Column indices are written as plain numbers throughout these tests, so a column inserted in
  // the middle shifts the expected values here and in the cell text and compare tests below.
  EXPECT_EQ(shown, (std::vector<Integer>{0, 1, 3, 4, 5, 55}));
  struct TCase {
    Integer Column;
    const char16_t* Caption;
    const char16_t* Hint;
    Integer Width;
    bool Right;
  };
  for (const TCase& c : {TCase{0, u"", u"Flag Marker", 20, false}, TCase{1, u"File As", u"", 150, false},
                         TCase{3, u"Telephone number", u"PrimaryTelephoneNumber", 100, false},
                         TCase{5, u"Email Address", u"PrimaryMailAddress", 150, false},
                         TCase{13, u"Network Address", u"", 50, false}, TCase{19, u"Manager's Name", u"", 50, false},
                         TCase{21, u"Anniversary (This Year)", u"", 50, true}, TCase{25, u"Age Today", u"", 50, true},
                         TCase{27, u"Birthday Due", u"", 50, true}, TCase{28, u"Business Street", u"", 50, false},
                         TCase{42, u"Other Country", u"", 50, false}, TCase{52, u"Extra 10", u"", 50, false},
                         TCase{53, u"Created On", u"", 50, false}, TCase{55, u"Job Title", u"", 50, false}}) {
    const TContactColumn& column = ContactColumn(c.Column);
    EXPECT_EQ(WideString(column.Caption), c.Caption) << c.Column;
    EXPECT_EQ(WideString(column.Hint), c.Hint) << c.Column;
    EXPECT_EQ(column.Width, c.Width) << c.Column;
    EXPECT_EQ(column.RightAligned, c.Right) << c.Column;
  }
  // Takes the zero-based position among the extra fields, not the column index: position 9 gives
  // "extra 10", while the caption of column 52 is spelled "Extra 10".
  EXPECT_EQ(ContactExtraCaption(0), u"extra 1");
  EXPECT_EQ(ContactExtraCaption(9), u"extra 10");
}

// Builds a row with a name and a birthday only. The birthday must be set before
// SetContactDayCounts runs, because the counts are derived from it at that moment and do not
// follow later changes.
TContactRow BornOn(TDateTime Birthday, TDateTime Today) {
  TContactRow row;
  row.FileAs = u"Lee, Ann";
  row.Birthday = Birthday;
  SetContactDayCounts(row, Today);
  return row;
}

TEST(ContactDayCounts, DueTextsOnAFixedClock) {
  const TDateTime birthday = EncodeDate(1980, 5, 14);
  struct TCase {
    Word Month, Day;
    const char16_t* Due;
  };
  for (const TCase& c : {TCase{5, 10, u"Due in 4 days."}, TCase{5, 13, u"Due tomorrow."}, TCase{5, 14, u"Due today."},
                         TCase{5, 15, u"Due yesterday."}, TCase{5, 20, u"Over by 6 days."}}) {
    // The clock stands at 18:00 and the birthday at 06:00, so that a count using the time of day
    // would show: from 10 May 18:00 to 14 May 06:00 is 3.5 days, but 4 are expected. Whole dates
    // are compared.
    const TDateTime today = EncodeDate(2027, c.Month, c.Day) + 0.75;
    const TContactRow row = BornOn(birthday + 0.25, today);
    EXPECT_EQ(ContactCellText(row, 27, today), c.Due) << c.Day;
    // Column 24 shows the birthday moved into the current year with its own time of day kept,
    // hence the 0.25.
    EXPECT_EQ(ContactCellText(row, 24, today), UTF8Decode(DateTimeToShortText(EncodeDate(2027, 5, 14) + 0.25)));
  }
  // 29 February in a year without it is 1 March; a leap year keeps it.
  const TContactRow leap = BornOn(EncodeDate(1988, 2, 29), EncodeDate(2027, 3, 1));
  EXPECT_EQ(leap.BirthdayThisYear, EncodeDate(2027, 3, 1));
  EXPECT_EQ(ContactCellText(leap, 27, EncodeDate(2027, 3, 1)), u"Due today.");
  EXPECT_EQ(BornOn(EncodeDate(1988, 2, 29), EncodeDate(2028, 1, 1)).BirthdayThisYear, EncodeDate(2028, 2, 29));
  // Not above 1: no text in any date or day column.
  for (const TDateTime unset : {0.0, 1.0, 0.5}) {
    const TContactRow none = BornOn(unset, EncodeDate(2027, 5, 10));
    // BornOn sets no anniversary and no creation date, so these columns are blank from the row's
    // defaults, while the birthday columns are blank because the value is not above 1.
    for (const Integer column : {21, 22, 23, 24, 25, 26, 27, 53, 54})
      EXPECT_EQ(ContactCellText(none, column, EncodeDate(2027, 5, 10)), u"") << column << " " << unset;
    EXPECT_EQ(none.BirthDays, 0);
  }
  EXPECT_EQ(ContactDueText(-2), u"Over by 2 days.");
  EXPECT_EQ(ContactDueText(2), u"Due in 2 days.");
}

TEST(ContactCompare, TextsFoldOnlyLatinLettersAndSortCyrillic) {
  struct TCase {
    const char16_t* A;
    const char16_t* B;
    Integer Sign;
  };
  // Latin letters fold to upper case: "a" becomes 0x41 and sorts before "[" at 0x5B, which lower
  // case 0x61 would not. Other letters compare by code unit, so "анна" (U+0430) follows "Борис"
  // (U+0411), and "é" (U+00E9) follows "z", which folds to 0x5A.
  for (const TCase& c : {TCase{u"apple", u"Banana", -1}, TCase{u"APPLE", u"apple", 0}, TCase{u"Ann", u"Anna", -1},
                         TCase{u"", u"a", -1}, TCase{u"Анна", u"Борис", -1}, TCase{u"Яков", u"Борис", 1},
                         TCase{u"анна", u"Борис", 1}, TCase{u"Zed", u"Анна", -1}, TCase{u"a", u"[", -1},
                         TCase{u"é", u"z", 1}}) {
    const Integer r = CompareContactText(c.A, c.B);
    EXPECT_EQ((r > 0) - (r < 0), c.Sign) << UTF8Encode(c.A) << " " << UTF8Encode(c.B);
    // Swapping the arguments must flip the sign, a condition that sorting relies on. The size of
    // the result carries no meaning and is not checked.
    const Integer back = CompareContactText(c.B, c.A);
    EXPECT_EQ((back > 0) - (back < 0), -c.Sign);
  }
}

// The folded keys a text column sorts by order the rows exactly as the
// rows' own comparison does, in both directions and with ties kept, over
// random texts around the folding's edges ('Z', '[', '`', 'a', 'z', '{',
// Cyrillic, prefixes and empty texts); other columns have no key.
TEST(ContactCompare, SortKeysOrderTheRowsAsTheirComparisonDoes) {
  // The fixed seed gives the same rows on every run, so a failure can be repeated.
  std::mt19937 random(1111);
  const char16_t letters[] = u"AZaz[`{0\u044f\u042f\u00e9";
  const auto text = [&] {
    WideString t;
    // Lengths run from 0 to 3 and the alphabet is small, which makes ties, prefixes and empty
    // texts frequent. The 1 is taken off because std::size also counts the literal's terminating
    // zero.
    for (unsigned n = random() % 4; n > 0; --n) t += letters[random() % (std::size(letters) - 1)];
    return t;
  };
  std::vector<TContactRow> rows(60);
  for (TContactRow& r : rows) {
    r.FlagName = text();
    r.FileAs = text();
    r.FullName = text();
    r.BusinessAddressCity = text();
  }
  WideString key;
  // These columns are ordered by numbers or dates, so no text key is offered and the caller has to
  // use CompareContactRows.
  for (Integer column : {22, 25, 27}) EXPECT_FALSE(ContactSortKey(rows[0], column, key)) << column;
  for (Integer column : {0, 1, 6, 29}) {
    SCOPED_TRACE(column);
    std::vector<WideString> keys;
    for (const TContactRow& r : rows) {
      ASSERT_TRUE(ContactSortKey(r, column, key));
      keys.push_back(key);
    }
    for (size_t a = 0; a < rows.size(); ++a)
      for (size_t b = 0; b < rows.size(); ++b) {
        // Each ordered pair is compared, 60 by 60, including a row with itself, and the plain code
        // unit order of the keys has to agree in sign with the row comparison.
        const Integer byRows = CompareContactRows(rows[a], rows[b], column);
        const int byKeys = keys[a].compare(keys[b]);
        ASSERT_EQ((byRows > 0) - (byRows < 0), (byKeys > 0) - (byKeys < 0))
            << UTF8Encode(ContactCellText(rows[a], column, 0)) << " / " << UTF8Encode(ContactCellText(rows[b], column, 0));
      }
    for (const bool ascending : {true, false}) {
      std::vector<size_t> byRows(rows.size()), byKeys(rows.size());
      for (size_t i = 0; i < rows.size(); ++i) byRows[i] = byKeys[i] = i;
      // Descending tests for r > 0 instead of reversing the ascending result. Equal rows then stay
      // in their input order under the stable sort, whereas a reversed result would turn the ties
      // round.
      std::stable_sort(byRows.begin(), byRows.end(), [&](size_t a, size_t b) {
        const Integer r = CompareContactRows(rows[a], rows[b], column);
        return ascending ? r < 0 : r > 0;
      });
      // The keys follow the same rule: descending swaps the operands, so equal keys are still not
      // less than each other and keep their order.
      std::stable_sort(byKeys.begin(), byKeys.end(),
                       [&](size_t a, size_t b) { return ascending ? keys[a] < keys[b] : keys[b] < keys[a]; });
      EXPECT_EQ(byKeys, byRows) << (ascending ? "ascending" : "descending");
    }
  }
}

TEST(ContactCompare, ColumnsByTheirValues) {
  const TDateTime today = EncodeDate(2027, 5, 10);
  TContactRow old = BornOn(EncodeDate(1950, 1, 1), today);
  TContactRow young = BornOn(EncodeDate(2000, 6, 1), today);
  TContactRow none = BornOn(0, today);
  EXPECT_LT(CompareContactRows(old, young, 25), 0) << "age by BirthDays: the oldest first";
  EXPECT_LT(CompareContactRows(young, none, 25), 0) << "no birthday sorts as 0 days";
  EXPECT_LT(CompareContactRows(old, young, 26), 0);
  // On 10 May 2027 the birthday on 1 June lies 22 days ahead and the one on 1 January 129 days
  // back, so the row due later compares greater.
  EXPECT_GT(CompareContactRows(young, old, 27), 0) << "1 June is due after 1 January this year";
  old.FileAs = u"zeta";
  young.FileAs = u"Alpha";
  EXPECT_GT(CompareContactRows(old, young, 1), 0);
  old.FlagName = u"Urgent";
  young.FlagName = u"Call";
  EXPECT_GT(CompareContactRows(old, young, 0), 0);
  // The extra fields start at column 43, so Extra[2] is shown and compared in column 45.
  old.Extra[2] = u"b";
  young.Extra[2] = u"A";
  EXPECT_GT(CompareContactRows(old, young, 45), 0);
  old.Anniversary = EncodeDate(2000, 1, 1);
  // The counts have to be derived again after Anniversary changes, since BornOn computed them
  // without one.
  SetContactDayCounts(old, today);
  EXPECT_LT(CompareContactRows(young, old, 22), 0);
  // The row without an anniversary counts as 0 days, which is greater than the 129 days by which 1
  // January has passed.
  EXPECT_GT(CompareContactRows(young, old, 23), 0) << "past this year: negative days";
}

// A model of the custom-field columns checked against random rows.
TEST(ContactExtraLabels, TenLabelsInOrderOfFirstUse) {
  TContactExtraLabels labels;
  std::vector<TContactRow> rows(3);
  // The last line has a TAB but no label, so it makes no column and takes none of the ten places.
  rows[0].ExtraFields = u"Pet\tRex\r\nShoe\t42\r\n\tno label\r\n";
  rows[1].ExtraFields = u"Shoe\t40\r\nA\t1\r\nB\t2\r\nC\t3\r\nD\t4\r\nE\t5\r\nF\t6\r\nG\t7\r\nH\t8\tand a tab\r\n";
  // "Pet", "Shoe" and A to H already fill the ten columns, so "Eleventh" is dropped. "Pet" after
  // it is still stored, and the missing line break at the end does not lose its value.
  rows[2].ExtraFields = u"Eleventh\tx\r\nPet\tTom";
  for (TContactRow& row : rows) labels.Take(row);
  EXPECT_EQ(labels.Labels(), (std::vector<WideString>{u"Pet", u"Shoe", u"A", u"B", u"C", u"D", u"E", u"F", u"G", u"H"}));
  EXPECT_EQ(rows[0].Extra[0], u"Rex");
  EXPECT_EQ(rows[0].Extra[1], u"42");
  EXPECT_EQ(rows[1].Extra[1], u"40") << "a label used again keeps its column";
  EXPECT_EQ(rows[1].Extra[9], u"8\tand a tab") << "the value is everything after the first TAB";
  EXPECT_EQ(rows[2].Extra[0], u"Tom");
  for (const WideString& value : rows[2].Extra) EXPECT_NE(value, u"x") << "the eleventh label has no column";

  std::mt19937 random(111);
  // Here model is the object being checked, and the vector order is the reference that the loop
  // below keeps by simpler means.
  TContactExtraLabels model;
  std::vector<WideString> order;
  for (Integer n = 0; n < 200; ++n) {
    TContactRow row;
    std::vector<std::pair<WideString, WideString>> fields;
    const Integer count = static_cast<Integer>(random() % 4);
    for (Integer f = 0; f < count; ++f) {
      // Fourteen possible labels compete for ten columns, so some rows carry labels that get no
      // place.
      const WideString label = u"L" + UTF8Decode(IntToStr(static_cast<Integer>(random() % 14)));
      // A row has at most three fields, so n * 10 + f is different for each field of the whole run
      // and a value left over from another row or field would be noticed.
      const WideString value = u"v" + UTF8Decode(IntToStr(n * 10 + f));
      fields.emplace_back(label, value);
      row.ExtraFields += label + u"\t" + value + u"\r\n";
    }
    model.Take(row);
    for (const auto& [label, value] : fields) {
      auto at = std::find(order.begin(), order.end(), label);
      // A label joins the reference list at its first use while fewer than ten are known; after
      // that an unknown label is passed over and no value is expected for it.
      if (at == order.end() && order.size() < 10) at = order.insert(order.end(), label);
      if (at == order.end()) continue;
      // The last value of a label within a row wins.
      WideString expected = value;
      for (const auto& [other, later] : fields)
        if (other == label) expected = later;
      EXPECT_EQ(row.Extra[at - order.begin()], expected);
    }
    ASSERT_EQ(model.Labels(), order);
  }
}

TEST(ContactRowPaint, BackgroundsAddressesAndTheBalloon) {
  const TColor window = 0xF0F0F0, base = 0x404040;
  struct TCase {
    Integer Colour;
    bool Alternate, Hot, Odd;
    TColor Expected;
  };
  // Colours 0, clNone and clWindow count as no colour and give the window colour. Without
  // alternating rows a real colour wins even over a hot row. With alternating rows the row's own
  // colour is ignored: hot gives the base colour, odd the shifted window colour and even the plain
  // one.
  for (const TCase& c : {TCase{0, false, false, false, window}, TCase{static_cast<Integer>(clNone), false, false, true, window},
                         TCase{static_cast<Integer>(clWindow), false, false, false, window},
                         TCase{0x0000FF, false, true, true, 0x0000FF}, TCase{0x0000FF, true, false, false, window},
                         TCase{0x0000FF, true, true, false, base}, TCase{0, true, false, true, ShiftColor(window, -8)}})
    EXPECT_EQ(ContactRowBackground(c.Colour, c.Alternate, c.Hot, c.Odd, -8, window, base), c.Expected)
        << c.Colour << c.Alternate << c.Hot << c.Odd;

  // Empty parts are left out together with their line break, and the last part present still ends
  // with one.
  EXPECT_EQ(ContactAddressText(u"1 Main St", u"", u"CA", u"", u"USA"), u"1 Main St\r\nCA\r\nUSA\r\n");
  EXPECT_EQ(ContactAddressText(u"", u"", u"", u"", u""), u"");

  EXPECT_EQ(ContactFlagBalloonText(u""), u"");
  EXPECT_EQ(ContactFlagBalloonText(u"Urgent &amp; Important"), u"Flagged as Urgent and Important");
  const WideString longName(40, u'w');
  // "Flagged as " and the three names with their spaces make 11 + 122 = 133 characters, so a
  // single line of at most 90 cannot hold them.
  const WideString wrapped = ContactFlagBalloonText(longName + u" " + longName + u" " + longName);
  EXPECT_NE(wrapped.find(u"\r\n"), WideString::npos);
  for (std::size_t start = 0; start < wrapped.size();) {
    // After the last line find returns npos, which std::min turns into the text's size. Adding 2
    // then steps past the end and stops the loop.
    const std::size_t end = std::min(wrapped.find(u"\r\n", start), wrapped.size());
    EXPECT_LE(end - start, 90u);
    start = end + 2;
  }
}

}  // namespace
