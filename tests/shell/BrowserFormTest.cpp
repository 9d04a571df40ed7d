// The browser window on the program's data module and a database made from
// the template: its tabs for the sections, the section windows it docks, its
// saved tabs and bounds, and the frame of the section windows.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "BrowserTestSupport.h"
#include "controls/PlixControls.h"
#include "controls/TBXPlixGrayTheme.h"
#include "controls/plixRegistry.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Unicode.h"
#include "platform/tabs/SmartTabs.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXThemes.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/BaseSubForm.h"
#include "shell/BrowserWinForm.h"
#include "shell/SectionBrowsers.h"
#include "shell/SectionForms.h"
#include "shell/SectionPlaceholderForm.h"

namespace {

// Each section number goes out through the data module's address and must come back unchanged, so
// an address altered on one side alone fails here with its section number.
TEST(BrowserTabKinds, TheSectionPagesAreTheInverseOfTheDataModulesAddresses) {
  for (Integer section = 0; section < SectionCount; ++section)
    EXPECT_EQ(TBrowserForm::SectionKindFromURL(Tdm::GetSectionURL(section)), section) << section;
  struct TCase {
    const char16_t* URL;
    Integer Kind;
  };
  // The match is exact: a capital letter, a trailing slash or a leading space each turns the home
  // address into -1. The empty address and the bare scheme have kinds of their own, -2 and 20,
  // both outside the section numbers.
  for (const TCase& c : {TCase{u"", -2}, TCase{u"vellumix://", 20}, TCase{u"vellumix://Home", -1},
                         TCase{u"vellumix://home/", -1}, TCase{u"https://example.org/", -1},
                         TCase{u" vellumix://home", -1}})
    EXPECT_EQ(TBrowserForm::SectionKindFromURL(c.URL), c.Kind) << UTF8Encode(c.URL);
  // Indexed by section number, so the order matters. The loop below reads up to SectionCount,
  // which must not exceed these fifteen entries.
  const char16_t* titles[] = {u"Home",     u"Calendar", u"Contacts",  u"Tasks",    u"Documents",
                              u"Journal",  u"Noteboard", u"Planner",  u"Reports",  u"Messages",
                              u"Bookmarks", u"Vault",   u"Finance",   u"Resources", u"Database Search"};
  for (Integer kind = 0; kind < SectionCount; ++kind) EXPECT_EQ(TBrowserForm::SectionTitle(kind), titles[kind]);
  // The kinds just outside the range and the two special ones from the address cases give an empty
  // title, not an out-of-range read.
  for (Integer kind : {-2, -1, 15, 20}) EXPECT_EQ(TBrowserForm::SectionTitle(kind), u"") << kind;
}

TEST_F(BrowserFormTest, EverySectionOpensItsTabOnceWithItsWindowMadeOnce) {
  dm->SwitchToSection(0);
  TBrowserWinForm* window = OnlyWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->Visible());
  EXPECT_EQ(window->Caption(), u"Home - Vellumix");
  // The holder shows the bare title behind 18 spaces, without the " - Vellumix" that ends the
  // window's caption.
  EXPECT_EQ(window->PanHolder->Caption(), WideString(18, u' ') + u"Home");
  // Starts at 1 because home already has its tab. Opening the rest in ascending order makes tab
  // index and section number equal, which the checks below rely on.
  for (Integer section = 1; section < SectionCount; ++section) dm->SwitchToSection(section);
  std::vector<Integer> all;
  for (Integer section = 0; section < SectionCount; ++section) all.push_back(section);
  ASSERT_EQ(Kinds(*window), all);
  EXPECT_EQ(window->brTabs->TabCount(), SectionCount);
  // The pointers are copied now, so that the comparison after switching back shows that no section
  // window was replaced.
  std::vector<TSectionWindow*> made(dm->SectionForms.begin(), dm->SectionForms.end());
  for (Integer section = 0; section < SectionCount; ++section) {
    auto* form = dynamic_cast<TSectionPlaceholderForm*>(dm->SectionForms[static_cast<size_t>(section)]);
    ASSERT_NE(form, nullptr) << section;
    EXPECT_EQ(form->BodyText->Caption(), u"This section is not built yet.");
    EXPECT_EQ(form->Parent(), window->PanelBrowserBody);
    EXPECT_EQ(form->Section, section);
    EXPECT_EQ(form->smView->Visible(), section != 14) << "the search window has no View menu";
  }
  // Back to the contacts: its tab again, its window the same, the others
  // hidden.
  dm->SwitchToSection(2);
  // Switching to a section that already has a tab activates that tab, so the count stays the same.
  EXPECT_EQ(window->TabCount(), SectionCount);
  EXPECT_EQ(window->CurrentTab, 2);
  EXPECT_EQ(window->brTabs->ActiveTab(), 2);
  EXPECT_EQ(window->Caption(), u"Contacts - Vellumix");
  EXPECT_EQ(std::vector<TSectionWindow*>(dm->SectionForms.begin(), dm->SectionForms.end()), made);
  for (Integer section = 0; section < SectionCount; ++section) {
    auto* form = dynamic_cast<TBaseSubForm*>(dm->SectionForms[static_cast<size_t>(section)]);
    EXPECT_EQ(form->Visible(), section == 2) << section;
  }
  // A click on the calendar tab shows it.
  window->brTabs->SetActiveTab(1);
  // Here control runs the other way: the tab strip's activation reaches the data module, which
  // changes its current section and swaps the visible window.
  EXPECT_EQ(dm->CurrentSection, 1);
  EXPECT_TRUE(dynamic_cast<TBaseSubForm*>(dm->SectionForms[1])->Visible());
  EXPECT_FALSE(dynamic_cast<TBaseSubForm*>(dm->SectionForms[2])->Visible());
}

