/*
 * Finds words in the text items of a rich-text editor, checks them or looks them up, and replaces
 * them by selecting the word and calling InsertText. The spelling walk, the caret lookup and the
 * automatic correction share one word splitter, whose offsets count from 0, while the editor's
 * offsets count from 1. The dialogs only gather a choice; the functions that open them apply it.
 * The setup object owns the checker and the thesaurus, and the actions at the end reach them
 * through it on each use, because reopening a dictionary replaces both.
 */
#include "controls/richactions/RVSpellForms.h"

#include <map>

#include "controls/richactions/RVActions.h"
#include "controls/richactions/RVFormLayout.h"
#include "platform/richview/RVEdit.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WideStrings.h"

namespace {


// A letter is known by its upper and lower case being different, so a space or a hyphen ends a
// word. Digits and the two apostrophes have no case and need tests of their own.
bool WordChar(char16_t C) {
  if (C >= u'0' && C <= u'9') return true;
  if (C == u'\'' || C == u'\u2019') return true;
  const WideString one(1, C);
  return WideUpperCase(one) != WideLowerCase(one);
}

// The words of Text from From on: start (from 0) and length.
std::vector<std::pair<Integer, Integer>> Words(const WideString& Text, Integer From) {
  // Cuts the text into runs of word characters and drops the apostrophes at the edges of a run, so
  // that single quotes around a word stay out of it. For don't in single quotes the run is 0 to 7
  // and the result is start 1, length 5.
  std::vector<std::pair<Integer, Integer>> out;
  // A negative From counts as 0. From 2 in "hello you" moves on to 5, so that "llo" is not taken
  // for a word.
  Integer i = std::max<Integer>(0, From);
  // A start inside a word goes to its end first.
  while (i > 0 && i < static_cast<Integer>(Text.size()) && WordChar(Text[static_cast<std::size_t>(i - 1)]) &&
         WordChar(Text[static_cast<std::size_t>(i)]))
    ++i;
  const Integer n = static_cast<Integer>(Text.size());
  while (i < n) {
    while (i < n && !WordChar(Text[static_cast<std::size_t>(i)])) ++i;
    Integer start = i;
    while (i < n && WordChar(Text[static_cast<std::size_t>(i)])) ++i;
    Integer end = i;
    // Trimming moves start and end but not i, so the outer loop still goes on behind the whole
    // run.
    auto apostrophe = [&](Integer k) { return Text[static_cast<std::size_t>(k)] == u'\'' || Text[static_cast<std::size_t>(k)] == u'\u2019'; };
    while (start < end && apostrophe(start)) ++start;
    while (end > start && apostrophe(end - 1)) --end;
    // A run of nothing but apostrophes has shrunk to nothing and is left out.
    if (end > start) out.emplace_back(start, end - start);
  }
  return out;
}

}  // namespace

// ---- the setup -------------------------------------------------------------------------------

bool TRVSpellingSetup::Open(const AnsiString& Language) {
  // The assignment frees the checker held before, so raw pointers to it must be renewed after
  // Open; the same goes for the thesaurus below.
  SpellChecker = TSpellChecker::OpenFirst(DictionaryFolders, Language);
  if (SpellChecker && !UserWordList.empty()) SpellChecker->SetUserWordList(UserWordList);
  // The dictionary opened may be for another language than the one asked for. The thesaurus
  // follows the dictionary, and Language counts only when none was opened.
  Thesaurus = TThesaurus::Open(ThesaurusFolders, SpellChecker ? SpellChecker->Dictionary().Language : Language);
  return SpellChecker != nullptr;
}

bool RVLiveSpellingMisspelt(const TSpellChecker* Checker, bool SpellAsYouType, bool ReadOnly, const WideString& Word) {
  // Without a checker no word is reported. The checker comes last, so no word is looked up while
  // the option is off or the editor is read-only.
  return SpellAsYouType && !ReadOnly && Checker && !Checker->IsKnownWord(Word);
}

// ---- "Spelling" ------------------------------------------------------------------------------

