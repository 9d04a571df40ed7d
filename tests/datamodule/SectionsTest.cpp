// Switching between sections, the vault's locks and closing the section
// windows, with browser and section windows of the test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DataModuleTestSupport.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Strings.h"

namespace {

// What the windows were asked, one line per call, in order.
using TCalls = std::vector<std::string>;

// Writes its calls to the same list as the fake browsers, so a test sees the order between the
// two. A window that agrees to close empties its own slot in SectionForms but is not destroyed;
// the fixture keeps owning it.
class TFakeSectionWindow : public TSectionWindow {
public:
  TFakeSectionWindow(Tdm& Dm, Integer Section, TCalls& Calls) : FDm(Dm), FSection(Section), FCalls(Calls) {}
  void HideAndDisable() override { FCalls.push_back("hide " + std::to_string(FSection)); }
  void RequestClose() override {
    // Logged before Refuse is looked at, so a refused request shows in the list too.
    FCalls.push_back("close " + std::to_string(FSection));
    if (!Refuse) FDm.SectionForms[static_cast<size_t>(FSection)] = nullptr;
  }
  void Lock() override { FCalls.push_back("lock " + std::to_string(FSection)); }
  // The header as it is painted: with the data module's mail status text.
  void RepaintSectionHeader() override {
    // The text is read at the moment of the call, so the logged line shows whether the new status
    // was stored before the repaint was asked for.
    FCalls.push_back("header " + std::to_string(FSection) + " '" + WideToAnsi(FDm.MailStatusText()) + "'");
  }
  bool Refuse = false;

private:
  Tdm& FDm;
  Integer FSection;
  TCalls& FCalls;
};

// Tabs is what FindTab answers from, and the tests alone fill it. AddTab and CloseSectionTab just
// log, so a page added by one switch is not found by the next unless the test puts it into Tabs.
class TSectionsFakeBrowser : public TSectionBrowser {
public:
  TSectionsFakeBrowser(const std::string& Name, TCalls& Calls) : FName(Name), FCalls(Calls) {}
  bool FindTab(Integer Section, bool Activate) override {
    // " select" marks a search that is also to activate the tab; a plain "find" only asks whether
    // it is there.
    FCalls.push_back(FName + " find " + std::to_string(Section) + (Activate ? " select" : ""));
    for (Integer tab : Tabs)
      if (tab == Section) return true;
    return false;
  }
  void ShowInFront() override { FCalls.push_back(FName + " front"); }
  void AddTab(const WideString& URL, bool) override { FCalls.push_back(FName + " add " + WideToAnsi(URL)); }
  void Navigate(const WideString& URL) override { FCalls.push_back(FName + " go " + WideToAnsi(URL)); }
  void CloseSectionTab(Integer Section) override { FCalls.push_back(FName + " closetab " + std::to_string(Section)); }
  std::vector<Integer> Tabs;

private:
  std::string FName;
  TCalls& FCalls;
};

class TSectionsFakeBrowsers : public TSectionBrowsers {
public:
  explicit TSectionsFakeBrowsers(TCalls& Calls) : FCalls(Calls) {}
  // Lists the windows in the order they were made. The pointers are borrowed from Made and end
  // when it is cleared.
  std::vector<TSectionBrowser*> Windows() override {
    std::vector<TSectionBrowser*> list;
    for (auto& window : Made) list.push_back(window.get());
    return list;
  }
  TSectionBrowser* NewWindow() override {
    FCalls.push_back("new browser");
    return Add("new");
  }
  // The pointer handed out stays good while more windows are added, as the vector moves the
  // unique_ptrs and not the browsers.
  TSectionsFakeBrowser* Add(const std::string& Name) {
    Made.push_back(std::make_unique<TSectionsFakeBrowser>(Name, FCalls));
    return Made.back().get();
  }
  std::vector<std::unique_ptr<TSectionsFakeBrowser>> Made;

private:
  TCalls& FCalls;
};

class SectionsTest : public ::testing::Test {
protected:
  // Starts with a signed-in user who holds the rights 1 to 304. Right n is stored at index n + 3,
  // so the loop fills 4 to 307; the tests take a right away with the same offset.
  SectionsTest() {
    Dm.Browsers = &Browsers;
    Dm.Dialogs = &Dialogs;
    Dialogs.OnProcessMessages = [this] { Calls.push_back("messages"); };
    // The data module's clock is the Clock field, so a test lets time pass by adding seconds to it
    // instead of waiting.
    Dm.MonotonicSeconds = [this] { return Clock; };
    TSignInState& state = Dm.SignInState();
    state.SignedIn = true;
    for (size_t right = 1; right <= 304; ++right) state.UserRights[right + 3] = 1;
  }
  ~SectionsTest() override {
    // Dm is the last member and so the first to be destroyed, while the windows hold a reference
    // to it. They are therefore freed here, when it still exists.
    for (auto& window : Windows) window.reset();
  }
  // Makes the window and enters it in the data module's slot for the section. Windows is indexed
  // by the order of these calls, not by section.
  TFakeSectionWindow* Window(Integer Section) {
    Windows.push_back(std::make_unique<TFakeSectionWindow>(Dm, Section, Calls));
    Dm.SectionForms[static_cast<size_t>(Section)] = Windows.back().get();
    return Windows.back().get();
  }
  // Hands over the log and empties it, so an expectation covers the calls since the previous Take.
  TCalls Take() { return std::exchange(Calls, {}); }

