// The history and scratchpad databases beside the user's databases, and the
// full-text index database's objects.
#include <filesystem>

#include "datamodule/FolderTypes.h"
#include "datamodule/utils/vx_utils.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/components/Database.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"

namespace {

// Takes the place of each '@' directly behind a column type, hence the leading space.
constexpr const char* BlobOptions = " BLOBBLOCKSIZE 102400 BLOBCOMPRESSIONALGORITHM NONE BLOBCOMPRESSIONMODE 0";
// Ends every column list, which is why the lists below finish with a comma. Numbering starts at 0,
// so 0 is a valid row id; SaveDownloadRecord and the folder tree's filler row both depend on that.
constexpr const char* IdColumn = "id  AUTOINC (AUTOINC INITIALVALUE 0 INCREMENT 1 NOMINVALUE NOMAXVALUE NOCYCLED)";

// One table as data: CreateStatements turns it into SQL, and EnsureTable runs that only when the
// table is missing. A column added here therefore reaches new databases but not existing ones.
struct TSideTable {
  const char* Name;
  const char* Columns;  // the column list before the id
  std::vector<const char*> Indexes;
};

// clang-format off
const TSideTable DownloadsTable = {"Downloads",
    "FileRef SIGNEDINT32,StartDate DATETIME,FinishDate DATETIME,FileSize SIGNEDINT32,TotalSize SIGNEDINT32,"
    "AvgSpeed SIGNEDINT32,ErrorType SIGNEDINT32,FileType SIGNEDINT32,IsComplete LOGICAL,IsCancelled LOGICAL,"
    "FileName WIDESTRING (300),SourceURL WIDESTRING (300),CreationDate DATETIME,ModifiedDate DATETIME,",
    {"FileRef", "SourceURL", "FileName", "CreationDate", "StartDate", "FinishDate"}};
const TSideTable HistoryTable = {"History",
    "VisitDate DATETIME,VisitCount SIGNEDINT32,Title WIDESTRING (150),URL WIDESTRING (300),CreationDate DATETIME,"
    "ModifiedDate DATETIME,",
    {"URL", "Title", "VisitDate", "CreationDate"}};
// The column named order stands in backquotes because ORDER is a reserved word in SQL.
const TSideTable PhraseFoldersTable = {"PhraseFolders",
    "`order` SIGNEDINT32,ParentId SIGNEDINT32,FolderType SIGNEDINT32,Expanded LOGICAL,Level SIGNEDINT32,"
    "Name WIDESTRING (160),Author WIDESTRING (160),Notes BLOB@,CreationDate DATETIME,ModifiedDate DATETIME,"
    "ImageIndex SIGNEDINT32,FlagImageIndex SIGNEDINT32,NumOfItems SIGNEDINT32,flag1 SIGNEDINT32,flag2 SIGNEDINT32,"
    "flag3 SIGNEDINT32,flag4 SIGNEDINT32,flag5 SIGNEDINT32,fldrUseCustomColor LOGICAL,fldrusecustomfont LOGICAL,"
    "fldrfontname WIDESTRING (128),fldrfontcolor SIGNEDINT32,fldrfontsize SIGNEDINT32,fldrfontbold LOGICAL,"
    "fldrfontitalic LOGICAL,fldrfontunderline LOGICAL,fldrfontstrikeout LOGICAL,fldrfontCharSet SIGNEDINT32,"
    "customfoldericon BLOB@,",
    {"ParentId", "flag1", "CreationDate"}};
const TSideTable PhrasePropertiesTable = {"PhraseProperties",
    "FolderId SIGNEDINT32,PhraseId SIGNEDINT32,Position SIGNEDINT32,Author WIDESTRING (100),"
    "DocumentType SIGNEDINT32,DocumentSize SIGNEDINT32,DocumentBody WIDEMEMO@,CreationDate DATETIME,"
    "ModifiedDate DATETIME,",
    {"PhraseId", "FolderId", "Position"}};
// clang-format on

// The statements that make the table: its columns ('@' marks the options of
// a blob column), the primary key, one index per listed column.
AnsiString CreateStatements(const TSideTable& Table) {
  AnsiString columns = Table.Columns;
  // Each pass replaces one '@', and the loop ends because the inserted options contain none.
  // "Notes BLOB@," becomes "Notes BLOB BLOBBLOCKSIZE 102400 ...," with the comma kept.
  for (size_t at; (at = columns.find('@')) != AnsiString::npos;) columns.replace(at, 1, BlobOptions);
  AnsiString text = AnsiString("CREATE TABLE ") + Table.Name + " (" + columns + IdColumn +
                    ",PRIMARY KEY PrimaryKey (id));";
  // The index name is built from the column: "URL" of the History table gives "CREATE INDEX ByURL
  // ON History (URL);".
  for (const char* column : Table.Indexes)
    text += AnsiString("CREATE INDEX By") + column + " ON " + Table.Name + " (" + column + ");";
  return text;
}

// Runs the text through a query of its own, bound to the database by name. Errors are not caught
// here, so a caller that can go on without the change has to catch them itself.
void RunStatements(TPlixDB& Db, const WideString& Text) {
  TPlixDBQuery query(&Db);
  query.SetDatabaseName(Db.DatabaseName());
  query.GetSQL().SetText(Text);
  query.ExecSQL();
}

// Steps 1 and 2 of opening a side database: the engine database, its file
// (made when missing) and the connection; false on any failure.
bool ConnectSideDatabase(TPlixDB& Db, const AnsiString& FileName) {
  try {
    // The engine database has to be there first, since CreateDatabase is called on it; one left
    // from an earlier attempt is used again.
    if (Db.EngineDatabase() == nullptr) Db.OpenEmbedded(Db.DatabaseName());
    Db.SetDatabaseFileName(FileName);
    if (!std::filesystem::is_regular_file(FileName)) {
      std::error_code error;
      // A folder that cannot be made does not throw here; the steps that follow are left to fail
      // on the missing path.
      std::filesystem::create_directories(std::filesystem::path(FileName).parent_path(), error);
      Db.EngineDatabase()->CreateDatabase();
    }
    Db.SetConnected(true);
    return Db.GetConnected();
  } catch (const std::exception&) {
    return false;
  }
}

// Step 3 for one table: its engine table, and the table made when missing;
// true when it was made now.
bool EnsureTable(TPlixDB& Db, TPlixDBTable& Table, const TSideTable& Definition) {
  Table.CreateEngineTable();
  Table.SetTableName(Definition.Name);
  // False means the table was already there, which OpenCommonStuffDatabase uses to add its
  // starting folders only once and to check the memo type only on older tables.
  if (Db.TableExists(Definition.Name)) return false;
  RunStatements(Db, AnsiToWide(CreateStatements(Definition)));
  return true;
}

}  // namespace

