/*
 * Puts one set of database, table and query classes over two back ends, the embedded engine and a
 * MySQL server. TPlixDB holds the connection; tables and queries take its back end over and branch
 * on it in their methods. The engine side goes through Engine(), whose nullptr turns calls into
 * no-ops or empty results, while the server side keeps values as texts, in row fields for tables
 * and in a result for queries. A back end must be chosen with OpenEmbedded or OpenMySQL before
 * tables and queries are made from the database. Two free functions wrap work in a transaction.
 */
#include "datamodule/PlixDBInterface.h"

#include <algorithm>
#include <initializer_list>

#include "engine/components/Database.h"
#include "engine/components/ZDRDefinitions.h"
#include "engine/components/ZDRTable.h"
#include "platform/db/FieldDefs.h"
#include "engine/components/query/ZDRQuery.h"
#include "engine/foundations/WideStringList.h"
#include "engine/foundations/DataTypes.h"
#include "datamodule/PlixDBMysql.h"
#include "platform/mysql/MysqlClient.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Fields.h"
#include "platform/db/Params.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Variant.h"

namespace {

// Server texts carry "." as decimal separator whatever the user's settings.
const TFormatSettings& PointSettings() {
  // Built once, on the first call, and shared afterwards, so that number conversions do not copy
  // the settings each time.
  static const TFormatSettings settings = [] {
    TFormatSettings s = DefaultFormatSettings();
    s.DecimalSeparator = '.';
    s.ThousandSeparator = ',';
    return s;
  }();
  return settings;
}

// Pads to the fixed width that SQLTextToDateTime relies on: 7 gives "07", 12 stays "12".
AnsiString TwoDigits(Integer Value) {
  AnsiString text = IntToStr(Value);
  return text.size() < 2 ? "0" + text : text;
}

// A setter's typed assignment when the column has one of its types, else the
// value as a variant, which the dataset converts; nothing without a column.
template <class TTyped>
void AssignTypedOrVariant(TField* Field, std::initializer_list<TFieldType> Types, TTyped&& Typed,
                          const Variant& Value) {
  if (Field == nullptr) return;
  // The type is compared first because the typed setter is meant for a column of that very type; a
  // Boolean written to a text column, for example, takes the variant way.
  if (std::find(Types.begin(), Types.end(), Field->DataType()) != Types.end())
    Typed(*Field);
  else
    Field->SetAsVariant(Value);
}

// The number of Count characters from the 1-based Index, 0 when none.
Integer NumberAt(const AnsiString& Text, Integer Index, Integer Count) {
  // A range beyond the end of the text comes out short or empty, and what is no number becomes 0,
  // so callers need no length check of their own.
  return StrToIntDef(Copy(Text, Index, Count), 0);
}

// ---- the getters of tables and queries over their engine dataset ----------------------
// Each takes the dataset (nullptr without one, which gives false, 0 or empty).

// The column, raising "Field '%s' not found" for a missing one.
TField* StrictField(TZDRDataSet* DataSet, const AnsiString& Name) {
  // Used by the Boolean, date, float, integer and string getters and by the engine side of the
  // table's setters, so a misspelt column name raises there instead of reading as empty.
  return DataSet != nullptr ? DataSet->FieldByName(Name) : nullptr;
}

// The column, or nullptr.
TField* LenientField(TZDRDataSet* DataSet, const AnsiString& Name) {
  // Used where a column may be absent: the wide string, wide memo and blob stream getters.
  return DataSet != nullptr ? DataSet->FindField(Name) : nullptr;
}

// Split from the lookup by name so that the query's getters by index read a value in the same way;
// DateTimeOf, IntegerOf and WideStringOf serve the same purpose.
bool BooleanOf(const TField* Field) { return Field != nullptr && Field->AsBoolean(); }

bool FieldBoolean(TZDRDataSet* DataSet, const AnsiString& Name) { return BooleanOf(StrictField(DataSet, Name)); }

TDateTime DateTimeOf(const TField* Field) { return Field != nullptr ? Field->AsDateTime() : 0.0; }

TDateTime FieldDateTime(TZDRDataSet* DataSet, const AnsiString& Name) {
  return DateTimeOf(StrictField(DataSet, Name));
}

Double FieldFloat(TZDRDataSet* DataSet, const AnsiString& Name) {
  TField* field = StrictField(DataSet, Name);
  return field != nullptr ? field->AsFloat() : 0.0;
}

Integer IntegerOf(const TField* Field) { return Field != nullptr ? Field->AsInteger() : 0; }

Integer FieldInteger(TZDRDataSet* DataSet, const AnsiString& Name) {
  return IntegerOf(StrictField(DataSet, Name));
}

AnsiString FieldString(TZDRDataSet* DataSet, const AnsiString& Name) {
  TField* field = StrictField(DataSet, Name);
  return field != nullptr ? field->AsString() : AnsiString();
}

// Empty for a missing or NULL column. A wide text column reads its text
// straight (empty when NULL): the same text as through its variant, without
// asking for the value three times.
WideString WideStringOf(const TField* Field) {
  if (Field == nullptr) return WideString();
  if (Field->DataType() == ftWideString) return Field->AsWideString();
  return Field->IsNull() ? WideString() : VarToWideStr(Field->AsVariant());
}

WideString FieldWideString(TZDRDataSet* DataSet, const AnsiString& Name) {
  return WideStringOf(LenientField(DataSet, Name));
}

// The column at Index of the dataset's fields, nullptr outside them.
const TField* FieldAt(TZDRDataSet* DataSet, Integer Index) {
  if (DataSet == nullptr || Index < 0 || Index >= DataSet->Fields().Count()) return nullptr;
  return DataSet->Fields()[Index];
}

// Empty for a missing column; "Field %s is not a wide memo field" for one of
// another type.
WideString FieldWideMemo(TZDRDataSet* DataSet, const AnsiString& Name) {
  TField* field = LenientField(DataSet, Name);
  // A field that was found proves that the dataset is there, so it needs no second test.
  return field != nullptr ? DataSet->GetWideMemoText(field) : WideString();
}

// nullptr for a missing column or an unknown mode.
std::unique_ptr<TStream> FieldBlobStream(TZDRDataSet* DataSet, const AnsiString& Name, Integer Mode) {
  TField* field = LenientField(DataSet, Name);
  // The mode comes in as a plain integer; its range is tested before the cast, so that no value
  // outside the enumeration reaches the dataset.
  if (field == nullptr || Mode < bmRead || Mode > bmReadWrite) return nullptr;
  return DataSet->CreateBlobStream(field, static_cast<TBlobStreamMode>(Mode));
}

}  // namespace

