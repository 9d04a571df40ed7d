// Tab 0 of the search window headless: the index notice, the entries in the
// results pane with their links and extracts, the words underlined where the
// pane draws them, the immediate search on the window layer's clock, the
// history menu and settings, a screenshot, and a task found after the
// database was closed and opened again and opened from its entry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FullSearchFixture.h"
#include "controls/PlixControls.h"
#include "controls/PlixEdit.h"
#include "controls/PlixWrappers.h"
#include "controls/plixTabset.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/SectionWindows.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/TestSupport.h"
#include "sections/reports/search/uAllSearchForm.h"

namespace {

// Drives tab 0 of the search window through its edits, buttons, menus and pane, and checks the
// captions, pane items, pixels and link calls that result. The suite opens one indexed database
// and its tests add rows that stay there, so a word whose hits one test counts must not occur in
// another test's rows. SetUp begins the headless window layer and attaches the link recorder,
// MakeForm then builds the form, and TearDown undoes this in reverse. Pixel checks grab a bitmap
// and measure one colour with ColourBox. The notice test opens a database of its own because it
// needs an empty lexicon.
class TFullPaneLinks : public TLinkServices {
public:
  void PopupThemeMenu() override {}
  void RunCommand(const AnsiString&) override {}
  void CustomizeHomePage() override {}
  void OpenRecentDatabase(const WideString&) override {}
  void RebuildHomePage() override {}
  void OpenJotletFile(const WideString&) override {}
  void SwitchToSection(Integer Section) override { Sections.push_back(Section); }
  void ShowHelpTopic(const AnsiString&) override {}
  bool SectionWindowExists(Integer) override { return true; }
  bool SelectFolderNode(Integer, Integer) override { return true; }
  // Kept as (section, item id) pairs in the order of the calls, so the last pair tells which item
  // a click on an entry opened.
  void SelectListItem(Integer Section, Integer ItemId) override { Selected.emplace_back(Section, ItemId); }
  void FocusSectionList(Integer) override {}
  void ShowCalendarEvent(TDateTime, Integer, bool) override {}
  void ShowJournalDate(TDateTime) override {}
  void GoToDocumentAnchor(const WideString&) override {}
  void RunDocumentQuickSearch(const WideString&) override {}
  void DialPhoneNumber(const AnsiString&) override {}
  void ComposeNewMail(const AnsiString&) override {}
  void OpenURLInBrowserWindow(const AnsiString&, Integer) override {}
  bool IsEmailAddressText(const AnsiString&) override { return false; }
  std::vector<Integer> Sections;
  std::vector<std::pair<Integer, Integer>> Selected;
};

// VX_SCREENSHOTS names the folder; without it the pictures go below the system's temporary folder.
// Missing parents are made too, and a folder that already exists is accepted.
std::filesystem::path PaneShots() {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const std::filesystem::path folder = dir ? dir : (std::filesystem::temp_directory_path() / "reports-screenshots");
  std::filesystem::create_directories(folder);
  return folder;
}

// The box of the pixels of exactly that colour; empty (Right < Left) when
// there are none.
TRect ColourBox(TBitmap& Shot, TColor Colour) {
  // Starts inside out, so the first match sets all four sides and no match leaves Right at -1,
  // below Left. The sides are inclusive: one pixel at (5, 7) gives Left = Right = 5, so a width is
  // Right - Left + 1.
  TRect box{1 << 20, 1 << 20, -1, -1};
  for (Integer y = 0; y < Shot.Height(); ++y)
    for (Integer x = 0; x < Shot.Width(); ++x)
      if (Shot.Canvas()->Pixel(x, y) == Colour) {
        box.Left = std::min(box.Left, x);
        box.Top = std::min(box.Top, y);
        box.Right = std::max(box.Right, x);
        box.Bottom = std::max(box.Bottom, y);
      }
  return box;
}

class FullSearchPaneTest : public ::testing::Test {
protected:
  // When Open gives false, Shared goes back to null, which is the sign SetUp reads to skip each
  // test.
  static void SetUpTestSuite() {
    Shared = std::make_unique<TFullSearchData>();
    if (!Shared->Open("fullpane.vxm")) Shared.reset();
  }
  static void TearDownTestSuite() { Shared.reset(); }
  // The skip returns before the window layer is begun, and TearDown still runs after it, so
  // TearDown has to test for both the database and the layer.
  void SetUp() override {
    if (!Shared) GTEST_SKIP() << "the build made no template of new databases";
    VclTest::Begin();
    Shared->Under.SignInAsAdministrator();
    Dm().LinkServices = &Links;
  }
  // The form goes first, while the data module's link services and the window layer it was built
  // on are still there. The recorder is a member of the test object and dies with it, so the
  // shared data module must let go of it here.
  void TearDown() override {
    Form.reset();
    if (Shared) Dm().LinkServices = nullptr;
    if (VclTest::Active()) {
      VclTest::RunPostedMessages();
      VclTest::End();
    }
  }
  Tdm& Dm() { return Shared->Under.Dm; }
  // Replaces the form of an earlier call. The fixed width keeps the wrapping of the pane the same
  // on each run, and the posted messages are run so that work put off by Show is done before the
  // test looks.
  TAllSearchForm& MakeForm() {
    Form = std::make_unique<TAllSearchForm>(nullptr, Dm());
    Form->SetClientWidth(700);
    Form->Show();
    VclTest::RunPostedMessages();
    return *Form;
  }
  // The index of the first item of that style and text in the pane; -1.
  static Integer ItemOf(TAllSearchForm& F, Integer Style, const WideString& Text) {
    TCustomRVData& data = F.rvft->RVData();
    // The whole text must match, blanks included: an entry's number is found as " 1. " and not as
    // "1.".
    for (Integer i = 0; i < data.ItemCount(); ++i)
      if (data.GetItemKind(i) == rvkText && data.GetItemStyle(i) == Style && data.GetItemTextW(i) == Text) return i;
    return -1;
  }
  // A point of the pane's client area over that item.
  static bool PointOver(TAllSearchForm& F, Integer ItemNo, TPoint& At) {
    // Tries a grid of points, 3 apart across and 2 apart down, which is fine enough to meet a line
    // of text without testing each pixel. Only the visible client area is covered, so an item
    // scrolled out of view gives false.
    for (Integer y = 1; y < F.rvft->ClientHeight(); y += 2)
      for (Integer x = 1; x < F.rvft->ClientWidth(); x += 3) {
        Integer item = -1, offset = 0;
        if (F.rvft->GetItemAt(x, y, item, offset) && item == ItemNo) {
          At = {x + 2, y};
          return true;
        }
      }
    return false;
  }
  // The pane holding only Text in style Normal, drawn with Words underlined.
  TBitmap& DrawnLine(TAllSearchForm& F, const std::vector<WideString>& Words, const WideString& Text) {
    // The words are set before the repaint because the underlines come from drawing, not from the
    // items. The result refers to Shot, which the next call replaces, so a caller must finish
    // measuring one picture before it asks for another.
    F.HighlightWords = Words;
    F.rvft->Clear();
    F.rvft->AddNLW(Text, 0, 0);
    F.rvft->Format();
    F.rvft->Repaint();
    Shot = std::make_unique<TBitmap>();
    // EXPECT and not ASSERT, since a fatal assertion can only stand in a function that returns
    // void.
    EXPECT_TRUE(VclTest::Grab(F.rvft, *Shot));
    return *Shot;
  }