TEST_F(BrowserFormTest, ThreeSectionTabsPicturedOnALightAndADarkPalette) {
  // TColor holds blue, green, red from the high byte down, so 0x302828 is a dark grey with
  // slightly more blue (0x30) than green and red (0x28).
  for (const auto& [base, name] : {std::pair{TColor(0xF0F0F0), "light"}, std::pair{TColor(0x302828), "dark"}}) {
    SetThemeColor(base);
    SelectStartupToolbarTheme(base);
    // Ending on section 2 leaves the third tab active and the first inactive, the pair whose
    // colours are compared below.
    for (Integer section : {0, 1, 2}) dm->SwitchToSection(section);
    TBrowserWinForm* window = OnlyWindow();
    ASSERT_NE(window, nullptr);
    window->SetBounds(0, 0, 900, 560);
    window->ApplyTheme();
    dynamic_cast<TBaseSubForm*>(dm->SectionForms[2])->ApplyTheme();
    VclTest::RunPostedMessages();
    ASSERT_TRUE(VclTest::GrabPng(window, ShotFile(std::string("Browser_sections_") + name + ".png")));
    TBitmap picture;
    ASSERT_TRUE(VclTest::Grab(window, picture));
    // The active tab is drawn in its own colour, apart from the others.
    const TRect active = window->brTabs->TabRect(2), other = window->brTabs->TabRect(0);
    // TabRect is relative to the tab strip, but the picture covers the whole window. The
    // difference of the two screen origins converts between them: a strip at (110, 130) in a form
    // at (100, 100) gives dx 10 and dy 30.
    const TPoint origin = window->brTabs->ClientToScreen(TPoint{0, 0});
    const TPoint form = window->ClientToScreen(TPoint{0, 0});
    const Integer dx = origin.X - form.X, dy = origin.Y - form.Y;
    // Both samples lie 4 pixels in from the left and bottom edges of their tab, so the same spot
    // is compared in each.
    EXPECT_NE(picture.Canvas()->Pixel(dx + active.Left + 4, dy + active.Bottom - 4),
              picture.Canvas()->Pixel(dx + other.Left + 4, dy + other.Bottom - 4));
    // Deleting the window here makes the next round build its own under the other palette.
    delete window;
  }
}