// ---- TplixDBField -------------------------------------------------------------------

const Byte* TplixDBField::Data() const noexcept {
  // Tells NULL from empty: a field without a value gives nullptr, an empty value a pointer with
  // Size 0.
  return FHasValue ? reinterpret_cast<const Byte*>(FData.c_str()) : nullptr;
}

// The first character decides: "0" is false, "1" is true, and an empty text that is a value counts
// as true. NULL is false.
bool TplixDBField::GetAsBoolean() const { return FHasValue && (FData.empty() || FData[0] != '0'); }

TDateTime TplixDBField::GetAsDateTime() const { return FHasValue ? SQLTextToDateTime(GetAsString()) : 0.0; }

// A text that is no number reads as 0, just as NULL does, so a caller who must tell them apart has
// to ask HasValue.
Double TplixDBField::GetAsFloat() const {
  Double value = 0;
  return FHasValue && TryStrToFloat(GetAsString(), value, PointSettings()) ? value : 0.0;
}

// The whole text has to be an integer: "42" gives 42, while "3.5" is refused and gives 0.
Integer TplixDBField::GetAsInteger() const {
  Integer value = 0;
  return FHasValue && TryStrToInt(GetAsString(), value) ? value : 0;
}

// The text ends at the first zero byte: the bytes 41 00 42 read as "A". Binary content has to be
// taken through Data and Size.
AnsiString TplixDBField::GetAsString() const {
  // The bytes as a zero-ended text, as the server's text values are read.
  return FHasValue ? AnsiString(FData.c_str()) : AnsiString();
}

WideString TplixDBField::GetAsWideString() const { return ServerTextToWide(GetAsString()); }

// The pointer, not the size, decides about NULL: nullptr clears the value, while a pointer with
// Size 0 stores an empty one. Neither the type nor the changed mark is touched, so callers such as
// LoadBlobFromStream set the mark themselves.
void TplixDBField::SetData(const void* Bytes, Integer Size) {
  FData.clear();
  FHasValue = Bytes != nullptr;
  if (FHasValue && Size > 0) FData.assign(static_cast<const char*>(Bytes), static_cast<size_t>(Size));
}

// Every typed setter calls this before it stores its text. A known column type is kept; a field
// still without one takes the type of the first setter used on it.
void TplixDBField::Changing(TFieldType TypeWhenUnset) noexcept {
  FChanged = true;
  if (FDataType == ftUnknown) FDataType = TypeWhenUnset;
}

void TplixDBField::StoreText(const AnsiString& Text) { SetData(Text.data(), static_cast<Integer>(Text.size())); }

void TplixDBField::SetAsBoolean(bool Value) {
  Changing(ftBoolean);
  StoreText(Value ? "1" : "0");
}

void TplixDBField::SetAsDateTime(TDateTime Value) {
  Changing(ftDateTime);
  StoreText(DateTimeToSQLText(Value));
}

void TplixDBField::SetAsFloat(Double Value) {
  Changing(ftFloat);
  StoreText(FloatToStr(Value, PointSettings()));
}

// The text follows the column's type, which is why Changing has to run first. The value 5 becomes
// "1" in a Boolean column, and 2 in a date column is taken as a day number and becomes "1900-01-01
// 00:00:00".
void TplixDBField::SetAsInteger(Integer Value) {
  Changing(ftInteger);
  if (FDataType == ftBoolean)
    StoreText(Value != 0 ? "1" : "0");
  else if (FDataType == ftDateTime)
    StoreText(DateTimeToSQLText(static_cast<TDateTime>(Value)));
  else
    StoreText(IntToStr(Value));
}

void TplixDBField::SetAsString(const AnsiString& Value) {
  Changing(ftString);
  StoreText(Value);
}

// The characters are converted to the server's encoding before they are stored; GetAsWideString
// converts them back.
void TplixDBField::SetAsWideString(const WideString& Value) {
  Changing(ftWideString);
  StoreText(WideToServerText(Value));
}

// ---- free functions -----------------------------------------------------------------

AnsiString DateTimeToSQLText(TDateTime Value) {
  // Writes the fixed form yyyy-mm-dd hh:mm:ss, so 1.5 gives "1899-12-31 12:00:00". Milliseconds
  // are decoded but dropped, not rounded.
  Word year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  DecodeDate(Value, year, month, day);
  DecodeTime(Value, hour, minute, second, msec);
  // The year is padded to four digits because the reader finds the parts by position: year 987
  // becomes "0987".
  AnsiString yearText = IntToStr(year);
  while (yearText.size() < 4) yearText.insert(0, "0");
  return yearText + "-" + TwoDigits(month) + "-" + TwoDigits(day) + " " + TwoDigits(hour) + ":" +
         TwoDigits(minute) + ":" + TwoDigits(second);
}

