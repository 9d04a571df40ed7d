#include "sections/reports/search/FullTextSearch.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_set>

#include "datamodule/FullTextIndex.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Variant.h"
#include "platform/win/Kernel.h"

namespace {

WideString TrimControls(const WideString& Text) {
  std::size_t from = 0, to = Text.size();
  while (from < to && Text[from] < 33) ++from;
  while (to > from && Text[to - 1] < 33) --to;
  return Text.substr(from, to - from);
}

}  // namespace

TFullTextSearch::TFullTextSearch(Tdm& Dm) : TickCount([] { return GetTickCount(); }), FDm(Dm) {}

TFullTextSearch::~TFullTextSearch() = default;

bool TFullTextSearch::IndexOpen() const { return FDm.PlxFT().GetConnected() && FDm.FTLexicon().GetActive(); }

bool TFullTextSearch::LexiconEmpty() const { return FDm.FTLexicon().GetRecordCount() == 0; }

std::vector<WideString> TFullTextSearch::SplitWords(const WideString& Text) {
  const WideString trimmed = TrimControls(Text);
  std::vector<WideString> words;
  if (trimmed.empty()) return words;
  std::size_t from = 0;
  for (;;) {
    const std::size_t blank = trimmed.find(u' ', from);
    words.push_back(trimmed.substr(from, blank == WideString::npos ? WideString::npos : blank - from));
    if (blank == WideString::npos) return words;
    from = blank + 1;
  }
}

void TFullTextSearch::AddToHistory(std::vector<AnsiString>& History, const WideString& Text) {
  const AnsiString entry = UTF8Encode(Text);
  History.erase(std::remove(History.begin(), History.end(), entry), History.end());
  History.insert(History.begin(), entry);
  if (History.size() > static_cast<std::size_t>(HistoryLength)) History.resize(HistoryLength);
}

AnsiString TFullTextSearch::BuildStatement(const std::vector<TFullTextWord>& Words) {
  if (Words.empty()) return AnsiString();
  AnsiString sql = "SELECT distinct Words1.OwnerTableid, Words1.OwnerRecId FROM " + Words[0].PostingTable + " Words1 ";
  for (std::size_t k = 2; k <= Words.size(); ++k) {
    const AnsiString alias = "Words" + IntToStr(static_cast<Integer>(k));
    // The owner table belongs to the join: a record id alone names records
    // of every section.
    sql += "INNER JOIN " + Words[k - 1].PostingTable + " " + alias + " ON (" + alias +
           ".OwnerRecId = Words1.OwnerRecId) AND (" + alias + ".OwnerTableid = Words1.OwnerTableid) ";
  }
  sql += " WHERE ";
  for (std::size_t k = 1; k <= Words.size(); ++k) {
    if (k >= 2) sql += " AND ";
    sql += "(Words" + IntToStr(static_cast<Integer>(k)) + ".WordId = " + IntToStr(Words[k - 1].WordId) + ") ";
  }
  return sql + "ORDER BY Words1.WrdPosition, Words1.WordId";
}

TFullTextWord TFullTextSearch::LookUp(const WideString& Word) const {
  TFullTextWord result;
  result.Text = Word;
  // The index writer's own key and length rule, so that every word it
  // posted is found again.
  const WideString key = LexiconWordKey(TrimControls(Word));
  const auto length = static_cast<Integer>(key.size());
  if (length < ShortestWord || length > LongestWord) return result;
  TPlixDBTable& lexicon = FDm.FTLexicon();
  if (!lexicon.GetActive() || !lexicon.Locate("WordText", Variant(key), {})) return result;
  // The lexicon's text comparison may fold what the key keeps apart.
  if (lexicon.GetWideString("WordText") != key) return result;
  result.WordId = lexicon.GetInteger("id");
  result.PostingTable = "FTBase_" + IntToStr(length);
  result.Length = length;
  return result;
}