  // Declared before the browsers, which take a reference to it when they are constructed.
  TCalls Calls;
  TScriptedDialogs Dialogs;
  TSectionsFakeBrowsers Browsers{Calls};
  std::vector<std::unique_ptr<TFakeSectionWindow>> Windows;
  // Far beyond 2^32 milliseconds: a 32-bit tick would have wrapped.
  UInt64 Clock = 5'000'000'000ULL;
  // Declared after the dialogs and browsers it is given pointers to, so it is destroyed before
  // them.
  Tdm Dm{nullptr};
};

TEST_F(SectionsTest, EachSectionHasItsPageAndOthersNone) {
  const char* urls[] = {"home",    "calendar", "contacts", "tasks",    "documents", "journal",   "noteboard", "planner",
                        "reports", "messages", "bookmarks", "vault", "finance",   "resources", "search"};
  // The sections with a page are 0 to 14; the numbers tried below, on both sides of that range,
  // give an empty address.
  for (Integer section = 0; section < 15; ++section)
    EXPECT_EQ(Tdm::GetSectionURL(section), u"vellumix://" + AnsiToWide(urls[section]));
  for (Integer section : {-1, 15, 20, 23, 24, 1000}) EXPECT_EQ(Tdm::GetSectionURL(section), u"") << section;
}

TEST_F(SectionsTest, TheSwitchRespectsItsLimitsTheSignInAndTheOpenDatabase) {
  TSectionsFakeBrowser* browser = Browsers.Add("b1");
  Dm.SwitchToSection(24);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(Dm.CurrentSection, 0);

  // No database open: the home page shows, the section is recorded.
  Dm.SwitchToSection(1);
  // What is shown and what is recorded differ here: section 1 is kept as current while tab 0 is
  // sought. The browser has no tabs yet, so the home page is added.
  EXPECT_EQ(Dm.CurrentSection, 1);
  EXPECT_EQ(Take(), (TCalls{"b1 find 0 select", "b1 front", "b1 add vellumix://home"}));

  // Without the right nothing happens; the bookmark views need the
  // bookmarks right (7).
  Dm.SignInState().UserRights[3 + 3] = 0;
  Dm.SignInState().UserRights[7 + 3] = 0;
  // Section 3 fails on right 3, the other three on right 7. A refused switch leaves both the
  // windows and the current section alone.
  for (Integer section : {3, 10, 20, 23}) Dm.SwitchToSection(section);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(Dm.CurrentSection, 1);
  // The rights catalogue's numbers: "Access Bookmarks" (7) no longer opens
  // the planner (section 7, right 6).
  Dm.SignInState().UserRights[6 + 3] = 0;
  Dm.SignInState().UserRights[7 + 3] = 1;
  // Section 7 stays closed though right 7 is back, because it asks for right 6. A section's number
  // is not in general its right's number.
  Dm.SwitchToSection(7);
  EXPECT_TRUE(Take().empty());
  Dm.SwitchToSection(10);
  EXPECT_EQ(Dm.CurrentSection, 10);
  Take();
  struct TRight {
    Integer Section, Right;
  };
  // Pairs of section and right; 20 shares right 7 with section 10, and section 0 maps to 0, below
  // the first right the fixture grants.
  for (const TRight& r : {TRight{6, 8}, TRight{7, 6}, TRight{8, 10}, TRight{10, 7}, TRight{12, 103}, TRight{13, 12},
                          TRight{14, 22}, TRight{20, 7}, TRight{0, 0}})
    EXPECT_EQ(Tdm::SectionRight(r.Section), r.Right) << r.Section;
  // Moves away from home first, so that the 0 expected after the sign-out can come only from that
  // last switch.
  Dm.SwitchToSection(1);
  Take();

  // Nobody signed in: home, whatever was asked.
  Dm.SignInState().SignedIn = false;
  // With the home tab present, the expected calls end at "front" and no page is added.
  browser->Tabs = {0};
  Dm.SwitchToSection(3);
  EXPECT_EQ(Dm.CurrentSection, 0);
  EXPECT_EQ(Take(), (TCalls{"b1 find 0 select", "b1 front"}));
}

TEST_F(SectionsTest, TheTabIsSoughtFromTheLastBrowserAndANewOneMadeWhenNoneIs) {
  // With a database open the asked section shows; a new browser window
  // gets its tab.
  TTestFolder folder("sections");
  // An open database is what lets section 5 itself be shown; without one the switch would fall
  // back to home.
  ConnectWithTables(Dm, folder / "sections.vxm", {"Folders"});
  Dm.SwitchToSection(5);
  // A window just made is brought to the front before its tab is sought, and the search does not
  // select. The page is then added to it.
  EXPECT_EQ(Take(), (TCalls{"new browser", "new front", "new find 5", "new add vellumix://journal"}));
  Disconnect(Dm);
  Browsers.Made.clear();
  TSectionsFakeBrowser* first = Browsers.Add("b1");
  TSectionsFakeBrowser* second = Browsers.Add("b2");
  // Both windows have the tab, so the answer shows which one is asked first: the one made last.
  first->Tabs = {0};
  second->Tabs = {0};
  Dm.SwitchToSection(0);
  EXPECT_EQ(Take(), (TCalls{"b2 find 0 select", "b2 front"}));
  second->Tabs.clear();
  Dm.SwitchToSection(0);
  EXPECT_EQ(Take(), (TCalls{"b2 find 0 select", "b1 find 0 select", "b1 front"}));
  // With no tab anywhere the page goes to b1, the window asked last, and no new browser is made.
  first->Tabs.clear();
  Dm.SwitchToSection(0);
  EXPECT_EQ(Take(), (TCalls{"b2 find 0 select", "b1 find 0 select", "b1 front", "b1 add vellumix://home"}));
}

TEST_F(SectionsTest, TheVaultLocksWhenLeftWithLockAlwaysAndAfterItsTimeout) {
  // Tab 11 is the vault. Tab 0 is there because no database is open, so the switches show home and
  // add no pages.
  Browsers.Add("b1")->Tabs = {0, 11};
  Window(SectionVault);
  Dm.Settings.VaultLockAlways = false;
  Dm.Settings.VaultLockTimed = true;
  Dm.Settings.VaultTimeout_value = 30;
  struct TCase {
    UInt64 Away;
    bool Locks;
  };
  // The timeout is 30 seconds and counts as reached at exactly 30: away for 31 or 30 locks, away
  // for 10 does not.
  for (const TCase& c : {TCase{31, true}, TCase{10, false}, TCase{30, true}}) {
    // Set directly, so the switch to section 2 counts as leaving the vault whatever the previous
    // round left behind.
    Dm.CurrentSection = SectionVault;
    Dm.SwitchToSection(2);  // leaving the vault
    EXPECT_EQ(Dm.VaultLeaveTime, Clock);
    // Drops the calls made on leaving; the lock is looked for among those made on the return.
    Take();
    Clock += c.Away;
    Dm.SwitchToSection(SectionVault);
    const TCalls calls = Take();
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "lock 11") != calls.end(), c.Locks) << c.Away;
  }
  // Lock-always locks on every switch made from the vault, the switch to
  // the vault itself included; the timed lock then finds no time passed.
  Dm.Settings.VaultLockAlways = true;
  Dm.CurrentSection = SectionVault;
  Dm.SwitchToSection(SectionVault);
  TCalls calls = Take();
  // Both lock settings are on here, yet the window is locked once and not twice.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "lock 11"), 1);
  // With the timed lock off, the one lock expected below can come only from lock-always, however
  // long the clock has run.
  Dm.Settings.VaultLockTimed = false;
  Clock += 1000;
  Dm.SwitchToSection(2);
  calls = Take();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "lock 11"), 1);
}