TfrmRVSpell::TfrmRVSpell(TComponent* AOwner, TRVAControlPanel* Panel)
    : TfrmRVDialog(AOwner, Panel, u"Spelling", 480, 330), FStyle(std::make_unique<TRVStyle>()) {
  lblNotFound = AddLabel(this, 12, 8, u"Not in dictionary:", 300);
  FStyle->TextStyles[0].FontName = u"Tahoma";
  FStyle->TextStyles[0].Unicode = true;
  // ShowWord draws the misspelt word in text style 1, so this copy has to be the second entry of
  // the sheet.
  TFontInfo marked = FStyle->TextStyles[0];
  marked.Color = rvclRed;
  marked.Style.Include(fsBold);
  FStyle->TextStyles.push_back(marked);
  rvContext = RVPlace<TRichView>(this, this, 12, 30, 340, 70);
  rvContext->SetStyle(FStyle.get());
  AddLabel(this, 12, 108, u"C&hange to:", 100);
  edChangeTo = AddEdit(this, 12, 128, 340);
  AddLabel(this, 12, 158, u"Suggestio&ns:", 100);
  lstSuggestions = RVPlace<TListBox>(this, this, 12, 178, 340, 140);
  // A chosen suggestion is copied to the edit box, the only place ChangeTo reads, so the user can
  // still alter it there.
  lstSuggestions->OnClick = [this](TObject*) {
    const Integer i = lstSuggestions->ItemIndex();
    if (i >= 0) edChangeTo->SetText(lstSuggestions->Items()->Strings(i));
  };
  lstSuggestions->OnDblClick = [this](TObject*) { SetModalResult(mrSpellChange); };
  // Each button closes the modal dialog with its own result, which RVCheckSpelling switches on.
  auto button = [&](Integer Y, const char16_t* Text, Integer Result) {
    TButton* b = AddButton(this, 364, Y, 104, Text);
    b->SetModalResult(Result);
    return b;
  };
  btnIgnore = button(30, u"&Ignore", mrSpellIgnore);
  btnIgnoreAll = button(62, u"I&gnore All", mrSpellIgnoreAll);
  btnChange = button(104, u"&Change", mrSpellChange);
  btnChangeAll = button(136, u"Change A&ll", mrSpellChangeAll);
  btnAdd = button(178, u"&Add", mrSpellAdd);
  // mrCancel has no case of its own in RVCheckSpelling and ends the walk through the default
  // branch.
  btnCancel = button(291, RVAMessage(rvam_btn_Cancel).c_str(), mrCancel);
  btnCancel->SetCancel(true);
  Loaded();
}

TfrmRVSpell::~TfrmRVSpell() = default;

void TfrmRVSpell::ShowWord(const WideString& Context, Integer Offset, const WideString& Word,
                           const std::vector<WideString>& Suggestions) {
  rvContext->Clear();
  if (Offset > 0) rvContext->AddNLW(Context.substr(0, static_cast<std::size_t>(Offset)), 0, 0);
  rvContext->AddNLW(Word, 1, Offset > 0 ? -1 : 0);
  if (Offset + Word.size() < Context.size())
    rvContext->AddNLW(Context.substr(static_cast<std::size_t>(Offset) + Word.size()), 0, -1);
  // Items added to the view are laid out only by Format, so it has to follow the last AddNLW.
  rvContext->Format();
  lstSuggestions->Items()->Clear();
  for (const WideString& s : Suggestions) lstSuggestions->Items()->Add(s);
  // Without suggestions the box starts with the misspelt word itself, ready to be corrected by
  // hand.
  edChangeTo->SetText(Suggestions.empty() ? Word : Suggestions.front());
  if (!Suggestions.empty()) lstSuggestions->SetItemIndex(0);
}

WideString TfrmRVSpell::ChangeTo() const { return edChangeTo->Text(); }

