/*
 * Evaluates SQL's text, date and BLOB functions as expression nodes, and splits lists of names.
 * GetValue picks the work by OperatorCode and returns the node's own Value; text and date nodes
 * overwrite it at the next evaluation, while a BLOB node decodes its text once, in the
 * constructor. GetFieldType and GetDataSize describe the result from the code and the children
 * without calling GetValue. CreateEmptyCopy makes a node with ocNone, for which GetValue throws
 * until a real code is set.
 */
#include "engine/sql/ExprNodeFunctions.h"

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/DateFormats.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/WideStringList.h"
#include "engine/foundations/ZDRException.h"
#include "engine/sql/VariantArithmetic.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"

namespace {

// Lets POS search single-byte text directly; if either operand is of another type, both are
// searched as wide text.
bool IsAnsiTextType(Byte t) { return t == dtChar || t == dtString || t == dtMemo; }

// Text of a text value in its own width.
WideString WideTextOf(const TZDRVariant& v) { return v.GetValueWide(v.DataType()); }
AnsiString AnsiTextOf(const TZDRVariant& v) { return v.GetValueAnsi(v.DataType()); }

// Text into a value of Type; empty text leaves a null of Type.
template <typename S>
void StoreText(TZDRVariant& v, Byte type, const S& text) {
  // The type is set even when nothing follows, so trimming a text of three blanks leaves a null of
  // the same text type.
  v.Clear(type);
  if (!text.empty()) v.SetValue(text, type);
}

// Cuts characters of code 32 and below, so tabs and line breaks go with the blanks. The unsigned
// cast turns a negative char into a large number, which keeps accented ANSI letters.
template <typename S>
S TrimControls(const S& s, bool left, bool right) {
  size_t b = 0, e = s.size();
  if (left)
    while (b < e && static_cast<Cardinal>(s[b]) <= 32) ++b;
  // Stopping at b keeps the length from going below zero: an all-blank text ends with e equal to b
  // and gives an empty string.
  if (right)
    while (e > b && static_cast<Cardinal>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

// Text of a value for LENGTH, POS and SUBSTRING: a non-text value as
// NewType text, a null keeping that type.
void MakeText(TZDRVariant& v, Byte newType) {
  // Text keeps the type it has, wide or ANSI; newType matters just for numbers, dates and other
  // non-text values.
  if (IsTextFieldType(v.DataType())) return;
  if (v.IsNull())
    v.Clear(newType);
  else
    v.CastTo(newType);
}

const char* const DayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const MonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};

// The names must stand in the order of the codes from ocYear to ocMSecond, since the distance from
// ocYear is the index: ocYear + 2 gives "MONTH".
const char* DatePartName(Byte code) {
  static const char* const names[] = {"YEAR",   "QUARTER", "MONTH",     "DAY",  "WEEKDAY", "DAYOFWEEK",
                                      "DAYNAME", "MONTHNAME", "HOUR", "MINUTE", "SECOND", "MSECOND"};
  return code >= ocYear && code <= ocMSecond ? names[code - ocYear] : "unknown";
}

}  // namespace

// ---- TZDRExprNodeStringFunction --------------------------------------------

void TZDRExprNodeStringFunction::LoadTextArgument() {
  // The concatenation, case and trimming branches start here. A first operand that is a non-text
  // null arrives as a null dtString.
  Value.Assign(Children.at(0)->GetValue(), false);
  MakeText(Value, dtString);
}

TZDRVariant& TZDRExprNodeStringFunction::GetValue() {
  switch (OperatorCode) {
    case ocConcat:
      LoadTextArgument();
      // Operands are added from left to right, so "a", "b", "c" grows to "ab" and then "abc". The
      // first operand sets the type the additions start from.
      for (size_t i = 1; i < Children.size(); ++i)
        if (Children[i]) VariantAdd(Value, Children[i]->GetValue());
      return Value;
    case ocUpper:
    case ocLower:
    case ocTrim:
    case ocLTrim:
    case ocRTrim: {
      LoadTextArgument();
      if (Value.IsNull()) return Value;
      // Read before StoreText clears Value, so the result keeps the operand's text type.
      const Byte type = Value.DataType();
      // For a trimming code both flags are false and the conditional below falls through to
      // TrimControls; ocTrim then sets both left and right.
      const bool up = OperatorCode == ocUpper, down = OperatorCode == ocLower;
      const bool left = OperatorCode == ocTrim || OperatorCode == ocLTrim;
      const bool right = OperatorCode == ocTrim || OperatorCode == ocRTrim;
      if (IsWideFieldType(type)) {
        const WideString s = WideTextOf(Value);
        StoreText(Value, type, up ? ZDRWideUpperCase(s) : down ? ZDRWideLowerCase(s) : TrimControls(s, left, right));
      } else {
        const AnsiString s = AnsiTextOf(Value);
        StoreText(Value, type, up ? AnsiUpperCase(s) : down ? AnsiLowerCase(s) : TrimControls(s, left, right));
      }
      return Value;
    }
    case ocLength: {
      // Zero is stored first, so a null text has length 0 and not null. The operand goes to a
      // separate variant because Value already holds the result.
      Value.Clear(dtInteger);
      Value.SetAsInteger(0);
      TZDRVariant text;
      text.Assign(Children.at(0)->GetValue(), true);
      MakeText(text, dtString);
      if (!text.IsNull()) Value.SetAsInteger(text.GetDataLength());
      return Value;
    }
    case ocPos: {
      Value.Clear(dtInteger);
      Value.SetAsInteger(0);
      TZDRVariant sub, s;
      sub.Assign(Children.at(0)->GetValue(), true);
      s.Assign(Children.at(1)->GetValue(), true);
      // A null operand gives 0, not null.
      if (sub.IsNull() || s.IsNull()) return Value;
      // Non-text operands become wide text, so a number on either side leads to the wide search
      // below.
      MakeText(sub, dtWideString);
      MakeText(s, dtWideString);
      if (IsAnsiTextType(sub.DataType()) && IsAnsiTextType(s.DataType()))
        Value.SetAsInteger(Pos(AnsiTextOf(sub), AnsiTextOf(s)));
      else
        Value.SetAsInteger(Pos(sub.GetAsWideString(), s.GetAsWideString()));
      return Value;
    }
    case ocSubstring: {
      const Integer start = Children.at(1)->GetValue().GetAsInteger();
      const bool hasLength = Children.size() > 2 && Children[2];
      const Integer length = hasLength ? Children[2]->GetValue().GetAsInteger() : 0;
      Value.Assign(Children.at(0)->GetValue(), false);
      if (Value.IsNull()) return Value;
      // Must come before the length is taken below: without a third operand the count has to be
      // that of the text form, not of the number's own bytes.
      MakeText(Value, dtString);
      const Byte type = Value.DataType();
      const Integer count = hasLength ? length : Value.GetDataLength();
      if (IsWideFieldType(type))
        StoreText(Value, type, Copy(WideTextOf(Value), start, count));
      else
        StoreText(Value, type, Copy(AnsiTextOf(Value), start, count));
      return Value;
    }
    default:
      throw EZDRException::CreateFmt(30131, "Unknown operator: '%s'", GetOperatorName(OperatorCode));
  }
}

Byte TZDRExprNodeStringFunction::GetFieldType() {
  switch (OperatorCode) {
    case ocLength:
    case ocPos: return aftInteger;
    case ocConcat: return TZDRExprNode::GetFieldType();
    default: return Children.empty() || !Children[0] ? Byte(0) : Children[0]->GetFieldType();
  }
}

// Gives room for the longest result: a concatenation of operands sized 10 and 20 reports 30, and a
// substring or trimmed text is no longer than its source. LENGTH and POS report 0, as they yield
// integers.
Integer TZDRExprNodeStringFunction::GetDataSize() {
  switch (OperatorCode) {
    case ocConcat: {
      Integer total = 0;
      for (auto& c : Children)
        if (c) total += c->GetDataSize();
      return total;
    }
    case ocLength:
    case ocPos: return 0;
    default: return Children.empty() || !Children[0] ? 0 : Children[0]->GetDataSize();
  }
}

TZDRExprNodePtr TZDRExprNodeStringFunction::CreateEmptyCopy(TZDRExpression* owner) {
  return std::make_unique<TZDRExprNodeStringFunction>(owner, ocNone);
}

// ---- TZDRExprNodeDateFunction ----------------------------------------------

TZDRExprNodeDateFunction::TZDRExprNodeDateFunction(TZDRExpression* owner, const WideString& formatText,
                                                   TZDRExprNodePtr child, Byte code)
    : TZDRExprNode(owner, code), Formatter(std::make_unique<TDateFormater>(formatText)) {
  // A null child is not added, so Children stays empty, as in an empty copy; ExtractDatePart tests
  // for that.
  if (child) AddChild(std::move(child));
}

// Defined here, where TDateFormater is a complete type, as its unique_ptr needs in order to delete
// it.
TZDRExprNodeDateFunction::~TZDRExprNodeDateFunction() = default;

TZDRVariant& TZDRExprNodeDateFunction::GetValue() {
  switch (OperatorCode) {
    // The clock is read at every evaluation of these three functions, so two calls can give
    // different values.
    case ocNow:
      Value.Clear(dtDateTime);
      Value.SetAsDateTime(Now());
      return Value;
    case ocCurrentDate:
      Value.Clear(dtDate);
      Value.SetAsDate(Now());
      return Value;
    case ocCurrentTime:
      Value.Clear(dtTime);
      Value.SetAsTime(Now());
      return Value;
    case ocToDate: ParseDateText(); return Value;
    case ocToString: FormatDateText(); return Value;
    default:
      // Relies on the codes between ocYear and ocMSecond all being date parts; a code inserted
      // there would be sent to ExtractDatePart.
      if (OperatorCode >= ocYear && OperatorCode <= ocMSecond) {
        ExtractDatePart();
        return Value;
      }
      throw EZDRException::CreateFmt(30130, "Unknown operator: '%s'", GetOperatorName(OperatorCode));
  }
}

void TZDRExprNodeDateFunction::ParseDateText() {
  Value.Clear(dtDateTime);
  const TZDRVariant& text = Children.at(0)->GetValue();
  if (text.IsNull()) return;
  const TDateTime x = Formatter->StrToDateTime(text.GetAsWideString());
  // The whole part counts days and the fraction is the time of day: 0.5 becomes dtTime, 45000.0
  // becomes dtDate and 45000.5 stays dtDateTime. Exactly 0 fails the first test and becomes a
  // dtDate.
  Value.SetAsDateTime(x);
  // A picture with a time only gives a time, one without a time a date.
  if (x != 0 && Int(x) == 0)
    Value.CastTo(dtTime);
  else if (Frac(x) == 0)
    Value.CastTo(dtDate);
}

void TZDRExprNodeDateFunction::FormatDateText() {
  Value.Clear(dtString);
  const TZDRVariant& v = Children.at(0)->GetValue();
  if (v.IsNull()) return;
  const WideString text = Formatter->DateTimeToStr(v.GetAsDateTime());
  if (text.empty()) return;
  // The ANSI text the result column holds.
  Value.SetValue(WideToAnsi(text), dtString);
}

void TZDRExprNodeDateFunction::ExtractDatePart() {
  if (Children.empty() || !Children[0])
    throw EZDRException::CreateFmt(11606, "Argument expected in SQL function %s", DatePartName(OperatorCode));
  const bool named = OperatorCode == ocDayName || OperatorCode == ocMonthName;
  const TZDRVariant& v = Children[0]->GetValue();
  if (v.IsNull()) {
    // A null result still has the type a real one would have, text for the two name functions and
    // a word for the others.
    Value.Clear(named ? dtString : dtWord);
    return;
  }
  const TDateTime x = v.GetAsDateTime();
  Word year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  DecodeDate(x, year, month, day);
  DecodeTime(x, hour, minute, second, msec);
  if (named) {
    Value.Clear(dtString);
    // The weekday counts from 1 for Sunday and the month from 1 for January, while both tables
    // start at 0; hence the subtractions.
    Value.SetAsString(OperatorCode == ocDayName ? DayNames[DayOfWeekSundayFirst(x) - 1] : MonthNames[month - 1]);
    return;
  }
  Word part = 0;
  switch (OperatorCode) {
    case ocYear: part = year; break;
    // Integer division groups the months by three: month 3 gives 2 / 3 + 1 = 1, month 4 gives 3 /
    // 3 + 1 = 2 and month 12 gives 11 / 3 + 1 = 4.
    case ocQuarter: part = static_cast<Word>((month - 1) / 3 + 1); break;
    case ocMonth: part = month; break;
    case ocDay: part = day; break;
    // This and the next case differ in the day the week starts with, Sunday here and Monday there.
    case ocWeekDay: part = DayOfWeekSundayFirst(x); break;
    case ocDayOfWeek: part = DayOfWeekMondayFirst(x); break;
    case ocHour: part = hour; break;
    case ocMinute: part = minute; break;
    case ocSecond: part = second; break;
    // Just ocMSecond gets here: the name functions have returned above, and GetValue admits no
    // code outside the range.
    default: part = msec; break;
  }
  Value.Clear(dtWord);
  Value.SetAsWord(part);
}

Byte TZDRExprNodeDateFunction::GetFieldType() {
  switch (OperatorCode) {
    case ocNow:
    case ocCurrentDate:
    case ocCurrentTime:
    // Dates, times and both together share aftDateTime, though Value itself may be dtDate or
    // dtTime.
    case ocToDate: return aftDateTime;
    case ocToString:
    case ocDayName:
    case ocMonthName: return aftVarchar;
    default:
      if (OperatorCode >= ocYear && OperatorCode <= ocMSecond) return aftWord;
      throw EZDRException::CreateFmt(30287, "Unknown operator: '%s'", GetOperatorName(OperatorCode));
  }
}

Integer TZDRExprNodeDateFunction::GetDataSize() {
  if (OperatorCode == ocToString) return Formatter->GetMaxTextLength();
  // The longest names, "Wednesday" and "September", have 9 characters; a longer entry in either
  // table would need a larger size here.
  if (OperatorCode == ocDayName || OperatorCode == ocMonthName) return 9;
  return 0;
}

TZDRExprNodePtr TZDRExprNodeDateFunction::CreateEmptyCopy(TZDRExpression* owner) {
  return std::make_unique<TZDRExprNodeDateFunction>(owner, WideString(), nullptr, ocNone);
}

void TZDRExprNodeDateFunction::Assign(const TZDRExprNode* source) {
  TZDRExprNode::Assign(source);
  // The cast is unchecked, so source must be a date function node. The picture is copied into the
  // formatter this node already owns, and the two nodes share none.
  Formatter->Assign(static_cast<const TZDRExprNodeDateFunction&>(*source).Formatter.get());
}

// ---- TZDRExprNodeBLOBFunction ----------------------------------------------

TZDRExprNodeBLOBFunction::TZDRExprNodeBLOBFunction(TZDRExpression* owner, Byte format, const WideString& text,
                                                   Byte code)
    : TZDRExprNode(owner, code) {
  Value.Clear(dtBlob);
  // Empty text leaves the null BLOB just set, whatever the format; CreateEmptyCopy depends on this
  // to skip decoding.
  if (text.empty()) return;
  void* block = nullptr;
  try {
    // Format 1 is read as hexadecimal and every other number as MIME64.
    block = format == 1 ? HexTextToBuffer(text) : MIME64TextToBuffer(text);
  } catch (const std::exception&) {
    // A decoder that throws is treated like one that returns null, so both failures end in the
    // same error 11344.
    block = nullptr;
  }
  if (block == nullptr)
    throw EZDRException::CreateFmt(11344, "Error - cannot convert BLOB value \"%s\", format = %d", text,
                                   Integer(format));
  // The value's length is the size the memory manager reports for the block, so the decoders must
  // allocate from that manager.
  Value.SetDataPointer(block, static_cast<Integer>(ZDRMemoryManager()->GetBlockSize(block)));
}

TZDRVariant& TZDRExprNodeBLOBFunction::GetValue() {
  if (OperatorCode != ocToBlob)
    throw EZDRException::CreateFmt(11343, "Unknown operator: '%s'", GetOperatorName(OperatorCode));
  return Value;
}

TZDRExprNodePtr TZDRExprNodeBLOBFunction::CreateEmptyCopy(TZDRExpression* owner) {
  return std::make_unique<TZDRExprNodeBLOBFunction>(owner, 0, WideString(), ocNone);
}

// ---- SplitNameList ---------------------------------------------------------

void SplitNameList(TZDRWideStringList& list, const WideString& text) {
  list.Clear();
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(u';', pos);
    // The last name needs no semicolon after it; pos then passes the end and the loop stops.
    if (end == WideString::npos) end = text.size();
    // " id ;Name" gives "ID" and "NAME". An empty place between two semicolons is added as an
    // empty name, but a semicolon at the very end adds nothing, and empty text leaves the list
    // empty.
    list.Add(ZDRWideUpperCase(TrimControls(text.substr(pos, end - pos), true, true)));
    pos = end + 1;
  }
}
