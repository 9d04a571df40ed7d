// Random steps on a themed combo box (items added and cleared, the index set
// in code, the styles, the keys with the list closed and open, the wheel and
// typing) against a model of its item index, edit text, read-only state and
// open list. VX_COMBO_FUZZ_SEED replays a run, VX_COMBO_FUZZ_STEPS makes it
// longer (scripts/fuzz does both).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "controls/PlixEdit.h"
#include "platform/rtl/Strings.h"
#include "tests/controls/EditFixture.h"

namespace {

std::uint32_t ComboSeed() {
  const char* text = std::getenv("VX_COMBO_FUZZ_SEED");
  return text && *text ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)) : 20240611u;
}

int ComboSteps() {
  const char* text = std::getenv("VX_COMBO_FUZZ_STEPS");
  return text && *text ? std::atoi(text) : 600;
}

// The combo's state by its rules.
struct TComboModel {
  std::vector<WideString> Items;
  Integer Index = -1;
  TComboBoxStyle Style = csDropDown;
  WideString Edit;
  bool ReadOnly = false;
  bool StyleReadOnly = false;
  bool Dropped = false;
  Integer ListIndex = -1;
  Integer DropDownCount = 8;

  Integer Count() const { return static_cast<Integer>(Items.size()); }
  void Set(Integer Value) {
    Integer i = Value;
    if (i < -1) i = 0;
    if (i > Count() - 1) i = Count() - 1;
    if (i == Index) return;
    Index = i;
    if (Index >= 0 && Index < Count()) Edit = Items[static_cast<std::size_t>(Index)];
  }
  void Move(Integer Delta) {
    Set(Index + Delta);
    if (Index < 0) Set(0);
  }
  void Match() {
    for (Integer i = 0; i < Count(); ++i)
      if (Items[static_cast<std::size_t>(i)] == Edit) Set(i);
  }
  WideString Text() const {
    if (Style == csDropDownList && Index >= 0 && Index < Count()) return Items[static_cast<std::size_t>(Index)];
    return Edit;
  }
  void SetStyle(TComboBoxStyle Value) {
    const bool wasList = Style == csDropDownList;
    Style = Value;
    if (Value == csDropDownList) {
      if (!ReadOnly) ReadOnly = StyleReadOnly = true;
      Edit.clear();
    } else if (wasList && StyleReadOnly) {
      ReadOnly = StyleReadOnly = false;
    }
  }
  void Drop() {
    Dropped = true;
    // An index pointing past the items (they were cleared) selects nothing.
    if (Index >= 0 && Index < Count())
      ListIndex = Index;
    else
      ListIndex = Count() > 0 ? 0 : -1;
  }
  // A key with the list closed; true when the key fires OnKeyDown.
  bool KeyClosed(Word Key) {
    const bool listKeys = Style != csDropDown;
    switch (Key) {
      case VK_UP:
        if (Index > 0) Set(Index - 1);
        break;
      case VK_DOWN: Set(Index + 1); break;
      case VK_PRIOR:
        if (listKeys) Set(Index - 3);
        break;
      case VK_NEXT:
        if (listKeys) Set(Index + 3);
        break;
      case VK_HOME:
        if (listKeys) Set(0);
        break;
      case VK_END:
        if (listKeys) Set(Count() - 1);
        break;
      default: return false;
    }
    if (Index < 0) Set(0);
    return true;
  }
  void KeyOpen(Word Key) {
    if (Count() == 0) return;
    const Integer rows = Count() < DropDownCount ? Count() : DropDownCount;
    switch (Key) {
      case VK_UP: ListIndex = std::max<Integer>(0, ListIndex - 1); break;
      case VK_DOWN: ListIndex = std::min<Integer>(Count() - 1, ListIndex + 1); break;
      case VK_PRIOR: ListIndex = std::max<Integer>(0, ListIndex - rows + 1); break;
      case VK_NEXT: ListIndex = std::min<Integer>(Count() - 1, std::max<Integer>(0, ListIndex) + rows - 1); break;
      case VK_HOME: ListIndex = 0; break;
      case VK_END: ListIndex = Count() - 1; break;
      default: break;
    }
  }
  void KeyUp(Word Key) {
    if (Key != VK_TAB && Key != VK_RETURN && Key != VK_UP && Key != VK_DOWN) Match();
  }
};

class ComboRandomized : public EditFormTest {
protected:
  void SetUp() override {
    EditFormTest::SetUp();
    Combo = Add<TplixComboBox>(10, 10);
    ShowForm();
    Combo->SetFocus();
  }
  TplixComboBox* Combo = nullptr;
};