namespace {

struct TRow {
  TFullTextHit Hit;
  Integer Position;
  std::uint64_t Row;
};

std::uint64_t KeyOf(Integer Table, Integer Record) { return TFullTextHitList::Key(Record, Table); }

// ORDER BY Words1.WrdPosition over the rows in their table's order (the
// order the statement reads them in), then DISTINCT: a pair once, where it
// first stands; up to the CountedRows-th pair of a record id above 0.
std::vector<TFullTextHit> OrderedDistinct(std::vector<TRow>& Rows, Integer CountedRows) {
  std::sort(Rows.begin(), Rows.end(), [](const TRow& A, const TRow& B) {
    return A.Position != B.Position ? A.Position < B.Position : A.Row < B.Row;
  });
  std::vector<TFullTextHit> result;
  TFullTextHitList seen;
  Integer counted = 0;
  for (const TRow& row : Rows) {
    if (!seen.Add(row.Hit.RecordId, row.Hit.OwnerTable)) continue;
    result.push_back(row.Hit);
    if (row.Hit.RecordId > 0 && ++counted >= CountedRows) break;
  }
  return result;
}

}  // namespace

std::vector<TFullTextHit> TFullTextSearch::JoinedPostings(Integer CountedRows) const {
  const std::size_t count = Lookups.size();
  if (count == 0) return {};
  if (!FLookups) FLookups = std::make_unique<TFullTextLookups>(FDm.PlxFT());
  TFullTextLookups& lookups = *FLookups;
  struct TFinish {
    TFullTextLookups& Lookups;
    ~TFinish() { Lookups.Finish(); }
  } finish{lookups};
  auto rowOf = [](const TFullTextPosting& P) { return TRow{{P.OwnerRecId, P.OwnerTable}, P.Position, P.Row}; };

  std::vector<TRow> rows;
  if (count == 1) {
    // In the rows' order the postings at position 0 (positions count from 0)
    // come in the answer's order: once they hold CountedRows pairs, nothing
    // read later can come before them.
    const Integer walk = lookups.StartWordInRowOrder(Lookups[0].Length, Lookups[0].WordId);
    std::vector<TRow> first;
    TFullTextHitList firstPairs;
    Integer counted = 0;
    TFullTextPosting p;
    while (lookups.Next(walk, p)) {
      rows.push_back(rowOf(p));
      if (p.Position < 0) counted = -1;  // an order the rule does not cover: all are read
      if (p.Position != 0 || counted < 0) continue;
      first.push_back(rows.back());
      if (p.OwnerRecId > 0 && firstPairs.Add(p.OwnerRecId, p.OwnerTable) && ++counted >= CountedRows)
        return OrderedDistinct(first, CountedRows);
    }
    return OrderedDistinct(rows, CountedRows);
  }

  // The word with the fewest postings, counted from the index by word, is
  // the one read; the others are asked about its records only. Each word is
  // counted no further than a reach that grows fourfold until some word
  // stays below it: a common word is never counted whole.
  std::size_t shortest = count;
  for (Integer reach = 4096; shortest == count;
       reach = reach > std::numeric_limits<Integer>::max() / 4 ? std::numeric_limits<Integer>::max() : reach * 4) {
    Integer fewest = reach;
    for (std::size_t k = 0; k < count; ++k) {
      const Integer n = lookups.CountWord(Lookups[k].Length, Lookups[k].WordId, fewest);
      if (n < fewest) {
        fewest = n;
        shortest = k;
      }
    }
    if (reach == std::numeric_limits<Integer>::max()) break;
  }
  if (shortest == count) shortest = 0;
  std::vector<std::vector<TFullTextPosting>> read(count);
  {
    // In the rows' order, so that the rows are read page after page.
    const Integer walk = lookups.StartWordInRowOrder(Lookups[shortest].Length, Lookups[shortest].WordId);
    TFullTextPosting p;
    while (lookups.Next(walk, p)) read[shortest].push_back(p);
  }

  auto tableOf = [](std::uint64_t Key) { return static_cast<Integer>(Key >> 32); };
  auto recordOf = [](std::uint64_t Key) { return static_cast<Integer>(static_cast<std::uint32_t>(Key)); };
  auto othersHold = [&](std::uint64_t Key) {
    for (std::size_t k = 1; k < count; ++k)
      if (k != shortest && !lookups.Holds(Lookups[k].Length, tableOf(Key), recordOf(Key), Lookups[k].WordId))
        return false;
    return true;
  };
  if (shortest == 0) {
    // The first word's rows, read whole, in the answer's order: the other
    // words are asked about a pair when it comes up, and no more once the
    // counted rows are found.
    for (const TFullTextPosting& p : read[0]) rows.push_back(rowOf(p));
    std::sort(rows.begin(), rows.end(), [](const TRow& A, const TRow& B) {
      return A.Position != B.Position ? A.Position < B.Position : A.Row < B.Row;
    });
    std::vector<TFullTextHit> result;
    std::unordered_set<std::uint64_t> asked;
    Integer counted = 0;
    for (const TRow& row : rows) {
      const std::uint64_t key = KeyOf(row.Hit.OwnerTable, row.Hit.RecordId);
      // DISTINCT: a pair asked before stood there already, or failed there.
      if (!asked.insert(key).second || !othersHold(key)) continue;
      result.push_back(row.Hit);
      if (row.Hit.RecordId > 0 && ++counted >= CountedRows) break;
    }
    return result;
  }
  std::vector<std::uint64_t> pairs;
  for (const TFullTextPosting& p : read[shortest]) pairs.push_back(KeyOf(p.OwnerTable, p.OwnerRecId));
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [&](std::uint64_t Key) { return !othersHold(Key); }),
              pairs.end());
  // The first word's rows of the records every other word holds.
  std::vector<TFullTextPosting> first;
  for (std::uint64_t key : pairs)
    lookups.Read(Lookups[0].Length, tableOf(key), recordOf(key), Lookups[0].WordId, first);
  for (const TFullTextPosting& p : first) rows.push_back(rowOf(p));
  return OrderedDistinct(rows, CountedRows);
}

