// Date format pictures of TODATE and TOSTRING.
//
// A picture is written with the engine's own tokens (YYYY, MON, HH24, AMPM,
// ...), matched without regard to case, longest first; text in single or
// double quotes and every other character is literal text. A TDateFormater
// compiles a picture once and then formats and parses any number of values.
//
// Names (MONTH, MON, DAY, DY) come from the process-wide FormatSettings,
// never from the machine's locale. The 12-hour tokens show noon and midnight
// as 12.
//
// Parsing reads back what formatting writes. Every element of the picture
// must be present in the text and literal text must match (letters without
// regard to case); text left over after the picture fails too. Such failures,
// text that is not a number where one is expected and dates or times that do
// not exist raise EConvertError; a missing or wrong AM/PM word raises
// EZDRException 30129. A picture without date elements gives the time on
// 30 December 1899; one with date elements fills what it lacks with day 1,
// January and the current year.
#pragma once

#include <vector>

#include "platform/rtl/Types.h"

enum TDateFormatTokenKind : Byte {
  dfYYYY = 0,
  dfYY = 1,
  dfYEAR = 2,
  dfQ = 3,
  dfMONTH = 4,
  dfMON = 5,
  dfMM = 6,
  dfM = 7,
  dfRM = 8,
  dfDDD = 9,
  dfDD = 10,
  dfDAY = 11,
  dfDY = 12,
  dfDW = 13,
  dfD = 14,
  dfHH12 = 15,
  dfHH24 = 16,
  dfHH = 17,
  dfH12 = 18,
  dfH24 = 19,
  dfH = 20,
  dfNN = 21,
  dfN = 22,
  dfSS = 23,
  dfS = 24,
  dfZZZ = 25,
  dfZ = 26,
  dfAMPM = 27,
  dfLiteral = 28,
};

struct TDateFormatToken {
  Byte Kind = dfLiteral;
  // The picture text as written, or the literal text.
  WideString Text;

  friend bool operator==(const TDateFormatToken&, const TDateFormatToken&) = default;
};

class TDateFormater {
public:
  // Any text compiles; what is no token becomes literal text.
  explicit TDateFormater(const WideString& format = WideString());
  virtual ~TDateFormater() = default;
  TDateFormater(const TDateFormater&) = default;
  TDateFormater& operator=(const TDateFormater&) = default;

  WideString DateTimeToStr(TDateTime x) const;
  TDateTime StrToDateTime(const WideString& s) const;
  // The longest text DateTimeToStr can give.
  Integer GetMaxTextLength() const;

  // Copies Source's tokens. Nil raises 12200, an object of another class
  // 12201; the tokens stay unchanged then.
  void Assign(const TDateFormater* source);
  virtual WideString ClassName() const { return u"TDateFormater"; }

  std::vector<TDateFormatToken> Tokens;
};

// Day of the week of X: 1 for Monday up to 7 for Sunday, and 1 for Sunday up
// to 7 for Saturday.
Word DayOfWeekMondayFirst(TDateTime x);
Word DayOfWeekSundayFirst(TDateTime x);
