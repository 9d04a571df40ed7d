// The value of a cell or of a formula: empty, a number, a text, a Boolean or
// an error code.
#pragma once

#include "platform/rtl/Types.h"

enum class TcxSSValueKind : Byte { Empty, Number, Text, Boolean, Error };

// The error values, numbered as the stored form numbers them.
enum class TcxSSError : Byte {
  Null = 0x00,     // "#NULL!"
  DivZero = 0x07,  // "#DIV/0!"
  Value = 0x0F,    // "#VALUE!"
  Ref = 0x17,      // "#REF!"
  Name = 0x1D,     // "#NAME?"
  Num = 0x24,      // "#NUM!"
  NA = 0x2A,       // "#N/A"
};

struct TcxSSValue {
  TcxSSValueKind Kind = TcxSSValueKind::Empty;
  Double Number = 0;  // also 1 or 0 for a Boolean
  WideString Text;
  TcxSSError Error = TcxSSError::Value;

  static TcxSSValue MakeNumber(Double value);
  static TcxSSValue MakeText(WideString text);
  static TcxSSValue MakeBoolean(bool value);
  static TcxSSValue MakeError(TcxSSError error);

  bool IsEmpty() const { return Kind == TcxSSValueKind::Empty; }
  bool IsError() const { return Kind == TcxSSValueKind::Error; }
  bool AsBoolean() const { return Number != 0; }

  friend bool operator==(const TcxSSValue& a, const TcxSSValue& b);
};

// "#DIV/0!" and the other error texts.
WideString cxSSErrorText(TcxSSError error);
// The error whose text S is exactly (case-insensitive); false otherwise.
bool cxSSErrorFromText(const WideString& s, TcxSSError& error);

// A number as a cell shows it in the general format: at most 15 significant
// digits, the decimal separator of the process format settings.
WideString cxSSNumberText(Double value);
// The text of any value as text operations (&, LEN, CONCATENATE) see it:
// numbers as above, Booleans "TRUE" and "FALSE", errors their text, empty "".
WideString cxSSValueText(const TcxSSValue& value);
