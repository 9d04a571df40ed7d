/*
 * Builds the fixed set of number and date settings and fills the process-wide FormatSettings with
 * it once, during static initialisation.
 */
#include "platform/rtl/FormatSettings.h"

TFormatSettings DefaultFormatSettings() {
  // Designated initialisers have to follow the member order of TFormatSettings, so a new field
  // belongs at the same position in both.
  return TFormatSettings{
      .CurrencyFormat = 0,
      .NegCurrFormat = 0,
      .ThousandSeparator = ',',
      .DecimalSeparator = '.',
      .CurrencyDecimals = 2,
      .DateSeparator = '/',
      .TimeSeparator = ':',
      .CurrencyString = "$",
      .ShortDateFormat = "M/d/yyyy",
      .LongDateFormat = "dddd, MMMM dd, yyyy",
      .TimeAMString = "AM",
      .TimePMString = "PM",
      .ShortTimeFormat = "h:mm AMPM",
      .LongTimeFormat = "h:mm:ss AMPM",
      .ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct",
                          "Nov", "Dec"},
      .LongMonthNames = {"January", "February", "March", "April", "May", "June", "July",
                         "August", "September", "October", "November", "December"},
      .ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
      .LongDayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
                       "Saturday"},
      .TwoDigitYearCenturyWindow = 50,
  };
}

// Later changes to this object leave DefaultFormatSettings() unaffected, so calling it again
// yields the initial values.
TFormatSettings FormatSettings = DefaultFormatSettings();
