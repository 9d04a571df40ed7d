// The browser window's history and downloads lists, their commands, the
// address suggestions and the phrase text dialog, on the program's data
// module with fixture rows in "History.vxs" and the database's bookmarks.
// No web page is loaded here (see tests/shell/web for that).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <fstream>
#include <utility>
#include <vector>

#include "BrowserTestSupport.h"
#include "controls/uluDynaMess.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/BrowserHistoryRules.h"
#include "shell/BrowserSideLists.h"
#include "shell/BrowserSuggestions.h"
#include "shell/PhraseTextForm.h"
#include "shell/SidePanelRow.h"
#include "shell/WebBrowser.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/vcl/Messages.h"
#include "tests/support/CaptionFit.h"

namespace {

// The folder chooser's answer, and what it was asked.
class TAnsweringChooser : public TFolderChooser {
public:
  // Keeps a copy of the request before the answer is written into it, so Asked shows what the
  // caller passed in. Answer is stored even when Ok is false, so a caller that used the folder
  // after a cancelled choice would show up in the bookmark count.
  bool Execute(TFolderChoice& Choice) override {
    Asked.push_back(Choice);
    Choice.FolderId = Answer;
    return Ok;
  }
  std::vector<TFolderChoice> Asked;
  Integer Answer = -1;
  bool Ok = true;
};

// What the message boxes said, each answered with its button (6 first, 7
// second, 2 cancel).
struct TBoxes {
  // Texts and Buttons grow together, one entry per message box over the whole test, and they are
  // not cleared between answers. The tests therefore index them by the order in which the boxes
  // came up, with cancelled ones counted too.
  std::vector<WideString> Texts;
  std::vector<std::pair<WideString, WideString>> Buttons;
  // Queues the answer for a box that is still to come, so it has to be called before the command
  // that opens the box. The handler holds this object by pointer, which is why the fixture keeps
  // it as a member. Forms of other types get the result too but leave no entry in the lists.
  void Answer(TModalResult Result) {
    VclTest::AnswerModal([this, Result](TCustomForm* Form) {
      if (auto* box = dynamic_cast<TluDynaMess*>(Form)) {
        Texts.push_back(box->MessageLabel->Caption());
        Buttons.emplace_back(box->Button2->Caption(), box->MMButton1->Caption());
      }
      Form->SetModalResult(Result);
    });
  }
};

// Fixture with the history database open and one browser window showing. AddVisit and AddDownload
// write straight to the tables, so a test puts its rows in first and then executes actHistory or
// actDownloads to see them in the list. Update has to follow a change of selection before the
// state of a command is read.
class BrowserHistoryLists : public BrowserFormTest {
protected:
  void SetUp() override {
    BrowserFormTest::SetUp();
    // A fatal failure here ends SetUp, and googletest then skips the test body, so no test runs
    // with a null Window.
    ASSERT_TRUE(dm->OpenHistoryDatabase());
    Window = new TBrowserWinForm(Application);
    Window->SetBounds(0, 0, 900, 560);
    Window->Show();
  }
  void TearDown() override {
    // The chooser is a local of the test body and is already gone at this point. The pointer is
    // cleared before the base class takes the rest down, so nothing can reach the dead object.
    dm->FolderChooser = nullptr;
    BrowserFormTest::TearDown();
  }
  TBrowserSideLists& Lists() { return *Window->Lists; }
  // Adds the record to the table only and leaves the lists on the screen as they are. A list that
  // is already showing needs its command executed again to pick the row up.
  static void AddVisit(TDateTime When, const WideString& Title, const WideString& URL) {
    TPlixDBTable& t = dm->History();
    t.Append();
    t.SetDateTime("VisitDate", When);
    t.SetWideString("Title", Title);
    t.SetWideString("URL", URL);
    t.Post();
  }
  // Size comes before Total and Complete before Cancelled here, while UpdateDownloadRow takes both
  // pairs the other way round. Swapping them compiles without a word, since the types match.
  static void AddDownload(TDateTime Start, const WideString& File, Integer Size, Integer Total, bool Complete,
                          bool Cancelled, Integer Speed) {
    TPlixDBTable& t = dm->Downloads();
    t.Append();
    t.SetDateTime("StartDate", Start);
    t.SetWideString("FileName", File);
    t.SetWideString("SourceURL", u"http://files.example/" + File.substr(File.find_last_of(u'/') + 1));
    t.SetInteger("FileSize", Size);
    t.SetInteger("TotalSize", Total);
    t.SetInteger("AvgSpeed", Speed);
    t.SetBoolean("IsComplete", Complete);
    t.SetBoolean("IsCancelled", Cancelled);
    t.Post();
  }
  // Each row as "day text" or "  title|url", in list order.
  static std::vector<WideString> Rows(TVirtualStringTree* List) {
    std::vector<WideString> rows;
    // The walk goes through day rows and the entries below them in one sequence, so the result
    // shows grouping and order at once.
    for (TVirtualNode* n = List->GetFirst(); n != nullptr; n = List->GetNext(n)) {
      const auto* row = List->GetNodeRecord<TSidePanelRow>(n);
      // A day row is read as the list displays it. An entry is read from its record, since its
      // first column displays only the time.
      rows.push_back(row->IsDay ? List->Text(n, 0) : u"  " + row->Title + u"|" + row->URL);
    }
    return rows;
  }
  static void SelectTitles(TVirtualStringTree* List, const std::vector<WideString>& Titles) {
    // The old selection is dropped first, so the titles given are the whole new selection. Every
    // row bearing one of the titles is selected, which matters when a page was visited twice.
    List->ClearSelection();
    for (TVirtualNode* n = List->GetFirst(); n != nullptr; n = List->GetNext(n)) {
      const auto* row = List->GetNodeRecord<TSidePanelRow>(n);
      if (std::find(Titles.begin(), Titles.end(), row->Title) != Titles.end()) List->SetSelected(n, true);
    }
  }
  // "dddddd" is the long date of the current format settings, so expected day rows are built from
  // the same settings that the list uses and hold under any locale.
  static WideString LongDate(TDateTime T) { return UTF8Decode(FormatDateTime("dddddd", T)); }
  void Update() { Lists().UpdateCommands(); }

