/*
 * Converts a value from the buffer layout of one data type to that of another, and picks the
 * common type when two types meet. For a conversion, CastBuffer has Decode turn the source bytes
 * into a tagged TValue, Convert chooses the reading that suits the destination, and the Put
 * functions append the resulting bytes to a vector, which is finally copied into a block of the
 * engine's memory manager. TNoConversion, thrown anywhere on that path, ends as error 30052, while
 * any other standard exception, such as a range or parse error, ends as 30051. The choice of type
 * needs no value: it is a lookup in a fixed matrix, which CombineFieldTypes wraps for advanced
 * types.
 */
#include "engine/values/Casts.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/ZDRException.h"
#include "engine/values/ValueBuffers.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"

namespace {

const TZDRMemoryManagerReference GCastsAllocatorReference;

// Result type of a (row) meeting b (column), indexed by data type 0..24.
// Rows and columns 0, 18 (BLOB), 23 and 24 (byte arrays) never meet anything.
constexpr Byte CastResultTypes[25][25] = {
    //0  1   2   3   4   5   6   7   8   9  10  11  12  13  14  15  16  17 18  19  20  21  22 23 24
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},                    // 0
    {0, 1, 2, 3, 4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 15, 16, 17, 0, 1, 2, 1, 1, 0, 0},                 // 1
    {0, 2, 2, 2, 4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 15, 16, 17, 0, 1, 2, 2, 2, 0, 0},                 // 2
    {0, 3, 2, 3, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 15, 16, 17, 0, 1, 2, 3, 3, 0, 0},                 // 3
    {0, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 15, 16, 17, 0, 1, 2, 4, 4, 0, 0},                 // 4
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 6, 10, 11, 12, 13, 14, 15, 16, 17, 0, 0, 0, 5, 22, 0, 0},           // 5
    {0, 1, 2, 3, 4, 6, 6, 7, 8, 6, 10, 11, 12, 13, 14, 15, 16, 17, 0, 0, 0, 6, 22, 0, 0},           // 6
    {0, 1, 2, 3, 4, 7, 7, 7, 8, 7, 7, 8, 12, 13, 14, 15, 16, 17, 0, 0, 0, 7, 22, 0, 0},             // 7
    {0, 1, 2, 3, 4, 8, 8, 8, 8, 8, 8, 8, 12, 13, 14, 15, 16, 17, 0, 0, 0, 8, 22, 0, 0},             // 8
    {0, 1, 2, 3, 4, 6, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0, 0, 0, 9, 22, 0, 0},           // 9
    {0, 1, 2, 3, 4, 7, 7, 7, 8, 10, 10, 11, 12, 13, 14, 15, 16, 17, 0, 0, 0, 10, 22, 0, 0},         // 10
    {0, 1, 2, 3, 4, 8, 8, 8, 8, 11, 11, 11, 12, 13, 14, 15, 16, 17, 0, 0, 0, 11, 22, 0, 0},         // 11
    {0, 1, 2, 3, 4, 12, 12, 12, 12, 12, 12, 12, 12, 13, 14, 15, 16, 17, 0, 0, 0, 12, 22, 0, 0},     // 12
    {0, 1, 2, 3, 4, 13, 13, 13, 13, 13, 13, 13, 13, 13, 14, 15, 16, 17, 0, 0, 0, 13, 22, 0, 0},     // 13
    {0, 1, 2, 3, 4, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 15, 16, 17, 0, 0, 0, 14, 22, 0, 0},     // 14
    {0, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 17, 15, 0, 0, 0, 0, 0, 0, 0},   // 15
    {0, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 17, 16, 16, 0, 0, 0, 0, 0, 0, 0},   // 16
    {0, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 15, 16, 17, 0, 0, 0, 0, 0, 0, 0},   // 17
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},                    // 18
    {0, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 19, 20, 0, 0, 0, 0},                  // 19
    {0, 2, 2, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 20, 0, 0, 0, 0},                  // 20
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 0, 0, 0, 0, 0, 21, 0, 0, 0},              // 21
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 0, 0, 0, 0, 0, 0, 22, 0, 0},              // 22
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},                    // 23
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},                    // 24
};