  static inline std::unique_ptr<TFullSearchData> Shared;
  TFullPaneLinks Links;
  std::unique_ptr<TAllSearchForm> Form;
  std::unique_ptr<TBitmap> Shot;
};

}  // namespace

// Three tasks hold "indigo" but only the first also holds "plan", so the two words together give 1
// result and "indigo" alone gives 3. An entry is a run of items: number (style 3), linked title
// (style 4), extract (style 1).
TEST_F(FullSearchPaneTest, HitsBecomeNumberedLinkedEntriesWithExtractsAndTheStatus) {
  const Integer task = Shared->AddTask(u"Indigo plan", u"The indigo notes of the plan");
  Shared->AddTask(u"Untitled indigo");
  Shared->Add("TaskEvents", {{"Notes", u"indigo without a subject"}}, {{"FolderId", Dm().GetTopFolderId(300)}});
  TAllSearchForm& f = MakeForm();
  f.cbShowTextExtract->SetChecked(true);
  f.edSearchWords->SetText(WideString());
  EXPECT_FALSE(f.actBeginFullSearch->Enabled());
  f.edSearchWords->SetText(u"indigo plan");
  ASSERT_TRUE(f.actBeginFullSearch->Enabled());
  f.SpTBXItem33->Click();
  // rfind with start 0 tests for a prefix; the seconds that follow in the caption vary and are
  // left out of the comparison.
  EXPECT_EQ(UTF8Encode(f.StatusBarCaption0->Caption()).rfind("Found 1 matching result.  (", 0), 0u);
  const Integer number = ItemOf(f, 3, u" 1. ");
  const Integer title = ItemOf(f, 4, u"Indigo plan");
  ASSERT_GE(number, 0);
  EXPECT_EQ(title, number + 1);
  EXPECT_EQ(UTF8Encode(f.rvft->RVData().GetItemTag(title)),
            "task://" + std::to_string(Dm().GetTopFolderId(300)) + "/" + std::to_string(task));
  EXPECT_EQ(ItemOf(f, 1, u"The indigo notes of the plan"), title + 1);
  EXPECT_EQ(f.rvft->RVData().GetItemKind(f.rvft->ItemCount() - 1), rvkBreak);
  EXPECT_EQ(f.HighlightWords, (std::vector<WideString>{u"indigo", u"plan"}));

  f.edSearchWords->SetText(u"indigo");
  f.SpTBXItem33->Click();
  EXPECT_EQ(UTF8Encode(f.StatusBarCaption0->Caption()).rfind("Found 3 matching results.  (", 0), 0u);
  EXPECT_GE(ItemOf(f, 3, u" 3. "), 0);
  // Matches only the task saved without a subject: the title "Untitled indigo" is a different text
  // for ItemOf.
  EXPECT_GE(ItemOf(f, 4, u"Untitled"), 0);
  // Missing words repeat the status in the pane.
  f.edSearchWords->SetText(u"indigo qqqzzz");
  f.SpTBXItem33->Click();
  EXPECT_EQ(UTF8Encode(f.StatusBarCaption0->Caption()), "No items found for [indigo qqqzzz]. Consider trying [indigo]");
  ASSERT_EQ(f.rvft->ItemCount(), 1);
  EXPECT_EQ(f.rvft->RVData().GetItemTextW(0), f.StatusBarCaption0->Caption());
}

