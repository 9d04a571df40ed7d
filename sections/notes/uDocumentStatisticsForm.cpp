/*
 * Shows a modal dialog that counts and grades the text of one rich-text view. Showing the form
 * posts a message to itself, and its handler runs the analysis: it walks the document's items for
 * pictures, lines and links, then walks the plain text once for characters, words, sentences and
 * paragraphs. Words collect in an in-memory table with one row per distinct word, and the running
 * totals sit in FCounts, from which the readability figures are worked out. The word list is
 * filled from that table, so its filters and sorting need no second analysis. The table must be
 * open before words are added or the list is filled.
 */
#include "sections/notes/uDocumentStatisticsForm.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "controls/FormPlace.h"
#include "controls/PlixControls.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "engine/components/ZDRDefinitions.h"
#include "engine/components/ZDRTable.h"
#include "engine/foundations/DataTypes.h"
#include "platform/db/Fields.h"
#include "platform/db/FieldDefs.h"
#include "platform/richview/RVData.h"
#include "platform/richview/RVStyle.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"
#include "platform/spell/Spelling.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace {

// ---- syllables -------------------------------------------------------------------

bool StatIsConsonant(unsigned char C) {
  // Upper-case vowels leave here; lower-case ones are folded below and fail the range test. The
  // NUL bytes that CountSyllables puts around a word are neither consonant nor vowel, so a word's
  // edges match no rule that asks for a neighbour.
  switch (C) {
    case 'A': case 'E': case 'I': case 'O': case 'U': return false;
    case 209: case 241: return true;  // Ñ ñ
    default: break;
  }
  const unsigned char up = (C >= 'a' && C <= 'z') ? static_cast<unsigned char>(C - 32) : C;
  return up >= 'B' && up <= 'Z' && up != 'E' && up != 'I' && up != 'O' && up != 'U';
}

bool StatIsVowel(unsigned char C) {
  // The numbers are single-byte codes above ASCII, since words reach this test in the system ANSI
  // code page.
  switch (C) {
    case 'A': case 'E': case 'I': case 'O': case 'U':
    case 'a': case 'e': case 'i': case 'o': case 'u':
    case 193: case 201: case 205: case 211: case 218: case 220:
    case 225: case 233: case 237: case 243: case 250: case 252:
      return true;
    default:
      return false;
  }
}

bool StatIsStrongVowel(unsigned char C) {
  switch (C) {
    case 'A': case 'E': case 'O': case 'a': case 'e': case 'o':
    case 193: case 201: case 205: case 211: case 218:
    case 225: case 233: case 237: case 243: case 250:
      return true;
    default:
      return false;
  }
}

bool StatIn(unsigned char C, const char* Letters) {
  // Only C is folded to upper case, so Letters must be given in capitals.
  const unsigned char up = (C >= 'a' && C <= 'z') ? static_cast<unsigned char>(C - 32) : C;
  for (const char* p = Letters; *p != 0; ++p)
    if (static_cast<unsigned char>(*p) == up) return true;
  return false;
}

bool StatIsLetter(unsigned char C, char Upper) { return C == static_cast<unsigned char>(Upper) || C == Upper + 32; }

// ---- the text walk's character classes ---------------------------------------------

bool StatIsWhitespace(char C) { return C == '\t' || C == '\n' || C == '\r' || C == ' '; }
// A hyphen ends a word like a space does, so "well-known" counts as two words.
bool StatIsSeparator(char C) { return StatIsWhitespace(C) || C == '-'; }
bool StatIsPunctuation(char C) {
  // Code 95, the underscore, lies outside these ranges, as do digits and bytes above 126, so they
  // all stay part of a word.
  const auto u = static_cast<unsigned char>(C);
  return (u >= 33 && u <= 47) || (u >= 58 && u <= 64) || (u >= 91 && u <= 94) || u == 96 || (u >= 123 && u <= 126);
}

// This is both the longest word AddWord accepts and the width of the WordText column, so the two
// stay in step.
constexpr Integer StatMaxWordLength = 40;

// The word list's rows hold their table row's values.
struct TWordRowData : TVTNodeRecord {
  WideString Word;  // lower case
  Integer Count = 0, Length = 0, Syllables = 0;
  // Misspelled comes from the table, while Common is looked up in FCommon each time the list is
  // filled.
  bool Misspelled = false, Common = false;
};

TLabel* StatLabel(TWinControl* Parent, TComponent* Owner, Integer Left, Integer Top, Integer Width,
                  const WideString& Caption) {
  auto* label = Place<TLabel>(Parent, Owner, Left, Top, Width, 15);
  label->SetCaption(Caption);
  return label;
}

// The trailing space keeps a right-aligned figure a little off the edge of its label.
WideString IntText(Integer Value) { return UTF8Decode(Format("%d ", Value)); }
WideString FloatText(long double Value) { return UTF8Decode(Format("%f ", static_cast<Extended>(Value))); }

}  // namespace