Integer RVCheckSpelling(TCustomRichViewEdit& Edit, TSpellChecker& Checker, TRVAControlPanel* Panel) {
  if (Edit.ReadOnly()) return 0;
  TfrmRVSpell dialog(Application, Panel);
  std::map<WideString, WideString> changeAll;
  // item and from are where the next search starts: an item number and a 0-based offset in that
  // item.
  Integer changed = 0, item = 0, from = 0;
  for (;;) {
    // Each round searches the items afresh, because a replacement may have split or joined them
    // and changed their numbers.
    TCustomRVData& data = Edit.RVData();
    Integer foundItem = -1, at = 0, len = 0;
    WideString text, word;
    for (Integer i = item; i < data.ItemCount() && foundItem < 0; ++i) {
      // Only text items of the root list are searched; the text inside a table's cells is not
      // reached.
      if (data.GetItemKind(i) != rvkText) continue;
      text = data.GetItemTextW(i);
      // The offset from belongs to the item where the walk stopped; later items are read from
      // their start.
      for (const auto& w : Words(text, i == item ? from : 0)) {
        const WideString candidate = text.substr(static_cast<std::size_t>(w.first), static_cast<std::size_t>(w.second));
        if (Checker.IsKnownWord(candidate)) continue;
        foundItem = i;
        at = w.first;
        len = w.second;
        word = candidate;
        break;
      }
    }
    if (foundItem < 0) break;
    // Selection offsets count from 1: a word at 6 with length 3 is selected from 7 to 10. The
    // replacement below relies on this selection, which InsertText overwrites.
    Edit.SetSelectionBounds(foundItem, at + 1, foundItem, at + len + 1);
    // The walk must resume behind the new text. Otherwise a replacement the checker doesn't know
    // would be found again, and under Change All it would be replaced without end.
    auto replace = [&](const WideString& With) {
      Edit.InsertText(With);
      ++changed;
      // The replacement is a run of its own: the walk goes on after it.
      TCustomRVData& after = Edit.RVData();
      // Text before the word keeps the old item number and pushes the replacement to the next one:
      // at 6 in item 4 it is looked for in item 5, at 0 in item 4 itself.
      const Integer runItem = at > 0 ? foundItem + 1 : foundItem;
      if (runItem < after.ItemCount() && after.GetItemKind(runItem) == rvkText &&
          after.GetItemTextW(runItem) == With) {
        item = runItem;
        from = static_cast<Integer>(With.size());
      } else {
        // The replacement was joined with its neighbours, so the position is counted within the
        // old item.
        item = foundItem;
        from = at + static_cast<Integer>(With.size());
      }
    };
    // The lower-case key makes one Change All cover "teh", "Teh" and "TEH". The replacement goes
    // in as it was typed, without taking over the case of the word found.
    if (auto it = changeAll.find(WideLowerCase(word)); it != changeAll.end()) {
      replace(it->second);
      continue;
    }
    dialog.ShowWord(text, at, word, Checker.Suggest(word));
    const Integer result = dialog.ShowModal();
    // The position moves behind the word before the choice is handled, which is enough for Ignore,
    // Ignore All and Add; replace sets it anew.
    item = foundItem;
    from = at + len;
    switch (result) {
      case mrSpellIgnore: break;
      case mrSpellIgnoreAll: Checker.IgnoreAll(word); break;
      case mrSpellAdd: Checker.AddWord(word); break;
      case mrSpellChangeAll:
        changeAll[WideLowerCase(word)] = dialog.ChangeTo();
        replace(dialog.ChangeTo());
        break;
      case mrSpellChange: replace(dialog.ChangeTo()); break;
      // Cancel stops the walk but keeps the replacements made so far, and they are counted.
      default: return changed;
    }
  }
  return changed;
}

// ---- options -----------------------------------------------------------------------------------

TfrmRVSpellOptions::TfrmRVSpellOptions(TComponent* AOwner, TRVAControlPanel* Panel)
    : TfrmRVDialog(AOwner, Panel, u"Spelling Options and Dictionaries", 420, 330) {
  AddLabel(this, 12, 8, u"&Dictionaries installed:", 300);
  lstDictionaries = RVPlace<TListBox>(this, this, 12, 30, 396, 100);
  lblUserList = AddLabel(this, 12, 138, u"Your own words:", 396);
  lstUserWords = RVPlace<TListBox>(this, this, 12, 160, 396, 110);
  AddButtons();
  Loaded();
}

