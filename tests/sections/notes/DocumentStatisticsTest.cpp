// The document statistics (counts, the word table, syllables, readability
// figures) and the read-only text viewer, on documents built in the test,
// and the statistics of a typed document on a real database.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DataModuleTestSupport.h"
#include "NotesTestSupport.h"
#include "controls/PlixWrappers.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/FullTextIndex.h"
#include "engine/components/ZDRTable.h"
#include "platform/db/Fields.h"
#include "platform/richview/RVTable.h"
#include "platform/rtl/CodePages.h"
#include "platform/spell/Spelling.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "sections/notes/RichEditCommands.h"
#include "sections/notes/uDocumentStatisticsForm.h"
#include "datamodule/NavigationTree.h"
#include "sections/notes/uNoteEditForm.h"
#include "platform/win/FileStream.h"
#include "sections/notes/uNotesAndJournalsForm.h"
#include "sections/notes/uPlainTextForm.h"
#include "shell/ShellCommandWindows.h"
#include "tests/support/CaptionFit.h"

namespace fs = std::filesystem;
using namespace notes_test;

namespace {

// ---- syllables ------------------------------------------------------------------------

TEST(StatisticsSyllables, WordsSplitByTheRules) {
  struct Row {
    const char* Word;
    Integer Syllables;
  };
  // The accented letters are single bytes above 0x7F, so these words are given in a one-byte code
  // page and not in UTF-8. The literal for "guía" has to be split after \xED, because the
  // following "a" is a hex digit and would be read into the escape. The empty word gives 1, not 0.
  const std::vector<Row> rows = {
      {"casa", 2},       {"perro", 2},      {"leer", 2},    {"muy", 1},     {"alto", 2},
      {"otro", 2},       {"statistics", 3}, {"reading", 3}, {"blanco", 2},  {"hablar", 2},
      {"coche", 2},      {"ahora", 3},      {"instante", 3}, {"cast", 1},   {"pan", 1},
      {"pa\xED" "s", 2},  {"a\xF1" "o", 2},   {"gu\xED" "a", 2}, {"nsta", 2},    {"CASA", 2},
      {"", 1},
  };
  for (const Row& r : rows) EXPECT_EQ(CountSyllables(r.Word), r.Syllables) << r.Word;
}

// ---- the dialog over documents of the test ----------------------------------------------------

class StatisticsTest : public NotesTest {
protected:
  // The view gets its style sheet first and the sheet is filled afterwards. This works because
  // SetStyle is handed the address of the member. The link style lands at index 1, behind the
  // default style, and the tests write links by passing that index.
  void SetUp() override {
    NotesTest::SetUp();
    dm->Dialogs = &Dialogs;
    Host = std::make_unique<TForm>(nullptr, 0);
    View = new TplixRichView(Host.get());
    View->SetStyle(&Sheet);
    View->SetParent(Host.get());
    View->SetBounds(0, 0, 400, 300);
    TFontInfo link;
    link.StyleName = u"Link";
    link.Jump = true;
    link.Unicode = true;
    Sheet.TextStyles[0].Unicode = true;
    Sheet.TextStyles.push_back(link);
  }
  // The dialog goes before the host form, because it was built with a pointer to the view that the
  // host owns. The dm pointer to Dialogs is cleared as well, since that object ends with the
  // fixture while dm is still used in the base TearDown.
  void TearDown() override {
    Form.reset();
    Host.reset();
    Clipboard()->Clear();
    dm->Dialogs = nullptr;
    NotesTest::TearDown();
  }
  // The dialog over the view, analysed.
  TDocumentStatisticsForm& Analyzed(TSpellChecker* Checker = nullptr) {
    // The old dialog is destroyed before the new one is built; a plain assignment would keep both
    // alive for a moment, and they share one word table. References taken from an earlier call,
    // such as Counts(), are invalid after the next call.
    Form.reset();
    Form = std::make_unique<TDocumentStatisticsForm>(nullptr, View, Checker);
    Form->Analyze();
    return *Form;
  }
  // Replaces the whole document. Each string becomes a paragraph of its own in style 0, and an
  // empty string still adds an empty paragraph.
  void Lines(const std::vector<WideString>& Paragraphs) {
    View->Clear();
    for (const WideString& p : Paragraphs) View->AddNLW(p, 0, 0);
    View->Format();
  }
  // Reads column 0 of the list from top to bottom, so the result shows both the sort order and
  // which words the hide boxes have left in.
  std::vector<WideString> ListedWords() {
    std::vector<WideString> out;
    TVirtualStringTree& list = *Form->vstWords;
    for (TVirtualNode* n = list.GetFirst(); n != nullptr; n = list.GetNext(n)) out.push_back(list.Text(n, 0));
    return out;
  }
  // Declared ahead of Host and Form, so the style sheet is destroyed after the view that points to
  // it.
  TRVStyle Sheet;
  TScriptedDialogs Dialogs;
  std::unique_ptr<TForm> Host;
  TplixRichView* View = nullptr;
  std::unique_ptr<TDocumentStatisticsForm> Form;
};

TEST_F(StatisticsTest, TextCountsFollowTheWalk) {
  struct Row {
    std::vector<WideString> Paragraphs;
    Integer Words, Sentences, Paragraphs_, Characters, NoSpace;
  };
  const std::vector<Row> rows = {
      {{u"Hello world. Again"}, 3, 1, 1, 18, 16},
      {{u"The end."}, 2, 0, 1, 8, 7},
      {{u"End. "}, 1, 0, 1, 5, 4},  // the "." is one of the last two
      {{u"see http://example.com now"}, 2, 0, 1, 26, 24},
      {{u"well-known"}, 2, 0, 1, 10, 10},
      {{u"One", u"", u"Two"}, 2, 0, 2, 6, 6},
      {{u"a\tb"}, 2, 0, 1, 2, 2},
      {{u"\"Quoted,\" she said!"}, 3, 0, 1, 19, 17},
      {{u""}, 0, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    Lines(r.Paragraphs);
    // The reference points into the current dialog and holds only until the next pass of the loop
    // replaces that dialog.
    const TDocumentCounts& c = Analyzed().Counts();
    const std::string what = UTF8Encode(r.Paragraphs[0]);
    EXPECT_EQ(c.Words, r.Words) << what;
    EXPECT_EQ(c.Sentences, r.Sentences) << what;
    EXPECT_EQ(c.Paragraphs, r.Paragraphs_) << what;
    EXPECT_EQ(c.Characters, r.Characters) << what;
    EXPECT_EQ(c.CharsNoSpace, r.NoSpace) << what;
  }
}

TEST_F(StatisticsTest, ObjectsAreCountedAlsoInsideTableCells) {
  View->Clear();
  View->AddNLW(u"Look", 0, 0);
  View->RVData().AddNLW(u"here", 1, -1);  // a hyperlink
  View->AddPicture(std::make_unique<TBitmap>(), 0);
  View->RVData().AddHotPicture(std::make_unique<TBitmap>(), 0);
  View->RVData().AddBullet(0, 0);
  View->RVData().AddHotspot(0, 1, 0);
  View->AddBreak(1, rvbsLine, rvclNone);
  auto table = std::make_unique<TRVTableItemInfo>(1, 2);
  // Each cell is cleared before it is filled, so it holds nothing but the item added here.
  table->Cells(0, 0)->Clear();
  table->Cells(0, 0)->AddPicture(std::make_unique<TBitmap>(), 0);
  table->Cells(0, 1)->Clear();
  table->Cells(0, 1)->AddNLW(u"cell link", 1, 0);
  // Ownership of the table passes to the document, so the cells must be filled before this call;
  // the local pointer is null afterwards.
  View->RVData().AddTable(std::move(table), 0);
  View->Format();
  TDocumentStatisticsForm& f = Analyzed();
  const TDocumentCounts& c = f.Counts();
  EXPECT_EQ(c.Images, 4);
  EXPECT_EQ(c.OtherObjects, 1);
  EXPECT_EQ(c.HorizontalLines, 1);
  // Matches the two texts written in style 1: "here" in the body and "cell link" in the second
  // cell.
  EXPECT_EQ(c.Hyperlinks, 2);
  EXPECT_EQ(c.Annotations, 0);
  // The figure labels end in a blank, which is part of the expected caption.
  EXPECT_EQ(f.lblImages->Caption(), u"4 ");
  EXPECT_EQ(f.lblAnnotations->Caption(), u"0 ");
  // Both styles count as Unicode because SetUp sets the flag on the default style as well as on
  // the link style.
  EXPECT_EQ(f.Caption(), u"Contains: 2 Unicode styles out of 2 total styles");
}

TEST_F(StatisticsTest, AnEmptyDocumentShowsTheFiguresOfNothing) {
  Lines({u""});
  TDocumentStatisticsForm& f = Analyzed();
  // With no words and no sentences the averages are shown as 0 and not as a failed division. The
  // grade and ease formulas then leave only their constants: -15.9, and 206.835 rounded to 206.84.
  EXPECT_EQ(f.lblWordCount->Caption(), u"0 ");
  EXPECT_EQ(f.lblSentences->Caption(), u"0 ");
  EXPECT_EQ(f.lblParagraphs->Caption(), u"0 ");
  EXPECT_EQ(f.lblWordsPerSentence->Caption(), u"0.00 ");
  EXPECT_EQ(f.lblDensity->Caption(), u"0.00 % ");
  EXPECT_EQ(f.lblFog->Caption(), u"0.00 ");
  EXPECT_EQ(f.lblGrade->Caption(), u"-15.90 ");
  EXPECT_EQ(f.lblEase->Caption(), u"206.84 ");
  EXPECT_EQ(f.pbEase->Position(), 100);  // clamped to the bar's maximum
  // The grade of -15.90 lies below the bar's range, so the bar stays at 0 while the label shows
  // the true figure.
  EXPECT_EQ(f.pbGrade->Position(), 0);
  EXPECT_EQ(f.pbEase->Max(), 100);
  EXPECT_EQ(f.pbFog->Max(), 22);
  EXPECT_EQ(f.pbGrade->Max(), 12);
}

TEST_F(StatisticsTest, FiguresFollowTheirFormulas) {
  // 6 words, 2 sentences; syllables: the 1, reading 3, statistics 3, is 1,
  // fun 1, casa 2 = 11; distinct complex words: reading, statistics.
  Lines({u"The reading statistics. Is fun casa.", u""});
  // The empty second paragraph matters: a full stop at the very end of the document is not
  // counted, and the extra paragraph puts it far enough from the end. Without it there would be
  // one sentence and every average below would change.
  const TDocumentCounts& c = Analyzed().Counts();
  ASSERT_EQ(c.Words, 6);
  ASSERT_EQ(c.Sentences, 2);
  EXPECT_EQ(c.TotalSyllables, 11);
  EXPECT_EQ(c.ComplexWords, 2);
  EXPECT_EQ(c.UniqueWords, 6);
  // These two averages feed all three readability figures: 6 words / 2 sentences = 3, and 11
  // syllables / 6 words, about 1.83. The grade comes to about 6.90 and the ease to about 48.69.
  const double wps = 3.0, spw = 11.0 / 6.0;
  EXPECT_NEAR(static_cast<double>(c.WordsPerSentence), wps, 1e-12);
  // Density is distinct words against all words, here 6 of 6.
  EXPECT_NEAR(static_cast<double>(c.LexicalDensity), 100.0, 1e-12);
  // The complex words enter as a plain count and not as a percentage of the words: (2 + 3) * 0.4 =
  // 2.0.
  EXPECT_NEAR(static_cast<double>(c.FogIndex), (2 + wps) * 0.4, 1e-12);
  EXPECT_NEAR(static_cast<double>(c.GradeLevel), 0.39 * wps + 11.8 * spw - 15.9, 1e-12);
  EXPECT_NEAR(static_cast<double>(c.ReadingEase), 206.835 - 1.015 * wps - 84.6 * spw, 1e-12);
  EXPECT_EQ(Form->lblFog->Caption(), u"2.00 ");
  EXPECT_EQ(Form->pbFog->Position(), 2);
}

// The reading ease agrees with diction's style for a text whose words,
// sentences and syllables both count alike (one-syllable words).
TEST_F(StatisticsTest, ReadingEaseAgreesWithDiction) {
  // Must not contain an apostrophe, because the text is put between single quotes in the shell
  // command below. With 19 words in 3 sentences and one syllable each, the ease is 206.835 - 1.015
  // * 6.333 - 84.6, about 115.81.
  const std::string text = "The cat sat on the mat. The dog ran to the big red box. A man got a hat.";
  Lines({UTF8Decode(text), u""});
  const TDocumentCounts& c = Analyzed().Counts();
  ASSERT_EQ(c.Words, 19);
  ASSERT_EQ(c.Sentences, 3);
  ASSERT_EQ(c.TotalSyllables, 19);
  // Error output is merged in, so that if the program is not installed the shell's message appears
  // in the failure text below.
  const std::string out = RunCommand("printf '%s\\n' '" + text + "' | style 2>&1");
  const std::size_t at = out.find("Flesch Index: ");
  ASSERT_NE(at, std::string::npos) << "diction's style is missing: " << out;
  // 14 is the length of "Flesch Index: ", and stod stops at the first character behind the number.
  const double theirs = std::stod(out.substr(at + 14));
  // Rounding to one decimal can shift the printed figure by up to 0.05, so the tolerance is just
  // above that.
  EXPECT_NEAR(static_cast<double>(c.ReadingEase), theirs, 0.051);  // style shows one decimal
}

TEST_F(StatisticsTest, TheWordTableHoldsEachWordOnceInEveryCase) {
  // A word of 41 letters is counted as a word but kept out of the table, the unique words and the
  // syllables.
  const WideString longWord(41, u'x');
  Lines({u"Apple apple APPLE pear " + longWord});
  TDocumentStatisticsForm& f = Analyzed();
  const TDocumentCounts& c = f.Counts();
  EXPECT_EQ(c.Words, 5);
  EXPECT_EQ(c.UniqueWords, 2);
  EXPECT_EQ(c.TotalSyllables, 3 * 2 + 2);  // the long word adds none
  TZDRTable& table = f.WordTable();
  EXPECT_EQ(table.TableName(), u"wordlist");
  EXPECT_TRUE(table.InMemory());
  const std::vector<const char*> fields = {"id",        "WordText", "TotalCount", "Frequency",
                                           "WordLength", "Syllables", "IsCommon",  "Misspelled"};
  ASSERT_EQ(table.FieldCount(), static_cast<Integer>(fields.size()));
  for (std::size_t i = 0; i < fields.size(); ++i)
    EXPECT_EQ(table.Fields().Fields(static_cast<Integer>(i))->FieldName(), fields[i]);
  // In primary key order the first record is the word entered first, whatever order the list is
  // showing.
  table.SetIndexName(u"PrimaryKey");
  table.First();
  EXPECT_EQ(table.FieldByName("WordText")->AsString(), "Apple");  // as first written
  EXPECT_EQ(table.FieldByName("TotalCount")->AsInteger(), 3);
  // The list shows the word in lower case although the table keeps the spelling "Apple".
  ASSERT_EQ(ListedWords(), (std::vector<WideString>{u"apple", u"pear"}));
  TVirtualStringTree& list = *f.vstWords;
  // The share is taken from all 5 words, the long one included: 3 / 5 = 60 %. Against only the
  // words in the table it would be 75 %.
  EXPECT_EQ(list.Text(list.GetFirst(), TDocumentStatisticsForm::colCount), u"3 (60.00 %)");
  EXPECT_EQ(list.Text(list.GetFirst(), TDocumentStatisticsForm::colLength), u"5");
  EXPECT_EQ(list.Text(list.GetFirst(), TDocumentStatisticsForm::colSyllables), u"2");
  EXPECT_EQ(list.Header()->Columns()->Items(1)->Text(), u"Count");

  // A new opening empties the table shared by all.
  Lines({u"kiwi"});
  // From here on f, c, table and list refer to a destroyed dialog and must not be used. The new
  // dialog is built without Analyze() so that the table can be seen empty right after opening.
  Form.reset();
  Form = std::make_unique<TDocumentStatisticsForm>(nullptr, View, nullptr);
  EXPECT_EQ(Form->WordTable().RecordCount(), 0);
  Form->Analyze();
  EXPECT_EQ(ListedWords(), (std::vector<WideString>{u"kiwi"}));
}

TEST_F(StatisticsTest, HeadersSortAndReverse) {
  // ahora: 4 times, 5 letters, 3 syllables; casa 3, 4, 2; bb 2, 2, 1;
  // statistics 1, 10, 3.
  Lines({u"statistics bb casa ahora bb casa ahora casa ahora ahora"});
  TDocumentStatisticsForm& f = Analyzed();
  // Before any click the list is sorted by count, highest first.
  EXPECT_EQ(f.SortColumn(), TDocumentStatisticsForm::colCount);
  EXPECT_EQ(ListedWords(), (std::vector<WideString>{u"ahora", u"casa", u"bb", u"statistics"}));
  // A click on a different column starts ascending; a second click on the same column reverses it.
  f.HeaderClick(TDocumentStatisticsForm::colWord);
  EXPECT_EQ(ListedWords(), (std::vector<WideString>{u"ahora", u"bb", u"casa", u"statistics"}));
  f.HeaderClick(TDocumentStatisticsForm::colWord);
  EXPECT_EQ(ListedWords(), (std::vector<WideString>{u"statistics", u"casa", u"bb", u"ahora"}));
  f.HeaderClick(TDocumentStatisticsForm::colLength);
  EXPECT_EQ(ListedWords(), (std::vector<WideString>{u"bb", u"casa", u"ahora", u"statistics"}));
  f.HeaderClick(TDocumentStatisticsForm::colSyllables);
  // Only the first word is checked, because "ahora" and "statistics" tie at three syllables and
  // their order is not what matters here.
  EXPECT_EQ(ListedWords().front(), u"bb");
  EXPECT_FALSE(f.SortDescending());
  // A click on the header row itself goes the same way.
  TVTHeaderHitInfo hit;
  // The syllables column is already sorted ascending, so this second click, sent through the
  // list's own event, has to turn it to descending.
  hit.Column = TDocumentStatisticsForm::colSyllables;
  f.vstWords->OnHeaderClick(f.vstWords->Header(), hit);
  EXPECT_TRUE(f.SortDescending());
  EXPECT_EQ(f.vstWords->Text(f.vstWords->GetFirst(), TDocumentStatisticsForm::colSyllables), u"3");
  EXPECT_EQ(ListedWords().back(), u"bb");
}

TEST_F(StatisticsTest, TheBoxesHideWithoutANewAnalysisAndTheButtonsCopy) {
  fs::create_directories(Folder / "Dictionaries");
  // Written before the dialog is built. The entries have capitals and Windows line ends, yet they
  // must match "the" and "and" in the document.
  WriteFile(Folder / "Dictionaries/CommonWords.txt", "The\r\nand\r\n");
  std::unique_ptr<TSpellChecker> checker = TSpellChecker::OpenFirst(DefaultDictionaryFolders(), "en_US");
  ASSERT_NE(checker, nullptr);
  Lines({u"the cat and qzxwv reading"});
  TDocumentStatisticsForm& f = Analyzed(checker.get());
  f.HeaderClick(TDocumentStatisticsForm::colWord);
  ASSERT_EQ(ListedWords(), (std::vector<WideString>{u"and", u"cat", u"qzxwv", u"reading", u"the"}));
  // Any word still listed after this comes from the stored word table. If a box started a new
  // analysis, the list would become empty.
  View->Clear();  // a new analysis would find nothing
  f.cbHideMisspelled->SetChecked(true);
  EXPECT_EQ(ListedWords(), (std::vector<WideString>{u"and", u"cat", u"reading", u"the"}));
  f.cbHideCommon->SetChecked(true);
  EXPECT_EQ(ListedWords(), (std::vector<WideString>{u"cat", u"reading"}));
  f.cbHideSingle->SetChecked(true);
  // "Single" means one syllable, not one occurrence: "cat" and "reading" both occur once, but only
  // "cat" is hidden.
  EXPECT_EQ(ListedWords(), (std::vector<WideString>{u"reading"}));
  f.cbHideCommon->SetChecked(false);
  f.cbHideMisspelled->SetChecked(false);
  f.cbHideSingle->SetChecked(false);
  // Clearing the boxes brings all five words back, so hiding removes nothing from the table.
  ASSERT_EQ(ListedWords().size(), 5u);

  Clipboard()->SetAsText(u"before");
  f.btnCopy->Click();  // nothing selected: the clipboard stays
  EXPECT_EQ(Clipboard()->AsText(), u"before");
  f.btnSelectAll->Click();
  EXPECT_EQ(f.vstWords->SelectedCount(), 5u);
  f.btnCopy->Click();
  // The words are copied in the order of the list, joined by one blank here and by a line end
  // below, with nothing after the last word.
  EXPECT_EQ(Clipboard()->AsText(), u"and cat qzxwv reading the");
  f.btnCopyLines->Click();
  EXPECT_EQ(Clipboard()->AsText(), u"and\r\ncat\r\nqzxwv\r\nreading\r\nthe");

  // Without a spell checker nothing is misspelt.
  Lines({u"qzxwv"});
  // Builds a new dialog, so f is no longer valid here.
  Analyzed(nullptr).cbHideMisspelled->SetChecked(true);
  EXPECT_EQ(ListedWords(), (std::vector<WideString>{u"qzxwv"}));
}

// ---- the text viewer -------------------------------------------------------------------

class ViewerTest : public NotesTest {
protected:
  void SetUp() override {
    NotesTest::SetUp();
    dm->Dialogs = &Dialogs;
    dm->CommandWindows = &Windows;
  }
  void TearDown() override {
    // The viewer is reached through a global pointer. It is null when a test has already closed
    // the window, and deleting null does nothing.
    delete PlainTextForm;
    dm->CommandWindows = nullptr;
    Clipboard()->Clear();
    dm->Dialogs = nullptr;
    NotesTest::TearDown();
  }
  TPlainTextForm& Viewer() {
    // ASSERT_NE cannot be used here, because gtest's fatal checks need a function that returns
    // void.
    EXPECT_NE(PlainTextForm, nullptr);
    return *PlainTextForm;
  }
  // Opens the settings file anew on each call, so it sees what a closed window has just stored.
  // "-" stands for a value that is not there, which keeps it apart from an empty one.
  std::string Settings(const char* Name) {
    TplixRegistry settings(dm->Folders().SettingsFileName());
    settings.OpenKey("PlainTextForm", false);
    return settings.ValueExists(Name) ? settings.ReadString(Name) : std::string("-");
  }
  TScriptedDialogs Dialogs;
  TShellCommandWindows Windows;
};

TEST_F(ViewerTest, ShowsTextsWithTheirLinesBytesAndCommands) {
  // Built directly and given no text, to show the captions a window starts with.
  TPlainTextForm fresh(nullptr);
  EXPECT_EQ(fresh.Caption(), u"Text Viewer");
  EXPECT_EQ(fresh.lblLines->Caption(), u"0 Lines");
  EXPECT_EQ(fresh.lblBytes->Caption(), u"0 bytes");
  struct Row {
    TAction* Action;
    const char16_t* Caption;
    const char16_t* Hint;
  };
  for (const Row& r : std::vector<Row>{{fresh.actCopy, u"Copy Selection to Clipboard", nullptr},
                                       {fresh.actSelectAll, u"Select All", nullptr},
                                       {fresh.actSelectAllCopy, u"Select All and Copy", nullptr},
                                       {fresh.actWordWrap, u"Word Wrapping", u"Toggle Word Wrapping"},
                                       {fresh.actSaveAs, u"Save As...", u"Save Text to File"},
                                       {fresh.actSaveSelectionAs, u"Save Selection As...",
                                        u"Save Selected Text to File"}}) {
    EXPECT_EQ(r.Action->Caption(), r.Caption);
    // A null hint in the row means that the hint is not checked.
    if (r.Hint != nullptr) EXPECT_EQ(r.Action->Hint(), r.Hint);
  }
  EXPECT_EQ(fresh.rvs.TextStyles.size(), 2u);
  EXPECT_EQ(fresh.rvs.TextStyles[0].FontName, u"Courier New");
  EXPECT_TRUE(fresh.rvs.TextStyles[1].Jump);

  dm->ShowTextViewer(u"first line\r\nsecond line\nthird");
  TPlainTextForm& v = Viewer();
  EXPECT_TRUE(v.Visible());
  EXPECT_EQ(v.lblLines->Caption(), u"3 Lines");
  // Counts the text as it was passed in, with its mixed line ends: 10 + 2 + 11 + 1 + 5 = 29. The
  // view itself gives back \r\n after both lines, which would make 30.
  EXPECT_EQ(v.lblBytes->Caption(), u"29 bytes");
  EXPECT_EQ(v.rv->RVData().GetPlainText(), u"first line\r\nsecond line\r\nthird");
  // The enabled state of the actions is brought up to date by posted messages, so it is read only
  // after they have run, here and after the selection below.
  VclTest::RunPostedMessages();
  EXPECT_FALSE(v.actCopy->Enabled());
  EXPECT_FALSE(v.actSaveSelectionAs->Enabled());
  v.actSelectAllCopy->Execute();
  // The copied selection separates lines with \n alone, unlike GetPlainText().
  EXPECT_EQ(Clipboard()->AsText(), u"first line\nsecond line\nthird");
  VclTest::RunPostedMessages();
  EXPECT_TRUE(v.actCopy->Enabled());
  // The same window takes the next text.
  dm->ShowTextViewer(u"again");
  EXPECT_EQ(&Viewer(), &v);
  EXPECT_EQ(v.lblLines->Caption(), u"1 Lines");
}

TEST_F(ViewerTest, StreamsLoadThroughTheAutomaticLoader) {
  dm->ShowTextViewer(u"kept");
  TPlainTextForm& v = Viewer();
  TMemoryStream empty;
  // An empty stream leaves the shown text as it is and does not clear the window.
  v.LoadStream(empty, true);
  EXPECT_EQ(v.rv->RVData().GetPlainText(), u"kept");
  TMemoryStream utf8;
  // The literal is split before "e" because that letter is a hex digit and would join the \x9F
  // escape. In UTF-8 both special letters take two bytes, so 11 characters make the 13 bytes
  // expected below.
  const std::string bytes = "Gr\xC3\xBC\xC3\x9F" "e\r\nzwei";
  utf8.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  dm->ShowTextInViewer(utf8);
  EXPECT_EQ(v.rv->RVData().GetPlainText(), u"Gr\u00FC\u00DFe\r\nzwei");
  EXPECT_EQ(v.lblBytes->Caption(), u"13 bytes");
  EXPECT_EQ(v.lblLines->Caption(), u"2 Lines");
  TMemoryStream ansi;
  // \xE9 followed by a blank is not valid UTF-8, so the loader must fall back to windows-1252,
  // where \x80 is the euro sign.
  const std::string cp = "caf\xE9 \x80";
  ansi.WriteBuffer(cp.data(), static_cast<Integer>(cp.size()));
  dm->ShowTextInViewer(ansi);
  EXPECT_EQ(v.rv->RVData().GetPlainText(), u"caf\u00E9 \u20AC");
}

TEST_F(ViewerTest, AddressesBecomeLinksWhereTheirDomainIsKnown) {
  dm->ShowTextViewer(u"see http://example.com/a and http://example.qqqq/b or write to me@host.qqqq now");
  TCustomRVData& data = Viewer().rv->RVData();
  std::vector<WideString> links;
  // Style 1 is the viewer's link style, so its items are exactly the recognised addresses. The web
  // address with the unknown ending "qqqq" stays plain text, while the mail address is linked in
  // spite of the same ending.
  for (Integer i = 0; i < data.ItemCount(); ++i)
    if (data.GetItemStyle(i) == 1) links.push_back(data.GetItemTextW(i));
  EXPECT_EQ(links, (std::vector<WideString>{u"http://example.com/a", u"me@host.qqqq"}));
  EXPECT_EQ(caption_fit::Clipped(PlainTextForm), std::vector<std::string>());
  EXPECT_EQ(caption_fit::Overlaps(PlainTextForm), std::vector<std::string>());
  ASSERT_TRUE(VclTest::GrabPng(PlainTextForm, ShotFile("PlainTextForm.png")));
}

TEST_F(ViewerTest, WrappingFollowsTheStoredSetting) {
  dm->ShowTextViewer(u"x");
  TPlainTextForm* first = &Viewer();
  EXPECT_FALSE(first->WordWrapping());  // no setting: no wrapping
  VclTest::RunPostedMessages();
  EXPECT_FALSE(first->actWordWrap->Checked());
  first->actWordWrap->Execute();
  EXPECT_TRUE(first->WordWrapping());
  EXPECT_TRUE(first->actWordWrap->Checked());
  // Set before closing, because the bounds are read back from the settings afterwards, and chosen
  // so that a new window is unlikely to have them by default.
  first->SetBounds(40, 50, 610, 420);
  first->Close();
  // Closing only posts the window's destruction. Once the messages have run, the global pointer is
  // null and first must not be used.
  VclTest::RunPostedMessages();
  EXPECT_EQ(PlainTextForm, nullptr);
  // The setting is stored the other way round: "0" under NoWrapping means that wrapping is on.
  EXPECT_EQ(Settings("NoWrapping"), "0");
  EXPECT_EQ(Settings("Maximized"), "0");
  EXPECT_EQ(Settings("Width"), "610");
  // A new window with the stored bounds and wrapping.
  dm->ShowTextViewer(u"y");
  TPlainTextForm& second = Viewer();
  EXPECT_EQ(second.Left(), 40);
  EXPECT_EQ(second.Top(), 50);
  EXPECT_EQ(second.Width(), 610);
  EXPECT_EQ(second.Height(), 420);
  EXPECT_TRUE(second.WordWrapping());
}

TEST_F(ViewerTest, SavingKeepsEveryCharacter) {
  dm->ShowTextViewer(u"caf\u00E9 \u20AC\r\nline two");
  TPlainTextForm& v = Viewer();
  const fs::path out = fs::path(Folder / "out") / "text.txt";
  fs::create_directories(out.parent_path());
  // The scripted save dialog answers with this path, so no real dialog opens.
  Dialogs.SaveAnswer = UTF8Decode(out.string());
  ASSERT_TRUE(v.SaveTextAs(false));
  ASSERT_EQ(Dialogs.SaveDialogs.size(), 1u);
  EXPECT_EQ(Dialogs.SaveDialogs[0].Title, u"Vellumix  - Export Text as File");
  EXPECT_EQ(Dialogs.SaveDialogs[0].Filter, u"Plain Text files (*.txt)|*.txt");
  EXPECT_EQ(Dialogs.SaveDialogs[0].DefaultExtension, u"txt");
  // The folder of the chosen file is remembered for the next save, with a slash at its end.
  EXPECT_EQ(dm->SaveDialog1.InitialFolder, UTF8Decode(out.parent_path().string() + "/"));
  {
    // The inner block closes the file before the next save writes to the same path.
    TFileStream in(out.string(), fmOpenRead);
    EXPECT_EQ(StreamBytes(in), "caf\xE9 \x80\r\nline two");  // windows-1252: every character fits
  }

  dm->ShowTextViewer(u"\u03A9mega and more");
  EXPECT_FALSE(v.SaveTextAs(true));  // nothing selected
  // Offsets count from 1 and the end lies before character 6, so this selects the five characters
  // of the first word.
  v.rv->SetSelectionBounds(0, 1, 0, 6);
  ASSERT_TRUE(v.SaveTextAs(true));
  {
    TFileStream again(out.string(), fmOpenRead);
    // The omega has no place in windows-1252, so the file is written as UTF-8 with a byte order
    // mark. The longer text saved before is fully replaced.
    EXPECT_EQ(StreamBytes(again), "\xEF\xBB\xBF\xCE\xA9mega");  // UTF-8 keeps the omega
  }
  // A file that cannot be written is said so, and nothing counts as saved.
  Dialogs.SaveAnswer = UTF8Decode(Folder / "missing/folder/text.txt");
  EXPECT_FALSE(v.SaveTextAs(false));
  // One message in total: the refused save without a selection above returned false but showed
  // nothing.
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].first, TDataModuleMessage::Error);
}

