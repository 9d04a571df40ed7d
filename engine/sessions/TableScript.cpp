/*
 * Turns one table, reached through a cursor, into SQL script text: DROP and CREATE TABLE, indexes,
 * foreign keys and an INSERT for each row read. AppendTableScript drives the work and appends to
 * two strings owned by the caller, keeping foreign keys apart so that they can be placed after the
 * tables they refer to. Definitions come from the cursor's field, constraint and index lists,
 * while rows come from walking that same cursor, whose position and record buffer are put back
 * afterwards. Names pass through ScriptName and text literals through ScriptText, which do the
 * escaping.
 */
#include "engine/sessions/TableScript.h"

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/ZDRException.h"
#include "engine/schema/MetaDefs.h"
#include "engine/sessions/LocalCursor.h"
#include "engine/storage/table/LocalBLOBStream.h"
#include "engine/storage/table/TableData.h"
#include "engine/values/SQLDataTypes.h"
#include "engine/values/ZDRVariant.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"

namespace {

const char16_t* const CRLF = u"\r\n";

// Taking Int64 makes Byte and Word arguments print as numbers; a Byte added to a string directly
// would become a character.
WideString Num(Int64 value) { return AnsiToWide(std::to_string(value)); }

bool IsNameStart(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }
bool IsNameChar(char16_t c) { return IsNameStart(c) || (c >= u'0' && c <= u'9'); }

// Only ASCII letters, digits and underscores count, and a digit may not come first: Item_2 is
// plain, while 2nd, an empty name or one with an accented letter is not and gets brackets from
// ScriptName.
bool IsPlainName(const WideString& name) {
  if (name.empty() || !IsNameStart(name[0])) return false;
  for (char16_t c : name)
    if (!IsNameChar(c)) return false;
  return true;
}

bool HasSize(Byte fieldType) {
  switch (fieldType) {
    case aftChar:
    case aftVarchar:
    case aftWideChar:
    case aftWideVarchar:
    case aftBytes:
    case aftVarBytes:
      return true;
    default:
      return false;
  }
}

// Any number outside 1 to 3 is written as NONE, so a new algorithm needs its case here.
const char16_t* CompressionName(Byte algorithm) {
  switch (algorithm) {
    case 1:
      return u"ZLIB";
    case 2:
      return u"BZIP";
    case 3:
      return u"PPM";
    default:
      return u"NONE";
  }
}

// A default or a check bound: texts quoted, anything else as its text.
WideString ConstantText(const TZDRVariant& value) {
  if (value.IsStringType()) return ScriptText(value.GetAsWideString());
  return AnsiToWide(value.GetAsString());
}

// The separator also selects the layout. With exactly ", " the columns stay on one line, as the
// primary key needs; with any other separator each column starts with a tab, as in the multi-line
// CREATE INDEX. A descending, case-insensitive column A gives "A DESC NOCASE", in that order.
WideString JoinColumns(const std::vector<TZDRIndexColumn>& columns, bool quote, const WideString& separator) {
  WideString text;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) text += separator;
    if (separator != u", ") text += u"\t";
    text += ScriptName(columns[i].FieldName, quote);
    if (columns[i].Descending) text += u" DESC";
    if (columns[i].CaseInsensitive) text += u" NOCASE";
  }
  return text;
}