bool RVSpellingOptions(TRVSpellingSetup& Setup, TRVAControlPanel* Panel) {
  TfrmRVSpellOptions d(Application, Panel);
  // The list box is filled in the order of this vector, so its item index serves as the index into
  // Dictionaries after OK.
  d.Dictionaries = FindDictionaries(Setup.DictionaryFolders);
  for (const TDictionaryInfo& info : d.Dictionaries) {
    d.lstDictionaries->Items()->Add(UTF8Decode(info.Language) + u"  (" + UTF8Decode(info.DicPath) + u")");
    if (Setup.SpellChecker && Setup.SpellChecker->Dictionary().Language == info.Language)
      d.lstDictionaries->SetItemIndex(d.lstDictionaries->Count() - 1);
  }
  d.lblUserList->SetCaption(u"Your own words (" + UTF8Decode(Setup.UserWordList) + u"):");
  if (Setup.SpellChecker)
    for (const WideString& w : Setup.SpellChecker->UserWords()) d.lstUserWords->Items()->Add(w);
  if (d.ShowModal() != mrOk) return false;
  // The index is -1 when no row is selected, and then the setup stays as it is. A dictionary is
  // reopened only when its language differs from the current one or no checker exists.
  const Integer chosen = d.lstDictionaries->ItemIndex();
  if (chosen >= 0 && chosen < static_cast<Integer>(d.Dictionaries.size()) &&
      (!Setup.SpellChecker || Setup.SpellChecker->Dictionary().Language != d.Dictionaries[static_cast<std::size_t>(chosen)].Language))
    Setup.Open(d.Dictionaries[static_cast<std::size_t>(chosen)].Language);
  return true;
}

// ---- thesaurus ---------------------------------------------------------------------------------

TfrmRVThesaurus::TfrmRVThesaurus(TComponent* AOwner, TRVAControlPanel* Panel)
    : TfrmRVDialog(AOwner, Panel, u"Thesaurus", 520, 330) {
  AddLabel(this, 12, 8, u"&Looked up:", 200);
  edLookedUp = AddEdit(this, 12, 28, 240);
  btnLookUp = AddButton(this, 260, 26, 90, u"Look &Up");
  // Any word typed can be looked up here, not just the one the dialog was opened with.
  btnLookUp->OnClick = [this](TObject*) { LookUp(edLookedUp->Text()); };
  AddLabel(this, 12, 60, u"&Meanings:", 200);
  lstMeanings = RVPlace<TListBox>(this, this, 12, 80, 240, 200);
  lstMeanings->OnClick = [this](TObject*) { ShowMeaning(lstMeanings->ItemIndex()); };
  AddLabel(this, 264, 8, u"&Replace with:", 200);
  edReplaceWith = AddEdit(this, 264, 60, 244);
  lstSynonyms = RVPlace<TListBox>(this, this, 264, 90, 244, 190);
  lstSynonyms->OnClick = [this](TObject*) {
    const Integer i = lstSynonyms->ItemIndex();
    if (i >= 0) edReplaceWith->SetText(lstSynonyms->Items()->Strings(i));
  };
  lstSynonyms->OnDblClick = [this](TObject*) { SetModalResult(mrOk); };
  AddButtons();
  btnOK->SetCaption(u"&Replace");
  Loaded();
}

void TfrmRVThesaurus::LookUp(const WideString& Word) {
  edLookedUp->SetText(Word);
  // Meanings is filled before the list box, since a row number in lstMeanings is used as an index
  // into it.
  Meanings = Thesaurus ? Thesaurus->Lookup(Word) : std::vector<TThesaurusMeaning>();
  lstMeanings->Items()->Clear();
  for (const TThesaurusMeaning& m : Meanings) {
    // The part of speech and the meaning's first word: "(adj) glad".
    lstMeanings->Items()->Add(m.Definition);
  }
  if (Meanings.empty()) {
    // This row has no entry in Meanings; a click on it is turned away by the range check in
    // ShowMeaning.
    lstMeanings->Items()->Add(u"(no meanings found)");
    lstSynonyms->Items()->Clear();
    // The word is offered as its own replacement, and for the word at the caret RVThesaurusLookup
    // takes that as no change.
    edReplaceWith->SetText(Word);
    return;
  }
  lstMeanings->SetItemIndex(0);
  ShowMeaning(0);
}