// ---- on a real database, from the editor's command ---------------------------------------------

class StatisticsDatabaseTest : public ::testing::Test {
protected:
  void SetUp() override {
    VclTest::Begin();
    // The path of the template database comes from the environment; without it the fixture stops
    // here. TearDown still runs after such a stop, which is why it checks dm for null.
    const char* templateFile = std::getenv("VX_DEFAULTS_TEMPLATE");
    ASSERT_NE(templateFile, nullptr);
    fs::create_directories(Folder / "System");
    fs::copy_file(templateFile, Folder / "System/Defaults.ds4");
    // Points the configuration folder into the test folder before the data module is created, so
    // the user's own settings are not touched.
    setenv("XDG_CONFIG_HOME", (Folder / "config").c_str(), 1);
    dm = new Tdm(nullptr);
    dm->SetFolders(TAppFolders::InFolder(Folder.Path()));
    dm->DataModuleCreate();
    // The document database starts as a second copy of the template, so the tests write to their
    // own file.
    fs::copy_file(Folder / "System/Defaults.ds4", Folder / "stats.vxm");
    dm->Dialogs = &Dialogs;
    dm->CommandWindows = &Windows;
    dm->Settings.CurrentDatabaseFileName = UTF8Decode(Folder / "stats.vxm");
    ASSERT_TRUE(dm->OpenDatabaseByName(dm->Settings.CurrentDatabaseFileName));
  }
  void TearDown() override {
    // The form goes first, while the data module and its database still exist.
    delete Host;
    if (dm != nullptr) {
      dm->Dialogs = nullptr;
      dm->CommandWindows = nullptr;
      dm->CloseDatabase();
      delete dm;
      dm = nullptr;
    }
    unsetenv("XDG_CONFIG_HOME");
    SetThemeColor(clBtnFace);
    VclTest::RunPostedMessages();
    VclTest::End();
  }
  TTestFolder Folder{"statsdb"};
  TScriptedDialogs Dialogs;
  TShellCommandWindows Windows;
  TNotesAndJournalsForm* Host = nullptr;
};