TDateTime SQLTextToDateTime(const AnsiString& Text) {
  // Accepts a date, a date with a time, or a time alone, told apart by length. What can't be read
  // counts as zero instead of raising, so an unusable text gives 0.
  AnsiString rest = Text;
  TDateTime result = 0;
  if (rest.size() >= 10) {
    // The positions are 1-based. In "2024-03-05 06:30:00" the year starts at 1, the month at 6,
    // the day at 9 and the time at 12. The separators themselves are not checked.
    const Integer year = NumberAt(rest, 1, 4), month = NumberAt(rest, 6, 2), day = NumberAt(rest, 9, 2);
    // The limits are tested before the casts to Word, which would turn a negative number into a
    // large positive one. A zero date such as "0000-00-00" fails here and leaves the result at 0.
    if (year > 0 && year <= 9999 && month > 0 && month <= 12 && day > 0 && day <= 31) {
      TDateTime date = 0;
      // Catches the days that pass the range test but do not exist, such as 31 February; the time
      // part is still read after that.
      if (TryEncodeDate(static_cast<Word>(year), static_cast<Word>(month), static_cast<Word>(day), date))
        result = date;
    }
    // Leaves the time alone in rest. A date of just ten characters leaves nothing, so the next
    // block is passed over and the result is midnight.
    rest = Copy(rest, 12, 8);
  }
  // Reached with the rest of a longer text or with a text that was a time from the start:
  // "06:00:00" alone gives 0.25.
  if (rest.size() >= 8) {
    const Integer hour = NumberAt(rest, 1, 2), minute = NumberAt(rest, 4, 2), second = NumberAt(rest, 7, 2);
    TDateTime time = 0;
    // A negative part is refused before the cast to Word; TryEncodeTime turns down values that are
    // too large, such as hour 25.
    if (hour >= 0 && minute >= 0 && second >= 0 &&
        TryEncodeTime(static_cast<Word>(hour), static_cast<Word>(minute), static_cast<Word>(second), 0, time))
      result = result >= 0 ? result + time : result - time;
  }
  return result;
}

AnsiString BlobToHexLiteral(const TplixDBField& Field) {
  // NULL becomes a pair of quotes; a value becomes hexadecimal digits behind 0x, so the bytes 41
  // 42 give 0x4142 and need no quoting or escaping in a statement.
  if (!Field.HasValue()) return "\"\"";
  return "0x" + WideToAnsi(BufferToHexText(Field.Data(), Field.Size()));
}

// ---- TPlixDB ----------------------------------------------------------------------

TPlixDB::TPlixDB(const AnsiString& DatabaseName) { SetDatabaseName(DatabaseName); }

TPlixDB::~TPlixDB() {
  if (FMySQLClient) FMySQLClient->Close();
}

// Both back ends quote names with the backtick, so statements built with these two quotes fit
// either of them.
void TPlixDB::UseBackEnd(TPlixDBBackEnd Value) {
  FBackEnd = Value;
  FOpenQuote = "`";
  FCloseQuote = "`";
}

// The engine's database object is made on the first call and reused afterwards; a further call
// just gives it the new name. The database is not connected here, which is left to SetConnected.
void TPlixDB::OpenEmbedded(const AnsiString& Name) {
  UseBackEnd(pdbEmbedded);
  if (!FEngineDatabase) FEngineDatabase = std::make_unique<TZDRDatabase>(nullptr);
  FEngineDatabase->SetDatabaseName(Name);
}

// Stores the name and makes the client, but does not connect. SetConnected does that and then
// selects the schema by the stored name.
void TPlixDB::OpenMySQL(const AnsiString& Name) {
  UseBackEnd(pdbMySQL);
  SetDatabaseName(Name);
  if (!FMySQLClient) FMySQLClient = std::make_unique<TMysqlClient>();
}

// Both halves are needed: the engine object can still be there after a change to the server, and
// the back end alone doesn't prove that the object was made. Methods test this before they use
// FEngineDatabase.
bool TPlixDB::IsEmbedded() const noexcept { return FBackEnd == pdbEmbedded && FEngineDatabase != nullptr; }

void RunInOneTransaction(TPlixDB& Db, const std::function<void()>& Work) {
  // Without a live server session the work goes to RunInEngineTransaction, which for a MySQL
  // database without a connection simply runs it with no transaction around it.
  if (Db.BackEnd() == pdbMySQL && Db.MySQLClient() != nullptr && Db.GetConnected()) {
    TMysqlClient& client = *Db.MySQLClient();
    // Sends one transaction statement and raises when it fails, so that Work does not start
    // without a transaction and a failed COMMIT is not taken for success.
    auto run = [&client](const char* Statement) {
      bool ok = false;
      client.Query(Statement, true, ok);
      if (!ok) DatabaseError(AnsiString(Statement) + ": " + client.LastError());
    };
    // A rejection reported to OnServerError need not raise anything in Work. Counting them lets a
    // single rejected statement stop the commit, even when Work came to its end.
    Integer rejected = 0;
    auto told = Db.OnServerError;
    // Replaces the database's handler for the length of the work and passes each text on to the
    // earlier one, so that listeners still hear of it. It holds references to locals of this call
    // and so must not stay installed afterwards.
    Db.OnServerError = [&rejected, &told](const AnsiString& Text) {
      ++rejected;
      if (told) told(Text);
    };
    try {
      run("START TRANSACTION");
      Work();
      // Raised inside the try block, so a rejected statement takes the same way to ROLLBACK as an
      // exception from Work.
      if (rejected > 0) DatabaseError(Db.LastServerError());
      run("COMMIT");
    } catch (...) {
      // Put back before anything else, since the temporary handler refers to variables that end
      // with this call.
      Db.OnServerError = told;
      bool ok = false;
      // The outcome of the rollback is not looked at, so the exception that led here is the one
      // the caller gets.
      client.Query("ROLLBACK", true, ok);
      throw;
    }
    Db.OnServerError = told;
    return;
  }
  RunInEngineTransaction(Db, Work);
}

void RunInEngineTransaction(TPlixDB& Db, const std::function<void()>& Work) {
  TZDRDatabase* engine = Db.BackEnd() == pdbEmbedded ? Db.EngineDatabase() : nullptr;
  // A transaction already running belongs to an outer caller: the work joins it, and both commit
  // and rollback are left to that caller. Without an engine database the work runs plainly.
  const bool own = engine != nullptr && !engine->InTransaction();
  try {
    if (own) engine->StartTransaction();
    Work();
    if (own) engine->Commit(true);
  } catch (...) {
    // Asks again whether a transaction is running, because the exception may have come from
    // StartTransaction itself, before there was anything to roll back.
    if (own && engine->InTransaction()) engine->Rollback();
    throw;
  }
}

bool TPlixDB::GetConnected() const {
  // On the server the state is the client's session; on the engine it is the database object's own
  // flag. Without either object the answer is false.
  if (FBackEnd == pdbMySQL) return FMySQLClient && FMySQLClient->Connected();
  return IsEmbedded() && FEngineDatabase->Connected();
}