// Builds one column line in a fixed order: name, type, BLOB settings, default, then the
// constraints that belong to this field. NOT NULL and the check bounds are not part of the field
// definition, so the table's whole constraint list is searched for each field.
WideString FieldDefinition(const TZDRFieldDef& field, const TZDRConstraintDefs& constraints, bool quote) {
  WideString text = ScriptName(field.Name, quote);
  const WideString typeName = GetSQLTypeName(field.FieldType);
  // An auto-increment field carries its real type inside the AUTOINC parentheses. Two stored
  // values mean "no limit" here: a minimum of 0 becomes NOMINVALUE and the largest Int64 as
  // maximum becomes NOMAXVALUE.
  if (IsAutoIncAdvancedType(field.FieldType)) {
    text += u"  AUTOINC (" + typeName + u" INITIALVALUE " + Num(field.AutoIncInitialValue) + u" INCREMENT " +
            Num(field.AutoIncIncrement) + u" " +
            (field.AutoIncMinValue == 0 ? WideString(u"NOMINVALUE") : u"MINVALUE " + Num(field.AutoIncMinValue)) +
            u" " +
            (field.AutoIncMaxValue == std::numeric_limits<Int64>::max() ? WideString(u"NOMAXVALUE")
                                                                        : u"MAXVALUE " + Num(field.AutoIncMaxValue)) +
            u" " + (field.AutoIncCycled ? u"CYCLED" : u"NOCYCLED") + u")";
  } else {
    text += u" " + typeName;
    if (HasSize(field.FieldType)) text += u" (" + Num(field.Size) + u")";
  }
  if (IsBLOBAdvancedType(field.FieldType))
    text += u" BLOBBLOCKSIZE " + Num(field.BLOBBlockSize) + u" BLOBCOMPRESSIONALGORITHM " +
            CompressionName(field.BLOBCompressionAlgorithm) + u" BLOBCOMPRESSIONMODE " +
            Num(field.BLOBCompressionMode);
  if (!field.DefaultValue.IsNull()) text += u" DEFAULT " + ConstantText(field.DefaultValue);
  // Constraints refer to their field by name, so both sides are upper-cased to match regardless of
  // case.
  const WideString upper = ZDRWideUpperCase(field.Name);
  for (Integer i = 0; i < constraints.Count(); ++i) {
    const TZDRConstraintDef* def = constraints.GetConstraint(i);
    if (def->ConstraintType() == ctNotNull) {
      if (ZDRWideUpperCase(static_cast<const TZDRConstraintDefNotNull*>(def)->FieldName) == upper) text += u" NOT NULL";
    } else if (def->ConstraintType() == ctCheck) {
      const auto* check = static_cast<const TZDRConstraintDefCheck*>(def);
      if (ZDRWideUpperCase(check->FieldName) != upper) continue;
      // Each bound is optional, so a check with only a maximum of 10 adds just " MAXVALUE 10".
      if (!check->MinValue.IsNull()) text += u" MINVALUE " + ConstantText(check->MinValue);
      if (!check->MaxValue.IsNull()) text += u" MAXVALUE " + ConstantText(check->MaxValue);
    }
  }
  return text;
}

const char16_t* DeleteClause(Byte action) {
  switch (action) {
    case raCascade:
      return u"ON DELETE CASCADE";
    case raSetNull:
      return u"ON DELETE SET NULL";
    case raSetDefault:
      return u"ON DELETE SET DEFAULT";
    case raNoAction:
      return u"ON DELETE NO ACTION";
    default:
      return u"";
  }
}

// Unlike DeleteClause, these texts begin with a space, because ForeignKeyStatement appends them
// directly after the delete clause.
const char16_t* UpdateClause(Byte action) {
  switch (action) {
    case raCascade:
      return u" ON UPDATE CASCADE";
    case raSetNull:
      return u" ON UPDATE SET NULL";
    case raSetDefault:
      return u" ON UPDATE SET DEFAULT";
    case raNoAction:
      return u" ON UPDATE NO ACTION";
    default:
      return u"";
  }
}

// The trailing space separates the clause from the delete clause after it; without a match type
// nothing is added.
const char16_t* MatchClause(Byte match) {
  switch (match) {
    case mtFull:
      return u"MATCH FULL ";
    case mtPartial:
      return u"MATCH PARTIAL ";
    default:
      return u"";
  }
}