TEST_F(FullSearchPaneTest, WordsAreUnderlinedWhereTheyEndAndOnlyAtTheirFirstOccurrence) {
  TAllSearchForm& f = MakeForm();
  // Colours go by the word's place in the list of words, so the first word searched is red here
  // and the second green.
  const TColor red = f.HighlightColors[0];
  const TColor green = f.HighlightColors[1];
  struct TCase {
    const char16_t* Text;
    bool Marked;
  };
  // The end of the text, a blank, a slash, a semicolon, a comma and a full stop end a word; a
  // further letter or a hyphen does not. Case is ignored.
  const TCase cases[] = {{u"at the end alpha", true}, {u"alpha/next", true}, {u"alpha;next", true},
                         {u"alpha,next", true},       {u"alpha.next", true}, {u"ALPHA then", true},
                         {u"alphabet", false},        {u"alpha-next", false}};
  for (const TCase& c : cases) {
    const TRect box = ColourBox(DrawnLine(f, {u"alpha"}, c.Text), red);
    EXPECT_EQ(box.Right >= box.Left, c.Marked) << UTF8Encode(c.Text);
    // Unmarked texts have no box to measure; the second condition keeps an already failed case
    // from being measured on an empty box.
    if (!c.Marked || box.Right < box.Left) continue;
    // Ticks of 3 pixels above a 2-pixel line: 4 or 5 rows in all, as wide
    // as the word.
    EXPECT_GE(box.Bottom - box.Top + 1, 4) << UTF8Encode(c.Text);
    EXPECT_LE(box.Bottom - box.Top + 1, 5) << UTF8Encode(c.Text);
    EXPECT_GT(box.Right - box.Left, 15) << UTF8Encode(c.Text);
    // The top row holds only the two ticks, the bottom row is the line.
    auto redInRow = [&](Integer Y) {
      Integer n = 0;
      for (Integer x = box.Left; x <= box.Right; ++x) n += Shot->Canvas()->Pixel(x, Y) == red ? 1 : 0;
      return n;
    };
    EXPECT_GE(redInRow(box.Top), 2) << UTF8Encode(c.Text);
    EXPECT_LE(redInRow(box.Top), 4) << UTF8Encode(c.Text);
    // Two pixels may be missing from the line: a box from 10 to 50 is 41 wide and needs 39 red
    // pixels in its bottom row.
    EXPECT_GE(redInRow(box.Bottom), box.Right - box.Left - 1) << UTF8Encode(c.Text);
  }
  // The second word in the second colour; only the first "alpha" of a text.
  TBitmap& both = DrawnLine(f, {u"alpha", u"beta"}, u"beta alpha alpha alpha alpha");
  const TRect redBox = ColourBox(both, red);
  const TRect greenBox = ColourBox(both, green);
  ASSERT_GE(greenBox.Right, greenBox.Left);
  ASSERT_GE(redBox.Right, redBox.Left);
  EXPECT_LT(greenBox.Right, redBox.Left + 2);
  // Tells one marked "alpha" from four. Were "beta" 30 pixels wide, the limit would be 70, while a
  // box over all four words would be well above 120.
  EXPECT_LT(redBox.Right - redBox.Left, 2 * (greenBox.Right - greenBox.Left) + 10);
  // No words, no marks.
  EXPECT_LT(ColourBox(DrawnLine(f, {}, u"alpha"), red).Right, 0);
}

