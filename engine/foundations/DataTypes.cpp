/*
 * Translates between the engine's advanced types, its base data types, the VCL field types and SQL
 * type names, and holds the related helpers for sizes, dates, hashes and reserved words. The type
 * lookups scan one table, SQLFieldTypes, in which the first matching row wins, so its row order is
 * part of the behaviour. Name lookups compare a CRC-32 first and the text second, against hash
 * tables built on first use and kept in step with their word lists by index. Dates pass as day
 * numbers offset by DateDelta, and times as milliseconds of a day. Routines that build a buffer
 * take it from the engine allocator and leave it to the caller.
 */
#include "engine/foundations/DataTypes.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <vector>

#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/ZDRException.h"
#include "engine/foundations/crypto/Formats.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"

namespace {

// The type routines hand out engine blocks, so the allocator outlives them.
const TZDRMemoryManagerReference MemoryManagerReference;

// Answer of the two type name lookups for a code that has no row in SQLFieldTypes.
const char* const UnknownTypeName = "Unknown";

TZDRMemoryManager& Allocator() { return *ZDRMemoryManager(); }

// Plain pointers, so the table is ready before any other unit starts.
const char16_t* const ReservedWords[ReservedWordCount] = {
    u"ABSOLUTE", u"ACTION", u"ADD", u"ALL", u"ALLOCATE", u"ALTER", u"AND", u"ANY", u"ARE", u"AS",
    u"ASC", u"ASSERTION", u"AT", u"AUTHORIZATION", u"AVG", u"BEGIN", u"BETWEEN", u"BIT",
    u"BIT_LENGTH", u"BOTH", u"BY", u"CASCADE", u"CASCADED", u"CASE", u"CAST", u"CATALOG", u"CHAR",
    u"CHARACTER", u"CHAR_LENGTH", u"CHARACTER_LENGTH", u"CHECK", u"CLOSE", u"COALESCE", u"COLLATE",
    u"COLLATION", u"COLUMN", u"COMMIT", u"CONNECT", u"CONNECTION", u"CONSTRAINT", u"CONSTRAINTS",
    u"CONTINUE", u"CONVERT", u"CORRESPONDING", u"COUNT", u"CREATE", u"CROSS", u"CURRENT",
    u"CURRENT_DATE", u"CURRENT_TIME", u"CURRENT_TIMESTAMP", u"CURRENT_USER", u"CURSOR", u"DATE",
    u"DAY", u"DEALLOCATE", u"DEC", u"DECIMAL", u"DECLARE", u"DEFAULT", u"DEFERRABLE", u"DEFERRED",
    u"DELETE", u"DESC", u"DESCRIBE", u"DESCRIPTOR", u"DIAGNOSTICS", u"DISCONNECT", u"DISTINCT",
    u"DOMAIN", u"DOUBLE", u"DROP", u"ELSE", u"END", u"END-EXEC", u"ESCAPE", u"EXCEPT",
    u"EXCEPTION", u"EXEC", u"EXECUTE", u"EXISTS", u"EXTERNAL", u"EXTRACT", u"FALSE", u"FETCH",
    u"FIRST", u"FLOAT", u"FOR", u"FOREIGN", u"FOUND", u"FROM", u"FULL", u"GET", u"GLOBAL", u"GO",
    u"GOTO", u"GRANT", u"GROUP", u"HEX", u"HAVING", u"HOUR", u"IDENTITY", u"IF", u"IMMEDIATE",
    u"IN", u"INDICATOR", u"INITIALLY", u"INNER", u"INPUT", u"INSENSITIVE", u"INSERT", u"INT",
    u"INTEGER", u"INTERSECT", u"INTERVAL", u"INTO", u"IS", u"ISNULL", u"ISOLATION", u"JOIN",
    u"KEY", u"LANGUAGE", u"LAST", u"LEADING", u"LEFT", u"LEVEL", u"LIKE", u"LOCAL", u"LOWER",
    u"MATCH", u"MAX", u"MEMORY", u"MIME64", u"MIN", u"MINUS", u"MINUTE", u"MODULE", u"MONTH",
    u"NAMES", u"NATIONAL", u"NATURAL", u"NCHAR", u"NEXT", u"NO", u"NOFLUSH", u"NOT", u"NULL",
    u"NULLIF", u"NUMERIC", u"OCTET_LENGTH", u"OF", u"ON", u"ONLY", u"OPEN", u"OPTION", u"OR",
    u"ORDER", u"OUTER", u"OUTPUT", u"OVERLAPS", u"PAD", u"PARTIAL", u"POSITION", u"PRECISION",
    u"PREPARE", u"PRESERVE", u"PRIMARY", u"PRIOR", u"PRIVILEGES", u"PROCEDURE", u"PUBLIC", u"READ",
    u"REAL", u"REFERENCES", u"RELATIVE", u"RESTRICT", u"REVOKE", u"RIGHT", u"ROLLBACK", u"ROWS",
    u"SCHEMA", u"SCROLL", u"SECOND", u"SECTION", u"SELECT", u"SESSION", u"SESSION_USER", u"SET",
    u"SIZE", u"SMALLINT", u"SOME", u"SPACE", u"SQL", u"SQLCODE", u"SQLERROR", u"SQLSTATE",
    u"START", u"SUBSTRING", u"SUM", u"SYSTEM_USER", u"TABLE", u"TEMPORARY", u"THEN", u"TIME",
    u"TIMESTAMP", u"TIMEZONE_HOUR", u"TIMEZONE_MINUTE", u"TO", u"TOP", u"TRAILING", u"TRANSACTION",
    u"TRANSLATE", u"TRANSLATION", u"TRIM", u"TRUE", u"UNION", u"UNIQUE", u"UNKNOWN", u"UPDATE",
    u"UPPER", u"USAGE", u"USER", u"USING", u"VALUE", u"VALUES", u"VARCHAR", u"VARYING", u"VIEW",
    u"WHEN", u"WHENEVER", u"WHERE", u"WITH", u"WORK", u"WRITE", u"YEAR", u"ZONE", u"PASSWORD",
    u"BLOBBLOCKSIZE", u"BLOBCOMPRESSIONMODE", u"BLOBCOMPRESSIONALGORITHM", u"LASTAUTOINC",
    u"MODIFY", u"NEW", u"INDEX", u"NOCASE", u"LTRIM", u"RTRIM", u"POS", u"LENGTH", u"SYSDATE",
    u"NOW", u"TOBLOB", u"TODATE", u"TOSTRING", u"AUTOINDEXES", u"NOAUTOINDEXES", u"INCREMENT",
    u"LASTVALUE", u"MAXVALUE", u"MINVALUE", u"CYCLED", u"NOMAXVALUE", u"NOMINVALUE", u"NOCYCLED",
    u"INITIALVALUE", u"RENAME", u"QUARTER", u"WEEKDAY", u"DAYOFWEEK", u"DAYNAME", u"MONTHNAME",
    u"MSECOND", u"ABS", u"CEILING", u"CEIL", u"FLOOR", u"MOD", u"POWER", u"POW", u"RANDOM",
    u"RAND", u"ROUND", u"SIGN", u"TRUNCATE", u"TRUNC", u"SHL", u"SHR", u"XOR", u"DATABASE",
    u"FILE", u"PAGESIZE", u"MAXSESSIONSCOUNT", u"CUMSUM", u"CUMPROD", u"GROUP_CONCAT", u"COMMENT",
    u"TABLES", u"FUNCTION", u"VAR", u"RESULT", u"CHAR", u"FIXEDCHAR", u"VARCHAR2", u"STRING",
    u"WIDECHAR", u"FIXEDWIDECHAR", u"WIDESTRING", u"WIDEVARCHAR", u"SIGNEDINT16", u"SIGNEDINT32",
    u"SIGNEDINT64", u"LARGEINT", u"INT64", u"UNSIGNEDINT16", u"WORD", u"SIGNEDINT8", u"SHORTINT",
    u"UNSIGNEDINT8", u"BYTE", u"UNSIGNEDINT32", u"CARDINAL", u"AUTOINC", u"AUTOINCSHORTINT",
    u"AUTOINCSMALLINT", u"AUTOINCINTEGER", u"AUTOINCLARGEINT", u"AUTOINCBYTE", u"AUTOINCWORD",
    u"AUTOINCCARDINAL", u"SINGLE", u"EXTENDED", u"LOGICAL", u"BOOLEAN", u"BOOL", u"CURRENCY",
    u"MONEY", u"DATETIME", u"BYTES", u"VARBYTES", u"GRAPHIC", u"MEMO", u"CLOB", u"FORMATTEDMEMO",
    u"WIDEMEMO", u"WIDECLOB",
};

// Hashes[k] belongs to entry k of the list it was built from. The lookups use the same k for both,
// so the two must keep equal length and order.
template <std::size_t N>
struct HashTable {
  std::array<Cardinal, N> Hashes{};
};

// Built on the first call and constant afterwards, so lookups share it without hashing the type
// names again. The names are hashed with AnsiNameHash over single bytes, which is why
// SQLTypeNameToFieldType must hash its argument with that routine and not with NameHash.
const HashTable<SQLFieldTypeCount>& SQLNameHashes() {
  static const HashTable<SQLFieldTypeCount> table = [] {
    HashTable<SQLFieldTypeCount> t;
    for (int k = 0; k < SQLFieldTypeCount; ++k) t.Hashes[k] = AnsiNameHash(SQLFieldTypes[k].Name, true);
    return t;
  }();
  return table;
}

// The words are hashed as they stand, without upper-casing, because the list is already in upper
// case. A word added in lower case would never be found, since IndexOfReservedWord upper-cases the
// token before it compares.
const HashTable<ReservedWordCount>& ReservedWordHashes() {
  static const HashTable<ReservedWordCount> table = [] {
    HashTable<ReservedWordCount> t;
    for (int k = 0; k < ReservedWordCount; ++k) t.Hashes[k] = NameHash(ReservedWords[k], false);
    return t;
  }();
  return table;
}

// CRC-32 of a byte run. The first call with Z_NULL yields zlib's start value, and passing the
// running value back in gives the same result as one pass over the whole run, so the split into
// pieces does not show in the hash.
Cardinal Crc32(const Byte* bytes, std::size_t count) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes the length as a 32-bit count; feed longer names in pieces.
  while (count > 0) {
    const uInt piece = static_cast<uInt>(std::min<std::size_t>(count, 1u << 30));
    crc = crc32(crc, bytes, piece);
    bytes += piece;
    count -= piece;
  }
  return static_cast<Cardinal>(crc);
}