// The pair has no conversion, or the conversion gave no value.
struct TNoConversion {};

// All integer widths share Ordinal, so their range is checked again only when the destination is
// written. Currency stays apart from Float because it has its own text form and converts to fewer
// types: a date or time can be made from a Float but not from a Currency.
enum class TKind { Text, Wide, Ordinal, Float, Currency, Date, Time, DateTime, Logical };

// A source value decoded from its buffer.
struct TValue {
  // Tells which of the fields below were filled; the others keep their defaults and must not be
  // read as data.
  TKind Kind = TKind::Text;
  AnsiString Text;
  WideString Wide;
  Int64 Ordinal = 0;
  Extended Float = 0;  // also the amount of a currency
  // NullDate and a time of -1 mean "missing". A DateTime can lack either half on its own, so code
  // that reads both must test them separately.
  Integer Date = NullDate;
  Integer Time = -1;
  bool Logical = false;
};

// Only the text types use size. The others read a fixed width given by type, so the buffer must
// hold at least that many bytes, and p must not be null; CastBuffer checks the pointer beforehand.
TValue Decode(const Byte* p, Integer size, Byte type) {
  TValue v;
  switch (type) {
    case dtChar:
    case dtString:
    case dtBlob:
    case dtMemo:
      v.Kind = TKind::Text;
      v.Text = ReadAnsiText(p, size);
      break;
    case dtWideChar:
    case dtWideString:
    case dtWideMemo:
      v.Kind = TKind::Wide;
      v.Wide = ReadWideText(p, size);
      break;
    case dtShortInt: v.Kind = TKind::Ordinal; v.Ordinal = LoadValue<ShortInt>(p); break;
    case dtSmallInt: v.Kind = TKind::Ordinal; v.Ordinal = LoadValue<SmallInt>(p); break;
    case dtInteger: v.Kind = TKind::Ordinal; v.Ordinal = LoadValue<Integer>(p); break;
    case dtLargeInt: v.Kind = TKind::Ordinal; v.Ordinal = LoadValue<Int64>(p); break;
    case dtByte: v.Kind = TKind::Ordinal; v.Ordinal = LoadValue<Byte>(p); break;
    case dtWord: v.Kind = TKind::Ordinal; v.Ordinal = LoadValue<Word>(p); break;
    case dtCardinal: v.Kind = TKind::Ordinal; v.Ordinal = LoadValue<Cardinal>(p); break;
    case dtSingle: v.Kind = TKind::Float; v.Float = LoadValue<Single>(p); break;
    case dtDouble: v.Kind = TKind::Float; v.Float = LoadValue<Double>(p); break;
    case dtExtended: v.Kind = TKind::Float; v.Float = LoadExtended(p); break;
    case dtCurrency: v.Kind = TKind::Currency; v.Float = LoadValue<Double>(p); break;
    case dtDate: v.Kind = TKind::Date; v.Date = LoadValue<Integer>(p); break;
    case dtTime: v.Kind = TKind::Time; v.Time = LoadValue<Integer>(p); break;
    case dtDateTime:
      v.Kind = TKind::DateTime;
      // Two 32-bit halves, the date first and the time 4 bytes behind it; Convert writes them in
      // the same order.
      v.Date = LoadValue<Integer>(p);
      v.Time = LoadValue<Integer>(p + 4);
      break;
    // Stored in 16 bits, and any nonzero value counts as true, not just the -1 that Convert
    // writes.
    case dtLogical: v.Kind = TKind::Logical; v.Logical = LoadValue<SmallInt>(p) != 0; break;
    default: throw TNoConversion{};  // byte arrays and unknown types
  }
  return v;
}

AnsiString AsAnsi(const TValue& v) { return v.Kind == TKind::Wide ? WideToAnsi(v.Wide) : v.Text; }
bool IsText(const TValue& v) { return v.Kind == TKind::Text || v.Kind == TKind::Wide; }

// Narrows without wrapping: 2147483648 raises ERangeError, which CastBuffer reports as 30051.
Integer CheckedInteger(Int64 value) {
  if (value < INT32_MIN || value > INT32_MAX) throw ERangeError(SRangeCheckError);
  return static_cast<Integer>(value);
}

