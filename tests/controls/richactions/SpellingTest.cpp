// Spelling over the installed en_US dictionary, the user's words, the
// thesaurus and the replacement list of automatic correction.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <algorithm>
#include <fstream>

#include "platform/rtl/Strings.h"
#include "platform/spell/Spelling.h"

namespace {

// Tests spelling in two layers. First the checker, the thesaurus and the correction list are used
// alone, on the installed en_US data and on the file named by VX_AUTOCORRECT. Then
// SpellingInEditor joins them to a real editor through TRVSpellingSetup and TRVSpellingActions,
// and the commands are run with handlers that answer their modal dialogs. Words the user adds go
// to a list in a temp folder, which is removed at the end.
TEST(Spelling, KnownAndUnknownWords) {
  auto checker = TSpellChecker::OpenFirst(DefaultDictionaryFolders(), "en_US");
  ASSERT_NE(checker, nullptr);
  EXPECT_EQ(checker->Dictionary().Language, "en_US");
  struct {
    const char16_t* Word;
    // Numbers and the empty word count as known, so they are never reported as mistakes. A capital
    // at the start doesn't make a known word unknown.
    bool Known;
  } cases[] = {{u"house", true}, {u"House", true}, {u"recieve", false}, {u"speling", false},
               {u"Washington", true}, {u"qwzxv", false}, {u"2026", true}, {u"", true}};
  for (const auto& c : cases) EXPECT_EQ(checker->IsKnownWord(c.Word), c.Known) << UTF8Encode(c.Word);
  const auto s = checker->Suggest(u"recieve");
  ASSERT_FALSE(s.empty());
  // The order matters: the spelling dialog puts the first suggestion into its change box.
  EXPECT_EQ(s.front(), u"receive");
}

}  // namespace

#include "PackFixture.h"
#include "controls/richactions/RVSpellForms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WideStrings.h"

namespace {

// Returns a folder that exists and is empty. The caller removes it.
std::filesystem::path TempFolder(const std::string& Name) {
  const auto f = std::filesystem::temp_directory_path() / ("vx-spell-" + Name + "-" + std::to_string(std::random_device{}()));
  std::filesystem::remove_all(f);
  std::filesystem::create_directories(f);
  return f;
}

TEST(Spelling, DictionariesUserWordsAndIgnored) {
  const auto all = FindDictionaries(DefaultDictionaryFolders());
  ASSERT_FALSE(all.empty());
  EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const auto& d) { return d.Language == "en_US"; }));
  const auto folder = TempFolder("user");
  // The "Dictionaries" subfolder isn't created here, so storing the first word has to create it
  // too.
  const std::string list = (folder / "Dictionaries" / "UserWords.txt").string();
  {
    auto checker = TSpellChecker::OpenFirst(DefaultDictionaryFolders(), "en_US");
    checker->SetUserWordList(list);
    // Checked before AddWord, or the check after it would prove nothing.
    EXPECT_FALSE(checker->IsKnownWord(u"Vellumix"));
    checker->AddWord(u"Vellumix");
    EXPECT_TRUE(checker->IsKnownWord(u"Vellumix"));
    checker->IgnoreAll(u"zzxq");
    EXPECT_TRUE(checker->IsKnownWord(u"zzxq"));
    // Ignoring a word covers its other spellings in capitals.
    EXPECT_TRUE(checker->IsKnownWord(u"ZZXQ"));
  }
  // The first checker is gone by now, so the word must have reached the disk.
  std::ifstream in(list);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "Vellumix");
  // A new session knows the user's words but not the ignored ones.
  auto again = TSpellChecker::OpenFirst(DefaultDictionaryFolders(), "en_US");
  again->SetUserWordList(list);
  EXPECT_TRUE(again->IsKnownWord(u"Vellumix"));
  EXPECT_FALSE(again->IsKnownWord(u"zzxq"));
  // One word only: the ignored one was not written to the list.
  ASSERT_EQ(again->UserWords().size(), 1u);
  std::filesystem::remove_all(folder);
}

TEST(Spelling, ThesaurusMeaningsAndSynonyms) {
  auto thes = TThesaurus::Open(DefaultThesaurusFolders(), "en_US");
  ASSERT_NE(thes, nullptr);
  const auto meanings = thes->Lookup(u"Happy");  // found in lower case
  // The count and the entries belong to the installed thesaurus. The editor test below uses the
  // third meaning, index 2, too.
  ASSERT_EQ(meanings.size(), 4u);
  EXPECT_EQ(meanings[0].Definition, u"(adj) blessed (similar term)");
  EXPECT_NE(std::find(meanings[0].Synonyms.begin(), meanings[0].Synonyms.end(), u"glad (related term)"),
            meanings[0].Synonyms.end());
  EXPECT_EQ(meanings[2].Synonyms, (std::vector<WideString>{u"glad", u"willing (similar term)"}));
  EXPECT_TRUE(thes->Lookup(u"qwzxvv").empty());
  EXPECT_TRUE(thes->Lookup(u"").empty());
}

