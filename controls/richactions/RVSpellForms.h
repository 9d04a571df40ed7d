// Spelling and the thesaurus in the editors: the spell checker, thesaurus
// and replacement list the data module holds, the "Check Spelling..." walk
// with its dialog, the options dialog with the installed dictionaries and the
// user's word list, the thesaurus dialog, automatic correction of the word
// before the caret and the answer of the live check.
#pragma once

#include <memory>
#include <vector>

#include "controls/richactions/RVDialogs.h"
#include "platform/spell/Spelling.h"

class TAction;
class TActionList;
class TCustomRichViewEdit;
class TRichView;
class TrvActionPack;
class TRVStyle;

// What the data module keeps: none of the three objects when no dictionary
// (thesaurus) is installed.
class TRVSpellingSetup {
public:
  std::vector<AnsiString> DictionaryFolders = DefaultDictionaryFolders();
  std::vector<AnsiString> ThesaurusFolders = DefaultThesaurusFolders();
  // The user's word list (in the data files folder).
  AnsiString UserWordList;
  std::unique_ptr<TSpellChecker> SpellChecker;
  std::unique_ptr<TThesaurus> Thesaurus;
  TAutoCorrectList AutoCorrect;
  // Opens the dictionary and thesaurus of the language (or the first
  // dictionary found); false when there is no dictionary at all.
  bool Open(const AnsiString& Language);
};

// The live check's answer: misspelt exactly when spelling as one types is on,
// the editor is not read-only and the checker (when there is one) does not
// know the word.
bool RVLiveSpellingMisspelt(const TSpellChecker* Checker, bool SpellAsYouType, bool ReadOnly, const WideString& Word);

// "Spelling": the misspelt word in its context, the suggestions and the
// buttons Ignore, Ignore All, Change, Change All, Add and Cancel (the modal
// results below).
constexpr Integer mrSpellIgnore = 100, mrSpellIgnoreAll = 101, mrSpellChange = 102, mrSpellChangeAll = 103,
                  mrSpellAdd = 104;
class TfrmRVSpell : public TfrmRVDialog {
  VX_CLASS(TfrmRVSpell, TfrmRVDialog)
  explicit TfrmRVSpell(TComponent* AOwner, TRVAControlPanel* Panel = nullptr);
  ~TfrmRVSpell() override;
  // Shows Word at Offset (from 0) of Context, with the suggestions.
  void ShowWord(const WideString& Context, Integer Offset, const WideString& Word,
                const std::vector<WideString>& Suggestions);
  WideString ChangeTo() const;
  TLabel* lblNotFound;
  TRichView* rvContext;
  TEdit* edChangeTo;
  TListBox* lstSuggestions;
  TButton *btnIgnore, *btnIgnoreAll, *btnChange, *btnChangeAll, *btnAdd;

private:
  std::unique_ptr<TRVStyle> FStyle;
};

// "Check Spelling...": walks the misspelt words of the editor's text (the
// root list's text items) from its start, each selected and shown in the
// dialog. The number of words changed.
Integer RVCheckSpelling(TCustomRichViewEdit& Edit, TSpellChecker& Checker, TRVAControlPanel* Panel);

// "Spelling Options and Dictionaries": the installed dictionaries and the
// user's word list.
class TfrmRVSpellOptions : public TfrmRVDialog {
  VX_CLASS(TfrmRVSpellOptions, TfrmRVDialog)
  explicit TfrmRVSpellOptions(TComponent* AOwner, TRVAControlPanel* Panel = nullptr);
  TListBox* lstDictionaries;
  TLabel* lblUserList;
  TListBox* lstUserWords;
  std::vector<TDictionaryInfo> Dictionaries;
};
// Shows the options; on OK the chosen dictionary becomes the checker's (the
// user's words kept). True after OK.
bool RVSpellingOptions(TRVSpellingSetup& Setup, TRVAControlPanel* Panel);

// "Thesaurus": meanings and synonyms of a word, and the word to replace it
// with.
class TfrmRVThesaurus : public TfrmRVDialog {
  VX_CLASS(TfrmRVThesaurus, TfrmRVDialog)
  explicit TfrmRVThesaurus(TComponent* AOwner, TRVAControlPanel* Panel = nullptr);
  void LookUp(const WideString& Word);
  TThesaurus* Thesaurus = nullptr;
  TEdit *edLookedUp, *edReplaceWith;
  TListBox *lstMeanings, *lstSynonyms;
  TButton* btnLookUp;
  std::vector<TThesaurusMeaning> Meanings;
  void ShowMeaning(Integer Index);
};

// The word at the caret: its list, item, offset (from 1) and text; false when
// the caret is not in a word.
bool RVWordAtCaret(TCustomRichViewEdit& Edit, Integer& ItemNo, Integer& Offset, WideString& Word);
// "Lookup Word in Thesaurus...": the dialog over the word at the caret; on
// Replace the word is replaced. True when it was.
bool RVThesaurusLookup(TCustomRichViewEdit& Edit, TThesaurus& Thesaurus, TRVAControlPanel* Panel);
// Automatic correction of the word that ends at the caret; true when it was
// replaced.
bool RVAutoCorrectBeforeCaret(TCustomRichViewEdit& Edit, const TAutoCorrectList& List);

// The editors' spelling commands ("Check Spelling...", "Lookup Word in
// Thesaurus...", "Spelling Options and Dictionaries", "Spell As You Type",
// "Auto Correct Words") over the pack's editor and the data module's
// spelling objects and settings.
class TRVSpellingActions {
public:
  TRVSpellingActions(TComponent* Owner, TActionList* List, TrvActionPack* Pack, TRVSpellingSetup* Setup,
                     bool* SpellAsYouType, bool* AutoCorrectWords);
  TAction *actCheckSpelling, *actThesaurus, *actSpellingOptions, *actSpellAsYouType, *actAutoCorrect;

private:
  TrvActionPack* FPack;
  TRVSpellingSetup* FSetup;
  bool* FSpellAsYouType;
  bool* FAutoCorrect;
};