void TPlixDB::SetConnected(bool Value) {
  if (FBackEnd == pdbMySQL) {
    // A new session starts without a schema; the database's own is selected
    // at once, or every later statement of the record work would fail.
    if (Value && FMySQLClient && FMySQLClient->Connect() && !FDatabaseName.empty())
      FMySQLClient->SelectDb(FDatabaseName);
    return;
  }
  if (IsEmbedded()) FEngineDatabase->SetConnected(Value);
}

AnsiString TPlixDB::GetDatabaseFileName() const {
  return IsEmbedded() ? FEngineDatabase->DatabaseFileNameAnsi() : AnsiString();
}

void TPlixDB::SetDatabaseFileName(const AnsiString& Value) {
  // A name that is already set is not handed to the engine again. Without the embedded back end
  // the call has no effect.
  if (IsEmbedded() && FEngineDatabase->DatabaseFileNameAnsi() != Value) FEngineDatabase->SetDatabaseFileNameAnsi(Value);
}

void TPlixDB::SetDatabaseName(const AnsiString& Value) {
  // The name is kept here for both back ends: SetConnected selects the server's schema by it, and
  // new tables and queries copy it.
  FDatabaseName = Value;
  if (FEngineDatabase && FEngineDatabase->DatabaseName() != Value) FEngineDatabase->SetDatabaseName(Value);
}

bool TPlixDB::TableExists(const AnsiString& TableName) const {
  // On the server the name is not looked up: the answer is true as soon as there is a client.
  if (FBackEnd == pdbMySQL) return FMySQLClient != nullptr;
  if (!IsEmbedded() || TableName.empty()) return false;
  return FEngineDatabase->TableExists(AnsiToWide(TableName));
}

void TPlixDB::SetExclusive(bool Value) {
  if (IsEmbedded()) FEngineDatabase->SetExclusive(Value);
}

// ---- TPlixDBTable -----------------------------------------------------------------

TPlixDBTable::TPlixDBTable(TPlixDB* PlixDB, bool InMemory, const AnsiString& TableName) : FPlixDB(PlixDB) {
  // With a database, its back end and names are copied but no engine table is made yet; that takes
  // CreateEngineTable. InMemory counts only without a database and makes the engine table at once.
  // With neither, the table stays without an engine.
  if (PlixDB != nullptr) {
    FBackEnd = PlixDB->BackEnd();
    SetDatabaseName(PlixDB->DatabaseName());
    SetTableName(TableName);
  } else if (InMemory) {
    FBackEnd = pdbEmbedded;
    FEngineTable = std::make_unique<TZDRTable>(nullptr);
    FEngineTable->SetInMemory(true);
    SetTableName(TableName);
  }
}

// Defined here, where TZDRTable is a complete type, as the unique_ptr needs in order to delete it.
TPlixDBTable::~TPlixDBTable() = default;

TZDRTable* TPlixDBTable::Engine() const noexcept {
  // Gives nothing on the server even if an engine table was made earlier, so the engine branches
  // can't reach a table that is not in use.
  return FBackEnd == pdbEmbedded ? FEngineTable.get() : nullptr;
}

bool TPlixDBTable::CreateEngineTable() {
  // An existing engine table is kept and the call answers false. A new one takes over the names
  // stored so far, so they may be set before or after this call.
  if (FEngineTable) return false;
  FBackEnd = pdbEmbedded;
  FEngineTable = std::make_unique<TZDRTable>(nullptr);
  FEngineTable->SetDatabaseName(FDatabaseName);
  FEngineTable->SetTableName(AnsiToWide(FTableName));
  return true;
}

// The engine table takes the name first: a name it refuses (its table is
// open) is not kept either, so that the stored names always match its own.
void TPlixDBTable::SetDatabaseName(const AnsiString& Value) {
  if (FEngineTable) FEngineTable->SetDatabaseName(Value);
  FDatabaseName = Value;
}

void TPlixDBTable::SetTableName(const AnsiString& Value) {
  if (FEngineTable) FEngineTable->SetTableName(AnsiToWide(Value));
  FTableName = Value;
}

void TPlixDBTable::SetActive(bool Value) {
  // The back end is read again on each call, since the database may have been switched after this
  // table was made.
  if (FPlixDB != nullptr) FBackEnd = FPlixDB->BackEnd();
  TZDRTable* table = Engine();
  // On the server there is nothing to open or close, so the call ends here; GetActive goes by the
  // connection instead.
  if (table == nullptr) return;
  // The stored names are handed over again before opening. An in-memory table is left out, as it
  // belongs to no database.
  if (!table->InMemory()) {
    table->SetDatabaseName(FDatabaseName);
    table->SetTableName(AnsiToWide(FTableName));
  }
  if (Value)
    table->Open();
  else
    table->Close();
}

bool TPlixDBTable::GetActive() const {
  // A server table has no open state of its own: it counts as active while the database is
  // connected.
  if (FBackEnd == pdbMySQL) return FPlixDB != nullptr && FPlixDB->GetConnected();
  TZDRTable* table = Engine();
  return table != nullptr && table->Active();
}

bool TPlixDBTable::Locate(const AnsiString& FieldName, const Variant& Value, TLocateOptions Options) {
  // The options have no effect on the server; the last argument asks for a search without
  // deletion.
  if (FBackEnd == pdbMySQL) return ServerLocate(FieldName, Value, false);
  TZDRTable* table = Engine();
  return table != nullptr && table->Locate(FieldName, Value, Options);
}

bool TPlixDBTable::LocateAndDelete(const AnsiString& FieldName, const Variant& Value, TLocateOptions Options) {
  if (FBackEnd == pdbMySQL) return ServerLocate(FieldName, Value, true);
  if (!Locate(FieldName, Value, Options)) return false;
  // Delete removes the current row, which Locate has just set. Its success also proves that
  // Engine() is not nullptr.
  Engine()->Delete();
  return true;
}

void TPlixDBTable::Append() {
  // Starts a new server row: the row fields lose their values and changed marks, so that nothing
  // of the row read before is carried into it. The setters then mark what they write.
  if (FBackEnd == pdbMySQL) {
    FEditState = esInsert;
    for (const auto& field : FRowFields) {
      field->SetData(nullptr, 0);
      field->SetChanged(false);
    }
    return;
  }
  if (TZDRTable* table = Engine()) table->Append();
}