// Only builds the objects, each database before the tables that point to it. The history and
// scratchpad files are opened or made later, by the first call that needs them.
void Tdm::CreateSideDatabases() {
  FCommonStuff = std::make_unique<TPlixDB>("CommonStuff");
  FPhraseFolders = std::make_unique<TPlixDBTable>(FCommonStuff.get(), false, "PhraseFolders");
  FPhraseProperties = std::make_unique<TPlixDBTable>(FCommonStuff.get(), false, "PhraseProperties");
  FWebHistory = std::make_unique<TPlixDB>("WebHistory");
  FDownloads = std::make_unique<TPlixDBTable>(FWebHistory.get(), false, "Downloads");
  FHistory = std::make_unique<TPlixDBTable>(FWebHistory.get(), false, "History");
  // The full-text flag is set at creation, so the index database exists;
  // opening it belongs to the full-text index.
  FPlxFT = std::make_unique<TPlixDB>("PlxFT");
  FFTLexicon = std::make_unique<TPlixDBTable>(FPlxFT.get(), false, "FTLexicon");
  // Kept as a replaceable function, so GetRandomQuotation checks the range of what it returns.
  RandomNumber = [](Integer Range) { return Random(Range); };
}

// A live connection ends the call at once; tables are made and activated only by the call that
// connects. Both tables must be active for a true result.
bool Tdm::OpenHistoryDatabase() {
  TPlixDB& db = *FWebHistory;
  if (db.GetConnected()) return true;
  if (!ConnectSideDatabase(db, Folders().DataFolder + "/History.vxs")) return false;
  EnsureTable(db, *FDownloads, DownloadsTable);
  EnsureTable(db, *FHistory, HistoryTable);
  FDownloads->SetActive(true);
  FHistory->SetActive(true);
  return FDownloads->GetActive() && FHistory->GetActive();
}