// Counts syllables by finding the places where a word splits and adding one. The rules look only
// at a letter and its two neighbours, ignoring case. In "winter" the n stands between a vowel and
// a t, so the split falls after it, win-ter, and the result is 2. An empty word would give 1, but
// CountWord never passes one.
Integer CountSyllables(const AnsiString& Word) {
  std::string w;
  w.reserve(Word.size() + 2);
  // A NUL on each side lets the loop read a previous and a next character for every letter without
  // bounds checks. The word's letters therefore start at index 1.
  w += '\0';
  w += Word;
  w += '\0';
  Integer splits = 0;
  std::size_t lastSplit = 0;
  const std::size_t last = w.size() - 2;  // the word's last character
  for (std::size_t i = 1; i + 1 < w.size(); ++i) {
    const auto c = static_cast<unsigned char>(w[i]);
    const auto p = static_cast<unsigned char>(w[i - 1]);
    const auto n = static_cast<unsigned char>(w[i + 1]);
    // 0 means no split, 1 a split before this character, 2 a split after it. lastSplit holds the
    // index where the newest syllable begins, which is i for kind 1 and i + 1 for kind 2.
    Integer kind = 0;
    if (StatIsConsonant(c) && StatIsVowel(n)) {
      // A single consonant between two vowels opens the next syllable; after a consonant or at the
      // start of the word it adds no split.
      kind = StatIsVowel(p) ? 1 : 0;
    } else if (StatIsConsonant(c)) {
      if (StatIsLetter(c, 'S') && StatIsLetter(p, 'N') && StatIsConsonant(n)) {
        kind = 2;
      } else if (StatIsConsonant(n) && StatIsVowel(p)) {
        // Some consonants form one group with a following R, L or H and move to the next syllable
        // together; others are parted from it. In "table" the b is in the list for L, giving
        // ta-ble, while in "only" the n is not, giving on-ly.
        if (StatIsLetter(n, 'R'))
          kind = StatIn(c, "BCDFGKPRTV") ? 1 : 2;
        else if (StatIsLetter(n, 'L'))
          kind = StatIn(c, "BCDFGKLPTV") ? 1 : 2;
        else if (StatIsLetter(n, 'H'))
          kind = StatIn(c, "CPS") ? 1 : 2;
        else
          kind = 2;
      }
    } else if (StatIsStrongVowel(c) && StatIsStrongVowel(p)) {
      // In "area" the r splits after the first a, and the final a splits from the e before it,
      // giving 3.
      kind = 1;
    }
    if (kind == 1) {
      ++splits;
      lastSplit = i;
    } else if (kind == 2) {
      ++splits;
      lastSplit = i + 1;
      ++i;  // the next character is passed over
    }
  }
  // A lone closing consonant is no syllable of its own. "ask" splits after the s, which leaves
  // only k, so its one split gives 1 and not 2.
  if (splits > 0 && lastSplit == last && StatIsConsonant(static_cast<unsigned char>(w[last]))) return splits;
  return splits + 1;
}

// ---- the dialog ------------------------------------------------------------------------

TDocumentStatisticsForm::TDocumentStatisticsForm(TComponent* AOwner, TCustomRichView* Editor,
                                                 TSpellChecker* SpellChecker)
    : TWinMagnetForm(AOwner), FEditor(Editor), FSpellChecker(SpellChecker), FCommon(std::make_unique<TStringList>()) {
  SetName("DocumentStatisticsForm");
  SetCaption(u"Document Statistics");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(520);
  SetClientHeight(500);
  // The controls must exist before Loaded() runs, and before the analysis writes its figures into
  // the labels.
  BuildControls();
  Loaded();
  // Both settings come before the load, so the lines are ordered by the same case-blind comparison
  // that IndexOf later searches with.
  FCommon->SetCaseSensitive(false);
  FCommon->SetSorted(true);
  if (dm != nullptr) {
    const AnsiString file = dm->Folders().ProgramFolder + "Dictionaries/CommonWords.txt";
    std::error_code error;
    // With the error_code overload, a missing folder or file gives false and no exception. FCommon
    // then stays empty and no word is marked common.
    if (std::filesystem::is_regular_file(file, error)) {
      try {
        FCommon->LoadFromFile(file);
      } catch (const std::exception&) {
        FCommon->Clear();  // an unreadable list hides nothing
      }
    }
  }
  MakeWordTable();
}

TDocumentStatisticsForm::~TDocumentStatisticsForm() {
  if (FWords) FWords->Close();
}

