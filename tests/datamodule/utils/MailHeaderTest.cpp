/*
 * Checks the reading of mail headers and of names. The header tests pick Subject and From out of a
 * list of lines, then decode encoded words, alone and inside a header, into wide text. The name
 * tests split a sender into name and address, and a full name into the parts of a TplixPersonName
 * by lists of titles and suffixes. Expected values are fixed strings, except where a test builds a
 * header word by word to reach the limit on passes.
 */
#include <gtest/gtest.h>

#include <memory>

#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Strings.h"

namespace {

// The caller owns the list. In a call such as GetSubjectHeader(*Lines({...})) the temporary
// pointer lives until the whole expression ends, so the reference stays valid for the call.
std::unique_ptr<TStringList> Lines(std::initializer_list<const char*> lines) {
  auto list = std::make_unique<TStringList>();
  for (const char* line : lines) list->Add(line);
  return list;
}

TEST(MailHeaders, SubjectJoinsItsFoldedLinesAndFromTakesTheFirstSender) {
  const auto headers = Lines({
      "Received: from mx.example.org",
      "Subject: Quarterly report",
      "  and the budget",
      "From: Ann Smith <ann@example.org>",
      "To: bob@example.org",
      "From: second@example.org",
  });
  // The blanks that start the folded line are kept and nothing is added, hence two blanks after
  // "report".
  EXPECT_EQ(GetSubjectHeader(*headers), "Quarterly report  and the budget");
  EXPECT_EQ(GetFromHeader(*headers), "Ann Smith <ann@example.org>");

  // A later Subject line starts over; a line with ": " ends the collection.
  EXPECT_EQ(GetSubjectHeader(*Lines({"Subject: first", "Subject: second", "x", "Date: now", "y"})),
            "secondx");
  EXPECT_EQ(GetSubjectHeader(*Lines({"To: a", "Date: b"})), "");
  EXPECT_EQ(GetFromHeader(*Lines({"To: a", "Sender:x"})), "");
}

// 32 marks a character that is no hex digit; it cannot be mistaken for a value, since those end at
// 15.
TEST(MailHeaders, HexDigitValues) {
  const struct {
    char c;
    Byte value;
  } cases[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {'a', 10}, {'f', 15},
               {'G', 32}, {'g', 32}, {' ', 32}, {'=', 32}, {'\xC3', 32}};
  for (const auto& c : cases) EXPECT_EQ(HexDigitValue(c.c), c.value) << c.c;
}

TEST(MailHeaders, Utf8WordsKeepTheProgramsOwnReading) {
  // As an example, the Base64 text "w6k=" holds the bytes C3 A9, which are U+00E9 in UTF-8.
  const struct {
    const char* header;
    const char16_t* text;
  } cases[] = {
      // A reply prefix and a trailing plain word stay as they are.
      {"Re: =?UTF-8?B?w6l0w6k=?= report", u"Re: \u00E9t\u00E9 report"},
      // Missing pads are supplied: with and without them the same text.
      {"=?utf-8?B?w6k=?=", u"\u00E9"},
      {"=?utf-8?B?w6k?=", u"\u00E9"},
      {"=?UTF8?B?YQ==?=", u"a"},
      {"=?UTF8?B?YQ?=", u"a"},
      {"=?utf8?B?YWJj?=", u"abc"},
      // What follows the pads is kept as it stands.
      {"=?UTF-8?B?YQ==Yg==?=", u"aYg=="},
      // Q: "_" is a blank, "=XX" a byte of UTF-8.
      {"=?UTF-8?Q?caf=C3=A9_cr=C3=A8me?=", u"caf\u00E9 cr\u00E8me"},
      {"=?utf-8?Q?a_b?=", u"a b"},
      // A Q text that starts with an encoded byte decodes whole.
      {"=?UTF-8?Q?=C3=A9t=C3=A9?=", u"\u00E9t\u00E9"},
      // Other letter cases of the UTF-8 names, and lower-case encodings.
      {"=?Utf-8?B?w6l0w6k=?=", u"\u00E9t\u00E9"},
      {"=?utf-8?b?w6l0w6k=?=", u"\u00E9t\u00E9"},
      {"=?utf-8?q?=C3=A9?=", u"\u00E9"},
      {"=?utf8?b?w6k=?=", u"\u00E9"},
      // No encoded word, or none that can be read: the text as it is.
      {"Plain subject", u"Plain subject"},
      {"caf\xC3\xA9", u"caf\u00E9"},
      // Raw bytes that are no UTF-8 are read as windows-1252.
      {"caf\xE9 \x80 =?utf-8?Q?=C3=A9?=", u"caf\u00E9 \u20AC \u00E9"},
      {"=?utf-8?X?abc?=", u"=?utf-8?X?abc?="},
      {"a ?= b =? c", u"a ?= b =? c"},
      {"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeMailHeader(c.header), c.text) << c.header;
}

// Made with Python's email.header (Header(text, charset).encode() with the
// B and the Q encoding); Python names Big5 "big5_tw", mailers "Big5".
TEST(MailHeaders, WordsInOtherCharsetsDecodeStraightToWideText) {
  const struct {
    const char* word;
    const char16_t* text;
  } cases[] = {
      {"=?iso-8859-1?b?Q2Fm6SBjcuhtZSDgIGxhIGZyYW7nYWlzZQ==?=", u"Caf\u00E9 cr\u00E8me \u00E0 la fran\u00E7aise"},
      {"=?iso-8859-1?q?Caf=E9_cr=E8me_=E0_la_fran=E7aise?=", u"Caf\u00E9 cr\u00E8me \u00E0 la fran\u00E7aise"},
      {"=?ISO-8859-1?Q?Caf=E9_cr=E8me_=E0_la_fran=E7aise?=", u"Caf\u00E9 cr\u00E8me \u00E0 la fran\u00E7aise"},
      {"=?iso-8859-2?b?WmG/87PmIGfqtmyxIGphvPE=?=", u"Za\u017C\u00F3\u0142\u0107 g\u0119\u015Bl\u0105 ja\u017A\u0144"},
      {"=?iso-8859-2?q?Za=BF=F3=B3=E6_g=EA=B6l=B1_ja=BC=F1?=", u"Za\u017C\u00F3\u0142\u0107 g\u0119\u015Bl\u0105 ja\u017A\u0144"},
      {"=?windows-1251?b?z/Do4uXyLCDs6PA=?=", u"\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440"},
      {"=?windows-1251?q?=CF=F0=E8=E2=E5=F2=2C_=EC=E8=F0?=", u"\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440"},
      {"=?koi8-r?b?89/F29gg1sUgxd2jINzUycggwtXMz8s=?=", u"\u0421\u044A\u0435\u0448\u044C \u0436\u0435 \u0435\u0449\u0451 \u044D\u0442\u0438\u0445 \u0431\u0443\u043B\u043E\u043A"},
      {"=?koi8-r?q?=F3=DF=C5=DB=D8_=D6=C5_=C5=DD=A3_=DC=D4=C9=C8_=C2=D5=CC=CF=CB?=", u"\u0421\u044A\u0435\u0448\u044C \u0436\u0435 \u0435\u0449\u0451 \u044D\u0442\u0438\u0445 \u0431\u0443\u043B\u043E\u043A"},
      {"=?iso-2022-jp?b?GyRCJDMkcyRLJEEkT0AkMyYbKEI=?=", u"\u3053\u3093\u306B\u3061\u306F\u4E16\u754C"},
      {"=?iso-2022-jp?q?=1B=24B=243=24s=24K=24A=24O=40=243=26=1B=28B?=", u"\u3053\u3093\u306B\u3061\u306F\u4E16\u754C"},
      {"=?Big5?b?pKSk5bT6uNW2bKXz?=", u"\u4E2D\u6587\u6E2C\u8A66\u90F5\u4EF6"},
      {"=?Big5?q?=A4=A4=A4=E5=B4=FA=B8=D5=B6l=A5=F3?=", u"\u4E2D\u6587\u6E2C\u8A66\u90F5\u4EF6"},
      // A language after the charset is no part of its name.
      {"=?ISO-8859-2*pl?Q?=B1?=", u"\u0105"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeEncodedWord(c.word), c.text) << c.word;
    // Plain text on both sides shows that only the word itself is replaced.
    EXPECT_EQ(DecodeMailHeader(AnsiString("Fwd: ") + c.word + " (2)"),
              WideString(u"Fwd: ") + c.text + u" (2)")
        << c.word;
  }
}

TEST(MailHeaders, EachPassReplacesEveryCopyOfOneWordAndElevenPassesAreTheMost) {
  // Word i is "=?UTF-8?B?<base64 of the letter>?=", letters a, b, c ...
  const char* b64[] = {"YQ", "Yg", "Yw", "ZA", "ZQ", "Zg", "Zw", "aA", "aQ", "ag", "aw", "bA"};
  // The pads are left out, so "YQ" alone stands for "a".
  const auto word = [&](int i) { return AnsiString("=?UTF-8?B?") + b64[i] + "?="; };

  // The first word three times and ten more: eleven distinct words, all decoded.
  AnsiString header = word(0) + " " + word(0);
  WideString expected = u"a a";
  // Adds the letters b to k, ten words that each need a pass of their own.
  for (int i = 1; i < 11; ++i) {
    header += " " + word(i);
    expected += u' ';
    expected += static_cast<char16_t>(u'a' + i);
  }
  // One more copy of the first word costs no pass, because the pass for that word replaces its
  // copies together.
  header += " " + word(0);
  expected += u" a";
  EXPECT_EQ(DecodeMailHeader(header), expected);

  // A twelfth distinct word is left as it stands.
  EXPECT_EQ(DecodeMailHeader(header + " " + word(11)), expected + u" " + UTF8Decode(word(11)));
}

TEST(NameSplitting, NameAndAddress) {
  // The closing character decides the form: a text ending in ">" needs a "<" and one ending in ")"
  // needs a "(", or both results are empty. A text with neither is all address. One quote mark on
  // its own is not a pair and stays.
  const struct {
    const char16_t* text;
    const char16_t* name;
    const char16_t* address;
  } cases[] = {
      {u"Smith, Ann <ann@example.org>", u"Smith, Ann", u"ann@example.org"},
      {u"\"Ann Smith\" <ann@example.org>", u"Ann Smith", u"ann@example.org"},
      {u"'\"Ann\"' < ann@example.org >", u"Ann", u"ann@example.org"},
      {u"<ann@example.org>", u"", u"ann@example.org"},
      {u"ann@example.org>", u"", u""},
      {u"ann@example.org (Ann Smith)", u"Ann Smith", u"ann@example.org"},
      {u"ann@example.org)", u"", u""},
      {u"ann@example.org", u"", u"ann@example.org"},
      {u"\"", u"", u"\""},
      {u"\" <a@b>", u"\"", u"a@b"},
      {u"", u"", u""},
  };
  for (const auto& c : cases) {
    // Both start as "old", so an expected empty string proves that the function clears its output.
    WideString name = u"old", address = u"old";
    SplitNameAndAddress(c.text, name, address);
    EXPECT_EQ(name, c.name) << UTF8Encode(c.text);
    EXPECT_EQ(address, c.address) << UTF8Encode(c.text);
  }
}

// Holds the lists and the starting record that the tests of SplitPersonName share.
class PersonNameTest : public ::testing::Test {
protected:
  // Some entries have a dot and some do not, because a match ignores letter case and the first dot
  // on either side, and returns the entry as listed: "Dr" gives "Dr.".
  const std::vector<WideString> titles{u"Mr", u"Mrs.", u"Dr.", u"Prof."};
  const std::vector<WideString> suffixes{u"I", u"Jr", u"PhD.", u"Esq."};

  TplixPersonName Split(const WideString& fullName) {
    // The fields start with markers, so a part that was cleared can be told from one that was left
    // alone. CompanyName and NickName are not taken from the full name and must keep theirs.
    TplixPersonName n{u"p", u"f", u"m", u"l", u"s", u"Company", u"Nick"};
    SplitPersonName(fullName, &titles, &suffixes, n);
    return n;
  }
};

TEST_F(PersonNameTest, FiveWordsGiveEveryPartWithTitleAndSuffixAsListed) {
  const TplixPersonName n = Split(u"mr. John Ronald Tolkien jr.");
  EXPECT_EQ(n.Prefix, u"Mr");
  EXPECT_EQ(n.FirstName, u"John");
  EXPECT_EQ(n.MiddleName, u"Ronald");
  EXPECT_EQ(n.LastName, u"Tolkien");
  EXPECT_EQ(n.Suffix, u"Jr");
  EXPECT_EQ(n.CompanyName, u"Company");
  EXPECT_EQ(n.NickName, u"Nick");
}

TEST_F(PersonNameTest, PartsFromFewerOrMoreWords) {
  // Once title and suffix are taken off, the first word is the first name, the second the middle
  // name if more follow, and the last the last name. "Ann Mary Jane Lee" therefore loses "Jane",
  // and "Dr. Who I" has a first name only. "Ann  Lee" splits into three words with an empty one in
  // the middle.
  const struct {
    const char16_t* full;
    TplixPersonName parts;  // company and nick name stay
  } cases[] = {
      {u"  Ann  ", {u"", u"Ann", u"", u"", u"", u"Company", u"Nick"}},
      {u"Dr Ann Lee PhD", {u"Dr.", u"Ann", u"", u"Lee", u"PhD.", u"Company", u"Nick"}},
      {u"Ann Mary Jane Lee", {u"", u"Ann", u"Mary", u"Lee", u"", u"Company", u"Nick"}},
      {u"Ann  Lee", {u"", u"Ann", u"", u"Lee", u"", u"Company", u"Nick"}},
      {u"Ann\r\nLee", {u"", u"Ann", u"", u"Lee", u"", u"Company", u"Nick"}},
      {u"Prof.", {u"Prof.", u"", u"", u"", u"", u"Company", u"Nick"}},
      {u"Dr. Who I", {u"Dr.", u"Who", u"", u"", u"I", u"Company", u"Nick"}},
      // Only the first "." is dropped before comparing: "Ph.D." is no "PhD.".
      {u"Ann Lee Ph.D.", {u"", u"Ann", u"Lee", u"Ph.D.", u"", u"Company", u"Nick"}},
  };
  for (const auto& c : cases) {
    const TplixPersonName n = Split(c.full);
    const TplixPersonName& e = c.parts;
    EXPECT_EQ(n.Prefix, e.Prefix) << UTF8Encode(c.full);
    EXPECT_EQ(n.FirstName, e.FirstName) << UTF8Encode(c.full);
    EXPECT_EQ(n.MiddleName, e.MiddleName) << UTF8Encode(c.full);
    EXPECT_EQ(n.LastName, e.LastName) << UTF8Encode(c.full);
    EXPECT_EQ(n.Suffix, e.Suffix) << UTF8Encode(c.full);
    EXPECT_EQ(n.CompanyName, e.CompanyName);
    EXPECT_EQ(n.NickName, e.NickName);
  }
}

TEST_F(PersonNameTest, EmptyNameOrMissingListLeavesTheRecord) {
  // A blank name leaves the record untouched, so the markers from Split are still there.
  for (const char16_t* full : {u"", u"   "}) {
    const TplixPersonName n = Split(full);
    EXPECT_EQ(n.Prefix, u"p");
    EXPECT_EQ(n.FirstName, u"f");
    EXPECT_EQ(n.LastName, u"l");
  }
  // Without either list nothing is split, even though the name itself could be.
  TplixPersonName n{u"p", u"f", u"m", u"l", u"s", u"", u""};
  SplitPersonName(u"Ann Lee", nullptr, &suffixes, n);
  SplitPersonName(u"Ann Lee", &titles, nullptr, n);
  EXPECT_EQ(n.FirstName, u"f");
  EXPECT_EQ(n.LastName, u"l");
}

TEST(NameSplitting, TextToLinesAndRemoveFirstDot) {
  EXPECT_EQ(TextToLines(u""), nullptr);
  EXPECT_EQ(TextToLines(u" \t "), nullptr);
  // The ends are trimmed, then each single blank or line break cuts, so two blanks between "a" and
  // "b" leave an empty entry.
  const auto lines = TextToLines(u"  a  b\nc ");
  // Stops here on null, as the next line dereferences the result.
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(*lines, (std::vector<WideString>{u"a", u"", u"b", u"c"}));

  EXPECT_EQ(RemoveFirstDot(u"Ph.D."), u"PhD.");
  EXPECT_EQ(RemoveFirstDot(u"none"), u"none");
  EXPECT_EQ(RemoveFirstDot(u""), u"");
}

}  // namespace