// The timer counts from the first change and later changes do not restart it. Typing at 0 and at
// 600 therefore still searches at 1000, with the text of that moment: "ochrea", a word of the
// second task only.
TEST_F(FullSearchPaneTest, TheImmediateSearchRunsASecondAfterTheFirstChangeWithTheTextOfThatMoment) {
  Shared->AddTask(u"Ochre one");
  Shared->AddTask(u"Ochre two ochrea");
  TAllSearchForm& f = MakeForm();
  f.cbWantInstantResults->SetChecked(true);
  f.edSearchWords->SetText(u"och");
  EXPECT_TRUE(f.SearchTimer->Enabled());
  VclTest::AdvanceClock(600);
  f.edSearchWords->SetText(u"ochrea");
  VclTest::AdvanceClock(399);
  // 600 + 399 is 999, one millisecond short, so the caption of the fresh form must still stand.
  EXPECT_EQ(f.StatusBarCaption0->Caption(), u"0 Results");
  VclTest::AdvanceClock(1);
  EXPECT_FALSE(f.SearchTimer->Enabled());
  EXPECT_EQ(UTF8Encode(f.StatusBarCaption0->Caption()).rfind("Found 1 matching result.", 0), 0u);
  // Unticked, or on another tab, the timer fires and searches nothing.
  f.cbWantInstantResults->SetChecked(false);
  f.edSearchWords->SetText(u"ochre");
  VclTest::AdvanceClock(1000);
  // A search for "ochre" would have found both tasks, so a caption still saying 1 shows that none
  // was run.
  EXPECT_EQ(UTF8Encode(f.StatusBarCaption0->Caption()).rfind("Found 1 matching result.", 0), 0u);
  f.cbWantInstantResults->SetChecked(true);
  f.edSearchWords->SetText(u"ochre one");
  f.RecordTabs->SetTabIndex(1);
  VclTest::AdvanceClock(1000);
  EXPECT_FALSE(f.SearchTimer->Enabled());
  EXPECT_EQ(UTF8Encode(f.StatusBarCaption0->Caption()).rfind("Found 1 matching result.", 0), 0u);
  f.RecordTabs->SetTabIndex(0);
  f.edSearchWords->SetText(u"ochre");
  VclTest::AdvanceClock(1000);
  EXPECT_EQ(UTF8Encode(f.StatusBarCaption0->Caption()).rfind("Found 2 matching results.", 0), 0u);
}