// Both ends are included. The classifiers below build on this, so they depend on the numeric order
// of the type codes: a new code placed between two range ends joins that class without any change
// here.
bool InRange(Byte code, Byte low, Byte high) { return code >= low && code <= high; }

// A copy of exactly the decoded bytes in an engine block; nullptr for none.
void* DecodedToBuffer(const AnsiString& decoded) {
  // The caller receives no length, so an empty result can only be told by the nullptr. The block
  // has exactly the decoded size and no terminator.
  if (decoded.empty()) return nullptr;
  void* block = Allocator().GetMem(static_cast<Int64>(decoded.size()));
  std::memcpy(block, decoded.data(), decoded.size());
  return block;
}

}  // namespace

// Row order decides every lookup that meets several candidates. dtInteger occurs in INTEGER,
// SIGNEDINT32, AUTOINC and AUTOINCINTEGER, and yields aftInteger because INTEGER comes first;
// moving AUTOINC above it would turn plain integers into autoincrement fields. The repeated BLOB
// rows differ in the VCL type only, so that ftParadoxOle, ftTypedBinary and ftDBaseOle also find
// aftBLOB. Too many rows do not compile, but too few leave empty rows at the end, so
// SQLFieldTypeCount has to follow each change.
const std::array<TSQLFieldType, SQLFieldTypeCount> SQLFieldTypes = {{
    {"CHAR", aftChar, dtChar, ftFixedChar},
    {"FIXEDCHAR", aftChar, dtChar, ftFixedChar},
    {"STRING", aftVarchar, dtString, ftString},
    {"VARCHAR", aftVarchar, dtString, ftString},
    {"VARCHAR2", aftVarchar, dtString, ftString},
    {"WIDECHAR", aftWideChar, dtWideChar, ftWideString},
    {"FIXEDWIDECHAR", aftWideChar, dtWideChar, ftFixedWideChar},
    {"WIDESTRING", aftWideVarchar, dtWideString, ftWideString},
    {"WIDEVARCHAR", aftWideVarchar, dtWideString, ftWideString},
    {"SIGNEDINT16", aftSmallInt, dtSmallInt, ftSmallint},
    {"SMALLINT", aftSmallInt, dtSmallInt, ftSmallint},
    {"INTEGER", aftInteger, dtInteger, ftInteger},
    {"SIGNEDINT32", aftInteger, dtInteger, ftInteger},
    {"SIGNEDINT64", aftLargeInt, dtLargeInt, ftLargeint},
    {"LARGEINT", aftLargeInt, dtLargeInt, ftLargeint},
    {"INT64", aftLargeInt, dtLargeInt, ftLargeint},
    {"UNSIGNEDINT16", aftWord, dtWord, ftWord},
    {"WORD", aftWord, dtWord, ftWord},
    {"SIGNEDINT8", aftShortInt, dtShortInt, ftInteger},
    {"SHORTINT", aftShortInt, dtShortInt, ftInteger},
    {"UNSIGNEDINT8", aftByte, dtByte, ftWord},
    {"BYTE", aftByte, dtByte, ftWord},
    {"UNSIGNEDINT32", aftCardinal, dtCardinal, ftLargeint},
    {"CARDINAL", aftCardinal, dtCardinal, ftLargeint},
    {"AUTOINC", aftAutoInc, dtInteger, ftAutoInc},
    {"AUTOINCSHORTINT", aftAutoIncShortInt, dtShortInt, ftAutoInc},
    {"AUTOINCSMALLINT", aftAutoIncSmallInt, dtSmallInt, ftAutoInc},
    {"AUTOINCINTEGER", aftAutoIncInteger, dtInteger, ftAutoInc},
    {"AUTOINCLARGEINT", aftAutoIncLargeInt, dtLargeInt, ftLargeint},
    {"AUTOINCBYTE", aftAutoIncByte, dtByte, ftAutoInc},
    {"AUTOINCWORD", aftAutoIncWord, dtWord, ftAutoInc},
    {"AUTOINCCARDINAL", aftAutoIncCardinal, dtCardinal, ftAutoInc},
    {"FLOAT", aftDouble, dtDouble, ftFloat},
    {"SINGLE", aftSingle, dtSingle, ftFloat},
    {"DOUBLE", aftDouble, dtDouble, ftFloat},
    {"EXTENDED", aftExtended, dtExtended, ftFloat},
    {"LOGICAL", aftBoolean, dtLogical, ftBoolean},
    {"BOOLEAN", aftBoolean, dtLogical, ftBoolean},
    {"BOOL", aftBoolean, dtLogical, ftBoolean},
    {"BIT", aftBoolean, dtLogical, ftBoolean},
    {"CURRENCY", aftCurrency, dtCurrency, ftCurrency},
    {"MONEY", aftCurrency, dtCurrency, ftCurrency},
    {"DATE", aftDate, dtDate, ftDate},
    {"TIME", aftTime, dtTime, ftTime},
    {"DATETIME", aftDateTime, dtDateTime, ftDateTime},
    {"TIMESTAMP", aftTimeStamp, dtDateTime, ftTimeStamp},
    {"BYTES", aftBytes, dtBytes, ftBytes},
    {"VARBYTES", aftVarBytes, dtVarBytes, ftVarBytes},
    {"BLOB", aftBLOB, dtBlob, ftBlob},
    {"BLOB", aftBLOB, dtBlob, ftParadoxOle},
    {"BLOB", aftBLOB, dtBlob, ftTypedBinary},
    {"BLOB", aftBLOB, dtBlob, ftDBaseOle},
    {"GRAPHIC", aftGraphic, dtBlob, ftGraphic},
    {"MEMO", aftMemo, dtMemo, ftMemo},
    {"CLOB", aftMemo, dtMemo, ftMemo},
    {"FORMATTEDMEMO", aftFormattedMemo, dtMemo, ftFmtMemo},
    {"WIDEMEMO", aftWideMemo, dtWideMemo, ftWideMemo},
    {"WIDECLOB", aftWideMemo, dtWideMemo, ftWideMemo},
}};