TEST(Spelling, AutoCorrectListShippedInSystem) {
  const char* file = std::getenv("VX_AUTOCORRECT");
  ASSERT_NE(file, nullptr);
  TAutoCorrectList list;
  ASSERT_TRUE(list.LoadFromFile(file));
  EXPECT_GT(list.Count(), 10);
  struct {
    const char16_t* Word;
    const char16_t* Right;
  } cases[] = {{u"teh", u"the"}, {u"Teh", u"The"}, {u"TEH", u"The"}, {u"recieve", u"receive"}, {u"alot", u"a lot"},
               {u"dont", u"don't"}};
  for (const auto& c : cases) {
    WideString r;
    ASSERT_TRUE(list.Find(c.Word, r)) << UTF8Encode(c.Word);
    EXPECT_EQ(r, c.Right) << UTF8Encode(c.Word);
  }
  WideString r;
  EXPECT_FALSE(list.Find(u"house", r));
  TAutoCorrectList missing;
  EXPECT_FALSE(missing.LoadFromFile("/nonexistent/AutoCorrect.txt"));
  EXPECT_EQ(missing.Count(), 0);
}

using packtest::PackTest;

// Adds the spelling setup and its actions to the editor of PackTest. Setup owns the checker and
// the thesaurus; Panel only points to them.
class SpellingInEditor : public PackTest {
protected:
  void SetUp() override {
    PackTest::SetUp();
    Folder = TempFolder("editor");
    Setup.UserWordList = (Folder / "UserWords.txt").string();
    // A fatal failure here skips the test's body, but TearDown still runs; resetting the empty
    // Actions is then harmless.
    ASSERT_TRUE(Setup.Open("en_US"));
    Panel.SpellChecker = Setup.SpellChecker.get();
    Panel.Thesaurus = Setup.Thesaurus.get();
    // The actions get the addresses of Setup and of the two switches, so these must live longer
    // than Actions.
    Actions = std::make_unique<TRVSpellingActions>(Form.get(), List, Pack.get(), &Setup, &SpellAsYouType, &AutoCorrect);
  }
  void TearDown() override {
    // Goes first, while the form, the action list and the pack given to it still exist.
    Actions.reset();
    PackTest::TearDown();
    std::filesystem::remove_all(Folder);
  }
  // Makes the text a single item, number 0, which the selections in the tests rely on. Format must
  // follow the adding of text before a caret can be placed.
  void Text(const char16_t* T) {
    Edit->Clear();
    Edit->AddNLW(T, 0, 0);
    Edit->Format();
    Edit->CaretToStart();
  }
  std::string Plain() { return UTF8Encode(Edit->RVData().GetPlainText()); }
  std::filesystem::path Folder;
  TRVSpellingSetup Setup;
  bool SpellAsYouType = true, AutoCorrect = true;
  std::unique_ptr<TRVSpellingActions> Actions;
};