TEST_F(FullSearchPaneTest, TheHistoryMenuOffersTheSearchedTextsClearsThemAndKeepsThemInTheSettings) {
  TAllSearchForm& f = MakeForm();
  // The form's constructor loads the list from the settings, which may hold texts of other tests
  // in the shared database.
  f.MRUFullSearch.clear();
  for (const char16_t* text : {u"first words", u"second words", u"Grüße"}) {
    f.edSearchWords->SetText(text);
    f.actBeginSearchExecute(nullptr);
  }
  std::vector<std::string> captions;
  TMenuItem* pick = nullptr;
  // Stands in for the user at the popup: the item returned is the one chosen, and null chooses
  // nothing. The captions are collected on the way, as the menu can be looked at only while it is
  // up.
  VclTest::AnswerPopups([&](TPopupMenu* Menu) -> TMenuItem* {
    captions.clear();
    for (Integer i = 0; i < Menu->Items()->Count(); ++i) {
      captions.push_back(UTF8Encode(Menu->Items()->Items(i)->Caption()));
      if (captions.back() == "second words") pick = Menu->Items()->Items(i);
    }
    return pick;
  });
  f.tbiFullSearch->Click();
  EXPECT_EQ(captions, (std::vector<std::string>{UTF8Encode(u"Grüße"), "second words", "first words", "-",
                                                "Clear Search History", "-", "Cancel"}));
  EXPECT_EQ(f.edSearchWords->Text(), u"second words");

  // Kept in the settings, in the same order.
  f.SaveSettings();
  auto g = std::make_unique<TAllSearchForm>(nullptr, Dm());
  // "Grüße" is still first, so picking "second words" from the menu filled the edit without moving
  // that text up the list.
  EXPECT_EQ(g->MRUFullSearch, (std::vector<AnsiString>{UTF8Encode(u"Grüße"), "second words", "first words"}));
  g.reset();

  VclTest::AnswerPopups([&](TPopupMenu* Menu) -> TMenuItem* {
    for (Integer i = 0; i < Menu->Items()->Count(); ++i)
      if (Menu->Items()->Items(i)->Caption() == u"Clear Search History") return Menu->Items()->Items(i);
    return nullptr;
  });
  f.tbiFullSearch->Click();
  EXPECT_TRUE(f.MRUFullSearch.empty());
  VclTest::AnswerPopups([&](TPopupMenu* Menu) -> TMenuItem* {
    captions.clear();
    for (Integer i = 0; i < Menu->Items()->Count(); ++i) captions.push_back(UTF8Encode(Menu->Items()->Items(i)->Caption()));
    return nullptr;
  });
  f.tbiFullSearch->Click();
  EXPECT_EQ(captions, (std::vector<std::string>{"-", "Cancel"}));
}

