// What the section windows build alike: the record tab position items and
// the quick-search history menu, as the contacts, messages, finance and
// record windows fill them.
#include <gtest/gtest.h>

#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/toolbar/TB2Item.h"
#include "shell/QuickSearchMenus.h"
#include "shell/SectionFormParts.h"

namespace {

// What the tests compare of one menu item, copied out as plain values. A separator gets a flag of
// its own, so a caption that happens to be "-" could not pass for one.
struct TShownItem {
  bool Separator;
  AnsiString Name;
  WideString Caption;
};

// Walks the menu in item order and finds separators by their class, so the result can be compared
// index by index with a table of expected captions.
std::vector<TShownItem> Shown(const TTBCustomItem& Menu) {
  std::vector<TShownItem> items;
  for (Integer i = 0; i < Menu.Count(); ++i) {
    TTBCustomItem* item = Menu.Items(i);
    items.push_back({dynamic_cast<TSpTBXSeparatorItem*>(item) != nullptr, item->Name(), item->Caption()});
  }
  return items;
}

TEST(SectionFormParts, RecordTabsPositionItemsAreTaggedAndOnlyTopAndBottomShown) {
  TComponent owner(nullptr);
  TSpTBXSubmenuItem* position = AddNamedSubmenu(&owner, new TSpTBXSubmenuItem(&owner), "smPosition", u"Position");
  EXPECT_EQ(position->Name(), "smPosition");
  std::vector<Integer> picked;
  AddRecordTabsPositionItems(&owner, position, [&](Integer Tag) { picked.push_back(Tag); });
  struct {
    const char16_t* Caption;
    bool Visible;
  } const expected[] = {{u"Top", true}, {u"Bottom", true}, {u"Left", false}, {u"Right", false}};
  ASSERT_EQ(position->Count(), 4);
  // One number serves as position, expected tag and table index: item 2 has to be "Left" with tag
  // 2 and hidden. Hidden items are clicked as well, so their callbacks are covered too.
  for (Integer tag = 0; tag < 4; ++tag) {
    TTBCustomItem* item = position->Items(tag);
    EXPECT_EQ(item->Caption(), expected[tag].Caption);
    EXPECT_EQ(item->Tag(), tag);
    EXPECT_EQ(item->Visible(), expected[tag].Visible);
    item->Click();
  }
  // The tags arrive in click order, so this also shows that each click called back once and with
  // its own item's tag.
  EXPECT_EQ(picked, (std::vector<Integer>{0, 1, 2, 3}));
}

TEST(SectionFormParts, QuickSearchHistoryMenuListsEscapedEntriesThenItsCommands) {
  struct {
    std::vector<WideString> History;
    bool ListEntries;
    std::vector<WideString> Captions;  // u"-" for a separator
  } const cases[] = {
      {{u"R&D", u"plain"}, true,
       {u"R&&D", u"plain", u"-", u"Paste and Search", u"Clear Search History", u"-", u"Cancel"}},
      {{}, true, {u"Paste and Search", u"Clear Search History", u"-", u"Cancel"}},
      // The vault keeps its history without listing it.
      {{u"secret"}, false, {u"Paste and Search", u"Clear Search History", u"-", u"Cancel"}},
  };
  TComponent owner(nullptr);
  auto* menu = new TSpTBXSubmenuItem(&owner);
  // Filling has to replace what the menu holds. If it only appended, the first case would count 8
  // items instead of 7. The later cases start from the items of the case before them.
  menu->Add(new TSpTBXItem(&owner));  // what the last opening left
  for (const auto& c : cases) {
    std::vector<WideString> entries;
    Integer pastes = 0, clears = 0;
    FillQuickSearchHistoryMenu(
        &owner, menu, c.History, c.ListEntries, [&](const WideString& Text) { entries.push_back(Text); },
        [&] { ++pastes; }, [&] { ++clears; });
    const std::vector<TShownItem> shown = Shown(*menu);
    ASSERT_EQ(shown.size(), c.Captions.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (c.Captions[i] == u"-")
        EXPECT_TRUE(shown[i].Separator) << i;
      else
        EXPECT_EQ(shown[i].Caption, c.Captions[i]) << i;
    }
    // Listed entries are followed by a separator, which shifts the commands. With two entries
    // "Paste and Search" is at 2 + 1 = 3; with none listed there is no separator and it is at 0.
    const std::size_t listed = c.ListEntries ? c.History.size() : 0;
    EXPECT_EQ(shown[listed + (listed > 0 ? 1 : 0)].Name, "tbiQSPasteAndSearch");
    // Clicks the separators and Cancel too, so the counts below would show a callback tied to the
    // wrong item.
    for (Integer i = 0; i < menu->Count(); ++i) menu->Items(i)->Click();
    // Each entry passes its own text, not the escaped caption; Cancel does
    // nothing.
    EXPECT_EQ(entries, c.ListEntries ? c.History : std::vector<WideString>{});
    EXPECT_EQ(pastes, 1);
    EXPECT_EQ(clears, 1);
  }
}

}  // namespace