void TDocumentStatisticsForm::BuildControls() {
  // The two pages share one rectangle below the tabs, so exactly one of them may be visible; the
  // word list starts hidden.
  Tabs = Place<TplixTabset>(this, this, 8, 8, 504, 26);
  Tabs->SetName("Tabs");
  Tabs->AdvTabs()->Add()->SetCaption(u" &Statistics ");
  Tabs->AdvTabs()->Add()->SetCaption(u" &Word List ");
  PageStatistics = Place<TPanel>(this, this, 8, 34, 504, 420);
  PageStatistics->SetName("PageStatistics");
  PageStatistics->SetBevelOuter(bvNone);
  PageStatistics->SetCaption(WideString());
  PageWordList = Place<TPanel>(this, this, 8, 34, 504, 420);
  PageWordList->SetName("PageWordList");
  PageWordList->SetBevelOuter(bvNone);
  PageWordList->SetCaption(WideString());
  PageWordList->SetVisible(false);
  Tabs->OnClick = [this](TObject*) {
    const bool words = Tabs->TabIndex() == 1;
    PageStatistics->SetVisible(!words);
    PageWordList->SetVisible(words);
  };

  // Totals: two columns of title and value.
  gbTotals = Place<TGroupBox>(PageStatistics, this, 0, 4, 504, 134);
  gbTotals->SetName("gbTotals");
  gbTotals->SetCaption(u" Totals ");
  struct TRow {
    const char16_t* Title;
    // Holds the address of the form's label pointer, so the loop below can both create the label
    // and store it in its member.
    TLabel** Value;
  };
  // Entries alternate between the left and the right column. An entry of null pointers keeps a
  // right-hand cell empty so that the next entry still starts on the left.
  const TRow rows[] = {{u"Paragraphs", &lblParagraphs},           {u"Total Word Count", &lblWordCount},
                       {u"Characters", &lblCharacters},           {u"Total Unique Words", &lblUniqueWords},
                       {u"Chars (no space)", &lblCharsNoSpace},   {u"Number of Sentences", &lblSentences},
                       {u"Hyperlinks", &lblHyperlinks},           {u"Avg Words per Sentence", &lblWordsPerSentence},
                       {u"Images", &lblImages},                   {nullptr, nullptr},
                       {u"Horizontal Lines", &lblHorizontalLines}, {nullptr, nullptr},
                       {u"Annotations", &lblAnnotations},         {nullptr, nullptr},
                       {u"Other Objects", &lblOtherObjects},      {nullptr, nullptr}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    if (rows[i].Title == nullptr) continue;
    // Entry 5, "Number of Sentences", is odd and lands at left 262, top 18 + 2 * 14 = 46.
    const Integer left = (i % 2 == 0) ? 12 : 262;
    const Integer top = 18 + static_cast<Integer>(i / 2) * 14;
    StatLabel(gbTotals, this, left, top, 160, rows[i].Title);
    *rows[i].Value = StatLabel(gbTotals, this, left + 160, top, 70, IntText(0));
    (*rows[i].Value)->SetAlignment(taRightJustify);
  }

  gbAnalysis = Place<TGroupBox>(PageStatistics, this, 0, 144, 504, 272);
  gbAnalysis->SetName("gbAnalysis");
  gbAnalysis->SetCaption(u" Analysis ");
  struct TFigure {
    const char16_t* Title;
    const char16_t* Explanation;
    // The top of the bar's scale; the label beside it shows the value itself, whatever its size.
    Integer Max;
    TLabel** Value;
    TSpTBXProgressBar** Bar;
  };
  const TFigure figures[] = {
      {u"Lexical Density", u"Texts with a lower density are generally more easily understood.", 100, &lblDensity,
       &pbDensity},
      {u"Gunning-Fog Index",
       u"Ideally, text should be around the 11 to 15 mark on this scale. The lower the score, the more readable the "
       u"text. Results over 22 is considered post-graduate level.",
       22, &lblFog, &pbFog},
      {u"Flesch-Kincaid grade level",
       u"Like the Gunning-Fog index, it is a rough measure of how many years of schooling it would take someone to "
       u"understand the content. ",
       12, &lblGrade, &pbGrade},
      {u"Flesch Reading Ease",
       u"The result is an index number that rates the text on a 100-point scale. The higher the score, the easier it "
       u"is to understand the document. Authors are encouraged to aim for a score of approximately 60 to 70.",
       100, &lblEase, &pbEase}};
  for (std::size_t i = 0; i < std::size(figures); ++i) {
    // Each figure takes 63 pixels. The fourth starts at 18 + 3 * 63 = 207 and its explanation ends
    // at 266, inside the 272 of the group box, so a fifth would need a taller box.
    const Integer top = 18 + static_cast<Integer>(i) * 63;
    TLabel* title = StatLabel(gbAnalysis, this, 12, top, 200, figures[i].Title);
    title->Font()->SetColor(ThemeHyperlink);
    title->Font()->SetStyle({fsBold});
    *figures[i].Value = StatLabel(gbAnalysis, this, 212, top, 64, FloatText(0));
    (*figures[i].Value)->Font()->SetColor(ThemeWindowText);
    (*figures[i].Value)->SetAlignment(taRightJustify);
    *figures[i].Bar = Place<TSpTBXProgressBar>(gbAnalysis, this, 282, top, 210, 15);
    (*figures[i].Bar)->SetMax(figures[i].Max);
    (*figures[i].Bar)->SetSmooth(true);
    TLabel* explanation = StatLabel(gbAnalysis, this, 12, top + 17, 480, figures[i].Explanation);
    // With automatic sizing off, the fixed height holds and the text wraps inside it.
    explanation->SetAutoSize(false);
    explanation->SetHeight(42);
    explanation->SetWordWrap(true);
    // lblDensity was assigned through figures[0].Value just above, so it can be used here.
    if (i == 0) {
      lblDensityTitle = title;
      const WideString hint =
          u"Measure of the proportion of content (lexical) words over the total words.\r\nTexts with a lower density "
          u"are more easily understood.";
      title->SetHint(hint);
      title->SetShowHint(true);
      lblDensity->SetHint(hint);
      lblDensity->SetShowHint(true);
    }
  }

  // The word list.
  vstWords = Place<TVirtualStringTree>(PageWordList, this, 0, 4, 504, 316);
  vstWords->SetName("vstWords");
  vstWords->SetColor(ThemeWindow);
  vstWords->SetMultiSelect(true);
  vstWords->Header()->SetVisible(true);
  const std::pair<const char16_t*, Integer> columns[] = {
      {u"Word", 200}, {u"Count", 110}, {u"Word Length", 75}, {u"Syllables", 70}};
  for (const auto& [caption, width] : columns) {
    TVirtualTreeColumn* column = vstWords->Header()->Columns()->Add();
    column->SetText(caption);
    column->SetWidth(width);
  }
  vstWords->Header()->SetSortColumn(FSortColumn);
  vstWords->Header()->SetSortDirection(sdDescending);
  // Cell text is made on demand from the node's record, so nothing but the record has to be kept
  // up to date.
  vstWords->OnGetText = [this](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex Column, TVSTTextType,
                               WideString& CellText) {
    const TWordRowData* row = Sender->GetNodeRecord<TWordRowData>(Node);
    if (row == nullptr) return;
    switch (Column) {
      case colWord:
        CellText = row->Word;
        break;
      case colCount: {
        // The share is taken of all counted words, including those the filters hide: 3 occurrences
        // among 60 words give 5 percent.
        const long double share =
            FCounts.Words > 0 ? static_cast<long double>(row->Count) / FCounts.Words * 100 : 0.0L;
        // The percent sign is added after Format has run, because inside the format string it
        // would start another placeholder.
        CellText = UTF8Decode(Format("%d (%f ", row->Count, static_cast<Extended>(share))) + u"%)";
        break;
      }
      case colLength:
        CellText = UTF8Decode(IntToStr(row->Length));
        break;
      case colSyllables:
        CellText = UTF8Decode(IntToStr(row->Syllables));
        break;
      default:
        break;
    }
  };
  vstWords->OnPaintText = [](TBaseVirtualTree* Sender, TCanvas* Canvas, TVirtualNode* Node, TColumnIndex,
                             TVSTTextType) {
    const TWordRowData* row = Sender->GetNodeRecord<TWordRowData>(Node);
    // Selected and focused rows keep the tree's own text colour. For the others, misspelled wins
    // over common when both apply.
    if (row == nullptr || Sender->Selected(Node) || Sender->FocusedNode() == Node) return;
    if (row->Misspelled)
      Canvas->Font()->SetColor(ThemeHyperlink);
    else if (row->Common)
      Canvas->Font()->SetColor(ThemeWarning);
  };
  // Orders ascending in every column; the direction is given to SortTree and must not be applied
  // here too.
  vstWords->OnCompareNodes = [](TBaseVirtualTree* Sender, TVirtualNode* A, TVirtualNode* B, TColumnIndex Column,
                                Integer& Result) {
    const TWordRowData* a = Sender->GetNodeRecord<TWordRowData>(A);
    const TWordRowData* b = Sender->GetNodeRecord<TWordRowData>(B);
    if (a == nullptr || b == nullptr) return;
    auto order = [](Integer X, Integer Y) { return X < Y ? -1 : (X > Y ? 1 : 0); };
    switch (Column) {
      case colWord:
        Result = WideCompareText(a->Word, b->Word);
        break;
      case colCount:
        Result = order(a->Count, b->Count);
        break;
      case colLength:
        Result = order(a->Length, b->Length);
        break;
      default:
        Result = order(a->Syllables, b->Syllables);
        break;
    }
  };
  vstWords->OnHeaderClick = [this](TVTHeader*, const TVTHeaderHitInfo& Hit) {
    // Clicks with other buttons or beside the columns leave the sort order alone.
    if (Hit.Button == mbLeft && Hit.Column != NoColumn) HeaderClick(Hit.Column);
  };

  btnCopy = Place<TButton>(PageWordList, this, 0, 326, 110, 25);
  btnCopy->SetName("btnCopy");
  btnCopy->SetCaption(u"Cop&y");
  btnCopy->SetHint(u"Copy selected words to clipboard");
  btnCopy->OnClick = [this](TObject*) { btnCopyClick(); };
  btnCopyLines = Place<TButton>(PageWordList, this, 116, 326, 110, 25);
  btnCopyLines->SetName("btnCopyLines");
  btnCopyLines->SetCaption(u"Copy as &lines");
  btnCopyLines->SetHint(u"Copy selected words with CR/LF");
  btnCopyLines->OnClick = [this](TObject*) { btnCopyLinesClick(); };
  btnSelectAll = Place<TButton>(PageWordList, this, 232, 326, 110, 25);
  btnSelectAll->SetName("btnSelectAll");
  btnSelectAll->SetCaption(u"Select &All");
  btnSelectAll->SetHint(u"Select all results");
  btnSelectAll->OnClick = [this](TObject*) { btnSelectAllClick(); };
  for (TButton* b : {btnCopy, btnCopyLines, btnSelectAll}) b->SetShowHint(true);
  cbHideCommon = Place<TCheckBox>(PageWordList, this, 0, 358, 200, 17);
  cbHideCommon->SetName("cbHideCommon");
  cbHideCommon->SetCaption(u"&Hide Common Words");
  cbHideMisspelled = Place<TCheckBox>(PageWordList, this, 0, 378, 200, 17);
  cbHideMisspelled->SetName("cbHideMisspelled");
  cbHideMisspelled->SetCaption(u"H&ide Misspelled Words");
  cbHideSingle = Place<TCheckBox>(PageWordList, this, 0, 398, 200, 17);
  cbHideSingle->SetName("cbHideSingle");
  cbHideSingle->SetCaption(u"Hid&e Single Syllables");
  // A filter change rebuilds the list from the word table; the document is not read again.
  for (TCheckBox* box : {cbHideCommon, cbHideMisspelled, cbHideSingle})
    box->OnClick = [this](TObject*) { FillWordList(); };

  ProgressBar1 = Place<TSpTBXProgressBar>(this, this, 8, 466, 300, 20);
  ProgressBar1->SetName("ProgressBar1");
  ProgressBar1->SetCaption(u"0%");
  ProgressBar1->SetVisible(false);
  btnClose = Place<TButton>(this, this, 432, 464, 80, 25);
  btnClose->SetName("btnClose");
  btnClose->SetCaption(u"&Close");
  btnClose->SetDefault(true);
  btnClose->SetModalResult(mrOk);
}