// The table argument arrives already escaped, with its MEMORY prefix if it has one, and must not
// go through ScriptName again. A typical ending is "REFERENCES Orders MATCH FULL ON DELETE CASCADE
// ON UPDATE NO ACTION;".
WideString ForeignKeyStatement(const TZDRConstraintDefForeignKeyAction& key, const WideString& table, bool quote) {
  WideString columns;
  for (size_t i = 0; i < key.Columns.size(); ++i) {
    if (i > 0) columns += u", ";
    columns += ScriptName(key.Columns[i].Name, quote);
  }
  return u"ALTER TABLE " + table + u" ADD FOREIGN KEY " + ScriptName(key.Name, quote) + u" (" + columns +
         u") REFERENCES " + ScriptName(key.TableName, quote) + u" " + MatchClause(key.MatchType) +
         DeleteClause(key.DeleteAction) + UpdateClause(key.UpdateAction) + u";";
}

// Writes the moment with an explicit format mask, so reading it back does not depend on locale
// settings. Parts are not zero-padded: 5 March 2024, 07:08:09.010 becomes '3/5/2024 7:8:9:10'.
WideString DateText(const TZDRVariant& value) {
  TDateTime moment = 0;
  switch (value.DataType()) {
    case dtDate:
      moment = value.GetAsDate();
      break;
    case dtTime:
      moment = value.GetAsTime();
      break;
    default:
      moment = value.GetAsDateTime();
      break;
  }
  Word year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  DecodeDate(moment, year, month, day);
  DecodeTime(moment, hour, minute, second, msec);
  return u"TODATE('" + Num(month) + u"/" + Num(day) + u"/" + Num(year) + u" " + Num(hour) + u":" + Num(minute) +
         u":" + Num(second) + u":" + Num(msec) + u"','M/D/YYYY H24:N:S:Z')";
}

// NULL is tested first so that no getter has to convert a null value. Dates and texts then get
// their own literal forms, and whatever remains is written as its plain text.
WideString ValueText(const TZDRVariant& value) {
  if (value.IsNull()) return u"NULL";
  if (value.IsDateTimeType()) return DateText(value);
  if (value.IsStringType()) return ScriptText(value.GetAsWideString());
  WideString text = AnsiToWide(value.GetAsString());
  // Whatever separator a locale would choose, the script reads ".".
  if (value.IsNumericType() && !value.IsOrdinalType())
    for (char16_t& c : text)
      if (c == u',') c = u'.';
  return text;
}

// Reads the BLOB of the record the cursor currently stands on, loading it whole into memory before
// encoding it. A missing stream and a zero-length one both give NULL, so an empty BLOB is scripted
// as NULL.
WideString BLOBText(TZDRLocalCursor& cursor, Integer fieldNo) {
  std::unique_ptr<TZDRLocalBLOBStream> stream = cursor.TableData->GetBLOBStream(cursor, 0, 1, fieldNo);
  const Int64 size = stream ? stream->Size() : 0;
  if (size <= 0) return u"NULL";
  std::string bytes(static_cast<size_t>(size), '\0');
  stream->SetPosition(0);
  stream->ReadBuffer(bytes.data(), size);
  return u"TOBLOB ('" + BufferToMIME64Text(bytes.data(), static_cast<Integer>(size)) + u"',MIME64)";
}