TEST_F(SectionsTest, ClosingStopsAtTheFirstWindowThatRefuses) {
  TSectionsFakeBrowser* browser = Browsers.Add("b1");
  browser->Tabs = {0, 1, 2, 3, 9, 14};
  // The windows are stored in this order, so index 4 is section 9, which the refusal below relies
  // on.
  for (Integer section : {0, 1, 2, 3, 9, 14}) Window(section);
  Windows[4]->Refuse = true;  // the messages window
  // The sections are asked from the highest down, so 9 comes first. Its refusal ends the walk with
  // false, before its browser tab is looked for and before section 3 is asked.
  EXPECT_FALSE(Dm.CloseSectionForms(false));
  EXPECT_EQ(Take(), TCalls{"close 9"});
  EXPECT_NE(Dm.SectionForms[3], nullptr) << "the tasks window was not asked";

  Windows[4]->Refuse = false;
  EXPECT_TRUE(Dm.CloseSectionForms(false));
  // After a window agrees, its tab is sought without selecting it and then closed. Sections
  // without a window leave no trace in the list.
  EXPECT_EQ(Take(), (TCalls{"close 9", "b1 find 9", "b1 closetab 9", "close 3", "b1 find 3", "b1 closetab 3",
                            "close 2", "b1 find 2", "b1 closetab 2", "close 1", "b1 find 1", "b1 closetab 1"}));
  EXPECT_NE(Dm.SectionForms[0], nullptr);
  EXPECT_NE(Dm.SectionForms[14], nullptr) << "the search window stays";
  // The argument decides about home: false left window 0 open above, true closes it.
  EXPECT_TRUE(Dm.CloseSectionForms(true));
  EXPECT_EQ(Take(), (TCalls{"close 0", "b1 find 0", "b1 closetab 0"}));
  EXPECT_NE(Dm.SectionForms[14], nullptr);
}