void TDocumentStatisticsForm::MakeWordTable() {
  FWords = std::make_unique<TZDRTable>(nullptr);
  FWords->SetInMemory(true);
  FWords->SetTableName(u"wordlist");
  FWords->SetMemoryTableAllocBy(10000);
  // If a table of this name is already there, it is emptied rather than created a second time.
  if (!FWords->Exists()) {
    FWords->AdvFieldDefs().AddFieldDef(u"id", aftAutoIncInteger, false, 0);
    FWords->AdvFieldDefs().AddFieldDef(u"WordText", aftVarchar, false, StatMaxWordLength);
    FWords->AdvFieldDefs().AddFieldDef(u"TotalCount", aftInteger, false, 0);
    FWords->AdvFieldDefs().AddFieldDef(u"Frequency", aftInteger, false, 0);
    FWords->AdvFieldDefs().AddFieldDef(u"WordLength", aftInteger, false, 0);
    FWords->AdvFieldDefs().AddFieldDef(u"Syllables", aftInteger, false, 0);
    FWords->AdvFieldDefs().AddFieldDef(u"IsCommon", aftBoolean, false, 0);
    FWords->AdvFieldDefs().AddFieldDef(u"Misspelled", aftBoolean, false, 0);
    FWords->IndexDefs().Add("PrimaryKey", "id", TIndexOptions{ixPrimary});
    // Ignoring case here is what makes "The" and "the" share one row in AddWord.
    FWords->IndexDefs().Add("ByWordText", "WordText", TIndexOptions{ixCaseInsensitive});
    FWords->CreateTable();
  } else {
    FWords->EmptyTable();
  }
  FWords->Open();
}