// ---- type lookups --------------------------------------------------------

namespace {

// Answers a pointer into the constant table, which the caller must not free, or nullptr when no
// row has the code.
const TSQLFieldType* FirstRowOfAdvancedType(Byte advancedType) {
  for (const TSQLFieldType& row : SQLFieldTypes)
    if (row.AdvancedType == advancedType) return &row;
  return nullptr;
}

// Several advanced types share a data type, so this picks the topmost row: dtDateTime finds
// DATETIME and not TIMESTAMP.
const TSQLFieldType* FirstRowOfDataType(Byte dataType) {
  for (const TSQLFieldType& row : SQLFieldTypes)
    if (row.DataType == dataType) return &row;
  return nullptr;
}

}  // namespace

// Several advanced types fall together here: aftAutoIncWord and aftWord both give dtWord, and
// aftGraphic gives dtBlob like aftBLOB. Code that needs the distinction has to keep the advanced
// type.
Byte AdvancedTypeToFieldType(Byte advancedType) {
  const TSQLFieldType* row = FirstRowOfAdvancedType(advancedType);
  return row ? row->DataType : Byte(dtUnknown);
}

// Not a full inverse of AdvancedTypeToFieldType. aftAutoInc becomes dtInteger there and comes back
// from here as aftInteger.
Byte FieldTypeToAdvancedType(Byte dataType) {
  const TSQLFieldType* row = FirstRowOfDataType(dataType);
  return row ? row->AdvancedType : Byte(aftUnknown);
}