  TBrowserWinForm* Window = nullptr;
  TBoxes Boxes;
};

TEST(BrowserHistoryRules, DayRowsDownloadLinesQuestionsAndPanelHeight) {
  // The time of 15:00 shows that whole days are compared and not elapsed hours: 23:59 on the 9th
  // is only about 15 hours earlier and still has to read "Yesterday".
  const TDateTime today = EncodeDate(2026, 3, 10) + EncodeTime(15, 0, 0, 0);
  EXPECT_EQ(DayRowText(EncodeDate(2026, 3, 10) + EncodeTime(0, 1, 0, 0), today),
            u"Today   " + UTF8Decode(FormatDateTime("dddddd", today)));
  EXPECT_EQ(DayRowText(EncodeDate(2026, 3, 9) + EncodeTime(23, 59, 0, 0), today),
            u"Yesterday   " + UTF8Decode(FormatDateTime("dddddd", EncodeDate(2026, 3, 9))));
  EXPECT_EQ(DayRowText(EncodeDate(2026, 3, 8), today), UTF8Decode(FormatDateTime("dddddd", EncodeDate(2026, 3, 8))));
  // One minute across midnight makes another day, while nearly 24 hours within the same date do
  // not.
  EXPECT_TRUE(OtherDay(EncodeDate(2026, 3, 9) + EncodeTime(23, 59, 0, 0), EncodeDate(2026, 3, 10)));
  EXPECT_FALSE(OtherDay(EncodeDate(2026, 3, 10), EncodeDate(2026, 3, 10) + EncodeTime(23, 59, 0, 0)));

  // The expected texts come from the same formatting functions, so the cases below check how the
  // parts are put together and not how a size or a speed is written.
  const WideString kb = UTF8Decode(FormatByteSize(1000)), total = UTF8Decode(FormatByteSize(3000));
  const WideString speed = UTF8Decode(FormatBitRate(800));
  // A speed of 0 leaves out the bracketed part, and a finished download names its size once,
  // without " of ". A cancelled one keeps its percentage, but its detail is the one word even
  // though a speed of 800 is given.
  struct {
    Integer Size, Total;
    bool Cancelled;
    Integer Speed;
    WideString Progress, Detail;
  } cases[] = {
      {1000, 3000, false, 0, u"33%", kb + u" of " + total},     // truncated, never 34
      {2999, 3000, false, 0, u"99%", UTF8Decode(FormatByteSize(2999)) + u" of " + total},
      {1000, 0, false, 0, kb, kb},                              // no total: the size, no " of "
      {3000, 3000, false, 800, u"100%", total + u" [" + speed + u"]"},
      {1000, 3000, true, 800, u"33%", u"Cancelled"},
  };
  for (const auto& c : cases) {
    const TDownloadRowTexts t = DownloadRowTexts(c.Size, c.Total, c.Cancelled, c.Speed);
    EXPECT_EQ(t.Progress, c.Progress) << c.Size << "/" << c.Total;
    EXPECT_EQ(t.Detail, c.Detail) << c.Size << "/" << c.Total;
  }
  // 2,000,000,000 times 100 does not fit in 32 bits, so the percentage has to be worked out in a
  // wider type. The true value is 95.2, cut to 95.
  EXPECT_EQ(DownloadRowTexts(2000000000, 2100000000, false, 0).Progress, u"95%") << "no overflow";

  // The question about a selection names the number only from two entries on, while the one about
  // the whole table gives it even for 1 and changes just "entry" to "entries".
  EXPECT_EQ(RemoveSelectedQuestion(1), u"Are you sure you want to delete the selected entry?");
  EXPECT_EQ(RemoveSelectedQuestion(3), u"Are you sure you want to delete the 3 selected entries?");
  EXPECT_EQ(RemoveAllQuestion(1), u"Are you sure you want to clear the whole database of 1 entry?");
  EXPECT_EQ(RemoveAllQuestion(12), u"Are you sure you want to clear the whole database of 12 entries?");
  EXPECT_EQ(AddedToBookmarksText(1, u"Web"), u"The selected URL have been added to the Bookmarks folder: Web");
  EXPECT_EQ(AddedToBookmarksText(2, u"Web"), u"The selected 2 URLs have been added to the Bookmarks folder: Web");

  WideString folder, name;
  // The folder keeps its closing slash, so folder and name joined give the full path again. A name
  // without a slash gets an empty folder and not a "/".
  SplitDownloadFileName(u"/home/u/Downloads/a.zip", folder, name);
  EXPECT_EQ(folder, u"/home/u/Downloads/");
  EXPECT_EQ(name, u"a.zip");
  SplitDownloadFileName(u"plain.txt", folder, name);
  EXPECT_EQ(folder, u"");
  EXPECT_EQ(name, u"plain.txt");

  // min(8 h, (n + 1) h)
  for (const auto& [rows, height] : std::vector<std::pair<Integer, Integer>>{{1, 40}, {4, 100}, {7, 160}, {8, 160}, {30, 160}})
    EXPECT_EQ(SuggestionPanelHeight(rows, 20), height) << rows;
}

TEST(BrowserHistoryRules, ResearchEntriesSplitAtTheLastBlankAndEncodeTheSelection) {
  // One line for each rule: the carriage return at the end is dropped, empty and blank lines make
  // no entry, a line without a blank is all template with an empty caption, and a template needs
  // no "%s" to be accepted.
  const auto entries =
      ParseResearchEntries({u"My Search https://s.example/?q=%s\r", u"", u"   ", u"nocaption://x/%s", u"A b"});
  ASSERT_EQ(entries.size(), 3u);
  // Splitting at the last blank is what lets a caption hold blanks itself. Split at the first one,
  // this would be "My" with a broken address.
  EXPECT_EQ(entries[0].Caption, u"My Search");
  EXPECT_EQ(entries[0].Template, u"https://s.example/?q=%s");
  EXPECT_EQ(entries[1].Caption, u"");
  EXPECT_EQ(entries[1].Template, u"nocaption://x/%s");
  EXPECT_EQ(entries[2].Caption, u"A");
  EXPECT_EQ(entries[2].Template, u"b");

  const auto& defaults = DefaultResearchEntries();
  // Fatal, because the loop below indexes the defaults up to the expected count. The comparison is
  // by position, so a change of order fails as well as a change of text.
  ASSERT_EQ(defaults.size(), 9u);
  const std::vector<std::pair<WideString, WideString>> expected = {
      {u"DuckDuckGo", u"https://duckduckgo.com/?q=%s"},
      {u"Google", u"https://www.google.com/search?nomo=1&q=%s"},
      {u"Wikiwand", u"https://www.wikiwand.com/en/%s"},
      {u"Wikipedia", u"https://en.wikipedia.org/wiki/%s"},
      {u"Answers", u"https://www.answers.com/%s"},
      {u"Yahoo", u"https://search.yahoo.com/search?p=%s"},
      {u"Bing", u"https://www.bing.com/search?q=%s"},
      {u"YouTube", u"https://www.youtube.com/results?search_query=%s"},
      {u"English to Other Language", u"https://translate.google.com/#en/en/%s"}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(defaults[i].Caption, expected[i].first);
    EXPECT_EQ(defaults[i].Template, expected[i].second);
  }
  // Blanks as "+", "&" as "%26", UTF-8 bytes; only the first "%s".
  EXPECT_EQ(ResearchURL(u"https://s.example/?q=%s&again=%s", u"fish & chips"),
            "https://s.example/?q=fish+%26+chips&again=%s");
  // U+00E9 goes out as its two UTF-8 bytes, C3 and A9, each escaped by itself. The marks _ - . * @
  // and = pass through unescaped, so a stricter encoder would change this result.
  EXPECT_EQ(ResearchURL(u"https://s.example/%s", u"caf\u00e9 a_b-c.d*e@f=g"),
            "https://s.example/caf%C3%A9+a_b-c.d*e@f=g");
  // With no "%s" in the template there is no place for the selection, and the address comes back
  // unchanged.
  EXPECT_EQ(ResearchURL(u"https://s.example/none", u"x"), "https://s.example/none");
}

TEST_F(BrowserHistoryLists, DayRowsColumnsSortingAndTheFilter) {
  const TDateTime today = Date();
  // The visits go in as yesterday, today and five days ago, so the order checked below can only
  // come from the list's sorting and not from the order of the records.
  AddVisit(today - 1 + EncodeTime(23, 59, 0, 0), u"Late page", u"http://late.example/");
  AddVisit(today + EncodeTime(0, 1, 0, 0), u"Early page", u"http://early.example/");
  AddVisit(today - 5 + EncodeTime(12, 0, 0, 0), u"100% \"quoted\" Title", u"http://old.example/a_b");
  Lists().actHistory->Execute();
  TVirtualStringTree* list = Lists().vstHistory;
  EXPECT_TRUE(list->Visible());
  EXPECT_TRUE(Window->panelSide->Visible());
  EXPECT_FALSE(Window->vstTabs->Visible());
  // Showing the list does not tick its command by itself in this test. The ticks are read only
  // after the commands have been updated.
  Update();
  EXPECT_TRUE(Lists().actHistory->Checked());
  EXPECT_FALSE(Lists().actDownloads->Checked());
  // Newest day first by default. Only today and yesterday have a word before the date; older days
  // show the date alone.
  EXPECT_EQ(Rows(list), (std::vector<WideString>{u"Today   " + LongDate(today), u"  Early page|http://early.example/",
                                                 u"Yesterday   " + LongDate(today - 1),
                                                 u"  Late page|http://late.example/", LongDate(today - 5),
                                                 u"  100% \"quoted\" Title|http://old.example/a_b"}));
  // The first node is the day row for today, so the next one is its first visit.
  TVirtualNode* early = list->GetNext(list->GetFirst());
  EXPECT_EQ(list->Text(early, 0), UTF8Decode(TimeToShortText(today + EncodeTime(0, 1, 0, 0))));
  // A day row has text in the first column only; its other cells have to stay empty.
  EXPECT_EQ(list->Text(list->GetFirst(), 1), u"");
  const TVirtualTreeColumns* columns = list->Header()->Columns();
  // Fatal, since the checks below reach for the columns by index.
  ASSERT_EQ(columns->Count(), 3);
  EXPECT_EQ(columns->Items(0)->Text(), u"Date");
  EXPECT_EQ(columns->Items(0)->Width(), 80);
  EXPECT_EQ(columns->Items(1)->Text(), u"Name");
  EXPECT_EQ(columns->Items(1)->Width(), 150);
  EXPECT_EQ(columns->Items(2)->Text(), u"URL");
  EXPECT_EQ(columns->Items(2)->Width(), 150);
  EXPECT_EQ(Lists().vstDownloads->Header()->Columns()->Items(2)->Width(), 200);
  EXPECT_EQ(list->Header()->Height(), 22);
  ASSERT_TRUE(VclTest::GrabPng(Window, ShotFile("Browser_history_list.png")));

  // A click on the sort column turns its direction; only this list sorts so.
  ASSERT_TRUE(list->OnHeaderClick);
  EXPECT_FALSE(Lists().vstDownloads->OnHeaderClick);
  TVTHeaderHitInfo hit;
  // Column 0 is already the sort column and runs newest first, so this click turns it round. The
  // day rows turn with their entries, which brings the oldest day to the top.
  hit.Column = 0;
  list->OnHeaderClick(list->Header(), hit);
  EXPECT_EQ(Rows(list).front(), LongDate(today - 5));
  // A click on another column makes that one the sort column.
  hit.Column = 1;
  list->OnHeaderClick(list->Header(), hit);
  EXPECT_EQ(list->Header()->SortColumn(), 1);

  // The filter: after the pause, in any case, a quote and "%" as they are.
  auto filtered = [&](const WideString& Text) {
    // Typing adds to what the box already holds, and the filter takes effect only after its pause,
    // so the test clock is moved on before the rows are read.
    VclTest::TypeText(Window->edListSearch, Text);
    VclTest::AdvanceClock(500);
    std::vector<WideString> titles;
    for (TVirtualNode* n = list->GetFirst(); n != nullptr; n = list->GetNext(n))
      if (const auto* row = list->GetNodeRecord<TSidePanelRow>(n); !row->IsDay) titles.push_back(row->Title);
    // Emptied and waited out again, so each call starts from the full list. Otherwise the next
    // text would be joined to this one.
    Window->edListSearch->SetText(WideString());
    VclTest::AdvanceClock(500);
    return titles;
  };
  // Typed in capitals against "Early page": the match ignores case.
  EXPECT_EQ(filtered(u"EARLY"), std::vector<WideString>{u"Early page"});
  EXPECT_EQ(filtered(u"100%"), std::vector<WideString>{u"100% \"quoted\" Title"});
  EXPECT_EQ(filtered(u"\"quoted\""), std::vector<WideString>{u"100% \"quoted\" Title"});
  // No title holds "a_b", only the address of the oldest visit does. Taken as a one-character
  // wildcard, the underscore would not be noticed here, but the percent sign in the next check
  // would let all three visits through.
  EXPECT_EQ(filtered(u"a_b"), std::vector<WideString>{u"100% \"quoted\" Title"}) << "the URL too";
  EXPECT_TRUE(filtered(u"%").size() == 1u) << "a percent sign is no wildcard";
  EXPECT_TRUE(filtered(u"late.example/x").empty());
  // Nothing before the pause.
  VclTest::TypeText(Window->edListSearch, u"zzz");
  // Six rows are the three day rows and their three visits, still there because the clock has not
  // moved.
  EXPECT_EQ(Rows(list).size(), 6u);
  VclTest::AdvanceClock(500);
  // The day rows go as well when none of their visits match.
  EXPECT_TRUE(Rows(list).empty());
  Window->edListSearch->SetText(WideString());
  VclTest::AdvanceClock(500);

  // The tabs list in front hides both.
  Window->actTabsListExecute();
  EXPECT_FALSE(list->Visible());
  Update();
  EXPECT_FALSE(Lists().actHistory->Checked());
}

TEST_F(BrowserHistoryLists, RowsArriveInEveryWindowAndDownloadRowsAreReplacedByStart) {
  auto* second = new TBrowserWinForm(Application);
  Lists().actHistory->Execute();
  second->Lists->actHistory->Execute();
  // Taken before any visit is added, so the exact row lists below are known to start from nothing.
  const Integer before = static_cast<Integer>(Lists().vstHistory->TotalCount());
  dm->Settings.RememberLastVisited = true;
  // These visits go through the data module and not through AddVisit. Both windows already show
  // their history, and the rows have to appear in each without its command being executed again.
  ASSERT_TRUE(dm->AddWebHistoryVisit(u"http://one.example/", u"One"));
  ASSERT_TRUE(dm->AddWebHistoryVisit(u"http://one.example/", u"One"));
  // Always added: the same page twice is two rows under the day row.
  EXPECT_EQ(Rows(Lists().vstHistory),
            (std::vector<WideString>{u"Today   " + LongDate(Now()), u"  One|http://one.example/",
                                     u"  One|http://one.example/"}));
  EXPECT_EQ(before, 0);
  EXPECT_EQ(Rows(second->Lists->vstHistory), Rows(Lists().vstHistory));
  delete second;

  Lists().actDownloads->Execute();
  const TDateTime start = Now();
  // The total comes before the bytes received, then cancelled before complete. The first two calls
  // share a start time, so the second replaces the row of the first. The third starts 1e-5 of a
  // day later, a little under a second, and that is enough for a row of its own.
  Lists().UpdateDownloadRow(7, u"/tmp/dl/a.bin", u"http://f.example/a.bin", start, 1000, 10, false, false, 0);
  Lists().UpdateDownloadRow(7, u"/tmp/dl/a.bin", u"http://f.example/a.bin", start, 1000, 1000, false, true, 640);
  Lists().UpdateDownloadRow(8, u"/tmp/dl/b.bin", u"http://f.example/b.bin", start + 1e-5, 0, 5, true, false, 0);
  TVirtualStringTree* list = Lists().vstDownloads;
  ASSERT_EQ(list->TotalCount(), 3u) << "one day row and two downloads";
  TVirtualNode* a = nullptr;
  // Looked up by its id and not by position, so the test does not rest on how the two downloads
  // are sorted.
  for (TVirtualNode* n = list->GetFirst(); n != nullptr; n = list->GetNext(n))
    if (list->GetNodeRecord<TSidePanelRow>(n)->Id == 7) a = n;
  ASSERT_NE(a, nullptr);
  const auto* row = list->GetNodeRecord<TSidePanelRow>(a);
  // These are the values of the second call: 1000 bytes instead of 10, complete, with a speed. The
  // title and the folder are split out of the full path that was passed in.
  EXPECT_EQ(row->FileSize, 1000);
  EXPECT_TRUE(row->IsComplete);
  EXPECT_EQ(row->AvgSpeed, 640);
  EXPECT_EQ(row->Title, u"a.bin");
  EXPECT_EQ(row->Folder, u"/tmp/dl/");
  // Download rows are 20 taller than the default height, so code that works out positions cannot
  // assume equal rows in this list.
  EXPECT_EQ(a->NodeHeight(), list->DefaultNodeHeight() + 20);
  EXPECT_EQ(list->Text(a, 1), u" ") << "drawn by the list";
  ASSERT_TRUE(VclTest::GrabPng(Window, ShotFile("Browser_downloads_list.png")));
}

TEST_F(BrowserHistoryLists, CommandsFollowTheSelectionOpenCopyAndShowTheDomain) {
  const TDateTime today = Date();
  AddVisit(today + EncodeTime(0, 1, 0, 0), u"A", u"http://a.example/one");
  AddVisit(today + EncodeTime(0, 2, 0, 0), u"B", u"http://b.example/two");
  AddVisit(today + EncodeTime(0, 3, 0, 0), u"C", u"http://c.example/three");
  // These five depend on the selection and are checked three times: before the history list is in
  // front, with the list but no selection, and with two rows selected.
  TAction* openers[] = {Lists().actHistoryOpen, Lists().actHistoryOpenInNewTab, Lists().actHistoryOpenInNewWindow,
                        Lists().actHistoryCopyURLs, Lists().actHistoryShowDomain};
  Update();
  for (TAction* a : openers) EXPECT_FALSE(a->Enabled()) << a->Name();
  EXPECT_FALSE(Lists().actHistoryCollapseAll->Visible());
  Lists().actHistory->Execute();
  Update();
  for (TAction* a : openers) EXPECT_FALSE(a->Enabled()) << "no selection: " << a->Name();
  EXPECT_TRUE(Lists().actHistorySelectAll->Enabled());
  EXPECT_TRUE(Lists().actRemoveWholeHistory->Enabled());
  EXPECT_TRUE(Lists().actRemoveHistoryEntry->Visible());
  EXPECT_FALSE(Lists().actRemoveHistoryEntry->Enabled());
  // The two lists share the menu, so commands of the downloads list are hidden here and not merely
  // disabled, while the history's own removal command is visible and waits for a selection.
  EXPECT_FALSE(Lists().actRemoveDownloadEntry->Visible());
  EXPECT_FALSE(Lists().actLaunchFile->Visible());
  EXPECT_TRUE(Lists().actAddEntryToBookmarks->Visible());
  EXPECT_FALSE(Lists().actAddEntryToBookmarks->Enabled());
  TVirtualStringTree* list = Lists().vstHistory;
  SelectTitles(list, {u"A", u"C"});
  Update();
  for (TAction* a : openers) EXPECT_TRUE(a->Enabled()) << a->Name();
  EXPECT_TRUE(Lists().actAddEntryToBookmarks->Enabled());

  Lists().actHistoryCopyURLs->Execute();
  // The addresses come in list order, newest visit first, so C stands before A whatever order the
  // titles were selected in. A line break separates them and none follows the last.
  EXPECT_EQ(Clipboard()->AsText(), u"http://c.example/three\r\nhttp://a.example/one");
  Lists().actHistoryShowDomain->Execute();
  // Two rows are selected, and the box gets the host of the upper one. The command only fills the
  // filter box, so the list follows after the usual pause.
  EXPECT_EQ(Window->edListSearch->Text(), u"c.example");
  VclTest::AdvanceClock(500);
  // The day row and the one visit to that host.
  EXPECT_EQ(Rows(list).size(), 2u);
  Window->edListSearch->SetText(WideString());
  VclTest::AdvanceClock(500);

  // New tabs wait to load, and a page shown already is not added again.
  Window->AddTab("http://c.example/three", true, u"C");
  // Counted after the tab for C has been added. Three rows are selected below, but C is open
  // already, so only two more tabs are expected.
  const Integer tabs = Window->TabCount();
  SelectTitles(list, {u"A", u"B", u"C"});
  Lists().actHistoryOpenInNewTab->Execute();
  ASSERT_EQ(Window->TabCount(), tabs + 2);
  // Adding several tabs at once must not leave the lock on, whichever way the command ends.
  EXPECT_FALSE(Window->TabChangeLocked);
  std::vector<AnsiString> added;
  for (Integer i = tabs; i < Window->TabCount(); ++i) {
    // LoadPending means the address is known but has not been requested, so opening many rows does
    // not start many page loads.
    EXPECT_TRUE(Window->Tab(i).LoadPending);
    added.push_back(Window->Tab(i).URL);
  }
  EXPECT_EQ(added, (std::vector<AnsiString>{"http://b.example/two", "http://a.example/one"}));

  // A new window with the rows as waiting tabs.
  const size_t windows = Browsers.Windows().size();
  SelectTitles(list, {u"B"});
  Lists().actHistoryOpenInNewWindow->Execute();
  ASSERT_EQ(Browsers.Windows().size(), windows + 1);
  // The newest window stands last in the list. The cast is checked because the list hands out a
  // more general type.
  auto* other = dynamic_cast<TBrowserWinForm*>(Browsers.Windows().back());
  ASSERT_NE(other, nullptr);
  bool found = false;
  // The new window may have tabs of its own, so the row's tab is looked for among all of them and
  // not expected at a fixed place.
  for (Integer i = 0; i < other->TabCount(); ++i)
    found = found || (other->Tab(i).URL == "http://b.example/two" && other->Tab(i).LoadPending);
  EXPECT_TRUE(found);
  EXPECT_TRUE(other->Visible());

  // Collapse and expand.
  Lists().actHistoryCollapseAll->Execute();
  EXPECT_FALSE(list->Expanded(list->GetFirst()));
  Lists().actHistoryExpandAll->Execute();
  EXPECT_TRUE(list->Expanded(list->GetFirst()));
  Lists().actHistorySelectAll->Execute();
  // Three visits and their day row: selecting everything includes the day rows, so code that works
  // on the selection has to expect them among its nodes.
  EXPECT_EQ(list->SelectedCount(), 4u);
}

TEST_F(BrowserHistoryLists, RemovalAsksTheQuestionsOfItsCountAndDeletesFromTheTable) {
  const TDateTime today = Date();
  // The four visits differ only in their titles. Time and address are the same, so a removal that
  // matched on either of these would take too many records.
  for (const char16_t* t : {u"A", u"B", u"C", u"D"}) AddVisit(today + EncodeTime(0, 1, 0, 0), t, u"http://x/");
  Lists().actHistory->Execute();
  TVirtualStringTree* list = Lists().vstHistory;
  dm->Settings.ConfirmDeleteItem = true;
  SelectTitles(list, {u"A"});
  Update();
  Boxes.Answer(mrCancel);
  // The box is shown and answered with cancel, so the table keeps all four records. Its text is
  // still recorded and becomes Texts[0] below.
  Lists().actRemoveHistoryEntry->Execute();
  EXPECT_EQ(dm->History().GetRecordCount(), 4) << "cancelled";
  SelectTitles(list, {u"A", u"B", u"C"});
  Update();
  // 6 stands for the first button, "&Delete". The following checks confirm that three records
  // went, not only three rows of the list.
  Boxes.Answer(static_cast<TModalResult>(6));
  Lists().actRemoveHistoryEntry->Execute();
  ASSERT_EQ(Boxes.Texts.size(), 2u);
  EXPECT_EQ(Boxes.Texts[0], u"Are you sure you want to delete the selected entry?");
  EXPECT_EQ(Boxes.Texts[1], u"Are you sure you want to delete the 3 selected entries?");
  EXPECT_EQ(Boxes.Buttons[1], (std::pair<WideString, WideString>{u"&Delete", u"&Cancel"}));
  EXPECT_EQ(dm->History().GetRecordCount(), 1);
  // The day row stays as long as one visit is left under it.
  EXPECT_EQ(Rows(list), (std::vector<WideString>{u"Today   " + LongDate(today), u"  D|http://x/"}));

  // "Remove All": the count of the table, its own button.
  Update();
  // This question counts the records of the table and not the selection, here the one visit left
  // after the removal above.
  Boxes.Answer(static_cast<TModalResult>(6));
  Lists().actRemoveWholeHistory->Execute();
  ASSERT_EQ(Boxes.Texts.size(), 3u);
  EXPECT_EQ(Boxes.Texts[2], u"Are you sure you want to clear the whole database of 1 entry?");
  EXPECT_EQ(Boxes.Buttons[2], (std::pair<WideString, WideString>{u"&Delete All", u"&Cancel"}));
  EXPECT_EQ(dm->History().GetRecordCount(), 0);
  // Not even the day row remains.
  EXPECT_EQ(list->TotalCount(), 0u);
  // An empty table asks nothing (even when the command is not disabled).
  Lists().actRemoveWholeHistory->SetEnabled(true);
  Lists().actRemoveWholeHistory->Execute();
  // No answer was queued, so a box that opened here would be counted as unanswered.
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
  EXPECT_EQ(Boxes.Texts.size(), 3u);

  // "Don't show this again." ticked: the next removal goes without a box.
  AddVisit(today + EncodeTime(0, 1, 0, 0), u"E", u"http://x/");
  AddDownload(today + EncodeTime(1, 0, 0, 0), u"/tmp/none/f.bin", 10, 10, true, false, 0);
  // The new records went straight into the tables, so the list is filled again before the title is
  // looked up.
  Lists().actHistory->Execute();
  dm->Settings.ConfirmDeleteItem = true;
  // Ticks the check box before the button is chosen, since the box is read once it closes. The
  // tick counts together with the delete answer and turns ConfirmDeleteItem off.
  VclTest::AnswerModal([](TCustomForm* Form) {
    if (auto* box = dynamic_cast<TluDynaMess*>(Form)) box->cbdaa->SetChecked(true);
    Form->SetModalResult(static_cast<TModalResult>(6));
  });
  SelectTitles(list, {u"E"});
  Update();
  Lists().actRemoveHistoryEntry->Execute();
  EXPECT_FALSE(dm->Settings.ConfirmDeleteItem);
  EXPECT_EQ(dm->History().GetRecordCount(), 0);
  // The setting is shared by both lists: it was turned off while a visit was removed, and now the
  // download goes without a question too. No answer is queued for it.
  Lists().actDownloads->Execute();
  SelectTitles(Lists().vstDownloads, {u"f.bin"});
  Update();
  Lists().actRemoveDownloadEntry->Execute();
  EXPECT_EQ(dm->Downloads().GetRecordCount(), 0) << "asked nothing";
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

TEST_F(BrowserHistoryLists, AddToBookmarksWritesTheRowsThroughTheChosenFolder) {
  TAnsweringChooser chooser;
  dm->FolderChooser = &chooser;
  // Finds a real folder to answer with. Its type, 1100, is the one the command later passes to the
  // chooser as SectionTopType.
  TPlixDBQuery folders(&dm->VxOrg());
  folders.SetDatabaseName(dm->VxOrg().DatabaseName());
  folders.GetSQL().SetText(u"SELECT id FROM Folders WHERE FolderType = 1100;");
  folders.Open();
  ASSERT_FALSE(folders.GetEof());
  const Integer folder = folders.GetInteger("id");
  // The database has bookmarks of its own, so all later counts are taken relative to this number.
  const Integer bookmarksBefore = dm->Table("Bookmarks").GetRecordCount();
  AddVisit(Date() + EncodeTime(0, 1, 0, 0), u"Saved page", u"http://saved.example/");
  AddVisit(Date() + EncodeTime(0, 2, 0, 0), u"Other page", u"http://other.example/");
  Lists().actHistory->Execute();
  SelectTitles(Lists().vstHistory, {u"Saved page"});
  Update();
  // Cancelled: nothing added, nothing told.
  chooser.Ok = false;
  Lists().actAddEntryToBookmarks->Execute();
  // Fatal, because the checks below read the first request. It also shows that the chooser was
  // asked exactly once, and that the cancel came from it and not from a disabled command.
  ASSERT_EQ(chooser.Asked.size(), 1u);
  EXPECT_EQ(chooser.Asked[0].SectionTopType, 1100);
  EXPECT_EQ(chooser.Asked[0].ChoosableType, 1101);
  EXPECT_EQ(chooser.Asked[0].SelectedAtStart, -1);
  EXPECT_EQ(dm->Table("Bookmarks").GetRecordCount(), bookmarksBefore);
  EXPECT_EQ(VclTest::UnansweredModals(), 0);

  chooser.Ok = true;
  chooser.Answer = folder;
  dm->Settings.IndexBuildMode = 1;
  std::vector<std::pair<AnsiString, Integer>> indexed;
  // The previous hook is kept and put back right after the command, since the replacement refers
  // to a local variable of this test.
  auto previousIndex = dm->Hooks.IndexRecordText;
  dm->Hooks.IndexRecordText = [&](const AnsiString& Table, Integer Id, bool) { indexed.emplace_back(Table, Id); };
  Boxes.Answer(mrOk);
  // Lower limit for the two times of the new record. The checks allow 1e-5 of a day, just under a
  // second, for precision lost when a time is stored.
  const TDateTime before = Now();
  Lists().actAddEntryToBookmarks->Execute();
  dm->Hooks.IndexRecordText = previousIndex;
  ASSERT_EQ(Boxes.Texts.size(), 1u);
  EXPECT_EQ(Boxes.Texts[0], u"The selected URL have been added to the Bookmarks folder: " + dm->GetFolderName(folder));
  TPlixDBTable& bookmarks = dm->Table("Bookmarks");
  EXPECT_EQ(bookmarks.GetRecordCount(), bookmarksBefore + 1);
  // Locate also moves the table to the record it finds, and all the reads below are from that
  // record. If it failed they would describe some other bookmark, so this check is fatal.
  ASSERT_TRUE(bookmarks.Locate("URL", Variant(WideString(u"http://saved.example/")), {}));
  EXPECT_EQ(bookmarks.GetWideString("Title"), u"Saved page");
  EXPECT_EQ(bookmarks.GetInteger("FolderId"), folder);
  EXPECT_EQ(bookmarks.GetInteger("flag2"), 1);
  EXPECT_EQ(bookmarks.GetInteger("flag1"), 0);
  const WideString guid = bookmarks.GetWideString("EntryID");
  // 36 characters is the form with hyphens and without braces, 8-4-4-4-12, which puts the first
  // hyphen at index 8.
  EXPECT_EQ(guid.size(), 36u) << "a new GUID";
  EXPECT_EQ(guid[8], u'-');
  EXPECT_GE(bookmarks.GetDateTime("CreationDate"), before - 1e-5);
  EXPECT_GE(bookmarks.GetDateTime("LastModificationTime"), before - 1e-5);
  ASSERT_EQ(indexed.size(), 1u);
  EXPECT_EQ(indexed[0].first, "Bookmarks");
  // The hook has to receive the id of the new record, so it can be called only after the record
  // has been stored.
  EXPECT_EQ(indexed[0].second, bookmarks.GetInteger("id"));

  // Two rows: the other message.
  SelectTitles(Lists().vstHistory, {u"Saved page", u"Other page"});
  Update();
  dm->Settings.IndexBuildMode = 0;
  Boxes.Answer(mrOk);
  Lists().actAddEntryToBookmarks->Execute();
  ASSERT_EQ(Boxes.Texts.size(), 2u);
  EXPECT_EQ(Boxes.Texts[1],
            u"The selected 2 URLs have been added to the Bookmarks folder: " + dm->GetFolderName(folder));
  // One from the first run and two from this one. "Saved page" is added a second time, so the
  // command does not look for bookmarks that exist already.
  EXPECT_EQ(dm->Table("Bookmarks").GetRecordCount(), bookmarksBefore + 3);
}

TEST_F(BrowserHistoryLists, RunAsksForAFileThatIsThereAndTellsOfOneThatIsGone) {
  const std::filesystem::path dir = Folder / "Downloads";
  std::filesystem::create_directories(dir);
  // The stream is a temporary and closes at the end of the statement, so the file is complete on
  // disk before it is used.
  std::ofstream(dir / "here.txt") << "x";
  // One download for each case: a finished file that exists, a finished one that was never
  // created, and one that stopped at 1 of 9 bytes.
  AddDownload(Date() + EncodeTime(1, 0, 0, 0), UTF8Decode((dir / "here.txt").string()), 1, 1, true, false, 0);
  AddDownload(Date() + EncodeTime(2, 0, 0, 0), UTF8Decode((dir / "gone.txt").string()), 1, 1, true, false, 0);
  AddDownload(Date() + EncodeTime(3, 0, 0, 0), UTF8Decode((dir / "part.txt").string()), 1, 9, false, false, 0);
  Lists().actDownloads->Execute();
  TVirtualStringTree* list = Lists().vstDownloads;
  SelectTitles(list, {u"part.txt"});
  Update();
  EXPECT_FALSE(Lists().actLaunchFile->Enabled()) << "not complete";
  // Opening the folder asks only for a single selected row, while running the file also asks for a
  // finished download.
  EXPECT_TRUE(Lists().actOpenDestinationFolder->Enabled());
  SelectTitles(list, {u"here.txt", u"gone.txt"});
  Update();
  EXPECT_FALSE(Lists().actLaunchFile->Enabled()) << "two rows";
  EXPECT_FALSE(Lists().actOpenDestinationFolder->Enabled());
  EXPECT_FALSE(Lists().actAddEntryToBookmarks->Visible());

  SelectTitles(list, {u"gone.txt"});
  Update();
  // The command is enabled by the record alone. That the file is missing is found out only when it
  // is executed.
  ASSERT_TRUE(Lists().actLaunchFile->Enabled());
  Boxes.Answer(mrOk);
  Lists().actLaunchFile->Execute();
  SelectTitles(list, {u"here.txt"});
  // Has to be cancel: with "&Run" the test would really start the file. The command stays enabled
  // from the last update and works on the row selected now.
  Boxes.Answer(mrCancel);
  Lists().actLaunchFile->Execute();
  ASSERT_EQ(Boxes.Texts.size(), 2u);
  // The message about a missing file gives the full path, the question before running only the
  // file name.
  EXPECT_EQ(Boxes.Texts[0], UTF8Decode((dir / "gone.txt").string()) +
                                u"\r\n\r\nUnable to run this file because it no longer exists in the destination "
                                u"folder.");
  EXPECT_EQ(Boxes.Texts[1],
            u"here.txt\r\n\r\nWait! You've downloaded this file from the Internet. Are you sure you want to run it?");
  EXPECT_EQ(Boxes.Buttons[1], (std::pair<WideString, WideString>{u"&Run", u"&Cancel"}));
}

TEST_F(BrowserHistoryLists, SuggestionsOfferTheSearchTheAddressAndMatchingBookmarks) {
  TPlixDBTable& bookmarks = dm->Table("Bookmarks");
  // Each bookmark stands for one rule: a match in the title, a match in the address, a match in
  // capitals, no match, and a title that matches but has a blank address, which must not be
  // offered. The days differ so that the order by last visit can be seen.
  const struct {
    const char16_t *Title, *URL;
    double DaysAgo;
  } rows[] = {{u"Morning News", u"http://paper.example/", 3},
              {u"Sports", u"http://news.example/sports", 1},
              {u"Weather", u"http://weather.example/?NEWS=1", 2},
              {u"Nothing", u"http://other.example/", 0},
              {u"Blank news", u"   ", 0}};
  for (const auto& r : rows) {
    bookmarks.Append();
    bookmarks.SetWideString("Title", r.Title);
    bookmarks.SetWideString("URL", r.URL);
    bookmarks.SetDateTime("LastVisit", Now() - r.DaysAgo);
    bookmarks.Post();
  }
  TBrowserSuggestions& s = *Window->Suggestions;
  // The address box shows only with a page tab in front, and suggestions need it to have the
  // focus. The checks that follow name the step that failed if no panel comes up.
  Window->actNewTabExecute();
  ASSERT_TRUE(Window->edURL->Visible());
  ASSERT_TRUE(Window->tbMainNavBar->Visible());
  ASSERT_TRUE(Window->edURL->CanFocus());
  Window->edURL->SetFocus();
  ASSERT_TRUE(Window->edURL->Focused());
  VclTest::TypeText(Window->edURL, u"news");
  EXPECT_FALSE(s.PanelPopup->Visible()) << "after the pause";
  VclTest::AdvanceClock(500);
  ASSERT_TRUE(s.PanelPopup->Visible());
  std::vector<std::pair<WideString, WideString>> shown;
  for (TVirtualNode* n = s.vstPopup->GetFirst(); n != nullptr; n = s.vstPopup->GetNext(n))
    shown.emplace_back(s.vstPopup->Text(n, 0), s.vstPopup->Text(n, 1));
  // The search row comes first, then the bookmarks with the latest visit first: 1, 2 and 3 days
  // ago. "news" is not a full address, so there is no "Go to address" row.
  EXPECT_EQ(shown, (std::vector<std::pair<WideString, WideString>>{
                       {u"Search " + dm->Settings.DefaultSearchEngine_Name + u" for", u"\"news\""},
                       {u"Sports", u"http://news.example/sports"},
                       {u"Weather", u"http://weather.example/?NEWS=1"},
                       {u"Morning News", u"http://paper.example/"}}));
  const Integer h = static_cast<Integer>(s.vstPopup->DefaultNodeHeight()) + 2;
  // Four rows and one more height, the rule of SuggestionPanelHeight with h as the row height.
  EXPECT_EQ(s.PanelPopup->Height(), 5 * h);
  EXPECT_EQ(s.PanelPopup->Top(), 62);
  ASSERT_NE(s.vstPopup->FocusedNode(), nullptr);
  // The focus starts on the first bookmark and skips the search row above it.
  EXPECT_EQ(s.vstPopup->Text(s.vstPopup->FocusedNode(), 0), u"Sports") << "the first bookmark";
  EXPECT_TRUE(s.vstPopup->Selected(s.vstPopup->FocusedNode()));
  Window->Repaint();
  ASSERT_TRUE(VclTest::GrabPng(Window, ShotFile("Browser_suggestions.png")));

  // Escape closes it; a full address adds "Go to address".
  VclTest::Key(Window->edURL, VK_ESCAPE);
  EXPECT_FALSE(s.PanelPopup->Visible());
  Window->edURL->SetText(u"http://news.example/");
  VclTest::AdvanceClock(500);
  ASSERT_TRUE(s.PanelPopup->Visible());
  TVirtualNode* second = s.vstPopup->GetNext(s.vstPopup->GetFirst());
  EXPECT_EQ(s.vstPopup->Text(second, 0), u"Go to address");
  EXPECT_EQ(s.vstPopup->Text(second, 1), u"http://news.example/");

  // Many matches: never taller than eight rows.
  for (Integer i = 0; i < 12; ++i) {
    // No last visit is set on these, and they still have to be found.
    bookmarks.Append();
    bookmarks.SetWideString("Title", u"Many " + UTF8Decode(IntToStr(i)));
    bookmarks.SetWideString("URL", u"http://many.example/" + UTF8Decode(IntToStr(i)));
    bookmarks.Post();
  }
  Window->edURL->SetText(u"many");
  VclTest::AdvanceClock(500);
  // The search row and all twelve matches are in the list. Only the panel is limited, since 14
  // heights are cut to 8, and the rest is reached by scrolling.
  EXPECT_EQ(s.vstPopup->RootNodeCount(), 13u);
  EXPECT_EQ(s.PanelPopup->Height(), 8 * h);

  // Down goes into the list; Tab goes back to the address box.
  VclTest::Key(Window->edURL, VK_DOWN);
  // The key moves the focus from the box into the list, and the panel has to survive that: losing
  // the box's focus this way must not close it.
  EXPECT_TRUE(s.vstPopup->Focused());
  VclTest::Key(s.vstPopup, VK_TAB);
  EXPECT_FALSE(s.PanelPopup->Visible());
  EXPECT_TRUE(Window->edURL->Focused());

  // Without the address box's focus, or without the bookmarks right,
  // nothing drops down.
  Window->actTabsListExecute();
  Window->edListSearch->SetFocus();
  Window->edURL->SetText(u"news");
  VclTest::AdvanceClock(500);
  EXPECT_FALSE(s.PanelPopup->Visible());
  Window->edURL->SetFocus();
  dm->SignInState().UserRights[7 + 3] = 0;
  // Differs from the text set before, so that it counts as a change and the pause starts anew. The
  // box has the focus again, which leaves the missing right as the only thing that keeps the panel
  // away.
  Window->edURL->SetText(u"news!");
  VclTest::AdvanceClock(500);
  EXPECT_FALSE(s.PanelPopup->Visible());
}

TEST_F(BrowserHistoryLists, ThePhraseDialogAsksOnlyWhenChangesWouldBeLost) {
  // Created without an owner, so the test deletes it itself. The same dialog is shown several
  // times below and keeps its texts from one showing to the next.
  auto* form = new TPhraseTextForm(nullptr);
  form->SetPhraseText(u"Kind regards");
  form->SetReferenceName(u"Sign-off");
  // Unchanged: "&Cancel" closes without a question.
  VclTest::AnswerModal([](TCustomForm* F) { static_cast<TPhraseTextForm*>(F)->btnCancel->Click(); });
  // ShowModal returns only when the dialog has closed, so whatever is to be clicked in it has to
  // be queued beforehand.
  EXPECT_EQ(form->ShowModal(), mrCancel);
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
  EXPECT_EQ(form->PhraseText(), u"Kind regards");
  // Typed, then "&Save": OK, unasked.
  VclTest::AnswerModal([](TCustomForm* F) {
    auto* p = static_cast<TPhraseTextForm*>(F);
    // The typed mark is added to the end of the reference name, and this one change is enough to
    // make the dialog count as modified.
    VclTest::TypeText(p->edReference, u"!");
    ASSERT_TRUE(p->Modified());
    EXPECT_EQ(caption_fit::Clipped(p), std::vector<std::string>());
    EXPECT_EQ(caption_fit::Overlaps(p), std::vector<std::string>());
    VclTest::GrabPng(p, ShotFile("Browser_phrase_dialog.png"));
    p->btnSave->Click();
  });
  EXPECT_EQ(form->ShowModal(), mrOk);
  EXPECT_EQ(form->ReferenceName(), u"Sign-off!");
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
  // Typed, then "&Cancel": asked, and "&Cancel Changes" closes it.
  std::vector<WideString> asked;
  auto record = [&](TModalResult Answer) {
    // The result is captured by value because the handler runs after this call has returned. The
    // list is captured by reference and outlives it.
    VclTest::AnswerModal([&asked, Answer](TCustomForm* Box) {
      auto* b = dynamic_cast<TluDynaMess*>(Box);
      if (b != nullptr)
        asked.push_back(b->MessageLabel->Caption() + u"|" + b->Button2->Caption() + u"|" + b->MMButton1->Caption());
      Box->SetModalResult(Answer);
    });
  };
  VclTest::AnswerModal([](TCustomForm* F) {
    auto* p = static_cast<TPhraseTextForm*>(F);
    VclTest::TypeText(p->memPhrase, u"x");
    p->btnCancel->Click();
  });
  // Handlers are used in the order they were queued. The one above serves the dialog itself, and
  // its click on "&Cancel" opens the question, which takes this one.
  record(static_cast<TModalResult>(6));
  EXPECT_EQ(form->ShowModal(), mrCancel);
  const WideString question =
      u"Are you sure you want to cancel changes to this phrase?|&Cancel Changes|Do &Not Cancel";
  EXPECT_EQ(asked, std::vector<WideString>{question});
  // The close box asks too; "Do &Not Cancel" keeps the dialog open.
  form->Show();
  // Shown without ShowModal this time, so Close is what leads to the question and not the button.
  VclTest::TypeText(form->memPhrase, u"y");
  record(static_cast<TModalResult>(7));
  form->Close();
  EXPECT_TRUE(form->Visible());
  // The refused close left the typed text in place, so closing again asks again.
  record(static_cast<TModalResult>(6));
  form->Close();
  EXPECT_FALSE(form->Visible());
  // One question from the button and two from the close box.
  EXPECT_EQ(asked.size(), 3u);
  // Each close wrote the window's place; a new dialog takes it.
  form->SetBounds(40, 50, 420, 330);
  form->Show();
  form->Close();
  delete form;
  TplixRegistry store = Store();
  ASSERT_TRUE(store.OpenKey("PhraseTextForm", false));
  EXPECT_FALSE(store.ReadBool("Maximized"));
  EXPECT_EQ(store.ReadInteger("Width"), 420);
  EXPECT_EQ(store.ReadInteger("Height"), 330);
  TPhraseTextForm again(nullptr);
  EXPECT_EQ(again.Width(), 420);
  EXPECT_EQ(again.Height(), 330);
  // The position is compared with what was stored and not with 40 and 50, so the check holds
  // wherever the window was in fact placed. The size is checked against the numbers themselves.
  EXPECT_EQ(again.Left(), store.ReadInteger("Left"));
  EXPECT_EQ(again.Top(), store.ReadInteger("Top"));
}

TEST_F(BrowserHistoryLists, TheAddressBoxMenuTheBookmarksDropDownAndNewWindows) {
  TWebBrowser& web = *Window->Web;
  Window->actNewTabExecute();
  Window->edURL->SetText(u"http://typed.example/");
  TPopupMenu* menu = web.pmEditURL;
  ASSERT_EQ(Window->edURL->PopupMenu(), menu);
  auto find = [&](const WideString& Caption) -> TMenuItem* {
    // Searches the top level of the menu only and gives a null pointer for an unknown caption, so
    // the captions are all checked before one of them is clicked.
    for (Integer i = 0; i < menu->Items()->Count(); ++i)
      if (menu->Items()->Items(i)->Caption() == Caption) return menu->Items()->Items(i);
    return nullptr;
  };
  for (const char16_t* c : {u"Cut", u"Copy", u"Paste", u"Select All", u"Clear", u"Paste and go", u"Edit Research URLs"})
    EXPECT_NE(find(c), nullptr) << UTF8Encode(WideString(c));
  EXPECT_EQ(find(u"Edit Research URLs")->Tag(), 17);
  // The steps build on each other: selecting makes the copy possible, the copy fills the
  // clipboard, and after the box is cleared, pasting has to bring the same address back from
  // there.
  find(u"Select All")->Click();
  EXPECT_EQ(Window->edURL->SelText(), u"http://typed.example/");
  find(u"Copy")->Click();
  EXPECT_EQ(Clipboard()->AsText(), u"http://typed.example/");
  find(u"Clear")->Click();
  EXPECT_EQ(Window->edURL->Text(), u"");
  find(u"Paste")->Click();
  EXPECT_EQ(Window->edURL->Text(), u"http://typed.example/");

  // Down without suggestions drops the bookmarks menu, filled for this
  // window.
  Integer dropped = 0;
  // The menu drops down in a modal loop, so it can be counted and closed by the same means as a
  // message box. Without this answer it would be left unanswered.
  VclTest::AnswerModal([&](TCustomForm* Form) {
    ++dropped;
    Form->SetModalResult(mrCancel);
  });
  Window->edURL->SetFocus();
  VclTest::Key(Window->edURL, VK_DOWN);
  EXPECT_EQ(dropped, 1);
  // The menu carries the number of the window it was opened for in the help context of its root
  // item.
  EXPECT_EQ(web.pmBookmarks->Items()->HelpContext(), Window->WindowNumber());
  EXPECT_GT(web.pmBookmarks->Items()->Count(), 0) << "the data module's bookmark menu";

  // New windows: empty, or with the stored link.
  const size_t windows = Browsers.Windows().size();
  web.actCreateNewWindow->Execute();
  ASSERT_EQ(Browsers.Windows().size(), windows + 1);
  auto* empty = dynamic_cast<TBrowserWinForm*>(Browsers.Windows().back());
  ASSERT_NE(empty, nullptr);
  // An empty window may have tabs of its own. Their number is the base for the window with a link,
  // which must have exactly one more.
  const Integer emptyTabs = empty->TabCount();
  web.UpdateCommands();
  EXPECT_FALSE(web.actOpenNewWindow->Visible()) << "no link stored";
  EXPECT_FALSE(web.actInspect->Enabled()) << "no page";
  // The link is handed on through the hint of this action. It decides whether the new window
  // command is shown and enabled, once the commands have been updated.
  web.actOpenLinkNewTab->SetHint(u"http://link.example/");
  web.UpdateCommands();
  ASSERT_TRUE(web.actOpenNewWindow->Enabled());
  web.actOpenNewWindow->Execute();
  ASSERT_EQ(Browsers.Windows().size(), windows + 2);
  auto* linked = dynamic_cast<TBrowserWinForm*>(Browsers.Windows().back());
  ASSERT_NE(linked, nullptr);
  EXPECT_EQ(linked->TabCount(), emptyTabs + 1);
  EXPECT_EQ(linked->Tab(linked->TabCount() - 1).URL, "http://link.example/");
}

// Rows as the engine's events hand them in, against a model: visits always
// added under their day, downloads replaced by their start, both lists kept
// grouped by day and sorted by the header. VX_HISTORY_ROWS_FUZZ_STEPS and
// VX_HISTORY_ROWS_FUZZ_SEED make a longer or another run (scripts/fuzz).
TEST_F(BrowserHistoryLists, RandomRowsKeepTheDaysAndTheSortAsTheModelHasThem) {
  auto setting = [](const char* Name, unsigned long Default) {
    // An unset variable gives the default. Text that is not a number makes std::stoul throw, which
    // fails the test instead of running it with a wrong value.
    const char* text = std::getenv(Name);
    return text != nullptr ? std::stoul(text) : Default;
  };
  const unsigned long steps = setting("VX_HISTORY_ROWS_FUZZ_STEPS", 300);
  std::mt19937 random(static_cast<std::mt19937::result_type>(setting("VX_HISTORY_ROWS_FUZZ_SEED", 79)));
  // Gives 0 to Count - 1, so Count must be above zero.
  auto pick = [&](Integer Count) { return static_cast<Integer>(random() % static_cast<unsigned>(Count)); };
  Lists().actHistory->Execute();
  TVirtualStringTree* history = Lists().vstHistory;
  TVirtualStringTree* downloads = Lists().vstDownloads;
  // A whole day without a time, so subtracting days and adding a fraction below 1 keeps each value
  // within the day that std::floor gives for it.
  const TDateTime base = EncodeDate(2026, 5, 20);
  struct TVisit {
    Integer Id;
    WideString Title, URL;
    TDateTime When;
  };
  // The model of the history only grows, since nothing merges visits. The downloads are kept by
  // their start time, so a later one with the same start takes the place of the earlier, just as
  // the list should do it.
  std::vector<TVisit> visits;
  std::map<double, TSidePanelRow> loads;
  // "Beta" and "beta" are equal when case is ignored, and the empty title is there too, so the
  // sorting meets ties and blanks.
  const WideString titles[] = {u"alpha", u"Beta", u"gamma", u"beta", u""};
  std::vector<TDateTime> starts;
  // Twelve starts at whole minutes over three days. The downloads below draw from this small pool,
  // so starts soon repeat and rows get replaced.
  for (Integer i = 0; i < 12; ++i) starts.push_back(base - pick(3) + pick(1440) / 1440.0);

  auto check = [&](unsigned long Step) {
    // History: one day row per day, holding exactly that day's visits.
    std::map<double, std::multiset<std::tuple<Integer, WideString, WideString, double>>> want, got;
    // A multiset, because two visits alike in every field still have to be two rows.
    for (const TVisit& v : visits) want[std::floor(v.When)].insert({v.Id, v.Title, v.URL, v.When});
    TVTHeader* header = history->Header();
    for (Cardinal d = 0; d < history->RootNode()->ChildCount(); ++d) {
      TVirtualNode* day = history->RootNode()->Child(d);
      const auto* dayRow = history->GetNodeRecord<TSidePanelRow>(day);
      ASSERT_TRUE(dayRow->IsDay) << Step;
      // Creates the entry for the day even if it turns out to have no visits. A day row left
      // without children then shows up as a difference from the model at the end.
      auto& rows = got[std::floor(dayRow->Date)];
      ASSERT_TRUE(rows.empty()) << "one day row per day, step " << Step;
      for (Cardinal c = 0; c < day->ChildCount(); ++c) {
        const auto* row = history->GetNodeRecord<TSidePanelRow>(day->Child(c));
        ASSERT_FALSE(row->IsDay);
        rows.insert({row->Id, row->Title, row->URL, row->Date});
        if (c == 0) continue;
        // Neighbours in the header's order.
        const auto* before = history->GetNodeRecord<TSidePanelRow>(day->Child(c - 1));
        // Brought to the sign a comparison gives: below zero when the upper row belongs first. The
        // columns match the header: 1 is the title, 2 the address, and any other the time.
        Integer order = 0;
        if (header->SortColumn() == 1)
          order = WideCompareText(before->Title, row->Title);
        else if (header->SortColumn() == 2)
          order = WideCompareText(before->URL, row->URL);
        else
          order = before->Date < row->Date ? -1 : before->Date > row->Date ? 1 : 0;
        if (header->SortDirection() == sdDescending) order = -order;
        // Equal neighbours pass in either order, so no second sort key is demanded of the list.
        ASSERT_LE(order, 0) << "sorted, step " << Step;
      }
    }
    ASSERT_EQ(got, want) << Step;
    // Downloads: one row per start, its last values, under its day.
    std::map<double, std::tuple<Integer, Integer, Integer, bool, bool, Integer, WideString, WideString>> wantLoads,
        gotLoads;
    // The fields have to stand in the same order as in the tuple built from the list below, as
    // several share a type and a mix-up would compile.
    for (const auto& [start, r] : loads)
      wantLoads[start] = {r.Id, r.TotalSize, r.FileSize, r.IsCancelled, r.IsComplete, r.AvgSpeed, r.Title, r.Folder};
    std::set<double> days;
    for (Cardinal d = 0; d < downloads->RootNode()->ChildCount(); ++d) {
      TVirtualNode* day = downloads->RootNode()->Child(d);
      const auto* dayRow = downloads->GetNodeRecord<TSidePanelRow>(day);
      ASSERT_TRUE(dayRow->IsDay);
      // insert reports false for a value already in the set, which here means two day rows for one
      // day. The order of the download rows is not checked, only their grouping.
      ASSERT_TRUE(days.insert(std::floor(dayRow->Date)).second) << "one day row per day, step " << Step;
      for (Cardinal c = 0; c < day->ChildCount(); ++c) {
        const auto* r = downloads->GetNodeRecord<TSidePanelRow>(day->Child(c));
        ASSERT_EQ(std::floor(r->Date), std::floor(dayRow->Date)) << Step;
        ASSERT_TRUE(gotLoads
                        .emplace(r->Date, std::make_tuple(r->Id, r->TotalSize, r->FileSize, r->IsCancelled,
                                                          r->IsComplete, r->AvgSpeed, r->Title, r->Folder))
                        .second)
            << "one row per start, step " << Step;
      }
    }
    ASSERT_EQ(gotLoads, wantLoads) << Step;
  };

  for (unsigned long step = 0; step < steps; ++step) {
    // Of six draws, three add a visit, two report a download and one clicks a header, so new rows
    // keep arriving under changing sort orders.
    switch (pick(6)) {
      case 0:
      case 1:
      case 2: {
        // Only four ids are used, so they repeat for different visits. A list that treated the id
        // as a key would lose rows against the model.
        TVisit v{pick(4), titles[pick(5)], u"http://h" + UTF8Decode(IntToStr(pick(5))) + u".example/",
                 base - pick(4) + pick(1440) / 1440.0};
        visits.push_back(v);
        Lists().UpdateHistoryRow(v.Id, v.Title, v.URL, v.When);
        break;
      }
      case 3:
      case 4: {
        const TDateTime start = starts[static_cast<size_t>(pick(static_cast<Integer>(starts.size())))];
        TSidePanelRow r;
        r.Id = pick(20);
        r.TotalSize = pick(3) * 1000;
        r.FileSize = pick(1000);
        r.IsCancelled = pick(2) == 0;
        r.IsComplete = pick(2) == 0;
        r.AvgSpeed = pick(500);
        const WideString name = u"f" + UTF8Decode(IntToStr(pick(3))) + u".bin";
        r.Title = name;
        r.Folder = u"/tmp/d" + UTF8Decode(IntToStr(pick(2))) + u"/";
        r.Date = start;
        loads[start] = r;
        // The path goes in as one string, while the model holds folder and name apart, so each
        // comparison also checks how the row splits it.
        Lists().UpdateDownloadRow(r.Id, r.Folder + name, u"http://f.example/", start, r.TotalSize, r.FileSize,
                                  r.IsCancelled, r.IsComplete, r.AvgSpeed);
        break;
      }
      default: {
        // A click on a header column: the same one turns the direction.
        TVTHeaderHitInfo hit;
        hit.Column = pick(3);
        // Later visits have to be placed by the column and direction that this click leaves
        // behind, without another click.
        history->OnHeaderClick(history->Header(), hit);
        break;
      }
    }
    check(step);
    // A fatal check inside the lambda only leaves the lambda. Without this line the run would go
    // on from a broken state and bury the first failure under later ones.
    if (HasFatalFailure()) return;
  }
}

}  // namespace