TEST_F(BrowserFormTest, RightsDecideWhatATabShowsAndTheVaultLocksOnLeavingAndMinimising) {
  // The factory has to be registered before the first switch to the vault, because that switch
  // makes the window and later ones reuse it.
  RegisterSectionForm(SectionVault, [](TComponent* Owner) { return new TTestSectionForm(Owner); });
  dm->SwitchToSection(SectionVault);
  TBrowserWinForm* window = OnlyWindow();
  ASSERT_NE(window, nullptr);
  auto* vault = dynamic_cast<TTestSectionForm*>(dm->SectionForms[SectionVault]);
  ASSERT_NE(vault, nullptr) << "the registered factory made the vault window";
  EXPECT_EQ(vault->Section, SectionVault);
  // With the timed lock off, the counts below come from leaving the vault alone.
  dm->Settings.VaultLockAlways = true;
  dm->Settings.VaultLockTimed = false;
  // Leaving the vault through the data module locks once, not again in the
  // tab's activation.
  dm->SwitchToSection(2);
  EXPECT_EQ(vault->Locks, 1);
  // By a tab click: back to the vault, then away again.
  window->brTabs->SetActiveTab(0);
  // Tabs stand in the order they were opened, so here index 0 is the vault and index 1 the
  // contacts, unlike the test where index and section agree.
  EXPECT_EQ(dm->CurrentSection, SectionVault);
  window->brTabs->SetActiveTab(1);
  EXPECT_EQ(dm->CurrentSection, 2);
  EXPECT_EQ(vault->Locks, 2);
  // Without the contacts right (2) its tab shows nothing and the section
  // stays.
  dm->SignInState().UserRights[2 + 3] = 0;
  // Return to the vault first, so that a refused contacts tab has a different section to stay on.
  window->brTabs->SetActiveTab(0);
  window->brTabs->SetActiveTab(1);
  EXPECT_EQ(dm->CurrentSection, SectionVault);
  EXPECT_TRUE(vault->Visible());
  // Nobody signed in: home.
  dm->SignInState().SignedIn = false;
  dm->SwitchToSection(2);
  // The request for section 2 is redirected, not just refused: home becomes both the current
  // section and the current tab.
  EXPECT_EQ(dm->CurrentSection, 0);
  EXPECT_EQ(window->Tab(window->CurrentTab).Kind, 0);
  // Minimising with VaultLockMinimize locks it, the vault tab not current.
  const Integer before = vault->Locks;
  dm->Settings.VaultLockMinimize = true;
  window->Minimize();
  EXPECT_EQ(vault->Locks, before + 1);
  EXPECT_TRUE(window->IsMinimized());
  dm->Settings.VaultLockMinimize = false;
  // The window is restored first so that the second Minimize is a real change of state; with the
  // setting off it must add no lock.
  window->RestoreFromMinimized();
  window->Minimize();
  EXPECT_EQ(vault->Locks, before + 1);
}

TEST_F(BrowserFormTest, TheHundredAndFirstTabIsRefusedUntilOneCloses) {
  // Made directly instead of through SwitchToSection, so it starts without tabs and the first
  // AddTab returns index 0.
  auto* window = new TBrowserWinForm(Application);
  for (Integer i = 0; i < 100; ++i)
    ASSERT_EQ(window->AddTab("https://site" + IntToStr(i) + ".example/", true, WideString()), i);
  EXPECT_EQ(window->AddTab("https://more.example/", true, WideString()), -1);
  EXPECT_EQ(window->TabCount(), 100);
  // Closing one of the 100 frees a place, but the next tab is appended: it gets index 99, not the
  // closed tab's 5.
  window->CloseTab(5);
  EXPECT_EQ(window->brTabs->TabCount(), 99);
  EXPECT_EQ(window->AddTab("https://more.example/", true, WideString()), 99);
  // The title: a section's own, else the one given, else the host.
  window->TabsEnabled = true;
  while (window->TabCount() > 0) window->CloseTab(0);
  // Closing the last tab also empties the address field.
  EXPECT_EQ(window->edURL->Text(), u"");
  window->AddTab("vellumix://contacts", true, u"Ignored");
  window->AddTab("https://news.example.org/today", true, u"News");
  window->AddTab("https://news.example.org/today", true, WideString());
  window->AddTab("", true, WideString());
  EXPECT_EQ(window->Tab(0).Title, u"Contacts");
  EXPECT_EQ(window->Tab(1).Title, u"News");
  EXPECT_EQ(window->Tab(2).Title, u"news.example.org");
  EXPECT_EQ(window->Tab(3).Kind, TabKindEmpty);
  window->TabsEnabled = false;
  // Only four tabs are open, so this -1 comes from TabsEnabled and not from the limit of 100.
  EXPECT_EQ(window->AddTab("https://x.example/", true, WideString()), -1);
  delete window;
}