// The VCL type may be wider than the stored one: aftShortInt gives ftInteger, and aftCardinal
// gives ftLargeint.
TFieldType AdvancedTypeToVCLFieldType(Byte advancedType) {
  const TSQLFieldType* row = FirstRowOfAdvancedType(advancedType);
  return row ? row->VCLType : ftUnknown;
}

// Unlike the lookups above, this one raises for a type without a row instead of answering an
// unknown code. Where several rows share the VCL type the first decides: ftLargeint gives
// aftLargeInt, not aftCardinal, and ftFloat gives aftDouble.
Byte VCLFieldTypeToAdvancedType(TFieldType vclType) {
  for (const TSQLFieldType& row : SQLFieldTypes)
    if (row.VCLType == vclType) return row.AdvancedType;
  throw EZDRException::CreateFmt(30289, "Unknown DataType: '%s'", IntToStr(static_cast<Integer>(vclType)));
}

// Gives the first of several synonyms, so aftDouble is named FLOAT and aftBoolean LOGICAL,
// whichever word the type was declared with.
AnsiString AdvancedTypeName(Byte advancedType) {
  const TSQLFieldType* row = FirstRowOfAdvancedType(advancedType);
  return row ? row->Name : UnknownTypeName;
}

AnsiString FieldTypeName(Byte dataType) {
  const TSQLFieldType* row = FirstRowOfDataType(dataType);
  return row ? row->Name : UnknownTypeName;
}

