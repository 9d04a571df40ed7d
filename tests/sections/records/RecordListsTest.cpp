// The record windows' window-free rules: the folder queries, the list texts
// and their order, the rating bands, the card lines, and the preview cards'
// placeholders, escaping and template files; the placeholder expansion also
// against a simple model on random lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "sections/records/PreviewCards.h"
#include "sections/records/RecordLists.h"
#include "tests/support/TestFolder.h"

namespace {

// Feeds hand-made rows, id lists and template lines to the record rules and compares the resulting
// texts, SQL and orders exactly. Most tests walk a local table of cases, while others fill one row
// and change it between checks, so later expectations there depend on the assignments above them.
// Placeholder expansion is checked twice, with fixed examples and against ModelExpand on random
// lines. Digits builds the LIKE clause expected for the "123" tab, and its spacing matters because
// the SQL is compared character by character.
const AnsiString Digits(const char* Lead, const char* Col) {
  AnsiString text = AnsiString(Lead) + " ( " + Col + " LIKE \"0%\" OR ";
  // The loop covers 1 to 8. The terms for 0 and 9 stand apart because they carry the opening and
  // closing brackets, and the last one has no OR after it.
  for (char d = '1'; d <= '8'; ++d) text += AnsiString("      ") + Col + " LIKE \"" + d + "%\" OR ";
  return text + "      " + Col + " LIKE \"9%\" ) ";
}

TEST(RecordFolderQueries, EverySectionFolderKindAndAlphabetTab) {
  struct TCase {
    TRecordKind Kind;
    bool Top;
    std::vector<Integer> Ids;
    Integer Tab;
    const char* Letter;
    AnsiString Sql;
  };
  // A top folder lists the whole table, so its id never appears in the SQL. Below it, one id gives
  // an equality test and several give an IN list. The tab condition starts with "where" when it
  // comes first and with "AND" after a folder condition. Tab 0 adds no condition, tab 1 adds the
  // digits, and later tabs use the letter passed in. Resources have no ORDER BY.
  const std::vector<TCase> cases = {
      {TRecordKind::Bookmarks, true, {7}, 0, "", "SELECT * FROM Bookmarks ORDER BY Title;"},
      {TRecordKind::Bookmarks, true, {7}, 1, "", "SELECT * FROM Bookmarks " + Digits("where", "Title") + "ORDER BY Title;"},
      {TRecordKind::Bookmarks, true, {7}, 18, "Q", "SELECT * FROM Bookmarks where (Title LIKE \"Q%\") ORDER BY Title;"},
      {TRecordKind::Bookmarks, false, {12}, 3, "B",
       "SELECT * FROM Bookmarks WHERE (FolderId=\"12\") AND (Title LIKE \"B%\") ORDER BY Title;"},
      {TRecordKind::Bookmarks, false, {12, 12, 14, 15}, 1, "",
       "SELECT * FROM Bookmarks WHERE (FolderId IN (12,12,14,15)) " + Digits("AND", "Title") + "ORDER BY Title;"},
      {TRecordKind::Vault, true, {3}, 0, "", "SELECT * FROM Vault ORDER BY Name;"},
      {TRecordKind::Vault, true, {3}, 1, "", "SELECT * FROM Vault " + Digits("where", "Name") + "ORDER BY Name;"},
      {TRecordKind::Vault, false, {5}, 0, "", "SELECT * FROM Vault WHERE (FolderId=\"5\") ORDER BY Name;"},
      {TRecordKind::Vault, false, {5, 5, 6}, 2, "A",
       "SELECT * FROM Vault WHERE (FolderId IN (5,5,6)) AND (Name LIKE \"A%\") ORDER BY Name;"},
      {TRecordKind::Resources, true, {9}, 0, "", "SELECT * FROM Resources ;"},
      {TRecordKind::Resources, true, {9}, 27, "Z", "SELECT * FROM Resources where (Caption LIKE \"Z%\") ;"},
      {TRecordKind::Resources, false, {9}, 1, "", "SELECT * FROM Resources WHERE (FolderId=\"9\") " + Digits("AND", "Caption") + ";"},
      {TRecordKind::Resources, false, {9, 9, 10, 11}, 0, "", "SELECT * FROM Resources WHERE (FolderId IN (9,9,10,11)) ;"},
  };
  for (const TCase& c : cases) EXPECT_EQ(RecordFolderListSQL(c.Kind, c.Top, c.Ids, c.Tab, c.Letter), c.Sql) << c.Sql;
}

TEST(RecordFolderQueries, TheIdListRepeatsTheFolderAndStopsAtAThousand) {
  EXPECT_EQ(FolderListIds(4, {}), std::vector<Integer>{4});
  EXPECT_EQ(FolderListIds(4, {4}), std::vector<Integer>{4}) << "one selected node: the folder alone";
  // The folder itself goes in front of the selected ids, and its second appearance among them is
  // kept.
  EXPECT_EQ(FolderListIds(4, {2, 4, 9}), (std::vector<Integer>{4, 2, 4, 9}));
  // The limit counts the leading folder id, so 999 of the 1500 ids fit. The last one is many[998],
  // which is 998 + 100 = 1098.
  std::vector<Integer> many(1500);
  for (Integer i = 0; i < 1500; ++i) many[static_cast<std::size_t>(i)] = i + 100;
  const std::vector<Integer> ids = FolderListIds(4, many);
  ASSERT_EQ(ids.size(), 1000u);
  EXPECT_EQ(ids.front(), 4);
  EXPECT_EQ(ids.back(), 1098);
  const std::vector<WideString> tabs = AlphabetTabCaptions();
  // Two special tabs come before the 26 letters, so "A" is tab 2 and "Z" is tab 27, the same
  // numbering the queries above use.
  ASSERT_EQ(tabs.size(), 28u);
  EXPECT_EQ(tabs[0], u"ALL");
  EXPECT_EQ(tabs[1], u"123");
  EXPECT_EQ(tabs[2], u"A");
  EXPECT_EQ(tabs[27], u"Z");
}

TEST(RecordListTexts, DueTextsByWholeDays) {
  // The clock time of 15:00 shows that calendar days count, not spans of 24 hours. Midnight of the
  // 20th is nine hours ahead but is "tomorrow", and 04:48 on the 18th is over 34 hours back but
  // still "yesterday".
  const TDateTime today = EncodeDate(2026, 12, 19) + EncodeTime(15, 0, 0, 0);
  struct TCase {
    TDateTime Expiry;
    const char16_t* Text;
  };
  for (const TCase& c : {TCase{EncodeDate(2026, 12, 19) + 0.9, u" - Due today."},
                         TCase{EncodeDate(2026, 12, 20), u" - Due tomorrow."},
                         TCase{EncodeDate(2026, 12, 21), u" - Due in 2 days."},
                         TCase{EncodeDate(2026, 12, 18) + 0.2, u" - Due yesterday."},
                         TCase{EncodeDate(2026, 12, 17), u" - Overdue by 2 days."}})
    EXPECT_EQ(DueText(c.Expiry, today), c.Text);
}

TEST(RecordListTexts, CellsOfEachSection) {
  TRecordListView view;
  // The due texts depend on this date instead of the clock, so the expected "2 days" stays true
  // whenever the test runs.
  view.Today = EncodeDate(2026, 12, 19);
  TRecordListRow b;
  b.Title = u"News";
  b.URL = u"https://example.org/";
  b.Flag2 = 40;
  b.Flag3 = 3;
  b.Status = 0;
  b.FlagName = u"Urgent";
  b.ExpiryDate = EncodeDate(2026, 12, 21);
  EXPECT_EQ(RecordCellText(TRecordKind::Bookmarks, b, 0, view), u"Urgent");
  EXPECT_EQ(RecordCellText(TRecordKind::Bookmarks, b, 1, view), u"News");
  EXPECT_EQ(RecordCellText(TRecordKind::Bookmarks, b, 4, view), u"") << "no start date: empty";
  // "ddddd" follows the current short date format, so the expected text is built with the same
  // formatter instead of being written out.
  EXPECT_EQ(RecordCellText(TRecordKind::Bookmarks, b, 7, view),
            UTF8Decode(FormatDateTime("ddddd", b.ExpiryDate)) + u" - Due in 2 days.");
  EXPECT_EQ(RecordCellText(TRecordKind::Bookmarks, b, 8, view), u"40%");
  EXPECT_EQ(RecordCellText(TRecordKind::Bookmarks, b, 9, view), u"Not Checked (0)");
  b.Status = 404;
  EXPECT_EQ(RecordCellText(TRecordKind::Bookmarks, b, 9, view), u"Not Found (404)");
  EXPECT_EQ(RecordCellText(TRecordKind::Bookmarks, b, 10, view), u"3");
  // A rating of -1 leaves the cell empty, while 0 is a real value and shows as "0%", as the
  // resource row below checks.
  b.Flag2 = -1;
  EXPECT_EQ(RecordCellText(TRecordKind::Bookmarks, b, 8, view), u"");

  TRecordListRow v;
  v.Title = u"Bank";
  v.UserName = u"ann";
  v.Password = u"s3cret";
  v.Password2 = u"two";
  v.ItemType = 40;
  v.FolderName = u"General";
  EXPECT_EQ(RecordCellText(TRecordKind::Vault, v, 2, view), u"Credit Card");
  EXPECT_EQ(RecordCellText(TRecordKind::Vault, v, 3, view), u"ann");
  EXPECT_EQ(RecordCellText(TRecordKind::Vault, v, 7, view), u"General");
  // Hiding also covers the user name in column 3, which was readable as "ann" just before.
  view.HidePasswords = true;
  for (Integer column : {3, 4, 9}) EXPECT_EQ(RecordCellText(TRecordKind::Vault, v, column, view), HiddenValueText);
  // The replacement text has a fixed length, so it does not show how long the hidden value is.
  EXPECT_EQ(WideString(HiddenValueText).size(), 15u);

  TRecordListRow r;
  r.Title = u"Projector";
  r.Status = 2;
  r.CategoryName = u"Audio & Video";
  r.Flag2 = 0;
  EXPECT_EQ(RecordCellText(TRecordKind::Resources, r, 17, view), u"Manager");
  EXPECT_EQ(RecordCellText(TRecordKind::Resources, r, 16, view), u"Audio & Video") << "the ampersand once";
  EXPECT_EQ(RecordCellText(TRecordKind::Resources, r, 13, view), u"0");
  EXPECT_EQ(RecordCellText(TRecordKind::Resources, r, 14, view), u"0");
  EXPECT_EQ(RecordCellText(TRecordKind::Resources, r, 8, view), u"0%");
  // A status without a name gives an empty cell, unlike the numeric columns, which show their
  // zeros.
  r.Status = 7;
  EXPECT_EQ(RecordCellText(TRecordKind::Resources, r, 17, view), u"");
}

TEST(RecordListTexts, VaultTypesAndTheirImages) {
  struct TCase {
    Integer Type;
    const char16_t* Text;
    Integer Image;
  };
  // The images do not follow the order of the type numbers: 20 has 478 while 30 has 475, so an
  // image cannot be computed from its type. Type 10 is unknown and gives an empty text and image
  // -1.
  for (const TCase& c : {TCase{0, u"General", 474}, TCase{20, u"ATM / CashCard", 478}, TCase{30, u"Banking", 475},
                         TCase{40, u"Credit Card", 476}, TCase{50, u"Office/Business", 477},
                         TCase{60, u"Software", 479}, TCase{70, u"Website", 480}, TCase{10, u"", -1}}) {
    EXPECT_EQ(VaultTypeText(c.Type), c.Text) << c.Type;
    EXPECT_EQ(VaultTypeImage(c.Type), c.Image) << c.Type;
  }
}

TEST(RecordListOrder, FoldedAnsiTextsAndRealValuesBehindStars) {
  EXPECT_EQ(CompareFoldedAnsi(u"apple", u"APPLE"), 0);
  EXPECT_LT(CompareFoldedAnsi(u"Apple", u"banana"), 0);
  // When one text is the beginning of the other, the shorter one sorts first.
  EXPECT_LT(CompareFoldedAnsi(u"ab", u"abc"), 0);
  // Folding is a to z only: the underscore sits between the capitals and
  // the small letters by code, so after folding it sorts after "Z".
  EXPECT_GT(CompareFoldedAnsi(u"_x", u"zz"), 0);
  // The accented letter is not treated as a plain "e". It sorts by its code, which lies above all
  // the unaccented letters.
  EXPECT_GT(CompareFoldedAnsi(u"\u00e9", u"z"), 0);
  // Both rows are reused for all the comparisons. This works because each call looks at one column
  // only, so fields set for an earlier check do not disturb a later one.
  TRecordListRow a, b;
  a.Password = u"zeta";
  b.Password = u"alpha";
  // The comparison takes no view, so whether passwords are hidden on screen cannot change the
  // order of the rows.
  EXPECT_GT(CompareRecordRows(TRecordKind::Vault, a, b, 4), 0) << "sorted by the real value";
  a.Flag2 = 10;
  b.Flag2 = 90;
  EXPECT_LT(CompareRecordRows(TRecordKind::Bookmarks, a, b, 8), 0);
  a.ItemType = 70;
  b.ItemType = 20;
  EXPECT_GT(CompareRecordRows(TRecordKind::Vault, a, b, 2), 0) << "types by number, not by text";
  EXPECT_EQ(CompareRecordRows(TRecordKind::Resources, a, b, 13), 0);
}

TEST(RecordRatings, BandsAndTheBar) {
  struct TCase {
    Integer Rating;
    Integer Band;
  };
  // Each band spans ten points, so 89 falls in band 8 and 90 in band 9. A rating of 100 joins band
  // 9 instead of opening a tenth, and values outside 0 to 100 give -1, meaning no band.
  for (const TCase& c : {TCase{-1, -1}, TCase{0, 0}, TCase{9, 0}, TCase{10, 1}, TCase{89, 8}, TCase{90, 9},
                         TCase{100, 9}, TCase{101, -1}})
    EXPECT_EQ(RatingColorBand(c.Rating), c.Band) << c.Rating;
  // The cell is 100 wide and starts at 10, so half of it ends at 60. Moving each side 2 inwards
  // gives 12 to 58 across and 2 to 18 down.
  const TRect cell{10, 0, 110, 20};
  const TRect half = RatingBarRect(cell, 50);
  EXPECT_EQ(half.Left, 12);
  EXPECT_EQ(half.Right, 58);
  EXPECT_EQ(half.Top, 2);
  EXPECT_EQ(half.Bottom, 18);
  EXPECT_EQ(RatingBarRect(TRect{0, 0, 75, 20}, 33).Right, 22) << "truncate(0.33 x 75) = 24, 2 inside";
}

TEST(RecordCards, BookmarkAndResourceLines) {
  TRecordListRow b;
  b.URL = u"https://example.org";
  // Reducing the lines to their keys checks in one comparison which lines are present and in what
  // order.
  auto keys = [](const std::vector<TRecordCardLine>& Lines) {
    std::vector<Integer> k;
    for (const TRecordCardLine& l : Lines) k.push_back(l.Key);
    return k;
  };
  EXPECT_EQ(keys(RecordCardLines(TRecordKind::Bookmarks, b, false, false)), (std::vector<Integer>{3, 4}))
      << "never visited: neither the visit nor the count line";
  b.Flag3 = 1;
  b.LastVisit = EncodeDate(2026, 12, 1) + EncodeTime(9, 30, 0, 0);
  std::vector<TRecordCardLine> lines = RecordCardLines(TRecordKind::Bookmarks, b, false, true);
  ASSERT_EQ(keys(lines), (std::vector<Integer>{1, 2, 3, 4}));
  EXPECT_EQ(lines[0].Text, u"Last visit  " + UTF8Decode(FormatDateTime("t, dddd d mmmm yyyy", b.LastVisit)));
  EXPECT_EQ(lines[1].Text, u"1 visit");
  EXPECT_EQ(lines[2].Kind, 1);
  EXPECT_EQ(lines[2].ImageIndex, 180);
  EXPECT_EQ(lines[2].FontSize, 9) << "made from the table";
  EXPECT_EQ(lines[3].FontSize, 5);
  b.Flag3 = 2;
  EXPECT_EQ(RecordCardLines(TRecordKind::Bookmarks, b, false, false)[1].Text, u"2 visits");
  // With the last argument false the font size stays 0. Only the call above that passes true gets
  // the sizes 9 and 5.
  EXPECT_EQ(RecordCardLines(TRecordKind::Bookmarks, b, false, false)[2].FontSize, 0);

  TRecordListRow r;
  r.Customvalue4 = 12.5;
  r.ProdSize = 3;
  // The space at the end of the unit is deliberate: the expected text "Size: 3 kg" shows that it
  // is trimmed.
  r.ProdSizeDesc = u"kg ";
  lines = RecordCardLines(TRecordKind::Resources, r, false, false);
  ASSERT_EQ(keys(lines), (std::vector<Integer>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(lines[4].Text, u"Cost: 12.5");
  EXPECT_EQ(lines[5].Text, u"Size: 3 kg");
  EXPECT_EQ(lines[3].Kind, 2);
  EXPECT_EQ(lines[6].ImageIndex, 182);
  // A zero cost or size removes its own line only. The other lines keep their keys, so 6 and 7 do
  // not move up to 4 and 5.
  r.Customvalue4 = 0;
  r.ProdSize = 0;
  EXPECT_EQ(keys(RecordCardLines(TRecordKind::Resources, r, false, false)), (std::vector<Integer>{0, 1, 2, 3, 6, 7}));
}

TEST(RecordCards, VaultLinesByTypeAndHiddenSecrets) {
  TRecordListRow v;
  v.UserName = u"1234";
  v.Password = u"pw";
  v.Password2 = u"p2";
  v.Web = u"https://bank.example";
  v.VaultEmail = u"help@bank.example";
  // The labels are compared as well as the number of lines, because the same stored fields get
  // other names from one item type to the next.
  auto names = [](const std::vector<TRecordCardLine>& Lines) {
    std::vector<AnsiString> n;
    for (const TRecordCardLine& l : Lines) n.push_back(l.Name);
    return n;
  };
  struct TCase {
    Integer Type;
    std::vector<AnsiString> Names;
  };
  // All the fields used here are filled, so a missing line is due to the type alone: 0 and 50 show
  // no links, 20 shows only links, and the unknown type 10 shows nothing.
  for (const TCase& c : {TCase{0, {"UserName", "Password", "Password 2"}}, TCase{20, {"Web", "Email"}},
                         TCase{30, {"PIN", "Card id", "Web", "Email"}},
                         TCase{40, {"Card Num", "Sec Code", "Web", "Email"}},
                         TCase{50, {"Code num", "Serial num", "Pers code"}},
                         TCase{60, {"UserName", "Password", "Web", "Email"}},
                         TCase{70, {"UserName", "Password", "Web", "Email"}}, TCase{10, {}}}) {
    v.ItemType = c.Type;
    EXPECT_EQ(names(RecordCardLines(TRecordKind::Vault, v, false, false)), c.Names) << c.Type;
  }
  v.ItemType = 30;
  // The third argument hides the secrets. The first two lines of a banking item are masked, while
  // their number and places stay the same.
  const std::vector<TRecordCardLine> hidden = RecordCardLines(TRecordKind::Vault, v, true, false);
  EXPECT_EQ(hidden[0].Text, HiddenValueText);
  EXPECT_EQ(hidden[1].Text, HiddenValueText);
  EXPECT_EQ(hidden[2].Text, u"https://bank.example") << "links stay readable";
  EXPECT_EQ(hidden[2].Key, 2);
  // For type 30 the password field appears as "Card id". Clearing it removes that line only, and
  // "PIN" and the two links remain.
  v.Password.clear();
  EXPECT_EQ(names(RecordCardLines(TRecordKind::Vault, v, false, false)),
            (std::vector<AnsiString>{"PIN", "Web", "Email"}))
      << "an empty secret has no line";
}

// ---- preview cards ----

TEST(PreviewCards, PlaceholderNamesAndEscapedValues) {
  // Spaces after the equals sign and quotes of either kind are not part of the name. Inside quotes
  // a "~" belongs to the name, so the name cannot simply be cut at the first one.
  EXPECT_EQ(PreviewPlaceholderName(u"|~Field=Title~|"), u"Title");
  EXPECT_EQ(PreviewPlaceholderName(u"|~field=  URL~|"), u"URL");
  EXPECT_EQ(PreviewPlaceholderName(u"|~Field=\"Last Visit\"~|"), u"Last Visit");
  EXPECT_EQ(PreviewPlaceholderName(u"|~Field='x~y'~|"), u"x~y");
  // The values cover what can go wrong in HTML: markup characters, quotes, a line break, and one
  // value that looks like a placeholder itself.
  auto field = [](const WideString& Name) -> WideString {
    if (Name == u"Title") return u"A & B <b>\"q\"\r\nnext";
    if (Name == u"URL") return u"http://x";
    if (Name == u"Trap") return u"|~Field=URL~|";
    return u"Unknown Field:" + Name;
  };
  EXPECT_EQ(ExpandPreviewLine(u"<p>|~Field=Title~|</p>", field),
            u"<p>A &amp; B &lt;b&gt;&quot;q&quot;<br>\nnext</p>");
  EXPECT_EQ(ExpandPreviewLine(u"|~Field=URL~| and |~FIELD=URL~|", field), u"http://x and http://x")
      << "the same placeholder twice, the word in any case";
  EXPECT_EQ(ExpandPreviewLine(u"[|~Field=Trap~|]", field), u"[|~Field=URL~|]") << "a value is never expanded";
  EXPECT_EQ(ExpandPreviewLine(u"x |~Field=Nope~| y", field), u"x Unknown Field:Nope y");
  // Without a closing "|" there is no placeholder, and the text stays as it was, the opening mark
  // included.
  EXPECT_EQ(ExpandPreviewLine(u"open |~Field=Title~ never closed", field), u"open |~Field=Title~ never closed");
  EXPECT_EQ(ExpandPreviewLine(u"plain", field), u"plain");
}

// The model: scan left to right; each "|~field=" (any case) up to the next
// "|" is one placeholder, replaced by the escaped value; text between
// placeholders and inside values is copied as it is.
WideString ModelExpand(const WideString& Line, const std::function<WideString(const WideString&)>& Field) {
  WideString out;
  std::size_t i = 0;
  // Changing only A to Z, one character for one, keeps the length the same, so a position found in
  // the lowered copy is also valid in the original line.
  auto lower = [](WideString s) {
    for (char16_t& c : s)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    return s;
  };
  const WideString low = lower(Line);
  while (i < Line.size()) {
    const std::size_t p = low.find(u"|~field=", i);
    if (p == WideString::npos) break;
    // The search starts after the opening bar, and the next bar closes the placeholder even when
    // it was meant to open another. In "|~Field=|~Field=A~|" the bar at 8 closes the first one,
    // and "~Field=A~|" is then copied as text.
    const std::size_t c = Line.find(u'|', p + 1);
    if (c == WideString::npos) break;
    out += Line.substr(i, p - i);
    // Name reading and escaping are borrowed from the code under test, so the random run checks
    // only the scanning. Those two helpers rest on the fixed examples above.
    out += EscapePreviewValue(Field(PreviewPlaceholderName(Line.substr(p, c - p + 1))));
    // Scanning goes on behind the closing bar of the original line and never enters the inserted
    // value, so a value that holds a placeholder cannot be expanded again or cause an endless
    // loop.
    i = c + 1;
  }
  return out + Line.substr(i);
}

TEST(PreviewCards, ExpansionMatchesTheModelOnRandomLines) {
  std::mt19937 random(124);
  // Whole placeholders are mixed with loose bars, tildes and unclosed openings, so that joined
  // pieces also form broken or unexpected placeholders.
  const std::vector<WideString> pieces = {u"|~Field=A~|", u"|~fIeLd=B~|", u"|~Field=\"C\"~|", u"text", u" ",
                                          u"&", u"<", u"|", u"~", u"|~Field=", u"\r", u"é"};
  const std::vector<WideString> values = {u"", u"v&1", u"|~Field=A~|", u"<x>", u"\r\n", u"|", u"plain"};
  for (int round = 0; round < 2000; ++round) {
    WideString line;
    const int n = static_cast<int>(random() % 9);
    for (int k = 0; k < n; ++k) line += pieces[random() % pieces.size()];
    // The values are drawn once for each line. Both expansions then look up the same map and can
    // differ only through their own scanning.
    std::map<WideString, WideString> chosen;
    for (const char16_t* name : {u"A", u"B", u"C"}) chosen[name] = values[random() % values.size()];
    auto field = [&chosen](const WideString& Name) {
      // Stray pieces can form names other than A, B and C. These get a fallback text, so such
      // lines are compared too.
      auto it = chosen.find(Name);
      return it != chosen.end() ? it->second : u"Unknown Field:" + Name;
    };
    ASSERT_EQ(ExpandPreviewLine(line, field), ModelExpand(line, field)) << UTF8Encode(line);
  }
}

TEST(PreviewCards, TemplatesByTheirMarkAndTheMissingPage) {
  TTestFolder folder("previewtemplates");
  const std::string plain = folder / "plain.html";
  const std::string utf8 = folder / "utf8.html";
  const std::string utf16 = folder / "utf16.html";
  const std::string utf16be = folder / "utf16be.html";
  std::ofstream(plain, std::ios::binary) << "caf\xe9\r\nline two\n";
  // The literal is split after the mark because a hex escape takes in every hex digit that
  // follows, and "c", "a" and "f" are hex digits. Each temporary stream closes at the end of its
  // statement, so the file is complete before it is read.
  std::ofstream(utf8, std::ios::binary) << "\xEF\xBB\xBF" "caf\xC3\xA9\r\n\xE2\x82\xAC";
  // The zero bytes would end a C string early, so the length is given: a 2-byte mark and seven
  // 2-byte characters make 16.
  std::ofstream(utf16, std::ios::binary).write("\xFF\xFE" "c\0a\0f\0\xE9\0\r\0\n\0\xAC\x20", 16);
  std::ofstream(utf16be, std::ios::binary).write("\xFE\xFF\0c\0a\0f\0\xE9", 10);
  std::vector<WideString> lines;
  ASSERT_TRUE(ReadPreviewTemplate(plain, lines));
  // The line break at the end of the file does not add an empty third line. The vector is reused
  // for each file, so every read must also replace what it held before.
  EXPECT_EQ(lines, (std::vector<WideString>{u"caf\u00e9", u"line two"}));
  ASSERT_TRUE(ReadPreviewTemplate(utf8, lines));
  EXPECT_EQ(lines, (std::vector<WideString>{u"caf\u00e9", u"\u20ac"}));
  ASSERT_TRUE(ReadPreviewTemplate(utf16, lines));
  EXPECT_EQ(lines, (std::vector<WideString>{u"caf\u00e9", u"\u20ac"}));
  ASSERT_TRUE(ReadPreviewTemplate(utf16be, lines));
  EXPECT_EQ(lines, (std::vector<WideString>{u"caf\u00e9"}));
  EXPECT_FALSE(ReadPreviewTemplate(folder / "none.html", lines));
  EXPECT_EQ(MissingPreviewTemplatePage(u"/p/System/PreviewCards/Bookmarks/Details.html"),
            u"<body bgcolor=\"Window\" text=\"WindowText\" leftmargin=20 marginwidth=20><p><font size=2>Preview Card "
            u"file<br><b>/p/System/PreviewCards/Bookmarks/Details.html</b><br>cannot be found.<br></p></body>");
  // Each line is expanded by itself, then the lines are joined with "\r\n", with none after the
  // last.
  EXPECT_EQ(BuildPreviewCard({u"a |~Field=X~|", u"b"}, [](const WideString&) { return WideString(u"1"); }),
            u"a 1\r\nb");
}

TEST(PreviewCards, TemplatesByItemType) {
  struct TCase {
    Integer Type;
    const char* Vault;
    const char* Resource;
  };
  for (const TCase& c :
       {TCase{0, "PreviewCards/Vault/Details_General.html", "PreviewCards/Resources/Details.html"},
        TCase{20, "PreviewCards/Vault/Details_ATMCashCard.html", "PreviewCards/Resources/ProductDetails.html"},
        TCase{30, "PreviewCards/Vault/Details_Banking.html", "PreviewCards/Resources/ServiceDetails.html"},
        TCase{40, "PreviewCards/Vault/Details_CreditCard.html", ""},
        TCase{50, "PreviewCards/Vault/Details_OfficeAndBusiness.html", ""},
        TCase{60, "PreviewCards/Vault/Details_Software.html", ""},
        TCase{70, "PreviewCards/Vault/Details_Website.html", ""}, TCase{10, "PreviewCards/Vault/Details.html", ""},
        TCase{25, "PreviewCards/Vault/Details.html", ""}}) {
    // Unlisted vault types such as 10 and 25 fall back to the general details page. Resources know
    // only 0, 20 and 30, and any other type listed here gives an empty name.
    EXPECT_EQ(VaultPreviewTemplate(c.Type), c.Vault) << c.Type;
    EXPECT_EQ(ResourcePreviewTemplate(c.Type), c.Resource) << c.Type;
  }
}

TEST(RecordSections, TheTableOfTheirDifferences) {
  const TRecordSectionTraits& b = RecordTraits(TRecordKind::Bookmarks);
  const TRecordSectionTraits& v = RecordTraits(TRecordKind::Vault);
  const TRecordSectionTraits& r = RecordTraits(TRecordKind::Resources);
  EXPECT_EQ(WideString(b.Caption), u"Vellumix  - Bookmarks");
  EXPECT_EQ(WideString(v.Caption), u"Vellumix  - Passwords");
  EXPECT_EQ(WideString(r.Caption), u"Vellumix  - Resources");
  EXPECT_EQ(b.Section, 10);
  EXPECT_EQ(v.Section, 11);
  EXPECT_EQ(r.Section, 13);
  EXPECT_EQ(b.CardWidth, 135);
  EXPECT_EQ(v.CardWidth, 200);
  EXPECT_EQ(r.CardWidth, 200);
  EXPECT_EQ(b.RootRight, 97);
  EXPECT_EQ(v.RootRight, 101);
  EXPECT_EQ(r.RootRight, 90);
  EXPECT_EQ(b.TabCaptions.size(), 4u);
  EXPECT_EQ(v.TabCaptions.size(), 2u);
  EXPECT_EQ(WideString(r.TabCaptions[0]), u"Resource &Details");
  // Column numbers start at 0, so column 10, the highest checked for bookmarks above, is the last
  // of these 11. Adding or moving a column also changes the numbers used in the cell and order
  // tests.
  EXPECT_EQ(RecordColumns(TRecordKind::Bookmarks).size(), 11u);
  EXPECT_EQ(RecordColumns(TRecordKind::Vault).size(), 10u);
  EXPECT_EQ(RecordColumns(TRecordKind::Resources).size(), 20u);
}

}  // namespace