void TPlixDBTable::Edit() {
  if (FBackEnd == pdbMySQL) {
    // Unlike Append, the values stay. The marks are cleared so that from here on they show just
    // the columns set during this edit.
    FEditState = esEdit;
    for (const auto& field : FRowFields) field->SetChanged(false);
    return;
  }
  if (TZDRTable* table = Engine()) table->Edit();
}

void TPlixDBTable::Post() {
  if (FBackEnd == pdbMySQL) return ServerPost();
  if (TZDRTable* table = Engine()) table->Post();
}

void TPlixDBTable::Cancel() {
  // On the server this ends the editing state alone; values already written to the row fields stay
  // until they are replaced or cleared by Append.
  if (FBackEnd == pdbMySQL) {
    FEditState = esBrowse;
    return;
  }
  // The engine table is asked to cancel just while a row is being added or changed, so calling
  // this without a pending edit does nothing.
  if (TZDRTable* table = Engine(); table != nullptr && (table->State() == dsInsert || table->State() == dsEdit))
    table->Cancel();
}

Int64 TPlixDBTable::GetLastAutoInc(const AnsiString& FieldName) {
  // The server keeps one id for the last insert, so the field name is not used there. It has to be
  // read before another insert replaces it.
  if (FBackEnd == pdbMySQL) return ServerClient() != nullptr ? static_cast<Int64>(FLastInsertId) : 0;
  TZDRTable* table = Engine();
  return table != nullptr ? table->LastAutoincValue(FieldName) : 0;
}

Integer TPlixDBTable::GetRecordCount() {
  if (FBackEnd == pdbMySQL) return ServerRecordCount();
  TZDRTable* table = Engine();
  if (table == nullptr) return 0;
  // The count is also kept in FCachedRecordCount, so each call on the engine refreshes the stored
  // number.
  FCachedRecordCount = table->RecordCount();
  return FCachedRecordCount;
}

bool TPlixDBTable::FieldExists(const AnsiString& Name) const {
  if (FBackEnd == pdbMySQL) return ServerField(Name) != nullptr;
  TZDRTable* table = Engine();
  return table != nullptr && table->FindField(Name) != nullptr;
}

bool TPlixDBTable::DefinesColumn(const AnsiString& Name) const {
  TZDRTable* table = Engine();
  if (table == nullptr) return false;
  // Goes by the table's definitions, refreshed just before, and not by the dataset's fields as
  // FieldExists does. On the server the answer is false, as there is no engine table.
  table->FieldDefs().Update();
  return table->FieldDefs().IndexOf(Name) >= 0;
}

TFieldType TPlixDBTable::GetFieldDataType(const AnsiString& Name) const {
  if (FBackEnd == pdbMySQL) {
    // A column that is missing gives ftUnknown on both back ends, so this can be asked without a
    // test for the column first.
    const TplixDBField* field = ServerField(Name);
    return field != nullptr ? field->DataType() : ftUnknown;
  }
  TZDRTable* table = Engine();
  TField* field = table != nullptr ? table->FindField(Name) : nullptr;
  return field != nullptr ? field->DataType() : ftUnknown;
}

std::unique_ptr<TStream> TPlixDBTable::CreateBlobStream(const AnsiString& Name, Integer Mode) {
  if (FBackEnd == pdbMySQL) {
    // On the server a stream always comes back: it is empty for a missing column, for NULL and for
    // modes other than bsRead. The engine gives nullptr for a missing column, so callers have to
    // handle both.
    auto stream = std::make_unique<TMemoryStream>();
    const TplixDBField* field = ServerField(Name);
    if (field != nullptr && Mode == bsRead && field->Size() > 0) {
      stream->WriteBuffer(field->Data(), field->Size());
      // Writing leaves the position at the end; without going back, the caller's first read would
      // find nothing.
      stream->SetPosition(0);
    }
    return stream;
  }
  return FieldBlobStream(Engine(), Name, Mode);
}

void TPlixDBTable::LoadBlobFromStream(const AnsiString& Name, TStream* Stream) {
  TplixDBField* field = ServerField(Name);
  if (field == nullptr) return;
  // Emptied first, so that nullptr or an empty stream leaves the column at NULL rather than at its
  // old value.
  field->SetData(nullptr, 0);
  if (Stream != nullptr && Stream->Size() > 0) {
    AnsiString bytes(static_cast<size_t>(Stream->Size()), '\0');
    // The whole stream is taken from its beginning, wherever the caller left its position.
    Stream->SetPosition(0);
    Stream->ReadBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
    field->SetData(bytes.data(), static_cast<Integer>(bytes.size()));
  }
  // SetData does not set the mark, so it is set here, also when the column was emptied.
  field->SetChanged(true);
}

// On the server a missing row field reads as false, 0 or empty; on the
// engine the strict lookups raise.
bool TPlixDBTable::GetBoolean(const AnsiString& Name) const {
  if (FBackEnd == pdbMySQL) return ServerField(Name) != nullptr && ServerField(Name)->GetAsBoolean();
  return FieldBoolean(Engine(), Name);
}
TDateTime TPlixDBTable::GetDateTime(const AnsiString& Name) const {
  if (FBackEnd == pdbMySQL) return ServerField(Name) != nullptr ? ServerField(Name)->GetAsDateTime() : 0.0;
  return FieldDateTime(Engine(), Name);
}
Double TPlixDBTable::GetFloat(const AnsiString& Name) const {
  if (FBackEnd == pdbMySQL) return ServerField(Name) != nullptr ? ServerField(Name)->GetAsFloat() : 0.0;
  return FieldFloat(Engine(), Name);
}
Integer TPlixDBTable::GetInteger(const AnsiString& Name) const {
  if (FBackEnd == pdbMySQL) return ServerField(Name) != nullptr ? ServerField(Name)->GetAsInteger() : 0;
  return FieldInteger(Engine(), Name);
}
Cardinal TPlixDBTable::GetCardinal(const AnsiString& Name) const {
  // The signed number is cast back to its 32 bits. SetCardinal stores 4294967295 in an integer
  // column as -1, and this turns -1 into 4294967295 again.
  if (FBackEnd == pdbMySQL) return static_cast<Cardinal>(GetInteger(Name));
  return static_cast<Cardinal>(FieldInteger(Engine(), Name));
}
AnsiString TPlixDBTable::GetString(const AnsiString& Name) const {
  if (FBackEnd == pdbMySQL) return ServerField(Name) != nullptr ? ServerField(Name)->GetAsString() : AnsiString();
  return FieldString(Engine(), Name);
}
WideString TPlixDBTable::GetWideString(const AnsiString& Name) const {
  if (FBackEnd == pdbMySQL)
    return ServerField(Name) != nullptr ? ServerField(Name)->GetAsWideString() : WideString();
  return FieldWideString(Engine(), Name);
}
WideString TPlixDBTable::GetWideMemo(const AnsiString& Name) const {
  if (FBackEnd == pdbMySQL)
    return ServerField(Name) != nullptr ? ServerTextToWide(ServerField(Name)->GetAsString()) : WideString();
  return FieldWideMemo(Engine(), Name);
}

