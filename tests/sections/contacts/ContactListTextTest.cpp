// The list text form of the Contacts list columns.
#include <gtest/gtest.h>

#include <random>

#include "sections/contacts/ContactListText.h"

namespace {

using Entries = std::vector<TContactListEntry>;

// Checks the conversion of contact entries to text and back, with one line per entry made of
// label, TAB and value. Reading takes CRLF, CR or LF as a line end, splits at the first TAB, trims
// both parts, treats a line without a TAB as a value alone and keeps a blank line as an empty
// entry. Writing ends each entry with CRLF.
TEST(ContactListText, Reading) {
  const struct {
    WideString Text;
    Entries Expected;
  } cases[] = {
      {u"Home\t555-1234\r\n\r\nWork 555-9", {{u"Home", u"555-1234"}, {u"", u""}, {u"", u"Work 555-9"}}},
      {u"", {}},
      {u"\r\n", {{u"", u""}}},
      {u"a\tb\rc\td\ne\tf\r\n", {{u"a", u"b"}, {u"c", u"d"}, {u"e", u"f"}}},
      {u"a\tb", {{u"a", u"b"}}},
      {u"  Label \x01\t\t value\t x \x1F\r\n", {{u"Label", u"value\t x"}}},
      {u"\tonly value", {{u"", u"only value"}}},
      {u"label only\t", {{u"label only", u""}}},
      {u"\n\n", {{u"", u""}, {u"", u""}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadContactListText(c.Text), c.Expected);
}

TEST(ContactListText, Writing) {
  EXPECT_EQ(WriteContactListText({}), u"");
  EXPECT_EQ(WriteContactListText({{u"Home", u"555-1234"}, {u"", u""}, {u"Work", u"x"}}),
            u"Home\t555-1234\r\n\t\r\nWork\tx\r\n");
}

// Writing and reading again gives the entries back, once they are trimmed
// and hold no TAB in the label and no line break.
TEST(ContactListText, WriteThenReadIsTheIdentityOnTrimmedEntries) {
  std::mt19937 random(1109);
  const std::u16string alphabet = u"ab Z9+-@.\tüЖ";
  // Only values may contain a TAB, because the first one in a line ends the label.
  auto text = [&](bool Tabs) {
    WideString s;
    const int n = static_cast<int>(random() % 12);
    for (int i = 0; i < n; ++i) {
      const char16_t c = alphabet[random() % alphabet.size()];
      if (c != u'\t' || Tabs) s += c;
    }
    while (!s.empty() && s.front() <= u' ') s.erase(0, 1);
    while (!s.empty() && s.back() <= u' ') s.pop_back();
    return s;
  };
  for (int round = 0; round < 500; ++round) {
    // Zero to five entries, so the empty list makes the round trip as well.
    Entries entries(random() % 6);
    for (TContactListEntry& e : entries) e = {text(false), text(true)};
    ASSERT_EQ(ReadContactListText(WriteContactListText(entries)), entries) << "round " << round;
  }
}

}  // namespace
