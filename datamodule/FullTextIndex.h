// The full-text index: a second engine database beside the main database
// file (the extension changed to ".vxmsi") holding the lexicon FTLexicon and
// thirty posting tables FTBase_3 ... FTBase_32, one per word length. A
// posting row says that word WordId occurs in record OwnerRecId of the
// indexed table OwnerTableid as its WrdPosition-th distinct word.
//
// Words are kept as UTF-16 in the wide WordText column, only A to Z
// lower-cased, and their lengths count UTF-16 units, so that no character is
// lost and the search side, following the same rule, finds what was posted.
//
// The index exists only for a database of the embedded engine; on a server
// database every operation does nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/rtl/Types.h"

class Tdm;
class TObject;
class TPlixDB;
class TPlixDBQuery;
class TPlixDBTable;
struct TZDRRecordID;

// ---- the fixed texts and rules, as data ----------------------------------------------

// The code of an indexed table (102 ... 1750); 0 for any other name, the
// names with stamps but no code among them. Names are matched ignoring case.
Integer FullTextTableCode(const AnsiString& TableName);
// The word of the table's two stamps ("Contacts", "PlannerEvents", ...);
// empty for a table the index does not know.
AnsiString FullTextSectionWord(const AnsiString& TableName);
// The table whose LastIndexTime is written after a record is indexed:
// Folders for NoteProperties, MindMapProperties, DiaryProperties and
// SpreadSheets, EmailList for EmailBody, else the table itself.
AnsiString FullTextIndexTimeTable(const AnsiString& TableName);
// The names of the row's modified and index-time columns in the table's
// statement ("LMT" and "LIT" for journal entries).
AnsiString FullTextModifiedColumn(const AnsiString& TableName);
AnsiString FullTextIndexTimeColumn(const AnsiString& TableName);
// The statement that reads the rows of the table of that code, for all
// records (RecordId < 0) or for one; the messages' statement leaves out the
// deleted-messages and junk folders. Empty for a code without a statement.
AnsiString FullTextSelectText(Integer Code, Integer RecordId, Integer DeletedFolderId, Integer JunkFolderId);
// The same statement for one record whose id is the parameter "rid": the
// saves prepare it once and bind the id.
AnsiString FullTextSelectOneText(Integer Code, Integer DeletedFolderId, Integer JunkFolderId);
// The creation scripts of the posting table of that length and of the
// lexicon.
AnsiString PostingTableScript(Integer Length);
AnsiString LexiconTableScript();
// The batch of thirty DELETE statements, one per posting table: all
// postings, those of a table, of a record id, or of a record of a table.
AnsiString DeletePostingsScript(std::optional<Integer> TableCode, std::optional<Integer> RecordId);

// ---- look-ups ---------------------------------------------------------------------

// A posting row as the look-ups read it.
struct TFullTextPosting {
  Integer OwnerTable = 0;
  Integer OwnerRecId = 0;
  Integer Position = 0;
  // The row's place in its table (page, then item): a statement reads a
  // word's postings in this order.
  std::uint64_t Row = 0;
};

// The posting tables of the index database opened for look-ups on cursors
// of the engine: the rows' ids come from their indexes alone and the rows
// are read by id, so that no result table is filled and no dataset steps;
// the cursors stay open from one look-up to the next (a table the database
// closed meanwhile opens again). The tables a look-up reads are
// held shared until Finish, so that their rows are read without a lock each,
// and given back there: a writer of the index waits for one look-up at most.
class TFullTextLookups {
public:
  explicit TFullTextLookups(TPlixDB& Index);
  ~TFullTextLookups();
  TFullTextLookups(const TFullTextLookups&) = delete;
  TFullTextLookups& operator=(const TFullTextLookups&) = delete;
  // Starts a walk over word WordId's postings in FTBase_<Length>, in the
  // index's order (a statement reads them in their rows' order, Row);
  // gives the walk's number for Next.
  Integer StartWord(Integer Length, Integer WordId);
  // The same walk in the rows' order (the order a statement reads them in).
  // Either walk takes the rows' ids from the index by word first, without
  // reading a row; a walk that stops early reads only the rows it passed.
  Integer StartWordInRowOrder(Integer Length, Integer WordId);
  // The walk's next posting; false after the last.
  bool Next(Integer Walk, TFullTextPosting& Posting);
  // How many postings of word WordId FTBase_<Length> holds, counted from
  // the index by word alone (no row read), but no further than Limit.
  Integer CountWord(Integer Length, Integer WordId, Integer Limit);
  // Whether FTBase_<Length> holds word WordId for the record: a look-up in
  // the index by table, record and word alone.
  bool Holds(Integer Length, Integer Table, Integer Record, Integer WordId);
  // Appends the record's postings of the word.
  void Read(Integer Length, Integer Table, Integer Record, Integer WordId, std::vector<TFullTextPosting>& Into);
  // Ends the look-up: its walks end and the tables are given back.
  void Finish() noexcept;

private:
  Integer Start(Integer Length, Integer WordId, bool InRowOrder);
  struct TState;
  std::unique_ptr<TState> F;
};