void TDocumentStatisticsForm::DoShow() {
  TWinMagnetForm::DoShow();
  // Posting instead of calling lets the show finish first; the analysis starts when the message
  // loop takes the message. Each showing runs it anew.
  PostMessage(Handle(), WM_START_STATISTICS, 0, 0);
}

void TDocumentStatisticsForm::WndProc(TMessage& Message) {
  if (Message.Msg == WM_START_STATISTICS) {
    // Paints the window at once, since the analysis holds up the message loop and no ordinary
    // paint would come through until it ends.
    Repaint();
    Analyze();
    PageStatistics->Repaint();
    return;
  }
  TWinMagnetForm::WndProc(Message);
}

// Records one occurrence of a word that CountWord has already added to the word total. The first
// occurrence does the costly work, counting syllables and checking spelling, and stores the
// results; later ones raise the row's count and reuse the stored syllables. The row keeps the
// spelling of the first occurrence: "The" followed by "the" leaves one row "The" with count 2.
void TDocumentStatisticsForm::AddWord(const AnsiString& Word) {
  // A longer word gets no row and adds no syllables, though it stays in the word total.
  if (static_cast<Integer>(Word.size()) > StatMaxWordLength) return;
  // FindKey searches the active index, and FillWordList leaves the primary key active, so the
  // index is chosen here each time.
  FWords->SetIndexName(u"ByWordText");
  if (FWords->FindKey({Variant(Word)})) {
    FWords->Edit();
    TField* count = FWords->FieldByName("TotalCount");
    count->SetAsInteger(count->AsInteger() + 1);
    FWords->Post();
    // TotalSyllables covers every occurrence, not just distinct words, because Analyze divides it
    // by the number of all words.
    FCounts.TotalSyllables += FWords->FieldByName("Syllables")->AsInteger();
    return;
  }
  const Integer syllables = CountSyllables(Word);
  FCounts.TotalSyllables += syllables;
  // Without a spell checker no word is marked misspelled.
  const bool misspelled = FSpellChecker != nullptr && !FSpellChecker->IsKnownWord(SystemAnsiToWide(Word));
  FWords->Append();
  FWords->FieldByName("WordText")->SetAsString(Word);
  FWords->FieldByName("TotalCount")->SetAsInteger(1);
  FWords->FieldByName("WordLength")->SetAsInteger(static_cast<Integer>(Word.size()));
  FWords->FieldByName("Syllables")->SetAsInteger(syllables);
  FWords->FieldByName("IsCommon")->SetAsBoolean(false);
  FWords->FieldByName("Misspelled")->SetAsBoolean(misspelled);
  FWords->Post();
  // Reached only for a word's first occurrence, so ComplexWords is a number of distinct words with
  // three or more syllables.
  if (syllables > 2) ++FCounts.ComplexWords;
}

