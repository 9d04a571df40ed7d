/*
 * Settles nulls first, then brings two values of different types to one type, then orders them by
 * that type. CompareVariants does the first two steps and hands both buffers to CompareOfType,
 * which picks the ordering and raises 30047 for a type without one. CompareVariantsSign folds the
 * resulting code to a sign. Nothing is kept between calls.
 */
#include "engine/values/CompareValues.h"

#include "engine/foundations/ZDRException.h"
#include "engine/values/Casts.h"
#include "engine/values/ValueBuffers.h"
#include "platform/rtl/Unicode.h"

namespace {

template <typename T>
Integer Order(T a, T b) {
  if (a < b) return cmpLess;
  if (b < a) return cmpGreater;
  return cmpEqual;  // also for floats that are neither less nor greater
}

// Maps the -1, 0 or 1 of a collation call to the comparison codes; another result raises
// errorCode, which tells narrow text (30045) from wide (30046).
Integer TextOrder(Integer collated, Integer errorCode) {
  switch (collated) {
    case -1: return cmpLess;
    case 0: return cmpEqual;
    case 1: return cmpGreater;
  }
  throw EZDRException::CreateFmt(errorCode, "Unknown return code: %d", collated);
}

// Widening to Int64 lets one signed comparison serve these types. The default branch reads 4
// bytes.
Int64 SignedValue(const void* p, Byte type) {
  switch (type) {
    case dtShortInt: return LoadValue<ShortInt>(p);
    case dtSmallInt: return LoadValue<SmallInt>(p);
    case dtLargeInt: return LoadValue<Int64>(p);
    default: return LoadValue<Integer>(p);  // Integer, Date, Time
  }
}

UInt64 UnsignedValue(const void* p, Byte type) {
  switch (type) {
    case dtByte: return LoadValue<Byte>(p);
    case dtWord: return LoadValue<Word>(p);
    default: return LoadValue<Cardinal>(p);
  }
}

Extended FloatValue(const void* p, Byte type) {
  switch (type) {
    case dtSingle: return LoadValue<Single>(p);
    case dtExtended: return LoadExtended(p);
    default: return LoadValue<Double>(p);  // Double, Currency
  }
}

// Length counts bytes of narrow text and UTF-16 units of wide text: 3 cuts "abcdef" to "abc" and
// leaves "ab" alone, 0 makes both texts empty and so equal, a negative length cuts nothing.
template <typename S>
S Prefix(S s, Integer length) {
  if (length >= 0 && s.size() > static_cast<size_t>(length)) s.resize(static_cast<size_t>(length));
  return s;
}

Integer CompareOfType(const void* b1, const void* b2, Byte type, Integer length, bool caseInsensitive) {
  switch (type) {
    case dtChar:
    case dtString:
    case dtMemo: {
      const AnsiString s1 = Prefix(ReadAnsiText(b1, -1), length);
      const AnsiString s2 = Prefix(ReadAnsiText(b2, -1), length);
      return TextOrder(caseInsensitive ? AnsiCompareText(s1, s2) : AnsiCompareStr(s1, s2), 30045);
    }
    case dtWideChar:
    case dtWideString:
    case dtWideMemo: {
      const WideString s1 = Prefix(ReadWideText(b1, -1), length);
      const WideString s2 = Prefix(ReadWideText(b2, -1), length);
      // The last argument asks for case sensitivity, hence the negation.
      return TextOrder(ZDRWideCompare(s1, s2, !caseInsensitive), 30046);
    }
    case dtShortInt:
    case dtSmallInt:
    case dtInteger:
    case dtLargeInt:
    case dtDate:
    case dtTime: return Order(SignedValue(b1, type), SignedValue(b2, type));
    case dtByte:
    case dtWord:
    case dtCardinal: return Order(UnsignedValue(b1, type), UnsignedValue(b2, type));
    case dtSingle:
    case dtDouble:
    case dtExtended:
    case dtCurrency: return Order(FloatValue(b1, type), FloatValue(b2, type));
    case dtDateTime: {
      // The date lies in the first 4 bytes and the time in the next 4; the time decides only
      // between equal dates.
      const Integer dates = Order(LoadValue<Integer>(b1), LoadValue<Integer>(b2));
      if (dates != cmpEqual) return dates;
      return Order(LoadValue<Integer>(static_cast<const Byte*>(b1) + 4),
                   LoadValue<Integer>(static_cast<const Byte*>(b2) + 4));
    }
    case dtLogical:
      // Any non-zero stored value is true, so -1 and 1 are equal, and false comes before true.
      return Order(LoadValue<SmallInt>(b1) != 0, LoadValue<SmallInt>(b2) != 0);
  }
  throw EZDRException::CreateFmt(30047, "Unknown DataType: '%s'", FieldTypeName(type));
}

}  // namespace

Integer CompareVariants(const void* buffer1, const void* buffer2, Byte type1, Byte type2, bool null1,
                        bool null2, Integer length, bool caseInsensitive, Cardinal /*locale*/) {
  // Decided before the types are looked at, so a null never raises 30044 or a conversion error.
  if (null1 || null2) return null1 && null2 ? cmpBothNull : null1 ? cmpFirstNull : cmpSecondNull;
  Byte common = type1;
  // Declared out here because the buffers may point into these blocks until the comparison is
  // done.
  TZDRBufferPtr temp1, temp2;
  if (type1 != type2) {
    // The operand order matters, as the result type is not symmetric.
    common = GetCastResultType(type1, type2);
    if (common == 0)
      throw EZDRException::CreateFmt(30044, "Cannot compare Incompatible DataTypes: '%s' and '%s'",
                                     FieldTypeName(type1), FieldTypeName(type2));
    // A missing buffer is passed over here and raises 30140 below.
    if (buffer1 && type1 != common && !IsSameTextFamily(type1, common)) {
      temp1 = CastBufferValue(buffer1, -1, type1, common);
      buffer1 = temp1.get();
    }
    if (buffer2 && type2 != common && !IsSameTextFamily(type2, common)) {
      temp2 = CastBufferValue(buffer2, -1, type2, common);
      buffer2 = temp2.get();
    }
  }
  if (buffer1 == nullptr || buffer2 == nullptr) throw EZDRException(30140, "Value is Null");
  return CompareOfType(buffer1, buffer2, common, length, caseInsensitive);
}

Integer CompareVariantsSign(const void* buffer1, const void* buffer2, Byte type1, Byte type2, bool null1,
                            bool null2, Integer length, bool caseInsensitive, Cardinal locale) {
  switch (CompareVariants(buffer1, buffer2, type1, type2, null1, null2, length, caseInsensitive, locale)) {
    case cmpLess:
    case cmpFirstNull: return -1;
    case cmpGreater:
    case cmpSecondNull: return 1;
    default: return 0;
  }
}