TEST_F(BrowserFormTest, SavedTabsCountOnlyAddressesAndRestoreSkipsGapsAndRepeats) {
  auto* window = new TBrowserWinForm(Application);
  const WideString longTitle(80, u'x');
  window->AddTab("https://one.example/", true, longTitle);
  // An empty tab in the middle makes tab index and saved number differ: the third tab is stored as
  // Tab.2.
  window->AddTab("", true, WideString());
  window->AddTab("https://two.example/", true, u"Two");
  window->brTabs->SetActiveTab(2);
  ASSERT_EQ(window->CurrentTab, 2);
  window->SaveTabs("Test");
  {
    TplixRegistry store = Store();
    ASSERT_TRUE(store.OpenKey("BrowserWindowTabsTest", false));
    EXPECT_EQ(store.ReadString("Tab.1"), "https://one.example/");
    // Titles are cut to 50 characters on saving; the one given had 80.
    EXPECT_EQ(store.ReadString("Tab.Title.1"), std::string(50, 'x'));
    EXPECT_EQ(store.ReadString("Tab.2"), "https://two.example/");
    EXPECT_EQ(store.ReadString("Tab.Title.2"), "Two");
    EXPECT_FALSE(store.ValueExists("Tab.3"));
    EXPECT_EQ(store.ReadInteger("Count"), 2);
    // The current tab's place among the saved tabs: the second.
    EXPECT_EQ(store.ReadInteger("CurrentPageTab"), 1);
  }
  delete window;
  {
    TplixRegistry store = Store();
    store.OpenKey("BrowserWindowTabsGaps", true);
    // Of the four places, Tab.2 is absent and Tab.4 repeats Tab.1, which leaves two tabs to
    // restore.
    store.WriteInteger("Count", 4);
    store.WriteString("Tab.1", "vellumix://contacts");
    store.WriteString("Tab.Title.1", "Mine");
    // The blanks around this address must be trimmed on restoring, as the check of the second
    // tab's URL shows.
    store.WriteString("Tab.3", "  https://three.example/ ");
    store.WriteString("Tab.4", "vellumix://contacts");
    store.WriteInteger("CurrentPageTab", 7);
    store.Close();
  }
  window = new TBrowserWinForm(Application);
  window->RestoreTabs("Gaps");
  ASSERT_EQ(window->TabCount(), 2);
  EXPECT_EQ(window->Tab(0).URL, "vellumix://contacts");
  // The saved title "Mine" loses to the section's own, the same rule that AddTab follows.
  EXPECT_EQ(window->Tab(0).Title, u"Contacts");
  EXPECT_EQ(window->Tab(1).URL, "https://three.example/");
  // Beyond the count: the last restored is active, and only it loaded.
  EXPECT_EQ(window->CurrentTab, 1);
  EXPECT_TRUE(window->Tab(0).LoadPending);
  EXPECT_FALSE(window->Tab(1).LoadPending);
  EXPECT_EQ(dm->SectionForms[2], nullptr) << "a pending section tab makes no window";
  // Activating the pending tab loads it.
  window->brTabs->SetActiveTab(0);
  EXPECT_FALSE(window->Tab(0).LoadPending);
  EXPECT_NE(dm->SectionForms[2], nullptr);
  // A missing section restores nothing.
  auto* other = new TBrowserWinForm(Application);
  other->RestoreTabs("Missing");
  EXPECT_EQ(other->TabCount(), 0);
  delete other;
  delete window;
}