void TfrmRVThesaurus::ShowMeaning(Integer Index) {
  // Also covers -1, the index when no row is selected.
  if (Index < 0 || Index >= static_cast<Integer>(Meanings.size())) return;
  lstSynonyms->Items()->Clear();
  for (const WideString& s : Meanings[static_cast<std::size_t>(Index)].Synonyms) lstSynonyms->Items()->Add(s);
  if (lstSynonyms->Count() > 0) {
    lstSynonyms->SetItemIndex(0);
    edReplaceWith->SetText(lstSynonyms->Items()->Strings(0));
  }
}

bool RVWordAtCaret(TCustomRichViewEdit& Edit, Integer& ItemNo, Integer& Offset, WideString& Word) {
  TCustomRVData& root = Edit.RVData();
  // The item numbers handed back are those of the root list, so a caret inside a table cell is
  // refused.
  if (Edit.CurItemData() != &root) return false;
  const Integer no = Edit.CurItemNo();
  if (no < 0 || no >= root.ItemCount() || root.GetItemKind(no) != rvkText) return false;
  const WideString text = root.GetItemTextW(no);
  const Integer caret = Edit.OffsetInCurItem() - 1;  // characters before the caret
  // Both ends of a word count as being in it: in "red cat" a caret with 3 characters before it
  // gives "red" and Offset 1. At least one other character lies between two words, so no more than
  // one can match. The output arguments are set only on success.
  for (const auto& w : Words(text, 0))
    if (w.first <= caret && caret <= w.first + w.second) {
      ItemNo = no;
      Offset = w.first + 1;
      Word = text.substr(static_cast<std::size_t>(w.first), static_cast<std::size_t>(w.second));
      return true;
    }
  return false;
}

bool RVThesaurusLookup(TCustomRichViewEdit& Edit, TThesaurus& Thesaurus, TRVAControlPanel* Panel) {
  Integer item = 0, offset = 0;
  WideString word;
  // Without a word at the caret the dialog still opens, with an empty word, but its answer is not
  // applied.
  const bool inWord = RVWordAtCaret(Edit, item, offset, word);
  TfrmRVThesaurus d(Application, Panel);
  d.Thesaurus = &Thesaurus;
  d.LookUp(word);
  if (d.ShowModal() != mrOk || !inWord || Edit.ReadOnly()) return false;
  const WideString with = d.edReplaceWith->Text();
  // An emptied box leaves the word standing instead of deleting it.
  if (with.empty() || with == word) return false;
  Edit.SetSelectionBounds(item, offset, item, offset + static_cast<Integer>(word.size()));
  Edit.InsertText(with);
  return true;
}

bool RVAutoCorrectBeforeCaret(TCustomRichViewEdit& Edit, const TAutoCorrectList& List) {
  // With a selection InsertText would overwrite the selected text, so correction is left to a
  // plain caret.
  if (Edit.ReadOnly() || Edit.SelectionExists() || List.Count() == 0) return false;
  TCustomRVData& root = Edit.RVData();
  if (Edit.CurItemData() != &root) return false;
  const Integer no = Edit.CurItemNo();
  if (no < 0 || no >= root.ItemCount() || root.GetItemKind(no) != rvkText) return false;
  const WideString text = root.GetItemTextW(no);
  const Integer caret = Edit.OffsetInCurItem() - 1;
  for (const auto& w : Words(text, 0)) {
    // The word must end exactly at the caret, so the correction has to run before a following
    // space is inserted. In "see teh" with the caret at 7, the word at 4 with length 3 matches and
    // is selected from 5 to 8.
    if (w.first + w.second != caret) continue;
    WideString replacement;
    const WideString word = text.substr(static_cast<std::size_t>(w.first), static_cast<std::size_t>(w.second));
    // An entry equal to the word is treated as no entry, which spares an edit without effect.
    if (!List.Find(word, replacement) || replacement == word) return false;
    Edit.SetSelectionBounds(no, w.first + 1, no, caret + 1);
    Edit.InsertText(replacement);
    return true;
  }
  return false;
}

// ---- the commands ------------------------------------------------------------------------------

