// The contacts window's preview card and quick search: the placeholders on
// a row of Contacts, the template walk, the due texts, the pictures, the
// shipped template, the card in the window; the matching rules, the bar's
// menus, keys, history and settings; and a run through the bar's controls
// across a reopen of the database. One database for the suite.
#include <gtest/gtest.h>

#include "tests/sections/contacts/ContactsWindowFixture.h"

namespace fs = std::filesystem;

namespace contactscardtest {

// Exercises the preview card and the quick search from the bottom up. Card tests add rows, resolve
// placeholders with TContactPreviewFields, merge them into a template with FillContactPreviewCard,
// and then look at the result in the form. Search tests check TContactQuickSearch alone against
// tables and a model, then drive the form's bar and watch the selection, the focus, the messages
// and the history. The class adds nothing to its base fixture; it gives these tests a suite of
// their own.
class ContactsCardAndSearchTest : public ContactsWindowTest {};

TEST_F(ContactsCardAndSearchTest, PlaceholdersOnARowOfContacts) {
  // Of the five telephone lines, the two with both a label and a value are shown, Work and Cell. A
  // line without a tab, one with no label and one with no number are dropped. The mail without a
  // tab goes the same way.
  const Integer id = AddContact({.FileAs = u"Lee, Ann",
                                 .Birthday = EncodeDate(1980, 5, 14),
                                 .Anniversary = EncodeDate(2002, 5, 9),
                                 .Telephones = u"Work\t555-0100\r\nno tab here\r\n\t555-0101\r\nHome\t\r\nCell\t555 <7>",
                                 .Emails = u"Work\tann@example.org\r\nann@nowhere.org",
                                 .Urls = u"Site\thttps://example.org/?a=1&b=\"2\"",
                                 .Extras = u"Size\tXL & up"});
  const Integer bare = AddContact({.FileAs = u"Bare"});
  // The extra 0.6 is a time of day, and the due texts below must still count whole days.
  const TContactPreviewFields ann(At(id), Day + 0.6);
  const WideString dq = u"\"";
  const WideString label = u"<tr><td width=120 bgcolor=" + dq + u"BtnHighlight" + dq + u"><DIV align=right>";
  const WideString value = u"</DIV></td><td bgcolor=" + dq + u"Window" + dq + u">";
  // Names are matched by case, so "age" is an unknown field. Plain columns come back raw, as in
  // "Acme & Sons", because FillContactPreviewCard escapes them later; the list fields are finished
  // HTML and are already escaped here. The age is 46 because the birthday is still four days off,
  // while the 25th anniversary was yesterday.
  const struct {
    const char16_t* Name;
    WideString Text;
  } cases[] = {
      {u"Age", u"46 years"},
      {u"age", u"Unknown Field:age"},
      {u"Zodiac", u"Taurus"},
      {u"BirthdayDue", u"Due in 4 days."},
      {u"AnniversaryAge", u"25 years"},
      {u"AnniversaryType", UTF8Decode(AnniversaryTextBetween(EncodeDate(2002, 5, 9), Day))},
      {u"AnniversaryDue", u"Due yesterday."},
      {u"FileAs", u"Lee, Ann"},
      {u"CompanyName", u"Acme & Sons"},
      {u"Birthday", UTF8Decode(DateTimeToShortText(EncodeDate(1980, 5, 14)))},
      {u"NoSuchColumn", u"Unknown Field:NoSuchColumn"},
      {u"TelephoneNumbers", label + u"Work" + value + u"<a href=" + dq + u"dial://555-0100" + dq + u">555-0100</a></td></tr>" +
                                label + u"Cell" + value + u"<a href=" + dq + u"dial://555 &lt;7&gt;" + dq +
                                u">555 &lt;7&gt;</a></td></tr>"},
      {u"EmailAddresses",
       label + u"Work" + value + u"<a href=" + dq + u"mailto:ann@example.org" + dq + u">ann@example.org</a></td></tr>"},
      {u"URLs", label + u"Site" + value + u"<a href=" + dq + u"https://example.org/?a=1&amp;b=&quot;2&quot;" + dq +
                    u">https://example.org/?a=1&amp;b=&quot;2&quot;</a></td></tr>"},
      {u"ExtraFields", label + u"Size" + value + u"XL &amp; up</td></tr>"},
  };
  for (const auto& c : cases) EXPECT_EQ(U8(ann.Text(c.Name)), U8(c.Text)) << U8(c.Name);
  // The table above compares this field with the helper's own answer, so these two checks pin what
  // the text has to contain.
  EXPECT_NE(ann.Text(u"AnniversaryType").find(u"25 years"), WideString::npos);
  EXPECT_GT(ann.Text(u"AnniversaryType").size(), WideString(u"25 years").size()) << "with the anniversary's name";

  // No dates and no custom fields.
  const TContactPreviewFields none(At(bare), Day);
  // A missing date gives an empty text in every field derived from it, not a zero age or a stray
  // sign. An empty telephone list gives no table row, unlike the custom fields below.
  for (const char16_t* name : {u"Age", u"Zodiac", u"BirthdayDue", u"AnniversaryAge", u"AnniversaryType",
                               u"AnniversaryDue", u"Birthday", u"TelephoneNumbers"})
    EXPECT_EQ(U8(none.Text(name)), "") << U8(name);
  EXPECT_EQ(U8(none.Text(u"ExtraFields")), U8(label + u" " + value + u" </td></tr>")) << "one blank row";
  TPlixDBTable& row = At(bare);
  row.Edit();
  // A TDateTime of 1 is 31 December 1899. Both the date text and the age must treat it like an
  // empty column.
  row.SetDateTime("Birthday", 1);
  row.Post();
  EXPECT_EQ(U8(TContactPreviewFields(At(bare), Day).Text(u"Birthday")), "") << "1 is no date";
  EXPECT_EQ(U8(TContactPreviewFields(At(bare), Day).Text(u"Age")), "");
}

TEST_F(ContactsCardAndSearchTest, DueTextsOnAFixedClock) {
  // The date is moved into the year of Today before the days are counted. On 20 May 2027, 14 May
  // is therefore 6 days over, not most of a year ahead. 29 February falls on 1 March in 2027 and
  // stays on 29 February in 2028, and a time of day such as 0.9 does not shift the count.
  const TDateTime may14 = EncodeDate(1980, 5, 14);
  const struct {
    TDateTime Date, Today;
    const char16_t* Text;
  } cases[] = {
      {may14, EncodeDate(2027, 5, 14) + 0.9, u"Due today."},
      {may14, EncodeDate(2027, 5, 15), u"Due yesterday."},
      {may14, EncodeDate(2027, 5, 13), u"Due tomorrow."},
      {may14, EncodeDate(2027, 5, 10), u"Due in 4 days."},
      {may14, EncodeDate(2027, 5, 20), u"Over by 6 days."},
      {EncodeDate(1980, 2, 29), EncodeDate(2027, 3, 1), u"Due today."},
      {EncodeDate(1980, 2, 29), EncodeDate(2028, 2, 29), u"Due today."},
      {EncodeDate(1980, 2, 29), EncodeDate(2027, 2, 28), u"Due tomorrow."},
      {0, EncodeDate(2027, 5, 10), u""},
  };
  for (const auto& c : cases) EXPECT_EQ(U8(ContactCardDueText(c.Date, c.Today)), U8(c.Text)) << c.Today;
  // Age and sign come from the birth date itself.
  const Integer leap = AddContact({.FileAs = u"Leap", .Birthday = EncodeDate(1980, 2, 29)});
  // On this day the shifted birthday is today, so the age has already gone up: 2027 less 1980 is
  // 47. The sign is that of 29 February, the stored date.
  const TContactPreviewFields fields(At(leap), EncodeDate(2027, 3, 1) + 0.5);
  EXPECT_EQ(U8(fields.Text(u"BirthdayDue")), "Due today.");
  EXPECT_EQ(U8(fields.Text(u"Age")), "47 years");
  EXPECT_EQ(U8(fields.Text(u"Zodiac")), "Pisces");
}

TEST_F(ContactsCardAndSearchTest, TheTemplateWalk) {
  // The name holds markup and something that looks like a placeholder. Both must come out as
  // visible text and not be interpreted a second time.
  const Integer id = AddContact({.FileAs = u"Fish & <b>Chips</b> |~Field=JobTitle~|", .JobTitle = u"Cook"});
  const TContactPreviewFields fields(At(id), Day);
  // Quotes and blanks around the field name are accepted, but the word Field is matched by case. A
  // placeholder that is not closed stays as typed, while complete ones before it on the line are
  // still filled. A line break in a value turns into a br tag, and the image mark is left alone
  // for the form's picture handler.
  const struct {
    const char16_t* Line;
    const char16_t* Html;
  } cases[] = {
      {u"<p>|~Field=JobTitle~| and |~Field=JobTitle~|</p>", u"<p>Cook and Cook</p>"},
      {u"|~Field=\"JobTitle\"~|,|~Field=  'JobTitle'~|,|~FIELD=JobTitle~|", u"Cook,Cook,|~FIELD=JobTitle~|"},
      {u"<p>|~Field=JobTitle~ and the rest", u"<p>|~Field=JobTitle~ and the rest"},
      {u"<p>|~Field=JobTitle~|, then |~Field=JobTitle~ open", u"<p>Cook, then |~Field=JobTitle~ open"},
      {u"<td>|~Field=BusinessAddressStreet~|</td>", u"<td>1 Main St<br>\nSuite 5</td>"},
      {u"<b>|~Field=FileAs~|</b>",
       u"<b>Fish &amp; &lt;b&gt;Chips&lt;/b&gt; &#124;~Field=JobTitle~&#124;</b>"},
      {u"<img src=\"|~img=ContactImage~|\">", u"<img src=\"|~img=ContactImage~|\">"},
  };
  for (const auto& c : cases) EXPECT_EQ(U8(FillContactPreviewCard({c.Line}, fields)), U8(c.Html)) << U8(c.Line);
  // Template lines are joined with CRLF, with none after the last line.
  EXPECT_EQ(U8(FillContactPreviewCard({u"a", u"|~Field=JobTitle~|"}, fields)), "a\r\nCook");
}

TEST_F(ContactsCardAndSearchTest, TheShippedTemplateResolvesEveryPlaceholder) {
  std::vector<WideString> lines;
  ASSERT_TRUE(ReadPreviewTemplate(dm->Folders().SystemFolder + "System/PreviewCards/Contact/Details.html", lines));
  WideString source;
  for (const WideString& line : lines) source += line;
  // Checks that the placeholders are really in the file. Without this, a template that lost its
  // fields would pass the two checks at the end.
  for (const char16_t* name : {u"Age", u"Zodiac", u"BirthdayDue", u"AnniversaryType", u"AnniversaryDue",
                               u"TelephoneNumbers", u"URLs", u"EmailAddresses", u"ExtraFields", u"CompanyName",
                               u"JobTitle", u"BusinessAddressStreet", u"HomeAddressStreet", u"OtherAddressStreet"})
    EXPECT_NE(source.find(u"|~Field=" + WideString(name) + u"~|"), WideString::npos) << U8(name);
  EXPECT_NE(source.find(ContactCardImageMark), WideString::npos);
  // Dates and lists are all filled in so that the fields have something to show.
  const Integer id = AddContact({.FileAs = u"Full", .Birthday = EncodeDate(1970, 1, 2),
                                 .Anniversary = EncodeDate(1995, 6, 7), .Telephones = u"Work\t1",
                                 .Emails = u"Home\ta@b.c", .Urls = u"Web\thttp://b.c", .Extras = u"Pet\tCat"});
  const WideString html = FillContactPreviewCard(lines, TContactPreviewFields(At(id), Day));
  // An unresolved name would leave this marker text in the page.
  EXPECT_EQ(html.find(u"Unknown Field:"), WideString::npos) << U8(html);
  // Catches placeholders that the walk left untouched, such as an unclosed one. A contact's own
  // text cannot trigger it, since the bar character is escaped in values.
  EXPECT_EQ(html.find(u"|~Field="), WideString::npos);
}

// ---- the card in the window -----------------------------------------------

TEST_F(ContactsCardAndSearchTest, TheCardOfTheChosenContactAndTheMissingTemplate) {
  const Integer id = AddContact({.FileAs = u"Lee, Ann",
                                 .Birthday = EncodeDate(1980, 5, 14),
                                 .Telephones = u"Work\t555-0100",
                                 .Emails = u"Work\tann@example.org",
                                 .Urls = u"Site\thttps://example.org",
                                 .Extras = u"Size\tXL",
                                 .Image = BitmapFile(64, 64, static_cast<TColor>(0x3060C0))});
  TContactsForm& form = NewForm();
  ShowTop();
  // The card is filled by way of the list, by selecting and focusing the row, and not by a direct
  // call. CardContactId below shows that the form followed.
  form.vstContactsList->SetSelected(NodeOf(id), true);
  form.vstContactsList->SetFocusedNode(NodeOf(id));
  ASSERT_EQ(form.RecordTabIndex, 0);
  EXPECT_EQ(form.TemplatePath, dm->Folders().SystemFolder + "System/PreviewCards/Contact/Details.html");
  EXPECT_EQ(form.CardContactId, id);
  // This is the text as rendered, so the company is looked for with a plain ampersand and not with
  // its HTML entity.
  const WideString text = form.rveContact->GetPlainText();
  for (const char16_t* part : {u"Lee, Ann", u"Engineer", u"Acme & Sons", u"555-0100", u"ann@example.org",
                               u"https://example.org", u"XL", u"Due in 4 days.", u"Taurus"})
    EXPECT_NE(text.find(part), WideString::npos) << U8(part) << "\n" << U8(text);
  EXPECT_EQ(text.find(u"Unknown Field:"), WideString::npos);
  EXPECT_EQ(U8(form.FillPreviewFields(u"FileAs")), "Lee, Ann");
  form.PanelContactsDet->SetHeight(420);
  ASSERT_TRUE(VclTest::GrabPng(&form, ShotFile("ContactsForm_preview_card.png")));

  // The path is changed behind the form's back and the details are asked for directly, because the
  // chosen row stays the same and the list would report no change.
  form.TemplatePath = U8(UTF8Decode(*Folder / "System/PreviewCards/Contact/Gone.html"));
  form.ShowRecordDetails(id);
  const WideString missing = form.rveContact->GetPlainText();
  EXPECT_NE(missing.find(u"Preview Card file"), WideString::npos) << U8(missing);
  EXPECT_NE(missing.find(UTF8Decode(form.TemplatePath)), WideString::npos) << "the full path";
  EXPECT_NE(missing.find(u"cannot be found."), WideString::npos);
  ASSERT_TRUE(VclTest::GrabPng(&form, ShotFile("ContactsForm_preview_missing.png")));
}

TEST_F(ContactsCardAndSearchTest, PicturesOfTheCard) {
  // The low byte of a TColor is red, so 0xFF0000 is blue.
  const Integer blue = AddContact({.FileAs = u"Blue", .Image = BitmapFile(40, 30, static_cast<TColor>(0xFF0000))});
  const Integer broken = AddContact({.FileAs = u"Broken", .Image = "not a picture at all"});
  const Integer none = AddContact({.FileAs = u"None"});
  TContactsForm& form = NewForm();
  // Calls the picture handler directly, as the viewer would for an image in the card. The contact
  // is set first because the handler takes the picture from CardContactId; the result comes back
  // through img, and the caller owns it.
  auto picture = [&](Integer Id, const WideString& Source, Integer W, Integer H) {
    form.CardContactId = Id;
    std::unique_ptr<TGraphic> img;
    form.rvhiContactImageRequired2(Source, W, H, img);
    return img;
  };
  // The contact of the card supplies its own picture, whichever is current.
  dm->DatabaseState.CurrentContactID = none;
  // The mark is recognised with other text in front of it. The picture keeps its own size of 40 by
  // 30, although 96 by 96 was asked for.
  std::unique_ptr<TGraphic> own = picture(blue, u"x|~img=ContactImage~|", 96, 96);
  auto* bmp = dynamic_cast<TBitmap*>(own.get());
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(bmp->Width(), 40);
  EXPECT_EQ(bmp->Height(), 30);
  EXPECT_EQ(bmp->Canvas()->Pixel(20, 15), static_cast<TColor>(0xFF0000));
  // Everything else: the white box of the requested size, its edge dotted.
  for (const auto& [id, source] : {std::pair{broken, WideString(u"|~img=ContactImage~|")},
                                   std::pair{none, WideString(u"|~img=ContactImage~|")},
                                   std::pair{blue, WideString(u"other.png")}}) {
    std::unique_ptr<TGraphic> box = picture(id, source, 50, 20);
    auto* b = dynamic_cast<TBitmap*>(box.get());
    ASSERT_NE(b, nullptr) << id;
    EXPECT_EQ(b->Width(), 50);
    EXPECT_EQ(b->Height(), 20);
    EXPECT_EQ(b->Canvas()->Pixel(25, 10), clWhite);
    // Counts the coloured pixels along the top edge. The limits accept different dot patterns but
    // reject a missing or a solid line.
    Integer dots = 0;
    for (Integer x = 0; x < 50; ++x) dots += b->Canvas()->Pixel(x, 0) != clWhite ? 1 : 0;
    EXPECT_GT(dots, 10) << "a dotted edge";
    EXPECT_LT(dots, 50) << "dotted, not solid";
    // White is the see-through colour, so the page's background shows inside the box.
    EXPECT_TRUE(b->Transparent());
    EXPECT_EQ(b->TransparentColor(), clWhite);
  }
}

// ---- matching rules ---------------------------------------------------------

TEST(ContactQuickSearchRules, OperatorsAndCase) {
  // Case is ignored beyond ASCII too, as the umlaut and Cyrillic rows show. "a" against "aXa" has
  // an earlier match at the start, so the end of the cell must be tested by itself. A term longer
  // than the cell is simply no match. An empty cell does not match even ".*", while an empty term
  // matches as a start.
  const struct {
    Integer Operator;
    const char16_t* Term;
    const char16_t* Cell;
    bool Match;
  } cases[] = {
      {qsStartsWith, u"smith", u"Smith, John", true},  {qsStartsWith, u"john", u"Smith, John", false},
      {qsContains, u"smith", u"Mr SMITH", true},       {qsContains, u"xyz", u"Smith", false},
      {qsEndsWith, u"a", u"aXa", true},                {qsEndsWith, u"abc", u"", false},
      {qsEndsWith, u"abc", u"xy", false},              {qsEndsWith, u"JOHN", u"Smith, john", true},
      {qsContains, u"müller", u"Herr MÜLLER", true},   {qsStartsWith, u"иван", u"Иванова", true},
      {qsRegExpr, u"^sm.th", u"Smith", true},          {qsRegExpr, u"\\d{3}", u"tel 555", true},
      {qsRegExpr, u"\\d{3}", u"tel 55", false},        {qsRegExpr, u".*", u"", false},
      {qsStartsWith, u"", u"x", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TContactQuickSearch(c.Term, c.Operator).Matches(c.Cell), c.Match)
        << c.Operator << " " << U8(c.Term) << " / " << U8(c.Cell);
  // A bad expression does not throw from the constructor. It leaves an invalid object that carries
  // the engine's message and matches nothing, not even a cell with the identical text.
  const TContactQuickSearch bad(u"(unclosed", qsRegExpr);
  EXPECT_FALSE(bad.Valid());
  EXPECT_FALSE(bad.ErrorText().empty());
  EXPECT_FALSE(bad.Matches(u"(unclosed"));
}

// Against a model: lower-cased ASCII texts and the standard string search.
TEST(ContactQuickSearchRules, RandomTextsAgreeWithAModel) {
  // The fixed seed makes a failing round repeatable. Two letters in both cases keep the texts so
  // alike that matches and near misses both turn up often.
  std::mt19937 random(112);
  const char alphabet[] = "aAbB";
  auto text = [&](int Max) {
    // The length runs from 0 to Max, so empty terms and empty cells are part of the run.
    std::u16string s(random() % (Max + 1), u'a');
    for (auto& c : s) c = static_cast<char16_t>(alphabet[random() % 4]);
    return s;
  };
  auto lower = [](std::u16string s) {
    for (auto& c : s) c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    return s;
  };
  for (int i = 0; i < 3000; ++i) {
    const std::u16string term = text(3), cell = text(6);
    const std::u16string t = lower(term), c = lower(cell);
    // Term "ab" and cell "aBAB" become "ab" and "abab", which makes all three answers true. An
    // empty term is true for all three as well.
    const bool starts = c.compare(0, t.size(), t) == 0 && t.size() <= c.size();
    const bool contains = c.find(t) != std::u16string::npos;
    // The length test has to come first: the sizes are unsigned, so with a longer term the
    // subtraction would wrap and compare would throw.
    const bool ends = t.size() <= c.size() && c.compare(c.size() - t.size(), t.size(), t) == 0;
    ASSERT_EQ(TContactQuickSearch(term, qsStartsWith).Matches(cell), starts) << U8(term) << "/" << U8(cell);
    ASSERT_EQ(TContactQuickSearch(term, qsContains).Matches(cell), contains) << U8(term) << "/" << U8(cell);
    ASSERT_EQ(TContactQuickSearch(term, qsEndsWith).Matches(cell), ends) << U8(term) << "/" << U8(cell);
  }
}

// ---- the bar in the window --------------------------------------------------

TEST_F(ContactsCardAndSearchTest, SearchingTheListThroughTheBar) {
  // The rows are picked so that the searches below have known answers: one Smith beside a similar
  // Smythe, one name ending in "a", and words placed in the job title and the company that no File
  // As holds.
  const Integer smith = AddContact({.FileAs = u"Smith, John"});
  const Integer axa = AddContact({.FileAs = u"aXa", .JobTitle = u"Pilot"});
  const Integer brown = AddContact({.FileAs = u"Brown, Bob", .Company = u"Deep Divers Ltd"});
  const Integer smythe = AddContact({.FileAs = u"Smythe, Jo"});
  // A folder without contacts, used at the very end for the message about an empty list.
  const Integer empty = dm->AddFolderRecord(Top, 601, u"Empty", 12, Now(), 0, WideString(), false);
  TContactsForm& form = NewForm();
  ShowTop();
  ASSERT_NE(NodeOf(smith), nullptr);
  // The later steps build on these starting values: the File As column and the Contains operator.
  ASSERT_EQ(form.SearchFieldTag, 1);
  ASSERT_EQ(U8(form.cbQuickSearchField->Caption()), "File As");
  ASSERT_EQ(form.SearchOperatorTag, qsContains);

  Search(u"smith");
  EXPECT_EQ(SelectedIds(), std::vector<Integer>{smith});
  EXPECT_EQ(FocusedId(), smith);
  EXPECT_EQ(dm->DatabaseState.CurrentContactID, smith) << "the list's change ran";
  // Of the four names, "aXa" alone ends in "a", and the capital in the search text makes no
  // difference.
  form.GridSearchOperatorTypeClick(qsEndsWith, u"Ends With");
  Search(u"A");
  EXPECT_EQ(SelectedIds(), std::vector<Integer>{axa});
  form.GridSearchOperatorTypeClick(qsStartsWith, u"Starts With");
  Search(u"sm");
  // Which of the two names comes first is left to the list's sorting. The test notes the order it
  // sees and compares the pair as a set.
  const Integer first = FocusedId();
  Search(u"sm", 1);
  const Integer second = FocusedId();
  EXPECT_NE(first, second);
  EXPECT_EQ((std::set<Integer>{first, second}), (std::set<Integer>{smith, smythe}));
  Search(u"sm", 1);
  EXPECT_EQ(FocusedId(), first) << "Find Next wraps to the top once";
  // The second run starts on the one matching row, so it must go round the whole list and come
  // back to it.
  Search(u"brown", 1);
  Search(u"brown", 1);
  EXPECT_EQ(SelectedIds(), std::vector<Integer>{brown}) << "a single match is selected again";

  // Any Column tests hidden columns too: the company is not shown.
  ASSERT_FALSE(form.vstContactsList->Header()->Columns()->Items(2)->IsVisible());
  form.GridSearchFieldClick(QuickSearchAnyColumn, u"Any Column", WideString());
  form.GridSearchOperatorTypeClick(qsContains, u"Contains");
  Search(u"diver");
  EXPECT_EQ(SelectedIds(), std::vector<Integer>{brown});
  form.GridSearchOperatorTypeClick(qsRegExpr, u"RegExpr");
  // The anchor applies to a single cell: "Pilot" begins its own cell, although the row starts with
  // "aXa".
  Search(u"^p.l");
  EXPECT_EQ(SelectedIds(), std::vector<Integer>{axa});

  // No match: a message, nothing selected, the focus where it was.
  Dialogs->Messages.clear();
  // The row focused by the previous search is the one that must still have the focus after the
  // failed one.
  form.GridSearchOperatorTypeClick(qsContains, u"Contains");
  Search(u"nowhere", 1);
  ASSERT_EQ(Dialogs->Messages.size(), 1u);
  EXPECT_EQ(U8(Dialogs->Messages[0].second), "No matching result was found.");
  EXPECT_TRUE(SelectedIds().empty());
  EXPECT_EQ(FocusedId(), axa);

  // A bad expression: reported before any row, no history entry, nothing
  // moved.
  form.vstContactsList->SetSelected(NodeOf(smith), true);
  form.vstContactsList->SetFocusedNode(NodeOf(smith));
  const std::vector<WideString> kept = form.QuickSearchHistory;
  Dialogs->Messages.clear();
  form.GridSearchOperatorTypeClick(qsRegExpr, u"RegExpr");
  Search(u"(unclosed");
  ASSERT_EQ(Dialogs->Messages.size(), 1u);
  const std::string error = U8(Dialogs->Messages[0].second);
  // rfind with position 0 tests that the message starts with this sentence.
  EXPECT_EQ(error.rfind("There is an error in the regular expression search syntax:\r\n", 0), 0u) << error;
  EXPECT_NE(error.find("\r\n\r\nRead the help documentation for information on regular expressions."),
            std::string::npos);
  // The two fixed sentences with their line breaks make 131 characters, so a length above 150
  // leaves at least 20 for the engine's own words.
  EXPECT_GT(error.size(), 150u) << "with the engine's text";
  EXPECT_EQ(form.QuickSearchHistory, kept);
  EXPECT_EQ(SelectedIds(), std::vector<Integer>{smith});

  // An empty search text does nothing; an empty list says so.
  Dialogs->Messages.clear();
  Search(u"");
  EXPECT_TRUE(Dialogs->Messages.empty());
  // Moves to the empty folder. The same term that found a row before now has no rows to be tested
  // on.
  dm->SelectNodeById(form.vstContactsTree, empty);
  Search(u"smith");
  ASSERT_EQ(Dialogs->Messages.size(), 1u);
  EXPECT_EQ(Dialogs->Messages[0].second, WideString(NoItemsToSearchText));
}

TEST_F(ContactsCardAndSearchTest, CommentsSearchFieldMenuHistoryKeysAndSettings) {
  const Integer ann = AddContact({.FileAs = u"Ann"});
  const Integer bob = AddContact({.FileAs = u"Bob"});
  const Integer cyd = AddContact({.FileAs = u"Cyd"});
  TContactsForm& form = NewForm();
  ShowTop();
  // Comments through the pane, saved by the window.
  form.RecordTabs->SetTabIndex(1);
  form.vstContactsList->SetSelected(NodeOf(bob), true);
  form.vstContactsList->SetFocusedNode(NodeOf(bob));
  ASSERT_NE(form.NotesPane, nullptr);
  form.NotesPane->LoadContentFromText(u"Keeps a tame Platypus.");
  form.NotesPane->SetIsModified(true);
  form.actSaveCommentsExecute();
  // Back to the card, so that the tab change seen after the comments search can come from the
  // search alone.
  form.RecordTabs->SetTabIndex(0);
  ASSERT_EQ(form.RecordTabIndex, 0);

  // The field menu.
  form.cbQuickSearchFieldPopup();
  const std::vector<WideString> fields = Captions(form.cbQuickSearchField);
  // Two items stand before the columns, Any Column and a separator, and four after them. Column 0
  // is therefore item 2, and File As, column 1, is item 3.
  ASSERT_EQ(fields.size(), static_cast<std::size_t>(ContactListColumnCount) + 6);
  EXPECT_EQ(U8(fields[0]), "Any Column");
  EXPECT_EQ(U8(fields[1]), "-");
  EXPECT_EQ(fields[2], ContactColumn(0).Caption);
  EXPECT_EQ(form.cbQuickSearchField->Items(3)->Hint(), ContactColumn(1).Hint);
  EXPECT_TRUE(form.cbQuickSearchField->Items(3)->Checked()) << "File As, Tag 1";
  EXPECT_EQ(U8(fields[fields.size() - 3]), "Contact Comments");
  EXPECT_EQ(U8(fields.back()), "Cancel");
  // Starts With is set first so that the switch to Contains, forced by choosing the comments, can
  // be seen.
  form.GridSearchOperatorTypeClick(qsStartsWith, u"Starts With");
  ItemOf(form.cbQuickSearchField, u"Contact Comments")->Click();
  EXPECT_EQ(form.cbQuickSearchField->Tag(), QuickSearchComments);
  EXPECT_EQ(form.SearchOperatorTag, qsContains);
  EXPECT_EQ(U8(form.smiQuickSearchOperator->Caption()), "Contains");
  EXPECT_FALSE(form.smiQuickSearchOperator->Enabled());
  // The menu is opened again before the check mark is read, so the test looks at it as freshly
  // prepared for the new field.
  form.cbQuickSearchFieldPopup();
  EXPECT_TRUE(ItemOf(form.cbQuickSearchField, u"Contact Comments")->Checked());
  Picture(form.cbQuickSearchField, "ContactsForm_quicksearch_fields.png");

  Search(u"platypus");
  EXPECT_EQ(form.RecordTabIndex, 1) << "Co&mments selected";
  EXPECT_EQ(SelectedIds(), std::vector<Integer>{bob});
  EXPECT_EQ(form.CommentsContactId, bob);
  Search(u"no such words");
  // A failed comments search clears the selection but leaves the pane on the row it tested last,
  // as the next check shows.
  EXPECT_TRUE(SelectedIds().empty());
  EXPECT_EQ(form.CommentsContactId, cyd) << "the last row tested";
  (void)ann;
  // A column brings the operator menu back to life, but Starts With, chosen earlier, does not
  // return.
  form.GridSearchFieldClick(1, u"File As", WideString());
  EXPECT_TRUE(form.smiQuickSearchOperator->Enabled());
  EXPECT_EQ(form.SearchOperatorTag, qsContains) << "the operator kept";

  // Keys: Enter and F3 search, Down opens the history where the list stays.
  form.SetQuickSearchTerm(u"cyd");
  // Virtual key codes for Enter, F3 and Down. They are variables because the handler takes the key
  // by reference and sets it to 0 once it has used it; a key it does not use comes back unchanged.
  Word enter = 0x0D, f3 = 0x72, down = 0x28, other = 'A';
  form.edQuickSearchTermKeyUp(enter);
  EXPECT_EQ(enter, 0);
  EXPECT_EQ(FocusedId(), cyd);
  form.SetQuickSearchTerm(u"b");
  form.edQuickSearchTermKeyUp(f3);
  EXPECT_EQ(f3, 0);
  EXPECT_EQ(FocusedId(), bob) << "F3 wrapped from the last row";
  std::vector<WideString> shown;
  // Has to be in place before the key is sent, because the history opens as a modal window. The
  // callback copies the captions while the window is open and then cancels it.
  VclTest::AnswerModal([&](TCustomForm* F) {
    shown = Captions(form.MRUQuickSearch);
    F->SetModalResult(mrCancel);
  });
  form.edQuickSearchTermKeyUp(down);
  EXPECT_EQ(down, 0);
  EXPECT_EQ(FocusedId(), bob) << "the list did not move";
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(U8(shown[0]), "b");
  form.edQuickSearchTermKeyUp(other);
  EXPECT_EQ(other, 'A');

  // History: newest on top, at most 20, a chosen item searched again.
  for (int i = 0; i < 25; ++i) Search(UTF8Decode("term " + std::to_string(i)));
  Search(u"Müller");
  ASSERT_EQ(form.QuickSearchHistory.size(), 20u);
  EXPECT_EQ(U8(form.QuickSearchHistory[0]), "Müller");
  EXPECT_EQ(U8(form.QuickSearchHistory[19]), "term 6");
  form.MRUQuickSearchPopup();
  EXPECT_EQ(U8(form.MRUQuickSearch->Items(0)->Caption()), "Müller");
  Picture(form.MRUQuickSearch, "ContactsForm_quicksearch_history.png");
  // The menu item takes the clipboard's text into the search box and searches in the same step.
  Clipboard()->SetAsText(u"ann");
  ItemOf(form.MRUQuickSearch, u"Paste and Search")->Click();
  EXPECT_EQ(U8(form.edQuickSearchTerm->Text()), "ann");
  EXPECT_EQ(FocusedId(), ann);
  ItemOf(form.MRUQuickSearch, u"term 24")->Click();
  EXPECT_EQ(U8(form.QuickSearchTerm), "term 24");
  EXPECT_EQ(U8(form.QuickSearchHistory[0]), "term 24");

  // The "&Contacts" menu and its keys.
  TAction* focus = form.actFocusQuickSearch;
  EXPECT_EQ(focus->ShortCut(), ShortCut('F', scCtrl));
  EXPECT_EQ(form.actFindQuickSearchFirst->ShortCut(), ShortCut(0x72, scCtrl));
  EXPECT_EQ(form.actFindQuickSearchNext->ShortCut(), 0x72);
  // The keys work wherever the focus is in the window.
  form.tbQuickSearch->SetVisible(false);
  VclTest::Key(form.vstContactsList, 'F', TShiftState{ssCtrl});
  EXPECT_TRUE(form.tbQuickSearch->Visible());
  // Ctrl+F3 searches from the top; plain F3, further down, goes on from the focused row.
  form.SetQuickSearchTerm(u"cyd");
  VclTest::Key(form.vstContactsList, 0x72, TShiftState{ssCtrl});
  EXPECT_EQ(FocusedId(), cyd);
  form.SetQuickSearchTerm(u"b");
  VclTest::Key(form.vstContactsList, 0x72);
  EXPECT_EQ(FocusedId(), bob);
  focus->Execute();
  EXPECT_TRUE(form.tbQuickSearch->Visible());
  ASSERT_TRUE(VclTest::GrabPng(&form, ShotFile("ContactsForm_quicksearch_bar.png")));
  Picture(form.smiQuickSearchOperator, "ContactsForm_quicksearch_operators.png");

  // Settings, as another reader sees them, and back in a new window.
  form.GridSearchOperatorTypeClick(qsEndsWith, u"Ends With");
  form.GridSearchFieldClick(55, u"Job Title", WideString());
  // No contact matches this term. It still goes into the history and the settings, and its last
  // letter tests the encoding of the file.
  Search(u"Zoë");
  // The settings are read after the window has closed, since closing it is what saves them here.
  CloseForm();
  std::map<std::string, std::string> keys = SettingsAsPythonReadsThem();
  EXPECT_EQ(keys["MRUQuickSearchs.Count"], "20");
  EXPECT_EQ(keys["MRUQuickSearch0"], "Zoë");
  EXPECT_EQ(keys["MRUQuickSearch1"], "b");
  // From the newest down, the history now reads Zoë, b, cyd, term 24, ann, Müller, which puts the
  // last of these at index 5.
  EXPECT_EQ(keys["MRUQuickSearch5"], "Müller");
  EXPECT_EQ(keys["GridFieldsSearchTerm.text"], "Zoë");
  EXPECT_EQ(keys["GridSearchOperator"], "2");
  EXPECT_EQ(keys["GridSearchOperator.caption"], "Ends With");
  EXPECT_EQ(keys["GridSearchField"], "55");
  EXPECT_EQ(keys["GridSearchField.caption"], "Job Title");
  // A new window must bring back the terms, the operator and the field from the settings alone.
  TContactsForm& again = NewForm();
  ASSERT_EQ(again.QuickSearchHistory.size(), 20u);
  EXPECT_EQ(U8(again.QuickSearchHistory[0]), "Zoë");
  EXPECT_EQ(U8(again.QuickSearchHistory[5]), "Müller");
  EXPECT_EQ(U8(again.edQuickSearchTerm->Text()), "Zoë");
  EXPECT_EQ(again.SearchOperatorTag, qsEndsWith);
  EXPECT_EQ(U8(again.cbQuickSearchField->Caption()), "Job Title");
  EXPECT_EQ(again.cbQuickSearchField->Tag(), 55);
  again.MRUQuickSearchPopup();
  ItemOf(again.MRUQuickSearch, u"Clear Search History")->Click();
  EXPECT_TRUE(again.QuickSearchHistory.empty());
  // The menu is filled when it opens, so it has to be opened again after the clearing. With no
  // terms left, the paste command moves up to first place.
  again.MRUQuickSearchPopup();
  EXPECT_EQ(U8(again.MRUQuickSearch->Items(0)->Caption()), "Paste and Search");
}

// Through the bar's controls, across a close and a reopen of the database:
// a contact with comments is found by its comments and its card shows.
TEST_F(ContactsCardAndSearchTest, AContactIsFoundByItsCommentsAfterAReopenAndShowsItsCard) {
  // A second contact without these comments, so the search has a row to turn down.
  AddContact({.FileAs = u"Other, Person"});
  const Integer quill = AddContact({.FileAs = u"Quill, Peter", .JobTitle = u"Navigator", .Emails = u"Work\tpq@example.org"});
  {
    // The block keeps this form reference from outliving its window, which is closed before the
    // database is.
    TContactsForm& form = NewForm();
    ShowTop();
    form.RecordTabs->SetTabIndex(1);
    form.vstContactsList->SetSelected(NodeOf(quill), true);
    form.vstContactsList->SetFocusedNode(NodeOf(quill));
    form.NotesPane->LoadContentFromText(u"Collects old cassette tapes.");
    form.NotesPane->SetIsModified(true);
    form.actSaveComments->Execute();
    form.RecordTabs->SetTabIndex(0);
    CloseForm();
  }
  // Closing and reopening makes the comments come from the stored data and not from anything the
  // first window still held. The contact's id stays valid across it.
  dm->CloseDatabase();
  Open();

  TContactsForm& form = NewForm();
  ShowTop();
  form.actFocusQuickSearch->Execute();
  ASSERT_TRUE(form.tbQuickSearch->Visible());
  // Runs the menu's own popup handler, which prepares the items, so that the next line can find
  // the one it clicks.
  form.cbQuickSearchField->OnPopup(form.cbQuickSearchField);
  ItemOf(form.cbQuickSearchField, u"Contact Comments")->Click();
  form.edQuickSearchTerm->SetText(u"cassette");
  form.tbiFindQuickSearch->Click();
  EXPECT_EQ(SelectedIds(), std::vector<Integer>{quill});
  EXPECT_EQ(dm->DatabaseState.CurrentContactID, quill);
  // The search has changed to the comments tab by itself; the test last left a window on the card.
  EXPECT_EQ(form.RecordTabIndex, 1);
  EXPECT_NE(form.NotesPane->rve->GetPlainText().find(u"cassette"), WideString::npos);
  // Going back to the card shows the contact that was found, although no row has been chosen by
  // hand in this window.
  form.RecordTabs->SetTabIndex(0);
  const WideString card = form.rveContact->GetPlainText();
  EXPECT_NE(card.find(u"Quill, Peter"), WideString::npos) << U8(card);
  EXPECT_NE(card.find(u"Navigator"), WideString::npos);
  EXPECT_NE(card.find(u"pq@example.org"), WideString::npos);
  ASSERT_TRUE(VclTest::GrabPng(&form, ShotFile("ContactsForm_found_by_comments.png")));
}

}  // namespace contactscardtest