void TDocumentStatisticsForm::CountWord(AnsiString& Word) {
  // The empty test matters because consecutive separators each call this method. Words that begin
  // with lower-case "http" are left out of the total and the table.
  if (!Word.empty() && Word.compare(0, 4, "http") != 0) {
    ++FCounts.Words;
    AddWord(Word);
  }
  // Cleared in every case, so that a skipped word does not run into the next one.
  Word.clear();
}

// Makes one pass over the text, gathering letters in a buffer and handing it to CountWord at each
// separator. For "A-b" followed by CR LF it finds 2 words, 3 characters, 3 characters without
// spaces and 1 paragraph.
void TDocumentStatisticsForm::WalkText(const AnsiString& Text) {
  const Integer length = static_cast<Integer>(Text.size());
  // Starts from the full length; the loop takes off each CR, LF and tab, so spaces remain in the
  // count.
  FCounts.Characters = length;
  // The bar counts in hundreds of characters and moves every 10000: a text of 25000 has a maximum
  // of 250 and stops at 100 and 200.
  ProgressBar1->SetMax(length / 100);
  ProgressBar1->SetPosition(0);
  ProgressBar1->SetVisible(true);
  AnsiString word;
  bool lineHasContent = false;
  for (Integer i = 0; i < length; ++i) {
    const char c = Text[static_cast<std::size_t>(i)];
    // A full stop counts when whitespace follows it and at least one more character comes after
    // that, so the one in "1.5" does not.
    if (c == '.' && i + 1 < length && StatIsWhitespace(Text[static_cast<std::size_t>(i + 1)]) && i < length - 2)
      ++FCounts.Sentences;
    if (StatIsSeparator(c)) {
      CountWord(word);
      // A CR closes a paragraph only if the line held something other than separators, so blank
      // lines add nothing.
      if (c == '\r' && lineHasContent) {
        ++FCounts.Paragraphs;
        lineHasContent = false;
      }
      if (c == '\r' || c == '\n' || c == '\t') --FCounts.Characters;
      // A hyphen separates words but is still a visible character.
      if (c == '-') ++FCounts.CharsNoSpace;
    } else {
      ++FCounts.CharsNoSpace;
      lineHasContent = true;
      // Punctuation is dropped without ending the word, so "don't" is collected as "dont" and
      // "and/or" as "andor".
      if (!StatIsPunctuation(c)) word += c;
    }
    if (i > 0 && i % 10000 == 0) ProgressBar1->SetPosition(i / 100);
  }
  // The last word and the last paragraph may have no separator after them, so both are closed
  // here.
  CountWord(word);
  if (lineHasContent) ++FCounts.Paragraphs;
  ProgressBar1->SetVisible(false);
}

