/*
 * Builds and compares cell values and turns them into text. Kind decides which field counts: each
 * factory sets Kind and the one field that goes with it, and the comparison and the text
 * conversion switch on Kind and read just that field. One table serves the error texts in both
 * directions.
 */
#include "platform/spreadsheet/cxSSValue.h"

#include <array>
#include <utility>

#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"

TcxSSValue TcxSSValue::MakeNumber(Double value) {
  TcxSSValue v;
  v.Kind = TcxSSValueKind::Number;
  v.Number = value;
  return v;
}

TcxSSValue TcxSSValue::MakeText(WideString text) {
  TcxSSValue v;
  v.Kind = TcxSSValueKind::Text;
  v.Text = std::move(text);
  return v;
}

TcxSSValue TcxSSValue::MakeBoolean(bool value) {
  TcxSSValue v;
  v.Kind = TcxSSValueKind::Boolean;
  v.Number = value ? 1 : 0;
  return v;
}

TcxSSValue TcxSSValue::MakeError(TcxSSError error) {
  TcxSSValue v;
  v.Kind = TcxSSValueKind::Error;
  v.Error = error;
  return v;
}

// Kinds are compared first, so TRUE and the number 1 differ although both hold 1 in Number. A NaN
// number does not equal itself.
bool operator==(const TcxSSValue& a, const TcxSSValue& b) {
  if (a.Kind != b.Kind) return false;
  switch (a.Kind) {
    case TcxSSValueKind::Empty: return true;
    case TcxSSValueKind::Number:
    case TcxSSValueKind::Boolean: return a.Number == b.Number;
    case TcxSSValueKind::Text: return a.Text == b.Text;
    case TcxSSValueKind::Error: return a.Error == b.Error;
  }
  return false;
}

namespace {

// The array size must match the rows: with a larger one the spare entries would hold a null text
// pointer, which cxSSErrorFromText would compare with.
const std::array<std::pair<TcxSSError, const char16_t*>, 7> kErrorTexts = {{
    {TcxSSError::Null, u"#NULL!"},
    {TcxSSError::DivZero, u"#DIV/0!"},
    {TcxSSError::Value, u"#VALUE!"},
    {TcxSSError::Ref, u"#REF!"},
    {TcxSSError::Name, u"#NAME?"},
    {TcxSSError::Num, u"#NUM!"},
    {TcxSSError::NA, u"#N/A"},
}};

}  // namespace

WideString cxSSErrorText(TcxSSError error) {
  for (const auto& [code, text] : kErrorTexts)
    if (code == error) return text;
  // Reached for a code outside the table, so the caller still gets an error text.
  return u"#VALUE!";
}

// Blanks are not trimmed, so a leading space prevents a match; error keeps its old value when
// nothing matches.
bool cxSSErrorFromText(const WideString& s, TcxSSError& error) {
  const WideString upper = WideUpperCase(s);
  for (const auto& [code, text] : kErrorTexts)
    if (upper == text) {
      error = code;
      return true;
    }
  return false;
}

WideString cxSSNumberText(Double value) { return AnsiToWide(FloatToStr(value)); }

WideString cxSSValueText(const TcxSSValue& value) {
  switch (value.Kind) {
    case TcxSSValueKind::Empty: return WideString();
    case TcxSSValueKind::Number: return cxSSNumberText(value.Number);
    case TcxSSValueKind::Text: return value.Text;
    case TcxSSValueKind::Boolean: return value.Number != 0 ? u"TRUE" : u"FALSE";
    case TcxSSValueKind::Error: return cxSSErrorText(value.Error);
  }
  return WideString();
}