// Restores the cursor's position and record buffer however the walk ends.
class TWalkGuard {
public:
  // A cursor without a record buffer gets one for the duration of the walk; otherwise the existing
  // buffer's bytes are copied, since reading rows overwrites them.
  explicit TWalkGuard(TZDRLocalCursor& cursor) : FCursor(cursor) {
    FPosition = cursor.SavePosition();
    if (cursor.CurrentRecordBuffer == nullptr) {
      cursor.CurrentRecordBuffer = cursor.AllocRecordBuffer();
      FOwnBuffer = true;
    } else {
      FSaved.assign(cursor.CurrentRecordBuffer, cursor.CurrentRecordBuffer + cursor.RecordBufferSize);
    }
  }
  // The position is restored before the buffer, so the saved bytes are the last thing written to
  // it. Running in the destructor covers an exception from a read or a conversion as well.
  ~TWalkGuard() {
    FCursor.RestorePosition(FPosition);
    FCursor.FreePosition(FPosition);
    if (FOwnBuffer)
      FCursor.FreeRecordBuffer(FCursor.CurrentRecordBuffer);
    else
      std::copy(FSaved.begin(), FSaved.end(), FCursor.CurrentRecordBuffer);
  }
  // A copy would restore and free the same saved position a second time.
  TWalkGuard(const TWalkGuard&) = delete;
  TWalkGuard& operator=(const TWalkGuard&) = delete;

private:
  TZDRLocalCursor& FCursor;
  void* FPosition = nullptr;
  std::vector<Byte> FSaved;
  // Decides which cleanup the destructor does: true means the buffer was allocated here and is
  // freed, false means FSaved holds the bytes to put back.
  bool FOwnBuffer = false;
};

void AppendInserts(TZDRLocalCursor& cursor, const TZDRTableScriptOptions& options, const WideString& table,
                   WideString& script) {
  const TZDRFieldDefs& fields = *cursor.FieldDefs;
  // Field numbers that get a value, in field order; the column list and each row's values both
  // follow it, so they stay aligned.
  std::vector<Integer> written;
  bool leftOut = false;
  for (Integer i = 0; i < fields.Count(); ++i) {
    if (!options.IncludeBLOBs && IsBLOBAdvancedType(fields.GetFieldDef(i)->FieldType))
      leftOut = true;
    else
      written.push_back(i);
  }
  WideString columns;
  // A column list is needed only when BLOB fields are skipped; otherwise the values cover every
  // field in order. For Id, Photo (a BLOB) and Name without BLOBs, written is {0, 2} and the list
  // is "(Id, Name) ".
  if (leftOut) {
    columns = u"(";
    for (size_t i = 0; i < written.size(); ++i) {
      if (i > 0) columns += u", ";
      columns += ScriptName(fields.GetFieldDef(written[i])->Name, options.QuoteNames);
    }
    columns += u") ";
  }
  cursor.CloseBLOBs(false);
  // Must be created before SetToBegin, or the caller's position would already be lost.
  TWalkGuard guard(cursor);
  cursor.SetToBegin();
  for (;;) {
    YieldToMessages();
    if (cursor.GetRecord(grmNext) != ZDRGetResult::grOK) break;
    WideString values;
    for (size_t i = 0; i < written.size(); ++i) {
      // The WideString conversion is required: two plain character pointers cannot be added.
      if (i > 0) values += u"," + WideString(CRLF);
      values += u"\t";
      const Integer fieldNo = written[i];
      if (IsBLOBAdvancedType(fields.GetFieldDef(fieldNo)->FieldType)) {
        values += BLOBText(cursor, fieldNo);
      } else {
        TZDRVariant value;
        cursor.GetFieldValue(value, fieldNo, true);
        values += ValueText(value);
      }
    }
    script += u"INSERT INTO " + table + u" " + columns + u"VALUES (" + CRLF + values + CRLF + u")" + u";" + CRLF;
  }
}

}  // namespace

// The flags are taken purely by position, so the array's order and the order of the struct's
// members must change together.
TZDRTableScriptOptions TZDRTableScriptOptions::From(const std::array<bool, 8>& o) {
  return {o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7]};
}

// A closing bracket inside the name is doubled so that it does not end the name early: a]b becomes
// [a]]b]. With quote set, plain names are bracketed too.
WideString ScriptName(const WideString& name, bool quote) {
  if (!quote && IsPlainName(name)) return name;
  WideString text = u"[";
  for (char16_t c : name) {
    text += c;
    if (c == u']') text += c;
  }
  return text + u"]";
}

