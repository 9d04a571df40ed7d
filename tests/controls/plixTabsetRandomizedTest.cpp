/*
 * Runs a long random sequence of adds, hides, shows, deletes, selection writes, moves, caption
 * changes, resizes and scrolls on one TplixTabset and repeats those that matter to the model on
 * plain vectors. Each step acts on the strip and on the model in the same branch of a switch, then
 * falls through to a common block of checks. That block compares order, captions, visibility,
 * selection and the event history, then brings the layout up to date and tests the geometry. The
 * strip's handlers share the consent flag with the model, so both see the same answer from
 * OnChange.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "controls/Scroller.h"
#include "controls/plixTabset.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "tests/controls/ThemeFixture.h"
#include "tests/support/EnvNumber.h"

namespace {

// The strip's items, shown order and selection against a model: a list of
// items (told apart by their Tag), the shown order of their ids, the
// selected position and the count of OnClick and OnChange calls. The rules
// of the model: adding appends a shown tab and selects the first; hiding
// takes the tab out, keeps the selected position (limited to the new count
// - 1) and clicks when the selected tab went; showing appends; a move keeps
// the selected tab selected; a written position past the ends means the
// last, asks OnChange (except -1) and clicks.
TEST(TabsetRandomized, ShownTabsAndSelectionAgreeWithTheModel) {
  const unsigned seed = EnvNumber("VX_TABSET_SEED", 20261219);
  const unsigned steps = EnvNumber("VX_TABSET_STEPS", 400);
  SCOPED_TRACE(testing::Message() << "VX_TABSET_SEED=" << seed);
  std::mt19937 rng(seed);
  // Takes the remainder directly because the standard fixes the output of mt19937 but not that of
  // its distributions, so a seed gives the same steps with any library. n must be above 0, hence
  // the checks for empty lists before the calls. An added or removed call changes the rest of the
  // run for a given seed.
  auto pick = [&](Integer n) { return static_cast<Integer>(rng() % static_cast<unsigned>(n)); };

  VclTest::Begin();
  {
    auto form = std::make_unique<TForm>(nullptr, 0);
    form->SetBounds(0, 0, 600, 100);
    // The form owns the strip, so the end of this block destroys both before VclTest::End runs.
    auto* tabs = new TplixTabset(form.get());
    tabs->SetParent(form.get());
    tabs->SetBounds(0, 0, 300, 21);

    struct Item {
      NativeInt Id;
      WideString Caption;
      bool Visible;
    };
    std::vector<Item> items;  // collection order
    // Holds ids, not collection indexes, because a delete shifts the indexes of the items behind
    // it.
    std::vector<NativeInt> shown;
    Integer selected = -1, clicks = 0, modelClicks = 0;
    // Collection indexes as OnChange receives them, not shown positions.
    std::vector<Integer> asked, modelAsked;
    bool consent = true;
    bool stored = false;  // the last written position was taken
    NativeInt nextId = 1;
    tabs->OnClick = [&](TObject*) { ++clicks; };
    tabs->OnChange = [&](TObject*, Integer NewTab, bool& Allow) {
      asked.push_back(NewTab);
      Allow = consent;
    };
    auto indexOfId = [&](NativeInt Id) {
      for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].Id == Id) return static_cast<Integer>(i);
      return -1;
    };
    // The selection rule of a written position.
    auto select = [&](Integer V) {
      // Compares the value as written, before it is limited. With three tabs and the last
      // selected, writing 5 passes this test, becomes 2, asks and clicks again, though the
      // selection stays where it was.
      if (V == selected) return;
      const Integer n = static_cast<Integer>(shown.size());
      // With no tab shown, a write of 0 becomes -1 here: nothing is asked, but a click still
      // counts.
      if (V < -1 || V >= n) V = n - 1;
      if (V >= 0) {
        modelAsked.push_back(indexOfId(shown[static_cast<std::size_t>(V)]));
        // The question is recorded before this return, so a refusal leaves an entry in modelAsked
        // but no click.
        if (!consent) return;
      }
      selected = V;
      stored = true;
      ++modelClicks;
    };
    // The item must be in the shown list, since erasing the end iterator is undefined.
    auto hide = [&](Item& It) {
      const auto at = std::find(shown.begin(), shown.end(), It.Id);
      const Integer p = static_cast<Integer>(at - shown.begin());
      shown.erase(at);
      It.Visible = false;
      const bool was = p == selected;
      // Compared with p first, then limited. With three tabs and position 1 selected, hiding
      // position 0 leaves 1, which is now another tab, without a click; hiding the only tab gives
      // -1.
      selected = std::min(selected, static_cast<Integer>(shown.size()) - 1);
      if (was) ++modelClicks;
    };
    auto caption = [&]() {
      WideString c;
      const Integer len = 1 + pick(9);
      for (Integer i = 0; i < len; ++i) c += static_cast<char16_t>(u'a' + pick(26));
      // The mark goes in before an existing letter, so it is never the last character.
      if (pick(4) == 0) c.insert(c.begin() + pick(static_cast<Integer>(c.size())), u'&');
      return c;
    };

    for (unsigned step = 0; step < steps; ++step) {
      consent = pick(4) != 0;
      const Integer n = static_cast<Integer>(shown.size());
      bool selectedByWrite = false;
      switch (pick(9)) {
        case 0: case 1: {  // add
          if (items.size() > 30) break;
          // Numbered from the shown tabs, not from all items: two shown and three hidden give
          // "TabSheet3".
          const WideString first = u"TabSheet" + AnsiToWide(IntToStr(n + 1));
          TTabCollectionItem* it = tabs->AdvTabs()->Add();
          EXPECT_EQ(it->Caption(), first);
          it->SetTag(nextId);
          items.push_back({nextId++, first, true});
          shown.push_back(items.back().Id);
          // Comes after the push so that position 0 exists. An add asks for the first tab even
          // when a later one is selected, and a refusal keeps the old selection.
          select(0);
          if (pick(2) == 0) {
            items.back().Caption = caption();
            it->SetCaption(items.back().Caption);
          }
          break;
        }
        case 2: {  // hide
          if (n == 0) break;
          const NativeInt id = shown[static_cast<std::size_t>(pick(n))];
          const Integer i = indexOfId(id);
          tabs->AdvTabs()->Items(i)->SetVisible(false);
          hide(items[static_cast<std::size_t>(i)]);
          break;
        }
        case 3: {  // show
          std::vector<Integer> hidden;
          for (std::size_t i = 0; i < items.size(); ++i)
            if (!items[i].Visible) hidden.push_back(static_cast<Integer>(i));
          if (hidden.empty()) break;
          const Integer i = hidden[static_cast<std::size_t>(pick(static_cast<Integer>(hidden.size())))];
          tabs->AdvTabs()->Items(i)->SetVisible(true);
          items[static_cast<std::size_t>(i)].Visible = true;
          shown.push_back(items[static_cast<std::size_t>(i)].Id);
          break;
        }
        case 4: {  // delete
          if (items.empty()) break;
          const Integer i = pick(static_cast<Integer>(items.size()));
          tabs->AdvTabs()->Delete(i);
          // Must precede the erase, because hide works on a reference into items.
          if (items[static_cast<std::size_t>(i)].Visible) hide(items[static_cast<std::size_t>(i)]);
          items.erase(items.begin() + i);
          break;
        }
        case 5: {  // write TabIndex
          // Runs from -3 to n + 2, so it covers none, valid positions and values beyond both ends.
          const Integer v = pick(n + 6) - 3;
          tabs->SetTabIndex(v);
          // Cleared first, since an earlier write or add may have left it true.
          stored = false;
          select(v);
          selectedByWrite = stored;
          break;
        }
        case 6: {  // move
          if (n == 0) break;
          const Integer from = pick(n);
          // Runs from -1 to n, so both ends include one position that must be rejected. The model
          // stays untouched then, and the checks below prove that the failed move changed nothing.
          const Integer to = pick(n + 2) - 1;
          TTabCollectionItem* it = tabs->AdvTabs()->Items(indexOfId(shown[static_cast<std::size_t>(from)]));
          if (to < 0 || to >= n) {
            EXPECT_THROW(tabs->MoveItem(it, to), Exception);
            break;
          }
          tabs->MoveItem(it, to);
          // Remembered by id before the order changes; 0 belongs to no item, as ids start at 1.
          const NativeInt sel = selected >= 0 ? shown[static_cast<std::size_t>(selected)] : 0;
          const NativeInt id = shown[static_cast<std::size_t>(from)];
          shown.erase(shown.begin() + from);
          // The target counts in the list without the moved tab: A B C D with 0 to 2 gives B C A
          // D.
          shown.insert(shown.begin() + to, id);
          if (selected >= 0)
            selected = static_cast<Integer>(std::find(shown.begin(), shown.end(), sel) - shown.begin());
          break;
        }
        case 7: {  // caption
          if (items.empty()) break;
          const Integer i = pick(static_cast<Integer>(items.size()));
          // Hidden items are included; their new caption is compared once they are shown again.
          items[static_cast<std::size_t>(i)].Caption = caption();
          tabs->AdvTabs()->Items(i)->SetCaption(items[static_cast<std::size_t>(i)].Caption);
          break;
        }
        default: {  // resize or scroll
          if (pick(2) == 0) {
            tabs->SetWidth(120 + pick(400));
          } else if (tabs->Scroller()->Visible()) {
            TScroller* s = tabs->Scroller();
            s->SetPosition(s->Position() + (pick(2) == 0 ? 1 : -1));
            // Compares with the position read back, so the check also holds if the scroller does
            // not take the step.
            EXPECT_EQ(tabs->FirstShown(), s->Position());
          }
          break;
        }
      }
      SCOPED_TRACE(testing::Message() << "step " << step);
      // The counts come first and end the test on a mismatch, so the lookups below use matching
      // ranges.
      ASSERT_EQ(tabs->ShownCount(), static_cast<Integer>(shown.size()));
      ASSERT_EQ(tabs->AdvTabs()->Count(), static_cast<Integer>(items.size()));
      for (std::size_t p = 0; p < shown.size(); ++p) {
        TTabCollectionItem* it = tabs->AdvTabs()->Items(tabs->ItemOfPosition(static_cast<Integer>(p)));
        ASSERT_EQ(it->Tag(), shown[p]) << "position " << p;
        ASSERT_EQ(it->ShownIndex(), static_cast<Integer>(p));
        ASSERT_EQ(tabs->TabListEntry(static_cast<Integer>(p)), items[static_cast<std::size_t>(indexOfId(shown[p]))].Caption);
      }
      for (const Item& it : items) ASSERT_EQ(tabs->AdvTabs()->Items(indexOfId(it.Id))->Visible(), it.Visible);
      ASSERT_EQ(tabs->TabIndex(), selected);
      ASSERT_EQ(clicks, modelClicks);
      // Compares the whole history, so the order of the questions counts as well as their number.
      ASSERT_EQ(asked, modelAsked);
      // Needed before the geometry is read: the loop runs no posted messages that could update it.
      tabs->UpdateLayout();
      ASSERT_GE(tabs->FirstShown(), 0);
      ASSERT_LE(tabs->FirstShown(), std::max(0, static_cast<Integer>(shown.size()) - 1));
      // A tab just selected is in view when a tab fits at all.
      if (selectedByWrite && selected >= 0 && tabs->VisibleTabs() > 0 &&
          tabs->MeasureTab(selected) + 9 + 14 <= tabs->Width() - 5 - 24) {
        // The condition adds the 14 pixels before the first slot and the 9 after the tab: at width
        // 300 the limit is 271, so a tab up to 248 wide must be in view.
        ASSERT_GE(selected, tabs->FirstShown());
        ASSERT_LT(selected, tabs->FirstShown() + tabs->VisibleTabs());
      }
      // The slots follow each other by width + 9 inside the strip.
      const auto& slots = tabs->Slots();
      for (std::size_t s = 0; s < slots.size(); ++s) {
        // Slots cover only the tabs in view, so slot s belongs to shown position FirstShown + s.
        ASSERT_EQ(slots[s].Width, tabs->MeasureTab(tabs->FirstShown() + static_cast<Integer>(s)));
        if (s > 0) {
          ASSERT_EQ(slots[s].Start, slots[s - 1].Start + slots[s - 1].Width + 9);
        }
        ASSERT_LE(slots[s].Start + slots[s].Width + 9, tabs->Width() - 5 - 24);
      }
    }
  }
  VclTest::End();
}

}  // namespace