// Ignores case but not blanks. Any synonym is accepted, so both "varchar2" and "STRING" give
// dtString, and an unlisted name gives dtUnknown without raising.
Byte SQLTypeNameToFieldType(const AnsiString& name) {
  const Cardinal hash = AnsiNameHash(name, true);
  const auto& hashes = SQLNameHashes().Hashes;
  // The text is compared too: a name whose hash merely collides with a type
  // name's must not take that type.
  const AnsiString upper = AnsiUpperCase(name);
  for (int k = 0; k < SQLFieldTypeCount; ++k)
    if (hashes[k] == hash && upper == SQLFieldTypes[k].Name) return SQLFieldTypes[k].DataType;
  return dtUnknown;
}

// ---- classification ------------------------------------------------------

bool IsBLOBFieldType(Byte t) { return InRange(t, dtBlob, dtWideMemo); }
bool IsBLOBAdvancedType(Byte t) { return InRange(t, aftBLOB, aftWideMemo); }
// Variable-length strings only: the fixed dtChar and dtWideChar and the memo types answer False.
bool IsVarStringFieldType(Byte t) { return t == dtString || t == dtWideString; }
bool IsVarStringAdvancedType(Byte t) { return t == aftVarchar || t == aftWideVarchar; }
// The memo types are tested by themselves because the range ends at dtWideString.
// IsStringAdvancedType, by contrast, leaves memos out.
bool IsTextFieldType(Byte t) { return InRange(t, dtChar, dtWideString) || t == dtMemo || t == dtWideMemo; }
bool IsStringAdvancedType(Byte t) { return InRange(t, aftChar, aftWideVarchar); }
bool IsWideFieldType(Byte t) { return t == dtWideChar || t == dtWideString || t == dtWideMemo; }
bool IsWideAdvancedType(Byte t) { return t == aftWideChar || t == aftWideVarchar || t == aftWideMemo; }
bool IsBytesAdvancedType(Byte t) { return t == aftBytes || t == aftVarBytes; }
bool IsAutoIncAdvancedType(Byte t) { return InRange(t, aftAutoInc, aftAutoIncCardinal); }
// Currency is tested apart from the range. IsIntegerFieldType starts at the same code but stops at
// dtCardinal.
bool IsNumericFieldType(Byte t) { return InRange(t, dtShortInt, dtExtended) || t == dtCurrency; }
bool IsIntegerFieldType(Byte t) { return InRange(t, dtShortInt, dtCardinal); }
bool IsDateTimeFieldType(Byte t) { return InRange(t, dtDate, dtDateTime); }
bool IsScalarAdvancedType(Byte t) { return InRange(t, aftChar, aftTimeStamp); }

// ---- sizes and buffers ---------------------------------------------------

Integer GetDataTypeBufferSize(Byte dataType, Integer length) {
  // The size is computed in 64 bits so that the check at the end sees the true value: a dtString
  // of length 2147483647 needs 2147483648 bytes, which raises instead of wrapping to a negative
  // number.
  Int64 size = 0;
  switch (dataType) {
    case dtChar:
    case dtString:
      // One byte more than the length, for the zero terminator.
      size = Int64(length) + 1;
      break;
    case dtWideChar:
    case dtWideString:
      // Length counts characters of two bytes each, and the terminator takes two bytes as well:
      // length 10 gives 22.
      size = (Int64(length) + 1) * 2;
      break;
    case dtShortInt:
    case dtByte:
      return 1;
    case dtSmallInt:
    case dtWord:
    case dtLogical:
      return 2;
    case dtInteger:
    case dtCardinal:
    case dtSingle:
    case dtDate:
    case dtTime:
      return 4;
    case dtLargeInt:
    case dtDouble:
    case dtDateTime:
    case dtBlob:
    case dtMemo:
    case dtWideMemo:
    case dtCurrency:
      // Length is ignored here, for BLOB and memo types too, so the 8 bytes say nothing about the
      // size of their content.
      return 8;
    case dtExtended:
      return 10;
    case dtBytes:
    case dtVarBytes:
      // Byte types have no terminator, so a length of 0 gives a size of 0.
      size = length;
      break;
    default:
      throw EZDRException::CreateFmt(30050, "Unknown DataType: '%s'", FieldTypeName(dataType));
  }
  // A buffer size that wrapped around would let a caller overrun its block.
  if (size < 0 || size > std::numeric_limits<Integer>::max()) throw ERangeError(SRangeCheckError);
  return static_cast<Integer>(size);
}

