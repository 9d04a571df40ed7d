// The label lists and label files of the contact editor's lists, the label
// of a new entry, the mirrored primary entry and dropped lines.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/rtl/Strings.h"
#include "sections/contacts/ContactLabelLists.h"
#include "tests/support/TestFolder.h"

namespace {

// Checks how the label lists for telephone, mail, URL and custom entries are numbered, extended,
// saved and loaded, and how entry lists are edited. TContactLabelLists holds a list per kind:
// CommitLabel changes it together with the caller's copy, WriteLabelFile stores it in a folder,
// and ReadLabelFile in another object replaces that object's list. SyncPrimaryEntry and
// AppendDroppedLines work on a plain vector of entries instead, so both the changed vector and the
// returned value are checked. Bytes and Utf16 let the saved file be compared byte for byte.
std::string Bytes(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Puts the low byte of each code unit first and adds no byte order mark, so the caller prepends
// it; u"Y" becomes 59 00.
std::string Utf16(const std::u16string& Text) {
  std::string out;
  for (char16_t c : Text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

TEST(ContactLabelListsTest, NumberingCyclesThroughTheLabelsAndFallsBackToTheKindsWord) {
  // The built-in telephone list has six labels, and the cycle has one more step for the numbered
  // form: 6 is the last label, 7 gives "Telephone 7" and 8 starts again at "Business". Mail has
  // three labels, so 4 is numbered and 5 starts again.
  const auto& phones = TContactLabelLists::BuiltInLabels(clkTelephone);
  struct TCase {
    TContactListKind Kind;
    std::vector<WideString> Labels;
    Integer Count;
    WideString Expected;
  } cases[] = {
      {clkTelephone, phones, 1, u"Business"},
      {clkTelephone, phones, 2, u"Business Fax"},
      {clkTelephone, phones, 6, u"Business Mobile"},
      {clkTelephone, phones, 7, u"Telephone 7"},
      {clkTelephone, phones, 8, u"Business"},
      {clkTelephone, {}, 3, u"Telephone 3"},
      {clkMail, {}, 2, u"Email 2"},
      {clkURL, {}, 1, u"URL 1"},
      {clkCustom, {}, 4, u"Custom Field 4"},
      {clkMail, TContactLabelLists::BuiltInLabels(clkMail), 4, u"Email 4"},
      {clkMail, TContactLabelLists::BuiltInLabels(clkMail), 5, u"Business"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TContactLabelLists::NumberedLabel(c.Kind, c.Labels, c.Count), c.Expected) << c.Count;
}

TEST(ContactLabelListsTest, ANewLabelIsWrittenAsUtf16WithMarkAndLineBreaks) {
  TTestFolder folder("labels");
  TContactLabelLists lists;
  std::vector<WideString> items = lists.Labels(clkTelephone);
  // "home" beside "Home" adds nothing.
  EXPECT_FALSE(lists.CommitLabel(clkTelephone, items, u"home"));
  EXPECT_FALSE(lists.CommitLabel(clkTelephone, items, u""));
  EXPECT_EQ(items, TContactLabelLists::BuiltInLabels(clkTelephone));
  ASSERT_TRUE(lists.CommitLabel(clkTelephone, items, u"Yacht"));
  // A new label goes to the front, and the call changes both the passed vector and the object's
  // own list, which the next check compares.
  EXPECT_EQ(items.front(), u"Yacht");
  EXPECT_EQ(lists.Labels(clkTelephone), items);
  lists.WriteLabelFile(clkTelephone, folder.Path());

  const std::string bytes = Bytes(folder / "Contacts Telephone Labels.txt");
  std::u16string expected;
  for (const WideString& label : items) expected += label + u"\r\n";
  EXPECT_EQ(bytes, "\xFF\xFE" + Utf16(expected));

  // Read back by another editor, the file replaces the built-in list.
  TContactLabelLists other;
  ASSERT_TRUE(other.ReadLabelFile(clkTelephone, folder.Path()));
  EXPECT_EQ(other.Labels(clkTelephone), items);
  EXPECT_EQ(other.Labels(clkMail), TContactLabelLists::BuiltInLabels(clkMail)) << "other kinds keep theirs";
  EXPECT_FALSE(other.ReadLabelFile(clkMail, folder.Path())) << "no file, no change";
}

TEST(ContactLabelListsTest, AnEmptyFileEmptiesTheListSoEntriesAreNumbered) {
  TTestFolder folder("labels");
  { std::ofstream(folder / "Contacts URL Address Labels.txt", std::ios::binary); }
  TContactLabelLists lists;
  // A file of zero bytes counts as read, unlike a missing one, so the built-in URL labels are gone
  // afterwards.
  ASSERT_TRUE(lists.ReadLabelFile(clkURL, folder.Path()));
  EXPECT_TRUE(lists.Labels(clkURL).empty());
  EXPECT_EQ(TContactLabelLists::NumberedLabel(clkURL, lists.Labels(clkURL), 3), u"URL 3");
}

TEST(ContactLabelListsTest, ThePrimaryFieldTakesOverEqualEntriesOrAppendsOne) {
  std::vector<TContactListEntry> entries;
  // The first keystroke into an empty field appends, the next ones follow.
  EXPECT_TRUE(SyncPrimaryEntry(entries, u"", u"5", u"Telephone "));
  // The result tells whether an entry was appended; changing an existing value returns false.
  EXPECT_FALSE(SyncPrimaryEntry(entries, u"5", u"55", u"Telephone "));
  EXPECT_EQ(entries, (std::vector<TContactListEntry>{{u"Telephone 1", u"55"}}));

  // An entry with an empty value is taken over by an empty field's first keystroke.
  entries = {{u"Home", u"1"}, {u"Work", u""}};
  EXPECT_FALSE(SyncPrimaryEntry(entries, u"", u"a", u"Mail "));
  EXPECT_EQ(entries[1], (TContactListEntry{u"Work", u"a"}));

  // Every equal entry moves; a new one counts the entries after appending.
  entries = {{u"A", u"x"}, {u"B", u"x"}, {u"C", u"y"}};
  EXPECT_FALSE(SyncPrimaryEntry(entries, u"x", u"z", u"URL "));
  EXPECT_EQ(entries[0].Value, u"z");
  EXPECT_EQ(entries[1].Value, u"z");
  EXPECT_TRUE(SyncPrimaryEntry(entries, u"q", u"w", u"URL "));
  // No entry holds "q", so a fourth one is appended and numbered 4.
  EXPECT_EQ(entries.back(), (TContactListEntry{u"URL 4", u"w"}));
}

TEST(ContactLabelListsTest, DroppedLinesBecomeNumberedItemsExceptEmptyAndLongOnes) {
  std::vector<TContactListEntry> entries = {{u"Business", u"a"}, {u"Blog", u"b"}};
  const WideString longLine(300, u'x');
  // Of the four lines, the 300-character one and the blank one are skipped. The others are trimmed
  // and numbered by the list size after appending, so with two entries present they become items 3
  // and 4, and skipped lines use up no number.
  EXPECT_EQ(AppendDroppedLines(entries, u"  first\r\n" + longLine + u"\r\n\r\nsecond  "), 2);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[2], (TContactListEntry{u"Item 3", u"first"}));
  EXPECT_EQ(entries[3], (TContactListEntry{u"Item 4", u"second"}));
  EXPECT_EQ(AppendDroppedLines(entries, WideString(254, u'y')), 1) << "254 characters still fit";
  EXPECT_EQ(AppendDroppedLines(entries, WideString(255, u'y')), 0);
}

TEST(ContactLabelListsTest, TabCaptionsCarryTheCountOnlyWhileTheListHasEntries) {
  EXPECT_EQ(ListTabCaption(u"&Telephone Numbers", 3), u"&Telephone Numbers (3)");
  EXPECT_EQ(ListTabCaption(u"&URLs", 0), u"&URLs");
}

}  // namespace
