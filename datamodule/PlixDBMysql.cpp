/*
 * Carries out the table and query operations of the data layer on a MySQL server by building SQL
 * text and sending it through the database's client. A table is first described, which makes one
 * field per column; a locate then fills these fields, and a post turns the changed ones into an
 * INSERT or UPDATE. A query has its parameters replaced by quoted literals in the text before it
 * runs, since nothing is bound on the server. Names and values pass through shared helpers for
 * quoting and UTF-8. A rejected statement raises nothing: it ends in NoteServerError, which keeps
 * the redacted text and tells the handler.
 */
#include "datamodule/PlixDBMysql.h"

#include <cctype>

#include "datamodule/PlixDBInterface.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/mysql/MysqlClient.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"
#include "platform/win/Kernel.h"

namespace {

bool ContinuesName(char C) {
  // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise be negative
  // and fail the test against 0x80, cutting a parameter name at its first accented letter.
  const auto byte = static_cast<unsigned char>(C);
  return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || byte == '_' ||
         byte >= 0x80;
}

// The index just past the quoted part that starts at Start (the quote); a
// backslash escapes the next character except between backticks.
size_t PastQuoted(const AnsiString& Text, size_t Start) {
  const char quote = Text[Start];
  size_t i = Start + 1;
  while (i < Text.size()) {
    if (Text[i] == '\\' && quote != '`') {
      // The step may pass the end when a backslash is the last character; the loop then stops and
      // the size of the text is returned, so callers can use the result as a bound.
      i += 2;
      continue;
    }
    // A doubled quote needs no case of its own: in 'it''s' the first part ends after "it" and the
    // next quote at once starts another, so the caller still copies the whole text unchanged.
    if (Text[i] == quote) return i + 1;
    ++i;
  }
  return Text.size();
}

bool IsQuote(char C) { return C == '\'' || C == '"' || C == '`'; }

// A second connection with the settings of the database's client, for one
// Locate or LocateAndDelete: a result streamed on the main connection stays
// undisturbed.
std::unique_ptr<TMysqlClient> SecondConnection(const TMysqlClient& Main, const AnsiString& Schema) {
  auto client = std::make_unique<TMysqlClient>();
  client->SetHost(Main.GetHost());
  client->SetUser(Main.GetUser());
  client->SetPassword(Main.GetPassword());
  client->SetPort(Main.GetPort());
  client->SetCompress(Main.GetCompress());
  // The client is returned even when the connection fails, still holding its error text, so the
  // caller must test Connected before using it.
  if (client->Connect()) client->SelectDb(Schema);
  return client;
}

}  // namespace

// ---- texts ----------------------------------------------------------------------------

WideString ServerTextToWide(const AnsiString& Text) { return UTF8Decode(Text); }

AnsiString WideToServerText(const WideString& Text) { return UTF8Encode(Text); }

AnsiString ServerValueText(const Variant& Value) {
  // The mask strips the flag bits and leaves the base type. An 8-bit string passes byte for byte
  // and so has to be UTF-8 already; only wide text is encoded here.
  switch (Value.VType() & varTypeMask) {
    case varString:
      return VarToStr(Value);
    case varOleStr:
      return WideToServerText(VarToWideStr(Value));
    default:
      return VarToStr(Value);
  }
}

AnsiString ServerValueLiteral(const TMysqlClient& Client, const AnsiString& Text) {
  // Numbers are quoted as well and the server converts them. Double quotes delimit a string only
  // while the session's ANSI_QUOTES mode is off.
  return "\"" + Client.EscapeString(Text) + "\"";
}

AnsiString ServerIdentifier(const AnsiString& Name) {
  AnsiString quoted = "`";
  for (char c : Name) {
    quoted += c;
    // A backtick inside the name is doubled so that it cannot end the identifier: a`b becomes
    // `a``b`.
    if (c == '`') quoted += c;
  }
  return quoted + "`";
}

TFieldType ServerColumnFieldType(const AnsiString& TypeText) {
  const AnsiString& t = TypeText;
  // Prefixes are compared where the server appends a length, as in "varchar(255)" or "int(11)";
  // the other types must match in full. The result decides how ServerPost writes the value, and a
  // column left at ftUnknown takes its type from the first setter used on it.
  if (t.compare(0, 4, "varc") == 0 || t.compare(0, 4, "char") == 0) return ftWideString;
  if (t.compare(0, 3, "int") == 0) return ftInteger;
  if (t == "tinyint") return ftBoolean;
  if (t == "float") return ftFloat;
  if (t == "datetime") return ftDateTime;
  if (t == "text" || t == "mediumtext") return ftString;
  if (t == "blob" || t == "mediumblob" || t == "largeblob") return ftBlob;
  return ftUnknown;
}