TRVSpellingActions::TRVSpellingActions(TComponent* Owner, TActionList* List, TrvActionPack* Pack,
                                       TRVSpellingSetup* Setup, bool* SpellAsYouType, bool* AutoCorrectWords)
    : FPack(Pack), FSetup(Setup), FSpellAsYouType(SpellAsYouType), FAutoCorrect(AutoCorrectWords) {
  // The actions belong to Owner, but their handlers capture this object and use its pointers, so
  // it, the pack, the setup and both flags must live as long as the actions can fire.
  auto make = [&](const char16_t* Caption) {
    auto* a = new TAction(Owner);
    a->SetCaption(Caption);
    a->SetCategory(u"Spelling");
    if (List) a->SetActionList(List);
    return a;
  };
  actCheckSpelling = make(u"Check Spelling...");
  actThesaurus = make(u"Lookup Word in Thesaurus...");
  actSpellingOptions = make(u"Spelling Options and Dictionaries");
  actSpellAsYouType = make(u"Spell As You Type");
  actAutoCorrect = make(u"Auto Correct Words");
  // The editor is asked for at each call, since the pack's current one may change between calls.
  auto editable = [this] {
    TCustomRichViewEdit* e = FPack->Editor();
    return e && !e->ReadOnly() ? e : nullptr;
  };
  actCheckSpelling->OnUpdate = [this, editable](TObject*) {
    actCheckSpelling->SetEnabled(FSetup->SpellChecker && editable());
  };
  // The conditions of OnUpdate are tested again, because the editor or checker may have changed
  // since the last update.
  actCheckSpelling->OnExecute = [this, editable](TObject*) {
    if (TCustomRichViewEdit* e = editable(); e && FSetup->SpellChecker)
      RVCheckSpelling(*e, *FSetup->SpellChecker, FPack->Panel());
  };
  actThesaurus->OnUpdate = [this, editable](TObject*) { actThesaurus->SetEnabled(FSetup->Thesaurus && editable()); };
  actThesaurus->OnExecute = [this, editable](TObject*) {
    if (TCustomRichViewEdit* e = editable(); e && FSetup->Thesaurus)
      RVThesaurusLookup(*e, *FSetup->Thesaurus, FPack->Panel());
  };
  // There is no OnUpdate here, so the options stay open to the user when no dictionary is loaded
  // and one has to be chosen.
  actSpellingOptions->OnExecute = [this](TObject*) {
    RVSpellingOptions(*FSetup, FPack->Panel());
    // The panel holds plain pointers, and choosing another dictionary frees the objects they point
    // to, so both are renewed whenever the dialog has closed.
    if (FPack->Panel()) {
      FPack->Panel()->SpellChecker = FSetup->SpellChecker.get();
      FPack->Panel()->Thesaurus = FSetup->Thesaurus.get();
    }
  };
  auto liveOk = [this] {
    TCustomRichViewEdit* e = FPack->Editor();
    return e && e->Visible() && !e->ReadOnly() ? e : nullptr;
  };
  actSpellAsYouType->OnUpdate = [this, liveOk](TObject*) {
    actSpellAsYouType->SetEnabled(liveOk() != nullptr);
    actSpellAsYouType->SetChecked(*FSpellAsYouType);
  };
  // The setting flips even when no usable editor exists; only starting the check or clearing its
  // marks needs a visible, writable one.
  actSpellAsYouType->OnExecute = [this, liveOk](TObject*) {
    *FSpellAsYouType = !*FSpellAsYouType;
    actSpellAsYouType->SetChecked(*FSpellAsYouType);
    if (TCustomRichViewEdit* e = liveOk()) {
      if (*FSpellAsYouType) e->StartLiveSpelling();
      else e->ClearLiveSpellingResults();
    }
  };
  actAutoCorrect->OnUpdate = [this, liveOk](TObject*) {
    actAutoCorrect->SetEnabled(liveOk() != nullptr);
    actAutoCorrect->SetChecked(*FAutoCorrect);
  };
  // Only the shared flag changes; the editor's existing text is not corrected.
  actAutoCorrect->OnExecute = [this](TObject*) {
    *FAutoCorrect = !*FAutoCorrect;
    actAutoCorrect->SetChecked(*FAutoCorrect);
  };
}