// Copies one value into a new engine block that the caller owns. The old pointer in buffer is
// overwritten without being released, so the caller has to free an earlier block first. For types
// of fixed size, value must point to at least that many readable bytes.
void ValueToDataTypeBuffer(Byte dataType, const void* value, void*& buffer, Integer& size) {
  Int64 bytes = 0;
  if (dataType == dtChar || dataType == dtString) {
    // The length comes from the terminator: "abc" gives n = 3 and 4 bytes. A null pointer and an
    // empty text both count as 0 and end with no buffer at all, not with a block that holds only a
    // terminator.
    const std::size_t n = value ? std::strlen(static_cast<const char*>(value)) : 0;
    bytes = n ? Int64(n) + 1 : 0;
  } else if (dataType == dtWideChar || dataType == dtWideString) {
    std::size_t n = 0;
    if (value)
      while (static_cast<const char16_t*>(value)[n] != 0) ++n;
    // Counted in bytes, terminator included: two characters give (2 + 1) * 2 = 6.
    bytes = n ? (Int64(n) + 1) * 2 : 0;
  } else {
    bytes = GetDataTypeBufferSize(dataType, 0);
  }
  // Both results are reset before the range check and the allocation, so an exception from either
  // leaves the caller with nullptr and 0 and not with a stale pointer.
  buffer = nullptr;
  size = 0;
  if (bytes == 0) return;
  if (bytes > std::numeric_limits<Integer>::max()) throw ERangeError(SRangeCheckError);
  void* block = Allocator().AllocMem(bytes);
  // Text types keep the zero terminator of the zero-filled block.
  const Int64 copied = IsTextFieldType(dataType) ? bytes - (IsWideFieldType(dataType) ? 2 : 1) : bytes;
  std::memcpy(block, value, static_cast<std::size_t>(copied));
  buffer = block;
  size = static_cast<Integer>(bytes);
}

// Answers the length in bytes, not characters, and without the terminator, for wide text as well.
// A negative maxBytes means there is no bound, and then the text must be terminated, because the
// scan runs until it meets a zero.
Integer DataTypeTextLength(const void* buffer, Byte advancedType, Integer maxBytes) {
  if (buffer == nullptr) return 0;
  const Byte* p = static_cast<const Byte*>(buffer);
  const Int64 limit = maxBytes < 0 ? std::numeric_limits<Integer>::max() : maxBytes;
  Int64 n = 0;
  if (IsWideAdvancedType(advancedType)) {
    // Four units at a time while eight bytes lie inside a given bound (never
    // past it: without one only the units up to the terminator are read):
    // a word with a zero unit ends the stride, and the units go one by one
    // from there.
    if (maxBytes >= 0)
      for (std::uint64_t w; n + 8 <= limit; n += 8) {
        std::memcpy(&w, p + n, 8);
        // Subtracting 1 from a zero unit sets its top bit, and the mask with ~w drops units whose
        // top bit was set already. A unit 0x0041 leaves 0, a unit 0x0000 leaves 0x8000. A borrow
        // can also mark a unit above a zero one, so the result tells only that a zero exists; the
        // loop below finds its place.
        if (((w - 0x0001000100010001ULL) & ~w & 0x8000800080008000ULL) != 0) break;
      }
    // A unit is zero when both its bytes are, whatever the byte order.
    for (std::uint16_t u; n + 1 < limit; n += 2) {
      // Copied rather than read through a pointer, as the text may lie at an odd address. The loop
      // condition wants both bytes of a unit inside the limit, so unterminated text with maxBytes
      // = 5 gives 4, and the odd last byte is left out.
      std::memcpy(&u, p + n, 2);
      if (u == 0) break;
    }
  } else if (maxBytes >= 0) {
    // Text that fills its field has no terminator, and then the whole bound is its length: "abc"
    // in a field of 3 gives 3, and in a zero-padded field of 10 also 3.
    const void* zero = std::memchr(p, 0, static_cast<size_t>(limit));
    n = zero != nullptr ? static_cast<const Byte*>(zero) - p : limit;
  } else {
    while (n < limit && p[n] != 0) ++n;
  }
  return static_cast<Integer>(n);
}

// ---- dates and times -----------------------------------------------------

TDateTime EngineDateToDateTime(Integer date) {
  // A null date reads as 0.0, which is also the value of the day DateDelta. A caller that must
  // tell the two apart has to test for NullDate itself.
  if (date == NullDate) return 0.0;
  return static_cast<TDateTime>(date) - DateDelta;
}

namespace {

// Checks before narrowing, so that a day outside the Integer range raises and does not wrap to
// some other date.
Integer CheckedEngineDate(Int64 day) {
  if (day < std::numeric_limits<Integer>::min() || day > std::numeric_limits<Integer>::max())
    throw ERangeError(SRangeCheckError);
  return static_cast<Integer>(day);
}

// Milliseconds of the fraction of X, from -86400000 to 86400000.
Integer FractionMilliseconds(TDateTime x) {
  // The fraction keeps the sign of X: 0.5 gives 43200000 and -1.25 gives -21600000. Rounding can
  // reach a full day in either direction, and both callers have to deal with that.
  return static_cast<Integer>(Round(Frac(static_cast<Extended>(x)) * MSecsPerDay));
}

}  // namespace