AnsiString SubstituteServerParameters(const AnsiString& SQL, const TParams* Params, const TMysqlClient& Client) {
  if (Params == nullptr || Params->Count() == 0) return SQL;
  AnsiString text;
  size_t i = 0;
  // One pass copies the SQL and never rescans what it inserted, so a value containing ":name"
  // stays as it is. With id = 7, the text WHERE id = :id AND t = ':id' becomes WHERE id = "7" AND
  // t = ':id', because quoted parts are skipped.
  while (i < SQL.size()) {
    const char c = SQL[i];
    if (IsQuote(c)) {
      const size_t end = PastQuoted(SQL, i);
      text.append(SQL, i, end - i);
      i = end;
      continue;
    }
    if (c != ':') {
      text += c;
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < SQL.size() && ContinuesName(SQL[end])) ++end;
    // The longest run of name characters is taken, so ":id2" is never mistaken for ":id" followed
    // by a 2. A lone colon gives an empty name, and like an unknown name it is copied unchanged.
    const AnsiString name = SQL.substr(i + 1, end - i - 1);
    const TParam* param = nullptr;
    // The first parameter made with this exact name, as the original's
    // replacement in creation order would have taken it.
    for (Integer n = 0; n < Params->Count() && !name.empty(); ++n)
      if (Params->Items(n)->Name() == name) {
        param = Params->Items(n);
        break;
      }
    if (param == nullptr) {
      text.append(SQL, i, end - i);
    } else {
      // A NULL parameter is sent as the empty literal "", not as the SQL word NULL.
      text += ServerValueLiteral(Client, param->IsNull() ? AnsiString() : ServerValueText(param->Value()));
    }
    i = end;
  }
  return text;
}

AnsiString RedactedServerError(const AnsiString& Text) {
  // The server echoes a statement's tail or a value between quotes, and the
  // echo itself may hold quotes of every kind: everything from the first
  // quote to the last goes, whatever lies between. An apostrophe between two
  // letters ("doesn't") is no quote.
  auto isLetter = [](char C) { return std::isalnum(static_cast<unsigned char>(C)) != 0; };
  // In "Table 'a.b' doesn't exist" the quotes around a.b count, since each has a space on one
  // side, while the one in "doesn't" does not; the result is "Table '...' doesn't exist".
  auto isQuote = [&](size_t I) {
    const char c = Text[I];
    if (c == '"' || c == '`') return true;
    return c == '\'' && !(I > 0 && I + 1 < Text.size() && isLetter(Text[I - 1]) && isLetter(Text[I + 1]));
  };
  size_t first = AnsiString::npos, last = AnsiString::npos;
  for (size_t i = 0; i < Text.size(); ++i)
    if (isQuote(i)) {
      if (first == AnsiString::npos) first = i;
      last = i;
    }
  if (first == AnsiString::npos) return Text;
  AnsiString text = Text.substr(0, first) + Text[first] + "...";
  if (last > first) text += Text[last];
  return text + Text.substr(last + 1);
}

// ---- TPlixDB ----------------------------------------------------------------------------

void TPlixDB::NoteServerError(const AnsiString& Kind, const AnsiString& TableName, const TMysqlClient& Client) {
  AnsiString text = Kind;
  if (!TableName.empty()) text += " on " + TableName;
  if (Client.LastErrorNo() != 0) text += " (error " + IntToStr(static_cast<Int64>(Client.LastErrorNo())) + ")";
  text += ": " + RedactedServerError(Client.LastError());
  // Stored before the handler runs, so that a handler reading LastServerError finds this same
  // text, for example "INSERT on T (error 1062): Duplicate entry '...'".
  FLastServerError = text;
  if (OnServerError) OnServerError(text);
}

// ---- TPlixDBTable -----------------------------------------------------------------------

TMysqlClient* TPlixDBTable::ServerClient() const noexcept {
  return FBackEnd == pdbMySQL && FPlixDB != nullptr ? FPlixDB->MySQLClient() : nullptr;
}

TplixDBField* TPlixDBTable::ServerField(const AnsiString& Name) const {
  if (FBackEnd != pdbMySQL) return nullptr;
  for (const auto& field : FRowFields)
    if (SameText(field->FieldName(), Name)) return field.get();
  return nullptr;
}