// Sorts record ids by page, then item: the order the engine gives the rows
// whose ids a condition gathers from an index.
void SortRecordIDsInRowOrder(std::vector<TZDRRecordID>& Ids);

// A stamp as stored, "dd-mm-yyyy hh:nn:ss".
WideString DateTimeToStampText(TDateTime Value);
// The first 10 characters as "dd-mm-yyyy" and the 8 after the first blank
// as "hh:nn:ss"; 0 for a text without a blank or with a part that does not
// parse.
TDateTime StampTextToDateTime(const WideString& Text);

// The key under which two words are the same word: A to Z lower-cased, every
// other unit kept.
WideString LexiconWordKey(const WideString& Word);
// Cuts Text into words and appends each to Words unless it already holds it
// (compared by LexiconWordKey), in order of first appearance. Word
// characters are 0-9, A-Z, a-z and every unit of 127 and above.
void CutIntoWords(const WideString& Text, std::vector<WideString>& Words);

// The plain text of a stored raw message for the index: the text part the
// rules pick (or the message's own body), then subject, sender, To, CC and
// BCC with angle brackets made blanks, all through HTMLToPlainText. Empty
// for 10 bytes or fewer or a message that cannot be read.
WideString MessageBodyText(const AnsiString& RawMessage);

// ---- the windows the index uses -----------------------------------------------------

// The progress window of a rebuild or update (TDBFTProgressForm). The index
// makes it through FullTextIndex::ProgressFactory; once it is no longer
// visible (closed by "Stop Indexing" or by CloseIndexProgress) the index
// frees it, and indexing a table needs a window that exists.
class TFullTextProgressWindow {
public:
  virtual ~TFullTextProgressWindow() = default;
  virtual void ShowIndexProgress(Integer Icon, const WideString& Text, Integer StepCount, bool Show,
                                 Integer RecordPosition, Integer RecordCount, Integer StepPosition) = 0;
  virtual void UpdateIndexProgress(Integer Icon, const WideString& Text, Integer StepPosition, Integer RecordCount,
                                   Integer StepCount, Integer RecordPosition) = 0;
  virtual void CloseIndexProgress() = 0;
  virtual bool Visible() const = 0;
  virtual bool StopRequested() const = 0;
  // Closes the window without filling its bar (the stop flag's close).
  virtual void Close() = 0;
  // The busy bar on the window's busy panel.
  virtual void StartBusyBar() = 0;
  virtual void StopBusyBar() = 0;
};

// The hidden rich-text window that turns a stored rich-text body into plain
// text (TRVPocketForm); made on the first rich body of a pass and freed at
// its end.
class TRichTextBodyReader {
public:
  virtual ~TRichTextBodyReader() = default;
  // The plain text of the body, paragraphs joined by CR LF; empty when it
  // cannot be read.
  virtual WideString PlainText(const AnsiString& Body) = 0;
};

// The reader used until the rich-text view exists: a body that is valid
// UTF-8 is read as text; RTF and RVF bodies give no text.
class TTextOnlyBodyReader : public TRichTextBodyReader {
public:
  WideString PlainText(const AnsiString& Body) override;
};

// ---- the index ----------------------------------------------------------------------

class TFullTextIndex {
public:
  // The index of the data module's main database. Nothing is opened yet.
  explicit TFullTextIndex(Tdm& Dm);
  ~TFullTextIndex();
  TFullTextIndex(const TFullTextIndex&) = delete;
  TFullTextIndex& operator=(const TFullTextIndex&) = delete;

  // Fills the data module's full-text slots (open, database, lexicon) with
  // this index.
  void Install();

  // The index database "PlxFT", the data module's.
  TPlixDB* Database() const noexcept { return FDatabase; }
  bool Connected() const;
  // Opens the lexicon table or closes it (before a disconnect).
  void SetLexiconActive(bool Active);

  // Opens, creating when needed, the index database of the connected main
  // database of the embedded engine. True when the index is connected.
  bool OpenFullTextIndex();
  // Creates the index file FileName with its tables, without a main
  // database (the template of new databases). Raises on failure.
  static void CreateIndexFile(const AnsiString& FileName);

  // The complete rebuild and the incremental update of the 11 tables under
  // the progress window.
  void RebuildFullTextIndex();
  void UpdateFullTextIndex();
  // IndexRecordText while the progress window exists.
  void IndexTableText(const AnsiString& TableName, Integer RecordId, bool Force);
  // Indexes one record (RecordId >= 0) or the whole table (-1).
  void IndexRecordText(const AnsiString& TableName, Integer RecordId, bool Force);

