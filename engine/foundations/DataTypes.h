// The engine's two type codes and what hangs on them.
//
// A column is declared with an advanced field type (TZDRFieldType: Varchar,
// AutoIncInteger, FormattedMemo, ...) and its value is held in a record
// buffer in the form of a base data type (TZDRDataType: an 8-bit string, a
// 32-bit integer, a BLOB reference, ...). The SQL type table ties both to the
// SQL type names and to the dataset framework's TFieldType; every lookup takes
// the first matching row of the table.
//
// Also here: the buffer size of a value of each base type, the engine's
// binary date and time forms, the name hash behind every lookup by name, the
// SQL reserved words, and binary buffers as hexadecimal or Base64 text.
//
// The tables are built on first use and read-only after; every routine may
// run on any thread.
#pragma once

#include <array>

#include "platform/rtl/FieldTypes.h"
#include "platform/rtl/Types.h"

// Base data types: how a value lies in a record buffer (0 is none).
enum TZDRDataType : Byte {
  dtUnknown = 0,
  dtChar = 1,
  dtWideChar = 2,
  dtString = 3,
  dtWideString = 4,
  dtShortInt = 5,
  dtSmallInt = 6,
  dtInteger = 7,
  dtLargeInt = 8,
  dtByte = 9,
  dtWord = 10,
  dtCardinal = 11,
  dtSingle = 12,
  dtDouble = 13,
  dtExtended = 14,
  dtDate = 15,
  dtTime = 16,
  dtDateTime = 17,
  dtBlob = 18,
  dtMemo = 19,
  dtWideMemo = 20,
  dtLogical = 21,
  dtCurrency = 22,
  dtBytes = 23,
  dtVarBytes = 24,
};

// Advanced field types: what a column is declared as (0 is none).
enum TZDRFieldType : Byte {
  aftUnknown = 0,
  aftChar = 1,
  aftVarchar = 2,
  aftWideChar = 3,
  aftWideVarchar = 4,
  aftShortInt = 5,
  aftSmallInt = 6,
  aftInteger = 7,
  aftLargeInt = 8,
  aftByte = 9,
  aftWord = 10,
  aftCardinal = 11,
  aftAutoInc = 12,
  aftAutoIncShortInt = 13,
  aftAutoIncSmallInt = 14,
  aftAutoIncInteger = 15,
  aftAutoIncLargeInt = 16,
  aftAutoIncByte = 17,
  aftAutoIncWord = 18,
  aftAutoIncCardinal = 19,
  aftSingle = 20,
  aftDouble = 21,
  aftExtended = 22,
  aftBoolean = 23,
  aftCurrency = 24,
  aftDate = 25,
  aftTime = 26,
  aftDateTime = 27,
  aftTimeStamp = 28,
  aftBytes = 29,
  aftVarBytes = 30,
  aftBLOB = 31,
  aftGraphic = 32,
  aftMemo = 33,
  aftFormattedMemo = 34,
  aftWideMemo = 35,
};

// One row of the SQL type table.
struct TSQLFieldType {
  const char* Name;  // upper case
  Byte AdvancedType;
  Byte DataType;
  TFieldType VCLType;
};

constexpr int SQLFieldTypeCount = 58;
extern const std::array<TSQLFieldType, SQLFieldTypeCount> SQLFieldTypes;

// ---- type lookups (first matching row) -----------------------------------
// Base data type of an advanced type; 0 when no row has it.
Byte AdvancedTypeToFieldType(Byte advancedType);
// Advanced type of a base data type; 0 when none.
Byte FieldTypeToAdvancedType(Byte dataType);
// ftUnknown when none.
TFieldType AdvancedTypeToVCLFieldType(Byte advancedType);
// Raises 30289 "Unknown DataType: '%s'" with the ordinal when no row has it.
Byte VCLFieldTypeToAdvancedType(TFieldType vclType);
// SQL name of the first row with the type; "Unknown" when none.
AnsiString AdvancedTypeName(Byte advancedType);
AnsiString FieldTypeName(Byte dataType);
// Base data type of an SQL type name in any case; 0 when it names no type.
Byte SQLTypeNameToFieldType(const AnsiString& name);

// ---- classification ------------------------------------------------------
bool IsBLOBFieldType(Byte dataType);          // 18..20
bool IsBLOBAdvancedType(Byte advancedType);   // 31..35
bool IsVarStringFieldType(Byte dataType);     // 3, 4
bool IsVarStringAdvancedType(Byte advancedType);  // 2, 4
bool IsTextFieldType(Byte dataType);          // 1..4, 19, 20
bool IsStringAdvancedType(Byte advancedType); // 1..4
bool IsWideFieldType(Byte dataType);          // 2, 4, 20
bool IsWideAdvancedType(Byte advancedType);   // 3, 4, 35
bool IsBytesAdvancedType(Byte advancedType);  // 29, 30
bool IsAutoIncAdvancedType(Byte advancedType);  // 12..19
bool IsNumericFieldType(Byte dataType);       // 5..14, 22
bool IsIntegerFieldType(Byte dataType);       // 5..11
bool IsDateTimeFieldType(Byte dataType);      // 15..17
bool IsScalarAdvancedType(Byte advancedType); // 1..28