TEST_F(FullSearchPaneTest, ScreenshotOfEntriesWithExtractsAndUnderlines) {
  Shared->AddTask(u"Vermilion report for the board", u"Notes: the vermilion figures, the quarter and the plan.");
  Shared->Add("Contacts", {{"FileAs", u"Vermilion, Ada"}, {"Body", u"Met at the vermilion stand."}},
              {{"Folder", Dm().GetTopFolderId(600)}});
  Shared->Add("Bookmarks", {{"Title", u"Vermilion pigments"}, {"URL", u"https://pigments.example/vermilion"},
                            {"Comments", u"Where the vermilion came from"}},
              {{"FolderId", Dm().GetTopFolderId(1100)}});
  TAllSearchForm& f = MakeForm();
  f.SetClientHeight(520);
  f.cbShowTextExtract->SetChecked(true);
  f.edSearchWords->SetText(u"vermilion");
  f.SpTBXItem33->Click();
  VclTest::RunPostedMessages();
  EXPECT_EQ(UTF8Encode(f.StatusBarCaption0->Caption()).rfind("Found 3 matching results.", 0), 0u);
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(f.rvft, shot));
  // Only the presence of the first highlight colour is asserted; the picture itself is for a
  // person to look at.
  const TRect marks = ColourBox(shot, f.HighlightColors[0]);
  EXPECT_GE(marks.Right, marks.Left);
  ASSERT_TRUE(VclTest::GrabPng(&f, (PaneShots() / "full-search-results.png").string()));
}

TEST_F(FullSearchPaneTest, ATaskSavedBeforeReopeningIsFoundAndItsEntryOpensIt) {
  TPlixDBTable& tasks = Dm().Table("TaskEvents");
  tasks.Append();
  tasks.SetWideString("Subject", u"Call about the zephyrine order");
  tasks.SetInteger("FolderId", Dm().GetTopFolderId(300));
  tasks.Post();
  // Read while the table still stands on the new row and kept as a number, which outlasts the
  // closing of the database.
  const Integer task = tasks.GetInteger("id");
  // As the task's saver does: through the data module's slot.
  ASSERT_TRUE(static_cast<bool>(Dm().Hooks.IndexRecordText));
  Dm().Hooks.IndexRecordText("TaskEvents", task, false);
  Shared->Reopen();
  // An ASSERT inside Reopen leaves only Reopen, not this test, so the index connection is checked
  // again here.
  ASSERT_TRUE(Dm().PlxFT().GetConnected());

  TAllSearchForm& f = MakeForm();
  VclTest::TypeText(f.edSearchWords, u"Zephyrine");
  f.SpTBXItem33->Click();
  VclTest::RunPostedMessages();
  EXPECT_EQ(UTF8Encode(f.StatusBarCaption0->Caption()).rfind("Found 1 matching result.", 0), 0u);
  const Integer title = ItemOf(f, 4, u"Call about the zephyrine order");
  // PointOver could never meet item -1, and the click needs a point that really lies on the title.
  ASSERT_GE(title, 0);
  TPoint at;
  ASSERT_TRUE(PointOver(f, title, at));
  VclTest::Click(f.rvft, at.X, at.Y);
  VclTest::RunPostedMessages();
  // Fatal, because back() on an empty vector is undefined.
  ASSERT_FALSE(Links.Selected.empty());
  EXPECT_EQ(Links.Selected.back(), std::make_pair(Integer(lsTasks), task));
}

// Outside the fixture, so it does the fixture's steps itself and in the same order: skip before
// the layer begins, free the form, detach the recorder, run the posted messages, end the layer.
TEST(FullSearchNotice, AnEmptyLexiconShowsTheIndexNoticeWithTheBuildLinkOnlyWithItsRight) {
  TFullSearchData empty;
  if (!empty.Open("notice.vxm")) GTEST_SKIP() << "the build made no template of new databases";
  VclTest::Begin();
  TFullPaneLinks Links;
  ASSERT_EQ(empty.Under.Dm.FTLexicon().GetRecordCount(), 0);
  empty.Under.Dm.LinkServices = &Links;
  auto f = std::make_unique<TAllSearchForm>(nullptr, empty.Under.Dm);
  f->Show();
  TCustomRVData& data = f->rvft->RVData();
  ASSERT_EQ(data.ItemCount(), 7);
  EXPECT_EQ(UTF8Encode(data.GetItemTextW(0)).rfind("Vellumix uses an indexed word search, like major search engines", 0),
            0u);
  EXPECT_TRUE(data.GetItemTextW(1).empty());
  EXPECT_NE(UTF8Encode(data.GetItemTextW(2)).find("select \"Admin\" then click on the \"Build Complete Full Text Index\""),
            std::string::npos);
  EXPECT_EQ(UTF8Encode(data.GetItemTextW(4)), "You may start a complete Full Text Index now by clicking the link below:.");
  EXPECT_EQ(UTF8Encode(data.GetItemTextW(6)), "Build Complete Full Text Index");
  EXPECT_EQ(data.GetItemStyle(6), 4);
  EXPECT_EQ(UTF8Encode(data.GetItemTag(6)), "vxsys://BuildFTindex");
  ASSERT_TRUE(VclTest::GrabPng(f.get(), (PaneShots() / "full-search-index-notice.png").string()));
  // A search on the empty index shows the notice again; without right 113
  // the notice has no link.
  empty.Under.Dm.SignInState().UserRights[113 + 3] = 0;
  f->edSearchWords->SetText(u"anything");
  f->actBeginSearchExecute(nullptr);
  // The notice replaces the pane's items and does not add to them: with the link there were 7,
  // without it 4 are left.
  ASSERT_EQ(data.ItemCount(), 4);
  for (Integer i = 0; i < data.ItemCount(); ++i) EXPECT_NE(data.GetItemTag(i), u"vxsys://BuildFTindex");
  f.reset();
  empty.Under.Dm.LinkServices = nullptr;
  VclTest::RunPostedMessages();
  VclTest::End();
}