void TPlixDBTable::SetBoolean(const AnsiString& Name, bool Value) {
  // On the server a missing column is passed over without a word, while the engine's strict lookup
  // raises for it. The other setters by name do the same.
  if (FBackEnd == pdbMySQL) {
    if (TplixDBField* field = ServerField(Name)) field->SetAsBoolean(Value);
    return;
  }
  AssignTypedOrVariant(
      StrictField(Engine(), Name), {ftBoolean}, [&](TField& f) { f.SetAsBoolean(Value); }, Variant(Value));
}

void TPlixDBTable::SetDateTime(const AnsiString& Name, TDateTime Value) {
  if (FBackEnd == pdbMySQL) {
    if (TplixDBField* field = ServerField(Name)) field->SetAsDateTime(Value);
    return;
  }
  AssignTypedOrVariant(
      StrictField(Engine(), Name), {ftDateTime}, [&](TField& f) { f.SetAsDateTime(Value); }, VarFromDateTime(Value));
}

void TPlixDBTable::SetFloat(const AnsiString& Name, Double Value) {
  if (FBackEnd == pdbMySQL) {
    if (TplixDBField* field = ServerField(Name)) field->SetAsFloat(Value);
    return;
  }
  AssignTypedOrVariant(
      StrictField(Engine(), Name), {ftFloat}, [&](TField& f) { f.SetAsFloat(Value); }, Variant(Value));
}

void TPlixDBTable::SetInteger(const AnsiString& Name, Integer Value) {
  if (FBackEnd == pdbMySQL) {
    if (TplixDBField* field = ServerField(Name)) field->SetAsInteger(Value);
    return;
  }
  AssignTypedOrVariant(
      StrictField(Engine(), Name), {ftInteger}, [&](TField& f) { f.SetAsInteger(Value); }, Variant(Value));
}

void TPlixDBTable::SetCardinal(const AnsiString& Name, Cardinal Value) {
  if (FBackEnd == pdbMySQL) return SetInteger(Name, static_cast<Integer>(Value));
  // The 32 bits go in as a signed integer; an unsigned 32-bit column (a
  // 64-bit field of the dataset) narrows them back to the same value.
  AssignTypedOrVariant(
      StrictField(Engine(), Name), {ftInteger, ftLargeint},
      [&](TField& f) { f.SetAsInteger(static_cast<Integer>(Value)); }, Variant(static_cast<LongWord>(Value)));
}

void TPlixDBTable::SetInt64(const AnsiString& Name, Int64 Value) {
  if (FBackEnd == pdbMySQL) return SetInteger(Name, static_cast<Integer>(static_cast<UInt64>(Value) & 0xFFFFFFFFu));
  // An integer column takes the low 32 bits, so 4294967301 arrives as 5; a column of another type
  // gets the full value through the variant.
  AssignTypedOrVariant(
      StrictField(Engine(), Name), {ftInteger},
      [&](TField& f) { f.SetAsInteger(static_cast<Integer>(static_cast<UInt64>(Value) & 0xFFFFFFFFu)); },
      Variant(Value));
}

void TPlixDBTable::SetString(const AnsiString& Name, const AnsiString& Value) {
  if (FBackEnd == pdbMySQL) {
    if (TplixDBField* field = ServerField(Name)) field->SetAsString(Value);
    return;
  }
  // Texts go in as a variant whatever the column's type, so the dataset does the conversion for a
  // column that holds no text.
  if (TField* field = StrictField(Engine(), Name)) field->SetAsVariant(Variant(Value));
}

void TPlixDBTable::SetWideString(const AnsiString& Name, const WideString& Value) {
  if (FBackEnd == pdbMySQL) {
    if (TplixDBField* field = ServerField(Name)) field->SetAsWideString(Value);
    return;
  }
  if (TField* field = StrictField(Engine(), Name)) field->SetAsVariant(Variant(Value));
}

void TPlixDBTable::SetWideMemo(const AnsiString& Name, const WideString& Value) {
  if (FBackEnd == pdbMySQL) {
    // Converted here and stored as bytes, so a field still without a type becomes ftString, where
    // SetWideString would make it ftWideString.
    if (TplixDBField* field = ServerField(Name)) field->SetAsString(WideToServerText(Value));
    return;
  }
  if (TField* field = StrictField(Engine(), Name)) Engine()->SetWideMemoText(field, Value);
}

// ---- TPlixDBQuery -----------------------------------------------------------------

TPlixDBQuery::TPlixDBQuery(TPlixDB* PlixDB) : FPlixDB(PlixDB) {
  // The back end and the database name are copied once, here. Unlike a table, a query does not
  // look at the database's back end again, so a switch of back end needs a new query.
  if (PlixDB == nullptr) return;
  FBackEnd = PlixDB->BackEnd();
  if (FBackEnd == pdbEmbedded) {
    FEngineQuery = std::make_unique<TZDRQuery>(nullptr);
    FEngineQuery->SetDatabaseName(PlixDB->DatabaseName());
  }
}

// Defined here for the same reason as the table's destructor: the unique_ptr members need complete
// types to delete.
TPlixDBQuery::~TPlixDBQuery() = default;

TZDRQuery* TPlixDBQuery::Engine() const noexcept {
  return FBackEnd == pdbEmbedded ? FEngineQuery.get() : nullptr;
}

