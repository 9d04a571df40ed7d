// The spell checker and the thesaurus of the rich-text editors: words tested
// against an installed hunspell dictionary, with the user's own words and the
// words ignored for the session beside it; meanings and synonyms read from a
// MyThes thesaurus; the replacement list of automatic correction.
//
// Without any dictionary there is no checker at all (Open gives none), so the
// callers keep their "no spell checker" paths.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/rtl/Types.h"

// One installed dictionary: its language code ("en_US") and its two files.
struct TDictionaryInfo {
  AnsiString Language;
  AnsiString AffPath, DicPath;
};

// The dictionaries in the folders (each holding Language.aff beside
// Language.dic), sorted by language; a language met twice is listed once,
// from the first folder.
std::vector<TDictionaryInfo> FindDictionaries(const std::vector<AnsiString>& Folders);
// The system's dictionary folders ("/usr/share/hunspell", then
// "/usr/share/myspell"), or the folders in VX_HUNSPELL_PATH (":" between
// them) when that is set.
std::vector<AnsiString> DefaultDictionaryFolders();

class TSpellChecker {
public:
  ~TSpellChecker();
  TSpellChecker(const TSpellChecker&) = delete;
  TSpellChecker& operator=(const TSpellChecker&) = delete;

  // The checker over one dictionary; none when the files cannot be read.
  static std::unique_ptr<TSpellChecker> Open(const TDictionaryInfo& Dictionary);
  // Over the first of Preferred found in Folders, else the first found;
  // none without any.
  static std::unique_ptr<TSpellChecker> OpenFirst(const std::vector<AnsiString>& Folders,
                                                  const AnsiString& Preferred);

  const TDictionaryInfo& Dictionary() const noexcept { return FDictionary; }

  // Whether the word is acceptable: known to the dictionary, one of the
  // user's words or ignored for the session. Numbers and empty words are.
  bool IsKnownWord(const WideString& Word) const;
  // The dictionary's suggestions, best first.
  std::vector<WideString> Suggest(const WideString& Word) const;
  // Ignored from now on, for this session only.
  void IgnoreAll(const WideString& Word);
  // A word of the user's own: known from now on and kept in the user's
  // word list (written at once when a list file is set).
  void AddWord(const WideString& Word);
  const std::vector<WideString>& UserWords() const noexcept { return FUserWords; }

  // The user's word list: one word a line, UTF-8. Reading a missing file
  // gives an empty list; the list's words become known.
  void SetUserWordList(const AnsiString& FileName);
  const AnsiString& UserWordList() const noexcept { return FUserListFile; }

private:
  explicit TSpellChecker(const TDictionaryInfo& Dictionary);
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
  TDictionaryInfo FDictionary;
  std::vector<WideString> FUserWords;
  std::vector<WideString> FIgnored;
  AnsiString FUserListFile;
};

// One meaning of a word: its definition (with the part of speech, such as
// "(noun)") and its synonyms.
struct TThesaurusMeaning {
  WideString Definition;
  std::vector<WideString> Synonyms;
};

// The MyThes thesaurus files (th_<lang>_v2.idx and .dat, or th_<lang>.idx)
// in the folders ("/usr/share/mythes", or VX_MYTHES_PATH).
std::vector<AnsiString> DefaultThesaurusFolders();

class TThesaurus {
public:
  ~TThesaurus();
  TThesaurus(const TThesaurus&) = delete;
  TThesaurus& operator=(const TThesaurus&) = delete;

  // The thesaurus of a language found in Folders; none without one.
  static std::unique_ptr<TThesaurus> Open(const std::vector<AnsiString>& Folders, const AnsiString& Language);

  const AnsiString& Language() const noexcept { return FLanguage; }
  // The meanings of the word (looked up as written, then in lower case);
  // empty when the thesaurus does not know it.
  std::vector<TThesaurusMeaning> Lookup(const WideString& Word) const;

private:
  TThesaurus();
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
  AnsiString FLanguage;
};

// Automatic correction: a list of "wrong=right" lines (UTF-8; empty lines and
// lines starting with ";" skipped), looked up without regard to case. A
// replacement keeps the case of the word's first letter when the word was
// written with a capital.
class TAutoCorrectList {
public:
  // Reads the file; false (the list empty) when it cannot be read.
  bool LoadFromFile(const AnsiString& FileName);
  void Add(const WideString& Wrong, const WideString& Right);
  Integer Count() const noexcept { return static_cast<Integer>(FEntries.size()); }
  // The replacement of the word, or false when it has none.
  bool Find(const WideString& Word, WideString& Replacement) const;

private:
  std::map<WideString, WideString> FEntries;  // lower-case wrong -> right
};