bool TPlixDBTable::DescribeServerTable() {
  // The back end has to be set before ServerClient is asked, as that gives nullptr for any other.
  // It stays set, with an empty row, when the description fails.
  FBackEnd = pdbMySQL;
  FRowFields.clear();
  TMysqlClient* client = ServerClient();
  if (client == nullptr) return false;
  bool accepted = false;
  std::unique_ptr<TMysqlResult> result = client->Query("DESCRIBE " + ServerIdentifier(FTableName), true, accepted);
  if (!accepted || !result) {
    FPlixDB->NoteServerError("DESCRIBE", FTableName, *client);
    return false;
  }
  for (bool row = result->First(); row; row = result->Next()) {
    const char* name = result->FieldValueByName("Field");
    const char* type = result->FieldValueByName("Type");
    auto field = std::make_unique<TplixDBField>();
    // Fields start without a value and unchanged; this step fixes only their names, types and
    // order.
    field->SetFieldName(name != nullptr ? name : "");
    field->SetDataType(ServerColumnFieldType(type != nullptr ? type : ""));
    FRowFields.push_back(std::move(field));
  }
  return true;
}

bool TPlixDBTable::ServerLocate(const AnsiString& FieldName, const Variant& Value, bool Delete) {
  TMysqlClient* main = ServerClient();
  // The main connection lends only its settings, but it must be open: a locate does not connect a
  // database that the program has not connected.
  if (main == nullptr || !main->Connected()) return false;
  std::unique_ptr<TMysqlClient> client = SecondConnection(*main, FPlixDB->DatabaseName());
  if (!client->Connected()) {
    FPlixDB->NoteServerError("CONNECT", FTableName, *client);
    return false;
  }
  AnsiString text = ServerValueText(Value);
  if (!Delete) {
    // A value escaped once already for a double-quoted text comes back to
    // its plain quote before the literal escapes it properly.
    size_t at = 0;
    while ((at = text.find("\\\"", at)) != AnsiString::npos) text.erase(at, 1), ++at;
  }
  const AnsiString where = " WHERE " + ServerIdentifier(FieldName) + " = " + ServerValueLiteral(*client, text);
  const AnsiString table = ServerIdentifier(FTableName);
  bool accepted = false;
  if (Delete) {
    client->Query("DELETE FROM " + table + where, false, accepted);
    if (!accepted) FPlixDB->NoteServerError("DELETE", FTableName, *client);
    client->Close();
    return accepted;
  }
  std::unique_ptr<TMysqlResult> result = client->Query("SELECT * FROM " + table + where, false, accepted);
  if (!accepted) {
    FPlixDB->NoteServerError("SELECT", FTableName, *client);
    client->Close();
    return false;
  }
  // The row is emptied before the result is looked at, so a search without a match leaves no
  // values of the previous record behind. A rejected statement returned earlier and leaves the row
  // as it was.
  for (const auto& field : FRowFields) {
    field->SetData(nullptr, 0);
    field->SetChanged(false);
  }
  bool found = false;
  // Only the first matching row is read. NULL and zero-length columns are skipped and so stay
  // without a value, and a column absent from the described row is ignored.
  if (result && !result->Eof()) {
    found = true;
    for (Integer n = 0; n < result->FieldsCount(); ++n) {
      const AnsiString name = result->FieldName(n);
      const char* value = result->FieldValue(n);
      const UInt64 length = result->FieldLength(n);
      if (name.empty() || value == nullptr || length == 0) continue;
      for (const auto& field : FRowFields)
        if (SameText(field->FieldName(), name)) {
          field->SetData(value, static_cast<Integer>(length));
          break;
        }
    }
  }
  // The result is freed before the connection it was read from is closed.
  result.reset();
  client->Close();
  return found;
}

void TPlixDBTable::ServerPost() {
  TMysqlClient* client = ServerClient();
  const Integer state = FEditState;
  // Set before anything can fail, so every way out leaves the table browsing; a further post
  // without a new insert or edit state sends nothing.
  FEditState = esBrowse;
  if (client == nullptr) return;
  AnsiString assignments;
  TplixDBField* idField = nullptr;
  for (const auto& field : FRowFields) {
    if (LowerCase(field->FieldName()) == "id") idField = field.get();
    if (!field->Changed()) continue;
    AnsiString value;
    // A date is read and written again to give the full form, so "2024-05-01" is sent as
    // "2024-05-01 00:00:00". A blob goes as an unquoted hexadecimal literal, the bytes "AB" as
    // 0x4142.
    if (field->DataType() == ftDateTime)
      value = ServerValueLiteral(*client, DateTimeToSQLText(field->GetAsDateTime()));
    else if (field->DataType() == ftBlob)
      value = BlobToHexLiteral(*field);
    else
      // The whole value: a zero byte inside it travels escaped instead of
      // cutting the text short.
      value = ServerValueLiteral(*client, field->HasValue() ? AnsiString(reinterpret_cast<const char*>(field->Data()),
                                                                          static_cast<size_t>(field->Size()))
                                                             : AnsiString());
    if (!assignments.empty()) assignments += ", ";
    assignments += FPlixDB->OpenQuote() + field->FieldName() + FPlixDB->CloseQuote() + " = " + value;
  }
  const AnsiString table = FPlixDB->OpenQuote() + FTableName + FPlixDB->CloseQuote();
  AnsiString sql;
  AnsiString kind;
  // An update finds its row by the value of the "id" field, so it needs such a column in the
  // described row; without one, or with a negative id, nothing is sent.
  if (state == esInsert) {
    sql = "INSERT INTO " + table + " SET " + assignments + " ";
    kind = "INSERT";
  } else if (state == esEdit && idField != nullptr && idField->GetAsInteger() >= 0) {
    sql = "UPDATE " + table + " SET " + assignments + " WHERE id = " +
          ServerValueLiteral(*client, IntToStr(idField->GetAsInteger()));
    kind = "UPDATE";
  } else {
    return;
  }
  bool accepted = false;
  client->Query(sql, false, accepted);
  if (!accepted) {
    FPlixDB->NoteServerError(kind, FTableName, *client);
    return;
  }
  if (state == esInsert) {
    FLastInsertId = static_cast<Integer>(client->LastInsertId());
    // Puts the server's new id into the current row, so that reading "id" after the post gives the
    // inserted record.
    SetInteger("id", FLastInsertId);
  }
}

