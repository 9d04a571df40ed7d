// The contact commands' window-free rules: the Dial, Mail and Launch URL
// items of a contact, the deletion's question and next current row, and the
// flag-marker menu's items.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/rtl/Strings.h"
#include "sections/contacts/ContactCommands.h"

namespace {

// Joins caption and hint as "caption=hint" in UTF-8, so a whole menu compares as one vector and a
// failure prints readable text. An empty list gives an empty vector.
std::vector<std::string> Captions(const std::vector<TContactLinkItem>& Items) {
  std::vector<std::string> out;
  for (const TContactLinkItem& i : Items) out.push_back(UTF8Encode(i.Caption) + "=" + UTF8Encode(i.Hint));
  return out;
}

TEST(ContactLinkMenus, ItemsFromEachListWithTheirMinimumLengths) {
  struct Case {
    const char16_t* Line;
    bool Dial, Mail, Url;
  };
  // Each line is passed as all three lists, so a row shows the three limits on the same text. The
  // TAB counts towards the length: Dial takes three characters, Mail four, URL five. "Home" and
  // "\t555-0100" are long enough for Dial and still give nothing, so length alone does not make an
  // item.
  const Case cases[] = {
      {u"H\t1", true, false, false},                // three characters with the TAB
      {u"Ab\t1", true, true, false},                 // four
      {u"Ab\tcd", true, true, true},                 // five
      {u"\t555-0100", false, false, false},          // no label
      {u"Home\t", false, false, false},              // no value
      {u"Home", false, false, false},                // no TAB: a label only
      {u"  Work  \t  x@example.org ", true, true, true},
  };
  for (const Case& c : cases) {
    const TContactLinkMenus m = TContactLinkMenus::FromLists(c.Line, c.Line, c.Line);
    EXPECT_EQ(m.Dial.size(), c.Dial ? 1u : 0u) << UTF8Encode(c.Line);
    EXPECT_EQ(m.Mail.size(), c.Mail ? 1u : 0u) << UTF8Encode(c.Line);
    EXPECT_EQ(m.Urls.size(), c.Url ? 1u : 0u) << UTF8Encode(c.Line);
  }
  // The trailing line breaks and the blank line between the two mail entries add no items, and the
  // items keep the order of the lines.
  const TContactLinkMenus m = TContactLinkMenus::FromLists(
      u"Home Voice Number\t555-0100\r\nMobile\t555-0199\r\n", u"Email 1\ta@example.org\r\n\r\nEmail 2\tb@example.org",
      u"URL 1\thttps://example.org\r\n");
  EXPECT_EQ(Captions(m.Dial), (std::vector<std::string>{"Home Voice Number=555-0100", "Mobile=555-0199"}));
  EXPECT_EQ(Captions(m.Mail), (std::vector<std::string>{"Email 1=a@example.org", "Email 2=b@example.org"}));
  EXPECT_EQ(Captions(m.Urls), (std::vector<std::string>{"URL 1=https://example.org"}));
  EXPECT_EQ(UTF8Encode(TContactLinkMenus::MailTarget(u"a@example.org")), "mailto:a@example.org");
  EXPECT_TRUE(TContactLinkMenus::FromLists(u"", u"", u"").Dial.empty());
}

TEST(ContactDeletePlan, QuestionsIdsAndTheNextCurrentRow) {
  EXPECT_EQ(UTF8Encode(TContactDeletePlan::QuestionFor(1)),
            "Are you sure you want to delete the selected contact? Once deleted, you will not be able to retrieve the "
            "data.");
  // The plural wording carries the number of rows, while the wording for one contact has no
  // number.
  EXPECT_EQ(UTF8Encode(TContactDeletePlan::QuestionFor(3)),
            "Are you sure you want to delete 3 selected contacts? Once deleted, you will not be able to retrieve the "
            "data.");
  struct Case {
    const char* Selection;  // one letter per row: x selected, . not
    std::vector<Integer> Ids;
    // -1 means that no row is left to become current.
    Integer Next;
  };
  // Row ids are 10, 20, 30, ... in list order.
  const Case cases[] = {
      {"x....", {10}, 20},
      {"..x..", {30}, 40},
      {".x.x.", {20, 40}, 30},   // the first unselected after the first selected
      {"..xxx", {30, 40, 50}, 20},  // all selected to the end: the last unselected
      {"x.xxx", {10, 30, 40, 50}, 20},
      {"xxxxx", {10, 20, 30, 40, 50}, -1},
      {".....", {}, -1},
  };
  for (const Case& c : cases) {
    std::vector<TContactDeleteRow> rows;
    for (size_t i = 0; c.Selection[i] != 0; ++i)
      rows.push_back({static_cast<Integer>(10 * (i + 1)), c.Selection[i] == 'x'});
    const TContactDeletePlan plan = TContactDeletePlan::Make(rows);
    EXPECT_EQ(plan.Ids, c.Ids) << c.Selection;
    EXPECT_EQ(plan.NextCurrentId, c.Next) << c.Selection;
  }
  // Rows without a stored id are neither deleted nor made current.
  const TContactDeletePlan plan = TContactDeletePlan::Make({{0, true}, {0, false}, {7, true}});
  // The unselected row has id 0, so it cannot become current although it stays in the list. That
  // leaves -1.
  EXPECT_EQ(plan.Ids, std::vector<Integer>{7});
  EXPECT_EQ(plan.NextCurrentId, -1);
  // The question counts both selected rows, with or without a stored id, while Ids holds one.
  EXPECT_NE(UTF8Encode(plan.Question).find(" 2 selected contacts"), std::string::npos);
}

// The plan against a plain walk of the same rule over random selections.
TEST(ContactDeletePlan, RandomSelectionsFollowTheRule) {
  // The fixed seed repeats the same selections on each run, so the round number in a failure is
  // enough to find the case again.
  std::mt19937 random(113);
  for (int round = 0; round < 500; ++round) {
    const size_t count = 1 + random() % 9;
    std::vector<TContactDeleteRow> rows;
    for (size_t i = 0; i < count; ++i) rows.push_back({static_cast<Integer>(i + 1), random() % 2 == 0});
    // Ids start at 1 here, so a negative value can stand for "nothing found yet" in both loops
    // below.
    Integer expected = -1;
    size_t first = count;
    for (size_t i = 0; i < count; ++i)
      if (rows[i].Selected) {
        first = i;
        break;
      }
    if (first < count) {
      // Forward from the first selected row. For ".x.x" first is 1 and row index 2 is taken, which
      // gives id 3.
      for (size_t i = first + 1; i < count && expected < 0; ++i)
        if (!rows[i].Selected) expected = rows[i].Id;
      // Backward from the end, when nothing unselected follows. For ".xx" this reaches index 0 and
      // gives id 1. The counter runs one above the index because an unsigned counter could not go
      // below 0 to end the loop.
      for (size_t i = count; expected < 0 && i > 0; --i)
        if (!rows[i - 1].Selected) expected = rows[i - 1].Id;
    }
    EXPECT_EQ(TContactDeletePlan::Make(rows).NextCurrentId, expected) << "round " << round;
  }
}

// Writes a separator as "-", the create item as "edit" with its image, and other items as
// "caption|tag|image" with a star on the default one.
std::vector<std::string> Describe(const std::vector<TContactFlagMenu::TItem>& Items) {
  std::vector<std::string> out;
  for (const auto& i : Items) {
    switch (i.Kind) {
      case TContactFlagMenu::fmkSeparator: out.push_back("-"); break;
      case TContactFlagMenu::fmkCreate: out.push_back("edit " + std::to_string(i.ImageIndex)); break;
      default:
        out.push_back(UTF8Encode(i.Caption) + "|" + std::to_string(i.Tag) + "|" + std::to_string(i.ImageIndex) +
                      (i.Default ? "*" : ""));
    }
  }
  return out;
}

TEST(ContactFlagMenu, ItemsWithAndWithoutTheRightToCreate) {
  // Marker 3 is passed as the current one, so it gets the star. The ampersand of "R&D" is doubled
  // because a single one marks the access key in a menu caption.
  const std::vector<TFlagMarkerEntry> markers = {{5, u"R&D", true}, {3, u"Follow up", false}};
  // Adding 100 to the id shows that the image is looked up by marker id, not by position: marker 5
  // is first in the list and gets 105.
  auto image = [](Integer Id) { return 100 + Id; };
  EXPECT_EQ(Describe(TContactFlagMenu::Items(markers, true, 3, image)),
            (std::vector<std::string>{"Flag Markers|0|-1", "-", "Clear Item's Flag Markers|0|-1", "edit 446", "-",
                                      "R&&D [On Home Page]|5|105", "Follow up|3|103*", "-", "Cancel|0|-1"}));
  // Without the right the edit item goes but the separators around it and the empty marker list
  // stay, so two stand side by side.
  EXPECT_EQ(Describe(TContactFlagMenu::Items({}, false, 1, image)),
            (std::vector<std::string>{"Flag Markers|0|-1", "-", "Clear Item's Flag Markers|0|-1", "-", "-",
                                      "Cancel|0|-1"}));
}

}  // namespace