void TFullTextSearch::Clear() {
  Words.clear();
  Lookups.clear();
  Status.clear();
  Statement.clear();
  ErrorMessage.clear();
  Hits.Clear();
  RowsCounted = 0;
  Entries.clear();
  Seconds = 0;
}

void TFullTextSearch::Run() {
  Clear();
  Outcome = ftoUntouched;
  if (!FDm.PlxFT().GetConnected() || !FDm.FTLexicon().GetActive()) return;
  if (LexiconEmpty()) {
    Outcome = ftoIndexNotice;
    return;
  }
  const Cardinal start = TickCount();
  Outcome = ftoCleared;
  Words = SplitWords(WordsText);
  if (!Words.empty() && History != nullptr) AddToHistory(*History, WordsText);
  if (static_cast<Integer>(Words.size()) > MaxWords) return;

  WideString suggestion;
  Integer found = 0;
  for (const WideString& word : Words) {
    Lookups.push_back(LookUp(word));
    if (Lookups.back().WordId < 0) continue;
    ++found;
    suggestion += word + u" ";
  }
  if (found == 0) {
    Status = u"Found no matching words for " + WordsText;
    Outcome = ftoStatusInPane;
    return;
  }
  if (found < static_cast<Integer>(Words.size())) {
    Status = u"No items found for [" + TrimControls(WordsText) + u"].";
    if (!suggestion.empty()) Status += u" Consider trying [" + TrimControls(suggestion) + u"]";
    Outcome = ftoStatusInPane;
    return;
  }

  Statement = BuildStatement(Lookups);
  Cardinal end = 0;
  try {
    if (JoinPostingsHere) {
      const std::vector<TFullTextHit> rows = JoinedPostings();
      end = TickCount();
      RowsCounted = Hits.AddRows(rows);
    } else {
      TPlixDBQuery query(&FDm.PlxFT());
      query.SetDatabaseName(FDm.PlxFT().DatabaseName());
      query.GetSQL().SetText(AnsiToWide(Statement));
      query.Open();
      end = TickCount();
      RowsCounted = Hits.ReadRows(query);
    }
  } catch (const std::exception& e) {
    ErrorMessage = AnsiToWide(e.what());
    Hits.Clear();
    RowsCounted = 0;
    Outcome = ftoQueryFailed;
    return;
  }

  for (const TFullTextHit& hit : Hits.Items()) {
    if (static_cast<Integer>(Entries.size()) >= MaxEntries) break;
    std::optional<TFullTextEntry> entry;
    try {
      entry = MakeFullTextEntry(FDm, hit.OwnerTable, hit.RecordId, Words, Sections);
    } catch (const std::exception&) {
      // A section whose table cannot be read shows no entry for the hit.
    }
    if (entry) Entries.push_back(std::move(*entry));
  }
  const auto shown = static_cast<Integer>(Entries.size());
  Status = shown == 1   ? WideString(u"Found 1 matching result.")
           : shown == 0 ? WideString(u"Found no matching results.")
                        : u"Found " + AnsiToWide(IntToStr(shown)) + u" matching results.";
  Seconds = (end - start) / 1000.0;
  Status += u"  " + AnsiToWide(Format("(%f seconds)", {Seconds}));
  Outcome = ftoHits;
}