// Works on the global AllSearchForm instead of the fixture's Form, so TearDown will not free it;
// the test has to leave that pointer null itself, first by delete and then by freeing the host.
TEST_F(FullSearchPaneTest, ResearchShowsTheWindowSearchedAndTheBrowserPageDocksIt) {
  Shared->AddTask(u"Cinnabar research item");
  ASSERT_EQ(AllSearchForm, nullptr);
  const WideString words = u"cinnabar" + WideString(100, u'x');
  ASSERT_TRUE(ResearchInRegisteredSearchWindow(Dm(), u"cinnabar"));
  ASSERT_NE(AllSearchForm, nullptr);
  EXPECT_TRUE(AllSearchForm->Visible());
  EXPECT_EQ(AllSearchForm->RecordTabs->TabIndex(), 0);
  EXPECT_EQ(UTF8Encode(AllSearchForm->StatusBarCaption0->Caption()).rfind("Found 1 matching result.", 0), 0u);
  // A long selection is cut; with the immediate search ticked the typing
  // clock searches, not the command.
  AllSearchForm->cbWantInstantResults->SetChecked(true);
  // A marker no search would write. If it survives the command, the command only filled the edit.
  // The 108 characters of the selection are cut to 80, "cinnabar" and 72 of the x's.
  AllSearchForm->StatusBarCaption0->SetCaption(u"before");
  ResearchInAllSearchForm(Dm(), words);
  EXPECT_EQ(AllSearchForm->edSearchWords->Text(), words.substr(0, 80));
  EXPECT_EQ(AllSearchForm->StatusBarCaption0->Caption(), u"before");
  delete AllSearchForm;
  EXPECT_EQ(AllSearchForm, nullptr);

  // The browser's search page: docked into the host, freed with it.
  auto host = std::make_unique<TForm>(nullptr);
  auto* body = new TplixPanel(host.get());
  body->SetParent(host.get());
  body->SetBounds(0, 0, 600, 400);
  host->Show();
  ASSERT_TRUE(DockRegisteredSearchWindow(Dm(), body));
  ASSERT_NE(AllSearchForm, nullptr);
  EXPECT_EQ(AllSearchForm->Parent(), body);
  // Without an owner, the window's life hangs on its parent panel alone, so freeing the host must
  // free it and clear the global pointer.
  EXPECT_EQ(AllSearchForm->Owner(), nullptr);
  EXPECT_EQ(AllSearchForm->BorderStyle(), bsNone);
  EXPECT_EQ(AllSearchForm->Align(), alClient);
  EXPECT_GT(AllSearchForm->Width(), 590);
  EXPECT_TRUE(AllSearchForm->Visible());
  host.reset();
  EXPECT_EQ(AllSearchForm, nullptr);
}