TEST_F(SectionsTest, OnlySectionWindowsUpToResourcesAreHidden) {
  for (Integer section : {0, 4, 13, 14}) Window(section);
  // Tries numbers outside the range (-1, 20), a section without a window (5) and the search window
  // (14); none of them may reach a window or fail.
  for (Integer section : {-1, 0, 4, 5, 13, 14, 20}) Dm.HideSectionForm(section);
  EXPECT_EQ(Take(), (TCalls{"hide 0", "hide 4", "hide 13"}));
}

}  // namespace

namespace {

// Runs the same steps twice, without and with a messages window, and compares both the stored text
// and the calls each step causes.
TEST_F(SectionsTest, TheMailStatusTextRepaintsOnlyTheMessagesHeader) {
  EXPECT_EQ(Dm.MailStatusText(), u"");
  struct TStep {
    const char* Operation;
    const char16_t* Text;
    const char16_t* Stored;
    // What the windows saw, without and with a messages window.
    TCalls Alone;
    // The header comes before "messages": the repaint is asked for first, and the pending messages
    // that run next can then paint it.
    TCalls WithMail;
  };
  const TStep steps[] = {
      {"set", u"Moving Messages...", u"Moving Messages...", {"messages"},
       {"header 9 'Moving Messages...'", "messages"}},
      {"refresh", u"Moving Message 21 of 40", u"Moving Message 21 of 40", {"messages"},
       {"header 9 'Moving Message 21 of 40'", "messages"}},
      // Clearing repaints, and lets no messages run.
      {"clear", u"", u"", {}, {"header 9 ''"}},
      {"set", u"", u"", {"messages"}, {"header 9 ''", "messages"}},
  };
  // The round without the window has to come first, since windows made in the second stay in their
  // slots.
  for (bool withMail : {false, true}) {
    SCOPED_TRACE(withMail ? "with the messages window" : "without it");
    if (withMail) {
      // Windows of other sections are never asked.
      for (Integer section : {0, 3, 8, 10}) Window(section);
      Window(SectionMessages);
    }
    for (const TStep& step : steps) {
      SCOPED_TRACE(step.Operation);
      // As a std::string, == compares the letters; on the char pointer it would compare addresses.
      const std::string operation = step.Operation;
      if (operation == "set") Dm.SetMailStatusText(step.Text);
      if (operation == "refresh") Dm.RefreshMailStatus(step.Text);
      if (operation == "clear") Dm.ClearMailStatusText();
      EXPECT_EQ(Dm.MailStatusText(), step.Stored);
      EXPECT_EQ(Take(), withMail ? step.WithMail : step.Alone);
    }
  }
}

TEST_F(SectionsTest, TheMailStatusTextNeedsNoDialogsAndNoWindows) {
  Dm.Dialogs = nullptr;
  Dm.SetMailStatusText(u"Checking Messages...");
  EXPECT_EQ(Dm.MailStatusText(), u"Checking Messages...");
  Dm.ClearMailStatusText();
  EXPECT_EQ(Dm.MailStatusText(), u"");
  // Without dialogs there is nobody to run the messages, and without a messages window no header
  // to repaint, so the text is just stored.
  EXPECT_TRUE(Take().empty());
}

}  // namespace