TEST_F(BrowserFormTest, TheCloseQueryAsksEveryDockedWindowAndSavesTheTabs) {
  for (Integer section : {0, 4, 5})
    RegisterSectionForm(section, [](TComponent* Owner) { return new TTestSectionForm(Owner); });
  // The opening order gives home tab 0, documents tab 1 and journal tab 2, and leaves the journal
  // current.
  for (Integer section : {0, 4, 5}) dm->SwitchToSection(section);
  TBrowserWinForm* window = OnlyWindow();
  ASSERT_NE(window, nullptr);
  auto* documents = dynamic_cast<TTestSectionForm*>(dm->SectionForms[4]);
  auto* journal = dynamic_cast<TTestSectionForm*>(dm->SectionForms[5]);
  ASSERT_TRUE(documents != nullptr && journal != nullptr);
  documents->Refuse = true;
  // One refusal makes the answer false, yet the query goes on through the remaining windows, so
  // the home and journal windows are gone although the browser stays.
  EXPECT_FALSE(window->CloseQuery());
  // The journal, asked after the refusing documents window, closed.
  EXPECT_EQ(documents->Asked, 1);
  EXPECT_EQ(dm->SectionForms[0], nullptr);
  EXPECT_EQ(dm->SectionForms[5], nullptr);
  EXPECT_NE(dm->SectionForms[4], nullptr);
  VclTest::RunPostedMessages();
  EXPECT_EQ(OnlyWindow(), window) << "the window stays open";
  {
    TplixRegistry store = Store();
    ASSERT_TRUE(store.OpenKey("BrowserWindowTabs", false));
    // The tabs are saved even though the close was refused, and all three count, including those
    // whose windows have just closed.
    EXPECT_EQ(store.ReadInteger("Count"), 3);
    EXPECT_EQ(store.ReadString("Tab.2"), "vellumix://documents");
    EXPECT_EQ(store.ReadInteger("CurrentPageTab"), 2);
  }
  documents->Refuse = false;
  // The documents window, the last one left, now agrees, so this second query lets the browser
  // close.
  window->Close();
  VclTest::RunPostedMessages();
  EXPECT_TRUE(Browsers.Windows().empty());
  EXPECT_EQ(dm->SectionForms[4], nullptr);
}

TEST_F(BrowserFormTest, TheWindowsBoundsAndBarsRoundTripInVxBrowser) {
  auto* window = new TBrowserWinForm(Application);
  // The first start: the work area less 100 each way, centred.
  const TRect work = Screen->WorkAreaRect();
  EXPECT_EQ(window->Width(), work.Width() - 100);
  EXPECT_EQ(window->Height(), work.Height() - 100);
  // For a work area of 1920 by 1040 starting at 0, the window is 1820 by 940 and stands at (50,
  // 50).
  EXPECT_EQ(window->Left(), (work.Right - window->Width()) / 2);
  EXPECT_EQ(window->Top(), (work.Bottom - window->Height()) / 2);
  window->SetBounds(10, 20, 600, 400);
  // Only the field is set, so this window's bar is not moved here; the value is written on closing
  // and takes effect in the next window.
  window->NavBarDock = 2;
  window->BookmarkGridSortBy = 1;
  window->Close();
  VclTest::RunPostedMessages();
  // A second window closed later wins.
  auto* second = new TBrowserWinForm(Application);
  EXPECT_EQ(second->Width(), 600);
  EXPECT_EQ(second->BookmarkGridSortBy, 1);
  // In the title row: at the tab offset, window width - 65 - 160 wide, the
  // strip hidden.
  EXPECT_EQ(second->NavBarDock, 2);
  EXPECT_EQ(second->tbMainNavBar->Left(), 65);
  // 600 - 65 - 160 = 375, from the width the first window saved.
  EXPECT_EQ(second->tbMainNavBar->Width(), 375);
  EXPECT_EQ(second->tbMainNavBar->Top(), 3);
  EXPECT_FALSE(second->brTabs->Visible());
  second->SetBounds(30, 40, 700, 500);
  // Unlike the plain assignment above, the setter also brings the tab strip back, which is why
  // brTabs.Visible is stored as true below.
  second->SetNavBarDock(0);
  second->Close();
  VclTest::RunPostedMessages();
  TplixRegistry store = Store();
  ASSERT_TRUE(store.OpenKey("vxBrowser", false));
  EXPECT_EQ(store.ReadInteger("Left"), 30);
  EXPECT_EQ(store.ReadInteger("Width"), 700);
  EXPECT_EQ(store.ReadInteger("NavBarDock"), 0);
  EXPECT_TRUE(store.ReadBool("brTabs.Visible"));
}