// Numbers are read with "." whatever the settings say; a private copy of the
// settings keeps other threads' conversions untouched.
Extended ParseFloat(const AnsiString& text) {
  TFormatSettings settings = FormatSettings;
  settings.DecimalSeparator = '.';
  return StrToFloat(text, settings);
}

// The text the value shows as; empty text has no result.
AnsiString ToText(const TValue& v) {
  AnsiString s;
  switch (v.Kind) {
    case TKind::Text:
    case TKind::Wide: s = AsAnsi(v); break;
    case TKind::Ordinal: s = IntToStr(v.Ordinal); break;
    case TKind::Float: s = FloatToStr(v.Float); break;
    case TKind::Currency: s = CurrToStr(FloatToCurr(v.Float)); break;
    case TKind::Date:
      if (v.Date != NullDate) s = DateToStr(EngineDateToDateTime(v.Date));
      break;
    case TKind::Time:
      if (v.Time != -1) s = TimeToStr(EngineTimeToDateTime(v.Time));
      break;
    case TKind::DateTime:
      // One present half is enough for a text; only when both are missing does s stay empty.
      if (v.Date != NullDate || v.Time != -1)
        s = DateTimeToStr(EngineTimeStampToDateTime(TZDRTimeStamp{v.Date, v.Time}));
      break;
    case TKind::Logical: s = v.Logical ? "True" : "False"; break;
  }
  // Reached by empty source text and by missing dates and times alike, so such a cast fails with
  // 30052 instead of giving an empty string.
  if (s.empty()) throw TNoConversion{};
  return s;
}

// Wide text is returned directly rather than through ToText, whose detour over ANSI could lose
// characters the ANSI code page lacks.
WideString ToWideText(const TValue& v) {
  if (v.Kind != TKind::Wide) return AnsiToWide(ToText(v));
  if (v.Wide.empty()) throw TNoConversion{};
  return v.Wide;
}

Int64 ToOrdinal(const TValue& v) {
  switch (v.Kind) {
    case TKind::Text:
    case TKind::Wide: {
      Int64 r;
      if (!TryStrToInt64(AsAnsi(v), r)) throw EConvertError("not an integer");
      return r;
    }
    case TKind::Ordinal: return v.Ordinal;
    case TKind::Float:
    case TKind::Currency: return Trunc(v.Float);
    case TKind::Date:
    // The time half of a DateTime is dropped.
    case TKind::DateTime: return v.Date;
    case TKind::Time: return v.Time;
    case TKind::Logical: return v.Logical ? 1 : 0;
  }
  throw TNoConversion{};
}

// The day number (0 for no date) and the time as a fraction of a day.
Extended DateTimeNumber(const TValue& v) {
  Extended r = v.Date == NullDate ? 0 : v.Date;
  // Time counts milliseconds, so noon, 43200000, adds 0.5; a missing time adds nothing.
  if (v.Time != -1) r += static_cast<Extended>(v.Time) / MSecsPerDay;
  return r;
}

Extended ToFloat(const TValue& v) {
  switch (v.Kind) {
    case TKind::Text:
    case TKind::Wide: return ParseFloat(AsAnsi(v));
    case TKind::Ordinal: return static_cast<Extended>(v.Ordinal);
    case TKind::Float:
    case TKind::Currency: return v.Float;
    case TKind::Date: return v.Date;
    // A lone time stays in milliseconds, whereas within a DateTime it becomes a fraction of a day:
    // noon is 43200000 here but 0.5 from DateTimeNumber when the date is missing.
    case TKind::Time: return v.Time;
    case TKind::DateTime: return DateTimeNumber(v);
    case TKind::Logical: return v.Logical ? 1 : 0;
  }
  throw TNoConversion{};
}