// Trunc cuts towards zero, so -1.25 gives DateDelta - 1. This takes the day part alone; the carry
// of a time that rounds up to a whole day is made only in DateTimeToEngineTimeStamp.
Integer DateTimeToEngineDate(TDateTime x) { return CheckedEngineDate(Trunc(x) + DateDelta); }

TDateTime EngineTimeToDateTime(Integer time) {
  if (time == -1) return 0.0;
  return static_cast<TDateTime>(Frac(static_cast<Extended>(time) / MSecsPerDay));
}

Integer DateTimeToEngineTime(TDateTime x) {
  const Integer ms = FractionMilliseconds(x);
  // A time of day of 24:00 alone is midnight.
  return ms == MSecsPerDay || ms == -MSecsPerDay ? 0 : ms;
}

// Adding works on both sides of day zero because the time carries the sign of the original value:
// DateDelta - 1 with -21600000 gives -1 - 0.25 = -1.25. A null part adds nothing.
TDateTime EngineTimeStampToDateTime(const TZDRTimeStamp& ts) {
  TDateTime r = EngineDateToDateTime(ts.Date);
  if (ts.Time != -1) r += EngineTimeToDateTime(ts.Time);
  return r;
}

TZDRTimeStamp DateTimeToEngineTimeStamp(TDateTime x) {
  Int64 day = Trunc(x) + DateDelta;
  Integer ms = FractionMilliseconds(x);
  // A time that rounds to a whole day belongs to the neighbouring day (the
  // next one, or for values before 30 December 1899 the one below), so the
  // stamp reads back as the value it was made from.
  if (ms == MSecsPerDay) {
    // For example 1.9999999999 starts as day 1 + DateDelta, and its fraction of 86399999.99 ms
    // rounds to 86400000, so the stamp becomes day 2 + DateDelta with time 0.
    ++day;
    ms = 0;
  } else if (ms == -MSecsPerDay) {
    --day;
    ms = 0;
  }
  // The range is checked after the carry, since the carry itself may step over the last valid day.
  return {CheckedEngineDate(day), ms};
}

// ---- hashes and reserved words ------------------------------------------

