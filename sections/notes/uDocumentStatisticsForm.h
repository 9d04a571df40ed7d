// "Document Statistics": the counts of one rich-text document (paragraphs,
// characters, words, sentences, links, pictures, lines, objects), four
// readability figures, and the list of its distinct words with their counts,
// lengths and syllables, kept in a table of the engine's memory database.
#pragma once

#include <memory>

#include "controls/WinMagnetForm.h"

class TButton;
class TCheckBox;
class TCustomRichView;
class TGroupBox;
class TLabel;
class TPanel;
class TSpTBXProgressBar;
class TSpellChecker;
class TStringList;
class TVirtualNode;
class TVirtualStringTree;
class TZDRTable;
class TplixTabset;

// WM_USER + 131: showing the dialog posts it; the analysis runs then.
inline constexpr Cardinal WM_START_STATISTICS = 0x0400 + 131;

// The syllables of an 8-bit word (windows-1252), by the Spanish rules of
// splitting between vowels and consonants.
Integer CountSyllables(const AnsiString& Word);

// What one analysis found.
struct TDocumentCounts {
  Integer Words = 0, UniqueWords = 0, Sentences = 0, ComplexWords = 0, TotalSyllables = 0;
  Integer Paragraphs = 0, Characters = 0, CharsNoSpace = 0;
  Integer Hyperlinks = 0, Images = 0, HorizontalLines = 0, Annotations = 0, OtherObjects = 0;
  long double WordsPerSentence = 0, LexicalDensity = 0, FogIndex = 0, GradeLevel = 0, ReadingEase = 0;
};

class TDocumentStatisticsForm : public TWinMagnetForm {
  VX_CLASS(TDocumentStatisticsForm, TWinMagnetForm)
  // Editor is the view whose document is analysed; SpellChecker may be
  // none. The word table is made when missing and emptied.
  explicit TDocumentStatisticsForm(TComponent* AOwner, TCustomRichView* Editor = nullptr,
                                   TSpellChecker* SpellChecker = nullptr);
  ~TDocumentStatisticsForm() override;

  // Column numbers of the word list.
  enum : Integer { colWord, colCount, colLength, colSyllables };

  TplixTabset* Tabs = nullptr;
  TPanel *PageStatistics = nullptr, *PageWordList = nullptr;
  TSpTBXProgressBar* ProgressBar1 = nullptr;
  TButton* btnClose = nullptr;
  TGroupBox *gbTotals = nullptr, *gbAnalysis = nullptr;
  TLabel *lblParagraphs = nullptr, *lblCharacters = nullptr, *lblCharsNoSpace = nullptr, *lblHyperlinks = nullptr;
  TLabel *lblImages = nullptr, *lblHorizontalLines = nullptr, *lblAnnotations = nullptr, *lblOtherObjects = nullptr;
  TLabel *lblWordCount = nullptr, *lblUniqueWords = nullptr, *lblSentences = nullptr, *lblWordsPerSentence = nullptr;
  TLabel *lblDensityTitle = nullptr, *lblDensity = nullptr, *lblFog = nullptr, *lblGrade = nullptr,
         *lblEase = nullptr;
  TSpTBXProgressBar *pbDensity = nullptr, *pbFog = nullptr, *pbGrade = nullptr, *pbEase = nullptr;
  TVirtualStringTree* vstWords = nullptr;
  TButton *btnCopy = nullptr, *btnCopyLines = nullptr, *btnSelectAll = nullptr;
  TCheckBox *cbHideCommon = nullptr, *cbHideMisspelled = nullptr, *cbHideSingle = nullptr;

  const TDocumentCounts& Counts() const noexcept { return FCounts; }
  TZDRTable& WordTable() const noexcept { return *FWords; }
  // The common words ("Dictionaries/CommonWords.txt" of the program folder).
  TStringList& CommonWords() const noexcept { return *FCommon; }

  // Counts and fills the two tabs (what the posted message runs).
  void Analyze();
  // Refills the list from the word table, hiding what the boxes say.
  void FillWordList();
  // A click on a column header: sorts by it, or reverses the order.
  void HeaderClick(Integer Column);
  Integer SortColumn() const noexcept { return FSortColumn; }
  bool SortDescending() const noexcept { return FDescending; }
  // The selected words in list order, joined by Separator.
  WideString SelectedWords(const WideString& Separator);
  void btnCopyClick();
  void btnCopyLinesClick();
  void btnSelectAllClick();

protected:
  void DoShow() override;
  void WndProc(TMessage& Message) override;

private:
  void BuildControls();
  void MakeWordTable();
  void AddWord(const AnsiString& Word);
  void CountWord(AnsiString& Word);
  void WalkText(const AnsiString& Text);
  void ShowFigures();
  void SortList();
  TCustomRichView* FEditor;
  TSpellChecker* FSpellChecker;
  std::unique_ptr<TZDRTable> FWords;
  std::unique_ptr<TStringList> FCommon;
  TDocumentCounts FCounts;
  Integer FSortColumn = colCount;
  bool FDescending = true;
};

// The data module's "Word Count and Document Statistics" for an editor's
// view: the dialog, modal, with the data module's spell checker; false when
// Editor is no rich-text view.
bool ShowDocumentStatisticsFor(TObject* Editor);