// Text goes through StrToCurr without the private "." settings that ParseFloat uses. Lone dates,
// lone times and logicals have no amount and end as 30052.
Extended ToCurrencyAmount(const TValue& v) {
  switch (v.Kind) {
    case TKind::Text:
    case TKind::Wide: return StrToCurr(AsAnsi(v)).ToDouble();
    case TKind::Ordinal:
    case TKind::Float:
    case TKind::Currency:
    case TKind::DateTime: return ToFloat(v);
    default: throw TNoConversion{};
  }
}

// Numbers are taken as engine day numbers, a float losing its fraction first. Currency and logical
// values have no date and end as 30052.
Integer ToEngineDate(const TValue& v) {
  switch (v.Kind) {
    case TKind::Text:
    case TKind::Wide: return DateTimeToEngineDate(StrToDate(AsAnsi(v)));
    case TKind::Ordinal: return CheckedInteger(v.Ordinal);
    case TKind::Float: return CheckedInteger(Trunc(v.Float));
    case TKind::Date:
    case TKind::DateTime: return v.Date;
    case TKind::Time: return v.Time;
    default: throw TNoConversion{};
  }
}

Integer ToEngineTime(const TValue& v) {
  switch (v.Kind) {
    case TKind::Text:
    case TKind::Wide: return DateTimeToEngineTime(StrToTime(AsAnsi(v)));
    case TKind::Ordinal: return CheckedInteger(v.Ordinal);
    // A float wraps at one day, so 86400500 gives 500 milliseconds; an ordinal, one line up, is
    // only checked to fit 32 bits and is not wrapped.
    case TKind::Float: return static_cast<Integer>(Trunc(v.Float) % MSecsPerDay);
    case TKind::Date: return v.Date % MSecsPerDay;
    case TKind::Time:
    case TKind::DateTime: return v.Time;
    default: throw TNoConversion{};
  }
}

TZDRTimeStamp ToEngineTimeStamp(const TValue& v) {
  switch (v.Kind) {
    case TKind::Text:
    case TKind::Wide: return DateTimeToEngineTimeStamp(StrToDateTime(AsAnsi(v)));
    // A whole number is a day without a time, so the time is marked missing rather than set to
    // midnight.
    case TKind::Ordinal: return {CheckedInteger(v.Ordinal), -1};
    case TKind::Float:
      // The whole part is the day and the fraction the time: 2.75 gives day 2 and 0.75 * 86400000
      // = 64800000 milliseconds, which is 18:00.
      return {CheckedInteger(Trunc(v.Float)), static_cast<Integer>(Trunc(Frac(v.Float) * MSecsPerDay))};
    case TKind::Date: return {v.Date, -1};
    case TKind::Time: return {NullDate, v.Time};
    case TKind::DateTime: return {v.Date, v.Time};
    default: throw TNoConversion{};
  }
}

bool ToLogical(const TValue& v) {
  switch (v.Kind) {
    case TKind::Text:
    case TKind::Wide: {
      const AnsiString s = UpperCase(AsAnsi(v));
      // Case does not matter, but no other text counts as true: "yes" or "-1" gives false, not an
      // error.
      return s == "1" || s == "TRUE";
    }
    case TKind::Ordinal: return v.Ordinal != 0;
    case TKind::Float:
    case TKind::Currency: return v.Float != 0;
    // For dates and times the question is whether a value is present, so day 0 is true unless it
    // equals NullDate.
    case TKind::Date: return v.Date != NullDate;
    case TKind::Time: return v.Time != -1;
    case TKind::DateTime: return v.Date != NullDate || v.Time != -1;
    case TKind::Logical: return v.Logical;
  }
  throw TNoConversion{};
}

// Appends the value's bytes in the machine's own order. Two calls in a row therefore lay out a
// DateTime, and memcpy spares the vector's bytes any alignment demand.
template <typename T>
void Put(std::vector<Byte>& out, T value) {
  const size_t at = out.size();
  out.resize(at + sizeof value);
  std::memcpy(out.data() + at, &value, sizeof value);
}

// The closing zero is part of the result and of its reported size: "abc" takes 4 bytes.
void PutAnsi(std::vector<Byte>& out, const AnsiString& s) {
  if (s.empty()) throw TNoConversion{};
  out.assign(s.begin(), s.end());
  out.push_back(0);
}