TZDRWideStringList& TPlixDBQuery::GetSQL() {
  // The engine query owns its text. Otherwise the list is made on first use, so callers can always
  // write to the result.
  if (TZDRQuery* query = Engine()) return query->SQL();
  if (!FSQLText) FSQLText = std::make_unique<TZDRWideStringList>(0, 10, 100);
  return *FSQLText;
}

TParam* TPlixDBQuery::ParamByName(const AnsiString& Name) {
  if (TZDRQuery* query = Engine()) return query->ParamByName(Name);
  if (!FParams) FParams = std::make_unique<TParams>();
  // Without an engine query, an unknown name creates an input parameter, with ftString as its
  // first type, and later calls return the same one. A misspelt name therefore adds a parameter
  // and raises nothing here.
  if (TParam* param = FParams->FindParam(Name)) return param;
  return FParams->CreateParam(ftString, Name, ptInput);
}

void TPlixDBQuery::Open() {
  // The flag tells the server run whether a result is expected: true for Open, false for ExecSQL.
  if (FBackEnd == pdbMySQL) return ServerRun(true);
  if (TZDRQuery* query = Engine()) query->Open();
}

void TPlixDBQuery::ExecSQL() {
  if (FBackEnd == pdbMySQL) return ServerRun(false);
  if (TZDRQuery* query = Engine()) query->ExecSQL();
}

void TPlixDBQuery::Close() {
  if (FBackEnd == pdbMySQL) {
    // Without a result nothing changes, so that a failed Open keeps its
    // text and parameters for a look at what went wrong.
    if (!FServerResult) return;
    // After a successful Open the text and the parameters go together with the result, so the
    // query has to be filled again before it is next run on the server.
    GetSQL().Clear();
    if (FParams) FParams->Clear();
    FServerResult.reset();
    return;
  }
  if (TZDRQuery* query = Engine()) query->Close();
}

void TPlixDBQuery::First() {
  if (FBackEnd == pdbMySQL) {
    if (FServerResult) FServerResult->First();
    return;
  }
  if (TZDRQuery* query = Engine()) query->First();
}

void TPlixDBQuery::Next() {
  if (FBackEnd == pdbMySQL) {
    if (FServerResult) FServerResult->Next();
    return;
  }
  if (TZDRQuery* query = Engine()) query->Next();
}

bool TPlixDBQuery::GetEof() const {
  // No result counts as being at the end, so a loop that runs until Eof stops at once instead of
  // reading rows that are not there.
  if (FBackEnd == pdbMySQL) return !FServerResult || FServerResult->Eof();
  TZDRQuery* query = Engine();
  return query == nullptr || query->Eof();
}

bool TPlixDBQuery::GetActive() const {
  TZDRQuery* query = Engine();
  return query != nullptr && query->Active();
}

Integer TPlixDBQuery::GetRecordCount() const {
  // A missing result gives 0 here and in GetFieldCount, the same answer as for an empty one.
  if (FBackEnd == pdbMySQL) return FServerResult ? static_cast<Integer>(FServerResult->RowsCount()) : 0;
  TZDRQuery* query = Engine();
  return query != nullptr ? query->RecordCount() : 0;
}

Integer TPlixDBQuery::RowsAffected() const {
  TZDRQuery* query = Engine();
  return query != nullptr ? query->GetRowsAffected() : 0;
}

Integer TPlixDBQuery::GetFieldCount() const {
  if (FBackEnd == pdbMySQL) return FServerResult ? FServerResult->FieldsCount() : 0;
  TZDRQuery* query = Engine();
  return query != nullptr ? query->FieldCount() : 0;
}

// The fields belong to the engine query, so the pointer must not outlive it. On the server there
// are none and callers get nullptr; GetFieldDefs behaves alike.
TFields* TPlixDBQuery::GetFields() const {
  TZDRQuery* query = Engine();
  return query != nullptr ? &query->Fields() : nullptr;
}

TZDRAdvFieldDefs* TPlixDBQuery::GetFieldDefs() const {
  TZDRQuery* query = Engine();
  return query != nullptr ? &query->AdvFieldDefs() : nullptr;
}

AnsiString TPlixDBQuery::GetFieldName(Integer Index) const {
  if (FBackEnd == pdbMySQL) return FServerResult ? FServerResult->FieldName(Index) : AnsiString();
  TZDRQuery* query = Engine();
  return query != nullptr ? query->Fields()[Index]->FieldName() : AnsiString();
}

// Gives a column of the current row as text, with an empty text for NULL and for types that have
// no text form. Index has to be a valid column on the engine, where it is used without a range
// check.
WideString TPlixDBQuery::GetFieldText(Integer Index) const {
  if (FBackEnd == pdbMySQL) {
    const char* value = FServerResult ? FServerResult->FieldValue(Index) : nullptr;
    return value != nullptr ? ServerTextToWide(value) : WideString();
  }
  TZDRQuery* query = Engine();
  if (query == nullptr) return WideString();
  TField* field = query->Fields()[Index];
  // A value that can't be converted gives an empty text, so that one such column doesn't end the
  // reading of the whole row.
  auto wideText = [&] {
    try {
      return VarToWideStr(field->AsVariant());
    } catch (const std::exception&) {
      return WideString();
    }
  };
  // The engine's own column type chooses the way: plain texts, numbers and Booleans are widened
  // from AsString, while wide texts and memos go through the variant, which keeps characters that
  // the ANSI form would lose.
  switch (query->AdvFieldDefs().GetItem(Index)->FieldType) {
    case aftChar:
    case aftVarchar:
    case aftInteger:
    case aftAutoInc:
    case aftSingle:
    case aftDouble:
    case aftExtended:
    case aftBoolean:
      return AnsiToWide(field->AsString());
    case aftWideChar:
    case aftWideVarchar:
    case aftMemo:
    case aftWideMemo:
      return wideText();
    case aftDateTime:
      // A date that was not set reads as 0 and is shown as an empty text. The limit also blanks 1,
      // which is midnight on 1899-12-31; 1.5 is still shown.
      return field->AsDateTime() > 1 ? AnsiToWide(field->AsString()) : WideString();
    default:
      return WideString();
  }
}

