// The browser window's tab list against a model of its tabs: random adds,
// clicks, closes from the strip, the close family, stepping and the data
// module's close of a section tab, after each of which the list, the strip
// and the current tab agree with the model. VX_BROWSER_TABS_FUZZ_STEPS and
// VX_BROWSER_TABS_FUZZ_SEED make a longer or another run (scripts/fuzz).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "BrowserTestSupport.h"
#include "controls/plixContactGrid.h"
#include "platform/rtl/Numbers.h"
#include "platform/tabs/SmartTabs.h"
#include "platform/vcl/ActnList.h"

namespace {

// A set variable goes through std::stoul, which throws on text that does not start with a number,
// so a mistyped setting fails the test instead of running the default.
unsigned long FuzzSetting(const char* Name, unsigned long Default) {
  const char* text = std::getenv(Name);
  return text != nullptr ? std::stoul(text) : Default;
}

// Update comes first because the enabled and visible states are worked out there; reading them
// without it would give the state before the last tab change.
bool Runs(TAction* Action) {
  Action->Update();
  return Action->Enabled() && Action->Visible();
}

TEST_F(BrowserFormTest, RandomTabWorkKeepsTheListTheStripAndTheCurrentTabAsTheModelHasThem) {
  const unsigned long steps = FuzzSetting("VX_BROWSER_TABS_FUZZ_STEPS", 300);
  const unsigned long seed = FuzzSetting("VX_BROWSER_TABS_FUZZ_SEED", 77);
  std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
  // Count must not be zero, as it is the divisor. The one variable count, the number of tabs, is
  // safe from that because an empty list always takes the add branch.
  auto pick = [&](size_t Count) { return static_cast<Integer>(random() % Count); };
  dm->SwitchToSection(0);
  TBrowserWinForm* window = OnlyWindow();
  ASSERT_NE(window, nullptr);
  // The model starts empty, so the tabs opened by the section switch have to go first.
  window->actCloseAllTabsExecute();
  std::vector<AnsiString> model;
  Integer current = 0;
  const char* sections[] = {"vellumix://home", "vellumix://contacts", "vellumix://calendar"};
  Integer made = 0;
  for (unsigned long step = 0; step < steps; ++step) {
    const Integer count = static_cast<Integer>(model.size());
    const Integer what = pick(11);
    std::string done;
    // Three of the eleven draws add a tab, so the list tends to grow enough for the other
    // operations to have work.
    if (what <= 2 || count == 0) {
      // Web addresses are numbered and never repeat, so a mix-up of two tabs shows up as a wrong
      // URL. Section addresses may repeat, which the section close below depends on.
      const AnsiString url = what == 2 ? AnsiString(sections[pick(3)])
                                       : "https://site" + IntToStr(made++) + ".example/";
      window->AddTab(url, false, WideString());
      model.push_back(url);
      current = static_cast<Integer>(model.size()) - 1;
      done = "add " + url;
    } else if (what == 3) {
      const Integer index = pick(static_cast<size_t>(count));
      window->brTabs->SetActiveTab(index);
      current = index;
      done = "click " + std::to_string(index);
    } else if (what == 4) {
      // The close button of the active tab.
      window->CloseTab(current);
      model.erase(model.begin() + current);
      // The index stays and now names the next tab, or falls back to the new last one: closing 2
      // of three tabs gives 1. An empty list gives 0.
      current = std::clamp(current, 0, std::max(0, static_cast<Integer>(model.size()) - 1));
      done = "close button";
    } else if (what == 5 && Runs(window->actCloseTab)) {
      window->actCloseTab->Execute();
      model.erase(model.begin() + current);
      current = current < static_cast<Integer>(model.size()) ? current : std::max(0, current - 1);
      done = "close tab";
    } else if (what == 6 && Runs(window->actCloseOthers)) {
      window->actCloseOthers->Execute();
      model = {model[static_cast<size_t>(current)]};
      current = 0;
      done = "close others";
    } else if (what == 7 && Runs(window->actCloseAllRight)) {
      window->actCloseAllRight->Execute();
      model.resize(static_cast<size_t>(current) + 1);
      done = "close right";
    } else if (what == 8 && Runs(window->actNextTab) && Runs(window->actPrevTab)) {
      const bool next = pick(2) == 0;
      (next ? window->actNextTab : window->actPrevTab)->Execute();
      // Here count is still the number before the step, and stepping does not change it. Adding
      // count - 1 avoids a negative remainder: from 0 of 4 tabs, 3 % 4 is 3.
      current = next ? (current + 1) % count : (current + count - 1) % count;
      done = next ? "next" : "previous";
    } else if (what == 9) {
      const Integer section = pick(3);
      window->CloseSectionTab(TBrowserForm::SectionKindFromURL(UTF8Decode(sections[section])));
      // The search runs from the right and stops at the first match, so of several tabs of one
      // section just the last goes. Without a match nothing may change.
      for (Integer i = count - 1; i >= 0; --i)
        if (model[static_cast<size_t>(i)] == sections[section]) {
          model.erase(model.begin() + i);
          // A tab closed to the left moves the current one down by one. If the current tab itself
          // closes, the index stays and is then clamped.
          if (i < current) --current;
          current = std::clamp(current, 0, std::max(0, static_cast<Integer>(model.size()) - 1));
          break;
        }
      done = std::string("close section ") + sections[section];
    } else if (what == 10 && pick(8) == 0 && Runs(window->actCloseAllTabs)) {
      window->actCloseAllTabs->Execute();
      model.clear();
      current = 0;
      done = "close all";
    } else {
      // The drawn command was not available, so nothing was done and there is nothing to compare.
      // The step still counts.
      continue;
    }
    // Every message carries the step and the last operation; the same seed replays the run up to
    // it.
    ASSERT_EQ(window->TabCount(), static_cast<Integer>(model.size())) << step << ": " << done;
    ASSERT_EQ(window->brTabs->TabCount(), window->TabCount()) << step << ": " << done;
    for (Integer i = 0; i < window->TabCount(); ++i) {
      ASSERT_EQ(window->Tab(i).URL, model[static_cast<size_t>(i)]) << step << ": " << done;
      ASSERT_EQ(window->brTabs->TabCaption(i), window->Tab(i).Title) << step << ": " << done;
    }
    // With no tabs both sides must say 0, so this holds for the empty list too, while the strip's
    // active tab is compared only when there is one.
    ASSERT_EQ(window->CurrentTab, current) << step << ": " << done;
    if (!model.empty()) ASSERT_EQ(window->brTabs->ActiveTab(), current) << step << ": " << done;
    // With no tab left the cards show.
    if (model.empty()) ASSERT_TRUE(window->BookmarkGrid->Visible()) << step << ": " << done;
  }
}

}  // namespace