  void MarkTableChanged(const AnsiString& TableName, TDateTime When);
  void MarkTableIndexed(const AnsiString& TableName, TDateTime When);
  // The stamp as read back; 0 when absent.
  TDateTime TableChanged(const AnsiString& TableName);
  TDateTime TableIndexed(const AnsiString& TableName);

  void DeletePostings(std::optional<Integer> TableCode, std::optional<Integer> RecordId);
  // -1 for fewer than 3 or more than 40 units; else the lexicon id of the
  // word (A to Z lower-cased), appended when new.
  Integer GetLexiconWordId(const WideString& Word);
  // -1 for fewer than 3 or more than 32 units or a word the lexicon refuses;
  // else the word's id after its posting was written.
  Integer AddWordPosting(Integer TableCode, Integer RecordId, Integer Position, const WideString& Word);

  // The index-on-save switch: 1 from start-up; savers index a saved record
  // at once while it is 1.
  Integer IndexOnSave = 1;

  // Makes the progress window; without one a rebuild or update indexes
  // nothing (there is no window to index under).
  std::function<std::unique_ptr<TFullTextProgressWindow>()> ProgressFactory;
  // Makes the hidden rich-text window; the text-only reader without one.
  std::function<std::unique_ptr<TRichTextBodyReader>()> RichTextReaderFactory;
  // The progress window while it exists.
  TFullTextProgressWindow* Progress();

  // The clock of the stamps and index times (Now by default).
  std::function<TDateTime()> Clock;

  // The records a pass writes into the index database per transaction (one
  // flush each). A record's postings are always in one transaction, so that
  // a pass stopped by a crash leaves each record with all its postings or
  // none of the new ones.
  Integer RecordsPerTransaction = 250;

private:
  class TPassWriter;
  // The writer of the saves (IndexRecordText of one record), kept from one
  // save to the next with its prepared statements, its open posting tables
  // and the word ids it learnt; dropped when the index database closes or
  // connects anew, before a pass over a whole table and after a save that
  // failed.
  TPassWriter& SaveWriter();
  void DropSaveWriter() noexcept;
  // Ties DropSaveWriter to every disconnect of the index database, however
  // it is reached, and DropRecordSelects to every disconnect of the main
  // database.
  void WatchDisconnect();
  // The saves' record statement of the table of that code on the main
  // database (FullTextSelectOneText), prepared once and kept from one save
  // to the next; dropped with the save writer and at every disconnect of
  // the main database.
  TPlixDBQuery& RecordSelect(Integer Code);
  // The same for any statement of the main database the saves run (their
  // index times), by its text.
  TPlixDBQuery& KeptMainStatement(const AnsiString& Text);
  void DropRecordSelects() noexcept;
  // Before a forced pass over a whole table: the table's change stamp and
  // its rows' index times say that it needs indexing, so that an update
  // after a pass that did not finish indexes every row again.
  void MarkTableUnindexed(Integer Code, const AnsiString& TableName);
  // The index times of the indexed records, in one transaction of the main
  // database, with the update statements prepared once.
  void WriteIndexTimes(Integer Code, const AnsiString& TableName, const std::vector<Integer>& Ids);
  void RunPass(bool Force);
  // The stamp "LastChange" or "LastIndex" + the table's section word.
  void WriteStamp(const char* Kind, const AnsiString& TableName, TDateTime When);
  TDateTime ReadStamp(const char* Kind, const AnsiString& TableName);
  void RunIndexScript(const AnsiString& Text);
  void ShowText(const WideString& Text, Integer RecordPosition, Integer RecordCount);
  void CollectRowWords(TPlixDBQuery& Query, std::vector<WideString>& Words);
  WideString DocumentBodyText(const AnsiString& Body);
  void ShowError(const WideString& Text) const;
  Integer FolderIdOfType(Integer FolderType, Integer Remembered);

  Tdm& FDm;
  // The data module's index database "PlxFT" and its lexicon table.
  TPlixDB* FDatabase;
  TPlixDBTable* FLexicon;
  std::unique_ptr<TFullTextProgressWindow> FProgress;
  std::unique_ptr<TRichTextBodyReader> FRichText;
  Integer FDeletedFolderId = 0;
  Integer FJunkFolderId = 0;
  std::unique_ptr<TPassWriter> FSaveWriter;
  // Counts the index database's connections; a writer made on an earlier
  // one is not used.
  std::uint64_t FConnection = 0;
  bool FWatchingDisconnect = false;
  std::function<void(TObject*)> FChainedBeforeDisconnect;
  // The kept record statements, by their text, and the main database's
  // connection they were prepared on.
  struct TRecordSelect;
  std::vector<TRecordSelect> FRecordSelects;
  std::uint64_t FMainConnection = 0;
  std::uint64_t FSelectsConnection = 0;
  const void* FSelectsEngine = nullptr;
  const void* FSelectsSession = nullptr;
  bool FWatchingMainDisconnect = false;
  std::function<void(TObject*)> FChainedMainBeforeDisconnect;
};