std::unique_ptr<TStream> TPlixDBQuery::CreateBlobStream(const AnsiString& Name, Integer Mode) {
  if (FBackEnd == pdbMySQL) {
    auto stream = std::make_unique<TMemoryStream>();
    // The length comes from the server with the value, so zero bytes inside a blob are kept. As
    // with the table, a missing value gives an empty stream, not nullptr.
    UInt64 length = 0;
    if (const char* value = ServerValue(Name, &length); value != nullptr && length > 0) {
      stream->WriteBuffer(value, static_cast<Integer>(length));
      stream->SetPosition(0);
    }
    return stream;
  }
  return FieldBlobStream(Engine(), Name, Mode);
}

// On the server a missing result, column or value reads as false, 0 or
// empty; the texts are read as the row fields read theirs.
bool TPlixDBQuery::GetBoolean(const AnsiString& Name) const {
  if (FBackEnd == pdbMySQL) {
    const char* value = ServerValue(Name);
    // Any text other than "0" is true, an empty one included; NULL is false.
    return value != nullptr && AnsiString(value) != "0";
  }
  return FieldBoolean(Engine(), Name);
}
TDateTime TPlixDBQuery::GetDateTime(const AnsiString& Name) const {
  if (FBackEnd == pdbMySQL) {
    const char* value = ServerValue(Name);
    return value != nullptr ? SQLTextToDateTime(value) : 0.0;
  }
  return FieldDateTime(Engine(), Name);
}
Double TPlixDBQuery::GetFloat(const AnsiString& Name) const {
  if (FBackEnd == pdbMySQL) {
    Double number = 0;
    const char* value = ServerValue(Name);
    // Read with the point as decimal separator, as the server writes it: "1.5" gives 1.5 whatever
    // the user's settings. A text that is no number gives 0.
    return value != nullptr && TryStrToFloat(value, number, PointSettings()) ? number : 0.0;
  }
  return FieldFloat(Engine(), Name);
}
Integer TPlixDBQuery::GetInteger(const AnsiString& Name) const {
  if (FBackEnd == pdbMySQL) {
    Integer number = 0;
    const char* value = ServerValue(Name);
    return value != nullptr && TryStrToInt(value, number) ? number : 0;
  }
  return FieldInteger(Engine(), Name);
}
Cardinal TPlixDBQuery::GetCardinal(const AnsiString& Name) const {
  if (FBackEnd == pdbMySQL) return static_cast<Cardinal>(GetInteger(Name));
  return static_cast<Cardinal>(FieldInteger(Engine(), Name));
}
AnsiString TPlixDBQuery::GetString(const AnsiString& Name) const {
  if (FBackEnd == pdbMySQL) {
    const char* value = ServerValue(Name);
    return value != nullptr ? AnsiString(value) : AnsiString();
  }
  return FieldString(Engine(), Name);
}
WideString TPlixDBQuery::GetWideString(const AnsiString& Name) const {
  // A NULL arrives from GetString as an empty text, so it can't be told from an empty value here;
  // IsNullAt can do that.
  if (FBackEnd == pdbMySQL) return ServerTextToWide(GetString(Name));
  return FieldWideString(Engine(), Name);
}
Integer TPlixDBQuery::FieldIndex(const AnsiString& Name) const {
  // Answers -1 without a result or an open engine query. The At getters accept this index and read
  // it as NULL, so a loop can look the column up once and pass the index on without a test.
  if (FBackEnd == pdbMySQL) return FServerResult ? FServerResult->FieldIndex(Name) : -1;
  TZDRQuery* query = Engine();
  TField* field = query != nullptr ? query->FindField(Name) : nullptr;
  return field != nullptr ? query->Fields().IndexOf(field) : -1;
}
const char* TPlixDBQuery::ServerValueAt(Integer Index) const {
  // The one place where an index is checked on the server side. An index out of range and a
  // missing result both give nullptr, which the At getters below read in the same way as NULL.
  if (FBackEnd != pdbMySQL || !FServerResult || Index < 0 || Index >= FServerResult->FieldsCount()) return nullptr;
  return FServerResult->FieldValue(Index);
}
bool TPlixDBQuery::GetBooleanAt(Integer Index) const {
  if (FBackEnd == pdbMySQL) {
    const char* value = ServerValueAt(Index);
    return value != nullptr && AnsiString(value) != "0";
  }
  // FieldAt checks the index on the engine side, so an unknown column reads as false here, where
  // GetBoolean by name would raise.
  return BooleanOf(FieldAt(Engine(), Index));
}
TDateTime TPlixDBQuery::GetDateTimeAt(Integer Index) const {
  if (FBackEnd == pdbMySQL) {
    const char* value = ServerValueAt(Index);
    return value != nullptr ? SQLTextToDateTime(value) : 0.0;
  }
  return DateTimeOf(FieldAt(Engine(), Index));
}
Integer TPlixDBQuery::GetIntegerAt(Integer Index) const {
  if (FBackEnd == pdbMySQL) {
    Integer number = 0;
    const char* value = ServerValueAt(Index);
    return value != nullptr && TryStrToInt(value, number) ? number : 0;
  }
  return IntegerOf(FieldAt(Engine(), Index));
}
bool TPlixDBQuery::IsNullAt(Integer Index) const {
  // True also for a column that does not exist or when there is no result, so it must not be used
  // to find out whether a column is there.
  if (FBackEnd == pdbMySQL) return ServerValueAt(Index) == nullptr;
  const TField* field = FieldAt(Engine(), Index);
  return field == nullptr || field->IsNull();
}
WideString TPlixDBQuery::GetWideStringAt(Integer Index) const {
  if (FBackEnd == pdbMySQL) {
    const char* value = ServerValueAt(Index);
    return value != nullptr ? ServerTextToWide(value) : WideString();
  }
  return WideStringOf(FieldAt(Engine(), Index));
}
WideString TPlixDBQuery::GetWideMemo(const AnsiString& Name) const {
  if (FBackEnd == pdbMySQL) return ServerTextToWide(GetString(Name));
  // On the engine a column of another type raises here, while on the server any column's text is
  // accepted.
  return FieldWideMemo(Engine(), Name);
}