Cardinal NameHash(const WideString& s, bool upperCase) {
  if (s.empty()) return 0;
  // Names are nearly always ASCII, and upper-casing ASCII is a-z to A-Z in
  // every case mapping; a name with any other character takes the full
  // mapping, which for instance leaves the dotless i to the case tables.
  bool ascii = true;
  // Without upperCase the scan is skipped and the text is hashed as it stands, whatever characters
  // it holds.
  if (upperCase) {
    for (const char16_t c : s) {
      if (c >= 0x80) {
        ascii = false;
        break;
      }
    }
  }
  const WideString mapped = upperCase && !ascii ? ZDRWideUpperCase(s) : WideString();
  // Binds to the mapped copy or to the caller's string without copying either. The mapped string
  // is a named local because it has to live until the loop below is done.
  const WideString& text = upperCase && !ascii ? mapped : s;
  const bool mapAscii = upperCase && ascii;
  // The CRC runs over the UTF-16LE bytes, fed in pieces from a buffer on the
  // stack so that no name costs an allocation.
  Byte piece[256];
  uLong crc = crc32(0L, Z_NULL, 0);
  std::size_t filled = 0;
  for (char16_t c : text) {
    if (mapAscii && c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    // The low byte goes first whatever the machine's byte order, so "A" always feeds 0x41 and 0x00
    // and the hash is the same on every platform.
    piece[filled++] = static_cast<Byte>(c & 0xFF);
    piece[filled++] = static_cast<Byte>(c >> 8);
    // Each character adds two bytes and the buffer size is even, so it is exactly full after 128
    // characters and a pair never runs over its end. An odd size would skip this test and write
    // past the buffer.
    if (filled == sizeof piece) {
      crc = crc32(crc, piece, static_cast<uInt>(filled));
      filled = 0;
    }
  }
  if (filled > 0) crc = crc32(crc, piece, static_cast<uInt>(filled));
  return static_cast<Cardinal>(crc);
}

// Hashes one byte per character where NameHash takes two, so the same name gives different values
// in the two routines and they cannot be mixed in one table.
Cardinal AnsiNameHash(const AnsiString& s, bool upperCase) {
  if (s.empty()) return 0;
  // In both cases the reference binds to a temporary string, whose life is extended to the end of
  // the function.
  const AnsiString& text = upperCase ? AnsiUpperCase(s) : s;
  return Crc32(reinterpret_cast<const Byte*>(text.data()), text.size());
}

// An index outside the list, such as the -1 of IndexOfReservedWord, gives an empty text.
WideString ReservedWordText(Integer index) {
  if (index < 0 || index >= ReservedWordCount) return WideString();
  return ReservedWords[index];
}

// Answers 0 for an index outside the list, so a caller should check the index and not rely on the
// hash to tell.
Cardinal ReservedWordHash(Integer index) {
  if (index < 0 || index >= ReservedWordCount) return 0;
  return ReservedWordHashes().Hashes[index];
}

// Ignores case and answers the lowest matching index. CHAR stands in the list twice, so its second
// index is never returned, and code that works with indexes sees the first one only.
Integer IndexOfReservedWord(const WideString& token) {
  if (token.empty()) return -1;
  const WideString upper = ZDRWideUpperCase(token);
  const Cardinal hash = NameHash(upper, false);
  const auto& hashes = ReservedWordHashes().Hashes;
  // The text is compared too, so that an identifier whose hash collides with
  // a word's stays an identifier.
  for (int k = 0; k < ReservedWordCount; ++k)
    if (hashes[k] == hash && ReservedWords[k] == upper) return k;
  return -1;
}

namespace {

using TWordMarks = std::array<bool, ReservedWordCount>;

// Every word given here must be in ReservedWords. For one that is not, the lookup answers -1,
// which as size_t lies far outside the array.
TWordMarks MarkWords(std::initializer_list<const char16_t*> Words) {
  TWordMarks marks{};
  for (const char16_t* word : Words) marks[static_cast<size_t>(IndexOfReservedWord(word))] = true;
  return marks;
}

// The words that go on from a finished value: operators, clauses, the
// statements' and the procedures' continuations.
#define VX_WORDS_AFTER_A_VALUE                                                                                     \
  u"AND", u"OR", u"IS", u"IN", u"LIKE", u"BETWEEN", u"MOD", u"SHL", u"SHR", u"XOR", u"AS", u"FOR", u"FROM",     \
      u"WHERE", u"GROUP", u"ORDER", u"BY", u"HAVING", u"UNION", u"INTERSECT", u"EXCEPT", u"MINUS", u"INTO",     \
      u"VALUES", u"SET", u"ON", u"USING", u"JOIN", u"INNER", u"OUTER", u"CROSS", u"NATURAL", u"CORRESPONDING", \
      u"ASC", u"DESC", u"NOCASE", u"CASE", u"THEN", u"ELSE", u"END"

// Shares the macro list with WordsAfterAValue, so a word added there enters both sets. LEFT, RIGHT
// and FULL are only in the other set.
const TWordMarks& DialectKeywords() {
  static const TWordMarks marks =
      MarkWords({VX_WORDS_AFTER_A_VALUE, u"NULL", u"TRUE", u"FALSE", u"NOT", u"EXISTS", u"ISNULL", u"SYSDATE", u"NOW",
                 u"CURRENT_DATE", u"CURRENT_TIME", u"CURRENT_TIMESTAMP", u"RAND", u"RANDOM", u"SELECT", u"ALL",
                 u"DISTINCT"});
  return marks;
}

// NOT belongs here because it can follow a value, as in x NOT IN or x NOT LIKE, while LEFT, RIGHT
// and FULL can begin a join after a table name.
const TWordMarks& WordsAfterAValue() {
  static const TWordMarks marks = MarkWords({VX_WORDS_AFTER_A_VALUE, u"NOT", u"LEFT", u"RIGHT", u"FULL"});
  return marks;
}

#undef VX_WORDS_AFTER_A_VALUE

}  // namespace

// The range test comes first, so the -1 of IndexOfReservedWord can be passed straight in and gives
// False for an ordinary identifier.
bool IsDialectKeywordIndex(Integer index) {
  return index >= 0 && index < ReservedWordCount && DialectKeywords()[static_cast<size_t>(index)];
}

bool FollowsAValueIndex(Integer index) {
  return index >= 0 && index < ReservedWordCount && WordsAfterAValue()[static_cast<size_t>(index)];
}

// Length of the longest name among command kinds 0 to 14, worked out once and then kept. It starts
// from 1, so the width is never 0. A kind numbered 15 or higher is not measured until the loop
// bound is raised.
Integer OperationNameWidth() {
  static const Integer width = [] {
    std::size_t n = 1;
    for (Byte kind = 0; kind < 15; ++kind) n = std::max(n, SQLCommandKindName(kind).size());
    return static_cast<Integer>(n);
  }();
  return width;
}

// ---- binary data as text -------------------------------------------------

WideString BufferToHexText(const void* buffer, Integer size) {
  return AnsiToWide(TFormat_HEX::Class()->Encode(buffer, size));
}

WideString BufferToMIME64Text(const void* buffer, Integer size) {
  return AnsiToWide(TFormat_MIME64::Class()->Encode(buffer, size));
}

// The text is narrowed before decoding. The result is an engine block for the caller to release,
// or nullptr when nothing was decoded, and its length is not reported.
void* HexTextToBuffer(const WideString& text) {
  return DecodedToBuffer(TFormat_HEX::Class()->Decode(WideToAnsi(text)));
}

void* MIME64TextToBuffer(const WideString& text) {
  return DecodedToBuffer(TFormat_MIME64::Class()->Decode(WideToAnsi(text)));
}