Integer TPlixDBTable::ServerRecordCount() {
  TMysqlClient* client = ServerClient();
  if (client == nullptr) return FCachedRecordCount;
  const Cardinal now = GetTickCount();
  // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to 0x00000100
  // it is 512 ms, and the cached count is returned.
  if (now - FLastCountTick <= RecordCountInterval) return FCachedRecordCount;
  // Noted before the query runs, so a refused count also waits out the interval instead of being
  // repeated on each call; the old count is returned meanwhile.
  FLastCountTick = now;
  bool accepted = false;
  std::unique_ptr<TMysqlResult> result = client->Query("SELECT count(*) as tc FROM " + FTableName, true, accepted);
  if (!accepted || !result) {
    FPlixDB->NoteServerError("SELECT count", FTableName, *client);
    return FCachedRecordCount;
  }
  const char* value = result->FieldValueByName("tc");
  Integer count = 0;
  FCachedRecordCount = TryStrToInt(value != nullptr ? value : "0", count) ? count : 0;
  return FCachedRecordCount;
}

// ---- TPlixDBQuery -----------------------------------------------------------------------

TMysqlClient* TPlixDBQuery::ServerClient() const noexcept {
  return FBackEnd == pdbMySQL && FPlixDB != nullptr ? FPlixDB->MySQLClient() : nullptr;
}

const char* TPlixDBQuery::ServerValue(const AnsiString& Name, UInt64* Length) const {
  // Cleared first, so that the early returns also leave the caller a length of 0.
  if (Length != nullptr) *Length = 0;
  if (FBackEnd != pdbMySQL || !FServerResult) return nullptr;
  const Integer index = FServerResult->FieldIndex(Name);
  if (index < 0) return nullptr;
  if (Length != nullptr) *Length = FServerResult->FieldLength(index);
  return FServerResult->FieldValue(index);
}

AnsiString TPlixDBQuery::SubstitutedSQL() const {
  TMysqlClient* client = ServerClient();
  // The text becomes UTF-8 before the substitution, because parameter names and values are
  // compared and inserted as UTF-8 bytes. Without a client the names stay unreplaced.
  const AnsiString text = FSQLText ? WideToServerText(FSQLText->GetText()) : AnsiString();
  if (client == nullptr) return text;
  return SubstituteServerParameters(text, FParams.get(), *client);
}

// The first word of the statement, for the note of a rejection.
static AnsiString StatementKind(const AnsiString& SQL) {
  size_t start = 0;
  while (start < SQL.size() && static_cast<unsigned char>(SQL[start]) <= ' ') ++start;
  size_t end = start;
  while (end < SQL.size() && ContinuesName(SQL[end])) ++end;
  // A statement that starts with another character, such as "(", gives an empty kind.
  return UpperCase(SQL.substr(start, end - start));
}

void TPlixDBQuery::ServerRun(bool Open) {
  TMysqlClient* client = ServerClient();
  if (client == nullptr) return;
  if (Open && !client->Connected()) return;
  // The old result goes first, since a connection still streaming one cannot take another
  // statement.
  FServerResult.reset();
  if (Open) client->SelectDb(FPlixDB->DatabaseName());
  const AnsiString sql = SubstitutedSQL();
  bool accepted = false;
  FServerResult = client->Query(sql, Open, accepted);
  if (!accepted) {
    FServerResult.reset();
    // Only the first word of the SQL is passed on, because the substituted text holds the
    // parameter values.
    FPlixDB->NoteServerError(StatementKind(sql), AnsiString(), *client);
  }
}