TEST_F(StatisticsDatabaseTest, TheEditorsCommandShowsTheStatisticsOfATypedDocument) {
  const Integer top = dm->GetTopFolderId(200);
  ASSERT_GT(top, 0);
  const Integer id = dm->AddFolderRecord(top, 202, u"Counted", 0, Now(), 1, WideString(), false);
  ASSERT_GT(id, 0);
  Host = new TNotesAndJournalsForm(nullptr);
  Host->SetBounds(0, 0, 900, 560);
  dm->SectionForms[static_cast<size_t>(SectionDocuments)] = Host;
  Host->Show();
  TVirtualStringTree* tree = Host->vstNJTree;
  // Finds the tree node by its record id and selects it with a real mouse click, 4 pixels inside
  // the text and halfway down the row, so the note opens the way it does for a user.
  for (TVirtualNode* n = tree->GetFirst(); n != nullptr; n = tree->GetNext(n)) {
    const TFolderNodeData* data = tree->GetNodeRecord<TFolderNodeData>(n);
    if (data == nullptr || data->id != id) continue;
    const TRect r = tree->GetDisplayRect(n, 0, true);
    VclTest::Click(tree, r.Left + 4, (r.Top + r.Bottom) / 2);
    VclTest::RunPostedMessages();
  }
  ASSERT_EQ(Host->CurrentItemId(), id);
  TNoteEditForm* pane = Host->NoteEdit;
  pane->rve->SetFocus();
  // Seven different words. Only the full stop after "fun" ends a sentence, since the text stops
  // without one.
  VclTest::TypeText(pane->rve, u"Reading statistics is fun. Casa perro leer");
  VclTest::RunPostedMessages();

  bool shown = false;
  // The answer must be set up before the command is executed: the dialog is modal, and Execute()
  // returns only after this function has closed it.
  VclTest::AnswerModal([&](TCustomForm* Shown) {
    auto* form = dynamic_cast<TDocumentStatisticsForm*>(Shown);
    // A failed ASSERT leaves only this function and not the test, so the flag set below is checked
    // again after the command.
    ASSERT_NE(form, nullptr);
    shown = true;
    VclTest::RunPostedMessages();  // the analysis runs once the dialog shows
    const TDocumentCounts& c = form->Counts();
    EXPECT_EQ(c.Words, 7);
    EXPECT_EQ(c.Sentences, 1);
    EXPECT_EQ(c.Paragraphs, 1);
    EXPECT_EQ(form->lblWordCount->Caption(), u"7 ");
    EXPECT_EQ(form->lblUniqueWords->Caption(), u"7 ");
    // rfind with position 0 can match only at the start, so this asks whether the caption begins
    // with the text.
    EXPECT_EQ(form->Caption().rfind(u"Contains: ", 0), 0u);
    EXPECT_TRUE(VclTest::GrabPng(form, ShotFile("DocumentStatisticsForm.png")));
    form->Tabs->SetTabIndex(1);
    EXPECT_TRUE(form->PageWordList->Visible());
    EXPECT_EQ(form->vstWords->RootNodeCount(), 7u);
    EXPECT_TRUE(VclTest::GrabPng(form, ShotFile("DocumentStatisticsWordList.png")));
    // Ends the modal dialog, which lets Execute() below return.
    form->btnClose->Click();
  });
  pane->Commands->actDocumentStatistics->Execute();
  // Without this check the test would pass even if the command opened no dialog, because none of
  // the checks inside the function would run.
  EXPECT_TRUE(shown);
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
  EXPECT_TRUE(Dialogs.Messages.empty());
}

}  // namespace