TEST_F(BrowserFormTest, TheSectionFrameHasItsBarsHeaderAndStatusCaption) {
  dm->SwitchToSection(0);
  auto* home = dynamic_cast<TBaseSubForm*>(dm->SectionForms[0]);
  ASSERT_NE(home, nullptr);
  EXPECT_NE(home->StatusBarCaption(), nullptr);
  EXPECT_EQ(home->tbLogo->Caption(), u"Helper Bar");
  EXPECT_EQ(home->tbLogo->DockPos(), 2000);
  EXPECT_EQ(home->tbMainMenu->Items()->Count(), 5);
  // One fewer than the fifteen section titles.
  EXPECT_EQ(home->tbSections->Items()->Count(), 14);
  EXPECT_EQ(home->tbSections->Items()->Items(2)->Caption(), u"Contacts");
  EXPECT_EQ(home->smGoToSection->Count(), 14);
  // The menu has its own order: Bookmarks is section 10 but item 1 here, while the section bar has
  // Contacts at its section number.
  EXPECT_EQ(home->smGoToSection->Items(1)->Caption(), u"Bookmarks");
  // The header: the open database's name without folder and extension.
  EXPECT_EQ(home->HeaderTitle(), u"browser");
  // The date text by who is signed in.
  const TDateTime day = EncodeDate(2026, 3, 4);
  // "dddddd" is the long date format of the current locale, so the expected text is built with it
  // instead of being written out.
  const WideString date = UTF8Decode(FormatDateTime("dddddd", day));
  TSignInState& user = dm->SignInState();
  user.UserCaption = u"Administrator";
  EXPECT_EQ(TBaseSubForm::HeaderDateText(day), date);
  user.UserCaption = u"Ann";
  EXPECT_EQ(TBaseSubForm::HeaderDateText(day), u"Ann   Today: " + date);
  // The caption is still "Ann", so the bare date shows that being signed out overrides the name.
  user.SignedIn = false;
  EXPECT_EQ(TBaseSubForm::HeaderDateText(day), date);
  // The header's picture: the title at 38 and the mail status text.
  user.SignedIn = true;
  dm->SetMailStatusText(u"Checking mail");
  TBitmap header;
  header.SetSize(600, 22);
  home->PaintSectionHeader(header.Canvas(), 600, 22);
  std::set<TColor> colours;
  // A plain background would leave one colour in the set, so a second one means that text was
  // drawn in this area.
  for (Integer x = 38; x < 80; ++x)
    for (Integer y = 3; y < 19; ++y) colours.insert(header.Canvas()->Pixel(x, y));
  EXPECT_GT(colours.size(), 1u) << "the title is drawn";
  colours.clear();
  // The strip from 250 to 349 surrounds the middle, 300, of the 600 pixel wide header.
  for (Integer x = 250; x < 350; ++x)
    for (Integer y = 3; y < 19; ++y) colours.insert(header.Canvas()->Pixel(x, y));
  EXPECT_GT(colours.size(), 1u) << "the mail status text is drawn in the middle";
  dm->ClearMailStatusText();
  // Signed out (the database closed), the title is "HOME".
  dm->CloseDatabase();
  // The home window is still used after the database has closed, so it must outlive it and take
  // its title from the current state.
  EXPECT_EQ(home->HeaderTitle(), u"HOME");
}

}  // namespace
