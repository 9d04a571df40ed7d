// The process-wide format settings that number and date conversions read.
//
// Linux has no counterpart of the user's regional settings that the original
// read at start-up, so the settings start with fixed United States English
// values and nothing here consults the process locale:
//   DecimalSeparator '.', ThousandSeparator ',', CurrencyString "$",
//   CurrencyFormat 0 ("$1"), NegCurrFormat 0 ("($1)"), CurrencyDecimals 2,
//   DateSeparator '/', TimeSeparator ':', ShortDateFormat "M/d/yyyy",
//   LongDateFormat "dddd, MMMM dd, yyyy", ShortTimeFormat "h:mm AMPM",
//   LongTimeFormat "h:mm:ss AMPM", TimeAMString "AM", TimePMString "PM",
//   English month and day names, TwoDigitYearCenturyWindow 50.
//
// FormatSettings may be changed (the engine sets DecimalSeparator for a call
// and restores it); a change is not synchronised with other threads. Code that
// needs one fixed separator whatever the settings say can pass its own
// TFormatSettings to the overloads that take one instead.
#pragma once

#include <array>

#include "platform/rtl/Types.h"

struct TFormatSettings {
  // Positive currency: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
  Byte CurrencyFormat;
  // Negative currency, 0..15 as the original numbers them ("($1)", "-$1", ...).
  Byte NegCurrFormat;
  AnsiChar ThousandSeparator;
  AnsiChar DecimalSeparator;
  Byte CurrencyDecimals;
  AnsiChar DateSeparator;
  AnsiChar TimeSeparator;
  AnsiString CurrencyString;
  AnsiString ShortDateFormat;
  AnsiString LongDateFormat;
  AnsiString TimeAMString;
  AnsiString TimePMString;
  AnsiString ShortTimeFormat;
  AnsiString LongTimeFormat;
  std::array<AnsiString, 12> ShortMonthNames;  // [0] is January
  std::array<AnsiString, 12> LongMonthNames;
  std::array<AnsiString, 7> ShortDayNames;  // [0] is Sunday
  std::array<AnsiString, 7> LongDayNames;
  // Two-digit years fall into the century that starts this many years before
  // the current year; 0 takes the current century.
  Word TwoDigitYearCenturyWindow;
};

// The fixed defaults listed above.
TFormatSettings DefaultFormatSettings();

// The one process-wide set, initialised with DefaultFormatSettings() when the
// program starts; static initialisers of other units must not rely on it.
extern TFormatSettings FormatSettings;