// Recomputes everything from the current document. The order matters: counts and table are cleared
// first, the walks fill them, the averages come from the finished counts, and only then are the
// labels and the list refreshed.
void TDocumentStatisticsForm::Analyze() {
  FCounts = TDocumentCounts();
  // The table is closed while it is emptied and reopened, because both AddWord and FillWordList
  // need it open.
  FWords->Close();
  FWords->EmptyTable();
  FWords->Open();
  if (FEditor == nullptr) return;
  TRVStyle* sheet = FEditor->Style();
  Integer unicode = 0, total = 0;
  if (sheet != nullptr) {
    total = sheet->TextStyleCount();
    for (const TFontInfo& style : sheet->TextStyles)
      if (style.Unicode) ++unicode;
  }
  SetCaption(u"Contains: " + UTF8Decode(IntToStr(unicode)) + u" Unicode styles out of " +
             UTF8Decode(IntToStr(total)) + u" total styles");

  TCustomRVData& data = FEditor->RVData();
  // ItemNo is an index into List, the item list passed to the callback, so the item must be
  // fetched from there and not from data.
  RVWalkItems(data, [this, sheet](TCustomRVData& List, Integer ItemNo) {
    const TCustomRVItemInfo& item = List.GetItem(ItemNo);
    switch (item.Kind) {
      case rvkPicture:
      case rvkHotPicture:
      case rvkBullet:
        ++FCounts.Images;
        break;
      case rvkHotspot:
      case rvkControl:
        ++FCounts.OtherObjects;
        break;
      case rvkBreak:
        ++FCounts.HorizontalLines;
        break;
      case rvkText:
        // The style number is checked against the sheet before it is used as an index. Each text
        // item in a jump style counts once, so a link made of two such items counts as two.
        if (sheet != nullptr && item.StyleNo >= 0 && item.StyleNo < sheet->TextStyleCount() &&
            sheet->TextStyles[static_cast<std::size_t>(item.StyleNo)].Jump)
          ++FCounts.Hyperlinks;
        break;
      default:
        break;
    }
  });

  // The character classes, the syllable rules and the table all work on single bytes, so the wide
  // text is converted once here.
  const AnsiString text = WideToSystemAnsi(data.GetPlainText());
  if (!text.empty()) WalkText(text);
  // One row stands for one distinct word, so the row count is the number of unique words.
  FCounts.UniqueWords = FWords->RecordCount();

  TDocumentCounts& c = FCounts;
  // Each ratio falls back to 0 when its divisor is 0, so a text without sentences or words causes
  // no division by zero.
  c.WordsPerSentence = c.Sentences > 0 ? static_cast<long double>(c.Words) / c.Sentences : 0.0L;
  c.LexicalDensity = c.Words > 0 ? static_cast<long double>(c.UniqueWords) / c.Words * 100 : 0.0L;
  c.FogIndex = (c.ComplexWords + c.WordsPerSentence) * 0.4L;
  const long double syllablesPerWord =
      c.UniqueWords > 0 && c.Words > 0 ? static_cast<long double>(c.TotalSyllables) / c.Words : 0.0L;
  c.GradeLevel = 0.39L * c.WordsPerSentence + 11.8L * syllablesPerWord - 15.9L;
  // With 12 words per sentence and 1.5 syllables per word: 206.835 - 12.18 - 126.9 = 67.755.
  c.ReadingEase = 206.835L - 1.015L * c.WordsPerSentence - 84.6L * syllablesPerWord;
  ShowFigures();
  FillWordList();
}

void TDocumentStatisticsForm::ShowFigures() {
  const TDocumentCounts& c = FCounts;
  lblParagraphs->SetCaption(IntText(c.Paragraphs));
  lblCharacters->SetCaption(IntText(c.Characters));
  lblCharsNoSpace->SetCaption(IntText(c.CharsNoSpace));
  lblHyperlinks->SetCaption(IntText(c.Hyperlinks));
  lblImages->SetCaption(IntText(c.Images));
  lblHorizontalLines->SetCaption(IntText(c.HorizontalLines));
  lblAnnotations->SetCaption(IntText(c.Annotations));
  lblOtherObjects->SetCaption(IntText(c.OtherObjects));
  lblWordCount->SetCaption(IntText(c.Words));
  lblUniqueWords->SetCaption(IntText(c.UniqueWords));
  lblSentences->SetCaption(IntText(c.Sentences));
  lblWordsPerSentence->SetCaption(FloatText(c.WordsPerSentence));
  lblDensity->SetCaption(FloatText(c.LexicalDensity) + u"% ");
  lblFog->SetCaption(FloatText(c.FogIndex));
  lblGrade->SetCaption(FloatText(c.GradeLevel));
  lblEase->SetCaption(FloatText(c.ReadingEase));
  // The bars take whole numbers, so 67.755 moves the bar to 68 while the label shows the unrounded
  // value.
  auto position = [](long double Value) { return static_cast<Integer>(std::lround(static_cast<double>(Value))); };
  pbDensity->SetPosition(position(c.LexicalDensity));
  pbFog->SetPosition(position(c.FogIndex));
  pbGrade->SetPosition(position(c.GradeLevel));
  pbEase->SetPosition(position(c.ReadingEase));
}