// Quotes inside the text are doubled, so O'Neil becomes 'O''Neil'; an empty text gives ''.
WideString ScriptText(const WideString& text) {
  WideString quoted = u"'";
  for (char16_t c : text) {
    quoted += c;
    if (c == u'\'') quoted += c;
  }
  return quoted + u"'";
}

// Both strings are extended, never cleared, so a caller can collect several tables in them. The
// drop-table and foreign-key options count only together with the table definition, and the
// drop-index option only together with the indexes.
void AppendTableScript(TZDRLocalCursor& cursor, const TZDRTableScriptOptions& options, WideString& script,
                       WideString& foreignKeys) {
  const bool quote = options.QuoteNames;
  // The MEMORY prefix is part of this text and so appears in each statement that names the table.
  const WideString table = (cursor.InMemory ? u"MEMORY " : u"") + ScriptName(cursor.TableName, quote);
  const TZDRFieldDefs& fields = *cursor.FieldDefs;
  const TZDRConstraintDefs& constraints = *cursor.ConstraintDefs;
  const TZDRIndexDefs& indexes = *cursor.GetIndexDefs();
  if (options.IncludeTableDefinition) {
    if (options.IncludeDropTable) script += u"DROP TABLE " + table + u" CASCADE;" + CRLF;
    WideString create = u"CREATE TABLE " + table + u" (" + CRLF;
    for (Integer i = 0; i < fields.Count(); ++i) {
      if (i > 0) create += u"," + WideString(CRLF);
      create += u"\t" + FieldDefinition(*fields.GetFieldDef(i), constraints, quote);
    }
    for (Integer i = 0; i < indexes.Count(); ++i) {
      const TZDRIndexDef& index = *indexes.GetIndexDef(i);
      // Primary indexes are written here inside CREATE TABLE, and the index loop below skips them
      // so that they are not created twice.
      if (!index.Primary) continue;
      create += u"," + WideString(CRLF) + u"PRIMARY KEY " + ScriptName(index.Name, quote) + u" (" +
                JoinColumns(index.Columns, quote, u", ") + u")";
    }
    create += WideString(CRLF) + u")";
    if (!cursor.Description.empty()) create += u" COMMENT " + ScriptText(cursor.Description);
    create += u";" + WideString(CRLF);
    // Adds a blank line after earlier text that ends in a line break, such as the DROP TABLE
    // statement just written.
    if (!script.empty()) script += CRLF;
    script += create;
    if (options.IncludeForeignKeys)
      for (Integer i = 0; i < constraints.Count(); ++i) {
        const TZDRConstraintDef* def = constraints.GetConstraint(i);
        if (def->ConstraintType() != ctForeignKey) continue;
        // ForeignKeyStatement ends without a line break, so one is put between statements,
        // including those left by earlier tables.
        if (!foreignKeys.empty()) foreignKeys += CRLF;
        foreignKeys += ForeignKeyStatement(*static_cast<const TZDRConstraintDefForeignKeyAction*>(def), table, quote);
      }
  }
  if (options.IncludeIndexes)
    for (Integer i = 0; i < indexes.Count(); ++i) {
      const TZDRIndexDef& index = *indexes.GetIndexDef(i);
      if (index.Primary) continue;
      const WideString name = ScriptName(index.Name, quote);
      if (options.IncludeDropIndexes) script += u"DROP INDEX IF EXISTS " + table + u"." + name + u";" + CRLF;
      script += u"CREATE " + WideString(index.Unique ? u"UNIQUE " : u"") + u"INDEX " + name + u" ON " + table +
                u" (" + CRLF + JoinColumns(index.Columns, quote, u"," + WideString(CRLF)) + CRLF + u")" + u";" +
                CRLF;
    }
  // Rows come last because the INSERT statements need the table to exist when the script runs.
  if (options.IncludeData) AppendInserts(cursor, options, table, script);
}
