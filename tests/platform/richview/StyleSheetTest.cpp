/*
 * Checks the style sheet of a rich text document and the plain text going in and out of it. The
 * tests look styles up by value, remove unused ones through a document bound to the sheet, format
 * list markers and load and save text. Each test builds its own sheet, so indexes start from a new
 * sheet's defaults. Where a document is used, it holds a pointer to the sheet, which is therefore
 * declared first and outlives it.
 */
#include <gtest/gtest.h>

#include "platform/richview/RVDocument.h"

// An equal style is one equal in every font property; names and the
// standard flag do not count. Appended styles are not standard.
TEST(StyleSheet, FindsEqualStylesOrAppends) {
  TRVStyle s;
  TFontInfo link = s.TextStyles[0];
  link.StyleName = u"another name";
  link.Standard = false;
  EXPECT_EQ(s.FindTextStyle(link), 0);
  struct {
    const char* What;
    // The lambdas must stay free of captures, since only such lambdas convert to a plain function
    // pointer.
    void (*Change)(TFontInfo&);
  } changes[] = {
      {"font", [](TFontInfo& f) { f.FontName = u"Courier New"; }},
      {"size", [](TFontInfo& f) { f.Size = 11; }},
      {"colour", [](TFontInfo& f) { f.Color = 0xFF; }},
      {"background", [](TFontInfo& f) { f.BackColor = 0xFFFFFF; }},
      {"bold", [](TFontInfo& f) { f.Style.Include(fsBold); }},
      {"overline", [](TFontInfo& f) { f.Overline = true; }},
      {"shift", [](TFontInfo& f) { f.VShift = -20; }},
      {"hypertext", [](TFontInfo& f) { f.Jump = true; }},
      {"unicode", [](TFontInfo& f) { f.Unicode = true; }},
      {"hover", [](TFontInfo& f) { f.HoverColor = 0xFF; }},
      {"hover background", [](TFontInfo& f) { f.HoverBackColor = 0xFF; }},
      {"charset", [](TFontInfo& f) { f.Charset = 204; }},
  };
  // Each pass starts from a new copy of style 0 and changes one property, so a lookup that ignored
  // that property would return 0 instead of -1. The sheet grows by one style per pass, so a new
  // row must also differ from the styles added by earlier rows.
  for (const auto& c : changes) {
    TFontInfo f = s.TextStyles[0];
    c.Change(f);
    EXPECT_EQ(s.FindTextStyle(f), -1) << c.What;
    const Integer n = s.FindOrAddTextStyle(f);
    EXPECT_EQ(n, s.TextStyleCount() - 1) << c.What;
    EXPECT_FALSE(s.TextStyles[static_cast<std::size_t>(n)].Standard);
    EXPECT_EQ(s.FindOrAddTextStyle(f), n) << c.What << ": found the second time";
  }
  TParaInfo centred;
  centred.Alignment = rvaCenter;
  EXPECT_EQ(s.FindParaStyle(centred), -1);
  // A new sheet has one paragraph style, so the appended one gets index 1, and the repeated call
  // finds it there.
  EXPECT_EQ(s.FindOrAddParaStyle(centred), 1);
  EXPECT_EQ(s.FindOrAddParaStyle(centred), 1);
}