// Rebuilds the visible rows from the word table, leaving out what the check boxes hide. It works
// before the analysis too, as the table is open and empty then.
void TDocumentStatisticsForm::FillWordList() {
  const TCursor cursor = Screen != nullptr ? Screen->Cursor() : crDefault;
  if (Screen != nullptr) Screen->SetCursor(crHourGlass);
  // Filling and sorting both happen inside the update block, so the tree is not redrawn for each
  // row.
  vstWords->BeginUpdate();
  vstWords->Clear();
  FWords->SetIndexName(u"PrimaryKey");  // insertion order
  for (FWords->First(); !FWords->Eof(); FWords->Next()) {
    auto row = std::make_unique<TWordRowData>();
    row->Word = WideLowerCase(SystemAnsiToWide(FWords->FieldByName("WordText")->AsString()));
    row->Count = FWords->FieldByName("TotalCount")->AsInteger();
    row->Length = FWords->FieldByName("WordLength")->AsInteger();
    row->Syllables = FWords->FieldByName("Syllables")->AsInteger();
    row->Misspelled = FWords->FieldByName("Misspelled")->AsBoolean();
    // The word is turned back into ANSI to match how FCommon was loaded.
    row->Common = FCommon->Count() > 0 && FCommon->IndexOf(WideToSystemAnsi(row->Word)) >= 0;
    // A filtered row is freed by its unique_ptr when the loop continues; a kept one passes to its
    // tree node below.
    if (cbHideSingle->Checked() && row->Syllables <= 1) continue;
    if (cbHideMisspelled->Checked() && row->Misspelled) continue;
    if (cbHideCommon->Checked() && row->Common) continue;
    vstWords->SetNodeRecord(vstWords->AddChild(nullptr), std::move(row));
  }
  SortList();
  vstWords->EndUpdate();
  if (Screen != nullptr) Screen->SetCursor(cursor);
}

// Header mark and row order are both set from FSortColumn and FDescending, so they cannot
// disagree.
void TDocumentStatisticsForm::SortList() {
  vstWords->Header()->SetSortColumn(FSortColumn);
  vstWords->Header()->SetSortDirection(FDescending ? sdDescending : sdAscending);
  vstWords->SortTree(FSortColumn, FDescending ? sdDescending : sdAscending);
}

// A second click on the same column reverses the order; another column starts ascending.
void TDocumentStatisticsForm::HeaderClick(Integer Column) {
  if (Column == FSortColumn) {
    FDescending = !FDescending;
  } else {
    FSortColumn = Column;
    FDescending = false;
  }
  SortList();
  vstWords->Invalidate();
}

WideString TDocumentStatisticsForm::SelectedWords(const WideString& Separator) {
  WideString out;
  bool first = true;
  // The walk follows the tree's order, so the copied words come out as currently sorted, and
  // filtered words, having no node, are not included.
  for (TVirtualNode* n = vstWords->GetFirst(); n != nullptr; n = vstWords->GetNext(n)) {
    if (!vstWords->Selected(n)) continue;
    const TWordRowData* row = vstWords->GetNodeRecord<TWordRowData>(n);
    if (row == nullptr) continue;
    if (!first) out += Separator;
    out += row->Word;
    first = false;
  }
  return out;
}

void TDocumentStatisticsForm::btnCopyClick() {
  const WideString words = SelectedWords(u" ");
  // With nothing selected, the clipboard keeps what it held.
  if (!words.empty()) Clipboard()->SetAsText(words);
}

void TDocumentStatisticsForm::btnCopyLinesClick() {
  const WideString words = SelectedWords(u"\r\n");
  if (!words.empty()) Clipboard()->SetAsText(words);
}

void TDocumentStatisticsForm::btnSelectAllClick() {
  for (TVirtualNode* n = vstWords->GetFirst(); n != nullptr; n = vstWords->GetNext(n)) vstWords->SetSelected(n, true);
  vstWords->Invalidate();
}

// Returns false if the object is null or no rich-text view, and true once the dialog has been
// closed, whichever way that happened.
bool ShowDocumentStatisticsFor(TObject* Editor) {
  auto* view = dynamic_cast<TCustomRichView*>(Editor);
  if (view == nullptr) return false;
  // The form is owned by Application but freed by the unique_ptr on return. It holds only plain
  // pointers to the view and the spell checker, so both must live until ShowModal returns.
  auto form = std::make_unique<TDocumentStatisticsForm>(Application, view, dm != nullptr ? dm->SpellChecker() : nullptr);
  form->ShowModal();
  return true;
}