// Writes the low byte of each unit first and ends with a two-byte zero, so "AB" becomes 41 00 42
// 00 00 00 in hex, 6 bytes.
void PutWide(std::vector<Byte>& out, const WideString& s) {
  if (s.empty()) throw TNoConversion{};
  for (char16_t c : s) {
    out.push_back(static_cast<Byte>(c & 0xFF));
    out.push_back(static_cast<Byte>(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
}

// Every integer destination holds only what fits it: a value outside its
// range fails rather than keeping the low bits.
void PutOrdinal(std::vector<Byte>& out, Int64 v, Byte dest) {
  // The unsigned types below set only hi and rely on this 0 as their lower bound, which is what
  // refuses -1 for them.
  Int64 lo = 0, hi = 0;
  switch (dest) {
    case dtShortInt: lo = INT8_MIN; hi = INT8_MAX; break;
    case dtSmallInt: lo = INT16_MIN; hi = INT16_MAX; break;
    case dtInteger: lo = INT32_MIN; hi = INT32_MAX; break;
    case dtLargeInt: lo = INT64_MIN; hi = INT64_MAX; break;
    case dtByte: hi = UINT8_MAX; break;
    case dtWord: hi = UINT16_MAX; break;
    case dtCardinal: hi = UINT32_MAX; break;
  }
  // Has to come before the narrowing casts below, which would keep only the low bits: 300 for
  // dtByte would otherwise be stored as 44.
  if (v < lo || v > hi) throw ERangeError(SRangeCheckError);
  switch (dest) {
    case dtShortInt: Put(out, static_cast<ShortInt>(v)); break;
    case dtSmallInt: Put(out, static_cast<SmallInt>(v)); break;
    case dtInteger: Put(out, static_cast<Integer>(v)); break;
    case dtLargeInt: Put(out, v); break;
    case dtByte: Put(out, static_cast<Byte>(v)); break;
    case dtWord: Put(out, static_cast<Word>(v)); break;
    case dtCardinal: Put(out, static_cast<Cardinal>(v)); break;
  }
}

void PutFloat(std::vector<Byte>& out, Extended v, Byte dest) {
  switch (dest) {
    case dtSingle:
      // Only finite values are tested, so infinities and NaN pass into the result as they are,
      // while 1e39 overflows a Single.
      if (std::isfinite(v) && std::fabs(v) > FLT_MAX) throw EOverflow("Floating point overflow");
      Put(out, static_cast<Single>(v));
      break;
    case dtDouble:
    case dtCurrency:
      if (std::isfinite(v) && std::fabs(v) > DBL_MAX) throw EOverflow("Floating point overflow");
      Put(out, static_cast<Double>(v));
      break;
    case dtExtended:
      // Sets the whole length instead of appending, so out must be empty on entry, as it is when
      // CastBuffer starts.
      out.resize(10);
      StoreExtended(out.data(), v);
      break;
  }
}

void Convert(const TValue& v, Byte dest, std::vector<Byte>& out) {
  switch (dest) {
    case dtChar:
    case dtString: PutAnsi(out, ToText(v)); break;
    case dtWideChar:
    case dtWideString: PutWide(out, ToWideText(v)); break;
    // BLOB content is made from text only. An untyped BLOB keeps the text's
    // own encoding; a memo holds ANSI text and a wide memo UTF-16, whatever
    // width the text had.
    case dtBlob:
      if (!IsText(v)) throw TNoConversion{};
      if (v.Kind == TKind::Wide) PutWide(out, v.Wide);
      else PutAnsi(out, v.Text);
      break;
    case dtMemo:
      if (!IsText(v)) throw TNoConversion{};
      PutAnsi(out, AsAnsi(v));
      break;
    case dtWideMemo:
      if (!IsText(v)) throw TNoConversion{};
      PutWide(out, ToWideText(v));
      break;
    case dtShortInt:
    case dtSmallInt:
    case dtInteger:
    case dtLargeInt:
    case dtByte:
    case dtWord:
    case dtCardinal: PutOrdinal(out, ToOrdinal(v), dest); break;
    case dtSingle:
    case dtDouble:
    case dtExtended: PutFloat(out, ToFloat(v), dest); break;
    case dtCurrency: PutFloat(out, ToCurrencyAmount(v), dest); break;
    case dtDate: Put(out, ToEngineDate(v)); break;
    case dtTime: Put(out, ToEngineTime(v)); break;
    case dtDateTime: {
      const TZDRTimeStamp ts = ToEngineTimeStamp(v);
      Put(out, ts.Date);
      Put(out, ts.Time);
      break;
    }
    case dtLogical: Put(out, static_cast<SmallInt>(ToLogical(v) ? -1 : 0)); break;
    default: throw TNoConversion{};  // byte arrays and unknown types
  }
}

// Both codes share this one message; only the code tells a missing conversion from a value that
// failed to convert.
[[noreturn]] void RaiseCastError(Integer code, Byte sourceType, Byte destinationType) {
  throw EZDRException::CreateFmt(code, "Cannot cast from '%s' to '%s'", FieldTypeName(sourceType),
                                 FieldTypeName(destinationType));
}

}  // namespace

// Gives a block back to the manager CastBuffer takes its blocks from. The operator is noexcept, so
// an exception that got past the handler would end the program.
void TZDRFreeMem::operator()(void* block) const noexcept {
  try {
    ZDRMemoryManager()->FreeMem(block);
  } catch (...) {
    // A damaged guard was already reported where it matters; a release must
    // not throw out of an owner's destructor.
  }
}

// The row is a and the column b, and their order matters: 5 meeting 22 gives 22, but 22 meeting 5
// gives 5. The answer 0 means no common type, and so does any type above dtVarBytes, which would
// index past the matrix.
Byte GetCastResultType(Byte a, Byte b) {
  if (a > dtVarBytes || b > dtVarBytes) return 0;
  return CastResultTypes[a][b];
}

// The caller owns the returned block and must release it through the memory manager. size counts
// text terminators and is set only on success. A null source ends as 30052.
void* CastBuffer(const void* source, Integer sourceSize, Byte sourceType, Byte destinationType,
                 Integer& size) {
  std::vector<Byte> out;
  try {
    if (source == nullptr) throw TNoConversion{};
    const TValue v = Decode(static_cast<const Byte*>(source), sourceSize, sourceType);
    Convert(v, destinationType, out);
  } catch (const TNoConversion&) {
    RaiseCastError(30052, sourceType, destinationType);
  } catch (const std::exception&) {
    RaiseCastError(30051, sourceType, destinationType);
  }
  // Taken only after the conversion has succeeded, so a failed cast leaves no block behind; being
  // outside the try, an allocation error passes on unchanged instead of turning into a cast error.
  void* buffer = ZDRMemoryManager()->GetMem(static_cast<Int64>(out.size()));
  std::memcpy(buffer, out.data(), out.size());
  size = static_cast<Integer>(out.size());
  return buffer;
}

// Hands the block to an owning pointer and drops its size, so it suits callers who can tell the
// length from the type or the terminator.
TZDRBufferPtr CastBufferValue(const void* source, Integer sourceSize, Byte sourceType,
                              Byte destinationType) {
  Integer size = 0;
  return TZDRBufferPtr(CastBuffer(source, sourceSize, sourceType, destinationType, size));
}

Byte CombineFieldTypes(Byte f1, Byte f2) {
  const Byte d1 = AdvancedTypeToFieldType(f1);
  const Byte d2 = AdvancedTypeToFieldType(f2);
  const Byte r = GetCastResultType(d1, d2);
  if (r == 0) return 0;
  // An operand whose field type already is the result keeps its own advanced type, f1 first when
  // both match. Only a third type, such as 17 for 15 meeting 16, is mapped back from the field
  // type.
  if (r == d1) return f1;
  if (r == d2) return f2;
  return FieldTypeToAdvancedType(r);
}

// Two non-text types would agree on not being wide, so both must first be shown to be text.
bool IsSameTextFamily(Byte a, Byte b) {
  return IsTextFieldType(a) && IsTextFieldType(b) && IsWideFieldType(a) == IsWideFieldType(b);
}