TEST_F(SpellingInEditor, CheckSpellingWalksTheMisspeltWords) {
  Text(u"Thiss is a speling tst, speling again. Zorbex and zorbex.");
  std::vector<std::string> shown;
  // Queues the answer to one dialog. The answers are given in the order of the calls, so they must
  // match the order in which the words come up.
  auto answer = [&](std::function<void(TfrmRVSpell&)> Act) {
    // Act is captured by value, because the handler runs after this lambda has returned.
    VclTest::AnswerModal([&, Act](TCustomForm* F) {
      auto* d = dynamic_cast<TfrmRVSpell*>(F);
      ASSERT_NE(d, nullptr);
      // The word in its context: the marked run of the context view.
      TCustomRVData& context = d->rvContext->RVData();
      for (Integer i = 0; i < context.ItemCount(); ++i)
        if (context.GetItemStyle(i) == 1) shown.push_back(UTF8Encode(context.GetItemTextW(i)));
      Act(*d);
    });
  };
  answer([](TfrmRVSpell& D) {
    ASSERT_GE(D.lstSuggestions->Items()->IndexOf(u"This"), 0);
    // The first suggestion stands in the change box at first.
    EXPECT_EQ(D.edChangeTo->Text(), D.lstSuggestions->Items()->Strings(0));
    D.edChangeTo->SetText(u"This");
    // Typing in the change box leaves the context as it was; the text changes only on the button.
    EXPECT_EQ(UTF8Encode(D.rvContext->RVData().GetPlainText()),
              "Thiss is a speling tst, speling again. Zorbex and zorbex.");
    D.btnChange->Click();
  });
  answer([](TfrmRVSpell& D) {
    D.edChangeTo->SetText(u"spelling");
    D.btnChangeAll->Click();
  });
  answer([](TfrmRVSpell& D) { D.btnAdd->Click(); });        // "tst"
  answer([](TfrmRVSpell& D) { D.btnIgnoreAll->Click(); });  // "Zorbex"
  List->UpdateActions();
  ASSERT_TRUE(Actions->actCheckSpelling->Enabled());
  ASSERT_TRUE(Actions->actCheckSpelling->Execute());
  // Six misspelt words, but four dialogs: "Change All" settles the second "speling", and "Ignore
  // All" on "Zorbex" also covers "zorbex".
  EXPECT_EQ(shown, (std::vector<std::string>{"Thiss", "speling", "tst", "Zorbex"}));
  EXPECT_EQ(Plain(), "This is a spelling tst, spelling again. Zorbex and zorbex.");
  EXPECT_TRUE(Setup.SpellChecker->IsKnownWord(u"tst"));
  EXPECT_EQ(Setup.SpellChecker->UserWords(), (std::vector<WideString>{u"tst"}));
  EXPECT_EQ(VclTest::UnansweredModals(), 0);

  // Ignore goes on to the next word; Cancel stops the walk.
  Text(u"Qwertz one qwertz two Asdfgh.");
  shown.clear();
  answer([](TfrmRVSpell& D) { D.btnIgnore->Click(); });
  answer([](TfrmRVSpell& D) { D.btnCancel->Click(); });
  EXPECT_EQ(RVCheckSpelling(*Edit, *Setup.SpellChecker, &Panel), 0);
  // Ignore holds for one occurrence, so "qwertz" comes up after "Qwertz". Cancel there means that
  // "Asdfgh" is never shown.
  EXPECT_EQ(shown, (std::vector<std::string>{"Qwertz", "qwertz"}));
  EXPECT_EQ(Plain(), "Qwertz one qwertz two Asdfgh.");
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

TEST_F(SpellingInEditor, LiveSpellingMarksAndTheSwitch) {
  // Reads the switch, the checker and the read-only state at each call, so changes made later in
  // the test take effect.
  Edit->OnSpellingCheck = [this](TObject*, const WideString& Word, Integer, bool& Misspelled) {
    Misspelled = RVLiveSpellingMisspelt(Setup.SpellChecker.get(), SpellAsYouType, Edit->ReadOnly(), Word);
  };
  Text(u"A speling mistaek here.");
  Edit->StartLiveSpelling();
  // The words are checked in posted messages, so these must run before the marks can be read.
  VclTest::RunPostedMessages();
  EXPECT_EQ(Edit->MisspeltWords(), (std::vector<WideString>{u"speling", u"mistaek"}));
  List->UpdateActions();
  EXPECT_TRUE(Actions->actSpellAsYouType->Checked());
  ASSERT_TRUE(Actions->actSpellAsYouType->Execute());  // off: the marks go
  // The action flips the fixture's own variable, through the pointer it was given.
  EXPECT_FALSE(SpellAsYouType);
  EXPECT_FALSE(Edit->LiveSpellingActive());
  EXPECT_TRUE(Edit->MisspeltWords().empty());
  ASSERT_TRUE(Actions->actSpellAsYouType->Execute());
  VclTest::RunPostedMessages();
  EXPECT_TRUE(Edit->LiveSpellingActive());
  EXPECT_EQ(Edit->MisspeltWords().size(), 2u);
  // Read-only editors are never marked, and the switches are off.
  EXPECT_FALSE(RVLiveSpellingMisspelt(Setup.SpellChecker.get(), true, true, u"speling"));
  Edit->SetReadOnly(true);
  List->UpdateActions();
  EXPECT_FALSE(Actions->actSpellAsYouType->Enabled());
  EXPECT_FALSE(Actions->actCheckSpelling->Enabled());
  EXPECT_TRUE(Actions->actSpellingOptions->Enabled());
}

TEST_F(SpellingInEditor, WithoutADictionaryThereIsNoChecker) {
  TRVSpellingSetup none;
  // This folder is never created, so the search finds neither a dictionary nor a thesaurus.
  none.DictionaryFolders = {(Folder / "empty").string()};
  none.ThesaurusFolders = {(Folder / "empty").string()};
  EXPECT_FALSE(none.Open("en_US"));
  EXPECT_EQ(none.SpellChecker, nullptr);
  EXPECT_EQ(none.Thesaurus, nullptr);
  // Without a checker no word is misspelt, or the whole text would be marked.
  EXPECT_FALSE(RVLiveSpellingMisspelt(none.SpellChecker.get(), true, false, u"qwzxv"));
  bool live = true, correct = true;
  TRVSpellingActions actions(Form.get(), List, Pack.get(), &none, &live, &correct);
  List->UpdateActions();
  EXPECT_FALSE(actions.actCheckSpelling->Enabled());
  EXPECT_FALSE(actions.actThesaurus->Enabled());
  EXPECT_TRUE(actions.actSpellingOptions->Enabled());
  // A disabled action refuses to run and returns false, so no dialog needs an answer.
  EXPECT_FALSE(actions.actCheckSpelling->Execute());
}

TEST_F(SpellingInEditor, ThesaurusReplacesTheWordAtTheCaret) {
  Text(u"A happy day");
  // Offsets count from 1 and name the place before a character. "h" is character 3, so 5 is the
  // caret between "ha" and "ppy".
  Edit->SetSelectionBounds(0, 5, 0, 5);  // inside "happy"
  Integer item = 0, offset = 0;
  WideString word;
  ASSERT_TRUE(RVWordAtCaret(*Edit, item, offset, word));
  EXPECT_EQ(word, u"happy");
  VclTest::AnswerModal([](TCustomForm* F) {
    auto* d = dynamic_cast<TfrmRVThesaurus*>(F);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->edLookedUp->Text(), u"happy");
    EXPECT_EQ(d->lstMeanings->Count(), 4);
    d->lstMeanings->SetItemIndex(2);
    // The test calls this itself to show the synonyms of the meaning it has just set. The first
    // synonym becomes the replacement.
    d->ShowMeaning(2);
    EXPECT_EQ(d->lstSynonyms->Items()->Strings(0), u"glad");
    EXPECT_EQ(d->edReplaceWith->Text(), u"glad");
    d->btnOK->Click();
  });
  List->UpdateActions();
  ASSERT_TRUE(Actions->actThesaurus->Enabled());
  ASSERT_TRUE(Actions->actThesaurus->Execute());
  EXPECT_EQ(Plain(), "A glad day");
  // One undo brings the old word back whole, so the replacement is a single step.
  Edit->Undo();
  EXPECT_EQ(Plain(), "A happy day");
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

TEST_F(SpellingInEditor, OptionsChooseAmongTheInstalledDictionaries) {
  // Gives the dialog a word to list, and shows that OK doesn't lose it.
  Setup.SpellChecker->AddWord(u"Quillet");
  VclTest::AnswerModal([](TCustomForm* F) {
    auto* d = dynamic_cast<TfrmRVSpellOptions*>(F);
    ASSERT_NE(d, nullptr);
    ASSERT_GE(d->lstDictionaries->Count(), 1);
    EXPECT_GE(d->lstDictionaries->ItemIndex(), 0);
    EXPECT_NE(UTF8Encode(d->lstDictionaries->Items()->Strings(d->lstDictionaries->ItemIndex())).find("en_US"),
              std::string::npos);
    EXPECT_EQ(d->lstUserWords->Items()->Strings(0), u"Quillet");
    d->btnOK->Click();
  });
  ASSERT_TRUE(Actions->actSpellingOptions->Execute());
  EXPECT_EQ(Setup.SpellChecker->Dictionary().Language, "en_US");
  EXPECT_TRUE(Setup.SpellChecker->IsKnownWord(u"Quillet"));
  // Panel holds a plain pointer. If OK puts another checker into Setup, Panel must follow, or it
  // would point to a freed one.
  EXPECT_EQ(Panel.SpellChecker, Setup.SpellChecker.get());
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

TEST_F(SpellingInEditor, AutoCorrectionOfTheWordBeforeTheCaret) {
  ASSERT_TRUE(Setup.AutoCorrect.LoadFromFile(std::getenv("VX_AUTOCORRECT")));
  Text(u"I saw teh");
  // The text has 9 characters, so offset 10 is its end, right behind "teh".
  Edit->SetSelectionBounds(0, 10, 0, 10);
  EXPECT_TRUE(RVAutoCorrectBeforeCaret(*Edit, Setup.AutoCorrect));
  EXPECT_EQ(Plain(), "I saw the");
  Text(u"Teh end");
  // Offset 4 is right behind "Teh", with more text following: the word needn't be the last one.
  Edit->SetSelectionBounds(0, 4, 0, 4);
  EXPECT_TRUE(RVAutoCorrectBeforeCaret(*Edit, Setup.AutoCorrect));
  EXPECT_EQ(Plain(), "The end");
  // Inside a word, or a word without a correction: nothing.
  Text(u"tehx house");
  // The caret stands between "teh" and "x". The part before it is in the list, but the word goes
  // on, so it isn't corrected.
  Edit->SetSelectionBounds(0, 4, 0, 4);
  EXPECT_FALSE(RVAutoCorrectBeforeCaret(*Edit, Setup.AutoCorrect));
  Edit->SetSelectionBounds(0, 11, 0, 11);
  EXPECT_FALSE(RVAutoCorrectBeforeCaret(*Edit, Setup.AutoCorrect));
  EXPECT_EQ(Plain(), "tehx house");
}

}  // namespace