// ---- sizes and buffers ---------------------------------------------------
// Bytes of a value of the base type in a record buffer for a declared length
// (characters of a string, bytes of a byte string; ignored by the other
// types). Code 0 or above 24 raises 30050 "Unknown DataType: '%s'"; a length
// whose buffer would be negative or above 2 GB raises ERangeError.
Integer GetDataTypeBufferSize(Byte dataType, Integer length);

// Copies one value into a new zero-filled engine block that the caller owns
// (release it with the engine allocator's FreeMem).
//  - dtChar, dtString: Value is zero-terminated 8-bit text; Size is its
//    length + 1 with the terminator.
//  - dtWideChar, dtWideString: zero-terminated UTF-16; Size (length + 1) * 2.
//    Empty text (or a null Value) gives Buffer nullptr and Size 0.
//  - dtBytes, dtVarBytes: their size for length 0 is 0, so Buffer nullptr and
//    Size 0.
//  - every other type: GetDataTypeBufferSize(type, 0) bytes copied from Value.
// An unknown type raises 30050; a failed allocation raises its error.
void ValueToDataTypeBuffer(Byte dataType, const void* value, void*& buffer, Integer& size);

// Bytes of text before the terminator: a 16-bit zero unit for the wide
// advanced types (3, 4, 35), a zero byte for all others; 0 for nullptr. With
// MaxBytes >= 0 the scan stops there, for text that fills its field.
Integer DataTypeTextLength(const void* buffer, Byte advancedType, Integer maxBytes = -1);

// ---- dates and times -----------------------------------------------------
// Engine date: days with 1 January of year 1 as day 1; NullDate is no date.
// Engine time: milliseconds since midnight; -1 is no time. A timestamp is
// the date followed by the time, 4 bytes each.
constexpr Integer NullDate = -2147483647 - 1;

struct TZDRTimeStamp {
  Integer Date;
  Integer Time;
  friend bool operator==(const TZDRTimeStamp&, const TZDRTimeStamp&) = default;
};

TDateTime EngineDateToDateTime(Integer date);
// The whole days of X toward zero; ERangeError outside 32 bits.
Integer DateTimeToEngineDate(TDateTime x);
TDateTime EngineTimeToDateTime(Integer time);
// The fraction of X in milliseconds, halves to even; a fraction that rounds
// to a whole day gives 0.
Integer DateTimeToEngineTime(TDateTime x);
TDateTime EngineTimeStampToDateTime(const TZDRTimeStamp& ts);
// A time that rounds to a whole day moves the date on by that day.
TZDRTimeStamp DateTimeToEngineTimeStamp(TDateTime x);

// ---- hashes and reserved words ------------------------------------------
// CRC-32 (zlib, start 0) of the UTF-16LE bytes of S, upper-cased first when
// asked; 0 for an empty string.
Cardinal NameHash(const WideString& s, bool upperCase);
// The same over 8-bit text, upper-cased through ISO-8859-1.
Cardinal AnsiNameHash(const AnsiString& s, bool upperCase);

constexpr int ReservedWordCount = 345;
// The word at Index (upper case); "" outside 0..344.
WideString ReservedWordText(Integer index);
// NameHash of the word at Index; 0 outside 0..344.
Cardinal ReservedWordHash(Integer index);
// The lowest index of the word that Token spells in any case; -1 for none.
Integer IndexOfReservedWord(const WideString& token);
// The reserved word at Index is one of the SQL dialect's keywords where a
// value is read: a value of its own (NULL, TRUE, NOW, SELECT, ...) or a word
// that goes on from a finished value (AND, IS, FROM, ORDER, AS, ...). A
// column of such a name is written in brackets or quotes where a value is
// read; every other reserved word names a column as written there, as it does
// in the column lists of CREATE TABLE, INSERT and UPDATE. False outside
// 0..344.
bool IsDialectKeywordIndex(Integer index);
// The reserved word at Index can come right after a finished value: the
// keywords above that go on from one, and NOT, LEFT, RIGHT and FULL (which
// only ever open a join there). False outside 0..344.
bool FollowsAValueIndex(Integer index);

// Length of the longest table-operation name, at least 1.
Integer OperationNameWidth();

// The byte-range locks of the database file always have the full set of
// lock calls here.
constexpr bool IsNTPlatform = true;

// ---- binary data as text -------------------------------------------------
// Two upper-case hexadecimal digits per byte; Base64.
WideString BufferToHexText(const void* buffer, Integer size);
WideString BufferToMIME64Text(const void* buffer, Integer size);
// Decoded into a new engine block of exactly the decoded size (read it with
// GetBlockSize), owned by the caller; nullptr when nothing decodes. Text that
// is no hexadecimal raises the format's ECRXException.
void* HexTextToBuffer(const WideString& text);
void* MIME64TextToBuffer(const WideString& text);