bool Tdm::OpenCommonStuffDatabase() {
  TPlixDB& db = *FCommonStuff;
  if (db.GetConnected()) return true;
  if (!ConnectSideDatabase(db, Folders().DataFolder + "/Scratchpad.ds4")) return false;
  if (EnsureTable(db, *FPhraseFolders, PhraseFoldersTable)) {
    TPlixDBTable& folders = *FPhraseFolders;
    folders.SetActive(true);
    // A new table gives its first row id 0, which the folder tree reads as
    // "no parent": a filler row takes it, so that the top folder is a parent
    // its children can name.
    folders.Append();
    folders.Post();
    // The filler row has done its work once the counter has moved past 0, so it is deleted again.
    // The folders below then get 1 for "Scratchpad", 2 for "Home Page Quotations", 3 for
    // "Quotations", and 4 to 6 for the rest.
    folders.LocateAndDelete("id", Variant(static_cast<Integer>(folders.GetLastAutoInc("id"))), {});
    auto add = [&](const char16_t* Name, Integer Type, Integer Parent) {
      folders.Append();
      folders.SetInteger("order", 0);
      folders.SetInteger("ParentId", Parent);
      folders.SetInteger("FolderType", Type);
      folders.SetInteger("ImageIndex", 18);
      folders.SetDateTime("CreationDate", Now());
      folders.SetDateTime("ModifiedDate", 0);
      folders.SetWideString("Name", Name);
      folders.Post();
      // The id is known only after the row is posted; it is returned so that later folders can
      // name this one as their parent.
      return static_cast<Integer>(folders.GetLastAutoInc("id"));
    };
    const Integer top = add(u"Scratchpad", 900, 0);
    // The new folder's id goes into the settings, where GetRandomQuotation reads which folder to
    // draw from.
    Settings.HomePageQuoteFolderId = add(u"Home Page Quotations", 901, top);
    const Integer quotations = add(u"Quotations", 901, top);
    add(u"Inspirational", 901, quotations);
    add(u"Motivational", 901, quotations);
    add(u"Writing", 901, top);
  }
  // A table made just now already has the wide memo column, so only one that existed before is
  // checked. It must be active for its field type to be read, and is closed again before ALTER
  // TABLE changes its structure.
  if (!EnsureTable(db, *FPhraseProperties, PhrasePropertiesTable)) {
    FPhraseProperties->SetActive(true);
    const bool plainMemo = FPhraseProperties->GetFieldDataType("DocumentBody") != ftWideMemo;
    FPhraseProperties->SetActive(false);
    if (plainMemo) {
      try {
        RunStatements(db, u"ALTER TABLE `PhraseProperties` MODIFY (`DocumentBody` WideMemo);");
      } catch (const std::exception&) {
        // The phrases stay readable as they are; the table opens below.
      }
    }
  }
  FPhraseFolders->SetActive(true);
  FPhraseProperties->SetActive(true);
  // The result covers the folders table only; GetRandomQuotation tests the phrases table itself.
  return FPhraseFolders->GetActive();
}