TEST_F(ComboRandomized, FollowsItsModel) {
  const std::uint32_t seed = ComboSeed();
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint32_t>(n)); };
  const std::vector<WideString> pool = {u"a", u"b", u"ab", u"A", u"ba", u"abc"};
  const Word keys[] = {VK_UP, VK_DOWN, VK_PRIOR, VK_NEXT, VK_HOME, VK_END, VK_LEFT, VK_RIGHT};
  TComboModel m;
  Integer keyDowns = 0;
  std::vector<std::string> history;
  Combo->OnKeyDown = [&](TObject*, Word&, TShiftState) { ++keyDowns; };
  for (int step = 0; step < ComboSteps(); ++step) {
    std::string what;
    const int op = pick(100);
    if (m.Dropped) {
      // The open list takes the keys; anything else closes it first.
      if (op < 50) {
        const Word key = keys[pick(8)];
        what = "open key " + std::to_string(key);
        VclTest::Key(Combo, key);
        // The keyboard stays with the combo: the key-up is its own.
        m.KeyOpen(key);
        m.KeyUp(key);
      } else if (op < 65) {
        const Word key = pick(2) == 0 ? VK_RETURN : VK_SPACE;
        what = "take with " + std::to_string(key);
        VclTest::Key(Combo, key);
        m.Set(m.ListIndex);
        m.Dropped = false;
        m.KeyUp(key);
      } else if (op < 80) {
        what = "escape";
        VclTest::Key(Combo, VK_ESCAPE);
        m.Dropped = false;
        m.KeyUp(VK_ESCAPE);
      } else if (op < 90) {
        what = "drop again";
        VclTest::Key(Combo, VK_DOWN, TShiftState{ssAlt});
        m.Drop();
      } else {
        what = "close up";
        Combo->CloseUp();
        m.Dropped = false;
      }
    } else if (op < 14) {
      const WideString item = pool[static_cast<std::size_t>(pick(static_cast<int>(pool.size())))];
      what = "add " + UTF8Encode(item);
      Combo->Items()->Add(item);
      m.Items.push_back(item);
    } else if (op < 17) {
      what = "clear";
      Combo->Items()->Clear();
      m.Items.clear();
    } else if (op < 27) {
      const Integer value = pick(m.Count() + 7) - 3;
      what = "set index " + std::to_string(value);
      Combo->SetItemIndex(value);
      m.Set(value);
    } else if (op < 32) {
      const auto style = static_cast<TComboBoxStyle>(pick(3));
      what = "style " + std::to_string(style);
      Combo->SetStyle(style);
      m.SetStyle(style);
    } else if (op < 62) {
      const Word key = keys[pick(8)];
      what = "key " + std::to_string(key);
      const Integer before = keyDowns;
      VclTest::Key(Combo, key);
      const bool fires = m.KeyClosed(key);
      m.KeyUp(key);
      EXPECT_EQ(keyDowns - before, fires ? 1 : 0) << what;
    } else if (op < 72) {
      const Integer notches = pick(5) - 2;
      what = "wheel " + std::to_string(notches);
      VclTest::Wheel(Combo, 20, 10, static_cast<Integer>(notches * 120));
      m.Move(-notches);
    } else if (op < 84) {
      if (m.ReadOnly) continue;
      const WideString text = pool[static_cast<std::size_t>(pick(static_cast<int>(pool.size())))];
      what = "type " + UTF8Encode(text);
      Combo->SelectAll();
      m.Edit.clear();
      // Each character's key-up matches the text so far.
      for (char16_t ch : text) {
        VclTest::TypeText(Combo, WideString(1, ch));
        m.Edit += ch;
        m.Match();
      }
    } else if (op < 94) {
      what = "alt down";
      VclTest::Key(Combo, VK_DOWN, TShiftState{ssAlt});
      m.Drop();
    } else {
      const Integer count = pick(10) + 1;
      what = "drop-down count " + std::to_string(count);
      Combo->SetDropDownCount(count);
      m.DropDownCount = count;
    }
    history.push_back(what);
    if (history.size() > 12) history.erase(history.begin());
    std::string recent;
    for (const std::string& h : history) recent += "\n  " + h;
    SCOPED_TRACE(testing::Message() << "step " << step << ", the last steps:" << recent);
    ASSERT_EQ(Combo->ItemIndex(), m.Index);
    ASSERT_EQ(UTF8Encode(Combo->Text()), UTF8Encode(m.Text()));
    ASSERT_EQ(UTF8Encode(Combo->TplixEdit::Text()), UTF8Encode(m.Edit));
    ASSERT_EQ(Combo->ReadOnly(), m.ReadOnly);
    ASSERT_EQ(Combo->DroppedDown(), m.Dropped);
    if (m.Dropped) ASSERT_EQ(Combo->List()->ItemIndex(), m.ListIndex);
    ASSERT_EQ(Combo->Items()->Count(), m.Count());
    ASSERT_EQ(Combo->ComboButton()->Enabled(), m.Count() > 0);
  }
}

}  // namespace
