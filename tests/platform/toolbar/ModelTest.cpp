/*
 * Applies random operations to a recently used list and to a toolbar's items, repeats each one on
 * a plain vector, and compares the two after every step. Seed and step count are read through
 * EnvNumber, and the failure messages give the seed and step, so a failing run can be repeated.
 * The operations and their arguments come from one generator per test, so adding or reordering a
 * draw changes the whole run for a given seed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "ToolbarFixture.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/toolbar/TBXToolbars.h"
#include "tests/support/EnvNumber.h"

namespace {

unsigned Seed(const char* Var, unsigned Default) { return EnvNumber(Var, Default); }
int Steps(const char* Var, int Default) { return static_cast<int>(EnvNumber(Var, static_cast<unsigned>(Default))); }

// The recently used list against a plain model: newest first, no two
// entries equal without case, at most MaxItems.
TEST(RecentList, RandomUseMatchesTheModel) {
  const unsigned seed = Seed("VX_MRU_SEED", 4242u);
  const int steps = Steps("VX_MRU_STEPS", 3000);
  std::mt19937 rng(seed);
  TTBMRUList list(nullptr);
  std::vector<WideString> model;
  // The list is not told this limit, so the steps before the first SetMaxItems also check that its
  // default is 4.
  Integer max = 4;
  // Some names differ only in case and one is empty, so replacing an equal entry and ignoring an
  // empty name both come up often.
  const char16_t* names[] = {u"a", u"A", u"b", u"c.vxm", u"C.VXM", u"d", u"e", u"", u"f"};
  for (int step = 0; step < steps; ++step) {
    const int op = static_cast<int>(rng() % 10);
    const WideString name = names[rng() % std::size(names)];
    auto same = [&](const WideString& s) { return WideCompareText(s, name) == 0; };
    if (op < 6) {
      list.Add(name);
      if (!name.empty()) {
        // The newer spelling wins: adding "A" to {b, a} gives {A, b}.
        model.erase(std::remove_if(model.begin(), model.end(), same), model.end());
        model.insert(model.begin(), name);
        if (static_cast<Integer>(model.size()) > max) model.resize(static_cast<std::size_t>(max));
      }
    } else if (op < 8) {
      list.Remove(name);
      // One match is enough, because adding a name first removes its equals.
      auto it = std::find_if(model.begin(), model.end(), same);
      if (it != model.end()) model.erase(it);
    } else if (op < 9) {
      max = static_cast<Integer>(rng() % 6);
      list.SetMaxItems(max);
      // A limit of 0 counts as 1, so the list keeps its newest entry. A lower limit cuts the
      // oldest entries at once.
      max = std::max<Integer>(max, 1);
      if (static_cast<Integer>(model.size()) > max) model.resize(static_cast<std::size_t>(max));
    } else {
      list.Clear();
      model.clear();
    }
    ASSERT_EQ(list.Items(), model) << "seed " << seed << " (VX_MRU_SEED) step " << step;
  }
}

// Random edits of a toolbar's items against a list of what it should show:
// every visible item, in order, laid out left to right without overlap.
class ItemTreeModel : public ToolbarTest {};

TEST_F(ItemTreeModel, RandomEditsKeepTheLayoutInStep) {
  const unsigned seed = Seed("VX_ITEMS_SEED", 99u);
  const int steps = Steps("VX_ITEMS_STEPS", 300);
  std::mt19937 rng(seed);
  auto* dock = new TSpTBXDock(Form.get());
  dock->SetParent(Form.get());
  auto* bar = new TSpTBXToolbar(Form.get());
  bar->SetParent(dock);
  ShowForm();
  std::vector<TTBCustomItem*> model;
  for (int step = 0; step < steps; ++step) {
    const int op = static_cast<int>(rng() % 8);
    // An empty model forces an insert, because the other branches take a remainder by
    // model.size().
    if (op < 3 || model.empty()) {
      TTBCustomItem* item = nullptr;
      switch (rng() % 4) {
        case 0: item = new TSpTBXSeparatorItem(nullptr); break;
        case 1: item = new TSpTBXSubmenuItem(nullptr); break;
        default: item = new TSpTBXItem(nullptr); break;
      }
      item->SetCaption(u"Item" + AnsiToWide(std::to_string(step)));
      const Integer at = static_cast<Integer>(rng() % (model.size() + 1));
      bar->Items()->Insert(at, item);
      model.insert(model.begin() + at, item);
    } else if (op < 5) {
      const std::size_t at = rng() % model.size();
      TTBCustomItem* item = model[at];
      model.erase(model.begin() + static_cast<long>(at));
      // Both ways out are tried: deleting an item that is still in the toolbar must take it out of
      // there, while Remove leaves the item to the caller, who deletes it.
      if (rng() % 2 == 0) {
        delete item;
      } else {
        bar->Items()->Remove(item);
        delete item;
      }
    } else if (op < 7) {
      TTBCustomItem* item = model[rng() % model.size()];
      // A hidden item keeps its place in the model and in Items(), and only loses its viewer.
      item->SetVisible(!item->Visible());
    } else {
      TTBCustomItem* item = model[rng() % model.size()];
      item->SetCaption(item->Caption() + u"x");
      const TPoint p = Centre(bar->ItemRect(item));
      // The mouse is left over an item that a later step may hide or delete.
      VclTest::MouseMove(bar, p.X, p.Y);
    }
    std::vector<TTBCustomItem*> visible;
    for (TTBCustomItem* i : model)
      if (i->Visible()) visible.push_back(i);
    const auto& viewers = bar->View().Viewers();
    ASSERT_EQ(viewers.size(), visible.size()) << "seed " << seed << " (VX_ITEMS_SEED) step " << step;
    // Starting below zero lets the first item begin at 0. After that each left edge must be at or
    // beyond the right edge before it.
    Integer x = -1;
    for (std::size_t i = 0; i < viewers.size(); ++i) {
      ASSERT_EQ(viewers[i].Item, visible[i]) << "seed " << seed << " step " << step;
      EXPECT_GE(viewers[i].BoundsRect.Left, x);
      x = viewers[i].BoundsRect.Right;
    }
    ASSERT_EQ(bar->Items()->Count(), static_cast<Integer>(model.size()));
  }
  PaintNow(bar);
}

}  // namespace