// Adds the download's row or updates it, then tells the browser's list. Repeated calls for one
// download must pass the same FileRef and StartDate: a different start time finds no row and adds
// a second one. Nothing is stored while remembering downloads is switched off or when the table
// cannot be opened.
bool Tdm::SaveDownloadRecord(Integer FileRef, TDateTime StartDate, TDateTime FinishDate, Integer FileSize,
                             Integer TotalSize, Integer AvgSpeed, Integer ErrorType, Integer FileType,
                             bool IsComplete, bool IsCancelled, const WideString& FileName,
                             const WideString& SourceURL) {
  if (!Settings.RememberLastDownloaded) return false;
  if (!FDownloads->GetActive()) OpenHistoryDatabase();
  TPlixDBTable& table = *FDownloads;
  if (!table.GetActive()) return false;
  // The row is the download's own: the same reference and start, so that
  // two downloads begun in the same moment never share one.
  Integer id = -1;
  {
    TPlixDBQuery query(FWebHistory.get());
    query.SetDatabaseName(FWebHistory->DatabaseName());
    query.GetSQL().SetText(u"SELECT id FROM Downloads WHERE FileRef = :FileRef AND StartDate = :StartDate;");
    query.ParamByName("FileRef")->SetAsInteger(FileRef);
    query.ParamByName("StartDate")->SetAsDateTime(StartDate);
    query.Open();
    if (!query.GetEof()) id = query.GetInteger("id");
  }
  // Locate also moves the table to the row, which Edit below needs. If the row cannot be reached,
  // the download is added as a new one.
  const bool found = id >= 0 && table.Locate("id", Variant(id), {});
  if (found)
    table.Edit();
  else
    table.Append();
  table.SetInteger("FileRef", FileRef);
  table.SetDateTime("StartDate", StartDate);
  table.SetDateTime("FinishDate", FinishDate);
  table.SetInteger("FileSize", FileSize);
  table.SetInteger("TotalSize", TotalSize);
  table.SetInteger("AvgSpeed", AvgSpeed);
  table.SetInteger("ErrorType", ErrorType);
  table.SetInteger("FileType", FileType);
  table.SetBoolean("IsComplete", IsComplete);
  table.SetBoolean("IsCancelled", IsCancelled);
  // An update without a file name keeps the name already stored; a new row takes the name even
  // when it is empty.
  if (!FileName.empty() || !found) table.SetWideString("FileName", FileName);
  table.SetWideString("SourceURL", SourceURL);
  if (!found) table.SetDateTime("CreationDate", Now());
  table.Post();
  // An updated row keeps the id the query found; a new one has its id only after Post.
  if (!found) id = static_cast<Integer>(table.GetLastAutoInc("id"));
  if (BrowserRows != nullptr)
    BrowserRows->UpdateDownloadRow(id, FileName, AvgSpeed, IsComplete, IsCancelled, FileSize, TotalSize, StartDate,
                                   SourceURL);
  return true;
}

// Each visit gets a row of its own with a count of 1; an address visited before is not looked up
// or merged.
bool Tdm::AddWebHistoryVisit(const WideString& URL, const WideString& Title) {
  if (!Settings.RememberLastVisited) return false;
  if (!FHistory->GetActive()) OpenHistoryDatabase();
  TPlixDBTable& table = *FHistory;
  if (!table.GetActive()) return false;
  // Taken once, so that the visit date, the creation date and the browser's row agree exactly.
  const TDateTime now = Now();
  table.Append();
  table.SetDateTime("VisitDate", now);
  table.SetInteger("VisitCount", 1);
  table.SetWideString("URL", URL);
  table.SetWideString("Title", Title);
  table.SetDateTime("CreationDate", now);
  table.Post();
  const Integer id = static_cast<Integer>(table.GetLastAutoInc("id"));
  if (BrowserRows != nullptr) BrowserRows->UpdateHistoryRow(id, Title, URL, now);
  return true;
}

WideString Tdm::GetRandomQuotation(bool AsHtml) {
  const WideString none = u"??";
  // Has to come before the folder setting is read below: opening a new scratchpad database makes
  // the folders and sets that id.
  if (!FPhraseProperties->GetActive()) OpenCommonStuffDatabase();
  TPlixDBTable& table = *FPhraseProperties;
  if (!table.GetActive()) return none;
  std::vector<Integer> ids;
  {
    TPlixDBQuery query(FCommonStuff.get());
    query.SetDatabaseName(FCommonStuff->DatabaseName());
    query.GetSQL().SetText(u"SELECT id FROM PhraseProperties WHERE FolderId = :FolderId ORDER BY id;");
    query.ParamByName("FolderId")->SetAsInteger(Settings.HomePageQuoteFolderId);
    query.Open();
    for (; !query.GetEof(); query.Next()) ids.push_back(query.GetInteger("id"));
  }
  if (ids.empty()) return none;
  const Integer k = RandomNumber(static_cast<Integer>(ids.size()));
  // With three phrases only 0, 1 and 2 pass. The range test comes first because ids is indexed in
  // the last condition.
  if (k < 0 || k >= static_cast<Integer>(ids.size()) || !table.Locate("id", Variant(ids[static_cast<size_t>(k)]), {}))
    return none;
  const WideString body = table.GetWideMemo("DocumentBody");
  const WideString author = table.GetWideString("Author");
  // Body and author are escaped so that characters such as "<" in a phrase show as text instead of
  // acting as markup; the plain form below needs no escaping.
  if (AsHtml) return u"\"" + HTMLEscape(body) + u"\"<br><br><b>" + HTMLEscape(author) + u"</b>";
  return u"\"" + body + u"\" " + author;
}
