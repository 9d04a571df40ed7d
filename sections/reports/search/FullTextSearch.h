// The full search without a window: the typed words looked up in the
// full-text index's lexicon, their postings joined into one statement on the
// index database, the answer read into the hit list and each hit made an
// entry from the data module's open tables. The window shows the outcome.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Types.h"
#include "sections/reports/search/FullTextEntry.h"
#include "sections/reports/search/FullTextHit.h"

class Tdm;
class TFullTextLookups;

// What a search left for the pane.
enum TFullTextOutcome : Byte {
  ftoUntouched,     // no index database or no lexicon: nothing changes
  ftoIndexNotice,   // the lexicon is empty: the notice instead of results
  ftoCleared,       // 20 words or more: the pane emptied, nothing searched
  ftoStatusInPane,  // words missing from the lexicon: the status in the pane
  ftoQueryFailed,   // the statement and the error in the pane
  ftoHits,          // the entries
};

// A searched word and what the lexicon said of it.
struct TFullTextWord {
  WideString Text;  // as typed
  Integer WordId = -1;
  AnsiString PostingTable;  // "FTBase_" + length; empty when not found
  Integer Length = 0;       // of the key, in UTF-16 units, when found
};

class TFullTextSearch {
public:
  static constexpr Integer MaxWords = 19;
  static constexpr Integer MaxEntries = 100;
  static constexpr Integer HistoryLength = 10;
  // Words of fewer or more units have no posting table.
  static constexpr Integer ShortestWord = 3;
  static constexpr Integer LongestWord = 32;

  explicit TFullTextSearch(Tdm& Dm);
  ~TFullTextSearch();

  // ---- what is searched ----
  WideString WordsText;
  TFullTextSections Sections;
  // The searched texts, newest first, UTF-8 (the window's, kept in the
  // settings); nullptr keeps no history.
  std::vector<AnsiString>* History = nullptr;
  // The tick count of the timings (the platform's by default).
  std::function<Cardinal()> TickCount;
  // Each word's postings read by its word id and joined here on owner table
  // and record, giving the statement's rows in its order (the engine joins
  // them row by row and sorts a common word's postings for DISTINCT, far
  // too slowly at size): the shortest list is read whole and the other
  // words asked about its records only. False runs the statement itself.
  bool JoinPostingsHere = true;

  // ---- what the last Run found ----
  TFullTextOutcome Outcome = ftoUntouched;
  // The word list: the trimmed text split at every blank.
  std::vector<WideString> Words;
  std::vector<TFullTextWord> Lookups;
  WideString Status;
  AnsiString Statement;
  WideString ErrorMessage;
  TFullTextHitList Hits;
  Integer RowsCounted = 0;
  std::vector<TFullTextEntry> Entries;
  double Seconds = 0;

  // Steps of a whole search; the outcome says what the pane shows.
  void Run();

  // The index database is connected and its lexicon open.
  bool IndexOpen() const;
  bool LexiconEmpty() const;

  // The trimmed text (units below 33 removed at both ends) split at each
  // blank: two blanks in a row give an empty word; no words for an empty
  // text.
  static std::vector<WideString> SplitWords(const WideString& Text);
  // Puts Text, UTF-8, on top of the history (an equal entry moves up), at
  // most HistoryLength entries.
  static void AddToHistory(std::vector<AnsiString>& History, const WideString& Text);
  // The statement of the found words (all with posting tables), in order.
  static AnsiString BuildStatement(const std::vector<TFullTextWord>& Words);
  // The lexicon's answer for a word: its id and posting table when the
  // lexicon holds its key and its length has a posting table.
  TFullTextWord LookUp(const WideString& Word) const;

  // The rows of the statement for the found words, joined here, in the
  // statement's order: by the first word's position in the record, equal
  // positions in the order of the first word's rows in their table. They
  // end with the CountedRows-th row of a record id above 0: rows after it
  // are never counted.
  std::vector<TFullTextHit> JoinedPostings(Integer CountedRows = TFullTextHitList::MaxCountedRows) const;

private:
  void Clear();
  Tdm& FDm;
  // The posting tables kept open for the look-ups of one search after
  // another.
  mutable std::unique_ptr<TFullTextLookups> FLookups;
};