// Unused text, paragraph and list styles go and every item is renumbered,
// items in table cells too; style 0 stays.
TEST(StyleSheet, DeleteUnusedStylesRenumbersCellItems) {
  TRVStyle s;
  // The values record where a style came from: text style 3 has size 13 and paragraph style 2 has
  // indent 2. The list styles start out empty, so theirs are one off: index 3 has StartFrom 4.
  for (int i = 1; i <= 4; ++i) {
    TFontInfo f;
    f.Size = 10 + i;
    s.TextStyles.push_back(f);
    TParaInfo p;
    p.LeftIndent = i;
    s.ParaStyles.push_back(p);
    TRVListInfo l;
    l.StyleName = u"list";
    l.Levels.emplace_back();
    l.Levels.back().StartFrom = i;
    s.ListStyles.push_back(l);
  }
  TRVDocument doc(&s);
  doc.RVData.AddNLW(u"three", 3, 2);
  auto t = std::make_unique<TRVTableItemInfo>(1, 2);
  // A new cell already holds an item; clearing it makes the added text item 0.
  t->Cells(0, 1)->Clear();
  t->Cells(0, 1)->AddNLW(u"four", 4, 4);
  auto marker = std::make_unique<TCustomRVItemInfo>(rvkListMarker);
  marker->ListNo = 3;
  t->Cells(0, 1)->AddItem(std::move(marker), 4);
  t->Cells(0, 0)->Clear();
  t->Cells(0, 0)->AddNLW(u"zero", 0, 0);
  // The table moves into the document and t is null afterwards, so the checks below reach the
  // cells through the document.
  doc.RVData.AddTable(std::move(t), 2);
  doc.DeleteUnusedStyles(true, true, true);
  ASSERT_EQ(s.TextStyleCount(), 3);  // 0, 3, 4
  EXPECT_EQ(s.TextStyles[1].Size, 13);
  EXPECT_EQ(s.TextStyles[2].Size, 14);
  ASSERT_EQ(s.ParaStyleCount(), 3);  // 0, 2, 4
  EXPECT_EQ(s.ParaStyles[1].LeftIndent, 2);
  ASSERT_EQ(s.ListStyleCount(), 2);  // 0, 3
  EXPECT_EQ(s.ListStyles[1].Levels[0].StartFrom, 4);
  EXPECT_EQ(doc.RVData.GetItemStyle(0), 1);
  EXPECT_EQ(doc.RVData.GetItemPara(0), 1);
  auto* cell = doc.RVData.GetItem(1).Table->Cells(0, 1);
  EXPECT_EQ(cell->GetItemStyle(0), 2);
  EXPECT_EQ(cell->GetItemPara(0), 2);
  // List style 3 moved down to 1, because 1 and 2 were unused and 0 stays although no marker uses
  // it.
  EXPECT_EQ(cell->GetItem(1).ListNo, 1);
  EXPECT_EQ(doc.RVData.GetItem(1).Table->Cells(0, 0)->GetItemStyle(0), 0);
}

TEST(StyleSheet, ListMarkerTexts) {
  TRVListLevel l;
  l.FormatString = u"%0:s.";
  // Letters go on after z with two: 27 is AA and 28 is AB. 1999 is M, CM, XC, IX.
  const struct {
    TRVListType Type;
    Integer Number;
    const char16_t* Text;
  } cases[] = {{rvlstDecimal, 3, u"3."},       {rvlstLowerAlpha, 1, u"a."},  {rvlstUpperAlpha, 28, u"AB."},
               {rvlstLowerRoman, 14, u"xiv."}, {rvlstUpperRoman, 1999, u"MCMXCIX."}};
  for (const auto& c : cases) {
    l.ListType = c.Type;
    EXPECT_TRUE(RVListMarkerText(l, c.Number) == c.Text) << c.Number;
  }
  // This format has no placeholder, so the number 5 leaves no trace in the text.
  l.ListType = rvlstBullet;
  l.FormatString = u"\u2022";
  EXPECT_TRUE(RVListMarkerText(l, 5) == u"\u2022");
}

// Plain text: a paragraph per line in and out, lines wrapped at 80
// characters at the last blank that fits.
TEST(StyleSheet, TextLoadingAndSaving) {
  TRVStyle s;
  TRVDocument doc(&s);
  // CR LF, a lone LF and a lone CR each end a line, giving four items; saving writes CR LF between
  // them and none after the last.
  doc.LoadTextA("one\r\ntwo \xE9\nthree\rfour", 0, 0);
  ASSERT_EQ(doc.RVData.ItemCount(), 4);
  EXPECT_FALSE(doc.RVData.GetItem(1).Unicode);
  EXPECT_EQ(doc.RVData.GetItemTextA(1), "two \xE9");
  EXPECT_TRUE(doc.RVData.GetItemTextW(1) == u"two \u00E9");
  for (Integer i = 0; i < 4; ++i) EXPECT_TRUE(doc.RVData.IsParaStart(i));
  EXPECT_EQ(doc.SaveTextA(), "one\r\ntwo \xE9\r\nthree\r\nfour");
  doc.Clear();
  const WideString longLine = WideString(70, u'a') + u" " + WideString(20, u'b') + u" " + WideString(90, u'c');
  doc.LoadTextW(longLine + u"\r\n\U0001F600", 0, 0);
  // The first cut falls at the blank after the 70 a's, the second at the blank after the b's, and
  // both blanks are dropped. The 90 c's have no blank, so they are cut at 80, leaving 10.
  EXPECT_TRUE(doc.SaveTextW() == WideString(70, u'a') + u"\r\n" + WideString(20, u'b') + u"\r\n" + WideString(80, u'c') +
                                   u"\r\n" + WideString(10, u'c') + u"\r\n\U0001F600");
  // A width of 0 turns wrapping off.
  EXPECT_TRUE(doc.SaveTextW(0) == longLine + u"\r\n\U0001F600");
}
